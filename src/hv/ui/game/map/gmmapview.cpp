// The map view's resources, chunk cache and drawing. Chunks load lazily, at most one finishing
// per update, fade in over a quarter second and go after ten seconds out of view; the first
// visible pass after creation loads at once so the first picture is complete. Draw calls go
// by group: parchment, detail chunks or satellite, frontier, paper, and the last group.
#include "hv/ui/game/map/gmmapview.h"
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapviewint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "hv/agentview/avapi.h"
#include "hv/const/constworld.h"
#include "hv/ui/game/map/gmmapconst.h"

namespace {

// An infinite coordinate marks a quest entry as not shown; Shown tests for it before an entry is
// drawn or turned.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float PIXELS = float(GM_MAP_CHUNK_PIXELS);
constexpr uint32_t MAP_VIEW_QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
// Chunk vertices carry two texture coordinate sets: one for the chunk's picture, one for the ramp
// texture of DetailMaterial.
constexpr uint32_t CHUNK_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
constexpr uint32_t FILE_TEXTURE_FLAGS = 0x10;

// Archive files of the view's art.
constexpr uint32_t FILE_RAMP = 52024;
constexpr uint32_t FILE_TRAIL = 66630;
constexpr uint32_t FILE_PAPER = 72168;
constexpr uint32_t FILE_DRIFT_B = 72304;
constexpr uint32_t FILE_DRIFT_A1 = 78880;
constexpr uint32_t FILE_DRIFT_A0 = 78881;
constexpr uint32_t FILE_QUEST = 111829;

// Materials: layer operations and layer words.
constexpr uint32_t OP_BLEND = 7;
constexpr uint32_t OP_OVERLAY = 15;
constexpr uint32_t LAYER_OVERLAY = 3610;
constexpr uint32_t LAYER_PARCHMENT = 410;
constexpr uint32_t LAYER_TRAIL = 402;
constexpr uint32_t LAYER_QUEST = 2458;
constexpr uint32_t SORT_TRAIL = 15;
constexpr uint32_t PARCHMENT_FILE_FLAGS = 0x30;
// A parchment tile without a file gets a plain texture of this colour, so the tile grid still has
// a material for every tile.
constexpr uint32_t PARCHMENT_MISSING = 0xFF000000;
constexpr uint32_t CHUNK_TEXTURE_FLAGS = 0x21;

// The quest quads are one unit wide, so this is their edge in map pixels before the marker scale
// is applied.
constexpr float MARKER_SIZE = 24.0f;
constexpr float MARKER_TURN_SECONDS = 16.0f;
// Half the edge of a trail square: each trail point draws 8 by 8 map pixels.
constexpr float TRAIL_HALF = 4.0f;

// Packs x in the low and y in the high 32 bits, so each cell has its own key: (3, 2) becomes
// 0x0000000200000003.
uint64_t ChunkKey(uint32_t x, uint32_t y) {
    return uint64_t(x) | uint64_t(y) << 32;
}

// The alpha must already be within 0 to 255, since higher bits would be shifted out; callers get
// it from Byte.
uint32_t White(uint32_t alpha) {
    return alpha << 24 | 0x00FFFFFF;
}

// Puts the value in all four bytes, so colour and alpha fall together: 128 gives 0x80808080. Used
// for the layers that fade by colour as well as by alpha.
uint32_t Grey(uint32_t value) {
    return value << 24 | value << 16 | value << 8 | value;
}

// Rounds down and then clamps: 127.5 gives 127, 300 gives 255 and a negative value gives 0.
uint32_t Byte(float value) {
    return uint32_t(std::clamp(std::floor(value), 0.0f, 255.0f));
}

// The caller owns the returned texture handle and has to close it.
HGrTexture FileTexture(uint32_t id, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(id, path);
    return GrTextureCreateFromFile(path, flags);
}

// A one-layer (or two-layer) material over archive textures; the material holds them.
HGrMaterial FileMaterial(uint32_t count, const uint32_t* files, uint32_t op, uint32_t layer,
                         uint32_t flags, uint32_t sort) {
    // The arrays hold two layers, so count must not exceed 2. Layer i uses texture transform i,
    // which lets Drift move the two layers of one material separately.
    HGrTexture textures[2] = {};
    const uint32_t ops[2] = {op, op}, layers[2] = {layer, layer}, transforms[2] = {0, 1};
    for (uint32_t i = 0; i < count; ++i)
        textures[i] = FileTexture(files[i], FILE_TEXTURE_FLAGS);
    HGrMaterial material =
        GrMaterialCreate(count, textures, ops, layers, nullptr, transforms, flags, sort);
    for (uint32_t i = 0; i < count; ++i)
        HandleCloseIfOpen(textures[i]);
    return material;
}

// One quad over r (negated y) with texture coordinates from (0, 0) at its top-left to uv at
// its bottom-right.
HGrModel QuadModel(const GmMapRectF& r, const float uv[2], HGrMaterial material) {
    // With y negated, y1 is the top edge. The corners go top-left, bottom-left, top-right,
    // bottom-right, an order the shared tile indices rely on.
    const GmMapVertexUv vertices[4] = {{r.x0, r.y1, 0, 0, 0},
                                       {r.x0, r.y0, 0, 0, uv[1]},
                                       {r.x1, r.y1, 0, uv[0], 0},
                                       {r.x1, r.y0, 0, uv[0], uv[1]}};
    uint16_t indices[6];
    std::copy(std::begin(GM_MAP_TILE_INDICES), std::end(GM_MAP_TILE_INDICES), indices);
    HGrGeoset geoset = GrGeosetCreate(4, MAP_VIEW_QUAD_FVF, vertices, 6, indices, 0);
    HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    // The material handle is closed here too, even when the geoset failed, so callers pass a fresh
    // material straight in and must not use or close it afterwards.
    HandleCloseIfOpen(geoset);
    HandleCloseIfOpen(material);
    return model;
}

// Overwrites the current texture transform without saving it and stores the result in the model's
// slot index. A null translate means scale only.
void SetTextureScale(HGrModel model, uint32_t index, const float translate[3], float scale) {
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    if (translate)
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, translate);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, scale);
    GrModelSetTexTransform(model, index);
}

// The whole world in drawing coordinates, where y is negated: a world 2 chunks wide and 3 high
// spans x from 0 to 2 chunk edges and y from -3 chunk edges to 0.
GmMapRectF WorldPlane(const MapView& view) {
    return {0, -float(view.chunkCY) * PIXELS, float(view.chunkCX) * PIXELS, 0};
}

void CreateOverlays(MapView* view) {
    const GmMapRectF plane = WorldPlane(*view);
    // One texture unit spans the world's width, and v is cut by the aspect ratio so the art is not
    // stretched: 8 by 4 chunks give v up to 0.5.
    const float uv[2] = {1.0f, float(view->chunkCY) / float(view->chunkCX)};
    // Without the option both drift models stay null, which Add and Drift skip.
    if (view->options & MAP_VIEW_OPTION_DRIFT) {
        const uint32_t driftA[2] = {FILE_DRIFT_A0, FILE_DRIFT_A1};
        view->driftA = QuadModel(
            plane, uv, FileMaterial(2, driftA, OP_BLEND, LAYER_OVERLAY, 0, GR_SORT_DEFAULT));
        view->driftB =
            QuadModel(plane, uv, FileMaterial(1, &FILE_DRIFT_B, OP_OVERLAY, LAYER_OVERLAY, 0, 0));
    }
    view->paperModel =
        QuadModel(plane, uv, FileMaterial(1, &FILE_PAPER, OP_OVERLAY, LAYER_OVERLAY, 0, 0));
    // The scale sets how often the paper repeats. When the width is the smaller side the texture
    // repeats every 192 map pixels; a world of 8 by 4 chunks repeats it every 384.
    if (view->paperModel)
        SetTextureScale(view->paperModel, 0, nullptr,
                        float(std::min(view->chunkCX, view->chunkCY)) * PIXELS / 192.0f);
}

void CreateParchment(MapView* view) {
    // One material for each tile, row by row with x running fastest; this order ties a material to
    // its place in the grid.
    std::vector<HGrMaterial> materials;
    for (uint32_t y = 0; y < view->parchmentCY; ++y) {
        for (uint32_t x = 0; x < view->parchmentCX; ++x) {
            const char16_t* file = ConstWorldMapGetParchmentFile(view->world, {x, y});
            HGrTexture texture = file ? GrTextureCreateFromFile(file, PARCHMENT_FILE_FLAGS)
                                      : GrTextureCreateColor(PARCHMENT_MISSING);
            const uint32_t op = OP_BLEND, layer = LAYER_PARCHMENT;
            materials.push_back(GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr,
                                                 MATERIAL_FLAGS, GR_SORT_DEFAULT));
            HandleCloseIfOpen(texture);
        }
    }
    view->parchmentModel =
        GmMapBuildTileGridModel(WorldPlane(*view), view->parchmentCX, view->parchmentCY,
                                GM_MAP_CHUNK_PIXELS, GM_MAP_CHUNK_PIXELS, true, materials.data());
    // The local handles may go only after the grid model has been built from them.
    for (HGrMaterial material : materials)
        HandleCloseIfOpen(material);
}

void CreateTrailAndQuest(MapView* view) {
    // The dynaset starts empty and BuildTrail refills it, so the model made over it here serves
    // for the view's whole life. The view keeps its own handle for those locks and closes it in
    // MapViewDestroy.
    view->trailDynaset = GrDynasetCreate(MAP_VIEW_QUAD_FVF, 0);
    HGrMaterial trail =
        FileMaterial(1, &FILE_TRAIL, OP_BLEND, LAYER_TRAIL, MATERIAL_FLAGS, SORT_TRAIL);
    HGrGeometry geometry = view->trailDynaset;
    view->trailModel = GrModelCreate(1, &geometry, &trail, nullptr, nullptr);
    HandleCloseIfOpen(trail);
    if (view->trailModel)
        GrModelSetLayer(view->trailModel, OVERLAY_LAYER);
    const float uv[2] = {1, 1};
    // Each entry gets a unit square centred on the origin, so that MapViewDrawQuestMarker can turn
    // it about its middle, size it and then move it into place.
    for (MapViewQuestEntry& entry : view->questEntries) {
        entry = {INF, INF, 0, nullptr};
        entry.model = QuadModel(
            {-0.5f, -0.5f, 0.5f, 0.5f}, uv,
            FileMaterial(1, &FILE_QUEST, OP_BLEND, LAYER_QUEST, MATERIAL_FLAGS, GR_SORT_DEFAULT));
        if (entry.model) {
            // Hidden until MapViewSetQuest gives the entry a finite position.
            GrModelShow(entry.model, 0);
            GrModelSetLayer(entry.model, OVERLAY_LAYER);
        }
    }
}

// The waiting and fading lists hold plain pointers to chunks owned by the map, so they must drop
// the chunk before the map entry goes. The caller's pointer dangles after this call.
void DestroyChunk(MapView* view, MapViewChunk* chunk) {
    std::erase(view->waiting, chunk);
    std::erase(view->fading, chunk);
    HandleCloseIfOpen(chunk->file);
    HandleCloseIfOpen(chunk->model);
    view->chunks.erase(ChunkKey(chunk->x, chunk->y));
}

// One pass of two stages, the chunk's picture and then the ramp. The ramp texture belongs to the
// view and is shared by all chunks, so the caller closes only the chunk texture.
HGrMaterial DetailMaterial(const MapView& view, HGrTexture chunkTexture) {
    const uint32_t bufferOp = OP_BLEND, stageCount = 2;
    const uint32_t argFlags[2] = {9, 514}, colorOps[2] = {0, 0}, alphaOps[2] = {16, 13};
    const uint32_t texFlags[2] = {384, 384}, transforms[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    const int32_t texArrays[2] = {0, 1}; // the ramp reads the second coordinate set
    const HGrTexture textures[2] = {chunkTexture, view.rampTexture};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, argFlags, textures, colorOps,
                                  alphaOps, texFlags, texArrays, transforms, MATERIAL_FLAGS,
                                  GR_SORT_DEFAULT);
}

// Both sides must be powers of two and at least 4: 256 by 64 passes, while 96 by 64 and 2 by 2 do
// not.
bool TextureSizeOk(Coord2u dims) {
    return dims.x >= 4 && dims.y >= 4 && std::has_single_bit(dims.x) && std::has_single_bit(dims.y);
}

// Loads a waiting chunk: true when done (with or without a model).
bool LoadChunk(MapView* view, MapViewChunk* chunk, bool now) {
    ASSERT(!chunk->model);
    ASSERT(chunk->file);
    // Once the device has refused the detail material, a waiting chunk keeps its file open and its
    // place in the list until DestroyChunk releases both.
    if (view->materialFlags == MAP_VIEW_DETAIL_FAILED)
        return false;
    // A normal step leaves an unready file for a later update; only the first visible pass sets
    // now and goes on regardless.
    if (!FileIsReady(chunk->file) && !now)
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(chunk->file, &bytes);
    uint8_t** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    const bool decoded =
        data && GrImageRead(bytes, data, &bits, nullptr, &format, &dims, &levels) != 0;
    // The decoded picture is held in bits from here on, so the file can be unlocked and closed
    // before the texture is made.
    if (data)
        FileUnlock(chunk->file, data);
    HandleClose(chunk->file);
    chunk->file = nullptr;
    // Done without a model. The chunk's entry stays in the map, which keeps VisibleChunkPass from
    // opening the same bad file again while the cell is in view.
    if (!decoded)
        return true;
    // The chunk file is archive content: a size the device cannot take draws no chunk.
    if (!TextureSizeOk(dims)) {
        // No texture takes these levels over, so they are freed here.
        GrImageFree(bits);
        return true;
    }
    // The texture takes the decoded levels.
    HGrTexture texture = GrTextureCreate(bits, format, dims, levels, CHUNK_TEXTURE_FLAGS);
    if (!texture)
        return true;
    HGrMaterial material = DetailMaterial(*view, texture);
    HandleClose(texture);
    // The device is asked once for the view, with the first chunk that gets this far. The answer
    // decides for all later chunks, and a refusal also stops VisibleChunkPass from making new
    // ones.
    if (view->materialFlags == MAP_VIEW_DETAIL_UNTRIED) {
        const bool works = GrDeviceCheckMaterial(nullptr, material) != 0;
        view->materialFlags = works ? MAP_VIEW_DETAIL_WORKS : MAP_VIEW_DETAIL_FAILED;
    }
    if (view->materialFlags == MAP_VIEW_DETAIL_WORKS) {
        std::vector<MapViewChunkVertex> vertices;
        std::vector<uint16_t> indices;
        // The fade mesh is built from the explored state as it is at this moment of loading.
        MapViewChunkFadeGrid(MapViewGetExplored(view), chunk->x, chunk->y, &vertices, &indices);
        HGrGeoset geoset = GrGeosetCreate(uint32_t(vertices.size()), CHUNK_FVF, vertices.data(),
                                          uint32_t(indices.size()), indices.data(), 0);
        if (geoset)
            chunk->model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleCloseIfOpen(geoset);
    }
    HandleCloseIfOpen(material);
    return true;
}

// Makes an entry for every visible cell that lacks one, opens its file and stamps it as used now.
// MapViewSetViewRect runs it when the view moves and MapViewUpdate on each tick.
void VisibleChunkPass(MapView* view) {
    for (uint32_t j = 0; j < view->visibleCount[1]; ++j) {
        for (uint32_t i = 0; i < view->visibleCount[0]; ++i) {
            // The first chunk can be negative when the view reaches past the world's edge. Signed
            // 64-bit sums keep such a cell at -1, where unsigned arithmetic would wrap to a huge
            // number.
            const int64_t x = int64_t(view->firstChunk[0]) + i;
            const int64_t y = int64_t(view->firstChunk[1]) + j;
            if (x < 0 || y < 0 || x >= view->chunkCX || y >= view->chunkCY)
                continue;
            auto found = view->chunks.find(ChunkKey(uint32_t(x), uint32_t(y)));
            MapViewChunk* chunk = found != view->chunks.end() ? found->second.get() : nullptr;
            if (!chunk) {
                if (view->materialFlags == MAP_VIEW_DETAIL_FAILED)
                    continue;
                auto made = std::make_unique<MapViewChunk>();
                chunk = made.get();
                chunk->x = uint32_t(x);
                chunk->y = uint32_t(y);
                // The entry is stored before its file is known, so a cell without a file also gets
                // one and is not looked up again on every pass.
                view->chunks.emplace(ChunkKey(chunk->x, chunk->y), std::move(made));
                if (const char16_t* path =
                        ConstWorldMapGetChunkFile(view->world, {chunk->x, chunk->y})) {
                    unsigned error = 0;
                    chunk->file = FileOpen(path, FILE_OPEN_READ, &error);
                }
                if (chunk->file) {
                    view->waiting.push_back(chunk);
                    if (view->loadNow) {
                        LoadChunk(view, chunk, true);
                        std::erase(view->waiting, chunk);
                        // A chunk loaded at once never enters the fading list, so it is drawn at
                        // full strength from the first frame.
                        chunk->fade = 0;
                    }
                }
            }
            // Age measures from this stamp, so a cell in view has to be stamped on every pass,
            // whether or not it has a model.
            chunk->lastUsed = view->clock;
        }
    }
    // The creation's own pass sees no cells yet: the owner's first visible rectangle is the
    // one that loads at once.
    if (view->visibleCount[0] && view->visibleCount[1])
        view->loadNow = 0;
}

// Finishes the first waiting chunk that is ready. Unready ones are passed over, so a slow file
// does not hold up those behind it.
void LoadingStep(MapView* view) {
    for (MapViewChunk* chunk : view->waiting) {
        if (!LoadChunk(view, chunk, false))
            continue;
        // Erasing from the list being walked invalidates the loop, which is sound only because the
        // function returns before the next round.
        std::erase(view->waiting, chunk);
        // A chunk that ended without a model has nothing to fade in.
        if (chunk->model)
            view->fading.push_back(chunk);
        return; // one chunk a step
    }
}

void Age(MapView* view) {
    // The old chunks are collected first, because DestroyChunk erases from the map and would pull
    // the iterator from under the loop.
    std::vector<MapViewChunk*> old;
    for (auto& [key, chunk] : view->chunks)
        if (view->clock - chunk->lastUsed > MAP_VIEW_CHUNK_AGE)
            old.push_back(chunk.get());
    for (MapViewChunk* chunk : old)
        DestroyChunk(view, chunk);
}

// Offsets come from the total clock, not from the step, so no error builds up: at 100 seconds the
// slow offset is (-1, 1) and the slower one (-0.5, 0.5). The different speeds and scales make the
// layers slide over each other.
void Drift(MapView* view) {
    const float t = view->clock;
    const float s = float(std::min(view->chunkCX, view->chunkCY)) * PIXELS / 6144.0f;
    const float slow[3] = {-0.01f * t, 0.01f * t, 0}, slower[3] = {-0.005f * t, 0.005f * t, 0};
    if (view->driftA) {
        SetTextureScale(view->driftA, 0, slow, s);
        SetTextureScale(view->driftA, 1, slower, 1.5f * s);
    }
    if (view->driftB)
        SetTextureScale(view->driftB, 0, slow, 3 * s);
}

// The inner edge comes from the limits and the outer edge from the border rectangle, so a change
// to either needs this call. The old model is handed in and the returned one replaces it.
void RebuildBorder(MapView* view) {
    GmMapRectF inner;
    float band = 0;
    MapViewBorderShape(*view, &inner, &band);
    view->borderModel = GmMapBuildEdgeFade(inner, band, view->borderRect, view->borderModel);
}

bool Shown(const MapViewQuestEntry& entry) {
    return std::isfinite(entry.x) && std::isfinite(entry.y);
}

// Refills the trail geometry only when the focus has entered another trail cell, so the grid is
// not turned into vertices on every frame. Without a grid the geometry stays as it was.
void BuildTrail(MapView* view) {
    uint32_t width = 0, height = 0;
    const uint16_t* grid = AvGetTrail(&width, &height);
    if (!grid || !width || !height)
        return;
    uint32_t cell[2];
    MapViewTrailCellOf(view->missionRect, view->focus, width, height, cell);
    if (cell[0] == view->trailCell[0] && cell[1] == view->trailCell[1])
        return;
    view->trailCell[0] = cell[0];
    view->trailCell[1] = cell[1];
    view->trailPoints = MapViewTrailPoints(grid, width, height, view->missionRect);
    // Indices have 16 bits: 16383 points make 65532 vertices, whose highest index is 65531. Points
    // beyond that are not drawn.
    const auto count = uint32_t(std::min<size_t>(view->trailPoints.size(), 16383));
    auto* vertices =
        static_cast<GmMapVertexUv*>(GrDynasetLockVertices(view->trailDynaset, count * 4));
    for (uint32_t i = 0; i < count; ++i) {
        // Trail points have y growing downwards like the map; the vertices need it negated.
        const float x = view->trailPoints[i][0], y = -view->trailPoints[i][1];
        vertices[i * 4 + 0] = {x - TRAIL_HALF, y - TRAIL_HALF, 0, 0, 0};
        vertices[i * 4 + 1] = {x + TRAIL_HALF, y - TRAIL_HALF, 0, 1, 0};
        vertices[i * 4 + 2] = {x - TRAIL_HALF, y + TRAIL_HALF, 0, 0, 1};
        vertices[i * 4 + 3] = {x + TRAIL_HALF, y + TRAIL_HALF, 0, 1, 1};
    }
    // The bounds given are those of the whole world, so they need not be worked out from the
    // points.
    const float low[3] = {0, -float(view->chunkCY) * PIXELS, 0};
    const float high[3] = {float(view->chunkCX) * PIXELS, 0, 0};
    GrDynasetUnlockVertices(view->trailDynaset, low, high);
    uint16_t* indices = GrDynasetLockIndices(view->trailDynaset, count * 6);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t base = uint16_t(i * 4);
        // Two triangles sharing the diagonal from corner 0 to corner 3, both counterclockwise with
        // y up.
        const uint16_t quad[6] = {0, 3, 2, 0, 1, 3};
        for (uint32_t k = 0; k < 6; ++k)
            indices[i * 6 + k] = uint16_t(base + quad[k]);
    }
    GrDynasetUnlockIndices(view->trailDynaset);
}

// The draw rectangle's projection: map pixels to the owner's frame, y up. The caller's
// transforms come back with PopProjection; false (nothing pushed) for an empty rectangle.
bool PushProjection(const MapView& view) {
    const float w = view.drawRect[2] - view.drawRect[0];
    const float h = view.drawRect[3] - view.drawRect[1];
    // Written as a negation so that a width or height that is not a number is refused as well.
    if (!(w > 0 && h > 0))
        return false;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the rectangle's bottom-left corner to the origin. For a rectangle from (100, 200) to
    // (500, 500) the shift is (-100, 500), so the map point (100, 200), drawn at y -200, lands at
    // (0, 300), the top-left of a 400 by 300 area.
    const float shift[3] = {-view.drawRect[0], view.drawRect[1] + h, 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, shift);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const float area[4] = {0, 0, w, h};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, area, 1);
    return true;
}

// Call only after PushProjection returned true, otherwise it takes the caller's own transforms off
// the stacks.
void PopProjection() {
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// A null model is skipped, so layers that are optional or failed to build need no test at the
// call. The colour is stored on the model, not in the list.
void Add(MapView* view, HGrModel model, uint32_t color) {
    if (!model)
        return;
    GrModelSetColor(model, color);
    view->renderList.push_back(model);
}

// Group g runs from groupEnds[g] up to groupEnds[g + 1], with a leading 0 in place before the
// first group. One parchment model and six chunks give 0, 1, 7; an empty group repeats the last
// number.
void EndGroup(MapView* view) {
    view->groupEnds.push_back(uint32_t(view->renderList.size()));
}

} // namespace

// Width and height must be at least 1, since width - 1 would wrap at zero; BuildTrail checks this
// first. Rows count down from the mission rectangle's y1.
void MapViewTrailCellOf(const GmMapRect& missionRect, const float focus[2], uint32_t width,
                        uint32_t height, uint32_t cell[2]) {
    const float cx =
        (focus[0] - float(missionRect.x0)) * GM_MAP_UNITS_PER_PIXEL / float(MAP_VIEW_TRAIL_UNITS);
    const float cy =
        (float(missionRect.y1) - focus[1]) * GM_MAP_UNITS_PER_PIXEL / float(MAP_VIEW_TRAIL_UNITS);
    // A focus outside the grid takes the nearest edge cell: with a width of 10, -2 gives 0, 3.7
    // gives 3 and 25 gives 9.
    cell[0] = uint32_t(std::floor(std::clamp(cx, 0.0f, float(width - 1))));
    cell[1] = uint32_t(std::floor(std::clamp(cy, 0.0f, float(height - 1))));
}

std::vector<std::array<float, 2>> MapViewTrailPoints(const uint16_t* grid, uint32_t width,
                                                     uint32_t height,
                                                     const GmMapRect& missionRect) {
    constexpr float CELL = float(MAP_VIEW_TRAIL_UNITS);
    std::vector<std::array<float, 2>> points;
    for (uint32_t j = 0; j < height; ++j) {
        for (uint32_t i = 0; i < width; ++i) {
            // A zero word means no point in this cell. The index is widened before multiplying so
            // a large grid cannot overflow it.
            const uint32_t t = grid[size_t(i) + size_t(j) * width];
            if (!t)
                continue;
            // The low six bits place the point across the cell and the next six along it, where 63
            // is the far edge: 63 gives dx of a full cell and dy 0, and 4032 gives the reverse.
            const float dx = float(t & 63) / 63.0f * CELL, dy = float((t >> 6) & 63) / 63.0f * CELL;
            // Cell positions are in world units, and 96 of them make one map pixel. The y offset
            // is subtracted because rows count down from y1.
            points.push_back({float(missionRect.x0) + (float(i) * CELL + dx) / 96.0f,
                              float(missionRect.y1) - (dy + float(j) * CELL) / 96.0f});
        }
    }
    return points;
}

// The arrow points away from the mission's centre, unless it lies between the centre and the
// focus; then it points away from the focus. With the centre at (50, 50) and the arrow at (50,
// 10), a focus at (50, 50) gives a quarter turn up, and one at (50, 5) a quarter turn down.
float MapViewArrowAngle(const GmMapPoint& arrow, const GmMapRect& missionRect,
                        const float focus[2]) {
    const float centre[2] = {float(missionRect.x0 + missionRect.x1) / 2,
                             float(missionRect.y0 + missionRect.y1) / 2};
    const float d1[2] = {arrow.x - centre[0], arrow.y - centre[1]};
    const float d2[2] = {arrow.x - focus[0], arrow.y - focus[1]};
    const bool opposed = d1[0] * d2[0] + d1[1] * d2[1] < 0;
    const float* d = opposed ? d2 : d1;
    // Map y grows downwards, so it is negated to make positive angles turn upwards.
    return std::atan2(-d[1], d[0]);
}

void MapViewBorderShape(const MapView& view, GmMapRectF* inner, float* band) {
    // Four pixels for each parchment tile beyond the first along the longer side: 3 by 2 tiles
    // give 8, a single tile gives 0. The counts must not both be zero, as the subtraction is
    // unsigned.
    const float inset = 4.0f * float(std::max(view.parchmentCX, view.parchmentCY) - 1);
    const GmMapRectF& l = view.limits;
    *inner = {l.x0 + inset, l.y0 + inset, l.x1 - inset, l.y1 - inset};
    const GmMapRectF& w = view.worldRect;
    // Both rectangles have y negated. The tests are strict, so rectangles that only share an edge
    // do not overlap and get the narrow band.
    const bool overlaps = l.x0 < w.x1 && w.x0 < l.x1 && l.y0 < w.y1 && w.y0 < l.y1;
    *band = overlaps ? 85.0f : 16.0f;
}

// The sizes copied from the row must be set before the models are built, because WorldPlane and
// the tile grids read them. The caller owns the view and ends it with MapViewDestroy.
MapView* MapViewCreate(uint32_t world, uint32_t options) {
    ASSERT(world < CONST_WORLD_IMAGE_WORLDS);
    const ConstWorldRow* row = ConstWorldGetData(world);
    auto* view = new MapView;
    view->world = world;
    view->options = options;
    view->parchmentCX = row->parchmentCX;
    view->parchmentCY = row->parchmentCY;
    view->satelliteCX = row->satelliteCX;
    view->satelliteCY = row->satelliteCY;
    view->chunkCX = row->chunkCX;
    view->chunkCY = row->chunkCY;
    // Each chunk counts for 64 satellite texels, shared out over the textures across: 12 chunks on
    // 2 textures give 12 * 64 / 2 = 384.
    view->satelliteSize = row->chunkCX * 64 / row->satelliteCX;
    // Textures are powers of two; a world of 12 chunks across has 384 satellite texels a
    // texture, kept in the corner of a 512-texel texture.
    view->satelliteTexels = std::bit_ceil(view->satelliteSize);
    // Negating y swaps the edges, so the far one becomes y0 and y0 stays below y1: origin 100 and
    // height 200 give -300 to -100.
    view->worldRect = {float(row->originX), -float(row->originY + row->height),
                       float(row->originX + row->width), -float(row->originY)};
    view->limits = view->borderRect = view->worldRect;
    view->rampTexture = FileTexture(FILE_RAMP, FILE_TEXTURE_FLAGS);
    CreateOverlays(view);
    CreateParchment(view);
    MapViewCreateSatellite(view);
    view->frontier = GmMapFrontierCreate(row->kind, world);
    GmMapFrontierGetModels(view->frontier, &view->frontierModels);
    CreateTrailAndQuest(view);
    // The leading 0 that EndGroup and the drawing loop count from.
    view->groupEnds.push_back(0);
    // A step of zero seconds gives the drift layers their first texture transforms before anything
    // is drawn.
    MapViewUpdate(view, 0);
    return view;
}

void MapViewDestroy(MapView* view) {
    if (!view)
        return;
    // DestroyChunk removes the entry from the map, so the loop takes the first one anew each time.
    while (!view->chunks.empty())
        DestroyChunk(view, view->chunks.begin()->second.get());
    for (HGrModel model : {view->driftA, view->driftB, view->paperModel, view->parchmentModel,
                           view->satelliteModel, view->borderModel, view->trailModel})
        HandleCloseIfOpen(model);
    for (MapViewQuestEntry& entry : view->questEntries)
        HandleCloseIfOpen(entry.model);
    for (HGrModel model : view->frontierModels)
        HandleCloseIfOpen(model);
    for (HGrTexture texture : view->satelliteTextures)
        HandleCloseIfOpen(texture);
    HandleCloseIfOpen(view->trailDynaset);
    HandleCloseIfOpen(view->rampTexture);
    GmMapFrontierDestroy(view->frontier);
    delete view;
}

void MapViewSetViewRect(MapView* view, const GmMapRectF& rect) {
    if (!view)
        return;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // The tolerance keeps rounding noise during a pan from changing the counts.
    if (std::fabs(w - view->viewSize[0]) > 0.01f || std::fabs(h - view->viewSize[1]) > 0.01f) {
        view->viewSize[0] = w;
        view->viewSize[1] = h;
        // One more than the size needs, because the view seldom starts on a chunk edge: 2.5 chunks
        // starting at 0.9 reach 3.4 and touch chunks 0 to 3, which is ceil(2.5) + 1 = 4.
        view->visibleCount[0] = uint32_t(std::max(0.0f, std::ceil(w / PIXELS))) + 1;
        view->visibleCount[1] = uint32_t(std::max(0.0f, std::ceil(h / PIXELS))) + 1;
    }
    view->viewOrigin[0] = rect.x0;
    view->viewOrigin[1] = rect.y0;
    // Rounding down matters left of and above the world: half a chunk before zero is chunk -1,
    // where a plain cast would give 0.
    view->firstChunk[0] = int32_t(std::floor(rect.x0 / PIXELS));
    view->firstChunk[1] = int32_t(std::floor(rect.y0 / PIXELS));
    VisibleChunkPass(view);
}

void MapViewSetDrawRect(MapView* view, const GmMapRectF& rect) {
    if (!view)
        return;
    view->drawRect[0] = rect.x0;
    view->drawRect[1] = rect.y0;
    view->drawRect[2] = rect.x1;
    view->drawRect[3] = rect.y1;
    // The border rectangle only grows here, so that the fade covers every place drawn so far;
    // MapViewSetLimits sets it back. Its y is negated: a draw rectangle from y 200 to 500 widens
    // it to -500 and -200.
    GmMapRectF& b = view->borderRect;
    const GmMapRectF before = b;
    b.x0 = std::min(b.x0, rect.x0);
    b.y0 = std::min(b.y0, -rect.y1);
    b.x1 = std::max(b.x1, rect.x1);
    b.y1 = std::max(b.y1, -rect.y0);
    if (b.x0 != before.x0 || b.y0 != before.y0 || b.x1 != before.x1 || b.y1 != before.y1)
        RebuildBorder(view);
}

// Only stores the rectangle. The arrow's angle is worked out in MapViewSetQuest, so set the
// rectangle before the quest.
void MapViewSetMissionRect(MapView* view, const GmMapRect& rect) {
    if (!view)
        return;
    view->missionRect = rect;
}

void MapViewSetLimits(MapView* view, const GmMapRectF& rect) {
    if (!view)
        return;
    const GmMapRectF negated = {rect.x0, -rect.y1, rect.x1, -rect.y0};
    const GmMapRectF& l = view->limits;
    if (l.x0 == negated.x0 && l.y0 == negated.y0 && l.x1 == negated.x1 && l.y1 == negated.y1)
        return;
    // This also drops whatever growth the draw rectangles had added to the border.
    view->limits = view->borderRect = negated;
    RebuildBorder(view);
}

void MapViewSetFocus(MapView* view, const GmMapPoint& focus) {
    if (!view)
        return;
    // A focus at (0, 0) counts as not set yet. The first real one sets the quest again, since the
    // arrow's angle may depend on it; later moves leave the angle alone.
    const bool hadNone = view->focus[0] == 0 && view->focus[1] == 0;
    view->focus[0] = focus.x;
    view->focus[1] = focus.y;
    if (hadNone) {
        const MapViewQuestEntry* e = view->questEntries;
        MapViewSetQuest(view, view->questId, {e[0].x, e[0].y}, {e[1].x, e[1].y});
    }
}

// Point a goes to entry 0, the arrow, and m to entry 1, the turning marker. A point that is not
// finite hides its entry.
void MapViewSetQuest(MapView* view, int32_t quest, const GmMapPoint& a, const GmMapPoint& m) {
    if (!view)
        return;
    view->questId = quest;
    MapViewQuestEntry* e = view->questEntries;
    e[0].x = a.x;
    e[0].y = a.y;
    e[1].x = m.x;
    e[1].y = m.y;
    // Only the arrow's angle is reset; the marker keeps its turn, so setting a quest again does
    // not make it jump.
    e[0].angle = 0;
    const GmMapRect& r = view->missionRect;
    if (Shown(e[0]) && r.x0 < r.x1 && r.y0 < r.y1)
        e[0].angle = MapViewArrowAngle(a, r, view->focus);
    for (uint32_t i = 0; i < 2; ++i) {
        if (!e[i].model)
            continue;
        GrModelShow(e[i].model, Shown(e[i]) ? 1 : 0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // Both entries use the same texture, each a half of its width: entry 0 shows u from 0.5 to
        // 1, entry 1 from 0 to 0.5.
        const float half[3] = {i == 0 ? 0.5f : 0.0f, 0, 0}, scale[3] = {0.5f, 1, 1};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTexTransform(e[i].model, 0);
    }
}

void MapViewClearQuest(MapView* view) {
    if (!view)
        return;
    MapViewSetQuest(view, -1, {INF, INF}, {INF, INF});
}

// The flag also governs BuildTrail, so a hidden trail costs no vertex work.
void MapViewSetShowExplored(MapView* view, uint32_t show) {
    if (!view)
        return;
    view->showTrail = show;
}

// At 0 only the satellite picture is drawn, at 1 only the detail chunks, and in between both.
void MapViewSetDetailBlend(MapView* view, float amount) {
    if (!view)
        return;
    ASSERTMSG(amount >= 0.0f && amount <= 1.0f, "amount >= 0.0f && amount <= 1.0f");
    view->detailBlend = amount;
}

void MapViewSetMarkerScale(MapView* view, float scale) {
    if (!view)
        return;
    view->markerScale = scale;
}

void MapViewSetOpacity(MapView* view, float opacity) {
    if (!view)
        return;
    view->opacity = opacity;
}

void MapViewUpdate(MapView* view, float seconds) {
    if (!view)
        return;
    view->clock += seconds;
    // Loading comes before the fade loop, so a chunk finished in this update already takes its
    // first fade step here.
    LoadingStep(view);
    // Walks a copy, because finished chunks are erased from the real list on the way.
    for (MapViewChunk* chunk : std::vector<MapViewChunk*>(view->fading)) {
        chunk->fade -= seconds;
        if (chunk->fade <= 0)
            std::erase(view->fading, chunk);
    }
    // Must come before Age: after a long step, say 20 seconds, the chunks in view are stamped
    // afresh here and would otherwise be dropped as old.
    VisibleChunkPass(view);
    Age(view);
    if (view->options & MAP_VIEW_OPTION_DRIFT)
        Drift(view);
    MapViewQuestEntry& marker = view->questEntries[1];
    if (Shown(marker)) {
        constexpr float TURN = 2 * std::numbers::pi_v<float>;
        // A full turn takes 16 seconds, so 4 seconds from angle 0 give minus a quarter turn,
        // brought back to three quarters. One added turn is enough for steps up to 16 seconds.
        marker.angle -= seconds / MARKER_TURN_SECONDS * TURN;
        if (marker.angle < 0)
            marker.angle += TURN;
    }
}

// Expects an empty render list and a single 0 in groupEnds, as MapViewDraw leaves them. It also
// picks the quest entry and alpha that MapViewDrawQuestMarker uses, so it has to run before that.
void MapViewBuildDrawList(MapView* view) {
    const float opacity = view->opacity;
    const uint32_t a = Byte(opacity * 255);
    const float blend = view->detailBlend;
    Add(view, view->parchmentModel, White(a));
    EndGroup(view);
    if (blend == 0) {
        const uint32_t alpha = Byte(opacity * 255);
        Add(view, view->satelliteModel, White(alpha));
        EndGroup(view);
        view->drawnEntry = 1;
        view->markerAlpha = alpha;
    } else {
        // The fourth root brings the detail in early: a blend of 0.0625 already gives half
        // strength.
        const float k = std::pow(blend, 0.25f);
        for (uint32_t j = 0; j < view->visibleCount[1]; ++j) {
            for (uint32_t i = 0; i < view->visibleCount[0]; ++i) {
                const int64_t x = int64_t(view->firstChunk[0]) + i;
                const int64_t y = int64_t(view->firstChunk[1]) + j;
                // No upper bound is tested, since cells past the world's far edges have no entry
                // in the map.
                if (x < 0 || y < 0)
                    continue;
                auto found = view->chunks.find(ChunkKey(uint32_t(x), uint32_t(y)));
                if (found == view->chunks.end() || !found->second->model)
                    continue;
                const MapViewChunk& chunk = *found->second;
                const bool fadingIn = std::find(view->fading.begin(), view->fading.end(), &chunk) !=
                                      view->fading.end();
                // The remaining fade runs from a quarter second down to 0: 0.25 gives 0, 0.125
                // gives 0.5 and 0 gives 1.
                const float f = fadingIn ? 1 - 4 * chunk.fade : 1;
                Add(view, chunk.model, White(Byte(k * opacity * 255 * f)));
            }
        }
        EndGroup(view);
        // At full detail the arrow takes precedence if it is shown; at any lower blend the choice
        // is set to entry 1.
        view->drawnEntry = Shown(view->questEntries[0]) ? 0 : 1;
        view->markerAlpha = Byte(opacity * 255 * k);
        // The satellite goes in a group after the chunks and thins out over them as the blend
        // rises.
        if (blend < 1) {
            const uint32_t alpha = Byte(opacity * 255 * (1 - blend));
            Add(view, view->satelliteModel, White(alpha));
            EndGroup(view);
            view->drawnEntry = 1;
            view->markerAlpha = alpha;
        }
    }
    for (HGrModel model : view->frontierModels)
        Add(view, model, White(a));
    EndGroup(view);
    // Scaled by the blend, so paper, the second drift layer and the trail vanish as the satellite
    // picture takes over.
    const uint32_t paper = Grey(Byte(blend * 255 * opacity));
    Add(view, view->paperModel, paper);
    EndGroup(view);
    if (view->options & MAP_VIEW_OPTION_DRIFT) {
        Add(view, view->driftB, paper);
        // Full up to a blend of 0.75 and gone from 0.95 on: 0.85 gives 0.5.
        const float drift = std::clamp(1 - (blend - 0.75f) / 0.2f, 0.0f, 1.0f);
        Add(view, view->driftA, White(Byte(drift * 255 * opacity)));
    }
    if (view->showTrail)
        Add(view, view->trailModel, paper);
    Add(view, view->borderModel, Grey(a));
    EndGroup(view);
}

void MapViewDraw(MapView* view) {
    if (!view)
        return;
    if (view->showTrail)
        BuildTrail(view);
    // Built even when the draw rectangle turns out empty, so the marker's entry and alpha are up
    // to date either way.
    MapViewBuildDrawList(view);
    if (PushProjection(*view)) {
        GmMapSetIdentityTransforms(uint32_t(view->renderList.size()), view->renderList.data());
        // The frustum needs the projection pushed just before.
        GrModelsSetFrustum(uint32_t(view->renderList.size()), view->renderList.data());
        // One render call for each group, in order, with empty groups left out.
        for (size_t g = 0; g + 1 < view->groupEnds.size(); ++g) {
            const uint32_t first = view->groupEnds[g], end = view->groupEnds[g + 1];
            if (end > first)
                GrDeviceRenderModels(nullptr, end - first, view->renderList.data() + first, 0);
        }
        PopProjection();
    }
    // The list is rebuilt for each frame; left uncleared, the next frame would draw these models
    // again.
    view->renderList.clear();
    view->groupEnds.assign(1, 0);
}

void MapViewDrawQuestMarker(MapView* view) {
    if (!view)
        return;
    MapViewQuestEntry& entry = view->questEntries[view->drawnEntry];
    if (!Shown(entry) || !entry.model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {entry.x, -entry.y, 0}, axis[3] = {0, 0, -1};
    // The steps act on the quad in reverse: it turns about its own centre, is scaled, and is then
    // moved to its place. Another order would swing it around the map's origin.
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, view->markerScale * MARKER_SIZE);
    GrTransformRotate(GR_TRANSFORM_WORLD, entry.angle, axis);
    GrModelSetTransform(entry.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // At full detail the marker fades as it nears the focus: at half the near distance an alpha of
    // 200 becomes 100. The result is stored back, so a second call without a new draw list would
    // dim it again.
    if (view->detailBlend == 1.0f) {
        const float distance = std::hypot(entry.x - view->focus[0], entry.y - view->focus[1]);
        if (distance < MAP_VIEW_MARKER_NEAR)
            view->markerAlpha = Byte(float(view->markerAlpha) * distance / MAP_VIEW_MARKER_NEAR);
    }
    GrModelSetColor(entry.model, White(view->markerAlpha));
    if (PushProjection(*view)) {
        GrModelsSetFrustum(1, &entry.model);
        GrDeviceRenderModels(nullptr, 1, &entry.model, 0);
        PopProjection();
    }
}

void MapViewRebuildTerritory(MapView* view) {
    if (!view)
        return;
    for (HGrModel model : view->frontierModels)
        HandleCloseIfOpen(model);
    // The closed handles must leave the list before it is filled again, or MapViewDestroy would
    // close them a second time.
    view->frontierModels.clear();
    GmMapFrontierUpdate(view->frontier);
    GmMapFrontierGetModels(view->frontier, &view->frontierModels);
}
