// The template management dialog: the page shown first, delete and rename with their buttons,
// renames inside and into folders and onto a taken name, and the messages they post.
#include <gtest/gtest.h>

#include "engine/text/textapi.h"
#include "hv/ui/game/testkit/tpltestkit.h"

namespace templatesmanage_test {
namespace {

using namespace templatestest;
using gmtestkit::Posts;

// Drives the real dialog through its frames: templates are stored first, Make opens the dialog,
// Select stands in for a click in the list, and buttons are pressed with CtlBtnClick. Results are
// read back from the store, from the frames and from the collected chat posts. Child and Id look
// at the skill page and skill templates only, so a test on the equipment page has to go through
// Page. Posts add up within a test, so one that counts them again clears them first.
class TemplatesManage : public TemplatesTest {
protected:
    // The type is passed by address, as Manage::OnCreate expects. A local array is enough because
    // the value is read while FrameCreate runs.
    uint32_t Make(uint32_t type) {
        const uint32_t initial[1] = {type};
        m_dialog = FrameCreate(m_parent, 0x20, 8, TempltManage,
                               reinterpret_cast<uintptr_t>(initial), nullptr);
        FrameSetRect(m_dialog, {0, 0}, {370, 400});
        return m_dialog;
    }
    // Pages are found by template type, since Manage adds each one with its type as page code.
    uint32_t Page(uint32_t type) const {
        return CtlPageGetPageFrame(FrameGetChild(m_dialog, TEMPLATES_MANAGE_PAGES), int32_t(type));
    }
    uint32_t Child(uint32_t code) const {
        return FrameGetChild(Page(ACCOUNT_TEMPLATE_TYPE_SKILL), code);
    }
    // Takes the same pair the list reports: {id, 1} for a template, {id, 0} for a folder, {0, 1}
    // for no selection.
    void Select(uint32_t id, uint32_t isTemplate) {
        const TemplatesListSelection selection = {id, isTemplate};
        FrameSendMsg(Child(TEMPLATES_PAGE_LIST), TEMPLATES_LIST_MSG_SELECT, &selection, nullptr);
    }
    // Needs a template selected beforehand, otherwise no dialog opens and the first assert stops
    // the helper. It also checks that OK is off before the name is entered and on after it.
    void RenameTo(const char16_t* name) {
        CtlBtnClick(Child(TEMPLATES_PAGE_RENAME));
        const uint32_t rename = Child(TEMPLATES_PAGE_RENAME_DIALOG);
        ASSERT_TRUE(rename);
        const uint32_t box = FrameGetChild(rename, TEMPLATES_RENAME_BOX);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(rename, TEMPLATES_RENAME_OK)));
        CtlEditSetText(box, name);
        // The change notice is sent by hand, so enabling OK does not depend on CtlEditSetText
        // raising one.
        FrameNotify(box, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        ASSERT_TRUE(FrameIsEnabled(FrameGetChild(rename, TEMPLATES_RENAME_OK)));
        CtlBtnClick(FrameGetChild(rename, TEMPLATES_RENAME_OK));
        EXPECT_FALSE(Child(TEMPLATES_PAGE_RENAME_DIALOG)) << "the rename dialog closes";
    }
    uint32_t Id(const std::u16string& name) const {
        return IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, name);
    }

    uint32_t m_dialog = 0;
};

TEST_F(TemplatesManage, TypeNoneShowsSkillsAndButtonsFollowTheSelection) {
    SaveSkill(u"One", TwoProfessions());
    Make(TEMPLATES_TYPE_NONE);
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(m_dialog, TEMPLATES_MANAGE_PAGES)),
              int32_t(ACCOUNT_TEMPLATE_TYPE_SKILL));
    // The dialog asks for its fixed width even when 1000 is offered.
    EXPECT_EQ(FrameMeasure(m_dialog, {1000, 1000}).x, 370.0f);
    // Nothing selected: delete visible but off, rename on and doing nothing.
    EXPECT_TRUE(FrameIsShown(Child(TEMPLATES_PAGE_DELETE)));
    EXPECT_FALSE(FrameIsEnabled(Child(TEMPLATES_PAGE_DELETE)));
    Select(Id(u"One"), 1);
    // Going from a template to no selection runs ButtonState with {0, 1}, which leaves Rename
    // enabled; the click must then create no dialog.
    Select(0, 1);
    EXPECT_TRUE(FrameIsEnabled(Child(TEMPLATES_PAGE_RENAME)));
    CtlBtnClick(Child(TEMPLATES_PAGE_RENAME));
    EXPECT_FALSE(Child(TEMPLATES_PAGE_RENAME_DIALOG));
    Select(Id(u"One"), 1);
    EXPECT_TRUE(FrameIsEnabled(Child(TEMPLATES_PAGE_DELETE)));
    // Close closes the whole dialog.
    CtlBtnClick(Child(TEMPLATES_PAGE_CLOSE));
    // The click travels from the page through the page control to Manage, which destroys its own
    // frame, so the handle is dead.
    EXPECT_FALSE(FrameIsValid(m_dialog));
    Make(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(m_dialog, TEMPLATES_MANAGE_PAGES)),
              int32_t(ACCOUNT_TEMPLATE_TYPE_EQUIP));
}

TEST_F(TemplatesManage, DeletingRemovesTheTemplateAndSaysSo) {
    SaveSkill(u"Doomed", TwoProfessions());
    Make(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Kept in a variable because Id answers 0 once the template is deleted, and the list check at
    // the end still needs the number.
    const uint32_t id = Id(u"Doomed");
    Select(id, 1);
    CtlBtnClick(Child(TEMPLATES_PAGE_DELETE));
    EXPECT_EQ(Id(u"Doomed"), 0u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_root) / "Halvorn" / "Templates" /
                                         "Skills" / "Doomed.txt"));
    const std::u16string type = TextEncode(54246);
    ASSERT_EQ(Posts().size(), 1u);
    // 10 and 8 are the parameter codes Page::Delete writes as TEXT_PARAM_CODED1 and
    // TEXT_PARAM_STR1 + 1.
    EXPECT_EQ(Posts()[0].coded, TextEncodeParams(54102, 10, type.c_str(), 8, u"Doomed", 0u));
    // The list keys a template's entry as id * 2 + 1, so id 5 would be item 11.
    EXPECT_FALSE(CtlFrameListGetItemFrameId(
        CtlViewGetPage(FrameGetChild(Child(TEMPLATES_PAGE_LIST), TEMPLATES_LIST_VIEW)), id * 2 + 1))
        << "the list drops the entry";
}

TEST_F(TemplatesManage, RenamesStayInTheirFolderOrMoveOneAndNeverOverwrite) {
    SaveSkill(u"Top", TwoProfessions());
    SaveSkill(u"Taken", TwoProfessions());
    SaveSkill(u"A\\Inner", TwoProfessions());
    Make(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const std::u16string type = TextEncode(54246);
    // Onto an existing name: refused, both stay.
    Select(Id(u"Top"), 1);
    RenameTo(u"Taken");
    EXPECT_NE(Id(u"Top"), 0u);
    EXPECT_NE(Id(u"Taken"), 0u);
    ASSERT_EQ(Posts().size(), 1u);
    // A refusal names only the old template; the wanted name is not part of the message.
    EXPECT_EQ(Posts()[0].coded, TextEncodeParams(63270, 10, type.c_str(), 8, u"Top", 0u));
    // Into a folder by a backslash in the new name.
    Posts().clear();
    Select(Id(u"Top"), 1);
    RenameTo(u"B\\Moved");
    EXPECT_EQ(Id(u"Top"), 0u);
    EXPECT_NE(Id(u"B\\Moved"), 0u);
    ASSERT_EQ(Posts().size(), 1u);
    // The new name is posted with its path, so the top folder's backslash stands in front of B.
    EXPECT_EQ(Posts()[0].coded,
              TextEncodeParams(63269, 10, type.c_str(), 8, u"Top", 9, u"\\B\\Moved", 0u));
    // Inside a folder the new name keeps the folder.
    uint32_t folder = 0;
    // Starts from id 0 and lets each call move folder on. The name has to be compared because the
    // rename above has made a second folder, B.
    while (AccountCliTemplateDirEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &folder) &&
           std::u16string(AccountCliTemplateDirGetPath(folder)) != u"A") {
    }
    ASSERT_NE(folder, 0u);
    Select(folder, 0);
    // Opening A makes it the list's current folder, so the rename below puts A's path in front of
    // the typed name.
    CtlBtnClick(Child(TEMPLATES_PAGE_OPEN));
    Select(Id(u"A\\Inner"), 1);
    RenameTo(u"Renamed");
    EXPECT_NE(Id(u"A\\Renamed"), 0u);
    EXPECT_EQ(Id(u"A\\Inner"), 0u);
}

} // namespace
} // namespace templatesmanage_test
