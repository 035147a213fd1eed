// Start and stop of the network client, its event dispatcher and the environment it posts
// through.
#include "hv/net/cli/netcli.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/net/cli/netcliint.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/param/param.h"
#include "net/filecli/fcsrv.h"
#include "net/msg/msgapi.h"

namespace {

constexpr uint32_t QUEUE_PERIOD_MS = 16;
constexpr int32_t DISPATCH_PRIORITY = 1;
constexpr unsigned POSTED_HEADER_BYTES = 12; // {code, parameter, n}

// Set only between NetCliStart and NetCliStop and only with the default environment; while it is
// null, EventPostNet drops the event and returns false.
EventContext* s_context = nullptr;
bool s_started = false;
const NetCliRegistrar* s_registrars = nullptr;
unsigned s_registrarCount = 0;

bool EventPostNet(uint32_t type, uint32_t source, const void* data, uint32_t bytes) {
    EventContext* context = s_context;
    return context && EventPost(context, source, type, data, bytes);
}

const NetCliEnv EVENT_ENV = {EventPostNet, EventTimerAdd, EventTimerRemove};
// Not null at any time, because NetCliSetEnv turns null into EVENT_ENV; the wrappers below rely on
// that and call through it unchecked.
const NetCliEnv* s_env = &EVENT_ENV;

// Malformed and unhandled events are left for other handlers. Once an event is handled, dispatch
// is stopped and the transactions are run, so that they can react to what it changed.
void OnPosted(const EventDispatchRecord* record, const void* payload) {
    NetCliPosted posted;
    if (!NetCliReadPosted(record, payload, &posted) ||
        !NetCliHandleNetEvent(posted.kind, posted.parameter, posted.bytes, posted.data))
        return;
    if (record->stop)
        *record->stop = 1;
    NetCliRunTransactions();
}

int LoginStatusHook(uint32_t* connId) {
    return NetCliLoginConnStatus(connId);
}
int GameStatusHook() {
    return int(NetCliGameStatus());
}
void ConnectLoginHook(unsigned generation) {
    ExeAddr remembered;
    NetCliConnectLogin(generation, NetCliRememberedAddress(&remembered) ? &remembered : nullptr);
}
void PostEventHook(uint32_t type, unsigned bytes, const void* data) {
    NetCliPost(type, 0, data, bytes);
}
bool IsLoggedInHook() {
    return NetCliIsLoggedIn();
}

} // namespace

bool NetCliReadPosted(const EventDispatchRecord* record, const void* payload, NetCliPosted* out) {
    if (record->bytes < POSTED_HEADER_BYTES)
        return false;
    const uint8_t* header = static_cast<const uint8_t*>(payload);
    const uint32_t bytes = LoadU32(header + 8);
    // Comparing with the remainder avoids the overflow that adding the header size to a huge count
    // could cause. A 20-byte record may claim up to 8 bytes of data; 9 is refused.
    if (bytes > record->bytes - POSTED_HEADER_BYTES)
        return false;
    *out = {LoadU32(header), LoadU32(header + 4), header + POSTED_HEADER_BYTES, bytes};
    return true;
}

void NetCliSetEnv(const NetCliEnv* env) {
    s_env = env ? env : &EVENT_ENV;
}

bool NetCliPost(uint32_t type, uint32_t source, const void* data, uint32_t bytes) {
    return s_env->post(type, source, data, bytes);
}

void NetCliTimerAdd(float seconds, EventHandler handler, uintptr_t parameter) {
    s_env->timerAdd(seconds, handler, parameter);
}

void NetCliTimerRemove(EventHandler handler, uintptr_t parameter) {
    s_env->timerRemove(handler, parameter);
}

bool NetCliIsPlayback() {
    return s_env == &EVENT_ENV && s_context && EventContextIsPlayback();
}

// Keeps the caller's pointer rather than a copy, so the list must stay alive until NetCliStart has
// run it.
void NetCliSetGameRegistrars(const NetCliRegistrar list[], unsigned count) {
    ASSERT(!s_started);
    s_registrars = list;
    s_registrarCount = list ? count : 0;
}

// Builds the client from the bottom up: queue, portal, message handlers, hooks, connection,
// dispatcher, then the first login connection. NetCliStop must have run before a second start.
bool NetCliStart(uint32_t port) {
    ASSERT(!s_started);
    EventContext* context = s_env == &EVENT_ENV ? EventContextGetActive() : nullptr;
    MsgQueue* queue = MsgQueueCreate(QUEUE_PERIOD_MS);
    NetCliSetQueue(queue);
    bool needsElevation = false;
    if (!NetCliPortalStart(ParamGetString(PARAM_STRING_PORTAL), &needsElevation)) {
        // Only a need for elevation aborts the start, and the queue is undone because nothing else
        // has been set up yet. Any other portal failure is logged and start-up goes on;
        // NetCliLogin then answers with NET_LOGIN_NO_PORTAL if the portal is not started.
        if (needsElevation) {
            MsgQueueDestroy(queue);
            NetCliSetQueue(nullptr);
            return false;
        }
        LogMsgA(1, "Portal initialize failed = %u", 0u);
    }
    ParamSetFlag(PARAM_FLAG_FQDN, ParamGetFlag(PARAM_FLAG_NOFQDN) ? 0 : 1);
    // The handlers are registered before the connection starts, so none of its messages can arrive
    // ahead of them.
    NetCliLoginRegister();
    NetCliGameRegister();
    for (unsigned i = 0; i < s_registrarCount; ++i)
        s_registrars[i]();
    NetTransHooks hooks = {};
    hooks.loginStatus = LoginStatusHook;
    hooks.gameStatus = GameStatusHook;
    hooks.connectLogin = ConnectLoginHook;
    hooks.postEvent = PostEventHook;
    hooks.isLoggedIn = IsLoggedInHook;
    hooks.leaveGame = NetCliLeaveGame;
    hooks.cancelLibraryLogin = NetCliPortalCancel;
    NetTransSetHooks(hooks);
    // Set before the connection starts, so that events posted from there on reach the context.
    s_context = context;
    NetCliConnStart(port);
    if (s_env == &EVENT_ENV)
        EventRegisterHandler(EVENT_POSTED, OnPosted, DISPATCH_PRIORITY);
    s_started = true;
    ExeAddr remembered;
    NetCliConnectLogin(0, NetCliRememberedAddress(&remembered) ? &remembered : nullptr);
    return true;
}

// Does nothing when the client is not started, so a repeated call is harmless. Transactions go
// first, while the queue and connections they use still exist; the queue is destroyed only after
// the connections have stopped, and account state is cleared last.
void NetCliStop() {
    if (!s_started)
        return;
    NetCliDeleteTransactions();
    MsgQueue* queue = NetCliGetQueue();
    MsgQueueFlush(queue);
    NetCliConnStop();
    // From here on, posts through the default environment are dropped.
    s_context = nullptr;
    if (s_env == &EVENT_ENV)
        EventUnregisterHandler(EVENT_POSTED, OnPosted);
    NetCliLoginUnregister();
    NetCliGameUnregister();
    NetCliPortalUnload();
    MsgQueueDestroy(queue);
    NetCliSetQueue(nullptr);
    NetTransSetHooks(NetTransHooks{});
    NetCliAccountClear();
    NetCliLoginReset();
    NetCliGameReset();
    s_started = false;
}

uint32_t NetCliGetLoginPort() {
    // The file client's "ClientPort": the profile's value once the downloader has read it
    // (the servers' usual port 6112 without one), also the port every game server is reached at.
    return FileCliGetClientPort();
}

void NetCliSetQueuePeriod(uint32_t ms) {
    MsgQueue* queue = NetCliGetQueue();
    if (!queue)
        return;
    MsgQueueSetPeriod(queue, ms);
    // A shorter period can make a flush due at once, so this is checked after the new period is
    // set.
    if (MsgQueueGetTimeToFlush(queue) <= 0)
        MsgQueueFlush(queue);
}

// Fills a fixed field of chars UTF-16 units: 20 chars clear 40 bytes and take at most 19 units, so
// a terminator always remains. Null text gives an all-zero field.
void NetCliStoreText(uint8_t* dest, const char16_t* text, unsigned chars) {
    std::memset(dest, 0, 2 * chars);
    for (unsigned i = 0; text && i + 1 < chars && text[i]; ++i)
        StoreU16(dest + 2 * i, text[i]);
}

// Stops at the first zero or after chars - 1 units, and always terminates dest. chars must be at
// least 1, and units of dest after the terminator are left unset.
void NetCliLoadText(char16_t* dest, const uint8_t* source, unsigned chars) {
    unsigned i = 0;
    for (; i + 1 < chars; ++i) {
        dest[i] = LoadU16(source + 2 * i);
        if (!dest[i])
            return;
    }
    dest[i] = 0;
}

// Layout: family 2 bytes, port 2, address 4, zero 16, which makes 24. Port and address are copied
// as raw bytes, so their byte order is unchanged; NetCliAddrFromBytes must mirror these offsets.
void NetCliAddrToBytes(const ExeAddr* address, uint8_t bytes[24]) {
    StoreU16(bytes, address->family);
    std::memcpy(bytes + 2, address->port, 2);
    std::memcpy(bytes + 4, address->address, 4);
    std::memcpy(bytes + 8, address->zero, 16);
}

void NetCliAddrFromBytes(const uint8_t bytes[24], ExeAddr* address) {
    address->family = LoadU16(bytes);
    std::memcpy(address->port, bytes + 2, 2);
    std::memcpy(address->address, bytes + 4, 4);
    std::memcpy(address->zero, bytes + 8, 16);
}
