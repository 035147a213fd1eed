#include "base/os/win32/osdlgbox.h"

#include "base/os/win32/osdlgtest.h"
#include "base/os/win32/osinputint.h"
#include "platform/gdi/gdibitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class OsDlgBox : public ::testing::Test {
protected:
    void SetUp() override {
        GdiWndForceHeadless(true);
        GdiWndReset();
        OsWinReset();
        OsInputReset();
        OsDlgSetHeadlessAnswer(0);
        OsDlgSetHeadlessHook(nullptr, nullptr);
        unsetenv("HV_DIALOG_ANSWER");
        setenv("LC_ALL", "en_US.UTF-8", 1);
        DlgScript().clear();
    }
    void TearDown() override {
        OsDlgSetHeadlessHook(nullptr, nullptr);
        OsDlgSetHeadlessAnswer(0);
        unsetenv("HV_DIALOG_ANSWER");
        unsetenv("LC_ALL");
        GdiWndReset();
        OsWinReset();
        OsInputReset();
    }
};

struct Layout {
    OsRect text;
    OsRect buttons[3];
    unsigned width;
    unsigned height;
    bool closeButton;
};

Layout s_layout;

// A button of the box other than the given answer; 0 for a box with one button.
int OtherAnswer(uint32_t type, int answer) {
    const unsigned buttons[][3] = {
        {OS_ID_OK, 0, 0},
        {OS_ID_OK, OS_ID_CANCEL, 0},
        {OS_ID_ABORT, OS_ID_RETRY, OS_ID_IGNORE},
        {OS_ID_YES, OS_ID_NO, OS_ID_CANCEL},
        {OS_ID_YES, OS_ID_NO, 0},
        {OS_ID_RETRY, OS_ID_CANCEL, 0},
    };
    for (unsigned id : buttons[type & OS_MB_BUTTON_MASK]) {
        if (id && int(id) != answer)
            return int(id);
    }
    return 0;
}

void RecordLayout(COsDlgForm* form, void*) {
    form->FormGetRect(OS_MB_TEXT_ID, &s_layout.text);
    const unsigned ids[] = {OS_ID_OK, OS_ID_CANCEL, OS_ID_YES};
    for (unsigned i = 0; i < 3; ++i)
        form->FormGetRect(ids[i], &s_layout.buttons[i]);
    s_layout.width = form->OsDialogGetWidth();
    s_layout.height = form->OsDialogGetHeight();
    s_layout.closeButton = GdiWndPostClose(form->OsDialogGetWindow());
}

} // namespace

TEST_F(OsDlgBox, KeysAndClicksGiveEachAnswer) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<DlgStep> script;
        int answer;
    };
    const Case cases[] = {
        {"ok: enter", OS_MB_OK, {DlgKey(VK_RETURN)}, OS_ID_OK},
        {"ok: escape", OS_MB_OK, {DlgKey(VK_ESCAPE)}, OS_ID_OK},
        {"ok: click", OS_MB_OK, {DlgClick(OS_ID_OK)}, OS_ID_OK},
        {"ok/cancel: enter", OS_MB_OKCANCEL, {DlgKey(VK_RETURN)}, OS_ID_OK},
        {"ok/cancel: escape", OS_MB_OKCANCEL, {DlgKey(VK_ESCAPE)}, OS_ID_CANCEL},
        {"ok/cancel: tab, enter",
         OS_MB_OKCANCEL,
         {DlgKey(VK_TAB), DlgKey(VK_RETURN)},
         OS_ID_CANCEL},
        {"ok/cancel: click cancel", OS_MB_OKCANCEL, {DlgClick(OS_ID_CANCEL)}, OS_ID_CANCEL},
        {"ok/cancel: close button", OS_MB_OKCANCEL, {DlgClose()}, OS_ID_CANCEL},
        {"yes/no: escape does nothing", OS_MB_YESNO, {DlgKey(VK_ESCAPE), DlgAlt('N')}, OS_ID_NO},
        {"yes/no: enter", OS_MB_YESNO, {DlgKey(VK_RETURN)}, OS_ID_YES},
        {"yes/no: alt+y", OS_MB_YESNO | OS_MB_ICONQUESTION, {DlgAlt('Y')}, OS_ID_YES},
        {"yes/no: click no", OS_MB_YESNO, {DlgClick(OS_ID_NO)}, OS_ID_NO},
        {"yes/no: shift+tab, space", OS_MB_YESNO, {DlgShiftTab(), DlgKey(VK_SPACE)}, OS_ID_NO},
        {"yes/no/cancel, second default: enter",
         OS_MB_YESNOCANCEL | OS_MB_DEFBUTTON2,
         {DlgKey(VK_RETURN)},
         OS_ID_NO},
        {"yes/no/cancel: tab, space from no",
         OS_MB_YESNOCANCEL | OS_MB_DEFBUTTON2,
         {DlgKey(VK_TAB), DlgKey(VK_SPACE)},
         OS_ID_CANCEL},
        {"yes/no/cancel: click yes", OS_MB_YESNOCANCEL, {DlgClick(OS_ID_YES)}, OS_ID_YES},
        {"abort/retry/ignore: alt+r", OS_MB_ABORTRETRYIGNORE, {DlgAlt('R')}, OS_ID_RETRY},
        {"abort/retry/ignore: alt+i", OS_MB_ABORTRETRYIGNORE, {DlgAlt('I')}, OS_ID_IGNORE},
        {"abort/retry/ignore, third default",
         OS_MB_ABORTRETRYIGNORE | OS_MB_DEFBUTTON3,
         {DlgKey(VK_RETURN)},
         OS_ID_IGNORE},
        {"retry/cancel: click retry",
         OS_MB_RETRYCANCEL | OS_MB_ICONWARNING,
         {DlgClick(OS_ID_RETRY)},
         OS_ID_RETRY},
        {"retry/cancel: escape", OS_MB_RETRYCANCEL, {DlgKey(VK_ESCAPE)}, OS_ID_CANCEL},
    };
    OsDlgSetHeadlessHook(DlgQueueScript, nullptr);
    for (const Case& c : cases) {
        DlgScript() = c.script;
        // Nothing in the scripts is left to the headless answer, which would say otherwise.
        OsDlgSetHeadlessAnswer(OtherAnswer(c.type, c.answer));
        EXPECT_EQ(OsMessageBoxA(0, "Question?", "Halvorn", c.type), c.answer) << c.name;
        EXPECT_FALSE(GdiWndIsWindow(OsDialogGetActiveWindow())) << c.name;
    }
}

TEST_F(OsDlgBox, HeadlessAnswerTakesOnlyButtonsTheBoxHas) {
    struct Case {
        uint32_t type;
        int answer;
        const char* environment;
        int result;
    };
    const Case cases[] = {
        {OS_MB_OK, 0, nullptr, OS_ID_OK},
        {OS_MB_OKCANCEL, 0, nullptr, OS_ID_CANCEL},
        {OS_MB_OKCANCEL, OS_ID_OK, nullptr, OS_ID_OK},
        {OS_MB_YESNO, 0, nullptr, OS_ID_NO},
        {OS_MB_YESNO, OS_ID_YES, nullptr, OS_ID_YES},
        {OS_MB_YESNO, OS_ID_CANCEL, nullptr, OS_ID_NO}, // not offered
        {OS_MB_YESNOCANCEL, 0, nullptr, OS_ID_CANCEL},
        {OS_MB_ABORTRETRYIGNORE, 0, nullptr, OS_ID_ABORT},
        {OS_MB_RETRYCANCEL, 0, "4", OS_ID_RETRY},
        {OS_MB_YESNOCANCEL, 0, "6", OS_ID_YES},
        {OS_MB_YESNOCANCEL, 0, "yes", OS_ID_CANCEL},
        {OS_MB_OK, int(OS_MB_TEXT_ID), nullptr, OS_ID_OK}, // the text is no button
    };
    for (const Case& c : cases) {
        OsDlgSetHeadlessAnswer(c.answer);
        if (c.environment)
            setenv("HV_DIALOG_ANSWER", c.environment, 1);
        else
            unsetenv("HV_DIALOG_ANSWER");
        EXPECT_EQ(OsMessageBoxA(0, "Text", "Caption", c.type), c.result)
            << c.type << " " << c.answer;
    }
}

TEST_F(OsDlgBox, AHeadlessBoxIsAlsoWrittenToStderr) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(OsMessageBoxA(0, "Cannot create the lock", "Halvorn", OS_MB_OK | OS_MB_ICONERROR),
              OS_ID_OK);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Halvorn: Cannot create the lock\n")
        << "nobody sees a box without a display";
}

TEST_F(OsDlgBox, TheBoxFitsItsWrappedText) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word ";
    text += "\nA second paragraph.";
    OsDlgSetHeadlessHook(RecordLayout, nullptr);
    ASSERT_EQ(OsMessageBoxA(0, text.c_str(), "Wrap", OS_MB_OKCANCEL | OS_MB_ICONERROR),
              OS_ID_CANCEL); // the close button
    EXPECT_TRUE(s_layout.closeButton);
    const OsRect& t = s_layout.text;
    EXPECT_LE(t.right - t.left, int(OS_MB_MAX_TEXT_WIDTH) + 1);
    EXPECT_GT(t.right - t.left, int(OS_MB_MAX_TEXT_WIDTH) - 30); // the lines were filled
    EXPECT_GE(t.left, 12 + 32);                                  // beside the icon
    // 200 characters of words and a short paragraph: several lines of 13 pixels.
    int lines = (t.bottom - t.top) / OS_DLG_FONT_HEIGHT;
    EXPECT_EQ((t.bottom - t.top) % OS_DLG_FONT_HEIGHT, 0);
    EXPECT_GE(lines, 4);
    const OsRect& ok = s_layout.buttons[0];
    const OsRect& cancel = s_layout.buttons[1];
    EXPECT_GT(ok.top, t.bottom);
    EXPECT_EQ(ok.top, cancel.top);
    EXPECT_LE(cancel.right, int(s_layout.width));
    EXPECT_LE(ok.bottom, int(s_layout.height));
    // The buttons sit in the middle.
    EXPECT_LE(std::abs(ok.left - (int(s_layout.width) - cancel.right)), 4);

    // A Yes/No box has no close button.
    OsDlgSetHeadlessAnswer(OS_ID_YES);
    EXPECT_EQ(OsMessageBoxA(0, "Short", "No close", OS_MB_YESNO), OS_ID_YES);
    EXPECT_FALSE(s_layout.closeButton);
}

TEST_F(OsDlgBox, PictureOfAnErrorBox) {
    COsMsgBox box;
    ASSERT_TRUE(box.MsgBoxCreate("Error: unable to create folder.", "Halvorn", OS_MB_ICONERROR));
    DlgPumpAll();
    const GdiBitmap* surface = GdiWndGetSurface(box.OsDialogGetWindow());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->width, int(box.OsDialogGetWidth()));
    // The icon: a red disc with a white mark in the middle, on the button face.
    GdiColor edge = GdiGetPixel(*surface, 12 + 16, 12 + 1);
    EXPECT_EQ(edge.red, 200);
    EXPECT_EQ(edge.green, 30);
    GdiColor face = GdiGetSysColor(GDI_COLOR_BTNFACE);
    GdiColor corner = GdiGetPixel(*surface, 12, 12);
    EXPECT_EQ(corner.red, face.red);
    GdiColor mark = GdiGetPixel(*surface, 12 + 16, 12 + 16);
    EXPECT_EQ(mark.red, 255);
    EXPECT_EQ(mark.green, 255);
    // The only button is the default one, with its dark frame.
    OsRect ok;
    ASSERT_TRUE(box.FormGetRect(OS_ID_OK, &ok));
    GdiColor frame = GdiGetPixel(*surface, ok.left, ok.top);
    EXPECT_EQ(frame.red, 0);
    // The whole picture, pinned: any change to the font, the colours or the layout shows.
    EXPECT_EQ(GdiBitmapHash(*surface), 2609998214u) << "the picture changed; look at a dump";
}
