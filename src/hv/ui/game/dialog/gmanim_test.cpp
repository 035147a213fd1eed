/*
 * Checks the monitor's column geometry, the life of its rows and the height a row remembers. The
 * geometry test calls the column function directly; the others build a real monitor under a parent
 * frame and drive it with the messages it handles, then look at frames, visibility and measured
 * sizes.
 */
#include "hv/ui/game/dialog/gmanim.h"

#include <gtest/gtest.h>

#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewevents.h"

namespace gmanim_test {

namespace {

TEST(GmAnimMonitor, ColumnsShareTheWidth) {
    struct Case {
        uint32_t column;
        // The last width is 1000 - 610, the part right of column 2's end.
        float x, width;
    } cases[] = {{0, 0, 85}, {1, 100, 335}, {2, 450, 160}, {3, 625, 390}};
    for (const Case& c : cases) {
        const GmAnimColumn column = GmAnimMonitorColumn(c.column, 1000);
        EXPECT_FLOAT_EQ(column.x, c.x) << c.column;
        EXPECT_FLOAT_EQ(column.width, c.width) << c.column;
    }
}

class GmAnimTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_parent = MakeAt(0, 0, 0, 800, 600);
        // The monitor is created with child code 0 under a parent made afresh for each test.
        m_monitor = FrameCreate(m_parent, 0, 0, GmAnimMonitorProc, 0, u"AnimMonitor");
        FrameSetRect(m_monitor, {0, 0}, {500, 300});
    }
    void Report(uint32_t agent, const char16_t* sequence) {
        const GmAnimReport report = {agent, m_name.c_str(), sequence, u"idle"};
        // The message goes straight to the monitor and the record is a local, so its pointers need
        // to hold only during the call.
        FrameSendMsg(m_monitor, GM_EVENT_ANIM_REPORT, &report, nullptr);
    }
    // Kept as a member so that the coded name outlives every report that points to it.
    std::u16string m_name = TextEncode(4321);
    uint32_t m_parent = 0;
    uint32_t m_monitor = 0;
};

TEST_F(GmAnimTest, RowsFollowReportsAndTheLastGoneHidesTheMonitor) {
    ASSERT_TRUE(m_monitor);
    EXPECT_FALSE(FrameIsShown(m_monitor)) << "hidden until a report";
    Report(5, u"walk");
    EXPECT_TRUE(FrameIsShown(m_monitor));
    const uint32_t row = GmAnimMonitorRow(m_monitor, 5);
    ASSERT_TRUE(row);
    Report(5, u"run");
    EXPECT_EQ(GmAnimMonitorRow(m_monitor, 5), row) << "one row per agent";
    Report(6, u"idle");
    FrameSendMsg(m_monitor, GM_ANIM_EVENT_GONE, reinterpret_cast<const void*>(uintptr_t(5)),
                 nullptr);
    EXPECT_FALSE(GmAnimMonitorRow(m_monitor, 5));
    // Agent 6 still has a row, so removing agent 5 must not hide the monitor.
    EXPECT_TRUE(FrameIsShown(m_monitor));
    FrameSendMsg(m_monitor, GM_ANIM_EVENT_GONE, reinterpret_cast<const void*>(uintptr_t(6)),
                 nullptr);
    EXPECT_FALSE(FrameIsShown(m_monitor)) << "the last row gone";
    // A new agent adds a row, which is what brings the hidden monitor back.
    Report(7, u"walk");
    EXPECT_TRUE(FrameIsShown(m_monitor));
    // Closing only hides it.
    FrameClose(m_monitor);
    EXPECT_TRUE(FrameIsValid(m_monitor));
    EXPECT_FALSE(FrameIsShown(m_monitor));
}

TEST_F(GmAnimTest, ARowNeverShrinks) {
    Report(5, u"walk");
    const uint32_t row = GmAnimMonitorRow(m_monitor, 5);
    ASSERT_TRUE(row);
    // Cell 0 is swapped for a frame of fixed size under the same child code, so the row measures a
    // known height: first 40, then 5, with 40 expected both times.
    FrameDestroy(FrameGetChild(row, 0));
    const uint32_t tall = MakeSized(row, 0, 10, 40);
    EXPECT_FLOAT_EQ(FrameMeasure(row, {500, 300}).y, 40.0f);
    FrameDestroy(tall);
    MakeSized(row, 0, 10, 5);
    EXPECT_FLOAT_EQ(FrameMeasure(row, {500, 300}).y, 40.0f);
}

} // namespace

} // namespace gmanim_test
