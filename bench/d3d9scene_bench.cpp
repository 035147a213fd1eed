// One frame of a scene through the software device against Mesa's llvmpipe drawing the same
// scene in OpenGL through OSMesa (benchscene.h). The device runs a vs_1_1 shader with one
// directional light and fog; OpenGL runs the same light and fog through its fixed functions.
// Ratio: OpenGL time / device time (goal 0.5), at 640 x 480, 1280 x 720 and 1920 x 1080.
// Both take their thread count from LP_NUM_THREADS: run once with LP_NUM_THREADS=1 and once
// without (each its default). Before timing, the far layer drawn with a counting blend must
// cover every pixel exactly once on the device, and both sides' first frames must agree
// within a few units a channel (edge pixels aside: at most 1% of the frame).
#include "benchpair.h"
#include "benchscene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace benchscene;

constexpr uint32_t PIXEL_TOLERANCE = 6; // units of a channel

void BM_SceneFrame(benchmark::State& state) {
    const std::vector<Vertex> scene = Scene();
    const std::vector<std::vector<uint8_t>> levels = TextureLevels();
    const uint32_t width = static_cast<uint32_t>(state.range(0));
    const uint32_t height = static_cast<uint32_t>(state.range(1));
    CDeviceScene device;
    CGlScene gl;
    std::string error;
    if (!device.Open(scene, levels, &error, width, height) ||
        !gl.Open(scene, levels, &error, width, height)) {
        state.SkipWithError(error.c_str());
        device.Close();
        gl.Close();
        return;
    }
    // The closed layer covers every pixel once; the scene itself must really draw (its
    // blended DXT1 texels with alpha 0 may leave a few pixels at the clear colour).
    const uint32_t misses = device.CountMisses();
    const uint32_t glMisses = gl.CountMisses();
    const bool drawn = device.Frame();
    gl.Frame();
    if (misses != 0 || !drawn || device.Covered() < width * height / 2 ||
        gl.Covered() < width * height / 2) {
        state.SkipWithError(misses != 0 ? "the device left cracks or seams in the closed layer"
                                        : "a renderer left most of the frame at the clear colour");
        device.Close();
        gl.Close();
        return;
    }
    // The same picture on both sides, but for edge pixels the two rasterisers' rules give to
    // different triangles and the two pipelines' rounding.
    const PictureDifference difference =
        ComparePictures(device.Target(), gl.Pixels(), width, height, PIXEL_TOLERANCE);
    state.counters["pixels_apart"] = difference.beyond;
    state.counters["largest_apart"] = difference.largest;
    if (difference.beyond > width * height / 100) {
        state.SkipWithError("the device's picture is not llvmpipe's");
        device.Close();
        gl.Close();
        return;
    }
    state.counters["llvmpipe_layer_misses"] = glMisses;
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

BENCHMARK(BM_SceneFrame)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
