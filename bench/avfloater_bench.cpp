// Number floaters: 300 damage numbers rising over 300 characters, every frame ticked (spline,
// scale, fade, placement) and drawn, for 60 frames of their 1.25-second life, against 300
// frames that only add prepared models of the same numbers (FrameAddModels): goal 0.5x or
// more. The anchor is run both ways: painted again every frame, and painted once with its
// models kept (the floaters keep theirs and move them). Processor time of the calling thread;
// the floaters are made, and the anchor's frames placed, before each side's timed frames. The
// heap allocations made while the floaters tick are counted (the goal is none), after a few
// untimed rounds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "benchagent.h"
#include "benchavports.h"
#include "benchframe.h"
#include "benchpair.h"
#include "engine/agent/agapi.h"
#include "engine/gr/grapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avsound.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/agenttext/atfloat.h"
#include "hv/ui/game/agenttext/atmodelnumber.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BENCH_SANITIZED 1
#endif

namespace {

std::atomic<uint64_t>& Mallocs() {
    static std::atomic<uint64_t> s_count{0};
    return s_count;
}

} // namespace

#ifndef BENCH_SANITIZED
// Every heap allocation of the process goes through malloc: counted here, served by the C
// library's own (a sanitizer keeps malloc for itself: nothing is counted there).
extern "C" void* __libc_malloc(size_t bytes);

extern "C" void* malloc(size_t bytes) {
    Mallocs().fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(bytes);
}
#endif

namespace {

constexpr uint32_t FLOATERS = 300;
constexpr int FRAMES = 60; // 0.96 s: every floater lives through them
constexpr float WORLD = 8192;
constexpr float DEPTH = 1000;
constexpr uint32_t FLOATER_CODE = 0x1000000;
constexpr uint32_t ANCHOR_CODE = 0x5000000;
constexpr uint32_t MODEL_LAYER = 8; // the floaters' layer
constexpr int WARM_ROUNDS = 8;
constexpr auto WARM_TIME = std::chrono::milliseconds(1200);

// The characters stand 1,000 units ahead of the camera, 20 across and 15 high on screen.
void AgentAt(uint32_t i, float at[3]) {
    at[0] = WORLD / 2 + DEPTH;
    at[1] = WORLD / 2 + 60 * (float(i % 20) - 9.5f);
    at[2] = 0;
}

uint64_t& AnchorPaints() {
    static uint64_t s_paints = 0;
    return s_paints;
}

// The anchor's frame: its prepared model added on every paint.
uint32_t AnchorProc(const FrameMsgHdr* hdr, const void* arg, void*) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = static_cast<const FrameCreateMsg*>(arg)->createParam;
    } else if (hdr->msgId == FRAME_MSG_PAINT) {
        ++AnchorPaints();
        FrameAddModels(hdr->frameId, 1, reinterpret_cast<HandleRec* const*>(*hdr->param),
                       MODEL_LAYER);
    }
    return 0;
}

struct Scene {
    BenchFrameSystem frames{BenchFrameDecoder(), BenchProps::INTERACTIVE};
    uint32_t parent = 0;

    Scene() {
        PrefStateReset(); // the preferences as the program has them: the floaters' scale
        PrefGetState().initialized = 1;
        BenchAgentViewStart(WORLD);
        for (uint32_t i = 0; i < FLOATERS; ++i) {
            float at[3];
            AgentAt(i, at);
            BenchCreateAgent(i + 1, at[0], at[1], 100);
            AvCreatePlayerView(i + 1, 1, i + 1);
        }
        const float eye[3] = {WORLD / 2, WORLD / 2, -250},
                    target[3] = {WORLD / 2 + DEPTH, WORLD / 2, -250};
        const float up[3] = {0, 0, -1};
        AvSetCamera(eye, target);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        for (int frame = 0; frame < 2; ++frame)
            AvUpdate(1.0f / 60); // the views take their agents' places
        AtStartup();
    }
    ~Scene() {
        Clear();
        AtShutdown();
        frames.StopFrames();
        BenchAgentViewStop();
    }
    // A fresh parent over the whole screen, the last one's children gone with it.
    void Clear() {
        if (parent)
            FrameDestroy(parent);
        parent = 0;
    }
    void NewParent() {
        Clear();
        parent = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
        FrameSetRect(parent, {0, 0}, {1024, 768});
    }
    // 300 numbers, each over its own character, from -1 to -299 and +1 to +1.
    void Float() {
        NewParent();
        for (uint32_t i = 0; i < FLOATERS; ++i) {
            AvNumberMsg msg = {};
            msg.agent = i + 1;
            msg.a = i % 2 ? uint32_t(-int32_t(i * 37 % 9000 + 1)) : i * 53 % 900 + 1;
            msg.b = i % 3 ? (i + 1) % FLOATERS + 1 : 0; // a source, or none
            FrameCreate(parent, 0, FLOATER_CODE + i, AtModelNumberProc,
                        reinterpret_cast<uintptr_t>(&msg), nullptr);
        }
    }
};

// Argument 1: the anchor's frames are painted again every frame (300 FrameAddModels a frame);
// 0: painted once, their models kept and drawn every frame by the frame system.
void BM_NumberFloaters_vs_AddModels(benchmark::State& state) {
    const bool repaint = state.range(0) != 0;
    BenchPropContext props(true);
    Scene scene;
    // The anchor's prepared models: the floaters' own glyph models after their first frame.
    scene.Float();
    BenchFrameStep(false);
    std::vector<HandleRec*> models;
    for (uint32_t i = 0; i < AtFloatCount(); ++i)
        if (HandleRec* model = static_cast<AtModelNumber*>(AtFloatAt(i))->m_model)
            models.push_back(HandleDuplicate(model));
    scene.Clear();
    if (models.size() != FLOATERS) {
        state.SkipWithError("a number built no model");
        return;
    }
    uint64_t allocations = 0, ticks = 0, anchorRuns = 0;
    std::vector<uint32_t> anchorFrames;
    AnchorPaints() = 0;
    uint32_t alive = 0;
    const auto prepareFloaters = [&] {
        scene.Float();
        BenchFrameStep(false); // shown from their first tick on
    };
    const auto floaters = [&] {
        const uint64_t before = Mallocs().load(std::memory_order_relaxed);
        for (int frame = 0; frame < FRAMES; ++frame)
            BenchFrameStep(false);
        allocations += Mallocs().load(std::memory_order_relaxed) - before;
        ticks += FRAMES;
        alive = AtFloatCount();
    };
    const auto prepareAnchor = [&] {
        scene.NewParent();
        anchorFrames.clear();
        for (uint32_t i = 0; i < FLOATERS; ++i) {
            const uint32_t frame = FrameCreate(scene.parent, 0, ANCHOR_CODE + i, AnchorProc,
                                               reinterpret_cast<uintptr_t>(&models[i]), nullptr);
            FrameSetRect(frame, {float(i % 20) * 50, float(i / 20) * 50}, {48, 52});
            anchorFrames.push_back(frame);
        }
    };
    const auto anchor = [&] {
        for (int frame = 0; frame < FRAMES; ++frame) {
            if (repaint)
                for (uint32_t id : anchorFrames)
                    FrameInvalidate(id);
            BenchFrameStep(false);
        }
    };
    // Untimed rounds first: the stores that only grow (frustums, layer and render records,
    // the frame-time ring) reach their size; the allocations of the first round are counted
    // apart. The rounds measured are the program's steady state. The frame-time ring holds the
    // frames of the last second, so the rounds go on for more than a second.
    uint64_t firstRound = 0;
    const auto warmStart = std::chrono::steady_clock::now();
    for (int round = 0;
         round < WARM_ROUNDS || std::chrono::steady_clock::now() - warmStart < WARM_TIME; ++round) {
        prepareFloaters();
        floaters();
        if (round == 0)
            firstRound = allocations;
        prepareAnchor();
        anchor();
    }
    allocations = ticks = 0;
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state) {
        pair.RunPrepared(prepareFloaters, floaters, prepareAnchor, anchor);
        anchorRuns += 1;
    }
    scene.Clear();
    for (HandleRec* model : models)
        HandleClose(model);
    if (alive != FLOATERS)
        state.SkipWithError("the floaters did not all live through the frames");
    if (AnchorPaints() < anchorRuns * (repaint ? FRAMES : 1) * FLOATERS)
        state.SkipWithError("the anchor's frames were not all painted as often as asked");
    pair.Report(state, 0, "add_models");
    state.counters["allocations_per_tick"] = ticks ? double(allocations) / double(ticks) : 0;
    state.counters["allocations_first_round"] = double(firstRound);
}
BENCHMARK(BM_NumberFloaters_vs_AddModels)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
