/*
 * Sends chat lines on the game connection and remembers each in a ring of 16, from which the game
 * server can later ask for one by index. Such a request arrives through OnResend, which hands the
 * ring line to the resend function. Coded texts take a separate path: they are resolved and
 * broadcast as chat-line events without touching the ring. The ring and its position are one
 * shared state, and CommCliRegisterChannel must run before resend requests can be received.
 */
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"

namespace {

NETCLI_DESC(s_chatLine, COMM_CLI_CHAT_LINE, U32, Str(COMM_LINE_CHARS));
NETCLI_DESC(s_resendLine, COMM_SRV_RESEND, U32);

const MsgSendEntry SEND[] = {NETCLI_ENTRY(s_chatLine)};
const MsgSendEntry RECV[] = {NETCLI_ENTRY(s_resendLine)};

// The position is the slot the next line will take, not the last one written. The filled flags are
// separate from the strings so that an empty line that was sent still counts as present.
struct CommState {
    std::u16string ring[COMM_RING_LINES];
    bool filled[COMM_RING_LINES] = {};
    uint32_t position = 0;
};

CommState& State() {
    static CommState state;
    return state;
}

// Called through pointers so that tests can put their own functions in place.
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;
void (*s_resend)(const char16_t*) = NetCliSendRecentChatLine;

const char16_t* PlayerName(uint32_t player) {
    return CharCliPlayerGetName(player);
}

// The index follows the 4-byte message number at the start of the record. Its range is checked by
// CommCliResendLine.
int OnResend(const uint8_t* record, void*) {
    CommCliResendLine(LoadU32(record + 4));
    return 1;
}

struct Notice {
    uint32_t code;
    uint32_t stringId;
};

// Searched from start to end, so the order does not matter, but a repeated code would only find
// its first entry. Codes 2 and 118 share a string.
constexpr Notice NOTICES[] = {
    {2, 1646},  {23, 501},   {28, 715},   {31, 1275},  {36, 499},  {37, 500},
    {44, 1268}, {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918}, {65, 1924},
    {91, 502},  {117, 1919}, {118, 1646}, {123, 1294},
};

} // namespace

void CommCliSendChatLine(const char16_t* text, uint32_t value) {
    ASSERT(text);
    MsgConn* conn = NetCliGetGameConnection();
    // A line the server never receives must not take a ring slot: its index would then
    // name another line.
    if (!conn || MsgConnGetMode(conn) != MSGCONN_MODE_ENCRYPTED) {
        LogMsgA(2, "CommCliSendChatLine: no keyed game connection, line dropped.");
        return;
    }
    CommState& state = State();
    state.ring[state.position] = text;
    state.filled[state.position] = true;
    // Wraps from 15 to 0, so the 17th line replaces the oldest.
    state.position = (state.position + 1) % COMM_RING_LINES;

    // Zeroed first, because the copy below writes no terminator. It stops after 137 units at most,
    // leaving the last of the 138 as zero.
    uint8_t record[COMM_MSG_CHAT_LINE_BYTES] = {};
    StoreU32(record, COMM_CLI_CHAT_LINE);
    StoreU32(record + COMM_CHAT_LINE_VALUE, value);
    for (uint32_t i = 0; i + 1 < COMM_LINE_CHARS && text[i]; ++i)
        StoreU16(record + COMM_CHAT_LINE_TEXT + 2 * i, text[i]);
    MsgSendPacked(conn, sizeof(record), record);
}

void CommCliResendLine(uint32_t line) {
    if (line >= COMM_RING_LINES || !State().filled[line])
        return;
    s_resend(State().ring[line].c_str());
}

// The pointer refers to the ring's own string and must not be kept past the next send, clear or
// reset.
const char16_t* CommCliGetRingLine(uint32_t line) {
    if (line >= COMM_RING_LINES || !State().filled[line])
        return nullptr;
    return State().ring[line].c_str();
}

void CommCliPostCodedText(uint32_t commType, const char16_t* codedText) {
    ASSERTMSG(TextValidateCoded(codedText), "TextValidateCoded(codedText)");
    ASSERTMSG(commType < COMM_TYPES, "commType < COMM_TYPES");
    const CommChatLine line = {
        commType, TextResolveParams(codedText, TEXT_PARAM_REF1, TEXT_PARAM_REF1 + 2, PlayerName)};
    s_broadcast(UI_MSG_CHAT_LINE, &line, nullptr);
}

uint32_t CommCliGetNoticeString(uint32_t code) {
    for (const Notice& notice : NOTICES) {
        if (notice.code == code)
            return notice.stringId;
    }
    return 0;
}

void CommCliReset() {
    State().position = 0;
    CommCliClear();
}

// The position stays, so numbering carries on: after three lines and a clear, the next line is
// still number 3.
void CommCliClear() {
    CommState& state = State();
    for (uint32_t i = 0; i < COMM_RING_LINES; ++i) {
        state.ring[i].clear();
        state.filled[i] = false;
    }
}

const MsgSendEntry* CommCliSendDescs(unsigned* count) {
    *count = sizeof(SEND) / sizeof(SEND[0]);
    return SEND;
}

const MsgSendEntry* CommCliRecvDescs(unsigned* count) {
    *count = sizeof(RECV) / sizeof(RECV[0]);
    return RECV;
}

void CommCliRegisterChannel() {
    // Static, so the table outlives this call.
    static const MsgRecvEntry s_recv[] = {
        {s_resendLine, sizeof(s_resendLine) / sizeof(s_resendLine[0]), OnResend}};
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND, sizeof(SEND) / sizeof(SEND[0]), s_recv,
                       sizeof(s_recv) / sizeof(s_recv[0]));
}

void CommCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}

void CommCliSetResendForTest(void (*resend)(const char16_t* line)) {
    s_resend = resend ? resend : NetCliSendRecentChatLine;
}
