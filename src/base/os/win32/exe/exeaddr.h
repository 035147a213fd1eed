// IPv4 socket addresses, their text form ("a.b.c.d" or "a.b.c.d:port") and asynchronous
// host-name lookups. Lookups run one at a time on the thread "ExeLookup", started by the
// first lookup; each lookup's procedure is called exactly once, on that thread, without
// the lookup lock, so a procedure hands its result over to its own thread itself.
#pragma once

#include <cstdint>

// 24 bytes, as the socket layer lays out an IPv4 address: family 2, then port and address
// in network byte order, then zeros.
struct ExeAddr {
    uint16_t family;
    uint8_t port[2];
    uint8_t address[4];
    uint8_t zero[16];
};

constexpr uint16_t EXE_ADDR_FAMILY_INET = 2;
constexpr unsigned EXE_ADDR_FORMAT_HOST = 0;      // "a.b.c.d"
constexpr unsigned EXE_ADDR_FORMAT_HOST_PORT = 1; // "a.b.c.d:port"
constexpr unsigned EXE_LOOKUP_NAME_CHARS = 128;   // a lookup keeps this much of the name

// Called once per lookup on the lookup thread; count 0 and a null array on failure or
// cancellation. The array lives only for the call.
using ExeLookupProc = void (*)(void* param, const char16_t name[], unsigned count,
                               const ExeAddr addrs[]);

// clang-format off
bool     ExeAddrFromString(ExeAddr* addr, const char16_t str[], unsigned defaultPort); // false: zeroed
unsigned ExeAddrToString(const ExeAddr* addr, char16_t* buffer, unsigned chars, unsigned format); // chars written
int      ExeAddrCompare(const ExeAddr* a, const ExeAddr* b); // a stable order, not numeric order
bool     ExeAddrSameHost(const ExeAddr* a, const ExeAddr* b); // ports ignored
unsigned ExeAddrGetPort(const ExeAddr* addr);                 // host order
void     ExeAddrSetPort(unsigned port, ExeAddr* addr);
uint32_t ExeAddrGetIp(const ExeAddr* addr);                   // host order: 127.0.0.1 is 0x7F000001
void     ExeAddrSet(ExeAddr* addr, uint32_t ip, unsigned port); // a whole address from host order
inline bool ExeAddrParse(ExeAddr* addr, const char16_t text[], unsigned defaultPort) { // the network layer's name
    return ExeAddrFromString(addr, text, defaultPort);
}

// A port written after a colon in the name overrides the default; *id is odd, never 0.
void     ExeAddrLookup(uint32_t* id, ExeLookupProc proc, const char16_t name[], unsigned defaultPort,
                       void* param);
void     ExeAddrLookupCancel(ExeLookupProc proc, uint32_t id); // null proc or id 0: any
void     ExeLookupShutdown(uint32_t ms);   // at exit; lookups still pending complete as failed
unsigned ExeLookupPendingCount();          // lookups whose procedure has not returned yet
// clang-format on
