// Files that Debian's lame encoded at build time from our own signals (tools/mp3frame): the
// decoder must give back the rate, the channel count, the length and the signal itself.
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sound/mp3/mp3api.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

TEST(Mp3Lame, EncodedSignalsComeBackAtTheirRateLengthAndChannels) {
    std::ifstream list(std::string(HV_MP3_LAME_DIR) + "/lame.list");
    if (!list)
        GTEST_SKIP() << "lame is not installed: no encoded files";
    Mp3Startup();
    std::string line;
    int files = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name;
        uint32_t rate = 0, channels = 0;
        fields >> name >> rate >> channels;
        SCOPED_TRACE(name);
        const std::string base = std::string(HV_MP3_LAME_DIR) + "/" + name;
        const std::vector<int16_t> src = Samples(ReadFile(base + ".raw"));
        const std::vector<uint8_t> mp3 = ReadFile(base + ".mp3");
        ASSERT_FALSE(src.empty());
        auto mp = std::make_unique<Mp3Decoder>();
        Mp3Format format;
        ASSERT_EQ(1, Mp3Open(mp.get(), mp3.data(), (uint32_t)mp3.size(), &format));
        EXPECT_EQ(rate, format.samplesPerSec);
        EXPECT_EQ(channels, format.channels);
        std::vector<uint8_t> pcm;
        uint8_t frame[MP3_MAX_FRAME_PCM];
        for (;;) {
            uint8_t* dst = frame;
            uint32_t room = sizeof frame;
            const int r = Mp3Decode(mp.get(), &dst, &room);
            if (r <= 0)
                break;
            pcm.insert(pcm.end(), frame, dst);
        }
        const std::vector<int16_t> out = Samples(pcm);
        // Every source sample comes back, behind the encoder's and decoder's delay and ahead
        // of at most a few frames of padding.
        const size_t srcFrames = src.size() / channels, outFrames = out.size() / channels;
        const size_t frameSamples = rate >= 32000 ? 1152 : 576;
        EXPECT_GE(outFrames, srcFrames + 576);
        EXPECT_LE(outFrames, srcFrames + 4 * frameSamples);
        // lame's information frame, its 576 samples of encoder delay and the 529 of the
        // standard synthesis: the signal comes back exactly that late.
        const size_t delay = frameSamples + 576 + 529;
        double signal = 0, cross = 0, power = 0;
        for (size_t i = 1024; i + 1024 < srcFrames && i + delay < outFrames; ++i)
            for (uint32_t ch = 0; ch < channels; ++ch) {
                const double s = src[i * channels + ch];
                const double d = out[(i + delay) * channels + ch];
                signal += s * s;
                cross += s * d;
                power += d * d;
            }
        // lame scales raw input by 0.95; the rest of the difference is coding noise.
        const double gain = cross / signal;
        const double noise = std::max(power - cross * gain, 1.0);
        const double snr = 10 * std::log10(gain * gain * signal / noise);
        EXPECT_NEAR(0.95, gain, 0.01);
        EXPECT_GT(snr, 30.0);
        ++files;
    }
    EXPECT_EQ(9 * 3 * 2, files);
}

} // namespace
