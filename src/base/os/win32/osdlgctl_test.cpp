#include "base/os/win32/osdlgctl.h"

#include "base/os/win32/osdlgbox.h"
#include "base/os/win32/osdlgtest.h"
#include "base/os/win32/osinputint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned ID_DETAILS = 1006;
constexpr unsigned ID_CHECK = 1005;
constexpr unsigned ID_NOTES = 1004;
constexpr unsigned ID_LABEL = 1002;

// Laid out like the crash report dialog.
class ReportForm : public COsDlgForm {
public:
    std::vector<unsigned> commands;

    void Build() {
        ASSERT_TRUE(FormCreate("Hv", 420 * 3 / 2, 122 * 13 / 8, true));
        FormAdd(1000, OS_DLG_STATIC, FormUnits(10, 3, 399, 24), 0,
                "A serious error has occurred that prevents the program from continuing.");
        FormAdd(ID_DETAILS, OS_DLG_BUTTON, FormUnits(10, 49, 66, 14), 0, "Sho&w details >>");
        FormAdd(OS_ID_OK, OS_DLG_BUTTON, FormUnits(212, 49, 120, 14), OS_DLG_DEFAULT,
                "&Send report to Tolvanor");
        FormAdd(OS_ID_CANCEL, OS_DLG_BUTTON, FormUnits(339, 49, 70, 14), 0, "Don't send");
        FormAdd(ID_CHECK, OS_DLG_CHECKBOX, FormUnits(212, 64, 185, 10), 0,
                "&Include email reply address");
        FormAdd(ID_LABEL, OS_DLG_STATIC, FormUnits(10, 73, 399, 8), 0,
                "&Please enter any notes you think might be helpful.");
        FormAdd(ID_NOTES, OS_DLG_EDIT, FormUnits(10, 84, 399, 33),
                OS_DLG_MULTILINE | OS_DLG_WANTRETURN, "");
        FormSetCheck(ID_CHECK, true);
        FormSetLimit(ID_NOTES, 512);
    }

protected:
    void OnCommand(unsigned id, unsigned code) override {
        if (code == OS_DLG_CLICKED)
            commands.push_back(id);
        COsDlgForm::OnCommand(id, code);
    }
};

// A tree of folders: every row above depth 2 has two children; deeper rows claim
// children but have none, so expanding them takes their marker away.
class TreeForm : public COsDlgForm {
public:
    static constexpr unsigned ID_TREE = 104;
    std::vector<uintptr_t> deleted;
    unsigned selectionChanges = 0;

    void Build() {
        ASSERT_TRUE(FormCreate("Tree", 200, 200, true));
        FormAdd(ID_TREE, OS_DLG_LIST, {10, 10, 190, 190}, 0, "");
        FormListInsert(ID_TREE, 0, "Desktop", 0, true, 1);
        FormSetFocus(ID_TREE);
    }
    ~TreeForm() override { FormListClear(ID_TREE); }

protected:
    void OnCommand(unsigned id, unsigned code) override {
        if (code == OS_DLG_SELCHANGED)
            ++selectionChanges;
        COsDlgForm::OnCommand(id, code);
    }
    void OnListExpand(unsigned id, unsigned index) override {
        unsigned depth = FormListGetDepth(id, index);
        if (depth >= 2)
            return;
        uintptr_t parent = FormListGetData(id, index);
        std::string base = FormListGetText(id, index);
        for (unsigned i = 0; i < 2; ++i) {
            std::string text = base + "/" + char('a' + i);
            FormListInsert(id, index + 1 + i, text.c_str(), depth + 1, true, parent * 10 + i);
        }
    }
    void OnListDelete(unsigned, uintptr_t data) override { deleted.push_back(data); }
};

class OsDlgCtl : public ::testing::Test {
protected:
    void SetUp() override {
        GdiWndForceHeadless(true);
        GdiWndReset();
        OsWinReset();
        OsInputReset();
        OsDlgSetHeadlessAnswer(0);
        OsDlgSetHeadlessHook(nullptr, nullptr);
        unsetenv("HV_DIALOG_ANSWER");
        DlgScript().clear();
    }
    void TearDown() override {
        OsDlgSetHeadlessHook(nullptr, nullptr);
        OsDlgSetHeadlessAnswer(0);
        unsetenv("HV_DIALOG_ANSWER");
        GdiWndReset();
        OsWinReset();
        OsInputReset();
    }
};

} // namespace

TEST_F(OsDlgCtl, KeysAndClicksDriveAFormToEachAnswer) {
    struct Case {
        const char* name;
        std::vector<DlgStep> script;
        int result;
        const char* notes;
        bool checked;
    };
    const Case cases[] = {
        {"escape", {DlgKey(VK_ESCAPE)}, OS_ID_CANCEL, "", true},
        {"tab to send, enter", {DlgKey(VK_TAB), DlgKey(VK_RETURN)}, OS_ID_OK, "", true},
        {"tab twice, space",
         {DlgKey(VK_TAB), DlgKey(VK_TAB), DlgKey(VK_SPACE)},
         OS_ID_CANCEL,
         "",
         true},
        {"alt+s", {DlgAlt('S')}, OS_ID_OK, "", true},
        {"label passes its letter on",
         {DlgAlt('P'), DlgText("ok"), DlgKey(VK_ESCAPE)},
         OS_ID_CANCEL,
         "ok",
         true},
        {"space toggles the check box",
         {DlgKey(VK_TAB), DlgKey(VK_TAB), DlgKey(VK_TAB), DlgKey(VK_SPACE), DlgKey(VK_ESCAPE)},
         OS_ID_CANCEL,
         "",
         false},
        {"enter in the notes is a new line",
         {DlgShiftTab(), DlgText("a"), DlgKey(VK_RETURN), DlgText("b"), DlgKey(VK_TAB),
          DlgKey(VK_TAB), DlgKey(VK_RETURN)},
         OS_ID_OK,
         "a\nb",
         true},
        {"click send", {DlgClick(OS_ID_OK)}, OS_ID_OK, "", true},
        {"click don't send", {DlgClick(OS_ID_CANCEL)}, OS_ID_CANCEL, "", true},
        {"click the check box", {DlgClick(ID_CHECK), DlgKey(VK_ESCAPE)}, OS_ID_CANCEL, "", false},
        {"release elsewhere presses nothing",
         {DlgDrag(OS_ID_OK, OS_ID_CANCEL), DlgKey(VK_ESCAPE)},
         OS_ID_CANCEL,
         "",
         true},
        {"type after a click, enter on the check box presses the default",
         {DlgClick(ID_NOTES), DlgText("x\xC3\xA9"), DlgShiftTab(), DlgKey(VK_RETURN)},
         OS_ID_OK,
         "x\xC3\xA9",
         true},
        {"close button", {DlgClose()}, OS_ID_CANCEL, "", true},
    };
    OsDlgSetHeadlessHook(DlgQueueScript, nullptr);
    for (const Case& c : cases) {
        DlgScript() = c.script;
        ReportForm form;
        form.Build();
        EXPECT_EQ(form.FormRunModal(), c.result) << c.name;
        EXPECT_STREQ(form.FormGetText(ID_NOTES), c.notes) << c.name;
        EXPECT_EQ(form.FormGetCheck(ID_CHECK), c.checked) << c.name;
    }
}

TEST_F(OsDlgCtl, EnterPressesTheFocusedButtonAndOnlyRealPressesCount) {
    // Focus starts on the details button; the drag between buttons presses neither.
    DlgScript() = {DlgKey(VK_RETURN), DlgDrag(OS_ID_OK, ID_DETAILS), DlgKey(VK_ESCAPE)};
    OsDlgSetHeadlessHook(DlgQueueScript, nullptr);
    ReportForm form;
    form.Build();
    EXPECT_EQ(form.FormRunModal(), OS_ID_CANCEL);
    EXPECT_EQ(form.commands, (std::vector<unsigned>{ID_DETAILS, OS_ID_CANCEL}));
}

TEST_F(OsDlgCtl, HeadlessAnswerStandsInForTheUser) {
    struct Case {
        int answer;
        const char* environment;
        int result;
        std::vector<unsigned> commands;
    };
    const Case cases[] = {
        {0, nullptr, OS_ID_CANCEL, {OS_ID_CANCEL}},
        {OS_ID_OK, nullptr, OS_ID_OK, {OS_ID_OK}},
        {0, "1", OS_ID_OK, {OS_ID_OK}},
        {OS_ID_CANCEL, "1", OS_ID_CANCEL, {OS_ID_CANCEL}}, // the call wins
        {0, "1x", OS_ID_CANCEL, {OS_ID_CANCEL}},           // not a number: not taken
        {0, "-1", OS_ID_CANCEL, {OS_ID_CANCEL}},
        {42, nullptr, OS_ID_CANCEL, {OS_ID_CANCEL}}, // no such button
        // A button that does not end the form: then nothing more can come, and the form
        // ends with its own safe choice.
        {int(ID_DETAILS), nullptr, OS_ID_CANCEL, {ID_DETAILS}},
    };
    for (const Case& c : cases) {
        OsDlgSetHeadlessAnswer(c.answer);
        if (c.environment)
            setenv("HV_DIALOG_ANSWER", c.environment, 1);
        else
            unsetenv("HV_DIALOG_ANSWER");
        ReportForm form;
        form.Build();
        EXPECT_EQ(form.FormRunModal(), c.result) << c.answer;
        EXPECT_EQ(form.commands, c.commands) << c.answer;
    }
}

TEST_F(OsDlgCtl, ADisabledOrHiddenButtonIsNotPressed) {
    ReportForm form;
    form.Build();
    form.FormEnable(OS_ID_OK, false);
    form.FormShow(OS_ID_CANCEL, false);
    EXPECT_FALSE(form.FormIsEnabled(OS_ID_OK));
    EXPECT_FALSE(form.FormIsVisible(OS_ID_CANCEL));
    DlgQueue(form, {DlgClick(OS_ID_OK), DlgAlt('S'), DlgKey(VK_TAB), DlgKey(VK_TAB)});
    DlgPumpAll();
    EXPECT_TRUE(form.commands.empty());
    // The first Tab finds the details button; the next skips both to the check box.
    EXPECT_EQ(form.FormGetFocus(), ID_CHECK);
    OsDlgSetHeadlessAnswer(OS_ID_OK); // not pressable now: the safe choice instead
    EXPECT_EQ(form.FormRunModal(), OS_ID_CANCEL);
}

TEST_F(OsDlgCtl, EditKeepsItsCaretAndLimit) {
    struct Case {
        const char* name;
        uint32_t style;
        unsigned limit;
        std::vector<DlgStep> script;
        const char* text;
    };
    const Case cases[] = {
        {"typing", 0, 0, {DlgText("abc")}, "abc"},
        {"insert before the caret",
         0,
         0,
         {DlgText("abc"), DlgKey(DLG_VK_LEFT), DlgKey(DLG_VK_LEFT), DlgText("X")},
         "aXbc"},
        {"backspace and delete",
         0,
         0,
         {DlgText("abcd"), DlgKey(DLG_VK_LEFT), DlgKey(VK_BACK), DlgKey(DLG_VK_DELETE),
          DlgKey(DLG_VK_DELETE)},
         "ab"},
        {"home and end",
         0,
         0,
         {DlgText("bc"), DlgKey(DLG_VK_HOME), DlgText("a"), DlgKey(DLG_VK_END), DlgText("d")},
         "abcd"},
        {"a character is all of its bytes",
         0,
         0,
         {DlgText("a\xC3\xA9\xF0\x9F\x98\x80"), DlgKey(VK_BACK), DlgKey(VK_BACK)},
         "a"},
        {"limit in characters", 0, 3, {DlgText("\xC3\xA9\xC3\xA9xyz")}, "\xC3\xA9\xC3\xA9x"},
        {"read-only takes nothing",
         OS_DLG_READONLY,
         0,
         {DlgText("abc"), DlgKey(VK_BACK), DlgKey(VK_RETURN)},
         "start"},
        {"no new line without want-return",
         OS_DLG_MULTILINE,
         0,
         {DlgText("a"), DlgKey(VK_RETURN)},
         "a"},
        {"up and down keep the column",
         OS_DLG_MULTILINE | OS_DLG_WANTRETURN,
         0,
         {DlgText("abc"), DlgKey(VK_RETURN), DlgText("de"), DlgKey(DLG_VK_UP), DlgText("X"),
          DlgKey(DLG_VK_DOWN), DlgText("Y")},
         "abXc\ndeY"},
    };
    for (const Case& c : cases) {
        ReportForm form;
        ASSERT_TRUE(form.FormCreate("Edit", 200, 80, true));
        bool readOnly = c.style & OS_DLG_READONLY;
        form.FormAdd(7, OS_DLG_EDIT, {10, 10, 190, 70}, c.style, readOnly ? "start" : "");
        form.FormSetLimit(7, c.limit);
        form.FormSetFocus(7);
        // Each step is handled (and painted) before the next, as a user's keys would be.
        for (const DlgStep& step : c.script) {
            DlgQueue(form, {step});
            DlgPumpAll();
        }
        EXPECT_STREQ(form.FormGetText(7), c.text) << c.name;
    }
}

TEST_F(OsDlgCtl, ListShowsATreeThatFillsOnDemand) {
    TreeForm form;
    form.Build();
    const unsigned tree = TreeForm::ID_TREE;
    auto rows = [&] {
        std::vector<std::string> texts;
        for (unsigned i = 0; i < form.FormListCount(tree); ++i)
            texts.push_back(std::string(form.FormListGetDepth(tree, i), ' ') +
                            form.FormListGetText(tree, i));
        return texts;
    };
    DlgQueue(form, {DlgKey(DLG_VK_DOWN), DlgKey(DLG_VK_RIGHT)});
    DlgPumpAll();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Desktop", " Desktop/a", " Desktop/b"}));
    EXPECT_EQ(form.FormListGetSel(tree), 0);
    // Right again steps into the children; right on a child fills it.
    DlgQueue(form, {DlgKey(DLG_VK_RIGHT), DlgKey(DLG_VK_RIGHT)});
    DlgPumpAll();
    EXPECT_EQ(form.FormListGetSel(tree), 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Desktop", " Desktop/a", "  Desktop/a/a",
                                                "  Desktop/a/b", " Desktop/b"}));
    // A row that has nothing to show loses its marker.
    DlgQueue(form, {DlgKey(DLG_VK_DOWN), DlgKey(DLG_VK_RIGHT)});
    DlgPumpAll();
    EXPECT_FALSE(form.FormListHasChildren(tree, 2));
    EXPECT_EQ(form.FormListCount(tree), 5u);
    // Left goes to the parent, then collapses it: its rows go away.
    DlgQueue(form, {DlgKey(DLG_VK_LEFT), DlgKey(DLG_VK_LEFT)});
    DlgPumpAll();
    EXPECT_EQ(form.FormListGetSel(tree), 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Desktop", " Desktop/a", " Desktop/b"}));
    EXPECT_EQ(form.deleted, (std::vector<uintptr_t>{101, 100}));
    EXPECT_EQ(form.selectionChanges, 4u);

    // A click on the marker of a row expands it and selects it.
    OsRect rect;
    ASSERT_TRUE(form.FormGetRect(tree, &rect));
    int rowHeight = OS_DLG_FONT_HEIGHT + 2;
    int y = rect.top + 2 + 2 * rowHeight + rowHeight / 2;
    int x = rect.left + 3 + 1 * 12 + 4;
    GdiWndPostClick(form.OsDialogGetWindow(), x, y);
    DlgPumpAll();
    EXPECT_EQ(form.FormListGetSel(tree), 2);
    EXPECT_TRUE(form.FormListIsExpanded(tree, 2));
    EXPECT_EQ(form.FormListCount(tree), 5u);
}

TEST_F(OsDlgCtl, DialogUnitsFollowTheFontsBaseUnits) {
    OsRect rect = COsDlgForm::FormUnits(10, 8, 4, 16);
    EXPECT_EQ(rect.left, 15);
    EXPECT_EQ(rect.top, 13);
    EXPECT_EQ(rect.right, 21);
    EXPECT_EQ(rect.bottom, 39);
}

TEST_F(OsDlgCtl, PaintedControlsShowTheirState) {
    ReportForm form;
    form.Build();
    form.FormSetFocus(ID_CHECK);
    DlgPumpAll();
    const GdiBitmap* surface = GdiWndGetSurface(form.OsDialogGetWindow());
    ASSERT_NE(surface, nullptr);
    auto isColour = [&](int x, int y, GdiSysColor index) {
        GdiColor want = GdiGetSysColor(index);
        GdiColor got = GdiGetPixel(*surface, x, y);
        return want.red == got.red && want.green == got.green && want.blue == got.blue;
    };
    OsRect send;
    ASSERT_TRUE(form.FormGetRect(OS_ID_OK, &send));
    EXPECT_TRUE(isColour(send.left, send.top, GDI_COLOR_WINDOWTEXT)); // the default's frame
    OsRect details;
    ASSERT_TRUE(form.FormGetRect(ID_DETAILS, &details));
    EXPECT_TRUE(isColour(details.left, details.top, GDI_COLOR_BTNHILIGHT)); // a plain edge
    OsRect check;
    ASSERT_TRUE(form.FormGetRect(ID_CHECK, &check));
    int boxTop = check.top + (check.bottom - check.top - 13) / 2;
    EXPECT_TRUE(isColour(check.left + 2, boxTop + 2, GDI_COLOR_WINDOW));     // inside the box
    EXPECT_TRUE(isColour(check.left + 5, boxTop + 7, GDI_COLOR_WINDOWTEXT)); // the tick
    form.FormSetCheck(ID_CHECK, false);
    DlgPumpAll();
    surface = GdiWndGetSurface(form.OsDialogGetWindow());
    EXPECT_TRUE(isColour(check.left + 5, boxTop + 7, GDI_COLOR_WINDOW));
    OsRect notes;
    ASSERT_TRUE(form.FormGetRect(ID_NOTES, &notes));
    EXPECT_TRUE(isColour(notes.left + 5, notes.top + 5, GDI_COLOR_WINDOW));
}

TEST_F(OsDlgCtl, ALongReadOnlyTextScrolls) {
    std::string report;
    for (int i = 0; i < 200; ++i)
        report += "Line " + std::to_string(i) + "\r\n";
    ReportForm form;
    ASSERT_TRUE(form.FormCreate("Report", 300, 120, true));
    form.FormAdd(9, OS_DLG_EDIT, {0, 0, 300, 120}, OS_DLG_MULTILINE | OS_DLG_READONLY,
                 report.c_str());
    form.FormSetFocus(9);
    DlgPumpAll();
    const GdiBitmap* surface = GdiWndGetSurface(form.OsDialogGetWindow());
    ASSERT_NE(surface, nullptr);
    uint32_t top = GdiBitmapHash(*surface);
    DlgQueue(form, {DlgKey(VK_NEXT)});
    DlgPumpAll();
    uint32_t paged = GdiBitmapHash(*GdiWndGetSurface(form.OsDialogGetWindow()));
    EXPECT_NE(paged, top);
    DlgQueue(form, {DlgWheel(9, 3)}); // back up by more than a page
    DlgPumpAll();
    EXPECT_EQ(GdiBitmapHash(*GdiWndGetSurface(form.OsDialogGetWindow())), top);
    EXPECT_EQ(std::string(form.FormGetText(9)), report);
}

TEST_F(OsDlgCtl, RunModalWithoutAWindowFails) {
    ReportForm form;
    EXPECT_EQ(form.FormRunModal(), OS_DLG_FAILED);
}

namespace {

constexpr unsigned ID_ASK = 50;

// A form whose button asks a question in a message box of its own.
class AskingForm : public ReportForm {
public:
    int boxAnswer = 0;

protected:
    void OnCommand(unsigned id, unsigned code) override {
        if (id == ID_ASK && code == OS_DLG_CLICKED)
            boxAnswer = OsMessageBoxA(OsDialogGetWindow(), "Sure?", "Ask", OS_MB_OKCANCEL);
        ReportForm::OnCommand(id, code);
    }
};

AskingForm* s_outer = nullptr;

// First run: the outer form, whose ask button is clicked. Second run: the box, while
// the user also clicks the outer form's send button, then answers the box with Enter.
void NestedScript(COsDlgForm* form, void*) {
    if (form == s_outer) {
        DlgQueue(*form, {DlgClick(ID_ASK)});
        return;
    }
    DlgQueue(*s_outer, {DlgClick(OS_ID_OK), DlgAlt('S')});
    DlgQueue(*form, {DlgKey(VK_RETURN)});
}

} // namespace

TEST_F(OsDlgCtl, AModalBoxKeepsItsOwnerFromHearingInput) {
    AskingForm form;
    form.Build();
    form.FormAdd(ID_ASK, OS_DLG_BUTTON, {0, 0, 20, 20}, 0, "?");
    s_outer = &form;
    OsDlgSetHeadlessHook(NestedScript, nullptr);
    EXPECT_EQ(form.FormRunModal(), OS_ID_CANCEL); // its send button never reacted
    EXPECT_EQ(form.boxAnswer, int(OS_ID_OK));
    EXPECT_EQ(form.commands, (std::vector<unsigned>{ID_ASK, OS_ID_CANCEL}));
    s_outer = nullptr;
}
