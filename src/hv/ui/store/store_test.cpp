/*
 * Drives the store window by opening it, posting service replies, sending child notices and
 * broadcasts, and then checks its state, its back and next steps, the requests sent and the
 * dialogs shown. A normal run opens the store, answers with an open reply and then with shop data;
 * only the latter brings up the first page. `TakeRequests` hands over what was sent since the last
 * call, so tests call it once beforehand to drop earlier requests. Closing is checked as a notice
 * to the parent, separately from the destruction of the frame.
 */
#include "hv/ui/store/store.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storewindowtest.h"

namespace {

using storetest::Requests;
using storetest::ShownErrors;
using storetest::StoreWindowTest;
using Strings = std::vector<std::string>;

// The state already reads `STORE_STATE_LINK_CHOICE` while the window waits for the service, so the
// state alone does not prove that a page exists. Pages have to be looked up as children.
TEST_F(StoreWindowTest, OpeningAsksTheServiceBehindTheNetworkWait) {
    OpenStore(42, STORE_FLAG_DISCOUNT_ALL, 0);
    EXPECT_EQ(TakeRequests(), Strings{"open 42"});
    EXPECT_NE(Child(STORE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(State(), STORE_STATE_LINK_CHOICE);
    for (uint32_t code = 0; code < STORE_PAGES; ++code)
        EXPECT_EQ(Child(code), 0u) << "no page before the first shop data: " << code;
    EXPECT_EQ(StoreShopCartHasFlags(STORE_FLAG_DISCOUNT_ALL), STORE_FLAG_DISCOUNT_ALL);
    uintptr_t cart = 0;
    // The broadcast carries the address of a pointer-sized variable, and the window writes the
    // address of its own cart member there. The result is therefore not a copy and must not be
    // kept beyond the window's life.
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    EXPECT_EQ(cart, reinterpret_cast<uintptr_t>(&Window().m_cart));
}

// Result 0 asks for the shop data and links the account, unless a login is pending: that stays
// pending until the data arrives. Result 176 still asks for the data, but unlinked, and drops a
// linked state to none. Results 11 and 5 send no request, leave the login state alone and open one
// dialog each, the busy one for 11 and the general one for 5.
TEST_F(StoreWindowTest, TheOpenReplyDecidesTheShopDataRequestAndTheLoginState) {
    struct Case {
        uint32_t result;
        uint32_t loginBefore;
        const char* request;
        uint32_t loginAfter;
        uint32_t dialog; // 0: none
    } cases[] = {
        {0, STORE_LOGIN_NONE, "data", STORE_LOGIN_LINKED, 0},
        {0, STORE_LOGIN_PENDING, "data", STORE_LOGIN_PENDING, 0},
        {176, STORE_LOGIN_LINKED, "data unlinked", STORE_LOGIN_NONE, 0},
        {11, STORE_LOGIN_NONE, nullptr, STORE_LOGIN_NONE, STORE_CHILD_ERROR_BUSY},
        {5, STORE_LOGIN_LINKED, nullptr, STORE_LOGIN_LINKED, STORE_CHILD_ERROR_OPEN},
    };
    for (const Case& c : cases) {
        OpenStore();
        TakeRequests();
        ShownErrors().clear();
        // Set after opening and before the reply, because the reply is what reads it: result 0
        // gives linked from none, but leaves pending as it is.
        Window().m_loginState = c.loginBefore;
        Post(STORE_EVENT_OPEN, Result(c.result));
        EXPECT_EQ(Child(STORE_CHILD_NET_WAIT), 0u) << c.result;
        EXPECT_EQ(TakeRequests(), c.request ? Strings{c.request} : Strings{}) << c.result;
        EXPECT_EQ(Window().m_loginState, c.loginAfter) << c.result;
        EXPECT_EQ(ShownErrors().size(), c.dialog ? 1u : 0u) << c.result;
        // A failed `EXPECT_EQ` does not end the test, so the list is checked again before its
        // first element is read.
        if (c.dialog && !ShownErrors().empty()) {
            EXPECT_EQ(ShownErrors()[0].code, c.dialog);
            EXPECT_EQ(ShownErrors()[0].kind, STORE_EVENT_OPEN);
            EXPECT_EQ(ShownErrors()[0].result, c.result);
        }
        FrameDestroy(m_store);
    }
}

TEST_F(StoreWindowTest, ShopDataOpensTheStartPageWithItsPages) {
    OpenToStart();
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    for (uint32_t code : {STORE_CHILD_NAV_BAR, STORE_CHILD_START_PAGE, STORE_CHILD_TOP_BAR})
        EXPECT_NE(Child(code), 0u) << code;
    for (uint32_t code : {STORE_CHILD_LOGO, STORE_CHILD_CHECKOUT, STORE_CHILD_STORE})
        EXPECT_EQ(Child(code), 0u) << code;
    EXPECT_EQ(FrameLookup(Child(STORE_CHILD_NAV_BAR))->depth, 4);
    // `StoreGetPrices` fills four floats, so the array must hold four. Reading a price back shows
    // that the reply reached the price data as well as the page state.
    float prices[4];
    StoreGetPrices(7, prices);
    EXPECT_EQ(prices[3], 4.0f);
    // The start page's look: scene 0 fading in, the colour gliding to (77, 37, 26).
    EXPECT_EQ(Window().m_backdrop.weights[0].target, 1);
    EXPECT_EQ(Window().m_backdrop.colour.target[0], 77);
}

// The third argument of `OpenStore` marks a promotion as pending. The shop data then leaves the
// promotion on top with the start page behind it, and the mark goes back to 0.
TEST_F(StoreWindowTest, APendingPromotionShowsOnceTheShopDataArrived) {
    OpenStore(7, 0, 1);
    Post(STORE_EVENT_OPEN, Result(0));
    Post(STORE_EVENT_DATA, storetest::ShopData(0, 0, {}));
    EXPECT_EQ(State(), STORE_STATE_PROMO);
    EXPECT_EQ(Back(), STORE_STATE_START_PAGE);
    EXPECT_EQ(Window().m_promoPending, 0u);
    // A category asked for on the promotion page takes the start page's place in the history.
    FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(State(), STORE_STATE_STORE_LAST);
    EXPECT_EQ(Back(), UI_INTERFACE_STATE_NONE);
    // The history is empty at this point, so the logo has to reach the start page by itself and
    // not by stepping back.
    Notify(STORE_CHILD_LOGO, STORE_NOTIFY_CLICK);
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
}

// Refused shop data: a refusal, a currency or discount the store does not know, a short reply.
TEST_F(StoreWindowTest, UnusableShopDataShowsTheRetryDialog) {
    std::vector<uint8_t> badCurrency = storetest::ShopData(4, 0, {});
    std::vector<uint8_t> badDiscount = storetest::ShopData(0, 4, {});
    std::vector<uint8_t> refused = storetest::ShopData(0, 0, {});
    // The first word of the reply is its result; 9 in place of 0 turns otherwise good data into a
    // refusal.
    StoreU32(refused.data(), 9);
    // The hundred bytes are all zero, so the result word reads 0, a success. Only the length can
    // get this reply refused.
    std::vector<uint8_t> shortReply(100);
    for (const auto* reply : {&badCurrency, &badDiscount, &refused, &shortReply}) {
        OpenStore();
        Post(STORE_EVENT_OPEN, Result(0));
        ShownErrors().clear();
        TakeRequests();
        Post(STORE_EVENT_DATA, *reply);
        ASSERT_EQ(ShownErrors().size(), 1u);
        EXPECT_EQ(ShownErrors()[0].code, STORE_CHILD_ERROR_DATA);
        EXPECT_EQ(State(), STORE_STATE_LINK_CHOICE);
        // Currency 4 from the first reply must not reach the cart: a reply is refused as a whole,
        // and the currency stays 0.
        EXPECT_EQ(StoreShopCartGet()->currency, 0u);
        Notify(STORE_CHILD_ERROR_DATA, STORE_NOTIFY_SECOND); // retry while linked
        EXPECT_EQ(TakeRequests(), Strings{"data"});
        FrameDestroy(m_store);
    }
}

// The retry repeats the request in the form that fits the login state: after result 176 it is
// "data unlinked", where a linked store sends "data". Retrying keeps the store open; dismissing
// the dialog closes it.
TEST_F(StoreWindowTest, ShopDataErrorsRetryUnlinkedOrClose) {
    OpenStore();
    Post(STORE_EVENT_OPEN, Result(176));
    Post(STORE_EVENT_DATA, Result(3, STORE_SHOP_BYTES));
    TakeRequests();
    Notify(STORE_CHILD_ERROR_DATA, STORE_NOTIFY_SECOND);
    EXPECT_EQ(TakeRequests(), Strings{"data unlinked"});
    EXPECT_FALSE(Closed());
    Notify(STORE_CHILD_ERROR_DATA, STORE_NOTIFY_CLICK);
    EXPECT_TRUE(Closed());
    // Closing only tells the parent. The window frame still exists afterwards, disabled so that it
    // takes no more input, until it is destroyed.
    EXPECT_FALSE(FrameIsEnabled(m_store));
}

TEST_F(StoreWindowTest, CancellingTheNetworkWaitClosesTheStore) {
    OpenStore();
    Notify(STORE_CHILD_NET_WAIT, STORE_NOTIFY_SECOND);
    EXPECT_TRUE(Closed());
}

// The retry button repeats whatever the current state was waiting for: opening, login or account
// creation. On the start page there is nothing to repeat, so no request goes out. Dismissing
// closes the store on the two link pages, while on the others it hands the window back enabled.
TEST_F(StoreWindowTest, OpenErrorsCloseOnTheLinkPagesAndRetryByState) {
    struct Case {
        int32_t state;
        uint32_t loginState;
        bool closesOnDismiss;
        const char* retry;
    } cases[] = {
        {STORE_STATE_LINK_CHOICE, STORE_LOGIN_NONE, true, "open 7"},
        {STORE_STATE_LINK_LOGIN, STORE_LOGIN_NONE, true, "login  "},
        {STORE_STATE_CREATE_LOGIN, STORE_LOGIN_NONE, false, "create 0 0 0 0 0"},
        {STORE_STATE_START_PAGE, STORE_LOGIN_NONE, false, nullptr},
    };
    for (const Case& c : cases) {
        OpenStore();
        // Notices from the row before would still count as a close, so they are dropped before
        // this row's store is judged.
        m_notes.clear();
        // The state is set directly, without walking through the account pages. That is why the
        // create request holds zeros here, while the full walk sends "create 1900 1 1 0 0".
        UiInterfaceStateSet(Window().m_state, c.state);
        Post(STORE_EVENT_OPEN, Result(5));
        TakeRequests();
        Notify(STORE_CHILD_ERROR_OPEN, STORE_NOTIFY_SECOND);
        EXPECT_EQ(TakeRequests(), c.retry ? Strings{c.retry} : Strings{}) << c.state;
        Notify(STORE_CHILD_ERROR_OPEN, STORE_NOTIFY_CLICK);
        EXPECT_EQ(Closed(), c.closesOnDismiss) << c.state;
        if (!c.closesOnDismiss) {
            EXPECT_TRUE(FrameIsEnabled(m_store)) << c.state;
        }
        FrameDestroy(m_store);
    }
}

TEST_F(StoreWindowTest, ABusyStoreOnlyEnablesTheWindowAgain) {
    OpenStore();
    Post(STORE_EVENT_OPEN, Result(11));
    // Disabled by hand first, so that the check below can only pass if dismissing the dialog
    // enables the window.
    FrameEnable(m_store, 0);
    TakeRequests();
    Notify(STORE_CHILD_ERROR_BUSY, STORE_NOTIFY_CLICK);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_FALSE(Closed());
}

// A cart with lines in the browsing states leads to the account choice while no store account
// is linked; the account choice page is not made yet on the start page, and must not be asked.
TEST_F(StoreWindowTest, TheCartCheckPointsTheWayToCheckout) {
    // Opening with 176 leaves the store without a linked account; opening with 0 links one. The
    // same cart therefore leads to the account choice here and straight to checkout in the tests
    // that pass 0.
    OpenToStart(176);
    EXPECT_EQ(Next(), UI_INTERFACE_STATE_NONE);
    StoreShopCartAdd(5);
    EXPECT_EQ(Next(), STORE_STATE_LINK_CHOICE);
    // A quantity of 0 does not remove the line. It only blocks the way to checkout, and setting
    // the quantity to 1 opens it again without another add.
    StoreShopCartSetQuantity(5, 0); // incomplete
    EXPECT_EQ(Next(), UI_INTERFACE_STATE_NONE);
    StoreShopCartSetQuantity(5, 1);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    EXPECT_EQ(State(), STORE_STATE_LINK_CHOICE);
    EXPECT_EQ(Back(), STORE_STATE_START_PAGE);
    EXPECT_NE(Child(STORE_CHILD_LINK_EXISTING), 0u);
    Notify(STORE_CHILD_BTN_CANCEL, STORE_NOTIFY_CLICK);
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
    EXPECT_EQ(storetest::Sounds(), std::vector<uint32_t>{STORE_SOUND_CLICK});
}

// Each page offers a next step only once it is complete, and the next button is enabled exactly
// when there is one. On the last page that step is `STORE_STATE_SUBMIT`, which sends the request
// and opens no page. The login is pending from the request until the shop data arrives, which then
// links the account and moves on to checkout.
TEST_F(StoreWindowTest, ANewAccountWalksThroughItsPagesToCheckout) {
    OpenToStart(176);
    StoreShopCartAdd(5);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    // Value 0 only selects the new account and waits for the next button; value 1 in the same
    // notice moves to the login page at once.
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_SECOND, 0); // a new account
    EXPECT_EQ(Next(), STORE_STATE_CREATE_NEW);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT)));
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_CLICK);
    EXPECT_EQ(State(), STORE_STATE_CREATE_NEW);
    EXPECT_EQ(Next(), UI_INTERFACE_STATE_NONE);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT)));
    Notify(STORE_CHILD_CREATE_NEW, STORE_NOTIFY_CLICK, 1); // the form is complete
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT)));
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_CLICK);
    EXPECT_EQ(State(), STORE_STATE_CREATE_LOGIN);
    Notify(STORE_CHILD_CREATE_LOGIN, STORE_NOTIFY_CLICK, 1);
    EXPECT_EQ(Next(), STORE_STATE_SUBMIT);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_NEW_NEXT)));
    Notify(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_CLICK);
    EXPECT_EQ(TakeRequests(), Strings{"create 1900 1 1 0 0"}); // the pages' first choices
    EXPECT_FALSE(FrameIsEnabled(m_store));
    EXPECT_NE(Child(STORE_CHILD_WAIT_ACCOUNT), 0u);
    EXPECT_EQ(Window().m_loginState, STORE_LOGIN_PENDING);
    Post(STORE_EVENT_OPEN, Result(0));
    EXPECT_EQ(Child(STORE_CHILD_WAIT_ACCOUNT), 0u);
    // The open reply ends the wait dialog but does not finish the login. Marking it linked here
    // would lose the sign that the coming shop data should lead on to checkout.
    EXPECT_EQ(Window().m_loginState, STORE_LOGIN_PENDING);
    Post(STORE_EVENT_DATA, storetest::ShopData(1, 0, {}));
    EXPECT_EQ(State(), STORE_STATE_CHECKOUT);
    // The account pages drop out of the history, so going back from checkout does not return to a
    // form already sent.
    EXPECT_EQ(Back(), STORE_STATE_START_PAGE);
    EXPECT_EQ(Window().m_loginState, STORE_LOGIN_LINKED);
    EXPECT_TRUE(FrameIsEnabled(m_store));
}

TEST_F(StoreWindowTest, AnExistingAccountLogsInFromTheChoicePage) {
    OpenToStart(176);
    StoreShopCartAdd(5);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_SECOND, 1);
    EXPECT_EQ(State(), STORE_STATE_LINK_LOGIN);
    EXPECT_EQ(Next(), UI_INTERFACE_STATE_NONE);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
    // The login fields report through the same child as the account choice, so the window has to
    // tell the two notices apart by their code: `STORE_NOTIFY_SECOND` for the choice,
    // `STORE_NOTIFY_CLICK` for complete fields.
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_CLICK, 1); // fields complete
    EXPECT_EQ(Next(), STORE_STATE_SUBMIT);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
    Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_CLICK);
    EXPECT_EQ(TakeRequests(), Strings{"login  "});
    EXPECT_EQ(Window().m_loginState, STORE_LOGIN_PENDING);
}

// Nothing is put in the cart beforehand: the broadcast with entry 27 is enough to reach the phone
// page when an account is linked.
TEST_F(StoreWindowTest, APhoneCheckoutWhileLinkedGoesToThePhonePage) {
    OpenToStart(0);
    FrameBroadcastMsg(STORE_MSG_PHONE_CHECKOUT, reinterpret_cast<void*>(uintptr_t(27)), nullptr);
    EXPECT_EQ(State(), STORE_STATE_PHONE_PAY);
    EXPECT_EQ(Back(), STORE_STATE_START_PAGE);
    EXPECT_EQ(Window().m_phoneCheckout, 1u);
}

TEST_F(StoreWindowTest, AfterALoginThePhoneCheckoutLeadsToThePhonePage) {
    OpenToStart(176);
    FrameBroadcastMsg(STORE_MSG_PHONE_CHECKOUT, reinterpret_cast<void*>(uintptr_t(27)), nullptr);
    EXPECT_EQ(State(), STORE_STATE_LINK_CHOICE);
    // Stands in for the login form and its request. With the login pending, the next shop data
    // completes it, and the remembered phone checkout sends the window to the phone page instead
    // of the checkout page.
    Window().m_loginState = STORE_LOGIN_PENDING;
    Post(STORE_EVENT_DATA, storetest::ShopData(1, 0, {}));
    EXPECT_EQ(State(), STORE_STATE_PHONE_PAY);
    EXPECT_EQ(Back(), STORE_STATE_START_PAGE);
}

TEST_F(StoreWindowTest, EmptyingTheCartOnCheckoutReturnsWhereCheckoutBegan) {
    OpenToStart(0);
    FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    EXPECT_EQ(State(), STORE_STATE_STORE_START);
    StoreShopCartAdd(5);
    EXPECT_EQ(Next(), STORE_STATE_CHECKOUT);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    EXPECT_EQ(State(), STORE_STATE_CHECKOUT);
    // Removing the last line moves the window by itself, without a notice from a button. It
    // returns to the category page where checkout began, not to the start page.
    StoreShopCartRemove(5);
    EXPECT_EQ(State(), STORE_STATE_STORE_START);
    EXPECT_EQ(Next(), UI_INTERFACE_STATE_NONE);
}

// Shop data can arrive again while another page is open. The window must then step back to the
// start page already in the history. Opening it as a new page would put the start page behind
// itself, and going back would seem to do nothing.
TEST_F(StoreWindowTest, ShopDataAgainOnAPageLeftFromTheStartPageReturnsThere) {
    OpenToStart(176);
    const int32_t startBack = Back();
    StoreShopCartAdd(5);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(State(), STORE_STATE_LINK_CHOICE);
    ASSERT_EQ(Back(), STORE_STATE_START_PAGE);
    Post(STORE_EVENT_DATA, storetest::ShopData(0, 0, {}));
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
    EXPECT_NE(Back(), STORE_STATE_START_PAGE);
    EXPECT_EQ(Back(), startBack);
}

TEST_F(StoreWindowTest, CategoriesLogoAndShopBackMoveBetweenBrowsingPages) {
    OpenToStart(0);
    FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(State(), STORE_STATE_STORE_LAST);
    EXPECT_NE(Child(STORE_CHILD_STORE), 0u);
    // The window answers only on the category pages, so the variable starts at 9: a missing answer
    // leaves 9 and fails the check, where a start value of 1 would hide it.
    uint32_t category = 9;
    FrameSendMsg(m_store, STORE_MSG_GET_CATEGORY, nullptr, &category);
    EXPECT_EQ(category, 1u);
    Notify(STORE_CHILD_LOGO, STORE_NOTIFY_CLICK);
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
    FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    Notify(STORE_CHILD_BTN_SHOP_PREV, STORE_NOTIFY_CLICK);
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
    FrameBroadcastMsg(STORE_MSG_SHOW_PROMO, nullptr, nullptr);
    EXPECT_EQ(State(), STORE_STATE_PROMO);
    Notify(STORE_CHILD_PROMO, STORE_NOTIFY_CLICK);
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
    // A page shown again is only faded: the one made first stays.
    const uint32_t start = Child(STORE_CHILD_START_PAGE);
    FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    Notify(STORE_CHILD_LOGO, STORE_NOTIFY_CLICK);
    EXPECT_EQ(Child(STORE_CHILD_START_PAGE), start);
}

// Builds a purchase reply with the result at byte 0, the currency at 8, the order number at 12 and
// a float at 24. The vector zeroes the rest. The last field ends at byte 28, so
// `STORE_PURCHASE_BYTES` must be at least that.
std::vector<uint8_t> Purchase(uint32_t result, uint32_t currency, uint32_t order) {
    std::vector<uint8_t> reply(STORE_PURCHASE_BYTES);
    StoreU32(&reply[0], result);
    StoreU32(&reply[8], currency);
    StoreU32(&reply[12], order);
    StoreF32(&reply[24], 2.5f);
    return reply;
}

TEST_F(StoreWindowTest, APurchaseConfirmsAndContinuingShoppingEmptiesTheCart) {
    OpenToStart(0);
    StoreShopCartAdd(8);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_CLICK, 1);
    EXPECT_EQ(Next(), STORE_STATE_SUBMIT);
    TakeRequests();
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    EXPECT_EQ(TakeRequests(), Strings{"purchase 1"});
    EXPECT_NE(Child(STORE_CHILD_WAIT_PURCHASE), 0u);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    TakeSeen();
    Post(STORE_EVENT_PURCHASE, Purchase(0, 1, 900));
    EXPECT_EQ(Child(STORE_CHILD_WAIT_PURCHASE), 0u);
    EXPECT_EQ(State(), STORE_STATE_CONFIRM);
    EXPECT_EQ(Next(), STORE_STATE_SUBMIT);
    EXPECT_EQ(Window().m_cart.purchaseNoted, 1u);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    std::u16string order;
    FrameSendMsg(FrameGetChild(Child(STORE_CHILD_CONFIRM), STORE_CONFIRM_ORDER),
                 CTLTEXT_MSG_GET_CODED, nullptr, &order);
    EXPECT_EQ(order, TextEncodeParams(STORE_TEXT_ORDER_NUMBER, TEXT_PARAM_STR1, u"900", 0u));
    // The page's continue button asks the window to shop on.
    FrameNotify(FrameGetChild(Child(STORE_CHILD_CONFIRM), STORE_CONFIRM_CONTINUE), 6, 0, 0);
    EXPECT_EQ(State(), STORE_STATE_START_PAGE);
    EXPECT_EQ(Next(), UI_INTERFACE_STATE_NONE);
    EXPECT_EQ(Window().m_cart.lines.Count(), 0u);
}

// Both kinds of failure open the same dialog with the same child code and kind, so the window must
// remember which event failed. After a card purchase the retry sends "purchase 1"; after a phone
// purchase it sends nothing.
TEST_F(StoreWindowTest, AFailedPurchaseOffersTheRetryOfItsOwnKind) {
    struct Case {
        uint32_t event;
        Strings retried;
    } cases[] = {
        {STORE_EVENT_PURCHASE, {"purchase 1"}},
        {STORE_EVENT_PHONE_PURCHASE, {}}, // the phone page sends again, never a card purchase
    };
    for (const Case& c : cases) {
        OpenToStart(0);
        StoreShopCartAdd(8);
        Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
        ShownErrors().clear();
        TakeSeen();
        Post(c.event, Purchase(4, 1, 0));
        ASSERT_EQ(ShownErrors().size(), 1u);
        EXPECT_EQ(ShownErrors()[0].code, STORE_CHILD_ERROR_PURCHASE);
        EXPECT_EQ(ShownErrors()[0].kind, STORE_EVENT_PURCHASE);
        EXPECT_EQ(State(), STORE_STATE_CHECKOUT);
        // Other messages may be recorded around the one wanted, so the whole list is searched for
        // a `STORE_MSG_PURCHASE_DONE` carrying 0.
        bool doneWithFailure = false;
        for (const auto& seen : TakeSeen())
            doneWithFailure |= seen.msg == STORE_MSG_PURCHASE_DONE && seen.a == 0;
        EXPECT_TRUE(doneWithFailure);
        TakeRequests();
        Notify(STORE_CHILD_ERROR_PURCHASE, STORE_NOTIFY_SECOND);
        EXPECT_EQ(TakeRequests(), c.retried) << c.event;
        FrameDestroy(m_store);
    }
}

TEST_F(StoreWindowTest, APurchaseInAnUnknownCurrencyStandsInTheCartsCurrency) {
    OpenToStart(0);
    StoreShopCartAdd(8);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    // Result 0 means the purchase went through, so currency 9 must not turn it into an error. Shop
    // data with an unknown currency, by contrast, is refused.
    Post(STORE_EVENT_PURCHASE, Purchase(0, 9, 900));
    EXPECT_EQ(State(), STORE_STATE_CONFIRM);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(StoreWindowTest, ExitingWithAFullCartAsksFirst) {
    OpenToStart(0);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_EXIT);
    EXPECT_TRUE(Closed());
    FrameDestroy(m_store);
    // The first store's close notice would make `Closed()` true for the second store too, so it is
    // cleared before the cart question is tested.
    m_notes.clear();
    OpenToStart(0);
    StoreShopCartAdd(5);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_EXIT);
    EXPECT_FALSE(Closed());
    EXPECT_NE(Child(STORE_CHILD_EMPTY_QUESTION), 0u);
    Notify(STORE_CHILD_EMPTY_QUESTION, STORE_NOTIFY_QUESTION_YES);
    EXPECT_EQ(Window().m_cart.lines.Count(), 0u);
}

TEST_F(StoreWindowTest, TheCheckoutTimeOutShowsTheExpiredDialogWhichCloses) {
    OpenToStart(0);
    StoreShopCartAdd(5);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    // From the checkout page `STORE_NOTIFY_SECOND` reports the time-out, while
    // `STORE_NOTIFY_CLICK` reports whether the page is complete. Mixing up the two codes would
    // expire a valid checkout.
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_SECOND);
    ASSERT_NE(Child(STORE_CHILD_EXPIRED), 0u);
    Notify(STORE_CHILD_EXPIRED, STORE_NOTIFY_EXPIRED_OK);
    EXPECT_TRUE(Closed());
}

TEST_F(StoreWindowTest, DestroyingTheWindowClosesTheStoreService) {
    OpenToStart(0);
    FrameDestroy(m_store);
    EXPECT_EQ(TakeRequests(), Strings{"close"});
    // The cart goes away with the window, so code that can run after the store has closed must
    // check `StoreShopCartGet` for null.
    EXPECT_EQ(StoreShopCartGet(), nullptr);
}

TEST_F(StoreWindowTest, TheShellsCloseRequestClosesTheStore) {
    OpenToStart(0);
    // The shell's message lies outside the store's own range from 0x20000000. It closes the store
    // directly from the start page, with no notice from a child.
    FrameBroadcastMsg(STORE_MSG_CLOSE_ALL, nullptr, nullptr);
    EXPECT_TRUE(Closed());
}

} // namespace
