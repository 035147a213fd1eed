// Every account, character, friend and store operation against the loopback login server,
// its event record checked field by field.
#include <gtest/gtest.h>

#include <cstring>

#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitest.h"

namespace {

using namespace netclitest;

// Runs the client against a loopback login server and checks three things: the event record an
// operation posts, the bytes the server received and the local state afterwards. NetCliOps logs in
// during SetUp with one fixed configuration, while NetCliCatalogue leaves the start to the test,
// which can set up odd replies first. The large table test runs its cases in order over one
// session, so later cases build on earlier ones. The remaining tests take up limits, refused
// requests and the order of local changes.
const uint8_t KEY_A[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t KEY_B[16] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
                           0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};

// Event words are compared as integers, so an expected float is turned into its bit pattern, not
// converted: -6 becomes 0xC0C00000. Copying with memcpy avoids reading a float through an integer
// pointer.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class NetCliOps : public NetCliTest {
protected:
    void SetUp() override {
        NetCliTest::SetUp();
        LoginPeerConfig config;
        config.gameAddress[0] = 2;
        config.gameAddress[4] = 127;
        config.gameAddress[7] = 1;
        StartLoginPeer(config);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // logged-in client.
        ASSERT_TRUE(StartClient());
        ASSERT_TRUE(LogIn());
    }
};

// One expected 32-bit word at a byte offset of the event record; offset 0 is the result and is
// checked separately.
struct Field {
    unsigned offset;
    uint32_t value;
};

struct TextField {
    unsigned offset;
    const char16_t* text;
};

// The order of the cases matters. Cleo must be created before she can be renamed to Dora, and Dora
// must exist for the paid rename to Edda; the check at the end looks for Edda.
TEST_F(NetCliOps, EachOperationCompletesWithItsRecord) {
    const uint32_t values[5] = {1, 2, 3, 4, 5};
    const char16_t* const orderTexts[16] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h",
                                            u"i", u"j", u"k", u"l", u"m", u"n", u"o", u"p"};
    // The lists have different values, so the quote case can tell which one went where: 20, 21
    // come back at 40 and 10, 11 at 104.
    const uint32_t listA[2] = {10, 11}, listB[2] = {20, 21};
    // The expiry has a one-digit month on purpose, to see it padded on the way out.
    NetCardOrder card = {u"4111111111111111",
                         u"123",
                         {u"Ann", u"Lee", u"Street 1", u"NY", u"US", u"10001", u"1/27", u"VISA",
                          u"555", u"ann@example.com", u"x", u"y"}};
    const uint8_t summary[2] = {7, 8};
    // A case names the call, its event type, record size and result, and only those offsets worth
    // checking. Entering the game with type 34 expects 35 at 4 and 2 at 8, because the reply
    // overwrites both words, while 20 keeps the caller's 9. The catalogue offsets are written as
    // table + 4 * (row * 128 + entry), the layout that the entry handler fills.
    const struct {
        const char* what;
        std::function<void()> run;
        uint32_t eventType;
        unsigned bytes;
        uint32_t result;
        std::vector<Field> words;
        std::vector<TextField> texts;
    } cases[] = {
        {"change e-mail to the same address",
         [] { NetCliChangeEmail(u"tester@example.com", u"Password1"); },
         16,
         260,
         0,
         {},
         {{4, u"tester@example.com"}, {132, u"tester@example.com"}}},
        {"change e-mail with a wrong password",
         [] { NetCliChangeEmail(u"new@example.com", u"nope"); },
         16,
         260,
         LOGINPEER_RESULT_BAD_PROOF,
         {},
         {{132, u"new@example.com"}}},
        {"mail validation", [] { NetCliMailValidationRequest(); }, 17, 4, 0, {}, {}},
        {"password reset",
         [] { NetCliRequestPasswordReset(u"who@example.com"); },
         18,
         132,
         0,
         {},
         {{4, u"who@example.com"}}},
        {"change password",
         [] { NetCliChangePassword(u"Password1", u"Password9"); },
         19,
         132,
         0,
         {},
         {{4, u"tester@example.com"}}},
        {"delete a character",
         [] { NetCliDeleteCharacter(u"Bram"); },
         33,
         44,
         0,
         {},
         {{4, u"Bram"}}},
        {"mission query",
         [] { NetCliQueryMission(4, 5, 6); },
         27,
         64,
         0,
         {{4, 4}, {8, 5}, {12, 6}, {16, 16}, {20, 4}, {32, 7}, {60, 0}},
         {}},
        {"enter the game with a key (type 34)",
         [] { NetCliEnterGame(34, 1, 2, NET_TERRITORY_CURRENT, u"Aria", KEY_A, KEY_B, 9); },
         29,
         84,
         0,
         {{4, 35}, {8, 2}, {12, 2}, {16, LOGINPEER_TERRITORY}, {20, 9}, {56, 2}, {80, 77}},
         {}},
        {"enter the game (type -30)",
         [] { NetCliEnterGame(-30, 1, 2, 4, u"Aria", KEY_A, KEY_B, 9); },
         29,
         84,
         0,
         {{4, uint32_t(-29)}, {16, 4}, {20, 9}},
         {}},
        {"play a character",
         [] { NetCliPlayCharacter(u"Aria"); },
         35,
         88,
         0,
         {{44, 0x9C9C9C9C}, {56, 0x9C9C9C9C}, {60, 2}, {84, 31}},
         {{4, u"Aria"}}},
        {"create a character",
         [&] { NetCliCreateCharacter(u"Cleo", KEY_A, 2, summary); },
         36,
         112,
         0,
         {{4, 2}, {48, 0x0807}},
         {{8, u"Cleo"}}},
        {"rename a character",
         [] { NetCliRenameCharacter(u"Cleo", u"Dora"); },
         37,
         84,
         0,
         {},
         {{4, u"Dora"}, {44, u"Cleo"}}},
        {"paid rename",
         [] { NetCliPaidRenameCharacter(u"Dora", u"Edda"); },
         203,
         84,
         0,
         {},
         {{4, u"Edda"}, {44, u"Dora"}}},
        {"friend by name",
         [] { NetCliChangeFriend(u"Aria", u"Pal", 2); },
         38,
         104,
         0,
         {{4, 2}},
         {{24, u"Aria"}, {64, u"Friendly"}}},
        {"friend by key",
         [] { NetCliChangeFriendByKey(KEY_A, u"Pal", 1); },
         38,
         104,
         0,
         {{4, 1}, {8, 0x04030201}},
         {{64, u"Pal"}}},
        {"friend name",
         [] { NetCliSetFriendName(KEY_A, u"Old"); },
         39,
         60,
         0,
         {{4, 0x04030201}},
         {{20, u"Renamed"}}},
        {"store request", [] { NetCliStoreRequest(5); }, 55, 4, 0, {}, {}},
        {"catalogue",
         [] { NetCliGetStoreCatalogue(); },
         56,
         10768,
         0,
         {{4, 840},
          {8, 15},
          {12, 3},
          {16, 100},
          {24, 102},
          {528 + 4 * (1 * 128 + 2), 21},
          {2576 + 4 * (3 * 128 + 0), 1003},
          {4624 + 4 * 2, 2020}},
         {{6800, u"Item C"}}},
        {"catalogue, second form",
         [] { NetCliGetStoreCatalogueAlt(); },
         56,
         10768,
         0,
         {{12, 3}},
         {}},
        {"store order", [&] { NetCliStoreOrder(values, orderTexts); }, 55, 8, 0, {{4, 31}}, {}},
        {"store mail code",
         [] { NetCliStoreMailCode(u"a@example.com", u"CODE"); },
         55,
         8,
         0,
         {{4, 36}},
         {}},
        {"card order",
         [&] { NetCliStoreCardOrder(2, listA, listB, values, card); },
         59,
         36,
         0,
         {{4, 1},
          {8, 3},
          {12, 2},
          {16, Bits(4)},
          {20, Bits(5)},
          {24, Bits(-6)},
          {28, Bits(7)},
          {32, Bits(8)}},
         {}},
        {"phone order",
         [] { NetCliStorePhoneOrder(1, 2, 3, u"5550100"); },
         201,
         36,
         0,
         {{4, 1}, {12, 2}, {32, Bits(8)}},
         {}},
        {"phone confirmation",
         [] { NetCliStorePhoneConfirm(1, 2); },
         190,
         92,
         0,
         {{4, 5}, {8, 0x40490FDB}},
         {{12, u"ab"}, {20, u"Operator"}, {60, u"REF1"}}},
        {"cart quote",
         [&] { NetCliStoreQuote(2, listA, listB); },
         60,
         168,
         0,
         {{4, 1}, {12, 0}, {36, 2}, {40, 20}, {44, 21}, {104, 10}, {108, 11}},
         {}},
        {"simple request", [] { NetCliStoreSimpleRequest(); }, 62, 4, 0, {}, {}},
        {"account value", [] { NetCliQueryAccountValue(); }, 193, 8, 0, {{4, 4242}}, {}},
        {"short code", [] { NetCliSendShortCode(u"AB12"); }, 191, 4, 0, {}, {}},
        {"play time",
         [] { NetCliRequestPlayTime(); },
         25,
         140,
         0,
         {{4, 600}, {8, 2}, {12, 5}, {16, 2}, {20, 24}, {24, 1}, {28, 0}},
         {}},
    };
    for (const auto& c : cases) {
        // Several cases share an event type, for instance three store requests with 55. Counting
        // the events beforehand gives the index of the new one, so an earlier case's event is not
        // checked by mistake.
        const size_t before = Seen(c.eventType).size();
        c.run();
        // This has to be fatal: without a new event the index used next would be past the end.
        ASSERT_TRUE(PumpUntilSeen(c.eventType, before + 1)) << c.what;
        const Event event = Seen(c.eventType)[before];
        EXPECT_EQ(event.data.size(), c.bytes) << c.what;
        EXPECT_EQ(event.Word(0), c.result) << c.what;
        for (const Field& field : c.words)
            EXPECT_EQ(event.Word(field.offset), field.value) << c.what << " at " << field.offset;
        for (const TextField& field : c.texts)
            EXPECT_EQ(event.Text(field.offset, 64), field.text) << c.what << " at " << field.offset;
    }

    // What travelled: an unchanged e-mail goes as an empty text; the mission query swaps its
    // last two values; type 34 asked with message 37, -30 with 41; the card's number and code
    // only inside the block, whose decryption the server checks.
    const auto email = LoginPeerReceived(login, 5);
    // Two requests were sent, the unchanged address first and the one with the wrong password
    // second. The second reaches the server too, since the proof is judged there.
    ASSERT_EQ(email.size(), 2u);
    // The address follows message number, transaction id and nonce, 4 bytes each, then the proof
    // and the new digest, 20 bytes each: 12 + 40 = 52.
    EXPECT_EQ(LoadU16(email[0].data() + 52), 0u);
    EXPECT_EQ(Event({0, 0, email[1]}).Text(52, 64), u"new@example.com");
    const auto mission = LoginPeerReceived(login, 11);
    ASSERT_EQ(mission.size(), 1u);
    // The query was 4, 5, 6. After the 8-byte header comes 4, and the word at 12 is already the 6.
    EXPECT_EQ(LoadU32(mission[0].data() + 12), 6u);
    EXPECT_EQ(LoginPeerReceived(login, 37).size(), 1u);
    EXPECT_EQ(LoginPeerReceived(login, 41).size(), 1u);
    EXPECT_EQ(LoginPeerCardText(login), "4111111111111111:123");
    const auto cardOrder = LoginPeerReceived(login, 54);
    ASSERT_EQ(cardOrder.size(), 1u);
    const Event order{0, 0, cardOrder[0]};
    // The clear field comes after the header of 8 bytes, five values of 4 bytes and the encrypted
    // block. Only 11, the end of the card number, may be seen there.
    EXPECT_EQ(order.Text(284, 32), u"11") << "only the last two characters in the clear";
    // The sum steps over the 32-character clear field and the six texts before the expiry, at two
    // bytes a character: widths 64, 64, 28, 4, 4 and 12 give 128, 128, 56, 8, 8 and 24.
    EXPECT_EQ(order.Text(284 + 64 + 128 + 128 + 56 + 8 + 8 + 24, 8), u"01/27")
        << "a one-digit month gains its leading zero";

    // State changes that followed.
    uint8_t info[NET_CHARACTER_INFO_BYTES];
    NetCliFindCharacter(u"Bram", info);
    EXPECT_EQ(LoadU32(info), 3600u) << "a deleted character is held";
    // Edda is known locally only if the creation stored Cleo and both renames moved that entry on.
    NetCliFindCharacter(u"Edda", info);
    EXPECT_EQ(LoadU32(info + 4), 2u) << "created, then renamed twice";
}

TEST_F(NetCliOps, DeletingTheCurrentCharacterClearsItAtOnce) {
    char16_t name[20];
    NetCliGetCurrentCharacter(name);
    ASSERT_EQ(std::u16string(name), u"Aria");
    // Logging in may already have posted login state events, so the test waits for one more than
    // it has now.
    const size_t states = Seen(NETCLI_EVENT_LOGIN_STATE).size();
    NetCliDeleteCharacter(u"Aria");
    // Waiting for the request to reach the server, not for the answer, shows that the name is
    // cleared on sending.
    ASSERT_TRUE(Pump([&] { return !LoginPeerReceived(login, 7).empty(); }));
    NetCliGetCurrentCharacter(name);
    EXPECT_EQ(name[0], 0) << "cleared when the request went out";
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_DELETE_CHAR));
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_LOGIN_STATE, states + 1));
    // The newest login state event must report 0 now that the current character is gone.
    EXPECT_EQ(Seen(NETCLI_EVENT_LOGIN_STATE).back().Word(0), 0u);
}

TEST_F(NetCliOps, TextsLongerThanTheirFieldsAreCut) {
    // Longer than both fields under test: 300 characters for a field of 256, and 80 below for one
    // of 64. One place in each goes to the terminator, which leaves 255 and 63.
    const std::u16string longLine(300, u'z');
    NetCliSendRecentChatLine(longLine.c_str());
    NetCliRequestPasswordReset(std::u16string(80, u'e').c_str());
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_PASSWORD_RESET));
    ASSERT_TRUE(Pump([&] { return !LoginPeerReceived(login, 17).empty(); }));
    // The chat line starts at 4, directly after the message number. The reset request carries a
    // transaction id as well, so its text starts at 8.
    EXPECT_EQ(Event({0, 0, LoginPeerReceived(login, 17)[0]}).Text(4, 256).size(), 255u);
    EXPECT_EQ(Event({0, 0, LoginPeerReceived(login, 24)[0]}).Text(8, 64).size(), 63u);
}

// Adds nothing to the base fixture, so each test can fill in its own configuration before the
// server starts.
class NetCliCatalogue : public NetCliTest {};

TEST_F(NetCliCatalogue, PlayTimeEntriesStopAtWhatTheMessageHolds) {
    LoginPeerConfig config;
    // The server announces more entries than it sends, so the client has to limit the count
    // itself.
    config.playTimeEntries.assign(40, {3, 1}); // the count says 40; 16 travel
    StartLoginPeer(config);
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(LogIn());
    NetCliRequestPlayTime();
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_PLAY_TIME));
    const Event event = Seen(NETCLI_EVENT_PLAY_TIME)[0];
    // The record size is fixed at 12 + 8 * 16 = 140 and does not grow with the announced count.
    ASSERT_EQ(event.data.size(), 140u);
    EXPECT_EQ(event.Word(8), 16u);
    // Entry 15 is the last that fits; its first word at 12 + 120 = 132 proves that the copy went
    // all the way.
    EXPECT_EQ(event.Word(12 + 8 * 15), 3u);
    // What the client sent: message 57 with the transaction's id only.
    const auto sent = LoginPeerReceived(login, LOGIN_CLI_PLAY_TIME);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 8u);
}

TEST_F(NetCliCatalogue, ARefusedPlayTimeCarriesOnlyItsResult) {
    LoginPeerConfig config;
    // With this result the data words must be 0, which relies on the record being cleared when the
    // request is sent.
    config.playTimeResult = 5;
    StartLoginPeer(config);
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(LogIn());
    NetCliRequestPlayTime();
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_PLAY_TIME));
    const Event event = Seen(NETCLI_EVENT_PLAY_TIME)[0];
    EXPECT_EQ(event.Word(0), 5u);
    EXPECT_EQ(event.Word(4), 0u);
    EXPECT_EQ(event.Word(8), 0u);
}

TEST_F(NetCliCatalogue, The129thEntryEndsItWith10) {
    LoginPeerConfig config;
    config.fault = LOGINPEER_FAULT_FULL_CATALOGUE;
    StartLoginPeer(config);
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(LogIn());
    NetCliGetStoreCatalogue();
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_CATALOGUE));
    const Event event = Seen(NETCLI_EVENT_CATALOGUE)[0];
    // The result is set by the client itself when an entry arrives and its table is already full.
    EXPECT_EQ(event.Word(0), uint32_t(NET_RESULT_CATALOGUE_FULL));
    // The entry that did not fit is not counted, and the earlier ones are kept.
    EXPECT_EQ(event.Word(12), 128u);
    // Item numbers start at 100, so the last slot, index 127, must hold 100 + 127 = 227.
    EXPECT_EQ(event.Word(16 + 4 * 127), 227u);
}

} // namespace

TEST_F(NetCliOps, CharacterInfoIsFoundByItsKey) {
    uint8_t key[16];
    // Sixteen different bytes, 0xA0 to 0xAF, so that a shifted or shortened copy of the key would
    // show.
    for (uint8_t i = 0; i < 16; ++i)
        key[i] = uint8_t(0xA0 + i);
    // Stored directly in the local list with an empty summary; no request is involved.
    NetCliCharacterStore(u"Keyed", key, 0, nullptr, 0);
    uint8_t info[NET_CHARACTER_INFO_BYTES];
    ASSERT_TRUE(NetCliFindCharacterInfo(key, info));
    // In the info the key is at 8 and takes 16 bytes, which puts the name at 24.
    EXPECT_EQ(std::memcmp(info + 8, key, 16), 0);
    EXPECT_EQ(LoadU16(info + 24), u'K') << "the name follows the key";
    // Changes the last byte from 0xAF to 0xAE, so a comparison that stopped short of 16 bytes
    // would wrongly find the character.
    key[15] ^= 1;
    // Filled with a non-zero pattern first, otherwise a lookup that left the buffer untouched
    // could pass as one that zeroed it.
    std::memset(info, 0xEE, sizeof(info));
    EXPECT_FALSE(NetCliFindCharacterInfo(key, info)) << "one byte off is another character";
    EXPECT_EQ(info[0], 0) << "an unknown key leaves the info zeroed";
}
