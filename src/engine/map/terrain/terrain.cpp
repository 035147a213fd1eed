// The terrain object: an empty terrain for a map rectangle, destruction and the accessors.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trntri.h"
#include "engine/map/terrain/trnupdate.h"

#include <algorithm>

namespace {

// Up is -z, so empty ground lies 100 units above z = 0.
constexpr float EMPTY_HEIGHT = -100.0f;
constexpr uint32_t EMPTY_DIMS = 64;

// Rounds up to whole chunks of 32 samples: 32 stays 32, 33 becomes 64. A side of 0 becomes 64, so
// that a terrain has chunks even for an empty rectangle.
uint32_t AdjustSide(uint32_t cells) {
    if (!cells)
        return EMPTY_DIMS;
    return (cells + CHUNK_SIZE - 1) / CHUNK_SIZE * CHUNK_SIZE;
}

// The full tiles only: the border column and row keep their zeros.
template <class T> void FillFullTiles(TTiledArray2d<T>* array, T value) {
    // Comparing ty + 1 with the count, not ty with the count minus one, keeps an array of no tiles
    // from wrapping around to a huge bound.
    for (uint32_t ty = 0; ty + 1 < array->TileRows(); ++ty)
        for (uint32_t tx = 0; tx + 1 < array->TilesPerRow(); ++tx) {
            T* tile = array->Tile(ty * array->TilesPerRow() + tx);
            std::fill(tile, tile + TILED_TILE_CELLS, value);
        }
}

struct Prefs {
    uint32_t texQuality = 0;
    uint32_t reflections = 0;
    uint32_t detailLevel = 1;
    float lodScale = 1.0f;
};

// One set of preferences for all terrains, made on first use. A terrain keeps its own copy of the
// texture quality, which TerrainApplyPrefs brings up to date.
Prefs& ThePrefs() {
    static Prefs s_prefs;
    return s_prefs;
}

} // namespace

// Stricter than TerrainSetPref: an unknown preference is fatal here, while the setter ignores it.
uint32_t TerrainGetPref(uint32_t pref) {
    switch (pref) {
    case TERRAIN_PREF_REFLECTIONS:
        return ThePrefs().reflections;
    case TERRAIN_PREF_TEX_QUALITY:
        return ThePrefs().texQuality;
    default:
        FATAL("No valid case for switch variable '\"Invalid pref\"'");
    }
}

// Just stores the value. A new texture quality reaches an existing terrain when TerrainApplyPrefs
// is called for it.
void TerrainSetPref(uint32_t pref, uint32_t value) {
    if (pref == TERRAIN_PREF_REFLECTIONS) {
        ThePrefs().reflections = value;
        ASSERTMSG(value < MAP_PREF_REFLECTIONS_TERM,
                  "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    } else if (pref == TERRAIN_PREF_TEX_QUALITY) {
        ThePrefs().texQuality = value;
        ASSERTMSG(value < MAP_PREF_TEX_QUALITY_TERM,
                  "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    }
}

// Every chunk in view is textured again at the new quality before the next frame shows.
void TerrainApplyPrefs(TerrainObject* terrain) {
    ASSERT(terrain);
    // Nothing is rebuilt when the quality already matches, so calling this without a change is
    // cheap.
    if (ThePrefs().texQuality == terrain->texturing.texQuality)
        return;
    // The quality is set before the chunks are queued and flushed, as the flush does the texturing
    // and must find the new value.
    TerrainTexSetQuality(terrain, ThePrefs().texQuality);
    TerrainRequeueRect(terrain, terrain->updater.active, 0);
    terrain->updater.flags |= TERRAIN_UPDATE_REEVALUATE;
    TerrainFlush(terrain);
}

void TerrainSetDetailLevel(uint32_t level) {
    ThePrefs().detailLevel = level ? level : 1;
}

uint32_t TerrainGetDetailLevel() {
    return ThePrefs().detailLevel;
}

// The scale is shared by all terrains, but just the one passed in is marked for re-evaluation. The
// factor is held at 0.1 or more, which avoids dividing by zero and caps the scale near 10; a
// factor of 2 gives about 0.5.
void TerrainSetLodFactor(TerrainObject* terrain, float factor) {
    ThePrefs().lodScale = MathFastRecip(std::max(factor, 0.1f));
    if (terrain)
        terrain->updater.flags |= TERRAIN_UPDATE_REEVALUATE;
}

// Terrains already made keep their texture quality until TerrainApplyPrefs next runs on them.
void TerrainResetPrefs() {
    ThePrefs() = Prefs{};
}

float TerrainGetLodScale() {
    return ThePrefs().lodScale;
}

// Keeps the corner (x0, y1), where sample (0, 0) lies, and moves the other two edges to fit whole
// chunks. With 96 units a sample, a width of 3200 is 33.3, rounds to 33 and becomes 64 samples, or
// 6144 units. Rounding to the nearest sample comes first, so a width of 3100 becomes 32 samples
// and covers 3072, slightly less than was asked.
void TerrainAdjustRect(const float mapRect[4], TrnDims* dims, float adjusted[4]) {
    ASSERTMSG(mapRect[2] - mapRect[0] >= 0, "mapRect.x1 - mapRect.x0 >= 0");
    ASSERTMSG(mapRect[3] - mapRect[1] >= 0, "mapRect.y1 - mapRect.y0 >= 0");
    dims->y = AdjustSide(MathRoundToUnsigned((mapRect[3] - mapRect[1]) / XY_DIST));
    dims->x = AdjustSide(MathRoundToUnsigned((mapRect[2] - mapRect[0]) / XY_DIST));
    ASSERTMSG(dims->x <= TERRAIN_MAX_DIMS, "adjDims->x <= 4096");
    ASSERTMSG(dims->y <= TERRAIN_MAX_DIMS, "adjDims->y <= 4096");
    adjusted[0] = mapRect[0];
    adjusted[3] = mapRect[3];
    adjusted[2] = mapRect[0] + float(dims->x) * XY_DIST;
    adjusted[1] = mapRect[3] - float(dims->y) * XY_DIST;
}

// Expects dims and rect as TerrainAdjustRect gives them; other dims would lose a partial chunk in
// the division below. The samples are left for the caller to fill.
TerrainObject* TerrainAlloc(TrnDims dims, const float rect[4], uint32_t mapFlags) {
    TerrainObject* terrain = new TerrainObject;
    terrain->dims = dims;
    terrain->chunks = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    terrain->flags = mapFlags;
    for (int i = 0; i < 4; ++i)
        terrain->rect[i] = rect[i];
    TerrainMapCreate(&terrain->mapMgr, dims);
    terrain->chunkMgr.Create(terrain->chunks.x, terrain->chunks.y);
    TerrainUpdaterInit(terrain); // before the setters, which requeue through it
    TerrainTexInit(terrain);
    // Comes after TerrainTexInit because it compares the shared quality with the one held in the
    // texturing.
    TerrainApplyPrefs(terrain);
    if (mapFlags & TERRAIN_MAP_FLAG_VARIANT)
        TerrainTexSetShaderVariant(terrain, 1);
    return terrain;
}

TerrainObject* TerrainCreate(const float mapRect[4], uint32_t mapFlags) {
    TrnDims dims;
    float rect[4];
    TerrainAdjustRect(mapRect, &dims, rect);
    TerrainObject* terrain = TerrainAlloc(dims, rect, mapFlags);
    TerrainMap& map = terrain->mapMgr;
    FillFullTiles(&map.heights, EMPTY_HEIGHT);
    FillFullTiles(&map.tileMap, uint8_t(0));
    const uint8_t zero = 0;
    const uint32_t noProps = 0;
    // The tile map was filled with id 0, so the lists need one entry for that id to refer to.
    TerrainMapSetTileTypes(&map, 1, &zero);
    TerrainMapSetTileProps(&map, 1, &noProps);
    const TerrainTexturing& tex = terrain->texturing;
    // Flat ground faces straight up, so the light direction's z alone decides the diffuse share.
    // The cap at 1 keeps the byte below from passing 255; a light of 0.8 is stored as 204.
    float light = std::min(1.0f, tex.lightDir[2] * tex.diffuse + tex.ambient);
    // Reads the heights, so it must follow their fill.
    TerrainMapComputeHeightBounds(&map);
    FillFullTiles(&map.intensity, uint8_t(MathRoundToUnsigned(light * 255)));
    TerrainMapResetShadows(&map);
    TerrainTexSetTiles(terrain, nullptr);
    TerrainTexSetShadeColor565(terrain, 0);
    return terrain;
}

TerrainObject* TerrainCreateFromData(const float mapRect[4], uint32_t mapFlags, uint32_t bytes,
                                     const uint8_t* data, const char16_t* deps,
                                     MsProgress* progress) {
    ASSERTMSG(bytes, "bloatDataLength");
    ASSERTMSG(data, "bloatData");
    ASSERTMSG(deps, "deps");
    ASSERTMSG(progress, "progress");
    TerrainObject* terrain = TerrainImportData(mapRect, mapFlags, bytes, data, deps, progress);
    // Missing arguments are the caller's error and assert above; data that does not import is an
    // expected case, so it is logged and answered with null.
    if (!terrain)
        LogMsgA(2, "Terrain: Failed to import data.");
    return terrain;
}

void TerrainDestroy(TerrainObject* terrain) {
    ASSERT(terrain);
    // The updater and the texturing go first, while the chunks and the sample arrays they work on
    // still exist; the map goes last, before the object itself.
    TerrainUpdaterDestroy(terrain);
    TerrainTexDestroy(terrain);
    terrain->chunkMgr.Destroy();
    TrnTriTerrainDestroyed();
    TerrainMapDestroy(&terrain->mapMgr);
    delete terrain;
}

TrnDims TerrainGetDims(const TerrainObject* terrain) {
    return terrain->dims;
}

void TerrainGetRect(const TerrainObject* terrain, float rect[4]) {
    for (int i = 0; i < 4; ++i)
        rect[i] = terrain->rect[i];
}

// Both coordinates may equal dims, which reads the border. On a terrain from TerrainCreate the
// border was not filled, so it does not hold the -100 of the other samples.
float TerrainGetHeight(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    return terrain->mapMgr.heights.Cell(x, y);
}

uint8_t TerrainGetTileId(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    return terrain->mapMgr.tileMap.Cell(x, y);
}

uint8_t TerrainGetIntensity(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    return terrain->mapMgr.intensity.Cell(x, y);
}

uint32_t TerrainGetCellCode(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    const TerrainMap& map = terrain->mapMgr;
    ASSERT(x < map.dims.x && y < map.dims.y);
    // Codes are 2 bits each, four to a byte, lowest bits first, with dims.x / 4 bytes a row. For
    // dims.x = 64, cell (5, 2) is in byte 2 * 16 + 1 = 33, bits 2 and 3.
    return (map.cellCodes[y * (map.dims.x / 4) + x / 4] >> (2 * (x % 4))) & 3;
}

bool TerrainDecodeShadow(const TerrainObject* terrain, uint32_t cx, uint32_t cy, uint8_t* dest) {
    return TerrainMapDecodeShadow(&terrain->mapMgr, cx, cy, dest);
}

// Counts reserved space, not just what is in use, and whole tiles including those of the border.
// Chunk models and textures are not in the sum.
size_t TerrainGetMemoryBytes(const TerrainObject* terrain) {
    const TerrainMap& map = terrain->mapMgr;
    auto tiled = [](uint32_t tiles, size_t cell) {
        return size_t(tiles) * TILED_TILE_CELLS * cell;
    };
    size_t tiles = size_t(map.heights.TilesPerRow()) * map.heights.TileRows();
    // The heights take 4 bytes a cell; the doubled term is the tile map and the intensity, 1 byte
    // each, taken to have as many tiles as the heights.
    return tiled(uint32_t(tiles), 4) + 2 * tiled(uint32_t(tiles), 1) +
           map.bounds.Allocated() * sizeof(TrnHeightBounds) + map.cellCodes.Allocated() +
           map.shadowMasks.Allocated() + map.shadowData.Allocated() +
           map.shadows.Allocated() * sizeof(TrnShadowRecord) + map.tileProps.Allocated() * 4 +
           map.tileTypes.Allocated();
}
