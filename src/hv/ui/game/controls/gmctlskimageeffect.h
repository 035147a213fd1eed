// The skill image overlays' rules, apart from their frames: the adrenaline fill's decay
// blinking, the duration bar's value and rate, the hot-key label's image and where the
// requirement markers go.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_CTL_SKILL_NO_IMAGE = 0xFFFFFFFF;
constexpr uint32_t GM_CTL_SKILL_KEYS = 117; // no key

// The adrenaline fill's blinking before its adrenaline decays: it starts 4 seconds before the
// decay, speeds up toward it and hides the fill once it decayed, until the next Start.
class GmCtlSkillDecayBlink {
public:
    // clang-format off
    void Start(float seconds);          // the decay is due in seconds
    bool Tick(float elapsed);           // true: the fill's look changed
    bool Hidden() const { return m_hidden; }
    // clang-format on

private:
    float m_timeLeft = std::numeric_limits<float>::infinity(); // no decay due
    float m_nextBlink = 0;
    bool m_hidden = false;
};

// The duration bar: the value of a bar of `maximum` and the rate it counts down by itself.
struct GmCtlSkillDurationBar {
    uint32_t value;
    float rate; // per second
    bool pulse; // the value rose: the bar pulses first
};
GmCtlSkillDurationBar GmCtlSkillDurationBarSet(float remaining, float total, uint32_t maximum,
                                               uint32_t currentValue);

// The hot-key label's image for a key (0..117); GM_CTL_SKILL_NO_IMAGE draws nothing.
uint32_t GmCtlSkillKeyLabelImage(uint32_t key);

// What the requirement markers draw in a rectangle (y grows upward: y1 is the top).
enum class GmCtlSkillMarkerList { Failed, Provided, RequiredCombo, RequiredWeapon };
struct GmCtlSkillMarkerPiece {
    GmCtlSkillMarkerList list;
    uint32_t image;
    float x0, y0, x1, y1;
    uint32_t layer;
};
std::vector<GmCtlSkillMarkerPiece> GmCtlSkillMarkerPieces(uint32_t provided, uint32_t required,
                                                          uint32_t weapon, bool failed, float x0,
                                                          float y0, float x1, float y1);

// The overlay frames a skill image stacks over its icon (child code = the overlay), each made by
// one of the image's messages. Every one fills the image, takes no mouse input and draws from
// class-wide image lists.
constexpr uint32_t GM_CTL_SKILL_OVERLAY_MSG_SET = 70;   // the overlay's value (below)
constexpr uint32_t GM_CTL_SKILL_OVERLAY_MSG_SET_2 = 71; // its second value (below)
constexpr uint32_t GM_CTL_SKILL_CLOCK_NOTIFY_DONE = 6;  // the recharge clock ran out
constexpr uint32_t GM_CTL_SKILL_DURATION_MAX = 10000;   // the duration bar's maximum
constexpr uint32_t GM_CTL_SKILL_DURATION_BAR = 0;       // the duration overlay's progress bar

struct GmCtlSkillRequirementsMsg {
    uint32_t provided, required, weapon, failed;
};

// clang-format off
// A plain image by its child code: 0 hot-key flag, 4 unavailable veil, 5 mark, 8 hover,
// 10 active, 11 idle glow, 14 drop target.
uint32_t GmCtlSkillImageOverlayProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// 70 {fill float 0..1}, 71 {seconds float to the decay}.
uint32_t GmCtlSkillAdrenalineProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCtlSkillPendingProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// 70 {ARGB}, 71 {remaining, total floats}.
uint32_t GmCtlSkillDurationProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCtlSkillKeyLabelProc(const FrameMsgHdr* hdr, const void* arg, void* out); // 70 {key}
// Create: the icon's file id; fades out once the archive holds it.
uint32_t GmCtlSkillLoadingProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// 70 {remaining, total floats}; notifies GM_CTL_SKILL_CLOCK_NOTIFY_DONE when it ran out.
uint32_t GmCtlSkillRechargeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// 70 out: the failed flag; 71 GmCtlSkillRequirementsMsg, out: changed (0 or 1).
uint32_t GmCtlSkillRequirementsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
