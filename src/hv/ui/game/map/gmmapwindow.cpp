// The map window's frame procedure and view. The visible area is the frame's size over the
// zoom around the current centre, which a spring moves toward its target; the floating kind's
// zoom is shared through the game interface's context, the embedded kind always shows its
// mission at zoom 1. Overlays are offered input from the last to the first and drawn from the
// first to the last; the arrow comes last.
#include "hv/ui/game/map/gmmapwindow.h"
#include "hv/ui/game/map/gmmapwindowint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/map/gmmapconst.h"
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapservices.h"

namespace {

// Turns one frame's messages into a map that can be panned and zoomed, and that follows a
// character or marker. Creation builds an instance holding the view, the overlays and the arrow
// model, and stores it in the frame's parameter, where later messages find it. Mouse input, layout
// and the per-frame tick move the view's spring, and each change of target passes through one
// clamp to the allowed area. Rendering reads the spring's current centre. Zoom and camera come
// through a replaceable service table, so the view must be set up before any overlay receives it.
constexpr uint32_t GAME_EVENT_LAST_ROUTED = 358; // the overlays see event offsets up to here
constexpr uint32_t WINDOW_EVENTS[] = {
    EVENT_EXPLORED,     EVENT_HERO_FLAG,        EVENT_PARTY_FLAG,   EVENT_TERRITORY,
    EVENT_QUEST_ADDED,  EVENT_QUEST_DESELECTED, EVENT_QUEST_MARKER, EVENT_QUEST_REMOVED,
    EVENT_QUEST_ACTIVE, EVENT_QUEST_MARKER_SET};
constexpr uint32_t MOUSE_FLAGS_WHEEL = 34;
constexpr uint32_t MOUSE_FLAGS_DROP = 8;
constexpr uint32_t TEXT_MAP_TITLE = 699;
constexpr uint32_t TEXT_MAP_TITLE_NAMED = 55784;
constexpr uint32_t FILE_ARROW = 23867;
constexpr uint32_t FILE_ARROW_OBSERVER = 158487;
constexpr uint32_t FILE_DRAG_CURSOR = 89821;
constexpr FramePoint DRAG_CURSOR_HOT_SPOT = {6, 6};
constexpr uint32_t ARROW_LAYER = 402;
constexpr uint32_t PRIVILEGED_MODS = 2 | 4;
constexpr uint32_t HELD_LEFT = 1u << 0;
constexpr uint32_t HELD_RIGHT = 1u << 1;
constexpr float MOVED_SQUARED = 0.0004f;
// Seconds for which following stays off after a drag; the tick counts them down to exactly zero.
constexpr float SUSPEND_PLAYER = 1.0f;
constexpr float SUSPEND_OBSERVER = 6.0f;
// The share of the view's smaller side kept as a margin inside each edge; an observer's view moves
// only once the followed point enters that margin.
constexpr float OBSERVER_INNER_BOX = 0.125f;
constexpr uint32_t CALLOUT_COLOR = 0x60000000;
constexpr uint32_t CALLOUT_LAYER = 1;
constexpr float TIP_OFFSET = 32;
constexpr uint32_t TIP_ANCHOR = 10; // the frame's upper-left corner

// The map's own zoom until the game view installs its context's.
float s_ownZoom = GM_MAP_ZOOM_MIN;
// The fallback table makes the window work before anything is installed. Its camera query reports
// false, which leaves the arrow pointing up at the followed position.
const GmMapServices s_ownServices = {
    [] { return s_ownZoom; },
    [](float zoom) { s_ownZoom = zoom; },
    [](float*, float*) { return false; },
    [](uint32_t, uint32_t) {},
    [](uint32_t mission) { return GmMapGetEnv().missionRow(mission)[CONST_MISSION_WORD_TYPE]; },
};
// Starts at the fallback and returns to it when null is installed, so readers can dereference it
// without a check.
const GmMapServices* s_services = &s_ownServices;

// Equal edges count as empty, so a mission reduced to a single point is empty as well and gets no
// arrow drawn.
bool WindowEmpty(const GmMapRect& r) {
    return !(r.x0 < r.x1 && r.y0 < r.y1);
}

// Null when the mission id lies outside the table; callers have to handle that before reading a
// word.
const uint32_t* CurrentRow() {
    const uint32_t mission = MissionCliGetMissionId();
    return mission < MISSIONS ? ConstMissionGetClientData(mission)->words : nullptr;
}

MapWindowInstance* Instance(const FrameMsgHdr* hdr) {
    return reinterpret_cast<MapWindowInstance*>(*hdr->param);
}

// Builds a 32 by 32 quad whose origin is the pivot: it reaches 20.5 above and 11.5 below, so the
// arrow turns about a point under its middle. The local texture, geoset and material handles are
// closed once the model is made. The result is null when the geoset fails, and its users test for
// that.
HGrModel ArrowModel() {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(MissionCliIsObserver() ? FILE_ARROW_OBSERVER : FILE_ARROW, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const uint32_t op = ARROW_OP, layer = ARROW_LAYER;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr,
                                            ARROW_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleCloseIfOpen(texture);
    constexpr float T0 = 0.015625f, T1 = 0.984375f;
    const GmMapVertexUv vertices[4] = {{-16, 20.5f, 0, T0, T0},
                                       {-16, -11.5f, 0, T0, T1},
                                       {16, 20.5f, 0, T1, T0},
                                       {16, -11.5f, 0, T1, T1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset =
        GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, indices, 0);
    HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseIfOpen(geoset);
    HandleCloseIfOpen(material);
    return model;
}

// Moves, turns and scales the arrow for the current frame. The model itself is kept; only its
// transform and colour change, so this has to run again whenever position, camera, zoom or opacity
// may have changed.
void WindowPlaceArrow(MapWindowInstance* instance) {
    MapWindowView& view = *instance->view;
    float eye[3] = {}, target[3] = {};
    const bool camera = GmMapGetServices().getCameraView(eye, target);
    GmMapPoint pos = MapWindowGetFollowPosition(&view);
    if (MissionCliIsObserver() && camera)
        pos = GmMapWorldToMap(view.missionRect, eye);
    // Up is the default direction. It stays when there is no camera or when the camera looks
    // straight down, where the horizontal length is zero and the division would fail.
    float nx = 0, ny = 1;
    const float dx = target[0] - eye[0], dy = target[1] - eye[1];
    if (camera && (dx != 0 || dy != 0)) {
        const float length = std::sqrt(dx * dx + dy * dy);
        nx = dx / length;
        ny = dy / length;
    }
    if (!instance->arrowModel)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Map y grows downward while drawn y grows upward, hence the negation here and in the drawing
    // transform.
    const float at[3] = {pos.x, -pos.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    // The direction serves as sine and cosine, with no angle computed: facing up gives the
    // identity, and facing right (nx 1, ny 0) gives the rows 0, 1 and -1, 0, a quarter turn.
    const float row0[4] = {ny, nx, 0, 0}, row1[4] = {-nx, ny, 0, 0}, row2[4] = {0, 0, 1, 0};
    GrTransformApplyMatrix(GR_TRANSFORM_WORLD, row0, row1, row2);
    // The projection enlarges map pixels by the zoom, so dividing by it keeps the arrow the same
    // size on screen: at zoom 2 the 32-unit quad covers 16 map pixels.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1 / MapWindowGetZoom(view));
    GrModelSetTransform(instance->arrowModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The clamp comes before the conversion because a float outside the unsigned range has no
    // defined result. With arrowAlpha 1 and opacity 0.5 the value is 127.5, cut to 127, and the
    // colour becomes 0x7FFFFFFF.
    const float alpha = instance->arrowAlpha * 255 * FrameGetOpacity(instance->frameId);
    GrModelSetColor(instance->arrowModel,
                    uint32_t(std::clamp(alpha, 0.0f, 255.0f)) << 24 | 0x00FFFFFF);
}

// Falls back to the plain title when there is no row or its name word is zero. Otherwise the
// encoded title and name are both put into the combined text; the two strings are locals so that
// their pointers hold through the call.
void SetTitle(uint32_t frameId, const uint32_t* row) {
    if (!row || !row[CONST_MISSION_WORD_NAME]) {
        FrameSetTitle(frameId, TextEncode(TEXT_MAP_TITLE));
        return;
    }
    const std::u16string title = TextEncode(TEXT_MAP_TITLE);
    const std::u16string name = TextEncode(row[CONST_MISSION_WORD_NAME]);
    FrameSetTitle(frameId, TextEncodeParams(TEXT_MAP_TITLE_NAMED, TEXT_PARAM_CODED1, title.c_str(),
                                            TEXT_PARAM_CODED1 + 1, name.c_str(), 0u));
}

// Asked once, while the window is created, so heroes or henchmen who join later do not add the
// overlay to an open window.
bool WantsHeroFlags() {
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        return false;
    return (PartyCliTestFlag7() && PartyCliGetHenchmanCount(PartyCliGetOwnPartyId()) != 0) ||
           CharCliGetActiveHeroCount() != 0;
}

// Builds the instance in dependency order: the view first, since each overlay is handed a pointer
// to it, then the overlays in drawing order, then the arrow, which needs the view's position and
// zoom.
void OnCreate(const FrameMsgHdr* hdr) {
    ASSERTMSG(!*hdr->param, "the map window is created once");
    auto* instance = new MapWindowInstance;
    *hdr->param = reinterpret_cast<uintptr_t>(instance);
    const uint32_t frameId = hdr->frameId;
    instance->frameId = frameId;
    instance->view = std::make_unique<MapWindowView>();
    MapWindowView* view = instance->view.get();
    // The same image test decides the view's rectangles here and the base overlay below, so the
    // two have to agree.
    MapWindowViewSetUp(view, frameId, FrameTestStyles(frameId, GM_MAP_WINDOW_STYLE_EMBEDDED) != 0);
    if (MapWindowUsesMissionImage()) {
        MapWindowSetZoom(view, MAP_WINDOW_IMAGE_ZOOM);
        instance->overlays.push_back(MapMissionImageOverlayCreate(view));
    } else {
        instance->overlays.push_back(MapWorldLayerOverlayCreate(view));
    }
    if (WantsHeroFlags())
        instance->overlays.push_back(MapHeroFlagsOverlayCreate(view));
    instance->overlays.push_back(MapMarkersOverlayCreate(view));
    if (MissionCliIsObserver())
        instance->overlays.push_back(MapAgentDotsOverlayCreate(view));
    FrameSetMouseFlags(frameId, MOUSE_FLAGS_WHEEL, 0);
    SetTitle(frameId, CurrentRow());
    FrameSetMouseFlags(frameId, MOUSE_FLAGS_DROP, 0);
    // This message drives the tick. The game events registered after it reach the overlays through
    // the default branch of the frame procedure, which passes offsets up to
    // GAME_EVENT_LAST_ROUTED.
    FrameRegisterMsg(frameId, FRAME_MSG_RENDER_ALL);
    for (const uint32_t event : WINDOW_EVENTS)
        FrameRegisterMsg(frameId, UI_GAME_EVENT_FIRST + event);
    instance->arrowModel = ArrowModel();
    WindowPlaceArrow(instance);
    // Immediate, so the window opens on the followed position instead of gliding there. The layout
    // message clamps the target again once the client size is known.
    MapWindowSetTarget(view, MapWindowGetFollowPosition(view), true);
}

// The callout: a shadow of one or two triangles from the window toward its anchor.
void PaintCallout(MapWindowInstance* instance, const FramePaintMsg& paint) {
    const uint32_t frameId = instance->frameId;
    // The anchor is held in the parent's coordinates and has to be converted before it is compared
    // with this frame's rectangle.
    const FramePoint anchor = FrameMapPoint(FrameGetParent(frameId), instance->anchor, frameId);
    MapAddFlatTriangles(frameId, MapWindowCallout(paint.frame, anchor), CALLOUT_COLOR,
                        CALLOUT_LAYER);
}

void OnDestroy(const FrameMsgHdr* hdr) {
    MapWindowInstance* instance = Instance(hdr);
    if (!instance)
        return;
    HandleCloseIfOpen(instance->arrowModel);
    // The overlays go first because they were given a pointer to the view, which dies with the
    // instance.
    instance->overlays.clear();
    delete instance;
    *hdr->param = 0;
}

// The low edges are inside and the high edges outside. A coordinate that is not a number fails the
// comparisons and counts as outside.
bool WorldPointInMap(const float world[2]) {
    float map[4];
    MapGetRect(map);
    return world[0] >= map[0] && world[0] < map[2] && world[1] >= map[1] && world[1] < map[3];
}

// Tries three uses of a press in turn: a privileged move request, an overlay that takes the press,
// and a drag of the map. The first that applies ends the search.
void OnMouseDown(MapWindowInstance* instance, const FrameMouseMsg& mouse) {
    MapWindowView& view = *instance->view;
    const FramePoint point = {mouse.x, mouse.y};
    // Both modifier bits must be set: 2 alone leaves 2 after the mask, which differs from 6. Such
    // a press ends here even when its point lies outside the map, so it neither reaches an overlay
    // nor starts a drag.
    if (MissionCliIsPrivileged() && (mouse.mods & PRIVILEGED_MODS) == PRIVILEGED_MODS) {
        // A hint only: the server decides whether the character may move there.
        float world[2];
        MapWindowMapToWorld(view, MapWindowScreenToMap(view, point), world);
        if (WorldPointInMap(world))
            CharCliSendMapPoint({world[0], world[1], 0});
        return;
    }
    for (auto it = instance->overlays.rbegin(); it != instance->overlays.rend(); ++it)
        if ((*it)->OnMouseDown(mouse))
            return;
    instance->dragging = true;
    // The first move of the drag is measured from here; without it the map would jump by the
    // distance from an older point.
    instance->lastPoint = point;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(FILE_DRAG_CURSOR, path);
    FrameSetCursorArt(instance->frameId, path, DRAG_CURSOR_HOT_SPOT);
}

void ZoomChanged(MapWindowInstance* instance) {
    for (auto& overlay : instance->overlays)
        overlay->OnZoomChanged();
}

// Overlays see moves only while no drag is running. During a drag the left button pans and the
// right one zooms, with left winning when both are held.
void OnMouseMove(MapWindowInstance* instance, const FrameMouseMsg& mouse) {
    MapWindowView& view = *instance->view;
    const FramePoint point = {mouse.x, mouse.y};
    if (!instance->dragging) {
        for (auto& overlay : instance->overlays)
            overlay->OnMouseMove(mouse);
        return;
    }
    if (mouse.buttonState & HELD_LEFT) {
        // Both points are converted with the same centre, so their difference is the hand's
        // movement in map pixels. In a view 200 wide at zoom 1, moving from 0 to 0.1 gives a - b =
        // -10, and the centre moves 10 left so that the map stays under the cursor.
        const GmMapPoint a = MapWindowScreenToMap(view, instance->lastPoint);
        const GmMapPoint b = MapWindowScreenToMap(view, point);
        MapWindowSetTarget(
            &view, {view.spring.current[0] + a.x - b.x, view.spring.current[1] + a.y - b.y}, true);
    } else if (mouse.buttonState & HELD_RIGHT) {
        MapWindowSetZoom(&view, MapWindowGetZoom(view) +
                                    (point.y - instance->lastPoint.y) * MAP_WINDOW_DRAG_ZOOM);
        ZoomChanged(instance);
    }
    instance->lastPoint = point;
}

void OnWheel(MapWindowInstance* instance, const FrameMouseMsg& mouse) {
    MapWindowView& view = *instance->view;
    // The wheel's signed step arrives in the unsigned button field. Going through int32_t keeps a
    // backward step negative: 0xFFFFFFFF becomes -1 rather than about four billion.
    const auto delta = float(int32_t(mouse.button));
    const float zoom = std::clamp(MapWindowGetZoom(view) + delta * MAP_WINDOW_WHEEL_STEP,
                                  GM_MAP_ZOOM_MIN, GM_MAP_ZOOM_MAX);
    GmMapGetServices().setZoom(zoom);
    // The visible extent has changed with the zoom, so the old target is clamped again; being
    // immediate, this also ends a glide in progress.
    MapWindowSetTarget(&view, {view.spring.target[0], view.spring.target[1]}, true);
    ZoomChanged(instance);
}

// Two full passes let what the first overlay draws in DrawOver lie above what the last one draws
// in Draw.
void OnRender(MapWindowInstance* instance) {
    for (auto& overlay : instance->overlays)
        overlay->Draw();
    for (auto& overlay : instance->overlays)
        overlay->DrawOver();
    if (WindowEmpty(instance->view->missionRect) || !instance->arrowModel)
        return;
    // The transforms are popped only when they were pushed; a false result has left both stacks as
    // they were.
    if (MapWindowBeginDraw(*instance->view)) {
        GrModelsSetFrustum(1, &instance->arrowModel);
        GrDeviceRenderModels(nullptr, 1, &instance->arrowModel, 0);
        MapWindowEndDraw();
    }
}

// Serves both the query during a drag and the drop itself. A query answers through drag.accept,
// and only for value 0 with a place to write; a drop notifies only when the point is inside the
// map.
uint32_t OnDrop(MapWindowInstance* instance, const FrameDragMsg& drag, bool query) {
    float world[2];
    MapWindowMapToWorld(*instance->view, MapWindowScreenToMap(*instance->view, {drag.x, drag.y}),
                        world);
    const bool inside = WorldPointInMap(world);
    if (query) {
        if (drag.value == 0 && drag.accept)
            *reinterpret_cast<uint32_t*>(drag.accept) = inside ? 1 : 0;
        return 1;
    }
    // The notification carries the address of a local array, so a receiver that needs the position
    // later must copy it before this returns.
    if (inside)
        FrameNotify(instance->frameId, GM_MAP_WINDOW_NOTIFY_DROP,
                    reinterpret_cast<uintptr_t>(world), 0);
    return 1;
}

} // namespace

// Keeps the pointer and not a copy, so an installed table must stay alive until another, or null,
// replaces it.
void GmMapServicesInstall(const GmMapServices* services) {
    s_services = services ? services : &s_ownServices;
}

const GmMapServices& GmMapGetServices() {
    return *s_services;
}

// An observer gets the image whatever the mission row holds. Others need a row with an image file
// and the own-image flag, outside an outpost.
bool MapWindowUsesMissionImage() {
    if (MissionCliIsObserver())
        return true;
    const uint32_t* row = CurrentRow();
    return row && row[CONST_MISSION_WORD_IMAGE_FILE] &&
           (row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_OWN_IMAGE) &&
           MissionCliGetMap() != MISSION_MAP_OUTPOST;
}

// Chooses two rectangles: missionRect ties map pixels to world positions, and clampRect limits the
// centre. With a mission image or no row both are the whole loaded map; otherwise the clamp may
// widen to the world's land.
void MapWindowViewSetUp(MapWindowView* view, uint32_t frameId, bool embedded) {
    view->frameId = frameId;
    view->embedded = embedded;
    view->mission = MissionCliGetMissionId();
    const uint32_t* row = CurrentRow();
    view->world = row ? row[CONST_MISSION_WORD_WORLD] : 0;
    if (MapWindowUsesMissionImage() || !row) {
        float map[4];
        MapGetRect(map);
        // World units become map pixels at 96 to one, so a map 9600 units wide is 100 pixels. The
        // floor at zero keeps an inverted rectangle from reaching the unsigned conversion as a
        // negative number.
        const GmMapRect whole = {0, 0, uint32_t(std::max(0.0f, (map[2] - map[0]) / 96)),
                                 uint32_t(std::max(0.0f, (map[3] - map[1]) / 96))};
        view->missionRect = view->clampRect = whole;
    } else {
        GmMapRect r = GmMapGetMissionRect(view->mission);
        // An all-zero rectangle means the mission has none, so its map position stands in as a
        // rectangle without size.
        if (!r.x0 && !r.y0 && !r.x1 && !r.y1) {
            const uint32_t x = row[CONST_MISSION_WORD_MAP_X], y = row[CONST_MISSION_WORD_MAP_Y];
            r = {x, y, x, y};
        }
        view->missionRect = r;
        view->clampRect = r;
        if (view->world < WORLDS) {
            const ConstWorldRow* w = ConstWorldGetData(view->world);
            const GmMapRect land = {w->originX, w->originY, w->originX + w->width,
                                    w->originY + w->height};
            // Strict comparisons require a real overlap: a mission that merely touches the land's
            // edge keeps its own rectangle as the limit.
            if (std::max(land.x0, r.x0) < std::min(land.x1, r.x1) &&
                std::max(land.y0, r.y0) < std::min(land.y1, r.y1))
                view->clampRect = land;
        }
    }
    const GmMapRect& r = view->missionRect;
    // The middle of the mission is the followed position until an agent or marker supplies a
    // finite one.
    view->followPos = {float(r.x0 + r.x1) / 2, float(r.y0 + r.y1) / 2};
}

float MapWindowGetZoom(const MapWindowView& view) {
    return view.embedded ? 1.0f : GmMapGetServices().getZoom();
}

void MapWindowSetZoom(MapWindowView* view, float zoom) {
    // A clamp would let such a value through, since its comparisons all fail, and it would then
    // stay in the zoom.
    if (std::isnan(zoom))
        return; // a mouse point that is not a number changes nothing
    GmMapGetServices().setZoom(std::clamp(zoom, GM_MAP_ZOOM_MIN, GM_MAP_ZOOM_MAX));
    MapWindowSetTarget(view, {view->spring.target[0], view->spring.target[1]}, true);
}

// Keeps the visible area inside clampRect, one axis at a time. With limits 0 and 100 and 40 pixels
// visible, the centre stays within 20 to 80, so 95 becomes 80.
GmMapPoint MapWindowClampCentre(const MapWindowView& view, const GmMapPoint& point) {
    const float zoom = MapWindowGetZoom(view);
    const GmMapRect& c = view.clampRect;
    auto axis = [](float value, float extent, float low, float high) {
        // When everything fits, the limits would cross: with 120 visible of 100 they are 60 and
        // 40. The middle, 50, is used instead.
        if (extent >= high - low)
            return (low + high) / 2;
        value = std::min(value, high - extent / 2);
        return std::max(value, low + extent / 2);
    };
    return {axis(point.x, view.width / zoom, float(c.x0), float(c.x1)),
            axis(point.y, view.height / zoom, float(c.y0), float(c.y1))};
}

// The one place here that writes the spring's target. An embedded view ignores the requested point
// and sits on its mission's middle; otherwise the clamped point is either taken at once or left
// for the spring to approach.
void MapWindowSetTarget(MapWindowView* view, const GmMapPoint& point, bool immediate) {
    GmMapPoint target = point;
    if (view->embedded) {
        const GmMapRect& r = view->missionRect;
        target = {float(r.x0 + r.x1) / 2, float(r.y0 + r.y1) / 2};
        immediate = true;
    }
    target = MapWindowClampCentre(*view, target);
    view->spring.target[0] = target.x;
    view->spring.target[1] = target.y;
    if (immediate) {
        view->spring.current[0] = target.x;
        view->spring.current[1] = target.y;
    }
}

// Frame points run from -1 to 1 with y up, map pixels have y down. In a view 200 wide at zoom 2
// centred on x 50, point 1 gives 1 * 100 / 2 + 50 = 100 and point -1 gives 0. It uses the spring's
// current centre, not its target.
GmMapPoint MapWindowScreenToMap(const MapWindowView& view, const FramePoint& point) {
    const float zoom = MapWindowGetZoom(view);
    return {point.x * (view.width / zoom) / 2 + view.spring.current[0],
            -point.y * (view.height / zoom) / 2 + view.spring.current[1]};
}

// The mission rectangle's corner with the smallest x and y matches the world's lowest x and
// highest y, so x is added to one edge and y subtracted from the other.
void MapWindowMapToWorld(const MapWindowView& view, const GmMapPoint& point, float world[2]) {
    float map[4];
    MapGetRect(map);
    world[0] = (point.x - float(view.missionRect.x0)) * GM_MAP_UNITS_PER_PIXEL + map[0];
    world[1] = map[3] - (point.y - float(view.missionRect.y0)) * GM_MAP_UNITS_PER_PIXEL;
}

// Prefers the focus agent, then the marker, then the last known point. A valid agent whose
// position is not finite still ends the search, and the earlier point is returned without trying
// the marker.
GmMapPoint MapWindowGetFollowPosition(MapWindowView* view) {
    // A marker's position comes from the server: the last known point stays until a finite
    // one arrives.
    auto follow = [view](const GmMapPoint& p) {
        if (std::isfinite(p.x) && std::isfinite(p.y))
            view->followPos = p;
    };
    const uint32_t agent = AvGetFocusAgent();
    float position[3] = {};
    if (agent && AvValidate(agent) && AvGetPosition(agent, position)) {
        follow(GmMapWorldToMap(view->missionRect, position));
        return view->followPos;
    }
    CharCliMarker marker;
    if (const uint32_t id = AvGetMarker(); id && CharCliMarkerGet(id, &marker)) {
        const float at[2] = {marker.x, marker.y};
        follow(GmMapWorldToMap(view->missionRect, at));
    }
    return view->followPos;
}

// Gives the size and centre that drawing uses, in map pixels. For an embedded view the size
// becomes the part on screen, and the centre moves to the middle of that part so that the map does
// not shift as the frame is cut off.
void MapWindowGetVisible(const MapWindowView& view, float size[2], float centre[2]) {
    const float zoom = MapWindowGetZoom(view);
    size[0] = view.width / zoom;
    size[1] = view.height / zoom;
    centre[0] = view.spring.current[0];
    centre[1] = view.spring.current[1];
    if (!view.embedded)
        return;
    // The embedded map shows what of it is on screen.
    const FrameRectF r = FrameGetScreenRect(view.frameId);
    const float w = size[0], h = size[1], passedX = centre[0];
    const float W = r.x2 - r.x1, H = r.y2 - r.y1;
    size[0] = W;
    size[1] = H;
    // A frame cut at its low x edge first gets the whole hidden width added, then half taken back
    // below: with 150 of 200 left, +50 - 25 puts the centre 25 to the right. Cut at the other
    // edge, only the second step applies and gives -25.
    if (r.x1 < 1)
        centre[0] += w - W;
    if (r.y1 < 1)
        centre[1] -= h - H;
    if (W < w)
        centre[0] += (W - w) * (passedX <= centre[0] ? 0.5f : -1.5f);
    // With 60 of 100 left this adds 20; after the 40 subtracted for a cut at the low y edge the
    // centre ends 20 higher on the map, otherwise 20 lower.
    if (H < h)
        centre[1] += (H - h) * -0.5f;
}

// A true result obliges the caller to call MapWindowEndDraw, since both transform stacks have been
// pushed.
bool MapWindowBeginDraw(const MapWindowView& view) {
    float size[2], centre[2];
    MapWindowGetVisible(view, size, centre);
    // Written as a negated test so that a size that is not a number is refused together with zero
    // and negative ones.
    if (!(size[0] > 0 && size[1] > 0))
        return false;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Brings the visible area's lower left corner to the origin. For centre (100, 50) and size 40
    // by 20 the shift is (-80, 60), and the map point (80, 60), drawn at (80, -60), lands on (0,
    // 0).
    const float shift[3] = {-(centre[0] - size[0] / 2), centre[1] + size[1] / 2, 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, shift);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const float area[4] = {0, 0, size[0], size[1]};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, area, 1);
    return true;
}

void MapWindowEndDraw() {
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Advances the view by one frame. The spring steps before a new target is chosen, so that target
// takes effect on the next tick, and the arrow is placed last, after the overlays have updated.
void MapWindowTick(MapWindowInstance* instance, float seconds) {
    MapWindowView& view = *instance->view;
    const GmMapPoint p = MapWindowGetFollowPosition(&view);
    const float dx = p.x - instance->lastFollow.x, dy = p.y - instance->lastFollow.y;
    const bool moved = dx * dx + dy * dy > MOVED_SQUARED;
    // Stored on each tick, so the movement test covers one frame's step and does not add up slow
    // drift.
    instance->lastFollow = p;
    if (instance->suspendTime != 0)
        instance->suspendTime = std::max(0.0f, instance->suspendTime - seconds);
    UiSpring2Step(&view.spring, seconds);
    const bool observer = MissionCliIsObserver();
    // For an observer, holding a drag restarts the pause on each tick; for a player it restarts
    // only while the followed point moves.
    if (instance->dragging) {
        if (observer)
            instance->suspendTime = SUSPEND_OBSERVER;
        else if (moved)
            instance->suspendTime = SUSPEND_PLAYER;
    } else if (!observer) {
        // The exact comparison with zero works because the countdown above is floored there. A
        // player's view that was dragged away returns only once the followed point moves again.
        if (moved && instance->suspendTime == 0)
            MapWindowSetTarget(&view, p, false);
    } else if (instance->suspendTime == 0) {
        const float zoom = MapWindowGetZoom(view);
        const float w = view.width / zoom, h = view.height / zoom;
        // For an 800 by 600 view at zoom 1 the margin is 75, so the target stays as long as the
        // followed point is within 325 of the centre across and 225 down.
        const float m = std::min(view.width, view.height) / zoom * OBSERVER_INNER_BOX;
        const float cx = view.spring.current[0], cy = view.spring.current[1];
        const bool outside = p.x < cx - w / 2 + m || p.x > cx + w / 2 - m || p.y < cy - h / 2 + m ||
                             p.y > cy + h / 2 - m;
        if (outside)
            MapWindowSetTarget(&view, p, false);
    }
    for (auto& overlay : instance->overlays)
        overlay->Update(seconds);
    WindowPlaceArrow(instance);
}

// Returns three points per triangle: none when the anchor is within inner, one when it is beyond
// it on one axis, two when on both. The outer rectangle only decides which half the anchor is in.
std::vector<FramePoint> MapCalloutTriangles(const FrameRectF& r, const FrameRectF& inner,
                                            const FramePoint& a) {
    const float left = inner.x1, lower = inner.y1, right = inner.x2, upper = inner.y2;
    const bool horizontal = a.y > upper || a.y < lower;
    const bool vertical = a.x > right || a.x < left;
    float xNear = left, xFar = right, yNear = lower, yFar = upper;
    // After the swaps xFar and yFar are the edges on the anchor's side. With both rectangles 0 to
    // 10 and the anchor at (12, 15), p1 is (10, 10), p2 (0, 10) and p3 (10, 0), so the two
    // triangles share the line from the anchor to p1.
    if (a.x < (r.x1 + r.x2) / 2)
        std::swap(xNear, xFar);
    if (a.y < (r.y1 + r.y2) / 2)
        std::swap(yNear, yFar);
    const FramePoint p1 = {xFar, yFar}, p2 = {xNear, yFar}, p3 = {xFar, yNear};
    std::vector<FramePoint> points;
    if (horizontal)
        points.insert(points.end(), {a, p2, p1});
    if (vertical)
        points.insert(points.end(), {a, p1, p3});
    return points;
}

std::vector<FramePoint> MapWindowCallout(const FrameRectF& r, const FramePoint& a) {
    return MapCalloutTriangles(r, {r.x1 + 5, r.y1 + 4, r.x2 - 4, r.y2 + 3}, a);
}

// Takes the points as consecutive triples and shares no vertices. Indices are 16 bits wide, so a
// call must stay within 65536 points.
void MapAddFlatTriangles(uint32_t frameId, const std::vector<FramePoint>& points, uint32_t argb,
                         uint32_t layer) {
    if (points.empty())
        return;
    std::vector<GmMapVertexUv> vertices;
    std::vector<uint16_t> indices;
    for (const FramePoint& p : points) {
        indices.push_back(uint16_t(vertices.size()));
        // One texture coordinate serves all the vertices because the texture is a single colour.
        vertices.push_back({p.x, p.y, 0, 0.5f, 0.5f});
    }
    HGrTexture texture = GrTextureCreateColor(argb);
    const uint32_t op = ARROW_OP;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr,
                                            ARROW_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleCloseIfOpen(texture);
    HGrGeoset geoset = GrGeosetCreate(uint32_t(vertices.size()), GR_FVF_POSITION | GR_FVF_TEXCOORD0,
                                      vertices.data(), uint32_t(indices.size()), indices.data(), 0);
    HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseIfOpen(geoset);
    HandleCloseIfOpen(material);
    if (!model)
        return;
    FrameAddModels(frameId, 1, &model, layer);
    HandleClose(model);
}

// Returns the id the caller should keep as hovered and touches the tooltip only when it changes.
// For a new nonzero id codedTip must be a terminated string; zero clears the tooltip if one was
// hovered.
uint32_t MapWindowHover(const MapWindowView& view, const FrameMouseMsg& mouse, uint32_t hovered,
                        uint32_t found, const char16_t* codedTip) {
    if (found == hovered)
        return hovered;
    if (found) {
        // The size counts bytes and includes the terminator: five characters take 12.
        const auto bytes =
            uint32_t((std::char_traits<char16_t>::length(codedTip) + 1) * sizeof(char16_t));
        FrameSetTooltip(view.frameId, 0, UiTipTextProc, codedTip, bytes);
        // Measured from the frame's upper left corner with y up, so downward is negative. In an
        // 800 by 600 view the middle, mouse (0, 0), gives 400 + 32 = 432 and 300 - 600 - 32 =
        // -332.
        const FramePoint offset = {(mouse.x + 1) / 2 * view.width + TIP_OFFSET,
                                   (mouse.y + 1) / 2 * view.height - view.height - TIP_OFFSET};
        FrameSetTooltipPlacement(view.frameId, TIP_ANCHOR, TIP_ANCHOR, offset);
        return found;
    }
    if (hovered)
        FrameClearTooltip(view.frameId);
    return 0;
}

// Handles in a first switch the messages that may come without an instance, and in a second those
// that need one. Consumed input returns early; the rest also goes on to the default procedure.
uint32_t MapWindow(const FrameMsgHdr* hdr, const void* arg, void* out) {
    MapWindowInstance* instance = hdr->frameId ? Instance(hdr) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        // The frame's style 0x40: the render call the map draws in and mouse points in -1..1,
        // whatever style its maker gave it.
        if (const auto* query = static_cast<const FrameBaseQueryMsg*>(arg); query && query->styles)
            *query->styles |= CLASS_FLAG;
        break;
    case FRAME_MSG_CREATE:
        OnCreate(hdr);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_DESTROY:
        // Returns right away because the local instance pointer no longer refers to a live object.
        OnDestroy(hdr);
        return FrameDefProc(hdr, arg, out);
    default:
        break;
    }
    if (!instance)
        return FrameDefProc(hdr, arg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(instance, *static_cast<const FrameMouseMsg*>(arg));
        return 1;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(instance, *static_cast<const FrameMouseMsg*>(arg));
        return 1;
    case FRAME_MSG_MOUSE_UP:
        // Releasing any button ends the drag, even if another is still held.
        if (instance->dragging) {
            instance->dragging = false;
            FrameResetCursor(instance->frameId);
        }
        return 1;
    case FRAME_MSG_MOUSE_WHEEL:
        OnWheel(instance, *static_cast<const FrameMouseMsg*>(arg));
        return 1;
    case FRAME_MSG_DROP:
        return OnDrop(instance, *static_cast<const FrameDragMsg*>(arg), false);
    case FRAME_MSG_DRAG_QUERY:
        return OnDrop(instance, *static_cast<const FrameDragMsg*>(arg), true);
    case FRAME_MSG_RENDER:
        OnRender(instance);
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if (paint && (paint->layers & (1u << CALLOUT_LAYER)) && instance->view->embedded)
            PaintCallout(instance, *paint);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameLayoutMsg*>(arg);
        // The clamp depends on this size, so the target is set again to bring the centre back
        // within the new limits.
        instance->width = instance->view->width = layout->clientWidth;
        instance->height = instance->view->height = layout->clientHeight;
        MapWindowView& view = *instance->view;
        MapWindowSetTarget(&view, {view.spring.target[0], view.spring.target[1]}, true);
        break;
    }
    case FRAME_MSG_RENDER_ALL:
        // Without an argument no time passes, but the followed position, overlays and arrow are
        // still brought up to date.
        MapWindowTick(instance, arg ? *static_cast<const float*>(arg) : 0);
        break;
    case GM_MAP_WINDOW_MSG_ANCHOR:
        if (arg)
            instance->anchor = *static_cast<const FramePoint*>(arg);
        return 1;
    default:
        // The lower bound is tested first so that the unsigned difference cannot wrap.
        if (hdr->msgId >= UI_GAME_EVENT_FIRST &&
            hdr->msgId - UI_GAME_EVENT_FIRST <= GAME_EVENT_LAST_ROUTED) {
            for (auto& overlay : instance->overlays)
                overlay->OnGameEvent(hdr->msgId - UI_GAME_EVENT_FIRST, arg);
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
