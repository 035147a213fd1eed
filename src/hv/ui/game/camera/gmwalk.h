// Keyboard walking: the movement keys, the mouse buttons and a two-axis steering input become
// movement requests for the controlled character. No window: module-wide state on the game
// thread, driven by the game view (creation, ticks, keys, mouse) and by the core action bar.
// Everything but the key bookkeeping does nothing until a player id is enabled.
#pragma once

#include <cstdint>

#include "engine/map/mapapi.h"
#include "hv/char/cli/charcliapi.h"

// The key commands walking owns (registered with any modifiers).
enum GmWalkCommand : uint32_t {
    GM_WALK_SIDE_MINUS = 145,
    GM_WALK_SIDE_PLUS = 146,
    GM_WALK_TURN_PLUS = 162,
    GM_WALK_TURN_MINUS = 163,
    GM_WALK_BACKWARD = 172,
    GM_WALK_FORWARD = 173,
    GM_WALK_TURN_AROUND = 177,
    GM_WALK_AUTORUN = 183,
};

// Mouse source bits: the left button held on the playing screen, and the view's other buttons.
constexpr uint32_t GM_WALK_MOUSE_LEFT = 1;
constexpr uint32_t GM_WALK_MOUSE_RIGHT = 4; // mouse look
constexpr uint32_t GM_WALK_MOUSE_OTHER = 6;

// clang-format off
void     GmWalkEnable(uint32_t playerId);                         // reset, then drive this player
void     GmWalkDisable();                                         // reset; walking off
void     GmWalkReset();                                           // keys, mouse and camera modes; the player id is kept
void     GmWalkSetDoubleTap(bool on);                             // off also forgets pending taps
void     GmWalkRegisterKeys(uint32_t frame);                      // the eight commands above
void     GmWalkKeyDown(uint32_t command, uint32_t* handled);      // handled 0: not walking's
void     GmWalkKeyUp(uint32_t command, uint32_t* handled);
void     GmWalkTick(float seconds);                               // the per-tick update
void     GmWalkSetSteering(const float vector[2]);                // 0, 0: none
void     GmWalkMouseDownGround(const float point[2]);             // left click: walk to the ground there
void     GmWalkMouseDownElsewhere();                              // left button held off the ground
void     GmWalkMouseMove(const float point[2]);
void     GmWalkMouseButtons(uint32_t buttons, bool fromPress);    // the view's bits 1 and 2
void     GmWalkMouseUp();                                         // the left button released
void     GmWalkSuspend();                                         // another movement takes over
void     GmWalkStopAutorun();
void     GmWalkGoto(const MapPos& point);                         // the core action bar's walk-to
void     GmWalkTeleportToScreenPoint(const float point[2]);       // game masters: the ground there
void     GmWalkTeleportToMapPoint(uint32_t index);                // game masters: a map start point
bool     GmWalkIsCommandHeld(uint32_t command);                   // an OS key mapped to it is down
uint32_t GmWalkGetPlayerId();                                     // 0: walking is off
bool     GmWalkIsDoubleTap();
bool     GmWalkIsAutorun();
bool     GmWalkIsExternal();                                      // another movement holds the character
// clang-format on

// What walking reads and asks of the world, as one table of calls: the engine's by default, a
// recording one in the tests.
struct GmWalkWorld {
    uint32_t (*now)();                                    // ms
    bool (*agentPoint)(uint32_t playerId, MapPos* point); // false: no agent view
    void (*getFacing)(float facing[2]);
    void (*setFacing)(float x, float y);
    bool (*atRest)(uint32_t playerId); // no velocity, not moving
    bool (*castRay)(const float screen[2], float hit[3], uint32_t* plane); // false: no ground
    bool (*isCommandHeld)(uint32_t command);
    void (*getViewVector)(float vector[3]);
    bool (*isFreeLook)();
    void (*setCameraMode)(uint32_t request, uint32_t value);
    void (*noteTurn)();
    void (*walkDirection)(const float unit[2], float distance, float forward, float side,
                          bool send);
    void (*walkToPoint)(const CharCliMapPos& point);
    void (*rotate)(float turn);
    void (*stop)();
    void (*sendMapPoint)(const CharCliMapPos& point);
    void (*showTargetCursor)(const float point[3]);
    const MapMissionStart* (*missionPoint)(uint32_t index);
};

// clang-format off
void     GmWalkSetWorldForTest(const GmWalkWorld* world);         // null: the engine's
// clang-format on
