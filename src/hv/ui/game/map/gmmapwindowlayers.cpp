// The map window's base layers: the continent through a map view, or the mission's own DXT1
// map image cut into 256-pixel tiles with an edge fade around the clamp rectangle. The image is
// archive content: another format, a failed load or an outsized picture leaves the layer empty.
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapviewint.h"
#include "hv/ui/game/map/gmmapwindowint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/map/gmmapconst.h"

namespace {

// Half the side of the square that EVENT_EXPLORED refreshes around the followed position, so each
// refresh covers about 104 by 104 map pixels.
constexpr float EXPLORED_REACH = 52.083332f; // 5000 game units in map pixels
constexpr uint32_t DXT1_BLOCK_BYTES = 8;
// A DXT1 block covers 4 x 4 texels in 8 bytes, so a 256-pixel tile is 64 blocks on a side and 64 *
// 64 * 8 = 32768 bytes.
constexpr uint32_t TILE_BLOCKS = MAP_IMAGE_TILE / 4;
constexpr uint32_t IMAGE_TILES_MAX = 64; // tiles across or down: 16384 pixels
constexpr uint32_t IMAGE_TEXTURE_FLAGS = 32;
constexpr uint32_t IMAGE_OP = 7;
constexpr uint32_t IMAGE_LAYER = 410;
constexpr uint32_t IMAGE_MATERIAL_FLAGS = 992;
constexpr float IMAGE_FADE_BAND = 32;
// An infinite coordinate stands for no point: SetQuest passes it for whatever must not be shown.
constexpr float HIDDEN = INFINITY;

// Owns the map view of the continent. m_map stays null for a world without images, which is why
// each override tests it before use.
class WorldLayer : public MapWindowOverlay {
public:
    explicit WorldLayer(MapWindowView* view) : MapWindowOverlay(view) {
        // Worlds 7 and 8 have no map images: the layer draws nothing there.
        if (view->world >= CONST_WORLD_IMAGE_WORLDS)
            return;
        m_map = MapViewCreate(view->world, 0);
        MapViewSetMissionRect(m_map, view->missionRect);
        const GmMapRect& c = view->clampRect;
        MapViewSetLimits(m_map, {float(c.x0), float(c.y0), float(c.x1), float(c.y1)});
        // A mission number at or past MISSIONS has no client row to read, so its flags count as 0.
        const uint32_t flags =
            view->mission < MISSIONS
                ? ConstMissionGetClientData(view->mission)->words[CONST_MISSION_WORD_FLAGS]
                : 0;
        MapViewSetShowExplored(m_map, GmMapShowsExploredArea(MissionCliGetMap(), flags) ? 1 : 0);
        MapViewSetDetailBlend(m_map, 1.0f);
        MapViewSetOpacity(m_map, 1.0f);
        // Quest events reach the layer only once it exists, so a quest that is already active has
        // to be fetched here.
        uint32_t quest = 0, map = 0;
        CharCliQuestMarker marker;
        if (CharCliQuestGetActive(&quest, &marker, &map))
            SetQuest(quest, marker.x, marker.y);
    }
    ~WorldLayer() override { MapViewDestroy(m_map); }

    void Update(float seconds) override {
        if (!m_map)
            return;
        float size[2], centre[2];
        MapWindowGetVisible(*m_view, size, centre);
        // The visible size and centre become corners: a size of 200 x 100 around (500, 300) gives
        // 400, 250, 600, 350. The view and draw rectangles are the same here, since the window has
        // no zoom animation between them.
        const GmMapRectF r = {centre[0] - size[0] / 2, centre[1] - size[1] / 2,
                              centre[0] + size[0] / 2, centre[1] + size[1] / 2};
        MapViewSetViewRect(m_map, r);
        MapViewSetDrawRect(m_map, r);
        MapViewSetFocus(m_map, MapWindowGetFollowPosition(m_view));
        MapViewUpdate(m_map, seconds);
    }
    void OnGameEvent(uint32_t event, const void* param) override {
        if (!m_map)
            return;
        switch (event) {
        case EVENT_EXPLORED: {
            const GmMapPoint p = MapWindowGetFollowPosition(m_view);
            MapViewRefreshExplored(m_map, {p.x - EXPLORED_REACH, p.y - EXPLORED_REACH,
                                           p.x + EXPLORED_REACH, p.y + EXPLORED_REACH});
            break;
        }
        case EVENT_TERRITORY:
            MapViewRebuildTerritory(m_map);
            break;
        case EVENT_QUEST_ADDED:
        case EVENT_QUEST_MARKER:
        case EVENT_QUEST_ACTIVE:
        case EVENT_QUEST_MARKER_SET: {
            const auto* quest = static_cast<const CharCliQuestEvent*>(param);
            if (!quest)
                break;
            uint32_t active = 0, map = 0;
            CharCliQuestMarker marker;
            // An event about a quest other than the active one must not move the marker. With no
            // active quest at all, the event's own quest is shown.
            if (!CharCliQuestGetActive(&active, &marker, &map) || active == quest->id)
                SetQuest(quest->id, quest->marker.x, quest->marker.y);
            break;
        }
        case EVENT_QUEST_REMOVED: {
            const auto* id = static_cast<const uint32_t*>(param);
            // The parameter points to the removed quest's id. Removing a quest that is not the one
            // on the map leaves the marker alone.
            if (id && m_map->questId == int32_t(*id))
                MapViewClearQuest(m_map);
            break;
        }
        case EVENT_QUEST_DESELECTED:
            MapViewClearQuest(m_map);
            break;
        default:
            break;
        }
    }
    void Draw() override {
        if (m_map)
            MapViewDraw(m_map);
    }
    void DrawOver() override {
        if (m_map)
            MapViewDrawQuestMarker(m_map);
    }
    MapView* View() const { return m_map; }

private:
    // The window shows the plain marker only, never the arrow.
    void SetQuest(uint32_t quest, float x, float y) {
        // An infinite x means the quest has no position, so the point stays HIDDEN and is never
        // sent through the world-to-map conversion.
        GmMapPoint at = {HIDDEN, HIDDEN};
        if (!std::isinf(x)) {
            const float world[2] = {x, y};
            at = GmMapWorldToMap(m_view->missionRect, world);
        }
        MapViewSetQuest(m_map, int32_t(quest), {HIDDEN, HIDDEN}, at);
    }

    MapView* m_map = nullptr;
};

// Draws the mission's picture as one tiled model with a second model for the fade. The constructor
// loads and builds, and Update renews the fade. m_image stays null after any early return or
// refused picture, and both Update and Draw do nothing then.
class MissionImage : public MapWindowOverlay {
public:
    explicit MissionImage(MapWindowView* view) : MapWindowOverlay(view) {
        if (view->mission >= MISSIONS)
            return;
        const uint32_t file =
            ConstMissionGetClientData(view->mission)->words[CONST_MISSION_WORD_IMAGE_FILE];
        if (!file)
            return;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(file, path);
        uint8_t** bits = nullptr;
        unsigned format = 0, levels = 0;
        Coord2u dims = {};
        if (!GrImageLoadFile(path, &bits, nullptr, &format, &dims, &levels))
            return;
        // Only the first level is used. Build copies the blocks it needs into its tiles, so the
        // loaded image can be freed right after it returns.
        if (format == GR_FORMAT_DXT1)
            Build(bits[0], dims);
        else
            LogMsgA(1, "Map window: the image of mission %u is not DXT1", view->mission);
        GrImageFree(bits);
        // m_outer starts as an empty rectangle at the origin, so this first call finds the visible
        // area outside it and builds the fade before the first Draw.
        if (m_image)
            Update(0);
    }
    ~MissionImage() override {
        HandleCloseIfOpen(m_image);
        HandleCloseIfOpen(m_fade);
    }
    // Works in drawing space, where y is the negated map y: a centre of (100, 300) with 200 x 100
    // visible gives x 0 to 200 and y -350 to -250. The fade is rebuilt only when that area leaves
    // m_outer, so zooming in or standing still costs nothing.
    void Update(float) override {
        if (!m_image)
            return;
        const float zoom = MapWindowGetZoom(*m_view);
        const float w = m_view->width / zoom, h = m_view->height / zoom;
        const float cx = m_view->spring.current[0], cy = m_view->spring.current[1];
        const GmMapRectF visible = {cx - w / 2, -cy - h / 2, cx + w / 2, h / 2 - cy};
        const GmMapRectF& o = m_outer;
        if (visible.x0 >= o.x0 && visible.y0 >= o.y0 && visible.x1 <= o.x1 && visible.y1 <= o.y1)
            return;
        m_outer = visible;
        const GmMapRect& c = m_view->clampRect;
        // Negating y swaps the edges: a clamp rectangle from y 100 to 400 becomes -400 to -100, so
        // y1 supplies the lower bound.
        const GmMapRectF inner = {float(c.x0), -float(c.y1), float(c.x1), -float(c.y0)};
        // The old fade handle is passed in and the result takes its place, so m_fade is not closed
        // here.
        m_fade = GmMapBuildEdgeFade(inner, IMAGE_FADE_BAND, m_outer, m_fade);
    }
    void Draw() override {
        if (!m_image || !MapWindowBeginDraw(*m_view))
            return;
        HGrModel models[2] = {m_image, m_fade};
        // Without a fade the count of 1 keeps its null handle out of the calls below. The fade is
        // rendered second so that it lies over the image.
        const uint32_t count = m_fade ? 2 : 1;
        GmMapSetIdentityTransforms(count, models);
        GrModelsSetFrustum(count, models);
        GrDeviceRenderModels(nullptr, 1, &models[0], 0);
        if (m_fade)
            GrDeviceRenderModels(nullptr, 1, &models[1], 0);
        MapWindowEndDraw();
    }

    HGrModel Model(bool fade) const { return fade ? m_fade : m_image; }

private:
    void Build(const uint8_t* blocks, Coord2u dims) {
        const std::vector<MapImageTile> tiles = MapImageCutTiles(blocks, dims.x, dims.y);
        if (tiles.empty())
            return;
        // The tiles come row by row, so the last one has the highest column and row: for 600 x 300
        // pixels it is column 2, row 1, which gives 3 across and 2 down.
        const uint32_t across = tiles.back().column + 1, down = tiles.back().row + 1;
        std::vector<HGrMaterial> materials;
        for (const MapImageTile& tile : tiles) {
            uint8_t* levels[1] = {const_cast<uint8_t*>(tile.blocks.data())};
            HGrTexture texture = GrTextureCreate(
                levels, GR_FORMAT_DXT1, {MAP_IMAGE_TILE, MAP_IMAGE_TILE}, 1, IMAGE_TEXTURE_FLAGS);
            const uint32_t op = IMAGE_OP, layer = IMAGE_LAYER;
            materials.push_back(GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr,
                                                 IMAGE_MATERIAL_FLAGS, GR_SORT_DEFAULT));
            HandleCloseIfOpen(texture);
        }
        // The grid hangs below y 0 because drawing space negates map y: two rows of tiles span
        // -512 to 0. It covers whole tiles, including the part of the last ones that lies past the
        // picture.
        const GmMapRectF plane = {0, -float(MAP_IMAGE_TILE * down), float(MAP_IMAGE_TILE * across),
                                  0};
        m_image = GmMapBuildTileGridModel(plane, across, down, MAP_IMAGE_TILE, MAP_IMAGE_TILE,
                                          false, materials.data());
        for (HGrMaterial material : materials)
            HandleCloseIfOpen(material);
    }

    HGrModel m_image = nullptr;
    HGrModel m_fade = nullptr;
    // The area the present fade covers, in drawing space; Update compares the visible area with
    // it.
    GmMapRectF m_outer = {};
};

} // namespace

// Returns the tiles row by row, each a full 64 x 64 blocks. For 600 x 300 pixels the source is 150
// x 75 blocks; the last column copies 150 - 128 = 22 blocks per line and the last row 75 - 64 = 11
// lines.
std::vector<MapImageTile> MapImageCutTiles(const uint8_t* blocks, uint32_t width, uint32_t height) {
    std::vector<MapImageTile> tiles;
    const uint32_t rowBlocks = (width + 3) / 4, columnBlocks = (height + 3) / 4;
    const uint32_t across = (width + MAP_IMAGE_TILE - 1) / MAP_IMAGE_TILE;
    const uint32_t down = (height + MAP_IMAGE_TILE - 1) / MAP_IMAGE_TILE;
    // A size so large that rounding up wraps past 32 bits comes out as 0 tiles, so it is refused
    // here together with empty and oversized pictures.
    if (!blocks || !across || !down || across > IMAGE_TILES_MAX || down > IMAGE_TILES_MAX)
        return tiles;
    for (uint32_t row = 0; row < down; ++row) {
        for (uint32_t column = 0; column < across; ++column) {
            // The vector starts zeroed, so blocks beyond the picture's edge stay zero, which DXT1
            // decodes as black.
            MapImageTile tile = {
                column, row, std::vector<uint8_t>(TILE_BLOCKS * TILE_BLOCKS * DXT1_BLOCK_BYTES)};
            const uint32_t firstX = column * TILE_BLOCKS, firstY = row * TILE_BLOCKS;
            // A tile exists only where the picture reaches into it, so firstX is below rowBlocks
            // and firstY below columnBlocks, and neither subtraction can wrap.
            const uint32_t copyX = std::min(TILE_BLOCKS, rowBlocks - firstX);
            const uint32_t copyY = std::min(TILE_BLOCKS, columnBlocks - firstY);
            // Source lines are rowBlocks apart but tile lines are TILE_BLOCKS apart, so each line
            // of blocks needs its own copy.
            for (uint32_t y = 0; y < copyY; ++y)
                std::memcpy(&tile.blocks[size_t(y) * TILE_BLOCKS * DXT1_BLOCK_BYTES],
                            blocks + (size_t(firstY + y) * rowBlocks + firstX) * DXT1_BLOCK_BYTES,
                            size_t(copyX) * DXT1_BLOCK_BYTES);
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

std::unique_ptr<MapWindowOverlay> MapWorldLayerOverlayCreate(MapWindowView* view) {
    return std::make_unique<WorldLayer>(view);
}

std::unique_ptr<MapWindowOverlay> MapMissionImageOverlayCreate(MapWindowView* view) {
    return std::make_unique<MissionImage>(view);
}

// The cast is unchecked: the overlay must come from MapWorldLayerOverlayCreate. The result is null
// for a world without images, and the overlay keeps ownership.
MapView* MapWorldLayerGetView(MapWindowOverlay* overlay) {
    return static_cast<WorldLayer*>(overlay)->View();
}

// Needs an overlay from MapMissionImageOverlayCreate. The handle still belongs to the overlay and
// may be null; a fade handle also goes stale when Update replaces it.
HGrModel MapMissionImageGetModel(MapWindowOverlay* overlay, bool fade) {
    return static_cast<MissionImage*>(overlay)->Model(fade);
}
