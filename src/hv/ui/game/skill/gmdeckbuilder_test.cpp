/*
 * Checks the deck builder window, and the functions that compute its lists, against a small
 * made-up skill table and hand-set client state. Some tests only call the list functions. The
 * others open the window, act as its controls by sending notifications or as the client by
 * broadcasting events, and read the result from child frames, the state message, a preference or
 * the shared context. Changing client data and announcing it are separate steps here: a test that
 * wants an open window to react sends the event itself. The map, mission and skills a window
 * starts from are therefore set before it is opened.
 */
#include "hv/ui/game/skill/gmdeckbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constsealed.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/doll/gmposseroster.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/skill/gmskbar.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmdeckbuilder_test {

namespace {

// The hero goes by different numbers: HERO is the key of its data record, HERO_AGENT the agent it
// is activated as. The list functions and the window take agent ids, so HERO never goes to them.
constexpr uint32_t PLAYER = 3;
constexpr uint32_t OWN_AGENT = 50;
constexpr uint32_t HERO = 5;
constexpr uint32_t HERO_AGENT = 60;
constexpr uint32_t HERO_INVENTORY = 9;

// Skills of the test table.
enum : uint32_t {
    COMMON = 10,  // no profession
    WARRIOR = 11, // profession 1
    RANGER = 12,  // profession 2
    MONK = 13,    // profession 3
    RANGER_ELITE = 14,
    TITLED = 15,      // a title skill
    FOR_PLAYERS = 16, // flags a hero may not use
    WITH_PVP = 17,    // has a PvP version
    PVP_VERSION = 18,
    LINKED = 19, // a PvP version field, but a linked variant
};

// The fixture gives each test an outpost, an own character with professions 1 and 2, and an active
// hero with profession 3 and no secondary. The skill table is set from the address of m_rows'
// storage, so the vector must keep its size after SetUp, and TearDown unsets the table before the
// vector dies. Tests may still change single rows.
class DeckTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        m_rows.assign(CONST_SKILLS, ConstSkillRow{});
        // Zero is itself a row's id, so a cleared link field would point at row 0. CONST_SKILLS is
        // one past the last id and means no linked skill here. Title and attribute likewise get
        // their own "none" values.
        for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
            ConstSkillRow& row = m_rows[skill];
            row.words[CONST_SKILL_WORD_ID] = skill;
            row.words[CONST_SKILL_WORD_COUNTERPART] = CONST_SKILLS;
            row.words[CONST_SKILL_WORD_BASE_SKILL] = CONST_SKILLS;
            SetByte(skill, CONST_SKILL_BYTE_TITLE, CONST_SKILL_TITLE_NONE);
            SetByte(skill, CONST_SKILL_BYTE_ATTRIBUTE, CONST_SKILL_ATTRIBUTE_NONE);
        }
        // Rows that get no profession keep 0, which the lists treat as common to all professions.
        SetByte(WARRIOR, CONST_SKILL_BYTE_PROFESSION, 1);
        SetByte(RANGER, CONST_SKILL_BYTE_PROFESSION, 2);
        SetByte(MONK, CONST_SKILL_BYTE_PROFESSION, 3);
        SetByte(RANGER_ELITE, CONST_SKILL_BYTE_PROFESSION, 2);
        m_rows[RANGER_ELITE].words[CONST_SKILL_WORD_FLAGS] = CONST_SKILL_FLAG_ELITE;
        SetByte(TITLED, CONST_SKILL_BYTE_TITLE, 3);
        // Profession and title stay neutral, so this flag alone can keep the skill out of a hero's
        // list.
        m_rows[FOR_PLAYERS].words[CONST_SKILL_WORD_FLAGS] = 0x2000000;
        // Both rows name the same counterpart; only the linked flag tells them apart. On a PvP
        // mission 17 must turn into 18 while 19 stays 19.
        m_rows[WITH_PVP].words[CONST_SKILL_WORD_COUNTERPART] = PVP_VERSION;
        m_rows[LINKED].words[CONST_SKILL_WORD_COUNTERPART] = PVP_VERSION;
        m_rows[LINKED].words[CONST_SKILL_WORD_FLAGS] = CONST_SKILL_FLAG_LINKED;
        ConstSkillSetRowsForTest(m_rows.data());

        // The mission's playerId and the player added below share one id, which makes OWN_AGENT
        // the own character.
        MissionCliGetContext()->playerId = PLAYER;
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        CharCliPlayerAdd(PLAYER, OWN_AGENT, {}, u"Me");
        CharCliProfessionSet(OWN_AGENT, 1, 2, 0);
        // Bit n stands for profession n, so these bits allow 2 and 5. With secondary 2 already
        // set, the profession list holds 2 and 5, in that order.
        CharCliProfessionSetSecondaryBits(OWN_AGENT, 1u << 2 | 1u << 5);
        // The data record is needed besides the activation: an active hero without one is offered
        // no professions at all.
        CharCliHeroDataDesc data = {};
        data.hero = HERO;
        CharCliHeroDataAdd(data);
        CharCliHeroActivate(HERO, HERO_AGENT, HERO_INVENTORY, 1);
        CharCliProfessionSet(HERO_AGENT, 3, 0, 0);
        CharCliAttribStateAdd(OWN_AGENT, 4, 30);
        m_parent = MakeParent();
        // Starts with the skill bar and the list showing rather than the summary; the toggle test
        // counts on this.
        PrefSetFlag(GM_DECK_PREF_LIST_MODE, 1);
    }
    void TearDown() override {
        // Some tests close the window themselves, so the id may be stale by now. Closing also
        // stores the list position and sends a broadcast, so it happens while the context still
        // stands.
        if (m_deck && FrameIsValid(m_deck))
            FrameDestroy(m_deck);
        ConstSkillSetRowsForTest(nullptr);
        GmViewEventContextTest::TearDown();
    }
    // Writes one byte field of a row packed into 32-bit words, lowest byte first. Byte 6, for
    // example, lies in word 1 at shift 16, so the mask clears 0x00FF0000 before the value goes in.
    // The value must be below 256, or it spills into the next field.
    void SetByte(uint32_t skill, unsigned b, uint32_t value) {
        uint32_t& word = m_rows[skill].words[b / 4];
        const unsigned shift = 8 * (b % 4);
        word = (word & ~(0xFFu << shift)) | (value << shift);
    }
    // Packs the ids into a bit set, 32 to a word: skill 11 is bit 11 of word 0, skill 33 would be
    // bit 1 of word 1. The extra word gives room for each id below CONST_SKILLS when the division
    // leaves a remainder.
    static void Inventory(const std::vector<uint32_t>& skills) {
        std::vector<uint32_t> words(CONST_SKILLS / 32 + 1);
        for (uint32_t skill : skills)
            words[skill / 32] |= 1u << (skill % 32);
        CharCliSkillSetInventoryBits(uint32_t(words.size()), words.data());
    }
    // Replaces the account's unlocks, with the same bit layout as the inventory. This writes the
    // data directly and sends no event.
    static void Unlocks(const std::vector<uint32_t>& skills) {
        std::vector<uint32_t>& words = AccountCliGetContext()->skillUnlocks;
        words.assign(ACCOUNT_SKILL_WORDS, 0);
        for (uint32_t skill : skills)
            words[skill / 32] |= 1u << (skill % 32);
    }
    // Keeps the order and the repeats of the computed list, so tests can check both. The default
    // settings have seed 0, which means no sealed deck.
    static std::vector<uint32_t> Skills(uint32_t agent, const GmDeckSealed& sealed = {}) {
        std::vector<uint32_t> skills;
        for (const GmCtlSkillListEntry& entry : DeckBuilderSkillsFor(agent, sealed))
            skills.push_back(entry.skill);
        return skills;
    }
    // The window gets the address of this function's own parameter, valid only until Open returns.
    // m_deck remembers just the latest window, so a test that opens a second one destroys the
    // first beforehand.
    uint32_t Open(uint32_t agent) {
        m_deck = FrameCreate(m_parent, 0, 28, DeckBuilderProc, reinterpret_cast<uintptr_t>(&agent),
                             u"DeckBuilder");
        FrameSetRect(m_deck, {10, 10}, {600, 700});
        Advance();
        GrDeviceEndFrame(nullptr); // what the roster's dolls queued is drawn before they close
        return m_deck;
    }
    // Not to be confused with Skills(agent): this overload returns the frame id of the skills
    // area.
    uint32_t Skills() const { return FrameGetChild(m_deck, GM_DECK_SKILLS); }
    // Gives 0 when the child does not exist, which tests use to check the hint and the "not here"
    // notice. Those come and go, so ids are looked up afresh instead of being stored.
    uint32_t Area(uint32_t code) const { return FrameGetChild(Skills(), code); }
    // What the skill list holds, by skill id (the list orders its groups its own way).
    std::vector<uint32_t> Listed() const {
        std::vector<uint32_t> skills;
        for (const GmCtlSkillListEntry& entry : GmCtlSkillListGetEntries(Area(GM_DECK_SKILL_LIST)))
            skills.push_back(entry.skill);
        std::sort(skills.begin(), skills.end());
        return skills;
    }
    // The entry starts at 0, an id no test skill has, so a list that writes no answer cannot pass
    // for one with a selection.
    uint32_t Selected() const {
        GmCtlSkillListEntry entry = {0, 0};
        FrameSendMsg(Area(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr,
                     &entry);
        return entry.skill;
    }
    GmDeckSkillsState State() const {
        GmDeckSkillsState state = {};
        FrameSendMsg(Skills(), GM_DECK_MSG_STATE, nullptr, &state);
        return state;
    }
    // Collects, in order, the agents the window announced; a 0 marks its closing. Broadcasts pile
    // up, so a test clears them first to count only its own.
    std::vector<uint32_t> DeckEvents() const {
        std::vector<uint32_t> agents;
        for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
            if (b.id == GM_EVENT_DECK_BUILDER_DARKEN)
                agents.push_back(uint32_t(b.param));
        return agents;
    }
    // Stands in for a click in the roster: the notification comes from the roster's frame and
    // carries the agent id as its value.
    void Choose(uint32_t agent) {
        FrameNotify(FrameGetChild(m_deck, GM_DECK_ROSTER), GM_POSSE_NOTIFY_SELECTED, agent, 0);
    }
    static void Event(uint32_t id, const void* arg) { FrameBroadcastMsg(id, arg, nullptr); }
    // For messages whose argument is the number itself, not the address of a record.
    static const void* V(uintptr_t value) { return reinterpret_cast<const void*>(value); }
    // A skill event's record: {skill, copy, ...}.
    const uint32_t* Rec(uint32_t skill) {
        m_record[0] = skill;
        return m_record;
    }
    uint32_t m_record[3] = {0, 0, ~0u};

    std::vector<ConstSkillRow> m_rows;
    uint32_t m_parent = 0;
    // 0 until Open. It keeps the old id after a test destroys the window, hence the validity check
    // in TearDown.
    uint32_t m_deck = 0;
};

// A leading 0 in the expected values is the entry for no secondary, present only while the agent
// has none. Bits 4 and 1 with primary 1 give {0, 4}: the primary's own bit is dropped. Heroes are
// offered professions although their bits are 0, so for them the bits do not decide.
TEST_F(DeckTest, ProfessionListsOfferWhatTheAgentMayTake) {
    struct Case {
        const char* name;
        uint32_t agent, primary, secondary, bits;
        std::vector<uint32_t> values;
    } cases[] = {
        {"a character: its bits and its secondary", OWN_AGENT, 1, 2, 1u << 2 | 1u << 5, {2, 5}},
        {"no secondary: item 0 and the bits", OWN_AGENT, 1, 0, 1u << 4 | 1u << 1, {0, 4}},
        {"the primary's bit is never offered", OWN_AGENT, 4, 0, 1u << 4, {0}},
        {"a hero: every profession but the primary",
         HERO_AGENT,
         3,
         0,
         0,
         {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}},
        {"a hero with a secondary: no entry for none",
         HERO_AGENT,
         3,
         6,
         0,
         {1, 2, 4, 5, 6, 7, 8, 9, 10}},
        // From the server, against the list's rule: the primary alone, logged.
        {"equal professions", OWN_AGENT, 2, 2, 1u << 3, {0}},
        {"a secondary past the professions", OWN_AGENT, 2, 12, 1u << 3, {0}},
        {"an agent that left", 77, 1, 2, 0, {}},
        {"a hero without data", 61, 3, 0, 0, {}},
        {"no agent", 0, 0, 0, 0, {}},
    };
    CharCliHeroActivate(HERO + 1, 61, HERO_INVENTORY + 1, 1); // its data never came
    for (const Case& c : cases) {
        // Agents 77 and 0 must stay unknown to the character client, so nothing is stored for
        // them.
        if (c.agent && c.agent != 77) {
            CharCliProfessionSet(c.agent, c.primary, c.secondary, 0);
            CharCliProfessionSetSecondaryBits(c.agent, c.bits);
        }
        EXPECT_EQ(DeckBuilderProfessions(c.agent), c.values) << c.name;
    }
}

TEST_F(DeckTest, TheWindowsProfessionListSelectsTheSecondaryAndSendsAChoice) {
    Open(OWN_AGENT);
    const uint32_t list = FrameGetChild(m_deck, GM_DECK_PROFESSIONS);
    EXPECT_EQ(FrameSendMsg(list, CTL_DROPLIST_MSG_GET_COUNT, nullptr, nullptr), 2u);
    EXPECT_EQ(FrameSendMsg(list, CTL_DROPLIST_MSG_GET_SELECTION, nullptr, nullptr), 0u)
        << "secondary 2 is the first item";
    EXPECT_TRUE(FrameIsEnabled(list)) << "an outpost, two items";
    // Takes out what was sent up to now, so that the check below sees the choice alone.
    SentCharWords(63);
    // The notification carries an item index, the request a profession: item 1 of {2, 5} must be
    // sent as 5.
    FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, 1, 0);
    EXPECT_EQ(SentCharWords(63), (std::vector<std::vector<uint32_t>>{{OWN_AGENT, 5}}));
    // The server's answer refills the list.
    CharCliProfessionSet(OWN_AGENT, 1, 5, 0);
    const uint32_t changed[2] = {OWN_AGENT, 0};
    // Storing the new profession does not tell the window; this event does. Profession 5 is then
    // item 1.
    Event(UI_MSG_CHAR_PROFESSION, changed);
    EXPECT_EQ(FrameSendMsg(list, CTL_DROPLIST_MSG_GET_SELECTION, nullptr, nullptr), 1u);
}

// Asks the same questions in two windows, one on a game map and one in an outpost, so each refusal
// has a matching acceptance.
TEST_F(DeckTest, OutsideOutpostsNothingChangesHere) {
    MissionCliGetContext()->map = 1; // a game map
    Open(OWN_AGENT);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_deck, GM_DECK_PROFESSIONS)));
    EXPECT_TRUE(Area(GM_DECK_NOT_HERE)) << "the notice that skills cannot change here";
    // Starts at neither yes nor no, so a 0 afterwards proves that the window answered.
    uint32_t answer = 7;
    FrameNotify(Area(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG, 0,
                reinterpret_cast<uintptr_t>(&answer));
    EXPECT_EQ(answer, 0u);
    // The record holds the skill, its agent and the slot it came from; slot 2 is a place on the
    // skill bar.
    const uint32_t dragged[3] = {WARRIOR, OWN_AGENT, 2};
    uint32_t accept = 0;
    FrameDragMsg query = {0, 0, GM_DECK_DRAG_SKILL, dragged, reinterpret_cast<uintptr_t>(&accept),
                          0, 0};
    IFrameSend(m_deck, FRAME_MSG_DRAG_QUERY, &query, nullptr);
    EXPECT_EQ(accept, 0u);
    FrameDestroy(m_deck);
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    Open(OWN_AGENT);
    EXPECT_FALSE(Area(GM_DECK_NOT_HERE));
    FrameNotify(Area(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG, 0,
                reinterpret_cast<uintptr_t>(&answer));
    EXPECT_EQ(answer, 1u);
    struct Drag {
        uint32_t kind, slot, accept;
    } drags[] = {{GM_DECK_DRAG_SKILL, 2, GM_DECK_DROP_EFFECT},
                 {GM_DECK_DRAG_SKILL, GM_DECK_DRAG_FROM_LIST, 0},
                 {5, 2, 0}};
    // Only a skill dragged off the bar may be dropped on the window. One that came from the list
    // (slot 8), or a drag of another kind, leaves accept at 0. It is reset each round so an
    // earlier 5 cannot carry over.
    for (const Drag& d : drags) {
        const uint32_t skill[3] = {WARRIOR, OWN_AGENT, d.slot};
        accept = 0;
        FrameDragMsg drag = {0, 0, d.kind, skill, reinterpret_cast<uintptr_t>(&accept), 0, 0};
        IFrameSend(m_deck, FRAME_MSG_DRAG_QUERY, &drag, nullptr);
        EXPECT_EQ(accept, d.accept) << d.kind << "/" << d.slot;
    }
    // A drag out of the list takes the skill bar's icon size instead of the list's offer.
    FramePoint slot = {};
    FrameGetRect(FrameGetChild(Area(GM_DECK_SKILL_BAR), 0), nullptr, &slot, nullptr, nullptr);
    ASSERT_GT(slot.x, 0.f);
    // Were the bar's icon size equal to the list's offer, the checks below would pass even if the
    // window changed nothing.
    ASSERT_NE(slot.x, GM_CTL_SKILL_LIST_DRAG_SIZE);
    FramePoint dims = {GM_CTL_SKILL_LIST_DRAG_SIZE, GM_CTL_SKILL_LIST_DRAG_SIZE};
    FrameNotify(Area(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, 0,
                reinterpret_cast<uintptr_t>(&dims));
    EXPECT_EQ(dims.x, slot.x);
    EXPECT_EQ(dims.y, slot.y);
}

TEST_F(DeckTest, FillsComeFromTheInventoryTheUnlocksOrTheHotKeys) {
    CharCliSkillSetInventoryBits(0, nullptr);
    Inventory({COMMON, WARRIOR, MONK});
    // Two copies must give two entries, though the inventory bit set can only say that the skill
    // is there.
    CharCliSkillCopiesSet(WARRIOR, 2);
    Unlocks({COMMON, WARRIOR, RANGER, MONK, TITLED, FOR_PLAYERS, WITH_PVP});
    // Makes this a monk skill, so the hero may list it by profession. Of the seven unlocks, 11 and
    // 12 belong to other professions, 15 has a title and 16 the player flag, which leaves 10, 13
    // and 17.
    SetByte(WITH_PVP, CONST_SKILL_BYTE_PROFESSION, 3);
    const std::vector<uint32_t> character = Skills(OWN_AGENT);
    EXPECT_EQ(std::count(character.begin(), character.end(), WARRIOR), 2) << "once per copy";
    EXPECT_EQ(std::count(character.begin(), character.end(), MONK), 1)
        << "the inventory is not filtered by profession";
    // A hero (monk, no secondary): common and monk unlocks, no titles, none for players only.
    EXPECT_EQ(Skills(HERO_AGENT), (std::vector<uint32_t>{COMMON, MONK, WITH_PVP}));
    // With secondary 2 the unlocked ranger skill 12 joins the list, in its place by id.
    CharCliProfessionSet(HERO_AGENT, 3, 2, 0);
    EXPECT_EQ(Skills(HERO_AGENT), (std::vector<uint32_t>{COMMON, RANGER, MONK, WITH_PVP}));
    // Without the account's unlocks a hero's list is empty, not a broken invariant.
    AccountCliGetContext()->skillUnlocks.clear();
    EXPECT_TRUE(Skills(HERO_AGENT).empty());
    // An agent that is neither: empty.
    EXPECT_TRUE(Skills(99).empty());
}

TEST_F(DeckTest, PvpMissionsListThePvpVersions) {
    // Finds a mission by its flag instead of naming one. The assertion after it stops the test if
    // the table has none.
    const uint32_t pvp = gmtestkit::MissionWhere(
        [](const uint32_t* w) { return (w[CONST_MISSION_WORD_FLAGS] & 0x40000) != 0; });
    ASSERT_LT(pvp, MISSIONS);
    struct Case {
        uint32_t skill;
        bool pvp;
        uint32_t shown;
    } cases[] = {{WITH_PVP, true, PVP_VERSION},
                 {WITH_PVP, false, WITH_PVP},
                 {LINKED, true, LINKED},
                 {COMMON, true, COMMON}};
    for (const Case& c : cases)
        EXPECT_EQ(DeckBuilderPvpSkill(c.skill, c.pvp), c.shown) << c.skill << c.pvp;
    // Skill 17 is swapped for 18 where it stands, so the result reads 10, 18, 19. The linked skill
    // stays itself although its counterpart is also 18.
    Inventory({WITH_PVP, LINKED, COMMON});
    MissionCliGetContext()->missionId = pvp;
    EXPECT_TRUE(DeckBuilderUsesPvpSkills());
    EXPECT_EQ(Skills(OWN_AGENT), (std::vector<uint32_t>{COMMON, PVP_VERSION, LINKED}));
}

// A sealed deck (the real table): the skills of the agent's professions and the common ones;
// never an elite of the secondary profession unless everything is shown.
TEST_F(DeckTest, SealedDecksHideOtherProfessionsAndSecondaryElites) {
    // Sealed decks are dealt from the real skills, so the made-up rows have to go first.
    ConstSkillSetRowsForTest(nullptr);
    const uint32_t secondary = 2;
    CharCliProfessionSet(OWN_AGENT, 1, secondary, 0);
    GmDeckSealed sealed = {};
    sealed.count = 20;
    uint32_t seed = 1;
    // A seed whose deck holds an elite of the secondary profession.
    auto holdsElite = [&](uint32_t s) {
        TArray<uint32_t> deck;
        ConstSealedDeckGenerate(&deck, s, 20, CONST_SEALED_ALL_PROFESSIONS, false);
        for (uint32_t i = 0; i < deck.Count(); ++i) {
            const ConstSkillRow& row = *ConstSkillGet(deck[i]);
            if (ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION) == secondary &&
                (row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_ELITE))
                return true;
        }
        return false;
    };
    // Tries seeds 1 to 499. Without such an elite in the deck, hiding it would prove nothing.
    while (seed < 500 && !holdsElite(seed))
        ++seed;
    ASSERT_LT(seed, 500u);
    sealed.seed = seed;
    // Both findings must equal showAll. With everything shown, the chosen deck must therefore also
    // hold a skill of some third profession, neither 1 nor 2; common skills do not count as other.
    auto check = [&](bool showAll) {
        sealed.showAll = showAll;
        bool elite = false, other = false;
        for (uint32_t skill : Skills(OWN_AGENT, sealed)) {
            const ConstSkillRow& row = *ConstSkillGet(skill);
            const uint32_t profession = ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
            other |= profession && profession != 1 && profession != secondary;
            elite |= profession == secondary && (row.words[CONST_SKILL_WORD_FLAGS] & 4);
        }
        EXPECT_EQ(elite, showAll);
        EXPECT_EQ(other, showAll);
    };
    check(false);
    check(true);
    // Count and showAll are still set, so this shows that the seed alone decides: with 0 the list
    // falls back to the inventory.
    sealed.seed = 0;
    Inventory({COMMON});
    EXPECT_EQ(Skills(OWN_AGENT, sealed), std::vector<uint32_t>{COMMON}) << "no seed: no deck";
}

TEST_F(DeckTest, ChapterFiveShowsTheSkillsAreaWithTheBarsSkills) {
    const uint32_t five = gmtestkit::MissionWhere([](const uint32_t* w) { return w[0] == 5; });
    ASSERT_LT(five, MISSIONS);
    MissionCliGetContext()->missionId = five;
    ASSERT_TRUE(MissionCliIsChapterFive());
    // These two must not appear: on this mission the list is filled from the skill bar instead.
    Inventory({COMMON, MONK});
    // Slots 0 and 3 are filled and a 0 is an empty slot. Going from slot 7 down, slot 3 comes
    // first, which gives 12 before 11, and empty slots add no entry.
    const uint32_t keys[8] = {WARRIOR, 0, 0, RANGER, 0, 0, 0, 0};
    const uint32_t copies[8] = {};
    CharCliHotKeySetAllFromServer(OWN_AGENT, 8, keys, copies, 1);
    EXPECT_EQ(Skills(OWN_AGENT), (std::vector<uint32_t>{RANGER, WARRIOR}))
        << "hot keys 7 down to 0";
    Open(OWN_AGENT);
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{WARRIOR, RANGER}));
    for (uint32_t code : {GM_DECK_ATTRIBUTES, GM_DECK_PROFESSIONS, GM_DECK_DIVIDER,
                          GM_DECK_PROFESSION_LABEL, GM_DECK_ROSTER, GM_DECK_TEMPLATES})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(m_deck, code))) << code;
    EXPECT_TRUE(FrameIsShown(Skills()));
    // Fills the last slot, then sends the bar event with agent and slot, after which the open list
    // must hold the new skill too.
    CharCliHotKeySetFromServer(OWN_AGENT, 7, MONK, 0);
    const uint32_t bar[2] = {OWN_AGENT, 7};
    Event(UI_MSG_CHAR_HOTKEYS, bar);
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{WARRIOR, RANGER, MONK}));
}

// An agent's position in the list is its selected skill, kept across agents.
TEST_F(DeckTest, EachAgentKeepsItsListPosition) {
    Inventory({COMMON, WARRIOR});
    Unlocks({COMMON, MONK});
    Open(OWN_AGENT);
    const uint32_t list = Area(GM_DECK_SKILL_LIST);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, V(WARRIOR), nullptr); // the player picks
    ASSERT_EQ(Selected(), uint32_t(WARRIOR));
    // Switching stores the character's selection before the list is filled for the hero;
    // afterwards the old selection could no longer be read.
    Choose(HERO_AGENT);
    EXPECT_EQ(State().agent, HERO_AGENT);
    // Index 0 belongs to the character and 1 to 7 to heroes, as DeckBuilderGetListSlot numbers
    // them.
    EXPECT_EQ(GmContextGet().deckPages[0], uint32_t(WARRIOR));
    EXPECT_NE(Selected(), uint32_t(WARRIOR)) << "the hero's list holds no warrior skill";
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, V(MONK), nullptr);
    Choose(OWN_AGENT);
    EXPECT_EQ(Selected(), uint32_t(WARRIOR));
    EXPECT_EQ(GmContextGet().deckPages[1], uint32_t(MONK)) << "the first hero's slot";
    Choose(HERO_AGENT);
    EXPECT_EQ(Selected(), uint32_t(MONK));
    // Closing the window keeps the shown agent's position.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, V(COMMON), nullptr);
    // Destroying the window also ends the list frame, so the position has to be checked in the
    // context from here on.
    FrameDestroy(m_deck);
    EXPECT_EQ(GmContextGet().deckPages[1], uint32_t(COMMON));
    // An agent that is neither the character nor a hero gets 8, one past the last slot, so no
    // position belongs to it.
    EXPECT_EQ(DeckBuilderGetListSlot(77), GM_DECK_NO_SLOT);
}

TEST_F(DeckTest, EveryAgentChangeAndTheEndAreBroadcast) {
    Inventory({COMMON});
    Unlocks({COMMON});
    // Drops what the setup broadcast, so the final comparison covers exactly one window's life.
    gmtestkit::Broadcasts().clear();
    Open(OWN_AGENT);
    Choose(HERO_AGENT);
    Choose(HERO_AGENT); // the same: nothing
    uint32_t queried = 0;
    // The window answers the query by writing its current agent through the out pointer.
    FrameBroadcastMsg(GM_EVENT_DECK_BUILDER_QUERY, nullptr, &queried);
    EXPECT_EQ(queried, HERO_AGENT);
    FrameDestroy(m_deck);
    EXPECT_EQ(DeckEvents(), (std::vector<uint32_t>{OWN_AGENT, HERO_AGENT, 0}));
}

// Each event must change only the list it concerns: skill copies the character's, account unlocks
// the hero's.
TEST_F(DeckTest, GameEventsKeepTheListInStep) {
    Inventory({COMMON});
    Unlocks({COMMON});
    Open(OWN_AGENT);
    EXPECT_EQ(Listed(), std::vector<uint32_t>{COMMON});
    // The inventory bits still hold only COMMON. WARRIOR can appear only because the window takes
    // the skill from the event's record, not by reading the inventory again.
    Event(UI_MSG_CHAR_SKILL_COPY_ADD, Rec(WARRIOR));
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{COMMON, WARRIOR}));
    Event(UI_MSG_CHAR_SKILL_COPY_REMOVE, Rec(COMMON));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{WARRIOR});
    Event(UI_MSG_SKILL_UNLOCKED, Rec(MONK)); // the account's: not the character's list
    EXPECT_EQ(Listed(), std::vector<uint32_t>{WARRIOR});
    // From the server, and not for the list: ids past the table or 0, copies it does not hold
    // (of a group it has, of none).
    for (uint32_t skill : {uint32_t(CONST_SKILLS + 5), 0u}) {
        Event(UI_MSG_CHAR_SKILL_COPY_ADD, Rec(skill));
        Event(UI_MSG_CHAR_SKILL_COPY_REMOVE, Rec(skill));
    }
    Event(UI_MSG_CHAR_SKILL_COPY_REMOVE, Rec(MONK));
    Event(UI_MSG_CHAR_SKILL_COPY_REMOVE, Rec(TITLED));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{WARRIOR});
    Choose(HERO_AGENT);
    EXPECT_EQ(Listed(), std::vector<uint32_t>{COMMON});
    // As with copies, the stored unlocks do not contain MONK; the event's record alone brings it
    // in.
    Event(UI_MSG_SKILL_UNLOCKED, Rec(MONK));
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{COMMON, MONK}));
    Event(UI_MSG_CHAR_SKILL_COPY_ADD, Rec(WARRIOR)); // the character's: not the hero's list
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{COMMON, MONK}));
    // Deck settings from the list's sealed-deck menu, in its record's order.
    const GmCtlSkillListDeckSettings settings = {77, {1, 0, 1, 0, 1}, 25, 1};
    // The menu's record is seed, flags, count, showAll, while GmDeckSealed has the count before
    // the flags. The fields must be carried over one by one: a plain memory copy would put the
    // first flag, 1, where 25 belongs.
    Event(GM_CTL_SKILL_LIST_EVENT_DECK_SETTINGS, &settings);
    const GmDeckSealed sealed = State().sealed;
    EXPECT_EQ(sealed.seed, 77u);
    EXPECT_EQ(sealed.count, 25u);
    EXPECT_EQ(std::vector<uint32_t>(sealed.flags, sealed.flags + 5),
              (std::vector<uint32_t>{1, 0, 1, 0, 1}));
    EXPECT_EQ(sealed.showAll, 1u);
    // This event carries the seed itself as its argument. The count goes from the menu's 25 to the
    // 20 of a dealt deck.
    Event(UI_MSG_CHAR_PREFS, V(1234));
    EXPECT_EQ(State().sealed.seed, 1234u);
    EXPECT_EQ(State().sealed.count, GM_DECK_SEALED_DEALT_COUNT);
}

TEST_F(DeckTest, AnEmptyListShowsTheHintAndTheToggleSwitchesModes) {
    Inventory({});
    Open(OWN_AGENT);
    EXPECT_TRUE(Area(GM_DECK_HINT));
    EXPECT_TRUE(FrameIsShown(Area(GM_DECK_HINT)));
    EXPECT_FALSE(FrameIsShown(Area(GM_DECK_SKILL_LIST))) << "the hint in the list's place";
    EXPECT_TRUE(FrameIsShown(Area(GM_DECK_SKILL_BAR)));
    EXPECT_FALSE(FrameIsShown(Area(GM_DECK_SUMMARY_VIEW)));
    EXPECT_FALSE(CtlBtnIsChecked(Area(GM_DECK_TOGGLE)));
    // The first skill removes the hint's frame altogether, not just from view, and brings the list
    // back.
    Event(UI_MSG_CHAR_SKILL_COPY_ADD, Rec(COMMON));
    EXPECT_FALSE(Area(GM_DECK_HINT));
    EXPECT_TRUE(FrameIsShown(Area(GM_DECK_SKILL_LIST)));
    // The click clears the list-mode preference: the summary replaces list and bar. The button
    // counts as checked while the summary shows, the reverse of the preference.
    FrameNotify(Area(GM_DECK_TOGGLE), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(PrefGetFlag(GM_DECK_PREF_LIST_MODE), 0u);
    EXPECT_TRUE(FrameIsShown(Area(GM_DECK_SUMMARY_VIEW)));
    EXPECT_FALSE(FrameIsShown(Area(GM_DECK_SKILL_LIST)));
    EXPECT_FALSE(FrameIsShown(Area(GM_DECK_SKILL_BAR)));
    EXPECT_TRUE(FrameIsShown(Area(GM_DECK_TOGGLE)));
    EXPECT_TRUE(CtlBtnIsChecked(Area(GM_DECK_TOGGLE)));
    // A click into a description goes back to the list.
    const uint32_t summary = CtlViewGetPage(Area(GM_DECK_SUMMARY_VIEW));
    // Texts start at child 8, so this is child 10, the description of the third skill.
    FrameNotify(FrameGetChild(summary, GM_DECK_SUMMARY_TEXT_FIRST + 2), 7, 1, 0);
    EXPECT_EQ(PrefGetFlag(GM_DECK_PREF_LIST_MODE), 1u);
    EXPECT_TRUE(FrameIsShown(Area(GM_DECK_SKILL_LIST)));
}

} // namespace

} // namespace gmdeckbuilder_test
