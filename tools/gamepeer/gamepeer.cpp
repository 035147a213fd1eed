// The loopback game server.
#include "tools/gamepeer/gamepeer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "base/rtl/bytes.h"
#include "hv/gameproto/gameproto.h"
#include "hv/net/cli/netcliproto.h"
#include "tools/msgpeer/msgpeer.h"

namespace {

constexpr uint32_t PREAMBLE_MAGIC = 0x000C0500;
constexpr unsigned PREAMBLE_BYTES = 64;
constexpr auto WAIT = std::chrono::minutes(1);

} // namespace

struct GamePeer {
    GamePeerConfig config;
    MsgPeer* peer = nullptr;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> preambles;
    std::map<uint32_t, std::vector<uint32_t>> received;
};

namespace {

void Send(MsgPeerSession* session, std::initializer_list<uintptr_t> slots) {
    std::vector<uintptr_t> values(slots);
    MsgSend(MsgPeerSessionConn(session), values.data(), unsigned(values.size()));
}

int Handle(MsgPeerSession*, const uint8_t* record, void* param) {
    GamePeer* peer = static_cast<GamePeer*>(param);
    const uint32_t id = LoadU32(record);
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        peer->received[id].push_back(id == GAME_CLI_FRAME_TIME ? LoadU32(record + 4) : 0);
    }
    peer->changed.notify_all();
    return 1;
}

int OnStart(MsgPeerSession* session, void* param) {
    GamePeer* peer = static_cast<GamePeer*>(param);
    const uint8_t* preamble = MsgPeerSessionPreamble(session);
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        peer->preambles.emplace_back(preamble, preamble + PREAMBLE_BYTES);
    }
    peer->changed.notify_all();
    if (LoadU32(preamble) != PREAMBLE_MAGIC)
        return 0;
    for (const GamePeerStep& step : peer->config.script) {
        switch (step.id) {
        case GAME_SRV_FRAME_QUERY:
            Send(session, {GAME_SRV_FRAME_QUERY});
            break;
        case GAME_SRV_NOTICE:
            Send(session, {GAME_SRV_NOTICE, step.value, step.value + 1, uintptr_t(u"first"),
                           uintptr_t(u"second")});
            break;
        default:
            Send(session, {step.id, step.value});
            break;
        }
    }
    return peer->config.fault == GAMEPEER_FAULT_CLOSE_AFTER_SCRIPT ? 0 : 1;
}

} // namespace

GamePeer* GamePeerStart(const GamePeerConfig& config) {
    GamePeer* peer = new GamePeer;
    peer->config = config;
    MsgPeerConfig msg;
    msg.channel = NETCLI_GAME_CHANNEL;
    msg.port = config.port;
    msg.preambleBytes = PREAMBLE_BYTES;
    msg.clientSend = GameProtoSendDescs(&msg.clientSendCount);
    msg.clientRecv = GameProtoRecvDescs(&msg.clientRecvCount);
    if (config.fault == GAMEPEER_FAULT_ERROR_RECORD) {
        msg.fault = MSGPEER_FAULT_ERROR_RECORD;
        msg.errorCode = config.errorCode;
    }
    msg.handler = Handle;
    msg.onStart = OnStart;
    msg.param = peer;
    peer->peer = MsgPeerStart(msg);
    if (!peer->peer) {
        delete peer;
        return nullptr;
    }
    return peer;
}

uint16_t GamePeerGetPort(const GamePeer* peer) {
    return MsgPeerGetPort(peer->peer);
}

void GamePeerStop(GamePeer* peer) {
    if (!peer)
        return;
    MsgPeerStop(peer->peer);
    delete peer;
}

void GamePeerDrop(GamePeer* peer) {
    MsgPeerDropSessions(peer->peer);
}

std::vector<std::vector<uint8_t>> GamePeerPreambles(const GamePeer* peer) {
    std::lock_guard<std::mutex> lock(peer->lock);
    return peer->preambles;
}

std::vector<uint32_t> GamePeerReceived(const GamePeer* peer, uint32_t id) {
    std::lock_guard<std::mutex> lock(peer->lock);
    auto found = peer->received.find(id);
    return found == peer->received.end() ? std::vector<uint32_t>() : found->second;
}

bool GamePeerWaitReceived(GamePeer* peer, uint32_t id, unsigned count) {
    std::unique_lock<std::mutex> lock(peer->lock);
    return peer->changed.wait_for(lock, WAIT, [&] { return peer->received[id].size() >= count; });
}

bool GamePeerWaitSessionsEnded(GamePeer* peer, uint32_t count) {
    return MsgPeerWaitSessionsEnded(peer->peer, count);
}
