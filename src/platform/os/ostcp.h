// Plain blocking IPv4 TCP for code that must not lean on the program's socket layer (the
// crash report's mail runs when that layer may be the thing that broke). Every wait is
// bounded by a time-out and ends at once when its abort signal is raised, so another
// thread can stop a client that waits on a silent peer and then join it.
//
// Sockets are plain descriptors; nothing here allocates except the abort signal.
#pragma once

#include <cstdint>

constexpr int OS_TCP_NONE = -1;                  // no socket
constexpr uint32_t OS_TCP_LOOPBACK = 0x7F000001; // 127.0.0.1
constexpr uint32_t OS_TCP_FOREVER = 0xFFFFFFFF;  // a wait without time limit
constexpr int OS_TCP_WOULD_BLOCK = -2;           // nothing could move without waiting

struct OsTcpAbort;

// clang-format off

// Abort signals: once raised, every wait given the signal returns at once, now and later.
OsTcpAbort* OsTcpAbortCreate();                      // null on failure
void     OsTcpAbortRaise(OsTcpAbort* abort);         // any thread
bool     OsTcpAbortIsRaised(const OsTcpAbort* abort);
void     OsTcpAbortClose(OsTcpAbort* abort);         // null is ignored; no wait may still use it

// Clients. Addresses are IPv4 in host byte order; abort may be null.
unsigned OsTcpResolve(const char* host, uint32_t* addresses, unsigned max); // addresses found, in order
int      OsTcpConnect(uint32_t address, unsigned port, uint32_t timeoutMs, OsTcpAbort* abort); // socket or OS_TCP_NONE
bool     OsTcpSendAll(int socket, const void* data, unsigned bytes, uint32_t timeoutMs, OsTcpAbort* abort);
// Bytes received; 0 when the peer closed; -1 on failure, time-out or abort.
int      OsTcpRecv(int socket, void* buffer, unsigned bytes, uint32_t timeoutMs, OsTcpAbort* abort);
void     OsTcpClose(int socket);                     // OS_TCP_NONE is ignored
// Without waiting: bytes moved (0 from recv: the peer closed), OS_TCP_WOULD_BLOCK, or -1.
int      OsTcpSendNow(int socket, const void* data, unsigned bytes);
int      OsTcpRecvNow(int socket, void* buffer, unsigned bytes);

// Servers (local services and the tests' fake peers).
int      OsTcpListen(uint32_t address, unsigned port, unsigned* boundPort); // port 0: any free one
int      OsTcpAccept(int listener, uint32_t timeoutMs, OsTcpAbort* abort);  // socket or OS_TCP_NONE
// clang-format on
