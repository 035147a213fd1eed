/*
 * Shows a button for dropping the bundle the controlled agent carries. The current bundle is read
 * once at creation, and after that two broadcasts, taken and dropped, keep the stored id up to
 * date. A change between none and some fades the button. Pressing it only asks for the drop; the
 * button goes away when the dropped message arrives.
 */
#include "hv/ui/game/hud/gmbundle.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/core/gmconst.h"

namespace {

constexpr uint32_t BUNDLE_BUTTON_STYLE = 0x20380;

// The bundle button fades in while the controlled agent carries a bundle.
class GmBundle : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const uint32_t button =
            FrameCreate(m_frameId, BUNDLE_BUTTON_STYLE, GM_BUNDLE_BUTTON, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(GM_TEXT_DROP_BUNDLE)), nullptr);
        if (button) {
            // Disabled and fully transparent to start with, which matches a stored id of 0.
            FrameEnable(button, 0);
            FrameSetOpacity(button, 0);
        }
        // Must follow the button's creation, as the fade looks the child up. An agent already
        // carrying a bundle gets the button faded in here.
        Set(CharCliAgentGetBundle(CharCliAgentGetControlled()));
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_BUNDLE_TAKEN);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_BUNDLE_DROPPED);
    }
    bool OnMeasure(const FrameMeasureMsg* measure) {
        const uint32_t button = Child(GM_BUNDLE_BUTTON);
        // The width is the larger of the space and the button, the height the button's own, or 0
        // without a button.
        const FramePoint size = button ? FrameMeasure(button, {0, 0}) : FramePoint{0, 0};
        *measure->desired = {std::max(measure->availWidth, size.x), size.y};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            if (note->childCode == GM_BUNDLE_BUTTON && note->notifyId == NOTIFY_PRESSED)
                CharCliDropBundle();
            break;
        }
        case UI_MSG_CHAR_BUNDLE_TAKEN:
            if (IsControlled(arg))
                Set(static_cast<const uint32_t*>(arg)[1]);
            break;
        case UI_MSG_CHAR_BUNDLE_DROPPED:
            // Skipped when no bundle is shown, as there is nothing to fade out.
            if (IsControlled(arg) && m_shown)
                Set(0);
            break;
        default:
            // Messages not handled here are left to the default handling.
            return false;
        }
        *result = 0;
        return true;
    }

private:
    static bool IsControlled(const void* arg) {
        const auto* words = static_cast<const uint32_t*>(arg);
        // An id of 0 is refused first, or it would match when no agent is controlled.
        return words && words[0] && words[0] == CharCliAgentGetControlled();
    }
    void Fade(bool in) {
        const uint32_t button = Child(GM_BUNDLE_BUTTON);
        if (!button)
            return;
        // Takes effect at once while the opacity is still moving, so a button that is fading out
        // can no longer be pressed.
        FrameEnable(button, in);
        FrameFade(button, in ? 0 : 1, in ? 1 : 0, GM_BUNDLE_FADE, 0);
    }
    void Set(uint32_t id) {
        // Compares with the old id before storing the new one. Going from bundle 5 to 9 only
        // replaces the id, and the button stays without a second fade.
        if (m_shown && !id)
            Fade(false);
        else if (!m_shown && id)
            Fade(true);
        m_shown = id;
    }

    uint32_t m_shown = 0; // the bundle id; 0: hidden
};

} // namespace

uint32_t GmBundleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmBundle>(hdr, arg, out);
}
