// The party search through the server's end of channel 0: entries and their updates, the
// request sets, hostile ids, and the search window's requests on the wire.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hv/party/cli/pycliproto.h"
#include "hv/party/cli/pyclitest.h"

namespace {

using pyclitest::Events;
using pyclitest::PartyFixture;
using pyclitest::Seen;

using Slots = std::vector<uintptr_t>;

class PartyCliSearchTest : public ::testing::Test {
protected:
    PartyCliSearchTest() {
        unsigned count = 0;
        const MsgSendEntry* rows = PartyCliRecvDescs(&count);
        m_link = std::make_unique<pyclitest::LinkFixture>(rows, count);
        // A reset keeps the own search id and the request sets: start from none.
        Inject({PARTY_SRV_SEARCH_OWN, 0});
        Events().clear();
    }
    void Inject(const Slots& slots) {
        ASSERT_TRUE(m_link->Link()->Inject(slots.data(), unsigned(slots.size()))) << slots[0];
    }
    // Entry 5 (category 4, value B 6) and entry 300; the own party advertises as 5.
    void Advertised() {
        Inject({PARTY_SRV_SEARCH_ENTRY, 5, 0x0203, 1, 2, 3, 4, 6, uintptr_t(u"Farm"),
                uintptr_t(u"Ann"), 7, 0, 20, 0x01020304});
        Inject({PARTY_SRV_SEARCH_ENTRY, 300, 1, 0, 0, 0, 1, 0, uintptr_t(u""), uintptr_t(u"Bo"), 1,
                2, 3, 0});
        Inject({PARTY_SRV_SEARCH_OWN, 5});
    }
    std::string Sent() {
        const std::string plain = m_link->Link()->ClientPlain().substr(m_sentSeen);
        m_sentSeen = m_link->Link()->ClientPlain().size();
        return plain;
    }

    PartyFixture m_fixture;
    std::unique_ptr<pyclitest::LinkFixture> m_link;
    size_t m_sentSeen = 0;
};

TEST_F(PartyCliSearchTest, EntriesArriveAsTheirFieldListsAndGrowTheArray) {
    Advertised();
    // 476: u16 id, u16 district, five u8, two strings (u16 length, units), three u8, u32.
    const std::string first = std::string("\xDC\x01\x05\x00\x03\x02\x01\x02\x03\x04\x06", 11) +
                              std::string("\x04\x00"
                                          "F\x00"
                                          "a\x00"
                                          "r\x00"
                                          "m\x00",
                                          10) +
                              std::string("\x03\x00"
                                          "A\x00"
                                          "n\x00"
                                          "n\x00",
                                          8) +
                              std::string("\x07\x00\x14\x04\x03\x02\x01", 7);
    // After the fixture's 477 {0} (four bytes).
    EXPECT_EQ(m_link->Link()->InjectedPlain().substr(4, first.size()), first);
    const PartyCliSearchEntry* entry = PartyCliGetSearchEntry(5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->districtNumber, 0x0203u);
    EXPECT_EQ(entry->districtLanguage, 1u);
    EXPECT_EQ(entry->valueE, 2u);
    EXPECT_EQ(entry->valueF, 3u);
    EXPECT_EQ(entry->category, 4u);
    EXPECT_EQ(entry->valueB, 6u);
    EXPECT_EQ(std::u16string(entry->description), u"Farm");
    EXPECT_EQ(std::u16string(entry->name), u"Ann");
    EXPECT_EQ(entry->level, 20u);
    EXPECT_EQ(entry->valueJ, 0x01020304u);
    ASSERT_EQ(Seen(UI_MSG_PARTY_SEARCH_ADD).size(), 2u);
    EXPECT_EQ(Seen(UI_MSG_PARTY_SEARCH_ADD)[0].entry, entry);
    EXPECT_EQ(PartyCliGetOwnSearchId(), 5u);

    // The empty slots between are skipped.
    std::vector<uint32_t> listed;
    uint32_t index = 0;
    while (const PartyCliSearchEntry* next = PartyCliSearchNext(&index))
        listed.push_back(next->searchId);
    EXPECT_EQ(listed, std::vector<uint32_t>({5, 300}));

    // Written again: the whole entry is announced as updated, with a shorter name.
    Events().clear();
    Inject({PARTY_SRV_SEARCH_ENTRY, 5, 1, 1, 2, 3, 4, 6, uintptr_t(u"F"), uintptr_t(u"A"), 7, 0, 20,
            0});
    EXPECT_EQ(std::u16string(PartyCliGetSearchEntry(5)->name), u"A");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].msg, UI_MSG_PARTY_SEARCH_UPDATE);
    EXPECT_EQ(Events()[0].words, std::vector<uint32_t>({PARTY_SEARCH_CHANGED_ALL}));

    // Updates of values and of category or value B, only what changed.
    Events().clear();
    Inject({PARTY_SRV_SEARCH_VALUES, 5, 8, 9});
    Inject({PARTY_SRV_SEARCH_CATEGORY, 5, 4, 6}); // the same: nothing
    Inject({PARTY_SRV_SEARCH_CATEGORY, 5, 9, 6});
    Inject({PARTY_SRV_SEARCH_CATEGORY, 5, 1, 2});
    const auto updates = Seen(UI_MSG_PARTY_SEARCH_UPDATE);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].words[0], PARTY_SEARCH_CHANGED_VALUES);
    EXPECT_EQ(updates[1].words[0], PARTY_SEARCH_CHANGED_CATEGORY);
    EXPECT_EQ(updates[2].words[0], PARTY_SEARCH_CHANGED_CATEGORY | PARTY_SEARCH_CHANGED_VALUE_B);
    EXPECT_EQ(PartyCliGetSearchEntry(5)->valueF, 9u);
}

TEST_F(PartyCliSearchTest, RequestSetsFollowTheOwnSearchId) {
    Advertised();
    Events().clear();
    Inject({PARTY_SRV_SEARCH_REQUEST_SET, 5, 300}); // the own party asks 300
    EXPECT_EQ(PartyCliSearchIsRequestOut(300), 1u);
    EXPECT_EQ(PartyCliSearchIsRequestIn(300), 0u);
    Inject({PARTY_SRV_SEARCH_REQUEST_SET, 300, 5}); // 300 asks the own party
    EXPECT_EQ(PartyCliSearchIsRequestIn(300), 1u);
    Inject({PARTY_SRV_SEARCH_REQUEST_CLEAR, 5, 300});
    EXPECT_EQ(PartyCliSearchIsRequestOut(300), 0u);
    const std::vector<uint32_t> msgs = {UI_MSG_PARTY_SEARCH_REQUEST_OUT,
                                        UI_MSG_PARTY_SEARCH_REQUEST_IN,
                                        UI_MSG_PARTY_SEARCH_REQUEST_CLEAR};
    ASSERT_EQ(Events().size(), 3u);
    for (size_t i = 0; i < msgs.size(); ++i)
        EXPECT_EQ(Events()[i].msg, msgs[i]);
    EXPECT_EQ(Events()[0].words, std::vector<uint32_t>({300, 300}));
    EXPECT_EQ(Events()[1].words, std::vector<uint32_t>({300, 5}));
    EXPECT_EQ(Events()[2].words, std::vector<uint32_t>({300}));

    // Removing an entry with a request pending clears the request first.
    Events().clear();
    Inject({PARTY_SRV_SEARCH_REMOVE, 300});
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0].msg, UI_MSG_PARTY_SEARCH_REQUEST_CLEAR);
    EXPECT_EQ(Events()[1].msg, UI_MSG_PARTY_SEARCH_REMOVE);
    EXPECT_EQ(PartyCliGetSearchEntry(300), nullptr);
    EXPECT_EQ(PartyCliSearchIsRequestIn(300), 0u);

    // A new own id empties both sets; a reset forgets the entries but keeps the id and sets.
    Inject(
        {PARTY_SRV_SEARCH_ENTRY, 6, 1, 0, 0, 0, 1, 0, uintptr_t(u""), uintptr_t(u"C"), 1, 2, 3, 0});
    Inject({PARTY_SRV_SEARCH_REQUEST_SET, 6, 5});
    PartyCliReset();
    EXPECT_EQ(PartyCliGetSearchEntry(5), nullptr);
    EXPECT_EQ(PartyCliGetOwnSearchId(), 5u);
    EXPECT_EQ(PartyCliSearchIsRequestIn(6), 1u);
    Inject({PARTY_SRV_SEARCH_OWN, 0});
    EXPECT_EQ(PartyCliSearchIsRequestIn(6), 0u);
}

TEST_F(PartyCliSearchTest, HostileIdsAreIgnored) {
    Advertised();
    Events().clear();
    const std::vector<Slots> hostile = {
        {PARTY_SRV_SEARCH_REQUEST_SET, 5, 77}, // no entry for 77
        {PARTY_SRV_SEARCH_REQUEST_CLEAR, 77, 5},
        {PARTY_SRV_SEARCH_REQUEST_SET, 300, 300}, // neither is the own id
        {PARTY_SRV_SEARCH_REMOVE, 77},            // no entry
        {PARTY_SRV_SEARCH_VALUES, 900, 1, 1},     // past the array
        {PARTY_SRV_SEARCH_CATEGORY, 900, 1, 1},
        {PARTY_SRV_SEARCH_VALUES, 10, 1, 1}, // an empty slot
        {PARTY_SRV_SEARCH_CATEGORY, 10, 1, 1},
    };
    for (const Slots& slots : hostile)
        Inject(slots);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(PartyCliSearchIsRequestOut(77), 0u);
    EXPECT_EQ(PartyCliSearchIsRequestIn(300), 0u);
    EXPECT_NE(PartyCliGetSearchEntry(300), nullptr);
}

TEST_F(PartyCliSearchTest, RequestsGoOutOnlyWhenTheyCan) {
    Inject(
        {PARTY_SRV_SEARCH_ENTRY, 5, 0, 0, 0, 0, 1, 0, uintptr_t(u""), uintptr_t(u"A"), 1, 0, 1, 0});
    // Not leading, no own advertisement, no entry: nothing goes out.
    PartyFixture::MakeOwnParty(7, {10}, false);
    PartyCliSearchAdvertise(2, u"Hi", 5);
    EXPECT_EQ(PartyCliSearchWithdraw(), 0u);
    PartyCliSearchSetCategory(3);
    PartyCliSearchRequest(99);
    PartyCliSearchRequestCancel(99);
    EXPECT_EQ(Sent(), "");

    PartyFixture::MakeOwnParty(7, {10}, true);
    PartyCliSearchAdvertise(2, u"Hi", 5);
    PartyCliSearchAdvertise(2, u"", 99); // no entry for 99: sent as 0
    PartyCliSearchWithdraw();
    PartyCliSearchRequest(5);
    PartyCliSearchRequestCancel(5);
    Inject({PARTY_SRV_SEARCH_OWN, 5});
    PartyCliSearchSetCategory(3);
    // 168 {u8, string<=32, u16}, 169 {}, 170 {u16}, 171 {u16}, 172 {u8}.
    const std::string expected = std::string("\xA8\x00\x02\x02\x00"
                                             "H\x00"
                                             "i\x00"
                                             "\x05\x00",
                                             11) +
                                 std::string("\xA8\x00\x02\x00\x00\x00\x00", 7) +
                                 std::string("\xA9\x00", 2) + std::string("\xAA\x00\x05\x00", 4) +
                                 std::string("\xAB\x00\x05\x00", 4) +
                                 std::string("\xAC\x00\x03", 3);
    EXPECT_EQ(Sent(), expected);
}

} // namespace
