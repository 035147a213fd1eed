/*
 * Exercises the district selector control and its selection dialog against a made-up world instead
 * of live game state. The tests set the state behind W(), create a frame, and hand it a district
 * by message. User actions are imitated with notifications, and the control reads territories,
 * preferences and district counts back through FAKE_SOURCE. Results are checked in the drop lists
 * themselves and in two records: what the parent frame was notified of, and what was broadcast as
 * travel. The world and the source are shared by all tests, so the fixture resets both around each
 * one.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "hv/const/constmission.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uictldistrict_test {

namespace {

using namespace uictltest;

// Entry values as the compact list holds them: territory, language, kind, number.
constexpr uint32_t Entry(int32_t territory, uint32_t language, uint32_t kind, uint32_t number = 0) {
    // One byte of territory, one of language, four bits of kind and twelve of number. Entry(2, 3,
    // NUMBER, 2) gives 0x02033002, and territory -2 becomes the byte 0xFE, so Entry(-2, 0, ANY) is
    // 0xFE000000. Nothing is masked: a number above 0xFFF would spill into the kind.
    return uint32_t(uint8_t(int8_t(territory))) << 24 | language << 16 | kind << 12 | number;
}
constexpr uint32_t ANY = 0, NUMBER = 3;
// Compared as a whole value. In Entry's layout its kind bits are 2, so it can equal neither an ANY
// nor a NUMBER entry.
constexpr uint32_t OTHER = 0x07122000;

// The world as the selector sees it; every test sets what it needs.
struct World {
    int32_t home = 0;
    int32_t server = 0;
    int32_t primary = 0;
    UiDistrict map = {UI_DISTRICT_NO_MISSION, UI_DISTRICT_NO_TERRITORY, UI_DISTRICT_NO_LANGUAGE,
                      ~0u};
    std::map<unsigned, uint32_t> prefs;
    // Keyed by mission and territory, then by language. A missing outer key means the counts are
    // not known; a missing language under a present key means that language has zero districts.
    std::map<std::pair<uint32_t, int32_t>, std::map<uint32_t, uint32_t>> counts; // answered ones
    uint32_t age = 0;                                                            // of every answer
    // Every request for counts is logged in order and not answered; a test answers it with
    // CountsArrive.
    std::vector<std::pair<uint32_t, int32_t>> queries;
};

World& W() {
    static World s_world;
    return s_world;
}

// The callbacks are matched to the struct by position. Primary, server and home look alike, so
// swapping them would still compile and quietly feed the wrong territory. They capture nothing and
// reach the test's state through W().
const UiDistrictSource FAKE_SOURCE = {
    [](uint32_t mission, int32_t territory) {
        // Counts that never arrived report the largest possible age, so they can never pass as
        // fresh.
        return W().counts.count({mission, territory}) ? W().age : ~0u;
    },
    [](uint32_t mission, int32_t territory) {
        W().queries.push_back({mission, territory});
    },
    [](uint32_t mission, int32_t territory, uint32_t language, uint32_t* count) {
        auto it = W().counts.find({mission, territory});
        // Unknown counts return false and leave *count untouched. A known territory without the
        // language returns true with 0, which is a different answer.
        if (it == W().counts.end())
            return false;
        *count = it->second.count(language) ? it->second.at(language) : 0;
        return true;
    },
    [] { return W().primary; },
    [] { return W().server; },
    [] { return W().home; },
    [](UiDistrict* district) { *district = W().map; },
    [](unsigned pref) { return W().prefs.count(pref) ? W().prefs.at(pref) : 0u; },
};

// The first mission whose map-type code is (or is not) 19: only international districts.
uint32_t MissionOfType(bool internationalOnly) {
    // The search starts at 1, leaving out mission 0. MISSIONS comes back when nothing matches, so
    // callers must check the result before using it as a mission.
    for (uint32_t mission = 1; mission < MISSIONS; ++mission) {
        const bool only = ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_TYPE] == 19;
        if (only == internationalOnly)
            return mission;
    }
    return MISSIONS;
}

// One notification as the parent received it. A cancellation is stored with a zeroed district, so
// only its notifyId means anything.
struct Seen {
    uint32_t notifyId;
    UiDistrict district;
};

// Child ids used under a control: 0 is the drop list, 1 the selection dialog, 2 the travel
// confirmation.
class UiCtlDistrict : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // W() is a function static that outlives a test, so values left by the previous one have
        // to be cleared before any frame can read them.
        W() = World();
        UiCtlDistrictSetSource(&FAKE_SOURCE);
        m_mission = MissionOfType(false);
        ASSERT_LT(m_mission, MISSIONS);
        m_parent = MakeParent();
        T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
                return ~0u;
            const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
            // For these three, param1 is read as a pointer to a district. The district is copied
            // here, so the tests do not depend on the sender's storage after the notification
            // returns.
            if (n->notifyId == UI_DISTRICT_NOTIFY_CHOSEN ||
                n->notifyId == UI_DISTRICTDLG_NOTIFY_ACCEPTED ||
                n->notifyId == UI_DISTRICTDLG_NOTIFY_CHANGED)
                m_seen.push_back({n->notifyId, *reinterpret_cast<const UiDistrict*>(n->param1)});
            else if (n->notifyId == UI_DISTRICTDLG_NOTIFY_CANCELLED)
                m_seen.push_back({n->notifyId, {}});
            return ~0u;
        };
        m_listener = Make();
        // Travel is broadcast rather than notified to the parent, so a separate frame registers
        // for the message and its hook keeps the four words.
        FrameRegisterMsg(m_listener, UI_DISTRICT_MSG_TRAVEL);
        T().hooks[m_listener] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == UI_DISTRICT_MSG_TRAVEL) {
                const uint32_t* w = static_cast<const uint32_t*>(arg);
                m_travel.push_back({w[0], w[1], w[2], w[3]});
            }
            return ~0u;
        };
    }
    void TearDown() override {
        // The source is set without naming a control, so it is withdrawn here rather than left in
        // place for the next test.
        UiCtlDistrictSetSource(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t MakeControl(const UiDistrict& current, uint32_t styles = 0) {
        // Every control takes child id 1 under m_parent, so a test that makes several must destroy
        // one before creating the next. The district is given afterwards by message, not at
        // creation.
        const uint32_t id = FrameCreate(m_parent, styles, 1, UiCtlDistrictProc, 0, nullptr);
        FrameSendMsg(id, UI_DISTRICT_MSG_SET, &current, nullptr);
        return id;
    }
    static uint32_t List(uint32_t control) { return FrameGetChild(control, 0); }
    static std::vector<uint32_t> Values(uint32_t list) {
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }
    static uint32_t Selected(uint32_t list) {
        const uint32_t index = CtlDropListGetSelection(list);
        // No selection is reported as ~0u because 0 is a real value: Entry(0, 0, ANY) is 0.
        return index == CTL_DROPLIST_INDEX_NULL ? ~0u : CtlDropListGetItemValue(list, index);
    }
    static uint32_t IndexOf(uint32_t list, uint32_t value) {
        const std::vector<uint32_t> values = Values(list);
        for (uint32_t i = 0; i < values.size(); ++i) {
            if (values[i] == value)
                return i;
        }
        // A function returning a value cannot use a fatal assertion. The failure is recorded and
        // the test goes on with the first item, so later failures in the same test may be mere
        // consequences.
        ADD_FAILURE() << "no entry " << std::hex << value;
        return 0;
    }
    // What the user does: pick an item, or open the list.
    static void Choose(uint32_t list, uint32_t value) {
        const uint32_t index = IndexOf(list, value);
        // Two steps: the message moves the selection, with the index carried in the pointer
        // argument, and the notification then tells the owner about it as a user's pick would.
        FrameSendMsg(list, CTL_DROPLIST_MSG_SET_SELECTION,
                     reinterpret_cast<const void*>(uintptr_t(index)), nullptr);
        FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, index, 0);
    }
    // Sends the notification alone and never opens the list itself, so a list found open
    // afterwards was opened by its owner.
    static void OpenByUser(uint32_t list) { FrameNotify(list, CTL_DROPLIST_NOTIFY_OPENED, 0, 0); }
    void CountsArrive(uint32_t mission, int32_t territory, std::map<uint32_t, uint32_t> counts) {
        // The counts are stored before the broadcast, because the message names only the mission
        // and territory; whoever receives it has to fetch the numbers through the source.
        W().counts[{mission, territory}] = counts;
        const uint32_t words[2] = {mission, uint32_t(territory)};
        FrameBroadcastMsg(UI_DISTRICT_MSG_COUNTS, words, nullptr);
    }

    uint32_t m_mission = 0;
    uint32_t m_parent = 0;
    uint32_t m_listener = 0;
    std::vector<Seen> m_seen;
    std::vector<std::vector<uint32_t>> m_travel;
};

TEST_F(UiCtlDistrict, ListsTheEntriesOfTheCurrentDistrictAndWhereElseToGo) {
    const uint32_t m = m_mission;
    const uint32_t intl = MissionOfType(true);
    ASSERT_LT(intl, MISSIONS);
    struct Case {
        const char* name;
        UiDistrict current;
        int32_t home;
        int32_t primary;
        std::map<uint32_t, uint32_t> counts; // of the current territory; empty: not known
        std::map<unsigned, uint32_t> prefs;
        std::vector<uint32_t> entries;
        uint32_t selected;
    };
    // The expected order is the current language's entries, other languages of the territory,
    // districts elsewhere, then OTHER. In the first case number 5 is current and counts are
    // unknown, so the numbers are 1 and 5 with no 2 to 4 between. In the fourth, preference 6
    // supplies territory 2 and preference 5 language 3, giving Entry(2, 3, ANY).
    const Case cases[] = {
        {"counts unknown: any and 1, the current number above them, international, other",
         {m, 0, 0, 5},
         0,
         0,
         {},
         {},
         {Entry(0, 0, ANY), Entry(0, 0, NUMBER, 1), Entry(0, 0, NUMBER, 5), Entry(-2, 0, ANY),
          OTHER},
         Entry(0, 0, NUMBER, 5)},
        {"counts known: numbers up to the language's count",
         {m, 0, 0, 2},
         0,
         0,
         {{0, 3}},
         {},
         {Entry(0, 0, ANY), Entry(0, 0, NUMBER, 1), Entry(0, 0, NUMBER, 2), Entry(0, 0, NUMBER, 3),
          Entry(-2, 0, ANY), OTHER},
         Entry(0, 0, NUMBER, 2)},
        {"other languages of the territory: 0 and the interface's primary one",
         {m, 2, 3, 0},
         0,
         2,
         {},
         {},
         {Entry(2, 3, ANY), Entry(2, 3, NUMBER, 1), Entry(2, 0, ANY), Entry(2, 2, ANY),
          Entry(-2, 0, ANY), OTHER},
         Entry(2, 3, ANY)},
        {"international: the preferred territory and language",
         {m, -2, 0, 0},
         0,
         0,
         {},
         {{6, 2}, {5, 3}},
         {Entry(-2, 0, ANY), Entry(-2, 0, NUMBER, 1), Entry(2, 3, ANY), OTHER},
         Entry(-2, 0, ANY)},
        {"international: a preference that cannot be entered falls back to home",
         {m, -2, 0, 0},
         1,
         0,
         {},
         {{6, 6}, {5, 7}},
         {Entry(-2, 0, ANY), Entry(-2, 0, NUMBER, 1), Entry(1, 1, ANY), OTHER},
         Entry(-2, 0, ANY)},
        {"a territory with nowhere else to go",
         {m, 5, 7, 0},
         5,
         0,
         {},
         {},
         {Entry(5, 7, ANY), Entry(5, 7, NUMBER, 1)},
         Entry(5, 7, ANY)},
        {"an international-only map offers nothing elsewhere",
         {intl, 0, 0, 0},
         0,
         0,
         {},
         {},
         {Entry(0, 0, ANY), Entry(0, 0, NUMBER, 1)},
         Entry(0, 0, ANY)},
        {"an unknown territory from the server: only 'other', no assertion",
         {m, 9, 0, 1},
         0,
         0,
         {},
         {},
         {OTHER},
         OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W().home = c.home;
        W().primary = c.primary;
        W().prefs = c.prefs;
        W().counts.clear();
        // An empty map must not be stored: its key alone would make the source answer "known, zero
        // districts" instead of "not known".
        if (!c.counts.empty())
            W().counts[{c.current.mission, c.current.territory}] = c.counts;
        // The world is complete before the control exists, since the list is read straight after
        // the district is set, with no later message to refresh it.
        const uint32_t control = MakeControl(c.current);
        EXPECT_EQ(Values(List(control)), c.entries);
        EXPECT_EQ(Selected(List(control)), c.selected);
        // Frees child id 1 for the next case.
        FrameDestroy(control);
    }
}

// The control starts with no counts, so the first opening must ask. The rest walks through
// waiting, the answer, and both sides of the age limit.
TEST_F(UiCtlDistrict, AsksForCountsWhenOpenedAndKeepsThemFreshFor31Seconds) {
    const uint32_t control = MakeControl({m_mission, 0, 0, 0});
    const uint32_t list = List(control);
    ASSERT_TRUE(FrameIsEnabled(list));

    OpenByUser(list);
    ASSERT_EQ(W().queries.size(), 1u);
    EXPECT_FALSE(FrameIsEnabled(list)) << "the list waits for the counts";
    EXPECT_FALSE(CtlDropListIsOpen(list));

    CountsArrive(m_mission, 1, {{0, 4}}); // another territory's answer changes nothing
    EXPECT_FALSE(FrameIsEnabled(list));
    CountsArrive(m_mission, 0, {{0, 2}});
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list)) << "the list opens again with the counts";
    // Index 0 is "any" and index 1 is number 1, so index 2 exists only because the count of 2
    // arrived.
    EXPECT_EQ(Values(list)[2], Entry(0, 0, NUMBER, 2));
    // Closed by hand so that the next check for an open list cannot pass on the state left from
    // this one.
    CtlDropListClose(list);

    // Ages are in milliseconds: 30999 is the last fresh value and 31000 the first stale one.
    W().age = 30999;
    OpenByUser(list);
    EXPECT_EQ(W().queries.size(), 1u) << "fresh counts are not asked for again";
    EXPECT_TRUE(CtlDropListIsOpen(list));
    CtlDropListClose(list);

    // The old counts are still known to the source at this point, yet their age alone makes the
    // control ask and wait again.
    W().age = 31000;
    OpenByUser(list);
    EXPECT_EQ(W().queries.size(), 2u) << "stale counts are asked for again";
    EXPECT_FALSE(FrameIsEnabled(list));
}

TEST_F(UiCtlDistrict, ReportsAChoiceWithoutANumberWhenTheLanguageHasNoDistrict) {
    // The territory's counts are known, so language 0 gets a definite zero rather than "not
    // known".
    W().counts[{m_mission, 2}] = {{3, 2}}; // language 0 has none
    const uint32_t control = MakeControl({m_mission, 2, 3, 1});
    Choose(List(control), Entry(2, 3, NUMBER, 2));
    Choose(List(control), Entry(2, 0, ANY));
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].district.instance, 2u);
    EXPECT_EQ(m_seen[0].district.language, 3u);
    EXPECT_EQ(m_seen[1].district.language, 0u);
    EXPECT_EQ(m_seen[1].district.instance, 0u);
    // Without the travel style a choice goes only to the parent as a notification.
    EXPECT_TRUE(m_travel.empty());
}

TEST_F(UiCtlDistrict, TravelModeConfirmsThenBroadcastsAndWaitsForTheTravelToEnd) {
    // The player's map and the control's district are the same, so the first choice below matches
    // where the player already is and the second does not.
    W().map = {m_mission, 0, 0, 1};
    const uint32_t control = MakeControl(W().map, UI_DISTRICT_STYLE_TRAVEL);
    const uint32_t list = List(control);

    Choose(list, Entry(0, 0, NUMBER, 1));
    EXPECT_FALSE(FrameGetChild(control, 2)) << "the map the player is in needs no travel";

    Choose(list, Entry(-2, 0, ANY));
    const uint32_t confirmation = FrameGetChild(control, 2);
    ASSERT_TRUE(confirmation);
    EXPECT_FALSE(FrameIsEnabled(list));
    FrameNotify(confirmation, DLG_MSG_NOTIFY_BTN6, 0, 0);
    ASSERT_EQ(m_travel.size(), 1u);
    // The territory travels as a full 32-bit word, 0xFFFFFFFE for -2, not as the single byte used
    // in list entries.
    EXPECT_EQ(m_travel[0], (std::vector<uint32_t>{m_mission, uint32_t(-2), 0, 0}));
    // In travel mode the parent is not notified of the choice.
    EXPECT_TRUE(m_seen.empty());
    EXPECT_FALSE(FrameIsEnabled(list)) << "a travel is pending";

    const uint32_t entering[1] = {1};
    FrameBroadcastMsg(UI_MSG_PARTY_ENTERING, entering, nullptr);
    EXPECT_FALSE(FrameIsEnabled(list)) << "entering with a first word of 1 does not end the travel";
    const uint32_t done[1] = {0};
    FrameBroadcastMsg(UI_MSG_PARTY_ENTERING, done, nullptr);
    EXPECT_TRUE(FrameIsEnabled(list));
    // The fake map never moved, so the selection returns from the chosen international entry to
    // number 1.
    EXPECT_EQ(Selected(list), Entry(0, 0, NUMBER, 1))
        << "the list shows the current district again";
}

// Declining restores the list at once; unlike an accepted travel, no party message is needed to
// enable it.
TEST_F(UiCtlDistrict, DeclinedConfirmationShowsTheCurrentDistrictAgain) {
    W().map = {m_mission, 0, 0, 0};
    const uint32_t control = MakeControl(W().map, UI_DISTRICT_STYLE_TRAVEL);
    Choose(List(control), Entry(-2, 0, ANY));
    const uint32_t confirmation = FrameGetChild(control, 2);
    ASSERT_TRUE(confirmation);
    FrameNotify(confirmation, DLG_MSG_NOTIFY_BTN4, 0, 0);
    EXPECT_TRUE(m_travel.empty());
    EXPECT_TRUE(FrameIsEnabled(List(control)));
    EXPECT_EQ(Selected(List(control)), Entry(0, 0, ANY));
}

TEST_F(UiCtlDistrict, OtherOpensTheSelectionDialogWhichDisablesTheList) {
    const uint32_t control = MakeControl({m_mission, 0, 0, 0});
    Choose(List(control), OTHER);
    const uint32_t dialog = FrameGetChild(control, 1);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsEnabled(List(control)));
    // The dialog's child 1 cancels and its child 0 accepts; both are triggered by the same
    // notification value.
    FrameNotify(FrameGetChild(dialog, 1), 6, 0, 0); // cancel
    EXPECT_FALSE(FrameGetChild(control, 1)) << "the dialog destroys itself";
    EXPECT_TRUE(FrameIsEnabled(List(control)));
    // This dialog belongs to the control, so its cancellation arrives there, and the control
    // passes nothing on to the parent.
    EXPECT_TRUE(m_seen.empty());
}

// Creates the dialog directly under m_parent, so its own changed, accepted and cancelled
// notifications land in m_seen without a control in between. Its children 2, 3 and 4 are the
// number, language and region lists.
class UiCtlDistrictDlg : public UiCtlDistrict {
protected:
    uint32_t MakeDialog(const UiDistrict& district, uint32_t styles = 0x10) {
        const uint32_t id = FrameCreate(m_parent, styles, 5, UiCtlDistrictDlgProc, 0, nullptr);
        FrameSendMsg(id, UI_DISTRICT_MSG_SET, &district, nullptr);
        return id;
    }
};

// Region values are not territories: region 5 yields territory -2, and region 3 covers both
// territory 3 (language 6) and territory 4 (language 8). Number values are plain here, not packed
// entries, with 0 for "any".
TEST_F(UiCtlDistrictDlg, FillsRegionsLanguagesAndNumbersTheAccountMayEnter) {
    const uint32_t dialog = MakeDialog({m_mission, 3, 6, 4});
    EXPECT_TRUE(FrameTestStyles(dialog, FRAME_STYLE_POPUP));
    const uint32_t numbers = FrameGetChild(dialog, 2);
    const uint32_t languages = FrameGetChild(dialog, 3);
    const uint32_t regions = FrameGetChild(dialog, 4);
    EXPECT_EQ(Values(regions), (std::vector<uint32_t>{0, 4, 3, 5}))
        << "home 0 reaches no region 1 or 2";
    EXPECT_EQ(Selected(regions), 3u);
    EXPECT_EQ(Values(languages), (std::vector<uint32_t>{1, 6, 8}));
    EXPECT_EQ(Selected(languages), 6u);
    EXPECT_EQ(Values(numbers), (std::vector<uint32_t>{0, 1, 4}))
        << "no counts: any, 1 and the kept number";
    EXPECT_EQ(Selected(numbers), 4u);

    Choose(regions, 5);
    EXPECT_FALSE(FrameIsShown(languages)) << "the international region has one language";
    EXPECT_FALSE(FrameIsEnabled(languages));
    // Fatal on purpose, since back() on an empty vector is undefined.
    ASSERT_FALSE(m_seen.empty());
    EXPECT_EQ(m_seen.back().notifyId, UI_DISTRICTDLG_NOTIFY_CHANGED);
    EXPECT_EQ(m_seen.back().district.territory, -2);

    // Region 3 has to be chosen again first, because language 8 is offered there and the language
    // list is hidden for region 5.
    Choose(regions, 3);
    Choose(languages, 8);
    EXPECT_EQ(m_seen.back().district.territory, 4);
    FrameNotify(FrameGetChild(dialog, 0), 6, 0, 0); // accept
    EXPECT_EQ(m_seen.back().notifyId, UI_DISTRICTDLG_NOTIFY_ACCEPTED);
    EXPECT_EQ(m_seen.back().district.language, 8u);
    EXPECT_EQ(m_seen.back().district.mission, m_mission);
    EXPECT_FALSE(FrameGetChild(m_parent, 5)) << "the dialog destroys itself on accept";
}

// Territories come from the server: one with no region selects the first region offered,
// and the dialog accepts a complete district rather than stopping on an assertion.
TEST_F(UiCtlDistrictDlg, AnUnknownTerritoryFallsBackToTheFirstRegion) {
    // The server's territory is set to the unknown 9 as well, so it offers no usable region to
    // fall back on either.
    W().server = 9;
    const uint32_t dialog = MakeDialog({m_mission, 9, 0, 0});
    EXPECT_EQ(Selected(FrameGetChild(dialog, 4)), 0u);
    // Accepted without touching any list, so the reported territory 0 comes from the region the
    // dialog selected by itself, not from the 9 it was given.
    FrameNotify(FrameGetChild(dialog, 0), 6, 0, 0);
    ASSERT_FALSE(m_seen.empty());
    EXPECT_EQ(m_seen.back().notifyId, UI_DISTRICTDLG_NOTIFY_ACCEPTED);
    EXPECT_EQ(m_seen.back().district.territory, 0);
}

TEST_F(UiCtlDistrictDlg, AsksForCountsWhenTheNumberListOpens) {
    const uint32_t dialog = MakeDialog({m_mission, 0, 0, 0});
    const uint32_t numbers = FrameGetChild(dialog, 2);
    // Opening the number list alone triggers the request, and the region list is then checked to
    // be disabled too.
    OpenByUser(numbers);
    ASSERT_EQ(W().queries.size(), 1u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, 4))) << "every list waits for the counts";
    CountsArrive(m_mission, 0, {{0, 3}});
    EXPECT_EQ(Values(numbers), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(FrameIsEnabled(numbers));
    EXPECT_TRUE(CtlDropListIsOpen(numbers));
    // The age stays 0 throughout, so the second opening finds fresh counts and the query log must
    // not grow.
    CtlDropListClose(numbers);
    OpenByUser(numbers);
    EXPECT_EQ(W().queries.size(), 1u) << "fresh counts are used again";
}

} // namespace

} // namespace uictldistrict_test
