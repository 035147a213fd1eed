// The game view's shared state and child codes: one game view exists at a time, so its state
// is module-level. The frame (gmview), its dialogs (gmdialogs), input (gmviewinput) and event
// routing (gmviewevents) all work on this one record.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frameapi.h"

struct GmWindowsRecord;

// Child codes of the game view; codes below GM_CONTROL_DIRECTLY_MAPPED_TERM name one window.
enum GmViewControl : uint32_t {
    GM_CONTROL_ANIM_MONITOR = 0,
    GM_CONTROL_CINEMATIC_EFFECTS = 1,
    GM_CONTROL_SKILL_LIST_A = 2,
    GM_CONTROL_SKILL_LIST_B = 3,
    GM_CONTROL_ERROR_TEXT = 4,
    GM_CONTROL_FOREIGN = 6, // made by someone else; only its existence and notification 6 matter
    GM_CONTROL_PERF = 7,
    GM_CONTROL_QUEST_COMPLETE = 8,
    GM_CONTROL_OVERLAY = 9,
    GM_CONTROL_BOOK = 10,
    GM_CONTROL_BUNDLE = 11,
    GM_CONTROL_CHAT = 12,
    GM_CONTROL_COMPASS = 13,
    GM_CONTROL_DAMAGE_MONITOR = 14,
    GM_CONTROL_CLOCK = 15,
    GM_CONTROL_DEV_SOUND = 16,
    GM_CONTROL_DEV_TEXT = 17,
    GM_CONTROL_DIALOG_FIRST = 18, // floating dialog i is child 18 + i
    GM_CONTROL_DIALOG_LAST = 74,
    GM_CONTROL_EFFECTS = 75,
    GM_CONTROL_DISTRICT = 76,
    GM_CONTROL_DOWNLOAD_STATUS = 77,
    GM_CONTROL_LEVEL_PROGRESS = 79,
    GM_CONTROL_MISSION_PROGRESS = 84,
    GM_CONTROL_MISSION_STATUS = 85,
    GM_CONTROL_OBSERVE_AUTO = 86,
    GM_CONTROL_LEAVE_BOX = 87,
    GM_CONTROL_OBSERVED_PARTIES = 88,
    GM_CONTROL_PARTY_MAIN = 89,
    GM_CONTROL_PARTY_REDIRECT = 90,
    GM_CONTROL_ITEM_USE_BOX = 91,
    GM_CONTROL_NPC_DIALOGUE_1 = 92,
    GM_CONTROL_NPC_DIALOGUE_2 = 93,
    GM_CONTROL_BLURB = 94,
    GM_CONTROL_HINT = 95,
    GM_CONTROL_NOTIFY_TEXT = 96,
    GM_CONTROL_UNLOCK_BLURB = 97,
    GM_CONTROL_TOOL_USE_BOX_A = 98,
    GM_CONTROL_TOOL_USE_BOX_B = 99,
    GM_CONTROL_SCORE_SUMMARY = 100,
    GM_CONTROL_SKILL_BAR = 101,
    GM_CONTROL_SKILL_MONITOR = 102,
    GM_CONTROL_SKILL_UPKEEP = 103,
    GM_CONTROL_SKILL_WARMUP = 104,
    GM_CONTROL_GOLD_AMOUNT = 105,
    GM_CONTROL_ITEM_SPLIT_A = 106,
    GM_CONTROL_ITEM_SPLIT_B = 107,
    GM_CONTROL_STAT_ENERGY = 108,
    GM_CONTROL_STAT_HEALTH = 109,
    GM_CONTROL_START_MENU = 110,
    GM_CONTROL_TARGET = 111,
    GM_CONTROL_TRADE_BUTTON = 112,
    GM_CONTROL_WEAPON_BAR = 113,
    GM_CONTROL_START_MENU_WINDOW_FIRST = 114, // start-menu item n's window is 114 + n
    GM_CONTROL_START_MENU_WINDOW_LAST = 130,
    GM_CONTROL_WORLD_MAP = 133,
    GM_CONTROL_DIRECTLY_MAPPED_TERM = 134,
    GM_CONTROL_PARTY_SPAWNED = 134,
    GM_CONTROL_PROMOTION = 270,
    GM_CONTROL_RANGE_FLOATER = 0x1000000, // plus an agent id
    GM_CONTROL_RANGE_MONOLOG = 0x2000000,
    GM_CONTROL_RANGE_NAME = 0x3000000,
    GM_CONTROL_RANGE_PARTY_ADVERT = 0x4000000,
};

// View flags.
enum GmViewFlag : uint32_t {
    GM_VIEW_HOVER_PENDING = 0x1,
    GM_VIEW_HOVER_SUPPLIED = 0x2, // a window names the hover agent
    GM_VIEW_SKILL_ECHO = 0x4,
    GM_VIEW_EXAMINE = 0x8,
    GM_VIEW_LABELS_MADE = 0x10,
    GM_VIEW_STARTED_HIDDEN = 0x20,
    GM_VIEW_LABELS_SUPPRESSED = 0x40,
    GM_VIEW_PREF_21_OFF = 0x80,
    GM_VIEW_OVER_SCENE = 0x100,
    GM_VIEW_ITEM_DRAG = 0x200,
    GM_VIEW_PREF_23_OFF = 0x400,
    GM_VIEW_REFLECTIONS = 0x800,
    GM_VIEW_POSTFX = 0x1000,
    GM_VIEW_ALLY_NAMES = 0x4000,
    GM_VIEW_ENEMY_NAMES = 0x8000,
    GM_VIEW_ACTIONS_SUPPRESSED = 0x10000,
    GM_VIEW_CONCISE_TOGGLE = 0x20000,
    GM_VIEW_SCORE_RAISED = 0x40000,
    GM_VIEW_WORLD_MAP_FULL = 0x80000,
};

// Show types: each hides a child on its own; a child shows when none hides it.
enum GmViewShowType : uint32_t {
    GM_SHOW_STATE = 0,
    GM_SHOW_INTERFACE = 1,
    GM_SHOW_WORLD_MAP = 2,
    GM_SHOW_CUSTOMIZE = 3,
    GM_SHOW_TYPES = 4,
};

// World map user values.
enum GmWorldMapState : uint32_t {
    GM_WORLD_MAP_OPENING = 0,
    GM_WORLD_MAP_CLOSED = 1,
    GM_WORLD_MAP_FULL = 2,
};

// Customisable HUD windows: player and observer tables; placement handles follow from 135.
constexpr uint32_t GM_CUSTOMIZE_PLAYER_COUNT = 26;
constexpr uint32_t GM_CUSTOMIZE_OBSERVER_COUNT = 9;
constexpr uint32_t GM_CUSTOMIZE_FIRST_PLACE_CODE = 135;

// Game events and messages of the frame itself.
constexpr uint32_t GM_MSG_VIEW_LEFT = 0x1000009B; // {0, 0}: the view is gone
constexpr uint32_t GM_CTL_MSG_AGENT = 70;         // HUD windows: the agent they show
constexpr uint32_t GM_CTL_MSG_SKILL_BAR_AGENT = 71;
constexpr uint32_t GM_TIMER_ERROR_FADE = 0;
constexpr uint32_t GM_TIMER_WORLD_MAP_FULL = 1;

// Steps of the per-frame work, in the order one frame runs them, for tests that record them.
enum class GmViewStep : uint32_t {
    TickWalk,
    TickAgents,
    TickMissionClock,
    DownloadPump,
    QueueFlush,
    CameraUpdate,
    CameraApply,
    AgentCamera,
    AgentTexts,
    PersonNotices,
    Random,
    ModelTime,
    MapUpdate,
    CollectModels,
    HoverPick,
    Reflection,
    MapDraw,
    PostProcess,
};
using GmViewStepTrace = void (*)(GmViewStep step);

struct GmViewState {
    uint32_t frame; // the game view's frame id; 0 while none exists
    uint32_t flags; // GmViewFlag
    uint8_t hiddenBits[GM_CONTROL_DIRECTLY_MAPPED_TERM]; // one bit per show type
    float mousePos[2];
    float eye[3];
    float target[3];
    float fov;
    float layoutSize[2];
    TArray<HandleRec*> reflectionList; // filled by the render pass, handed to post-processing
    TArray<HandleRec*> drawList;
    uint32_t postFxLevel;     // the map draw's clear colour for post-processing
    float misclickCount;      // decays by the elapsed seconds, never below 0
    uint32_t hoverFrameCount; // renders; hover picking on every fourth
    uint32_t lastHoverKind;   // the kind whose cursor shows
    uint32_t lastTradeCloseMs;
    uint32_t vendorAgent;
    int32_t spawnedPartyCount;
    uint32_t pendingUpgrade[4];
    uint32_t itemUseSource;
    uint32_t itemUseTool;
};

// clang-format off
GmViewState& GmViewGetState();
uint32_t     GmViewGetFrame();                           // 0 while no game view exists
void         GmViewShowControl(uint32_t frame, uint32_t code, bool show, uint32_t showType);
void         GmViewShowAll(uint32_t frame, uint32_t showType, bool show); // types 1 and 2
uint32_t     GmViewRangeCode(uint32_t base, uint32_t code); // a ranged child's code
void         GmViewGetSize(float* width, float* height);  // from the last layout
bool         GmViewIsObserving();                        // the map was loaded to watch
void         GmViewResetState(uint32_t frame);           // at creation, before the HUD
void         GmViewCreateHud(uint32_t frame);            // the observer's or the player's
void         GmViewCreatePlayerHud(uint32_t frame);
void         GmViewCreateStartMenuWindows(uint32_t frame); // the items that want a window
void         GmViewGetCustomization(uint32_t frame, GmWindowsRecord* record); // event 0x10000169
void         GmViewApplyCustomization(uint32_t frame, uint32_t index); // placement and show type 3
void         GmViewOnWindowPrefChanged(uint32_t frame, uint32_t windowPref);   // event 0x10000141
void         GmViewApplyNameFilter();                   // from flags 0x4000 and 0x8000
// A hero with ten or more unspent points, more than half its total, says so.
void         GmViewHeroAttributeReminder(uint32_t heroId, uint32_t agent);
// A hero (or, without a name of its own, its agent) says a coded text on the speech channel.
void         GmViewAgentSay(uint32_t heroId, uint32_t agent, const char16_t* codedMessage);
// The view's look-at and perspective; an invalid frustum leaves an identity view transform.
void         GmViewApplyCamera(uint32_t frame, const float eye[3], const float target[3], float fov);
void         GmViewTick(const FrameTickMsg& msg);        // walking, the agents, the mission clock
void         GmViewPreRender(uint32_t frame, const FrameUpdateMsg& msg); // the camera handed on
void         GmViewRender(uint32_t frame, float elapsed); // the render broadcast's work
void         GmViewCustomDraw();                         // the scene through post-processing
void         GmViewForgetCamera();                       // the view is gone
void         GmViewSetStepTrace(GmViewStepTrace trace);  // tests; null: none
// clang-format on
