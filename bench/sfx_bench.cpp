// The SFX Reverb and pitch shifter units over 60 s of 48 kHz stereo, beside SoX's "reverb"
// and "pitch" effects (libsox, in this process) on the same samples. Two signals: tones with
// a little noise, and pink noise (every band busy). Each side is timed on the thread's
// processor time for the effect alone: our unit's blocks; SoX's effect chain between an input
// that hands it the samples (already in its integer form) and an output that drops them, with
// "pitch" followed by the "rate" it needs to come back to 48 kHz. Pairs run interleaved.
// Reported: each side's real-time factor on one core and their ratio (ours / SoX's). Without
// libsox (bench/run installs libsox-dev) only our figures are printed.
#include "external/smx/src/smx_dsp_effect.h"
#include "external/smx/src/smx_dsptest.h"

#include <benchmark/benchmark.h>

#include "benchpair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "benchsox.h"

using namespace Smx;

namespace {

constexpr int RATE = 48000;
constexpr int CHANNELS = 2;
constexpr uint32_t BLOCK = 1024;
constexpr double SECONDS = 60.0;
constexpr uint32_t FRAMES = uint32_t(SECONDS * RATE);

enum Signal { SIGNAL_TONES, SIGNAL_PINK };

// White noise through a three-pole approximation of a -3 dB per octave slope.
struct Pink {
    uint32_t seed;
    double b0 = 0, b1 = 0, b2 = 0;
    double Next() {
        seed = seed * 1664525u + 1013904223u;
        const double white = double(int32_t(seed)) / 2147483648.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        return 0.1 * (b0 + b1 + b2 + white * 0.1848);
    }
};

std::vector<float> MakeSource(Signal signal) {
    std::vector<float> samples(size_t(FRAMES) * CHANNELS);
    uint32_t seed = 12345;
    Pink pink[CHANNELS] = {{12345}, {67890}};
    for (size_t i = 0; i < samples.size(); ++i) {
        if (signal == SIGNAL_PINK) {
            samples[i] = float(std::clamp(pink[i % CHANNELS].Next(), -1.0, 1.0));
            continue;
        }
        seed = seed * 1664525u + 1013904223u;
        const double t = double(i / CHANNELS) / RATE;
        samples[i] =
            float(0.3 * std::sin(6.2831853 * 220.0 * t) + 0.2 * std::sin(6.2831853 * 1234.0 * t) +
                  0.05 * (double(seed >> 8) / double(1 << 24) - 0.5));
    }
    return samples;
}

const std::vector<float>& Source(Signal signal) {
    static const std::vector<float> s_tones = MakeSource(SIGNAL_TONES);
    static const std::vector<float> s_pink = MakeSource(SIGNAL_PINK);
    return signal == SIGNAL_PINK ? s_pink : s_tones;
}

struct Unit {
    Unit(const DSPUnitDescription* description,
         const std::vector<std::pair<int, float>>& parameters)
        : network(CHANNELS, 2, 5, BLOCK, CHANNELS) {
        network.system.m_outputRate = RATE;
        DspCreate(&network.system, description, &unit);
        for (const auto& [index, value] : parameters)
            unit->setParameter(index, value);
        unit->m_state.speakerMask = 0xFFFF;
    }
    void Run(const std::vector<float>& source) {
        std::vector<float> out(BLOCK * CHANNELS);
        for (uint32_t at = 0; at + BLOCK <= FRAMES; at += BLOCK) {
            float* in = const_cast<float*>(source.data()) + size_t(at) * CHANNELS;
            unit->description().read(&unit->m_state, in, out.data(), BLOCK, CHANNELS, CHANNELS);
            benchmark::DoNotOptimize(out.data());
        }
    }
    TestNetwork network;
    DSPI* unit = nullptr;
};

#ifdef HV_BENCH_SOX
// The samples SoX's chain is fed, and how far it has come.
struct SoxFeed {
    std::vector<sox_sample_t> samples;
    size_t at = 0;
};

// One pass of SoX's effects over the feed; false when SoX refused the chain.
bool RunSox(SoxFeed* feed, const std::vector<std::vector<std::string>>& effects) {
    feed->at = 0;
    sox_signalinfo_t in = {};
    in.rate = RATE;
    in.channels = CHANNELS;
    in.precision = 32;
    in.length = feed->samples.size();
    const SoxSource source = [feed](sox_sample_t* out, size_t count) {
        const size_t take = std::min(count / CHANNELS * CHANNELS, feed->samples.size() - feed->at);
        std::memcpy(out, feed->samples.data() + feed->at, take * sizeof(sox_sample_t));
        feed->at += take;
        return take;
    };
    return SoxRunChain(in, source, effects, nullptr);
}

SoxFeed MakeFeed(const std::vector<float>& source) {
    SoxFeed feed;
    feed.samples.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        feed.samples[i] = sox_sample_t(std::lround(double(source[i]) * 2147483647.0));
    return feed;
}
#endif

void Compare(benchmark::State& state, const DSPUnitDescription* description,
             const std::vector<std::pair<int, float>>& parameters,
             const std::vector<std::vector<std::string>>& soxEffects) {
    const Signal signal = Signal(state.range(0));
    const std::vector<float>& source = Source(signal);
    Unit unit(description, parameters);
#ifdef HV_BENCH_SOX
    SoxFeed feed = MakeFeed(source);
    CBenchPair pair(BENCH_THREAD_CPU);
    bool soxOk = SoxReady();
    for (auto _ : state) {
        pair.Run([&] { unit.Run(source); }, [&] { soxOk = soxOk && RunSox(&feed, soxEffects); });
        if (!soxOk) {
            state.SkipWithError("SoX refused the effect chain");
            return;
        }
    }
    state.counters["realtime_factor"] =
        SECONDS * double(state.iterations()) / pair.ProjectSeconds();
    state.counters["sox_realtime_factor"] =
        SECONDS * double(state.iterations()) / pair.AnchorSeconds();
    state.counters["ratio"] = pair.AnchorSeconds() / pair.ProjectSeconds();
#else
    (void)soxEffects;
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { unit.Run(source); }, [] {});
    state.counters["realtime_factor"] =
        SECONDS * double(state.iterations()) / pair.ProjectSeconds();
#endif
    state.SetLabel(signal == SIGNAL_PINK ? "pink noise" : "tones");
}

void BM_SfxReverbAgainstSox(benchmark::State& state) {
    // An audible hall: room and reverb at full level, a 2 s decay.
    Compare(state, SfxReverbDescription(), {{1, 0}, {8, 0}, {4, 2.0f}}, {{"reverb"}});
}

void BM_PitchShiftAgainstSox(benchmark::State& state) {
    // A fifth up: 1.5 is 702 cents.
    Compare(state, PitchShiftDescription(), {{0, 1.5f}},
            {{"pitch", "702"}, {"rate", std::to_string(RATE)}});
}

} // namespace

BENCHMARK(BM_SfxReverbAgainstSox)
    ->ArgName("pink")
    ->Arg(SIGNAL_TONES)
    ->Arg(SIGNAL_PINK)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchShiftAgainstSox)
    ->ArgName("pink")
    ->Arg(SIGNAL_TONES)
    ->Arg(SIGNAL_PINK)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
