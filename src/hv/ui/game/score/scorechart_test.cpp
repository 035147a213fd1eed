/*
 * Opens the score chart dialog over histories fed into the client's score store and checks the
 * drop list, the graph and the scroll bar against each other. SetHistory and AddSlices supply the
 * records, Open builds the dialog, FrameNotify plays the part of the player, and State asks the
 * graph for a snapshot of what it holds. Samples lie 2 pixels apart, so the graph's 512 pixels
 * take 256 slices; most expected numbers follow from that and from the bar's step of 32. The
 * geometry test also builds each ribbon anew and compares hashes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/gr/img/imgapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/score/scoregeom.h"
#include "hv/ui/game/score/scoretest.h"

namespace {

using namespace scoretest;

constexpr float GRAPH_WIDTH = 512;

// Slices of the series in the mask, every column of every record the value given.
void SetHistory(uint32_t slices, uint32_t mask, uint32_t value = 100) {
    std::vector<uint32_t> words;
    // Each round clears the lowest set bit, so the loop runs once per series: 0b10101 gives three
    // blocks of words.
    for (uint32_t bits = mask; bits; bits &= bits - 1)
        words.insert(words.end(), slices * CHAR_SCORE_COLUMNS, value);
    // The words are appended before the call that announces them, since a test may read the graph
    // right after it without a step.
    CharCliScoreListAppend(uint32_t(words.size()), words.data());
    CharCliScoreSet(slices, mask);
}

void AddSlices(uint32_t count, uint32_t mask) {
    for (uint32_t i = 0; i < count; ++i) {
        // One slice takes a record of CHAR_SCORE_COLUMNS words for each series in the mask. The
        // slice count passed along below is the index of the slice being added.
        std::vector<uint32_t> words(std::popcount(mask) * CHAR_SCORE_COLUMNS, 50);
        CharCliScoreListAppend(uint32_t(words.size()), words.data());
        CharCliScoreAddTimeSlice(CharCliScoreGetTimeSliceCount(), mask);
    }
}

class ScoreChartTest : public ScoreTest {
protected:
    void SetUp() override {
        ScoreTest::SetUp();
        ImgStartup(); // the series' one-colour textures are converted as they are made
        // The kind chosen last is a static in the chart's code, so it is reset before and after
        // each test; otherwise the result would depend on the tests' order.
        ScoreChartResetForTest();
        m_parent = MakeParent();
    }
    void TearDown() override {
        ScoreChartResetForTest();
        ScoreTest::TearDown();
    }
    void Open() {
        m_chart = FrameCreate(m_parent, 0, 59, ScoreChartProc, 0, nullptr);
        FrameSetRect(m_chart, {0, 0}, {600, 400});
        // Set after creation, over whatever the form laid out, so the tests can count on this
        // width.
        FrameSetRect(Graph(), {0, 40}, {GRAPH_WIDTH, 256});
        FrameSetRect(Bar(), {0, 0}, {GRAPH_WIDTH, 16});
        Step();
    }
    void Close() {
        FrameDestroy(m_chart);
        m_chart = 0;
    }
    uint32_t Graph() { return FrameGetChild(m_chart, SCORE_CHART_HISTORY); }
    uint32_t Kinds() { return FrameGetChild(m_chart, SCORE_CHART_KINDS); }
    uint32_t Bar() { return FrameGetChild(m_chart, SCORE_CHART_SCROLL); }
    ScoreHistoryState State() {
        ScoreHistoryState state = {};
        FrameSendMsg(Graph(), SCORE_HISTORY_MSG_STATE, nullptr, &state);
        return state;
    }
    // The drop list orders its rows itself, so a kind's row has to be looked up by value.
    uint32_t RowOf(uint32_t kind) {
        for (uint32_t row = 0; row < CtlDropListGetCount(Kinds()); ++row) {
            if (CtlDropListGetItemValue(Kinds(), row) == kind)
                return row;
        }
        return CTL_DROPLIST_INDEX_NULL;
    }
    int32_t Pos() { return CtlScrollGetPos(Bar()); }
    int32_t Max() { return CtlScrollGetRange(Bar()).max; }

    uint32_t m_parent = 0;
    uint32_t m_chart = 0;
};

TEST_F(ScoreChartTest, KindChosenLastIsShownOnTheNextOpening) {
    Open();
    std::set<uint32_t> values;
    for (uint32_t row = 0; row < CtlDropListGetCount(Kinds()); ++row)
        values.insert(CtlDropListGetItemValue(Kinds(), row));
    EXPECT_EQ(values, (std::set<uint32_t>{0, 1, 2}));
    EXPECT_EQ(CtlDropListGetSelection(Kinds()), RowOf(2)) << "the first opening shows kind 2";
    EXPECT_EQ(State().scoreType, 2u);
    EXPECT_TRUE(FrameTestStyles(Graph(), FRAME_STYLE_CLIP)) << "the graph draws itself";
    // Stands for a choice by the player: the first parameter is the row, not the kind.
    FrameNotify(Kinds(), CTL_DROPLIST_NOTIFY_CHANGED, RowOf(0), 0);
    EXPECT_EQ(State().scoreType, 0u);
    EXPECT_EQ(ScoreChartGetLastKind(), 0u);
    Close();
    Open();
    EXPECT_EQ(CtlDropListGetSelection(Kinds()), RowOf(0));
    EXPECT_EQ(State().scoreType, 0u);
}

TEST_F(ScoreChartTest, GraphHasOneSeriesPerTeamWithHistory) {
    // Series 0 has records too: it is no team, but the walk goes on past it.
    SetHistory(3, 0b10101);
    Open();
    ScoreHistoryState state = State();
    EXPECT_EQ(state.teams, (std::vector<uint32_t>{2, 4}));
    // A ribbon has 3 * slices - 2 vertices: 7 for the 3 slices here, 4 for the 2 slices further
    // down.
    EXPECT_EQ(state.vertexCounts, (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(state.enabled, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(state.backgroundModels, 1u);
    EXPECT_EQ(state.gridSubmodels, 2u);
    const uint32_t drawn = state.drawn;
    EXPECT_EQ(state.labelModels, state.labels.size()) << "every label of the view has its model";
    EXPECT_EQ(drawn, 2 + state.labelModels + 2) << "background, grid, labels, two series";
    // The series is named by its place in the state's lists and not by its team: 1 is team 4 here.
    const ScoreHistoryEnable off = {1, 0};
    FrameSendMsg(m_chart, SCORE_CHART_MSG_ENABLE, &off, nullptr);
    state = State();
    EXPECT_EQ(state.enabled, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(state.vertexCounts[1], 7u) << "a disabled series keeps its geometry";
    EXPECT_EQ(state.drawn, drawn - 1) << "a disabled series is not drawn";
    // A new history replaces the series at once.
    SetHistory(2, 0b1000);
    state = State();
    EXPECT_EQ(state.teams, (std::vector<uint32_t>{3}));
    EXPECT_EQ(state.vertexCounts, (std::vector<uint32_t>{4}));
}

TEST_F(ScoreChartTest, ScrollBarFollowsTheEndUntilScrolledBack) {
    SetHistory(200, 0b10);
    Open();
    EXPECT_EQ(Max(), 32) << "200 slices fit the frame: extent 0";
    EXPECT_EQ(State().scroll, 0u);
    AddSlices(100, 0b10); // 300 slices: 88 pixels past the frame
    // 300 slices take 600 pixels, 88 more than the frame, and the range reaches one step of 32
    // beyond that.
    EXPECT_EQ(Max(), 88 + 32);
    // The newest sample (x = 2n = 88 + 512) stays in the view (S .. S + 512).
    EXPECT_GE(State().scroll, 88u);
    EXPECT_LE(State().scroll, 88u + 512);
    EXPECT_GE(Pos(), 88);
    // Scrolled back: the range grows, the view stays.
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_SET_POS, 10, 0);
    EXPECT_EQ(State().scroll, uint32_t(Pos()) & ~1u);
    const uint32_t back = State().scroll;
    AddSlices(10, 0b10);
    EXPECT_EQ(Max(), 108 + 32);
    EXPECT_EQ(State().scroll, back);
    // The same extent again changes nothing.
    const int32_t pos = Pos(), max = Max();
    const uint32_t slices = CharCliScoreGetTimeSliceCount();
    // No slice was added, so the extent is the same and the chart returns before it touches the
    // bar.
    FrameBroadcastMsg(UI_MSG_CHAR_SCORE_SLICE, &slices, nullptr);
    EXPECT_EQ(Pos(), pos);
    EXPECT_EQ(Max(), max);
}

// Slices arriving extend each series' ribbon; whatever came between (following the end,
// scrolled back, another kind, another width, a new history), every series must hold the
// geometry a whole build of its column gives.
TEST_F(ScoreChartTest, SlicesLeaveEachSeriesWithTheGeometryOfAWholeBuild) {
    constexpr uint32_t MASK = 0b10110;
    uint32_t seed = 5;
    const auto addSlices = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint32_t> words;
            for (uint32_t w = 0; w < std::popcount(MASK) * CHAR_SCORE_COLUMNS; ++w) {
                // The fixed seed gives the same series on every run, with values from 0 to 255,
                // which span the graph from its base line to its full height.
                seed = seed * 1103515245 + 12345;
                words.push_back((seed >> 16) % 256);
            }
            CharCliScoreListAppend(uint32_t(words.size()), words.data());
            CharCliScoreAddTimeSlice(CharCliScoreGetTimeSliceCount(), MASK);
        }
    };
    float width = GRAPH_WIDTH;
    // Steps once so that pending geometry is built, then builds each team's column from scratch
    // for the state's scroll and kind and compares the hashes. width is captured by reference, so
    // the later change to 300 counts here too.
    const auto expectWholeBuilds = [&](const char* after) {
        Step();
        const ScoreHistoryState state = State();
        // A failed ASSERT leaves only this lambda; the test goes on with its next change.
        ASSERT_FALSE(state.dirty) << after;
        ASSERT_EQ(state.teams.size(), state.geometryHashes.size()) << after;
        EXPECT_EQ(state.uploadHashes, state.geometryHashes) << after << ": the sets hold it";
        for (size_t i = 0; i < state.teams.size(); ++i) {
            std::vector<uint32_t> column;
            CharCliScoreGetColumn(state.teams[i], state.scoreType, &column);
            std::vector<ScoreVertex> vertices;
            std::vector<uint16_t> indices;
            ScoreSeriesBuild(column, state.scroll, width, 256, &vertices, &indices);
            EXPECT_EQ(state.geometryHashes[i], ScoreGeometryHash(vertices.data(), vertices.size(),
                                                                 indices.data(), indices.size()))
                << after << ": team " << state.teams[i] << ", " << column.size() << " slices";
        }
    };
    SetHistory(150, MASK);
    Open();
    expectWholeBuilds("opening");
    for (uint32_t round = 0; round < 30; ++round) {
        // Batches of 1 to 4 slices vary how many joints are new each time, which matters because
        // the build writes joints in groups of four where it can. The 30 rounds add 73 slices, and
        // the 223 then held need only 446 of the 512 pixels, so each round lengthens the ribbons.
        addSlices(1 + round % 4);
        expectWholeBuilds("slices at the end");
    }
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_SET_POS, 40, 0);
    addSlices(3);
    expectWholeBuilds("slices while scrolled back");
    // Sent straight to the graph, so the chart's stored kind stays as it was.
    FrameSendMsg(Graph(), SCORE_HISTORY_MSG_KIND, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    addSlices(2);
    expectWholeBuilds("slices after another kind");
    width = 300;
    FrameSetRect(Graph(), {0, 40}, {300, 256});
    Step();
    addSlices(5);
    expectWholeBuilds("slices at another width");
    // Goes from 233 slices back to 20, so the ribbons are replaced and not extended.
    SetHistory(20, MASK, 7);
    addSlices(2);
    expectWholeBuilds("slices after a new history");
}

TEST_F(ScoreChartTest, ScrollBarNotificationsMoveTheGraph) {
    SetHistory(2000, 0b10);
    Open();
    // Opening over more history than fits moves the view to its end, so the cases need this common
    // start at 0.
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_SET_POS, 0, 0);
    struct Case {
        uint32_t notification;
        uintptr_t value;
        int32_t expected;
    } cases[] = {
        {CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 32}, {CTL_SCROLL_NOTIFY_PAGE_FORWARD, 0, 160},
        {CTL_SCROLL_NOTIFY_STEP_BACK, 0, 128},   {CTL_SCROLL_NOTIFY_PAGE_BACK, 0, 0},
        {CTL_SCROLL_NOTIFY_PAGE_BACK, 0, 0},     {CTL_SCROLL_NOTIFY_SET_POS, 701, 701},
    };
    // Each case starts where the one before left the bar: 0 + 32, + 128, - 32, - 128, and the
    // second page back must stay at 0.
    for (const Case& c : cases) {
        FrameNotify(Bar(), c.notification, c.value, 0);
        EXPECT_EQ(Pos(), c.expected) << "notification " << c.notification;
        // With 2 pixels to a sample, 701 is used as 700, the place of sample 350.
        EXPECT_EQ(State().scroll, uint32_t(c.expected) & ~1u) << "an odd offset is used even";
    }
}

TEST_F(ScoreChartTest, LabelsCoverTheViewInWholeTicksAndStayCached) {
    SetHistory(2000, 0b10);
    Open();
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_SET_POS, 100, 0);
    ScoreHistoryState state = State();
    // Ticks from 96 (100 rounded down to 32) to below 96 + 512 + 32.
    ASSERT_EQ(state.labelSeconds.size(), 17u);
    // A tick every 32 pixels stands for 30 seconds: 96 / 32 * 30 = 90, and the 17th tick, at 608,
    // gives 570.
    EXPECT_EQ(state.labelSeconds.front(), 90u);
    EXPECT_EQ(state.labelSeconds.back(), 570u);
    EXPECT_EQ(state.labels.front(), u"01:30");
    const uint32_t cached = state.cachedLabels;
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_SET_POS, 0, 0);
    state = State();
    // Ticks 0 to 64 lay left of the view at 100, so the unchanged cache size means they were
    // already made while the dialog opened.
    EXPECT_EQ(state.labelSeconds.front(), 0u);
    EXPECT_EQ(state.cachedLabels, cached) << "labels seen before come from the cache";
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_SET_POS, 1000, 0);
    EXPECT_EQ(State().cachedLabels, cached + 17) << "ticks 992-1504 are all new";
    // A kind change marks the geometry for the next render broadcast.
    FrameNotify(Kinds(), CTL_DROPLIST_NOTIFY_CHANGED, RowOf(1), 0);
    EXPECT_TRUE(State().dirty);
    Step();
    EXPECT_FALSE(State().dirty);
}

} // namespace
