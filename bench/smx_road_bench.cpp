// The engine's road: 64 one-shots (two-second tones replayed as they end) and 32 positional
// loops moving around the listener, for 60 s through the SMX device, the WASAPI face and a
// null sink on the manual clock, beside "sox -m" mixing the same 96 voices (44.1 kHz mono)
// to a 48 kHz stereo file. Both are measured in CPU seconds (every thread of ours; sox as a
// child process); the goal is a ratio of at most 2.
#include "base/rtl/bytes.h"
#include "engine/sound/smxdev/smxdev.h"
#include "engine/sound/sndapi.h"
#include "external/smx/src/smx_outputwav.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiotimer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int ONE_SHOTS = 64;
constexpr int LOOPS = 32;
constexpr int SECONDS = 60;
constexpr uint32_t STEP_MS = 10;
constexpr uint32_t RATE = 44100;
constexpr uint32_t SHOT_FRAMES = RATE * 2;
constexpr uint32_t LOOP_FRAMES = RATE;

std::vector<int16_t> Tone(int voice, uint32_t frames) {
    std::vector<int16_t> pcm(frames);
    const double hz = 110.0 * double(voice % 16 + 1);
    for (uint32_t n = 0; n < frames; ++n)
        pcm[n] = int16_t(std::lround(300.0 * std::sin(2.0 * 3.14159265358979 * hz * n / RATE)));
    return pcm;
}

double CpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double ChildCpuSeconds() {
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double RoadCpuSeconds() {
    AudioEndpointsUseTest();
    AudioClockSetManual(true, 1000);
    const uint32_t id = AudioEndpointAdd(AudioEndpointKind::Playback, "Null");
    AudioEndpointSetDefault(AudioEndpointKind::Playback, id);
    int window = 0;
    SndSetWindow(&window);
    SndDevice* dev = SmxDevGet();
    const double start = CpuSeconds();
    if (!dev->Init())
        return -1;
    const SndFormat mono = {1, 1, RATE, RATE * 2, 2, 16, 0};
    std::vector<SndDeviceSound*> masters, playing;
    for (int i = 0; i < ONE_SHOTS + LOOPS; ++i) {
        const bool loop = i >= ONE_SHOTS;
        const std::vector<int16_t> pcm = Tone(i, loop ? LOOP_FRAMES : SHOT_FRAMES);
        masters.push_back(
            dev->CreateSound(loop ? 0x10 | 0x400 : 0, &mono, uint32_t(pcm.size() * 2), pcm.data()));
        playing.push_back(nullptr);
    }
    SndPlayInfo info = {};
    info.frequencyScale = 1.0f;
    const SndVector at = {0, 0, 0}, ahead = {0, 1, 0};
    for (uint32_t ms = 0; ms < SECONDS * 1000; ms += STEP_MS) {
        dev->SetListener(&at, &ahead);
        for (int i = 0; i < ONE_SHOTS + LOOPS; ++i) {
            const bool loop = i >= ONE_SHOTS;
            if (!playing[i] || (!loop && !dev->IsPlaying(playing[i]))) {
                if (playing[i])
                    dev->Release(playing[i]);
                playing[i] = dev->DuplicateSound(masters[i]);
                info.flags = loop ? 0x10 | 0x400 : 0;
                dev->Play(&info, &mono, playing[i]);
            }
            if (loop) {
                const float angle = float(ms) / 1000.0f + float(i);
                const SndVector position = {100.0f * std::cos(angle), 100.0f * std::sin(angle), 0};
                dev->Set3dPosition(playing[i], &position);
            }
        }
        dev->Update();
        AudioClockAdvance(STEP_MS);
    }
    for (size_t i = 0; i < masters.size(); ++i) {
        dev->Release(playing[i]);
        dev->Release(masters[i]);
    }
    dev->Shutdown();
    const double seconds = CpuSeconds() - start;
    SndSetWindow(nullptr);
    AudioClockSetManual(false, 0);
    return seconds;
}

void WriteVoice(const std::string& path, int voice) {
    const bool loop = voice >= ONE_SHOTS;
    const std::vector<int16_t> tone = Tone(voice, loop ? LOOP_FRAMES : SHOT_FRAMES);
    const uint32_t frames = RATE * SECONDS;
    std::vector<unsigned char> file(Smx::WAV_HEADER_BYTES + size_t(frames) * 2);
    Smx::WavWriterHeader(file.data(), 2, 1, RATE, frames * 2);
    for (uint32_t n = 0; n < frames; ++n)
        StoreU16(file.data() + Smx::WAV_HEADER_BYTES + size_t(n) * 2,
                 uint16_t(tone[n % tone.size()]));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

void BM_EngineRoadAgainstSoxMix(benchmark::State& state) {
    const char* base = std::getenv("TMPDIR");
    const std::string dir = base ? base : "/tmp";
    std::string command = "sox -m";
    for (int i = 0; i < ONE_SHOTS + LOOPS; ++i) {
        const std::string path = dir + "/smx_road_voice" + std::to_string(i) + ".wav";
        WriteVoice(path, i);
        command += " " + path;
    }
    command += " -r 48000 -c 2 -b 16 " + dir + "/smx_road_sox.wav";
    double ours = 0, sox = 0;
    for (auto _ : state) {
        ours = RoadCpuSeconds();
        if (ours < 0) {
            state.SkipWithError("the SMX device did not start");
            return;
        }
        const double before = ChildCpuSeconds();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox could not be run");
            return;
        }
        sox = ChildCpuSeconds() - before;
    }
    state.counters["cpu_s"] = ours;
    state.counters["sox_cpu_s"] = sox;
    state.counters["ratio"] = ours / sox;
}

} // namespace

BENCHMARK(BM_EngineRoadAgainstSoxMix)->Iterations(1)->Unit(benchmark::kMillisecond);
