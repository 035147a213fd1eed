// The mission status: up to three entries above a score box, inside the view's "MissionStatus"
// placement container. The redirect entry (a party's redirect text, or the leader's name while
// the party waits for its leader), the party-wait entry (a countdown and its buttons) and the
// game clock each follow events of the mission and party clients; the score box shows while
// neither the redirect nor the party-wait entry exists. Any mix of the three entries may show.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children of the window.
constexpr uint32_t GM_MISSION_STATUS_SCORE_BOX = 0;
constexpr uint32_t GM_MISSION_STATUS_REDIRECT = 1;
constexpr uint32_t GM_MISSION_STATUS_PARTY_WAIT = 2;
constexpr uint32_t GM_MISSION_STATUS_GAME_CLOCK = 3;

constexpr uint32_t GM_MISSION_STATUS_MSG_LEADER = 70; // arg: the value; 0 removes the leader text

// Children of an entry.
constexpr uint32_t GM_MISSION_ENTRY_BUTTON_0 = 0; // "leave now" style; its click tells the view
constexpr uint32_t GM_MISSION_ENTRY_BUTTON_1 = 1; // asks the party client to wait, once
constexpr uint32_t GM_MISSION_ENTRY_BUTTON_2 = 2;
constexpr uint32_t GM_MISSION_ENTRY_CLOCK = 3;
constexpr uint32_t GM_MISSION_ENTRY_TEXT = 4;

constexpr uint32_t GM_MISSION_ENTRY_MSG_SET = 70; // arg: const GmMissionEntryMsg*
constexpr uint32_t GM_MISSION_ENTRY_TIMER = 0;
constexpr float GM_MISSION_ENTRY_TICK = 0.25f;
constexpr uint32_t GM_MISSION_ENTRY_EMPHASIS_SECONDS = 30;

// Entry flags.
constexpr uint32_t GM_MISSION_ENTRY_TIP_VALUE = 0x1; // with the tooltip look
constexpr uint32_t GM_MISSION_ENTRY_BUTTON0 = 0x2;
constexpr uint32_t GM_MISSION_ENTRY_BUTTON0_EMPHASIS = 0x4;
constexpr uint32_t GM_MISSION_ENTRY_BUTTON1 = 0x8;
constexpr uint32_t GM_MISSION_ENTRY_TIP_LOOK = 0x10;
constexpr uint32_t GM_MISSION_ENTRY_LEADER = 0x20;
constexpr uint32_t GM_MISSION_ENTRY_BUTTON2 = 0x40;

// Timer types of an entry's clock.
enum GmMissionTimerType : uint32_t {
    TIMER_TYPE_NONE = 0,
    TIMER_TYPE_COUNTDOWN = 1,
    TIMER_TYPE_COUNT_UP = 2,
    TIMER_TYPE_GAME_CLOCK = 3,
};

// The game event button 0 raises {id}. Button 2 raises the view's auto-tournament event {id}
// and follows the auto-tournament window's events: asked first (out: nonzero disables), then
// {flag}, set disabling.
constexpr uint32_t GM_MSG_MISSION_ENTRY_BUTTON0 = 0x100001A2;

// Texts.
constexpr uint32_t GM_MISSION_TEXT_BUTTON0 = 1210;
constexpr uint32_t GM_MISSION_TEXT_BUTTON1 = 24;
constexpr uint32_t GM_MISSION_TEXT_BUTTON2 = 63139;
constexpr uint32_t GM_MISSION_TEXT_LEADER = 59834;
constexpr uint32_t GM_MISSION_TEXT_NO_NAME = 3;

struct GmMissionEntryMsg {
    uint32_t clockSeconds;
    uint32_t reserved;
    uint32_t flags;
    const char16_t* text; // coded
    uint32_t timerType;
    uint32_t id;
};

// clang-format off
uint32_t GmMissionStatusProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMissionStatusEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

inline constexpr auto& GmMissionStatusItemProc = GmMissionStatusEntryProc;
