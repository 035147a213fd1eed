// Terrain: the ground of one map. The map makes it through its Terrain chunk (empty for a
// map rectangle, or imported from the expanded Terrain body) and destroys it with the map.
// Terrain bodies are outside data: one that does not expand or import yields a false or null
// result, logged, and nothing half-built is kept.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/tiled.h"
#include "engine/map/terrain/trncodec.h"

#include <cstdint>

class MsProgress;
struct HandleRec;
struct TerrainObject;

struct TrnDisc {
    float x, y, radius;
};
constexpr uint32_t TERRAIN_MAP_FLAG_ZERO_LEVEL = 1; // the ground stands no lower than z = 0

// Terrain body.
constexpr uint32_t TERRAIN_MAGIC = 0x87821134;
constexpr uint32_t TERRAIN_VERSION = 17;
constexpr uint32_t TERRAIN_TAG_PARAMS = 0;
constexpr uint32_t TERRAIN_TAG_HEIGHTS = 1;
constexpr uint32_t TERRAIN_TAG_TILE_MAP = 2;
constexpr uint32_t TERRAIN_TAG_CELL_CODES = 3; // and, later in the body, the shine parameters
constexpr uint32_t TERRAIN_TAG_TILE_TYPES = 4;
constexpr uint32_t TERRAIN_TAG_TILE_PROPS = 5;
constexpr uint32_t TERRAIN_TAG_TILE_RECORDS = 7;
constexpr uint32_t TERRAIN_TAG_INTENSITY = 9;
constexpr uint32_t TERRAIN_TAG_END = 255;
constexpr uint32_t TERRAIN_STORED_PARAMS_BYTES = 9;
constexpr uint32_t TERRAIN_PARAMS_BYTES = 26;
constexpr uint32_t TERRAIN_SHINE_BYTES = 17;
constexpr uint32_t TERRAIN_PARAMS_MARK = 2;     // bits 6-7 of the stored packed word
constexpr uint32_t TERRAIN_SAMPLE_SPACING = 96; // bits 8-15 of the stored packed word

// Terrain preferences (shared by every terrain).
constexpr uint32_t TERRAIN_PREF_REFLECTIONS = 1; // below MAP_PREF_REFLECTIONS_TERM
constexpr uint32_t TERRAIN_PREF_TEX_QUALITY = 2; // below MAP_PREF_TEX_QUALITY_TERM
constexpr uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
constexpr uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;
constexpr uint32_t MAP_TERRAIN_BUDGETS = 3; // 3000, 5000 and 5000000 thousand units a frame

// clang-format off
uint32_t       TerrainGetPref(uint32_t pref);                   // prefs 1 and 2 only
void           TerrainSetPref(uint32_t pref, uint32_t value);   // others are ignored
void           TerrainApplyPrefs(TerrainObject* terrain);       // takes the texture quality
void           TerrainSetDetailLevel(uint32_t level);           // 0 stands for 1
uint32_t       TerrainGetDetailLevel();
void           TerrainSetLodFactor(TerrainObject* terrain, float factor); // terrain may be null
float          TerrainGetLodScale();                            // ~1 / factor
// The terrain's sample dims for a map rectangle (multiples of 32) and the rectangle it covers.
void           TerrainAdjustRect(const float mapRect[4], TrnDims* dims, float adjusted[4]);
TerrainObject* TerrainCreate(const float mapRect[4], uint32_t mapFlags);   // an empty terrain
// The terrain of an expanded Terrain body; deps lists the body's files (may be just "").
// The expanded form of a plain tile texture file (DXT3 256 x 256); false for anything else.
bool           TerrainTileConvert(const uint8_t* bytes, uint32_t size, TArray<uint8_t>* out);
// While set on this thread, terrains are made as off the interactive context: no graphics
// objects, no tile textures loaded or converted (the map's expansion only needs the data).
void           TerrainSetExpanding(bool expanding);
TerrainObject* TerrainCreateFromData(const float mapRect[4], uint32_t mapFlags, uint32_t bytes,
                                     const uint8_t* data, const char16_t* deps,
                                     MsProgress* progress);
void           TerrainDestroy(TerrainObject* terrain);
// Expands a stored Terrain body onto dest; false: the body does not expand (dest keeps what
// was appended so far; the map's expansion then stores nothing).
bool           TerrainBloat(const float mapRect[4], uint32_t bytes, const uint8_t* data,
                            MsProgress* progress, TArray<uint8_t>* dest);

TrnDims        TerrainGetDims(const TerrainObject* terrain);
void           TerrainGetRect(const TerrainObject* terrain, float rect[4]);
float          TerrainGetHeight(const TerrainObject* terrain, uint32_t x, uint32_t y); // 0..dims
uint8_t        TerrainGetTileId(const TerrainObject* terrain, uint32_t x, uint32_t y);
uint8_t        TerrainGetIntensity(const TerrainObject* terrain, uint32_t x, uint32_t y);
// Heights of samples (0..dims.x - 1, 0..dims.y - 1), row-major; the border is left out.
void           TerrainCopyHeights(const TerrainObject* terrain, TrnDims* dims, TArray<float>* heights);
uint32_t       TerrainGetTileProp(TerrainObject* terrain, uint32_t x, uint32_t y);
const uint32_t* TerrainGetTileProps(const TerrainObject* terrain, uint32_t* count);
uint32_t       TerrainGetCellCode(const TerrainObject* terrain, uint32_t x, uint32_t y); // 0..3
// Decodes chunk (cx, cy)'s 272 x 272 shadow bitmap (34 bytes a row); false: damaged bytes.
bool           TerrainDecodeShadow(const TerrainObject* terrain, uint32_t cx, uint32_t cy,
                                   uint8_t* dest);
size_t         TerrainGetMemoryBytes(const TerrainObject* terrain); // the sample arrays and lists
// Cursors over the height and tile grids at (rect x0, y0); the rectangle lies within dims + 1.
TTiledCursor<float>   TerrainHeightCursorInit(const TerrainObject* terrain, const uint32_t rect[4]);
TTiledCursor<uint8_t> TerrainTileCursorInit(const TerrainObject* terrain, const uint32_t rect[4]);
// Chunk (cx, cy)'s box: x0, y0, z0 (lowest z), x1, y1, z1 (highest z).
void           TerrainMapChunkBox(const TerrainObject* terrain, uint32_t cx, uint32_t cy,
                                  float box[6]);
void           TerrainToggleOutlineDebug(TerrainObject* terrain);

// Per-frame work: follows the camera, then (run non-zero) runs tasks within the budget.
void           TerrainUpdate(TerrainObject* terrain, const float eye[3], const float target[3],
                             uint32_t run);
void           TerrainSetBudget(TerrainObject* terrain, uint32_t level); // < MAP_TERRAIN_BUDGETS
void           TerrainEnableTasks(TerrainObject* terrain, uint32_t enable); // 0 pauses
void           TerrainSetViewDistance(TerrainObject* terrain, float distance);
void           TerrainFlush(TerrainObject* terrain); // one run with the flush budget
uint32_t       TerrainGetTaskCount(const TerrainObject* terrain);
// Display mode 0..4; a change flushes, rebuilds the active chunks' textures and flushes again.
void           TerrainSetDisplayMode(TerrainObject* terrain, uint32_t mode);
// The texture mode 1 shows over the ground (the path-data view); the terrain keeps a duplicate.
void           TerrainSetOverlayTexture(TerrainObject* terrain, HandleRec* texture);
// One RGB565 average colour per tile texture, in tile id order.
const uint16_t* TerrainGetTileColors(const TerrainObject* terrain, uint32_t* count);
uint32_t       TerrainGetDisplayMode(const TerrainObject* terrain);
// Appends the drawing models of the built chunks of the active rectangle that visibility
// shows: visRows are the 25 one-word rows of level 4 of a vis type, whose bit 12 of row 12
// is the camera's chunk.
void           TerrainAddModels(TerrainObject* terrain, const uint32_t* visRows,
                                TArray<HandleRec*>* models);
// A duplicate of the light map of the chunk holding sample (x, y) (null: none) and its level.
uint32_t       TerrainGetPendingTasks(const TerrainObject* terrain); // queued task steps
HandleRec*     TerrainGetChunkModel(const TerrainObject* terrain, uint32_t cx, uint32_t cy); // not the caller's
HandleRec*     TerrainGetChunkLightMap(TerrainObject* terrain, uint32_t x, uint32_t y,
                                       uint32_t* level);
// Queries under a disc {x, y, radius} (world units; up is -z, so the highest ground has the
// smallest z). The altitude is that of the highest ground the disc touches; a disc touching no
// ground answers 0 and false. Maps with flag 1 have their ground no lower than z = 0.
bool           TerrainQueryAltitude(const TerrainObject* terrain, const TrnDisc& disc,
                                    float* altitude, float normal[3]); // either may be null
// The same over the triangles the chunks show now (their pending triangulation first).
bool           TerrainQueryAltitudeLod(TerrainObject* terrain, const TrnDisc& disc, float* altitude);
// The ground triangles under a disc or a convex quad (four corners in order) within the active
// chunks, as one geometry set of positions. The caller keeps the set and a key (first call:
// null and 0); changed is 0 when the triangles are those of the key and the set is kept.
// Nothing under the shape closes the set and sets the key to 0.
void           TerrainQueryGeometryCircle(TerrainObject* terrain, const TrnDisc& disc,
                                          HandleRec** geoset, uint32_t* key, uint32_t* changed);
void           TerrainQueryGeometryQuad(TerrainObject* terrain, const float quad[4][2],
                                        HandleRec** geoset, uint32_t* key, uint32_t* changed);
uint16_t*      TrnGeometryIndices(uint32_t count); // 0..count-1, even length; MemAlloc'd
// The ground normal averaged over the disc, weighted towards its centre; (0, 0, -1) off the
// terrain.
void           TerrainQueryNormal(const TerrainObject* terrain, const TrnDisc& disc, float normal[3]);
// The normal of the cell triangle under the point; a point off the terrain takes its edge.
void           TerrainQueryPointNormal(const TerrainObject* terrain, const float point[2],
                                       float normal[3]);
// Where the segment first meets the ground's upper side (or, on flag-1 maps, the zero level
// over the terrain): t from 0 at start to 1 at end. The ray's form caps its distance at 40000
// and answers the distance to the hit; a miss leaves it.
bool           TerrainIntersectSegment(const TerrainObject* terrain, const float start[3],
                                       const float end[3], float* t);
bool           TerrainIntersectRay(const TerrainObject* terrain, const float origin[3],
                                   const float direction[3], float* distance);
// The horizontal segment as points on the triangles the chunks show (x, y, z each), appended
// to lineVertices; chunks without a triangulation add none. Fewer than two points in the end
// become the flat start and end. False when the segment misses the terrain.
bool           TerrainQueryLine(TerrainObject* terrain, const float start[2], const float end[2],
                                TArray<float>* lineVertices);
// The sample grid: sample (x, y) at world (x0 + 96 x, y1 - 96 y).
constexpr uint32_t TERRAIN_ELEMENT_CHUNK = 0;  // 3072 x 3072
constexpr uint32_t TERRAIN_ELEMENT_SAMPLE = 1; // 96 x 96
constexpr uint32_t TERRAIN_ELEMENTS = 2;
bool           TerrainWorldToSample(const TerrainObject* terrain, const float point[2],
                                    uint32_t coord[2]); // the nearest; false beyond half a spacing off
// The samples (end exclusive) under a world rectangle snapped to the grid, widened to the
// power-of-two alignment; the centre sample and the snapped size in samples when asked.
bool           TerrainGetVertexRect(const TerrainObject* terrain, const float worldRect[4],
                                    uint32_t alignment, uint32_t vertexRect[4], uint32_t centre[2],
                                    uint32_t size[2]); // false: empty
void           TerrainGetElementSize(float size[2], uint32_t element); // < TERRAIN_ELEMENTS
void           TerrainGetSampleRect(uint32_t rect[4], const TerrainObject* terrain); // with the border
// True where the chunk's light map reads 255 (the map keeps darkness in alpha).
bool           TerrainIsPointInFullLight(TerrainObject* terrain, const float point[2]);
// The frame's light as the two shader constants; colours are blue, green, red bytes.
void           TerrainSetLightConstants(TerrainObject* terrain, const uint8_t sunColor[3],
                                        float sunScale, const uint8_t ambientColor[3],
                                        float ambientScale, const float lightVector[3]);
// The constants' values: ambient, then diffuse plus ambient (r, g, b, 1 each).
void           TerrainComputeLightConstants(const uint8_t sunColor[3], float sunScale,
                                            const uint8_t ambientColor[3], float ambientScale,
                                            const float lightVector[3], float out[2][4]);
// clang-format on
