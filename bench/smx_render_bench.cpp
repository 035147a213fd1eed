// Render of 64 mono 48 kHz voices into 16-bit stereo through the WAV writer, beside SoX
// mixing the same 64 voices in this process (libsox): one 64-channel signal through SoX's own
// "remix -a 1-64 1-64" (each output channel the sum of the 64 inputs, each scaled by 1/64, as
// "sox -m" scales its inputs) into a 16-bit stereo WAV file SoX writes. Both sides read their
// voices from the same 16-bit buffers made before the clock starts, each converting the
// samples to its own form inside the clock (our units to float, SoX's source to its 32-bit
// samples). Both sides are timed on the thread's processor time, set-up and file included,
// interleaved; the ratio of the two real-time factors is reported (ours / SoX's). Prints the
// SHA-256 of the rendered file, which must be the same for every compiler. Without libsox
// only our figure is printed.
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

// A voice's 16-bit mono samples, a ramp that differs per voice; made before the clock.
std::vector<int16_t> Voice(int unit) {
    const uint32_t frames = BLOCKS * 1024;
    std::vector<int16_t> samples(frames);
    for (uint32_t n = 0; n < frames; ++n)
        samples[n] = int16_t(float(Base(unit) + Step(unit) * float(n)) * 32767);
    return samples;
}

// Our unit reading its voice from the buffer, converted to float as it goes.
struct BufferVoice {
    const std::vector<int16_t>* samples = nullptr;
    uint32_t at = 0;
};

Result BufferVoiceRead(DSPCallbackState* state, float*, float* out, uint32_t length, int,
                       int outChannels) {
    BufferVoice* voice = static_cast<BufferVoice*>(state->pluginData);
    const std::vector<int16_t>& samples = *voice->samples;
    for (uint32_t n = 0; n < length; ++n) {
        const float value = voice->at < samples.size() ? float(samples[voice->at++]) / 32767 : 0;
        for (int c = 0; c < outChannels; ++c)
            out[n * outChannels + c] = value;
    }
    return ResultOk;
}

void Render(const std::string& path, const std::vector<std::vector<int16_t>>& voices) {
    SystemI* system = nullptr;
    SystemI::create(&system);
    system->setSoftwareChannels(0);
    system->setOutput(OUTPUT_WAVWRITER);
    std::string name = path;
    system->init(0, INIT_NO_STREAM_THREAD, name.data());
    ChannelGroupI* master = nullptr;
    system->getMasterChannelGroup(&master);
    std::vector<BufferVoice> readers(UNITS);
    for (int i = 0; i < UNITS; ++i) {
        readers[i].samples = &voices[i];
        DSPUnitDescription description = TestGeneratorDescription(1);
        description.read = BufferVoiceRead;
        DSPI* unit = nullptr;
        system->createDspFromDescription(&description, &unit);
        unit->m_state.pluginData = &readers[i];
        unit->setActive(true);
        master->head()->addInput(unit, nullptr);
    }
    for (int block = 0; block < BLOCKS; ++block)
        system->update();
    system->release();
}

#ifdef HV_BENCH_SOX
// SoX's input: the 64 voices as one signal of 64 channels, frame by frame.
class CSoxVoices {
public:
    explicit CSoxVoices(const std::vector<std::vector<int16_t>>& voices) : m_voices(voices) {}
    void Rewind() { m_at = 0; }
    size_t Take(sox_sample_t* out, size_t count) {
        const size_t channels = m_voices.size(), frames = BLOCKS * 1024;
        size_t taken = 0;
        for (; taken + channels <= count && m_at < frames; taken += channels, ++m_at)
            for (size_t c = 0; c < channels; ++c)
                out[taken + c] = sox_sample_t(int32_t(m_voices[c][m_at]) * 65536);
        return taken;
    }

private:
    const std::vector<std::vector<int16_t>>& m_voices;
    size_t m_at = 0;
};

bool SoxRender(CSoxVoices* voices, const std::string& path) {
    voices->Rewind();
    sox_signalinfo_t in = {};
    in.rate = 48000;
    in.channels = UNITS;
    in.precision = 16;
    in.length = size_t(BLOCKS) * 1024 * UNITS;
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
    const SoxSource source = [voices](sox_sample_t* samples, size_t count) {
        return voices->Take(samples, count);
    };
    const std::string all = "1-" + std::to_string(UNITS);
    const bool ok = SoxRunChain(in, source, {{"remix", "-a", all, all}}, out);
    sox_close(out);
    return ok;
}
#endif

void BM_RenderAgainstSox(benchmark::State& state) {
    const std::string dir = BenchScratchDir("smx-render");
    const std::string ours = dir + "/smx_render_bench.wav";
    CBenchPair pair(BENCH_THREAD_CPU);
    std::vector<std::vector<int16_t>> voices;
    for (int i = 0; i < UNITS; ++i)
        voices.push_back(Voice(i));
#ifdef HV_BENCH_SOX
    const std::string theirs = dir + "/smx_render_sox.wav";
    CSoxVoices soxVoices(voices);
    bool soxOk = SoxReady();
    for (auto _ : state) {
        pair.Run([&] { Render(ours, voices); },
                 [&] { soxOk = soxOk && SoxRender(&soxVoices, theirs); });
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
        pair.Run([&] { Render(ours, voices); }, [] {});
#endif
    state.counters["realtime_factor"] =
        SECONDS * double(state.iterations()) / pair.ProjectSeconds();
    state.SetLabel("sha256 " + BenchFileSha256(ours));
}

} // namespace

BENCHMARK(BM_RenderAgainstSox)->Iterations(6)->Unit(benchmark::kMillisecond);
