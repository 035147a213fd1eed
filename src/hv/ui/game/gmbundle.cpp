/*
 * Shows a drop button while the controlled character carries a bundle. The frame's state holds the
 * id on show, and BundleSet turns its changes into fades of the button. The id is read once at
 * creation and then follows the taken and dropped messages. A press only sends the drop request;
 * the button goes when the dropped message arrives.
 */
#include "hv/ui/game/gmbundle.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

constexpr uint32_t BUTTON_STYLE = 0x20380;
constexpr uint32_t NOTIFY_PRESSED = 6;

struct GmBundle {
    uint32_t frame = 0;
    uint32_t shown = 0; // the bundle id; 0: hidden
};

// Null before creation has stored the state and again after destruction has cleared it, so message
// handlers must check.
GmBundle* Get(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<GmBundle*>(*hdr->param) : nullptr;
}

void Fade(GmBundle* bundle, bool in) {
    const uint32_t button = FrameGetChild(bundle->frame, GM_BUNDLE_BUTTON);
    if (!button)
        return;
    // Enabling switches as the fade starts, so a button fading out is already disabled.
    FrameEnable(button, in);
    FrameFade(button, in ? 0 : 1, in ? 1 : 0, GM_BUNDLE_FADE, 0);
}

// Only a change between zero and nonzero fades: 0 to 12 fades in, 12 to 15 just stores the new id,
// 15 to 0 fades out.
void BundleSet(GmBundle* bundle, uint32_t id) {
    if (bundle->shown && !id)
        Fade(bundle, false);
    else if (!bundle->shown && id)
        Fade(bundle, true);
    bundle->shown = id;
}

void Create(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
    GmBundle* bundle = new GmBundle;
    *hdr->param = reinterpret_cast<uintptr_t>(bundle);
    bundle->frame = hdr->frameId;
    FrameSetMouseFlags(bundle->frame, 0, ~0u);
    const uint32_t button =
        FrameCreate(bundle->frame, BUTTON_STYLE, GM_BUNDLE_BUTTON, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(GM_TEXT_DROP_BUNDLE)), nullptr);
    if (button) {
        // Starts disabled and transparent to match a shown id of 0; the first nonzero id then
        // fades it in.
        FrameEnable(button, 0);
        FrameSetOpacity(button, 0);
    }
    // Covers a bundle taken before this frame existed. It must follow the button's creation, since
    // Fade looks the button up and does nothing without it.
    BundleSet(bundle, CharCliAgentGetBundle(CharCliAgentGetControlled()));
    FrameRegisterMsg(bundle->frame, UI_MSG_CHAR_BUNDLE_TAKEN);
    FrameRegisterMsg(bundle->frame, UI_MSG_CHAR_BUNDLE_DROPPED);
}

// The first word is the agent id. Zero is refused so that it cannot match when no agent is
// controlled.
bool IsControlled(const void* arg) {
    const auto* words = static_cast<const uint32_t*>(arg);
    return words && words[0] && words[0] == CharCliAgentGetControlled();
}

} // namespace

uint32_t GmBundleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_DESTROY:
        delete Get(hdr);
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if (note->childCode == GM_BUNDLE_BUTTON && note->notifyId == NOTIFY_PRESSED)
            CharCliDropBundle();
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
        const uint32_t button = FrameGetChild(hdr->frameId, GM_BUNDLE_BUTTON);
        // Takes at least the offered width but only the button's height: 200 available and an 80
        // by 24 button give 200 by 24. Without a button the height is 0.
        const FramePoint size = button ? FrameMeasure(button, {0, 0}) : FramePoint{0, 0};
        *measure->desired = {std::max(measure->availWidth, size.x), size.y};
        return 0;
    }
    case UI_MSG_CHAR_BUNDLE_TAKEN:
        if (GmBundle* bundle = Get(hdr); bundle && IsControlled(arg))
            BundleSet(bundle, static_cast<const uint32_t*>(arg)[1]);
        return 0;
    case UI_MSG_CHAR_BUNDLE_DROPPED:
        if (GmBundle* bundle = Get(hdr); bundle && IsControlled(arg) && bundle->shown)
            BundleSet(bundle, 0);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
