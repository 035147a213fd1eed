// Inside the map view: its record, the explored-area fog's pieces (masks, corner fractions,
// alpha blocks, chunk fade grids) and the pure steps of the view (trail dots, border, quest
// arrow, refresh ranges), each a function of its inputs so that tests compare their results.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmodel.h"
#include "hv/ui/game/map/gmmapfrontier.h"
#include "hv/ui/game/map/gmmapview.h"

constexpr uint32_t MAP_VIEW_BLOCK_PIXELS = 32;  // an explored block: 32 x 32 map pixels
constexpr uint32_t MAP_VIEW_CHUNK_BLOCKS = 16;  // explored blocks across a chunk
constexpr uint32_t MAP_VIEW_DXT_BLOCK = 4;      // texels across a DXT block (DXT_BLOCK_SIZE)
constexpr uint32_t MAP_VIEW_DXT_BYTES = 16;     // a DXT3 block: 64 bits of alpha, then colour
constexpr uint32_t MAP_VIEW_TRAIL_UNITS = 1152; // game units across a trail cell
constexpr float MAP_VIEW_CHUNK_FADE = 0.25f;    // seconds a loaded chunk fades in
constexpr float MAP_VIEW_CHUNK_AGE = 10.0f;     // seconds out of view before a chunk goes
constexpr float MAP_VIEW_MARKER_NEAR = 36.0f;   // the marker fades within this many pixels

// Detail chunk states (m_materialFlags).
constexpr uint32_t MAP_VIEW_DETAIL_FAILED = 0;
constexpr uint32_t MAP_VIEW_DETAIL_UNTRIED = 1;
constexpr uint32_t MAP_VIEW_DETAIL_WORKS = 2;

// The explored grid: bit (x + y * width) of rows of width / 32 words.
struct MapViewExplored {
    const uint32_t* words = nullptr;
    size_t wordCount = 0;
    uint32_t width = 0, height = 0;
};

struct MapViewCorners {
    float topLeft, topRight, bottomLeft, bottomRight;
};

// A chunk vertex: position, texture coordinates, the explored fraction twice (format 0x301).
struct MapViewChunkVertex {
    float x, y, z, u, v, e0, e1;
};

// A power-of-two block of satellite texels to refresh inside one texture.
struct MapViewAlphaBlock {
    uint32_t texture;          // tx + ty * satelliteCX
    uint32_t x, y;             // the block's first texel in the whole world
    uint32_t offsetX, offsetY; // and inside its texture
    uint32_t width, height;
};

struct MapViewChunk {
    uint32_t x, y;
    float fade = MAP_VIEW_CHUNK_FADE;
    HFile file = nullptr;
    float lastUsed = 0;
    HGrModel model = nullptr;
};

struct MapViewQuestEntry {
    float x, y;
    float angle; // radians
    HGrModel model;
};

struct MapView {
    uint32_t world = 0;
    uint32_t options = 0;
    uint32_t parchmentCX = 0, parchmentCY = 0;
    uint32_t satelliteCX = 0, satelliteCY = 0, satelliteSize = 0;
    uint32_t satelliteTexels = 0; // the textures' side: satelliteSize up to a power of two
    uint32_t chunkCX = 0, chunkCY = 0;
    GmMapRectF worldRect = {}; // the world's land, negated y
    // Chunk cache.
    HGrTexture rampTexture = nullptr;
    uint32_t materialFlags = MAP_VIEW_DETAIL_UNTRIED;
    std::unordered_map<uint64_t, std::unique_ptr<MapViewChunk>> chunks;
    std::vector<MapViewChunk*> waiting, fading;
    HGrModel driftA = nullptr, driftB = nullptr, paperModel = nullptr, parchmentModel = nullptr;
    HGrModel satelliteModel = nullptr, borderModel = nullptr, trailModel = nullptr;
    HGrDynaset trailDynaset = nullptr;
    std::vector<HGrTexture> satelliteTextures;
    uint32_t loadNow = 1;
    GmMapRectF borderRect = {}; // negated y
    GmMapFrontier* frontier = nullptr;
    std::vector<HGrModel> frontierModels;
    uint32_t visibleCount[2] = {};
    uint32_t showTrail = 0;
    uint32_t trailCell[2] = {};
    std::vector<std::array<float, 2>> trailPoints;
    float focus[2] = {};
    int32_t questId = -1;
    MapViewQuestEntry questEntries[2] = {};
    uint32_t drawnEntry = 0;
    uint32_t markerAlpha = 0;
    std::vector<HGrModel> renderList;
    std::vector<uint32_t> groupEnds; // the end of each group in renderList
    float clock = 0;
    float opacity = 1.0f; // m_transparency
    float viewSize[2] = {};
    float drawRect[4] = {}; // map pixels, y down
    int32_t firstChunk[2] = {};
    float viewOrigin[2] = {};
    GmMapRect missionRect = {};
    GmMapRectF limits = {}; // negated y
    float detailBlend = 1.0f;
    float markerScale = 1.0f;
    bool gridMismatchLogged = false;
};

// clang-format off
// The nine-bit neighbourhood of block (bx, by): bit 3r + c for block (bx - 1 + c, by - 1 + r).
uint32_t       MapViewExploredMask(const MapViewExplored& grid, int32_t bx, int32_t by);
MapViewCorners MapViewCornerFractions(uint32_t mask);
// DXT3 blocks of the texel rectangle at (x, y) (multiples of 4), width x height texels, block
// rows from the top; 16 bytes each, the colour half zero.
void     MapViewFillAlphaBlocks(const MapViewExplored& grid, uint32_t x, uint32_t y,
                                uint32_t width, uint32_t height, uint8_t* blocks);
// The 16 x 16 quads of chunk (cx, cy): 1024 vertices and 1536 indices.
void     MapViewChunkFadeGrid(const MapViewExplored& grid, uint32_t cx, uint32_t cy,
                              std::vector<MapViewChunkVertex>* vertices,
                              std::vector<uint16_t>* indices);
// The blocks that refresh the texel rectangle, one per satellite texture it overlaps; each
// texture holds size texels of the world in the corner of its texels (a power of two).
std::vector<MapViewAlphaBlock> MapViewAlphaBlocks(uint32_t satelliteCX, uint32_t satelliteCY,
                                                  uint32_t size, uint32_t texels,
                                                  const uint32_t rect[4]);
// The explored grid the view draws; a grid whose width does not fit the satellite pictures
// counts as empty (logged once per view).
MapViewExplored MapViewGetExplored(MapView* view);
// Trail dots of the agent view's grid over the mission rectangle (map pixels).
void     MapViewTrailCellOf(const GmMapRect& missionRect, const float focus[2], uint32_t width,
                            uint32_t height, uint32_t cell[2]);
std::vector<std::array<float, 2>> MapViewTrailPoints(const uint16_t* grid, uint32_t width,
                                                     uint32_t height, const GmMapRect& missionRect);
float    MapViewArrowAngle(const GmMapPoint& arrow, const GmMapRect& missionRect,
                           const float focus[2]);
// The border fade's inner rectangle and band width.
void     MapViewBorderShape(const MapView& view, GmMapRectF* inner, float* band);
// The satellite textures and their model; the alpha of the whole world.
void     MapViewCreateSatellite(MapView* view);
void     MapViewSatelliteAlpha(MapView* view, const uint32_t rect[4]);
// The draw groups of one frame in renderList and groupEnds, colours set; MapViewDraw renders
// and empties them.
void     MapViewBuildDrawList(MapView* view);
// clang-format on
