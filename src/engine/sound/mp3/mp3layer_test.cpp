#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3tables.h"

namespace {

std::unique_ptr<Mp3Decoder> NewDecoder(uint32_t id, uint32_t sampleIndex, uint32_t channels) {
    auto mp = std::make_unique<Mp3Decoder>();
    memset(mp.get(), 0, sizeof *mp);
    mp->m_header.id = id;
    mp->m_header.sampleIndex = sampleIndex;
    mp->m_header.mode = channels == 1 ? 3 : 0;
    mp->m_channels = channels;
    return mp;
}

void MakeShort(Mp3Granule* g, uint32_t mixed) {
    g->windowSwitching = 1;
    g->blockType = 2;
    g->mixedBlock = mixed;
}

// Line -> (long band or short band, window) as the standard lays them out.
struct Place {
    bool isShort;
    uint32_t band, window;
};

std::vector<Place> Layout(const Mp3BandTable& bands, bool isShort, uint32_t longEnd,
                          uint32_t firstShort) {
    std::vector<Place> places(576);
    if (!isShort)
        longEnd = 576;
    for (uint32_t b = 0; b < 22; ++b)
        for (uint32_t i = bands.longBounds[b]; i < bands.longBounds[b + 1] && i < longEnd; ++i)
            places[i] = {false, b, 0};
    if (!isShort)
        return places;
    uint32_t line = longEnd;
    for (uint32_t b = firstShort; b < 13; ++b)
        for (uint32_t w = 0; w < 3; ++w)
            for (uint32_t i = bands.shortBounds[b]; i < bands.shortBounds[b + 1]; ++i)
                places[line++] = {true, b, w};
    return places;
}

TEST(Mp3Layer, RequantisationUsesEachLinesBandFactor) {
    struct Case {
        const char* name;
        uint32_t id, sampleIndex;
        bool isShort;
        uint32_t mixed, preflag, scalefacScale;
    } const cases[] = {
        {"MPEG-1 long with pre-emphasis", 1, 0, false, 0, 1, 0},
        {"MPEG-1 short, coarse scale", 1, 2, true, 0, 0, 1},
        {"MPEG-1 mixed", 1, 1, true, 1, 0, 0},
        {"MPEG-2 mixed", 0, 0, true, 1, 0, 1},
        {"MPEG-2 long", 0, 2, false, 0, 0, 1},
    };
    const uint32_t pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        auto mp = NewDecoder(c.id, c.sampleIndex, 1);
        Mp3Granule& g = mp->m_granule[0][0];
        if (c.isShort)
            MakeShort(&g, c.mixed);
        g.globalGain = 170 + (rng() % 60);
        g.preflag = c.preflag;
        g.scalefacScale = c.scalefacScale;
        g.subblockGain[0] = 0, g.subblockGain[1] = 3, g.subblockGain[2] = 7;
        for (uint32_t b = 0; b < 21; ++b)
            mp->m_scaleLong[0][0][b] = (uint8_t)(rng() % 16);
        for (uint32_t w = 0; w < 3; ++w)
            for (uint32_t b = 0; b < 12; ++b)
                mp->m_scaleShort[0][0][w][b] = (uint8_t)(rng() % 16);
        mp->m_nonZero[0] = 500;
        uint16_t quant[578] = {};
        for (uint32_t i = 0; i < 576; ++i)
            quant[i] = (uint16_t)((i * 37 % 8207) | ((i & 1) << 14));
        float xr[576];
        Mp3Requantize(mp.get(), 0, 0, quant, xr);
        const Mp3BandTable& bands = Mp3Bands(c.id, c.sampleIndex);
        std::vector<Place> places = Layout(bands, c.isShort, c.mixed ? bands.longBounds[8] : 0,
                                           c.mixed ? (c.id ? 3 : 4) : 0);
        for (uint32_t i = 0; i < 576; ++i) {
            const Place& p = places[i];
            double exponent = (g.globalGain - 210.0) / 4;
            if (p.isShort)
                exponent -= 2.0 * g.subblockGain[p.window] +
                            (1 + c.scalefacScale) * mp->m_scaleShort[0][0][p.window][p.band] / 2.0;
            else
                exponent -= (1 + c.scalefacScale) *
                            (mp->m_scaleLong[0][0][p.band] + c.preflag * pretab[p.band]) / 2.0;
            double magnitude = std::pow((double)(quant[i] & 0x3FFF), 4.0 / 3.0);
            double want = i < 500 ? magnitude * std::pow(2.0, exponent) * ((i & 1) ? -1 : 1) : 0;
            EXPECT_NEAR(xr[i], want, std::fabs(want) * 2e-6) << c.name << " line " << i;
        }
    }
}

// Intensity and mid/side on a long-block granule; channel 0 carries 1..576, channel 1 carries
// the given non-zero line (or nothing).
struct LongStereoCase {
    const char* name;
    uint32_t id, modeExtension;
    int lastNonZero; // channel 1's last non-zero line, -1 for none
};

TEST(Mp3Layer, LongBlockStereoFollowsTheIntensityBands) {
    const LongStereoCase cases[] = {
        {"MPEG-1 mid/side only", 1, 2, 300},
        {"MPEG-1 intensity, channel 1 silent", 1, 1, -1},
        {"MPEG-1 intensity and mid/side", 1, 3, 25},
        {"MPEG-2 intensity", 0, 1, 40},
    };
    for (const LongStereoCase& c : cases) {
        auto mp = NewDecoder(c.id, 0, 2);
        mp->m_header.mode = 1;
        mp->m_header.modeExtension = c.modeExtension;
        mp->m_isScale = 1;
        for (uint32_t b = 0; b < 21; ++b) {
            mp->m_scaleLong[0][1][b] = (uint8_t)(b % 8); // position 7 is MPEG-1's illegal one
            mp->m_illegalLong[b] = 5;                    // and 5 is MPEG-2's here
        }
        float xr[2][576] = {}, out[2][576];
        float x1[576] = {};
        for (uint32_t i = 0; i < 576; ++i)
            xr[0][i] = (float)(i + 1);
        if (c.lastNonZero >= 0) {
            for (int i = 0; i <= c.lastNonZero; i += 3)
                x1[i] = 0.5f;
            x1[c.lastNonZero] = -2.0f;
        }
        memcpy(xr[1], x1, sizeof x1);
        Mp3StereoReorder(mp.get(), 0, xr, out);
        const Mp3BandTable& bands = Mp3Bands(c.id, 0);
        int firstIntensity = 1;
        if (c.lastNonZero >= 0)
            while (bands.longBounds[firstIntensity] <= (uint32_t)c.lastNonZero)
                ++firstIntensity;
        const bool intensity = c.modeExtension & 1, midSide = c.modeExtension & 2;
        for (uint32_t b = 0; b < 22; ++b) {
            const uint32_t position = mp->m_scaleLong[0][1][b < 21 ? b : 20];
            const bool illegal = position == (c.id ? 7u : 5u);
            for (uint32_t i = bands.longBounds[b]; i < bands.longBounds[b + 1]; ++i) {
                const double x0 = i + 1.0;
                double left = x0, right = x1[i];
                if (intensity && (int)b >= firstIntensity && !illegal) {
                    double kl, kr;
                    if (c.id) {
                        double ratio = std::tan(position * M_PI / 12);
                        kl = position == 6 ? 1 : ratio / (1 + ratio);
                        kr = position == 6 ? 0 : 1 / (1 + ratio);
                    } else {
                        double io = std::pow(2.0, -0.5);
                        kl = (position & 1) ? std::pow(io, (position + 1) / 2) : 1;
                        kr = (position & 1) ? 1 : std::pow(io, position / 2);
                    }
                    left = x0 * kl, right = x0 * kr;
                } else if (midSide) {
                    left = (x0 + x1[i]) / std::sqrt(2.0);
                    right = (x0 - x1[i]) / std::sqrt(2.0);
                }
                ASSERT_NEAR(out[0][i], left, 1e-4 * (1 + std::fabs(left)))
                    << c.name << " line " << i;
                ASSERT_NEAR(out[1][i], right, 1e-4 * (1 + std::fabs(right)))
                    << c.name << " line " << i;
            }
        }
    }
}

TEST(Mp3Layer, ShortBlockIntensityStartsPerWindow) {
    auto mp = NewDecoder(1, 0, 2);
    mp->m_header.mode = 1;
    mp->m_header.modeExtension = 1;
    MakeShort(&mp->m_granule[0][0], 0);
    MakeShort(&mp->m_granule[0][1], 0);
    for (uint32_t w = 0; w < 3; ++w)
        for (uint32_t b = 0; b < 12; ++b)
            mp->m_scaleShort[0][1][w][b] = 6; // everything to the left
    const Mp3BandTable& bands = Mp3Bands(1, 0);
    float xr[2][576] = {}, out[2][576];
    for (uint32_t i = 0; i < 576; ++i)
        xr[0][i] = 1.0f;
    // Window 1 of channel 1 has a line in band 4; windows 0 and 2 are silent.
    const uint32_t width4 = bands.shortBounds[5] - bands.shortBounds[4];
    xr[1][3 * bands.shortBounds[4] + width4 + 1] = 3.0f;
    Mp3StereoReorder(mp.get(), 0, xr, out);
    // Back in subband order: frequency f of window w sits at f / 6 * 18 + w * 6 + f % 6.
    for (uint32_t w = 0; w < 3; ++w)
        for (uint32_t f = 0; f < 192; ++f) {
            uint32_t band = 0;
            while (bands.shortBounds[band + 1] <= f)
                ++band;
            const uint32_t at = f / 6 * 18 + w * 6 + f % 6;
            const bool isLine = w != 1 || band > 4;
            const float wantRight =
                isLine ? 0.0f : (band == 4 && f - bands.shortBounds[4] == 1 ? 3.0f : 0.0f);
            EXPECT_EQ(out[0][at], 1.0f) << "window " << w << " frequency " << f;
            EXPECT_EQ(out[1][at], wantRight) << "window " << w << " frequency " << f;
        }
}

TEST(Mp3Layer, LsfIntensityRatios) {
    struct Case {
        uint32_t position, isScale;
        double left, right;
    } const cases[] = {
        {0, 0, 1, 1},
        {1, 0, std::pow(2, -0.25), 1},
        {2, 0, 1, std::pow(2, -0.25)},
        {3, 1, 0.5, 1},
        {4, 1, 1, 0.5},
        {31, 1, std::pow(2, -8.0), 1},
        {30, 0, 1, std::pow(2, -3.75)},
    };
    for (const Case& c : cases) {
        float left, right;
        Mp3IsRatioLsf(c.position, c.isScale, &left, &right);
        EXPECT_NEAR(left, c.left, 1e-6) << "position " << c.position;
        EXPECT_NEAR(right, c.right, 1e-6) << "position " << c.position;
    }
}

TEST(Mp3Layer, ShortBlocksReorderIntoSubbandsAndMixedKeepTheirLongPart) {
    for (uint32_t id : {0u, 1u}) {
        for (uint32_t mixed : {0u, 1u}) {
            auto mp = NewDecoder(id, 1, 1);
            MakeShort(&mp->m_granule[0][0], mixed);
            float xr[2][576], out[2][576];
            for (uint32_t i = 0; i < 576; ++i)
                xr[0][i] = (float)i;
            Mp3StereoReorder(mp.get(), 0, xr, out);
            const Mp3BandTable& bands = Mp3Bands(id, 1);
            for (uint32_t sb = mixed ? 2 : 0; sb < 32; ++sb)
                for (uint32_t w = 0; w < 3; ++w)
                    for (uint32_t k = 0; k < 6; ++k) {
                        uint32_t f = sb * 6 + k, band = 0;
                        while (bands.shortBounds[band + 1] <= f)
                            ++band;
                        uint32_t width = bands.shortBounds[band + 1] - bands.shortBounds[band];
                        float want = (float)(3 * bands.shortBounds[band] + w * width + f -
                                             bands.shortBounds[band]);
                        ASSERT_EQ(out[0][sb * 18 + w * 6 + k], want)
                            << "ID " << id << " mixed " << mixed << " subband " << sb;
                    }
            for (uint32_t i = 0; mixed && i < 36; ++i)
                ASSERT_EQ(out[0][i], (float)i) << "the long part stays";
        }
    }
}

TEST(Mp3Layer, AliasReductionSkipsShortBlocks) {
    const double ci[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (uint32_t blockType : {0u, 1u, 2u}) {
        auto mp = NewDecoder(1, 0, 1);
        mp->m_granule[0][0].windowSwitching = blockType != 0;
        mp->m_granule[0][0].blockType = blockType;
        mp->m_granule[0][0].mixedBlock = blockType == 2;
        float lines[576];
        double want[576];
        for (uint32_t i = 0; i < 576; ++i)
            want[i] = lines[i] = std::sin(i * 0.37f) * 100;
        for (uint32_t sb = 1; blockType != 2 && sb < 32; ++sb)
            for (uint32_t i = 0; i < 8; ++i) {
                double cs = 1 / std::sqrt(1 + ci[i] * ci[i]), ca = ci[i] * cs;
                double low = want[18 * sb - 1 - i], high = want[18 * sb + i];
                want[18 * sb - 1 - i] = low * cs - high * ca;
                want[18 * sb + i] = high * cs + low * ca;
            }
        Mp3Antialias(mp.get(), 0, 0, lines);
        for (uint32_t i = 0; i < 576; ++i)
            ASSERT_NEAR(lines[i], want[i], 1e-3) << "block type " << blockType << " line " << i;
    }
}

} // namespace
