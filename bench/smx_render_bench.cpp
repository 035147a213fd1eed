// Render of 64 mono 48 kHz generator units into 16-bit stereo through the WAV writer,
// beside SoX doing what "sox -m" would with 64 inputs of the same data, in this process
// (libsox): the 64 voices mixed as the command mixes its inputs, SoX's "channels 2" and a
// 16-bit stereo WAV file written by SoX. Both sides are timed on the thread's processor
// time, set-up and file included, interleaved; the ratio of the two real-time factors is
// reported (ours / SoX's). Prints the SHA-256 of the rendered file, which must be the same
// for every compiler. Without libsox only our figure is printed.
#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_output.h"

#include "benchfile.h"
#include "benchpair.h"
#include "benchscratch.h"
#include "benchsox.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Smx;

namespace {

constexpr int UNITS = 64;
constexpr int BLOCKS = 470; // about ten seconds of 1024-frame blocks at 48 kHz
constexpr double SECONDS = BLOCKS * 1024.0 / 48000.0;

float Base(int unit) {
    return 0.0002f * float(unit + 1);
}

float Step(int unit) {
    return 0.0000001f * float(unit % 7);
}

void Render(const std::string& path) {
    SystemI* system = nullptr;
    SystemI::create(&system);
    system->setSoftwareChannels(0);
    system->setOutput(OUTPUT_WAVWRITER);
    std::string name = path;
    system->init(0, INIT_NO_STREAM_THREAD, name.data());
    ChannelGroupI* master = nullptr;
    system->getMasterChannelGroup(&master);
    std::vector<TestGenerator> generators(UNITS);
    for (int i = 0; i < UNITS; ++i) {
        generators[i].base = Base(i);
        generators[i].step = Step(i);
        const DSPUnitDescription description = TestGeneratorDescription(1);
        DSPI* unit = nullptr;
        system->createDspFromDescription(&description, &unit);
        unit->m_state.pluginData = &generators[i];
        unit->setActive(true);
        master->head()->addInput(unit, nullptr);
    }
    for (int block = 0; block < BLOCKS; ++block)
        system->update();
    system->release();
}

#ifdef HV_BENCH_SOX
// The same mono data as each generator, in 16 bits, as SoX would read it from a WAV file.
std::vector<int16_t> Voice(int unit) {
    const uint32_t frames = BLOCKS * 1024;
    std::vector<int16_t> samples(frames);
    for (uint32_t n = 0; n < frames; ++n)
        samples[n] = int16_t(float(Base(unit) + Step(unit) * float(n)) * 32767);
    return samples;
}

bool SoxRender(CSoxMix* mix, const std::string& path) {
    mix->Rewind();
    sox_signalinfo_t in = {};
    in.rate = 48000;
    in.channels = 1;
    in.precision = 16;
    in.length = BLOCKS * 1024;
    sox_signalinfo_t outSignal = {};
    outSignal.rate = 48000;
    outSignal.channels = 2;
    outSignal.precision = 16;
    sox_encodinginfo_t outEncoding = {};
    outEncoding.encoding = SOX_ENCODING_SIGN2;
    outEncoding.bits_per_sample = 16;
    sox_format_t* out =
        sox_open_write(path.c_str(), &outSignal, &outEncoding, "wav", nullptr, nullptr);
    if (!out)
        return false;
    const SoxSource source = [mix](sox_sample_t* samples, size_t count) {
        return mix->Take(samples, count);
    };
    const bool ok = SoxRunChain(in, source, {{"channels", "2"}}, out);
    sox_close(out);
    return ok;
}
#endif

void BM_RenderAgainstSox(benchmark::State& state) {
    const std::string dir = BenchScratchDir("smx-render");
    const std::string ours = dir + "/smx_render_bench.wav";
    CBenchPair pair(BENCH_THREAD_CPU);
#ifdef HV_BENCH_SOX
    const std::string theirs = dir + "/smx_render_sox.wav";
    std::vector<std::vector<int16_t>> voices;
    for (int i = 0; i < UNITS; ++i)
        voices.push_back(Voice(i));
    CSoxMix mix(std::move(voices), BLOCKS * 1024);
    bool soxOk = SoxReady();
    for (auto _ : state) {
        pair.Run([&] { Render(ours); }, [&] { soxOk = soxOk && SoxRender(&mix, theirs); });
        if (!soxOk) {
            state.SkipWithError("SoX refused the chain or the file");
            return;
        }
    }
    state.counters["sox_realtime_factor"] =
        SECONDS * double(state.iterations()) / pair.AnchorSeconds();
    state.counters["ratio"] = pair.AnchorSeconds() / pair.ProjectSeconds();
#else
    for (auto _ : state)
        pair.Run([&] { Render(ours); }, [] {});
#endif
    state.counters["realtime_factor"] =
        SECONDS * double(state.iterations()) / pair.ProjectSeconds();
    state.SetLabel("sha256 " + BenchFileSha256(ours));
}

} // namespace

BENCHMARK(BM_RenderAgainstSox)->Iterations(6)->Unit(benchmark::kMillisecond);
