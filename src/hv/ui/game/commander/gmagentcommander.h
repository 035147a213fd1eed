// The commander windows of heroes and henchmen; the hero commander slots they show come from
// gmherocommander.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/commander/gmherocommander.h"
#include "hv/ui/game/core/gmcontext.h"

// The commander windows ("AgentCommander0".."6"): an agent's doll, bars, effects and skill
// bar, three buttons choosing a hero's AI mode and a button that locks the hero on the
// current target or drops the bundle it carries.

enum : uint32_t {
    GM_COMMANDER_MODE_FIRST = 0, // children 0-2: the mode buttons of modes 0-2
    GM_COMMANDER_DOLL = 3,
    GM_COMMANDER_EFFECTS = 4,
    GM_COMMANDER_SKILL_BAR = 5,
    GM_COMMANDER_ENERGY = 6,
    GM_COMMANDER_HEALTH = 7,
    GM_COMMANDER_TARGET = 8,
    GM_COMMANDER_UPKEEP = 9,
};
constexpr uint32_t GM_COMMANDER_MSG_SET_AGENT = 70;
constexpr uint32_t GM_MODE_BUTTON_MSG_SET_MODE = 71;
constexpr uint32_t GM_COMMANDER_EVENT_CLOSED = 0x10000181;  // agent id
constexpr uint32_t GM_COMMANDER_EVENT_IS_OPEN = 0x10000182; // agent id, out: flag
constexpr uint32_t GM_COMMANDER_EVENT_SHOWS = 0x10000183;   // agent id
constexpr uint32_t GM_COMMANDER_EVENT_CHANGED = 0x10000184; // agent id
constexpr uint32_t GM_TEXT_COMMANDER_HERO = 50497;          // {1 number, 10 professions, 11 name}
constexpr uint32_t GM_TEXT_COMMANDER_HENCHMAN = 44155;      // {10 professions, 11 name}

// What decides the target button.
struct GmTargetButtonInput {
    bool gameMap;
    bool hero;
    bool bundle;
    bool locked;
    bool targetable; // the current target: a valid character of allegiance 2 or 3
};

// clang-format off
uint32_t GmAgentCommanderProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmAiModeButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmAgentTargetButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
bool     GmTargetButtonEnabled(const GmTargetButtonInput& input);
uint32_t GmTargetButtonImage(const GmTargetButtonInput& input); // 0 free, 1 locked, 2 off, 3 bundle
bool     GmAgentCommanderIsTargetable(uint32_t agent);
void     GmAgentCommanderTargetAction(uint32_t agent);          // the target button's click
// clang-format on
