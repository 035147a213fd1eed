// The template save dialog: folder completion from the name box, existing names selected and
// overwritten, the messages of a save, and a record still to come from the server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/text/textapi.h"
#include "hv/ui/game/testkit/tpltestkit.h"

namespace templatessave_test {
namespace {

using namespace templatestest;
using gmtestkit::Posts;

// Fixture for the save dialog. Every test starts with the skill templates Folder\inner and
// Existing in storage. Make or the test itself must set m_dialog before Type, Box, Selection or
// Path is used, because these reach the dialog's children through it.
class TemplatesSave : public TemplatesTest {
protected:
    void SetUp() override {
        TemplatesTest::SetUp();
        SaveSkill(u"Folder\\inner", TwoProfessions());
        SaveSkill(u"Existing", TwoProfessions());
        AccountCliResetForTest();
    }
    // Builds a skill save dialog. The request is a local whose address travels as the creation
    // parameter, so the dialog can read it only until FrameCreate returns.
    uint32_t Make(uint32_t agent, const AccountTemplateDataSkill& record = {}) {
        TemplatesSaveRequest request = {};
        request.type = ACCOUNT_TEMPLATE_TYPE_SKILL;
        request.agent = agent;
        request.record.skill = record;
        m_dialog = FrameCreate(m_parent, 0x20, 8, TempltSaveEquip,
                               reinterpret_cast<uintptr_t>(&request), nullptr);
        FrameSetRect(m_dialog, {0, 0}, {400, 500});
        return m_dialog;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    // Stands in for the user's typing. The text is set first and the change notification sent
    // second, so a handler that reads the box finds the new text.
    void Type(const char16_t* text) {
        CtlEditSetText(Child(TEMPLATES_SAVE_NAME), text);
        FrameNotify(Child(TEMPLATES_SAVE_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    std::u16string Box() const {
        char16_t text[300] = {};
        CtlEditGetText(Child(TEMPLATES_SAVE_NAME), 300, text);
        return text;
    }
    TemplatesListSelection Selection() const {
        // 99 is neither of the isTemplate values the tests expect, so a list that leaves the
        // message unanswered fails the checks instead of looking like a real selection.
        TemplatesListSelection selection = {99, 99};
        FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_SELECTION, nullptr, &selection);
        return selection;
    }
    std::u16string Path() const {
        char16_t path[TEMPLATES_LIST_PATH_CHARS] = {};
        FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
        return path;
    }
    // Reads a whole stored skill file. A file that cannot be opened yields an empty string, so a
    // comparison with a template code then fails without an exception.
    std::string File(const std::string& relative) const {
        std::ifstream in(std::filesystem::path(m_root) / "Halvorn" / "Templates" / "Skills" /
                         relative);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    uint32_t m_dialog = 0;
};

TEST_F(TemplatesSave, FolderNamesWithABackslashSelectAndEnterTheFolder) {
    Make(0, TwoProfessions());
    Type(u"fOLDER\\");
    const TemplatesListSelection folder = Selection();
    EXPECT_EQ(folder.isTemplate, 0u);
    // An id of zero with isTemplate zero is the ".." entry, so a folder needs a nonzero id to be
    // told apart from it.
    EXPECT_NE(folder.id, 0u);
    EXPECT_EQ(Box(), u"") << "the box is emptied";
    EXPECT_TRUE(FrameIsShown(Child(TEMPLATES_SAVE_OPEN)));
    EXPECT_FALSE(FrameIsShown(Child(TEMPLATES_SAVE_SAVE)));
    FrameNotify(Child(TEMPLATES_SAVE_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    // The path shows the stored spelling, not the typed fOLDER, and has a backslash at both ends.
    EXPECT_EQ(Path(), u"\\Folder\\") << "Enter opens it";
    // Inside, "..\" selects the parent entry; an unknown folder stays typed.
    Type(u"nothing\\");
    EXPECT_EQ(Box(), u"nothing\\");
    Type(u"..\\");
    EXPECT_EQ(Selection().id, 0u);
    EXPECT_EQ(Selection().isTemplate, 0u);
    EXPECT_EQ(Box(), u"");
    // A name typed in other case selects the template, whose name the box then shows.
    Type(u"INNER");
    // Kept for the end of the test, where the same selection is sent back to the list as a
    // message.
    const TemplatesListSelection inner = Selection();
    EXPECT_EQ(inner.isTemplate, 1u);
    EXPECT_NE(inner.id, 0u);
    EXPECT_EQ(Box(), u"inner");
    // Selecting ".." leaves the box; selecting a template fills it.
    Type(u"other");
    const TemplatesListSelection parent = {0, 0};
    FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_SELECT, &parent, nullptr);
    EXPECT_EQ(Box(), u"other");
    FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_SELECT, &inner, nullptr);
    EXPECT_EQ(Box(), u"inner");
}

TEST_F(TemplatesSave, SavingWritesOverwritesAndReports) {
    AccountTemplateDataSkill record = TwoProfessions();
    record.skill[5] = SkillOf(2, 2);
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    // The expected file content is encoded from the very record handed to the dialog below.
    AccountCliTemplateSkillToCode(record, code);
    Make(0, record);
    EXPECT_FALSE(FrameIsEnabled(Child(TEMPLATES_SAVE_SAVE))) << "no name yet";
    Type(u"existing");
    EXPECT_EQ(Selection().isTemplate, 1u);
    EXPECT_NE(Selection().id, 0u) << "the existing template is selected";
    ASSERT_TRUE(FrameIsEnabled(Child(TEMPLATES_SAVE_SAVE)));
    // Typing "existing" selected the stored Existing, so the click writes to that template: the
    // file read back is Existing.txt and the message names \Existing.
    CtlBtnClick(Child(TEMPLATES_SAVE_SAVE));
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_EQ(File("Existing.txt"),
              std::string(code, code + std::char_traits<char16_t>::length(code)))
        << "overwritten";
    const std::u16string type = TextEncode(54246);
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].coded, TextEncodeParams(50529, 10, type.c_str(), 8, u"\\Existing", 0u));
    // A name that cleans to nothing, and a file that cannot be written.
    const struct {
        // Each row pairs a typed name with the text id its failure must post. The message carries
        // the name as typed, so "..." is reported as \... even though nothing of it is left after
        // cleaning.
        const char16_t* name;
        uint32_t text;
    } failures[] = {{u"...", 54104}, {u"Blocked", 54103}};
    // A directory takes the place of the file Blocked.txt, so opening that path for writing fails.
    std::filesystem::create_directories(std::filesystem::path(m_root) / "Halvorn" / "Templates" /
                                        "Skills" / "Blocked.txt");
    for (const auto& f : failures) {
        // Emptied in each round so that the count of one below covers this attempt alone. Each
        // round also needs a new dialog, since the previous one closed itself.
        Posts().clear();
        Make(0, record);
        Type(f.name);
        CtlBtnClick(Child(TEMPLATES_SAVE_SAVE));
        ASSERT_EQ(Posts().size(), 1u);
        EXPECT_EQ(Posts()[0].coded, TextEncodeParams(f.text, 10, type.c_str(), 8,
                                                     (u"\\" + std::u16string(f.name)).c_str(), 0u));
        EXPECT_FALSE(FrameIsValid(m_dialog)) << "closed after every attempt";
    }
}

TEST_F(TemplatesSave, AHerosEquipmentWaitsForItsDescription) {
    // Built by hand because Make only produces skill requests. The record stays zeroed, since the
    // equipment has to come from the server.
    TemplatesSaveRequest request = {};
    request.type = ACCOUNT_TEMPLATE_TYPE_EQUIP;
    request.agent = HERO_AGENT;
    // Called for its effect only: messages queued before the dialog exists must not count in the
    // check after its creation.
    Outgoing();
    m_dialog = FrameCreate(m_parent, 0x20, 8, TempltSaveEquip,
                           reinterpret_cast<uintptr_t>(&request), nullptr);
    EXPECT_EQ(OutgoingIds(), (std::vector<uint32_t>{131}));
    Type(u"Armour");
    EXPECT_TRUE(FrameIsShown(Child(TEMPLATES_SAVE_SAVE)));
    EXPECT_FALSE(FrameIsEnabled(Child(TEMPLATES_SAVE_SAVE))) << "nothing to save yet";
    // The hero leaves first: the notice names it, and saving stays impossible.
    CharCliHero hero = {};
    hero.agent = HERO_AGENT;
    FrameBroadcastMsg(UI_MSG_CHAR_HERO_DEACTIVATE, &hero, nullptr);
    const uint32_t notice = Child(TEMPLATES_SAVE_NOTICE);
    ASSERT_TRUE(notice);
    std::u16string text;
    CtlTextGetCodedText(notice, &text);
    EXPECT_EQ(text, TextEncodeParams(55528, 10, CharCliAgentGetName(HERO_AGENT), 0u));
    // The equipment event for the hero's inventory arrives after the hero has gone, and must not
    // enable Save although a name is typed.
    const uint32_t inventory[1] = {HERO_INVENTORY};
    FrameBroadcastMsg(ITEM_EVENT_EQUIP_SPEC, inventory, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Child(TEMPLATES_SAVE_SAVE)));
}

} // namespace
} // namespace templatessave_test
