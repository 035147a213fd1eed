// The model effects file: per effect id, how a material is layered and which binary
// materials it uses. The file is read whole and used in place through self-relative offsets,
// so it is checked whole when it loads: every offset and every table it leads to must lie
// inside the file, or the file is refused and the model runs without effects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/handle.h"

constexpr uint32_t MDL_EFFECTS_SIGNATURE = 0x54454D4F;
constexpr uint32_t MDL_EFFECTS_VERSION = 1;
constexpr uint32_t MDL_EFFECTS_HEADER_BYTES = 68;
constexpr uint32_t MDL_EFFECTS_FLAG_FILE_IDS = 0x1;
constexpr uint32_t MDL_EFFECT_RECORD_BYTES = 28;
constexpr uint32_t MDL_EFFECT_BINARY_ENTRY_BYTES = 32;
constexpr uint32_t MDL_EFFECT_MAX_LAYERS = 16;

// Header fields.
constexpr uint32_t MDL_EFFECTS_FLAGS = 12;
constexpr uint32_t MDL_EFFECTS_COUNT = 16;
constexpr uint32_t MDL_EFFECTS_IDS = 20;
constexpr uint32_t MDL_EFFECTS_RECORDS = 28;
constexpr uint32_t MDL_EFFECTS_KEY_COUNT = 32;
constexpr uint32_t MDL_EFFECTS_KEYS = 36;
constexpr uint32_t MDL_EFFECTS_BINARY = 40;
constexpr uint32_t MDL_EFFECTS_TEXTURE_COUNT = 52;
constexpr uint32_t MDL_EFFECTS_TEXTURES = 56;
constexpr uint32_t MDL_EFFECTS_COLOUR_COUNT = 60;
constexpr uint32_t MDL_EFFECTS_COLOURS = 64;
constexpr uint32_t MDL_EFFECTS_CONSTANT_NAMES = 48;  // offsets of 8-bit names
constexpr uint32_t MDL_EFFECTS_CONSTANT_VALUES = 72; // 4 floats each
constexpr uint32_t MDL_EFFECT_CONSTANT_VALUE_BYTES = 16;

// A binary material's entry: {name, texture count, texture kinds, texture values, constant
// count, constant name indices, constant kinds, constant values}.
constexpr uint32_t MDL_EFFECT_BINARY_TEXTURE_EFFECT = 1; // an effect texture of the value
constexpr uint32_t MDL_EFFECT_BINARY_TEXTURE_MODEL = 2;  // the material's own texture record
constexpr uint32_t MDL_EFFECT_CONSTANT_NAMED = 3;
constexpr uint32_t MDL_EFFECT_CONSTANT_ANIMATED = 4;

// Per-layer arrays of an effect record, in record order after {flags, layer count}.
enum class MdlEffectArray : uint32_t { BlendOp, TextureKind, TextureIndex, StateFlags, Selector };
constexpr uint32_t MDL_EFFECT_ARRAYS = 5;

// Layer texture kinds.
constexpr uint32_t MDL_EFFECT_TEXTURE_COLOUR = 0;
constexpr uint32_t MDL_EFFECT_TEXTURE_EFFECT = 1;
constexpr uint32_t MDL_EFFECT_TEXTURE_NONE = 2;

// One effect's layered material, read from the converted file.
struct ModelEffectLayers {
    uint32_t index; // position among the effect ids
    uint32_t flags;
    uint32_t layerCount;
    uint32_t array[MDL_EFFECT_ARRAYS]; // file offsets of the per-layer u32 arrays
};

// One effect's entry for one binary material key; the arrays are file offsets of u32s.
struct ModelEffectBinary {
    uint32_t fileId = 0; // the replacement material, with file-id tables
    std::string name;    // else its path under the art root
    uint32_t textureCount = 0, textureKinds = 0, textureValues = 0;
    uint32_t constantCount = 0, constantNames = 0, constantKinds = 0, constantValues = 0;
};

// A loaded table: the file's bytes (converted in place), its textures and colour textures.
struct ModelEffectTable {
    std::vector<uint8_t> bytes;
    bool loaded = false;
    std::vector<HandleRec*> textures;       // one per effect texture, null when refused
    std::vector<HandleRec*> colourTextures; // one per colour
};

// clang-format off
// Reads the file into the buffer; true when it is valid (header and every table inside it).
bool ModelEffectsFileLoad(const char16_t* path, std::vector<uint8_t>* buffer);
bool ModelEffectsValidate(const uint8_t* data, uint32_t bytes);
// The load-time conversion, once; false when the converted file no longer holds together
// (its arrays overlapped the offsets that lead to them).
bool ModelEffectsConvert(std::vector<uint8_t>* bytes);
// Loads a table and makes its textures; false (logged) when the file is missing or invalid.
bool ModelEffectsInitialize(ModelEffectTable* table, const char16_t* path);
void ModelEffectsClear(ModelEffectTable* table);
// The effect's layered material; false when the table holds no such effect id.
bool ModelEffectFind(const ModelEffectTable& table, uint32_t effectId, ModelEffectLayers* out);
uint32_t ModelEffectLayerValue(const ModelEffectTable& table, const ModelEffectLayers& effect,
                               MdlEffectArray array, uint32_t layer);
bool ModelEffectsFileIds(const ModelEffectTable& table);
// The key of a binary material, by path (compared without case, then exactly) or by archive
// file id; -1 when the table has no such key.
int32_t ModelEffectBinaryKeyFind(const ModelEffectTable& table, const std::u16string& path);
int32_t ModelEffectBinaryKeyFindId(const ModelEffectTable& table, uint32_t fileId);
// The effect's entry for the key; false when it has none (an empty name or file id 0).
bool ModelEffectBinaryGet(const ModelEffectTable& table, uint32_t effectIndex, uint32_t key,
                          ModelEffectBinary* out);
uint32_t ModelEffectArrayValue(const ModelEffectTable& table, uint32_t array, uint32_t i);
std::string ModelEffectConstantName(const ModelEffectTable& table, uint32_t index);
void ModelEffectConstantValue(const ModelEffectTable& table, uint32_t index, float out[4]);
const ModelEffectTable& ModelEffectsTable(uint32_t index); // 1: the archive's, 2: the path's
void ModelEffectsClearAll();
// clang-format on
