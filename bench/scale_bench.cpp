// Bicubic resampling of one "ARGB 8888" level with ImgScale: the halving path that builds
// every mip level, and the general path between unrelated sizes, at the two sharpness values
// the callers pass. There is no anchor; the counter is destination megapixels per second.
#include "benchimage.h"
#include "engine/gr/img/imgalgo.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_ImgScale(benchmark::State& state) {
    const Coord2u source{uint32_t(state.range(0)), uint32_t(state.range(1))};
    const Coord2u dest{uint32_t(state.range(2)), uint32_t(state.range(3))};
    const float sharpness = float(state.range(4));
    const std::vector<uint32_t> pixels = BenchPicture(source.x, source.y);
    std::vector<uint32_t> out(size_t(dest.x) * dest.y);
    for (auto _ : state) {
        ImgScale(out.data(), dest, pixels.data(), source, sharpness);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["dest_MPixps"] = benchmark::Counter(
        double(out.size()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

// source width, height, destination width, height, sharpness
BENCHMARK(BM_ImgScale)
    ->Args({1024, 1024, 512, 512, 0})
    ->Args({1024, 1024, 512, 512, 1})
    ->Args({1024, 768, 800, 600, 1})
    ->Args({512, 512, 1024, 1024, 1})
    ->Unit(benchmark::kMillisecond);
