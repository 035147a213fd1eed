// TCP client sockets. Socket events arrive as messages on the notification queue of the
// socket thread "W9xSock" (its hidden window); the thread turns them into calls of each
// socket's notify procedure. The socket lock guards the registry, the queue and which socket
// the thread is handling; each socket's own lock guards its connect command, send buffer
// and flags. Notifications run without either lock.
//
// A socket closed while the thread is handling it is only unlisted and marked; the thread
// frees it when it is done, and notifies it no more.
//
// An owner may read a connected socket on its own thread (W9xSocketPump): from then on the
// socket thread only sends its buffered bytes, and the owner's thread gets the read and
// disconnection notifications, so an arrival reaches its reader without a hand-over.
#include "base/os/win32/exe/w9x/w9xsocket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/rtl/array.h"
#include "base/rtl/critsect.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/list.h"
#include "platform/os/ossocket.h"
#include "platform/os/osthread.h"

namespace {

constexpr uint32_t SOCK_MSG_CLOSE = 0x0010;          // ends the socket thread
constexpr uint32_t SOCK_MSG_CONNECT_RESULT = 0x0400; // wParam: socket id
constexpr uint32_t SOCK_MSG_WRITTEN = 0x0401;        // wParam: socket id
constexpr uint32_t SOCK_MSG_SYNC = 0x0402;           // wParam: an event to set
constexpr uint32_t SOCK_MSG_FIRST = 0x8000;          // each socket's events use one of
constexpr uint32_t SOCK_MSG_COUNT = 0x4000;          // 0x8000-0xBFFF
constexpr uint32_t SOCK_EVENTS = OS_SOCK_READ | OS_SOCK_WRITE | OS_SOCK_CONNECT | OS_SOCK_CLOSE;
constexpr unsigned SEND_GROWTH = 256;
constexpr unsigned SPARE_SEND_LIMIT = 64u << 20; // larger backlogs give their memory back
constexpr unsigned CONNECT_COMMAND = 0;
// Held writes go out once this many wait, so a long burst without a release still flows.
constexpr unsigned HOLD_SEND_BYTES = 32768;
constexpr unsigned RECV_AHEAD_BYTES = 65536;

constexpr unsigned SOCKET_CONNECTED = 1;
constexpr unsigned SOCKET_DISCONNECTED = 2;

struct W9xSocketCommand {
    TLink<W9xSocketCommand> link;
    unsigned code;
    void* connectParam;
    uint8_t firstByte;
};

} // namespace

struct ExeSocket {
    CCritSect lock;
    TList<W9xSocketCommand> commands{LINK_OFFSET(W9xSocketCommand, link)};
    TArray<uint8_t> sendBuffer; // bytes before sendOffset are sent already
    unsigned sendOffset = 0;
    bool hold = false; // writes wait in sendBuffer until released (or it grows large)
    OsSocket* os = nullptr;
    uint32_t message = 0;
    ExeSocketNotifyProc notifyProc = nullptr;
    uint32_t id = 0;
    unsigned flags = 0; // written only by the socket thread, under the socket's lock
    uint8_t recvBuffer[EXE_SOCKET_RECV_BYTES];
    unsigned recvFill = 0;
    // Bytes read ahead of the receive buffer: one system call takes what is ready, and the
    // procedure still sees it through the buffer.
    TArray<uint8_t> recvAhead;
    unsigned recvAheadAt = 0;
    uintptr_t user = 0;
    std::atomic<bool> closed{false}; // closed while the thread handled it
    std::atomic<bool> pumped{false}; // its owner reads it; the thread leaves reads and closes
    bool pumping = false;            // under the socket lock: the owner is inside a pump

    bool IsConnected() const { return flags & SOCKET_CONNECTED; }
    bool IsDisconnected() const { return flags & SOCKET_DISCONNECTED; }
};

namespace {

struct SocketEntry {
    uint32_t id;
    OsSocket* os;
    uint32_t message;
    ExeSocket* object;
    ExeSocketNotifyProc notifyProc;
};

struct SocketState {
    CCritSect lock;
    TArray<SocketEntry> registry;
    uint32_t lastId = 0;
    uint32_t messageCount = 0;
    OsSelect* window = nullptr;
    OsThread* thread = nullptr;
    OsEvent* readyEvent = nullptr;
    ExeSocket* dispatching = nullptr; // the socket the thread is handling
    // Storage of the largest send buffer freed so far, for the next socket: a reconnecting
    // writer finds its backlog's memory warm instead of growing and faulting it in again.
    TArray<uint8_t> spareSend;
};

// Never destroyed: the exit routine ends the thread after static destructors may have run.
SocketState& State() {
    static SocketState* state = new SocketState;
    return *state;
}

void FreeSocket(ExeSocket* object) {
    OsSocketClose(object->os);
    {
        SocketState& state = State();
        CCritSectLock lock(state.lock);
        if (object->sendBuffer.Allocated() > state.spareSend.Allocated() &&
            object->sendBuffer.Allocated() <= SPARE_SEND_LIMIT) {
            object->sendBuffer.Shrink(0);
            state.spareSend = std::move(object->sendBuffer);
        }
    }
    while (W9xSocketCommand* command = object->commands.Head()) {
        object->commands.Unlink(command);
        command->~W9xSocketCommand();
        MemFree(command);
    }
    object->~ExeSocket();
    MemFree(object);
}

// Caller holds the socket lock.
void RemoveEntry(SocketState& state, ExeSocket* object) {
    for (unsigned i = 0; i < state.registry.Count(); ++i) {
        if (state.registry[i].object == object) {
            state.registry.RemoveOrdered(i);
            return;
        }
    }
}

// Caller holds the socket's lock.
unsigned SendPending(const ExeSocket* object) {
    return object->sendBuffer.Count() - object->sendOffset;
}

bool Gone(const ExeSocket* object) {
    return object->closed.load(std::memory_order_acquire);
}

void PostClose(ExeSocket* object) {
    SocketState& state = State();
    CCritSectLock lock(state.lock);
    if (state.window)
        OsSelectPost(state.window, object->message, OsSocketHandle(object->os), OS_SOCK_CLOSE);
}

// The socket thread closing the socket it handles: freed when the handling ends.
void CloseHandled(ExeSocket* object) {
    SocketState& state = State();
    CCritSectLock lock(state.lock);
    RemoveEntry(state, object);
    object->closed.store(true, std::memory_order_release);
}

void HandleDisconnection(ExeSocket* object);

void DeliverConnectResult(ExeSocket* object) {
    W9xSocketCommand* command;
    {
        CCritSectLock lock(object->lock);
        if (object->IsConnected() || object->IsDisconnected())
            return;
        command = object->commands.Head();
        if (!command)
            return;
        ASSERT(command->code == CONNECT_COMMAND);
        object->commands.Unlink(command);
    }
    ExeSocketConnectRecord record{command->connectParam, 0, {}, command->firstByte};
    command->~W9xSocketCommand();
    MemFree(command);

    unsigned error = OsSocketPendingError(object->os);
    uint32_t ip;
    uint16_t port;
    // A socket still connecting has no peer: that counts as a failure too.
    const unsigned peerError = OsSocketGetPeer(object->os, &ip, &port);
    if (!error)
        error = peerError;
    if (!error)
        ExeAddrSet(&record.peer, ip, port);
    if (Gone(object))
        return;

    const bool keep = object->notifyProc(error ? nullptr : object,
                                         error ? EXE_SOCKET_CONNECT_FAILED : EXE_SOCKET_CONNECTED,
                                         &record, &object->user);
    if (Gone(object))
        return;
    if (error) {
        CloseHandled(object);
        return;
    }
    {
        CCritSectLock lock(object->lock);
        object->flags |= SOCKET_CONNECTED;
    }
    if (!keep) {
        OsSocketShutdown(object->os);
        PostClose(object);
        HandleDisconnection(object);
    }
}

void HandleDisconnection(ExeSocket* object) {
    if (!object->IsConnected()) {
        DeliverConnectResult(object);
        return;
    }
    if (object->IsDisconnected())
        return;
    SocketState& state = State();
    {
        CCritSectLock lock(state.lock);
        RemoveEntry(state, object);
    }
    {
        CCritSectLock lock(object->lock);
        object->flags |= SOCKET_DISCONNECTED;
    }
    if (!Gone(object))
        object->notifyProc(object, EXE_SOCKET_DISCONNECTED, nullptr, &object->user);
}

void Fail(ExeSocket* object) {
    OsSocketShutdown(object->os);
    PostClose(object);
    HandleDisconnection(object);
}

// owner: the reader is the socket's owner (a pump), not the socket thread, which stops at
// its next notification once the owner takes over; what it has not handed on stays queued.
void HandleRead(ExeSocket* object, bool owner) {
    if (!object->IsConnected() || object->IsDisconnected())
        return;
    for (;;) {
        if (Gone(object) || (!owner && object->pumped.load(std::memory_order_acquire)))
            return;
        // A procedure that cannot use a full buffer can never go on: the connection fails.
        if (object->recvFill >= EXE_SOCKET_RECV_BYTES) {
            Fail(object);
            return;
        }
        TArray<uint8_t>& ahead = object->recvAhead;
        if (object->recvAheadAt == ahead.Count()) {
            if (!ahead.Allocated())
                ahead.SetAlloc(RECV_AHEAD_BYTES);
            unsigned error;
            const int got = OsSocketRecv(object->os, ahead.Ptr(), RECV_AHEAD_BYTES, &error);
            if (got < 0 && error == OS_SOCK_EWOULDBLOCK)
                return;
            if (got <= 0) {
                Fail(object);
                return;
            }
            ahead.SetCount(unsigned(got));
            object->recvAheadAt = 0;
        }
        const unsigned got =
            std::min(EXE_SOCKET_RECV_BYTES - object->recvFill, ahead.Count() - object->recvAheadAt);
        std::memcpy(object->recvBuffer + object->recvFill, ahead.Ptr() + object->recvAheadAt, got);
        object->recvAheadAt += got;
        object->recvFill += got;
        ExeSocketReadRecord record{{0, 0}, object->recvBuffer, object->recvFill, 0};
        const bool keep = object->notifyProc(object, EXE_SOCKET_READ, &record, &object->user);
        if (Gone(object))
            return;
        if (record.consumed >= object->recvFill) {
            object->recvFill = 0;
        } else {
            object->recvFill -= record.consumed;
            std::memmove(object->recvBuffer, object->recvBuffer + record.consumed,
                         object->recvFill);
        }
        if (!keep) {
            OsSocketShutdown(object->os);
            return;
        }
    }
}

// Caller holds the socket's lock; false on a send error other than a full buffer.
bool SendBuffered(ExeSocket* object) {
    TArray<uint8_t>& buffer = object->sendBuffer;
    const unsigned pending = SendPending(object);
    if (!pending)
        return true;
    unsigned error;
    const int sent = OsSocketSend(object->os, buffer.Ptr() + object->sendOffset, pending, &error);
    if (sent < 0)
        return error == OS_SOCK_EWOULDBLOCK;
    object->sendOffset += unsigned(sent);
    if (object->sendOffset == buffer.Count()) {
        buffer.Shrink(0);
        object->sendOffset = 0;
    }
    return true;
}

// Caller holds the socket's lock. The sent front is dropped only once it outweighs the bytes
// still waiting, and a short allocation at least doubles: however long the backlog grows,
// every byte is copied a bounded number of times.
void SendAppend(ExeSocket* object, const void* data, unsigned bytes) {
    TArray<uint8_t>& buffer = object->sendBuffer;
    const unsigned pending = SendPending(object);
    if (object->sendOffset && object->sendOffset >= pending) {
        buffer.Move(0, object->sendOffset, pending);
        buffer.Shrink(pending);
        object->sendOffset = 0;
    }
    const uint64_t needed = uint64_t(buffer.Count()) + bytes;
    if (needed > buffer.Allocated()) {
        const uint64_t doubled = std::max<uint64_t>(needed, 2 * uint64_t(buffer.Allocated()));
        buffer.Reserve(unsigned(std::min<uint64_t>(doubled, 0xFFFFFFFFu)));
    }
    buffer.Append(static_cast<const uint8_t*>(data), bytes);
}

void HandleWrite(ExeSocket* object) {
    bool failed;
    {
        CCritSectLock lock(object->lock);
        if (!object->IsConnected() || object->IsDisconnected())
            return;
        failed = !SendBuffered(object);
    }
    if (!failed)
        return;
    // The shutdown ends the owner's reads, which then report the disconnection.
    if (object->pumped.load(std::memory_order_acquire))
        OsSocketShutdown(object->os);
    else
        Fail(object);
}

void HandleEvent(ExeSocket* object, uint32_t event) {
    switch (event) {
    case OS_SOCK_CONNECT:
        DeliverConnectResult(object);
        break;
    case OS_SOCK_READ:
        HandleRead(object, false);
        break;
    case OS_SOCK_WRITE:
        HandleWrite(object);
        break;
    case OS_SOCK_CLOSE:
        // A pumped socket's owner sees the end itself, after the bytes before it.
        if (!object->pumped.load(std::memory_order_acquire))
            HandleDisconnection(object);
        break;
    default:
        break;
    }
}

// Takes the socket off the registry, so no event reaches it any more, and frees it; one the
// thread is handling now is freed when that handling ends. A shutdown comes after the
// unlisting, so the close event it raises finds nothing to notify.
void UnlistAndFree(ExeSocket* object, bool shutdown) {
    SocketState& state = State();
    {
        CCritSectLock lock(state.lock);
        RemoveEntry(state, object);
        if (shutdown)
            OsSocketShutdown(object->os);
        if (state.dispatching == object || object->pumping) {
            object->closed.store(true, std::memory_order_release);
            return;
        }
    }
    FreeSocket(object);
}

// Marks the listed socket as being handled; null when no entry matches.
ExeSocket* BeginHandling(uint32_t id, uint32_t message, uintptr_t handle) {
    SocketState& state = State();
    CCritSectLock lock(state.lock);
    for (const SocketEntry& entry : state.registry) {
        const bool match =
            id ? entry.id == id : entry.message == message && OsSocketHandle(entry.os) == handle;
        if (!match)
            continue;
        state.dispatching = entry.object;
        return entry.object;
    }
    return nullptr;
}

void EndHandling(ExeSocket* object) {
    SocketState& state = State();
    bool closed;
    {
        // Read inside the lock: once it is left, a closer frees the socket itself.
        CCritSectLock lock(state.lock);
        closed = Gone(object) && !object->pumping;
        state.dispatching = nullptr;
    }
    if (closed)
        FreeSocket(object);
}

void WindowProc(const OsSelectMsg& msg) {
    if (msg.message == SOCK_MSG_SYNC) {
        OsEventSet(reinterpret_cast<OsEvent*>(msg.wParam));
        return;
    }
    if (msg.message == SOCK_MSG_CONNECT_RESULT || msg.message == SOCK_MSG_WRITTEN) {
        ExeSocket* object = BeginHandling(uint32_t(msg.wParam), 0, 0);
        if (!object)
            return;
        if (msg.message == SOCK_MSG_CONNECT_RESULT)
            DeliverConnectResult(object);
        else if (!Gone(object))
            object->notifyProc(object, EXE_SOCKET_WRITTEN, nullptr, &object->user);
        EndHandling(object);
        return;
    }
    if (msg.message < SOCK_MSG_FIRST || msg.message >= SOCK_MSG_FIRST + SOCK_MSG_COUNT)
        return;
    ExeSocket* object = BeginHandling(0, msg.message, msg.wParam);
    if (!object)
        return;
    // A pumped socket's flags belong to its owner's thread.
    ASSERTMSG(object->pumped.load(std::memory_order_acquire) || !object->IsDisconnected(),
              "!object || !object->IsDisconnected()");
    HandleEvent(object, OsSelectEvent(msg.lParam));
    EndHandling(object);
}

unsigned SocketThreadProc(ExeThread*) {
    SocketState& state = State();
    OsSelect* window = OsSelectCreate();
    if (!window)
        ExeFatal("CreateWindow %#x", unsigned(errno));
    OsEvent* ready;
    {
        CCritSectLock lock(state.lock);
        ASSERTMSG(!state.window, "!s_window");
        state.window = window;
        ready = state.readyEvent;
    }
    OsEventSet(ready);
    for (;;) {
        OsSelectMsg msg;
        OsSelectGet(window, &msg);
        if (msg.message == SOCK_MSG_CLOSE)
            break;
        WindowProc(msg);
    }
    {
        CCritSectLock lock(state.lock);
        state.window = nullptr;
    }
    OsSelectDestroy(window);
    return 0;
}

// Returns once the socket thread's queue exists.
void EnsureThread(SocketState& state) {
    OsEvent* ready;
    {
        CCritSectLock lock(state.lock);
        if (state.window)
            return;
        // Openers that race for the first start all wait for the one thread.
        if (!state.readyEvent) {
            state.readyEvent = OsEventCreate(true, false);
            state.thread = ExeThreadCreate(SocketThreadProc, nullptr, u"W9xSock");
        }
        ready = state.readyEvent;
    }
    OsEventWait(ready, OS_INFINITE);
}

// The socket thread stops reading the socket; a read it began ends before this returns.
void TakeOverReading(ExeSocket* object) {
    object->pumped.store(true, std::memory_order_release);
    {
        SocketState& state = State();
        CCritSectLock lock(state.lock);
        if (state.window)
            OsSelectAsync(state.window, object->os, object->message, OS_SOCK_WRITE);
    }
    W9xSocketSync();
}

} // namespace

unsigned W9xSocketOpen(uint32_t* id, const ExeAddr* addr, ExeSocketNotifyProc notifyProc, void*,
                       void* connectParam, const void* data, unsigned bytes, void*, void*,
                       unsigned sendBufferBytes, unsigned recvBufferBytes) {
    *id = 0;
    SocketState& state = State();
    EnsureThread(state);
    unsigned error;
    OsSocket* os = OsSocketCreate(&error);
    if (!os)
        return error;
    OsSocketSetBuffers(os, sendBufferBytes, recvBufferBytes);

    ExeSocket* object = new (MEMALLOC(sizeof(ExeSocket), 0)) ExeSocket;
    object->os = os;
    object->notifyProc = notifyProc;
    {
        CCritSectLock lock(state.lock);
        object->sendBuffer = std::move(state.spareSend);
    }
    object->sendBuffer.SetGrowChunk(SEND_GROWTH);
    ASSERTMSG(!object->IsConnected() && !object->IsDisconnected(),
              "!IsConnected() && !IsDisconnected()");
    W9xSocketCommand* command = new (MEMALLOC(sizeof(W9xSocketCommand), 0)) W9xSocketCommand;
    command->code = CONNECT_COMMAND;
    command->connectParam = connectParam;
    command->firstByte = bytes ? *static_cast<const uint8_t*>(data) : 0;
    object->commands.LinkTail(command);
    if (bytes)
        SendAppend(object, data, bytes);

    // Connecting inside the lock keeps the thread from handling the socket before it exists.
    CCritSectLock lock(state.lock);
    uint32_t next = state.lastId + 1;
    state.lastId = next ? next : 1;
    object->id = state.lastId;
    object->message = SOCK_MSG_FIRST + state.messageCount++ % SOCK_MSG_COUNT;
    state.registry.Add({object->id, os, object->message, object, notifyProc});
    if (state.window)
        OsSelectAsync(state.window, os, object->message, SOCK_EVENTS);
    *id = object->id;
    return OsSocketConnect(os, ExeAddrGetIp(addr), uint16_t(ExeAddrGetPort(addr)));
}

void W9xSocketWake(ExeSocketNotifyProc notifyProc, uint32_t id) {
    SocketState& state = State();
    CCritSectLock lock(state.lock);
    if (!state.window)
        return;
    if (id) {
        OsSelectPost(state.window, SOCK_MSG_CONNECT_RESULT, id, 0);
        return;
    }
    for (const SocketEntry& entry : state.registry) {
        if (entry.notifyProc == notifyProc)
            OsSelectPost(state.window, SOCK_MSG_CONNECT_RESULT, entry.id, 0);
    }
}

bool W9xSocketWrite(ExeSocket* socket, const void* data, unsigned bytes) {
    CCritSectLock lock(socket->lock);
    if (socket->IsDisconnected())
        return false;
    unsigned sent = 0;
    // Behind bytes already waiting, new ones wait too: nothing overtakes the buffer.
    if (socket->IsConnected() && !SendPending(socket) && !socket->hold) {
        unsigned error;
        const int result = OsSocketSend(socket->os, data, bytes, &error);
        if (result > 0)
            sent = unsigned(result);
    }
    if (sent < bytes)
        SendAppend(socket, static_cast<const uint8_t*>(data) + sent, bytes - sent);
    if (socket->hold && socket->IsConnected() && SendPending(socket) >= HOLD_SEND_BYTES)
        SendBuffered(socket);
    return true;
}

void W9xSocketHold(ExeSocket* socket, bool hold) {
    CCritSectLock lock(socket->lock);
    socket->hold = hold;
    // A failed send leaves its bytes waiting; the receive side reports the broken connection.
    if (!hold && socket->IsConnected() && !socket->IsDisconnected())
        SendBuffered(socket);
}

bool W9xSocketWriteNotify(ExeSocket* socket, const void* data, unsigned bytes) {
    const bool written = W9xSocketWrite(socket, data, bytes);
    SocketState& state = State();
    CCritSectLock lock(state.lock);
    if (state.window)
        OsSelectPost(state.window, SOCK_MSG_WRITTEN, socket->id, 0);
    return written;
}

void W9xSocketDisconnect(ExeSocket* socket, bool postClose) {
    OsSocketShutdown(socket->os);
    if (postClose)
        PostClose(socket);
}

void W9xSocketClose(ExeSocket* socket) {
    {
        CCritSectLock lock(socket->lock);
        ASSERTMSG(socket->IsDisconnected() || !socket->IsConnected(),
                  "IsDisconnected() || !IsConnected()");
    }
    UnlistAndFree(socket, false);
}

void W9xSocketRelease(ExeSocket* socket) {
    UnlistAndFree(socket, true);
}

void W9xSocketCancel(ExeSocketNotifyProc notifyProc, uint32_t id) {
    TArray<ExeSocket*> sockets;
    {
        CCritSectLock lock(State().lock);
        for (const SocketEntry& entry : State().registry) {
            if (entry.notifyProc == notifyProc && (!id || entry.id == id))
                sockets.Add(entry.object);
        }
        // Released under the lock, so the thread cannot begin handling one in between.
        for (ExeSocket* socket : sockets)
            W9xSocketRelease(socket);
    }
}

void W9xSocketSetDelay(ExeSocket* socket, bool on) {
    OsSocketSetNoDelay(socket->os, !on);
}

void W9xSocketShutdown() {
    SocketState& state = State();
    OsThread* thread;
    OsEvent* ready;
    {
        CCritSectLock lock(state.lock);
        thread = state.thread;
        ready = state.readyEvent;
        if (!thread)
            return;
    }
    OsEventWait(ready, OS_INFINITE);
    {
        CCritSectLock lock(state.lock);
        if (state.window)
            OsSelectPost(state.window, SOCK_MSG_CLOSE, 0, 0);
    }
    ExeThreadJoin(thread);
    CCritSectLock lock(state.lock);
    state.thread = nullptr;
    OsEventClose(state.readyEvent);
    state.readyEvent = nullptr;
}

namespace {

bool IsOpen(ExeSocket* socket) {
    CCritSectLock lock(socket->lock);
    return socket->IsConnected() && !socket->IsDisconnected();
}

} // namespace

bool W9xSocketPump(ExeSocket* socket, uint32_t ms) {
    // Its connect notification may have run while the thread has not yet marked it connected.
    if (!IsOpen(socket)) {
        if (socket->pumped.load(std::memory_order_acquire))
            return false;
        W9xSocketSync();
        if (!IsOpen(socket))
            return false;
    }
    if (!socket->pumped.load(std::memory_order_acquire))
        TakeOverReading(socket);
    SocketState& state = State();
    {
        CCritSectLock lock(state.lock);
        socket->pumping = true;
    }
    // Bytes read ahead of the buffer go first; unconsumed ones wait for new ones, as they
    // do on the socket thread.
    if (socket->recvAheadAt < socket->recvAhead.Count() || OsSocketWaitReadable(socket->os, ms))
        HandleRead(socket, true);
    bool closed;
    bool open;
    {
        CCritSectLock lock(state.lock);
        socket->pumping = false;
        closed = Gone(socket) && state.dispatching != socket;
        open = !Gone(socket) && !socket->IsDisconnected();
    }
    if (closed)
        FreeSocket(socket);
    return open;
}

OsSocket* W9xSocketGetOs(ExeSocket* socket) {
    return socket->os;
}

void W9xSocketSetLastId(uint32_t id) {
    SocketState& state = State();
    CCritSectLock lock(state.lock);
    state.lastId = id;
}

void W9xSocketSync() {
    SocketState& state = State();
    OsEvent* done = OsEventCreate(true, false);
    {
        CCritSectLock lock(state.lock);
        if (!state.window) {
            OsEventClose(done);
            return;
        }
        OsSelectPost(state.window, SOCK_MSG_SYNC, reinterpret_cast<uintptr_t>(done), 0);
    }
    OsEventWait(done, OS_INFINITE);
    OsEventClose(done);
}

unsigned W9xSocketSendBuffered(ExeSocket* socket) {
    CCritSectLock lock(socket->lock);
    return SendPending(socket);
}

unsigned W9xSocketCount() {
    SocketState& state = State();
    CCritSectLock lock(state.lock);
    return state.registry.Count();
}
