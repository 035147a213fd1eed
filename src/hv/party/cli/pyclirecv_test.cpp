// The party channel's received rows through the server's end of channel 0: record sizes
// counted by hand, bytes on the wire written out from the field lists, what each message
// changes and announces, and hostile messages that must leave everything as it was.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/comm/commapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/party/cli/pyclitest.h"
#include "net/msg/msgtest.h"

namespace {

using pyclitest::Event;
using pyclitest::Events;
using pyclitest::PartyFixture;
using pyclitest::Seen;

using Slots = std::vector<uintptr_t>;

// Each row pairs a message id with its unpacked record size, the 4-byte id included. Message 434
// is 4 for the id, 2 * 4 for two scalars, 64 for a string of 32 two-byte units and 3 * 4 for three
// more scalars, 84 in all. Message 470 shows the spare item: its 17 * 12 is room for 16 items of
// three slots plus one.
TEST(PartyCliRecvRows, RecordSizesAreTheFieldListsCountedByHand) {
    // Every scalar a 32-bit slot, a string<=N N units, an array its bound, a repeat its count
    // and one spare item.
    const struct {
        uint32_t id;
        uint32_t bytes;
    } cases[] = {
        {433, 4 + 2 * 4},
        {434, 4 + 2 * 4 + 64 + 3 * 4},
        {435, 4},
        {436, 4 + 2 * 4 + 64 + 3 * 4},
        {442, 4 + 2 * 4 + 244},
        {446, 4 + 2 * 4 + 40 + 2 * 4},
        {449, 4 + 5 * 4},
        {450, 4 + 3 * 4},
        {458, 4 + 3 * 4},
        {464, 4 + 3 * 4},
        {467, 4 + 244},
        {470, 4 + 4 + 32 + 4 + 17 * 12},
        {472, 4 + 2 * 4 + 244},
        {473, 4 + 2 * 4},
        {476, 4 + 7 * 4 + 64 + 40 + 4 * 4},
        {479, 4 + 3 * 4},
        {482, 4 + 244},
        {484, 4 + 4},
    };
    // Filled by PartyCliRecvDescs along with the table; both loops below rely on it as the bound.
    unsigned count = 0;
    const MsgSendEntry* rows = PartyCliRecvDescs(&count);
    for (const auto& c : cases) {
        const MsgSendEntry* found = nullptr;
        for (unsigned i = 0; i < count; ++i) {
            // The first entry of a row's field list carries the message id, so the lookup does not
            // depend on the order of the table.
            if (rows[i].cmds[0] == c.id)
                found = &rows[i];
        }
        // Stops the test on a missing row, since the next line reads through the pointer.
        ASSERT_NE(found, nullptr) << c.id;
        EXPECT_EQ(MsgRecordBytes(found->cmds, found->count, 4096), c.bytes) << "message " << c.id;
    }
    // 433-484, each once.
    std::set<uint32_t> ids;
    // The set drops duplicates, so equal sizes prove that no id occurs twice. With 52 distinct
    // ids, a lowest of 433 and a highest of 484 leave no room for a gap, because 484 - 433 + 1 is
    // 52.
    for (unsigned i = 0; i < count; ++i)
        ids.insert(rows[i].cmds[0]);
    EXPECT_EQ(ids.size(), count);
    EXPECT_EQ(count, 52u);
    EXPECT_EQ(*ids.begin(), 433u);
    EXPECT_EQ(*ids.rbegin(), 484u);
}

// Tests the receive table through a link: a message goes in as slots with its id first, and the
// tests read back the party state, the recorded events and the chat posts.
class PartyCliRecv : public ::testing::Test {
protected:
    PartyCliRecv() : m_link(RecvLink()) {}
    // Static because it runs in the constructor's initializer list, before the object is complete.
    // The caller owns the result, and m_link takes it over.
    static pyclitest::LinkFixture* RecvLink() {
        unsigned count = 0;
        const MsgSendEntry* rows = PartyCliRecvDescs(&count);
        return new pyclitest::LinkFixture(rows, count);
    }
    // Holds one entry per chat post, the channel it went to, which lets a test check both how many
    // posts there were and where they went.
    static std::vector<uint32_t>& Chat() { return pyclitest::LinkFixture::Chat(); }
    // Every message keeps the connection.
    void Inject(const Slots& slots) {
        // A failed ASSERT leaves this helper and not the calling test. The message must hold at
        // least its id, because slots[0] is read for the failure text. Strings and arrays travel
        // as addresses in a slot, so they must stay alive during the call.
        ASSERT_TRUE(m_link->Link()->Inject(slots.data(), unsigned(slots.size()))) << slots[0];
    }
    void InjectAll(const std::vector<Slots>& messages) {
        for (const Slots& slots : messages)
            Inject(slots);
    }
    // The own party 7 with players 10 and 11, a henchman and a hero, built by messages.
    void BuildOwnParty() {
        // The order matters: members are added between the begin and end messages, and the party
        // is named as the own one last, since an id that is not known yet would be ignored. Player
        // 11 joins with flags 6, that is bits 1 and 2; bit 2 is dropped and bit 1, the toggle,
        // stays.
        InjectAll({
            {PARTY_SRV_BUILD_BEGIN, 7},
            {PARTY_SRV_PLAYER_ADD, 7, 10, 1},
            {PARTY_SRV_PLAYER_ADD, 7, 11, 6}, // bit 2 is not the server's to set
            {PARTY_SRV_HENCHMAN_ADD, 7, 50, uintptr_t(u"Zed"), 4, 5},
            {PARTY_SRV_HERO_ADD, 7, 10, 60, 3, 9},
            {PARTY_SRV_HERO_ADD, 7, 11, 61, 0, 1},
            {PARTY_SRV_BUILD_END, 7},
            {PARTY_SRV_OWN_PARTY, 7, 1},
        });
    }

    // Declared before m_link, so it is set up first and outlives the link when the test is torn
    // down.
    PartyFixture m_fixture;
    std::unique_ptr<pyclitest::LinkFixture> m_link;
};

// The ids and numbers have unequal bytes, such as 0x0102 and 0x0A0B0C0D, so a swapped byte order
// or a wrong field width shows up in the comparison. No party is built here; the first two
// messages serve for their bytes alone.
TEST_F(PartyCliRecv, ReceivedBytesAreTheFieldLists) {
    // Two-byte elements, as the array field of message 470 expects. In the slots the count 2 comes
    // before the address, and the 1 after it counts the repeated items, here one item of three
    // values.
    const char16_t choices[2] = {0x0304, 5};
    InjectAll({
        {PARTY_SRV_OWN_PARTY, 0x0107, 1},
        {PARTY_SRV_PLAYER_ADD, 7, 0x0102, 3},
        {PARTY_SRV_MODE, 2, 1, uintptr_t(u"Go")},
        {PARTY_SRV_CHOICES, 2, uintptr_t(choices), 1, 0x0A0B0C0D, 2, 3},
    });
    // The id leads as a little-endian 16-bit number: 433 is 0x01B1 and gives B1 01. Strings and
    // arrays carry a 16-bit count before their units, the repeat a single count byte. Each literal
    // is given its length because the embedded zero bytes would otherwise end it early.
    const std::string wire = std::string("\xB1\x01\x07\x01\x01", 5) +         // 433 {u16, u8}
                             std::string("\xCA\x01\x07\x00\x02\x01\x03", 7) + // 458 {u16, u16, u8}
                             std::string("\xD8\x01\x02\x01\x02\x00G\x00o\x00", 10) + // 472
                             std::string("\xD6\x01\x02\x00\x04\x03\x05\x00", 8) +    // 470 array
                             std::string("\x01\x0D\x0C\x0B\x0A\x02\x00\x00\x00\x03\x00\x00\x00",
                                         13); // 470 repeat
    EXPECT_EQ(m_link->Link()->InjectedPlain(), wire);
    const PartyCliContext& lists = PartyCliCtx();
    // The 16-bit choices arrive widened to 32 bits, and the one repeated item is stored as three
    // consecutive values.
    EXPECT_EQ(lists.choices, std::vector<uint32_t>({0x0304, 5}));
    EXPECT_EQ(lists.choiceDetails, std::vector<uint32_t>({0x0A0B0C0D, 2, 3}));
    const auto status = Seen(UI_MSG_PARTY_STATUS_TEXT);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].codedText, u"Go");
}

TEST_F(PartyCliRecv, BuildingAndChangingAPartyByMessages) {
    BuildOwnParty();
    EXPECT_EQ(PartyCliGetOwnPartyId(), 7u);
    EXPECT_TRUE(PartyCliTestFlag7());
    EXPECT_TRUE(Seen(UI_MSG_PARTY_PLAYER_ADD).empty()) << "the building record is silent";
    // Party id 0 stands for the own party in these getters. The assertion also guards the read of
    // player index 1 on the next line.
    ASSERT_EQ(PartyCliGetPlayerCount(0), 2u);
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->flags, PARTY_PLAYER_TOGGLE);
    EXPECT_EQ(std::u16string(PartyCliGetHenchman(0, 0)->name), u"Zed");
    EXPECT_EQ(PartyCliGetHenchman(0, 0)->values[1], 5u);
    EXPECT_EQ(PartyCliGetHeroCount(0), 2u);
    Events().clear();

    // Each message and the event it gives; the own party is reported as 0.
    const struct {
        Slots message;
        uint32_t msg;
        // The event's numbers, compared as a whole list, so an extra or missing number fails as
        // well. An empty list means the event carries none.
        std::vector<uint32_t> words;
    } cases[] = {
        {{PARTY_SRV_PLAYER_FLAG2_SET, 7, 10}, UI_MSG_PARTY_PLAYER_FLAG2_SET, {0}},
        {{PARTY_SRV_PLAYER_FLAG2_CLEAR, 7, 10}, UI_MSG_PARTY_PLAYER_FLAG2_CLEAR, {0}},
        {{PARTY_SRV_PLAYER_FLAG0_SET, 0, 11}, UI_MSG_PARTY_PLAYER_FLAG0_SET, {0}},
        {{PARTY_SRV_PLAYER_FLAG0_CLEAR, 7, 10}, UI_MSG_PARTY_PLAYER_FLAG0_CLEAR, {0}},
        {{PARTY_SRV_PLAYER_TOGGLE, 7, 11, 0}, UI_MSG_PARTY_PLAYER_TOGGLE, {0}},
        {{PARTY_SRV_HENCHMAN_REMOVE, 7, 50}, UI_MSG_PARTY_HENCHMAN_REMOVE, {0, 50}},
        {{PARTY_SRV_HERO_REMOVE, 7, 10, 60}, UI_MSG_PARTY_HERO_REMOVE, {0, 60, 10, 3}},
        {{PARTY_SRV_VALUE, 7, 9}, UI_MSG_PARTY_VALUE, {0, 9}},
        {{PARTY_SRV_PLAYER_REMOVE, 7, 10}, UI_MSG_PARTY_PLAYER_REMOVE, {0, 10}},
        {{PARTY_SRV_HENCHMEN_CLEAR, 7}, UI_MSG_PARTY_HENCHMEN_CLEAR, {0}},
        {{PARTY_SRV_LEADER, 0}, UI_MSG_PARTY_LEADER, {}},
    };
    // The rows build on each other and cannot be reordered freely: hero 60 of player 10 leaves
    // before player 10 does. Clearing the events for each row proves that a message gives exactly
    // one event. The third row names the party as 0 and still reaches player 11 of party 7.
    for (const auto& c : cases) {
        Events().clear();
        Inject(c.message);
        ASSERT_EQ(Events().size(), 1u) << c.message[0];
        EXPECT_EQ(Events()[0].msg, c.msg) << c.message[0];
        EXPECT_EQ(Events()[0].words, c.words) << c.message[0];
    }
    // What the messages left: player 11 alone, flag 0 set and the toggle cleared.
    ASSERT_EQ(PartyCliGetPlayerCount(0), 1u);
    // Player 11 joined with the toggle, gained flag 0 and lost the toggle. The clearing of flag 0
    // was sent for player 10, so it must leave player 11 alone.
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->flags, PARTY_PLAYER_FLAG0);
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 0u);
    EXPECT_EQ(PartyCliGetPartyValue(7), 9u);
    // The leader message with 0 undoes the 1 that BuildOwnParty sent with the own party.
    EXPECT_FALSE(PartyCliTestFlag7());

    // A hero whose hero id is 0 leaves without an event.
    Events().clear();
    Inject({PARTY_SRV_HERO_REMOVE, 7, 11, 61});
    EXPECT_EQ(PartyCliGetHeroCount(0), 0u);
    EXPECT_TRUE(Events().empty());
}

TEST_F(PartyCliRecv, BattlesInvitationsAndResults) {
    BuildOwnParty();
    // Party 8 stays empty and exists so that it can be linked as an invitation; an invitation for
    // an unknown party is ignored.
    Inject({PARTY_SRV_BUILD_BEGIN, 8});
    Inject({PARTY_SRV_BUILD_END, 8});
    Events().clear();

    // 434 with kind 6 is stored silently; 437 announces the list; 438 empties a slot.
    Inject({PARTY_SRV_BATTLE, 2, 6, uintptr_t(u"Arena"), 1, 2, 0});
    EXPECT_TRUE(Seen(UI_MSG_PARTY_BATTLES).empty());
    ASSERT_NE(PartyCliGetBattle(2), nullptr);
    EXPECT_EQ(std::u16string(PartyCliGetBattle(2)->name), u"Arena");
    Inject({PARTY_SRV_BATTLE_BATCHED, 3, 1, uintptr_t(u"Field"), 1, 2, 0});
    EXPECT_TRUE(Seen(UI_MSG_PARTY_BATTLES).empty());
    Inject({PARTY_SRV_BATTLES_END});
    Inject({PARTY_SRV_BATTLE_REMOVE, 2});
    EXPECT_EQ(PartyCliGetBattle(2), nullptr);
    EXPECT_NE(PartyCliGetBattle(3), nullptr);
    Inject({PARTY_SRV_BATTLE, 4, 1, uintptr_t(u"Hill"), 0, 0, 0});
    // The three announcements come from the end of the list, the removal of battle 2 and battle 4,
    // which is of kind 1. The kind 6 battle and the batched one gave none.
    EXPECT_EQ(Seen(UI_MSG_PARTY_BATTLES).size(), 3u);
    Inject({PARTY_SRV_BATTLES_CLEAR});
    EXPECT_EQ(PartyCliGetBattle(3), nullptr);

    // Invitations: linked with their event, unlinked with the reason of their message.
    Events().clear();
    Inject({PARTY_SRV_INVITE_RECEIVED, 8});
    std::vector<uint32_t> received;
    // An invitation from party 8 appears as its party id in the received list.
    PartyCliGetInvitesReceived(&received);
    EXPECT_EQ(received, std::vector<uint32_t>({8}));
    Inject({PARTY_SRV_INVITE_RECEIVED_REMOVE2, 8});
    Inject({PARTY_SRV_INVITE_SENT, 8});
    Inject({PARTY_SRV_INVITE_SENT_REMOVE3, 8});
    const std::vector<uint32_t> msgs = {UI_MSG_PARTY_INVITE_RECEIVED, UI_MSG_PARTY_INVITE_REMOVE,
                                        UI_MSG_PARTY_INVITE_SENT, UI_MSG_PARTY_INVITE_REMOVE};
    // Checked before the loop indexes the events: two invitations, each with one link and one
    // unlink.
    ASSERT_EQ(Events().size(), 4u);
    for (size_t i = 0; i < msgs.size(); ++i)
        EXPECT_EQ(Events()[i].msg, msgs[i]);
    // The words are the party id and the reason. The second removal message reports 2 and the
    // third reports 3, whichever list the invitation was in.
    EXPECT_EQ(Events()[1].words, std::vector<uint32_t>({8, 2}));
    EXPECT_EQ(Events()[3].words, std::vector<uint32_t>({8, 3}));

    // Result codes: the pending bit cleared, the text posted to party chat.
    PartyCliSetStateBit(PARTY_STATE_BATTLE_PENDING | PARTY_STATE_CANCEL_PENDING, true);
    Inject({PARTY_SRV_BATTLE_REFUSED, 55});
    Inject({PARTY_SRV_CANCEL_RESULT, 42});
    Inject({PARTY_SRV_NOTICE, 200}); // no text: nothing posted
    EXPECT_EQ(PartyCliGetStateFlags() & PARTY_STATE_PENDING, 0u);
    // One post each for codes 55 and 42, both to channel 10. Code 200 has no text and adds
    // nothing.
    EXPECT_EQ(Chat(), std::vector<uint32_t>({10, 10}));
    EXPECT_EQ(Seen(UI_MSG_PARTY_BATTLE_REFUSED)[0].codedText,
              std::u16string(PartyCliResultText(55)));
    // A code without a text still reaches the interface as an event, with its text left empty.
    ASSERT_EQ(Seen(UI_MSG_PARTY_NOTICE).size(), 1u);
    EXPECT_TRUE(Seen(UI_MSG_PARTY_NOTICE)[0].codedText.empty());

    // 483 with index 0 reports code 80, target 0, the text of entry 80; 484 the same text.
    Inject({PARTY_SRV_TRAVEL_INDEX, 0});
    Inject({PARTY_SRV_TEXT, 0});
    Inject({PARTY_SRV_TRAVEL_TEXT, uintptr_t(u"Off you go")});
    const auto travel = Seen(UI_MSG_PARTY_TRAVEL_RESULT);
    ASSERT_EQ(travel.size(), 2u);
    // The code is 80 plus the index from the message, so index 0 gives 80. The target is 0 here,
    // while the message that brings its own text reports target 8 below.
    EXPECT_EQ(travel[0].words, std::vector<uint32_t>({80, 0}));
    EXPECT_EQ(travel[0].codedText, std::u16string(TextEncode(33746)));
    EXPECT_EQ(travel[1].words, std::vector<uint32_t>({80, 8}));
    EXPECT_EQ(travel[1].codedText, u"Off you go");
    EXPECT_EQ(Seen(UI_MSG_PARTY_TEXT)[0].codedText, std::u16string(TextEncode(33746)));
}

TEST_F(PartyCliRecv, ModesFlagsAndTexts) {
    BuildOwnParty();
    Events().clear();
    // Entering with a text: the lock, the entering event, then the text.
    Inject({PARTY_SRV_MODE, 2, 1, uintptr_t(u"Wait")});
    ASSERT_EQ(Events().size(), 3u);
    EXPECT_EQ(Events()[0].msg, UI_MSG_PARTY_MEMBERSHIP_LOCK);
    EXPECT_EQ(Events()[1].msg, UI_MSG_PARTY_ENTERING);
    EXPECT_EQ(Events()[2].msg, UI_MSG_PARTY_STATUS_TEXT);
    // The status flag comes first and then a number, which is 0 because this message has none to
    // give.
    EXPECT_EQ(Events()[2].words, std::vector<uint32_t>({1, 0}));
    // The same mode again changes only the bits.
    Events().clear();
    // Raised by hand to show that a mode message takes it down even when the mode stays the same.
    // The 0 in the next message also clears the status bit that the first one set.
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, true);
    Inject({PARTY_SRV_MODE, 2, 0, uintptr_t(u"Wait")});
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(PartyCliGetStateFlags() & (PARTY_STATE_TRAVEL_PENDING | PARTY_STATE_STATUS), 0u);
    Inject({PARTY_SRV_MODE, 0, 0, uintptr_t(u"")});
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    // Entering with an empty text gives the entering event only.
    Events().clear();
    Inject({PARTY_SRV_MODE, 1, 0, uintptr_t(u"")});
    EXPECT_EQ(Seen(UI_MSG_PARTY_ENTERING).size(), 1u);
    EXPECT_TRUE(Seen(UI_MSG_PARTY_STATUS_TEXT).empty());
    // Back to mode 0, because a mode still set would keep the membership locked and hide what the
    // battle mode bit does below.
    Inject({PARTY_SRV_MODE, 0, 0, uintptr_t(u"")});

    Events().clear();
    InjectAll({
        {PARTY_SRV_STATUS_TEXT, 300, 1, uintptr_t(u"Ready")},
        {PARTY_SRV_ALT_MISSIONS, 1},
        {PARTY_SRV_FLAG8},
        {PARTY_SRV_REDIRECT},
        {PARTY_SRV_SERVER_WORD, 1},
        {PARTY_SRV_MESSAGE, uintptr_t(u"Hello")},
        {PARTY_SRV_BATTLE_MODE_ON},
    });
    // The leader bit is left over from BuildOwnParty. The server word has no bit in this list: the
    // comparison is exact, yet the entering-or-server check below still succeeds.
    const uint32_t bits = PARTY_STATE_STATUS | PARTY_STATE_ALT_MISSIONS | PARTY_STATE_FLAG8 |
                          PARTY_STATE_REDIRECT | PARTY_STATE_BATTLE_MODE | PARTY_STATE_LEADER;
    EXPECT_EQ(PartyCliGetStateFlags(), bits);
    EXPECT_TRUE(PartyCliIsEnteringOrServerBit());
    // The message gives 300 and then 1; the event reports them the other way round.
    EXPECT_EQ(Seen(UI_MSG_PARTY_STATUS_TEXT)[0].words, std::vector<uint32_t>({1, 300}));
    EXPECT_EQ(Seen(UI_MSG_PARTY_STATUS_TEXT)[0].codedText, u"Ready");
    EXPECT_EQ(Seen(UI_MSG_MISSION_MESSAGE_411)[0].codedText, u"Hello");
    EXPECT_EQ(Seen(UI_MSG_PARTY_FLAG8).size(), 1u);
    EXPECT_EQ(Seen(UI_MSG_PARTY_REDIRECT).size(), 1u);
    // The mode is 0 at this point, so the lock comes from battle mode, and switching that off
    // releases it.
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    Inject({PARTY_SRV_BATTLE_MODE_OFF});
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_FALSE(PartyCliTestFlag6());
}

// The messages are well formed but name things that do not exist or lie out of range. Inject
// asserts that the connection survives each one, the loop asserts silence, and the checks at the
// end assert that the state from BuildOwnParty and battle 1 are unchanged.
TEST_F(PartyCliRecv, HostileMessagesAreIgnoredAndKeepTheConnection) {
    BuildOwnParty();
    // With battle 1 as the highest stored, index 5 lies past the list while still being below the
    // limit of 20, so the two range checks are tried separately.
    Inject({PARTY_SRV_BATTLE, 1, 1, uintptr_t(u"A"), 0, 0, 0});
    const std::vector<Slots> hostile = {
        {PARTY_SRV_OWN_PARTY, 99, 1},                         // unknown party
        {PARTY_SRV_BATTLE_REMOVE, 5},                         // past the battles
        {PARTY_SRV_BATTLE, 200, 1, uintptr_t(u"B"), 0, 0, 0}, // past the 20 slots
        {PARTY_SRV_HENCHMAN_ADD, 99, 1, uintptr_t(u"X"), 0, 0},
        {PARTY_SRV_HENCHMAN_REMOVE, 99, 50},
        {PARTY_SRV_HENCHMAN_REMOVE, 7, 51}, // no such henchman
        {PARTY_SRV_HENCHMEN_CLEAR, 99},
        {PARTY_SRV_HERO_ADD, 99, 1, 2, 3, 4},
        {PARTY_SRV_HERO_REMOVE, 99, 1, 2},
        {PARTY_SRV_INVITE_SENT, 99},           // unknown party
        {PARTY_SRV_INVITE_RECEIVED_REMOVE, 7}, // not linked
        {PARTY_SRV_INVITE_SENT_REMOVE, 7},
        {PARTY_SRV_PLAYER_ADD, 99, 1, 0},
        {PARTY_SRV_PLAYER_FLAG2_SET, 7, 99}, // no such player
        {PARTY_SRV_PLAYER_FLAG0_SET, 99, 10},
        {PARTY_SRV_PLAYER_FLAG0_CLEAR, 99, 10},
        {PARTY_SRV_PLAYER_REMOVE, 7, 99},
        {PARTY_SRV_PLAYER_TOGGLE, 99, 10, 1},
        {PARTY_SRV_BUILD_END, 42}, // nothing being built
        {PARTY_SRV_VALUE, 99, 1},
        {PARTY_SRV_TRAVEL_INDEX, 8}, // code 88: past the texts
        {PARTY_SRV_TEXT, 255},
    };
    for (const Slots& slots : hostile) {
        // Cleared for each message, so that an event is blamed on the message that caused it.
        Events().clear();
        Inject(slots);
        EXPECT_TRUE(Events().empty()) << "message " << slots[0] << " announced something";
    }
    EXPECT_EQ(PartyCliGetOwnPartyId(), 7u);
    EXPECT_EQ(PartyCliGetPlayerCount(0), 2u);
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 1u);
    EXPECT_EQ(PartyCliGetHeroCount(0), 2u);
    EXPECT_NE(PartyCliGetBattle(1), nullptr);
    EXPECT_EQ(PartyCliGetBattle(5), nullptr);
    std::vector<uint32_t> invites;
    PartyCliGetInvitesSent(&invites);
    PartyCliGetInvitesReceived(&invites);
    EXPECT_TRUE(invites.empty());
}

} // namespace
