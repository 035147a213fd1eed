// Tile textures of a terrain: one per tile id, cached by name, each with a 256 x 256 DXT3
// image for the atlas and a 128 x 128 DXT3 image of the 16 shapes for blending. A plain file
// is converted once into the expanded form (the image, a chunk container with the shapes and
// the average colour, and a 12-byte footer). Every file is hostile: one that cannot be used
// gives the solid white substitute, never an assertion. Only archive files are rewritten with
// their converted bytes; a file named by an ordinary path is converted in memory.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/map/terrain/trnapi.h"

#include <cstdint>

struct TerrainObject;

constexpr uint32_t LTILE_TEXEL_CX = 128, LTILE_TEXEL_CY = 128;
constexpr uint32_t HTILE_TEXEL_CX = 256, HTILE_TEXEL_CY = 256;
constexpr uint32_t LTILE_LEVELS = 4;
constexpr uint32_t HTILE_LEVELS = 9;
constexpr uint32_t MAP_TILE_MAX_COUNT = 63;
constexpr uint32_t TILE_FOOTER_BYTES = 12;
constexpr uint32_t TILE_FOOTER_MAGIC = 0x4F545458; // the bytes "XTTO"
constexpr uint32_t TILE_RIFF_TYPE = 7;
constexpr uint32_t TILE_CHUNK_LORES = 1;
constexpr uint32_t TILE_CHUNK_COLOR = 2;
constexpr uint16_t TILE_SUBSTITUTE_COLOR = 0xFFFF;

struct TerrainTileTexture {
    TArray<char16_t> name;
    uint8_t** loRes = nullptr; // 4 levels, each in sub-square order
    uint8_t** hiRes = nullptr; // 9 levels; handed to the atlas
    float atlasPos[2] = {};
    uint16_t color = 0;
};

struct TerrainTileAtlas {
    HandleRec* texture = nullptr;
    float cursor[2] = {};
    uint32_t advTilePos[2] = {};
    float emptySlot[2] = {};
    uint32_t tileDims[2] = {};
    float slotSize[2] = {};
    float texelSize[2] = {};
    float emptyCentre[2] = {};
    float pieceExtent[2] = {};
    float pieceOffsets[4][2] = {};
};

struct TerrainTileSet {
    TerrainTileAtlas atlas;
    TArray<TerrainTileTexture*> tiles; // by tile id
    TArray<TerrainTileTexture*> cache; // every tile made for this terrain
};

// clang-format off
void     TerrainTileSetCreate(TerrainTileSet* set);
void     TerrainTileSetDestroy(TerrainTileSet* set);
bool     TerrainTileHasFooter(const uint8_t* bytes, uint32_t size);
// Reads an expanded file into the tile's images and colour; false when it is not one (or
// breaks the layout: offsets, image formats and sizes are checked).
bool     TerrainTileReadExpanded(TerrainTileTexture* tile, const uint8_t* bytes, uint32_t size);
// Loads the tile from the file (null: none), converting a plain file once; written back only
// when writable. False: the substitute was used.
bool     TerrainTileLoad(TerrainTileTexture* tile, HandleRec* file, bool writable);
void     TerrainTileSubstitute(TerrainTileTexture* tile);
// Slots and sizes of an atlas for count tiles (at least 1, at most 63); the texture is made
// only when a device exists.
void     TerrainAtlasReset(TerrainTileAtlas* atlas, uint32_t count);
void     TerrainAtlasPlaceTile(TerrainTileAtlas* atlas, TerrainTileTexture* tile);
void     TerrainAtlasAdvance(TerrainTileAtlas* atlas);
// clang-format on
