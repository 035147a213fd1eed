#include "external/smx/src/smx_profile.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Smx {

namespace {

// A viewer stalled inside a request holds the game thread at most this long.
constexpr uint32_t PROFILE_REQUEST_WAIT_MS = 1000;
constexpr uint8_t PROFILE_FREE_ENTRY = 255;

struct ProfileSubscription {
    uint8_t type, subtype;
    uint32_t interval;
    uint32_t lastSent;
};

struct ProfileConnection {
    bool dead;
    int socket;
    std::vector<uint8_t> buffer;
    uint32_t read, write; // queued bytes are [read, write)
    ProfileSubscription entries[PROFILE_SUBSCRIPTIONS];
};

struct Profile {
    int listener = OS_NET_NONE;
    unsigned port = 0;
    std::vector<ProfileConnection*> connections;
    std::vector<ProfileModule*> modules;
    OsCrit* lock = nullptr;
    uint32_t accumulated = PROFILE_PASS_MS; // the first update acts at once
    uint32_t start = 0;
};

Profile* s_profile = nullptr;
ProfileModule* s_dspModule = nullptr;
ProfileModule* s_cpuModule = nullptr;

uint32_t NowMs() {
    uint32_t ms = 0;
    OsTimeGetMilliseconds(&ms);
    return ms;
}

// Whether the system closing now is the last one (or none is left).
bool LastSystem() {
    const LinkedListNode& head = Global().systemHead;
    return head.isEmpty() || head.next->next == &head;
}

void FreeConnection(ProfileConnection* connection) {
    OsNetClose(connection->socket);
    delete connection;
}

Result Flush(ProfileConnection* c) {
    while (c->read < c->write) {
        const uint32_t piece = std::min(c->write - c->read, PROFILE_BUFFER_BYTES);
        uint32_t sent = 0;
        const Result result = OsNetWriteNow(c->socket, c->buffer.data() + c->read, piece, &sent);
        c->read += sent;
        if (result != ResultOk)
            return result;
    }
    c->read = c->write = 0;
    return ResultOk;
}

// Reads exactly bytes, waiting 1 ms at a time while the viewer is mid-request.
Result ReadWhole(ProfileConnection* c, uint8_t* out, uint32_t bytes) {
    uint32_t done = 0;
    for (uint32_t waited = 0;;) {
        uint32_t got = 0;
        const Result result = OsNetReadNow(c->socket, out + done, bytes - done, &got);
        done += got;
        if (result == ResultOk)
            return ResultOk;
        if (result != ResultNetWouldBlock || waited >= PROFILE_REQUEST_WAIT_MS)
            return ResultNetSocket;
        OsSleep(1);
        ++waited;
    }
}

void Subscribe(ProfileConnection* c, uint8_t type, uint8_t subtype, uint32_t interval) {
    for (ProfileSubscription& entry : c->entries) {
        if (entry.type != type || entry.subtype != subtype)
            continue;
        entry.interval = interval;
        if (!interval)
            entry.type = PROFILE_FREE_ENTRY;
        return;
    }
    if (!interval)
        return;
    for (ProfileSubscription& entry : c->entries) {
        if (entry.type == PROFILE_FREE_ENTRY) {
            entry = {type, subtype, interval, 0};
            return;
        }
    }
}

// Reads every request waiting on the connection; a broken one marks it dead.
void ReadRequests(ProfileConnection* c) {
    for (;;) {
        uint8_t header[PROFILE_HEADER_BYTES];
        uint32_t got = 0;
        const Result result = OsNetReadNow(c->socket, header, PROFILE_HEADER_BYTES, &got);
        if (result == ResultNetWouldBlock && got == 0)
            return;
        if (result == ResultNetWouldBlock &&
            ReadWhole(c, header + got, PROFILE_HEADER_BYTES - got) != ResultOk) {
            c->dead = true;
            return;
        }
        if (result != ResultOk && result != ResultNetWouldBlock) {
            c->dead = true;
            return;
        }
        const uint32_t size = LoadU32(header);
        if (size < PROFILE_HEADER_BYTES || size > PROFILE_BUFFER_BYTES) {
            c->dead = true;
            return;
        }
        uint8_t body[PROFILE_BUFFER_BYTES];
        if (size > PROFILE_HEADER_BYTES &&
            ReadWhole(c, body, size - PROFILE_HEADER_BYTES) != ResultOk) {
            c->dead = true;
            return;
        }
        if (header[8] == PROFILE_TYPE_SUBSCRIBE && header[9] == 0 &&
            size >= PROFILE_SUBSCRIBE_BYTES)
            Subscribe(c, body[0], body[1], LoadU32(body + 2));
    }
}

Result Queue(ProfileConnection* c, const uint8_t* packet, uint32_t size) {
    if (size > c->buffer.size()) {
        const size_t grown =
            (size_t(size) + PROFILE_BUFFER_BYTES - 1) / PROFILE_BUFFER_BYTES * PROFILE_BUFFER_BYTES;
        if (c->read == c->write)
            c->read = c->write = 0;
        c->buffer.resize(grown);
    }
    if (c->buffer.size() - c->write < size) {
        if (const Result result = Flush(c))
            return result;
    }
    if (c->buffer.size() - c->write < size)
        return ResultNetWouldBlock;
    std::memcpy(c->buffer.data() + c->write, packet, size);
    c->write += size;
    return ResultOk;
}

void AcceptOne() {
    int socket = OS_NET_NONE;
    if (OsNetAccept(s_profile->listener, &socket) != ResultOk)
        return;
    ProfileConnection* connection = new ProfileConnection{};
    connection->socket = socket;
    connection->buffer.resize(PROFILE_BUFFER_BYTES);
    for (ProfileSubscription& entry : connection->entries)
        entry.type = PROFILE_FREE_ENTRY;
    CritGuard guard(s_profile->lock);
    s_profile->connections.push_back(connection);
}

struct DspItem {
    DSPI* unit;
    int depth;
};

Result DspUpdate(ProfileModule*, SystemI* system, uint32_t) {
    DSPI* root = nullptr;
    if (!system || system->getDspHead(&root) != ResultOk || !root)
        return ResultOk;
    std::vector<DspItem> stack{{root, 0}};
    std::vector<DSPI*> seen;
    std::vector<uint8_t> packet(PROFILE_HEADER_BYTES);
    while (!stack.empty()) {
        const DspItem item = stack.back();
        stack.pop_back();
        int inputs = 0;
        item.unit->getInputCount(&inputs, true);
        uint8_t entry[PROFILE_DSP_ITEM_BYTES] = {};
        StoreU32(entry, uint32_t(reinterpret_cast<uintptr_t>(item.unit)));
        item.unit->getInfo(reinterpret_cast<char*>(entry + 4), nullptr, nullptr);
        StoreU32(entry + 36, uint32_t(inputs));
        entry[40] = uint8_t(item.unit->flags() & DSP_ACTIVE);
        StoreU32(entry + 41, uint32_t(item.depth));
        packet.insert(packet.end(), entry, entry + PROFILE_DSP_ITEM_BYTES);
        if (std::find(seen.begin(), seen.end(), item.unit) != seen.end())
            continue;
        seen.push_back(item.unit);
        // Pushed last to first, so they come off the stack in index order.
        for (int i = inputs - 1; i >= 0; --i) {
            DSPI* input = nullptr;
            if (item.unit->getInput(i, &input, nullptr, true) == ResultOk && input)
                stack.push_back({input, item.depth + 1});
        }
    }
    StoreU32(packet.data(), uint32_t(packet.size()));
    packet[8] = PROFILE_TYPE_DSP;
    const Result result = ProfileSend(packet.data(), uint32_t(packet.size()));
    return result == ResultNetWouldBlock ? ResultOk : result;
}

Result CpuUpdate(ProfileModule*, SystemI* system, uint32_t) {
    float mixer = 0, stream = 0, update = 0;
    if (system)
        system->getCpuUsage(&mixer, &stream, &update, nullptr);
    uint8_t packet[PROFILE_CPU_BYTES] = {};
    StoreU32(packet, PROFILE_CPU_BYTES);
    packet[8] = PROFILE_TYPE_CPU;
    StoreF32(packet + 12, mixer);
    StoreF32(packet + 16, stream);
    StoreF32(packet + 20, update);
    const Result result = ProfileSend(packet, PROFILE_CPU_BYTES);
    return result == ResultNetWouldBlock ? ResultOk : result;
}

Result NoOp(ProfileModule*) {
    return ResultOk;
}

Result CreateModule(ProfileModule** slot, Result (*update)(ProfileModule*, SystemI*, uint32_t)) {
    if (*slot)
        return ResultOk;
    ProfileModule* module = new ProfileModule{NoOp, NoOp, update, 0, 0, nullptr};
    if (const Result result = module->init(module)) {
        delete module;
        return result;
    }
    *slot = module;
    return ProfileAddModule(module);
}

Result ReleaseModule(ProfileModule** slot) {
    if (!*slot || !LastSystem())
        return ResultOk;
    ProfileRemoveModule(*slot);
    const Result result = (*slot)->release(*slot);
    delete *slot;
    *slot = nullptr;
    return result;
}

} // namespace

Result ProfileInit(unsigned port) {
    if (s_profile)
        return ResultOk;
    s_profile = new Profile;
    OsNetInit();
    unsigned bound = 0;
    if (const Result result =
            OsNetListenLocal(port ? port : PROFILE_DEFAULT_PORT, &s_profile->listener, &bound)) {
        delete s_profile;
        s_profile = nullptr;
        OsNetShutdown();
        return result;
    }
    s_profile->port = bound;
    OsCritCreate(&s_profile->lock, false);
    s_profile->start = NowMs();
    return ResultOk;
}

Result ProfileRelease() {
    if (!s_profile || !LastSystem())
        return ResultOk;
    OsNetClose(s_profile->listener);
    for (ProfileConnection* connection : s_profile->connections)
        FreeConnection(connection);
    for (ProfileModule* module : s_profile->modules)
        module->release(module);
    for (ProfileModule** slot : {&s_dspModule, &s_cpuModule}) {
        delete *slot;
        *slot = nullptr;
    }
    if (s_profile->lock)
        OsCritFree(s_profile->lock);
    delete s_profile;
    s_profile = nullptr;
    OsNetShutdown();
    return ResultOk;
}

Result ProfileUpdate(SystemI* system, uint32_t elapsedMs) {
    if (!s_profile)
        return ResultUninitialized;
    s_profile->accumulated += elapsedMs;
    if (s_profile->accumulated < PROFILE_PASS_MS)
        return ResultOk;
    const uint32_t pass = s_profile->accumulated;
    s_profile->accumulated = 0;
    AcceptOne();
    Result outcome = ResultOk;
    for (ProfileModule* module : std::vector<ProfileModule*>(s_profile->modules)) {
        if (module->interval && module->accumulated + pass <= module->interval) {
            module->accumulated += pass;
            continue;
        }
        const Result result = module->update(module, system, module->accumulated + pass);
        module->accumulated = 0;
        if (result)
            return result;
    }
    CritGuard guard(s_profile->lock);
    for (ProfileConnection* connection : s_profile->connections) {
        if (connection->dead)
            continue;
        ReadRequests(connection);
        if (connection->dead)
            continue;
        const Result result = Flush(connection);
        if (result != ResultOk && result != ResultNetWouldBlock) {
            connection->dead = true;
            outcome = result;
        }
    }
    auto& list = s_profile->connections;
    for (ProfileConnection*& connection : list) {
        if (connection->dead) {
            FreeConnection(connection);
            connection = nullptr;
        }
    }
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    return outcome;
}

Result ProfileAddModule(ProfileModule* module) {
    if (!s_profile || !module)
        return ResultUninitialized;
    s_profile->modules.push_back(module);
    return ResultOk;
}

Result ProfileRemoveModule(ProfileModule* module) {
    if (!s_profile)
        return ResultUninitialized;
    auto& list = s_profile->modules;
    list.erase(std::remove(list.begin(), list.end(), module), list.end());
    return ResultOk;
}

Result ProfileSend(uint8_t* packet, uint32_t size) {
    if (!s_profile)
        return ResultUninitialized;
    if (size < PROFILE_HEADER_BYTES)
        return ResultInvalidParam;
    const uint32_t time = NowMs() - s_profile->start;
    StoreU32(packet + 4, time);
    CritGuard guard(s_profile->lock);
    Result outcome = ResultOk;
    for (ProfileConnection* connection : s_profile->connections) {
        if (connection->dead)
            continue;
        for (ProfileSubscription& entry : connection->entries) {
            if (entry.type != packet[8] || entry.subtype != packet[9] ||
                !(entry.interval < time - entry.lastSent))
                continue;
            const Result result = Queue(connection, packet, size);
            if (result == ResultNetWouldBlock) {
                outcome = result; // dropped for this viewer only
            } else if (result != ResultOk) {
                connection->dead = true;
            } else {
                entry.lastSent = time;
            }
            break;
        }
    }
    return outcome;
}

Result ProfileDspCreate() {
    return s_profile ? CreateModule(&s_dspModule, DspUpdate) : ResultUninitialized;
}

Result ProfileDspRelease() {
    return ReleaseModule(&s_dspModule);
}

Result ProfileCpuCreate() {
    return s_profile ? CreateModule(&s_cpuModule, CpuUpdate) : ResultUninitialized;
}

Result ProfileCpuRelease() {
    return ReleaseModule(&s_cpuModule);
}

unsigned ProfilePort() {
    return s_profile ? s_profile->port : 0;
}

unsigned ProfileConnectionCount() {
    return s_profile ? unsigned(s_profile->connections.size()) : 0;
}

} // namespace Smx
