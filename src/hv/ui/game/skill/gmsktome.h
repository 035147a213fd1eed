// The skill tome dialog: using a tome, the player picks one unlocked skill of the tome's
// profession (elite skills for an elite tome) to learn. It closes by itself when the tome leaves
// the inventory or the character's professions no longer include the tome's.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children.
constexpr uint32_t GM_SKILL_TOME_BTN_LEARN = 0;
constexpr uint32_t GM_SKILL_TOME_BTN_CANCEL = 1;
constexpr uint32_t GM_SKILL_TOME_SKILLS = 2;
constexpr uint32_t GM_SKILL_TOME_TEXT = 3;

// The create parameter: the item event as it arrives.
struct GmSkillTomeCreate {
    uint32_t item;
    uint32_t profession; // below 11
    uint32_t elite;
};

// clang-format off
uint32_t GmSkillTomeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
bool     GmSkillTomeTeaches(const GmSkillTomeCreate& tome, uint32_t skill); // the fill's filter
// clang-format on
