// Scale factors of one granule and channel, read from the bit reservoir. MPEG-1 reads four
// groups of long bands (granule 1 may reuse granule 0's groups) or the short bands; MPEG-2
// and 2.5 read up to four groups whose sizes and lengths come from scalefac_compress.
#include <cstring>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3tables.h"

namespace {

constexpr uint32_t SCALEFAC_RESERVOIR_BYTES = sizeof(Mp3Decoder::m_reservoir);

uint32_t ReadLength(Mp3Decoder* mp, uint32_t bits) {
    return bits ? Mp3GetBits(mp->m_reservoir, SCALEFAC_RESERVOIR_BYTES, &mp->m_reservoirBit, bits)
                : 0;
}

// The first long band of each MPEG-1 group, and the end.
constexpr uint32_t LONG_GROUPS[5] = {0, 6, 11, 16, 21};

void ReadShortBands(Mp3Decoder* mp, uint8_t (*scale)[13], uint32_t first, uint32_t end,
                    uint32_t bits) {
    for (uint32_t band = first; band < end; ++band)
        for (uint32_t win = 0; win < 3; ++win)
            scale[win][band] = (uint8_t)ReadLength(mp, bits);
}

// The four lengths and the band-count row of an MPEG-2 granule, from scalefac_compress.
uint32_t LsfLengths(uint32_t compress, bool intensity, uint32_t slen[4], uint32_t* preflag) {
    *preflag = 0;
    if (intensity) {
        uint32_t x = compress >> 1;
        if (x < 180) {
            slen[0] = x / 36, slen[1] = x % 36 / 6, slen[2] = x % 6, slen[3] = 0;
            return 3;
        }
        if (x < 244) {
            x -= 180;
            slen[0] = x / 16, slen[1] = x % 16 / 4, slen[2] = x % 4, slen[3] = 0;
            return 4;
        }
        x -= 244;
        slen[0] = x / 3, slen[1] = x % 3, slen[2] = 0, slen[3] = 0;
        return 5;
    }
    if (compress < 400) {
        slen[0] = (compress >> 4) / 5, slen[1] = (compress >> 4) % 5;
        slen[2] = (compress & 15) >> 2, slen[3] = compress & 3;
        return 0;
    }
    if (compress < 500) {
        uint32_t x = compress - 400;
        slen[0] = (x >> 2) / 5, slen[1] = (x >> 2) % 5, slen[2] = x & 3, slen[3] = 0;
        return 1;
    }
    uint32_t x = compress - 500;
    slen[0] = x / 3, slen[1] = x % 3, slen[2] = 0, slen[3] = 0;
    *preflag = 1;
    return 2;
}

} // namespace

void Mp3ReadScaleFactors(Mp3Decoder* mp, uint32_t gr, uint32_t ch) {
    const Mp3Granule& g = mp->m_granule[gr][ch];
    uint8_t* scaleLong = mp->m_scaleLong[gr][ch];
    uint8_t(*scaleShort)[13] = mp->m_scaleShort[gr][ch];
    const uint32_t slen1 = Mp3Slen1(g.scalefacCompress);
    const uint32_t slen2 = Mp3Slen2(g.scalefacCompress);
    memset(scaleShort, 0, sizeof mp->m_scaleShort[gr][ch]);
    if (Mp3IsShort(g)) {
        memset(scaleLong, 0, sizeof mp->m_scaleLong[gr][ch]);
        uint32_t first = 0;
        if (g.mixedBlock) {
            for (uint32_t band = 0; band < 8; ++band)
                scaleLong[band] = (uint8_t)ReadLength(mp, slen1);
            first = 3;
        }
        ReadShortBands(mp, scaleShort, first, 6, slen1);
        ReadShortBands(mp, scaleShort, 6, 12, slen2);
        return;
    }
    for (uint32_t group = 0; group < 4; ++group) {
        const uint32_t bits = group < 2 ? slen1 : slen2;
        const bool reuse = gr == 1 && mp->m_scfsi[ch][group];
        for (uint32_t band = LONG_GROUPS[group]; band < LONG_GROUPS[group + 1]; ++band)
            scaleLong[band] = reuse ? mp->m_scaleLong[0][ch][band] : (uint8_t)ReadLength(mp, bits);
    }
    scaleLong[21] = scaleLong[22] = 0;
}

void Mp3ReadScaleFactorsLsf(Mp3Decoder* mp, uint32_t ch) {
    Mp3Granule& g = mp->m_granule[0][ch];
    uint8_t* scaleLong = mp->m_scaleLong[0][ch];
    uint8_t(*scaleShort)[13] = mp->m_scaleShort[0][ch];
    memset(scaleLong, 0, sizeof mp->m_scaleLong[0][ch]);
    memset(scaleShort, 0, sizeof mp->m_scaleShort[0][ch]);
    const bool intensity = ch == 1 && (mp->m_header.modeExtension & 1);
    if (intensity) {
        mp->m_isScale = g.scalefacCompress & 1;
        memset(mp->m_illegalLong, 0, sizeof mp->m_illegalLong);
        memset(mp->m_illegalShort, 0, sizeof mp->m_illegalShort);
    }
    uint32_t slen[4];
    const uint32_t row = LsfLengths(g.scalefacCompress, intensity, slen, &g.preflag);
    const bool isShort = Mp3IsShort(g);
    const bool mixed = isShort && g.mixedBlock;
    const uint8_t* counts = Mp3LsfBandCounts(row, isShort ? (mixed ? 2 : 1) : 0);
    // Values run on through the groups: long bands one each, short bands three windows each;
    // a mixed block starts with six long bands and goes on with short band 3.
    uint32_t value = 0;
    for (uint32_t group = 0; group < 4; ++group) {
        const uint32_t illegal = (1u << slen[group]) - 1;
        for (uint32_t n = 0; n < counts[group]; ++n, ++value) {
            const uint8_t scale = (uint8_t)ReadLength(mp, slen[group]);
            if (!isShort || (mixed && value < 6)) {
                scaleLong[value] = scale;
                if (intensity)
                    mp->m_illegalLong[value] = (uint8_t)illegal;
                continue;
            }
            const uint32_t s = mixed ? value - 6 : value;
            const uint32_t band = s / 3 + (mixed ? 3 : 0);
            scaleShort[s % 3][band] = scale;
            if (intensity)
                mp->m_illegalShort[band] = (uint8_t)illegal;
        }
    }
}
