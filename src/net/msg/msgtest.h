// Helpers for the message tests: keyed connections whose ciphered output is captured, and
// the plain bytes behind a capture.
#pragma once

#include <string>

#include "net/msg/msgapi.h"
#include "net/msg/msgint.h"
#include "net/msg/msgkey.h"

struct TestWire {
    std::string bytes; // ciphered, as written
    static bool Write(void* param, const void* data, unsigned count) {
        static_cast<TestWire*>(param)->bytes.append(static_cast<const char*>(data), count);
        return true;
    }
};

inline constexpr uint8_t TEST_KEY[MSG_KEY_BYTES] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                    11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// A connection on a registered channel, keyed with TEST_KEY, writing into wire.
inline MsgConn* TestKeyedConn(uint32_t channel, uint32_t owner, TestWire* wire) {
    uint32_t largest = 0;
    MsgChannel* found = MsgChannelAcquire(channel, owner, &largest);
    if (!found)
        return nullptr;
    return MsgConnCreateKeyed(found, largest, TEST_KEY, TestWire::Write, wire);
}

// The bytes of one direction run through a fresh TEST_KEY stream: ciphers and deciphers.
inline std::string TestCipher(const std::string& bytes) {
    Rc4State cipher;
    MsgCipherInit(&cipher, MSG_KEY_BYTES, TEST_KEY);
    std::string out(bytes.size(), '\0');
    MsgCipherApply(&cipher, unsigned(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                   reinterpret_cast<uint8_t*>(out.data()));
    return out;
}
