// Described messages over ciphered connections. Modules register descriptor tables per
// channel; a connection encodes, decodes and dispatches by those tables alone, after a
// Diffie-Hellman handshake that keys one RC4 stream per direction.
//
// The rule a reader must know: every call into one connection comes from one thread (the
// game thread); only the channel registry and the traffic counters take locks. Faults in a
// table or in a message the program sends are fatal; faults in what the server sends drop
// the connection (MsgConnRecv returns 0).
#pragma once

#include <cstdint>

#include "base/crypt/crypt.h"

struct ExeSocket;
struct MsgChannel;
struct MsgConn;
struct MsgQueue;

// Field commands: type in bits 0-3, element shift in bits 4-7, count in bits 8-31.
enum MsgFieldType : uint32_t {
    MSG_FIELD_U32 = 0,      // u32
    MSG_FIELD_U32_1 = 1,    // u32
    MSG_FIELD_U32_2 = 2,    // two u32
    MSG_FIELD_U32_3 = 3,    // three u32
    MSG_FIELD_UINT = 4,     // the N low bytes of a u32
    MSG_FIELD_BYTES = 5,    // N bytes
    MSG_FIELD_ARRAY = 6,    // c << s bytes, c and s from the count before
    MSG_FIELD_STRING = 7,   // u16 c < N, then c UTF-16 units
    MSG_FIELD_UINT_B = 8,   // as 4
    MSG_FIELD_BYTES_B = 9,  // as 5
    MSG_FIELD_ARRAY_B = 10, // as 6
    MSG_FIELD_COUNT = 11,   // u16 c <= N elements of 1 << s bytes for the array after it
    MSG_FIELD_LIST = 12,    // u8 c <= N items of every command after it
};

constexpr uint32_t MSG_MAX_BUFFER_SIZE = 8192;       // largest record of any descriptor
constexpr uint32_t MSG_FIELD_MAX_STRUCT_COUNT = 128; // most items of a list
constexpr unsigned MSG_SEND_BUFFER_BYTES = 1460;
constexpr unsigned MSG_KEY_BYTES = 20;
constexpr unsigned MSGCONN_MODE_HANDSHAKE = 1;
constexpr unsigned MSGCONN_MODE_ENCRYPTED = 2;
constexpr unsigned MSG_PERF_RECV = 0;
constexpr unsigned MSG_PERF_SEND = 1;

constexpr uint32_t MsgField(uint32_t type, uint32_t count, uint32_t shift = 0) {
    return type | shift << 4 | count << 8;
}
constexpr uint32_t MSG_FIELD_TYPE_GET(uint32_t cmd) {
    return cmd & 0xF;
}
constexpr uint32_t MSG_FIELD_INDEX_GET(uint32_t cmd) {
    return (cmd >> 4) & 0xF;
}
constexpr uint32_t MSG_FIELD_COUNT_GET(uint32_t cmd) {
    return cmd >> 8;
}

// A handler gets the connection's receive record (overwritten by the next message: copy
// what you keep) and the user value of MsgConnRecv; 0 drops the connection.
using MsgDispatchProc = int (*)(const uint8_t* record, void* user);
// Called once when the handshake ends: result 0 (keyed; 0 back drops) or the server's code.
using MsgConnectProc = int (*)(void* user, uint32_t result);

struct MsgSendEntry {
    const uint32_t* cmds; // cmds[0] is the message id
    unsigned count;
};

struct MsgRecvEntry {
    const uint32_t* cmds;
    unsigned count;
    MsgDispatchProc dispatch;
};

// clang-format off

// Channel registry. Tables stay owned by the caller and must live as long as the channel.
void     MsgChannelRegister(uint32_t channel, uint32_t owner, const MsgSendEntry sendTable[],
                            unsigned sendCount, const MsgRecvEntry recvTable[], unsigned recvCount);
MsgChannel* MsgChannelAcquire(uint32_t channel, uint32_t owner, uint32_t* largestOut); // null, 0: absent
void     MsgChannelRelease(MsgChannel* channel);          // the last reference destroys it
void     MsgChannelUnregister(uint32_t channel, uint32_t owner); // lives on with its connections
const MsgSendEntry* MsgChannelGetSend(const MsgChannel* channel, uint32_t id); // fatal when absent
const MsgRecvEntry* MsgChannelGetRecv(const MsgChannel* channel, uint32_t id); // null when absent
uint32_t MsgRecordBytes(const uint32_t cmds[], unsigned count, uint32_t maxFieldBytes); // N + 1 list items
uint32_t MsgPackedBytes(const uint32_t cmds[], unsigned count); // what MsgSendPacked takes: N list items

// Connections.
MsgConn* MsgConnCreate(ExeSocket* socket, uint32_t channel, MsgConnectProc connectCallback,
                       unsigned paramsBytes, const void* params, unsigned secretBytes,
                       const void* secret); // null: channel absent or parameter record refused
int      MsgConnRecv(MsgConn* conn, const void* data, unsigned bytes, void* user); // 0: drop it
void     MsgSend(MsgConn* conn, const uintptr_t slots[], unsigned slotCount); // slot 0 is the id
void     MsgSendPacked(MsgConn* conn, unsigned bytes, const void* record);   // a full-size record
void     MsgConnFlush(MsgConn* conn);                     // ciphers and writes the send buffer
void     MsgConnSetQueue(MsgConn* conn, MsgQueue* queue); // null leaves the queue
void     MsgConnSetNagle(MsgConn* conn, bool on);         // coalescing; nothing without a socket
void     MsgConnDestroy(MsgConn* conn, bool closeSocket, uint32_t playerId); // unsent bytes dropped
unsigned MsgConnGetMode(const MsgConn* conn);             // handshake or encrypted
unsigned MsgConnGetBuffered(const MsgConn* conn);         // bytes waiting in the send buffer
// Makes keystream ahead for both directions: the connection's thread calls it before it
// waits, so the bytes that arrive or leave next cost one XOR. Nothing before the key.
void     MsgConnFillKeystream(MsgConn* conn);

// Key exchange and cipher.
const uint8_t* MsgGetServerParams(unsigned* bytesOut);    // the built-in 136-byte record
void     MsgCipherInit(Rc4State* cipher, unsigned keyBytes, const uint8_t key[]); // keyBytes <= 20
void     MsgCipherApply(Rc4State* cipher, unsigned bytes, const uint8_t in[], uint8_t out[]);

// Send queues: connections with fresh messages, flushed together once per period.
MsgQueue* MsgQueueCreate(uint32_t periodMs);              // first flush due at once
void     MsgQueueSetPeriod(MsgQueue* queue, uint32_t periodMs);
float    MsgQueueGetTimeToFlush(const MsgQueue* queue);   // seconds, < 0 overdue, +inf when idle
void     MsgQueueFlush(MsgQueue* queue);                  // sends each pending buffer
void     MsgQueueDestroy(MsgQueue* queue);                // drops pending connections unsent

// Traffic counters, process-wide: counter 0 received, 1 sent.
void     MsgPerfAdd(unsigned counter, uint32_t bytes);
uint32_t MsgPerfGetRate(unsigned counter);                // bytes per second over up to 4 s

// Connection table of per-thread context slot 9 (indexed by player id).
void*    MsgPropCreate();                                 // slot procedure: an empty table
void     MsgPropDestroy(void* table);                     // slot procedure
void     MsgPropRemoveConn(MsgConn* conn, uint32_t playerId); // the entry must hold conn

// clang-format on
