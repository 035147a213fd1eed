// Non-blocking IPv4 TCP client sockets and the notification queue that stands in for a
// hidden window receiving socket event messages. A socket registered with a queue gets its
// events posted there as messages {message, socket handle, event | error << 16}, by the
// queue owner's thread inside OsSelectGet, which sleeps in poll() while nothing is due.
//
// Events follow the asynchronous-select rules the socket layer expects: connect once when
// the connection attempt ends (then write, when it succeeded); read once until the next
// receive call; write once after a send that could not take everything; close once when
// the peer hangs up or the connection breaks. A closed socket is freed by its queue's owner
// thread, so the descriptor is never reused while that thread may still poll it.
#pragma once

#include <cstdint>

// Socket error codes, numbered as Windows Sockets numbers them.
constexpr unsigned OS_SOCK_EINTR = 10004;
constexpr unsigned OS_SOCK_EACCES = 10013;
constexpr unsigned OS_SOCK_EINVAL = 10022;
constexpr unsigned OS_SOCK_EMFILE = 10024;
constexpr unsigned OS_SOCK_EWOULDBLOCK = 10035; // also what a connect in progress reports
constexpr unsigned OS_SOCK_EALREADY = 10037;
constexpr unsigned OS_SOCK_ENOTSOCK = 10038;
constexpr unsigned OS_SOCK_EAFNOSUPPORT = 10047;
constexpr unsigned OS_SOCK_EADDRINUSE = 10048;
constexpr unsigned OS_SOCK_EADDRNOTAVAIL = 10049;
constexpr unsigned OS_SOCK_ENETDOWN = 10050;
constexpr unsigned OS_SOCK_ENETUNREACH = 10051;
constexpr unsigned OS_SOCK_ENETRESET = 10052;
constexpr unsigned OS_SOCK_ECONNABORTED = 10053;
constexpr unsigned OS_SOCK_ECONNRESET = 10054;
constexpr unsigned OS_SOCK_ENOBUFS = 10055;
constexpr unsigned OS_SOCK_EISCONN = 10056;
constexpr unsigned OS_SOCK_ENOTCONN = 10057;
constexpr unsigned OS_SOCK_ESHUTDOWN = 10058;
constexpr unsigned OS_SOCK_ETIMEDOUT = 10060;
constexpr unsigned OS_SOCK_ECONNREFUSED = 10061;
constexpr unsigned OS_SOCK_EHOSTUNREACH = 10065;

// Event bits of OsSelectAsync and of a message's low word.
constexpr uint32_t OS_SOCK_READ = 0x01;
constexpr uint32_t OS_SOCK_WRITE = 0x02;
constexpr uint32_t OS_SOCK_CONNECT = 0x10;
constexpr uint32_t OS_SOCK_CLOSE = 0x20;

constexpr uint32_t OS_SOCKET_WAIT_INFINITE = 0xFFFFFFFF;

struct OsSocket;
struct OsSelect;

struct OsSelectMsg {
    uint32_t message;
    uintptr_t wParam; // a socket message: the socket as its handle
    uintptr_t lParam; // a socket message: event | error << 16
};

inline uintptr_t OsSocketHandle(const OsSocket* socket) {
    return reinterpret_cast<uintptr_t>(socket);
}
inline uint32_t OsSelectEvent(uintptr_t lParam) {
    return uint32_t(lParam & 0xFFFF);
}
inline unsigned OsSelectError(uintptr_t lParam) {
    return unsigned((lParam >> 16) & 0xFFFF);
}

// clang-format off

// Sockets; every error is one of the codes above
OsSocket* OsSocketCreate(unsigned* error);                          // null with *error set
bool      OsSocketSetBuffers(OsSocket* socket, unsigned sendBytes, unsigned recvBytes); // 0 keeps one
bool      OsSocketSetNoDelay(OsSocket* socket, bool noDelay);
bool      OsSocketGetNoDelay(OsSocket* socket);
unsigned  OsSocketConnect(OsSocket* socket, uint32_t ip, uint16_t port); // host order; 0 or error
int       OsSocketSend(OsSocket* socket, const void* data, unsigned bytes, unsigned* error); // bytes or -1
int       OsSocketRecv(OsSocket* socket, void* buffer, unsigned bytes, unsigned* error); // 0: peer closed
unsigned  OsSocketPendingError(OsSocket* socket);                   // how the connect attempt ended
unsigned  OsSocketGetPeer(OsSocket* socket, uint32_t* ip, uint16_t* port); // 0 or error, host order
void      OsSocketShutdown(OsSocket* socket);                       // both directions
void      OsSocketClose(OsSocket* socket);                          // the handle is gone at once
// Waits up to ms (OS_SOCKET_WAIT_INFINITE: no limit) for bytes, the peer's close or an error;
// false on time-out or interruption. For an owner that reads the socket on its own thread.
bool      OsSocketWaitReadable(OsSocket* socket, uint32_t ms);

// Notification queues; the creating thread owns one and is the only one to call Get
OsSelect* OsSelectCreate();                                         // null when out of descriptors
void      OsSelectDestroy(OsSelect* select);                        // drops messages; frees closed sockets
void      OsSelectAsync(OsSelect* select, OsSocket* socket, uint32_t message, uint32_t events);
void      OsSelectPost(OsSelect* select, uint32_t message, uintptr_t wParam, uintptr_t lParam); // any thread
void      OsSelectGet(OsSelect* select, OsSelectMsg* msg);          // next message; sleeps until one comes
// clang-format on
