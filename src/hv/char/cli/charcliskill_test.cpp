// Skill bars and the skill inventory: the bar requests with what they send, adrenaline and
// recharge on a simulated clock, pending copies, copies of the inventory and the server
// values that used to reach the skill table's bounds.
#include <gtest/gtest.h>

#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// The tests drive the character client's skill calls on one agent's bar and check the bar state,
// the messages captured by the test link and the broadcast events. The fixture puts skills 5, 6
// and 7 on keys 0 to 2, each as copy 0, before a test body runs. Clock and deferred view work are
// moved by hand, with TimeSimAdvance and RunQueued. The world's mapKind selects outpost (0) or
// game map, which decides whether bar edits or hero skill uses go out. The last test walks the
// constant skill table and needs no fixture.
constexpr uint32_t BAR_AGENT = 21;
constexpr uint32_t SKILL_A = 5, SKILL_B = 6, SKILL_C = 7;

std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_skillEvents;

// Copies the words out of the record, so a test can compare them after the broadcast has returned.
// A null record is kept as an event with no words; a non-null one must point to at least as many
// words as are read here.
void RecordSkill(uint32_t msg, const void* record, void*) {
    std::vector<uint32_t> words;
    if (record) {
        // A copy removal carries {skill, copy}; for other messages only the first word is read, so
        // tests can't compare more than that.
        const unsigned count = msg == UI_MSG_CHAR_SKILL_COPY_REMOVE ? 2 : 1;
        words.assign(static_cast<const uint32_t*>(record),
                     static_cast<const uint32_t*>(record) + count);
    }
    s_skillEvents.push_back({msg, words});
}

// A skill whose row has an adrenaline cost, for the gain tests.
uint32_t SkillWithAdrenaline(uint32_t* cost) {
    // Starts at 1 because skill 0 stands for an empty key. The cost is the low 16 bits of its
    // word, so the upper half must be masked off before the zero test.
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        *cost = ConstSkillGet(skill)->words[CONST_SKILL_WORD_ADRENALINE] & 0xFFFF;
        if (*cost)
            return skill;
    }
    // Reached only when no row has a cost; the caller has to treat 0 as a failure, and *cost is 0
    // as well.
    return 0;
}

class CharCliSkills : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSimEnable();
        TimeSimStart(TIME_EPOCH_FILETIME, 10000);
        // State left by an earlier test has to go before the bar is loaded, since Bar() takes the
        // first entry of hotKeyStates.
        CharCliReset();
        m_world.Install();
        m_world.mapKind = 0;
        CharCliSetBroadcastForTest(RecordSkill);
        const uint32_t skills[3] = {SKILL_A, SKILL_B, SKILL_C};
        const uint32_t copies[3] = {0, 0, 0};
        // The last argument of 1 lets the call create the state for an agent that has none. Tests
        // that reload the bar pass 0, because it exists by then.
        CharCliHotKeySetAllFromServer(BAR_AGENT, 3, skills, copies, 1);
        // Loading the bar may broadcast; dropping those events lets the tests count from zero.
        s_skillEvents.clear();
    }
    // The recorder and the world are detached first and the prop context is unset before it is
    // destroyed, so nothing current refers to a dead object.
    void TearDown() override {
        CharCliSetBroadcastForTest(nullptr);
        m_world.Uninstall();
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Entry 0 is the bar of BAR_AGENT as long as no test adds a state ahead of it.
    CharCliHotKeyState& Bar() { return CharCliCtx().hotKeyStates[0]; }
    // Packs each key into one number, skill * 10 + copy: skill 5 copy 1 reads 51, an empty key 0.
    // This is unambiguous only for copies below 10.
    std::vector<uint32_t> Skills() {
        std::vector<uint32_t> skills;
        for (uint32_t key = 0; key < CHAR_SKILL_HOTKEYS; ++key)
            skills.push_back(Bar().keys[key].skill * 10 + Bar().keys[key].copy);
        return skills;
    }

    PropContext* m_context = nullptr;
    charclitest::TestWorld m_world;
    charclitest::TestCharLink m_link;
};

TEST_F(CharCliSkills, SetAllNumbersCopiesAndIsForTheOutpost) {
    const uint32_t skills[4] = {SKILL_A, SKILL_B, SKILL_A, SKILL_A};
    // Copies are numbered per skill in key order: SKILL_A on keys 0, 2 and 3 becomes copies 0, 1
    // and 2, hence 50, 51 and 52, while SKILL_B stays copy 0.
    EXPECT_EQ(CharCliHotKeySetAll(BAR_AGENT, 4, skills), 0u);
    EXPECT_EQ(Skills(), (std::vector<uint32_t>{50, 60, 51, 52, 0, 0, 0, 0}));
    const auto sent = m_link.Sent(CHAR_CLI_HOTKEY_SET_ALL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data() + 8), 4u);
    // The skill array begins at byte 12 after the count at byte 8, so 12 + 8 is its third entry,
    // the second SKILL_A.
    EXPECT_EQ(LoadU32(sent[0].data() + 12 + 8), SKILL_A);

    m_world.mapKind = 1;
    EXPECT_EQ(CharCliHotKeySetAll(BAR_AGENT, 1, skills), 1u) << "refused on the game map";
    EXPECT_EQ(CharCliHotKeySet(BAR_AGENT, 0, SKILL_C, 0), 1u);
    // The message from the first call no longer shows up, so Sent hands over what it returns, and
    // an empty result here means the refused call sent nothing.
    EXPECT_TRUE(m_link.Sent(CHAR_CLI_HOTKEY_SET_ALL).empty());
    CharCliSetClientFlags(CHAR_CLIENT_FLAG_SYNTH);
    EXPECT_EQ(CharCliHotKeySet(BAR_AGENT, 7, SKILL_C, 1), 0u) << "a synthetic client may";
    // Key 7 took the copy number it was given, 1, although no copy 0 of SKILL_C was placed by this
    // call: 7 * 10 + 1.
    EXPECT_EQ(Skills()[7], 71u);
}

TEST_F(CharCliSkills, SwapSendsByWhatTheKeysHold) {
    // Bit 0 marks key 0 as disabled; after the swap with key 5 the mark must be 1 << 5, which is
    // 0x20.
    Bar().disabledMask = 0x1;
    CharCliHotKeySwap(BAR_AGENT, 0, 5); // loaded with empty: 93 names the empty key
    auto moved = m_link.Sent(CHAR_CLI_HOTKEY_MOVE);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(LoadU32(moved[0].data() + 8), SKILL_A);
    EXPECT_EQ(LoadU32(moved[0].data() + 16), 5u);
    EXPECT_EQ(Bar().disabledMask, 0x20u) << "the disabled bit moves with the key";
    CharCliHotKeySwap(BAR_AGENT, 1, 2);
    auto swapped = m_link.Sent(CHAR_CLI_HOTKEY_SWAP);
    ASSERT_EQ(swapped.size(), 1u);
    EXPECT_EQ(LoadU32(swapped[0].data() + 16), SKILL_C);
    // From {50, 60, 70}, the first swap leaves key 0 empty and puts 50 on key 5; the second
    // exchanges 60 and 70 on keys 1 and 2.
    EXPECT_EQ(Skills(), (std::vector<uint32_t>{0, 70, 60, 0, 0, 50, 0, 0}));
    CharCliHotKeySwap(BAR_AGENT, 3, 4);
    EXPECT_TRUE(m_link.Link().Captured().empty()) << "two empty keys send nothing";
}

TEST_F(CharCliSkills, HeroSkillUsesGoOutAs26OnTheGameMapOnly) {
    // The link may already have written bytes, so the current output serves as the baseline and is
    // cut off before the comparison below.
    const std::string before = m_link.Link().ClientPlain();
    CharCliHeroUseSkillOn(BAR_AGENT, 2, 40); // an outpost: nothing
    EXPECT_EQ(m_link.Link().ClientPlain(), before);

    m_world.mapKind = 1;
    CharCliHeroUseSkillOn(BAR_AGENT, 2, 0x01020304);
    CharCliHeroUseSkill(BAR_AGENT, 0); // a skill that needs no target
    CharCliHeroUseSkill(BAR_AGENT, 1, 9);
    CharCliHeroUseSkill(BAR_AGENT + 1, 0, 9); // an agent without a bar: nothing
    // 26 on the wire: u16 id, then agent, skill, copy and target as u32 each.
    const std::string expected =
        charclitest::WireOut().U16(26).U32(BAR_AGENT).U32(SKILL_C).U32(0).U32(0x01020304).bytes +
        charclitest::WireOut().U16(26).U32(BAR_AGENT).U32(SKILL_A).U32(0).U32(0).bytes +
        charclitest::WireOut().U16(26).U32(BAR_AGENT).U32(SKILL_B).U32(0).U32(9).bytes;
    // The whole tail is compared, so the call for the agent without a bar is also shown to have
    // written nothing.
    EXPECT_EQ(m_link.Link().ClientPlain().substr(before.size()), expected);
}

TEST_F(CharCliSkills, AdrenalineGainSpendAndReset) {
    uint32_t cost = 0;
    const uint32_t skill = SkillWithAdrenaline(&cost);
    ASSERT_NE(skill, 0u);
    // Keys 0 and 2 hold the same skill as copies 0 and 1, so spending one copy can be told apart
    // from what it does to the other.
    const uint32_t skills[3] = {skill, SKILL_B, skill};
    const uint32_t copies[3] = {0, 0, 1};
    CharCliHotKeySetAllFromServer(BAR_AGENT, 3, skills, copies, 0);
    Bar().keys[2].rechargeEnd = 5; // recharging keys gain nothing
    // The gain exceeds the cost by 100 so that the upper limit is what decides the result.
    CharCliSkillAdrenalineGain(BAR_AGENT, cost + 100);
    EXPECT_EQ(Bar().keys[0].adrenaline, cost) << "held at the skill's cost";
    // The shown value follows the real one only when the queued view action runs; the real one was
    // already raised above.
    m_world.RunQueued();
    EXPECT_EQ(CharCliHotKeyGetShownAdrenaline(BAR_AGENT, 0), cost) << "caught up after the view";
    EXPECT_EQ(Bar().keys[2].adrenaline, 0u);
    Bar().keys[2].rechargeEnd = 0;

    // Spending copy 0 empties its own key and takes 25 from the other one, stopping at 0: 30
    // leaves 5, 26 leaves 1, 25 leaves 0, and 3 gives 0 instead of wrapping below it.
    const struct { uint32_t before, after; } cases[] = {{30, 5}, {26, 1}, {25, 0}, {3, 0}};
    for (const auto& c : cases) {
        Bar().keys[2].adrenaline = Bar().keys[2].shownAdrenaline = c.before;
        // Any non-zero amount would do; it only has to make the drop to 0 visible in each round.
        Bar().keys[0].adrenaline = 40;
        CharCliSkillAdrenalineSpend(BAR_AGENT, skill, 0);
        EXPECT_EQ(Bar().keys[2].adrenaline, c.after) << "from " << c.before;
        EXPECT_EQ(Bar().keys[2].shownAdrenaline, c.after);
        EXPECT_EQ(Bar().keys[0].adrenaline, 0u) << "the spent key";
    }
    // Unlike the gain, a set reaches the shown value at once, without RunQueued.
    CharCliSkillAdrenalineSet(BAR_AGENT, skill, 1, 77);
    EXPECT_EQ(Bar().keys[2].shownAdrenaline, 77u);
    CharCliSkillAdrenalineReset(BAR_AGENT);
    EXPECT_EQ(Bar().keys[2].adrenaline, 0u);
}

TEST_F(CharCliSkills, RechargeEndsOnTheClock) {
    CharCliHotKeyRecharge(BAR_AGENT, SKILL_B, 0, 0);
    EXPECT_EQ(Bar().keys[1].rechargeEnd, 0u) << "0 seconds: ready";
    CharCliHotKeyRecharge(BAR_AGENT, SKILL_B, 0, 4);
    EXPECT_EQ(CharCliHotKeyGetRecharge(BAR_AGENT, 1), 4000u);
    // The recharge ended 1000 ms ago, yet the remaining time reads 1 and not 0: the key counts as
    // ready only after CharCliHotKeyRecharged.
    TimeSimAdvance(5000);
    EXPECT_EQ(CharCliHotKeyGetRecharge(BAR_AGENT, 1), 1u) << "past the end, not yet reported";
    CharCliHotKeyRecharged(BAR_AGENT, SKILL_B, 0);
    EXPECT_EQ(CharCliHotKeyGetRecharge(BAR_AGENT, 1), 0u);
    CharCliHotKeyDisable(BAR_AGENT, SKILL_B, 0);
    // A disabled skill reports the largest signed time, so it can't be mistaken for one that is
    // about to be ready.
    EXPECT_EQ(CharCliHotKeyGetRecharge(BAR_AGENT, 1), uint32_t(INT32_MAX));
    // The last argument is the time that remains: 2.5 seconds give 2500 ms, whatever the 8.0
    // before it says.
    CharCliHotKeyRechargeSet(BAR_AGENT, SKILL_B, 0, 8.0f, 2.5f);
    EXPECT_EQ(CharCliHotKeyGetRecharge(BAR_AGENT, 1), 2500u);
    CharCliHotKeyRechargeSet(BAR_AGENT, SKILL_B, 0, 8.0f, NAN); // from the server: no time
    EXPECT_EQ(Bar().keys[1].rechargeEnd, 0u);

    // Ends that come out as 0 or as the disabled mark are stepped up to 1.
    const struct {
        uint32_t nowMs;
        uint32_t seconds;
    } wraps[] = {{0xFFFFFFFF - 2999, 3}, {0xFFFFFFFF - 999, 1}};
    // Both rows wrap to exactly 0. The clock stands 2999 or 999 below 0xFFFFFFFF, and adding 3000
    // or 1000 ms gives 2^32. As 0 means ready, storing it would lose the recharge, so 1 is stored.
    for (const auto& w : wraps) {
        // The rows must be in rising order, because the clock is moved by the unsigned difference:
        // the second step is 2000 ms.
        TimeSimAdvance(w.nowMs - TimeGetMs());
        CharCliHotKeyRecharge(BAR_AGENT, SKILL_C, 0, w.seconds);
        EXPECT_EQ(Bar().keys[2].rechargeEnd, 1u) << "now " << w.nowMs;
    }
}

TEST_F(CharCliSkills, ServerBarsKeepWhatTheSameCopiesHeld) {
    Bar().keys[1].adrenaline = 50;
    Bar().keys[1].rechargeEnd = 123;
    Bar().activeHotKey = 1;
    // SKILL_B copy 0 stays on key 1, so its adrenaline and recharge must survive the reload.
    // CONST_SKILLS is the first id outside the table.
    const uint32_t skills[3] = {SKILL_C, SKILL_B, CONST_SKILLS};
    const uint32_t copies[3] = {0, 0, 0};
    CharCliHotKeySetAllFromServer(BAR_AGENT, 3, skills, copies, 0);
    EXPECT_EQ(Skills(), (std::vector<uint32_t>{70, 60, 0, 0, 0, 0, 0, 0}))
        << "a skill past the table leaves its key empty";
    EXPECT_EQ(Bar().keys[1].adrenaline, 50u);
    EXPECT_EQ(Bar().keys[1].rechargeEnd, 123u);
    // CHAR_SKILL_HOTKEYS is one past the last key and stands for no active key; a reload drops the
    // active key even though SKILL_B kept its place.
    EXPECT_EQ(Bar().activeHotKey, CHAR_SKILL_HOTKEYS);
    CharCliHotKeySetAllFromServer(99, 1, skills, copies, 0); // no state, no create: nothing
    EXPECT_EQ(CharCliCtx().hotKeyStates.size(), 1u);

    // Hot keys past the bar and skills past the table from the server.
    CharCliHotKeySetFromServer(BAR_AGENT, 8, SKILL_A, 0);
    CharCliHotKeySetDisabled(BAR_AGENT, 8, 1);
    // Key 0 held SKILL_C, so an unknown skill id empties a valid key and does not leave the old
    // skill on it.
    CharCliHotKeySetFromServer(BAR_AGENT, 0, 0xFFFF, 0);
    EXPECT_EQ(Skills()[0], 0u);
    EXPECT_EQ(Bar().disabledMask, 0u);
}

// A skill whose row names an effect with a model file, and those files' paths.
uint32_t SkillWithEffects(std::vector<std::u16string>* paths) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const ConstSkillRow* row = ConstSkillGet(skill);
        // Cleared for each row, so the result holds the paths of the returned skill only.
        paths->clear();
        for (unsigned i = 0; i < CONST_SKILL_EFFECTS; ++i) {
            const uint32_t effect = row->words[CONST_SKILL_WORD_EFFECTS + i];
            // The bound must be tested first: ConstEffectGet may only be asked for ids inside the
            // effect table.
            if (effect >= CONST_EFFECTS || !ConstEffectGet(effect)->file)
                continue;
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(ConstEffectGet(effect)->file, path);
            paths->push_back(path);
        }
        if (!paths->empty())
            return skill;
    }
    return 0;
}

TEST_F(CharCliSkills, ServerKeysPreloadTheSkillsEffectsOnTheGameMap) {
    std::vector<std::u16string> paths;
    const uint32_t skill = SkillWithEffects(&paths);
    ASSERT_NE(skill, 0u) << "the skill table names no effect with a model";
    CharCliHotKeySetFromServer(BAR_AGENT, 2, skill, 0);
    EXPECT_TRUE(m_world.preloads.empty()) << "not on the game map";
    // The same call is repeated with only the map changed, so the preloads can be put down to the
    // map alone.
    m_world.mapKind = MISSION_MAP_GAME;
    CharCliHotKeySetFromServer(BAR_AGENT, 2, skill, 0);
    EXPECT_EQ(m_world.preloads, paths);
}

TEST_F(CharCliSkills, ActiveKeyAndDisabledMaskEvents) {
    CharCliHotKeySetActive(BAR_AGENT, SKILL_B, 0);
    CharCliHotKeySetActive(BAR_AGENT, SKILL_B, 0); // already active: nothing
    CharCliHotKeySetActive(BAR_AGENT, SKILL_C, 0);
    CharCliHotKeySetActive(BAR_AGENT, SKILL_C, 4); // no key holds it
    CharCliHotKeyClearActive(BAR_AGENT);
    std::vector<uint32_t> msgs;
    for (const auto& e : s_skillEvents)
        msgs.push_back(e.first);
    // Three calls change something: activating SKILL_B, moving on to SKILL_C and clearing. Four
    // events mean that one of those calls sends more than one.
    EXPECT_EQ(msgs, std::vector<uint32_t>(4, UI_MSG_CHAR_HOTKEY_ACTIVE));
    EXPECT_FALSE(CharCliHotKeyIsActive(BAR_AGENT, 2));

    s_skillEvents.clear();
    // 0x5 sets bits 0 and 2 on an empty mask, so two keys change and two events follow; the repeat
    // changes no bit.
    CharCliHotKeySetDisabledMask(BAR_AGENT, 0x5);
    CharCliHotKeySetDisabledMask(BAR_AGENT, 0x5);
    EXPECT_EQ(s_skillEvents.size(), 2u) << "one per changed bit, none for the same mask";
    EXPECT_TRUE(CharCliHotKeyIsDisabled(BAR_AGENT, 2));
}

// Two adds need two releases: the count goes 1, 2, 1, 0 and the key stays pending until 0. The
// surplus release must neither wrap the count nor send an event.
TEST_F(CharCliSkills, PendingCopiesAreCounted) {
    CharCliHotKeyPendingAdd(BAR_AGENT, SKILL_A, 0);
    CharCliHotKeyPendingAdd(BAR_AGENT, SKILL_A, 0);
    EXPECT_TRUE(CharCliHotKeyIsPending(BAR_AGENT, 0));
    CharCliHotKeyPendingRelease(BAR_AGENT, SKILL_A, 0);
    EXPECT_TRUE(CharCliHotKeyIsPending(BAR_AGENT, 0));
    CharCliHotKeyPendingRelease(BAR_AGENT, SKILL_A, 0);
    EXPECT_FALSE(CharCliHotKeyIsPending(BAR_AGENT, 0));
    CharCliHotKeyPendingRelease(BAR_AGENT, SKILL_A, 0); // logged
    ASSERT_EQ(s_skillEvents.size(), 2u) << "one when it began, one when it ended";
}

TEST_F(CharCliSkills, InventoryCopiesAndTheirEvents) {
    CharCliSkillCopiesSet(SKILL_A, 3);
    EXPECT_EQ(CharCliSkillGetCopies(SKILL_A), 3u);
    CharCliSkillCopiesUpdate(SKILL_B, 1);
    EXPECT_EQ(CharCliSkillGetCopies(SKILL_B), 1u);
    s_skillEvents.clear();
    CharCliSkillCopiesRemove(SKILL_A);
    ASSERT_EQ(s_skillEvents.size(), 3u);
    // Copies are removed from the highest number down: 2, 1, 0.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(s_skillEvents[i].second, (std::vector<uint32_t>{SKILL_A, 2 - i}));
    EXPECT_EQ(CharCliSkillGetCopies(SKILL_A), 0u);

    // Inventory bits from 218, enumerated; ids past the table never come out.
    std::vector<uint32_t> words((CONST_SKILLS + 64) / 32, 0);
    words[0] = 1u << 9;
    words.back() = 0xFFFFFFFF;
    CharCliSkillSetInventoryBits(uint32_t(words.size()), words.data());
    uint32_t iterator = 0, skill = 0, copies = 0;
    // The return value is the skill itself, 9 for bit 9 of word 0; 0 ends the walk, which works
    // because no skill has id 0.
    EXPECT_EQ(CharCliSkillInventoryEnum(&iterator, &skill, &copies), 9u);
    EXPECT_EQ(CharCliSkillInventoryEnum(&iterator, &skill, &copies), 0u);

    // Hostile values: skills past the table, no copies, and moves the inventory refuses.
    s_skillEvents.clear();
    CharCliSkillCopiesSet(CONST_SKILLS, 2);
    CharCliSkillCopiesSet(SKILL_C, 0);
    CharCliSkillCopiesUpdate(CONST_SKILLS, 2);
    CharCliSkillCopiesRemove(CONST_SKILLS);
    // The arguments are destination, source and copy. These calls try a move onto itself, a
    // negative copy, copy 1 where only copy 0 exists, and a destination outside the table.
    CharCliSkillCopyMove(SKILL_C, SKILL_C, 0);
    CharCliSkillCopyMove(SKILL_C, 9, -1);
    CharCliSkillCopyMove(SKILL_C, 9, 1); // one copy only
    CharCliSkillCopyMove(CONST_SKILLS, 9, 0);
    EXPECT_TRUE(s_skillEvents.empty());

    // Counts past what a copy's name can number are dropped, so a removal stays bounded.
    CharCliSkillCopiesSet(SKILL_C, 0xFFFFFFFF);
    CharCliSkillCopiesUpdate(SKILL_C, CHAR_SKILL_COPIES_MAX + 1);
    EXPECT_EQ(CharCliSkillGetCopies(SKILL_C), 0u) << "a count past the bound was kept";
    // The count reads 0 and still one event comes, so a removal must not be taken to be silent
    // whenever the count is 0.
    CharCliSkillCopiesRemove(SKILL_C);
    EXPECT_EQ(s_skillEvents.size(), 1u) << "one event for the one copy a set bit stands for";
    // The bound itself is allowed; one more was refused above. The removal then sends exactly that
    // many events, ending with copy 0.
    CharCliSkillCopiesSet(SKILL_C, CHAR_SKILL_COPIES_MAX);
    EXPECT_EQ(CharCliSkillGetCopies(SKILL_C), CHAR_SKILL_COPIES_MAX);
    s_skillEvents.clear();
    CharCliSkillCopiesRemove(SKILL_C);
    EXPECT_EQ(s_skillEvents.size(), CHAR_SKILL_COPIES_MAX);
    EXPECT_EQ(s_skillEvents.back().second, (std::vector<uint32_t>{SKILL_C, 0}));
}

TEST_F(CharCliSkills, CopyMoveTakesOneCopyOfTheSource) {
    CharCliSkillCopiesSet(SKILL_A, 3);
    const uint32_t skills[3] = {SKILL_A, SKILL_A, SKILL_A};
    const uint32_t copies[3] = {0, 1, 2};
    CharCliHotKeySetAllFromServer(BAR_AGENT, 3, skills, copies, 0);
    // Only the controlled agent's bar is renumbered; this one is not controlled.
    CharCliSkillCopyMove(SKILL_C, SKILL_A, 1);
    EXPECT_EQ(CharCliSkillGetCopies(SKILL_A), 2u);
    EXPECT_EQ(CharCliSkillGetCopies(SKILL_C), 1u);
    EXPECT_EQ(Skills()[1], 51u);
}

} // namespace

namespace {

TEST(CharCliSkillKeys, ChapterAndProfessionFindEachPlayerSkillOnceInOrder) {
    // Every player skill of the table falls to exactly one {chapter, profession} walk; skills
    // players cannot have fall to none.
    std::vector<uint32_t> found(CONST_SKILLS, 0);
    uint32_t total = 0;
    // The ranges must cover each chapter and profession that a player skill uses; a skill outside
    // them would stay at 0 in found and fail below.
    for (uint32_t chapter = 0; chapter < 6; ++chapter) {
        for (uint32_t profession = 0; profession < 11; ++profession) {
            uint32_t iterator = 0, skill = 0, previous = 0;
            while (CharCliSkillFindByKeys(chapter, profession, &iterator, &skill)) {
                // Rising ids rule out duplicates within a walk. The fatal form also ends the test
                // if the walk stands still, where the loop would otherwise not finish.
                ASSERT_GT(skill, previous) << "chapter " << chapter << " profession " << profession;
                // The iterator holds the last id found and the search resumes after it, so
                // starting from 0 begins with skill 1.
                EXPECT_EQ(iterator, skill);
                const ConstSkillRow& row = *ConstSkillGet(skill);
                EXPECT_EQ(row.words[CONST_SKILL_WORD_CHAPTER], chapter);
                EXPECT_EQ(ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION), profession);
                ++found[skill];
                ++total;
                previous = skill;
            }
        }
    }
    uint32_t players = 0, others = 0;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        // Only the value 1 counts as a player skill; any other value puts the row among those that
        // no walk may return.
        const bool player = ConstSkillByte(*ConstSkillGet(skill), CONST_SKILL_BYTE_PLAYER) == 1;
        EXPECT_EQ(found[skill], player ? 1u : 0u) << "skill " << skill;
        (player ? players : others)++;
    }
    EXPECT_EQ(total, players);
    EXPECT_GT(others, 0u) << "the table holds skills players cannot have";
    // Starting from the last valid id leaves nothing to examine, so the search must return false
    // without reading a row past the table.
    uint32_t iterator = CONST_SKILLS - 1, skill = 0;
    EXPECT_FALSE(CharCliSkillFindByKeys(0, 0, &iterator, &skill)) << "nothing past 3432";
}

} // namespace
