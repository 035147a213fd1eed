// The store against the loopback login peer through the network client: open without a store
// account, shop data, a store login, the subtotal with its options, a card purchase whose number
// and code only the peer's decryption sees, the confirmation, and the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitest.h"
#include "hv/ui/store/storeheapscan.h"
#include "hv/ui/store/storepeertest.h"

namespace {

class StoreScenario : public storetest::StorePeerTest {
protected:
    // The card and the billing address typed into the checkout page.
    void FillCheckout(uint32_t page) {
        const uint32_t payment = FrameGetChild(page, STORE_CHECKOUT_PAYMENT_PANEL);
        Type(FrameGetChild(payment, STORE_PAY_HOLDER), u"A Buyer");
        Type(FrameGetChild(payment, STORE_PAY_NUMBER), u"4111111111111111");
        Type(FrameGetChild(payment, STORE_PAY_CODE), u"739");
        const uint32_t address = FrameGetChild(page, STORE_CHECKOUT_ADDRESS_PANEL);
        Type(FrameGetChild(address, STORE_ADDR_LINE1), u"1 Road");
        Type(FrameGetChild(address, STORE_ADDR_CITY), u"Town");
        Type(FrameGetChild(address, STORE_ADDR_POSTAL), u"12345");
        const uint32_t countries = FrameGetChild(address, STORE_ADDR_COUNTRY);
        CtlDropListSetSelection(countries, 3);
        FrameNotify(countries, CTL_DROPLIST_NOTIFY_CHANGED, 3, 0);
    }
    // The store opened, one entry in the cart and the checkout asked for.
    void ToCheckout() {
        OpenStore(7);
        Forward(NETCLI_EVENT_STORE);
        Forward(NETCLI_EVENT_CATALOGUE);
        storetest::SetAccount(1, 0);
        StoreShopCartAdd(19);
        Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    }
    // The checkout page with the card and address typed, from a linked store.
    uint32_t ToCompleteCheckout() {
        ToCheckout();
        const uint32_t page = Child(STORE_CHILD_CHECKOUT);
        if (!page)
            return 0;
        Step(0);
        Forward(NETCLI_EVENT_QUOTE, page);
        FillCheckout(page);
        return page;
    }
    // The confirmation's order line, coded.
    std::u16string ShownOrder() {
        std::u16string shown;
        FrameSendMsg(FrameGetChild(Child(STORE_CHILD_CONFIRM), STORE_CONFIRM_ORDER),
                     CTLTEXT_MSG_GET_CODED, nullptr, &shown);
        return shown;
    }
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
    EXPECT_EQ(LoginPeerCardText(m_peer), "4111111111111111:739");
    const auto order = LoginPeerReceived(m_peer, LOGIN_CLI_CARD_ORDER);
    const netclitest::Event sent{0, 0, order[0]};
    EXPECT_EQ(sent.Text(284, 32), u"11") << "only the last two characters in the clear";
    EXPECT_EQ(State(), STORE_STATE_CONFIRM);
    EXPECT_EQ(ShownOrder(), TextEncodeParams(STORE_TEXT_ORDER_NUMBER, TEXT_PARAM_STR1, u"2", 0u));

    FrameDestroy(m_store);
    EXPECT_TRUE(PeerReceives(LOGIN_CLI_STORE_SIMPLE));
}

} // namespace

namespace {

class StoreScenarioRefused : public StoreScenario {
protected:
    void ConfigurePeer(LoginPeerConfig* config) override {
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

namespace {

class StoreScenarioLinked : public StoreScenario {
protected:
    void ConfigurePeer(LoginPeerConfig* config) override { config->store.linked = true; }
};

// Typed, shown, sent and confirmed, the card number and its code leave no block behind them,
// live or freed, once the store is closed, and no log line of the client (or the peer).
TEST_F(StoreScenarioLinked, APurchaseLeavesNoCardNumberOrCodeInTheHeap) {
    static const char16_t s_number[] = u"4111111111111111";
    static const char16_t s_code[] = u"739";
    const HeapSecret secrets[] = {{s_number, sizeof(s_number) - 2}, {s_code, sizeof(s_code) - 2}};
    HeapScanArm(secrets, 2);
    LogQueue* log = LogQueueOpen(0);
    const uint32_t page = ToCompleteCheckout();
    ASSERT_NE(page, 0u);
    // Drawn in the clear while it holds the focus, masked after: both paint from the text.
    const uint32_t payment = FrameGetChild(page, STORE_CHECKOUT_PAYMENT_PANEL);
    for (const uint32_t box : {STORE_PAY_NUMBER, STORE_PAY_CODE}) {
        const uint32_t edit = FrameGetChild(FrameGetChild(payment, box), 0);
        FrameShow(FrameGetChild(payment, box), 1); // as a card option shows them
        FrameShow(edit, 1);
        FrameSetFocus(edit);
        FrameInvalidate(edit);
        IFramePlacementPass();
        IFrameContentStep(0);
        FrameSetFocus(0);
        FrameInvalidate(edit);
        IFramePlacementPass();
        IFrameContentStep(0);
    }
    ASSERT_EQ(Next(), STORE_STATE_SUBMIT);
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_TRUE(PeerReceives(LOGIN_CLI_CARD_ORDER));
    Forward(NETCLI_EVENT_CARD_ORDER);
    ASSERT_EQ(State(), STORE_STATE_CONFIRM);
    FrameDestroy(m_store);
    ASSERT_TRUE(PeerReceives(LOGIN_CLI_STORE_SIMPLE));
    HeapScanDisarm();
    EXPECT_EQ(HeapScanFreedHits(), 0u) << "largest block " << HeapScanFreedHitSize();
    EXPECT_EQ(HeapScanLiveHits(), 0u);
    std::u16string logged;
    int severity = 0;
    while (const char16_t* line = LogQueuePop(log, &severity))
        logged.append(line).append(1, u'\n');
    LogQueueClose(log);
    for (const char16_t* secret : {s_number, u"1111", s_code})
        EXPECT_EQ(logged.find(secret), std::u16string::npos) << "a log line holds card data";
}

} // namespace

namespace {

// A peer with one store account and its own order number, open errors and refusals on
// switches.
class StoreScenarioPeer : public StoreScenario {
protected:
    void ConfigurePeer(LoginPeerConfig* config) override {
        config->store.linked = false;
        config->store.accountName = u"Shopper";
        config->store.accountCode = u"Secret99";
        config->store.orderNumber = 77;
        config->store.phoneRefusal = m_phoneRefusal;
        config->store.openResult = m_openResult;
    }
    // The store-login page after the account choice, the name and password typed and sent.
    void LogIn(const char16_t* password) {
        const uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
        FrameNotify(FrameGetChild(link, STORE_LINK_EXISTING), 7, 0, 0);
        Type(FrameGetChild(link, STORE_LINK_NAME), u"shopper");
        Type(FrameGetChild(link, STORE_LINK_PASSWORD), password);
        Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_CLICK);
        Forward(NETCLI_EVENT_STORE);
    }

    uint32_t m_phoneRefusal = 0;
    uint32_t m_openResult = 0;
};

// Only the account's own password links it; the refusal shows the open error, whose retry
// sends the login again.
TEST_F(StoreScenarioPeer, AStoreLoginLinksOnlyWithItsPassword) {
    ToCheckout();
    ASSERT_EQ(State(), STORE_STATE_LINK_CHOICE);
    LogIn(u"secret99");
    ASSERT_EQ(storetest::ShownErrors().size(), 1u) << "the password differs in case";
    EXPECT_EQ(storetest::ShownErrors()[0].code, STORE_CHILD_ERROR_OPEN);
    EXPECT_EQ(storetest::ShownErrors()[0].result, LOGINPEER_RESULT_BAD_PROOF);
    EXPECT_NE(State(), STORE_STATE_CHECKOUT);
    LogIn(u"Secret99");
    Forward(NETCLI_EVENT_CATALOGUE);
    EXPECT_EQ(State(), STORE_STATE_CHECKOUT);
    EXPECT_EQ(Window().m_loginState, STORE_LOGIN_LINKED);
}

// The purchase confirms the peer's own order number.
TEST_F(StoreScenarioPeer, TheConfirmationShowsTheServersOrderNumber) {
    ToCheckout();
    LogIn(u"Secret99");
    Forward(NETCLI_EVENT_CATALOGUE);
    ASSERT_EQ(State(), STORE_STATE_CHECKOUT);
    const uint32_t page = Child(STORE_CHILD_CHECKOUT);
    Step(0);
    Forward(NETCLI_EVENT_QUOTE, page);
    FillCheckout(page);
    ASSERT_EQ(Next(), STORE_STATE_SUBMIT);
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    Forward(NETCLI_EVENT_CARD_ORDER);
    ASSERT_EQ(State(), STORE_STATE_CONFIRM);
    EXPECT_EQ(ShownOrder(), TextEncodeParams(STORE_TEXT_ORDER_NUMBER, TEXT_PARAM_STR1, u"77", 0u));
}

class StoreScenarioOpenError : public StoreScenarioPeer {
protected:
    void ConfigurePeer(LoginPeerConfig* config) override {
        m_openResult = 5;
        StoreScenarioPeer::ConfigurePeer(config);
    }
};

// A store the server will not open shows the open error and asks for no shop data.
TEST_F(StoreScenarioOpenError, AnOpenErrorShowsItsDialog) {
    OpenStore(7);
    Forward(NETCLI_EVENT_STORE);
    ASSERT_EQ(storetest::ShownErrors().size(), 1u);
    EXPECT_EQ(storetest::ShownErrors()[0].code, STORE_CHILD_ERROR_OPEN);
    EXPECT_EQ(storetest::ShownErrors()[0].result, 5u);
    EXPECT_TRUE(LoginPeerReceived(m_peer, LOGIN_CLI_CATALOGUE).empty());
    EXPECT_TRUE(LoginPeerReceived(m_peer, LOGIN_CLI_CATALOGUE_ALT).empty());
}

class StoreScenarioPhoneRefused : public StoreScenarioPeer {
protected:
    void ConfigurePeer(LoginPeerConfig* config) override {
        m_phoneRefusal = 9;
        StoreScenarioPeer::ConfigurePeer(config);
    }
};

// A refused phone purchase (its reply reaching the store) shows the purchase error; its second
// choice goes back to the phone page and sends no card purchase.
TEST_F(StoreScenarioPhoneRefused, ARefusedPhonePurchaseSendsNoCardPurchase) {
    OpenStore(7);
    Forward(NETCLI_EVENT_STORE);
    Forward(NETCLI_EVENT_CATALOGUE);
    NetCliStorePhoneOrder(1, 2, 3, u"5550100");
    ASSERT_TRUE(PeerReceives(LOGIN_CLI_PHONE_ORDER));
    Forward(NETCLI_EVENT_PHONE_ORDER);
    ASSERT_EQ(storetest::ShownErrors().size(), 1u);
    EXPECT_EQ(storetest::ShownErrors()[0].code, STORE_CHILD_ERROR_PURCHASE);
    EXPECT_EQ(storetest::ShownErrors()[0].result, 9u);
    Notify(STORE_CHILD_ERROR_PURCHASE, STORE_NOTIFY_SECOND);
    NetCliStoreSimpleRequest();
    ASSERT_TRUE(PeerReceives(LOGIN_CLI_STORE_SIMPLE)); // the card purchase would have gone first
    EXPECT_TRUE(LoginPeerReceived(m_peer, LOGIN_CLI_CARD_ORDER).empty());
}

} // namespace

namespace {

class StoreScenarioBusy : public StoreScenario {
protected:
    void ConfigurePeer(LoginPeerConfig* config) override {
        config->store.linked = true;
        config->store.busyQuotes = 2;
    }
};

// The first quotes come back busy, then the subtotal: the checkout shows neither options nor
// an error for a busy one (its back-off is the checkout's own, timed on its own clock).
TEST_F(StoreScenarioBusy, TheFirstQuotesAreBusy) {
    ToCheckout();
    const uint32_t page = Child(STORE_CHILD_CHECKOUT);
    ASSERT_NE(page, 0u);
    Step(0);
    Forward(NETCLI_EVENT_QUOTE, page);
    const uint32_t options =
        FrameGetChild(FrameGetChild(page, STORE_CHECKOUT_PAYMENT_PANEL), STORE_PAY_OPTIONS);
    EXPECT_EQ(CtlDropListGetCount(options), 0u);
    EXPECT_TRUE(storetest::ShownErrors().empty());
    const uint32_t ids[1] = {19}, quantities[1] = {1};
    NetCliStoreQuote(1, ids, quantities);
    NetCliStoreQuote(1, ids, quantities);
    ASSERT_TRUE(netclitest::PumpUntilSeen(NETCLI_EVENT_QUOTE, 3));
    const std::vector<netclitest::Event> quotes = netclitest::Seen(NETCLI_EVENT_QUOTE);
    EXPECT_EQ(quotes[0].Word(0), LOGINPEER_STORE_BUSY);
    EXPECT_EQ(quotes[1].Word(0), LOGINPEER_STORE_BUSY);
    EXPECT_EQ(quotes[2].Word(0), 0u);
}

} // namespace

namespace {

class StoreScenarioOptions : public StoreScenario {
protected:
    void ConfigurePeer(LoginPeerConfig* config) override {
        config->store.linked = true;
        for (int32_t i = 0; i < int32_t(NET_SHOP_CARDS) - 1; ++i)
            config->store.options.push_back({1, i == 0 ? -1 : i});
        const float amounts[5] = {10.5f, 2, 3.25f, 0, 9};
        std::copy(amounts, amounts + 5, config->store.amounts);
    }
};

// The server's own options and amounts reach the checkout: thirteen options, the most the
// reply's count may name, and the amounts as sent with the third negated.
TEST_F(StoreScenarioOptions, TheQuotesOptionsAndAmountsReachTheCheckout) {
    ToCheckout();
    const uint32_t page = Child(STORE_CHILD_CHECKOUT);
    ASSERT_NE(page, 0u);
    Step(0);
    Forward(NETCLI_EVENT_QUOTE, page);
    const uint32_t options =
        FrameGetChild(FrameGetChild(page, STORE_CHECKOUT_PAYMENT_PANEL), STORE_PAY_OPTIONS);
    EXPECT_EQ(CtlDropListGetCount(options), NET_SHOP_CARDS - 1);
    const netclitest::Event quote = netclitest::Seen(NETCLI_EVENT_QUOTE)[0];
    float amounts[5];
    for (unsigned i = 0; i < 5; ++i) {
        const uint32_t word = quote.Word(16 + 4 * i);
        std::memcpy(&amounts[i], &word, 4);
    }
    EXPECT_EQ(amounts[0], 10.5f);
    EXPECT_EQ(amounts[1], 2.0f);
    EXPECT_EQ(amounts[2], -3.25f);
    EXPECT_EQ(amounts[3], 0.0f);
    EXPECT_EQ(amounts[4], 9.0f);
}

} // namespace
