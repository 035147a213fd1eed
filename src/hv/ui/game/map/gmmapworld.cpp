// The world map screen's frame procedure, camera and states: created in the close view (or the
// overview of a large world when the player's place is unknown), it zooms out on a held press,
// zooms in toward a press in the overview, drags with the left or middle button and keeps the
// player's arrow, the quest marker and the embedded mission map in step with its camera.
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/game/map/gmmapworldint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/map/gmmapconst.h"
#include "hv/ui/game/map/gmmapctllocationtag.h"
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapinfo.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/map/gmmapviewint.h"
#include "hv/ui/game/map/gmmapwindow.h"

namespace {

// CreateChildren registers each of these with the frame, and OnGameEvent has a case for each. A
// new case there needs its event listed here as well.
constexpr uint32_t SCREEN_EVENTS[] = {
    EVENT_EXPLORED,     EVENT_GUILD_JOINED, EVENT_GUILD_LEFT,       EVENT_GUILD_HALL,
    EVENT_TERRITORY,    EVENT_QUEST_ADDED,  EVENT_QUEST_DESELECTED, EVENT_QUEST_MARKER,
    EVENT_QUEST_ACTIVE, EVENT_QUEST_REMOVED};
constexpr float WORLD_EXPLORED_REACH = 52.083332f; // 5000 game units in map pixels

constexpr uint32_t MOUSE_INPUT = 1 | 4 | 16; // left and middle buttons, hover
constexpr uint32_t BUTTON_LEFT = 0;
constexpr uint32_t BUTTON_MIDDLE = 2;
// Bits are numbered by button: left 0 and middle 2 give the mask 5.
constexpr uint32_t HELD_LEFT_OR_MIDDLE = 1u << BUTTON_LEFT | 1u << BUTTON_MIDDLE;
constexpr uint32_t TELEPORT_MODS = 2 | 4;
constexpr uint32_t KEY_FLAGS_TELEPORT = 0x29;
constexpr uint32_t KEY_FLAGS_MISSION_MAP = 4;

constexpr uint32_t CURSOR_CLOSE_VIEW = 52795;
constexpr uint32_t CURSOR_OVERVIEW = 52793;
constexpr uint32_t CURSOR_DRAG = 89821;
constexpr FramePoint CURSOR_HOT_SPOT = {11, 11};
constexpr FramePoint CURSOR_DRAG_HOT_SPOT = {6, 6};

constexpr uint32_t TEXT_HOME = 2;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr uint32_t TEXT_LEAVE = 512;
constexpr uint32_t TEXT_TITLE = 688;
constexpr uint32_t TEXT_TITLE_OBSERVING = 689;
constexpr uint32_t TEXT_TITLE_HINT = 698;
constexpr uint32_t TEXT_MISSION_MAP = 699;

constexpr uint32_t STYLE_CLOSE = 0x22100;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t WORLD_STYLE_TITLE = FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_CENTER;
constexpr uint32_t STYLE_EMBEDDED = 0x1300;
constexpr uint32_t TITLE_TEXT_STYLE = 8;
constexpr uint32_t EMBEDDED_DIALOG_FLAGS = UI_DLG_CLOSE | UI_DLG_NO_ESCAPE | UI_DLG_NO_PLACE_NOTICE;
constexpr uint32_t PLACE_BUTTONS =
    FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH;
constexpr uint32_t WORLD_EDGE_RIGHT = FRAME_MARGINS_RIGHT;
constexpr float BUTTON_INSET = 4;
constexpr float BUTTON_MIN_WIDTH = 120;
constexpr uint32_t MARGINS_MIN_WIDTH = 4;

constexpr uint32_t ARROW_FILE = 23867;
constexpr float ARROW_SIDE = 32;
constexpr uint32_t WORLD_ARROW_LAYER = 2450;
constexpr float FADE_QUICK = 0.08f;
constexpr float FADE_SLOW = 0.16f;

// A rectangle without width or height counts as empty, including the single-point one that
// WorldOnCreate makes from a mission's map point. An empty mission rectangle means the player
// cannot be placed.
bool Empty(const GmMapRect& r) {
    return !(r.x0 < r.x1 && r.y0 < r.y1);
}

bool AllZero(const GmMapRect& r) {
    return !r.x0 && !r.y0 && !r.x1 && !r.y1;
}

// Eases the zoom: the speed is 0 at both ends. 0.25 gives 0.15625, 0.5 gives 0.5 and 0.75 gives
// 0.84375.
float Smoothstep(float x) {
    return x * x * (3 - 2 * x);
}

const uint32_t* WorldRow(uint32_t mission) {
    return GmMapGetEnv().missionRow(mission);
}

// The frame's parameter holds the pointer stored by WorldOnCreate; it is null before creation and
// again after WorldOnDestroy.
WorldMapScreen* Screen(const FrameMsgHdr* hdr) {
    return reinterpret_cast<WorldMapScreen*>(*hdr->param);
}

uint32_t Child(const WorldMapScreen& screen, uint32_t code) {
    return FrameGetChild(screen.frameId, code);
}

// Art 0 gives the frame back its ordinary cursor.
void SetCursor(WorldMapScreen* screen, uint32_t art, FramePoint hotSpot) {
    screen->cursorArt = art;
    if (!art) {
        FrameResetCursor(screen->frameId);
        return;
    }
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(art, path);
    FrameSetCursorArt(screen->frameId, path, hotSpot);
}

void SetMarkerScale(WorldMapScreen* screen) {
    const GmMapRectF v = WorldMapGetVisibleRect(&screen->camera);
    // The close view shows one map pixel per frame pixel, which gives 1. An overview that spreads
    // 512 map pixels over a 1024-wide frame gives 0.5, and one that shrinks the map is held at 1.
    MapViewSetMarkerScale(screen->mapView, std::min(1.0f, (v.x1 - v.x0) / screen->camera.width));
}

// Jumps instead of gliding: current and target are set alike, so the spring has no way left to go.
// The clamp then moves both back inside the world if needed.
void SetCentre(WorldMapScreen* screen, const GmMapPoint& p) {
    UiSpring2& spring = screen->camera.spring;
    if (spring.current[0] != p.x || spring.current[1] != p.y || spring.target[0] != p.x ||
        spring.target[1] != p.y)
        screen->camera.valid = false;
    spring.target[0] = spring.current[0] = p.x;
    spring.target[1] = spring.current[1] = p.y;
    WorldMapClampTarget(&screen->camera, true);
}

// The rectangle the camera shows at z 1, whatever its z is at the moment.
GmMapRectF CloseViewAround(const WorldMapCamera& camera) {
    const float x = camera.spring.current[0], y = camera.spring.current[1];
    return {x - camera.width / 2, y - camera.height / 2, x + camera.width / 2,
            y + camera.height / 2};
}

// The arrow turns with the camera's horizontal view direction about the picture's centre.
void PlaceArrow(WorldMapScreen* screen) {
    const GmMapPoint p = WorldMapGetPlayerPos(*screen);
    // The focus is set before the early return, so the map view gets it even when there is no
    // arrow to place.
    MapViewSetFocus(screen->mapView, p);
    const uint32_t arrow = Child(*screen, WORLD_MAP_CHILD_ARROW);
    if (!arrow || Empty(screen->missionRect))
        return;
    const FramePoint at = WorldMapMapToFrame(&screen->camera, p);
    // Frame positions name a corner, so half the side is taken off: a player at (400, 300) puts
    // the arrow at (384, 284).
    FrameSetPos(arrow, {at.x - ARROW_SIDE / 2, at.y - ARROW_SIDE / 2});
    float eye[3] = {}, target[3] = {};
    float nx = 0, ny = 1;
    if (GmMapGetServices().getCameraView(eye, target)) {
        const float dx = target[0] - eye[0], dy = target[1] - eye[1];
        // A camera looking straight down has no horizontal direction. Its length would be 0 and
        // the division invalid, so the arrow keeps pointing up.
        if (dx != 0 || dy != 0) {
            const float scale = 1 / std::sqrt(dx * dx + dy * dy);
            nx = dx * scale;
            ny = dy * scale;
        }
    }
    // The matrix turns texture coordinates by (nx, ny), and the offsets keep the point (0.5, 0.5)
    // where it is. The default direction (0, 1) gives the identity.
    const CtlImageTexTransform transform = {
        0, {{ny, nx, 0, (1 - ny - nx) / 2}, {-nx, ny, 0, (1 + nx - ny) / 2}, {0, 0, 1, 0}}};
    const CtlImageTexTransforms transforms = {1, &transform};
    FrameSendMsg(arrow, CTL_IMAGE_MSG_SET_TEX_TRANSFORMS, &transforms, nullptr);
}

void PlaceMissionMap(WorldMapScreen* screen) {
    const uint32_t map = Child(*screen, WORLD_MAP_CHILD_EMBEDDED);
    if (!map || screen->mission >= MISSIONS)
        return;
    const uint32_t* row = WorldRow(screen->mission);
    // The popup gets its anchor, the mission's point on the world map, in this screen's frame
    // pixels, then its own rectangle. Both move with the camera, so this runs again after each
    // camera change.
    const FramePoint anchor =
        WorldMapMapToFrame(&screen->camera, {float(row[CONST_MISSION_WORD_MAP_X]),
                                             float(row[CONST_MISSION_WORD_MAP_Y])});
    FrameSendMsg(map, GM_MAP_WINDOW_MSG_ANCHOR, &anchor, nullptr);
    const GmMapRectF r = WorldMapGetMissionPopupRect(*screen);
    // Map y grows downward and frame y upward, so the rectangle's y1 becomes the lower edge and y0
    // the upper one.
    const FramePoint lowerLeft = WorldMapMapToFrame(&screen->camera, {r.x0, r.y1});
    const FramePoint upperRight = WorldMapMapToFrame(&screen->camera, {r.x1, r.y0});
    FrameSetRect(map, lowerLeft, {upperRight.x - lowerLeft.x, upperRight.y - lowerLeft.y});
    FrameInvalidate(map);
}

// Passes a new camera rectangle on to the map view and the icons. The query also marks the cached
// rectangle valid, which stops Tick from calling this again until the camera changes.
void ViewChanged(WorldMapScreen* screen) {
    const GmMapRectF v = WorldMapGetVisibleRect(&screen->camera);
    MapViewSetViewRect(screen->mapView, v);
    MapViewSetDrawRect(screen->mapView, v);
    WorldMapRefreshIcons(screen, true);
    WorldMapPlaceIcons(screen);
}

// One step of a zoom animation.
void AnimStep(WorldMapScreen* screen, float seconds) {
    // animTime is the finished share of the animation, held at 1, so a long frame ends the zoom
    // instead of overshooting.
    screen->animTime = std::min(1.0f, screen->animTime + seconds / WORLD_MAP_ANIM_SECONDS);
    const float t = screen->animTime;
    float z = screen->camera.z;
    const uint32_t arrow = Child(*screen, WORLD_MAP_CHILD_ARROW);
    if (screen->state == WORLD_MAP_ZOOMING_IN) {
        // Zooming in counts 2, 1, 0. Leaving step 2 at 40% switches the icons to the close look
        // (see WorldMapIconLook), and at 80% they and the arrow fade back in. The tests follow
        // each other, so one long frame can pass both steps.
        if (screen->animStep == 2 && t >= 0.4f)
            screen->animStep = 1;
        if (screen->animStep == 1 && t >= 0.8f) {
            screen->animStep = 0;
            WorldMapIconFade(screen, 0, 1, FADE_QUICK);
            if (arrow)
                FrameFade(arrow, 0, 1, FADE_QUICK, 0);
        }
        // The end sets z to exactly 1 and shows the mission map and its button again, which
        // ZoomOut had hidden.
        if (t >= 1) {
            screen->state = WORLD_MAP_CLOSE_VIEW;
            for (const uint32_t code : {WORLD_MAP_CHILD_EMBEDDED, WORLD_MAP_CHILD_MISSION_MAP})
                if (const uint32_t child = Child(*screen, code))
                    FrameShow(child, 1);
            WorldMapRefreshIcons(screen, true);
            SetCursor(screen, CURSOR_CLOSE_VIEW, CURSOR_HOT_SPOT);
            z = 1;
        } else {
            z = Smoothstep(t);
        }
    } else if (screen->state == WORLD_MAP_ZOOMING_OUT) {
        // Zooming out counts 0, 1, 2: at 20% the icons switch to the overview look and at 60% they
        // fade back in. The arrow is not faded in, since the overview does not show it.
        if (screen->animStep == 0 && t >= 0.2f)
            screen->animStep = 1;
        if (screen->animStep == 1 && t >= 0.6f) {
            screen->animStep = 2;
            WorldMapIconFade(screen, 0, 1, FADE_SLOW);
        }
        if (t >= 1) {
            screen->state = WORLD_MAP_OVERVIEW;
            SetCursor(screen, CURSOR_OVERVIEW, CURSOR_HOT_SPOT);
            z = 0;
        } else {
            // The same curve run backwards: after a quarter of the time z is still 0.84375.
            z = Smoothstep(1 - t);
        }
    }
    WorldMapIconFlags(screen);
    MapViewSetDetailBlend(screen->mapView, z);
    // z must be stored and the cached rectangle dropped before the calls below, since they all ask
    // for the visible rectangle.
    if (z != screen->camera.z) {
        screen->camera.z = z;
        screen->camera.valid = false;
    }
    SetMarkerScale(screen);
    WorldMapPlaceIcons(screen);
    PlaceArrow(screen);
    PlaceMissionMap(screen);
    MapViewSetDrawRect(screen->mapView, WorldMapGetVisibleRect(&screen->camera));
}

// Starts the way back to the overview, and AnimStep does the rest. The mission map and its button
// are hidden rather than destroyed, so the next zoom in can show them again.
void ZoomOut(WorldMapScreen* screen) {
    screen->state = WORLD_MAP_ZOOMING_OUT;
    for (const uint32_t code : {WORLD_MAP_CHILD_EMBEDDED, WORLD_MAP_CHILD_MISSION_MAP})
        if (const uint32_t child = Child(*screen, code))
            FrameShow(child, 0);
    screen->animTime = 0;
    screen->animStep = 0;
    WorldMapRefreshIcons(screen, false);
    WorldMapIconFlags(screen);
    WorldMapIconFade(screen, 1, 0, FADE_QUICK);
    if (const uint32_t arrow = Child(*screen, WORLD_MAP_CHILD_ARROW))
        FrameFade(arrow, 1, 0, FADE_QUICK, 0);
    if (const uint32_t panel = Child(*screen, WORLD_MAP_CHILD_PANEL)) {
        // The panel fades from whatever opacity it has, as it may still be fading in, and it is
        // disabled at once so that it takes no input meanwhile.
        FrameFade(panel, FrameGetOpacity(panel), 0, FADE_QUICK, 0);
        FrameEnable(panel, 0);
    }
}

// The order matters: the spring moves first, a stale camera is then passed on to map and icons,
// and only after that are the arrow and popup placed with the new rectangle.
void Tick(WorldMapScreen* screen, float seconds) {
    WorldMapCamera& camera = screen->camera;
    // Checked before the step: while the spring still has a way to go, the step will move the
    // camera, and the cached rectangle would be out of date.
    if (camera.spring.target[0] != camera.spring.current[0] ||
        camera.spring.target[1] != camera.spring.current[1])
        camera.valid = false;
    UiSpring2Step(&camera.spring, seconds);
    if (!camera.valid)
        ViewChanged(screen);
    // The player moves even while the camera rests, so the arrow is placed on every tick here.
    // During a drag WorldOnMouseMove does this, and in the overview there is nothing to place.
    if (screen->state == WORLD_MAP_CLOSE_VIEW) {
        PlaceArrow(screen);
        PlaceMissionMap(screen);
    } else if (screen->state == WORLD_MAP_ZOOMING_IN || screen->state == WORLD_MAP_ZOOMING_OUT) {
        AnimStep(screen, seconds);
    }
    MapViewUpdate(screen->mapView, seconds);
    MapViewSetOpacity(screen->mapView, FrameGetOpacity(screen->frameId));
}

// Mouse points come in as -1 to 1 across the frame: x 0 in a frame 800 wide is pixel 400.
FramePoint ToFramePixels(const WorldMapScreen& screen, const FrameMouseMsg& mouse) {
    return {(mouse.x + 1) / 2 * screen.camera.width, (mouse.y + 1) / 2 * screen.camera.height};
}

// A mouse point that is not a number would carry the camera off every map.
bool Finite(const FramePoint& point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// The hold timer has to go, or a long drag would turn into a zoom out. The open panel is destroyed
// as the map moves away beneath it.
void StartDrag(WorldMapScreen* screen) {
    FrameKillTimer(screen->frameId, WORLD_MAP_TIMER_HOLD);
    if (const uint32_t panel = Child(*screen, WORLD_MAP_CHILD_PANEL))
        FrameDestroy(panel);
    screen->state = WORLD_MAP_DRAGGING;
    WorldMapIconFlags(screen);
    SetCursor(screen, CURSOR_DRAG, CURSOR_DRAG_HOT_SPOT);
}

void WorldOnMouseDown(WorldMapScreen* screen, const FrameMouseMsg& mouse) {
    const FramePoint point = ToFramePixels(*screen, mouse);
    if (!Finite(point))
        return;
    if (screen->state == WORLD_MAP_OVERVIEW && mouse.button == BUTTON_LEFT) {
        screen->animTime = 0;
        screen->state = WORLD_MAP_ZOOMING_IN;
        screen->animStep = 2;
        WorldMapIconFlags(screen);
        // The pressed point is converted with z still 0, so it is the place seen in the overview.
        // It becomes the centre the zoom heads for, after clamping.
        SetCentre(screen, WorldMapFrameToMap(&screen->camera, point));
        // This is the rectangle the zoom ends on, not the wide one that is visible at this moment.
        MapViewSetViewRect(screen->mapView, CloseViewAround(screen->camera));
        WorldMapIconFade(screen, 1, 0, FADE_SLOW);
        return;
    }
    if (screen->state != WORLD_MAP_CLOSE_VIEW)
        return;
    // Holding the left button zooms out through the timer, and moving it far enough starts a drag.
    // The press point is kept to measure that distance; a world that cannot zoom keeps none, so it
    // is never dragged.
    if (mouse.button == BUTTON_LEFT && screen->zoomable) {
        FrameKillTimer(screen->frameId, WORLD_MAP_TIMER_HOLD);
        FrameSetTimer(screen->frameId, WORLD_MAP_TIMER_HOLD, WORLD_MAP_HOLD_SECONDS);
        screen->pressPoint = point;
    } else if (mouse.button == BUTTON_MIDDLE && screen->zoomable) {
        // The middle button has no second meaning, so it drags without waiting for a distance.
        StartDrag(screen);
    }
}

void WorldOnMouseMove(WorldMapScreen* screen, const FrameMouseMsg& mouse) {
    const FramePoint point = ToFramePixels(*screen, mouse);
    if (!Finite(point))
        return;
    // An infinite last position means the pointer has not been seen yet; taking the present one
    // makes the first movement zero.
    if (std::isinf(screen->lastMouse.x))
        screen->lastMouse = point;
    // Only a press the screen kept (a zoomable world's) turns into a drag.
    if (screen->state == WORLD_MAP_CLOSE_VIEW && (mouse.buttonState & 1u << BUTTON_LEFT) &&
        std::isfinite(screen->pressPoint.x)) {
        const float dx = point.x - screen->pressPoint.x, dy = point.y - screen->pressPoint.y;
        if (dx * dx + dy * dy >= WORLD_MAP_DRAG_PIXELS * WORLD_MAP_DRAG_PIXELS)
            StartDrag(screen);
    }
    if (screen->state == WORLD_MAP_DRAGGING || screen->state == WORLD_MAP_DRAGGING_TOO) {
        // Both points are converted with the same camera, before SetCentre changes it. Moving the
        // pointer 10 pixels right at z 1 moves the centre 10 to the left, so the land stays under
        // the pointer until the clamp stops it.
        const GmMapPoint from = WorldMapFrameToMap(&screen->camera, screen->lastMouse);
        const GmMapPoint to = WorldMapFrameToMap(&screen->camera, point);
        const UiSpring2& spring = screen->camera.spring;
        SetCentre(screen, {spring.current[0] + from.x - to.x, spring.current[1] + from.y - to.y});
        ViewChanged(screen);
        PlaceArrow(screen);
        PlaceMissionMap(screen);
    }
    // Stored last, because the drag above needs the previous position; WorldMapTeleportPoint reads
    // it too.
    screen->lastMouse = point;
}

void OnMouseUp(WorldMapScreen* screen, const FrameMouseMsg& mouse) {
    if (mouse.button == BUTTON_LEFT) {
        // A press released before the hold time is a click, not a zoom out.
        FrameKillTimer(screen->frameId, WORLD_MAP_TIMER_HOLD);
        // An infinite press point tells WorldOnMouseMove that no press is being held.
        screen->pressPoint = {INFINITY, INFINITY};
    }
    if (screen->state != WORLD_MAP_DRAGGING && screen->state != WORLD_MAP_DRAGGING_TOO)
        return;
    // With both buttons down, the drag lasts until the second one is released.
    if (mouse.buttonState & HELD_LEFT_OR_MIDDLE)
        return;
    screen->state = WORLD_MAP_CLOSE_VIEW;
    WorldMapIconFlags(screen);
    SetCursor(screen, screen->zoomable ? CURSOR_CLOSE_VIEW : 0, CURSOR_HOT_SPOT);
}

// A game master's hint only: the server decides whether the character may go there.
void Teleport(WorldMapScreen* screen) {
    float world[2];
    if (WorldMapTeleportPoint(screen, world))
        CharCliSendMapPoint({world[0], world[1], 0});
}

void OnKey(WorldMapScreen* screen, const FrameKeyMsg& key) {
    // Both modifier bits must be down. The role is tested again at the key press, as it may have
    // changed since the key was registered.
    if (key.key == WORLD_MAP_KEY_TELEPORT && (key.mods & TELEPORT_MODS) == TELEPORT_MODS &&
        MissionCliIsGameMaster() && !GmMapGetEnv().observer()) {
        Teleport(screen);
    } else if (key.key == WORLD_MAP_KEY_MISSION_MAP && screen->state == WORLD_MAP_CLOSE_VIEW &&
               Child(*screen, WORLD_MAP_CHILD_MISSION_MAP)) {
        WorldMapToggleMissionMap(screen);
    }
}

void Layout(WorldMapScreen* screen, float w, float h) {
    // The camera divides by both sides of the frame, so a frame without a size is left alone.
    if (w == 0 || h == 0)
        return;
    WorldMapCamera& camera = screen->camera;
    // The centre's limits depend on the frame's size, so a new size needs a new clamp; without it
    // a larger frame could show land beyond the world's edge.
    if (camera.width != w || camera.height != h) {
        camera.width = w;
        camera.height = h;
        camera.valid = false;
        WorldMapClampTarget(&camera, true);
    }
    const GmMapRectF v = WorldMapGetVisibleRect(&camera);
    MapViewSetDrawRect(screen->mapView, v);
    SetMarkerScale(screen);
    // The test relies on the order of the state constants: only states numbered below the overview
    // take the whole visible rectangle as the view rectangle.
    if (screen->state < WORLD_MAP_OVERVIEW)
        MapViewSetViewRect(screen->mapView, v);
    WorldMapRefreshIcons(screen, screen->state < WORLD_MAP_OVERVIEW);
    WorldMapPlaceIcons(screen);
    // The arrow and the embedded map follow the new size at once, not at the next tick.
    PlaceArrow(screen);
    PlaceMissionMap(screen);

    FrameRectF margins = {0, 0, w, h};
    FrameMarginsInset(BUTTON_INSET, WORLD_EDGE_RIGHT, &margins);
    float buttonsHeight = 0;
    // Each placed button takes its width from the shared margins, so the next one lands to its
    // left. The leave button exists only in guild halls, and a missing one takes no room.
    for (const uint32_t code : {WORLD_MAP_CHILD_CLOSE, WORLD_MAP_CHILD_LEAVE}) {
        const uint32_t button = Child(*screen, code);
        if (!button)
            continue;
        FrameMarginsParams params = {};
        params.inputMask = MARGINS_MIN_WIDTH;
        params.inputWidth = BUTTON_MIN_WIDTH;
        FramePlaceInMargins(button, PLACE_BUTTONS, &margins, &params);
        buttonsHeight = std::max(buttonsHeight, params.height);
    }
    if (const uint32_t title = Child(*screen, WORLD_MAP_CHILD_TITLE)) {
        const FramePoint size = FrameMeasure(title, {0, 0});
        const float x = (w - size.x) / 2;
        // The title is centred along the lower edge. In a frame 800 wide a title of 400 ends at
        // 600; if the buttons leave room only up to 550, it moves up by the tallest button's
        // height.
        FrameSetRect(title, {x, x + size.x > margins.x2 ? buttonsHeight : 0}, size);
    }
    if (const uint32_t button = Child(*screen, WORLD_MAP_CHILD_MISSION_MAP)) {
        const FramePoint size = FrameMeasure(button, {0, 0});
        FrameSetRect(button, {BUTTON_INSET, BUTTON_INSET},
                     {std::max(size.x, BUTTON_MIN_WIDTH), size.y});
    }
}

// Returns 0 only if the frame itself cannot be made. Without a material the arrow frame still
// exists, just without its picture.
uint32_t CreateArrow(uint32_t frameId) {
    const uint32_t arrow = FrameCreate(frameId, 0, WORLD_MAP_CHILD_ARROW, CtlImageProc, 0, nullptr);
    if (!arrow)
        return 0;
    FrameSetDepth(arrow, 1);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ARROW_FILE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const uint32_t op = ARROW_OP, layer = WORLD_ARROW_LAYER;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr,
                                            ARROW_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleCloseIfOpen(texture);
    const FramePoint size = {ARROW_SIDE, ARROW_SIDE}, origin = {0, 0};
    if (material)
        CtlImageSetImage(arrow, material, &size, &size, &origin);
    HandleCloseIfOpen(material);
    FrameSetRect(arrow, origin, size);
    return arrow;
}

std::u16string TitleText(const WorldMapScreen& screen) {
    std::u16string title;
    if (screen.mission < MISSIONS) {
        const std::u16string name = TextEncode(WorldRow(screen.mission)[CONST_MISSION_WORD_NAME]);
        title = TextEncodeParams(TEXT_TITLE, TEXT_PARAM_CODED1, name.c_str(), 0u);
    } else {
        title = TextEncode(TEXT_TITLE_OBSERVING);
    }
    title = TextAppend(title.c_str(), TEXT_HOME);
    return TextAppend(title.c_str(), TEXT_TITLE_HINT);
}

// Expects the camera, the mission rectangle and the map view to be set up already, since placing
// the arrow and opening the mission map both read them.
void CreateChildren(WorldMapScreen* screen, bool wantsMissionMap) {
    const uint32_t frameId = screen->frameId;
    const uint32_t arrow = CreateArrow(frameId);
    // Without a real mission rectangle the player's place is unknown, so the arrow exists but
    // stays hidden.
    if (arrow && Empty(screen->missionRect))
        FrameShow(arrow, 0);
    PlaceArrow(screen);
    if (const uint32_t title = FrameCreate(frameId, WORLD_STYLE_TITLE, WORLD_MAP_CHILD_TITLE,
                                           CtlTextProc, 0, nullptr)) {
        FrameAddClass(title, UiCtlTipProc, 0);
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        FrameSetDepth(title, 2);
        CtlTextSetText(title, TitleText(*screen).c_str());
    }
    FrameCreate(frameId, STYLE_CLOSE, WORLD_MAP_CHILD_CLOSE, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_CLOSE)), u"BtnClose");
    const bool hall = screen->mission < MISSIONS &&
                      WorldRow(screen->mission)[CONST_MISSION_WORD_TYPE] == GM_MAP_TYPE_GUILD_HALL;
    if (hall)
        FrameCreate(frameId, STYLE_BUTTON, WORLD_MAP_CHILD_LEAVE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_LEAVE)), u"BtnLeave");
    if (MissionCliIsGameMaster() && !GmMapGetEnv().observer())
        FrameRegisterKey(frameId, WORLD_MAP_KEY_TELEPORT, KEY_FLAGS_TELEPORT);
    FrameRegisterMsg(frameId, FRAME_MSG_TICK);
    for (const uint32_t event : SCREEN_EVENTS)
        FrameRegisterMsg(frameId, UI_GAME_EVENT_FIRST + event);
    // The key, the button and the saved choice below belong to missions that lie outside the drawn
    // world. Without the button, OnKey ignores the mission map key too.
    if (!wantsMissionMap)
        return;
    FrameRegisterKey(frameId, WORLD_MAP_KEY_MISSION_MAP, KEY_FLAGS_MISSION_MAP);
    FrameCreate(frameId, STYLE_BUTTON, WORLD_MAP_CHILD_MISSION_MAP, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_MISSION_MAP)), u"BtnMissionMap");
    // The map was open when the player last used it, so it opens again with the screen.
    if (PrefGetFlag(WORLD_MAP_PREF_MISSION_MAP))
        WorldMapOpenMissionMap(screen);
}

// Sets up the screen in a fixed order: world and camera, mission rectangle, first state and
// centre, quest marker, then the children, which read all of these.
void WorldOnCreate(const FrameMsgHdr* hdr, const void* arg) {
    ASSERTMSG(!*hdr->param, "the world map screen is created once");
    // WorldOnDestroy deletes this object. The pointer goes into the frame's parameter at once, so
    // messages sent during the rest of the creation already find the screen.
    auto* screen = new WorldMapScreen;
    *hdr->param = reinterpret_cast<uintptr_t>(screen);
    screen->frameId = hdr->frameId;
    const uintptr_t world = arg ? static_cast<const FrameCreateMsg*>(arg)->createParam : 0;
    // The game view names a world of the constant table; another number shows world 0.
    screen->world = world < WORLDS ? uint32_t(world) : 0;
    const ConstWorldRow* row = ConstWorldGetData(screen->world);
    WorldMapCamera& camera = screen->camera;
    camera.plane[0] = float(row->chunkCX * GM_MAP_CHUNK_PIXELS);
    camera.plane[1] = float(row->chunkCY * GM_MAP_CHUNK_PIXELS);
    camera.world = {row->originX, row->originY, row->originX + row->width,
                    row->originY + row->height};
    // Worlds without map images have no land to draw: the screen keeps its buttons and labels.
    if (screen->world < CONST_WORLD_IMAGE_WORLDS)
        screen->mapView = MapViewCreate(screen->world, MAP_VIEW_OPTION_DRIFT);
    FrameSetSuppressible(screen->frameId, 0);

    const GmMapEnv& env = GmMapGetEnv();
    bool showTrail = false, wantsMissionMap = false;
    const uint32_t mission = env.missionId();
    if (!env.observer() && mission < MISSIONS) {
        screen->mission = mission;
        const uint32_t* words = WorldRow(mission);
        GmMapRect r = GmMapGetMissionRect(mission);
        // A mission without a rectangle gets a single point at its map position. Empty still holds
        // for it, so no arrow is shown, but the test against the world's edge below has a y to
        // work with.
        if (AllZero(r)) {
            const uint32_t x = words[CONST_MISSION_WORD_MAP_X], y = words[CONST_MISSION_WORD_MAP_Y];
            r = {x, y, x, y};
        }
        screen->missionRect = r;
        showTrail = GmMapShowsExploredArea(env.mapKind(), words[CONST_MISSION_WORD_FLAGS]);
        // Set when the mission's rectangle starts below the world's lower edge: with the world
        // ending at y 4096, a mission at y 5000 is outside. Such a place is not on the drawn land,
        // so it can get the embedded map, provided it has a map point to anchor it to.
        screen->outsideWorld = camera.world.y1 < r.y0 ? 1 : 0;
        wantsMissionMap = screen->outsideWorld &&
                          (words[CONST_MISSION_WORD_MAP_X] || words[CONST_MISSION_WORD_MAP_Y]);
    }

    screen->zoomable =
        row->width > WORLD_MAP_ZOOMABLE_SIDE || row->height > WORLD_MAP_ZOOMABLE_SIDE;
    const GmMapPoint p = WorldMapGetPlayerPos(*screen);
    // WorldMapGetPlayerPos returns (0, 0) for an unknown place, so a coordinate practically at 0
    // on either axis counts as unknown.
    const bool placed = std::fabs(p.x) >= 0.0001f && std::fabs(p.y) >= 0.0001f;
    const GmMapPoint middle = {float(camera.world.x0 + camera.world.x1) / 2,
                               float(camera.world.y0 + camera.world.y1) / 2};
    if (screen->zoomable && !placed) {
        screen->state = WORLD_MAP_OVERVIEW;
        // z is written before SetCentre and before the first rectangle query, because the cached
        // rectangle is computed from it.
        camera.z = 0;
        MapViewSetDetailBlend(screen->mapView, 0);
        SetCentre(screen, middle);
        SetCursor(screen, CURSOR_OVERVIEW, CURSOR_HOT_SPOT);
    } else {
        screen->state = WORLD_MAP_CLOSE_VIEW;
        camera.z = 1;
        MapViewSetDetailBlend(screen->mapView, 1);
        SetCentre(screen, placed ? p : middle);
        if (screen->zoomable)
            SetCursor(screen, CURSOR_CLOSE_VIEW, CURSOR_HOT_SPOT);
    }
    SetMarkerScale(screen);
    MapViewSetMissionRect(screen->mapView, screen->missionRect);
    MapViewSetShowExplored(screen->mapView, showTrail ? 1 : 0);
    uint32_t quest = 0, questMission = GM_MAP_NO_MISSION;
    CharCliQuestMarker marker = {};
    if (CharCliQuestGetActive(&quest, &marker, &questMission)) {
        const float at[2] = {marker.x, marker.y};
        WorldMapSetQuestMarker(screen, quest, questMission, at);
    }
    CreateChildren(screen, wantsMissionMap);
}

// The screen is null if creation never ran. Clearing the parameter afterwards sends any later
// message for this frame to the default procedure.
void WorldOnDestroy(const FrameMsgHdr* hdr) {
    WorldMapScreen* screen = Screen(hdr);
    if (!screen)
        return;
    MapViewDestroy(screen->mapView);
    delete screen;
    *hdr->param = 0;
}

void OnQuestEvent(WorldMapScreen* screen, const CharCliQuestEvent* event) {
    if (!event)
        return;
    uint32_t active = 0, map = 0;
    CharCliQuestMarker marker;
    // News about a quest other than the active one is dropped; with no active quest the event's
    // own quest is shown.
    if (CharCliQuestGetActive(&active, &marker, &map) && active != event->id)
        return;
    const float at[2] = {event->marker.x, event->marker.y};
    WorldMapSetQuestMarker(screen, event->id, event->map, at);
}

void OnGameEvent(WorldMapScreen* screen, uint32_t event, const void* arg) {
    switch (event) {
    case EVENT_EXPLORED: {
        const GmMapPoint p = WorldMapGetPlayerPos(*screen);
        MapViewRefreshExplored(screen->mapView,
                               {p.x - WORLD_EXPLORED_REACH, p.y - WORLD_EXPLORED_REACH,
                                p.x + WORLD_EXPLORED_REACH, p.y + WORLD_EXPLORED_REACH});
        break;
    }
    case EVENT_GUILD_JOINED:
    case EVENT_GUILD_LEFT:
    case EVENT_GUILD_HALL:
        // Guild membership and hall changes can alter the set of icons, and newly made icons have
        // no position until they are placed.
        WorldMapRefreshIcons(screen, false);
        WorldMapPlaceIcons(screen);
        break;
    case EVENT_TERRITORY:
        MapViewRebuildTerritory(screen->mapView);
        break;
    case EVENT_QUEST_ADDED:
    case EVENT_QUEST_MARKER:
    case EVENT_QUEST_ACTIVE:
        OnQuestEvent(screen, static_cast<const CharCliQuestEvent*>(arg));
        break;
    case EVENT_QUEST_DESELECTED:
        MapViewClearQuest(screen->mapView);
        break;
    case EVENT_QUEST_REMOVED: {
        const auto* id = static_cast<const uint32_t*>(arg);
        // The map view is null for a world without images, so it is tested before its quest id is
        // read.
        if (id && screen->mapView && screen->mapView->questId == int32_t(*id))
            MapViewClearQuest(screen->mapView);
        break;
    }
    default:
        break;
    }
}

void WorldOnChildNotify(WorldMapScreen* screen, const FrameNotifyMsg& notify) {
    // The mission icons see a notice first, and one they handle goes no further.
    if (WorldMapIconsNotify(screen, notify))
        return;
    switch (notify.childCode) {
    case WORLD_MAP_CHILD_MISSION_MAP:
        if (notify.notifyId == FRAME_NOTIFY_EX)
            WorldMapToggleMissionMap(screen);
        break;
    case WORLD_MAP_CHILD_EMBEDDED:
        // The notice comes from the embedded map's own closing, so it is not destroyed from here;
        // only the arrow and the saved choice are put right.
        if (notify.notifyId == FRAME_NOTIFY_CLOSE)
            WorldMapCloseMissionMap(screen, false);
        break;
    default:
        break;
    }
}

uint32_t OnTimer(WorldMapScreen* screen, const FrameMsgTimer& timer) {
    if (timer.code == WORLD_MAP_TIMER_CLOSE) {
        // Closing by timer goes through a click on the button, so it takes the same path as a
        // click by the player.
        if (const uint32_t close = Child(*screen, WORLD_MAP_CHILD_CLOSE))
            FrameSendMsg(close, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    } else if (timer.code == WORLD_MAP_TIMER_HOLD && screen->state == WORLD_MAP_CLOSE_VIEW &&
               screen->zoomable) {
        // The state is tested when the timer fires, since a press may have turned into something
        // else while it was running.
        ZoomOut(screen);
    }
    return 1;
}

} // namespace

// Blends between the whole world at z 0 and one map pixel per frame pixel at z 1. For a world of
// 4096 x 2048 in a frame of 1024 x 512 the visible width is 4096 at z 0, 2560 at z 0.5 and 1024 at
// z 1. The result is cached until valid is cleared, so whoever changes the spring, the size or z
// must clear it.
GmMapRectF WorldMapGetVisibleRect(WorldMapCamera* camera) {
    if (camera->valid)
        return camera->visible;
    const GmMapRect& r = camera->world;
    const float w = camera->width, h = camera->height, z = camera->z;
    // Map pixels per frame pixel in the overview, taken from the frame's shorter side: 2048 / 512
    // = 4 in that example.
    const float s = w < h ? float(r.x1 - r.x0) / w : float(r.y1 - r.y0) / h;
    const float cx = camera->spring.current[0] * z + float(r.x0 + r.x1) / 2 * (1 - z);
    const float cy = camera->spring.current[1] * z + float(r.y0 + r.y1) / 2 * (1 - z);
    const float hw = (w * s * (1 - z) + z * w) / 2, hh = (h * s * (1 - z) + z * h) / 2;
    camera->visible = {cx - hw, cy - hh, cx + hw, cy + hh};
    camera->valid = true;
    return camera->visible;
}

// Keeps the close view inside the world, whatever z is now. On an axis from 0 to 1000 with 400
// visible, 100 becomes 200; with 1200 visible the centre is fixed at 500. Without immediate only
// the target moves and the spring glides there.
void WorldMapClampTarget(WorldMapCamera* camera, bool immediate) {
    const GmMapRect& r = camera->world;
    auto axis = [](float value, float extent, float low, float high) {
        // This also keeps the bounds for std::clamp in order, which it requires: past this point
        // the lower limit is below the upper one.
        if (extent >= high - low)
            return (low + high) / 2;
        return std::clamp(value, low + extent / 2, high - extent / 2);
    };
    UiSpring2& spring = camera->spring;
    const float x = axis(spring.target[0], camera->width, float(r.x0), float(r.x1));
    const float y = axis(spring.target[1], camera->height, float(r.y0), float(r.y1));
    if (x != spring.target[0] || y != spring.target[1])
        camera->valid = false;
    spring.target[0] = x;
    spring.target[1] = y;
    if (immediate && (spring.current[0] != x || spring.current[1] != y)) {
        spring.current[0] = x;
        spring.current[1] = y;
        camera->valid = false;
    }
}

// Frame y grows upward and map y downward: with y 100 to 700 visible, the frame's lower edge is
// map y 700. The frame needs a size, since both sides are divisors.
GmMapPoint WorldMapFrameToMap(WorldMapCamera* camera, const FramePoint& point) {
    const GmMapRectF v = WorldMapGetVisibleRect(camera);
    return {v.x0 + point.x / camera->width * (v.x1 - v.x0),
            v.y1 - point.y / camera->height * (v.y1 - v.y0)};
}

// The exact inverse of WorldMapFrameToMap, with the same flip of y.
FramePoint WorldMapMapToFrame(WorldMapCamera* camera, const GmMapPoint& point) {
    const GmMapRectF v = WorldMapGetVisibleRect(camera);
    return {(point.x - v.x0) / (v.x1 - v.x0) * camera->width,
            (v.y1 - point.y) / (v.y1 - v.y0) * camera->height};
}

// Turns the last mouse position into game units: first to map pixels, then relative to the mission
// rectangle's corner, whose x0 matches map[0] and whose y0 matches map[3], as game y grows upward.
// Returns false and leaves the output untouched if the mouse was never seen or there is no
// mission.
bool WorldMapTeleportPoint(WorldMapScreen* screen, float world[2]) {
    if (std::isinf(screen->lastMouse.x) || screen->mission >= MISSIONS)
        return false;
    const GmMapPoint p = WorldMapFrameToMap(&screen->camera, screen->lastMouse);
    const GmMapRect r = GmMapGetMissionRect(screen->mission);
    float map[4];
    GmMapGetEnv().mapRect(map);
    world[0] = (p.x - float(r.x0)) * GM_MAP_UNITS_PER_PIXEL + map[0];
    world[1] = map[3] - (p.y - float(r.y0)) * GM_MAP_UNITS_PER_PIXEL;
    return true;
}

// Takes the first place the row offers: the map point, the centre of the outpost rectangle, then
// that of the explored one. A rectangle of 10, 20, 30, 60 gives (20, 40). A row with none of them
// gives (0, 0).
GmMapPoint WorldMapGetMissionIconPos(uint32_t mission) {
    const uint32_t* row = WorldRow(mission);
    if (row[CONST_MISSION_WORD_MAP_X] || row[CONST_MISSION_WORD_MAP_Y])
        return {float(row[CONST_MISSION_WORD_MAP_X]), float(row[CONST_MISSION_WORD_MAP_Y])};
    for (const unsigned at : {CONST_MISSION_WORD_OUTPOST_RECT, CONST_MISSION_WORD_EXPLORE_RECT}) {
        const uint32_t* r = row + at;
        if (r[0] || r[1] || r[2] || r[3])
            return {float(r[0] + r[2]) / 2, float(r[1] + r[3]) / 2};
    }
    return {0, 0};
}

// (0, 0) stands for an unknown place: no mission rectangle, no focused agent, or an agent without
// a position. WorldOnCreate relies on this to choose its first view.
GmMapPoint WorldMapGetPlayerPos(const WorldMapScreen& screen) {
    const uint32_t agent = AvGetFocusAgent();
    float position[3] = {};
    if (Empty(screen.missionRect) || !agent || !AvValidate(agent) ||
        !AvGetPosition(agent, position))
        return {0, 0};
    return GmMapWorldToMap(screen.missionRect, position);
}

// Gives the popup's place in world map pixels, at the mission map's own size. It opens toward the
// middle of the world: a point in the left half gets it on its right, one in the right half on its
// left, and likewise up and down.
GmMapRectF WorldMapGetMissionPopupRect(const WorldMapScreen& screen) {
    if (screen.mission >= MISSIONS)
        return {};
    const uint32_t* row = WorldRow(screen.mission);
    const float px = float(row[CONST_MISSION_WORD_MAP_X]),
                py = float(row[CONST_MISSION_WORD_MAP_Y]);
    float map[4];
    GmMapGetEnv().mapRect(map);
    // A map rectangle with swapped edges would give a negative size; it counts as 0.
    const float w = std::max(0.0f, (map[2] - map[0]) / GM_MAP_UNITS_PER_PIXEL);
    const float h = std::max(0.0f, (map[3] - map[1]) / GM_MAP_UNITS_PER_PIXEL);
    const GmMapRect& r = screen.camera.world;
    const float x0 =
        px < float(r.x0 + r.x1) / 2 ? px + WORLD_MAP_POPUP_GAP : px - WORLD_MAP_POPUP_GAP - w;
    const float y0 =
        py < float(r.y0 + r.y1) / 2 ? py + WORLD_MAP_POPUP_GAP : py - WORLD_MAP_POPUP_GAP - h;
    return {x0, y0, x0 + w, y0 + h};
}

// The look changes during a zoom, after the old icons were told to fade out and before the new
// ones fade in. Zooming in keeps the overview look through step 2, and zooming out takes it from
// step 1 on.
uint32_t WorldMapIconLook(uint32_t state, uint32_t animStep) {
    const bool overview = state == WORLD_MAP_OVERVIEW ||
                          (state == WORLD_MAP_ZOOMING_IN && animStep == 2) ||
                          (state == WORLD_MAP_ZOOMING_OUT && (animStep == 1 || animStep == 2));
    return overview ? GM_MAP_LOOK_OVERVIEW : GM_MAP_LOOK_CLOSE;
}

// Icons take input only while the view is at rest, not during a zoom or a drag.
bool WorldMapIconsEnabled(uint32_t state) {
    return state == WORLD_MAP_CLOSE_VIEW || state == WORLD_MAP_OVERVIEW ||
           state == WORLD_MAP_CREATED;
}

void WorldMapOpenMissionMap(WorldMapScreen* screen) {
    if (Child(*screen, WORLD_MAP_CHILD_EMBEDDED))
        return;
    // The arrow gives way to the embedded map while that is open; WorldMapCloseMissionMap brings
    // it back.
    if (const uint32_t arrow = Child(*screen, WORLD_MAP_CHILD_ARROW))
        FrameShow(arrow, 0);
    const uint32_t map = FrameCreate(screen->frameId, STYLE_EMBEDDED, WORLD_MAP_CHILD_EMBEDDED,
                                     MapWindow, 0, nullptr);
    if (map) {
        FrameAddClass(map, UiCtlDlgProc, EMBEDDED_DIALOG_FLAGS);
        FrameSetDepth(map, 1);
        PlaceMissionMap(screen);
    }
    PrefSetFlag(WORLD_MAP_PREF_MISSION_MAP, 1);
    const GmMapRectF r = WorldMapGetMissionPopupRect(*screen);
    const GmMapPoint centre = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    const GmMapRectF v = WorldMapGetVisibleRect(&screen->camera);
    UiSpring2& spring = screen->camera.spring;
    // Only the popup's centre is tested, so a popup partly cut off by the edge does not move the
    // camera.
    const bool outside = centre.x < v.x0 || centre.x >= v.x1 || centre.y < v.y0 || centre.y >= v.y1;
    if (outside && (centre.x != spring.current[0] || centre.y != spring.current[1])) {
        spring.target[0] = centre.x;
        spring.target[1] = centre.y;
        // Not immediate, so the camera glides to the popup over the next ticks instead of jumping.
        WorldMapClampTarget(&screen->camera, false);
    }
}

void WorldMapCloseMissionMap(WorldMapScreen* screen, bool destroy) {
    if (destroy)
        if (const uint32_t map = Child(*screen, WORLD_MAP_CHILD_EMBEDDED))
            FrameDestroy(map);
    // The arrow returns only if the player can be placed, the same rule CreateChildren follows.
    if (const uint32_t arrow = Child(*screen, WORLD_MAP_CHILD_ARROW))
        FrameShow(arrow, Empty(screen->missionRect) ? 0 : 1);
    PrefSetFlag(WORLD_MAP_PREF_MISSION_MAP, 0);
}

void WorldMapToggleMissionMap(WorldMapScreen* screen) {
    if (Child(*screen, WORLD_MAP_CHILD_EMBEDDED))
        WorldMapCloseMissionMap(screen, true);
    else
        WorldMapOpenMissionMap(screen);
}

// Creation and destruction are handled before the screen pointer is read, as it does not exist
// before the one and is gone after the other. In the second switch a return ends the message,
// while a break still passes it to the default procedure.
uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        // The frame's style 0x40: the render call the map draws in and mouse points in -1..1,
        // whatever style its maker gave it.
        if (const auto* query = static_cast<const FrameBaseQueryMsg*>(arg); query && query->styles)
            *query->styles |= CLASS_FLAG;
        break;
    case FRAME_MSG_CREATE:
        WorldOnCreate(hdr, arg);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_DESTROY:
        WorldOnDestroy(hdr);
        return FrameDefProc(hdr, arg, out);
    default:
        break;
    }
    // A message without a frame, or for a frame that has no screen yet or any more, gets the
    // default handling only.
    WorldMapScreen* screen = hdr->frameId ? Screen(hdr) : nullptr;
    if (!screen)
        return FrameDefProc(hdr, arg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
        if (arg)
            OnKey(screen, *static_cast<const FrameKeyMsg*>(arg));
        return 1;
    case FRAME_MSG_MOUSE_DOWN:
        WorldOnMouseDown(screen, *static_cast<const FrameMouseMsg*>(arg));
        return 1;
    case FRAME_MSG_MOUSE_MOVE:
        WorldOnMouseMove(screen, *static_cast<const FrameMouseMsg*>(arg));
        return 1;
    case FRAME_MSG_MOUSE_UP:
        OnMouseUp(screen, *static_cast<const FrameMouseMsg*>(arg));
        return 1;
    case FRAME_MSG_CHILD_NOTIFY:
        WorldOnChildNotify(screen, *static_cast<const FrameNotifyMsg*>(arg));
        return 1;
    case FRAME_MSG_RENDER:
        // The quest marker is drawn after the land so that it lies on top.
        MapViewDraw(screen->mapView);
        MapViewDrawQuestMarker(screen->mapView);
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameLayoutMsg*>(arg);
        Layout(screen, layout->clientWidth, layout->clientHeight);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
        *measure->desired = {measure->availWidth, measure->availHeight};
        return 1;
    }
    case FRAME_MSG_TIMER:
        return OnTimer(screen, *static_cast<const FrameMsgTimer*>(arg));
    case FRAME_MSG_TICK:
        // A tick without data counts as 0 seconds: positions are refreshed, but no animation moves
        // on.
        Tick(screen, arg ? static_cast<const FrameTickMsg*>(arg)->raw : 0);
        break;
    case WORLD_MAP_MSG_INPUT:
        // The argument serves only as a switch: anything but null turns the mouse input on, and
        // null turns it off.
        if (arg)
            FrameSetMouseFlags(screen->frameId, MOUSE_INPUT, 0);
        else
            FrameSetMouseFlags(screen->frameId, 0, MOUSE_INPUT);
        return 1;
    default:
        // Game events are numbered from UI_GAME_EVENT_FIRST, and OnGameEvent expects the number
        // without that offset.
        if (hdr->msgId >= UI_GAME_EVENT_FIRST)
            OnGameEvent(screen, hdr->msgId - UI_GAME_EVENT_FIRST, arg);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
