// The sampler the row walk uses for the common case: DXT1-DXT5 or a plain format of the interface
// (32-bit, 16-bit, luminance and alpha), wrapped on power-of-two levels or clamped, linear
// filters, any mip filter. It takes the steps of ID3d9SampleInto in the same order on the
// same values, so every texel it gives is bit for bit the general sampler's; what it saves
// is the per-tap decisions and decoding each block's palette again. Four pixels go through
// at once: their coordinate steps side by side, their taps one by one.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "platform/d3d9/d3d9raster.h"
#include "platform/d3d9/d3d9texelfmt.h"

namespace {

// 5 and 6 bits widen by repeating their top bits, as every other decoder of the device does.
uint32_t Expand565(uint32_t c) {
    const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// The four entries of a DXT1 block as ARGB: thirds, or the midpoint and transparent black.
void Palette(uint64_t raw, uint32_t out[4]) {
    const uint32_t c0 = static_cast<uint32_t>(raw & 0xFFFF),
                   c1 = static_cast<uint32_t>(raw >> 16) & 0xFFFF;
    const uint32_t e0 = Expand565(c0), e1 = Expand565(c1);
    out[0] = 0xFF000000 | e0;
    out[1] = 0xFF000000 | e1;
    uint32_t mid = 0xFF000000, far = c0 > c1 ? 0xFF000000 : 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = Channel(e0, shift), b = Channel(e1, shift);
        if (c0 > c1) {
            mid |= ((2 * a + b + 1) / 3) << shift;
            far |= ((a + 2 * b + 1) / 3) << shift;
        } else {
            mid |= ((a + b + 1) / 2) << shift;
        }
    }
    out[2] = mid;
    out[3] = far;
}

D3d9Vec4 Unit(uint32_t argb) {
    return D3d9Vec4{D3D9_UNIT[(argb >> 16) & 0xFF], D3D9_UNIT[(argb >> 8) & 0xFF],
                    D3D9_UNIT[argb & 0xFF], D3D9_UNIT[argb >> 24]};
}

// DXT1 palettes met on this thread, by the block's two endpoint colours (its first four
// bytes), which alone decide them: blocks sharing endpoints share a slot, and a block
// rewritten finds the palette of its new endpoints. Entries are kept as channels, ready for
// the filter. A slot starts with a key that does not hash to it (0 hashes to slot 0, 1
// elsewhere), so a fresh table matches nothing; 32-bit keys let the wide path gather them.
constexpr uint32_t SLOT_BITS = 9;
constexpr uint32_t SLOTS = 1u << SLOT_BITS; // 36 KiB: fewer endpoint clashes than 256
constexpr uint32_t SLOT_HASH = 0x9E3779B1u;

struct PaletteCache {
    struct alignas(64) Entries {
        D3d9Vec4 color[4];
    } palette[SLOTS];
    uint32_t key[SLOTS];
    bool ready; // zero-initialised, so the thread-local table needs no constructor
};

uint32_t SlotOf(uint32_t ends) {
    return (ends * SLOT_HASH) >> (32 - SLOT_BITS);
}

PaletteCache* Palettes() {
    static thread_local PaletteCache s_cache;
    if (!s_cache.ready) [[unlikely]] {
        for (uint32_t at = 0; at < SLOTS; ++at)
            s_cache.key[at] = at == 0 ? 1 : 0;
        s_cache.ready = true;
    }
    return &s_cache;
}

__attribute__((noinline)) void Decode(PaletteCache* cache, uint32_t at, uint64_t raw) {
    cache->key[at] = static_cast<uint32_t>(raw);
    uint32_t palette[4];
    Palette(raw, palette);
    for (int k = 0; k < 4; ++k)
        cache->palette[at].color[k] = Unit(palette[k]);
}

// The texel of a block's raw bytes whose two index bits sit at `shift` (32 + 2 (4 y + x)).
// Its palette is read before the next look-up may take the slot.
D3d9Vec4 TexelOf(PaletteCache* cache, uint64_t raw, uint32_t shift) {
    const uint32_t ends = static_cast<uint32_t>(raw);
    const uint32_t at = SlotOf(ends);
    if (cache->key[at] != ends)
        Decode(cache, at, raw);
    return cache->palette[at].color[(raw >> shift) & 3];
}

__attribute__((always_inline)) inline D3d9Vec4 Lerp(const D3d9Vec4& a, const D3d9Vec4& b, float t) {
    return a + (b - a) * t;
}

bool PowerOfTwo(uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// std::floor for |x| below 2^31, without the library's long sequence on processors
// lacking a rounding instruction: truncation is exact there, and -0 keeps its sign.
float Floor(float x) {
    const float t = static_cast<float>(static_cast<int32_t>(x));
    return t > x ? t - 1.0f : x == 0 ? x : t;
}

// Where one level's four taps lie: byte offsets of their block rows and columns, and the
// shifts of their entries within the blocks (tap 0: column a, row a; 1: b, a; 2: a, b; 3: b, b).
struct TapPlaces {
    uint32_t rowA, rowB, columnA, columnB;
    uint32_t shift[4];
};

// The four texels of a bilinear footprint (00, 10, 01, 11: column a or b, row a or b) from
// blocks found by find(address) and read by read(block, tap). Mostly the taps share one
// block, and one look-up serves them all. Each block is read as soon as it is found: the
// next look-up may take the same slot (rows of blocks a multiple of the cache's span
// apart).
template <class Find, class Read>
__attribute__((always_inline)) inline void Gather(const uint8_t* row0, const uint8_t* row1,
                                                  uint32_t columnA, uint32_t columnB, Find find,
                                                  Read read, D3d9Vec4 t[4]) {
    const bool sameX = columnA == columnB, sameRow = row0 == row1;
    {
        const auto& a = find(row0 + columnA);
        t[0] = read(a, 0);
        if (sameX)
            t[1] = read(a, 1);
        if (sameRow)
            t[2] = read(a, 2);
        if (sameX && sameRow)
            t[3] = read(a, 3);
    }
    if (!sameX) {
        const auto& b = find(row0 + columnB);
        t[1] = read(b, 1);
        t[3] = read(b, 3);
    }
    if (!sameRow) {
        const auto& c = find(row1 + columnA);
        t[2] = read(c, 2);
        t[3] = read(c, 3);
        if (!sameX)
            t[3] = read(find(row1 + columnB), 3);
    }
}

// The taps of one level: four texels mixed along s, then t. Each tap reads its own block
// without asking which taps share one: the repeated reads hit the cache, where a branch on
// the taps' places would be mispredicted about one time in four.
__attribute__((always_inline)) inline void Filter(PaletteCache* cache, const uint8_t* bits,
                                                  const TapPlaces& at, float fracS, float fracT,
                                                  D3d9Vec4* out) {
    const D3d9Vec4 t0 = TexelOf(cache, ID3d9Load64(bits + at.rowA + at.columnA), at.shift[0]);
    const D3d9Vec4 t1 = TexelOf(cache, ID3d9Load64(bits + at.rowA + at.columnB), at.shift[1]);
    const D3d9Vec4 t2 = TexelOf(cache, ID3d9Load64(bits + at.rowB + at.columnA), at.shift[2]);
    const D3d9Vec4 t3 = TexelOf(cache, ID3d9Load64(bits + at.rowB + at.columnB), at.shift[3]);
    *out = Lerp(Lerp(t0, t1, fracS), Lerp(t2, t3, fracS), fracT);
}

// The taps of one level of plain texels, mixed as Filter mixes them.
template <class Texel>
__attribute__((always_inline)) inline void FilterTexels(const uint8_t* bits, const TapPlaces& at,
                                                        float fracS, float fracT, D3d9Vec4* out) {
    const D3d9Vec4 top = Lerp(Texel::Read(bits + at.rowA + at.columnA),
                              Texel::Read(bits + at.rowA + at.columnB), fracS);
    const D3d9Vec4 bottom = Lerp(Texel::Read(bits + at.rowB + at.columnA),
                                 Texel::Read(bits + at.rowB + at.columnB), fracS);
    *out = Lerp(top, bottom, fracT);
}

// What a coordinate too far out for the filter reads: the general sampler's first texel.
D3d9Vec4 FarTexel(uint32_t format, const D3d9FastLevel& level) {
    const D3d9Color c = D3d9ReadTexel(format, level.bits, level.pitch, 0, 0);
    return D3d9Vec4{c.r, c.g, c.b, c.a};
}

typedef int32_t Int4 __attribute__((vector_size(16)));

__attribute__((always_inline)) inline D3d9Vec4 TrilinearSplat(float v) {
    return D3d9Vec4{v, v, v, v};
}

// Floor in four lanes, each as Floor above: exact below 2^31, -0 kept.
__attribute__((always_inline)) inline D3d9Vec4 Floor4(D3d9Vec4 x, Int4* asInt) {
    const Int4 truncated = __builtin_convertvector(x, Int4);
    const D3d9Vec4 t = __builtin_convertvector(truncated, D3d9Vec4);
    const Int4 down = t > x; // -1 where truncation went up
    *asInt = truncated + down;
    const D3d9Vec4 floor = t > x ? t - 1.0f : t;
    return x == 0 ? x : floor;
}

// Where four lanes' bilinear taps fall, lane k on level[k]: the texel columns and rows of
// the first and second taps each way, the fractions between them, and which lanes are near
// enough for the filter (the others read FarTexel).
struct LanePlaces {
    Int4 xa, xb, ya, yb, pitch, near;
    D3d9Vec4 fracS, fracT;
};

__attribute__((always_inline)) inline void Locate(const D3d9FastSampler& sampler,
                                                  const uint32_t level[4], const D3d9FastQuad& quad,
                                                  LanePlaces* out) {
    D3d9Vec4 width, height;
    Int4 maskX, maskY;
    if (level[0] == level[1] && level[0] == level[2] && level[0] == level[3]) {
        // Mostly all four lanes are on one level.
        const D3d9FastLevel& l = sampler.level[level[0]];
        width = TrilinearSplat(l.widthF);
        height = TrilinearSplat(l.heightF);
        maskX = Int4{} + static_cast<int32_t>(l.maskX);
        maskY = Int4{} + static_cast<int32_t>(l.maskY);
        out->pitch = Int4{} + l.pitch;
    } else {
        for (int k = 0; k < 4; ++k) {
            const D3d9FastLevel& l = sampler.level[level[k]];
            width[k] = l.widthF;
            height[k] = l.heightF;
            maskX[k] = static_cast<int32_t>(l.maskX);
            maskY[k] = static_cast<int32_t>(l.maskY);
            out->pitch[k] = l.pitch;
        }
    }
    D3d9Vec4 s = quad.u * width, t = quad.v * height;
    const D3d9Vec4 limit = TrilinearSplat(1e8f);
    // Compared both ways, not a number fails as it fails the single test.
    out->near = (s <= limit) & (s >= -limit) & (t <= limit) & (t >= -limit);
    // Far lanes convert zeros instead.
    s = out->near ? s - 0.5f : TrilinearSplat(0);
    t = out->near ? t - 0.5f : TrilinearSplat(0);
    Int4 x0, y0;
    out->fracS = s - Floor4(s, &x0);
    out->fracT = t - Floor4(t, &y0);
    // Clamped, the texel after the last is the last; wrapped, the mask folds both back.
    const Int4 zero = {0, 0, 0, 0};
    auto clamp = [&zero](Int4 i, Int4 last) {
        i = i < zero ? zero : i;
        return i > last ? last : i;
    };
    out->xa = sampler.clampU ? clamp(x0, maskX) : x0 & maskX;
    out->xb = sampler.clampU ? clamp(x0 + 1, maskX) : (x0 + 1) & maskX;
    out->ya = sampler.clampV ? clamp(y0, maskY) : y0 & maskY;
    out->yb = sampler.clampV ? clamp(y0 + 1, maskY) : (y0 + 1) & maskY;
}

// Bilinear samples of four lanes of a plain format, for the lanes set in `lanes`.
template <class Texel>
__attribute__((always_inline)) inline void
SampleTexels(const D3d9FastSampler& sampler, const uint32_t level[4], const D3d9FastQuad& quad,
             uint32_t lanes, D3d9Vec4 out[4]) {
    LanePlaces at;
    Locate(sampler, level, quad, &at);
    // Rows and columns in bytes: setup keeps every level's bytes below 2^31.
    const Int4 rowA = at.ya * at.pitch, rowB = at.yb * at.pitch;
    const Int4 columnA = at.xa * static_cast<int32_t>(Texel::BYTES);
    const Int4 columnB = at.xb * static_cast<int32_t>(Texel::BYTES);
    for (int k = 0; k < 4; ++k) {
        if (!(lanes & (1u << k)))
            continue;
        const D3d9FastLevel& l = sampler.level[level[k]];
        if (!at.near[k]) {
            out[k] = Texel::Read(l.bits);
            continue;
        }
        const TapPlaces taps = {static_cast<uint32_t>(rowA[k]),
                                static_cast<uint32_t>(rowB[k]),
                                static_cast<uint32_t>(columnA[k]),
                                static_cast<uint32_t>(columnB[k]),
                                {}};
        FilterTexels<Texel>(l.bits, taps, at.fracS[k], at.fracT[k], &out[k]);
    }
}

// Where four DXT1 lanes' taps lie: block rows and columns in bytes (8 a block; 8192 rows of
// at most 65536 bytes fit), and each tap's entry within its block.
struct Dxt1Places {
    LanePlaces at;
    Int4 rowA, rowB, columnA, columnB, shift[4];
};

__attribute__((always_inline)) inline void PlaceDxt1(const D3d9FastSampler& sampler,
                                                     const uint32_t level[4],
                                                     const D3d9FastQuad& quad, Dxt1Places* p) {
    Locate(sampler, level, quad, &p->at);
    const LanePlaces& at = p->at;
    p->rowA = (at.ya >> 2) * at.pitch;
    p->rowB = (at.yb >> 2) * at.pitch;
    p->columnA = (at.xa >> 2) << 3;
    p->columnB = (at.xb >> 2) << 3;
    const Int4 lineA = 32 + ((at.ya & 3) << 3), lineB = 32 + ((at.yb & 3) << 3);
    p->shift[0] = lineA + ((at.xa & 3) << 1);
    p->shift[1] = lineA + ((at.xb & 3) << 1);
    p->shift[2] = lineB + ((at.xa & 3) << 1);
    p->shift[3] = lineB + ((at.xb & 3) << 1);
}

// Lane k's texel on level l.
__attribute__((always_inline)) inline D3d9Vec4 Dxt1Lane(PaletteCache* cache, const D3d9FastLevel& l,
                                                        const Dxt1Places& p, int k) {
    if (!p.at.near[k])
        return FarTexel(D3D9_FMT_DXT1, l);
    const TapPlaces taps = {
        static_cast<uint32_t>(p.rowA[k]),
        static_cast<uint32_t>(p.rowB[k]),
        static_cast<uint32_t>(p.columnA[k]),
        static_cast<uint32_t>(p.columnB[k]),
        {static_cast<uint32_t>(p.shift[0][k]), static_cast<uint32_t>(p.shift[1][k]),
         static_cast<uint32_t>(p.shift[2][k]), static_cast<uint32_t>(p.shift[3][k])}};
    D3d9Vec4 out;
    Filter(cache, l.bits, taps, p.at.fracS[k], p.at.fracT[k], &out);
    return out;
}

// The same for DXT1: taps within blocks, palettes decoded once per thread.
__attribute__((always_inline)) inline void SampleDxt1(const D3d9FastSampler& sampler,
                                                      const uint32_t level[4],
                                                      const D3d9FastQuad& quad, uint32_t lanes,
                                                      D3d9Vec4 out[4]) {
    PaletteCache* cache = Palettes();
    Dxt1Places p;
    PlaceDxt1(sampler, level, quad, &p);
    for (int k = 0; k < 4; ++k)
        if (lanes & (1u << k))
            out[k] = Dxt1Lane(cache, sampler.level[level[k]], p, k);
}

// Both levels of DXT1 lanes in one pass: each lane's lower texel, mixed with its upper one
// where `mixed`, as SampleChosen mixes them.
void SampleDxt1Mixed(const D3d9FastSampler& sampler, const uint32_t lower[4],
                     const uint32_t upper[4], const float fraction[4], uint32_t mixed,
                     const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]) {
    PaletteCache* cache = Palettes();
    Dxt1Places below, above;
    PlaceDxt1(sampler, lower, quad, &below);
    PlaceDxt1(sampler, upper, quad, &above);
    for (int k = 0; k < 4; ++k) {
        if (!(lanes & (1u << k)))
            continue;
        const D3d9Vec4 texel = Dxt1Lane(cache, sampler.level[lower[k]], below, k);
        out[k] = mixed & (1u << k)
                     ? Lerp(texel, Dxt1Lane(cache, sampler.level[upper[k]], above, k), fraction[k])
                     : texel;
    }
}

std::atomic<bool> s_wideSampling{true};

bool WideSampling() {
    static const bool s_avx2 = __builtin_cpu_supports("avx2");
    return s_avx2 && s_wideSampling.load(std::memory_order_relaxed);
}

#define HV_WIDE __attribute__((target("avx2"), always_inline)) inline

// Floor of eight lanes as Floor4 takes it, and its integer.
HV_WIDE __m256 Floor8(__m256 x, __m256i* asInt) {
    const __m256i truncated = _mm256_cvttps_epi32(x);
    const __m256 t = _mm256_cvtepi32_ps(truncated);
    const __m256 down = _mm256_cmp_ps(t, x, _CMP_GT_OQ);
    *asInt = _mm256_add_epi32(truncated, _mm256_castps_si256(down));
    const __m256 floor = _mm256_blendv_ps(t, _mm256_sub_ps(t, _mm256_set1_ps(1.0f)), down);
    return _mm256_blendv_ps(floor, x, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ));
}

HV_WIDE __m256i Fold(__m256i i, __m256i last, bool clamp) {
    return clamp ? _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), last)
                 : _mm256_and_si256(i, last);
}

HV_WIDE __m256 Both(D3d9Vec4 low, D3d9Vec4 high) {
    return _mm256_set_m128((__m128)high, (__m128)low);
}

HV_WIDE __m128 Lerp4(__m128 a, __m128 b, __m128 t) {
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}

HV_WIDE __m256 Lerp8(__m256 a, __m256 b, __m256 t) {
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}

// SampleDxt1Mixed with both levels of the four lanes side by side: samples 0-3 are the lanes
// on their lower levels, 4-7 on their upper ones. The places take Locate's and PlaceDxt1's
// steps in eight lanes at once, and a mixed lane's two levels filter together in one
// register. Every value is the one the four-lane path works out, each tap's palette read
// right after its look-up, so the texels are its own bit for bit. A lane asked for that
// lies too far for the filter hands the quad to that path.
__attribute__((target("avx2"))) void
SampleDxt1MixedAvx2(const D3d9FastSampler& sampler, const uint32_t lower[4],
                    const uint32_t upper[4], const float fraction[4], uint32_t mixed,
                    const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]) {
    const D3d9FastLevel* levels[8];
    for (int k = 0; k < 4; ++k) {
        levels[k] = &sampler.level[lower[k]];
        levels[k + 4] = &sampler.level[upper[k]];
    }
    const uint8_t* bits[8];
    for (int k = 0; k < 8; ++k)
        bits[k] = levels[k]->bits;
    __m256 width, height;
    __m256i lastX, lastY, pitches;
    if (levels[1] == levels[0] && levels[2] == levels[0] && levels[3] == levels[0] &&
        levels[5] == levels[4] && levels[6] == levels[4] && levels[7] == levels[4]) {
        // Mostly each half is on one level.
        const D3d9FastLevel &l = *levels[0], &u = *levels[4];
        width = _mm256_set_m128(_mm_set1_ps(u.widthF), _mm_set1_ps(l.widthF));
        height = _mm256_set_m128(_mm_set1_ps(u.heightF), _mm_set1_ps(l.heightF));
        lastX = _mm256_set_m128i(_mm_set1_epi32(static_cast<int32_t>(u.maskX)),
                                 _mm_set1_epi32(static_cast<int32_t>(l.maskX)));
        lastY = _mm256_set_m128i(_mm_set1_epi32(static_cast<int32_t>(u.maskY)),
                                 _mm_set1_epi32(static_cast<int32_t>(l.maskY)));
        pitches = _mm256_set_m128i(_mm_set1_epi32(u.pitch), _mm_set1_epi32(l.pitch));
    } else {
        alignas(32) float w[8], h[8];
        alignas(32) int32_t mx[8], my[8], p[8];
        for (int k = 0; k < 8; ++k) {
            w[k] = levels[k]->widthF;
            h[k] = levels[k]->heightF;
            mx[k] = static_cast<int32_t>(levels[k]->maskX);
            my[k] = static_cast<int32_t>(levels[k]->maskY);
            p[k] = levels[k]->pitch;
        }
        width = _mm256_load_ps(w);
        height = _mm256_load_ps(h);
        lastX = _mm256_load_si256(reinterpret_cast<const __m256i*>(mx));
        lastY = _mm256_load_si256(reinterpret_cast<const __m256i*>(my));
        pitches = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    }
    __m256 s = _mm256_mul_ps(Both(quad.u, quad.u), width);
    __m256 t = _mm256_mul_ps(Both(quad.v, quad.v), height);
    const __m256 limit = _mm256_set1_ps(1e8f), minusLimit = _mm256_set1_ps(-1e8f);
    const __m256 near = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(s, limit, _CMP_LE_OQ),
                                                    _mm256_cmp_ps(s, minusLimit, _CMP_GE_OQ)),
                                      _mm256_and_ps(_mm256_cmp_ps(t, limit, _CMP_LE_OQ),
                                                    _mm256_cmp_ps(t, minusLimit, _CMP_GE_OQ)));
    const uint32_t asked = lanes | lanes << 4;
    if ((static_cast<uint32_t>(_mm256_movemask_ps(near)) & asked) != asked)
        return SampleDxt1Mixed(sampler, lower, upper, fraction, mixed, quad, lanes, out);
    const __m256 half = _mm256_set1_ps(0.5f);
    s = _mm256_and_ps(_mm256_sub_ps(s, half), near);
    t = _mm256_and_ps(_mm256_sub_ps(t, half), near);
    __m256i x0, y0;
    const __m256 fracS = _mm256_sub_ps(s, Floor8(s, &x0));
    const __m256 fracT = _mm256_sub_ps(t, Floor8(t, &y0));
    const __m256i one = _mm256_set1_epi32(1), three = _mm256_set1_epi32(3);
    const __m256i xa = Fold(x0, lastX, sampler.clampU);
    const __m256i xb = Fold(_mm256_add_epi32(x0, one), lastX, sampler.clampU);
    const __m256i ya = Fold(y0, lastY, sampler.clampV);
    const __m256i yb = Fold(_mm256_add_epi32(y0, one), lastY, sampler.clampV);
    const __m256i rowA = _mm256_mullo_epi32(_mm256_srai_epi32(ya, 2), pitches);
    const __m256i rowB = _mm256_mullo_epi32(_mm256_srai_epi32(yb, 2), pitches);
    const __m256i columnA = _mm256_slli_epi32(_mm256_srai_epi32(xa, 2), 3);
    const __m256i columnB = _mm256_slli_epi32(_mm256_srai_epi32(xb, 2), 3);
    // Byte offsets of each tap's block and the shift of its entry, by tap and sample.
    alignas(32) int32_t offset[4][8], shift[4][8];
    const __m256i lineA =
        _mm256_add_epi32(_mm256_set1_epi32(32), _mm256_slli_epi32(_mm256_and_si256(ya, three), 3));
    const __m256i lineB =
        _mm256_add_epi32(_mm256_set1_epi32(32), _mm256_slli_epi32(_mm256_and_si256(yb, three), 3));
    const __m256i inA = _mm256_slli_epi32(_mm256_and_si256(xa, three), 1);
    const __m256i inB = _mm256_slli_epi32(_mm256_and_si256(xb, three), 1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset[0]), _mm256_add_epi32(rowA, columnA));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset[1]), _mm256_add_epi32(rowA, columnB));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset[2]), _mm256_add_epi32(rowB, columnA));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset[3]), _mm256_add_epi32(rowB, columnB));
    _mm256_store_si256(reinterpret_cast<__m256i*>(shift[0]), _mm256_add_epi32(lineA, inA));
    _mm256_store_si256(reinterpret_cast<__m256i*>(shift[1]), _mm256_add_epi32(lineA, inB));
    _mm256_store_si256(reinterpret_cast<__m256i*>(shift[2]), _mm256_add_epi32(lineB, inA));
    _mm256_store_si256(reinterpret_cast<__m256i*>(shift[3]), _mm256_add_epi32(lineB, inB));
    PaletteCache* cache = Palettes();
    // Tap j of sample s, its palette read at once as TexelOf reads it.
    auto texel = [&](int j, int s) {
        return (__m128)TexelOf(cache, ID3d9Load64(bits[s] + offset[j][s]),
                               static_cast<uint32_t>(shift[j][s]));
    };
    for (int k = 0; k < 4; ++k) {
        if (!(lanes & (1u << k)))
            continue;
        const __m256i pick = _mm256_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4);
        const __m256 fs = _mm256_permutevar8x32_ps(fracS, pick);
        const __m256 ft = _mm256_permutevar8x32_ps(fracT, pick);
        if (!(mixed & (1u << k))) {
            const __m128 s0 = _mm256_castps256_ps128(fs), t0 = _mm256_castps256_ps128(ft);
            const __m128 a = texel(0, k), b = texel(1, k), c = texel(2, k), d = texel(3, k);
            out[k] = (D3d9Vec4)Lerp4(Lerp4(a, b, s0), Lerp4(c, d, s0), t0);
            continue;
        }
        __m256 taps[4];
        for (int j = 0; j < 4; ++j) {
            const __m128 below = texel(j, k);
            taps[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(below), texel(j, k + 4), 1);
        }
        const __m256 both = Lerp8(Lerp8(taps[0], taps[1], fs), Lerp8(taps[2], taps[3], fs), ft);
        const __m128 below = _mm256_castps256_ps128(both);
        const __m128 above = _mm256_extractf128_ps(both, 1);
        out[k] = (D3d9Vec4)Lerp4(below, above, _mm_set1_ps(fraction[k]));
    }
}

// DXT2-DXT5 blocks (16 bytes: 8 of alpha, then the colours) decoded whole, once per thread
// while unchanged: each texel's alpha is its own, so a palette of four does not serve.
struct alignas(16) AlphaSlot {
    D3d9Vec4 texel[16];
    const uint8_t* block;
    uint64_t raw[2];
};

constexpr uint32_t ALPHA_SLOTS = 256; // 72 KiB

AlphaSlot* AlphaSlots() {
    static thread_local AlphaSlot s_slots[ALPHA_SLOTS];
    return s_slots;
}

__attribute__((noinline)) void DecodeAlphaBlock(uint32_t format, AlphaSlot* slot,
                                                const uint8_t* block, const uint64_t raw[2]) {
    slot->block = block;
    slot->raw[0] = raw[0];
    slot->raw[1] = raw[1];
    uint32_t argb[16];
    D3d9DecodeDxtBlock(format, block, argb);
    for (int k = 0; k < 16; ++k)
        slot->texel[k] = Unit(argb[k]);
}

template <uint32_t FORMAT>
__attribute__((always_inline)) inline const AlphaSlot& AlphaBlockAt(AlphaSlot* slots,
                                                                    const uint8_t* block) {
    const uint64_t raw[2] = {ID3d9Load64(block), ID3d9Load64(block + 8)};
    // Folded so that rows of wide levels (1,024 bytes apart) do not share slots.
    const uintptr_t at = reinterpret_cast<uintptr_t>(block) >> 4;
    AlphaSlot& slot = slots[(at ^ (at >> 6)) & (ALPHA_SLOTS - 1)];
    if (slot.block != block || slot.raw[0] != raw[0] || slot.raw[1] != raw[1])
        DecodeAlphaBlock(FORMAT, &slot, block, raw);
    return slot;
}

// Where four DXT2-DXT5 lanes' taps lie: block rows and columns in bytes (16 a block), and
// each tap's entry 4 y + x within its block.
struct AlphaPlaces {
    LanePlaces at;
    Int4 rowA, rowB, columnA, columnB, entry[4];
};

__attribute__((always_inline)) inline void PlaceAlpha(const D3d9FastSampler& sampler,
                                                      const uint32_t level[4],
                                                      const D3d9FastQuad& quad, AlphaPlaces* p) {
    Locate(sampler, level, quad, &p->at);
    const LanePlaces& at = p->at;
    p->rowA = (at.ya >> 2) * at.pitch;
    p->rowB = (at.yb >> 2) * at.pitch;
    p->columnA = (at.xa >> 2) << 4;
    p->columnB = (at.xb >> 2) << 4;
    const Int4 lineA = (at.ya & 3) << 2, lineB = (at.yb & 3) << 2;
    p->entry[0] = lineA + (at.xa & 3);
    p->entry[1] = lineA + (at.xb & 3);
    p->entry[2] = lineB + (at.xa & 3);
    p->entry[3] = lineB + (at.xb & 3);
}

// Lane k's texel on level l.
template <uint32_t FORMAT>
__attribute__((always_inline)) inline D3d9Vec4 AlphaLane(AlphaSlot* slots, const D3d9FastLevel& l,
                                                         const AlphaPlaces& p, int k) {
    if (!p.at.near[k])
        return FarTexel(FORMAT, l);
    const Int4 places = {p.entry[0][k], p.entry[1][k], p.entry[2][k], p.entry[3][k]};
    D3d9Vec4 t[4];
    Gather(
        l.bits + p.rowA[k], l.bits + p.rowB[k], static_cast<uint32_t>(p.columnA[k]),
        static_cast<uint32_t>(p.columnB[k]),
        [slots](const uint8_t* block) -> const AlphaSlot& {
            return AlphaBlockAt<FORMAT>(slots, block);
        },
        [&places](const AlphaSlot& slot, int tap) { return slot.texel[places[tap]]; }, t);
    const D3d9Vec4 top = Lerp(t[0], t[1], p.at.fracS[k]);
    const D3d9Vec4 bottom = Lerp(t[2], t[3], p.at.fracS[k]);
    return Lerp(top, bottom, p.at.fracT[k]);
}

// The other of at most two values the asked lanes hold in `a` and `b` besides `first`, or
// `first` itself; false when they hold more.
__attribute__((always_inline)) inline bool
TwoValues(const Int4& a, const Int4& b, const Int4& asked, int32_t first, int32_t* other) {
    const Int4 mine = Int4{} + first;
    const Int4 candidate = (a != mine) ? a : b;
    // Lanes whose candidate is `first` or not asked add nothing: the largest of the rest.
    const Int4 rest = asked & (candidate != mine) ? candidate : Int4{} + INT32_MIN;
    const int32_t most = std::max(std::max(rest[0], rest[1]), std::max(rest[2], rest[3]));
    *other = most == INT32_MIN ? first : most;
    const Int4 theirs = Int4{} + *other;
    const Int4 fails = asked & ~(((a == mine) | (a == theirs)) & ((b == mine) | (b == theirs)));
    return (fails[0] | fails[1] | fails[2] | fails[3]) == 0;
}

// Byte offsets from the slots of each tap's texel, tap j of lane k at offset[j][k], when the
// asked lanes are on one level, near enough for the filter, within two block columns and
// two block rows, and those blocks keep their slots through the look-ups. Mostly so, and
// then each block is looked up once for the quad.
template <uint32_t FORMAT>
__attribute__((always_inline)) inline bool
QuadTexels(AlphaSlot* slots, const D3d9FastSampler& sampler, const uint32_t level[4],
           const AlphaPlaces& p, uint32_t lanes, int32_t offset[4][4]) {
    if (lanes == 0 || level[1] != level[0] || level[2] != level[0] || level[3] != level[0])
        return false;
    const Int4 asked = {lanes & 1 ? -1 : 0, lanes & 2 ? -1 : 0, lanes & 4 ? -1 : 0,
                        lanes & 8 ? -1 : 0};
    const Int4 far = asked & ~p.at.near;
    if ((far[0] | far[1] | far[2] | far[3]) != 0)
        return false;
    const int first = __builtin_ctz(lanes);
    const int32_t column0 = p.columnA[first], row0 = p.rowA[first];
    int32_t column1, row1;
    if (!TwoValues(p.columnA, p.columnB, asked, column0, &column1) ||
        !TwoValues(p.rowA, p.rowB, asked, row0, &row1))
        return false;
    const uint8_t* bits = sampler.level[level[0]].bits;
    const uint8_t* block[4] = {bits + row0 + column0, bits + row0 + column1, bits + row1 + column0,
                               bits + row1 + column1};
    const AlphaSlot* found[4];
    for (int b = 0; b < 4; ++b)
        found[b] =
            b == 0 || block[b] != block[0] ? &AlphaBlockAt<FORMAT>(slots, block[b]) : found[0];
    int32_t at[4];
    for (int b = 0; b < 4; ++b) {
        if (found[b]->block != block[b])
            return false; // a later look-up took its slot
        at[b] = static_cast<int32_t>(reinterpret_cast<const uint8_t*>(found[b]->texel) -
                                     reinterpret_cast<const uint8_t*>(slots));
    }
    const Int4 columnA = p.columnA != column0, columnB = p.columnB != column0;
    const Int4 rowA = p.rowA != row0, rowB = p.rowB != row0;
    const Int4 top = columnA ? Int4{} + at[1] : Int4{} + at[0];
    const Int4 topB = columnB ? Int4{} + at[1] : Int4{} + at[0];
    const Int4 bottom = columnA ? Int4{} + at[3] : Int4{} + at[2];
    const Int4 bottomB = columnB ? Int4{} + at[3] : Int4{} + at[2];
    const Int4 place[4] = {rowA ? bottom : top, rowA ? bottomB : topB, rowB ? bottom : top,
                           rowB ? bottomB : topB};
    for (int j = 0; j < 4; ++j) {
        const Int4 o = place[j] + (p.entry[j] << 4);
        memcpy(offset[j], &o, sizeof o);
    }
    return true;
}

// The same for DXT2-DXT5: taps within 16-byte blocks, each block decoded whole.
template <uint32_t FORMAT>
__attribute__((always_inline)) inline void
SampleDxtAlpha(const D3d9FastSampler& sampler, const uint32_t level[4], const D3d9FastQuad& quad,
               uint32_t lanes, D3d9Vec4 out[4]) {
    AlphaSlot* slots = AlphaSlots();
    AlphaPlaces p;
    PlaceAlpha(sampler, level, quad, &p);
    alignas(16) int32_t offset[4][4];
    if (QuadTexels<FORMAT>(slots, sampler, level, p, lanes, offset)) {
        // Each lane mixed as AlphaLane mixes it.
        const uint8_t* from = reinterpret_cast<const uint8_t*>(slots);
        for (int k = 0; k < 4; ++k) {
            if (!(lanes & (1u << k)))
                continue;
            D3d9Vec4 t[4];
            for (int j = 0; j < 4; ++j)
                memcpy(&t[j], from + offset[j][k], sizeof t[j]);
            const D3d9Vec4 top = Lerp(t[0], t[1], p.at.fracS[k]);
            const D3d9Vec4 bottom = Lerp(t[2], t[3], p.at.fracS[k]);
            out[k] = Lerp(top, bottom, p.at.fracT[k]);
        }
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (lanes & (1u << k))
            out[k] = AlphaLane<FORMAT>(slots, sampler.level[level[k]], p, k);
}

// Both levels of DXT2-DXT5 lanes in one pass, as SampleDxt1Mixed takes DXT1's: each lane's
// upper texel right after its lower one, while their blocks are still in the slots.
template <uint32_t FORMAT>
__attribute__((always_inline)) inline void
SampleDxtAlphaMixed(const D3d9FastSampler& sampler, const uint32_t lower[4],
                    const uint32_t upper[4], const float fraction[4], uint32_t mixed,
                    const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]) {
    AlphaSlot* slots = AlphaSlots();
    AlphaPlaces below, above;
    PlaceAlpha(sampler, lower, quad, &below);
    PlaceAlpha(sampler, upper, quad, &above);
    for (int k = 0; k < 4; ++k) {
        if (!(lanes & (1u << k)))
            continue;
        const D3d9Vec4 texel = AlphaLane<FORMAT>(slots, sampler.level[lower[k]], below, k);
        out[k] = mixed & (1u << k)
                     ? Lerp(texel, AlphaLane<FORMAT>(slots, sampler.level[upper[k]], above, k),
                            fraction[k])
                     : texel;
    }
}

// SampleDxtAlphaMixed, SampleDxt1 and SampleTexels compiled for AVX2 as well.
template <uint32_t FORMAT>
__attribute__((target("avx2"))) void
SampleDxtAlphaMixedAvx2(const D3d9FastSampler& sampler, const uint32_t lower[4],
                        const uint32_t upper[4], const float fraction[4], uint32_t mixed,
                        const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]) {
    SampleDxtAlphaMixed<FORMAT>(sampler, lower, upper, fraction, mixed, quad, lanes, out);
}

__attribute__((target("avx2"))) void SampleDxt1Avx2(const D3d9FastSampler& sampler,
                                                    const uint32_t level[4],
                                                    const D3d9FastQuad& quad, uint32_t lanes,
                                                    D3d9Vec4 out[4]) {
    SampleDxt1(sampler, level, quad, lanes, out);
}

template <class Texel>
__attribute__((target("avx2"))) void
SampleTexelsAvx2(const D3d9FastSampler& sampler, const uint32_t level[4], const D3d9FastQuad& quad,
                 uint32_t lanes, D3d9Vec4 out[4]) {
    SampleTexels<Texel>(sampler, level, quad, lanes, out);
}

// SampleDxtAlpha compiled for AVX2: the same steps on the same values, in fewer
// instructions (three-operand forms, 32-bit products, minimums and blends).
template <uint32_t FORMAT>
__attribute__((target("avx2"))) void
SampleDxtAlphaAvx2(const D3d9FastSampler& sampler, const uint32_t level[4],
                   const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]) {
    SampleDxtAlpha<FORMAT>(sampler, level, quad, lanes, out);
}

// Whether every texel of the levels from the base on is the same (a small solid-colour
// texture, as full-screen passes use): then every filter of them gives that texel exactly,
// since a + (a - a) t is a for any finite t, and far coordinates read it too.
bool Uniform(const D3d9FastSampler& sampler, D3d9Vec4* texel) {
    constexpr uint32_t MOST_TEXELS = 1024; // beyond this the check costs more than it saves
    uint32_t texels = 0;
    for (uint32_t l = sampler.base; l < sampler.levels; ++l)
        texels += static_cast<uint32_t>(sampler.level[l].widthF * sampler.level[l].heightF);
    if (texels > MOST_TEXELS)
        return false;
    const D3d9FastLevel& base = sampler.level[sampler.base];
    const D3d9Color first = D3d9ReadTexel(sampler.format, base.bits, base.pitch, 0, 0);
    for (uint32_t l = sampler.base; l < sampler.levels; ++l) {
        const D3d9FastLevel& level = sampler.level[l];
        for (uint32_t y = 0; y <= level.maskY; ++y)
            for (uint32_t x = 0; x <= level.maskX; ++x) {
                const D3d9Color c = D3d9ReadTexel(sampler.format, level.bits, level.pitch, x, y);
                if (memcmp(&c, &first, sizeof c) != 0)
                    return false;
            }
    }
    *texel = D3d9Vec4{first.r, first.g, first.b, first.a};
    return true;
}

// The nearest level for a footprint whose base-2 logarithm is `logFootprint`, as
// ID3d9SampleInto takes it past the logarithm.
uint32_t NearestLevel(const D3d9FastSampler& sampler, float logFootprint) {
    const float lod = 0.5f * logFootprint + sampler.bias;
    if (!(lod > 0))
        return sampler.base;
    // Level numbers are small integers: as floats they are exact.
    const float level =
        std::min(static_cast<float>(sampler.base) + lod, static_cast<float>(sampler.levels - 1));
    return static_cast<uint32_t>(Floor(level + 0.5f));
}

// Floats in the order of their values as unsigned integers (-0 just below +0), and back.
uint32_t OrderOf(float x) {
    uint32_t bits;
    memcpy(&bits, &x, 4);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

float FromOrder(uint32_t key) {
    const uint32_t bits = key & 0x80000000u ? key & 0x7FFFFFFFu : ~key;
    float x;
    memcpy(&x, &bits, 4);
    return x;
}

// The footprints at which the nearest level steps up, from below and above. NearestLevel
// never falls as its argument grows (each float step rounds monotonically), so the least
// logarithm that reaches level k is found by bisection; the logarithm itself is within a
// few units of its last place, far less than the 1/256 kept either side, so a footprint
// outside the band reaches or misses level k whatever the library's rounding.
void PointThresholds(D3d9FastSampler* sampler) {
    sampler->pointSteps = 0;
    if (!sampler->mipmapped || !sampler->mipPoint)
        return;
    // Each draw sets its samplers up again, on every thread it runs on: the last steps found
    // on this thread serve the next sampler of the same levels and bias.
    static thread_local struct {
        uint32_t base, levels;
        float bias;
        uint32_t steps;
        float low[D3D9_FAST_LEVELS], high[D3D9_FAST_LEVELS];
    } s_last = {0, 0, 0, 0, {}, {}};
    if (s_last.levels == sampler->levels && s_last.base == sampler->base &&
        memcmp(&s_last.bias, &sampler->bias, sizeof s_last.bias) == 0) {
        sampler->pointSteps = s_last.steps;
        memcpy(sampler->pointLow, s_last.low, sizeof s_last.low);
        memcpy(sampler->pointHigh, s_last.high, sizeof s_last.high);
        return;
    }
    constexpr double BAND = 1.0 / 256;
    const float infinite = std::numeric_limits<float>::infinity();
    for (uint32_t k = sampler->base + 1; k < sampler->levels; ++k) {
        uint32_t below = OrderOf(-infinite), reaches = OrderOf(infinite);
        while (reaches - below > 1) {
            const uint32_t middle = below + (reaches - below) / 2;
            (NearestLevel(*sampler, FromOrder(middle)) >= k ? reaches : below) = middle;
        }
        const double log = FromOrder(reaches);
        sampler->pointLow[sampler->pointSteps] =
            std::nextafter(static_cast<float>(std::exp2(log - BAND)), 0.0f);
        sampler->pointHigh[sampler->pointSteps] =
            std::nextafter(static_cast<float>(std::exp2(log + BAND)), infinite);
        ++sampler->pointSteps;
    }
    s_last.base = sampler->base;
    s_last.levels = sampler->levels;
    s_last.bias = sampler->bias;
    s_last.steps = sampler->pointSteps;
    memcpy(s_last.low, sampler->pointLow, sizeof s_last.low);
    memcpy(s_last.high, sampler->pointHigh, sizeof s_last.high);
}

} // namespace

bool ID3d9FastSamplerSetup(const D3d9DrawState& state, uint32_t sampler, D3d9FastSampler* out) {
    CD3d9Texture* texture = state.textures[sampler];
    if (texture == nullptr || texture->IsCube())
        return false;
    const uint32_t* s = state.samplerStates[sampler];
    const uint32_t addressU = s[D3D9_SAMP_ADDRESSU], addressV = s[D3D9_SAMP_ADDRESSV];
    if ((addressU != D3D9_TADDRESS_WRAP && addressU != D3D9_TADDRESS_CLAMP) ||
        (addressV != D3D9_TADDRESS_WRAP && addressV != D3D9_TADDRESS_CLAMP) ||
        s[D3D9_SAMP_MAGFILTER] < D3D9_TEXF_LINEAR || s[D3D9_SAMP_MINFILTER] < D3D9_TEXF_LINEAR ||
        s[D3D9_SAMP_MIPFILTER] > D3D9_TEXF_LINEAR)
        return false;
    const uint32_t levels = texture->GetLevelCount();
    if (levels == 0 || levels > D3D9_FAST_LEVELS)
        return false;
    const uint32_t format = texture->Level(0, 0)->Desc().format;
    // The format is settled here, once per draw: each has its own compiled tap loop.
    const bool wide = WideSampling();
    out->sampleMixed = nullptr;
    switch (format) {
    case D3D9_FMT_DXT1:
        out->sampleLevels = wide ? &SampleDxt1Avx2 : &SampleDxt1;
        out->sampleMixed = wide ? &SampleDxt1MixedAvx2 : &SampleDxt1Mixed;
        break;
    case D3D9_FMT_DXT2:
        out->sampleLevels =
            wide ? &SampleDxtAlphaAvx2<D3D9_FMT_DXT2> : &SampleDxtAlpha<D3D9_FMT_DXT2>;
        out->sampleMixed =
            wide ? &SampleDxtAlphaMixedAvx2<D3D9_FMT_DXT2> : &SampleDxtAlphaMixed<D3D9_FMT_DXT2>;
        break;
    case D3D9_FMT_DXT3:
        out->sampleLevels =
            wide ? &SampleDxtAlphaAvx2<D3D9_FMT_DXT3> : &SampleDxtAlpha<D3D9_FMT_DXT3>;
        out->sampleMixed =
            wide ? &SampleDxtAlphaMixedAvx2<D3D9_FMT_DXT3> : &SampleDxtAlphaMixed<D3D9_FMT_DXT3>;
        break;
    case D3D9_FMT_DXT4:
        out->sampleLevels =
            wide ? &SampleDxtAlphaAvx2<D3D9_FMT_DXT4> : &SampleDxtAlpha<D3D9_FMT_DXT4>;
        out->sampleMixed =
            wide ? &SampleDxtAlphaMixedAvx2<D3D9_FMT_DXT4> : &SampleDxtAlphaMixed<D3D9_FMT_DXT4>;
        break;
    case D3D9_FMT_DXT5:
        out->sampleLevels =
            wide ? &SampleDxtAlphaAvx2<D3D9_FMT_DXT5> : &SampleDxtAlpha<D3D9_FMT_DXT5>;
        out->sampleMixed =
            wide ? &SampleDxtAlphaMixedAvx2<D3D9_FMT_DXT5> : &SampleDxtAlphaMixed<D3D9_FMT_DXT5>;
        break;
    default:
        if (!ID3d9WithTexelReader(format, [out, wide](auto reader) {
                out->sampleLevels =
                    wide ? &SampleTexelsAvx2<decltype(reader)> : &SampleTexels<decltype(reader)>;
            }))
            return false;
    }
    out->format = format;
    out->wide = wide;
    out->clampU = addressU == D3D9_TADDRESS_CLAMP;
    out->clampV = addressV == D3D9_TADDRESS_CLAMP;
    for (uint32_t l = 0; l < levels; ++l) {
        CD3d9Surface* surface = texture->Level(0, l);
        const D3d9SurfaceDesc& desc = surface->Desc();
        // Wrapping masks, so it needs powers of two; byte offsets must fit 31 bits.
        if ((!out->clampU && !PowerOfTwo(desc.width)) ||
            (!out->clampV && !PowerOfTwo(desc.height)) ||
            uint64_t{desc.height} * static_cast<uint32_t>(surface->Pitch()) >= (1u << 31))
            return false;
        D3d9FastLevel& level = out->level[l];
        level.bits = surface->Storage();
        level.pitch = surface->Pitch();
        level.widthF = static_cast<float>(desc.width);
        level.heightF = static_cast<float>(desc.height);
        level.maskX = desc.width - 1;
        level.maskY = desc.height - 1;
    }
    out->levels = levels;
    out->base = std::min(std::max(s[D3D9_SAMP_MAXMIPLEVEL], texture->GetLOD()), levels - 1);
    out->mipmapped = s[D3D9_SAMP_MIPFILTER] != D3D9_TEXF_NONE;
    out->mipPoint = s[D3D9_SAMP_MIPFILTER] == D3D9_TEXF_POINT;
    float bias;
    const uint32_t biasBits = s[D3D9_SAMP_MIPMAPLODBIAS];
    memcpy(&bias, &biasBits, 4);
    out->bias = std::isfinite(bias) ? bias : 0.0f;
    out->constant = Uniform(*out, &out->constantTexel);
    PointThresholds(out);
    return true;
}

namespace {

// The levels for one footprint (the longer step's square, at least 1e-36), as ID3d9SampleInto
// chooses them.
D3d9FastLod Choose(const D3d9FastSampler& sampler, float footprint) {
    const uint32_t base = sampler.base, levels = sampler.levels;
    D3d9FastLod out = {base, base, 0.0f, false};
    if (!sampler.mipmapped || base + 1 == levels)
        return out;
    // Unbiased, the level is above the base just when the footprint is above 1 (log2 is 0
    // at 1 and at least 1.7e-7 past it): the logarithm is left out below.
    if (sampler.bias == 0 && !(footprint > 1))
        return out;
    if (sampler.mipPoint) {
        out.lower = NearestLevel(sampler, std::log2(footprint));
        return out;
    }
    const float lod = 0.5f * std::log2(footprint) + sampler.bias;
    if (!(lod > 0))
        return out;
    // Level numbers are small integers: as floats they are exact.
    const float level = std::min(static_cast<float>(base) + lod, static_cast<float>(levels - 1));
    const float floor = Floor(level);
    out.lower = static_cast<uint32_t>(floor);
    out.upper = std::min(out.lower + 1, levels - 1);
    out.fraction = level - floor;
    out.mixed = true;
    return out;
}

// Each lane in `lanes` at its own levels: lower, then the mix with upper where `mixed`.
void SampleChosen(const D3d9FastSampler& sampler, const uint32_t lower[4], const uint32_t upper[4],
                  const float fraction[4], uint32_t mixed, const D3d9FastQuad& quad, uint32_t lanes,
                  D3d9Vec4 out[4]) {
    if (mixed != 0 && sampler.sampleMixed != nullptr) {
        sampler.sampleMixed(sampler, lower, upper, fraction, mixed, quad, lanes, out);
        return;
    }
    sampler.sampleLevels(sampler, lower, quad, lanes, out);
    if (mixed == 0)
        return;
    D3d9Vec4 above[4];
    sampler.sampleLevels(sampler, upper, quad, mixed, above);
    for (int k = 0; k < 4; ++k)
        if (mixed & (1u << k))
            out[k] = Lerp(out[k], above[k], fraction[k]);
}

// Choose for the lanes of a sampler between two levels, the steps after the logarithm taken
// four lanes at a time: the same levels and fractions.
__attribute__((always_inline)) inline void ChooseMixed4(const D3d9FastSampler& sampler,
                                                        const D3d9Vec4& footprint, uint32_t lanes,
                                                        uint32_t lower[4], uint32_t upper[4],
                                                        float fraction[4], uint32_t* mixed) {
    D3d9Vec4 lod = TrilinearSplat(0.0f); // 0 stays at the base
    for (int k = 0; k < 4; ++k)
        if ((lanes & (1u << k)) && (sampler.bias != 0 || footprint[k] > 1))
            lod[k] = 0.5f * std::log2(footprint[k]) + sampler.bias;
    const Int4 above = lod > 0; // a NaN stays at the base too
    const Int4 base = Int4{} + static_cast<int32_t>(sampler.base);
    const Int4 last = Int4{} + static_cast<int32_t>(sampler.levels - 1);
    D3d9Vec4 level = TrilinearSplat(static_cast<float>(sampler.base)) + lod;
    const D3d9Vec4 top = TrilinearSplat(static_cast<float>(sampler.levels - 1));
    level = top < level ? top : level;
    Int4 floorInt;
    const D3d9Vec4 floor = Floor4(level, &floorInt);
    const Int4 next = floorInt + 1;
    const Int4 low = above ? floorInt : base, high = above ? (next < last ? next : last) : base;
    const D3d9Vec4 part = level - floor;
    for (int k = 0; k < 4; ++k) {
        lower[k] = static_cast<uint32_t>(low[k]);
        upper[k] = static_cast<uint32_t>(high[k]);
        fraction[k] = above[k] ? part[k] : 0.0f;
    }
    *mixed = (above[0] & 1u) | (above[1] & 2u) | (above[2] & 4u) | (above[3] & 8u);
}

bool Constant(const D3d9FastSampler& sampler, uint32_t lanes, D3d9Vec4 out[4]) {
    if (!sampler.constant)
        return false;
    for (int k = 0; k < 4; ++k)
        if (lanes & (1u << k))
            out[k] = sampler.constantTexel;
    return true;
}

} // namespace

D3d9FastLod ID3d9FastLodFor(const D3d9FastSampler& sampler, const float ddx[2],
                            const float ddy[2]) {
    const float w = sampler.level[0].widthF, h = sampler.level[0].heightF;
    const float fx = (ddx[0] * w) * (ddx[0] * w) + (ddx[1] * h) * (ddx[1] * h);
    const float fy = (ddy[0] * w) * (ddy[0] * w) + (ddy[1] * h) * (ddy[1] * h);
    return Choose(sampler, std::max(std::max(fx, fy), 1e-36f));
}

void ID3d9FastSampleAt(const D3d9FastSampler& sampler, const D3d9FastLod& lod,
                       const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]) {
    if (Constant(sampler, lanes, out))
        return;
    const uint32_t lower[4] = {lod.lower, lod.lower, lod.lower, lod.lower};
    const uint32_t upper[4] = {lod.upper, lod.upper, lod.upper, lod.upper};
    const float fraction[4] = {lod.fraction, lod.fraction, lod.fraction, lod.fraction};
    SampleChosen(sampler, lower, upper, fraction, lod.mixed ? lanes : 0, quad, lanes, out);
}

namespace {

__attribute__((always_inline)) inline void Choose4(const D3d9FastSampler& sampler,
                                                   const D3d9FastQuad& quad, uint32_t lanes,
                                                   D3d9FastLanesLod* out) {
    const D3d9Vec4 w = TrilinearSplat(sampler.level[0].widthF),
                   h = TrilinearSplat(sampler.level[0].heightF);
    const D3d9Vec4 dux = quad.ux - quad.u, dvx = quad.vx - quad.v;
    const D3d9Vec4 duy = quad.uy - quad.u, dvy = quad.vy - quad.v;
    const D3d9Vec4 fx = (dux * w) * (dux * w) + (dvx * h) * (dvx * h),
                   fy = (duy * w) * (duy * w) + (dvy * h) * (dvy * h);
    // std::max's choices lane by lane: the first unless it is less.
    D3d9Vec4 footprint = fx < fy ? fy : fx;
    footprint = footprint < TrilinearSplat(1e-36f) ? TrilinearSplat(1e-36f) : footprint;
    out->mixed = 0; // lanes between two levels
    if (sampler.mipmapped && !sampler.mipPoint && sampler.base + 1 < sampler.levels) {
        ChooseMixed4(sampler, footprint, lanes, out->lower, out->upper, out->fraction, &out->mixed);
        return;
    }
    // One level a lane: the steps below the footprint counted from above and from below
    // their bands; the bands are far apart, so a lane whose counts differ is on one, and
    // takes the logarithm.
    const Int4 base = Int4{} + static_cast<int32_t>(sampler.base);
    Int4 level = base, reached = base;
    for (uint32_t k = 0; k < sampler.pointSteps; ++k) {
        level -= footprint >= TrilinearSplat(sampler.pointHigh[k]);
        reached -= footprint >= TrilinearSplat(sampler.pointLow[k]);
    }
    const Int4 asked = {lanes & 1 ? -1 : 0, lanes & 2 ? -1 : 0, lanes & 4 ? -1 : 0,
                        lanes & 8 ? -1 : 0};
    level = asked ? level : base;
    const Int4 unsure = asked & (level != reached);
    if ((unsure[0] | unsure[1] | unsure[2] | unsure[3]) != 0) [[unlikely]]
        for (int k = 0; k < 4; ++k)
            if (unsure[k])
                level[k] = static_cast<int32_t>(Choose(sampler, footprint[k]).lower);
    memcpy(out->lower, &level, sizeof out->lower);
    memcpy(out->upper, &base, sizeof out->upper);
    memset(out->fraction, 0, sizeof out->fraction);
}

__attribute__((target("avx2"))) void Choose4Avx2(const D3d9FastSampler& sampler,
                                                 const D3d9FastQuad& quad, uint32_t lanes,
                                                 D3d9FastLanesLod* out) {
    Choose4(sampler, quad, lanes, out);
}

} // namespace

void ID3d9FastChoose4(const D3d9FastSampler& sampler, const D3d9FastQuad& quad, uint32_t lanes,
                      D3d9FastLanesLod* out) {
    if (sampler.wide)
        return Choose4Avx2(sampler, quad, lanes, out);
    Choose4(sampler, quad, lanes, out);
}

void ID3d9FastSampleLanes(const D3d9FastSampler& sampler, const D3d9FastLanesLod& lod,
                          const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]) {
    if (Constant(sampler, lanes, out))
        return;
    SampleChosen(sampler, lod.lower, lod.upper, lod.fraction, lod.mixed, quad, lanes, out);
}

bool ID3d9FastSameLevels(const D3d9FastSampler& a, const D3d9FastSampler& b) {
    return a.level[0].widthF == b.level[0].widthF && a.level[0].heightF == b.level[0].heightF &&
           a.levels == b.levels && a.base == b.base && a.mipmapped == b.mipmapped &&
           a.mipPoint == b.mipPoint && memcmp(&a.bias, &b.bias, sizeof a.bias) == 0;
}

void ID3d9FastSample4(const D3d9FastSampler& sampler, const D3d9FastQuad& quad, uint32_t lanes,
                      D3d9Vec4 out[4]) {
    if (Constant(sampler, lanes, out))
        return;
    D3d9FastLanesLod lod;
    ID3d9FastChoose4(sampler, quad, lanes, &lod);
    SampleChosen(sampler, lod.lower, lod.upper, lod.fraction, lod.mixed, quad, lanes, out);
}

void ID3d9UseWideSampling(bool wide) {
    s_wideSampling = wide;
}

#undef HV_WIDE
