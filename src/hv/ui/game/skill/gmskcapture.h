// The skill capture dialog: after bosses fall the player may capture one of the skills they
// used. It lists the bosses and their skills; Capture sends the chosen skill, Cancel or any
// other close a refusal. Capture is enabled only for a skill the character lacks whose chapter
// the account holds.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/controls/gmctlsklistentry.h"

// Children.
constexpr uint32_t GM_SKILL_CAPTURE_BTN_CAPTURE = 0;
constexpr uint32_t GM_SKILL_CAPTURE_BTN_CANCEL = 1;
constexpr uint32_t GM_SKILL_CAPTURE_BOSSES = 2; // a frame list of the bosses' names
constexpr uint32_t GM_SKILL_CAPTURE_SKILLS = 3; // the skill list
constexpr uint32_t GM_SKILL_CAPTURE_TEXT_TITLE = 4;
constexpr uint32_t GM_SKILL_CAPTURE_TEXT_STATE = 5; // none offered, all owned, or choose

// Flags of the list's entries: an owned skill shows unavailable and tagged 903.
constexpr uint32_t GM_SKILL_ENTRY_OWNED =
    GM_CTL_SKILL_LIST_ENTRY_UNAVAILABLE | GM_CTL_SKILL_LIST_ENTRY_TAG_903;
constexpr uint32_t GM_SKILL_ENTRY_NOT_OWNED = 0;

// The create parameter: the character client's lists event as it arrives (the value word,
// then the bosses' agent ids and the offered skills).
struct GmSkillCaptureCreate {
    uint32_t value;
    uint32_t bossCount;
    const uint32_t* bosses;
    uint32_t skillCount;
    const uint32_t* skills;
};

// clang-format off
uint32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillCaptureStateText(uint32_t offered, uint32_t owned); // text 865, 866 or 867
bool     GmSkillChapterOwned(uint32_t skill);     // the account's content mask has its chapter
// Shared by the skill dialogs.
GmCtlSkillListEntry GmSkillListGetSelection(uint32_t list); // {0, 0}: none
// Places the two buttons in a band as tall as the taller at the bottom of margins, reserved.
void     GmSkillDialogPlaceButtons(uint32_t confirm, uint32_t cancel, float width, FrameRectF* margins);
// clang-format on
