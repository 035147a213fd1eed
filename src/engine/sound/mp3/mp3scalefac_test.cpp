#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3tables.h"
#include "mp3frame.h"

namespace {

TEST(Mp3Tables, BandsRiseAndEndAtTheGranuleAndWindowLength) {
    for (uint32_t row = 0; row < MP3_BAND_ROWS; ++row) {
        const uint32_t id = row / 3 == 1, index = row % 3, is25 = row / 3 == 2;
        ASSERT_EQ(row, Mp3BandRow(id, index, is25));
        const Mp3BandTable& t = Mp3Bands(id, index, is25);
        for (int b = 1; b < 23; ++b)
            EXPECT_GT(t.longBounds[b], t.longBounds[b - 1]) << "row " << row;
        for (int b = 1; b < 14; ++b)
            EXPECT_GT(t.shortBounds[b], t.shortBounds[b - 1]) << "row " << row;
        EXPECT_EQ(t.longBounds[0], 0);
        EXPECT_EQ(t.longBounds[22], 576) << "row " << row;
        EXPECT_EQ(t.shortBounds[0], 0);
        EXPECT_EQ(t.shortBounds[13], 192) << "row " << row;
        // Mixed blocks switch from long to short bands at the same line.
        EXPECT_EQ(t.longBounds[8], 3 * t.shortBounds[id ? 3 : 4]) << "row " << row;
    }
    // MPEG-2.5 at 11.025 and 12 kHz: the long bands of 22.05 kHz and the short ones of 16 kHz;
    // 8 kHz has bands of its own.
    for (uint32_t index = 0; index < 2; ++index) {
        EXPECT_EQ(0, memcmp(Mp3Bands(0, 0).longBounds, Mp3Bands(0, index, 1).longBounds,
                            sizeof Mp3BandTable::longBounds));
        EXPECT_EQ(0, memcmp(Mp3Bands(0, 2).shortBounds, Mp3Bands(0, index, 1).shortBounds,
                            sizeof Mp3BandTable::shortBounds));
    }
    EXPECT_EQ(72, 3 * Mp3Bands(0, 2, 1).shortBounds[3]);
}

TEST(Mp3Tables, LsfGroupsCoverEveryBand) {
    for (uint32_t row = 0; row < 6; ++row) {
        const uint32_t want[3] = {21, 36, 6 + 27}; // long bands, short values, mixed values
        for (uint32_t kind = 0; kind < 3; ++kind) {
            const uint8_t* counts = Mp3LsfBandCounts(row, kind);
            EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], want[kind])
                << "row " << row << " kind " << kind;
            if (kind == 2) {
                EXPECT_GE(counts[0], 6) << "a mixed block's first group holds the long bands";
            }
        }
    }
}

// A decoder whose reservoir holds the given bits from position 0.
std::unique_ptr<Mp3Decoder> WithBits(Mp3BitWriter& bits) {
    auto mp = std::make_unique<Mp3Decoder>();
    memset(mp.get(), 0, sizeof *mp);
    memcpy(mp->m_reservoir, bits.Bytes().data(), bits.Bytes().size());
    return mp;
}

uint8_t ValueFor(uint32_t index, uint32_t bits) {
    return bits ? (uint8_t)((index * 7 + 3) & ((1u << bits) - 1)) : 0;
}

TEST(Mp3ScaleFactors, Mpeg1LongBandsReuseGranuleZeroGroups) {
    // scalefac_compress 13: slen1 3, slen2 3; 8: slen1 2, slen2 1.
    const uint32_t compress[2] = {13, 8};
    const uint32_t slen[2][2] = {{3, 3}, {2, 1}};
    const uint32_t groups[5] = {0, 6, 11, 16, 21};
    const uint32_t scfsi[4] = {1, 0, 1, 0};
    Mp3BitWriter bits;
    for (uint32_t gr = 0; gr < 2; ++gr)
        for (uint32_t g = 0; g < 4; ++g)
            for (uint32_t band = groups[g]; band < groups[g + 1]; ++band)
                if (gr == 0 || !scfsi[g])
                    bits.Put(ValueFor(band + 30 * gr, slen[gr][g / 2]), slen[gr][g / 2]);
    auto mp = WithBits(bits);
    memcpy(mp->m_scfsi[0], scfsi, sizeof scfsi);
    for (uint32_t gr = 0; gr < 2; ++gr) {
        mp->m_granule[gr][0].scalefacCompress = compress[gr];
        mp->m_scaleLong[gr][0][21] = 99; // band 21 never carries a value
        Mp3ReadScaleFactors(mp.get(), gr, 0);
    }
    EXPECT_EQ((uint32_t)mp->m_reservoirBit, bits.BitCount()) << "exactly the written bits are read";
    for (uint32_t band = 0; band < 21; ++band) {
        uint32_t g = band < 6 ? 0 : band < 11 ? 1 : band < 16 ? 2 : 3;
        EXPECT_EQ(mp->m_scaleLong[0][0][band], ValueFor(band, slen[0][g / 2])) << "band " << band;
        uint8_t second =
            scfsi[g] ? ValueFor(band, slen[0][g / 2]) : ValueFor(band + 30, slen[1][g / 2]);
        EXPECT_EQ(mp->m_scaleLong[1][0][band], second) << "granule 1 band " << band;
    }
    EXPECT_EQ(mp->m_scaleLong[0][0][21], 0);
    EXPECT_EQ(mp->m_scaleLong[1][0][21], 0);
}

TEST(Mp3ScaleFactors, Mpeg1ShortAndMixedBlocks) {
    for (uint32_t mixed : {0u, 1u}) {
        const uint32_t slen1 = 4, slen2 = 2; // scalefac_compress 14
        Mp3BitWriter bits;
        uint32_t index = 0;
        if (mixed)
            for (uint32_t band = 0; band < 8; ++band)
                bits.Put(ValueFor(index++, slen1), slen1);
        for (uint32_t band = mixed ? 3 : 0; band < 12; ++band)
            for (uint32_t win = 0; win < 3; ++win)
                bits.Put(ValueFor(index++, band < 6 ? slen1 : slen2), band < 6 ? slen1 : slen2);
        auto mp = WithBits(bits);
        Mp3Granule& g = mp->m_granule[1][0];
        g.scalefacCompress = 14;
        g.windowSwitching = 1;
        g.blockType = 2;
        g.mixedBlock = mixed;
        mp->m_scfsi[0][0] = 1; // not used for short blocks
        Mp3ReadScaleFactors(mp.get(), 1, 0);
        EXPECT_EQ((uint32_t)mp->m_reservoirBit, bits.BitCount()) << "mixed " << mixed;
        index = 0;
        for (uint32_t band = 0; mixed && band < 8; ++band) {
            EXPECT_EQ(mp->m_scaleLong[1][0][band], ValueFor(index++, slen1))
                << "long band " << band;
        }
        for (uint32_t band = mixed ? 3 : 0; band < 12; ++band)
            for (uint32_t win = 0; win < 3; ++win) {
                EXPECT_EQ(mp->m_scaleShort[1][0][win][band],
                          ValueFor(index++, band < 6 ? slen1 : slen2))
                    << "mixed " << mixed << " band " << band << " window " << win;
            }
        for (uint32_t win = 0; win < 3; ++win) {
            EXPECT_EQ(mp->m_scaleShort[1][0][win][12], 0);
        }
    }
}

// The lengths worked out by hand from the standard's formulas for each scalefac_compress range.
struct LsfCase {
    uint32_t compress;
    bool intensity;
    uint32_t row, slen[4], preflag;
};

TEST(Mp3ScaleFactors, LsfGroupsFollowScalefacCompress) {
    const LsfCase cases[] = {
        {291, false, 0, {3, 3, 0, 3}, 0}, {457, false, 1, {2, 4, 1, 0}, 0},
        {511, false, 2, {3, 2, 0, 0}, 1}, {201, true, 3, {2, 4, 4, 0}, 0},
        {400, true, 4, {1, 1, 0, 0}, 0},  {501, true, 5, {2, 0, 0, 0}, 0},
    };
    for (const LsfCase& c : cases) {
        for (uint32_t kind = 0; kind < 3; ++kind) {
            const uint8_t* counts = Mp3LsfBandCounts(c.row, kind);
            Mp3BitWriter bits;
            uint32_t index = 0;
            for (uint32_t g = 0; g < 4; ++g)
                for (uint32_t n = 0; n < counts[g]; ++n)
                    bits.Put(ValueFor(index++, c.slen[g]), c.slen[g]);
            auto mp = WithBits(bits);
            const uint32_t ch = c.intensity ? 1 : 0;
            mp->m_header.modeExtension = 1;
            Mp3Granule& g = mp->m_granule[0][ch];
            g.scalefacCompress = c.compress;
            g.windowSwitching = kind != 0;
            g.blockType = kind ? 2 : 0;
            g.mixedBlock = kind == 2;
            g.preflag = 1 - c.preflag;
            mp->m_scaleLong[0][ch][6] = 77; // a mixed block's long bands 6 and 7 are not read
            Mp3ReadScaleFactorsLsf(mp.get(), ch);
            std::string what =
                "scalefac_compress " + std::to_string(c.compress) + " kind " + std::to_string(kind);
            EXPECT_EQ((uint32_t)mp->m_reservoirBit, bits.BitCount()) << what;
            EXPECT_EQ(g.preflag, c.preflag) << what;
            if (c.intensity) {
                EXPECT_EQ(mp->m_isScale, c.compress & 1) << what;
            }
            index = 0;
            for (uint32_t grp = 0; grp < 4; ++grp) {
                for (uint32_t n = 0; n < counts[grp]; ++n, ++index) {
                    const uint8_t want = ValueFor(index, c.slen[grp]);
                    const uint8_t illegal = (uint8_t)((1u << c.slen[grp]) - 1);
                    if (kind == 0 || (kind == 2 && index < 6)) {
                        EXPECT_EQ(mp->m_scaleLong[0][ch][index], want) << what << " long " << index;
                        if (c.intensity) {
                            EXPECT_EQ(mp->m_illegalLong[index], illegal)
                                << what << " long " << index;
                        }
                        continue;
                    }
                    uint32_t s = kind == 2 ? index - 6 : index;
                    uint32_t band = s / 3 + (kind == 2 ? 3 : 0);
                    EXPECT_EQ(mp->m_scaleShort[0][ch][s % 3][band], want)
                        << what << " short " << band;
                    if (c.intensity) {
                        EXPECT_EQ(mp->m_illegalShort[band], illegal) << what << " short " << band;
                    }
                }
            }
            if (kind == 2) {
                EXPECT_EQ(mp->m_scaleLong[0][ch][6], 0) << what << ": long band 6 of a mixed block";
            }
        }
    }
}

} // namespace
