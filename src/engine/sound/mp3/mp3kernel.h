// The decoder's four numeric kernels (long and short inverse MDCT, synthesis matrixing and
// synthesis windowing) in their plain, "3DNow!" and SSE forms. The forms compute the same
// functions and differ only in rounding; the plain and SSE windows round to nearest and the
// "3DNow!" window truncates, all three saturate to 16 bits. The choice is made once from the
// feature bits, before any decoding, and tests force it through Mp3SelectKernels.
#pragma once

#include <cstdint>

constexpr uint32_t MP3_CPU_MMX = 1;
constexpr uint32_t MP3_CPU_3DNOW = 2;
constexpr uint32_t MP3_CPU_SSE = 4;

constexpr int MP3_SYNTH_ROWS = 17;
constexpr int MP3_SYNTH_COLS = 16;
constexpr int MP3_SYNTH_HALF_FLOATS = MP3_SYNTH_ROWS * MP3_SYNTH_COLS;
constexpr int MP3_WINDOW_FLOATS = 544;
constexpr int MP3_MATRIX_ROWS = 33; // V[0..15] and V[32..48] carry all of V
// The decoder keeps rows 0-15 of each half column by column (column c's at 16 c) and row 16
// after them as a row (at 256 + c): the same floats in another order, so the window step
// sums eight rows per instruction instead of folding each row's sum across lanes. The
// window table goes with it transposed, its row 16 copied after it as a row.
constexpr int MP3_LAST_ROW = 256;
constexpr int MP3_WINDOW_COLUMN_STRIDE = 24; // floats per column of the transposed window
constexpr int MP3_WINDOW_LAST_ROW = 32 * MP3_WINDOW_COLUMN_STRIDE;
constexpr int MP3_WINDOW_COLUMN_FLOATS = MP3_WINDOW_LAST_ROW + 32;

// Where row r (0 to 16), column c of a half kept so lies.
inline int Mp3ColumnIndex(int r, int c) {
    return r < 16 ? 16 * c + r : MP3_LAST_ROW + c;
}

enum Mp3KernelForm { MP3_FORM_PLAIN, MP3_FORM_3DNOW, MP3_FORM_SSE };

// clang-format off
uint32_t      Mp3CpuFeatures();                       // MP3_CPU_* bits of this processor
void          Mp3SelectKernels(uint32_t features);    // fixes the forms from the feature bits
Mp3KernelForm Mp3TransformForm();                     // form of the transforms and matrixing
Mp3KernelForm Mp3WindowForm();                        // form of the windowing step
const float*  Mp3MatrixTable();                       // 33 x 32 matrixing factors, 2cos(...)

// input: 18 values (scratch); output: 18 samples; overlap read and replaced.
void Mp3ImdctLong(float* input, uint32_t subband, float* output, float* overlap, const float* window);
// input: window 0's six values, then window 1's, then window 2's.
void Mp3ImdctShort(float* input, uint32_t subband, float* output, float* overlap);
// `count` long blocks of consecutive subbands from `subband` on, block n with windows[n]:
// what `count` calls of Mp3ImdctLong give, several blocks at a time.
void Mp3ImdctLongRun(float* input, uint32_t subband, uint32_t count, float* output,
                     float (*overlap)[18], const float* const* windows);
// Time slot `slot` of 32 subbands x 18 samples into column F of both halves (row stride 16).
void Mp3SynthesisDct(const float* imdctOut, const float* matrix, uint32_t slot, float* columnCur,
                     float* columnOther);
// All 18 time slots with the standard matrix: columns[slot] holds the 16 values
// Mp3SynthesisDct writes into the current half's column, then the 17 of the other half's.
void Mp3SynthesisDctGranule(const float* imdctOut, float (*columns)[MP3_MATRIX_ROWS]);
// 32 samples of half `half` (16-byte aligned), `stride` bytes apart from pcm.
void Mp3SynthesisWindow(const float* half, const float* window, uint32_t f, uint8_t* pcm,
                        uint32_t stride, uint32_t e);

// columns[a][j] = window[32 j + a] for a = 0 to 31, j = 0 to 16 (the rest of each column
// zero), then window[512 + a] for a = 0 to 31.
void Mp3TransposeWindow(const float* window, float* columns);
// Mp3SynthesisWindowForm(MP3_FORM_SSE, ...) on a half kept column by column (16-byte
// aligned) and the transposed window: the same samples, bit for bit.
void Mp3SynthesisWindowColumns(const float* halfColumns, const float* windowColumns, uint32_t f,
                               uint8_t* pcm, uint32_t stride, uint32_t e);

// Requantised lines i < count: power[min(quant[i] & 0x3FFF, maxMagnitude)] * factors[i],
// negative where quant[i] has bit 14.
void Mp3ScaleLines(const uint16_t* quant, const float* factors, const float* power,
                   uint32_t maxMagnitude, uint32_t count, float* xr);

// Tests: off keeps to the 128-bit code on a processor with AVX2 (the results are the same).
void Mp3UseAvx2(bool on);

// Each form on its own, for tests and benchmarks.
void Mp3ImdctLongForm(Mp3KernelForm form, float* input, uint32_t subband, float* output,
                      float* overlap, const float* window);
void Mp3ImdctShortForm(Mp3KernelForm form, float* input, uint32_t subband, float* output,
                       float* overlap);
void Mp3ImdctLongRunForm(Mp3KernelForm form, float* input, uint32_t subband, uint32_t count,
                         float* output, float (*overlap)[18], const float* const* windows);
void Mp3SynthesisDctGranuleForm(Mp3KernelForm form, const float* imdctOut,
                                float (*columns)[MP3_MATRIX_ROWS]);
void Mp3SynthesisDctForm(Mp3KernelForm form, const float* imdctOut, const float* matrix,
                         uint32_t slot, float* columnCur, float* columnOther);
void Mp3SynthesisWindowForm(Mp3KernelForm form, const float* half, const float* window,
                            uint32_t f, uint8_t* pcm, uint32_t stride, uint32_t e);
// clang-format on
