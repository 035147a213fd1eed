/*
 * Checks the progress bars on two levels. The shared geometry and timing helpers are called
 * directly and compared with numbers worked out by hand. The frame procedures run on real frames:
 * a test sends messages, calls Step to let time pass and the frame paint, then compares what a
 * layer holds. The fixture puts a counting device in place of the real tinting and rotating, and
 * its counts live in one shared object that is reset before each test.
 */
#include "hv/ui/controls/uictlprogress.h"

#include <string>
#include <vector>

#include "hv/const/constcolor.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uictlprogress_test {

namespace {

using namespace uictltest;

// A 100-unit bar over a 10-texel piece whose filled side ends at texel 4 and empty side
// starts at texel 6: the edge span is 2 wide and the piece covers E1 - 4 .. E2 + 4.
TEST(UiProgressFill, PieceSitsAtTheValueAndOuterColumnsStretch) {
    // The u range 0.25 to 0.75 spans 10 texels, so one texel is 0.05 of u. Texels 4 and 6 bound
    // the edge, which leaves 4 texels of piece on either side of it.
    const UiProgressFillPiece piece = {0.25f, 0.5f, 0.75f, 1.0f, 10, 16, 4, 6};
    const FrameRectF rect = {0, 0, 100, 10};
    // Expected columns from left to right. A piece end that falls outside the bar is cut at the
    // bar's edge and its u moves in by the same number of texels.
    struct Case {
        float fraction;
        std::vector<float> xs; // column positions
        std::vector<float> us; // u at each column
    } cases[] = {
        // E = round(0.5 * 98) = 49: piece 45..55 inside the bar, both outer quads.
        {0.5f, {0, 45, 55, 100}, {0.25f, 0.25f, 0.75f, 0.75f}},
        // E = 0: the piece starts left of the bar, so only the middle and right quads.
        {0, {0, 6, 100}, {0.25f + 0.5f * 4 / 10, 0.75f, 0.75f}},
        // E = 98: the piece runs past the right edge.
        {1, {0, 94, 100}, {0.25f, 0.25f, 0.25f + 0.5f * 6 / 10}},
        {2, {0, 94, 100}, {0.25f, 0.25f, 0.25f + 0.5f * 6 / 10}}, // clamped to full
    };
    // The edge span takes 2 of the 100 units, so its left side E runs from 0 to 98. The piece
    // covers E - 4 to E + 6: at E = 98 that is 94 to 104, cut at 100, which is 6 texels into the
    // piece and gives u = 0.55.
    for (const Case& c : cases) {
        FrameVertex vertices[UI_PROGRESS_FILL_MAX_VERTICES];
        uint16_t indices[UI_PROGRESS_FILL_MAX_INDICES];
        uint32_t indexCount = 0;
        const uint32_t count =
            UiProgressFillMesh(rect, c.fraction, piece, vertices, indices, &indexCount);
        // Each column has a top and a bottom vertex, and each gap between columns is one quad of 6
        // indices. Four columns give 8 vertices and 18 indices, exactly the two array limits;
        // three give 6 and 12.
        ASSERT_EQ(count, 2 * c.xs.size()) << "fraction " << c.fraction;
        EXPECT_EQ(indexCount, 6 * (c.xs.size() - 1));
        for (size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_FLOAT_EQ(vertices[2 * i].x, c.xs[i])
                << "fraction " << c.fraction << " col " << i;
            EXPECT_FLOAT_EQ(vertices[2 * i].u, c.us[i])
                << "fraction " << c.fraction << " col " << i;
            // Even vertices are the top ones. The frame's y grows upward while v grows downward,
            // so y 10 pairs with v 0.5 and y 0 with v 1.
            EXPECT_FLOAT_EQ(vertices[2 * i].y, 10) << "top";
            EXPECT_FLOAT_EQ(vertices[2 * i].v, 0.5f) << "the region's top v at the top";
            EXPECT_FLOAT_EQ(vertices[2 * i + 1].y, 0);
            EXPECT_FLOAT_EQ(vertices[2 * i + 1].v, 1.0f);
        }
        // An index at or past the returned count would read a vertex that was not filled in for
        // this fraction.
        for (uint32_t i = 0; i < indexCount; ++i)
            EXPECT_LT(indices[i], count);
    }
}

// The first argument of UiProgressSmooth is the time left, not the time passed, so the result
// rises from 0 to 1 as that argument falls.
TEST(UiProgressTiming, SmoothstepFadesBlendAndTheSpringSettles) {
    EXPECT_FLOAT_EQ(UiProgressSmooth(0.5f, 0.5f), 0);
    EXPECT_FLOAT_EQ(UiProgressSmooth(0.25f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(UiProgressSmooth(0, 0.5f), 1);
    EXPECT_FLOAT_EQ(UiProgressSmooth(3, 0), 1) << "no duration: done";
    // At 0.5 s left the old colour shows, at 0 the new one.
    EXPECT_EQ(UiProgressBlend(0xFF000000, 0x80FFFFFF, 1), 0xFF000000u);
    EXPECT_EQ(UiProgressBlend(0xFF000000, 0x80FFFFFF, 0), 0x80FFFFFFu);
    // Half way through, each channel is the mean, rounded up from a half: alpha (255 + 128) / 2 =
    // 191.5 gives 0xC0, and colour (0 + 255) / 2 = 127.5 gives 0x80.
    EXPECT_EQ(UiProgressBlend(0xFF000000, 0x80FFFFFF, 1 - UiProgressSmooth(0.25f, 0.5f)),
              0xC0808080u);

    float amount = 1, velocity = 0;
    UiProgressSpring(&amount, &velocity, 0, 0.1f);
    // w = 4, x = 0.4: e = 1 / (1 + 0.4 + 0.08 + 0.010667); t = 0.4; amount = 1.4 e.
    EXPECT_NEAR(amount, 1.4f / 1.490667f, 1e-5f);
    // The step's new speed is (0 - w * t) * e with w = 4 and t = 0.4, so -1.6 e; the minus sign
    // means the amount is falling toward the target 0.
    EXPECT_NEAR(velocity, -1.6f / 1.490667f, 1e-5f);
    // Sixty steps of 1/30 s follow the single 0.1 s step, so the spring is also tried with a
    // different step length while it carries its own velocity along.
    for (int i = 0; i < 60; ++i)
        UiProgressSpring(&amount, &velocity, 0, 1 / 30.0f);
    EXPECT_NEAR(amount, 0, 0.01f) << "two seconds settle the flash";
    EXPECT_GE(amount, 0) << "critically damped: no overshoot";
}

// The colour decides the source only for skin 5 in these cases: colour 0 gives 10 and colour 7
// gives 17, that is 10 + colorId. Skins 7 and 8 land one above their own number, and skins 4 and 9
// have no source.
TEST(UiProgressStat, SkinAndTeamColourChooseTheFill) {
    const struct {
        uint32_t skin, colorId, source;
    } cases[] = {{0, 8, 0},  {6, 8, 6},  {7, 8, 8},  {8, 8, 9},
                 {9, 8, 18}, {5, 0, 10}, {5, 7, 17}, {4, 3, 18}};
    for (const auto& c : cases)
        EXPECT_EQ(UiProgressStatSource(c.skin, c.colorId), c.source)
            << "skin " << c.skin << " colour " << c.colorId;
}

// The sign of the count picks the side and its size the number of arrows. With a 20-wide text the
// first arrow starts at 50 + 20 / 2 = 60 and the next one arrow width on, at 70; a height of 16 in
// a 20-high bar leaves 2 below.
TEST(UiProgressArrows, RisingRightOfTheTextFallingLeftStoppingAtTheEdge) {
    const FrameRectF rect = {0, 0, 100, 20};
    FrameRectF out[UI_PROGRESS_MAX_ARROWS];
    // Height 16: arrows 10 wide; the middle is 50.
    ASSERT_EQ(UiProgressArrowRects(rect, 2, 16, 20, out, UI_PROGRESS_MAX_ARROWS), 2u);
    EXPECT_FLOAT_EQ(out[0].x1, 60) << "half the text width right of the middle";
    EXPECT_FLOAT_EQ(out[1].x1, 70);
    EXPECT_FLOAT_EQ(out[0].y1, 2) << "centred";
    ASSERT_EQ(UiProgressArrowRects(rect, -1, 16, 0, out, UI_PROGRESS_MAX_ARROWS), 1u);
    EXPECT_FLOAT_EQ(out[0].x2, 35) << "1.5 arrow widths left of the middle without text";
    // Arrows start at 60, 70, 80 and 90; a fifth would start at 100, the bar's right edge, so 4 of
    // the 9 asked for are placed.
    EXPECT_EQ(UiProgressArrowRects(rect, 9, 16, 20, out, UI_PROGRESS_MAX_ARROWS), 4u)
        << "arrows stop at the edge";
}

// Counts of what the bars asked of the device: calls to tint, and models passed to rotate, summed
// over the calls.
struct Device {
    int tints = 0;
    int rotated = 0;
};

// The device holds plain function pointers, so its lambdas cannot capture anything; they reach the
// counts through this function instead.
Device& D() {
    static Device s_device;
    return s_device;
}

// The third member keeps its null default, so tinted pieces come from the shared art texture and
// no test copy has to be supplied.
const UiProgressDevice RECORDING_DEVICE = {
    [](HandleRec*, const ConstColorAdjust&) { ++D().tints; },
    [](uint32_t count, HandleRec* const*) { D().rotated += int(count); },
};

class UiProgressBar : public UiControlTest {
protected:
    // The counts start from zero for each test, because the stat bar test compares the number of
    // tints exactly. The device goes in before a test can create its first bar.
    void SetUp() override {
        UiControlTest::SetUp();
        D() = Device();
        UiProgressSetDeviceForTest(&RECORDING_DEVICE);
    }
    // The base tears down first, so whatever it releases still meets the counting device; only
    // then does null bring back the system's device.
    void TearDown() override {
        UiControlTest::TearDown();
        UiProgressSetDeviceForTest(nullptr);
    }
    // Makes a bar that is half full, 50 of 100, with the maximum set before the value. The default
    // size is wider than tall; a test that wants an upright bar passes a tall size.
    uint32_t Make(FrameProc proc, uint32_t styles = 0, FramePoint size = {200, 20}) {
        uint32_t id = FrameCreate(MakeParent(), styles, 1, proc, 0, nullptr);
        FrameSetRect(id, {10, 10}, size);
        CtlProgressSetMax(id, 100);
        CtlProgressSetValue(id, 50);
        return id;
    }
    // Carries the value in the pointer itself, not behind it. Messages whose argument is an
    // address, such as CTL_PROGRESS_MSG_SET_SPEED, have to be sent with FrameSendMsg directly.
    static void Send(uint32_t id, uint32_t msg, uintptr_t value) {
        FrameSendMsg(id, msg, reinterpret_cast<const void*>(value), nullptr);
    }
};

TEST_F(UiProgressBar, StatBarDrawsItsFillFrameAndStateArt) {
    uint32_t id = Make(UiCtlProgressStatProc);
    Send(id, UI_PROGRESS_STAT_MSG_SET_SKIN, 2);
    Send(id, UI_PROGRESS_STAT_MSG_SET_STATE0, 1);
    Step(16);
    EXPECT_EQ(Layer(id, 4), "art:205428") << "skin 2 fills with its own piece";
    EXPECT_EQ(Layer(id, 6), "art:205438");
    EXPECT_EQ(Layer(id, 9), "art:205439") << "state bit 0 alone";
    Send(id, UI_PROGRESS_STAT_MSG_SET_STATE1, 1);
    Step(16);
    EXPECT_EQ(Layer(id, 9), "art:205441") << "both state bits";
    Send(id, UI_PROGRESS_STAT_MSG_SET_SKIN, 9);
    Step(16);
    // Skin 9 has no fill source, so the bar draws coloured quads on the fill layer in place of a
    // texture piece.
    EXPECT_EQ(Layer(id, 4), "quad FFFF00FF quad FF800080") << "no fill source: two flat colours";

    // Taller than wide, which is what makes the bar upright; no style is passed for it.
    uint32_t upright = Make(UiCtlProgressStatProc, 0, {20, 200});
    Send(upright, UI_PROGRESS_STAT_MSG_SET_COLOR_ID, 3);
    Send(upright, UI_PROGRESS_STAT_MSG_SET_SKIN, 5);
    Step(16);
    std::vector<Piece> fill = LayerPieces(upright, 4);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].what, "art:205435") << "team health takes the tinted team piece";
    // The bar uses only colour 3, yet eight tints are counted: the copies for all team colours are
    // made together. The count covers the first bar of this test as well, so that one must add
    // none.
    EXPECT_EQ(D().tints, 8) << "one tinted copy per team colour";
    EXPECT_GT(D().rotated, 0) << "a vertical bar's fill is stood up";
}

TEST_F(UiProgressBar, StatBarShowsAGainAndFadesAChangedFill) {
    uint32_t id = Make(UiCtlProgressStatProc);
    Send(id, UI_PROGRESS_STAT_MSG_SET_SKIN, 0);
    Send(id, UI_PROGRESS_STAT_MSG_SET_PREVIOUS, 20);
    Step(16);
    std::vector<Piece> gain = LayerPieces(id, 5);
    ASSERT_EQ(gain.size(), 1u);
    EXPECT_EQ(gain[0].what, "art:205436") << "the marker piece shows the gain";
    // The previous value 20 of 100 lies at 0.2 of a 196-unit fill, so at 39.2; the check allows
    // one unit less for rounding.
    EXPECT_GE(gain[0].rect.x1, 0.2f * 196 - 1) << "the gain starts at the previous value";

    // Setting the previous value equal to the current 50 ends the gain. Layer 5 is then free to
    // show the old fill after the skin change, since both use that layer.
    Send(id, UI_PROGRESS_STAT_MSG_SET_PREVIOUS, 50);
    Send(id, UI_PROGRESS_STAT_MSG_SET_SKIN, 1);
    Step(16);
    EXPECT_EQ(Layer(id, 4), "art:205427");
    EXPECT_EQ(Layer(id, 5), "art:205426") << "the old fill fades out";
    // Twenty steps of 16 ms are 320 ms, well past the 0.2 s fade.
    for (int i = 0; i < 20; ++i)
        Step(16);
    EXPECT_EQ(Layer(id, 5), "") << "after 0.2 s only the new fill";
}

TEST_F(UiProgressBar, ActionBarCrossFadesSkinsAndFlashes) {
    uint32_t id = Make(UiCtlProgressActionProc);
    Step(16);
    // A new action bar has skin 4 until a message sets another.
    EXPECT_EQ(Layer(id, 4), "") << "skin 4 (none) draws no fill";
    Send(id, UI_PROGRESS_ACTION_MSG_SET_SKIN, 1);
    Step(16);
    EXPECT_EQ(Layer(id, 4), "art:205420");
    EXPECT_EQ(Layer(id, 8), "art:205424");
    Send(id, UI_PROGRESS_ACTION_MSG_SET_SKIN, 2);
    Step(16);
    EXPECT_EQ(Layer(id, 4), "art:205421");
    EXPECT_EQ(Layer(id, 5), "art:205420") << "the previous skin fades over 0.3 s";
    Send(id, UI_PROGRESS_ACTION_MSG_FLASH_ALT, 0);
    // Five steps are 80 ms, early in the flash, so its art must be on layer 9.
    for (int i = 0; i < 5; ++i)
        Step(16);
    EXPECT_EQ(Layer(id, 9), "art:205425");
    // Eighty more steps bring the total to 1360 ms, which is past both the 0.3 s cross-fade and
    // the 1.2 s flash.
    for (int i = 0; i < 80; ++i)
        Step(16);
    EXPECT_EQ(Layer(id, 5), "");
    EXPECT_EQ(Layer(id, 9), "") << "the flash ends after 1.2 s";
}

// The skin's fade and the moving value both need ticks. The end of the fade must not stop the
// ticks while the value is still on its way.
TEST_F(UiProgressBar, ActionBarKeepsFillingAfterItsSkinSettles) {
    uint32_t id = Make(UiCtlProgressActionProc);
    CtlProgressSetMax(id, 1000);
    CtlProgressSetValue(id, 0);
    Send(id, UI_PROGRESS_ACTION_MSG_SET_SKIN, 1);
    Send(id, UI_PROGRESS_ACTION_MSG_SET_SKIN, 2); // a cross-fade: the skin's own ticks
    // The message takes the address of the rate. At 1000 units a second, three steps of 250 ms
    // reach 750, still under the maximum of 1000, so a run that stopped early would show as a
    // smaller value.
    const float rate = 1000;
    FrameSendMsg(id, CTL_PROGRESS_MSG_SET_SPEED, &rate, nullptr);
    for (int i = 0; i < 3; ++i)
        Step(250); // the fade is over after the first
    EXPECT_EQ(CtlProgressGetValue(id), 750u) << "the run went on after the skin's fade";
}

TEST_F(UiProgressBar, FlashBarForegroundCoversTheValueAndFlashesWhite) {
    uint32_t id = Make(UiCtlProgressFlashProc);
    Send(id, UI_PROGRESS_FLASH_MSG_SET_COLOR, 0xFF204060);
    Step(16);
    EXPECT_EQ(Layer(id, 0), "quad FF000000");
    EXPECT_EQ(Layer(id, 1), "quad FF204060");
    Send(id, UI_PROGRESS_FLASH_MSG_FLASH, 0);
    // One millisecond gives the spring almost no time to pull the flash down, so the colour is
    // read close to its peak.
    Step(1);
    // Skips the five characters of "quad " and reads the rest as a hexadecimal colour. The loop
    // below visits shifts 0, 8 and 16, so alpha is left out.
    const uint32_t flashed = uint32_t(std::stoul(Layer(id, 1).substr(5), nullptr, 16));
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_GE((flashed >> shift) & 0xFF, 0xF0u) << "a fresh flash is near white";
    // 150 steps are 2.4 s. The comparison is exact, so the flash must have dropped far enough to
    // leave no channel changed after rounding.
    for (int i = 0; i < 150; ++i)
        Step(16);
    EXPECT_EQ(Layer(id, 1), "quad FF204060") << "and springs back to the colour";
}

// A timer's bar repaints every frame; its quads are made again only when their place or colour
// changed, and none outlives the bar.
TEST_F(UiProgressBar, FlashBarKeepsItsQuadsUntilTheyChange) {
    uint32_t id = Make(UiCtlProgressFlashProc);
    Send(id, UI_PROGRESS_FLASH_MSG_SET_COLOR, 0xFF204060);
    Step(16);
    // The draw log gains a line starting with "quad " for each quad made, so the difference
    // between two counts is the number of quads made in between.
    auto quadsMade = [] {
        size_t n = 0;
        for (const std::string& line : T().draws)
            n += line.rfind("quad ", 0) == 0;
        return n;
    };
    // Finds the log line of the model now on layer 1. The space after the name keeps a name from
    // matching a longer one that starts the same way.
    auto fillLine = [&] {
        const std::string name = frtest::ModelName(FrameLookup(id)->content.layers[1][0]) + " ";
        for (const std::string& line : T().draws)
            if (line.rfind("quad " + name, 0) == 0)
                return line;
        return std::string();
    };
    const size_t first = quadsMade();
    const std::string half = fillLine();
    HandleRec* const backModel = FrameLookup(id)->content.layers[0][0];
    for (int i = 0; i < 3; ++i) {
        // Forces a repaint with nothing changed; without it the steps might not paint at all and
        // the reuse would go untested.
        FrameInvalidate(id);
        Step(16);
    }
    EXPECT_EQ(quadsMade(), first) << "unchanged repaints reuse both quads";
    EXPECT_EQ(Layer(id, 0), "quad FF000000");
    EXPECT_EQ(Layer(id, 1), "quad FF204060");
    CtlProgressSetValue(id, 75);
    Step(16);
    // The background covers the same place at any value, so one more quad is expected, not two.
    EXPECT_EQ(quadsMade(), first + 1) << "a new value makes only the fill again";
    EXPECT_NE(fillLine(), half) << "and the fill follows it";
    EXPECT_EQ(FrameLookup(id)->content.layers[0][0], backModel);
    const HandleRec* const fillModel = FrameLookup(id)->content.layers[1][0];
    Send(id, UI_PROGRESS_FLASH_MSG_SET_COLOR, 0xFF00FF00);
    Step(16);
    EXPECT_EQ(Layer(id, 1), "quad FF00FF00") << "a new colour reaches the fill";
    // The same handle with a new colour shows that the model was recoloured, which is why the
    // count of quads stays put.
    EXPECT_EQ(FrameLookup(id)->content.layers[1][0], fillModel) << "given in place";
    EXPECT_EQ(quadsMade(), first + 1);
    // A table that cannot recolour makes the quad again.
    FrameDrawOps plain = *FrameDrawGetOps();
    plain.recolorQuad = nullptr;
    FrameDrawSetOps(&plain);
    Send(id, UI_PROGRESS_FLASH_MSG_SET_COLOR, 0xFF0000FF);
    Step(16);
    FrameDrawSetOps(Ops());
    EXPECT_EQ(quadsMade(), first + 2);
    EXPECT_EQ(Layer(id, 1), "quad FF0000FF");
    // Collects the handle of each quad made, including replaced ones. The number after the name's
    // first character, plus 0x100, is the handle value that keys the reference counts.
    std::vector<uintptr_t> made;
    for (const std::string& line : T().draws)
        if (line.rfind("quad ", 0) == 0)
            made.push_back(std::stoul(line.substr(6, line.find(' ', 6) - 6)) + 0x100);
    FrameDestroy(id);
    // The step after the destroy lets the frame's release finish before the counts are read; a
    // count above 0 would be a model that outlived its bar.
    Step(16);
    for (uintptr_t model : made)
        EXPECT_EQ(T().refs[model], 0) << frtest::ModelName(reinterpret_cast<HandleRec*>(model));
}

// Two arrows are asked for and two images appear on layer 6, above the fills on 4 and 5 and below
// the border on 8.
TEST_F(UiProgressBar, ColorBarDrawsFillsArrowsAndBorder) {
    uint32_t id = Make(UiCtlProgressColorProc);
    Send(id, UI_PROGRESS_COLOR_MSG_SET_ARROWS, 2);
    Step(16);
    EXPECT_EQ(Layer(id, 4), "art:198581");
    EXPECT_EQ(Layer(id, 5), "art:198582");
    EXPECT_EQ(Layer(id, 6), "image image");
    EXPECT_EQ(Layer(id, 8), "art:198583");
}

} // namespace

} // namespace uictlprogress_test
