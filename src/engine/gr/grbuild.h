// Procedural models and colour resources: boxes, discs, capped cylinders and quads as geosets
// or one-submodel models, and solid-colour textures and materials, each from one call. The
// rule a reader must know: a builder keeps nothing; its vertex, index and pixel data live only
// during the call and a model builder closes its own geoset handle once the model holds it.
// Shapes are vertex format 0x105 (position, normal, one coordinate set) with u16 indices.
#pragma once

#include <cstdint>

#include "engine/gr/grapi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"

// Texture-coordinate kinds of the disc and quad builders.
constexpr int32_t GR_BUILD_TEXCOORDS_UNIT = 0;    // -1..1 following x and y
constexpr int32_t GR_BUILD_TEXCOORDS_TEXTURE = 1; // 0..1, v growing towards -y

// Ring limits of 16-bit indices: rings + 1 disc vertices, 4 rings + 6 cylinder vertices.
constexpr uint32_t GR_BUILD_DISC_MAX_RINGS = 65535;
constexpr uint32_t GR_BUILD_RING_MAX_RINGS = 16382;

// clang-format off

// 26 vertices, 48 indices; null (logged) when max is below min on an axis.
HGrGeoset GrBuildBoxGeoset(const float minPoint[3], const float maxPoint[3]);
// rings + 1 vertices facing -z; null (logged) for rings outside 3..65535 or no material.
HGrModel GrBuildDiscModel(const float center[3], float radius, uint32_t rings, int32_t texCoordKind,
                          HGrMaterial material);
// 4 rings + 6 vertices, the +z cap at zRange[1]; null (logged) for rings outside 3..16382.
HGrGeoset GrBuildRingGeoset(const float center[2], float radius, const float zRange[2], uint32_t rings);
inline HGrGeoset GrBuildCylinder(const float center[2], float radius, const float zRange[2], uint32_t sides) { return GrBuildRingGeoset(center, radius, zRange, sides); }
HGrModel GrBuildRingModel(const float center[2], float radius, const float zRange[2], uint32_t rings,
                          HGrMaterial material);
// Rectangle {x0, y0, x1, y1} at depth z facing -z: 4 vertices, 6 indices.
HGrGeoset GrBuildQuadGeoset(const float rect[4], float z, int32_t texCoordKind);
HGrModel GrBuildQuadModel(const float rect[4], float z, int32_t texCoordKind, HGrMaterial material);

// Colour resources; a colour is 0xAARRGGBB. Textures are 4x4 with three levels of one block.
HGrTexture GrTextureCreateColor(uint32_t color);
HGrTexture GrTextureCreateColorFlags(uint32_t color, uint32_t textureFlags);
HGrTexture GrTextureCubeCreateColor(uint32_t color, uint32_t textureFlags); // six equal faces
inline HGrTexture GrTexCubeCreateColor(uint32_t color) { return GrTextureCubeCreateColor(color, 0); }
// One layer over a new colour texture: op 0 when opaque, else 7 (blend by the texture alpha).
HGrMaterial GrMaterialCreateColor(uint32_t color, uint32_t materialFlags, uint32_t textureFlags);
HGrMaterial GrMaterialCreateColorPlain(uint32_t color); // flags 0 and 0
inline HGrMaterial GrMaterialCreateSolid(const uint32_t* color) { return GrMaterialCreateColor(*color, 0, 0); }
// The block of a colour texture and its format: DXT1 for alpha 0 or 255, else DXT5.
void BuildColorBlock(uint32_t color, uint32_t* format, uint8_t block[16]);

// clang-format on
