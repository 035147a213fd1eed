// The skill card: one skill's icon, name, optional tag, cost and timing figures and full
// description. Skill lists show their selected skill on it; other windows embed it. A drag
// from the card carries the skill, when the parent allows it.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Drag kind of a skill: {skill, agent, hot key 0-7, or 8 when not from a skill bar}.
constexpr uint32_t MOUSE_OP_DRAG_SKILL = 8;
constexpr uint32_t GM_CTL_SKILL_DRAG_NOT_FROM_BAR = 8;

// Messages (values travel as the pointer value).
constexpr uint32_t GM_CTL_SKILL_CARD_MSG_SET_AGENT = 70; // whose ranks the description shows
constexpr uint32_t GM_CTL_SKILL_CARD_MSG_SET_FLAGS = 71; // GM_CTL_SKILL_CARD_*
constexpr uint32_t GM_CTL_SKILL_CARD_MSG_SET_SKILL = 72; // 0: none
// Flags: those of the skill list's entries.
constexpr uint32_t GM_CTL_SKILL_CARD_UNAVAILABLE = 1u << 0;
constexpr uint32_t GM_CTL_SKILL_CARD_TAG_903 = 1u << 1;
constexpr uint32_t GM_CTL_SKILL_CARD_TAG_904 = 1u << 2;
// Notifications to the parent.
constexpr uint32_t GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE = 6; // param2: FramePoint*, offered 56 x 56
constexpr uint32_t GM_CTL_SKILL_CARD_NOTIFY_CAN_DRAG = 7;  // param2: uint32_t*, offered 0
constexpr float GM_CTL_SKILL_CARD_DRAG_SIZE = 56;

// Children.
constexpr uint32_t GM_CTL_SKILL_CARD_ICON = 0;          // "ImgIcon": a skill image
constexpr uint32_t GM_CTL_SKILL_CARD_STAT_COST = 1;     // "SkillStat2": energy or adrenaline
constexpr uint32_t GM_CTL_SKILL_CARD_STAT_CAST = 2;     // "SkillStat3": activation
constexpr uint32_t GM_CTL_SKILL_CARD_STAT_RECHARGE = 3; // "SkillStat4"
constexpr uint32_t GM_CTL_SKILL_CARD_STAT_EXTRA = 4;  // "SkillStat1": upkeep, sacrifice or special
constexpr uint32_t GM_CTL_SKILL_CARD_DESCRIPTION = 5; // "TxtDesc": a scroll view of marked-up text
constexpr uint32_t GM_CTL_SKILL_CARD_TAG = 6;         // "TxtTag"
constexpr uint32_t GM_CTL_SKILL_CARD_NAME = 7;        // "TxtName"

// clang-format off
uint32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
