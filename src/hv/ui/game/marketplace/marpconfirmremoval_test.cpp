/*
 * Drives the confirm-removal dialog through the frame test kit, with the fixture's parent frame
 * playing the opener. A hook on that parent records the notifications it receives, so a test can
 * compare both what the dialog answers to messages and what its opener hears. Buttons are pressed
 * by sending the click notification from the child frame, and closing needs a Step before the
 * result is checked. The last test goes through MarpConfirmThen instead of creating the dialog
 * itself and swaps in a query that lists one item. That query outlives a single test, so the
 * fixture resets it.
 */
#include "hv/ui/game/marketplace/marpconfirmremoval.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/controls/ctlapi.h"
#include "hv/ui/game/book/testkit/booktest.h"

namespace {

using namespace booktest;

// Two different item ids with different names, so that mixing up the target and the display item
// changes a result.
constexpr uint32_t TARGET = 80;
constexpr uint32_t SHOWN = 81;

class MarpTest : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        for (uint32_t id : {TARGET, SHOWN}) {
            ItemCliItem* item = m_world->Item(id, 0);
            item->baseName =
                TextEncodeParams(8, TEXT_PARAM_STR1, id == TARGET ? u"Sword" : u"Axe", 0);
        }
        // What the opener hears.
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
                return ~0u;
            const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
            // Ids below FRAME_NOTIFY_EX are left out, so the expected lists need to hold just the
            // dialog's own 6 and 7.
            if (msg->notifyId >= FRAME_NOTIFY_EX)
                m_heard.push_back({msg->notifyId, uint32_t(msg->param1), uint32_t(msg->param2)});
            return 0;
        };
    }
    void TearDown() override {
        // The query is set outside the fixture; left in place, it would make TARGET listed for the
        // tests that follow.
        MarpSetListedQueryForTest(nullptr);
        // The hook captures this fixture and must be gone before the fixture is destroyed.
        frtest::T().hooks.clear();
        BookTest::TearDown();
    }
    // The create record lives on this stack frame, so its address is good only while FrameCreate
    // runs. Two dialogs may exist under the same child code 80, which is why callers keep the
    // returned frame id instead of looking the dialog up.
    uint32_t Make(uint32_t reason, uint32_t display = 0) {
        const MarpConfirmRemovalCreate create = {TARGET, display, reason};
        return FrameCreate(m_parent, 0, 80, MarpConfirmRemovalProc,
                           reinterpret_cast<uintptr_t>(&create), nullptr);
    }
    // Returns the coded text and not the decoded words, so a comparison covers the text id and its
    // parameter together.
    static std::u16string Question(uint32_t dialog) {
        std::u16string coded;
        CtlTextMlGetCodedText(FrameGetChild(dialog, MARP_CHILD_TEXT), &coded);
        return coded;
    }

    std::vector<std::array<uint32_t, 3>> m_heard;
};

TEST_F(MarpTest, ReasonsNameTheirQuestion) {
    struct Case {
        uint32_t reason, text;
    };
    // Reason 1 is missing because it has no question; it gets its own check below. Reasons 6 to 9
    // share one text.
    const Case cases[] = {{0, 78775}, {2, 79421}, {3, 78776}, {4, 78777}, {5, 78778},
                          {6, 78779}, {7, 78779}, {8, 78779}, {9, 78779}};
    for (const Case& c : cases) {
        const uint32_t dialog = Make(c.reason);
        ASSERT_TRUE(dialog) << c.reason;
        EXPECT_EQ(MarpConfirmRemovalText(c.reason), c.text);
        const char16_t* name = nullptr;
        const char16_t* description = nullptr;
        // The expected name comes from the item formatter at run time, so the test does not depend
        // on how a name is coded.
        ItemCliFormatItemText(TARGET, 0xF7, 0, 0, &name, &description);
        const std::u16string item = name ? name : u"";
        EXPECT_EQ(Question(dialog), TextEncodeParams(c.text, TEXT_PARAM_CODED1, item.c_str(), 0))
            << c.reason;
        FrameDestroy(dialog);
    }
    // Reason 1 passes the bound of 10 but finds no case in the text switch, while 10 already fails
    // the bound at creation.
    EXPECT_DEATH(MarpConfirmRemovalText(1), "No valid case for switch variable");
    EXPECT_DEATH(Make(10), "m_removalReason < MARKETPLACE_CONFIRM_REMOVAL_REASONS");
    // Reason 0 is valid, so the zero target is what must trip the assertion.
    const MarpConfirmRemovalCreate none = {0, 0, 0};
    EXPECT_DEATH(FrameCreate(m_parent, 0, 80, MarpConfirmRemovalProc,
                             reinterpret_cast<uintptr_t>(&none), nullptr),
                 "m_targetItemId");
    EXPECT_FALSE(MarpIsItemListed(TARGET)) << "no path opens the dialog yet";
}

TEST_F(MarpTest, TheDisplayItemIsNamedAndTheTargetAnswered) {
    // Both dialogs use reason 3, so their questions can differ only by the item named.
    const uint32_t shown = Make(3, SHOWN);
    const uint32_t plain = Make(3);
    EXPECT_NE(Question(shown), Question(plain)) << "the display item's name, not the target's";
    uint32_t target = 0;
    FrameSendMsg(shown, MARP_MSG_TARGET, nullptr, &target);
    EXPECT_EQ(target, TARGET);
    // The click is handled within this call: the dialog is already gone on the next line, without
    // a Step.
    FrameNotify(FrameGetChild(shown, MARP_CHILD_CONFIRM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(shown));
    FrameNotify(FrameGetChild(plain, MARP_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(plain));
    // The first dialog showed SHOWN, yet both notifications carry TARGET.
    EXPECT_EQ(m_heard, (std::vector<std::array<uint32_t, 3>>{{6, TARGET, 0}, {7, TARGET, 0}}));
}

TEST(Marp, MeasuresTheQuestionOverTheButtonRow) {
    // The width is the two buttons side by side, 100 + 100 = 200; the height matches 60 for the
    // question, 24 for the button row and 12 for one font height.
    const FramePoint size = MarpConfirmRemovalSize({100, 24}, {100, 24}, 60, 12);
    EXPECT_EQ(size.x, 200.0f);
    EXPECT_EQ(size.y, 96.0f);
}

TEST_F(MarpTest, ClosingCancelsOnce) {
    const uint32_t dialog = Make(0);
    FrameClose(dialog);
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    // A single entry proves that a close is reported once, and as a cancel.
    EXPECT_EQ(m_heard, (std::vector<std::array<uint32_t, 3>>{{7, TARGET, 0}}));
}

TEST_F(MarpTest, ContextFieldsAreTheOpeners) {
    const uint32_t dialog = Make(0);
    uint32_t agent = 0, slot[2] = {};
    // The death check runs its statement in a child process, so the dialog here is untouched and
    // can be used further.
    EXPECT_DEATH(FrameSendMsg(dialog, MARP_MSG_GET_AGENT, nullptr, &agent), "m_contextAgentId");
    // The agent id travels as the pointer value itself, whereas the slot below is passed by the
    // address of two words.
    FrameSendMsg(dialog, MARP_MSG_SET_AGENT, reinterpret_cast<const void*>(uintptr_t(5)), nullptr);
    FrameSendMsg(dialog, MARP_MSG_GET_AGENT, nullptr, &agent);
    EXPECT_EQ(agent, 5u);
    const uint32_t at[2] = {3, 7};
    FrameSendMsg(dialog, MARP_MSG_SET_SLOT, at, nullptr);
    FrameSendMsg(dialog, MARP_MSG_GET_SLOT, nullptr, slot);
    EXPECT_EQ(slot[0], 3u);
    EXPECT_EQ(slot[1], 7u);
    EXPECT_DEATH(FrameSendMsg(dialog, MARP_MSG_TARGET, nullptr, nullptr), "itemId");
}

// A plain function because the setter takes a function pointer, which a capturing lambda cannot
// become.
bool TargetListed(uint32_t item) {
    return item == TARGET;
}

// An opener's action runs at once for an item the marketplace does not list; for a listed one
// it waits for the question's confirmation, and a cancel, a close or a newer question drops it.
TEST_F(MarpTest, AnOpenersActionWaitsForTheConfirmationOnlyWhenTheItemIsListed) {
    unsigned ran = 0;
    const auto act = [&] { ++ran; };
    EXPECT_TRUE(MarpConfirmThen(m_parent, MARP_OPENER_CHILD, {TARGET, 0, 3}, act));
    EXPECT_EQ(ran, 1u);
    EXPECT_FALSE(FrameGetChild(m_parent, MARP_OPENER_CHILD)) << "nothing is listed";

    MarpSetListedQueryForTest(TargetListed);
    EXPECT_TRUE(MarpConfirmThen(m_parent, MARP_OPENER_CHILD, {SHOWN, 0, 3}, act));
    EXPECT_EQ(ran, 2u) << "another item is not listed";
    struct Case {
        const char* what;
        uint32_t reason;
        uint32_t child; // pressed; MARP_CHILD_TEXT: the frame is closed
        unsigned runs;
        unsigned drops; // runs of the dropped action
        uint32_t heard;
    };
    const Case cases[] = {{"confirmed", 3, MARP_CHILD_CONFIRM, 1, 0, MARP_NOTIFY_CONFIRMED},
                          {"cancelled", 6, MARP_CHILD_CANCEL, 0, 1, MARP_NOTIFY_CANCELLED},
                          {"closed", 9, MARP_CHILD_TEXT, 0, 1, MARP_NOTIFY_CANCELLED}};
    unsigned drops = 0;
    // The counters and the heard list are reset for each case, so every expectation stands for one
    // dialog alone.
    for (const Case& c : cases) {
        ran = 0;
        drops = 0;
        m_heard.clear();
        EXPECT_FALSE(MarpConfirmThen(m_parent, MARP_OPENER_CHILD, {TARGET, 0, c.reason}, act,
                                     [&] { ++drops; }));
        const uint32_t dialog = FrameGetChild(m_parent, MARP_OPENER_CHILD);
        ASSERT_TRUE(dialog) << c.what;
        // Nothing may have run while the question is still open.
        EXPECT_EQ(ran, 0u) << c.what;
        const char16_t* name = nullptr;
        const char16_t* description = nullptr;
        ItemCliFormatItemText(TARGET, 0xF7, 0, 0, &name, &description);
        const std::u16string item = name ? name : u"";
        EXPECT_EQ(Question(dialog), TextEncodeParams(MarpConfirmRemovalText(c.reason),
                                                     TEXT_PARAM_CODED1, item.c_str(), 0))
            << c.what;
        // MARP_CHILD_TEXT stands for no button: the frame is closed and needs a Step, while a
        // pressed button takes effect at once.
        if (c.child == MARP_CHILD_TEXT) {
            FrameClose(dialog);
            Step();
        } else {
            FrameNotify(FrameGetChild(dialog, c.child), CTL_BTN_NOTIFY_CLICK, 0, 0);
        }
        EXPECT_FALSE(FrameIsValid(dialog)) << c.what;
        EXPECT_EQ(ran, c.runs) << c.what;
        EXPECT_EQ(drops, c.drops) << c.what;
        // The opener still hears the dialog's notification, in addition to the action or the
        // dropped callback being run.
        EXPECT_EQ(m_heard, (std::vector<std::array<uint32_t, 3>>{{c.heard, TARGET, 0}})) << c.what;
    }
    // A newer question replaces the first, whose action is dropped.
    ran = 0;
    unsigned newer = 0;
    drops = 0;
    MarpConfirmThen(m_parent, MARP_OPENER_CHILD, {TARGET, 0, 3}, act, [&] { ++drops; });
    const uint32_t first = FrameGetChild(m_parent, MARP_OPENER_CHILD);
    // Asked under the same child code while the first question is open and without a dropped
    // callback, so the count of drops can come only from the first.
    MarpConfirmThen(m_parent, MARP_OPENER_CHILD, {TARGET, 0, 4}, [&] { ++newer; });
    const uint32_t second = FrameGetChild(m_parent, MARP_OPENER_CHILD);
    EXPECT_FALSE(FrameIsValid(first));
    FrameNotify(FrameGetChild(second, MARP_CHILD_CONFIRM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(ran, 0u);
    EXPECT_EQ(drops, 0u) << "a replaced question drops its action silently";
    EXPECT_EQ(newer, 1u);
}

} // namespace
