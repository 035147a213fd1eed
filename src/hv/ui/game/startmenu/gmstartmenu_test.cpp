/*
 * Checks the start menu from the pure item queries up to the live bar, popup list and shortcut
 * icons. The query tests set up a map, a mission row and an observer state with Situation and
 * compare whole item sets as bit masks. The frame tests go through Enter first, which gives them a
 * view and a bar, then drive these by mouse input or by messages and call Advance before they look
 * at the popup, the icons or the stored records. A group of helpers in the middle turns coded
 * labels back into words, so that a label can be compared with what its item does.
 */
#include "hv/ui/game/startmenu/gmstartmenu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "contentgen.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constkey.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/startmenu/gmstartmenuicon.h"
#include "hv/ui/game/testkit/gmstartmenutest.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/uigame.h"
#include "strfile.h"

namespace gmstartmenu_test {

namespace {

using gmtestkit::Entry;

// Bit n stands for item n, so one number holds the answer for the whole menu; the shift needs
// fewer than 32 items.
constexpr uint32_t ALL = (1u << START_MENU_ITEMS) - 1;
// Indexes of the 32-bit words within a mission row, as the predicates given to Mission read them.
constexpr uint32_t CHAPTER = 0, TYPE = 3, FLAGS = 4;
// Masks tested against the row's FLAGS word.
constexpr uint32_t RULES = 0x40000, NO_FORMING = 0x80000;

uint32_t Bit(uint32_t item) {
    return 1u << item;
}

// Gives the index of a row that satisfies the predicate. A caller has to compare it with MISSIONS
// before relying on it, as the first test does.
uint32_t Mission(const std::function<bool(const uint32_t*)>& test) {
    return gmtestkit::MissionWhere(test);
}

// The baseline row: not chapter 5, not type 4 and with neither flag set. The other rows used here
// differ from it in a single property, so a changed mask can be put down to that property.
uint32_t Plain() {
    return Mission([](const uint32_t* w) {
        return w[CHAPTER] != 5 && w[TYPE] != 4 && !(w[FLAGS] & (RULES | NO_FORMING));
    });
}

// Differs from Plain in the chapter alone.
uint32_t ChapterFive() {
    return Mission([](const uint32_t* w) {
        return w[CHAPTER] == 5 && w[TYPE] != 4 && !(w[FLAGS] & (RULES | NO_FORMING));
    });
}

using gmstartmenutest::StartMenuTest;

// Runs the three item queries over a table of situations and compares each result as a full mask,
// so an item that wrongly appears fails the test as surely as one that is missing.
TEST_F(StartMenuTest, ItemsAreShownAndEnabledBySituation) {
    const uint32_t plain = Plain(), chapterFive = ChapterFive();
    // The baseline with type 4 instead; it costs item 9 its enabled bit.
    const uint32_t guildHall = Mission([](const uint32_t* w) {
        return w[CHAPTER] != 5 && w[TYPE] == 4 && !(w[FLAGS] & (RULES | NO_FORMING));
    });
    // The baseline with NO_FORMING alone; it costs item 14 its enabled bit.
    const uint32_t noForming = Mission([](const uint32_t* w) {
        return w[CHAPTER] != 5 && w[TYPE] != 4 && (w[FLAGS] & NO_FORMING) && !(w[FLAGS] & RULES);
    });
    // The baseline with RULES alone; on a game map it is what enables item 16.
    const uint32_t rules = Mission([](const uint32_t* w) {
        return w[CHAPTER] != 5 && w[TYPE] != 4 && (w[FLAGS] & RULES) && !(w[FLAGS] & NO_FORMING);
    });
    // Stops before the table is used, since a row index at or past MISSIONS would make the cases
    // meaningless.
    for (uint32_t mission : {plain, chapterFive, guildHall, noForming, rules})
        ASSERT_LT(mission, MISSIONS) << "the mission table has no such row";
    // Items 10 and 11 form one pair and 13 and 14 another, and each situation shows exactly one of
    // each pair: 10 and 14 in an outpost, 10 and 13 on a game map, 11 and 13 for an observer.
    const uint32_t outpostShown = ALL & ~(Bit(11) | Bit(13));
    const uint32_t gameShown = ALL & ~(Bit(11) | Bit(14));
    const uint32_t observerShown = ALL & ~(Bit(10) | Bit(14));
    struct Case {
        const char* name;
        uint32_t map;
        uint32_t mission;
        bool observer;
        int scoreSeries; // -1: none
        // Shown and enabled are independent answers: in an outpost item 11 is enabled although it
        // is not shown, so neither mask can be derived from the other.
        uint32_t shown;
        uint32_t enabled;
    } cases[] = {
        {"outpost", MISSION_MAP_OUTPOST, plain, false, -1, outpostShown, ALL & ~Bit(16)},
        {"outpost, scores after series 0", MISSION_MAP_OUTPOST, plain, false, 1, outpostShown, ALL},
        {"outpost, scores in series 0 only", MISSION_MAP_OUTPOST, plain, false, 0, outpostShown,
         ALL & ~Bit(16)},
        {"guild hall", MISSION_MAP_OUTPOST, guildHall, false, -1, outpostShown,
         ALL & ~(Bit(9) | Bit(16))},
        {"no party forming", MISSION_MAP_OUTPOST, noForming, false, -1, outpostShown,
         ALL & ~(Bit(14) | Bit(16))},
        {"game map", MISSION_MAP_GAME, plain, false, -1, gameShown, ALL & ~(Bit(10) | Bit(16))},
        {"game map with the rules flag", MISSION_MAP_GAME, rules, false, -1, gameShown,
         ALL & ~Bit(10)},
        {"chapter five game map", MISSION_MAP_GAME, chapterFive, false, -1, gameShown,
         ALL & ~(Bit(0) | Bit(1) | Bit(7) | Bit(10) | Bit(16))},
        {"chapter five outpost", MISSION_MAP_OUTPOST, chapterFive, false, -1, outpostShown,
         ALL & ~Bit(16)},
        {"observer of a chapter five game", MISSION_MAP_GAME, chapterFive, true, -1, observerShown,
         ALL & ~(Bit(0) | Bit(1) | Bit(2) | Bit(7) | Bit(10) | Bit(15) | Bit(16))},
    };
    // The cases share one process-wide state, so each starts by putting mission and score data
    // back; otherwise the scores of the second case could still enable item 16 in the third.
    for (const Case& c : cases) {
        MissionCliResetForTest();
        CharCliScoreSet(0, 0);
        Situation(c.map, c.mission, c.observer);
        if (c.scoreSeries >= 0)
            Scores(uint32_t(c.scoreSeries));
        EXPECT_EQ(Mask(GmStartMenuIsItemShown), c.shown) << c.name;
        EXPECT_EQ(Mask(GmStartMenuIsItemEnabled), c.enabled) << c.name;
        // An item is available when it is both shown and enabled, and item 14 also needs an own
        // party, which no case here sets up. For the first case this leaves all items but 11, 13,
        // 14 and 16.
        EXPECT_EQ(Mask(GmStartMenuIsItemAvailable), c.shown & c.enabled & ~Bit(14)) << c.name;
    }
    // Privileges show nothing more: no item asks for them.
    Situation(MISSION_MAP_OUTPOST, plain, false);
    // The flags are written straight into the context after Situation has set the scene, and the
    // shown mask must stay that of a plain outpost.
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_PRIVILEGED | PLAYER_FLAG_GAME_MASTER;
    EXPECT_EQ(Mask(GmStartMenuIsItemShown), outpostShown);
}

// Covers the party condition on item 14 and the lookup by key command, where two items may be
// bound to the same command and the situation decides between them.
TEST_F(StartMenuTest, PartySearchNeedsAnOwnPartyAndKeysFindTheAvailableItem) {
    Situation(MISSION_MAP_OUTPOST, Plain(), false);
    EXPECT_FALSE(GmStartMenuIsItemAvailable(START_MENU_ITEM_PARTY_SEARCH));
    // What the view does on a key: the first available item bound to it.
    auto byKey = [](uint32_t command) {
        // The cursor has to start at 0 for each search; FindItemByKey moves it on, so the next
        // call continues behind the item just returned.
        uint32_t index = 0;
        // START_MENU_ITEMS is the answer for "no further item", which ends the loop and doubles as
        // the lambda's own result when nothing bound to the command is available.
        for (uint32_t item; (item = GmStartMenuFindItemByKey(command, &index)) < START_MENU_ITEMS;)
            if (GmStartMenuIsItemAvailable(item))
                return item;
        return START_MENU_ITEMS;
    };
    EXPECT_EQ(byKey(191), START_MENU_ITEMS) << "item 13 needs a game map, 14 a party";
    EXPECT_EQ(byKey(194), 10u);
    // With the party in place the same command that found nothing above now finds item 14; nothing
    // else has changed in between.
    OwnParty();
    EXPECT_TRUE(GmStartMenuIsItemAvailable(START_MENU_ITEM_PARTY_SEARCH));
    EXPECT_EQ(byKey(191), 14u);
    Situation(MISSION_MAP_GAME, Plain(), true);
    EXPECT_EQ(byKey(194), 11u) << "an observer leaves by item 11";
    EXPECT_EQ(byKey(191), 13u);

    // Without the availability filter both items bound to 194 come out in ascending order, then
    // the end value.
    uint32_t index = 0;
    EXPECT_EQ(GmStartMenuFindItemByKey(194, &index), 10u);
    EXPECT_EQ(GmStartMenuFindItemByKey(194, &index), 11u);
    EXPECT_EQ(GmStartMenuFindItemByKey(194, &index), START_MENU_ITEMS);
    // The cursor stands at the end after the calls above. Without this reset the next search would
    // find nothing whatever the command was.
    index = 0;
    EXPECT_EQ(GmStartMenuFindItemByKey(297, &index), START_MENU_ITEMS);
}

// Pins the label text ids, the preference numbers and the key command of selected items.
TEST_F(StartMenuTest, LabelsPrefsAndKeys) {
    Situation(MISSION_MAP_OUTPOST, Plain(), false);
    EXPECT_EQ(std::u16string(GmStartMenuGetItemText(2)), TextEncode(35893));
    EXPECT_EQ(std::u16string(GmStartMenuGetItemText(14)), TextEncode(47732));
    // Item 2 changes its label with the chapter, so the text has to be asked for again after the
    // situation changes.
    Situation(MISSION_MAP_OUTPOST, ChapterFive(), false);
    EXPECT_EQ(std::u16string(GmStartMenuGetItemText(2)), TextEncode(78943));
    // Items 10 and 11 share one preference, which is why an icon stored for one of them also
    // speaks for the other.
    EXPECT_EQ(GmStartMenuGetItemPref(10), 45u);
    EXPECT_EQ(GmStartMenuGetItemPref(11), 45u);
    EXPECT_EQ(GmStartMenuGetItemPref(16), 50u);
    uint32_t command = 0, key = 0;
    GmStartMenuGetItemKey(7, &command, &key);
    EXPECT_EQ(command, 139u);
    uint32_t from = 0, bound = 0;
    // The expected key is worked out from the remap table: the bound key if command 139 has one,
    // otherwise CONST_KEYS, which stands for no key.
    EXPECT_EQ(key, FrameKeyRemapFind(139, &from, &bound) ? bound : CONST_KEYS);
}

// The demo archive's words of a text id.
std::u16string DemoWords(uint32_t id) {
    // The quotient of the id selects the string file and the remainder the text in it; LabelId
    // puts ids together the opposite way. The remainder is used unchecked, so the id must name a
    // text the file holds.
    return ContentStringTexts(id / STRFILE_MAX_TEXTS)[id % STRFILE_MAX_TEXTS];
}

// The text id a coded label names, among the ids the demo archive gives words; none when not
// found.
uint32_t LabelId(const char16_t* coded) {
    // Coded labels are not decoded. Each id that has words is encoded instead and the result used
    // as the key, so a label is found by comparing codes. The map is built on the first call and
    // kept for the later ones.
    static const std::map<std::u16string, uint32_t> s_ids = [] {
        std::map<std::u16string, uint32_t> ids;
        // Goes on as long as the file's first id lies below TEXT_STRING_COUNT, so a partly filled
        // last file is still read.
        for (unsigned file = 0; file * STRFILE_MAX_TEXTS < TEXT_STRING_COUNT; ++file) {
            const std::vector<std::u16string> texts = ContentStringTexts(file);
            for (uint32_t index = 0; index < texts.size(); ++index) {
                // Texts without real words are left out, so a label that points at one comes back
                // as TEXT_STRING_NONE and fails the caller's assertion instead of matching nothing
                // later.
                if (texts[index].empty() || texts[index] == u"...")
                    continue;
                TextBuffer buffer;
                // The map key is a string of its own, so it outlives the buffer, which is gone
                // after each pass.
                ids[TextEncodeToBuffer(&buffer, file * STRFILE_MAX_TEXTS + index)] =
                    file * STRFILE_MAX_TEXTS + index;
            }
        }
        return ids;
    }();
    const auto found = s_ids.find(coded);
    return found == s_ids.end() ? TEXT_STRING_NONE : found->second;
}

// Lower-case words of three letters or more, parameters left out.
std::vector<std::string> Words(const std::u16string& text) {
    std::vector<std::string> words;
    std::string word;
    // Flips at each percent sign, so what stands between two of them is skipped: "%str1% leaves"
    // yields just "leaves". An unpaired sign would drop the rest of the text.
    bool parameter = false;
    // Runs one step past the end and reads a space there, which flushes a word that ends the text.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text[i] : u' ';
        if (c == u'%')
            parameter = !parameter;
        // The range test has to come first, because isalpha is defined only for values that fit an
        // unsigned char. A letter outside ASCII therefore ends the word.
        if (c < 0x80 && std::isalpha(int(c)) && !parameter) {
            word += char(std::tolower(int(c)));
            continue;
        }
        // Drops one- and two-letter words, which would match between unrelated texts: "Quit to
        // Map" gives "quit" and "map".
        if (word.size() >= 3)
            words.push_back(word);
        word.clear();
    }
    return words;
}

// One word in both, a word's form aside ("observe", "observing").
bool ShareAWord(const std::u16string& a, const std::u16string& b) {
    for (const std::string& x : Words(a)) {
        for (const std::string& y : Words(b)) {
            // Compares up to five letters. "observe" and "observing" agree in "obser" and count as
            // the same word; "map" and "maps" agree in three letters, which is too few, so shorter
            // words must be equal.
            const size_t stem = std::min<size_t>({5, x.size(), y.size()});
            if (x.compare(0, stem, y, 0, stem) == 0 && (stem == 5 || x == y))
                return true;
        }
    }
    return false;
}

// Each item's label says what choosing it does: it shares a word with the name of the key
// command the item stands for on the key bindings page, with the title of the floating dialog
// the item opens, and for the two items the interface shell answers, with the quit
// confirmation's question and the options dialog's title.
TEST_F(StartMenuTest, EachLabelNamesWhatItsItemDoes) {
    Situation(MISSION_MAP_OUTPOST, Plain(), false);
    // Ids of the two shell texts that the quit and options items are compared with at the end.
    constexpr uint32_t QUIT_QUESTION = 1145, OPTIONS_TITLE = 1345;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        // The menu returns a coded label, so it goes back to its id first; the words are then
        // looked up by id, like those of the other texts.
        const uint32_t label = LabelId(GmStartMenuGetItemText(item));
        ASSERT_NE(label, TEXT_STRING_NONE) << "item " << item << " has a label without words";
        const std::u16string words = DemoWords(label);
        uint32_t command = 0;
        GmStartMenuGetItemKey(item, &command, nullptr);
        uint32_t name = 0, description = 0;
        ConstKeyActionTextIds(command, &name, &description);
        EXPECT_TRUE(ShareAWord(words, DemoWords(name)))
            << "item " << item << " (label " << label << ") and its key command " << command
            << " (name " << name << ") say different things";
        // Runs through the whole dialog table rather than stopping at the first hit, so each
        // titled dialog an item starts is compared.
        for (const GmFloatingDialogDef& row : s_floatingDialogs) {
            if (row.startItem != item || row.title == TEXT_STRING_NONE)
                continue;
            EXPECT_TRUE(ShareAWord(words, DemoWords(row.title)))
                << "item " << item << " (label " << label << ") opens a dialog titled "
                << row.title;
        }
    }
    const std::pair<uint32_t, uint32_t> shellItems[] = {{START_MENU_ITEM_QUIT, QUIT_QUESTION},
                                                        {START_MENU_ITEM_OPTIONS, OPTIONS_TITLE}};
    for (const auto& [item, shellText] : shellItems) {
        // No check for a missing id is needed here, since the loop above has already asserted one
        // for every item.
        const uint32_t label = LabelId(GmStartMenuGetItemText(item));
        EXPECT_TRUE(ShareAWord(DemoWords(label), DemoWords(shellText)))
            << "item " << item << " (label " << label << ") and the shell's text " << shellText;
    }
}

// START_MENU_ITEMS is the first index past the table. The calls are expected to end the process,
// so EXPECT_DEATH runs them in a child process and matches the message; the two functions report
// the bad item in different words.
TEST_F(StartMenuTest, ItemFunctionsRefuseItemsPastTheTable) {
    EXPECT_DEATH(GmStartMenuIsItemShown(START_MENU_ITEMS), "item < START_MENU_ITEMS");
    EXPECT_DEATH(GmStartMenuGetItemPref(START_MENU_ITEMS), "No valid case");
}

// The popup opens towards the screen's middle with its wide inset on the bar's side.
TEST_F(StartMenuTest, ThePopupListsTheMenuOrderTowardsTheMiddle) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
    PlaceBar(20, 10);
    // A press and release without movement in between opens the popup and leaves it open; the
    // release chooses nothing because the bar has seen no slide.
    PressAt(Screen(Bar()));
    ReleaseAt(Screen(Bar()));
    Advance();
    ASSERT_TRUE(Popup());
    EXPECT_TRUE(CtlBtnIsChecked(Bar()));
    // Listed from the lowest entry upwards, with "-" for a separator. Item 16 is disabled here but
    // still listed: being shown decides about a row, being enabled only about its colour and
    // effect.
    const std::vector<std::string> order = {"3",  "12", "6", "-", "16", "14", "5", "4", "-",
                                            "10", "9",  "8", "-", "15", "2",  "0", "7", "1"};
    EXPECT_EQ(Entries(), order) << "items 11 and 13 are not shown in an outpost";

    // One case for each corner. The expected insets are those of the lower left corner, {4, 24,
    // 10, 10}, with left and right exchanged for a bar on the right and lower and upper exchanged
    // for a bar at the top.
    struct Case {
        FramePoint bar;
        bool up, fromLeft;
        float insets[4]; // left, lower, right, upper
    } cases[] = {
        {{20, 10}, true, true, {4, 24, 10, 10}},
        {{900, 10}, true, false, {10, 24, 4, 10}},
        {{20, 700}, false, true, {4, 10, 10, 24}},
        {{900, 700}, false, false, {10, 10, 4, 24}},
    };
    for (const Case& c : cases) {
        // The popup gets its place when it is opened, so one left from the case before has to be
        // closed before the bar moves and the next toggle opens it afresh.
        if (Popup())
            FrameSendMsg(Bar(), GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
        PlaceBar(c.bar.x, c.bar.y);
        FrameSendMsg(Bar(), GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
        Advance();
        ASSERT_TRUE(Popup());
        const FrameRectF bar = FrameGetScreenRect(Bar()), popup = FrameGetScreenRect(Popup());
        // The popup overlaps the bar by 15 units. With y growing upwards, a bar whose top edge is
        // at 31 gets a popup that begins at 16.
        if (c.up)
            EXPECT_FLOAT_EQ(popup.y1, bar.y2 - 15) << c.bar.x << "," << c.bar.y;
        else
            EXPECT_FLOAT_EQ(popup.y2, bar.y1 + 15) << c.bar.x << "," << c.bar.y;
        // Popup and bar line up at the edge nearer to the screen's side, so the list grows towards
        // the middle.
        if (c.fromLeft)
            EXPECT_FLOAT_EQ(popup.x1, bar.x1) << c.bar.x << "," << c.bar.y;
        else
            EXPECT_FLOAT_EQ(popup.x2, bar.x2) << c.bar.x << "," << c.bar.y;
        const FrameRectF insets = FrameGetNonClientInsets(Popup());
        EXPECT_EQ((std::vector<float>{insets.x1, insets.y1, insets.x2, insets.y2}),
                  (std::vector<float>(c.insets, c.insets + 4)))
            << c.bar.x << "," << c.bar.y;
        EXPECT_GE(popup.x2 - popup.x1, 180.0f);
    }
    // The last case leaves the popup open, so this toggle is the one that closes it.
    FrameSendMsg(Bar(), GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    EXPECT_FALSE(Popup());
    EXPECT_FALSE(CtlBtnIsChecked(Bar())) << "the bar unchecks with the popup";
}

// Pressing the bar and sliding onto an entry highlights it; letting go there chooses it, and the
// view opens the item's window.
TEST_F(StartMenuTest, PressSlideAndReleaseChoosesAnEntry) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
    PlaceBar(20, 10);
    PressAt(Screen(Bar()));
    Advance();
    ASSERT_TRUE(Popup());
    const uint32_t inventory = FrameGetChild(Popup(), START_MENU_ITEM_INVENTORY);
    const uint32_t friends = FrameGetChild(Popup(), START_MENU_ITEM_FRIENDS);
    ASSERT_TRUE(inventory && friends);
    MoveHeld(Screen(Bar(), 0.55f, 0.5f));
    EXPECT_FALSE(Highlighted(inventory)) << "less than 4 units from the press";
    // The button went down on the bar, so it is the bar that follows the moves: it maps each point
    // into the popup and tells it which place is hovered.
    MoveHeld(Screen(inventory));
    EXPECT_TRUE(Highlighted(inventory));
    // Moving from row to row must clear the old highlight as well as set the new one.
    MoveHeld(Screen(friends));
    EXPECT_FALSE(Highlighted(inventory));
    EXPECT_TRUE(Highlighted(friends));
    // Returns to the first row before letting go, so the choice has to come from the release point
    // and not from some earlier hover.
    MoveHeld(Screen(inventory));
    ReleaseAt(Screen(inventory));
    Advance();
    EXPECT_FALSE(Popup()) << "choosing closes the popup";
    EXPECT_TRUE(Child(uint32_t(GM_CONTROL_DIALOG_FIRST) + DLG_INVENTORY)) << "the view ran item 7";
}

TEST_F(StartMenuTest, AReleaseOverASeparatorChoosesNothing) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
    PlaceBar(20, 10);
    FrameSendMsg(Bar(), GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    Advance();
    ASSERT_TRUE(Popup());
    // Separators carry child codes past the item range, which is how they are told from rows; the
    // loop ends up with the last one in the list.
    uint32_t separator = 0;
    for (Frame* child : FrameLookup(Popup())->children)
        if (child->childCode >= START_MENU_ITEMS)
            separator = child->id;
    ASSERT_TRUE(separator);
    // The click message takes its point in the popup's own coordinates, hence the mapping from
    // frame 0, the screen.
    const FramePoint at = FrameMapPoint(0, Screen(separator), Popup());
    FrameSendMsg(Popup(), GM_START_MENU_POPUP_MSG_CLICK, &at, nullptr);
    EXPECT_TRUE(Popup()) << "nothing was chosen";
}

// Uses item 16, which is disabled in a plain outpost as long as no scores are set.
TEST_F(StartMenuTest, ADisabledEntryIsGreyAndChoosingItDoesNothing) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
    FrameSendMsg(Bar(), GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    Advance();
    const uint32_t scores = FrameGetChild(Popup(), START_MENU_ITEM_SCORE_CHART);
    ASSERT_TRUE(scores);
    uint32_t color = 0;
    FrameSendMsg(FrameGetChild(scores, GM_START_MENU_ROW_LABEL), CTLTEXT_MSG_GET_COLOR, nullptr,
                 &color);
    // The greyed label is compared with that of item 7, which is enabled here, so both colours are
    // pinned.
    EXPECT_EQ(color, 0xFFA0A0A0u);
    uint32_t enabledColor = 0;
    FrameSendMsg(FrameGetChild(FrameGetChild(Popup(), 7), GM_START_MENU_ROW_LABEL),
                 CTLTEXT_MSG_GET_COLOR, nullptr, &enabledColor);
    EXPECT_EQ(enabledColor, 0xFFFFEAB8u);
    // Sends what the row itself would send on a click. The refusal happens in the bar, which
    // checks the item before it passes the choice on or closes the popup.
    FrameNotify(scores, GM_START_MENU_ROW_NOTIFY_CHOSEN, 0, 0);
    EXPECT_TRUE(Popup()) << "a disabled item closes nothing";
    EXPECT_FALSE(Child(uint32_t(GM_CONTROL_DIALOG_FIRST) + DLG_SCORE_CHART));
}

// An entry dragged out of the list and dropped on the playing screen becomes a shortcut icon
// centred on the drop point, its place stored.
TEST_F(StartMenuTest, AnEntryDraggedOutBecomesAShortcutIcon) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
    PlaceBar(20, 10);
    FrameSendMsg(Bar(), GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    Advance();
    const uint32_t row = FrameGetChild(Popup(), START_MENU_ITEM_MAP_WINDOW);
    ASSERT_TRUE(row);
    const FramePoint start = Screen(row);
    PressAt(start);
    // The distance is compared squared with 16: 3 units give 9 and stay a click, 4 units give 16
    // and start the drag.
    MoveHeld({start.x + 3, start.y});
    EXPECT_FALSE(IFrameDragActive()) << "3 units are no drag";
    MoveHeld({start.x + 4, start.y});
    EXPECT_TRUE(IFrameDragActive());
    // The row takes 12 off both coordinates, so the corner it reports is 988, 728 on the screen
    // and a 24-unit icon is centred on the drop.
    const FramePoint drop = {1000, 740};
    MoveHeld(drop);
    ReleaseAt(drop);
    Advance();
    EXPECT_FALSE(Popup()) << "the drop closes the popup";
    const uint32_t icon = IconOf(START_MENU_ITEM_MAP_WINDOW);
    ASSERT_TRUE(icon);
    const PrefWindow stored = Stored(START_MENU_ITEM_MAP_WINDOW);
    // The drop lies near the upper right corner, so the record is tied to the right and top edges.
    EXPECT_EQ(stored.flags, START_MENU_ICON_STORED | START_MENU_ICON_RIGHT | START_MENU_ICON_TOP);
    EXPECT_TRUE(GmStartMenuHasIcon(START_MENU_ITEM_MAP_WINDOW));
}

// Places one item's icon in different regions of the view and checks the anchors in the record,
// the resulting rectangle and a second creation from the record alone.
TEST_F(StartMenuTest, APlacedIconAnchorsToTheNearerEdges) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
    Advance();
    FramePoint view = {0, 0};
    FrameGetRect(m_view, nullptr, &view, nullptr, nullptr);
    // The point is the icon's lower left corner. With a 24-unit icon, view.x - 30 leaves 6 units
    // to the right edge, and half the view less 12 centres it exactly, which ties it to no edge.
    struct Case {
        const char* name;
        FramePoint at;
        uint32_t flags;
    } cases[] = {
        {"lower left", {2, 3}, START_MENU_ICON_LEFT | START_MENU_ICON_BOTTOM},
        {"lower right", {view.x - 30, 5}, START_MENU_ICON_RIGHT | START_MENU_ICON_BOTTOM},
        {"upper right", {view.x - 30, view.y - 30}, START_MENU_ICON_RIGHT | START_MENU_ICON_TOP},
        {"centre", {view.x / 2 - 12, view.y / 2 - 12}, 0},
        {"left middle", {10, view.y / 2 - 12}, START_MENU_ICON_LEFT},
    };
    // An icon window's child code is the first code of the range plus the item number, so each
    // item has one place among the view's children.
    const uint32_t code = uint32_t(GM_CONTROL_START_MENU_WINDOW_FIRST) + START_MENU_ITEM_GUILD;
    for (const Case& c : cases) {
        GmStartMenuPlaceIcon(START_MENU_ITEM_GUILD, m_view, code, c.at);
        Advance();
        const PrefWindow stored = Stored(START_MENU_ITEM_GUILD);
        EXPECT_EQ(stored.flags, START_MENU_ICON_STORED | c.flags) << c.name;
        const uint32_t icon = IconOf(START_MENU_ITEM_GUILD);
        ASSERT_TRUE(icon) << c.name;
        FramePoint pos = {0, 0}, size = {0, 0};
        FrameGetRect(icon, &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(pos.x, c.at.x) << c.name;
        EXPECT_FLOAT_EQ(pos.y, c.at.y) << c.name;
        EXPECT_FLOAT_EQ(size.x, 24) << c.name;
        // Made again from the record, it lands in the same place.
        GmStartMenuCreateIcon(START_MENU_ITEM_GUILD, m_view, code);
        Advance();
        FramePoint again = {0, 0};
        FrameGetRect(IconOf(START_MENU_ITEM_GUILD), &again, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(again.x, c.at.x) << c.name;
        EXPECT_FLOAT_EQ(again.y, c.at.y) << c.name;
    }
    // Removal keeps the STORED flag and adds NONE, so the record says that the player has no icon
    // here and differs from one that was never written.
    GmStartMenuRemoveIcon(START_MENU_ITEM_GUILD, m_view, code);
    EXPECT_FALSE(IconOf(START_MENU_ITEM_GUILD));
    EXPECT_EQ(Stored(START_MENU_ITEM_GUILD).flags, START_MENU_ICON_STORED | START_MENU_ICON_NONE);
    EXPECT_FALSE(GmStartMenuHasIcon(START_MENU_ITEM_GUILD));
}

// At creation the view makes the icons the player placed, from item 16 down, for items that
// exist here; a default record (flags 3) is no icon.
TEST_F(StartMenuTest, TheViewRestoresStoredIcons) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
    Advance();
    const uint32_t first = GM_CONTROL_START_MENU_WINDOW_FIRST;
    // The icons are placed in the order 2, 9, 13, 5, so the order found later can only come from
    // the view's own loop.
    GmStartMenuPlaceIcon(2, m_view, first + 2, {20, 700});
    GmStartMenuPlaceIcon(9, m_view, first + 9, {90, 40});
    GmStartMenuPlaceIcon(13, m_view, first + 13, {300, 40}); // 13 exists on game maps only
    // Placed and removed again, to leave a record that is stored but marks the icon as absent.
    GmStartMenuPlaceIcon(5, m_view, first + 5, {400, 40});
    GmStartMenuRemoveIcon(5, m_view, first + 5);
    // Destroying the view takes its icons along; what the next view shows must come from the
    // stored records.
    FrameDestroy(m_view);
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, Plain()}));
    std::vector<uint32_t> codes;
    // The view has other children too, so the list is narrowed to the icon code range and each
    // code turned back into an item number.
    for (const gmtestkit::Listed& child : ListChildren())
        if (child.code >= first && child.code <= GM_CONTROL_START_MENU_WINDOW_LAST)
            codes.push_back(child.code - first);
    EXPECT_EQ(codes, (std::vector<uint32_t>{9, 2}))
        << "made from 16 down; 5 removed, 13 and 14 (its record's other item) not here";
    Advance();
    // Both icons must stand where they were placed before the view was destroyed, although they
    // are tied to different edges.
    for (auto [item, x, y] : {std::tuple{9u, 90.0f, 40.0f}, std::tuple{2u, 20.0f, 700.0f}}) {
        FramePoint pos = {0, 0};
        FrameGetRect(IconOf(item), &pos, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(pos.x, x) << item;
        EXPECT_FLOAT_EQ(pos.y, y) << item;
    }
}

} // namespace

} // namespace gmstartmenu_test
