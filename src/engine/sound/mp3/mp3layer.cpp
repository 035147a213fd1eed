// The steps between the Huffman lines and the inverse MDCT: requantisation by band, the
// stereo processing (mid/side and intensity), the reordering of short blocks into subband
// order and the alias reduction of long blocks. Everything works on arrays of 576 lines
// bounded by the band tables; no value read from the stream indexes memory unchecked.
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3kernel.h"
#include "engine/sound/mp3/mp3tables.h"

namespace {

constexpr uint32_t MAX_MAGNITUDE = 8207;
constexpr float SQRT_HALF = 0.70710677f;

struct LayerTables {
    float power[MAX_MAGNITUDE + 1]; // |q|^(4/3)
    float halfSteps[256];           // 2^(-i/2)
    float doubleSteps[256];         // 2^(-2i)
    float globalGain[256];          // 2^((g - 210) / 4)
    float cs[8], ca[8];
    float ratioLeft[7], ratioRight[7];    // MPEG-1 intensity by position
    uint16_t reorder[MP3_BAND_ROWS][576]; // subband order <- window-by-window order, per band row
};

void BuildReorder(const Mp3BandTable& bands, uint16_t* reorder) {
    for (uint32_t b = 0; b < 13; ++b) {
        const uint32_t start = bands.shortBounds[b];
        const uint32_t width = bands.shortBounds[b + 1] - start;
        for (uint32_t w = 0; w < 3; ++w)
            for (uint32_t i = 0; i < width; ++i) {
                const uint32_t freq = start + i;
                const uint32_t target = freq / 6 * 18 + w * 6 + freq % 6;
                reorder[target] = (uint16_t)(3 * start + w * width + i);
            }
    }
}

const LayerTables& LayerTablesOf() {
    static const LayerTables* tables = [] {
        static LayerTables t;
        const double exponent = (double)(float)(4.0 / 3.0);
        for (uint32_t q = 0; q <= MAX_MAGNITUDE; ++q)
            t.power[q] = (float)std::pow((double)q, exponent);
        for (int i = 0; i < 256; ++i) {
            t.halfSteps[i] = (float)std::pow(2.0, -i / 2.0);
            t.doubleSteps[i] = (float)std::pow(2.0, -2.0 * i);
            t.globalGain[i] = (float)std::pow(2.0, (i - 210) / 4.0);
        }
        const double ci[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int i = 0; i < 8; ++i) {
            const double root = std::sqrt(1.0 + ci[i] * ci[i]);
            t.cs[i] = (float)(1.0 / root);
            t.ca[i] = (float)(ci[i] / root);
        }
        for (int p = 0; p < 6; ++p) {
            const double ratio = std::tan(p * 3.14159265358979323846 / 12);
            t.ratioLeft[p] = (float)(ratio / (1 + ratio));
            t.ratioRight[p] = (float)(1 / (1 + ratio));
        }
        t.ratioLeft[6] = 1.0f; // an infinite ratio: everything on the left
        t.ratioRight[6] = 0.0f;
        for (uint32_t row = 0; row < MP3_BAND_ROWS; ++row)
            BuildReorder(Mp3Bands(row / 3 == 1, row % 3, row / 3 == 2), t.reorder[row]);
        return &t;
    }();
    return *tables;
}

const Mp3BandTable& Bands(const Mp3Decoder* mp) {
    return Mp3Bands(mp->m_header.id, mp->m_header.sampleIndex, mp->m_header.is25);
}

uint32_t BandRow(const Mp3Decoder* mp) {
    return Mp3BandRow(mp->m_header.id, mp->m_header.sampleIndex, mp->m_header.is25);
}

inline __m128 Reverse(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Where short band b, window w, lies in window-by-window order.
uint32_t ShortStart(const Mp3BandTable& bands, uint32_t b, uint32_t w) {
    const uint32_t width = bands.shortBounds[b + 1] - bands.shortBounds[b];
    return 3 * bands.shortBounds[b] + w * width;
}

} // namespace

void Mp3PrepareLayerTables() {
    LayerTablesOf();
}

void Mp3Requantize(Mp3Decoder* mp, uint32_t gr, uint32_t ch, const uint16_t* quant, float* xr) {
    const LayerTables& t = LayerTablesOf();
    const Mp3Granule& g = mp->m_granule[gr][ch];
    const Mp3BandTable& bands = Bands(mp);
    const uint8_t* scaleLong = mp->m_scaleLong[gr][ch];
    const uint8_t(*scaleShort)[13] = mp->m_scaleShort[gr][ch];
    const uint32_t shift = 1 + g.scalefacScale;
    const float gain = t.globalGain[g.globalGain & 255];
    const uint32_t end = mp->m_nonZero[ch] < 576 ? mp->m_nonZero[ch] : 576;

    // Each line's factor by its band (a short band's lines by window), then the lines in one
    // pass. Lines no band reaches stay zero, as do those from `end` on.
    alignas(32) float factors[576];
    uint32_t longEnd = 576; // lines below it use long bands
    uint32_t firstShort = 0;
    if (Mp3IsShort(g)) {
        longEnd = g.mixedBlock ? bands.longBounds[8] : 0;
        firstShort = mp->m_header.id ? 3 : 4;
        if (!g.mixedBlock)
            firstShort = 0;
    }
    uint32_t longLines = 0; // lines 0 to longLines - 1 have a long band's factor
    for (uint32_t b = 0; b < 22 && bands.longBounds[b] < longEnd && bands.longBounds[b] < end;
         ++b) {
        const uint32_t pre = g.preflag ? Mp3Pretab(b) : 0;
        const float factor = gain * t.halfSteps[(shift * (scaleLong[b] + pre)) & 255];
        const uint32_t bandEnd = bands.longBounds[b + 1] < end ? bands.longBounds[b + 1] : end;
        for (uint32_t i = bands.longBounds[b]; i < bandEnd; ++i)
            factors[i] = factor;
        longLines = bandEnd;
    }
    if (longEnd == 576) {
        Mp3ScaleLines(quant, factors, t.power, MAX_MAGNITUDE, longLines, xr);
        memset(xr + longLines, 0, (576 - longLines) * sizeof(float));
        return;
    }
    // The short bands' lines follow each other, window by window, from the first one to the
    // granule's end.
    const uint32_t shortStart = 3 * bands.shortBounds[firstShort];
    const uint32_t shortEnd = end > shortStart ? end : shortStart;
    for (uint32_t b = firstShort; b < 13; ++b) {
        for (uint32_t w = 0; w < 3; ++w) {
            const float factor = gain * t.doubleSteps[g.subblockGain[w] & 7] *
                                 t.halfSteps[(shift * scaleShort[w][b]) & 255];
            const uint32_t start = ShortStart(bands, b, w);
            const uint32_t width = bands.shortBounds[b + 1] - bands.shortBounds[b];
            for (uint32_t i = start; i < start + width && i < end; ++i)
                factors[i] = factor;
        }
    }
    memset(xr, 0, 576 * sizeof(float));
    if (shortStart <= longLines) {
        const uint32_t lines = shortEnd > longLines ? shortEnd : longLines;
        Mp3ScaleLines(quant, factors, t.power, MAX_MAGNITUDE, lines, xr);
        return;
    }
    Mp3ScaleLines(quant, factors, t.power, MAX_MAGNITUDE, longLines, xr);
    if (shortEnd > shortStart)
        Mp3ScaleLines(quant + shortStart, factors + shortStart, t.power, MAX_MAGNITUDE,
                      shortEnd - shortStart, xr + shortStart);
}

namespace {

constexpr int32_t NOT_INTENSITY = -1;

bool AnyNonZero(const float* x, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i)
        if (x[i] != 0.0f)
            return true;
    return false;
}

// The long band holding channel 1's last non-zero line below `end`, or -1 when there is none.
int32_t LastLongBand(const Mp3BandTable& bands, const float* x1, uint32_t end) {
    for (uint32_t i = end; i-- > 0;)
        if (x1[i] != 0.0f) {
            int32_t b = 0;
            while (b < 21 && bands.longBounds[b + 1] <= i)
                ++b;
            return b;
        }
    return -1;
}

// Marks the lines of long bands first..last with their intensity position; band 21 takes
// band 20's position and illegal value.
void MarkLong(const Mp3Decoder* mp, uint32_t gr, const Mp3BandTable& bands, uint32_t first,
              uint32_t last, int32_t* pos) {
    for (uint32_t b = first; b <= last; ++b) {
        const uint32_t from = b < 21 ? b : 20;
        const uint32_t value = mp->m_scaleLong[gr][1][from];
        const uint32_t illegal = mp->m_header.id ? 7 : mp->m_illegalLong[from];
        if (value == illegal)
            continue;
        for (uint32_t i = bands.longBounds[b]; i < bands.longBounds[b + 1]; ++i)
            pos[i] = (int32_t)value;
    }
}

// The same for short bands first..12 of one window; band 12 takes band 11's.
void MarkShort(const Mp3Decoder* mp, uint32_t gr, const Mp3BandTable& bands, uint32_t w,
               uint32_t first, int32_t* pos) {
    for (uint32_t b = first; b < 13; ++b) {
        const uint32_t from = b < 12 ? b : 11;
        const uint32_t value = mp->m_scaleShort[gr][1][w][from];
        const uint32_t illegal = mp->m_header.id ? 7 : mp->m_illegalShort[from];
        if (value == illegal)
            continue;
        const uint32_t start = ShortStart(bands, b, w);
        const uint32_t width = bands.shortBounds[b + 1] - bands.shortBounds[b];
        for (uint32_t i = start; i < start + width; ++i)
            pos[i] = (int32_t)value;
    }
}

// Intensity positions per line, by channel 0's block kind, from channel 1's lines.
void FindIntensity(const Mp3Decoder* mp, uint32_t gr, const float* x1, int32_t* pos) {
    for (uint32_t i = 0; i < 576; ++i)
        pos[i] = NOT_INTENSITY;
    const Mp3BandTable& bands = Bands(mp);
    const Mp3Granule& g = mp->m_granule[gr][0];
    if (!Mp3IsShort(g)) {
        const int32_t last = LastLongBand(bands, x1, 576);
        MarkLong(mp, gr, bands, last < 0 ? 1 : (uint32_t)last + 1, 21, pos);
        return;
    }
    const uint32_t lowest = g.mixedBlock ? 3 : 0;
    bool anyAbove = false;
    for (uint32_t w = 0; w < 3; ++w) {
        uint32_t first = lowest;
        for (uint32_t b = 13; b-- > lowest;) {
            const uint32_t start = ShortStart(bands, b, w);
            const uint32_t width = bands.shortBounds[b + 1] - bands.shortBounds[b];
            if (AnyNonZero(x1, start, start + width)) {
                first = b + 1;
                anyAbove = true;
                break;
            }
        }
        MarkShort(mp, gr, bands, w, first, pos);
    }
    if (g.mixedBlock && !anyAbove) {
        const int32_t last = LastLongBand(bands, x1, bands.longBounds[8]);
        MarkLong(mp, gr, bands, last < 0 ? 0 : (uint32_t)last + 1, 7, pos);
    }
}

void ReorderInto(const Mp3Decoder* mp, const Mp3Granule& g, const float* in, float* out) {
    if (!Mp3IsShort(g)) {
        memcpy(out, in, 576 * sizeof(float));
        return;
    }
    const uint16_t* reorder = LayerTablesOf().reorder[BandRow(mp)];
    const uint32_t first = g.mixedBlock ? 36 : 0;
    memcpy(out, in, first * sizeof(float));
    for (uint32_t i = first; i < 576; ++i)
        out[i] = in[reorder[i]];
}

} // namespace

void Mp3IsRatioLsf(uint32_t position, uint32_t isScale, float* left, float* right) {
    const float io = isScale ? 0.70710677f : 0.8408964f; // 2^(-1/2), 2^(-1/4)
    float power = 1.0f;
    const uint32_t steps = (position & 1) ? (position + 1) / 2 : position / 2;
    for (uint32_t i = 0; i < steps; ++i)
        power *= io;
    *left = (position & 1) ? power : 1.0f;
    *right = (position & 1) ? 1.0f : power;
}

void Mp3StereoReorder(Mp3Decoder* mp, uint32_t gr, float (*xr)[576], float (*out)[576]) {
    if (mp->m_channels == 2) {
        const bool joint = mp->m_header.mode == 1;
        const bool midSide = joint && (mp->m_header.modeExtension & 2);
        const bool intensity = joint && (mp->m_header.modeExtension & 1);
        if (midSide && !intensity) {
            // Mid/side alone: one branch-free loop the compiler vectorises.
            for (uint32_t i = 0; i < 576; ++i) {
                const float x0 = xr[0][i], x1 = xr[1][i];
                xr[0][i] = (x0 + x1) * SQRT_HALF;
                xr[1][i] = (x0 - x1) * SQRT_HALF;
            }
        } else if (intensity) {
            int32_t pos[576];
            FindIntensity(mp, gr, xr[1], pos);
            const LayerTables& t = LayerTablesOf();
            for (uint32_t i = 0; i < 576; ++i) {
                const float x0 = xr[0][i], x1 = xr[1][i];
                if (pos[i] != NOT_INTENSITY) {
                    float kl, kr;
                    if (mp->m_header.id) {
                        const uint32_t p = (uint32_t)pos[i] < 7 ? (uint32_t)pos[i] : 6;
                        kl = t.ratioLeft[p];
                        kr = t.ratioRight[p];
                    } else {
                        Mp3IsRatioLsf((uint32_t)pos[i], mp->m_isScale, &kl, &kr);
                    }
                    xr[0][i] = x0 * kl;
                    xr[1][i] = x0 * kr;
                } else if (midSide) {
                    xr[0][i] = (x0 + x1) * SQRT_HALF;
                    xr[1][i] = (x0 - x1) * SQRT_HALF;
                }
            }
        }
    }
    for (uint32_t ch = 0; ch < mp->m_channels; ++ch)
        ReorderInto(mp, mp->m_granule[gr][ch], xr[ch], out[ch]);
}

void Mp3Antialias(const Mp3Decoder* mp, uint32_t gr, uint32_t ch, float* lines) {
    if (mp->m_granule[gr][ch].blockType == 2)
        return;
    const LayerTables& t = LayerTablesOf();
    // Four butterflies a pass: the lines below each boundary are read and written reversed;
    // each value is the same products and sum as one butterfly at a time.
    for (uint32_t sb = 1; sb < 32; ++sb) {
        float* boundary = lines + 18 * sb;
        for (uint32_t i = 0; i < 8; i += 4) {
            const __m128 cs = _mm_loadu_ps(t.cs + i), ca = _mm_loadu_ps(t.ca + i);
            const __m128 low = Reverse(_mm_loadu_ps(boundary - 4 - i));
            const __m128 high = _mm_loadu_ps(boundary + i);
            const __m128 newLow = _mm_sub_ps(_mm_mul_ps(low, cs), _mm_mul_ps(high, ca));
            const __m128 newHigh = _mm_add_ps(_mm_mul_ps(high, cs), _mm_mul_ps(low, ca));
            _mm_storeu_ps(boundary - 4 - i, Reverse(newLow));
            _mm_storeu_ps(boundary + i, newHigh);
        }
    }
}
