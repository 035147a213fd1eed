#include <gtest/gtest.h>

#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscripttest.h"
#include "engine/sound/sndtest.h"

class SndMusicTest : public SndMemTest {
protected:
    HMusic Request(const std::u16string& path) {
        SndPlayInfo info{};
        info.flags = SND_TYPE_MUSIC;
        return SndMusicCreate(path.c_str(), &info);
    }
    // Frames with the decode passes, until the condition holds; gives up after a long while.
    template <class Done> void RunUntil(Done done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            DecodeRunPass();
            Frames(1, 50);
            if (!done())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done());
    }
};

TEST_F(SndMusicTest, RequestsWhileOneFadesCollapseToTheNewest) {
    std::u16string path = WriteTestFile("snd_music.pcm", PcmBytes(CPcmDecoder::FRAME * 200));
    HMusic first = Request(path);
    RunUntil([&] { return SndMusicGetState(first) == 2; });
    HMusic second = Request(path);
    HMusic third = Request(path);
    EXPECT_EQ(SndMusicGetState(first), 3) << "the first fades while its stream winds down";
    EXPECT_TRUE(SndMusicIsCurrent(first));
    RunUntil([&] { return !SndMusicIsActive(first); });
    EXPECT_FALSE(SndMusicIsActive(second)) << "the middle request never played";
    EXPECT_TRUE(SndMusicIsCurrent(third));
    RunUntil([&] { return SndMusicGetState(third) == 2; });
    for (HMusic music : {first, second, third})
        HandleClose(music);
    RunUntil([&] { return mem.released >= 2 * mem.created; }); // the stream and its fade let go
}

TEST_F(SndMusicTest, ScriptsAndMissingFilesEndSilently) {
    std::u16string script =
        WriteTestFile("snd_music.scr", SndScriptFile({}, {uint8_t(SndScriptOp::End)}));
    HMusic music = Request(script);
    RunUntil([&] { return !SndMusicIsActive(music); });
    EXPECT_EQ(Logged(), std::vector<std::string>());
    EXPECT_EQ(mem.created, 0);

    std::u16string missing = WriteTestFile("snd_music_marker", "") + u"/none.pcm";
    HMusic absent = Request(missing);
    Frames(1, 50);
    EXPECT_FALSE(SndMusicIsActive(absent));
    std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 1u);
    std::string narrow(missing.begin(), missing.end());
    EXPECT_EQ(lines[0].rfind("Music '" + narrow + "' failed to open (", 0), 0u) << lines[0];
    HandleClose(music);
    HandleClose(absent);
}

TEST_F(SndMusicTest, FadesAreCappedAndParametersKept) {
    std::u16string path = WriteTestFile("snd_music2.pcm", PcmBytes(CPcmDecoder::FRAME * 50));
    HMusic music = Request(path);
    EXPECT_EQ(SndMusicGetFadeOut(music), 1000u);
    SndMusicFadeOutAll(10000);
    EXPECT_EQ(SndMusicGetFadeOut(music), 3500u);
    SndSetMusicMode(4, 0);
    SndSetMusicMap(9);
    SndMusicSetParams(7, 8, 9);
    const int32_t* block = SndMusicGetBlock();
    EXPECT_EQ(std::vector<int32_t>(block, block + 6), std::vector<int32_t>({1, 4, 9, 7, 8, 9}));
    HandleClose(music);
}

TEST_F(SndMusicTest, NoMusicWhileSoundIsOff) {
    SndShutdown();
    HMusic music = Request(u"whatever.mp3");
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(SndMusicIsActive(music));
    HandleClose(music);
}
