// The skill progress control: one use of a skill as its icon and a bar that fills over the
// activation time, then a success or interruption flash. Style GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY
// shows the bar alone (no icon, no flashes). The bar and the tool tip go above the icon while
// the control lies in the lower half of the screen.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY = 0x1000;

// Messages.
constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT = 70;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT_FULL = 71; // the bar left full
constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_SUCCEED = 72;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL = 73; // out: uint32_t
constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL = 74; // the skill id as the value
constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_START = 75;     // arg: const float*, seconds
// Notifications: the bar counted to its end; a press in a child (its two values).
constexpr uint32_t GM_CTL_SKILL_PROGRESS_NOTIFY_DONE = 6;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_NOTIFY_PRESSED = 7;

// Children.
constexpr uint32_t GM_CTL_SKILL_PROGRESS_ICON = 0;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_FLASH_INTERRUPTED = 1;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_FLASH_SUCCEEDED = 2;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_FLASH_GLOW = 3;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_BAR = 4;

// Skins of the game's action bar the control uses.
constexpr uint32_t GM_CTL_SKILL_PROGRESS_SKIN_SUCCEEDED = 0;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_SKIN_INTERRUPTED = 2;
constexpr uint32_t GM_CTL_SKILL_PROGRESS_SKIN_RUNNING = 3;

// A flash frame's create parameter.
struct GmCtlSkillProgressFlashCreate {
    const char16_t* art; // archive id path
    FramePoint artSize;
    FrameRectF borders; // nine-slice insets
    float fadeIn, peak, fadeOut;
};

// Where the icon and the bar go in a control of W x H.
struct GmCtlSkillProgressPlace {
    FramePoint pos, size;
};
struct GmCtlSkillProgressLayout {
    GmCtlSkillProgressPlace icon; // empty for a bar-only control
    GmCtlSkillProgressPlace bar;
};

// What a control shows, for its owner's tests.
struct GmCtlSkillProgressState {
    uint32_t skill;
    bool upward;
    uint32_t skin; // the last skin given to the bar
};

// clang-format off
uint32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCtlSkillProgressFlashProc(const FrameMsgHdr* hdr, const void* arg, void* out);
GmCtlSkillProgressLayout GmCtlSkillProgressGetLayout(float width, float height, float barHeight,
                                                     bool barOnly, bool upward);
GmCtlSkillProgressState  GmCtlSkillProgressGetState(uint32_t frameId); // the frame must be one
// clang-format on
