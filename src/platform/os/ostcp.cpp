#include "platform/os/ostcp.h"

#include "platform/os/osclock.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

struct OsTcpAbort {
    int fd; // an eventfd that stays readable once raised
};

namespace {

// Time left of a wait that started at start; OS_TCP_FOREVER never runs out.
int PollTimeout(uint32_t start, uint32_t timeoutMs) {
    if (timeoutMs == OS_TCP_FOREVER)
        return -1;
    const uint32_t spent = OsClockTickMs() - start;
    if (spent >= timeoutMs)
        return 0;
    const uint32_t left = timeoutMs - spent;
    return left > uint32_t(INT_MAX) ? INT_MAX : int(left);
}

// Waits until the socket is ready for events; false on time-out, abort or failure.
bool WaitFor(int socket, short events, uint32_t start, uint32_t timeoutMs, OsTcpAbort* abort) {
    for (;;) {
        pollfd fds[2] = {{socket, events, 0}, {abort ? abort->fd : -1, POLLIN, 0}};
        const int ready = poll(fds, abort ? 2 : 1, PollTimeout(start, timeoutMs));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (abort && fds[1].revents)
            return false;
        if (fds[0].revents)
            return true; // errors and hang-ups show up in the call that follows
        if (!ready)
            return false; // poll finds nothing only when the time is up
    }
}

sockaddr_in Endpoint(uint32_t address, unsigned port) {
    sockaddr_in endpoint;
    memset(&endpoint, 0, sizeof(endpoint));
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(uint16_t(port));
    endpoint.sin_addr.s_addr = htonl(address);
    return endpoint;
}

int NewSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

} // namespace

OsTcpAbort* OsTcpAbortCreate() {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return nullptr;
    OsTcpAbort* abort = new (std::nothrow) OsTcpAbort{fd};
    if (!abort)
        close(fd);
    return abort;
}

void OsTcpAbortRaise(OsTcpAbort* abort) {
    const uint64_t one = 1;
    // The counter only grows, so the descriptor stays readable for every later wait.
    while (write(abort->fd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

bool OsTcpAbortIsRaised(const OsTcpAbort* abort) {
    pollfd fd = {abort->fd, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
}

void OsTcpAbortClose(OsTcpAbort* abort) {
    if (!abort)
        return;
    close(abort->fd);
    delete abort;
}

unsigned OsTcpResolve(const char* host, uint32_t* addresses, unsigned max) {
    if (!host || !*host || !max)
        return 0;
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0)
        return 0;
    unsigned count = 0;
    for (addrinfo* entry = found; entry && count < max; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const uint32_t address = ntohl(((const sockaddr_in*)entry->ai_addr)->sin_addr.s_addr);
        bool seen = false;
        for (unsigned i = 0; i < count; ++i)
            seen = seen || addresses[i] == address;
        if (!seen)
            addresses[count++] = address;
    }
    freeaddrinfo(found);
    return count;
}

int OsTcpConnect(uint32_t address, unsigned port, uint32_t timeoutMs, OsTcpAbort* abort) {
    if (port == 0 || port > 0xFFFF)
        return OS_TCP_NONE;
    const uint32_t start = OsClockTickMs();
    const int fd = NewSocket();
    if (fd < 0)
        return OS_TCP_NONE;
    const sockaddr_in endpoint = Endpoint(address, port);
    if (connect(fd, (const sockaddr*)&endpoint, sizeof(endpoint)) == 0)
        return fd;
    int error = errno;
    if (error == EINPROGRESS || error == EINTR) {
        error = ETIMEDOUT;
        if (WaitFor(fd, POLLOUT, start, timeoutMs, abort)) {
            socklen_t length = sizeof(error);
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    if (error == 0)
        return fd;
    close(fd);
    return OS_TCP_NONE;
}

bool OsTcpSendAll(int socket, const void* data, unsigned bytes, uint32_t timeoutMs,
                  OsTcpAbort* abort) {
    if (socket < 0)
        return false;
    const uint32_t start = OsClockTickMs();
    const char* at = static_cast<const char*>(data);
    while (bytes) {
        if (abort && OsTcpAbortIsRaised(abort))
            return false;
        const ssize_t sent = send(socket, at, bytes, MSG_NOSIGNAL);
        if (sent > 0) {
            at += sent;
            bytes -= unsigned(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitFor(socket, POLLOUT, start, timeoutMs, abort))
            continue;
        return false;
    }
    return true;
}

int OsTcpRecv(int socket, void* buffer, unsigned bytes, uint32_t timeoutMs, OsTcpAbort* abort) {
    if (socket < 0 || !bytes)
        return -1;
    const uint32_t start = OsClockTickMs();
    for (;;) {
        if (abort && OsTcpAbortIsRaised(abort))
            return -1;
        const ssize_t got = recv(socket, buffer, bytes > INT_MAX ? INT_MAX : bytes, 0);
        if (got >= 0)
            return int(got);
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitFor(socket, POLLIN, start, timeoutMs, abort))
            continue;
        return -1;
    }
}

int OsTcpSendNow(int socket, const void* data, unsigned bytes) {
    if (socket < 0)
        return -1;
    for (;;) {
        const ssize_t sent =
            send(socket, data, bytes > INT_MAX ? INT_MAX : bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return int(sent);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? OS_TCP_WOULD_BLOCK : -1;
    }
}

int OsTcpRecvNow(int socket, void* buffer, unsigned bytes) {
    if (socket < 0 || !bytes)
        return -1;
    for (;;) {
        const ssize_t got = recv(socket, buffer, bytes > INT_MAX ? INT_MAX : bytes, MSG_DONTWAIT);
        if (got >= 0)
            return int(got);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? OS_TCP_WOULD_BLOCK : -1;
    }
}

void OsTcpClose(int socket) {
    if (socket >= 0)
        close(socket);
}

int OsTcpListen(uint32_t address, unsigned port, unsigned* boundPort) {
    if (port > 0xFFFF)
        return OS_TCP_NONE;
    const int fd = NewSocket();
    if (fd < 0)
        return OS_TCP_NONE;
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in endpoint = Endpoint(address, port);
    socklen_t length = sizeof(endpoint);
    if (bind(fd, (const sockaddr*)&endpoint, sizeof(endpoint)) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, (sockaddr*)&endpoint, &length) != 0) {
        close(fd);
        return OS_TCP_NONE;
    }
    if (boundPort)
        *boundPort = ntohs(endpoint.sin_port);
    return fd;
}

int OsTcpAccept(int listener, uint32_t timeoutMs, OsTcpAbort* abort) {
    if (listener < 0)
        return OS_TCP_NONE;
    const uint32_t start = OsClockTickMs();
    for (;;) {
        if (abort && OsTcpAbortIsRaised(abort))
            return OS_TCP_NONE;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitFor(listener, POLLIN, start, timeoutMs, abort))
            continue;
        return OS_TCP_NONE;
    }
}
