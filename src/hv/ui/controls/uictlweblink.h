// The web link entry of the interface shell is not built yet. This stand-in keeps what its
// owner gives it and answers as the control does: its label (coded, where the control answers
// the decoded one), its link, and the page's availability (available once a link is set,
// notification 6 when that changes). It draws nothing and a click opens no page.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

// Messages (a link replaces the one before).
constexpr uint32_t UI_CTL_WEB_LINK_MSG_URL = 70;     // arg: URL id 1..51
constexpr uint32_t UI_CTL_WEB_LINK_MSG_QUEST = 71;   // arg: quest id
constexpr uint32_t UI_CTL_WEB_LINK_MSG_GUILD = 72;   // arg: guild name
constexpr uint32_t UI_CTL_WEB_LINK_MSG_MISSION = 73; // arg: const uint32_t[2] {mission, map kind}
constexpr uint32_t UI_CTL_WEB_LINK_MSG_SKILL = 74;   // arg: skill id
constexpr uint32_t UI_CTL_WEB_LINK_MSG_PROFESSION = 75;   // arg: profession below 11
constexpr uint32_t UI_CTL_WEB_LINK_MSG_GET_LABEL = 76;    // out: std::u16string*
constexpr uint32_t UI_CTL_WEB_LINK_MSG_IS_AVAILABLE = 77; // out: uint32_t*
constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_LABEL = 78;    // arg: coded text
constexpr uint32_t UI_CTL_WEB_LINK_NOTIFY_AVAILABLE = 6;  // param1: available
constexpr uint32_t UI_CTL_WEB_LINK_NOTIFY_TEXT = 7;       // forwarded from its text

// What an entry holds, for its owners' tests.
struct UiCtlWebLinkState {
    uint32_t linkMsg = 0; // the message that set the link; 0: none
    uint32_t value[2] = {};
    std::u16string name; // a guild's
    std::u16string label;
};

// clang-format off
uint32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, const void* arg, void* out);
const UiCtlWebLinkState* UiCtlWebLinkGetState(uint32_t frameId); // null: no such entry
// clang-format on
