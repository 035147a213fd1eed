/*
 * Tests the edit box from two sides: the indicator choice as a plain function over a table, and
 * the frames by what they draw and answer. The drawing tests create an edit, change its focus,
 * read-only state or selection, and call Step so that the change is drawn before they search a
 * layer's text for an art number or colour. The request tests pass in an empty record and compare
 * what comes back.
 */
#include "hv/ui/controls/uictlapi.h"

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictltest.h"

namespace uictleditbox_test {

namespace {

using namespace uictltest;

class UiCtlEditBox : public UiControlTest {};

TEST(UiCtlEditBoxIme, IndicatorImageByLanguageAndState) {
    struct Case {
        uint32_t language, state;
        int32_t image;
    };
    // For the row with 0x20005, the shift leaves mode 2 and drops the low 5, so the image is 2 +
    // 15 = 17. The row {4, 7} stays below 0x10000 and gives the language, 4.
    const Case cases[] = {
        {UI_IME_LANG_NONE, 1, -1},
        {UI_IME_LANG_EDIT, 1, -1},
        {1, 0, 0},
        {1, 1, 1},
        {4, 7, 4},
        {UI_IME_LANG_CHT, 0x10000, 5},
        {UI_IME_LANG_CHT, 0x30000, 7},
        {UI_IME_LANG_CHS, 0x10000, 16},
        {UI_IME_LANG_CHS, 0x20005, 17},
        // Conversion bits the system reports for another language: no indicator, no stop.
        {1, 0x10000, -1},
        {4, 0x20000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlEditBoxImeImage(c.language, c.state), c.image)
            << "language " << c.language << " state " << std::hex << c.state;
}

TEST_F(UiCtlEditBox, GameEditDrawsItsBoxByFocusAndAnswersItsRequests) {
    uint32_t edit = FrameCreate(0, 0, 1, UiCtlEditProc, 0, nullptr);
    FrameSetRect(edit, {100, 100}, {200, 24});
    EXPECT_EQ(Rect(FrameGetNonClientInsets(edit)), "6,3,6,3");
    Step();
    EXPECT_NE(Layer(edit, 0).find("art:134716"), std::string::npos) << Layer(edit, 0);
    FrameSetFocus(edit);
    Step();
    EXPECT_NE(Layer(edit, 0).find("art:134717"), std::string::npos)
        << "focused: " << Layer(edit, 0);
    // The edit keeps its focus here, so the return of the plain art shows that read-only wins over
    // focus.
    CtlEditSetReadOnly(edit, 1);
    // Asks for the redraw explicitly, so the check does not rely on the read-only switch doing so.
    FrameInvalidate(edit);
    Step();
    EXPECT_NE(Layer(edit, 0).find("art:134716"), std::string::npos)
        << "read-only: " << Layer(edit, 0);

    CtlEditImeProcs procs = {};
    FrameSendMsg(edit, CTL_EDIT_MSG_IME_PROCS, nullptr, &procs);
    EXPECT_EQ(procs.candidates, UiCtlImeCandProc);
    EXPECT_EQ(procs.reading, UiCtlImeReadingProc);
    EXPECT_EQ(procs.scroll, UiCtlScrollBarProc);
    CtlEditCapsQuery caps = {};
    FrameSendMsg(edit, CTL_EDIT_MSG_CAPS_QUERY, nullptr, &caps);
    EXPECT_TRUE(caps.codedText);
    EXPECT_EQ(caps.classProc, UiCtlTipProc);
}

TEST_F(UiCtlEditBox, CaretAndSelectionColours) {
    uint32_t edit = FrameCreate(0, 0, 1, UiCtlEditProc, 0, nullptr);
    FrameSetRect(edit, {100, 100}, {200, 24});
    FrameSetFocus(edit);
    CtlEditSetText(edit, u"abc");
    // An empty selection after the last of the three characters leaves a caret to draw; the range
    // 0 to 3 further down covers the whole text.
    CtlEditSetSelection(edit, 3, 3);
    Step();
    EXPECT_NE(Layer(edit, 7).find("quad FFF0F0F0"), std::string::npos) << Layer(edit, 7);
    CtlEditSetSelection(edit, 0, 3);
    Step();
    EXPECT_NE(Layer(edit, 8).find("quad 60A096DC"), std::string::npos) << Layer(edit, 8);
}

TEST_F(UiCtlEditBox, ImeCandidateSkinConfiguration) {
    CtlImeCandConfig config = {};
    uint32_t cand = FrameCreate(0, 0, 1, UiCtlImeCandProc, 0, nullptr);
    FrameSendMsg(cand, CTL_IMECAND_MSG_CONFIG, nullptr, &config);
    EXPECT_EQ(config.nextPageProc, UiCtlImePageNextProc);
    EXPECT_EQ(config.prevPageProc, UiCtlImePagePrevProc);
    EXPECT_EQ(config.itemProc, UiCtlSelectableTextProc);
    EXPECT_EQ(config.scrollProc, UiCtlScrollBarProc);
    // The width is the last value of the positional initializer in UiCtlImeCandProc, so a value
    // dropped or added before it would show up here.
    EXPECT_EQ(config.vertNumberWidth, 24);
    EXPECT_TRUE(FrameHasClass(cand, UiCtlPanelProc));
}

} // namespace

} // namespace uictleditbox_test
