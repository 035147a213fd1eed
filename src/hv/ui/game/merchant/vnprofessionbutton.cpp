// The profession button: a square image button standing for one profession, in the radio
// groups of the trader and unlock pages. The profession lives in the button's class slot.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "hv/const/constchar.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

constexpr uint32_t ART_BACKGROUND = 152638;
// VnProfessionButtonImageBase gives the even numbers from 0 to 20, so 22 images leave two for
// every base.
constexpr uint32_t BACKGROUND_IMAGES = 22;

// One list is shared by the buttons of this class. It is null until class start has loaded it and
// again after class shutdown.
HFrameImageList& Backgrounds() {
    static HFrameImageList s_list = nullptr;
    return s_list;
}

// Returns a reference into the frame's slot, so an assignment to the result stores the number
// there directly and there is no object to free.
uintptr_t& Profession(const FrameMsgHdr* hdr) {
    return *hdr->param;
}

void ShowProfession(const FrameMsgHdr* hdr) {
    if (Backgrounds())
        FrameSendMsg(hdr->frameId, CTL_BTN_MSG_SET_IMAGE_INDEX,
                     reinterpret_cast<const void*>(
                         uintptr_t(VnProfessionButtonImageBase(uint32_t(Profession(hdr))))),
                     nullptr);
}

} // namespace

// The images do not follow the order of the profession numbers: 3 gives 10 but 4 gives 8, and 9
// gives 18 but 10 gives 16. 0 and CHAR_PROFESSIONS, the value a new button starts with, share 20.
// Other numbers trip the assertion.
uint32_t VnProfessionButtonImageBase(uint32_t profession) {
    switch (profession) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 10;
    case 4:
        return 8;
    case 5:
        return 4;
    case 6:
        return 6;
    case 7:
        return 12;
    case 8:
        return 14;
    case 9:
        return 18;
    case 10:
        return 16;
    case 0:
    case CHAR_PROFESSIONS:
        return 20;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_profession'");
        return 20;
    }
}

uint32_t VnProfessionButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_START: {
        Backgrounds() =
            UiCtlImageListLoad(0, 7, 18, {32, 32}, {256, 128}, ART_BACKGROUND, BACKGROUND_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(Backgrounds());
        // Cleared after closing because the null checks in ShowProfession and at creation are what
        // keep a closed handle from being sent to a button.
        Backgrounds() = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        Profession(hdr) = CHAR_PROFESSIONS;
        // The list goes to the button before ShowProfession sends an index into it.
        if (Backgrounds())
            FrameSendMsg(hdr->frameId, CTL_BTN_MSG_SET_IMAGE_LIST, Backgrounds(), nullptr);
        ShowProfession(hdr);
        return FrameDefProc(hdr, arg, out);
    case CTL_BTN_MSG_MARK_METRICS:
        ASSERTMSG(out, "metrics");
        *static_cast<CtlBtnMarkMetrics*>(out) = {BUTTON_SIZE, BUTTON_SIZE, 0};
        return 0;
    case VN_PROFESSION_MSG_GET:
        ASSERTMSG(out, "profession");
        *static_cast<uint32_t*>(out) = uint32_t(Profession(hdr));
        return 0;
    case VN_PROFESSION_MSG_SET: {
        // The check comes before the store, so a number stopped by the assertion does not replace
        // the profession in the slot.
        const auto profession = reinterpret_cast<uintptr_t>(arg);
        VnProfessionButtonImageBase(uint32_t(profession)); // refuses what has no image
        Profession(hdr) = profession;
        ShowProfession(hdr);
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
