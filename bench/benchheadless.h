// The frame system on the recording back end for one benchmark's life: every frame goes
// through the frame system and the graphics core onto a back end that only counts, so the
// figures are the interface's own work. Texts decode as themselves (benchdecode.h).
#pragma once

#include <algorithm>
#include <vector>

#include "benchdecode.h"

#include "base/rtl/handle.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

// One frame of 16 ms: tick, update and draw, then the texts it asked for.
inline void BenchRenderStep() {
    IFrameOnTick(16);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
    BenchAnswerDecodes();
}

inline void BenchRenderSteps(int frames) {
    for (int n = 0; n < frames; ++n)
        BenchRenderStep();
}

// Shows one window and hides another, then draws until the shown one is steady: the first
// frame builds its models and paints, the next lays out the texts the first one's decodes
// answered. A steady-frame benchmark does this before its clock starts, so neither side pays
// for the other's show or hide.
inline void BenchShowOnly(uint32_t shown, uint32_t hidden, int settleFrames = 2) {
    FrameShow(hidden, 0);
    FrameShow(shown, 1);
    BenchRenderSteps(settleFrames);
}

class CBenchHeadless {
public:
    CBenchHeadless() {
        static const FrameTextDecoder s_decoder = {BenchDecode, BenchCancelDecode};
        ImgStartup();
        RecStart(RecProfile());
        RecSetCountOnly(true);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetCurrent(m_device);
        GrDeviceSetMode(m_device, 1);
        GrDeviceUpdate(m_device);
        FrameDrawSetDevice(m_device);
        IFrameResetForTests();
        IFrameSetTextDecoder(&s_decoder);
        IFrameSystemStart(1024, 768);
    }
    ~CBenchHeadless() {
        IFrameResetForTests();
        IFrameSetTextDecoder(nullptr);
        FrameDrawSetDevice(nullptr);
        HandleClose(m_device);
        RecStop();
    }
    CBenchHeadless(const CBenchHeadless&) = delete;
    CBenchHeadless& operator=(const CBenchHeadless&) = delete;

private:
    HandleRec* m_device = nullptr;
};
