/*
 * Tests how a frame breaks, aligns, measures, paints and reuses text, with expected widths taken
 * from the built-in font so that no glyph sizes are written in. The layout tests go through Lay or
 * call the layout directly and compare its line records. The painting tests give a frame a
 * procedure, run Step and then read the harness's draw log and model reference counts. Pooled
 * holds what PooledProc paints, so a test changes it, invalidates the frame and steps before it
 * counts. The y axis points up: later lines have smaller y.
 */
#include "engine/frame/frtest.h"

#include <cmath>
#include <functional>

#include "base/rtl/handle.h"
#include "engine/frame/frtextgen.h"
#include "engine/gr/grfont.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace frtext_test {

namespace {

using namespace frtest;
using FrameText = FrameTest;

// The built-in font at the frame system's default height (14 units at 1024 x 768).
constexpr float H = 14;

// Measures at height H with a limit of 100000 units, so the short texts here are never cut by the
// limit. Each call opens and closes a font handle, which drops remembered line fits, so a test
// that counts those must take its widths first.
float Width(const char16_t* text, uint32_t flags = 0) {
    HGrFont font = GrFontCreateDefault();
    float width = 0;
    uint32_t chars = 0;
    GrFontMeasureText(font, text, 0xFFFFFFFF, 100000, H, flags, &chars, &width);
    HandleClose(font);
    return width;
}

// Takes a count because a line record points at a stretch of text, not at a terminated string of
// its own. Each UTF-16 unit outside ASCII becomes one '*', so two ideographs compare as "**".
std::string Narrow(const char16_t* text, uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i)
        out += text[i] < 128 ? char(text[i]) : '*';
    return out;
}

// One layout's results. The lines are copied out as narrow strings for easy comparison, while the
// records keep the raw pointers, counts and boxes.
struct Laid {
    std::vector<std::string> lines;
    std::vector<FrameTextLine> records;
    uint32_t consumed = 0;
    FrameRectF bounds = {};
};

// Lays text out in the default style with no continuation point. A count of -1 takes the whole
// text; a smaller one cuts it, as the "word w" case shows.
Laid Lay(uint32_t frame, const char16_t* text, FrameRectF rect, uint32_t flags = 0,
         int32_t count = -1) {
    Laid laid;
    // The flags say which of the pointers that follow are to be filled, so flag and pointer must
    // be given together. The pointers lead into the local result and are needed only during the
    // call below.
    FrameTextLayoutParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_COUNT |
                                        FRAME_TEXT_WANT_LINES,
                                    &laid.bounds, &laid.consumed, &laid.records, nullptr};
    FrameLayoutText(frame, text, count, &rect, flags, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params,
                    nullptr);
    // Uses the drawn count, not the consumed one: consumed also covers the spaces and line feed
    // that end a line, and these would spoil the comparison.
    for (const FrameTextLine& line : laid.records)
        laid.lines.push_back(Narrow(line.text, line.drawn));
    return laid;
}

TEST_F(FrameText, LinesBreakAtSpacesLineFeedsAndBetweenIdeographs) {
    uint32_t frame = MakeAt(0, 0, 0, 400, 300);
    // Room for exactly two ideographs, so the rules on what may begin or end a line decide the
    // break, not the space left.
    const float twoIdeographs = Width(u"\u6F22\u5B57");
    struct Case {
        const char* name;
        const char16_t* text;
        float width;
        std::vector<std::string> lines;
    };
    // With room for "Hello wo" the break falls back to the space, since a word is split only when
    // it has no earlier break. In the 3001 case two ideographs would fit, but the mark would then
    // begin the next line, so the second ideograph moves down with it. In the FF08 case the
    // bracket would end the first line, so it moves down instead.
    const Case cases[] = {
        {"fits", u"Hello world", Width(u"Hello world"), {"Hello world"}},
        {"space breaks", u"Hello world", Width(u"Hello wo"), {"Hello", "world"}},
        {"a long word is split", u"Abcdefghij", Width(u"Abcde"), {"Abcde", "fghij"}},
        {"line feed", u"ab  \ncd", 200, {"ab", "cd"}},
        {"ideographs", u"\u6F22\u5B57\u6F22\u5B57", twoIdeographs, {"**", "**"}},
        {"no line begins with 3001", u"\u6F22\u5B57\u3001\u6F22", twoIdeographs, {"*", "**", "*"}},
        {"no line ends with FF08", u"\u6F22\uFF08\u6F22\u5B57", twoIdeographs, {"*", "**", "*"}},
        {"no break before a comma", u"ab, cd", Width(u"ab,"), {"ab,", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid = Lay(frame, c.text, {0, 0, c.width, 300});
        EXPECT_EQ(laid.lines, c.lines);
        EXPECT_EQ(laid.consumed, std::char_traits<char16_t>::length(c.text))
            << "every character is consumed";
    }
    Laid laid = Lay(frame, u"ab  \ncd", {0, 0, 200, 300});
    ASSERT_EQ(laid.records.size(), 2u);
    // Two letters, two spaces and one line feed make 5, while only the two letters are drawn.
    EXPECT_EQ(laid.records[0].consumed, 5u) << "the spaces and the line feed are consumed";
    EXPECT_FLOAT_EQ(laid.records[0].box.x2 - laid.records[0].box.x1, Width(u"ab"))
        << "trailing spaces are not counted in the width";
}

TEST_F(FrameText, AlignmentPlacesLineBoxes) {
    uint32_t frame = MakeAt(0, 0, 0, 400, 300);
    const float w = Width(u"Hi");
    // Line boxes start at whole units, so the expected x is rounded in the same way; the box's
    // right edge is that x plus the unrounded width.
    const float right = std::round(110 - w);
    const float centre = std::round(60 - w / 2);
    struct Case {
        uint32_t flags;
        float x, y;
    };
    // Rectangle 10,20 - 110,70; lines are h + 2 apart; the first line's box is at y.
    const Case cases[] = {
        {0, 10, 56},
        {FRAME_TEXT_RIGHT, right, 56},
        {FRAME_TEXT_CENTER, centre, 56},
        {FRAME_TEXT_BOTTOM, 10, 20},
        {FRAME_TEXT_VCENTER, 10, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Laid laid = Lay(frame, u"Hi", {10, 20, 110, 70}, c.flags);
        ASSERT_EQ(laid.records.size(), 1u);
        EXPECT_EQ(Rect(laid.records[0].box), Rect({c.x, c.y, c.x + w, c.y + H}));
        EXPECT_EQ(Rect(laid.bounds), Rect(laid.records[0].box));
    }
    // Bottom alignment moves the whole block: the second line stands at 20 and the first one line
    // step higher, 20 + 14 + 2 = 36.
    Laid two = Lay(frame, u"Hi\nHi", {10, 20, 110, 70}, FRAME_TEXT_BOTTOM);
    ASSERT_EQ(two.records.size(), 2u);
    EXPECT_EQ(two.records[0].box.y1, 36) << "the block's last line sits on the bottom";
    EXPECT_EQ(two.records[1].box.y1, 20);
}

TEST_F(FrameText, LineCountFollowsTheHeight) {
    uint32_t frame = MakeAt(0, 0, 0, 400, 300);
    // At the width of one word each word takes its own line, so the number of lines shows how many
    // the height allows.
    const float word = Width(u"word");
    struct Case {
        float height;
        uint32_t flags;
        size_t lines;
    };
    // Height 40 gives 42 / 16 = 2.6, rounded to 3, though three full lines need 46. Height 5 gives
    // 7 / 16 = 0.4, which is raised to one line. Height 300 has room for 19, so there the five
    // words are the limit.
    const Case cases[] = {
        {5, 0, 1},  // below one line: still one
        {40, 0, 3}, // (40 + 2) / (14 + 2) to the nearest
        {300, FRAME_TEXT_SINGLE_LINE, 1},
        {300, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Laid laid = Lay(frame, u"word word word word word", {0, 0, word, c.height}, c.flags);
        EXPECT_EQ(laid.lines.size(), c.lines);
    }
    Laid single = Lay(frame, u"word word", {0, 0, word, 300}, FRAME_TEXT_SINGLE_LINE);
    EXPECT_EQ(single.lines, std::vector<std::string>{"word"}) << "cut, not broken at the space";
    Laid limited = Lay(frame, u"word word", {0, 0, 400, 300}, 0, 6);
    EXPECT_EQ(limited.lines, std::vector<std::string>{"word w"}) << "the count limits the text";
    // One unit of width holds no character. The layout must end without a line here, as a line
    // that consumes nothing would never get through the text.
    Laid narrow = Lay(frame, u"word", {0, 0, 1, 300});
    EXPECT_TRUE(narrow.lines.empty()) << "nothing fits: no empty lines are laid out";
}

TEST_F(FrameText, ContinuationIndentsTheFirstLine) {
    uint32_t frame = MakeAt(0, 0, 0, 400, 300);
    const float ab = Width(u"ab");
    // The point is read as the place where earlier text ended and is written back as the place
    // where this text ends, so it has to be set again before each call.
    FramePoint cont = {ab, 0};
    std::vector<FrameTextLine> lines;
    FrameRectF bounds;
    FrameTextLayoutParams params = {FRAME_TEXT_CONTINUE | FRAME_TEXT_WANT_LINES |
                                        FRAME_TEXT_WANT_BOUNDS,
                                    &bounds, nullptr, &lines, &cont};
    // Wide enough for "ab cd": after the indent of "ab" there is still room for "cd", but not for
    // "efgh" as well.
    FrameRectF rect = {0, 0, Width(u"ab cd"), 100};
    FrameLayoutText(frame, u"cd efgh", -1, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params,
                    nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Narrow(lines[0].text, lines[0].drawn), "cd");
    EXPECT_EQ(lines[0].box.x1, std::round(ab)) << "indented by the continuation";
    EXPECT_EQ(bounds.x1, 0) << "the bounds start at the unindented x";
    EXPECT_EQ(Narrow(lines[1].text, lines[1].drawn), "efgh");
    EXPECT_FLOAT_EQ(cont.x, Width(u"efgh")) << "the point follows the last line";
    // One line step down from the starting y of 0: -(14 + 2) = -16.
    EXPECT_FLOAT_EQ(cont.y, -(H + 2));

    lines.clear();
    cont = {ab, 0};
    // After the indent only the width of "cd" is left, too little for "efgh", yet the full width
    // holds it. The word is therefore moved whole rather than split, and the empty first line
    // still gets a record.
    rect.x2 = Width(u"abcd");
    FrameLayoutText(frame, u"efgh", -1, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].drawn, 0u) << "a word that does not fit after the indent moves down";
    EXPECT_EQ(Narrow(lines[1].text, lines[1].drawn), "efgh");
}

// Remembered line fits give what fitting every time gives, for texts that share a prefix, a
// count that cuts the text, another width, height or indent, laid out one after another so a
// wrong hit would show; and they are dropped when a font comes or goes.
TEST_F(FrameText, RememberedFitsMatchFreshOnesAndFollowFontChanges) {
    uint32_t frame = MakeAt(0, 0, 0, 400, 300);
    struct Case {
        const char16_t* text;
        int32_t count;
        float width, height, indent;
        uint32_t flags;
    };
    const float narrow = Width(u"Hello wo");
    // Neighbouring cases mostly differ in one input, so a fit stored without that input in its key
    // would be handed to the wrong case.
    const Case cases[] = {
        {u"Hello world", -1, 400, 300, 0, 0},
        {u"Hello world", -1, narrow, 300, 0, 0},
        {u"Hello world", 5, 400, 300, 0, 0},
        {u"Hello world and more", -1, narrow, 300, 0, 0},
        {u"Hello world", -1, narrow, H, 0, 0},
        {u"Hello world", -1, narrow, 300, Width(u"ab"), 0},
        {u"Hello world", -1, narrow, 300, 0, FRAME_TEXT_SINGLE_LINE},
        {u"ab  \ncd", -1, 400, 300, 0, 0},
    };
    // Lays out the cases in order and returns their results, so the same sequence can run with the
    // memo off, while it fills and once it is full.
    auto layAll = [&] {
        std::vector<Laid> all;
        for (const Case& c : cases) {
            Laid laid;
            // The point is passed every time, but the flag below is set only for a nonzero indent,
            // so the other cases run as ordinary layouts.
            FramePoint cont = {c.indent, 0};
            FrameTextLayoutParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_COUNT |
                                                FRAME_TEXT_WANT_LINES |
                                                (c.indent ? FRAME_TEXT_CONTINUE : 0u),
                                            &laid.bounds, &laid.consumed, &laid.records, &cont};
            FrameRectF rect = {0, 0, c.width, c.height};
            FrameLayoutText(frame, c.text, c.count, &rect, c.flags, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                            &params, nullptr);
            // The consumed count and the box width go into the string too, so a remembered fit
            // with the right letters but wrong numbers still fails.
            for (const FrameTextLine& line : laid.records)
                laid.lines.push_back(Narrow(line.text, line.drawn) + "/" +
                                     std::to_string(line.consumed) + "/" +
                                     std::to_string(line.box.x2 - line.box.x1));
            all.push_back(laid);
        }
        return all;
    };
    // The results to compare against are made with the memo off. The first pass after it is turned
    // on only fills it; the second is the one that can be answered from it. Nothing between them
    // may open or close a font.
    IFrameTextFitMemoEnable(false);
    const std::vector<Laid> fresh = layAll();
    IFrameTextFitMemoEnable(true);
    layAll();
    EXPECT_EQ(IFrameTextFitMemoCount(), std::size(cases)) << "each case remembered apart";
    const std::vector<Laid> remembered = layAll();
    ASSERT_EQ(remembered.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(remembered[i].lines, fresh[i].lines);
        EXPECT_EQ(remembered[i].consumed, fresh[i].consumed);
        EXPECT_EQ(Rect(remembered[i].bounds), Rect(fresh[i].bounds));
    }
    HandleClose(GrFontCreateDefault());
    // Repeats the first case, so had the old fits been kept the count would still be at least 8; a
    // count of 1 means that only this layout is held.
    Lay(frame, u"Hello world", {0, 0, 400, 300});
    EXPECT_EQ(IFrameTextFitMemoCount(), 1u) << "a font came and went: the old fits are dropped";
}

TEST_F(FrameText, MeasureGivesTheBounds) {
    uint32_t frame = MakeAt(0, 0, 0, 400, 300);
    FrameRectF rect = {0, 0, 400, 300};
    FramePoint empty = FrameMeasureText(frame, u"", -1, &rect, 0, -1, 0, nullptr);
    EXPECT_EQ(empty.x, 0);
    EXPECT_EQ(empty.y, 0);
    FramePoint one = FrameMeasureText(frame, u"Hello", -1, &rect, 0, -1, 0, nullptr);
    EXPECT_FLOAT_EQ(one.x, Width(u"Hello"));
    EXPECT_FLOAT_EQ(one.y, H);
    FramePoint two = FrameMeasureText(frame, u"Hello\nHi", -1, &rect, 0, -1, 0, nullptr);
    // Two lines and the one gap between them, 14 + 2 + 14 = 30. No gap is added after the last
    // line, which is why a single line measures just 14.
    EXPECT_FLOAT_EQ(two.y, 2 * H + 2);
    EXPECT_TRUE(std::none_of(T().draws.begin(), T().draws.end(), [](const std::string& l) {
        return l.rfind("text", 0) == 0;
    })) << "measuring makes no models";
}

// A class that answers message 70 by drawing the text of the record, as controls do.
uint32_t TextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The base procedure is handed back through a pointer inside the message, not through the out
    // argument.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        return 0;
    }
    // The text sent by the paint branch below comes back to this same procedure as a record and is
    // added to the frame from there.
    if (hdr->msgId == FRAME_MSG_EX) {
        FrameAddTextMsg(hdr->frameId, static_cast<const FrameTextMsg*>(arg));
        return 1;
    }
    // Bit 0x40 stands for layer 6. Without this test a paint call for other layers would add the
    // texts again.
    if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FramePaintMsg*>(arg)->layers & 0x40)) {
        FrameRectF rect = {0, 0, 100, 40};
        FrameSendTextMsg(hdr->frameId, FRAME_MSG_EX, u"Hi there", -1, &rect, 0,
                         FONT_TEXT_SHADOW | FONT_TEXT_BOLD, 0, nullptr, nullptr);
        // Lies wholly below the frame's own origin: its top is at 0, so the line's box starts at 0
        // - 14 = -14.
        FrameRectF below = {0, -20, 100, 0};
        FrameAddText(hdr->frameId, u"ok", -1, &below, 0, 2, 0, 0xFF00FF00, nullptr, nullptr, 3);
        return 0;
    }
    return LogProc(hdr, arg, out);
}

TEST_F(FrameText, PaintedTextIsDrawnInItsLayers) {
    // The two texts take their colours by different routes: the first gives none and gets FFCCBB00
    // from style 0, while the second gives its own FF00FF00, which wins over the FF112233 of style
    // 2.
    FrameRegisterTextStyle(0, 0, 0, 0xFFCCBB00, u"plain");
    FrameRegisterTextStyle(2, 0, FONT_TEXT_GLOW, 0xFF112233, u"Title");
    // Registered as "Title" and found as "TITLE": style names are matched without regard to case.
    EXPECT_EQ(FrameTextStyleFind(u"TITLE"), 2);
    uint32_t frame = FrameCreate(0, 0, 1, TextProc, 0, nullptr);
    FrameSetRect(frame, {100, 100}, {200, 50});
    // Drops what creating the frame may have logged, so the lists below hold only this step's
    // draws.
    T().draws.clear();
    Step();
    const float w = Width(u"ok");
    std::vector<std::string> texts;
    for (const std::string& line : T().draws) {
        if (line.rfind("text", 0) == 0)
            texts.push_back(line);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "text m1 'Hi there' h 14 at 0,26 box 0,26," +
                             Num(Width(u"Hi there", FONT_TEXT_BOLD)) + ",40 FFCCBB00 1",
                         "text m2 'ok' h 14 at 0,-14 box 0,-14," + Num(w) + ",0 FF00FF00 8"}))
        << "the style's colour when none is given; bold wins over shadow";
    std::vector<std::string> renders;
    for (const std::string& line : T().draws) {
        if (line.rfind("render", 0) == 0)
            renders.push_back(line);
    }
    EXPECT_EQ(renders, (std::vector<std::string>{"render m0", "render m2", "render m1"}))
        << "layer 3 draws after layer 0 in the background pass, layer 6 in the clipped one";
    for (uintptr_t m : {uintptr_t(0x101), uintptr_t(0x102)})
        EXPECT_EQ(T().refs[m], 1) << "the frame holds the only reference";
}

// What the pooled frame paints: one line in layer 6, or its lines into a list it keeps.
struct Shown {
    std::u16string text = u"Hello";
    uint32_t color = 0xFF102030;
    uint32_t layout = 0;
    bool keeps = false;
    // Holds one reference to each model, which has to be released by hand; clearing the list or
    // assigning over it only forgets the pointers.
    FrameModelList kept;
};

// A frame procedure here is a plain function without captured state, so what it paints has to live
// somewhere shared. The object outlasts a test, so each test that uses it starts by assigning a
// new Shown.
Shown& Pooled() {
    static Shown s_shown;
    return s_shown;
}

uint32_t PooledProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FramePaintMsg*>(arg)->layers & 0x40)) {
        Shown& shown = Pooled();
        // The references from the last paint are given up before the list is filled again;
        // otherwise each repaint would leave one behind.
        for (HandleRec* model : shown.kept)
            FrameDrawGetOps()->release(model);
        shown.kept.clear();
        // The width comes from the paint message, so a centred line moves when the frame is
        // resized but not when it is moved.
        const FrameRectF rect = {0, 0, static_cast<const FramePaintMsg*>(arg)->width, 20};
        FrameAddText(hdr->frameId, shown.text.c_str(), -1, &rect, shown.layout,
                     FRAME_TEXT_STYLE_DEFAULT, 0, shown.color, nullptr,
                     shown.keeps ? &shown.kept : nullptr, 6);
        return 0;
    }
    return LogProc(hdr, arg, out);
}

// Counts the text models built since the draw log was last cleared. Where a test never clears it,
// the number is a running total.
unsigned Built() {
    unsigned n = 0;
    for (const std::string& line : T().draws)
        n += line.rfind("text", 0) == 0;
    return n;
}

// Counts models that still have a reference, whether a frame shows them or they wait in the pool.
int Live() {
    int n = 0;
    for (const auto& [model, refs] : T().refs)
        n += refs > 0;
    return n;
}

TEST_F(FrameText, ALineIsBuiltOnceUntilItsTextColourOrPlaceChanges) {
    Pooled() = Shown();
    Pooled().layout = FRAME_TEXT_CENTER;
    const uint32_t frame = FrameCreate(0, 0, 1, PooledProc, 0, nullptr);
    FrameSetRect(frame, {100, 100}, {300, 20});
    Step();
    ASSERT_EQ(Built(), 1u);
    const std::string first = T().draws[size_t(
        std::find_if(T().draws.begin(), T().draws.end(),
                     [](const std::string& l) { return l.rfind("text", 0) == 0; }) -
        T().draws.begin())];
    // The name starts after "text " at index 5 and runs to the next space: "text m1 'Hello'" gives
    // "m1".
    const std::string model = first.substr(5, first.find(' ', 5) - 5);
    FrameInvalidate(frame);
    Step();
    FrameShow(frame, 0);
    Step();
    FrameShow(frame, 1);
    // Limits the count to the step that shows the frame again; the model's name then ties what is
    // drawn to the line built first.
    T().draws.clear();
    Step();
    EXPECT_EQ(Built(), 0u) << "a repaint and a reshown frame take the line they built back";
    EXPECT_NE(std::find(T().draws.begin(), T().draws.end(), "render " + model), T().draws.end())
        << "the first model is the one drawn";

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"text", [] { Pooled().text = u"Hello there"; }},
        {"colour", [] { Pooled().color = 0xFF405060; }},
        {"a narrower frame moves the centred line",
         [&] {
             FrameSetRect(frame, {100, 100}, {200, 20});
         }},
    };
    // The changes add up, since none is undone, so every round differs from the one before it in
    // one thing only and must build exactly one line.
    for (const Change& change : changes) {
        T().draws.clear();
        change.apply();
        FrameInvalidate(frame);
        Step();
        EXPECT_EQ(Built(), 1u) << change.what;
    }
    T().draws.clear();
    // The size stays 200 by 20 and only the position changes, so the line's box within the frame
    // is the same as before.
    FrameSetRect(frame, {150, 120}, {200, 20});
    FrameInvalidate(frame);
    Step();
    EXPECT_EQ(Built(), 0u) << "moving the frame moves no line in its own space";
    FrameDestroy(frame);
    Step();
    // The first line plus one for each of the three changes. All four still count as live because
    // the pool holds a reference to each.
    EXPECT_EQ(Live(), 4);
    EXPECT_EQ(IFrameTextPoolIdleCount(), 4u)
        << "the three replaced lines and the destroyed frame's line wait in the pool";
}

TEST_F(FrameText, KeptLinesGoAfterTwoSecondsAFontChangeOrWhenNotTheFramesOwn) {
    Pooled() = Shown();
    const uint32_t frame = FrameCreate(0, 0, 1, PooledProc, 0, nullptr);
    FrameSetRect(frame, {100, 100}, {300, 20});
    Step();
    FrameShow(frame, 0);
    Step();
    EXPECT_EQ(Live(), 1) << "kept while hidden";
    // 130 steps carry the clock past the two seconds for which a line that was let go is kept.
    for (int n = 0; n < 130; ++n)
        Step();
    EXPECT_EQ(Live(), 0) << "released two seconds after the frame let it go";
    FrameShow(frame, 1);
    Step();
    // The log is not cleared in this test, so the counts from here on run on: 2, 3, 4, 4, 5.
    EXPECT_EQ(Built(), 2u) << "built again once gone";

    FrameInvalidate(frame);
    FrameFontSelectScale(0);
    Step();
    EXPECT_EQ(Built(), 3u) << "a font change drops the kept lines";
    EXPECT_EQ(Live(), 1);

    // A faded frame set the model's opacity: it is not handed back to anyone.
    FrameSetOpacity(frame, 0.5f);
    FrameInvalidate(frame);
    Step();
    EXPECT_EQ(Built(), 4u);
    EXPECT_EQ(Live(), 1) << "the faded line was released, not kept";
    // The opacity is back at 1 before the next paint lets this line go, so unlike the line before
    // it this one may be used again.
    FrameSetOpacity(frame, 1);

    // Lines the caller keeps stay the caller's: the frame's release does not pool them.
    Pooled().keeps = true;
    FrameInvalidate(frame);
    Step();
    EXPECT_EQ(Built(), 4u) << "the line the layer let go serves the caller";
    FrameInvalidate(frame);
    Step();
    EXPECT_EQ(Built(), 5u) << "a line the caller kept is not pooled when the layer lets it go";
    // The test still holds the reference from the last paint, and without this release the count
    // could not reach 0. No waiting is needed afterwards, since a line the caller kept does not
    // enter the pool.
    for (HandleRec* model : Pooled().kept)
        FrameDrawGetOps()->release(model);
    Pooled().kept.clear();
    FrameDestroy(frame);
    Step();
    EXPECT_EQ(Live(), 0);
}

class FrameTextKeeper : public FrameTest {
protected:
    // A keeping frame of the given class; the pooled text shown anew.
    uint32_t PooledKeeper(FrameProc proc) {
        Pooled() = Shown();
        const uint32_t keeper = FrameCreate(0, 0, 1, proc, 0, nullptr);
        FrameSetRect(keeper, {0, 0}, {400, 100});
        FrameTextKeepModels(keeper);
        return keeper;
    }
    // Draws, gives the frame another text and steps on; the lines built by then.
    unsigned Replaced(uint32_t frame, int steps) {
        // The first step builds the line with the old text, so that there is something to replace.
        // The new text is shared, but only the given frame is invalidated, so a keeper that also
        // paints it goes on showing its old line.
        Step();
        Pooled().text = u"Page two";
        FrameInvalidate(frame);
        for (int n = 0; n < steps; ++n)
            Step();
        return Built();
    }
};

// Under a keeping frame the lines let go wait for their text to come back, however long; once
// the keeper goes they age like any other, its own lines too.
TEST_F(FrameTextKeeper, LinesUnderAKeeperWaitForItThenAge) {
    const uint32_t keeper = PooledKeeper(PooledProc);
    const uint32_t frame = FrameCreate(keeper, 0, 1, PooledProc, 0, nullptr);
    FrameSetRect(frame, {0, 40}, {300, 20});
    // 200 steps are well beyond the 130 that release a line elsewhere, so only the keeper can
    // account for the third live model.
    ASSERT_EQ(Replaced(frame, 200), 3u) << "the keeper's line and its child's two";
    EXPECT_EQ(Live(), 3) << "the child's first line waits past two seconds";
    Pooled().text = u"Hello";
    FrameInvalidate(frame);
    Step();
    EXPECT_EQ(Built(), 3u) << "the text came back: its line is taken back, not drawn again";

    FrameDestroy(keeper);
    Step();
    // The child goes with its keeper, and no line is released at once: the keeper's line, the
    // child's "Hello" and its waiting "Page two" make 3.
    EXPECT_EQ(Live(), 3) << "once the keeper goes its lines and its own age from then";
    for (int n = 0; n < 130; ++n)
        Step();
    EXPECT_EQ(Live(), 0) << "and are released two seconds later";
    EXPECT_EQ(IFrameTextPoolIdleCount(), 0u);
}

TEST_F(FrameTextKeeper, TypedLinesUnderAKeeperAgeAsAnyOther) {
    // LogProc paints no text here, so the lines counted are the child's alone: the old one and its
    // replacement.
    const uint32_t keeper = PooledKeeper(LogProc);
    const uint32_t typed = FrameCreate(keeper, 0, 1, PooledProc, 0, nullptr);
    // Set before the first step, so that the first line is already built under this rule, which
    // wins over the keeper above it.
    FrameTextKeepNoCopies(typed);
    FrameSetRect(typed, {0, 40}, {300, 20});
    ASSERT_EQ(Replaced(typed, 130), 2u);
    EXPECT_EQ(Live(), 1) << "the line typed before is gone two seconds after it was let go";
    FrameDestroy(keeper);
    Step();
}

// Decoded texts go to the frame that asked, once per value: a newer request for a value
// replaces the waiting one, and a destroyed frame's requests die with it.
TEST_F(FrameText, DecodedTextsReachOnlyTheLatestRequestOfALivingFrame) {
    // Read through a cast of the message argument, so the order and types of the fields must match
    // what the sender passes.
    struct Decoded {
        uint32_t value;
        const char16_t* text;
    };
    std::vector<std::string> got;
    T().any = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_DECODED_TEXT) {
            const auto* msg = static_cast<const Decoded*>(arg);
            // The namespace is spelled out because the two-argument Narrow above hides the
            // harness's own, which takes a terminated string and adds the brackets seen below.
            got.push_back(std::to_string(hdr->frameId) + ":" + std::to_string(msg->value) + ":" +
                          frtest::Narrow(msg->text));
        }
        return ~0u;
    };
    const uint32_t a = Make();
    const uint32_t b = Make();
    // Requests are told apart by frame and value together: "two" replaces "one", both being value
    // 0 of the first frame, while "bee" has the same value but belongs to the other. With that
    // frame destroyed, "uno" and "two" remain.
    FrameDecodeText(a, u"one", 0);
    FrameDecodeText(a, u"uno", 1);
    FrameDecodeText(b, u"bee", 0);
    FrameDecodeText(a, u"two", 0);
    FrameDestroy(b);
    EXPECT_EQ(T().decodes.size(), 2u) << "the replaced and the destroyed frame's are cancelled";
    const uint32_t c = Make();
    FrameDecodeText(c, u"sea", 3);
    AnswerDecodes();
    const std::string sa = std::to_string(a), sc = std::to_string(c);
    // The answers come in the order of the requests still waiting. A replacement takes its place
    // at the end, so "uno" comes before "two".
    EXPECT_EQ(got, (std::vector<std::string>{sa + ":1:[uno]", sa + ":0:[two]", sc + ":3:[sea]"}));

    // An answered request is gone: the next one for its value waits alone.
    got.clear();
    FrameDecodeText(a, u"three", 0);
    FrameDecodeText(c, u"sky", 3);
    FrameDecodeText(c, u"sun", 3);
    // Takes "three" with it, and "sun" has already replaced "sky", so a single answer is left.
    FrameDestroy(a);
    AnswerDecodes();
    EXPECT_EQ(got, (std::vector<std::string>{sc + ":3:[sun]"}));
}

} // namespace

} // namespace frtext_test
