/*
 * Drives the text label through frame calls and reads the outcome from recorded draw lines, the
 * notes its parent received and measured sizes. The fixture makes each label under a fresh parent,
 * and the tests change it with the CtlText calls. Coded text shows nothing until AnswerDecodes has
 * run, and painting is seen after Step, so the order of those calls is part of each check. Reading
 * the draw log also empties it, which lets a test look at the effect of one change alone.
 */
#include "engine/controls/ctltest.h"

#include <functional>

#include "engine/gr/grfont.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctltext_test {

namespace {

using namespace ctltest;

class CtlText : public ControlTest {
protected:
    // Replaces m_parent on each call, so a test that makes several labels keeps just the last
    // one's parent.
    uint32_t MakeLabel(uint32_t styles, const char16_t* coded = nullptr) {
        m_parent = MakeParent();
        // The creation parameter is the address of this one-entry array, not the text pointer
        // itself. The array dies on return, so it serves a proc that reads it during creation.
        const char16_t* record[1] = {coded};
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlTextProc,
                                  coded ? reinterpret_cast<uintptr_t>(record) : 0, nullptr);
        FrameSetRect(id, {0, 0}, {200, 20});
        return id;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const std::string& line : T().draws) {
            // Keeps what stands between the first and last quote, then the last two words with the
            // space before them: a line with 'hi' that ends in FFFFFFFF 0 becomes "hi FFFFFFFF 0".
            if (line.rfind("text", 0) == 0)
                out.push_back(
                    line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1) +
                    line.substr(line.rfind(' ', line.rfind(' ') - 1)));
        }
        // Drops lines of other kinds as well, so the next call reports only what was drawn since
        // this one.
        T().draws.clear();
        return out;
    }
    uint32_t m_parent = 0;
};

TEST_F(CtlText, CodedLabelsDecodeShowAndDecodeAgain) {
    uint32_t label = MakeLabel(0, u"hi");
    std::u16string text;
    CtlTextGetDecodedText(label, &text);
    EXPECT_EQ(text, u"") << "nothing shown before decoding";
    AnswerDecodes();
    EXPECT_EQ(NotesOf(label), std::vector<uint32_t>{CTLTEXT_NOTIFY_DECODED});
    CtlTextGetDecodedText(label, &text);
    EXPECT_EQ(text, u"[hi]");
    CtlTextGetCodedText(label, &text);
    EXPECT_EQ(text, u"hi");
    Step();
    EXPECT_EQ(Texts(), std::vector<std::string>{"[hi] FFFFFFFF 0"})
        << "colour 0: the style's colour";
    uint32_t language[2] = {3, 7};
    IFrameBroadcast(FRAME_MSG_FONT_SET, language, nullptr);
    AnswerDecodes();
    EXPECT_EQ(NotesOf(label), std::vector<uint32_t>{CTLTEXT_NOTIFY_DECODED}) << "decoded again";
    ASSERT_EQ(m_notes.size(), 0u);

    // The coded label has to go first: left alive it would answer the next broadcast with a decode
    // request, and the check for no decodes would fail.
    FrameDestroy(m_parent);
    uint32_t plain = MakeLabel(0);
    CtlTextSetDecodedText(plain, u"plain");
    IFrameBroadcast(FRAME_MSG_FONT_SET, language, nullptr);
    EXPECT_TRUE(T().decodes.empty()) << "a plain label is not decoded";
    CtlTextGetCodedText(plain, &text);
    EXPECT_EQ(text, u"plain");
}

TEST_F(CtlText, ColourChangesRepaintOnlyWhenTheyDiffer) {
    uint32_t label = MakeLabel(0);
    CtlTextSetDecodedText(label, u"x");
    Step();
    // Throws away the first paint, so the next look sees only the repaint caused by the colour.
    Texts();
    uint32_t red = 0xFFFF0000;
    CtlTextSetColor(label, &red);
    Step();
    EXPECT_EQ(Texts(), std::vector<std::string>{"x FFFF0000 0"});
    CtlTextSetColor(label, &red);
    Step();
    EXPECT_TRUE(Texts().empty()) << "the same colour repaints nothing";
    EXPECT_DEATH(CtlTextSetModelColor(label, red), "CTLTEXT_STYLE_MODEL");
}

TEST_F(CtlText, EmptyLabelsMeasureAndNeverTakeTheMouse) {
    uint32_t empty = MakeLabel(0);
    EXPECT_EQ(FrameMeasure(empty, {0, 0}).x, 0);
    uint32_t line = MakeLabel(CTLTEXT_STYLE_SINGLE_LINE);
    EXPECT_EQ(FrameMeasure(line, {0, 0}).y, FrameGetFontHeight(line));
    // This call also moves m_parent on to the new label's parent, the one expected to get the
    // press below.
    uint32_t label = MakeLabel(0);
    CtlTextSetDecodedText(label, u"over");
    Step();
    Press(10, 10);
    Release(10, 10);
    EXPECT_EQ(Count(label, FRAME_MSG_MOUSE_DOWN), 0u);
    EXPECT_EQ(Count(m_parent, FRAME_MSG_MOUSE_DOWN), 1u) << "the frame below gets the press";
}

TEST_F(CtlText, AKeptMeasureFollowsTheTextWidthFlagsStyleAndFonts) {
    // Fonts of two heights at two scale levels; style 0 the small one, style 1 the large one.
    const FramePoint heights[2][2] = {{{7, 14}, {20, 40}}, {{5, 10}, {8, 16}}};
    for (int32_t level = 0; level < 2; ++level) {
        for (uint32_t font = 0; font < 2; ++font)
            ASSERT_TRUE(
                FrameRegisterFont(0, level, font, 0, heights[level][font], 0, nullptr, nullptr));
    }
    FrameRegisterTextStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
    FrameRegisterTextStyle(1, 1, 0, 0xFFFFFFFF, nullptr);
    uint32_t label = MakeLabel(0);
    CtlTextSetDecodedText(label, u"one two");
    const FramePoint wide = FrameMeasure(label, {1000, 200});
    EXPECT_GT(wide.x, 0);
    EXPECT_EQ(FrameMeasure(label, {1000, 200}).x, wide.x) << "asked again: the same size";
    // One unit less than the line needs is enough to force the wrap, so a size kept for the old
    // width would show here.
    const FramePoint narrow = FrameMeasure(label, {wide.x - 1, 200});
    EXPECT_GT(narrow.y, wide.y) << "a narrower width wraps the line";

    using Moved = bool (*)(FramePoint before, FramePoint after);
    // The comparisons are strict, so a stale size, equal to the one before, fails whichever is
    // used.
    const Moved wider = [](FramePoint a, FramePoint b) { return b.x > a.x; };
    const Moved taller = [](FramePoint a, FramePoint b) { return b.y > a.y; };
    const Moved lower = [](FramePoint a, FramePoint b) { return b.y < a.y; };
    struct Change {
        const char* what;
        std::function<void()> apply;
        Moved moved;
    };
    // The changes pile up, so their order matters. The large font at {20, 40} drops to {8, 16}
    // with the scale, and style 1 then falls to the small font's {5, 10}.
    const Change changes[] = {
        {"text", [&] { CtlTextSetDecodedText(label, u"one two three"); }, wider},
        {"flags",
         [&] {
             FrameSendMsg(label, CTLTEXT_MSG_SET_FLAGS, FrameValueArg(FONT_TEXT_BOLD), nullptr);
         },
         wider},
        {"the frame's text style", [&] { FrameSetTextStyle(label, 1); }, taller},
        {"the font scale", [] { FrameFontSelectScale(1); }, lower},
        {"the style's font", [] { FrameRegisterTextStyle(1, 0, 0, 0xFFFFFFFF, nullptr); }, lower},
    };
    for (const Change& change : changes) {
        // Measuring first makes sure there is a kept size for the change to outdate.
        const FramePoint before = FrameMeasure(label, {1000, 200});
        change.apply();
        const FramePoint after = FrameMeasure(label, {1000, 200});
        EXPECT_TRUE(change.moved(before, after)) << change.what << ": " << before.x << ","
                                                 << before.y << " -> " << after.x << "," << after.y;
    }
    // The scale is not tied to this label, so it is put back for whatever runs next.
    FrameFontSelectScale(0);
}

} // namespace

} // namespace ctltext_test
