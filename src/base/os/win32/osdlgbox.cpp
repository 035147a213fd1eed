#include "base/os/win32/osdlgbox.h"

#include "base/rtl/str.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int MARGIN = 12;
constexpr int ICON_SIZE = 32;
constexpr int ICON_GAP = 12;
constexpr int BUTTON_WIDTH = 75;
constexpr int BUTTON_HEIGHT = 23;
constexpr int BUTTON_GAP = 6;
constexpr int TEXT_TO_BUTTONS = 16;
constexpr int MIN_TEXT_HEIGHT = 13;
constexpr int ICON_FONT_HEIGHT = 22;
constexpr char DEFAULT_CAPTION[] = "Error";

struct ButtonSet {
    unsigned count;
    unsigned ids[3];
    int escape; // answer of Escape and the close button, 0 for none
    int safe;   // the headless choice
};

ButtonSet ButtonsOf(uint32_t type) {
    switch (type & OS_MB_BUTTON_MASK) {
    case OS_MB_OKCANCEL:
        return {2, {OS_ID_OK, OS_ID_CANCEL, 0}, OS_ID_CANCEL, OS_ID_CANCEL};
    case OS_MB_ABORTRETRYIGNORE:
        return {3, {OS_ID_ABORT, OS_ID_RETRY, OS_ID_IGNORE}, 0, OS_ID_ABORT};
    case OS_MB_YESNOCANCEL:
        return {3, {OS_ID_YES, OS_ID_NO, OS_ID_CANCEL}, OS_ID_CANCEL, OS_ID_CANCEL};
    case OS_MB_YESNO:
        return {2, {OS_ID_YES, OS_ID_NO, 0}, 0, OS_ID_NO};
    case OS_MB_RETRYCANCEL:
        return {2, {OS_ID_RETRY, OS_ID_CANCEL, 0}, OS_ID_CANCEL, OS_ID_CANCEL};
    default:
        return {1, {OS_ID_OK, 0, 0}, OS_ID_OK, OS_ID_OK};
    }
}

const char* LabelOf(unsigned id) {
    switch (id) {
    case OS_ID_OK:
        return "OK";
    case OS_ID_CANCEL:
        return "Cancel";
    case OS_ID_ABORT:
        return "&Abort";
    case OS_ID_RETRY:
        return "&Retry";
    case OS_ID_IGNORE:
        return "&Ignore";
    case OS_ID_YES:
        return "&Yes";
    default:
        return "&No";
    }
}

void EchoToStderr(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : DEFAULT_CAPTION, text ? text : "");
    std::fflush(stderr);
}

} // namespace

bool COsMsgBox::MsgBoxCreate(const char* text, const char* caption, uint32_t type) {
    ButtonSet set = ButtonsOf(type);
    m_buttonCount = set.count;
    std::copy(set.ids, set.ids + 3, m_buttons);
    m_escape = set.escape;
    m_safe = set.safe;
    m_icon = type & OS_MB_ICON_MASK;
    if (!text)
        text = "";
    // The window is sized once the text can be measured, which needs the dialog's font.
    if (!FormCreate(caption ? caption : DEFAULT_CAPTION, 4, 4, m_escape != 0))
        return false;
    m_iconFont = OsDialogAddFont(ICON_FONT_HEIGHT, true, false);

    unsigned bytes = StrLenA(text);
    int textWidth = 0;
    int lines = 0;
    for (unsigned pos = 0;;) {
        unsigned drawn = OsDialogTextBreak(0, text + pos, bytes - pos, OS_MB_MAX_TEXT_WIDTH);
        textWidth = std::max(textWidth, int(OsDialogTextWidth(0, text + pos, drawn)));
        ++lines;
        unsigned next = pos + OsDialogTextNextLine(text + pos, bytes - pos, drawn);
        if (next >= bytes || next == pos)
            break;
        pos = next;
    }
    int textHeight = std::max(lines * int(OsDialogGetFontHeight(0)), MIN_TEXT_HEIGHT);
    int textLeft = MARGIN + (m_icon ? ICON_SIZE + ICON_GAP : 0);
    int bodyHeight = std::max(textHeight, m_icon ? ICON_SIZE : 0);
    int buttonsWidth = int(m_buttonCount) * BUTTON_WIDTH + int(m_buttonCount - 1) * BUTTON_GAP;
    int width = std::max(textLeft + textWidth + MARGIN, buttonsWidth + 2 * MARGIN);
    int height = MARGIN + bodyHeight + TEXT_TO_BUTTONS + BUTTON_HEIGHT + MARGIN;
    OsDialogSetClientSize(unsigned(width), unsigned(height));
    width = int(OsDialogGetWidth());
    OsWindowCenter(OsDialogGetWindow());

    int textTop = MARGIN + (bodyHeight - textHeight) / 2;
    // One pixel more than the widest line, so the same lines break the same way again.
    FormAdd(OS_MB_TEXT_ID, OS_DLG_STATIC,
            {textLeft, textTop, textLeft + textWidth + 1, textTop + textHeight}, OS_DLG_NOPREFIX,
            text);
    unsigned defaultIndex = (type & OS_MB_DEFBUTTON3) ? 2 : (type & OS_MB_DEFBUTTON2) ? 1 : 0;
    defaultIndex = std::min(defaultIndex, m_buttonCount - 1);
    int left = (width - buttonsWidth) / 2;
    int top = height - MARGIN - BUTTON_HEIGHT;
    for (unsigned i = 0; i < m_buttonCount; ++i) {
        int x = left + int(i) * (BUTTON_WIDTH + BUTTON_GAP);
        FormAdd(m_buttons[i], OS_DLG_BUTTON, {x, top, x + BUTTON_WIDTH, top + BUTTON_HEIGHT},
                i == defaultIndex ? OS_DLG_DEFAULT : 0, LabelOf(m_buttons[i]));
    }
    FormSetFocus(m_buttons[defaultIndex]);
    return OsDialogGetWindow() != 0;
}

bool COsMsgBox::Offers(unsigned id) const {
    for (unsigned i = 0; i < m_buttonCount; ++i) {
        if (m_buttons[i] == id)
            return true;
    }
    return false;
}

void COsMsgBox::OnCommand(unsigned id, unsigned code) {
    if (code != OS_DLG_CLICKED)
        return;
    if (Offers(id))
        FormEnd(int(id));
    else if (id == OS_ID_CANCEL && m_escape)
        FormEnd(m_escape);
}

int COsMsgBox::HeadlessChoice() {
    return m_safe;
}

int COsMsgBox::CloseResult() {
    return m_escape ? m_escape : m_safe;
}

void COsMsgBox::OnPaint(uint8_t* pixels, unsigned width) {
    COsDlgForm::OnPaint(pixels, width);
    if (!m_icon)
        return;
    GdiColor fill;
    const char* symbol;
    switch (m_icon) {
    case OS_MB_ICONERROR:
        fill = GdiRgb(200, 30, 30);
        symbol = "X";
        break;
    case OS_MB_ICONWARNING:
        fill = GdiRgb(230, 180, 20);
        symbol = "!";
        break;
    case OS_MB_ICONQUESTION:
        fill = GdiRgb(30, 80, 200);
        symbol = "?";
        break;
    default:
        fill = GdiRgb(30, 80, 200);
        symbol = "i";
        break;
    }
    const uint8_t colour[3] = {fill.blue, fill.green, fill.red};
    const uint8_t white[3] = {255, 255, 255};
    // A disc, row by row: half-width from the circle through the row's middle.
    int cx2 = 2 * MARGIN + ICON_SIZE; // twice the centre, to stay in whole numbers
    int top = MARGIN;
    for (int row = 0; row < ICON_SIZE; ++row) {
        int dy2 = 2 * row + 1 - ICON_SIZE;
        int span2 = 0;
        while ((span2 + 1) * (span2 + 1) + dy2 * dy2 <= ICON_SIZE * ICON_SIZE)
            ++span2;
        int left = (cx2 - span2) / 2;
        int right = (cx2 + span2 + 1) / 2;
        OsDialogFillRect({left, top + row, right, top + row + 1}, colour);
    }
    OsRect box = {MARGIN, MARGIN, MARGIN + ICON_SIZE, MARGIN + ICON_SIZE};
    OsDialogDrawText(m_iconFont, white, box, OS_DIALOG_TEXT_CENTER | OS_DIALOG_TEXT_VCENTER, symbol,
                     nullptr);
}

int OsMessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type) {
    (void)owner;
    // Without a display nobody sees the box: a run from a terminal or a script must still
    // learn why it ended.
    if (GdiWndIsHeadless())
        EchoToStderr(text, caption);
    COsMsgBox box;
    if (!box.MsgBoxCreate(text, caption, type)) {
        if (!GdiWndIsHeadless())
            EchoToStderr(text, caption);
        return 0;
    }
    int answer = box.FormRunModal();
    box.OsDialogDestroy();
    return answer == OS_DLG_FAILED ? 0 : answer;
}
