// Inside the map window: its view (the visible area, the follow spring, the clamp and mission
// rectangles), the overlays it draws in creation order, and the steps tests reach.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtl/rtlmath.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmodel.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/ui/game/map/gmmaphelpers.h"
#include "hv/ui/game/map/gmmapview.h"
#include "hv/ui/game/map/gmmapwindow.h"

constexpr float MAP_WINDOW_WHEEL_STEP = 0.004166667f; // a notch of 120 is half a zoom step
constexpr float MAP_WINDOW_DRAG_ZOOM = 0.25f;         // per unit of normalised vertical travel
constexpr float MAP_WINDOW_IMAGE_ZOOM = 2.5f;
constexpr uint32_t MAP_MARKER_PAGE_IMAGE_COUNT = 16;
constexpr uint32_t MAP_MARKER_SLOTS_MAX = 1024; // 64 pages; later markers are not drawn
constexpr uint32_t MAP_IMAGE_TILE = 256;        // mission image tiles, in pixels
constexpr uint16_t GM_MAP_TILE_INDEX[6] = {0, 1, 2, 2, 1, 3}; // a quad's two triangles

struct MapWindowView {
    bool embedded = false;
    uint32_t frameId = 0;
    float width = 0, height = 0;
    GmMapPoint followPos = {};
    UiSpring2 spring = {1.0f, {}, {}, {}};
    GmMapRect clampRect = {};
    uint32_t world = 0;
    uint32_t mission = 0;
    GmMapRect missionRect = {};
};

// A layer of the window; each keeps the window's view.
class MapWindowOverlay {
public:
    explicit MapWindowOverlay(MapWindowView* view) : m_view(view) {}
    virtual ~MapWindowOverlay() = default;
    virtual void Update(float) {}
    virtual bool OnMouseDown(const FrameMouseMsg&) { return false; }
    virtual void OnMouseMove(const FrameMouseMsg&) {}
    virtual void OnGameEvent(uint32_t, const void*) {}
    virtual void OnZoomChanged() {}
    virtual void Draw() {}
    virtual void DrawOver() {}

protected:
    MapWindowView* m_view;
};

struct MapWindowInstance {
    uint32_t frameId = 0;
    float width = 0, height = 0;
    bool dragging = false;
    FramePoint lastPoint = {};
    GmMapPoint lastFollow = {};
    std::vector<std::unique_ptr<MapWindowOverlay>> overlays; // the first is the base overlay
    float arrowAlpha = 1.0f;
    HGrModel arrowModel = nullptr;
    float suspendTime = 0;
    std::unique_ptr<MapWindowView> view;
    FramePoint anchor = {};
};

// A marker's record in the markers overlay, indexed by marker id.
struct MapMarkerEntry {
    uint32_t id = 0; // 0: free
    uint32_t slot = 0;
    uint32_t visible = 0;
};

// A 256 x 256 tile of a DXT1 mission image: its blocks, zero past the image.
struct MapImageTile {
    uint32_t column, row;
    std::vector<uint8_t> blocks; // 64 x 64 blocks of 8 bytes
};

// clang-format off
void       MapWindowViewSetUp(MapWindowView* view, uint32_t frameId, bool embedded);
float      MapWindowGetZoom(const MapWindowView& view);
void       MapWindowSetZoom(MapWindowView* view, float zoom);
void       MapWindowSetTarget(MapWindowView* view, const GmMapPoint& point, bool immediate);
GmMapPoint MapWindowClampCentre(const MapWindowView& view, const GmMapPoint& point);
GmMapPoint MapWindowScreenToMap(const MapWindowView& view, const FramePoint& point);
void       MapWindowMapToWorld(const MapWindowView& view, const GmMapPoint& point, float world[2]);
GmMapPoint MapWindowGetFollowPosition(MapWindowView* view);
// The visible area (size / zoom around the current centre, fitted for the embedded kind).
void       MapWindowGetVisible(const MapWindowView& view, float size[2], float centre[2]);
// The overlay drawing convention: map pixels, y negated, over the visible area. False (nothing
// pushed) for an empty area; MapWindowEndDraw restores the caller's transforms.
bool       MapWindowBeginDraw(const MapWindowView& view);
void       MapWindowEndDraw();
bool       MapIsExplored(const GmMapPoint& point);   // an empty grid counts as explored
bool       MapMarkerIsVisible(const CharCliMarker& marker, const GmMapRect& missionRect);
void       MapWindowTick(MapWindowInstance* instance, float seconds);
// The callout of the embedded kind toward the anchor A (frame coordinates) from the frame
// rectangle R: three points per triangle, none when A lies within R's spans.
std::vector<FramePoint> MapWindowCallout(const FrameRectF& r, const FramePoint& anchor);
// The same shape between any frame R and its inner edges: the far corners lie on the inner
// rectangle, the sides chosen by A against R's middle.
std::vector<FramePoint> MapCalloutTriangles(const FrameRectF& r, const FrameRectF& inner,
                                            const FramePoint& anchor);
// Adds the triangles (three points each) in one flat colour to the frame's layer.
void       MapAddFlatTriangles(uint32_t frameId, const std::vector<FramePoint>& points,
                               uint32_t argb, uint32_t layer);
// The hover tip of a figure under the mouse: the coded tip of `found` (0: none) hangs 32
// pixels right of and below the mouse; returns what is hovered now.
uint32_t   MapWindowHover(const MapWindowView& view, const FrameMouseMsg& mouse, uint32_t hovered,
                          uint32_t found, const char16_t* codedTip);

std::unique_ptr<MapWindowOverlay> MapWorldLayerOverlayCreate(MapWindowView* view);
std::unique_ptr<MapWindowOverlay> MapMissionImageOverlayCreate(MapWindowView* view);
std::unique_ptr<MapWindowOverlay> MapMarkersOverlayCreate(MapWindowView* view);
std::unique_ptr<MapWindowOverlay> MapHeroFlagsOverlayCreate(MapWindowView* view);
std::unique_ptr<MapWindowOverlay> MapAgentDotsOverlayCreate(MapWindowView* view);
constexpr uint32_t MAP_MAX_AGENT_DOTS = 16'384; // dots 16-bit indices reach (65,536 corners)
bool       MapHeroFlagShown(MapWindowOverlay* overlay, uint32_t index); // for tests
float      MapHeroFlagRow(MapWindowOverlay* overlay, uint32_t index);   // 0 or 0.5
MapView*   MapWorldLayerGetView(MapWindowOverlay* overlay);  // the world layer's map view
// The markers overlay's records, for tests.
const std::vector<MapMarkerEntry>& MapMarkersGetEntries(MapWindowOverlay* overlay);
uint32_t   MapMarkersGetPageCount(MapWindowOverlay* overlay);
HGrModel   MapMarkersGetModel(MapWindowOverlay* overlay);
bool       MapMarkersRingShown(MapWindowOverlay* overlay);
// The agent dots' vertex set and focus ring, and the mission image's tiles and edge fade (null
// while it has none), for tests.
HGrDynaset MapAgentDotsGetDynaset(MapWindowOverlay* overlay);
HGrModel   MapAgentDotsGetRing(MapWindowOverlay* overlay);
HGrModel   MapMissionImageGetModel(MapWindowOverlay* overlay, bool fade);
// A DXT1 image of width x height pixels cut into tiles, row by row.
std::vector<MapImageTile> MapImageCutTiles(const uint8_t* blocks, uint32_t width, uint32_t height);
// clang-format on
