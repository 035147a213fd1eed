/*
 * Checks the analyser against a slow reference and then through a playing channel. The reference
 * repeats the window formulas and the transform in double with the library's cosine, so it shares
 * neither the lookup table nor the butterflies with the code under test. The last test drives a
 * rig of its own and compares the channel's wave data with the mixed output.
 */
#include "external/smx/src/smx_fft.h"

#include "external/smx/src/smx_channeltest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace smx_fft_test {

using namespace Smx;

namespace {

constexpr double PI = 3.14159265358979323846;

double Window(int kind, double u) {
    switch (kind) {
    case FFT_TRIANGLE:
        return 1.0 - std::fabs(2.0 * u - 1.0);
    case FFT_HAMMING:
        return 0.54 - 0.46 * std::cos(2 * PI * u);
    case FFT_HANNING:
        return 0.5 * (1.0 - std::cos(2 * PI * u));
    case FFT_BLACKMAN:
        return 0.42 - 0.5 * std::cos(2 * PI * u) + 0.08 * std::cos(4 * PI * u);
    case FFT_BLACKMAN_HARRIS:
        return 0.35875 - 0.48829 * std::cos(2 * PI * u) + 0.14128 * std::cos(4 * PI * u) -
               0.01168 * std::cos(6 * PI * u);
    default:
        return 1.0;
    }
}

// The analyser's result by a direct DFT in double: min(1, 2.5 |Σ x w e^(-2πi k j / N)| ÷ N).
std::vector<double> DirectSpectrum(const std::vector<float>& x, int kind) {
    // Costs N × N ÷ 2 steps, which is why the sizes compared with it stay small.
    const size_t n = x.size();
    std::vector<double> out(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        std::complex<double> sum = 0;
        for (size_t j = 0; j < n; ++j)
            sum += double(x[j]) * Window(kind, double(j) / double(n)) *
                   std::polar(1.0, -2 * PI * double(k * j) / double(n));
        out[k] = std::min(1.0, 2.5 * std::abs(sum) / double(n));
    }
    return out;
}

} // namespace

TEST(SmxSpectrum, AnalyserMatchesADirectTransformUnderEveryWindow) {
    for (int points : {128, 1024}) {
        std::vector<float> ring(size_t(points) * 2);
        std::vector<float> channel1(static_cast<size_t>(points));
        for (int j = 0; j < points; ++j) {
            // Channel 1 of a stereo ring: a tone at the centre of bin 8 and a weaker one
            // off-centre.
            channel1[size_t(j)] = float(0.5 * std::sin(2 * PI * 8 * j / points) +
                                        0.2 * std::cos(2 * PI * 21.5 * j / points));
            // Channel 0 holds a constant 0.9, so reading the wrong channel or stride would put a
            // large value in bin 0.
            ring[size_t(j) * 2] = 0.9f;
            ring[size_t(j) * 2 + 1] = channel1[size_t(j)];
        }
        // Kind 6 lies past the last enumerator and must act as the rectangle, as both default
        // branches return 1.
        for (int kind = 0; kind <= 6; ++kind) {
            // Magnitudes cannot be negative, so a bin left at -1 shows that it was not written.
            std::vector<float> out(size_t(points) / 2, -1.0f);
            ASSERT_EQ(FFTAnalyzer::shared()->analyse(ring.data(), 0, uint32_t(points), out.data(),
                                                     points, 1, 2, kind),
                      ResultOk);
            const std::vector<double> want = DirectSpectrum(channel1, kind);
            for (size_t k = 0; k < out.size(); ++k)
                ASSERT_NEAR(out[k], want[k], 2e-3)
                    << points << " points, window " << kind << ", bin " << k;
        }
    }
}

TEST(SmxSpectrum, FullScaleSineAtABinCentreClampsToOne) {
    std::vector<float> ring(256);
    // Sixteen whole cycles in 256 samples put the tone exactly on bin 16, leaving bin 40 with next
    // to nothing.
    for (int j = 0; j < 256; ++j)
        ring[size_t(j)] = float(std::sin(2 * PI * 16 * j / 256));
    std::vector<float> out(128, -1.0f);
    ASSERT_EQ(FFTAnalyzer::shared()->analyse(ring.data(), 0, 256, out.data(), 256, 0, 1, 0),
              ResultOk);
    EXPECT_FLOAT_EQ(out[16], 1.0f) << "2.5 × 0.5 clamps to 1";
    EXPECT_LT(out[40], 0.01f);
    EXPECT_GE(out[127], 0.0f) << "the last value is written too";
}

TEST(SmxSpectrum, ChannelChecksSizesAndTheMostRecentFrames) {
    PlayRig rig(4);
    SampleSoftware* sample = MakeTestSample(rig.system, 48000, 2);
    const uint32_t handle = rig.play(sample);
    ChannelI* channel = rig.channel(handle);
    std::vector<float> values(20000);
    struct Case {
        int count, channel;
        Result want;
    } const spectrumCases[] = {
        {64, 0, ResultOk},
        {8192, 1, ResultOk},
        {100, 0, ResultInvalidParam},
        {32, 0, ResultInvalidParam},
        {16384, 0, ResultInvalidParam},
        {64, 2, ResultInvalidParam},
    };
    for (const Case& c : spectrumCases)
        EXPECT_EQ(channel->getSpectrum(values.data(), c.count, c.channel, FFT_HANNING), c.want)
            << "n " << c.count << ", channel " << c.channel;
    EXPECT_EQ(channel->getWaveData(values.data(), 16385, 0), ResultInvalidParam);
    EXPECT_EQ(channel->getWaveData(values.data(), 16, -1), ResultInvalidParam);
    std::vector<float> last;
    for (int i = 0; i < 3; ++i)
        last = rig.mix();
    ASSERT_EQ(channel->getWaveData(values.data(), int(TEST_BLOCK), 1), ResultOk);
    // The comparison is exact because the history must hold the mixed samples themselves; 2 * f +
    // 1 is the right side of interleaved stereo.
    for (uint32_t f = 0; f < TEST_BLOCK; ++f)
        ASSERT_EQ(values[f], last[2 * f + 1]) << "frame " << f << " of the last block, right";
    sample->release(true);
}

} // namespace smx_fft_test
