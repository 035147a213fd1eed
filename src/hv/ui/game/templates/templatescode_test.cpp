// The template code dialog: builds of a character or hero shown as code, codes from chat links
// read back, its buttons by the code's readability and the party lock, and what its buttons
// send.
#include <gtest/gtest.h>

#include "engine/text/textapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/testkit/tpltestkit.h"

namespace templatescode_test {
namespace {

using namespace templatestest;

// Opens the code dialog under a test parent and checks what a player would see and send. A test
// sets up character state or a code string, Make creates the dialog from a request, and the
// helpers read its boxes and buttons or type into it. State that changes outside the dialog
// reaches it by broadcast frame messages, so a test changes the state first and broadcasts
// afterwards. The helpers work on the dialog kept in m_dialog, so Make has to run before them.
class TemplatesCode : public TemplatesTest {
protected:
    uint32_t Make(uint32_t agent, uint32_t type, const char16_t* code = u"",
                  const char16_t* name = u"") {
        // The request is a local whose address is the creation parameter, so the dialog must take
        // what it needs from it before Make returns. One frame procedure serves both kinds; the
        // request's type tells them apart.
        const TemplatesCodeRequest request = {agent, type, code, name};
        m_dialog = FrameCreate(m_parent, 0x20, 8, TempltCodeEquip,
                               reinterpret_cast<uintptr_t>(&request), nullptr);
        FrameSetRect(m_dialog, {0, 0}, {500, 400});
        return m_dialog;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    std::u16string Box(uint32_t code) const {
        // Zeroed, so a box that writes nothing reads as an empty string.
        char16_t text[300] = {};
        CtlEditGetText(Child(code), 300, text);
        return text;
    }
    void Type(uint32_t code, const char16_t* text) {
        CtlEditSetText(Child(code), text);
        // The change notification is sent explicitly, so the dialog handles the new text as an
        // edit.
        FrameNotify(Child(code), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // Apply, save, send to chat.
    std::vector<bool> Buttons() const {
        // Tests compare all three at once: {false, true, false} means that only save is enabled.
        return {FrameIsEnabled(Child(TEMPLATES_CODE_APPLY)) != 0,
                FrameIsEnabled(Child(TEMPLATES_CODE_SAVE)) != 0,
                FrameIsEnabled(Child(TEMPLATES_CODE_CHAT)) != 0};
    }
    static std::u16string CodeOf(const AccountTemplateDataSkill& data) {
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountCliTemplateSkillToCode(data, code);
        return code;
    }

    uint32_t m_dialog = 0;
};

TEST_F(TemplatesCode, AHerosSkillsShowAtOnceWithoutAName) {
    const AccountTemplateDataSkill build = TwoProfessions();
    SetBuild(HERO_AGENT, 2, 3, 1u << 3,
             {{build.attrib[0], build.attribValue[0]}, {build.attrib[1], build.attribValue[1]}},
             {build.skill[0], build.skill[1]});
    Make(HERO_AGENT, ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountTemplateDataSkill taken;
    TemplatesSkillDataFromAgent(HERO_AGENT, &taken);
    // Checked before any decode is answered: the code must not wait for text. The expected record
    // comes from the same agent, so both sides pass through the same normalization.
    EXPECT_EQ(Box(TEMPLATES_CODE_BOX), CodeOf(taken));
    // Pending decodes are answered first, so an empty name box below is a result and not just text
    // still on its way.
    frtest::AnswerDecodes();
    EXPECT_EQ(Box(TEMPLATES_CODE_NAME), u"") << "a hero's build has no name";
    std::u16string heading;
    CtlTextGetCodedText(FrameGetChild(Child(TEMPLATES_CODE_SUMMARY), TEMPLATES_SUMMARY_HEADING),
                        &heading);
    EXPECT_EQ(heading, TextEncodeParams(58904, 10, CharCliAgentGetName(HERO_AGENT), 0u));
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, false}))
        << "the own character is another profession; no name to post";
}

TEST_F(TemplatesCode, TheOwnBuildIsNamedFromItsText) {
    CharCliControlledSetName(TemplatesLiteral(u"Me").c_str());
    SetBuild(ME_AGENT, 2, 0, 0, {{AttribOf(2, true), 9}}, {SkillOf(2)});
    // The code comes from the character's own build, so its primary profession matches and apply
    // is enabled below.
    Make(ME_AGENT, ACCOUNT_TEMPLATE_TYPE_SKILL);
    frtest::AnswerDecodes();
    const std::u16string name = Box(TEMPLATES_CODE_NAME);
    EXPECT_NE(name.find(u"Me"), std::u16string::npos);
    EXPECT_EQ(name.front(), u'[') << "the decoded text 44160";
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true}));
}

TEST_F(TemplatesCode, EquipmentShowsOnceTheServerDescribesIt) {
    // Discards what setup has sent, so the next call returns only what opening the dialog caused.
    Outgoing();
    Make(HERO_AGENT, ACCOUNT_TEMPLATE_TYPE_EQUIP);
    const auto sent = Outgoing();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 131u);
    EXPECT_EQ(sent[0].second[0], HERO_INVENTORY);
    EXPECT_EQ(Box(TEMPLATES_CODE_BOX), u"");
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false}));
    // Another inventory's description changes nothing; the hero's shows its code.
    ItemCliInventory* inventory = ItemCliFindInventory(HERO_INVENTORY);
    ASSERT_TRUE(inventory && inventory->spec);
    ItemCliEquipSpec spec = {};
    spec.count = 2;
    // Each entry is slot, item, unlock count, three unlocks, value. The first is slot 3, item 5
    // with the single unlock 7; the second sits in slot 8, which a code cannot hold.
    const uint32_t armour[7] = {3, 5, 1, 7, 0, 0, 0}, extra[7] = {8, 9, 0, 0, 0, 0, 0};
    std::copy(armour, armour + 7, spec.entries[0]);
    std::copy(extra, extra + 7, spec.entries[1]);
    *inventory->spec = spec;
    // Ready before either broadcast, so the first one proves that the dialog compares the
    // inventory id and not merely this flag.
    inventory->specReady = true;
    const uint32_t other[1] = {ME_INVENTORY}, hero[1] = {HERO_INVENTORY};
    FrameBroadcastMsg(ITEM_EVENT_EQUIP_SPEC, other, nullptr);
    EXPECT_EQ(Box(TEMPLATES_CODE_BOX), u"");
    FrameBroadcastMsg(ITEM_EVENT_EQUIP_SPEC, hero, nullptr);
    AccountTemplateDataEquip want = {};
    want.itemCount = 1; // slot 8 is left out
    want.item[0] = {3, 5, 1, {7, 0, 0}, 0};
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateEquipToCode(want, code);
    EXPECT_EQ(Box(TEMPLATES_CODE_BOX), code);
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, false}))
        << "equipment applies to the own character only with access";
}

TEST_F(TemplatesCode, LinkedCodesReadWithButtonsByResult) {
    // Primary 4 differs from the template's, which turns off apply alone. Agent 0 below means the
    // build comes from the code and not from a character.
    CharCliProfessionSet(ME_AGENT, 4, 0, 0);
    const std::u16string code = CodeOf(TwoProfessions());
    Make(0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), u"Linked");
    EXPECT_EQ(Box(TEMPLATES_CODE_NAME), u"Linked");
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true}))
        << "another primary profession: read, not applicable";
    EXPECT_TRUE(FrameGetChild(Child(TEMPLATES_CODE_SUMMARY), TEMPLATES_SUMMARY_SKILL_PART));
    Type(TEMPLATES_CODE_NAME, u"");
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, false})) << "no name, nothing to post";
    // The chat form pasted whole stops at its bracket.
    Type(TEMPLATES_CODE_NAME, u"Linked");
    // The box receives "[Linked;code]" in full. The name is filled in again just before, so the
    // disabled buttons can only come from the unreadable code.
    Type(TEMPLATES_CODE_BOX, TemplatesFormatChatLink(u"Linked", code.c_str()).c_str());
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false}));
    const uint32_t part =
        FrameGetChild(Child(TEMPLATES_CODE_SUMMARY), TEMPLATES_SUMMARY_SKILL_PART);
    ASSERT_TRUE(part);
    EXPECT_EQ(GmCtlSkillImageGetState(FrameGetChild(part, 0)).skill, 0u)
        << "the summary shows the cleared record";
    EXPECT_EQ(Box(TEMPLATES_CODE_BOX)[0], u'[') << "the text stays for correction";
    // The own profession, and a party that holds its membership.
    CharCliProfessionSet(ME_AGENT, 2, 0, 0);
    // Bit 3 is secondary profession 3, tested as 1u << profSecondary when the build is checked.
    CharCliProfessionSetSecondaryBits(ME_AGENT, 1u << 3);
    MissionCliContext& mission = *MissionCliGetContext();
    // Sets bits 0 to 30 in both masks, so the chapter check passes whichever mask decides. This
    // comes before the typing below, which makes the dialog judge the code again.
    mission.contentMasks[0] = mission.contentMasks[1] = 0x7FFFFFFF;
    Type(TEMPLATES_CODE_BOX, code.c_str());
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true}));
    // The count alone is not noticed; the broadcast makes the dialog look again. Only apply
    // depends on the lock, while save and chat stay enabled.
    PartyCliCtx().membershipLockRefCount = 1;
    FrameBroadcastMsg(UI_MSG_PARTY_MEMBERSHIP_LOCK, nullptr, nullptr);
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true}));
    PartyCliCtx().membershipLockRefCount = 0;
    FrameBroadcastMsg(UI_MSG_PARTY_MEMBERSHIP_LOCK, nullptr, nullptr);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true}));
}

TEST_F(TemplatesCode, ButtonsApplySaveAndPost) {
    SetBuild(ME_AGENT, 2, 0, 1u << 3, {}, {});
    MissionCliContext& mission = *MissionCliGetContext();
    mission.contentMasks[0] = mission.contentMasks[1] = 0x7FFFFFFF;
    const AccountTemplateDataSkill data = TwoProfessions();
    const std::u16string code = CodeOf(data);
    Make(0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), u"Mine");
    Outgoing();
    CtlBtnClick(Child(TEMPLATES_CODE_APPLY));
    // Three messages in the order TemplatesSkillsApply makes its calls: secondary profession,
    // attribute ranks, skill bar.
    EXPECT_EQ(OutgoingIds(), (std::vector<uint32_t>{63, 14, 91}));
    CtlBtnClick(Child(TEMPLATES_CODE_SAVE));
    ASSERT_FALSE(Requests().empty());
    const Request& save = Requests().back();
    EXPECT_EQ(save.id, TEMPLATES_REQUEST_SAVE);
    EXPECT_EQ(save.agent, 0u);
    // Compares whole records, so unused entries must also survive the trip through the code
    // unchanged.
    EXPECT_EQ(memcmp(&save.skill, &data, sizeof data), 0);
    CtlBtnClick(Child(TEMPLATES_CODE_CHAT));
    ASSERT_EQ(ChatInputs().size(), 1u);
    EXPECT_EQ(ChatInputs()[0], u"[Mine;" + code + u"]");
    CtlBtnClick(Child(TEMPLATES_CODE_CLOSE));
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

} // namespace
} // namespace templatescode_test

namespace templatescode_test {
namespace {

// The dialog table's rows opened bare (no request): each shows its row's type with nothing to
// apply, load or save, instead of stopping the program.
TEST_F(TemplatesCode, RowsOpenedWithoutARequestStayEmpty) {
    const struct {
        FrameProc proc;
        const char16_t* row;
        uint32_t button;
    } rows[] = {
        {TempltCodeEquip, u"TempltCodeSkill", TEMPLATES_CODE_SAVE},
        {TempltCodeEquip, u"TempltCodeEquip", TEMPLATES_CODE_SAVE},
        {TempltLoadEquip, u"TempltLoadSkill", TEMPLATES_LOAD_LOAD},
        {TempltSaveEquip, u"TempltSaveEquip", TEMPLATES_SAVE_SAVE},
    };
    for (const auto& r : rows) {
        // With parameter 0 the row name is the only hint to the type. The skill rows deliberately
        // use the procedures named for equipment, since both kinds share them.
        const uint32_t dialog = FrameCreate(m_parent, 0x20, 30, r.proc, 0, r.row);
        ASSERT_TRUE(dialog);
        // Each row name has 15 characters, so the message prints it whole.
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, r.button)))
            << std::string(r.row, r.row + 15);
        // Frees child code 30 for the next row.
        FrameDestroy(dialog);
    }
}

} // namespace
} // namespace templatescode_test
