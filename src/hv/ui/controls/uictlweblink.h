// The web link: a text button that builds a web address from game data (a page id, a quest, a
// guild, a mission, a skill or a profession's skills), shows it as its tooltip and opens it on a
// click. The rule a reader must know: a link's value is checked where it is given; the address
// is built again from the stored value each time it is needed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

// Messages (a link replaces the one before).
constexpr uint32_t UI_CTL_WEB_LINK_MSG_URL = 70;     // arg: URL id 1..51
constexpr uint32_t UI_CTL_WEB_LINK_MSG_QUEST = 71;   // arg: quest id below 1440
constexpr uint32_t UI_CTL_WEB_LINK_MSG_GUILD = 72;   // arg: guild name, not empty
constexpr uint32_t UI_CTL_WEB_LINK_MSG_MISSION = 73; // arg: const uint32_t[2] {mission, map kind}
constexpr uint32_t UI_CTL_WEB_LINK_MSG_SKILL = 74;   // arg: skill id
constexpr uint32_t UI_CTL_WEB_LINK_MSG_PROFESSION = 75;   // arg: profession below 11
constexpr uint32_t UI_CTL_WEB_LINK_MSG_GET_LABEL = 76;    // out: std::u16string*, decoded
constexpr uint32_t UI_CTL_WEB_LINK_MSG_IS_AVAILABLE = 77; // out: uint32_t*
constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_LABEL = 78;    // arg: coded text
constexpr uint32_t UI_CTL_WEB_LINK_NOTIFY_AVAILABLE = 6;  // param1: available
constexpr uint32_t UI_CTL_WEB_LINK_NOTIFY_TEXT = 7;       // the label has been decoded
constexpr uint32_t UI_CTL_WEB_LINK_STYLE_TALL = 0x1000;   // 8 units above the text
constexpr uint32_t UI_CTL_WEB_LINK_CHALLENGES = 1440;
constexpr unsigned UI_CTL_WEB_LINK_ADDRESS_CHARS = 256;
constexpr uint32_t UI_CTL_WEB_LINK_CHILD_TEXT = 0;

// What an entry holds, for its owners' tests.
struct UiCtlWebLinkState {
    uint32_t linkMsg = 0;   // the message that set the link; 0: none
    bool available = false; // a page is there to open
    uint32_t value[2] = {};
    std::u16string name; // a guild's
};

// How a click opens an address (UTF-8); the shell installs it at start-up.
using UiCtlOpenAddressFunc = void (*)(const char* address);

// clang-format off
uint32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, const void* arg, void* out);
const UiCtlWebLinkState* UiCtlWebLinkGetState(uint32_t frameId); // null: no such entry
void     UiCtlWebLinkSetOpenFunc(UiCtlOpenAddressFunc func);      // null: no page opens
std::string UiCtlWebLinkAddress(const UiCtlWebLinkState& state); // asserts a link
std::u16string UiCtlWebLinkTipText(const std::string& address);  // the shown part of the address
// clang-format on
