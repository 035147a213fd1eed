// One frame from main data to PCM: per granule the scale factors, Huffman lines and
// requantisation of each channel, the stereo step, then per channel the alias reduction,
// the inverse MDCT and the polyphase synthesis. The work arrays live on the stack.
#include <cstring>
#include <emmintrin.h>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3kernel.h"

namespace {

constexpr uint32_t HALF_FLOATS = MP3_SYNTH_HALF_FLOATS;

// The synthesis window D of ISO/IEC 11172-3 (table 3-B.3) in units of 2^-16: the standard
// prints each Di to nine decimals, and every one is a whole multiple of 1/65536.
constexpr int32_t WINDOW_D[512] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,  74992,  74856,  74630,  74313,  73908,  73415,  72835,
    72169,  71420,  70590,  69679,  68692,  67629,  66494,  65290,  64019,  62684,  61289,  59838,
    58333,  56778,  55178,  53534,  51853,  50137,  48390,  46617,  44821,  43006,  41176,  39336,
    37489,  35640,  33791,  31947,  30112,  28289,  26482,  24694,  22929,  21189,  19478,  17799,
    16155,  14548,  12980,  11455,  9975,   8540,   7154,   5818,   4533,   3300,   2122,   998,
    -70,    -1082,  -2037,  -2935,  -3776,  -4561,  -5288,  -5959,  6574,   7134,   7640,   8092,
    8492,   8840,   9139,   9389,   9592,   9750,   9863,   9935,   9966,   9959,   9916,   9838,
    9727,   9585,   9416,   9219,   8998,   8755,   8491,   8209,   7910,   7597,   7271,   6935,
    6589,   6237,   5879,   5517,   5153,   4788,   4425,   4063,   3705,   3351,   3004,   2663,
    2330,   2006,   1692,   1388,   1095,   814,    545,    288,    45,     -185,   -402,   -605,
    -794,   -970,   -1131,  -1280,  -1414,  -1535,  -1644,  -1739,  -1822,  -1893,  -1952,  -2000,
    2037,   2063,   2080,   2087,   2085,   2075,   2057,   2032,   2001,   1962,   1919,   1870,
    1817,   1759,   1698,   1634,   1567,   1498,   1428,   1356,   1283,   1210,   1137,   1064,
    991,    919,    848,    779,    711,    645,    581,    519,    459,    401,    347,    294,
    244,    197,    153,    111,    72,     36,     2,      -29,    -57,    -83,    -106,   -127,
    -146,   -163,   -177,   -189,   -200,   -208,   -215,   -221,   -224,   -227,   -228,   -228,
    -227,   -225,   -222,   -218,   213,    208,    202,    196,    190,    183,    176,    169,
    161,    154,    147,    139,    132,    125,    117,    111,    104,    97,     91,     85,
    79,     73,     68,     63,     58,     53,     49,     45,     41,     38,     35,     31,
    29,     26,     24,     21,     19,     17,     16,     14,     13,     11,     10,     9,
    8,      7,      7,      6,      5,      5,      4,      4,      3,      3,      2,      2,
    2,      2,      1,      1,      1,      1,      1,      1,
};

} // namespace

int32_t Mp3WindowD(uint32_t i) {
    return i < 512 ? WINDOW_D[i] : 0;
}

const float* Mp3SynthesisWindowTable() {
    static const float* table = [] {
        static float area[MP3_WINDOW_FLOATS + 4] = {};
        float* t = (float*)(((uintptr_t)area + 15) & ~(uintptr_t)15);
        for (uint32_t j = 0; j < 17; ++j)
            for (uint32_t a = 0; a < 16; ++a)
                t[32 * j + a] = t[32 * j + 16 + a] =
                    (float)(WINDOW_D[j + 32 * a] / 65536.0 * 32767 / 2);
        return t;
    }();
    return table;
}

namespace {

const float* WindowColumns() {
    static const float* table = [] {
        alignas(32) static float columns[MP3_WINDOW_COLUMN_FLOATS];
        Mp3TransposeWindow(Mp3SynthesisWindowTable(), columns);
        return columns;
    }();
    return table;
}

// The forms that read a half row by row (every form but SSE's) get it in that order.
void WindowByRows(const float* columns, const float* window, uint32_t f, uint8_t* pcm,
                  uint32_t stride, uint32_t e) {
    alignas(16) float rows[HALF_FLOATS];
    for (int c = 0; c < MP3_SYNTH_COLS; ++c)
        for (int r = 0; r < MP3_SYNTH_ROWS; ++r)
            rows[MP3_SYNTH_COLS * r + c] = columns[Mp3ColumnIndex(r, c)];
    Mp3SynthesisWindow(rows, window, f, pcm, stride, e);
}

// Two channels' samples side by side into one interleaved run; a multiple of 8 samples.
void Interleave(const uint8_t* left, const uint8_t* right, uint32_t samples, uint8_t* out) {
    for (uint32_t i = 0; i < samples; i += 8) {
        const __m128i l = _mm_loadu_si128((const __m128i*)(left + 2 * i));
        const __m128i r = _mm_loadu_si128((const __m128i*)(right + 2 * i));
        _mm_storeu_si128((__m128i*)(out + 4 * i), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128((__m128i*)(out + 4 * i + 16), _mm_unpackhi_epi16(l, r));
    }
}

} // namespace

void Mp3Synthesis(Mp3Decoder* mp, uint32_t ch, const float* imdctOut, uint8_t* pcm,
                  uint32_t stride) {
    // Each half is kept column by column (row 16 apart): a slot's values are a column of each.
    float* halves = mp->m_synth + ch * 2 * HALF_FLOATS;
    const bool columnWindow = Mp3WindowForm() == MP3_FORM_SSE;
    const float* window = columnWindow ? WindowColumns() : Mp3SynthesisWindowTable();
    // The matrixing of every slot first (the slots do not depend on each other), then
    // each slot's column into the halves and its window, in order.
    float columns[18][MP3_MATRIX_ROWS];
    Mp3SynthesisDctGranule(imdctOut, columns);
    for (uint32_t slot = 0; slot < 18; ++slot) {
        const uint32_t f = (uint32_t)mp->m_synthColumn[ch] & 15;
        const uint32_t e = (uint32_t)mp->m_synthHalf[ch] & 1;
        float* current = halves + e * HALF_FLOATS;
        float* other = halves + (1 - e) * HALF_FLOATS;
        memcpy(current + 16 * f, columns[slot], 16 * sizeof(float));
        memcpy(other + 16 * f, columns[slot] + 16, 16 * sizeof(float));
        other[MP3_LAST_ROW + f] = columns[slot][32];
        uint8_t* out = pcm + 32 * slot * stride;
        if (columnWindow)
            Mp3SynthesisWindowColumns(current, window, f, out, stride, e);
        else
            WindowByRows(current, window, f, out, stride, e);
        mp->m_synthColumn[ch] = (int32_t)((f + 15) & 15);
        mp->m_synthHalf[ch] = (int32_t)(1 - e);
    }
}

int Mp3DecodeFrame(Mp3Decoder* mp) {
    mp->m_produced = 0;
    if (!Mp3TakeMainData(mp))
        return 1; // the main data began before what the reservoir holds
    uint16_t quant[2][576];
    float xr[2][576], in[2][576], out[2][576];
    const uint32_t channels = mp->m_channels;
    for (uint32_t gr = 0; gr < mp->m_granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const int32_t start = mp->m_reservoirBit;
            if (mp->m_header.id)
                Mp3ReadScaleFactors(mp, gr, ch);
            else
                Mp3ReadScaleFactorsLsf(mp, ch);
            Mp3HuffmanDecode(mp, gr, ch, start, quant[ch]);
            Mp3Requantize(mp, gr, ch, quant[ch], xr[ch]);
        }
        Mp3StereoReorder(mp, gr, xr, in);
        for (uint32_t ch = 0; ch < channels; ++ch)
            Mp3Antialias(mp, gr, ch, in[ch]);
        Mp3ImdctStage(mp, gr, in, out);
        // Each channel's samples side by side first (whole vector stores), then interleaved.
        uint8_t* pcm = mp->m_pcm + gr * 1152 * channels;
        if (channels == 1) {
            Mp3Synthesis(mp, 0, out[0], pcm, 2);
        } else {
            alignas(16) uint8_t planar[2][1152];
            for (uint32_t ch = 0; ch < 2; ++ch)
                Mp3Synthesis(mp, ch, out[ch], planar[ch], 2);
            Interleave(planar[0], planar[1], 576, pcm);
        }
    }
    mp->m_produced = mp->m_granules * 1152 * channels;
    return 1;
}
