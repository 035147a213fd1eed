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

uint32_t DeckBuilderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The deck builder");
}

uint32_t GmDyeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The dye window");
}

uint32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The hair style window");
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

uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX) {
        const uintptr_t value = hdr->msgId == 71 && arg ? *static_cast<const uint32_t*>(arg)
                                                        : reinterpret_cast<uintptr_t>(arg);
        GmAbsentRecord("GmAgentNameProc(" + std::to_string(hdr->msgId) + "," +
                       std::to_string(value) + ")");
        return 0;
    }
    return UiAbsentScreenProc(hdr, arg, out, "The agent name");
}

void CharCliRequestTrade(uint32_t agent) {
    GmAbsentRecord("CharCliRequestTrade(" + std::to_string(agent) + ")");
}

// Game dialogs I.

uint32_t GmCtlNameProfProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The name and profession control");
}

uint32_t VendorPrefForHint(uint32_t value) {
    GmAbsentRecord("VendorPrefForHint(" + std::to_string(value) + ")");
    return 93;
}

// Game view III.

void GmHairPickerPlaceIcons(const uint32_t*, uint32_t count, const FrameLayoutMsg*) {
    Record("GmHairPickerPlaceIcons", {count});
}

void GmHairPickerMeasureIcons(const uint32_t*, uint32_t count, const FrameMeasureMsg*) {
    Record("GmHairPickerMeasureIcons", {count});
}
