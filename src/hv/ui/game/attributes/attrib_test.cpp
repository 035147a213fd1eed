// The attribute list, its buttons, level displays and tooltip; the character sheet's window,
// pages and rows; the titles page's order, rows and tooltip.
#include "hv/ui/game/attributes/attribapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/dialog/gmcharstat.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace attribtest {

using gmtestkit::GmViewTest;

// AGENT owns the attributes in these tests and PROFESSION decides which ones it has.
// MAP_EXPLORABLE serves as a map that is no outpost, where lowering is refused unless the mission
// state allows it.
constexpr uint32_t AGENT = 40;
constexpr uint32_t PROFESSION = 1;
constexpr uint32_t MAP_EXPLORABLE = 1;

std::u16string Coded(uint32_t text) {
    std::u16string coded;
    CtlTextGetCodedText(text, &coded);
    return coded;
}

// The counterpart of Coded for markup texts: the control is asked by message and writes the coded
// text into the string passed as the out argument.
std::u16string CodedMl(uint32_t text) {
    std::u16string coded;
    FrameSendMsg(text, CTL_TEXTML_MSG_GET_CODED, nullptr, &coded);
    return coded;
}

// The codes of a frame list's items in list order; hidden ones as -1 - code.
std::vector<int32_t> Items(uint32_t list) {
    // A hidden code c is stored as -1 - c, so hidden 0 becomes -1 and cannot be mistaken for shown
    // 0; hidden 3 becomes -4.
    std::vector<int32_t> items;
    uint32_t id = 0, code = 0;
    CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &id, &code);
    while (id) {
        items.push_back(FrameIsShown(id) ? int32_t(code) : -1 - int32_t(code));
        const uint32_t at = code;
        // The id is cleared before each search, so a search that finds nothing leaves 0 and ends
        // the loop. The search continues from the code just read, which is why that code is copied
        // before the call overwrites it.
        id = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, at, &id, &code);
    }
    return items;
}

// The common ground of all tests here: player 3 in an outpost, and an agent with a profession
// whose attributes are read back from the character client. Tests use the first of them as
// m_attribute and change the mission context directly when they need another place.
class Attrib : public GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        MissionCliContext& mission = *MissionCliGetContext();
        mission.map = MISSION_MAP_OUTPOST;
        mission.playerId = 3;
        CharCliAttribStateAdd(AGENT, 5, 20);
        CharCliProfessionSet(AGENT, PROFESSION, 0, 0);
        // The attributes are taken from the client and not written down here, so the tests hold
        // for whatever the profession has. Their enumeration order is also the row order that the
        // list test expects.
        uint32_t iterator = 0;
        while (const CharCliAttribEntry* entry = CharCliAttribEnum(AGENT, &iterator))
            m_visible.push_back(entry->attribute);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unset m_attribute.
        ASSERT_GE(m_visible.size(), 2u) << "the profession shows no attributes";
        m_attribute = m_visible[0];
        // The last page outlives its window, so it is reset here; otherwise the page chosen in one
        // test would decide what the next test's sheet opens on.
        AttribSetLastPageForTest(ATTRIB_PAGE_FACTIONS);
    }
    void TearDown() override {
        // Takes back the controls the sheet tests install, so that they do not stay in place for
        // tests that expect none.
        AttribServicesInstall(nullptr);
        GmViewTest::TearDown();
    }
    uint32_t MakeList(uint32_t agent) {
        // The list is created without an agent and told it by message afterwards, the same message
        // a later change of agent would use. Agent 0 gives a list with no rows.
        const uint32_t list = FrameCreate(MakeParent(), 0, 1, AttribListProc, 0, nullptr);
        FrameSendMsg(list, ATTRIB_LIST_MSG_AGENT, reinterpret_cast<const void*>(uintptr_t(agent)),
                     nullptr);
        return list;
    }
    // The rows do not hang on the list control itself: its view child scrolls a page, and that
    // page is the frame list which Items and the item lookups need.
    static uint32_t Rows(uint32_t list) {
        return CtlViewGetPage(FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW));
    }
    std::vector<int32_t> VisibleCodes() const {
        return std::vector<int32_t>(m_visible.begin(), m_visible.end());
    }

    std::vector<uint32_t> m_visible;
    uint32_t m_attribute = 0;
};

TEST_F(Attrib, TooltipSectionsByStyle) {
    // The third argument is the level bought with points, the fourth the level in effect. Costs
    // and the raise and lower texts go by the 3; the 5 appears only in the level text.
    CharCliAttribSet(AGENT, m_attribute, 3, 5);
    // A copy, so the refund used in the expected text below stays as it was at level 3. The next
    // cost is pinned to 4 because the texts below are built on that number.
    const CharCliAttribEntry entry = *CharCliAgentGetAttribute(AGENT, m_attribute);
    ASSERT_EQ(entry.nextCost, 4);
    const std::u16string name = TextEncode(ConstAttribGetName(m_attribute));
    const std::u16string level = TextEncodeParams(708, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NUM1 + 1, 5u,
                                                  TEXT_PARAM_CODED1, name.c_str(), 0);
    // The numbers read: 4 points, from level 3, to level 4. The lowering text below is built alike
    // from the refund, level 3 and level 2.
    const std::u16string raise =
        TextEncodeParams(711, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_NUM1 + 1, 3u, TEXT_PARAM_NUM1 + 2, 4u,
                         TEXT_PARAM_CODED1, name.c_str(), 0);
    const std::u16string lower =
        TextEncodeParams(709, TEXT_PARAM_NUM1, uint32_t(entry.refundCost), TEXT_PARAM_NUM1 + 1, 3u,
                         TEXT_PARAM_NUM1 + 2, 2u, TEXT_PARAM_CODED1, name.c_str(), 0);
    const std::u16string breaks = std::u16string(TextEncode(2)) + TextEncode(2);
    EXPECT_EQ(GmTipCharAttribText(AGENT, m_attribute, ATTRIB_TIP_LEVEL | ATTRIB_TIP_RAISE),
              level + breaks + raise)
        << "level and raise, two breaks apart; points enough for the raise";
    // With no style bits the tip is the name and the description, parted by a single break, where
    // the level and raise sections above have two between them.
    EXPECT_EQ(GmTipCharAttribText(AGENT, m_attribute, 0),
              name + TextEncode(2) + TextEncode(ConstAttribGetDescription(m_attribute)));
    EXPECT_EQ(GmTipCharAttribText(AGENT, m_attribute, ATTRIB_TIP_LOWER), lower) << "in an outpost";

    // One point against a cost of 4 leaves 4 - 1 = 3 missing, the number in the extra text. It
    // follows the raise text directly, with no break.
    CharCliAttribSetPointsAvail(AGENT, 1);
    MissionCliGetContext()->map = MAP_EXPLORABLE;
    EXPECT_EQ(GmTipCharAttribText(AGENT, m_attribute, ATTRIB_TIP_RAISE),
              raise +
                  TextEncodeParams(712, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NUM1, 3u, 0))
        << "three points missing";
    EXPECT_EQ(GmTipCharAttribText(AGENT, m_attribute, ATTRIB_TIP_LOWER), lower + TextEncode(710))
        << "no lowering outside outposts";
    // The map is still the explorable one, so the refusal can vanish only because of this state
    // flag.
    MissionCliGetContext()->stateFlags |= MISSION_STATE_ALT_CONTENT;
    EXPECT_EQ(GmTipCharAttribText(AGENT, m_attribute, ATTRIB_TIP_LOWER), lower)
        << "the mission state allows lowering";
    // CHAR_ATTRIBS is the first number past the valid range. The pattern is a regular expression
    // matched against the failed check's output, hence the escaped parentheses.
    EXPECT_DEATH(GmTipCharAttribText(AGENT, CHAR_ATTRIBS, 0),
                 "m_attrib < \\(unsigned\\)CHAR_ATTRIBS");
}

TEST_F(Attrib, ListBuildsFollowsAndKeepsItsRows) {
    const uint32_t empty = MakeList(0);
    EXPECT_TRUE(Items(Rows(empty)).empty()) << "no agent, no rows";

    const uint32_t list = MakeList(AGENT);
    EXPECT_EQ(Items(Rows(list)), VisibleCodes());
    // The row's frame id is remembered: if telling the list the same agent again rebuilt its rows,
    // the id found afterwards would differ.
    const uint32_t row = CtlFrameListGetItemFrameId(Rows(list), m_attribute);
    FrameSendMsg(list, ATTRIB_LIST_MSG_AGENT, reinterpret_cast<const void*>(uintptr_t(AGENT)),
                 nullptr);
    EXPECT_EQ(CtlFrameListGetItemFrameId(Rows(list), m_attribute), row) << "the same agent rebuilt";
    const std::pair<uint32_t, const char16_t*> named[] = {{ATTRIB_ITEM_DEC, u"BtnDec"},
                                                          {ATTRIB_ITEM_INC, u"BtnInc"},
                                                          {ATTRIB_ITEM_LEVEL, u"Level"},
                                                          {ATTRIB_ITEM_NAME, u"Name"}};
    for (const auto& [code, name] : named)
        EXPECT_TRUE(FrameIsNamed(FrameGetChild(row, code), name)) << "a row lacks its named child";

    // The server removes an attribute, then sends it again, twice.
    const uint32_t removed[2] = {AGENT, m_attribute};
    // Sent by hand as {agent, attribute}, so the list hears of a removal without the client being
    // asked for one. Of the two sets that follow, the first has to bring the row back and the
    // second has to find it there.
    FrameBroadcastMsg(UI_MSG_CHAR_ATTRIB_REMOVED, removed, nullptr);
    EXPECT_EQ(CtlFrameListGetItemFrameId(Rows(list), m_attribute), 0u);
    CharCliAttribSet(AGENT, m_attribute, 1, 1);
    CharCliAttribSet(AGENT, m_attribute, 2, 2);
    std::vector<int32_t> items = Items(Rows(list));
    // Hidden rows have negative numbers in Items, so a count of 1 says both that the row is there
    // once and that it is shown.
    EXPECT_EQ(std::count(items.begin(), items.end(), int32_t(m_attribute)), 1)
        << "a second record added a second row";
    // A row needs the create parameter that tells it what to show; creating one with 0 stops at
    // the check.
    EXPECT_DEATH(FrameCreate(list, 0, 9, AttribListItemProc, 0, nullptr), "msg.createParam");
}

TEST_F(Attrib, ButtonsShowAndEnableByCostPointsAndPlace) {
    const uint32_t list = MakeList(AGENT);
    const uint32_t row = CtlFrameListGetItemFrameId(Rows(list), m_attribute);
    // Each button is child 0 of a holder within the row. It is looked up anew at every use, so the
    // checks do not depend on the button frame staying the same.
    auto button = [&](uint32_t code) { return FrameGetChild(FrameGetChild(row, code), 0); };
    // The cases show four separate rules: lowering is shown above level 0 and enabled by place or
    // state; raising is shown below level 12 and enabled by points. At level 5 the next step costs
    // more than the 5 points given, while at level 0 it costs 1.
    struct Case {
        const char* what;
        uint32_t map, state, level, points;
        bool decShown, decEnabled, incShown, incEnabled;
    } cases[] = {
        {"level 0 in an outpost", MISSION_MAP_OUTPOST, 0, 0, 5, false, true, true, true},
        {"level 12: no raise", MISSION_MAP_OUTPOST, 0, 12, 50, true, true, false, false},
        {"points short of the cost", MISSION_MAP_OUTPOST, 0, 5, 5, true, true, true, false},
        {"outside an outpost", MAP_EXPLORABLE, 0, 3, 50, true, false, true, true},
        {"outside, the state allows", MAP_EXPLORABLE, MISSION_STATE_ALT_CONTENT, 3, 50, true, true,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Map and state are plain writes to the context that tell no one. They come before the
        // client calls, so that the update those calls cause already sees the new place.
        MissionCliGetContext()->map = c.map;
        MissionCliGetContext()->stateFlags = c.state;
        CharCliAttribSetPointsAvail(AGENT, c.points);
        CharCliAttribSet(AGENT, m_attribute, c.level, c.level);
        EXPECT_EQ(FrameIsShown(button(ATTRIB_ITEM_DEC)) != 0, c.decShown);
        EXPECT_EQ(FrameIsEnabled(button(ATTRIB_ITEM_DEC)) != 0, c.decEnabled);
        EXPECT_EQ(FrameIsShown(button(ATTRIB_ITEM_INC)) != 0, c.incShown);
        EXPECT_EQ(FrameIsEnabled(button(ATTRIB_ITEM_INC)) != 0, c.incEnabled);
    }
    // A mission that forbids raising, outside its outpost.
    const uint32_t locked = gmtestkit::MissionWhere(
        [](const uint32_t* words) { return (words[4] & ATTRIB_MISSION_FLAG_NO_RAISE) != 0; });
    // Guards the search: a result outside the table would mean that no mission has the flag, and
    // the checks below would then prove nothing.
    ASSERT_LT(locked, MISSIONS);
    // Map, state, points and level are still those of the last case, where raising was enabled.
    // The mission's flag is therefore the one thing that can disable the button, which must stay
    // shown.
    MissionCliGetContext()->missionId = locked;
    CharCliAttribSet(AGENT, m_attribute, 3, 3);
    EXPECT_TRUE(FrameIsShown(button(ATTRIB_ITEM_INC)));
    EXPECT_FALSE(FrameIsEnabled(button(ATTRIB_ITEM_INC)));
}

TEST_F(Attrib, ClicksRaiseAndLowerThroughTheCharacterClient) {
    const uint32_t list = MakeList(AGENT);
    const uint32_t row = CtlFrameListGetItemFrameId(Rows(list), m_attribute);
    CharCliAttribSetPointsAvail(AGENT, 3);
    // The click has to reach the client, which sends request 13 and changes its own points and
    // level at once: 3 - 1 = 2 points and level 1 are expected before any server answer.
    CtlBtnClick(FrameGetChild(FrameGetChild(row, ATTRIB_ITEM_INC), 0));
    const auto raised = SentCharWords(13);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0][0], AGENT);
    EXPECT_EQ(raised[0][2], m_attribute);
    EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 2u) << "level 0 to 1 costs one point";
    EXPECT_EQ(CharCliAgentGetAttribute(AGENT, m_attribute)->level, 1);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(FrameGetChild(row, ATTRIB_ITEM_DEC), 0)))
        << "the decrease button did not follow the new level";
    CtlBtnClick(FrameGetChild(FrameGetChild(row, ATTRIB_ITEM_DEC), 0));
    const auto lowered = SentCharWords(12);
    ASSERT_EQ(lowered.size(), 1u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 3u);
    // The server acknowledges both; without points the client refuses and nothing is sent.
    CharCliAttribModDone(AGENT, raised[0][1]);
    CharCliAttribModDone(AGENT, lowered[0][1]);
    CharCliAttribSetPointsAvail(AGENT, 0);
    CtlBtnClick(FrameGetChild(FrameGetChild(row, ATTRIB_ITEM_INC), 0));
    // This relies on the first raise request having been taken by the earlier read, so an empty
    // result means that the last click sent nothing.
    EXPECT_TRUE(SentCharWords(13).empty());
}

TEST_F(Attrib, LevelDisplayColoursItsValue) {
    // The first argument is the value shown, the second the level it is compared with: 2 against 3
    // is below, 4 against 3 above.
    EXPECT_EQ(AttribLevelColor(2, 3), ATTRIB_LEVEL_BELOW);
    EXPECT_EQ(AttribLevelColor(4, 3), ATTRIB_LEVEL_ABOVE);
    EXPECT_EQ(AttribLevelColor(3, 3), ATTRIB_LEVEL_EQUAL);
    const AttribTipCreate create = {AGENT, m_attribute};
    const uint32_t display = FrameCreate(MakeParent(), 0, 1, AttribLevelProc,
                                         reinterpret_cast<uintptr_t>(&create), nullptr);
    // A bought level of 2 with -3 in effect. The text is held at 0 but the colour still says
    // below, as either number lies under 2.
    CharCliAttribSet(AGENT, m_attribute, 2, uint32_t(-3));
    const uint32_t text = FrameGetChild(display, 0);
    EXPECT_EQ(Coded(text), std::u16string(TextEncodeParams(4, TEXT_PARAM_NUM1, 0u, 0)))
        << "a negative value shows as 0";
    uint32_t color = 0;
    FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, ATTRIB_LEVEL_BELOW);
}

// The sheet: a character with two professions, factions and an account record.
class Sheet : public Attrib {
protected:
    void SetUp() override {
        Attrib::SetUp();
        // Static, because the address is handed over and is still needed after SetUp has returned,
        // when the window creates its controls.
        static const AttribServices s_services = {GmAgentDollProc, GmCharStatProc};
        AttribServicesInstall(&s_services); // the game view's doll and statistic controls
    }
    uint32_t Open() {
        m_window = FrameCreate(MakeParent(), 0, 7, Attributes, 0, nullptr);
        return m_window;
    }
    uint32_t Pages() const { return FrameGetChild(m_window, ATTRIB_CHILD_PAGES); }
    uint32_t FactionList() const {
        const uint32_t page = CtlPageGetPageFrame(Pages(), ATTRIB_PAGE_FACTIONS);
        return CtlViewGetPage(FrameGetChild(page, 0));
    }
    static void SetStats(std::initializer_list<std::pair<uint32_t, uint32_t>> stats) {
        // Statistics not named are set to 0, so each call replaces the whole set. An empty list
        // clears it.
        uint32_t values[CHAR_STATS] = {};
        for (const auto& [stat, value] : stats)
            values[stat] = value;
        CharCliStatsSetAll(values);
    }
    uint32_t m_window = 0;
};

TEST_F(Sheet, PagesRememberTheLastOneChosen) {
    Open();
    EXPECT_EQ(CtlPageGetCurrent(Pages()), ATTRIB_PAGE_FACTIONS) << "the first opening";
    // The page control gives its page buttons the complement of the page number as their child
    // code, which keeps them apart from other children.
    CtlBtnClick(FrameGetChild(Pages(), ~uint32_t(ATTRIB_PAGE_TITLES)));
    ASSERT_EQ(CtlPageGetCurrent(Pages()), ATTRIB_PAGE_TITLES);
    EXPECT_EQ(AttribGetLastPage(), ATTRIB_PAGE_TITLES);
    FrameDestroy(m_window);
    Open();
    EXPECT_EQ(CtlPageGetCurrent(Pages()), ATTRIB_PAGE_TITLES) << "reopening lost the page";
}

TEST_F(Sheet, FactionRowsShowByLifetimeTotalsAndMissionKind) {
    SetStats({});
    Open();
    // Row 2 stands first and is shown; -1, -2 and -4 are the hidden rows 0, 1 and 3. They exist
    // from the start and are only shown or hidden later.
    EXPECT_EQ(Items(FactionList()), (std::vector<int32_t>{2, -1, -2, -4}))
        << "only the always-shown row, first";
    const uint32_t only = CtlFrameListGetItemFrameId(FactionList(), 2);
    EXPECT_EQ(FrameGetChild(only, ATTRIB_FACTION_CHILD_SEPARATOR), 0u)
        << "first and last: no separator";
    // A single statistic above 0 brings out all the rows, and their order stays as it was. Row 2
    // is then no longer the last one shown and gains its separator.
    SetStats({{4, 10}});
    FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(4)), nullptr);
    EXPECT_EQ(Items(FactionList()), (std::vector<int32_t>{2, 0, 1, 3}));
    EXPECT_NE(FrameGetChild(only, ATTRIB_FACTION_CHILD_SEPARATOR), 0u);
    EXPECT_EQ(
        FrameGetChild(CtlFrameListGetItemFrameId(FactionList(), 3), ATTRIB_FACTION_CHILD_SEPARATOR),
        0u)
        << "the last row keeps a separator";

    // The totals go back to 0 so that the mission kind alone can be the reason for showing every
    // row. Setting the mission id sends no event, so a statistic event is broadcast to make the
    // rows look again.
    SetStats({});
    const uint32_t allKinds =
        gmtestkit::MissionWhere([](const uint32_t* words) { return words[1] == 2; });
    ASSERT_LT(allKinds, MISSIONS);
    MissionCliGetContext()->missionId = allKinds;
    FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(2)), nullptr);
    EXPECT_EQ(Items(FactionList()), (std::vector<int32_t>{2, 0, 1, 3}))
        << "missions of kind 2 show all";
    EXPECT_DEATH(FrameCreate(MakeParent(), 0, 1, AttribFactionRowProc, ATTRIB_FACTIONS, nullptr),
                 "m_charFaction < CHAR_FACTIONS");
}

TEST_F(Sheet, FactionBarAndExperienceFollowTheStatistics) {
    // Statistic 0 is the experience, 3 the current value on faction row 1's bar, and 9 the level
    // that picks the tooltip's text.
    SetStats({{0, 2500}, {3, 120}, {9, 5}});
    CharCliFactionSet(1, 5000);
    Open();
    const uint32_t bar =
        FrameGetChild(CtlFrameListGetItemFrameId(FactionList(), 1), ATTRIB_FACTION_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetValue(bar), 120u);
    EXPECT_EQ(CtlProgressGetMax(bar), 5000u);
    CharCliFactionSet(1, 6000);
    EXPECT_EQ(CtlProgressGetMax(bar), 6000u) << "the maximum's event";

    uint32_t start = 0, term = 0;
    // The bar covers the current step only: its value is counted from the step's start and its
    // maximum is the step's length. The tooltip instead gives what is left, term - 2500.
    CharCliExperienceGetSkillRange(2500, &start, &term);
    const uint32_t xp =
        FrameGetChild(FrameGetChild(m_window, ATTRIB_CHILD_EXPERIENCE), ATTRIB_XP_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetValue(xp), 2500 - start);
    EXPECT_EQ(CtlProgressGetMax(xp), term - start);
    EXPECT_EQ(AttribExperienceTipText(),
              std::u16string(TextEncodeParams(774, TEXT_PARAM_NUM1, term - 2500, 0)));
    SetStats({{0, 2500}, {9, 20}});
    EXPECT_EQ(AttribExperienceTipText(),
              std::u16string(TextEncodeParams(775, TEXT_PARAM_NUM1, term - 2500, 0)))
        << "from level 20 the other text";
    // Experience the step table cannot hold stays inside the last step.
    SetStats({{0, 0xFFFFFFF0}});
    // The null argument is statistic number 0, the experience. The exact step is left open here;
    // what matters is that the value does not pass the maximum.
    FrameBroadcastMsg(UI_MSG_CHAR_STAT, nullptr, nullptr);
    EXPECT_LE(CtlProgressGetValue(xp), CtlProgressGetMax(xp));
}

TEST_F(Sheet, ProfessionLineAndAccountPage) {
    EXPECT_TRUE(AttribProfessionLine(0).empty());
    CharCliContext& chars = CharCliCtx();
    // Player ids index this table, so it must reach to 4 entries before entry 3 can be tied to the
    // agent. The controlled agent is then found through the controlled player's id.
    chars.players.resize(4);
    chars.players[3].agent = AGENT;
    chars.controlledPlayerId = 3;
    ASSERT_EQ(CharCliAgentGetControlled(), AGENT);
    // Set before the window opens, so the line must read the professions when it is created. The
    // later calls change them while it is open and must arrive as events; a second profession of 0
    // means none.
    AvCharEffectDouble(AGENT, 3, 0);
    Open();
    const uint32_t line = FrameGetChild(m_window, ATTRIB_CHILD_PROFESSION);
    const std::u16string third = TextEncode(ConstCharGetProfessionName(3));
    EXPECT_EQ(Coded(line), third) << "a primary profession alone";
    AvCharEffectDouble(AGENT, 3, 5);
    const std::u16string fifth = TextEncode(ConstCharGetProfessionName(5));
    EXPECT_EQ(Coded(line),
              std::u16string(TextEncodeParams(767, TEXT_PARAM_CODED1, third.c_str(),
                                              TEXT_PARAM_CODED1 + 1, fifth.c_str(), 0)));
    AvCharEffectDouble(AGENT + 1, 2, 0);
    EXPECT_EQ(Coded(line),
              std::u16string(TextEncodeParams(767, TEXT_PARAM_CODED1, third.c_str(),
                                              TEXT_PARAM_CODED1 + 1, fifth.c_str(), 0)))
        << "another agent's professions changed the line";

    // The account page is itself the scrolling view, unlike the factions page, where the view is
    // child 0.
    const uint32_t accountView = CtlPageGetPageFrame(Pages(), ATTRIB_PAGE_ACCOUNT);
    const uint32_t account = CtlViewGetPage(accountView);
    ASSERT_TRUE(account);
    const uint32_t name = FrameGetChild(account, ATTRIB_ACCOUNT_CHILD_NAME);
    EXPECT_FALSE(FrameIsShown(name)) << "no account record, no name line";
    const uint32_t values[6] = {0, 0, 0, 0, 0, 0};
    CharCliAcctNameDataCreate(u"", values);
    EXPECT_FALSE(FrameIsShown(name)) << "an empty name";
    CharCliAcctNameDataSetName(u"Ayla");
    EXPECT_TRUE(FrameIsShown(name));
    EXPECT_EQ(CodedMl(name), std::u16string(TextEncodeParams(59947, TEXT_PARAM_STR1, u"Ayla", 0)));
}

// Titles: record words {flags, points, tier, tier start, next tier, next points, -, display tier}.
class Titles : public Attrib {
protected:
    void SetUp() override {
        Attrib::SetUp();
        // Tiers 1 and 2 are named by texts 901 and 902, which the tooltips below expect. Tier 0 is
        // the one whose title counts as having no rank, and tier 3 is used by the titles kept in
        // tenths.
        CharCliTitleTierSet(0, 0, 0, TextEncode(900));
        CharCliTitleTierSet(1, 0, 1, TextEncode(901));
        CharCliTitleTierSet(2, 0, 2, TextEncode(902));
        CharCliTitleTierSet(3, 1, 3, TextEncode(903));
    }
    static void Title(uint32_t title, std::initializer_list<uint32_t> words) {
        // Words left out stay 0, so a record written with six words has display tier 0. Text 951
        // is the one the tooltip fills with the next tier and its points.
        uint32_t w[CHAR_TITLE_WORDS] = {};
        std::copy(words.begin(), words.end(), w);
        CharCliTitleSet(title, w, TextEncode(950), TextEncode(951));
    }
    uint32_t MakePage() { return FrameCreate(MakeParent(), 0, 1, AttribTitlesProc, 0, nullptr); }
    static uint32_t List(uint32_t page) { return CtlViewGetPage(FrameGetChild(page, 0)); }
};

TEST_F(Titles, OrderHighestFirstThenGroupsRanksAndProgress) {
    Title(0, {0, 50, 1, 0, 2, 100, 0, 0});     // ranked, half way
    // Next points of 0xFFFFFFFF mean that there is no tier beyond this one, which puts the title
    // at the head of the list.
    Title(1, {0, 500, 2, 100, 3, 0xFFFFFFFF}); // highest tier
    Title(2, {1, 900, 3, 0, 3, 2000});         // ranked, kept in tenths
    Title(3, {0, 10, 0, 0, 1, 100});           // no rank
    Title(4, {0, 90, 1, 0, 2, 100, 0, 0});     // ranked, further along than 0
    Title(5, {0, 0, 1, 0, 2, 100});            // no points: not listed
    const uint32_t page = MakePage();
    // Title 1 has the highest tier; 4 comes before 0 with 90 of 100 against 50 of 100; the one in
    // tenths follows, then the one without rank. Title 5 has no points and is absent.
    EXPECT_EQ(Items(List(page)), (std::vector<int32_t>{1, 4, 0, 2, 3}));
    Title(5, {0, 95, 1, 0, 2, 100});
    EXPECT_EQ(Items(List(page)), (std::vector<int32_t>{1, 5, 4, 0, 2, 3}))
        << "a title reporting points joins at its place";
    Title(3, {0, 100, 2, 100, 3, 0xFFFFFFFF});
    EXPECT_EQ(Items(List(page))[0], 3) << "a title reaching its highest tier moves up";
    // Title 3 used to end the list and has moved to the front, so title 2 is last now. Its
    // separator has to go although its own record did not change.
    const uint32_t last = CtlFrameListGetItemFrameId(List(page), 2);
    EXPECT_EQ(FrameGetChild(last, ATTRIB_TITLE_CHILD_SEPARATOR), 0u)
        << "the last row has no separator";
}

TEST_F(Titles, RowsShowProgressAndTheToggleSendsRequests) {
    // Flag 1 means points in tenths: 1234 reads as 123.4. The bar is full at 1000, whatever the
    // 2000 in the record says. Title 8 is at tier 1 but may be displayed from tier 2 on.
    Title(7, {1, 1234, 3, 0, 3, 2000, 0, 0});
    Title(8, {0, 40, 1, 0, 2, 100, 0, 2});
    const uint32_t page = MakePage();
    const uint32_t tenths = CtlFrameListGetItemFrameId(List(page), 7);
    const uint32_t bar = FrameGetChild(tenths, ATTRIB_TITLE_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetMax(bar), 1000u);
    EXPECT_EQ(CtlProgressGetValue(bar), 1000u) << "full at 1000 and above";
    EXPECT_EQ(
        std::u16string(CharCliTitleFormatPoints(1, 1234)),
        std::u16string(TextEncodeParams(33145, TEXT_PARAM_NUM1, 123u, TEXT_PARAM_NUM1 + 1, 4u, 0)));

    const uint32_t below = CtlFrameListGetItemFrameId(List(page), 8);
    const uint32_t hidden = FrameGetChild(below, ATTRIB_TITLE_CHILD_TOGGLE);
    EXPECT_FALSE(FrameIsShown(hidden)) << "below its display tier";
    EXPECT_FALSE(FrameIsEnabled(hidden));

    const uint32_t toggle = FrameGetChild(tenths, ATTRIB_TITLE_CHILD_TOGGLE);
    CtlBtnClick(toggle);
    const auto shown = SentCharWords(86);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][0], 7u);
    // No server answer comes between the clicks, so the button's own checked state decides that
    // the second one sends the other request.
    CtlBtnClick(toggle);
    EXPECT_EQ(SentCharWords(87).size(), 1u) << "unchecking stops displaying";
}

TEST_F(Titles, TooltipNamesTheNextTierOrTheHighest) {
    Title(1, {0, 500, 2, 100, 3, 0xFFFFFFFF});
    const std::u16string name = TextEncode(ConstTitleGetClientData(1)->name);
    EXPECT_EQ(AttribTitleTipText(1),
              std::u16string(TextEncodeParams(27531, TEXT_PARAM_CODED1, TextEncode(902),
                                              TEXT_PARAM_CODED1 + 1, name.c_str(), 0)));
    // The tip names the next tier, 1, with the full 300 points it takes and not the 150 still
    // lacking. As tier 0 lies below display tier 2, a further section names that tier by text 902.
    Title(2, {0, 150, 0, 100, 1, 300, 0, 2});
    const std::u16string points = CharCliTitleFormatPoints(0, 300);
    std::u16string want =
        TextEncodeCodedIdParams(TextEncode(951), TEXT_PARAM_CODED1, TextEncode(901),
                                TEXT_PARAM_CODED1 + 1, points.c_str(), 0);
    want += TextEncode(7);
    want += TextEncodeParams(32619, TEXT_PARAM_CODED1, TextEncode(902), 0);
    EXPECT_EQ(AttribTitleTipText(2), want) << "below the display tier, with a tier start";
    // Tiers 0 to 3 are set up, so next tier 40 has no entry. The tip must still produce some text;
    // its wording is not fixed here.
    Title(3, {0, 150, 0, 0, 40, 300});
    EXPECT_FALSE(AttribTitleTipText(3).empty()) << "a next tier the table lacks";
}

} // namespace attribtest
