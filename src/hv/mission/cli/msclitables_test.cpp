// The mission channel's rows through the server's end of channel 0: what each message does
// to the client's tables and which events and messages follow, under a simulated clock.
#include <gtest/gtest.h>

#include <cstring>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/const/constcolor.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/mission/cli/msclitest.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/party/cli/pycliapi.h"
#include "net/msg/msgtest.h"

namespace {

using msclitest::Rec;
using msclitest::Seen;

// The team notices ask the party client for the own party.
class MissionRows : public msclitest::MissionLinkTest {
protected:
    // The base fixture is set up first and taken down last, so the party tables are in place only
    // while its link exists.
    void SetUp() override {
        msclitest::MissionLinkTest::SetUp();
        PartyCliServicesInstall();
    }
    // Null puts the absent tables back, so tests of other fixtures in the same program do not
    // reach the party client.
    void TearDown() override {
        MissionCliPartyServicesInstall(nullptr);
        CharCliPartyServicesInstall(nullptr);
        msclitest::MissionLinkTest::TearDown();
    }
};

TEST_F(MissionRows, RecordSizesAreTheFieldListsCountedByHand) {
    // Every scalar a 32-bit slot, a string<=N N units, a repeat its count and one spare item.
    const struct {
        uint32_t id;
        // Chooses the send or the receive table for the search below.
        bool sent;
        uint32_t bytes;
    } cases[] = {
        {368, false, 4 + 23 * 4},
        {375, false, 4 + 4 + 128 + 12 + 17 * 4},
        {412, false, 4 + 6 * 4 + 4 + 3 * (9 * 4 + 96)},
        {419, false, 100},
        {401, false, 4 + 5 * 4 + 128 + 4 + 9 * 40},
        {414, false, 4 + 4 + 17 * 8},
        {391, false, 4 + 16 + 40 + 4 + 4 + 1024},
        {429, false, 4 + 10 * 4 + 64 + 12},
        {137, true, 4 + 40 + 8},
        {144, true, 4 + 4 + 112},
        {148, true, 4 + 3 * 4},
    };
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = MissionCliSendDescs(&sendCount);
    const MsgSendEntry* recv = MissionCliRecvDescs(&recvCount);
    for (const auto& c : cases) {
        const MsgSendEntry* entries = c.sent ? send : recv;
        const unsigned count = c.sent ? sendCount : recvCount;
        const MsgSendEntry* found = nullptr;
        for (unsigned i = 0; i < count; ++i) {
            // The first command of an entry is its message id; the field list follows it.
            if (entries[i].cmds[0] == c.id)
                found = &entries[i];
        }
        ASSERT_NE(found, nullptr) << c.id;
        // Message 414, traced: 4 bytes of id, 4 of count, then 17 items of 8 bytes, the spare one
        // included, make 144. Message 419 has to agree with LOAD_MAP_BYTES, which is 100 as well.
        EXPECT_EQ(MsgRecordBytes(found->cmds, found->count, 4096), c.bytes) << "message " << c.id;
    }
    // The server's order: 399 after 400, 419 and 420 after 424.
    std::vector<uint32_t> order;
    for (unsigned i = 0; i < recvCount; ++i)
        order.push_back(recv[i].cmds[0]);
    // Zero-based rows of the receive table. The ids do not simply ascend, so a row added or
    // dropped ahead of one of these shifts it and fails here.
    EXPECT_EQ(order[34], 400u);
    EXPECT_EQ(order[35], 399u);
    EXPECT_EQ(order[58], 419u);
    EXPECT_EQ(order[59], 420u);
    EXPECT_EQ(order.back(), 432u);
}

TEST_F(MissionRows, SentRowsAreTheGoldenBytes) {
    // Without this flag the two language setters would send nothing and their six bytes would be
    // missing from the stream.
    Ctx().playerFlags |= PLAYER_FLAG_CONNECTED;
    MissionCliSetLanguage(3);
    MissionCliSetSecondLanguage(11); // above 10: ignored
    MissionCliSetSecondLanguage(2);
    const uint8_t choice[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MissionCliSendCreateCharacter(u"Ab", choice);
    MissionCliRequestFeats(0x102, 5);
    // Id u16 then the fields, little-endian, as the field lists say.
    const std::string expected = std::string("\x92\x00\x03", 3) + std::string("\x93\x00\x02", 3) +
                                 std::string("\x89\x00\x02\x00"
                                             "A\x00"
                                             "b\x00",
                                             8) +
                                 std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) +
                                 std::string("\x8B\x00\x02\x01\x05", 5);
    // The ids read 0x92 = 146, 0x93 = 147, 0x89 = 137 and 0x8B = 139. The name goes as a 16-bit
    // count of 2 and two units, and 0x102 as the bytes 02 01. The literals state their lengths
    // because they contain zeros, and they are split before A and b, which a hex escape would
    // otherwise swallow as digits.
    EXPECT_EQ(m_link->ClientPlain(), expected);
}

TEST_F(MissionRows, LanguagesGoOutOnlyWhileConnected) {
    MissionCliSetLanguage(4);
    EXPECT_TRUE(Sent().empty());
    Ctx().playerFlags |= PLAYER_FLAG_CONNECTED;
    MissionCliSetSecondLanguage(5);
    const auto sent = Sent();
    // One message and not two: language 4, set before the connection, was not queued to go out
    // later.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), MISSION_CLI_SECOND_LANGUAGE);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 5u);
}

TEST_F(MissionRows, PlayerFlagsTakeThreeServerBitsAndKeepTheClientsOwn) {
    Ctx().playerFlags = PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER | PLAYER_FLAG_PRIVILEGED;
    // The privileged flag set above is absent from the expected value, so a server bit missing
    // from the message is cleared. Connected and observer are the client's own and survive.
    Inject({MISSION_SRV_PLAYER_FLAGS, 0x5}); // bits 0 and 2: server bit, game master
    EXPECT_EQ(Ctx().playerFlags, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER |
                                     PLAYER_FLAG_SERVER_BIT0 | PLAYER_FLAG_GAME_MASTER);
    EXPECT_EQ(Seen(UI_MSG_MISSION_PLAYER_FLAGS).size(), 1u);
}

TEST_F(MissionRows, ATextInThreePartsEndsAsOneNotice) {
    // Inject takes a message as a list of words, so a text is passed as its pointer cast to
    // uintptr_t.
    Inject({MISSION_SRV_TEXT_APPEND, uintptr_t(u"one ")});
    Inject({MISSION_SRV_TEXT_APPEND, uintptr_t(u"two ")});
    Inject({MISSION_SRV_TEXT_APPEND, uintptr_t(u"three")});
    Inject({MISSION_SRV_TEXT_NOTICE, 0});
    auto notices = Seen(UI_MSG_MISSION_NOTICE);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, u"one two three");
    EXPECT_EQ(notices[0].second, u"-");
    // The notice's argument chooses the colour: 0 gives this red, and 1 gives the green expected
    // at the end of the test.
    EXPECT_EQ(notices[0].words[0], 0xFFFF0000u);
    Inject({MISSION_SRV_TEXT_APPEND, uintptr_t(u"next")});
    Inject({MISSION_SRV_TEXT_END});
    const auto texts = Seen(UI_MSG_MISSION_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"next") << "the buffer was emptied by the notice";
    // Nothing was appended since the text ended, yet a notice is still broadcast, with an empty
    // text.
    Inject({MISSION_SRV_TEXT_NOTICE, 1});
    notices = Seen(UI_MSG_MISSION_NOTICE);
    EXPECT_EQ(notices.back().text, u"");
    EXPECT_EQ(notices.back().words[0], 0xFF00FF00u);
}

TEST_F(MissionRows, ContentMasksFollowTheServerOnceSent) {
    EXPECT_EQ(MissionCliGetContentMaskA(), 0u) << "an account without content";
    // The first word is the base mask, the second is mask B, and the third is added to the base
    // for mask A: 0x3 | 0x9 = 0xB.
    Inject({MISSION_SRV_CONTENT_MASKS, 0x3, 0x5, 0x9, 0x11});
    EXPECT_EQ(Seen(UI_MSG_MISSION_CONTENT_MASKS).size(), 1u);
    EXPECT_EQ(MissionCliGetContentMaskBase(), 0x3u);
    EXPECT_EQ(MissionCliGetContentMaskA(), 0x3u | 0x9u);
    EXPECT_EQ(MissionCliGetContentMaskB(), 0x5u);
    MissionCliContextReset(&Ctx());
    EXPECT_EQ(MissionCliGetContentMaskB(), 0x5u) << "masks outlive a connection";
    MissionCliResetContentMasks();
    EXPECT_EQ(MissionCliGetContentMaskB(), 0u) << "recomputed from the account";
}

TEST_F(MissionRows, ConfigValuesAreFoundByTheirExactName) {
    // Before the server has sent the name, the caller's default comes back.
    EXPECT_EQ(MissionCliGetConfigInt("MsgQueueFlushMs", 16), 16u);
    Inject({MISSION_SRV_CONFIG_INT, uintptr_t(u"MsgQueueFlushMs"), 40});
    Inject({MISSION_SRV_CONFIG_INT, uintptr_t(u"CostumeRefreshFix"), 1});
    Inject({MISSION_SRV_CONFIG_INT, uintptr_t(u"MsgQueueFlushMs"), 25});
    // A float travels as its bit pattern in a 32-bit word.
    Inject({MISSION_SRV_CONFIG_FLOAT, uintptr_t(u"Scale"), msclitest::Bits(1.5f)});
    Inject({MISSION_SRV_CONFIG_TEXT, uintptr_t(u"Motd"), uintptr_t(u"hello")});
    EXPECT_EQ(MissionCliGetConfigInt("MsgQueueFlushMs", 16), 25u) << "replaced, not added";
    // Three integer messages under two names leave two entries, because the second MsgQueueFlushMs
    // overwrote the first.
    EXPECT_EQ(Ctx().configInt.size(), 2u);
    EXPECT_EQ(MissionCliGetConfigInt("msgqueueflushms", 16), 16u) << "names are case-sensitive";
    EXPECT_EQ(MissionCliGetConfigInt("CostumeRefreshFix", 0), 1u);
    float scale = 0;
    ASSERT_TRUE(MissionCliGetConfigFloat("Scale", &scale));
    EXPECT_EQ(scale, 1.5f);
    EXPECT_EQ(std::u16string(MissionCliGetConfigText("Motd")), u"hello");
    EXPECT_EQ(MissionCliGetConfigInt("Scale", 7), 7u) << "each kind has its own table";
}

TEST_F(MissionRows, GameTypesByFlagAndMissionType) {
    // The flag and the mission type decide together: type 12 gives game type 7 with flag 0 and 8
    // with flag 1. GAME_TYPES is the answer for a pair that has none, such as type 2 with flag 0.
    const struct {
        uint32_t flag, type, gameType;
    } cases[] = {
        {0, 1, 5},  {0, 13, 0},  {0, 19, 15},         {0, 12, 7}, {0, 2, GAME_TYPES},  {1, 2, 1},
        {1, 12, 8}, {1, 20, 16}, {1, 13, GAME_TYPES}, {5, 3, 10}, {0, 21, GAME_TYPES},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MissionCliGetGameType(c.flag, c.type), c.gameType)
            << "flag " << c.flag << " type " << c.type;
    // By mission: 7 is of type 0, 8 of type 2, 9 has no row.
    EXPECT_EQ(MissionCliGetGameTypeOf(7, 0), 5u);
    EXPECT_EQ(MissionCliGetGameTypeOf(7, 1), 6u);
    EXPECT_EQ(MissionCliGetGameTypeOf(8, 1), 1u);
    EXPECT_EQ(MissionCliGetGameTypeOf(9, 0), GAME_TYPES);
}

TEST_F(MissionRows, ErrorRedirectWithoutAGameTypeIsLoggedNotFollowed) {
    Inject({MISSION_SRV_ERROR_REDIRECT, 9});   // no row
    Inject({MISSION_SRV_ERROR_REDIRECT, 900}); // past the table
    EXPECT_TRUE(Logged("OnErrorRedirect: ms9 mp0"));
    // Neither mission may start a journey: 9 has no game type, and 900 must be stopped before it
    // is used as a table index.
    EXPECT_FALSE(MissionCliIsTravelling());
    Inject({MISSION_SRV_ERROR_REDIRECT, 8}); // type 2: flag 1, game type 1
    EXPECT_TRUE(MissionCliIsTravelling());
    EXPECT_EQ(Ctx().travel.gameType, 1u);
    EXPECT_EQ(Ctx().travel.mission, 8u);
}

TEST_F(MissionRows, TeamNoticesByKindSameTeamAndObserver) {
    InGameMap();
    // The id comes from the party client, so token 50 below is the player's own team whatever id
    // that client reports.
    const uint32_t own = PartyCliGetOwnPartyId();
    // The words are party, team token, flags, team colour id, second colour and name. Token 50
    // therefore has the own party, 60 a party of colour 4, and 70 one of colour 0.
    Inject({MISSION_SRV_TEAM_PARTY, own, 50, 0, 2, 3, uintptr_t(u"Ours")});
    Inject({MISSION_SRV_TEAM_PARTY, own + 1, 60, 0, 4, 3, uintptr_t(u"Theirs")});
    Inject({MISSION_SRV_TEAM_PARTY, own + 2, 70, 0, 0, 3, uintptr_t(u"Plain")});
    // Shows up again as the number in the second text expected for kind 16.
    Ctx().victoryNumber = 3;
    Ctx().missionId = 8; // of type 2, which counts victories
    const std::u16string theirName = TextEncode(ConstColorGetTeamNameText(4));
    const std::u16string noTeam = TextEncode(3);
    // Builds the expected text with the same encoder calls, so the test depends on text ids and
    // parameters and not on the wording of a language.
    auto with = [](uint32_t id, const std::u16string& team) {
        return std::u16string(TextEncodeParams(id, TEXT_PARAM_CODED1, team.c_str(), 0));
    };
    auto plain = [](uint32_t id) { return std::u16string(TextEncode(id)); };
    // Token 0 and an unknown token differ: kind 2 with token 0 gives an observer the notice
    // without a team, while token 99 gives nothing. Kind 0 is announced for the own team only, and
    // kinds 13 and 18 stay silent even for the own team.
    const struct {
        uint32_t kind, token;
        bool observer;
        std::u16string text; // empty: nothing broadcast
        uint32_t color;
        std::u16string second;
    } cases[] = {
        {0, 50, false, plain(2628), 0xFFFF0000, u"-"},
        {0, 60, false, u"", 0, u"-"},
        {2, 50, false, plain(2630), 0xFF00FF00, u"-"},
        {2, 60, false, plain(2631), 0xFFFF0000, u"-"},
        {2, 60, true, with(2632, theirName), ConstColorGetTeamColorLight(4), u"-"},
        {2, 70, true, with(2632, noTeam), 0xFF00FF00, u"-"}, // colour id 0: no team
        {2, 0, true, with(2632, noTeam), 0xFF00FF00, u"-"},
        {4, 60, false, with(2638, theirName), 0xFFFF0000, u"-"},
        {6, 50, false, plain(2639), 0xFFFF0000, u"-"},
        {11, 50, false, plain(54746), 0xFFFF0000, u"-"},
        {11, 60, false, plain(54745), 0xFF00FF00, u"-"},
        {11, 60, true, with(54747, theirName), 0xFFFFFFFF, u"-"},
        {14, 0, false, plain(2646), 0xFFFFFFFF, plain(2653)},
        {16, 50, false, plain(2648), 0xFF00FF00,
         std::u16string(TextEncodeParams(2652, TEXT_PARAM_NUM1, 3, 0))},
        {13, 50, false, u"", 0, u"-"},
        {18, 50, false, u"", 0, u"-"},
        {2, 99, false, u"", 0, u"-"}, // an unknown token
    };
    for (const auto& c : cases) {
        // The recorder gathers events across the whole test, so it is emptied before each case.
        // The observer flag is set or cleared each time for the same reason, since the cases share
        // one context.
        Rec().seen.clear();
        if (c.observer)
            Ctx().playerFlags |= PLAYER_FLAG_OBSERVER;
        else
            Ctx().playerFlags &= ~PLAYER_FLAG_OBSERVER;
        Inject({MISSION_SRV_TEAM_NOTICE, c.kind, c.token});
        const auto seen = Seen(UI_MSG_MISSION_NOTICE);
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " token " + std::to_string(c.token) +
                     (c.observer ? " observer" : ""));
        if (c.text.empty()) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, c.text);
        EXPECT_EQ(seen[0].words[0], c.color);
        EXPECT_EQ(seen[0].second, c.second);
    }
    // Outside a game map every token is unknown.
    Ctx().map = MISSION_MAP_OUTPOST;
    Rec().seen.clear();
    Inject({MISSION_SRV_TEAM_NOTICE, 2, 50});
    EXPECT_TRUE(Seen(UI_MSG_MISSION_NOTICE).empty());
    EXPECT_FALSE(MissionCliValidateTeam(50));
}

TEST_F(MissionRows, TeamRecordsAccountAndGuildBlocks) {
    InGameMap();
    // The flags decide which detail message a party takes: the account block for party 5, the
    // guild block for party 6.
    Inject({MISSION_SRV_TEAM_PARTY, 5, 50, TEAM_PARTY_FLAG_ACCOUNT, 2, 4, uintptr_t(u"P5")});
    Inject({MISSION_SRV_TEAM_PARTY, 6, 50, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE, 3, 5,
            uintptr_t(u"P6")});
    Inject({MISSION_SRV_TEAM_ACCOUNT, 5, 11, 12, uintptr_t(u"acct")});
    Inject({MISSION_SRV_TEAM_GUILD, 6, 1, 2, 3, 4, 5, 600, 7, 21, 22, uintptr_t(u"Guild"),
            uintptr_t(u"ABCDE")});
    Inject({MISSION_SRV_TEAM_ACCOUNT, 6, 1, 1, uintptr_t(u"x")}); // no account flag
    Inject(
        {MISSION_SRV_TEAM_GUILD, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, uintptr_t(u"g"), uintptr_t(u"t")});
    EXPECT_TRUE(Logged("without its record"));
    // The index counts the parties under one token in order of arrival; past the last one, index 2
    // here, the answer is 0.
    EXPECT_EQ(MissionCliGetTeamParty(50, 0), 5u);
    EXPECT_EQ(MissionCliGetTeamParty(50, 1), 6u);
    EXPECT_EQ(MissionCliGetTeamParty(50, 2), 0u);
    EXPECT_TRUE(MissionCliValidateTeam(50));
    EXPECT_EQ(MissionCliGetTeamPartyCount(), 2u);
    // From the account message for party 5, whose two numbers were 11 and 12.
    EXPECT_EQ(MissionCliGetPartyInfoValue(5), 11u);
    // From the guild message, whose last two numbers were 21 and 22. The account message sent to
    // party 6 afterwards carried 1 and 1 and changed nothing.
    EXPECT_EQ(MissionCliGetPartyInfoFlags(6), 22u);
    const uint32_t* cape = MissionCliGetPartyGuildCape(6);
    ASSERT_NE(cape, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(cape, cape + 7),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 600, 7}));
    // Party 5 came without the guild flag, so it has no cape to point at.
    EXPECT_EQ(MissionCliGetPartyGuildCape(5), nullptr);
    // The five letters sent are cut to four, and the name below shows the shortened tag as well.
    EXPECT_EQ(Ctx().teams.GetParty(6)->guildInfo->guildTag, std::u16string(u"ABCD"));
    EXPECT_EQ(std::u16string(MissionCliGetPartyName(6)),
              std::u16string(TextEncodeParams(2654, TEXT_PARAM_STR1, u"Guild", TEXT_PARAM_STR1 + 1,
                                              u"ABCD", 0)));
    EXPECT_EQ(std::u16string(MissionCliGetPartyName(7)), std::u16string(TextEncode(3)));
    EXPECT_EQ(MissionCliGetPartyColor2(6), 5u);
    // Party 7 has no record: its name was the text 3, and its second colour falls back to the
    // number 7.
    EXPECT_EQ(MissionCliGetPartyColor2(7), 7u);
    // A second record for party 5 replaces the first.
    Inject({MISSION_SRV_TEAM_PARTY, 5, 80, 0, 1, 1, uintptr_t(u"New")});
    EXPECT_EQ(MissionCliGetTeamPartyCount(), 2u);
    EXPECT_EQ(MissionCliGetTeamParty(80, 0), 5u);
    // Party 5 has moved to token 80, so party 6 slides from index 1 to index 0 under token 50.
    EXPECT_EQ(MissionCliGetTeamParty(50, 0), 6u);
    std::vector<uint32_t> tokens;
    MissionCliListTeamTokens(&tokens);
    EXPECT_EQ(tokens, (std::vector<uint32_t>{50, 80}));
    MissionCliContextReset(&Ctx());
    // Back on a game map, so that the count of 0 comes from the emptied table and not from being
    // somewhere that tokens are unknown.
    InGameMap();
    EXPECT_EQ(MissionCliGetTeamPartyCount(), 0u) << "a lost connection empties the table";
}

TEST_F(MissionRows, ScoreCountersAndTheirTimers) {
    Inject({MISSION_SRV_SCORE_SET, 3, MISSION_SCORE_FLAG_TIMER, 60000, uintptr_t(u"Time"), 9,
            uintptr_t(u""), 1, 2, 3});
    const auto scores = Seen(UI_MSG_MISSION_SCORE);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].text, u"Time");
    // The client adds the running flag itself; the message carried only the timer flag.
    EXPECT_EQ(scores[0].words,
              (std::vector<uint32_t>{3, MISSION_SCORE_FLAG_TIMER | MISSION_SCORE_FLAG_RUNNING,
                                     60000, 9}));
    TimeSimAdvance(2000);
    // Counts down from the value sent: 60000 - 2000 = 58000.
    EXPECT_EQ(MissionCliGetScoreTimer(3), 58000u);
    // The server's elapsed time replaces the local one: 60000 - 5000 = 55000, although only 2 s
    // had passed here. The 10 s that follow take nothing off.
    Inject({MISSION_SRV_SCORE_PAUSE, 3, 5000});
    TimeSimAdvance(10000);
    EXPECT_EQ(MissionCliGetScoreTimer(3), 55000u) << "paused at 5 s";
    Inject({MISSION_SRV_SCORE_RESUME, 3, 0});
    TimeSimAdvance(1000);
    // Goes on from the paused value, 55000 - 1000, so the 10 s spent paused are not charged later.
    EXPECT_EQ(MissionCliGetScoreTimer(3), 54000u);
    TimeSimAdvance(100000);
    // Far past its end the timer stays at 0 and does not wrap round as an unsigned value would.
    EXPECT_EQ(MissionCliGetScoreTimer(3), 0u);
    Inject({MISSION_SRV_SCORE_SET, 4, 0, 0, uintptr_t(u""), 1, uintptr_t(u""), 0, 0, 0});
    EXPECT_EQ(MissionCliGetScoreTimer(4), 0u) << "no timer";
    Inject({MISSION_SRV_SCORE_REMOVE, 3});
    Inject({MISSION_SRV_SCORE_REMOVE, 200}); // never set: still announced
    EXPECT_EQ(Seen(UI_MSG_MISSION_SCORE_REMOVED).size(), 2u);
    EXPECT_EQ(MissionCliGetScoreTimer(3), 0u);
}

TEST_F(MissionRows, TheClockCountsSyncsAndStops) {
    // Starts at 1 so that the next two checks prove the call writes 0 when there is no clock.
    uint32_t ms = 1;
    EXPECT_EQ(MissionCliGetClockTime(&ms), 0);
    EXPECT_EQ(ms, 0u);
    Inject({MISSION_SRV_CLOCK_SYNC, 5}); // no clock: nothing
    Inject({MISSION_SRV_CLOCK_START, uintptr_t(u"clock"), 2, 70000, 60000});
    ASSERT_EQ(MissionCliGetClockTime(&ms), 1);
    // This kind counts down, and 60000 - 70000 is held at 0.
    EXPECT_EQ(ms, 0u) << "70 s elapsed of a 60 s limit";
    Inject({MISSION_SRV_CLOCK_START, uintptr_t(u"up"), 1, 1000, 0});
    EXPECT_EQ(Seen(UI_MSG_MISSION_CLOCK_REMOVED).size(), 1u) << "the old clock was announced gone";
    TimeSimAdvance(500);
    MissionCliGetClockTime(&ms);
    // This kind counts up from the elapsed time sent: 1000 + 500 = 1500.
    EXPECT_EQ(ms, 1500u);
    // Taken ahead of both syncs, so the later count of one more shows that the ignored sync
    // announced nothing.
    const size_t events = Seen(UI_MSG_MISSION_CLOCK).size();
    Inject({MISSION_SRV_CLOCK_SYNC, 3000}); // more elapsed than shown: left alone
    MissionCliGetClockTime(&ms);
    EXPECT_EQ(ms, 1500u);
    Inject({MISSION_SRV_CLOCK_SYNC, 1000}); // less: jumps back
    MissionCliGetClockTime(&ms);
    EXPECT_EQ(ms, 1000u);
    EXPECT_EQ(Seen(UI_MSG_MISSION_CLOCK).size(), events + 1);
    Inject({MISSION_SRV_CLOCK_STOP, 900});
    TimeSimAdvance(5000);
    MissionCliGetClockTime(&ms);
    // The stop sets the time to the server's 900, and the 5 s after it no longer count.
    EXPECT_EQ(ms, 900u);
    Inject({MISSION_SRV_CLOCK_TEXT, uintptr_t(u"new"), 0});
    EXPECT_EQ(Seen(UI_MSG_MISSION_CLOCK).back().text, u"new");
    EXPECT_EQ(Seen(UI_MSG_MISSION_CLOCK).back().words, (std::vector<uint32_t>{0, 0}));
    Inject({MISSION_SRV_CLOCK_REMOVE});
    EXPECT_EQ(MissionCliGetClockTime(&ms), 0);
}

TEST_F(MissionRows, FeatGroupsAndTheMinuteTheyStayFresh) {
    // The first, third and fourth words, 2, 7 and 1, are the key the lookup below uses. The 2
    // after the text is the number of names that follow.
    Inject({MISSION_SRV_FEAT, 2, 1, 7, 1, 99, uintptr_t(u"Feat"), 2, uintptr_t(u"Ann"),
            uintptr_t(u"Bo")});
    const MissionFeatEntry* entry = MissionCliGetFeat(2, 7, 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::u16string(entry->text), u"Feat");
    EXPECT_EQ(entry->nameCount, 2u);
    EXPECT_EQ(std::u16string(entry->names[1]), u"Bo");
    // The slot after the last name is null.
    EXPECT_EQ(entry->names[2], nullptr);
    EXPECT_EQ(MissionCliGetFeat(2, 7, 0), nullptr);
    Inject({MISSION_SRV_FEAT_GROUP_DONE, 2, 8}); // unknown group: ignored
    EXPECT_TRUE(Seen(UI_MSG_MISSION_FEATS).empty());
    Inject({MISSION_SRV_FEAT_GROUP_DONE, 2, 7});
    MissionCliRequestFeats(2, 7);
    // Within the minute a request sends nothing and announces the stored group again, so the done
    // message and two requests make three events.
    MissionCliRequestFeats(2, 7);
    EXPECT_EQ(Seen(UI_MSG_MISSION_FEATS).size(), 3u);
    EXPECT_TRUE(Sent().empty());
    // Exactly 60 s is already too old, and the next request goes to the server.
    TimeSimAdvance(60000);
    MissionCliRequestFeats(2, 7);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), MISSION_CLI_FEAT_REQUEST);
    // A new entry for a complete group starts it over.
    Inject({MISSION_SRV_FEAT, 2, 1, 7, 3, 1, uintptr_t(u"x"), 0});
    // Feat 1 of the finished group is gone, and only the newly sent feat 3 is found.
    EXPECT_EQ(MissionCliGetFeat(2, 7, 1), nullptr);
    EXPECT_NE(MissionCliGetFeat(2, 7, 3), nullptr);
}

TEST_F(MissionRows, ProgressBarsFillAndRefuseWhatTheServerGetsWrong) {
    // After the texts come the value, the rate and the fill. The value is read as a signed byte,
    // so 0xFF becomes -1.
    Inject({MISSION_SRV_PROGRESS_ADD, 4, uintptr_t(u"a"), uintptr_t(u""), 0xFF,
            msclitest::Bits(-0.5f), msclitest::Bits(0.2f), 7, 8});
    MissionCliProgress bar;
    ASSERT_EQ(MissionCliGetProgress(4, &bar), 1);
    EXPECT_EQ(bar.value, -1);
    // An empty text is reported as null, while the first text, which has letters, gives a pointer.
    EXPECT_EQ(bar.text2, nullptr);
    EXPECT_EQ(std::u16string(bar.text1), u"a");
    // The fill moves by rate times time: 0.2 - 0.5 * 0.4 = 0. The longer tick after it would go
    // below zero and is held there.
    MissionCliProgressTick(0.4f);
    MissionCliGetProgress(4, &bar);
    EXPECT_EQ(bar.fill, 0.0f);
    MissionCliProgressTick(1.0f);
    MissionCliGetProgress(4, &bar);
    EXPECT_EQ(bar.fill, 0.0f) << "stays at 0";
    // Refused: id 32, a used id, and changes to a bar that is not there.
    Inject({MISSION_SRV_PROGRESS_ADD, 32, uintptr_t(u""), uintptr_t(u""), 0, 0, 0, 0, 0});
    Inject({MISSION_SRV_PROGRESS_ADD, 4, uintptr_t(u"b"), uintptr_t(u""), 0, 0, 0, 0, 0});
    Inject({MISSION_SRV_PROGRESS_VALUES, 5, 1, 0, 0, 0, 0});
    Inject({MISSION_SRV_PROGRESS_TEXTS, 5, uintptr_t(u""), uintptr_t(u"")});
    Inject({MISSION_SRV_PROGRESS_REMOVE, 5});
    // Only the very first add counts; the two refused ones were not announced.
    EXPECT_EQ(Seen(UI_MSG_MISSION_PROGRESS_ADDED).size(), 1u);
    EXPECT_TRUE(Seen(UI_MSG_MISSION_PROGRESS_CHANGED).empty());
    EXPECT_TRUE(Seen(UI_MSG_MISSION_PROGRESS_REMOVED).empty());
    MissionCliGetProgress(4, &bar);
    // The second add under id 4 carried "b", and the existing bar kept its text.
    EXPECT_EQ(std::u16string(bar.text1), u"a");
    Inject({MISSION_SRV_PROGRESS_VALUES, 4, 3, 0, msclitest::Bits(0.5f), 1, 2});
    Inject({MISSION_SRV_PROGRESS_REMOVE, 4});
    EXPECT_EQ(Seen(UI_MSG_MISSION_PROGRESS_CHANGED).size(), 1u);
    EXPECT_EQ(MissionCliGetProgress(4, &bar), 0);
    // The struct still held bar 4 from the call before, so a failed lookup clears it and does not
    // leave old values behind.
    EXPECT_EQ(bar.id, 0u);
}

TEST_F(MissionRows, ObserveListsArriveWholeAndRequestsWait15Seconds) {
    // After the game's six words comes the team count of 2. Each team then has a flag word, nine
    // further values and a name, the last of them the text pointer.
    Inject({MISSION_SRV_OBSERVE_GAME,
            77,
            1,
            2,
            3,
            4,
            5,
            2,
            0x3,
            9,
            1,
            2,
            3,
            4,
            5,
            600,
            6,
            uintptr_t(u"Red"),
            0x2,
            8,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            uintptr_t(u"Blue")});
    EXPECT_EQ(MissionCliGetObserveCount(), 0u) << "pending until 413";
    Inject({MISSION_SRV_OBSERVE_END});
    ASSERT_EQ(MissionCliGetObserveCount(), 1u);
    const MissionObserveGame* game = MissionCliFindObserveGame(77);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->teamCount, 2u);
    EXPECT_EQ(std::vector<uint32_t>(game->teams[0].words, game->teams[0].words + 10),
              (std::vector<uint32_t>{9, 1, 1, 1, 2, 3, 4, 5, 600, 6}));
    EXPECT_EQ(std::u16string(game->teams[1].name), u"Blue");
    // The flag word is spread over words 1 and 2, bit 0 first: 0x3 gave Red 1 and 1, and 0x2 gives
    // Blue 0 and 1.
    EXPECT_EQ(game->teams[1].words[1], 0u);
    EXPECT_EQ(game->teams[1].words[2], 1u);
    MissionCliObserve(77);
    MissionCliRequestObserveList();
    // Too soon after the request before it: the list at hand is announced again and no second
    // message is sent.
    MissionCliRequestObserveList();
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 77u);
    EXPECT_EQ(LoadU32(sent[1].data()), MISSION_CLI_OBSERVE_LIST);
    EXPECT_EQ(Seen(UI_MSG_MISSION_OBSERVE_LIST).size(), 2u) << "413, then the early request";
    // The wait ends at exactly 15 s, so the request that follows is sent.
    TimeSimAdvance(15000);
    MissionCliRequestObserveList();
    // Sent returns what went out since it was last called, so this is the new request alone. Seen,
    // in contrast, counts from the start of the test.
    EXPECT_EQ(Sent().size(), 1u);
    // An end with no games before it replaces the old list by an empty one.
    Inject({MISSION_SRV_OBSERVE_END});
    EXPECT_EQ(MissionCliGetObserveCount(), 0u);
    EXPECT_EQ(Seen(UI_MSG_MISSION_OBSERVE_LIST).size(), 3u);
}

TEST_F(MissionRows, ForwardedValuesAndTheEnvironmentModes) {
    Inject({MISSION_SRV_FLAG_403, 2});
    Inject({MISSION_SRV_FLAG_403, 1});
    const auto flags = Seen(UI_MSG_MISSION_FLAG_403);
    ASSERT_EQ(flags.size(), 2u);
    // The argument is not passed on as it came: 2 turns into a second word of 1, and 1 into 0.
    EXPECT_EQ(flags[0].words, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(flags[1].words, (std::vector<uint32_t>{0, 0}));
    Inject({MISSION_SRV_VALUES_432, 7, 8, 9});
    EXPECT_EQ(Seen(UI_MSG_MISSION_VALUES_432)[0].words, (std::vector<uint32_t>{7, 8, 9}));
    Inject({MISSION_SRV_ASK_393});
    EXPECT_EQ(Seen(UI_MSG_MISSION_ACK_393).size(), 1u);
    const auto sent = Sent();
    // The question is answered at once with an empty acknowledgement, besides the event checked
    // above.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), MISSION_CLI_ACK_393);
    Inject({MISSION_SRV_MESSAGE_411, uintptr_t(u"msg")});
    EXPECT_EQ(Seen(UI_MSG_MISSION_MESSAGE_411)[0].text, u"msg");
    Inject({MISSION_SRV_CHARACTER_NAME, uintptr_t(u"Aria")});
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Aria");
    Inject({MISSION_SRV_FILE_EVENTS, 44});
    EXPECT_EQ(MissionCliGetLoadValue(), 44u);
    Inject({MISSION_SRV_ENV_OVERRIDE, 3}); // no such mode: nothing
    Inject({MISSION_SRV_ENV_FADE, 1, 2, 1500});
    // Two events for 403 and one each for 432, 393 and 411 make five. The character name, the load
    // value and both environment messages added none.
    EXPECT_EQ(Rec().seen.size(), 5u) << "no further events";
}
} // namespace

namespace msclitablesrule {

// The first mission whose row, as the client reads it, passes the test; MISSIONS when none does.
uint32_t MissionWhere(bool (*test)(const uint32_t* words)) {
    for (uint32_t mission = 0; mission < MISSIONS; ++mission) {
        uint32_t words[5] = {};
        // Once a column cannot be read, && skips the rest of the row and the mission is passed
        // over, so test never sees a half-filled row.
        bool read = true;
        for (unsigned column = 0; column < 5; ++column)
            read = read && MissionCliRowColumn(mission, column, &words[column]);
        if (read && test(words))
            return mission;
    }
    return MISSIONS;
}

// Chat in any script: region kind 4 anywhere, territory -2, or on a game map flag 0x40000 or
// region kind 6; nowhere else.
TEST_F(MissionRows, FreeChatScriptsFollowTheMapRule) {
    // Column 3 is the region kind and column 4 the flags. The lambdas capture nothing, which is
    // what lets them convert to the plain function pointer MissionWhere takes.
    const uint32_t kindFour = MissionWhere([](const uint32_t* w) { return w[3] == 4; });
    const uint32_t kindSix = MissionWhere([](const uint32_t* w) { return w[3] == 6; });
    // Kinds 4 and 6 are left out so that the flag alone can be what allows the chat.
    const uint32_t flagged = MissionWhere(
        [](const uint32_t* w) { return (w[4] & 0x40000) != 0 && w[3] != 4 && w[3] != 6; });
    const uint32_t plain =
        MissionWhere([](const uint32_t* w) { return !(w[4] & 0x40000) && w[3] != 4 && w[3] != 6; });
    // Only these two rows must exist; the loop skips a case whose row was not found.
    ASSERT_LT(plain, MISSIONS);
    ASSERT_LT(kindFour, MISSIONS);
    // Any value but -2 would do: with -2 the rule answers true everywhere and would hide the cases
    // below.
    NetCliSetTerritory(1);
    struct Case {
        uint32_t mission, map;
        bool free;
    } cases[] = {
        {kindFour, MISSION_MAP_OUTPOST, true}, {kindSix, MISSION_MAP_GAME, true},
        {kindSix, MISSION_MAP_OUTPOST, false}, {flagged, MISSION_MAP_GAME, true},
        {flagged, MISSION_MAP_OUTPOST, false}, {plain, MISSION_MAP_GAME, false},
    };
    for (const Case& c : cases) {
        if (c.mission >= MISSIONS)
            continue; // the table has no such row (kind 6 and the flag are rare)
        Ctx().missionId = c.mission;
        // The map is set in the context as well as passed as an argument, because
        // MissionCliAllowsAnyScript takes none and has to agree.
        Ctx().map = c.map;
        EXPECT_EQ(MissionCliTestMapRule(c.map), c.free) << c.mission << " on map " << c.map;
        EXPECT_EQ(MissionCliAllowsAnyScript(), c.free);
    }
    // The plain mission on an outpost meets none of the other conditions, so only the territory
    // can make the answer true.
    Ctx().missionId = plain;
    NetCliSetTerritory(-2);
    EXPECT_TRUE(MissionCliTestMapRule(MISSION_MAP_OUTPOST)) << "territory -2 allows every script";
    // Leaves the territory at 1, so that the permission of -2 does not carry over into whatever
    // runs next.
    NetCliSetTerritory(1);
}

} // namespace msclitablesrule
