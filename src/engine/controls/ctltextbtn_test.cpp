/*
 * Plays mouse and key input against a text button and counts the clicks its parent hears, then
 * checks how its text is cut, drawn and decoded. The fixture builds each button with short plain
 * text and steps once, so input and drawing start from a settled frame. Looking at the notes uses
 * them up, which makes each count cover only the input since the last look.
 */
#include <algorithm>

#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctltextbtn_test {

namespace {

using namespace ctltest;

class CtlTextBtn : public ControlTest {
protected:
    uint32_t MakeBtn(uint32_t styles) {
        m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlTextBtnProc, 0, nullptr);
        FrameSetRect(id, {0, 0}, {80, 20});
        // The count of 4 cuts the text to "link", which the drawing test relies on.
        CtlTextBtnSetPlainText(id, u"link text", 4);
        Step();
        return id;
    }
    // Clicks the parent heard since the last look (hover notices aside).
    size_t Clicks(uint32_t id) {
        std::vector<uint32_t> ids = NotesOf(id);
        return size_t(std::count(ids.begin(), ids.end(), CTL_TEXTBTN_NOTIFY_CLICK));
    }
    uint32_t m_parent = 0;
};

TEST_F(CtlTextBtn, ClicksOnReleaseOrOnPressByStyle) {
    uint32_t id = MakeBtn(0);
    Press(10, 10);
    EXPECT_EQ(Clicks(id), 0u);
    FrameSendMsg(id, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Clicks(id), 0u) << "no click while held";
    Release(10, 10);
    EXPECT_EQ(Clicks(id), 1u);
    Press(10, 10);
    // The last argument keeps the button down during the move, so the control sees a drag and
    // drops its pressed state.
    MoveTo(300, 300, 1);
    Release(300, 300);
    EXPECT_EQ(Clicks(id), 0u) << "dragged off and released outside";

    uint32_t onPress = MakeBtn(CTL_TEXTBTN_STYLE_ON_PRESS);
    Press(10, 10);
    EXPECT_EQ(Clicks(onPress), 1u) << "on the press";
    Release(10, 10);
    EXPECT_EQ(Clicks(onPress), 0u) << "and not again on the release";
    // Keys go to the focused frame, so the button needs the focus before Key.
    FrameSetFocus(onPress);
    Key(CTL_KEY_ENTER);
    EXPECT_EQ(Clicks(onPress), 1u);
}

TEST_F(CtlTextBtn, PlainTextIsCutAndDrawnInItsColours) {
    uint32_t id = MakeBtn(0);
    char16_t text[16];
    CtlTextBtnGetText(id, text, 16);
    EXPECT_EQ(std::u16string(text), u"link") << "at most the count given";
    T().draws.clear();
    // Built again rather than taken back from the frame system's pool, so the build shows.
    IFrameTextPoolFlush();
    FrameInvalidate(id);
    Step();
    bool drawn = false;
    for (const std::string& line : T().draws)
        drawn |= line.find("'link'") != std::string::npos &&
                 line.find("FF64BEEB 100") != std::string::npos;
    EXPECT_TRUE(drawn) << "the link colour, underlined";
    CtlTextBtnSetText(id, u"coded");
    AnswerDecodes();
    // Plain text set by MakeBtn sends no decoded note, so the one expected here belongs to the
    // coded text.
    EXPECT_EQ(NotesOf(id), std::vector<uint32_t>{CTL_TEXTBTN_NOTIFY_DECODED});
    CtlTextBtnGetText(id, text, 16);
    EXPECT_EQ(std::u16string(text), u"[coded]");
}

} // namespace

} // namespace ctltextbtn_test
