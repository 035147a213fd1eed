// Weapon streaks on a builder weapon, and projectiles over a test ground.
#include <cmath>

#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avstreak.h"
#include "hv/const/constworld.h"

namespace {

constexpr uint32_t IMPACT_KEY = 0x300F0AA8; // model sound event 0

class AvStreakTest : public avfx::FxTest {
protected:
    // Streaks and projectiles sit in lists that outlast a test, so both are emptied here before
    // the base fixture goes.
    void TearDown() override {
        StreakShutdown();
        ProjShutdown();
        FxTest::TearDown();
    }
    // Both points carry the same key, and their order decides the sides: the one at -10 is side A,
    // the one at -60 side B.
    HModel Weapon() {
        MdlgenModel file;
        file.actionPoints = {{STREAK_POINT_KEY, {0, 0, -10}, 0},
                             {STREAK_POINT_KEY, {0, 0, -60}, 0}};
        return MakeModel("avstreak_weapon", file);
    }
    std::u16string Arrow() {
        MdlgenModel file;
        file.soundPaths = {u"impact.wav"};
        file.soundKeys = {{0, IMPACT_KEY}};
        return MdlTestWriteModel("avstreak_arrow", file);
    }
    void Move(HModel model, float x) {
        const float at[3] = {x, 0, 0}, forward[3] = {0, 1, 0}, up[3] = {0, 0, -1};
        ModelSetPosition(model, at, forward, up);
        ModelDraw(model, 0, nullptr, 0); // the points follow
    }
};

TEST_F(AvStreakTest, SegmentsFollowTheClassRateWithInterpolatedEdges) {
    HModel weapon = Weapon();
    Move(weapon, 0);
    // Picks the class with the most segments, so that a single frame has to lay several and the
    // curve between samples can be checked.
    uint32_t streakClass = 0;
    for (uint32_t c = 1; c < STREAK_CLASSES; ++c)
        if (ConstStreakGet(c)->flags > ConstStreakGet(streakClass)->flags)
            streakClass = c;
    const uint32_t segments = ConstStreakGet(streakClass)->flags;
    ASSERT_GE(segments, 3u) << "several segments in one frame";
    AvStreak* streak = StreakCreate(streakClass, weapon, 0.01f, 0);
    ASSERT_TRUE(streak);
    TArray<HandleRec*> list;
    Move(weapon, 100);
    StreakUpdateAll(0.005f, &list);
    const uint32_t half = StreakGetCreated(streak);
    EXPECT_EQ(half, segments / 2) << "half the duration, half the segments";
    Move(weapon, 300);
    // This step goes far past the 0.01 s duration, so only the cap keeps the count at the class's
    // number.
    StreakUpdateAll(0.02f, &list);
    EXPECT_EQ(StreakGetCreated(streak), segments) << "never more than the class count";
    EXPECT_EQ(list.Count(), 2u) << "drawn each frame";
    uint32_t slots = 0;
    const StreakVertex* v = StreakGetSlots(streak, &slots);
    // Holds only while no slot has faded out and been used again, which is why the two frames are
    // so short.
    ASSERT_EQ(slots, segments);
    for (uint32_t s = 1; s < slots; ++s) {
        EXPECT_FLOAT_EQ(v[s * 6 + 1].x, v[(s - 1) * 6 + 2].x) << "A0 is the last A1";
        EXPECT_FLOAT_EQ(v[s * 6 + 0].x, v[(s - 1) * 6 + 5].x) << "B0 is the last B1";
        EXPECT_FLOAT_EQ(v[s * 6 + 2].u, float(s + 1) * 0.1f);
    }
    EXPECT_FLOAT_EQ(v[(slots - 1) * 6 + 2].x, 300) << "the frame's last segment ends at the sample";
    // The second frame's segments end on the curve through 0, 100 and 300.
    const uint32_t later = segments - half;
    // Stops before the last segment, which ends on the sample itself and is checked above.
    for (uint32_t k = 1; k < later; ++k) {
        const float f = float(k) / float(later);
        const float w0 = -0.25f * f * f * f + 0.75f * f * f - 0.5f * f;
        const float w1 = 0.5f * f * f * f - 1.5f * f * f + 1;
        const float w2 = -0.25f * f * f * f + 0.75f * f * f + 0.5f * f;
        EXPECT_NEAR(v[(half + k - 1) * 6 + 2].x, w0 * 0 + w1 * 100 + w2 * 300, 0.01f)
            << "segment " << k;
    }
    EXPECT_EQ(v[2].color >> 24, v[0].color >> 24) << "both sides start at the class alpha";
    StreakRelease(streak);
}

TEST_F(AvStreakTest, FadedStreakLeavesTheList) {
    HModel weapon = Weapon();
    Move(weapon, 0);
    AvStreak* streak = StreakCreate(1, weapon, 0.1f, STREAK_FLAG_UNHELD);
    EXPECT_EQ(streak, nullptr) << "the list holds the only reference";
    TArray<HandleRec*> list;
    // The frame limit, 20 seconds in all, makes a streak that never fades fail the test instead of
    // hanging it.
    for (int frame = 0; frame < 400 && StreakGetCount(); ++frame)
        StreakUpdateAll(0.05f, &list);
    EXPECT_EQ(StreakGetCount(), 0u) << "all alphas reached 0";
}

TEST_F(AvStreakTest, RefusedStreaks) {
    HModel weapon = Weapon();
    Move(weapon, 0);
    MdlgenModel bare;
    HModel plain = MakeModel("avstreak_plain", bare);
    EXPECT_EQ(StreakCreate(STREAK_CLASSES, weapon, 1, 0), nullptr) << "class past the table";
    // The limit itself is refused, since a duration must be below 60.
    EXPECT_EQ(StreakCreate(0, weapon, 60, 0), nullptr) << "a minute or more";
    EXPECT_EQ(StreakCreate(0, weapon, 0, 0), nullptr);
    EXPECT_EQ(StreakCreate(0, nullptr, 1, 0), nullptr);
    EXPECT_EQ(StreakCreate(0, plain, 1, 0), nullptr) << "no trail points";
    EXPECT_EQ(StreakGetCount(), 0u);
}

TEST_F(AvStreakTest, ProjectileRanges) {
    const std::u16string arrow = Arrow();
    const float start[3] = {0, 0, 0};
    struct Case {
        float x;
        bool flies;
    } cases[] = {{10, false}, {12, true}, {5000, true}, {5000.1f, false}};
    for (const Case& c : cases) {
        const float end[3] = {c.x, 0, 0};
        EXPECT_EQ(ProjCreate(arrow.c_str(), start, end, 1, 0) != nullptr, c.flies)
            << "range " << c.x;
    }
    const float end[3] = {100, 0, 0};
    EXPECT_EQ(ProjCreate(arrow.c_str(), start, end, 0, 0), nullptr) << "no flight time";
    const float nowhere[3] = {INFINITY, 0, 0};
    EXPECT_EQ(ProjCreate(arrow.c_str(), start, nowhere, 1, 0), nullptr);
    // Only the two flights at the limits remain; the refused calls added nothing.
    EXPECT_EQ(ProjGetCount(), 2u);
}

TEST_F(AvStreakTest, ArcsBendOverHills) {
    const std::u16string arrow = Arrow();
    const float start[3] = {0, 0, 0}, end[3] = {1000, 0, 0};
    AvProj* flat = ProjCreate(arrow.c_str(), start, end, 1, 0);
    ASSERT_TRUE(flat);
    EXPECT_EQ(ProjGetGravity(flat), PROJ_GRAVITY);
    EXPECT_FLOAT_EQ(ProjGetVelocity(flat)[0], 1000);
    // The height follows z = g * t * t + vz * t, without a factor of one half. Landing at z = 0
    // after 1 s therefore needs vz = -g.
    EXPECT_FLOAT_EQ(ProjGetVelocity(flat)[2], -720) << "up at the start, z grows downward";

    // The flat arc reaches only 0.25 * 720 = 180 at half way, below the hill. Passing over 300
    // takes a gravity of 1200, still under the maximum.
    avfx::G().profile = {0, 0, 0, 500, 0, -300, 1000, 0, 0}; // a hill 300 high half way
    AvProj* hill = ProjCreate(arrow.c_str(), start, end, 1, 0);
    ASSERT_TRUE(hill);
    EXPECT_GT(ProjGetGravity(hill), PROJ_GRAVITY);
    EXPECT_LE(ProjGetGravity(hill), PROJ_GRAVITY_MAX);
    const float g = ProjGetGravity(hill), vz = ProjGetVelocity(hill)[2];
    EXPECT_NEAR(0.5f * (0.5f * g + vz), -300, 0.01f) << "the arc passes over the top";

    // A height of 4000 would need a gravity of 16000, above the maximum of 7200.
    avfx::G().profile = {0, 0, 0, 500, 0, -4000, 1000, 0, 0};
    EXPECT_EQ(ProjCreate(arrow.c_str(), start, end, 1, 0), nullptr) << "no arc fits: nothing flies";
    EXPECT_EQ(ProjGetCount(), 2u);
}

TEST_F(AvStreakTest, ImpactSoundSkippedAfterALongJump) {
    const std::u16string arrow = Arrow();
    const float start[3] = {0, 0, 0}, end[3] = {600, 0, 0};
    TArray<HandleRec*> list;
    ASSERT_TRUE(ProjCreate(arrow.c_str(), start, end, 0.5f, 0));
    ProjUpdateAll(0.25f, &list);
    EXPECT_EQ(list.Count(), 1u) << "drawn in flight";
    // The age is now 0.75 s, a quarter second past the landing. The sound must still come from the
    // end point at 600, not from 900, where the flight would have carried on to.
    ProjUpdateAll(0.5f, &list);
    ASSERT_EQ(avfx::Sounds().played.size(), 1u);
    EXPECT_EQ(avfx::Sounds().played[0].name, u"impact.wav");
    EXPECT_NEAR(avfx::Sounds().played[0].at.x, 600, 0.01f) << "at the end of the arc";
    EXPECT_EQ(ProjGetCount(), 0u);

    ASSERT_TRUE(ProjCreate(arrow.c_str(), start, end, 0.5f, 0));
    // One step to 1.6 s is 1.1 s past the landing. The projectile goes, and the count of one is
    // the sound from the first flight.
    ProjUpdateAll(1.6f, &list);
    EXPECT_EQ(avfx::Sounds().played.size(), 1u) << "more than 1 s late: no impact";
    EXPECT_EQ(ProjGetCount(), 0u);
}

} // namespace
