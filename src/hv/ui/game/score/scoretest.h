// Helpers of the score windows' tests: a text control's coded text and a frame's rectangle in
// its parent.
#pragma once

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"

namespace scoretest {

inline std::u16string Coded(uint32_t frame) {
    std::u16string text;
    if (frame)
        FrameSendMsg(frame, CTLTEXT_MSG_GET_CODED, nullptr, &text);
    return text;
}

struct Placed {
    FramePoint pos;
    FramePoint size;
};

inline Placed RectOf(uint32_t frame) {
    Placed r = {};
    FramePoint parent;
    FrameGetRect(frame, &r.pos, &r.size, &parent, nullptr);
    return r;
}

} // namespace scoretest
