// A loopback server for message connections: it listens on 127.0.0.1, runs the server side
// of the handshake (preamble, client public value, key record) and then speaks a channel
// built from the client's own descriptor arrays with the directions swapped, registered
// under owner 1 so it can share a process with the client. Each accepted connection runs
// on its own thread. Switches make it misbehave in the ways a client must survive.
//
// One peer per channel at a time: the peer owns the channel's owner-1 registration.
#pragma once

#include <cstdint>

#include "net/msg/msgapi.h"

struct MsgPeer;
struct MsgPeerSession;

enum MsgPeerFault {
    MSGPEER_FAULT_NONE,
    MSGPEER_FAULT_SPLIT_KEY,    // the key record in two writes
    MSGPEER_FAULT_ERROR_RECORD, // an error record with errorCode, then close
    MSGPEER_FAULT_BAD_LENGTH,   // a key record of length 23
    MSGPEER_FAULT_UNKNOWN_ID,   // after the key, a message id the client has no descriptor for
    MSGPEER_FAULT_LONG_STRING,  // after the key, a string of N characters in a string of N
    // After what the start procedure sent, only its full send buffers go out (the last
    // message may stop part way), then the peer closes.
    MSGPEER_FAULT_CUT_MESSAGE,
};

// Called on the session's thread for each message; 0 drops the connection. Without one
// the peer echoes every message that the client can also receive.
using MsgPeerHandler = int (*)(MsgPeerSession* session, const uint8_t* record, void* param);
// Called on the session's thread once the key is agreed, before any message; it may send.
// 0 ends the session.
using MsgPeerStartProc = int (*)(MsgPeerSession* session, void* param);
// Called on the session's thread between blocks and at least every 50 ms while the client is
// quiet; it may send. 0 ends the session.
using MsgPeerIdleProc = int (*)(MsgPeerSession* session, void* param);

struct MsgPeerConfig {
    uint32_t channel = 0;
    uint32_t address = 0x7F000001; // a loopback address to listen on (host order)
    uint16_t port = 0;             // 0: any free port
    unsigned preambleBytes = 16;   // 16 before the login server's handshake, 64 a game server's
    const MsgSendEntry* clientSend = nullptr; // what the client sends: the peer receives these
    unsigned clientSendCount = 0;
    const MsgSendEntry* clientRecv = nullptr; // what the client receives: the peer sends these
    unsigned clientRecvCount = 0;
    MsgPeerFault fault = MSGPEER_FAULT_NONE;
    uint32_t errorCode = 0;
    MsgPeerHandler handler = nullptr;
    MsgPeerStartProc onStart = nullptr;
    MsgPeerIdleProc idle = nullptr;
    void* param = nullptr;
};

// clang-format off
MsgPeer* MsgPeerStart(const MsgPeerConfig& config); // null when it cannot listen
uint16_t MsgPeerGetPort(const MsgPeer* peer);
void     MsgPeerStop(MsgPeer* peer);                 // closes every session and unregisters
uint32_t MsgPeerMessages(const MsgPeer* peer);       // messages received over all sessions
bool     MsgPeerWaitMessages(MsgPeer* peer, uint32_t count); // false when a minute passes first
bool     MsgPeerWaitSessionsEnded(MsgPeer* peer, uint32_t count); // count sessions have ended
MsgConn* MsgPeerSessionConn(MsgPeerSession* session); // to send on; flushed after each block
const uint8_t* MsgPeerSessionPreamble(const MsgPeerSession* session); // preambleBytes of them
void*&   MsgPeerSessionData(MsgPeerSession* session);  // the handler's own, null at first
void     MsgPeerDropSessions(MsgPeer* peer);           // shuts every open session's socket

// For the commands: SIGINT and SIGTERM blocked (the peer's threads inherit it, so only the
// wait below takes them), then the wait for one.
void     MsgPeerBlockStopSignals();
void     MsgPeerWaitStopSignal();

// The command's built-in channel: message 1 {three u32, a 32-character string}, both ways.
const MsgSendEntry* MsgPeerEchoTable(unsigned* countOut);
// clang-format on
