// Neighbours of the game view that are not built yet, declared under their own names with the
// truthful absent behaviour: frames draw nothing (through the interface's absent screens and
// dialogs), entry points answer 0 and record their calls for the tests. Each owner's work
// replaces its entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/credits/creditsapi.h" // GmSkillListWindowProc: the credits window, children 2, 3

// clang-format off
std::vector<std::string>& GmAbsentCalls();   // the calls made, "Name(args)", for tests
void                      GmAbsentRecord(const std::string& call);
// clang-format on

// Messages and notifications of the windows the floating dialogs talk to.
constexpr uint32_t GM_PARTY_MSG_MISSION_CHOSEN = 71;    // arg: {mission id, foe option}
constexpr uint32_t GM_PARTY_MSG_MISSION_SELECTING = 73; // arg: flag
constexpr uint32_t GM_TRADE_NOTIFY_CLOSED = 6;
constexpr uint32_t GM_TRADE_NOTIFY_SHOW_INVENTORY = 7;

// Game view II.
// clang-format off
// The trade request, recorded.
void     CharCliRequestTrade(uint32_t agent);
// clang-format on
