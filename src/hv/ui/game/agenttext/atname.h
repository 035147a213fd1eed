// Name labels: a name line with an optional description under it, kept over the agent and
// clear of other labels, fading with distance unless labels are asked to stay opaque.
#pragma once

#include <cstdint>

#include "hv/agentview/avview.h"
#include "hv/ui/game/agenttext/atavoid.h"

constexpr float AT_NAME_MAX_WIDTH = 400.0f;
constexpr float AT_NAME_GAP = 5.0f;
constexpr uint32_t AT_NAME_TEXT_STYLE = 0x300;
constexpr uint32_t AT_FILE_STATUS_MARKER = 379423;
constexpr uint32_t AT_FILE_NAME_PANEL = 143005;

class AtName : public AtAvoid {
public:
    explicit AtName(uint32_t frame) : AtAvoid(frame) {}
    void Create(const AvLabelMsg* record);
    void UpdateRecord(const AvLabelMsg* record);
    FramePoint Measure(FramePoint avail);
    void Layout(float width, float height);
    void Paint(const FramePaintMsg* paint);
    void UpdateFade();
    void SetStatus(uint32_t agent, uint32_t status);

private:
    void SetLines(const AvLabelMsg* record);
};

// clang-format off
float    AtNameOpacity(float distanceSquared); // 1 within 1000 units, 0.55 from 3000 on
// clang-format on
