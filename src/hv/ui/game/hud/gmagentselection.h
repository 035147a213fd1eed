// The target frame ("Target", child 111 of the game view): while the player has a manual
// target it shows the target's status bar on a panel tinted with the target's name colour, and
// a small button that clears the target.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children.
constexpr uint32_t GM_TARGET_STATUS = 0;
constexpr uint32_t GM_TARGET_PANEL = 1;
constexpr uint32_t GM_TARGET_CLEAR = 2;

constexpr uint32_t GM_TARGET_TOKEN_NEUTRAL_A = 0x6E6F6E63; // team tokens never tinted
constexpr uint32_t GM_TARGET_TOKEN_NEUTRAL_B = 0x6E6F6E6E;
constexpr uint32_t GM_TARGET_FLAG_ALLIES_ONLY = 0x20000; // mission flag: only allegiance 3 tints

// What the panel is tinted with for a target; 0: no tint.
struct GmTargetTintInput {
    bool gameMap;
    bool validCharacter;
    uint32_t missionFlags;
    uint32_t allegiance;
    uint32_t teamToken;
    uint32_t nameColor;
};

// clang-format off
uint32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmTargetClearButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmTargetPanelColor(const GmTargetTintInput& input);
// clang-format on
