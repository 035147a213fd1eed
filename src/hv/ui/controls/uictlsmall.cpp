// Small controls the game windows share: the hint panel, the separator line, the URL button,
// the group header, the shy text and the bullet.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictlkit.h"

#include <string>

namespace {

// Art ids; UiCtlArtPath or UiCtlImageListOpen turns them into something drawable. The two families
// of hint art are kept apart because the panel is drawn as a stretched nine-slice, while the close
// box comes from image lists of two frames each.
constexpr uint32_t ART_HINT = 151817;
constexpr uint32_t ART_HINT_CLOSE = 151818;
constexpr uint32_t ART_HINT_WARNING = 151819;
constexpr uint32_t ART_HINT_WARNING_CLOSE = 151820;
constexpr uint32_t ART_HINT_4 = 344369;
constexpr uint32_t ART_SEPARATOR = 143760;
constexpr uint32_t ART_SEPARATOR_ALT = 329728;
constexpr uint32_t ART_SEPARATOR_THICK = 294789;
constexpr uint32_t ART_BULLET = 108147;
constexpr uint32_t SEPARATOR_VERTICAL = 0x4000;
constexpr uint32_t SEPARATOR_THICK = 0x2000;
constexpr uint32_t SEPARATOR_ALT = 0x1000;
// The group header reuses bit values that mean something else to the separator, 0x2000 and 0x1000.
// They don't clash because each class reads only the style word of its own frames.
constexpr uint32_t GROUP_NAME_IGNORES_MOUSE = 0x2000;
constexpr uint32_t GROUP_NO_EXPAND = 0x1000;
// Child codes inside the group header. OnCreate assigns them, and the notifications, the message
// handler and DecodedName all find the children again by these codes, so no child ids are stored.
constexpr uint32_t CHILD_CHECK_OPEN = 0;
constexpr uint32_t CHILD_NAME = 1;
constexpr float SHY_DIM = 0.2f;

// One close-box list for each look of the hint panel, shared by all hint frames. The lists are
// filled when the class starts and released when it shuts down, so painting can rely on them in
// between.
struct HintLists {
    HFrameImageList standard = nullptr;
    HFrameImageList second = nullptr;
    HFrameImageList warning = nullptr;
};

HintLists& Hint() {
    static HintLists s_lists;
    return s_lists;
}

HFrameImageList& BulletList() {
    static HFrameImageList s_bulletImageList = nullptr;
    return s_bulletImageList;
}

// The URL button's pages: {URL id, label text}.
struct UrlRow {
    uint32_t urlId;
    uint32_t label;
};
// A row's position is its public index: the button's create param and UI_URL_MSG_SET both carry
// it, so inserting or reordering rows changes what existing callers open. Index 24, for example,
// is {50, 87524}: it shows label 87524 and opens page 50. Several rows share a label, so a label
// doesn't identify a page.
constexpr UrlRow URL_INFO[] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};
constexpr uint32_t URL_ROWS = sizeof(URL_INFO) / sizeof(URL_INFO[0]);

// The single page-opening callback for all URL buttons. While it is null, a click is still passed
// on to the default handling but opens nothing.
UiCtlUrlFunc& UrlFunc() {
    static UiCtlUrlFunc s_open = nullptr;
    return s_open;
}

bool HintHasClose(const FrameMsgHdr* hdr) {
    return hdr->classFlags & UI_HINT_CLOSE;
}

// Draws only the layers asked for: bit 2 is the panel, bit 4 the close box. Keeping them apart
// lets a hover or press change repaint the box without rebuilding the panel.
void HintPaint(const FrameMsgHdr* hdr, const FramePaintMsg* paint) {
    uint32_t flags = hdr->classFlags;
    const FrameRectF& f = paint->frame;
    if (paint->layers & 2) {
        // The warning flag wins when both look flags are set. The choice of close list below tests
        // in the same order, so panel and box agree.
        uint32_t art = (flags & UI_HINT_WARNING)  ? ART_HINT_WARNING
                       : (flags & UI_HINT_LOOK_4) ? ART_HINT_4
                                                  : ART_HINT;
        UiCtlAddNineSlice(hdr->frameId, f, art, UI_ART_32, 1);
    }
    if ((paint->layers & 4) && HintHasClose(hdr)) {
        HFrameImageList list = (flags & UI_HINT_WARNING)  ? Hint().warning
                               : (flags & UI_HINT_LOOK_4) ? Hint().second
                                                          : Hint().standard;
        // The box is 16 by 16, set 2 in from the right edge and 10 up from the bottom.
        // FRAME_MSG_HIT_FRAME repeats these offsets, so the two must change together or the
        // clickable area drifts off the picture.
        FrameRectF box = {f.x2 - 18, f.y2 - 26, f.x2 - 2, f.y2 - 10};
        uint32_t image = UiCtlNcCloseImage(hdr->frameId) ? 1 : 0;
        FrameAddImage(hdr->frameId, &box, list, image, 2, nullptr);
    }
}

void SeparatorPaint(const FrameMsgHdr* hdr, const FramePaintMsg* paint) {
    if (!(paint->layers & 1))
        return;
    FrameRectF r = paint->frame;
    ASSERTMSG(r.x1 <= r.x2 && r.y1 <= r.y2, "MathRectIsValid(rect)");
    // The thick style is tested first and so overrides the alternate art. Its rectangle is widened
    // by 7 on the left and 8 on the right, which draws past the frame's own width.
    if (hdr->styles & SEPARATOR_THICK) {
        FrameRectF wide = {r.x1 - 7, r.y1, r.x2 + 8, r.y2};
        FrameRectF borders = {5, 0, 5, 0};
        FrameAddArtNineSlice(hdr->frameId, &wide, &borders, UiCtlArtPath(ART_SEPARATOR_THICK).text,
                             {32, 16}, 7, 0, 0, nullptr);
    } else {
        uint32_t art = (hdr->styles & SEPARATOR_ALT) ? ART_SEPARATOR_ALT : ART_SEPARATOR;
        FrameAddArt(hdr->frameId, &r, UiCtlArtPath(art).text, {32, 4}, {0, 0}, {32, 4}, 7, 0, 0,
                    nullptr);
    }
}

// Thick again comes before vertical: a thick separator gets no insets whichever way it runs. The
// others get their margin across the line, scaled by the pixel size so that it stays a fixed
// number of pixels.
void SeparatorInsets(const FrameMsgHdr* hdr, float* out) {
    float px = FrameGetPixelSize();
    if (hdr->styles & SEPARATOR_THICK)
        UiCtlSetInsets(out, 0, 0, 0, 0);
    else if (hdr->styles & SEPARATOR_VERTICAL)
        UiCtlSetInsets(out, 3 * px, 0, 3 * px, 0);
    else
        UiCtlSetInsets(out, 0, 3 * px, 0, 4 * px);
}

// Overwrites only the size across the line and leaves the length as the default measure set it.
// With its insets a thin horizontal line takes 1 + 3 + 4 = 8 pixels of height, a thin vertical one
// 1 + 3 + 3 = 7 of width, and a thick one 12.
void SeparatorMeasure(const FrameMsgHdr* hdr, const FrameMeasureMsg* msg) {
    float thickness = ((hdr->styles & SEPARATOR_THICK) ? 12 : 1) * FrameGetPixelSize();
    if (hdr->styles & SEPARATOR_VERTICAL)
        msg->desired->x = thickness;
    else
        msg->desired->y = thickness;
}

// Pairs an expand check box with a text button for the name. The check box holds the open state;
// this object keeps no copy, so queries, clicks and UI_GROUP_MSG_SET_OPEN all work on that one
// child.
class UiCtlGroupHeaderObj : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // A mask of all ones fetches the whole style word at once, which is then tested bit by bit
        // below.
        uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
        uint32_t check =
            FrameCreate(m_frameId, 0, CHILD_CHECK_OPEN, UiCtlBtnExpandProc, 0, u"CheckOpen");
        // The header's own create param is handed on as the coded name, so the caller supplies the
        // text when creating the header.
        uint32_t name = FrameCreate(m_frameId, 0xA0000, CHILD_NAME, CtlTextBtnProc,
                                    msg->createParam, u"TxtName");
        const uint32_t color = 0xFFFFEAB8, hover = 0xFFFFF5DF, effects = 16;
        FrameSendMsg(name, CTL_TEXTBTN_MSG_SET_COLOR, &color, nullptr);
        FrameSendMsg(name, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &hover, nullptr);
        FrameSendMsg(name, CTL_TEXTBTN_MSG_SET_EFFECTS, &effects, nullptr);
        FrameSetTextStyle(name, 8);
        FrameApplyForm(m_frameId, u"UiCtlGroupHeader");
        if (styles & GROUP_NAME_IGNORES_MOUSE)
            FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
        // The check box is hidden rather than left out, so looking up the child still works and
        // the open state can still be read or set by message.
        if (styles & GROUP_NO_EXPAND) {
            FrameShow(check, 0);
            FrameEnable(name, 0);
        }
    }
    // Turns the children's notifications into the header's own. A left press on the name only
    // clicks the check box; the resulting checked or unchecked notification comes back through the
    // first branch, so the parent hears of the change by one path.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == CHILD_CHECK_OPEN) {
            // Other notifications of the check box are swallowed here and don't reach the parent.
            if (msg->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                msg->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameNotify(m_frameId, UI_GROUP_NOTIFY_OPEN,
                            msg->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
            return;
        }
        if (msg->childCode != CHILD_NAME)
            return;
        if (msg->notifyId == FRAME_NOTIFY_MOUSE_DOWN &&
            reinterpret_cast<const FrameMouseMsg*>(msg->param1)->button == 0) {
            if (uint32_t check = FrameGetChild(m_frameId, CHILD_CHECK_OPEN))
                CtlBtnClick(check);
        } else if (msg->notifyId == CTL_TEXTBTN_NOTIFY_DECODED) {
            // The notification carries a pointer into this local string, which dies when the block
            // ends. A receiver that wants to keep the name must copy it during the call.
            std::u16string name = DecodedName();
            FrameNotify(m_frameId, UI_GROUP_NOTIFY_NAME, reinterpret_cast<uintptr_t>(name.c_str()),
                        0);
        }
    }
    // A header has no place in its parent's form: it stands as tall as its own form.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth, FrameGetFormDesignSize(m_frameId).y};
    }
    // The buffer starts zeroed, so a missing name child gives an empty string. The text button is
    // told the buffer holds 256 units, which bounds the length of the name returned.
    std::u16string DecodedName() const {
        char16_t buffer[256] = {};
        if (uint32_t name = FrameGetChild(m_frameId, CHILD_NAME))
            CtlTextBtnGetText(name, buffer, 256);
        return buffer;
    }
};

// Text that dims while the mouse is over a chosen sibling. Hover messages and a new watch target
// both end in Follow, which starts a fade only when the answer changes.
class UiCtlShyText : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameRegisterMsg(m_frameId, FRAME_MSG_HOVER_CHANGED);
    }
    // The code names a child of this frame's parent, hence the assert. Checking the current hover
    // at once makes the text right even if the mouse already rests on the new target and no hover
    // message follows.
    void Watch(uint32_t childCode) {
        uint32_t parent = FrameGetParent(m_frameId);
        ASSERTMSG(parent, "parentFrameId");
        m_watched = childCode;
        Follow(FrameGetUnderMouse());
    }
    void OnHoverChanged(const uint32_t* frames) { Follow(frames[0]); }

private:
    // Looks the sibling up by code each time, so it may be created, destroyed or absent without
    // leaving a stale id here. A frame nested inside the sibling counts as the sibling; no hover,
    // no target or no such child counts as not watched.
    bool Watching(uint32_t frameId) const {
        if (m_watched == ~0u || !frameId)
            return false;
        uint32_t watched = FrameGetChild(FrameGetParent(m_frameId), m_watched);
        return watched && (frameId == watched || FrameContains(watched, frameId));
    }
    void Follow(uint32_t hover) {
        bool shy = Watching(hover);
        // Moving between frames inside the watched sibling gives the same answer again; without
        // this exit each such move would restart the fade.
        if (shy == m_shy)
            return;
        m_shy = shy;
        if (shy)
            FrameFade(m_frameId, 1, SHY_DIM, 0.2f, 0);
        else
            FrameFade(m_frameId, SHY_DIM, 1, 0.6f, 0);
    }

    // All ones means nothing is watched, so that value can't serve as a child code.
    uint32_t m_watched = ~0u;
    bool m_shy = false;
};

} // namespace

void UiCtlSetUrlFunc(UiCtlUrlFunc func) {
    UrlFunc() = func;
}

uint32_t UiCtlHintProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        UiCtlImageListOpen(&Hint().standard, "!s_closeStandardImgList", 17, {16, 16}, {32, 16},
                           ART_HINT_CLOSE, 2);
        UiCtlImageListOpen(&Hint().second, "!s_closeStandardImgList", 17, {16, 16}, {32, 16},
                           ART_HINT_WARNING_CLOSE, 2);
        UiCtlImageListOpen(&Hint().warning, "!s_closeWarningImgList", 17, {16, 16}, {32, 16},
                           ART_HINT_WARNING_CLOSE, 2);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&Hint().standard);
        UiCtlImageListClose(&Hint().second);
        UiCtlImageListClose(&Hint().warning);
        return 0;
    case FRAME_MSG_PAINT:
        HintPaint(hdr, static_cast<const FramePaintMsg*>(arg));
        break;
    // With a close box the bottom inset grows from 12 to 26, exactly the distance from the box's
    // top to the panel's bottom edge, so content stays above it.
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 10, 12, 10, HintHasClose(hdr) ? 26 : 12);
        return 0;
    // Works in coordinates relative to the frame, with half-open bounds. In a 200 by 100 panel the
    // box covers x from 182 up to 198 and y from 74 up to 90, so (190, 80) hits and (199, 80)
    // doesn't.
    case FRAME_MSG_HIT_FRAME: {
        const FrameHitTestMsg* msg = static_cast<const FrameHitTestMsg*>(arg);
        if (HintHasClose(hdr) && msg->x >= msg->width - 18 && msg->x < msg->width - 2 &&
            msg->y >= msg->height - 26 && msg->y < msg->height - 10)
            *msg->result = UI_HIT_CLOSE;
        break;
    }
    case FRAME_MSG_NONCLIENT:
        // The state is noted before the close-box layer is invalidated, because HintPaint reads it
        // back through UiCtlNcCloseImage to pick image 0 or 1.
        UiCtlNcNote(hdr->frameId, static_cast<const FrameNonClientMsg*>(arg));
        FrameInvalidateLayers(hdr->frameId, 4);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlSeparatorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Clears all mouse flags, so a separator takes no part in mouse handling.
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        break;
    case FRAME_MSG_PAINT:
        SeparatorPaint(hdr, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        SeparatorInsets(hdr, static_cast<float*>(out));
        return 0;
    case FRAME_MSG_MEASURE: {
        // The default measure has to run first: SeparatorMeasure then replaces one axis of its
        // result, and running it later would overwrite the thickness.
        uint32_t result = FrameDefProc(hdr, arg, out);
        SeparatorMeasure(hdr, static_cast<const FrameMeasureMsg*>(arg));
        return result;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

// A text button whose frame param holds the current row of URL_INFO. Creation and UI_URL_MSG_SET
// store the index, and a click looks up the page by it.
uint32_t UiCtlUrlProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
        ASSERTMSG(msg->createParam < URL_ROWS, "url < arrsize(s_urlInfo)");
        *msg->baseProc = CtlTextBtnProc;
        if (msg->baseCreateParam) {
            // Static so that the pointer handed to the base class outlives this call. Each query
            // overwrites it, so it holds only the latest button's label.
            static std::u16string s_label;
            const char16_t* coded = TextEncode(URL_INFO[msg->createParam].label);
            s_label.assign(coded, coded + CtlCodedLength(coded) + 1);
            *msg->baseCreateParam = reinterpret_cast<uintptr_t>(s_label.c_str());
        }
        return 0;
    }
    case FRAME_MSG_CREATE:
        if (hdr->param)
            *hdr->param = static_cast<const FrameCreateMsg*>(arg)->createParam;
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
        // Acts only on the button's own click, not on one from another frame, and only when both a
        // stored index and a callback exist.
        if (msg->frameId == hdr->frameId && msg->notifyId == CTL_TEXTBTN_NOTIFY_CLICK &&
            hdr->param && UrlFunc())
            UrlFunc()(URL_INFO[*hdr->param].urlId);
        break;
    }
    // Label and stored index change together, so the next click opens the page the label now
    // names.
    case UI_URL_MSG_SET: {
        uintptr_t index = CtlArg(arg);
        ASSERTMSG(index < URL_ROWS, "url < arrsize(s_urlInfo)");
        CtlTextBtnSetText(hdr->frameId, TextEncode(URL_INFO[index].label));
        if (hdr->param)
            *hdr->param = index;
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Relies on the group messages having consecutive ids from IS_OPEN to SET_NAME. Without an
    // instance they fall through to the general handler, so self is never taken from an empty
    // param.
    if (hdr->msgId >= UI_GROUP_MSG_IS_OPEN && hdr->msgId <= UI_GROUP_MSG_SET_NAME && hdr->param &&
        *hdr->param) {
        auto* self = static_cast<UiCtlGroupHeaderObj*>(UiCtlInstanceGet(hdr));
        uint32_t check = FrameGetChild(hdr->frameId, CHILD_CHECK_OPEN);
        uint32_t name = FrameGetChild(hdr->frameId, CHILD_NAME);
        switch (hdr->msgId) {
        case UI_GROUP_MSG_IS_OPEN:
            ASSERTMSG(out, "isOpen");
            *static_cast<uint32_t*>(out) = check ? CtlBtnIsChecked(check) : 0;
            return 0;
        case UI_GROUP_MSG_GET_NAME:
            ASSERTMSG(out, "decodedName");
            *static_cast<std::u16string*>(out) = self->DecodedName();
            return 0;
        case UI_GROUP_MSG_SET_OPEN:
            if (check)
                CtlBtnSetChecked(check, CtlArg(arg) ? 1 : 0);
            return 0;
        case UI_GROUP_MSG_SET_NAME:
            ASSERTMSG(arg, "codedName");
            if (name)
                CtlTextBtnSetText(name, static_cast<const char16_t*>(arg));
            return 0;
        }
    }
    return UiCtlInstanceProc<UiCtlGroupHeaderObj>(hdr, arg, out);
}

uint32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlTextProc);
        return 0;
    case FRAME_MSG_HOVER_CHANGED:
        // The hover message is ignored while the frame has no instance to receive it.
        if (hdr->param && *hdr->param)
            static_cast<UiCtlShyText*>(UiCtlInstanceGet(hdr))
                ->OnHoverChanged(static_cast<const uint32_t*>(arg));
        break;
    case UI_SHY_MSG_WATCH:
        static_cast<UiCtlShyText*>(UiCtlInstanceGet(hdr))->Watch(uint32_t(CtlArg(arg)));
        return 0;
    }
    return UiCtlInstanceProc<UiCtlShyText>(hdr, arg, out);
}

uint32_t UiCtlBulletProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlImageListProc);
        return 0;
    case FRAME_MSG_CLASS_START:
        UiCtlImageListOpen(&BulletList(), "!s_bulletImageList", 17, {13, 13}, {32, 16}, ART_BULLET,
                           2);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&BulletList());
        return 0;
    case FRAME_MSG_CREATED:
        CtlImageListSetImage(hdr->frameId, BulletList(), 0);
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 0, 0, 2, 0);
        return 0;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {10, 10};
        return 0;
    case UI_BULLET_MSG_SET:
        // The flag is inverted: a nonzero argument shows image 0, the one a new bullet starts
        // with, and zero shows image 1.
        CtlImageListSetImage(hdr->frameId, BulletList(), CtlArg(arg) ? 0 : 1);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
