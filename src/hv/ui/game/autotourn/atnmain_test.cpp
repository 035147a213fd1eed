/*
 * Drives the tournament window, its detail pane and its party view through real frames, with the
 * mission client's data and the clock under the tests' control. A typical test puts tournaments
 * and parties into the store, opens the window, broadcasts the event the client would send, and
 * reads the frames back. Changing the store alone changes nothing on screen; the event does.
 * Several tests compare a view that was redrawn with one built anew, or count the texts given to
 * frames, to hold redraws to the least work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/os/win32/ostime.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/autotourn/atntest.h"

namespace {

using namespace atntest;

// Lives outside the fixture because the broadcast hook is a plain function and cannot reach a
// test's members. SetUp empties it, so one test's records do not reach the next.
std::vector<uint32_t>& WindowAnnouncements() {
    static std::vector<uint32_t> s_seen;
    return s_seen;
}

// Copies the value out at once instead of keeping the pointer: the window's record is a local
// array that is gone after the broadcast.
void SeeAnnouncements(uint32_t msgId, const void* arg, void*) {
    if (msgId == ATN_EVENT_WINDOW_OPEN && arg)
        WindowAnnouncements().push_back(*static_cast<const uint32_t*>(arg));
}

// Opens the window in a parent frame and gives short ways to its nested children. They look the
// frames up on each call, so they stay right after a rebuild replaces some.
class AtnWindowTest : public AtnTest {
protected:
    void SetUp() override {
        AtnTest::SetUp();
        WindowAnnouncements().clear();
    }
    void Open() {
        m_window = FrameCreate(MakeParent(), 0x20, 9, AtnMainProc, 0, nullptr);
        FrameSetRect(m_window, {100, 50}, {600, 700});
        Step();
        Step();
    }
    // Moves the simulated clock first, so that timers due within the span fire in the step that
    // follows.
    void Advance(uint32_t ms) {
        TimeSimAdvance(ms);
        Step(ms);
    }
    void Event(uint32_t msgId, const void* record = nullptr) {
        FrameBroadcastMsg(msgId, record, nullptr);
        Step();
    }
    uint32_t Panel() const { return FrameGetChild(m_window, ATN_MAIN_LIST); }
    uint32_t View() const { return FrameGetChild(m_window, ATN_MAIN_PARTIES); }
    uint32_t Tournaments() const { return FrameGetChild(Panel(), ATN_PANEL_TOURNAMENTS); }
    // The list sits in a scrolling view, whose page is the frame list that holds the entries.
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(Tournaments(), ATN_LIST_VIEW)); }
    uint32_t Detail() const { return FrameGetChild(Tournaments(), ATN_LIST_DETAIL); }
    // Walks the entries as siblings in shown order. The child code of an entry is its tournament
    // id, so the codes are the order.
    std::vector<uint32_t> Order() const {
        std::vector<uint32_t> ids;
        const uint32_t list = List();
        for (uint32_t item = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item))
            ids.push_back(FrameGetChildCode(item));
        return ids;
    }
    // Gives 0 when nothing is selected, which cannot be mistaken for an entry because id 0 is not
    // listed.
    uint32_t Selected() const {
        uint32_t code = 0;
        return CtlFrameListGetSelection(List(), &code) ? code : 0;
    }
    AtnViewState State() const {
        AtnViewState state = {};
        FrameSendMsg(View(), ATN_VIEW_MSG_STATE, nullptr, &state);
        return state;
    }
    // Opens a tournament the way other code does, by message. Such a view has no way back to the
    // list, unlike one opened by the View button.
    void Show(uint32_t tournId) {
        const uint32_t record[1] = {tournId};
        FrameSendMsg(m_window, ATN_MAIN_MSG_SHOW, record, nullptr);
        Step();
    }
    // Sends the parent the notice a button gives when clicked, without going through the mouse.
    void Click(uint32_t parent, uint32_t code) {
        FrameNotify(FrameGetChild(parent, code), CTL_BTN_NOTIFY_CLICK, 0, 0);
        Step();
    }

    uint32_t m_window = 0;
};

// Start times 300, 300 and 100 for the ids 5, 2 and 9 give 9, 2, 5: by time first, then by id.
TEST_F(AtnWindowTest, ListOrdersByStartThenIdAndKeepsThePlayersSelection) {
    Add({.id = 5, .start = 300});
    Add({.id = 2, .start = 300});
    Add({.id = 9, .start = 100});
    Open();
    EXPECT_TRUE(FrameIsShown(Panel()));
    EXPECT_FALSE(FrameIsShown(View()));
    EXPECT_EQ(Order(), (std::vector<uint32_t>{9, 2, 5})) << "equal starts go by id";
    EXPECT_EQ(Selected(), 9u) << "the first rebuild selects the first tournament";
    Step();
    // Reads the first layer of an entry's selection frame; an empty name means no highlight is
    // drawn. Both a selected and an unselected entry are checked, so a highlight drawn on all
    // entries would fail.
    auto highlight = [&](uint32_t id) {
        return uictltest::Layer(
            FrameGetChild(CtlFrameListGetItemFrameId(List(), id), ATN_ENTRY_SELECTION), 0);
    };
    EXPECT_NE(highlight(9), "") << "the selected entry shows its highlight";
    EXPECT_EQ(highlight(2), "");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Panel(), ATN_PANEL_VIEW)));
    EXPECT_EQ(Coded(FrameGetChild(Detail(), ATN_DETAIL_TITLE)),
              std::u16string(AtnTournamentNameLine(9)));

    // Tournament 1 starts at 50 and so goes to the front. A rebuild that selected the first entry
    // each time would now choose 1 instead of 5.
    CtlFrameListSetSelection(List(), 5);
    Add({.id = 1, .start = 50});
    Event(UI_MSG_MISSION_TOURNAMENTS);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 9, 2, 5}));
    EXPECT_EQ(Selected(), 5u) << "a later rebuild keeps the selection";
}

// Removes the selected tournament three times. From 3, 4, 6 with 4 selected the selection goes to
// 6, then back to 3 because nothing follows 6, and then to nothing.
TEST_F(AtnWindowTest, AGoneTournamentHandsItsSelectionOnAndTheDetailFollows) {
    Add({.id = 3, .start = 100});
    Add({.id = 4, .start = 200});
    Add({.id = 6, .start = 300});
    Open();
    CtlFrameListSetSelection(List(), 4);
    Step();
    Remove(4);
    Event(UI_MSG_MISSION_TOURNAMENTS);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{3, 6}));
    EXPECT_EQ(Selected(), 6u) << "the next tournament takes the selection";
    EXPECT_EQ(Coded(FrameGetChild(Detail(), ATN_DETAIL_TITLE)),
              std::u16string(AtnTournamentNameLine(6)));
    Remove(6);
    Event(UI_MSG_MISSION_TOURNAMENTS);
    EXPECT_EQ(Selected(), 3u) << "else the previous one";
    Remove(3);
    Event(UI_MSG_MISSION_TOURNAMENTS);
    EXPECT_TRUE(Order().empty());
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Panel(), ATN_PANEL_VIEW)))
        << "nothing is selected, so nothing can be viewed";
}

// Id 0 stands for no selection throughout the list, so an entry with it could not be told from an
// empty list. The second half shows that the skipped record does not disturb a later rebuild.
TEST_F(AtnWindowTest, ATournamentOfIdZeroIsNotListed) {
    Add({.id = 0});
    Open();
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(Selected(), 0u);
    Add({.id = 4});
    Event(UI_MSG_MISSION_TOURNAMENTS);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(Selected(), 4u);
}

TEST_F(AtnWindowTest, RegistrationMarksFollowThePlayersParty) {
    Add({.id = 3});
    Add({.id = 4, .start = 2000});
    Open();
    // The entry's frame is looked up once and used after both events, so the marks must change on
    // the existing entry and not by a rebuild.
    const uint32_t entry = CtlFrameListGetItemFrameId(List(), 4);
    EXPECT_FALSE(FrameGetChild(entry, ATN_ENTRY_MARK));
    // Gives the player a party in instance 2 of tournament 4. The entry of 3 is checked as well,
    // so marking every entry would fail.
    Own(4, 2);
    Event(UI_MSG_PARTY_BATTLES);
    EXPECT_TRUE(FrameGetChild(entry, ATN_ENTRY_MARK));
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(List(), 3), ATN_ENTRY_MARK));
    MissionCliGetContext()->tournamentParties.clear();
    Event(UI_MSG_PARTY_BATTLES);
    EXPECT_FALSE(FrameGetChild(entry, ATN_ENTRY_MARK));
}

// Runs the choice through the whole window, from the message to the view's state and the
// remembered value. With 3 instances, a remembered 5 and no own party give 1, and a remembered 3
// with an own party in 2 gives 2.
TEST_F(AtnWindowTest, OpeningATournamentChoosesAnInstanceAndRemembersIt) {
    struct Case {
        const char* name;
        uint32_t remembered, own, expected;
    };
    const Case cases[] = {
        {"never looked at, own party in 2", 0, 2, 2},
        {"never looked at, no own party", 0, 0, 1},
        {"remembered 2 of 3", 2, 0, 2},
        {"remembered 5 is past the 3 instances", 5, 0, 1},
        {"remembered 3 is not below the count", 3, 2, 2},
    };
    Add({.id = 7, .instances = 3});
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One window serves all the cases, and each showing stores its choice. Without the
        // clearing, a case would find the instance chosen by the one before.
        AtnContextClear();
        MissionCliGetContext()->tournamentParties.clear();
        if (c.remembered)
            AtnContextSetInstance(7, c.remembered);
        if (c.own)
            Own(7, c.own);
        Show(7);
        EXPECT_TRUE(FrameIsShown(View()));
        EXPECT_EQ(State().tournId, 7u);
        EXPECT_EQ(State().instanceId, c.expected);
        EXPECT_EQ(AtnContextGetInstance(7), c.expected);
    }
}

TEST_F(AtnWindowTest, PartiesAreAskedForEveryFiveSecondsOnlyWhileThePartyViewShows) {
    Add({.id = 7, .instances = 3});
    Open();
    // The request stamps this record with the current time, so requestTime tells when parties were
    // last asked for. Instance 1 is the one chosen, as none is remembered and there is no own
    // party.
    MissionTournamentRound& round = Round(7, 1);
    // Longer than one poll interval: the timer has run in list mode, and the poll must still have
    // sent nothing.
    Advance(6000);
    EXPECT_EQ(round.requestTime, 0u) << "the list asks for no parties";

    Click(Panel(), ATN_PANEL_VIEW);
    ASSERT_TRUE(FrameIsShown(View()));
    EXPECT_EQ(round.requestTime, TimeGetMs()) << "the party view asks at once";
    const uint32_t first = round.requestTime;
    // At 4000 ms the wait is not over, and with the next 1100 ms it is 5100, just past the five
    // seconds.
    Advance(4000);
    EXPECT_EQ(round.requestTime, first);
    Advance(1100);
    EXPECT_EQ(round.requestTime, TimeGetMs()) << "and again after 5 seconds";

    ASSERT_TRUE(FrameIsShown(FrameGetChild(View(), ATN_VIEW_BACK)))
        << "opened from the list, the view leads back to it";
    Click(View(), ATN_VIEW_BACK);
    EXPECT_TRUE(FrameIsShown(Panel()));
    const uint32_t last = round.requestTime;
    // Long enough for two polls, so a timer left asking after the way back would show.
    Advance(12000);
    EXPECT_EQ(round.requestTime, last) << "back on the list, nothing more is asked";
}

TEST_F(AtnWindowTest, ARoundEventRedrawsOnlyForTheShownInstance) {
    Add({.id = 7, .instances = 3, .period = 2, .round = 1});
    Parties(7, 1, {{u"Ann"}});
    Open();
    Show(7);
    ASSERT_EQ(State().instanceId, 1u);
    const uint32_t parties = FrameGetChild(View(), ATN_VIEW_PARTIES);
    const uint32_t categories = CtlViewGetPage(FrameGetChild(parties, ATN_PARTIES_CATEGORIES));
    // Counts the entries of the round category and gives 0 when the category is absent, so a
    // missing category fails the comparison without a lookup on a null frame.
    auto entries = [&] {
        const uint32_t category = CtlFrameListGetItemFrameId(categories, ATN_CATEGORY_ROUND);
        const uint32_t list = category ? FrameGetChild(category, ATN_CATEGORY_ENTRIES) : 0;
        uint32_t count = 0;
        for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item))
            ++count;
        return count;
    };
    EXPECT_EQ(entries(), 1u);
    // Changes the stored parties without an event. The view still shows one entry until an event
    // names tournament 7 and instance 1.
    Parties(7, 1, {{u"Ann"}, {u"Bo"}});
    const uint32_t other[2] = {7, 2};
    Event(UI_MSG_MISSION_TOURN_ROUND, other);
    EXPECT_EQ(entries(), 1u) << "another instance's parties do not redraw the view";
    const uint32_t shown[2] = {7, 1};
    Event(UI_MSG_MISSION_TOURN_ROUND, shown);
    EXPECT_EQ(entries(), 2u);
}

// Tournament 8 stays, so the list would have something to show. The window closes because it was
// opened by message, not because the list is empty.
TEST_F(AtnWindowTest, OpenedByMessageTheWindowClosesWhenItsTournamentGoes) {
    Add({.id = 7});
    Add({.id = 8});
    Open();
    Show(7);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(View(), ATN_VIEW_BACK)));
    Remove(7);
    Event(UI_MSG_MISSION_TOURNAMENTS);
    EXPECT_FALSE(FrameIsValid(m_window)) << "with no list to go back to, the window closes";
}

// The same loss as in the test before, but reached through the View button: now the view has a way
// back, and the window must survive and show what is left.
TEST_F(AtnWindowTest, FromTheListAGoneTournamentLeadsBackToIt) {
    Add({.id = 7});
    Add({.id = 8, .start = 5000});
    Open();
    Click(Panel(), ATN_PANEL_VIEW);
    ASSERT_EQ(State().tournId, 7u);
    Remove(7);
    Event(UI_MSG_MISSION_TOURNAMENTS);
    ASSERT_TRUE(FrameIsValid(m_window));
    EXPECT_TRUE(FrameIsShown(Panel()));
    EXPECT_EQ(Order(), (std::vector<uint32_t>{8}));
}

// Open turns an id the client does not hold into 0, which shows the list, so the party view is
// never told of tournament 12.
TEST_F(AtnWindowTest, UnknownTournamentShowsTheList) {
    Add({.id = 7});
    Open();
    Show(12);
    EXPECT_TRUE(FrameIsShown(Panel()));
    EXPECT_FALSE(FrameIsShown(View()));
}

TEST_F(AtnWindowTest, TheWindowAnnouncesItselfAndAnswersTheQuery) {
    // Set before the window is created, since the first announcement is sent during creation. It
    // is removed after the window is destroyed, so that the closing 0 is seen too.
    FrameSetBroadcastHook(SeeAnnouncements);
    Open();
    uint32_t open = 0;
    FrameBroadcastMsg(ATN_EVENT_QUERY_OPEN, nullptr, &open);
    EXPECT_EQ(open, 1u);
    FrameDestroy(m_window);
    FrameSetBroadcastHook(nullptr);
    EXPECT_EQ(WindowAnnouncements(), (std::vector<uint32_t>{1, 0}));
}

// The panel opens the tournament it last heard was selected. So 4 shows only if the entry's
// selection reaches the panel before its open notice.
TEST_F(AtnWindowTest, ADoubleClickedEntryOpensItsTournament) {
    Add({.id = 3});
    Add({.id = 4, .start = 2000});
    Open();
    const uint32_t entry = CtlFrameListGetItemFrameId(List(), 4);
    const FrameMouseMsg press = {0, 1, 0, 0, 0, 1, 0};
    IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    Step();
    EXPECT_TRUE(FrameIsShown(View()));
    EXPECT_EQ(State().tournId, 4u);
}

// Counts the texts given to the frames it is added to.
std::map<uint32_t, uint32_t>& TextsSet() {
    static std::map<uint32_t, uint32_t> s_set;
    return s_set;
}

// Added on top of a text frame's own procedure. It counts both kinds of text message, for plain
// and for markup lines, and passes everything on, so the frame still gets its text.
uint32_t CountTextsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == CTLTEXT_MSG_SET_TEXT || hdr->msgId == CTL_TEXTML_MSG_SET_TEXT)
        ++TextsSet()[hdr->frameId];
    return FrameDefProc(hdr, arg, out);
}

// Tests the detail pane alone, without the window or the list around it.
class AtnDetailTest : public AtnTest {
protected:
    // The tournament id travels in the message pointer itself, not in a record it points to.
    // Setting it and filling the lines are separate messages, so both are sent. Each call makes
    // another pane and points m_detail at it, leaving the earlier one alive.
    uint32_t Make(uint32_t tournId) {
        m_detail = FrameCreate(MakeParent(), 0, 1, AtnTournamentDetailProc, 0, nullptr);
        FrameSetRect(m_detail, {0, 0}, {400, 300});
        FrameSendMsg(m_detail, ATN_DETAIL_MSG_SET,
                     reinterpret_cast<const void*>(uintptr_t(tournId)), nullptr);
        FrameSendMsg(m_detail, ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        Step();
        return m_detail;
    }
    uint32_t Line(uint32_t code) const { return FrameGetChild(m_detail, code); }
    std::u16string Ml(uint32_t code) const {
        std::u16string text;
        FrameSendMsg(Line(code), CTL_TEXTML_MSG_GET_CODED, nullptr, &text);
        return text;
    }
    // Every shown line's text; a hidden one's is seen nowhere.
    std::vector<std::u16string> Lines() const {
        std::vector<std::u16string> lines;
        // Relies on the line codes being consecutive from the description to the schedule. The
        // title is a plain text frame and the others are markup frames, which is why two ways of
        // reading are needed.
        for (uint32_t code = ATN_DETAIL_DESCRIPTION; code <= ATN_DETAIL_SCHEDULE; ++code) {
            if (!FrameIsShown(Line(code)))
                lines.push_back(u"hidden");
            else
                lines.push_back(code == ATN_DETAIL_TITLE ? Coded(Line(code)) : Ml(code));
        }
        return lines;
    }

    uint32_t m_detail = 0;
};

// Each part uses a tournament of its own and a new pane, so a line hidden for one record cannot
// have stayed hidden from another. Extra 0 hides its line, while 7 shows it with the number in the
// text.
TEST_F(AtnDetailTest, LinesShowWhatTheRecordHas) {
    Add({.id = 2, .extra = 0});
    Make(2);
    EXPECT_FALSE(FrameIsShown(Line(ATN_DETAIL_EXTRA)));
    EXPECT_FALSE(FrameIsShown(Line(ATN_DETAIL_DESCRIPTION))) << "no description text";
    EXPECT_TRUE(FrameIsShown(Line(ATN_DETAIL_TYPE)));

    Add({.id = 3, .period = 5, .extra = 7});
    Make(3);
    EXPECT_TRUE(FrameIsShown(Line(ATN_DETAIL_EXTRA)));
    EXPECT_EQ(Ml(ATN_DETAIL_EXTRA), std::u16string(TextEncodeParams(63452, TEXT_PARAM_NUM1, 7, 0)));
    // With period 5 the schedule line is shown around this text, where period 9 below hides the
    // whole line.
    const std::u16string none = TextEncode(59879);
    EXPECT_EQ(Ml(ATN_DETAIL_SCHEDULE),
              std::u16string(TextEncodeParams(62465, TEXT_PARAM_CODED1, none.c_str(), 0)));

    Add({.id = 4, .period = 9});
    Make(4);
    EXPECT_FALSE(FrameIsShown(Line(ATN_DETAIL_SCHEDULE))) << "a period past the table";
}

TEST_F(AtnDetailTest, ARefreshGivesTextsOnlyToLinesThatChanged) {
    Add({.id = 2, .period = 2, .round = 1, .extra = 3});
    const uint32_t detail = Make(2);
    TextsSet().clear();
    // Added after Make has filled the lines, so the first texts are not counted and any count
    // comes from a refresh.
    for (uint32_t code = ATN_DETAIL_DESCRIPTION; code <= ATN_DETAIL_SCHEDULE; ++code)
        FrameAddClass(Line(code), CountTextsProc, 0);
    auto refresh = [&] {
        FrameSendMsg(detail, ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        Step();
    };
    refresh();
    EXPECT_TRUE(TextsSet().empty())
        << "the same record gave " << TextsSet().size() << " lines their texts again";

    struct Case {
        const char* name;
        Tourn tourn;
        std::vector<uint32_t> changed;
    };
    // The cases build on each other: each one changes the record the case before left. Taking the
    // extra away hides its line and gives no text, so nothing is expected there, and bringing it
    // back with 4 gives the line one new text.
    const Case cases[] = {
        {"the next round", {.id = 2, .period = 2, .round = 2, .extra = 3}, {ATN_DETAIL_SCHEDULE}},
        {"no extra", {.id = 2, .period = 2, .round = 2}, {}},
        {"extra again and a new name",
         {.id = 2, .period = 2, .round = 2, .name = 1001, .extra = 4},
         {ATN_DETAIL_EXTRA, ATN_DETAIL_TITLE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextsSet().clear();
        Add(c.tourn);
        refresh();
        // Maps each changed line to exactly one text. Comparing whole maps catches an unchanged
        // line that got a text as well as a changed line that got two.
        std::map<uint32_t, uint32_t> expected;
        for (uint32_t code : c.changed)
            expected[Line(code)] = 1;
        EXPECT_EQ(TextsSet(), expected);
        // Read before Make, which points m_detail at a new pane. The second Lines reads that one,
        // and afterwards the refreshed pane is put back for the next case.
        const std::vector<std::u16string> refreshed = Lines();
        Make(2);
        EXPECT_EQ(refreshed, Lines()) << "the refreshed pane differs from one made anew";
        FrameDestroy(m_detail);
        m_detail = detail;
    }
}

TEST_F(AtnDetailTest, AMarchTournamentOfTypeOneUsesMarchsTexts) {
    OsTimeDesc march = {2021, 3, 15, 0, 12, 0, 0};
    const uint32_t seconds = TimeFileTimeToSeconds(OsTimeFromDesc(&march));
    // The next line subtracts this amount from an unsigned number, which would wrap round if the
    // time were smaller.
    ASSERT_GT(seconds, 100000000u);
    Add({.id = 2, .type = 1, .description = 5000, .secondTime = seconds - 100000000});
    Make(2);
    ASSERT_TRUE(FrameIsShown(Line(ATN_DETAIL_DESCRIPTION)));
    auto text = [](uint32_t id) { return std::u16string(TextEncode(id)); };
    // The expected description is nested: b, c and d fill the middle text, which then goes between
    // a and e in the tournament's own description, text 5000.
    const std::u16string b = text(10666), c = text(41564), d = text(39732);
    const std::u16string middle =
        TextEncodeParams(88057, TEXT_PARAM_CODED1, b.c_str(), TEXT_PARAM_CODED1 + 1, c.c_str(),
                         TEXT_PARAM_CODED1 + 2, d.c_str(), 0);
    const std::u16string a = text(10660), e = text(10690);
    const std::u16string expected =
        TextEncodeParams(5000, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED1 + 1, middle.c_str(),
                         TEXT_PARAM_CODED1 + 2, e.c_str(), 0);
    EXPECT_EQ(Ml(ATN_DETAIL_DESCRIPTION), expected);
    EXPECT_EQ(AtnMonthlyText(13, 0), 10666u) << "a month past December reads the last row";
}

// The party list as shown: per category, each entry's name text, slot and colour.
struct ShownEntry {
    uint32_t category;
    std::u16string name;
    uint32_t slot;
    uint32_t color;
};

// Follows the path from the party view through its party list to the scrolling view of the
// categories.
uint32_t CategoryViewOf(uint32_t view) {
    return FrameGetChild(FrameGetChild(view, ATN_VIEW_PARTIES), ATN_PARTIES_CATEGORIES);
}

// The child code of a category is its kind. The result is 0 when the view shows no such category,
// which tests use to check that it is absent.
uint32_t CategoryOf(uint32_t view, uint32_t kind) {
    return CtlFrameListGetItemFrameId(CtlViewGetPage(CategoryViewOf(view)), kind);
}

// Walks the categories and then the entries of each, so the result is in shown order. A party that
// is in both categories appears twice, told apart by the category field.
std::vector<ShownEntry> EntriesOf(uint32_t view) {
    std::vector<ShownEntry> shown;
    const uint32_t categories = CtlViewGetPage(CategoryViewOf(view));
    for (uint32_t category = FrameGetRelation(categories, FRAME_REL_FIRST_CHILD, 0); category;
         category = FrameGetRelation(categories, FRAME_REL_NEXT, category)) {
        const uint32_t list = FrameGetChild(category, ATN_CATEGORY_ENTRIES);
        for (uint32_t item = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
            ShownEntry entry = {FrameGetChildCode(category), {}, 0, 0};
            const uint32_t name = FrameGetChild(item, ATN_PARTY_NAME);
            entry.name = Coded(name);
            FrameSendMsg(item, ATN_PARTY_MSG_SLOT, nullptr, &entry.slot);
            FrameSendMsg(name, CTLTEXT_MSG_GET_COLOR, nullptr, &entry.color);
            shown.push_back(entry);
        }
    }
    return shown;
}

class AtnPartyTest : public AtnWindowTest {
protected:
    uint32_t PartyList() const { return FrameGetChild(View(), ATN_VIEW_PARTIES); }
    uint32_t CategoryView() const { return CategoryViewOf(View()); }
    uint32_t Category(uint32_t kind) const { return CategoryOf(View(), kind); }
    std::vector<ShownEntry> Entries() const { return EntriesOf(View()); }
    // The text expected for a party with neither tag nor seed: the literal name is wrapped first,
    // and the result goes into the list's own text as a coded parameter.
    static std::u16string Listed(const char16_t* name) {
        const std::u16string plain = TextEncodeParams(8, TEXT_PARAM_STR1, name, 0);
        return TextEncodeParams(64873, TEXT_PARAM_CODED1, plain.c_str(), 0);
    }
    std::vector<std::pair<std::u16string, uint32_t>> Slots(uint32_t category) const {
        std::vector<std::pair<std::u16string, uint32_t>> slots;
        for (const ShownEntry& entry : Entries()) {
            if (entry.category == category)
                slots.push_back({entry.name, entry.slot});
        }
        return slots;
    }
    // The filter as the player chose it before: showing a tournament applies it.
    void StoredFilter(uint32_t filter, uint32_t tournId) {
        // Written straight into the preference state, without the player's control. The window
        // reads the preference while it chooses the instance, so the filter applies from the Show
        // that follows.
        PrefGetState().values[PREF_VALUE_AUTO_TOURN_PARTY_SORT] = filter;
        Show(tournId);
    }
};

// The second number of a party is its opponent's index. A and B name each other and take slots 0
// and 1, C and D take 2 and 3. E names A, which names B, so E stays alone in slot 4.
TEST_F(AtnPartyTest, OpponentsThatNameEachOtherAreShownAsPairs) {
    Add({.id = 7, .instances = 2, .round = 0});
    Parties(
        7, 1,
        {{u"A", 1}, {u"B", 0}, {u"C", 3}, {u"D", 2}, {u"E", 0}, {u"F", 6, 1, 5}, {u"G", 5, 1, 5}});
    Open();
    Show(7);
    ASSERT_EQ(State().listType, 1u);
    using Slot = std::pair<std::u16string, uint32_t>;
    EXPECT_EQ(Slots(ATN_CATEGORY_ROUND), (std::vector<Slot>{{Listed(u"A"), 0},
                                                            {Listed(u"B"), 1},
                                                            {Listed(u"C"), 2},
                                                            {Listed(u"D"), 3},
                                                            {Listed(u"E"), 4},
                                                            {Listed(u"F"), 4},
                                                            {Listed(u"G"), 4}}))
        << "E's opponent does not name it back; F and G both have status 5";
    EXPECT_FALSE(Category(ATN_CATEGORY_EVERYONE));

    StoredFilter(1, 7);
    for (const ShownEntry& entry : Entries())
        EXPECT_EQ(entry.slot, ATN_SLOT_UNPAIRED) << "filter 1 lists the parties one by one";
    EXPECT_EQ(Entries().size(), 7u);
}

// Of three parties two are active, so the round lists two and the other category all three, five
// entries in all. The same party has its usual colour in the round and grey among everyone.
TEST_F(AtnPartyTest, ARunningTournamentShowsTheRoundAndEveryPartyInGrey) {
    Add({.id = 7, .instances = 2, .rounds = 4, .round = 2});
    Parties(7, 1, {{u"A", 1}, {u"B", 0}, {u"C", -1, 0}});
    Open();
    Show(7);
    ASSERT_EQ(State().listType, 2u);
    const std::vector<ShownEntry> shown = Entries();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(Slots(ATN_CATEGORY_ROUND).size(), 2u) << "the inactive party is not in the round";
    EXPECT_EQ(Slots(ATN_CATEGORY_EVERYONE).size(), 3u);
    for (const ShownEntry& entry : shown)
        EXPECT_EQ(entry.color,
                  entry.category == ATN_CATEGORY_EVERYONE ? ATN_PARTY_COLOR_GREY : ATN_PARTY_COLOR);
    StoredFilter(1, 7);
    EXPECT_EQ(Slots(ATN_CATEGORY_ROUND).size(), 2u) << "inactive parties stay out of the round";
}

// Each case makes its own window and removes its tournament at the end, so the second does not
// start with the parties of the first.
TEST_F(AtnPartyTest, WithoutPartiesTheEmptyTextShowsAndTheHeaderRowHides) {
    struct Case {
        const char* name;
        uint32_t period;
        uint32_t text;
    };
    const Case cases[] = {{"open", 2, 61759}, {"scheduled", 1, 61758}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Add({.id = 7, .period = c.period});
        Open();
        Show(7);
        const uint32_t empty = FrameGetChild(PartyList(), ATN_PARTIES_EMPTY);
        EXPECT_TRUE(FrameIsShown(empty));
        EXPECT_FALSE(FrameIsShown(CategoryView()));
        EXPECT_EQ(Coded(CtlViewGetPage(empty)), std::u16string(TextEncode(c.text)));
        uint32_t header = 0;
        FrameSendMsg(CategoryView(), CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
        EXPECT_FALSE(header && FrameIsShown(header));

        Parties(7, 1, {{u"A"}});
        // The temporary vector lives until the end of the whole statement, so its data stays valid
        // during the broadcast.
        Event(UI_MSG_MISSION_TOURN_ROUND, std::vector<uint32_t>{7, 1}.data());
        EXPECT_FALSE(FrameIsShown(empty));
        FrameSendMsg(CategoryView(), CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
        // With period 1 the parties are listed but the column header stays hidden; with period 2
        // both show.
        EXPECT_EQ(header && FrameIsShown(header), c.period != 1)
            << "the column header shows for a list type other than 0";
        FrameDestroy(m_window);
        Remove(7);
    }
}

// The second Show works on the same window, so the stored flag has to be read on a later showing
// too and not just when the view is made.
TEST_F(AtnPartyTest, ACollapsedRoundOpensCollapsed) {
    Add({.id = 7, .instances = 2});
    Parties(7, 1, {{u"A"}});
    PrefGetState().flags[ATN_PREF_FLAG_ROUND_COLLAPSED] = 1;
    Open();
    Show(7);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(ATN_CATEGORY_ROUND), ATN_CATEGORY_ENTRIES)));
    PrefGetState().flags[ATN_PREF_FLAG_ROUND_COLLAPSED] = 0;
    Show(7);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Category(ATN_CATEGORY_ROUND), ATN_CATEGORY_ENTRIES)));
}

TEST_F(AtnPartyTest, AnEntrysTextsFollowItsRecord) {
    Add({.id = 7, .instances = 2, .rounds = 4, .round = 1});
    Parties(7, 1, {{u"Ann", -1, 1, 9, 3, u"TAG"}});
    MissionCliTournamentMatch& match = *Round(7, 1).matches[0];
    // Gives each value its own number, 10 and up for the round and 20 and up for the overall ones,
    // so a text shows which value it was made from.
    for (unsigned i = 0; i < ATN_PARTY_VALUES; ++i) {
        match.values[ATN_PARTY_ROUND_FIRST + i] = 10 + i;
        match.values[ATN_PARTY_OVERALL_FIRST + i] = 20 + i;
    }
    // Replaces the overall value 24 with one too long for its column; the record text below must
    // show just 123 of it.
    match.values[ATN_PARTY_OVERALL_FIRST + 4] = 12345;
    Open();
    Show(7);
    const uint32_t round = Category(ATN_CATEGORY_ROUND);
    const uint32_t everyone = Category(ATN_CATEGORY_EVERYONE);
    ASSERT_TRUE(round && everyone);
    auto entry = [](uint32_t category) {
        const uint32_t list = FrameGetChild(category, ATN_CATEGORY_ENTRIES);
        return FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0);
    };
    // Party Ann has a tag and seed 3, so her name takes two steps: name and tag are joined first,
    // then the seed is added around that.
    const std::u16string tagged =
        TextEncodeParams(2654, TEXT_PARAM_STR1, u"Ann", TEXT_PARAM_STR1 + 1, u"TAG", 0);
    EXPECT_EQ(Coded(FrameGetChild(entry(round), ATN_PARTY_NAME)),
              std::u16string(TextEncodeParams(61757, TEXT_PARAM_CODED1, tagged.c_str(),
                                              TEXT_PARAM_NUM1, 3, 0)));
    // The first number is the sum of round values 0 and 3, 10 + 13 = 23. Values 1 and 2 follow as
    // they are.
    EXPECT_EQ(Coded(FrameGetChild(entry(round), ATN_PARTY_SCORE)),
              std::u16string(TextEncodeParams(59857, TEXT_PARAM_NUM1, 10 + 13, TEXT_PARAM_NUM1 + 1,
                                              11, TEXT_PARAM_NUM1 + 2, 12, 0)))
        << "the round's values in the round category";
    EXPECT_EQ(
        Coded(FrameGetChild(entry(everyone), ATN_PARTY_RECORD)),
        std::u16string(TextEncodeParams(59855, TEXT_PARAM_NUM1, 25, TEXT_PARAM_STR1, u"123", 0)))
        << "value 5 keeps at most three digits";
    EXPECT_EQ(Coded(FrameGetChild(entry(everyone), ATN_PARTY_STATUS_TEXT)),
              std::u16string(TextEncode(63123)));
    // A status without a text gives id 0.
    EXPECT_EQ(AtnStatusText(11), 0u);
    EXPECT_EQ(AtnStatusText(14), 0u);
}

// Widens each digit by itself, which is enough as a decimal number has only ASCII characters.
std::u16string Number(int64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// Drops the fractions of the coordinates, so two places count as equal when their whole parts
// agree.
std::u16string Place(uint32_t frame) {
    const FrameRectF r = FrameGetScreenRect(frame);
    return Number(int64_t(r.x1)) + u"," + Number(int64_t(r.y1)) + u"-" + Number(int64_t(r.x2)) +
           u"," + Number(int64_t(r.y2));
}

// The party list as the player sees it, a line per category and per entry: headers, open
// states, slots, places, and every text with its colour and shown state.
std::vector<std::u16string> Look(uint32_t view) {
    std::vector<std::u16string> lines = {u"header line " +
                                         Coded(FrameGetChild(view, ATN_VIEW_HEADER))};
    const uint32_t detail = FrameGetChild(view, ATN_VIEW_DETAIL);
    for (uint32_t code = ATN_DETAIL_DESCRIPTION; code <= ATN_DETAIL_SCHEDULE; ++code) {
        const uint32_t line = FrameGetChild(detail, code);
        std::u16string text;
        // A hidden line may still hold the text of an earlier record, which a new view never had.
        // Leaving that text out keeps a difference nobody sees from failing the comparison.
        if (!FrameIsShown(line))
            text = u"hidden";
        else if (code == ATN_DETAIL_TITLE)
            text = Coded(line);
        else
            FrameSendMsg(line, CTL_TEXTML_MSG_GET_CODED, nullptr, &text);
        lines.push_back(u"detail " + Number(code) + u" " + Number(FrameIsShown(line)) + u" " +
                        text);
    }
    const uint32_t empty = FrameGetChild(FrameGetChild(view, ATN_VIEW_PARTIES), ATN_PARTIES_EMPTY);
    uint32_t columns = 0;
    FrameSendMsg(CategoryViewOf(view), CTL_VIEW_MSG_GET_HEADER, nullptr, &columns);
    const bool emptyShown = FrameIsShown(empty);
    // The empty text is read only while it shows, for the same reason as the hidden detail lines.
    lines.push_back(u"empty " + Number(emptyShown) + u" " +
                    (emptyShown ? Coded(CtlViewGetPage(empty)) : u"") + u" columns " +
                    Number(columns && FrameIsShown(columns)));
    const uint32_t categories = CtlViewGetPage(CategoryViewOf(view));
    for (uint32_t category = FrameGetRelation(categories, FRAME_REL_FIRST_CHILD, 0); category;
         category = FrameGetRelation(categories, FRAME_REL_NEXT, category)) {
        const uint32_t header = FrameGetChild(category, ATN_CATEGORY_HEADER);
        const uint32_t list = FrameGetChild(category, ATN_CATEGORY_ENTRIES);
        uint32_t open = 0;
        std::u16string name;
        FrameSendMsg(header, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
        FrameSendMsg(header, UI_GROUP_MSG_GET_NAME, nullptr, &name);
        lines.push_back(u"category " + Number(FrameGetChildCode(category)) + u" header " +
                        Number(FrameIsShown(header)) + u" " + name + u" open " + Number(open) +
                        u" entries " + Number(FrameIsShown(list)) + u" " + Place(category));
        // Where a collapsed category's entries would lie is seen nowhere.
        const auto place = [&](uint32_t frame) {
            return FrameIsShown(list) ? Place(frame) : std::u16string();
        };
        for (uint32_t item = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
            uint32_t slot = 0;
            FrameSendMsg(item, ATN_PARTY_MSG_SLOT, nullptr, &slot);
            std::u16string line = u"entry " + Number(FrameGetChildCode(item)) + u" slot " +
                                  Number(slot) + u" " + place(item);
            for (uint32_t code = ATN_PARTY_NAME; code <= ATN_PARTY_STATUS_TEXT; ++code) {
                const uint32_t text = FrameGetChild(item, code);
                uint32_t color = 0;
                FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
                line += u" | " + Coded(text) + u" " + Number(color) + u" " +
                        Number(FrameIsShown(text)) + u" " + place(text);
            }
            lines.push_back(line);
        }
    }
    return lines;
}

// The entry frames of each category kind, in order.
std::vector<std::vector<uint32_t>> Rows(uint32_t view) {
    // One list for each kind from 0 to 2, indexed by the kind. A category that is absent leaves
    // its list empty. These are frame ids, so equal lists mean the same frames and not just the
    // same contents.
    std::vector<std::vector<uint32_t>> rows(3);
    for (uint32_t kind = 0; kind < rows.size(); ++kind) {
        const uint32_t category = CategoryOf(view, kind);
        const uint32_t list = category ? FrameGetChild(category, ATN_CATEGORY_ENTRIES) : 0;
        for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item))
            rows[kind].push_back(item);
    }
    return rows;
}

// A tournament's parties with their values: round values from the score, the overall ones
// from twice it.
struct Scene {
    Tourn tourn = {.id = 7, .instances = 2, .rounds = 4, .round = 2};
    std::vector<Party> parties = {{u"A", 1}, {u"B", 0}, {u"C", 3}, {u"D", 2},
                                  {u"E", 5}, {u"F", 4}, {u"G", -1}};
    std::vector<uint32_t> scores = {1, 2, 3, 4, 5, 6, 7};
    uint32_t filter = 0;
    bool collapsed = false;
};

// Writes the scene into the client's store and the preferences but sends no event, so an open view
// does not follow yet. The parties must be put first, because the values are written into their
// match records. For C with score 3 the first round value is 3 and the first overall one 6.
void Put(const Scene& scene) {
    Add(scene.tourn);
    Parties(scene.tourn.id, 1, scene.parties);
    for (size_t i = 0; i < scene.parties.size(); ++i) {
        uint32_t* values = Round(scene.tourn.id, 1).matches[i]->values;
        const uint32_t score = i < scene.scores.size() ? scene.scores[i] : 0;
        for (unsigned v = 0; v < ATN_PARTY_VALUES; ++v) {
            values[ATN_PARTY_ROUND_FIRST + v] = score + v;
            values[ATN_PARTY_OVERALL_FIRST + v] = 2 * score + v;
        }
    }
    PrefGetState().values[PREF_VALUE_AUTO_TOURN_PARTY_SORT] = scene.filter;
    PrefGetState().flags[ATN_PREF_FLAG_ROUND_COLLAPSED] = scene.collapsed;
}

// Each case opens a view on one scene, changes the scene under it and redraws, then opens a second
// view on the changed scene. Both must look alike, and rows present before and after must keep
// their frames unless the case says otherwise.
TEST_F(AtnPartyTest, ARedrawKeepsTheRowsAndShowsWhatAViewBuiltAnewShows) {
    using Change = void (*)(Scene&);
    struct Case {
        const char* name;
        Change before;
        Change after;
        bool rowsKept; // the rows of a category on both sides keep their frames
    };
    const Change none = [](Scene&) {};
    const Case cases[] = {
        {"nothing changed", none, none, true},
        {"a round score", none, [](Scene& s) { s.scores[2] += 40; }, true},
        {"a name", none, [](Scene& s) { s.parties[0].name = u"Ax"; }, true},
        {"a tag", none, [](Scene& s) { s.parties[3].tag = u"TG"; }, true},
        {"a seed", none, [](Scene& s) { s.parties[4].seed = 9; }, true},
        {"a status", none, [](Scene& s) { s.parties[1].status = 3; }, true},
        {"a pair broken", none, [](Scene& s) { s.parties[2].opponent = -1; }, true},
        {"a pair both at status 5", none,
         [](Scene& s) { s.parties[4].status = s.parties[5].status = 5; }, true},
        {"a party leaves the middle, the later ones move up", none,
         [](Scene& s) {
             // Opponents are indexes and are not adjusted here. With B gone, A's opponent 1 is C
             // and C's opponent 3 is E, so the case also breaks these pairs.
             s.parties.erase(s.parties.begin() + 1);
             s.scores.erase(s.scores.begin() + 1);
         },
         true},
        {"a party joins and pairs", none,
         [](Scene& s) {
             // H is added at index 7 and names 6, which is G, so the two name each other and form
             // a new pair.
             s.parties[6].opponent = 7;
             s.parties.push_back({u"H", 6});
             s.scores.push_back(8);
         },
         true},
        {"a pair leaves the round", none,
         [](Scene& s) { s.parties[0].active = s.parties[1].active = 0; }, true},
        {"nobody left in the round", none,
         [](Scene& s) {
             for (Party& party : s.parties)
                 party.active = 0;
         },
         true},
        {"the round fills again",
         [](Scene& s) {
             for (Party& party : s.parties)
                 party.active = 0;
         },
         none, false},
        {"the last round", none, [](Scene& s) { s.tourn.round = 4; }, true},
        {"not started yet", none, [](Scene& s) { s.tourn.round = 0; }, true},
        {"started", [](Scene& s) { s.tourn.round = 0; }, none, true},
        {"scheduled", none, [](Scene& s) { s.tourn.period = 1; }, true},
        {"everyone gone", none, [](Scene& s) { s.parties.clear(); }, true},
        {"the first parties", [](Scene& s) { s.parties.clear(); }, none, true},
        {"one by one", none, [](Scene& s) { s.filter = 1; }, true},
        {"the round collapsed", none, [](Scene& s) { s.collapsed = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene before;
        c.before(before);
        Scene after;
        c.after(after);
        Put(before);
        Open();
        Show(7);
        const std::vector<std::vector<uint32_t>> rowsBefore = Rows(View());
        Put(after);
        // The event does not make the window read the stored filter again; only showing a
        // tournament does. The view is therefore told directly.
        FrameSendMsg(View(), ATN_VIEW_MSG_FILTER,
                     reinterpret_cast<const void*>(uintptr_t(after.filter)), nullptr);
        const uint32_t shown[2] = {7, 1};
        Event(UI_MSG_MISSION_TOURN_ROUND, shown);
        // What is shown and which frames show it must be read before the window is destroyed. The
        // second window gets the same place and size, so the screen positions in the lines can be
        // compared.
        const std::vector<std::u16string> kept = Look(View());
        const std::vector<std::vector<uint32_t>> rowsAfter = Rows(View());
        FrameDestroy(m_window);

        Open();
        Show(7);
        EXPECT_EQ(kept, Look(View())) << "the redrawn view differs from one built anew";
        FrameDestroy(m_window);
        for (uint32_t kind = 0; kind < 3; ++kind) {
            // Compares only the rows both sides have: when seven parties become six, the first six
            // frames must be the same. With no common rows the comparison is trivially true, which
            // the expectation below allows for.
            const size_t common = std::min(rowsBefore[kind].size(), rowsAfter[kind].size());
            const bool same =
                std::equal(rowsBefore[kind].begin(), rowsBefore[kind].begin() + ptrdiff_t(common),
                           rowsAfter[kind].begin());
            EXPECT_EQ(same, c.rowsKept || !common) << "rows of category " << kind;
        }
        Remove(7);
        // Put writes both preferences again for the next case, so this matters after the last one,
        // where it leaves the defaults behind.
        PrefGetState().values[PREF_VALUE_AUTO_TOURN_PARTY_SORT] = 0;
        PrefGetState().flags[ATN_PREF_FLAG_ROUND_COLLAPSED] = 0;
    }
}

TEST_F(AtnPartyTest, ARedrawGivesTextsOnlyToRowsWhoseRecordChanged) {
    Scene scene;
    Put(scene);
    Open();
    Show(7);
    TextsSet().clear();
    // Kept to the end of the test, so the expected map can name frames taken before the redraws,
    // and the last check can show that none was replaced.
    const std::vector<std::vector<uint32_t>> rows = Rows(View());
    ASSERT_EQ(rows[ATN_CATEGORY_ROUND].size(), 7u);
    ASSERT_EQ(rows[ATN_CATEGORY_EVERYONE].size(), 7u);
    for (const std::vector<uint32_t>& kind : rows) {
        for (uint32_t row : kind) {
            for (uint32_t code = ATN_PARTY_NAME; code <= ATN_PARTY_STATUS_TEXT; ++code)
                FrameAddClass(FrameGetChild(row, code), CountTextsProc, 0);
        }
    }
    FrameAddClass(FrameGetChild(View(), ATN_VIEW_HEADER), CountTextsProc, 0);
    const uint32_t shown[2] = {7, 1};
    Event(UI_MSG_MISSION_TOURN_ROUND, shown);
    EXPECT_TRUE(TextsSet().empty())
        << "nothing changed, yet " << TextsSet().size() << " texts were given again";

    scene.scores[2] += 40; // C: third in the round's pairs and in the list of everyone
    Put(scene);
    Event(UI_MSG_MISSION_TOURN_ROUND, shown);
    // C is at index 2 in both categories, and its score goes from 3 to 43. Score and record change
    // in each, four texts in all, while its name and status must not be given again.
    std::map<uint32_t, uint32_t> expected;
    for (uint32_t kind : {ATN_CATEGORY_ROUND, ATN_CATEGORY_EVERYONE}) {
        for (uint32_t code : {ATN_PARTY_SCORE, ATN_PARTY_RECORD})
            expected[FrameGetChild(rows[kind][2], code)] = 1;
    }
    EXPECT_EQ(TextsSet(), expected) << "only C's values show the new score";
    EXPECT_EQ(Rows(View()), rows);
}

// The drop list counts from 0 and the instances from 1: item 1 is instance 2, and item 2 has the
// value 3.
TEST_F(AtnPartyTest, InstancesAreOfferedWithTheOwnOneMarked) {
    Add({.id = 7, .instances = 3});
    Own(7, 2);
    Open();
    Show(7);
    const uint32_t list = FrameGetChild(View(), ATN_VIEW_INSTANCES);
    EXPECT_TRUE(FrameIsShown(list));
    EXPECT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(CtlDropListGetSelection(list), 1u) << "the own instance, 2, is chosen";
    EXPECT_EQ(CtlDropListGetItemValue(list, 2), 3u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(View(), ATN_VIEW_FILTER)));
    // The notice carries the item, 2. The view turns it into instance 3 and tells the window,
    // which shows and remembers it.
    FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, 2, 0);
    Step();
    EXPECT_EQ(State().instanceId, 3u);
    EXPECT_EQ(AtnContextGetInstance(7), 3u);
}

// The player's choices are stored as preferences, which flush from the game's event context:
// the whole scene runs in one of its ticks.
class AtnPrefTest : public uictltest::UiEventControlTest {};

TEST_F(AtnPrefTest, TheChosenFilterAndACollapsedRoundAreStored) {
    // This fixture is not the one the window tests use, so the test itself resets the mission
    // client and creates the context, and undoes both at the end. The window goes before the
    // context.
    InTick([&] {
        MissionCliResetForTest();
        AtnContextCreate();
        Add({.id = 7, .instances = 2});
        Parties(7, 1, {{u"A", 1}, {u"B", 0}});
        const uint32_t window = FrameCreate(MakeParent(), 0x20, 9, AtnMainProc, 0, nullptr);
        FrameSetRect(window, {100, 50}, {600, 700});
        const uint32_t record[1] = {7};
        FrameSendMsg(window, ATN_MAIN_MSG_SHOW, record, nullptr);
        Step();
        const uint32_t view = FrameGetChild(window, ATN_MAIN_PARTIES);
        ASSERT_EQ(EntriesOf(view).at(0).slot, 0u) << "pairs at first";

        // Acts as the player choosing entry 1 of the filter menu. The choice must reach the
        // preference and also the shown view, where the pair slot 0 becomes unpaired.
        FrameNotify(FrameGetChild(view, ATN_VIEW_FILTER), UI_DROPMENU_NOTIFY_CHOSEN, 1, 0);
        Step();
        EXPECT_EQ(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 1u);
        for (const ShownEntry& entry : EntriesOf(view))
            EXPECT_EQ(entry.slot, ATN_SLOT_UNPAIRED);

        const uint32_t round = CategoryOf(view, ATN_CATEGORY_ROUND);
        // The 0 says that the group was closed. The stored flag has the opposite sense, collapsed,
        // so it must now be set.
        FrameNotify(FrameGetChild(round, ATN_CATEGORY_HEADER), UI_GROUP_NOTIFY_OPEN, 0, 0);
        Step();
        EXPECT_TRUE(PrefGetFlag(ATN_PREF_FLAG_ROUND_COLLAPSED));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(round, ATN_CATEGORY_ENTRIES)));
        FrameDestroy(window);
        AtnContextDestroy();
        MissionCliResetForTest();
    });
}

} // namespace
