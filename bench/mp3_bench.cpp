// The MP3 decoder's numeric kernels, each form on one granule's worth of work: 32 long or
// short transforms, or 18 time slots of matrixing and windowing.
#include "engine/sound/mp3/mp3kernel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Inputs shared by the kernel benchmarks. The 576 lines are 32 sub-bands of 18 values. The halves
// are also the destination of BM_Mp3SynthesisDct, so the window benchmarks read random values or
// what that benchmark left there, depending on which ones ran before.
struct Mp3BenchData {
    std::vector<float> lines = std::vector<float>(576);
    std::vector<float> window = std::vector<float>(36);
    alignas(16) float halves[2][MP3_SYNTH_HALF_FLOATS];
    alignas(16) float synthWindow[MP3_WINDOW_FLOATS];
};

// Fills the data on the first call and returns the same object afterwards. The seed is fixed and
// the arrays draw from one generator in turn, so reordering the loops or resizing an array changes
// the values of those filled after it.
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
        // The window spans -16000 to 16000, so its products with halves within -1 to 1 have the
        // magnitude of 16-bit samples instead of rounding to about zero.
        for (float& v : d.synthWindow)
            v = dist(rng) * 16000;
        return &d;
    }();
    return *data;
}

void BM_Mp3ImdctLong(benchmark::State& state) {
    const Mp3KernelForm form = (Mp3KernelForm)state.range(0);
    Mp3BenchData& d = BenchData();
    // The overlap stays outside the timed loop, one row of 18 floats a sub-band. It is cleared
    // once, so later iterations work on what the previous one left, as successive granules do.
    float out[576], overlap[32][18] = {};
    for (auto _ : state) {
        // Sub-band sb owns the lines from 18 * sb on: the last, 31, covers 558 to 575 and so ends
        // exactly at the end of both arrays.
        for (uint32_t sb = 0; sb < 32; ++sb)
            Mp3ImdctLongForm(form, &d.lines[18 * sb], sb, out + 18 * sb, overlap[sb],
                             d.window.data());
        benchmark::DoNotOptimize(out);
    }
}
// Each Arg arrives as state.range(0) in a run of its own, so the forms are timed on the same input
// under separate names.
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
        // A half has 16 columns to write to, so the index wraps: slots 16 and 17 write columns 0
        // and 1 again. Both halves take the same column in one call.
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
    // Samples are written 4 bytes apart, which leaves room for a second channel between them. Slot
    // 17 starts at 32 * 4 * 17 = 2176 and its 128 bytes end at 2304, the size of the buffer.
    uint8_t pcm[18 * 32 * 4];
    for (auto _ : state) {
        // The parity of the slot picks the half and is also passed as the last argument; the two
        // must change together.
        for (uint32_t slot = 0; slot < 18; ++slot)
            Mp3SynthesisWindowForm(form, d.halves[slot & 1], d.synthWindow, slot & 15,
                                   pcm + 32 * 4 * slot, 4, slot & 1);
        benchmark::DoNotOptimize(pcm);
    }
}
BENCHMARK(BM_Mp3SynthesisWindow)->Arg(MP3_FORM_PLAIN)->Arg(MP3_FORM_3DNOW)->Arg(MP3_FORM_SSE);

// The window step the decoder runs: halves kept column by column, the window transposed;
// one channel's samples side by side.
void BM_Mp3SynthesisWindowColumns(benchmark::State& state) {
    Mp3BenchData& d = BenchData();
    std::vector<float> windowColumns(MP3_WINDOW_COLUMN_FLOATS);
    // Transposed once before the loop, so the timing covers only the windowing. The source is the
    // window BM_Mp3SynthesisWindow uses.
    Mp3TransposeWindow(d.synthWindow, windowColumns.data());
    uint8_t pcm[18 * 32 * 2];
    for (auto _ : state) {
        for (uint32_t slot = 0; slot < 18; ++slot)
            Mp3SynthesisWindowColumns(d.halves[slot & 1], windowColumns.data(), slot & 15,
                                      pcm + 32 * 2 * slot, 2, slot & 1);
        benchmark::DoNotOptimize(pcm);
    }
}
BENCHMARK(BM_Mp3SynthesisWindowColumns);

} // namespace

// Whole files, one thread: the files named (colon-separated) in HV_MP3_BENCH_FILES, as
// bench/mp3_ffmpeg makes them. Reports audio seconds decoded per CPU second; with
// HV_MP3_PCM_OUT set, first writes each file's PCM to <file>.hv.raw for the accuracy check.
// Built with libavcodec (bench/run installs it), BM_Mp3VsFFmpeg decodes each file with ours
// and with FFmpeg's float decoder "mp3float" in this process, interleaved, on the thread's
// processor time; FFmpeg stops at its planar float output while ours also rounds to 16-bit
// interleaved PCM. With HV_MP3_PCM_OUT set it also writes FFmpeg's samples, rounded to 16 bits,
// to <file>.ff.raw.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "benchpair.h"
#include "engine/sound/mp3/mp3api.h"

#ifdef HV_BENCH_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

// Opens the decoder again on each call, so one decoder can decode the same file repeatedly from
// its start. Returns the PCM bytes produced, or 0 when the file does not open; a result of zero or
// less from Mp3Decode ends the loop and keeps the count so far.
uint64_t DecodeAll(Mp3Decoder* mp, const std::vector<uint8_t>& file, std::vector<uint8_t>* pcm) {
    if (!Mp3Open(mp, file.data(), (uint32_t)file.size(), nullptr))
        return 0;
    uint8_t frame[MP3_MAX_FRAME_PCM];
    uint64_t bytes = 0;
    for (;;) {
        // Mp3Decode moves dst past what it wrote, so dst and room are set anew for each call, and
        // dst - frame is the size of this piece alone.
        uint8_t* dst = frame;
        uint32_t room = sizeof frame;
        if (Mp3Decode(mp, &dst, &room) <= 0)
            return bytes;
        bytes += (uint64_t)(dst - frame);
        if (pcm)
            pcm->insert(pcm->end(), frame, dst);
    }
}

// Runs before the timed loop, so the extra decode and the file write are not measured. The
// variable only has to exist; its value is not looked at.
void WritePcmIfAsked(Mp3Decoder* mp, const std::vector<uint8_t>& file, const std::string& path) {
    if (!getenv("HV_MP3_PCM_OUT"))
        return;
    std::vector<uint8_t> pcm;
    DecodeAll(mp, file, &pcm);
    std::ofstream(path + ".hv.raw", std::ios::binary)
        .write((const char*)pcm.data(), (std::streamsize)pcm.size());
}

void BM_Mp3DecodeFile(benchmark::State& state, std::string path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    Mp3Startup();
    auto mp = std::make_unique<Mp3Decoder>();
    Mp3Format format = {};
    // An unreadable path gives an empty vector and is stopped here too. This open also fills
    // format, whose byte rate later turns PCM bytes into seconds.
    if (file.empty() || !Mp3Open(mp.get(), file.data(), (uint32_t)file.size(), &format)) {
        state.SkipWithError("not an MP3 file");
        return;
    }
    WritePcmIfAsked(mp.get(), file, path);
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes += DecodeAll(mp.get(), file, nullptr);
    // The bytes are summed over all iterations, and kIsRate divides by the time of the whole run,
    // so the iteration count cancels out. At 176,400 bytes a second, 1,764,000 bytes are 10
    // seconds of audio.
    const double audioSeconds = (double)bytes / format.avgBytesPerSec;
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

#ifdef HV_BENCH_AVCODEC
// A frame's planar float samples as interleaved 16-bit PCM, rounded to nearest and clipped.
void FfAppendPcm(const AVFrame* frame, std::vector<uint8_t>* pcm) {
    const int channels = frame->ch_layout.nb_channels;
    if (frame->format != AV_SAMPLE_FMT_FLTP)
        return;
    for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < channels; ++c) {
            // Full scale is 32768: 0.5 becomes 16384, while 1.0 would be 32768 and is clipped to
            // 32767. Clipping comes before rounding, so the result fits 16 bits.
            const float v = reinterpret_cast<const float*>(frame->extended_data[c])[i] * 32768.0f;
            const long s = std::lrint(std::clamp(v, -32768.0f, 32767.0f));
            // Low byte first whatever the host's byte order: 16384 is stored as 00 40.
            pcm->push_back(uint8_t(s & 0xFF));
            pcm->push_back(uint8_t((s >> 8) & 0xFF));
        }
}

// FFmpeg's decoder over the whole file through its own frame parser; the bytes of 16-bit
// PCM the samples would make, or 0 when it failed; with pcm, those bytes too.
uint64_t FfDecodeAll(const AVCodec* codec, const std::vector<uint8_t>& padded, size_t bytes,
                     std::vector<uint8_t>* pcm = nullptr) {
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // One thread keeps the decoding on the calling thread, whose processor time is what the
    // comparison measures.
    context->thread_count = 1;
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MP3);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    uint64_t out = 0;
    if (avcodec_open2(context, codec, nullptr) == 0 && parser) {
        const uint8_t* data = padded.data();
        size_t left = bytes;
        bool draining = false;
        while (!draining) {
            // The pass that starts with no bytes left still calls the parser: a size of 0 makes it
            // hand out the frame it was holding back. The loop ends after that pass.
            draining = left == 0;
            const int used = av_parser_parse2(parser, context, &packet->data, &packet->size, data,
                                              int(left), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            // The parser may take only part of the input, and an empty packet means that it needs
            // more before a frame is complete.
            data += used;
            left -= size_t(used);
            if (!packet->size)
                continue;
            if (avcodec_send_packet(context, packet) < 0)
                continue;
            while (avcodec_receive_frame(context, frame) == 0) {
                out += uint64_t(frame->nb_samples) * unsigned(frame->ch_layout.nb_channels) * 2;
                if (pcm)
                    FfAppendPcm(frame, pcm);
            }
        }
        // A null packet tells the decoder that the stream has ended, so that it releases the
        // frames it still holds.
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) == 0) {
            out += uint64_t(frame->nb_samples) * unsigned(frame->ch_layout.nb_channels) * 2;
            if (pcm)
                FfAppendPcm(frame, pcm);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (parser)
        av_parser_close(parser);
    avcodec_free_context(&context);
    return out;
}

void BM_Mp3VsFFmpeg(benchmark::State& state, std::string path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> padded(file);
    // FFmpeg may read beyond the end of its input, so zero bytes follow the file. The decoder is
    // still given file.size(), which leaves them out of the stream.
    padded.resize(file.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    const AVCodec* codec = avcodec_find_decoder_by_name("mp3float");
    Mp3Startup();
    auto mp = std::make_unique<Mp3Decoder>();
    Mp3Format format = {};
    if (!codec || file.empty() || !Mp3Open(mp.get(), file.data(), (uint32_t)file.size(), &format)) {
        state.SkipWithError("no mp3float decoder or not an MP3 file");
        return;
    }
    WritePcmIfAsked(mp.get(), file, path);
    if (getenv("HV_MP3_PCM_OUT")) {
        std::vector<uint8_t> pcm;
        FfDecodeAll(codec, padded, file.size(), &pcm);
        std::ofstream(path + ".ff.raw", std::ios::binary)
            .write((const char*)pcm.data(), (std::streamsize)pcm.size());
    }
    const char* narrow = getenv("HV_MP3_NO_AVX2");
    // Any value that is not empty, even 0, turns AVX2 off. The choice is made before the timed
    // loop, so all iterations use one width.
    const bool wide = __builtin_cpu_supports("avx2") && !(narrow && *narrow);
    Mp3UseAvx2(wide);
    CBenchPair pair(BENCH_THREAD_CPU);
    // Assigned on each run, not summed, so each holds the bytes of one pass over the file. That is
    // why the rates below multiply by the iterations: a 200-second file decoded 6 times in 2.4
    // seconds gives 500.
    uint64_t ours = 0, theirs = 0;
    for (auto _ : state)
        pair.Run([&] { ours = DecodeAll(mp.get(), file, nullptr); },
                 [&] { theirs = FfDecodeAll(codec, padded, file.size()); });
    pair.Report(state, double(ours), "mp3float");
    state.counters["hv_audio_s_per_cpu_s"] =
        double(ours) / format.avgBytesPerSec * double(state.iterations()) / pair.ProjectSeconds();
    state.counters["mp3float_audio_s_per_cpu_s"] =
        double(theirs) / format.avgBytesPerSec * double(state.iterations()) / pair.AnchorSeconds();
    // The decoder picks its vector width when it runs: the ratio depends on the processor
    // (HV_MP3_NO_AVX2=1 measures the 128-bit code on an AVX2 processor).
    state.SetLabel(wide ? "our kernels with AVX2" : "our kernels 128-bit (no AVX2)");
}
#endif

// The initialiser runs before main, so the file benchmarks are registered by the time the library
// looks for them; the bool only gives it something to initialise. Without the variable the list is
// empty and nothing is registered. Empty names are skipped, so a::b gives two files.
const bool s_fileBenches = [] {
    const char* list = getenv("HV_MP3_BENCH_FILES");
    std::stringstream names(list ? list : "");
    std::string path;
    while (std::getline(names, path, ':'))
        if (!path.empty())
            benchmark::RegisterBenchmark(("BM_Mp3DecodeFile/" + path).c_str(), BM_Mp3DecodeFile,
                                         path)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
#ifdef HV_BENCH_AVCODEC
    // The first stream is already read to its end, so the list is split again from a new one.
    std::stringstream again(list ? list : "");
    while (std::getline(again, path, ':'))
        if (!path.empty())
            benchmark::RegisterBenchmark(("BM_Mp3VsFFmpeg/" + path).c_str(), BM_Mp3VsFFmpeg, path)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(6);
#endif
    return true;
}();

} // namespace
