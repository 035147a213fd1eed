// The anchor's screen test, the box kept inside the game view, floater fades and splines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/ui/game/agenttext/atbase.h"
#include "hv/ui/game/agenttext/atfloat.h"
#include "hv/ui/game/agenttext/atmodelfloat.h"
#include "hv/ui/game/agenttext/atmodelnumber.h"
#include "hv/ui/game/agenttext/atmonolog.h"

// The range is tested after the division by w: {-2, 2, 2} becomes (-1, 1), a corner and still
// shown, while {0, -2.1, 2} becomes y = -1.05 and is out. A negative w fails whatever x and y are.
TEST(AtBase, ThePointIsOnTheScreenUpToItsEdges) {
    struct Case {
        float p[3];
        bool shown;
    } cases[] = {{{0, 0, 1}, true},   {{1, 1, 1}, true},  {{1.01f, 0, 1}, false},
                 {{0, 0, -1}, false}, {{-2, 2, 2}, true}, {{0, -2.1f, 2}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(AtOnScreen(c.p), c.shown) << c.p[0] << "," << c.p[1] << "," << c.p[2];
}

// The last case starts at -100 to 1100; its right edge is 101 past 999, so both edges move left by
// 101, to -201 and 999. The left edge is not corrected afterwards, which keeps the width at 1200.
TEST(AtBase, BoxesStayInsideTheViewSideways) {
    const float offset[2] = {0, -15};
    struct Case {
        float anchorX, w, width;
        float left, right;
    } cases[] = {
        {500, 100, 1000, 450, 550},   // in the middle: centred
        {980, 100, 1000, 899, 999},   // near the right edge: ends at W - 1
        {10, 100, 1000, 1, 101},      // near the left edge: starts at 1
        {500, 1200, 1000, -201, 999}, // wider than the view: pushed left past 0
    };
    for (const Case& c : cases) {
        const float anchor[2] = {c.anchorX, 300};
        float box[4];
        AtPlaceBox(anchor, offset, c.w, 20, c.width, box);
        EXPECT_EQ(box[0], c.left) << c.anchorX;
        EXPECT_EQ(box[2], c.right) << c.anchorX;
        EXPECT_EQ(box[1], 300 - 10 - 15) << "not limited vertically";
        EXPECT_EQ(box[3], 300 + 10 - 15);
    }
}

// Both ends of the hold belong to it, so 0.25 and 0.75 give full alpha on the slow row. Halfway
// through a fade the value is 127.5, which lround takes away from zero to 128; on the fast row
// that point is 0.75, because its fade-out already starts at 0.5.
TEST(AtFloat, FloatingTextsFadeInHoldAndFadeOut) {
    const AtFloatSpeed& slow = AtFloatGetSpeed(1);
    const AtFloatSpeed& fast = AtFloatGetSpeed(0);
    struct Case {
        const AtFloatSpeed* row;
        float p;
        uint32_t alpha;
    } cases[] = {{&slow, 0, 0},       {&slow, 0.125f, 128}, {&slow, 0.25f, 255},
                 {&slow, 0.75f, 255}, {&slow, 0.875f, 128}, {&slow, 1, 0},
                 {&fast, 0.05f, 255}, {&fast, 0.75f, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(AtFloatAlpha(*c.row, c.p), c.alpha) << c.p;
    EXPECT_FLOAT_EQ(slow.limit / slow.speed, 2.0f) << "a slow text rises for 2 s";
    EXPECT_FLOAT_EQ(fast.limit / fast.speed, 1.25f);
}

// Times outside the points hold the nearest end value, a single point is constant and an empty
// curve gives 0. The last case works out to 20.625, against 20 for the straight line, so it tells
// smooth evaluation from linear.
TEST(AtModelFloat, SplinesEvaluateLinearSmoothAndAtTheirEnds) {
    const AtSplinePoint line[] = {{0, 0}, {1, 10}, {2, 30}};
    const AtSplinePoint one[] = {{0.5f, 7}};
    const AtSplinePoint flat[] = {{0, 4}, {1, 4}, {2, 4}};
    struct Case {
        const AtSplinePoint* points;
        uint32_t count;
        float t;
        bool smooth;
        float value;
    } cases[] = {
        {line, 3, 0.5f, false, 5},
        {line, 3, 1.5f, false, 20},
        {line, 3, -1, false, 0},
        {line, 3, 3, false, 30},
        {one, 1, 0, true, 7},
        {one, 1, 9, true, 7},
        {line, 0, 1, false, 0},
        {flat, 3, 1.3f, true, 4},
        {line, 3, 1, true, 10},
        // Catmull-Rom between 10 and 30 with neighbours 0 and 30 (the end repeated).
        {line, 3, 1.5f, true,
         10 + 0.5f * (15 + 0.5f * ((60 + 0 - (50 + 30) / 2.0f) + 0.5f * (30 + 30 - 0 - 90) / 2))},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AtSplineEval(c.points, c.count, c.t, c.smooth), c.value, 1e-5f) << c.t;
    // The built-in curves are set up here, as AtStartup does it, before their durations and values
    // are read.
    AtSplinesInit();
    for (uint32_t s = 0; s < FLOATER_SPLINES; ++s)
        EXPECT_FLOAT_EQ(AtSplineDuration(s), 1.25f) << s;
    // 0.625 is half of the 1.25 duration, and the height expected there is the mean of 42.102146
    // and 150, about 96.05.
    EXPECT_NEAR(AtSplineEvalCurve(AtGetSpline(0).height, 0.625f), (42.102146f + 150) / 2, 1e-4f);
}

// Cell 10 is the minus sign and cell 11 the plus sign; zero has neither. Only the five lowest
// digits are kept, so 123456 comes out as plus 23456.
TEST(AtModelNumber, NumbersAreGlyphRunsWithTheirSign) {
    struct Case {
        int32_t value;
        std::vector<uint32_t> cells;
    } cases[] = {{0, {0}},
                 {-5, {10, 5}},
                 {12345, {11, 1, 2, 3, 4, 5}},
                 {123456, {11, 2, 3, 4, 5, 6}},
                 {-100, {10, 1, 0, 0}}};
    for (const Case& c : cases) {
        AtDigits d;
        AtBuildDigits(c.value, &d);
        ASSERT_EQ(d.count, c.cells.size()) << c.value;
        EXPECT_EQ(std::vector<uint32_t>(d.cells, d.cells + d.count), c.cells) << c.value;
        // Each glyph advances 16 units and the run is centred on 0: six cells are 96 wide and
        // start at -48.
        EXPECT_EQ(d.size[0], 16.0f * d.count);
        EXPECT_EQ(d.originX, -8.0f * d.count);
        // The last glyph's cell in the 4 x 4 grid, reading order from the top.
        const uint32_t last = c.cells.back();
        // Four vertices belong to each glyph, so this is the first one of the last glyph. For cell
        // 5 the column is 1 and the row 1: vertex 2 has u and v of 0.25, and vertex 0 has the
        // cell's other v edge, 0.5.
        const AtDigitVertex* q = d.vertices + 4 * (d.count - 1);
        EXPECT_FLOAT_EQ(q[2].uv[0], float(last % 4) * 0.25f) << c.value;
        EXPECT_FLOAT_EQ(q[2].uv[1], float(last / 4) * 0.25f) << c.value;
        EXPECT_FLOAT_EQ(q[0].uv[1], float(last / 4) * 0.25f + 0.25f);
        EXPECT_FLOAT_EQ(q[1].position[0] - q[0].position[0], 32) << "glyphs overlap by half";
        // Six indices per glyph, the last one naming the glyph's last vertex: with six glyphs,
        // index 35 holds 23.
        EXPECT_EQ(d.indices[6 * d.count - 1], 4 * d.count - 1);
    }
}

// In style 0 a positive value gives material 0 whatever the source, and the others depend on it:
// allegiance 3 gives 3, allegiances 1 and 2 give 4, and an invalid source gives 3 even with
// allegiance 1. Zero goes with the negative values. The rows with another style give 1 for a
// positive and 2 for a negative value, although their source is valid with allegiance 1.
TEST(AtModelNumber, MaterialsBySignSourceAndStyle) {
    struct Case {
        uint32_t style;
        int32_t value;
        bool valid;
        uint32_t allegiance;
        uint32_t material;
    } cases[] = {{0, 25, false, 0, 0}, {0, 25, true, 3, 0},   {0, -25, true, 3, 3},
                 {0, -25, true, 1, 4}, {0, -25, false, 1, 3}, {0, 0, true, 2, 4},
                 {2, 25, true, 1, 1},  {7, -3, true, 1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(AtNumberMaterial(c.style, c.value, c.valid, c.allegiance), c.material)
            << c.style << "," << c.value << "," << c.valid << "," << c.allegiance;
}

// The result is a product of factors. Preferences 0, 50 and 100 give 0.7, 1.1 and 1.5; a font
// scale of 2 halves the result, while 0.5 leaves it alone. The third argument is a squared
// distance: 0 adds a factor of 1.1, and a negative one means there is none to apply.
TEST(AtModelFloat, TheBaseScaleFollowsFontPreferenceAndDistance) {
    EXPECT_FLOAT_EQ(AtFloaterBaseScale(1, 100, 0), 1.5f * 1.1f);
    EXPECT_FLOAT_EQ(AtFloaterBaseScale(1, 0, -1), 0.7f) << "no agent: no distance factor";
    EXPECT_FLOAT_EQ(AtFloaterBaseScale(1, 100, 3000.0f * 3000.0f), 0.5f) << "raised to 0.5";
    EXPECT_FLOAT_EQ(AtFloaterBaseScale(2, 100, -1), 0.75f) << "a larger font: smaller";
    EXPECT_FLOAT_EQ(AtFloaterBaseScale(0.5f, 50, -1), 1.1f) << "never above 1 for the font";
}

// A malformed bracket ends the search for links, so the well-formed pair after it stays untouched
// as well. Shortening starts at 32 characters and leaves 31: the first 28 and three dots. A text
// of exactly 31 is kept whole.
TEST(AtMonolog, TextsLoseLinkDetailsAndParagraphTagsAndShorten) {
    struct Case {
        const char16_t* in;
        bool shorten;
        const char16_t* out;
    } cases[] = {
        {u"take [Sword;123] now", false, u"take [Sword] now"},
        {u"[a;b] and [c;d]", false, u"[a] and [c]"},
        {u"[;x] [a;b]", false, u"[;x] [a;b]"}, // a bracket right before the semicolon ends it
        {u"[a;] [b;c]", false, u"[a;] [b;c]"}, // a semicolon right before the bracket too
        {u"[a;b", false, u"[a;b"},
        {u"<p><p>two words", false, u"two words"},
        {u"<b>bold<p>x", false, u"<b>bold<p>x"}, // another tag first: all stays
        {u"one<p>two", false, u"onetwo"},
        {u"1234567890123456789012345678901", true, u"1234567890123456789012345678901"},
        {u"12345678901234567890123456789012", true, u"1234567890123456789012345678..."},
        {u"12345678901234567890123456789012", false, u"12345678901234567890123456789012"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        AtCleanText(&text, 0, c.shorten);
        EXPECT_EQ(text, c.out) << std::string(text.begin(), text.end());
    }
    // Ten characters are shown for 1.75 seconds.
    EXPECT_FLOAT_EQ(AtDisplaySeconds(u"0123456789"), 1.75f);
}

// The tail is the anchor's distance from the balloon's left edge less 4, kept between 4 and width
// - 12. So 150 - 100 - 4 gives 46, 102 gives -2 and is raised to 4, and 300 gives 196 and is
// lowered to 88.
TEST(AtMonolog, TheTailStaysInsideTheBalloon) {
    struct Case {
        float anchorX, frameX, boxWidth, width, tail;
    } cases[] = {{150, 100, 100, 100, 46}, // over the anchor, 4 units left of it
                 {90, 100, 100, 100, 4},   // the anchor left of the balloon
                 {300, 100, 100, 100, 88}, // right of it: width - 12
                 {102, 100, 100, 100, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(AtBalloonTail(c.anchorX, c.frameX, c.boxWidth, c.width), c.tail) << c.anchorX;
}
