#include "engine/sound/mp3/mp3kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr Mp3KernelForm ALL_FORMS[] = {MP3_FORM_PLAIN, MP3_FORM_3DNOW, MP3_FORM_SSE};

const char* FormName(Mp3KernelForm form) {
    return form == MP3_FORM_PLAIN ? "plain" : form == MP3_FORM_3DNOW ? "3DNow!" : "SSE";
}

void Fill(std::mt19937& rng, float* values, int count, float scale) {
    std::uniform_real_distribution<float> dist(-scale, scale);
    for (int i = 0; i < count; ++i)
        values[i] = dist(rng);
}

int16_t LoadSample(const uint8_t* pcm) {
    return (int16_t)(pcm[0] | pcm[1] << 8);
}

// The transforms as the standard writes them, in double precision.
void ReferenceLong(const float* x, uint32_t subband, const float* window, double* output,
                   double* overlap) {
    for (int i = 0; i < 36; ++i) {
        double y = 0;
        for (int k = 0; k < 18; ++k)
            y += x[k] * std::cos(PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
        if (i < 18)
            output[i] = y * window[i] + overlap[i];
        else
            overlap[i - 18] = y * window[i];
    }
    for (int i = 1; i < 18 && (subband & 1); i += 2)
        output[i] = -output[i];
}

void ReferenceShort(const float* x, uint32_t subband, double* output, double* overlap) {
    double z[36] = {};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 12; ++i) {
            double y = 0;
            for (int k = 0; k < 6; ++k)
                y += x[6 * w + k] * std::cos(PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
            z[6 + 6 * w + i] += y * std::sin(PI / 12 * (i + 0.5));
        }
    for (int i = 0; i < 18; ++i) {
        output[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
    for (int i = 1; i < 18 && (subband & 1); i += 2)
        output[i] = -output[i];
}

double ReferenceWindow(const float* half, const float* w, uint32_t f, uint32_t e, int sample) {
    double sum = 0;
    for (uint32_t c = 0; c < 16; ++c) {
        if (sample < 16)
            sum += (double)half[16 * sample + c] * w[32 * sample + 16 - f + c];
        else if (sample == 16)
            sum += (c & 1) != e ? (double)half[256 + c] * w[528 - f + c] : 0.0;
        else {
            int k = 32 - sample;
            double term = (double)half[16 * k + c] * w[32 * k + f + 15 - c];
            sum += (c & 1) == e ? term : -term;
        }
    }
    return sum;
}

// Two blocks in a row per subband, so the overlap carried between them is checked as well.
TEST(Mp3Kernels, TransformsMatchTheStandardSumsInEveryForm) {
    std::mt19937 rng(7);
    float window[36];
    Fill(rng, window, 36, 1.0f);
    for (bool isLong : {true, false}) {
        for (Mp3KernelForm form : ALL_FORMS) {
            for (uint32_t subband : {0u, 1u, 30u, 31u}) {
                float x[18], overlap[18], output[18];
                double refOverlap[18], refOutput[18];
                Fill(rng, overlap, 18, 100.0f);
                for (int block = 0; block < 2; ++block) {
                    for (int i = 0; i < 18; ++i)
                        refOverlap[i] = overlap[i];
                    Fill(rng, x, 18, 1000.0f);
                    if (isLong) {
                        ReferenceLong(x, subband, window, refOutput, refOverlap);
                        Mp3ImdctLongForm(form, x, subband, output, overlap, window);
                    } else {
                        ReferenceShort(x, subband, refOutput, refOverlap);
                        Mp3ImdctShortForm(form, x, subband, output, overlap);
                    }
                    for (int i = 0; i < 18; ++i) {
                        EXPECT_NEAR(output[i], refOutput[i], 0.02)
                            << (isLong ? "long " : "short ") << FormName(form) << " sample " << i;
                        EXPECT_NEAR(overlap[i], refOverlap[i], 0.02)
                            << (isLong ? "long " : "short ") << FormName(form) << " overlap " << i;
                    }
                }
            }
        }
    }
}

// The batched kernels compute several blocks or slots per step; every value must equal
// the one-at-a-time kernel's bit for bit, whatever the run's start, length and windows.
TEST(Mp3Kernels, LongRunsEqualOneBlockAtATime) {
    std::mt19937 rng(21);
    const struct {
        uint32_t subband, count;
    } runs[] = {{0, 32}, {1, 1}, {3, 2}, {5, 3}, {2, 7}, {7, 25}, {0, 6}};
    float windows[4][36];
    for (auto& window : windows)
        Fill(rng, window, 36, 1.0f);
    for (Mp3KernelForm form : {MP3_FORM_PLAIN, MP3_FORM_3DNOW}) {
        for (const auto& run : runs) {
            float input[576], inputCopy[576], overlap[32][18], overlapOne[32][18];
            float output[576], outputOne[576];
            Fill(rng, input, 576, 1000.0f);
            Fill(rng, &overlap[0][0], 576, 100.0f);
            memcpy(inputCopy, input, sizeof input);
            memcpy(overlapOne, overlap, sizeof overlap);
            memset(output, 0, sizeof output);
            memset(outputOne, 0, sizeof outputOne);
            const float* runWindows[32];
            for (uint32_t n = 0; n < run.count; ++n)
                runWindows[n] = windows[rng() & 3];
            const uint32_t at = run.subband;
            Mp3ImdctLongRunForm(form, input + 18 * at, at, run.count, output + 18 * at,
                                overlap + at, runWindows);
            for (uint32_t n = 0; n < run.count; ++n)
                Mp3ImdctLongForm(form, inputCopy + 18 * (at + n), at + n, outputOne + 18 * (at + n),
                                 overlapOne[at + n], runWindows[n]);
            EXPECT_EQ(memcmp(output, outputOne, sizeof output), 0)
                << FormName(form) << " run " << at << "+" << run.count;
            EXPECT_EQ(memcmp(overlap, overlapOne, sizeof overlap), 0)
                << FormName(form) << " run " << at << "+" << run.count;
        }
    }
}

TEST(Mp3Kernels, GranuleMatrixingEqualsSlotBySlot) {
    std::mt19937 rng(22);
    for (float scale : {1.0f, 30000.0f}) {
        std::vector<float> imdct(576);
        Fill(rng, imdct.data(), 576, scale);
        imdct[18 * 31 + 17] = -0.0f; // the last line, next to the end of the array
        for (Mp3KernelForm form : {MP3_FORM_PLAIN, MP3_FORM_3DNOW}) {
            float columns[18][MP3_MATRIX_ROWS];
            Mp3SynthesisDctGranuleForm(form, imdct.data(), columns);
            for (uint32_t slot = 0; slot < 18; ++slot) {
                alignas(16) float halves[2][MP3_SYNTH_HALF_FLOATS] = {};
                Mp3SynthesisDctForm(form, imdct.data(), Mp3MatrixTable(), slot, &halves[0][0],
                                    &halves[1][0]);
                float want[MP3_MATRIX_ROWS];
                for (int r = 0; r < 16; ++r)
                    want[r] = halves[0][MP3_SYNTH_COLS * r];
                for (int r = 0; r < 17; ++r)
                    want[16 + r] = halves[1][MP3_SYNTH_COLS * r];
                EXPECT_EQ(memcmp(columns[slot], want, sizeof want), 0)
                    << FormName(form) << " slot " << slot << " scale " << scale;
            }
        }
    }
}

// The AVX2 code of the batched transforms and of the SSE window against the 128-bit code.
TEST(Mp3Kernels, WideAndNarrowCodeGiveTheSameBits) {
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 here: only the 128-bit code runs";
    std::mt19937 rng(23);
    std::vector<float> lines(576);
    float windows[36];
    Fill(rng, lines.data(), 576, 1000.0f);
    Fill(rng, windows, 36, 1.0f);
    alignas(16) float half[MP3_SYNTH_HALF_FLOATS];
    alignas(16) float synthWindow[MP3_WINDOW_FLOATS];
    Fill(rng, half, MP3_SYNTH_HALF_FLOATS, 1.0f);
    Fill(rng, synthWindow, MP3_WINDOW_FLOATS, 40000.0f); // some sums saturate
    // Requantisation: small magnitudes (the usual lines: the first 288, whole steps of them),
    // then every magnitude the 14 bits can carry (those past the table's end take its last
    // power), both signs, a count that leaves a partial step.
    std::vector<float> power(8208), factors(576);
    Fill(rng, power.data(), 8208, 1000.0f);
    Fill(rng, factors.data(), 576, 1.0f);
    std::vector<uint16_t> quant(576);
    for (size_t i = 0; i < quant.size(); ++i)
        quant[i] = (uint16_t)(rng() & (i < 288 ? 0x400F : 0x7FFF));
    struct Result {
        float output[576];
        float overlap[32][18];
        float columns[18][MP3_MATRIX_ROWS];
        uint8_t pcm[16][2][64];
        float lines[576];
    } results[2];
    for (int wide = 0; wide < 2; ++wide) {
        Mp3UseAvx2(wide == 1);
        Result& r = results[wide];
        memset(&r, 0, sizeof r);
        std::vector<float> input(lines);
        const float* runWindows[32];
        for (const float*& w : runWindows)
            w = windows;
        Mp3ImdctLongRunForm(MP3_FORM_PLAIN, input.data(), 0, 31, r.output, r.overlap, runWindows);
        Mp3SynthesisDctGranuleForm(MP3_FORM_PLAIN, lines.data(), r.columns);
        for (uint32_t f = 0; f < 16; ++f)
            for (uint32_t e = 0; e < 2; ++e)
                Mp3SynthesisWindowForm(MP3_FORM_SSE, half, synthWindow, f, r.pcm[f][e], 2, e);
        Mp3ScaleLines(quant.data(), factors.data(), power.data(), 8207, 573, r.lines);
    }
    Mp3UseAvx2(true);
    EXPECT_EQ(memcmp(results[0].output, results[1].output, sizeof results[0].output), 0);
    EXPECT_EQ(memcmp(results[0].overlap, results[1].overlap, sizeof results[0].overlap), 0);
    EXPECT_EQ(memcmp(results[0].columns, results[1].columns, sizeof results[0].columns), 0);
    EXPECT_EQ(memcmp(results[0].pcm, results[1].pcm, sizeof results[0].pcm), 0);
    EXPECT_EQ(memcmp(results[0].lines, results[1].lines, sizeof results[0].lines), 0);
    for (uint32_t i = 0; i < 573; ++i) {
        const float magnitude = power[std::min<uint32_t>(quant[i] & 0x3FFF, 8207)] * factors[i];
        ASSERT_EQ(results[1].lines[i], (quant[i] & 0x4000) ? -magnitude : magnitude) << i;
    }
}

// The decoder's window step on halves kept column by column against the SSE form on the
// same half row by row, in both widths: every sample the same, saturated ones included.
TEST(Mp3Kernels, ColumnWindowGivesTheSseFormsSamples) {
    std::mt19937 rng(24);
    alignas(16) float half[MP3_SYNTH_HALF_FLOATS];
    alignas(16) float synthWindow[MP3_WINDOW_FLOATS];
    // Random values and windows; then rows whose sum depends on the order of its additions
    // (a large pair that cancels beside two small values), against a window of ones.
    for (float scale : {1.0f, 40000.0f, 0.0f}) {
        Fill(rng, half, MP3_SYNTH_HALF_FLOATS, 1.0f);
        Fill(rng, synthWindow, MP3_WINDOW_FLOATS, scale);
        half[16 * 3 + 5] = -0.0f;
        if (scale == 0.0f) {
            std::fill(synthWindow, synthWindow + MP3_WINDOW_FLOATS, 1.0f);
            for (int r = 0; r < MP3_SYNTH_ROWS; ++r) {
                float* row = half + MP3_SYNTH_COLS * r;
                std::fill(row, row + MP3_SYNTH_COLS, 0.0f);
                const int c = (r & 3) * 4;
                row[c] = 67108864.0f;
                row[c + 1] = row[c + 3] = 0.75f;
                row[c + 2] = -67108864.0f;
            }
        }
        alignas(16) float columns[MP3_SYNTH_HALF_FLOATS];
        for (int r = 0; r < MP3_SYNTH_ROWS; ++r)
            for (int c = 0; c < MP3_SYNTH_COLS; ++c)
                columns[Mp3ColumnIndex(r, c)] = half[MP3_SYNTH_COLS * r + c];
        std::vector<float> windowColumns(MP3_WINDOW_COLUMN_FLOATS);
        Mp3TransposeWindow(synthWindow, windowColumns.data());
        for (bool wide : {false, true}) {
            Mp3UseAvx2(wide);
            for (uint32_t f = 0; f < 16; ++f)
                for (uint32_t e = 0; e < 2; ++e)
                    for (uint32_t stride : {2u, 4u}) {
                        uint8_t want[128], got[128];
                        memset(want, 0x5A, sizeof want);
                        memset(got, 0x5A, sizeof got);
                        Mp3SynthesisWindowForm(MP3_FORM_SSE, half, synthWindow, f, want, stride, e);
                        Mp3SynthesisWindowColumns(columns, windowColumns.data(), f, got, stride, e);
                        EXPECT_EQ(memcmp(want, got, sizeof want), 0)
                            << "scale " << scale << " wide " << wide << " F=" << f << " E=" << e
                            << " stride " << stride;
                    }
        }
    }
    Mp3UseAvx2(true);
}

TEST(Mp3Kernels, OddSubbandsInvertEveryOtherSample) {
    std::mt19937 rng(9);
    float window[36], x[18], even[18], odd[18];
    Fill(rng, window, 36, 1.0f);
    Fill(rng, x, 18, 10.0f);
    float xCopy[18];
    std::copy(x, x + 18, xCopy);
    float overlapEven[18] = {}, overlapOdd[18] = {};
    Mp3ImdctLongForm(MP3_FORM_PLAIN, x, 4, even, overlapEven, window);
    Mp3ImdctLongForm(MP3_FORM_PLAIN, xCopy, 5, odd, overlapOdd, window);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(odd[i], (i & 1) ? -even[i] : even[i]) << "sample " << i;
        EXPECT_EQ(overlapOdd[i], overlapEven[i]) << "the overlap is stored without inversion";
    }
}

TEST(Mp3Kernels, MatrixingWritesBothHalvesOfTheColumn) {
    std::mt19937 rng(10);
    std::vector<float> imdct(32 * 18);
    Fill(rng, imdct.data(), (int)imdct.size(), 1.0f);
    for (Mp3KernelForm form : ALL_FORMS) {
        alignas(16) float halves[2][MP3_SYNTH_HALF_FLOATS] = {};
        const uint32_t slot = 5, column = 9;
        Mp3SynthesisDctForm(form, imdct.data(), Mp3MatrixTable(), slot, &halves[0][column],
                            &halves[1][column]);
        for (int i = 0; i < 49; ++i) {
            if (i >= 16 && i < 32)
                continue;
            double v = 0;
            for (int k = 0; k < 32; ++k)
                v += std::cos((16 + i) * (2 * k + 1) * PI / 64) * imdct[18 * k + slot];
            float got = i < 16 ? halves[0][16 * i + column] : halves[1][16 * (i - 32) + column];
            EXPECT_NEAR(got, 2 * v, 2e-5) << FormName(form) << " V[" << i << "]";
        }
        for (int c = 0; c < 16; ++c)
            if (c != (int)column) {
                EXPECT_EQ(halves[0][c], 0.0f) << "only column F is written";
            }
    }
}

TEST(Mp3Kernels, WindowFormsAgreeWithTheSumsWithinOneStep) {
    std::mt19937 rng(11);
    alignas(16) float half[MP3_SYNTH_HALF_FLOATS];
    alignas(16) float window[MP3_WINDOW_FLOATS];
    Fill(rng, half, MP3_SYNTH_HALF_FLOATS, 1.0f);
    Fill(rng, window, MP3_WINDOW_FLOATS, 2000.0f);
    for (Mp3KernelForm form : ALL_FORMS) {
        for (uint32_t f = 0; f < 16; ++f) {
            for (uint32_t e = 0; e < 2; ++e) {
                for (uint32_t stride : {2u, 4u}) {
                    uint8_t pcm[128] = {};
                    Mp3SynthesisWindowForm(form, half, window, f, pcm, stride, e);
                    for (int s = 0; s < 32; ++s) {
                        double want = ReferenceWindow(half, window, f, e, s);
                        EXPECT_NEAR(LoadSample(pcm + s * stride), want, 1.0)
                            << FormName(form) << " F=" << f << " E=" << e << " sample " << s;
                    }
                    for (int s = 0; stride == 4 && s < 32; ++s)
                        EXPECT_EQ(LoadSample(pcm + s * 4 + 2), 0)
                            << "the other channel is left alone";
                }
            }
        }
    }
}

// A half with one non-zero value in row 0 against a window of ones gives sample 0 = value.
struct ConversionCase {
    float sum;
    int16_t plain, sse, threeDNow;
};

TEST(Mp3Kernels, WindowConversionRoundsAndSaturatesByForm) {
    const ConversionCase cases[] = {
        {0.5f, 0, 0, 0},
        {-1.5f, -2, -2, -1},
        {2.5f, 2, 2, 2},
        {-0.7f, -1, -1, 0},
        {40000.0f, 32767, 32767, 32767},
        {-40000.0f, -32768, -32768, -32768},
        {3e12f, 32767, 32767, 32767},
        {-3e12f, -32768, -32768, -32768},
    };
    alignas(16) float window[MP3_WINDOW_FLOATS];
    std::fill(window, window + MP3_WINDOW_FLOATS, 1.0f);
    for (const ConversionCase& c : cases) {
        alignas(16) float half[MP3_SYNTH_HALF_FLOATS] = {};
        half[0] = c.sum;
        const int16_t expected[] = {c.plain, c.threeDNow, c.sse};
        for (Mp3KernelForm form : ALL_FORMS) {
            uint8_t pcm[64];
            Mp3SynthesisWindowForm(form, half, window, 0, pcm, 2, 0);
            EXPECT_EQ(LoadSample(pcm), expected[form]) << FormName(form) << " sum " << c.sum;
        }
    }
}

struct SelectCase {
    uint32_t features;
    Mp3KernelForm transform, window;
};

TEST(Mp3Kernels, FeatureBitsChooseTheForms) {
    const SelectCase cases[] = {
        {0, MP3_FORM_PLAIN, MP3_FORM_PLAIN},
        {MP3_CPU_MMX, MP3_FORM_PLAIN, MP3_FORM_PLAIN},
        {MP3_CPU_MMX | MP3_CPU_SSE, MP3_FORM_PLAIN, MP3_FORM_SSE},
        {MP3_CPU_MMX | MP3_CPU_3DNOW, MP3_FORM_3DNOW, MP3_FORM_3DNOW},
        {MP3_CPU_MMX | MP3_CPU_3DNOW | MP3_CPU_SSE, MP3_FORM_3DNOW, MP3_FORM_SSE},
    };
    alignas(16) float window[MP3_WINDOW_FLOATS];
    std::fill(window, window + MP3_WINDOW_FLOATS, 1.0f);
    alignas(16) float half[MP3_SYNTH_HALF_FLOATS] = {};
    half[0] = -1.5f;
    for (const SelectCase& c : cases) {
        Mp3SelectKernels(c.features);
        EXPECT_EQ(Mp3TransformForm(), c.transform) << "features " << c.features;
        EXPECT_EQ(Mp3WindowForm(), c.window) << "features " << c.features;
        // The dispatched window shows its form through its rounding of -1.5.
        uint8_t pcm[64];
        Mp3SynthesisWindow(half, window, 0, pcm, 2, 0);
        EXPECT_EQ(LoadSample(pcm), c.window == MP3_FORM_3DNOW ? -1 : -2)
            << "features " << c.features;
    }
    Mp3SelectKernels(Mp3CpuFeatures());
}

TEST(Mp3Kernels, FeaturesCountOnlyWithMmx) {
    uint32_t features = Mp3CpuFeatures();
    if (features & (MP3_CPU_SSE | MP3_CPU_3DNOW)) {
        EXPECT_TRUE(features & MP3_CPU_MMX);
    }
#if defined(__x86_64__)
    EXPECT_EQ(features & (MP3_CPU_MMX | MP3_CPU_SSE), MP3_CPU_MMX | MP3_CPU_SSE)
        << "every x86-64 processor has MMX and SSE";
#endif
}

} // namespace
