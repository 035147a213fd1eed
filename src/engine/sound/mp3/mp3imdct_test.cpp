#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3kernel.h"

namespace {

// The standard's windows by block type, in double precision.
double Window(uint32_t blockType, int i) {
    switch (blockType) {
    case 1:
        return i < 18   ? std::sin(M_PI / 36 * (i + 0.5))
               : i < 24 ? 1
               : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5))
                        : 0;
    case 3:
        return i < 6    ? 0
               : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5))
               : i < 18 ? 1
                        : std::sin(M_PI / 36 * (i + 0.5));
    default:
        return std::sin(M_PI / 36 * (i + 0.5));
    }
}

// One subband's block: 36 windowed samples of the standard's IMDCT.
void ReferenceBlock(const float* x, bool isShort, uint32_t blockType, double* z) {
    for (int i = 0; i < 36; ++i)
        z[i] = 0;
    if (!isShort) {
        for (int i = 0; i < 36; ++i) {
            double y = 0;
            for (int k = 0; k < 18; ++k)
                y += x[k] * std::cos(M_PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
            z[i] = y * Window(blockType, i);
        }
        return;
    }
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 12; ++i) {
            double y = 0;
            for (int k = 0; k < 6; ++k)
                y += x[6 * w + k] * std::cos(M_PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
            z[6 + 6 * w + i] += y * std::sin(M_PI / 12 * (i + 0.5));
        }
}

struct GranuleCase {
    const char* name;
    uint32_t windowSwitching, blockType, mixed;
    uint32_t nonZero[2];
};

// Granules in sequence on one decoder, so the overlap each leaves is what the next adds.
TEST(Mp3Imdct, StageMatchesTheStandardBlockByBlock) {
    const GranuleCase granules[] = {
        {"long, few lines", 0, 0, 0, {40, 7}}, {"long, silent", 0, 0, 0, {0, 0}},
        {"start", 1, 1, 0, {576, 300}},        {"short", 1, 2, 0, {100, 100}},
        {"mixed", 1, 2, 1, {576, 576}},        {"stop", 1, 3, 0, {200, 0}},
        {"long, one line", 0, 0, 0, {1, 0}},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1000, 1000);
    auto mp = std::make_unique<Mp3Decoder>();
    memset(mp.get(), 0, sizeof *mp);
    mp->m_channels = 2;
    Mp3SelectKernels(0);
    double overlap[2][32][18] = {};
    for (const GranuleCase& c : granules) {
        float in[2][576] = {}, out[2][576];
        for (uint32_t ch = 0; ch < 2; ++ch) {
            Mp3Granule& g = mp->m_granule[0][ch];
            g.windowSwitching = c.windowSwitching;
            g.blockType = c.blockType;
            g.mixedBlock = c.mixed;
            mp->m_nonZero[ch] = c.nonZero[ch];
            for (uint32_t i = 0; i < c.nonZero[ch]; ++i)
                in[ch][i] = dist(rng);
        }
        float copy[2][576];
        memcpy(copy, in, sizeof in);
        Mp3ImdctStage(mp.get(), 0, in, out);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t sb = 0; sb < 32; ++sb) {
                const bool isShort = c.blockType == 2 && !(c.mixed && sb < 2);
                const uint32_t type = c.mixed && sb < 2 ? 0 : c.blockType;
                double z[36];
                ReferenceBlock(copy[ch] + 18 * sb, isShort, type, z);
                for (int i = 0; i < 18; ++i) {
                    double want = z[i] + overlap[ch][sb][i];
                    if ((sb & 1) && (i & 1))
                        want = -want;
                    overlap[ch][sb][i] = z[18 + i];
                    ASSERT_NEAR(out[ch][18 * sb + i], want, 0.05)
                        << c.name << " channel " << ch << " subband " << sb << " sample " << i;
                }
            }
    }
    Mp3SelectKernels(Mp3CpuFeatures());
}

} // namespace
