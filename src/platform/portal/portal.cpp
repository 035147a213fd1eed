// The login-client stand-in. Answers wait in a queue until PortalPump; the caller's wake
// procedure is told when one is queued so that it can schedule the pump.
#include "platform/portal/portal.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Pending {
    uint32_t code;
    uint8_t record[24];
    std::vector<std::u16string> names;
};

struct PortalState {
    std::mutex lock;
    const PortalApi* api = nullptr;
    PortalDigests digests{};
    void (*wake)() = nullptr;
    PortalNotifyProc proc = nullptr;
    uintptr_t param = 0;
    std::deque<Pending> pending;
    bool loggedIn = false;
    std::u16string email;
    uint8_t userId[PORTAL_ID_BYTES] = {};
    uint8_t token[PORTAL_ID_BYTES] = {};
};

PortalState& State() {
    static PortalState s_state;
    return s_state;
}

std::u16string Lower(const char16_t* text) {
    std::u16string out(text ? text : u"");
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    }
    return out;
}

uint32_t Initialize(uint32_t) {
    return 0;
}
uint32_t InitializeWithParams(uint32_t, uint32_t, const uint8_t*, uint32_t, const char16_t*) {
    return 0;
}
uint32_t Cleanup() {
    std::lock_guard<std::mutex> lock(State().lock);
    State().pending.clear();
    return 0;
}
uint32_t Destroy() {
    PortalState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.pending.clear();
    state.proc = nullptr;
    state.loggedIn = false;
    return 0;
}
uint32_t RegisterNotify(PortalNotifyProc proc, uintptr_t param) {
    std::lock_guard<std::mutex> lock(State().lock);
    State().proc = proc;
    State().param = param;
    return 0;
}
uint32_t Login(const char16_t* email, const char16_t* password, const char*) {
    PortalState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.email = Lower(email);
        PortalMakeIds(state.digests, email, password, state.userId, state.token);
        state.loggedIn = true;
    }
    PortalQueue(PORTAL_NOTIFY_LOGIN, 0, 0, nullptr, nullptr, 0);
    return 0;
}
uint32_t SecondaryAuth(uint32_t, uint32_t) {
    PortalQueue(PORTAL_NOTIFY_SECONDARY_AUTH, 0, 0, nullptr, nullptr, 0);
    return 0;
}
const uint8_t* GetUserId() {
    return State().userId;
}
uint32_t ListGameAccounts(const char16_t*) {
    std::u16string email;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        email = State().email;
    }
    const char16_t* names[] = {email.c_str()};
    PortalQueue(PORTAL_NOTIFY_GAME_ACCOUNTS, 0, 0, nullptr, names, 1);
    return 0;
}
uint32_t RequestGameToken(const char16_t*, const char16_t*) {
    PortalState& state = State();
    uint8_t token[PORTAL_ID_BYTES];
    bool loggedIn;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        loggedIn = state.loggedIn;
        std::memcpy(token, state.token, sizeof(token));
    }
    // Without a login there is nobody to issue a token for.
    PortalQueue(PORTAL_NOTIFY_GAME_TOKEN, loggedIn ? 0 : 1, 0, token, nullptr, 0);
    return 0;
}
uint32_t CancelLogin() {
    std::lock_guard<std::mutex> lock(State().lock);
    State().pending.clear();
    return 0;
}
uint32_t GetGameAccountList(uint8_t record[16]) {
    std::memset(record, 0, 16);
    record[8] = State().loggedIn ? 1 : 0;
    return 0;
}

const PortalApi STAND_IN = {
    Initialize,  InitializeWithParams, Cleanup,   Destroy,          RegisterNotify,
    Login,       SecondaryAuth,        GetUserId, ListGameAccounts, RequestGameToken,
    CancelLogin, GetGameAccountList};

} // namespace

const char* const PORTAL_ENTRY_NAMES[PORTAL_ENTRY_POINTS] = {
    "PortalInitialize",         "PortalInitializeWithParams",
    "PortalStartCleanup",       "PortalDestroy",
    "PortalRegisterNotify",     "PortalLogin",
    "PortalLoginSecondaryAuth", "PortalGetUserId",
    "PortalListGameAccounts",   "PortalRequestGameToken",
    "PortalCancelLogin",        "PortalGetGameAccountList",
};

const PortalApi* PortalGetApi() {
    const PortalApi* api = State().api;
    return api ? api : &STAND_IN;
}

void PortalSetApi(const PortalApi* api) {
    State().api = api;
}

const PortalApi* PortalStandInApi() {
    return &STAND_IN;
}

void PortalSetDigests(const PortalDigests& digests) {
    State().digests = digests;
}

void PortalSetWake(void (*wake)()) {
    State().wake = wake;
}

void PortalQueue(uint32_t code, uint16_t status, uint32_t value, const uint8_t* token,
                 const char16_t* const names[], unsigned nameCount) {
    PortalState& state = State();
    Pending pending{code, {}, {}};
    pending.record[0] = uint8_t(status);
    pending.record[1] = uint8_t(status >> 8);
    if (code == PORTAL_NOTIFY_SECONDARY_AUTH) {
        for (unsigned i = 0; i < 4; ++i)
            pending.record[8 + i] = uint8_t(value >> (8 * i));
    }
    if (token)
        std::memcpy(pending.record + 8, token, PORTAL_ID_BYTES);
    for (unsigned i = 0; i < nameCount; ++i)
        pending.names.emplace_back(names[i]);
    void (*wake)();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.pending.push_back(std::move(pending));
        wake = state.wake;
    }
    if (wake)
        wake();
}

void PortalPump() {
    PortalState& state = State();
    for (;;) {
        Pending next;
        PortalNotifyProc proc;
        uintptr_t param;
        {
            std::lock_guard<std::mutex> lock(state.lock);
            if (state.pending.empty())
                return;
            next = std::move(state.pending.front());
            state.pending.pop_front();
            proc = state.proc;
            param = state.param;
        }
        if (!proc)
            continue;
        // Code 4 carries the names as an array of string pointers and its count.
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : next.names)
            pointers.push_back(name.c_str());
        if (next.code == PORTAL_NOTIFY_GAME_ACCOUNTS) {
            const uintptr_t array = uintptr_t(pointers.data());
            std::memcpy(next.record + 8, &array, sizeof(array));
            const uint32_t count = uint32_t(pointers.size());
            for (unsigned i = 0; i < 4; ++i)
                next.record[16 + i] = uint8_t(count >> (8 * i));
        }
        proc(next.code, param, next.record);
    }
}

void PortalMakeIds(const PortalDigests& digests, const char16_t* email, const char16_t* password,
                   uint8_t userId[PORTAL_ID_BYTES], uint8_t token[PORTAL_ID_BYTES]) {
    uint8_t credential[20];
    digests.credential(Lower(email).c_str(), password, credential);
    PortalMakeIdsFromDigest(digests, email, credential, userId, token);
}

void PortalMakeIdsFromDigest(const PortalDigests& digests, const char16_t* email,
                             const uint8_t credential[20], uint8_t userId[PORTAL_ID_BYTES],
                             uint8_t token[PORTAL_ID_BYTES]) {
    const std::u16string lower = Lower(email);
    std::vector<uint8_t> bytes;
    for (char16_t c : lower) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    uint8_t digest[32];
    digests.sha256(digest, unsigned(bytes.size()), bytes.data());
    std::memcpy(userId, digest, PORTAL_ID_BYTES);
    uint8_t joined[PORTAL_ID_BYTES + 20];
    std::memcpy(joined, userId, PORTAL_ID_BYTES);
    std::memcpy(joined + PORTAL_ID_BYTES, credential, 20);
    digests.sha256(digest, sizeof(joined), joined);
    std::memcpy(token, digest, PORTAL_ID_BYTES);
}
