// Helpers for the message tests: keyed connections whose ciphered output is captured, and
// the plain bytes behind a capture.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"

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

// The server's end of a client's channel, for tests of the client's handlers and senders
// without a socket: the client's tables are registered under owner 0 by the client itself;
// this registers them swapped under owner 1, so a message injected here is encoded by the
// client's receive descriptor and decoded by the client connection's decode-and-dispatch, and
// what the client connection sent is decoded back into records by the client's send
// descriptors.
class TestMsgLink {
public:
    // clientSend and clientRecv must outlive the link.
    TestMsgLink(uint32_t channel, const MsgSendEntry clientSend[], unsigned sendCount,
                const MsgSendEntry clientRecv[], unsigned recvCount)
        : m_channel(channel) {
        for (unsigned i = 0; i < sendCount; ++i)
            m_peerRecv.push_back({clientSend[i].cmds, clientSend[i].count, Record});
        MsgChannelRegister(channel, 1, clientRecv, recvCount, m_peerRecv.data(),
                           unsigned(m_peerRecv.size()));
        m_peer = TestKeyedConn(channel, 1, &m_peerWire);
        m_client = TestKeyedConn(channel, 0, &m_clientWire);
        MsgCipherInit(&m_injectCipher, MSG_KEY_BYTES, TEST_KEY);
    }
    ~TestMsgLink() {
        if (m_client)
            MsgConnDestroy(m_client, false, 0);
        if (m_peer)
            MsgConnDestroy(m_peer, false, 0);
        MsgChannelUnregister(m_channel, 1);
    }
    TestMsgLink(const TestMsgLink&) = delete;
    TestMsgLink& operator=(const TestMsgLink&) = delete;

    // The client's connection: what it sends is captured here.
    MsgConn* Client() const { return m_client; }

    // Encodes the slots as the server would and hands the plain bytes to the client
    // connection's decoder, which dispatches to the client's handlers; false when a handler
    // or the decoder dropped the connection.
    bool Inject(std::initializer_list<uintptr_t> slots) {
        std::vector<uintptr_t> values(slots);
        return Inject(values.data(), unsigned(values.size()));
    }
    bool Inject(const uintptr_t slots[], unsigned count) {
        MsgSend(m_peer, slots, count);
        MsgConnFlush(m_peer);
        return InjectWire();
    }
    // The plain bytes of everything injected so far (the wire after the cipher).
    const std::string& InjectedPlain() const { return m_injectedPlain; }

    // Every record the client sent since the last call, decoded by the client's tables.
    std::vector<std::vector<uint8_t>> Captured() {
        MsgConnFlush(m_client);
        const std::string bytes = m_clientWire.bytes.substr(m_clientTaken);
        m_clientTaken = m_clientWire.bytes.size();
        m_captured.clear();
        if (!bytes.empty())
            MsgConnRecv(m_peer, bytes.data(), unsigned(bytes.size()), this);
        return m_captured;
    }
    // The client's bytes so far, deciphered: what a server would read off the wire.
    std::string ClientPlain() {
        MsgConnFlush(m_client);
        return TestCipher(m_clientWire.bytes);
    }

private:
    static int Record(const uint8_t* record, void* user) {
        TestMsgLink* link = static_cast<TestMsgLink*>(user);
        const uint32_t id = LoadU32(record);
        uint32_t bytes = 4;
        for (const MsgRecvEntry& entry : link->m_peerRecv) {
            if (entry.cmds[0] == id)
                bytes = MsgRecordBytes(entry.cmds, entry.count, 4096);
        }
        link->m_captured.emplace_back(record, record + bytes);
        return 1;
    }
    bool InjectWire() {
        const std::string bytes = m_peerWire.bytes.substr(m_peerTaken);
        m_peerTaken = m_peerWire.bytes.size();
        std::string plain(bytes.size(), '\0');
        MsgCipherApply(&m_injectCipher, unsigned(bytes.size()),
                       reinterpret_cast<const uint8_t*>(bytes.data()),
                       reinterpret_cast<uint8_t*>(plain.data()));
        m_injectedPlain += plain;
        m_client->readPtr = reinterpret_cast<const uint8_t*>(plain.data());
        m_client->readEnd = m_client->readPtr + plain.size();
        uint32_t user[2] = {};
        const bool keep = MsgConnDecode(m_client, user);
        m_client->readPtr = m_client->readEnd = nullptr;
        return keep;
    }

    uint32_t m_channel;
    std::vector<MsgRecvEntry> m_peerRecv;
    TestWire m_peerWire;
    TestWire m_clientWire;
    MsgConn* m_peer = nullptr;
    MsgConn* m_client = nullptr;
    Rc4State m_injectCipher;
    size_t m_peerTaken = 0;
    size_t m_clientTaken = 0;
    std::string m_injectedPlain;
    std::vector<std::vector<uint8_t>> m_captured;
};
