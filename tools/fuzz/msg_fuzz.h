// The receive walk the message fuzz targets share: a connection fed in blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_util.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgint.h"
#include "net/msg/msgkey.h"

// Feeds wire to conn in blocks of step bytes; once a block was refused every later one must
// be too. Destroys the connection.
inline void FuzzMsgFeed(MsgConn* conn, const std::vector<uint8_t>& wire, size_t step,
                        const char* target) {
    bool refused = false;
    for (size_t at = 0; at < wire.size(); at += step) {
        const size_t n = wire.size() - at < step ? wire.size() - at : step;
        const int keep = MsgConnRecv(conn, wire.data() + at, unsigned(n), nullptr);
        if (refused && keep)
            FuzzFail(target, "a block accepted after a refusal");
        refused = refused || !keep;
    }
    MsgConnDestroy(conn, false, 0);
}

// A keyed connection on a registered channel, with wire ciphered in place by the same key
// so that the connection reads it as the plain stream it was.
inline MsgConn* FuzzKeyedConn(uint32_t channel, std::vector<uint8_t>* wire) {
    const uint8_t key[MSG_KEY_BYTES] = {7};
    uint32_t largest = 0;
    MsgChannel* found = MsgChannelAcquire(channel, 0, &largest);
    MsgConn* conn = MsgConnCreateKeyed(found, largest, key, nullptr, nullptr);
    Rc4State cipher;
    MsgCipherInit(&cipher, MSG_KEY_BYTES, key);
    MsgCipherApply(&cipher, unsigned(wire->size()), wire->data(), wire->data());
    return conn;
}

// Feeds wire to conn in blocks of step bytes until a block is refused, asking check after
// each accepted block for a broken invariant of the client it fed (null: none). Destroys the
// connection.
template <class Check>
void FuzzMsgFeedChecked(MsgConn* conn, const std::vector<uint8_t>& wire, size_t step,
                        const char* target, Check check) {
    for (size_t at = 0; at < wire.size(); at += step) {
        const size_t n = wire.size() - at < step ? wire.size() - at : step;
        if (!MsgConnRecv(conn, wire.data() + at, unsigned(n), nullptr))
            break;
        if (const char* fault = check())
            FuzzFail(target, fault);
    }
    MsgConnDestroy(conn, false, 0);
}
