// The skill image overlays' rules, apart from their frames: the adrenaline fill's decay
// blinking, the duration bar's value and rate, the hot-key label's image and where the
// requirement markers go.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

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
