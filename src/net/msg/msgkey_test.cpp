#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/services/bignum.h"
#include "net/msg/msgint.h"
#include "net/msg/msgtest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace msgkey_test {

namespace {

std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        bytes.push_back(uint8_t(std::stoul(std::string(text + i, 2), nullptr, 16)));
    return bytes;
}

std::string HexOf(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Worked from the mixing formula with the project's ten constants, independently of this
// code; the stream bytes are plain RC4 under the mixed key.
TEST(MsgCipher, MixingStepAndKeyStream) {
    const struct {
        const char* key;
        const char* mixed;
        const char* stream;
    } cases[] = {
        {"0000000000000000000000000000000000000000", "5d9dbbcbd6d6659df6d5e46a5d11d4e0e33d97a8",
         "90c81558bf74eba8"},
        {"0102030405060708090a0b0c0d0e0f1011121314", "5e9fbecfdbdc6ca59baedf8b4b4a6e2a03533b3a",
         "83041757f5175f69"},
        {"ffffffffffffffffffffffffffffffffffffffff", "5c9dbbcbd5d6659dd4d1e46a338dd4e0e1419768",
         "b1da9846584b6288"},
        {"8000000080000000800000008000000080000000", "dd9dbbcb56d7659df6e6e66a5d0a9ae0037c95a8",
         "ebc747893a6d361a"},
        {"112233", "6ebfeecbd6d6659dc9f96937752c3f600b5cc346", "ff9406002d5b5e0b"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> key = Hex(c.key);
        std::vector<uint8_t> padded = key;
        padded.resize(MSG_KEY_BYTES);
        uint8_t mixed[MSG_KEY_BYTES];
        MsgCipherMixKey(padded.data(), mixed);
        EXPECT_EQ(HexOf(mixed, MSG_KEY_BYTES), c.mixed) << c.key;

        Rc4State cipher;
        MsgCipherInit(&cipher, unsigned(key.size()), key.data());
        uint8_t zeros[8] = {};
        uint8_t stream[8];
        MsgCipherApply(&cipher, 8, zeros, stream);
        EXPECT_EQ(HexOf(stream, 8), c.stream) << c.key << ": a short key is zero-padded";
    }
}

TEST(MsgCipher, RoundTripAndIndependentDirections) {
    std::string plain(3000, '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7 + 3);
    Rc4State sender;
    MsgCipherInit(&sender, MSG_KEY_BYTES, TEST_KEY);
    Rc4State receiver = sender;
    std::string wire(plain.size(), '\0');
    std::string back(plain.size(), '\0');
    auto* in = reinterpret_cast<const uint8_t*>(plain.data());
    // Encrypt in uneven pieces, decrypt in others: one continuous stream either way.
    MsgCipherApply(&sender, 100, in, reinterpret_cast<uint8_t*>(wire.data()));
    MsgCipherApply(&sender, 2900, in + 100, reinterpret_cast<uint8_t*>(wire.data()) + 100);
    EXPECT_NE(wire, plain);
    MsgCipherApply(&receiver, 1777, reinterpret_cast<const uint8_t*>(wire.data()),
                   reinterpret_cast<uint8_t*>(back.data()));
    MsgCipherApply(&receiver, 1223, reinterpret_cast<const uint8_t*>(wire.data()) + 1777,
                   reinterpret_cast<uint8_t*>(back.data()) + 1777);
    EXPECT_EQ(back, plain);
}

// The keystream made ahead gives the plain cipher's bytes whatever the mix of top-ups and
// pieces: odd lengths, pieces across the ring's end, pieces longer than the ring, and
// pieces that find the ring empty or part full.
TEST(MsgCipher, KeystreamAheadEqualsThePlainCipher) {
    constexpr unsigned FILL = 0; // a top-up instead of a piece
    const unsigned steps[] = {1,    FILL, 7,     MSG_KEYSTREAM_BYTES - 1,     3,
                              FILL, 5001, 29999, MSG_KEYSTREAM_BYTES + 13,    FILL,
                              FILL, 8,    65,    2 * MSG_KEYSTREAM_BYTES + 5, 1460,
                              FILL, 1460, 11};
    unsigned total = 0;
    for (unsigned bytes : steps)
        total += bytes;
    std::vector<uint8_t> plain(total);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 131 + (i >> 9));

    Rc4State cipher;
    MsgCipherInit(&cipher, MSG_KEY_BYTES, TEST_KEY);
    auto stream = std::make_unique<MsgKeystream>();
    MsgKeystreamInit(stream.get(), cipher);
    std::vector<uint8_t> expected(total);
    MsgCipherApply(&cipher, total, plain.data(), expected.data());

    std::vector<uint8_t> got(total);
    unsigned at = 0;
    for (unsigned bytes : steps) {
        if (bytes == FILL) {
            MsgKeystreamFill(stream.get());
            EXPECT_EQ(stream->ready, MSG_KEYSTREAM_BYTES);
            continue;
        }
        MsgKeystreamApply(stream.get(), bytes, plain.data() + at, got.data() + at);
        at += bytes;
    }
    ASSERT_EQ(at, total);
    for (unsigned i = 0; i < total; ++i)
        ASSERT_EQ(got[i], expected[i]) << "byte " << i;
}

using MsgCipherDeathTest = ::testing::Test;

TEST(MsgCipherDeathTest, KeyAbove20BytesIsFatal) {
    Rc4State cipher;
    const uint8_t key[21] = {};
    EXPECT_DEATH(MsgCipherInit(&cipher, 21, key), "Assertion: init");
}

// The client's handshake, with the server's records fed straight in.
const uint32_t s_word[] = {2, MsgField(MSG_FIELD_U32, 0)};
std::vector<uint32_t>* s_words;
int OnWord(const uint8_t* record, void*) {
    s_words->push_back(LoadU32(record + 4));
    return 1;
}
const MsgSendEntry s_send[] = {{s_word, 2}};
const MsgRecvEntry s_recv[] = {{s_word, 2, OnWord}};

struct Callback {
    int calls = 0;
    uint32_t result = 0;
    int answer = 1;
};
int OnConnect(void* user, uint32_t result) {
    auto* callback = static_cast<Callback*>(user);
    ++callback->calls;
    callback->result = result;
    return callback->answer;
}

class MsgHandshake : public ::testing::Test {
protected:
    void SetUp() override {
        MsgChannelRegister(CHANNEL, 0, s_send, 1, s_recv, 1);
        s_words = &words;
        unsigned bytes = 0;
        const uint8_t* params = MsgGetServerParams(&bytes);
        conn = MsgConnCreate(nullptr, CHANNEL, OnConnect, bytes, params, sizeof(SECRET), SECRET);
        ASSERT_NE(conn, nullptr);
        // The server's view of the same exchange: the shared value behind the secret.
        CBigNum shared;
        CBigNum publicValue;
        MsgKeyExchangeCompute(bytes, params, sizeof(SECRET), SECRET, &shared, &publicValue);
        unsigned sharedBytes = 0;
        const uint8_t* sharedData = shared.GetBytes(&sharedBytes);
        ASSERT_EQ(sharedBytes, 64u);
        ASSERT_EQ(publicValue.Count(), 16u);
        keyRecord = std::string("\x01\x16", 2);
        for (unsigned k = 0; k < MSG_KEY_BYTES; ++k)
            keyRecord += char(TEST_KEY[k] ^ sharedData[k]);
    }
    void TearDown() override {
        if (conn)
            MsgConnDestroy(conn, false, 0);
        MsgChannelUnregister(CHANNEL, 0);
    }
    int Recv(const std::string& bytes) {
        return MsgConnRecv(conn, bytes.data(), unsigned(bytes.size()), &callback);
    }
    static constexpr uint32_t CHANNEL = 61;
    static constexpr uint8_t SECRET[MSG_KEY_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                                      1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MsgConn* conn = nullptr;
    std::string keyRecord;
    std::vector<uint32_t> words;
    Callback callback;
};

TEST_F(MsgHandshake, KeyRecordAndMessagesInOneBlock) {
    const std::string messages =
        TestCipher(std::string("\x02\x00\x2A\x00\x00\x00\x02\x00\x2B\x00\x00\x00", 12));
    ASSERT_EQ(Recv(keyRecord + messages), 1);
    EXPECT_EQ(MsgConnGetMode(conn), MSGCONN_MODE_ENCRYPTED);
    EXPECT_EQ(callback.calls, 1);
    EXPECT_EQ(callback.result, 0u);
    EXPECT_EQ(words, (std::vector<uint32_t>{42, 43})) << "keyed from payload XOR shared value";
}

TEST_F(MsgHandshake, KeyRecordSplitAcrossBlocksIsKept) {
    for (const char c : keyRecord) {
        ASSERT_EQ(Recv(std::string(1, c)), 1);
    }
    EXPECT_EQ(MsgConnGetMode(conn), MSGCONN_MODE_ENCRYPTED);
    ASSERT_EQ(Recv(TestCipher(std::string("\x02\x00\x05\x00\x00\x00", 6))), 1);
    EXPECT_EQ(words, (std::vector<uint32_t>{5}));
}

TEST_F(MsgHandshake, BadRecordsDrop) {
    const struct {
        const char* what;
        std::string bytes;
        int calls;
        uint32_t result;
    } cases[] = {
        {"error record", std::string("\x02\x06\x39\x05\x00\x00", 6), 1, 0x539},
        {"error record with more bytes", std::string("\x02\x08\x07\x00\x00\x00\xEE\xEE", 8), 1, 7},
        {"short error record", std::string("\x02\x05\x07\x00\x00", 5), 0, 0},
        {"public value from the server", std::string("\x00\x04\x01\x02", 4), 0, 0},
        {"type 3", std::string("\x03\x04\x01\x02", 4), 0, 0},
        {"length 0", std::string("\x01\x00", 2), 0, 0},
        {"key record of 21", std::string("\x01\x15kkkkkkkkkkkkkkkkkkk", 21), 0, 0},
    };
    for (const auto& c : cases) {
        TearDown();
        callback = Callback{};
        SetUp();
        EXPECT_EQ(Recv(c.bytes), 0) << c.what;
        EXPECT_EQ(callback.calls, c.calls) << c.what;
        EXPECT_EQ(callback.result, c.result) << c.what;
        EXPECT_EQ(Recv(keyRecord), 0) << c.what << ": nothing is read after a drop";
    }
}

TEST_F(MsgHandshake, CallbackRefusalDrops) {
    callback.answer = 0;
    EXPECT_EQ(Recv(keyRecord), 0);
    EXPECT_EQ(callback.calls, 1);
}

} // namespace

} // namespace msgkey_test
