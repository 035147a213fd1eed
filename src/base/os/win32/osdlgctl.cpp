#include "base/os/win32/osdlgctl.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Engine key codes the forms answer.
constexpr unsigned KEY_ALT = 0;
constexpr unsigned KEY_SHIFT = 2;
constexpr unsigned KEY_ESCAPE = 9;
constexpr unsigned KEY_BACKSPACE = 18;
constexpr unsigned KEY_DELETE = 19;
constexpr unsigned KEY_ENTER = 20;
constexpr unsigned KEY_SPACE = 21;
constexpr unsigned KEY_TAB = 22;
constexpr unsigned KEY_END = 23;
constexpr unsigned KEY_HOME = 24;
constexpr unsigned KEY_PAGE_DOWN = 26;
constexpr unsigned KEY_PAGE_UP = 27;
constexpr unsigned KEY_DOWN = 28;
constexpr unsigned KEY_LEFT = 29;
constexpr unsigned KEY_RIGHT = 30;
constexpr unsigned KEY_UP = 31;
constexpr unsigned KEY_0 = 48;
constexpr unsigned KEY_9 = 57;
constexpr unsigned KEY_A = 65;
constexpr unsigned KEY_Z = 90;
constexpr unsigned KEY_PAD_ENTER = 105;

constexpr unsigned MOUSE_LEFT = 0;
constexpr int WHEEL_NOTCH = 120;
constexpr unsigned WHEEL_LINES = 3;

// Layout in pixels.
constexpr int EDIT_MARGIN = 4;  // sunken edge and a gap
constexpr int CHECK_BOX = 13;   // the check box square
constexpr int CHECK_GAP = 4;    // between square and text
constexpr int LIST_INDENT = 12; // per depth
constexpr int LIST_MARKER = 9;  // the expand marker square
constexpr int FOCUS_INSET = 4;

// Dialog units of the form's font: 4 horizontal units per 6 pixels, 8 vertical per 13.
constexpr int BASE_UNIT_X = 6;
constexpr int BASE_UNIT_Y = 13;

constexpr char ANSWER_VARIABLE[] = "HV_DIALOG_ANSWER";
constexpr long MAX_ANSWER = 0xFFFF;

struct Colour {
    uint8_t bgr[3];
};

Colour Sys(GdiSysColor index) {
    GdiColor c = GdiGetSysColor(index);
    return {{c.blue, c.green, c.red}};
}

struct HeadlessSettings {
    int answer = 0;
    OsDlgHeadlessHook hook = nullptr;
    void* param = nullptr;
};

HeadlessSettings& Headless() {
    static HeadlessSettings s_settings;
    return s_settings;
}

// The window of the innermost modal run; the forms under it hear no keys or clicks, as
// the owner of a modal window is disabled.
uint32_t& ModalWindow() {
    static uint32_t s_window = 0;
    return s_window;
}

bool IsUserInput(uint32_t type) {
    switch (type) {
    case OS_INPUT_CHAR:
    case OS_INPUT_IME_CHAR:
    case OS_INPUT_KEY_DOWN:
    case OS_INPUT_MOUSE_DOWN:
    case OS_INPUT_MOUSE_UP:
    case OS_INPUT_MOUSE_WHEEL:
        return true;
    default:
        return false;
    }
}

bool IsContinuation(char c) {
    return (uint8_t(c) & 0xC0) == 0x80;
}

unsigned PrevChar(const char* text, unsigned pos) {
    if (!pos)
        return 0;
    --pos;
    while (pos && IsContinuation(text[pos]))
        --pos;
    return pos;
}

unsigned NextChar(const char* text, unsigned bytes, unsigned pos) {
    if (pos >= bytes)
        return bytes;
    ++pos;
    while (pos < bytes && IsContinuation(text[pos]))
        ++pos;
    return pos;
}

unsigned CountChars(const char* text, unsigned bytes) {
    unsigned count = 0;
    for (unsigned i = 0; i < bytes; ++i)
        count += IsContinuation(text[i]) ? 0 : 1;
    return count;
}

void SetTextArray(TArray<char>* array, const char* text) {
    unsigned bytes = text ? StrLenA(text) : 0;
    array->SetCount(bytes + 1);
    if (bytes)
        memcpy(array->Ptr(), text, bytes);
    (*array)[bytes] = 0;
}

unsigned TextBytes(const TArray<char>& array) {
    return array.Count() ? array.Count() - 1 : 0;
}

// A control's text as shown: "&x" shows x, "&&" shows one '&'.
void StripMnemonics(const char* text, TArray<char>* shown) {
    shown->Shrink(0);
    for (const char* p = text; *p; ++p) {
        if (*p == '&' && p[1]) {
            ++p;
        }
        shown->Add(*p);
    }
    shown->Add(0);
}

// The letter after a single '&', upper case; 0 when none.
char MnemonicOf(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p != '&')
            continue;
        if (p[1] == '&') {
            ++p;
            continue;
        }
        char c = p[1];
        return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return 0;
}

bool Contains(const OsRect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

} // namespace

bool COsDlgForm::FormCreate(const char* title, unsigned width, unsigned height, bool sysMenu) {
    OsDialogCreate(title, width, height, sysMenu);
    OsDialogAddFont(OS_DLG_FONT_HEIGHT, false, false);
    m_ended = false;
    m_result = CloseResult();
    return OsDialogGetWindow() != 0;
}

void COsDlgForm::FormAdd(unsigned id, uint32_t kind, const OsRect& rect, uint32_t style,
                         const char* text) {
    ASSERT(kind <= OS_DLG_LIST);
    ASSERT(!Find(id));
    Control& control = *m_controls.Grow(1);
    control.id = id;
    control.kind = kind;
    control.style = style;
    control.rect = rect;
    SetTextArray(&control.text, text);
    control.caret = TextBytes(control.text);
    FormInvalidate();
}

int COsDlgForm::FormRunModal() {
    uint32_t window = OsDialogGetWindow();
    if (!window)
        return OS_DLG_FAILED;
    m_ended = false;
    m_result = CloseResult();
    if (!m_focus)
        MoveFocus(false);
    bool headless = GdiWndIsHeadless();
    uint32_t outerModal = ModalWindow();
    ModalWindow() = window;
    if (headless && Headless().hook)
        Headless().hook(this, Headless().param);
    bool answered = false;
    while (!m_ended && OsDialogGetWindow()) {
        if (headless) {
            GdiWndPoll();
            if (!OsWinQueuedMessages() && !GdiWndHasTimers(OsDialogGetWindow())) {
                // Nobody can click any more: the answer stands in for the user, once.
                if (!answered) {
                    answered = true;
                    ApplyHeadlessAnswer();
                } else {
                    FormEnd(HeadlessChoice());
                }
                continue;
            }
        }
        OsDialogPump(true);
    }
    ModalWindow() = outerModal;
    return m_result;
}

void COsDlgForm::FormEnd(int result) {
    m_result = result;
    m_ended = true;
}

OsRect COsDlgForm::FormUnits(int x, int y, int width, int height) {
    auto px = [](int units) { return units * BASE_UNIT_X / 4; };
    auto py = [](int units) { return units * BASE_UNIT_Y / 8; };
    return {px(x), py(y), px(x + width), py(y + height)};
}

COsDlgForm::Control* COsDlgForm::Find(unsigned id) {
    for (Control& control : m_controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

const COsDlgForm::Control* COsDlgForm::Find(unsigned id) const {
    for (const Control& control : m_controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

void COsDlgForm::FormSetText(unsigned id, const char* text) {
    Control* control = Find(id);
    if (!control)
        return;
    SetTextArray(&control->text, text);
    control->caret = TextBytes(control->text);
    control->scroll = 0;
    control->scrollX = 0;
    FormInvalidate();
}

const char* COsDlgForm::FormGetText(unsigned id) const {
    const Control* control = Find(id);
    return control && control->text.Count() ? control->text.Ptr() : "";
}

void COsDlgForm::FormShow(unsigned id, bool show) {
    Control* control = Find(id);
    if (!control)
        return;
    control->style = show ? control->style & ~OS_DLG_HIDDEN : control->style | OS_DLG_HIDDEN;
    if (!show && m_focus == id)
        MoveFocus(false);
    FormInvalidate();
}

bool COsDlgForm::FormIsVisible(unsigned id) const {
    const Control* control = Find(id);
    return control && !(control->style & OS_DLG_HIDDEN);
}

void COsDlgForm::FormEnable(unsigned id, bool enable) {
    Control* control = Find(id);
    if (!control)
        return;
    control->style = enable ? control->style & ~OS_DLG_DISABLED : control->style | OS_DLG_DISABLED;
    if (!enable && m_focus == id)
        MoveFocus(false);
    FormInvalidate();
}

bool COsDlgForm::FormIsEnabled(unsigned id) const {
    const Control* control = Find(id);
    return control && !(control->style & OS_DLG_DISABLED);
}

void COsDlgForm::FormSetCheck(unsigned id, bool checked) {
    if (Control* control = Find(id)) {
        control->checked = checked;
        FormInvalidate();
    }
}

bool COsDlgForm::FormGetCheck(unsigned id) const {
    const Control* control = Find(id);
    return control && control->checked;
}

void COsDlgForm::FormSetLimit(unsigned id, unsigned chars) {
    if (Control* control = Find(id))
        control->limit = chars ? chars : OS_DLG_EDIT_LIMIT;
}

void COsDlgForm::FormSetFont(unsigned id, unsigned font) {
    if (Control* control = Find(id)) {
        control->font = font;
        FormInvalidate();
    }
}

void COsDlgForm::FormSetFocus(unsigned id) {
    Control* control = Find(id);
    if (!control || !Focusable(*control))
        return;
    m_focus = id;
    FormInvalidate();
}

unsigned COsDlgForm::FormGetFocus() const {
    return m_focus;
}

bool COsDlgForm::FormGetRect(unsigned id, OsRect* rect) const {
    const Control* control = Find(id);
    if (!control || !rect)
        return false;
    *rect = control->rect;
    return true;
}

void COsDlgForm::FormMove(unsigned id, const OsRect& rect) {
    if (Control* control = Find(id)) {
        control->rect = rect;
        FormInvalidate();
    }
}

void COsDlgForm::FormPress(unsigned id) {
    if (Control* control = Find(id))
        Activate(*control);
    else
        OnCommand(id, OS_DLG_CLICKED);
}

void COsDlgForm::FormInvalidate() {
    if (uint32_t window = OsDialogGetWindow())
        GdiWndInvalidate(window);
}

unsigned COsDlgForm::FormListInsert(unsigned id, unsigned index, const char* text, unsigned depth,
                                    bool hasChildren, uintptr_t data) {
    Control* control = Find(id);
    if (!control || control->kind != OS_DLG_LIST)
        return 0;
    TArray<ListItem>& items = control->items;
    index = std::min(index, items.Count());
    items.Grow(1);
    for (unsigned i = items.Count() - 1; i > index; --i)
        items[i] = std::move(items[i - 1]);
    ListItem& item = items[index];
    SetTextArray(&item.text, text);
    item.depth = depth;
    item.hasChildren = hasChildren;
    item.expanded = false;
    item.data = data;
    if (control->selection >= int(index))
        ++control->selection;
    FormInvalidate();
    return index;
}

void COsDlgForm::FormListClear(unsigned id) {
    Control* control = Find(id);
    if (!control || control->kind != OS_DLG_LIST)
        return;
    while (control->items.Count()) {
        uintptr_t data = control->items.Top()->data;
        control->items.Pop();
        OnListDelete(id, data);
        control = Find(id);
    }
    control->selection = -1;
    control->scroll = 0;
    FormInvalidate();
}

unsigned COsDlgForm::FormListCount(unsigned id) const {
    const Control* control = Find(id);
    return control ? control->items.Count() : 0;
}

int COsDlgForm::FormListGetSel(unsigned id) const {
    const Control* control = Find(id);
    return control ? control->selection : -1;
}

void COsDlgForm::FormListSetSel(unsigned id, int index) {
    if (Control* control = Find(id))
        ListSelect(*control, index, false);
}

const char* COsDlgForm::FormListGetText(unsigned id, unsigned index) const {
    const Control* control = Find(id);
    if (!control || index >= control->items.Count())
        return "";
    return control->items[index].text.Ptr();
}

uintptr_t COsDlgForm::FormListGetData(unsigned id, unsigned index) const {
    const Control* control = Find(id);
    return control && index < control->items.Count() ? control->items[index].data : 0;
}

unsigned COsDlgForm::FormListGetDepth(unsigned id, unsigned index) const {
    const Control* control = Find(id);
    return control && index < control->items.Count() ? control->items[index].depth : 0;
}

bool COsDlgForm::FormListIsExpanded(unsigned id, unsigned index) const {
    const Control* control = Find(id);
    return control && index < control->items.Count() && control->items[index].expanded;
}

bool COsDlgForm::FormListHasChildren(unsigned id, unsigned index) const {
    const Control* control = Find(id);
    return control && index < control->items.Count() && control->items[index].hasChildren;
}

void COsDlgForm::FormListExpand(unsigned id, unsigned index, bool expand) {
    Control* control = Find(id);
    if (!control || index >= control->items.Count())
        return;
    ListItem& item = control->items[index];
    if (!item.hasChildren || item.expanded == expand)
        return;
    if (expand) {
        item.expanded = true;
        unsigned before = control->items.Count();
        OnListExpand(id, index);
        // Nothing to show under it: it no longer offers to expand.
        control = Find(id);
        if (control && index < control->items.Count() && control->items.Count() == before) {
            control->items[index].hasChildren = false;
            control->items[index].expanded = false;
        }
    } else {
        item.expanded = false;
        unsigned depth = item.depth;
        unsigned end = index + 1;
        while (end < control->items.Count() && control->items[end].depth > depth)
            ++end;
        while (end > index + 1) {
            --end;
            uintptr_t data = control->items[end].data;
            control->items.RemoveOrdered(end);
            if (control->selection == int(end))
                control->selection = int(index);
            else if (control->selection > int(end))
                --control->selection;
            OnListDelete(id, data);
            if (!(control = Find(id)))
                return;
        }
    }
    FormInvalidate();
}

void COsDlgForm::OnCommand(unsigned id, unsigned code) {
    if (code == OS_DLG_CLICKED && id >= OS_ID_OK && id <= OS_ID_NO)
        FormEnd(int(id));
}

bool COsDlgForm::Focusable(const Control& control) const {
    return control.kind != OS_DLG_STATIC &&
           !(control.style & (OS_DLG_HIDDEN | OS_DLG_DISABLED | OS_DLG_NOTAB));
}

int COsDlgForm::ControlAt(int x, int y) const {
    for (unsigned i = m_controls.Count(); i-- > 0;) {
        const Control& control = m_controls[i];
        if (!(control.style & (OS_DLG_HIDDEN | OS_DLG_DISABLED)) && Contains(control.rect, x, y))
            return int(i);
    }
    return -1;
}

void COsDlgForm::MoveFocus(bool backwards) {
    unsigned count = m_controls.Count();
    if (!count) {
        m_focus = 0;
        return;
    }
    unsigned start = count - 1;
    for (unsigned i = 0; i < count; ++i) {
        if (m_controls[i].id == m_focus && m_focus)
            start = i;
    }
    if (!m_focus && backwards)
        start = 0;
    for (unsigned step = 1; step <= count; ++step) {
        unsigned i = backwards ? (start + count - step) % count : (start + step) % count;
        if (Focusable(m_controls[i])) {
            m_focus = m_controls[i].id;
            FormInvalidate();
            return;
        }
    }
    m_focus = 0;
}

void COsDlgForm::Activate(Control& control) {
    if (control.style & (OS_DLG_HIDDEN | OS_DLG_DISABLED))
        return;
    unsigned id = control.id;
    switch (control.kind) {
    case OS_DLG_BUTTON:
        if (Focusable(control))
            m_focus = id;
        FormInvalidate();
        OnCommand(id, OS_DLG_CLICKED);
        break;
    case OS_DLG_CHECKBOX:
        control.checked = !control.checked;
        if (Focusable(control))
            m_focus = id;
        FormInvalidate();
        OnCommand(id, OS_DLG_CLICKED);
        break;
    case OS_DLG_EDIT:
    case OS_DLG_LIST:
        FormSetFocus(id);
        break;
    default:
        break;
    }
}

void COsDlgForm::PressDefault() {
    for (Control& control : m_controls) {
        if (control.kind == OS_DLG_BUTTON && (control.style & OS_DLG_DEFAULT) &&
            !(control.style & (OS_DLG_HIDDEN | OS_DLG_DISABLED))) {
            Activate(control);
            return;
        }
    }
    OnCommand(OS_ID_OK, OS_DLG_CLICKED);
}

bool COsDlgForm::Mnemonic(char letter) {
    for (unsigned i = 0; i < m_controls.Count(); ++i) {
        Control& control = m_controls[i];
        if (control.style & (OS_DLG_HIDDEN | OS_DLG_DISABLED | OS_DLG_NOPREFIX) ||
            control.kind == OS_DLG_EDIT || control.kind == OS_DLG_LIST ||
            MnemonicOf(control.text.Ptr()) != letter)
            continue;
        if (control.kind != OS_DLG_STATIC) {
            Activate(control);
            return true;
        }
        // A label hands its letter to the control that follows it.
        for (unsigned j = i + 1; j < m_controls.Count(); ++j) {
            if (Focusable(m_controls[j])) {
                FormSetFocus(m_controls[j].id);
                return true;
            }
        }
        return false;
    }
    return false;
}

void COsDlgForm::OnInput(const OsInputRecord& record) {
    uint32_t modal = ModalWindow();
    if (modal && modal != OsDialogGetWindow() && IsUserInput(record.type))
        return;
    switch (record.type) {
    case OS_INPUT_KEY_DOWN:
        if (record.value == KEY_SHIFT)
            m_shift = true;
        else if (record.value == KEY_ALT)
            m_alt = true;
        else
            OnKey(record.value);
        break;
    case OS_INPUT_KEY_UP:
        if (record.value == KEY_SHIFT)
            m_shift = false;
        else if (record.value == KEY_ALT)
            m_alt = false;
        break;
    case OS_INPUT_KILL_FOCUS:
        m_shift = m_alt = false;
        m_pressed = 0;
        break;
    case OS_INPUT_CHAR:
    case OS_INPUT_IME_CHAR:
        OnChar(char16_t(record.value));
        break;
    case OS_INPUT_MOUSE_DOWN:
    case OS_INPUT_MOUSE_UP:
    case OS_INPUT_MOUSE_WHEEL:
        OnMouse(record);
        break;
    case OS_INPUT_TIMER:
        OnTimer();
        break;
    default:
        break;
    }
}

void COsDlgForm::OnKey(unsigned key) {
    if (m_alt) {
        if ((key >= KEY_A && key <= KEY_Z) || (key >= KEY_0 && key <= KEY_9))
            Mnemonic(char(key));
        return;
    }
    Control* focus = Find(m_focus);
    switch (key) {
    case KEY_TAB:
        MoveFocus(m_shift);
        return;
    case KEY_ESCAPE:
        OnCommand(OS_ID_CANCEL, OS_DLG_CLICKED);
        return;
    case KEY_ENTER:
    case KEY_PAD_ENTER:
        if (focus && focus->kind == OS_DLG_BUTTON) {
            Activate(*focus);
        } else if (focus && focus->kind == OS_DLG_EDIT && (focus->style & OS_DLG_WANTRETURN) &&
                   !(focus->style & OS_DLG_READONLY)) {
            EditInsert(*focus, "\n", 1);
        } else {
            PressDefault();
        }
        return;
    case KEY_SPACE:
        if (focus && (focus->kind == OS_DLG_BUTTON || focus->kind == OS_DLG_CHECKBOX))
            Activate(*focus);
        return;
    default:
        break;
    }
    if (!focus)
        return;
    if (focus->kind == OS_DLG_EDIT)
        EditKey(*focus, key);
    else if (focus->kind == OS_DLG_LIST)
        ListKey(*focus, key);
}

void COsDlgForm::OnChar(char16_t ch) {
    Control* focus = Find(m_focus);
    if (!focus || focus->kind != OS_DLG_EDIT || (focus->style & OS_DLG_READONLY))
        return;
    char32_t c = ch;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        m_highSurrogate = ch;
        return;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        if (!m_highSurrogate)
            return;
        c = 0x10000 + ((char32_t(m_highSurrogate) - 0xD800) << 10) + (ch - 0xDC00);
    }
    m_highSurrogate = 0;
    char bytes[4];
    unsigned count;
    if (c < 0x80) {
        bytes[0] = char(c);
        count = 1;
    } else if (c < 0x800) {
        bytes[0] = char(0xC0 | (c >> 6));
        bytes[1] = char(0x80 | (c & 0x3F));
        count = 2;
    } else if (c < 0x10000) {
        bytes[0] = char(0xE0 | (c >> 12));
        bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = char(0x80 | (c & 0x3F));
        count = 3;
    } else {
        bytes[0] = char(0xF0 | (c >> 18));
        bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = char(0x80 | (c & 0x3F));
        count = 4;
    }
    EditInsert(*focus, bytes, count);
}

void COsDlgForm::EditInsert(Control& control, const char* bytes, unsigned count) {
    unsigned length = TextBytes(control.text);
    if (CountChars(control.text.Ptr(), length) >= control.limit)
        return;
    unsigned caret = std::min(control.caret, length);
    control.text.Grow(count);
    char* text = control.text.Ptr();
    memmove(text + caret + count, text + caret, length + 1 - caret);
    memcpy(text + caret, bytes, count);
    control.caret = caret + count;
    control.showCaret = true;
    FormInvalidate();
    OnCommand(control.id, OS_DLG_CHANGED);
}

void COsDlgForm::EditKey(Control& control, unsigned key) {
    char* text = control.text.Ptr();
    unsigned length = TextBytes(control.text);
    unsigned caret = std::min(control.caret, length);
    bool readOnly = control.style & OS_DLG_READONLY;
    bool changed = false;
    const TArray<unsigned>& starts = control.lineStarts;
    unsigned line = 0;
    for (unsigned i = 0; i < starts.Count(); ++i) {
        if (starts[i] <= caret)
            line = i;
    }
    switch (key) {
    case KEY_LEFT:
        caret = PrevChar(text, caret);
        break;
    case KEY_RIGHT:
        caret = NextChar(text, length, caret);
        break;
    case KEY_HOME:
        caret = starts.Count() ? starts[line] : 0;
        break;
    case KEY_END:
        caret = line + 1 < starts.Count() ? PrevChar(text, starts[line + 1]) : length;
        break;
    case KEY_UP:
    case KEY_DOWN: {
        if (!(control.style & OS_DLG_MULTILINE) || starts.Count() < 2)
            break;
        unsigned target =
            key == KEY_UP ? (line ? line - 1 : 0) : std::min(line + 1, starts.Count() - 1);
        unsigned column = caret - starts[line];
        unsigned end = target + 1 < starts.Count() ? starts[target + 1] : length;
        caret = std::min(starts[target] + column, end);
        while (caret && caret < length && IsContinuation(text[caret]))
            --caret;
        break;
    }
    case KEY_PAGE_UP:
        control.scroll -= std::min(control.scroll, control.pageLines);
        FormInvalidate();
        return;
    case KEY_PAGE_DOWN:
        control.scroll += control.pageLines;
        FormInvalidate();
        return;
    case KEY_BACKSPACE:
        if (readOnly || !caret)
            return;
        {
            unsigned from = PrevChar(text, caret);
            memmove(text + from, text + caret, length + 1 - caret);
            control.text.Shrink(control.text.Count() - (caret - from));
            caret = from;
            changed = true;
        }
        break;
    case KEY_DELETE:
        if (readOnly || caret >= length)
            return;
        {
            unsigned to = NextChar(text, length, caret);
            memmove(text + caret, text + to, length + 1 - to);
            control.text.Shrink(control.text.Count() - (to - caret));
            changed = true;
        }
        break;
    default:
        return;
    }
    control.caret = caret;
    control.showCaret = true;
    FormInvalidate();
    if (changed)
        OnCommand(control.id, OS_DLG_CHANGED);
}

void COsDlgForm::ListSelect(Control& control, int index, bool notify) {
    int count = int(control.items.Count());
    if (!count) {
        control.selection = -1;
        return;
    }
    index = std::clamp(index, 0, count - 1);
    if (index == control.selection)
        return;
    control.selection = index;
    unsigned rows = ListRows(control);
    if (unsigned(index) < control.scroll)
        control.scroll = unsigned(index);
    else if (unsigned(index) >= control.scroll + rows)
        control.scroll = unsigned(index) - rows + 1;
    FormInvalidate();
    if (notify)
        OnCommand(control.id, OS_DLG_SELCHANGED);
}

void COsDlgForm::ListKey(Control& control, unsigned key) {
    unsigned id = control.id;
    int selection = control.selection;
    int rows = int(ListRows(control));
    switch (key) {
    case KEY_UP:
        ListSelect(control, selection < 0 ? 0 : selection - 1, true);
        break;
    case KEY_DOWN:
        ListSelect(control, selection + 1, true);
        break;
    case KEY_PAGE_UP:
        ListSelect(control, selection - rows, true);
        break;
    case KEY_PAGE_DOWN:
        ListSelect(control, selection < 0 ? rows - 1 : selection + rows, true);
        break;
    case KEY_HOME:
        ListSelect(control, 0, true);
        break;
    case KEY_END:
        ListSelect(control, int(control.items.Count()) - 1, true);
        break;
    case KEY_RIGHT:
        if (selection < 0)
            break;
        if (!control.items[selection].expanded)
            FormListExpand(id, unsigned(selection), true);
        else if (Control* again = Find(id); again && unsigned(selection) + 1 < again->items.Count())
            ListSelect(*again, selection + 1, true);
        break;
    case KEY_LEFT: {
        if (selection < 0)
            break;
        if (control.items[selection].expanded) {
            FormListExpand(id, unsigned(selection), false);
            break;
        }
        unsigned depth = control.items[selection].depth;
        for (int i = selection - 1; i >= 0 && depth; --i) {
            if (control.items[i].depth < depth) {
                ListSelect(control, i, true);
                break;
            }
        }
        break;
    }
    default:
        break;
    }
}

void COsDlgForm::OnMouse(const OsInputRecord& record) {
    int index = ControlAt(record.x, record.y);
    if (record.type == OS_INPUT_MOUSE_WHEEL) {
        if (index < 0)
            return;
        Control& control = m_controls[unsigned(index)];
        int notches = int32_t(record.value) / WHEEL_NOTCH;
        unsigned lines = unsigned(std::abs(notches)) * WHEEL_LINES;
        if (notches > 0)
            control.scroll -= std::min(control.scroll, lines);
        else
            control.scroll += lines;
        FormInvalidate();
        return;
    }
    if (record.value != MOUSE_LEFT)
        return;
    if (record.type == OS_INPUT_MOUSE_DOWN) {
        m_pressed = 0;
        if (index < 0)
            return;
        Control& control = m_controls[unsigned(index)];
        m_pressed = control.id;
        if (Focusable(control) && control.kind != OS_DLG_BUTTON && control.kind != OS_DLG_CHECKBOX)
            m_focus = control.id;
        if (control.kind == OS_DLG_EDIT) {
            control.caret = TextBytes(control.text);
            control.showCaret = true;
        }
        if (control.kind == OS_DLG_LIST) {
            unsigned row = control.scroll + unsigned(record.y - control.rect.top - 2) /
                                                std::max(1u, RowHeight(control));
            if (record.y - control.rect.top < 2 || row >= control.items.Count())
                return;
            unsigned id = control.id;
            int markerLeft = control.rect.left + 3 + int(control.items[row].depth) * LIST_INDENT;
            bool onMarker = control.items[row].hasChildren && record.x >= markerLeft &&
                            record.x < markerLeft + LIST_MARKER + 2;
            ListSelect(control, int(row), true);
            if (onMarker) {
                if (Control* again = Find(id); again && row < again->items.Count())
                    FormListExpand(id, row, !again->items[row].expanded);
            }
        }
        FormInvalidate();
        return;
    }
    // A press counts when the button comes up over the control it went down on.
    unsigned pressed = m_pressed;
    m_pressed = 0;
    FormInvalidate();
    if (index < 0 || !pressed || m_controls[unsigned(index)].id != pressed)
        return;
    Control& control = m_controls[unsigned(index)];
    if (control.kind == OS_DLG_BUTTON || control.kind == OS_DLG_CHECKBOX)
        Activate(control);
}

unsigned COsDlgForm::RowHeight(const Control& control) {
    return OsDialogGetFontHeight(control.font) + 2;
}

unsigned COsDlgForm::ListRows(const Control& control) {
    int inner = control.rect.bottom - control.rect.top - 4;
    return std::max(1u, unsigned(std::max(inner, 0)) / std::max(1u, RowHeight(control)));
}

void COsDlgForm::OnPaint(uint8_t*, unsigned) {
    for (unsigned i = 0; i < m_controls.Count(); ++i) {
        Control& control = m_controls[i];
        if (control.style & OS_DLG_HIDDEN)
            continue;
        switch (control.kind) {
        case OS_DLG_STATIC:
            PaintStatic(control);
            break;
        case OS_DLG_BUTTON:
            PaintButton(control);
            break;
        case OS_DLG_CHECKBOX:
            PaintCheck(control);
            break;
        case OS_DLG_EDIT:
            PaintEdit(control);
            break;
        case OS_DLG_LIST:
            PaintList(control);
            break;
        default:
            break;
        }
    }
}

void COsDlgForm::PaintStatic(const Control& control) {
    TArray<char> shown;
    if (control.style & OS_DLG_NOPREFIX)
        shown = control.text;
    else
        StripMnemonics(control.text.Ptr(), &shown);
    Colour colour = Sys((control.style & OS_DLG_DISABLED) ? GDI_COLOR_GRAYTEXT : GDI_COLOR_BTNTEXT);
    unsigned flags =
        OS_DIALOG_TEXT_WRAP | ((control.style & OS_DLG_CENTER) ? OS_DIALOG_TEXT_CENTER : 0);
    int lineHeight = int(OsDialogGetFontHeight(control.font));
    OsRect line = control.rect;
    const char* text = shown.Ptr();
    // The first line is drawn even in a rectangle lower than the font; later ones must fit.
    while (*text &&
           (line.top == control.rect.top || line.top + lineHeight <= control.rect.bottom)) {
        OsDialogDrawText(control.font, colour.bgr, line, flags, text, &text);
        line.top += lineHeight;
    }
}

void COsDlgForm::PaintButton(const Control& control) {
    OsRect r = control.rect;
    bool focused = m_focus == control.id;
    bool pressed = m_pressed == control.id;
    Colour dark = Sys(GDI_COLOR_WINDOWTEXT);
    if ((control.style & OS_DLG_DEFAULT) || focused) {
        OsDialogFrameRect(r, dark.bgr, 1);
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    if (pressed) {
        Colour shadow = Sys(GDI_COLOR_BTNSHADOW);
        OsDialogFrameRect(r, shadow.bgr, 1);
    } else {
        OsDialogDrawEdge(r, false);
    }
    TArray<char> shown;
    StripMnemonics(control.text.Ptr(), &shown);
    Colour text = Sys((control.style & OS_DLG_DISABLED) ? GDI_COLOR_GRAYTEXT : GDI_COLOR_BTNTEXT);
    OsRect label = r;
    if (pressed) {
        ++label.left;
        ++label.right;
        ++label.top;
        ++label.bottom;
    }
    OsDialogDrawText(control.font, text.bgr, label, OS_DIALOG_TEXT_CENTER | OS_DIALOG_TEXT_VCENTER,
                     shown.Ptr(), nullptr);
    if (focused) {
        OsRect inner = {r.left + FOCUS_INSET - 1, r.top + FOCUS_INSET - 1,
                        r.right - FOCUS_INSET + 1, r.bottom - FOCUS_INSET + 1};
        Colour shadow = Sys(GDI_COLOR_BTNSHADOW);
        OsDialogFrameRect(inner, shadow.bgr, 1);
    }
}

void COsDlgForm::PaintCheck(const Control& control) {
    const OsRect& r = control.rect;
    int top = r.top + std::max(0, (r.bottom - r.top - CHECK_BOX) / 2);
    OsRect box = {r.left, top, r.left + CHECK_BOX, top + CHECK_BOX};
    Colour window = Sys(GDI_COLOR_WINDOW);
    OsDialogFillRect(box, window.bgr);
    OsDialogDrawEdge(box, true);
    bool disabled = control.style & OS_DLG_DISABLED;
    Colour ink = Sys(disabled ? GDI_COLOR_GRAYTEXT : GDI_COLOR_WINDOWTEXT);
    if (control.checked) {
        for (int d = 0; d < 3; ++d) {
            OsDialogDrawLine(box.left + 3, box.top + 5 + d, box.left + 5, box.top + 7 + d, ink.bgr);
            OsDialogDrawLine(box.left + 5, box.top + 7 + d, box.left + 9, box.top + 3 + d, ink.bgr);
        }
    }
    TArray<char> shown;
    StripMnemonics(control.text.Ptr(), &shown);
    Colour text = Sys(disabled ? GDI_COLOR_GRAYTEXT : GDI_COLOR_BTNTEXT);
    OsRect label = {box.right + CHECK_GAP, r.top, r.right, r.bottom};
    OsDialogDrawText(control.font, text.bgr, label, OS_DIALOG_TEXT_VCENTER, shown.Ptr(), nullptr);
    if (m_focus == control.id) {
        Colour shadow = Sys(GDI_COLOR_BTNSHADOW);
        int width = int(OsDialogTextWidth(control.font, shown.Ptr(), StrLenA(shown.Ptr())));
        OsRect focus = {label.left - 1, r.top, std::min(r.right, label.left + width + 1), r.bottom};
        OsDialogFrameRect(focus, shadow.bgr, 1);
    }
}

void COsDlgForm::PaintEdit(Control& control) {
    const OsRect& r = control.rect;
    bool readOnly = control.style & OS_DLG_READONLY;
    Colour back = Sys(readOnly ? GDI_COLOR_BTNFACE : GDI_COLOR_WINDOW);
    OsDialogFillRect(r, back.bgr);
    OsDialogDrawEdge(r, true);
    OsRect inner = {r.left + EDIT_MARGIN, r.top + EDIT_MARGIN - 1, r.right - EDIT_MARGIN,
                    r.bottom - EDIT_MARGIN + 1};
    int width = inner.right - inner.left;
    int lineHeight = std::max(1, int(OsDialogGetFontHeight(control.font)));
    const char* text = control.text.Ptr();
    unsigned length = TextBytes(control.text);
    unsigned caret = std::min(control.caret, length);
    Colour ink = Sys((control.style & OS_DLG_DISABLED) ? GDI_COLOR_GRAYTEXT : GDI_COLOR_WINDOWTEXT);
    bool focused = m_focus == control.id;

    // Lay the lines out: each line's start; the drawn part ends where the break put it.
    TArray<unsigned>& starts = control.lineStarts;
    TArray<unsigned> ends;
    starts.Shrink(0);
    if (control.style & OS_DLG_MULTILINE) {
        unsigned pos = 0;
        for (;;) {
            unsigned drawn = OsDialogTextBreak(control.font, text + pos, length - pos, width);
            starts.Add(pos);
            ends.Add(pos + drawn);
            unsigned next = pos + OsDialogTextNextLine(text + pos, length - pos, drawn);
            if (next >= length || next == pos) {
                // A text ending in a line feed has an empty last line for the caret.
                if (next == length && next > pos && text[length - 1] == '\n') {
                    starts.Add(length);
                    ends.Add(length);
                }
                break;
            }
            pos = next;
        }
    } else {
        starts.Add(0);
        ends.Add(length);
    }
    unsigned caretLine = 0;
    for (unsigned i = 0; i < starts.Count(); ++i) {
        if (starts[i] <= caret)
            caretLine = i;
    }
    unsigned visible = std::max(1, (inner.bottom - inner.top) / lineHeight);
    control.pageLines = visible;
    if (control.showCaret) {
        if (caretLine < control.scroll)
            control.scroll = caretLine;
        else if (caretLine >= control.scroll + visible)
            control.scroll = caretLine - visible + 1;
    }
    unsigned lines = starts.Count();
    control.scroll = std::min(control.scroll, lines > visible ? lines - visible : 0);

    unsigned caretEnd = std::min(caret, ends[caretLine]);
    int caretX = int(
        OsDialogTextWidth(control.font, text + starts[caretLine], caretEnd - starts[caretLine]));
    if (!(control.style & OS_DLG_MULTILINE) && control.showCaret) {
        if (caretX - control.scrollX > width - 1)
            control.scrollX = caretX - width + 1;
        else if (caretX < control.scrollX)
            control.scrollX = caretX;
    }
    control.showCaret = false;

    for (unsigned i = control.scroll; i < lines && i < control.scroll + visible; ++i) {
        int y = inner.top + int(i - control.scroll) * lineHeight;
        OsDialogTextOut(control.font, ink.bgr, inner.left - control.scrollX, y, &inner,
                        text + starts[i], ends[i] - starts[i]);
    }
    if (focused && !readOnly && caretLine >= control.scroll &&
        caretLine < control.scroll + visible) {
        int x = inner.left + caretX - control.scrollX;
        int y = inner.top + int(caretLine - control.scroll) * lineHeight;
        if (x >= inner.left && x < inner.right)
            OsDialogFillRect({x, y, x + 1, std::min(y + lineHeight, int(inner.bottom))}, ink.bgr);
    }
    if (lines > visible) {
        // A thin bar on the right shows where the shown lines lie.
        Colour shadow = Sys(GDI_COLOR_BTNSHADOW);
        int track = inner.bottom - inner.top;
        int top = inner.top + int(int64_t(track) * control.scroll / lines);
        int bottom = inner.top + int(int64_t(track) * (control.scroll + visible) / lines);
        OsDialogFillRect({r.right - 4, top, r.right - 2, std::max(bottom, top + 2)}, shadow.bgr);
    }
}

void COsDlgForm::PaintList(Control& control) {
    const OsRect& r = control.rect;
    Colour window = Sys(GDI_COLOR_WINDOW);
    OsDialogFillRect(r, window.bgr);
    OsDialogDrawEdge(r, true);
    OsRect inner = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    unsigned rows = ListRows(control);
    unsigned count = control.items.Count();
    control.scroll = std::min(control.scroll, count > rows ? count - rows : 0);
    int rowHeight = int(RowHeight(control));
    Colour ink = Sys(GDI_COLOR_WINDOWTEXT);
    Colour highlight = Sys(GDI_COLOR_HIGHLIGHT);
    Colour highlightText = Sys(GDI_COLOR_HIGHLIGHTTEXT);
    Colour shadow = Sys(GDI_COLOR_BTNSHADOW);
    for (unsigned i = control.scroll; i < count && i < control.scroll + rows; ++i) {
        const ListItem& item = control.items[i];
        int y = inner.top + int(i - control.scroll) * rowHeight;
        int markerLeft = r.left + 3 + int(item.depth) * LIST_INDENT;
        int textLeft = markerLeft + LIST_MARKER + 4;
        if (item.hasChildren) {
            int top = y + (rowHeight - LIST_MARKER) / 2;
            OsRect marker = {markerLeft, top, markerLeft + LIST_MARKER, top + LIST_MARKER};
            OsDialogFrameRect(marker, shadow.bgr, 1);
            int midY = top + LIST_MARKER / 2;
            int midX = markerLeft + LIST_MARKER / 2;
            OsDialogDrawLine(markerLeft + 2, midY, markerLeft + LIST_MARKER - 3, midY, ink.bgr);
            if (!item.expanded)
                OsDialogDrawLine(midX, top + 2, midX, top + LIST_MARKER - 3, ink.bgr);
        }
        unsigned bytes = TextBytes(item.text);
        bool selected = int(i) == control.selection;
        const Colour& colour = selected ? highlightText : ink;
        if (selected) {
            int width = int(OsDialogTextWidth(control.font, item.text.Ptr(), bytes));
            OsRect band = {textLeft - 1, y, std::min(textLeft + width + 2, int(inner.right)),
                           y + rowHeight};
            OsDialogFillRect(band, highlight.bgr);
            if (m_focus == control.id)
                OsDialogFrameRect(band, shadow.bgr, 1);
        }
        OsDialogTextOut(control.font, colour.bgr, textLeft, y + 1, &inner, item.text.Ptr(), bytes);
    }
}

void COsDlgForm::ApplyHeadlessAnswer() {
    int answer = OsDlgGetHeadlessAnswer();
    Control* control = answer > 0 ? Find(unsigned(answer)) : nullptr;
    bool pressable = control &&
                     (control->kind == OS_DLG_BUTTON || control->kind == OS_DLG_CHECKBOX) &&
                     !(control->style & (OS_DLG_HIDDEN | OS_DLG_DISABLED));
    // An answer the form does not offer (the environment says anything) is not taken.
    FormPress(pressable ? unsigned(answer) : unsigned(HeadlessChoice()));
}

void OsDlgSetHeadlessAnswer(int answer) {
    Headless().answer = answer;
}

int OsDlgGetHeadlessAnswer() {
    if (Headless().answer)
        return Headless().answer;
    const char* value = getenv(ANSWER_VARIABLE);
    if (!value || !*value)
        return 0;
    char* end = nullptr;
    long answer = strtol(value, &end, 10);
    if (*end || answer <= 0 || answer > MAX_ANSWER)
        return 0;
    return int(answer);
}

void OsDlgSetHeadlessHook(OsDlgHeadlessHook hook, void* param) {
    Headless().hook = hook;
    Headless().param = param;
}
