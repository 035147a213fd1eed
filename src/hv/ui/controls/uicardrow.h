// The card carousel's geometry and motion without frames or models: the half-ellipse the
// cards stand on, the fixed camera, the springs of scroll, fade and scale, selection by keys
// and the pick of a card under a ray. The control (uicardselect.cpp) feeds it the frame's
// size, time and input and draws what it places.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/rtlmath.h"
#include "hv/ui/controls/uictlapi.h"

struct UiCardVec3 {
    float x, y, z;
};

// A card's place in the world: p = origin + axes[0] x + axes[1] y + axes[2] z.
struct UiCardPlace {
    UiCardVec3 axes[3];
    UiCardVec3 origin;
};

constexpr uint32_t UI_CARD_FADED_IN = 0x1;
constexpr uint32_t UI_CARD_ENABLED = 0x2;
constexpr uint32_t UI_CARD_HIGHLIGHTED = 0x4;
constexpr uint32_t UI_CARD_SELECTED = 0x8;
constexpr uint32_t UI_CARD_VERTICAL = 0x10;
constexpr uint32_t UI_CARD_VISIBLE = 0x20;

struct UiCardState {
    uint32_t flags = 0;
    UiSpring1 fade = {0.2f, 0, 1, 0};
    UiSpring1 scale = {0.1f, 1, 1, 0};
    float borderOffset = 0;
};

// What a render step did that the control must answer with sounds and notifications.
struct UiCardStepResult {
    std::vector<uint32_t> appeared;    // cards that started to appear
    std::vector<uint32_t> highlighted; // cards whose highlight changed
};

class UiCardRow {
public:
    explicit UiCardRow(const UiCardSelectParams& params);

    // clang-format off
    void     Layout(float width, float height);            // frame pixels; rebuilds the arc
    float    Pos(uint32_t index) const;                     // arc position; on the arc in [0, 1]
    bool     OnArc(uint32_t index) const;
    void     EvalArc(float t, UiCardVec3* position, UiCardVec3* tangent) const; // 0 <= t <= 1
    UiCardPlace Place(uint32_t index) const;                // arc frame, swing and scale
    void     Ray(float x, float y, UiCardVec3* origin, UiCardVec3* dir) const; // normalized point
    bool     Project(const UiCardVec3& world, float* x, float* y) const;     // false behind the eye
    int32_t  Pick(float x, float y) const;                  // first card on the arc hit; -1 none
    void     Corners(uint32_t index, UiCardVec3 out[4]) const; // face corners in the world
    // Steps fade, scroll, edge scroll, clamp, scale and highlight; pointer in normalized units.
    UiCardStepResult Step(float seconds, float pointerX, float pointerY, bool underPointer);
    int32_t  KeyTarget(uint32_t key) const;                 // the card a key selects; -1 none
    void     Select(uint32_t index, bool activate);         // flags and scroll of a selection
    void     ScrollIntoView();
    void     RestartFade();
    // clang-format on

    UiCardSelectParams m_params;
    FrameRectF m_cardRect;
    std::vector<UiCardState> m_cards;
    int32_t m_selected = -1;
    UiSpring1 m_scroll = {0.5f, 0, 0, 0};
    std::vector<UiCardVec3> m_arc;
    uint32_t m_fadePhase = 0;
    float m_fadeClock = 0;
    float m_fov = 0;
    float m_widthFactor = 0;
    float m_width = 0, m_height = 0;

private:
    float PosOf(float index) const;
    void Clamp();
    bool Hit(uint32_t index, const UiCardVec3& origin, const UiCardVec3& dir) const;
};
