// The salvage and upgrade windows: choices, headings, the percentage, the confirmation path,
// closing as cancel, a kit id of 0, and exactly one upgrade answer.
#include "hv/ui/game/inventory/invsalvage.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/inventory/invtest.h"

namespace invsalvagetest {

using invtest::Code;

// The ids are small and distinct so that each one stands out in a sent message or an event record.
constexpr uint32_t SWORD = 50; // salvaged, in a stack of one
constexpr uint32_t RUNE = 51;  // a component
constexpr uint32_t KIT = 52;
constexpr uint32_t PLAIN_KIT = 53;

// The rows with tool 2 fit 50 less 3 for each rank: ranks 2 and 3 give 50 - 15 = 35. Ranks 10 and
// 10 would reach -10, and 0 is expected, so the result must not wrap below zero. Tool 6 expects 0
// for the same ranks that give 35 with tool 2.
TEST(InvSalvage, PercentageFromTitleRanksInSinglePrecision) {
    struct Case {
        uint32_t a, b, tool, percent;
    } cases[] = {{0, 0, 2, 50}, {2, 3, 2, 35}, {1, 0, 3, 47},
                 {5, 5, 2, 20}, {2, 3, 6, 0},  {10, 10, 2, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(InvSalvagePercent(c.a, c.b, c.tool), c.percent)
            << c.a << "+" << c.b << " tool " << c.tool;
}

class InvSalvageWindow : public uictltest::UiControlTest {
protected:
    // The base class comes up first because the parent frame needs it. The two kits differ in tool
    // code, 2 against 6, and that difference decides whether materials are offered.
    void SetUp() override {
        UiControlTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        m_world->Bag(0, 10, 0);
        m_world->Item(SWORD, 23)->formula = 5;
        m_world->Place(SWORD, 0, 0);
        m_world->Item(RUNE, ITEM_TYPE_COMPONENT);
        m_world->Item(KIT, 29, 0, 1, {Code(ITEM_MOD_TOOL, 2)});
        m_world->Place(KIT, 0, 1);
        m_world->Item(PLAIN_KIT, 29, 0, 1, {Code(ITEM_MOD_TOOL, 6)});
        m_link = ItemCliOpenTestLink();
        m_parent = MakeParent();
    }
    // The link closes first, and the world goes last so that the item data still exists while the
    // base class tears down.
    void TearDown() override {
        ItemCliCloseTestLink(m_link);
        UiControlTest::TearDown();
        m_world.reset();
    }
    // The address of the by-value parameter is handed over, so it is good only until this function
    // returns: the window has to read it during creation.
    uint32_t Open(InvSalvageParams params) {
        m_window = FrameCreate(m_parent, 0x30, 58, InvSalvageProc,
                               reinterpret_cast<uintptr_t>(&params), nullptr);
        return m_window;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    // Imitates a child's notification without real input. The child is looked up at the time of
    // the call, so the window must still be alive.
    void Notify(uint32_t code, uint32_t notifyId, uintptr_t param1 = 0) {
        const FrameNotifyMsg note = {Child(code), code, notifyId, param1, 0};
        IFrameSend(m_window, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    // Keeps the first word of each message, its id. Reading also empties the record: after one
    // test has read its 121, the next read is expected to give 118 alone.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const auto& words : invtest::Sent(m_link))
            ids.push_back(words[0]);
        return ids;
    }
    bool HasChoice(uint32_t code) const {
        return CtlFrameListGetItemFrameId(Child(INV_SALVAGE_CHOICES), code) != 0;
    }
    std::u16string Heading() const {
        std::u16string text;
        CtlTextMlGetCodedText(Child(INV_SALVAGE_HEADING), &text);
        return text;
    }

    std::unique_ptr<invtest::World> m_world;
    TestMsgLink* m_link = nullptr;
    uint32_t m_parent = 0;
    uint32_t m_window = 0;
};

TEST_F(InvSalvageWindow, WithoutComponentsOnlyMaterialsAndNoConfirmation) {
    ASSERT_TRUE(Open({SWORD, {0, 0, 0}, SWORD, KIT}));
    EXPECT_TRUE(HasChoice(INV_SALVAGE_MATERIALS));
    EXPECT_FALSE(HasChoice(0));
    // Only the first two code units are compared, so whatever follows them in the heading is not
    // checked.
    EXPECT_EQ(Heading().substr(0, 2), std::u16string(TextEncode(51162)).substr(0, 2));
    Notify(INV_SALVAGE_OK, CTL_BTN_NOTIFY_CLICK);
    // 120 is the request for plain materials. It goes out at once because no component would be
    // lost.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{120}));
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(InvSalvageWindow, MaterialsOverComponentsAskFirstAndADismissalSendsNothing) {
    // The rune sits at index 1 with index 0 empty, so its choice code is 1, and as the first
    // component present it starts out chosen.
    ASSERT_TRUE(Open({SWORD, {0, RUNE, 0}, SWORD, KIT}));
    EXPECT_TRUE(HasChoice(1));
    EXPECT_TRUE(HasChoice(INV_SALVAGE_MATERIALS));
    EXPECT_FALSE(FrameIsShown(Child(INV_SALVAGE_WARNING))) << "the first component is chosen";
    Notify(INV_SALVAGE_CHOICES, CTL_FRAMELIST_NOTIFY_SELECTED, INV_SALVAGE_MATERIALS);
    EXPECT_TRUE(FrameIsShown(Child(INV_SALVAGE_WARNING)));
    Notify(INV_SALVAGE_OK, CTL_BTN_NOTIFY_CLICK);
    ASSERT_TRUE(Child(INV_SALVAGE_CONFIRM));
    // The window is disabled while the question is open, so OK can't be pressed a second time
    // behind it.
    EXPECT_FALSE(FrameIsEnabled(m_window));
    EXPECT_TRUE(SentIds().empty());
    // Button 4 dismisses the question: the window comes back to life with nothing sent, and the
    // same choice can be confirmed again.
    Notify(INV_SALVAGE_CONFIRM, DLG_MSG_NOTIFY_BTN4);
    EXPECT_TRUE(FrameIsEnabled(m_window));
    EXPECT_TRUE(SentIds().empty());
    Notify(INV_SALVAGE_OK, CTL_BTN_NOTIFY_CLICK);
    Notify(INV_SALVAGE_CONFIRM, DLG_MSG_NOTIFY_BTN6);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{120}));
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(InvSalvageWindow, AComponentGoesByItsIndexAndClosingCancels) {
    ASSERT_TRUE(Open({SWORD, {0, RUNE, 0}, SWORD, PLAIN_KIT}));
    EXPECT_FALSE(HasChoice(INV_SALVAGE_MATERIALS)) << "a plain kit offers no materials";
    Notify(INV_SALVAGE_OK, CTL_BTN_NOTIFY_CLICK);
    const auto sent = invtest::Sent(m_link);
    ASSERT_EQ(sent.size(), 1u);
    // The second word is the component's index in the create parameter, not its item id: the rune
    // at index 1 is sent as 1, not 51.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{121, 1}));
    ASSERT_TRUE(Open({SWORD, {RUNE, 0, 0}, SWORD, KIT}));
    FrameClose(m_window);
    // 118 is the cancel request. Closing the frame directly has to send it just as the cancel
    // button would.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{118}));
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(InvSalvageWindow, TheKitLeavingClosesItAndAKitOfZeroWaits) {
    ASSERT_TRUE(Open({SWORD, {RUNE, 0, 0}, SWORD, KIT}));
    // The second word of the record is the item that left. The salvaged item leaving must not
    // close the window; only the kit does.
    const uint32_t other[4] = {invtest::OWNER, SWORD, 0, 0};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, other, nullptr);
    EXPECT_TRUE(FrameIsValid(m_window));
    const uint32_t kit[4] = {invtest::OWNER, KIT, 0, 1};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, kit, nullptr);
    EXPECT_FALSE(FrameIsValid(m_window));
    ASSERT_TRUE(Open({SWORD, {RUNE, 0, 0}, SWORD, 0}));
    // An event naming item 0 must not match a kit of 0, so the window has to test for a kit before
    // comparing ids.
    const uint32_t none[4] = {invtest::OWNER, 0, 0, 1};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, none, nullptr);
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, other, nullptr);
    EXPECT_TRUE(FrameIsValid(m_window)) << "no kit to wait for: the window stays for a choice";
}

TEST_F(InvSalvageWindow, UpgradeSendsExactlyOneAnswer) {
    const uint32_t words[4] = {RUNE, 0, SWORD, SWORD};
    struct Case {
        const char* name;
        uint32_t how; // 0 accept, 1 cancel button, 2 close box
        uint32_t sent;
    } cases[] = {{"accept", 0, 128}, {"cancel", 1, 127}, {"close", 2, 127}};
    for (const Case& c : cases) {
        const uint32_t window = FrameCreate(m_parent, 0x30, 40, InvUpgradeProc,
                                            reinterpret_cast<uintptr_t>(words), nullptr);
        // Looks the child up at each press, since every case opens a new window with new children.
        const auto press = [&](uint32_t code) {
            const FrameNotifyMsg note = {FrameGetChild(window, code), code, CTL_BTN_NOTIFY_CLICK, 0,
                                         0};
            IFrameSend(window, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
        };
        if (c.how == 0)
            press(INV_UPGRADE_ACCEPT);
        else if (c.how == 1)
            press(INV_UPGRADE_CANCEL);
        else
            FrameClose(window);
        EXPECT_FALSE(FrameIsValid(window)) << c.name;
        // The whole list is compared, so a button that answers and then closes the window would
        // fail here if closing sent a second message.
        EXPECT_EQ(SentIds(), (std::vector<uint32_t>{c.sent})) << c.name;
    }
}

} // namespace invsalvagetest
