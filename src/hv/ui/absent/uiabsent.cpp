#include "hv/ui/absent/uiabsent.h"

#include "base/rtl/log.h"

#include <set>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t DECLINE_TIMER = 0;

// Every frame of a missing screen comes here: the name asked last is answered at once, and a
// name seen before is found without making a string of it.
void NoteOnce(const char* name) {
    static std::set<std::string, std::less<>> s_noted;
    static const char* s_last = nullptr;
    if (name == s_last)
        return;
    s_last = name;
    if (s_noted.find(std::string_view(name)) != s_noted.end())
        return;
    s_noted.emplace(name);
    LogMsgA(1, "%s is not available in this build.", name);
}

uint32_t Common(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name, bool dialog,
                uint32_t declineId = UI_ABSENT_NOTIFY_DECLINE) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        NoteOnce(name);
        // It draws nothing, so the mouse reaches whatever lies behind it.
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        if (dialog)
            FrameSetTimer(hdr->frameId, DECLINE_TIMER, 0.0f);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_TIMER: {
        const uint32_t frameId = hdr->frameId;
        if (!dialog || static_cast<const FrameMsgTimer*>(arg)->code != DECLINE_TIMER)
            return FrameDefProc(hdr, arg, out);
        FrameNotify(frameId, declineId, 0, 0);
        // The parent may have destroyed it while it answered.
        if (FrameIsValid(frameId) && !FrameIsDestroying(frameId))
            FrameDestroy(frameId);
        return 0;
    }
    default:
        // Own messages (70 and up) are queries and commands of the missing screen: the
        // sender's preset output stands.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000)
            return 0;
        return FrameDefProc(hdr, arg, out);
    }
}

} // namespace

uint32_t UiAbsentScreenProc(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name) {
    return Common(hdr, arg, out, name, false);
}

uint32_t UiAbsentDialogProc(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name) {
    return Common(hdr, arg, out, name, true);
}

uint32_t UiAbsentDialogNotifyProc(const FrameMsgHdr* hdr, const void* arg, void* out,
                                  const char* name, uint32_t declineId) {
    return Common(hdr, arg, out, name, true, declineId);
}
