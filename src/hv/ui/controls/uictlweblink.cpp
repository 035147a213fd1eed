#include "hv/ui/controls/uictlweblink.h"

#include <map>

#include "hv/ui/absent/uiabsent.h"

namespace {

std::map<uint32_t, UiCtlWebLinkState>& Entries() {
    static std::map<uint32_t, UiCtlWebLinkState> entries;
    return entries;
}

void SetLink(uint32_t frameId, UiCtlWebLinkState* state, uint32_t msg, const void* arg) {
    const bool was = state->linkMsg != 0;
    state->linkMsg = msg;
    state->name.clear();
    state->value[0] = state->value[1] = 0;
    if (msg == UI_CTL_WEB_LINK_MSG_GUILD) {
        state->name = arg ? static_cast<const char16_t*>(arg) : u"";
    } else if (msg == UI_CTL_WEB_LINK_MSG_MISSION) {
        const auto* pair = static_cast<const uint32_t*>(arg);
        state->value[0] = pair ? pair[0] : 0;
        state->value[1] = pair ? pair[1] : 0;
    } else {
        state->value[0] = uint32_t(reinterpret_cast<uintptr_t>(arg));
    }
    if (!was)
        FrameNotify(frameId, UI_CTL_WEB_LINK_NOTIFY_AVAILABLE, 1, 0);
}

} // namespace

uint32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Entries()[frameId] = {};
        break;
    case FRAME_MSG_DESTROY:
        Entries().erase(frameId);
        break;
    default:
        break;
    }
    if (hdr->msgId < FRAME_MSG_EX)
        return UiAbsentScreenProc(hdr, arg, out, "The web link");
    UiCtlWebLinkState& state = Entries()[frameId];
    switch (hdr->msgId) {
    case UI_CTL_WEB_LINK_MSG_URL:
    case UI_CTL_WEB_LINK_MSG_QUEST:
    case UI_CTL_WEB_LINK_MSG_GUILD:
    case UI_CTL_WEB_LINK_MSG_MISSION:
    case UI_CTL_WEB_LINK_MSG_SKILL:
    case UI_CTL_WEB_LINK_MSG_PROFESSION:
        SetLink(frameId, &state, hdr->msgId, arg);
        return 0;
    case UI_CTL_WEB_LINK_MSG_GET_LABEL:
        *static_cast<std::u16string*>(out) = state.label;
        return 0;
    case UI_CTL_WEB_LINK_MSG_IS_AVAILABLE:
        *static_cast<uint32_t*>(out) = state.linkMsg != 0;
        return 0;
    case UI_CTL_WEB_LINK_MSG_SET_LABEL:
        state.label = arg ? static_cast<const char16_t*>(arg) : u"";
        return 0;
    default:
        return 0;
    }
}

const UiCtlWebLinkState* UiCtlWebLinkGetState(uint32_t frameId) {
    const auto it = Entries().find(frameId);
    return it == Entries().end() ? nullptr : &it->second;
}
