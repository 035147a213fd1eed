// Tournaments through the server's end of channel 0: batches, party entries, rounds and
// their requests, and the notice of the next start, under a simulated clock.
#include <gtest/gtest.h>

#include "engine/text/textapi.h"
#include "hv/const/constguild.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/msclitest.h"
#include "hv/party/cli/pycliapi.h"

namespace {

using msclitest::Rec;
using msclitest::Seen;

// Feeds server messages in through the link and checks the getters and the recorded broadcasts, so
// the handlers are tested together with their message layouts.
class MissionTourn : public msclitest::MissionLinkTest {
protected:
    // 368 (or 371) with fields 1-23: id, map kind, name, field 5 = elapsed seconds, field 8 =
    // start offset, fields 11 and 13 numbers, field 23 notice kind; the rest small markers.
    void Tournament(uint32_t id, uint32_t start, uint32_t elapsed = 0, uint32_t notice = 1,
                    uint32_t message = MISSION_SRV_TOURN_ADD) {
        // Most markers equal their own field number, so a field stored in the wrong slot shows up
        // at once. Map kind 1 suits the battle outpost used by the notice test.
        ASSERT_TRUE(
            m_link->Inject({message, id, 1,  900, 4,  elapsed, 6,  7,  start, 0,  2,  11,
                            12,      13, 14, 15,  16, 17,      18, 19, 20,    21, 22, notice}));
    }
    // The value is fixed at 5, which the party value getter is later expected to return. The same
    // layout serves for adding and updating.
    void Party(uint32_t id, uint32_t state, uint32_t message = MISSION_SRV_TOURN_PARTY_ADD) {
        ASSERT_TRUE(m_link->Inject({message, id, 5, state, uintptr_t(u"Team")}));
    }
    size_t Count(uint32_t msgId) { return Seen(msgId).size(); }
};

TEST_F(MissionTourn, FieldsAreKeptByTheirNumber) {
    TimeSimAdvance(0);
    Tournament(7, 300, 20);
    const MissionCliTournament* t = MissionCliGetTournament(7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fields[TOURN_FIELD_NAME], 900u);
    EXPECT_EQ(t->fields[20], 21u) << "fields 20 and 21 swapped";
    EXPECT_EQ(t->fields[21], 20u);
    EXPECT_EQ(t->fields[TOURN_FIELD_NOTICE], 1u);
    EXPECT_EQ(t->baseTime, TimeGetSeconds() - 20);
    // 70000 is past the 65536 ids the tables allow, so the count stays at 1.
    Tournament(70000, 1); // ids index the tables: past them, refused
    EXPECT_EQ(MissionCliGetTournamentCount(), 1u);
    Tournament(8, 1, 0, 1, MISSION_SRV_TOURN_REPLACE); // 371 needs the record
    EXPECT_EQ(MissionCliGetTournament(8), nullptr);
    // Replacing an id already present changes its fields without raising the count.
    Tournament(7, 5, 0, 1, MISSION_SRV_TOURN_REPLACE);
    EXPECT_EQ(MissionCliGetTournament(7)->fields[TOURN_FIELD_START], 5u);
    EXPECT_EQ(MissionCliGetTournamentCount(), 1u);
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_REMOVE, 9})); // absent: ignored
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_REMOVE, 7}));
    EXPECT_EQ(MissionCliGetTournamentCount(), 0u);
}

TEST_F(MissionTourn, ABatchIsShownWholeAndAnnouncedOnce) {
    Tournament(1, 100);
    // Taken after the first add, which announces itself because no batch is open.
    const size_t before = Count(UI_MSG_MISSION_TOURNAMENTS);
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_BATCH_BEGIN}));
    Tournament(2, 100);
    Tournament(3, 100);
    EXPECT_NE(MissionCliGetTournament(1), nullptr) << "the old table is shown meanwhile";
    EXPECT_EQ(MissionCliGetTournament(2), nullptr);
    // Tournament 2 was sent only before this second begin, so it must not appear at the end.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_BATCH_BEGIN})); // restarts the batch
    Tournament(3, 100);
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_BATCH_END}));
    EXPECT_EQ(Count(UI_MSG_MISSION_TOURNAMENTS), before + 1);
    EXPECT_EQ(MissionCliGetTournament(1), nullptr);
    EXPECT_EQ(MissionCliGetTournament(2), nullptr) << "dropped by the restart";
    EXPECT_NE(MissionCliGetTournament(3), nullptr);
    EXPECT_EQ(MissionCliGetTournamentCount(), 1u);
    // Had this end been obeyed, it would have cleared the shown table and flipped to the empty
    // one.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_BATCH_END})); // no batch: ignored
    EXPECT_EQ(Count(UI_MSG_MISSION_TOURNAMENTS), before + 1);
    // The walk skips the empty slots 0 to 2, returns id 3 with the cursor at 4, and then finds the
    // table's end.
    uint32_t cursor = 0;
    EXPECT_EQ(MissionCliNextTournament(&cursor)->id, 3u);
    EXPECT_EQ(MissionCliNextTournament(&cursor), nullptr);
}

TEST_F(MissionTourn, RoundsTakeThePendingMatchesAndRequestsWait) {
    Tournament(4, 100);
    // The two matches differ only in their fourth field, the first carrying the 0xFFFF that is to
    // be read as none.
    for (uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_MATCH,
                                    1,
                                    uintptr_t(u"Name"),
                                    uintptr_t(u"TAGXY"),
                                    i ? 3u : 0xFFFFu,
                                    5,
                                    6,
                                    7,
                                    8,
                                    9,
                                    10,
                                    11,
                                    12,
                                    13,
                                    14,
                                    15,
                                    16,
                                    17,
                                    18,
                                    19,
                                    20}));
    // Index 2 is the tournament's first round, so the slots before it stay empty; 33 is the value
    // later requests should return to the server.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_ROUND, 4, 2, 33}));
    EXPECT_EQ(Seen(UI_MSG_MISSION_TOURN_ROUND)[0].words, (std::vector<uint32_t>{4, 2}));
    ASSERT_EQ(MissionCliGetRoundMatchCount(4, 2), 2u);
    const MissionCliTournamentMatch* match = MissionCliGetTournamentMatch(4, 2, 0);
    EXPECT_EQ(match->values[1], uint32_t(-1)) << "0xFFFF stands for none";
    EXPECT_EQ(match->values[6], 10u) << "fields 9 and 10 swapped";
    EXPECT_EQ(match->values[7], 9u);
    EXPECT_EQ(match->values[12], 16u) << "fields 15 and 16 swapped";
    EXPECT_EQ(match->tag, u"TAGX");
    EXPECT_EQ(MissionCliGetTournamentMatch(4, 2, 1)->number, 2u);
    // 1500 ms after the round arrived is still under the 2000 ms wait, so the elapsed time comes
    // back and nothing is sent.
    TimeSimAdvance(1500);
    EXPECT_EQ(MissionCliRequestRound(4, 2), 1500u);
    EXPECT_TRUE(Sent().empty());
    // Now 71500 ms have passed since the arrival, as the refused request did not restart the
    // clock. That is beyond the 60001 ms limit, so the value goes out as 0.
    TimeSimAdvance(70000);
    EXPECT_EQ(MissionCliRequestRound(4, 2), 0u);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 4u);
    EXPECT_EQ(LoadU32(sent[0].data() + 8), 2u);
    EXPECT_EQ(LoadU32(sent[0].data() + 12), 0u) << "a stale list asks afresh";
    // 3000 ms after the last request is past the wait but not stale. The stale request zeroed only
    // the value it sent, so the stored 33 is used again.
    TimeSimAdvance(3000);
    MissionCliRequestRound(4, 2);
    EXPECT_EQ(LoadU32(Sent()[0].data() + 12), 33u);
    // Matches for an absent tournament are dropped.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_MATCH,
                                1,
                                uintptr_t(u""),
                                uintptr_t(u""),
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0}));
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_ROUND, 99, 1, 0}));
    // The match sent just before must not linger, or the next valid round would take it in.
    EXPECT_TRUE(Ctx().pendingMatches.empty());
}

TEST_F(MissionTourn, TheNoticeNamesTheNearestStartAndClears) {
    // The notice is given only in outpost missions, so without this no broadcast would come.
    Ctx().missionId = 12; // a battle outpost
    Tournament(1, 300);
    Tournament(2, 120);
    // State 4 is one of those a notice is given for, so both tournaments are candidates.
    Party(1, 4);
    Party(2, 4);
    const auto notices = Seen(UI_MSG_MISSION_TOURN_NOTICE);
    ASSERT_FALSE(notices.empty());
    // The words are the notice kind, the tournament id and the seconds left: 120 beats 300, so
    // tournament 2 wins although it was stored second.
    EXPECT_EQ(notices.back().words, (std::vector<uint32_t>{4, 2, 120}));
    EXPECT_EQ(notices.back().text,
              std::u16string(TextEncodeParams(59884, TEXT_PARAM_CODED1, TextEncode(900), 0)));
    EXPECT_EQ(MissionCliGetTournamentPartyValue(2), 5u);
    // Losing the nearest candidate makes the notice fall back to tournament 1 with its 300
    // seconds.
    Party(2, 2, MISSION_SRV_TOURN_PARTY_UPDATE); // state 2 gives no notice
    EXPECT_EQ(Seen(UI_MSG_MISSION_TOURN_NOTICE).back().words, (std::vector<uint32_t>{4, 1, 300}));
    // The 0 matches an entry of any value. What remains is the entry in state 2, which gives no
    // notice.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_PARTY_REMOVE, 1, 0}));
    EXPECT_EQ(Seen(UI_MSG_MISSION_TOURN_NOTICE).back().words, (std::vector<uint32_t>{0, 0, 0}))
        << "no candidate left: the notice clears";
    EXPECT_EQ(Seen(UI_MSG_MISSION_TOURN_NOTICE).back().text, u"-");
    // The clearing has already reset the shown flag, so removing the last entry must add no
    // broadcast.
    const size_t seen = Seen(UI_MSG_MISSION_TOURN_NOTICE).size();
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TOURN_PARTY_REMOVE, 2, 0}));
    EXPECT_EQ(Seen(UI_MSG_MISSION_TOURN_NOTICE).size(), seen) << "cleared once";
    EXPECT_EQ(MissionCliGetTournament(3), nullptr);
}

} // namespace
