// Software voices: N looping 16-bit mono samples at 44.1 kHz resampled (linear) and panned
// into a 48 kHz 16-bit stereo mix through the WAV writer, beside SoX doing the same resample
// and mix ("rate -q" of each file to 48 kHz, then "sox -m"). Reports how many voices one
// core mixes in real time for each and their ratio, the render's share of the memory
// bandwidth at 64 voices (std::memcpy of the bytes the mix reads and writes), and the
// SHA-256 of the rendered file, which must be the same for every compiler.
#include "base/rtl/bytes.h"
#include "external/smx/src/smx_api.h"
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_outputwav.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audiotimer.h"

#include "benchfile.h"

#include <benchmark/benchmark.h>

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
constexpr double SOX_SECONDS = 10.0;      // SoX's sources: the second written ten times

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
    double seconds = 0;      // wall clock of the render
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
    const auto start = std::chrono::steady_clock::now();
    for (int block = 0; block < BLOCKS; ++block) {
        SmxSystemUpdate(system);
        AudioClockAdvance(21);
    }
    Render render;
    render.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SystemI* object = system;
    render.audioSeconds = double(object->m_mixedSamples.load()) / 48000.0;
    render.voicesBehind = VoicesBehind(object, channels);
    for (SmxSound sound : sounds)
        SmxSoundRelease(sound);
    SmxSystemRelease(system);
    AudioClockSetManual(false, 0);
    return render;
}

void WriteSource(const std::string& path, int voice) {
    std::vector<unsigned char> file(WAV_HEADER_BYTES + size_t(SOURCE_FRAMES) * 2 * 10);
    WavWriterHeader(file.data(), 2, 1, 44100, SOURCE_FRAMES * 2 * 10);
    for (uint32_t n = 0; n < SOURCE_FRAMES * 10; ++n)
        StoreU16(file.data() + WAV_HEADER_BYTES + n * 2,
                 uint16_t(SourceValue(voice, n % SOURCE_FRAMES)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

void BM_VoicesAgainstSox(benchmark::State& state) {
    const std::string dir = BenchTempDir();
    const std::string ours = dir + "/smx_voices_bench.wav";
    std::string resample;
    std::string mix = "sox -m";
    for (int i = 0; i < VOICES; ++i) {
        const std::string source = dir + "/smx_voices_src" + std::to_string(i) + ".wav";
        const std::string rated = dir + "/smx_voices_48k" + std::to_string(i) + ".wav";
        WriteSource(source, i);
        resample += "sox " + source + " " + rated + " rate -q 48000 && ";
        mix += " " + rated;
    }
    const std::string command =
        resample + mix + " -b 16 -c 2 " + dir + "/smx_voices_sox.wav channels 2";
    double soxSeconds = 0;
    Render render;
    for (auto _ : state) {
        render = RenderVoices(ours, VOICES);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox could not be run");
            return;
        }
        soxSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (render.voicesBehind) {
        state.SkipWithError("a voice was not mixed in every block");
        return;
    }
    const double ourVoices = VOICES * render.audioSeconds / render.seconds;
    const double soxVoices = VOICES * SOX_SECONDS / soxSeconds;
    state.counters["voices_realtime"] = ourVoices;
    state.counters["sox_voices_realtime"] = soxVoices;
    state.counters["ratio"] = ourVoices / soxVoices;
    state.SetLabel("sha256 " + BenchFileSha256(ours));
}

// What the mix moves per output frame and voice: the 16-bit source at 44.1/48, the wave
// table's float frame written and read, and the stereo float mix read and written.
void BM_VoicesShareOfMemoryBandwidth(benchmark::State& state) {
    constexpr double PER_FRAME = 2.0 * 44100.0 / 48000.0 + 8 + 16;
    std::vector<char> from(64 << 20, 1), to(64 << 20);
    double renderSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const Render render = RenderVoices(BenchTempDir() + "/smx_voices_bw.wav", VOICES);
        renderSeconds = render.seconds;
        const double bytes = double(VOICES) * render.audioSeconds * 48000.0 * PER_FRAME;
        const auto start = std::chrono::steady_clock::now();
        for (double moved = 0; moved < bytes; moved += double(from.size())) {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        }
        copySeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["share"] = copySeconds / renderSeconds;
}

} // namespace

BENCHMARK(BM_VoicesAgainstSox)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoicesShareOfMemoryBandwidth)->Iterations(1)->Unit(benchmark::kMillisecond);
