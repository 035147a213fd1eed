// Constant tables of ISO/IEC 11172-3 and 13818-3.
#include "engine/sound/mp3/mp3tables.h"

namespace {

// Rows by ID x 3 + sampling-frequency index: 22.05, 24, 16 kHz, then 44.1, 48, 32 kHz, then
// the MPEG-2.5 rates 11.025, 12 and 8 kHz.
constexpr Mp3BandTable BANDS[MP3_BAND_ROWS] = {
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0,  4,  8,   12,  16,  20,  24,  30,  36,  44,  52, 62,
      74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0,  4,  8,   12,  16,  20,  24,  30,  36,  42,  50, 60,
      72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0,  4,   8,   12,  16,  20,  24,  30,  36,  44,  54, 66,
      82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
      232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

constexpr uint8_t SLEN1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
constexpr uint8_t SLEN2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// nr_of_sfb by scalefac_compress range (rows 0-2; 3-5 for the intensity channel) and block
// kind (long, short, mixed); the short counts are in bands of three windows.
constexpr uint8_t LSF_BAND_COUNTS[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

constexpr uint8_t PRETAB[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

} // namespace

uint32_t Mp3BandRow(uint32_t id, uint32_t sampleIndex, uint32_t is25) {
    const uint32_t index = sampleIndex < 3 ? sampleIndex : 0;
    if (id & 1)
        return 3 + index;
    return (is25 ? 6 : 0) + index;
}

const Mp3BandTable& Mp3Bands(uint32_t id, uint32_t sampleIndex, uint32_t is25) {
    return BANDS[Mp3BandRow(id, sampleIndex, is25)];
}

uint32_t Mp3Slen1(uint32_t scalefacCompress) {
    return SLEN1[scalefacCompress & 15];
}
uint32_t Mp3Slen2(uint32_t scalefacCompress) {
    return SLEN2[scalefacCompress & 15];
}

const uint8_t* Mp3LsfBandCounts(uint32_t row, uint32_t blockKind) {
    return LSF_BAND_COUNTS[row < 6 ? row : 0][blockKind < 3 ? blockKind : 0];
}

uint32_t Mp3Pretab(uint32_t band) {
    return band < 22 ? PRETAB[band] : 0;
}
