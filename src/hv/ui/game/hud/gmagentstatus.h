// The agent status bar: the small window that shows one agent with its name in its colour, an
// optional health and energy bar with numbers and regeneration marks, a status dot, a party
// flag icon and an action frame. The playing screen's own health and energy bars, the target
// frame, the party rows and the commanders use it; a click asks the game view to select (and
// on a double click to interact with) the agent.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"
#include "hv/agentview/avapi.h"

// Control messages.
constexpr uint32_t GM_AGENT_STATUS_MSG_SET_AGENT = 70;    // arg: agent id
constexpr uint32_t GM_AGENT_STATUS_MSG_ENABLE = 71;       // arg: nonzero enables
constexpr uint32_t GM_AGENT_STATUS_MSG_SET_PLAYER = 72;   // arg: player id
constexpr uint32_t GM_AGENT_STATUS_MSG_SET_TARGETED = 73; // arg: nonzero targets
constexpr uint32_t GM_AGENT_STATUS_MSG_NAME_A = 74;       // arg: passed to the name's 75
constexpr uint32_t GM_AGENT_STATUS_MSG_NAME_B = 75;       // arg: passed to the name's 76
constexpr uint32_t GM_AGENT_STATUS_NOTIFY_SELECTED = 6;   // param 1: selected in an outpost

// Styles.
constexpr uint32_t AGENT_STATUS_STYLE_NO_DOT = 0x1000;
constexpr uint32_t AGENT_STATUS_STYLE_LARGE = 0x2000;
constexpr uint32_t AGENT_STATUS_STYLE_ACTION = 0x4000;
constexpr uint32_t AGENT_STATUS_STYLE_HIGHLIGHT = 0x8000;
constexpr uint32_t AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000;
constexpr uint32_t AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000;
constexpr uint32_t AGENT_STATUS_STYLE_WATCH_VIEW = 0x40000;
constexpr uint32_t AGENT_STATUS_STYLE_NUMERIC = 0x80000;
constexpr uint32_t AGENT_STATUS_STYLE_ALLEGIANCE = 0x100000;
constexpr uint32_t AGENT_STATUS_STYLE_FAINT = 0x200000;
constexpr uint32_t AGENT_STATUS_STYLE_FULL_WITHOUT_DATA = 0x400000;

// State flags.
constexpr uint32_t AGENT_STATUS_DEAD = 0x1;
constexpr uint32_t AGENT_STATUS_DISABLED = 0x2;
constexpr uint32_t AGENT_STATUS_HOVER = 0x4;
constexpr uint32_t AGENT_STATUS_VIEW_GONE = 0x8;
constexpr uint32_t AGENT_STATUS_TARGETED = 0x10;

// Children.
constexpr uint32_t GM_AGENT_STATUS_ACTION = 0;
constexpr uint32_t GM_AGENT_STATUS_PARTY_FLAG = 1;
constexpr uint32_t GM_AGENT_STATUS_NAME = 2;
constexpr uint32_t GM_AGENT_STATUS_HEALTH = 3;
constexpr uint32_t GM_AGENT_STATUS_ENERGY = 4;
constexpr uint32_t GM_AGENT_STATUS_DOT = 5;

constexpr uint32_t GM_AGENT_STATUS_BAR_MAX = 2048;

// What a bar is sent for one stat.
struct GmAgentStatusBar {
    uint32_t value;  // of 2048
    uint32_t lowMax; // of 2048: the fill never passes it
    bool hasNumber;  // numeric form
    uint32_t number; // shown as text 4
    int32_t marks;   // regeneration marks
};

// clang-format off
uint32_t GmAgentStatusProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmAgentStatusPartyFlagProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The bar of a stat: numeric form, regeneration scale, minimum number, override (<= 0: none).
// Values that are not finite count as 0.
GmAgentStatusBar GmAgentStatusComputeBar(const AvCharStat& stat, bool numeric, float scale,
                                         uint32_t minimum, float override);
uint32_t GmAgentStatusNameColor(uint32_t state, uint32_t styles);
void     GmAgentStatusSetCallKeyForTest(uint32_t (*isDown)()); // null: the chat's link key
// clang-format on
