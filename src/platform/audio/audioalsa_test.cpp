#include "platform/audio/audioalsa.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

AudioWaveFormat Pcm(uint16_t bits, uint16_t channels, uint32_t rate, bool extensible,
                    bool isFloat = false) {
    AudioWaveFormat format = {};
    format.formatTag = extensible ? AUDIO_FORMAT_EXTENSIBLE : AUDIO_FORMAT_PCM;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = format.validBits = bits;
    format.blockAlign = uint16_t(bits / 8 * channels);
    format.avgBytesPerSec = format.blockAlign * rate;
    if (extensible) {
        format.extraSize = 22;
        format.subFormat = isFloat ? AUDIO_SUBTYPE_FLOAT : AUDIO_SUBTYPE_PCM;
    }
    return format;
}

} // namespace

TEST(AudioAlsa, SampleFormatsFollowTheWaveLayout) {
    struct Case {
        AudioWaveFormat format;
        int expected; // -1: refused
    };
    AudioWaveFormat torn = Pcm(16, 2, 48000, false);
    torn.blockAlign = 3;
    const Case cases[] = {
        {Pcm(8, 1, 22050, false), SND_PCM_FORMAT_U8},
        {Pcm(16, 2, 44100, false), SND_PCM_FORMAT_S16_LE},
        {Pcm(24, 2, 48000, true), SND_PCM_FORMAT_S24_3LE}, // three bytes, not four
        {Pcm(32, 6, 48000, true), SND_PCM_FORMAT_S32_LE},
        {Pcm(32, 2, 48000, true, true), SND_PCM_FORMAT_FLOAT_LE},
        {Pcm(24, 2, 48000, false), -1}, // the basic form carries 8 and 16 bits only
        {Pcm(12, 2, 48000, true), -1},
        {Pcm(16, 2, 4000, false), -1},
        {torn, -1},
    };
    for (const Case& c : cases) {
        int alsaFormat = -1;
        const bool taken = AudioAlsaFormatOf(c.format, &alsaFormat);
        EXPECT_EQ(taken ? alsaFormat : -1, c.expected)
            << c.format.bitsPerSample << "-bit, tag " << c.format.formatTag << ", "
            << c.format.channels << " channels at " << c.format.samplesPerSec;
    }
}

// ALSA's built-in "null" PCM takes frames like a card and plays them nowhere: the only
// device a test opens.
TEST(AudioAlsa, NullPcmTakesFramesAndReportsItsQueue) {
    std::shared_ptr<AudioSink> sink = AudioAlsaSinkOpen("null");
    if (!sink)
        GTEST_SKIP() << "ALSA's \"null\" PCM does not open on this machine";
    uint32_t delay = 0, room = 0;
    EXPECT_FALSE(sink->Queue(&delay, &room)) << "no queue before the first frames";

    const AudioWaveFormat stereo = Pcm(16, 2, 48000, false);
    const std::vector<uint8_t> block(480 * stereo.blockAlign, 0x11);
    for (int pass = 0; pass < 4; ++pass)
        sink->Write(block.data(), 480, stereo, 0);
    ASSERT_TRUE(sink->Queue(&delay, &room));
    // The PCM takes a queue near the one asked for; frames ahead and room left share it.
    const uint32_t asked = 48000 * (AUDIO_ALSA_BUFFER_US / 1000) / 1000;
    EXPECT_LE(delay + room, asked * 2) << "delay " << delay << " and room " << room;
    EXPECT_GT(room, 0u) << "the device played nothing of what it was given";

    // Another format sets the PCM up again; one it cannot play leaves no queue.
    const AudioWaveFormat surround = Pcm(32, 6, 44100, true, true);
    const std::vector<uint8_t> floats(441 * surround.blockAlign, 0);
    sink->Write(floats.data(), 441, surround, 10);
    EXPECT_TRUE(sink->Queue(&delay, &room));
    const AudioWaveFormat odd = Pcm(12, 2, 48000, true);
    sink->Write(block.data(), 100, odd, 20);
    EXPECT_FALSE(sink->Queue(&delay, &room)) << "an unplayable format still has a queue";
    sink->Write(block.data(), 480, stereo, 30);
    EXPECT_TRUE(sink->Queue(&delay, &room)) << "a playable format after an unplayable one";
}

TEST(AudioAlsa, UnknownPcmDoesNotOpen) {
    EXPECT_EQ(AudioAlsaSinkOpen("hv-no-such-pcm"), nullptr);
    EXPECT_EQ(AudioAlsaSinkOpen(""), nullptr);
}
