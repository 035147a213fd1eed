// The stylist's hair style window: a frame of the frame system with the window open (the turning
// preview and the four pickers filled to the largest choice lists of any profession and sex,
// every icon a doll), against one frame that renders the same number of models with the same
// lights, transforms and perspective itself. The dolls' figures are plain models handed in
// through the doll's composite seam. Count-only recording back end; ratio = anchor time / ours
// (goal 0.7), in processor time of the calling thread. Release build.
#include <benchmark/benchmark.h>

#include "benchdoll.h"
#include "benchframe.h"
#include "benchpair.h"
#include "benchrecord.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/doll/gmhairstyle.h"

namespace {

using namespace benchdoll;

// The profession and sex whose pickers hold the most icons, and that many.
uint32_t LargestLook(uint32_t* icons) {
    uint32_t best = 0;
    *icons = 0;
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const GmHairLimits limits = GmHairStyleLimits(profession, sex);
            uint32_t count = 0;
            for (uint32_t pick = 0; pick < GM_HAIR_PICK_INDEX_SIZE; ++pick)
                count += limits.maximum[pick] + 1;
            if (count > *icons) {
                *icons = count;
                best = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
                       CharCliAppearancePack(CHAR_APPEARANCE_SEX, sex);
            }
        }
    }
    return best;
}

void BM_Stylist(benchmark::State& state) {
    BenchRecordDevice device;
    FrameDrawSetDevice(device.device);
    IFrameResetForTests();
    IFrameSetTextDecoder(BenchFrameDecoder());
    IFrameSystemStart(1024, 768);
    uint32_t icons = 0;
    const uint32_t look = LargestLook(&icons);
    GmHairSetAppearanceForTest(&look);
    const uint32_t dolls = icons + 1; // the preview too
    Start(dolls);

    const uint32_t window = FrameCreate(0, 0, 1, GmHairStyleProc, 0, u"HairStyle");
    FrameSetRect(window, {100, 80}, {700, 600});
    Race(state, window, 90);
    state.counters["dolls"] = double(dolls);
    state.counters["anchor_renders"] = double(s_anchorRenders);

    FrameDestroy(window);
    BenchFrameStep(true);
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    GmHairSetAppearanceForTest(nullptr);
    Stop();
    FrameDrawSetDevice(nullptr);
}
BENCHMARK(BM_Stylist)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
