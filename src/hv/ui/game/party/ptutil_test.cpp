/*
 * Checks the shared party helpers in two ways. The plain tests cover the pure tables and the hero
 * key packing. The PartyTest ones first put parties, frames or a current mission in place through
 * the fixture and then ask the helpers about that state. Expected values are mostly written out as
 * numbers, so a change to a table or a flag in the helpers has to be repeated here on purpose.
 */
#include <gtest/gtest.h>

#include <functional>

#include "hv/const/constmission.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptutil_test {

namespace {

using pttest::PartyTest;

TEST(PtUtil, SearchKindsMapBothWaysUpToTheEndMarker) {
    const uint32_t kinds[] = {1, 2, 0, 4, 3};
    for (uint32_t index = 0; index < 5; ++index) {
        EXPECT_EQ(PtUtilGetSearchListKind(index), kinds[index]);
        // The round trip shows that the two lookups are inverses for all five kinds.
        EXPECT_EQ(PtUtilGetSearchListIndex(kinds[index]), int32_t(index));
    }
    // The first index past the table and a distant one both give the end marker, and the marker is
    // no kind that can be found.
    EXPECT_EQ(PtUtilGetSearchListKind(5), 5u);
    EXPECT_EQ(PtUtilGetSearchListKind(1000), 5u);
    EXPECT_EQ(PtUtilGetSearchListIndex(5), -1);
    // The sixth text is the one returned for a kind outside the table.
    const uint32_t texts[] = {57782, 57784, 57785, 57786, 57833, 100298};
    for (uint32_t kind = 0; kind < 6; ++kind)
        EXPECT_EQ(PtUtilGetSearchKindText(kind), texts[kind]);
}

TEST(PtUtil, ChangeEventsAreTheEightPartyEvents) {
    uint32_t count = 0;
    // Scans 64 consecutive ids, so an event added by mistake inside this range changes the count.
    for (uint32_t event = 0x10000100; event < 0x10000140; ++event)
        count += PtUtilIsPartyChangeEvent(event);
    EXPECT_EQ(count, 8u);
    // The low parts in decimal: 281 is 0x119 and 304 is 0x130.
    for (uint32_t event : {281u, 282u, 283u, 284u, 285u, 289u, 294u, 304u})
        EXPECT_TRUE(PtUtilIsPartyChangeEvent(0x10000000 + event)) << event;
    // 286 is 0x11E, in the gap between 0x11D and 0x121.
    EXPECT_FALSE(PtUtilIsPartyChangeEvent(0x10000000 + 286));
}

TEST(PtUtil, HeroKeysPackTheOwnerHighAndTheAgentLow) {
    // The largest pair that fits; one more in either half must fail, as the death tests below
    // check.
    EXPECT_EQ(PtUtilMakeHeroKey(0xFFFE, 0xFFFE), 0xFFFEFFFEu);
    uint32_t player = 0, agent = 0;
    PtUtilSplitHeroKey(0x00070012, &player, &agent);
    EXPECT_EQ(player, 7u);
    EXPECT_EQ(agent, 0x12u);
    // Passes when null outputs are skipped without a crash.
    PtUtilSplitHeroKey(0x00070012, nullptr, nullptr);
    EXPECT_TRUE(PtUtilIsHeroKeyable(0xFFFE, 1));
    EXPECT_FALSE(PtUtilIsHeroKeyable(0xFFFF, 1));
    EXPECT_FALSE(PtUtilIsHeroKeyable(1, 0xFFFF));
    EXPECT_DEATH(PtUtilMakeHeroKey(0xFFFF, 1), "playerId < 0xFFFF");
    EXPECT_DEATH(PtUtilMakeHeroKey(1, 0xFFFF), "heroAgentId < 0xFFFF");
}

TEST_F(PartyTest, EntryStylesFollowTheRosterStyles) {
    const struct {
        uint32_t styles, expected;
    } cases[] = {
        {0, 0x468000},
        {ROSTER_STYLE_LISTED_AGENTS_ONLY, 0x469000},
        {ROSTER_STYLE_ENTRY_VARIANT, 0x568000},
        {ROSTER_STYLE_DIM_NAME, 0x668000},
        {0x7000, 0x769000},
    };
    for (const auto& c : cases) {
        const uint32_t frame = FrameCreate(m_parent, c.styles, 9, nullptr, 0, nullptr);
        EXPECT_EQ(PtUtilGetEntryStyle(frame), c.expected) << std::hex << c.styles;
        FrameDestroy(frame);
    }
}

// Two players, a hero and two henchmen make 5, or 3 without the henchmen. Setting the party value
// to 2 then raises both sizes by 2, to 7 and 5.
TEST_F(PartyTest, SizesCountPlayersHeroesHenchmenAndThePartyValue) {
    Build(5, {3, 4}, true);
    PartyCliOnHeroAdd(5, 3, 30, 1, 0);
    PartyCliOnHenchmanAdd(5, 40, u"Tess", 0, 0);
    PartyCliOnHenchmanAdd(5, 41, u"Orr", 0, 0);
    EXPECT_EQ(PtUtilGetPartySize(0), 5u);
    EXPECT_EQ(PtUtilGetPartySizeNoHenchmen(0), 3u);
    PartyCliFind(0)->value = 2; // what 473 announces
    EXPECT_EQ(PtUtilGetPartySize(0), 7u);
    EXPECT_EQ(PtUtilGetPartySizeNoHenchmen(0), 5u);
    EXPECT_EQ(PtUtilGetPartySize(99), 0u); // a party the client does not know
}

// Each case describes the row it needs and takes a mission from the real table that fits, so no
// mission id is fixed here. The mask 0x1080000 joins bits 19 and 24, so those rows have neither
// restriction.
TEST_F(PartyTest, MissionRulesReadTheCurrentMissionsRow) {
    const uint32_t type = CONST_MISSION_WORD_TYPE, flags = CONST_MISSION_WORD_FLAGS;
    const struct {
        const char* name;
        std::function<bool(const uint32_t*)> row;
        uint32_t map, forming, enter, outpost;
    } cases[] = {
        {"type 0 forming",
         [&](const uint32_t* w) { return w[type] == 0 && !(w[flags] & 0x1080000); },
         MISSION_MAP_OUTPOST, 1, 1, 0},
        {"type 4 outpost",
         [&](const uint32_t* w) { return w[type] == 4 && !(w[flags] & 0x1080000); },
         MISSION_MAP_OUTPOST, 1, 1, 1},
        {"type 4 game map",
         [&](const uint32_t* w) { return w[type] == 4 && !(w[flags] & 0x1080000); },
         MISSION_MAP_GAME, 1, 1, 0},
        {"type 2 without the enter button",
         [&](const uint32_t* w) { return w[type] == 2 && !(w[flags] & 0x80000); },
         MISSION_MAP_OUTPOST, 1, 0, 0},
        {"flag bit 19 forbids forming",
         [&](const uint32_t* w) {
             return w[type] == 0 && (w[flags] & 0x80000) && !(w[flags] & 0x1000000);
         },
         MISSION_MAP_OUTPOST, 0, 1, 0},
        {"flag bit 24 takes the enter button",
         [&](const uint32_t* w) {
             return w[type] == 0 && (w[flags] & 0x1000000) && !(w[flags] & 0x80000);
         },
         MISSION_MAP_OUTPOST, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t mission = gmtestkit::MissionWhere(c.row);
        // A result of MISSIONS or more means that no row fits; the assertion ends the test before
        // the id is used.
        ASSERT_LT(mission, MISSIONS) << "the mission table has no such row";
        Place(c.map, mission);
        EXPECT_EQ(PtUtilPartyFormingAllowed(), c.forming);
        EXPECT_EQ(PtUtilHasEnterButton(), c.enter);
        EXPECT_EQ(PtUtilIsMissionOutpost(), c.outpost);
        EXPECT_EQ(PtUtilGetMaxPartySize(),
                  ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_PARTY_MAX]);
    }
}

TEST_F(PartyTest, LeaderNameOfAPartyWithoutPlayersIsText704) {
    // A party the server built empty: no leader to name, and no fatal assertion for it.
    PartyCliOnBuildBegin(8);
    PartyCliOnBuildEnd(8);
    EXPECT_EQ(PtUtilGetLeaderName(8), std::u16string(TextEncode(704)));
    CharCliPlayerSetName(4, u"Ana");
    Build(9, {4});
    EXPECT_EQ(PtUtilGetLeaderName(9), std::u16string(CharCliPlayerGetName(4)));
}

} // namespace

} // namespace ptutil_test
