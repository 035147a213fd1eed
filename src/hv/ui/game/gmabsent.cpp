#include "hv/ui/game/gmabsent.h"

#include <algorithm>
#include <map>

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

// Frame.
namespace {

void RecordCall(const char* name) {
    GmAbsentRecord(name);
}

void RecordCall(const char* name, uint32_t a, uint32_t b) {
    GmAbsentRecord(std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
}

} // namespace

void SkillListContextClear() {
    RecordCall("SkillListContextClear()");
}

void SkillListContextRefreshAll() {
    RecordCall("SkillListContextRefreshAll()");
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

uint32_t Attributes(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The attributes window");
}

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

// Events.

void SkillListContextAttributeChanged(uint32_t agent, uint32_t attribute) {
    GmAbsentRecord("SkillListContextAttributeChanged(" + std::to_string(agent) + ", " +
                   std::to_string(attribute) + ")");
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

uint32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The quest-complete window");
}

uint32_t VendorPrefForHint(uint32_t value) {
    GmAbsentRecord("VendorPrefForHint(" + std::to_string(value) + ")");
    return 93;
}

// Game view III.

namespace {

struct AbsentSkillList {
    std::vector<uint32_t> skills;
    uint32_t position = 0;
};

std::map<uint32_t, AbsentSkillList>& SkillLists() {
    static std::map<uint32_t, AbsentSkillList> s_lists;
    return s_lists;
}

} // namespace

uint32_t GmCtlSkillListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_DESTROY)
        SkillLists().erase(frame);
    if (hdr->msgId < FRAME_MSG_EX)
        return UiAbsentScreenProc(hdr, arg, out, "The skill list");
    AbsentSkillList& list = SkillLists()[frame];
    const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    uint32_t recorded = uint32_t(value);
    switch (hdr->msgId) {
    case 70:
        list.skills.clear();
        break;
    case 71:
        recorded = arg ? static_cast<const uint32_t*>(arg)[0] : 0;
        list.skills.push_back(recorded);
        break;
    case 72: {
        auto it = std::find(list.skills.begin(), list.skills.end(), uint32_t(value));
        if (it != list.skills.end())
            list.skills.erase(it);
        break;
    }
    case 73:
        if (out)
            *static_cast<uint32_t*>(out) = list.skills.empty() ? 1 : 0;
        break;
    case 74:
        if (out)
            *static_cast<uint32_t*>(out) = list.position;
        break;
    case 76:
        list.position = uint32_t(value);
        break;
    case 80:
        recorded = 0; // a coded title
        break;
    default:
        break;
    }
    GmAbsentRecord("GmCtlSkillListProc(" + std::to_string(hdr->msgId) + "," +
                   std::to_string(recorded) + ")");
    return 0;
}

std::vector<uint32_t> GmCtlSkillListAbsentSkills(uint32_t frame) {
    auto it = SkillLists().find(frame);
    return it == SkillLists().end() ? std::vector<uint32_t>() : it->second.skills;
}

uint32_t AttribListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX) {
        GmAbsentRecord("AttribListProc(" + std::to_string(hdr->msgId) + "," +
                       std::to_string(reinterpret_cast<uintptr_t>(arg)) + ")");
        return 0;
    }
    return UiAbsentScreenProc(hdr, arg, out, "The attribute list");
}
