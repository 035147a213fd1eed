/*
 * Tests the agent status bar in two layers. The plain functions that compute a stat's bar and the
 * name's colour are run over tables of cases with no window. The rest create real frames under a
 * stand-alone game frame, feed them character data, broadcasts and clicks, and read the result
 * back from the child frames or from recorded messages. The fixture ties these together: Keep
 * writes an agent's record, MakeStatus builds the bar, and a broadcast hook copies selection
 * requests into a list shared by the tests, which has to be emptied before a click is counted.
 */
#include "hv/ui/game/hud/gmagentstatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avkinds.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/view/gmviewinput.h"

namespace gmagentstatus_test {

namespace {

// Stands for stat values that are not finite; the bar must turn them into 0 before it compares or
// converts them.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Fractions are scaled to 2048 and the fill is capped: 0.75 gives 1536, cut to 1024 by a low
// maximum of 0.5. The number is the fraction of the maximum, 0.5 of 480 being 240, and stays 0
// without the numeric form. Marks are the rate times the maximum over the scale: 0.01 * 480 / 2 =
// 2.4 shows 2. The minimum lifts 0.48 to 1, yet an empty stat with 0x10 stays at 0. An override of
// 0.8 scales both parts: 0.5 * 0.8 * 2048 gives 819, and the cap becomes 1638.
TEST(GmAgentStatus, BarsShowTheStatCappedByItsLowMaximum) {
    struct Case {
        const char* name;
        AvCharStat stat;
        bool numeric;
        float scale;
        uint32_t minimum;
        float override;
        uint32_t value, lowMax, number;
        int32_t marks;
    } cases[] = {
        {"health 0.75 under a low maximum of 0.5",
         {0.75f, 480, 0, 0.5f, 0},
         false,
         2,
         1,
         0,
         1024,
         1024,
         0,
         0},
        {"full", {1, 480, 0, 1, 0}, false, 2, 1, 0, 2048, 2048, 0, 0},
        {"numeric with marks", {0.5f, 480, 0.01f, 1, 0}, true, 2, 1, 0, 1024, 2048, 240, 2},
        {"numeric energy marks", {1, 30, 0.033f, 1, 0}, true, 0.33f, 0, 0, 2048, 2048, 30, 3},
        {"the minimum number", {0.001f, 480, 0, 1, 0}, true, 2, 1, 0, 2, 2048, 1, 0},
        {"dead shows 0", {0, 480, 0, 1, 0x10}, true, 2, 1, 0, 0, 2048, 0, 0},
        {"override 0.8", {0.5f, 480, 0, 1, 0x20}, false, 2, 1, 0.8f, 819, 1638, 0, 0},
        // Values that are not finite are shown as 0 rather than tripping the cap's check.
        {"fill not finite", {NaN, 480, NaN, 1, 0}, true, 2, 1, 0, 0, 2048, 1, 0},
        {"low maximum not finite", {0.5f, 480, 0, NaN, 0}, false, 2, 1, 0, 0, 0, 0, 0},
    };
    // The trace names the failing row, since all rows share the same expectations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GmAgentStatusBar bar =
            GmAgentStatusComputeBar(c.stat, c.numeric, c.scale, c.minimum, c.override);
        // With a low maximum that is not finite the cap is 0, so a fill of 0.5 must come out as 0
        // as well.
        EXPECT_EQ(bar.value, c.value);
        EXPECT_EQ(bar.lowMax, c.lowMax);
        EXPECT_EQ(bar.hasNumber, c.numeric);
        EXPECT_EQ(bar.number, c.number);
        EXPECT_EQ(bar.marks, c.marks);
    }
}

// The rows combine neighbouring states to pin their order: disabled beats dead, dead beats a
// missing view, and a missing view beats targeted. Targeted changes the colour only together with
// the highlight style, and hover leaves the name white even with that style.
TEST(GmAgentStatus, NameColoursFollowTheFirstMatchingState) {
    struct Case {
        uint32_t state, styles, color;
    } cases[] = {
        {0, 0, 0xFFFFFFFF},
        {AGENT_STATUS_DISABLED | AGENT_STATUS_DEAD, 0, 0xFF808080},
        {AGENT_STATUS_DEAD | AGENT_STATUS_VIEW_GONE, 0, 0xFFA0A0A0},
        {AGENT_STATUS_VIEW_GONE | AGENT_STATUS_TARGETED, AGENT_STATUS_STYLE_HIGHLIGHT, 0xFFC0C0C0},
        {AGENT_STATUS_TARGETED, AGENT_STATUS_STYLE_HIGHLIGHT, 0xFFFFEB46},
        {AGENT_STATUS_TARGETED, 0, 0xFFFFFFFF},
        {AGENT_STATUS_HOVER, AGENT_STATUS_STYLE_HIGHLIGHT, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmAgentStatusNameColor(c.state, c.styles), c.color) << c.state;
}

// Two distinct agents, so that a test can show that events about OTHER leave a bar bound to AGENT
// alone.
constexpr uint32_t AGENT = 21;
constexpr uint32_t OTHER = 22;

// The list is static because the broadcast hook is a plain function with no fixture to reach. It
// therefore outlives a test, and SetUp clears it.
std::vector<UiMsgGameSelect>& Selects() {
    static std::vector<UiMsgGameSelect> s_selects;
    return s_selects;
}

// Keeps a copy of the request, since the argument belongs to the sender. Both the view's and the
// party's selection messages count. Everything is then passed to the test kit's own recorder,
// which this hook would otherwise replace.
void RecordSelect(uint32_t msgId, const void* arg, void* out) {
    if (msgId == GM_MSG_SELECT_AGENT || msgId == PT_MSG_GAME_SELECT)
        Selects().push_back(*static_cast<const UiMsgGameSelect*>(arg));
    gmtestkit::RecordBroadcast(msgId, arg, out);
}

// Holds the game frame that parents the status bars, and the helpers that write an agent's data
// and read a bar's children.
class GmAgentStatusTest : public gmtestkit::GmViewTest {
protected:
    // The base must be set up before a frame can be made. The map starts as a game map because the
    // outpost map changes how a selection is shown. The hook goes in last, after the list is
    // empty.
    void SetUp() override {
        GmViewTest::SetUp();
        m_game = MakeAt(0, 0, 0, 1024, 768, 0, gmtestkit::GAME_FRAME_CODE);
        MissionCliGetContext()->map = MISSION_MAP_GAME;
        Selects().clear();
        FrameSetBroadcastHook(RecordSelect);
    }
    // The call key override and the character records are global, so they are reset here or they
    // would leak into the next test.
    void TearDown() override {
        GmAgentStatusSetCallKeyForTest(nullptr);
        AvCharDataClearAll();
        GmViewTest::TearDown();
    }
    // The agent travels as the creation parameter, so the bar is bound from the start; 0 makes a
    // bar without an agent.
    uint32_t MakeStatus(uint32_t styles, uint32_t agent) {
        const uint32_t status = FrameCreate(m_game, styles, 30, GmAgentStatusProc, agent, nullptr);
        FrameSetRect(status, {10, 10}, {200, 40});
        return status;
    }
    // Overwrites the record directly and sends no event, so a bar sees the change on its next tick
    // or when it is bound. Entry 1 is health with a maximum of 480, and entry 0 is energy, fixed
    // at half of 30.
    static void Keep(uint32_t agent, float health, float lowMax, uint32_t status = 0) {
        IAgentView::CCharData* data = AvCharGetData(agent);
        // The bar fills to the lesser value and is capped by value A.
        data->m_stats[1] = {0, 0, lowMax, health, 480};
        data->m_stats[0] = {0, 0, 1, 0.5f, 30};
        data->m_status = status;
        data->m_level = 20; // a known level: the record holds data
    }
    // The value starts at 0, so a bar that does not answer reads the same as an empty one. Tests
    // that expect 0 first see a nonzero value from a bar made with the same styles.
    static uint32_t BarValue(uint32_t status, uint32_t code) {
        uint32_t value = 0;
        FrameSendMsg(FrameGetChild(status, code), CTL_PROGRESS_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // The colour the name plate shows (both its lines take it).
    static uint32_t NameColor(uint32_t status) {
        // Without a name child the result is 0, which no expected colour equals, as those all have
        // an opaque alpha of 0xFF.
        const uint32_t plate = FrameGetChild(status, GM_AGENT_STATUS_NAME);
        return plate ? gmtestkit::TextMlColor(FrameGetChild(plate, GM_AGENT_NAME_PROFESSION)) : 0;
    }
    // Sends the press straight to the bar's procedure, past any hit testing; the second field
    // carries the double click.
    static void Click(uint32_t status, bool doubleClick) {
        FrameMouseMsg msg = {0, doubleClick ? 1u : 0u, 5, 5, 1, 1, 0};
        IFrameSend(status, FRAME_MSG_MOUSE_DOWN, &msg, nullptr);
    }
};

// The numeric form drops the name and the dot and keeps only the requested bars and the action
// frame. The raw masks combine styles: 0xA2000 is numeric 0x80000, health 0x20000 and large
// 0x2000, while 0x92000 has energy 0x10000 in place of health.
TEST_F(GmAgentStatusTest, StylesChooseTheChildren) {
    struct Case {
        uint32_t styles;
        std::vector<uint32_t> children;
    } cases[] = {
        {0, {GM_AGENT_STATUS_NAME, GM_AGENT_STATUS_DOT}},
        {AGENT_STATUS_STYLE_NO_DOT, {GM_AGENT_STATUS_NAME}},
        {0x22000, {GM_AGENT_STATUS_NAME, GM_AGENT_STATUS_HEALTH, GM_AGENT_STATUS_DOT}},
        {0x12000, {GM_AGENT_STATUS_NAME, GM_AGENT_STATUS_ENERGY, GM_AGENT_STATUS_DOT}},
        {0xA2000, {GM_AGENT_STATUS_HEALTH}}, // the playing screen's numeric health bar
        {0x92000, {GM_AGENT_STATUS_ENERGY}},
        {AGENT_STATUS_STYLE_NUMERIC | 0x30000 | AGENT_STATUS_STYLE_ACTION,
         {GM_AGENT_STATUS_ACTION, GM_AGENT_STATUS_HEALTH, GM_AGENT_STATUS_ENERGY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        const uint32_t status = MakeStatus(c.styles, 0);
        std::vector<uint32_t> children;
        // Codes are probed in ascending order up to the dot, the highest one, so the expected
        // lists must be ascending too.
        for (uint32_t code = 0; code <= GM_AGENT_STATUS_DOT; ++code) {
            if (FrameGetChild(status, code))
                children.push_back(code);
        }
        EXPECT_EQ(children, c.children);
        FrameDestroy(status);
    }
}

// The first value is capped, 0.75 to 0.5 giving 1024. After the record changes without an event,
// one tick is enough to reach 0.25 * 2048 = 512.
TEST_F(GmAgentStatusTest, TheHealthBarFollowsTheAgentEveryTick) {
    Keep(AGENT, 0.75f, 0.5f);
    const uint32_t status = MakeStatus(0xA2000, AGENT);
    EXPECT_EQ(BarValue(status, GM_AGENT_STATUS_HEALTH), 1024u);
    Keep(AGENT, 0.25f, 1);
    Advance();
    EXPECT_EQ(BarValue(status, GM_AGENT_STATUS_HEALTH), 512u);
    // No data: a cleared bar, or a full one with style 0x400000.
    FrameSendMsg(status, GM_AGENT_STATUS_MSG_SET_AGENT, reinterpret_cast<const void*>(OTHER),
                 nullptr);
    EXPECT_EQ(BarValue(status, GM_AGENT_STATUS_HEALTH), 0u);
    const uint32_t full = MakeStatus(0xA2000 | AGENT_STATUS_STYLE_FULL_WITHOUT_DATA, OTHER);
    EXPECT_EQ(BarValue(full, GM_AGENT_STATUS_HEALTH), 2048u);
    // Disabled clears it.
    FrameSendMsg(full, GM_AGENT_STATUS_MSG_ENABLE, nullptr, nullptr);
    EXPECT_EQ(BarValue(full, GM_AGENT_STATUS_HEALTH), 0u);
}

std::vector<uint32_t>& ColorIds() {
    static std::vector<uint32_t> s_ids;
    return s_ids;
}

// Sits on top of the health bar's own procedure, notes the colour id carried in the pointer, and
// passes the message on so that the bar still handles it.
uint32_t RecordColorId(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == UI_PROGRESS_STAT_MSG_SET_COLOR_ID)
        ColorIds().push_back(uint32_t(reinterpret_cast<uintptr_t>(arg)));
    return FrameDefProc(hdr, arg, out);
}

// With the allegiance style the health bar takes the team colour its character view keeps as
// its second colour (0 for none), and 7 for an agent without a view.
TEST_F(GmAgentStatusTest, TheAllegianceBarTakesTheViewsTeamColour) {
    ASSERT_TRUE(gmtestkit::MakeCharacterView(AGENT, 3));
    Keep(AGENT, 1, 1);
    Keep(OTHER, 1, 1);
    const uint32_t styles = AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_ALLEGIANCE;
    const struct {
        uint32_t agent, teamColor, colorId;
    } cases[] = {{AGENT, 3, 3}, {AGENT, 0, 0}, {OTHER, 4, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent);
        AvCharSetTeamColor(c.agent, c.teamColor);
        // The bar starts without an agent so that the recorder can be attached first; binding the
        // agent then sends the colour under test.
        const uint32_t status = MakeStatus(styles, 0);
        FrameAddClass(FrameGetChild(status, GM_AGENT_STATUS_HEALTH), RecordColorId, 0);
        ColorIds().clear();
        FrameSendMsg(status, GM_AGENT_STATUS_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(c.agent)), nullptr);
        ASSERT_FALSE(ColorIds().empty());
        // Only the last id counts, because binding may send more than one. OTHER was given team
        // colour 4 but has no view, so 7 is expected.
        EXPECT_EQ(ColorIds().back(), c.colorId);
        FrameDestroy(status);
    }
    // The fixture does not remove the view and agent made by this test, so it does so itself.
    AvRemoveCharView(AGENT);
    AgentClearAll(1);
}

// Walks one bar through the colours. Death hides the missing view at first; once the status event
// clears it, the grey of a missing view appears until the view is created.
TEST_F(GmAgentStatusTest, NameColourFollowsDeathViewAndTarget) {
    Keep(AGENT, 1, 1, CHAR_STATUS_DEAD);
    const uint32_t status =
        MakeStatus(AGENT_STATUS_STYLE_WATCH_VIEW | AGENT_STATUS_STYLE_HIGHLIGHT, AGENT);
    EXPECT_EQ(NameColor(status), 0xFFA0A0A0u) << "dead";
    Keep(AGENT, 1, 1);
    // The words are the agent, its new status and the changed bits: the dead bit changed and is
    // now 0.
    const uint32_t alive[3] = {AGENT, 0, CHAR_STATUS_DEAD};
    FrameBroadcastMsg(AV_MSG_STATUS_CHANGED, alive, nullptr);
    EXPECT_EQ(NameColor(status), 0xFFC0C0C0u) << "no view yet";
    FrameBroadcastMsg(AV_MSG_CHAR_VIEW_CREATED, reinterpret_cast<const void*>(AGENT), nullptr);
    EXPECT_EQ(NameColor(status), 0xFFFFFFFFu);
    // Both events name OTHER. If the bar did not compare the agent, the removal would turn the
    // name grey.
    FrameBroadcastMsg(AV_MSG_CHAR_VIEW_CREATED, reinterpret_cast<const void*>(OTHER), nullptr);
    FrameBroadcastMsg(AV_MSG_CHAR_VIEW_REMOVED, reinterpret_cast<const void*>(OTHER), nullptr);
    EXPECT_EQ(NameColor(status), 0xFFFFFFFFu) << "another agent's view";
    FrameBroadcastMsg(AV_MSG_CHAR_VIEW_REMOVED, reinterpret_cast<const void*>(AGENT), nullptr);
    EXPECT_EQ(NameColor(status), 0xFFC0C0C0u);
}

// The same pair of selections runs on both map kinds; only the reaction to the second one differs.
// A new bar per row keeps the highlight of one map out of the next.
TEST_F(GmAgentStatusTest, SelectionHighlightsInGameMapsAndKeepsItInOutposts) {
    Keep(AGENT, 1, 1);
    struct Case {
        uint32_t map;
        uint32_t onOther; // the colour once another agent is selected
    } cases[] = {
        {MISSION_MAP_GAME, 0xFFFFFFFF},
        {MISSION_MAP_OUTPOST, 0xFFFFEB46}, // outposts keep the highlight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        MissionCliGetContext()->map = c.map;
        const uint32_t status = MakeStatus(AGENT_STATUS_STYLE_HIGHLIGHT, AGENT);
        const uint32_t select[6] = {AGENT, 1, 0, 0, AGENT, 1};
        FrameBroadcastMsg(AV_MSG_SELECTION_CHANGED, select, nullptr);
        EXPECT_EQ(NameColor(status), 0xFFFFEB46u);
        const uint32_t other[6] = {OTHER, 1, 0, 0, OTHER, 1};
        FrameBroadcastMsg(AV_MSG_SELECTION_CHANGED, other, nullptr);
        EXPECT_EQ(NameColor(status), c.onOther);
        FrameDestroy(status);
    }
}

// Each click must produce exactly one request for the bar's agent. The flags are bits: a single
// click sends 6 (4 + 2), a double click adds 1, and the plain form then drops 4, giving 3, while
// the numeric form keeps it, giving 7.
TEST_F(GmAgentStatusTest, ClicksAskTheViewToSelect) {
    Keep(AGENT, 1, 1);
    struct Case {
        uint32_t styles;
        bool doubleClick;
        uint32_t flags;
    } cases[] = {
        {0, false, 6},
        {0, true, 3},
        {AGENT_STATUS_STYLE_NUMERIC | AGENT_STATUS_STYLE_SHOW_HEALTH, false, 6},
        {AGENT_STATUS_STYLE_NUMERIC | AGENT_STATUS_STYLE_SHOW_HEALTH, true, 7},
    };
    for (const Case& c : cases) {
        const uint32_t status = MakeStatus(c.styles, AGENT);
        // Emptied after the bar is created, so that only the click's own request is counted.
        Selects().clear();
        Click(status, c.doubleClick);
        ASSERT_EQ(Selects().size(), 1u);
        EXPECT_EQ(Selects()[0].flags, c.flags) << c.styles << " " << c.doubleClick;
        EXPECT_EQ(Selects()[0].id, AGENT);
        FrameDestroy(status);
    }
}

// With the call key held, a numeric health bar sends kind 5 and an energy bar kind 1, health first
// when both are shown. A dead agent gets a single kind 0 in place of both, and the plain form
// sends nothing.
TEST_F(GmAgentStatusTest, TheCallKeyCallsTheTargetByTheBarsShown) {
    GmAgentStatusSetCallKeyForTest([]() -> uint32_t { return 1; });
    struct Case {
        uint32_t styles, status;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {AGENT_STATUS_STYLE_NUMERIC | AGENT_STATUS_STYLE_SHOW_HEALTH, 0, {5}},
        {AGENT_STATUS_STYLE_NUMERIC | AGENT_STATUS_STYLE_SHOW_ENERGY, 0, {1}},
        {AGENT_STATUS_STYLE_NUMERIC | 0x30000, 0, {5, 1}},
        {AGENT_STATUS_STYLE_NUMERIC | 0x30000, CHAR_STATUS_DEAD, {0}},
        {AGENT_STATUS_STYLE_SHOW_HEALTH, 0, {}}, // not the numeric form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        Keep(AGENT, 1, 1, c.status);
        const uint32_t status = MakeStatus(c.styles, AGENT);
        // The result is dropped on purpose: the call takes out records sent earlier, so the read
        // after the click sees that click alone.
        SentChar(CHAR_CLI_TARGET_ACTION);
        Click(status, false);
        std::vector<uint32_t> kinds;
        for (const std::vector<uint8_t>& record : SentChar(CHAR_CLI_TARGET_ACTION)) {
            // Kind and agent are read as 32-bit words at bytes 4 and 8, so a record needs at least
            // 12 bytes before it is touched.
            ASSERT_GE(record.size(), 12u);
            EXPECT_EQ(LoadU32(record.data() + 8), AGENT);
            kinds.push_back(LoadU32(record.data() + 4));
        }
        EXPECT_EQ(kinds, c.kinds);
        FrameDestroy(status);
    }
}

// The two bars together add 12 to the height: 22 becomes 34, and 16 becomes 28 in the large style.
// The large height of 16 shrinks to the space there is, 10 here, and a space taller than it is
// wide, 20 by 30, gives 4 by 30.
TEST_F(GmAgentStatusTest, MeasureByStyle) {
    struct Case {
        uint32_t styles;
        FramePoint avail, size;
    } cases[] = {
        {0, {200, 100}, {200, 22}},
        {0x30000, {200, 100}, {200, 34}},
        {AGENT_STATUS_STYLE_LARGE, {200, 100}, {200, 16}},
        {AGENT_STATUS_STYLE_LARGE, {200, 10}, {200, 10}},
        {AGENT_STATUS_STYLE_LARGE, {20, 30}, {4, 30}},
        {AGENT_STATUS_STYLE_LARGE | 0x30000, {200, 100}, {200, 28}},
    };
    for (const Case& c : cases) {
        const uint32_t status = MakeStatus(c.styles, 0);
        FramePoint desired = {};
        // The bar writes its size through the pointer, so desired must outlive the send.
        FrameMeasureMsg msg = {c.avail.x, c.avail.y, &desired};
        IFrameSend(status, FRAME_MSG_MEASURE, &msg, nullptr);
        EXPECT_FLOAT_EQ(desired.x, c.size.x) << c.styles;
        EXPECT_FLOAT_EQ(desired.y, c.size.y) << c.styles;
        FrameDestroy(status);
    }
}

} // namespace

} // namespace gmagentstatus_test
