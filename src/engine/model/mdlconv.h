// Conversions applied while model data is read: the file's vertex-format word, material and
// texture flags, and the small value tables of the expanded file. Every table answers for any
// byte a file may hold; an out-of-table value maps to the documented default, never asserts.
#pragma once

#include <cstdint>

// A stored light: its record, and the head of its animation.
constexpr uint32_t MDL_LIGHT_RECORD_BYTES = 28;
constexpr uint32_t MDL_LIGHT_ANIM_HEAD_BYTES = 24;
// A bone flag: the bone has no matrix of its own.
constexpr uint32_t MDL_BONE_NO_MATRIX = 0x10000000;

// Graphics material flags a file's material byte turns into.
constexpr uint32_t MDL_GR_MATERIAL_DISABLE_CULLING = 0x80;
constexpr uint32_t MDL_GR_MATERIAL_FLAG_40 = 0x40;
constexpr uint32_t MDL_GR_MATERIAL_FLAG_20000 = 0x20000;
constexpr uint32_t MDL_GR_MATERIAL_FLAG_40000 = 0x40000;
constexpr uint32_t MDL_GR_MATERIAL_FLAG_80000 = 0x80000;

// Secondary material flags kept beside the graphics flags.
constexpr uint32_t MDL_MATERIAL2_TEXTURE_COORD = 0x1; // a texture has converted flag 0x20 or 0x40
constexpr uint32_t MDL_MATERIAL2_FILE_02 = 0x2;
constexpr uint32_t MDL_MATERIAL2_FILE_10 = 0x4;
constexpr uint32_t MDL_MATERIAL2_CLOUD = 0x8; // file bit 0x20, or a cloud draws with it

// Converted texture flags the readers test.
constexpr uint32_t MDL_TEXTURE_NO_FILE = 0x200000; // the texture names no file of chunk 4005
constexpr uint32_t MDL_TEXTURE_PROJECTED = 0x800;  // a special source may carry a transform hash
constexpr uint32_t MDL_TEXTURE_COORD_MASK = 0x60;  // 0x20 or 0x40: marks the material

constexpr uint32_t MDL_BLEND_OP_NONE = 6; // the blend operation of a file without blend bytes
constexpr uint32_t MDL_BLEND_OP_KEEP = 0x20;
constexpr uint8_t MDL_TEXTURE_INDEX_CUBE = 0x80;

struct ModelMaterialFlags {
    uint32_t graphics;  // graphics material flags
    uint32_t secondary; // MDL_MATERIAL2_*
};

// clang-format off
uint32_t ModelFvfFromFile(uint32_t fileFormat);          // graphics vertex format of a stored word
float    ModelDefaultImpostorDistance(float radius, float top); // from the first bounding cylinder
ModelMaterialFlags ModelConvertMaterialFlags(uint8_t fileFlags); // material byte of a file
uint32_t ModelConvertTextureFlags(uint32_t fileFlags);   // texture flags of a file
uint32_t ModelConvertMaterialKind(uint8_t fileKind);     // low 7 bits through the kind table
uint32_t ModelConvertCoordSource(uint8_t fileSource);    // 13 and above give 0
uint32_t ModelConvertBlendOp(uint8_t fileOp, bool cube); // cube: bit 7 of the texture index
uint32_t ModelConvertLightType(uint8_t fileType);        // graphics light type
uint32_t ModelConvertEmitterKind(uint32_t fileKind);     // above 4 gives 4
uint32_t ModelConvertLightningKind(uint32_t fileKind);   // 0-2 kept, else 0
uint32_t ModelConvertProgramKind(uint32_t fileKind);     // 0-3 kept, else 0
// clang-format on
