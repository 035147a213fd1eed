// The button. Its label is either a coded text followed by its decoded form or one plain
// text, in one buffer; the decoded part is dropped and decoded again when the language
// changes. Hot letters come from decoded text, so only keys the frame system's key table
// holds are registered.
#include <iterator>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frchain.h"

namespace {

constexpr uint32_t STATE_CHECKED = 1;
// Set during the half of a blink in which DrawLabel leaves the label out.
constexpr uint32_t STATE_BLINK = 2;
constexpr uint32_t STATE_PUSHED = 4;
constexpr uint32_t NO_KEY = 0xFFFFFFFF;
// Exclusive upper bound for a hot key, so the highest key HotLetter returns is 116.
constexpr uint32_t KEY_TABLE_KEYS = 117;
constexpr int32_t NOT_DECODED = -1;

// The state of one button frame. CtlBtnProc makes it on FRAME_MSG_CREATE and destroys it on
// FRAME_MSG_DESTROY; between the two, Handle passes it to the helpers below.
struct Button {
    uint32_t frameId = 0;
    uint32_t state = 0;
    std::vector<char16_t> text; // coded text and its decoded form, or one plain text
    // Index in text where the shown label begins. NOT_DECODED means no decoded form has arrived, 0
    // means plain text, and a higher value means coded text lies in front. With coded "abc" and
    // decoded "[abc]", text holds 4 + 6 units counting both terminators, and decodedStart is 4.
    // Coded text keeps its terminator, so its label can't start at 0, and FRAME_MSG_FONT_SET
    // relies on that.
    int32_t decodedStart = NOT_DECODED;
    // A duplicate owned by the button, closed on replacement and in the destructor.
    HandleRec* imageList = nullptr;
    uint32_t imageIndex = 0;
    float blinkPeriod = 0;
    // The key now registered, kept because the text it came from may be gone by the time it is
    // unregistered.
    uint32_t hotKey = NO_KEY;

    ~Button() { HandleCloseIfOpen(imageList); }
    // Returns null while a decode is outstanding. Paint then draws no label, Measure falls back to
    // the image or the font height, and HotLetter finds no key. The pointer goes stale as soon as
    // text is changed.
    const char16_t* Shown() const {
        if (decodedStart < 0 || size_t(decodedStart) >= text.size())
            return nullptr;
        return text.data() + decodedStart;
    }
};

uint32_t Styles(const Button& b) {
    return FrameTestStyles(b.frameId, 0xFFFFFFFF);
}

bool HasMark(const Button& b) {
    uint32_t styles = Styles(b);
    return (styles & (CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO)) &&
           !(styles & CTL_BTN_STYLE_NO_MARK);
}

// Takes the character after the underscore, in upper case, as the key code. "Ba_sic" gives 'S',
// which is 83. "End_" has nothing after the mark, "a_.b" has neither letter nor digit there, and
// U+00C0 is 192, past the key table, so these three give NO_KEY.
uint32_t HotLetter(const char16_t* shown) {
    if (!shown)
        return NO_KEY;
    const char16_t* mark = StrChr(shown, u'_');
    if (!mark || !mark[1])
        return NO_KEY;
    char16_t c = CharUpperAscii(mark[1]);
    bool usable = (c >= u'0' && c <= u'9') || CharIsLetter(c);
    return usable && c < KEY_TABLE_KEYS ? c : NO_KEY;
}

// Must run before the label is replaced, or the old letter would go on clicking the button. The
// two calls mirror those in RegisterHotLetter, and a second run does nothing because hotKey is
// reset.
void UnregisterHotLetter(Button& b) {
    if (b.hotKey == NO_KEY)
        return;
    FrameUnregisterKey(b.frameId, b.hotKey, 0);
    FrameUnregisterKey(b.frameId, b.hotKey, 3);
    b.hotKey = NO_KEY;
}

// Expects the previous key to be unregistered already, since it overwrites hotKey. Call it once
// the new label is in place.
void RegisterHotLetter(Button& b) {
    b.hotKey = HotLetter(b.Shown());
    if (b.hotKey == NO_KEY)
        return;
    FrameRegisterKey(b.frameId, b.hotKey, 0);
    FrameRegisterKey(b.frameId, b.hotKey, 3);
}

// Copies the coded text with its terminator and asks for the decoded form, which comes back as
// FRAME_MSG_DECODED_TEXT. The buffer and decodedStart are set before the request, so the answer
// meets the new text. Until then the button has no label and no hot letter.
void SetCoded(Button& b, const char16_t* coded) {
    UnregisterHotLetter(b);
    uint32_t n = CtlCodedLength(coded);
    b.text.assign(coded, coded + n + 1);
    b.decodedStart = NOT_DECODED;
    FrameDecodeText(b.frameId, b.text.data(), 0);
}

// For changes to the content, which can alter the measured size as well as the given layers. In
// this control 0x10 is the layer of the image or mark and 0x40 that of the label.
void Changed(uint32_t frameId, uint32_t layers) {
    FrameInvalidateLayers(frameId, layers);
    FrameNotifySizeChanged(frameId);
}

void Repaint(uint32_t frameId) {
    FrameInvalidate(frameId);
    FrameInvalidateLayout(frameId);
}

// Repaints even if the bit already has the wanted value, so callers that may repeat a state
// compare first.
void SetState(Button& b, uint32_t bit, bool on) {
    b.state = on ? b.state | bit : b.state & ~bit;
    Repaint(b.frameId);
}

bool IsButton(uint32_t frameId) {
    return frameId && FrameHasClass(frameId, CtlBtnProc);
}

// Clears the other radio buttons around frameId. A group runs from a button with the group style
// up to the next such button, a frame that isn't a button, or the end of the siblings. Buttons of
// other kinds inside it are passed over without ending it.
void UncheckGroup(uint32_t frameId) {
    uint32_t parent = FrameGetParent(frameId);
    // Walks back to the group start. The style is tested before each step, so the start itself is
    // still cleared, and a clicked button that is the start takes no step at all.
    for (uint32_t cur = frameId; !FrameTestStyles(cur, CTL_BTN_STYLE_GROUP);) {
        cur = FrameGetRelation(parent, 6, cur);
        if (!IsButton(cur))
            break;
        if (FrameTestStyles(cur, CTL_BTN_STYLE_RADIO))
            CtlBtnSetChecked(cur, 0);
    }
    // Walks forward. Here the group style is tested before clearing, because a button that has it
    // belongs to the next group.
    for (uint32_t cur = FrameGetRelation(parent, 5, frameId);
         IsButton(cur) && !FrameTestStyles(cur, CTL_BTN_STYLE_GROUP);
         cur = FrameGetRelation(parent, 5, cur)) {
        if (FrameTestStyles(cur, CTL_BTN_STYLE_RADIO))
            CtlBtnSetChecked(cur, 0);
    }
}

// The common path for mouse, keys and CTL_BTN_MSG_CLICK, so the enabled test here covers them all.
// The state changes before the notification, so a receiver that asks sees the new value, and
// CTL_BTN_NOTIFY_CLICK comes last.
void Click(Button& b) {
    // A copy, so that nothing after a notification has to read b.
    uint32_t frameId = b.frameId;
    if (!FrameIsEnabled(frameId))
        return;
    uint32_t styles = Styles(b);
    if (styles & CTL_BTN_STYLE_CHECKBOX) {
        bool checked = !(b.state & STATE_CHECKED);
        SetState(b, STATE_CHECKED, checked);
        if (!ICtlNotify(frameId, checked ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED))
            return;
    } else if (styles & CTL_BTN_STYLE_RADIO) {
        // A radio button that is already checked skips this notification but still clears its
        // group and reports the click.
        if (!(b.state & STATE_CHECKED)) {
            SetState(b, STATE_CHECKED, true);
            if (!ICtlNotify(frameId, CTL_BTN_NOTIFY_CHECKED))
                return;
        }
        UncheckGroup(frameId);
        // Clearing the group sends messages to other frames, so the frame is checked again before
        // the last notification.
        if (!FrameIsValid(frameId))
            return;
    }
    ICtlNotify(frameId, CTL_BTN_NOTIFY_CLICK);
}

// Asks the frame by message. Handle has no case for it, so the zeros stay, and the mark takes no
// room, unless another procedure fills them in.
CtlBtnMarkMetrics MarkMetrics(uint32_t frameId) {
    CtlBtnMarkMetrics metrics = {0, 0, 0};
    FrameSendMsg(frameId, CTL_BTN_MSG_MARK_METRICS, nullptr, &metrics);
    return metrics;
}

void Paint(Button& b, const FramePaintMsg* paint) {
    CtlBtnMarkMetrics m = MarkMetrics(b.frameId);
    bool mark = HasMark(b);
    FrameRectF markRect = {0, 0, 0, 0};
    // An image takes the place of the mark. Either one sits at the left edge, centred in height:
    // 10 high in a button 20 high, it spans 5 to 15.
    if (b.imageList) {
        const FramePoint image = FrameImageListGetImageDims(b.imageList);
        markRect = {0, (paint->height - image.y) / 2, image.x, (paint->height + image.y) / 2};
    } else if (mark) {
        markRect = {0, (paint->height - m.height) / 2, m.width, (paint->height + m.height) / 2};
    }
    if ((paint->layers & 0x10) && b.imageList)
        FrameAddImage(b.frameId, &markRect, b.imageList, b.imageIndex, 4, nullptr);
    else if ((paint->layers & 0x10) && mark)
        FrameDrawElement(b.frameId, 1, 0, &markRect, 4, nullptr);
    const char16_t* shown = b.Shown();
    if (!(paint->layers & 0x40) || !shown || !FrameIsValid(b.frameId))
        return;
    // The label begins right of the image or mark, or at 0 if there is neither. The spacing is
    // added just for button styles that have a mark.
    FrameRectF label = {markRect.x2 + (mark ? m.spacing : 0), 0, paint->width, paint->height};
    uint32_t blink = (b.state & STATE_BLINK) ? 1 : 0;
    // The label goes out as a message to the button's own frame, which Handle answers with
    // DrawLabel. The blink phase travels along because DrawLabel gets no Button.
    FrameSendTextMsg(b.frameId, CTL_BTN_MSG_DRAW_LABEL, shown, -1, &label, mark ? 4 : 5, 2, blink,
                     nullptr, nullptr);
}

void DrawLabel(uint32_t frameId, const FrameTextMsg* msg) {
    if (msg->value3 & 1)
        return;
    uint32_t color = !FrameIsEnabled(frameId)     ? 0xFF808080
                     : FrameIsUnderMouse(frameId) ? 0xFFFFFFFF
                                                  : 0xFFDCDCDC;
    FrameAddText(frameId, msg->text, msg->count, &msg->rect, msg->layoutFlags,
                 FRAME_TEXT_STYLE_DEFAULT, msg->effects, color,
                 static_cast<FrameTextLayoutParams*>(msg->params),
                 static_cast<FrameModelList*>(msg->models), 6);
}

// Gives the size of the content alone; the insets from FRAME_MSG_NONCLIENT_INSETS come on top.
FramePoint Measure(Button& b, const FrameMeasureMsg* msg) {
    static const float s_multiples[4] = {1, 3, 4.5f, 6};
    CtlBtnMarkMetrics m = MarkMetrics(b.frameId);
    bool mark = HasMark(b);
    float offset = mark ? m.width + m.spacing : 0;
    FramePoint size;
    if (const char16_t* shown = b.Shown()) {
        FrameRectF rect = {offset, 0, msg->availWidth, msg->availHeight};
        size = FrameMeasureText(b.frameId, shown, -1, &rect, mark ? 0 : FRAME_TEXT_SINGLE_LINE,
                                FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    } else if (b.imageList) {
        size = FrameImageListGetImageDims(b.imageList);
    } else {
        float h = FrameGetFontHeight(b.frameId);
        size = {h, h};
    }
    // The style bits pick a minimum width as a multiple of the height. 0x200000 >> 20 is 2, which
    // selects 4.5, so a label 16 high becomes at least 72 wide. The table has four entries, so the
    // masked index must stay within 0 to 3.
    float multiple = s_multiples[(Styles(b) & CTL_BTN_STYLE_WIDTH_MASK) >> 20];
    if (size.x < size.y * multiple)
        size.x = size.y * multiple;
    // Added after the minimum is applied, so that the minimum holds for the label without the
    // mark.
    if (mark) {
        size.x += offset;
        if (size.y < m.height)
            size.y = m.height;
    }
    return size;
}

// Flips the phase at once instead of waiting for the first period. The old timer is stopped first,
// and a new one starts only for a period above zero. The value is copied, so the caller's float
// need not outlive the call.
void Blink(Button& b, const float* period) {
    b.state ^= STATE_BLINK;
    FrameKillTimer(b.frameId, 0);
    b.blinkPeriod = period && *period > 0 ? *period : 0;
    if (b.blinkPeriod > 0)
        FrameSetTimer(b.frameId, 0, b.blinkPeriod);
    FrameInvalidateLayers(b.frameId, 0x40);
}

// Runs without a Button, so it asks for the state through messages that Handle answers. Both
// values start at 0 in case no answer comes. Checked and pushed share one colour, which takes
// precedence over the hover colour.
uint32_t DrawFace(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    uint32_t checked = 0;
    uint32_t pushed = 0;
    FrameSendMsg(hdr->frameId, CTL_BTN_MSG_GET_CHECKED, nullptr, &checked);
    FrameSendMsg(hdr->frameId, CTL_BTN_MSG_GET_PUSHED, nullptr, &pushed);
    uint32_t color = checked || pushed                 ? 0xFF8080FF
                     : FrameIsUnderMouse(hdr->frameId) ? 0xFF808080
                                                       : 0xFF404040;
    FrameRectF rect = {msg->rect.x1 + 1, msg->rect.y1 + 1, msg->rect.x2 - 1, msg->rect.y2 - 1};
    CtlAddColorRect(hdr->frameId, rect, color, msg->layer, msg->model);
    return 0;
}

// Handles the messages that need the button's state. CtlBtnProc passes each of them on to
// FrameDefProc afterwards.
void Handle(Button& b, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(b, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_ENABLED:
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_HOVER:
    case FRAME_MSG_SHOWN:
        FrameInvalidate(frameId);
        break;
    case FRAME_MSG_KEY_DOWN:
        // Tab belongs to the focus walk of the base procedure.
        if (static_cast<const FrameKeyMsg*>(arg)->key != CTL_KEY_TAB)
            Click(b);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        // The pushed test keeps a second press from clicking again under the on-press style.
        if (mouse->button != 0 || !FrameIsEnabled(frameId) || (b.state & STATE_PUSHED))
            break;
        SetState(b, STATE_PUSHED, true);
        if (hdr->styles & CTL_BTN_STYLE_ON_PRESS)
            Click(b);
        break;
    }
    // Dragging with the button held follows the pointer: leaving clears the pushed state, coming
    // back sets it. A disabled button can lose the state this way but not regain it.
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (!(mouse->buttonState & 1))
            break;
        bool inside = mouse->over != 0;
        if (inside && !FrameIsEnabled(frameId))
            break;
        if (inside != ((b.state & STATE_PUSHED) != 0))
            SetState(b, STATE_PUSHED, inside);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (mouse->button != 0 || !(b.state & STATE_PUSHED))
            break;
        // Cleared before the click, so the receiver of the notification finds the button released.
        // If the pointer had left, FRAME_MSG_MOUSE_MOVE has cleared the bit and the release is
        // ignored.
        SetState(b, STATE_PUSHED, false);
        if (mouse->over && !(hdr->styles & CTL_BTN_STYLE_ON_PRESS))
            Click(b);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = Measure(b, msg);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        Changed(frameId, 0x50);
        break;
    case FRAME_MSG_DECODED_TEXT: {
        const char16_t* decoded = static_cast<const CtlDecodedMsg*>(arg)->text;
        if (b.text.empty())
            break;
        UnregisterHotLetter(b);
        // Cuts the buffer back to the coded text and its terminator, so a later decode replaces
        // the earlier one instead of piling up behind it.
        b.text.resize(CtlCodedLength(b.text.data()) + 1);
        b.decodedStart = int32_t(b.text.size());
        b.text.insert(b.text.end(), decoded, decoded + StrLen(decoded) + 1);
        Changed(frameId, 0x40);
        RegisterHotLetter(b);
        break;
    }
    case FRAME_MSG_TIMER:
        // Timer 0 is the one Blink sets. It is set again on each tick, and a period of 0 ends the
        // chain even if a tick still arrives.
        if (static_cast<const FrameMsgTimer*>(arg)->code == 0 && b.blinkPeriod > 0) {
            b.state ^= STATE_BLINK;
            FrameSetTimer(frameId, 0, b.blinkPeriod);
            FrameInvalidateLayers(frameId, 0x40);
        }
        break;
    case FRAME_MSG_FONT_SET:
        // Plain text starts at 0 and has no coded form to decode again, so it stays. Coded text
        // still waiting for its first answer is requested again.
        if (b.decodedStart != 0 && !b.text.empty()) {
            UnregisterHotLetter(b);
            b.text.resize(CtlCodedLength(b.text.data()) + 1);
            b.decodedStart = NOT_DECODED;
            FrameDecodeText(frameId, b.text.data(), 0);
        }
        break;
    case CTL_BTN_MSG_CLICK:
        // Ignored while the mouse holds the button down, since the release will decide about the
        // click.
        if (!(b.state & STATE_PUSHED))
            Click(b);
        break;
    case CTL_BTN_MSG_SET_CHECKED: {
        bool checked = CtlArg(arg) != 0;
        // The comparison saves a repaint when nothing changes. This path doesn't go through Click,
        // so it neither notifies nor touches the rest of the group.
        if (checked != ((b.state & STATE_CHECKED) != 0))
            SetState(b, STATE_CHECKED, checked);
        break;
    }
    case CTL_BTN_MSG_GET_CHECKED:
        ASSERTMSG(out, "checked");
        *static_cast<uint32_t*>(out) = (b.state & STATE_CHECKED) ? 1 : 0;
        break;
    case CTL_BTN_MSG_GET_PUSHED:
        ASSERTMSG(out, "pushed");
        *static_cast<uint32_t*>(out) = (b.state & STATE_PUSHED) ? 1 : 0;
        break;
    case CTL_BTN_MSG_SET_IMAGE_INDEX:
        b.imageIndex = uint32_t(CtlArg(arg));
        FrameInvalidateLayers(frameId, 0x10);
        break;
    case CTL_BTN_MSG_SET_IMAGE_LIST: {
        HandleRec* list = const_cast<HandleRec*>(static_cast<const HandleRec*>(arg));
        HandleCloseIfOpen(b.imageList);
        // The button keeps a handle of its own, so the caller's stays with the caller. Null
        // removes the image.
        b.imageList = list ? HandleDuplicate(list) : nullptr;
        Changed(frameId, 0x10);
        break;
    }
    case CTL_BTN_MSG_SET_TEXT:
        ASSERTMSG(arg, "codedText");
        SetCoded(b, static_cast<const char16_t*>(arg));
        break;
    case CTL_BTN_MSG_BLINK:
        Blink(b, static_cast<const float*>(arg));
        break;
    case CTL_BTN_MSG_SET_PLAIN_TEXT: {
        ASSERTMSG(arg, "text");
        const char16_t* text = static_cast<const char16_t*>(arg);
        UnregisterHotLetter(b);
        b.text.assign(text, text + StrLen(text) + 1);
        // Marks the whole buffer as the label, with no decoding needed, so size, paint and hot
        // letter are updated right away.
        b.decodedStart = 0;
        Changed(frameId, 0x40);
        RegisterHotLetter(b);
        break;
    }
    case CTL_BTN_MSG_DRAW_LABEL:
        DrawLabel(frameId, static_cast<const FrameTextMsg*>(arg));
        break;
    }
}

// The plain-keys style takes precedence over the default style, while the cancel style adds Escape
// to either. The keys come in as FRAME_MSG_KEY_DOWN and click the button.
void RegisterStyleKeys(uint32_t frameId, uint32_t styles) {
    if (styles & CTL_BTN_STYLE_PLAIN_KEYS) {
        FrameRegisterKey(frameId, CTL_KEY_ENTER, 0);
        FrameRegisterKey(frameId, CTL_KEY_PAD_ENTER, 0);
        FrameRegisterKey(frameId, CTL_KEY_SPACE, 0);
    } else if (styles & CTL_BTN_STYLE_DEFAULT) {
        FrameRegisterKey(frameId, CTL_KEY_ENTER, 1);
        FrameRegisterKey(frameId, CTL_KEY_PAD_ENTER, 1);
        FrameRegisterKey(frameId, CTL_KEY_SPACE, 0);
    }
    if (styles & CTL_BTN_STYLE_CANCEL)
        FrameRegisterKey(frameId, CTL_KEY_ESCAPE, 1);
}

} // namespace

uint32_t CtlBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // The frame messages it answers (keep the list with the cases here and in Handle); its
        // own ids too.
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_BASE_QUERY,
                                               FRAME_MSG_CREATE,
                                               FRAME_MSG_DESTROY,
                                               FRAME_MSG_DRAW_ELEMENT,
                                               FRAME_MSG_NONCLIENT_INSETS,
                                               FRAME_MSG_PAINT,
                                               FRAME_MSG_ENABLED,
                                               FRAME_MSG_FOCUS,
                                               FRAME_MSG_HOVER,
                                               FRAME_MSG_SHOWN,
                                               FRAME_MSG_KEY_DOWN,
                                               FRAME_MSG_MOUSE_DOWN,
                                               FRAME_MSG_MOUSE_MOVE,
                                               FRAME_MSG_MOUSE_UP,
                                               FRAME_MSG_MEASURE,
                                               FRAME_MSG_TEXT_STYLE,
                                               FRAME_MSG_DECODED_TEXT,
                                               FRAME_MSG_TIMER,
                                               FRAME_MSG_FONT_SET};
        FrameDeclareHandled(CtlBtnProc, HANDLED, uint32_t(std::size(HANDLED)), false);
        return 0;
    }
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        Button* b = CtlSlotCreate<Button>(hdr);
        // Has to precede SetCoded, which requests the decode for this frame id.
        b->frameId = hdr->frameId;
        uintptr_t param = *static_cast<const uintptr_t*>(arg);
        if (param)
            SetCoded(*b, reinterpret_cast<const char16_t*>(param));
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_FONT_SET);
        RegisterStyleKeys(hdr->frameId, hdr->styles);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Button>(hdr);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        // Element 0 is the button's face; other elements are left to FrameDefProc.
        if (static_cast<const FrameDrawElementMsg*>(arg)->element == 0)
            return DrawFace(hdr, static_cast<const FrameDrawElementMsg*>(arg));
        break;
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out);
        insets[0] = insets[1] = insets[2] = insets[3] = 4;
        return 0;
    }
    default:
        // Without a Button, before creation or after destruction, the message just goes on to
        // FrameDefProc.
        if (Button* b = CtlSlotGet<Button>(hdr))
            Handle(*b, hdr, arg, out);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

void CtlBtnClick(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_BTN_MSG_CLICK, nullptr, nullptr);
}

// Sets the state without notifying, which lets UncheckGroup clear neighbours without raising
// notifications for them.
void CtlBtnSetChecked(uint32_t frameId, uint32_t checked) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_BTN_MSG_SET_CHECKED, CtlValueArg(checked), nullptr);
}

// Gives 0 if the frame doesn't answer the message.
uint32_t CtlBtnIsChecked(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t checked = 0;
    FrameSendMsg(frameId, CTL_BTN_MSG_GET_CHECKED, nullptr, &checked);
    return checked;
}

uint32_t CtlBtnIsPushed(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t pushed = 0;
    FrameSendMsg(frameId, CTL_BTN_MSG_GET_PUSHED, nullptr, &pushed);
    return pushed;
}

// The text is copied during the call. The label appears once its decoded form arrives.
void CtlBtnSetText(uint32_t frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(codedText, "codedText");
    FrameSendMsg(frameId, CTL_BTN_MSG_SET_TEXT, codedText, nullptr);
}

// For text that is shown as it stands and is left alone when the language changes.
void CtlBtnSetPlainText(uint32_t frameId, const char16_t* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTL_BTN_MSG_SET_PLAIN_TEXT, text, nullptr);
}

void CtlBtnBlink(uint32_t frameId, const float* period) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_BTN_MSG_BLINK, period, nullptr);
}
