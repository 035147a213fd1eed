// The game-server connection: one message connection on channel 0, opened by a join
// transaction and closed by leaving (with a grace timer for the server to close first).
// The 64-byte preamble carries the account and character keys before the key exchange,
// unciphered, as the game servers expect them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/product.h"
#include "engine/agent/agentapi.h"
#include "engine/gr/grperf.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/net/cli/netcliop.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgapi.h"

namespace {

constexpr uint32_t GAME_PREAMBLE_MAGIC = 0x000C0500;
constexpr unsigned GAME_PREAMBLE_BYTES = 64;
constexpr unsigned PINGS = 10;
constexpr uint32_t PING_MAX_MS = 5000;
constexpr float LEAVE_GRACE_SECONDS = 4.0f;
constexpr uint32_t FRAME_MS_WITHOUT_RATE = 40;
constexpr unsigned JOIN_RECORD_BYTES = 48;

struct GameState {
    MsgConn* conn = nullptr;
    uint32_t status = 0;
    uint32_t connId = 0;
    uint32_t transId = 0;
    bool connected = false;
    bool leaveOwed = false;
    bool closeTimer = false;
    uint32_t pings[PINGS] = {};
    float perfValue = 0;
    uint32_t perfCount = 0;
    std::vector<MsgRecvEntry> recvTable;
};

GameState& TheGameState() {
    static GameState s_state;
    return s_state;
}

void SetStatus(uint32_t status) {
    if (!TheGameState().status)
        TheGameState().status = status;
}

void Send(std::initializer_list<uintptr_t> slots) {
    std::vector<uintptr_t> values(slots);
    MsgSend(TheGameState().conn, values.data(), unsigned(values.size()));
}

int OnResult(const uint8_t* record, void*) {
    NetCliEndTransaction(LoadU32(record + 4), LoadU32(record + 8));
    return 1;
}

int OnStatus(const uint8_t* record, void*) {
    SetStatus(LoadU32(record + 4));
    return 1;
}

int OnFrameQuery(const uint8_t*, void*) {
    const uint32_t rate = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND);
    Send({GAME_CLI_FRAME_TIME, rate ? 1000 / rate : FRAME_MS_WITHOUT_RATE});
    return 1;
}

int OnPing(const uint8_t* record, void*) {
    GameState& state = TheGameState();
    const uint32_t ping = LoadU32(record + 4);
    if (ping <= PING_MAX_MS) {
        std::memmove(state.pings + 1, state.pings, sizeof(state.pings) - sizeof(state.pings[0]));
        state.pings[0] = ping;
    }
    NetCliPost(NETCLI_EVENT_PING, 0, nullptr, 0);
    return 1;
}

int OnNotice(const uint8_t* record, void*) {
    std::vector<uint8_t> event(2056);
    StoreU32(event.data(), LoadU32(record + 4));
    StoreU32(event.data() + 4, LoadU32(record + 8));
    std::memcpy(event.data() + 8, record + 12, 512);
    std::memcpy(event.data() + 8 + 1024, record + 524, 512);
    NetCliPost(NETCLI_EVENT_NOTICE_46, 0, event.data(), uint32_t(event.size()));
    return 1;
}

int OnGameKeyed(void*, uint32_t result) {
    GameState& state = TheGameState();
    const bool ended = NetCliEndTransaction(state.transId, result);
    if (result || !ended)
        return 0;
    MsgConnSetNagle(state.conn, false);
    NetCliJoinQueue(state.conn);
    state.connected = true;
    state.leaveOwed = true;
    AgentSetGameConnection(state.conn);
    return 1;
}

void CloseTimer(const EventDispatchRecord*, const void*) {
    TheGameState().closeTimer = false;
    NetCliCloseProtocol(NET_PROTOCOL_GAME);
}

// Join record offsets.
enum : unsigned {
    JOIN_A = 4,
    JOIN_B = 8,
    JOIN_ADDRESS = 12,
    JOIN_C = 36,
    JOIN_D = 40,
    JOIN_E = 44
};

bool JoinStart(CNetOpTrans& trans) {
    GameState& state = TheGameState();
    if (state.transId)
        return false;
    std::fill(std::begin(state.pings), std::end(state.pings), 0u);
    uint8_t preamble[GAME_PREAMBLE_BYTES];
    uint8_t accountKey[16], characterKey[16];
    NetCliGetKeys(accountKey, characterKey);
    StoreU32(preamble, GAME_PREAMBLE_MAGIC);
    StoreU32(preamble + 4, ProductGetBuild());
    StoreU32(preamble + 8, ProductGetId());
    StoreU32(preamble + 12, trans.Get32(JOIN_A));
    StoreU32(preamble + 16, trans.Get32(JOIN_B));
    StoreU32(preamble + 20, trans.Get32(JOIN_C));
    std::memcpy(preamble + 24, accountKey, 16);
    std::memcpy(preamble + 40, characterKey, 16);
    StoreU32(preamble + 56, trans.Get32(JOIN_D));
    StoreU32(preamble + 60, trans.Get32(JOIN_E));
    ASSERTMSG(!state.transId, "!s_transId");
    state.transId = trans.m_transId;
    state.status = 0;
    ExeAddr address;
    NetCliAddrFromBytes(trans.m_record.data() + JOIN_ADDRESS, &address);
    NetCliConnectGame(&address, GAME_PREAMBLE_BYTES, preamble);
    return true;
}

MsgDispatchProc GameHandlerFor(uint32_t id) {
    switch (id) {
    case GAME_SRV_RESULT:
        return OnResult;
    case GAME_SRV_STATUS:
        return OnStatus;
    case GAME_SRV_FRAME_QUERY:
        return OnFrameQuery;
    case GAME_SRV_PING:
        return OnPing;
    default:
        return OnNotice;
    }
}

} // namespace

int NetCliGameProc(unsigned code, ExeSocket* socket, unsigned bytes, const void* data, void**) {
    GameState& state = TheGameState();
    switch (code) {
    case NETCONN_FAILED:
        SetStatus(NET_RESULT_GAME_CONN_FAILED);
        state.transId = 0;
        return 0;
    case NETCONN_CONNECTED: {
        if (state.status || state.conn)
            return 0;
        NetConnectedEvent event;
        std::memcpy(&event, data, sizeof(event));
        state.connId = event.connId;
        unsigned paramsBytes = 0;
        const uint8_t* params = MsgGetServerParams(&paramsBytes);
        state.conn = MsgConnCreate(socket, NETCLI_GAME_CHANNEL, OnGameKeyed, paramsBytes, params,
                                   NETCLI_RANDOM_BYTES, event.random);
        return state.conn ? 1 : 0;
    }
    case NETCONN_DISCONNECTED:
        SetStatus(NET_RESULT_CONN_REPLACED);
        if (state.connected) {
            uint8_t status[4];
            StoreU32(status, state.status);
            NetCliPost(NETCLI_EVENT_GAME_LOST, 0, status, sizeof(status));
        }
        return 0;
    case NETCONN_DESTROY:
        if (state.conn)
            MsgConnDestroy(state.conn, false, 0);
        state.conn = nullptr;
        state.connId = 0;
        state.transId = 0;
        state.connected = false;
        state.leaveOwed = false;
        if (state.closeTimer) {
            NetCliTimerRemove(CloseTimer, 0);
            state.closeTimer = false;
        }
        AgentSetGameConnection(nullptr);
        return 0;
    case NETCONN_DATA: {
        if (!state.conn)
            return 0;
        uint32_t user[2] = {};
        return MsgConnRecv(state.conn, data, bytes, user);
    }
    default:
        FATAL("No valid case for switch variable 'code'");
    }
}

void NetCliGameRegister() {
    GameState& state = TheGameState();
    const MsgSendEntry* recv = NetCliGameRecvDescs();
    state.recvTable.clear();
    for (unsigned i = 0; i < NETCLI_GAME_RECV_COUNT; ++i)
        state.recvTable.push_back({recv[i].cmds, recv[i].count, GameHandlerFor(recv[i].cmds[0])});
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, NetCliGameSendDescs(), NETCLI_GAME_SEND_COUNT,
                       state.recvTable.data(), unsigned(state.recvTable.size()));
}

void NetCliGameUnregister() {
    MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
}

void NetCliGameReset() {
    GameState& state = TheGameState();
    std::vector<MsgRecvEntry> table = std::move(state.recvTable);
    state = GameState();
    state.recvTable = std::move(table);
}

void NetCliJoinGame(uint32_t a, uint32_t b, const uint8_t address[24], uint32_t c, uint32_t d,
                    uint32_t e) {
    NetCliMarkCancelled(NETTRANS_CLASS_GAME | NETTRANS_LEAVE_GAME);
    CNetOpTrans* trans =
        new CNetOpTrans(KIND_JOIN, NETCLI_EVENT_JOIN, JOIN_RECORD_BYTES, NET_PROTOCOL_GAME);
    trans->Put32(JOIN_A, a);
    trans->Put32(JOIN_B, b);
    trans->PutBytes(JOIN_ADDRESS, address, 24);
    trans->Put32(JOIN_C, c);
    trans->Put32(JOIN_D, d);
    trans->Put32(JOIN_E, e);
    trans->onStart = JoinStart;
    NetCliRunTransactions();
}

namespace {

MsgConn* s_testConnection = nullptr;

} // namespace

MsgConn* NetCliGetGameConnection() {
    return s_testConnection ? s_testConnection : TheGameState().conn;
}

void NetCliSetGameConnectionForTest(MsgConn* conn) {
    s_testConnection = conn;
}

uint32_t NetCliGameStatus() {
    return TheGameState().status;
}

bool NetCliIsJoining() {
    return TheGameState().transId != 0;
}

void NetCliLeaveGame() {
    GameState& state = TheGameState();
    SetStatus(1);
    if (state.leaveOwed && state.conn) {
        state.leaveOwed = false;
        Send({GAME_CLI_LEAVE});
        MsgConnFlush(state.conn);
    }
    if (!state.conn) {
        NetCliCloseProtocol(NET_PROTOCOL_GAME);
        return;
    }
    if (!state.closeTimer) {
        state.closeTimer = true;
        NetCliTimerAdd(LEAVE_GRACE_SECONDS, CloseTimer, 0);
    }
}

void NetCliGetPing(uint32_t* last, uint32_t* average) {
    const GameState& state = TheGameState();
    *last = state.pings[0];
    uint32_t sum = 0;
    unsigned count = 0;
    while (count < PINGS && state.pings[count])
        sum += state.pings[count++];
    *average = count ? sum / count : 0;
}

void NetCliSetServerPerf(float value, uint32_t count) {
    TheGameState().perfValue = value;
    TheGameState().perfCount = count;
}

void NetCliGetServerPerf(float* value, uint32_t* count) {
    *value = TheGameState().perfValue;
    *count = TheGameState().perfCount;
}
