// The standard's Layer III tables that the decoder reads as constant data: scale-factor
// bands, scale-factor lengths, the MPEG-2 band groups and the pre-emphasis.
#pragma once

#include <cstdint>

struct Mp3BandTable {
    uint16_t longBounds[23];  // first line of each long band, then 576
    uint16_t shortBounds[14]; // first line of each short band in one window, then 192
};

constexpr uint32_t MP3_BAND_ROWS = 9;

// clang-format off
uint32_t            Mp3BandRow(uint32_t id, uint32_t sampleIndex, uint32_t is25 = 0); // 0 to 8
const Mp3BandTable& Mp3Bands(uint32_t id, uint32_t sampleIndex, uint32_t is25 = 0);
uint32_t            Mp3Slen1(uint32_t scalefacCompress);          // MPEG-1 lengths, 0 to 15
uint32_t            Mp3Slen2(uint32_t scalefacCompress);
const uint8_t*      Mp3LsfBandCounts(uint32_t row, uint32_t blockKind); // 4 group sizes; kind 0 long, 1 short, 2 mixed
uint32_t            Mp3Pretab(uint32_t band);                     // pre-emphasis of long band 0 to 21
// clang-format on
