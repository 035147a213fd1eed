// Kernels of the decoder. The plain forms work in double precision (as an x87 stack would
// keep them) and store single-precision results: the matrixing is a 32-point DCT-II and the
// inverse MDCTs are DCT-IVs reduced to DCT-IIs, all split the Lee way into halves. The
// "3DNow!" forms are direct single-precision sums over tables of cosines built once. The
// decoder runs the plain transforms several at a time (runs of long blocks, the 18 slots of
// a granule's matrixing), one per vector lane, with the same operations in each lane.
#include "engine/sound/mp3/mp3kernel.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <numbers>

#include "platform/os/ossys.h"

namespace {

struct KernelTables {
    float longCos[36][18];
    float shortCos[12][6];
    float shortWindow[12];
    alignas(16) float matrix[MP3_MATRIX_ROWS][32];
};

const KernelTables& Tables() {
    static const KernelTables tables = [] {
        KernelTables t{};
        for (int i = 0; i < 36; ++i)
            for (int k = 0; k < 18; ++k)
                t.longCos[i][k] =
                    (float)std::cos(std::numbers::pi / 72 * (2 * i + 1 + 18) * (2 * k + 1));
        for (int i = 0; i < 12; ++i) {
            for (int k = 0; k < 6; ++k)
                t.shortCos[i][k] =
                    (float)std::cos(std::numbers::pi / 24 * (2 * i + 1 + 6) * (2 * k + 1));
            t.shortWindow[i] = (float)std::sin(std::numbers::pi / 12 * (i + 0.5));
        }
        for (int r = 0; r < MP3_MATRIX_ROWS; ++r) {
            int i = r < 16 ? r : r + 16; // rows 16.. hold V[32..48]
            for (int k = 0; k < 32; ++k)
                t.matrix[r][k] =
                    (float)(2 * std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64));
        }
        return t;
    }();
    return tables;
}

// The wider forms of the batched kernels and of the SSE window give the same bits as the
// narrower ones; tests turn them off to compare. The feature bits are read during static
// initialisation, possibly before the runtime's own constructor has, hence the init call.
bool s_useAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

bool HasAvx2() {
    return s_useAvx2;
}

Mp3KernelForm s_transformForm = MP3_FORM_PLAIN;
Mp3KernelForm s_windowForm = MP3_FORM_PLAIN;

// Sum of a[k] * b[k]: double for the plain form, two single-precision lanes otherwise.
float Dot(Mp3KernelForm form, const float* a, const float* b, int n) {
    if (form == MP3_FORM_PLAIN) {
        double even = 0, odd = 0;
        for (int k = 0; k + 1 < n; k += 2) {
            even += (double)a[k] * b[k];
            odd += (double)a[k + 1] * b[k + 1];
        }
        if (n & 1)
            even += (double)a[n - 1] * b[n - 1];
        return (float)(even + odd);
    }
    float lane0 = 0, lane1 = 0;
    for (int k = 0; k + 1 < n; k += 2) {
        lane0 += a[k] * b[k];
        lane1 += a[k + 1] * b[k + 1];
    }
    if (n & 1)
        lane0 += a[n - 1] * b[n - 1];
    return lane0 + lane1;
}

// The frequency inversion of odd subbands: every odd output sample changes sign.
void InvertOdd(uint32_t subband, float* output) {
    if (!(subband & 1))
        return;
    for (int i = 1; i < 18; i += 2)
        output[i] = -output[i];
}

// Unnormalised DCT-II, X[n] = sum x[k] cos(pi n (2k + 1) / 2N), in place. Even sizes split
// into the DCT-IIs of the folded sum and of the difference scaled by 2cos; the odd outputs
// then follow from X[2n+1] + X[2n-1] = C[n]. Odd sizes are summed directly.
struct DctTwiddles {
    double fold[64];  // 2cos(pi (2k + 1) / 2N) for N = 32, 16, 8, 4, 2 at offset N
    double fold18[9]; // the same for N = 18
    double fold6[3];  // and for N = 6
    double direct9[9][9];
    double direct3[3][3];
    double scale18[18]; // 2cos(pi (2k + 1) / 72), the DCT-IV to DCT-II step
    double scale6[6];   // 2cos(pi (2k + 1) / 24)
};

const DctTwiddles& Twiddles() {
    static const DctTwiddles tw = [] {
        DctTwiddles t{};
        for (int n = 2; n <= 32; n *= 2)
            for (int k = 0; k < n / 2; ++k)
                t.fold[n + k] = 2 * std::cos(std::numbers::pi * (2 * k + 1) / (2 * n));
        for (int k = 0; k < 9; ++k)
            t.fold18[k] = 2 * std::cos(std::numbers::pi * (2 * k + 1) / 36);
        for (int k = 0; k < 3; ++k)
            t.fold6[k] = 2 * std::cos(std::numbers::pi * (2 * k + 1) / 12);
        for (int n = 0; n < 9; ++n)
            for (int k = 0; k < 9; ++k)
                t.direct9[n][k] = std::cos(std::numbers::pi * n * (2 * k + 1) / 18);
        for (int n = 0; n < 3; ++n)
            for (int k = 0; k < 3; ++k)
                t.direct3[n][k] = std::cos(std::numbers::pi * n * (2 * k + 1) / 6);
        for (int k = 0; k < 18; ++k)
            t.scale18[k] = 2 * std::cos(std::numbers::pi * (2 * k + 1) / 72);
        for (int k = 0; k < 6; ++k)
            t.scale6[k] = 2 * std::cos(std::numbers::pi * (2 * k + 1) / 24);
        return t;
    }();
    return tw;
}

// The transforms are written once over a value type: double for one transform, or a
// vector of doubles carrying several independent transforms in its lanes. Each lane sees
// the same operations in the same order as the single transform, so the results are equal
// bit for bit; only the number of transforms per instruction changes.
// They are inlined whole into their callers, which lets the AVX forms below compile them
// for wider registers (the operations, and so the results, stay the same).
#define HV_MP3_INLINE __attribute__((always_inline)) inline
using Lanes2 = double __attribute__((vector_size(16)));
using Lanes4 = double __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));

template <int N, typename T> HV_MP3_INLINE void DctDirect(T* x, const double (&c)[N][N]) {
    T in[N];
    for (int k = 0; k < N; ++k)
        in[k] = x[k];
    for (int n = 0; n < N; ++n) {
        T sum{};
        for (int k = 0; k < N; ++k)
            sum += in[k] * c[n][k];
        x[n] = sum;
    }
}

template <int N, typename T> HV_MP3_INLINE void Dct2(T* x) {
    const DctTwiddles& t = Twiddles();
    if constexpr (N == 1) {
        (void)t;
    } else if constexpr (N == 9) {
        DctDirect<9>(x, t.direct9);
    } else if constexpr (N == 3) {
        DctDirect<3>(x, t.direct3);
    } else {
        const double* fold = N == 18 ? t.fold18 : N == 6 ? t.fold6 : t.fold + N;
        T a[N / 2], c[N / 2];
        for (int k = 0; k < N / 2; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            c[k] = (x[k] - x[N - 1 - k]) * fold[k];
        }
        Dct2<N / 2>(a);
        Dct2<N / 2>(c);
        T prev = c[0] * 0.5;
        x[0] = a[0];
        x[1] = prev;
        for (int n = 1; n < N / 2; ++n) {
            x[2 * n] = a[n];
            prev = c[n] - prev;
            x[2 * n + 1] = prev;
        }
    }
}

// Unnormalised DCT-IV, X[m] = sum x[k] cos(pi (2m + 1)(2k + 1) / 4N), through a DCT-II of
// the input scaled by 2cos(pi (2k + 1) / 4N) and X[m] + X[m-1] = U[m].
template <int N, typename T> HV_MP3_INLINE void Dct4(T* x, const double* scale) {
    for (int k = 0; k < N; ++k)
        x[k] *= scale[k];
    Dct2<N>(x);
    x[0] *= 0.5;
    for (int m = 1; m < N; ++m)
        x[m] -= x[m - 1];
}

// Window, overlap and inversion of one long block from its DCT-IV values X. The 36 IMDCT
// outputs are X[i+9], then -X[26-i], then -X[i-27]: the values are rounded to single
// precision first and then placed (rounding to nearest is symmetric, so a negated one has
// the bits of its negation rounded), which lets the window and overlap run as vector loops.
HV_MP3_INLINE void ImdctLongFinish(const double* x, uint32_t subband, float* output, float* overlap,
                                   const float* window) {
    float f[18], head[18], tail[18];
    for (int k = 0; k < 18; ++k)
        f[k] = (float)x[k];
    for (int i = 0; i < 9; ++i) {
        head[i] = f[i + 9];
        head[17 - i] = -f[i + 9];
        tail[i] = -f[8 - i];
        tail[9 + i] = -f[i];
    }
    for (int i = 0; i < 18; ++i) {
        output[i] = head[i] * window[i] + overlap[i];
        overlap[i] = tail[i] * window[18 + i];
    }
    InvertOdd(subband, output);
}

void ImdctLongFast(const float* input, uint32_t subband, float* output, float* overlap,
                   const float* window) {
    double x[18];
    for (int k = 0; k < 18; ++k)
        x[k] = input[k];
    Dct4<18>(x, Twiddles().scale18);
    ImdctLongFinish(x, subband, output, overlap, window);
}

// L consecutive long blocks, one per lane.
template <typename V, int L>
HV_MP3_INLINE void ImdctLongLanes(const float* input, uint32_t subband, float* output,
                                  float (*overlap)[18], const float* const* windows) {
    V x[18];
    for (int k = 0; k < 18; ++k)
        for (int l = 0; l < L; ++l)
            x[k][l] = input[18 * l + k];
    Dct4<18>(x, Twiddles().scale18);
    for (int l = 0; l < L; ++l) {
        double lane[18];
        for (int k = 0; k < 18; ++k)
            lane[k] = x[k][l];
        ImdctLongFinish(lane, subband + l, output + 18 * l, overlap[l], windows[l]);
    }
}

HV_MP3_INLINE void ImdctLongRunLanes(const float* input, uint32_t subband, uint32_t count,
                                     float* output, float (*overlap)[18],
                                     const float* const* windows) {
    uint32_t n = 0;
    for (; n + 4 <= count; n += 4)
        ImdctLongLanes<Lanes4, 4>(input + 18 * n, subband + n, output + 18 * n, overlap + n,
                                  windows + n);
    for (; n + 2 <= count; n += 2)
        ImdctLongLanes<Lanes2, 2>(input + 18 * n, subband + n, output + 18 * n, overlap + n,
                                  windows + n);
    if (n < count)
        ImdctLongFast(input + 18 * n, subband + n, output + 18 * n, overlap[n], windows[n]);
}

void ImdctLongRunSse2(const float* input, uint32_t subband, uint32_t count, float* output,
                      float (*overlap)[18], const float* const* windows) {
    ImdctLongRunLanes(input, subband, count, output, overlap, windows);
}

__attribute__((target("avx2"))) void ImdctLongRunAvx2(const float* input, uint32_t subband,
                                                      uint32_t count, float* output,
                                                      float (*overlap)[18],
                                                      const float* const* windows) {
    ImdctLongRunLanes(input, subband, count, output, overlap, windows);
}

void ImdctLongRunFast(const float* input, uint32_t subband, uint32_t count, float* output,
                      float (*overlap)[18], const float* const* windows) {
    if (HasAvx2())
        ImdctLongRunAvx2(input, subband, count, output, overlap, windows);
    else
        ImdctLongRunSse2(input, subband, count, output, overlap, windows);
}

// The 12 outputs of a short window from its 6-point DCT-IV X: X[i+3], -X[8-i], -X[i-9].
void ImdctShortFast(const float* input, uint32_t subband, float* output, float* overlap) {
    const KernelTables& t = Tables();
    float z[36] = {};
    for (int win = 0; win < 3; ++win) {
        double x[6];
        for (int k = 0; k < 6; ++k)
            x[k] = input[6 * win + k];
        Dct4<6>(x, Twiddles().scale6);
        for (int i = 0; i < 12; ++i) {
            const double v = i < 3 ? x[i + 3] : i < 9 ? -x[8 - i] : -x[i - 9];
            z[6 + 6 * win + i] += (float)v * t.shortWindow[i];
        }
    }
    for (int i = 0; i < 18; ++i) {
        output[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
    InvertOdd(subband, output);
}

// V[i] = 2 X[16 + i] for i < 16 and V[32 + r] = -2 X[16 - r], X the 32-point DCT-II.
void SynthesisDctFast(const float* imdctOut, uint32_t slot, float* columnCur, float* columnOther) {
    double x[32];
    for (int k = 0; k < 32; ++k)
        x[k] = imdctOut[18 * k + slot];
    Dct2<32>(x);
    for (int r = 0; r < 16; ++r)
        columnCur[MP3_SYNTH_COLS * r] = (float)(2 * x[16 + r]);
    for (int r = 0; r < 17; ++r)
        columnOther[MP3_SYNTH_COLS * r] = (float)(-2 * x[16 - r]);
}

// L consecutive time slots, one per lane.
template <typename V, int L>
HV_MP3_INLINE void SynthesisDctLanes(const float* imdctOut, uint32_t slot,
                                     float (*columns)[MP3_MATRIX_ROWS]) {
    V x[32];
    for (int k = 0; k < 32; ++k)
        for (int l = 0; l < L; ++l)
            x[k][l] = imdctOut[18 * k + slot + l];
    Dct2<32>(x);
    if constexpr (L == 4) {
        // Four values of each slot at once: the lanes of four rows, transposed.
        V row[MP3_MATRIX_ROWS];
        for (int r = 0; r < 16; ++r)
            row[r] = 2 * x[16 + r];
        for (int r = 0; r < 17; ++r)
            row[16 + r] = -2 * x[16 - r];
        for (int r = 0; r < 32; r += 4) {
            __m128 v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = (__m128) __builtin_convertvector(row[r + i], Floats4);
            _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
            for (int l = 0; l < 4; ++l)
                _mm_storeu_ps(&columns[l][r], v[l]);
        }
        for (int l = 0; l < 4; ++l)
            columns[l][32] = (float)row[32][l];
    } else {
        for (int l = 0; l < L; ++l) {
            for (int r = 0; r < 16; ++r)
                columns[l][r] = (float)(2 * x[16 + r][l]);
            for (int r = 0; r < 17; ++r)
                columns[l][16 + r] = (float)(-2 * x[16 - r][l]);
        }
    }
}

// Slots 0-15 four at a time, 16 and 17 as a pair (a wider group would read past the array).
HV_MP3_INLINE void SynthesisDctSlots(const float* imdctOut, float (*columns)[MP3_MATRIX_ROWS]) {
    for (uint32_t slot = 0; slot < 16; slot += 4)
        SynthesisDctLanes<Lanes4, 4>(imdctOut, slot, columns + slot);
    SynthesisDctLanes<Lanes2, 2>(imdctOut, 16, columns + 16);
}

void SynthesisDctGranuleSse2(const float* imdctOut, float (*columns)[MP3_MATRIX_ROWS]) {
    SynthesisDctSlots(imdctOut, columns);
}

__attribute__((target("avx2"))) void SynthesisDctGranuleAvx2(const float* imdctOut,
                                                             float (*columns)[MP3_MATRIX_ROWS]) {
    SynthesisDctSlots(imdctOut, columns);
}

void SynthesisDctGranuleFast(const float* imdctOut, float (*columns)[MP3_MATRIX_ROWS]) {
    if (HasAvx2())
        SynthesisDctGranuleAvx2(imdctOut, columns);
    else
        SynthesisDctGranuleSse2(imdctOut, columns);
}

// Round to nearest even and saturate; a NaN from damaged data becomes the lower bound.
int16_t ToPcmNearest(double sum) {
    if (!(sum > -32768.0))
        return -32768;
    if (sum > 32767.0)
        return 32767;
    return (int16_t)std::nearbyint(sum);
}

// Truncate toward zero and saturate.
int16_t ToPcmTruncate(float sum) {
    if (!(sum > -32768.0f))
        return -32768;
    if (sum > 32767.0f)
        return 32767;
    return (int16_t)(int32_t)sum;
}

void StoreSample(uint8_t* pcm, int16_t value) {
    pcm[0] = (uint8_t)((uint16_t)value & 0xFF);
    pcm[1] = (uint8_t)((uint16_t)value >> 8);
}

// The three sums of the window step in one form: exact double for the plain form, single
// precision for the others.
template <typename Acc>
void WindowSums(const float* half, const float* w, uint32_t f, uint32_t e, Acc sums[32]) {
    for (int j = 0; j < 16; ++j) {
        Acc sum = 0;
        for (int c = 0; c < 16; ++c)
            sum += (Acc)half[16 * j + c] * w[32 * j + 16 - f + c];
        sums[j] = sum;
    }
    Acc middle = 0;
    for (uint32_t c = 0; c < 16; ++c)
        if ((c & 1) != e)
            middle += (Acc)half[16 * 16 + c] * w[528 - f + c];
    sums[16] = middle;
    for (int k = 1; k < 16; ++k) {
        Acc sum = 0;
        for (uint32_t c = 0; c < 16; ++c) {
            Acc term = (Acc)half[16 * k + c] * w[32 * k + f + 15 - c];
            sum += (c & 1) == e ? term : -term;
        }
        sums[32 - k] = sum;
    }
}

// The portable windows: the plain one sums in double and rounds to nearest, the "3DNow!"
// one sums in single precision and truncates.
template <typename Acc, int16_t (*Convert)(Acc)>
void WindowPortable(const float* half, const float* w, uint32_t f, uint8_t* pcm, uint32_t stride,
                    uint32_t e) {
    Acc sums[32];
    WindowSums(half, w, f, e, sums);
    for (int i = 0; i < 32; ++i)
        StoreSample(pcm + i * stride, Convert(sums[i]));
}

// The vector forms' 32 samples, little-endian like the processor that runs them: one
// 16-bit store each.
void StoreSamples(const int16_t* out, uint8_t* pcm, uint32_t stride) {
    if (stride == sizeof *out) {
        memcpy(pcm, out, 32 * sizeof *out); // one channel's samples side by side
        return;
    }
    for (int i = 0; i < 32; ++i)
        memcpy(pcm + i * stride, out + i, sizeof *out);
}

float HorizontalSum(__m128 v) {
    __m128 high = _mm_movehl_ps(v, v);
    __m128 pair = _mm_add_ps(v, high);
    __m128 one = _mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1));
    return _mm_cvtss_f32(one);
}

// Four horizontal sums into one vector, in order.
__m128 Gather4(const __m128 v[4]) {
    __m128 t0 = _mm_unpacklo_ps(v[0], v[1]);
    __m128 t1 = _mm_unpackhi_ps(v[0], v[1]);
    __m128 t2 = _mm_unpacklo_ps(v[2], v[3]);
    __m128 t3 = _mm_unpackhi_ps(v[2], v[3]);
    __m128 a = _mm_add_ps(t0, t1); // v0: s01 s23, v1: s01 s23
    __m128 b = _mm_add_ps(t2, t3);
    return _mm_add_ps(_mm_movelh_ps(a, b), _mm_movehl_ps(b, a));
}

// The middle row's sum: only the columns whose parity differs from e.
float MiddleSum(const float* half, const float* w, uint32_t f, uint32_t e) {
    const __m128 middleMask =
        e ? _mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f) : _mm_setr_ps(0.0f, 1.0f, 0.0f, 1.0f);
    __m128 middle = _mm_setzero_ps();
    for (int b = 0; b < 16; b += 4) {
        __m128 term = _mm_mul_ps(_mm_load_ps(half + 256 + b), _mm_loadu_ps(w + 528 - f + b));
        middle = _mm_add_ps(middle, _mm_mul_ps(term, middleMask));
    }
    return HorizontalSum(middle);
}

// The 32 sums (16-byte aligned) to samples, rounded to nearest.
HV_MP3_INLINE void StoreSums(const float* sums, uint8_t* pcm, uint32_t stride) {
    // Saturate before converting so that no sum, however large, wraps to the other sign.
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    alignas(16) int16_t out[32];
    for (int i = 0; i < 32; i += 8) {
        __m128 a = _mm_max_ps(_mm_min_ps(_mm_load_ps(sums + i), high), low);
        __m128 b = _mm_max_ps(_mm_min_ps(_mm_load_ps(sums + i + 4), high), low);
        __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_store_si128((__m128i*)(out + i), packed);
    }
    StoreSamples(out, pcm, stride);
}

void WindowSse(const float* half, const float* w, uint32_t f, uint8_t* pcm, uint32_t stride,
               uint32_t e) {
    alignas(16) float sums[32];
    // Columns whose parity equals e add, the others subtract.
    const __m128 signs =
        e ? _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f) : _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f);
    for (int j = 0; j < 16; j += 4) {
        __m128 rows[4];
        for (int r = 0; r < 4; ++r) {
            const float* row = half + 16 * (j + r);
            const float* wr = w + 32 * (j + r) + 16 - f;
            __m128 acc = _mm_mul_ps(_mm_load_ps(row), _mm_loadu_ps(wr));
            for (int b = 4; b < 16; b += 4)
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(row + b), _mm_loadu_ps(wr + b)));
            rows[r] = acc;
        }
        _mm_store_ps(sums + j, Gather4(rows));
    }
    sums[16] = MiddleSum(half, w, f, e);
    for (int k = 1; k < 16; ++k) {
        const float* row = half + 16 * k;
        const float* wr = w + 32 * k + f; // wr[15 - c] belongs to column c
        __m128 acc = _mm_setzero_ps();
        for (int b = 0; b < 16; b += 4) {
            __m128 win = _mm_loadu_ps(wr + 12 - b);
            win = _mm_shuffle_ps(win, win, _MM_SHUFFLE(0, 1, 2, 3));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_mul_ps(_mm_load_ps(row + b), win), signs));
        }
        sums[32 - k] = HorizontalSum(acc);
    }
    StoreSums(sums, pcm, stride);
}

// Eight 128-bit rows of the SSE window's sums, two to a register (rows r and r + 4 share
// one), folded with the same additions Gather4 makes.
__attribute__((target("avx2"))) inline __m256 LoadPair(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

__attribute__((target("avx2"))) inline __m256 Gather8(const __m256 v[4]) {
    __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]);
    __m256 t1 = _mm256_unpackhi_ps(v[0], v[1]);
    __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]);
    __m256 t3 = _mm256_unpackhi_ps(v[2], v[3]);
    __m256 a = _mm256_add_ps(t0, t1);
    __m256 b = _mm256_add_ps(t2, t3);
    return _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
}

// WindowSse with two rows per instruction: every sum is made of the same products added in
// the same order, so the samples are the same.
__attribute__((target("avx2"))) void WindowAvx2(const float* half, const float* w, uint32_t f,
                                                uint8_t* pcm, uint32_t stride, uint32_t e) {
    alignas(32) float sums[32];
    const __m128 signs4 =
        e ? _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f) : _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f);
    const __m256 signs = _mm256_set_m128(signs4, signs4);
    for (int j = 0; j < 16; j += 8) {
        __m256 rows[4];
        for (int r = 0; r < 4; ++r) {
            const float* row = half + 16 * (j + r);
            const float* wr = w + 32 * (j + r) + 16 - f;
            __m256 acc = _mm256_mul_ps(LoadPair(row, row + 64), LoadPair(wr, wr + 128));
            for (int b = 4; b < 16; b += 4)
                acc = _mm256_add_ps(acc, _mm256_mul_ps(LoadPair(row + b, row + 64 + b),
                                                       LoadPair(wr + b, wr + 128 + b)));
            rows[r] = acc;
        }
        _mm256_store_ps(sums + j, Gather8(rows));
    }
    sums[16] = MiddleSum(half, w, f, e);
    // Rows 1-15 of the second part as rows 1-8 and 9-16 (row 16's sum is not used).
    alignas(32) float tail[16];
    for (int k = 1; k < 16; k += 8) {
        __m256 rows[4];
        for (int r = 0; r < 4; ++r) {
            const float* row = half + 16 * (k + r);
            const float* wr = w + 32 * (k + r) + f; // wr[15 - c] belongs to column c
            __m256 acc = _mm256_setzero_ps();
            for (int b = 0; b < 16; b += 4) {
                __m256 win = LoadPair(wr + 12 - b, wr + 128 + 12 - b);
                win = _mm256_permute_ps(win, _MM_SHUFFLE(0, 1, 2, 3));
                acc = _mm256_add_ps(
                    acc, _mm256_mul_ps(_mm256_mul_ps(LoadPair(row + b, row + 64 + b), win), signs));
            }
            rows[r] = acc;
        }
        _mm256_store_ps(tail + k - 1, Gather8(rows));
    }
    for (int k = 1; k < 16; ++k)
        sums[32 - k] = tail[k - 1];
    StoreSums(sums, pcm, stride);
}

// The window step on a half kept column by column: each lane carries one sample's sum, so
// a column of the half times a column of the transposed window adds one term to L sums at
// once. Lane sums are formed as the SSE form forms them: four partial sums over the
// columns c, c + 4, c + 8, c + 12 (in that order), then (s0 + s2) + (s1 + s3), so the
// samples are the SSE form's bit for bit. A subtraction stands for the SSE form's addition
// of a product times -1 (the same value, zeros included).

// The lanes of v in the opposite order.
template <typename V> HV_MP3_INLINE void Reverse(V* v) {
#if defined(__clang__)
    if constexpr (sizeof(V) == 32)
        *v = __builtin_shufflevector(*v, *v, 7, 6, 5, 4, 3, 2, 1, 0);
    else
        *v = __builtin_shufflevector(*v, *v, 3, 2, 1, 0);
#else
    if constexpr (sizeof(V) == 32) {
        using Index = int __attribute__((vector_size(32)));
        *v = __builtin_shuffle(*v, Index{7, 6, 5, 4, 3, 2, 1, 0});
    } else {
        using Index = int __attribute__((vector_size(16)));
        *v = __builtin_shuffle(*v, Index{3, 2, 1, 0});
    }
#endif
}

// sums: 33 floats; the last takes the dropped lane of row 0's second sum.
template <typename V, int L, uint32_t E>
HV_MP3_INLINE void WindowColumnsLanes(const float* half, const float* tw, uint32_t f, float* sums) {
    // Samples 0-15: rows 0-15 against window column 16 - F + c. Samples 31 down to 17: rows
    // 1-15 against window column F + 15 - c, signed by column parity, stored with their
    // lanes reversed; both sums of a block of rows take the same loads of the half, and row
    // 0's second sum is made and dropped. (The column pointers are taken once, so every load
    // in the loop is at a fixed offset from one of them.)
    const float* rising = tw + MP3_WINDOW_COLUMN_STRIDE * (16 - f);
    const float* falling = tw + MP3_WINDOW_COLUMN_STRIDE * (f + 15);
    for (int j = 0; j < 16; j += L) {
        V low[4], high[4] = {};
#pragma GCC unroll 16
        for (int c = 0; c < 16; ++c) {
            V rows, up, down;
            memcpy(&rows, half + 16 * c + j, sizeof rows);
            memcpy(&up, rising + MP3_WINDOW_COLUMN_STRIDE * c + j, sizeof up);
            memcpy(&down, falling - MP3_WINDOW_COLUMN_STRIDE * c + j, sizeof down);
            const V termLow = rows * up, termHigh = rows * down;
            low[c & 3] = c < 4 ? termLow : low[c & 3] + termLow;
            high[c & 3] = ((uint32_t)c & 1) == E ? high[c & 3] + termHigh : high[c & 3] - termHigh;
        }
        const V sumLow = (low[0] + low[2]) + (low[1] + low[3]);
        memcpy(sums + j, &sumLow, sizeof sumLow);
        V sumHigh = (high[0] + high[2]) + (high[1] + high[3]);
        Reverse(&sumHigh);
        memcpy(sums + 32 - j - (L - 1), &sumHigh, sizeof sumHigh);
    }
    // Row 16 is kept as a row, and so is the window's: the SSE form's own middle sum.
    sums[16] = MiddleSum(half, tw + MP3_WINDOW_LAST_ROW - 512, f, E);
}

template <typename V, int L>
HV_MP3_INLINE void WindowColumnsWidth(const float* half, const float* tw, uint32_t f, uint8_t* pcm,
                                      uint32_t stride, uint32_t e) {
    alignas(32) float sums[33];
    if (e)
        WindowColumnsLanes<V, L, 1>(half, tw, f, sums);
    else
        WindowColumnsLanes<V, L, 0>(half, tw, f, sums);
    StoreSums(sums, pcm, stride);
}

void WindowColumnsSse(const float* half, const float* tw, uint32_t f, uint8_t* pcm, uint32_t stride,
                      uint32_t e) {
    WindowColumnsWidth<Floats4, 4>(half, tw, f, pcm, stride, e);
}

__attribute__((target("avx2"))) void WindowColumnsAvx2(const float* half, const float* tw,
                                                       uint32_t f, uint8_t* pcm, uint32_t stride,
                                                       uint32_t e) {
    WindowColumnsWidth<Floats8, 8>(half, tw, f, pcm, stride, e);
}

// One requantised line: the sign goes onto the value's sign bit without a branch.
HV_MP3_INLINE float ScaleLine(uint16_t q, float factor, const float* power, uint32_t maxMagnitude) {
    const uint32_t magnitude = q & 0x3FFFu;
    const float value = power[magnitude <= maxMagnitude ? magnitude : maxMagnitude] * factor;
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    bits ^= uint32_t(q & 0x4000) << 17;
    float signedValue;
    memcpy(&signedValue, &bits, sizeof bits);
    return signedValue;
}

void ScaleLinesPlain(const uint16_t* quant, const float* factors, const float* power,
                     uint32_t maxMagnitude, uint32_t count, float* xr) {
    for (uint32_t i = 0; i < count; ++i)
        xr[i] = ScaleLine(quant[i], factors[i], power, maxMagnitude);
}

// Eight lines a step: the powers fetched by one gather, the same product and sign.
__attribute__((target("avx2"))) void ScaleLinesAvx2(const uint16_t* quant, const float* factors,
                                                    const float* power, uint32_t maxMagnitude,
                                                    uint32_t count, float* xr) {
    const __m256i magnitudeBits = _mm256_set1_epi32(0x3FFF);
    const __m256i signBit = _mm256_set1_epi32(0x4000);
    const __m256i largest = _mm256_set1_epi32((int)maxMagnitude);
    // Mostly every magnitude of a step is below 16: its power comes from two registers.
    const __m256 powerLow = _mm256_loadu_ps(power), powerHigh = _mm256_loadu_ps(power + 8);
    const __m256i fifteen = _mm256_set1_epi32(15), seven = _mm256_set1_epi32(7);
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i q = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)(quant + i)));
        const __m256i magnitude = _mm256_min_epu32(_mm256_and_si256(q, magnitudeBits), largest);
        __m256 powers;
        if (_mm256_testz_si256(magnitude, _mm256_andnot_si256(fifteen, magnitude))) {
            const __m256 high = _mm256_permutevar8x32_ps(powerHigh, magnitude);
            const __m256 low = _mm256_permutevar8x32_ps(powerLow, magnitude);
            const __m256i upper = _mm256_cmpgt_epi32(magnitude, seven);
            powers = _mm256_blendv_ps(low, high, _mm256_castsi256_ps(upper));
        } else {
            powers = _mm256_i32gather_ps(power, magnitude, 4);
        }
        const __m256 value = _mm256_mul_ps(powers, _mm256_loadu_ps(factors + i));
        const __m256i sign = _mm256_slli_epi32(_mm256_and_si256(q, signBit), 17);
        _mm256_storeu_ps(xr + i, _mm256_xor_ps(value, _mm256_castsi256_ps(sign)));
    }
    ScaleLinesPlain(quant + i, factors + i, power, maxMagnitude, count - i, xr + i);
}

} // namespace

uint32_t Mp3CpuFeatures() {
    uint32_t regs[4];
    if (!OsSysCpuid(1, regs) || !(regs[3] & (1u << 23)))
        return 0;
    uint32_t features = MP3_CPU_MMX;
    if (regs[3] & (1u << 25))
        features |= MP3_CPU_SSE;
    if (OsSysCpuid(0x80000000u, regs) && regs[0] > 0x80000000u && OsSysCpuid(0x80000001u, regs) &&
        (regs[3] & (1u << 31)))
        features |= MP3_CPU_3DNOW;
    return features;
}

void Mp3SelectKernels(uint32_t features) {
    Tables();
    s_transformForm = (features & MP3_CPU_3DNOW) ? MP3_FORM_3DNOW : MP3_FORM_PLAIN;
    s_windowForm = (features & MP3_CPU_SSE)     ? MP3_FORM_SSE
                   : (features & MP3_CPU_3DNOW) ? MP3_FORM_3DNOW
                                                : MP3_FORM_PLAIN;
}

Mp3KernelForm Mp3TransformForm() {
    return s_transformForm;
}
Mp3KernelForm Mp3WindowForm() {
    return s_windowForm;
}
const float* Mp3MatrixTable() {
    return &Tables().matrix[0][0];
}

void Mp3ImdctLongForm(Mp3KernelForm form, float* input, uint32_t subband, float* output,
                      float* overlap, const float* window) {
    if (form == MP3_FORM_PLAIN)
        return ImdctLongFast(input, subband, output, overlap, window);
    const KernelTables& t = Tables();
    for (int i = 0; i < 18; ++i) {
        float head = Dot(form, t.longCos[i], input, 18);
        float tail = Dot(form, t.longCos[18 + i], input, 18);
        output[i] = head * window[i] + overlap[i];
        overlap[i] = tail * window[18 + i];
    }
    InvertOdd(subband, output);
}

void Mp3ImdctShortForm(Mp3KernelForm form, float* input, uint32_t subband, float* output,
                       float* overlap) {
    if (form == MP3_FORM_PLAIN)
        return ImdctShortFast(input, subband, output, overlap);
    const KernelTables& t = Tables();
    float z[36] = {};
    for (int win = 0; win < 3; ++win)
        for (int i = 0; i < 12; ++i)
            z[6 + 6 * win + i] += Dot(form, t.shortCos[i], input + 6 * win, 6) * t.shortWindow[i];
    for (int i = 0; i < 18; ++i) {
        output[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
    InvertOdd(subband, output);
}

void Mp3SynthesisDctForm(Mp3KernelForm form, const float* imdctOut, const float* matrix,
                         uint32_t slot, float* columnCur, float* columnOther) {
    if (form == MP3_FORM_PLAIN && matrix == Mp3MatrixTable())
        return SynthesisDctFast(imdctOut, slot, columnCur, columnOther);
    float samples[32];
    for (int k = 0; k < 32; ++k)
        samples[k] = imdctOut[18 * k + slot];
    for (int r = 0; r < 16; ++r)
        columnCur[MP3_SYNTH_COLS * r] = Dot(form, matrix + 32 * r, samples, 32);
    for (int r = 0; r < 17; ++r)
        columnOther[MP3_SYNTH_COLS * r] = Dot(form, matrix + 32 * (16 + r), samples, 32);
}

void Mp3ImdctLongRunForm(Mp3KernelForm form, float* input, uint32_t subband, uint32_t count,
                         float* output, float (*overlap)[18], const float* const* windows) {
    if (form == MP3_FORM_PLAIN)
        return ImdctLongRunFast(input, subband, count, output, overlap, windows);
    for (uint32_t n = 0; n < count; ++n)
        Mp3ImdctLongForm(form, input + 18 * n, subband + n, output + 18 * n, overlap[n],
                         windows[n]);
}

void Mp3SynthesisDctGranuleForm(Mp3KernelForm form, const float* imdctOut,
                                float (*columns)[MP3_MATRIX_ROWS]) {
    if (form == MP3_FORM_PLAIN)
        return SynthesisDctGranuleFast(imdctOut, columns);
    const float* matrix = Mp3MatrixTable();
    for (uint32_t slot = 0; slot < 18; ++slot) {
        float samples[32];
        for (int k = 0; k < 32; ++k)
            samples[k] = imdctOut[18 * k + slot];
        for (int r = 0; r < MP3_MATRIX_ROWS; ++r)
            columns[slot][r] = Dot(form, matrix + 32 * r, samples, 32);
    }
}

void Mp3SynthesisWindowForm(Mp3KernelForm form, const float* half, const float* window, uint32_t f,
                            uint8_t* pcm, uint32_t stride, uint32_t e) {
    if (form == MP3_FORM_SSE && HasAvx2())
        WindowAvx2(half, window, f, pcm, stride, e);
    else if (form == MP3_FORM_SSE)
        WindowSse(half, window, f, pcm, stride, e);
    else if (form == MP3_FORM_3DNOW)
        WindowPortable<float, ToPcmTruncate>(half, window, f, pcm, stride, e);
    else
        WindowPortable<double, ToPcmNearest>(half, window, f, pcm, stride, e);
}

void Mp3ImdctLong(float* input, uint32_t subband, float* output, float* overlap,
                  const float* window) {
    Mp3ImdctLongForm(s_transformForm, input, subband, output, overlap, window);
}

void Mp3ImdctShort(float* input, uint32_t subband, float* output, float* overlap) {
    Mp3ImdctShortForm(s_transformForm, input, subband, output, overlap);
}

void Mp3SynthesisDct(const float* imdctOut, const float* matrix, uint32_t slot, float* columnCur,
                     float* columnOther) {
    Mp3SynthesisDctForm(s_transformForm, imdctOut, matrix, slot, columnCur, columnOther);
}

void Mp3SynthesisWindow(const float* half, const float* window, uint32_t f, uint8_t* pcm,
                        uint32_t stride, uint32_t e) {
    Mp3SynthesisWindowForm(s_windowForm, half, window, f, pcm, stride, e);
}

void Mp3ImdctLongRun(float* input, uint32_t subband, uint32_t count, float* output,
                     float (*overlap)[18], const float* const* windows) {
    Mp3ImdctLongRunForm(s_transformForm, input, subband, count, output, overlap, windows);
}

void Mp3SynthesisDctGranule(const float* imdctOut, float (*columns)[MP3_MATRIX_ROWS]) {
    Mp3SynthesisDctGranuleForm(s_transformForm, imdctOut, columns);
}

void Mp3TransposeWindow(const float* window, float* columns) {
    memset(columns, 0, MP3_WINDOW_COLUMN_FLOATS * sizeof(float));
    for (int a = 0; a < 32; ++a) {
        for (int j = 0; j < 17; ++j)
            columns[MP3_WINDOW_COLUMN_STRIDE * a + j] = window[32 * j + a];
        columns[MP3_WINDOW_LAST_ROW + a] = window[512 + a];
    }
}

void Mp3SynthesisWindowColumns(const float* halfColumns, const float* windowColumns, uint32_t f,
                               uint8_t* pcm, uint32_t stride, uint32_t e) {
    if (HasAvx2())
        WindowColumnsAvx2(halfColumns, windowColumns, f & 15, pcm, stride, e & 1);
    else
        WindowColumnsSse(halfColumns, windowColumns, f & 15, pcm, stride, e & 1);
}

void Mp3ScaleLines(const uint16_t* quant, const float* factors, const float* power,
                   uint32_t maxMagnitude, uint32_t count, float* xr) {
    if (HasAvx2())
        ScaleLinesAvx2(quant, factors, power, maxMagnitude, count, xr);
    else
        ScaleLinesPlain(quant, factors, power, maxMagnitude, count, xr);
}

void Mp3UseAvx2(bool on) {
    s_useAvx2 = on && __builtin_cpu_supports("avx2");
}

#undef HV_MP3_INLINE
