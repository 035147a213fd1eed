// Character creation and the loading screen, headless: every frame goes through the frame
// system and the graphics core onto the recording back end, which counts.
//
// The profession page with its ten cards against the pre-game scene without a page: frames
// per second of each, timed in blocks of frames with the page shown and hidden in turn (the
// interleaved method of benchpair.h); the ratio is the page's rate over the bare scene's.
//
// The loading screen with its download progress changing every frame: frames per second.
#include <benchmark/benchmark.h>

#include <string>

#include "benchheadless.h"
#include "benchpair.h"

#include "base/rtl/rand.h"
#include "hv/download/downloadapi.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/loading/uiloadapi.h"

namespace {

constexpr unsigned FRAMES_PER_BLOCK = 20;
constexpr uint32_t CHAPTER_WITH_TEN = 3;

// The context's neighbours: a clock, broadcasts to the frames, nothing sent, every chapter
// open.
uint32_t s_nowMs = 100000;
const UiCharCreateServices SERVICES = {
    [] { return s_nowMs; },
    [](uint32_t msg, uint32_t param) {
        FrameBroadcastMsg(msg, reinterpret_cast<const void*>(uintptr_t(param)), nullptr);
    },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, unsigned, const uint32_t*, uint32_t, uint32_t) {},
    [](bool) { return 0xEu; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](unsigned, unsigned, unsigned, uint32_t* count) { *count = 0; },
    [](uint32_t) {},
    [](uint32_t) {},
    [](unsigned, uint32_t) {},
};

void BM_CreationProfessionPage(benchmark::State& state) {
    CBenchHeadless headless;
    RandomSeed(7, 11);
    CharCreateCtxSetServicesForTest(&SERVICES);
    UiCharCreateContext context = {};
    CharCreateCtxInit(&context, 0);
    CharCreateCtxSetChapter(&context, CHAPTER_WITH_TEN);
    CharCreateCtxEndRequest(&context);
    const uint32_t page = FrameCreate(0, 0, 7, UiCharCreateProfessionProc,
                                      reinterpret_cast<uintptr_t>(&context), nullptr);
    FrameSetRect(page, {0, 0}, {1024, 768});
    uint32_t cards = 0;
    for (uint32_t profession = 1; profession <= 10; ++profession)
        cards += CharCreateCtxCheckProfessionChapter(&context, profession) ? 1 : 0;
    for (unsigned frame = 0; frame < 60; ++frame)
        BenchRenderStep(); // the cards have swung in
    CBenchPair pair;
    for (auto _ : state) {
        pair.Run(
            [&] {
                FrameShow(page, 1);
                for (unsigned frame = 0; frame < FRAMES_PER_BLOCK; ++frame)
                    BenchRenderStep();
            },
            [&] {
                FrameShow(page, 0);
                for (unsigned frame = 0; frame < FRAMES_PER_BLOCK; ++frame)
                    BenchRenderStep();
            });
    }
    const double pageFps = double(state.iterations()) * FRAMES_PER_BLOCK / pair.ProjectSeconds();
    const double bareFps = double(state.iterations()) * FRAMES_PER_BLOCK / pair.AnchorSeconds();
    state.counters["cards"] = cards;
    state.counters["page_fps"] = pageFps;
    state.counters["bare_fps"] = bareFps;
    state.counters["ratio"] = pageFps / bareFps;
    FrameDestroy(page);
    CharCreateCtxSetServicesForTest(nullptr);
}
BENCHMARK(BM_CreationProfessionPage)->Unit(benchmark::kMillisecond);

DownloadTrackInfo s_progress = {};

const UiLoadingSource LOADING_SOURCE = {
    [](uint32_t, uint32_t) -> HandleRec* { return nullptr; },
    [](FramePoint*) -> HandleRec* { return nullptr; },
    [](HandleRec*) -> HandleRec* { return nullptr; },
    [](HandleRec*) -> HandleRec* { return nullptr; },
    [](char16_t* text, unsigned chars) {
        const char16_t address[] = u"127.0.0.1:6112";
        if (chars <= sizeof(address) / sizeof(address[0]))
            return false;
        for (unsigned i = 0; i < sizeof(address) / sizeof(address[0]); ++i)
            text[i] = address[i];
        return true;
    },
    [](DownloadTrackInfo* info) { *info = s_progress; },
};

void BM_LoadingScreenProgress(benchmark::State& state) {
    CBenchHeadless headless;
    UiLoadingSetSourceForTest(&LOADING_SOURCE);
    s_progress = {};
    s_progress.phase = 2;
    s_progress.filesLeft = 500;
    const UiLoadingParams params = {1, 0, 0};
    const uint32_t screen =
        FrameCreate(0, 0, 9, UiLoadingFrameProc, reinterpret_cast<uintptr_t>(&params), nullptr);
    FrameSetRect(screen, {0, 0}, {1024, 768});
    for (unsigned frame = 0; frame < 10; ++frame)
        BenchRenderStep();
    uint64_t frames = 0;
    for (auto _ : state) {
        s_progress.bytes += 40000;
        s_progress.rate = 400000 + uint32_t(frames % 1000);
        s_progress.percent = uint32_t(frames % 101);
        s_progress.value = uint32_t(frames % 4097);
        s_progress.filesLeft = 500 - int(frames % 500);
        BenchRenderStep();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    FrameDestroy(screen);
    UiLoadingSetSourceForTest(nullptr);
}
BENCHMARK(BM_LoadingScreenProgress)->Unit(benchmark::kMicrosecond);

} // namespace
