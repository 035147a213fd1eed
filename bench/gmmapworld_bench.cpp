// The world map screen of world 0 in the close view with the location labels of every mission
// the character may see (all of world 0 unlocked), 1024 x 768 on the count-only recording back
// end, against the host's bare frame (the same frames with the screen hidden): eight frames a
// run on each side. Counters: both frame times and the ratio (the bare frame's time over the
// screen's; goal 0.3). No archive is open: the map's pictures are not loaded, so the figures are
// the interface's own work. Release build; the figures depend on it.
#include <benchmark/benchmark.h>

#include "benchheadless.h"
#include "benchpair.h"

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frint.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/game/map/gmmapworldint.h"

namespace {

constexpr uint32_t FRAMES_PER_RUN = 8;
constexpr float WIDTH = 1024, HEIGHT = 768;

uint32_t BareProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

WorldMapScreen* Screen(uint32_t frame) {
    for (const FrameClassEntry& entry : FrameLookup(frame)->classes)
        if (entry.proc == GmMapWorldProc)
            return reinterpret_cast<WorldMapScreen*>(entry.param);
    return nullptr;
}

uint32_t Labels(uint32_t frame) {
    uint32_t count = 0;
    for (uint32_t m = 0; m < MISSIONS; ++m)
        count += FrameGetChild(frame, WORLD_MAP_CHILD_ICON_FIRST + m) != 0;
    return count;
}

void BM_WorldMapScreen_vs_bare(benchmark::State& state) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSimStart(134000000000000000ull, 100000);
    TimeSimEnable();
    {
        CBenchHeadless headless;
        PrefStateReset();
        PrefGetState().initialized = 1;
        MissionCliResetForTest();
        MissionCliContext& mission = *MissionCliGetContext();
        mission.missionId = 0;
        mission.map = MISSION_MAP_OUTPOST;
        unsigned count = 0;
        const uint32_t* missions = ConstMissionGetWorldMissions(0, &count);
        for (unsigned i = 0; i < count; ++i)
            CharCliMissionBitSetOne(missions[i], 1);

        const uint32_t host = FrameCreate(0, 0, 1, BareProc, 0, nullptr);
        FrameSetRect(host, {0, 0}, {WIDTH, HEIGHT});
        const uint32_t screen = FrameCreate(host, 0, 133, GmMapWorldProc, 0, nullptr);
        FrameSetRect(screen, {0, 0}, {WIDTH, HEIGHT});
        BenchRenderStep();
        // World 0 opens in the overview without the player's place: a press at the middle zooms
        // in, and the animation ends within 0.4 seconds.
        const FrameMouseMsg press = {0, 0, 0, 0, 1, 1, 0};
        IFrameSend(screen, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
        for (int i = 0; i < 40; ++i)
            BenchRenderStep();
        if (Screen(screen)->state != WORLD_MAP_CLOSE_VIEW)
            state.SkipWithError("the screen did not reach the close view");
        const uint32_t labels = Labels(screen);

        CBenchPair pair;
        for (auto _ : state) {
            pair.Run(
                [&] {
                    FrameShow(screen, 1);
                    for (uint32_t i = 0; i < FRAMES_PER_RUN; ++i)
                        BenchRenderStep();
                },
                [&] {
                    FrameShow(screen, 0);
                    for (uint32_t i = 0; i < FRAMES_PER_RUN; ++i)
                        BenchRenderStep();
                });
        }
        pair.Report(state, 0, "bare");
        state.counters["labels"] = labels;
        state.counters["fps"] = FRAMES_PER_RUN / (pair.ProjectSeconds() / state.iterations());
        FrameDestroy(host);
    }
    TimeSimDisable();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

} // namespace

BENCHMARK(BM_WorldMapScreen_vs_bare)->Unit(benchmark::kMillisecond);
