// The skill placement dialog: a newly obtained skill, shown as a card, goes into one of the
// eight skill-bar slots the player picks, or is declined. Equip sends the chosen slot; any other
// close declines (-1).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children.
constexpr uint32_t GM_SKILL_PLACE_TITLE = 0;       // "TxtTitle"
constexpr uint32_t GM_SKILL_PLACE_LEARNED = 1;     // "TxtLearned"
constexpr uint32_t GM_SKILL_PLACE_CARD = 2;        // "SkillInfo"
constexpr uint32_t GM_SKILL_PLACE_NO_ROOM = 3;     // "TxtNoRoom"
constexpr uint32_t GM_SKILL_PLACE_LATER = 4;       // "TxtLater", the owned variant only
constexpr uint32_t GM_SKILL_PLACE_BTN_EQUIP = 5;   // "BtnEquip"
constexpr uint32_t GM_SKILL_PLACE_BTN_CANCEL = 6;  // "BtnCancel"
constexpr uint32_t GM_SKILL_PLACE_ICON_BORDER = 7; // "IconBorder"
constexpr uint32_t GM_SKILL_PLACE_MARKER = 8;      // the new skill's image over the chosen slot
constexpr uint32_t GM_SKILL_PLACE_SLOT_FIRST = 9;  // 9..16: "SkillIcon1".."SkillIcon8"
constexpr uint32_t GM_SKILL_PLACE_SLOTS = 8;
constexpr uint32_t GM_SKILL_PLACE_NONE = 0xFFFFFFFF; // no slot chosen; the decline

constexpr uint32_t GM_SKILL_PLACE_SLOT_NOTIFY_PRESSED = FRAME_NOTIFY_MOUSE_DOWN; // the frames' own
constexpr float GM_SKILL_PLACE_HOVER_GROWTH = 0.1f; // of the width and height, on every side

// The create parameter: the skill, the agent that gave it and the variant (0: a skill not
// owned yet).
struct GmSkillPlaceCreate {
    uint32_t skill;
    uint32_t agent;
    uint32_t mode;
};

// clang-format off
uint32_t   GmSkillPlaceProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t   GmSkillPlaceSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out);
FrameRectF GmSkillPlaceSlotPaintRect(const FrameRectF& rect, bool hovered); // grown when hovered
// clang-format on
