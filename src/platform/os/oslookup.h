// Asynchronous host-name lookups and the message queue that stands in for the hidden
// window receiving their completions. The queue's owner thread does the resolving itself,
// inside OsLookupGet, between messages, so lookups run one at a time and only on that
// thread; posting, starting and cancelling work from any thread.
//
// A finished lookup fills the caller's host entry and posts {message, request, error << 16};
// a cancelled one posts nothing and never touches the entry again.
#pragma once

#include <cstdint>

// Lookup error codes, numbered as Windows Sockets numbers them.
constexpr unsigned OS_LOOKUP_HOST_NOT_FOUND = 11001;
constexpr unsigned OS_LOOKUP_TRY_AGAIN = 11002;
constexpr unsigned OS_LOOKUP_NO_RECOVERY = 11003;
constexpr unsigned OS_LOOKUP_NO_DATA = 11004;

constexpr unsigned OS_HOST_ADDRS = 250; // the entry fits the 1024 bytes a lookup reserves

// What a lookup finds: the host's IPv4 addresses, each in network byte order.
struct OsHostEntry {
    uint16_t addrType;   // 2 (IPv4) when filled
    uint16_t addrLength; // 4 when filled
    uint32_t count;      // addresses in addrs, at most OS_HOST_ADDRS
    uint8_t addrs[OS_HOST_ADDRS][4];
};

struct OsLookupWnd;

struct OsLookupMsg {
    uint32_t message;
    uintptr_t wParam; // a completion: the request
    uint32_t lParam;  // a completion: error << 16
};

// clang-format off
OsLookupWnd* OsLookupCreate();                   // never null
void      OsLookupDestroy(OsLookupWnd* window);  // drops queued messages and unfinished lookups
void      OsLookupPost(OsLookupWnd* window, uint32_t message, uintptr_t wParam, uint32_t lParam);
// Queues a lookup of an 8-bit name; the request, never 0 (0: it could not be started).
uintptr_t OsLookupStart(OsLookupWnd* window, uint32_t message, const char* name, OsHostEntry* entry);
bool      OsLookupCancel(OsLookupWnd* window, uintptr_t request); // false when it already ended
void      OsLookupGet(OsLookupWnd* window, OsLookupMsg* msg); // owner only; sleeps until a message
// clang-format on

// Before the system resolver, the hosts file named by the environment's HV_HOSTS answers the
// names it lists ("address name..." lines; "*.domain" names every host under the domain).
// Answers names before the system resolver: a hook that fills ip (IPv4, host order) and
// returns true names that host, so a test can point the game's host names at its peers.
// Called on the resolving thread; null removes it. Any thread may set it.
using OsLookupHook = bool (*)(const char* name, uint32_t* ip);
void OsLookupSetHook(OsLookupHook hook);
