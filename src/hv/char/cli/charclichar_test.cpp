// Character objects against a scripted agent world: the factory and the engine's
// notifications, walking along paths, turning and the rotation reports of message 62, the
// timers under a simulated clock.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/rtl/bytes.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/msclisession.h"

namespace {

using charclitest::Order;
using charclitest::TestWorld;

constexpr float TEST_PI = std::numbers::pi_v<float>;
constexpr uint32_t TEST_PLAYER = 3;
constexpr uint32_t TEST_AGENT = 10;

std::vector<std::pair<uint32_t, uintptr_t>> s_charEvents;

void RecordCharEvent(uint32_t msg, const void* record, void*) {
    s_charEvents.push_back({msg, reinterpret_cast<uintptr_t>(record)});
}

MapPos AtPoint(float x, float y) {
    return {x, y, 0, 0};
}

class CharCliChars : public ::testing::Test {
protected:
    void SetUp() override {
        CharCliReset();
        MissionCliResetForTest();
        m_world.Install();
        s_charEvents.clear();
        CharCliSetBroadcastForTest(RecordCharEvent);
    }
    void TearDown() override {
        while (CharCliChar* object = CharCliCtx().charList.Head())
            Notify(object, AGENT_NOTIFY_REMOVED);
        CharCliSetBroadcastForTest(nullptr);
        m_world.Uninstall();
        CharCliReset();
    }
    CharCliChar* Make(uint32_t agent, uint32_t classId) {
        m_world.agents[agent];
        AgentNotifyProc notify = nullptr;
        CharCliChar* object = charclitest::FactoryMake(agent, classId, &notify);
        EXPECT_EQ(notify, CharCliCharOnNotify);
        Notify(object, AGENT_NOTIFY_CREATED);
        return object;
    }
    void Notify(CharCliChar* object, uint32_t code, uint32_t value = 0) {
        charclitest::NotifyChar(object, code, value);
    }
    // The controlled character, standing at the origin facing +x, with auto-turn on.
    CharCliChar* MakeControlled() {
        CharCliChar* object = Make(TEST_AGENT, CHAR_CLASS_PLAYER_BASE + TEST_PLAYER);
        Notify(object, AGENT_NOTIFY_SERVER, 1);
        object->SetAutoTurn(true);
        m_world.orders.clear();
        s_charEvents.clear();
        return object;
    }
    std::vector<std::pair<float, float>> Sent62() {
        std::vector<std::pair<float, float>> sent;
        for (const auto& record : m_link.Sent(CHAR_CLI_ROTATE))
            sent.push_back({LoadF32(record.data() + 4), LoadF32(record.data() + 8)});
        return sent;
    }

    TestWorld m_world;
    charclitest::TestCharLink m_link;
};

TEST_F(CharCliChars, CreationGivesViewsFlagsAndControl) {
    const CharCliAppearance block = {{0, 0, 0, 0, 0x1030, 0, 0, 5}};
    CharCliMonsterClassSet(4, block, u"m");
    CharCliDisplayAdd(20, 0x1111, CHAR_CLASS_MONSTER_BASE + 4);
    CharCliChar* monster = Make(20, CHAR_CLASS_MONSTER_BASE + 4);
    EXPECT_EQ(monster->m_flags, CharCliChar::FLAG_MONSTER_4 | CharCliChar::FLAG_MONSTER_5 |
                                    CharCliChar::FLAG_NO_TURN | CharCliChar::FLAG_TEAM_MONSTER);
    EXPECT_EQ(m_world.Take("monsterView").size(), 1u);
    EXPECT_EQ(monster->m_weaponType, ITEM_TYPES);

    // A monster class the server never described, and a class of no known base: logged, no
    // view, nothing fatal.
    m_world.orders.clear();
    CharCliChar* stray = Make(21, CHAR_CLASS_MONSTER_BASE + 99);
    CharCliChar* odd = Make(22, 0x50000001);
    EXPECT_TRUE(m_world.orders.empty());
    EXPECT_EQ(stray->m_flags | odd->m_flags, 0u);

    // Code 2 with bit 0 makes the player's object the controlled one and announces it;
    // a team token unlike the player's is logged, not fatal.
    CharCliSetPlayerTeamToken(0x7777);
    m_world.agents[TEST_AGENT].teamToken = 0x8888;
    CharCliChar* player = Make(TEST_AGENT, CHAR_CLASS_PLAYER_BASE + TEST_PLAYER);
    EXPECT_EQ(m_world.Take("playerView").size(), 1u);
    EXPECT_EQ(CharCliCtx().playerControlledChar, nullptr);
    s_charEvents.clear();
    Notify(player, AGENT_NOTIFY_SERVER, 3);
    EXPECT_EQ(CharCliCtx().playerControlledChar, player);
    EXPECT_EQ(CharCliCtx().controlledPlayerId, TEST_PLAYER);
    EXPECT_TRUE(player->m_flags & CharCliChar::FLAG_CONTROLLED);
    ASSERT_EQ(s_charEvents.size(), 2u);
    EXPECT_EQ(s_charEvents[0].first, UI_MSG_CHAR_MAP_RESET);
    EXPECT_EQ(s_charEvents[1],
              (std::pair<uint32_t, uintptr_t>{UI_MSG_CHAR_CONTROLLED, TEST_PLAYER}));
    EXPECT_EQ(m_world.Take("focus").size(), 1u);

    // Control of a monster is refused; the view still follows it.
    s_charEvents.clear();
    Notify(monster, AGENT_NOTIFY_SERVER, 1);
    EXPECT_EQ(CharCliCtx().playerControlledChar, player);
    EXPECT_TRUE(s_charEvents.empty());

    // A second object of the controlled player id takes control at creation.
    Notify(player, AGENT_NOTIFY_REMOVED);
    EXPECT_EQ(CharCliCtx().playerControlledChar, nullptr);
    EXPECT_TRUE(std::isinf(CharCliCtx().lastReportedPos.x));
    EXPECT_EQ(m_world.Take("resetData").size(), 1u) << "a player of another team";
    CharCliChar* again = Make(11, CHAR_CLASS_PLAYER_BASE + TEST_PLAYER);
    EXPECT_EQ(CharCliCtx().playerControlledChar, again);

    Notify(again, AGENT_NOTIFY_TEAM);
    EXPECT_EQ(m_world.Take("allegiance").size(), 1u);
}

TEST_F(CharCliChars, DestroyKeepsRecordsOfDisplayedAgentsOnly) {
    const CharCliAppearance block = {{0, 0, 0, 0, 0x10, 0, 0, 5}};
    CharCliMonsterClassSet(4, block, u"m");
    CharCliAgentSetName(30, u"kept");
    CharCliAgentSetName(31, u"dropped");
    CharCliAgentSetName(32, u"outpost");
    CharCliDisplayAdd(30, 1, CHAR_CLASS_MONSTER_BASE + 4);
    Notify(Make(30, CHAR_CLASS_MONSTER_BASE + 4), AGENT_NOTIFY_REMOVED);
    Notify(Make(31, CHAR_CLASS_MONSTER_BASE + 99), AGENT_NOTIFY_REMOVED);
    m_world.mapKind = 0; // class flag bit 4 keeps the record on an outpost
    Notify(Make(32, CHAR_CLASS_MONSTER_BASE + 4), AGENT_NOTIFY_REMOVED);
    EXPECT_EQ(CharCliAgentGetRecord(30)->codedName, u"kept");
    EXPECT_EQ(CharCliAgentGetRecord(31)->codedName, u"");
    EXPECT_EQ(CharCliAgentGetRecord(32)->codedName, u"outpost");
    EXPECT_EQ(m_world.Take("destroyView").size(), 3u);
    EXPECT_EQ(CharCliCharFind(30), nullptr);
}

TEST_F(CharCliChars, NinePointPathOrdersOneAndKeepsEight) {
    CharCliChar* object = MakeControlled();
    for (int i = 1; i <= 10; ++i)
        m_world.path.push_back(AtPoint(float(i * 10), 0));
    ASSERT_EQ(object->WalkToPoint({100, 0, 0, 0}), 1);
    std::vector<Order> moves = m_world.Take("move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].a, 10.0f);
    EXPECT_EQ(moves[0].speed, 1.0f);
    EXPECT_EQ(moves[0].mode, 1u);
    EXPECT_EQ(moves[0].value, 1u);
    for (unsigned i = 0; i < CHAR_PATH_POINTS; ++i)
        EXPECT_EQ(object->m_path[i].x, float((i + 2) * 10)) << "path entry " << i;

    // Each point reached orders the next, with the sequence the last order carried.
    m_world.orders.clear();
    Notify(object, AGENT_NOTIFY_MOVE_COMPLETE, 1);
    moves = m_world.Take("move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].a, 20.0f);
    EXPECT_EQ(moves[0].value, 2u);
    EXPECT_TRUE(std::isinf(object->m_path[CHAR_PATH_POINTS - 1].x));

    // A shorter path replaces the whole earlier one.
    m_world.path.clear();
    for (int i = 1; i <= 8; ++i)
        m_world.path.push_back(AtPoint(0, float(i * 5)));
    ASSERT_EQ(object->WalkToPoint({0, 40, 0, 0}), 1);
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(object->m_path[i].y, float((i + 2) * 5));
    EXPECT_TRUE(std::isinf(object->m_path[7].x));

    // A reached notification with an older sequence clears the path instead.
    m_world.orders.clear();
    Notify(object, AGENT_NOTIFY_MOVE_COMPLETE, 1);
    EXPECT_TRUE(m_world.Take("move").empty());
    EXPECT_EQ(object->m_moveSequence, 0u);
    EXPECT_TRUE(std::isinf(object->m_path[0].x));
}

TEST_F(CharCliChars, LeadingPointsWithinOneUnitAreDropped) {
    CharCliChar* object = MakeControlled();
    m_world.path = {AtPoint(0.5f, 0), AtPoint(0.9f, 0)};
    EXPECT_EQ(object->WalkToPoint({5, 0, 0, 0}), 0) << "no usable point";
    m_world.path = {AtPoint(0.5f, 0), AtPoint(3, 0), AtPoint(6, 0)};
    EXPECT_EQ(object->WalkToPoint({6, 0, 0, 0}), 1);
    EXPECT_EQ(m_world.Take("move")[0].a, 3.0f);
    EXPECT_EQ(object->m_path[0].x, 6.0f);
    // A target within one unit moves nothing but still turns.
    m_world.orders.clear();
    EXPECT_EQ(object->WalkToPoint({0.5f, 0.5f, 0, 0}), 1);
    EXPECT_TRUE(m_world.Take("move").empty());
}

TEST_F(CharCliChars, KeyboardWalkSpeedFollowsCodeAndDirection) {
    const struct {
        float direction[2];
        uint32_t code;
        float point[2];
        float speed;
    } cases[] = {
        {{1, 0}, 1, {10, 0}, 1.0f},  // straight ahead: 1.0 + 0.01 held at 1.0
        {{1, 0}, 4, {10, 0}, 0.66f}, // sideways codes walk slower
        {{1, 0}, 7, {10, 0}, 0.75f},
        {{0, 1}, 1, {10, 0}, 0.33f},       // path across the walk: never below 0.33
        {{0.6f, 0.8f}, 3, {10, 0}, 0.61f}, // 0.6 + 0.01
    };
    for (const auto& c : cases) {
        CharCliChar* object = MakeControlled();
        m_world.walk = {AtPoint(c.point[0], c.point[1]), AtPoint(20, 0)};
        const float scaled[2] = {c.direction[0] * 20, c.direction[1] * 20};
        ASSERT_EQ(object->WalkDirection({0, 0, 0, 0}, c.direction, scaled, c.code), 1);
        const std::vector<Order> moves = m_world.Take("move");
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_NEAR(moves[0].speed, c.speed, 1e-5) << "code " << c.code;
        EXPECT_EQ(moves[0].mode, 0u);
        EXPECT_EQ(m_world.Take("facing").size(), 1u) << "a new direction sets the facing";
        Notify(object, AGENT_NOTIFY_REMOVED);
        m_world.orders.clear();
    }
    // The same direction and code again leaves the facing alone; status 0x100 only clears
    // the tracking.
    CharCliChar* object = MakeControlled();
    m_world.walk = {AtPoint(10, 0)};
    const float east[2] = {1, 0};
    const float scaled[2] = {20, 0};
    object->WalkDirection({0, 0, 0, 0}, east, scaled, 2);
    object->WalkDirection({0, 0, 0, 0}, east, scaled, 2);
    EXPECT_EQ(m_world.Take("facing").size(), 1u);
    m_world.orders.clear();
    object->SetStatusFlags(CharCliChar::STATUS_STOPPED);
    EXPECT_EQ(object->WalkDirection({0, 0, 0, 0}, east, scaled, 2), 1);
    EXPECT_TRUE(m_world.Take("move").empty());
    EXPECT_EQ(m_world.Take("track").size(), 1u);
    m_world.walk.clear();
    object->SetStatusFlags(0);
    EXPECT_EQ(object->WalkDirection({0, 0, 0, 0}, east, scaled, 2), 0) << "no point";
}

TEST_F(CharCliChars, TurnCheckTurnsOnlyPastTheThreshold) {
    // Facing +x; the wanted direction differs by just under and just over 0.1 * pi/3.
    const float threshold = 0.1f * TEST_PI / 3.0f;
    const struct {
        float diff;
        bool turns;
    } cases[] = {{threshold * 0.99f, false}, {threshold * 1.01f, true}, {TEST_PI / 2, true}};
    for (const auto& c : cases) {
        CharCliChar* object = MakeControlled();
        object->SetFacingDirection(std::cos(c.diff), std::sin(c.diff));
        m_world.RunUntil(m_world.now + 250);
        const std::vector<Order> turns = m_world.Take("rotate");
        const auto sent = Sent62();
        ASSERT_EQ(turns.size(), c.turns ? 1u : 0u) << "difference " << c.diff;
        ASSERT_EQ(sent.size(), turns.size());
        if (c.turns) {
            const float factor = std::fmin(c.diff / (2 * TEST_PI / 3) * 2, 1.0f);
            EXPECT_NEAR(sent[0].first, c.diff, 1e-5);
            EXPECT_NEAR(sent[0].second, factor, 1e-5);
            EXPECT_NEAR(turns[0].b, factor * 2 * TEST_PI / 3, 1e-5);
        }
        Notify(object, AGENT_NOTIFY_REMOVED);
        m_world.orders.clear();
    }
}

TEST_F(CharCliChars, RotationIsReportedOnlyStandingAndWhenChanged) {
    CharCliChar* object = MakeControlled();
    m_world.agents[TEST_AGENT].velocity[0] = 1; // walking
    object->Rotate(0.5f);
    EXPECT_TRUE(Sent62().empty());
    ASSERT_EQ(m_world.Take("rotate").size(), 1u);
    m_world.agents[TEST_AGENT].velocity[0] = 0;
    object->Rotate(0.5f);
    auto sent = Sent62();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::isinf(sent[0].first) && sent[0].first > 0);
    EXPECT_EQ(sent[0].second, 0.5f);
    object->Rotate(0.5f);
    EXPECT_TRUE(Sent62().empty()) << "the same pair again";
    object->Rotate(0);
    sent = Sent62();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::pair<float, float>{0.0f, 1.0f})) << "facing angle, rate 1";
    EXPECT_EQ(m_world.Take("stopRotate").size(), 1u);

    // Dead or immobile: the input is dropped, nothing turns.
    m_world.orders.clear();
    object->SetStatusFlags(CHAR_STATUS_DEAD);
    EXPECT_EQ(m_world.Take("stopMove").size(), 1u);
    object->Rotate(-1);
    EXPECT_TRUE(m_world.Take("rotate").empty());
    EXPECT_EQ(object->m_rotationInput, 0.0f);
}

TEST_F(CharCliChars, VelocityPollEndsTwoSecondsAfterTheLastMove) {
    CharCliChar* object = MakeControlled();
    m_world.path = {AtPoint(50, 0)};
    const uint32_t start = m_world.now;
    ASSERT_EQ(object->WalkToPoint({50, 0, 0, 0}), 1);
    m_world.agents[TEST_AGENT].velocity[0] = 1;
    m_world.RunUntil(start + 1000); // moving: the poll follows the velocity
    EXPECT_EQ(object->m_lastMoveTime, start + 1000);
    m_world.agents[TEST_AGENT].velocity[0] = 0;
    m_world.RunUntil(start + 2900);
    EXPECT_TRUE(object->m_timerBits & CharCliChar::TIMER_VELOCITY);
    m_world.RunUntil(start + 3100);
    EXPECT_FALSE(object->m_timerBits & CharCliChar::TIMER_VELOCITY);
    EXPECT_TRUE(m_world.queue.empty()) << "no timer bit left, the object leaves its queue";
}

TEST_F(CharCliChars, PropertiesReachTheObject) {
    CharCliChar* object = MakeControlled();
    m_world.agents[40].point = {7, 8, 2, 0};
    object->OnPropertyFloat(CHAR_PROP_F5, 2.5f);
    object->OnProperty(CHAR_PROP_TURN_4, 40, 0);
    EXPECT_EQ(object->m_targetPoint.x, 7.0f);
    EXPECT_EQ(object->m_targetTime, m_world.now);
    EXPECT_EQ(object->m_propertyFloat, 0.0f);
    object->OnProperty(CHAR_PROP_COMPOSITE_SKIP, 0, 0x5);
    EXPECT_EQ(object->m_compositeSkipMask, 5u);
    object->OnProperty(CHAR_PROP_IMMOBILE, 0, 1);
    EXPECT_TRUE(object->m_flags & CharCliChar::FLAG_IMMOBILE);
    object->OnProperty(CHAR_PROP_IMMOBILE, 0, 0);
    EXPECT_FALSE(object->m_flags & CharCliChar::FLAG_IMMOBILE);
    object->SetEquipment(0, 1234); // an item the item client does not know
    EXPECT_EQ(object->m_weaponType, ITEM_TYPES);
    object->SetEquipment(9, 1); // no such slot: logged
    EXPECT_EQ(object->m_equipment[0], 1234u);
}

TEST_F(CharCliChars, AgentAccessorsReadTheObjectsClasses) {
    const CharCliAppearance base = {{0, 0, 0x64000001, 0, 0, 0, 0, 7}};
    const CharCliAppearance other = {{0, 0, 0x50000002, 0, 0, 0, 0, 9}};
    CharCliMonsterClassSet(1, base, u"base");
    CharCliMonsterClassSet(2, other, u"other");
    const uint32_t ids[5] = {101, 102, 103, 104, 105};
    CharCliMonsterClassSetComposites(2, 5, ids);
    CharCliChar* monster = Make(50, CHAR_CLASS_MONSTER_BASE + 1);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(50)), u"base");
    EXPECT_EQ(CharCliAgentGetLevel(50), 7u);
    EXPECT_EQ(CharCliAgentGetLook(50), 0x64000001u);
    uint32_t iterator = 0, id = 0;
    EXPECT_FALSE(CharCliCharacterEnumCompositeData(50, &iterator, &id)) << "class 1 has none";

    // The server's override changes appearance, look, level and composites, not the name or
    // the base appearance; the skip mask hides composites by position.
    monster->m_overrideClass = CHAR_CLASS_MONSTER_BASE + 2;
    monster->OnProperty(CHAR_PROP_COMPOSITE_SKIP, 0, 0x5);
    EXPECT_EQ(CharCliAgentGetLevel(50), 9u);
    EXPECT_EQ(CharCliAgentGetBaseAppearance(50)->words[7], 7u);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(50)), u"base");
    std::vector<uint32_t> shown;
    iterator = 0;
    while (CharCliCharacterEnumCompositeData(50, &iterator, &id))
        shown.push_back(id);
    EXPECT_EQ(shown, (std::vector<uint32_t>{102, 104, 105}));

    // A per-agent look counts only with its top byte; a per-agent level and name win.
    CharCliAgentSetLook(50, 0x00FFFFFF);
    EXPECT_EQ(CharCliAgentGetLook(50), 0x50000002u);
    CharCliAgentSetLook(50, 0x01000003);
    EXPECT_EQ(CharCliAgentGetLook(50), 0x01000003u);
    CharCliAgentSetName(50, u"named");
    EXPECT_EQ(std::u16string(CharCliAgentGetName(50)), u"named");

    // Agents without an object: no appearance, the unknown-agent text.
    EXPECT_EQ(CharCliAgentGetAppearance(77), nullptr);
    EXPECT_EQ(CharCliAgentGetLevel(77), 0u);
    EXPECT_NE(CharCliAgentGetName(77), nullptr);

    // The controlled player's flags word holds the second chapter-access bit.
    EXPECT_EQ(CharCliControlledHasAltAccess(), 0u);
    CharCliAppearance flags = {{0, 0, 0, 0, 0x800, 0, 0, 0}};
    CharCliPlayerAdd(TEST_PLAYER, TEST_AGENT, flags, u"Me");
    MakeControlled();
    EXPECT_EQ(CharCliControlledHasAltAccess(), 1u);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(TEST_AGENT)),
              std::u16string(CharCliPlayerGetName(TEST_PLAYER)));
}

// A name goes into coded text (a chat line's speaker, an effect's notice) only when it is well
// formed; one the server sent malformed gives the unknown agent's text instead: the encoder
// stops the program on a malformed parameter.
TEST_F(CharCliChars, AMalformedNameEntersCodedTextAsTheUnknownAgent) {
    const std::u16string unknown = TextEncode(3);
    const std::u16string coded = TextEncode(12);
    const struct {
        const char* what;
        std::u16string name;
        std::u16string expected;
    } cases[] = {
        {"plain letters", u"Brute", unknown},
        {"empty", u"", unknown},
        {"a literal without a string", std::u16string({3, u'B', 1}), unknown},
        {"coded", coded, coded},
    };
    const CharCliAppearance block = {};
    CharCliMonsterClassSet(7, block, u"");
    Make(40, CHAR_CLASS_MONSTER_BASE + 7);
    for (const auto& c : cases) {
        CharCliMonsterClassSet(7, block, c.name.c_str());
        EXPECT_EQ(std::u16string(CharCliAgentGetCodedName(40)), c.expected) << c.what;
        EXPECT_EQ(std::u16string(CharCliAgentGetName(40)), c.name) << c.what << ": kept as sent";
    }
}

} // namespace
