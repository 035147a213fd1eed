// Tile blending. A cell is painted with the tile of its lowest-typed corner and, over it, at
// most two further tiles whose shapes cover the corners that carry them. Standard-mode chunks
// get one DXT1 texture composed block by block from the tiles' DXT3 low-resolution images;
// quad-mode cells get three texture-coordinate sets into the tile atlas. Both choose the same
// layers and the same variant for a cell, because the variant generator is reseeded from the
// chunk before every blended level and before a chunk's quad-mode vertices.
#pragma once

#include <cstdint>

struct TerrainObject;
struct TerrainTask;
struct TerrainTileAtlas;

constexpr uint32_t TILE_LEVELS = 4;
constexpr uint32_t TILE_LAYERS = 3;       // tileVar: layers of a cell, entries of a quad cell
constexpr uint32_t TILE_NONE = 0xFFFF;    // piece code of an empty quad-mode entry
constexpr uint32_t TILE_ROTATED = 0x8000; // piece bit: the quadrant turned by 180 degrees
constexpr int32_t TILE_SHAPE_PIECES[16][2] = {
    {0x8000, 0}, {0x8003, -1}, {1, -1}, {0x8000, -1}, {0x8001, -1}, {2, -1},
    {0x8001, 1}, {2, 1},       {3, -1}, {0x8003, 3},  {0x8002, -1}, {0x8000, 3},
    {0, -1},     {0, 0x8003},  {0, 1},  {0x8002, 2}};
constexpr uint32_t TILE_BASE_SUBSQUARE[4] = {12, 2, 5, 8};
constexpr uint32_t TRN_BLEND_SIDE = 1024; // texels of a level-0 chunk's blended texture
constexpr uint32_t COST_BLEND_MIPS = 265;
constexpr uint32_t TRN_DXT3_BLOCK_BYTES = 16;
constexpr uint32_t TRN_DXT1_BLOCK_BYTES = 8;

struct TrnCellLayer {
    uint32_t tile;  // tile id
    uint32_t shape; // layer 0: the base variant 0..3; later layers: their corner mask
};

// clang-format off
// Corner order byte of a cell from its corners' tile types, by the fixed (unstable) sequence.
uint8_t  TrnCornerOrder(const uint8_t types[4]);
// The layers of a cell (1..3); a fourth tile type's corners are dropped (the file's fault).
uint32_t TrnCellLayers(const uint8_t tiles[4], const uint8_t types[4], uint8_t order,
                       uint32_t variant, TrnCellLayer layers[TILE_LAYERS]);
// One DXT1 block from three DXT3 blocks, layer 0 at the bottom.
void     TrnComposeBlock(const uint8_t* const layers[TILE_LAYERS], uint8_t out[8]);
// DXT1 block of 16 texels in 5-6-5 units (r, g, b each).
void     TrnEncodeDxt1(const uint8_t texels[16][3], uint8_t out[8]);
// The 16 texels of a colour block, always in four-colour mode.
void     TrnDecodeColorBlock(const uint8_t block[8], uint8_t texels[16][3]);
// Levels below the blended ones of a DXT1 chain of side texels, from fromLevel on, each
// averaged from the level above.
void     TrnReduceLevels(uint8_t* const* image, uint32_t side, uint32_t fromLevel);

void     TerrainTexBuildCornerOrder(TerrainObject* terrain, uint32_t cx, uint32_t cy);
void     TerrainTexReseed(TerrainObject* terrain, uint32_t cx, uint32_t cy);
// Texture task phases 3 and 4; false when the budget is too small.
bool     TerrainTexBlendStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget);
bool     TerrainTexBlendMips(TerrainObject* terrain, TerrainTask* task, uint64_t* budget);
// Entries (tile id | piece << 16) of a quad-mode cell; the excess over three is dropped.
void     TerrainTexQuadEntries(const uint8_t tiles[4], const uint8_t types[4], uint8_t order,
                               uint32_t variant, uint32_t entries[TILE_LAYERS]);
// Texture-coordinate sets 0..2 of the cell's four vertices, (u, v) per set and vertex.
void     TerrainTexQuadCellCoords(const TerrainTileAtlas& atlas, const float (*tilePos)[2],
                                  uint32_t tileCount, const uint32_t entries[TILE_LAYERS],
                                  float coords[4][TILE_LAYERS][2]);
// clang-format on
