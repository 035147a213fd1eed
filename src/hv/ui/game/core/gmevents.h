// The game events and messages of the playing screen that the game view routes and the windows
// below it send or answer, named once here so every window reaches the view through its events
// and never through its headers.
#pragma once

#include <cstdint>

// Game events of selection requests: a click on the world, an agent text or a status bar.
constexpr uint32_t GM_MSG_SELECT_AGENT = 0x100000B1;  // UiMsgGameSelect {flags, agent}

struct UiMsgGameSelect {
    enum : uint32_t {
        FLAG_DBL_CLICK = 1,
        FLAG_DUE_TO_CLICK = 2,
        FLAG_NO_INTERACT = 4, // target only
    };
    uint32_t flags;
    uint32_t id;
};

// Drag kinds of the windows that start drags; the drag data is words, its first the value.
enum GmDragKind : uint32_t {
    GM_DRAG_COMPASS = 0,
    GM_DRAG_GOLD = 3,
    GM_DRAG_ITEM = 5,
    GM_DRAG_BAG = 6,
    GM_DRAG_KIND_7 = 7,
    GM_DRAG_SKILL = 8, // {skill, agent, slot}
    GM_DRAG_KIND_9 = 9,
    GM_DRAG_KIND_10 = 10,
    GM_DRAG_TOOL = 15,
};

// Game events of texts, agents, camera, selection and visibility that the view's first routing
// (gmviewevents) subscribes; the clients and the agent view name the rest in their own headers.
constexpr uint32_t GM_EVENT_TEXT_REMOVED = 0x1000000E;       // the code itself
constexpr uint32_t GM_EVENT_NUMBER_REMOVED = 0x10000010;     // the code itself
constexpr uint32_t GM_EVENT_FLOAT_TEXT_REMOVED = 0x10000012; // the code itself
constexpr uint32_t GM_EVENT_ANIM_REPORT = 0x10000015;        // sent to the view, not broadcast
constexpr uint32_t GM_EVENT_SPEECH_REMOVED = 0x10000018;     // the code itself
constexpr uint32_t GM_EVENT_NAME_REFRESH = 0x1000001C;       // to one name text: its label changed
constexpr uint32_t GM_EVENT_SKILL_ECHO_FIRST = 0x10000023;   // {agent, skill}: canceled, executed,
constexpr uint32_t GM_EVENT_CAMERA_FOCUS_BEGIN = 0x1000008B; // none
constexpr uint32_t GM_EVENT_NOTIFY_TEXT = 0x100000A0;        // GmNotifyTextEvent
constexpr uint32_t GM_EVENT_HOVER_SUPPLIED = 0x10000185;     // the agent itself; 0: none
constexpr uint32_t GM_EVENT_EXAMINE_TOGGLE = 0x10000192;     // none; game masters only
constexpr uint32_t GM_EVENT_ACTIONS_SUPPRESSED = 0x1000019B; // out: uint32_t, 1 while suppressed

// Game events the view's second routing (gmviewroute) handles that no client names; the clients'
// own names serve the others.
enum : uint32_t {
    GM_EVENT_AUTO_TOURN = 0x10000041, // record
    GM_EVENT_FEAT_BOARD = 0x10000042, // record
    GM_EVENT_HAIR_STYLE = 0x10000043,
    GM_EVENT_MERCENARIES = 0x10000044,
    GM_EVENT_GUILD_HALL = 0x10000045,
    GM_EVENT_CHAT_RECORD = 0x10000090,      // record
    GM_EVENT_CREDITS_ROLL = 0x10000097,     // {chapter}
    GM_EVENT_ITEM_USE_PENDING = 0x10000100, // {source item, tool}
    GM_EVENT_PROMOTION_FIRST = 0x10000144,  // three kinds, record
    GM_EVENT_AUTO_TOURN_TOGGLE = 0x1000016A,
    GM_EVENT_CREDITS_BROWSER = 0x1000016B,
    GM_EVENT_AUTO_TOURN_OPEN = 0x10000187, // record
    GM_EVENT_DECK_BUILDER = 0x1000018D,    // value
    GM_EVENT_DYE = 0x10000190,             // record
    GM_EVENT_HAIR_STYLE_B = 0x10000193,
    GM_EVENT_COMMANDER_CLOSE = 0x10000197,   // hero id
    GM_EVENT_COMMANDER_OPEN = 0x10000198,    // hero id
    GM_EVENT_ITEM_USE_ON_AGENT = 0x1000019D, // {item, agent}
    GM_EVENT_ITEM_DROP_ON_BAG = 0x1000019E,  // {item, bag, slot, split}
    GM_EVENT_TRADE_REQUEST = 0x100001A0,     // agent id
    GM_EVENT_UPGRADE_TARGET = 0x100001A1,    // {_, b, a, d}
    GM_EVENT_PARTY_BATTLE = 0x100001A3,      // open flag
    GM_EVENT_PARTY_SEARCH = 0x100001A8,
    GM_EVENT_PET_CLOSE = 0x100001AA,       // pet agent
    GM_EVENT_PET_OPEN = 0x100001AD,        // pet agent
    GM_EVENT_LEAVE_CONFIRMED = 0x10000178, // broadcast
    GM_EVENT_ITEM_ACQUIRED = 0x100000F4,   // {item}: the first item of a new player
};
