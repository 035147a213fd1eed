/*
 * Tests the recent lists, the type texts and the search address of the help guide. The list tests
 * share a fixture that empties the record first and counts the broadcasts the test kit captured,
 * so each step can check both the order of a list and whether listeners were told. Fixed sequences
 * pin the exact order and limits, and a seeded random run then checks the same rules over many
 * calls. The type text and address tests use no fixture, as those functions don't touch the
 * record.
 */
#include "hv/ui/game/core/gmhelpguide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/rand.h"
#include "base/services/url.h"
#include "hv/const/constcontent.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmhelpguide_test {

namespace {

class HelpGuideTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // The record is process-wide and may be left from an earlier test, and HelpGuideCreate
        // asserts that none exists. Clearing it afterwards gives each test empty lists.
        if (!HelpGuideExists())
            HelpGuideCreate();
        HelpGuideClear();
    }
    // Counts the broadcasts of one event since the last clear, then discards the captured
    // broadcasts of all ids. A second call right after the first therefore gives 0.
    static size_t Sent(uint32_t event) {
        size_t count = 0;
        for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
            count += b.id == event;
        gmtestkit::Broadcasts().clear();
        return count;
    }
    // Packs mission and map kind into one number for easy comparison: mission 10 is 100 on an
    // outpost and 101 on a game map.
    static std::vector<uint32_t> MissionIds() {
        std::vector<uint32_t> ids;
        for (const HelpGuideMission& m : HelpGuideGetMissions())
            ids.push_back(m.missionId * 10 + m.mapKind);
        return ids;
    }
};

TEST_F(HelpGuideTest, RecentMissionsKeepFiveNewestFirstAndBroadcastOnlyOnChange) {
    gmtestkit::Broadcasts().clear();
    HelpGuideAddMission(10, MISSION_MAP_OUTPOST);
    EXPECT_EQ(Sent(GM_EVENT_HELP_GUIDE_MISSIONS), 1u);
    HelpGuideAddMission(10, MISSION_MAP_OUTPOST);
    EXPECT_EQ(Sent(GM_EVENT_HELP_GUIDE_MISSIONS), 0u) << "already the newest";
    HelpGuideAddMission(10, MISSION_MAP_GAME); // the same mission on another map kind
    for (uint32_t id : {11u, 12u, 13u})
        HelpGuideAddMission(id, MISSION_MAP_GAME);
    // Mission 10 appears twice because the map kind is part of an entry's identity.
    EXPECT_EQ(MissionIds(), (std::vector<uint32_t>{131, 121, 111, 101, 100}));
    HelpGuideAddMission(10, MISSION_MAP_GAME); // further down: to the front
    EXPECT_EQ(MissionIds(), (std::vector<uint32_t>{101, 131, 121, 111, 100}));
    HelpGuideAddMission(14, MISSION_MAP_GAME); // a sixth: the oldest goes
    EXPECT_EQ(MissionIds(), (std::vector<uint32_t>{141, 101, 131, 121, 111}));
    // Six changes since the last count: mission 10 on a game map, missions 11, 12 and 13, the move
    // to the front, and mission 14.
    EXPECT_EQ(Sent(GM_EVENT_HELP_GUIDE_MISSIONS), 6u);
    // Ids from the server out of range, and a map kind that is neither, are dropped.
    HelpGuideAddMission(CONST_MISSIONS, MISSION_MAP_GAME);
    // The mission id is fine here, so only the map kind can cause the drop.
    HelpGuideAddMission(15, MISSION_MAP_NONE);
    EXPECT_EQ(MissionIds(), (std::vector<uint32_t>{141, 101, 131, 121, 111}));
    EXPECT_EQ(Sent(GM_EVENT_HELP_GUIDE_MISSIONS), 0u);
    HelpGuideClear();
    EXPECT_TRUE(HelpGuideGetMissions().empty());
}

TEST_F(HelpGuideTest, RecentSkillsKeepEighteenNewestFirst) {
    gmtestkit::Broadcasts().clear();
    for (uint32_t skill = 1; skill <= 19; ++skill)
        GmHelpGuideNoteSkill(skill);
    std::vector<uint32_t> want;
    for (uint32_t skill = 19; skill >= 2; --skill)
        want.push_back(skill);
    EXPECT_EQ(HelpGuideGetSkills(), want) << "the nineteenth drops skill 1";
    // Dropping the oldest and adding the newest is one change with one event, so 19 adds send 19.
    EXPECT_EQ(Sent(GM_EVENT_HELP_GUIDE_SKILLS), 19u);
    // Neither call changes the list: 19 is already the newest, and CONST_SKILLS is the first id
    // out of range.
    HelpGuideAddSkill(19);
    HelpGuideAddSkill(CONST_SKILLS);
    EXPECT_EQ(Sent(GM_EVENT_HELP_GUIDE_SKILLS), 0u);
    // Skill 5 is still held, so it moves to the front and the list stays at 18.
    HelpGuideAddSkill(5);
    EXPECT_EQ(HelpGuideGetSkills().front(), 5u);
    EXPECT_EQ(HelpGuideGetSkills().size(), HELP_GUIDE_RECENT_SKILLS);
}

TEST(HelpGuide, MissionTypeTextsByMapTypeAndKind) {
    // Stands for both the empty cells of the table and the types past its end. Types 20 and 21
    // have no row there, and type 20 on a game map takes the path without a log but gives the same
    // result.
    constexpr uint32_t N = HELP_GUIDE_NO_TYPE_TEXT;
    // {game map, outpost} per map-type code 0..21.
    const uint32_t table[][2] = {
        {70143, 70144}, {70150, 70151}, {70145, N},     {70146, N},     {N, 70147},
        {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149},
        {N, 70152},     {70153, 70154}, {70150, 70151}, {N, 70155},     {N, N},
        {N, 70142},     {70140, 70141}, {N, N},         {71286, N},     {N, 77604},
        {N, N},         {N, N},
    };
    for (uint32_t type = 0; type < std::size(table); ++type) {
        EXPECT_EQ(HelpGuideMissionTypeText(1, type, MISSION_MAP_GAME), table[type][0]) << type;
        EXPECT_EQ(HelpGuideMissionTypeText(1, type, MISSION_MAP_OUTPOST), table[type][1]) << type;
    }
    EXPECT_EQ(HelpGuideMissionTypeText(1, 0, MISSION_MAP_NONE), N) << "no map: neutral";
}

TEST(HelpGuide, SearchAddressesEncodeTheText) {
    char start[HELP_GUIDE_ADDRESS_CHARS] = {};
    // Nothing but the terminator counts as no search, so this takes the UrlGet branch that the
    // next lines call directly for comparison.
    HelpGuideSearchAddress(u"", start, HELP_GUIDE_ADDRESS_CHARS);
    char page[HELP_GUIDE_ADDRESS_CHARS] = {};
    UrlGet(HELP_GUIDE_WIKI_START, HELP_GUIDE_ADDRESS_CHARS, page);
    EXPECT_STREQ(start, page) << "an empty search opens the start page";
    char found[HELP_GUIDE_ADDRESS_CHARS] = {};
    HelpGuideSearchAddress(u"sword & shield \u00e9", found, HELP_GUIDE_ADDRESS_CHARS);
    const std::string address = found;
    EXPECT_STRNE(start, "");
    // Space as '+', '&' escaped, the rest as UTF-8 escapes.
    EXPECT_NE(address.find("?search=sword+%26+shield+%C3%A9"), std::string::npos) << address;
}

} // namespace

} // namespace gmhelpguide_test

namespace gmhelpguide_test {

namespace {

// Ids as the server might send them: the lists stay within their limits, hold only ids of the
// tables, never twice, and broadcast exactly when they changed.
TEST_F(HelpGuideTest, RandomIdsKeepTheListsSound) {
    // The fixed seed repeats the same number sequence on each run, so a failing round can be
    // reproduced.
    CRandom random(99);
    for (int round = 0; round < 2000; ++round) {
        gmtestkit::Broadcasts().clear();
        // The getters return copies, so these stay as they were while the add below changes the
        // record.
        const std::vector<HelpGuideMission> missionsBefore = HelpGuideGetMissions();
        const std::vector<uint32_t> skillsBefore = HelpGuideGetSkills();
        // Each round makes exactly one add. Seven of eight remainders pick a small id, so repeats
        // and moves to the front are common; the eighth passes a raw number that may lie outside
        // the table. The map kind runs over 0, 1 and 2, and 2 is neither an outpost nor a game
        // map.
        if (random.Next() % 2)
            HelpGuideAddMission(random.Next() % 8 ? random.Next() % 20 : random.Next(),
                                random.Next() % 3);
        else
            HelpGuideAddSkill(random.Next() % 8 ? random.Next() % 30 : random.Next());
        const std::vector<HelpGuideMission> missions = HelpGuideGetMissions();
        const std::vector<uint32_t> skills = HelpGuideGetSkills();
        ASSERT_LE(missions.size(), HELP_GUIDE_RECENT_MISSIONS);
        ASSERT_LE(skills.size(), HELP_GUIDE_RECENT_SKILLS);
        std::set<uint32_t> seen;
        for (const HelpGuideMission& m : missions) {
            ASSERT_LT(m.missionId, CONST_MISSIONS);
            ASSERT_LE(m.mapKind, MISSION_MAP_GAME);
            // With a map kind of 0 or 1, doubling the id keeps the keys apart: mission 7 on a game
            // map is 15, mission 8 on an outpost is 16.
            ASSERT_TRUE(seen.insert(m.missionId * 2 + m.mapKind).second) << "twice";
        }
        ASSERT_EQ(std::set<uint32_t>(skills.begin(), skills.end()).size(), skills.size());
        // The sizes are compared first because this form of std::equal reads as many elements from
        // the old list as the new one has. The lambda is needed as HelpGuideMission has no
        // equality operator.
        const bool changed =
            skills != skillsBefore || missions.size() != missionsBefore.size() ||
            !std::equal(missions.begin(), missions.end(), missionsBefore.begin(),
                        [](const HelpGuideMission& a, const HelpGuideMission& b) {
                            return a.missionId == b.missionId && a.mapKind == b.mapKind;
                        });
        size_t sent = 0;
        for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
            sent += b.id == GM_EVENT_HELP_GUIDE_MISSIONS || b.id == GM_EVENT_HELP_GUIDE_SKILLS;
        // One add touches one list, so a change means one event of either kind, and a dropped id
        // or a repeat of the newest means none.
        ASSERT_EQ(sent, changed ? 1u : 0u) << "round " << round;
    }
}

} // namespace

} // namespace gmhelpguide_test
