// Material data: "OMAT", version 4, then chunks {u32 id, u32 size, data}. Every block is
// hostile: a chunk whose header or data passes the end is absent, every field is read through
// the bounded reader below, and every self-relative offset must land inside its chunk.
#pragma once

#include <cstdint>

constexpr uint32_t OmatId(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
           uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

constexpr uint32_t OMAT_SIGNATURE = 0x54414D4F; // "OMAT"
constexpr uint32_t OMAT_VERSION = 4;
constexpr uint32_t OMAT_HEADER_BYTES = 8;
constexpr uint32_t OMAT_CHUNK_GRMT = OmatId("GRMT");
constexpr uint32_t OMAT_CHUNK_GRSN = OmatId("GRSN");
constexpr uint32_t OMAT_CHUNK_DX9S = OmatId("DX9S");
constexpr uint32_t OMAT_DATA_CHUNK_TECHNIQUE = OmatId("TECH");
constexpr uint32_t OMAT_DATA_CHUNK_PASS = OmatId("PASS");

constexpr uint32_t OMAT_GRMT_DATA_BYTES = 24;
constexpr uint32_t OMAT_GRSN_DATA_BYTES = 24;
constexpr uint32_t OMAT_MAX_LAYERS = 32; // layer sets of the packer are 32 wide here
constexpr uint32_t OMAT_MAX_RANGE = 8;   // coordinate sets and transforms a material reads
constexpr uint32_t OMAT_MAX_SAMPLERS = 7;
constexpr uint32_t OMAT_TECHNIQUE_BYTES = 28;
constexpr uint32_t OMAT_PASS_BYTES = 52;
constexpr uint32_t OMAT_PROGRAM_BYTES = 28;

// The header chunk, decoded.
struct OmatHeader {
    uint32_t texArrayRange;
    uint32_t textureCount;
    uint32_t texTransformRange;
    uint32_t sortOrder;   // from the sort code
    uint32_t shaderFlags; // from the flags
    uint32_t textureTypes;
    uint32_t masks[4];
};

// The layer chunk, decoded: ops and texture flags already converted.
struct OmatLayers {
    uint32_t count;
    uint32_t op[OMAT_MAX_LAYERS];
    int32_t texArray[OMAT_MAX_LAYERS]; // >= 0, -1, -2 or -3
    uint32_t transform[OMAT_MAX_LAYERS];
    uint32_t flags[OMAT_MAX_LAYERS];
    uint32_t slot[OMAT_MAX_LAYERS];
};

// clang-format off
// The chunk with that id (pointer to its id field) and its data size; null when absent.
const uint8_t* OmatFindChunk(const uint8_t* data, uint32_t bytes, uint32_t id, uint32_t* size);
bool OmatReadHeader(const uint8_t* chunk, uint32_t size, OmatHeader* out); // false: too short
const char* OmatReadLayers(const uint8_t* chunk, uint32_t size, OmatLayers* out); // null or why not
bool OmatDx9sIsValid(const uint8_t* chunk, uint32_t size); // every offset inside, sound passes

uint32_t OmatSortOrder(uint32_t sortCode);      // 2 for an unknown code
uint32_t OmatShaderFlags(uint32_t headerFlags); // shader flags of the header's flags
uint32_t OmatLayerOp(uint32_t fileOp);          // texture op of a file op code
uint32_t OmatLayerFlags(uint32_t fileFlags);    // texture flags of the file encoding
// clang-format on
