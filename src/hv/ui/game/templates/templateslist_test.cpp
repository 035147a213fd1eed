// The template list over a store in a temporary folder: entries and their codes by folder, the
// sort, the selection across refreshes, the store's events, the wait panel and the tooltips.
#include <gtest/gtest.h>

#include "engine/frame/frint.h"
#include "hv/ui/game/testkit/tpltestkit.h"

namespace templateslist_test {
namespace {

using namespace templatestest;

// These tests drive a real list frame over templates saved through the store and read the outcome
// back from the frames: entry codes and names from the view's page, path and selection by message,
// notifications through Notes(). Each test first calls Make, then sends a type, which is what
// fills the list. Entry codes tie the checks together: a folder is its id times 2, a template its
// id times 2 plus 1, and code 0 is the parent entry. Changes then come in three ways: entries
// pressed through Activate, messages to the list, and broadcasts of the store's or a character's
// events.
class TemplatesList : public TemplatesTest {
protected:
    uint32_t Make() {
        m_list = FrameCreate(m_parent, 0, 4, TemplatesListProc, 0, nullptr);
        FrameSetRect(m_list, {0, 0}, {300, 400});
        return m_list;
    }
    // The entries are children of the view's page, not of the list frame, so every lookup by code
    // has to start here.
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(m_list, TEMPLATES_LIST_VIEW)); }
    // The entries in list order: their codes and names.
    std::vector<std::pair<uint32_t, std::u16string>> Entries() const {
        std::vector<std::pair<uint32_t, std::u16string>> out;
        uint32_t item = 0, code = 0;
        // On an empty list the item stays 0, the loop is skipped and the result is empty.
        CtlFrameListFindItem(Page(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            std::u16string name;
            FrameSendMsg(item, TEMPLATES_ENTRY_MSG_NAME, nullptr, &name);
            out.push_back({code, name});
            uint32_t next = 0;
            // The variable code is both where the search starts and where the next code lands, so
            // the entry must be stored before this call. A next of 0 ends the walk.
            CtlFrameListFindItem(Page(), CTL_FRAMELIST_AFTER, code, &next, &code);
            item = next;
        }
        return out;
    }
    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> names;
        for (const auto& entry : Entries())
            names.push_back(entry.second);
        return names;
    }
    // The value travels in the pointer itself, not behind it. Messages that take a struct, such as
    // TEMPLATES_LIST_MSG_SELECT, can't go through here.
    void Send(uint32_t msg, uint32_t value) {
        FrameSendMsg(m_list, msg, reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
    }
    std::u16string Path() {
        char16_t path[TEMPLATES_LIST_PATH_CHARS];
        FrameSendMsg(m_list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
        return path;
    }
    TemplatesListSelection Selection() {
        // 99 is a value the tests never expect, so a list that leaves the message unanswered fails
        // the check instead of passing as id 0.
        TemplatesListSelection selection = {99, 99};
        FrameSendMsg(m_list, TEMPLATES_LIST_MSG_SELECTION, nullptr, &selection);
        return selection;
    }
    // A double click; the press selects first unless told not to.
    void Activate(uint32_t code, bool select = true) {
        const uint32_t item = CtlFrameListGetItemFrameId(Page(), code);
        // This leaves only the helper, not the calling test, which runs on and reports its own
        // failures as well.
        ASSERT_TRUE(item);
        if (select)
            FrameNotify(item, TEMPLATES_ENTRY_NOTIFY_SELECT, 0, 0);
        FrameNotify(item, TEMPLATES_ENTRY_NOTIFY_ACTIVATE, 0, 0);
    }
    // Looks only at folders in the root and directly in A, which is as deep as these tests ask.
    // The path is compared without a trailing backslash, and 0 means not found.
    uint32_t DirId(const char16_t* path) const {
        uint32_t id = 0;
        while (AccountCliTemplateDirEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id) ||
               AccountCliTemplateDirEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"A\\", &id)) {
            if (std::u16string(AccountCliTemplateDirGetPath(id)) == path)
                return id;
        }
        return 0;
    }

    uint32_t m_list = 0;
};

TEST_F(TemplatesList, FoldersComeFirstThenApplicableTemplatesInNaturalOrder) {
    // A copy with primary profession 4 and no attributes. The hero is set up with primary 2, so
    // this template stays greyed until the hero's profession becomes 4 further down.
    AccountTemplateDataSkill other = TwoProfessions();
    other.profPrimary = 4;
    other.attribCount = 0;
    other.skill[0] = other.skill[1] = 0;
    // T10 is saved before T2, so neither the order of saving nor a plain character comparison
    // gives the expected T2, T10. Another would come first by name, so its last place shows that
    // being applicable outranks the name.
    SaveSkill(u"T10", TwoProfessions());
    SaveSkill(u"T2", TwoProfessions());
    SaveSkill(u"Another", other);
    SaveSkill(u"A\\in", TwoProfessions());
    SaveSkill(u"A\\B\\deep", TwoProfessions());
    SaveSkill(u"Z\\z", TwoProfessions());
    SetBuild(HERO_AGENT, 2, 0, 1u << 3, {}, {});
    AccountCliResetForTest(); // the list loads the folder itself
    Make();
    // The target is sent before the type, as the load dialog does, so it is known when the entries
    // are filled in.
    Send(TEMPLATES_LIST_MSG_TARGET, HERO_AGENT);
    Send(TEMPLATES_LIST_MSG_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"Z", u"T2", u"T10", u"Another"}))
        << "no \"..\" at the root; the greyed template last";
    // Folders and templates may share an id without sharing a code: id 3 gives 6 as a folder and 7
    // as a template.
    for (const auto& [code, name] : Entries()) {
        if (name == u"A") {
            EXPECT_EQ(code, DirId(u"A") * 2);
        }
        if (name == u"T2") {
            EXPECT_EQ(code, IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"T2") * 2 + 1);
        }
    }
    EXPECT_EQ(Path(), u"\\");
    EXPECT_EQ(Selection().isTemplate, 1u) << "nothing selected reads as template 0";
    EXPECT_EQ(Selection().id, 0u);

    // A template becomes applicable: it moves up without a refresh.
    const uint32_t another = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Another");
    // The frame id is kept so that the check at the end can tell a moved entry from one destroyed
    // and made again.
    const uint32_t item = CtlFrameListGetItemFrameId(Page(), another * 2 + 1);
    // The character data changes before the event goes out: the event's words hold the agent and
    // 0, not the new profession, so it has to be looked up.
    CharCliProfessionSet(HERO_AGENT, 4, 0, 0);
    const uint32_t words[2] = {HERO_AGENT, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION_BITS, words, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"Z", u"Another", u"T2", u"T10"}))
        << "the others greyed now";
    EXPECT_EQ(CtlFrameListGetItemFrameId(Page(), another * 2 + 1), item) << "the same entry";
}

TEST_F(TemplatesList, FoldersAreEnteredAndLeftThroughTheParentEntry) {
    SaveSkill(u"A\\in", TwoProfessions());
    SaveSkill(u"A\\B\\deep", TwoProfessions());
    Make();
    Send(TEMPLATES_LIST_MSG_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t folderA = DirId(u"A");
    ASSERT_NE(folderA, 0u);
    // No press comes first, so nothing is selected when the folder is entered. That is the case in
    // which the parent entry ends up selected.
    Activate(folderA * 2, false);
    EXPECT_EQ(Path(), u"\\A\\");
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"..", u"B", u"in"}));
    // The parent entry has folder id 0, hence code 0 * 2 = 0. In a selection, isTemplate tells it
    // from no selection: {0, 0} is the parent entry, {0, 1} is nothing.
    EXPECT_EQ(Entries()[0].first, 0u);
    EXPECT_EQ(Selection().id, 0u) << "with nothing selected before, \"..\" is";
    EXPECT_EQ(Selection().isTemplate, 0u);
    ASSERT_FALSE(Notes().empty());
    const uint32_t folderB = DirId(u"A\\B");
    Activate(folderB * 2);
    EXPECT_EQ(Path(), u"\\A\\B\\");
    Activate(0);
    EXPECT_EQ(Path(), u"\\A\\") << "\"..\" of \\A\\B\\";
    Activate(0);
    EXPECT_EQ(Path(), u"\\");
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A"}));
    const std::vector<Note> notes = Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().id, TEMPLATES_LIST_NOTIFY_DESELECTED);
    EXPECT_EQ(notes.back().param1, 0u) << "a folder entered notifies 6 with 0";
}

TEST_F(TemplatesList, SelectionSurvivesAReloadAndFollowsTheStore) {
    const uint32_t keep = SaveSkill(u"Keep", TwoProfessions());
    SaveSkill(u"Other", TwoProfessions());
    Make();
    Send(TEMPLATES_LIST_MSG_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL);
    // A struct is passed by address here, so the message is sent directly and not through Send.
    const TemplatesListSelection select = {keep, 1};
    FrameSendMsg(m_list, TEMPLATES_LIST_MSG_SELECT, &select, nullptr);
    EXPECT_EQ(Selection().id, keep);
    const std::vector<Note> notes = Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().id, TEMPLATES_LIST_NOTIFY_SELECTED);

    // The store's events: added in this folder, added elsewhere, removed.
    const uint32_t fresh = SaveSkill(u"Fresh", TwoProfessions());
    EXPECT_TRUE(CtlFrameListGetItemFrameId(Page(), fresh * 2 + 1));
    // The folder F is new with this save. It is missing from the names after the ready event and
    // turns up only after the reload at the end of the test.
    const uint32_t elsewhere = SaveSkill(u"F\\far", TwoProfessions());
    EXPECT_FALSE(CtlFrameListGetItemFrameId(Page(), elsewhere * 2 + 1))
        << "a template of another folder is not listed";
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateDelete(fresh, &error));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(Page(), fresh * 2 + 1));

    // A refresh (the store's ready event) keeps the selection of an entry still there.
    // (The store learns of a folder made by a save at its next scan.)
    FrameBroadcastMsg(UI_MSG_TEMPLATES_READY, reinterpret_cast<const void*>(uintptr_t(0)), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Keep", u"Other"}));
    EXPECT_EQ(Selection().id, keep);
    // Deselecting a template tells its id.
    Notes();
    // The selection is cleared on the inner frame list, behind the template list's back, and still
    // has to come out as the list's own notification with the template id in param1.
    CtlFrameListClearSelection(Page());
    const std::vector<Note> after = Notes();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().id, TEMPLATES_LIST_NOTIFY_DESELECTED);
    EXPECT_EQ(after.back().param1, keep);
    // A reload reads the folder again.
    Send(TEMPLATES_LIST_MSG_RELOAD, 0);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"F", u"Keep", u"Other"}));
    // Type none empties the list.
    Send(TEMPLATES_LIST_MSG_TYPE, TEMPLATES_TYPE_NONE);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(TemplatesList, WaitPanelCoversALoadingTypeUntilItIsReady) {
    SaveSkill(u"One", TwoProfessions());
    Make();
    Send(TEMPLATES_LIST_MSG_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_FALSE(FrameGetChild(m_list, TEMPLATES_LIST_WAIT)) << "the store loads at once";
    // A type that is not ready yet: the panel waits for the store's ready event.
    const uint32_t params[2] = {ACCOUNT_TEMPLATE_TYPE_SKILL, 0};
    // The store loads at once, so the list makes no panel of its own here; the test puts one under
    // the same child code and hands it the type to wait for.
    const uint32_t wait = FrameCreate(m_list, 0x80, TEMPLATES_LIST_WAIT, TemplatesWaitProc,
                                      reinterpret_cast<uintptr_t>(params), nullptr);
    ASSERT_TRUE(wait);
    FrameBroadcastMsg(UI_MSG_TEMPLATES_READY, reinterpret_cast<const void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(FrameGetOpacity(wait), 1.0f) << "another type's event";
    FrameBroadcastMsg(UI_MSG_TEMPLATES_READY, reinterpret_cast<const void*>(uintptr_t(0)), nullptr);
    // At most 30 steps of 16, 480 in all. The bound makes a panel that never goes away fail the
    // check below instead of hanging the test.
    for (int i = 0; i < 30 && FrameIsValid(wait); ++i)
        Advance(16);
    EXPECT_FALSE(FrameIsValid(wait)) << "faded out and gone";
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"One"}));
}

TEST_F(TemplatesList, EntryTooltipsShowTheSummaryBesideWideEntries) {
    const uint32_t id = SaveSkill(u"Tip", TwoProfessions());
    Make();
    Send(TEMPLATES_LIST_MSG_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t item = CtlFrameListGetItemFrameId(Page(), id * 2 + 1);
    ASSERT_TRUE(item);
    // At width 300 the tooltip is expected with placement 3 and offset 250, at width 150 with
    // placement 5 and no offset.
    const struct {
        float listWidth;
        uint32_t placement;
        float offset;
    } cases[] = {{300, 3, 250}, {150, 5, 0}};
    for (const auto& c : cases) {
        // The same list is resized and given a step of time, then the tooltip record is fetched
        // again, so that the values read belong to the new width.
        FrameSetRect(m_list, {0, 0}, {c.listWidth, 400});
        Advance(16);
        const FrameTipRecord* tip = FrameLookup(item)->tip;
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->proc, TemplatesTipProc);
        EXPECT_EQ(tip->tipFlags, c.placement) << c.listWidth;
        EXPECT_EQ(tip->anchorFlags, 10u);
        EXPECT_EQ(tip->offset.x, c.offset) << c.listWidth;
    }
    // The tooltip's frame holds a tooltip-mode summary of the template.
    const uint32_t params[2] = {id, 0};
    // Child code 9 keeps this frame apart from the list, which Make puts under the same parent
    // with code 4.
    const uint32_t tip =
        FrameCreate(m_parent, 0, 9, TemplatesTipProc, reinterpret_cast<uintptr_t>(params), nullptr);
    const uint32_t summary = FrameGetChild(tip, 0);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(FrameTestStyles(summary, TEMPLATES_SUMMARY_STYLE_TOOLTIP));
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_SKILL_PART));
}

} // namespace
} // namespace templateslist_test
