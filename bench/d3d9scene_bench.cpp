// One frame of a scene through the software device against Mesa's llvmpipe drawing the same
// scene in OpenGL through OSMesa (benchscene.h). The device runs a vs_1_1 shader with one
// directional light and fog; OpenGL runs the same light and fog through its fixed functions.
// Ratio: OpenGL time / device time (goal 0.5). Both take their thread count from
// LP_NUM_THREADS: run once with LP_NUM_THREADS=1 and once without (each its default).
#include "benchpair.h"
#include "benchscene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace benchscene;

void BM_SceneFrame(benchmark::State& state) {
    const std::vector<Vertex> scene = Scene();
    const std::vector<std::vector<uint8_t>> levels = TextureLevels();
    CDeviceScene device;
    CGlScene gl;
    std::string error;
    if (!device.Open(scene, levels, &error) || !gl.Open(scene, levels, &error)) {
        state.SkipWithError(error.c_str());
        device.Close();
        gl.Close();
        return;
    }
    // Both must really draw: a frame that fails or covers little measures nothing.
    const bool drawn = device.Frame();
    gl.Frame();
    if (!drawn || device.Covered() < WIDTH * HEIGHT / 2 || gl.Covered() < WIDTH * HEIGHT / 2) {
        state.SkipWithError("a renderer left most of the frame at the clear colour");
        device.Close();
        gl.Close();
        return;
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { device.Frame(); }, [&] { gl.Frame(); });
    state.counters["hv_fps"] = state.iterations() / pair.ProjectSeconds();
    state.counters["llvmpipe_fps"] = state.iterations() / pair.AnchorSeconds();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.size() / 3));
    pair.Report(state, 0, "llvmpipe");
    device.Close();
    gl.Close();
}

} // namespace

BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
