// The texturing settings the terrain import hands on. Texturing itself is not built yet: the
// values are kept for it, and nothing is drawn from them.
#include "base/rtl/str.h"
#include "engine/map/terrain/trnint.h"

#include <cmath>

void TerrainTexInit(TerrainObject* terrain) {
    terrain->texturing = TerrainTexturing();
    TerrainTexSetLightAngle(terrain, terrain->texturing.lightAngle);
}

void TerrainTexSetShaderVariant(TerrainObject* terrain, uint32_t variant) {
    terrain->texturing.shaderVariant = variant;
}

void TerrainTexSetAmbient(TerrainObject* terrain, float value) {
    terrain->texturing.ambient = value;
}

void TerrainTexSetDiffuse(TerrainObject* terrain, float value) {
    terrain->texturing.diffuse = value;
}

void TerrainTexSetLightAngle(TerrainObject* terrain, float angle) {
    TerrainTexturing& tex = terrain->texturing;
    tex.lightAngle = angle;
    tex.lightDir[0] = std::cos(angle);
    tex.lightDir[1] = 0;
    tex.lightDir[2] = std::sin(angle);
}

void TerrainTexSetShadeColor565(TerrainObject* terrain, uint16_t color) {
    terrain->texturing.shadeColor = uint32_t(color) | uint32_t(color) << 16;
}

void TerrainTexSetShine(TerrainObject* terrain, const float shine[4], const char16_t* texture) {
    TerrainTexturing& tex = terrain->texturing;
    for (int i = 0; i < 4; ++i)
        tex.shine[i] = shine[i];
    tex.shineTexture.Clear();
    if (texture)
        tex.shineTexture.Append(texture, StrLen(texture) + 1);
}

void TerrainTexSetTiles(TerrainObject* terrain, const char16_t* names) {
    TArray<char16_t>& list = terrain->texturing.tileNames;
    list.Clear();
    for (const char16_t* name = names; name && *name; name += StrLen(name) + 1)
        list.Append(name, StrLen(name) + 1);
    list.Add(0);
}
