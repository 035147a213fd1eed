// The frame system for the interface benches: a decoder answering from the bench's queue and
// one frame step (tick and update, optionally the device's end of frame).
#pragma once

#include <cstdint>

#include "benchdecode.h"

#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"

inline const FrameTextDecoder* BenchFrameDecoder() {
    static const FrameTextDecoder s_decoder = {BenchDecode, [](FrameTextResult, void*) {}};
    return &s_decoder;
}

inline void BenchFrameStep(bool endFrame) {
    IFrameOnTick(16);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
    if (endFrame)
        GrDeviceEndFrame(nullptr);
}
