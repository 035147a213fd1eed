// Geometry expansion: stored chunk 3000 to expanded chunk 4000. Sections are copied after
// their sizes are checked; geosets are unpacked (packed normals, run-coded texture
// coordinates) and interleaved by their vertex format, with two reduced index lists.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Model vertex-format word (the file's bit order).
constexpr uint32_t MDL_FVF_POSITION = 0x1;
constexpr uint32_t MDL_FVF_GROUP = 0x2;
constexpr uint32_t MDL_FVF_NORMAL = 0x4;
constexpr uint32_t MDL_FVF_TEXCOORD0 = 0x10; // set i is 0x10 << i
constexpr uint32_t MDL_FVF_TANGENT = 0x1000;
constexpr uint32_t MDL_FVF_BITANGENT = 0x2000;
constexpr uint32_t MDL_FVF_MAX_TEXCOORDS = 8;

// Stored geoset flags (word 0 of its header).
constexpr uint32_t MDL_GEOSET_NO_DETAIL_1 = 0x2;
constexpr uint32_t MDL_GEOSET_NO_DETAIL_2 = 0x4;
constexpr uint32_t MDL_GEOSET_TANGENTS = 0x8;
constexpr uint32_t MDL_GEOSET_BITANGENTS = 0x10;
constexpr uint32_t MDL_GEOSET_EXPANDED_FLAG_0 = 0x20;

// Section flags of the stored geometry header (offset 8).
constexpr uint32_t MDL_SECTION_GROUP_INDICES = 0x1;
constexpr uint32_t MDL_SECTION_LIGHTS = 0x2;
constexpr uint32_t MDL_SECTION_CLOUDS = 0x4;
constexpr uint32_t MDL_SECTION_GEOSETS = 0x8;
constexpr uint32_t MDL_SECTION_COLLISION_GEOSETS = 0x10;
constexpr uint32_t MDL_SECTION_LIGHT_ANIMS = 0x40;
constexpr uint32_t MDL_SECTION_VISIBILITY_LISTS = 0x100;
constexpr uint32_t MDL_SECTION_STREAKS = 0x200;
constexpr uint32_t MDL_SECTION_EXTRA_LISTS = 0x400;

constexpr uint32_t MDL_STORED_GEOMETRY_HEADER_BYTES = 48;
constexpr uint32_t MDL_STORED_GEOSET_HEADER_BYTES = 32;
constexpr uint32_t MDL_EXPANDED_GEOSET_HEADER_BYTES = 36;
constexpr uint32_t MDLEXP_GEOSET_MAX_TRIS = 65535; // index count limit of a reduced list

// clang-format off

// The model word and its stride; the stride equals that of the graphics format it converts to.
uint32_t ModelFvfBuild(bool normal, bool tangent, bool bitangent, bool forceGroup, uint32_t texSets,
                       uint32_t groups, uint32_t* modelFormat, uint32_t* stride);
// count packed unit vectors {u16 a, u16 b} to 3 floats each; false when one is not near unit
// length (the file is damaged).
bool ModelUnpackNormals(uint32_t count, const uint8_t* packed, float* out);
// True when every texture coordinate of the two vertices differs by at most 1/256.
bool ModelFvfTexCoordsMatch(uint32_t grFormat, uint32_t stride, const uint8_t* a, const uint8_t* b);
// Expands one stored geoset at *cursor (advanced past it) and appends it; false when damaged.
bool ModelExpandGeoset(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out,
                       bool forceGroup, float factor1, float factor2);

// clang-format on
