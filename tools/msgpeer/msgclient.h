// A message-connection client for tests and benchmarks: it opens a socket of the
// program's socket layer to a peer, sends the preamble, makes the connection when the
// socket stands and feeds it every block on the calling thread. Once the socket stands the
// pumping thread reads it itself (readHere), so an arrival reaches the connection without a
// hand-over between threads; without readHere it takes the blocks the socket thread posts,
// as the game thread does with its events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "net/msg/msgapi.h"

class CMsgTestClient {
public:
    CMsgTestClient() = default;
    ~CMsgTestClient(); // ends the connection and closes the socket
    CMsgTestClient(const CMsgTestClient&) = delete;
    CMsgTestClient& operator=(const CMsgTestClient&) = delete;

    // Opens the socket and makes the connection once it stands; false when the socket
    // failed or the connection was refused.
    bool Connect(uint16_t port, uint32_t channel, unsigned preambleBytes, unsigned paramsBytes,
                 const void* params);
    // Handles socket events on this thread until done() holds or the socket closed.
    bool PumpUntil(const std::function<bool()>& done);
    bool PumpUntilKeyed(); // the handshake ended in encrypted mode
    MsgConn* Conn() const { return m_conn; }
    bool Dropped() const { return m_dropped; } // a receive said drop, or the peer closed
    void Close();                              // ends the connection now

    bool connectCalled = false;
    uint32_t connectResult = 0;
    void* user = nullptr;          // for the channel's handlers, beside this client
    std::string secret;            // the key exchange's secret seed; empty: random
    std::string preamble;          // the first bytes sent; empty: preambleBytes of 0x5A
    uint32_t address = 0x7F000001; // the peer's loopback address (host order)
    // Read the socket on the pumping thread once it stands (false: every block comes over
    // from the socket thread, as the game's events do).
    bool readHere = true;

private:
    struct Event {
        unsigned code;
        std::string data;
    };
    static bool Notify(struct ExeSocket* socket, unsigned code, void* record, uintptr_t* user);
    static int OnConnect(void* user, uint32_t result);
    void Handle(Event& event);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Event> m_events;
    struct ExeSocket* m_socket = nullptr;
    MsgConn* m_conn = nullptr;
    uint32_t m_channel = 0;
    unsigned m_paramsBytes = 0;
    const void* m_params = nullptr;
    bool m_dropped = false;
    bool m_closed = false; // the socket is gone
    bool m_refused = false;
    bool m_disconnecting = false;
    bool m_pumping = false; // this thread reads the socket
};
