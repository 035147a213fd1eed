// The texturing settings. A lighting setter relights the active chunks and a look setter
// retextures them; at import no chunk is active yet, so nothing is queued. Blending and the
// chunk materials are not built yet.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grprogram.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* SHINE_CONSTANTS[6] = {"trnShinyScale", "trnShinyStrength", "trnShinyHeight",
                                            "trnNScale",     "trnConst0",        "trnShinyStep"};

// The lighting changed: the active chunks are lit and textured again.
void Relight(TerrainObject* terrain) {
    TerrainInvalidateRect(terrain, terrain->updater.active, TERRAIN_RETEXTURE_RELIGHT);
}

// The look changed: flushed before and after, so no chunk shows the old and the new look.
void Retexture(TerrainObject* terrain, uint32_t* field, uint32_t value) {
    if (*field == value)
        return;
    TerrainFlush(terrain);
    *field = value;
    TerrainInvalidateRect(terrain, terrain->updater.active, TERRAIN_RETEXTURE_REBUILD_QUADS);
    TerrainFlush(terrain);
}

void SetAngle(TerrainTexturing* tex, float angle) {
    tex->lightAngle = angle;
    tex->lightDir[0] = std::cos(angle);
    tex->lightDir[1] = 0;
    tex->lightDir[2] = std::sin(angle);
}

} // namespace

void TerrainTexInit(TerrainObject* terrain) {
    terrain->texturing = TerrainTexturing();
    SetAngle(&terrain->texturing, terrain->texturing.lightAngle);
}

void TerrainTexSetShaderVariant(TerrainObject* terrain, uint32_t variant) {
    Retexture(terrain, &terrain->texturing.shaderVariant, variant);
}

void TerrainSetDisplayMode(TerrainObject* terrain, uint32_t mode) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(mode < TERRAIN_DISPLAY_MODES, "No valid case for switch variable 'm_displayMode'");
    Retexture(terrain, &terrain->texturing.displayMode, mode);
}

uint32_t TerrainGetDisplayMode(const TerrainObject* terrain) {
    return terrain->texturing.displayMode;
}

void TerrainTexSetAmbient(TerrainObject* terrain, float value) {
    terrain->texturing.ambient = value;
    Relight(terrain);
}

void TerrainTexSetDiffuse(TerrainObject* terrain, float value) {
    terrain->texturing.diffuse = value;
    Relight(terrain);
}

void TerrainTexSetLightAngle(TerrainObject* terrain, float angle) {
    SetAngle(&terrain->texturing, angle);
    Relight(terrain);
}

void TerrainTexSetShadeColor565(TerrainObject* terrain, uint16_t color) {
    terrain->texturing.shadeColor = uint32_t(color) | uint32_t(color) << 16;
    Relight(terrain);
}

void TerrainTexSetShadeColorBgr(TerrainObject* terrain, const uint8_t bytes[3]) {
    uint32_t b[3] = {bytes[0], bytes[1], bytes[2]};
    float m = float(std::max({b[0], b[1], b[2]})) / 255.0f;
    if (m > TERRAIN_SHADE_MAX)
        for (uint32_t& v : b)
            v = MathRoundToUnsigned(float(v) * (TERRAIN_SHADE_MAX / m));
    uint32_t r5 = (b[2] * 31 + 128) / 255, g6 = (b[1] * 63 + 128) / 255,
             b5 = (b[0] * 31 + 128) / 255;
    TerrainTexSetShadeColor565(terrain, uint16_t(r5 << 11 | g6 << 5 | b5));
}

void TerrainComputeShineConstants(const TerrainTexturing& tex, float out[6][4]) {
    const float normalScale = tex.shine[0], height = tex.shine[1], scale = tex.shine[2];
    const float strength = tex.shine[3];
    float inverse = scale == 0 ? 0.0f : 1.0f / scale; // no infinity for a shine scale of 0
    const float values[6][4] = {{inverse, inverse, inverse, inverse},
                                {strength, strength, strength, strength},
                                {-1.0f / (2.0f * height), 0, 0, 0},
                                {normalScale, 0, 0, 0},
                                {1, 0, 0, 0},
                                {-0.472f, 17.857141f, -2, 3}};
    std::copy(&values[0][0], &values[0][0] + 24, &out[0][0]);
}

void TerrainTexSetShine(TerrainObject* terrain, const float shine[4], const char16_t* texture) {
    TerrainTexturing& tex = terrain->texturing;
    for (int i = 0; i < 4; ++i)
        tex.shine[i] = shine[i];
    tex.shineTexture.Clear();
    if (texture)
        tex.shineTexture.Append(texture, StrLen(texture) + 1);
    if (!GrDeviceExists())
        return; // the values wait in the texturing; without a device no constant is set
    float values[6][4];
    TerrainComputeShineConstants(tex, values);
    for (uint32_t i = 0; i < 6; ++i)
        GrDeviceSetConstant(nullptr, GrMaterialConstantFind(SHINE_CONSTANTS[i]), values[i]);
}

void TerrainTexSetTiles(TerrainObject* terrain, const char16_t* names) {
    TArray<char16_t>& list = terrain->texturing.tileNames;
    list.Clear();
    for (const char16_t* name = names; name && *name; name += StrLen(name) + 1)
        list.Append(name, StrLen(name) + 1);
    list.Add(0);
}
