// Software voices: 64 looping 16-bit mono samples at 44.1 kHz resampled (linear) and panned
// into a 48 kHz 16-bit stereo mix through the WAV writer, beside a plain float mixing loop
// in this process doing the same work (linear resample, pan, sum, clip to 16 bits, written
// block by block to a file). Both are timed on the thread's processor time, interleaved.
// Reports how many voices one core mixes in real time for each and their ratio, and the
// SHA-256 of the rendered file, which must be the same for every compiler. (The working set
// is cache-resident: no share of memory bandwidth is claimed.)
#include "base/rtl/bytes.h"
#include "external/smx/src/smx_api.h"
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_outputwav.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audiotimer.h"

#include "benchfile.h"
#include "benchscratch.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Smx;

namespace {

constexpr int VOICES = 64;
constexpr int BLOCKS = 470;               // about ten seconds of 1024-frame blocks at 48 kHz
constexpr uint32_t SOURCE_FRAMES = 44100; // one second, looped
constexpr uint32_t BLOCK_FRAMES = 1024;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int16_t SourceValue(int voice, uint32_t n) {
    const double hz = 110.0 * double(voice % 12 + 1);
    return int16_t(std::lround(900.0 * std::sin(2.0 * 3.14159265358979 * hz * n / 44100.0)));
}

std::vector<int16_t> Source(int voice) {
    std::vector<int16_t> pcm(SOURCE_FRAMES);
    for (uint32_t n = 0; n < SOURCE_FRAMES; ++n)
        pcm[n] = SourceValue(voice, n);
    return pcm;
}

struct Render {
    double seconds = 0;      // processor time of the render's thread
    double audioSeconds = 0; // of output actually mixed
    int voicesBehind = 0;    // voices whose position shows they skipped or were not mixed
};

// Each voice steps 44100/48000 source frames per output frame: after the render every
// voice must stand where the mixed frame count puts it, or it missed blocks.
int VoicesBehind(SystemI* system, const std::vector<SmxChannel>& channels) {
    const uint64_t frames = system->m_mixedSamples.load();
    const uint64_t expected = (frames * 44100 / 48000) % SOURCE_FRAMES;
    int behind = 0;
    for (SmxChannel channel : channels) {
        uint32_t position = 0;
        ChannelI* object = nullptr;
        bool isVirtual = true;
        if (SmxChannelValidate(channel, &object) != ResultOk || !object ||
            object->isVirtual(&isVirtual) != ResultOk || isVirtual ||
            SmxChannelGetPosition(channel, &position, 2) != ResultOk) {
            ++behind;
            continue;
        }
        const int64_t off = int64_t(position) - int64_t(expected);
        if (off < -2 || off > 2)
            ++behind;
    }
    return behind;
}

Render RenderVoices(const std::string& path, int voices) {
    AudioClockSetManual(true, 1000);
    std::string name = path;
    SmxSystem system = nullptr;
    SmxSystemCreate(&system);
    SmxSystemSetOutput(system, OUTPUT_WAVWRITER);
    SmxSystemSetSoftwareChannels(system, voices);
    SmxSystemInit(system, voices, INIT_NO_STREAM_THREAD, name.data());
    std::vector<SmxSound> sounds;
    std::vector<SmxChannel> channels;
    for (int i = 0; i < voices; ++i) {
        const std::vector<int16_t> pcm = Source(i);
        SoundCreateInfo info;
        info.length = SOURCE_FRAMES * 2;
        info.channels = 1;
        info.defaultFrequency = 44100;
        info.format = 2;
        SmxSound sound = nullptr;
        SmxSystemCreateSound(system, reinterpret_cast<const char*>(pcm.data()), 0x184A, &info,
                             &sound);
        SmxChannel channel = 0;
        SmxSystemPlaySound(system, -1, sound, true, &channel);
        SmxChannelSetVolume(channel, 0.5f);
        SmxChannelSetPan(channel, -1.0f + 2.0f * float(i) / float(voices));
        SmxChannelSetPaused(channel, false);
        sounds.push_back(sound);
        channels.push_back(channel);
    }
    const double start = ThreadSeconds();
    for (int block = 0; block < BLOCKS; ++block) {
        SmxSystemUpdate(system);
        AudioClockAdvance(21);
    }
    Render render;
    render.seconds = ThreadSeconds() - start;
    SystemI* object = system;
    render.audioSeconds = double(object->m_mixedSamples.load()) / 48000.0;
    render.voicesBehind = VoicesBehind(object, channels);
    for (SmxSound sound : sounds)
        SmxSoundRelease(sound);
    SmxSystemRelease(system);
    AudioClockSetManual(false, 0);
    return render;
}

// The anchor: the same voices mixed by the plainest float loop, written as 16-bit blocks.
Render PlainMix(const std::string& path, const std::vector<std::vector<int16_t>>& sources) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    std::vector<float> mix(BLOCK_FRAMES * 2);
    std::vector<int16_t> pcm(BLOCK_FRAMES * 2);
    std::vector<double> position(sources.size(), 0.0);
    const double step = 44100.0 / 48000.0;
    const double start = ThreadSeconds();
    for (int block = 0; block < BLOCKS; ++block) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (size_t v = 0; v < sources.size(); ++v) {
            const int16_t* source = sources[v].data();
            const float pan = -1.0f + 2.0f * float(v) / float(sources.size());
            const float left = 0.5f * (1.0f - pan) * 0.5f, right = 0.5f * (1.0f + pan) * 0.5f;
            double at = position[v];
            for (uint32_t f = 0; f < BLOCK_FRAMES; ++f) {
                const uint32_t i = uint32_t(at);
                const float frac = float(at - double(i));
                const float a = source[i], b = source[i + 1 < SOURCE_FRAMES ? i + 1 : 0];
                const float sample = a + (b - a) * frac;
                mix[2 * f] += sample * left;
                mix[2 * f + 1] += sample * right;
                at += step;
                if (at >= SOURCE_FRAMES)
                    at -= SOURCE_FRAMES;
            }
            position[v] = at;
        }
        for (uint32_t k = 0; k < BLOCK_FRAMES * 2; ++k)
            pcm[k] = int16_t(std::clamp(mix[k], -32768.0f, 32767.0f));
        std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), out);
    }
    Render render;
    render.seconds = ThreadSeconds() - start;
    render.audioSeconds = double(BLOCKS) * BLOCK_FRAMES / 48000.0;
    std::fclose(out);
    return render;
}

void BM_VoicesAgainstPlainLoop(benchmark::State& state) {
    const std::string dir = BenchScratchDir("smx-voices");
    const std::string ours = dir + "/smx_voices_bench.wav";
    std::vector<std::vector<int16_t>> sources;
    for (int i = 0; i < VOICES; ++i)
        sources.push_back(Source(i));
    double ourSeconds = 0, ourAudio = 0, plainSeconds = 0, plainAudio = 0;
    bool plainFirst = false;
    for (auto _ : state) {
        Render plain;
        if (plainFirst)
            plain = PlainMix(dir + "/plain.raw", sources);
        const Render render = RenderVoices(ours, VOICES);
        if (!plainFirst)
            plain = PlainMix(dir + "/plain.raw", sources);
        plainFirst = !plainFirst;
        if (render.voicesBehind) {
            state.SkipWithError("a voice was not mixed in every block");
            return;
        }
        ourSeconds += render.seconds;
        ourAudio += render.audioSeconds;
        plainSeconds += plain.seconds;
        plainAudio += plain.audioSeconds;
    }
    const double ourVoices = VOICES * ourAudio / ourSeconds;
    const double plainVoices = VOICES * plainAudio / plainSeconds;
    state.counters["voices_realtime"] = ourVoices;
    state.counters["plain_loop_voices_realtime"] = plainVoices;
    state.counters["ratio"] = ourVoices / plainVoices;
    state.SetLabel("sha256 " + BenchFileSha256(ours));
}

} // namespace

BENCHMARK(BM_VoicesAgainstPlainLoop)->Iterations(4)->Unit(benchmark::kMillisecond);
