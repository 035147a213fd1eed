// Inside the world map screen: its camera (a spring around a centre, blended between the close
// view and the overview), its record and the steps the screen and its icons share, each reachable
// from tests. Map pixels grow east and south; frame pixels grow east and north from the frame's
// lower-left corner.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "engine/frame/frameapi.h"
#include "hv/ui/game/map/gmmaphelpers.h"
#include "hv/ui/game/map/gmmapview.h"

constexpr float WORLD_MAP_SMOOTHING = 0.25f;
constexpr float WORLD_MAP_ZOOMABLE_SIDE = 2048; // a larger world zooms out and drags
constexpr float WORLD_MAP_ANIM_SECONDS = 0.4f;
constexpr float WORLD_MAP_HOLD_SECONDS = 0.2f;  // a held press zooms out
constexpr float WORLD_MAP_CLOSE_SECONDS = 0.5f; // after a travel request
constexpr float WORLD_MAP_DRAG_PIXELS = 3;
constexpr float WORLD_MAP_POPUP_GAP = 28; // map pixels between a mission and its popup
constexpr float WORLD_MAP_PANEL_GAP = 28; // frame pixels between an anchor and the panel
constexpr float WORLD_MAP_NEAR_X = 200;   // frame pixels around the view for icons
constexpr float WORLD_MAP_NEAR_Y = 100;

// Timers.
constexpr uint32_t WORLD_MAP_TIMER_CLOSE = 0;
constexpr uint32_t WORLD_MAP_TIMER_HOLD = 1;

enum WorldMapState : uint32_t {
    WORLD_MAP_DRAGGING = 0,
    WORLD_MAP_DRAGGING_TOO = 1, // never entered; treated as dragging
    WORLD_MAP_CLOSE_VIEW = 2,
    WORLD_MAP_OVERVIEW = 3,
    WORLD_MAP_ZOOMING_IN = 4,
    WORLD_MAP_ZOOMING_OUT = 5,
    WORLD_MAP_CREATED = 6,
};

struct WorldMapCamera {
    UiSpring2 spring = {WORLD_MAP_SMOOTHING, {}, {}, {}};
    float width = 1, height = 1; // the frame
    float z = 1;                 // 1 close view, 0 overview
    GmMapRectF visible = {};
    bool valid = false;
    float plane[2] = {};  // chunkCX x 512, chunkCY x 512
    GmMapRect world = {}; // the world's land
};

struct WorldMapScreen {
    uint32_t frameId = 0;
    uint32_t world = 0;
    uint32_t zoomable = 0;
    FramePoint pressPoint = {INFINITY, INFINITY};
    WorldMapCamera camera;
    FramePoint lastMouse = {INFINITY, INFINITY};
    MapView* mapView = nullptr;
    uint32_t outsideWorld = 0;
    uint32_t state = WORLD_MAP_CREATED;
    float animTime = 1;
    GmMapRect missionRect = {}; // all zero while observing
    uint32_t animStep = 3;
    uint32_t mission = GM_MAP_NO_MISSION; // the current mission
    uint32_t cursorArt = 0;               // the art file of the cursor set last; 0 none
};

// clang-format off
GmMapRectF WorldMapGetVisibleRect(WorldMapCamera* camera);  // cached until invalidated
void       WorldMapClampTarget(WorldMapCamera* camera, bool immediate);
GmMapPoint WorldMapFrameToMap(WorldMapCamera* camera, const FramePoint& point);
FramePoint WorldMapMapToFrame(WorldMapCamera* camera, const GmMapPoint& point);
GmMapPoint WorldMapGetMissionIconPos(uint32_t mission);      // the map position, else a centre
GmMapPoint WorldMapGetPlayerPos(const WorldMapScreen& screen); // (0, 0) when unknown
// The game-world point under the last mouse position over the mission; false without either.
bool       WorldMapTeleportPoint(WorldMapScreen* screen, float world[2]);
// Where the embedded map of the current mission goes beside its map position (map pixels).
GmMapRectF WorldMapGetMissionPopupRect(const WorldMapScreen& screen);
uint32_t   WorldMapIconLook(uint32_t state, uint32_t animStep); // GM_MAP_LOOK_*
bool       WorldMapIconsEnabled(uint32_t state);

// Icons and travel.
void       WorldMapRefreshIcons(WorldMapScreen* screen, bool nearOnly);
void       WorldMapPlaceIcon(WorldMapScreen* screen, uint32_t icon);
void       WorldMapPlaceIcons(WorldMapScreen* screen);
// The panel's lower-left corner beside its anchor, away from the frame's nearer edges.
FramePoint WorldMapPanelPos(const FramePoint& anchor, const FramePoint& size,
                            const FramePoint& frame);
void       WorldMapIconFlags(WorldMapScreen* screen);        // look and enabling by the state
void       WorldMapIconFade(WorldMapScreen* screen, float from, float to, float seconds);
void       WorldMapRequestTravel(WorldMapScreen* screen, uint32_t mission, int32_t territory,
                                 uint32_t language, uint32_t district);
void       WorldMapSetQuestMarker(WorldMapScreen* screen, uint32_t quest, uint32_t mission,
                                  const float position[2]);
// A child's notification in the icons' and travel's share; false when it is not theirs.
bool       WorldMapIconsNotify(WorldMapScreen* screen, const FrameNotifyMsg& notify);
// The embedded map of the current mission.
void       WorldMapOpenMissionMap(WorldMapScreen* screen);
void       WorldMapCloseMissionMap(WorldMapScreen* screen, bool destroy);
void       WorldMapToggleMissionMap(WorldMapScreen* screen);
// clang-format on
