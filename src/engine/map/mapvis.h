// Visibility inside the map module: the update over explicit inputs (the map's rectangle,
// terrain and VisData), so tests and the map update share one road, and the grid for tests.
#pragma once

#include "engine/map/mapapi.h"

#include <cstdint>

struct MapVisData;

constexpr uint32_t MAP_CHUNK_SIZE = 32;
constexpr uint32_t MAP_CX_DWORDS = 13;
constexpr uint32_t BLOCKS_PER_CHUNK_X = 16;
constexpr uint32_t BLOCKS_PER_CHUNK_Y = 16;
constexpr uint32_t MAP_VIS_WINDOW_CHUNKS = 25;
constexpr uint32_t MAP_VIS_CACHE_SIDE = 26;
constexpr float MAP_VIS_BLOCK_UNITS = 192.0f;
constexpr float MAP_VIS_SAMPLE_UNITS = 96.0f;
constexpr float MAP_VIS_DEFAULT_MARGIN = 240.0f;
constexpr float MAP_VIS_EYE_RISE = 50.0f;
constexpr uint32_t MAP_VIS_NEAR_STEPS = 10;    // a second ray runs near occluders this close
constexpr uint32_t VISDATA_MAGIC = 0x44534956; // "VISD"
constexpr uint32_t VISDATA_VERSION = 0;
constexpr uint32_t VISDATA_HEADER_BYTES = 16;

struct MapVisBlock {
    float lo, hi; // the block's top (less the margin) and the level below which it is solid
};

// Height z of terrain sample (x, y), 0 <= x, y; samples past the terrain repeat its edge.
using MapVisHeightProc = float (*)(const void* user, uint32_t x, uint32_t y);
float MapVisTerrainHeight(const void* terrain, uint32_t x, uint32_t y); // a TerrainObject's

struct MapVisInput {
    float rect[4];
    MapVisHeightProc height; // null: flat ground at 0
    const void* user;
    const MapVisData* visData; // null: none
};

struct MapVisData {
    uint32_t columns = 0, rows = 0;
    TArray<uint8_t> heights; // the data area: offsets, then the chunks' records
};

// clang-format off
void     MapVisUpdateFor(const MapVisInput& input, float x, float y, float z, float reflectionZ,
                         bool* changed, bool* reflectionVisible);
const MapVisBlock* MapVisGridRow(uint32_t row);          // 416 blocks, 400 used
const uint32_t*    MapVisRawRow(uint32_t visType, uint32_t row); // 13 words
void     MapVisGetCameraBlock(uint32_t block[2]);
void     MapVisGetIntersection(int32_t rect[4]);         // samples, clipped to the map
uint32_t MapVisCachedChunks();                           // slots rebuilt since the last reset
// Lowers the tops of the chunk's 256 block summaries by its VisData record.
void     MapVisDataApply(const MapVisData* visData, uint32_t cx, uint32_t cy, MapVisBlock* blocks);
void     MapVisGetWindowOrigin(int32_t samples[2], float world[2]); // of the last update
float    MapVisGetReflectionZ();                         // of the last ray cast
// clang-format on

// The debug view (map preference 0): a 256 x 256 5-6-5 picture of the window's samples shaded
// by what is seen, and the boxes of the blocks around the camera as lines.
constexpr uint32_t MAP_VIS_DEBUG_SIDE = 256;
constexpr uint16_t MAP_VIS_DEBUG_WATER = 0x3391;    // a sample under the reflection plane
constexpr uint32_t MAP_VIS_DEBUG_SEEN = 0xff00ff00; // a block with its normal bit set
constexpr uint32_t MAP_VIS_DEBUG_HIDDEN = 0xffff0000;
constexpr uint32_t MAP_VIS_DEBUG_CAMERA = 0xff0000ff;
constexpr uint32_t MAP_VIS_DEBUG_MARKED = 0xff00ffff; // block (136, 129), a fixed probe
constexpr uint32_t MAP_VIS_DEBUG_BOX_REACH = 16;      // blocks each side of the camera

using MapVisTileProc = uint8_t (*)(const void* user, uint32_t x, uint32_t y);
struct MapVisDebugSource {
    MapVisHeightProc height; // null: flat ground at 0
    MapVisTileProc tile;     // null: tile 0
    const void* user;
    const uint16_t* colors; // 5-6-5 per tile id; an id past the table draws black
    uint32_t colorCount;
};
struct MapVisLineVertex {
    float x, y, z;
    uint32_t color;
};

// clang-format off
uint16_t MapVisDebugDim(uint16_t color);                 // the shade of an unseen pixel
void     MapVisDebugImage(const MapVisDebugSource& source, uint16_t* pixels); // 256 x 256
// The block boxes: plain ones, and the camera's and the probe's, drawn over everything.
void     MapVisDebugLines(TArray<MapVisLineVertex>* plain, TArray<MapVisLineVertex>* marked);
void     MapVisDebugUpdate();                            // over the current map
void     MapVisDebugDrawImage(TArray<HandleRec*>* models);
void     MapVisDebugDrawLines(TArray<HandleRec*>* models);
void     MapVisDebugRelease();                           // closes the debug models
HandleRec* MapVisDebugImageModel();                      // null before the first update
// clang-format on
