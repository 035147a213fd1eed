// The message connection: handshake records in, then one ciphered stream per direction of
// messages back to back. The decoder keeps its place in the connection, so a message may
// straddle any number of blocks; every count the server sends is checked against the
// descriptor before it moves the record pointer.
#include "base/crypt/crypt.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/services/bignum.h"
#include "net/gamelib/gmapi.h"
#include "net/msg/msgint.h"
#include "net/msg/msgkey.h"

#include <cstddef>

namespace {

constexpr uint32_t MSG_TRAFFIC_OVERHEAD = 52; // TCP and IP headers of a block

bool SocketWrite(void* param, const void* data, unsigned bytes) {
    return ExeSocketWrite(static_cast<ExeSocket*>(param), data, bytes);
}

void CountTraffic(unsigned counter, unsigned bytes) {
    if (PropIsInteractive())
        MsgPerfAdd(counter, bytes + MSG_TRAFFIC_OVERHEAD);
}

// Takes whole handshake records from the front of the block; returns the bytes used, or -1
// to drop the connection. A record cut by the end of the block is kept until it is whole.
int TakeHandshake(MsgConn* conn, const uint8_t* data, unsigned bytes, void* user) {
    unsigned used = 0;
    while (conn->mode == MSGCONN_MODE_HANDSHAKE && used < bytes) {
        conn->handshake[conn->handshakeBytes++] = data[used++];
        if (conn->handshake[0] > MSG_HANDSHAKE_TYPE_ERROR)
            return -1;
        if (conn->handshakeBytes < 2)
            continue;
        const unsigned length = conn->handshake[1];
        if (length < 2)
            return -1;
        if (conn->handshakeBytes < length)
            continue;
        conn->handshakeBytes = 0;
        int result;
        switch (conn->handshake[0]) {
        case MSG_HANDSHAKE_TYPE_PUBLIC:
            result = MsgConnOnPublic(conn, user, conn->handshake);
            break;
        case MSG_HANDSHAKE_TYPE_KEY:
            result = MsgConnOnKey(conn, user, conn->handshake);
            break;
        case MSG_HANDSHAKE_TYPE_ERROR:
            result = MsgConnOnError(conn, user, conn->handshake);
            break;
        default:
            result = 0;
        }
        if (!result)
            return -1;
    }
    return int(used);
}

} // namespace

MsgConn* MsgConnAlloc(MsgChannel* channel, uint32_t largest) {
    const size_t bytes = offsetof(MsgConn, record) + (largest ? largest : 4);
    MsgConn* conn = static_cast<MsgConn*>(MemNew(bytes));
    MemZero(conn, bytes);
    conn->channel = channel;
    conn->channelNumber = channel->m_channel;
    conn->recordBytes = largest;
    conn->receiveOk = true;
    conn->mode = MSGCONN_MODE_HANDSHAKE;
    return conn;
}

MsgConn* MsgConnCreate(ExeSocket* socket, uint32_t channelNumber, MsgConnectProc connectCallback,
                       unsigned paramsBytes, const void* params, unsigned secretBytes,
                       const void* secret) {
    // A refused record would leave the shared value zero and the connection key readable
    // from the wire, so no connection is made at all.
    if (!MsgServerParamsValid(paramsBytes, params)) {
        LogMsgA(2, "MsgConnCreate: server parameter record refused (%u bytes)", paramsBytes);
        return nullptr;
    }
    uint32_t largest = 0;
    MsgChannel* channel = MsgChannelAcquire(channelNumber, 0, &largest);
    if (!channel)
        return nullptr;
    MsgConn* conn = MsgConnAlloc(channel, largest);
    conn->socket = socket;
    if (socket) {
        conn->write = SocketWrite;
        conn->writeParam = socket;
    }
    conn->connectCallback = connectCallback;

    // The key material holds the secret seed until the exchange is computed.
    if (secretBytes) {
        ASSERT(secret);
        MemCopy(conn->keyMaterial, secret,
                secretBytes < MSG_KEY_BYTES ? secretBytes : MSG_KEY_BYTES);
    } else {
        RandomPoolGetBytes(MSG_KEY_BYTES, conn->keyMaterial);
    }
    CBigNum shared;
    CBigNum publicValue;
    MsgKeyExchangeCompute(paramsBytes, params, MSG_KEY_BYTES, conn->keyMaterial, &shared,
                          &publicValue);
    CryptWipe(conn->keyMaterial, MSG_KEY_BYTES);
    unsigned sharedBytes = 0;
    const uint8_t* sharedData = shared.GetBytes(&sharedBytes);
    MemCopy(conn->keyMaterial, sharedData,
            sharedBytes < MSG_KEY_BYTES ? sharedBytes : MSG_KEY_BYTES);
    if (shared.Count())
        CryptWipe(&shared[0], shared.Count() * 4);

    if (conn->write) {
        unsigned publicBytes = 0;
        const uint8_t* publicData = publicValue.GetBytes(&publicBytes);
        ASSERT(publicBytes <= MSG_PUBLIC_MAX_BYTES);
        uint8_t record[2 + MSG_PUBLIC_MAX_BYTES];
        record[0] = MSG_HANDSHAKE_TYPE_PUBLIC;
        record[1] = uint8_t(publicBytes + 2);
        MemCopy(record + 2, publicData, publicBytes);
        conn->write(conn->writeParam, record, publicBytes + 2);
    }
    return conn;
}

MsgConn* MsgConnCreateKeyed(MsgChannel* channel, uint32_t largest, const uint8_t key[MSG_KEY_BYTES],
                            bool (*write)(void* param, const void* data, unsigned bytes),
                            void* param) {
    ASSERT(channel && key);
    MsgConn* conn = MsgConnAlloc(channel, largest);
    conn->write = write;
    conn->writeParam = param;
    MsgConnKeyBoth(conn, key);
    return conn;
}

int MsgConnRecv(MsgConn* conn, const void* data, unsigned bytes, void* user) {
    ASSERT(conn);
    ASSERT(data || !bytes);
    CountTraffic(MSG_PERF_RECV, bytes);
    if (!conn->receiveOk)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (conn->mode == MSGCONN_MODE_HANDSHAKE) {
        const int used = TakeHandshake(conn, in, bytes, user);
        if (used < 0) {
            conn->receiveOk = false;
            return 0;
        }
        in += used;
        bytes -= unsigned(used);
    }
    // One scratch block at a time keeps the deciphered copy on the stack.
    uint8_t scratch[4096];
    while (bytes) {
        const unsigned chunk = bytes < sizeof(scratch) ? bytes : unsigned(sizeof(scratch));
        MsgKeystreamApply(&conn->recvStream, chunk, in, scratch);
        conn->readPtr = scratch;
        conn->readEnd = scratch + chunk;
        const bool keep = MsgConnDecode(conn, user);
        conn->readPtr = conn->readEnd = nullptr;
        if (!keep) {
            conn->receiveOk = false;
            return 0;
        }
        in += chunk;
        bytes -= chunk;
    }
    return 1;
}

void MsgConnAppend(MsgConn* conn, const void* data, unsigned bytes) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (bytes) {
        const unsigned room = MSG_SEND_BUFFER_BYTES - conn->sendBytes;
        const unsigned part = bytes < room ? bytes : room;
        MemCopy(conn->sendBuffer + conn->sendBytes, in, part);
        conn->sendBytes += part;
        in += part;
        bytes -= part;
        if (conn->sendBytes == MSG_SEND_BUFFER_BYTES) {
            // A full buffer is written at once, into a socket that keeps the writes of one
            // flush for a single system call.
            if (conn->socket && !conn->sendHeld) {
                ExeSocketHold(conn->socket, true);
                conn->sendHeld = true;
            }
            MsgConnSendBuffer(conn);
        }
    }
}

void MsgConnSendBuffer(MsgConn* conn) {
    ASSERTMSG(conn->mode == MSGCONN_MODE_ENCRYPTED, "mc->mode == MSGCONN_MODE_ENCRYPTED");
    if (!conn->sendBytes)
        return;
    uint8_t scratch[MSG_SEND_BUFFER_BYTES];
    MsgKeystreamApply(&conn->sendStream, conn->sendBytes, conn->sendBuffer, scratch);
    if (conn->write)
        conn->write(conn->writeParam, scratch, conn->sendBytes);
    CountTraffic(MSG_PERF_SEND, conn->sendBytes);
    // What was sent (card data and passwords among it) stays in neither buffer.
    CryptWipe(conn->sendBuffer, conn->sendBytes);
    CryptWipe(scratch, conn->sendBytes);
    conn->sendBytes = 0;
}

void MsgConnSendRaw(MsgConn* conn, const void* data, unsigned bytes) {
    ASSERT(conn && conn->mode == MSGCONN_MODE_ENCRYPTED);
    MsgConnAppend(conn, data, bytes);
}

void MsgConnEndFlush(MsgConn* conn) {
    if (!conn->sendHeld)
        return;
    conn->sendHeld = false;
    ExeSocketHold(conn->socket, false);
}

void MsgConnFlush(MsgConn* conn) {
    ASSERT(conn);
    if (conn->sendBytes)
        MsgConnSendBuffer(conn);
    MsgConnEndFlush(conn);
}

void MsgConnSetNagle(MsgConn* conn, bool on) {
    ASSERT(conn);
    if (conn->socket)
        ExeSocketSetDelay(conn->socket, on);
}

unsigned MsgConnGetMode(const MsgConn* conn) {
    ASSERT(conn);
    return conn->mode;
}

unsigned MsgConnGetBuffered(const MsgConn* conn) {
    ASSERT(conn);
    return conn->sendBytes;
}

void MsgConnDestroy(MsgConn* conn, bool closeSocket, uint32_t playerId) {
    ASSERT(conn);
    MsgChannelRelease(conn->channel);
    // Full buffers already written still go out before the close; a socket left to the
    // caller may be gone already, and is on its way out.
    if (closeSocket)
        MsgConnEndFlush(conn);
    if (conn->socket && closeSocket)
        ExeSocketDisconnect(conn->socket, true);
    if (playerId)
        MsgPropRemoveConn(conn, playerId);
    MsgQueueDetach(conn);
    CryptWipe(conn, offsetof(MsgConn, record));
    MemDelete(conn);
}
