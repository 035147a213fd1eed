// The marked-up text control: decoded text with tags wrapped into the frame, links turned
// into text buttons and inline images into image controls at every layout, link clicks
// reported to the parent. It has no base class and passes nothing on.
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctltextmlint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"

namespace ctltextml {

namespace {

constexpr uint32_t LAYER_TEXT_BIT = 1u << 6;
constexpr uint32_t TEXTURE_FLAGS = 0x30;
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

// The links and inline images are child frames built during layout, so a repaint alone would leave
// them with the old text and colours.
void Relayout(uint32_t frameId) {
    FrameInvalidateLayout(frameId);
    FrameNotifySizeChanged(frameId);
    FrameInvalidate(frameId);
}

// Sets the offset to -1 before asking, so the text counts as undecoded until Decoded stores the
// new offset. It leaves the images alone, which Redecode and SetImages depend on.
void SetCoded(TextMl& ml, const char16_t* coded, uint32_t value) {
    CtlAssignCoded(ml.text, coded);
    ml.decodedStart = -1;
    FrameDecodeText(ml.frameId, ml.text.data(), value);
}

void SetText(TextMl& ml, const char16_t* coded) {
    ASSERTMSG(coded, "text");
    // This call brings no file names, so images loaded for the earlier text are let go.
    ml.CloseImages();
    SetCoded(ml, coded, 0);
}

// Drops the decoded text and asks for it again.
void Redecode(TextMl& ml, uint32_t value) {
    if (ml.text.empty())
        return;
    // Leaves the coded part with its terminator. SetCoded then gets a copy, because it overwrites
    // ml.text.
    ml.text.resize(CtlCodedLength(ml.text.data()) + 1);
    SetCoded(ml, std::vector<char16_t>(ml.text).data(), value);
}

// The link buttons carry indexes into records as user data, so both must go together.
void DestroyChildren(TextMl& ml) {
    FrameDestroyChildren(ml.frameId);
    ml.records.clear();
}

void CollectAnchors(TextMl& ml) {
    ml.anchorTexts.clear();
    ml.anchors.clear();
    RunPass(ml, PASS_ANCHORS, {0, 0, 0, 0});
    // The pointers are taken only after the pass is done: a growing anchorTexts can move its
    // strings, and an earlier c_str would dangle. Entry i of one vector belongs to entry i of the
    // other.
    for (size_t i = 0; i < ml.anchors.size(); ++i)
        ml.anchors[i].text = ml.anchorTexts[i].c_str();
    // The list is on the stack and points into ml, so the parent must copy whatever it wants to
    // keep after the note.
    CtlTextMlAnchorList list = {ml.anchors.empty() ? nullptr : ml.anchors.data(),
                                uint32_t(ml.anchors.size())};
    FrameNotify(ml.frameId, CTL_TEXTML_NOTIFY_ANCHORS, reinterpret_cast<uintptr_t>(&list), 0);
}

void Decoded(TextMl& ml, const CtlDecodedMsg* msg) {
    if (ml.text.empty())
        return;
    // Drops any earlier decoded form first. For a coded text of 2 units the buffer shrinks to 3,
    // and the decoded text starts at offset 3.
    ml.text.resize(CtlCodedLength(ml.text.data()) + 1);
    ml.decodedStart = int32_t(ml.text.size());
    ml.text.insert(ml.text.end(), msg->text, msg->text + StrLen(msg->text) + 1);
    // Kept in a local because the parent may destroy the control while handling a note, and ml
    // goes with the frame. After a note the frame is checked before ml is read again.
    const uint32_t frameId = ml.frameId;
    if (ml.filter) {
        // The parent edits a separate copy, passed as a vector pointer in the second parameter, so
        // it cannot disturb the coded half or the offset.
        std::vector<char16_t> copy(ml.text.begin() + ml.decodedStart, ml.text.end());
        FrameNotify(frameId, CTL_TEXTML_NOTIFY_FILTER, 0, reinterpret_cast<uintptr_t>(&copy));
        if (!FrameIsValid(frameId))
            return;
        // The parent may have changed the text, its terminator included.
        if (copy.empty() || copy.back() != 0)
            copy.push_back(0);
        // Replaces only the decoded half and stops at the first terminator in the copy: "ab", a
        // terminator and "cd" are stored as just "ab".
        ml.text.resize(size_t(ml.decodedStart));
        ml.text.insert(ml.text.end(), copy.begin(), copy.begin() + StrLen(copy.data()) + 1);
    }
    Relayout(frameId);
    // Sent after the filter has run, so a parent that reads the decoded text now gets the filtered
    // one.
    FrameNotify(frameId, CTL_TEXTML_NOTIFY_DECODED, msg->value, 0);
    if (FrameIsValid(frameId) && ml.Styled(CTL_TEXTML_STYLE_HIDE_LINKS))
        CollectAnchors(ml);
}

// Turns a child's click into one link note for the parent. A text link's user data is an index
// into records, while an image link's is the anchor id itself. Other child notes, such as hover,
// end here.
void LinkClicked(TextMl& ml, const FrameNotifyMsg* n) {
    int32_t anchorId = 0;
    if (n->childCode == CODE_LINK && n->notifyId == CTL_TEXTBTN_NOTIFY_CLICK) {
        // The index is checked against records before use, and a click that matches no record is
        // dropped.
        const uint32_t index = FrameGetUserData(n->frameId);
        if (index >= ml.records.size())
            return;
        anchorId = ml.records[index]->anchorId;
    } else if (n->childCode == CODE_LINK_IMAGE && n->notifyId == CTL_IMAGE_NOTIFY_PRESS) {
        anchorId = int32_t(FrameGetUserData(n->frameId));
    } else {
        return;
    }
    // Going through uint32_t stops a negative id from being sign-extended in a 64-bit parameter:
    // -1 travels as 0xFFFFFFFF, and casting the low 32 bits back to int32_t restores it.
    FrameNotify(ml.frameId, CTL_TEXTML_NOTIFY_LINK, uintptr_t(uint32_t(anchorId)), n->param2);
}

// Gives null for image links and other children, so the anchor queries see text links alone.
const AnchorParam* LinkRecord(const TextMl& ml, uint32_t child) {
    if (FrameGetChildCode(child) != CODE_LINK)
        return nullptr;
    const uint32_t index = FrameGetUserData(child);
    return index < ml.records.size() ? ml.records[index].get() : nullptr;
}

// Several children can share one anchor id. For the visible text their pieces are joined in child
// order; for the parameter the first match is enough, since its record holds the whole string. If
// no child matches, the buffer is left as it was.
void AnchorText(const TextMl& ml, const CtlTextMlAnchorQuery* query, char16_t* buffer, bool param) {
    ASSERTMSG(query, "query");
    ASSERTMSG(buffer, "buffer");
    uint32_t capacity = query->capacity;
    for (uint32_t child = FrameGetRelation(ml.frameId, 1, 0); child;
         child = FrameGetRelation(ml.frameId, 5, child)) {
        const AnchorParam* record = LinkRecord(ml, child);
        if (!record || record->anchorId != query->anchorId)
            continue;
        if (param) {
            StrCopy(buffer, record->text, capacity);
            return;
        }
        if (capacity == 0)
            return;
        CtlTextBtnBuffer piece = {buffer, capacity};
        FrameSendMsg(child, CTL_TEXTBTN_MSG_GET_TEXT, &piece, nullptr);
        // Moves on to the terminator just written, so the next piece overwrites it. With a
        // capacity of 10 and a first piece of 3 units, the next one starts at 3 with 7 left.
        const uint32_t length = StrLen(buffer);
        buffer += length;
        capacity -= length;
    }
}

// Also used for the effects fields. An equal value returns early, because a relayout destroys and
// rebuilds the child frames.
void SetColor(TextMl& ml, uint32_t* field, const void* arg) {
    const uint32_t value = *static_cast<const uint32_t*>(arg);
    if (*field == value)
        return;
    *field = value;
    // A control that never had text measures nothing and holds no links: the colour waits for
    // the first text, whose decode lays it out anyway.
    if (ml.text.empty())
        return;
    Relayout(ml.frameId);
}

void Paint(TextMl& ml, const FramePaintMsg* paint) {
    // Until the decode arrives there is nothing to paint. Painting, layout and measuring all go
    // through RunPass and differ in the pass and the rectangle they give it.
    if (!(paint->layers & LAYER_TEXT_BIT) || !ml.IsDecoded())
        return;
    RunPass(ml, PASS_PAINT, {0, 0, paint->width, paint->height});
}

void Layout(TextMl& ml, const FrameLayoutMsg* msg) {
    // Runs even without decoded text, so links of the old text disappear while the new one is
    // awaited. Child frame ids must not be kept across a layout.
    DestroyChildren(ml);
    if (!ml.IsDecoded())
        return;
    RunPass(ml, PASS_LAYOUT, {0, 0, msg->clientWidth, msg->clientHeight});
}

void SetImages(TextMl& ml, const CtlTextMlImages* images) {
    ASSERTMSG(images, "images");
    // The old images go before the new ones are added, since loading appends to the same vector.
    ml.CloseImages();
    ASSERTMSG(!images->count || images->fileNames, "fileNames");
    for (uint32_t i = 0; i < images->count; ++i) {
        ASSERTMSG(images->fileNames[i], "fileName");
        // A file that fails to load still adds its null entry, so image i keeps matching file name
        // i.
        ml.images.push_back(MakeMaterial(images->fileNames[i], IMAGE_LAYER_VALUE));
    }
    // Calls SetCoded rather than SetText, which would close the images just loaded.
    SetCoded(ml, images->codedText, 0);
}

void Handle(TextMl& ml, const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(ml, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        LinkClicked(ml, static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        Layout(ml, static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        // Undecoded text asks for no room; the size change reported by Decoded has it measured
        // again.
        FramePoint size = {0, 0};
        if (ml.IsDecoded()) {
            size = RunPass(ml, PASS_MEASURE, {0, 0, msg->availWidth, msg->availHeight});
        }
        *msg->desired = size;
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(ml.frameId);
        FrameNotifySizeChanged(ml.frameId);
        break;
    case FRAME_MSG_DECODED_TEXT:
        Decoded(ml, static_cast<const CtlDecodedMsg*>(arg));
        break;
    case FRAME_MSG_FONT_SET: {
        // The second word of the message is handed to the decode as its value, or 0 when there is
        // no message body. Images stay open, as the coded text is the same.
        const uint32_t* words = static_cast<const uint32_t*>(arg);
        Redecode(ml, words ? words[1] : 0);
        break;
    }
    case CTL_TEXTML_MSG_REFRESH:
        // Without a filter a new decode would bring nothing new. While one is still pending, its
        // answer will go through the filter anyway.
        if (ml.filter && ml.IsDecoded())
            Redecode(ml, 0);
        break;
    case CTL_TEXTML_MSG_GET_ANCHOR_TEXT:
        AnchorText(ml, static_cast<const CtlTextMlAnchorQuery*>(arg), static_cast<char16_t*>(out),
                   false);
        break;
    case CTL_TEXTML_MSG_GET_ANCHOR_PARAM:
        AnchorText(ml, static_cast<const CtlTextMlAnchorQuery*>(arg), static_cast<char16_t*>(out),
                   true);
        break;
    case CTL_TEXTML_MSG_GET_DECODED:
        CtlOut<std::u16string>(out, "text")->assign(ml.Decoded());
        break;
    case CTL_TEXTML_MSG_GET_CODED:
        // Assigning from a plain pointer stops at the first terminator, so only the coded half of
        // the buffer is copied.
        CtlOut<std::u16string>(out, "text")->assign(ml.text.empty() ? u"" : ml.text.data());
        break;
    case CTL_TEXTML_MSG_SET_LINK_COLOR:
        SetColor(ml, &ml.base.linkColor, arg);
        break;
    case CTL_TEXTML_MSG_SET_LINK_EFFECTS: {
        // Effects travel as a value in arg itself, while the colours come as a pointer. The local
        // gives SetColor the pointer it expects.
        const uint32_t value = uint32_t(CtlArg(arg));
        SetColor(ml, &ml.base.linkEffects, &value);
        break;
    }
    case CTL_TEXTML_MSG_SET_HOVER_COLOR:
        SetColor(ml, &ml.base.linkHoverColor, arg);
        break;
    case CTL_TEXTML_MSG_SET_TEXT_COLOR:
        SetColor(ml, &ml.base.textColor, arg);
        break;
    case CTL_TEXTML_MSG_SET_FILTER:
        // Only stores the setting: text already decoded stays as it is until the next decode or
        // CTL_TEXTML_MSG_REFRESH.
        ml.filter = uint32_t(CtlArg(arg));
        break;
    case CTL_TEXTML_MSG_SET_EFFECTS: {
        const uint32_t value = uint32_t(CtlArg(arg));
        SetColor(ml, &ml.base.textEffects, &value);
        break;
    }
    case CTL_TEXTML_MSG_SET_TEXT:
        SetText(ml, static_cast<const char16_t*>(arg));
        break;
    case CTL_TEXTML_MSG_SET_IMAGES:
        SetImages(ml, static_cast<const CtlTextMlImages*>(arg));
        break;
    }
}

} // namespace

// The caller owns the returned handle and must close it. Null comes back when the texture cannot
// be created, so callers have to cope with an empty entry.
HandleRec* MakeMaterial(const char16_t* fileName, uint32_t layerValue) {
    HandleRec* texture = GrTextureCreateFromFile(fileName, TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    // The material has one layer, so the addresses of single values serve as its arrays.
    const uint32_t op = TEXTURE_OP;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, &layerValue, nullptr, nullptr,
                                           MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleClose(texture); // the material holds it
    return material;
}

// One set of art shared by all marked-up text controls, created on first use and replaced through
// CtlTextMlSetBulletArt.
Bullet& BulletArt() {
    static Bullet s_bullet;
    return s_bullet;
}

TextMl::~TextMl() {
    CloseImages();
}

// Entries can be null after a failed load, hence the close that checks first. Clearing the list
// keeps the destructor from closing the same handles again.
void TextMl::CloseImages() {
    for (HandleRec* image : images)
        HandleCloseIfOpen(image);
    images.clear();
}

} // namespace ctltextml

uint32_t CtlTextMlProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ctltextml::TextMl* ml = CtlSlotCreate<ctltextml::TextMl>(hdr);
        ml->frameId = hdr->frameId;
        ml->base.anchorId = 0;
        // The parameter is the address of a pointer to the coded text, unlike the text button's,
        // which is the text pointer itself. Either level may be null, and the control then starts
        // without text.
        const uintptr_t param = static_cast<const FrameCreateMsg*>(arg)->createParam;
        if (const char16_t* coded =
                param ? *reinterpret_cast<const char16_t* const*>(param) : nullptr)
            ctltextml::SetCoded(*ml, coded, 0);
        // Handle redecodes on this broadcast, so the frame signs up for it at creation.
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_FONT_SET);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<ctltextml::TextMl>(hdr);
        return 0;
    default:
        // Messages that find no state in the slot are ignored and still answered with 0.
        if (ctltextml::TextMl* ml = CtlSlotGet<ctltextml::TextMl>(hdr))
            ctltextml::Handle(*ml, hdr, arg, out);
        return 0;
    }
}

void CtlTextMlSetBulletArt(const char16_t* fileName, FramePoint artSize, FramePoint viewPos,
                           FramePoint viewSize, FramePoint offset) {
    ctltextml::Bullet& bullet = ctltextml::BulletArt();
    // Releases the old material before the record is reset, which would lose the handle. A null
    // file name stops after the reset and leaves no bullet art. No frame is invalidated here.
    HandleCloseIfOpen(bullet.material);
    bullet = ctltextml::Bullet();
    if (!fileName)
        return;
    bullet = {ctltextml::MakeMaterial(fileName, ctltextml::BULLET_LAYER_VALUE), artSize, viewPos,
              viewSize, offset};
}

// Makes the filter run again over freshly decoded text, for a parent whose replacements have
// changed. It does nothing unless a filter is set and the text is decoded.
void CtlTextMlRefresh(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_REFRESH, nullptr, nullptr);
}

// Reads the text from the link buttons, which exist only after a layout. A link made of several
// pieces comes back as one string, cut to the capacity.
void CtlTextMlGetAnchorText(uint32_t frameId, int32_t anchorId, char16_t* buffer,
                            uint32_t capacity) {
    ASSERTMSG(frameId, "frameId");
    CtlTextMlAnchorQuery query = {anchorId, capacity};
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_ANCHOR_TEXT, &query, buffer);
}

// Takes the string from the link's record instead of its button, so it too needs a finished
// layout.
void CtlTextMlGetAnchorParamText(uint32_t frameId, int32_t anchorId, char16_t* buffer,
                                 uint32_t capacity) {
    ASSERTMSG(frameId, "frameId");
    CtlTextMlAnchorQuery query = {anchorId, capacity};
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_ANCHOR_PARAM, &query, buffer);
}

void CtlTextMlGetDecodedText(uint32_t frameId, std::u16string* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_DECODED, nullptr, text);
}

void CtlTextMlGetCodedText(uint32_t frameId, std::u16string* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_CODED, nullptr, text);
}

// Passes the address of the local, which SetColor reads during the send. A new colour lays the
// text out again, and that rebuilds the link buttons with it.
void CtlTextMlSetHoverColor(uint32_t frameId, uint32_t argb) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_HOVER_COLOR, &argb, nullptr);
}

void CtlTextMlSetTextColor(uint32_t frameId, uint32_t argb) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_TEXT_COLOR, &argb, nullptr);
}

// A value other than 0 makes each later decode offer its text to the parent through
// CTL_TEXTML_NOTIFY_FILTER. Follow with CtlTextMlRefresh to apply it to text already shown.
void CtlTextMlSetRefreshFlag(uint32_t frameId, uint32_t filter) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_FILTER, CtlValueArg(filter), nullptr);
}

// Sets the effects of the body text; those of links have their own message.
void CtlTextMlSetOption(uint32_t frameId, uint32_t effects) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_EFFECTS, CtlValueArg(effects), nullptr);
}

// Also closes the images of the previous text, so text with inline images has to be set through
// CTL_TEXTML_MSG_SET_IMAGES instead.
void CtlTextMlSetText(uint32_t frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(codedText, "text");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_TEXT, codedText, nullptr);
}
