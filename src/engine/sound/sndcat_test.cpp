#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/sound/sndcat.h"
#include "engine/sound/sndtest.h"

namespace {

std::u16string WriteProfile(const std::string& name, const std::string& text) {
    const char* dir = std::getenv("HV_TEST_DIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return std::u16string(path.begin(), path.end());
}

} // namespace

class SndCatTest : public SndTest {};

TEST(SndCat, KeysComeFromLowerCaseLetters) {
    const struct {
        const char* name;
        uint32_t key;
    } cases[] = {
        {"abc", 0x30000000 + (2 * 23 + 1) * 23 + 0},
        {"ABC", 0x30000000},
        {"", 0x30000000},
        {"a1b", 0x30000000 + 1 * 23}, // a digit neither adds nor shifts
        {"default", 0xD2FA8D3F},
        {"music", 0x300A2B5B},
        {"abcdefgh", SndCategoryKey("abcdefg")}, // only seven characters count
    };
    for (const auto& c : cases)
        EXPECT_EQ(SndCategoryKey(c.name), c.key) << c.name;
    const char* same[][2] = {{"j", "k"}, {"v", "q"}, {"z", "x"}};
    for (const auto& pair : same)
        EXPECT_EQ(SndCategoryKey(pair[0]), SndCategoryKey(pair[1])) << pair[0] << " " << pair[1];
    EXPECT_NE(SndCategoryKey("a"), SndCategoryKey("b"));
    EXPECT_EQ(SndGetDefaultCategoryKey(), SndCategoryKey("default"));
    EXPECT_EQ(SndGetMusicCategoryKey(), SndCategoryKey("music"));
}

TEST_F(SndCatTest, ProfileSectionsBecomeCategories) {
    std::u16string path = WriteProfile(
        "snd_categories.ini", "[voice]\r\nVolume=-300\r\nEffects=-500\r\nMinSounds=2\r\n"
                              "MaxSounds=0x6\r\nSoundType=1\r\n3DMode=2\r\n"
                              "[ABC]\r\n"
                              "[sevench]\r\n"
                              "[eightchr]\r\nVolume=-1\r\n"
                              "[huge]\r\nMinSounds=-2147483647\r\nMaxSounds=2147483647\r\n");
    SndLoadCategories(path.c_str());
    EXPECT_EQ(Logged(), std::vector<std::string>(
                            {"Sound: Category name 'eightchr' is longer than seven characters"}));
    SndCategory* voice = SndGetCategory(SndCategoryKey("voice"));
    EXPECT_STREQ(voice->name, "voice");
    EXPECT_EQ(voice->volume, -300);
    EXPECT_EQ(voice->effects, -500);
    EXPECT_EQ(voice->minSounds, 2);
    EXPECT_EQ(voice->maxSounds, 6);
    EXPECT_EQ(voice->allowed, 6);
    EXPECT_EQ(voice->soundType, 1);
    EXPECT_EQ(voice->mode3d, 2);
    SndCategory* upper = SndGetCategory(0x30000000);
    EXPECT_STREQ(upper->name, "ABC");
    EXPECT_EQ(upper->effects, -10000);
    EXPECT_EQ(upper->minSounds, 4);
    EXPECT_EQ(upper->maxSounds, 8);
    EXPECT_STREQ(SndGetCategory(SndCategoryKey("sevench"))->name, "sevench");
    SndCategory* huge = SndGetCategory(SndCategoryKey("huge"));
    EXPECT_EQ(huge->minSounds, 0) << "limits from the file are bounded";
    EXPECT_EQ(huge->maxSounds, 4096);
    SndUpdateCategoryLimits();
    EXPECT_NE(SndGetCategory(SndCategoryKey("eightch"))->name[0], 'e') << "skipped";

    // The file has no default section: sounds of unknown keys fall into one that never plays.
    SndCategory* fallback = SndGetCategory(SndCategoryKey("nothere"));
    EXPECT_EQ(fallback->key, SND_CATEGORY_DEFAULT_KEY);
    EXPECT_EQ(fallback->maxSounds, 0);
    EXPECT_EQ(fallback->allowed, 0);
}

TEST_F(SndCatTest, WithoutAFileCategoriesGetTheFallbackLimits) {
    SndLoadCategories(u"/no/such/dir/categories.ini");
    EXPECT_EQ(Logged(),
              std::vector<std::string>(
                  {"Sound: Failed to load category init file /no/such/dir/categories.ini"}));
    SndCategory* fallback = SndGetCategory(SndCategoryKey("nothere"));
    EXPECT_EQ(fallback->key, SND_CATEGORY_DEFAULT_KEY);
    EXPECT_EQ(fallback->minSounds, 4);
    EXPECT_EQ(fallback->allowed, 8);
    EXPECT_EQ(fallback->maxSounds, 12);
    SndLoadCategories(u"");
    EXPECT_TRUE(Logged().empty()) << "an empty path is no file, silently";
    EXPECT_EQ(SndFindOrCreateCategory(77)->maxSounds, 12);
}

TEST_F(SndCatTest, LimitsFollowTheAvailabilityWithHysteresis) {
    std::u16string path = WriteProfile("snd_limits.ini", "[a]\r\nMinSounds=4\r\nMaxSounds=8\r\n");
    SndLoadCategories(path.c_str());
    SndCategory* category = SndGetCategory(SndCategoryKey("a"));
    const struct {
        float level;
        int32_t allowed;
    } steps[] = {{0.6f, 6}, {0.7f, 6}, {0.85f, 6}, {1.0f, 8}, {0.0f, 4}, {0.25f, 4}};
    for (const auto& step : steps) {
        SndSetAvailability(step.level);
        SndUpdateCategoryLimits();
        EXPECT_EQ(category->allowed, step.allowed) << "level " << step.level;
    }
}

TEST_F(SndCatTest, SoloAndMuteSilenceCategories) {
    std::u16string path = WriteProfile("snd_solo.ini", "[loud]\r\nSolo=1\r\n[other]\r\n"
                                                       "[quiet]\r\nMute=1\r\n");
    SndLoadCategories(path.c_str());
    SndUpdateCategoryLimits();
    EXPECT_EQ(SndGetCategory(SndCategoryKey("loud"))->allowed, 8);
    EXPECT_EQ(SndGetCategory(SndCategoryKey("other"))->allowed, 0);
    EXPECT_EQ(SndGetCategory(SndCategoryKey("quiet"))->allowed, 0);
    SndDestroyCategories();
    SndLoadCategories(WriteProfile("snd_nosolo.ini", "[other]\r\n").c_str());
    SndUpdateCategoryLimits();
    EXPECT_EQ(SndGetCategory(SndCategoryKey("other"))->allowed, 0) << "solo stays for good";
}
