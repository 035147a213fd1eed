// The merchant window's benches share this: a frame system drawing onto the recording back
// end, with a decoder that answers from the bench's queue (a cancelled request, whose frame
// went, is never answered).
#pragma once

#include <cstdint>

#include "benchdecode.h"
#include "benchrecord.h"

#include "base/rtl/prop.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"

class VnBenchScene {
public:
    VnBenchScene() {
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        FrameDrawSetDevice(m_record.device);
        IFrameResetForTests();
        IFrameSetTextDecoder(Decoder());
        IFrameSystemStart(1024, 768);
    }
    ~VnBenchScene() {
        IFrameResetForTests();
        BenchClearDecodes();
        FrameDrawSetDevice(nullptr);
        // The program's shutdown runs on the default context.
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }
    VnBenchScene(const VnBenchScene&) = delete;
    VnBenchScene& operator=(const VnBenchScene&) = delete;

    // The texts decoded, one tick and one update: the first drawn frame.
    static void Render() {
        BenchAnswerDecodes();
        IFrameOnTick(16);
        uint64_t check = 0;
        IFrameOnUpdate(&check);
    }

private:
    static const FrameTextDecoder* Decoder() {
        static const FrameTextDecoder s_decoder = {BenchDecode, BenchCancelDecode};
        return &s_decoder;
    }

    BenchRecordDevice m_record;
    PropContext* m_props = nullptr;
};
