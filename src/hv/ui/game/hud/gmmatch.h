// The match display: on game maps of mission types 3, 12 and 16 with two or more teams, a ring of
// team cards around the middle of the view, the lowest-numbered team straight above it and the
// others clockwise. Each card (name, territory, number and value, the team's cape on its colour)
// fades in after its delay, stays ten seconds and fades out; the display goes with its last card.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_MATCH_CODE = 0; // the view's child
constexpr uint32_t GM_MATCH_STYLE = 0xA0;

// Children of a card.
constexpr uint32_t GM_MATCH_TEAM_NAME = 0;
constexpr uint32_t GM_MATCH_TEAM_TERRITORY = 1;
constexpr uint32_t GM_MATCH_TEAM_LINE = 2;
constexpr uint32_t GM_MATCH_TEAM_DOLL = 3;

constexpr uint32_t GM_MATCH_TEAM_TIMER_SHOW = 0;
constexpr uint32_t GM_MATCH_TEAM_TIMER_HIDE = 1;
constexpr float GM_MATCH_FIRST_DELAY = 2.0f;
constexpr float GM_MATCH_NEXT_DELAY = 0.2f;
constexpr float GM_MATCH_SHOWN_SECONDS = 10.0f;
constexpr float GM_MATCH_CARD_WIDTH = 300;
constexpr float GM_MATCH_CARD_HEIGHT = 96;
constexpr uint32_t GM_MATCH_NO_TEAM_COLOR = 0xFF404040; // a party the team table does not know

// Texts of the number and value line.
constexpr uint32_t GM_MATCH_TEXT_NUMBER = 4;
constexpr uint32_t GM_MATCH_TEXT_NO_NUMBER = 537;
constexpr uint32_t GM_MATCH_TEXT_LINE = 531;
constexpr uint32_t GM_MATCH_TEXT_LINE_TYPE_16 = 61746;
constexpr uint32_t GM_MATCH_DEFAULT_VALUE = 1000;

// clang-format off
void     GmMatchCreate(uint32_t viewFrame);             // once per view: when the view shows its HUD
uint32_t GmMatchProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: const std::vector<uint32_t>* teams
uint32_t GmMatchTeamProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const float* delay
float    GmMatchRadius(uint32_t teams);                 // 100, 200 or 240
const char16_t* GmMatchTeamLine(uint32_t party);        // coded: the number and value line
// clang-format on

inline constexpr auto& GmLabelCreateOnce = GmMatchCreate; // the view's name
