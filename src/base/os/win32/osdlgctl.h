// Forms: plain dialogs made of controls (static texts, push buttons, check boxes, edit
// boxes, and lists that can show a tree), laid out in pixels or dialog units and run
// modally. This is what the installer's prompts, the install-folder dialog, the crash
// report dialog and the message boxes are built from. A derived form adds its controls
// after FormCreate and answers OnCommand.
//
// Keyboard: Tab and Shift+Tab walk the controls, Enter presses the focused button or the
// default one, Escape asks for OS_ID_CANCEL, Space presses the focused button or check box,
// Alt with a letter that follows '&' in a control's text acts on that control (a static
// text passes it to the next control). Mouse: a click presses, selects or focuses.
//
// Headless runs: a modal form first handles whatever is queued (the headless hook lets a
// test queue its clicks and keys once the window exists) and waits for its running
// timers; when nothing more can come it takes the headless answer, the id of the button it
// presses (OsDlgSetHeadlessAnswer, else the HV_DIALOG_ANSWER environment value, else the
// form's own safe choice), and if it is still open after that, it ends with that choice.
#pragma once

#include <cstdint>

#include "base/os/win32/osdlg.h"
#include "base/rtl/array.h"

// Control kinds.
constexpr uint32_t OS_DLG_STATIC = 0;
constexpr uint32_t OS_DLG_BUTTON = 1;
constexpr uint32_t OS_DLG_CHECKBOX = 2;
constexpr uint32_t OS_DLG_EDIT = 3;
constexpr uint32_t OS_DLG_LIST = 4;

// Control styles.
constexpr uint32_t OS_DLG_DEFAULT = 0x01;    // button: the one Enter presses
constexpr uint32_t OS_DLG_MULTILINE = 0x02;  // edit: wrapped lines, scrolls
constexpr uint32_t OS_DLG_READONLY = 0x04;   // edit: shows text only
constexpr uint32_t OS_DLG_WANTRETURN = 0x08; // multi-line edit: Enter starts a new line
constexpr uint32_t OS_DLG_CENTER = 0x10;     // static: lines centred
constexpr uint32_t OS_DLG_HIDDEN = 0x20;
constexpr uint32_t OS_DLG_DISABLED = 0x40;
constexpr uint32_t OS_DLG_NOTAB = 0x80;     // Tab passes it by
constexpr uint32_t OS_DLG_NOPREFIX = 0x100; // static: '&' is shown as it stands

// Notification codes of OnCommand.
constexpr unsigned OS_DLG_CLICKED = 0;    // button pressed, check box toggled
constexpr unsigned OS_DLG_CHANGED = 1;    // the user changed an edit box's text
constexpr unsigned OS_DLG_SELCHANGED = 2; // the user moved a list's selection

// Standard ids, also the answers of message boxes.
constexpr unsigned OS_ID_OK = 1;
constexpr unsigned OS_ID_CANCEL = 2;
constexpr unsigned OS_ID_ABORT = 3;
constexpr unsigned OS_ID_RETRY = 4;
constexpr unsigned OS_ID_IGNORE = 5;
constexpr unsigned OS_ID_YES = 6;
constexpr unsigned OS_ID_NO = 7;

constexpr int OS_DLG_FAILED = -1;             // FormRunModal without a window
constexpr unsigned OS_DLG_EDIT_LIMIT = 30000; // characters a user may type unless told
constexpr int OS_DLG_FONT_HEIGHT = 13;        // the form's font 0

class COsDlgForm;
// Called when a modal form starts headless, to queue what a user would do.
using OsDlgHeadlessHook = void (*)(COsDlgForm* form, void* param);

class COsDlgForm : public OsDialog {
public:
    COsDlgForm() = default;
    // A derived form that keeps data in list rows clears its lists (FormListClear) in its
    // own destructor, while OnListDelete still reaches it.
    ~COsDlgForm() override = default;

    // clang-format off
    bool     FormCreate(const char* title, unsigned width, unsigned height, bool sysMenu); // client pixels; font 0 made
    void     FormAdd(unsigned id, uint32_t kind, const OsRect& rect, uint32_t style, const char* text);
    int      FormRunModal();              // the result of FormEnd; OS_DLG_FAILED without a window
    void     FormEnd(int result);         // the modal loop returns result
    bool     FormIsEnded() const { return m_ended; }
    int      FormGetResult() const { return m_result; }
    static OsRect FormUnits(int x, int y, int width, int height); // dialog units to pixels

    // Controls by id; an unknown id does nothing and reads as empty.
    void        FormSetText(unsigned id, const char* text);
    const char* FormGetText(unsigned id) const;  // UTF-8; "" for an unknown id
    void        FormShow(unsigned id, bool show);
    bool        FormIsVisible(unsigned id) const;
    void        FormEnable(unsigned id, bool enable);
    bool        FormIsEnabled(unsigned id) const;
    void        FormSetCheck(unsigned id, bool checked);
    bool        FormGetCheck(unsigned id) const;
    void        FormSetLimit(unsigned id, unsigned chars); // edit: characters the user may type
    void        FormSetFont(unsigned id, unsigned font);   // a font index of the dialog
    void        FormSetFocus(unsigned id);
    unsigned    FormGetFocus() const;                      // 0 when no control has it
    bool        FormGetRect(unsigned id, OsRect* rect) const;
    void        FormMove(unsigned id, const OsRect& rect);
    void        FormPress(unsigned id);                    // as a click of the control
    void        FormInvalidate();                          // repaint at the next pump step

    // Lists: rows in order; a row's depth indents it, and a row with children shows a
    // marker that expands it (OnListExpand fills it) or collapses it (its rows go away).
    unsigned    FormListInsert(unsigned id, unsigned index, const char* text, unsigned depth,
                               bool hasChildren, uintptr_t data); // index clamped; returns it
    void        FormListClear(unsigned id);
    unsigned    FormListCount(unsigned id) const;
    int         FormListGetSel(unsigned id) const;         // -1 when none
    void        FormListSetSel(unsigned id, int index);    // no notification
    const char* FormListGetText(unsigned id, unsigned index) const;
    uintptr_t   FormListGetData(unsigned id, unsigned index) const;
    unsigned    FormListGetDepth(unsigned id, unsigned index) const;
    bool        FormListIsExpanded(unsigned id, unsigned index) const;
    bool        FormListHasChildren(unsigned id, unsigned index) const;
    void        FormListExpand(unsigned id, unsigned index, bool expand);
    // clang-format on

protected:
    // A button was pressed, a check box toggled, an edit changed or a selection moved.
    // The base ends the form for the standard ids 1-7 pressed as buttons.
    virtual void OnCommand(unsigned id, unsigned code);
    virtual void OnTimer() {}
    // The row has children and is being expanded: insert them after it, one level deeper.
    virtual void OnListExpand(unsigned id, unsigned index) {
        (void)id;
        (void)index;
    }
    virtual void OnListDelete(unsigned id, uintptr_t data) { // a row goes away
        (void)id;
        (void)data;
    }
    virtual int HeadlessChoice() { return OS_ID_CANCEL; } // pressed when no answer is set
    virtual int CloseResult() { return OS_ID_CANCEL; }    // the result when the window closes

    void OnInput(const OsInputRecord& record) override;
    void OnPaint(uint8_t* pixels, unsigned width) override;

private:
    struct ListItem {
        TArray<char> text;
        unsigned depth = 0;
        bool hasChildren = false;
        bool expanded = false;
        uintptr_t data = 0;
    };
    struct Control {
        unsigned id = 0;
        uint32_t kind = OS_DLG_STATIC;
        uint32_t style = 0;
        OsRect rect = {0, 0, 0, 0};
        TArray<char> text; // terminated
        unsigned font = 0;
        bool checked = false;
        unsigned limit = OS_DLG_EDIT_LIMIT;
        unsigned caret = 0;          // edit: byte position
        unsigned scroll = 0;         // first line shown (edit, list)
        int scrollX = 0;             // single-line edit: pixels scrolled left
        bool showCaret = false;      // scroll to the caret at the next paint
        unsigned pageLines = 1;      // lines that fit, as the last paint found
        TArray<unsigned> lineStarts; // multi-line edit: as the last paint laid it out
        TArray<ListItem> items;
        int selection = -1;
    };

    Control* Find(unsigned id);
    const Control* Find(unsigned id) const;
    bool Focusable(const Control& control) const;
    int ControlAt(int x, int y) const;
    void MoveFocus(bool backwards);
    void Activate(Control& control); // press, toggle or focus, as a click would
    void PressDefault();
    bool Mnemonic(char letter);
    void OnKey(unsigned key);
    void OnChar(char16_t ch);
    void OnMouse(const OsInputRecord& record);
    void EditKey(Control& control, unsigned key);
    void EditInsert(Control& control, const char* bytes, unsigned count);
    void ListKey(Control& control, unsigned key);
    void ListSelect(Control& control, int index, bool notify);
    unsigned RowHeight(const Control& control);
    unsigned ListRows(const Control& control);
    void PaintStatic(const Control& control);
    void PaintButton(const Control& control);
    void PaintCheck(const Control& control);
    void PaintEdit(Control& control);
    void PaintList(Control& control);
    void ApplyHeadlessAnswer();

    TArray<Control> m_controls;
    unsigned m_focus = 0;   // control id, 0 for none
    unsigned m_pressed = 0; // id under a held left button
    bool m_shift = false;
    bool m_alt = false;
    bool m_ended = false;
    int m_result = OS_ID_CANCEL;
    char16_t m_highSurrogate = 0;
};

// clang-format off
void     OsDlgSetHeadlessAnswer(int answer);   // 0: no answer set
int      OsDlgGetHeadlessAnswer();             // set, else HV_DIALOG_ANSWER, else 0
void     OsDlgSetHeadlessHook(OsDlgHeadlessHook hook, void* param); // null: none
// clang-format on
