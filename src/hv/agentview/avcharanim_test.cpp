// Animation lookup: sequence ids per weapon letter, fallbacks along the class try order and
// the animation fallbacks, the shared data cache, and the movement and idle choices.
#include <algorithm>
#include <set>

#include "hv/agentview/avcharanim.h"
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avseq.h"

namespace {

uint32_t s_now = 0;

class CharAnim : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        s_now = 1000;
        CharAnimSetClockForTest([] { return s_now; });
    }
    void TearDown() override {
        for (IAgentView::CCharAnim* data : m_held)
            ReleaseAnimData(data);
        CharAnimShutdown();
        CharAnimSetClockForTest(nullptr);
        FxTest::TearDown();
    }
    // A model whose sequences are the given ids (sorted, as model files keep them).
    IAgentView::CCharAnim* Data(const char* name, std::vector<uint32_t> ids, bool idle = false) {
        std::sort(ids.begin(), ids.end());
        MdlgenModel file;
        file.sequences.clear();
        uint32_t start = 0;
        for (uint32_t id : ids) {
            file.sequences.push_back({id, start, start + 100000});
            start += 100000;
        }
        m_held.push_back(GetAnimData(MakeModel(name, file), idle));
        return m_held.back();
    }
    static uint32_t Id(uint32_t animationId, uint32_t weaponClass) {
        return CharAnimSequenceId(animationId, CharAnimGetClass(weaponClass).letter);
    }
    std::vector<IAgentView::CCharAnim*> m_held;
};

constexpr uint32_t IDLE = 0x33E46F23;   // animation 2
constexpr uint32_t ATTACK = 0x337C96C1; // animation 41; first fallback 0x3712868A

} // namespace

TEST(CharAnimTable, SequenceIdsAndRows) {
    EXPECT_EQ(CharAnimSequenceId(IDLE, 19), 0x8985FC38u);
    EXPECT_EQ(CharAnimGetRow(44).ownOnly, true);
    EXPECT_EQ(CharAnimGetRow(35).entry, 0x20u);
    EXPECT_EQ(CharAnimGetRow(62).held, 0x400u);
    EXPECT_EQ(CharAnimGetRow(61).playFlags, 7u);
    EXPECT_DEATH(CharAnimGetRow(63), "animation < CHAR_ANIMATIONS");
}

TEST_F(CharAnim, AClassWithoutItsOwnSequenceFollowsItsTryOrderThenAnyClass) {
    // Class 3 tries 3 4 2 1 9 0 8 7: class 0's sequence is found.
    IAgentView::CCharAnim* data = Data("anim_tries", {Id(IDLE, 0), Id(IDLE, 6)});
    uint32_t id = 0;
    int32_t index = -1;
    ASSERT_TRUE(ResolveAnimation(data, 3, 2, &id, &index));
    EXPECT_EQ(id, Id(IDLE, 0));
    // Class 6's own letter wins for class 6.
    ASSERT_TRUE(ResolveAnimation(data, 6, 2, &id, &index));
    EXPECT_EQ(id, Id(IDLE, 6));
    // Class 5 tries 5 1 7 8 0 ...: class 0 before the remaining classes.
    ASSERT_TRUE(ResolveAnimation(data, 5, 2, &id, &index));
    EXPECT_EQ(id, Id(IDLE, 0));
    // Only class 6 present: class 3's eight tries miss it, the remaining classes find it.
    IAgentView::CCharAnim* rest = Data("anim_rest", {Id(IDLE, 10)});
    ASSERT_TRUE(ResolveAnimation(rest, 0, 2, &id, &index)) << "class 0 never tries 10 in order";
    EXPECT_EQ(id, Id(IDLE, 10));
}

TEST_F(CharAnim, AnimationFallbacksAndTheOwnClassOnlyFirstAttempt) {
    IAgentView::CCharAnim* data = Data("anim_fallback", {Id(0x3712868A, 0), Id(0x34D2901F, 1)});
    uint32_t id = 0;
    int32_t index = -1;
    ASSERT_TRUE(ResolveAnimation(data, 0, 41, &id, &index)) << "the attack's first fallback";
    EXPECT_EQ(id, Id(0x3712868A, 0));
    // Animation 44 tries only the own class first: class 0 falls back instead of taking
    // class 1's sequence; class 1 takes its own.
    ASSERT_TRUE(ResolveAnimation(data, 0, 44, &id, &index));
    EXPECT_EQ(id, Id(0x3712868A, 0));
    ASSERT_TRUE(ResolveAnimation(data, 1, 44, &id, &index));
    EXPECT_EQ(id, Id(0x34D2901F, 1));
}

TEST_F(CharAnim, TheCacheRemembersEntriesAndMissesButNotVariants) {
    IAgentView::CCharAnim* data = Data("anim_variants", {Id(IDLE, 0), Id(IDLE, 0)});
    uint32_t id = 0;
    int32_t index = -1;
    EXPECT_EQ(data->m_cache[0 + 12 * 2], 0u) << "not looked up";
    std::set<int32_t> seen;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(ResolveAnimation(data, 0, 2, &id, &index));
        seen.insert(index);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1})) << "a random variant on every resolve";
    EXPECT_EQ(data->m_cache[0 + 12 * 2], 1u) << "the entry, stored one up";
    EXPECT_FALSE(ResolveAnimation(data, 0, 12, &id, &index)) << "12 names no model sequence";
    EXPECT_FALSE(ResolveAnimation(data, 0, 62, &id, &index));
    EXPECT_EQ(id, CHAR_ANIM_NO_ID);
    EXPECT_EQ(index, 0) << "the model's first sequence plays";
    EXPECT_EQ(data->m_cache[0 + 12 * 62], CHAR_ANIM_NO_SEQUENCE);
    id = 1;
    index = 7;
    EXPECT_FALSE(ResolveAnimation(data, 0, 62, &id, &index)) << "the cached miss answers alike";
    EXPECT_EQ(id, CHAR_ANIM_NO_ID);
    EXPECT_EQ(index, 0);
}

// The quick answer of a key looked up before, read beside the cache, must be the search's: for
// every key, with sequences at several indices, one entry with variants and many misses.
TEST_F(CharAnim, EveryKeysQuickAnswerIsTheSearchsBeforeAndAfterTheCacheHoldsIt) {
    IAgentView::CCharAnim* data =
        Data("anim_every", {Id(IDLE, 0), Id(IDLE, 6), Id(ATTACK, 1), Id(0x3712868A, 0),
                            Id(0x3712868A, 0), Id(0x34D2901F, 9)});
    uint32_t quickId, fullId;
    int32_t quickIndex, fullIndex;
    uint32_t found = 0, missed = 0;
    for (uint32_t key = 0; key < CHAR_ANIM_CACHE_ENTRIES; ++key) {
        const uint32_t weaponClass = key % CHAR_WEAPON_CLASSES,
                       animation = key / CHAR_WEAPON_CLASSES;
        ASSERT_EQ(data->m_cache[key], 0u) << "key " << key << " looked up before";
        for (int pass = 0; pass < 2; ++pass) { // the first lookup, then the cached one
            const bool quick =
                ResolveAnimation(data, weaponClass, animation, &quickId, &quickIndex);
            const bool full =
                ResolveAnimationFull(data, weaponClass, animation, &fullId, &fullIndex);
            ASSERT_EQ(quick, full) << "key " << key << " pass " << pass;
            ASSERT_EQ(quickId, fullId) << "key " << key << " pass " << pass;
            const uint16_t cached = data->m_cache[key];
            ASSERT_NE(cached, 0u) << "key " << key;
            if (cached != CHAR_ANIM_NO_SEQUENCE &&
                data->m_dataArray[cached - 1u].count > 1) { // a random variant each time
                EXPECT_GE(quickIndex, 0);
                continue;
            }
            ASSERT_EQ(quickIndex, fullIndex) << "key " << key << " pass " << pass;
        }
        ++(data->m_cache[key] == CHAR_ANIM_NO_SEQUENCE ? missed : found);
    }
    EXPECT_GT(found, 0u);
    EXPECT_GT(missed, 0u);
}

TEST_F(CharAnim, SkillSequencesTryOwnSecondThirdThenLetter19) {
    IAgentView::CCharAnim* data = Data("anim_skill", {Id(ATTACK, 9), Id(ATTACK, 0)});
    int32_t index = -1;
    // Class 1: letters of 1, 9, 5, then 19 (class 0): class 9 comes first.
    ASSERT_TRUE(FindSkillSequence(data, 1, ATTACK, &index));
    EXPECT_EQ(uint32_t(index),
              uint32_t(data->m_dataArray[uint32_t(data->Find(Id(ATTACK, 9)))].first));
    ASSERT_TRUE(FindSkillSequence(data, 4, ATTACK, &index)) << "4 1 2: none, then letter 19";
    EXPECT_EQ(uint32_t(index),
              uint32_t(data->m_dataArray[uint32_t(data->Find(Id(ATTACK, 0)))].first));
    EXPECT_FALSE(FindSkillSequence(data, 0, 0x12345678, &index));
}

TEST_F(CharAnim, SharedDataStayCachedForAMinuteAfterTheirLastUse) {
    MdlgenModel file;
    HModel a = MakeModel("anim_shared", file), b = MakeModel("anim_shared", file);
    IAgentView::CCharAnim* first = GetAnimData(a, false);
    IAgentView::CCharAnim* second = GetAnimData(b, false);
    EXPECT_EQ(first, second) << "one per model file";
    EXPECT_EQ(first->m_refCount, 3u) << "the cache's and two users'";
    ReleaseAnimData(first);
    ReleaseAnimData(second);
    EXPECT_TRUE(first->m_unused);
    s_now += 60001; // more than a minute, but the purge runs at most every 15 s
    MakeModel("anim_other", file);
    IAgentView::CCharAnim* other = GetAnimData(m_models.back(), false);
    EXPECT_EQ(CharAnimGetCachedCount(), 1u) << "purged on the first call after 15 s";
    ReleaseAnimData(other);
    s_now += 1000;
    IAgentView::CCharAnim* again = GetAnimData(m_models.back(), false);
    EXPECT_EQ(again, other) << "within the minute: reused";
    m_held.push_back(again);
    EXPECT_DEATH(CharAnimShutdown(), "GetRefCount");
}

// The random idle list takes the listed ids of letter index 4, and only when asked for.
TEST_F(CharAnim, TheRandomIdleListIsBuiltOnRequest) {
    const uint32_t listed = 0x3036F616, unlisted = CharAnimSequenceId(0x1234, 4);
    EXPECT_EQ((listed - 0x30000000u) % 23, 4u);
    IAgentView::CCharAnim* plain = Data("anim_idle_plain", {listed, unlisted});
    EXPECT_EQ(PickIdleSequence(plain), -1);
    IAgentView::CCharAnim* restless = Data("anim_idle", {listed, unlisted}, true);
    EXPECT_EQ(PickIdleSequence(restless), int64_t(listed));
}

TEST(CharAnimTable, MovementByDirectionSpeedAndState) {
    const float east[2] = {1, 0};
    struct Case {
        float vx, vy;
        uint32_t turn, status;
        bool player, stance;
        uint32_t animation;
    } cases[] = {
        {0, 0, 0, 0, false, false, CHAR_ANIMATION_NONE},
        {0, 0, 0x2000, 0, false, false, 31},
        {0, 0, 0x4000, 0, false, false, 32},
        {100, 0, 0, 0, false, false, 17},  // walk ahead
        {-100, 0, 0, 0, false, false, 18}, // walk back
        {300, 0, 0, 0, false, false, 24},  // run
        {300, 0, 0, 0, false, true, 21},   // combat run
        {300, 0, 0, 0, true, false, 24},   // a player below 315
        {320, 0, 0, 0, true, false, 30},   // player run
        {300, 0, 0, CHAR_STATUS_SLOW, true, false, 29},
        {200, 200, 0, 0, false, false, 27},   // run ahead-left (direction 7)
        {200, -200, 0, 0, false, false, 28},  // ahead-right (1)
        {0, 300, 0, 0, false, false, 25},     // left (6)
        {0, -300, 0, 0, false, false, 26},    // right (2)
        {-200, 200, 0, 0, false, false, 19},  // back-left (5)
        {-200, -200, 0, 0, false, false, 20}, // back-right (3)
    };
    for (const Case& c : cases) {
        const float v[2] = {c.vx, c.vy};
        EXPECT_EQ(CharMovementAnimation(v, east, c.turn, c.status, c.player, c.stance), c.animation)
            << c.vx << " " << c.vy;
    }
}

TEST(CharAnimTable, IdleChoices) {
    struct Case {
        bool dead;
        uint32_t status;
        bool stance, restless;
        uint32_t random, animation;
    } cases[] = {
        {true, 0x4000, true, false, 0, 61},  {false, 0x4000, false, false, 0, 0},
        {false, 0x2000, false, false, 0, 1}, {false, 0, true, false, 4, 7},
        {false, 0, true, false, 5, 3},       {false, 0, false, true, 3, 7},
        {false, 0, false, true, 7, 3},       {false, 0, false, true, 2, 2},
        {false, 0, false, false, 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharIdleAnimation(c.dead, c.status, c.stance, c.restless, c.random), c.animation);
}
