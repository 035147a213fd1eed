/*
 * Pins the character constants to literal expected values: text ids, appearance counts, weekly
 * rotations, place names and colour unpacking. Most tests walk a small table of calls and wanted
 * results, so a new expectation is usually one more row. The split and join functions are instead
 * run against each other over whole lists, with a few lengths and edge values fixed by hand. Calls
 * outside a table are expected either to end the process or to return null, depending on the
 * function.
 */
#include "hv/const/constchar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/text/textapi.h"

namespace {

TEST(ConstChar, ProfessionAndTermTexts) {
    struct Case {
        const char* what;
        uint32_t got, want;
    };
    // The rows favour the last entry of a table, where a missing or extra element shows up as a
    // shifted value.
    const Case cases[] = {
        {"name 0", ConstCharGetProfessionName(0), 2040},
        {"name 10", ConstCharGetProfessionName(10), 31549},
        {"abbrev 9", ConstCharGetProfessionAbbrev(9), 31553},
        {"card 10", ConstCharGetProfessionText3(10), 34524},
        {"card alias", ConstCharGetProfessionCardText(8), 2066},
        {"chapter 6", ConstCharGetProfessionChapter(6), 0},
        {"chapter 7", ConstCharGetProfessionChapter(7), 2},
        {"chapter 10", ConstCharGetProfessionChapter(10), 3},
        {"condition 8", ConstCharGetConditionText(8), 24984},
        {"damage 11", ConstCharGetDamageText(11), 2005},
        {"damage2 13", ConstCharGetDamageText2(13), 2022},
        {"faction 3", ConstCharGetFactionText(3), 95122},
        {"kind 0", ConstCharGetKindText(0), 2039},
        {"slaying 11", ConstCharGetKindSlayingText(11), 2403},
        {"medal 2", ConstCharGetMedalText(2), 33635},
        {"medal 3", ConstCharGetMissionMedalName(3), 33634},
        {"special 7", ConstCharGetSpecialId(7), 35},
    };
    // EXPECT_EQ carries on after a mismatch, and the streamed label tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_TRUE(ConstCharIsNoneCode(0x6E6F6E63));
    EXPECT_TRUE(ConstCharIsNoneCode(0x6E6F6E6E));
    // Differs from the accepted codes only in its lowest byte, so the comparison has to cover all
    // 32 bits.
    EXPECT_FALSE(ConstCharIsNoneCode(0x6E6F6E65));
}

// The second argument of EXPECT_DEATH is a regular expression matched against the error output,
// hence the escaped parentheses. Rewording an assertion therefore breaks these checks.
TEST(ConstChar, BoundsAreFatal) {
    EXPECT_DEATH(ConstCharGetProfessionName(11), "profession < arrsize\\(s_charProfession\\)");
    EXPECT_DEATH(ConstCharGetProfessionChapter(11), "profession < arrsize\\(s_profChapter\\)");
    EXPECT_DEATH(ConstCharGetMedalText(0), "medal != CHAR_MISSION_MEDAL_NONE");
    EXPECT_DEATH(ConstCharGetSpecialId(8), "id < 8");
    // Each of these four calls puts one argument just past its limit and keeps the others valid,
    // so the message identifies the check that fired.
    EXPECT_DEATH(ConstCharGetAppearanceChoices(8, 0, 1, 0), "appearance < CHAR_APPEARANCES");
    EXPECT_DEATH(ConstCharGetAppearanceChoices(0, 3, 1, 0), "chapter < 3");
    EXPECT_DEATH(ConstCharGetAppearanceChoices(0, 0, 11, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCharGetAppearanceChoices(0, 0, 1, 2), "sex <= 1");
}

TEST(ConstChar, AppearanceChoiceCounts) {
    EXPECT_EQ(ConstCharGetAppearanceChoices(0, 0, 4, 0), 11u);
    EXPECT_EQ(ConstCharGetAppearanceChoices(0, 2, 9, 0), 10u);
    EXPECT_EQ(ConstCharGetAppearanceChoices(7, 2, 10, 1), 8u);
    EXPECT_EQ(ConstCharGetAppearanceChoices(2, 2, 9, 1), 13u);
    EXPECT_EQ(ConstCharGetAppearanceChoices(0, 1, 6, 1), 8u);
    // The profession property offers no choices of its own, whichever profession is asked about.
    for (unsigned p = 1; p <= 10; ++p)
        EXPECT_EQ(ConstCharGetAppearanceChoices(3, 0, p, 0), 0u);
}

// Every combined list splits into indices the chapter offers and joins back.
TEST(ConstChar, CombinedListsSplitAndJoinBothWays) {
    for (unsigned p = 1; p <= 10; ++p) {
        // Only the hair style list depends on sex, but the other two are repeated as well because
        // the choice count checked below takes sex as an argument.
        for (unsigned sex = 0; sex < 2; ++sex) {
            struct List {
                const char* what;
                unsigned property;
                uint32_t length;
            };
            const List lists[] = {{"hair colour", 1, ConstCharGetHairColorCount(p)},
                                  {"hair style", 2, ConstCharGetHairStyleCount(p, sex)},
                                  {"skin colour", 7, ConstCharGetSkinColorCount(p)}};
            for (const List& list : lists) {
                for (uint32_t i = 0; i < list.length; ++i) {
                    // 99 is no valid chapter, so a split that fails to write the chapter is caught
                    // by the check below.
                    uint32_t chapter = 99;
                    uint32_t index = 0, back = 0;
                    if (list.property == 1) {
                        index = ConstCharSplitHairColor(i, p, &chapter);
                        back = ConstCharJoinHairColor(index, chapter, p);
                    } else if (list.property == 2) {
                        index = ConstCharSplitHairStyle(i, p, sex, &chapter);
                        back = ConstCharJoinHairStyle(index, chapter, p, sex);
                    } else {
                        index = ConstCharSplitSkinColor(i, p, &chapter);
                        back = ConstCharJoinSkinColor(index, chapter, p);
                    }
                    // An assertion rather than an expectation: a chapter of 3 or more would end
                    // the process in the choice count lookup that follows.
                    ASSERT_LT(chapter, 3u) << list.what << " profession " << p << " index " << i;
                    // The round trip alone would accept a split and join that are wrong in
                    // matching ways; this ties the index to what the chapter really offers.
                    EXPECT_LT(index, ConstCharGetAppearanceChoices(list.property, chapter, p, sex))
                        << list.what << " profession " << p << " sex " << sex << " index " << i;
                    EXPECT_EQ(back, i) << list.what << " profession " << p << " index " << i;
                }
            }
        }
    }
    struct Case {
        uint32_t lengthGot, lengthWant;
    };
    // The loop above takes its bounds from these same functions, so a length of 0 would let it
    // pass without checking anything. The literal lengths rule that out.
    const Case lengths[] = {
        {ConstCharGetHairColorCount(2), 27},    {ConstCharGetHairColorCount(7), 7},
        {ConstCharGetHairStyleCount(4, 1), 32}, {ConstCharGetHairStyleCount(3, 1), 26},
        {ConstCharGetSkinColorCount(5), 18},    {ConstCharGetSkinColorCount(9), 8}};
    for (const Case& c : lengths)
        EXPECT_EQ(c.lengthGot, c.lengthWant);
}

TEST(ConstChar, SplitEdgeCases) {
    uint32_t chapter = 77;
    // Combined hair colour 9 of profession 2 is entry 6 of chapter 1, and the join two lines down
    // leads back from (6, 1) to 9.
    EXPECT_EQ(ConstCharSplitHairColor(9, 2, &chapter), 6u);
    EXPECT_EQ(chapter, 1u);
    EXPECT_EQ(ConstCharJoinHairColor(6, 1, 2), 9u);
    EXPECT_EQ(ConstCharSplitHairStyle(18, 1, 0, &chapter), 0u);
    EXPECT_EQ(chapter, 2u);
    // Combined 18 is entry 0 of chapter 2 while 19 is entry 2, so a chapter's contribution can
    // have gaps and subtracting a start offset is not enough.
    EXPECT_EQ(ConstCharSplitHairStyle(19, 1, 0, &chapter), 2u);
    EXPECT_EQ(chapter, 2u);
    chapter = 77; // past the list: the index comes back, the chapter untouched
    EXPECT_EQ(ConstCharSplitHairColor(24, 1, &chapter), 24u);
    EXPECT_EQ(chapter, 77u);
    // 40 is also past the list, but it is turned into 0 first and then splits normally, which is
    // why the chapter is written this time.
    EXPECT_EQ(ConstCharSplitHairColor(40, 1, &chapter), 0u); // 32 or more counts as 0
    EXPECT_EQ(chapter, 0u);
    EXPECT_EQ(ConstCharJoinHairStyle(5, 0, 3, 1), 5u);
    EXPECT_EQ(ConstCharHairStyleValue(7, 1, 3, 1), 16u);
}

TEST(ConstChar, WeeklyRotationsChangeEveryWeekFromTheFirst) {
    // 154 days and 15 hours after the start of 2001: 154 * 1440 + 900 = 222660 minutes.
    const uint32_t first = 222660; // 2001-06-04 15:00
    struct Case {
        uint32_t minutes, nine, six;
    };
    // A week is 10080 minutes, so the second row is the last minute of week 0 and the third the
    // first minute of week 1. Week 8 is entry 8 of nine but entry 2 of six; week 9 is entry 0 and
    // entry 3. One minute before the start must give the last entry of the nine, 128, where a
    // division truncating towards zero would give week 0 again.
    const Case cases[] = {
        {first, 12, 28},
        {first + 10079, 12, 28},
        {first + 10080, 130, 9},
        {first + 8 * 10080, 128, 14},
        {first + 9 * 10080, 12, 92},
        {first - 1, 128, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstWeeklyRotation9At(c.minutes), c.nine) << c.minutes;
        EXPECT_EQ(ConstWeeklyRotation6At(c.minutes), c.six) << c.minutes;
    }
    EXPECT_EQ(ConstGetWeeklyEventA(), ConstWeeklyRotation9());
}

TEST(ConstChar, CountriesAndRegions) {
    EXPECT_STREQ(ConstCountryGetCode(0), "AF");
    EXPECT_STREQ(ConstCountryGetCode(195), "ZW");
    EXPECT_STREQ(ConstCountryGetCode(129), "AN");
    EXPECT_EQ(ConstCountryGetCode(196), nullptr);
    EXPECT_EQ(ConstCountryGetName(196), nullptr);
    struct Case {
        unsigned index;
        uint32_t text;
    };
    // The string ids are not one run: index 58 is 203 + 58 = 261, but 59 is 263. The neighbouring
    // pairs 58/59, 96/97 and 146/147 sit on either side of such jumps.
    const Case names[] = {{0, 203},     {58, 261},    {59, 263},    {96, 33921},  {97, 33930},
                          {128, 36239}, {133, 37004}, {146, 38943}, {147, 40158}, {195, 40206}};
    // Both sides are copied into strings so that the contents are compared, not the pointers, and
    // the scratch text need not outlive the call.
    for (const Case& c : names)
        EXPECT_EQ(std::u16string(ConstCountryGetName(c.index)), std::u16string(TextEncode(c.text)))
            << "country " << c.index;
    EXPECT_STREQ(ConstRegionGetCode(60), "Ot");
    EXPECT_EQ(ConstRegionGetCode(61), nullptr);
    EXPECT_EQ(std::u16string(ConstRegionGetName(60)), std::u16string(TextEncode(40460)));
    EXPECT_EQ(ConstStateGetName(61), nullptr);
}

TEST(ConstChar, PackedColourUnpackers) {
    // Each byte has its own scale: 64 becomes 1 in the second place, 128 becomes half a turn in
    // the third, 32 becomes 0.5 in the fourth and 128 becomes 1 in the fifth.
    const uint8_t tint[5] = {255, 64, 128, 32, 128};
    float out[5];
    ConstColorUnpackTint(tint, out);
    EXPECT_FLOAT_EQ(out[0], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_NEAR(out[2], 3.14159265f, 1e-6);
    EXPECT_FLOAT_EQ(out[3], 0.5f);
    EXPECT_FLOAT_EQ(out[4], 1.0f);

    double t[3];
    ConstColorUnpackTransform(0x85, -10, 20, t); // bit 7: 0x85 + 100 = 0xE9 = -23
    EXPECT_DOUBLE_EQ(t[0], -23 * 0.06283186);
    // The two signed arguments are percentages around 1: 1 - 10/100 = 0.9 and 1 + 20/100 = 1.2.
    EXPECT_DOUBLE_EQ(t[1], 0.9);
    EXPECT_DOUBLE_EQ(t[2], 1.2);
    ConstColorUnpackTransform(10, 0, 0, t);
    EXPECT_DOUBLE_EQ(t[0], 10 * 0.06283186);

    // Pure red at full saturation and lightness 0.5; a grey with no saturation.
    const uint8_t red[5] = {0, 0, 0, 64, 128};
    uint8_t bgr[3];
    ConstColorUnpackRgb(red, bgr);
    // The output order is blue, green, red, so the red channel is index 2. The other two may be
    // off by one from rounding.
    EXPECT_EQ(bgr[2], 255);
    EXPECT_LE(bgr[1], 1);
    EXPECT_LE(bgr[0], 1);
    // The third byte is 90 here instead of 0, yet without saturation the hue must not separate the
    // channels.
    const uint8_t grey[5] = {0, 0, 90, 0, 0};
    ConstColorUnpackRgb(grey, bgr);
    EXPECT_EQ(bgr[0], 64);
    EXPECT_EQ(bgr[1], 64);
    EXPECT_EQ(bgr[2], 64);
}

} // namespace
