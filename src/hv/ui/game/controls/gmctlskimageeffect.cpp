#include "hv/ui/game/controls/gmctlskimageeffect.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/ui/game/controls/gmctlskimagelook.h"

namespace {

constexpr float BLINK_LEAD_SECONDS = 4;
constexpr float BLINK_STEP_MIN = 1.0f / 16, BLINK_STEP_MAX = 1.0f / 3;
constexpr uint32_t LAYER_FAILED = 0;
constexpr uint32_t LAYER_MARKERS = 5;

} // namespace

void GmCtlSkillDecayBlink::Start(float seconds) {
    m_timeLeft = std::max(0.0f, seconds);
    m_nextBlink = std::min(m_timeLeft, BLINK_LEAD_SECONDS);
    m_hidden = false;
}

bool GmCtlSkillDecayBlink::Tick(float elapsed) {
    if (m_timeLeft <= 0)
        return false; // decayed: hidden until the next start
    m_timeLeft -= elapsed;
    if (m_timeLeft <= 0) {
        m_hidden = true;
        return true;
    }
    if (m_timeLeft > m_nextBlink)
        return false;
    m_hidden = !m_hidden;
    const float step = std::clamp(m_timeLeft / 8, BLINK_STEP_MIN, BLINK_STEP_MAX);
    m_nextBlink = std::max(0.0f, m_timeLeft - step);
    return true;
}

GmCtlSkillDurationBar GmCtlSkillDurationBarSet(float remaining, float total, uint32_t maximum,
                                               uint32_t currentValue) {
    GmCtlSkillDurationBar bar = {0, 0, false};
    if (total == 0) {
        bar = {0, 0, false};
    } else if (std::isinf(remaining) && remaining > 0) {
        bar = {maximum, 0, false};
    } else {
        const float share = std::clamp(remaining / total, 0.0f, 1.0f); // a server's odd pair
        bar = {uint32_t(std::floor(share * float(maximum))), -float(maximum) / total, false};
    }
    bar.pulse = bar.value > currentValue;
    return bar;
}

uint32_t GmCtlSkillKeyLabelImage(uint32_t key) {
    ASSERTMSG(key <= GM_CTL_SKILL_KEYS, "key <= KEYS");
    if (key >= 49 && key <= 57)
        return key - 49;
    if (key >= 96 && key <= 104)
        return key - 96;
    if (key >= 32 && key <= 43)
        return key - 22;
    if (key == 48 || key == 95)
        return 9;
    return GM_CTL_SKILL_NO_IMAGE;
}

std::vector<GmCtlSkillMarkerPiece> GmCtlSkillMarkerPieces(uint32_t provided, uint32_t required,
                                                          uint32_t weapon, bool failed, float x0,
                                                          float y0, float x1, float y1) {
    ASSERTMSG(x0 <= x1 && y0 <= y1, "MathRectIsValid(rect)");
    ASSERTMSG(weapon <= GM_CTL_SKILL_WEAPON_NONE,
              "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
    static const uint32_t PROVIDED[] = {3, 0, 1, 2, 4, 5};
    static const uint32_t WEAPON[] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    static const uint32_t REQUIRED[] = {3, 0, 1, 2, 4};
    const float w = x1 - x0, h = y1 - y0;
    std::vector<GmCtlSkillMarkerPiece> pieces;
    if (failed)
        pieces.push_back({GmCtlSkillMarkerList::Failed, 0, x0, y0, x1, y1, LAYER_FAILED});
    if (provided < GM_CTL_SKILL_COMBO_NONE)
        pieces.push_back({GmCtlSkillMarkerList::Provided, PROVIDED[provided], x1 - 4 * w / 7,
                          y1 - 4 * h / 7, x1, y1, LAYER_MARKERS});
    // The weapon outranks the combo: the left edge holds one of them.
    if (weapon < GM_CTL_SKILL_WEAPON_NONE) {
        pieces.push_back({GmCtlSkillMarkerList::RequiredWeapon, WEAPON[weapon], 0, y1 - 8 * h / 7,
                          3 * w / 8, y1, LAYER_MARKERS});
    } else if (required != GM_CTL_SKILL_COMBO_NONE) {
        ASSERTMSG(required < 5, "requiredComboLink < arrsize(s_requiredComboImage)");
        pieces.push_back({GmCtlSkillMarkerList::RequiredCombo, REQUIRED[required], 0,
                          y1 - 4 * h / 7, 4 * w / 7, y1, LAYER_MARKERS});
    }
    return pieces;
}
