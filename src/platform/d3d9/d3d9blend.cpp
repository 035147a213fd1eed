// Blending of 8-bit colours in fixed point: each channel is s fs + d fd over 255, rounded to
// the nearest, at most 255. The plain path is the reference; the vector paths take two
// (SSE2) or four (AVX2) pixels a register and give the same bytes.
#include <cstring>

#include <immintrin.h>

#include "platform/d3d9/d3d9raster.h"

namespace {

constexpr uint32_t MOST = 255 * 255; // a sum beyond this gives 255 whatever it is

// x / 255 to the nearest, exact for every x up to MOST.
uint32_t Div255(uint32_t x) {
    const uint32_t t = x + 128;
    return (t + (t >> 8)) >> 8;
}

// Factor f for one channel: c the channel of the source (or destination) colour, a its alpha.
uint32_t Factor(uint32_t f, uint32_t sc, uint32_t sa, uint32_t dc, uint32_t da) {
    switch (f) {
    case D3D9_BLEND_ZERO:
        return 0;
    case D3D9_BLEND_SRCCOLOR:
        return sc;
    case D3D9_BLEND_INVSRCCOLOR:
        return 255 - sc;
    case D3D9_BLEND_SRCALPHA:
        return sa;
    case D3D9_BLEND_INVSRCALPHA:
        return 255 - sa;
    case D3D9_BLEND_DESTALPHA:
        return da;
    case D3D9_BLEND_INVDESTALPHA:
        return 255 - da;
    case D3D9_BLEND_DESTCOLOR:
        return dc;
    case D3D9_BLEND_INVDESTCOLOR:
        return 255 - dc;
    default:
        return 255;
    }
}

void BlendPlain(const uint32_t* src, uint32_t* dst, uint32_t count, uint32_t srcFactor,
                uint32_t dstFactor, uint32_t opaque) {
    for (uint32_t i = 0; i < count; ++i)
        dst[i] = ID3d9Blend8(src[i], dst[i] | opaque, srcFactor, dstFactor) | opaque;
}

// The vector paths: channels widened to 16-bit lanes, pixel by pixel in groups of four
// lanes (b, g, r, a). Products fit 16 bits; a sum that carries out is past MOST, and anything
// at or past MOST gives 255, so the sum is cut to MOST before dividing.
// Vectors pass by reference: a 256-bit value never crosses a call outside the AVX2 path.
typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));

// Each lane's pixel alpha (lane 3 of its group) in all four lanes.
__attribute__((always_inline)) inline void AlphaLanes(const U16x8& x, U16x8* out) {
    *out = __builtin_shufflevector(x, x, 3, 3, 3, 3, 7, 7, 7, 7);
}
__attribute__((always_inline)) inline void AlphaLanes(const U16x16& x, U16x16* out) {
    *out = __builtin_shufflevector(x, x, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
}

template <class V>
__attribute__((always_inline)) inline void FactorLanes(uint32_t f, const V& s, const V& d, V* out) {
    const V ones = V{} + 255;
    switch (f) {
    case D3D9_BLEND_ZERO:
        *out = V{};
        return;
    case D3D9_BLEND_SRCCOLOR:
        *out = s;
        return;
    case D3D9_BLEND_INVSRCCOLOR:
        *out = s ^ ones;
        return;
    case D3D9_BLEND_SRCALPHA:
    case D3D9_BLEND_INVSRCALPHA:
        AlphaLanes(s, out);
        *out = f == D3D9_BLEND_SRCALPHA ? *out : *out ^ ones;
        return;
    case D3D9_BLEND_DESTALPHA:
    case D3D9_BLEND_INVDESTALPHA:
        AlphaLanes(d, out);
        *out = f == D3D9_BLEND_DESTALPHA ? *out : *out ^ ones;
        return;
    case D3D9_BLEND_DESTCOLOR:
        *out = d;
        return;
    case D3D9_BLEND_INVDESTCOLOR:
        *out = d ^ ones;
        return;
    default:
        *out = ones;
        return;
    }
}

template <class V>
__attribute__((always_inline)) inline void BlendLanes(const V& s, const V& d, uint32_t srcFactor,
                                                      uint32_t dstFactor, V* out) {
    V fs, fd;
    FactorLanes(srcFactor, s, d, &fs);
    FactorLanes(dstFactor, s, d, &fd);
    const V p = s * fs;
    V sum = p + d * fd;
    const V most = V{} + MOST;
    sum = sum < p ? most : sum; // carried out
    sum = sum > most ? most : sum;
    const V t = sum + 128;
    *out = (t + (t >> 8)) >> 8;
}

void BlendSse2(const uint32_t* src, uint32_t* dst, uint32_t count, uint32_t srcFactor,
               uint32_t dstFactor, uint32_t opaque) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(opaque));
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), alpha);
        U16x8 lo, hi;
        BlendLanes((U16x8)_mm_unpacklo_epi8(s, zero), (U16x8)_mm_unpacklo_epi8(d, zero), srcFactor,
                   dstFactor, &lo);
        BlendLanes((U16x8)_mm_unpackhi_epi8(s, zero), (U16x8)_mm_unpackhi_epi8(d, zero), srcFactor,
                   dstFactor, &hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_packus_epi16((__m128i)lo, (__m128i)hi), alpha));
    }
    BlendPlain(src + i, dst + i, count - i, srcFactor, dstFactor, opaque);
}

// Eight pixels a step: each 128-bit half unpacks and packs its own four, so they come back in
// order. `s` and `d` are the source and the destination with `alpha` set.
__attribute__((target("avx2"), always_inline)) inline __m256i
Blend8Avx2(__m256i s, __m256i d, uint32_t srcFactor, uint32_t dstFactor, __m256i alpha) {
    const __m256i zero = _mm256_setzero_si256();
    U16x16 lo, hi;
    BlendLanes((U16x16)_mm256_unpacklo_epi8(s, zero), (U16x16)_mm256_unpacklo_epi8(d, zero),
               srcFactor, dstFactor, &lo);
    BlendLanes((U16x16)_mm256_unpackhi_epi8(s, zero), (U16x16)_mm256_unpackhi_epi8(d, zero),
               srcFactor, dstFactor, &hi);
    return _mm256_or_si256(_mm256_packus_epi16((__m256i)lo, (__m256i)hi), alpha);
}

// The factors as constants where FIXED is set (the interface's alpha blend), so the choice of
// factor leaves the loop.
template <bool FIXED, uint32_t SRC, uint32_t DST>
__attribute__((target("avx2"))) void BlendAvx2Run(const uint32_t* src, uint32_t* dst,
                                                  uint32_t count, uint32_t srcFactor,
                                                  uint32_t dstFactor, uint32_t opaque) {
    const uint32_t sf = FIXED ? SRC : srcFactor, df = FIXED ? DST : dstFactor;
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(opaque));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            Blend8Avx2(s, _mm256_or_si256(d, alpha), sf, df, alpha));
    }
    // The last few pixels take one more step through copies, as short runs (an interface's
    // glyphs) would otherwise spend most of their time on the narrower paths.
    if (i < count) {
        const uint32_t rest = count - i;
        alignas(32) uint32_t s[8] = {}, d[8] = {};
        memcpy(s, src + i, rest * 4);
        memcpy(d, dst + i, rest * 4);
        const __m256i sv = _mm256_load_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i dv = _mm256_load_si256(reinterpret_cast<const __m256i*>(d));
        _mm256_store_si256(reinterpret_cast<__m256i*>(d),
                           Blend8Avx2(sv, _mm256_or_si256(dv, alpha), sf, df, alpha));
        memcpy(dst + i, d, rest * 4);
    }
    // The compiler leaves the upper halves dirty here; the rest of the program is SSE code,
    // which then runs far slower on some processors.
    _mm256_zeroupper();
}

// BlendAvx2Run for the pixels whose `pass` word is all ones; the others stay as they are.
template <bool FIXED, uint32_t SRC, uint32_t DST>
__attribute__((target("avx2"))) void
BlendPassedAvx2Run(const uint32_t* src, const uint32_t* pass, uint32_t* dst, uint32_t count,
                   uint32_t srcFactor, uint32_t dstFactor, uint32_t opaque) {
    const uint32_t sf = FIXED ? SRC : srcFactor, df = FIXED ? DST : dstFactor;
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(opaque));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pass + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i blended = Blend8Avx2(s, _mm256_or_si256(d, alpha), sf, df, alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(d, blended, p));
    }
    // The last few pixels as one more step through copies, as in BlendAvx2Run; lanes past
    // the run pass nothing.
    if (i < count) {
        const uint32_t rest = count - i;
        alignas(32) uint32_t s[8] = {}, p[8] = {}, d[8] = {};
        memcpy(s, src + i, rest * 4);
        memcpy(p, pass + i, rest * 4);
        memcpy(d, dst + i, rest * 4);
        const __m256i dv = _mm256_load_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i blended = Blend8Avx2(_mm256_load_si256(reinterpret_cast<const __m256i*>(s)),
                                           _mm256_or_si256(dv, alpha), sf, df, alpha);
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(d),
            _mm256_blendv_epi8(dv, blended,
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(p))));
        memcpy(dst + i, d, rest * 4);
    }
    _mm256_zeroupper();
}

void BlendAvx2(const uint32_t* src, uint32_t* dst, uint32_t count, uint32_t srcFactor,
               uint32_t dstFactor, uint32_t opaque) {
    if (srcFactor == D3D9_BLEND_SRCALPHA && dstFactor == D3D9_BLEND_INVSRCALPHA)
        BlendAvx2Run<true, D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA>(src, dst, count, 0, 0,
                                                                        opaque);
    else
        BlendAvx2Run<false, 0, 0>(src, dst, count, srcFactor, dstFactor, opaque);
}

using BlendFn = void (*)(const uint32_t*, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t);

BlendFn PathFunction(uint32_t path) {
    switch (path) {
    case D3D9_BLEND_PATH_SSE2:
        return &BlendSse2;
    case D3D9_BLEND_PATH_AVX2:
        return &BlendAvx2;
    default:
        return &BlendPlain;
    }
}

} // namespace

uint32_t ID3d9Blend8(uint32_t src, uint32_t dst, uint32_t srcFactor, uint32_t dstFactor) {
    const uint32_t sa = src >> 24, da = dst >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sc = (src >> shift) & 0xFF, dc = (dst >> shift) & 0xFF;
        const uint32_t x =
            sc * Factor(srcFactor, sc, sa, dc, da) + dc * Factor(dstFactor, sc, sa, dc, da);
        out |= Div255(x < MOST ? x : MOST) << shift;
    }
    return out;
}

bool ID3d9BlendPathRuns(uint32_t path) {
    switch (path) {
    case D3D9_BLEND_PATH_PLAIN:
    case D3D9_BLEND_PATH_SSE2:
        return true; // every x86-64 processor has SSE2
    case D3D9_BLEND_PATH_AVX2:
        return __builtin_cpu_supports("avx2");
    default:
        return false;
    }
}

uint32_t ID3d9BlendFastestPath() {
    static const uint32_t s_path = [] {
        for (uint32_t path = D3D9_BLEND_PATHS; path-- > D3D9_BLEND_PATH_PLAIN;)
            if (ID3d9BlendPathRuns(path))
                return path;
        return uint32_t{D3D9_BLEND_PATH_PLAIN};
    }();
    return s_path;
}

void ID3d9BlendRun(const uint32_t* src, uint32_t* dst, uint32_t count, uint32_t srcFactor,
                   uint32_t dstFactor, uint32_t path, uint32_t opaque) {
    PathFunction(path)(src, dst, count, srcFactor, dstFactor, opaque);
}

void ID3d9BlendRunPassed(const uint32_t* src, const uint32_t* pass, uint32_t* dst, uint32_t count,
                         uint32_t srcFactor, uint32_t dstFactor, uint32_t path, uint32_t opaque) {
    if (path == D3D9_BLEND_PATH_AVX2) {
        if (srcFactor == D3D9_BLEND_SRCALPHA && dstFactor == D3D9_BLEND_INVSRCALPHA)
            BlendPassedAvx2Run<true, D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA>(
                src, pass, dst, count, 0, 0, opaque);
        else
            BlendPassedAvx2Run<false, 0, 0>(src, pass, dst, count, srcFactor, dstFactor, opaque);
        return;
    }
    // The other paths blend a copy a stretch at a time and keep the passed pixels.
    constexpr uint32_t STRETCH = 64;
    uint32_t out[STRETCH];
    for (uint32_t at = 0; at < count; at += STRETCH) {
        const uint32_t n = count - at < STRETCH ? count - at : STRETCH;
        memcpy(out, dst + at, n * 4);
        PathFunction(path)(src + at, out, n, srcFactor, dstFactor, opaque);
        for (uint32_t k = 0; k < n; ++k)
            dst[at + k] = (out[k] & pass[at + k]) | (dst[at + k] & ~pass[at + k]);
    }
}
