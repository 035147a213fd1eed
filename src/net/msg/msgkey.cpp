// The key exchange and the per-direction stream cipher. The client computes its public
// value and the shared value at creation; the server's key record, XORed with the first
// 20 bytes of the shared value, keys both ciphers. Both directions start from one keyed
// state (the servers speak it that way), then advance apart.
#include "net/msg/msgkey.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/services/bignum.h"
#include "net/msg/msgint.h"
#include "net/msg/msgparams.h"

#include <cstring>

namespace {

uint32_t Rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

const uint8_t* MsgGetServerParams(unsigned* bytesOut) {
    if (bytesOut)
        *bytesOut = MSG_SERVER_PARAMS_BYTES;
    return MSG_SERVER_PARAMS;
}

bool MsgServerParamsValid(unsigned paramsBytes, const void* params) {
    return params && paramsBytes == MSG_SERVER_PARAMS_BYTES &&
           LoadU32(params) == MSG_SERVER_PARAMS_VERSION;
}

void MsgKeyExchangeCompute(unsigned paramsBytes, const void* params, unsigned secretBytes,
                           const void* secret, CBigNum* sharedOut, CBigNum* publicOut) {
    ASSERT(sharedOut && publicOut);
    sharedOut->SetValue(0);
    publicOut->SetValue(0);
    if (!MsgServerParamsValid(paramsBytes, params))
        return;
    const uint8_t* record = static_cast<const uint8_t*>(params);
    // The exponent and its seed stay on the stack so they can be wiped.
    uint32_t seedWords[MSG_KEY_BYTES / 4 + 1];
    uint32_t xWords[512 / 32 + 1];
    CBigNum seed(seedWords, MSG_KEY_BYTES / 4 + 1);
    seed.SetBytes(secretBytes < MSG_KEY_BYTES ? secretBytes : MSG_KEY_BYTES, secret);
    CBigNum x(xWords, 512 / 32 + 1);
    x.Random(512, &seed);
    const CBigNum g(LoadU32(record + 4));
    const CBigNum p(64, record + 8);
    const CBigNum serverValue(64, record + 72);
    sharedOut->ModExp(serverValue, x, p);
    publicOut->ModExp(g, x, p);
    CryptWipe(seedWords, sizeof(seedWords));
    CryptWipe(xWords, sizeof(xWords));
}

void MsgCipherMixKey(const uint8_t key[MSG_KEY_BYTES], uint8_t mixed[MSG_KEY_BYTES]) {
    const uint32_t* c = MSG_CIPHER_MIX;
    const uint32_t k0 = LoadU32(key), k1 = LoadU32(key + 4), k2 = LoadU32(key + 8);
    const uint32_t k3 = LoadU32(key + 12), k4 = LoadU32(key + 16);
    // c[n] is the formula's c(n + 1).
    const uint32_t a = k0 + c[0];
    const uint32_t b = k1 + c[1] + Rotl(a, 5);
    const uint32_t cc = k2 + Rotl(b, 5) + ((~(a & c[2])) & c[3]) + c[4];
    const uint32_t d = k3 + Rotl(a, 30) + c[5] + (b ^ cc ^ c[3]);
    const uint32_t e = k4 + Rotl(d, 5) + (cc ^ c[6]) + c[7] + b;
    StoreU32(mixed, k0 + c[8]);
    StoreU32(mixed + 4, k1 - c[9]);
    StoreU32(mixed + 8, k2 + cc);
    StoreU32(mixed + 12, k3 + e);
    StoreU32(mixed + 16, k4 + d);
}

void MsgCipherInit(Rc4State* cipher, unsigned keyBytes, const uint8_t key[]) {
    ASSERT(cipher);
    ASSERTMSG(keyBytes <= MSG_KEY_BYTES, "init");
    uint8_t k[MSG_KEY_BYTES] = {};
    for (unsigned n = 0; n < keyBytes; ++n)
        k[n] ^= key[n];
    uint8_t mixed[MSG_KEY_BYTES];
    MsgCipherMixKey(k, mixed);
    Rc4Init(cipher, mixed, MSG_KEY_BYTES);
    CryptWipe(k, sizeof(k));
    CryptWipe(mixed, sizeof(mixed));
}

void MsgCipherApply(Rc4State* cipher, unsigned bytes, const uint8_t in[], uint8_t out[]) {
    Rc4Process(cipher, out, in, bytes);
}

void MsgConnKeyBoth(MsgConn* conn, const uint8_t key[MSG_KEY_BYTES]) {
    conn->mode = MSGCONN_MODE_ENCRYPTED;
    Rc4State cipher;
    MsgCipherInit(&cipher, MSG_KEY_BYTES, key);
    MsgKeystreamInit(&conn->recvStream, cipher);
    MsgKeystreamInit(&conn->sendStream, cipher);
    CryptWipe(&cipher, sizeof(cipher));
}

void MsgKeystreamInit(MsgKeystream* stream, const Rc4State& cipher) {
    stream->cipher = cipher;
    stream->head = 0;
    stream->ready = 0;
}

namespace {

// out = in XOR stream, eight bytes a step (the compiler widens the loop further).
void XorBytes(const uint8_t* in, const uint8_t* stream, uint8_t* out, unsigned bytes) {
    unsigned n = 0;
    for (; n + 8 <= bytes; n += 8) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, in + n, 8);
        std::memcpy(&b, stream + n, 8);
        a ^= b;
        std::memcpy(out + n, &a, 8);
    }
    for (; n < bytes; ++n)
        out[n] = in[n] ^ stream[n];
}

} // namespace

void MsgKeystreamApply(MsgKeystream* stream, unsigned bytes, const uint8_t in[], uint8_t out[]) {
    while (bytes) {
        if (!stream->ready) {
            // Made on demand: only what this call needs, from the ring's start.
            stream->head = 0;
            stream->ready = bytes < MSG_KEYSTREAM_BYTES ? bytes : MSG_KEYSTREAM_BYTES;
            Rc4Keystream(&stream->cipher, stream->ring, stream->ready);
        }
        unsigned part = MSG_KEYSTREAM_BYTES - stream->head;
        if (part > stream->ready)
            part = stream->ready;
        if (part > bytes)
            part = bytes;
        XorBytes(in, stream->ring + stream->head, out, part);
        stream->head = (stream->head + part) % MSG_KEYSTREAM_BYTES;
        stream->ready -= part;
        in += part;
        out += part;
        bytes -= part;
    }
}

void MsgKeystreamFill(MsgKeystream* stream) {
    if (!stream->ready)
        stream->head = 0;
    while (stream->ready < MSG_KEYSTREAM_BYTES) {
        const unsigned tail = (stream->head + stream->ready) % MSG_KEYSTREAM_BYTES;
        // Up to the ring's end, then from its start up to the head.
        const unsigned part =
            tail < stream->head ? stream->head - tail : MSG_KEYSTREAM_BYTES - tail;
        Rc4Keystream(&stream->cipher, stream->ring + tail, part);
        stream->ready += part;
    }
}

void MsgConnFillKeystream(MsgConn* conn) {
    ASSERT(conn);
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    MsgKeystreamFill(&conn->sendStream);
    MsgKeystreamFill(&conn->recvStream);
}

int MsgConnOnPublic(MsgConn*, void*, const uint8_t*) {
    return 0;
}

int MsgConnOnKey(MsgConn* conn, void* user, const uint8_t* record) {
    if (conn->mode != MSGCONN_MODE_HANDSHAKE || record[1] != MSG_HANDSHAKE_KEY_BYTES)
        return 0;
    uint8_t key[MSG_KEY_BYTES];
    for (unsigned n = 0; n < MSG_KEY_BYTES; ++n)
        key[n] = record[2 + n] ^ conn->keyMaterial[n];
    MsgConnKeyBoth(conn, key);
    CryptWipe(key, sizeof(key));
    return conn->connectCallback ? conn->connectCallback(user, 0) : 1;
}

int MsgConnOnError(MsgConn* conn, void* user, const uint8_t* record) {
    if (conn->mode != MSGCONN_MODE_HANDSHAKE || record[1] < MSG_HANDSHAKE_ERROR_MIN_BYTES)
        return 0;
    if (conn->connectCallback)
        conn->connectCallback(user, LoadU32(record + 2));
    return 0;
}
