// The chat window ("Chat", child 12 of the game view): six tabs (one per outgoing channel), a
// row of channel filters, the input line (a message edit and, for whispers, a name edit), a
// state button and the chat log. What the player types becomes a chat line for the chat
// client or one of a few local commands; the state and tab live in the preferences. Other
// windows ask it to open, whisper, take the focus or receive text, and ask whether the
// chat-link key is held before acting on a click.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"
#include "hv/comm/commapi.h"

constexpr uint32_t CHAT_TABS = 6;
constexpr uint32_t CHAT_TAB_NONE = 6;
constexpr uint32_t CHAT_TAB_WHISPER = 5;
constexpr uint32_t GM_CHAT_LINE_CHARS = 121;
constexpr uint32_t GM_CHAT_CHECK_CHARS = 122;

enum GmChatState : uint32_t {
    GM_CHAT_CLOSED = 0,
    GM_CHAT_OPEN = 1,
    GM_CHAT_QUICK = 2,
    GM_CHAT_UNSET = 3,
};

enum GmChatChild : uint32_t {
    GM_CHAT_BTN_STATE = 0,
    GM_CHAT_EDIT_MESSAGE = 1,
    GM_CHAT_EDIT_NAME = 2,
    GM_CHAT_FILTERS = 3,
    GM_CHAT_LOG = 4,
    GM_CHAT_TABS = 5,
};

// Messages other windows send.
constexpr uint32_t GM_CHAT_MSG_CLOSE = 70;
constexpr uint32_t GM_CHAT_MSG_FOCUS = 71;
constexpr uint32_t GM_CHAT_MSG_IS_CLOSED = 72; // out: uint32_t, 1 when closed
constexpr uint32_t GM_CHAT_MSG_OPEN = 73;
constexpr uint32_t GM_CHAT_MSG_OPEN_PASSIVE = 74; // in the quick-input state
constexpr uint32_t GM_CHAT_MSG_WHISPER = 75;      // arg: const char16_t* name or null
// What a state button and the tabs take, and the input edits raise.
constexpr uint32_t GM_CHAT_BTN_MSG_SET_STATE = 81;
constexpr uint32_t GM_CHAT_TABS_MSG_SET_STATE = 79;
constexpr uint32_t GM_CHAT_EDIT_NOTIFY_COLOR = 12; // out: uint32_t* ARGB
constexpr uint32_t GM_CHAT_EDIT_NOTIFY_KEY = 13;   // param1: const FrameKeyMsg*; 1: handled
constexpr uint32_t GM_CHAT_EDIT_MSG_MARKS = 73;    // arg: const GmChatMarks*
constexpr uint32_t GM_CHAT_EDIT_MSG_NOTE = 85;     // arg: text id by value; 100298 none
// The message edit draws its text anew, in the colour its owner names now.
constexpr uint32_t GM_CHAT_EDIT_MSG_INVALIDATE = 84;

// The state button's two images (40 x 32 in 64 x 64: closed, open) and the tabs' nine-slice.
constexpr uint32_t GM_CHAT_ART_STATE_BUTTON = 0x7E0310;
constexpr uint32_t GM_CHAT_ART_TAB_BUTTON = 0x7E0311;

// Game events.
constexpr uint32_t GM_EVENT_EXAMINE = 0x10000191; // none; game masters only
constexpr uint32_t GM_EVENT_HELP = 0x10000196;    // 0

// Texts.
constexpr uint32_t GM_CHAT_TEXT_TITLE = 845;
constexpr uint32_t GM_CHAT_TEXT_NONE = 100298;
constexpr uint32_t GM_CHAT_TEXT_TOO_LONG = 63457;

// The territory check's failure flags.
constexpr uint32_t GM_CHAT_FAIL_CUT = 1;
constexpr uint32_t GM_CHAT_FAIL_SCRIPT = 2;
constexpr uint32_t GM_CHAT_FAIL_TERRITORY = 8;

// The marks of refused characters sent to the message edit.
struct GmChatMarks {
    uint32_t count;
    const uint8_t* marks; // 1: refused
};

// clang-format off
uint32_t GmChatProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmChatFiltersProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmChatInputEditProc(const FrameMsgHdr* hdr, const void* arg, void* out); // a class added to the edits
uint32_t GmChatBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // the state button
uint32_t GmChatPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // the tabs
uint32_t GmChatTabBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out); // a tab's button class
uint32_t GmChatIsLinkKeyDown();                     // 1 while a key of command 148 is held; 0 for observers
uint32_t GmChatTabGetCommType(uint32_t tab);        // COMM_TYPES for none
char16_t GmChatCommGetDesignator(uint32_t commType); // 0 for none
bool     GmChatCommTypeIsLocal(uint32_t commType);  // the district channels
uint32_t GmChatKeyGetTab(uint32_t key);             // a Shift tab key's tab; CHAT_TABS for none
// The outgoing line of a tab: the message as typed when it names its own channel.
std::u16string GmChatBuildLine(uint32_t tab, const char16_t* message, const char16_t* name);
// A local command run, or false when the line must go to the server.
bool     GmChatRunLocalCommand(const char16_t* message, uint32_t tab, const char16_t* name);
// clang-format on

// Other callers' names for the same operation.
inline uint32_t GmChatIsCallKeyDown() {
    return GmChatIsLinkKeyDown();
}
