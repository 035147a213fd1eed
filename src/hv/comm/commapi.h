// The comm client: the narrow path between the chat windows and the servers. It sends the
// player's chat lines to the game server, keeps the last 16 so that the game server can ask
// for one to be passed on through the login server, and turns coded texts from anywhere in
// the client into chat-line events. Module globals, game thread.
//
// The rule a reader must know: a line enters the ring only when it was queued on a keyed
// game connection, so the server's ring index always names a line it received.
#pragma once

#include <cstdint>

#include "hv/char/cli/charcliapi.h"
#include "hv/net/cli/netcliproto.h"

constexpr uint32_t COMM_TYPES = 15; // the chat channels the windows show
constexpr uint32_t COMM_RING_LINES = 16;
constexpr uint32_t COMM_LINE_CHARS = 138;   // the string area of message 98
constexpr uint32_t COMM_CLI_CHAT_LINE = 98; // sent: {value, text}
constexpr uint32_t COMM_SRV_RESEND = 261;   // received: {ring line}
constexpr unsigned COMM_MSG_CHAT_LINE_BYTES = 4 + 4 + 2 * COMM_LINE_CHARS;
constexpr unsigned COMM_CHAT_LINE_VALUE = 4;
constexpr unsigned COMM_CHAT_LINE_TEXT = 8;
// The chat-line event (UI_MSG_CHAT_LINE) is the character client's too: named there.
using CommChatLine = CharCliChatLine;

// clang-format off
void     CommCliSendChatLine(const char16_t* text, uint32_t value); // 98; kept in the ring
void     CommCliResendLine(uint32_t line);            // ring line to the login server; 16+: nothing
void     CommCliPostCodedText(uint32_t commType, const char16_t* codedText); // valid coded text
uint32_t CommCliGetNoticeString(uint32_t code);       // string id of a notice code; 0: none
void     CommCliReset();                              // a lost connection: position 0, ring empty
void     CommCliClear();                              // ring empty, position kept
const char16_t* CommCliGetRingLine(uint32_t line);    // null: empty or past the ring

void     CommCliRegisterChannel();                    // 98 and 261 on channel 0
const MsgSendEntry* CommCliSendDescs(unsigned* count);
const MsgSendEntry* CommCliRecvDescs(unsigned* count);

// Tests.
void     CommCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: frames
void     CommCliSetResendForTest(void (*resend)(const char16_t* line)); // null: the login server
// clang-format on

// Other callers' names.
inline void CommCliClearTexts() {
    CommCliClear();
}
