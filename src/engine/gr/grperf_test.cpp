/*
 * Checks the counter periods, the ring of frame records, the graph calls and the debug modes. The
 * counter tests call IGrPerfReset and IGrPerfEndFrameAt with chosen times, so their results do not
 * depend on the clock. The reset also matters because the totals and records are global and carry
 * over from one test to the next. The graph and debug tests run on the recording device and read
 * back the commands it received, as text or as raw copied words.
 */
#include "engine/gr/grperf.h"

#include "engine/gr/grtest.h"

#include <string>

namespace {

TEST(GrPerf, CounterPeriods) {
    IGrPerfReset(1000);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), 0u)
        << "no frame yet: nothing to average";
    // Ends at the same millisecond as the reset; the periods count records, so a frame that took
    // no time still counts as one.
    IGrPerfEndFrameAt(1000);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 1u);

    // The records below hold 0 draws at time 0, 16 at 100 and 34 at 200.
    IGrPerfReset(0);
    DdiPerfAddCounter(GR_COUNTER_DRAW_CALLS, 16);
    IGrPerfEndFrameAt(100);
    DdiPerfAddCounter(GR_COUNTER_DRAW_CALLS, 18);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT), 18u);
    IGrPerfEndFrameAt(200);
    // Last is 34 - 16, second is 34 - 0, and the average is (34 + 1) / 2 = 17 over two frames.
    // Current is 0 because nothing was added after the last end of frame.
    struct Case {
        uint32_t period, value;
    } cases[] = {{GR_PERIOD_LAST, 18},
                 {GR_PERIOD_SECOND, 34},
                 {GR_PERIOD_AVERAGE, 17},
                 {GR_PERIOD_CURRENT, 0},
                 {GR_PERIOD_TOTAL, 34}};
    for (const Case& c : cases)
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, c.period), c.value)
            << "period " << c.period;

    // A long frame leaves the record before it and itself.
    IGrPerfEndFrameAt(1700);
    // At 1700 the records of 100 and 200 are both over a second old, so those of 0 and 100 are
    // dropped. What remains is frame 2 at 200 and frame 3 at 1700, one frame apart.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 3u);

    // Totals wrap without harm.
    IGrPerfAddCounter(GR_COUNTER_TRIANGLES, -5);
    // This record holds 0xFFFFFFFB triangles, 5 below zero. Adding 12 wraps the total to 7, and 7
    // - 0xFFFFFFFB is again 12 in 32 bits.
    IGrPerfEndFrameAt(1710);
    IGrPerfAddCounter(GR_COUNTER_TRIANGLES, 12);
    IGrPerfEndFrameAt(1720);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_LAST), 12u);
}

// Three seconds of frames a millisecond apart: the window of records grows, wraps and keeps
// the last second, then starts again from one record after a reset.
TEST(GrPerf, ASecondOfFramesSurvivesGrowthAndWrap) {
    // The ring peaks at 1002 records, just before the first one is dropped at 1001, so it doubles
    // from 64 to 1024 slots. The later frames then run past the last slot and wrap.
    IGrPerfReset(0);
    for (uint32_t ms = 1; ms <= 3000; ++ms) {
        // Draws repeat 1, 2, 3, so a record lost or read out of order would show up in the sums
        // below.
        DdiPerfAddCounter(GR_COUNTER_DRAW_CALLS, ms % 3 + 1);
        IGrPerfEndFrameAt(ms);
    }
    // Records from 2000 on: frames 2001-3000 and their draws, 2 on average.
    uint32_t draws = 0;
    // Starts at 2001 because the record of 2000 is the base that is subtracted: at 3000 it is
    // exactly a second old and stays in front.
    for (uint32_t ms = 2001; ms <= 3000; ++ms)
        draws += ms % 3 + 1;
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND), 1000u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SECOND), draws);
    // The window has 333 full rounds of 6 draws plus 1, so 1999 over 1000 frames. Only rounding
    // makes that 2; plain division would give 1.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), 2u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST), 1u) << "3000 % 3 + 1";
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 3000u);
    // Resets a ring that has grown and wrapped, where a stale start or count would bring back old
    // records.
    IGrPerfReset(5000);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND), 0u);
    IGrPerfEndFrameAt(5010);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST), 1u);
}

// Each pattern is matched against the text of the failed assertion, so rewording an assertion in
// the code breaks this test.
TEST(GrPerfDeathTest, ContractViolations) {
    // The models counter belongs to the core, which adds to it through IGrPerfAddCounter; the back
    // end's entry point refuses it.
    EXPECT_DEATH(DdiPerfAddCounter(GR_COUNTER_MODELS, 1), "GR_COUNTER_DRAW_CALLS");
    EXPECT_DEATH(GrPerfGetCounter(GR_COUNTERS, 0), "counter < GR_COUNTERS");
    EXPECT_DEATH(GrPerfGetCounter(0, GR_PERIODS), "period < GR_PERIODS");
    // One more than the limit, with each entry a real string, so the toggle count is the only
    // thing wrong with the call.
    const char16_t* names[33];
    for (const char16_t*& name : names)
        name = u"toggle";
    const uint32_t colors[1] = {0};
    const float range[2] = {0, 1};
    EXPECT_DEATH(GrPerfGraphCreate(u"t", 1, names, colors, range, 33, names), "toggleCount <= 32");
    EXPECT_DEATH(GrPerfGraphCreate(u"t", 0, names, colors, range, 0, nullptr), "seriesCount");
}

using GrPerfGraph = GrRecorded;

TEST_F(GrPerfGraph, ValuesGoToTheBackEnd) {
    GrDeviceUpdate(m_device);
    const char16_t* names[2] = {u"Hits", u"Misses"};
    const char16_t* toggles[1] = {u"Log scale"};
    const uint32_t colors[2] = {0xFF00FF00, 0xFFFF0000};
    const float range[2] = {0, 50};
    HGrPerfGraph graph = GrPerfGraphCreate(u"Cache", 2, names, colors, range, 1, toggles);
    ASSERT_TRUE(graph);
    const CGrPerfGraph* object = static_cast<const CGrPerfGraph*>(
        IGrIdObjectFromHandle(graph, GR_KEY_PERF_GRAPH, DDI_ID_PERF_GRAPH));
    const uint32_t id = object->m_id;
    const float values[2] = {3, 4.5f};
    GrPerfGraphSetValues(graph, values);
    // The flush hands the queued command to the recorder; the graph's record is then the newest
    // one.
    GrDeviceFlush(m_device);
    const RecRecord& sent = RecRecords().back();
    EXPECT_EQ(sent.text, "d" + std::to_string(DeviceId()) +
                             " PERF_GRAPH graph=" + std::to_string(id) + " -> 0");
    // One word per series, read through the pointer in the command.
    ASSERT_EQ(sent.copied.size(), 2u);
    EXPECT_EQ(sent.copied[1], 0x40900000u) << "4.5 as the back end read it";
    // Having been sent the graph, the device holds its id, which is why closing the handle later
    // produces a RELEASE.
    EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_PERF_GRAPH, id));

    const char16_t* title;
    const char16_t* const* seriesNames;
    const char16_t* const* toggleNames;
    const uint32_t* seriesColors;
    uint32_t series, toggleCount, toggleState;
    float shownRange[2];
    DdiPerfGraphGetInfo(id, &title, &series, &seriesNames, &seriesColors, shownRange, &toggleCount,
                        &toggleNames, &toggleState);
    EXPECT_EQ(std::u16string(title), u"Cache");
    EXPECT_EQ(series, 2u);
    EXPECT_EQ(std::u16string(seriesNames[1]), u"Misses");
    EXPECT_EQ(seriesColors[0], 0xFF00FF00u);
    EXPECT_EQ(shownRange[1], 50);
    EXPECT_EQ(toggleCount, 1u);
    EXPECT_EQ(toggleState, 0xFFFFFFFFu) << "toggles start on";
    // Changes the toggles as the overlay would, by id and without a handle.
    DdiPerfGraphSetToggles(id, 0);
    DdiPerfGraphGetInfo(id, &title, &series, &seriesNames, &seriesColors, shownRange, &toggleCount,
                        &toggleNames, &toggleState);
    EXPECT_EQ(toggleState, 0u);

    // Empties the records so that the release is the first one seen below.
    RecClear();
    HandleClose(graph);
    // Only the two counts are written for an id that is gone. The title and the arrays still point
    // at the closed graph's memory and must not be read from here on.
    DdiPerfGraphGetInfo(id, &title, &series, &seriesNames, &seriesColors, shownRange, &toggleCount,
                        &toggleNames, &toggleState);
    EXPECT_EQ(series, 0u) << "a graph that is gone has no series";
    EXPECT_EQ(toggleCount, 0u);
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecRecords().front().text, "d" + std::to_string(DeviceId()) +
                                             " RELEASE idtype=6 id=" + std::to_string(id) +
                                             " -> 0");
}

TEST_F(GrPerfGraph, DebugModesAndTheFrameTime) {
    // Ending a frame sends a graph of the device's own with two values, the frame time and the
    // time shown.
    GrDeviceEndFrame(m_device);
    const RecRecord* graphRecord = nullptr;
    for (const RecRecord& record : RecRecords())
        if (record.type == DDI_CMD_PERF_GRAPH)
            graphRecord = &record;
    ASSERT_TRUE(graphRecord);
    ASSERT_EQ(graphRecord->copied.size(), 2u);
    // The recorder keeps raw 32-bit words, so the floats are restored by copying their bits.
    float time, shown;
    std::memcpy(&time, &graphRecord->copied[0], 4);
    std::memcpy(&shown, &graphRecord->copied[1], 4);
    EXPECT_GT(time, 1e9f) << "the first frame measures from time 0";
    EXPECT_NEAR(shown / time, 1, 1e-3) << "and shows the whole span";

    // Mode 1 comes first so that mode 4 has an overlay to hide. The clear asks for depth alone,
    // flag 2; modes 2 and 3 add the colour flag, giving 3, and replace black with 0x80.
    struct Case {
        uint32_t mode;
        const char* overlay;
        uint32_t clearFlags, clearColor;
    } cases[] = {
        {1, "show=1", 2, 0xFF000000}, {4, "show=0", 2, 0xFF000000}, {2, "show=0", 3, 0x80},
        {3, "show=0", 3, 0x80},       {0, "show=0", 2, 0xFF000000},
    };
    for (const Case& c : cases) {
        RecClear();
        GrDeviceSetDebugMode(m_device, c.mode);
        EXPECT_EQ(GrDeviceGetDebugMode(m_device), c.mode);
        const uint32_t black = 0xFF000000;
        // With no colour clear requested, a colour flag in the record can only have come from the
        // debug mode.
        GrDeviceClear(m_device, GR_CLEAR_DEPTH, &black);
        GrDeviceEndFrame(m_device);
        const std::string text = RecText();
        EXPECT_NE(text.find(std::string("PERF_OVERLAY ") + c.overlay), std::string::npos)
            << "mode " << c.mode << ":\n"
            << text;
        char clear[64];
        std::snprintf(clear, sizeof(clear), "CLEAR flags=%08X color=%08X", c.clearFlags,
                      c.clearColor);
        EXPECT_NE(text.find(clear), std::string::npos) << "mode " << c.mode << ":\n" << text;
    }
    // GR_DEBUGS is the first value past the valid modes.
    EXPECT_DEATH(GrDeviceSetDebugMode(m_device, GR_DEBUGS), "debugMode < GR_DEBUGS");
}

} // namespace
