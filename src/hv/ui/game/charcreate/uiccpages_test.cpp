/*
 * Drives the chapter, profession and name pages through their frame procedures and checks what
 * reaches the context, the sent requests and the parent's notifications. Each test creates a page
 * on the fixture's shared context, sends it the notice its child would send, and reads the result
 * back. Account data, the clock and the list of sent requests come from C(), so a test sets the
 * chapter mask before it makes a page. The sex page is not covered here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uicctest.h"

namespace uiccpages_test {

namespace {

using namespace uictltest;
using uicctest::C;

class CharCreatePages : public uicctest::PageTest {
protected:
    uint32_t MakePage(FrameProc proc) {
        return FrameCreate(m_parent, 0, 3, proc, reinterpret_cast<uintptr_t>(&m_ctx), nullptr);
    }
    // Starts from -2 because -1 is the carousel's answer for no selection; a message nobody
    // answers would therefore show up as a mismatch.
    static int32_t Chosen(uint32_t page) {
        int32_t chosen = -2;
        FrameSendMsg(FrameGetChild(page, 0), UI_CARD_MSG_GET_SELECTED, nullptr, &chosen);
        return chosen;
    }
    // Raises the notice from the carousel frame itself, so the page receives it as a child
    // notification. This skips the carousel's own input handling and lets a test pass an index no
    // card has.
    static void Choose(uint32_t page, uint32_t index, uint32_t confirm) {
        UiCardSelectNotice notice = {confirm, index};
        FrameNotify(FrameGetChild(page, 0), UI_CARD_NOTIFY_SELECT,
                    reinterpret_cast<uintptr_t>(&notice), 0);
    }
    // Empties the whole list, notes of other frames included, so each call reports just what came
    // since the one before.
    std::vector<uint32_t> PageNotes(uint32_t page) {
        std::vector<uint32_t> notes;
        for (const Note& n : m_notes) {
            if (n.child == page)
                notes.push_back(n.id);
        }
        m_notes.clear();
        return notes;
    }
};

// Chapters the account lacks stay on the carousel, dimmed; the last open one is chosen.
TEST_F(CharCreatePages, ChapterCardsChooseTheLastOpenChapter) {
    struct Case {
        uint32_t mask;
        int32_t chosen;
        int32_t chapter;
    };
    // Mask 0x6 opens chapters 1 and 2, so card 1 is selected. In 0x30 only bits 4 and 5 are set,
    // beyond the three chapters: no card is selected, but the context still gets chapter 1.
    const Case cases[] = {{0x2, 0, 1}, {0xA, 2, 3}, {0x6, 1, 2}, {0x30, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        C().maskA = c.mask;
        const uint32_t page = MakePage(UiCharCreateChapterProc);
        EXPECT_EQ(Chosen(page), c.chosen);
        EXPECT_EQ(m_ctx.chapter, c.chapter);
        FrameDestroy(page);
    }
}

TEST_F(CharCreatePages, ChoosingACardSetsTheChoiceAndConfirmingGoesOn) {
    // Bits 1 to 3 open all three chapters.
    C().maskA = 0xE;
    const uint32_t chapters = MakePage(UiCharCreateChapterProc);
    Choose(chapters, 1, 0);
    EXPECT_EQ(m_ctx.chapter, 2);
    EXPECT_TRUE(PageNotes(chapters).empty());
    Choose(chapters, 0, 1);
    EXPECT_EQ(m_ctx.chapter, 1);
    EXPECT_EQ(PageNotes(chapters), (std::vector<uint32_t>{UI_CC_PAGE_NOTIFY_NEXT}));

    CharCreateCtxEndRequest(&m_ctx);
    const uint32_t professions = MakePage(UiCharCreateProfessionProc);
    C().now += 1000;
    // Emptied after the page is made, so the count below covers only the choice itself.
    C().sent.clear();
    Choose(professions, 2, 1);
    EXPECT_EQ(C().sent.size(), 1u);
    EXPECT_EQ(PageNotes(professions), (std::vector<uint32_t>{UI_CC_PAGE_NOTIFY_NEXT}));
}

// Each chapter offers its own professions beside the first chapter's, profession 1 chosen.
TEST_F(CharCreatePages, ProfessionCardsFollowTheChapter) {
    C().maskA = 0xE;
    for (uint32_t chapter = 1; chapter <= CHAR_CREATE_CHAPTER_ROWS; ++chapter) {
        SCOPED_TRACE(testing::Message() << "chapter " << chapter);
        CharCreateCtxSetChapter(&m_ctx, int32_t(chapter));
        const uint32_t page = MakePage(UiCharCreateProfessionProc);
        std::vector<uint32_t> expected;
        for (uint32_t p = 1; p <= 10; ++p) {
            const uint32_t own = ConstCharGetProfessionChapter(p);
            if (own <= 1 || own == chapter) // the core professions are in every chapter
                expected.push_back(p);
        }
        // The last card stands for the chapter's last profession; none lies past it.
        C().now += 1000;
        CharCreateCtxEndRequest(&m_ctx);
        C().sent.clear();
        Choose(page, uint32_t(expected.size() - 1), 0);
        // One past the last card must be dropped by the page's bound check; otherwise a second
        // entry would appear in the sent list.
        Choose(page, uint32_t(expected.size()), 0);
        EXPECT_EQ(C().sent, (std::vector<std::string>{"profession " + std::to_string(chapter) +
                                                      " " + std::to_string(expected.back())}));
        EXPECT_EQ(Chosen(page), 0) << "profession 1 is the first card";
        // A sex change rebuilds the cards and keeps profession 1 chosen.
        CharCreateCtxSetSex(&m_ctx, m_ctx.sex ^ 1);
        // The carousel is a new frame after the rebuild, and Chosen finds it because it looks the
        // child up again.
        EXPECT_EQ(Chosen(page), 0);
        std::u16string name;
        CtlTextGetCodedText(FrameGetChild(page, 2), &name);
        EXPECT_EQ(name, TextEncode(ConstCharGetProfessionName(m_ctx.profession)));
        FrameDestroy(page);
    }
}

TEST_F(CharCreatePages, NamePageReportsReadinessAndHandsOutTheName) {
    // This override is shared state, so it is set back to -1 at the end for the tests that follow.
    UiNameCreatorSetTerritoryForTest(0);
    const uint32_t page = MakePage(UiCharCreateNameProc);
    const uint32_t creator = FrameGetChild(page, 1);
    ASSERT_TRUE(creator);
    const uint32_t edit = FrameGetChild(creator, NAME_CREATOR_CHILD_EDIT);
    ASSERT_TRUE(edit);
    CtlEditSetText(edit, u"Bryn Tallow");
    // The notification is raised by hand after the text is set, and it starts the path through the
    // creator to the page.
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(m_ctx.nameReady, UiNameCreatorIsValid(creator) != 0);
    EXPECT_TRUE(m_ctx.nameReady);
    // Room for the 20 characters asked for below and a terminator.
    char16_t name[21] = {};
    FrameSendMsg(page, UI_CC_MSG_GET_NAME, reinterpret_cast<const void*>(uintptr_t(20)), name);
    EXPECT_EQ(std::u16string(name), u"Bryn Tallow");
    // An empty name must take back the readiness granted above.
    CtlEditSetText(edit, u"");
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_FALSE(m_ctx.nameReady);
    UiNameCreatorSetTerritoryForTest(-1);
}

} // namespace

} // namespace uiccpages_test
