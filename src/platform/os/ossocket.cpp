#include "platform/os/ossocket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum ConnectState {
    CONNECT_NONE,
    CONNECT_PENDING,
    CONNECT_FAILED_NOW,
    CONNECT_FAILED,
    CONNECT_DONE
};

} // namespace

struct OsSocket {
    int fd = -1;
    // The rest is guarded by SelectLock.
    OsSelect* select = nullptr;
    uint32_t message = 0;
    uint32_t events = 0;
    ConnectState connect = CONNECT_NONE;
    unsigned connectError = 0;
    std::atomic<bool> readArmed{false}; // also read without the lock by OsSocketRecv
    bool writeArmed = false;
    bool hungUp = false;
    bool closing = false; // closed by its owner; the queue's thread frees it
};

struct OsSelect {
    int wakeFd = -1;
    bool polling = false; // the owner sleeps in poll() and must be woken for changes
    std::deque<OsSelectMsg> queue;
    std::vector<OsSocket*> sockets;
    std::vector<pollfd> pollFds;        // the owner's scratch space
    std::vector<OsSocket*> pollSockets; // socket of each entry after the wake entry
};

namespace {

// One lock for every queue and registered socket: sockets move between threads' hands
// (send on one, poll on another, close on a third) and must agree on one view.
std::mutex& SelectLock() {
    static std::mutex* lock = new std::mutex; // used by threads that outlive exit
    return *lock;
}

unsigned MapErrno(int error) {
    switch (error) {
    case 0:
        return 0;
    case EINTR:
        return OS_SOCK_EINTR;
    case EACCES:
    case EPERM:
        return OS_SOCK_EACCES;
    case EMFILE:
    case ENFILE:
        return OS_SOCK_EMFILE;
    case EAGAIN:
    case EINPROGRESS:
        return OS_SOCK_EWOULDBLOCK;
    case EALREADY:
        return OS_SOCK_EALREADY;
    case ENOTSOCK:
    case EBADF:
        return OS_SOCK_ENOTSOCK;
    case EAFNOSUPPORT:
        return OS_SOCK_EAFNOSUPPORT;
    case EADDRINUSE:
        return OS_SOCK_EADDRINUSE;
    case EADDRNOTAVAIL:
        return OS_SOCK_EADDRNOTAVAIL;
    case ENETDOWN:
        return OS_SOCK_ENETDOWN;
    case ENETUNREACH:
        return OS_SOCK_ENETUNREACH;
    case ENETRESET:
        return OS_SOCK_ENETRESET;
    case ECONNABORTED:
        return OS_SOCK_ECONNABORTED;
    case ECONNRESET:
        return OS_SOCK_ECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return OS_SOCK_ENOBUFS;
    case EISCONN:
        return OS_SOCK_EISCONN;
    case ENOTCONN:
        return OS_SOCK_ENOTCONN;
    case EPIPE:
        return OS_SOCK_ESHUTDOWN;
    case ETIMEDOUT:
        return OS_SOCK_ETIMEDOUT;
    case ECONNREFUSED:
        return OS_SOCK_ECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return OS_SOCK_EHOSTUNREACH;
    default:
        return OS_SOCK_EINVAL;
    }
}

// Caller holds SelectLock.
void Wake(OsSelect* select) {
    if (!select || !select->polling)
        return;
    const uint64_t one = 1;
    // A full counter already wakes the owner, so a failed write loses nothing.
    [[maybe_unused]] ssize_t written = write(select->wakeFd, &one, sizeof(one));
}

void Post(OsSelect* select, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    select->queue.push_back({message, wParam, lParam});
    Wake(select);
}

void PostEvent(OsSelect* select, OsSocket* socket, uint32_t event, unsigned error) {
    if (socket->events & event)
        Post(select, socket->message, OsSocketHandle(socket), event | uintptr_t(error) << 16);
}

int TakeSocketError(int fd) {
    int error = 0;
    socklen_t bytes = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &bytes))
        return errno;
    return error;
}

void FreeSocket(OsSocket* socket) {
    close(socket->fd);
    delete socket;
}

// Caller holds SelectLock.
void FreeClosed(OsSelect* select) {
    std::vector<OsSocket*>& sockets = select->sockets;
    for (size_t i = 0; i < sockets.size();) {
        if (!sockets[i]->closing) {
            ++i;
            continue;
        }
        FreeSocket(sockets[i]);
        sockets[i] = sockets.back();
        sockets.pop_back();
    }
}

// A connect that failed inside the call still reports through the queue, like any other.
void PostImmediateFailures(OsSelect* select) {
    for (OsSocket* socket : select->sockets) {
        if (socket->connect != CONNECT_FAILED_NOW)
            continue;
        socket->connect = CONNECT_FAILED;
        PostEvent(select, socket, OS_SOCK_CONNECT, socket->connectError);
    }
}

short WantedEvents(const OsSocket* socket) {
    if (socket->closing || socket->hungUp)
        return 0;
    if (socket->connect == CONNECT_PENDING)
        return POLLOUT;
    if (socket->connect != CONNECT_DONE)
        return 0;
    short wanted = 0;
    if (socket->readArmed)
        wanted |= POLLIN | POLLRDHUP;
    if (socket->writeArmed)
        wanted |= POLLOUT;
    return wanted;
}

void ConnectEnded(OsSelect* select, OsSocket* socket, short revents) {
    int error = TakeSocketError(socket->fd);
    if (!error && (revents & (POLLERR | POLLHUP)) && !(revents & POLLOUT))
        error = ECONNREFUSED;
    socket->connectError = MapErrno(error);
    socket->connect = socket->connectError ? CONNECT_FAILED : CONNECT_DONE;
    PostEvent(select, socket, OS_SOCK_CONNECT, socket->connectError);
    if (socket->connect != CONNECT_DONE)
        return;
    socket->readArmed = (socket->events & OS_SOCK_READ) != 0;
    PostEvent(select, socket, OS_SOCK_WRITE, 0);
}

void SocketReady(OsSelect* select, OsSocket* socket, short revents) {
    if (socket->closing || !revents)
        return;
    if (socket->connect == CONNECT_PENDING) {
        ConnectEnded(select, socket, revents);
        return;
    }
    const short broken = POLLRDHUP | POLLHUP | POLLERR;
    if (socket->readArmed && (revents & (POLLIN | broken))) {
        socket->readArmed = false;
        PostEvent(select, socket, OS_SOCK_READ, 0);
    }
    if (socket->writeArmed && (revents & (POLLOUT | POLLHUP | POLLERR))) {
        socket->writeArmed = false;
        PostEvent(select, socket, OS_SOCK_WRITE, 0);
    }
    if (revents & broken) {
        // Reported once; the socket leaves the poll set so a hung-up peer cannot spin it.
        socket->hungUp = true;
        const unsigned error = (revents & POLLERR) ? MapErrno(TakeSocketError(socket->fd)) : 0;
        PostEvent(select, socket, OS_SOCK_CLOSE, error);
    }
}

} // namespace

OsSocket* OsSocketCreate(unsigned* error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        *error = MapErrno(errno);
        return nullptr;
    }
    *error = 0;
    OsSocket* socket = new OsSocket;
    socket->fd = fd;
    return socket;
}

bool OsSocketSetBuffers(OsSocket* socket, unsigned sendBytes, unsigned recvBytes) {
    bool ok = true;
    if (sendBytes) {
        const int value = int(sendBytes);
        ok &= !setsockopt(socket->fd, SOL_SOCKET, SO_SNDBUF, &value, sizeof(value));
    }
    if (recvBytes) {
        const int value = int(recvBytes);
        ok &= !setsockopt(socket->fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof(value));
    }
    return ok;
}

bool OsSocketSetNoDelay(OsSocket* socket, bool noDelay) {
    const int value = noDelay ? 1 : 0;
    return !setsockopt(socket->fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value));
}

bool OsSocketGetNoDelay(OsSocket* socket) {
    int value = 0;
    socklen_t bytes = sizeof(value);
    if (getsockopt(socket->fd, IPPROTO_TCP, TCP_NODELAY, &value, &bytes))
        return false;
    return value != 0;
}

unsigned OsSocketConnect(OsSocket* socket, uint32_t ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ip);
    const int result =
        connect(socket->fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int error = result ? errno : 0;
    // An interrupted connect goes on in the background, like one in progress.
    const bool pending = !error || error == EINPROGRESS || error == EINTR;
    std::lock_guard<std::mutex> lock(SelectLock());
    socket->connect = pending ? CONNECT_PENDING : CONNECT_FAILED_NOW;
    socket->connectError = pending ? 0 : MapErrno(error);
    Wake(socket->select);
    if (error == EINTR)
        return OS_SOCK_EWOULDBLOCK;
    return MapErrno(error);
}

int OsSocketSend(OsSocket* socket, const void* data, unsigned bytes, unsigned* error) {
    const ssize_t sent = send(socket->fd, data, bytes, MSG_NOSIGNAL);
    const int sendError = sent < 0 ? errno : 0;
    *error = MapErrno(sendError);
    if ((sent < 0 && sendError == EAGAIN) || (sent >= 0 && size_t(sent) < bytes)) {
        // Room for the rest is announced by one write event.
        std::lock_guard<std::mutex> lock(SelectLock());
        if (socket->events & OS_SOCK_WRITE) {
            socket->writeArmed = true;
            Wake(socket->select);
        }
    }
    return sent < 0 ? -1 : int(sent);
}

int OsSocketRecv(OsSocket* socket, void* buffer, unsigned bytes, unsigned* error) {
    const ssize_t got = recv(socket->fd, buffer, bytes, 0);
    *error = got < 0 ? MapErrno(errno) : 0;
    // Still armed: nothing to let through, so a receive loop takes no lock. A flag cleared
    // meanwhile came with a read event, whose handler receives, and so re-arms, again.
    if (socket->readArmed.load(std::memory_order_acquire))
        return got < 0 ? -1 : int(got);
    std::lock_guard<std::mutex> lock(SelectLock());
    // A receive call lets the next read event through.
    if ((socket->events & OS_SOCK_READ) && socket->connect == CONNECT_DONE && !socket->readArmed) {
        socket->readArmed = true;
        Wake(socket->select);
    }
    return got < 0 ? -1 : int(got);
}

unsigned OsSocketPendingError(OsSocket* socket) {
    std::lock_guard<std::mutex> lock(SelectLock());
    if (socket->connect != CONNECT_PENDING)
        return socket->connectError;
    // Still pending for the queue: a failure read here is the attempt's end for both.
    const unsigned error = MapErrno(TakeSocketError(socket->fd));
    if (error) {
        socket->connect = CONNECT_FAILED;
        socket->connectError = error;
    }
    return error;
}

unsigned OsSocketGetPeer(OsSocket* socket, uint32_t* ip, uint16_t* port) {
    sockaddr_in address{};
    socklen_t bytes = sizeof(address);
    *ip = 0;
    *port = 0;
    if (getpeername(socket->fd, reinterpret_cast<sockaddr*>(&address), &bytes))
        return MapErrno(errno);
    if (address.sin_family != AF_INET || bytes < sizeof(address))
        return OS_SOCK_EAFNOSUPPORT;
    *ip = ntohl(address.sin_addr.s_addr);
    *port = ntohs(address.sin_port);
    return 0;
}

void OsSocketShutdown(OsSocket* socket) {
    shutdown(socket->fd, SHUT_RDWR);
}

bool OsSocketWaitReadable(OsSocket* socket, uint32_t ms) {
    pollfd entry{socket->fd, POLLIN | POLLRDHUP, 0};
    const int timeout = ms == OS_SOCKET_WAIT_INFINITE ? -1 : int(std::min<uint32_t>(ms, INT32_MAX));
    return poll(&entry, 1, timeout) > 0 && entry.revents;
}

void OsSocketClose(OsSocket* socket) {
    {
        std::lock_guard<std::mutex> lock(SelectLock());
        if (socket->select) {
            socket->closing = true;
            Wake(socket->select);
            return;
        }
    }
    FreeSocket(socket);
}

OsSelect* OsSelectCreate() {
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return nullptr;
    OsSelect* select = new OsSelect;
    select->wakeFd = wakeFd;
    return select;
}

void OsSelectDestroy(OsSelect* select) {
    {
        std::lock_guard<std::mutex> lock(SelectLock());
        FreeClosed(select);
        // Sockets still open stay with their owners, who close them directly.
        for (OsSocket* socket : select->sockets) {
            socket->select = nullptr;
            socket->readArmed = false;
            socket->writeArmed = false;
        }
    }
    close(select->wakeFd);
    delete select;
}

void OsSelectAsync(OsSelect* select, OsSocket* socket, uint32_t message, uint32_t events) {
    std::lock_guard<std::mutex> lock(SelectLock());
    if (socket->select != select) {
        select->sockets.push_back(socket);
        socket->select = select;
    }
    socket->message = message;
    socket->events = events;
    if (socket->connect == CONNECT_DONE)
        socket->readArmed = (events & OS_SOCK_READ) != 0;
    Wake(select);
}

void OsSelectPost(OsSelect* select, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    std::lock_guard<std::mutex> lock(SelectLock());
    Post(select, message, wParam, lParam);
}

void OsSelectGet(OsSelect* select, OsSelectMsg* msg) {
    std::unique_lock<std::mutex> lock(SelectLock());
    for (;;) {
        FreeClosed(select);
        PostImmediateFailures(select);
        if (!select->queue.empty()) {
            *msg = select->queue.front();
            select->queue.pop_front();
            return;
        }
        select->pollFds.clear();
        select->pollSockets.clear();
        select->pollFds.push_back({select->wakeFd, POLLIN, 0});
        for (OsSocket* socket : select->sockets) {
            const short wanted = WantedEvents(socket);
            if (!wanted)
                continue;
            select->pollFds.push_back({socket->fd, wanted, 0});
            select->pollSockets.push_back(socket);
        }
        select->polling = true;
        lock.unlock();
        // Closed sockets are only freed by this thread, so every descriptor stays valid.
        const int ready = poll(select->pollFds.data(), nfds_t(select->pollFds.size()), -1);
        lock.lock();
        select->polling = false;
        if (ready <= 0)
            continue;
        if (select->pollFds[0].revents) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = read(select->wakeFd, &count, sizeof(count));
        }
        for (size_t i = 1; i < select->pollFds.size(); ++i)
            SocketReady(select, select->pollSockets[i - 1], select->pollFds[i].revents);
    }
}
