/*
 * Checks the skill table, its lookup and bar rules, and the store table against the built data.
 * Some tests pin known rows, others hold every row to its ranges or order. The bar test searches
 * the table for skills with the flags it needs and sets them among filler skills that cause no
 * conflict themselves. Death tests match the assertion text, so rewording an assertion breaks
 * them.
 */
#include "hv/const/constskill.h"

#include <gtest/gtest.h>

#include <vector>

#include "hv/const/constsealedpools.h"
#include "hv/const/conststore.h"

namespace {

uint32_t Flags(uint32_t skill) {
    return ConstSkillGet(skill)->words[CONST_SKILL_WORD_FLAGS];
}

// Skills of the table matching a test, in id order.
template <class Test> std::vector<uint32_t> Find(Test test, unsigned want) {
    std::vector<uint32_t> found;
    // Stops once enough skills are found. A shorter result means the table holds too few, so
    // callers must check the size before indexing.
    for (uint32_t s = 0; s < CONST_SKILLS && found.size() < want; ++s)
        if (test(*ConstSkillGet(s)))
            found.push_back(s);
    return found;
}

TEST(ConstSkill, SkillOneIsTheGivenRow) {
    const ConstSkillRow* row = ConstSkillGet(1);
    // Words 0 to 4: id, chapter, reserved, type and flags.
    const uint32_t head[5] = {1, 1, 0, 7, 0x80};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(row->words[i], head[i]) << "word " << i;
    EXPECT_EQ(ConstSkillByte(*row, CONST_SKILL_BYTE_PROFESSION), 1);
    EXPECT_EQ(ConstSkillByte(*row, CONST_SKILL_BYTE_ATTRIBUTE), 21);
    // Words 35 to 39: the icon, no alternate icon, then the string ids of the name, the concise
    // and the full description.
    const uint32_t tail[5] = {87236, 0, 24962, 59240, 24963};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(row->words[35 + i], tail[i]) << "word " << 35 + i;
    // The first id past the table must stop the program. The pattern is a regular expression,
    // hence the escaped parentheses.
    EXPECT_DEATH(ConstSkillGet(CONST_SKILLS), "index < arrsize\\(s_skill\\)");
}

TEST(ConstSkill, GeneratedRowsKeepTheirInvariants) {
    for (uint32_t s = 0; s < CONST_SKILLS; ++s) {
        const ConstSkillRow& row = *ConstSkillGet(s);
        // Fatal, unlike the checks after it: if ids and positions disagree, every later message
        // would name the wrong skill.
        ASSERT_EQ(row.words[CONST_SKILL_WORD_ID], s);
        EXPECT_LT(ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION), 11) << "skill " << s;
        // The bound is inclusive because 51 itself means no attribute; 2077 likewise marks an
        // empty effect below.
        EXPECT_LE(ConstSkillByte(row, CONST_SKILL_BYTE_ATTRIBUTE), 51) << "skill " << s;
        EXPECT_LT(ConstSkillByte(row, CONST_SKILL_BYTE_ENERGY_INDEX), CONST_SKILL_ENERGY_STEPS);
        for (unsigned e = 0; e < CONST_SKILL_EFFECTS; ++e)
            EXPECT_LE(row.words[CONST_SKILL_WORD_EFFECTS + e], CONST_SKILL_EFFECT_NONE);
        EXPECT_NE(row.words[CONST_SKILL_WORD_ICON], 0u) << "skill " << s;
        EXPECT_LT(row.words[CONST_SKILL_WORD_DESCRIPTION], 100298u);
    }
    // Every sealed-deck pool skill is a player skill of its profession; elite ones are elite.
    for (unsigned p = 1; p <= 10; ++p) {
        const ConstSealedPools::Profession& pro = ConstSealedPools::PROFESSIONS[p - 1];
        for (const ConstSealedPools::Pool* pool :
             {&pro.fixed, &pro.a, &pro.b, &pro.c, &pro.elite}) {
            for (unsigned i = 0; i < pool->count; ++i) {
                const uint32_t s = pool->ids[i];
                // Ids outside the table, such as the placeholder 3433, have no row, and looking
                // one up would trip the assertion in ConstSkillGet.
                if (s >= CONST_SKILLS)
                    continue;
                const ConstSkillRow& row = *ConstSkillGet(s);
                EXPECT_EQ(ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION), p) << "skill " << s;
                EXPECT_EQ(ConstSkillByte(row, CONST_SKILL_BYTE_PLAYER), 1) << "skill " << s;
                // Comparing two truth values checks both directions: a skill in the elite pool
                // must have the flag, and one in the other four pools must not.
                EXPECT_EQ((Flags(s) & CONST_SKILL_FLAG_ELITE) != 0, pool == &pro.elite)
                    << "skill " << s;
            }
        }
    }
}

TEST(ConstSkill, EnergyAndScaling) {
    // Written out again on purpose of comparison: a changed cost has to be changed here as well.
    const int32_t energy[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, -1};
    for (unsigned i = 0; i < 19; ++i)
        EXPECT_EQ(*ConstSkillGetEnergy(i), energy[i]);
    EXPECT_DEATH(ConstSkillGetEnergy(19), "index < arrsize\\(s_energyTable\\)");
    struct Case {
        uint32_t rank;
        int32_t v0, v15, want;
    };
    // Ranks 7 and 8 lie on either side of the rounding point between 0 and 1: 7/15 is 0.47 and
    // gives 0, 8/15 is 0.53 and gives 1. The pair 10 and -30 reaches -30 at rank 15 and is held at
    // 0. Rank 20 shows that scaling does not stop at 15.
    const Case cases[] = {{12, 5, 20, 17}, {0, 5, 20, 5},    {15, 5, 20, 20}, {7, 0, 1, 0},
                          {8, 0, 1, 1},    {15, 10, -30, 0}, {20, 0, 15, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillScale(c.rank, c.v0, c.v15), c.want)
            << c.rank << " " << c.v0 << " " << c.v15;
    EXPECT_TRUE(ConstSkillIsSpecialType(3));
    EXPECT_TRUE(ConstSkillIsSpecialType(20));
    EXPECT_FALSE(ConstSkillIsSpecialType(4));
}

TEST(ConstSkill, BarConflicts) {
    // Eight fillers, one per slot. Without elite or limited flags or a group they clash with no
    // other skill, and skill 1 is left out because a case below expects it only in the slots where
    // it is placed.
    const auto plain = Find(
        [](const ConstSkillRow& r) {
            return !(r.words[CONST_SKILL_WORD_FLAGS] &
                     (CONST_SKILL_FLAG_ELITE | CONST_SKILL_FLAG_LIMITED |
                      CONST_SKILL_FLAG_REPEATS)) &&
                   ConstSkillByte(r, CONST_SKILL_BYTE_GROUP) == 0 && r.words[0] != 1;
        },
        8);
    const auto elite = Find(
        [](const ConstSkillRow& r) {
            return (r.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_ELITE) &&
                   !(r.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_LIMITED) &&
                   ConstSkillByte(r, CONST_SKILL_BYTE_GROUP) == 0;
        },
        2);
    // Elite skills are excluded because a shared elite flag is tested before the limited one and
    // would flag the slot without counting it.
    const auto limited = Find(
        [](const ConstSkillRow& r) {
            return (r.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_LIMITED) &&
                   !(r.words[CONST_SKILL_WORD_FLAGS] &
                     (CONST_SKILL_FLAG_ELITE | CONST_SKILL_FLAG_REPEATS)) &&
                   ConstSkillByte(r, CONST_SKILL_BYTE_GROUP) == 0;
        },
        4);
    // The other flags of these two may be anything: the fillers share neither elite nor limited
    // with them, and a further clash between the two would set the same bit.
    const auto groupA = Find(
        [](const ConstSkillRow& r) { return ConstSkillByte(r, CONST_SKILL_BYTE_GROUP) == 5; }, 1);
    const auto groupB = Find(
        [](const ConstSkillRow& r) { return ConstSkillByte(r, CONST_SKILL_BYTE_GROUP) == 6; }, 1);
    const auto repeats = Find(
        [](const ConstSkillRow& r) {
            return (r.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_REPEATS) &&
                   ConstSkillByte(r, CONST_SKILL_BYTE_GROUP) == 0 &&
                   !(r.words[CONST_SKILL_WORD_FLAGS] &
                     (CONST_SKILL_FLAG_ELITE | CONST_SKILL_FLAG_LIMITED));
        },
        1);
    // The cases index these lists, so a table with too few matching skills has to end the test
    // here.
    ASSERT_EQ(plain.size(), 8u);
    ASSERT_EQ(elite.size(), 2u);
    ASSERT_EQ(limited.size(), 4u);
    ASSERT_EQ(groupA.size(), 1u);
    ASSERT_EQ(groupB.size(), 1u);
    ASSERT_EQ(repeats.size(), 1u);
    // The first case expects both copies of skill 1 to be flagged, which holds only while it may
    // not repeat.
    ASSERT_FALSE(Flags(1) & CONST_SKILL_FLAG_REPEATS);

    // Starts with plain[n] in slot n and then overwrites the listed slots, so a case names only
    // what matters to it.
    auto bar = [&](std::initializer_list<std::pair<unsigned, uint32_t>> slots) {
        std::vector<uint32_t> b(plain.begin(), plain.end());
        for (auto [slot, skill] : slots)
            b[slot] = skill;
        return b;
    };
    struct Case {
        const char* what;
        uint32_t skill;
        unsigned slot;
        std::vector<uint32_t> bar;
        uint32_t mask;
    };
    // Expected masks have bit n for slot n. The limited cases fill slots from 7 down, the order in
    // which matches are counted, so the third match, in slot 5, is the one flagged. In the last
    // case plain[0] already stands in slot 0 as a filler, and a skill that may not repeat is
    // flagged even in its own target slot.
    const Case cases[] = {
        {"skill 1 twice", 1, 0, bar({{2, 1}, {5, 1}}), (1u << 2) | (1u << 5)},
        {"may repeat", repeats[0], 0, bar({{3, repeats[0]}}), 0},
        {"two elites", elite[0], 1, bar({{6, elite[1]}}), 1u << 6},
        {"elite in the target slot", elite[0], 6, bar({{6, elite[1]}}), 0},
        {"third limited is fine", limited[0], 0, bar({{7, limited[1]}, {6, limited[2]}}), 0},
        {"fourth limited conflicts", limited[0], 0,
         bar({{7, limited[1]}, {6, limited[2]}, {5, limited[3]}}), 1u << 5},
        {"groups 5 and 6", groupA[0], 0, bar({{4, groupB[0]}}), 1u << 4},
        {"nothing in common", plain[0], 0, bar({}), 1u << 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillBarConflicts(c.skill, c.slot, c.bar.data()), c.mask) << c.what;
    // The id just past the table sits in slot 3, so the walk accepts slots 7 to 4 before it fails.
    std::vector<uint32_t> bad = bar({{3, CONST_SKILLS}});
    EXPECT_DEATH(ConstSkillBarConflicts(1, 0, bad.data()),
                 "hotkeySkills\\[hotkey\\] < arrsize\\(s_skill\\)");
}

TEST(ConstSkill, SortedListsHoldEveryRowInKeyOrder) {
    const ConstSkillRow* const* byAttribute = ConstSkillGetByAttribute();
    const ConstSkillRow* const* byProfession = ConstSkillGetByProfession();
    std::vector<bool> seen(CONST_SKILLS);
    for (uint32_t i = 0; i < CONST_SKILLS; ++i) {
        // Marks ids seen in the attribute list. With 3433 positions and all 3433 ids marked at the
        // end, no row can be missing or listed twice.
        seen[byAttribute[i]->words[0]] = true;
        if (i) {
            EXPECT_LE(ConstSkillByte(*byAttribute[i - 1], CONST_SKILL_BYTE_ATTRIBUTE),
                      ConstSkillByte(*byAttribute[i], CONST_SKILL_BYTE_ATTRIBUTE));
            EXPECT_LE(ConstSkillByte(*byProfession[i - 1], CONST_SKILL_BYTE_PROFESSION),
                      ConstSkillByte(*byProfession[i], CONST_SKILL_BYTE_PROFESSION));
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), long(CONST_SKILLS));
}

TEST(ConstStore, RowsCategoriesAndKindValues) {
    // Word 1 is 256, whose low byte makes this row category 0.
    const uint32_t row0[11] = {0, 256, 1, 32949, 34442, 1, 34443, 200964, 0, 350602, 200969};
    for (unsigned i = 0; i < 11; ++i)
        EXPECT_EQ(ConstStoreGet(0)->words[i], row0[i]) << "word " << i;
    EXPECT_DEATH(ConstStoreGet(100), "index < arrsize\\(s_store\\)");
    unsigned total = 0;
    for (unsigned c = 0; c < ConstStoreGetCategoryCount(); ++c) {
        const ConstStoreCategory* range = ConstStoreGetCategory(c);
        // Fatal because the next line reads the first row of the range, which an empty range would
        // not have.
        ASSERT_LT(range->first, range->end);
        const uint8_t category = uint8_t((*range->first)->words[1]);
        for (auto row = range->first; row != range->end; ++row, ++total)
            EXPECT_EQ(uint8_t((*row)->words[1]), category);
        // Strictly rising categories mean that none is split over two ranges; with the total
        // below, the ranges cover as many rows as the table has.
        if (c) {
            EXPECT_GT(category, uint8_t((*ConstStoreGetCategory(c - 1)->first)->words[1]));
        }
    }
    EXPECT_EQ(total, CONST_STORE_ROWS);
    EXPECT_DEATH(ConstStoreGetCategory(ConstStoreGetCategoryCount()), "category < s_categories");
    struct Case {
        uint32_t a, type, want;
    };
    // Type 9 has no value of its own and takes the default 2; in the first and last cases the type
    // is ignored because a is not 2.
    const Case kinds[] = {{1, 4, 1}, {2, 4, 4}, {2, 9, 2}, {2, 2, 3},
                          {2, 3, 5}, {2, 5, 6}, {0, 2, 1}};
    for (const Case& c : kinds)
        EXPECT_EQ(ConstStoreGetKindValue(c.a, c.type), c.want) << c.a << ", " << c.type;
}

} // namespace
