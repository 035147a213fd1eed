// The agent status dot: markers from the view's status, the changed-bits filter, the one combo
// marker, the sizes and the right-aligned row.
#include "hv/ui/game/hud/gmagentstatusdot.h"

#include <gtest/gtest.h>

#include "engine/agent/agtest.h"
#include "engine/frame/frint.h"
#include "hv/agentview/avtest.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmagentstatusdot_test {

namespace {

// HERO gets a character view in the fixture; OTHER never does.
constexpr uint32_t HERO = 10, OTHER = 11;

class GmStatusDotTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_TRUE(gmtestkit::MakeCharacterView(HERO, 3));
        m_parent = MakeAt(0, 0, 0, 1024, 768);
    }
    // The view goes before the agents are cleared, and both before the base tears down the frames.
    void TearDown() override {
        AvRemoveCharView(HERO);
        AgentClearAll(1);
        GmViewTest::TearDown();
    }
    // Binds the agent by message after creation and advances once so that the row is laid out. The
    // width is fixed at 100, which the position checks rely on.
    uint32_t Make(uint32_t agent, float height = 16) {
        const uint32_t dot = FrameCreate(m_parent, 256, 5, GmAgentStatusDotProc, 0, nullptr);
        FrameSetRect(dot, {100, 100}, {100, height});
        FrameSendMsg(dot, GM_STATUS_DOT_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
        Advance();
        return dot;
    }
    // The changed bits are given apart from the status, so a test can send a status whose dot bits
    // are not marked as changed.
    static void Status(uint32_t agent, uint32_t status, uint32_t changed) {
        const uint32_t record[3] = {agent, status, changed};
        FrameBroadcastMsg(AV_MSG_STATUS_CHANGED, record, nullptr);
    }
    static void Combo(uint32_t agent, uint32_t state) {
        const uint32_t record[2] = {agent, state};
        FrameBroadcastMsg(AV_MSG_COMBO_STATE, record, nullptr);
    }
    // A missing child counts as not shown.
    static bool Shown(uint32_t dot, uint32_t code) {
        const uint32_t child = FrameGetChild(dot, code);
        return child && FrameIsShown(child);
    }

    uint32_t m_parent = 0;
};

// Status 0x880 lights markers 1 and 3, for bits 0x80 and 0x800. The next event carries different
// bits but marks only 0x10, so nothing may move until one marks 0x2; then the whole status word is
// applied, 0x8000 included.
TEST_F(GmStatusDotTest, MarkersFollowTheStatusThroughTheChangedBits) {
    const uint32_t dot = Make(HERO);
    Status(HERO, 0x80 | 0x800, 0x880);
    EXPECT_TRUE(Shown(dot, 1));
    EXPECT_FALSE(Shown(dot, 2));
    EXPECT_TRUE(Shown(dot, 3));
    EXPECT_FALSE(Shown(dot, 4));
    Status(HERO, 0x2 | 0x8000, 0x10); // only bit 0x10 changed: the dots stay
    EXPECT_TRUE(Shown(dot, 1));
    EXPECT_FALSE(Shown(dot, 4));
    Status(HERO, 0x2 | 0x8000, 0x2);
    EXPECT_FALSE(Shown(dot, 1));
    EXPECT_TRUE(Shown(dot, 2));
    EXPECT_TRUE(Shown(dot, 4));
    Status(OTHER, 0, 0x8882);
    EXPECT_TRUE(Shown(dot, 2)) << "another agent's status";
}

TEST_F(GmStatusDotTest, OneAgentCarriesTheComboMarker) {
    const uint32_t dot = Make(HERO);
    Combo(HERO, 2);
    ASSERT_TRUE(Shown(dot, GM_STATUS_DOT_COMBO));
    // State 2 uses image 1, because state 0 has no image.
    EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(dot, GM_STATUS_DOT_COMBO)), 1u);
    Combo(OTHER, 1);
    EXPECT_FALSE(Shown(dot, GM_STATUS_DOT_COMBO)) << "the combo moved to another agent";
    Combo(HERO, 3);
    EXPECT_TRUE(Shown(dot, GM_STATUS_DOT_COMBO));
    Combo(HERO, CHAR_COMBO_STATES); // past the states: hidden, logged
    EXPECT_FALSE(Shown(dot, GM_STATUS_DOT_COMBO));
    // The largest value checks that the range test comes before the state is turned into an image
    // index.
    Combo(HERO, 0xFFFFFFFF);
    EXPECT_FALSE(Shown(dot, GM_STATUS_DOT_COMBO));
}

TEST_F(GmStatusDotTest, TheRowIsRightAlignedAndAtMostSixteenHigh) {
    struct Case {
        float height, side, y;
    };
    // A height of 10 limits the side to 10 with no offset; 40 leaves 16 and centres it at (40 -
    // 16) / 2 = 12.
    const Case cases[] = {{10, 10, 0}, {40, 16, 12}};
    for (const Case& c : cases) {
        const uint32_t dot = Make(HERO, c.height);
        Status(HERO, 0x80 | 0x2, 0x82);
        Combo(HERO, 1);
        Advance();
        // Two dots and the combo marker are shown, so the width is three sides. With a side of 16
        // the combo stands at 84, dot 1 at 68 and dot 2 at 52.
        EXPECT_EQ(FrameMeasure(dot, {100, c.height}).x, 3 * c.side);
        FramePoint pos = {}, size = {};
        FrameGetRect(FrameGetChild(dot, GM_STATUS_DOT_COMBO), &pos, &size, nullptr, nullptr);
        EXPECT_EQ(size.y, c.side) << c.height;
        EXPECT_EQ(pos.x, 100 - c.side) << "the combo marker at the right edge";
        EXPECT_EQ(pos.y, c.y) << "vertically centred";
        FrameGetRect(FrameGetChild(dot, 2), &pos, nullptr, nullptr, nullptr);
        EXPECT_EQ(pos.x, 100 - 3 * c.side) << "the dots follow leftwards";
        FrameDestroy(dot);
    }
}

// Binding to an agent without a view keeps its id, so its events still light a marker. Binding to
// 77 must then clear what the earlier agent left behind.
TEST_F(GmStatusDotTest, AnAgentWithoutACharacterViewShowsNothing) {
    const uint32_t dot = Make(OTHER);
    Status(OTHER, 0x80, 0x80);
    EXPECT_TRUE(Shown(dot, 1)) << "its events still count";
    FrameSendMsg(dot, GM_STATUS_DOT_MSG_SET_AGENT, reinterpret_cast<const void*>(uintptr_t(77)),
                 nullptr);
    for (uint32_t code = 0; code < 5; ++code)
        EXPECT_FALSE(Shown(dot, code)) << code;
    // Hidden markers take no width, so an empty row measures 0.
    EXPECT_EQ(FrameMeasure(dot, {100, 16}).x, 0);
}

} // namespace

} // namespace gmagentstatusdot_test
