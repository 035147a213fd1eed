// The MP3 decoder's numeric kernels, each form on one granule's worth of work: 32 long or
// short transforms, or 18 time slots of matrixing and windowing.
#include "engine/sound/mp3/mp3kernel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Mp3BenchData {
    std::vector<float> lines = std::vector<float>(576);
    std::vector<float> window = std::vector<float>(36);
    alignas(16) float halves[2][MP3_SYNTH_HALF_FLOATS];
    alignas(16) float synthWindow[MP3_WINDOW_FLOATS];
};

Mp3BenchData& BenchData() {
    static Mp3BenchData* data = [] {
        static Mp3BenchData d;
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(-1, 1);
        for (float& v : d.lines)
            v = dist(rng);
        for (float& v : d.window)
            v = dist(rng);
        for (float& v : d.halves[0])
            v = dist(rng);
        for (float& v : d.halves[1])
            v = dist(rng);
        for (float& v : d.synthWindow)
            v = dist(rng) * 16000;
        return &d;
    }();
    return *data;
}

void BM_Mp3ImdctLong(benchmark::State& state) {
    const Mp3KernelForm form = (Mp3KernelForm)state.range(0);
    Mp3BenchData& d = BenchData();
    float out[576], overlap[32][18] = {};
    for (auto _ : state) {
        for (uint32_t sb = 0; sb < 32; ++sb)
            Mp3ImdctLongForm(form, &d.lines[18 * sb], sb, out + 18 * sb, overlap[sb],
                             d.window.data());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Mp3ImdctLong)->Arg(MP3_FORM_PLAIN)->Arg(MP3_FORM_3DNOW);

void BM_Mp3ImdctShort(benchmark::State& state) {
    const Mp3KernelForm form = (Mp3KernelForm)state.range(0);
    Mp3BenchData& d = BenchData();
    float out[576], overlap[32][18] = {};
    for (auto _ : state) {
        for (uint32_t sb = 0; sb < 32; ++sb)
            Mp3ImdctShortForm(form, &d.lines[18 * sb], sb, out + 18 * sb, overlap[sb]);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Mp3ImdctShort)->Arg(MP3_FORM_PLAIN)->Arg(MP3_FORM_3DNOW);

void BM_Mp3SynthesisDct(benchmark::State& state) {
    const Mp3KernelForm form = (Mp3KernelForm)state.range(0);
    Mp3BenchData& d = BenchData();
    for (auto _ : state) {
        for (uint32_t slot = 0; slot < 18; ++slot)
            Mp3SynthesisDctForm(form, d.lines.data(), Mp3MatrixTable(), slot,
                                &d.halves[0][slot & 15], &d.halves[1][slot & 15]);
        benchmark::DoNotOptimize(d.halves);
    }
}
BENCHMARK(BM_Mp3SynthesisDct)->Arg(MP3_FORM_PLAIN)->Arg(MP3_FORM_3DNOW);

void BM_Mp3SynthesisWindow(benchmark::State& state) {
    const Mp3KernelForm form = (Mp3KernelForm)state.range(0);
    Mp3BenchData& d = BenchData();
    uint8_t pcm[18 * 32 * 4];
    for (auto _ : state) {
        for (uint32_t slot = 0; slot < 18; ++slot)
            Mp3SynthesisWindowForm(form, d.halves[slot & 1], d.synthWindow, slot & 15,
                                   pcm + 32 * 4 * slot, 4, slot & 1);
        benchmark::DoNotOptimize(pcm);
    }
}
BENCHMARK(BM_Mp3SynthesisWindow)->Arg(MP3_FORM_PLAIN)->Arg(MP3_FORM_3DNOW)->Arg(MP3_FORM_SSE);

} // namespace
