// Message connections against the loopback server peer over 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgint.h"
#include "tools/msgpeer/msgclient.h"
#include "tools/msgpeer/msgpeer.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace msgloop_test {

namespace {

constexpr uint32_t CHANNEL = 70;
constexpr uint32_t PEER_ERROR_CODE = 0x12345;

const uint32_t s_echo[] = {1, MsgField(MSG_FIELD_U32_3, 0), MsgField(MSG_FIELD_STRING, 34, 1)};
const uint32_t s_note[] = {2, MsgField(MSG_FIELD_STRING, 8, 1)};

struct Echoes {
    std::vector<uint32_t> seen; // first u32 of each echo, in order
    bool contentOk = true;
};

std::u16string Text(uint32_t n) {
    std::u16string text;
    for (unsigned k = 0; k < 32; ++k)
        text += char16_t(u'a' + (n + k) % 26);
    return text;
}

int OnEcho(const uint8_t* record, void* user) {
    auto* echoes = static_cast<Echoes*>(static_cast<CMsgTestClient*>(user)->user);
    const uint32_t n = LoadU32(record + 4);
    const std::u16string expected = Text(n);
    bool ok = LoadU32(record + 8) == n * 3 && LoadU32(record + 12) == ~n;
    for (unsigned k = 0; k <= 32 && ok; ++k)
        ok = LoadU16(record + 16 + 2 * k) == (k < 32 ? expected[k] : 0);
    echoes->contentOk = echoes->contentOk && ok;
    echoes->seen.push_back(n);
    return 1;
}

int OnNote(const uint8_t*, void*) {
    return 1;
}

const MsgSendEntry s_clientSend[] = {{s_echo, 3}};
const MsgSendEntry s_clientRecvDesc[] = {{s_echo, 3}, {s_note, 2}};
const MsgRecvEntry s_clientRecv[] = {{s_echo, 3, OnEcho}, {s_note, 2, OnNote}};

class MsgLoop : public ::testing::Test {
protected:
    void SetUp() override { MsgChannelRegister(CHANNEL, 0, s_clientSend, 1, s_clientRecv, 2); }
    void TearDown() override {
        MsgPeerStop(peer);
        MsgChannelUnregister(CHANNEL, 0);
    }
    void StartPeer(MsgPeerFault fault, unsigned preamble = 16) {
        MsgPeerConfig config;
        config.channel = CHANNEL;
        config.preambleBytes = preamble;
        config.clientSend = s_clientSend;
        config.clientSendCount = 1;
        config.clientRecv = s_clientRecvDesc;
        config.clientRecvCount = 2;
        config.fault = fault;
        config.errorCode = PEER_ERROR_CODE;
        peer = MsgPeerStart(config);
        ASSERT_NE(peer, nullptr);
    }
    bool Connect(CMsgTestClient* client, unsigned preamble = 16) {
        unsigned bytes = 0;
        const uint8_t* params = MsgGetServerParams(&bytes);
        client->user = &echoes;
        return client->Connect(MsgPeerGetPort(peer), CHANNEL, preamble, bytes, params);
    }
    void SendEcho(MsgConn* conn, uint32_t n) {
        const std::u16string text = Text(n);
        const uintptr_t slots[] = {1, n, n * 3, ~n, uintptr_t(text.c_str())};
        MsgSend(conn, slots, 5);
    }
    MsgPeer* peer = nullptr;
    Echoes echoes;
};

// Both ways of reading: the pumping thread reading the socket itself, and the socket thread
// handing each block over.
TEST_F(MsgLoop, ThousandsOfMessagesBothWays) {
    for (const bool readHere : {true, false}) {
        StartPeer(MSGPEER_FAULT_NONE, 64);
        echoes = Echoes();
        CMsgTestClient client;
        client.readHere = readHere;
        ASSERT_TRUE(Connect(&client, 64)) << readHere;
        ASSERT_TRUE(client.PumpUntilKeyed()) << readHere;
        EXPECT_TRUE(client.connectCalled);
        EXPECT_EQ(client.connectResult, 0u);

        constexpr uint32_t MESSAGES = 3000;
        for (uint32_t n = 0; n < MESSAGES; ++n) {
            SendEcho(client.Conn(), n);
            if (n % 16 == 15)
                MsgConnFlush(client.Conn());
        }
        MsgConnFlush(client.Conn());
        ASSERT_TRUE(client.PumpUntil([&] { return echoes.seen.size() == MESSAGES; }))
            << readHere << ": echoes received: " << echoes.seen.size();
        EXPECT_EQ(MsgPeerMessages(peer), MESSAGES);
        EXPECT_TRUE(echoes.contentOk);
        for (uint32_t n = 0; n < MESSAGES; ++n)
            ASSERT_EQ(echoes.seen[n], n) << readHere << ": echo out of order";
        EXPECT_FALSE(client.Dropped());
        client.Close();
        MsgPeerStop(peer);
        peer = nullptr;
    }
}

// A server's burst: thousands of messages in one write reach the client whole and in order,
// many to a read; when the server closes part way through a message, the whole ones before it
// are dispatched, the cut one never is, and the connection drops. Both ways of reading.
uint32_t s_burst = 0;

int SendBurst(MsgPeerSession* session, void*) {
    for (uint32_t n = 0; n < s_burst; ++n) {
        const std::u16string text = Text(n);
        const uintptr_t slots[] = {1, n, n * 3, ~n, uintptr_t(text.c_str())};
        MsgSend(MsgPeerSessionConn(session), slots, 5);
    }
    return 1;
}

TEST_F(MsgLoop, AServersBurstArrivesInOrderAndAMessageCutShortIsNeverDispatched) {
    constexpr uint32_t MESSAGE_BYTES = 2 + 12 + 2 + 64;
    constexpr uint32_t SEND_BUFFER_BYTES = 1460;
    const struct {
        const char* what;
        bool readHere;
        MsgPeerFault fault;
        uint32_t sent;
        uint32_t whole; // messages before the cut
    } cases[] = {
        {"burst, read here", true, MSGPEER_FAULT_NONE, 3000, 3000},
        {"burst, handed over", false, MSGPEER_FAULT_NONE, 3000, 3000},
        // Two full send buffers leave: 36 messages and 40 bytes of the 37th.
        {"cut, read here", true, MSGPEER_FAULT_CUT_MESSAGE, 40,
         2 * SEND_BUFFER_BYTES / MESSAGE_BYTES},
        {"cut, handed over", false, MSGPEER_FAULT_CUT_MESSAGE, 40,
         2 * SEND_BUFFER_BYTES / MESSAGE_BYTES},
    };
    for (const auto& c : cases) {
        s_burst = c.sent;
        MsgPeerConfig config;
        config.channel = CHANNEL;
        config.clientSend = s_clientSend;
        config.clientSendCount = 1;
        config.clientRecv = s_clientRecvDesc;
        config.clientRecvCount = 2;
        config.fault = c.fault;
        config.onStart = SendBurst;
        peer = MsgPeerStart(config);
        ASSERT_NE(peer, nullptr);
        echoes = Echoes();
        CMsgTestClient client;
        client.readHere = c.readHere;
        ASSERT_TRUE(Connect(&client)) << c.what;
        const bool cut = c.whole < c.sent;
        client.PumpUntil([&] { return cut ? client.Dropped() : echoes.seen.size() >= c.whole; });
        EXPECT_EQ(client.Dropped(), cut) << c.what;
        ASSERT_EQ(echoes.seen.size(), c.whole) << c.what;
        EXPECT_TRUE(echoes.contentOk) << c.what;
        for (uint32_t n = 0; n < c.whole; ++n)
            ASSERT_EQ(echoes.seen[n], n) << c.what << ": out of order";
        client.Close();
        MsgPeerStop(peer);
        peer = nullptr;
    }
}

// Card data and passwords travel through the send buffer: nothing sent stays in it.
TEST_F(MsgLoop, SentBytesAreWipedFromTheSendBuffer) {
    StartPeer(MSGPEER_FAULT_NONE, 64);
    CMsgTestClient client;
    ASSERT_TRUE(Connect(&client, 64));
    ASSERT_TRUE(client.PumpUntilKeyed());
    SendEcho(client.Conn(), 7);
    ASSERT_GT(MsgConnGetBuffered(client.Conn()), 0u);
    MsgConnFlush(client.Conn());
    EXPECT_EQ(MsgConnGetBuffered(client.Conn()), 0u);
    const uint8_t* buffer = client.Conn()->sendBuffer;
    EXPECT_TRUE(std::all_of(buffer, buffer + sizeof(client.Conn()->sendBuffer), [](uint8_t b) {
        return b == 0;
    })) << "the send buffer kept what it sent";
    ASSERT_TRUE(client.PumpUntil([&] { return echoes.seen.size() == 1; }));
    EXPECT_TRUE(echoes.contentOk);
}

TEST_F(MsgLoop, SplitKeyRecordStillKeys) {
    StartPeer(MSGPEER_FAULT_SPLIT_KEY);
    CMsgTestClient client;
    ASSERT_TRUE(Connect(&client));
    ASSERT_TRUE(client.PumpUntilKeyed()) << "a key record in two reads drops nothing";
    SendEcho(client.Conn(), 7);
    MsgConnFlush(client.Conn());
    ASSERT_TRUE(client.PumpUntil([&] { return !echoes.seen.empty(); }));
    EXPECT_EQ(echoes.seen[0], 7u);
    EXPECT_TRUE(echoes.contentOk);
}

TEST_F(MsgLoop, ErrorRecordReachesTheCallbackAndDrops) {
    StartPeer(MSGPEER_FAULT_ERROR_RECORD);
    CMsgTestClient client;
    ASSERT_TRUE(Connect(&client));
    client.PumpUntil([&] { return client.Dropped(); });
    EXPECT_TRUE(client.Dropped());
    EXPECT_TRUE(client.connectCalled);
    EXPECT_EQ(client.connectResult, PEER_ERROR_CODE);
}

TEST_F(MsgLoop, MisbehavingPeerIsDropped) {
    const struct {
        const char* what;
        MsgPeerFault fault;
        bool keyed;
    } cases[] = {
        {"key record of length 23", MSGPEER_FAULT_BAD_LENGTH, false},
        {"unknown message id", MSGPEER_FAULT_UNKNOWN_ID, true},
        {"string of N characters", MSGPEER_FAULT_LONG_STRING, true},
    };
    for (const auto& c : cases) {
        StartPeer(c.fault);
        CMsgTestClient client;
        ASSERT_TRUE(Connect(&client)) << c.what;
        client.PumpUntil([&] { return client.Dropped(); });
        EXPECT_TRUE(client.Dropped()) << c.what;
        EXPECT_EQ(client.connectCalled, c.keyed) << c.what;
        EXPECT_TRUE(echoes.seen.empty()) << c.what;
        client.Close();
        MsgPeerStop(peer);
        peer = nullptr;
    }
}

TEST_F(MsgLoop, RefusedParameterRecordMakesNoConnection) {
    unsigned bytes = 0;
    const uint8_t* params = MsgGetServerParams(&bytes);
    std::vector<uint8_t> version2(params, params + bytes);
    version2[0] = 2;
    EXPECT_EQ(MsgConnCreate(nullptr, CHANNEL, nullptr, bytes - 1, params, 0, nullptr), nullptr)
        << "short record";
    EXPECT_EQ(MsgConnCreate(nullptr, CHANNEL, nullptr, bytes, version2.data(), 0, nullptr), nullptr)
        << "version 2";

    StartPeer(MSGPEER_FAULT_NONE);
    CMsgTestClient client;
    client.user = &echoes;
    EXPECT_FALSE(client.Connect(MsgPeerGetPort(peer), CHANNEL, 16, bytes, version2.data()));
    client.Close();
    EXPECT_TRUE(MsgPeerWaitSessionsEnded(peer, 1)) << "the peer saw no client record";
    EXPECT_EQ(MsgPeerMessages(peer), 0u);
}

} // namespace

} // namespace msgloop_test
