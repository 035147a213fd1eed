// The life of the game connection for every game-state client: a request's result (kind 29)
// starts the join, the connection coming up (30) tells the clients that keep per-connection
// state, and its loss (31) resets them in a fixed order so that each forgets what belonged to
// the lost connection.
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/event/eventapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/net/cli/netcli.h"
#include "hv/trade/cli/trdcliapi.h"

namespace {

constexpr uint32_t REASON_RESUMABLE_LOSS = 7;
constexpr uint32_t RESULT_OK = 0;
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t RESULT_NO_SERVER = 20;
constexpr unsigned BLOCK_WORDS = 6;

// Kind 29, the request's result: the enter-game transaction's record.
enum : unsigned {
    // Byte offsets within the body: the six address words at 56 take 24 bytes and end at 80, where
    // the value starts, and its 4 bytes bring the record to 84.
    REQUEST_RESULT = 0,
    REQUEST_SERVER = 4,
    REQUEST_MISSION = 8,
    REQUEST_BLOCK = 12,
    REQUEST_ADDRESS = 56,
    REQUEST_VALUE = 80,
    REQUEST_BYTES = 84,
};

// Kind 30, connected: the join transaction's record, whose six-word block is the address.
enum : unsigned {
    CONNECT_RESULT = 0,
    CONNECT_BLOCK = 12,
    CONNECT_BYTES = 48,
};

// Kind 31, lost: {reason}.
constexpr unsigned LOST_BYTES = 4;

// The name serves the observer; the reset itself takes no arguments, which is why the steps that
// need a context or a table go through small wrappers.
struct ResetStep {
    const char* name;
    void (*reset)();
};

void ContextReset() {
    MissionCliContextReset(MissionCliGetContext());
}

// The clients above the mission client, through the tables they installed.
void CineReset() {
    MissionCliCineGet().reset();
}

void PartyReset() {
    MissionCliPartyGet().reset();
}

void CharReset() {
    MissionCliCharGet().reset();
}

// The order matters: the manifests and the mission context go before the clients that read
// them while they forget.
const ResetStep RESETS[] = {
    {"MissionCliManifestReset", MissionCliManifestReset},
    {"MissionCliContextReset", ContextReset},
    {"AccountCliReset", AccountCliReset},
    {"CineCliReset", CineReset},
    {"CommCliReset", CommCliReset},
    {"PartyCliReset", PartyReset},
    {"CharCliReset", CharReset},
    {"ItemCliReset", ItemCliReset},
    {"GuildCliReset", GuildCliReset},
    {"TradeCliReset", TradeCliReset},
};

void (*s_resetObserver)(const char* step) = nullptr;

// Sends eight words: the first, six read from the byte block, and the last. The block must have 24
// readable bytes.
void Broadcast8(uint32_t msgId, uint32_t first, const uint8_t* six, uint32_t last) {
    uint32_t words[2 + BLOCK_WORDS] = {first};
    for (unsigned i = 0; i < BLOCK_WORDS; ++i)
        words[1 + i] = LoadU32(six + 4 * i);
    words[1 + BLOCK_WORDS] = last;
    MissionCliBroadcast(msgId, words, nullptr);
}

// A mission without a row counts as not resumable, so the join still goes ahead, with 0 for that
// argument.
bool Resumable(uint32_t mission) {
    uint32_t type = 0;
    if (!MissionCliRowColumn(mission, MISSION_ROW_TYPE, &type))
        return false;
    return type == 2 || type == 14 || type == 18;
}

void OnRequestResult(const uint8_t* record) {
    MissionCliContext& context = MissionCliCtx();
    // Both bits go whatever the result, since the transaction is over and MissionCliCancelRequests
    // must not try to cancel it.
    context.stateFlags &= ~(MISSION_STATE_REQUEST_CANCELLED | MISSION_STATE_REQUESTING);
    const uint32_t result = LoadU32(record + REQUEST_RESULT);
    if (result == RESULT_OK) {
        const uint32_t mission = LoadU32(record + REQUEST_MISSION);
        MissionCliJoin(LoadU32(record + REQUEST_SERVER), mission, Resumable(mission) ? 1 : 0,
                       record + REQUEST_ADDRESS, LoadU32(record + REQUEST_VALUE),
                       context.travel.defaultFlag, MISSION_ORIGIN_SERVER);
        return;
    }
    // Falls back once to game type 1 with no mission. The fallback is itself a mission request
    // with mission 0, so a second no-server result fails this test and is broadcast instead of
    // looping.
    if (result == RESULT_NO_SERVER &&
        (context.travel.kind == TRAVEL_REQUEST_GAME || context.travel.mission != 0)) {
        MissionCliRedirectMission(1, 0, NET_TERRITORY_CURRENT, 0, uint32_t(-1));
        return;
    }
    if (result == RESULT_CANCELLED)
        return;
    Broadcast8(UI_MSG_MISSION_CONNECT_RESULT, result, record + REQUEST_ADDRESS,
               LoadU32(record + REQUEST_BLOCK));
}

void OnConnected(const uint8_t* record) {
    MissionCliContext& context = MissionCliCtx();
    context.stateFlags &= ~(MISSION_STATE_JOIN_CANCELLED | MISSION_STATE_JOINING);
    const uint32_t result = LoadU32(record + CONNECT_RESULT);
    if (result == RESULT_OK) {
        ASSERTMSG(!(context.playerFlags & PLAYER_FLAG_CONNECTED),
                  "!(context->playerFlags & PLAYER_FLAG_CONNECTED)");
        // Set before the connect hooks run; OnLost and MissionCliStop test this bit to decide
        // whether the clients have anything to reset.
        context.playerFlags |= PLAYER_FLAG_CONNECTED;
        AccountCliOnConnect();
        GuildCliOnConnect();
        MissionCliManifestOnConnect();
    }
    Broadcast8(UI_MSG_MISSION_CONNECT_RESULT, result, record + CONNECT_BLOCK, 0);
    if (context.stateFlags & MISSION_STATE_JOIN_DEFERRED) {
        // The bit is cleared before the join so that one deferral leads to one join. The local
        // copy keeps the arguments, the address pointer among them, steady while MissionCliJoin
        // broadcasts and updates the context.
        context.stateFlags &= ~MISSION_STATE_JOIN_DEFERRED;
        const MissionJoin join = context.deferredJoin;
        MissionCliJoin(join.serverValue, join.mission, join.resumable, join.address, join.value,
                       join.defaultFlag, MISSION_ORIGIN_SERVER);
        return;
    }
    // Reached when no deferred join took over. The step below still sends nothing until the loaded
    // bit is set as well.
    context.stateFlags |= MISSION_STATE_CONNECT_DONE;
    MissionCliAfterLoadStep();
}

void OnLost(uint32_t reason) {
    MissionCliContext& context = MissionCliCtx();
    context.stateFlags |= MISSION_STATE_CONNECT_DONE;
    // Decided before the timer is stopped and before the context is reset, so it rests on the
    // state at the moment of the loss. Any other reason, or no timer bit, deletes the record.
    if (reason == REASON_RESUMABLE_LOSS && (context.stateFlags & MISSION_STATE_RESUME_TIMER))
        MissionCliWriteResumeRecord();
    else
        MissionCliDeleteResumeRecord();
    MissionCliStopResumeTimer();
    const uint32_t words[1] = {reason};
    MissionCliBroadcast(UI_MSG_MISSION_CONNECTION_LOST, words, nullptr);
    // A loss before a successful connect leaves the bit clear and skips the resets. The flags are
    // read after the broadcast, so a change made by a listener counts.
    if (MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED)
        MissionCliResetClients();
}

void OnPosted(const EventDispatchRecord* record, const void* payload) {
    NetCliPosted posted;
    if (!NetCliReadPosted(record, payload, &posted))
        return;
    // Room for the kind word and the largest of the three records: 4 + 84 = 88 bytes.
    uint8_t kindRecord[REQUEST_BYTES + 4];
    const uint32_t kind = posted.kind;
    // The range test relies on the three event kinds being consecutive, 29 to 31.
    if (kind < NETCLI_EVENT_ENTER_GAME || kind > NETCLI_EVENT_GAME_LOST)
        return;
    // The kind first, then the network client's record, as the handler reads them.
    StoreU32(kindRecord, kind);
    // Longer data is cut to 84 bytes. Shorter data is padded with zeros, but the length passed on
    // counts what was copied: 48 bytes of join data give 52, and the handler can still reject a
    // record that is too short.
    const uint32_t copied = posted.bytes < REQUEST_BYTES ? posted.bytes : REQUEST_BYTES;
    std::memset(kindRecord + 4, 0, REQUEST_BYTES);
    std::memcpy(kindRecord + 4, posted.data, copied);
    MissionCliOnConnection(kindRecord, copied + 4);
}

} // namespace

// Expects the kind word followed by the body. A body below the minimum for its kind (84, 48 or 4
// bytes) is dropped without a state change, and so is an unknown kind; a longer body is accepted.
void MissionCliOnConnection(const uint8_t* record, uint32_t bytes) {
    if (bytes < 4)
        return;
    const uint32_t kind = LoadU32(record);
    const uint8_t* body = record + 4;
    const uint32_t bodyBytes = bytes - 4;
    switch (kind) {
    case NETCLI_EVENT_ENTER_GAME:
        if (bodyBytes >= REQUEST_BYTES)
            OnRequestResult(body);
        return;
    case NETCLI_EVENT_JOIN:
        if (bodyBytes >= CONNECT_BYTES)
            OnConnected(body);
        return;
    case NETCLI_EVENT_GAME_LOST:
        if (bodyBytes >= LOST_BYTES)
            OnLost(LoadU32(body));
        return;
    default:
        return;
    }
}

// Runs the steps in table order, telling the observer the name before each one. The connected bit
// is cleared after the loop, so a later loss or stop does not run the sequence again.
void MissionCliResetClients() {
    for (const ResetStep& step : RESETS) {
        if (s_resetObserver)
            s_resetObserver(step.name);
        step.reset();
    }
    MissionCliCtx().playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

// A frame tree without an event loop (tools, the interface's tests) has no events to follow.
void MissionCliStart() {
    MissionCliGetContext();
    if (EventContextHasActive())
        EventRegisterHandler(EVENT_POSTED, OnPosted, 0);
}

void MissionCliStop() {
    // Unregistered before the clients are reset, so that no posted connection event reaches them
    // afterwards.
    if (EventContextHasActive())
        EventUnregisterHandler(EVENT_POSTED, OnPosted);
    if (MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED)
        MissionCliResetClients();
    // A deliberate stop leaves no resume record behind, unlike a loss with the resumable reason.
    MissionCliDeleteResumeRecord();
}

void MissionCliSetResetObserverForTest(void (*observer)(const char* step)) {
    s_resetObserver = observer;
}
