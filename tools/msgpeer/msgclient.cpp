/*
 * Runs a client connection on the thread that calls PumpUntil, fed by a queue of socket
 * notifications. Notify copies each notification into m_events under m_mutex; PumpUntil takes the
 * queue and passes the events to Handle, which creates, feeds and ends the connection. Connect,
 * PumpUntilKeyed and Close are waits built on PumpUntil with different conditions. With readHere
 * set, Handle turns on m_pumping when the connection is made, and PumpUntil then reads the socket
 * itself.
 */
#include "tools/msgpeer/msgclient.h"

#include <chrono>

#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"

namespace {

constexpr auto CLIENT_WAIT = std::chrono::minutes(1);

} // namespace

// The connect events carry the client as connectParam; storing it in *user lets later events for
// the socket find it. Read bytes are copied, since the event is handled after this call has
// returned, and the block is reported as consumed in full.
bool CMsgTestClient::Notify(ExeSocket* socket, unsigned code, void* record, uintptr_t* user) {
    CMsgTestClient* client;
    Event event{code, {}};
    if (code == EXE_SOCKET_CONNECTED || code == EXE_SOCKET_CONNECT_FAILED) {
        client = static_cast<CMsgTestClient*>(
            static_cast<ExeSocketConnectRecord*>(record)->connectParam);
        *user = reinterpret_cast<uintptr_t>(client);
    } else {
        client = reinterpret_cast<CMsgTestClient*>(*user);
    }
    if (code == EXE_SOCKET_READ) {
        auto* read = static_cast<ExeSocketReadRecord*>(record);
        event.data.assign(reinterpret_cast<const char*>(read->data), read->bytes);
        read->consumed = read->bytes;
    }
    std::lock_guard<std::mutex> lock(client->m_mutex);
    if (code == EXE_SOCKET_CONNECTED)
        client->m_socket = socket;
    // The pump takes every queued event per wake-up and looks again before it waits, so
    // only the first event of a burst needs to wake it.
    const bool wasEmpty = client->m_events.empty();
    client->m_events.push_back(std::move(event));
    if (wasEmpty)
        client->m_changed.notify_all();
    return true;
}

int CMsgTestClient::OnConnect(void* user, uint32_t result) {
    CMsgTestClient* client = static_cast<CMsgTestClient*>(user);
    client->connectCalled = true;
    client->connectResult = result;
    return 1;
}

CMsgTestClient::~CMsgTestClient() {
    Close();
}

// params is kept as a bare pointer until Handle creates the connection on the connected event, so
// it has to stay valid while this call waits.
bool CMsgTestClient::Connect(uint16_t port, uint32_t channel, unsigned preambleBytes,
                             unsigned paramsBytes, const void* params) {
    m_channel = channel;
    m_paramsBytes = paramsBytes;
    m_params = params;
    const std::string preamble =
        this->preamble.empty() ? std::string(preambleBytes, '\x5A') : this->preamble;
    ExeAddr addr;
    ExeAddrSet(&addr, address, port);
    uint32_t id = 0;
    ExeSocketOpen(&id, &addr, Notify, nullptr, this, preamble.data(), unsigned(preamble.size()),
                  nullptr, nullptr, 65535, 65535);
    if (!id)
        return false;
    PumpUntil([&] { return m_conn || m_refused; });
    return m_conn != nullptr;
}

void CMsgTestClient::Handle(Event& event) {
    switch (event.code) {
    case EXE_SOCKET_CONNECT_FAILED:
        m_closed = m_refused = true;
        break;
    case EXE_SOCKET_CONNECTED:
        m_conn = MsgConnCreate(m_socket, m_channel, OnConnect, m_paramsBytes, m_params,
                               unsigned(secret.size()), secret.data());
        if (!m_conn) {
            // Ends the wait in Connect; m_closed follows with the disconnect event.
            m_refused = true;
            m_disconnecting = true;
            ExeSocketDisconnect(m_socket, true);
        }
        // From here on this thread reads the socket, disconnection included.
        m_pumping = readHere;
        break;
    case EXE_SOCKET_READ:
        // Blocks still queued after the connection has gone are ignored. On a refused block,
        // m_disconnecting keeps Close from asking for another disconnect.
        if (m_conn && !MsgConnRecv(m_conn, event.data.data(), unsigned(event.data.size()), this)) {
            m_dropped = m_disconnecting = true;
            MsgConnDestroy(m_conn, true, 0);
            m_conn = nullptr;
        }
        break;
    case EXE_SOCKET_DISCONNECTED:
        if (m_conn) {
            MsgConnDestroy(m_conn, false, 0);
            m_conn = nullptr;
        }
        m_dropped = true;
        m_closed = true;
        ExeSocketClose(m_socket);
        m_socket = nullptr;
        m_pumping = false;
        break;
    default:
        break;
    }
}

// done is tested between batches, not after each event, so events queued behind the one that
// satisfies it may be handled as well. It is tested before m_closed, so a condition met by the
// closing batch still returns true. The deadline covers the whole call.
bool CMsgTestClient::PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + CLIENT_WAIT;
    std::deque<Event> events;
    while (!done()) {
        if (m_closed)
            return false;
        {
            // Everything queued at once: one wake-up per burst of blocks.
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_events.empty() && !m_pumping) {
                if (m_conn) {
                    // About to wait: the keystream of what comes next is made meanwhile.
                    lock.unlock();
                    MsgConnFillKeystream(m_conn);
                    // Events that came in while the mutex was free are seen by the wait's
                    // condition, which is tested before sleeping.
                    lock.lock();
                }
                if (!m_changed.wait_until(lock, deadline, [&] { return !m_events.empty(); }))
                    return false;
            }
            // events is empty here, so the swap leaves an empty queue, and Handle runs without the
            // mutex while Notify may add more.
            events.swap(m_events);
        }
        for (Event& event : events)
            Handle(event);
        if (!events.empty()) {
            events.clear();
            continue;
        }
        // Reading the socket here: its notifications come on this thread, into the queue.
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        if (m_conn)
            MsgConnFillKeystream(m_conn);
        // Rounded up, so that a rest of 0.4 ms becomes a wait of 1 ms and not of 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        ExeSocketPump(m_socket, uint32_t(left.count()));
    }
    return true;
}

bool CMsgTestClient::PumpUntilKeyed() {
    return PumpUntil([&] { return m_conn && MsgConnGetMode(m_conn) == MSGCONN_MODE_ENCRYPTED; });
}

void CMsgTestClient::Close() {
    if (m_closed)
        return;
    if (!m_socket)
        PumpUntil([&] { return m_socket != nullptr; }); // the outcome of the open first
    // The wait may have ended with a failed open, which leaves nothing to disconnect.
    if (m_closed)
        return;
    if (m_conn) {
        MsgConnDestroy(m_conn, true, 0);
        m_conn = nullptr;
        m_disconnecting = true;
    } else if (!m_disconnecting) {
        ExeSocketDisconnect(m_socket, true);
        m_disconnecting = true;
    }
    PumpUntil([] { return false; }); // until the close event
}
