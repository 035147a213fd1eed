/*
 * Drives the frame library's layout pass and checks the screen rectangles, messages and size
 * notices that come out of it. A test makes frames, installs per-frame hooks that answer or
 * observe messages, changes geometry, and then calls Step, which runs the pass. Afterwards it
 * reads FrameGetScreenRect or counts messages in the fixture's log, which is cleared just before
 * the step of interest so that earlier messages don't count. A hook returns 0 when it has answered
 * a message and ~0u otherwise. Coordinates grow upward, so the top of a frame is its larger y.
 */
#include "engine/frame/frtest.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace frtest;
using FramePlace = FrameTest;

// The 800 x 600 row shows the scaling: a pixel is 1 / 0.9 units, so the screen is 800 / 0.9 =
// 888.89 by 600 / 0.9 = 666.67 units. The 640 x 480 row expects 792 x 594 with a pixel of 1, so
// there the size does not follow from the pixel size.
TEST_F(FramePlace, ScreenSizeGivesFrameUnits) {
    struct Case {
        uint32_t w, h;
        float units, pixel;
        float width, height;
    };
    const Case cases[] = {
        {640, 480, 0, 1, 792, 594},
        {800, 600, 0, 1 / 0.9f, 888.89f, 666.67f},
        {1024, 768, 0, 1, 1024, 768},
        {1920, 1080, 0, 1, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        FrameSetScreenSize(c.w, c.h);
        EXPECT_NEAR(FrameGetPixelSize(), c.pixel, 1e-4);
        EXPECT_NEAR(FrameGetScreenSize().x, c.width, 0.01);
        EXPECT_NEAR(FrameGetScreenSize().y, c.height, 0.01);
    }
}

TEST_F(FramePlace, PlacementTablesGiveExactRectangles) {
    struct Case {
        // a and c give the two x edges, b and d the two y edges. With only the right or upper edge
        // chosen they count back from that side: in {0xC, 40, 20, 10, 50} x runs from 300 - 40 =
        // 260 to 300 - 10 = 290.
        FramePlacement placement;
        FrameRectF expected; // in a parent client of 200 x 100 at (100, 50)
    };
    // With no edge chosen on an axis the values are half extents around the parent's centre: {0,
    // 10, 5, 10, 5} gives 200 - 10 to 200 + 10 and 100 - 5 to 100 + 5. Edges that cross collapse
    // onto x2 instead of being swapped.
    const Case cases[] = {
        {{6, 10, 20, 60, 50}, {110, 70, 160, 100}},     // left and lower
        {{0xA, 10, 0, 30, 0}, {110, 100, 270, 100}},    // left and right; measured height 0
        {{0xC, 40, 20, 10, 50}, {260, 70, 290, 100}},   // right only: W - a .. W - c
        {{0xC, 10, 20, 40, 50}, {260, 70, 260, 100}},   // inverted: x1 lowered to x2
        {{0x12, 10, 30, 60, 20}, {110, 120, 160, 130}}, // upper only: H - b .. H - d
        {{0, 10, 5, 10, 5}, {190, 95, 210, 105}},       // centred both ways
        {{6, 50, 20, 10, 30}, {110, 70, 110, 80}},      // inverted: x1 lowered to x2
        {{0x1E, 10, 10, 20, 30}, {110, 60, 280, 120}},  // all four edges
    };
    uint32_t parent = MakeAt(0, 100, 50, 200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(Rect(c.expected));
        uint32_t id = Make(parent);
        T().hooks[id] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_MEASURE) {
                // The left and right row depends on this answer: its b and d are both 0 with no
                // vertical edge chosen, so the measured height 0 puts both y edges on the centre
                // line, 50 + 100 / 2 = 100.
                return 0; // measures as 0 x 0
            }
            (void)arg;
            return ~0u;
        };
        FrameSetPlacement(id, &c.placement);
        Step();
        EXPECT_EQ(Rect(FrameGetScreenRect(id)), Rect(c.expected));
        FrameDestroy(id);
    }
}

TEST_F(FramePlace, AnchoredRectKeepsItsDistanceToTheRightEdge) {
    uint32_t parent = MakeAt(0, 0, 0, 200, 100);
    Step();
    uint32_t id = Make(parent);
    // The rectangle is a position and a size, so x runs from 10 to 60. It is stored as distances
    // from the right side of the 200 wide parent: 200 - 10 = 190 and 200 - 60 = 140. They can be
    // read back without another pass.
    FrameSetAnchoredRect(id, {10, 0}, {50, 20}, FRAME_PLACE_RIGHT | FRAME_PLACE_LOWER);
    FramePlacement p;
    FrameGetPlacement(id, &p);
    EXPECT_FLOAT_EQ(p.a, 190);
    EXPECT_FLOAT_EQ(p.c, 140);
    // The stored distances stay fixed while the parent widens: 300 - 190 = 110 and 300 - 140 =
    // 160, so the frame moves by 100 and keeps its width of 50.
    FrameSetRect(parent, {0, 0}, {300, 100});
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(id)), "110,0,160,20");
}

TEST_F(FramePlace, UpperPlacementWithoutHeightHangsTheMeasuredFrame) {
    uint32_t parent = MakeAt(0, 0, 0, 200, 100);
    uint32_t id = Make(parent);
    T().hooks[id] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId != FRAME_MSG_MEASURE)
            return ~0u;
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {40, 30};
        return 0;
    };
    // b equals d, which leaves the height open, so the measured 30 fills it in: the top is 100 -
    // 10 = 90 and the bottom 90 - 30 = 60.
    FramePlacement p = {FRAME_PLACE_LEFT | FRAME_PLACE_UPPER, 5, 10, 45, 10};
    FrameSetPlacement(id, &p);
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(id)), "5,60,45,90") << "hangs below 10 units from the top";
}

TEST_F(FramePlace, PopupsAreKeptOnTheScreen) {
    uint32_t below = MakeAt(0, 100, -30, 50, 40, FRAME_STYLE_POPUP);
    // Moving this one up by 100 brings its bottom to 0 but leaves its top at 1000, above the 768
    // high screen, so it has to be cut as well. The frame before it only needs to move up by 30.
    uint32_t tall = MakeAt(0, 10, -100, 50, 1000, FRAME_STYLE_POPUP);
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(below)), "100,0,150,40") << "shifted up by the overflow";
    EXPECT_EQ(Rect(FrameGetScreenRect(tall)), "10,0,60,768") << "cut to the screen";
}

TEST_F(FramePlace, GeometryCallsCoalesceIntoOneLayout) {
    uint32_t id = MakeAt(0, 0, 0, 100, 100);
    Step();
    T().log.clear();
    // Each of these three calls asks for a new layout of the same frame. The pass works from the
    // final state, so the width goes straight to 130 and the 120 is never placed.
    FrameSetRect(id, {0, 0}, {120, 100});
    FrameSetSize(id, {130, 100});
    FrameInvalidateLayout(id);
    Step();
    EXPECT_EQ(Count(id, FRAME_MSG_LAYOUT), 1u);
    EXPECT_EQ(Count(id, FRAME_MSG_AFTER_LAYOUT), 1u);
    EXPECT_EQ(Rect(FrameGetScreenRect(id)), "0,0,130,100");
}

TEST_F(FramePlace, OffsetShiftsChildrenAndSameOffsetQueuesOnce) {
    uint32_t parent = MakeAt(0, 0, 0, 200, 200);
    uint32_t child = MakeAt(parent, 10, 10, 20, 20);
    Step();
    // Offsets are rounded to whole units before use: 5.4 becomes 5 and -3.6 becomes -4, so the
    // child at 10,10 lands at 15,6.
    FrameSetOffset(parent, {5.4f, -3.6f});
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(child)), "15,6,35,26");
    T().log.clear();
    // Equal to the rounded offset already in force, so the comparison has to be made on rounded
    // values for this call to queue nothing.
    FrameSetOffset(parent, {5, -4});
    Step();
    EXPECT_EQ(Count(child, FRAME_MSG_AFTER_LAYOUT), 0u)
        << "the same whole-unit offset changes nothing";
}

// Rows made before their list lays them out (a list filled, then laid out) are placed once,
// after the list, at the list's rectangles; a row queued under a list whose layout leaves it
// alone still gets its own new rectangle.
TEST_F(FramePlace, NewRowsAreLaidOutOnceAfterTheirList) {
    const uint32_t list = MakeAt(0, 100, 100, 200, 400);
    Step();
    std::vector<uint32_t> rows, marks;
    // rows is captured by reference because it is still empty here; the layout reads whatever has
    // been pushed by the time the pass runs.
    T().hooks[list] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_LAYOUT) {
            const float width = static_cast<const FrameLayoutMsg*>(arg)->clientWidth;
            for (size_t n = 0; n < rows.size(); ++n)
                FrameSetRect(rows[n], {0, 30.0f * float(n)}, {width, 30});
        }
        return ~0u;
    };
    for (int n = 0; n < 3; ++n) {
        // The row gets no rectangle here. Were it placed before the list's layout ran, it would
        // have to be measured first, which is why a measure count of 0 below proves the order.
        rows.push_back(Make(list));
        marks.push_back(MakeAt(rows.back(), 2, 4, 10, 10));
    }
    FrameInvalidateLayout(list);
    T().log.clear();
    Step();
    for (size_t n = 0; n < rows.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Count(rows[n], FRAME_MSG_MEASURE), 0u) << "never placed before its list";
        EXPECT_EQ(Count(rows[n], FRAME_MSG_AFTER_LAYOUT), 1u);
        EXPECT_EQ(Count(marks[n], FRAME_MSG_AFTER_LAYOUT), 1u);
        // Origins add up through the tree: for n = 2 the row starts at 100 + 60 = 160 and its
        // mark, 4 units further up, at 164.
        const float y = 100 + 30.0f * float(n);
        EXPECT_EQ(Rect(FrameGetScreenRect(rows[n])), Rect({100, y, 300, y + 30}));
        EXPECT_EQ(Rect(FrameGetScreenRect(marks[n])), Rect({102, y + 4, 112, y + 14}));
    }

    // The row's own change waits behind its list, whose layout gives it nothing new.
    const uint32_t loose = MakeAt(list, 0, 200, 50, 20);
    Step();
    // Replaces the hook that set row rectangles, so the list still gets its layout message but
    // moves nothing. The loose row must then be placed from its own queued change.
    T().hooks[list] = [](const FrameMsgHdr*, const void*, void*) -> uint32_t { return ~0u; };
    FrameSetRect(loose, {10, 210}, {60, 20});
    FrameInvalidateLayout(list);
    T().log.clear();
    Step();
    EXPECT_EQ(Count(list, FRAME_MSG_LAYOUT), 1u);
    EXPECT_EQ(Count(loose, FRAME_MSG_AFTER_LAYOUT), 1u);
    EXPECT_EQ(Rect(FrameGetScreenRect(loose)), "110,310,170,330");
}

// A layout anchors its children at every pass: a child left where it was is not placed again,
// one whose measure changed is; a rectangle set explicitly always places the frame again.
TEST_F(FramePlace, ALayoutPlacesOnlyTheChildrenItMoves) {
    const uint32_t box = MakeAt(0, 100, 100, 200, 200);
    const uint32_t label = Make(box);
    const uint32_t icon = Make(box);
    float labelHeight = 20;
    T().hooks[label] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId != FRAME_MSG_MEASURE)
            return ~0u;
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {50, labelHeight};
        return 0;
    };
    // FramePlaceInMargins trims the margins it is given, so the order of the two calls matters.
    // The label takes the top 20 of 200 units and leaves 180, and the icon then hangs from 180
    // down to 164, which is 264 to 280 on the screen.
    T().hooks[box] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_LAYOUT) {
            const FrameLayoutMsg* msg = static_cast<const FrameLayoutMsg*>(arg);
            FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
            FramePlaceInMargins(label, 0x114, &margins, nullptr); // top, measured
            // The icon has no measure hook; its 16 x 16 size comes in through these parameters.
            FrameMarginsParams icon16 = {};
            icon16.inputMask = 1 | 8;
            icon16.inputWidth = icon16.inputHeight = 16;
            FramePlaceInMargins(icon, 0x114, &margins, &icon16);
        }
        return ~0u;
    };
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(label)), "100,280,150,300");
    EXPECT_EQ(Rect(FrameGetScreenRect(icon)), "100,264,116,280");

    // Placements a frame took: each asks its insets, as does each measure.
    auto placed = [](uint32_t id) {
        // Subtracting the measures leaves the placements: two inset requests and one measure mean
        // one placement. The log must have been cleared before the step being counted.
        return Count(id, FRAME_MSG_NONCLIENT_INSETS) - Count(id, FRAME_MSG_MEASURE);
    };
    struct Case {
        const char* what;
        float labelHeight;
        bool narrowLabel; // the label's own call first; the layout puts it back
        unsigned labelPlaced, iconPlaced;
        const char* label;
        const char* icon;
    };
    // The rows run in order on the same frames, so each starts from the state the row before left.
    // The last one expects no icon placement only because the label already grew to 30 in the
    // second.
    const Case cases[] = {
        {"nothing moved", 20, false, 0, 0, "100,280,150,300", "100,264,116,280"},
        {"the label grew", 30, false, 1, 1, "100,270,150,300", "100,254,116,270"},
        {"the label's own call", 30, true, 1, 0, "100,270,150,300", "100,254,116,270"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        labelHeight = c.labelHeight;
        // Gives the label a queued change of its own. The layout restores the width of 50, so the
        // final rectangle is unchanged, yet the label still counts as placed once.
        if (c.narrowLabel)
            FrameSetWidth(label, 40);
        FrameInvalidateLayout(box);
        T().log.clear();
        Step();
        EXPECT_EQ(Count(box, FRAME_MSG_LAYOUT), 1u);
        EXPECT_EQ(placed(label), c.labelPlaced);
        EXPECT_EQ(placed(icon), c.iconPlaced);
        EXPECT_EQ(Rect(FrameGetScreenRect(label)), c.label);
        EXPECT_EQ(Rect(FrameGetScreenRect(icon)), c.icon);
    }

    T().log.clear();
    // This is the rectangle the icon already has, as 254 - 100 = 154. The layout's shortcut for
    // unmoved children does not apply to an explicit call.
    FrameSetRect(icon, {0, 154}, {16, 16});
    Step();
    EXPECT_EQ(placed(icon), 1u) << "an explicit rectangle places it";
}

TEST_F(FramePlace, MeasureUsesUnlimitedSizeLessInsets) {
    uint32_t id = Make();
    FrameMeasureMsg seen = {};
    T().hooks[id] = [&](const FrameMsgHdr* hdr, const void* arg, void* out) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS) {
            float* insets = static_cast<float*>(out);
            insets[0] = 1, insets[1] = 2, insets[2] = 3, insets[3] = 4;
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_MEASURE) {
            // Keeps a copy because the message is read after the call has returned. Only its sizes
            // are used then; the desired pointer is written through here, while the call is still
            // running.
            seen = *static_cast<const FrameMeasureMsg*>(arg);
            *seen.desired = {10, 20};
            return 0;
        }
        return ~0u;
    };
    // A limit of 0 means no limit, for which 100000 stands in. Insets 0 and 2 narrow the width by
    // 1 + 3 = 4, and insets 1 and 3 the height by 2 + 4 = 6. The same amounts are added back to
    // the answer: 10 + 4 = 14 and 20 + 6 = 26.
    FramePoint size = FrameMeasure(id, {0, 0});
    EXPECT_FLOAT_EQ(seen.availWidth, 100000 - 4);
    EXPECT_FLOAT_EQ(seen.availHeight, 100000 - 6);
    EXPECT_FLOAT_EQ(size.x, 14);
    EXPECT_FLOAT_EQ(size.y, 26);
}

TEST_F(FramePlace, FrameDestroyedWhileMeasuredIsSkipped) {
    uint32_t id = Make();
    T().hooks[id] = [id](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_MEASURE)
            FrameDestroy(id);
        return ~0u;
    };
    // All values are zero, so the size is left open and the pass has to measure the frame, which
    // is when the hook destroys it. The pass must not go on to place it.
    FramePlacement p = {6, 0, 0, 0, 0};
    FrameSetPlacement(id, &p);
    Step();
    EXPECT_FALSE(FrameIsValid(id));
}

TEST_F(FramePlace, SnapToPixel) {
    // Snapping rounds up but forgives a small excess: 0.005 above 2 is dropped, while 0.02 is
    // enough to reach 3.
    EXPECT_FLOAT_EQ(FrameSnapToPixel(2.005f), 2);
    EXPECT_FLOAT_EQ(FrameSnapToPixel(2.02f), 3);
    // Lower edges round down and upper edges round up, so the result covers the input: 1.5 goes to
    // 1 and 3.2 to 4. The upper edge 3.005 falls within the tolerance and stays at 3.
    FrameRectF r = IFrameSnapOut({1.5f, 1.005f, 3.2f, 3.005f});
    EXPECT_EQ(Rect(r), "1,1,4,3");
}

TEST_F(FramePlace, ClippingAndHitTests) {
    uint32_t parent = MakeAt(0, 0, 0, 100, 100, FRAME_STYLE_CLIP);
    uint32_t inside = MakeAt(parent, 10, 10, 20, 20);
    uint32_t outside = MakeAt(parent, 150, 10, 20, 20);
    Step();
    EXPECT_FALSE(FrameTestState(FrameLookup(inside), FRAME_STATE_CLIPPED));
    EXPECT_TRUE(FrameTestState(FrameLookup(outside), FRAME_STATE_CLIPPED));
    EXPECT_EQ(FrameIsVisible(outside), 0u);
    struct Case {
        FramePoint point;
        uint32_t element;
    };
    // The lower and left edges belong to the frame and the upper and right ones do not: x = 10
    // hits, 29.9 still hits, and 30 misses.
    const Case cases[] = {{{10, 10}, 1}, {{29.9f, 29.9f}, 1}, {{30, 20}, 0}, {{5, 5}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IFrameHitTest(FrameLookup(inside), c.point), c.element)
            << c.point.x << "," << c.point.y;
    // The point lies within the frame's own rectangle, 150 to 170 by 10 to 30, so it is the
    // parent's clipping that rejects it.
    EXPECT_EQ(IFrameHitTest(FrameLookup(outside), {160, 20}), 0u) << "outside the clipping area";
}

TEST_F(FramePlace, MapPointBetweenFrames) {
    uint32_t a = MakeAt(0, 10, 20, 50, 50);
    uint32_t b = MakeAt(0, 100, 200, 50, 50);
    Step();
    // The point goes through screen coordinates: the source origin is added and the destination
    // origin subtracted, giving -89 and -178.
    FramePoint p = FrameMapPoint(a, {1, 2}, b);
    EXPECT_FLOAT_EQ(p.x, 1 + 10 - 100);
    EXPECT_FLOAT_EQ(p.y, 2 + 20 - 200);
    EXPECT_DEATH(FrameMapPoint(a, {0, 0}, a), "srcFrameId != dstFrameId");
}

TEST_F(FramePlace, MarginsPlacementTable) {
    struct Case {
        uint32_t flags;
        FrameRectF margins;
        FrameRectF expectedMargins;
        FrameRectF placed; // x, y, width, height
    };
    // The frame measures 30 x 10.
    const Case cases[] = {
        {0x4 | 0x1 | 0x80, {0, 0, 100, 50}, {30, 0, 100, 50}, {0, 0, 30, 10}},
        {0x8 | 0x10 | 0x100, {0, 0, 100, 50}, {0, 0, 100, 40}, {70, 40, 30, 10}},
        {0x2, {0, 0, 100, 50}, {0, 0, 100, 50}, {35, 20, 30, 10}},
        {0x20 | 0x1 | 0x80, {0, 0, 100, 50}, {50, 0, 50, 50}, {0, 0, 100, 10}},
    };
    uint32_t parent = MakeAt(0, 0, 0, 200, 200);
    uint32_t id = Make(parent);
    T().hooks[id] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId != FRAME_MSG_MEASURE)
            return ~0u;
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {30, 10};
        return 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // A fresh copy for each row, since the call rewrites the margins to what is left over. In
        // the second row the frame takes 10 from the top, so y2 drops from 50 to 40 and the frame
        // sits at 100 - 30 = 70, 50 - 10 = 40.
        FrameRectF margins = c.margins;
        FrameMarginsParams params = {};
        FramePlaceInMargins(id, c.flags, &margins, &params);
        EXPECT_EQ(Rect(margins), Rect(c.expectedMargins));
        EXPECT_EQ(Rect({params.x, params.y, params.width, params.height}), Rect(c.placed));
    }
    FrameRectF margins = {0, 0, 100, 50};
    FramePoint occupied = {5, 5};
    // Along the side it docks to, the frame adds to what is occupied, 5 + 30 = 35; across it, the
    // larger value wins, max(5, 10) = 10.
    FrameMeasureInMargins(id, 0x4 | 0x1 | 0x80, &margins, &occupied, nullptr);
    EXPECT_FLOAT_EQ(occupied.x, 35);
    EXPECT_FLOAT_EQ(occupied.y, 10);
    FrameRectF m = {0, 0, 10, 10};
    FramePoint reserved = {0, 0};
    // Reserves 4 units at the left, right and top. The two horizontal edges add up to 8 and the
    // single vertical one gives 4, leaving 4 to 6 by 0 to 6 of the original 10 x 10.
    FrameMarginsReserve(4, 0x4 | 0x8 | 0x10, &m, &reserved);
    EXPECT_EQ(Rect(m), "4,0,6,6");
    EXPECT_FLOAT_EQ(reserved.x, 8);
    EXPECT_FLOAT_EQ(reserved.y, 4);
    EXPECT_DEATH(FrameMarginsInset(1, 0, &m), "marginsFlags & EDGE_FLAGS");
}

// Anchor rules -------------------------------------------------------------------------------

using FrameAnchors = FrameTest;

// Shared by the hooks below: answers a measure with a fixed size and leaves every other message
// unanswered.
uint32_t MeasureAs(const FrameMsgHdr* hdr, const void* arg, float w, float h) {
    if (hdr->msgId != FRAME_MSG_MEASURE)
        return ~0u;
    *static_cast<const FrameMeasureMsg*>(arg)->desired = {w, h};
    return 0;
}

TEST_F(FrameAnchors, RightEdgeRuleAndItsContentSize) {
    uint32_t parent = MakeAt(0, 0, 0, 200, 100);
    uint32_t child = Make(parent, 0, 0);
    T().hooks[child] = [](const FrameMsgHdr* h, const void* a, void*) {
        return MeasureAs(h, a, 40, 20);
    };
    // The rule picks the child by the number given as the last argument of Make. The child sits
    // against the right edge, 200 - 40 = 160, and is centred vertically, (100 - 20) / 2 = 40.
    FrameAddAnchorRule(parent, 0, 0x200, 0);
    Step();
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(child)), "160,40,200,60");
    // The content size is what the children need, 40 x 20, and not the 200 x 100 passed in.
    FramePoint content = IFrameRulesContentSize(FrameLookup(parent), 200, 100);
    EXPECT_FLOAT_EQ(content.x, 40);
    EXPECT_FLOAT_EQ(content.y, 20);
}

TEST_F(FrameAnchors, LeftOfTheRuleBeforeWithAFontGap) {
    uint32_t parent = MakeAt(0, 0, 0, 200, 100);
    uint32_t c0 = Make(parent, 0, 0);
    uint32_t c1 = Make(parent, 0, 1);
    T().hooks[c0] = [](const FrameMsgHdr* h, const void* a, void*) {
        return MeasureAs(h, a, 40, 20);
    };
    T().hooks[c1] = [](const FrameMsgHdr* h, const void* a, void*) {
        return MeasureAs(h, a, 30, 10);
    };
    FrameAddAnchorRule(parent, 0, 0x200, 0);
    // 0xFFFFFFFF refers to the rule added just before, so the order of the two calls matters. This
    // child ends one font height to the left of the first child's x of 160, and its y is (100 -
    // 10) / 2 = 45.
    FrameAddAnchorRule(parent, 1, 0x4 | 0x20, 0xFFFFFFFF);
    Step();
    Step();
    float gap = FrameGetFontHeight(parent);
    FrameRectF r = FrameGetScreenRect(c1);
    EXPECT_FLOAT_EQ(r.x2, 160 - gap);
    EXPECT_FLOAT_EQ(r.y1, 45) << "vertically in the middle row";
}

TEST_F(FrameAnchors, MissingChildIsRecordedAndHiddenChildCollapses) {
    uint32_t parent = MakeAt(0, 0, 0, 200, 100);
    uint32_t c1 = Make(parent, 0, 1);
    uint32_t c2 = Make(parent, 0, 2);
    T().hooks[c1] = [](const FrameMsgHdr* h, const void* a, void*) {
        return MeasureAs(h, a, 30, 10);
    };
    T().hooks[c2] = [](const FrameMsgHdr* h, const void* a, void*) {
        return MeasureAs(h, a, 30, 10);
    };
    // The rule is kept even though nothing matches 9, so the next rule can still refer to it and
    // starts at 0 + 0 = 0. The third then starts at 0 + 30 = 30.
    FrameAddAnchorRule(parent, 9, 0x100 | 0x40, 0);             // no such child: size 0 at 0,0
    FrameAddAnchorRule(parent, 1, 0x2 | 0x4000000, 9);          // right of the missing one
    FrameAddAnchorRule(parent, 2, 0x2 | 0x4000000, 0xFFFFFFFF); // right of child 1
    Step();
    Step();
    EXPECT_FLOAT_EQ(FrameGetScreenRect(c1).x1, 0);
    EXPECT_FLOAT_EQ(FrameGetScreenRect(c2).x1, 30);
    FrameShow(c1, 0);
    FrameInvalidateLayout(parent);
    Step();
    Step();
    EXPECT_FLOAT_EQ(FrameGetScreenRect(c2).x1, 0) << "the hidden child takes no space";
}

} // namespace

TEST(FrameQueueNodes, OrderHoldsAndLeftNodesServeTheNextPass) {
    Frame frames[4];
    Frame *a = &frames[0], *b = &frames[1], *c = &frames[2], *d = &frames[3];
    FrameQueue queue;
    // The queued flag and the position live in the frame, so the queue can find, move or remove an
    // entry without searching. Both must be passed to Push and Remove together.
    auto push = [&](Frame* f) { queue.Push(f, &f->rect.queued, &f->rect.queuePos); };
    auto drain = [&] {
        std::vector<Frame*> order;
        while (!queue.Empty()) {
            Frame* f = queue.Front();
            order.push_back(f);
            // Front only looks at the entry; without this removal the loop would never end.
            queue.Remove(&f->rect.queued, &f->rect.queuePos);
            EXPECT_FALSE(f->rect.queued);
        }
        return order;
    };

    push(a);
    push(b);
    push(c);
    push(a); // a queued frame moves to the back
    queue.Remove(&c->rect.queued, &c->rect.queuePos);
    queue.Remove(&c->rect.queued, &c->rect.queuePos); // a second removal is a no-op
    push(d);
    std::set<Frame**> nodes;
    // Collects the addresses of the list nodes themselves, not of the frames. Four frames have
    // been pushed but three nodes are enough, since d can take over the one c gave up.
    for (Frame* f : {a, b, d})
        nodes.insert(&*f->rect.queuePos);
    EXPECT_EQ(nodes.size(), 3u);
    EXPECT_EQ(drain(), (std::vector<Frame*>{b, a, d}));

    // The next pass takes the three parked nodes before it makes a fourth.
    for (Frame* f : {d, c, b, a})
        push(f);
    for (Frame* f : {d, c, b})
        EXPECT_TRUE(nodes.count(&*f->rect.queuePos));
    EXPECT_FALSE(nodes.count(&*a->rect.queuePos));
    EXPECT_EQ(drain(), (std::vector<Frame*>{d, c, b, a}));
}

// Size notices ---------------------------------------------------------------------------------

// Each notification 4 a frame raises (its own message 47) and each one a child raises to it
// (message 46), in order, as "own <id>" and "child <id>".
class FrameSizeNotices : public FrameTest {
protected:
    std::vector<std::string> notices;
    std::vector<uint32_t> order; // every message id delivered, to place the notices in time

    void SetUp() override {
        FrameTest::SetUp();
        T().any = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            order.push_back(hdr->msgId);
            if (hdr->msgId != FRAME_MSG_NOTIFY && hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
                return ~0u;
            const auto* n = static_cast<const FrameNotifyMsg*>(arg);
            // The frame id in the message names the frame whose size changed, and the one in the
            // header the frame being told. They are equal for an own notice and differ for a
            // child's.
            if (n->notifyId == FRAME_NOTIFY_SIZE)
                notices.push_back((hdr->msgId == FRAME_MSG_NOTIFY ? "own " : "child ") +
                                  std::to_string(n->frameId) + " at " +
                                  std::to_string(hdr->frameId));
            return ~0u;
        };
    }
    std::string Own(uint32_t id) {
        return "own " + std::to_string(id) + " at " + std::to_string(id);
    }
    std::string Child(uint32_t id, uint32_t parent) {
        return "child " + std::to_string(id) + " at " + std::to_string(parent);
    }
    // What list > mid > top (the list and mid with style 0x200) hear once the list's size
    // changed: top is told too (its child mid has 0x200); the root's class is not logged.
    std::vector<std::string> Chain(uint32_t list, uint32_t mid, uint32_t top) {
        // The order runs from the list upward, and each frame's own notice comes before the one
        // its parent hears about it.
        return {Own(list), Child(list, mid), Own(mid), Child(mid, top), Own(top)};
    }
};

TEST_F(FrameSizeNotices, ABurstOfChildrenTellsEachAncestorOnceBeforeThePassPlacesIt) {
    // top (no 0x200) > mid (0x200) > list (0x200) > items (0x200)
    const uint32_t top = MakeAt(0, 0, 0, 400, 400);
    const uint32_t mid = MakeAt(top, 0, 0, 300, 300, FRAME_STYLE_PARENT_SIZE);
    const uint32_t list = MakeAt(mid, 0, 0, 200, 200, FRAME_STYLE_PARENT_SIZE);
    Step();
    notices.clear();

    std::vector<uint32_t> items;
    for (int n = 0; n < 5; ++n)
        items.push_back(MakeAt(list, 0, 20.0f * n, 100, 20, FRAME_STYLE_PARENT_SIZE));
    FrameDestroy(items[1]);
    FrameDestroy(items[3]);
    EXPECT_TRUE(notices.empty()) << "the ancestors wait for the pass";

    // A direct call is answered at once; its parent's own notice still waits.
    FrameNotifySizeChanged(items[0]);
    EXPECT_EQ(notices, (std::vector<std::string>{Own(items[0]), Child(items[0], list)}));
    notices.clear();

    order.clear();
    Step();
    // Children before parents, each once.
    EXPECT_EQ(notices, Chain(list, mid, top));
    const auto firstPlacing = std::find_if(order.begin(), order.end(), [](uint32_t id) {
        return id == FRAME_MSG_LAYOUT || id == FRAME_MSG_AFTER_LAYOUT || id == FRAME_MSG_MEASURE;
    });
    // Searches from the back, so the position has to be converted before it can be compared with a
    // forward index: for an entry at index 4 of 6, rend - it is 5, and subtracting 1 gives 4.
    const auto lastNotice = std::find(order.rbegin(), order.rend(), FRAME_MSG_CHILD_NOTIFY);
    ASSERT_NE(firstPlacing, order.end());
    ASSERT_NE(lastNotice, order.rend());
    EXPECT_LT(order.rend() - lastNotice - 1, firstPlacing - order.begin())
        << "every notice comes before the pass places a frame";
    EXPECT_EQ(Rect(FrameGetScreenRect(items[4])), "0,80,100,100");

    notices.clear();
    Step();
    EXPECT_TRUE(notices.empty()) << "a notice is given once, not at every pass";
}

TEST_F(FrameSizeNotices, ChangesDuringThePassAndFramesGoneWhileWaiting) {
    const uint32_t top = MakeAt(0, 0, 0, 400, 400);
    const uint32_t mid = MakeAt(top, 0, 0, 300, 300, FRAME_STYLE_PARENT_SIZE);
    const uint32_t list = MakeAt(mid, 0, 0, 200, 200, FRAME_STYLE_PARENT_SIZE);
    Step();

    // A frame destroyed while its notice waits is skipped, and so is a frame under its id.
    const uint32_t doomed = MakeAt(list, 0, 0, 50, 50, FRAME_STYLE_PARENT_SIZE);
    // Having a child with the style is what makes doomed owe a notice of its own, which is still
    // waiting when the frame is destroyed.
    MakeAt(doomed, 0, 0, 10, 10, FRAME_STYLE_PARENT_SIZE);
    FrameDestroy(doomed);
    IFrameRecycleIds();
    std::vector<uint32_t> later;
    // These frames lack the style, so they cause no notices. Any own notice under one of their ids
    // would have to be the destroyed frame's, delivered to the wrong one.
    for (int n = 0; n < 4; ++n)
        later.push_back(MakeAt(list, 0, 0, 10, 10));
    ASSERT_NE(std::find(later.begin(), later.end(), doomed), later.end()) << "its id is reused";
    notices.clear();
    Step();
    EXPECT_EQ(notices, Chain(list, mid, top));
    for (uint32_t id : later)
        EXPECT_EQ(std::count(notices.begin(), notices.end(), Own(id)), 0) << id;

    // Without a pass (a window that does not render) frames made and destroyed while their
    // notices wait do not pile up.
    for (int n = 0; n < 2000; ++n) {
        const uint32_t row = MakeAt(list, 0, 0, 50, 50, FRAME_STYLE_PARENT_SIZE);
        MakeAt(row, 0, 0, 10, 10, FRAME_STYLE_PARENT_SIZE);
        FrameDestroy(row);
    }
    // Each of the 2000 rounds leaves a notice waiting for a row that is already gone, so a bound
    // of 200 holds only if stale entries are dropped without a pass.
    EXPECT_LT(IFrameSizeNoticeEntries(), 200u);
    Step();

    // A child made while the list is laid out: its ancestors hear of it, and the new
    // child is placed, in the same pass.
    uint32_t made = 0;
    T().hooks[list] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        // The made check limits this to one child; otherwise every further layout of the list
        // would add another.
        if (hdr->msgId == FRAME_MSG_LAYOUT && !made)
            made = MakeAt(list, 5, 5, 30, 30, FRAME_STYLE_PARENT_SIZE);
        return ~0u;
    };
    FrameInvalidateLayout(list);
    notices.clear();
    Step();
    ASSERT_NE(made, 0u);
    EXPECT_EQ(notices, Chain(list, mid, top));
    EXPECT_EQ(Rect(FrameGetScreenRect(made)), "5,5,35,35");
}
