// The template summary: its heading, errors of stored templates, the skill part's images and
// attribute line, the equipment part's images and size, and the code button's request.
#include <gtest/gtest.h>

#include "engine/text/textapi.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constskilltest.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/testkit/tpltestkit.h"

namespace templatessummary_test {
namespace {

using namespace templatestest;

// Fixture for one summary frame. A test creates it with Make, drives it only by the messages Send
// passes, and reads the result back from its child frames. Children are looked up by code at each
// check, because parts come and go with what is shown.
class TemplatesSummary : public TemplatesTest {
protected:
    // The rectangle gives the summary room to lay out its children. The last frame made replaces
    // m_summary without destroying the one before, so a test that calls this twice has to destroy
    // the first itself.
    uint32_t Make(uint32_t style = TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) {
        m_summary = FrameCreate(m_parent, style, 5, TemplatesSummaryProc, 0, nullptr);
        FrameSetRect(m_summary, {0, 0}, {400, 300});
        return m_summary;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_summary, code); }
    // Looks a frame up inside the skill part; 0 when the summary shows no skill part, so that case
    // reads like a missing child.
    uint32_t Part(uint32_t code) const {
        const uint32_t skill = Child(TEMPLATES_SUMMARY_SKILL_PART);
        return skill ? FrameGetChild(skill, code) : 0;
    }
    // The heading is read as a plain text control, while the error, attribute and profession lines
    // are markup controls with their own getter. Frame 0 gives an empty string, so a missing child
    // fails the comparison instead of reaching a getter.
    std::u16string Coded(uint32_t frame, bool markup) const {
        std::u16string text;
        if (frame && markup)
            CtlTextMlGetCodedText(frame, &text);
        else if (frame)
            CtlTextGetCodedText(frame, &text);
        return text;
    }
    void Send(uint32_t msg, const void* arg) { FrameSendMsg(m_summary, msg, arg, nullptr); }
    // For messages whose argument is a number carried in the pointer. Zero must be written 0u: a
    // bare 0 converts equally well to a pointer and to uint32_t, so the call would be ambiguous,
    // while nullptr picks the overload above.
    void Send(uint32_t msg, uint32_t value) {
        FrameSendMsg(m_summary, msg, reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
    }

    uint32_t m_summary = 0;
};

TEST_F(TemplatesSummary, HeadingsPreferCodedThenPlainThenTheStoredName) {
    const uint32_t id = SaveSkill(u"Stored", TwoProfessions());
    ASSERT_NE(id, 0u);
    Make();
    Send(TEMPLATES_SUMMARY_MSG_STORED, id);
    EXPECT_EQ(Coded(Child(TEMPLATES_SUMMARY_HEADING), false), TemplatesLiteral(u"Stored"));
    ASSERT_TRUE(Child(TEMPLATES_SUMMARY_SKILL_PART));
    EXPECT_TRUE(Child(TEMPLATES_SUMMARY_CODE_BUTTON));
    // The name is kept but not shown yet. It comes to light below, when a null coded heading makes
    // the summary fall back to it ahead of the stored name.
    Send(TEMPLATES_SUMMARY_MSG_NAME, u"Plain");
    EXPECT_EQ(Coded(Child(TEMPLATES_SUMMARY_HEADING), false), TemplatesLiteral(u"Stored"))
        << "a name alone does not refresh";
    const std::u16string coded = TextEncode(58904);
    Send(TEMPLATES_SUMMARY_MSG_HEADING, coded.c_str());
    EXPECT_EQ(Coded(Child(TEMPLATES_SUMMARY_HEADING), false), coded);
    Send(TEMPLATES_SUMMARY_MSG_HEADING, nullptr);
    EXPECT_EQ(Coded(Child(TEMPLATES_SUMMARY_HEADING), false), TemplatesLiteral(u"Plain"));
    // Id 0 stands for no stored template, so the part and the button both go.
    Send(TEMPLATES_SUMMARY_MSG_STORED, 0u);
    EXPECT_FALSE(Child(TEMPLATES_SUMMARY_SKILL_PART));
    EXPECT_FALSE(Child(TEMPLATES_SUMMARY_CODE_BUTTON)) << "no type, no code button";
}

TEST_F(TemplatesSummary, StoredTemplatesThatDoNotReadShowWhy) {
    WriteFile(ACCOUNT_TEMPLATE_TYPE_SKILL, "Broken.txt", "!!not a code");
    WriteFile(ACCOUNT_TEMPLATE_TYPE_SKILL, "Gone.txt", "OQAAAAAAAAAAAAAA");
    // The files are written straight to disk, so the type has to be refreshed before either has an
    // id to look up.
    AccountCliTemplateRefresh(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t broken = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Broken");
    const uint32_t gone = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Gone");
    ASSERT_TRUE(broken && gone);
    // Removed only after the refresh: the list still holds the id, but reading the file fails.
    // That gives a different error from a file that reads but holds a bad code.
    std::filesystem::remove(std::filesystem::path(m_root) / "Halvorn" / "Templates" / "Skills" /
                            "Gone.txt");
    Make();
    const struct { uint32_t id, text; } cases[] = {{broken, 47349}, {gone, 47351}};
    for (const auto& c : cases) {
        Send(TEMPLATES_SUMMARY_MSG_STORED, c.id);
        EXPECT_EQ(Coded(Child(TEMPLATES_SUMMARY_ERROR), true), TextEncode(c.text)) << c.text;
        EXPECT_FALSE(Child(TEMPLATES_SUMMARY_SKILL_PART));
        EXPECT_FALSE(Child(TEMPLATES_SUMMARY_CODE_BUTTON)) << "a bad code has no code button";
    }
    // A stored template that reads again drops the error.
    const uint32_t good = SaveSkill(u"Good", TwoProfessions());
    Send(TEMPLATES_SUMMARY_MSG_STORED, good);
    EXPECT_FALSE(Child(TEMPLATES_SUMMARY_ERROR));
    EXPECT_TRUE(Child(TEMPLATES_SUMMARY_SKILL_PART));
    // Deleted while shown: the summary lets the id go, and a later refresh reads nothing stale.
    uint32_t error = 0;
    // No message is sent between the delete and the next check, so the summary must drop its part
    // on the deletion itself.
    ASSERT_TRUE(AccountCliTemplateDelete(good, &error));
    EXPECT_FALSE(Child(TEMPLATES_SUMMARY_SKILL_PART));
    // A new target makes the summary refresh. With the id let go there is nothing to show, hence
    // no heading either.
    Send(TEMPLATES_SUMMARY_MSG_TARGET, HERO_AGENT);
    EXPECT_FALSE(Child(TEMPLATES_SUMMARY_HEADING));
}

TEST_F(TemplatesSummary, SkillPartShowsSkillsAndRanksFromLowestToHighest) {
    AccountTemplateDataSkill data = TwoProfessions();
    // The third rank, 10, lies between the two already there, 12 and 8, so neither the stored
    // order nor its reverse gives the expected line.
    data.attribCount = 3;
    data.attrib[2] = AttribOf(2, false);
    data.attribValue[2] = 10;
    data.skill[5] = 411;
    Make();
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    EXPECT_EQ(GmCtlSkillImageGetState(Part(0)).skill, data.skill[0]);
    EXPECT_EQ(GmCtlSkillImageGetState(Part(5)).skill, 411u);
    // An empty slot keeps its image and holds skill 0.
    EXPECT_EQ(GmCtlSkillImageGetState(Part(7)).skill, 0u);
    // Ranks 12, 8 and 10 read 8, 10, 12.
    auto entry = [](uint32_t id, uint32_t rank) {
        const std::u16string name = TextEncode(ConstAttribGetNameText(id));
        return std::u16string(TextEncodeParams(47348, 1, rank, 10, name.c_str(), 0u));
    };
    std::u16string want = entry(data.attrib[1], 8);
    // Text 9 is put between entries, with none before the first or after the last.
    want = TextAppend(want.c_str(), 9);
    want = TextConcatCoded(want.c_str(), entry(data.attrib[2], 10).c_str());
    want = TextAppend(want.c_str(), 9);
    want = TextConcatCoded(want.c_str(), entry(data.attrib[0], 12).c_str());
    EXPECT_EQ(Coded(Part(TEMPLATES_SKILL_PART_ATTRIBS), true), want);
    EXPECT_TRUE(FrameIsShown(Part(TEMPLATES_SKILL_PART_ATTRIBS)));

    // The same record again is not rebuilt: a slot changed behind its back stays so.
    FrameSendMsg(Part(0), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<const void*>(5),
                 nullptr);
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    EXPECT_EQ(GmCtlSkillImageGetState(Part(0)).skill, 5u);

    // On a sealed-deck map 411 shows its sealed version; the record keeps 411.
    MissionCliGetContext()->missionId = 796;
    data.skill[6] = SkillOf(2, 1); // a change, so the images are built again
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    EXPECT_EQ(GmCtlSkillImageGetState(Part(5)).skill, 3068u);

    // No attributes: no attribute line.
    data.attribCount = 0;
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    EXPECT_FALSE(FrameIsShown(Part(TEMPLATES_SKILL_PART_ATTRIBS)));
}

// In a PvP mission a skill with a PvP version shows that version; the record keeps the skill.
TEST_F(TemplatesSummary, PvpMissionsShowThePvpVersions) {
    constskilltest::SkillRows rows;
    AccountTemplateDataSkill data = TwoProfessions();
    const uint32_t normal = data.skill[0], version = SkillOf(2, 3);
    ASSERT_NE(normal, version);
    // The two rows are tied both ways: each names the other as its counterpart, and only the
    // version carries the linked flag. That flag is what tells them apart when the counterpart is
    // followed.
    rows[normal].words[CONST_SKILL_WORD_COUNTERPART] = version;
    rows[version].words[CONST_SKILL_WORD_FLAGS] |= CONST_SKILL_FLAG_LINKED;
    rows[version].words[CONST_SKILL_WORD_COUNTERPART] = normal;
    // Slot 1 holds the version itself, to show that its counterpart is not followed back to the
    // normal skill.
    data.skill[1] = version;
    Make();
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    EXPECT_EQ(GmCtlSkillImageGetState(Part(0)).skill, normal) << "not a PvP mission";

    uint32_t pvpMission = 0;
    // Takes the first mission that has flag 0x40000 or type 4. Mission 0 is left out, so 0 can
    // mean that none was found.
    for (uint32_t m = 1; m < MISSIONS && !pvpMission; ++m) {
        const uint32_t* w = ConstMissionGetClientData(m)->words;
        if ((w[CONST_MISSION_WORD_FLAGS] & 0x40000) || w[CONST_MISSION_WORD_TYPE] == 4)
            pvpMission = m;
    }
    ASSERT_NE(pvpMission, 0u) << "the generated missions hold a PvP mission";
    MissionCliGetContext()->missionId = pvpMission;
    data.skill[7] = SkillOf(2, 4); // a change, so the images are built again
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    EXPECT_EQ(GmCtlSkillImageGetState(Part(0)).skill, version);
    EXPECT_EQ(GmCtlSkillImageGetState(Part(1)).skill, version) << "a version stays itself";
    EXPECT_EQ(data.skill[0], normal);
}

TEST_F(TemplatesSummary, ProfessionLineWarnsWhatDoesNotFitTheTarget) {
    const AccountTemplateDataSkill data = TwoProfessions();
    // The hero has profession 2 as primary and no secondary, with the bit of profession 3 set. The
    // template's pair 2 and 3 therefore fits and neither name is marked.
    SetBuild(HERO_AGENT, 2, 0, 1u << 3, {}, {});
    Make();
    Send(TEMPLATES_SUMMARY_MSG_TARGET, HERO_AGENT);
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    const std::u16string primary = TextEncode(ConstCharGetProfessionName(2));
    const std::u16string secondary = TextEncode(ConstCharGetProfessionName(3));
    // Held across all the updates below, so the skill part must update this line in place and not
    // create it anew.
    const uint32_t line = Part(TEMPLATES_SKILL_PART_PROFESSIONS);
    EXPECT_EQ(Coded(line, true),
              TextEncodeParams(767, 10, primary.c_str(), 11, secondary.c_str(), 0u));
    CharCliProfessionSet(HERO_AGENT, 4, 0, 0);
    // Going to target 0 and back makes the hero a new target again, so the line is worked out
    // against its changed primary. Only the primary is marked: 4 is not 2, while 3 still fits.
    Send(TEMPLATES_SUMMARY_MSG_TARGET, 0u);
    Send(TEMPLATES_SUMMARY_MSG_TARGET, HERO_AGENT);
    EXPECT_EQ(Coded(line, true),
              TextEncodeParams(767, 10, TemplatesWrapWarning(primary.c_str()).c_str(), 11,
                               secondary.c_str(), 0u));
    // An unused secondary shows the primary alone.
    AccountTemplateDataSkill primaryOnly = data;
    // The secondary is in use through an attribute or a skill, so both must go: a count of 1
    // leaves out attrib[1], and slot 1 is emptied.
    primaryOnly.attribCount = 1;
    primaryOnly.skill[1] = 0;
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &primaryOnly);
    EXPECT_EQ(Coded(line, true), TemplatesWrapWarning(primary.c_str()));
}

TEST_F(TemplatesSummary, EquipmentPartShowsItemsWithUpgradesAndMeasuresThem) {
    AccountTemplateDataEquip data = {};
    data.itemCount = 4;
    // The fields start with slot, item, upgrade count and upgrades. This entry's item shows at
    // code 1 and its upgrades 10 apart, at 11 and 21; with a count of 2, code 31 stays hidden.
    data.item[0] = {2, 5, 2, {7, 8, 0}, 3};
    data.item[1] = {3, 0, 1, {9, 0, 0}, 0}; // upgrades alone show nothing
    data.item[2] = {4, 6, 3, {1, 2, 3}, 0};
    data.item[3] = {7, 8, 0, {}, 0}; // slot 7 has no picture
    Make();
    Send(TEMPLATES_SUMMARY_MSG_EQUIP, &data);
    const uint32_t part = Child(TEMPLATES_SUMMARY_EQUIP_PART);
    ASSERT_TRUE(part);
    auto image = [part](uint32_t code) { return FrameGetChild(part, code); };
    auto shown = [&](uint32_t code) { return FrameIsShown(image(code)) != 0; };
    EXPECT_TRUE(shown(1));
    EXPECT_EQ(FrameSendMsg(image(1), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr), 5u);
    EXPECT_TRUE(shown(11));
    EXPECT_TRUE(shown(21));
    EXPECT_FALSE(shown(31));
    EXPECT_FALSE(shown(2));
    EXPECT_FALSE(shown(12));
    EXPECT_TRUE(shown(3) && shown(13) && shown(23) && shown(33));
    EXPECT_FALSE(shown(4));
    EXPECT_FALSE(shown(5));
    // 36 for each entry with an item of its own (slot 7's counts too), 36 per row of images.
    const FramePoint size = FrameMeasure(part, {400, 0});
    const FramePoint line = FrameMeasure(image(TEMPLATES_EQUIP_PART_PROFESSION), {400, 0});
    // Items 5, 6 and 8 count and the entry with item 0 does not: 3 * 36 = 108, unless the
    // profession line is wider.
    EXPECT_FLOAT_EQ(size.x, std::max(3 * 36.0f, line.x));
    // Four rows, one for items and three for upgrades, as entry 2 has three: 144 below the line
    // and a gap of 2.
    EXPECT_FLOAT_EQ(size.y, line.y + 2 + 36 * 4);
    data.itemCount = 1;
    Send(TEMPLATES_SUMMARY_MSG_EQUIP, &data);
    EXPECT_FALSE(shown(3)) << "entries from the count on are hidden";
}

TEST_F(TemplatesSummary, CodeButtonAsksForTheCodeDialog) {
    const AccountTemplateDataSkill data = TwoProfessions();
    Make();
    Send(TEMPLATES_SUMMARY_MSG_NAME, u"Mine");
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    // The request carries the heading as decoded text, so the decodes are answered before the
    // click.
    frtest::AnswerDecodes();
    CtlBtnClick(Child(TEMPLATES_SUMMARY_CODE_BUTTON));
    ASSERT_EQ(Requests().size(), 1u);
    const Request& request = Requests()[0];
    EXPECT_EQ(request.id, TEMPLATES_REQUEST_CODE);
    // No target was sent, so the request names no agent.
    EXPECT_EQ(request.agent, 0u);
    EXPECT_EQ(request.type, ACCOUNT_TEMPLATE_TYPE_SKILL);
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateSkillToCode(data, code);
    EXPECT_EQ(request.code, code);
    EXPECT_NE(request.name.find(u"Mine"), std::u16string::npos) << "the decoded heading";
    // A tooltip summary takes no mouse input and has no code button.
    FrameDestroy(m_summary);
    Make(0x2280);
    Send(TEMPLATES_SUMMARY_MSG_SKILL, &data);
    EXPECT_FALSE(Child(TEMPLATES_SUMMARY_CODE_BUTTON));
}

} // namespace
} // namespace templatessummary_test
