// The text button. Its text is a coded text followed by its decoded form, or one plain text;
// it clicks on release (or on press with its style) and never while it is held.
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

// Kept apart from 0, which is a real offset: plain text is shown from the start of the buffer.
constexpr int32_t TEXTBTN_NOT_DECODED = -1;

// One buffer holds both forms, each with its terminator. A coded text of 2 units takes 3 places,
// so its decoded form starts at 3; plain text stands alone with decodedStart 0.
struct TextBtn {
    uint32_t frameId = 0;
    bool pressed = false;
    std::vector<char16_t> text;
    int32_t decodedStart = TEXTBTN_NOT_DECODED;
    uint32_t color = 0xFF64BEEB;
    uint32_t hoverColor = 0xFF78D2FF;
    uint32_t effects = 0x100;

    // Null means there is nothing to show yet, which paint, measure and the text queries all test
    // for. The result points into text, so it must not be kept across a change of that vector.
    const char16_t* Shown() const {
        if (decodedStart < 0 || size_t(decodedStart) >= text.size())
            return nullptr;
        return text.data() + decodedStart;
    }
    bool OnPress() const { return FrameTestStyles(frameId, CTL_TEXTBTN_STYLE_ON_PRESS) != 0; }
};

bool IsPressKey(uint32_t key) {
    return key == CTL_KEY_ENTER || key == CTL_KEY_SPACE || key == CTL_KEY_PAD_ENTER;
}

// The coded argument must not point into b.text, which is overwritten here. The offset is reset
// before the request, so Shown gives null until FRAME_MSG_DECODED_TEXT fills in the new form.
void SetCoded(TextBtn& b, const char16_t* coded, uint32_t value) {
    b.text.assign(coded, coded + CtlCodedLength(coded) + 1);
    b.decodedStart = TEXTBTN_NOT_DECODED;
    FrameDecodeText(b.frameId, b.text.data(), value);
}

// For changes that can alter the text's extent. A new colour needs only the repaint.
void TextBtnChanged(uint32_t frameId) {
    FrameInvalidate(frameId);
    FrameNotifySizeChanged(frameId);
}

void Click(uint32_t frameId, uintptr_t value = 0) {
    FrameNotify(frameId, CTL_TEXTBTN_NOTIFY_CLICK, value, 0);
}

// Returns nothing, because CtlTextBtnProc passes the message on to FrameDefProc afterwards
// whatever happens here.
void Handle(TextBtn& b, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        const char16_t* shown = b.Shown();
        if (!shown || !(paint->layers & 0x40))
            break;
        FrameRectF rect = {0, 0, paint->width, paint->height};
        uint32_t color = FrameIsUnderMouse(frameId) ? b.hoverColor : b.color;
        FrameAddText(frameId, shown, -1, &rect, 4, FRAME_TEXT_STYLE_DEFAULT, b.effects, color,
                     nullptr, nullptr, 6);
        break;
    }
    case FRAME_MSG_KEY_DOWN:
        if (IsPressKey(static_cast<const FrameKeyMsg*>(arg)->key)) {
            // Keys share the pressed flag with the mouse, so CTL_TEXTBTN_MSG_CLICK is refused
            // while a key is held too.
            b.pressed = true;
            if (b.OnPress())
                Click(frameId);
        }
        break;
    case FRAME_MSG_KEY_UP:
        // A release counts only after a press seen here, so a key that went down while another
        // frame had the focus does not click.
        if (IsPressKey(static_cast<const FrameKeyMsg*>(arg)->key) && b.pressed) {
            b.pressed = false;
            if (!b.OnPress())
                Click(frameId);
        }
        break;
    case FRAME_MSG_FOCUS:
        FrameInvalidate(frameId);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (mouse->button != 0)
            break;
        b.pressed = true;
        // The flag is already set, so a parent that answers this note with CTL_TEXTBTN_MSG_CLICK
        // gets no second click. The value is 1 when the press has the double-click bit, otherwise
        // 0.
        if (b.OnPress())
            Click(frameId, mouse->doubleClick & 1);
        break;
    }
    case FRAME_MSG_HOVER:
        FrameInvalidate(frameId);
        FrameNotify(frameId, CTL_TEXTBTN_NOTIFY_HOVER, reinterpret_cast<uintptr_t>(arg), 0);
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        // Dragging off with the button down disarms the click and dragging back arms it again, so
        // what counts is where the pointer is at the release.
        if (mouse->buttonState & 1)
            b.pressed = mouse->over != 0;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (mouse->button != 0 || !b.pressed)
            break;
        b.pressed = false;
        // With the on-press style the click was already sent on the way down, so the release only
        // clears the flag.
        if (mouse->over && !b.OnPress())
            Click(frameId);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        const char16_t* shown = b.Shown();
        // Uses the same text style and effects as painting, so the size asked for matches what is
        // drawn. Without shown text the button asks for no room.
        FrameRectF rect = {0, 0, msg->availWidth, msg->availHeight};
        *msg->desired = shown ? FrameMeasureText(frameId, shown, -1, &rect, 0,
                                                 FRAME_TEXT_STYLE_DEFAULT, b.effects, nullptr)
                              : FramePoint{0, 0};
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        TextBtnChanged(frameId);
        break;
    case FRAME_MSG_DECODED_TEXT: {
        const CtlDecodedMsg* msg = static_cast<const CtlDecodedMsg*>(arg);
        if (b.text.empty())
            break;
        // Cuts the buffer back to the coded part and its terminator, so a repeated answer replaces
        // the earlier decoded form instead of being added behind it.
        b.text.resize(CtlCodedLength(b.text.data()) + 1);
        b.decodedStart = int32_t(b.text.size());
        b.text.insert(b.text.end(), msg->text, msg->text + StrLen(msg->text) + 1);
        TextBtnChanged(frameId);
        FrameNotify(frameId, CTL_TEXTBTN_NOTIFY_DECODED, msg->value, 0);
        break;
    }
    case FRAME_MSG_FONT_SET:
        // Offset 0 is plain text, which has no coded form to go back to. A text still waiting for
        // its answer has offset -1 and is asked for again.
        if (b.decodedStart != 0 && !b.text.empty()) {
            const uint32_t* words = static_cast<const uint32_t*>(arg);
            b.text.resize(CtlCodedLength(b.text.data()) + 1);
            // SetCoded writes into b.text, so it is given a copy; the temporary lives until the
            // call returns. The second word of the message goes along as the decode value, or 0
            // without a message body.
            SetCoded(b, std::vector<char16_t>(b.text).data(), words ? words[1] : 0);
        }
        break;
    case CTL_TEXTBTN_MSG_CLICK:
        if (!b.pressed)
            Click(frameId);
        break;
    case CTL_TEXTBTN_MSG_GET_COLOR:
        ASSERTMSG(out, "color");
        *static_cast<uint32_t*>(out) = b.color;
        break;
    case CTL_TEXTBTN_MSG_GET_HOVER_COLOR:
        ASSERTMSG(out, "color");
        *static_cast<uint32_t*>(out) = b.hoverColor;
        break;
    case CTL_TEXTBTN_MSG_GET_TEXT: {
        const CtlTextBtnBuffer* buffer = static_cast<const CtlTextBtnBuffer*>(arg);
        const char16_t* shown = b.Shown();
        // A button still waiting for its decode gives an empty string, not the coded text.
        StrCopy(buffer->buffer, shown ? shown : u"", buffer->capacity);
        break;
    }
    // The terminator is not counted, so a buffer for the whole text needs one place more.
    case CTL_TEXTBTN_MSG_GET_LENGTH:
        ASSERTMSG(out, "length");
        *static_cast<uint32_t*>(out) = b.Shown() ? StrLen(b.Shown()) : 0;
        break;
    case CTL_TEXTBTN_MSG_SET_COLOR:
        b.color = *static_cast<const uint32_t*>(arg);
        FrameInvalidate(frameId);
        break;
    // Effects also go into the measuring call, so unlike the colours they must report a size
    // change.
    case CTL_TEXTBTN_MSG_SET_EFFECTS:
        b.effects = *static_cast<const uint32_t*>(arg);
        TextBtnChanged(frameId);
        break;
    case CTL_TEXTBTN_MSG_SET_HOVER_COLOR:
        b.hoverColor = *static_cast<const uint32_t*>(arg);
        FrameInvalidate(frameId);
        break;
    case CTL_TEXTBTN_MSG_SET_TEXT:
        SetCoded(b, static_cast<const char16_t*>(arg), 0);
        break;
    case CTL_TEXTBTN_MSG_SET_PLAIN: {
        const CtlTextBtnPlain* plain = static_cast<const CtlTextBtnPlain*>(arg);
        // The full length is taken before the cut, so the text needs a terminator even when
        // maxCount is shorter. "link text" with a count of 4 is stored as "link" plus the
        // terminator added below.
        uint32_t length = StrLen(plain->text);
        length = length < plain->maxCount ? length : plain->maxCount;
        b.text.assign(plain->text, plain->text + length);
        b.text.push_back(0);
        b.decodedStart = 0;
        TextBtnChanged(frameId);
        break;
    }
    }
}

} // namespace

// Names CtlDefProc as its base when queried. Create and destroy end here; other messages go on to
// FrameDefProc, after Handle when the frame has its state.
uint32_t CtlTextBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        TextBtn* b = CtlSlotCreate<TextBtn>(hdr);
        b->frameId = hdr->frameId;
        // The creation parameter is the coded text pointer itself; zero makes a button without
        // text.
        uintptr_t param = *static_cast<const uintptr_t*>(arg);
        if (param)
            SetCoded(*b, reinterpret_cast<const char16_t*>(param), 0);
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_FONT_SET);
        FrameSetCursor(hdr->frameId, 1);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<TextBtn>(hdr);
        return 0;
    default:
        if (TextBtn* b = CtlSlotGet<TextBtn>(hdr))
            Handle(*b, hdr, arg, out);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The request lives on this stack frame and the answer is written straight into the caller's
// buffer during the send.
void CtlTextBtnGetText(uint32_t frameId, char16_t* buffer, uint32_t capacity) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(buffer, "buffer");
    CtlTextBtnBuffer msg = {buffer, capacity};
    FrameSendMsg(frameId, CTL_TEXTBTN_MSG_GET_TEXT, &msg, nullptr);
}

void CtlTextBtnSetTextEffects(uint32_t frameId, uint32_t effects) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_TEXTBTN_MSG_SET_EFFECTS, &effects, nullptr);
}

// The new text can be read and seen only after its decode, which the parent learns from
// CTL_TEXTBTN_NOTIFY_DECODED.
void CtlTextBtnSetText(uint32_t frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(codedText, "codedText");
    FrameSendMsg(frameId, CTL_TEXTBTN_MSG_SET_TEXT, codedText, nullptr);
}

// Shows the text at once: no decode is asked for and no CTL_TEXTBTN_NOTIFY_DECODED follows.
void CtlTextBtnSetPlainText(uint32_t frameId, const char16_t* text, uint32_t maxCount) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    CtlTextBtnPlain msg = {text, maxCount};
    FrameSendMsg(frameId, CTL_TEXTBTN_MSG_SET_PLAIN, &msg, nullptr);
}
