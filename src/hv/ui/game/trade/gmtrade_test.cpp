/*
 * Drives the trade window through messages and checks its state, pending transaction, buttons and
 * requests. Requests land in a fake client that logs them as strings, and the server's side is
 * played by broadcasting trade events. A typical case opens the window, presses a button, reads
 * the logged request, broadcasts the answer and checks the new state. The fake is one shared
 * static object, so the fixture resets and installs it before a window is opened. The last test
 * replaces the scripted steps with a seeded random sequence.
 */
#include "hv/ui/game/trade/gmtrade.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmtrade_test {

namespace {

// The transition function is called directly here, without a window. Adding or revoking an item
// succeeds without leaving the edit state, and the printed transaction tells which row failed.
TEST(GmTrade, SuccessfulTransactionsMoveTheStateAsTheTableSays) {
    struct Case {
        uint32_t transaction, from, to;
    } cases[] = {
        {TRADE_TRANSACT_SUBMIT, TRADE_STATE_EDIT, TRADE_STATE_OFFERED},
        {TRADE_TRANSACT_WITHDRAW, TRADE_STATE_OFFERED, TRADE_STATE_EDIT},
        {TRADE_TRANSACT_ACCEPT, TRADE_STATE_OFFERED, TRADE_STATE_ACCEPTED},
        {TRADE_TRANSACT_REOPEN, TRADE_STATE_ACCEPTED, TRADE_STATE_EDIT},
        {TRADE_TRANSACT_CANCEL, TRADE_STATE_OFFERED, TRADE_STATE_CANCELLED},
        {TRADE_TRANSACT_ADD_ITEM, TRADE_STATE_EDIT, TRADE_STATE_EDIT},
        {TRADE_TRANSACT_REVOKE_ITEM, TRADE_STATE_EDIT, TRADE_STATE_EDIT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmTradeStateAfter(c.transaction, c.from), c.to) << c.transaction;
}

// The trade client as the window sees it: every request recorded, answers chosen by the test.
struct Fake {
    // Requests in the order made, with their arguments in the text, so one comparison checks kind,
    // order and values: adding three of item 31 logs "add 31x3".
    std::vector<std::string> calls;
    uint32_t window = 0;      // the trade window whose requests these are
    uint32_t overlapping = 0; // requests made while the window had one pending
    // Returned by each request: 1 stands for a request that went out, 0 for one the client turned
    // down at once.
    int answer = 1;
    int busy = 0;
    uint32_t ownGold = 0;
    std::vector<TradeCliEntry> partner;
};
// The client table holds lambdas without captures, so they reach the test's data through this one
// static object.
Fake& F() {
    static Fake s_fake;
    return s_fake;
}
// The pending check runs while the window is still inside its client call. The window must
// therefore record a transaction after the call returns: recording it earlier would make a single
// correct request count as overlapping.
int Note(const std::string& call) {
    F().calls.push_back(call);
    if (F().window && GmTradeGetTransaction(F().window) != TRADE_TRANSACT_NONE)
        ++F().overlapping;
    return F().answer;
}
// Entries match the members of GmTradeClient by position, so a moved member needs the same change
// here. The two offer getters differ: the player's side reports gold and no items, the partner's
// side items and no gold.
const GmTradeClient FAKE_CLIENT = {
    [] { return Note("cancel"); },
    [] { return Note("accept"); },
    [] { return Note("reopen"); },
    [](uint32_t item, uint32_t quantity) {
        return Note("add " + std::to_string(item) + "x" + std::to_string(quantity));
    },
    [](uint32_t item) { return Note("revoke " + std::to_string(item)); },
    [](uint32_t gold) { return Note("submit " + std::to_string(gold)); },
    [] { return Note("withdraw"); },
    [] { return F().busy; },
    [](uint32_t* gold, unsigned* count, const TradeCliEntry** entries) {
        *gold = F().ownGold;
        *count = 0;
        *entries = nullptr;
    },
    [](uint32_t* gold, unsigned* count, const TradeCliEntry** entries) {
        *gold = 0;
        *count = unsigned(F().partner.size());
        *entries = F().partner.data();
    },
};

constexpr uint32_t PARTNER = 9;

class GmTradeTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // The fake outlives a test, so without this reset it would carry over old calls, answers
        // and a window id.
        F() = Fake{};
        GmTradeSetClientForTest(&FAKE_CLIENT);
        CharCliPlayerAdd(PARTNER, 55, {}, u"Partner");
        m_parent = MakeAt(0, 0, 0, 600, 500);
        // Plays the window's owner. Keeping the notifications in a list lets a test compare it
        // exactly, so a second closing notice would be caught as well.
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
                return ~0u;
            const uint32_t id = static_cast<const FrameNotifyMsg*>(arg)->notifyId;
            if (id >= FRAME_NOTIFY_EX) // the window's own, not the frame system's
                m_notes.push_back(id);
            return 0;
        };
    }
    void TearDown() override {
        GmTradeSetClientForTest(nullptr);
        GmViewTest::TearDown();
    }
    // The record is a local array passed by address, so the window has to read it during creation.
    // The first word chooses between an incoming request and an own trade, the second names the
    // partner.
    uint32_t Open(bool incoming) {
        const uint32_t record[2] = {incoming ? 1u : 0u, PARTNER};
        m_trade = FrameCreate(m_parent, 0x20, 53, GmTradeProc, reinterpret_cast<uintptr_t>(record),
                              u"DlgTrade");
        F().window = m_trade;
        return m_trade;
    }
    // A missing button makes this a no-op, which lets the random test press buttons the current
    // view does not have. Whether the button is enabled is not looked at here.
    void Press(uint32_t code) const {
        if (const uint32_t child = FrameGetChild(m_trade, code))
            FrameNotify(child, 6, 0, 0);
    }
    static void Event(uint32_t id, uint32_t a = 0) {
        const uint32_t record[2] = {a, 0};
        FrameBroadcastMsg(id, record, nullptr);
    }
    // The event names no transaction, so the window has to remember which request is being
    // answered.
    static void Answer(bool success = true) {
        Event(success ? TRADE_EVENT_ACCEPTED : TRADE_EVENT_REFUSED);
    }
    // Swapping empties the log, so a comparison sees just the requests made since the previous
    // call.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        calls.swap(F().calls);
        return calls;
    }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(FrameGetChild(m_trade, code)); }
    uint32_t State() const { return GmTradeGetState(m_trade); }
    uint32_t Pending() const { return GmTradeGetTransaction(m_trade); }

    uint32_t m_parent = 0;
    uint32_t m_trade = 0;
    std::vector<uint32_t> m_notes;
};

TEST_F(GmTradeTest, AnOwnTradeRunsFromEditThroughAcceptToCompletion) {
    ASSERT_TRUE(Open(false));
    EXPECT_EQ(State(), TRADE_STATE_EDIT);
    Press(GM_TRADE_MODIFY);
    EXPECT_EQ(Calls(), std::vector<std::string>{"submit 0"});
    EXPECT_EQ(Pending(), TRADE_TRANSACT_SUBMIT);
    EXPECT_FALSE(Enabled(GM_TRADE_MODIFY)) << "one request at a time";
    Answer();
    EXPECT_EQ(State(), TRADE_STATE_OFFERED);
    EXPECT_FALSE(Enabled(GM_TRADE_ACCEPT)) << "the partner has not offered";
    // The partner's offer arrives as an event of its own, and accepting stays disabled until it
    // does.
    Event(TRADE_EVENT_FLAGS);
    EXPECT_TRUE(Enabled(GM_TRADE_ACCEPT));
    Press(GM_TRADE_ACCEPT);
    EXPECT_EQ(Calls(), std::vector<std::string>{"accept"}) << "no items: no confirmation";
    Answer();
    EXPECT_EQ(State(), TRADE_STATE_ACCEPTED);
    // The partner's change undoes the player's acceptance without a request: the state falls from
    // accepted to offered, and the accept button goes off again.
    Event(TRADE_EVENT_PARTNER_CLEARED);
    EXPECT_EQ(State(), TRADE_STATE_OFFERED) << "the partner withdrew";
    EXPECT_FALSE(Enabled(GM_TRADE_ACCEPT));
    Event(TRADE_EVENT_HELD);
    EXPECT_EQ(State(), TRADE_STATE_FINISHING);
    Event(TRADE_EVENT_ENDED);
    EXPECT_FALSE(FrameIsValid(m_trade));
    EXPECT_EQ(m_notes, std::vector<uint32_t>{GM_TRADE_NOTIFY_CLOSED});
}

// Completion posts what each side gave; a list of more than one name, or a name and the gold, is
// one coded text (laid end to end, the names once failed the line's encoding).
TEST_F(GmTradeTest, CompletionPostsBothOffersWithSeveralNamesAndGold) {
    // Ids double as indexes into the item table, so ids 1 and 2 need a size of 3, with slot 0 left
    // empty.
    auto& items = ItemCliCtx().items;
    items.resize(3);
    for (uint32_t id : {1u, 2u}) {
        auto item = std::make_unique<ItemCliItem>();
        item->id = id;
        item->detail = ITEM_DETAIL_HIGH;
        item->singleName = item->composedName = item->baseName =
            TextEncodeParams(8, TEXT_PARAM_STR1, id == 1 ? u"Sword" : u"Shield", 0u);
        item->codes = {ITEM_CODE_TERMINATOR};
        item->quantity = 1;
        items[id] = std::move(item);
    }
    F().partner = {{1, 1}, {2, 1}};
    F().ownGold = 150;
    ASSERT_TRUE(Open(false));
    // Cleared after opening, so the two lines counted below come from the completion alone.
    gmtestkit::Posts().clear();
    Event(TRADE_EVENT_ENDED);
    EXPECT_FALSE(FrameIsValid(m_trade));
    std::vector<std::u16string> lines;
    for (const gmtestkit::Post& post : gmtestkit::Posts())
        lines.push_back(post.coded);
    ASSERT_EQ(lines.size(), 2u) << "the partner's offer, then the player's";
    EXPECT_GT(lines[0].size(), lines[1].size()) << "two names against the gold";
    // The item table is shared client state, so it is emptied for the tests that follow.
    items.clear();
}

TEST_F(GmTradeTest, TakingTwoItemsOutOfASubmittedOfferWithdrawsThenRevokesInOrder) {
    Open(false);
    Press(GM_TRADE_MODIFY);
    Answer();
    // Drops the logged submit, so the next comparison starts at the withdrawal.
    Calls();
    const uint32_t cart = FrameGetChild(m_trade, GM_TRADE_CART_PLAYER);
    // Items are revoked in the edit state, so the first notice sends the withdrawal and both items
    // wait. The answers then release one request at a time: revoke 31, then revoke 32.
    FrameNotify(cart, GM_CART_NOTIFY_TAKEN, 31, 0);
    FrameNotify(cart, GM_CART_NOTIFY_TAKEN, 32, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw"});
    Answer();
    EXPECT_EQ(Calls(), std::vector<std::string>{"revoke 31"});
    EXPECT_FALSE(Enabled(GM_TRADE_MODIFY)) << "disabled while the queue holds items";
    Answer();
    EXPECT_EQ(Calls(), std::vector<std::string>{"revoke 32"});
    Answer();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Pending(), TRADE_TRANSACT_NONE);
    EXPECT_TRUE(Enabled(GM_TRADE_MODIFY));
    EXPECT_EQ(State(), TRADE_STATE_EDIT);
}

TEST_F(GmTradeTest, LoweringTheGoldOfASubmittedOfferOnlyWithdraws) {
    Open(false);
    Press(GM_TRADE_MODIFY);
    Answer();
    Calls();
    // Set after the submit, so the fake reports 100 gold offered when the edit field announces 50.
    F().ownGold = 100;
    FrameNotify(FrameGetChild(m_trade, GM_TRADE_GOLD_EDIT), GM_GOLD_EDIT_NOTIFY_CHANGED, 50, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw"});
    Answer();
    EXPECT_TRUE(Calls().empty()) << "the gold entry needs no request of its own";
    EXPECT_TRUE(Enabled(GM_TRADE_MODIFY));
}

TEST_F(GmTradeTest, ARefusedRequestLeavesTheWindowLive) {
    Open(false);
    // The zero comes back from the request itself, without an event, so no transaction may stay
    // pending: no answer would follow to clear it.
    F().answer = 0;
    Press(GM_TRADE_MODIFY);
    EXPECT_EQ(Pending(), TRADE_TRANSACT_NONE);
    EXPECT_TRUE(Enabled(GM_TRADE_MODIFY));
    EXPECT_EQ(State(), TRADE_STATE_EDIT);
}

TEST_F(GmTradeTest, CancelWaitsForTheServerAndIgnoresABusyClient) {
    Open(false);
    // A busy client gets no request at all, so the test has to close the window again once the
    // client is free.
    F().busy = 1;
    FrameClose(m_trade);
    EXPECT_TRUE(Calls().empty());
    F().busy = 0;
    FrameClose(m_trade);
    EXPECT_EQ(Calls(), std::vector<std::string>{"cancel"});
    EXPECT_TRUE(FrameIsValid(m_trade)) << "closed only when the cancel succeeds";
    Answer();
    EXPECT_FALSE(FrameIsValid(m_trade));
    EXPECT_EQ(m_notes, std::vector<uint32_t>{GM_TRADE_NOTIFY_CLOSED});
}

TEST_F(GmTradeTest, AnIncomingRequestPromptsUntilViewed) {
    Open(true);
    EXPECT_EQ(State(), TRADE_STATE_NONE);
    EXPECT_TRUE(FrameGetChild(m_trade, GM_TRADE_PROMPT));
    EXPECT_FALSE(FrameGetChild(m_trade, GM_TRADE_CART_PLAYER));
    // Starts at 1, so the zero checked below must have been written by the window.
    uint32_t view = 1;
    FrameSendMsg(m_trade, GM_TRADE_MSG_IS_VIEW, nullptr, &view);
    EXPECT_EQ(view, 0u);
    FrameSendMsg(m_trade, GM_TRADE_MSG_PRESS_VIEW, nullptr, nullptr);
    EXPECT_EQ(State(), TRADE_STATE_EDIT);
    EXPECT_FALSE(FrameGetChild(m_trade, GM_TRADE_PROMPT));
    EXPECT_TRUE(FrameGetChild(m_trade, GM_TRADE_CART_PLAYER));
    EXPECT_EQ(m_notes, std::vector<uint32_t>{GM_TRADE_NOTIFY_SHOW_INVENTORY});
}

TEST_F(GmTradeTest, ItemsTakenOutWhileFinishingAreIgnored) {
    Open(false);
    // This event moves the window to finishing, where taking an item out must neither send a
    // request nor leave a transaction pending.
    Event(TRADE_EVENT_HELD);
    FrameNotify(FrameGetChild(m_trade, GM_TRADE_CART_PLAYER), GM_CART_NOTIFY_TAKEN, 31, 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Pending(), TRADE_TRANSACT_NONE);
}

} // namespace

} // namespace gmtrade_test

namespace gmtrade_test {

namespace {

// Random events and clicks against the fake client: the window never has two requests
// pending, and it goes away only by a confirmed cancel, the cancel event or the completion.
TEST_F(GmTradeTest, RandomEventsKeepOneRequestAndEndOnlyThreeWays) {
    // The fixed seed makes a failing run repeatable. It is not reset between runs, so the 40 runs
    // take different sequences.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat with short
        // periods. The result lies in 0 to n - 1, and n must not be zero.
        return (seed >> 16) % n;
    };
    for (int run = 0; run < 40; ++run) {
        Open(next(2) != 0);
        F().calls.clear();
        F().overlapping = 0;
        for (int step = 0; step < 60 && FrameIsValid(m_trade); ++step) {
            // Read before the step, because the answer in case 9 clears the transaction it belongs
            // to.
            const uint32_t pendingBefore = Pending();
            const uint32_t stateBefore = State();
            (void)pendingBefore;
            const size_t callsBefore = F().calls.size();
            // On average one request in five is turned down at once, and the client is busy in one
            // step out of six.
            F().answer = next(5) != 0;
            F().busy = next(6) == 0;
            F().ownGold = next(3) * 50;
            uint32_t ending = 0; // 1 cancel event, 2 completion, 3 a cancel that may succeed
            // Cases 0 to 10 leave the value 11 to default, so about one step in twelve ends the
            // trade outright.
            switch (next(12)) {
            case 0:
                Press(GM_TRADE_MODIFY);
                break;
            case 1:
                Press(GM_TRADE_ACCEPT);
                break;
            case 2:
                FrameClose(m_trade);
                break;
            case 3:
                Press(GM_TRADE_VIEW);
                break;
            case 4:
                if (const uint32_t cart = FrameGetChild(m_trade, GM_TRADE_CART_PLAYER)) {
                    // Ids 10 to 14 are the range used by the next case too, so an item taken out
                    // can be one added before.
                    const uint32_t item[2] = {10 + next(5), 1};
                    FrameNotify(cart, GM_CART_NOTIFY_ADDED, reinterpret_cast<uintptr_t>(item), 0);
                }
                break;
            case 5:
                if (const uint32_t cart = FrameGetChild(m_trade, GM_TRADE_CART_PLAYER))
                    FrameNotify(cart, GM_CART_NOTIFY_TAKEN, 10 + next(5), 0);
                break;
            case 6:
                if (const uint32_t edit = FrameGetChild(m_trade, GM_TRADE_GOLD_EDIT))
                    FrameNotify(edit, GM_GOLD_EDIT_NOTIFY_CHANGED, next(3) * 40, 0);
                break;
            case 7:
                Event(next(2) ? TRADE_EVENT_FLAGS : TRADE_EVENT_PARTNER_CLEARED);
                break;
            case 8:
                Event(TRADE_EVENT_OFFER_COUNT, next(4));
                break;
            case 9:
                // An answer may close the window if it belongs to a cancel. A closing after an
                // answer to another request leaves ending at 0 and fails below.
                ending = pendingBefore == TRADE_TRANSACT_CANCEL ? 3 : 0;
                Answer(next(2) != 0);
                break;
            case 10:
                Event(TRADE_EVENT_HELD);
                break;
            default:
                ending = next(2) ? 1 : 2;
                Event(ending == 1 ? TRADE_EVENT_CANCELLED : TRADE_EVENT_ENDED);
                break;
            }
            // A nonzero ending permits the window to go but does not demand it; the failure is a
            // window gone with ending 0.
            if (!FrameIsValid(m_trade)) {
                EXPECT_NE(ending, 0u)
                    << "run " << run << " step " << step << " state " << stateBefore;
                break;
            }
            // The limit is one and not zero because an answer may release the next queued request
            // in the same step.
            EXPECT_LE(F().calls.size(), callsBefore + 1) << "one request per step";
        }
        EXPECT_EQ(F().overlapping, 0u) << "a request sent while another was pending";
        // Sixty steps may pass without an end, so the window is removed by hand before the next
        // run opens another under the same parent.
        if (FrameIsValid(m_trade))
            FrameDestroy(m_trade);
    }
}

} // namespace

} // namespace gmtrade_test
