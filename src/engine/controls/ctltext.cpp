// Static text. The buffer holds the coded text followed by its decoded form, or one plain
// string; a language change drops the decoded part and decodes the coded text again. The
// model variant keeps the text models of its last paint and draws them in its model colour.
#include <iterator>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frchain.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtextgen.h"

namespace {

// Stands for "no text to show yet". It must differ from 0, which is a valid start and marks plain
// text.
constexpr int32_t NOT_SHOWN = -1;

// State of one text frame. For coded text the buffer is the coded form, its terminator, the
// decoded form and its terminator: three coded units put the decoded part at index 4. For plain
// text shownStart is 0 and there is one string. An empty buffer means no text was ever set.
struct Label {
    uint32_t frameId = 0;
    std::vector<char16_t> text;
    int32_t shownStart = NOT_SHOWN;
    uint32_t color = 0;
    uint32_t textFlags = 0;
    bool keepsModels = false;
    FrameModelList models;
    // All ones means no model colour is set, and Paint then uses the ordinary colour.
    uint32_t modelColor = 0xFFFFFFFF;
    // The last measure: layouts ask again and again while nothing it depends on changed.
    struct {
        bool valid = false;
        float width, height, pixel;
        uint32_t styles, textFlags, generation;
        FramePoint size;
    } measured;

    // The label owns the models of its last paint, so they have to be released when it goes away
    // with its frame.
    ~Label() { ReleaseModels(); }
    void ReleaseModels() {
        for (HandleRec* model : models)
            FrameDrawGetOps()->release(model);
        models.clear();
    }
    // The pointer leads into the buffer and becomes invalid as soon as the text changes. Null
    // means nothing is set or the decoding has not been answered yet.
    const char16_t* Shown() const {
        if (shownStart < 0 || size_t(shownStart) >= text.size())
            return nullptr;
        return text.data() + shownStart;
    }
};

uint32_t LayoutFlags(uint32_t styles) {
    uint32_t flags = 0;
    flags |= (styles & CTLTEXT_STYLE_CENTER) ? 1 : 0;
    flags |= (styles & CTLTEXT_STYLE_RIGHT) ? 2 : 0;
    flags |= (styles & CTLTEXT_STYLE_BOTTOM) ? 8 : 0;
    flags |= (styles & CTLTEXT_STYLE_VCENTER) ? 4 : 0;
    flags |= (styles & CTLTEXT_STYLE_SINGLE_LINE) ? 0x10 : 0;
    return flags;
}

void SetCoded(Label& l, const char16_t* coded, uint32_t value) {
    l.measured.valid = false;
    CtlAssignCoded(l.text, coded);
    // The buffer and the start are settled before the request goes out, because the answer,
    // FRAME_MSG_DECODED_TEXT, appends to this buffer. Until then Shown gives null, so neither the
    // old nor the coded text is drawn.
    l.shownStart = NOT_SHOWN;
    FrameDecodeText(l.frameId, l.text.data(), value);
}

void Paint(Label& l, const FramePaintMsg* paint) {
    const char16_t* shown = l.Shown();
    // Text is drawn on layer 6, which is bit 0x40 of the mask. The handlers below invalidate the
    // same bit when only the text has to be redrawn.
    if (!shown || !(paint->layers & 0x40))
        return;
    FrameRectF rect = {0, 0, paint->width, paint->height};
    // A mask of all ones returns every style bit of the frame, so style changes made after
    // creation take effect at the next paint.
    uint32_t flags = LayoutFlags(FrameTestStyles(l.frameId, 0xFFFFFFFF));
    if (!l.keepsModels) {
        FrameAddText(l.frameId, shown, -1, &rect, flags, FRAME_TEXT_STYLE_DEFAULT, l.textFlags,
                     l.color, nullptr, nullptr, 6);
        return;
    }
    // The models of the previous paint go before the list is filled again; otherwise the old
    // handles would pile up in it with each repaint.
    l.ReleaseModels();
    // The draw table cannot tint a model afterwards, so the model colour goes into the layout.
    uint32_t color = l.modelColor != 0xFFFFFFFF ? l.modelColor : l.color;
    FrameAddText(l.frameId, shown, -1, &rect, flags, FRAME_TEXT_STYLE_DEFAULT, l.textFlags, color,
                 nullptr, &l.models, 6);
}

FramePoint Measure(Label& l, const FrameMeasureMsg* msg) {
    uint32_t styles = FrameTestStyles(l.frameId, 0xFFFFFFFF);
    const char16_t* shown = l.Shown();
    // A single-line label without text still asks for the height of one line, so a layout keeps
    // its height while a decoding is pending. Other labels ask for nothing.
    if (!shown)
        return {0, (styles & CTLTEXT_STYLE_SINGLE_LINE) ? FrameGetFontHeight(l.frameId) : 0};
    auto& m = l.measured;
    const float pixel = FrameGetPixelSize();
    const uint32_t generation = FrameTextGeneration();
    // The stored size is reused only when each of these inputs is unchanged. Something new that
    // affects the measured size must either join this comparison or clear the valid flag, or
    // layouts will get a stale size.
    if (m.valid && m.width == msg->availWidth && m.height == msg->availHeight && m.pixel == pixel &&
        m.styles == styles && m.textFlags == l.textFlags && m.generation == generation)
        return m.size;
    FrameRectF rect = {0, 0, msg->availWidth, msg->availHeight};
    const FramePoint size = FrameMeasureText(l.frameId, shown, -1, &rect, LayoutFlags(styles),
                                             FRAME_TEXT_STYLE_DEFAULT, l.textFlags, nullptr);
    // The values are assigned by position, so their order must follow the members of measured.
    m = {true, msg->availWidth, msg->availHeight, pixel, styles, l.textFlags, generation, size};
    return size;
}

std::u16string* OutString(void* out, const char* name) {
    ASSERTMSG(out, name);
    return static_cast<std::u16string*>(out);
}

void Handle(Label& l, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(l, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = Measure(l, msg);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        l.measured.valid = false;
        FrameInvalidate(frameId);
        FrameNotifySizeChanged(frameId);
        break;
    case FRAME_MSG_DECODED_TEXT: {
        const CtlDecodedMsg* msg = static_cast<const CtlDecodedMsg*>(arg);
        // With no text set there is no coded part to append to, so the answer is dropped.
        if (l.text.empty())
            break;
        l.measured.valid = false;
        // Cuts the buffer back to the coded text and its terminator. A repeated decoding thus
        // replaces the previous result instead of following it, and the new size is where the
        // shown part starts.
        l.text.resize(CtlCodedLength(l.text.data()) + 1);
        l.shownStart = int32_t(l.text.size());
        l.text.insert(l.text.end(), msg->text, msg->text + StrLen(msg->text) + 1);
        FrameInvalidateLayers(frameId, 0x40);
        FrameNotifySizeChanged(frameId);
        // Comes last because the parent may destroy the frame in its answer; the label is not
        // touched afterwards.
        FrameNotify(frameId, CTLTEXT_NOTIFY_DECODED, msg->value, 0);
        break;
    }
    case FRAME_MSG_FONT_SET:
        // A start of 0 is plain text, which has no coded form to decode again. A label still
        // waiting for its first answer does pass and asks once more.
        if (l.shownStart != 0 && !l.text.empty()) {
            const uint32_t* words = static_cast<const uint32_t*>(arg);
            l.measured.valid = false;
            // The decoded part is dropped at once, so the label shows nothing until the new answer
            // arrives. That answer also causes the repaint and the new layout.
            l.text.resize(CtlCodedLength(l.text.data()) + 1);
            l.shownStart = NOT_SHOWN;
            FrameDecodeText(frameId, l.text.data(), words ? words[1] : 0);
        }
        break;
    case CTLTEXT_MSG_GET_CODED: {
        // Building the string from a bare pointer stops at the first terminator, which leaves the
        // decoded part out. For plain text the result is that text itself.
        std::u16string* text = OutString(out, "codedText");
        *text = l.text.empty() ? u"" : std::u16string(l.text.data());
        break;
    }
    case CTLTEXT_MSG_GET_COLOR:
        ASSERTMSG(out, "color");
        *static_cast<uint32_t*>(out) = l.color;
        break;
    case CTLTEXT_MSG_GET_SHOWN: {
        std::u16string* text = OutString(out, "decodedText");
        const char16_t* shown = l.Shown();
        *text = shown ? shown : u"";
        break;
    }
    case CTLTEXT_MSG_SET_MODEL_COLOR: {
        ASSERTMSG(FrameTestStyles(frameId, CTLTEXT_STYLE_MODEL),
                  "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
        uint32_t color = *static_cast<const uint32_t*>(arg);
        // In a model label the colour is part of the laid-out models, so a change needs a repaint
        // to build them anew. An equal colour is skipped to avoid that work.
        if (color != l.modelColor) {
            l.modelColor = color;
            FrameInvalidateLayers(frameId, 0x40);
        }
        break;
    }
    case CTLTEXT_MSG_SET_COLOR: {
        uint32_t color = *static_cast<const uint32_t*>(arg);
        // The colour does not affect the size, so a repaint is enough and the stored measure stays
        // valid.
        if (color != l.color) {
            l.color = color;
            FrameInvalidateLayers(frameId, 0x40);
        }
        break;
    }
    case CTLTEXT_MSG_SET_FLAGS: {
        uint32_t flags = uint32_t(CtlArg(arg));
        // Flags can change the size, so the parent is told as well. The valid flag need not be
        // cleared, because Measure compares the flags itself.
        if (flags != l.textFlags) {
            l.textFlags = flags;
            FrameInvalidateLayers(frameId, 0x40);
            FrameNotifySizeChanged(frameId);
        }
        break;
    }
    case CTLTEXT_MSG_SET_TEXT:
        SetCoded(l, static_cast<const char16_t*>(arg), 0);
        break;
    case CTLTEXT_MSG_SET_PLAIN: {
        const char16_t* text = static_cast<const char16_t*>(arg);
        l.measured.valid = false;
        // The terminator is copied too, so even an empty string leaves one unit in the buffer and
        // counts as text that is set.
        l.text.assign(text, text + StrLen(text) + 1);
        l.shownStart = 0;
        FrameInvalidateLayers(frameId, 0x40);
        FrameNotifySizeChanged(frameId);
        break;
    }
    }
}

} // namespace

uint32_t CtlTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // The frame messages it answers (keep the list with Handle); its own ids too.
        static constexpr uint32_t HANDLED[] = {
            FRAME_MSG_BASE_QUERY, FRAME_MSG_CREATE,     FRAME_MSG_DESTROY,      FRAME_MSG_PAINT,
            FRAME_MSG_MEASURE,    FRAME_MSG_TEXT_STYLE, FRAME_MSG_DECODED_TEXT, FRAME_MSG_FONT_SET};
        // A frame message newly handled in Handle must also be added to this list, which is what
        // gets declared for the class.
        FrameDeclareHandled(CtlTextProc, HANDLED, uint32_t(std::size(HANDLED)), false);
        return 0;
    }
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        Label* l = CtlSlotCreate<Label>(hdr);
        l->frameId = hdr->frameId;
        // Read once at creation. Adding the model style later lets the model colour be set but
        // does not make Paint keep models.
        l->keepsModels = (hdr->styles & CTLTEXT_STYLE_MODEL) != 0;
        uintptr_t param = *static_cast<const uintptr_t*>(arg);
        // The parameter is the address of a pointer to the coded text, so there are two levels and
        // either may be null. The frame id is already stored at this point, as SetCoded needs it
        // for the request.
        if (param) {
            const char16_t* coded = *reinterpret_cast<const char16_t* const*>(param);
            if (coded)
                SetCoded(*l, coded, 0);
        }
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        // Handle relies on this message to decode the text again.
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_FONT_SET);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Label>(hdr);
        return 0;
    default:
        if (Label* l = CtlSlotGet<Label>(hdr))
            Handle(*l, hdr, arg, out);
        break;
    }
    // The default procedure answers 0 itself when the handler destroyed the frame.
    return FrameDefProc(hdr, arg, out);
}

void CtlTextGetCodedText(uint32_t frameId, std::u16string* text) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_CODED, nullptr, text);
}

void CtlTextGetDecodedText(uint32_t frameId, std::u16string* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "decodedText");
    // Emptied first, so the caller does not keep old text if the message goes unanswered.
    text->clear();
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_SHOWN, nullptr, text);
}

void CtlTextSetColor(uint32_t frameId, const uint32_t* argb) {
    ASSERTMSG(frameId, "frameId");
    // The handler reads through this pointer without a check, so argb must not be null.
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_COLOR, argb, nullptr);
}

void CtlTextSetModelColor(uint32_t frameId, uint32_t argb) {
    ASSERTMSG(frameId, "frameId");
    // The handler asserts that the frame has the model style; plain labels use CtlTextSetColor.
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_MODEL_COLOR, &argb, nullptr);
}

void CtlTextSetText(uint32_t frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(codedText, "codedText");
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_TEXT, codedText, nullptr);
}

void CtlTextSetDecodedText(uint32_t frameId, const char16_t* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    // The text is shown as it stands, with no decoding and no decoded notification, and a language
    // change leaves it alone. It is copied, so the caller may free it afterwards.
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_PLAIN, text, nullptr);
}
