// The frame system for the interface benches: a decoder answering from the bench's queue, the
// system started on a counting device, and one frame step (tick and update, optionally the
// device's end of frame).
#pragma once

#include <cstdint>

#include "benchdecode.h"
#include "benchrecord.h"

#include "base/rtl/prop.h"

#include "engine/frame/frdraw.h"

#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"

// A text set again before its decode came back cancels the old request: answered later, it
// would reach a request the frame system has freed.
inline const FrameTextDecoder* BenchFrameDecoder() {
    static const FrameTextDecoder s_decoder = {BenchDecode, BenchCancelDecode};
    return &s_decoder;
}

inline void BenchFrameStep(bool endFrame) {
    IFrameOnTick(16);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
    if (endFrame)
        GrDeviceEndFrame(nullptr);
}

// An interactive property context, current from before the device to after it, for scenes whose
// windows read preferences or the game clock; none when not asked for.
class BenchPropContext {
public:
    explicit BenchPropContext(bool interactive) {
        if (!interactive)
            return;
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
    }
    ~BenchPropContext() {
        if (!m_props)
            return;
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }
    BenchPropContext(const BenchPropContext&) = delete;
    BenchPropContext& operator=(const BenchPropContext&) = delete;

private:
    PropContext* m_props = nullptr;
};

enum class BenchProps { NONE, INTERACTIVE };

// The frame system at 1024 x 768 drawing on a count-only recording device. Made first and gone
// last in a bench's scene: its frames go before the device, which goes before the back end and,
// when asked for, the property context.
class BenchFrameSystem {
public:
    explicit BenchFrameSystem(const FrameTextDecoder* decoder = BenchFrameDecoder(),
                              BenchProps props = BenchProps::NONE)
        : m_props(props == BenchProps::INTERACTIVE) {
        FrameDrawSetDevice(m_record.device);
        IFrameResetForTests();
        IFrameSetTextDecoder(decoder);
        IFrameSystemStart(1024, 768);
    }
    ~BenchFrameSystem() {
        StopFrames();
        FrameDrawSetDevice(nullptr);
    }
    BenchFrameSystem(const BenchFrameSystem&) = delete;
    BenchFrameSystem& operator=(const BenchFrameSystem&) = delete;

    // Every frame gone, for scenes that release what their frames hold before the device goes.
    void StopFrames() {
        if (!m_running)
            return;
        m_running = false;
        IFrameResetForTests();
        IFrameSetTextDecoder(nullptr);
    }

private:
    BenchPropContext m_props;
    BenchRecordDevice m_record;
    bool m_running = true;
};
