// The character client's players: names as coded texts, records grown from server ids within
// the bound, removal keeping the names, the controlled player's override and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/msclisession.h"

namespace {

// Drives the player functions through their public calls on a freshly reset context. The fixture
// swaps the broadcast for a recorder that keeps link events in s_linkEvents, and puts the default
// back afterwards. The cases then compare the recorded ids and the getters' answers with what each
// call should leave behind.
std::vector<uint32_t> s_linkEvents;

void RecordLink(uint32_t msg, const void* record, void*) {
    // The player id is the pointer value itself, so it is cast back and never dereferenced.
    if (msg == UI_MSG_CHAR_PLAYER_LINK)
        s_linkEvents.push_back(uint32_t(reinterpret_cast<uintptr_t>(record)));
}

class CharCli : public ::testing::Test {
protected:
    void SetUp() override {
        CharCliReset();
        // The controlled player's id comes from the mission session, so that is reset too.
        MissionCliResetForTest();
        s_linkEvents.clear();
        CharCliSetBroadcastForTest(RecordLink);
    }
    void TearDown() override {
        // Null restores the default broadcast, so the recorder does not stay in place after the
        // test.
        CharCliSetBroadcastForTest(nullptr);
        CharCliReset();
    }
};

// Compares lists without regard to order, since a removal moves the last entry into the gap. A
// null list reads as empty.
std::vector<uint32_t> Sorted(const CharCliPlayerLinks* links) {
    std::vector<uint32_t> players = links ? links->players : std::vector<uint32_t>{};
    std::sort(players.begin(), players.end());
    return players;
}

TEST_F(CharCli, PlayerLinksMoveBetweenLeadersAndAnnounceEachChange) {
    CharCliPlayerSetLink(2, 9); // the leader is grown with the link
    CharCliPlayerSetLink(3, 9);
    CharCliPlayerSetLink(4, 9);
    CharCliPlayerSetLink(4, 9); // already linked there: no event
    EXPECT_EQ(s_linkEvents, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(Sorted(CharCliPlayerGetLinkList(3)), (std::vector<uint32_t>{2, 3, 4}));
    CharCliPlayerSetLink(2, 7); // moves to another leader's list
    EXPECT_EQ(Sorted(CharCliPlayerGetLinkList(3)), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(Sorted(CharCliPlayerGetLinkList(2)), (std::vector<uint32_t>{2}));
    // Drops the event of the move to 7, so only those of the new value are compared below.
    s_linkEvents.clear();
    CharCliPlayerLinkSetValue(9, 5); // one event per linked player
    EXPECT_EQ(CharCliPlayerGetLinkList(4)->value, 5u);
    EXPECT_EQ(Sorted(nullptr), Sorted(CharCliPlayerGetLinkList(9))) << "9 follows nobody";
    std::vector<uint32_t> announced = s_linkEvents;
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, (std::vector<uint32_t>{3, 4}));
    CharCliPlayerSetLink(3, 0); // no link any more
    EXPECT_EQ(CharCliPlayerGetLinkList(3), nullptr);
    EXPECT_EQ(Sorted(CharCliPlayerGetLinkList(4)), (std::vector<uint32_t>{4}));
    CharCliPlayerRemove(4); // a removed player leaves its leader's list
    // By now 2 has moved to 7, 3 is unlinked and 4 removed, so 5 must stand alone in the list of
    // 9.
    CharCliPlayerSetLink(5, 9);
    EXPECT_EQ(Sorted(CharCliPlayerGetLinkList(5)), (std::vector<uint32_t>{5}));
    // The leader is checked before anything is written, so 6 is left without a link.
    CharCliPlayerSetLink(6, 70000); // a leader past the table: refused
    EXPECT_EQ(CharCliPlayerGetLink(6), 0u);
}

TEST_F(CharCli, PlayersGrowFromServerIdsWithinTheBound) {
    const struct {
        uint32_t player;
        bool stored;
    } cases[] = {
        {0, true},
        {65535, true},
        {65536, false},                      // ids travel as u16
        {CHAR_CLASS_PLAYER_BASE + 5, false}, // a class id, not a player id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        CharCliPlayerSetName(c.player, u"Aria");
        EXPECT_EQ(CharCliPlayerGetPlainName(c.player) != nullptr, c.stored);
        // This getter grows the table itself, so null proves the id was refused and not merely
        // unseen.
        EXPECT_EQ(CharCliPlayerGetAppearance(c.player) != nullptr, c.stored);
    }
    // Both 0 and 65535 carry the name; the search starts at 1.
    EXPECT_EQ(CharCliPlayerFindByPlainName(u"Aria"), 65535u) << "player 0 is never found";
    EXPECT_EQ(CharCliPlayerFindByPlainName(nullptr), 0u);
    EXPECT_EQ(CharCliPlayerGetName(70000), nullptr);
}

TEST_F(CharCli, AddedPlayersKeepTheirNamesAfterRemoval) {
    // Word 4 starts as 1, so the added bit of value 8 makes it 9.
    CharCliAppearance look = {{0, 0, 0, 0x1234, 1, 2, 3, 0}};
    CharCliPlayerAdd(4, 77, look, u"Bran");
    EXPECT_EQ(CharCliPlayerGetAgentId(4), 77u);
    EXPECT_EQ(CharCliPlayerGetAppearance(4)->words[4], 9u) << "bit 3 marks an added player";
    ASSERT_NE(CharCliPlayerGetName(4), nullptr);
    // Copied, because the pointer belongs to a record that the removal rewrites.
    const std::u16string coded = CharCliPlayerGetName(4);
    EXPECT_NE(coded.find(u"Bran"), std::u16string::npos) << "the coded name holds the plain one";
    CharCliPlayerRemove(4);
    EXPECT_EQ(CharCliPlayerGetAgentId(4), 0u);
    EXPECT_EQ(CharCliPlayerGetAppearance(4)->words[3], 0u);
    EXPECT_EQ(std::u16string(CharCliPlayerGetPlainName(4)), u"Bran");
    EXPECT_EQ(std::u16string(CharCliPlayerGetName(4)), coded);
}

TEST_F(CharCli, TheResetForgetsTheConnectionsPlayersAndValues) {
    CharCliPlayerSetName(2, u"Cora");
    CharCliControlledSetName(u"override");
    CharCliSetClientFlags(CHAR_CLIENT_FLAG_SYNTH);
    CharCliSetServerValue123(5);
    // Setting the pair broadcasts at once, so an empty function takes the event.
    CharCliSetBroadcastForTest([](uint32_t, const void*, void*) {});
    CharCliSetServerPair251(6, 7);
    CharCliSetBroadcastForTest(nullptr);
    EXPECT_EQ(CharCliGetServerPair251B(), 7u);
    CharCliReset();
    EXPECT_EQ(CharCliPlayerGetPlainName(2), nullptr);
    EXPECT_EQ(CharCliGetControlledName(), nullptr);
    EXPECT_EQ(CharCliGetClientFlags(), 0u);
    EXPECT_EQ(CharCliGetServerValue123(), 0u);
    EXPECT_EQ(CharCliGetServerPair251A(), 0u);
    // The fixture's mission reset leaves no player id, which ends the lookup before the table.
    EXPECT_EQ(CharCliAgentGetControlled(), 0u) << "no player id: no controlled agent";
}

} // namespace
