// Render of 64 mono 48 kHz generator units into 16-bit stereo through the WAV writer,
// beside SoX mixing 64 WAV files of the same data with "sox -m": the ratio of the two
// real-time factors is reported. Prints the SHA-256 of the rendered file, which must be
// the same for every compiler.
#include "base/rtl/bytes.h"
#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_outputwav.h"

#include "benchfile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

double RenderSeconds(const std::string& path) {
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
    const auto start = std::chrono::steady_clock::now();
    for (int block = 0; block < BLOCKS; ++block)
        system->update();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    system->release();
    return seconds;
}

// The same mono data as each generator, as a 16-bit WAV file of our own writer.
void WriteSource(const std::string& path, int unit) {
    const uint32_t frames = BLOCKS * 1024;
    std::vector<unsigned char> file(WAV_HEADER_BYTES + size_t(frames) * 2);
    WavWriterHeader(file.data(), 2, 1, 48000, frames * 2);
    for (uint32_t n = 0; n < frames; ++n) {
        const float value = Base(unit) + Step(unit) * float(n);
        StoreU16(file.data() + WAV_HEADER_BYTES + n * 2, uint16_t(int16_t(value * 32767)));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

void BM_RenderAgainstSox(benchmark::State& state) {
    const std::string dir = BenchTempDir();
    const std::string ours = dir + "/smx_render_bench.wav";
    std::string command = "sox -m";
    for (int i = 0; i < UNITS; ++i) {
        const std::string source = dir + "/smx_render_src" + std::to_string(i) + ".wav";
        WriteSource(source, i);
        command += " " + source;
    }
    command += " -b 16 -c 2 " + dir + "/smx_render_sox.wav channels 2";
    double ourSeconds = 0, soxSeconds = 0;
    for (auto _ : state) {
        ourSeconds = RenderSeconds(ours);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox could not be run");
            return;
        }
        soxSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["realtime_factor"] = SECONDS / ourSeconds;
    state.counters["sox_realtime_factor"] = SECONDS / soxSeconds;
    state.counters["ratio"] = soxSeconds / ourSeconds;
    state.SetLabel("sha256 " + BenchFileSha256(ours));
}

} // namespace

BENCHMARK(BM_RenderAgainstSox)->Iterations(1)->Unit(benchmark::kMillisecond);
