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

std::map<uint32_t, GmAbsentSkillList>& SkillLists() {
    static std::map<uint32_t, GmAbsentSkillList> lists;
    return lists;
}

} // namespace

void GmHairPickerPlaceIcons(const uint32_t*, uint32_t count, const FrameLayoutMsg*) {
    Record("GmHairPickerPlaceIcons", {count});
}

void GmHairPickerMeasureIcons(const uint32_t*, uint32_t count, const FrameMeasureMsg*) {
    Record("GmHairPickerMeasureIcons", {count});
}

uint32_t GmCtlSkillListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    if (hdr->msgId == FRAME_MSG_CREATE)
        SkillLists()[hdr->frameId] = {};
    if (hdr->msgId == FRAME_MSG_DESTROY)
        SkillLists().erase(hdr->frameId);
    if (hdr->msgId < FRAME_MSG_EX)
        return UiAbsentScreenProc(hdr, arg, out, "The skill list");
    GmAbsentSkillList& list = SkillLists()[hdr->frameId];
    const auto find = [&list](uint32_t skill) {
        return std::find_if(list.entries.begin(), list.entries.end(),
                            [skill](const auto& entry) { return entry.first == skill; });
    };
    switch (hdr->msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
        list.entries.clear();
        list.selected = 0;
        break;
    case GM_CTL_SKILL_LIST_MSG_ADD: {
        const auto* entry = static_cast<const uint32_t*>(arg);
        list.entries.emplace_back(entry[0], entry[1]);
        break;
    }
    case GM_CTL_SKILL_LIST_MSG_REMOVE:
        if (const auto it = find(value); it != list.entries.end())
            list.entries.erase(it);
        if (list.selected == value)
            list.selected = 0;
        break;
    case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
        *static_cast<uint32_t*>(out) = list.entries.empty();
        break;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION: {
        auto* selection = static_cast<uint32_t*>(out);
        const auto it = find(list.selected);
        selection[0] = it == list.entries.end() ? 0 : it->first;
        selection[1] = it == list.entries.end() ? 0 : it->second;
        break;
    }
    case GM_CTL_SKILL_LIST_MSG_SELECT:
        list.selected = find(value) == list.entries.end() ? 0 : value;
        break;
    case GM_CTL_SKILL_LIST_MSG_AGENT:
        list.agent = value;
        break;
    case GM_CTL_SKILL_LIST_MSG_TITLE:
        list.title = arg ? static_cast<const char16_t*>(arg) : u"";
        break;
    default:
        Record("GmCtlSkillListProc", {hdr->msgId, value});
        break;
    }
    return 0;
}

const GmAbsentSkillList* GmAbsentSkillListGet(uint32_t frameId) {
    const auto it = SkillLists().find(frameId);
    return it == SkillLists().end() ? nullptr : &it->second;
}
