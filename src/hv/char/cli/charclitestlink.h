// The character channel's server end for tests: the channel registered as the network
// client registers it, and a link whose client end stands in for the game connection.
#pragma once

#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "net/msg/msgtest.h"

namespace charclitest {

// Wire bytes written out field by field.
struct WireOut {
    std::string bytes;
    WireOut& U8(uint32_t v) {
        bytes.push_back(char(v));
        return *this;
    }
    WireOut& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8); }
    WireOut& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    WireOut& Text(const std::u16string& text) {
        U16(uint32_t(text.size()));
        for (char16_t c : text)
            U16(c);
        return *this;
    }
};

class TestCharLink {
public:
    TestCharLink() {
        NetCliGameRegister();
        CharCliRegisterChannel();
        unsigned count = 0;
        const MsgSendEntry* send = CharCliSendDescs(&count);
        // The server sends the connection's own rows and the character rows.
        const MsgSendEntry* own = NetCliGameRecvDescs();
        m_recv.assign(own, own + NETCLI_GAME_RECV_COUNT);
        unsigned recvCount = 0;
        const MsgSendEntry* recv = CharCliRecvDescs(&recvCount);
        m_recv.insert(m_recv.end(), recv, recv + recvCount);
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, count, m_recv.data(),
                                 unsigned(m_recv.size()));
        NetCliSetGameConnectionForTest(m_link->Client());
    }
    ~TestCharLink() {
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    TestCharLink(const TestCharLink&) = delete;
    TestCharLink& operator=(const TestCharLink&) = delete;

    TestMsgLink& Link() { return *m_link; }
    // The records sent since the last call whose id is the one asked.
    std::vector<std::vector<uint8_t>> Sent(uint32_t id) {
        std::vector<std::vector<uint8_t>> sent;
        for (auto& record : m_link->Captured()) {
            if (LoadU32(record.data()) == id)
                sent.push_back(std::move(record));
        }
        return sent;
    }

private:
    std::vector<MsgSendEntry> m_recv;
    TestMsgLink* m_link = nullptr;
};

// A fresh character client in its own event context, its game events going to the test's
// receiver, and the link whose server end injects the rows.
class TestCharClient {
public:
    explicit TestCharClient(void (*broadcast)(uint32_t, const void*, void*)) {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        CharCliReset();
        CharCliSetBroadcastForTest(broadcast);
    }
    ~TestCharClient() {
        CharCliSetBroadcastForTest(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    TestCharClient(const TestCharClient&) = delete;
    TestCharClient& operator=(const TestCharClient&) = delete;

    TestMsgLink& Link() { return m_charLink.Link(); }

private:
    PropContext* m_context = nullptr;
    TestCharLink m_charLink;
};

} // namespace charclitest
