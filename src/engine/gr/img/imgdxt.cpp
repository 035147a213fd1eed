// The DXT block codec. Colour end points are fitted in a fixed-point luma/chroma space: a
// least-squares line gives the start pair, then single 565 fields are nudged while the match
// error falls. Everything but the line fit is integer arithmetic, so blocks are bit-exact.
#include "engine/gr/img/imgdxt.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgdxtint.h"
#include "engine/gr/img/imgprec.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX2 code needs per-function target attributes and __builtin_cpu_supports, so it is built
// only for 64-bit x86 under compilers that define __GNUC__. Whether it then runs is decided at run
// time by ImgDxtPathRuns.
#define HV_DXT_AVX2 1
#endif

namespace {

// 4-bit alpha n replicated to 8 bits in the alpha byte.
const uint32_t g_dxtAlphaExpand[16] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000,
};

// Scaled by the number of opaque pixels before use. One grey level is 65793 in Y, counted twice,
// plus 1 each in Cb and Cr, so 131588; the limit is thus an average of just under four grey levels
// a pixel.
constexpr uint32_t ERROR_PER_PIXEL = 524288; // 2^19: close enough to stop refining
// Once the list is full the search goes on, but new pairs are no longer recorded and may be
// matched again.
constexpr unsigned TRIED_PAIRS = 64;         // end point pairs one block remembers

uint32_t Blue(uint32_t p) {
    return p & 0xFF;
}
uint32_t Green(uint32_t p) {
    return (p >> 8) & 0xFF;
}
uint32_t Red(uint32_t p) {
    return (p >> 16) & 0xFF;
}
uint32_t Alpha(uint32_t p) {
    return p >> 24;
}
// Channels are not masked, so a value above 255 would spill into the next byte; callers round or
// clamp first.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Colour palette of two 565 end points, alpha bytes 0. Three-colour mode when c0 <= c1.
void BuildColorPalette(uint32_t palette[4], uint32_t c0, uint32_t c1) {
    // The top field is shifted down but not masked, so c0 and c1 must hold nothing above bit 15.
    uint32_t r0 = EQ_UP(8, 5, c0 >> 11), g0 = EQ_UP(8, 6, (c0 >> 5) & 0x3F),
             b0 = EQ_UP(8, 5, c0 & 0x1F);
    uint32_t r1 = EQ_UP(8, 5, c1 >> 11), g1 = EQ_UP(8, 6, (c1 >> 5) & 0x3F),
             b1 = EQ_UP(8, 5, c1 & 0x1F);
    palette[0] = Pack(r0, g0, b0, 0);
    palette[1] = Pack(r1, g1, b1, 0);
    // The order of the end points is itself the mode flag, which is why encoders must order the
    // pair before storing it. With red 255 and 0, entries 2 and 3 get (510 + 1) / 3 = 170 and (255
    // + 1) / 3 = 85.
    if (c0 > c1) {
        palette[2] = Pack((2 * r0 + r1 + 1) / 3, (2 * g0 + g1 + 1) / 3, (2 * b0 + b1 + 1) / 3, 0);
        palette[3] = Pack((r0 + 2 * r1 + 1) / 3, (g0 + 2 * g1 + 1) / 3, (b0 + 2 * b1 + 1) / 3, 0);
    } else {
        // Equal end points land here too, and the midpoint then equals both of them, so all four
        // entries carry the same colour.
        palette[2] = Pack((r0 + r1 + 1) / 2, (g0 + g1 + 1) / 2, (b0 + b1 + 1) / 2, 0);
        palette[3] = palette[2];
    }
}

void BuildAlphaPalette(uint32_t alphas[8], uint32_t a0, uint32_t a1) {
    alphas[0] = a0;
    alphas[1] = a1;
    // Eight evenly spaced levels, with both ends included. For 255 and 0, entry 2 is (6 * 255 + 3)
    // / 7 = 219 and entry 7 is (255 + 3) / 7 = 36.
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k)
            alphas[1 + k] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        // Six levels plus exact 0 and 255, so clear and solid pixels do not have to stretch the
        // ramp. For 0 and 255 the inner entries are 51, 102, 153 and 204.
        for (uint32_t k = 1; k <= 4; ++k)
            alphas[1 + k] = ((5 - k) * a0 + k * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

// Alpha of each pixel from an interpolated alpha block.
void DecodeAlphas(uint32_t out[16], const uint8_t* block) {
    uint32_t alphas[8];
    BuildAlphaPalette(alphas, block[0], block[1]);
    // Shifting out the two end point bytes leaves 48 bits, three for each pixel with pixel 0
    // lowest.
    uint64_t bits = LoadU64(block) >> 16;
    for (unsigned i = 0; i < 16; ++i)
        out[i] = alphas[(bits >> (3 * i)) & 7];
}

void Premultiply(uint32_t pixels[16]) {
    for (unsigned i = 0; i < 16; ++i) {
        uint32_t a = Alpha(pixels[i]);
        pixels[i] = Pack((Red(pixels[i]) * a + 128) / 255, (Green(pixels[i]) * a + 128) / 255,
                         (Blue(pixels[i]) * a + 128) / 255, a);
    }
}

// The divisor must not be 0. A channel larger than its alpha would pass 255, so the result is
// capped: 200 over alpha 100 gives 510 and returns 255, while 50 over 100 gives 128.
uint32_t Divide(uint32_t c, uint32_t a) {
    uint32_t v = (c * 255 + a / 2) / a;
    return v < 255 ? v : 255;
}

// Channels divided by alpha; alpha 0 pixels stay as they are or turn black as asked.
void Unpremultiply(uint32_t pixels[16], bool zeroWhenClear) {
    for (unsigned i = 0; i < 16; ++i) {
        uint32_t a = Alpha(pixels[i]);
        // Nothing can be divided by alpha 0. The decoder keeps such colours, while the intensity
        // encoder asks for black.
        if (!a) {
            if (zeroWhenClear)
                pixels[i] = 0;
            continue;
        }
        pixels[i] = Pack(Divide(Red(pixels[i]), a), Divide(Green(pixels[i]), a),
                         Divide(Blue(pixels[i]), a), a);
    }
}

struct Ycc {
    uint32_t c[3]; // Y, Cb, Cr, each 0 to 16777215
};

Ycc ToYcc(uint32_t pixel) {
    uint32_t r = Red(pixel), g = Green(pixel), b = Blue(pixel);
    // The unsigned subtractions may wrap on the way, but the bias 8388480 = 255 * 32896 is exactly
    // the largest amount the negative weights can take away. The final values therefore come back
    // to 0 or more, and the weights top out at 16777215.
    return {{13992 * r + 47053 * g + 4748 * b, 32897 * b - 7540 * r - 25356 * g + 8388480,
             32897 * r - 29881 * g - 3015 * b + 8388480}};
}

uint32_t ClampInt255(int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : uint32_t(v);
}

// Back to 8-bit RGB; >> 32 of the signed products floors.
void FromYcc(const Ycc& ycc, uint32_t* r, uint32_t* g, uint32_t* b) {
    // The sums must be signed and 64 bits wide, because they overshoot at both ends. For black the
    // red sum is -11112064, which shifts to -1, and for white it shifts to 256; the clamp brings
    // these to 0 and 255.
    int64_t y = ycc.c[0], cb = ycc.c[1], cr = ycc.c[2];
    *r = ClampInt255((65536 * y + 103197 * cr - 865677082624LL) >> 32);
    *g = ClampInt255((65536 * y - 12272 * cb - 30688 * cr + 360378793984LL) >> 32);
    *b = ClampInt255((65536 * y + 121613 * cb - 1020160638976LL) >> 32);
}

uint32_t LineValue(double value) {
    // Written as a negated compare so that NaN also gives 0.
    if (!(value > 0.0))
        return 0;
    // Converting a double outside the range of uint32_t is undefined, and the fitted line can run
    // past the pixel values, so the upper end is capped before the cast.
    if (value >= 4294967295.0)
        return 0xFFFFFFFF;
    return uint32_t(value);
}

// Start pair: the ends of a least-squares line through the opaque pixels along the channel
// of largest extent (luma counted twice).
void FitEndpoints(Ycc* lowEnd, Ycc* highEnd, const Ycc ycc[16], uint32_t opaque, unsigned n) {
    // Needs at least one bit set in opaque, and n must be the number of set bits; with none, the
    // extents would wrap and the means would divide by 0.
    uint32_t lo[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, hi[3] = {0, 0, 0};
    for (unsigned i = 0; i < 16; ++i) {
        if (!(opaque & (1u << i)))
            continue;
        for (unsigned c = 0; c < 3; ++c) {
            if (ycc[i].c[c] < lo[c])
                lo[c] = ycc[i].c[c];
            if (ycc[i].c[c] > hi[c])
                hi[c] = ycc[i].c[c];
        }
    }
    // Luma is doubled to agree with the weights in Distance, so the axis chosen is the one that
    // matters most to the match error.
    uint64_t extent[3] = {2 * uint64_t(hi[0] - lo[0]), hi[1] - lo[1], hi[2] - lo[2]};
    unsigned k = 0;
    for (unsigned c = 1; c < 3; ++c) {
        // A tie keeps the earlier channel, so Y wins over chroma of the same extent.
        if (extent[c] > extent[k])
            k = c;
    }

    // The mean has to be known before the squared deviations, hence two passes over the pixels.
    double sumK = 0.0;
    for (unsigned i = 0; i < 16; ++i) {
        if (opaque & (1u << i))
            sumK += double(ycc[i].c[k]);
    }
    double meanK = sumK / n;
    double skk = 0.0;
    for (unsigned i = 0; i < 16; ++i) {
        if (opaque & (1u << i)) {
            double d = double(ycc[i].c[k]) - meanK;
            skk += d * d;
        }
    }
    // Along the fitted axis the ends are the real extremes; the other two channels are read off
    // the line at those positions.
    lowEnd->c[k] = lo[k];
    highEnd->c[k] = hi[k];
    for (unsigned j = 0; j < 3; ++j) {
        if (j == k)
            continue;
        double sumJ = 0.0, skj = 0.0;
        for (unsigned i = 0; i < 16; ++i) {
            if (!(opaque & (1u << i)))
                continue;
            sumJ += double(ycc[i].c[j]);
            // Only the axis value is centred. Its deviations sum to 0, so subtracting the mean of
            // channel j as well would not change the total.
            skj += (double(ycc[i].c[k]) - meanK) * double(ycc[i].c[j]);
        }
        double slope = 0.0;
        // A flat axis would divide by 0 or by almost nothing. The slope then stays 0 and both ends
        // get the plain mean of the channel, as they do when the slope is out of bounds.
        if (skk >= 1.0) {
            double s = skj / skk;
            if (s <= 100.0 && s >= -100.0)
                slope = s;
        }
        // Makes the line pass through both means. With axis values 0 and 100 and channel values 10
        // and 60, skk is 5000, skj 2500, the slope 0.5 and the offset (70 - 50) / 2 = 10, so the
        // ends come out as 10 and 60.
        double offset = (sumJ - slope * sumK) / n;
        lowEnd->c[j] = LineValue(slope * double(lo[k]) + offset);
        highEnd->c[j] = LineValue(slope * double(hi[k]) + offset);
    }
}

// Weighted sum of absolute differences, with luma counted twice. The largest value is 4 *
// 16777215, so a sum over 16 pixels stays below 2^30. The vector paths repeat this formula and
// must change together with it.
uint32_t Distance(const Ycc& a, const Ycc& b) {
    uint32_t d = 0;
    for (unsigned c = 0; c < 3; ++c) {
        uint32_t diff = a.c[c] > b.c[c] ? a.c[c] - b.c[c] : b.c[c] - a.c[c];
        d += c == 0 ? 2 * diff : diff;
    }
    return d;
}

// One end point pair and how well it matched. The indices hold two bits a pixel, pixel 0 lowest,
// and refer to the palette built from the end points in the order stored here. The search reads
// the sums of the best trial to decide which way to move a field.
struct ColorTrial {
    uint32_t endpoint[2];
    uint32_t indices;
    uint32_t error;
    int32_t sums[3]; // blue, green, red: pixel minus chosen entry
};

// The block's pixels as the matching loops read them: luma/chroma planes, and the channel
// sums the error sums start from.
struct BlockPlanes {
    Ycc ycc[16];
    // The 16-byte alignment is required by the aligned loads in MatchTrialOpaque.
    alignas(16) int32_t plane[3][16]; // Y, Cb, Cr of each pixel; all below 2^24
    int32_t channelSums[3];           // blue, green, red over all 16 pixels (used when all count)
};

void MatchTrialScalar(ColorTrial* trial, const uint32_t pixels[16], const Ycc ycc[16],
                      uint32_t opaque, const uint32_t palette[4], const Ycc entries[4],
                      unsigned choices) {

    // The trial storage is reused between pairs, so the accumulators must start from 0.
    trial->indices = 0;
    trial->error = 0;
    trial->sums[0] = trial->sums[1] = trial->sums[2] = 0;
    for (unsigned i = 0; i < 16; ++i) {
        if (!(opaque & (1u << i))) {
            // Index 3 is the transparent entry of three-colour mode. Such a pixel adds nothing to
            // the error or the sums, so hidden colours do not steer the search.
            trial->indices |= 3u << (2 * i);
            continue;
        }
        unsigned best = 0;
        uint32_t bestDist = Distance(ycc[i], entries[0]);
        for (unsigned e = 1; e < choices; ++e) {
            uint32_t d = Distance(ycc[i], entries[e]);
            // The strict compare keeps the lowest index on a tie. The vector paths follow the same
            // rule, otherwise their blocks would differ from the scalar ones.
            if (d < bestDist) {
                bestDist = d;
                best = e;
            }
        }
        trial->indices |= best << (2 * i);
        trial->error += bestDist;
        // A positive sum means the pixels are brighter than the entries chosen for them, so the
        // end points should move up in that channel.
        trial->sums[0] += int32_t(Blue(pixels[i])) - int32_t(Blue(palette[best]));
        trial->sums[1] += int32_t(Green(pixels[i])) - int32_t(Green(palette[best]));
        trial->sums[2] += int32_t(Red(pixels[i])) - int32_t(Red(palette[best]));
    }
}

#if defined(__SSE2__)

// Bit i of the low 16 bits moved to bit 2i.
uint32_t SpreadBits(uint32_t x) {
    // Each step halves the group size and opens a gap between the halves. For 0x000B the values
    // are 0x0B, 0x0B, 0x23 and then 0x45: bits 0, 1 and 3 have moved to 0, 2 and 6. Input bits
    // above 15 must be clear.
    x = (x | (x << 8)) & 0x00FF00FF;
    x = (x | (x << 4)) & 0x0F0F0F0F;
    x = (x | (x << 2)) & 0x33333333;
    return (x | (x << 1)) & 0x55555555;
}

// Adds neighbouring bits in pairs, then in nibbles, then in bytes. The last mask is five bits wide
// because the count can reach 16: 0xFFFF goes through 0xAAAA, 0x4444 and 0x0808 to 16. The input
// must fit 16 bits.
int32_t CountBits16(uint32_t x) {
    x = x - ((x >> 1) & 0x5555);
    x = (x & 0x3333) + ((x >> 2) & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return int32_t((x + (x >> 8)) & 0x1F);
}

// The trial from each pixel's choice, bit 0 in low and bit 1 in high (pixel i at bit i).
void FinishOpaqueTrial(ColorTrial* trial, const BlockPlanes& planes, const uint32_t palette[4],
                       uint32_t error, uint32_t low, uint32_t high) {
    trial->error = error;
    trial->indices = SpreadBits(low) | (SpreadBits(high) << 1);
    // The two masks split the pixels into four disjoint sets, one for each index. The complement
    // also sets the upper half of the word, so it is cut to 16 bits before counting.
    const int32_t picked[4] = {CountBits16(~(low | high) & 0xFFFF), CountBits16(low & ~high),
                               CountBits16(high & ~low), CountBits16(low & high)};
    int32_t taken[3] = {0, 0, 0};
    for (unsigned e = 0; e < 4; ++e) {
        taken[0] += picked[e] * int32_t(Blue(palette[e]));
        taken[1] += picked[e] * int32_t(Green(palette[e]));
        taken[2] += picked[e] * int32_t(Red(palette[e]));
    }
    // Sum of pixels minus sum of chosen entries equals the sum of the differences, which is what
    // the scalar loop adds up one pixel at a time. It holds only because channelSums covers the
    // same 16 pixels.
    for (unsigned c = 0; c < 3; ++c)
        trial->sums[c] = planes.channelSums[c] - taken[c];
}

// Every pixel opaque: four pixels a step, with the same integer distances and the same
// first-lowest choice as the scalar loop. Distances stay below 2^26, so signed compares
// order them. The error sums follow from how many pixels chose each entry.
void MatchTrialOpaque(ColorTrial* trial, const BlockPlanes& planes, const uint32_t palette[4],
                      const Ycc entries[4], unsigned choices) {
    __m128i entry[4][3];
    for (unsigned e = 0; e < choices; ++e)
        for (unsigned c = 0; c < 3; ++c)
            entry[e][c] = _mm_set1_epi32(int32_t(entries[e].c[c]));
    uint32_t low = 0, high = 0; // bit 0 and bit 1 of each pixel's choice, pixel i at bit i
    __m128i error = _mm_setzero_si128();
    for (unsigned group = 0; group < 16; group += 4) {
        __m128i channel[3];
        for (unsigned c = 0; c < 3; ++c)
            channel[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(planes.plane[c] + group));
        auto distance = [&](unsigned e) {
            __m128i sum = _mm_setzero_si128();
            for (unsigned c = 0; c < 3; ++c) {
                const __m128i diff = _mm_sub_epi32(channel[c], entry[e][c]);
                // SSE2 has no 32-bit absolute value. The sign is 0 or -1, and flipping the bits
                // and subtracting -1 negates: -5 becomes 4, then 5.
                const __m128i sign = _mm_srai_epi32(diff, 31);
                const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(diff, sign), sign);
                sum = _mm_add_epi32(sum, c == 0 ? _mm_add_epi32(magnitude, magnitude) : magnitude);
            }
            return sum;
        };
        __m128i bestDist = distance(0);
        __m128i best = _mm_setzero_si128();
        for (unsigned e = 1; e < choices; ++e) {
            const __m128i d = distance(e);
            const __m128i closer = _mm_cmplt_epi32(d, bestDist);
            // Selects by mask in place of a blend: lanes that are closer take the new distance,
            // the rest keep the old one.
            bestDist = _mm_or_si128(_mm_and_si128(closer, d), _mm_andnot_si128(closer, bestDist));
            best = _mm_or_si128(_mm_and_si128(closer, _mm_set1_epi32(int32_t(e))),
                                _mm_andnot_si128(closer, best));
        }
        error = _mm_add_epi32(error, bestDist);
        // Moves bit 0 of each index into the sign position, where movemask gathers four of them at
        // once; a shift by 30 does the same for bit 1.
        low |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(best, 31)))) << group;
        high |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(best, 30)))) << group;
    }
    // Each lane has added up four pixels, so the four together give the error of the whole block
    // without overflow.
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), error);
    FinishOpaqueTrial(trial, planes, palette, lanes[0] + lanes[1] + lanes[2] + lanes[3], low, high);
}

#endif

#if defined(HV_DXT_AVX2)

__attribute__((target("avx2"))) inline __m256i DistanceAvx2(const __m256i channel[3],
                                                            const __m256i entry[3]) {
    // The luma term is added twice below, which keeps the weights equal to those of Distance.
    const __m256i y = _mm256_abs_epi32(_mm256_sub_epi32(channel[0], entry[0]));
    const __m256i cb = _mm256_abs_epi32(_mm256_sub_epi32(channel[1], entry[1]));
    const __m256i cr = _mm256_abs_epi32(_mm256_sub_epi32(channel[2], entry[2]));
    return _mm256_add_epi32(_mm256_add_epi32(y, y), _mm256_add_epi32(cb, cr));
}

__attribute__((target("avx2"))) inline __m128i MixAvx2(__m128i r, __m128i g, __m128i b, int32_t kr,
                                                       int32_t kg, int32_t kb, int32_t offset) {
    // The multiply keeps the low 32 bits, so negative weights work here as the wrapping unsigned
    // arithmetic does in ToYcc.
    const __m128i rg = _mm_add_epi32(_mm_mullo_epi32(r, _mm_set1_epi32(kr)),
                                     _mm_mullo_epi32(g, _mm_set1_epi32(kg)));
    return _mm_add_epi32(
        rg, _mm_add_epi32(_mm_mullo_epi32(b, _mm_set1_epi32(kb)), _mm_set1_epi32(offset)));
}

// Each palette entry's blue, green and red, and its Y, Cb and Cr as ToYcc gives them, entry e
// in lane e.
__attribute__((target("avx2"))) inline void EntriesAvx2(__m128i bgr[3], __m128i ycc[3],
                                                        __m128i words) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    bgr[0] = _mm_and_si128(words, byte);
    bgr[1] = _mm_and_si128(_mm_srli_epi32(words, 8), byte);
    bgr[2] = _mm_and_si128(_mm_srli_epi32(words, 16), byte);
    // These weights and biases must stay identical to those in ToYcc, because the pixel planes
    // they are compared with come from there.
    ycc[0] = MixAvx2(bgr[2], bgr[1], bgr[0], 13992, 47053, 4748, 0);
    ycc[1] = MixAvx2(bgr[2], bgr[1], bgr[0], -7540, -25356, 32897, 8388480);
    ycc[2] = MixAvx2(bgr[2], bgr[1], bgr[0], 32897, -29881, -3015, 8388480);
}

// The opaque match eight pixels a step, for processors with AVX2, BMI2 and POPCNT: absolute
// values, minimum and blend in one instruction each, bits spread by deposit. Same distances,
// same first-lowest choice. No function of the default target is called inside: a call out
// with the wide registers in use stalls on the switch between the two instruction encodings.
// The palette comes in four values, not an array: one wide load of words just stored one by
// one would wait for the stores to retire.
__attribute__((target("avx2,bmi2,popcnt"))) void
MatchTrialOpaqueAvx2(ColorTrial* trial, const BlockPlanes& planes, uint32_t entry0, uint32_t entry1,
                     uint32_t entry2, uint32_t entry3, unsigned choices) {
    __m128i bgr[3], ycc[3];
    EntriesAvx2(bgr, ycc,
                _mm_setr_epi32(int32_t(entry0), int32_t(entry1), int32_t(entry2), int32_t(entry3)));
    __m256i entry[4][3];
    // Copies lane e of each channel to all eight lanes. The upper half of the widened register is
    // undefined, but e is at most 3, so it is not read.
    for (unsigned e = 0; e < choices; ++e)
        for (unsigned c = 0; c < 3; ++c)
            entry[e][c] = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(ycc[c]),
                                                      _mm256_set1_epi32(int32_t(e)));
    uint32_t low = 0, high = 0; // bit 0 and bit 1 of each pixel's choice, pixel i at bit i
    __m256i error = _mm256_setzero_si256();
    for (unsigned group = 0; group < 16; group += 8) {
        __m256i channel[3];
        // The planes are aligned to 16 bytes only, so the 32-byte loads must be the unaligned
        // kind.
        for (unsigned c = 0; c < 3; ++c)
            channel[c] =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes.plane[c] + group));
        __m256i bestDist = DistanceAvx2(channel, entry[0]);
        __m256i best = _mm256_setzero_si256();
        for (unsigned e = 1; e < choices; ++e) {
            const __m256i d = DistanceAvx2(channel, entry[e]);
            // Greater-than with the operands turned round is the same strict test as in the other
            // paths, so a tie keeps the earlier entry.
            const __m256i closer = _mm256_cmpgt_epi32(bestDist, d);
            bestDist = _mm256_min_epi32(bestDist, d);
            // The blend works on bytes, but each lane of the mask is all ones or all zeros, so
            // whole indices are moved.
            best = _mm256_blendv_epi8(best, _mm256_set1_epi32(int32_t(e)), closer);
        }
        error = _mm256_add_epi32(error, bestDist);
        low |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(best, 31))))
               << group;
        high |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(best, 30))))
                << group;
    }
    // Folds eight lanes into one: the upper half is added to the lower, then the swapped 64-bit
    // halves, then the swapped neighbours.
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(error), _mm256_extracti128_si256(error, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    trial->error = uint32_t(_mm_cvtsi128_si32(sum));
    // Deposits bit i of low at bit 2i and bit i of high at bit 2i + 1, the index layout the block
    // stores.
    trial->indices = _pdep_u32(low, 0x55555555) | _pdep_u32(high, 0xAAAAAAAA);
    // Pixels that chose each entry, entry e in lane e; the error sums follow from them. Counts
    // and channels fit the low 16 bits of a lane, so a 16-bit multiply-add is an exact and
    // shorter product on the search's critical path.
    const __m128i picked =
        _mm_setr_epi32(16 - _mm_popcnt_u32(low | high), _mm_popcnt_u32(low & ~high),
                       _mm_popcnt_u32(high & ~low), _mm_popcnt_u32(low & high));
    const __m128i blueGreen =
        _mm_hadd_epi32(_mm_madd_epi16(picked, bgr[0]), _mm_madd_epi16(picked, bgr[1]));
    const __m128i red = _mm_hadd_epi32(_mm_madd_epi16(picked, bgr[2]), _mm_setzero_si128());
    // The second horizontal add completes the totals and leaves blue, green and red in lanes 0, 1
    // and 2, the order of the sums array.
    const __m128i taken = _mm_hadd_epi32(blueGreen, red);
    trial->sums[0] = planes.channelSums[0] - _mm_cvtsi128_si32(taken);
    trial->sums[1] = planes.channelSums[1] - _mm_extract_epi32(taken, 1);
    trial->sums[2] = planes.channelSums[2] - _mm_extract_epi32(taken, 2);
}

#endif

void MatchTrial(ColorTrial* trial, const uint32_t pixels[16], const BlockPlanes& planes,
                uint32_t opaque, bool transparent, unsigned path) {
    uint32_t c0 = trial->endpoint[0], c1 = trial->endpoint[1];
    // Equal end points are exempt, since they decode in three-colour mode whatever the block
    // needs. That does no harm to an opaque block: all entries match, ties go to index 0, and the
    // transparent index 3 is not picked.
    if (c0 != c1)
        ASSERTMSG((c0 > c1) == !transparent, "(endpoint[0] > endpoint[1]) == (!transparent)");
    uint32_t palette[4];
    BuildColorPalette(palette, c0, c1);
    // With transparent pixels in the block, entry 3 is reserved for them and opaque pixels may use
    // only the first three.
    const unsigned choices = transparent ? 3 : 4;
#if defined(HV_DXT_AVX2)
    // The vector paths handle fully opaque blocks only; a block with any transparent pixel falls
    // through to the scalar loop on every path. This call comes before the entries are converted
    // because the AVX2 code converts the palette itself.
    if (path == DXT_PATH_AVX2 && opaque == 0xFFFF) {
        MatchTrialOpaqueAvx2(trial, planes, palette[0], palette[1], palette[2], palette[3],
                             choices);
        return;
    }
#endif
    Ycc entries[4];
    for (unsigned e = 0; e < 4; ++e)
        entries[e] = ToYcc(palette[e]);
#if defined(__SSE2__)
    if (path != DXT_PATH_SCALAR && opaque == 0xFFFF) {
        MatchTrialOpaque(trial, planes, palette, entries, choices);
        return;
    }
#else
    (void)path;
#endif
    MatchTrialScalar(trial, pixels, planes.ycc, opaque, palette, entries, choices);
}

uint32_t To565(uint32_t pixel) {
    return (EQ_DN(5, 8, Red(pixel)) << 11) | (EQ_DN(6, 8, Green(pixel)) << 5) |
           EQ_DN(5, 8, Blue(pixel));
}

void OrderPair(uint32_t* first, uint32_t* second, bool transparent) {
    // An opaque block needs first > second for four colours, a block with transparent pixels first
    // <= second. Swapping is free at this point because the indices are matched afterwards.
    if ((*first > *second) != !transparent)
        std::swap(*first, *second);
}

// Interpolated alpha block of 16 alpha values.
void EncodeAlphaValues(uint32_t words[2], const uint32_t alpha[16]) {
    // Maps a position on the ramp, counted from the minimum, to its code. The minimum is end point
    // 1 and the maximum end point 0, so the inner codes run backwards.
    static const uint32_t remap8[] = {1, 7, 6, 5, 4, 3, 2, 0};
    // The same for the six-level ramp, where end point 0 is the low end and the inner codes run
    // upwards.
    static const uint32_t remap6[] = {0, 2, 3, 4, 5, 1};
    // lo and hi leave out 0 and 255 respectively, as the six-level mode has codes of its own for
    // those; mn and mx are the true extremes.
    uint32_t lo = 255, hi = 0, mn = 255, mx = 0;
    for (unsigned i = 0; i < 16; ++i) {
        uint32_t v = alpha[i];
        if (v && v < lo)
            lo = v;
        if (v != 255 && v > hi)
            hi = v;
        if (v < mn)
            mn = v;
        if (v > mx)
            mx = v;
    }
    uint32_t a0, a1;
    uint64_t indices = 0;
    // Compares the step sizes (mx - mn) / 7 and (hi - lo) / 5 without dividing and takes the finer
    // ramp. Alphas from 100 to 150 give 250 <= 350 and use eight levels; one added 0 makes it 750
    // > 350 and selects six. The test lo < hi also ensures that range is not 0.
    if (lo < hi && 5 * (mx - mn) <= 7 * (hi - lo)) {
        a0 = mx;
        a1 = mn;
        uint32_t range = mx - mn;
        for (unsigned i = 0; i < 16; ++i) {
            // range / 14 is half a step, for rounding. With 100 to 170 and alpha 114 this is (5 +
            // 14) * 7 / 70 = 1, hence code 7, which decodes to 110. The maximum gives 75 * 7 / 70
            // = 7, the last table slot.
            uint32_t index = (range / 14 + alpha[i] - mn) * 7 / range;
            ASSERTMSG(index < sizeof(remap8) / sizeof(remap8[0]), "index < arrsize(remapTable)");
            indices |= uint64_t(remap8[index]) << (3 * i);
        }
    } else {
        // Keeps e below f and f within a byte even if the block holds one value or nothing but 0
        // and 255. This selects six-level mode and keeps the divisor above 0. All pixels at 100
        // give the pair 100 and 101, with code 0 throughout.
        uint32_t e = lo < 254 ? lo : 254;
        uint32_t f = hi > e + 1 ? hi : e + 1;
        a0 = e;
        a1 = f;
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t v = alpha[i], code;
            if (v == 0) {
                code = 6;
            } else if (v == 255) {
                code = 7;
            } else {
                // Rounds to the nearest fifth, as above. For the pair 100 and 150, alpha 130 gives
                // (5 + 30) * 5 / 50 = 3, hence code 4, which decodes to 130.
                uint32_t index = ((f - e) / 10 + v - e) * 5 / (f - e);
                ASSERTMSG(index <= 5, "index <= 5");
                code = remap6[index];
            }
            indices |= uint64_t(code) << (3 * i);
        }
    }
    uint64_t block = a0 | (a1 << 8) | (indices << 16);
    words[0] = uint32_t(block);
    words[1] = uint32_t(block >> 32);
}

void EncodeExplicitValues(uint32_t words[2], const uint32_t alpha[16]) {
    // The nibbles are merged in with OR, so both words must be cleared first.
    words[0] = words[1] = 0;
    for (unsigned i = 0; i < 16; ++i)
        words[i / 8] |= ((alpha[i] * 15 + 128) / 255) << (4 * (i % 8));
}

void StoreWords(uint8_t block[8], const uint32_t words[2]) {
    StoreU32(block, words[0]);
    StoreU32(block + 4, words[1]);
}

} // namespace

void ImgDxtDecodeBlock(uint32_t pixels[16], const uint8_t* block, unsigned alphaEnc,
                       unsigned colorKind) {
    if (alphaEnc < 1 || alphaEnc > 3)
        FATAL("No valid case for switch variable 'alphaEnc'");
    // One-bit blocks are 8 bytes of colour; the other two kinds put 8 bytes of alpha in front of
    // it.
    const uint8_t* colorBlock = alphaEnc == 1 ? block : block + 8;
    uint32_t palette[4] = {0, 0, 0, 0};
    uint32_t indices = 0;
    // For alpha only, the colour half is not read, and the zero palette and indices make every
    // pixel black.
    if (colorKind != DXT_COLOR_ALPHA_ONLY) {
        uint32_t c0 = LoadU16(colorBlock), c1 = LoadU16(colorBlock + 2);
        BuildColorPalette(palette, c0, c1);
        indices = LoadU32(colorBlock + 4);
        if (alphaEnc == 1) {
            for (unsigned e = 0; e < 4; ++e)
                palette[e] |= 0xFF000000;
            // Index 3 of a three-colour block is transparent: only its alpha is cleared, the
            // colour stays the midpoint.
            if (c0 <= c1)
                palette[3] &= 0x00FFFFFF;
        }
    }

    if (alphaEnc == 1) {
        for (unsigned i = 0; i < 16; ++i)
            pixels[i] = palette[(indices >> (2 * i)) & 3];
    } else if (alphaEnc == 2) {
        // The palette still has alpha bytes of 0 here, so the alpha can simply be ORed in.
        uint32_t nibbles[2] = {LoadU32(block), LoadU32(block + 4)};
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t n = (nibbles[i / 8] >> (4 * (i % 8))) & 0xF;
            pixels[i] = palette[(indices >> (2 * i)) & 3] | g_dxtAlphaExpand[n];
        }
    } else {
        uint32_t alpha[16];
        DecodeAlphas(alpha, block);
        for (unsigned i = 0; i < 16; ++i)
            pixels[i] = palette[(indices >> (2 * i)) & 3] | (alpha[i] << 24);
    }

    if (colorKind == DXT_COLOR_PREMULTIPLIED) {
        Unpremultiply(pixels, false);
    } else if (colorKind == DXT_COLOR_INTENSITY) {
        // Undoes the intensity encoding: colour is multiplied back by the stored maximum, and the
        // pixel is returned opaque because its alpha only carried that scale.
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t a = Alpha(pixels[i]);
            pixels[i] = Pack((Red(pixels[i]) * a + 128) / 255, (Green(pixels[i]) * a + 128) / 255,
                             (Blue(pixels[i]) * a + 128) / 255, 255);
        }
    }
}

// Alpha words come first, colour words after them, and wordCount receives the number written, up
// to four. The pixels array is working storage: intensity and premultiplied kinds overwrite it.
void ImgDxtEncodeBlock(uint32_t words[4], unsigned* wordCount, uint32_t pixels[16],
                       unsigned alphaEnc, unsigned colorKind) {
    ASSERT(alphaEnc <= DXT_ALPHA_INTERPOLATED);
    ASSERT(colorKind <= DXT_COLOR_ALPHA_ONLY);
    if (colorKind == DXT_COLOR_INTENSITY) {
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t r = Red(pixels[i]), g = Green(pixels[i]), b = Blue(pixels[i]);
            // The largest channel becomes the alpha and colour is later divided by it, which
            // spreads dim colours over the full 565 range. With undisturbed alpha, (200, 100, 50)
            // becomes (255, 128, 64) with alpha 200.
            uint32_t m = r > g ? r : g;
            m = m > b ? m : b;
            pixels[i] = (pixels[i] & 0x00FFFFFF) | (m << 24);
        }
    }

    unsigned count = 0;
    uint32_t alpha[16];
    for (unsigned i = 0; i < 16; ++i)
        alpha[i] = Alpha(pixels[i]);
    if (alphaEnc == DXT_ALPHA_EXPLICIT) {
        EncodeExplicitValues(words, alpha);
        count = 2;
    } else if (alphaEnc == DXT_ALPHA_INTERPOLATED) {
        EncodeAlphaValues(words, alpha);
        count = 2;
    }
    if (colorKind == DXT_COLOR_ALPHA_ONLY) {
        *wordCount = count;
        return;
    }

    if (colorKind == DXT_COLOR_PREMULTIPLIED || colorKind == DXT_COLOR_INTENSITY) {
        // Colour is scaled by the alpha the decoder will see, not the alpha given.
        if (alphaEnc == DXT_ALPHA_EXPLICIT) {
            // Explicit alpha 100 is stored as nibble 6 and comes back as 0x66 = 102, so 102 is the
            // value to scale by.
            for (unsigned i = 0; i < 16; ++i) {
                uint32_t n = (words[i / 8] >> (4 * (i % 8))) & 0xF;
                pixels[i] = (pixels[i] & 0x00FFFFFF) | g_dxtAlphaExpand[n];
            }
        } else if (alphaEnc == DXT_ALPHA_INTERPOLATED) {
            uint8_t block[8];
            StoreWords(block, words);
            ImgDxtDecodeAlphaBlock(pixels, block);
        }
        if (colorKind == DXT_COLOR_PREMULTIPLIED)
            Premultiply(pixels);
        else
            Unpremultiply(pixels, true);
    }

    // A threshold of 0 makes all pixels count as opaque, so blocks with their own alpha part are
    // matched with four colours. One-bit blocks treat alpha below 128 as transparent.
    ImgDxtEncodeColor(words + count, pixels, alphaEnc == DXT_ALPHA_ONEBIT ? 128 : 0);
    *wordCount = count + 2;
}

void ImgDxtEncodeColor(uint32_t words[2], const uint32_t pixels[16], unsigned threshold) {
    // A function-local static is initialised once, so the processor is probed on the first call
    // only.
    static const unsigned s_path = ImgDxtFastestPath();
    ImgDxtEncodeColorPath(words, pixels, threshold, s_path);
}

bool ImgDxtPathRuns(unsigned path) {
    switch (path) {
    case DXT_PATH_SCALAR:
        return true;
    case DXT_PATH_SSE2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case DXT_PATH_AVX2:
#if defined(HV_DXT_AVX2)
        // All three features are required, because the AVX2 match also uses bit deposit and
        // population count instructions.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("popcnt");
#else
        return false;
#endif
    default:
        return false;
    }
}

unsigned ImgDxtFastestPath() {
    // The test happens before the decrement, so the body sees DXT_PATH_COUNT - 1 down to
    // DXT_PATH_SCALAR. The search relies on faster paths having higher values.
    for (unsigned path = DXT_PATH_COUNT; path-- > DXT_PATH_SCALAR;) {
        if (ImgDxtPathRuns(path))
            return path;
    }
    return DXT_PATH_SCALAR;
}

void ImgDxtEncodeColorPath(uint32_t words[2], const uint32_t pixels[16], unsigned threshold,
                           unsigned path) {
    ASSERT(ImgDxtPathRuns(path));
    uint32_t opaque = 0;
    unsigned n = 0;
    for (unsigned i = 0; i < 16; ++i) {
        if (Alpha(pixels[i]) >= threshold) {
            opaque |= 1u << i;
            ++n;
        }
    }
    // Must come before the line fit, which divides by n. The pair d - 1, d (or 0, 1 when d is 0)
    // is in ascending order and so selects three-colour mode, and all index bits set makes every
    // pixel transparent.
    if (!n) {
        uint32_t d = To565(pixels[0]);
        words[0] = d ? (d - 1) | (d << 16) : 0 | (1u << 16);
        words[1] = 0xFFFFFFFF;
        return;
    }
    bool transparent = n < 16;

    BlockPlanes planes;
    const Ycc* ycc = planes.ycc;
    planes.channelSums[0] = planes.channelSums[1] = planes.channelSums[2] = 0;
    for (unsigned i = 0; i < 16; ++i) {
        planes.ycc[i] = ToYcc(pixels[i]);
        for (unsigned c = 0; c < 3; ++c)
            planes.plane[c][i] = int32_t(planes.ycc[i].c[c]);
        planes.channelSums[0] += int32_t(Blue(pixels[i]));
        planes.channelSums[1] += int32_t(Green(pixels[i]));
        planes.channelSums[2] += int32_t(Red(pixels[i]));
    }
    Ycc lowEnd, highEnd;
    FitEndpoints(&lowEnd, &highEnd, ycc, opaque, n);

    uint32_t r, g, b;
    FromYcc(lowEnd, &r, &g, &b);
    // The low end rounds down and the high end rounds up, so the pair tends to enclose the fitted
    // line. A green of 100 becomes 24 as low end and 25 as high end.
    uint32_t first = ((r * 31 / 255) << 11) | ((g * 63 / 255) << 5) | (b * 31 / 255);
    FromYcc(highEnd, &r, &g, &b);
    uint32_t second =
        (((r * 31 + 254) / 255) << 11) | (((g * 63 + 254) / 255) << 5) | ((b * 31 + 254) / 255);
    // Distinct end points give the match a ramp to work with. Blue is the lowest field, so a full
    // 0x1F must step down; adding 1 would carry into green.
    if (first == second) {
        if ((second & 0x1F) == 0x1F)
            --first;
        else
            ++second;
    }
    OrderPair(&first, &second, transparent);

    // Indexed by field in the order blue, green, red, the same order as ColorTrial::sums.
    static const uint32_t steps[3] = {0x001, 0x020, 0x800};
    static const uint32_t masks[3] = {0x001F, 0x07E0, 0xF800};
    // The trial and the best so far trade places instead of being copied, and end points are
    // formed in registers: each field is read back only as it was stored, so no load waits
    // on a store it spans.
    ColorTrial slots[2];
    ColorTrial* trial = &slots[0];
    ColorTrial* best = &slots[1];
    // No block reaches this error, so the first trial becomes the best and the moves below start
    // from real sums.
    best->error = 0xFFFFFFFF;
    best->endpoint[0] = best->endpoint[1] = best->indices = 0;
    // A pair tried before cannot beat the best, which is at least as good as that pair was:
    // it is skipped without matching.
    uint32_t tried[TRIED_PAIRS];
    unsigned triedCount = 0;
    // Numbers the six moves: v / 2 is the field and v % 2 the end point. It advances when a move
    // is made and steps back if that move helped, so a useful move is repeated from the new best
    // and a failed one gives way to the next.
    unsigned v = 0;
    for (;;) {
        const uint32_t pair = first | (second << 16);
        const bool seen = std::find(tried, tried + triedCount, pair) != tried + triedCount;
        if (!seen && triedCount < TRIED_PAIRS)
            tried[triedCount++] = pair;
        if (!seen) {
            trial->endpoint[0] = first;
            trial->endpoint[1] = second;
            MatchTrial(trial, pixels, planes, opaque, transparent, path);
        }
        if (!seen && trial->error < best->error) {
            // After the swap, trial points at the old best, whose contents may be lost: MatchTrial
            // rewrites every field.
            std::swap(trial, best);
            if (best->error < n * ERROR_PER_PIXEL)
                break;
            if (v)
                --v;
        }
        unsigned field = v / 2;
        // The last move has failed as well. The loop ends because each improvement strictly lowers
        // an integer error, and without one v runs on to 6.
        if (field == 3)
            break;
        unsigned end = v % 2;
        uint32_t e = best->endpoint[end];
        uint32_t moved = best->sums[field] >= 1 ? e + steps[field] : e - steps[field];
        // The mask confines carry and borrow to the field. Blue 31 plus 1 wraps to 0 and leaves
        // green untouched; a wrapped value that matches worse is rejected like any other trial.
        const uint32_t nudged = (e & ~masks[field]) + (moved & masks[field]);
        first = end ? best->endpoint[0] : nudged;
        second = end ? nudged : best->endpoint[1];
        // A nudge can reverse the order of the pair and with it the palette mode, so the order is
        // restored before matching.
        OrderPair(&first, &second, transparent);
        ++v;
    }
    words[0] = best->endpoint[0] | (best->endpoint[1] << 16);
    words[1] = best->indices;
}

// Places each channel between two neighbouring field values, measured in twelfths, then picks the
// one palette entry that fits the average position. With threeColor the midpoint entry may be used
// as well.
void ImgDxtSolidBlock(uint32_t words[2], uint32_t color, bool threeColor) {
    // Channel order red, green, blue; field widths and shifts of the 565 word.
    static const unsigned bits[3] = {5, 6, 5};
    static const unsigned shifts[3] = {11, 5, 0};
    uint32_t x[3] = {Red(color), Green(color), Blue(color)};
    uint32_t p = 0, q = 0;
    unsigned sum = 0, w = 0;
    for (unsigned c = 0; c < 3; ++c) {
        unsigned drop = 8 - bits[c];
        // Expansion by bit replication, valid one past the top field value.
        auto expand = [&](uint32_t f) { return (f << drop) | (f >> (bits[c] - drop)); };
        // The largest field whose expansion does not exceed x.
        uint32_t lo = (x[c] - (x[c] >> bits[c])) >> drop;
        // For red 103 the neighbours are 12 and 13, expanding to 99 and 107, so t = 4 * 12 / 8 =
        // 6. At 255 the expansion of lo is exact and t is 0, so the value past the top of the
        // field is not used.
        uint32_t t = (x[c] - expand(lo)) * 12 / (expand(lo + 1) - expand(lo));
        uint32_t first, second;
        // The cuts at 1, 5 and 9 split the gap around 0, 1/3, 2/3 and 1. The end point nearer to x
        // goes into p, so every channel that varies lies in the first half from p to q.
        if (t <= 1) {
            first = second = lo;
        } else if (t <= 5) {
            first = lo;
            second = lo + 1;
        } else if (t <= 9) {
            first = lo + 1;
            second = lo;
        } else {
            first = second = lo + 1;
        }
        p |= first << shifts[c];
        q |= second << shifts[c];
        if (first != second) {
            // Distance from p in twelfths, whichever neighbour p took. Channels with equal ends
            // have no position and are left out of the average.
            sum += first == lo ? t : 12 - t;
            ++w;
        }
    }
    unsigned v = w ? (sum + w / 2) / w : 0;
    // Positions 5 and 6 are closest to the midpoint, and with w == 0 all entries are equal, so
    // three colours fit there.
    bool three = threeColor && (v == 5 || v == 6 || w == 0);
    // Four-colour mode needs unequal end points. The end that does not carry the colour is moved
    // by one, and v is set to select the other; 0xFFFF cannot go up, so there p is lowered
    // instead.
    if (!w && !three) {
        if (q == 0xFFFF) {
            --p;
            v = 12;
        } else {
            ++q;
            v = 0;
        }
    }
    uint32_t c0 = p, c1 = q;
    // Puts the pair in the order its mode requires. The position is measured from the first end
    // point, so swapping mirrors it.
    if (three ? !(p <= q) : !(p > q)) {
        c0 = q;
        c1 = p;
        v = 12 - v;
    }
    uint32_t index;
    if (three)
        index = 2;
    else if (v <= 1)
        index = 0;
    else if (v <= 5)
        index = 2;
    else if (v <= 9)
        index = 3;
    else
        index = 1;
    words[0] = c0 | (c1 << 16);
    // The multiplication repeats the 2-bit index for all 16 pixels; index 2 gives 0xAAAAAAAA.
    words[1] = index * 0x55555555u;
}

void ImgDxtSolidColorBlock(uint8_t block[8], uint32_t color, bool threeColor) {
    uint32_t words[2];
    ImgDxtSolidBlock(words, color, threeColor);
    StoreWords(block, words);
}

void ImgDxtSolidAlphaBlock(uint32_t words[2], unsigned alpha) {
    ASSERT(alpha <= 0xff);
    // With both end points equal to alpha, index 0 in every pixel decodes to exactly that value.
    words[0] = alpha | (alpha << 8);
    words[1] = 0;
}

void ImgDxtSolidAlphaBlock(uint8_t block[8], unsigned alpha) {
    uint32_t words[2];
    ImgDxtSolidAlphaBlock(words, alpha);
    StoreWords(block, words);
}

// Replaces only the alpha bytes and keeps the colours, which ImgDxtEncodeBlock depends on when it
// puts the decoded alpha back before scaling.
void ImgDxtDecodeAlphaBlock(uint32_t pixels[16], const uint8_t* alphaBlock) {
    uint32_t alpha[16];
    DecodeAlphas(alpha, alphaBlock);
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | (alpha[i] << 24);
}

void ImgDxtEncodeAlphaBlock(uint32_t words[2], const uint32_t pixels[16]) {
    uint32_t alpha[16];
    for (unsigned i = 0; i < 16; ++i)
        alpha[i] = Alpha(pixels[i]);
    EncodeAlphaValues(words, alpha);
}

void ImgDxtEncodeAlphaBlock(uint8_t block[8], const uint32_t pixels[16]) {
    uint32_t words[2];
    ImgDxtEncodeAlphaBlock(words, pixels);
    StoreWords(block, words);
}

void ImgDxtEncodeExplicitAlpha(uint32_t words[2], const uint32_t pixels[16]) {
    uint32_t alpha[16];
    for (unsigned i = 0; i < 16; ++i)
        alpha[i] = Alpha(pixels[i]);
    EncodeExplicitValues(words, alpha);
}

#undef HV_DXT_AVX2
