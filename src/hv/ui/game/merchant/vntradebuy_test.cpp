/*
 * Drives the trader buy page from outside: it creates the frame, broadcasts the server's messages,
 * sends button notifications, and reads back child frames and sent requests. The fixture's Open,
 * Prices, Select, Press and Quote follow the order of a real purchase, and a test stops or strays
 * at the point it examines. Sent messages are taken out when read, so a count covers what was sent
 * since the last read. One test apart from the fixture checks the image numbers of the profession
 * buttons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vntradebuy_test {

namespace {

constexpr uint32_t DYE = 31;    // no profession
constexpr uint32_t RUNE = 32;   // profession 2
constexpr uint32_t SCROLL = 33; // profession 11 (none)
constexpr uint32_t WAND = 34;   // profession 6

// Repeats the child codes of the page, which are private to its source; a code changed there must
// be changed here too.
enum : uint32_t {
    BTN_BUY = 1,
    PROF_FIRST = 3,
    PROF_NONE_BUTTON = 13,
    BTN_QUOTE = 14,
    DIALOG = 15,
    DETAIL = 17,
    LIST = 18,
};
// Children of a priced entry, found in list rows; the detail view has the gold but not the unknown
// text.
constexpr uint32_t ITEM_GOLD = 4;
constexpr uint32_t ITEM_GOLD_UNKNOWN = 6;

TEST(VnProfessionButton, EachProfessionHasItsImageAndNoneSharesOne) {
    // Indexed by profession. 0 and 11 both mean no profession and share image base 20; 12 is the
    // first value out of range and must stop the program.
    const uint32_t bases[] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    for (uint32_t profession = 0; profession < 12; ++profession)
        EXPECT_EQ(VnProfessionButtonImageBase(profession), bases[profession]) << profession;
    EXPECT_DEATH(VnProfessionButtonImageBase(12), "No valid case");
}

// A quote request (74) as the server reads it.
struct QuoteRequest {
    uint32_t kind, flag, gold;
    std::vector<uint32_t> given;
    uint32_t goldReceived;
    std::vector<uint32_t> received;
};
// Reads the request at fixed offsets; the first four bytes are skipped. The given ids start at 20
// and the next field is at 84, which leaves room for (84 - 20) / 4 = 16 ids however few are used.
// The received ids follow their count from 92 on.
QuoteRequest DecodeQuote(const std::vector<uint8_t>& r) {
    QuoteRequest q = {};
    q.kind = LoadU32(&r[4]);
    q.flag = LoadU32(&r[8]);
    q.gold = LoadU32(&r[12]);
    for (uint32_t i = 0; i < LoadU32(&r[16]); ++i)
        q.given.push_back(LoadU32(&r[20 + 4 * i]));
    q.goldReceived = LoadU32(&r[84]);
    for (uint32_t i = 0; i < LoadU32(&r[88]); ++i)
        q.received.push_back(LoadU32(&r[92 + 4 * i]));
    return q;
}

class VnTradeBuyTest : public vntest::VnTest {
public:
    void SetUp() override {
        // The base fixture is set up first, as the items are added to what it prepares. The four
        // items cover both values for no profession, 0 and 11, and two real professions.
        VnTest::SetUp();
        AddItem(DYE, {.value = 10})->profession = 0;
        AddItem(RUNE, {.value = 10})->profession = 2;
        AddItem(SCROLL, {.value = 10})->profession = 11;
        AddItem(WAND, {.value = 10})->profession = 6;
    }
    // The page reads mode and batch from the first two values of the description. The description
    // is a local, which is enough because the page copies what it needs while it is created.
    uint32_t Open(uint32_t mode = 0, uint32_t batch = 5) {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_TRADE_BUY);
        desc.values[0] = mode;
        desc.values[1] = batch;
        m_page = FrameCreate(m_parent, 0, 0, VnTradeBuyProc, reinterpret_cast<uintptr_t>(&desc),
                             u"TradeBuy");
        return m_page;
    }
    // Both vectors must have the same length, since the count is taken from items alone.
    static void Prices(uint32_t service, std::vector<uint32_t> items,
                       std::vector<uint32_t> prices) {
        const CharCliIntListPairEvent list = {service, uint32_t(items.size()), items.data(),
                                              prices.data()};
        FrameBroadcastMsg(UI_MSG_CHAR_INT_LIST_PAIR, &list, nullptr);
    }
    // Carries no service, unlike the other answers; the page must match it by item and state.
    static void Quote(uint32_t item, uint32_t price) {
        const uint32_t record[2] = {item, price};
        FrameBroadcastMsg(UI_MSG_CHAR_TRADER_VALUE, record, nullptr);
    }
    // The value is the error code for a result message; the page does not read it for a close.
    static void Answer(uint32_t msgId, uint32_t value = 0) {
        const uint32_t record[2] = {CHAR_TRANSACTION_TRADE_BUY, value};
        FrameBroadcastMsg(msgId, record, nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Entry(uint32_t item) const { return CtlFrameListGetItemFrameId(Child(LIST), item); }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    bool Shown(uint32_t code) const { return FrameIsShown(Child(code)) != 0; }
    // Notifies as the button would, without looking at whether it is enabled, so a test can also
    // press a disabled button.
    void Press(uint32_t code) const { FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    void Select(uint32_t item) const { CtlFrameListSetSelection(Child(LIST), item); }
    // Reading takes the requests out, so a call whose result is dropped serves to clear them.
    std::vector<QuoteRequest> Requests() {
        std::vector<QuoteRequest> out;
        for (const auto& r : SentChar(74))
            out.push_back(DecodeQuote(r));
        return out;
    }
    // Message 73 is the cancel; like the requests, cancels are gone once counted.
    size_t Cancels() { return SentChar(73).size(); }
    // Opens with the dye, rune and scroll listed and asks a quote for the rune.
    void QuoteRune(uint32_t price) {
        // A failed assertion in a helper returns from the helper only; the test that called it
        // goes on.
        ASSERT_TRUE(Open());
        Prices(CHAR_TRANSACTION_TRADE_BUY, {DYE, RUNE, SCROLL}, {100, 0, 300});
        Select(RUNE);
        // The quote has to be asked for first, or the page would ignore the answer on the next
        // line.
        Press(BTN_QUOTE);
        Quote(RUNE, price);
    }
    uint32_t m_page = 0;
};

TEST_F(VnTradeBuyTest, ThePriceListFillsTheListAndAnUnknownPriceSaysSo) {
    ASSERT_TRUE(Open());
    Prices(CHAR_TRANSACTION_TRADE_SELL, {DYE}, {1}); // another service's list
    // The list was meant for the sell service, so the buy page must not have made a row.
    EXPECT_FALSE(Entry(DYE));
    Prices(CHAR_TRANSACTION_TRADE_BUY, {DYE, RUNE}, {120, 0});
    ASSERT_TRUE(Entry(DYE));
    EXPECT_EQ(Gold(FrameGetChild(Entry(DYE), ITEM_GOLD)), 120u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Entry(DYE), ITEM_GOLD)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Entry(DYE), ITEM_GOLD_UNKNOWN)));
    // A listed price of 0 means unknown: the rune's row hides the gold and shows the text instead.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Entry(RUNE), ITEM_GOLD)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Entry(RUNE), ITEM_GOLD_UNKNOWN)));
    // A new list replaces the old one.
    Prices(CHAR_TRANSACTION_TRADE_BUY, {WAND}, {7});
    EXPECT_FALSE(Entry(DYE));
    EXPECT_TRUE(Entry(WAND));
}

TEST_F(VnTradeBuyTest, AQuoteIsAskedForTheSelectionAndPaidExactly) {
    SetGold(1000);
    ASSERT_TRUE(Open());
    // The rune is listed at 200 and quoted at 250 below, so the test can tell which price is paid.
    Prices(CHAR_TRANSACTION_TRADE_BUY, {DYE, RUNE}, {100, 200});
    Select(RUNE);
    ASSERT_TRUE(Enabled(BTN_QUOTE));
    EXPECT_FALSE(Enabled(BTN_BUY));
    Press(BTN_QUOTE);
    std::vector<QuoteRequest> sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CHAR_TRANSACTION_TRADE_BUY);
    EXPECT_EQ(sent[0].flag, 0u);
    EXPECT_TRUE(sent[0].given.empty());
    EXPECT_EQ(sent[0].received, std::vector<uint32_t>{RUNE});
    EXPECT_FALSE(Enabled(BTN_QUOTE));
    // The page waits for the rune, so the answer for the dye must leave the detail hidden.
    Quote(DYE, 5); // another item's quote
    EXPECT_FALSE(Shown(DETAIL));
    Quote(RUNE, 250);
    EXPECT_TRUE(Shown(DETAIL));
    EXPECT_EQ(VnItemGetItemId(Child(DETAIL)), RUNE);
    EXPECT_EQ(Gold(FrameGetChild(Child(DETAIL), ITEM_GOLD)), 250u);
    EXPECT_FALSE(Shown(BTN_QUOTE));
    ASSERT_TRUE(Enabled(BTN_BUY));
    Press(BTN_BUY);
    std::vector<vntest::Transaction> bought = Sent(72);
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(bought[0].kind, CHAR_TRANSACTION_TRADE_BUY);
    EXPECT_EQ(bought[0].gold, 250u) << "the quoted price, not the listed one";
    EXPECT_EQ(bought[0].received, std::vector<uint32_t>{RUNE});
    EXPECT_FALSE(Enabled(BTN_BUY));
    // The purchase is already pending, so this second press must send nothing.
    Press(BTN_BUY);
    EXPECT_TRUE(Sent(72).empty());
    // Success: the list shows the paid price, the page is idle, the sound plays once.
    Answer(UI_MSG_CHAR_VENDOR_CLOSE);
    EXPECT_EQ(Gold(FrameGetChild(Entry(RUNE), ITEM_GOLD)), 250u);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{VN_SOUND_BOUGHT});
    // The rune is still selected, so it can be quoted again at once.
    EXPECT_TRUE(Enabled(BTN_QUOTE));
    EXPECT_FALSE(Shown(DETAIL));
    EXPECT_EQ(Cancels(), 0u) << "a used quote is not cancelled";
    // The page is idle by now; a second close must not count as another purchase.
    Answer(UI_MSG_CHAR_VENDOR_CLOSE);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(VnTradeBuyTest, TurningAwayFromAQuoteCancelsIt) {
    // The functions take the fixture as a parameter because a lambda that captures something
    // cannot become a plain function pointer.
    struct Case {
        const char* what;
        void (*act)(VnTradeBuyTest*);
    } cases[] = {
        {"tab switch",
         [](VnTradeBuyTest* t) {
             FrameSendMsg(t->m_page, VN_PAGE_MSG_TAB_SWITCHED, nullptr, nullptr);
         }},
        {"selection cleared",
         [](VnTradeBuyTest* t) { CtlFrameListClearSelection(t->Child(LIST)); }},
        {"other selection", [](VnTradeBuyTest* t) { t->Select(DYE); }},
        {"new price list",
         [](VnTradeBuyTest*) {
             Prices(CHAR_TRANSACTION_TRADE_BUY, {DYE, RUNE}, {1, 2});
         }},
        {"page closed", [](VnTradeBuyTest* t) { FrameDestroy(t->m_page); }},
    };
    for (const Case& c : cases) {
        // More than the quoted 250, so Buy is enabled before the action and the later check that
        // it is disabled means something.
        SetGold(1000);
        QuoteRune(250);
        ASSERT_TRUE(FrameIsShown(Child(DETAIL))) << c.what;
        // Clears what opening and quoting have sent, so that the count below belongs to the action
        // alone.
        Requests();
        Cancels();
        c.act(this);
        EXPECT_EQ(Cancels(), 1u) << c.what;
        // Closing destroyed the page, so there are no children left to check. The cancel in that
        // case came from OnDestroy.
        if (!FrameIsValid(m_page))
            continue;
        EXPECT_FALSE(Shown(DETAIL)) << c.what;
        EXPECT_FALSE(Enabled(BTN_BUY)) << c.what;
        // A quote arriving after the cancel is ignored.
        Quote(RUNE, 250);
        EXPECT_FALSE(Shown(DETAIL)) << c.what;
        // The page has cancelled already and is idle; closing it must not cancel a second time.
        FrameDestroy(m_page);
        EXPECT_EQ(Cancels(), 0u) << c.what << ": idle pages cancel nothing";
    }
}

// Gold of 100 is short of the 250 quoted, 250 is just enough and 249 is one short. The button
// follows each change while the quote stays held and the detail stays shown.
TEST_F(VnTradeBuyTest, GoldBelowTheQuoteDisablesBuyAndKeepsTheQuote) {
    SetGold(100);
    QuoteRune(250);
    EXPECT_FALSE(Enabled(BTN_BUY));
    SetGold(250);
    EXPECT_TRUE(Enabled(BTN_BUY));
    SetGold(249);
    EXPECT_FALSE(Enabled(BTN_BUY));
    EXPECT_TRUE(Shown(DETAIL));
    EXPECT_EQ(Cancels(), 0u);
}

TEST_F(VnTradeBuyTest, ErrorTenDropsTheItemWhileQuotingOrBuying) {
    // The first round gets the error while the quote is requested, the second while the purchase
    // is pending; both must end the same way.
    for (bool buying : {false, true}) {
        SetGold(1000);
        ASSERT_TRUE(Open());
        Prices(CHAR_TRANSACTION_TRADE_BUY, {DYE, RUNE}, {100, 200});
        Select(RUNE);
        Press(BTN_QUOTE);
        if (buying) {
            Quote(RUNE, 200);
            Press(BTN_BUY);
        }
        Answer(UI_MSG_CHAR_VENDOR_RESULT, 10);
        EXPECT_FALSE(Entry(RUNE)) << buying;
        EXPECT_TRUE(Entry(DYE)) << buying;
        EXPECT_TRUE(Child(DIALOG)) << buying;
        EXPECT_FALSE(Shown(DETAIL)) << buying;
        // The page is idle again: another item can be quoted.
        Select(DYE);
        Press(BTN_QUOTE);
        // The last request is the one for the dye; the rune's request was not read before and
        // comes ahead of it.
        EXPECT_EQ(Requests().back().received, std::vector<uint32_t>{DYE}) << buying;
        FrameDestroy(m_page);
    }
    // Another error keeps the item.
    QuoteRune(200);
    Press(BTN_BUY);
    // An error other than 10 is reported in the dialog, but the rune stays in the list.
    Answer(UI_MSG_CHAR_VENDOR_RESULT, 3);
    EXPECT_TRUE(Entry(RUNE));
    EXPECT_TRUE(Child(DIALOG));
}

TEST_F(VnTradeBuyTest, TheProfessionFilterStartsOnTheOwnProfession) {
    struct Case {
        uint32_t own;
        // The code is 3 plus the profession's place in the page's button table: profession 2 is at
        // place 1, code 4, and profession 6 at place 5, code 8.
        int checked; // child code; -1: none
        std::vector<uint32_t> shown;
    } cases[] = {
        {11, -1, {SCROLL}}, // no profession yet: no button, the value itself filters
        {2, 4, {RUNE}},
        {6, 8, {WAND}},
    };
    for (const Case& c : cases) {
        // The case without a profession relies on none having been set, so it must stay first: the
        // loop does not reset the profession between rounds.
        if (c.own != 11)
            CharCliProfessionSet(CharCliAgentGetControlled(), c.own, 0, 0);
        ASSERT_TRUE(Open(257));
        Prices(CHAR_TRANSACTION_TRADE_BUY, {DYE, RUNE, SCROLL, WAND}, {1, 2, 3, 4});
        // Looks at all eleven buttons, so that a second checked button would fail the test as
        // well.
        for (uint32_t code = PROF_FIRST; code <= PROF_NONE_BUTTON; ++code)
            EXPECT_EQ(CtlBtnIsChecked(Child(code)) != 0, int(code) == c.checked)
                << c.own << " button " << code;
        for (uint32_t item : {DYE, RUNE, SCROLL, WAND}) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), item) != c.shown.end();
            EXPECT_EQ(CtlFrameListIsItemShown(Child(LIST), item) != 0, shown)
                << c.own << " item " << item;
        }
        // The no-profession button shows items of profession 0 and 11.
        FrameNotify(Child(PROF_NONE_BUTTON), CTL_BTN_NOTIFY_CHECKED, 0, 0);
        // The last button stands for 0, which accepts both the dye's 0 and the scroll's 11. The
        // player's own 11 in the first case showed the scroll alone.
        EXPECT_TRUE(CtlFrameListIsItemShown(Child(LIST), DYE));
        EXPECT_TRUE(CtlFrameListIsItemShown(Child(LIST), SCROLL));
        EXPECT_FALSE(CtlFrameListIsItemShown(Child(LIST), RUNE));
        FrameDestroy(m_page);
    }
    // Without the filter mode there are no buttons and everything shows.
    ASSERT_TRUE(Open(0));
    Prices(CHAR_TRANSACTION_TRADE_BUY, {DYE, RUNE}, {1, 2});
    // The buttons are created only in the filter mode, so the first code has no child here.
    EXPECT_FALSE(Child(PROF_FIRST));
    EXPECT_TRUE(CtlFrameListIsItemShown(Child(LIST), RUNE));
}

TEST_F(VnTradeBuyTest, ThePageNeedsATraderBuyDescription) {
    VnTabDesc sell = Desc(CHAR_TRANSACTION_TRADE_SELL);
    // The pattern must match the assert text in the page's OnCreate; rewording that text breaks
    // this test.
    EXPECT_DEATH(
        FrameCreate(m_parent, 0, 0, VnTradeBuyProc, reinterpret_cast<uintptr_t>(&sell), nullptr),
        "CHAR_TRANSACTION_TRADE_BUY == createParam.service");
}

} // namespace

} // namespace vntradebuy_test
