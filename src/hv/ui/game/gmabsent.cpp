#include "hv/ui/game/gmabsent.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/game/gmviewinput.h"

std::vector<std::string>& GmAbsentCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void GmAbsentRecord(const std::string& call) {
    GmAbsentCalls().push_back(call);
}

// Dialogs.

namespace {

// It draws nothing of its own, but the dialog frame around it stays movable and closable.
uint32_t AbsentDialog(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name) {
    const uint32_t frameId = hdr->frameId;
    const uint32_t result = UiAbsentScreenProc(hdr, arg, out, name);
    if (hdr->msgId == FRAME_MSG_CREATE && FrameIsValid(frameId))
        FrameSetMouseFlags(frameId, FRAME_MOUSE_FLAGS_DEFAULT, 0);
    return result;
}

} // namespace

uint32_t FriendsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The friends list");
}

uint32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The help guide");
}

uint32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The mercenary roster");
}

uint32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The skill capture dialog");
}

uint32_t GmSkillPlaceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The skill placement dialog");
}

uint32_t GmSkillTomeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The skill tome");
}

// Input.
namespace {

std::string Args(std::initializer_list<uint32_t> values) {
    std::string text;
    for (uint32_t value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

void Record(const char* name, std::initializer_list<uint32_t> values = {}) {
    GmAbsentRecord(std::string(name) + "(" + Args(values) + ")");
}

} // namespace

uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The world map");
}

// Game view II.

uint32_t AvCharGetColorIndex(uint32_t agent) {
    GmAbsentRecord("AvCharGetColorIndex(" + std::to_string(agent) + ")");
    return 7;
}

void CharCliRequestTrade(uint32_t agent) {
    GmAbsentRecord("CharCliRequestTrade(" + std::to_string(agent) + ")");
}

uint32_t VendorPrefForHint(uint32_t value) {
    GmAbsentRecord("VendorPrefForHint(" + std::to_string(value) + ")");
    return 93;
}
