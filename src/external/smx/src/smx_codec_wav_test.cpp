#include "external/smx/src/smx_codec_wav.h"

#include "external/smx/src/smx_codectest.h"
#include "external/smx/src/smx_format.h"
#include "platform/audio/audioacm.h"

#include <gtest/gtest.h>

using namespace Smx;

namespace {

std::string Samples16(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += Le16(uint32_t(i * 300 - 5000));
    return out;
}

} // namespace

TEST(SmxWavCodec, FormatsAndChunkOrders) {
    const std::string pcm = Samples16(40);
    struct Case {
        const char* what;
        std::string file;
        bool seekable;
        Result result;
        uint32_t format;
        int channels;
        uint32_t lengthPcm;
    };
    const std::string fmt16 = Chunk("fmt ", FmtBody(1, 2, 44100, 16));
    const Case cases[] = {
        {"16-bit stereo", Riff(fmt16 + Chunk("data", pcm)), true, ResultOk, FORMAT_PCM16, 2, 20},
        {"data before fmt, seekable", Riff(Chunk("data", pcm) + fmt16), true, ResultOk,
         FORMAT_PCM16, 2, 20},
        {"data before fmt, not seekable", Riff(Chunk("data", pcm) + fmt16), false, ResultFormat, 0,
         0, 0},
        {"fmt then data, not seekable", Riff(fmt16 + Chunk("data", pcm)), false, ResultOk,
         FORMAT_PCM16, 2, 20},
        {"odd LIST then data", Riff(fmt16 + Chunk("LIST", "INFOabc") + Chunk("data", pcm)), true,
         ResultOk, FORMAT_PCM16, 2, 20},
        {"8-bit mono",
         Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", std::string(10, '\x80'))), true,
         ResultOk, FORMAT_PCM8, 1, 10},
        {"24-bit",
         Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 24)) + Chunk("data", std::string(30, 'x'))), true,
         ResultOk, FORMAT_PCM24, 1, 10},
        {"float",
         Riff(Chunk("fmt ", FmtBody(3, 2, 48000, 32)) + Chunk("data", std::string(64, '\0'))), true,
         ResultOk, FORMAT_PCMFLOAT, 2, 8},
        {"float of 16 bits", Riff(Chunk("fmt ", FmtBody(3, 2, 48000, 16)) + Chunk("data", pcm)),
         true, ResultFormat, 0, 0, 0},
        {"extensible PCM",
         Riff(Chunk("fmt ", FmtExtensible(6, 48000, 16, 0x3F, 1)) +
              Chunk("data", pcm.substr(0, 72))),
         true, ResultOk, FORMAT_PCM16, 6, 6},
        {"extensible float",
         Riff(Chunk("fmt ", FmtExtensible(2, 48000, 32, 3, 3)) +
              Chunk("data", std::string(16, '\0'))),
         true, ResultOk, FORMAT_PCMFLOAT, 2, 2},
        {"extensible unknown",
         Riff(Chunk("fmt ", FmtExtensible(2, 48000, 16, 3, 2)) + Chunk("data", pcm)), true,
         ResultFormat, 0, 0, 0},
        {"MPEG layer 3", Riff(Chunk("fmt ", FmtBody(85, 2, 44100, 0)) + Chunk("data", pcm)), true,
         ResultFormat, 0, 0, 0},
        {"MPEG", Riff(Chunk("fmt ", FmtBody(80, 2, 44100, 0)) + Chunk("data", pcm)), true,
         ResultFormat, 0, 0, 0},
        {"zero channels", Riff(Chunk("fmt ", FmtBody(1, 0, 44100, 16)) + Chunk("data", pcm)), true,
         ResultFormat, 0, 0, 0},
        {"zero bits", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 0)) + Chunk("data", pcm)), true,
         ResultFormat, 0, 0, 0},
        {"12 bits", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 12)) + Chunk("data", pcm)), true,
         ResultFormat, 0, 0, 0},
        {"rate 0", Riff(Chunk("fmt ", FmtBody(1, 2, 0, 16)) + Chunk("data", pcm)), true,
         ResultFormat, 0, 0, 0},
        {"rate 2^31", Riff(Chunk("fmt ", FmtBody(1, 2, 0x80000000, 16)) + Chunk("data", pcm)), true,
         ResultFormat, 0, 0, 0},
        {"rate 0xFFFF0000", Riff(Chunk("fmt ", FmtBody(1, 2, 0xFFFF0000, 16)) + Chunk("data", pcm)),
         true, ResultFormat, 0, 0, 0},
        {"rate 2^31 - 1", Riff(Chunk("fmt ", FmtBody(1, 2, 0x7FFFFFFF, 16)) + Chunk("data", pcm)),
         true, ResultOk, FORMAT_PCM16, 2, 20},
        {"no data", Riff(fmt16), true, ResultFormat, 0, 0, 0},
        {"no fmt", Riff(Chunk("data", pcm)), true, ResultFormat, 0, 0, 0},
        {"not RIFF", "RIFX" + Riff(fmt16).substr(4), true, ResultFormat, 0, 0, 0},
        {"not WAVE", "RIFF" + Le32(4) + "AVI ", true, ResultFormat, 0, 0, 0},
        {"coded without a converter",
         Riff(Chunk("fmt ", FmtBody(AUDIO_ACM_TEST_TAG, 1, 8000, 8)) + Chunk("data", "ab")), true,
         ResultFormat, 0, 0, 0},
        {"data size past the file", Riff(fmt16 + "data" + Le32(1000000) + pcm), true, ResultOk,
         FORMAT_PCM16, 2, 20},
        {"fmt size past the file", Riff("fmt " + Le32(0x7FFFFFF0) + FmtBody(1, 2, 44100, 16)), true,
         ResultFormat, 0, 0, 0},
    };
    const int64_t before = Pool().CurrentBytes();
    for (const Case& c : cases) {
        {
            OpenedCodec wav(CodecWavDescription(), c.file, 0, nullptr, c.seekable);
            ASSERT_EQ(wav.result, c.result) << c.what;
            if (c.result != ResultOk)
                continue;
            const CodecWaveFormat format = wav.format();
            EXPECT_EQ(format.format, c.format) << c.what;
            EXPECT_EQ(format.channels, c.channels) << c.what;
            EXPECT_EQ(format.lengthPcm, c.lengthPcm) << c.what;
        }
        EXPECT_EQ(Pool().CurrentBytes(), before) << c.what << ": memory left behind";
    }
}

TEST(SmxWavCodec, ReadsConvertAndStopAtTheDataEnd) {
    const std::string pcm = Samples16(10);
    OpenedCodec wav16(CodecWavDescription(),
                      Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 16)) + Chunk("data", pcm) +
                           Chunk("junk", "trailing bytes")));
    ASSERT_EQ(wav16.result, ResultOk);
    EXPECT_EQ(wav16.readAll(), pcm) << "the chunk after the data leaked into the sound";
    OpenedCodec wav8(CodecWavDescription(),
                     Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) +
                          Chunk("data", std::string("\x80\x00\xFF\x7F", 4))));
    ASSERT_EQ(wav8.result, ResultOk);
    EXPECT_EQ(wav8.readAll(3), std::string("\x00\x80\x7F\xFF", 4)) << "8-bit data is not signed";
    EXPECT_EQ(wav8.codec->m_description.canPoint(&wav8.codec->m_state), ResultInPlaceUnsupported);
    EXPECT_EQ(wav16.codec->m_description.canPoint(&wav16.codec->m_state), ResultOk);
}

TEST(SmxWavCodec, SamplerLoopsAndCuesWithLabels) {
    std::string smpl(60, '\0');
    StoreU32(smpl.data() + 28, 1);
    StoreU32(smpl.data() + 44, 4);
    StoreU32(smpl.data() + 48, 16);
    auto cuePoint = [](uint32_t id, uint32_t offset) {
        return Le32(id) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(offset);
    };
    const std::string cue = Le32(3) + cuePoint(1, 5) + cuePoint(2, 9) + cuePoint(3, 12);
    const std::string longLabel(300, 'L');
    const std::string labels = "adtl" + Chunk("labl", Le32(2) + "chorus") +
                               Chunk("labl", Le32(3) + longLabel) + Chunk("labl", Le32(9) + "none");
    OpenedCodec wav(CodecWavDescription(),
                    Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 16)) + Chunk("cue ", cue) +
                         Chunk("LIST", labels) + Chunk("smpl", smpl) +
                         Chunk("data", Samples16(20))));
    ASSERT_EQ(wav.result, ResultOk);
    const CodecWaveFormat format = wav.format();
    EXPECT_EQ(format.loopStart, 4);
    EXPECT_EQ(format.loopEnd, 16);
    EXPECT_TRUE(format.mode & MODE_LOOP_NORMAL);
    const WavCue* cues = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(WavGetCues(&wav.codec->m_state, &cues, &count), ResultOk);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(cues[0].sampleOffset, 5u);
    EXPECT_STREQ(cues[0].name, "");
    EXPECT_STREQ(cues[1].name, "chorus");
    EXPECT_EQ(std::string(cues[2].name), longLabel.substr(0, 255)) << "a long label was not cut";
}

TEST(SmxWavCodec, CueCountIsBoundedByItsChunk) {
    const std::string cue = Le32(0x10000000) + Le32(7) + std::string(16, '\0') + Le32(3);
    OpenedCodec wav(CodecWavDescription(), Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 16)) +
                                                Chunk("cue ", cue) + Chunk("data", Samples16(4))));
    ASSERT_EQ(wav.result, ResultOk);
    const WavCue* cues = nullptr;
    uint32_t count = 0;
    WavGetCues(&wav.codec->m_state, &cues, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(cues[0].sampleOffset, 3u);
}

TEST(SmxWavCodec, SeeksBySampleAndRawBytes) {
    const std::string pcm = Samples16(30); // 15 stereo frames
    OpenedCodec wav(CodecWavDescription(),
                    Riff(Chunk("fmt ", FmtBody(1, 2, 8000, 16)) + Chunk("data", pcm)));
    ASSERT_EQ(wav.result, ResultOk);
    char buffer[8];
    uint32_t read = 0;
    ASSERT_EQ(wav.codec->setPosition(0, 3, UNIT_PCM), ResultOk);
    wav.codec->read(buffer, 4, &read);
    EXPECT_EQ(std::string(buffer, read), pcm.substr(12, 4));
    uint32_t raw = 0;
    wav.codec->getPosition(&raw, UNIT_RAW_BYTES);
    EXPECT_EQ(raw, 16u) << "raw bytes are counted from the data chunk";
    ASSERT_EQ(wav.codec->setPosition(0, 6, UNIT_RAW_BYTES), ResultOk);
    wav.codec->read(buffer, 2, &read);
    EXPECT_EQ(std::string(buffer, read), pcm.substr(6, 2));
    ASSERT_EQ(wav.codec->setPosition(0, 0, UNIT_PCM), ResultOk);
    wav.codec->read(buffer, 2, &read);
    EXPECT_EQ(std::string(buffer, read), pcm.substr(0, 2));
}

TEST(SmxWavCodec, CodedDataGoesThroughTheInstalledConverter) {
    ASSERT_TRUE(AudioAcmInstall(AudioAcmTestConverter()));
    const std::string coded("\x80\x81\x7F\x00\xFF", 5);
    std::string fmt = FmtBody(AUDIO_ACM_TEST_TAG, 1, 8000, 8);
    OpenedCodec wav(CodecWavDescription(), Riff(Chunk("fmt ", fmt) + Chunk("data", coded)));
    AudioAcmRemove(AudioAcmTestConverter());
    ASSERT_EQ(wav.result, ResultOk);
    const CodecWaveFormat format = wav.format();
    EXPECT_EQ(format.format, uint32_t(FORMAT_PCM16));
    EXPECT_EQ(format.lengthPcm, 5u);
    const std::string expected =
        Le16(0) + Le16(256) + Le16(uint32_t(-256)) + Le16(uint32_t(-32768)) + Le16(32512);
    EXPECT_EQ(wav.readAll(3), expected);
}
