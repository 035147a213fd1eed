/*
 * Drives a scroll bar through its messages and simulated input, then compares its position, the
 * requests it raises and the quads it draws with worked-out values. MakeBar puts a fresh bar under
 * a parent that records notifications in m_notes, and Step moves time on so that repeats,
 * animation and painting can happen. NotesOf and Positions both empty the whole record, so a check
 * sees just what arrived since the previous one, and their order within a test matters. The
 * recording parent leaves position requests unanswered, so the bar stays where it is unless a test
 * calls OwnerApplies or sets the position itself.
 */
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlscroll_test {

namespace {

using namespace ctltest;

// The fixture keeps the latest parent in m_parent. A second MakeBar overwrites it, so tests that
// build bars in a loop destroy the old parent at the end of each pass.
class CtlScroll : public ControlTest {
protected:
    // A bar of 12 by 200 (or 200 by 12) at the screen's corner under a recording parent.
    uint32_t MakeBar(uint32_t styles = 0, float length = 200) {
        m_parent = MakeParent();
        bool horz = styles & CTL_SCROLL_STYLE_HORZ;
        uint32_t bar = FrameCreate(m_parent, styles, 3, CtlScrollProc, 0, nullptr);
        // The origin is the bottom left corner and y grows upwards, so on an upright bar the low y
        // values lie on the forward arrow and the high ones on the back arrow.
        FrameSetRect(bar, {0, 0}, horz ? FramePoint{length, 12} : FramePoint{12, length});
        Step();
        return bar;
    }
    // The parent answers position requests as an owner does.
    void OwnerApplies(uint32_t bar) {
        // The recording hook is copied before it is replaced. The new hook calls that copy, so
        // notes are still taken; looking it up in the map at call time would find the new hook and
        // recurse.
        Hook record = T().hooks[m_parent];
        T().hooks[m_parent] = [record, bar](const FrameMsgHdr* hdr, const void* arg, void* out) {
            const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
            // The child is not compared with bar, so a position request from another child of this
            // parent would move this bar too.
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == CTL_SCROLL_NOTIFY_SET_POS)
                CtlScrollSetPos(bar, int32_t(n->param1));
            return record(hdr, arg, out);
        };
    }
    // Returns the requested positions of one bar in order. Clearing afterwards also drops notes of
    // other kinds and other frames, so anything else worth checking has to be read first.
    std::vector<uintptr_t> Positions(uint32_t bar) {
        std::vector<uintptr_t> out;
        for (const Note& n : m_notes) {
            if (n.child == bar && n.id == CTL_SCROLL_NOTIFY_SET_POS)
                out.push_back(n.param1);
        }
        m_notes.clear();
        return out;
    }
    std::vector<std::string> Quads() {
        std::vector<std::string> quads;
        for (const std::string& line : T().draws) {
            // The search for a space starts at 5, just past "quad ", so the word after it is cut
            // off too and each entry begins with its coordinates.
            if (line.rfind("quad", 0) == 0)
                quads.push_back(line.substr(line.find(' ', 5) + 1));
        }
        return quads;
    }
    uint32_t m_parent = 0;
};

// The range includes both ends and the page counts positions, so the highest position is max -
// page + 1: for {0, 100} and a page of 20 that is 81, which is where 90 ends up.
TEST_F(CtlScroll, PositionIsClampedToTheRangeAndPage) {
    uint32_t bar = MakeBar();
    CtlScrollSetRange(bar, {0, 100});
    CtlScrollSetPageSize(bar, 20);
    struct Case {
        int32_t set;
        int32_t pos;
    };
    for (const Case& c : {Case{90, 81}, Case{-5, 0}, Case{81, 81}, Case{40, 40}}) {
        CtlScrollSetPos(bar, c.set);
        EXPECT_EQ(CtlScrollGetPos(bar), c.pos) << c.set;
    }
    EXPECT_TRUE(CtlScrollIsNeeded(bar));
    CtlScrollSetPageSize(bar, 0);
    EXPECT_EQ(CtlScrollGetPageSize(bar), 1u) << "a page of 0 is stored as 1";
    // The range holds 101 positions, so a page of 200 leaves no room to scroll and the position 40
    // from the last case falls back to 0.
    CtlScrollSetPageSize(bar, 200);
    EXPECT_EQ(CtlScrollGetPos(bar), 0) << "a page covering the range leaves only the minimum";
    EXPECT_FALSE(CtlScrollIsNeeded(bar));
    // This range holds 2^32 positions, one more than 32 bits can count. The top position is
    // INT32_MAX - 10 + 1, hence the 9 below.
    CtlScrollSetRange(bar, {INT32_MIN, INT32_MAX});
    CtlScrollSetPageSize(bar, 10);
    CtlScrollSetPos(bar, INT32_MAX);
    EXPECT_EQ(CtlScrollGetPos(bar), INT32_MAX - 9) << "a full 32-bit range counts without overflow";
    EXPECT_TRUE(CtlScrollIsNeeded(bar));
    // Nothing has emptied the record since the bar was made, so this covers each range, page and
    // position call above.
    EXPECT_TRUE(NotesOf(bar).empty()) << "setting raises nothing";
    CtlScrollRange inverted = {5, 4};
    // The message is sent directly to reach the check inside the bar. A death test runs its
    // statement in a child process, so the bar here is unchanged for the next line.
    EXPECT_DEATH(FrameSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, &inverted, nullptr),
                 "range.max >= range.min");
    EXPECT_DEATH(FrameSendMsg(bar, CTL_SCROLL_MSG_GET_POS, nullptr, nullptr), "pos");
}

TEST_F(CtlScroll, ArrowPressRepeatsWhileTheMouseStaysOnIt) {
    uint32_t bar = MakeBar();
    CtlScrollSetRange(bar, {0, 100});
    CtlScrollSetPageSize(bar, 20);
    Press(6, 5); // the forward arrow at the bottom
    EXPECT_EQ(NotesOf(bar), std::vector<uint32_t>{CTL_SCROLL_NOTIFY_STEP_FORWARD});
    // Four steps of 100 ms reach 400 ms, short of the first repeat; the fifth, below, reaches 500
    // ms.
    for (int i = 0; i < 4; ++i)
        Step(100);
    EXPECT_TRUE(NotesOf(bar).empty()) << "the first repeat waits half a second";
    Step(100);
    EXPECT_EQ(NotesOf(bar).size(), 1u);
    Step(100);
    Step(100);
    EXPECT_EQ(NotesOf(bar).size(), 2u) << "then every tenth of a second";
    // The last argument is the mask of held buttons. Keeping bit 0 set makes this a move within
    // the same press, so the repeats pause and can resume on return.
    MoveTo(6, 100, 1);
    Step(100);
    Step(100);
    EXPECT_TRUE(NotesOf(bar).empty()) << "off the arrow the repeats pause";
    MoveTo(6, 5, 1);
    Step(100);
    EXPECT_EQ(NotesOf(bar).size(), 1u);
    Release(6, 5);
    Step(100);
    // 600 ms is longer than the first delay, so a timer left over from the press would show up
    // here.
    Step(600);
    EXPECT_TRUE(NotesOf(bar).empty()) << "the release stops them";
    Press(6, 195); // the back arrow at the top
    Release(6, 195);
    EXPECT_EQ(NotesOf(bar), std::vector<uint32_t>{CTL_SCROLL_NOTIFY_STEP_BACK});
    // The parent applied none of the steps, so the position is still 0 and the thumb fills the
    // upper end of the track. A press at 100 therefore falls below it.
    Press(6, 100); // the track below the thumb
    Release(6, 100);
    EXPECT_EQ(NotesOf(bar), std::vector<uint32_t>{CTL_SCROLL_NOTIFY_PAGE_FORWARD});
}

TEST_F(CtlScroll, DraggingTheThumbRequestsOnlyChangedPositions) {
    uint32_t bar = MakeBar();
    CtlScrollSetRange(bar, {0, 100});
    CtlScrollSetPageSize(bar, 20);
    Step();
    // Track 176 long from 188 down to 12; thumb 34.85 long; 1.7426 units a position.
    Press(6, 180);
    uint32_t element = 0;
    // Asked while the button is down: the bar answers 5 for the held thumb, which shows that the
    // press at 180 landed on it and not on the track.
    FrameSendMsg(bar, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
    EXPECT_EQ(element, 5u);
    // Distances count from the press at 180: 10 / 1.7426 = 5.7 rounds to 6, 10.1 gives 5.8 and so
    // 6 again, which raises no request, and 30 gives 17.2, so 17.
    MoveTo(6, 170, 1);
    MoveTo(6, 169.9f, 1);
    MoveTo(6, 150, 1);
    Release(6, 150);
    EXPECT_EQ(Positions(bar), (std::vector<uintptr_t>{6, 17}));
    EXPECT_EQ(CtlScrollGetPos(bar), 0) << "the bar never moves itself";
}

TEST_F(CtlScroll, KeysRaiseStepsAndPagesReversedByStyle) {
    struct Case {
        uint32_t key;
        uint32_t plain;
        uint32_t reversed;
    };
    const Case cases[] = {{CTL_KEY_PAGE_DOWN, 8, 9}, {CTL_KEY_PAGE_UP, 9, 8}, {CTL_KEY_DOWN, 6, 7},
                          {CTL_KEY_RIGHT, 6, 7},     {CTL_KEY_LEFT, 7, 6},    {CTL_KEY_UP, 7, 6}};
    // The second pass combines reversal with a horizontal bar, so the six keys are tried on both
    // orientations. In the table each pair of ids simply swaps under reversal.
    for (uint32_t styles : {0u, CTL_SCROLL_STYLE_REVERSE | CTL_SCROLL_STYLE_HORZ}) {
        uint32_t bar = MakeBar(styles);
        FrameSetFocus(bar);
        for (const Case& c : cases) {
            Key(c.key);
            EXPECT_EQ(NotesOf(bar), std::vector<uint32_t>{styles ? c.reversed : c.plain})
                << "key " << c.key << " styles " << styles;
        }
        Key(CTL_KEY_HOME);
        EXPECT_TRUE(NotesOf(bar).empty());
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlScroll, ShowingASpanRequestsTheNearestWindow) {
    uint32_t bar = MakeBar();
    CtlScrollSetRange(bar, {0, 100});
    CtlScrollSetPageSize(bar, 20);
    CtlScrollSetPos(bar, 30);
    struct Case {
        CtlScrollRange span;
        std::vector<uintptr_t> request;
    };
    // The window runs from 30 to 50 and the end of a span is compared with position + page: {60,
    // 70} asks for 70 - 20 = 50. The parent ignores the requests, so each case starts from 30
    // again.
    const Case cases[] = {
        {{35, 45}, {}},   // inside the window
        {{10, 90}, {}},   // covers it on both sides
        {{10, 15}, {10}}, // fits, begins before: from its start
        {{60, 70}, {50}}, // fits, ends after: up to its end
        {{10, 45}, {25}}, // too long, begins before: up to its end
        {{40, 90}, {40}}, // too long, ends after: from its start
        {{95, 100}, {80}},
    };
    for (const Case& c : cases) {
        FrameSendMsg(bar, CTL_SCROLL_MSG_SHOW_SPAN, &c.span, nullptr);
        EXPECT_EQ(Positions(bar), c.request) << c.span.min << ".." << c.span.max;
    }
}

TEST_F(CtlScroll, AnimatedScrollEasesOutOverAQuarterSecond) {
    uint32_t bar = MakeBar();
    CtlScrollSetRange(bar, {0, 1000});
    CtlScrollSetPageSize(bar, 100);
    // The bar moves by asking its owner, so without this the position would stay at 0 and the
    // final comparison would fail.
    OwnerApplies(bar);
    // The distance of 100 travels in the pointer argument itself; it is not an address.
    FrameSendMsg(bar, CTL_SCROLL_MSG_ANIMATE, reinterpret_cast<const void*>(uintptr_t(100)),
                 nullptr);
    std::vector<uintptr_t> steps;
    // Twenty steps of 25 ms cover half a second, twice the length of the animation, so it has
    // ended before the position is read.
    for (int i = 0; i < 20; ++i) {
        Step(25);
        for (uintptr_t p : Positions(bar))
            steps.push_back(p);
    }
    ASSERT_GE(steps.size(), 3u);
    EXPECT_NEAR(CtlScrollGetPos(bar), 100, 2) << "the rounded steps add up to the delta";
    // The animation starts at 0, so steps[0] is the first move itself and the difference is the
    // second move.
    EXPECT_GT(steps[0], steps[1] - steps[0]) << "faster at the start";
    EXPECT_EQ(Count(bar, FRAME_MSG_TICK), 0u);
}

TEST_F(CtlScroll, DrawsTrackArrowsAndAThumbOfAtLeast32) {
    struct Case {
        float length;
        uint32_t styles;
        std::vector<std::string> quads;
    };
    // A page of 1 in 1001 positions would give a thumb far below one unit. On the 176-long track
    // it is raised to 32 (156 to 188); on the 36-long track of the short bar it gets 18, half the
    // track.
    const Case cases[] = {
        // thumb first (layer 5), then track, back arrow, forward arrow (layer 4)
        {200,
         0,
         {"0,156,12,188 FF808080 sort 0", "0,12,12,188 FFC8C8C8 sort 0",
          "0,188,12,200 FF606060 sort 0", "0,0,12,12 FF606060 sort 0"}},
        {60,
         0,
         {"0,30,12,48 FF808080 sort 0", "0,12,12,48 FFC8C8C8 sort 0", "0,48,12,60 FF606060 sort 0",
          "0,0,12,12 FF606060 sort 0"}},
        {200,
         CTL_SCROLL_STYLE_ARROWS_ONLY,
         {"0,188,12,200 FF606060 sort 0", "0,0,12,12 FF606060 sort 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        uint32_t bar = MakeBar(c.styles, c.length);
        CtlScrollSetRange(bar, {0, 1000});
        CtlScrollSetPageSize(bar, 1);
        FrameInvalidate(bar);
        // Drops the draws made while the bar was being set up, so that Quads sees one full
        // repaint.
        T().draws.clear();
        Step();
        EXPECT_EQ(Quads(), c.quads);
        FrameDestroy(m_parent);
    }
    uint32_t bar = MakeBar(CTL_SCROLL_STYLE_ARROWS_ONLY);
    FramePoint size = FrameMeasure(bar, {0, 500});
    EXPECT_EQ(size.x, 12);
    EXPECT_EQ(size.y, 24) << "an arrows-only bar is as long as its two arrows";
    // Shares the parent with the arrows-only bar, so it takes child code 4 where MakeBar used 3.
    bar = FrameCreate(m_parent, 0, 4, CtlScrollProc, 0, nullptr);
    EXPECT_EQ(FrameMeasure(bar, {0, 500}).y, 500) << "a plain bar stretches";
}

} // namespace

} // namespace ctlscroll_test
