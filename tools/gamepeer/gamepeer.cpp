// The loopback game server.
#include "tools/gamepeer/gamepeer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "base/rtl/bytes.h"
#include "hv/gameproto/gameproto.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgkey.h"
#include "tools/gamepeer/gamepeerscript.h"
#include "tools/msgpeer/msgpeer.h"

namespace {

constexpr uint32_t PREAMBLE_MAGIC = 0x000C0500;
constexpr unsigned PREAMBLE_BYTES = 64;
constexpr auto WAIT = std::chrono::minutes(1);
// How long an expected message may take from the moment the script reaches its line: the
// client may need minutes on a loaded machine to come to the step that sends it (a road's
// script reaches its last expectation at the join, the client acts minutes later on two busy
// cores), so this outlasts the longest client run and a stuck client is ended by its run's own
// limit; the wait for the script then names the line still waiting.
constexpr auto EXPECT_WAIT = std::chrono::minutes(8);
// What only a game master may ask for: a chat line starting "/.", a teleport to a map click.
constexpr uint32_t CHAT_LINE = 98;
constexpr unsigned CHAT_LINE_TEXT = 8;
constexpr uint32_t MAP_CLICK_TELEPORT = 70;
// The most answers one record gets from one reaction ("each"): a purchase's quantities are
// bytes, and a word-sized count from the client must not hold the connection's thread.
constexpr uint32_t EACH_MAX = 255;

using Clock = std::chrono::steady_clock;

ScriptTables Tables() {
    ScriptTables tables = {};
    tables.peerSend = GameProtoRecvDescs(&tables.peerSendCount);
    tables.peerRecv = GameProtoSendDescs(&tables.peerRecvCount);
    return tables;
}

// Where one connection is in the script.
struct ScriptRun {
    std::list<ScriptLine>::const_iterator next;
    std::map<uint32_t, size_t> taken; // records of each id that expectations used
    bool waiting = false;
    Clock::time_point since;
    const ScriptLine* every = nullptr; // the repeated message, while the script plays
    Clock::time_point everyDue;
    std::vector<std::pair<const ScriptLine*, Clock::time_point>> loops; // each with its due time
};

// A reaction's answer that waits for its time; its texts are what its slots point into.
struct Delayed {
    Clock::time_point due;
    std::vector<uintptr_t> slots;
    std::list<std::u16string> texts;
};

} // namespace

struct GamePeer {
    GamePeerConfig config;
    std::list<ScriptLine> lines;
    MsgPeer* peer = nullptr;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> preambles;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> received;
    bool scriptDone = false;
    std::string scriptError;
    std::string waitingFor;    // the expectation the script stands at, for a run that ends first
    std::list<ScriptRun> runs; // the connection that plays the script
    std::vector<GamePeerMessage> posted;
    unsigned refused = 0;
    MsgPeerSession* first = nullptr; // the connection posted messages go to
    std::map<MsgPeerSession*, std::list<Delayed>> delayed;
    ScriptBags bags;                    // the player's bags as the peer's messages left them
    std::map<uint32_t, uint32_t> units; // the units answered of each id, for "$b"
};

namespace {

void Send(MsgPeerSession* session, const std::vector<uintptr_t>& slots) {
    MsgSend(MsgPeerSessionConn(session), slots.data(), unsigned(slots.size()));
}

// Sends a message of the script and keeps what it does to the player's bags.
void SendNoted(GamePeer* peer, MsgPeerSession* session, const std::vector<uintptr_t>& slots) {
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        ScriptBagsNote(&peer->bags, slots);
    }
    Send(session, slots);
}

const MsgSendEntry* ClientSendDesc(uint32_t id) {
    unsigned count = 0;
    const MsgSendEntry* descs = GameProtoSendDescs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (descs[i].cmds[0] == id)
            return &descs[i];
    }
    return nullptr;
}

void Finish(GamePeer* peer, const std::string& error) {
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        if (error.empty())
            peer->scriptDone = true;
        else if (peer->scriptError.empty())
            peer->scriptError = error;
    }
    peer->changed.notify_all();
}

void WaitingFor(GamePeer* peer, std::string what) {
    std::lock_guard<std::mutex> lock(peer->lock);
    peer->waitingFor = std::move(what);
}

// The expectation's record when it has arrived: 1 matched, 0 not yet, -1 failed.
int Expect(GamePeer* peer, ScriptRun* run, const ScriptLine& line) {
    std::vector<uint8_t> record;
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        const auto& list = peer->received[line.id];
        const size_t index = run->taken[line.id];
        if (index >= list.size())
            return 0;
        record = list[index];
        run->taken[line.id] = index + 1;
    }
    const std::string differs =
        ScriptCompare(line.expect, ScriptRecordFields(*ClientSendDesc(line.id), record.data()));
    if (differs.empty())
        return 1;
    Finish(peer, "line " + std::to_string(line.number) + ": message " + std::to_string(line.id) +
                     ": " + differs);
    return -1;
}

// Sends the repeated message when it is due. A server keeps its clock going while it waits
// for the client: a thread held up past several periods sends once and counts on from now,
// rather than sending the missed ones in a burst.
void Repeat(GamePeer* peer, MsgPeerSession* session, ScriptRun* run) {
    if (!run->every)
        return;
    const Clock::time_point now = Clock::now();
    if (now < run->everyDue)
        return;
    SendNoted(peer, session, run->every->send.slots);
    const auto period = std::chrono::milliseconds(run->every->ms);
    run->everyDue += period;
    if (run->everyDue <= now)
        run->everyDue = now + period;
}

// Sends the loops that are due, each once however late, counting on from its own due time.
void Loop(GamePeer* peer, MsgPeerSession* session, ScriptRun* run) {
    const Clock::time_point now = Clock::now();
    for (auto& [line, due] : run->loops) {
        if (now < due)
            continue;
        SendNoted(peer, session, line->send.slots);
        const auto period = std::chrono::milliseconds(line->ms);
        due += period;
        if (due <= now)
            due = now + period;
    }
}

// Sends the connection's delayed answers whose time has come, in the order they were made.
void SendDue(GamePeer* peer, MsgPeerSession* session) {
    std::list<Delayed> due;
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        auto found = peer->delayed.find(session);
        if (found == peer->delayed.end())
            return;
        const Clock::time_point now = Clock::now();
        for (auto it = found->second.begin(); it != found->second.end();) {
            auto next = std::next(it);
            if (it->due <= now)
                due.splice(due.end(), found->second, it);
            it = next;
        }
    }
    for (const Delayed& answer : due)
        Send(session, answer.slots);
}

// Plays lines until one has to wait. A failed line stops the script but not the connection,
// so that what the client does next can still be seen.
int Step(GamePeer* peer, MsgPeerSession* session) {
    ScriptRun* run = static_cast<ScriptRun*>(MsgPeerSessionData(session));
    if (!run)
        return 1;
    const auto fail = [&] {
        run->next = peer->lines.end();
        run->every = nullptr;
        return 1;
    };
    Repeat(peer, session, run);
    Loop(peer, session, run);
    while (run->next != peer->lines.end()) {
        const ScriptLine& line = *run->next;
        if (line.op == SCRIPT_LOOP) {
            run->loops.emplace_back(&line, Clock::now());
            Loop(peer, session, run);
        } else if (line.op == SCRIPT_EVERY) {
            run->every = line.send.slots.empty() ? nullptr : &line;
            run->everyDue = Clock::now();
            Repeat(peer, session, run);
        } else if (line.op == SCRIPT_SEND) {
            SendNoted(peer, session, line.send.slots);
        } else if (line.op == SCRIPT_RAW) {
            MsgConnSendRaw(MsgPeerSessionConn(session), line.raw.data(), unsigned(line.raw.size()));
        } else if (line.op == SCRIPT_CLOSE) {
            ++run->next;
            run->every = nullptr;
            if (run->next == peer->lines.end())
                Finish(peer, "");
            return 0;
        } else if (line.op == SCRIPT_WAIT || line.op == SCRIPT_EXPECT) {
            const Clock::time_point now = Clock::now();
            if (!run->waiting) {
                run->waiting = true;
                run->since = now;
                if (line.op == SCRIPT_EXPECT)
                    WaitingFor(peer, "line " + std::to_string(line.number) + ": message " +
                                         std::to_string(line.id) + " never came");
            }
            if (line.op == SCRIPT_WAIT) {
                if (now - run->since < std::chrono::milliseconds(line.ms))
                    return 1;
            } else {
                const int got = Expect(peer, run, line);
                if (got < 0)
                    return fail();
                if (!got && now - run->since > EXPECT_WAIT) {
                    Finish(peer, "line " + std::to_string(line.number) + ": message " +
                                     std::to_string(line.id) + " never came");
                    return fail();
                }
                if (!got)
                    return 1;
            }
            run->waiting = false;
            WaitingFor(peer, "");
        }
        ++run->next;
        if (run->next == peer->lines.end()) {
            run->every = nullptr;
            Finish(peer, "");
        }
    }
    return 1;
}

// Sends what the test posted, on the first connection's own thread.
void SendPosted(GamePeer* peer, MsgPeerSession* session) {
    std::vector<GamePeerMessage> posted;
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        if (session != peer->first)
            return;
        posted.swap(peer->posted);
    }
    for (const GamePeerMessage& message : posted)
        SendNoted(peer, session, message);
}

// A request only a game master may make.
bool IsGameMasterRequest(uint32_t id, const uint8_t* record) {
    if (id == MAP_CLICK_TELEPORT)
        return true;
    return id == CHAT_LINE && LoadU16(record + CHAT_LINE_TEXT) == u'/' &&
           LoadU16(record + CHAT_LINE_TEXT + 2) == u'.';
}

// Answers the record with every reaction that matches it and whose guard holds for the bags as
// the record found them; a reaction's free slots are taken as its answers are made, so
// answers sent later keep theirs. For the counters of the records after it, an answered
// record counts as the most units one reaction gave it (at least one), one left unanswered
// as none.
void React(GamePeer* peer, MsgPeerSession* session, uint32_t id,
           const std::vector<ScriptField>& fields) {
    ScriptBags before;
    uint32_t earlier = 0;
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        before = peer->bags;
        earlier = peer->units[id];
    }
    uint32_t units = 0;
    bool answered = false;
    for (const ScriptLine& line : peer->lines) {
        if (line.op != SCRIPT_ON || line.id != id || !ScriptCompare(line.expect, fields).empty() ||
            !ScriptGuardHolds(line, fields, before))
            continue;
        const uint32_t each = std::min(ScriptCountOf(line.each, fields), EACH_MAX);
        units = std::max(units, each);
        answered = true;
        for (uint32_t unit = 0; unit < each; ++unit) {
            Delayed answer;
            {
                std::lock_guard<std::mutex> lock(peer->lock);
                answer.slots = ScriptReactionSlots(line.send, fields, &answer.texts, earlier + unit,
                                                   &peer->bags);
                ScriptBagsNote(&peer->bags, answer.slots);
            }
            if (!line.ms) {
                Send(session, answer.slots);
                continue;
            }
            answer.due = Clock::now() + std::chrono::milliseconds(line.ms);
            std::lock_guard<std::mutex> lock(peer->lock);
            peer->delayed[session].push_back(std::move(answer));
        }
    }
    std::lock_guard<std::mutex> lock(peer->lock);
    peer->units[id] = earlier + (answered ? std::max(units, 1u) : 0);
}

int Handle(MsgPeerSession* session, const uint8_t* record, void* param) {
    GamePeer* peer = static_cast<GamePeer*>(param);
    SendPosted(peer, session);
    SendDue(peer, session);
    const uint32_t id = LoadU32(record);
    const MsgSendEntry* desc = ClientSendDesc(id);
    const uint32_t bytes = desc ? MsgRecordBytes(desc->cmds, desc->count, 4096) : 4;
    const bool refused = !(peer->config.playerFlags & GAMEPEER_PLAYER_GAME_MASTER) &&
                         IsGameMasterRequest(id, record);
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        peer->received[id].emplace_back(record, record + bytes);
        peer->refused += refused ? 1 : 0;
    }
    peer->changed.notify_all();
    if (refused)
        return Step(peer, session);
    for (const GamePeerReaction& reaction : peer->config.reactions) {
        if (reaction.onId == id)
            Send(session, reaction.send);
    }
    React(peer, session, id, desc ? ScriptRecordFields(*desc, record) : std::vector<ScriptField>());
    return Step(peer, session);
}

int OnIdle(MsgPeerSession* session, void* param) {
    SendPosted(static_cast<GamePeer*>(param), session);
    SendDue(static_cast<GamePeer*>(param), session);
    return Step(static_cast<GamePeer*>(param), session);
}

int OnStart(MsgPeerSession* session, void* param) {
    GamePeer* peer = static_cast<GamePeer*>(param);
    const uint8_t* preamble = MsgPeerSessionPreamble(session);
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        peer->preambles.emplace_back(preamble, preamble + PREAMBLE_BYTES);
        if (!peer->first && LoadU32(preamble) == PREAMBLE_MAGIC)
            peer->first = session;
    }
    peer->changed.notify_all();
    if (LoadU32(preamble) != PREAMBLE_MAGIC)
        return 0;
    for (const GamePeerMessage& message : peer->config.script)
        SendNoted(peer, session, message);
    if (peer->config.fault == GAMEPEER_FAULT_CLOSE_AFTER_SCRIPT)
        return 0;
    // The script plays once, on the first connection: later ones come from the client's
    // own travel and only get the reactions.
    ScriptRun* run = nullptr;
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        if (!peer->lines.empty() && peer->runs.empty())
            run = &peer->runs.emplace_back();
    }
    if (run) {
        run->next = peer->lines.begin();
        MsgPeerSessionData(session) = run;
    }
    return Step(peer, session);
}

} // namespace

GamePeer* GamePeerStart(const GamePeerConfig& config) {
    GamePeer* peer = new GamePeer;
    peer->config = config;
    std::string error;
    if (!ScriptParse(config.scriptText, Tables(), &peer->lines, &error)) {
        delete peer;
        return nullptr;
    }
    MsgPeerConfig msg;
    msg.channel = NETCLI_GAME_CHANNEL;
    msg.address = config.address;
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
    msg.idle = OnIdle;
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

std::vector<std::vector<uint8_t>> GamePeerReceived(const GamePeer* peer, uint32_t id) {
    std::lock_guard<std::mutex> lock(peer->lock);
    auto found = peer->received.find(id);
    return found == peer->received.end() ? std::vector<std::vector<uint8_t>>() : found->second;
}

bool GamePeerWaitReceived(GamePeer* peer, uint32_t id, unsigned count) {
    std::unique_lock<std::mutex> lock(peer->lock);
    return peer->changed.wait_for(lock, WAIT, [&] { return peer->received[id].size() >= count; });
}

bool GamePeerWaitSessionsEnded(GamePeer* peer, uint32_t count) {
    return MsgPeerWaitSessionsEnded(peer->peer, count);
}

bool GamePeerWaitScript(GamePeer* peer, std::string* error) {
    std::unique_lock<std::mutex> lock(peer->lock);
    const bool ended = peer->changed.wait_for(
        lock, WAIT, [&] { return peer->scriptDone || !peer->scriptError.empty(); });
    if (error)
        *error = ended                      ? peer->scriptError
                 : peer->waitingFor.empty() ? "the script did not end"
                                            : peer->waitingFor;
    return ended && peer->scriptError.empty();
}

bool GamePeerScriptEnded(const GamePeer* peer) {
    std::lock_guard<std::mutex> lock(peer->lock);
    return peer->scriptDone || !peer->scriptError.empty();
}

void GamePeerPost(GamePeer* peer, const GamePeerMessage& message) {
    std::lock_guard<std::mutex> lock(peer->lock);
    peer->posted.push_back(message);
}

unsigned GamePeerRefused(const GamePeer* peer) {
    std::lock_guard<std::mutex> lock(peer->lock);
    return peer->refused;
}

std::string GamePeerCheckScript(const std::string& text) {
    std::list<ScriptLine> lines;
    std::string error;
    ScriptParse(text, Tables(), &lines, &error);
    return error;
}
