// The terrain object and its terrain map. Heights, tile ids and intensity are tiled arrays of
// (dims + 1) x (dims + 1) samples; the last column and row repeat their neighbours.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rand.h"
#include "base/rtl/tiled.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trntile.h"
#include "engine/map/terrain/trnupdate.h"

#include <atomic>

constexpr int32_t TERRAIN_TYPE_CLIENT = 0;
constexpr float XY_DIST = 96.0f;                        // world units between samples
constexpr float TRN_CHUNK_UNITS = XY_DIST * CHUNK_SIZE; // world units on a side of a chunk
constexpr uint32_t TRN_POSITION_FVF = 1;                // a vertex of a position only
constexpr uint32_t TERRAIN_MAX_DIMS = 4096;             // samples on a side
constexpr uint32_t TRN_SHADOW_MASK_BYTES = 128;         // 32 rows of 32 bits per chunk
constexpr uint32_t TERRAIN_MAP_FLAG_SHINE = 8; // the first dependency names the shine texture
constexpr uint32_t TERRAIN_MAP_FLAG_VARIANT = 0x20;

struct TrnHeightBounds {
    float lowest, highest; // z; up is -z
};

struct TrnShadowRecord {
    uint32_t byteCount;
    const uint8_t* data; // into m_shadowData
    uint8_t* mask;       // the chunk's full-shadow mask
};

struct TerrainMap {
    TrnDims dims = {};
    TTiledArray2d<float> heights;
    TArray<TrnHeightBounds> bounds; // per chunk, row-major
    TTiledArray2d<uint8_t> tileMap;
    TArray<uint32_t> tileProps;
    TArray<uint8_t> tileTypes; // its count is the tile count
    TTiledArray2d<uint8_t> intensity;
    TArray<TrnShadowRecord> shadows;
    TrnDims tileGrid = {};
    TArray<uint8_t> shadowMasks;
    TArray<uint8_t> shadowData;
    TArray<uint8_t> cellCodes; // 2 bits per cell, row-major, dims.x / 4 bytes per row
};

// What the texturing keeps of the import's settings until texturing is built.
constexpr uint32_t TERRAIN_DISPLAY_NORMAL = 0;
constexpr uint32_t TERRAIN_DISPLAY_OVERLAY = 1;
constexpr uint32_t TERRAIN_DISPLAY_SHINE_TEST = 2;
constexpr uint32_t TERRAIN_DISPLAY_NO_LIGHTMAP = 3;
constexpr uint32_t TERRAIN_DISPLAY_PRECOMPILED = 4;
constexpr uint32_t TERRAIN_DISPLAY_MODES = 5;
constexpr float TERRAIN_SHADE_MAX = 0.15f; // the light maps' shade colour stays this dark

struct TerrainTexturing {
    uint32_t displayMode = TERRAIN_DISPLAY_NORMAL;
    uint32_t shaderVariant = 0;
    uint32_t texQuality = 0;
    float ambient = 0.55f;
    float diffuse = 0.7f;
    uint32_t shadeColor = 0;
    float lightAngle = 0.6981317f;
    float lightDir[3] = {};
    float shine[4] = {}; // normal scale, height, scale, strength
    TArray<char16_t> shineTexture;
    TArray<char16_t> tileNames; // zero-terminated names, ended by ""
    TArray<uint16_t> tileColors;
    TerrainTileSet tiles;
    CRandom random{0};
    int32_t cornerChunk[2] = {-1, -1};
    uint8_t cornerOrder[32 * 32] = {};
    TArray<uint8_t> lightMap;        // the DXT5 levels of the chunk being textured; empty: none
    uint8_t** loResBuffer = nullptr; // its DXT1 blended texture
    uint32_t programState[3] = {1, 1, 1}; // quad programs, quad passes, standard programs
    HandleRec* overlayTexture = nullptr;
    HandleRec* blackTexture = nullptr;
    HandleRec* shinyTexture = nullptr;
    bool interactive = false; // made in an interactive context: graphics objects exist
};

struct TerrainObject {
    int32_t type = TERRAIN_TYPE_CLIENT;
    TrnDims dims = {};
    TrnDims chunks = {};
    uint32_t flags = 0;
    float rect[4] = {};
    TerrainMap mapMgr;
    uint32_t outlineDebug = 0;
    ChunkMgr chunkMgr;
    TerrainTexturing texturing;
    float viewDistance = 0;
    std::atomic<bool> badTileReported{false};
    TerrainUpdater updater;
    TerrainTaskQueues tasks;
};

// clang-format off
void TerrainResetPrefs(); // the start-up preferences, detail level and scale
void TerrainMapCreate(TerrainMap* map, TrnDims dims);
void TerrainMapDestroy(TerrainMap* map);
void TerrainMapComputeHeightBounds(TerrainMap* map);           // every chunk
void TerrainMapResetShadows(TerrainMap* map);                  // every chunk the empty shadow
bool TerrainMapDecodeShadow(const TerrainMap* map, uint32_t cx, uint32_t cy, uint8_t* dest);
void TerrainMapWriteShadows(const TerrainMap* map, TArray<uint8_t>* out);
bool TerrainMapReadShadows(TerrainMap* map, const uint8_t** cursor, const uint8_t* end);
bool TerrainMapReadCellCodes(TerrainMap* map, const uint8_t** cursor, const uint8_t* end);
void TerrainMapSetTileProps(TerrainMap* map, uint32_t count, const uint32_t* values);
void TerrainMapSetTileTypes(TerrainMap* map, uint32_t count, const uint8_t* types);

// Allocates the object with its terrain map for dims; nothing is filled.
TerrainObject* TerrainAlloc(TrnDims dims, const float rect[4], uint32_t mapFlags);
TerrainObject* TerrainImportData(const float rect[4], uint32_t mapFlags, uint32_t bytes,
                                 const uint8_t* data, const char16_t* paths, MsProgress* progress);
// Chunk-major blocks of 32 x 32 cells into the tiled array; the border repeats its neighbours.
bool TiledArray2dImport(TTiledArray2d<float>* array, const uint8_t** cursor, const uint8_t* end);
bool TiledArray2dImport(TTiledArray2d<uint8_t>* array, const uint8_t** cursor, const uint8_t* end);
void TrnSamplesToRowOrder(TrnDims dims, const uint8_t* chunkMajor, float* rowMajor);
// The light one sample gets from the slope of its four neighbours' triangles.
uint8_t TrnSampleIntensity(float z, float up, float left, float right, float down,
                           const float lightDir[3]);
// dims.x x dims.y intensity bytes (chunk-major) of chunk-major f32 heights lit from lightDir.
void TerrainComputeIntensity(TrnDims dims, const float lightDir[3], const uint8_t* heights,
                             uint8_t* out);

// Texturing settings the import hands on (kept until texturing is built).
void TerrainTexInit(TerrainObject* terrain);
void TerrainTexSetShaderVariant(TerrainObject* terrain, uint32_t variant);
void TerrainTexSetAmbient(TerrainObject* terrain, float value);
void TerrainTexSetDiffuse(TerrainObject* terrain, float value);
void TerrainTexSetLightAngle(TerrainObject* terrain, float angle);
void TerrainTexSetShadeColor565(TerrainObject* terrain, uint16_t color);
void TerrainTexSetShine(TerrainObject* terrain, const float shine[4], const char16_t* texture);
// Blue, green, red bytes, dimmed so the brightest is at most 0.15 of full, as a 565 colour.
void TerrainTexSetShadeColorBgr(TerrainObject* terrain, const uint8_t bytes[3]);
// The six shine constants ("trnShinyScale", "trnShinyStrength", "trnShinyHeight",
// "trnNScale", "trnConst0", "trnShinyStep") of the texturing's shine values.
void TerrainComputeShineConstants(const TerrainTexturing& tex, float out[6][4]);
void TerrainTexSetTiles(TerrainObject* terrain, const char16_t* names); // null: none
void TerrainTexDestroy(TerrainObject* terrain);
// The quality, and the layer flags of every terrain's tile layers with it (0x2180 from 3 on).
void TerrainTexSetQuality(TerrainObject* terrain, uint32_t quality);
uint32_t TerrainTexLayerFlags();
void TerrainTexDropBuffers(TerrainObject* terrain); // a cancelled texture task's buffers
// Phase 5: the chunk's light map, blended texture and material; false when over budget.
bool TerrainTexInstallFull(TerrainObject* terrain, TerrainTask* task, uint64_t* budget);
bool TerrainTexInstallBlended(TerrainObject* terrain, TerrainTask* task, uint64_t* budget);

// The task's chunk (it must exist) and the level its textures are made for.
TerrainChunk* TrnTaskChunk(TerrainObject* terrain, const TerrainTask* task);
uint32_t TrnChunkLevel(const TerrainChunk* chunk);
// The four corner tile ids (ids past the type list read as 0) and their types of cell (x, y).
void TrnCellTiles(const TerrainObject* terrain, uint32_t x, uint32_t y, uint8_t tiles[4],
                  uint8_t types[4]);
// The base variant of cell (x, y): its cell code, else drawn; draws once per cell either way.
uint32_t TrnCellVariant(TerrainObject* terrain, uint32_t x, uint32_t y);
// clang-format on
