// Character dolls: ten doll frames rendered in one frame of the frame system (each steps its
// springs, sets its two lights, looks at its figure, draws and renders it), against one frame
// that renders the same ten models with the same lights, transforms and perspective itself.
// The dolls' figures are plain models handed in through the doll's composite seam: the
// composite layer is not what is timed. Count-only recording back end; ratio = anchor time /
// ours (goal 0.7), in processor time of the calling thread. Release build.
#include <benchmark/benchmark.h>

#include "benchdoll.h"
#include "benchframe.h"
#include "benchpair.h"
#include "benchrecord.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "hv/ui/game/doll/gmdoll.h"

namespace {

using namespace benchdoll;

constexpr uint32_t DOLLS = 10;
constexpr float SIDE = 90;

void BM_Dolls(benchmark::State& state) {
    BenchRecordDevice device;
    FrameDrawSetDevice(device.device);
    IFrameResetForTests();
    IFrameSetTextDecoder(BenchFrameDecoder());
    IFrameSystemStart(1024, 768);
    Start(DOLLS);

    const uint32_t dolls = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(dolls, {0, 0}, {1024, 768});
    for (uint32_t i = 0; i < DOLLS; ++i) {
        const uint32_t doll = FrameCreate(dolls, 0, 10 + i, GmDollProc, 0, nullptr);
        FrameSetRect(doll, {float(i) * SIDE, 0}, {SIDE, SIDE});
        FrameSendMsg(doll, DOLL_MSG_APPEARANCE, reinterpret_cast<const void*>(uintptr_t(1)),
                     nullptr);
    }
    Race(state, dolls, SIDE);
    // Both sides did their work: the anchor rendered every other frame, the dolls posed.
    GmDollSnapshot snap = {};
    GmDollSnapshotOf(FrameGetChild(dolls, 10), &snap);
    state.counters["anchor_renders"] = double(s_anchorRenders);
    state.counters["doll_posed"] = snap.posed;

    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    Stop();
    FrameDrawSetDevice(nullptr);
}
BENCHMARK(BM_Dolls)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
