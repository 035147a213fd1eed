/*
 * Follows what the layer's updates hand to the device, the post-processing and the models. Haze is
 * read both as the device's present state and as a count of recorded commands, since the state
 * alone can't tell a repeated call from none. For the wind, the tests overwrite the models' value
 * and see whether the next update brings it back. Looks come from an imported chunk or are written
 * straight into the global record, which the next update blends.
 */
#include "engine/map/environment/envhandon.h"

#include "base/file/fileapi.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/environment/envtest.h"
#include "engine/model/mdldraw.h"
#include "engine/postproc/postprocapi.h"
#include "engine/postproc/postprocint.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace envtest;

namespace {

constexpr uint32_t CAPS = 0x00C08000;

class EnvHandOn : public EnvDevice {
protected:
    void SetUp() override {
        EnvSetDetailFactor(1);
        Start(CAPS);
    }
    // The models' wind and the detail factor live outside the environment, so they are put back
    // here or they would carry over into the next test.
    void TearDown() override {
        const float still[3] = {0, 0, 0};
        ModelsSetWind(still);
        EnvSetDetailFactor(1);
        EnvDevice::TearDown();
    }
    const GrHazeEntry& Haze() { return *Device()->m_haze.Top(); }
    // Device records of a type that the updates since the last call sent.
    uint32_t Sent(uint32_t type) {
        // Flushed first, so that commands still queued count for this call and not for the next.
        GrDeviceFlush(m_device);
        const uint32_t count = RecCount(type);
        RecClear();
        return count;
    }
    float WindLength() {
        const float* w = ModelGetWind();
        return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    }
};

// The looks differ in blue and in the main range alone. Colours are stored blue, green, red, so
// 10, 20, 30 becomes 0xFF1E140A on the device.
mapgen::EnvLook HazeLook(uint8_t blue, uint32_t nearDist, uint32_t farDist) {
    mapgen::EnvLook look;
    look.hazeColor[0] = blue;
    look.hazeColor[1] = 20;
    look.hazeColor[2] = 30;
    look.hazeNear = nearDist;
    look.hazeFar = farDist;
    look.haze2Near = -100;
    look.haze2Far = -200;
    return look;
}

} // namespace

TEST_F(EnvHandOn, HazeGoesToTheDeviceAtSetUpAndThenOnlyOnChange) {
    mapgen::EnvLook placed = HazeLook(90, 3000, 4000);
    placed.x = 20000;
    placed.inner = 1000;
    placed.outer = 2000;
    m_env = Import({HazeLook(10, 1000, 2000), placed});
    ASSERT_TRUE(m_env);
    EXPECT_EQ(Haze().color, 0xFF1E140Au) << "the global haze colour with alpha 255";
    EXPECT_EQ(Haze().nearDist, 1000);
    EXPECT_EQ(Haze().farDist, 2000);
    EXPECT_EQ(Haze().secondNear, 100) << "the second range is handed on negated";
    EXPECT_EQ(Haze().secondFar, 200);
    // Drops what the set-up sent, so the counts below belong to the updates.
    Sent(DDI_CMD_HAZE);

    // The first point is 20000 from the placed centre, far beyond its outer circle of 2000. The
    // second is at the centre, where the placed look counts in full.
    const float outside[3] = {0, 0, -100}, inside[3] = {20000, 0, -100};
    Update(outside);
    Update(outside);
    EXPECT_EQ(Sent(DDI_CMD_HAZE), 0u) << "a steady haze makes no device calls";
    EXPECT_EQ(Sent(DDI_CMD_HAZE_SECONDARY), 0u);

    EnvSetDetailFactor(2);
    Update(outside);
    EXPECT_EQ(Sent(DDI_CMD_HAZE), 1u) << "a new detail factor";
    EXPECT_EQ(Haze().farDist, 4000) << "far distance x the detail factor";

    Update(inside);
    EXPECT_EQ(Sent(DDI_CMD_HAZE), 1u) << "the placed environment's haze";
    EXPECT_EQ(Haze().color, 0xFF1E145Au);
    EXPECT_EQ(Haze().nearDist, 3000);
    // The factor 2 is still in force: 4000 x 2. The near distance is not scaled.
    EXPECT_EQ(Haze().farDist, 8000);
    EXPECT_EQ(Sent(DDI_CMD_HAZE_SECONDARY), 0u) << "the same second range";

    EnvDestroy(m_env);
    m_env = nullptr;
    EXPECT_EQ(Haze().color, 0u) << "tear-down switches the haze off";
    EXPECT_EQ(Haze().farDist, 0);
    EXPECT_EQ(Haze().secondFar, 0);
}

TEST_F(EnvHandOn, BloomIsStoredEachFrameAndResetAtTearDown) {
    m_env = EnvCreate(RECT);
    EnvRecord& g = m_env->data.global;
    g.bloomStrength = 0.5f;
    g.bloomPairA = 0.25f;
    g.bloomPairB = 0.75f;
    // The post-processing holds the tint red first and from 0 to 1, so 51 / 255 comes out as 0.2
    // in its last place.
    const uint8_t tint[3] = {51, 102, 255}; // blue, green, red
    for (int i = 0; i < 3; ++i)
        g.bloomTint[i] = tint[i];
    const float camera[3] = {0, 0, -100};
    Update(camera);
    // The state belongs to the post-processing, so the pointer can still be read after the
    // environment is destroyed.
    const PostProcState* s = IPostProcState();
    EXPECT_FLOAT_EQ(s->bloomBase, 0.5f);
    EXPECT_EQ(s->bloomAddSmooth, 0u) << "additive smoothing off";
    EXPECT_FLOAT_EQ(s->tintBase[0], 0.25f) << "the pair's first value";
    EXPECT_FLOAT_EQ(s->tintBase[1], 0.75f) << "the pair's second value";
    EXPECT_FLOAT_EQ(s->colorBase[0], 1.0f) << "red";
    EXPECT_FLOAT_EQ(s->colorBase[2], 0.2f) << "blue";

    PostProcFadeIn(0.5f); // another user's effects
    EnvDestroy(m_env);
    m_env = nullptr;
    EXPECT_EQ(s->bloomBase, 0) << "the post-processing's environment settings reset";
    EXPECT_EQ(s->tintBase[1], 1);
    EXPECT_EQ(s->master.target, 1) << "what others faded in goes on";
    // Ends the fade-in that the tear-down rightly left alone, so it does not reach the next test.
    PostProcReset();
}

TEST_F(EnvHandOn, WindGoesToTheModelsWhenItChangesOrGusts) {
    m_env = EnvCreate(RECT);
    EnvRecord& g = m_env->data.global;
    // With elevation 0 the direction is (cos, sin, 0) of the azimuth, here (0, 1, 0), times the
    // strength. The tolerances leave room for the fast root.
    g.windAzimuth = 1.5707964f; // along +y
    g.windStrength = 100;
    const float camera[3] = {0, 0, -100};
    Update(camera);
    // Points at the models' own wind, so later reads through it see each new value; the gust test
    // copies it before comparing.
    const float* wind = ModelGetWind();
    EXPECT_NEAR(wind[0], 0, 1) << "a steady wind is handed on once";
    EXPECT_NEAR(wind[1], 100, 1);

    const float still[3] = {0, 0, 0};
    ModelsSetWind(still);
    Update(camera);
    EXPECT_EQ(WindLength(), 0) << "unchanged and without gusts: not handed on again";

    g.windStrength = 200;
    Update(camera);
    EXPECT_NEAR(wind[1], 200, 2) << "a changed strength";

    // The wind is base + (gust - base) x windGust, so at 1 the base direction drops out. The
    // result is made unit length again before the strength, which keeps its length at 200.
    g.windGust = 1; // the gust direction alone, turning with the wind clock
    Update(camera);
    const float first[3] = {wind[0], wind[1], wind[2]};
    EXPECT_NEAR(WindLength(), 200, 2);
    EXPECT_NEAR(first[2], 0, 1e-3) << "gusts turn the wind in the map plane";
    ModelsSetWind(still);
    Update(camera, 0.5f);
    EXPECT_NEAR(WindLength(), 200, 2) << "a gusting wind is handed on every frame";
    EXPECT_GT(std::fabs(wind[0] - first[0]) + std::fabs(wind[1] - first[1]), 1)
        << "and turns as time passes";
}
