/*
 * Checks the observe feature from three sides: the pure rules that turn a game's category, event
 * and mission into codes, labels and icons, the rotation that picks the next game, and the window
 * and panel built on them. The window tests play the server: they open a window, inject game
 * records, close the batch with an end message, then read frames, preferences and the messages
 * sent back. The rotation is process-wide state that draws from the context random generator, so
 * tests reset it first, and those that predict its order copy the generator before it is used.
 * Rotation order is checked against a plain model that must make the same number of draws in the
 * same sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constcolor.h"
#include "hv/const/constguild.h"
#include "hv/const/constmission.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/observe/obapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/uitabard.h"

namespace obgameselect_test {

namespace {

constexpr uint32_t CHAR_CLI_OBSERVE_FLAG = 30;

// One team as the Game helper packs it. The name travels as a raw pointer, so it must stay alive
// until the injection returns; string literals do.
struct Team {
    uint32_t color;
    bool emblem;
    const char16_t* name;
};

// The tabards the card shows: what they were asked for, drawn with nothing.
std::vector<UiTabardKey>& Tabards() {
    // A function-local static, because the operations below are captureless lambdas and have no
    // object of their own to record into. It outlives each test, so the fixture clears it.
    static std::vector<UiTabardKey> s_keys;
    return s_keys;
}
const UiTabardOps TABARD_OPS = {
    [](const UiTabardKey& key) -> HandleRec* {
        Tabards().push_back(key);
        return nullptr;
    },
    [](HandleRec*) {},
    []() -> const uint32_t* { return nullptr; },
};

class ObserveTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        // Set before any frame exists, so that no card can ask for a tabard through other
        // operations.
        UiTabardSetOps(&TABARD_OPS);
        Tabards().clear();
        m_charLink.reset(); // the link below serves the character channel too
        m_game = std::make_unique<pttest::GameLink>(true);
        ObRotationResetForTest();
        // Preferences outlive a window, so a flag set by one test would change how the next one's
        // window opens.
        for (uint32_t pref : {OB_PREF_AUTO, OB_PREF_CAMERA, OB_PREF_HIDE_INTERFACE})
            PrefSetFlag(pref, 0);
        // Codes 0 to 8 are the ones with a stored preference, at 27 plus the code: code 3 has
        // preference 30. Codes 9, 10, 12 and 13 have none.
        for (uint32_t code = 0; code < 9; ++code)
            PrefSetFlag(ObCategoryPref(code), 0);
        m_parent = MakeParent();
    }
    void TearDown() override {
        // Frames go first, while the link and the tabard operations are still in place for
        // whatever their destruction calls. The check lets a test destroy the parent itself.
        if (FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        m_game.reset();
        UiTabardSetOps(nullptr);
        GmViewEventContextTest::TearDown();
    }
    // A game as message 412 brings it (the list ends with End).
    void Game(uint32_t key, uint32_t category, uint32_t event, uint32_t minutes = 5,
              std::vector<Team> teams = {{1, false, u"Red"}, {2, true, u"Blue"}},
              uint32_t mission = 1) {
        // Eight header slots, then ten for each team, so the default two teams make 28. The wire
        // order differs from the parameter order: mission and minutes come before category and
        // event, and the last header slot must match the number of team records that follow.
        std::vector<uintptr_t> slots = {
            MISSION_SRV_OBSERVE_GAME, key, mission, minutes, category, event, 0, teams.size()};
        for (const Team& team : teams) {
            const uintptr_t more[] = {team.emblem ? 2u : 0u, team.color, 1, 2, 3, 4, 5, 6, 7,
                                      uintptr_t(team.name)};
            slots.insert(slots.end(), std::begin(more), std::end(more));
        }
        // A fatal assertion in a helper leaves only the helper; the calling test goes on and fails
        // later as well.
        ASSERT_TRUE(m_game->Inject(slots.data(), unsigned(slots.size())));
    }
    // Closes a batch. The table then holds just the games injected since the previous end, so
    // calling this with no game before it empties the table.
    void End() { ASSERT_TRUE(m_game->Inject({MISSION_SRV_OBSERVE_END})); }
    uint32_t Open() {
        // The table of games and the time of the last list request survive the window, so opening
        // a second one within 15 seconds shows the old games without asking again.
        m_window = FrameCreate(m_parent, 0x20, 27, ObGameSelectProc, 0, u"ObserveSelect");
        FrameSetRect(m_window, {0, 0}, {400, 500});
        Advance();
        return m_window;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    uint32_t List() const { return Child(OB_SELECT_LIST); }
    // Category frames are items of the page inside the list's scrolling view, not direct children
    // of the list.
    uint32_t Categories() const { return CtlViewGetPage(FrameGetChild(List(), OB_LIST_VIEW)); }
    uint32_t Category(uint32_t code) const {
        // Gives 0 when the category has no frame, which the tests use to check that an empty
        // category is gone.
        return CtlFrameListGetItemFrameId(Categories(), code);
    }
    std::vector<uint32_t> Keys(uint32_t query = OB_KEYS_ALL) const {
        std::vector<uint32_t> keys;
        // The query is a plain number passed in the pointer argument, not an address; the list
        // adds its answer to the vector behind the second pointer.
        FrameSendMsg(List(), OB_LIST_MSG_KEYS, reinterpret_cast<const void*>(uintptr_t(query)),
                     &keys);
        return keys;
    }
    // Reading takes the records away: a second call returns only what was sent since. Tests also
    // call Sent and ignore the result to discard earlier traffic.
    std::vector<uint32_t> SentIds() { return m_game->SentIds(); }
    static std::u16string Text(uint32_t frame) {
        std::u16string text;
        // This is coded text, so expected values must be built with the encode functions rather
        // than written as displayed words.
        CtlTextGetCodedText(frame, &text);
        return text;
    }
    void Pick(uint32_t code, uint32_t key) {
        CtlFrameListSetSelection(FrameGetChild(Category(code), OB_CATEGORY_ENTRIES), key);
    }

    std::unique_ptr<pttest::GameLink> m_game;
    uint32_t m_parent = 0;
    uint32_t m_window = 0;
};

std::u16string EventLabel(uint32_t event) {
    const uint32_t name = ConstObserveGetEventName(event);
    // 100298 is the name returned for an event that has none; such an event is labelled with its
    // number through text 2670.
    return name != 100298 ? std::u16string(TextEncode(name))
                          : std::u16string(TextEncodeParams(2670, TEXT_PARAM_NUM1, event, 0));
}

TEST(ObGameRules, CategoriesCodesLabelsAndPreferences) {
    struct Case {
        uint32_t category, event, code, pref;
        std::u16string label;
    };
    // The event matters only in category 0, where 5, 0 and 101 give codes 0, 10 and 12. Category
    // 12 has no code of its own and falls to 13, labelled with the category number.
    const Case cases[] = {
        {0, 5, 0, 27, TextEncode(2663)},
        {0, 0, 10, OB_PREF_NONE, EventLabel(0)},
        {0, 101, 12, OB_PREF_NONE, EventLabel(101)},
        {1, 0, 7, 34, TextEncode(ConstObserveGetCategoryName(1))},
        {2, 0, 3, 30, TextEncode(ConstObserveGetCategoryName(2))},
        {3, 0, 4, 31, TextEncode(ConstObserveGetCategoryName(3))},
        {4, 0, 5, 32, TextEncode(ConstObserveGetCategoryName(4))},
        {5, 0, 8, 35, TextEncode(ConstObserveGetCategoryName(5))},
        {6, 0, 9, OB_PREF_NONE, TextEncode(ConstObserveGetCategoryName(6))},
        {7, 0, 6, 33, TextEncode(ConstObserveGetCategoryName(7))},
        {8, 0, 2, 29, TextEncode(ConstObserveGetCategoryName(8))},
        {9, 0, 1, 28, TextEncode(ConstObserveGetCategoryName(9))},
        {12, 0, 13, OB_PREF_NONE, TextEncodeParams(2670, TEXT_PARAM_NUM1, 12, 0)},
    };
    for (const Case& c : cases) {
        const uint32_t code = ObGameCategoryCode(c.category, c.event);
        EXPECT_EQ(code, c.code) << c.category << " " << c.event;
        EXPECT_EQ(ObCategoryPref(code), c.pref) << c.category;
        // The label needs category and event beside the code, because code 12 takes its text from
        // the event and code 13 from the category number.
        EXPECT_EQ(ObCategoryLabel(code, c.category, c.event), c.label) << c.category;
    }
    // An event without a name is numbered.
    const uint32_t nameless = 60;
    // Guards the premise: if event 60 ever gets a name, the test stops here instead of failing on
    // the label.
    ASSERT_EQ(ConstObserveGetEventName(nameless), 100298u);
    EXPECT_EQ(ObCategoryLabel(12, 0, nameless),
              std::u16string(TextEncodeParams(2670, TEXT_PARAM_NUM1, nameless, 0)));
}

TEST(ObGameRules, EntryIconsByEventThenByMission) {
    struct Case {
        uint32_t event, icon;
    };
    // The mission stays 0 in these games, so the icon must come from the event alone.
    const Case cases[] = {{1, 22}, {2, 23}, {3, 24}, {4, 4}, {12, 12}, {13, 29}, {14, 28}};
    for (const Case& c : cases) {
        ObGame game = {};
        game.event = c.event;
        EXPECT_EQ(ObGameIcon(game), c.icon) << c.event;
    }
    const auto missionWhere = [](uint32_t type) {
        return gmtestkit::MissionWhere(
            [type](const uint32_t* w) { return w[CONST_MISSION_WORD_TYPE] == type; });
    };
    ObGame game = {};
    game.event = 0;
    // A result of MISSIONS or more means no mission of that type was found, and the check is then
    // passed over.
    if ((game.missionId = missionWhere(3)) < MISSIONS) {
        EXPECT_EQ(ObGameIcon(game), 0u);
    }
    if ((game.missionId = missionWhere(16)) < MISSIONS) {
        EXPECT_EQ(ObGameIcon(game), 30u);
    }
    // One past the last valid id: with event 0 and no usable mission there is no icon.
    game.missionId = MISSIONS;
    EXPECT_EQ(ObGameIcon(game), OB_ICON_NONE);
}

TEST(ObRotation, PicksNewGamesFirstThenWalksTheHistoryNeverTheCurrentTwice) {
    ObRotationResetForTest();
    const std::vector<uint32_t> keys = {11, 12, 13, 14};
    // The first list holds the keys that may not be picked, the second the whole table. Key 14 is
    // in both, so it waits in pending but is never returned while excluded.
    ObRotationRefresh({14}, &keys); // 14 sits in a collapsed category
    std::vector<uint32_t> picked;
    for (int i = 0; i < 3; ++i)
        picked.push_back(ObRotationPick());
    // New keys are shuffled, so only the set of picks can be compared, not their order.
    std::vector<uint32_t> sorted = picked;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint32_t>{11, 12, 13}));
    EXPECT_EQ(ObRotationPending(), (std::vector<uint32_t>{14}));
    // Every new game seen: the history, walked back, reshuffled once, never the current twice.
    uint32_t last = picked.back();
    for (int i = 0; i < 10; ++i) {
        const uint32_t key = ObRotationPick();
        if (!key)
            break;
        EXPECT_NE(key, last);
        EXPECT_NE(key, 14u);
        last = key;
    }
    // A game gone from the table leaves pending and history; a new one waits in pending.
    const std::vector<uint32_t> fewer = {11, 15};
    // The table loses 12, 13 and 14 and gains 15, and nothing is excluded any more.
    ObRotationRefresh({}, &fewer);
    EXPECT_EQ(ObRotationHistory(), (std::vector<uint32_t>{11}));
    EXPECT_EQ(ObRotationPending(), (std::vector<uint32_t>{15}));
    EXPECT_EQ(ObRotationPick(), 15u);
    ObRotationResetForTest();
    EXPECT_EQ(ObRotationPick(), 0u);
}

// The shuffle rule written out: key n - 1 - i swaps with key (next random value) mod n.
std::vector<uint32_t> ShuffledByRule(std::vector<uint32_t> keys, RandomState* generator) {
    const size_t n = keys.size();
    // Each step draws one value, even when a key swaps with itself, so n keys advance the
    // generator by n. The modulus stays n throughout. Example: {3, 6, 9} with draws 0, 2, 1 mod 3
    // becomes {9, 6, 3}, then {9, 3, 6}, then {3, 9, 6}. An empty list draws nothing.
    for (size_t i = 0; i < n; ++i)
        std::swap(keys[n - 1 - i], keys[RandomStep(generator) % n]);
    return keys;
}

TEST(ObRotation, NewKeysAndTheWrappedHistoryAreShuffledByTheContextGenerator) {
    for (uint32_t n : {1u, 2u, 3u, 10u, 997u, 70000u}) {
        ObRotationResetForTest();
        RandomSeed(0x1234 + n, 0x5678);
        // Copied by value after seeding and before the refresh, so the copy replays the draws the
        // rotation is about to make without disturbing them.
        RandomState generator = *static_cast<RandomState*>(PropGet(PROP_SLOT_RANDOM));
        std::vector<uint32_t> keys(n);
        for (uint32_t i = 0; i < n; ++i)
            keys[i] = 3 * (n - i); // given unsorted: the rotation sorts before adding
        ObRotationRefresh({}, &keys);
        std::vector<uint32_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        const std::vector<uint32_t> pending = ShuffledByRule(sorted, &generator);
        ASSERT_EQ(ObRotationPending(), pending) << n << " keys";
        // Picks take the front and move the last key into its place.
        std::vector<uint32_t> left = pending, history;
        // From {3, 9, 6} the first pick is 3 and leaves {6, 9}, the next is 6 and leaves {9}, so
        // the history becomes 3, 6, 9.
        for (uint32_t i = 0; i < n; ++i) {
            history.push_back(left.front());
            left.front() = left.back();
            left.pop_back();
            ASSERT_EQ(ObRotationPick(), history.back());
        }
        // The first walk of the history shuffles it once.
        const uint32_t next = ObRotationPick();
        // A lone game is also the current one, so there is nothing to switch to, and a history of
        // one is not shuffled.
        if (n == 1) {
            EXPECT_EQ(next, 0u);
            continue;
        }
        // The generator copy has already made n draws for the pending keys; the history takes the
        // next n. The list before shuffling still ends with the current key, which the pick must
        // avoid.
        EXPECT_EQ(ObRotationHistory(), ShuffledByRule(history, &generator)) << n << " keys";
        EXPECT_NE(next, history.back());
    }
    ObRotationResetForTest();
}

// The rotation's rules written out plainly, on their own copy of the context generator.
struct RotationModel {
    std::vector<uint32_t> pending, history, excluded;
    // The last key returned. Zero means none, here and as a result of Pick, so 0 cannot serve as a
    // game key.
    uint32_t current = 0;
    // Position of the walk through the history, which runs from the end towards 0. It may equal
    // the history's size after a removal, since Pick lowers it before indexing.
    size_t cursor = 0;
    // Must be copied from the context generator before the first refresh; nothing here gives it a
    // value.
    RandomState generator;

    bool Excluded(uint32_t key) const {
        return std::find(excluded.begin(), excluded.end(), key) != excluded.end();
    }
    void Refresh(const std::vector<uint32_t>& collapsed, const std::vector<uint32_t>* expanded) {
        excluded = collapsed;
        // With no table only the excluded set changes: pending keeps its order and no random value
        // is drawn.
        if (!expanded)
            return;
        const auto gone = [expanded](uint32_t key) {
            return std::find(expanded->begin(), expanded->end(), key) == expanded->end();
        };
        pending.erase(std::remove_if(pending.begin(), pending.end(), gone), pending.end());
        std::vector<uint32_t> kept;
        // Removals are judged against the old position because the cursor moves during the loop.
        // With cursor 2 and entries 0 and 1 gone it must drop to 0; compared with the moving
        // cursor, the second removal would be missed and it would stop at 1.
        const size_t oldCursor = cursor;
        for (size_t i = 0; i < history.size(); ++i) {
            if (!gone(history[i]))
                kept.push_back(history[i]);
            else if (i < oldCursor)
                --cursor;
        }
        history = kept;
        std::vector<uint32_t> sorted = *expanded;
        std::sort(sorted.begin(), sorted.end());
        // Pending grows inside the loop, so a key given twice is found there the second time and
        // added once. Keys already in the history are not new again.
        for (uint32_t key : sorted)
            if (std::find(pending.begin(), pending.end(), key) == pending.end() &&
                std::find(history.begin(), history.end(), key) == history.end())
                pending.push_back(key);
        // The whole pending list is reshuffled, older keys included, even when the table brought
        // nothing new.
        pending = ShuffledByRule(pending, &generator);
    }
    uint32_t Pick() {
        // Excluded keys are passed over but stay pending, so they can be picked once their
        // category is expanded.
        for (size_t i = 0; i < pending.size(); ++i) {
            const uint32_t key = pending[i];
            if (Excluded(key))
                continue;
            pending[i] = pending.back();
            pending.pop_back();
            history.push_back(key);
            return current = key;
        }
        if (history.empty())
            return 0;
        // At most one reshuffle per pick, and none if the walk already stands at or past the last
        // entry, since going down from there covers the other entries. The empty history has
        // returned above, so the subtraction cannot wrap.
        bool mayShuffle = history.size() >= 2 && cursor < history.size() - 1;
        cursor = std::min(cursor, history.size());
        for (;;) {
            // At 0 the walk starts over at the last entry of a fresh shuffle; reaching 0 again
            // means every candidate was current or excluded, and the pick fails with the current
            // key unchanged. Example: history {3, 6, 9} with 9 current, shuffled to {3, 9, 6},
            // returns 6 with the cursor at 2; the next pick passes 9 and goes on downward if it
            // finds an excluded key.
            if (cursor == 0) {
                if (!mayShuffle)
                    return 0;
                mayShuffle = false;
                cursor = history.size() - 1;
                history = ShuffledByRule(history, &generator);
            } else {
                --cursor;
            }
            const uint32_t key = history[cursor];
            if (key != current && !Excluded(key))
                return current = key;
        }
    }
};

TEST(ObRotation, RefreshesAndPicksInAnyOrderFollowTheRules) {
    ObRotationResetForTest();
    RandomSeed(0x2468, 0x1357);
    RotationModel model;
    model.generator = *static_cast<RandomState*>(PropGet(PROP_SLOT_RANDOM));
    // The steps come from a separate generator with a fixed seed, so runs repeat exactly and
    // choosing a step uses none of the context generator's draws.
    std::mt19937 drive(7);
    const auto below = [&drive](uint32_t n) { return uint32_t(drive() % n); };
    for (int step = 0; step < 3000; ++step) {
        // Of 16 values, two refresh the table, one changes only the excluded keys, one compares
        // the lists and the other twelve pick.
        const uint32_t what = below(16);
        if (what < 2) {
            // Games come and go: some given out of order or twice, now and then some collapsed.
            std::vector<uint32_t> keys, collapsed;
            for (uint32_t key = 1; key <= 30; ++key)
                if (below(4))
                    keys.push_back(key);
            if (!keys.empty() && below(3) == 0) {
                std::swap(keys.front(), keys.back());
                keys.push_back(keys[below(uint32_t(keys.size()))]);
            }
            if (below(3) == 0)
                for (int i = 0; i < 3; ++i)
                    collapsed.push_back(1 + below(30));
            ObRotationRefresh(collapsed, &keys);
            model.Refresh(collapsed, &keys);
        } else if (what == 2) {
            std::vector<uint32_t> collapsed;
            if (below(2))
                collapsed.push_back(1 + below(30));
            ObRotationRefresh(collapsed, nullptr);
            model.Refresh(collapsed, nullptr);
        } else if (what == 3) {
            // Looked at in the middle of picks, the record reads as the rules have it.
            ASSERT_EQ(ObRotationPending(), model.pending) << "step " << step;
            ASSERT_EQ(ObRotationHistory(), model.history) << "step " << step;
        } else {
            // Both sides pick in the same step, or their generators would drift apart. The
            // assertion is fatal because after one difference the later steps mean nothing.
            ASSERT_EQ(ObRotationPick(), model.Pick()) << "step " << step;
            ASSERT_EQ(ObRotationCurrent(), model.current) << "step " << step;
        }
    }
    ObRotationResetForTest();
}

TEST(ObRotation, OneGameSeenIsNotChosenAgainAtOnce) {
    ObRotationResetForTest();
    const std::vector<uint32_t> keys = {7};
    ObRotationRefresh({}, &keys);
    EXPECT_EQ(ObRotationPick(), 7u);
    EXPECT_EQ(ObRotationPick(), 0u);
}

TEST_F(ObserveTest, AListRequestWaitsFifteenSecondsAndTheTableFillsTheWindowAtOnce) {
    Open();
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{141}));
    EXPECT_TRUE(Keys().empty()); // until the server answers
    Game(21, 0, 5);
    End();
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{21}));
    // Destroying the window leaves the table filled, which is what the second window is checked
    // against.
    FrameDestroy(m_window);
    Open();
    EXPECT_TRUE(SentIds().empty()); // within 15 s: answered from the table
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{21}));
    // Sixteen one-second steps pass the 15-second mark once, so exactly one request is expected.
    for (int i = 0; i < 16; ++i)
        Advance(1000);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{141})); // the window's 15-second timer
}

TEST_F(ObserveTest, UpdatesRemoveAddAndKeepOneGameSelected) {
    Open();
    Game(21, 0, 5);
    Game(22, 2, 0);
    // Games 21 and 23 share category 0 but differ in event, so they land in separate groups, codes
    // 0 and 10.
    Game(23, 0, 0);
    End();
    EXPECT_TRUE(FrameIsShown(List()));
    EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_EMPTY)));
    EXPECT_TRUE(Category(0));  // event 5
    EXPECT_TRUE(Category(10)); // event 0
    EXPECT_TRUE(Category(3));
    uint32_t selected = 0;
    FrameSendMsg(Category(0), OB_CATEGORY_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 21u); // the first game of the first category
    EXPECT_TRUE(FrameIsEnabled(Child(OB_SELECT_OBSERVE)));
    Pick(3, 22);
    FrameSendMsg(Category(0), OB_CATEGORY_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 0u); // one selection across the categories
    // 22 goes: deselected, its category with it; the next update selects the first again.
    Game(21, 0, 5);
    Game(23, 0, 0);
    Game(24, 1, 0);
    End();
    // Category 2 shows under code 3 and category 1 under code 7: the first lost its only game, the
    // second has just gained one.
    EXPECT_FALSE(Category(3));
    EXPECT_TRUE(Category(7));
    std::vector<uint32_t> keys = Keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint32_t>{21, 23, 24}));
    FrameSendMsg(Category(0), OB_CATEGORY_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 21u);
    // An empty table hides the list behind the notice.
    End();
    EXPECT_FALSE(FrameIsShown(List()));
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_EMPTY)));
    EXPECT_FALSE(FrameIsEnabled(Child(OB_SELECT_OBSERVE)));
}

TEST_F(ObserveTest, ObservingWaitsForTheRequestToEnd) {
    Open();
    Game(21, 0, 5);
    End();
    // Drops the list request sent on opening, so that the next read holds only the click's
    // message.
    m_game->Sent();
    CtlBtnClick(Child(OB_SELECT_OBSERVE));
    EXPECT_EQ(m_game->Sent(), (std::vector<std::vector<uint32_t>>{{140, 21}}));
    EXPECT_FALSE(FrameIsEnabled(Child(OB_SELECT_OBSERVE)));
    // Stands in for the end of the request; the button must be usable again without any timer.
    FrameBroadcastMsg(OB_MSG_OBSERVE_DONE, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(OB_SELECT_OBSERVE)));
    // Nothing ends the request on the map: the list timer frees the button after 15 s.
    CtlBtnClick(Child(OB_SELECT_OBSERVE));
    EXPECT_FALSE(FrameIsEnabled(Child(OB_SELECT_OBSERVE)));
    for (int i = 0; i < 16; ++i)
        Advance(1000);
    EXPECT_TRUE(FrameIsEnabled(Child(OB_SELECT_OBSERVE)));
    // A double click on a game observes it.
    m_game->Sent();
    // The notification carries no key, so the window has to observe the selected game. The list
    // request sent during the wait was discarded just before.
    FrameNotify(List(), OB_LIST_NOTIFY_ACTIVATE, 0, 0);
    EXPECT_EQ(m_game->SentIds(), (std::vector<uint32_t>{140}));
}

TEST_F(ObserveTest, CollapsingIsRememberedWhereACategoryHasAPreference) {
    Open();
    Game(21, 2, 0);
    Game(22, 6, 0);
    End();
    // The notification is sent as the header would send it; on an open group it collapses the
    // entries.
    FrameNotify(FrameGetChild(Category(3), OB_CATEGORY_HEADER), UI_GROUP_NOTIFY_OPEN, 0, 0);
    EXPECT_TRUE(PrefGetFlag(ObCategoryPref(3)));
    EXPECT_EQ(Keys(OB_KEYS_COLLAPSED), (std::vector<uint32_t>{21}));
    // Code 9 has no preference, so this collapse lasts only as long as the window and the next one
    // shows the group expanded.
    FrameNotify(FrameGetChild(Category(9), OB_CATEGORY_HEADER), UI_GROUP_NOTIFY_OPEN, 0, 0);
    FrameDestroy(m_window);
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(3), OB_CATEGORY_ENTRIES)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Category(9), OB_CATEGORY_ENTRIES)));
    EXPECT_EQ(Keys(OB_KEYS_EXPANDED), (std::vector<uint32_t>{22}));
}

TEST_F(ObserveTest, TheCardShowsTheTeamsAndCountsMinutesOnItsOwnClock) {
    Open();
    // Colour 3 is in the team colour table and 9 lies outside it, so the two teams cover both the
    // lookup and the plain fallback.
    Game(21, 0, 5, 5, {{3, true, u"Red"}, {9, false, u"Blue"}});
    End();
    const uint32_t card = FrameGetChild(List(), OB_LIST_CARD);
    const uint32_t team1 = FrameGetChild(card, OB_CARD_TEAM1);
    ASSERT_TRUE(FrameIsShown(team1));
    EXPECT_EQ(Text(team1), std::u16string(TextEncodeParams(8, TEXT_PARAM_STR1, u"Red", 0)));
    uint32_t color = 0;
    FrameSendMsg(team1, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, ConstColorGetTeamColorLight(3));
    FrameSendMsg(FrameGetChild(card, OB_CARD_TEAM2), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, OB_COLOR_PLAIN); // a colour past the table
    const auto time = [](uint32_t minutes) {
        // The encoder takes seconds, so 5 minutes goes in as 300.
        return std::u16string(
            TextEncodeParams(829, TEXT_PARAM_CODED1, ConstTimeEncodeElapsed(minutes * 60), 0));
    };
    const uint32_t text = FrameGetChild(card, OB_CARD_TIME);
    EXPECT_EQ(Text(text), time(5));
    // No game record arrives during these 90 seconds, so a change of text can only come from the
    // card's own clock. At 59 seconds it still reads 5; the next 31 steps leave room for a tick
    // that does not fall exactly on the minute.
    for (int i = 0; i < 59; ++i)
        Advance(1000);
    EXPECT_EQ(Text(text), time(5));
    for (int i = 0; i < 31; ++i)
        Advance(1000);
    EXPECT_EQ(Text(text), time(6)); // at the first tick after 60 s
    // Deselecting clears the card.
    FrameSendMsg(List(), OB_LIST_MSG_REMOVE, reinterpret_cast<const void*>(uintptr_t(21)), nullptr);
    EXPECT_FALSE(FrameIsShown(team1));
}

TEST_F(ObserveTest, TheCardGivesWayWhenTheListIsShort) {
    Open();
    Game(21, 0, 5);
    End();
    const uint32_t card = FrameGetChild(List(), OB_LIST_CARD);
    Advance();
    EXPECT_TRUE(FrameIsShown(card));
    // Only the height shrinks, from 500 to 90. Visibility follows at the next layout, hence the
    // advance before checking.
    FrameSetRect(m_window, {0, 0}, {400, 90});
    Advance();
    EXPECT_FALSE(FrameIsShown(card));
}

TEST_F(ObserveTest, AutoObserveCountsDownThenObservesTheNextGame) {
    // Set before opening, because the control takes its initial state from the preference.
    PrefSetFlag(OB_PREF_AUTO, 1);
    Open();
    Game(21, 0, 5);
    Game(22, 0, 6);
    End();
    const uint32_t control = Child(OB_SELECT_AUTO);
    ASSERT_TRUE(CtlBtnIsChecked(FrameGetChild(control, OB_AUTO_CHECK)));
    const uint32_t text = FrameGetChild(control, OB_AUTO_TEXT);
    ASSERT_TRUE(text);
    // Builds the expected text inside out: minutes and seconds go into text 1130, and the result
    // is joined to text 50511 by a space. Encoded pieces are passed as coded parameters, plain
    // ones as strings.
    const auto countdown = [](const char16_t* mm, const char16_t* ss) {
        const std::u16string next(TextEncode(50511));
        const std::u16string clock(
            TextEncodeParams(1130, TEXT_PARAM_STR1, mm, TEXT_PARAM_STR1 + 1, ss, 0));
        return std::u16string(TextEncodeParams(8, TEXT_PARAM_CODED1, next.c_str(), TEXT_PARAM_STR1,
                                               u" ", TEXT_PARAM_CODED1 + 1, clock.c_str(), 0));
    };
    EXPECT_EQ(Text(text), countdown(u"00", u"15"));
    m_game->Sent();
    for (int i = 0; i < 5; ++i)
        Advance(1000);
    EXPECT_EQ(Text(text), countdown(u"00", u"10"));
    // Five steps plus eleven make 16 seconds, just past one countdown of 15, so a single game must
    // have been observed.
    for (int i = 0; i < 11; ++i)
        Advance(1000);
    std::vector<uint32_t> observed;
    // List requests may be among the records too, so only message 140 with a key is kept. Which of
    // the two games comes first depends on the shuffle.
    for (const auto& record : m_game->Sent())
        if (record[0] == 140 && record.size() > 1)
            observed.push_back(record[1]);
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_TRUE(observed[0] == 21 || observed[0] == 22);
    // Unchecking stops at once; checking again starts at 15 seconds.
    FrameNotify(FrameGetChild(control, OB_AUTO_CHECK), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    // The text frame exists only while the countdown runs, so its absence shows that it stopped.
    EXPECT_FALSE(FrameGetChild(control, OB_AUTO_TEXT));
    EXPECT_FALSE(PrefGetFlag(OB_PREF_AUTO));
    FrameNotify(FrameGetChild(control, OB_AUTO_CHECK), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(Text(FrameGetChild(control, OB_AUTO_TEXT)), countdown(u"00", u"15"));
}

TEST_F(ObserveTest, ThePanelTogglesTheObserverCameraAndTheInterface) {
    const uint32_t panel = FrameCreate(m_parent, 0, 86, ObserveAutoProc, 0, u"ObserveAuto");
    FrameSetRect(panel, {0, 0}, {130, 60});
    const FrameRectF insets = FrameGetNonClientInsets(panel);
    // Offered 500 units, the panel still asks for a content width of 130; the insets are taken off
    // because the measured size includes them.
    EXPECT_FLOAT_EQ(FrameMeasure(panel, {500, 500}).x - insets.x1 - insets.x2, 130);
    m_game->Sent();
    // Child 0 is the camera box and child 1 the interface box. Checking the first must do three
    // things together: tell the server, switch the camera and store the preference.
    FrameNotify(FrameGetChild(panel, 0), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(m_game->SentIds(), (std::vector<uint32_t>{CHAR_CLI_OBSERVE_FLAG}));
    EXPECT_TRUE(ObGetServices().getCameraMode(OB_CAMERA_REQUEST_OBSERVER));
    EXPECT_TRUE(PrefGetFlag(OB_PREF_CAMERA));
    FrameNotify(FrameGetChild(panel, 0), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(ObGetServices().getCameraMode(OB_CAMERA_REQUEST_OBSERVER));
    EXPECT_FALSE(PrefGetFlag(OB_PREF_CAMERA));
    FrameNotify(FrameGetChild(panel, 1), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_TRUE(PrefGetFlag(OB_PREF_HIDE_INTERFACE));
}

} // namespace

} // namespace obgameselect_test
