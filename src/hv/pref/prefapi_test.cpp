/*
 * Checks the preference store by its effects: the stored value, the broadcasts, the dirty mark of
 * the store concerned and the delay until its flush. The PrefTest cases make changes through At,
 * whose time is in milliseconds after the test's start, and Step moves the clock on so that armed
 * flushes can fire. Preference state and the broadcast list outlive a single call, so a test that
 * counts messages clears the list between its phases. A second fixture records an event context
 * and replays it.
 */
#include "hv/pref/preftest.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "hv/const/constkey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using preftest::Broadcasts;
using preftest::CurrentWindow;
using preftest::DefaultWindow;
using preftest::IsDirty;
using preftest::PrefTest;
using preftest::Sent;
using preftest::Window;

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr unsigned ACCT_FLAG = 0; // key 72, default 0
constexpr unsigned CHAR_FLAG = 11;
constexpr unsigned ACCT_WINDOW = 0; // visible by default
constexpr unsigned HIDDEN_WINDOW = 51;
constexpr unsigned LOCAL_WINDOW = 70;
constexpr unsigned CHAR_WINDOW = 93;

std::u16string Text(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

} // namespace

TEST_F(PrefTest, InitializeGivesEveryStoreItsDefaults) {
    std::vector<preftest::Broadcast> seen;
    At(0, [&] {
        PrefInitialize();
        seen = Broadcasts();
        Broadcasts().clear();
        // A second call changes nothing back.
        PrefSetFlag(ACCT_FLAG, 1);
        // The flag was moved off its default first, since only a changed value can show whether
        // this second call resets anything.
        PrefInitialize();
        EXPECT_EQ(PrefGetFlag(ACCT_FLAG), 1u) << "a second initialise reset the store";
    });

    struct {
        unsigned pref;
        uint32_t value;
    } values[] = {
        {PREF_VALUE_VOL_UI, 75},
        {PREF_VALUE_VOL_MASTER, 100},
        {PREF_VALUE_SCREEN_SIZE_X, 1024},
        {PREF_VALUE_WINDOW_SIZE_Y, 768},
        {PREF_VALUE_CAMERA_ROTATION_SPEED, 100},
        {PREF_VALUE_SCREEN_BORDERLESS, 2},
        {PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_0, 18},
        {PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_1, 7},
        {PREF_VALUE_TEXTURE_LOD, 2}, // no adapter: the lightest textures
        {PREF_VALUE_INVENTORY_BAG, 1},
        {PREF_VALUE_LAST_DEVICE, 0},
    };
    for (const auto& c : values)
        EXPECT_EQ(PrefGetValue(c.pref), c.value) << "value " << c.pref;

    struct {
        unsigned pref;
        int32_t value;
    } enums[] = {{PREF_ENUM_UI_SCALE, 0},        {PREF_ENUM_SHADER_QUALITY, 3},
                 {PREF_ENUM_REFLECTIONS, 0},     {PREF_ENUM_SHADOW_QUALITY, 1},
                 {PREF_ENUM_TERRAIN_QUALITY, 1}, {PREF_ENUM_CHAR_SORT_ORDER, 0}};
    for (const auto& c : enums)
        EXPECT_EQ(PrefGetEnum(c.pref), c.value) << "enum " << c.pref;
    // Reads the raw state, which holds an index, where PrefGetEnum returns the value that index
    // selects: index 1 here, value 0.
    EXPECT_EQ(PrefGetState().enums[PREF_ENUM_UI_SCALE], 1u) << "UiScale 0 is its second value";

    struct {
        unsigned pref;
        uint32_t value;
    } flags[] = {{1, 0},
                 {CHAR_FLAG, 1},
                 {16, 1},
                 {48, 1},
                 {49, 0},
                 {18, 1},
                 {PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1},
                 {PREF_FLAG_POST_PROCESS, 0},
                 {PREF_FLAG_WINDOWED, 1},
                 {PREF_FLAG_SEALED_C0 + 4, 1},
                 {PREF_FLAG_NO_LOD, 0}};
    for (const auto& c : flags)
        EXPECT_EQ(PrefGetFlag(c.pref), c.value) << "flag " << c.pref;

    // Bit 0 is visibility and bit 1 is set on both windows, so an untouched visible window reads 3
    // and an untouched hidden one 2.
    EXPECT_EQ(CurrentWindow(ACCT_WINDOW).flags, 3u);
    EXPECT_EQ(CurrentWindow(HIDDEN_WINDOW).flags, 2u);
    EXPECT_TRUE(PrefIsWindowDefault(CHAR_WINDOW));
    const uint32_t* bindings = ConstKeyGetDefaultBindings();
    for (unsigned key = 0; key < KEYS; ++key)
        ASSERT_EQ(PrefGetKeys()[key], bindings[key]) << "the game's default binding of " << key;
    EXPECT_EQ(Text(PrefGetString(PREF_STRING_EMAIL)), u"");

    // Resets broadcast what changed from zero: windows, flags, enums; never values.
    unsigned windows = 0, keyRemaps = 0;
    for (const preftest::Broadcast& broadcast : seen) {
        EXPECT_NE(broadcast.msgId, PREF_MSG_VALUE_SET) << "a reset broadcast a value";
        windows += broadcast.msgId == PREF_MSG_WINDOW_CHANGED;
        keyRemaps += broadcast.msgId == FRAME_MSG_KEY_REMAP;
    }
    EXPECT_EQ(windows, PREF_WINDOWS);
    EXPECT_EQ(keyRemaps, 1u);
    EXPECT_TRUE(IsDirty(PREF_LOCATION_ACCT)) << "the flag set after initialising";
    EXPECT_FALSE(IsDirty(PREF_LOCATION_LOCAL) || IsDirty(PREF_LOCATION_CHAR));
}

// The broadcast carries the index, the getter the value. UI scale starts at index 1; 5 is not in
// its list and falls to index 0, -1 falls there again and so sends nothing, and 2 sits at index 3.
// Setting the frame limit to 0 sends nothing either, which leaves two messages.
TEST_F(PrefTest, EnumsStoreTheIndexOfTheirValue) {
    Initialize();
    At(0, [] {
        PrefSetEnum(PREF_ENUM_UI_SCALE, 5); // not allowed: the first value
        PrefSetEnum(PREF_ENUM_UI_SCALE, -1);
        PrefSetEnum(PREF_ENUM_UI_SCALE, 2);
        PrefSetEnum(PREF_ENUM_FPS_LIMIT, 0);
    });
    EXPECT_EQ(Sent(PREF_MSG_ENUM_CHANGED), (Pairs{{6, 0}, {6, 3}}));
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 2);
    EXPECT_TRUE(IsDirty(PREF_LOCATION_LOCAL));
    EXPECT_FALSE(IsDirty(PREF_LOCATION_ACCT));
}

// A flag changes only when its truth value does. The account flag goes from 0 to 2, which is
// announced and stored as 2; the 1 that follows is equally true, so it is dropped and the 2 stays.
TEST_F(PrefTest, FlagsCompareAsTruthValues) {
    Initialize();
    At(0, [] {
        PrefSetFlag(CHAR_FLAG, 2); // holds 1: no change
        PrefSetFlag(ACCT_FLAG, 0); // holds 0
        PrefSetFlag(ACCT_FLAG, 2);
        PrefSetFlag(ACCT_FLAG, 1);
    });
    EXPECT_EQ(Sent(PREF_MSG_FLAG_CHANGED), (Pairs{{ACCT_FLAG, 2}}));
    EXPECT_EQ(PrefGetFlag(ACCT_FLAG), 2u) << "stored as given";
    EXPECT_EQ(PrefGetFlag(CHAR_FLAG), 1u);
    EXPECT_TRUE(IsDirty(PREF_LOCATION_ACCT));
    EXPECT_FALSE(IsDirty(PREF_LOCATION_CHAR));
}

// Level 2 sets flag 2, level 0 sets flag 3, and levels 1 and 3 clear both, which is why 3 reads
// back as 1. The order of the cases matters: the second and third must also clear the flag set
// just before them.
TEST_F(PrefTest, ChatFilterLevelLivesInTwoFlags) {
    Initialize();
    struct {
        unsigned level;
        uint32_t flag2;
        uint32_t flag3;
    } cases[] = {{2, 1, 0}, {0, 0, 1}, {1, 0, 0}, {3, 0, 0}};
    for (const auto& c : cases) {
        At(0, [&] { PrefSetChatFilterLevel(c.level); });
        EXPECT_EQ(PrefGetFlag(2), c.flag2) << "level " << c.level;
        EXPECT_EQ(PrefGetFlag(3), c.flag3) << "level " << c.level;
        // Level 3 comes only from the account's territory, absent without a login.
        EXPECT_EQ(PrefGetChatFilterLevel(), c.level == 3 ? 1u : c.level);
    }
}

// The broadcast carries the value as stored, not as asked for: a width of 600 is announced as 640.
// A value inside its range, such as a volume of 100, passes through untouched.
TEST_F(PrefTest, ValuesClampAndBroadcastEverySet) {
    Initialize();
    struct {
        unsigned pref;
        uint32_t value;
        uint32_t stored;
    } cases[] = {
        {PREF_VALUE_SCREEN_SIZE_X, 600, 640},
        {PREF_VALUE_CAMERA_ROTATION_SPEED, 200, 25},
        {PREF_VALUE_WINDOW_POS_X, 0x80000000, 0},
        {PREF_VALUE_FULLSCREEN_GAMMA, 0x38000, 0x38000},
        {PREF_VALUE_VOL_UI, 100, 100},
        {PREF_VALUE_VOL_MASTER, 0xFFFFFFFF, 0xFFFFFFFF}, // validated, yet unbounded
    };
    for (const auto& c : cases) {
        Broadcasts().clear();
        At(0, [&] { PrefSetValue(c.pref, c.value); });
        EXPECT_EQ(PrefGetValue(c.pref), c.stored) << "value " << c.pref;
        EXPECT_EQ(Sent(PREF_MSG_VALUE_SET), (Pairs{{c.pref, c.stored}})) << "value " << c.pref;
    }
}

// Both calls set 60, so only the first changes the store, but listeners hear of both. A value
// change arms a delay of 3000 ms.
TEST_F(PrefTest, UnchangedValueBroadcastsAgainButMarksOnce) {
    Initialize();
    At(0, [] { PrefSetValue(PREF_VALUE_VOL_UI, 60); });
    EXPECT_EQ(PrefGetState().flushDelay[PREF_LOCATION_LOCAL], 3000u);
    // A second mark a second later would shorten the armed delay to the 2 s left.
    At(1000, [] { PrefSetValue(PREF_VALUE_VOL_UI, 60); });
    EXPECT_EQ(PrefGetState().flushDelay[PREF_LOCATION_LOCAL], 3000u) << "marked dirty again";
    EXPECT_EQ(Sent(PREF_MSG_VALUE_SET), (Pairs{{PREF_VALUE_VOL_UI, 60}, {PREF_VALUE_VOL_UI, 60}}));
}

// Email compares without regard to case, so a new spelling is ignored and the old one kept; the
// slot order compares exactly, so abc to ABC is a change. They live in different stores, so each
// dirty mark can be checked alone.
TEST_F(PrefTest, StringsCompareByTheirRowAndNeverBroadcast) {
    Initialize();
    At(0, [] {
        PrefSetString(PREF_STRING_EMAIL, u"Player@Example.org");
        PrefSetString(PREF_STRING_SLOT_ORDER, u"abc");
    });
    ASSERT_TRUE(IsDirty(PREF_LOCATION_LOCAL));
    // Lets both flushes run first. The marks must be clear here, or the later checks could not
    // tell a new change from the old one.
    Step(m_start + 3000);
    ASSERT_FALSE(IsDirty(PREF_LOCATION_LOCAL) || IsDirty(PREF_LOCATION_ACCT));
    At(30000, [] {
        PrefSetString(PREF_STRING_EMAIL, u"PLAYER@example.ORG");
        PrefSetString(PREF_STRING_SLOT_ORDER, u"ABC");
    });
    EXPECT_EQ(Text(PrefGetString(PREF_STRING_EMAIL)), u"Player@Example.org");
    EXPECT_FALSE(IsDirty(PREF_LOCATION_LOCAL)) << "a case-only change of Email was stored";
    EXPECT_EQ(Text(PrefGetString(PREF_STRING_SLOT_ORDER)), u"ABC");
    EXPECT_TRUE(IsDirty(PREF_LOCATION_ACCT));
    EXPECT_TRUE(Broadcasts().empty());

    const std::u16string longText(300, u'x');
    At(30000, [&] { PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, longText.c_str()); });
    EXPECT_EQ(Text(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), longText.substr(0, 255));
}

// Comparison uses rounded coordinates: 10.4, 19.6 and 60.2 become 10, 20 and 60, the record
// already held. Flags 0x0D include the visible bit, so showing the window again is no change
// either. Only the first placement and the hiding broadcast.
TEST_F(PrefTest, WindowsChangeWhenTheirRoundedRecordDoes) {
    Initialize();
    const PrefWindow placed = Window(0x0D, 10.0f, 20.0f, 110.0f, 60.0f);
    At(0, [&] {
        PrefSetWindow(ACCT_WINDOW, placed);
        PrefSetWindow(ACCT_WINDOW, Window(0x0D, 10.4f, 19.6f, 110.0f, 60.2f)); // rounds equal
        PrefSetWindowVisible(ACCT_WINDOW, true);
        PrefSetWindowVisible(ACCT_WINDOW, false);
    });
    ASSERT_EQ(Broadcasts().size(), 2u);
    EXPECT_EQ(Broadcasts()[0].pref, ACCT_WINDOW);
    EXPECT_EQ(Broadcasts()[1].window, &PrefGetState().windows[ACCT_WINDOW])
        << "the broadcast carries the stored record";
    PrefWindow record;
    PrefGetWindow(ACCT_WINDOW, &record);
    EXPECT_EQ(record.flags, 0x0Cu);
    EXPECT_EQ(record.place[2], 110.0f);
    EXPECT_FALSE(PrefGetWindowVisible(ACCT_WINDOW));
    EXPECT_FALSE(PrefIsWindowDefault(ACCT_WINDOW));
    EXPECT_EQ(PrefGetState().flushDelay[PREF_LOCATION_ACCT], 30000u) << "windows alone wait 30 s";

    Broadcasts().clear();
    At(0, [] {
        PrefResetWindow(ACCT_WINDOW);
        PrefResetWindow(ACCT_WINDOW);
        PrefSetWindowVisible(LOCAL_WINDOW, true);
    });
    EXPECT_TRUE(PrefIsWindowDefault(ACCT_WINDOW));
    EXPECT_EQ(Sent(PREF_MSG_WINDOW_CHANGED), (Pairs{{ACCT_WINDOW, 0}, {LOCAL_WINDOW, 0}}));
    EXPECT_TRUE(IsDirty(PREF_LOCATION_LOCAL)) << "window 70 belongs to the local store";
}

// A window record keeps visibility in bit 0 and the placement bits reordered above it; its second
// and fourth numbers are swapped against those of a placement.
TEST_F(PrefTest, WindowRecordsAndPlacementsPermute) {
    Initialize();
    At(0, [] { PrefSetWindow(ACCT_WINDOW, Window(0x01, 0, 0, 0, 0)); });
    const FramePlacement placement = {0x1F, 1.0f, 2.0f, 3.0f, 4.0f};
    PrefWindow record;
    PrefBuildWindow(ACCT_WINDOW, placement, &record);
    EXPECT_EQ(record.flags, 0x3Fu) << "visible kept, placement bits 0-4 to record bits 1,2,5,4,3";
    EXPECT_EQ(record.place[0], 1.0f);
    EXPECT_EQ(record.place[1], 4.0f);
    EXPECT_EQ(record.place[2], 3.0f);
    EXPECT_EQ(record.place[3], 2.0f);

    struct {
        uint32_t placementFlags;
        uint32_t recordFlags;
    } bits[] = {{0x01, 0x03}, {0x02, 0x05}, {0x04, 0x21}, {0x08, 0x11}, {0x10, 0x09}, {0, 0x01}};
    // One bit at a time shows where each goes, which the full mask 0x1F cannot. Placement 0x04
    // becomes 0x20, and the stored window's visible bit makes it 0x21; the way back drops that bit
    // again.
    for (const auto& c : bits) {
        PrefBuildWindow(ACCT_WINDOW, {c.placementFlags, 0, 0, 0, 0}, &record);
        EXPECT_EQ(record.flags, c.recordFlags) << c.placementFlags;
        FramePlacement back;
        PrefWindowToPlacement(record, &back);
        EXPECT_EQ(back.flags, c.placementFlags) << c.placementFlags;
    }
    PrefBuildWindow(ACCT_WINDOW, placement, &record);
    FramePlacement back;
    PrefWindowToPlacement(record, &back);
    EXPECT_EQ(std::memcmp(&back, &placement, sizeof(back)), 0)
        << "the two permutations are inverses";
}

// The same table is set twice, and the single remap message shows that the second call found no
// difference.
TEST_F(PrefTest, KeyTableGoesToTheFrameRemap) {
    Initialize();
    uint32_t keys[KEYS];
    std::memcpy(keys, PrefGetKeys(), sizeof(keys));
    keys[65] = 200;
    At(0, [&] {
        PrefSetKeys(KEYS, keys);
        PrefSetKeys(KEYS, keys);
    });
    EXPECT_EQ(Sent(FRAME_MSG_KEY_REMAP).size(), 1u);
    uint32_t remap[KEYS];
    FrameGetKeyRemap(KEYS, remap);
    EXPECT_EQ(remap[65], 200u);
    EXPECT_EQ(PrefGetKeys()[65], 200u);
    EXPECT_TRUE(IsDirty(PREF_LOCATION_ACCT));
}

// Later changes can shorten the wait but not restore a longer one. The flag asks for 3 s, of which
// 1 s has passed, so 2000 ms remain. The window change at 2 s keeps those 2000 ms but counts them
// again from there, which moves the flush to 4 s.
TEST_F(PrefTest, FlushRunsKeepTheShorterDelay) {
    Initialize();
    PrefState& state = PrefGetState();
    At(0, [] { PrefSetWindowVisible(ACCT_WINDOW, false); });
    EXPECT_EQ(state.flushDelay[PREF_LOCATION_ACCT], 30000u);
    At(1000, [] { PrefSetFlag(ACCT_FLAG, 1); });
    EXPECT_EQ(state.flushDelay[PREF_LOCATION_ACCT], 2000u) << "armed for t = 3 s";
    At(2000, [] { PrefSetWindowVisible(ACCT_WINDOW, true); });
    EXPECT_EQ(state.flushDelay[PREF_LOCATION_ACCT], 2000u) << "kept, now for t = 4 s";
    Step(m_start + 3999);
    EXPECT_TRUE(IsDirty(PREF_LOCATION_ACCT)) << "flushed early";
    Step(m_start + 4000);
    EXPECT_FALSE(IsDirty(PREF_LOCATION_ACCT)) << "not flushed at t = 4 s";
    EXPECT_EQ(state.flushDelay[PREF_LOCATION_ACCT], PREF_NO_FLUSH);

    // A flag change 10 s into a run flushes at once.
    At(10000, [] { PrefSetWindowVisible(ACCT_WINDOW, false); });
    // 3 s less the 10 s already passed leaves nothing to wait for, so the mark is gone when the
    // tick ends.
    At(20000, [] { PrefSetFlag(ACCT_FLAG, 0); });
    EXPECT_FALSE(IsDirty(PREF_LOCATION_ACCT)) << "a late change did not flush at once";
}

TEST_F(PrefTest, ResetServerStoresCancelsTheirFlushes) {
    Initialize();
    At(0, [] {
        PrefSetFlag(ACCT_FLAG, 1);
        PrefSetFlag(CHAR_FLAG, 0);
        PrefSetWindowVisible(CHAR_WINDOW, true);
    });
    ASSERT_TRUE(IsDirty(PREF_LOCATION_ACCT) && IsDirty(PREF_LOCATION_CHAR));
    At(500, [] { PrefResetServerStores(); });
    EXPECT_EQ(PrefGetFlag(ACCT_FLAG), 0u);
    EXPECT_EQ(PrefGetFlag(CHAR_FLAG), 1u);
    EXPECT_TRUE(PrefIsWindowDefault(CHAR_WINDOW));
    EXPECT_EQ(PrefGetState().dirtyFlags, 0u);
    // A timer left armed would now fire with nothing dirty, which is fatal.
    Step(m_start + 5000);
    Step(m_start + 40000);
}

TEST_F(PrefTest, ResetFlushTimersKeepsTheValuesButSendsNothing) {
    Initialize();
    At(0, [] {
        PrefSetFlag(ACCT_FLAG, 1);
        PrefSetFlag(CHAR_FLAG, 0);
    });
    ASSERT_TRUE(IsDirty(PREF_LOCATION_ACCT) && IsDirty(PREF_LOCATION_CHAR));
    At(500, [] { PrefResetFlushTimers(); });
    EXPECT_EQ(PrefGetFlag(ACCT_FLAG), 1u) << "the values stay";
    EXPECT_EQ(PrefGetFlag(CHAR_FLAG), 0u);
    EXPECT_EQ(PrefGetState().dirtyFlags, 0u);
    EXPECT_EQ(PrefGetState().flushDelay[PREF_LOCATION_ACCT], PREF_NO_FLUSH);
    // A timer left armed would now fire with nothing dirty, which is fatal.
    Step(m_start + 40000);
    // The old run began 41 s earlier. Had its start survived the reset, this flag change would
    // flush at once, as a late one does, and the store would no longer be dirty at the check
    // below.
    At(41000, [] { PrefSetFlag(ACCT_FLAG, 0); });
    EXPECT_TRUE(IsDirty(PREF_LOCATION_ACCT)) << "a later change starts a run of its own";
}

// The character block given here is empty and so names no window; the load does the hiding itself.
// The window is shown beforehand so that there is something to hide and a change to broadcast.
TEST_F(PrefTest, CharacterDataHidesTheCharacterWindowFirst) {
    Initialize();
    At(0, [] { PrefSetWindowVisible(CHAR_WINDOW, true); });
    Broadcasts().clear();
    At(0, [] { PrefLoadCharacterData(0, nullptr); });
    EXPECT_FALSE(PrefGetWindowVisible(CHAR_WINDOW));
    EXPECT_EQ(Sent(PREF_MSG_WINDOW_CHANGED), (Pairs{{CHAR_WINDOW, 0}}));
}

namespace {

// A recording made with the preferences initialised, then replayed.
class PrefPlaybackTest : public evttest::EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        PrefStateReset();
        preftest::Pending() = nullptr;
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
    }
    void TearDown() override {
        EventTest::TearDown();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
        PrefStateReset();
    }
    // Runs body in the next tick that the live or replayed context delivers.
    bool RunInTick(std::function<void()> body) {
        // The tick empties Pending when it takes the body, which ends the loop. Eight steps of 16
        // ms bound the wait at 128 ms of test time, and a false result tells the caller that no
        // tick came.
        preftest::Pending() = std::move(body);
        for (int i = 0; i < 8 && preftest::Pending(); ++i)
            Step(m_now + 16);
        return !preftest::Pending();
    }
};

} // namespace

// Records a short session, ends it, then replays the file and makes changes inside the replay. The
// preferences are initialised once, in the recording, and the replay goes on with the same state.
TEST_F(PrefPlaybackTest, ChangesApplyButAreNeverMarked) {
    const std::u16string path = evttest::Wide(evttest::TestPath("prefplayback.rtve"));
    EventContext* recorder = EventContextCreate(preftest::CreateContext, 0, nullptr, path.c_str());
    Step(recorder->now);
    ASSERT_TRUE(RunInTick([] { PrefInitialize(); }));
    ASSERT_TRUE(RunInTick([] { EventContextQuit(); }));
    ASSERT_TRUE(StepUntilGone());
    EventLayerReset(); // the end of the last context quits the layer

    ASSERT_TRUE(EventContextCreatePlayback(preftest::CreateContext, path.c_str()));
    m_now = TimeGetRealMs(); // the playback runs from its creation on
    ASSERT_TRUE(RunInTick([] {
        // A failed ASSERT in a lambda leaves only the lambda, so the checks after this call would
        // still run.
        ASSERT_TRUE(EventContextIsPlayback());
        PrefSetFlag(ACCT_FLAG, 1);
        PrefSetValue(PREF_VALUE_VOL_UI, 10);
    })) << "the playback delivered no tick";
    EXPECT_EQ(PrefGetFlag(ACCT_FLAG), 1u) << "changes still apply";
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_UI), 10u);
    EXPECT_EQ(PrefGetState().dirtyFlags, 0u);
}

TEST(PrefApiDeathTest, ProgrammingErrorsAreFatal) {
    PrefStateReset();
    EXPECT_DEATH(PrefGetFlag(0), "s_initialized");
    EXPECT_DEATH(PrefGetKeys(), "s_initialized");
    // Set by hand to get past the first check, so the range checks behind it can be reached
    // without an event context.
    PrefGetState().initialized = 1;
    EXPECT_DEATH(PrefGetFlag(PREF_FLAGS), "pref < PREF_FLAGS");
    EXPECT_DEATH(PrefGetValue(PREF_VALUES), "pref < PREF_VALUES");
    EXPECT_DEATH(PrefSetWindowVisible(PREF_WINDOWS, true), "pref < PREF_WINDOWS");
    EXPECT_DEATH(PrefSetFlagInner(PREF_FLAGS, 1, false), "pref < arrsize\\(s_flags\\)");
    EXPECT_DEATH(PrefSetString(0, nullptr), "string");
    uint32_t keys[KEYS] = {};
    EXPECT_DEATH(PrefSetKeys(KEYS - 1, keys), "count == KEYS");
    EXPECT_DEATH(PrefSetEnumIndexInner(PREF_ENUM_UI_SCALE, 4, false), "index < info.valueCount");
    // Data with a length of zero is refused, while a null pointer with length zero is accepted, as
    // the character load above shows. The pattern is a regular expression, so its bars are
    // escaped.
    EXPECT_DEATH(PrefLoadAccountData(0, keys), "bytes \\|\\| !data");
    PrefStateReset();
}

// UI volume accepts 100, and going above it is treated as a programming error, where a screen
// width out of range is simply clamped. At stands inside EXPECT_DEATH so that the failing tick
// ends the child process and not the test.
TEST_F(PrefTest, ValidatedValueOutOfRangeIsLoggedThenFatal) {
    Initialize();
    EXPECT_DEATH(At(0, [] { PrefSetValue(PREF_VALUE_VOL_UI, 101); }),
                 "clampedValue == clientValue");
}
