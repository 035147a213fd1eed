// The compass's per-frame update with 500 agents in range (the seven agent passes, their dots
// and the dynamic set they fill), 8 pings and 4 received strokes of 16 knots (the ribbon
// rebuilt each frame), against a plain loop that only projects the same 500 points, knots and
// ping spots with the compass's world mapping: goal 0.3x or more. Processor time of the
// calling thread, 60 frames a run. With argument 0 the centre stands (the goal's case); with 1
// it walks a few units each frame, as it follows a walking player, and every place changes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "benchagent.h"
#include "benchavports.h"
#include "benchframe.h"
#include "benchpair.h"
#include "engine/agent/agapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avsound.h"
#include "hv/ui/game/compass/compasscanvas.h"
#include "hv/ui/game/compass/compassint.h"
#include "hv/ui/game/compass/compasstarget.h"

namespace {

constexpr uint32_t AGENTS = 500;
constexpr uint32_t COLUMNS = 25;
constexpr float SPACING = 200; // 25 x 20 agents: the farthest 3,200 units out
constexpr float WORLD = 8192;
constexpr CompassVec CENTRE = {WORLD / 2, WORLD / 2};
constexpr uint32_t PINGS = 8;
constexpr uint32_t STROKES = 4;
constexpr uint32_t KNOTS = 16;
constexpr int FRAMES = 60;
constexpr uint32_t FRAME_MS = 16;
constexpr CompassRect RECT = {0, 20, 200, 220};

uint32_t HiddenProc(const FrameMsgHdr*, const void*, void*) {
    return 0;
}

CompassVec AgentAt(uint32_t i) {
    return {CENTRE.x + SPACING * (float(i % COLUMNS) - 12),
            CENTRE.y + SPACING * (float(i / COLUMNS) - 10)};
}

// The allegiances a living character's dot is drawn for, each by one pass: allies, the
// opposing team and three others.
constexpr uint32_t SHOWN_ALLEGIANCES[5] = {1, 3, 4, 5, 6};

// The frame system on its recording device, a game context on a simulated clock, the agent
// engine on open ground and the agent view with 500 standing characters around the centre:
// one in ten an allied player, the others of the allegiances drawn.
struct Scene {
    BenchFrameSystem frames;
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    uint32_t owner = 0;

    Scene() {
        PropContextSet(context);
        TimeSimStart(134000000000000000ull, 100000);
        TimeSimEnable();
        BenchAgentViewStart(WORLD);
        for (uint32_t i = 0; i < AGENTS; ++i) {
            const uint32_t agent = i + 1;
            const CompassVec at = AgentAt(i);
            BenchCreateAgent(agent, at.x, at.y, 100);
            if (i % 10 == 0)
                AvCreatePlayerView(agent, 1, agent);
            else
                AvCreateCharView(agent, 1);
            AvSetAllegiance(agent, i % 10 == 0 ? 1 : SHOWN_ALLEGIANCES[i % 5]);
        }
        AvSetFocusAgent(AGENTS / 2 + 1);
        // A hidden owner: the pings play no sound.
        owner = FrameCreate(0, 0, 13, HiddenProc, 0, nullptr);
        FrameShow(owner, 0);
    }
    ~Scene() {
        FrameDestroy(owner);
        BenchAgentViewStop();
        TimeSimDisable();
        frames.StopFrames();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
};

// Stroke s's knot k, in map cells as the game server sends them.
void Knot(uint32_t s, uint32_t k, int32_t out[2]) {
    out[0] = int32_t(CENTRE.x / COMPASS_CELL) - 8 + int32_t(k);
    out[1] = int32_t(CENTRE.y / COMPASS_CELL) - 6 + 4 * int32_t(s) + int32_t(k % 3);
}

CompassVec PingAt(uint32_t p) {
    return {CENTRE.x + 300 * float(p) - 1200, CENTRE.y - 900 + 250 * float(p % 3)};
}

// A canvas with its 8 pings and 4 strokes, fresh: each run starts from the same ages.
std::unique_ptr<CompassCanvas> FilledCanvas(uint32_t owner) {
    auto canvas = std::make_unique<CompassCanvas>(owner, RECT, nullptr);
    for (uint32_t p = 0; p < PINGS; ++p)
        canvas->Ping(PingAt(p), COMPASS_PING_COLOR);
    for (uint32_t s = 0; s < STROKES; ++s) {
        int32_t pairs[KNOTS * 2];
        for (uint32_t k = 0; k < KNOTS; ++k)
            Knot(s, k, pairs + 2 * k);
        canvas->Received(10 + s, s, KNOTS, pairs);
    }
    return canvas;
}

// The compass's centre in a frame: standing, or walking 3 units east and 2 north a frame.
CompassVec CentreAt(int frame, bool walks) {
    return walks ? CompassVec{CENTRE.x + 3 * float(frame), CENTRE.y + 2 * float(frame)} : CENTRE;
}

void BM_CompassFrame_vs_projection(benchmark::State& state) {
    const bool walks = state.range(0) != 0;
    Scene scene;
    CompassTarget target(scene.owner, RECT);
    // The anchor's points: the same agents, knots and ping spots.
    std::vector<CompassVec> points;
    for (uint32_t i = 0; i < AGENTS; ++i)
        points.push_back(AgentAt(i));
    for (uint32_t s = 0; s < STROKES; ++s)
        for (uint32_t k = 0; k < KNOTS; ++k) {
            int32_t knot[2];
            Knot(s, k, knot);
            points.push_back({float(knot[0]) * COMPASS_CELL, float(knot[1]) * COMPASS_CELL});
        }
    for (uint32_t p = 0; p < PINGS; ++p)
        points.push_back(PingAt(p));
    std::vector<CompassVec> projected(points.size());
    const CompassVec up = {0, 1}, view = {0, 1};
    size_t dots = 0, ribbon = 0, pings = 0;
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state) {
        std::unique_ptr<CompassCanvas> canvas = FilledCanvas(scene.owner);
        pair.Run(
            [&] {
                for (int frame = 0; frame < FRAMES; ++frame) {
                    TimeSimAdvance(FRAME_MS);
                    const CompassVec centre = CentreAt(frame, walks);
                    target.Update(centre, up, view, float(FRAME_MS) / 1000);
                    canvas->Update(centre, up);
                }
                benchmark::DoNotOptimize(canvas->RibbonVertices().data());
            },
            [&] {
                for (int frame = 0; frame < FRAMES; ++frame) {
                    const CompassVec centre = CentreAt(frame, walks);
                    for (size_t i = 0; i < points.size(); ++i)
                        projected[i] =
                            CompassNormalToClient(RECT, CompassWorldToDisc(centre, up, points[i]));
                    benchmark::DoNotOptimize(projected.data());
                    benchmark::ClobberMemory();
                }
            });
        dots = target.Dots().agents.size();
        ribbon = canvas->RibbonVertices().size();
        pings = canvas->Pings().size();
    }
    if (dots != AGENTS)
        state.SkipWithError("the agents were not drawn one dot each");
    if (pings != PINGS || !ribbon)
        state.SkipWithError("the pings or strokes were gone before the run ended");
    pair.Report(state, 0, "projection");
    state.counters["dots"] = double(dots);
    state.counters["ribbon_vertices"] = double(ribbon);
}
BENCHMARK(BM_CompassFrame_vs_projection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
