// The character action button: the menu's entries and their order, closing by a second press,
// choosing by press-drag-release or by a click on an entry, and the name's length.
#include "hv/ui/game/dialog/gmcharaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmcharaction_test {

namespace {

// The button under test hangs below a plain parent frame, and the parent's hook stands in for the
// window that would carry out a choice: each chosen action is appended to m_chosen, so a test sees
// both the number of reports and their order.
class GmCharActionTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg, void*) {
            const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
                msg->notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
                m_chosen.push_back(uint32_t(msg->param1));
            return ~0u;
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it is dropped before the frames and the fixture go
        // away.
        frtest::T().hooks.clear();
        GmViewTest::TearDown();
    }
    // The create parameter lives in this function while the menu opens later, so the tests rely on
    // the button taking the mask during FrameCreate.
    uint32_t Make(uint32_t mask, const char16_t* name = u"Ava") {
        const GmCharActionCreate create = {mask, name};
        const uint32_t button = FrameCreate(m_parent, 0, 3, GmCharActionProc,
                                            reinterpret_cast<uintptr_t>(&create), nullptr);
        FrameSetRect(button, {100, 400}, {20, 20});
        Advance();
        return button;
    }
    // Sends straight to one frame, with the point in that frame's own coordinates. The default
    // held value suits presses and drags; a final release passes 0.
    static void Mouse(uint32_t frame, uint32_t msgId, float x, float y, uint32_t held = 1) {
        FrameMouseMsg mouse = {0, 0, x, y, frame, held, 0};
        IFrameSend(frame, msgId, &mouse, nullptr);
    }
    // The entries' child codes are the action numbers, read in child order. A closed menu gives an
    // empty list.
    static std::vector<uint32_t> Entries(uint32_t button) {
        std::vector<uint32_t> codes;
        if (const uint32_t menu = FrameGetChild(button, GM_CHAR_ACTION_MENU))
            for (Frame* entry : FrameLookup(menu)->children)
                codes.push_back(entry->childCode);
        return codes;
    }
    // Returns the coded text, not the displayed words, so expectations are built with
    // TextEncodeParams. The menu has to be open, or there is no entry to ask.
    static std::u16string Text(uint32_t button, uint32_t action) {
        const uint32_t menu = FrameGetChild(button, GM_CHAR_ACTION_MENU);
        const uint32_t entry = CtlFrameListGetItemFrameId(menu, action);
        std::u16string coded;
        CtlTextGetCodedText(FrameGetChild(entry, GM_CHAR_ACTION_ITEM_TEXT), &coded);
        return coded;
    }

    uint32_t m_parent = 0;
    std::vector<uint32_t> m_chosen;
};

TEST_F(GmCharActionTest, TheMenuOffersTheMasksActionsInOrder) {
    // 0xC0 sets bits 6 and 7, which name no action, so the press has nothing to offer and opens no
    // menu.
    const uint32_t none = Make(0xC0); // no action bit among 0-5
    Mouse(none, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_FALSE(FrameGetChild(none, GM_CHAR_ACTION_MENU));
    // 0b101101 has bits 0, 2, 3 and 5 set, which are the entries expected below.
    const uint32_t button = Make(0b101101);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_EQ(Entries(button), (std::vector<uint32_t>{0, 2, 3, 5}));
    EXPECT_EQ(Text(button, 0), std::u16string(TextEncodeParams(443, TEXT_PARAM_STR1, u"Ava", 0)));
    EXPECT_EQ(Text(button, 5), std::u16string(TextEncodeParams(445, TEXT_PARAM_STR1, u"Ava", 0)));
    Advance();
    FramePoint pos = {}, size = {};
    FrameGetRect(FrameGetChild(button, GM_CHAR_ACTION_MENU), &pos, &size, nullptr, nullptr);
    // The position is relative to the button: a menu 60 high sits at y -60 and reaches up to 0,
    // the button's lower edge.
    EXPECT_EQ(pos.y, -size.y) << "the menu hangs below the button";
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_FALSE(FrameGetChild(button, GM_CHAR_ACTION_MENU)) << "a second press closes it";
    EXPECT_TRUE(m_chosen.empty());
}

TEST_F(GmCharActionTest, PressDragAndReleaseChoosesTheEntryUnderThePoint) {
    const uint32_t button = Make(0b000110);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5);
    Advance();
    const uint32_t menu = FrameGetChild(button, GM_CHAR_ACTION_MENU);
    // The mask offers actions 1 and 2. Entry 2 is the second one, so a mix-up of action number and
    // position in the menu would show.
    const uint32_t entry = CtlFrameListGetItemFrameId(menu, 2);
    FramePoint pos = {}, size = {};
    FrameGetRect(entry, &pos, &size, nullptr, nullptr);
    // The entry's middle in the button's coordinates.
    const FramePoint at = FrameMapPoint(menu, {pos.x + size.x / 2, pos.y + size.y / 2}, button);
    // From (5, 5) to (6, 6) is about 1.4 units, too short to count as a drag.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 6, 6); // under four units: nothing yet
    EXPECT_EQ(GmCharActionHovered(button), GM_CHAR_ACTION_NONE);
    Mouse(button, FRAME_MSG_MOUSE_UP, 6, 6);
    EXPECT_TRUE(m_chosen.empty()) << "a release before any drag chooses nothing";
    // The early release left the menu open, so this longer move can still highlight an entry.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, at.x, at.y);
    EXPECT_EQ(GmCharActionHovered(button), 2u);
    Mouse(button, FRAME_MSG_MOUSE_UP, at.x, at.y, 0);
    EXPECT_EQ(m_chosen, std::vector<uint32_t>{2});
}

TEST_F(GmCharActionTest, AClickOnAnEntryChoosesAndCloses) {
    const uint32_t button = Make(0b000011);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5);
    const uint32_t entry =
        CtlFrameListGetItemFrameId(FrameGetChild(button, GM_CHAR_ACTION_MENU), 1);
    // The release goes to the entry itself rather than to the button, and still has to arrive at
    // the parent as the button's notification.
    Mouse(entry, FRAME_MSG_MOUSE_UP, 1, 1, 0);
    EXPECT_EQ(m_chosen, std::vector<uint32_t>{1});
    EXPECT_FALSE(FrameGetChild(button, GM_CHAR_ACTION_MENU));
}

TEST_F(GmCharActionTest, LongNamesAreCutToNineteen) {
    const std::u16string longName = u"Abcdefghijklmnopqrstuvwxyz";
    const uint32_t button = Make(1, longName.c_str());
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5);
    // Twenty characters with the terminator leave nineteen letters, so the 26-letter name ends at
    // "s".
    EXPECT_EQ(Text(button, 0), std::u16string(TextEncodeParams(443, TEXT_PARAM_STR1,
                                                               longName.substr(0, 19).c_str(), 0)));
    // Valid actions are 0 to 5, so CHAR_ACTIONS is the first number an entry must refuse.
    const GmCharActionItemCreate bad = {CHAR_ACTIONS, u"x"};
    const auto make = [&] {
        FrameCreate(m_parent, 0, 9, GmCharActionItemProc, reinterpret_cast<uintptr_t>(&bad),
                    nullptr);
    };
    EXPECT_DEATH(make(), "createParam.action < CHAR_ACTIONS");
}

} // namespace

} // namespace gmcharaction_test
