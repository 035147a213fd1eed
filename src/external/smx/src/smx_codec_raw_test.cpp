#include "external/smx/src/smx_codectest.h"
#include "external/smx/src/smx_format.h"

#include <gtest/gtest.h>

using namespace Smx;

TEST(SmxRawCodec, SeeksLandOnFramesOfEveryWidth) {
    struct Case {
        uint32_t format;
        int channels;
        uint32_t sample;
        uint32_t byte;
    };
    const Case cases[] = {
        {FORMAT_PCM16, 2, 3, 12}, {FORMAT_PCM8, 2, 3, 6},      {FORMAT_PCM24, 2, 3, 18},
        {FORMAT_PCM32, 2, 3, 24}, {FORMAT_PCMFLOAT, 1, 5, 20}, {FORMAT_PCM24, 3, 1, 9},
    };
    std::string data(720, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i);
    for (const Case& c : cases) {
        SoundCreateInfo info;
        info.format = c.format;
        info.channels = c.channels;
        info.defaultFrequency = 44100;
        OpenedCodec raw(CodecRawDescription(), data, MODE_SOFTWARE | MODE_RAW, &info);
        ASSERT_EQ(raw.result, ResultOk);
        ASSERT_EQ(raw.codec->setPosition(0, c.sample, UNIT_PCM), ResultOk);
        uint32_t at = 0;
        raw.codec->getPosition(&at, UNIT_RAW_BYTES);
        EXPECT_EQ(at, c.byte) << "format " << c.format << " channels " << c.channels;
        uint32_t frame = 0;
        SamplesToBytes(1, c.channels, c.format, &frame);
        EXPECT_EQ(raw.format().blockAlign, int32_t(frame));
    }
}

TEST(SmxRawCodec, RefusesWhatTheMixerCannotTake) {
    SoundCreateInfo info;
    info.format = FORMAT_PCM16;
    info.channels = 1;
    info.defaultFrequency = 8000;
    EXPECT_EQ(
        OpenedCodec(CodecRawDescription(), "abcd", MODE_SOFTWARE | MODE_COMPRESSED_SAMPLE, &info)
            .result,
        ResultFormat);
    info.format = FORMAT_IMAADPCM;
    EXPECT_EQ(OpenedCodec(CodecRawDescription(), "abcd", MODE_SOFTWARE, &info).result,
              ResultFormat);
    info.format = FORMAT_PCM16;
    info.channels = 0;
    EXPECT_EQ(OpenedCodec(CodecRawDescription(), "abcd", MODE_SOFTWARE, &info).result,
              ResultFormat);
    EXPECT_EQ(OpenedCodec(CodecRawDescription(), "abcd", MODE_SOFTWARE, nullptr).result,
              ResultFormat);
}

TEST(SmxRawCodec, SixteenBitDataHonoursTheByteSwap) {
    SoundCreateInfo info;
    info.format = FORMAT_PCM16;
    info.channels = 1;
    info.defaultFrequency = 8000;
    OpenedCodec raw(CodecRawDescription(), "\x12\x34\x56\x78", MODE_SOFTWARE, &info);
    ASSERT_EQ(raw.result, ResultOk);
    raw.codec->m_state.file->setFlags(FILE_SWAP, 0);
    EXPECT_EQ(raw.readAll(4), "\x34\x12\x78\x56");
    EXPECT_EQ(raw.format().lengthPcm, 2u);
}

TEST(SmxUserCodec, KeepsTheRecordsFormatAndLeavesDataAlone) {
    SoundCreateInfo info;
    info.format = FORMAT_PCMFLOAT;
    info.channels = 2;
    info.defaultFrequency = 48000;
    info.length = 800;
    OpenedCodec user(CodecUserDescription(), std::string(8, 'u'), 0, &info);
    ASSERT_EQ(user.result, ResultOk);
    EXPECT_EQ(user.format().lengthPcm, 100u);
    char buffer[16] = "untouched";
    uint32_t read = 0;
    EXPECT_EQ(user.codec->read(buffer, 16, &read), ResultOk);
    EXPECT_EQ(read, 16u);
    EXPECT_STREQ(buffer, "untouched");
    info.format = FORMAT_MPEG;
    EXPECT_EQ(OpenedCodec(CodecUserDescription(), "x", 0, &info).result, ResultFormat);
}
