#include "hv/ui/uitravel.h"

#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctltest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/param/param.h"
#include "hv/pref/prefint.h"
#include "hv/ui/char/uichapi.h"

namespace uitravel_test {

namespace {

using namespace ctltest;

// What travel asked of the mission client and the party channel, in order.
struct Script {
    bool connected = false;
    uint32_t noGameTypeMission = 20; // a mission the game-type table has no entry for
    std::vector<std::string> calls;
};

Script& W() {
    static Script s_script;
    return s_script;
}

void Call(const std::string& line) {
    W().calls.push_back(line);
}

std::string N(int64_t value) {
    return std::to_string(value);
}

const UiTravelServices SCRIPTED = {
    [] { return W().connected; },
    [](const uint32_t key[4], uint32_t restart) {
        Call("174 " + N(key[0]) + " " + N(key[3]) + " " + N(restart));
    },
    [](const UiTravelDestination& d, uint32_t restart) {
        Call("175 " + N(d.mission) + " " + N(d.territory) + " " + N(d.district) + " " +
             N(int32_t(d.language)) + " " + N(restart));
    },
    [](uint32_t restart) { Call("176 " + N(restart)); },
    [](uint32_t mission, uint32_t) { return mission == W().noGameTypeMission ? GAME_TYPES : 4u; },
    [](uint32_t gameType, uint32_t mission, int32_t territory, uint32_t district,
       uint32_t language) {
        Call("redirect " + N(gameType) + " " + N(mission) + " " + N(territory) + " " + N(district) +
             " " + N(int32_t(language)));
    },
    [](uint32_t gameType, const uint8_t key[16]) {
        Call("by key " + N(gameType) + " " + N(key[0]) + " " + N(key[12]));
    },
    [](uint32_t) { Call("wait"); },
};

class UiTravel : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        PrefStateReset();
        PrefGetState().initialized = 1;
        W() = Script();
        UiTravelSetServicesForTest(&SCRIPTED);
        m_frame = MakeParent();
    }
    void TearDown() override {
        UiTravelSetServicesForTest(nullptr);
        ParamSetFlag(PARAM_FLAG_RESETMAP, 0);
        ControlTest::TearDown();
        PrefStateReset();
    }
    std::vector<std::string> Take() {
        std::vector<std::string> calls = W().calls;
        W().calls.clear();
        return calls;
    }
    // The server's stored summary of the character: its mission and district key.
    static std::vector<uint8_t> Summary(uint32_t mission, uint32_t keyWord) {
        UiCharSummary summary;
        UiCharSummaryInit(&summary);
        summary.mission = mission;
        summary.districtKey[0] = keyWord;
        TArray<uint8_t> bytes;
        UiCharSummaryWrite(summary, &bytes);
        return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    }
    int Enter(uint32_t mission, const uint8_t* key, const std::vector<uint8_t>& summary) {
        return UiGameEnterWorld(m_frame, mission, key, 1, uint32_t(summary.size()),
                                summary.empty() ? nullptr : summary.data());
    }
    uint32_t m_frame = 0;
};

TEST_F(UiTravel, ConnectedTravelGoesToTheGameServerWithoutAWait) {
    W().connected = true;
    const uint32_t key[4] = {9, 0, 0, 7};
    const UiTravelDestination destinations[] = {UiTravelByKey(key),
                                                UiTravelToDistrict(30, 2, 1, 3),
                                                {UI_TRAVEL_DEFAULT, {}, 877, 0, 0, 0},
                                                UiTravelNowhere()};
    for (const UiTravelDestination& d : destinations)
        UiGameTravel(m_frame, &d, 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"174 9 7 1", "175 30 3 2 1 1", "176 1"}));
}

TEST_F(UiTravel, WithoutAConnectionTravelWaitsOnTheLoginServer) {
    const uint32_t key[4] = {0x04030201, 0, 0, 0x0D};
    const UiTravelDestination byKey = UiTravelByKey(key);
    const UiTravelDestination byMission = UiTravelToDistrict(30, 2, 1, 3);
    const UiTravelDestination leave = {UI_TRAVEL_DEFAULT, {}, 877, 0, 0, 0};
    EXPECT_EQ(UiGameTravel(m_frame, &byKey, 1), 1);
    EXPECT_EQ(UiGameTravel(m_frame, &byMission, 1), 1);
    EXPECT_EQ(UiGameTravel(m_frame, &leave, 1), 1);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"wait", "by key 2 1 13", "wait", "redirect 4 30 3 2 1",
                                        "wait", "redirect 1 0 -3 0 -1"}));
    EXPECT_EQ(UiTravelGetLast().kind, UI_TRAVEL_DEFAULT);
    UiGameTravelAgain(m_frame);
    EXPECT_EQ(Take(), (std::vector<std::string>{"wait", "redirect 1 0 -3 0 -1"}));
}

TEST_F(UiTravel, AMissionWithoutAGameTypeIsRefusedBeforeAnyWait) {
    const UiTravelDestination d = UiTravelByMission(W().noGameTypeMission);
    EXPECT_EQ(UiGameTravel(m_frame, &d, 1), 0);
    EXPECT_TRUE(Take().empty()) << "no network wait that nothing would end";
}

TEST_F(UiTravel, EnteringTheWorldPicksTheFirstRuleThatApplies) {
    const uint8_t key[16] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t zero[16] = {};
    EXPECT_EQ(Enter(30, zero, Summary(40, 0)), 1);
    EXPECT_EQ(Enter(877, key, Summary(40, 0)), 1);
    EXPECT_EQ(Enter(877, zero, Summary(40, 6)), 1);
    EXPECT_EQ(Enter(877, zero, {}), 1);
    EXPECT_EQ(Enter(877, zero, Summary(900, 0)), 1) << "a stored mission past the table";
    ParamSetFlag(PARAM_FLAG_RESETMAP, 1);
    EXPECT_EQ(Enter(877, zero, Summary(40, 6)), 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"wait", "redirect 4 30 -3 0 -1", // the map
                                                "wait", "by key 2 5 0",          // the key
                                                "wait", "by key 2 6 0",          // the stored key
                                                "wait", "redirect 4 0 -3 0 -1",  // unknown
                                                "wait", "redirect 4 0 -3 0 -1", "wait",
                                                "redirect 4 0 -3 0 -1"})) // resetmap
        << "resetmap wins over the stored summary";
}

TEST_F(UiTravel, AStoredMissionGoesToThePreferredDistrictOnlyWhereTheAccountMayEnter) {
    const uint8_t zero[16] = {};
    const struct {
        int32_t preferred;
        std::string expected;
    } cases[] = {{-2, "redirect 4 40 -2 0 "}, {5, "redirect 4 40 -3 0 -1"}};
    for (const auto& c : cases) {
        PrefGetState().values[PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_1] = uint32_t(c.preferred);
        Enter(877, zero, Summary(40, 0));
        const std::vector<std::string> calls = Take();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].rfind(c.expected, 0), 0u)
            << calls[1] << " for territory " << c.preferred;
    }
}

// The own character and the world as the summary report reads them.
struct World {
    bool composite = true;
    uint32_t appearance = 0x1234;
    uint32_t mission = 877;
    uint32_t district = 3;
    uint32_t mapKind = 0;
    uint32_t missionType = 2;
    bool ownHall = false;
    uint32_t level = 7;
    std::vector<std::vector<uint8_t>> sent;
};

World& V() {
    static World s_world;
    return s_world;
}

const UiSummaryServices SCRIPTED_WORLD = {
    [](CompositeSummary* look) {
        *look = {};
        look->words[0] = V().appearance;
        return V().composite ? 1 : 0;
    },
    [] { return V().mission; },
    [] { return V().district; },
    [] { return V().mapKind; },
    [] { return V().missionType; },
    [](uint32_t key[4]) {
        if (V().ownHall)
            key[0] = 0xABCD;
        return V().ownHall;
    },
    [](uint32_t* secondary, uint32_t* level) {
        *secondary = 2;
        *level = V().level;
    },
    [] { return 0u; },
    [] { return true; },
    [](uint32_t count, const uint8_t* bytes) { V().sent.emplace_back(bytes, bytes + count); },
};

class UiTravelSummary : public UiTravel {
protected:
    void SetUp() override {
        UiTravel::SetUp();
        V() = World();
        UiTravelResetForTest();
        UiTravelSetSummaryServicesForTest(&SCRIPTED_WORLD);
    }
    void TearDown() override {
        UiTravelSetSummaryServicesForTest(nullptr);
        UiTravelResetForTest();
        UiTravel::TearDown();
    }
    // What the server would store: the last report, read back as the select screen reads it.
    UiCharSummary Stored() {
        EXPECT_FALSE(V().sent.empty());
        UiCharSummary summary;
        UiCharSummaryInit(&summary);
        int update = 0;
        if (!V().sent.empty())
            UiCharSummarySet(&summary, uint32_t(V().sent.back().size()), V().sent.back().data(),
                             &update);
        return summary;
    }
};

TEST_F(UiTravelSummary, AReportSendsTheLookAndPlaceOnlyWhenEitherChanged) {
    EXPECT_EQ(UiGameReportSummary(30, 2, 0), 1);
    ASSERT_EQ(V().sent.size(), 1u);
    EXPECT_LE(V().sent[0].size(), 64u);
    UiCharSummary stored = Stored();
    EXPECT_EQ(stored.appearance, 0x1234u);
    EXPECT_EQ(stored.mission, 30u);
    EXPECT_EQ(stored.district, 2u);
    EXPECT_EQ(stored.level, 7u);
    EXPECT_EQ(stored.secondary, 2u);
    EXPECT_EQ(stored.visibility, 1u);
    EXPECT_EQ(UiGameReportSummary(30, 2, 0), 0) << "nothing changed";
    EXPECT_EQ(V().sent.size(), 1u);
    V().level = 8;
    EXPECT_EQ(UiGameReportSummary(30, 2, 0), 1);
    EXPECT_EQ(Stored().level, 8u);
    V().composite = false;
    V().level = 9;
    EXPECT_EQ(UiGameReportSummary(30, 2, 0), 0) << "no own composite: nothing to report";
    EXPECT_EQ(V().sent.size(), 2u);
    V().composite = true;
    V().appearance = 11u << 20; // profession 11
    EXPECT_DEATH(UiGameReportSummary(30, 2, 0), "Character summary profession invalid");
}

TEST_F(UiTravelSummary, LeavingAMapReportsWhereTheMissionClientStands) {
    EXPECT_EQ(UiGameReportSummary(877, 2, 0), 0) << "no map loaded";
    EXPECT_TRUE(V().sent.empty());
    V().mission = 40;
    V().district = 5;
    EXPECT_EQ(UiGameReportSummary(877, 2, 0), 1);
    EXPECT_EQ(Stored().mission, 40u);
    EXPECT_EQ(Stored().district, 5u);
    // A map without a location keeps the last place but still reports the new look.
    V().mission = 41;
    V().mapKind = 1;
    V().appearance = 0x4321;
    EXPECT_EQ(UiGameReportSummary(877, 2, 0), 1);
    EXPECT_EQ(Stored().mission, 40u);
    EXPECT_EQ(Stored().appearance, 0x4321u);
    // The own guild's hall is kept by its key.
    V().mapKind = 0;
    V().missionType = 4;
    V().ownHall = true;
    EXPECT_EQ(UiGameReportSummary(877, 2, 0), 1);
    EXPECT_EQ(Stored().mission, 41u);
    EXPECT_EQ(Stored().districtKey[0], 0xABCDu);
}

} // namespace

} // namespace uitravel_test
