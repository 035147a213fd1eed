#include "platform/os/oslookup.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr size_t NAME_BYTES_MAX = 1024; // longer names are refused, never resolved

std::atomic<OsLookupHook> s_hook{nullptr};

struct Request {
    uintptr_t handle;
    uint32_t message;
    std::string name;
    OsHostEntry* entry;
};

unsigned MapLookupError(int error) {
    switch (error) {
    case EAI_NONAME:
        return OS_LOOKUP_HOST_NOT_FOUND;
    case EAI_AGAIN:
        return OS_LOOKUP_TRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return OS_LOOKUP_NO_DATA;
    default:
        return OS_LOOKUP_NO_RECOVERY;
    }
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "*.domain" names every host under the domain, never the domain itself.
bool NameMatches(const std::string& pattern, const std::string& name) {
    if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.') {
        const size_t tail = pattern.size() - 1; // ".domain"
        return name.size() > tail && SameName(pattern.substr(1), name.substr(name.size() - tail));
    }
    return SameName(pattern, name);
}

// The hosts file named by HV_HOSTS (lines "address name..."; "#" starts a comment), read
// at every lookup so a deployment points the game's host names at its servers without the
// system's resolver. ip in network byte order.
bool LookupHostsFile(const std::string& name, uint32_t* ip) {
    const char* path = std::getenv("HV_HOSTS");
    if (!path || !*path)
        return false;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string address;
        in_addr parsed{};
        if (!(words >> address) || inet_pton(AF_INET, address.c_str(), &parsed) != 1)
            continue;
        for (std::string host; words >> host;) {
            if (NameMatches(host, name)) {
                *ip = parsed.s_addr;
                return true;
            }
        }
    }
    return false;
}

// Resolves into a local entry; the caller's is written only if the request still stands.
unsigned Resolve(const std::string& name, OsHostEntry* found) {
    std::memset(found, 0, sizeof(*found));
    uint32_t ip = 0;
    if (const OsLookupHook hook = s_hook.load(std::memory_order_acquire);
        hook && hook(name.c_str(), &ip)) {
        found->count = 1;
        found->addrs[0][0] = uint8_t(ip >> 24);
        found->addrs[0][1] = uint8_t(ip >> 16);
        found->addrs[0][2] = uint8_t(ip >> 8);
        found->addrs[0][3] = uint8_t(ip);
        found->addrType = 2;
        found->addrLength = 4;
        return 0;
    }
    if (uint32_t listed = 0; LookupHostsFile(name, &listed)) {
        found->count = 1;
        std::memcpy(found->addrs[0], &listed, 4);
        found->addrType = 2;
        found->addrLength = 4;
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int error = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (error)
        return MapLookupError(error);
    for (addrinfo* info = list; info && found->count < OS_HOST_ADDRS; info = info->ai_next) {
        if (info->ai_family != AF_INET || info->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(info->ai_addr);
        std::memcpy(found->addrs[found->count++], &address->sin_addr.s_addr, 4);
    }
    freeaddrinfo(list);
    if (!found->count)
        return OS_LOOKUP_NO_DATA;
    found->addrType = 2;
    found->addrLength = 4;
    return 0;
}

} // namespace

struct OsLookupWnd {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<OsLookupMsg> queue;
    std::deque<Request> requests; // started, not yet resolving
    uintptr_t resolving = 0;      // the request being resolved, 0 when none or cancelled
    uintptr_t lastHandle = 0;
};

void OsLookupSetHook(OsLookupHook hook) {
    s_hook.store(hook, std::memory_order_release);
}

OsLookupWnd* OsLookupCreate() {
    return new OsLookupWnd;
}

void OsLookupDestroy(OsLookupWnd* window) {
    delete window;
}

void OsLookupPost(OsLookupWnd* window, uint32_t message, uintptr_t wParam, uint32_t lParam) {
    {
        std::lock_guard<std::mutex> lock(window->mutex);
        window->queue.push_back({message, wParam, lParam});
    }
    window->changed.notify_one();
}

uintptr_t OsLookupStart(OsLookupWnd* window, uint32_t message, const char* name,
                        OsHostEntry* entry) {
    if (!name || !entry || std::strlen(name) >= NAME_BYTES_MAX)
        return 0;
    uintptr_t handle;
    {
        std::lock_guard<std::mutex> lock(window->mutex);
        handle = ++window->lastHandle;
        if (!handle)
            handle = ++window->lastHandle;
        window->requests.push_back({handle, message, name, entry});
    }
    window->changed.notify_one();
    return handle;
}

bool OsLookupCancel(OsLookupWnd* window, uintptr_t request) {
    std::lock_guard<std::mutex> lock(window->mutex);
    if (request && window->resolving == request) {
        window->resolving = 0;
        return true;
    }
    for (auto it = window->requests.begin(); it != window->requests.end(); ++it) {
        if (it->handle == request) {
            window->requests.erase(it);
            return true;
        }
    }
    return false;
}

void OsLookupGet(OsLookupWnd* window, OsLookupMsg* msg) {
    std::unique_lock<std::mutex> lock(window->mutex);
    for (;;) {
        if (!window->queue.empty()) {
            *msg = window->queue.front();
            window->queue.pop_front();
            return;
        }
        if (window->requests.empty()) {
            window->changed.wait(lock);
            continue;
        }
        Request request = std::move(window->requests.front());
        window->requests.pop_front();
        window->resolving = request.handle;
        lock.unlock();
        OsHostEntry found;
        const unsigned error = Resolve(request.name, &found);
        lock.lock();
        if (window->resolving != request.handle)
            continue; // cancelled while resolving
        window->resolving = 0;
        std::memcpy(request.entry, &found, sizeof(found));
        window->queue.push_back({request.message, request.handle, uint32_t(error) << 16});
    }
}
