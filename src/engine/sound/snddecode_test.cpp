#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/sound/snddecode.h"
#include "engine/sound/sndtest.h"
#include "mp3frame.h"

namespace {

std::string TrimHeader(uint32_t leading, uint32_t trailing) {
    std::string header = "AMP";
    for (uint32_t v : {leading, trailing}) {
        for (int i = 0; i < 4; ++i)
            header += char(uint8_t(v >> (8 * i)));
    }
    return header;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

class SndDecodeTest : public SndMemTest {
protected:
    // Decodes data to memory; the result's buffer, or null.
    CMemDev::Sound* DecodeWhole(const std::string& data, uint32_t flags = 2) {
        m_data = data;
        HDecodeTask task =
            DecodeTaskCreate(nullptr, reinterpret_cast<const uint8_t*>(m_data.data()),
                             uint32_t(m_data.size()), flags, nullptr);
        SndDeviceSound* buffer = nullptr;
        uint32_t bytes = 0;
        SndFormat format{};
        for (int i = 0; i < 100 && !DecodeTaskGetResult(&task, &buffer, &bytes, &format); ++i)
            DecodeRunPass();
        EXPECT_EQ(task, nullptr) << "a finished decoding closes its handle";
        if (buffer)
            mem.Release(buffer);
        return buffer ? CMemDev::Mem(buffer) : nullptr;
    }

    std::string m_data;
};

TEST(SndDecode, LargeFilesStreamUnlessATrimmedLoop) {
    const struct {
        uint32_t bytes;
        std::string head;
        uint32_t flags;
        bool streams;
    } cases[] = {
        {262144, "", 0, false},
        {262145, "", 0, true},
        {262145, "", SND_FLAG_LOOPING, true},
        {262145, TrimHeader(1, 0), SND_FLAG_LOOPING, false},
        {262145, TrimHeader(0, 9), SND_FLAG_TIME_LIMIT, false},
        {262145, TrimHeader(0, 0), SND_FLAG_LOOPING, true},
        {262145, TrimHeader(5, 5), 0, true},
    };
    for (const auto& c : cases) {
        std::string data = c.head + std::string(c.bytes - c.head.size(), '\0');
        EXPECT_EQ(
            DecodeShouldStream(reinterpret_cast<const uint8_t*>(data.data()), c.bytes, c.flags),
            c.streams)
            << c.bytes << " bytes, flags " << c.flags << ", header " << c.head.size();
    }
}

TEST_F(SndDecodeTest, TrimsCountWholeFramesWithinTheData) {
    std::string pcm = PcmBytes(4000);
    struct {
        uint32_t leading;
        uint32_t trailing;
        bool stereo;
        size_t from; // decoded bytes kept: pcm[from, to)
        size_t to;
    } cases[] = {
        {0, 0, false, 0, 4000},
        {1105, 0, false, 2210, 4000},
        {1, 1, true, 4, 3996}, // one stereo frame is four bytes, never two
        {3, 2, true, 12, 3992},
        {999, 2, true, 3996, 3992}, // the trailing trim is cut to what is left
        {5000, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        std::string data = TrimHeader(c.leading, c.trailing) + (c.stereo ? "STER" : "") + pcm;
        CMemDev::Sound* sound = DecodeWhole(data);
        SCOPED_TRACE(testing::Message() << "trims " << c.leading << "/" << c.trailing);
        if (c.to <= c.from) {
            EXPECT_EQ(sound, nullptr) << "everything trimmed gives no buffer";
            continue;
        }
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->data, Bytes(pcm.substr(c.from, c.to - c.from)));
    }
}

// MP3 data through the real decoder: the trim header is skipped by the frame search and its
// counts cut whole stereo frames (four bytes) off the decoded samples.
TEST_F(SndDecodeTest, Mp3FilesDecodeFrameByFrame) {
    DecodeSetDecoderFactory(DecodeCreateMp3Decoder);
    Mp3FrameSpec spec;
    spec.mode = 0;
    std::string frames;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> frame = Mp3WriteFrame(spec);
        frames.append(frame.begin(), frame.end());
    }
    struct {
        uint32_t leading, trailing;
        size_t bytes;
    } const cases[] = {{0, 0, 3 * 4608}, {10, 20, 3 * 4608 - 30 * 4}};
    for (const auto& c : cases) {
        CMemDev::Sound* sound = DecodeWhole(TrimHeader(c.leading, c.trailing) + frames);
        ASSERT_NE(sound, nullptr) << "trims " << c.leading << "/" << c.trailing;
        EXPECT_EQ(sound->data.size(), c.bytes) << "trims " << c.leading << "/" << c.trailing;
    }
    EXPECT_EQ(DecodeWhole(std::string(5000, '\x55')), nullptr) << "no frame, no buffer";
}

// A looping MP3 stream shorter than its ring decodes the file again at its end while the
// ring is first filled: the tone goes on past the file's last frame instead of silence.
TEST_F(SndDecodeTest, LoopingMp3StreamsStartOverAtTheEnd) {
    DecodeSetDecoderFactory(DecodeCreateMp3Decoder);
    const std::vector<uint8_t> tone = Mp3ToneStream(20);
    m_data.assign(tone.begin(), tone.end());
    HDecodeTask task = DecodeTaskCreate(nullptr, reinterpret_cast<const uint8_t*>(m_data.data()),
                                        uint32_t(m_data.size()),
                                        2 | SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr);
    SndDeviceSound* buffer = nullptr;
    uint32_t bytes = 0;
    SndFormat format{};
    DecodeRunPass();
    ASSERT_TRUE(DecodeTaskGetResult(&task, &buffer, &bytes, &format));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bytes, 2304u * 152) << "152 frames of mono PCM";
    const std::vector<uint8_t>& ring = CMemDev::Mem(buffer)->data;
    const uint32_t fileEnd = 20 * 2304;
    auto loudIn = [&](uint32_t from) {
        size_t loud = 0;
        for (uint32_t at = from; at < from + 2304; at += 2)
            loud += std::abs(int16_t(ring[at] | ring[at + 1] << 8)) > 256;
        return loud;
    };
    EXPECT_GT(loudIn(4 * 2304), 500u) << "the tone itself is not loud";
    EXPECT_GT(loudIn(fileEnd + 4 * 2304), 500u) << "silence after the file's end";
    HandleClose(task);
    DecodeRunPass();
    mem.Release(buffer);
}

TEST_F(SndDecodeTest, NothingDecodedGivesNoBuffer) {
    DecodeSetDecoderFactory(nullptr); // no MP3 decoder is built
    EXPECT_EQ(DecodeWhole(PcmBytes(4000)), nullptr);
    EXPECT_EQ(mem.created, 0);
    EXPECT_EQ(DecodeMemTaskCount(), 1u) << "alive until reaped";
    Frames(1, 200);
    EXPECT_EQ(DecodeMemTaskCount(), 0u);
}

TEST_F(SndDecodeTest, StreamsRefillBehindThePlayCursor) {
    constexpr uint32_t RING = CPcmDecoder::FRAME * 152;
    // Whole frames, as MP3 data always gives.
    const std::string source = PcmBytes(CPcmDecoder::FRAME * 260, 5);
    for (bool looping : {false, true}) {
        SCOPED_TRACE(looping ? "looping" : "one pass");
        m_data = source;
        uint32_t flags = 2 | SND_FLAG_STREAMING | (looping ? SND_FLAG_LOOPING : 0);
        HDecodeTask task =
            DecodeTaskCreate(nullptr, reinterpret_cast<const uint8_t*>(m_data.data()),
                             uint32_t(m_data.size()), flags, nullptr);
        SndDeviceSound* buffer = nullptr;
        uint32_t bytes = 0;
        SndFormat format{};
        EXPECT_FALSE(DecodeTaskGetResult(&task, &buffer, &bytes, &format));
        DecodeRunPass();
        ASSERT_TRUE(DecodeTaskGetResult(&task, &buffer, &bytes, &format));
        ASSERT_NE(task, nullptr) << "a stream keeps its handle";
        ASSERT_EQ(bytes, RING);
        CMemDev::Sound* ring = CMemDev::Mem(buffer);
        EXPECT_TRUE(ring->flags & SND_FLAG_STREAMING);
        EXPECT_EQ(ring->data, Bytes(source.substr(0, RING)));

        // Too little room before the cursor: nothing is written.
        ring->position = CPcmDecoder::FRAME + 32;
        DecodeRunPass();
        EXPECT_EQ(ring->data, Bytes(source.substr(0, RING)));

        // Whole chunks, 32 bytes short of the cursor.
        ring->position = 50000;
        DecodeRunPass();
        const uint32_t first = (50000 - 32) / CPcmDecoder::FRAME * CPcmDecoder::FRAME;
        EXPECT_EQ(Bytes(std::string(ring->data.begin(), ring->data.begin() + first)),
                  Bytes(source.substr(RING, first)));
        EXPECT_EQ(ring->data[first], uint8_t(source[first]));

        // The cursor wrapped: the refill runs up to it, past the source's end.
        ring->position = 10;
        DecodeRunPass();
        const uint32_t second = (10 + RING - first - 32) / CPcmDecoder::FRAME * CPcmDecoder::FRAME;
        std::string expected = source.substr(RING + first);
        if (looping)
            expected += source;
        expected.resize(second, '\0');
        std::vector<uint8_t> written(ring->data.begin() + first,
                                     ring->data.begin() + first + second);
        auto mismatch = std::mismatch(written.begin(), written.end(), expected.begin(),
                                      [](uint8_t a, char b) { return a == uint8_t(b); });
        EXPECT_EQ(mismatch.first - written.begin(), ptrdiff_t(second)) << "first wrong byte";
        EXPECT_FALSE(ring->endLoop);

        // The next refill wraps the ring's end: a finished source ends the stream there.
        ring->position = 100000;
        DecodeRunPass();
        EXPECT_EQ(ring->endLoop, !looping);
        HandleClose(task);
        DecodeRunPass();
        mem.Release(buffer);
    }
}

TEST_F(SndDecodeTest, FadesStepDownToSilence) {
    SndDeviceSound* buffer = mem.CreateSound(0, nullptr, 10, nullptr);
    DecodeFadeOut(buffer, 400, -100);
    const struct {
        uint32_t at;
        int32_t volume;
    } steps[] = {{0, -100}, {200, -702}, {300, -1304}, {400, -10000}, {600, -10000}};
    uint32_t start = SndTestNow();
    for (const auto& step : steps) {
        SndTestNow() = start + step.at;
        DecodeRunPass();
    }
    std::vector<int32_t> expected = {-100, -702, -1304, -10000};
    EXPECT_EQ(CMemDev::Mem(buffer)->volumes, expected) << "the fade ends at silence";

    SndDeviceSound* cut = mem.CreateSound(0, nullptr, 10, nullptr);
    DecodeFadeOut(cut, 0, -500);
    DecodeRunPass();
    DecodeRunPass();
    EXPECT_EQ(CMemDev::Mem(cut)->volumes, std::vector<int32_t>({-10000}))
        << "no time: silent at once";
    Frames(5, 50); // reaps the fades, which let their buffers go
    EXPECT_EQ(CMemDev::Mem(buffer)->refs, 1);
    EXPECT_EQ(CMemDev::Mem(cut)->refs, 1);
    mem.Release(buffer);
    mem.Release(cut);
}

TEST_F(SndDecodeTest, EachPassStepsEveryTaskOnceOldestFirst) {
    std::vector<SndDeviceSound*> buffers;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(mem.CreateSound(0, nullptr, 10, nullptr));
        DecodeFadeOut(buffers.back(), 1000, 0);
    }
    DecodeRunPass();
    DecodeRunPass();
    std::vector<CMemDev::Sound*> expected;
    for (int pass = 0; pass < 2; ++pass) {
        for (SndDeviceSound* buffer : buffers)
            expected.push_back(CMemDev::Mem(buffer));
    }
    EXPECT_EQ(mem.volumeOrder, expected);
    SndTestNow() += 2000;
    DecodeRunPass(); // the fades end
    Frames(1, 200);
    for (SndDeviceSound* buffer : buffers) {
        EXPECT_EQ(CMemDev::Mem(buffer)->refs, 1) << "reaped fades let their buffers go";
        mem.Release(buffer);
    }
}

TEST_F(SndDecodeTest, DoneCallbacksRunOnlyWhileTheThreadRuns) {
    static int calls;
    calls = 0;
    auto done = [](void* param) { ++*static_cast<int*>(param); };
    m_data = PcmBytes(3000);
    auto* data = reinterpret_cast<const uint8_t*>(m_data.data());
    HDecodeTask reaped = DecodeTaskCreate(nullptr, data, 3000, 2, nullptr);
    HDecodeTask kept = DecodeTaskCreate(nullptr, data, 3000, 2, nullptr);
    DecodeRunPass();
    DecodeTaskSetDoneCallback(reaped, done, &calls);
    Frames(1, 200);
    EXPECT_EQ(calls, 1) << "the reaper destroyed the task and told its owner";
    EXPECT_EQ(mem.released, 1) << "its buffer went with it";
    DecodeTaskSetDoneCallback(reaped, done, &calls);
    EXPECT_EQ(calls, 2) << "a task already gone calls back at once";

    DecodeShutdown();
    DecodeTaskSetDoneCallback(kept, done, &calls);
    EXPECT_EQ(calls, 3) << "destroyed by the shutdown, so gone";
    HandleClose(reaped);
    HandleClose(kept);
    DecodeStartup();
}

TEST_F(SndDecodeTest, TheThreadDecodesOnItsOwn) {
    SndShutdown();
    DecodeSetThreadless(false);
    SndInit(1);
    ASSERT_TRUE(DecodeIsRunning());
    std::string pcm = PcmBytes(20000);
    m_data = pcm;
    HDecodeTask task = DecodeTaskCreate(nullptr, reinterpret_cast<const uint8_t*>(m_data.data()),
                                        uint32_t(m_data.size()), 2, nullptr);
    SndDeviceSound* buffer = nullptr;
    uint32_t bytes = 0;
    SndFormat format{};
    // Polls as the game thread does; gives up only after a long while.
    for (int i = 0; i < 20000 && !DecodeTaskGetResult(&task, &buffer, &bytes, &format); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(buffer, nullptr) << "the decode thread never finished";
    EXPECT_EQ(bytes, 20000u);
    EXPECT_EQ(format.samplesPerSec, 8000u);
    EXPECT_EQ(CMemDev::Mem(buffer)->data, Bytes(pcm));
    mem.Release(buffer);
    SndShutdown();
    EXPECT_FALSE(DecodeIsRunning());
}
