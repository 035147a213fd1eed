/*
 * Checks the script reader that turns lines of input commands into UiInputLine entries, and the
 * notice given for interface texts that have no words. The parse tests feed whole scripts or
 * single lines through UiInputParse and compare op, numbers, target and text, then check that a
 * refused script names its bad line. The text test depends on state that outlives a call: an id
 * already reported stays quiet until UiCaptureShutdown.
 */
#include "hv/ui/uicapture.h"

#include <gtest/gtest.h>

#include "engine/text/textapi.h"
#include "hv/ui/char/uichapi.h"

namespace {

// One script mixes a comment, a CRLF ending, an empty line and eleven commands. The comment and
// the empty line give no entry, so wait-state on the second line is lines[0], and thirteen script
// lines leave eleven entries.
TEST(UiInput, ScriptLinesParse) {
    std::vector<UiInputLine> lines;
    unsigned bad = 0;
    ASSERT_TRUE(
        UiInputParse("# the login road\nwait-state 1\r\nclick 2 5 0 11 2\n\ntype a b@c\n"
                     "key 13\ncapture /tmp/x.png\nquit\nwait-seconds 12\n"
                     "time-frames 200 /tmp/x.frames\nwait-hidden 2 0 2\nwait-shown 2 6 97 0\n"
                     "draw-frames 29\n",
                     &lines, &bad));
    // Must stop the test on a wrong count, because the checks below index up to lines[10].
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].op, UiInputOp::WAIT_STATE);
    // The carriage return of "wait-state 1\r\n" is not part of the number.
    EXPECT_EQ(lines[0].numbers, (std::vector<uint32_t>{1}));
    EXPECT_EQ(lines[1].op, UiInputOp::CLICK);
    EXPECT_EQ(lines[1].numbers, (std::vector<uint32_t>{2, 5, 0, 11, 2}));
    EXPECT_EQ(lines[2].op, UiInputOp::TYPE);
    EXPECT_EQ(lines[2].text, "a b@c") << "typed text keeps its spaces";
    EXPECT_EQ(lines[3].numbers, (std::vector<uint32_t>{13}));
    EXPECT_EQ(lines[4].text, "/tmp/x.png");
    EXPECT_EQ(lines[5].op, UiInputOp::QUIT);
    EXPECT_EQ(lines[6].op, UiInputOp::WAIT_SECONDS);
    EXPECT_EQ(lines[6].numbers, (std::vector<uint32_t>{12}));
    // This verb fills both fields: "200 /tmp/x.frames" splits into the number 200 and the path as
    // text.
    EXPECT_EQ(lines[7].op, UiInputOp::TIME_FRAMES);
    EXPECT_EQ(lines[7].numbers, (std::vector<uint32_t>{200}));
    EXPECT_EQ(lines[7].text, "/tmp/x.frames");
    EXPECT_EQ(lines[8].op, UiInputOp::WAIT_HIDDEN);
    EXPECT_EQ(lines[8].numbers, (std::vector<uint32_t>{2, 0, 2}));
    EXPECT_EQ(lines[9].op, UiInputOp::WAIT_SHOWN);
    EXPECT_EQ(lines[9].numbers, (std::vector<uint32_t>{2, 6, 97, 0}));
    EXPECT_EQ(lines[10].op, UiInputOp::DRAW_FRAMES);
    EXPECT_EQ(lines[10].numbers, (std::vector<uint32_t>{29}));
}

TEST(UiInput, PlayingScreenVerbsParse) {
    const struct {
        // These scripts have no newline, so a last line must parse without one.
        const char* text;
        UiInputOp op;
        // Signed arguments are held as their 32-bit two's complement, so -5 is stored as
        // 0xFFFFFFFB and a reader has to cast it back. Button and action words come first as
        // constants. Decimal and hex are both taken: 268435489 equals 0x10000021.
        std::vector<uint32_t> numbers;
        // The numbers after the colon: "notify 2 5 1 : 12 7 0x10 1" gives numbers {2, 5, 1} and
        // target {12, 7, 16, 1}. It stays empty for verbs written without a colon.
        std::vector<uint32_t> target;
    } cases[] = {
        {"keydown 87", UiInputOp::KEY_DOWN, {87}, {}},
        {"keyup 0x57", UiInputOp::KEY_UP, {0x57}, {}},
        {"mouse down right 10 -5",
         UiInputOp::MOUSE,
         {UI_INPUT_MOUSE_DOWN, UI_INPUT_RIGHT, 10, uint32_t(-5)},
         {}},
        {"mouse up left 1023 767",
         UiInputOp::MOUSE,
         {UI_INPUT_MOUSE_UP, UI_INPUT_LEFT, 1023, 767},
         {}},
        {"mouse move middle 0 0",
         UiInputOp::MOUSE,
         {UI_INPUT_MOUSE_MOVE, UI_INPUT_MIDDLE, 0, 0},
         {}},
        {"wheel -3", UiInputOp::WHEEL, {uint32_t(-3)}, {}},
        {"drag right -200 40", UiInputOp::DRAG, {UI_INPUT_RIGHT, uint32_t(-200), 40}, {}},
        {"drag-to 2 6 1 : 2 6 3 0", UiInputOp::DRAG_TO, {2, 6, 1}, {2, 6, 3, 0}},
        {"wait 250", UiInputOp::WAIT_MS, {250}, {}},
        {"wait-event 0x10000013", UiInputOp::WAIT_EVENT, {0x10000013}, {}},
        {"wait-event 268435489", UiInputOp::WAIT_EVENT, {0x10000021}, {}},
        {"notify 2 5 1 : 12 7 0x10 1", UiInputOp::NOTIFY, {2, 5, 1}, {12, 7, 0x10, 1}},
        {"notify 4 : 6", UiInputOp::NOTIFY, {4}, {6}},
        {"wait-sequence 2 0xC2420D5A", UiInputOp::WAIT_SEQUENCE, {2, 0xC2420D5A}, {}},
        {"wait-drawn 2", UiInputOp::WAIT_DRAWN, {2}, {}},
        {"bind 74 215", UiInputOp::BIND, {74, 215}, {}},
        {"note-camera 1", UiInputOp::NOTE_CAMERA, {1}, {}},
        {"note-inventory", UiInputOp::NOTE_INVENTORY, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<UiInputLine> lines;
        unsigned bad = 0;
        ASSERT_TRUE(UiInputParse(c.text, &lines, &bad)) << c.text;
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].op, c.op) << c.text;
        EXPECT_EQ(lines[0].numbers, c.numbers) << c.text;
        EXPECT_EQ(lines[0].target, c.target) << c.text;
    }
}

TEST(UiInput, BadLinesAreNamedByNumber) {
    // Many rows sit just past a limit or beside an accepted form: "keyup 256" is one above a byte,
    // 4294967296 does not fit 32 bits, and "notify 2 : 5" is refused where "notify 4 : 6" parses.
    const struct {
        const char* text;
        // Counted from 1 over the whole script, so "quit\nwait 10\nwheel up\n" reports 3.
        unsigned line;
    } cases[] = {
        {"wait-state\n", 1},
        {"quit\nclick\n", 2},
        {"click 2 x\n", 1},
        {"capture shot.bmp\n", 1},
        {"wait-state 1\njump 3\n", 2},
        {"type\n", 1},
        {"time-frames 0 x\n", 1},
        {"time-frames 5\n", 1},
        {"wait-seconds\n", 1},
        {"wait-hidden\n", 1},
        {"wait-hidden 2 x\n", 1},
        {"wait-shown\n", 1},
        {"draw-frames\n", 1},
        {"draw-frames 0\n", 1},
        {"draw-frames 2 3\n", 1},
        {"draw-frames -2\n", 1},
        // The playing screen's verbs.
        {"keydown\n", 1},
        {"keydown 0\n", 1},
        {"keyup 256\n", 1},
        {"keydown 65 66\n", 1},
        {"keyup -1\n", 1},
        {"mouse\n", 1},
        {"mouse press left 1 1\n", 1},
        {"mouse down thumb 1 1\n", 1},
        {"mouse down left 1\n", 1},
        {"mouse move left 1 y\n", 1},
        {"mouse up left 1 2 3\n", 1},
        {"mouse down left 4294967296 0\n", 1},
        {"wheel\n", 1},
        {"wheel 0\n", 1},
        {"wheel 1.5\n", 1},
        {"drag left 5\n", 1},
        {"drag 5 5 5\n", 1},
        {"drag-to 2 6 1\n", 1},
        {"drag-to : 2 6\n", 1},
        {"drag-to 2 6 :\n", 1},
        {"drag-to 2 : 3 : 4\n", 1},
        {"drag-to 2 x : 3\n", 1},
        {"wait\n", 1},
        {"wait -5\n", 1},
        {"wait 5ms\n", 1},
        {"wait-event\n", 1},
        {"wait-event 69\n", 1},
        {"wait-event 0x\n", 1},
        {"wait-event 0x100000000\n", 1},
        {"notify\n", 1},
        {"notify 2 12\n", 1},
        {"notify : 12\n", 1},
        {"notify 2 :\n", 1},
        {"notify 2 : 5\n", 1},
        {"notify 2 : 12 x\n", 1},
        {"notify 2 : 12 : 3\n", 1},
        {"notify 2 : -12\n", 1},
        {"wait-sequence 2\n", 1},
        {"wait-drawn\n", 1},
        {"wait-drawn 2 3\n", 1},
        {"wait-sequence 2 0x10 3\n", 1},
        {"wait-sequence -2 0x10\n", 1},
        {"wait-sequence 2 0xFFFFFFFF\n", 1},
        {"bind 74\n", 1},
        {"bind 0 215\n", 1},
        {"bind 0xE8 215\n", 1}, // no key of the layout
        {"bind 74 127\n", 1},
        {"bind 74 298\n", 1},
        {"bind 74 215 1\n", 1},
        {"note-camera\n", 1},
        {"note-camera 1 2\n", 1},
        {"note-camera -1\n", 1},
        {"note-inventory 1\n", 1},
        {"quit\nwait 10\nwheel up\n", 3},
    };
    for (const auto& c : cases) {
        std::vector<UiInputLine> lines;
        // No row expects 0, so a parse that fails without setting the line number is caught.
        unsigned bad = 0;
        // Not an ASSERT, so one wrongly accepted row does not hide the rows after it.
        EXPECT_FALSE(UiInputParse(c.text, &lines, &bad)) << c.text;
        EXPECT_EQ(bad, c.line) << c.text;
        // A script is taken whole or not at all: "quit\nclick\n" leaves nothing, although its
        // first line is valid.
        EXPECT_TRUE(lines.empty());
    }
}

TEST(UiInput, TextWithoutWordsIsReportedOncePerId) {
    // Ids reported by earlier tests in the same process would otherwise silence the first row.
    UiCaptureShutdown(); // no id reported yet
    const struct {
        uint32_t id;
        const char16_t* text;
        // True for an empty text or exactly three dots, the first time its id is seen. Four dots,
        // or dots followed by words, count as real text, and the last two rows are ids allowed to
        // be empty.
        bool reported;
    } cases[] = {
        {846, u"...", true},
        {846, u"...", false}, // once
        {847, u"Friends", false},
        {848, u"", true},
        {849, u"....", false},
        {850, u"... and more", false},
        {TEXT_STRING_NONE, u"", false}, // empty on purpose
        {UI_CHAR_TEXT_GENDER_FIRST, u"", false},
    };
    // Row order matters, since the second 846 is quiet only because the first was reported.
    for (const auto& c : cases)
        EXPECT_EQ(UiInputNoteText(c.id, c.text), c.reported) << "text " << c.id;
    UiCaptureShutdown();
    EXPECT_TRUE(UiInputNoteText(846, u"...")) << "a new run reports afresh";
    // Leaves no reported id behind for tests that run later.
    UiCaptureShutdown();
}

} // namespace
