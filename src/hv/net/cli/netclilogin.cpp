// The login-server connection: at most one is current. A connection becomes current when
// its server hello arrives; the keep-alive runs while it is current; the first login data
// marks it logged in. Also the records the login client keeps in the archive (the
// remembered server address, the machine id and the chat filter's word list).
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/ossysinfo.h"
#include "base/os/win32/osuser.h"
#include "base/rtl/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclichat.h"
#include "hv/net/cli/netclifields.h"
#include "hv/net/cli/netcliint.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netcliremember.h"
#include "net/msg/msgapi.h"

namespace {

// Carries the login channel from socket callbacks to message handlers. NetCliLoginProc turns the
// callbacks into LoginConn objects and feeds received bytes to the message layer, which calls the
// handlers that NetCliLoginRegister put in its table. Connected makes a pending connection,
// OnHello makes it the current one and OnLoginData marks it logged in; Lost and Destroy take these
// steps back. All of them work on the one LoginState, as do the public functions, which reach the
// server through its current connection. Registration has to come before the first connection, and
// NetCliLoginReset after the last one is destroyed.
constexpr uint32_t FLAG_PENDING = 1;
constexpr uint32_t FLAG_SYSTEM_INFO = 2;
constexpr uint32_t FLAG_LOGGED_IN = 4;
// The bits of a float: 0x42F00000 is 120.0, and one more in the last place adds 2^-17, which gives
// about 120.0000076.
constexpr uint32_t KEEPALIVE_BITS = 0x42F00001; // a hair over 120 s
constexpr uint32_t ARCHIVE_LOGIN_FILE = 2;
// Both streams belong to ARCHIVE_LOGIN_FILE; the chat filter has an archive file of its own and
// uses stream 0.
constexpr unsigned STREAM_MACHINE_ID = 1;
constexpr unsigned STREAM_ADDRESS = 2;
constexpr uint32_t ARCHIVE_CHAT_FILTER = 10;
constexpr uint32_t LANGUAGE_MAX = 10;
constexpr unsigned LOGIN_NAME_CHARS = 32;

// Owned by LoginState::conns and also reachable through the protocol's slot. Once it is in the
// list, only Destroy frees it; Lost leaves it allocated because the destroy callback still needs
// it.
struct LoginConn {
    uint32_t connId = 0;
    uint32_t challenge = 0;
    ExeSocket* socket = nullptr;
    MsgConn* conn = nullptr;
    uint32_t flags = 0;
    CNetCliChatFilterTransfer chatFilter;
};

struct LoginState {
    std::vector<LoginConn*> conns;
    // Null or one of conns; it owns nothing.
    LoginConn* current = nullptr;
    // Equals the number of connections in conns that have FLAG_PENDING set, so the flag and the
    // count must change together.
    unsigned pending = 0;
    uint32_t serverStatus = uint32_t(NET_PENDING);
    uint32_t serverValue = uint32_t(NET_PENDING);
    int32_t chatFilterState = NET_PENDING;
    uint32_t chatFilterCrc = 0;
    HFile chatFilterFile = nullptr;
    uint32_t language = 0;
    // Until this is set, remembered holds nothing of use and the address has to come from the
    // archive. NetCliLoginReset leaves it alone, so the copy outlasts a network restart.
    bool rememberedWritten = false;
    uint8_t remembered[NETCLI_ADDRESS_BYTES] = {};
    bool machineIdMade = false;
    uint8_t machineId[NETCLI_MACHINE_ID_BYTES] = {};
    bool systemInfoTaken = false;
    OsSystemInfo systemInfo{};
    std::vector<MsgRecvEntry> recvTable;
};

LoginState& TheLoginState() {
    static LoginState s_state;
    return s_state;
}

float KeepAliveSeconds() {
    float seconds;
    std::memcpy(&seconds, &KEEPALIVE_BITS, sizeof(seconds));
    return seconds;
}

// Returns true for any stream that opens, even an empty one, so callers must check the size. On
// false, out is untouched. The bytes are copied before the unlock, so the result does not depend
// on the locked view.
bool ReadArchive(uint32_t id, unsigned stream, std::vector<uint8_t>* out) {
    HFile file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    out->assign(data, data + (data ? bytes : 0));
    FileUnlock(file, data);
    HandleClose(file);
    return true;
}

// If the stream cannot be opened, nothing is written and the caller is not told. WriteRemembered
// and NetCliGetMachineId also hold their value in memory, so the current run goes on with it.
void WriteArchive(uint32_t id, unsigned stream, const void* data, uint32_t bytes) {
    HFile file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, data, bytes);
    HandleClose(file);
}

void WriteRemembered(const uint8_t address[NETCLI_ADDRESS_BYTES]) {
    LoginState& state = TheLoginState();
    uint8_t record[NETCLI_REMEMBERED_BYTES];
    NetCliWriteRemembered(address, TimeGetSeconds(), record);
    WriteArchive(ARCHIVE_LOGIN_FILE, STREAM_ADDRESS, record, sizeof(record));
    std::memcpy(state.remembered, address, NETCLI_ADDRESS_BYTES);
    state.rememberedWritten = true;
}

// The first slot is the message id; the others are plain numbers or pointers to field data, each
// widened to uintptr_t.
void Send(MsgConn* conn, std::initializer_list<uintptr_t> slots) {
    std::vector<uintptr_t> values(slots);
    MsgSend(conn, values.data(), unsigned(values.size()));
}

void KeepAliveTimer(const EventDispatchRecord*, const void* payload);

void SendKeepAlive(LoginConn* login) {
    // The | 1 keeps the time from ever being sent as zero: 0 becomes 1 and 1000 becomes 1001.
    Send(login->conn, {LOGIN_CLI_KEEPALIVE, ExeTimeGetMs() | 1});
    // Each keep-alive arms the timer for the next one. The connection id as parameter ties the
    // timer to this connection, and StopBeingCurrent needs the same pair of handler and id to
    // remove it.
    NetCliTimerAdd(KeepAliveSeconds(), KeepAliveTimer, login->connId);
}

void KeepAliveTimer(const EventDispatchRecord*, const void* payload) {
    const auto* timer = static_cast<const EventTimerPayload*>(payload);
    LoginConn* current = TheLoginState().current;
    // A timer event may already be on its way when its connection stops being current. Comparing
    // ids keeps it from starting a second chain of keep-alives on a newer connection.
    if (current && current->connId == uint32_t(timer->parameter))
        SendKeepAlive(current);
}

void StopBeingCurrent(LoginConn* login) {
    LoginState& state = TheLoginState();
    // A connection that lost the race to become current also ends up here, and it must not clear
    // the winner or its timer.
    if (state.current != login)
        return;
    state.current = nullptr;
    NetCliTimerRemove(KeepAliveTimer, login->connId);
}

void ClearPending(LoginConn* login) {
    // Lost and Destroy both come through here for the same connection. Without this test the
    // second call would count down again, and the unsigned count could wrap from 0 to its maximum.
    if (!(login->flags & FLAG_PENDING))
        return;
    login->flags &= ~FLAG_PENDING;
    --TheLoginState().pending;
}

// The connection is gone or refused data: the bookkeeping of a disconnect.
void Lost(LoginConn* login) {
    // What follows a lost connection does not wait for its socket to finish closing.
    NetCliLoginAttemptEnded(login->connId);
    ClearPending(login);
    StopBeingCurrent(login);
    // Ends here for a connection that never logged in, for a second call on the same connection,
    // and after NetCliLogoutMessage has cleared the flag. None of these posts an event.
    if (!(login->flags & FLAG_LOGGED_IN))
        return;
    login->flags &= ~FLAG_LOGGED_IN;
    LogMsgA(0, "Login server connection lost");
    uint8_t loggedIn[4];
    // Asks about the current connection, which is no longer this one. The value is therefore 1
    // only if another connection is current and logged in and a character is selected.
    StoreU32(loggedIn, NetCliIsLoggedIn() ? 1 : 0);
    NetCliPost(NETCLI_EVENT_LOGIN_STATE, 0, loggedIn, sizeof(loggedIn));
}

// Repeats the bookkeeping of Lost, since a destroy need not follow a disconnect, but posts
// nothing. The pointer is dead afterwards, so NetCliLoginProc clears the slot right after the
// call.
void Destroy(LoginConn* login) {
    LoginState& state = TheLoginState();
    ClearPending(login);
    StopBeingCurrent(login);
    if (login->conn)
        MsgConnDestroy(login->conn, false, 0);
    state.conns.erase(std::find(state.conns.begin(), state.conns.end(), login));
    delete login;
}

void SendNames(MsgConn* conn) {
    char16_t user[LOGIN_NAME_CHARS] = {};
    char16_t computer[LOGIN_NAME_CHARS] = {};
    // Serves both queries: a Windows user name takes up to 256 characters and a computer name up
    // to 15, each plus the terminator. StrCopy then cuts them to the 32-character fields, which
    // start zeroed so that the rest after a short name is defined.
    char16_t name[257];
    OsGetUserName(257, name);
    StrCopy(user, name, LOGIN_NAME_CHARS);
    OsGetComputerName(16, name);
    StrCopy(computer, name, LOGIN_NAME_CHARS);
    Send(conn, {LOGIN_CLI_NAMES, uintptr_t(user), uintptr_t(computer)});
}

// Runs when the key exchange ends; any result but 0 refuses the connection. The opening messages
// are queued and flushed together before Nagle's algorithm is turned off, and only then does the
// connection join the queue.
int OnLoginKeyed(void* user, uint32_t result) {
    if (result)
        return 0;
    LoginConn* login = static_cast<LoginConn*>(user);
    SendNames(login->conn);
    uint8_t machineId[NETCLI_MACHINE_ID_BYTES];
    NetCliGetMachineId(machineId);
    Send(login->conn, {LOGIN_CLI_BUILD, ProductGetBuild(), uintptr_t(machineId)});
    // A language chosen before there was a connection is sent here; 0 means that none was chosen.
    if (TheLoginState().language)
        Send(login->conn, {LOGIN_CLI_LANGUAGE, TheLoginState().language});
    MsgConnFlush(login->conn);
    MsgConnSetNagle(login->conn, false);
    NetCliJoinQueue(login->conn);
    return 1;
}

int OnIgnored(const uint8_t*, void*) {
    return 1;
}

int OnHello(const uint8_t* record, void* user) {
    LoginState& state = TheLoginState();
    LoginConn* login = static_cast<LoginConn*>(user);
    login->challenge = LoadU32(record + 4);
    // Several connections may be pending at once, and the first hello wins. A later hello still
    // updates its own connection's challenge and the server value, but starts no keep-alive and
    // leaves its connection pending.
    if (!state.current) {
        state.current = login;
        SendKeepAlive(login);
        // The file was opened at registration and is read once, at the first hello that makes a
        // connection current. The handle is closed here, before OnChatFilter may write or delete
        // the same archive file. Later hellos use the checksum kept in the state.
        if (state.chatFilterFile) {
            uint32_t bytes = 0;
            const uint8_t* data = FileLock(state.chatFilterFile, &bytes);
            // An empty or unreadable list counts as checksum 0.
            state.chatFilterCrc = data ? Crc32(0, data, bytes) : 0;
            FileUnlock(state.chatFilterFile, data);
            HandleClose(state.chatFilterFile);
            state.chatFilterFile = nullptr;
        }
        Send(login->conn, {LOGIN_CLI_CHAT_FILTER_CRC, state.chatFilterCrc});
        ClearPending(login);
    }
    state.serverValue = LoadU32(record + 8);
    state.serverStatus = 0;
    uint8_t value[4];
    StoreU32(value, state.serverValue);
    NetCliPost(NETCLI_EVENT_SERVER_HELLO, 0, value, sizeof(value));
    return 1;
}

int OnLoginData(const uint8_t* record, void* user) {
    NetCliOnLoginData(record, user);
    LoginState& state = TheLoginState();
    LoginConn* login = static_cast<LoginConn*>(user);
    // Sent once for each connection, however often login data arrives. The query itself runs once
    // per process, and its result is reused by later connections.
    if (!(login->flags & FLAG_SYSTEM_INFO)) {
        login->flags |= FLAG_SYSTEM_INFO;
        if (!state.systemInfoTaken) {
            OsSystemInfoQuery(&state.systemInfo);
            state.systemInfoTaken = true;
        }
        uint8_t machineId[NETCLI_MACHINE_ID_BYTES];
        NetCliGetMachineId(machineId);
        Send(login->conn, {LOGIN_CLI_SYSTEM_INFO, OS_SYSTEM_INFO_BYTES,
                           uintptr_t(state.systemInfo.bytes), uintptr_t(machineId)});
    }
    login->flags |= FLAG_LOGGED_IN;
    return 1;
}

int OnChatFilter(const uint8_t* record, void* user) {
    LoginState& state = TheLoginState();
    LoginConn* login = static_cast<LoginConn*>(user);
    const uint32_t bytes = LoadU32(record + 4);
    // A length of 0 marks the end of the list. Chunks of 400, 100 and 0 bytes, for example, lead
    // to two AddChunk calls and then Finish.
    if (bytes) {
        login->chatFilter.AddChunk(record + 8, bytes);
        return 1;
    }
    TArray<uint8_t> file;
    uint32_t crc = 0;
    switch (login->chatFilter.Finish(&file, &crc)) {
    case NETCLI_CHATFILTER_WRITE:
        WriteArchive(ARCHIVE_CHAT_FILTER, 0, file.Ptr(), file.Count());
        // Keeps the checksum in step with the archive, so that the next connection reports the new
        // list without reading the file again.
        state.chatFilterCrc = crc;
        break;
    case NETCLI_CHATFILTER_DELETE:
        FileDeleteId(nullptr, ARCHIVE_CHAT_FILTER);
        state.chatFilterCrc = crc;
        break;
    // The stored list and its checksum stay as they were. The state still becomes 0 and the event
    // is still posted, so whoever waits for the transfer can go on.
    case NETCLI_CHATFILTER_DROPPED:
        break;
    }
    state.chatFilterState = 0;
    NetCliPost(NETCLI_EVENT_CHAT_FILTER, 0, nullptr, 0);
    return 1;
}

// Chosen once for each table entry at registration, by the entry's first command word. Ids without
// a case get OnIgnored, so no entry is left without a handler.
MsgDispatchProc LoginHandlerFor(uint32_t id) {
    switch (id) {
    case LOGIN_SRV_HELLO:
        return OnHello;
    case LOGIN_SRV_RESULT:
        return NetCliOnResult;
    case LOGIN_SRV_STRING:
        return NetCliOnString;
    case LOGIN_SRV_CHARACTER:
        return NetCliOnCharacter;
    case LOGIN_SRV_GAME_SERVER:
        return NetCliOnGameServer;
    case LOGIN_SRV_ENTER_DETAILS:
        return NetCliOnEnterDetails;
    case LOGIN_SRV_FRIEND:
        return NetCliOnFriend;
    case LOGIN_SRV_FRIEND_STATUS:
    case LOGIN_SRV_NOTICE_45:
    case LOGIN_SRV_NOTICE_46:
    case LOGIN_SRV_FRIEND_LOCATION:
    case LOGIN_SRV_NOTICE_41:
        return NetCliOnNotice;
    case LOGIN_SRV_MAIL:
    case LOGIN_SRV_MAIL_NOTIFY:
        return NetCliOnMail;
    case LOGIN_SRV_LOGIN_DATA:
        return OnLoginData;
    case LOGIN_SRV_MAIL_STATUS:
        return NetCliOnMailStatus;
    case LOGIN_SRV_EMAIL_STATUS:
        return NetCliOnEmailStatus;
    case LOGIN_SRV_ACCOUNT_DATA:
        return NetCliOnAccountData;
    case LOGIN_SRV_CHAT_FILTER:
        return OnChatFilter;
    case LOGIN_SRV_CONTENT:
        return NetCliOnContent;
    case LOGIN_SRV_MISSION_VALUES:
        return NetCliOnMissionValues;
    case LOGIN_SRV_LAST_LOGIN:
        return NetCliOnLastLogin;
    case LOGIN_SRV_STORE_VALUE:
        return NetCliOnStoreValue;
    case LOGIN_SRV_CATALOGUE_END:
        return NetCliOnCatalogueEnd;
    case LOGIN_SRV_STORE_TOTALS:
        return NetCliOnStoreTotals;
    case LOGIN_SRV_CART_LINES:
        return NetCliOnCartLines;
    case LOGIN_SRV_EXTRA_LOGIN:
        return NetCliOnExtraLogin;
    case LOGIN_SRV_CATALOGUE_ENTRY:
        return NetCliOnCatalogueEntry;
    case LOGIN_SRV_PHONE_DETAILS:
        return NetCliOnPhoneDetails;
    case LOGIN_SRV_ACCOUNT_VALUE:
        return NetCliOnAccountValue;
    case LOGIN_SRV_PLAY_TIME:
        return NetCliOnPlayTime;
    default:
        return OnIgnored;
    }
}

int Connected(ExeSocket* socket, const void* data, void** slot) {
    LoginState& state = TheLoginState();
    // Once a connection is current, further ones are turned away; before that, several may be made
    // and wait for their hello.
    if (state.current)
        return 0;
    NetConnectedEvent event;
    // Copied out because data is a plain byte pointer with no promise of alignment.
    std::memcpy(&event, data, sizeof(event));
    LoginConn* login = new LoginConn;
    login->connId = event.connId;
    login->socket = socket;
    login->flags = FLAG_PENDING;
    unsigned paramsBytes = 0;
    const uint8_t* params = MsgGetServerParams(&paramsBytes);
    login->conn = MsgConnCreate(socket, NETCLI_LOGIN_CHANNEL, OnLoginKeyed, paramsBytes, params,
                                NETCLI_RANDOM_BYTES, event.random);
    // Neither the slot nor the list knows the object yet, so no destroy callback will free it and
    // it has to be deleted here.
    if (!login->conn) {
        delete login;
        return 0;
    }
    ++state.pending;
    *slot = login;
    state.conns.push_back(login);
    uint8_t address[NETCLI_ADDRESS_BYTES];
    NetCliAddrToBytes(&event.address, address);
    // The first connection of a run always writes, which also renews the stored time; after that
    // only a changed address does. Reconnecting to the same server therefore costs no archive
    // write.
    if (!state.rememberedWritten || std::memcmp(address, state.remembered, sizeof(address)))
        WriteRemembered(address);
    return 1;
}

bool MakeMachineId(uint8_t id[NETCLI_MACHINE_ID_BYTES]) {
    return OsCreateGuid(id);
}

} // namespace

int NetCliLoginProc(unsigned code, ExeSocket* socket, unsigned bytes, const void* data,
                    void** slot) {
    LoginConn* login = slot ? static_cast<LoginConn*>(*slot) : nullptr;
    switch (code) {
    case NETCONN_FAILED: {
        // A failed attempt replaces the remembered address with zeros in the archive and in
        // memory, so that the old address is not handed out again.
        const uint8_t zero[NETCLI_ADDRESS_BYTES] = {};
        WriteRemembered(zero);
        return 0;
    }
    case NETCONN_CONNECTED:
        return Connected(socket, data, slot);
    case NETCONN_DISCONNECTED:
        if (login)
            Lost(login);
        return 0;
    case NETCONN_DESTROY:
        if (login)
            Destroy(login);
        if (slot)
            *slot = nullptr;
        return 0;
    case NETCONN_DATA: {
        if (!login)
            return 0;
        const int keep = MsgConnRecv(login->conn, data, bytes, login);
        // Refused data counts as a loss at once. If a disconnect callback follows, Lost runs again
        // and finds its flags already cleared.
        if (!keep)
            Lost(login);
        return keep;
    }
    default:
        FATAL("No valid case for switch variable 'code'");
    }
}

void NetCliLoginRegister() {
    LoginState& state = TheLoginState();
    const MsgSendEntry* recv = NetCliLoginRecvDescs();
    // Cleared first so that registering again does not double the entries. The table lives in the
    // static state, so the pointer given to the channel stays valid after this function returns.
    state.recvTable.clear();
    for (unsigned i = 0; i < NETCLI_LOGIN_RECV_COUNT; ++i)
        state.recvTable.push_back({recv[i].cmds, recv[i].count, LoginHandlerFor(recv[i].cmds[0])});
    MsgChannelRegister(NETCLI_LOGIN_CHANNEL, 0, NetCliLoginSendDescs(), NETCLI_LOGIN_SEND_COUNT,
                       state.recvTable.data(), unsigned(state.recvTable.size()));
    state.chatFilterFile =
        FileOpenIdStream(nullptr, ARCHIVE_CHAT_FILTER, 0, FILE_OPEN_READ, nullptr);
}

void NetCliLoginUnregister() {
    LoginState& state = TheLoginState();
    MsgChannelUnregister(NETCLI_LOGIN_CHANNEL, 0);
    // The handle is still open only if no hello has made a connection current since registration.
    if (state.chatFilterFile)
        HandleClose(state.chatFilterFile);
    state.chatFilterFile = nullptr;
}

// Needs every connection destroyed first, since the pointers and the pending count are simply
// dropped. The remembered address, the machine id and the system information are kept, because
// they do not depend on a session.
void NetCliLoginReset() {
    LoginState& state = TheLoginState();
    ASSERT(state.conns.empty());
    state.current = nullptr;
    state.pending = 0;
    state.serverStatus = state.serverValue = uint32_t(NET_PENDING);
    state.chatFilterState = NET_PENDING;
    state.chatFilterCrc = 0;
    state.language = 0;
}

bool NetCliLoginSend(const uintptr_t slots[], unsigned count) {
    LoginConn* current = TheLoginState().current;
    if (!current)
        return false;
    MsgSend(current->conn, slots, count);
    return true;
}

uint32_t NetCliLoginChallenge() {
    LoginConn* current = TheLoginState().current;
    return current ? current->challenge : 0;
}

void NetCliLoginDrop() {
    LoginConn* current = TheLoginState().current;
    // Only starts the disconnect. The current pointer, the flags and the timer are left to the
    // callbacks that end in Lost and Destroy.
    if (current)
        ExeSocketDisconnect(current->socket, true);
}

bool NetCliRememberedAddress(ExeAddr* address) {
    LoginState& state = TheLoginState();
    uint8_t bytes[NETCLI_ADDRESS_BYTES];
    // An address written in this run is used directly, without the archive and without the check
    // against the current time that a stored record goes through.
    if (state.rememberedWritten) {
        std::memcpy(bytes, state.remembered, sizeof(bytes));
    } else {
        std::vector<uint8_t> record;
        if (!ReadArchive(ARCHIVE_LOGIN_FILE, STREAM_ADDRESS, &record) ||
            !NetCliReadRemembered(unsigned(record.size()), record.data(), TimeGetSeconds(), bytes))
            return false;
    }
    NetCliAddrFromBytes(bytes, address);
    return true;
}

// Returns 0 with a current connection, NET_PENDING while one still waits for its hello, and
// otherwise the connection layer's error. The order matters: a current connection counts even if
// others are still pending.
int NetCliLoginConnStatus(uint32_t* connId) {
    LoginState& state = TheLoginState();
    if (connId)
        *connId = 0;
    if (state.current) {
        if (connId)
            *connId = state.current->connId;
        return 0;
    }
    if (state.pending)
        return NET_PENDING;
    const int error = NetCliConnError();
    // An error of 0 would read as connected to the callers.
    ASSERTMSG(error, "error");
    return error;
}

int NetCliCheckLoginConn() {
    return NetCliLoginConnStatus(nullptr);
}

bool NetCliIsLoginConnReady() {
    LoginConn* current = TheLoginState().current;
    return current && (current->flags & FLAG_LOGGED_IN);
}

bool NetCliIsLoggedIn() {
    return NetCliHasCurrentCharacter() && NetCliIsLoginConnReady();
}

int NetCliGetServerStatus(uint32_t* value) {
    const int status = NetCliLoginConnStatus(nullptr);
    if (status) {
        *value = uint32_t(NET_PENDING);
        return status;
    }
    *value = TheLoginState().serverValue;
    return int(TheLoginState().serverStatus);
}

void NetCliSetLanguage(uint32_t language) {
    LoginState& state = TheLoginState();
    // A value above 10 is dropped without a report, and an unchanged one is not sent again. A new
    // value is stored even when there is no connection, and OnLoginKeyed sends it later.
    if (language > LANGUAGE_MAX || language == state.language)
        return;
    state.language = language;
    if (state.current)
        Send(state.current->conn, {LOGIN_CLI_LANGUAGE, language});
}

uint32_t NetCliGetLanguage() {
    return TheLoginState().language;
}

void NetCliSetFriendStatus(uint32_t status) {
    if (LoginConn* current = TheLoginState().current)
        Send(current->conn, {LOGIN_CLI_FRIEND_STATUS, status});
}

void NetCliSendRecentChatLine(const char16_t* line) {
    LoginConn* current = TheLoginState().current;
    if (!current)
        return;
    char16_t text[NETCLI_CHAT_LINE_CHARS];
    NetCliCutText(text, line, NETCLI_CHAT_LINE_CHARS);
    Send(current->conn, {LOGIN_CLI_CHAT_LINE, uintptr_t(text)});
}

void NetCliSendByte(uint32_t value) {
    // Only the low byte goes out: 0x1FF is sent as 0xFF.
    if (LoginConn* current = TheLoginState().current)
        Send(current->conn, {LOGIN_CLI_BYTE, value & 0xFF});
}

void NetCliLogoutMessage(uint32_t value) {
    LoginConn* current = TheLoginState().current;
    if (!current)
        return;
    Send(current->conn, {LOGIN_CLI_LOGOUT, value});
    // NetCliIsLoggedIn is false from here on, although the connection stays current until its
    // disconnect arrives.
    current->flags &= ~FLAG_LOGGED_IN; // the coming disconnect is not a loss
}

int32_t NetCliGetChatFilterState() {
    return TheLoginState().chatFilterState;
}

void NetCliGetMachineId(uint8_t id[16]) {
    ASSERTMSG(id, "guid");
    LoginState& state = TheLoginState();
    if (!state.machineIdMade) {
        std::vector<uint8_t> stored;
        // The result can be ignored: if the stream does not open, stored stays empty and a size of
        // 0 is passed on.
        ReadArchive(ARCHIVE_LOGIN_FILE, STREAM_MACHINE_ID, &stored);
        char16_t computer[16];
        OsGetComputerName(16, computer);
        uint8_t record[NETCLI_MACHINE_RECORD_BYTES];
        bool write = false;
        NetCliChooseMachineId(unsigned(stored.size()), stored.data(), StrHashI(computer),
                              MakeMachineId, state.machineId, record, &write);
        // The record is written only when the choice asks for it. The id itself is settled for the
        // rest of the run either way, so every message carries the same one.
        if (write)
            WriteArchive(ARCHIVE_LOGIN_FILE, STREAM_MACHINE_ID, record, sizeof(record));
        state.machineIdMade = true;
    }
    std::memcpy(id, state.machineId, NETCLI_MACHINE_ID_BYTES);
}
