// The shore layer: its chunk, the cell window that follows the camera, and the per-frame
// waves, light and draw list.
#include "engine/map/shore/shoreint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapnames.h"
#include "engine/map/mschunk.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned LIST_GROWTH = 64;
constexpr uint32_t HEADER_BYTES = 12;
constexpr uint32_t CHAIN_HEAD_BYTES = 20; // flags, height, opacity, frequency, count
constexpr uint32_t DEFAULT_TEXTURE_SIDE = 128;
constexpr uint32_t VIS_TYPE_MAIN = 0;
constexpr uint32_t VIS_LEVEL_CHUNKS = 4; // one bit per map chunk, 25 a row
// The camera's own chunk sits in the middle of a 25-bit row, so bits 0 to 24 cover 12 chunks to
// either side of it.
constexpr int32_t VIS_CAMERA_CHUNK = 12;
constexpr int32_t VIS_ROW_BITS = 25;
constexpr float SECOND_LAYER_U = -0.65f;
// Strip vertices: position, colour and one coordinate pair.
constexpr uint32_t STRIP_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
// Material words of the graphics core, in the order its creators take them.
constexpr uint32_t TEX_OP_BLEND = 7;
constexpr uint32_t LAYER_FLAGS = 0x2962;
constexpr uint32_t PASS_ARGS[2] = {0x0C03, 0x0C};
constexpr uint32_t PASS_OPS[2] = {0x0D, 0x0D};
constexpr uint32_t PASS_FLAGS[2] = {0x2900, 0};
constexpr uint32_t MATERIAL_FLAGS = 64;
constexpr uint32_t MATERIAL_SORT = 6;
constexpr uint32_t NO_TRANSFORM = 0xFFFFFFFF;

// Import.

ShoreChain* ReadChain(MsReader* in, const MapNameList& names) {
    // The fixed head must be present before any of its words is loaded, since the point count
    // comes from the data itself.
    if (!in->Has(CHAIN_HEAD_BYTES))
        return nullptr;
    const uint8_t* at = in->at;
    const uint32_t n = LoadU32(at + 16);
    // The range test is written positively so that a NaN opacity fails it too. The length test
    // multiplies in 64 bits, so a huge point count cannot wrap round to a small size.
    const float opacity = LoadF32(at + 8);
    // Fewer than two points cannot make a strip, so such a chain is broken data.
    if (!(opacity >= 0 && opacity <= 1) || n < 2 || !in->Has(CHAIN_HEAD_BYTES + 8ull * n + 4))
        return nullptr;
    // The length test has bounded n, so 32-bit offsets are enough from here on. With two points
    // the name index lies at byte 36 and the whole record takes 40 bytes.
    const uint32_t name = LoadU32(at + CHAIN_HEAD_BYTES + 8 * n);
    if (name >= names.Count())
        return nullptr;
    // Allocation waits until every check has passed, so the early returns have nothing to free.
    ShoreChain* chain = new ShoreChain;
    chain->loop = LoadU32(at) & SHORE_CHAIN_LOOP;
    chain->height = LoadF32(at + 4);
    chain->opacity = opacity;
    chain->frequency = LoadF32(at + 12);
    chain->texture = names.Get(name);
    chain->points.SetAlloc(2 * n);
    float* box = chain->box;
    for (uint32_t i = 0; i < n; ++i) {
        const float x = LoadF32(at + CHAIN_HEAD_BYTES + 8 * i);
        const float y = LoadF32(at + CHAIN_HEAD_BYTES + 8 * i + 4);
        chain->points.Add(x);
        chain->points.Add(y);
        // The first point seeds all four box values and later ones widen them. Points (10, 20),
        // (30, 5) and (0, 40) give 0, 5, 30, 40: the minimum corner, then the maximum.
        box[0] = i ? std::min(box[0], x) : x;
        box[1] = i ? std::min(box[1], y) : y;
        box[2] = i ? std::max(box[2], x) : x;
        box[3] = i ? std::max(box[3], y) : y;
    }
    in->at += CHAIN_HEAD_BYTES + 8 * n + 4;
    return chain;
}

// Chains go into the layer as they are read, so a failure leaves it partly filled and the caller
// must destroy it.
bool ReadBody(Shore* shore, uint32_t bytes, const uint8_t* data, const MapNameList& names) {
    // The size is tested first, so a null or short body is refused before any word is loaded.
    if (bytes < HEADER_BYTES || LoadU32(data) != SHORE_MAGIC || LoadU32(data + 4) != SHORE_VERSION)
        return false;
    // The count needs no limit of its own: one that is too large makes ReadChain run out of bytes
    // and fail.
    const uint32_t count = LoadU32(data + 8);
    MsReader in = {data + HEADER_BYTES, data + bytes};
    for (uint32_t i = 0; i < count; ++i) {
        ShoreChain* chain = ReadChain(&in, names);
        if (!chain)
            return false;
        shore->chains.Add(chain);
    }
    uint32_t length = 0;
    return MsChunkRead(MAP_STAGE_BLOAT, &in.at, in.end, SHORE_TAG_END, &length);
}

// Cells.

void ReleaseCell(ShoreCell* cell) {
    // Resetting the whole cell after closing its handles makes a second release harmless and
    // clears the strip count and periods along with the models.
    if (cell->modelA)
        HandleClose(cell->modelA);
    if (cell->modelB)
        HandleClose(cell->modelB);
    *cell = ShoreCell{};
}

// Sizes are looked up once per chain, when a cell first needs them; a non-zero width marks the
// answer as known. The fallback is stored as well, so a missing image is neither loaded nor logged
// again for later cells.
void TextureSize(ShoreChain* chain) {
    ASSERTMSG(!chain->texture.empty(), "m_texture");
    if (chain->texWidth)
        return;
    Coord2u dims = {0, 0};
    if (!GrImageLoadFile(chain->texture.c_str(), nullptr, nullptr, nullptr, &dims, nullptr) ||
        !dims.x) {
        LogMsgA(2, "Could not get texture dimensions for shore texture.\n");
        dims = {DEFAULT_TEXTURE_SIDE, DEFAULT_TEXTURE_SIDE};
    }
    chain->texWidth = dims.x;
    chain->texHeight = dims.y;
}

// Only the first of the two stages has a texture and a transform. Its slot is the strip number,
// the same index Animate uses to move that strip's texture.
HandleRec* PassMaterial(HandleRec* texture, uint32_t slot) {
    const uint32_t op = TEX_OP_BLEND, stages = 2;
    HandleRec* textures[2] = {texture, nullptr};
    const int32_t arrays[2] = {0, 0};
    const uint32_t transforms[2] = {slot, NO_TRANSFORM};
    return GrMaterialCreatePasses(1, &op, &stages, stages, PASS_ARGS, textures, PASS_OPS, PASS_OPS,
                                  PASS_FLAGS, arrays, transforms, MATERIAL_FLAGS, MATERIAL_SORT);
}

HandleRec* LayerMaterial(HandleRec* texture, uint32_t slot) {
    return GrMaterialCreate(1, &texture, &TEX_OP_BLEND, &LAYER_FLAGS, nullptr, &slot,
                            MATERIAL_FLAGS, MATERIAL_SORT);
}

// The material of strip slot: the multi-pass kind while the device has not refused it.
HandleRec* StripMaterial(Shore* shore, const ShoreChain& chain, uint32_t slot) {
    // The first strip built while SHORE_FLAG_TRY_PASSES is set serves as the probe. Its result is
    // kept in SHORE_FLAG_PASSES, and later strips of the layer follow that without asking the
    // device again.
    HandleRec* texture = GrTextureCreateFromFile(chain.texture.c_str(), 0);
    HandleRec* material = nullptr;
    if (shore->flags & (SHORE_FLAG_TRY_PASSES | SHORE_FLAG_PASSES)) {
        material = PassMaterial(texture, slot);
        if (shore->flags & SHORE_FLAG_TRY_PASSES) {
            shore->flags &= ~SHORE_FLAG_TRY_PASSES;
            // A failed creation or an absent device counts as a refusal, just like a negative
            // answer from the check.
            if (material && GrDeviceExists() && GrDeviceCheckMaterial(nullptr, material)) {
                shore->flags |= SHORE_FLAG_PASSES;
            } else {
                shore->flags &= ~SHORE_FLAG_PASSES;
                if (material)
                    HandleClose(material);
                material = LayerMaterial(texture, slot);
            }
        }
    } else {
        material = LayerMaterial(texture, slot);
    }
    if (texture)
        HandleClose(texture);
    return material;
}

// Rebuilds one cell from nothing: each chain that reaches into it can give one strip, and the
// strips become the submodels of one model. The window origin must already cover (i, j), because
// ShoreCellAt resolves the slot.
void BuildCell(Shore* shore, int32_t i, int32_t j) {
    ShoreCell& cell = ShoreCellAt(&shore->m_grid, i, j);
    ReleaseCell(&cell);
    const float r[4] = {shore->rect[0] + SHORE_CELL_UNITS * float(i),
                        shore->rect[1] + SHORE_CELL_UNITS * float(j),
                        shore->rect[0] + SHORE_CELL_UNITS * float(i + 1),
                        shore->rect[1] + SHORE_CELL_UNITS * float(j + 1)};
    TArray<HandleRec*> geosets, materials;
    for (ShoreChain* chain : shore->chains) {
        const float* b = chain->box;
        // A cheap box test that skips distant chains before their texture size is looked up or
        // geometry is made.
        if (!(std::max(b[0], r[0]) < std::min(b[2], r[2]) &&
              std::max(b[1], r[1]) < std::min(b[3], r[3])))
            continue;
        // The size has to be known before the geometry is made, because strip width and texture
        // advance are derived from it.
        TextureSize(chain);
        TArray<ShoreVertex> vertices;
        TArray<uint16_t> indices;
        ShoreStripGeometry(*chain, r, &vertices, &indices);
        // Overlapping boxes do not guarantee a strip: a chain can pass the test without starting a
        // segment in this cell.
        if (!vertices.Count())
            continue;
        HandleRec* geoset = GrGeosetCreate(vertices.Count(), STRIP_FVF, vertices.Ptr(),
                                           indices.Count(), indices.Ptr(), 0);
        if (!geoset)
            continue;
        geosets.Add(geoset);
        // The slot is the index of the geoset just added, so skipped chains leave no gaps. A null
        // material is still added, which keeps geosets, materials and periods aligned by strip
        // number.
        materials.Add(StripMaterial(shore, *chain, geosets.Count() - 1));
        // A frequency of 2 gives a period of 0.5 seconds. Zero frequency is stored as period 0,
        // which AnimateCell reads as a still chain.
        cell.periods.Add(chain->frequency != 0 ? 1.0f / chain->frequency : 0.0f);
    }
    cell.count = geosets.Count();
    if (cell.count) {
        cell.modelA = GrModelCreate(cell.count, geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
        // The second model is an instance of the first and carries the other wave phase. If the
        // first could not be made, both stay null and ShoreUpdate passes over the cell.
        cell.modelB = cell.modelA ? GrModelCreateInstance(cell.modelA) : nullptr;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        if (cell.modelA)
            GrModelSetTransform(cell.modelA, 0);
        if (cell.modelB)
            GrModelSetTransform(cell.modelB, 0);
    }
    for (HandleRec* h : geosets)
        HandleClose(h);
    for (HandleRec* h : materials)
        if (h)
            HandleClose(h);
}

// Windows are half-open: the lower bounds belong to them, the upper ones do not.
bool InWindow(const int32_t w[4], int32_t x, int32_t y) {
    return x >= w[0] && x < w[2] && y >= w[1] && y < w[3];
}

void MoveWindow(Shore* shore, int32_t cx, int32_t cy) {
    ShoreGrid& g = shore->m_grid;
    // With a reach of 5, a camera in column 20 gives columns 15 to 24. In column 2 the lower side
    // is cut at the map edge, leaving 0 to 6.
    const int32_t next[4] = {std::max(cx - SHORE_WINDOW_REACH, 0),
                             std::max(cy - SHORE_WINDOW_REACH, 0),
                             std::min(cx + SHORE_WINDOW_REACH, g.upper[0]),
                             std::min(cy + SHORE_WINDOW_REACH, g.upper[1])};
    int32_t* old = g.window;
    if (std::equal(next, next + 4, old))
        return;
    // Lookups here and in the move below still use the old origin, so it must not change until
    // both loops are done.
    for (int32_t y = old[1]; y < old[3]; ++y)
        for (int32_t x = old[0]; x < old[2]; ++x)
            if (!InWindow(next, x, y))
                ReleaseCell(&ShoreCellAt(&g, x, y));
    // The kept cells move to their place under the new origin; released ones are empty.
    ShoreGrid moved;
    // Only the overlap of both windows is moved. When the origin goes from column 15 to 16, the
    // cell of column 18 goes from slot 3 to slot 2. A separate grid receives the cells so that
    // none overwrites another that has yet to move.
    for (int32_t y = std::max(old[1], next[1]); y < std::min(old[3], next[3]); ++y)
        for (int32_t x = std::max(old[0], next[0]); x < std::min(old[2], next[2]); ++x)
            std::swap(moved.cells[(y - next[1]) * SHORE_GRID_DIMS + (x - next[0])],
                      ShoreCellAt(&g, x, y));
    for (uint32_t i = 0; i < SHORE_GRID_DIMS * SHORE_GRID_DIMS; ++i)
        std::swap(g.cells[i], moved.cells[i]);
    // old points into g.window, so the previous bounds must be copied before the next line
    // replaces them.
    const int32_t kept[4] = {old[0], old[1], old[2], old[3]};
    std::copy(next, next + 4, g.window);
    // BuildCell finds its slot through the origin, so the origin has to be set before the entering
    // cells are built.
    g.origin[0] = next[0];
    g.origin[1] = next[1];
    for (int32_t y = next[1]; y < next[3]; ++y)
        for (int32_t x = next[0]; x < next[2]; ++x)
            if (!InWindow(kept, x, y))
                BuildCell(shore, x, y);
}

void CameraCell(const Shore* shore, const float p[2], int32_t cell[2]) {
    cell[0] = MathFloorToInt((p[0] - shore->rect[0]) / SHORE_CELL_UNITS);
    cell[1] = MathFloorToInt((p[1] - shore->rect[1]) / SHORE_CELL_UNITS);
}

// The texture matrix is built first and then handed to the strip's slot. ShoreWave supplies the
// opacity and the movement along v, while uOffset sets the two layers apart sideways.
void Animate(const Shore* shore, HandleRec* model, uint32_t strip, float phase, float uOffset) {
    float alpha = 0, v = 0;
    ShoreWave(phase, &alpha, &v);
    const float move[3] = {uOffset, v, 0};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, move);
    GrModelSetTexTransform(model, strip);
    // Negative opacity is cut before the unsigned conversion and the result is capped after it. An
    // alpha of 0.9 becomes 229.
    const uint32_t a = std::min(MathFloorToUnsigned(std::max(alpha, 0.0f) * 255), 255u);
    GrModelSetSubmodelColor(model, strip,
                            a << 24 | uint32_t(shore->color[0]) << 16 |
                                uint32_t(shore->color[1]) << 8 | shore->color[2]);
}

void AnimateCell(const Shore* shore, const ShoreCell& cell, float waterLevel) {
    // A water level of -2 moves the strips down by 2; above zero they stay where they were built.
    const float lift[3] = {0, 0, waterLevel <= 0 ? waterLevel : 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    GrModelSetTransform(cell.modelA, 0);
    GrModelSetTransform(cell.modelB, 0);
    for (uint32_t i = 0; i < cell.count; ++i) {
        const float t = cell.periods[i];
        // The two layers run half a period apart. With a period of 0.5 and a time of 0.6 the
        // phases are 0.2 and 0.7. Still chains hold phase 0.5 in both.
        const float a = t != 0 ? std::fmod(shore->time / t, 1.0f) : 0.5f;
        const float b = t != 0 ? std::fmod((0.5f * t + shore->time) / t, 1.0f) : 0.5f;
        Animate(shore, cell.modelA, i, a, 0);
        Animate(shore, cell.modelB, i, b, SECOND_LAYER_U);
    }
}

} // namespace

ShoreCell& ShoreCellAt(ShoreGrid* grid, int32_t x, int32_t y) {
    // Unsigned subtraction turns a cell left of or below the origin into a huge offset, so one
    // comparison per axis catches both sides.
    const uint32_t ox = uint32_t(x - grid->origin[0]), oy = uint32_t(y - grid->origin[1]);
    ASSERTMSG(ox < SHORE_GRID_DIMS, "offset.x < m_gridDims.x");
    ASSERTMSG(oy < SHORE_GRID_DIMS, "offset.y < m_gridDims.y");
    return grid->cells[oy * SHORE_GRID_DIMS + ox];
}

Shore* ShoreCreate(const float rect[4]) {
    Shore* shore = new Shore;
    shore->chains.SetGrowChunk(LIST_GROWTH);
    shore->scratch.SetGrowChunk(LIST_GROWTH);
    shore->drawn.SetGrowChunk(LIST_GROWTH);
    std::copy(rect, rect + 4, shore->rect);
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    // The starting camera lies one map size outside the rectangle. Updates clamp the eye to the
    // rectangle, so the first one sees a new cell and builds the window.
    shore->lastCamera[0] = rect[0] - width;
    shore->lastCamera[1] = rect[3] + height;
    shore->m_grid.upper[0] = MathRoundToInt(width / SHORE_CELL_UNITS);
    shore->m_grid.upper[1] = MathRoundToInt(height / SHORE_CELL_UNITS);
    return shore;
}

Shore* ShoreImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps) {
    ASSERTMSG(!bytes || data, "!bloatDataLength || bloatData");
    Shore* shore = ShoreCreate(rect);
    const MapNameList names(deps);
    if (ReadBody(shore, bytes, data, names))
        return shore;
    ShoreDestroy(shore);
    return nullptr;
}

void ShoreDestroy(Shore* shore) {
    if (!shore)
        return;
    for (ShoreCell& cell : shore->m_grid.cells)
        ReleaseCell(&cell);
    // The list holds plain pointers, so the chains are deleted one by one before it goes.
    for (ShoreChain* chain : shore->chains)
        delete chain;
    delete shore;
}

void ShoreUpdate(Shore* shore, float seconds, float waterLevel, const float eye[3]) {
    ASSERTMSG(shore, "shore");
    const float p[2] = {std::clamp(eye[0], shore->rect[0], shore->rect[2]),
                        std::clamp(eye[1], shore->rect[1], shore->rect[3])};
    if (p[0] != shore->lastCamera[0] || p[1] != shore->lastCamera[1]) {
        int32_t from[2], to[2];
        // The old cell must be taken before lastCamera is overwritten. The position is stored even
        // when the cell stays the same, because ShoreDraw reads it.
        CameraCell(shore, shore->lastCamera, from);
        CameraCell(shore, p, to);
        shore->lastCamera[0] = p[0];
        shore->lastCamera[1] = p[1];
        shore->lastCamera[2] = eye[2];
        if (from[0] != to[0] || from[1] != to[1])
            MoveWindow(shore, to[0], to[1]);
    }
    shore->time += seconds;
    // All slots are visited, not just those in the window; slots without strips have a count of
    // zero.
    for (const ShoreCell& cell : shore->m_grid.cells)
        if (cell.count && cell.modelA && cell.modelB)
            AnimateCell(shore, cell, waterLevel);
}

void ShoreSetLight(Shore* shore, const float direction[3], const uint8_t diffuseColor[3],
                   float diffuse, const uint8_t ambientColor[3], float ambient) {
    ASSERTMSG(shore, "shore");
    std::copy(direction, direction + 3, shore->lightDir);
    for (int c = 0; c < 3; ++c) {
        // Only the third component of the direction scales the diffuse part. Direction 1, colour
        // 255 and strength 0.5 give 127.5, stored as 127. The strips show a new colour at the next
        // ShoreUpdate, which writes it into the models.
        const float lit = (direction[2] * float(diffuseColor[c]) / 255 * diffuse +
                           float(ambientColor[c]) / 255 * ambient) *
                          255;
        // Environment data can light below zero or past the top: the channel is clamped.
        shore->color[c] =
            uint8_t(std::min(MathFloorToUnsigned(std::clamp(lit, 0.0f, 256.0f)), 255u));
    }
}

void ShoreDraw(Shore* shore, TArray<HandleRec*>* models) {
    ASSERTMSG(shore, "shore");
    const float* r = shore->rect;
    const int32_t column = MathFloorToInt((shore->lastCamera[0] - r[0]) / SHORE_SAMPLE_UNITS) / 32;
    const int32_t row = MathFloorToInt((r[3] - shore->lastCamera[1]) / SHORE_SAMPLE_UNITS) / 32;
    shore->drawn.Shrink(0);
    const uint32_t* term = nullptr;
    const uint32_t* rows = MapVisGetLevel(VIS_TYPE_MAIN, VIS_LEVEL_CHUNKS, &term);
    const ShoreGrid& g = shore->m_grid;
    for (int32_t j = g.window[1]; j < g.window[3]; ++j) {
        for (int32_t i = g.window[0]; i < g.window[2]; ++i) {
            const int32_t bit = i - column + VIS_CAMERA_CHUNK;
            const int32_t line = (g.upper[1] - 1 - j) - row + VIS_CAMERA_CHUNK;
            // Without visibility rows nothing is drawn. The bounds come before the shift and the
            // array access, as the window can reach cells the table does not cover.
            if (!rows || bit < 0 || bit >= VIS_ROW_BITS || line < 0 || line >= VIS_ROW_BITS ||
                !(rows[line] >> bit & 1))
                continue;
            const ShoreCell& cell = ShoreCellAt(&shore->m_grid, i, j);
            if (cell.modelA)
                shore->drawn.Add(cell.modelA);
            if (cell.modelB)
                shore->drawn.Add(cell.modelB);
        }
    }
    // The cells' models are appended, so whatever the caller has already collected stays in the
    // list.
    models->Append(shore->drawn.Ptr(), shore->drawn.Count());
}
