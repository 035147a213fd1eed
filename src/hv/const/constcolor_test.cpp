/*
 * Exercises the guild and team colours together with the neighbouring constants for sealed decks,
 * guild services and emblems, dyes and composite texture layout. Deck generation is checked by
 * properties, such as repeatability and agreement between single and combined decks, while the
 * plain tables are checked by literal values. Dye mixing is mostly checked by comparing one
 * mixture with another. Several lookups are also called past their end, since some fall back to a
 * default and others end the process.
 */
#include "hv/const/constcolor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/rtl/rand.h"
#include "hv/const/constdye.h"
#include "hv/const/constguild.h"
#include "hv/const/constsealed.h"
#include "hv/const/constsealedpools.h"

namespace {

TEST(ConstColor, GuildAndTeamColours) {
    ConstColorAdjust a;
    ConstColorGetGuildTint(0x8F, &a); // colour 8 at full brightness
    EXPECT_FLOAT_EQ(a.brightness, 0.3f);
    EXPECT_FLOAT_EQ(a.hue, 4.16f);
    // Step 0 gives the low end of the range, just as step 15 gave the high end above.
    ConstColorUnpackGuild({9, 0}, &a);
    EXPECT_FLOAT_EQ(a.brightness, -0.5f);
    EXPECT_FLOAT_EQ(a.saturation, 0.9f);
    EXPECT_EQ(ConstColorPackGuild({8, 15}), 0x8Fu);
    const ConstGuildColor split = ConstColorSplitGuild(0x8F);
    EXPECT_EQ(split.colorId, 8u);
    EXPECT_EQ(split.brightness, 15u);
    EXPECT_DEATH(ConstColorUnpackGuild({16, 0}, &a), "color.colorId < COLOR_COUNT_GUILD");
    EXPECT_DEATH(ConstColorGetGuildTint(256, &a), "packed < 256");

    EXPECT_EQ(ConstColorGetTeamColor(1), 0xFF0000FFu);
    // Ids past 7 act as 7, for the colour here and for the name text of id 200 below.
    EXPECT_EQ(ConstColorGetTeamColor(9), ConstColorGetTeamColor(7));
    EXPECT_EQ(ConstColorGetTeamColorLight(6), 0xFF99FF99u);
    EXPECT_EQ(ConstColorGetTeamNameText(200), 2180u);
    EXPECT_FLOAT_EQ(ConstColorGetTeamTint(5)->value, 1.09f);
    EXPECT_DEATH(ConstColorGetTeamColor(0), "colorId");
}

TEST(ConstSealed, DecksAreTheSameForTheSameSeedAndConcatenateForAllProfessions) {
    // The order in which the single decks must appear inside the combined deck. It is part of the
    // expected result and not ascending, so sorting it would break the comparison.
    const unsigned order[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
    for (uint32_t seed : {1u, 77u, 123456789u}) {
        TArray<uint32_t> all, again;
        // Profession 11, one past the last real one, asks for the decks of all professions in one
        // list.
        ConstSealedDeckGenerate(&all, seed, 20, 11, false);
        ConstSealedDeckGenerate(&again, seed, 20, 11, false);
        ASSERT_EQ(all.Count(), again.Count());
        std::vector<uint32_t> joined;
        for (unsigned p : order) {
            TArray<uint32_t> one;
            // Each deck is generated on its own with the same seed and must equal its section of
            // the combined deck, so a profession's picks may not depend on the professions
            // generated before it.
            ConstSealedDeckGenerate(&one, seed, 20, p, false);
            const unsigned fixed = ConstSealedPools::PROFESSIONS[p - 1].fixed.ids[0] == 3433
                                       ? 0
                                       : ConstSealedPools::PROFESSIONS[p - 1].fixed.count;
            // The primary picks already include the fixed skills, so the deck length is primary
            // plus elite picks, for example 19 + 4 = 23 for profession 2 at size 20.
            EXPECT_EQ(one.Count(), fixed + ConstSealedDeckGetPrimaryPicks(20, p) - fixed +
                                       ConstSealedDeckGetElitePicks(20, p))
                << "profession " << p;
            for (uint32_t skill : one) {
                joined.push_back(skill);
                // Membership is asked with both values of the flag, and being found under either
                // one is enough.
                EXPECT_TRUE(ConstSealedDeckContains(skill, seed, p, false) ||
                            ConstSealedDeckContains(skill, seed, p, true))
                    << "seed " << seed << " profession " << p << " skill " << skill;
            }
        }
        // The combined deck ends with the common skills 0 and 2, the same pair that profession 0
        // yields by itself below.
        joined.push_back(0);
        joined.push_back(2);
        EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.end()), joined);
        EXPECT_EQ(std::vector<uint32_t>(again.begin(), again.end()), joined);
    }
    TArray<uint32_t> none;
    // Seed 0 generates no deck at all, whereas the membership test treats it as holding every
    // skill.
    ConstSealedDeckGenerate(&none, 0, 20, 11, false);
    EXPECT_EQ(none.Count(), 0u);
    TArray<uint32_t> common;
    ConstSealedDeckGenerate(&common, 5, 20, 0, false);
    EXPECT_EQ(std::vector<uint32_t>(common.begin(), common.end()), (std::vector<uint32_t>{0, 2}));
}

TEST(ConstSealed, PicksContainsAndMaps) {
    EXPECT_EQ(ConstSealedDeckGetPrimaryPicks(12, 4), 9u);
    EXPECT_EQ(ConstSealedDeckGetElitePicks(12, 4), 3u);
    // The size argument is not the deck length: size 12 splits into 9 + 3 for profession 4, but
    // size 20 gives 19 + 4 for profession 2.
    EXPECT_EQ(ConstSealedDeckGetPrimaryPicks(20, 2), 19u);
    EXPECT_EQ(ConstSealedDeckGetElitePicks(20, 2), 4u);
    EXPECT_DEATH(ConstSealedDeckGetElitePicks(20, 0), "profession != CHAR_PROFESSION_NONE");
    TArray<uint32_t> small;
    // With the last argument true, the 3 elite picks of size 12 are left out and only the 9
    // primary ones remain.
    ConstSealedDeckGenerate(&small, 9, 12, 4, true); // fixed skill plus 8 more, no elites
    EXPECT_EQ(small.Count(), 9u);
    EXPECT_TRUE(ConstSealedDeckContains(12345, 0, 3, false)); // seed 0 holds everything
    EXPECT_TRUE(ConstSealedDeckContains(2, 8, 0, false));
    EXPECT_FALSE(ConstSealedDeckContains(1, 8, 0, false));
    EXPECT_TRUE(ConstSealedDeckContains(1, 8, 1, false)); // a fixed skill
    // Profession 1 holds this skill under the same seed, so the membership test does not read 11
    // as all professions the way generation does.
    EXPECT_FALSE(ConstSealedDeckContains(1, 8, 11, false));
    EXPECT_FALSE(ConstSealedDeckContains(3000, 8, 1, false)); // in no pool
    // 796 qualifies while 822 does not, so the maps do not form one range starting at a single id.
    EXPECT_FALSE(ConstMapUsesSealedDeck(822));
    EXPECT_TRUE(ConstMapUsesSealedDeck(823));
    EXPECT_TRUE(ConstMapUsesSealedDeck(796));
    EXPECT_TRUE(ConstMapUnlocksAllSkills(725));
    EXPECT_FALSE(ConstMapUnlocksAllSkills(726));
}

// The runtime's generator is the minimal-standard one for its first steps; its overflow
// correction adds 2^31 where the standard one reduces by 2^31 - 1, so long runs part.
TEST(ConstSealed, RuntimeGeneratorAgainstTheStandardOne) {
    for (uint32_t seed : {1u, 42u, 12345u}) {
        CRandom random;
        random.Seed(seed);
        std::minstd_rand standard(seed);
        EXPECT_EQ(random.Next(), uint32_t(standard())) << "seed " << seed;
    }
    CRandom random;
    random.Seed(1);
    std::minstd_rand standard(1);
    // Both generators advance together through the four steps on which they agree, which leaves
    // them at the fifth, where the correction first makes a difference of 2^31 - (2^31 - 1) = 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(random.Next(), uint32_t(standard()));
    EXPECT_NE(random.Next(), uint32_t(standard())); // 2078669042 against 2078669041
}

TEST(ConstGuild, TextsServicesAndImages) {
    EXPECT_EQ(ConstObserveGetCategoryName(9), 69104u);
    struct Case {
        uint32_t code, text;
    };
    // Codes 0 and 25 have no text of their own and share the fallback 100298. Known codes are not
    // contiguous, as 100 and 102 show.
    const Case types[] = {{1, 2684},    {13, 2696},  {14, 34457}, {15, 59961},
                          {19, 59957},  {20, 59966}, {24, 59962}, {100, 2697},
                          {102, 31743}, {0, 100298}, {25, 100298}};
    for (const Case& c : types)
        EXPECT_EQ(ConstObserveGetTypeText(c.code), c.text) << c.code;
    EXPECT_EQ(ConstTournamentGetTicketName(0), 59135u);
    EXPECT_EQ(ConstTournamentGetTicketName(1), 75506u);
    EXPECT_EQ(ConstTournamentGetTicketName(31), 81921u);
    // Tickets and services end the process when out of range, unlike the emblems and cape shapes
    // further down, which fall back to entry 0.
    EXPECT_DEATH(ConstTournamentGetTicketName(32), "ticket < arrsize\\(s_ticketName\\)");
    EXPECT_EQ(ConstGuildGetServiceValue(2).value, 100000u);
    EXPECT_EQ(ConstGuildGetServiceValue(2).zero, 0u);
    EXPECT_EQ(ConstGuildGetServiceCost(14), 10000u);
    EXPECT_DEATH(ConstGuildGetServiceValue(15), "service < GUILD_SERVICES");
    EXPECT_EQ(*ConstGuildGetEmblem(0), 64335u);
    EXPECT_EQ(*ConstGuildGetEmblem(2), 64339u);
    EXPECT_EQ(*ConstGuildGetEmblem(173), 275078u);
    // Compares pointers, so an index past the end must return the very same entry as index 0 and
    // not just an equal value.
    EXPECT_EQ(ConstGuildGetEmblem(174), ConstGuildGetEmblem(0));
    EXPECT_EQ(ConstGuildGetCapeShape(8)->pattern, 170923u);
    EXPECT_EQ(ConstGuildGetCapeShape(9), ConstGuildGetCapeShape(0));
    EXPECT_EQ(*ConstGuildGetCapeTrim(31), 91648u);
    // Smaller than the 174 entries indexed above, so this count must not be used as the length of
    // the emblem table.
    EXPECT_EQ(ConstGuildGetValidEmblemCount(), 172u);
}

TEST(ConstDye, UnpackAndMix) {
    ConstColorAdjust a;
    // All bits clear and all bits set give the two ends of each component's range: brightness runs
    // from -0.25 to 0, scale from 0.5 to 1.25, hue over a full turn and value from 1 to 1.3.
    ConstItemColorUnpack(0x0000, 0, 0, &a);
    EXPECT_FLOAT_EQ(a.brightness, -0.25f);
    EXPECT_FLOAT_EQ(a.scale, 0.5f);
    EXPECT_FLOAT_EQ(a.hue, 0);
    EXPECT_FLOAT_EQ(a.value, 1.0f);
    ConstItemColorUnpack(0xFFFF, 0, 0, &a);
    EXPECT_NEAR(a.brightness, 0, 1e-6);
    EXPECT_NEAR(a.scale, 1.25f, 1e-5);
    EXPECT_NEAR(a.hue, 6.283185f, 1e-5);
    EXPECT_NEAR(a.saturation, 2.214f, 1e-5);
    EXPECT_NEAR(a.value, 1.3f, 1e-5);
    // Whether a colour is the default depends on the value and the flag together: 0 is the default
    // only as a mixture, and 57400 is one without the flag.
    EXPECT_TRUE(ConstItemColorIsDefault(0, ITEM_COLOR_MIXED));
    EXPECT_TRUE(ConstItemColorIsDefault(57400, 0));
    EXPECT_FALSE(ConstItemColorIsDefault(0, 0));

    ConstColorAdjust one, mixed, pair, materialSixty, materialOne;
    ConstItemColorMix(2, 0, &one);
    // Each group is four bits, lowest first, so 0xE2 is dye 2 followed by an empty group. It goes
    // through mixing and need not match the plain value 2.
    ConstItemColorMix(0xE2, 0, &mixed); // a mixture of one dye: group 14 is empty
    EXPECT_NE(one.saturation, mixed.saturation);
    ConstItemColorMix(0x32, 0, &pair);
    EXPECT_NE(pair.hue, mixed.hue);
    ConstItemColorMix(0x32, 60, &materialSixty);
    ConstItemColorMix(0x32, 1, &materialOne);
    EXPECT_EQ(materialSixty.hue, materialOne.hue);
    // Values 14 and 15 and an all-empty mixture tint nothing.
    ConstColorAdjust neutral, empty, fifteen;
    ConstItemColorMix(1, 0, &neutral);
    ConstItemColorMix(0xEF0, 0, &empty);
    ConstItemColorMix(15, 0, &fifteen);
    EXPECT_EQ(empty.hue, neutral.hue);
    EXPECT_EQ(fifteen.scale, neutral.scale);
    // ConstItemColorMix refuses 0, as checked below, so unpacking a mixture of 0 has to yield the
    // neutral tint without failing.
    ConstItemColorUnpack(0, ITEM_COLOR_MIXED, 0, &empty);
    EXPECT_EQ(empty.brightness, neutral.brightness);
    // A value from item data naming more than four dyes mixes the first four.
    ConstColorAdjust four, five;
    ConstItemColorMix(0x5432, 0, &four);
    // The first four are the lowest groups, 2, 3, 4 and 5; the 6 in the fifth group must have no
    // effect.
    ConstItemColorMix(0x65432, 0, &five);
    EXPECT_EQ(five.hue, four.hue);
    EXPECT_EQ(five.value, four.value);
    EXPECT_DEATH(ConstItemColorMix(0, 0, &a), "packed != ITEM_COLOR_IDENTITY");
    EXPECT_DEATH(ConstItemGetColor(14, 0), "color < ITEM_COLORS");

    const uint8_t* grey = ConstItemGetColor(10, 0);
    EXPECT_EQ(grey[4], 30);
    for (unsigned m = 0; m < ITEM_MATERIALS; ++m)
        EXPECT_EQ(ConstItemGetColor(1, m)[1], 64) << "material " << m;
    EXPECT_EQ(ConstItemGetColorName(13), 92318u);
    EXPECT_EQ(*ConstItemGetColorIndexList(0), 9u);
    EXPECT_EQ(ConstItemGetColorIndexList(8), nullptr);
    EXPECT_EQ(ConstDyeGet(7), 8u);
    EXPECT_EQ(ConstDyeGet(8), 0u);
}

TEST(ConstDye, CompositeLayout) {
    EXPECT_EQ(ConstCompositeGetBlitSize(0)->width, 512u);
    EXPECT_EQ(ConstCompositeGetBlitSize(2)->height, 128u);
    EXPECT_EQ(ConstCompositeGetBlitSize(3)->width, 0u);
    EXPECT_EQ(ConstCompositeGetBlitFormat(1), 19u);
    EXPECT_EQ(ConstCompositeGetComponent(19), 1u);
    EXPECT_DEATH(ConstCompositeGetComponent(20), "type < arrsize\\(s_components\\)");
    const ConstCompositeRect want[6] = {{0, 0, 256, 128},   {0, 0, 256, 128},
                                        {0, 0, 256, 128},   {256, 128, 512, 256},
                                        {384, 0, 512, 128}, {256, 0, 384, 128}};
    // Gives the part each wanted rectangle belongs to; part 3 appears twice because it has two
    // rectangles.
    const unsigned owner[6] = {0, 1, 2, 3, 3, 4};
    unsigned seen[8] = {};
    for (unsigned i = 0; i < 6; ++i) {
        unsigned count = 0;
        const ConstCompositeRect* rects = ConstCompositeGetBlitRects(1, 0, 0, owner[i], &count);
        // The counter steps through a part's own list, so the fourth wanted rectangle is compared
        // with entry 0 of part 3 and the fifth with entry 1.
        const ConstCompositeRect& r = rects[seen[owner[i]]++];
        EXPECT_EQ(r.left, want[i].left) << i;
        EXPECT_EQ(r.top, want[i].top) << i;
        EXPECT_EQ(r.right, want[i].right) << i;
        EXPECT_EQ(r.bottom, want[i].bottom) << i;
    }
    // Starts at 9 so that the expected 0 proves the function writes the count even when there are
    // no rectangles.
    unsigned count = 9;
    ConstCompositeGetBlitRects(1, 0, 0, 7, &count);
    EXPECT_EQ(count, 0u);
    ConstCompositeGetBlitRects(1, 0, 0, 3, &count);
    EXPECT_EQ(count, 2u);
    ConstCompositeGetBlitRects(1, 0, 4, 3, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_DEATH(ConstCompositeGetBlitRects(1, 2, 0, 0, &count), "sex < CHAR_APPEARANCE_SEXES");
}

} // namespace
