// The score chart headless: the chart with eight teams' series over a match of 1,200 slices,
// its grid and its time labels, drawn frame after frame while a new slice arrives every 50
// frames (under a second at 60 frames a second; a match's slices come seconds apart), against
// the host's bare frame (the same host with nothing in it) drawn the same way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/rtl/prop.h"
#include "benchheadless.h"
#include "benchpair.h"
#include "engine/frame/frameapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/score/scoreapi.h"

namespace {

constexpr uint32_t TEAMS_MASK = 0x1FE; // teams 1-8
constexpr uint32_t SLICES = 1200;
constexpr int FRAMES = 50;

uint32_t HostProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// One slice of every team, each column a value that wanders.
void AddSlice(uint32_t n) {
    std::vector<uint32_t> words;
    for (uint32_t team = 0; team < 8; ++team) {
        const uint32_t value = (n * (3 + team) + 17 * team) % 256;
        words.insert(words.end(), CHAR_SCORE_COLUMNS, value);
    }
    CharCliScoreListAppend(uint32_t(words.size()), words.data());
    CharCliScoreAddTimeSlice(CharCliScoreGetTimeSliceCount(), TEAMS_MASK);
}

void BM_ScoreChartFrame(benchmark::State& state) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    {
        CBenchHeadless headless;
        ScoreChartResetForTest();
        for (uint32_t n = 0; n < SLICES; ++n)
            AddSlice(n);
        const uint32_t host = FrameCreate(0, 0, 1, HostProc, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        const uint32_t chart = FrameCreate(host, 0, 59, ScoreChartProc, 0, nullptr);
        FrameSetRect(chart, {100, 100}, {800, 500});
        const uint32_t bare = FrameCreate(host, 0, 60, HostProc, 0, nullptr);
        FrameSetRect(bare, {100, 100}, {800, 500});
        uint32_t slices = SLICES;
        CBenchPair pair(BENCH_THREAD_CPU);
        for (auto _ : state) {
            // Shows and hides, and the frames that build a shown chart, are not timed; the
            // slice that arrives is.
            pair.RunPrepared([&] { BenchShowOnly(chart, bare); },
                             [&] {
                                 AddSlice(slices++);
                                 BenchRenderSteps(FRAMES);
                             },
                             [&] { BenchShowOnly(bare, chart); },
                             [&] { BenchRenderSteps(FRAMES); });
        }
        pair.Report(state, 0, "bare_frame");
        if (pair.ProjectSeconds() > 0)
            state.counters["hv_fps"] = FRAMES * double(state.iterations()) / pair.ProjectSeconds();
        FrameDestroy(host);
        ScoreChartResetForTest();
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_ScoreChartFrame)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

BENCHMARK_MAIN();
