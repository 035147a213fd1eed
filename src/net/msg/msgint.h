// Inside the message layer: the channel and connection records and the handshake steps.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/rtl/array.h"
#include "net/msg/msgapi.h"

struct MsgChannel {
    std::atomic<uint32_t> m_refCount; // the registry's reference and one per connection
    uint32_t m_channel;
    uint32_t m_owner;
    uint32_t m_largestRecv;          // largest receive record
    TArray<MsgSendEntry> m_sendMsgs; // by id; count 0 = no such message
    TArray<MsgRecvEntry> m_recvMsgs; // by id; count 0 = no such message
    uint32_t GetRefCount() const { return m_refCount.load(); }
};

using MsgWriteProc = bool (*)(void* param, const void* data, unsigned bytes);

constexpr unsigned MSG_HANDSHAKE_TYPE_PUBLIC = 0;
constexpr unsigned MSG_HANDSHAKE_TYPE_KEY = 1;
constexpr unsigned MSG_HANDSHAKE_TYPE_ERROR = 2;
constexpr unsigned MSG_HANDSHAKE_KEY_BYTES = 22; // the key record with its header
constexpr unsigned MSG_HANDSHAKE_ERROR_MIN_BYTES = 6;
constexpr unsigned MSG_HANDSHAKE_MAX_BYTES = 255; // the length byte's reach
constexpr unsigned MSG_PUBLIC_MAX_BYTES = 64;
constexpr unsigned MSG_KEYSTREAM_BYTES = 32768; // keystream made ahead, per direction

// One direction's RC4 keystream, made ahead of the data into a ring by the connection's own
// thread while it would otherwise wait, so ciphering a frame is one wide XOR. Bytes the ring
// lacks are made on demand; either way the output equals RC4 over the same bytes.
struct MsgKeystream {
    Rc4State cipher; // the state after the last byte made
    unsigned head;   // the next unused byte
    unsigned ready;  // unused bytes from head on, wrapping
    uint8_t ring[MSG_KEYSTREAM_BYTES];
};

struct MsgConn {
    ExeSocket* socket;  // null without a network
    MsgWriteProc write; // where ciphered bytes go; null writes nowhere
    void* writeParam;
    uint32_t channelNumber;
    MsgChannel* channel;
    MsgQueue* queue;
    MsgConn* queuePrev; // pending list
    MsgConn* queueNext;
    MsgConn* memberPrev; // every connection joined to the queue
    MsgConn* memberNext;

    // Decoder state; a message may straddle any number of blocks.
    const MsgRecvEntry* recvEntry; // null between messages
    unsigned recvCmd;              // index of the current field command
    unsigned recvStructCmd;        // first command of a list item
    uint32_t recvStructCount;      // items still to decode after the current one
    uint32_t recvFieldOffset;      // bytes (or u32 values) done within the current field
    uint32_t recvFieldBytes;       // bytes expected for the current array or string
    uint32_t recvFieldMaxBytes;    // bytes reserved for it in the record
    uint32_t recordOffset;         // record write position
    bool receiveOk;

    // Reader over the deciphered block: whole bytes, gathered low byte first.
    const uint8_t* readPtr;
    const uint8_t* readEnd;
    uint64_t bitBuffer;
    unsigned bitCount;

    unsigned mode;
    MsgConnectProc connectCallback;
    uint8_t keyMaterial[MSG_KEY_BYTES];
    MsgKeystream recvStream;
    MsgKeystream sendStream;

    uint8_t handshake[MSG_HANDSHAKE_MAX_BYTES]; // a handshake record not yet whole
    unsigned handshakeBytes;

    unsigned sendBytes;
    bool sendHeld; // the socket holds full buffers until the flush sends them together
    uint8_t sendBuffer[MSG_SEND_BUFFER_BYTES];
    uint32_t recordBytes;
    uint8_t record[1]; // recordBytes, allocated with the connection
};

// clang-format off
MsgConn* MsgConnAlloc(MsgChannel* channel, uint32_t largest);  // handshake mode, empty state
int      MsgConnOnPublic(MsgConn* conn, void* user, const uint8_t* record); // always refuses
int      MsgConnOnKey(MsgConn* conn, void* user, const uint8_t* record);
int      MsgConnOnError(MsgConn* conn, void* user, const uint8_t* record);
bool     MsgConnDecode(MsgConn* conn, void* user);             // false: drop the connection
void     MsgConnSendBuffer(MsgConn* conn);                     // cipher, write, count
void     MsgConnEndFlush(MsgConn* conn);                       // held writes go out together
void     MsgConnAppend(MsgConn* conn, const void* data, unsigned bytes);
void     MsgQueueTouch(MsgConn* conn);                         // to the tail of its queue
void     MsgQueueLeave(MsgConn* conn);                         // off the pending list
void     MsgQueueDetach(MsgConn* conn);                        // off the queue altogether
void     MsgPerfReset();                                       // tests: every bucket empty
void     MsgKeystreamInit(MsgKeystream* stream, const Rc4State& cipher); // ring empty
void     MsgKeystreamApply(MsgKeystream* stream, unsigned bytes, const uint8_t in[], uint8_t out[]);
void     MsgKeystreamFill(MsgKeystream* stream);               // the ring made full
// clang-format on
