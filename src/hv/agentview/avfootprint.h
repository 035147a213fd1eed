// Footprints and the walked trail. A footprint is a quad laid on the terrain under a foot,
// cut along the terrain's triangle edges, and kept in the vertex set of the 3072-unit chunk
// that holds it; a chunk full at 512 vertices becomes a ring that drops its oldest prints.
// The trail is a coarse grid of points the characters passed, which the world map draws.
// Devices with pixel and vertex programs that take precompiled data get bump-mapped prints
// (the built-in block of avfootdata.h, 14 floats a vertex); all others the plain layer.
//
// The rule a reader must know: at most 256 chunks live; a new one retires the least recently
// used (drawn or written).
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "engine/gr/grapi.h" // the capability bits

struct HandleRec;
struct AgentPoint;

constexpr float FOOT_CHUNK_SIZE = 3072.0f;
constexpr float FOOT_CELL_SIZE = 96.0f; // the terrain's triangle grid
constexpr uint32_t FOOT_CHUNKS = 256;
constexpr uint32_t FOOT_CHUNK_VERTICES = 512;
constexpr float FOOT_SPACING_SQ = 9.0f; // 3 units between any two prints
constexpr float TRAIL_CELL_SIZE = 1152.0f;
constexpr uint16_t TRAIL_CELL_USED = 0x8000;
constexpr uint32_t FOOT_FVF_PLAIN = 0x101;
constexpr uint32_t FOOT_FVF_BUMP = 0x135;
constexpr uint32_t FOOT_TEXTURE_PLAIN = 87548;
constexpr uint32_t FOOT_TEXTURE_BUMP = 191423;
constexpr uint32_t FOOT_TEXTURE_FLAGS = 16;
constexpr uint32_t FOOT_MATERIAL_FLAGS = 64;
// Capability bits (metric 19): bump-mapped prints need pixel and vertex programs of version
// 1.1 on a device that takes precompiled material data rather than programs.
constexpr uint32_t FOOT_CAPS_BUMP = GR_CAPS_VERTEX_PROGRAMS | GR_CAPS_PIXEL_11;
constexpr uint32_t FOOT_CAPS_PROGRAMS = GR_CAPS_PROGRAM_MATERIALS;

// What a test reads of a chunk: its vertices (5 or 14 floats each), indices and prints.
struct FootChunkInfo {
    int32_t x, y;
    uint32_t vertexCount; // vertices in use (the ring size once it wraps)
    uint32_t ringSize;    // 0 while growing
    uint32_t prints;
    const std::vector<float>* vertices;
    const std::vector<uint16_t>* indices;
};

// clang-format off
void     FootprintInit();                               // material, chunks and the trail grid
void     FootprintShutdown();
void     FootprintAdd(const AgentPoint& point, const float position[3], const float facing[2],
                      float size, uint32_t foot);
void     FootprintCollect(TArray<HandleRec*>* drawList); // the 3 x 3 chunks around the eye
void     TrailAdd(const float point[2]);
const uint16_t* FootprintGetTrail(uint32_t* width, uint32_t* height); // null: no trail
// Tests: the chunks from the most recent, and the material with the road it took.
uint32_t FootprintGetChunkCount();
bool     FootprintGetChunk(uint32_t index, FootChunkInfo* info);
HandleRec* FootprintGetMaterial(bool* bump);
// clang-format on
