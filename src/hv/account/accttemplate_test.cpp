// Template codes: the text and bit layout worked out by hand, the readers' refusals, and round
// trips of templates drawn from the constant tables.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/services/bitio.h"
#include "hv/account/accttemplate.h"
#include "hv/account/accttemplatetest.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constskill.h"

namespace {

// A code written field by field, as {value, bits} pairs, turned into text.
std::u16string CodeOf(std::initializer_list<std::pair<uint32_t, unsigned>> fields) {
    // The widths are given by the caller and not computed, so the result does not depend on the
    // template writers; only the bit writer and the text conversion are shared with them.
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.SetTarget(&bytes);
    for (const auto& [value, bits] : fields)
        writer.Write(value, bits);
    writer.Flush();
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    TemplateCodeFromBits(bytes, code);
    return code;
}

// All other fields stay zero: no secondary, no attributes and eight empty slots, which the reader
// accepts for a primary of 1 to 10.
AccountTemplateDataSkill EmptySkill(uint32_t primary) {
    AccountTemplateDataSkill data = {};
    data.profPrimary = primary;
    return data;
}

std::u16string Encode(const AccountTemplateDataSkill& data) {
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateSkillEncode(data, code);
    return code;
}

TEST(TemplateCode, TheEmptySkillTemplateIs94BitsIn16Characters) {
    // 14 and version 0, d 0, primary 1 and secondary 0 in 4 bits, n 0, e 0, f 0, eight skills of
    // 8 bits: 94 bits, 12 bytes. Character 0 holds bits 0-5 (0111 00: 14, 'O'), character 1
    // bits 6-11 (00 00 10: 16, 'Q').
    EXPECT_EQ(Encode(EmptySkill(1)), u"OQAAAAAAAAAAAAAA");
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.SetTarget(&bytes);
    TemplateCodeWriteSkill(&writer, EmptySkill(1));
    writer.Flush();
    EXPECT_EQ(bytes.Count(), 12u);
    AccountTemplateDataSkill data;
    // 99 is none of the error codes, so the check below shows that a successful decode sets the
    // error.
    uint32_t error = 99;
    ASSERT_EQ(AccountCliTemplateSkillDecode(u"OQAAAAAAAAAAAAAA", &data, &error), 1);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(data.profPrimary, 1u);
    // Trailing text outside the alphabet ends the code.
    EXPECT_EQ(AccountCliTemplateSkillDecode(u"OQAAAAAAAAAAAAAA \r\n", &data, &error), 1);
    // Cut short, the reader runs past the end even though every value read was valid.
    EXPECT_EQ(AccountCliTemplateSkillDecode(u"OQAAAAAAAAAAAA", &data, &error), 0);
    // 14 characters carry 84 bits, at most 88 once padded to bytes, short of the 94 the template
    // needs. data held primary 1 from the decode before, so the 0 below shows that a failure
    // clears it.
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_CODE);
    EXPECT_EQ(data.profPrimary, 0u);
}

TEST(TemplateCode, HeadersClassifyTheCode) {
    const std::u16string skill = Encode(EmptySkill(1));
    AccountTemplateDataEquip equipData = {};
    char16_t equip[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateEquipEncode(equipData, equip);
    // The first character holds the type and the low two version bits, so version 0 leaves the
    // type's own place in the alphabet: 14 is 'O', 15 is 'P'.
    EXPECT_EQ(equip[0], u'P');
    EXPECT_EQ(skill[0], u'O');
    // The two rows with a wrong version carry a complete and otherwise valid body, so the version
    // alone makes them invalid. In the first, {0, 12} covers the attribute count and the two
    // stored widths.
    const struct {
        std::u16string code;
        uint32_t type;
    } cases[] = {
        {skill, ACCOUNT_TEMPLATE_TYPE_SKILL},
        {equip, ACCOUNT_TEMPLATE_TYPE_EQUIP},
        // 'O' with version 1 in the next four bits.
        {CodeOf({{14, 4}, {1, 4}, {0, 2}, {1, 4}, {0, 4}, {0, 12}, {0, 4}, {0, 32}, {0, 32}}),
         ACCOUNT_TEMPLATE_TYPE_INVALID},
        {CodeOf({{15, 4}, {2, 4}, {9, 4}, {9, 4}, {0, 3}}), ACCOUNT_TEMPLATE_TYPE_INVALID},
        // Type 1: an equipment body with no version; any other type: a skill body.
        {CodeOf({{1, 4}, {9, 4}, {9, 4}, {0, 3}}), ACCOUNT_TEMPLATE_TYPE_EQUIP},
        {CodeOf({{3, 4}, {0, 2}, {1, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 32}, {0, 32}}),
         ACCOUNT_TEMPLATE_TYPE_SKILL},
        {u"", ACCOUNT_TEMPLATE_TYPE_INVALID},
        {u"!!", ACCOUNT_TEMPLATE_TYPE_INVALID},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountCliTemplateCodeGetType(c.code.c_str()), c.type)
            << std::string(c.code.begin(), c.code.end());
    }
    // The readers refuse the other kind.
    AccountTemplateDataSkill skillData;
    EXPECT_EQ(AccountCliTemplateSkillDecode(equip, &skillData, nullptr), 0);
    EXPECT_EQ(AccountCliTemplateEquipDecode(skill.c_str(), &equipData, nullptr), 0);
}

using accttemplatetest::PlayerSkillOf;

// Gives the first attribute id of the profession that is, or is not, of primary kind, and
// CONST_ATTRIBS when there is none; callers must check for that before using it as an id. The 1
// matches ATTRIB_KIND_PRIMARY in the reader.
uint32_t AttribOf(uint32_t profession, bool primaryKind) {
    for (uint32_t id = 0; id < CONST_ATTRIBS; ++id) {
        if (ConstAttribGetProfession(id) == profession &&
            (ConstAttribGetKind(id) == 1) == primaryKind)
            return id;
    }
    return CONST_ATTRIBS;
}

TEST(TemplateCode, ReadersRefuseValuesOutOfRange) {
    const uint32_t ownSkill = PlayerSkillOf(2);
    const uint32_t otherSkill = PlayerSkillOf(3);
    const uint32_t primaryAttrib = AttribOf(2, true);
    const uint32_t secondaryOnly = AttribOf(3, true); // a primary attribute of the secondary
    // A 0 would be written as an empty slot, which the reader passes without a table lookup, so
    // the valid row would prove nothing about skills.
    ASSERT_NE(ownSkill, 0u);
    ASSERT_NE(otherSkill, 0u);
    ASSERT_LT(primaryAttrib, CONST_ATTRIBS);
    ASSERT_LT(secondaryOnly, CONST_ATTRIBS);
    // Primary 2, secondary 3, then attributes and skills as given.
    auto skillCode = [](std::vector<std::pair<uint32_t, uint32_t>> attribs,
                        std::vector<uint32_t> skills, uint32_t primary = 2) {
        // Built by hand because TemplateCodeWriteSkill asserts on what these rows need, such as
        // rank 13 or skill SKILLS. The order of the writes must follow ReadSkillBody.
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.SetTarget(&bytes);
        writer.Write(14, 4);
        writer.Write(0, 4);
        writer.Write(0, 2);
        writer.Write(primary, 4);
        writer.Write(3, 4);
        writer.Write(uint32_t(attribs.size()), 4);
        writer.Write(2, 4); // ids of 6 bits
        for (const auto& [id, rank] : attribs) {
            writer.Write(id, 6);
            writer.Write(rank, 4);
        }
        // The stored 5 is added to the minimum of 8. The writer would pick at most 12 bits for
        // valid ids; the reader follows whatever width is stored.
        writer.Write(5, 4); // ids of 13 bits
        skills.resize(8);
        for (uint32_t skill : skills)
            writer.Write(skill, 13);
        writer.Flush();
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        TemplateCodeFromBits(bytes, code);
        return std::u16string(code);
    };
    // Each refused row breaks one rule. Rank 12 passes and 13 fails; skills of professions 2 and 3
    // pass and one of 4 fails; twelve attributes would fit the arrays, but the count must be below
    // 12. The row of eleven repeats one id, which the reader accepts.
    const struct {
        const char* what;
        std::u16string code;
        int valid;
    } cases[] = {
        {"own attribute and skills", skillCode({{primaryAttrib, 12}}, {ownSkill, otherSkill}), 1},
        {"rank 13", skillCode({{primaryAttrib, 13}}, {}), 0},
        {"attribute 51", skillCode({{51, 1}}, {}), 0},
        {"primary attribute of the secondary", skillCode({{secondaryOnly, 1}}, {}), 0},
        {"skill 3433", skillCode({}, {SKILLS}), 0},
        {"skill of a third profession", skillCode({}, {PlayerSkillOf(4)}), 0},
        {"primary 0", skillCode({}, {}, 0), 0},
        {"primary 11", skillCode({}, {}, 11), 0},
        {"twelve attributes",
         skillCode(std::vector<std::pair<uint32_t, uint32_t>>(12, {primaryAttrib, 1}), {}), 0},
        {"eleven attributes",
         skillCode(std::vector<std::pair<uint32_t, uint32_t>>(11, {primaryAttrib, 1}), {}), 1},
    };
    for (const auto& c : cases) {
        AccountTemplateDataSkill data;
        EXPECT_EQ(AccountCliTemplateSkillDecode(c.code.c_str(), &data, nullptr), c.valid) << c.what;
    }
    // One item {slot, index, unlocks, value, unlock ids of 9 bits}.
    auto equipCode = [](uint32_t index, uint32_t unlocks, uint32_t value, uint32_t unlock) {
        // Three unlock ids are written whatever the count, so the rows ask for three unlocks and
        // the whole stream is read. Ids of 9 bits reach 511, which lets the refused 340 and 390
        // arrive at the range checks.
        return CodeOf({{15, 4},
                       {0, 4},
                       {9, 4},
                       {9, 4},
                       {1, 3},
                       {2, 3},
                       {index, 9},
                       {unlocks, 2},
                       {value, 4},
                       {unlock, 9},
                       {unlock, 9},
                       {unlock, 9}});
    };
    // 339 and 389 are the last indexes accepted, 340 and 390 the first refused; value 13 is the
    // top of its range and 1 the gap inside it.
    const struct {
        const char* what;
        std::u16string code;
        int valid;
    } equips[] = {
        {"valid", equipCode(339, 3, 13, 389), 1},   {"value 1", equipCode(5, 3, 1, 0), 0},
        {"value 14", equipCode(5, 3, 14, 0), 0},    {"item 340", equipCode(340, 3, 0, 0), 0},
        {"unlock 390", equipCode(5, 3, 0, 390), 0},
    };
    for (const auto& c : equips) {
        AccountTemplateDataEquip data;
        EXPECT_EQ(AccountCliTemplateEquipDecode(c.code.c_str(), &data, nullptr), c.valid) << c.what;
    }
}

std::u16string EncodeEquip(const AccountTemplateDataEquip& data) {
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateEquipEncode(data, code);
    return code;
}

// Codes of set records against the fields written out by hand: a round trip cannot catch a
// field that the writer and the reader both misplace.
TEST(TemplateCode, WritersLayFieldsOutAsListed) {
    // 15, version 0, widths 9 and 9, count 0: 19 bits, "P" (15), "k" (36), "J" (9), "A".
    EXPECT_EQ(EncodeEquip({}), u"PkJA");
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 1;
    // The initialiser follows the struct, where value comes last, but the stream has value before
    // the unlock ids. With a count of 2 the third unlock is not written.
    equip.item[0] = {2, 5, 2, {7, 389, 0}, 13};
    EXPECT_EQ(EncodeEquip(equip), CodeOf({{15, 4},
                                          {0, 4},
                                          {9, 4},
                                          {9, 4},
                                          {1, 3},
                                          {2, 3},
                                          {5, 9},
                                          {2, 2},
                                          {13, 4},
                                          {7, 9},
                                          {389, 9}}));

    // The widths at their thresholds: ids up to 15 in 4 bits, 16 in 5; skills up to 255 in 8
    // bits, 256 in 9; professions up to 10 in 4 bits.
    const struct {
        // d, e and f are the stored widths expected for professions, attributes and skills. Id 50
        // needs 6 bits, 2 over the minimum of 4; skill 3432 needs 12, 4 over the minimum of 8. d
        // stays 0 because professions up to 10 fit in 4 bits.
        uint32_t primary, secondary, attrib, skill;
        unsigned d, e, f;
    } cases[] = {
        {10, 3, 15, 255, 0, 0, 0}, {2, 10, 16, 256, 0, 1, 1}, {1, 0, 31, 511, 0, 1, 1},
        {1, 0, 32, 512, 0, 2, 2},  {1, 0, 50, 3432, 0, 2, 4},
    };
    for (const auto& c : cases) {
        AccountTemplateDataSkill data = EmptySkill(c.primary);
        data.profSecondary = c.secondary;
        // The writer checks ranges and not whether attributes or skills suit the professions, so
        // any ids in range serve here; these codes are compared as text and not decoded.
        data.attribCount = 2;
        data.attrib[0] = 1;
        data.attribValue[0] = 12;
        data.attrib[1] = c.attrib;
        data.attribValue[1] = 3;
        data.skill[0] = c.skill;
        // A value in the last slot shows up a slip in width or order across the six empty slots
        // before it.
        data.skill[7] = 1;
        const unsigned idBits = 4 + c.e, skillBits = 8 + c.f;
        const std::u16string want = CodeOf({{14, 4},
                                            {0, 4},
                                            {c.d, 2},
                                            {c.primary, 4},
                                            {c.secondary, 4},
                                            {2, 4},
                                            {c.e, 4},
                                            {1, idBits},
                                            {12, 4},
                                            {c.attrib, idBits},
                                            {3, 4},
                                            {c.f, 4},
                                            {c.skill, skillBits},
                                            {0, skillBits},
                                            {0, skillBits},
                                            {0, skillBits},
                                            {0, skillBits},
                                            {0, skillBits},
                                            {0, skillBits},
                                            {1, skillBits}});
        EXPECT_EQ(Encode(data), want) << "attribute " << c.attrib << ", skill " << c.skill;
    }
}

// An older code: its first four bits were the version, the body follows at once.
TEST(TemplateCode, OlderCodesReadAsTheirReadersKind) {
    AccountTemplateDataSkill skill;
    // 3 is neither 14 nor 15, so no version is read and the profession width comes next, then
    // primary 4. Taking a version here would shift the fields by four bits.
    const std::u16string older =
        CodeOf({{3, 4}, {0, 2}, {4, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 32}, {0, 32}});
    ASSERT_EQ(AccountCliTemplateSkillDecode(older.c_str(), &skill, nullptr), 1);
    EXPECT_EQ(skill.profPrimary, 4u);
    AccountTemplateDataEquip equip;
    // Type 1, then both widths and one item: slot 3, index 6, no unlocks and value 2. With an
    // unlock count of 0 no ids follow the value.
    const std::u16string olderEquip =
        CodeOf({{1, 4}, {9, 4}, {9, 4}, {1, 3}, {3, 3}, {6, 9}, {0, 2}, {2, 4}});
    ASSERT_EQ(AccountCliTemplateEquipDecode(olderEquip.c_str(), &equip, nullptr), 1);
    EXPECT_EQ(equip.itemCount, 1u);
    EXPECT_EQ(equip.item[0].slot, 3u);
    EXPECT_EQ(equip.item[0].pvpItem, 6u);
    EXPECT_EQ(equip.item[0].value, 2u);
}

TEST(TemplateCode, RandomValidTemplatesSurviveARoundTrip) {
    // The fixed seed gives the same draws on each run, so a failing round number can be found
    // again.
    std::mt19937 random(1234);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    for (int round = 0; round < 200; ++round) {
        const AccountTemplateDataSkill data = accttemplatetest::RandomSkillTemplate(random);
        const std::u16string code = Encode(data);
        AccountTemplateDataSkill back;
        ASSERT_EQ(AccountCliTemplateSkillDecode(code.c_str(), &back, nullptr), 1)
            << "round " << round << ": " << std::string(code.begin(), code.end());
        // Compares the unused entries too, which works because the reader zeroes data first and
        // the struct holds only uint32_t, with no padding. RandomSkillTemplate must leave its
        // unused entries zero.
        EXPECT_EQ(memcmp(&back, &data, sizeof(data)), 0) << "round " << round;
        EXPECT_EQ(AccountCliTemplateCodeGetType(code.c_str()), ACCOUNT_TEMPLATE_TYPE_SKILL);

        // Cleared each round so that leftover items and unlocks cannot differ from the zeros the
        // reader leaves.
        AccountTemplateDataEquip equip = {};
        equip.itemCount = pick(8);
        for (uint32_t i = 0; i < equip.itemCount; ++i) {
            AccountTemplateEquipItem& item = equip.item[i];
            item.slot = pick(8);
            item.pvpItem = pick(ITEM_PVP_ITEM_COUNT);
            item.unlockCount = pick(4);
            for (uint32_t u = 0; u < item.unlockCount; ++u)
                item.unlock[u] = pick(ITEM_PVP_UNLOCK_COUNT);
            // Gives 0 about half the time and otherwise 2 to 13, skipping the 1 that the reader
            // refuses.
            item.value = pick(2) ? 0 : 2 + pick(12);
        }
        char16_t equipCode[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountCliTemplateEquipEncode(equip, equipCode);
        AccountTemplateDataEquip equipBack;
        ASSERT_EQ(AccountCliTemplateEquipDecode(equipCode, &equipBack, nullptr), 1);
        EXPECT_EQ(memcmp(&equipBack, &equip, sizeof(equip)), 0) << "round " << round;
    }
}

TEST(TemplateCode, AnUnusedSecondaryProfessionIsKeptUntilDropped) {
    const uint32_t secondarySkill = PlayerSkillOf(3);
    AccountTemplateDataSkill data = EmptySkill(2);
    data.profSecondary = 3;
    AccountTemplateDataSkill back;
    // The decoder keeps the secondary as written, used or not; dropping it is a separate step for
    // the caller.
    ASSERT_EQ(AccountCliTemplateSkillDecode(Encode(data).c_str(), &back, nullptr), 1);
    EXPECT_EQ(back.profSecondary, 3u);
    EXPECT_FALSE(AccountCliTemplateSkillUsesSecondary(back));
    AccountCliTemplateSkillDropSecondary(&back);
    EXPECT_EQ(back.profSecondary, 0u);
    // One skill in the last slot is enough to count as a use, so the drop leaves the secondary in
    // place.
    data.skill[7] = secondarySkill;
    EXPECT_TRUE(AccountCliTemplateSkillUsesSecondary(data));
    AccountCliTemplateSkillDropSecondary(&data);
    EXPECT_EQ(data.profSecondary, 3u);
}

} // namespace
