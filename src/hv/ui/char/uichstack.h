// Inside the character dialogs: one walk that places or measures children from the top down,
// so that a dialog's layout and its measure always agree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "engine/frame/frameapi.h"

struct UiCharStacker {
    uint32_t frameId;
    bool measure;
    FrameRectF margins;
    FramePoint occupied = {0, 0};

    void Child(uint32_t code, uint32_t flags, FrameMarginsParams* params = nullptr) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (!child)
            return;
        if (measure)
            FrameMeasureInMargins(child, flags, &margins, &occupied, params);
        else
            FramePlaceInMargins(child, flags, &margins, params);
    }
    // A child beside the next one, its margins moved by offset (right, down); takes no room.
    void Beside(uint32_t code, uint32_t flags, FramePoint offset) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (!child)
            return;
        FrameRectF moved = {margins.x1 + offset.x, margins.y1, margins.x2, margins.y2 - offset.y};
        if (moved.x1 > moved.x2 || moved.y1 > moved.y2)
            return;
        FramePoint beside = {0, 0};
        if (measure) {
            FrameMeasureInMargins(child, flags, &moved, &beside, nullptr);
            occupied.x = std::max(occupied.x, offset.x + beside.x);
        } else
            FramePlaceInMargins(child, flags, &moved, nullptr);
    }
    void Gap(float amount) {
        FrameMarginsReserve(amount, FRAME_MARGINS_UPPER, &margins, &occupied);
    }
    // Buttons side by side of one width; the row's height leaves the bottom edge.
    void ButtonRow(std::initializer_list<uint32_t> codes, float width) {
        FrameRectF row = margins;
        float height = 0;
        for (uint32_t code : codes) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child)
                continue;
            FrameMarginsParams params = {4, width, 0, 0, 0, 0, 0};
            height = std::max(height, FrameMeasure(child, {width, 0}).y);
            if (!measure)
                FramePlaceInMargins(
                    child, FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH,
                    &row, &params);
        }
        FrameMarginsReserve(std::max(height, 0.0f), FRAME_MARGINS_LOWER, &margins, &occupied);
    }
};
