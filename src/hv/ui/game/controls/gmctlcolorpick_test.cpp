/*
 * Checks the picker at two levels. The grid placement and the spring step are plain functions, so
 * they are tested with numbers worked out by hand. The rest builds real pickers under a parent
 * frame, sends them messages, clicks and mouse moves, and reads back the checked swatches, the
 * notifications, the drawn layers and the depths. Marker, depth and drawn size change in a
 * swatch's paint, so tests of those must advance the view before looking.
 */
#include "hv/ui/game/controls/gmctlcolorpick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/const/constcolor.h"
#include "hv/const/constdye.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmctlcolorpick_test {

namespace {

TEST(GmCtlColorPick, LayoutFillsRowsFromTheTopWithSquareCells) {
    struct Case {
        uint32_t count, rows;
        float width, height;
        uint32_t index;
        uint32_t columns;
        float size;
        FrameRectF rect;
    } cases[] = {
        // 16 in 4 rows: a 4 x 4 grid; swatch 0 top left, swatch 15 bottom right.
        {16, 4, 128, 128, 0, 4, 32, {0, 96, 32, 128}},
        {16, 4, 128, 128, 15, 4, 32, {96, 0, 128, 32}},
        // 8 in 1 row: cells of the smaller of W / 8 and H.
        {8, 1, 200, 20, 7, 8, 20, {140, 0, 160, 20}},
        {8, 1, 80, 64, 3, 8, 10, {30, 54, 40, 64}},
        // 10 in 3 rows: 4 columns, the last row holds two.
        {10, 3, 90, 90, 9, 4, 22.5f, {22.5f, 22.5f, 45, 45}},
        // The creation screen's dye slot: 8 in 2 rows in 228 x 64.
        {8, 2, 228, 64, 5, 4, 32, {32, 0, 64, 32}},
    };
    // The last case by hand: 8 in 2 rows gives 4 columns, and the size is min(228 / 4, 64 / 2) =
    // 32. Index 5 is column 1, row 1, so x = 32 and y = 64 - 2 * 32 = 0.
    for (const Case& c : cases) {
        GmCtlColorPickCell cell = {};
        ASSERT_TRUE(GmCtlColorPickPlace(c.count, c.rows, c.width, c.height, c.index, &cell));
        EXPECT_EQ(cell.columns, c.columns) << c.count << " in " << c.rows;
        EXPECT_FLOAT_EQ(cell.size, c.size) << c.count << " in " << c.rows;
        EXPECT_FLOAT_EQ(cell.rect.x1, c.rect.x1) << c.count << " swatch " << c.index;
        EXPECT_FLOAT_EQ(cell.rect.y1, c.rect.y1) << c.count << " swatch " << c.index;
        EXPECT_FLOAT_EQ(cell.rect.x2, c.rect.x2) << c.count << " swatch " << c.index;
        EXPECT_FLOAT_EQ(cell.rect.y2, c.rect.y2) << c.count << " swatch " << c.index;
    }
    GmCtlColorPickCell cell = {};
    EXPECT_FALSE(GmCtlColorPickPlace(8, 2, 0, 64, 0, &cell)) << "no width: nothing is placed";
    EXPECT_FALSE(GmCtlColorPickPlace(8, 2, 100, -1, 0, &cell)) << "no height";
    // Zero rows must be refused before the column count is worked out, as that divides by rows.
    EXPECT_FALSE(GmCtlColorPickPlace(8, 0, 100, 100, 0, &cell)) << "no rows";
}

// At 1/60 s steps the critically damped spring settles within a few tenths of a second and
// never overshoots its target, growing or shrinking.
TEST(GmCtlColorPick, SwatchScaleSpringsToItsTargetWithoutOvershoot) {
    GmCtlColorSwatchSpring spring;
    spring.target = GM_CTL_COLOR_SWATCH_SCALE_HIGHLIGHT;
    float last = spring.current;
    // Started without velocity, n steps leave a distance of e^n * 0.15 * (1 + n * x), which keeps
    // its sign, hence no overshoot. With e = 0.642 and x = 0.444, 18 steps leave about 0.0005,
    // well inside the 0.005 allowed below.
    for (int step = 0; step < 18; ++step) { // 0.3 s
        GmCtlColorSwatchStep(&spring, 1.0f / 60);
        EXPECT_GE(spring.current, last) << "growing, step " << step;
        EXPECT_LE(spring.current, GM_CTL_COLOR_SWATCH_SCALE_HIGHLIGHT) << "step " << step;
        last = spring.current;
    }
    EXPECT_NEAR(spring.current, 1.0f, 0.005f);
    // The spring is not reset: the way back starts from the small distance and velocity that
    // growing left.
    spring.target = GM_CTL_COLOR_SWATCH_SCALE_REST;
    for (int step = 0; step < 18; ++step) {
        GmCtlColorSwatchStep(&spring, 1.0f / 60);
        EXPECT_LE(spring.current, last) << "shrinking, step " << step;
        EXPECT_GE(spring.current, GM_CTL_COLOR_SWATCH_SCALE_REST) << "step " << step;
        last = spring.current;
    }
    EXPECT_NEAR(spring.current, 0.85f, 0.005f);
    // One step from rest with a 0.075 s smoothing time: the closed form by hand.
    GmCtlColorSwatchSpring one;
    one.target = 1.0f;
    GmCtlColorSwatchStep(&one, 1.0f / 60);
    // In numbers: x = 0.444, e = 0.642 and k = -0.0667, so the scale lands near 0.861 and the
    // velocity near 1.141.
    const float w = 2 / 0.075f, x = w / 60, e = 1 / (1 + x + x * x * (0.5f + x / 6));
    const float k = (0 + w * -0.15f) / 60;
    EXPECT_NEAR(one.current, 1.0f + e * (-0.15f + k), 1e-6f);
    EXPECT_NEAR(one.velocity, e * (0 - w * k), 1e-5f);
}

// Gives the tests a 1024 x 768 parent, a way to build pickers in it, and readers for what the
// swatches show.
class GmCtlColorPickTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_game = MakeParent(0, 0, 0, 1024, 768);
    }
    // The size comes from the whole division count / rows, so 32-unit cells fill the picker
    // exactly when rows divides count, as with 8 in 2 rows: 128 x 64. The closing Advance lets
    // layout and paint run before a test looks.
    uint32_t MakePicker(const uint32_t* colors, uint32_t count, uint32_t rows, uint32_t selected,
                        bool guild = false, bool firstEmpty = false) {
        const GmCtlColorPickCreate create = {colors, guild, firstEmpty, count, rows, selected};
        const uint32_t picker = FrameCreate(m_game, 0, 7, GmCtlColorPickProc,
                                            reinterpret_cast<uintptr_t>(&create), u"Colors");
        FrameSetRect(picker, {100, 100}, {float(count / rows) * 32, float(rows) * 32});
        Advance();
        return picker;
    }
    // Returns the whole list and not just the first hit, so two swatches checked at once would
    // fail a comparison.
    static std::vector<uint32_t> Checked(uint32_t picker, uint32_t count) {
        std::vector<uint32_t> checked;
        for (uint32_t i = 0; i < count; ++i)
            if (CtlBtnIsChecked(FrameGetChild(picker, i)))
                checked.push_back(i);
        return checked;
    }
    // A layer past the end of the list counts as empty, since a frame that drew nothing there may
    // have no such layer.
    static size_t LayerSize(uint32_t frame, uint32_t layer) {
        const auto& layers = FrameLookup(frame)->content.layers;
        return layer < layers.size() ? layers[layer].size() : 0;
    }
    static std::vector<uint32_t> Dyes() {
        std::vector<uint32_t> dyes;
        for (uint32_t i = 0; i < 8; ++i)
            dyes.push_back(ConstDyeGet(i));
        return dyes;
    }
    uint32_t m_game = 0;
};

TEST_F(GmCtlColorPickTest, CreationSelectsTheGivenIndexOrNone) {
    const std::vector<uint32_t> dyes = Dyes();
    const uint32_t none = MakePicker(dyes.data(), 8, 2, GM_CTL_COLOR_PICK_NONE);
    EXPECT_TRUE(Checked(none, 8).empty()) << "index -1 checks no swatch";
    EXPECT_EQ(FrameSendMsg(none, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, nullptr),
              GM_CTL_COLOR_PICK_NONE);
    // Both pickers use child code 7 under the same parent, so the first has to go before the
    // second is made.
    FrameDestroy(none);
    const uint32_t third = MakePicker(dyes.data(), 8, 2, 3);
    EXPECT_EQ(Checked(third, 8), std::vector<uint32_t>{3});
    EXPECT_EQ(FrameSendMsg(third, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, nullptr), 3u);
    // The swatches sit in two rows of four cells of 32 from the top.
    FramePoint pos = {}, size = {};
    // Swatch 5 is column 1, row 1 of the 128 x 64 picker: x = 32, y = 64 - 64 = 0.
    FrameGetRect(FrameGetChild(third, 5), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x, 32);
    EXPECT_EQ(pos.y, 0);
    EXPECT_EQ(size.x, 32);
}

TEST_F(GmCtlColorPickTest, TheFirstSwatchCanBeEmptyAndDrawsOnlyItsFrame) {
    const std::vector<uint32_t> dyes = Dyes();
    // Swatch 0 is both empty and selected, so one picker shows that emptiness drops the colour but
    // not the marker or the raised depth.
    const uint32_t picker = MakePicker(dyes.data(), 8, 1, 0, false, true);
    Advance();
    const uint32_t empty = FrameGetChild(picker, 0), full = FrameGetChild(picker, 1);
    EXPECT_EQ(LayerSize(empty, GM_CTL_COLOR_SWATCH_LAYER_COLOR), 0u) << "no colour";
    EXPECT_EQ(LayerSize(empty, GM_CTL_COLOR_SWATCH_LAYER_FRAME), 1u) << "its frame";
    EXPECT_EQ(LayerSize(full, GM_CTL_COLOR_SWATCH_LAYER_COLOR), 1u);
    EXPECT_EQ(LayerSize(full, GM_CTL_COLOR_SWATCH_LAYER_FRAME), 1u);
    // The checked swatch shows its marker and draws on top; the others rest below.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(empty, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(full, 0)));
    EXPECT_EQ(FrameLookup(empty)->depth, 1);
    EXPECT_EQ(FrameLookup(full)->depth, 0);
}

TEST_F(GmCtlColorPickTest, SelectingReplacingAndClickingKeepOneSwatchChecked) {
    const std::vector<uint32_t> dyes = Dyes();
    const uint32_t picker = MakePicker(dyes.data(), 8, 2, 1);
    const uint32_t select = 6;
    // Selecting by message goes through a click on the swatch, which is why the picker is expected
    // to send its chosen notification.
    FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_SELECT, &select, nullptr);
    Advance();
    EXPECT_EQ(Checked(picker, 8), std::vector<uint32_t>{6});
    EXPECT_EQ(NotesOf(picker), std::vector<uint32_t>{GM_CTL_COLOR_PICK_NOTIFY_CHOSEN});
    // Message 72: the same count of new colours and a new index.
    std::vector<uint32_t> again(dyes.rbegin(), dyes.rend());
    GmCtlColorPickSetColors(picker, again.data(), 2);
    EXPECT_EQ(Checked(picker, 8), std::vector<uint32_t>{2});
    EXPECT_EQ(FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, nullptr), 2u);
    // A click on swatch 4 (row 1, column 0) tells the parent and becomes the selection: the
    // next colour change unchecks it instead of leaving two swatches checked.
    m_notes.clear();
    FrameSendMsg(FrameGetChild(picker, 4), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, GM_CTL_COLOR_PICK_NOTIFY_CHOSEN);
    EXPECT_EQ(m_notes[0].param1, 4u);
    EXPECT_EQ(FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, nullptr), 4u);
    // The check has to move from 4, which was set by the click and not by a message, to 7.
    GmCtlColorPickSetColors(picker, dyes.data(), 7);
    EXPECT_EQ(Checked(picker, 8), std::vector<uint32_t>{7});
}

TEST_F(GmCtlColorPickTest, SelectingPastTheCountIsFatal) {
    const std::vector<uint32_t> dyes = Dyes();
    const uint32_t picker = MakePicker(dyes.data(), 8, 2, 0);
    // 8 is the first index past the end. The death test runs the send in a child process, so this
    // process goes on.
    const uint32_t index = 8;
    EXPECT_DEATH(FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_SELECT, &index, nullptr),
                 "colorIndex < m_colorCount");
}

// A hovered swatch grows to full size and shrinks back once the mouse leaves.
TEST_F(GmCtlColorPickTest, HoverGrowsASwatchAndLeavingLetsItSettle) {
    const std::vector<uint32_t> dyes = Dyes();
    // With nothing selected, hovering is the one reason left for this swatch to grow.
    const uint32_t picker = MakePicker(dyes.data(), 8, 1, GM_CTL_COLOR_PICK_NONE);
    const uint32_t swatch = FrameGetChild(picker, 2);
    auto drawnWidth = [&] {
        const auto& layers = FrameLookup(swatch)->content.layers;
        EXPECT_FALSE(layers.size() <= GM_CTL_COLOR_SWATCH_LAYER_FRAME ||
                     layers[GM_CTL_COLOR_SWATCH_LAYER_FRAME].empty());
        return uictltest::Describe(layers[GM_CTL_COLOR_SWATCH_LAYER_FRAME][0]).rect;
    };
    const FrameRectF rest = drawnWidth();
    const FrameRectF screen = FrameGetScreenRect(swatch);
    const FramePoint units = FrameGetScreenSize();
    // The centre of the swatch is converted from the screen's own units to the 1024 x 768 range
    // that MoveTo is given.
    MoveTo((screen.x1 + screen.x2) / 2 * 1024 / units.x,
           (screen.y1 + screen.y2) / 2 * 768 / units.y);
    // The size follows the spring over many ticks, so a single advance would not show the full
    // growth.
    for (int i = 0; i < 30; ++i)
        Advance();
    const FrameRectF grown = drawnWidth();
    EXPECT_GT(grown.x2 - grown.x1, rest.x2 - rest.x1) << "hovered: the swatch grows";
    EXPECT_EQ(FrameLookup(swatch)->depth, 1);
    // The picker spans x from 100 to 356, so x = 1000 is well clear of the swatches.
    MoveTo(1000, 10);
    for (int i = 0; i < 30; ++i)
        Advance();
    const FrameRectF settled = drawnWidth();
    EXPECT_NEAR(settled.x2 - settled.x1, rest.x2 - rest.x1, 0.5f);
    EXPECT_EQ(FrameLookup(swatch)->depth, 0);
}

} // namespace

} // namespace gmctlcolorpick_test
