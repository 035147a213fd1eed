#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "hv/ui/game/compass/compasstarget.h"

namespace {

constexpr CompassRect RECT = {0, 20, 256, 276}; // S = 256: a dot's half side is 6
constexpr float PI = std::numbers::pi_v<float>;

TEST(CompassTarget, DotsKeepTheDiscAndThePassOrder) {
    const std::vector<CompassDotAgent> found = {
        {10, {0, 4500}, 0xFF204060, 1}, // exactly at the rim: drawn
        {11, {0, 4501}, 0xFFFFFFFF, 1}, // beyond: left out
        {12, {1000, 0}, 0xFF808080, 2}, // the texture's right half
        {13, {0, 0}, 0xFF00FF00, 0},    // the followed agent, skipped while locked
        {14, {-2000, -2000}, 0xFFFF0000, 0},
    };
    const CompassDots dots = CompassBuildDots(RECT, {0, 0}, {0, 1}, 13, 14, found);
    ASSERT_EQ(dots.agents, (std::vector<uint32_t>{10, 12, 14}));
    ASSERT_EQ(dots.vertices.size(), 12u);
    // Agent 10 at the top of the rim, darkened by style bit 0.
    const CompassVertex& top = dots.vertices[0];
    EXPECT_NEAR(top.x, 128 - 6, 1e-3);
    EXPECT_NEAR(top.y, 20 + (0.40625f + 0.5f) * 256 + 6, 1e-2);
    EXPECT_EQ(top.color, 0xFF102030u);
    EXPECT_EQ(top.u, 0.0f);
    EXPECT_EQ(dots.vertices[3].v, 0.484375f);
    EXPECT_EQ(dots.vertices[4].u, 0.5f) << "style bit 1 takes the right half";
    EXPECT_EQ(dots.vertices[5].u, 1.0f);
    EXPECT_EQ(dots.vertices[4].color, 0xFF808080u);
    // The selected agent carries the ring, three half-sides across.
    EXPECT_TRUE(dots.ring);
    EXPECT_NEAR(dots.ringScale, 18, 1e-4);
    EXPECT_NEAR(dots.ringAt.x, 128 - 2000 * 256 * 0.40625f / 4500, 1e-2);
    // Unlocked, the followed agent is the dot at the centre.
    const CompassDots unlocked = CompassBuildDots(RECT, {0, 0}, {0, 1}, 0, 0, found);
    EXPECT_EQ(unlocked.agents.size(), 4u);
    EXPECT_FALSE(unlocked.ring);
    // Built again into the last frame's dots: nothing of that frame is left.
    CompassDots next = dots;
    CompassBuildDots(RECT, {0, 0}, {0, 1}, 0, 14, {found[1], found[2]}, &next);
    EXPECT_EQ(next.agents, std::vector<uint32_t>{12});
    EXPECT_EQ(next.vertices.size(), 4u);
    EXPECT_FALSE(next.ring) << "the selected agent is no longer found";
}

TEST(CompassTarget, PassTableDrawsInItsOrderWithItsStyles) {
    const uint32_t MASKS[] = {0xFC0008, 0x140900, 0x40001, 0x1F8D0, 0x1F808, 0x5F900, 0x801};
    const uint32_t STYLES[] = {1, 1, 1, 2, 0, 0, 0};
    for (uint32_t i = 0; i < COMPASS_AGENT_PASSES; ++i) {
        EXPECT_EQ(COMPASS_AGENT_PASS_TABLE[i].mask, MASKS[i]) << "pass " << i + 1;
        EXPECT_EQ(COMPASS_AGENT_PASS_TABLE[i].style, STYLES[i]) << "pass " << i + 1;
    }
}

TEST(CompassTarget, QuestIconInsideArrowOnTheRimOutside) {
    // 3000 units north: the spinning icon, at full alpha, at its place.
    CompassQuestLook look = CompassQuestLookAt(RECT, {0, 0}, {0, 1}, {0, 3000}, 0);
    EXPECT_FALSE(look.arrow);
    EXPECT_EQ(look.color, 0xFFFFFFFFu);
    EXPECT_NEAR(look.at.y, 20 + (3000 * 0.40625f / 4500 + 0.5f) * 256, 1e-2);
    EXPECT_NEAR(look.scale, 16.0f, 1e-4) << "pulse 1 at spin 0";
    EXPECT_NEAR(look.rotation, PI / 2, 1e-5);
    // 6000 units east: the arrow on the rim, 1.5 times the base size.
    look = CompassQuestLookAt(RECT, {0, 0}, {0, 1}, {6000, 0}, 0);
    EXPECT_TRUE(look.arrow);
    EXPECT_NEAR(look.at.x, (0.40625f + 0.5f) * 256, 1e-2);
    EXPECT_NEAR(look.at.y, 20 + 128, 1e-2);
    EXPECT_NEAR(look.scale, 24.0f, 1e-4);
    EXPECT_NEAR(look.rotation, 0, 1e-5);
    // Near the centre the icon fades in.
    look = CompassQuestLookAt(RECT, {0, 0}, {0, 1}, {0, 562.5f}, 0);
    EXPECT_EQ(look.color >> 24, uint32_t(std::floor(0.05078125f * 255 / 0.1015625f)));
    // Turned: the view east-up puts a quest east at the top.
    look = CompassQuestLookAt(RECT, {0, 0}, {1, 0}, {3000, 0}, 0);
    EXPECT_NEAR(look.at.x, 128, 1e-2);
    EXPECT_GT(look.at.y, 20 + 128);
}

TEST(CompassTarget, TheSpinTurnsOnceIn16Seconds) {
    float spin = 0;
    spin = CompassQuestSpin(spin, 4);
    EXPECT_NEAR(spin, 1.5f * PI, 1e-4) << "backwards, wrapped into [0, 2 pi)";
    for (int i = 0; i < 3; ++i)
        spin = CompassQuestSpin(spin, 4);
    EXPECT_LT(std::min(spin, 2 * PI - spin), 1e-3f) << "a whole turn after 16 s";
    EXPECT_GE(spin, 0.0f);
    EXPECT_LT(spin, 2 * PI);
}

} // namespace
