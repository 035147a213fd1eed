// A flight over a 64 x 64-chunk map of hills: the terrain follows the camera frame by frame
// (visibility and drawing are the map's, not timed here) on a device of the count-only
// recording back end, so what is timed is the terrain's own work: frames per second and the
// slowest frame, and per step kind the microseconds one thousand cost units take (the cost
// table's calibration: a well-balanced table gives similar figures for every kind). Release
// build; the figures depend on it.
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnint.h"
#include "mapgen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

struct StepTimes {
    Clock::time_point last;
    double seconds[TASKS] = {};
    uint64_t units[TASKS] = {};
};
StepTimes s_steps;

void Observe(uint32_t kind, uint64_t units) {
    Clock::time_point now = Clock::now();
    if (kind < TASKS) {
        s_steps.seconds[kind] += std::chrono::duration<double>(now - s_steps.last).count();
        s_steps.units[kind] += units;
    }
    s_steps.last = now;
}

TerrainObject* BuildTerrain() {
    mapgen::Description desc;
    desc.chunksX = desc.chunksY = 64;
    desc.terrain = mapgen::TerrainKind::Hills;
    desc.hills = 40;
    desc.seed = 5;
    mapgen::Output out;
    if (!mapgen::Build(desc, &out))
        return nullptr;
    const float w = float(out.dimsX) * 96, h = float(out.dimsY) * 96;
    const float rect[4] = {-w / 2, -h / 2, w / 2, h / 2};
    MsProgress progress(nullptr, 0);
    TArray<uint8_t> expanded;
    if (!TerrainBloat(rect, uint32_t(out.terrainBody.size()), out.terrainBody.data(), &progress,
                      &expanded))
        return nullptr;
    return TerrainCreateFromData(rect, 0, expanded.Count(), expanded.Ptr(), u"", &progress);
}

void BM_TerrainFlight(benchmark::State& state) {
    ImgStartup();
    RecStart(RecProfile());
    RecSetCountOnly(true);
    HandleRec* device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    TerrainObject* terrain = BuildTerrain();
    if (!device || !terrain) {
        state.SkipWithError("no device or no terrain");
        return;
    }
    TerrainSetStepObserver(Observe);
    constexpr uint32_t FRAMES = 1500;
    double total = 0, slowest = 0;
    for (auto _ : state) {
        for (uint32_t frame = 0; frame < FRAMES; ++frame) {
            // Across the map at 30 frames a second and 3000 units a second, low over the hills.
            const float eye[3] = {-70000.0f + 100.0f * float(frame), 2000, -900};
            const float target[3] = {eye[0] + 1000, eye[1], -300};
            const Clock::time_point start = Clock::now();
            s_steps.last = start;
            TerrainUpdate(terrain, eye, target, 1);
            double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            total += seconds;
            slowest = std::max(slowest, seconds);
        }
    }
    TerrainSetStepObserver(nullptr);
    state.counters["fps"] = double(FRAMES) * double(state.iterations()) / total;
    state.counters["slowest_ms"] = slowest * 1e3;
    static const char* const KINDS[TASKS] = {"build", "predecimate", "decimate", "light",
                                             "texture"};
    for (uint32_t kind = 0; kind < TASKS; ++kind)
        if (s_steps.units[kind])
            state.counters[std::string("us_per_1000_") + KINDS[kind]] =
                s_steps.seconds[kind] * 1e6 / (double(s_steps.units[kind]) / 1000);
    TerrainDestroy(terrain);
    HandleClose(device);
    RecStop();
}

} // namespace

BENCHMARK(BM_TerrainFlight)->Iterations(1)->Unit(benchmark::kMillisecond);
