// The trade client through the server's end of channel 0: requests on the wire as bytes
// written out from the field lists, the server's answers to every kind of request, the
// trade's end, and hostile or out-of-turn messages that must leave the state as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/trade/cli/trdcliapi.h"
#include "net/msg/msgtest.h"

namespace {

// Plays the server against the real client code over a TestMsgLink. The fixture makes the link's
// client end the game connection and turns trade events into entries of s_events, so a test can
// inject messages, make requests and compare bytes, events and state. Most tests call Open first,
// because answers are ignored without an open trade, and Answer after a request, because the next
// one is refused until then. The event list and the client's context outlive a single test and are
// therefore reset around each.
struct Event {
    uint32_t id;
    uint32_t a, b;
    bool operator==(const Event& other) const {
        return id == other.id && a == other.a && b == other.b;
    }
};

std::vector<Event> s_events;

// Copies both words at once, because the record sits on the sender's stack and is gone after the
// call.
void Record(uint32_t id, const void* record, void*) {
    const uint32_t* words = static_cast<const uint32_t*>(record);
    s_events.push_back({id, words[0], words[1]});
}

// Returns a copy, so a test can keep the result while later messages change the offer. An empty
// offer gives an empty vector.
std::vector<TradeCliEntry> Own(uint32_t* gold = nullptr) {
    uint32_t g = 0;
    unsigned count = 0;
    const TradeCliEntry* entries = nullptr;
    TradeCliGetOwnOffer(&g, &count, &entries);
    if (gold)
        *gold = g;
    return std::vector<TradeCliEntry>(entries, entries + count);
}

std::vector<TradeCliEntry> Partner() {
    uint32_t gold = 0;
    unsigned count = 0;
    const TradeCliEntry* entries = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    return std::vector<TradeCliEntry>(entries, entries + count);
}

class TradeCli : public ::testing::Test {
protected:
    void SetUp() override {
        NetCliGameRegister();
        TradeCliRegisterChannel();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = TradeCliSendDescs(&sendCount);
        const MsgSendEntry* recv = TradeCliRecvDescs(&recvCount);
        // The link gets the client's own field lists for both directions, so its server end reads
        // and writes the same layouts as the client.
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        // Send looks the connection up through NetCliGetGameConnection and drops the record when
        // there is none.
        NetCliSetGameConnectionForTest(m_link->Client());
        // The context belongs to the thread and not to the fixture, so an earlier test could have
        // left a trade or a pending request in it.
        TradeCliReset();
        TradeCliSetBroadcastForTest(Record);
        s_events.clear();
    }
    void TearDown() override {
        TradeCliSetBroadcastForTest(nullptr);
        TradeCliReset();
        // Needs its own call, as TradeCliReset keeps the partner's name.
        TradeCliSetPartnerName(nullptr);
        // Withdrawn before the link is deleted, so the game connection does not point at a
        // destroyed link.
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    // Opens a trade as the server does on the player's own request.
    void Open() {
        ASSERT_TRUE(m_link->Inject({TRADE_SRV_OPEN, 77}));
        // Drops the opened event, the only place the 77 shows up, so tests start from an empty
        // list.
        s_events.clear();
    }
    // A failed ASSERT in a helper leaves only the helper: the test is marked as failed but runs
    // on.
    void Answer(uint32_t status) { ASSERT_TRUE(m_link->Inject({TRADE_SRV_ANSWER, status})); }
    // Returns what was sent since the last call. After a first request of 7 bytes m_sentSeen is 7,
    // and the next call starts at byte 7. Calling it without using the result discards the bytes
    // so far.
    std::string Sent() {
        const std::string plain = m_link->ClientPlain().substr(m_sentSeen);
        m_sentSeen = m_link->ClientPlain().size();
        return plain;
    }
    TestMsgLink* m_link = nullptr;
    size_t m_sentSeen = 0;
};

// The order of requests matters: gold must be offered before it can be withdrawn, and the offer
// submitted before it can be accepted. Each answer frees the pending slot for the next request.
TEST_F(TradeCli, RequestsGoOutAsTheirFieldLists) {
    Open();
    // 2 {u32 item, u8 quantity}: u16 id, then the item's four bytes and one quantity byte.
    ASSERT_EQ(TradeCliOfferItem(0x01020304, 5), 1);
    // Numbers travel with the low byte first, so 0x01020304 becomes 4, 3, 2, 1. Four different
    // bytes make a wrong order visible.
    EXPECT_EQ(Sent(), std::string({2, 0, 4, 3, 2, 1, 5}));
    Answer(TRADE_STATUS_ACCEPTED);
    // 3 {u32 gold}.
    ASSERT_EQ(TradeCliOfferGold(0x0A0B0C0D), 1);
    EXPECT_EQ(Sent(), std::string({3, 0, 0x0D, 0x0C, 0x0B, 0x0A}));
    Answer(TRADE_STATUS_ACCEPTED);
    // 5 {u32 item, u8 quantity}: the quantity of the own entry.
    ASSERT_EQ(TradeCliRemoveItem(0x01020304), 1);
    // TradeCliRemoveItem was given no quantity; the 5 comes from the entry accepted above.
    EXPECT_EQ(Sent(), std::string({5, 0, 4, 3, 2, 1, 5}));
    Answer(TRADE_STATUS_ACCEPTED);
    // The empty ones: the id alone.
    ASSERT_EQ(TradeCliWithdrawGold(), 1);
    EXPECT_EQ(Sent(), std::string({6, 0}));
    Answer(TRADE_STATUS_ACCEPTED);
    ASSERT_EQ(TradeCliSubmitOffer(), 1);
    EXPECT_EQ(Sent(), std::string({7, 0}));
    Answer(TRADE_STATUS_ACCEPTED);
    ASSERT_EQ(TradeCliAccept(), 1);
    EXPECT_EQ(Sent(), std::string({4, 0}));
    Answer(TRADE_STATUS_ACCEPTED);
    // The accepted trade is still open, as acceptance clears only the gold and submitted flags;
    // otherwise this would return 1 and send nothing.
    ASSERT_EQ(TradeCliCancel(), 1);
    EXPECT_EQ(Sent(), std::string({1, 0}));

    // Packed records: the id and every field in a 32-bit slot.
    const auto records = m_link->Captured();
    // One record for each of the seven requests above, in that order: item, gold, removal,
    // withdrawal, submission, acceptance, cancelling.
    ASSERT_EQ(records.size(), 7u);
    // The same offer that took 7 bytes on the wire is 12 here, its quantity widened to four bytes.
    EXPECT_EQ(records[0], std::vector<uint8_t>({2, 0, 0, 0, 4, 3, 2, 1, 5, 0, 0, 0}));
    EXPECT_EQ(records[1].size(), 8u);
    EXPECT_EQ(records[3], std::vector<uint8_t>({6, 0, 0, 0}));
}

TEST_F(TradeCli, PartnerOpeningIsEchoedAndReceivedBytesAreTheFieldLists) {
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_OPEN_BY_PARTNER, 0x11223344}));
    // The value comes back unchanged under id 0. No request was made, so the handler alone sent
    // it.
    EXPECT_EQ(Sent(), std::string({0, 0, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN);
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_PARTNER_ITEM, 0x0102, 9}));
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_OFFER_COUNT, 0, 3}));
    // Nothing is pending here; the status is announced all the same and changes no state.
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_ANSWER, TRADE_STATUS_HELD}));
    const std::string wire = {0, 0, 0x44, 0x33, 0x22, 0x11,    // 0 {u32}
                              4, 0, 2,    1,    0,    0,    9, // 4 {u32, u8}
                              2, 0, 0,    3,    0,    0,    0, // 2 {u8, u32}
                              1, 0, 3};                        // 1 {u8}
    // Compares the server's side of the wire, where the status fields of messages 1 and 2 take one
    // byte each.
    EXPECT_EQ(m_link->InjectedPlain(), wire);
    const std::vector<Event> events = {{TRADE_EVENT_OPENED, 1, 0x11223344},
                                       {TRADE_EVENT_OFFER_COUNT, 3, 0},
                                       {TRADE_EVENT_HELD, 0, 0}};
    EXPECT_EQ(s_events, events) << "message 4 adds to the partner offer without an event";
    ASSERT_EQ(Partner().size(), 1u);
    EXPECT_EQ(Partner()[0].item, 0x0102u);
    EXPECT_EQ(Partner()[0].quantity, 9u);
}

// Every request kind against every answer status, from a trade with one item and gold
// already in the own offer.
TEST_F(TradeCli, AnswersApplyByRequestKindAndStatus) {
    enum Kind { CANCEL, SUBMIT, ADD, ACCEPT, REMOVE, WITHDRAW, GOLD };
    // Each row gives the state expected after one answer. For an accepted ACCEPT the flags go from
    // open, gold and submitted to open alone, while the item and the 50 gold stay. A lastEvent of
    // 0 means that no event may come at all.
    const struct {
        Kind kind;
        uint32_t status;
        uint32_t flags;   // after the answer
        unsigned entries; // own entries after the answer
        uint32_t gold;    // own gold after the answer
        bool pending;     // still pending
        uint32_t lastEvent;
    } cases[] = {
        {CANCEL, TRADE_STATUS_ACCEPTED, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 50, false,
         TRADE_EVENT_ACCEPTED},
        {SUBMIT, TRADE_STATUS_ACCEPTED,
         TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED | TRADE_FLAG_SUBMITTED, 1, 50, false,
         TRADE_EVENT_ACCEPTED},
        {SUBMIT, TRADE_STATUS_REFUSED, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 50, false,
         TRADE_EVENT_REFUSED},
        {ADD, TRADE_STATUS_ACCEPTED, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 2, 50, false,
         TRADE_EVENT_ACCEPTED},
        {ADD, TRADE_STATUS_REFUSED, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 50, false,
         TRADE_EVENT_REFUSED},
        {ACCEPT, TRADE_STATUS_ACCEPTED, TRADE_FLAG_OPEN, 1, 50, false, TRADE_EVENT_ACCEPTED},
        {ACCEPT, TRADE_STATUS_REFUSED,
         TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED | TRADE_FLAG_SUBMITTED, 1, 50, false,
         TRADE_EVENT_REFUSED},
        {REMOVE, TRADE_STATUS_ACCEPTED, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 0, 50, false,
         TRADE_EVENT_ACCEPTED},
        {REMOVE, TRADE_STATUS_REFUSED, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 50, false,
         TRADE_EVENT_REFUSED},
        {WITHDRAW, TRADE_STATUS_ACCEPTED, TRADE_FLAG_OPEN, 1, 50, false, TRADE_EVENT_ACCEPTED},
        {WITHDRAW, TRADE_STATUS_REFUSED, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 50, false,
         TRADE_EVENT_REFUSED},
        {GOLD, TRADE_STATUS_ACCEPTED, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 80, false,
         TRADE_EVENT_ACCEPTED},
        // A refused gold offer clears bit 1, so gold can be offered again.
        // (The accepted withdrawal before it cleared only the flag, not the amount.)
        {GOLD, TRADE_STATUS_REFUSED, TRADE_FLAG_OPEN, 1, 50, false, TRADE_EVENT_REFUSED},
        {ADD, TRADE_STATUS_HELD, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 50, true,
         TRADE_EVENT_HELD},
        {REMOVE, TRADE_STATUS_HELD, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 50, true,
         TRADE_EVENT_HELD},
        {ADD, TRADE_STATUS_ENDED, 0, 0, 0, false, TRADE_EVENT_ENDED},
        {GOLD, TRADE_STATUS_ENDED, 0, 0, 0, false, TRADE_EVENT_ENDED},
        {ADD, 9, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_OFFERED, 1, 50, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", status " << c.status);
        // Needed for each row: a held or unknown status leaves its request pending, which would
        // make the next row's first offer fail.
        TradeCliReset();
        Open();
        // The common start: item 10 with quantity 2 and 50 gold, both accepted, so one entry and
        // the gold flag are in place.
        ASSERT_EQ(TradeCliOfferItem(10, 2), 1);
        Answer(TRADE_STATUS_ACCEPTED);
        ASSERT_EQ(TradeCliOfferGold(50), 1);
        Answer(TRADE_STATUS_ACCEPTED);
        // TradeCliAccept needs the submitted flag. Cancelling gets it too, to show that an
        // accepted cancel does not clear it.
        if (c.kind == ACCEPT || c.kind == CANCEL) {
            ASSERT_EQ(TradeCliSubmitOffer(), 1);
            Answer(TRADE_STATUS_ACCEPTED);
        }
        // A second gold offer is refused while the flag is set, so the first is withdrawn. The
        // amount stays 50, which is why a refused offer of 80 ends at 50 and an accepted one at
        // 80.
        if (c.kind == GOLD) {
            ASSERT_EQ(TradeCliWithdrawGold(), 1);
            Answer(TRADE_STATUS_ACCEPTED);
        }
        int sent = 0;
        switch (c.kind) {
        case CANCEL:
            // The accepted cancel leaves what the server then reports; the submit flag stays.
            sent = TradeCliCancel();
            break;
        case SUBMIT:
            sent = TradeCliSubmitOffer();
            break;
        case ADD:
            sent = TradeCliOfferItem(11, 3);
            break;
        case ACCEPT:
            sent = TradeCliAccept();
            break;
        case REMOVE:
            sent = TradeCliRemoveItem(10);
            break;
        case WITHDRAW:
            sent = TradeCliWithdrawGold();
            break;
        case GOLD:
            sent = TradeCliOfferGold(80);
            break;
        }
        ASSERT_EQ(sent, 1);
        // Drops the events of the preparation, so what follows comes from the one answer under
        // test.
        s_events.clear();
        Answer(c.status);
        uint32_t flags = c.flags;
        // The CANCEL row lists only open and gold, 1 + 2 = 3; with the submitted bit, 4, from the
        // preparation the word is 7.
        if (c.kind == CANCEL)
            flags |= TRADE_FLAG_SUBMITTED;
        EXPECT_EQ(TradeCliGetFlags(), flags);
        uint32_t gold = 0;
        EXPECT_EQ(Own(&gold).size(), c.entries);
        EXPECT_EQ(gold, c.gold);
        EXPECT_EQ(TradeCliIsRequestPending(), c.pending ? 1 : 0);
        // Only the last event is compared, because some answers send more: an accepted ADD first
        // announces the item, and an ended trade first announces each removed entry.
        if (c.lastEvent)
            EXPECT_EQ(s_events.back().id, c.lastEvent);
        else
            EXPECT_TRUE(s_events.empty()) << "an unknown status changes nothing";
    }
}

TEST_F(TradeCli, AcceptedItemsAreAnnouncedAndTheTradeEndAnnouncesEachRemoved) {
    Open();
    ASSERT_EQ(TradeCliOfferItem(10, 2), 1);
    Answer(TRADE_STATUS_ACCEPTED);
    ASSERT_EQ(TradeCliOfferItem(12, 1), 1);
    Answer(TRADE_STATUS_ACCEPTED);
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_PARTNER_ITEM, 30, 4}));
    // The item's event comes before the general one for its answer. The partner's item 30 adds
    // nothing to the list.
    const std::vector<Event> added = {{TRADE_EVENT_ITEM_ADDED, 10, 0},
                                      {TRADE_EVENT_ACCEPTED, 0, 0},
                                      {TRADE_EVENT_ITEM_ADDED, 12, 0},
                                      {TRADE_EVENT_ACCEPTED, 0, 0}};
    EXPECT_EQ(s_events, added);
    s_events.clear();
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_CANCELLED}));
    // Own entries are announced in the order they were offered, then the end itself. The partner's
    // item is dropped without a removal event.
    const std::vector<Event> ended = {{TRADE_EVENT_ITEM_REMOVED, 10, 0},
                                      {TRADE_EVENT_ITEM_REMOVED, 12, 0},
                                      {TRADE_EVENT_CANCELLED, 0, 0}};
    EXPECT_EQ(s_events, ended);
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_TRUE(Own().empty());
    EXPECT_TRUE(Partner().empty());
    // Closed: answers are ignored and cancelling sends nothing.
    s_events.clear();
    Answer(TRADE_STATUS_ACCEPTED);
    EXPECT_TRUE(s_events.empty());
    // Discards the bytes of the two offers, so the next check sees only what cancelling sends.
    Sent();
    EXPECT_EQ(TradeCliCancel(), 1);
    EXPECT_EQ(Sent(), "");
}

TEST_F(TradeCli, RequestsRefuseWhileOneIsPendingOrTheirFlagsForbid) {
    Open();
    // These four calls fail on their own preconditions with nothing pending. None may take the
    // pending slot, or the valid offer after them would be refused.
    EXPECT_EQ(TradeCliAccept(), 0) << "accept before the offer was submitted";
    EXPECT_EQ(TradeCliWithdrawGold(), 0) << "withdraw without gold offered";
    EXPECT_EQ(TradeCliRemoveItem(10), 0) << "remove an item not offered";
    EXPECT_EQ(TradeCliOfferItem(10, 256), 0) << "a quantity the wire cannot carry";
    EXPECT_EQ(Sent(), "");
    // The largest quantity that fits one byte, left unanswered so that the calls below meet a
    // pending request.
    ASSERT_EQ(TradeCliOfferItem(10, 255), 1);
    EXPECT_EQ(TradeCliOfferItem(11, 1), 0);
    EXPECT_EQ(TradeCliOfferGold(5), 0);
    EXPECT_EQ(TradeCliSubmitOffer(), 0);
    EXPECT_EQ(TradeCliCancel(), 0);
    // Only the first offer reached the wire. The cast is needed because 255 does not fit a signed
    // char and braces reject narrowing.
    EXPECT_EQ(Sent(), std::string({2, 0, 10, 0, 0, 0, char(255)}));
    Answer(TRADE_STATUS_ACCEPTED);
    ASSERT_EQ(TradeCliOfferGold(5), 1);
    Answer(TRADE_STATUS_ACCEPTED);
    // The answer has freed the pending slot, so this refusal comes from the gold flag alone.
    EXPECT_EQ(TradeCliOfferGold(6), 0) << "gold is offered once until withdrawn";
}

// Offers item 10 twice with different quantities, so the bytes and the remaining entry show which
// one was chosen.
TEST_F(TradeCli, RemovalTakesTheFirstEntryOfTheItemWithItsQuantity) {
    Open();
    ASSERT_EQ(TradeCliOfferItem(10, 2), 1);
    Answer(TRADE_STATUS_ACCEPTED);
    ASSERT_EQ(TradeCliOfferItem(10, 3), 1);
    Answer(TRADE_STATUS_ACCEPTED);
    Sent();
    ASSERT_EQ(TradeCliRemoveItem(10), 1);
    // The last byte is 2, the quantity of the older entry.
    EXPECT_EQ(Sent(), std::string({5, 0, 10, 0, 0, 0, 2}));
    s_events.clear();
    Answer(TRADE_STATUS_ACCEPTED);
    const std::vector<TradeCliEntry> own = Own();
    ASSERT_EQ(own.size(), 1u);
    // Matching on the item alone would not show a mistake here; the remaining 3 proves that the
    // entry named in the request was erased.
    EXPECT_EQ(own[0].quantity, 3u);
    const std::vector<Event> removed = {{TRADE_EVENT_ITEM_REMOVED, 10, 0},
                                        {TRADE_EVENT_ACCEPTED, 0, 0}};
    EXPECT_EQ(s_events, removed);
}

TEST_F(TradeCli, ServerMessagesReplaceFlagsAndEmptyThePartnerOffer) {
    Open();
    // The submitted bit comes from the server's word, without any request by the client.
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_FLAGS, TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED}));
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_PARTNER_ITEM, 30, 4}));
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_PARTNER_CLEARED}));
    EXPECT_TRUE(Partner().empty());
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED) << "8 keeps the flags";
    // The partner offer is filled again so that message 7 has something to empty as well.
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_PARTNER_ITEM, 31, 1}));
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_PARTNER_CHANGED}));
    EXPECT_TRUE(Partner().empty());
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN) << "7 takes back the own submission";
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_NOTICE}));
    // Two cleared events, one for message 8 and one for 7, which share a handler. The two partner
    // items in between left no trace.
    const std::vector<Event> events = {{TRADE_EVENT_FLAGS, 0, 0},
                                       {TRADE_EVENT_PARTNER_CLEARED, 0, 0},
                                       {TRADE_EVENT_PARTNER_CLEARED, 0, 0},
                                       {TRADE_EVENT_NOTICE, 0, 0}};
    EXPECT_EQ(s_events, events);
    // Flags without the open bit close the trade: answers are ignored from then on.
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_FLAGS, 0}));
    s_events.clear();
    // In an open trade this status would announce the end, so an empty list proves that the answer
    // was dropped.
    Answer(TRADE_STATUS_ENDED);
    EXPECT_TRUE(s_events.empty());
}

TEST_F(TradeCli, OfferCountWithAnotherStatusIsIgnoredAndKeepsTheConnection) {
    Open();
    // Status 1 with an otherwise ordinary count of 3: only the status can be the reason that no
    // event follows.
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_OFFER_COUNT, 1, 3}))
        << "a wrong status dropped the connection";
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN);
}

TEST_F(TradeCli, ResetForgetsTheTradeAndThePendingRequest) {
    Open();
    ASSERT_EQ(TradeCliOfferItem(10, 2), 1);
    Answer(TRADE_STATUS_ACCEPTED);
    ASSERT_TRUE(m_link->Inject({TRADE_SRV_PARTNER_ITEM, 30, 4}));
    // Left unanswered, so the reset meets a pending request and a gold flag as well as the two
    // filled offers.
    ASSERT_EQ(TradeCliOfferGold(9), 1);
    s_events.clear();
    TradeCliReset();
    EXPECT_TRUE(s_events.empty()) << "reset announces nothing";
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_EQ(TradeCliIsRequestPending(), 0);
    EXPECT_TRUE(Own().empty());
    EXPECT_TRUE(Partner().empty());
    // Would return 0 if either the pending request or the gold flag had survived the reset.
    EXPECT_EQ(TradeCliOfferGold(9), 1) << "requests run again after a reset";
    TradeCliReset();
    // Resetting an already empty state must be harmless; the first call also clears the gold
    // request made just above.
    TradeCliReset();
}

// Runs without the fixture, as the name lives in the context and needs no connection. It ends with
// the name forgotten, leaving nothing for later tests.
TEST(TradeCliName, PartnerIsTheWholeStoredName) {
    TradeCliSetPartnerName(nullptr);
    EXPECT_EQ(TradeCliIsPartner(u"Ana"), 0);
    TradeCliSetPartnerName(u"Ana");
    // A shorter name, a longer one and another letter case must all fail, so neither a prefix
    // match nor a comparison that ignores case would pass.
    const struct {
        const char16_t* name;
        int partner;
    } cases[] = {{u"Ana", 1}, {u"An", 0}, {u"Anaa", 0}, {u"ana", 0}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TradeCliIsPartner(c.name), c.partner);
    TradeCliSetPartnerName(u"");
    EXPECT_EQ(TradeCliIsPartner(u""), 1) << "an empty name is still a stored name";
    TradeCliSetPartnerName(nullptr);
    // The stored string is empty here too; only hasPartnerName makes the result differ from the
    // check before.
    EXPECT_EQ(TradeCliIsPartner(u""), 0);
}

TEST(TradeCliRect, SquareOfEightAroundThePoint) {
    // A fractional and a negative coordinate: 10.5 - 4 = 6.5 and -2 - 4 = -6. Halves are exact in
    // binary floating point, so plain equality works.
    const CRect rect = RectAroundPoint({10.5f, -2});
    EXPECT_EQ(rect.left, 6.5f);
    EXPECT_EQ(rect.top, -6);
    EXPECT_EQ(rect.right, 14.5f);
    EXPECT_EQ(rect.bottom, 2);
}

} // namespace
