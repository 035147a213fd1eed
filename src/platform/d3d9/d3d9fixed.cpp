// Interface drawing in fixed point. The reference takes one pixel at a time in plain
// integers; the wide path takes eight pixels a step in AVX2 lanes, two channels a 32-bit
// lane (b and r, g and a, each in 16 bits), with the same sums: every product and sum fits
// 16 bits, so lane arithmetic that wraps still ends on the reference's value.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

#include "platform/d3d9/d3d9raster.h"

namespace {

constexpr int64_t MOST_VALUE = int64_t{1} << 30;
constexpr int64_t MOST_STEP = int64_t{1} << 26; // eight steps stay within 31 bits
constexpr int64_t ONE = 65536;                  // a texel in the coordinate planes

int64_t PlaneAt(const D3d9FixedInterface& f, int plane, int32_t x, int32_t y) {
    return f.value[plane] + f.stepX[plane] * (x - f.x0) + f.stepY[plane] * (y - f.y0);
}

uint32_t Place(int64_t i, uint32_t last, bool clamp) {
    return clamp ? static_cast<uint32_t>(std::clamp<int64_t>(i, 0, last))
                 : static_cast<uint32_t>(i) & last;
}

// A texel as an ARGB word; an A8 texel is black with its alpha.
uint32_t Tap(const D3d9FixedInterface& f, uint32_t column, uint32_t row) {
    const uint8_t* p = f.bits + static_cast<size_t>(row) * static_cast<uint32_t>(f.pitch);
    if (f.format == D3D9_FMT_A8)
        return uint32_t{p[column]} << 24;
    uint32_t v;
    memcpy(&v, p + size_t{column} * 4, 4);
    return v;
}

uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
    return (a * (256 - w) + b * w + 128) >> 8;
}

uint32_t Mul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

#define HV_WIDE __attribute__((target("avx2"), always_inline)) inline

// Lerp on 16-bit lanes: a 256 + (b - a) w + 128 is the reference's sum, below 2^16.
HV_WIDE __m256i Lerp16(__m256i a, __m256i b, __m256i w) {
    const __m256i sum =
        _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

HV_WIDE __m256i Mul255x16(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

HV_WIDE __m256i WidePlace(__m256i i, __m256i last, bool clamp) {
    return clamp ? _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), last)
                 : _mm256_and_si256(i, last);
}

// Words p[index[k]] for eight lanes k, each index 0 to 7.
HV_WIDE __m256i LoadAt(const int* p, __m256i index) {
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                       index);
}

// The same with each index 0 to 15.
HV_WIDE __m256i LoadAt16(const int* p, __m256i index) {
    const __m256i low = LoadAt(p, index), high = LoadAt(p + 8, index);
    return _mm256_blendv_epi8(low, high, _mm256_cmpgt_epi32(index, _mm256_set1_epi32(7)));
}

// Two channels' values as one 32-bit lane: `low` for b (or g), `high` for r (or a).
uint32_t Pair(uint32_t low, uint32_t high) {
    return low | high << 16;
}

// One operand's sources as pair masks and constants, for pair 0 (b, r) and pair 1 (g, a).
struct PairOperand {
    uint32_t diffuse[2], texel[2], constant[2];
};

PairOperand MakePairOperand(const D3d9FixedInterface& f, int k) {
    constexpr int CHANNELS[2][2] = {{2, 0}, {1, 3}}; // r, g, b, a indices: b and r, g and a
    PairOperand o;
    for (int p = 0; p < 2; ++p) {
        const int low = CHANNELS[p][0], high = CHANNELS[p][1];
        auto mask = [&](uint8_t source) {
            return Pair(f.pick[k][low] == source ? 0xFFFF : 0,
                        f.pick[k][high] == source ? 0xFFFF : 0);
        };
        o.diffuse[p] = mask(D3D9_FIXED_DIFFUSE);
        o.texel[p] = mask(D3D9_FIXED_TEXEL);
        o.constant[p] = Pair(f.pick[k][low] == D3D9_FIXED_CONSTANT ? f.constant[k][low] : 0,
                             f.pick[k][high] == D3D9_FIXED_CONSTANT ? f.constant[k][high] : 0);
    }
    return o;
}

// The same in lanes.
struct WideOperand {
    __m256i diffuse[2], texel[2], constant[2];
};

HV_WIDE void MakeWideOperand(const PairOperand& o, WideOperand* out) {
    for (int p = 0; p < 2; ++p) {
        out->diffuse[p] = _mm256_set1_epi32(static_cast<int32_t>(o.diffuse[p]));
        out->texel[p] = _mm256_set1_epi32(static_cast<int32_t>(o.texel[p]));
        out->constant[p] = _mm256_set1_epi32(static_cast<int32_t>(o.constant[p]));
    }
}

HV_WIDE __m256i Pick(const WideOperand& o, int p, __m256i diffuse, __m256i texel) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(diffuse, o.diffuse[p]),
                                           _mm256_and_si256(texel, o.texel[p])),
                           o.constant[p]);
}

__attribute__((target("avx2"))) uint32_t FixedColorsAvx2(const D3d9FixedInterface& f, int32_t x,
                                                         int32_t y, uint32_t count, uint32_t* out) {
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i plane[D3D9_FIXED_PLANES], step8[D3D9_FIXED_PLANES];
    for (int p = 0; p < D3D9_FIXED_PLANES; ++p) {
        const int32_t step = static_cast<int32_t>(f.stepX[p]);
        plane[p] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(PlaneAt(f, p, x, y))),
                                    _mm256_mullo_epi32(_mm256_set1_epi32(step), laneIndex));
        step8[p] = _mm256_set1_epi32(step * 8);
    }
    // The operands as pairs, worked out again only when the picks change: an interface
    // triangle's rows, and most triangles of a draw, share them.
    thread_local struct {
        bool made = false;
        uint8_t pick[2][4], constant[2][4];
        PairOperand pair[2];
    } s_operands;
    if (!s_operands.made || memcmp(s_operands.pick, f.pick, sizeof f.pick) != 0 ||
        memcmp(s_operands.constant, f.constant, sizeof f.constant) != 0) {
        memcpy(s_operands.pick, f.pick, sizeof f.pick);
        memcpy(s_operands.constant, f.constant, sizeof f.constant);
        for (int k = 0; k < 2; ++k)
            s_operands.pair[k] = MakePairOperand(f, k);
        s_operands.made = true;
    }
    WideOperand operand[2];
    for (int k = 0; k < 2; ++k)
        MakeWideOperand(s_operands.pair[k], &operand[k]);
    const __m256i maskX = _mm256_set1_epi32(static_cast<int32_t>(f.maskX));
    const __m256i maskY = _mm256_set1_epi32(static_cast<int32_t>(f.maskY));
    const __m256i pitch = _mm256_set1_epi32(f.pitch);
    const __m256i one = _mm256_set1_epi32(1), byte = _mm256_set1_epi32(0xFF);
    const __m256i three = _mm256_set1_epi32(3), pairBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i top = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
    const bool alphaOnly = f.format == D3D9_FMT_A8;
    const int columnShift = alphaOnly ? 0 : 2;
    const int* bits = reinterpret_cast<const int*>(f.bits);
    // One texel row pair for the whole row and at most two texels a pixel along it (the
    // interface's quads: magnified, near one to one, halved or mirrored): eight pixels'
    // columns lie within sixteen texels from the lowest, so loads a row and permutes stand
    // for each gather wherever those texels lie inside the level, where clamping and
    // wrapping change nothing.
    const int64_t stepS = f.stepX[D3D9_FIXED_S];
    const bool rowsFixed = !alphaOnly && f.stepX[D3D9_FIXED_T] == 0 && std::abs(stepS) <= 2 * ONE;
    const bool twoLoads = std::abs(stepS) > ONE; // columns past the first eight texels
    const int32_t lastLoaded =
        static_cast<int32_t>(std::min<uint32_t>(f.maskX, INT32_MAX)) - (twoLoads ? 16 : 8);
    // A texel times a constant 255 in every channel is the texel.
    bool texelOnly = true;
    for (int c = 0; c < 4; ++c) {
        auto texelTimesOne = [&](int k) {
            return f.pick[k][c] == D3D9_FIXED_TEXEL && f.pick[1 - k][c] == D3D9_FIXED_CONSTANT &&
                   f.constant[1 - k][c] == 255;
        };
        texelOnly = texelOnly && (texelTimesOne(0) || texelTimesOne(1));
    }
    uint32_t done = 0;
    // The last step may run past the row: its lanes read texels clamped or wrapped like any
    // others and are not stored.
    for (; done < count; done += 8) {
        const __m256i s = plane[D3D9_FIXED_S], t = plane[D3D9_FIXED_T];
        const __m256i x0 = _mm256_srai_epi32(s, 16), y0 = _mm256_srai_epi32(t, 16);
        __m256i ws = _mm256_and_si256(_mm256_srli_epi32(s, 8), byte);
        __m256i wt = _mm256_and_si256(_mm256_srli_epi32(t, 8), byte);
        ws = _mm256_or_si256(ws, _mm256_slli_epi32(ws, 16));
        wt = _mm256_or_si256(wt, _mm256_slli_epi32(wt, 16));
        __m256i tap[4];
        const int32_t lowest = stepS >= 0 ? _mm256_cvtsi256_si32(x0) : _mm256_extract_epi32(x0, 7);
        if (rowsFixed && lowest >= 0 && lowest <= lastLoaded) {
            const int32_t row = _mm256_cvtsi256_si32(y0);
            const int* a = bits + Place(row, f.maskY, f.clampV) * uint32_t(f.pitch) / 4 + lowest;
            const int* b =
                bits + Place(int64_t{row} + 1, f.maskY, f.clampV) * uint32_t(f.pitch) / 4 + lowest;
            const __m256i index = _mm256_sub_epi32(x0, _mm256_set1_epi32(lowest));
            const int* const from[4] = {a, a + 1, b, b + 1};
            for (int k = 0; k < 4; ++k)
                tap[k] = twoLoads ? LoadAt16(from[k], index) : LoadAt(from[k], index);
        } else {
            const __m256i rowA = _mm256_mullo_epi32(WidePlace(y0, maskY, f.clampV), pitch);
            const __m256i rowB =
                _mm256_mullo_epi32(WidePlace(_mm256_add_epi32(y0, one), maskY, f.clampV), pitch);
            const __m256i columnA = _mm256_slli_epi32(WidePlace(x0, maskX, f.clampU), columnShift);
            const __m256i columnB = _mm256_slli_epi32(
                WidePlace(_mm256_add_epi32(x0, one), maskX, f.clampU), columnShift);
            const __m256i at[4] = {_mm256_add_epi32(rowA, columnA), _mm256_add_epi32(rowA, columnB),
                                   _mm256_add_epi32(rowB, columnA),
                                   _mm256_add_epi32(rowB, columnB)};
            // An A8 texel's byte comes from the aligned word holding it (rows are whole
            // words) and goes to the alpha byte.
            for (int k = 0; k < 4; ++k) {
                if (alphaOnly) {
                    tap[k] = _mm256_srlv_epi32(
                        _mm256_i32gather_epi32(bits, _mm256_andnot_si256(three, at[k]), 1),
                        _mm256_slli_epi32(_mm256_and_si256(at[k], three), 3));
                    tap[k] = _mm256_slli_epi32(tap[k], 24);
                } else {
                    tap[k] = _mm256_i32gather_epi32(bits, at[k], 1);
                }
            }
        }
        __m256i br[4], ga[4]; // each tap's pairs
        for (int k = 0; k < 4; ++k) {
            br[k] = _mm256_and_si256(tap[k], pairBytes);
            ga[k] = _mm256_and_si256(_mm256_srli_epi32(tap[k], 8), pairBytes);
        }
        const __m256i texel[2] = {
            Lerp16(Lerp16(br[0], br[1], ws), Lerp16(br[2], br[3], ws), wt),
            f.format == D3D9_FMT_X8R8G8B8
                ? _mm256_or_si256(_mm256_and_si256(Lerp16(Lerp16(ga[0], ga[1], ws),
                                                          Lerp16(ga[2], ga[3], ws), wt),
                                                   _mm256_set1_epi32(0xFFFF)),
                                  _mm256_set1_epi32(0x00FF0000))
                : Lerp16(Lerp16(ga[0], ga[1], ws), Lerp16(ga[2], ga[3], ws), wt)};
        __m256i result[2] = {texel[0], texel[1]};
        if (!texelOnly) {
            __m256i channel[4]; // r, g, b, a bytes in 32-bit lanes
            for (int c = 0; c < 4; ++c)
                channel[c] = _mm256_min_epi32(
                    _mm256_max_epi32(_mm256_srai_epi32(plane[D3D9_FIXED_R + c], 16), zero), top);
            const __m256i diffuse[2] = {
                _mm256_or_si256(channel[2], _mm256_slli_epi32(channel[0], 16)),
                _mm256_or_si256(channel[1], _mm256_slli_epi32(channel[3], 16))};
            for (int p = 0; p < 2; ++p)
                result[p] = Mul255x16(Pick(operand[0], p, diffuse[p], texel[p]),
                                      Pick(operand[1], p, diffuse[p], texel[p]));
        }
        const __m256i packed = _mm256_or_si256(result[0], _mm256_slli_epi32(result[1], 8));
        if (count - done >= 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), packed);
        else
            _mm256_maskstore_epi32(
                reinterpret_cast<int*>(out + done),
                _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(count - done)),
                                   laneIndex),
                packed);
        for (int p = 0; p < D3D9_FIXED_PLANES; ++p)
            plane[p] = _mm256_add_epi32(plane[p], step8[p]);
    }
    return count;
}

std::atomic<bool> s_fixedInterface{true};

} // namespace

bool ID3d9FixedFits(const D3d9FixedInterface& f, int32_t x1, int32_t y1) {
    for (int p = 0; p < D3D9_FIXED_PLANES; ++p) {
        if (std::abs(f.stepX[p]) >= MOST_STEP || std::abs(f.stepY[p]) >= MOST_STEP)
            return false;
        for (int32_t x : {f.x0, x1})
            for (int32_t y : {f.y0, y1})
                if (std::abs(PlaneAt(f, p, x, y)) >= MOST_VALUE)
                    return false;
    }
    return true;
}

uint32_t ID3d9FixedColor(const D3d9FixedInterface& f, int32_t x, int32_t y) {
    const int64_t s = PlaneAt(f, D3D9_FIXED_S, x, y), t = PlaneAt(f, D3D9_FIXED_T, x, y);
    const uint32_t ws = static_cast<uint32_t>(s >> 8) & 0xFF;
    const uint32_t wt = static_cast<uint32_t>(t >> 8) & 0xFF;
    const uint32_t columnA = Place(s >> 16, f.maskX, f.clampU);
    const uint32_t columnB = Place((s >> 16) + 1, f.maskX, f.clampU);
    const uint32_t rowA = Place(t >> 16, f.maskY, f.clampV);
    const uint32_t rowB = Place((t >> 16) + 1, f.maskY, f.clampV);
    const uint32_t taps[4] = {Tap(f, columnA, rowA), Tap(f, columnB, rowA), Tap(f, columnA, rowB),
                              Tap(f, columnB, rowB)};
    constexpr int SHIFTS[4] = {16, 8, 0, 24}; // r, g, b, a in the word
    uint32_t packed = 0;
    for (int c = 0; c < 4; ++c) {
        auto channel = [&](int k) { return (taps[k] >> SHIFTS[c]) & 0xFF; };
        const uint32_t texel =
            c == 3 && f.format == D3D9_FMT_X8R8G8B8
                ? 255
                : Lerp(Lerp(channel(0), channel(1), ws), Lerp(channel(2), channel(3), ws), wt);
        const uint32_t diffuse = static_cast<uint32_t>(
            std::clamp<int64_t>(PlaneAt(f, D3D9_FIXED_R + c, x, y) >> 16, 0, 255));
        uint32_t operand[2];
        for (int k = 0; k < 2; ++k)
            operand[k] = f.pick[k][c] == D3D9_FIXED_DIFFUSE ? diffuse
                         : f.pick[k][c] == D3D9_FIXED_TEXEL ? texel
                                                            : f.constant[k][c];
        packed |= Mul255(operand[0], operand[1]) << SHIFTS[c];
    }
    return packed;
}

void ID3d9FixedColors(const D3d9FixedInterface& f, int32_t x, int32_t y, uint32_t count,
                      uint32_t* out, bool wide) {
    static const bool s_avx2 = __builtin_cpu_supports("avx2");
    bool flat = true; // no plane changes along the row: every pixel is the first one's
    for (int p = 0; p < D3D9_FIXED_PLANES; ++p)
        flat = flat && f.stepX[p] == 0;
    if (flat && wide && count > 0) {
        std::fill(out, out + count, ID3d9FixedColor(f, x, y));
        return;
    }
    uint32_t done = wide && s_avx2 ? FixedColorsAvx2(f, x, y, count, out) : 0;
    for (; done < count; ++done)
        out[done] = ID3d9FixedColor(f, x + static_cast<int32_t>(done), y);
}

void ID3d9UseFixedInterface(bool fixed) {
    s_fixedInterface = fixed;
}

bool ID3d9FixedInterfaceOn() {
    return s_fixedInterface;
}

#undef HV_WIDE
