/*
 * Checks the panel's pointer geometry directly and its behaviour through real frames. The fixture
 * writes five mission rows into the shared test state, opens a panel on one of them and reads the
 * destination back by message, as a parent would. The tests drive the children with notifications,
 * button clicks and mouse messages, then compare the destination and the notices the parent
 * received. The last test calls the panel's procedure without a frame to reach its assertion.
 */
#include "hv/ui/game/map/gmmapinfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/map/gmmaptestframes.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

// Mission numbers whose rows SetUp fills in; the two ports also serve as item codes in the hub's
// list.
constexpr uint32_t PLAIN = 40, HALL = 41, HUB = 42, PORT_A = 30, PORT_HOME = 31;

TEST(GmMapInfoPointer, PointsFromThePanelTowardTheAnchor) {
    // Left, bottom, right, top, with y growing upward: the case "below" has y 50, under the bottom
    // edge at 100.
    const FrameRectF r = {100, 100, 300, 200};
    const gmmaptest::PointCase cases[] = {
        {"inside both spans: nothing", {200, 150}, {}},
        {"on the edge still inside", {300, 200}, {}},
        {"right of the panel: one triangle", {400, 150}, {{400, 150}, {300, 200}, {300, 100}}},
        {"below the panel", {120, 50}, {{120, 50}, {300, 100}, {100, 100}}},
        {"above and left: two",
         {50, 260},
         {{50, 260}, {300, 200}, {100, 200}, {50, 260}, {100, 200}, {100, 100}}},
    };
    for (const gmmaptest::PointCase& c : cases) {
        gmmaptest::ExpectPoints(GmMapInfoPointer(r, c.anchor), c.expect, c.name);
    }
}

// Each test opens its own panel on rows that differ only where the location's kind requires it.
class GmMapInfo : public gmmaptest::FramesTest<gmtestkit::GmViewTest> {
protected:
    void SetUp() override {
        FramesTest::SetUp();
        gmmaptest::State& s = gmmaptest::S();
        // All five begin as the same ordinary location in world 1, so the changes below alone make
        // the hall and the hub.
        for (const uint32_t m : {PLAIN, HALL, HUB, PORT_A, PORT_HOME}) {
            s.At(m)[CONST_MISSION_WORD_WORLD] = 1;
            s.At(m)[CONST_MISSION_WORD_TYPE] = 5;
            s.At(m)[CONST_MISSION_WORD_NAME] = 3008;
            s.At(m)[CONST_MISSION_WORD_DESCRIPTION] = 3008;
        }
        // This type is what makes the panel show the cape instead of the district selector.
        s.At(HALL)[CONST_MISSION_WORD_TYPE] = 4;
        s.At(HUB)[CONST_MISSION_WORD_FLAGS] = CONST_MISSION_FLAG_ALWAYS_OPEN;
        // Bit 2 marks chapter 2 as owned, matching the chapter whose port is PORT_A.
        s.contentMask = 1u << 2;
        s.ports[2] = PORT_A;
        s.ports[0] = PORT_HOME;
        s.Unlock(PORT_A);
    }
    void TearDown() override { TearDownWith(m_panel); }
    uint32_t Open(uint32_t mission) {
        // The record may live on the stack because the panel copies the mission and the anchor
        // while it is created.
        const GmMapInfoCreate create = {mission, {500, 400}};
        m_panel = FrameCreate(m_parent, 0, 5, GmMapInfoProc, reinterpret_cast<uintptr_t>(&create),
                              nullptr);
        return m_panel;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_panel, code); }
    // Sends the same message the parent uses, so the tests see just what Travel would use.
    GmMapTravelDestination Destination() const {
        GmMapTravelDestination d = {};
        FrameSendMsg(m_panel, GM_MAP_INFO_MSG_DESTINATION, nullptr, &d);
        return d;
    }
    uint32_t PortList() const { return CtlViewGetPage(Child(GM_MAP_INFO_LIST_PORTS)); }

    uint32_t m_panel = 0;
};

TEST_F(GmMapInfo, ChildrenFollowTheLocationsKind) {
    struct Case {
        const char* name;
        uint32_t mission;
        bool district, tabard, ports;
    } cases[] = {
        {"a location: the district choice", PLAIN, true, false, false},
        {"a guild hall: the holder's cape, no district", HALL, false, true, false},
        {"a port hub: the port list", HUB, false, false, true},
    };
    // Each panel is destroyed before the next opens, as all use the same child code under one
    // parent.
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(c.mission)) << c.name;
        for (const uint32_t code :
             {GM_MAP_INFO_BORDER_THUMB, GM_MAP_INFO_BTN_CANCEL, GM_MAP_INFO_BTN_TRAVEL,
              GM_MAP_INFO_IMG_THUMB, GM_MAP_INFO_TXT_DESC, GM_MAP_INFO_TXT_TITLE})
            EXPECT_TRUE(Child(code)) << c.name << " child " << code;
        // A missing child has frame id 0, so the conversion to bool tests for its presence.
        EXPECT_EQ(bool(Child(GM_MAP_INFO_DISTRICT)), c.district) << c.name;
        EXPECT_EQ(bool(Child(GM_MAP_INFO_TABARD)), c.tabard) << c.name;
        for (const uint32_t code :
             {GM_MAP_INFO_GAP_PORTS, GM_MAP_INFO_LIST_PORTS, GM_MAP_INFO_TXT_PORTS})
            EXPECT_EQ(bool(Child(code)), c.ports) << c.name << " child " << code;
        EXPECT_TRUE(FrameTestStyles(m_panel, GM_MAP_INFO_STYLES) == GM_MAP_INFO_STYLES) << c.name;
        FrameDestroy(m_panel);
    }
}

TEST_F(GmMapInfo, TheTabardReportsTheInsetsOfItsBorder) {
    ASSERT_TRUE(Open(HALL));
    // Zeros differ from all four expected values, so an unanswered query would fail the test.
    float insets[4] = {};
    IFrameSend(Child(GM_MAP_INFO_TABARD), FRAME_MSG_NONCLIENT_INSETS, nullptr, insets);
    EXPECT_EQ(insets[0], 8.0f);
    EXPECT_EQ(insets[1], 5.0f);
    EXPECT_EQ(insets[2], 8.0f);
    EXPECT_EQ(insets[3], 8.0f);
}

TEST_F(GmMapInfo, ALocationTravelsToItselfUntilADistrictIsChosen) {
    ASSERT_TRUE(Open(PLAIN));
    GmMapTravelDestination d = Destination();
    EXPECT_EQ(d.mission, PLAIN) << "Travel at once goes to the location";
    EXPECT_EQ(d.district, 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(GM_MAP_INFO_BTN_TRAVEL)));
    // Mission, territory, language, instance: the panel should take over 3, 5 and 2.
    const UiDistrict chosen = {PLAIN, 3, 5, 2};
    FrameNotify(Child(GM_MAP_INFO_DISTRICT), UI_DISTRICT_NOTIFY_CHOSEN,
                reinterpret_cast<uintptr_t>(&chosen), 0);
    d = Destination();
    EXPECT_EQ(d.mission, PLAIN);
    EXPECT_EQ(d.territory, 3);
    EXPECT_EQ(d.language, 5u);
    EXPECT_EQ(d.district, 2u);
    // Travel raises the panel's travel notification; Cancel closes it.
    CtlBtnClick(Child(GM_MAP_INFO_BTN_TRAVEL));
    // Compares the whole list, so a second notice or one from the district choice would also fail.
    EXPECT_EQ(m_notes, std::vector<uint32_t>{GM_MAP_INFO_NOTIFY_TRAVEL});
    CtlBtnClick(Child(GM_MAP_INFO_BTN_CANCEL));
    EXPECT_FALSE(FrameIsValid(m_panel));
}

TEST_F(GmMapInfo, APortHubTravelsToThePortChosen) {
    ASSERT_TRUE(Open(HUB));
    const uint32_t list = PortList();
    ASSERT_TRUE(CtlFrameListGetItemFrameId(list, PORT_A));
    ASSERT_TRUE(CtlFrameListGetItemFrameId(list, PORT_HOME));
    // No click has been sent yet, so this destination comes from the list's own first selection.
    EXPECT_EQ(Destination().mission, PORT_A) << "the list starts on its first port";

    const FrameMouseMsg click = {0, 0, 0, 0, 0, 1, 0};
    // Sent to the item, so the click takes the full path: item to list, list to panel.
    IFrameSend(CtlFrameListGetItemFrameId(list, PORT_HOME), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    GmMapTravelDestination d = Destination();
    EXPECT_EQ(d.mission, PORT_HOME);
    EXPECT_EQ(d.district, 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(GM_MAP_INFO_BTN_TRAVEL)));
    EXPECT_TRUE(m_notes.empty()) << "a single click only selects";

    // Differs from the single click only in its second field. PORT_HOME is selected at this point,
    // so the test also shows that a double click changes the port before it asks for travel.
    const FrameMouseMsg doubleClick = {0, 1, 0, 0, 0, 1, 0};
    IFrameSend(CtlFrameListGetItemFrameId(list, PORT_A), FRAME_MSG_MOUSE_DOWN, &doubleClick,
               nullptr);
    EXPECT_EQ(Destination().mission, PORT_A);
    EXPECT_EQ(m_notes, std::vector<uint32_t>{GM_MAP_INFO_NOTIFY_TRAVEL});
}

TEST_F(GmMapInfo, TheTerritoryEventKeepsTheChosenPort) {
    ASSERT_TRUE(Open(HUB));
    // Picks a port other than the initial one; a list that fell back to its first entry would be
    // noticed.
    CtlFrameListSetSelection(PortList(), PORT_HOME);
    ASSERT_EQ(Destination().mission, PORT_HOME);
    FrameBroadcastMsg(0x10000000 + 203, nullptr, nullptr);
    // Starts out empty, so the values checked below must come from the list's answer.
    CtlFrameListSelection selection = {};
    FrameSendMsg(PortList(), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
    EXPECT_TRUE(selection.hasSelection);
    EXPECT_EQ(selection.code, PORT_HOME);
    EXPECT_EQ(Destination().mission, PORT_HOME);
}

// The "threadsafe" style runs the dying statement in a freshly started process.
TEST(GmMapInfoDeath, ThePanelNeedsItsRecordAndAnOutput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Frame id 0 is enough here, because creation is handled before the panel is looked up.
    FrameMsgHdr hdr = {};
    uintptr_t param = 0;
    hdr.msgId = FRAME_MSG_CREATE;
    hdr.param = &param;
    // The message itself exists but carries no create record, which is the second half of the
    // asserted condition.
    const FrameCreateMsg none = {0};
    EXPECT_DEATH(GmMapInfoProc(&hdr, &none, nullptr), "msg.createParam");
}

} // namespace
