// The single-line edit. Every change to the text runs through one filter (control
// characters, case, white space and the accepted classes of the style) and the maximum
// length; the text lives in a buffer that zeroes what it gives up, so a password leaves no
// copy behind, and a password is never put on the clipboard.
#include <cmath>
#include <vector>

#include "base/os/win32/osclip.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctleditbuf.h"
#include "engine/controls/ctlint.h"

namespace {

constexpr uint32_t SCROLL_STEP = 80;
constexpr uint32_t CHECK_STYLES = 0x10C000; // case and word styles re-filter typed text
constexpr uint32_t CLASS_STYLES = 0xF02000; // any of them makes the filter choose
constexpr int32_t NO_HINT = -1;

struct Edit {
    uint32_t frameId = 0;
    uint32_t cursor = 0;
    uint32_t selection = 0;
    float scroll = 0;
    uint32_t maxChars = 0xFFFF;
    bool readOnly = false;
    CEditText text;
    std::vector<char16_t> hint;
    int32_t hintStart = NO_HINT;
    std::vector<uint32_t> classes;
    FramePoint press = {0, 0};

    uint32_t Styles() const { return FrameTestStyles(frameId, 0xFFFFFFFF); }
    uint32_t SelStart() const { return cursor < selection ? cursor : selection; }
    uint32_t SelEnd() const { return cursor < selection ? selection : cursor; }
    uint32_t SelLength() const { return SelEnd() - SelStart(); }
    const char16_t* Hint() const {
        return hintStart >= 0 && size_t(hintStart) < hint.size() ? hint.data() + hintStart
                                                                 : nullptr;
    }
    bool HintShown() const { return text.Length() == 0 && Hint(); }
    // Room for more characters: the selection will be replaced.
    int64_t Room() const { return int64_t(maxChars) + SelLength() - text.Count(); }
};

bool IsWhite(char16_t c) {
    return c == 32 || (c >= 9 && c <= 13);
}

// The accepted form of c between prev and next, or 0 when it is refused.
char16_t Filter(uint32_t styles, char16_t c, char16_t prev, char16_t next) {
    bool multiline = styles & CTL_EDIT_STYLE_MULTILINE;
    if ((c < 32 || c == 127) && !(multiline && c == 10))
        c = 32;
    bool lower = styles & CTL_EDIT_STYLE_LOWERCASE;
    bool upper = styles & CTL_EDIT_STYLE_UPPERCASE;
    if (lower && upper) {
        bool wordStart = prev == 0 || IsWhite(prev);
        if (wordStart && c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        else if (!wordStart && c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    } else if (lower && c >= u'A' && c <= u'Z') {
        c = char16_t(c + 32);
    } else if (upper && c >= u'a' && c <= u'z') {
        c = char16_t(c - 32);
    }
    if (!(styles & CLASS_STYLES))
        return c;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && c == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && IsWhite(c))
        return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && IsWhite(c)) {
        if (prev == 0 || IsWhite(prev) || IsWhite(next))
            return 0;
        return 32; // a single space between words, whatever the classes
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && c >= u'0' && c <= u'9')
        return c;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && CharIsLetter(c))
        return c;
    return 0;
}

void Recheck(Edit& e, bool typed) {
    uint32_t styles = e.Styles();
    if (!typed || (styles & CHECK_STYLES)) {
        CEditText checked;
        uint32_t cursor = e.cursor;
        uint32_t selection = e.selection;
        for (uint32_t i = 0; i < e.text.Length(); ++i) {
            char16_t prev = checked.Length() ? checked.At(checked.Length() - 1) : 0;
            char16_t c = Filter(styles, e.text.At(i), prev, e.text.At(i + 1));
            if (c) {
                checked.Insert(checked.Length(), &c, 1);
                continue;
            }
            cursor -= i < e.cursor ? 1 : 0;
            selection -= i < e.selection ? 1 : 0;
        }
        e.text.Assign(checked.Chars(), checked.Length());
        e.cursor = cursor;
        e.selection = selection;
    }
    if (e.text.Count() > e.maxChars) {
        e.text.Erase(e.maxChars - 1, e.text.Length());
        e.cursor = e.cursor < e.text.Length() ? e.cursor : e.text.Length();
        e.selection = e.selection < e.text.Length() ? e.selection : e.text.Length();
    }
}

void Changed(uint32_t frameId) {
    FrameInvalidate(frameId);
    FrameNotifySizeChanged(frameId);
}

bool Notify(uint32_t frameId, uint32_t id) {
    FrameNotify(frameId, id, 0, 0);
    return FrameIsValid(frameId);
}

void DeleteSelection(Edit& e) {
    uint32_t start = e.SelStart();
    e.text.Erase(start, e.SelLength());
    e.cursor = e.selection = start;
}

void TypeChar(Edit& e, char16_t c) {
    if (e.readOnly || e.Room() <= 0)
        return;
    uint32_t styles = e.Styles();
    char16_t prev = e.SelStart() ? e.text.At(e.SelStart() - 1) : 0;
    c = Filter(styles, c, prev, e.text.At(e.SelEnd()));
    if (!c)
        return;
    DeleteSelection(e);
    e.text.Insert(e.cursor, &c, 1);
    e.cursor = e.selection = e.cursor + 1;
    Recheck(e, true);
    Changed(e.frameId);
    Notify(e.frameId, CTL_EDIT_NOTIFY_CHANGED);
}

uint32_t NextWord(const Edit& e, uint32_t i) {
    uint32_t n = e.text.Length();
    while (i < n && !IsWhite(e.text.At(i)))
        ++i;
    while (i < n && IsWhite(e.text.At(i)))
        ++i;
    return i;
}

uint32_t PreviousWord(const Edit& e, uint32_t i) {
    while (i > 0 && IsWhite(e.text.At(i - 1)))
        --i;
    while (i > 0 && !IsWhite(e.text.At(i - 1)))
        --i;
    return i;
}

bool Copy(const Edit& e) {
    if (e.Styles() & CTL_EDIT_STYLE_PASSWORD)
        return false;
    if (e.HintShown()) {
        OsClipboardSetText(e.Hint());
        return true;
    }
    if (!e.SelLength())
        return false;
    std::u16string chosen(e.text.Chars() + e.SelStart(), e.SelLength());
    OsClipboardSetText(chosen.c_str());
    return true;
}

bool Paste(Edit& e) {
    int64_t room = e.Room();
    if (e.readOnly || (e.Styles() & CTL_EDIT_STYLE_NO_PASTE) || room <= 0)
        return false;
    TArray<char16_t> clip;
    const char16_t* text = OsClipboardGetText(uint32_t(room > 0xFFFF ? 0xFFFF : room) + 1, &clip);
    uint32_t length = StrLen(text);
    if (!length)
        return false;
    DeleteSelection(e);
    e.text.Insert(e.cursor, text, length);
    e.cursor = e.selection = e.cursor + length;
    Recheck(e, false);
    return true;
}

void MoveCursor(Edit& e, uint32_t to, bool shift) {
    e.cursor = to;
    if (!shift)
        e.selection = to;
}

// Applies one key; returns false when the edit needs no repaint afterwards.
bool Key(Edit& e, const FrameKeyMsg* key) {
    uint32_t frameId = e.frameId;
    bool shift = key->mods & CTL_MOD_SHIFT;
    bool ctrl = key->mods & CTL_MOD_CTRL;
    if (key->mods & CTL_MOD_ALT)
        return false;
    switch (key->key) {
    case CTL_KEY_ESCAPE:
        Notify(frameId, CTL_EDIT_NOTIFY_ESCAPE);
        return false;
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        Notify(frameId, CTL_EDIT_NOTIFY_ENTER);
        return false;
    case CTL_KEY_TAB:
        Notify(frameId, CTL_EDIT_NOTIFY_TAB);
        return false;
    case CTL_KEY_BACKSPACE:
    case CTL_KEY_DELETE:
        if (e.readOnly)
            return false;
        if (e.SelLength())
            DeleteSelection(e);
        else if (key->key == CTL_KEY_BACKSPACE && e.cursor > 0)
            e.text.Erase(--e.cursor, 1), e.selection = e.cursor;
        else if (key->key == CTL_KEY_DELETE)
            e.text.Erase(e.cursor, 1);
        Recheck(e, false);
        return Notify(frameId, CTL_EDIT_NOTIFY_CHANGED);
    case CTL_KEY_END:
        MoveCursor(e, e.text.Length(), shift);
        return true;
    case CTL_KEY_HOME:
        MoveCursor(e, 0, shift);
        return true;
    case CTL_KEY_LEFT:
        if (ctrl)
            MoveCursor(e, PreviousWord(e, e.cursor), shift);
        else if (e.SelLength() && !shift)
            MoveCursor(e, e.SelStart(), false);
        else
            MoveCursor(e, e.cursor ? e.cursor - 1 : 0, shift);
        return true;
    case CTL_KEY_RIGHT:
        if (ctrl)
            MoveCursor(e, NextWord(e, e.cursor), shift);
        else if (e.SelLength() && !shift)
            MoveCursor(e, e.SelEnd(), false);
        else
            MoveCursor(e, e.cursor < e.text.Length() ? e.cursor + 1 : e.cursor, shift);
        return true;
    case 65: // A
        if (!ctrl)
            return false;
        e.cursor = e.text.Length();
        e.selection = 0;
        return true;
    case 67: // C
        if (ctrl)
            Copy(e);
        return false;
    case 86: // V
        if (!ctrl || !Paste(e))
            return false;
        return Notify(frameId, CTL_EDIT_NOTIFY_CHANGED);
    case 88: // X
        if (!ctrl || e.readOnly || !Copy(e) || !e.SelLength())
            return false;
        DeleteSelection(e);
        Recheck(e, false);
        return Notify(frameId, CTL_EDIT_NOTIFY_CHANGED);
    }
    return false;
}

// What the edit shows: the hint while empty, stars for a password, else the text.
std::u16string Display(const Edit& e) {
    if (e.HintShown())
        return e.Hint();
    if (e.Styles() & CTL_EDIT_STYLE_PASSWORD)
        return std::u16string(e.text.Length(), u'*');
    return std::u16string(e.text.Chars(), e.text.Length());
}

float PrefixWidth(uint32_t frameId, const std::u16string& text, uint32_t count) {
    if (!count)
        return 0;
    FrameRectF all = {0, 0, 100000, 100000};
    return FrameMeasureText(frameId, text.c_str(), int32_t(count), &all, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

// Keeps x on screen by whole steps of 80 units.
float Follow(float s, float x, float width, bool ceilBack) {
    if (s + x > width)
        s -= std::ceil((s + x - width) / SCROLL_STEP) * SCROLL_STEP;
    if (s + x < 0)
        s += (ceilBack ? std::ceil((-s - x) / SCROLL_STEP) : std::floor((-s - x) / SCROLL_STEP)) *
             SCROLL_STEP;
    return s;
}

void Paint(Edit& e, const FramePaintMsg* paint) {
    float w = paint->width;
    float h = paint->height;
    std::u16string display = Display(e);
    bool hint = e.HintShown();
    uint32_t cursor = hint ? 0 : e.cursor;
    uint32_t selection = hint ? 0 : e.selection;
    if (hint && FrameHasFocus(e.frameId))
        cursor = uint32_t(display.size());
    float total = PrefixWidth(e.frameId, display, uint32_t(display.size()));
    float xc = PrefixWidth(e.frameId, display, cursor);
    float xs = PrefixWidth(e.frameId, display, selection);
    float s = e.scroll;
    if (total <= w) {
        s = 0;
    } else {
        s = Follow(s, xs, w, false);
        s = Follow(s, xc, w, true);
        s = std::fmax(w - total, s);
        if (s >= 0)
            s = 0;
    }
    e.scroll = s;
    if (!(paint->layers & 0x1C0))
        return;
    FrameRectF rect = {s, 0, w, h};
    if (!display.empty())
        FrameSendTextMsg(e.frameId, CTL_EDIT_MSG_DRAW_TEXT, display.c_str(),
                         int32_t(display.size()), &rect, 20, 0, 0, nullptr, nullptr);
    if (!FrameIsValid(e.frameId))
        return;
    if (cursor != selection) {
        FrameRectF sel = {s + std::fmin(xc, xs), 0, std::fmin(w, s + std::fmax(xc, xs)), h};
        FrameDrawElement(e.frameId, 13, 0, &sel, 8, nullptr);
    } else if (!e.readOnly) {
        float px = FrameGetPixelSize();
        float x = std::fmin(std::fmax(s + xc, px), w - px);
        FrameRectF caret = {x - px, 0, x + px, h};
        FrameDrawElement(e.frameId, 1, 0, &caret, 7, nullptr);
    }
}

uint32_t IndexAt(const Edit& e, float x, float width) {
    if (e.HintShown() || x <= e.scroll)
        return 0;
    std::u16string display = Display(e);
    if (x > width)
        return uint32_t(display.size());
    float previous = 0;
    for (uint32_t i = 1; i <= display.size(); ++i) {
        float edge = e.scroll + PrefixWidth(e.frameId, display, i);
        if (edge >= x)
            return x - (e.scroll + previous) < edge - x ? i - 1 : i;
        previous = edge - e.scroll;
    }
    return uint32_t(display.size());
}

void Press(Edit& e, const FrameMouseMsg* mouse) {
    if (mouse->button != 0)
        return;
    e.press = {mouse->x, mouse->y};
    FramePoint size = {0, 0};
    FrameGetRect(e.frameId, nullptr, &size, nullptr, nullptr);
    if (mouse->doubleClick & 1) {
        e.selection = PreviousWord(e, e.cursor);
        e.cursor = NextWord(e, e.cursor);
    } else {
        e.cursor = IndexAt(e, mouse->x, size.x - 8);
        if (!(mouse->mods & CTL_MOD_SHIFT))
            e.selection = e.cursor;
    }
    Changed(e.frameId);
}

void Focus(Edit& e, bool gained) {
    uint32_t frameId = e.frameId;
    uint32_t styles = e.Styles();
    if (gained) {
        if (!e.readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            e.cursor = e.text.Length();
            e.selection = 0;
        }
        Changed(frameId);
        Notify(frameId, CTL_EDIT_NOTIFY_FOCUS);
        return;
    }
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        e.selection = e.cursor;
    Changed(frameId);
    Notify(frameId, CTL_EDIT_NOTIFY_UNFOCUS);
}

void SetHint(Edit& e, const char16_t* coded) {
    e.hint.clear();
    e.hintStart = NO_HINT;
    if (!coded || !coded[0]) {
        Changed(e.frameId);
        return;
    }
    e.hint.assign(coded, coded + CtlCodedLength(coded) + 1);
    FrameRegisterMsg(e.frameId, FRAME_MSG_FONT_SET);
    FrameDecodeText(e.frameId, e.hint.data(), 0);
}

uint32_t DrawElement(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    static const uint32_t s_colors[14] = {
        0,          0xFFF0F0F0, 0,          0x80FA3232, 0,          0x80C8C832, 0xFF64C864,
        0x8064C864, 0xFF32C8C8, 0x80FA3232, 0x4032C8C8, 0x40C8C832, 0,          0x60A096DC};
    ASSERTMSG(msg->element != 2, "No valid case for switch variable 'element'");
    FrameRectF rect = msg->rect;
    uint32_t color = msg->element < 14 ? s_colors[msg->element] : 0;
    if (msg->element == 0) {
        Edit* e = CtlSlotGet<Edit>(hdr);
        bool focus = FrameHasFocus(hdr->frameId) && e && !e->readOnly;
        color = focus ? 0xFF555555 : 0xFF464646;
        rect = {rect.x1 + 1, rect.y1 + 1, rect.x2 - 1, rect.y2 - 1};
    }
    if (color)
        CtlAddColorRect(hdr->frameId, rect, color, msg->layer, msg->model);
    return 0;
}

void Handle(Edit& e, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CHAR:
        TypeChar(e, char16_t(static_cast<const uint32_t*>(arg)[0]));
        break;
    case FRAME_MSG_PAINT:
        Paint(e, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_KEY_DOWN:
        if (Key(e, static_cast<const FrameKeyMsg*>(arg)) && FrameIsValid(frameId))
            Changed(frameId);
        break;
    case FRAME_MSG_FOCUS:
        Focus(e, CtlArg(arg) != 0);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        Press(e, static_cast<const FrameMouseMsg*>(arg));
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (!(mouse->buttonState & 1) || (mouse->x == e.press.x && mouse->y == e.press.y))
            break;
        FramePoint size = {0, 0};
        FrameGetRect(frameId, nullptr, &size, nullptr, nullptr);
        e.cursor = IndexAt(e, mouse->x, size.x - 8);
        Changed(frameId);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        std::u16string display = Display(e);
        float h = FrameGetFontHeight(frameId);
        if (display.empty()) {
            *msg->desired = {h, h};
            break;
        }
        FrameRectF rect = {0, 0, msg->availWidth, msg->availHeight};
        *msg->desired =
            FrameMeasureText(frameId, display.c_str(), int32_t(display.size()), &rect,
                             FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        Changed(frameId);
        break;
    case FRAME_MSG_DECODED_TEXT: {
        const CtlDecodedMsg* msg = static_cast<const CtlDecodedMsg*>(arg);
        if (msg->value != 0 || e.hint.empty())
            break;
        e.hint.resize(CtlCodedLength(e.hint.data()) + 1);
        e.hintStart = int32_t(e.hint.size());
        e.hint.insert(e.hint.end(), msg->text, msg->text + StrLen(msg->text) + 1);
        if (!e.text.Length())
            Changed(frameId);
        break;
    }
    case FRAME_MSG_FONT_SET:
        if (!e.hint.empty()) {
            e.hint.resize(CtlCodedLength(e.hint.data()) + 1);
            e.hintStart = NO_HINT;
            FrameDecodeText(frameId, e.hint.data(), 0);
        }
        break;
    case ICTL_EDIT_MSG_GET_STATE: {
        ICtlEditState* state = CtlOut<ICtlEditState>(out, "state");
        state->cursor = e.cursor;
        state->selection = e.selection;
        state->display = Display(e);
        state->hintShown = e.HintShown();
        break;
    }
    case CTL_EDIT_MSG_IS_READ_ONLY:
        ASSERTMSG(out, "readOnly");
        *static_cast<uint32_t*>(out) = e.readOnly ? 1 : 0;
        break;
    case CTL_EDIT_MSG_GET_TEXT: {
        ASSERTMSG(out, "text");
        uint32_t length = e.text.Length();
        if ((e.Styles() & CTL_EDIT_STYLE_MULTIWORD) && length && IsWhite(e.text.At(length - 1)))
            --length;
        uint32_t capacity = uint32_t(CtlArg(arg));
        char16_t* buffer = static_cast<char16_t*>(out);
        if (!capacity)
            break;
        uint32_t n = length < capacity - 1 ? length : capacity - 1;
        for (uint32_t i = 0; i < n; ++i)
            buffer[i] = e.text.At(i);
        buffer[n] = 0;
        break;
    }
    case CTL_EDIT_MSG_GET_LENGTH: {
        ASSERTMSG(out, "length");
        uint32_t length = e.text.Length();
        if ((e.Styles() & CTL_EDIT_STYLE_MULTIWORD) && length && IsWhite(e.text.At(length - 1)))
            --length;
        *static_cast<uint32_t*>(out) = length;
        break;
    }
    case CTL_EDIT_MSG_SET_CLASSES: {
        const CtlEditClasses* classes = static_cast<const CtlEditClasses*>(arg);
        std::vector<uint32_t> values(classes->values, classes->values + classes->count);
        if (values != e.classes) {
            e.classes.swap(values);
            FrameInvalidate(frameId);
        }
        break;
    }
    case CTL_EDIT_MSG_SET_MAX: {
        uint32_t max = uint32_t(CtlArg(arg));
        ASSERTMSG(max, "maxCharCount");
        e.maxChars = max;
        Recheck(e, true);
        Changed(frameId);
        break;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY:
        e.readOnly = CtlArg(arg) != 0;
        Changed(frameId);
        break;
    case CTL_EDIT_MSG_SET_HINT:
        SetHint(e, static_cast<const char16_t*>(arg));
        break;
    case CTL_EDIT_MSG_SET_SELECTION: {
        const CtlEditSelection* sel = static_cast<const CtlEditSelection*>(arg);
        ASSERTMSG(sel->cursorIndex < e.text.Count(), "selection.cursorIndex");
        ASSERTMSG(sel->selectionTermIndex < e.text.Count(), "selection.selectionTermIndex");
        e.cursor = sel->cursorIndex;
        e.selection = sel->selectionTermIndex;
        Changed(frameId);
        break;
    }
    case CTL_EDIT_MSG_SET_TEXT: {
        const char16_t* text = static_cast<const char16_t*>(arg);
        e.text.Assign(text, StrLen(text));
        e.cursor = e.selection = e.text.Length();
        Recheck(e, false);
        Changed(frameId);
        break;
    }
    case CTL_EDIT_MSG_DRAW_TEXT:
        FrameAddTextMsg(frameId, static_cast<const FrameTextMsg*>(arg));
        break;
    }
}

} // namespace

uint32_t CtlEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = CtlDefProc;
        uint32_t styles = *query->styles |= CTL_STYLE_TABSTOP;
        ASSERTMSG(!((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)),
                  "!(styles & CTL_EDIT_STYLE_ENABLE_IME) || !(styles & CTL_EDIT_STYLE_PASSWORD)");
        ASSERTMSG(!(styles & CTL_EDIT_STYLE_MULTIWORD) ||
                      (styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)),
                  "!(styles & CTL_EDIT_STYLE_MULTIWORD) || (styles & (CTL_EDIT_STYLE_ALPHA | "
                  "CTL_EDIT_STYLE_NUMERIC))");
        ASSERTMSG(
            !((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
            "!(styles & CTL_EDIT_STYLE_MULTIWORD) || !(styles & CTL_EDIT_STYLE_NO_WHITESPACE)");
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_CREATE:
        CtlSlotCreate<Edit>(hdr)->frameId = hdr->frameId;
        return 0;
    case FRAME_MSG_CREATED:
        FrameSetOffset(hdr->frameId, {0, 0});
        // Several lines: the multi-line class takes over layout, painting and line keys.
        if (hdr->styles & CTL_EDIT_STYLE_MULTILINE)
            FrameAddClass(hdr->frameId, ICtlEditMultiLineProc, 0);
        break;
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Edit>(hdr); // the text buffer zeroes itself
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        return DrawElement(hdr, static_cast<const FrameDrawElementMsg*>(arg));
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out);
        insets[0] = insets[1] = insets[2] = insets[3] = 4;
        return 0;
    }
    default:
        if (Edit* e = CtlSlotGet<Edit>(hdr))
            Handle(*e, hdr, arg, out);
        break;
    }
    if (!FrameIsValid(hdr->frameId))
        return 0;
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlEditIsReadOnly(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t readOnly = 0;
    FrameSendMsg(frameId, CTL_EDIT_MSG_IS_READ_ONLY, nullptr, &readOnly);
    return readOnly;
}

void CtlEditGetText(uint32_t frameId, uint32_t capacity, char16_t* buffer) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(buffer, "buffer");
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT, CtlValueArg(capacity), buffer);
}

uint32_t CtlEditGetTextLength(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t length = 0;
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    return length;
}

void CtlEditSetSelection(uint32_t frameId, uint32_t cursor, uint32_t selection) {
    ASSERTMSG(frameId, "frameId");
    CtlEditSelection sel = {cursor, selection};
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_SELECTION, &sel, nullptr);
}

void CtlEditSetText(uint32_t frameId, const char16_t* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_TEXT, text, nullptr);
}

void CtlEditSetMaxChars(uint32_t frameId, uint32_t maxChars) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_MAX, CtlValueArg(maxChars), nullptr);
}

void CtlEditSetReadOnly(uint32_t frameId, uint32_t readOnly) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_READ_ONLY, CtlValueArg(readOnly), nullptr);
}

void CtlEditSetHint(uint32_t frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_HINT, codedText, nullptr);
}
