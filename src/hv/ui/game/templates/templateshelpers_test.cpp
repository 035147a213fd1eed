// Template checks against the character client's state, their refusal texts, the requests
// that apply a template and the records taken from a character.
#include <gtest/gtest.h>

#include "base/rtl/bytes.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constskilltest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/game/testkit/tpltestkit.h"

namespace templateshelpers_test {
namespace {

using namespace templatestest;

class TemplatesHelpers : public TemplatesTest {};

// A chapter bit of the secondary profession 3 in content mask A and B as asked.
void Masks(bool a, bool b) {
    // The chapter number of profession 3 serves as a bit position, so the masks follow the
    // constant tables instead of a fixed value. Each call writes all three masks, which keeps a
    // bit from one table row out of the next.
    const uint32_t bit = 1u << ConstCharGetProfessionChapter(3);
    MissionCliContext& mission = *MissionCliGetContext();
    mission.contentMasks[0] = a ? bit : 0;
    mission.contentMasks[1] = b ? bit : 0;
    mission.contentMasks[2] = 0;
}

TEST_F(TemplatesHelpers, SkillChecksNameEveryReason) {
    const AccountTemplateDataSkill data = TwoProfessions();
    AccountTemplateDataSkill primaryOnly = data;
    // Dropping the second attribute and the second skill removes what the template takes from its
    // secondary. The assertion below protects the last table row, which would prove nothing if
    // this copy still counted as using the secondary.
    primaryOnly.attribCount = 1;
    primaryOnly.skill[1] = 0;
    ASSERT_FALSE(AccountCliTemplateSkillUsesSecondary(primaryOnly));
    // The rows separate the bits: 0x1 for observer or map, 0x10 for another primary, 0x2 for a
    // secondary that is not open, 0x4 and 0x8 for a chapter missing in mask A and B. With alt off
    // a missing B alone is no reason, as in "fits", but with A missing too both bits are set: 0x4
    // | 0x8 = 0xC. The observer row also has another primary and no open secondary, and still
    // expects 0x1 alone.
    const struct {
        const char* what;
        bool observer;
        uint32_t map;
        uint32_t target, primary, bits;
        bool alt, maskA, maskB, usesSecondary;
        uint32_t flags;
    } cases[] = {
        {"fits", false, MISSION_MAP_OUTPOST, ME_AGENT, 2, 1u << 3, false, true, false, true, 0},
        {"observer", true, MISSION_MAP_GAME, ME_AGENT, 5, 0, false, false, false, true, 0x1},
        {"explorable", false, MISSION_MAP_GAME, ME_AGENT, 2, 1u << 3, false, true, true, true, 0x1},
        {"other primary", false, MISSION_MAP_OUTPOST, ME_AGENT, 4, 1u << 3, false, true, true, true,
         0x10},
        {"secondary not open", false, MISSION_MAP_OUTPOST, ME_AGENT, 2, 1u << 4, false, true, true,
         true, 0x2},
        {"chapter A missing", false, MISSION_MAP_OUTPOST, ME_AGENT, 2, 1u << 3, false, false, true,
         true, 0x4},
        {"A decides, both missing", false, MISSION_MAP_OUTPOST, ME_AGENT, 2, 1u << 3, false, false,
         false, true, 0xC},
        {"B decides", false, MISSION_MAP_OUTPOST, ME_AGENT, 2, 1u << 3, true, true, false, true,
         0x8},
        {"B decides, A missing is no reason", false, MISSION_MAP_OUTPOST, ME_AGENT, 2, 1u << 3,
         true, false, true, true, 0},
        {"a hero is not asked for chapters", false, MISSION_MAP_OUTPOST, HERO_AGENT, 2, 0, false,
         false, false, true, 0},
        {"no secondary used", false, MISSION_MAP_OUTPOST, ME_AGENT, 2, 0, false, false, false,
         false, 0},
    };
    for (const auto& c : cases) {
        MissionCliGetContext()->map = c.map;
        MissionCliGetContext()->playerFlags = c.observer ? PLAYER_FLAG_OBSERVER : 0;
        SetAltAccess(c.alt);
        Masks(c.maskA, c.maskB);
        CharCliProfessionSet(c.target, c.primary, 0, 0);
        CharCliProfessionSetSecondaryBits(c.target, c.bits);
        // No row expects 99, so a check that leaves flags unwritten fails even where 0 is
        // expected.
        uint32_t flags = 99;
        const bool can =
            TemplatesSkillsCanApply(c.target, c.usesSecondary ? data : primaryOnly, &flags);
        EXPECT_EQ(flags, c.flags) << c.what;
        EXPECT_EQ(can, c.flags == 0) << c.what;
    }
}

// The list must fit the item array of the data, because the copy takes its length from the list
// alone.
AccountTemplateDataEquip EquipOf(std::vector<AccountTemplateEquipItem> items) {
    AccountTemplateDataEquip data = {};
    data.itemCount = uint32_t(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        data.item[i] = items[i];
    return data;
}

// The first PvP item row of a profession, and upgrade rows of two professions.
uint32_t PvpItemOf(uint32_t profession) {
    // Row 0 is skipped because 0 is the answer for a profession without a row.
    for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i) {
        if (ConstItemPvpGetItem(i)->profession == profession)
            return i;
    }
    return 0;
}

// The first PvP upgrade row of a profession.
uint32_t UnlockOf(uint32_t profession) {
    for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
        if (ConstItemPvpGetUnlock(i)->profession == profession)
            return i;
    }
    return 0;
}

TEST_F(TemplatesHelpers, EquipmentChecksSlotsProfessionsAndAccess) {
    const uint32_t warriorItem = PvpItemOf(1), otherItem = PvpItemOf(2);
    const uint32_t warriorUpgrade = UnlockOf(1), otherUpgrade = UnlockOf(2);
    // A zero means that a table has no row for profession 1 or 2, and the cases below would then
    // describe empty entries.
    ASSERT_TRUE(warriorItem && otherItem && warriorUpgrade && otherUpgrade);
    CharCliProfessionSet(HERO_AGENT, 1, 0, 0);
    // An entry reads slot, item row, number of upgrades, upgrade rows and a last value. The hero's
    // primary is 1, so rows of profession 2 give 0x10. The expected profession is the one the
    // entries ask for, or 11 when only slots 0 and 1 are filled and nothing is compared.
    const struct {
        const char* what;
        AccountTemplateDataEquip data;
        uint32_t flags, profession;
    } cases[] = {
        {"own profession", EquipOf({{2, warriorItem, 0, {}, 0}}), 0, 1},
        {"slots 0 and 1 are never checked",
         EquipOf({{0, otherItem, 0, {}, 0}, {1, otherItem, 0, {}, 0}}), 0, 11},
        {"armour of another profession", EquipOf({{5, otherItem, 0, {}, 0}}), 0x10, 2},
        // Upgrades alone require their rows' professions.
        {"upgrades of its own profession", EquipOf({{3, 0, 1, {warriorUpgrade}, 0}}), 0, 1},
        {"an upgrade of another profession", EquipOf({{3, 0, 1, {otherUpgrade}, 0}}), 0x10, 2},
    };
    for (const auto& c : cases) {
        // Both results start at 99, so they have to be written on success as well as on refusal.
        uint32_t flags = 99, profession = 99;
        EXPECT_EQ(TemplatesEquipmentCanApply(HERO_AGENT, c.data, &flags, &profession), c.flags == 0)
            << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        EXPECT_EQ(profession, c.profession) << c.what;
    }
    // The own character only with the access flag, and refused without a flag.
    uint32_t flags = 99;
    CharCliProfessionSet(ME_AGENT, 1, 0, 0);
    // This refusal leaves flags at 0, so a caller must go by the return value and cannot derive it
    // from the flags. The profession pointer may be null.
    EXPECT_FALSE(TemplatesEquipmentCanApply(ME_AGENT, cases[0].data, &flags, nullptr));
    EXPECT_EQ(flags, 0u);
    SetAltAccess(true);
    EXPECT_TRUE(TemplatesEquipmentCanApply(ME_AGENT, cases[0].data, &flags, nullptr));
    // The hero was accepted with the same data in the first table row, so only the observer flag
    // can turn the answer.
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_OBSERVER;
    EXPECT_FALSE(TemplatesEquipmentCanApply(HERO_AGENT, cases[0].data, &flags, nullptr));
    EXPECT_EQ(flags, 0x1u) << "an observer gets exactly the map flag";
}

std::u16string Name(uint32_t profession) {
    return TextEncode(ConstCharGetProfessionName(profession));
}

TEST_F(TemplatesHelpers, RefusalTextsFollowTheirOrder) {
    // Profession 4 is the target's own primary, while 2 and 3 in the calls below are the
    // template's primary and secondary. All three differ, so a text with swapped names would not
    // compare equal.
    CharCliProfessionSet(ME_AGENT, 4, 0, 0);
    CharCliControlledSetName(TemplatesLiteral(u"Me").c_str());
    const std::u16string me = CharCliAgentGetName(ME_AGENT);
    const std::u16string chapter =
        TextEncode(ConstChapterGetName(ConstCharGetProfessionChapter(3)));
    // The flags show which reason wins. 0x1E holds 0x10, 0x8, 0x4 and 0x2 but gives only the text
    // about the primary; 0x0E gives the one for both chapter bits, 0x06 and 0x0A those for a
    // single one, and 0x02 the plain text about the secondary. The map flag 0x01 yields no text,
    // so an empty string does not mean that the template fits.
    const struct {
        uint32_t flags;
        std::u16string text;
    } cases[] = {
        {0x1E,
         TextEncodeParams(47356, 10, Name(2).c_str(), 11, Name(4).c_str(), 12, me.c_str(), 0u)},
        {0x0E, TextEncodeParams(47353, 10, Name(3).c_str(), 11, chapter.c_str(), 0u)},
        {0x06, TextEncodeParams(47354, 10, Name(3).c_str(), 11, chapter.c_str(), 0u)},
        {0x0A, TextEncodeParams(47355, 10, Name(3).c_str(), 11, chapter.c_str(), 0u)},
        {0x02, TextEncodeParams(47352, 10, Name(3).c_str(), 0u)},
        {0x01, u""},
        {0x00, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemplatesGetCanApplyErrorText(ME_AGENT, c.flags, 2, 3), c.text) << c.flags;
    // A target without a profession record is named, not asserted on.
    EXPECT_FALSE(TemplatesGetCanApplyErrorText(77, 0x10, 2, 0).empty());
    EXPECT_EQ(TemplatesGetTypeName(0, ACCOUNT_TEMPLATE_TYPE_SKILL), 54246u);
    EXPECT_EQ(TemplatesGetTypeName(0, ACCOUNT_TEMPLATE_TYPE_EQUIP), 54245u);
}

// A skill bar with the sealed-deck skill, and a server that sends more attributes than a code
// holds. (The constant tables name no PvP versions: their counterparts are all 3433.)
TEST_F(TemplatesHelpers, DataFromAnAgentKeepsWhatACodeCanHold) {
    const uint32_t own = SkillOf(2);
    std::vector<std::pair<uint32_t, uint32_t>> attribs = {{AttribOf(2, true), 12}, {0, 0}};
    // The build names secondary 3, but the ranked attribute and the skills taken from SkillOf
    // belong to profession 2, so nothing keeps the secondary. Slots 0, 2 and 7 are filled with
    // gaps between them to show that skills keep their positions.
    SetBuild(HERO_AGENT, 2, 3, 0, attribs, {own, 0, 3068, 0, 0, 0, 0, own});
    AccountTemplateDataSkill data;
    TemplatesSkillDataFromAgent(HERO_AGENT, &data);
    EXPECT_EQ(data.profPrimary, 2u);
    EXPECT_EQ(data.profSecondary, 0u) << "an unused secondary is dropped";
    ASSERT_EQ(data.attribCount, 1u) << "rank 0 is left out";
    EXPECT_EQ(data.attribValue[0], 12u);
    EXPECT_EQ(data.skill[0], own);
    EXPECT_EQ(data.skill[2], 411u) << "the sealed-deck version is stored as 411";
    EXPECT_EQ(data.skill[7], own);

    // Twelve attributes with ranks up to 13 and a skill beyond the table: a code holds 11
    // attributes of ranks up to 12 and no such skill.
    attribs.clear();
    // The rank follows the size reached so far: sizes 0, 2 and 4 give 13, sizes 1, 3 and 5 give
    // 12, so twelve entries hold six of each. The expected count of 6 shows that rank 13 is left
    // out and not lowered to 12.
    for (uint32_t id = 0; id < CONST_ATTRIBS && attribs.size() < 12; ++id)
        attribs.push_back({id, 13 - uint32_t(attribs.size()) % 2});
    SetBuild(ME_AGENT, 2, 0, 0, attribs, {SKILLS + 5});
    TemplatesSkillDataFromAgent(ME_AGENT, &data);
    EXPECT_EQ(data.attribCount, 6u) << "the six entries of rank 12";
    for (uint32_t i = 0; i < data.attribCount; ++i)
        EXPECT_EQ(data.attribValue[i], 12u);
    EXPECT_EQ(data.skill[0], 0u);
    // All twelve entries now have rank 5, which a code can hold, so only the limit on their number
    // can drop one.
    attribs.assign(12, {0, 0});
    for (uint32_t i = 0; i < 12; ++i)
        attribs[i] = {i, 5};
    SetBuild(ME_AGENT, 2, 0, 0, attribs, {});
    TemplatesSkillDataFromAgent(ME_AGENT, &data);
    EXPECT_EQ(data.attribCount, 11u) << "twelve attributes: the writer holds eleven";
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateSkillToCode(data, code); // would assert on anything out of range
    EXPECT_NE(code[0], 0);
}

// A PvP version on the bar is stored as the skill it is a version of; a normal skill that has
// a PvP version, and a version whose counterpart is no skill, stay as they are.
TEST_F(TemplatesHelpers, DataFromAnAgentStoresPvpVersionsAsTheirCounterparts) {
    constskilltest::SkillRows rows;
    const uint32_t normal = SkillOf(2), version = SkillOf(2, 1), orphan = SkillOf(2, 2);
    // The normal skill names a counterpart too but gets no linked flag here. It must stay as it
    // is, so the flag has to be tested before the counterpart is followed.
    rows[normal].words[CONST_SKILL_WORD_COUNTERPART] = version;
    rows[version].words[CONST_SKILL_WORD_FLAGS] |= CONST_SKILL_FLAG_LINKED;
    rows[version].words[CONST_SKILL_WORD_COUNTERPART] = normal;
    rows[orphan].words[CONST_SKILL_WORD_FLAGS] |= CONST_SKILL_FLAG_LINKED;
    // SKILLS is the first index past the table, the smallest counterpart that has to be refused.
    rows[orphan].words[CONST_SKILL_WORD_COUNTERPART] = SKILLS;
    SetBuild(HERO_AGENT, 2, 0, 0, {}, {version, normal, orphan});
    AccountTemplateDataSkill data;
    TemplatesSkillDataFromAgent(HERO_AGENT, &data);
    EXPECT_EQ(data.skill[0], normal) << "the PvP version is stored as its counterpart";
    EXPECT_EQ(data.skill[1], normal);
    EXPECT_EQ(data.skill[2], orphan) << "a counterpart beyond the table is no counterpart";
}

TEST_F(TemplatesHelpers, EquipmentDescriptionsDropWhatACodeCannotHold) {
    ItemCliEquipSpec spec = {};
    // The columns are slot, item row, number of upgrades, three upgrade rows and a last value. Row
    // 0 is the one kept. Each other row breaks one column: slots 7 and 8, item 340, four upgrades
    // with room for three, upgrade 390, and a last value of 1.
    const uint32_t rows[][7] = {
        {2, 5, 1, 7, 0, 0, 0},   {7, 5, 0, 0, 0, 0, 0}, {8, 5, 0, 0, 0, 0, 0},
        {3, 340, 0, 0, 0, 0, 0}, {4, 5, 4, 1, 1, 1, 0}, {5, 5, 1, 390, 0, 0, 0},
        {6, 5, 0, 0, 0, 0, 1},
    };
    spec.count = 7;
    for (uint32_t i = 0; i < 7; ++i)
        std::copy(rows[i], rows[i] + 7, spec.entries[i]);
    AccountTemplateDataEquip data;
    TemplatesEquipDataFromSpec(spec, &data);
    ASSERT_EQ(data.itemCount, 1u);
    EXPECT_EQ(data.item[0].slot, 2u);
    EXPECT_EQ(data.item[0].unlock[0], 7u);
    // Row 6 becomes valid and row 0 does not: 13 is accepted in the last column, 14 is refused.
    // Slot 6 in item[0] shows that kept entries move to the front and that a second call replaces
    // the earlier result.
    spec.entries[6][6] = 13;
    spec.entries[0][6] = 14;
    TemplatesEquipDataFromSpec(spec, &data);
    ASSERT_EQ(data.itemCount, 1u);
    EXPECT_EQ(data.item[0].slot, 6u);
}

TEST_F(TemplatesHelpers, ApplyingSendsTheSecondaryOnlyWhenUsed) {
    AccountTemplateDataSkill data = TwoProfessions();
    SetAltAccess(false);
    Masks(true, true);
    // Profession 3 is open to the character but not its current secondary, so the apply call has a
    // reason to switch.
    SetBuild(ME_AGENT, 2, 0, 1u << 3, {}, {});
    // Empties the queue of anything the setup sent, so that the next read holds only the messages
    // of the apply call.
    Outgoing();
    ASSERT_TRUE(TemplatesSkillsApply(ME_AGENT, data));
    const auto sent = Outgoing();
    // The order counts as well as the number: the switch of the secondary (63) goes out before the
    // attributes (14) and the skills (91), which may belong to the profession just chosen.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, 63u);
    EXPECT_EQ(sent[0].second, (std::vector<uint32_t>{ME_AGENT, 3}));
    EXPECT_EQ(sent[1].first, 14u);
    EXPECT_EQ(sent[1].second[1], 2u) << "two attribute ids";
    EXPECT_EQ(sent[2].first, 91u);

    data.attribCount = 1;
    data.skill[1] = 0;
    ASSERT_TRUE(TemplatesSkillsApply(ME_AGENT, data));
    EXPECT_EQ(OutgoingIds(), (std::vector<uint32_t>{14, 91})) << "the secondary is not used";

    // A refusal sends nothing: another profession, or an agent whose ranks are not known.
    CharCliProfessionSet(ME_AGENT, 5, 0, 0);
    EXPECT_FALSE(TemplatesSkillsApply(ME_AGENT, data));
    EXPECT_TRUE(Outgoing().empty());
    // The hero gets the right primary but no build, so the missing ranks are the only reason left
    // to refuse.
    CharCliProfessionSet(HERO_AGENT, 2, 0, 0);
    EXPECT_FALSE(TemplatesSkillsApply(HERO_AGENT, data));
    EXPECT_TRUE(Outgoing().empty());
}

TEST_F(TemplatesHelpers, ApplyingEquipmentSendsOneCreationPerEntry) {
    const uint32_t item = PvpItemOf(1);
    ASSERT_TRUE(item);
    CharCliProfessionSet(HERO_AGENT, 1, 0, 0);
    CharCliProfessionSet(ME_AGENT, 1, 0, 0);
    // The second entry has item row 0 and one upgrade. It tells the two targets apart: the hero
    // sends it, the own character skips it.
    const AccountTemplateDataEquip data = EquipOf({{2, item, 1, {7}, 5}, {3, 0, 1, {8}, 0}});
    Outgoing();
    ASSERT_TRUE(TemplatesEquipmentApply(HERO_AGENT, data));
    const auto sent = Outgoing();
    ASSERT_EQ(sent.size(), 2u) << "for a hero an entry of index 0 goes out too";
    EXPECT_EQ(sent[0].first, 132u);
    EXPECT_EQ(sent[0].second[0], HERO_INVENTORY);
    EXPECT_EQ(sent[0].second[1], item);
    EXPECT_EQ(sent[1].second[1], 0u);

    SetAltAccess(true);
    ASSERT_TRUE(TemplatesEquipmentApply(ME_AGENT, data));
    EXPECT_EQ(Outgoing().size(), 1u) << "the own empty slot with index 0 is skipped";
    // Without the access flag the whole call is refused, so the valid first entry is not sent
    // either.
    SetAltAccess(false);
    EXPECT_FALSE(TemplatesEquipmentApply(ME_AGENT, data));
    EXPECT_TRUE(Outgoing().empty());
}

TEST_F(TemplatesHelpers, ChatLinksReadBackTheirCode) {
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateSkillToCode(TwoProfessions(), code);
    const std::u16string link = TemplatesFormatChatLink(u"My build", code);
    EXPECT_EQ(link, u"[My build;" + std::u16string(code) + u"]");
    std::u16string name, back;
    EXPECT_EQ(TemplatesParseChatLink(link, &name, &back), ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(name, u"My build");
    EXPECT_EQ(back, code);
    // The bad links have, in turn, no opening bracket, no semicolon, a code that cannot be read,
    // and nothing between the brackets. Both output pointers may be null.
    for (const char16_t* bad : {u"My build;OQAA]", u"[no code]", u"[x;!!]", u"[]"})
        EXPECT_EQ(TemplatesParseChatLink(bad, nullptr, nullptr), ACCOUNT_TEMPLATE_TYPE_INVALID);
}

} // namespace
} // namespace templateshelpers_test
