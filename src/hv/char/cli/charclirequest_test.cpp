// The player's requests: which guards let a request out in which state, the local change
// made before sending, and the records that reach the wire.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "base/rtl/bytes.h"
#include "base/rtl/logtest.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/pref/prefservices.h"

namespace {

using charclitest::TestWorld;

// The player number picks the character class (CHAR_CLASS_PLAYER_BASE + 3), while the agent id
// keys both the scripted agent and its hot keys, so the two values differ on purpose.
constexpr uint32_t REQUEST_PLAYER = 3;
constexpr uint32_t REQUEST_AGENT = 10;
constexpr uint32_t REQUEST_NO_MISSION = 0; // neither sealed nor unlocking every skill

// Filled by the broadcast hook that SetUp installs. SetUp and MakeControlled empty it, so events
// from building the character do not count against a test.
std::vector<uint32_t> s_requestEvents;

// Keeps just the message id; the event's payload is dropped, so tests can check which events went
// out and in what order, not what they carried.
void RecordRequestEvent(uint32_t msg, const void*, void*) {
    s_requestEvents.push_back(msg);
}

// What the requests ask of the map, the mission and the items, scripted.
struct RequestWorldScript {
    // The table below holds plain function pointers, and a lambda that captures nothing is what
    // converts to one. The calls therefore reach the script through this single static pointer, so
    // one script can be installed at a time.
    static RequestWorldScript*& Current() {
        static RequestWorldScript* s_current = nullptr;
        return s_current;
    }
    // x0, y0, x1, y1 with the upper edges excluded: x = 50 is inside, x = 100 is not.
    float rect[4] = {0, 0, 100, 100};
    bool onPath = true;
    unsigned refreshes = 0;
    uint32_t missionId = REQUEST_NO_MISSION;
    // Quantity by item id. The lookup uses operator[], so an item the test did not list reads as
    // 0.
    std::map<uint32_t, uint32_t> quantities;
    // Not zero, so a look taken from the default composite can be told from a cleared one, which
    // is 0.
    uint32_t defaultLook = 0x55;

    // Must run before a request that asks the map, the mission or the items. The table is static,
    // so its address stays valid after this returns, and it holds no script state of its own.
    void Install() {
        Current() = this;
        static const CharCliRequestWorld table = {
            [](float out[4]) {
                for (int i = 0; i < 4; ++i)
                    out[i] = Current()->rect[i];
            },
            [](const AgentPoint&) { return Current()->onPath; },
            [] { ++Current()->refreshes; },
            [] { return Current()->missionId; },
            [](uint32_t item) { return Current()->quantities[item]; },
            [] { return Current()->defaultLook; },
        };
        CharCliSetRequestWorldForTest(&table);
    }
    // The engine's table goes back first; clearing the pointer while the scripted calls were still
    // installed would make the next one dereference null.
    void Uninstall() {
        CharCliSetRequestWorldForTest(nullptr);
        Current() = nullptr;
    }
};

// A skill of the given type whose campaign bit is the chapter's, found in the constant table.
uint32_t FindRequestSkill(uint32_t type, uint32_t chapter, bool noStop = false) {
    // Starts at 1 because 0 is the "none found" result, which also stands for an empty hot key.
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const ConstSkillRow* row = ConstSkillGet(skill);
        const bool rowNoStop = (row->words[CONST_SKILL_WORD_FLAGS] & CHAR_SKILL_FLAG_NO_STOP) != 0;
        // Only the low five bits of the chapter word count, giving a bit number for a 32-bit mask:
        // a word of 1 or 33 would match chapter 1.
        if (row->words[CONST_SKILL_WORD_TYPE] == type &&
            (row->words[CONST_SKILL_WORD_CHAPTER] & 31) == chapter && rowNoStop == noStop)
            return skill;
    }
    return 0;
}

// Each test starts with no character, a simulated clock and scripted worlds. A test that needs a
// living character calls MakeControlled and then reads what its own calls did through Sent, Stops
// and s_requestEvents.
class CharCliRequests : public ::testing::Test {
protected:
    // Also called by hand in the guard test. It does not rebuild the fixture's members, so a value
    // a test changed in them, such as the map kind, has to be set again there.
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSimEnable();
        TimeSimStart(TIME_EPOCH_FILETIME, 10000);
        CharCliReset();
        MissionCliResetForTest();
        m_world.Install();
        m_requests.Install();
        s_requestEvents.clear();
        CharCliSetBroadcastForTest(RecordRequestEvent);
    }
    void TearDown() override {
        // Ends because the removal notification takes the object off the list. It runs while the
        // scripted worlds are still installed, since removing a character may call into them.
        while (CharCliChar* object = CharCliCtx().charList.Head())
            charclitest::NotifyChar(object, AGENT_NOTIFY_REMOVED);
        CharCliSetBroadcastForTest(nullptr);
        m_requests.Uninstall();
        m_world.Uninstall();
        CharCliReset();
        TimeSimDisable();
        // The context is deselected before it is destroyed, so the current context never points at
        // freed memory.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Creates the agent's object at (10, 10) on plane 0 and sends it the created and server
    // notifications, after which the requests treat it as the controlled character. Orders, events
    // and records caused by this are discarded, so a test sees just what follows.
    CharCliChar* MakeControlled() {
        m_world.agents[REQUEST_AGENT].point = {10, 10, 0, 0};
        CharCliChar* object =
            charclitest::FactoryMake(REQUEST_AGENT, CHAR_CLASS_PLAYER_BASE + REQUEST_PLAYER);
        charclitest::NotifyChar(object, AGENT_NOTIFY_CREATED);
        charclitest::NotifyChar(object, AGENT_NOTIFY_SERVER, 1);
        m_world.orders.clear();
        s_requestEvents.clear();
        m_link.Link().Captured();
        return object;
    }
    // Reading also empties the capture: a second call returns only what was sent since the first,
    // and a bare call discards earlier records.
    std::vector<std::vector<uint8_t>> Sent() { return m_link.Link().Captured(); }
    // Stops since the last call.
    size_t Stops() {
        // A stop shows up as a "track" order. All other orders are cleared too, so a test that
        // wants to inspect them must take them before calling this.
        const size_t stops = m_world.Take("track").size();
        m_world.orders.clear();
        return stops;
    }

    PropContext* m_context = nullptr;
    TestWorld m_world;
    RequestWorldScript m_requests;
    charclitest::TestCharLink m_link;
};

// Runs every request in every state and compares the result with a table, so a guard that is too
// strict fails as surely as one that is too loose.
TEST_F(CharCliRequests, GuardsLetRequestsOutOnlyInTheirStates) {
    // The values index sentIn, so the order here and the columns of the table must change
    // together.
    enum State { NO_CHAR, DEAD, OUTPOST, GAME_MAP, OUTSIDE_RECT };
    const CharCliMapPos inside = {50, 50, 0};
    const CharCliMapPos outside = {100, 50, 0}; // x1 itself lies outside
    // Static because the table's lambdas must capture nothing to convert to void (*)(); the loop
    // points it at the position for the current state.
    static const CharCliMapPos* s_point;
    // Requests with a range are given accepted values, so that only the state can refuse them: 38,
    // for instance, is the highest hero that can be kicked.
    const struct {
        const char* name;
        void (*call)();
        uint32_t msg;
        bool sentIn[5]; // by State
    } cases[] = {
        {"38 living", [] { CharCliSendMsg38(); }, 38, {false, false, true, true, true}},
        {"39 present", [] { CharCliSendMsg39(4); }, 39, {false, true, true, true, true}},
        {"36 game map, present",
         [] { CharCliSendInteract(7, 1); },
         36,
         {false, true, false, true, true}},
        {"42 game map", [] { CharCliSendMsg42(4); }, 42, {true, true, false, true, true}},
        {"24 game map",
         [] {
             CharCliSendAgentPoint(7, {1, 2, 0});
         },
         24,
         {true, true, false, true, true}},
        {"28 outpost", [] { CharCliHeroAdd(5); }, 28, {false, false, true, false, false}},
        {"29 outpost", [] { CharCliHeroKick(38); }, 29, {false, false, true, false, false}},
        {"57 living", [] { CharCliSendDialog(1); }, 57, {false, false, true, true, true}},
        {"52 living",
         [] { CharCliSendGuildRegister(1, u"Name", u"TAG"); },
         52,
         {false, false, true, true, true}},
        {"76 living",
         [] { CharCliSendAcctNameSet(1, u"x"); },
         76,
         {false, false, true, true, true}},
        {"70 inside, living",
         [] { CharCliSendMapPoint(*s_point); },
         70,
         {false, false, true, true, false}},
        {"60 inside, living",
         [] { CharCliWalkToPoint(*s_point); },
         60,
         {false, false, true, true, false}},
        {"67 present",
         [] { CharCliSendPreferenceBlock(2, "ab"); },
         67,
         {false, true, true, true, true}},
        {"86 unguarded", [] { CharCliSendTitleSelect(2); }, 86, {true, true, true, true, true}},
    };
    for (int state = NO_CHAR; state <= OUTSIDE_RECT; ++state) {
        SCOPED_TRACE(state);
        // The framework has already called SetUp and will call TearDown at the end, so tearing
        // down first keeps the calls paired while giving each state a fresh start.
        TearDown();
        SetUp();
        // Every state except OUTPOST is on a game map, so NO_CHAR and DEAD differ from GAME_MAP by
        // the character alone.
        m_world.mapKind = state == OUTPOST ? MISSION_MAP_OUTPOST : MISSION_MAP_GAME;
        if (state != NO_CHAR) {
            CharCliChar* object = MakeControlled();
            if (state == DEAD)
                object->m_status |= CHAR_STATUS_DEAD;
        }
        // OUTSIDE_RECT is GAME_MAP with another point, so only the rows for 60 and 70 change
        // between the two.
        s_point = state == OUTSIDE_RECT ? &outside : &inside;
        for (const auto& c : cases) {
            c.call();
            const auto sent = Sent();
            // A record begins with its 32-bit message id. The size is tested first, so a refused
            // request, which leaves no record, never reads sent[0]; two records also count as a
            // failure.
            const bool wasSent = sent.size() == 1 && LoadU32(sent[0].data()) == c.msg;
            EXPECT_EQ(wasSent, c.sentIn[state]) << c.name << ": " << sent.size() << " records";
        }
    }
}

TEST_F(CharCliRequests, StopFirstRequestsStopTheCharacterBeforeSending) {
    MakeControlled();
    CharCliSendStopAndAct49(7);
    EXPECT_EQ(Stops(), 1u);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), 49u);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 7u);
    // The contrast to 49: the same guard passes, but no stop may be ordered. Stops emptied the
    // orders above, so this count starts from zero.
    CharCliSendDialog(3); // living, but no stop
    EXPECT_EQ(Stops(), 0u);
}

// Five reports give three records: the first one, the plane change and the step of 1 along x.
TEST_F(CharCliRequests, PositionReportsOnlyAMoveOfOneOrAPlaneChange) {
    MakeControlled();
    // A reference into the scripted world, so each change below is what the next report reads.
    charclitest::Agent& agent = m_world.agents[REQUEST_AGENT];
    CharCliReportPosition();
    CharCliReportPosition(); // standing still
    // Both axes move by 0.9, a straight distance of about 1.27, and still nothing goes out: the
    // threshold of 1 applies to each axis, not to the distance.
    agent.point.x += 0.9f;
    agent.point.y += 0.9f;
    CharCliReportPosition();
    agent.point.plane = 2;
    CharCliReportPosition();
    // Measured from the last point sent, 10.9, and not from the start: 11.9 - 10.9 reaches the
    // threshold.
    agent.point.x += 1.0f;
    CharCliReportPosition();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // 69 {x, y, plane}: the plane change goes out with the point where it happened.
    uint8_t expected[16];
    StoreU32(expected, 69);
    StoreF32(expected + 4, 10.9f);
    StoreF32(expected + 8, 10.9f);
    StoreU32(expected + 12, 2);
    EXPECT_EQ(sent[1], std::vector<uint8_t>(expected, expected + 16));
    // One stop order per record sent; the two reports that were held back order none.
    EXPECT_EQ(m_world.Take("stopMove").size(), 3u);
    EXPECT_EQ(CharCliCtx().lastReportedPos.plane, 2u);
}

TEST_F(CharCliRequests, WalkingRefusedStopsAndRefreshesOffThePathButStillSends) {
    CharCliChar* object = MakeControlled();
    object->m_status |= CharCliChar::STATUS_STOPPED; // the object will not walk
    const float direction[2] = {0, 1};
    // WalkDirection accepts a stopped object (it only clears tracking): the walk counts.
    m_requests.onPath = false;
    CharCliWalkDirection(direction, 2.0f, 0, 0, true);
    // The position is already off the path, but the walk was accepted, so no refresh follows.
    // Being off the path matters only after a refusal.
    EXPECT_EQ(m_requests.refreshes, 0u);
    object->m_status &= ~CharCliChar::STATUS_STOPPED;
    m_world.walk.clear(); // nowhere to go: refused
    CharCliWalkDirection(direction, 2.0f, 0, 0, true);
    EXPECT_EQ(m_requests.refreshes, 1u);
    // The signs -1 and 1 would give code 6, but with send false the call moves locally and adds no
    // record.
    CharCliWalkDirection(direction, 2.0f, -1, 1, false); // not asked to send
    const auto sent = Sent();
    // The accepted and the refused walk both go out: a local refusal does not hold back the
    // message.
    ASSERT_EQ(sent.size(), 2u);
    // 59 {p, v, code}: a = 0 and b = 0 give code 1.
    uint8_t expected[28];
    // Seven words: id, x, y, plane, the velocity and the code. The velocity is direction times
    // scale, (0, 1) x 2 = (0, 2).
    StoreU32(expected, 59);
    StoreF32(expected + 4, 10);
    StoreF32(expected + 8, 10);
    StoreU32(expected + 12, 0);
    StoreF32(expected + 16, 0);
    StoreF32(expected + 20, 2);
    StoreU32(expected + 24, 1);
    EXPECT_EQ(sent[1], std::vector<uint8_t>(expected, expected + 28));
}

TEST_F(CharCliRequests, DirectionCodesFollowTheSignsOfAAndB) {
    // All nine sign pairs. They give eight codes, because standing still (0, 0) shares code 1 with
    // (1, 0).
    const struct {
        float a, b;
        uint32_t code;
    } cases[] = {{1, -1, 2}, {1, 0, 1},   {1, 1, 3},  {0, -1, 7}, {0, 0, 1},
                 {0, 1, 8},  {-1, -1, 5}, {-1, 0, 4}, {-1, 1, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(CharCliWalkDirectionCode(c.a, c.b), c.code) << c.a << ", " << c.b;
}

// Adds three hot keys to the agent: key 0 has a type 1 skill with copy 2, key 1 a type 14 skill,
// and key 2 is empty.
class CharCliHotKeyUses : public CharCliRequests {
protected:
    void SetUp() override {
        CharCliRequests::SetUp();
        m_skill = FindRequestSkill(1, 1);
        m_special = FindRequestSkill(14, 1);
        // Only the type 1 skill is required. The type 14 one may be missing from the constant
        // table, in which case m_special is 0 and the test using it skips that part.
        ASSERT_NE(m_skill, 0u);
        const uint32_t skills[3] = {m_skill, m_special, 0};
        const uint32_t copies[3] = {2, 0, 0};
        // The hot keys are stored by agent id and need no character object, so they are set before
        // MakeControlled.
        CharCliHotKeySetAllFromServer(REQUEST_AGENT, 3, skills, copies, 1);
    }
    uint32_t m_skill = 0;
    uint32_t m_special = 0;
};

// Each step removes the reason just reported, so the next check in line becomes the one that
// answers.
TEST_F(CharCliHotKeyUses, ReasonsComeInTheirOrder) {
    m_world.mapKind = MISSION_MAP_OUTPOST;
    // There is no controlled character yet either, which shows that the map kind is checked before
    // the character.
    EXPECT_EQ(CharCliHotKeyUse(REQUEST_AGENT, 0, 9, 0), CHAR_HOTKEY_USE_OUTPOST);
    m_world.mapKind = MISSION_MAP_NONE;
    EXPECT_EQ(CharCliHotKeyUse(REQUEST_AGENT, 0, 9, 0), MISSION_MAP_NONE);
    m_world.mapKind = MISSION_MAP_GAME;
    EXPECT_EQ(CharCliHotKeyUse(REQUEST_AGENT, 0, 9, 0), CHAR_HOTKEY_USE_NO_CHARACTER);
    CharCliChar* object = MakeControlled();
    object->m_status = CHAR_STATUS_DEAD | 0x100;
    const uint32_t dead = CharCliHotKeyUse(REQUEST_AGENT, 0, 9, 0);
    // The status is 0x110, and shifted right by 4 it is 0x11; the complement is 0xFFFFFFEE, or -18
    // as a signed number. A negative result is how a caller can tell a dead character.
    EXPECT_EQ(dead, ~uint32_t(0x11));
    EXPECT_LT(int32_t(dead), 0);
    object->m_status = 0;
    EXPECT_EQ(CharCliHotKeyUse(REQUEST_AGENT, 2, 9, 0), CHAR_HOTKEY_USE_NO_SKILL);
    // Clears bit 1 alone, so the answer is the missing campaign bit itself, 1 << 1 = 2.
    m_world.contentMaskA = ~(1u << 1); // chapter 1 locked
    EXPECT_EQ(CharCliHotKeyUse(REQUEST_AGENT, 0, 9, 0), 1u << 1);
    EXPECT_TRUE(Sent().empty());
    // A refused use must leave the key untouched, or it would wait for an answer to a message that
    // was never sent.
    EXPECT_FALSE(CharCliHotKeyIsPending(REQUEST_AGENT, 0));
}

TEST_F(CharCliHotKeyUses, AUseStopsMarksPendingAndSends37Or68) {
    MakeControlled();
    EXPECT_EQ(CharCliHotKeyUse(REQUEST_AGENT, 0, 9, 1), CHAR_HOTKEY_USE_SENT);
    EXPECT_EQ(Stops(), 1u);
    EXPECT_TRUE(CharCliHotKeyIsPending(REQUEST_AGENT, 0));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    uint8_t expected[20];
    StoreU32(expected, 68);
    // The record's order is skill, copy, target, flag; the copy, 2, comes from the hot key and not
    // from the caller.
    StoreU32(expected + 4, m_skill);
    StoreU32(expected + 8, 2);
    StoreU32(expected + 12, 9);
    StoreU32(expected + 16, 1);
    EXPECT_EQ(sent[0], std::vector<uint8_t>(expected, expected + 20));
    if (m_special) {
        // Key 0 is still pending here, and that does not hold back key 1.
        EXPECT_EQ(CharCliHotKeyUse(REQUEST_AGENT, 1, 9, 0), CHAR_HOTKEY_USE_SENT);
        sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(LoadU32(sent[0].data()), 37u);
    }
}

TEST_F(CharCliRequests, RequestsWithoutAKnownMessageAreLoggedAndSendNothing) {
    // A game map and a living character, so a silent call cannot be put down to one of the usual
    // guards.
    m_world.mapKind = MISSION_MAP_GAME;
    MakeControlled();
    // Opened after the character is made, so the queue holds only the lines of the seven calls
    // below.
    LogQueue* log = LogQueueOpen(0);
    CharCliWatchPlayer(3);
    CharCliWatchAgent(REQUEST_AGENT);
    CharCliDropGold(1);
    CharCliDropItem(40);
    CharCliUseItemOnAgent(REQUEST_AGENT, 44);
    CharCliHeroSelectSkill(50, 7);
    EXPECT_FALSE(CharCliHeroSkillNeedsNoTarget(50, 7)) << "the skill goes to the target";
    EXPECT_TRUE(Sent().empty());
    const auto lines = LogTestDrain(log);
    LogQueueClose(log);
    const char* const names[] = {"CharCliWatchPlayer",
                                 "CharCliWatchAgent",
                                 "CharCliDropGold",
                                 "CharCliDropItem",
                                 "CharCliUseItemOnAgent",
                                 "CharCliHeroSelectSkill",
                                 "CharCliHeroSkillNeedsNoTarget"};
    // Fatal on a mismatch, because the loop below uses the line's index to read names.
    ASSERT_EQ(lines.size(), std::size(names));
    // rfind with position 0 can match only at the start, so this tests that each line begins with
    // the name of its function.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(names[i], 0), 0u) << lines[i];
    EXPECT_EQ(lines[2], "CharCliDropGold (amount 1): no request for it; nothing sent.");
}

TEST_F(CharCliRequests, HeroLooksChangeOnAnyMapButKickOnlyInAnOutpost) {
    CharCliHeroDataDesc desc = {};
    desc.hero = 4;
    // The look is kept in the hero's data, so the hero must be added before either call can change
    // it.
    CharCliHeroDataAdd(desc);
    m_world.mapKind = MISSION_MAP_GAME;
    // On a game map the kick is refused, so 84 goes out alone. Its look word is index + 1 = 3,
    // since 0 is the value that clears the look.
    CharCliHeroSetLook(4, 2);
    EXPECT_EQ(CharCliHeroDataFind(4)->look, m_requests.defaultLook);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), 84u);
    EXPECT_EQ(LoadU32(sent[0].data() + 8), 3u);
    m_world.mapKind = MISSION_MAP_OUTPOST;
    CharCliHeroClearLook(4);
    EXPECT_TRUE(CharCliHeroIsDisabled(4));
    EXPECT_EQ(CharCliHeroDataFind(4)->look, 0u);
    sent = Sent();
    // In an outpost the kick goes out before the look change, so the server receives 29 first and
    // then 84.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(LoadU32(sent[0].data()), 29u);
    EXPECT_EQ(LoadU32(sent[1].data()), 84u);
    EXPECT_EQ(LoadU32(sent[1].data() + 8), 0u);
}

TEST_F(CharCliRequests, QuestSelectBroadcastsOnlyForAMarker) {
    const CharCliQuestTexts texts = {u"n", u"d", u"t"};
    CharCliQuestAdd(5, {3, 4, 0, 0}, 12, 0, texts, 0);
    CharCliChallengeAdd(6, 0, texts, 0);
    // Adding entries may broadcast and send as well; both logs are emptied so that only the
    // selections are counted.
    s_requestEvents.clear();
    Sent();
    CharCliQuestSelect(6);
    CharCliQuestSelect(5);
    CharCliQuestSelect(77); // not in the log
    // One event for three calls: challenge 6 has no marker, and 77 is refused before anything
    // happens.
    EXPECT_EQ(s_requestEvents, std::vector<uint32_t>{UI_MSG_CHAR_QUEST_MARKER});
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(LoadU32(sent[0].data() + 8), 1u); // no marker
    EXPECT_EQ(LoadU32(sent[1].data() + 8), 0u);
    // The refused 77 did not replace the active quest.
    EXPECT_EQ(CharCliCtx().activeQuest, 5u);
    CharCliQuestDeselect();
    EXPECT_EQ(CharCliCtx().activeQuest, CHAR_QUEST_DESELECTED);
    EXPECT_EQ(s_requestEvents.back(), UI_MSG_CHAR_QUEST_DESELECTED);
}

TEST_F(CharCliRequests, TransactionDropsQuantitiesThatMatchTheItems) {
    MakeControlled();
    // The quantities the items themselves have, against which the given lists are compared.
    m_requests.quantities = {{11, 5}, {12, 1}};
    const uint32_t items[2] = {11, 12};
    const uint32_t same[2] = {5, 1};
    // One differing entry, 0 against 1, is enough to keep the whole list and turn 72 into 75.
    const uint32_t fewer[2] = {5, 0};
    CharCliSendTransaction(1, 100, 2, items, same, 0, 0, nullptr, nullptr);
    CharCliSendTransaction(1, 100, 2, items, fewer, 0, 0, nullptr, nullptr);
    CharCliSendTransaction(1, 100, 2, items, nullptr, 0, 0, nullptr, nullptr);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(LoadU32(sent[0].data()), 72u);
    EXPECT_EQ(LoadU32(sent[1].data()), 75u);
    EXPECT_EQ(LoadU32(sent[2].data()), 72u);
}

TEST_F(CharCliRequests, ThePreferenceFlushGoesOutAs67) {
    MakeControlled();
    const uint8_t block[3] = {1, 2, 3};
    // Kept before the services are removed, so that the same entry can be put back afterwards.
    const PrefCharServices& registered = PrefCharGet(); // the preference module's entry
    registered.sendPrefs(sizeof(block), block);
    PrefCharServicesInstall(nullptr);
    PrefCharGet().sendPrefs(sizeof(block), block); // without the channel: nothing
    // The registration is global and outlives the test; without this, later preference flushes
    // would send nothing.
    PrefCharServicesInstall(&registered);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The record has a fixed size whatever the block's length; the length word at offset 4 tells
    // how many bytes from offset 8 on are meant.
    ASSERT_EQ(sent[0].size(), size_t(CHAR_MSG_PREFERENCE_BLOCK_BYTES));
    EXPECT_EQ(LoadU32(sent[0].data()), 67u);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 3u);
    EXPECT_EQ(sent[0][8], 1);
    EXPECT_EQ(sent[0][10], 3);
    // One byte over the limit refuses the whole block; it is not cut short.
    std::vector<uint8_t> tooLong(CHAR_PREFERENCE_BLOCK_MAX + 1);
    PrefCharGet().sendPrefs(uint32_t(tooLong.size()), tooLong.data());
    EXPECT_TRUE(Sent().empty());
}

} // namespace

TEST_F(CharCliRequests, TheCameraReadsTheKeptFacingAndTheLastMoveAndMarksTheHiddenCharacter) {
    // Starts at 9 so that the zeros read below must have been written by the call.
    float facing[2] = {9, 9};
    CharCliGetControlledFacing(facing);
    EXPECT_EQ(facing[0], 0) << "no controlled character: zeros";
    EXPECT_EQ(facing[1], 0);
    EXPECT_FALSE(CharCliControlledRecentlyMoved());
    EXPECT_EQ(CharCliControlledGetFlag(), 0u);
    CharCliSetHiddenByCamera(1); // nothing to mark, nothing breaks

    CharCliChar* object = MakeControlled();
    // Saved because the next line overwrites the whole word; the object gets its own flags back
    // before the facing is set.
    const uint32_t flags = object->m_flags;
    object->m_flags = CharCliChar::FLAG_CONTROLLED | CharCliChar::FLAG_AUTO_TURN;
    EXPECT_EQ(CharCliControlledGetFlag(), 0u) << "only the immobile bit is read";
    object->m_flags |= CharCliChar::FLAG_IMMOBILE;
    EXPECT_EQ(CharCliControlledGetFlag(), 1u);
    object->m_flags = flags;
    CharCliMoveToPoint(0.6f, -0.8f);
    EXPECT_EQ(CharCliGetMovePoint(facing)[0], 0.6f) << "the facing set last is the move vector";
    EXPECT_EQ(facing[1], -0.8f);

    // Recent means now - lastMove < 2500, with 0 reserved for "never moved": the first case is
    // only 1000 ms apart and still not recent.
    struct Case {
        uint32_t lastMove, now;
        bool recent;
    } cases[] = {
        {0, 1000, false},   // never moved
        {1000, 1000, true}, // this instant
        {1000, 3499, true},
        {1000, 3500, false}, // 2500 ms is no longer recent
    };
    for (const Case& c : cases) {
        object->m_lastMoveTime = c.lastMove;
        // Moves the scripted world's clock, which is the one the elapsed time is measured against.
        m_world.now = c.now;
        EXPECT_EQ(CharCliControlledRecentlyMoved(), c.recent) << c.lastMove << " at " << c.now;
        EXPECT_EQ(CharCliMovedRecently(), c.recent ? 1 : 0);
    }

    CharCliSetHiddenByCamera(1);
    EXPECT_EQ(object->m_hiddenByCamera, 1u);
    CharCliSetHiddenByCamera(0);
    EXPECT_EQ(object->m_hiddenByCamera, 0u);
}
