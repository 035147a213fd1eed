// The agent status dot: up to four status markers and a combo marker of one agent as small
// images in a row, right-aligned, following the agent view's status and combo events. One agent
// at a time carries a combo marker: another agent's combo hides this one's.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_STATUS_DOT_MSG_SET_AGENT = 70; // the agent id as the value
constexpr uint32_t GM_STATUS_DOT_COMBO = 0;          // child: the combo marker
constexpr uint32_t GM_STATUS_DOT_FIRST = 1;          // children 1-4: the status markers
constexpr uint32_t GM_STATUS_DOTS = 4;
constexpr uint32_t GM_STATUS_DOT_CHANGED_MASK = 0x8882; // changes that concern the dots
constexpr uint32_t CHAR_COMBO_STATES = 4;
constexpr uint32_t CHAR_COMBO_STATE_NONE = 0;
constexpr float GM_STATUS_DOT_SIDE = 16;
// Art of the markers: four dots and three combo states of 16 x 16 in 32 x 32.
constexpr uint32_t GM_STATUS_DOT_ART = 193171;
constexpr uint32_t GM_STATUS_DOT_COMBO_ART = 193172;

// clang-format off
uint32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
