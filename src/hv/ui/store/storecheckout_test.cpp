/*
 * Exercises the checkout page and its two panels from outside, by sending them the messages,
 * notifications and subtotal replies they would otherwise get from the frame system and the store
 * service. Some tests put the bare page under the game frame and hand replies straight to it;
 * others open the store window and go through its buttons and states. The page's reports are read
 * from the base fixture's notes, the panels' from a spy class laid over the page. The cart must
 * hold a line before the page is made, or no subtotal is requested. Loops over cases therefore
 * destroy the page or window between rounds, so each starts afresh.
 */
#include "hv/ui/store/storecheckout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "contentgen.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/store/storewindowtest.h"

namespace {

using storetest::Requests;
using storetest::ShownErrors;
using storetest::StoreWindowTest;
using Strings = std::vector<std::string>;

// One payment option of a reply. A value of -1 marks an option without a value: of {2, -1} and {8,
// 7} the list preselects the second.
struct Option {
    uint32_t type;
    int32_t value;
};

// Builds a subtotal reply. The default count of ~0u means the number of options given; another
// count lets the reply claim a length that differs from its entries, such as 40 with 14 written.
std::vector<uint8_t> Subtotal(uint32_t result, uint32_t currency, std::vector<Option> options,
                              uint32_t count = ~0u) {
    std::vector<uint8_t> reply(STORE_SUBTOTAL_BYTES);
    StoreU32(&reply[0], result);
    StoreU32(&reply[STORE_SUBTOTAL_CURRENCY], currency);
    // The five amounts fill bytes 16 to 35, right up to the option count at 36. Shipping lies at
    // 20, tax at 28 and the total at 32, which is where the test of unreadable amounts overwrites
    // them.
    const float amounts[5] = {10, 0, 1, 0, 9};
    for (unsigned i = 0; i < 5; ++i)
        StoreF32(&reply[16 + 4 * i], amounts[i]);
    StoreU32(&reply[STORE_SUBTOTAL_OPTION_COUNT], count == ~0u ? uint32_t(options.size()) : count);
    // Each table has room for 16 entries of four bytes: types at 40 to 103, values at 104 to 167.
    // A 17th type would land on the first value, and a 17th value past the end of the reply.
    for (unsigned i = 0; i < options.size() && i < STORE_SUBTOTAL_OPTIONS_SENT; ++i) {
        StoreU32(&reply[STORE_SUBTOTAL_OPTION_TYPES + 4 * i], options[i].type);
        StoreU32(&reply[STORE_SUBTOTAL_OPTION_VALUES + 4 * i], uint32_t(options[i].value));
    }
    return reply;
}

// What the page's panels report to it, seen by a class on top of the page.
std::vector<storetest::Note>& PanelNotes() {
    // One list serves the whole test run, so MakePage empties it before each new page.
    static std::vector<storetest::Note> s_notes;
    return s_notes;
}
// Notes the child notifications that reach the page and hands every message on, noted or not, so
// that the page still does its own work.
uint32_t PanelSpy(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto* n = static_cast<const FrameNotifyMsg*>(arg);
        PanelNotes().push_back({n->frameId, n->notifyId, n->param1, n->param2});
    }
    return FrameDefProc(hdr, arg, out);
}

// Keeps one checkout page in m_page, made either bare by MakePage or inside the store window by
// WindowAtCheckout; the lookups below work on whichever was made last.
class StoreCheckout : public StoreWindowTest {
protected:
    // A context of the test's own with the simulated clock, as the game view's kit makes it.
    void SetUp() override {
        // The context has to be current and the simulated clock running before the base class sets
        // up, so that the frames it makes live on simulated time. The year is read last because it
        // comes from that clock.
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        TimeSimStart(134000000000000000ull, 100000); // a day in 2025
        TimeSimEnable();
        StoreWindowTest::SetUp();
        storetest::SetAccount(1, 0);
        TimeNowYear();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the window goes while clock and context still exist, and the
        // context is no longer current when it is destroyed.
        StoreWindowTest::TearDown();
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }
    uint32_t MakePage() {
        PanelNotes().clear();
        // The spy can only be added once the page exists, so reports the panels send while the
        // page is being created are not in PanelNotes.
        m_page = FrameCreate(m_game, 0, 5, StoreCheckoutProc, 0, nullptr);
        FrameAddClass(m_page, PanelSpy, 0);
        return m_page;
    }
    void PostSubtotal(const std::vector<uint8_t>& reply) {
        // Delivers the reply to the page directly as a posted net event, so a test can answer at
        // any moment, whether or not a request is pending.
        const FramePostedMsg msg = {STORE_EVENT_SUBTOTAL, 0, uint32_t(reply.size()), reply.data()};
        IFrameSend(m_page, FRAME_MSG_POSTED, &msg, nullptr);
    }
    uint32_t Pay(uint32_t code) const {
        return FrameGetChild(FrameGetChild(m_page, STORE_CHECKOUT_PAYMENT_PANEL), code);
    }
    uint32_t Addr(uint32_t code) const {
        return FrameGetChild(FrameGetChild(m_page, STORE_CHECKOUT_ADDRESS_PANEL), code);
    }
    static void Set(uint32_t box, const char16_t* text) { Type(box, text); }
    static void Choose(uint32_t list, uint32_t index) {
        // The change notification is sent by hand after the selection is set, so the panel reacts
        // as it would to a choice made in the list.
        CtlDropListSetSelection(list, index);
        FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, index, 0);
    }
    static uint32_t IndexOfValue(uint32_t list, uint32_t value) {
        // Gives ~0u when no item has the value. Callers pass the index on to Choose unchecked, so
        // the value has to be in the list.
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            if (CtlDropListGetItemValue(list, i) == value)
                return i;
        }
        return ~0u;
    }
    static uint32_t IndexOfCountry(uint32_t list, const char* code) {
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            const uint32_t value = CtlDropListGetItemValue(list, i);
            // An item's value is the country's index + 1, so a value of 5 looks up index 4. Value
            // 0 is the entry for no choice and must not reach the lookup, where 0 - 1 would wrap
            // around.
            const char* c = value ? ConstCountryGetCode(value - 1) : "__";
            if (c && std::string(c) == code)
                return i;
        }
        return ~0u;
    }
    // The latest completeness the page reported to its parent.
    int LastReport(uint32_t child) const {
        // The page reports to its parent, whose notes the base fixture keeps; the panels report to
        // the page, where the spy sees them. The search runs from the newest note back, and id 6
        // is STORE_PANEL_NOTIFY_COMPLETE.
        const auto& notes = child == m_page ? m_notes : PanelNotes();
        for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
            if (it->child == child && it->id == 6)
                return int(it->param1);
        }
        // Differs from both 0 and 1, so a test expecting "not complete" fails if nothing was
        // reported at all.
        return -1;
    }
    void TimeNowYear() {
        uint32_t month = 0, day = 0;
        StoreGetDate(&m_year, &month, &day);
    }
    // A page with one line in the cart and the subtotal's options offered.
    void Ready(std::vector<Option> options) {
        // The cart comes first: a page made over an empty cart sends no request.
        StoreShopCartAdd(37);
        MakePage();
        Step(0);
        PostSubtotal(Subtotal(0, 1, options));
    }
    // The store window open at its checkout page with one line in the cart.
    void WindowAtCheckout() {
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test too. The page here is made by the window and has no spy, so PanelNotes
        // stays without its panels' reports.
        OpenToStart(0);
        StoreShopCartAdd(37);
        Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
        ASSERT_EQ(State(), STORE_STATE_CHECKOUT);
        m_page = Child(STORE_CHILD_CHECKOUT);
        Step(0);
    }
    // Three digits suit option 2, while option 4 wants four. Dates, issue number and account
    // fields are left as they are.
    void FillCard(const char16_t* code = u"123") {
        Set(Pay(STORE_PAY_HOLDER), u"A Holder");
        Set(Pay(STORE_PAY_NUMBER), u"4111111111111111");
        Set(Pay(STORE_PAY_CODE), code);
    }
    // France is the default because it needs no state, which makes these fields enough for a
    // complete address.
    void FillAddress(const char* country = "FR") {
        Set(Addr(STORE_ADDR_LINE1), u"1 Road");
        Set(Addr(STORE_ADDR_CITY), u"Town");
        Set(Addr(STORE_ADDR_POSTAL), u"12345");
        Choose(Addr(STORE_ADDR_COUNTRY), IndexOfCountry(Addr(STORE_ADDR_COUNTRY), country));
    }

    PropContext* m_props = nullptr;
    uint32_t m_page = 0;
    // The simulated clock's year, from which tests derive start years to choose and the expiry
    // they expect.
    uint32_t m_year = 0;
};

TEST_F(StoreCheckout, AnEmptyCartAsksNoSubtotalAndShowsZeros) {
    StoreShopCartGet()->currency = 1;
    MakePage();
    Step(0);
    EXPECT_TRUE(Requests().empty());
    // The value is 0 rather than -1: the page does report itself incomplete even though no reply
    // will come.
    EXPECT_EQ(LastReport(m_page), 0);
    std::u16string shown;
    // Row 4 of the totals is the order's total. It is compared as coded text, so the test need not
    // wait for decoding.
    CtlTextMlGetCodedText(FrameGetChild(FrameGetChild(m_page, STORE_CHECKOUT_TOTALS), 4), &shown);
    EXPECT_EQ(shown, TextEncodeParams(33142, TEXT_PARAM_STR1, u"0.00", 0u));
}

TEST_F(StoreCheckout, OptionsListOnceAndPreselectTheOneWithAValue) {
    Ready({{2, -1}, {8, 7}});
    EXPECT_EQ(Requests(), Strings{"quote 1"});
    const uint32_t list = Pay(STORE_PAY_OPTIONS);
    ASSERT_EQ(CtlDropListGetCount(list), 2u);
    EXPECT_EQ(CtlDropListGetSelection(list), 1u);
    // Option 8 brings up the issue number and the start date, but not the account fields.
    for (uint32_t code : {STORE_PAY_ISSUE, STORE_PAY_START_MONTH, STORE_PAY_NO_START})
        EXPECT_TRUE(FrameIsShown(Pay(code))) << code;
    EXPECT_FALSE(FrameIsShown(Pay(STORE_PAY_ACCOUNT1)));
    PostSubtotal(Subtotal(0, 1, {{1, -1}}));
    EXPECT_EQ(CtlDropListGetCount(list), 2u) << "a second reply changed the options";
}

// Options without an item (types 3 and 5) keep their slot: the order carries the chosen one.
TEST_F(StoreCheckout, TheOrderCarriesTheOptionChosenEvenAfterOptionsWithoutItems) {
    // Only types 2 and 6 get a list item, so list index 1 stands for slot 3 of the reply. Using
    // the list index as a slot would send type 5 instead of 6.
    Ready({{3, -1}, {5, -1}, {2, -1}, {6, -1}});
    const uint32_t list = Pay(STORE_PAY_OPTIONS);
    ASSERT_EQ(CtlDropListGetCount(list), 2u);
    Choose(list, 1);
    FillCard();
    StoreOrderRecord order = {};
    FrameSendMsg(m_page, STORE_CHECKOUT_MSG_FILL, &order, nullptr);
    EXPECT_EQ(order.option, 6u);
}

TEST_F(StoreCheckout, UnknownOptionTypesAreDropped) {
    // Thirteen options are the most a reply may announce. Types 0 and 99 take the first two slots
    // and get no item, which leaves 13 - 2 = 11.
    std::vector<Option> options(NET_SHOP_CARDS - 1, Option{2, -1});
    options[0] = {0, -1};
    options[1] = {99, -1};
    Ready(options);
    EXPECT_EQ(CtlDropListGetCount(Pay(STORE_PAY_OPTIONS)), 11u); // slots 2-12
    EXPECT_TRUE(ShownErrors().empty());
}

// The reply's table holds 14 options and its count must stay below that: a longer list is a
// malformed reply, refused whole rather than cut.
TEST_F(StoreCheckout, AReplyWithMoreOptionsThanItsTableIsRefused) {
    // 14 is the smallest count refused, 40 goes beyond the reply's own tables, and 0x80000000
    // would be negative, and so seem small enough, if compared as a signed number.
    for (uint32_t count : {NET_SHOP_CARDS, 40u, 0x80000000u}) {
        StoreShopCartAdd(37);
        MakePage();
        Step(0);
        ShownErrors().clear();
        // All three replies hold the same 14 entries and differ only in the count. The value is
        // the lowest int32_t, written as a subtraction because 2147483648 does not fit an int.
        PostSubtotal(Subtotal(0, 1, std::vector<Option>(14, Option{13, -2147483647 - 1}), count));
        ASSERT_EQ(ShownErrors().size(), 1u) << count;
        EXPECT_EQ(ShownErrors()[0].kind, STORE_EVENT_SUBTOTAL);
        EXPECT_EQ(CtlDropListGetCount(Pay(STORE_PAY_OPTIONS)), 0u) << count;
        EXPECT_NE(LastReport(m_page), 1);
        FrameDestroy(m_page);
        StoreShopCartClear();
    }
}

// Option 2 is complete with a three-digit code and option 4 needs four. Option 5 has no list item
// and so does not become complete. Option 12 needs its three account fields besides the code, and
// option 13 does without a code.
TEST_F(StoreCheckout, PaymentCompletenessFollowsTheOptionsRules) {
    struct Case {
        uint32_t type;
        const char16_t* code;
        bool accounts;
        bool complete;
    } cases[] = {
        {2, u"12", false, false},  {2, u"123", false, true},  {4, u"123", false, false},
        {4, u"1234", false, true}, {5, u"123", false, false}, {12, u"123", false, false},
        {12, u"123", true, true},  {13, u"", false, true},
    };
    for (const Case& c : cases) {
        Ready({{c.type, 0}});
        // Only reports caused by the typing below count. A panel that stays silent gives -1, which
        // fails the complete and the incomplete cases alike.
        PanelNotes().clear();
        FillCard(c.code);
        if (c.accounts) {
            Set(Pay(STORE_PAY_ACCOUNT1), u"a");
            Set(Pay(STORE_PAY_ACCOUNT2), u"b");
            Set(Pay(STORE_PAY_ACCOUNT3), u"1");
        }
        EXPECT_EQ(LastReport(FrameGetChild(m_page, STORE_CHECKOUT_PAYMENT_PANEL)),
                  c.complete ? 1 : 0)
            << c.type;
        FrameDestroy(m_page);
        StoreShopCartClear();
    }
}

// The same month is not early enough: start 4 with expiry 4 is incomplete, 4 with 5 complete.
// Ticking "no start date" lifts the rule, so 4 with 4 then passes.
TEST_F(StoreCheckout, AStartDateMustLieBeforeTheExpiry) {
    struct Case {
        uint32_t startMonth, expiryMonth; // indexes, both years this year
        bool noStart;
        bool complete;
    } cases[] = {
        {4, 4, false, false}, {4, 5, false, true}, {5, 4, false, false}, {4, 4, true, true}};
    for (const Case& c : cases) {
        Ready({{8, 0}});
        FillCard();
        // The start year is looked up by value because its list reaches back to earlier years. The
        // expiry year is left alone, as its list begins with the current one.
        Choose(Pay(STORE_PAY_START_YEAR), IndexOfValue(Pay(STORE_PAY_START_YEAR), m_year));
        Choose(Pay(STORE_PAY_START_MONTH), c.startMonth);
        // Cleared this late so that the report judged comes from the expiry month or the no-start
        // box, the last changes made.
        PanelNotes().clear();
        Choose(Pay(STORE_PAY_EXPIRY_MONTH), c.expiryMonth);
        if (c.noStart)
            FrameNotify(Pay(STORE_PAY_NO_START), 7, 0, 0);
        EXPECT_EQ(LastReport(FrameGetChild(m_page, STORE_CHECKOUT_PAYMENT_PANEL)),
                  c.complete ? 1 : 0)
            << c.startMonth << " " << c.expiryMonth;
        FrameDestroy(m_page);
        StoreShopCartClear();
    }
}

TEST_F(StoreCheckout, TheOrderIsWrittenFieldByField) {
    Ready({{8, 0}});
    FillCard(u"4321");
    Set(Pay(STORE_PAY_ISSUE), u"17");
    // Month lists count from index 0, so index 2 is written as "03" and the start month's index 10
    // as 11. Expiry year index 1 is next year, which with the clock in 2025 gives "03/2026".
    Choose(Pay(STORE_PAY_EXPIRY_MONTH), 2);
    Choose(Pay(STORE_PAY_EXPIRY_YEAR), 1);
    Choose(Pay(STORE_PAY_START_YEAR), IndexOfValue(Pay(STORE_PAY_START_YEAR), 2009));
    Choose(Pay(STORE_PAY_START_MONTH), 10);
    FillAddress("US");
    Set(Addr(STORE_ADDR_LINE2), u"Flat 2");
    StoreOrderRecord order = {};
    FrameSendMsg(m_page, STORE_CHECKOUT_MSG_FILL, &order, nullptr);
    EXPECT_EQ(order.lineCount, 1u);
    // The cart was given 37 and the order carries 19: the number a line is added by is not the
    // product id sent.
    EXPECT_EQ(order.productIds[0], 19u);
    EXPECT_EQ(order.quantities[0], 1u);
    EXPECT_EQ(order.option, 8u);
    EXPECT_EQ(std::u16string(order.cardNumber), u"4111111111111111");
    EXPECT_EQ(std::u16string(order.securityCode), u"4321");
    EXPECT_EQ(std::u16string(order.holder), u"A Holder");
    char16_t expiry[16];
    StrPrintf(expiry, 16, u"03/%u", m_year + 1);
    EXPECT_EQ(std::u16string(order.expiry), expiry);
    EXPECT_EQ(order.issueNumber, 17u);
    EXPECT_EQ(order.startMonth, 11u);
    // The start year goes out without its century, 2009 as 9, while the expiry text keeps all four
    // digits.
    EXPECT_EQ(order.startYear, 9u);
    // Both address lines share one field, joined by a line break.
    EXPECT_EQ(std::u16string(order.address), u"1 Road\nFlat 2");
    EXPECT_EQ(std::u16string(order.city), u"Town");
    EXPECT_EQ(std::u16string(order.countryCode), u"US");
    EXPECT_EQ(std::u16string(order.postalCode), u"12345");
    // The test chooses no state, so it checks only that the preselected one has a two-letter code.
    EXPECT_EQ(std::u16string(order.stateCode).size(), 2u);
    // Filling the order also disables the order list, whose lines are by then copied into the
    // record.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_page, STORE_CHECKOUT_ORDER_LIST)));

    // An account option writes its fields and no expiry.
    FrameDestroy(m_page);
    StoreShopCartClear();
    Ready({{12, 0}});
    FillCard();
    Set(Pay(STORE_PAY_ACCOUNT1), u"Bank");
    Set(Pay(STORE_PAY_ACCOUNT2), u"Branch");
    Set(Pay(STORE_PAY_ACCOUNT3), u"12345678");
    StoreOrderRecord account = {};
    FrameSendMsg(m_page, STORE_CHECKOUT_MSG_FILL, &account, nullptr);
    EXPECT_EQ(std::u16string(account.expiry), u"");
    EXPECT_EQ(std::u16string(account.account1), u"Bank");
    EXPECT_EQ(std::u16string(account.account3), u"12345678");
}

TEST_F(StoreCheckout, AddressCompletenessByCountryAndState) {
    Ready({{2, -1}});
    const uint32_t panel = FrameGetChild(m_page, STORE_CHECKOUT_ADDRESS_PANEL);
    Set(Addr(STORE_ADDR_LINE1), u"1 Road");
    Set(Addr(STORE_ADDR_CITY), u"Town");
    Set(Addr(STORE_ADDR_POSTAL), u"12345");
    EXPECT_EQ(LastReport(panel), 0) << "no country chosen";
    FillAddress("FR");
    EXPECT_EQ(LastReport(panel), 1);
    EXPECT_FALSE(FrameIsShown(Addr(STORE_ADDR_STATE)));
    StoreOrderRecord order = {};
    FrameSendMsg(panel, STORE_ADDR_MSG_WRITE, &order, nullptr);
    // For a country without a state list the order still gets a state code, "Ot", the same one
    // that the list's entry for another state has.
    EXPECT_EQ(std::u16string(order.stateCode), u"Ot");
    FillAddress("US");
    EXPECT_TRUE(FrameIsShown(Addr(STORE_ADDR_STATE)));
    const uint32_t states = Addr(STORE_ADDR_STATE);
    uint32_t other = ~0u;
    for (uint32_t i = 0; i < CtlDropListGetCount(states); ++i) {
        // The state's index is in the low 16 bits of the item value, so the upper bits are masked
        // off before the lookup.
        const char* code = ConstStateGetCode(CtlDropListGetItemValue(states, i) & 0xFFFF);
        if (code && std::string(code) == "Ot")
            other = i;
    }
    ASSERT_NE(other, ~0u);
    Choose(states, other);
    // Choosing "Ot" for a country that has states opens a text field, and the address is
    // incomplete until that is filled.
    EXPECT_TRUE(FrameIsShown(Addr(STORE_ADDR_OTHER_STATE)));
    EXPECT_EQ(LastReport(panel), 0) << "the other state is empty";
    Set(Addr(STORE_ADDR_OTHER_STATE), u"Elsewhere");
    EXPECT_EQ(LastReport(panel), 1);
    EXPECT_FALSE(FrameIsShown(Addr(STORE_ADDR_OTHER_COUNTRY)));
}

TEST_F(StoreCheckout, TheCountryListPutsItsFirstCodesFirst) {
    Ready({{2, -1}});
    const uint32_t list = Addr(STORE_ADDR_COUNTRY);
    frtest::AnswerDecodes(); // the list sorts the names once they are decoded
    const char* first[] = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US"};
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t value = CtlDropListGetItemValue(list, i);
        EXPECT_EQ(std::string(value ? ConstCountryGetCode(value - 1) : "__"), first[i]) << i;
    }
    EXPECT_EQ(CtlDropListGetCount(list), 197u);
}

TEST_F(StoreCheckout, BusySubtotalsBackOffAndFinallyShowTheError) {
    StoreShopCartAdd(37);
    MakePage();
    Step(0);
    // Drops the page's first request, so the loop below waits for the repeated ones alone.
    Requests().clear();
    std::vector<float> delays;
    for (uint32_t busy = 1; busy < STORE_SUBTOTAL_BUSY_LIMIT; ++busy) {
        PostSubtotal(Subtotal(34, 1, {}));
        uint32_t ms = 0;
        // The clock moves in quarter seconds until the page asks again. The 40-second bound lies
        // above the longest expected delay of 30, so a request that never comes ends as a wrong
        // delay rather than an endless loop.
        while (Requests().empty() && ms < 40000) {
            Step(250);
            ms += 250;
        }
        delays.push_back(float(ms) / 1000);
        Requests().clear();
    }
    // The delay doubles from one second and is capped: the sixth would be 32 but is 30. These are
    // the nine busy replies below the limit of ten.
    EXPECT_EQ(delays, (std::vector<float>{1, 2, 4, 8, 16, 30, 30, 30, 30}));
    EXPECT_TRUE(ShownErrors().empty());
    // The tenth busy reply in a row brings up the error dialog.
    PostSubtotal(Subtotal(34, 1, {}));
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_EQ(ShownErrors()[0].code, STORE_CHECKOUT_ERROR);
    FrameNotify(FrameGetChild(m_page, STORE_CHECKOUT_ERROR), 7, 0, 0); // retry starts over
    // The retry asks at once, with no clock step in between.
    EXPECT_EQ(Requests(), Strings{"quote 1"});
}

TEST_F(StoreCheckout, AnUnusableSubtotalShowsTheErrorDialog) {
    for (uint32_t currency : {4u, 1000u}) {
        Ready({});
        // Ready has already posted a reply without options; clearing here makes sure the one error
        // counted belongs to the unusable currency.
        ShownErrors().clear();
        PostSubtotal(Subtotal(0, currency, {{2, -1}}));
        ASSERT_EQ(ShownErrors().size(), 1u);
        EXPECT_EQ(ShownErrors()[0].kind, STORE_EVENT_SUBTOTAL);
        EXPECT_EQ(CtlDropListGetCount(Pay(STORE_PAY_OPTIONS)), 0u);
        FrameDestroy(m_page);
        StoreShopCartClear();
    }
}

TEST_F(StoreCheckout, TheCheckoutTimesOutAfterTenMinutesWithoutChanges) {
    Ready({{2, -1}});
    FillCard();
    m_notes.clear();
    // 599 seconds pass without a change, one short of the limit. The 1.5 seconds after the loop
    // bring the total to 600.5.
    for (int i = 0; i < 599; ++i)
        Step(1000);
    for (const auto& note : m_notes)
        EXPECT_NE(note.id, STORE_CHECKOUT_NOTIFY_TIMED_OUT);
    Step(1500);
    bool timedOut = false;
    for (const auto& note : m_notes)
        timedOut |= note.child == m_page && note.id == STORE_CHECKOUT_NOTIFY_TIMED_OUT;
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(Text(Pay(STORE_PAY_NUMBER)), u"") << "the card number outlived the time-out";
    EXPECT_EQ(Text(Pay(STORE_PAY_CODE)), u"");
    // The holder's name is not among the fields that are emptied.
    EXPECT_EQ(Text(Pay(STORE_PAY_HOLDER)), u"A Holder");
}

TEST_F(StoreCheckout, CardDataLeavesThePageWhenItIsLeftAndAfterAPurchase) {
    Ready({{12, 0}});
    FillCard();
    Set(Pay(STORE_PAY_ACCOUNT1), u"Bank");
    FrameEnable(m_page, 0); // the store leaves the checkout state
    for (uint32_t code : {STORE_PAY_NUMBER, STORE_PAY_CODE, STORE_PAY_ACCOUNT1})
        EXPECT_EQ(Text(Pay(code)), u"") << code;
    FrameEnable(m_page, 1);
    FillCard();
    FrameBroadcastMsg(STORE_MSG_PURCHASE_DONE, nullptr, nullptr); // a failure keeps the data
    EXPECT_EQ(Text(Pay(STORE_PAY_NUMBER)), u"4111111111111111");
    // The result travels in the pointer itself: null means the purchase failed, and any other
    // value, here 1, that it went through. It is not an address to read from.
    FrameBroadcastMsg(STORE_MSG_PURCHASE_DONE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(Text(Pay(STORE_PAY_NUMBER)), u"");
    // A successful purchase also empties the option list, so a new subtotal has to fill it again.
    EXPECT_EQ(CtlDropListGetCount(Pay(STORE_PAY_OPTIONS)), 0u);
}

// On screen the security code is a password and the card number shows only while typed.
TEST_F(StoreCheckout, CardDataIsMaskedOnScreen) {
    Ready({{2, -1}});
    FillCard(u"987");
    // The edit itself is child 0 of each field's box, and it is the edit that has the style and
    // the focus.
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(Pay(STORE_PAY_CODE), 0), CTL_EDIT_STYLE_PASSWORD));
    const uint32_t number = FrameGetChild(Pay(STORE_PAY_NUMBER), 0);
    FrameSetRect(m_page, {0, 0}, {1000, 700});
    // The number shows while its edit has the key focus, so the focus is moved elsewhere before
    // the drawing is looked at.
    FrameSetFocus(FrameGetChild(Pay(STORE_PAY_HOLDER), 0));
    Step(0);
    // Built again rather than taken back from the frame system's pool, so the text shows.
    IFrameTextPoolFlush();
    // Forgets what was drawn so far, so the search covers only the fresh drawing of the number.
    frtest::T().draws.clear();
    FrameInvalidate(number);
    Step(0);
    std::string drawn;
    for (const std::string& line : frtest::T().draws)
        drawn += line + "\n";
    EXPECT_EQ(drawn.find("4111"), std::string::npos) << drawn;
    // One star for each of the 16 digits. Without this check a field that drew nothing would pass
    // the test as well.
    EXPECT_NE(drawn.find("****************"), std::string::npos) << drawn;
}

// A subtotal whose tax, shipping or total is no number: the totals say so in words, the buy
// button stays disabled and a click sends nothing, until a reply with numbers comes.
TEST_F(StoreCheckout, ASubtotalWhoseAmountsAreNoNumbersIsNeverBought) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::u16string words =
        TextEncodeParams(8, TEXT_PARAM_STR1, u"The store's price could not be read.", 0u);
    struct Case {
        uint32_t at; // byte of the amount in the reply
        float amount;
    } cases[] = {{28, nan}, {20, std::numeric_limits<float>::infinity()}, {32, 3.4e38f}};
    // Besides NaN and infinity the cases include 3.4e38, which is still a finite float, just below
    // the type's maximum, yet too large to be shown as a price.
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(WindowAtCheckout());
        std::vector<uint8_t> reply = Subtotal(0, 1, {{2, -1}});
        StoreF32(&reply[c.at], c.amount);
        PostSubtotal(reply);
        FillCard();
        FillAddress("FR");
        const uint32_t totals = FrameGetChild(m_page, STORE_CHECKOUT_TOTALS);
        const uint32_t row = c.at == 28 ? 3 : c.at == 20 ? 1 : 4; // tax, shipping, total
        std::u16string shown;
        CtlTextMlGetCodedText(FrameGetChild(totals, row), &shown);
        EXPECT_EQ(shown, words) << c.at;
        EXPECT_TRUE(FrameIsShown(FrameGetChild(totals, row))) << c.at;
        EXPECT_NE(Next(), STORE_STATE_SUBMIT) << c.at;
        EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_CHECKOUT_NEXT))) << c.at;
        Requests().clear();
        // The click is sent to the window although the button is disabled, so the window itself
        // has to refuse the purchase.
        Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
        EXPECT_TRUE(Requests().empty()) << "an order was sent for " << c.amount;

        // The same page recovers: the card and address typed before are still there, and a
        // readable reply is enough to allow the purchase.
        PostSubtotal(Subtotal(0, 1, {{2, -1}}));
        EXPECT_EQ(Next(), STORE_STATE_SUBMIT);
        Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
        EXPECT_EQ(Requests(), Strings{"purchase 1"});
        FrameDestroy(m_store); // and its cart
        m_store = 0;
    }
}

bool Overlap(const FrameRectF& a, const FrameRectF& b) {
    // The comparisons are strict, so rectangles that only touch, one ending at 10 where the other
    // starts, do not overlap. An empty rectangle at the origin overlaps nothing to its right or
    // below, which is why the test first asserts that the texts have a size.
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

std::string Shown(const FrameRectF& r) {
    return std::to_string(r.x1) + "," + std::to_string(r.y1) + " - " + std::to_string(r.x2) + "," +
           std::to_string(r.y2);
}

// Placed by the demo content's forms, the checkout page lies clear of the store's logo, which
// stays shown over it: "Discover more in the store" was drawn over the "Payment" heading.
TEST_F(StoreCheckout, ThePageLiesClearOfTheLogoAndTheButtonsBelow) {
    // The process id in the name keeps test runs going on at the same time from writing to each
    // other's file.
    const std::string path =
        std::string(std::getenv("HV_TEST_TMP") ? std::getenv("HV_TEST_TMP") : "/tmp") +
        "/storeforms-" + std::to_string(getpid()) + ".ini";
    {
        // The inner block closes the stream, so the text is on disk before FrameLoadForms reads
        // it. Each character is written as two bytes, low byte first, whatever the machine's own
        // byte order.
        const std::u16string text = ContentFormText();
        std::ofstream out(path, std::ios::binary);
        for (char16_t c : text)
            out.put(char(c & 0xFF)).put(char(c >> 8));
    }
    ASSERT_TRUE(FrameLoadForms(std::u16string(path.begin(), path.end()).c_str()));
    std::remove(path.c_str());
    // The window opens after the forms are loaded, so that its frames are placed by them.
    ASSERT_NO_FATAL_FAILURE(WindowAtCheckout());
    frtest::AnswerDecodes(); // texts measure once decoded
    Step(0);
    const uint32_t logo = Child(STORE_CHILD_LOGO);
    ASSERT_TRUE(logo && FrameIsShown(logo));
    const FrameRectF logoRect = FrameGetScreenRect(logo);
    const FrameRectF logoText = FrameGetScreenRect(FrameGetChild(logo, 0));
    const FrameRectF page = FrameGetScreenRect(m_page);
    const FrameRectF heading = FrameGetScreenRect(Pay(STORE_PAY_HEADING));
    ASSERT_GT(heading.x2 - heading.x1, 0)
        << "the heading was not laid out: page " << Shown(page) << ", panel "
        << Shown(FrameGetScreenRect(FrameGetChild(m_page, STORE_CHECKOUT_PAYMENT_PANEL)));
    ASSERT_GT(logoText.y2 - logoText.y1, 0) << "the logo's text was not laid out";
    EXPECT_FALSE(Overlap(logoText, heading))
        << "logo text " << Shown(logoText) << ", heading " << Shown(heading);
    EXPECT_FALSE(Overlap(logoRect, page)) << "logo " << Shown(logoRect) << ", page " << Shown(page);
    for (uint32_t below : {STORE_CHILD_CHECKOUT_NEXT, STORE_CHILD_WARNING})
        EXPECT_FALSE(Overlap(FrameGetScreenRect(Child(below)), page)) << below;
}

} // namespace

namespace {

// Over a whole checkout in the store window (a store login, card typed, a refused and a
// successful purchase, the time-out) no log line holds card data, passwords or the answer.
TEST_F(StoreCheckout, NoLogLineHoldsCardDataOrPasswords) {
    // Opened before anything else happens, so that the queue gets the lines of the whole scenario.
    LogQueue* log = LogQueueOpen(0);
    OpenToStart(176);
    StoreShopCartAdd(37);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    const uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
    FrameNotify(FrameGetChild(link, STORE_LINK_EXISTING), 7, 0, 0);
    Type(FrameGetChild(link, STORE_LINK_NAME), u"shopper");
    Type(FrameGetChild(link, STORE_LINK_PASSWORD), u"Pw0rdSecret");
    Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_CLICK);
    Post(STORE_EVENT_OPEN, Result(0));
    Post(STORE_EVENT_DATA, storetest::ShopData(1, 0, {}));
    ASSERT_EQ(State(), STORE_STATE_CHECKOUT);
    m_page = Child(STORE_CHILD_CHECKOUT);
    Step(0);
    PostSubtotal(Subtotal(0, 1, {{2, -1}}));
    PostSubtotal(Subtotal(0, 9, {{2, -1}})); // refused: logged
    FillCard(u"987");
    FillAddress("FR");
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    // Shows that the card data really went through the page into the order; otherwise its absence
    // from the log would prove nothing.
    EXPECT_EQ(storetest::LastOrder().cardNumber, "4111111111111111");
    EXPECT_EQ(storetest::LastOrder().code, "987");
    std::vector<uint8_t> refused(STORE_PURCHASE_BYTES);
    StoreU32(refused.data(), 7);
    Post(STORE_EVENT_PURCHASE, refused);
    Post(STORE_EVENT_PURCHASE, std::vector<uint8_t>(8)); // short: logged as a failure
    // One second more than the time-out, so whatever the page logs then is searched too.
    for (int i = 0; i < 601; ++i)
        Step(1000);
    std::u16string all;
    int severity = 0;
    unsigned lines = 0;
    while (const char16_t* line = LogQueuePop(log, &severity)) {
        all += line;
        // The line break keeps the end of one line and the start of the next from joining into a
        // match.
        all += u'\n';
        ++lines;
    }
    LogQueueClose(log);
    EXPECT_GT(lines, 0u) << "the scenario logged nothing to look through";
    // "1111" is searched for by itself so that a line with only the number's last digits is caught
    // too.
    for (const char16_t* secret : {u"4111111111111111", u"1111", u"987", u"Pw0rdSecret"})
        EXPECT_EQ(all.find(secret), std::u16string::npos)
            << "a log line holds " << std::string(secret, secret + StrLen(secret));
}

} // namespace
