// The engine's road: 64 one-shots (two-second tones replayed as they end) and 32 positional
// loops moving around the listener, for 60 s through the SMX device, the WASAPI face and a
// null sink on the manual clock, beside SoX doing in this process (libsox) what "sox -m"
// does with the same 96 voices (44.1 kHz mono): the voices mixed as the command mixes its
// inputs, then SoX's "rate 48000" and "channels 2", into an effect that drops the result
// (ours goes to a null sink too). The voices' PCM is made once, outside the timing, for both
// sides. Both sides are timed on the processor time of every thread of the process,
// interleaved; cpu_s and sox_cpu_s are per pass, ratio is ours / SoX's (the goal is at most
// 2). Without libsox only our figure is printed.
#include "engine/sound/smxdev/smxdev.h"
#include "engine/sound/sndapi.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiotimer.h"

#include <benchmark/benchmark.h>

#include "benchpair.h"
#include "benchsox.h"

#include <cmath>
#include <string>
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

// The voices' PCM, made once outside the timing as SoX's side is: one-shots first.
const std::vector<std::vector<int16_t>>& Voices() {
    static const std::vector<std::vector<int16_t>> voices = [] {
        std::vector<std::vector<int16_t>> made;
        for (int i = 0; i < ONE_SHOTS + LOOPS; ++i)
            made.push_back(Tone(i, i >= ONE_SHOTS ? LOOP_FRAMES : SHOT_FRAMES));
        return made;
    }();
    return voices;
}

// False when the device did not start.
bool Road() {
    AudioEndpointsUseTest();
    AudioClockSetManual(true, 1000);
    const uint32_t id = AudioEndpointAdd(AudioEndpointKind::Playback, "Null");
    AudioEndpointSetDefault(AudioEndpointKind::Playback, id);
    int window = 0;
    SndSetWindow(&window);
    SndDevice* dev = SmxDevGet();
    if (!dev->Init())
        return false;
    const SndFormat mono = {1, 1, RATE, RATE * 2, 2, 16, 0};
    std::vector<SndDeviceSound*> masters, playing;
    for (int i = 0; i < ONE_SHOTS + LOOPS; ++i) {
        const bool loop = i >= ONE_SHOTS;
        const std::vector<int16_t>& pcm = Voices()[size_t(i)];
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
    SndSetWindow(nullptr);
    AudioClockSetManual(false, 0);
    return true;
}

void BM_EngineRoadAgainstSoxMix(benchmark::State& state) {
    CBenchPair pair(BENCH_PROCESS_CPU);
    Voices();
    bool oursOk = true;
#ifdef HV_BENCH_SOX
    CSoxMix mix(Voices(), size_t(RATE) * SECONDS);
    sox_signalinfo_t in = {};
    in.rate = RATE;
    in.channels = 1;
    in.precision = 16;
    in.length = size_t(RATE) * SECONDS;
    const SoxSource source = [&mix](sox_sample_t* out, size_t count) {
        return mix.Take(out, count);
    };
    bool soxOk = SoxReady();
    for (auto _ : state) {
        pair.Run([&] { oursOk = oursOk && Road(); },
                 [&] {
                     mix.Rewind();
                     soxOk = soxOk && SoxRunChain(in, source,
                                                  {{"rate", "48000"}, {"channels", "2"}}, nullptr);
                 });
        if (!oursOk || !soxOk) {
            state.SkipWithError(oursOk ? "SoX refused the chain" : "the SMX device did not start");
            return;
        }
    }
    state.counters["sox_cpu_s"] = pair.AnchorSeconds() / double(state.iterations());
    state.counters["ratio"] = pair.ProjectSeconds() / pair.AnchorSeconds();
#else
    for (auto _ : state) {
        pair.Run([&] { oursOk = oursOk && Road(); }, [] {});
        if (!oursOk) {
            state.SkipWithError("the SMX device did not start");
            return;
        }
    }
#endif
    state.counters["cpu_s"] = pair.ProjectSeconds() / double(state.iterations());
}

} // namespace

BENCHMARK(BM_EngineRoadAgainstSoxMix)->Iterations(2)->Unit(benchmark::kMillisecond);
