// The selectable text: a list row of one text with an optional number column. It never
// selects itself: it asks its owner (notification 7) and the owner answers with message 71.
// Text, number and background are drawn through its own messages so a skin can take over.
#include <algorithm>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

constexpr uint32_t LAYER_BACKGROUND_BIT = 1u << 0;
constexpr uint32_t LAYER_TEXT = 6;
constexpr uint32_t LAYER_TEXT_BIT = 1u << LAYER_TEXT;
// Doubles as a value of the number field: setting the number to -1 takes the column away.
constexpr int32_t NO_NUMBER = -1;
constexpr int32_t SEL_NOT_DECODED = -1;
constexpr uint32_t EFFECT_SHADOW = 0x10;
constexpr uint32_t TEXTSEL_DISABLED_COLOR = 0xFF808080;
// The longest int32_t, -2147483648, needs 11 characters and the terminator.
constexpr uint32_t NUMBER_CHARS = 16;

// State of one row. The text buffer is in one of four states, told apart by resolvedOffset: empty,
// coded and waiting for its decoding, coded with the decoded text behind it, or plain.
struct Selectable {
    uint32_t frameId = 0;
    uint32_t selected = 0;
    uint32_t selectable = 1;
    std::vector<char16_t> text; // coded text and its 0 then the decoded text, or plain text
    // Where the shown text starts in the buffer: 0 for plain text, the coded length plus one for
    // decoded text, negative while there is nothing to show.
    int32_t resolvedOffset = SEL_NOT_DECODED;
    uint32_t effects = 0;
    int32_t number = NO_NUMBER;
    float numberWidth = 0;

    // The pointer leads into the buffer and is good only until the text changes; null means
    // nothing can be shown yet.
    const char16_t* Shown() const {
        if (resolvedOffset < 0 || size_t(resolvedOffset) >= text.size())
            return nullptr;
        return text.data() + resolvedOffset;
    }
    // Offset 0 can only mean plain text, because a decoded text has at least the coded text's
    // terminator in front of it.
    bool Plain() const { return resolvedOffset == 0; }
    bool Styled(uint32_t style) const { return FrameTestStyles(frameId, style) != 0; }
};

void SelChanged(uint32_t frameId) {
    FrameInvalidate(frameId);
    FrameNotifySizeChanged(frameId);
}

// The buffer and the offset are set before the decoding is requested, so Decoded finds the new
// coded text whenever the answer comes. Until then the row shows nothing. coded must not point
// into s.text, which assign overwrites.
void SetCoded(Selectable& s, const char16_t* coded, uint32_t value) {
    s.text.assign(coded, coded + CtlCodedLength(coded) + 1);
    s.resolvedOffset = SEL_NOT_DECODED;
    FrameDecodeText(s.frameId, s.text.data(), value);
}

void SetCodedIfNew(Selectable& s, const char16_t* coded) {
    if (!coded) {
        s.text.clear();
        s.resolvedOffset = SEL_NOT_DECODED;
        SelChanged(s.frameId);
        return;
    }
    // The comparison ends at the coded text's terminator, so a decoded text behind it plays no
    // part. Plain text is replaced even when its characters are the same, since it has never been
    // decoded.
    if (!s.text.empty() && !s.Plain() && StrCmp(s.text.data(), coded) == 0)
        return;
    SetCoded(s, coded, 0);
}

void SetPlainIfNew(Selectable& s, const char16_t* text) {
    if (!text) {
        if (s.text.empty())
            return;
        s.text.clear();
        s.resolvedOffset = SEL_NOT_DECODED;
        SelChanged(s.frameId);
        return;
    }
    // Returning early spares the row a repaint and its owner a new layout when a list sets
    // unchanged texts again.
    if (s.Plain() && s.Shown() && StrCmp(s.Shown(), text) == 0)
        return;
    s.text.assign(text, text + StrLen(text) + 1);
    s.resolvedOffset = 0;
    SelChanged(s.frameId);
}

void DrawText(const FrameMsgHdr* hdr, uint32_t msgId, const char16_t* text, const FrameRectF& rect,
              uint32_t effects) {
    FrameSendTextMsg(hdr->frameId, msgId, text, -1, &rect, FRAME_TEXT_VCENTER, effects, 0, nullptr,
                     nullptr);
}

// Sends number, text and background as separate messages to the row itself. A handler may destroy
// the frame, and the state s with it, so the id is copied first and checked after the number and
// the text before anything else is touched.
void Paint(Selectable& s, const FrameMsgHdr* hdr, const FramePaintMsg* paint) {
    const uint32_t frameId = s.frameId;
    if (paint->layers & LAYER_TEXT_BIT) {
        float left = 0;
        if (s.number != NO_NUMBER) {
            char16_t digits[NUMBER_CHARS];
            StrPrintf(digits, NUMBER_CHARS, u"%i", s.number);
            // The column is cut at the row's width and the text starts where it ends: with a
            // number width of 30 in a row 198 wide the number gets 0 to 30 and the text 30 to 198.
            const float right = std::min(s.numberWidth, paint->width);
            DrawText(hdr, CTL_TEXTSEL_MSG_DRAW_NUMBER, digits, {0, 0, right, paint->height},
                     s.effects);
            left = right;
            if (!FrameIsValid(frameId))
                return;
        }
        if (const char16_t* shown = s.Shown()) {
            // The text may be replaced meanwhile: the message carries a copy.
            std::vector<char16_t> copy(shown, shown + StrLen(shown) + 1);
            DrawText(hdr, CTL_TEXTSEL_MSG_DRAW_TEXT, copy.data(),
                     {left, 0, paint->width, paint->height}, s.effects);
            if (!FrameIsValid(frameId))
                return;
        }
    }
    // Goes out whichever layers are painted; DrawBackground tests the layer bit itself.
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_DRAW_BACKGROUND, paint, nullptr);
}

// An unselectable row gets no fill, even while it is still selected. Otherwise a selected row is
// grey and lighter under the mouse, an unselected one is dark under the mouse and has no fill
// elsewhere, for which the colour 0 stands.
void DrawBackground(const Selectable& s, const FramePaintMsg* paint) {
    if (!(paint->layers & LAYER_BACKGROUND_BIT) || !s.selectable)
        return;
    const bool hover = FrameIsUnderMouse(s.frameId) != 0;
    uint32_t color = 0;
    if (s.selected)
        color = hover ? 0xFF969696 : 0xFF808080;
    else if (hover)
        color = 0xFF404040;
    if (color)
        CtlAddColorRect(s.frameId, {0, 0, paint->width, paint->height}, color, 0, nullptr);
}

// Without a shown text the size is zero, except that the shadow style keeps one line of height. A
// number column adds its width and asks for at least one line, both within the available room: a
// text of 60 by 14 with a column of 30, a font height of 16 and 80 units of width gives 80 by 16.
FramePoint Measure(const Selectable& s, const FrameMeasureMsg* msg) {
    FramePoint size = {0, 0};
    const float fontHeight = FrameGetFontHeight(s.frameId);
    if (const char16_t* shown = s.Shown()) {
        FrameRectF rect = {0, 0, msg->availWidth, msg->availHeight};
        size = FrameMeasureText(s.frameId, shown, -1, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, s.effects,
                                nullptr);
    } else if (s.Styled(CTL_TEXTSEL_STYLE_SHADOW)) {
        size = {0, std::min(fontHeight, msg->availHeight)};
    }
    if (s.number != NO_NUMBER)
        size = {std::min(msg->availWidth, size.x + s.numberWidth),
                std::min(msg->availHeight, std::max(fontHeight, size.y))};
    return size;
}

void Decoded(Selectable& s, const CtlDecodedMsg* msg) {
    // An answer that arrives after the text was cleared or made plain belongs to a text no longer
    // held and is dropped.
    if (s.Plain() || s.text.empty())
        return;
    // Cuts off an earlier decoded text, so a repeated answer replaces it instead of piling up. For
    // a coded text of 3 units the buffer shrinks to 4, and the decoded text then starts at offset
    // 4.
    s.text.resize(CtlCodedLength(s.text.data()) + 1);
    s.resolvedOffset = int32_t(s.text.size());
    s.text.insert(s.text.end(), msg->text, msg->text + StrLen(msg->text) + 1);
    SelChanged(s.frameId);
    // Comes last because the owner may change or destroy the row while handling it.
    FrameNotify(s.frameId, CTL_TEXTSEL_NOTIFY_DECODED, msg->value, 0);
}

void Handle(Selectable& s, const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = s.frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(s, hdr, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_ENABLED:
        // Only the text's colour depends on the enabled state, so the other layers stay as
        // painted.
        FrameInvalidateLayers(frameId, LAYER_TEXT_BIT);
        // The row remains selected until the owner answers with the deselect message; disabling it
        // merely asks.
        if (!CtlArg(arg) && s.selected)
            FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_DESELECT, 0, 0);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (!s.selectable || mouse->button != 0)
            break;
        if (!s.selected)
            FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_SELECT, 0, 0);
        // The owner may have destroyed the row in answer to the select request. The validity test
        // therefore stands first and keeps Styled from reading a state that is gone.
        if (FrameIsValid(frameId) && !s.Styled(CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE))
            FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_ACTIVATED, CtlArg(arg), 0);
        break;
    }
    case FRAME_MSG_HOVER:
        if (s.selectable)
            FrameInvalidate(frameId);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        // Asks again with each move until the owner has selected the row.
        if (s.selectable && s.Styled(CTL_TEXTSEL_STYLE_SELECT_ON_HOVER) && !s.selected)
            FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_SELECT, 0, 0);
        break;
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        // Counterpart of the press: a row activates on one of the two, depending on this style,
        // and a release counts only while the mouse is over the row. The select request still
        // comes with the press.
        if (s.selectable && s.Styled(CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE) && mouse->button == 0 &&
            mouse->over)
            FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_ACTIVATED, CtlArg(arg), 0);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = Measure(s, msg);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        SelChanged(frameId);
        break;
    case FRAME_MSG_DECODED_TEXT:
        Decoded(s, static_cast<const CtlDecodedMsg*>(arg));
        break;
    case FRAME_MSG_FONT_SET:
        if (!s.Plain() && !s.text.empty()) {
            const uint32_t* words = static_cast<const uint32_t*>(arg);
            // Drops the decoded part and decodes the coded text anew. SetCoded receives a copy,
            // because it assigns to the very buffer it would otherwise read from; the temporary
            // lives until the call returns.
            s.text.resize(CtlCodedLength(s.text.data()) + 1);
            SetCoded(s, std::vector<char16_t>(s.text).data(), words ? words[1] : 0);
        }
        break;
    case CTL_TEXTSEL_MSG_DESELECT:
        // Both selection messages insist on a real change, so an owner has to know the current
        // state before it sends one. Neither sends a notification back.
        ASSERTMSG(s.selected, "m_selected");
        s.selected = 0;
        FrameInvalidate(frameId);
        break;
    case CTL_TEXTSEL_MSG_SELECT:
        ASSERTMSG(!s.selected, "!m_selected");
        ASSERTMSG(s.selectable, "m_selectable");
        s.selected = 1;
        FrameInvalidate(frameId);
        break;
    case CTL_TEXTSEL_MSG_GET_NUMBER:
        *CtlOut<CtlTextSelNumber>(out, "number") = {s.number, s.numberWidth};
        break;
    case CTL_TEXTSEL_MSG_IS_SELECTABLE:
        *CtlOut<uint32_t>(out, "selectable") = s.selectable;
        break;
    case CTL_TEXTSEL_MSG_IS_SELECTED:
        *CtlOut<uint32_t>(out, "selected") = s.selected;
        break;
    case CTL_TEXTSEL_MSG_GET_TEXT:
        // A coded text still waiting for its decoding reads as empty.
        CtlOut<std::u16string>(out, "text")->assign(s.Shown() ? s.Shown() : u"");
        break;
    case CTL_TEXTSEL_MSG_SET_NUMBER: {
        const CtlTextSelNumber* number = static_cast<const CtlTextSelNumber*>(arg);
        if (number->number == s.number && number->width == s.numberWidth)
            break;
        s.number = number->number;
        s.numberWidth = number->width;
        SelChanged(frameId);
        break;
    }
    case CTL_TEXTSEL_MSG_SET_SELECTABLE: {
        // Reduced to 0 or 1, so that the comparison with the stored flag holds for any nonzero
        // argument.
        const uint32_t selectable = CtlArg(arg) != 0;
        if (selectable == s.selectable)
            break;
        s.selectable = selectable;
        FrameInvalidate(frameId);
        if (!selectable && s.selected)
            FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_DESELECT, 0, 0);
        break;
    }
    case CTL_TEXTSEL_MSG_SET_TEXT:
        SetCodedIfNew(s, static_cast<const char16_t*>(arg));
        break;
    case CTL_TEXTSEL_MSG_SET_PLAIN:
        SetPlainIfNew(s, static_cast<const char16_t*>(arg));
        break;
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
    case CTL_TEXTSEL_MSG_DRAW_NUMBER: {
        const FrameTextMsg* msg = static_cast<const FrameTextMsg*>(arg);
        // Number and text share this drawing; a colour is forced only on a disabled row.
        const uint32_t color = FrameIsEnabled(frameId) ? 0 : TEXTSEL_DISABLED_COLOR;
        FrameAddText(frameId, msg->text, msg->count, &msg->rect, msg->layoutFlags,
                     FRAME_TEXT_STYLE_DEFAULT, msg->effects, color,
                     static_cast<FrameTextLayoutParams*>(msg->params),
                     static_cast<FrameModelList*>(msg->models), LAYER_TEXT);
        break;
    }
    case CTL_TEXTSEL_MSG_DRAW_BACKGROUND:
        DrawBackground(s, static_cast<const FramePaintMsg*>(arg));
        break;
    }
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

uint32_t DigitValue(char16_t c) {
    if (IsDigit(c))
        return uint32_t(c - u'0');
    if (c >= u'a' && c <= u'f')
        return uint32_t(c - u'a' + 10);
    if (c >= u'A' && c <= u'F')
        return uint32_t(c - u'A' + 10);
    // Larger than the bases used here, so the terminator and any other character end a number.
    return 36;
}

// The C library's unsigned reading with base detection (0x hexadecimal, a leading 0 octal),
// saturating instead of wrapping.
uint64_t ReadNumber(const char16_t** text) {
    const char16_t* p = *text;
    uint32_t base = 10;
    // Without a hex digit after the x this is no prefix: "0xg" is read as 0 and leaves "xg". p[2]
    // is looked at only after p[1] proved to be an x, which keeps the reading within the text.
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == u'0') {
        base = 8;
    }
    uint64_t value = 0;
    // The limit leaves room for one more multiplication and a digit of up to 15. Past it the value
    // sticks at the maximum, so in decimal 18446744073709551610 already reads as UINT64_MAX.
    for (; DigitValue(*p) < base; ++p)
        value = value > (UINT64_MAX - 15) / base ? UINT64_MAX : value * base + DigitValue(*p);
    *text = p;
    return value;
}

} // namespace

// Creation, destruction and insets are answered here. Other messages go to Handle while the row
// has its state, and then on to FrameDefProc, whose result is returned even for messages Handle
// dealt with.
uint32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        Selectable* s = CtlSlotCreate<Selectable>(hdr);
        // Has to precede Styled, which asks for the styles of this id. The shadow effect is
        // settled here once; a later change of style does not alter it.
        s->frameId = hdr->frameId;
        s->effects = s->Styled(CTL_TEXTSEL_STYLE_SHADOW) ? EFFECT_SHADOW : 0;
        const uintptr_t param = static_cast<const FrameCreateMsg*>(arg)->createParam;
        if (param)
            SetCoded(*s, reinterpret_cast<const char16_t*>(param), 0);
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_FONT_SET);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Selectable>(hdr);
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = CtlOut<float>(out, "insets");
        // One unit on either side and two in height: a row of 200 by 20 keeps a client area of 198
        // by 18.
        insets[0] = 1;
        insets[1] = 0;
        insets[2] = 1;
        insets[3] = 2;
        return 0;
    }
    default:
        // Handle may end with the row destroyed, so nothing after it uses s.
        if (Selectable* s = CtlSlotGet<Selectable>(hdr))
            Handle(*s, hdr, arg, out);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlTextSelectableIsSelectable(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    // Stays 0 when the message finds no row state to answer it.
    uint32_t value = 0;
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_IS_SELECTABLE, nullptr, &value);
    return value;
}

uint32_t CtlTextSelectableIsSelected(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t value = 0;
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_IS_SELECTED, nullptr, &value);
    return value;
}

void CtlTextSelectableGetText(uint32_t frameId, std::u16string* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    // Cleared first, so a frame that does not answer leaves an empty text and not the caller's old
    // one.
    text->clear();
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_GET_TEXT, nullptr, text);
}

void CtlTextSelectableSetNumber(uint32_t frameId, int32_t number, float width) {
    ASSERTMSG(frameId, "frameId");
    CtlTextSelNumber msg = {number, width};
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_SET_NUMBER, &msg, nullptr);
}

// Digit runs compare as numbers, but a difference between two numbers only decides at the
// next digit run or at the end: letters in between decide first.
int32_t CtlTextSelectableCompareText(const char16_t* a, const char16_t* b) {
    ASSERTMSG(a && b, "text");
    // The last pair of numbers read, still undecided. In "a10b" against "a9c" 10 and 9 wait here,
    // then b before c gives -1; in "a10" against "a9" both texts end and the numbers give 1.
    uint64_t lastA = 0, lastB = 0;
    for (;;) {
        if (IsDigit(*a) && IsDigit(*b)) {
            // A new digit run settles the pair before it: "1a2" against "2a1" gives -1 here,
            // before 2 and 1 are read.
            if (lastA != lastB)
                return lastA > lastB ? 1 : -1;
            lastA = ReadNumber(&a);
            lastB = ReadNumber(&b);
            continue;
        }
        // Compares code units, so case counts, and a text that ends first sorts first because its
        // terminator is 0.
        if (*a != *b)
            return *a > *b ? 1 : -1;
        if (!*a)
            return lastA > lastB ? 1 : lastA < lastB ? -1 : 0;
        ++a, ++b;
    }
}

int32_t CtlTextCompareNumeric(const char16_t* a, const char16_t* b) {
    return CtlTextSelectableCompareText(a, b);
}

int32_t CtlTextNaturalCompare(const char16_t* a, const char16_t* b) {
    return CtlTextSelectableCompareText(a, b);
}

// Sort function for lists: 1 when itemA belongs after itemB, otherwise 0, for equal texts too.
// Rows without a shown text compare as empty.
int CtlTextSelectableCompare(uint32_t itemA, uint32_t itemB) {
    std::u16string a, b;
    CtlTextSelectableGetText(itemA, &a);
    CtlTextSelectableGetText(itemB, &b);
    return CtlTextSelectableCompareText(a.c_str(), b.c_str()) > 0 ? 1 : 0;
}
