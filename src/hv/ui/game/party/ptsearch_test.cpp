/*
 * Drives the party search window from outside: listings and requests are injected as server
 * messages, rows and buttons are worked through control calls, and the tests read back button
 * states, row order, status text and sent messages. The fixture places the player in a suitable
 * outpost with a party of one and keeps the open window's frame id in m_dialog, which the reading
 * helpers need, so Open comes before them. What is injected before Open tests how the window is
 * built, and what is injected after it tests how the window updates. Tests that loop over cases
 * reset and rebuild the party for each case and close the window at its end, so that no case sees
 * the listings of the one before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/net/cli/netcli.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptsearch_test {

namespace {

constexpr uint32_t OWN_PARTY = 5;
constexpr uint32_t OWN_LISTING = 40;
// Also the default district of List, so a listing lies in the player's own district unless a test
// passes another one.
constexpr uint32_t DISTRICT = 7;
constexpr uint32_t HERO = 5;
constexpr uint32_t HENCHMAN = 60;

class SearchWindowTest : public pttest::PartyEventTest {
protected:
    void SetUp() override {
        pttest::PartyEventTest::SetUp();
        // The party built below has one member, so a limit of 4 or more leaves room to merge with
        // a listing of one. Type 4 is excluded because it turns the parties page off, which has a
        // test of its own.
        m_mission = gmtestkit::MissionWhere([](const uint32_t* w) {
            return w[CONST_MISSION_WORD_PARTY_MAX] >= 4 && w[CONST_MISSION_WORD_PLAYERS_MAX] != 1 &&
                   w[CONST_MISSION_WORD_TYPE] != 4 && !(w[CONST_MISSION_WORD_FLAGS] & 0x4000000);
        });
        // An index at or past MISSIONS ends the setup here, before Place is called with it.
        ASSERT_LT(m_mission, MISSIONS);
        Place(MISSION_MAP_OUTPOST, m_mission, 3);
        // District and language equal the defaults of List, so a plain listing counts as local and
        // is not hidden by the language filter.
        MissionCliGetContext()->districtNumber = DISTRICT;
        MissionCliGetContext()->districtLanguage = 0;
        Build(OWN_PARTY, {3}, true);
        // The merge cases rest on this size: 1 plus a listing of max members exceeds the limit,
        // while 1 plus 1 does not.
        ASSERT_EQ(PtUtilGetPartySizeNoHenchmen(0), 1u);
        // The remembered tab outlives the window, so it is put back to the parties page for each
        // test.
        PtSearchTab() = 0;
    }
    void TearDown() override {
        // The language test changes the territory. Resetting it here keeps the filter from hiding
        // rows in later tests, also when that test stops early.
        NetCliSetTerritory(0);
        pttest::PartyEventTest::TearDown();
    }
    // A listing as message 476 brings it.
    void List(uint32_t id, uint32_t kind, const char16_t* comment = u"", uint32_t members = 1,
              uint32_t district = DISTRICT, uint32_t language = 0, uint32_t order = 0) {
        // Without an order the search id takes its place, so List(21, 0) gets order 21 and rows of
        // equal rank stand by ascending id. The texts go in as pointers and have to live until
        // Inject returns.
        ASSERT_TRUE(
            m_game->Inject({PARTY_SRV_SEARCH_ENTRY, id, district, language, members, 0, kind, 0,
                            uintptr_t(comment), uintptr_t(u"Ann"), 1, 2, 20, order ? order : id}));
    }
    // Makes a listing the party's own. The tests bring the listing in with List first and name it
    // here afterwards.
    void Own(uint32_t id) { ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_OWN, id})); }
    // Creates the window and gives it a fixed size. Reading Sent at the end throws away what was
    // sent up to then, so a later check sees the messages of the test's own steps.
    uint32_t Open() {
        m_dialog = FrameCreate(m_parent, 0x20, 29, PartySearch, 0, u"PartySearch");
        FrameSetRect(m_dialog, {0, 0}, {900, 600});
        m_game->Sent();
        return m_dialog;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    // Takes the index of a list and returns the frame of its page: 0 for the parties, then the
    // PT_SEARCH_LIST values for heroes and henchmen.
    uint32_t Page(uint32_t list) const {
        return CtlPageGetPageFrame(Child(PT_SEARCH_PAGES), int32_t(list));
    }
    // Child 1 of the parties page is a view around a list whose items are the categories, with the
    // listing kind as item code.
    uint32_t Category(uint32_t kind) const {
        return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(Page(0), 1)), kind);
    }
    bool CategoryShown(uint32_t kind) const {
        return CtlFrameListIsItemShown(CtlViewGetPage(FrameGetChild(Page(0), 1)), kind) != 0;
    }
    // The listings of a category, top to bottom.
    std::vector<uint32_t> Rows(uint32_t kind) const {
        std::vector<uint32_t> codes;
        const uint32_t list = FrameGetChild(Category(kind), PT_SEARCH_CATEGORY_LIST);
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            // The search writes into code, so the place to go on from is copied first. Clearing
            // item makes a search that finds nothing end the loop.
            const uint32_t at = code;
            item = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return codes;
    }
    // What the user's click on a row does: its category's list selects it.
    void Pick(uint32_t kind, uint32_t searchId) {
        // The list tells its category of the selection and the category passes the search id on,
        // so the buttons change by the same path as in use.
        CtlFrameListSetSelection(FrameGetChild(Category(kind), PT_SEARCH_CATEGORY_LIST), searchId);
    }
    uint32_t Selected(uint32_t list = 0) const {
        // Stays 0 when nothing is selected, which is also why 0 cannot serve as the id of a row.
        uint32_t id = 0;
        FrameSendMsg(Page(list), PT_SEARCH_PAGE_MSG_GET_SELECTION, nullptr, &id);
        return id;
    }
    // The shown buttons in child order, a disabled one followed by '-'.
    std::string Buttons() const {
        std::string out;
        for (uint32_t i = 0; i < PT_SEARCH_BUTTONS; ++i) {
            const uint32_t button = Child(i);
            // Hidden buttons leave no trace in the text: "4 5- 8 9" means that 4, 8 and 9 can be
            // pressed, 5 is shown but disabled, and the others are hidden.
            if (!FrameIsShown(button))
                continue;
            out +=
                (out.empty() ? "" : " ") + std::to_string(i) + (FrameIsEnabled(button) ? "" : "-");
        }
        return out;
    }
    // Returns the coded text and not the displayed words, so expectations are built with
    // TextEncode or TextEncodeParams.
    std::u16string Status() const {
        std::u16string text;
        CtlTextGetCodedText(Child(PT_SEARCH_STATUS), &text);
        return text;
    }
    void Press(uint32_t button) {
        FrameSendMsg(Child(button), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    void Close() {
        FrameDestroy(m_dialog);
        m_dialog = 0;
    }

    uint32_t m_mission = 0;
    uint32_t m_dialog = 0;
};

// Runs through leadership, an own listing, requests in both directions, district and size. Each
// row of the table is one combination with the buttons it has to give for listing 21.
TEST_F(SearchWindowTest, ThePartiesButtonsFollowTheSelectedListing) {
    const uint32_t max = PtUtilGetMaxPartySize();
    struct Case {
        bool leader, ownListing;
        uint32_t requests; // 1 received from the listing, 2 sent to it
        uint32_t district, members;
        const char* buttons;
    };
    // Button 5 is for a leader without an own listing, disabled when the sizes do not fit. A sent
    // request brings 7, a received one brings 0 and 3, and both together bring neither. Button 9
    // is disabled for a listing in another district. Member counts matter to 0 as well: with max
    // members it turns into "0-".
    const Case cases[] = {
        {false, false, 0, DISTRICT, 1, "4 8 9"},      {false, false, 0, DISTRICT + 1, 1, "4 8 9-"},
        {true, false, 0, DISTRICT, 1, "4 5 8 9"},     {true, false, 0, DISTRICT, max, "4 5- 8 9"},
        {true, true, 2, DISTRICT, 1, "4 7 8 9"},      {true, true, 1, DISTRICT, 1, "0 3 4 8 9"},
        {true, true, 1, DISTRICT, max, "0- 3 4 8 9"}, {true, true, 3, DISTRICT, 1, "4 8 9"},
        {false, true, 3, DISTRICT + 1, 1, "4 8 9-"},
    };
    for (const Case& c : cases) {
        // Clears the listings and requests of the previous case; the party has to be built again
        // afterwards, this time with or without the lead.
        PartyCliReset();
        Build(OWN_PARTY, {3}, true, c.leader);
        List(21, 0, u"", c.members, c.district);
        if (c.ownListing) {
            List(OWN_LISTING, 0);
            Own(OWN_LISTING);
        }
        if (c.requests & 1) {
            // The first id is the listing that asks and the second the one that is asked, so here
            // 21 asks the own party. The next block swaps them for a sent request.
            ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, 21, OWN_LISTING}));
        }
        if (c.requests & 2) {
            ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, OWN_LISTING, 21}));
        }
        Open();
        Pick(0, 21);
        EXPECT_EQ(Buttons(), c.buttons) << c.leader << c.requests << c.members;
        // The own listing offers only the whisper, and not to the leader himself.
        if (c.ownListing) {
            Pick(0, OWN_LISTING);
            EXPECT_EQ(Buttons(), c.leader ? "4 8-" : "4 8");
        }
        Close();
    }
    // With no listing at all there is nothing to select, and button 4 is the only one left.
    PartyCliReset();
    Build(OWN_PARTY, {3}, true);
    Open();
    EXPECT_EQ(Buttons(), "4");
}

// Prepares one hero and one henchman outside the party and one of each inside it. Buttons 1 and 2
// are enabled for a member who is not in the party, button 6 for one who is.
TEST_F(SearchWindowTest, HeroAndHenchmanButtonsFollowWhetherTheMemberIsInTheParty) {
    CharCliHeroDataDesc hero = {};
    hero.hero = HERO;
    CharCliHeroDataAdd(hero);
    hero.hero = HERO + 1;
    CharCliHeroDataAdd(hero);
    // HERO + 1 is now active in the party while HERO is merely known, which gives the two opposite
    // button states below.
    CharCliHeroActivate(HERO + 1, 90, 0, 0);
    CharCliHenchmanAdd(HENCHMAN);
    CharCliHenchmanAdd(HENCHMAN + 1);
    PartyCliOnHenchmanAdd(0, HENCHMAN + 1, u"Bo", 0, 0);
    // Has to be set before Open, because the window picks its first page from the remembered tab.
    PtSearchTab() = PT_SEARCH_LIST_HEROES;
    Open();
    ASSERT_EQ(CtlPageGetCurrent(Child(PT_SEARCH_PAGES)), int32_t(PT_SEARCH_LIST_HEROES));
    // On these two pages the view is child 0, whereas the parties page has it at child 1, so Pick
    // cannot be used here.
    const auto pick = [this](uint32_t list, uint32_t id) {
        CtlFrameListSetSelection(CtlViewGetPage(FrameGetChild(Page(list), 0)), id);
    };
    EXPECT_EQ(Buttons(), "1 4 6-"); // the first hero is selected at once
    pick(PT_SEARCH_LIST_HEROES, HERO + 1);
    EXPECT_EQ(Buttons(), "1- 4 6");
    m_game->Sent();
    Press(6);
    // The message carries the hero's own id: HERO + 1 is 6, so the record is {29, 6}.
    EXPECT_EQ(m_game->Sent(), (std::vector<std::vector<uint32_t>>{{29, HERO + 1}}));
    CtlPageSetCurrent(Child(PT_SEARCH_PAGES), PT_SEARCH_LIST_HENCHMEN);
    // The test sends the page change notification itself after setting the page; the window
    // answers by storing the new tab.
    FrameNotify(Child(PT_SEARCH_PAGES), CTL_PAGE_NOTIFY_CHANGED, PT_SEARCH_LIST_HENCHMEN, 0);
    EXPECT_EQ(PtSearchTab(), PT_SEARCH_LIST_HENCHMEN);
    pick(PT_SEARCH_LIST_HENCHMEN, HENCHMAN);
    EXPECT_EQ(Buttons(), "2 4 6-");
    pick(PT_SEARCH_LIST_HENCHMEN, HENCHMAN + 1);
    EXPECT_EQ(Buttons(), "2- 4 6");
    m_game->Sent();
    Press(6);
    EXPECT_EQ(m_game->SentIds(), (std::vector<uint32_t>{166}));
    // Only the leader hires.
    PartyCliOnLeader(0);
    // The call above changes the stored leader, and this broadcast tells the open window to look
    // again. The selected henchman no longer brings any buttons of its own.
    FrameBroadcastMsg(UI_MSG_PARTY_LEADER, nullptr, nullptr);
    EXPECT_EQ(Buttons(), "4");
}

// Compares the editor's content with the published listing: equal content sends nothing, a new
// kind alone sends the category message, and a new comment or a first listing sends the full
// advertisement.
TEST_F(SearchWindowTest, PublishingSendsOnlyWhatChanged) {
    struct Case {
        bool listed;
        const char16_t* comment;
        uint32_t kind;
        std::vector<uint32_t> sent;
    };
    const Case cases[] = {
        {true, u"go", 1, {}},
        {true, u"go", 3, {PARTY_CLI_SEARCH_CATEGORY}},
        {true, u"new", 1, {PARTY_CLI_SEARCH_ADVERTISE}},
        {false, u"go", 1, {PARTY_CLI_SEARCH_ADVERTISE}},
    };
    for (const Case& c : cases) {
        PartyCliReset();
        Build(OWN_PARTY, {3}, true);
        if (c.listed) {
            List(OWN_LISTING, 1, u"go");
            Own(OWN_LISTING);
        }
        Open();
        const uint32_t editor = Child(PT_SEARCH_DESCRIPTION);
        ASSERT_TRUE(FrameIsShown(editor));
        // Child 0 of the editor holds the comment and child 1 the list of kinds.
        CtlEditSetText(FrameGetChild(editor, 0), c.comment);
        // The drop list counts its entries by position, so the kind is first turned into its list
        // index.
        FrameSendMsg(FrameGetChild(editor, 1), CTL_DROPLIST_MSG_SET_SELECTION,
                     reinterpret_cast<const void*>(uintptr_t(PtUtilGetSearchListIndex(c.kind))),
                     nullptr);
        FrameNotify(editor, PT_SEARCH_DESC_NOTIFY_ENTER, 0, 0);
        const auto sent = m_game->Sent();
        std::vector<uint32_t> ids;
        for (const auto& record : sent)
            ids.push_back(record[0]);
        EXPECT_EQ(ids, c.sent) << c.listed << " " << c.kind;
        // Both messages carry the kind in the word after the message id, so one check serves for
        // either.
        if (!ids.empty()) {
            EXPECT_EQ(sent[0][1], c.kind);
        }
        // Holds in the unlisted case too, although no answer to the advertisement has been
        // injected.
        EXPECT_TRUE(CtlBtnIsChecked(Child(PT_SEARCH_OWN_LISTING)));
        Close();
    }
}

// Button 5 works in two ways. Without an own listing it publishes one that names the target, and
// with an own listing it sends a plain request.
TEST_F(SearchWindowTest, AskingToMergeWithoutAListingPublishesWithTheTarget) {
    List(21, 0);
    Open();
    CtlEditSetText(FrameGetChild(Child(PT_SEARCH_DESCRIPTION), 0), u"hi");
    Pick(0, 21);
    Press(5);
    const auto sent = m_game->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], uint32_t(PARTY_CLI_SEARCH_ADVERTISE));
    EXPECT_EQ(sent[0].back(), 21u); // the target
    // With a listing of its own the party asks the other listing directly.
    List(OWN_LISTING, 1);
    Own(OWN_LISTING);
    // Row 21 is still selected: the arrival of the own listing did not move the selection, so no
    // second Pick is needed.
    Press(5);
    EXPECT_EQ(m_game->Sent(), (std::vector<std::vector<uint32_t>>{{PARTY_CLI_SEARCH_REQUEST, 21}}));
    // A double click on a row presses the same button.
    FrameNotify(Page(0), PT_SEARCH_PAGE_NOTIFY_OPEN, 0, 0);
    // The request goes out a second time because no REQUEST_SET was injected for the first one, so
    // button 5 is still the one offered.
    EXPECT_EQ(m_game->SentIds(), (std::vector<uint32_t>{PARTY_CLI_SEARCH_REQUEST}));
    // Whisper and the other button name the listing's leader.
    gmtestkit::Broadcasts().clear();
    Press(8);
    Press(9);
    std::vector<uint32_t> events;
    // Other broadcasts are recorded as well, so the two of interest are picked out and their order
    // compared.
    for (const auto& b : gmtestkit::Broadcasts())
        if (b.id == PT_MSG_WHISPER || b.id == UI_MSG_CHAR_NAME_NOTICE)
            events.push_back(b.id);
    EXPECT_EQ(events, (std::vector<uint32_t>{PT_MSG_WHISPER, UI_MSG_CHAR_NAME_NOTICE}));
}

// Follows the choice of page both when the window opens and when the shown page loses its last
// entry.
TEST_F(SearchWindowTest, TheActivePageIsTheFirstEnabledFromTheRememberedOne) {
    CharCliHenchmanAdd(HENCHMAN);
    PtSearchTab() = PT_SEARCH_LIST_HEROES; // no heroes: the henchmen come next
    Open();
    EXPECT_EQ(CtlPageGetCurrent(Child(PT_SEARCH_PAGES)), int32_t(PT_SEARCH_LIST_HENCHMEN));
    // The remembered tab is overwritten with the page really shown, so the heroes tab asked for
    // above is forgotten.
    EXPECT_EQ(PtSearchTab(), PT_SEARCH_LIST_HENCHMEN);
    // The henchmen go: round to the parties.
    CharCliAgentRemove(HENCHMAN);
    EXPECT_EQ(CtlPageGetCurrent(Child(PT_SEARCH_PAGES)), int32_t(PT_SEARCH_LIST_PARTIES));
    EXPECT_EQ(PtSearchTab(), PT_SEARCH_LIST_PARTIES);
    EXPECT_FALSE(CtlPageIsPageEnabled(Child(PT_SEARCH_PAGES), PT_SEARCH_LIST_HENCHMEN));
    Close();
    PtSearchTab() = 3;
    // One past the last list, so opening asserts. The death test runs Open in a process of its
    // own, and m_dialog here stays 0.
    EXPECT_DEATH(Open(), "context->partySearchTab < LISTS");
}

TEST_F(SearchWindowTest, WherePartiesCannotFormThePartiesPageIsEmptyAndDisabled) {
    // Looks for the type that SetUp excludes and places the player again, replacing the mission
    // chosen there.
    const uint32_t battle =
        gmtestkit::MissionWhere([](const uint32_t* w) { return w[CONST_MISSION_WORD_TYPE] == 4; });
    ASSERT_LT(battle, MISSIONS);
    Place(MISSION_MAP_OUTPOST, battle, 3);
    // A listing exists all the same, which shows that the page is empty because of the mission and
    // not for lack of listings.
    List(21, 0);
    CharCliHenchmanAdd(HENCHMAN);
    Open();
    EXPECT_FALSE(CtlPageIsPageEnabled(Child(PT_SEARCH_PAGES), PT_SEARCH_LIST_PARTIES));
    // The view is not even created, so Category, CategoryShown, Rows and Pick have nothing to work
    // on in this test.
    EXPECT_EQ(FrameGetChild(Page(0), 1), 0u);
    // The remembered tab is the parties page. It is disabled and there are no heroes, so the
    // henchmen are the first page that can be shown.
    EXPECT_EQ(CtlPageGetCurrent(Child(PT_SEARCH_PAGES)), int32_t(PT_SEARCH_LIST_HENCHMEN));
    EXPECT_FALSE(FrameIsShown(Child(PT_SEARCH_OWN_LISTING)));
    EXPECT_FALSE(FrameIsShown(Child(PT_SEARCH_DESCRIPTION)));
}

// The text depends on the page, on who leads and on the own listing. An empty comment has a text
// of its own, different from both a filled comment and no listing.
TEST_F(SearchWindowTest, TheStatusLineTellsWhoActs) {
    // Kept as a string of its own because the case table passes its characters to
    // TextEncodeParams.
    const std::u16string leader = PtUtilGetLeaderName(0);
    struct Case {
        bool leader;
        const char16_t* ownComment; // null: no own listing
        uint32_t page;
        std::u16string status;
    };
    const Case cases[] = {
        {true, nullptr, 0, TextEncode(52135)},
        {false, u"run", 0,
         TextEncodeParams(57317, TEXT_PARAM_STR1, u"Ann", TEXT_PARAM_STR1 + 1, u"run", 0)},
        {false, u"", 0,
         TextEncodeParams(57764, TEXT_PARAM_STR1, u"Ann", TEXT_PARAM_STR1 + 1, u"", 0)},
        {false, nullptr, 0, TextEncodeParams(57318, TEXT_PARAM_CODED1, leader.c_str(), 0)},
        {true, nullptr, 2, TextEncode(57766)},
        {false, nullptr, 2, TextEncodeParams(57767, TEXT_PARAM_CODED1, leader.c_str(), 0)},
    };
    // Without a henchman page 2 would be disabled and the window would fall back to another page.
    // One call before the loop serves all cases.
    CharCliHenchmanAdd(HENCHMAN);
    for (const Case& c : cases) {
        PartyCliReset();
        Build(OWN_PARTY, {3}, true, c.leader);
        if (c.ownComment) {
            List(OWN_LISTING, 1, c.ownComment);
            Own(OWN_LISTING);
        }
        PtSearchTab() = c.page;
        Open();
        EXPECT_EQ(Status(), c.status) << c.leader << c.page;
        // The listing's editor is the leader's.
        EXPECT_EQ(FrameIsShown(Child(PT_SEARCH_OWN_LISTING)) != 0, c.leader);
        Close();
    }
}

// The first selection goes by kind number and not by the place of the category on screen, and a
// selection in one category clears that in another.
TEST_F(SearchWindowTest, TheFirstListingInKindOrderIsSelectedAndOneSelectionStands) {
    List(21, 1);
    List(22, 0);
    List(23, 0);
    Open();
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{22, 23}));
    EXPECT_EQ(Selected(), 22u); // kind 0 before kind 1, though kind 1 is shown above it
    Pick(1, 21);
    EXPECT_EQ(Selected(), 21u);
    uint32_t code = 0;
    // Category 0 had 22 selected until the pick in category 1, and now has no selection left.
    EXPECT_FALSE(
        CtlFrameListGetSelection(FrameGetChild(Category(0), PT_SEARCH_CATEGORY_LIST), &code));
    EXPECT_EQ(Buttons(), "4 5 8 9");
    // The selected listing goes: nothing is selected and the buttons fall back.
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REMOVE, 21}));
    // The selection does not jump to 22 or 23, although both are still listed.
    EXPECT_EQ(Selected(), 0u);
    EXPECT_FALSE(CategoryShown(1));
    EXPECT_EQ(Buttons(), "4");
}

// Zero means no selection, so a listing with that id must not become a row, neither when the page
// is built nor when the listing is received again.
TEST_F(SearchWindowTest, AListingUnderSearchIdZeroGetsNoRow) {
    List(0, 0);
    List(21, 0);
    Open();
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{21}));
    List(0, 1, u"again"); // received again: a change of a listing the page never showed
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{21}));
    EXPECT_FALSE(CategoryShown(1));
}

TEST_F(SearchWindowTest, AListingThatChangesKindMovesToItsCategory) {
    List(21, 0);
    List(22, 2);
    Open();
    // The page is built with the categories that have listings shown, the others hidden.
    for (uint32_t kind = 0; kind < 5; ++kind)
        EXPECT_EQ(CategoryShown(kind), kind == 0 || kind == 2) << "category " << kind;
    // Moves listing 21 to kind 3. Its old category is left without rows and disappears, and the
    // new one appears.
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_CATEGORY, 21, 3, 0}));
    EXPECT_EQ(Rows(3), (std::vector<uint32_t>{21}));
    EXPECT_TRUE(Rows(0).empty());
    EXPECT_FALSE(CategoryShown(0));
    EXPECT_TRUE(CategoryShown(3));
    // A listing that arrives later joins its category.
    List(23, 2);
    EXPECT_EQ(Rows(2), (std::vector<uint32_t>{22, 23}));
}

// Requests arriving while the window is open reorder the rows, and naming the own listing again
// drops all requests.
TEST_F(SearchWindowTest, RequestsOrderTheCategoryAndANewOwnListingClearsThem) {
    List(OWN_LISTING, 1);
    Own(OWN_LISTING);
    for (uint32_t id : {21u, 22u, 23u, 24u})
        List(id, 0);
    Open();
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, 24, OWN_LISTING})); // received
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, OWN_LISTING, 23})); // sent
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, OWN_LISTING, 22}));
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, 22, OWN_LISTING})); // both
    // 22 has both marks, 23 was sent, 24 was received and 21 has none. That order wins over the
    // order values, which would put 21 first.
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{22, 23, 24, 21}));
    Pick(0, 24);
    EXPECT_EQ(Buttons(), "0 3 4 8 9");
    // The same id as before still clears the requests. 24 stays selected, so its buttons change
    // from those of a received request to the plain ones without a new pick.
    Own(OWN_LISTING);
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{21, 22, 23, 24}));
    EXPECT_EQ(Buttons(), "4 5 8 9");
}

TEST_F(SearchWindowTest, APageBuiltOverRequestsListsThemFirst) {
    List(OWN_LISTING, 1);
    Own(OWN_LISTING);
    for (uint32_t id : {21u, 22u, 23u, 24u, 25u, 26u})
        List(id, 0);
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, 25, OWN_LISTING})); // received
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, OWN_LISTING, 23})); // sent
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, OWN_LISTING, 26}));
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, 26, OWN_LISTING})); // both
    Open();
    // 26 has both marks, 23 was sent and 25 was received; 21, 22 and 24 follow by their order
    // values.
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{26, 23, 25, 21, 22, 24}));
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, 24, OWN_LISTING}));
    // 24 now ranks with 25 and has the lower order value, so it goes in between 23 and 25.
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{26, 23, 24, 25, 21, 22}))
        << "a request after the build moves its row";
}

TEST_F(SearchWindowTest, InTerritory2OtherLanguagesWaitForTheLanguageCheck) {
    NetCliSetTerritory(2);
    PrefSetFlag(PT_PREF_SEARCH_ALL_LANGUAGES, 0);
    // Language 3 differs from the district's language 0 while the district is the same, so the
    // language alone hides this listing.
    List(21, 0, u"", 1, DISTRICT, 3);
    Open();
    EXPECT_TRUE(FrameIsShown(Child(PT_SEARCH_LANGUAGE)));
    EXPECT_FALSE(CtlBtnIsChecked(Child(PT_SEARCH_LANGUAGE)));
    EXPECT_FALSE(CategoryShown(0));
    // Stands in for a click on the check box. The window stores the preference, and the preference
    // in turn brings the row back.
    FrameNotify(Child(PT_SEARCH_LANGUAGE), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_TRUE(PrefGetFlag(PT_PREF_SEARCH_ALL_LANGUAGES));
    EXPECT_TRUE(CtlBtnIsChecked(Child(PT_SEARCH_LANGUAGE)));
    EXPECT_TRUE(CategoryShown(0));
    // Changed from outside the window this time: the category hears of the flag and hides the row
    // again.
    PrefSetFlag(PT_PREF_SEARCH_ALL_LANGUAGES, 0);
    EXPECT_FALSE(CategoryShown(0));
    NetCliSetTerritory(1);
    Close();
    // In another territory the filter is off, so the listing shows although the preference is
    // still cleared, and the check box is not offered.
    Open();
    EXPECT_FALSE(FrameIsShown(Child(PT_SEARCH_LANGUAGE)));
    EXPECT_TRUE(CategoryShown(0));
}

// Vertical positions grow upwards: y1 is the lower edge of a frame and y2 the upper one, so the
// top row ends at the window's height and the bottom row starts at 0.
TEST_F(SearchWindowTest, TheRowsOfTheWindowStackFromTheTop) {
    List(21, 0);
    Open();
    Pick(0, 21);
    // The pick brings up the merge and whisper buttons, and this step comes before any rectangle
    // is read so that they have their places.
    Advance();
    const auto rect = [](uint32_t frame) {
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(frame, &pos, &size, &parent, nullptr);
        return FrameRectF{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    };
    const FrameRectF status = rect(Child(PT_SEARCH_STATUS)),
                     own = rect(Child(PT_SEARCH_OWN_LISTING));
    const FrameRectF editor = rect(Child(PT_SEARCH_DESCRIPTION)),
                     pages = rect(Child(PT_SEARCH_PAGES));
    const FrameRectF close = rect(Child(4)), whisper = rect(Child(8)), merge = rect(Child(5));
    FramePoint pos = {}, size = {}, parent = {};
    FrameGetRect(m_dialog, &pos, &size, &parent, nullptr);
    EXPECT_FLOAT_EQ(status.y2, size.y);
    EXPECT_LT(own.y2, status.y1);
    EXPECT_FLOAT_EQ(own.x1, 0);
    EXPECT_FLOAT_EQ(editor.x2, size.x);
    EXPECT_FLOAT_EQ(editor.x2 - editor.x1, 400);
    // The own listing's check box and the editor share a row, and the pages have to stay below the
    // lower of the two.
    EXPECT_LE(pages.y2, std::min(own.y1, editor.y1));
    EXPECT_FLOAT_EQ(close.x2, size.x);
    EXPECT_FLOAT_EQ(close.y1, 0);
    EXPECT_GE(close.x2 - close.x1, 100);
    EXPECT_FLOAT_EQ(whisper.x1, 0);
    EXPECT_FLOAT_EQ(merge.x2, close.x1);
    // The pages begin exactly where the button row ends, with no gap and no overlap.
    EXPECT_FLOAT_EQ(pages.y1, close.y2);
}

TEST_F(SearchWindowTest, TheWindowSaysItIsOpenAndWhenItCloses) {
    gmtestkit::Broadcasts().clear();
    Open();
    uint32_t open = 0;
    // The window answers by writing into the result, which would stay 0 if no window were there to
    // reply.
    FrameBroadcastMsg(PT_MSG_SEARCH_QUERY_OPEN, nullptr, &open);
    EXPECT_EQ(open, 1u);
    Close();
    std::vector<uint32_t> ids;
    for (const auto& b : gmtestkit::Broadcasts())
        if (b.id == PT_MSG_SEARCH_STATE_A || b.id == PT_MSG_SEARCH_STATE_B)
            ids.push_back(b.id);
    // State B is sent on opening and state A on closing. The broadcasts were cleared before Open,
    // so both belong to this window.
    EXPECT_EQ(ids, (std::vector<uint32_t>{PT_MSG_SEARCH_STATE_B, PT_MSG_SEARCH_STATE_A}));
}

} // namespace

} // namespace ptsearch_test
