// The game's dialog frame: a class any window adds on top of its own for the framed
// background, title bar, close box, sizing grips and tint. It keeps no instance; its class
// slot holds the tint and its class flags choose the look.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlint.h"

namespace {

// The ART_BODY variants are chosen in BodyArt; ART_PLAIN is drawn for a frame without a title bar,
// and ART_TITLE for the strip above a titled body.
constexpr uint32_t ART_PLAIN = 134710;
constexpr uint32_t ART_TITLE = 134731;
constexpr uint32_t ART_BODY = 134712;
constexpr uint32_t ART_BODY_TINTED = 158484;
constexpr uint32_t ART_BODY_WIDTH = 293020;
constexpr uint32_t ART_BODY_HEIGHT = 293021;
constexpr uint32_t ART_BODY_BOTH = 134711;
constexpr FramePoint ART_DIALOG = {128, 128};
constexpr FramePoint ART_STRIP = {128, 32};
constexpr uint32_t TITLE_COLOR = 0xFFDCDCDC;
constexpr unsigned TITLE_CHARS = 64;

// One image list serves every dialog. It is returned by reference because UiCtlDlgProc passes its
// address to the open call at class start and the close call at class shutdown.
HFrameImageList& CloseList() {
    static HFrameImageList s_imgList = nullptr;
    return s_imgList;
}

uint32_t Flags(const FrameMsgHdr* hdr) {
    // Only the low eight class flag bits count here. A sizing flag brings the title bar with it,
    // so 0x08 alone gets the same 30 unit top inset as 0x41. Read the flags through this function,
    // or sizable dialogs lose their title in that one place.
    uint32_t flags = hdr->classFlags & 0xFF;
    if (flags & (UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT))
        flags |= UI_DLG_TITLE;
    return flags;
}

uint32_t Tint(const FrameMsgHdr* hdr) {
    // The tint lives in the class slot as a packed ARGB value; a frame without a slot counts as
    // untinted.
    return hdr->param ? uint32_t(*hdr->param) : 0;
}

uint32_t BodyArt(uint32_t flags, uint32_t tint) {
    uint32_t sizing = flags & (UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT);
    if (!sizing)
        return ART_BODY;
    // Only the alpha byte decides whether there is a tint: 0x00FFFFFF counts as none, 0xBE000000
    // as one. The tinted art is shared by all three sizing modes, while a frame that cannot be
    // sized keeps ART_BODY even when tinted.
    if (tint >> 24)
        return ART_BODY_TINTED;
    if (sizing == UI_DLG_SIZE_WIDTH)
        return ART_BODY_WIDTH;
    return sizing == UI_DLG_SIZE_HEIGHT ? ART_BODY_HEIGHT : ART_BODY_BOTH;
}

// The close box relative to the frame's lower-left corner.
FrameRectF CloseBox(uint32_t flags, float w, float h) {
    // The box is 16 units square and y grows upward. On a 200 by 100 frame a titled box spans x
    // 176 to 192 and y 82 to 98; an untitled one spans 174 to 190 and 86 to 102, which reaches 2
    // units above the frame.
    bool titled = flags & UI_DLG_TITLE;
    float bx = titled ? -8.0f : -10.0f;
    float dy = titled ? -2.0f : 2.0f;
    return {w + bx - 16, h + dy - 16, w + bx, h + dy};
}

// The order is left, bottom, right, top. With title and close box but not thin, the top is 3 + 7 +
// 20 = 30. A close box without a title replaces the top inset with 16, whether the frame is thin
// or not.
void DlgInsets(uint32_t flags, float* out) {
    float insets[4] = {9, 10, 9, 3};
    if (!(flags & UI_DLG_THIN)) {
        insets[0] += 5, insets[1] += 6, insets[2] += 5, insets[3] += 7;
    }
    if (flags & UI_DLG_TITLE)
        insets[3] += 20;
    else if (flags & UI_DLG_CLOSE)
        insets[3] = 16;
    for (int i = 0; i < 4; ++i)
        out[i] = insets[i];
}

// Coordinates are relative to the lower-left corner. When no region matches, the result is left as
// the caller set it.
void HitTest(uint32_t flags, const FrameHitTestMsg* msg) {
    float x = msg->x, y = msg->y, w = msg->width, h = msg->height;
    uint32_t sizing = flags & (UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT);
    // The grip is the lower right corner, 28 wide and 24 high. On a frame 200 wide, x 172 is
    // inside and 171 is not.
    if (sizing && x >= w - 28 && x < w && y >= 0 && y < 24) {
        *msg->result = sizing == UI_DLG_SIZE_WIDTH    ? UI_HIT_SIZE_WIDTH
                       : sizing == UI_DLG_SIZE_HEIGHT ? UI_HIT_SIZE_HEIGHT
                                                      : UI_HIT_SIZE_BOTH;
        return;
    }
    if (flags & UI_DLG_CLOSE) {
        // The close box must be tested before the title bar: on a titled frame 100 high it covers
        // y 82 to 98, inside the bar's 80 to 100, and would otherwise report a move.
        FrameRectF box = CloseBox(flags, w, h);
        if (x >= box.x1 && x < box.x2 && y >= box.y1 && y < box.y2) {
            *msg->result = UI_HIT_CLOSE;
            return;
        }
    }
    if ((flags & UI_DLG_TITLE) && x >= 0 && x < w && y >= h - 20 && y < h)
        *msg->result = UI_HIT_MOVE;
}

void PaintTitled(uint32_t frameId, uint32_t flags, uint32_t tint, const FramePaintMsg* paint,
                 const FrameRectF& r) {
    // The rectangle was grown 12 units above the frame, so a 32 unit strip ends 20 below the
    // frame's top, the same height that HitTest treats as the title bar.
    FrameRectF body = {r.x1, r.y1, r.x2, r.y2 - 32};
    if (paint->layers & 2)
        UiCtlAddNineSlice(frameId, {r.x1, r.y2 - 32, r.x2, r.y2}, ART_TITLE, ART_STRIP, 1);
    // The fill goes to layer 0, beneath the art in layer 1, and is pulled in by 10 at the sides
    // and 14 at the bottom to stay within the borders. Bit n of paint->layers asks for layer n.
    if ((paint->layers & 1) && (tint >> 24))
        CtlAddColorRect(frameId, {body.x1 + 10, body.y1 + 14, body.x2 - 10, body.y2}, tint, 0,
                        nullptr);
    if (paint->layers & 2)
        UiCtlAddNineSlice(frameId, body, BodyArt(flags, tint), ART_DIALOG, 1);
}

void PaintTitle(uint32_t frameId, uint32_t flags, const FramePaintMsg* paint) {
    const char16_t* title = FrameGetTitle(frameId);
    const char16_t* hotkey = FrameGetHotkey(frameId);
    char16_t text[TITLE_CHARS];
    if (hotkey[0])
        StrPrintf(text, TITLE_CHARS, u"%s  [%s]", title, hotkey);
    else
        StrCopy(text, title, TITLE_CHARS);
    const FrameRectF& f = paint->frame;
    // The close box begins 24 units from the right edge, so stopping the text at 28 leaves a gap
    // of 4.
    float right = f.x2 - ((flags & UI_DLG_CLOSE) ? 28 : 16);
    FrameRectF rect = {f.x1 + 16, f.y2 - 20, right, f.y2};
    FrameAddText(frameId, text, -1, &rect, 20, 1, 64, TITLE_COLOR, nullptr, nullptr, 3);
}

void Paint(const FrameMsgHdr* hdr, const FramePaintMsg* paint) {
    uint32_t frameId = hdr->frameId;
    uint32_t flags = Flags(hdr);
    const FrameRectF& f = paint->frame;
    // The art overhangs the frame by 3 at each side, 5 below and 12 above. PaintTitled depends on
    // that 12 when it splits off the strip.
    FrameRectF r = {f.x1 - 3, f.y1 - 5, f.x2 + 3, f.y2 + 12};
    if (flags & UI_DLG_TITLE) {
        PaintTitled(frameId, flags, Tint(hdr), paint, r);
    } else if (paint->layers & 2) {
        bool faded = flags & UI_DLG_TRANSLUCENT;
        HandleRec* model = nullptr;
        // The model handle is requested only for a translucent frame; otherwise it stays null.
        UiCtlAddNineSlice(frameId, r, ART_PLAIN, ART_DIALOG, 1, faded ? &model : nullptr);
        UiCtlFadeModel(model, 0x50);
    }
    if ((flags & UI_DLG_TITLE) && (paint->layers & 8))
        PaintTitle(frameId, flags, paint);
    if ((flags & UI_DLG_CLOSE) && (paint->layers & 4)) {
        // CloseBox works from the lower-left corner, so the result is moved by the frame's origin.
        // Sharing it with HitTest keeps the drawn box and the clickable box the same.
        FrameRectF box = CloseBox(flags, f.x2 - f.x1, f.y2 - f.y1);
        box = {box.x1 + f.x1, box.y1 + f.y1, box.x2 + f.x1, box.y2 + f.y1};
        FrameAddImage(frameId, &box, CloseList(), UiCtlNcCloseImage(frameId), 2, nullptr);
    }
}

void OnPrefChanged(const FrameMsgHdr* hdr, const PrefMsgChange* change) {
    if (change->pref != UI_PREF_FLAG_WINDOW_DISABLE_CLOSE)
        return;
    uint32_t flags = Flags(hdr);
    // The preference's new value is not taken from the message; the update reads it again itself.
    UiCtlDlgUpdateCloseKey(hdr->frameId, flags & UI_DLG_CLOSE, !(flags & UI_DLG_NO_ESCAPE));
}

// Messages answered here alone; false for those that go on down the chain too.
bool Answer(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_NONCLIENT_INSETS:
        DlgInsets(Flags(hdr), static_cast<float*>(out));
        return true;
    case FRAME_MSG_HIT_FRAME:
        HitTest(Flags(hdr), static_cast<const FrameHitTestMsg*>(arg));
        return true;
    default:
        return false;
    }
}

void DlgHandle(const FrameMsgHdr* hdr, const void* arg) {
    uint32_t frameId = hdr->frameId;
    uint32_t flags = Flags(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The key is set up for the current preference, and the registration below lets later
        // changes of it reach OnPrefChanged while the dialog is open.
        UiCtlDlgUpdateCloseKey(frameId, flags & UI_DLG_CLOSE, !(flags & UI_DLG_NO_ESCAPE));
        FrameRegisterMsg(frameId, PREF_MSG_FLAG_CHANGED);
        break;
    case PREF_MSG_FLAG_CHANGED:
        OnPrefChanged(hdr, static_cast<const PrefMsgChange*>(arg));
        break;
    case FRAME_MSG_KEY_DOWN:
        // No flag or preference is consulted here. UiCtlDlgUpdateCloseKey controls Escape by
        // registering the key or not.
        if (static_cast<const FrameKeyMsg*>(arg)->key == CTL_KEY_ESCAPE)
            FrameClose(frameId);
        break;
    case FRAME_MSG_NONCLIENT: {
        const FrameNonClientMsg* nc = static_cast<const FrameNonClientMsg*>(arg);
        // The new mouse state is noted before the repaint is requested, since Paint picks the
        // close image from it. Mask 4 limits the repaint to the close box layer.
        UiCtlNcNote(frameId, nc);
        if (nc->changed & (1u << UI_HIT_CLOSE))
            FrameInvalidateLayers(frameId, 4);
        break;
    }
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_RESIZE_END:
        if (!(flags & UI_DLG_NO_PLACE_NOTICE)) {
            uint32_t id = frameId;
            // The argument points at a local, so a receiver must copy the id during the broadcast.
            FrameBroadcastMsg(UI_MSG_WINDOW_PLACED, &id, nullptr);
        }
        break;
    case UI_MSG_SET_COLOR: {
        uint32_t color = *static_cast<const uint32_t*>(arg);
        // Sending the current colour again costs no repaint. A new one redraws the whole frame,
        // because the tint can change both the fill and the body art.
        if (hdr->param && color != *hdr->param) {
            *hdr->param = color;
            FrameInvalidate(frameId);
        }
        break;
    }
    case FRAME_MSG_PAINT:
        Paint(hdr, static_cast<const FramePaintMsg*>(arg));
        break;
    }
}

} // namespace

uint32_t UiCtlDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        UiCtlImageListOpen(&CloseList(), "!s_imgList", 0, {16, 16}, {64, 16}, ART_CLOSE, 3);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&CloseList());
        return 0;
    case FRAME_MSG_BASE_QUERY:
        return 0;
    }
    // Insets and hit tests end here, so classes further down do not see them. Everything else is
    // handled first and then passed on with the same arguments.
    if (Answer(hdr, arg, out))
        return 0;
    DlgHandle(hdr, arg);
    return FrameDefProc(hdr, arg, out);
}

void UiCtlDlgUpdateCloseKey(uint32_t frameId, bool closeBox, bool escapeAllowed) {
    // Each call works out the registration afresh and undoes it when any condition fails, so it
    // can be repeated after every change.
    if (closeBox && escapeAllowed && !PrefGetFlag(UI_PREF_FLAG_WINDOW_DISABLE_CLOSE))
        FrameRegisterKey(frameId, CTL_KEY_ESCAPE, 0);
    else
        FrameUnregisterKey(frameId, CTL_KEY_ESCAPE, 0);
}

void UiCtlDlgSetTint(uint32_t frameId, uint32_t argb) {
    // The frame must already carry the dialog class. A colour with zero alpha, such as 0, removes
    // the tint.
    ASSERTMSG(FrameHasClass(frameId, UiCtlDlgProc), "FrameHasClass(frame, UiCtlDlgProc)");
    FrameSendMsg(frameId, UI_MSG_SET_COLOR, &argb, nullptr);
}
