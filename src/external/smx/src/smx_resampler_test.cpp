#include "external/smx/src/smx_resampler.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_pcm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Smx;

namespace {

constexpr int GUARD_FRAMES = 4; // room before and after for the six-point reads

const ResampleFunction KINDS[] = {ResampleNone, ResampleLinear, ResampleCubic, ResampleSpline};
const char* const KIND_NAMES[] = {"none", "linear", "cubic", "spline"};

uint32_t BytesOf(uint32_t format) {
    const uint32_t bytes[] = {0, 1, 2, 3, 4, 4};
    return bytes[format];
}

// Interleaved integer samples written in the format, with guard frames of zeros on both sides.
struct Pcm {
    uint32_t format;
    int channels;
    std::vector<unsigned char> bytes;
    std::vector<double> values; // what each sample means, as the loops convert it

    const void* data() const { return bytes.data() + GUARD_FRAMES * channels * BytesOf(format); }
    double at(int64_t frame, int channel) const {
        const int64_t frames = int64_t(values.size()) / channels;
        if (frame < 0 || frame >= frames)
            return 0.0;
        return values[size_t(frame * channels + channel)];
    }
};

Pcm MakePcm(uint32_t format, int channels, const std::vector<int64_t>& raw) {
    Pcm pcm{format, channels, {}, {}};
    const uint32_t size = BytesOf(format);
    pcm.bytes.assign((raw.size() + 2 * GUARD_FRAMES * size_t(channels)) * size, 0);
    unsigned char* out = pcm.bytes.data() + GUARD_FRAMES * channels * size;
    const double scales[] = {0, 1.0 / 128, 1.0 / 32768, 1.0 / 8388608, 1.0 / 2147483648.0, 1};
    for (size_t i = 0; i < raw.size(); ++i) {
        if (format == FORMAT_PCMFLOAT) {
            const float f = float(raw[i]) / 65536.0f;
            std::memcpy(out + i * 4, &f, 4);
            pcm.values.push_back(f);
            continue;
        }
        for (uint32_t b = 0; b < size; ++b)
            out[i * size + b] = uint8_t(uint64_t(raw[i]) >> (8 * b));
        pcm.values.push_back(double(raw[i]) * scales[format]);
    }
    return pcm;
}

std::vector<int64_t> RandomRaw(uint32_t format, size_t count, uint32_t seed) {
    const int64_t limits[] = {0, 127, 32767, 8388607, 2147483647, 65536};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> pick(
        -limits[format] - (format == FORMAT_PCMFLOAT ? 0 : 1), limits[format]);
    std::vector<int64_t> raw(count);
    for (auto& v : raw)
        v = pick(random);
    return raw;
}

double Interpolate(int kind, const Pcm& pcm, int64_t i, int k, double t) {
    auto x = [&](int64_t j) { return pcm.at(i + j, k); };
    switch (kind) {
    case 0:
        return x(0);
    case 1:
        return x(0) * (1 - t) + x(1) * t;
    case 2:
        return x(0) + t * ((x(1) - x(-1)) / 2 + t * (x(-1) + 2 * x(1) - (5 * x(0) + x(2)) / 2 +
                                                     t * (x(2) + 3 * (x(0) - x(1)) - x(-1)) / 2));
    default: {
        const double e5 = 25 * (x(-1) - x(2)) + 50 * (x(1) - x(0)) + 5 * (x(3) - x(-2));
        const double e4 =
            126 * x(0) - 124 * x(1) + 61 * x(2) - 64 * x(-1) - 12 * x(3) + 13 * x(-2) + t * e5;
        const double e3 =
            66 * x(1) - 70 * x(0) - 33 * x(2) + 7 * x(3) + 39 * x(-1) - 9 * x(-2) + t * e4;
        const double e2 = 16 * (x(-1) + x(1)) - x(-2) - 30 * x(0) - x(2) + t * e3;
        const double e1 = 16 * (x(1) - x(-1)) + 2 * (x(-2) - x(2)) + t * e2;
        return x(0) + t / 24 * e1;
    }
    }
}

} // namespace

TEST(SmxResampler, UnitStepCopiesSamplesInEveryFormatAndKind) {
    PcmSetSse(true);
    for (uint32_t format = FORMAT_PCM8; format <= FORMAT_PCMFLOAT; ++format) {
        for (int channels : {1, 2, 3}) {
            const Pcm pcm =
                MakePcm(format, channels, RandomRaw(format, size_t(channels) * 37, format));
            for (int kind = 0; kind < 4; ++kind) {
                std::vector<float> out(size_t(channels) * 37, 9.0f);
                uint64_t position = 0;
                KINDS[kind](out.data(), 37, pcm.data(), format, &position, RESAMPLE_UNIT_STEP,
                            channels);
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(out[i], float(pcm.values[i]))
                        << KIND_NAMES[kind] << " format " << format << " channels " << channels
                        << " sample " << i;
                EXPECT_EQ(position, uint64_t(37) << 32);
            }
        }
    }
    EXPECT_EQ(ResampleChoose(RESAMPLE_SPLINE, RESAMPLE_UNIT_STEP), ResampleNone)
        << "a step of 1.0 must never interpolate";
}

TEST(SmxResampler, InterpolationMatchesFormulaInDouble) {
    struct Case {
        uint32_t format;
        int channels;
        uint64_t step;
        uint64_t start;
    };
    const Case cases[] = {
        {FORMAT_PCMFLOAT, 1, 0xBAE147AEull, 0x0000000280000000ull}, // 0.73 from 2.5
        {FORMAT_PCM16, 1, 0x1A3D70A3Dull, 0x00000003DEADBEEFull},   // 1.64
        {FORMAT_PCM16, 2, 0x0E0000000ull, 0x0000000212345678ull},   // 0.875
        {FORMAT_PCM8, 2, 0x123456789ull, 0x0000000300000001ull},
        {FORMAT_PCM24, 1, 0x0A5A5A5A5ull, 0x0000000400000000ull},
        {FORMAT_PCM32, 3, 0x0F0F0F0F0ull, 0x00000002FFFFFFFFull},
    };
    for (const Case& c : cases) {
        const Pcm pcm = MakePcm(c.format, c.channels,
                                RandomRaw(c.format, size_t(c.channels) * 200, c.format * 7));
        for (int kind = 1; kind < 4; ++kind) {
            for (bool sse : {false, true}) {
                PcmSetSse(sse);
                const uint32_t frames = 61;
                std::vector<float> out(frames * uint32_t(c.channels));
                uint64_t position = c.start;
                KINDS[kind](out.data(), frames, pcm.data(), c.format, &position, c.step,
                            c.channels);
                EXPECT_EQ(position, c.start + c.step * frames);
                uint64_t p = c.start;
                for (uint32_t n = 0; n < frames; ++n, p += c.step) {
                    const double t = double(uint32_t(p)) / 4294967296.0;
                    for (int k = 0; k < c.channels; ++k) {
                        const double want = Interpolate(kind, pcm, int64_t(p >> 32), k, t);
                        ASSERT_NEAR(out[n * uint32_t(c.channels) + uint32_t(k)], want, 2e-5)
                            << KIND_NAMES[kind] << " format " << c.format << " frame " << n
                            << " channel " << k << (sse ? " (sse)" : "");
                    }
                }
            }
        }
    }
    PcmSetSse(true);
}

TEST(SmxResampler, Int32HalfScaleReadsHalfWithEveryKind) {
    const Pcm pcm = MakePcm(FORMAT_PCM32, 1, std::vector<int64_t>(16, int64_t(1) << 30));
    for (int kind = 0; kind < 4; ++kind) {
        float out[5];
        uint64_t position = 0x0000000540000000ull;
        KINDS[kind](out, 5, pcm.data(), FORMAT_PCM32, &position, 0x0C0000000ull, 1);
        for (float v : out)
            EXPECT_FLOAT_EQ(v, 0.5f) << KIND_NAMES[kind];
    }
}

TEST(SmxResampler, SseAndPlainLinearAgreeOn16Bit) {
    for (int channels : {1, 2}) {
        const Pcm pcm =
            MakePcm(FORMAT_PCM16, channels, RandomRaw(FORMAT_PCM16, size_t(channels) * 300, 99));
        for (uint32_t frames : {1u, 3u, 4u, 7u, 130u}) {
            std::vector<float> plain(frames * uint32_t(channels)), sse(plain.size());
            uint64_t a = 0x0000000112345679ull, b = a;
            PcmSetSse(false);
            ResampleLinear(plain.data(), frames, pcm.data(), FORMAT_PCM16, &a, 0x1C71C71C7ull,
                           channels);
            PcmSetSse(true);
            ResampleLinear(sse.data(), frames, pcm.data(), FORMAT_PCM16, &b, 0x1C71C71C7ull,
                           channels);
            EXPECT_EQ(a, b);
            for (size_t i = 0; i < plain.size(); ++i)
                ASSERT_NEAR(plain[i], sse[i], 1e-6)
                    << channels << " channels, " << frames << " frames, value " << i;
        }
    }
}

// The vector loops compute what their one-frame tail computes, to the bit: a run of 130
// frames equals 130 runs of one frame.
TEST(SmxResampler, SseLinearRunEqualsFrameByFrame) {
    PcmSetSse(true);
    for (int channels : {1, 2}) {
        const Pcm pcm =
            MakePcm(FORMAT_PCM16, channels, RandomRaw(FORMAT_PCM16, size_t(channels) * 300, 7));
        for (uint64_t step : {0x1C71C71C7ull, 0xEB333333ull, 0x0FFFFFFFFull}) {
            std::vector<float> run(130 * size_t(channels)), single(run.size());
            uint64_t a = 0x0000000112345679ull, b = a;
            ResampleLinear(run.data(), 130, pcm.data(), FORMAT_PCM16, &a, step, channels);
            for (uint32_t f = 0; f < 130; ++f)
                ResampleLinear(single.data() + f * uint32_t(channels), 1, pcm.data(), FORMAT_PCM16,
                               &b, step, channels);
            EXPECT_EQ(a, b);
            for (size_t i = 0; i < run.size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(run[i]), std::bit_cast<uint32_t>(single[i]))
                    << channels << " channels, step " << step << ", value " << i;
        }
    }
}

TEST(SmxResampler, StepFromFrequency) {
    EXPECT_EQ(ResampleStep(44100.0f, 44100.0f), RESAMPLE_UNIT_STEP);
    EXPECT_EQ(ResampleStep(22050.0f, 44100.0f), RESAMPLE_UNIT_STEP / 2);
    EXPECT_EQ(ResampleStep(44100.0f, 48000.0f), uint64_t(44100.0 / 48000.0 * 4294967296.0));
}
