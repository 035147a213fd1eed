// Floaters: short texts and models that rise from an agent, fade and end themselves. Each is
// pushed sideways off the floaters already showing when it is born, alternately right and left.
#pragma once

#include <cstdint>

#include "hv/ui/game/agenttext/atbase.h"

constexpr uint32_t AT_FLOAT_SPEEDS = 2; // row 0 fast, 1 slow
constexpr uint32_t AT_FLOAT_TEXT_STYLE = 0x184280;
constexpr uint32_t AT_FLOAT_TEXT_FORMAT = 16;

struct AtFloatSpeed {
    float limit;     // height risen at the end
    float speed;     // units per second
    float fadeInEnd; // fractions of the limit
    float fadeOutStart;
};

class AtFloat : public AtBase {
public:
    explicit AtFloat(uint32_t frame) : AtBase(frame) {}
    ~AtFloat() override;                          // leaves the floater list
    virtual void Tick(float seconds);             // rises, fades, ends itself
    virtual void Create(uintptr_t createParam);   // the text record
    virtual FramePoint Measure(FramePoint avail); // the text's size
    void Separate(float gap);                     // off the floaters already showing
    void Enlist();                                // hidden, ticking, in the list, disabled

    uint32_t m_color = 0; // ARGB; the alpha byte follows the fade
    uint32_t m_speedRow = 0;
};

// clang-format off
void     AtFloatListInit();                     // at start-up: the list must be empty
uint32_t AtFloatCount();
AtFloat* AtFloatAt(uint32_t index);             // creation order
const AtFloatSpeed& AtFloatGetSpeed(uint32_t row);
uint32_t AtFloatAlpha(const AtFloatSpeed& row, float p); // p: the fraction risen
uint32_t AtFloatFamilyProc(const FrameMsgHdr* hdr, const void* arg, void* out); // measure, tick, destroy
// clang-format on
