/*
 * Checks the built security table as a whole: the number of bits set, the clear tail, and that ids
 * below the floor, in the client list or in the constant tables are unmarked.
 */
#include "hv/const/conststrings.h"

#include <gtest/gtest.h>

#include "hv/const/constclientstrings.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"

namespace {

TEST(ConstStrings, SecurityTableMarksOnlyStringsNoPartOfTheClientNames) {
    const uint32_t* bits = ConstTextGetSecurityBits();
    ASSERT_EQ(bits, ConstTextGetSecurityBits());
    uint32_t set = 0;
    for (unsigned w = 0; w < CONST_SECURITY_WORDS; ++w)
        set += uint32_t(__builtin_popcount(bits[w]));
    EXPECT_EQ(set, CONST_SECURED_STRINGS);
    // Bits past the last string stay clear.
    EXPECT_EQ(bits[CONST_SECURITY_WORDS - 1] >> (CONST_STRINGS % 32), 0u);
    for (uint32_t id = 0; id < CONST_CLIENT_STRING_FLOOR; ++id)
        ASSERT_FALSE(ConstTextIsSecured(id)) << id;
    for (uint32_t id : CONST_CLIENT_STRINGS)
        EXPECT_FALSE(ConstTextIsSecured(id)) << id;
    ConstEnumStringIds(
        [](uint32_t id, void*) { EXPECT_FALSE(ConstTextIsSecured(id)) << "table string " << id; },
        nullptr);
    // The enumeration above is the walk the builder itself uses, so one skill and one mission id
    // are also fetched straight from their rows.
    EXPECT_FALSE(ConstTextIsSecured(ConstSkillGet(3000)->words[CONST_SKILL_WORD_NAME]));
    EXPECT_FALSE(
        ConstTextIsSecured(ConstMissionGetClientData(876)->words[CONST_MISSION_WORD_DESCRIPTION]));
    // The first id past the table; its bit would still fall inside the last word.
    EXPECT_FALSE(ConstTextIsSecured(CONST_STRINGS));
}

} // namespace
