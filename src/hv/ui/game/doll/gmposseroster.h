// The posse roster: a row of equipment dolls, the player's character and then the heroes the
// player owns in the own party, filled up with empty places to eight. Every roster on screen
// shares one selected agent: a choice in one moves the others through a game event.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_POSSE_PLACES = 8;
constexpr uint32_t GM_POSSE_DOLL_FIRST = 0x1000000; // child code of agent a's doll: + a
constexpr uint32_t GM_POSSE_MSG_SELECTED = 70;      // out: uint32_t, the selected agent
constexpr uint32_t GM_POSSE_MSG_SELECT = 71;        // arg: the agent
constexpr uint32_t GM_POSSE_NOTIFY_SELECTED = 6;    // param1: the agent
constexpr uint32_t GM_POSSE_EVENT_SELECTED = 0x100001B0;
constexpr uint32_t GM_POSSE_COLOR_NORMAL = 0xFF100060;
constexpr uint32_t GM_POSSE_COLOR_SELECTED = 0xFFF0D050;
constexpr uint32_t GM_POSSE_COLOR_EMPTY = 0xFF000000;

// clang-format off
uint32_t GmPosseRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
