// The game button: the engine button with the game's art, check images and label colours.
// It keeps no instance; its class flags choose the compact look and a minimum width.
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlint.h"

namespace {

// Answers the messages that shape the game's look and passes the rest on through FrameDefProc.
// Drawing, insets and label colour read the enabled, pushed and checked state from the frame each
// time, so nothing is stored per button. The check image list is shared by the buttons: class
// start must open it before a mark is drawn, and class shutdown closes it.
constexpr uint32_t ART_CHECKS = 134699;
constexpr uint32_t COLOR_DIMMED = 0xFFA0A0A0;
constexpr uint32_t COLOR_LABEL = 0xFFFFFFFF;

HFrameImageList& CheckList() {
    static HFrameImageList s_btnCheckImageList = nullptr;
    return s_btnCheckImageList;
}

struct Look {
    uint32_t disabled;
    uint32_t down;
    uint32_t normal;
};

constexpr Look LOOK_COMPACT = {134707, 134708, 134709};
constexpr Look LOOK_ALT = {134703, 195338, 134702};
constexpr Look LOOK_PLAIN = {134703, 134704, 134705};

// Checked counts as down, so a checked button keeps the pressed art and insets after it is let go.
bool IsDown(uint32_t frameId) {
    return CtlBtnIsChecked(frameId) || CtlBtnIsPushed(frameId);
}

uint32_t BackgroundArt(const FrameMsgHdr* hdr) {
    // UI_BTN_COMPACT wins over UI_BTN_STYLE_ALT_LOOK when both are set.
    const Look& look = (hdr->classFlags & UI_BTN_COMPACT)      ? LOOK_COMPACT
                       : (hdr->styles & UI_BTN_STYLE_ALT_LOOK) ? LOOK_ALT
                                                               : LOOK_PLAIN;
    if (!FrameIsEnabled(hdr->frameId))
        return look.disabled;
    return IsDown(hdr->frameId) ? look.down : look.normal;
}

} // namespace

// Unchecked images are 0 idle, 1 pushed and 5 disabled; checked ones are 2, 3 and 4. Disabled is
// tested first, so a disabled, checked button gives 4 whether or not it is pushed.
uint32_t UiCtlBtnCheckImage(uint32_t frameId) {
    bool checked = CtlBtnIsChecked(frameId);
    if (!FrameIsEnabled(frameId))
        return checked ? 4 : 5;
    if (CtlBtnIsPushed(frameId))
        return checked ? 3 : 1;
    return checked ? 2 : 0;
}

namespace {

void DrawElement(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    if (msg->element == 1) {
        FrameAddImage(hdr->frameId, &msg->rect, CheckList(), UiCtlBtnCheckImage(hdr->frameId),
                      msg->layer, msg->model);
        return;
    }
    // A button that shows a mark gets neither background nor hover overlay, and Insets gives it
    // zeros to match.
    if (!(hdr->styles & CTL_BTN_STYLE_NO_MARK))
        return;
    UiCtlAddNineSlice(hdr->frameId, msg->rect, BackgroundArt(hdr), UI_ART_32, msg->layer);
    if (FrameIsUnderMouse(hdr->frameId))
        UiCtlAddHoverOverlay(hdr->frameId, msg->rect, msg->layer);
}

void Insets(const FrameMsgHdr* hdr, float* out) {
    static const float s_compact[2][4] = {{6, 5, 8, 6}, {6, 4, 8, 7}};
    // Row 0 is for up, row 1 for down. Entries 0 and 2 add up to 20 in both rows, as do 1 and 3,
    // so pressing shifts the content by one without changing its room.
    static const float s_plain[2][4] = {{10, 11, 10, 9}, {11, 10, 9, 10}};
    for (int i = 0; i < 4; ++i)
        out[i] = 0;
    if (!(hdr->styles & CTL_BTN_STYLE_NO_MARK))
        return;
    const float(*table)[4] = (hdr->classFlags & UI_BTN_COMPACT) ? s_compact : s_plain;
    const float* insets = table[IsDown(hdr->frameId) ? 1 : 0];
    for (int i = 0; i < 4; ++i)
        out[i] = insets[i];
}

void Measure(const FrameMsgHdr* hdr, const FrameMeasureMsg* msg) {
    // With both flags set, 100 wins. The width is only raised: 80 becomes 100, while 130 stays.
    float minimum = (hdr->classFlags & UI_BTN_MIN_WIDTH_100)   ? 100
                    : (hdr->classFlags & UI_BTN_MIN_WIDTH_120) ? 120
                                                               : 0;
    if (msg->desired->x < minimum)
        msg->desired->x = minimum;
}

void DrawLabel(uint32_t frameId, const FrameTextMsg* msg) {
    // Bit 0 of value3 dims the label even on an enabled button.
    bool dimmed = !FrameIsEnabled(frameId) || (msg->value3 & 1);
    FrameAddText(frameId, msg->text, msg->count, &msg->rect, msg->layoutFlags,
                 FRAME_TEXT_STYLE_DEFAULT, msg->effects | 0x40, dimmed ? COLOR_DIMMED : COLOR_LABEL,
                 static_cast<FrameTextLayoutParams*>(msg->params),
                 static_cast<FrameModelList*>(msg->models), 6);
}

} // namespace

uint32_t UiCtlBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_START:
        // Six images, each 21 wide, take 126 of the art's 128.
        UiCtlImageListOpen(&CheckList(), "!s_btnCheckImageList", 17, {21, 21}, {128, 32},
                           ART_CHECKS, 6);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&CheckList());
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        if (msg->element > 1)
            break;
        DrawElement(hdr, msg);
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        Insets(hdr, static_cast<float*>(out));
        return 0;
    case FRAME_MSG_MEASURE: {
        // The base must run first, since Measure corrects the width it leaves in desired.
        uint32_t result = FrameDefProc(hdr, arg, out);
        Measure(hdr, static_cast<const FrameMeasureMsg*>(arg));
        return result;
    }
    case CTL_BTN_MSG_DRAW_LABEL:
        DrawLabel(hdr->frameId, static_cast<const FrameTextMsg*>(arg));
        return 0;
    case CTL_BTN_MSG_MARK_METRICS:
        *static_cast<CtlBtnMarkMetrics*>(out) = {18, 18, 4};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
