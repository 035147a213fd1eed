// The store against the loopback login peer through the network client: open without a store
// account, shop data, a store login, the subtotal with its options, a card purchase whose number
// and code only the peer's decryption sees, the confirmation, and the close.
#include <gtest/gtest.h>

#include <map>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitest.h"
#include "hv/ui/store/storewindowtest.h"

namespace {

using storetest::StoreWindowTest;

class StoreScenario : public StoreWindowTest {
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
        Configure(&config);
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

    virtual void Configure(LoginPeerConfig*) {}
    // The card and the billing address typed into the checkout page.
    void FillCheckout(uint32_t page) {
        const uint32_t payment = FrameGetChild(page, STORE_CHECKOUT_PAYMENT_PANEL);
        Type(FrameGetChild(payment, STORE_PAY_HOLDER), u"A Buyer");
        Type(FrameGetChild(payment, STORE_PAY_NUMBER), u"4111111111111111");
        Type(FrameGetChild(payment, STORE_PAY_CODE), u"123");
        const uint32_t address = FrameGetChild(page, STORE_CHECKOUT_ADDRESS_PANEL);
        Type(FrameGetChild(address, STORE_ADDR_LINE1), u"1 Road");
        Type(FrameGetChild(address, STORE_ADDR_CITY), u"Town");
        Type(FrameGetChild(address, STORE_ADDR_POSTAL), u"12345");
        const uint32_t countries = FrameGetChild(address, STORE_ADDR_COUNTRY);
        CtlDropListSetSelection(countries, 3);
        FrameNotify(countries, CTL_DROPLIST_NOTIFY_CHANGED, 3, 0);
    }
    // The checkout page with the card and address typed, from a linked store.
    uint32_t ToCompleteCheckout() {
        OpenStore(7);
        Forward(NETCLI_EVENT_STORE);
        Forward(NETCLI_EVENT_CATALOGUE);
        storetest::SetAccount(1, 0);
        StoreShopCartAdd(19);
        Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
        const uint32_t page = Child(STORE_CHILD_CHECKOUT);
        if (!page)
            return 0;
        Step(0);
        Forward(NETCLI_EVENT_QUOTE, page);
        FillCheckout(page);
        return page;
    }
    // Pumps the client until the peer received a request of the id.
    bool PeerReceives(uint32_t id) {
        return netclitest::Pump([&] { return !LoginPeerReceived(m_peer, id).empty(); });
    }

    LoginPeer* m_peer = nullptr;
    std::map<uint32_t, size_t> m_forwarded;
};

TEST_F(StoreScenario, ABuyerLogsInChecksOutAndPays) {
    OpenStore(7);
    Forward(NETCLI_EVENT_STORE); // 176: no store account yet
    EXPECT_EQ(Window().m_loginState, STORE_LOGIN_NONE);
    Forward(NETCLI_EVENT_CATALOGUE);
    ASSERT_EQ(State(), STORE_STATE_START_PAGE);
    float prices[4];
    StoreGetPrices(19, prices);
    EXPECT_EQ(prices[1], 4.99f);

    storetest::SetAccount(1, 0);
    uintptr_t cart = 0;
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    ASSERT_EQ(cart, reinterpret_cast<uintptr_t>(StoreShopCartGet()));
    StoreShopCartAdd(19);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(State(), STORE_STATE_LINK_CHOICE);
    const uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
    FrameNotify(FrameGetChild(link, STORE_LINK_EXISTING), 7, 0, 0);
    Type(FrameGetChild(link, STORE_LINK_NAME), u"shopper");
    Type(FrameGetChild(link, STORE_LINK_PASSWORD), u"Secret99");
    Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_TRUE(PeerReceives(LOGIN_CLI_STORE_MAIL_CODE));
    Forward(NETCLI_EVENT_STORE);
    Forward(NETCLI_EVENT_CATALOGUE);
    ASSERT_EQ(State(), STORE_STATE_CHECKOUT);
    EXPECT_EQ(Window().m_loginState, STORE_LOGIN_LINKED);

    const uint32_t page = Child(STORE_CHILD_CHECKOUT);
    Step(0); // the subtotal request
    Forward(NETCLI_EVENT_QUOTE, page);
    ASSERT_GT(CtlDropListGetCount(FrameGetChild(FrameGetChild(page, STORE_CHECKOUT_PAYMENT_PANEL),
                                                STORE_PAY_OPTIONS)),
              0u);
    FillCheckout(page);
    EXPECT_EQ(Next(), STORE_STATE_SUBMIT) << "the checkout is not complete";

    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_TRUE(PeerReceives(LOGIN_CLI_CARD_ORDER));
    Forward(NETCLI_EVENT_CARD_ORDER); // the peer answered after it read the card block
    EXPECT_EQ(LoginPeerCardText(m_peer), "4111111111111111:123");
    const auto order = LoginPeerReceived(m_peer, LOGIN_CLI_CARD_ORDER);
    const netclitest::Event sent{0, 0, order[0]};
    EXPECT_EQ(sent.Text(284, 32), u"11") << "only the last two characters in the clear";
    EXPECT_EQ(State(), STORE_STATE_CONFIRM);
    std::u16string shown;
    FrameSendMsg(FrameGetChild(Child(STORE_CHILD_CONFIRM), STORE_CONFIRM_ORDER),
                 CTLTEXT_MSG_GET_CODED, nullptr, &shown);
    EXPECT_EQ(shown, TextEncodeParams(STORE_TEXT_ORDER_NUMBER, TEXT_PARAM_STR1, u"2", 0u));

    FrameDestroy(m_store);
    EXPECT_TRUE(PeerReceives(LOGIN_CLI_STORE_SIMPLE));
}

} // namespace

namespace {

class StoreScenarioRefused : public StoreScenario {
protected:
    void Configure(LoginPeerConfig* config) override {
        config->store.linked = true;
        config->store.cardRefusal = 9;
    }
};

// A refused card purchase shows the purchase error; its retry sends the purchase again.
TEST_F(StoreScenarioRefused, ARefusedPurchaseIsOfferedAgain) {
    ASSERT_NE(ToCompleteCheckout(), 0u);
    ASSERT_EQ(State(), STORE_STATE_CHECKOUT);
    ASSERT_EQ(Next(), STORE_STATE_SUBMIT);
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    Forward(NETCLI_EVENT_CARD_ORDER);
    ASSERT_EQ(storetest::ShownErrors().size(), 1u);
    EXPECT_EQ(storetest::ShownErrors()[0].code, STORE_CHILD_ERROR_PURCHASE);
    EXPECT_EQ(storetest::ShownErrors()[0].result, 9u);
    EXPECT_EQ(State(), STORE_STATE_CHECKOUT);
    Notify(STORE_CHILD_ERROR_PURCHASE, STORE_NOTIFY_SECOND);
    EXPECT_TRUE(netclitest::Pump(
        [&] { return LoginPeerReceived(m_peer, LOGIN_CLI_CARD_ORDER).size() == 2; }));
}

} // namespace
