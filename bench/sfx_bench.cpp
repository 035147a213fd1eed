// The SFX Reverb and pitch shifter units over 60 s of 48 kHz stereo, beside SoX's "reverb"
// and "pitch" effects on the same data as a WAV file (SoX is run, its output never read).
// Reported: each side's real-time factor on one core and their ratio (ours / SoX's).
#include "base/rtl/bytes.h"
#include "external/smx/lib/sfx/foreverb/smx_dsp_sfxreverb.h"
#include "external/smx/src/smx_dsp_effect.h"
#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_outputwav.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace Smx;

namespace {

constexpr int RATE = 48000;
constexpr int CHANNELS = 2;
constexpr uint32_t BLOCK = 1024;
constexpr double SECONDS = 60.0;
constexpr uint32_t FRAMES = uint32_t(SECONDS * RATE);

const std::vector<float>& Source() {
    static const std::vector<float> s_source = [] {
        std::vector<float> samples(size_t(FRAMES) * CHANNELS);
        uint32_t seed = 12345;
        for (size_t i = 0; i < samples.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double t = double(i / CHANNELS) / RATE;
            samples[i] = float(0.3 * std::sin(6.2831853 * 220.0 * t) +
                               0.2 * std::sin(6.2831853 * 1234.0 * t) +
                               0.05 * (double(seed >> 8) / double(1 << 24) - 0.5));
        }
        return samples;
    }();
    return s_source;
}

std::string SourceFile() {
    const char* base = std::getenv("TMPDIR");
    const std::string path = std::string(base ? base : "/tmp") + "/sfx_bench_src.wav";
    const std::vector<float>& source = Source();
    std::vector<unsigned char> file(WAV_HEADER_BYTES + source.size() * 2);
    WavWriterHeader(file.data(), 2, CHANNELS, RATE, uint32_t(source.size() * 2));
    for (size_t i = 0; i < source.size(); ++i)
        StoreU16(file.data() + WAV_HEADER_BYTES + i * 2, uint16_t(int16_t(source[i] * 32767)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

double UnitSeconds(const DSPUnitDescription* description,
                   const std::vector<std::pair<int, float>>& parameters) {
    TestNetwork network(CHANNELS, 2, 5, BLOCK, CHANNELS);
    network.system.m_outputRate = RATE;
    DSPI* unit = nullptr;
    DspCreate(&network.system, description, &unit);
    for (const auto& [index, value] : parameters)
        unit->setParameter(index, value);
    unit->m_state.speakerMask = 0xFFFF;
    const std::vector<float>& source = Source();
    std::vector<float> out(BLOCK * CHANNELS);
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t at = 0; at + BLOCK <= FRAMES; at += BLOCK) {
        float* in = const_cast<float*>(source.data()) + size_t(at) * CHANNELS;
        unit->description().read(&unit->m_state, in, out.data(), BLOCK, CHANNELS, CHANNELS);
        benchmark::DoNotOptimize(out.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Compare(benchmark::State& state, const DSPUnitDescription* description,
             const std::vector<std::pair<int, float>>& parameters, const std::string& effect) {
    const std::string source = SourceFile();
    const std::string command = "sox -q " + source + " " + source + ".out.wav " + effect;
    double ours = 0, sox = 0;
    for (auto _ : state) {
        ours = UnitSeconds(description, parameters);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox could not be run");
            return;
        }
        sox = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["realtime_factor"] = SECONDS / ours;
    state.counters["sox_realtime_factor"] = SECONDS / sox;
    state.counters["ratio"] = sox / ours;
}

void BM_SfxReverbAgainstSox(benchmark::State& state) {
    // An audible hall: room and reverb at full level, a 2 s decay.
    Compare(state, SfxReverbDescription(), {{1, 0}, {8, 0}, {4, 2.0f}}, "reverb");
}

void BM_PitchShiftAgainstSox(benchmark::State& state) {
    // A fifth up: 1.5 is 702 cents.
    Compare(state, PitchShiftDescription(), {{0, 1.5f}}, "pitch 702");
}

} // namespace

BENCHMARK(BM_SfxReverbAgainstSox)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchShiftAgainstSox)->Iterations(1)->Unit(benchmark::kMillisecond);
