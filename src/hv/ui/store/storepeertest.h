// The store window against the loopback login peer through the network client: a peer started
// with a store, the client logged in to it, and the client's events delivered to the window as
// the frame system delivers them. Shared by the store's scenarios and its open benchmark.
#pragma once

#include <map>
#include <string>

#include "hv/net/cli/netclitest.h"
#include "hv/ui/store/storewindowtest.h"

namespace storetest {

class StorePeerTest : public StoreWindowTest {
protected:
    void SetUp() override {
        StoreWindowTest::SetUp();
        StoreRequestSetOpsForTest(nullptr); // the network client's own requests
        netclitest::TheEnv().posted.clear();
        netclitest::TheEnv().seen.clear();
        NetCliSetEnv(&netclitest::ENV);
        PortalSetApi(nullptr);
        LoginPeerConfig config;
        config.store.enabled = true;
        config.store.linked = false;
        config.store.products = {{3, 4.99f}, {2, 9.99f}}; // entries 19 and 7-12
        ConfigurePeer(&config);
        m_peer = LoginPeerStart(config);
        ASSERT_NE(m_peer, nullptr);
        const std::string port = std::to_string(LoginPeerGetPort(m_peer));
        const std::u16string address = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
        NetCliSetLoginServer(address.c_str());
        ASSERT_TRUE(NetCliStart(0));
        ASSERT_TRUE(netclitest::PumpUntilSeen(NETCLI_EVENT_SERVER_HELLO));
        NetCliLogin(u"tester@example.com", u"Password1", nullptr);
        ASSERT_TRUE(netclitest::PumpUntilSeen(NETCLI_EVENT_LOGIN));
    }
    void TearDown() override {
        if (m_store && FrameIsValid(m_store))
            FrameDestroy(m_store);
        NetCliStop();
        LoginPeerStop(m_peer);
        PortalSetApi(nullptr);
        NetCliSetEnv(nullptr);
        StoreWindowTest::TearDown();
    }
    // The client's next event of the type, delivered as the frame system delivers it.
    void Forward(uint32_t type, uint32_t frameId = 0) {
        const size_t before = m_forwarded[type];
        ASSERT_TRUE(netclitest::PumpUntilSeen(type, before + 1)) << "no event " << type;
        const netclitest::Event event = netclitest::Seen(type)[before];
        ++m_forwarded[type];
        const FramePostedMsg msg = {type, 0, uint32_t(event.data.size()), event.data.data()};
        IFrameSend(frameId ? frameId : m_store, FRAME_MSG_POSTED, &msg, nullptr);
    }
    // The peer's store as a fixture wants it, before the peer starts.
    virtual void ConfigurePeer(LoginPeerConfig*) {}
    // Pumps the client until the peer received a request of the id.
    bool PeerReceives(uint32_t id) {
        return netclitest::Pump([&] { return !LoginPeerReceived(m_peer, id).empty(); });
    }

    LoginPeer* m_peer = nullptr;
    std::map<uint32_t, size_t> m_forwarded;
};

} // namespace storetest
