// The compass's hero flags: the ring of flag buttons along the bottom of the disc (the party's
// flag and heroes 1-3; heroes 4-7 by hot key only) with a clear-all button and tool tips, and
// the tests every flag decision uses: which flags are available, which are placed, which button
// a point hits. A flag is placed or cleared only through the server; its icon follows the
// character client's report.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "hv/ui/game/compass/compassint.h"

constexpr uint32_t COMPASS_FLAG_BUTTONS = 4; // the party's and heroes 1-3
constexpr uint32_t COMPASS_BUTTON_NONE = AI_COMMAND_FLAGS;
constexpr uint32_t COMPASS_TIP_NONE = 7;

// Which button a point of the ring's square hits.
struct CompassRingHit {
    uint32_t button; // 0..3, COMPASS_BUTTON_NONE
    bool clearAll;
    bool onRing; // the ring's lower half, buttons or not
};

// clang-format off
bool           CompassFlagAvailable(uint32_t flag);     // not in an outpost; enough heroes
bool           CompassFlagPlaced(uint32_t flag);        // its position is finite
bool           CompassAnyFlagPlaced();
bool           CompassFlagsUsable();                    // the ring exists: some flag is available
// A point in the ring square's client coordinates (size s x s from its lower-left corner).
CompassRingHit CompassRingHitTest(float x, float y, float size);
uint32_t       CompassButtonImage(uint32_t button, bool available, bool hovered, bool placed,
                                  bool armed);
uint32_t       CompassClearAllImage(bool anyPlaced, bool hovered);
// The tip row for the hovered button or clear-all; COMPASS_TIP_NONE: no tip.
uint32_t       CompassTipRow(uint32_t button, bool clearAll);
// clang-format on

class CompassAiControl {
public:
    CompassAiControl(uint32_t compassFrame, HandleRec* buttonImages, float size);
    ~CompassAiControl();
    CompassAiControl(const CompassAiControl&) = delete;
    CompassAiControl& operator=(const CompassAiControl&) = delete;

    void SetSize(float size);
    void Paint(uint32_t armed);    // ring, buttons, clear-all, tool tip
    void Hover(CompassVec client); // repaints on a change
    void Leave();
    CompassRingHit Hit(CompassVec client) const; // unavailable buttons included
    uint32_t HoveredButton() const { return m_hovered; }
    bool ClearAllHovered() const { return m_clearAll; }
    uint32_t TipRow() const { return m_tipRow; }
    float Size() const { return m_size; }

private:
    void RefreshTip();

    uint32_t m_frameId;
    uint32_t m_hovered = COMPASS_BUTTON_NONE;
    uint32_t m_tipRow = COMPASS_TIP_NONE;
    HandleRec* m_buttons = nullptr;
    bool m_clearAll = false;
    float m_size = 0;
    HandleRec* m_ring = nullptr;
};
