// Shadows: blobs and projected shadows from a texture pool, the distance fade, transitions
// between the nearest sets, and the pool's absence without render targets.
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avshadow.h"

namespace {

// Shadows made through Add are owned by the fixture: m_shadows keeps the one reference
// ShadowCreate gives, and TearDown drops it. A test must call Start before Add, since Start sets
// the mode first and only then runs ShadowInit, which builds the pool from it.
class AvShadowTest : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        // Forced on so that pool sizes don't depend on the device the tests run on.
        ShadowSetCapsForTest(SHADOW_CAPS_RENDER_TARGETS);
    }
    void TearDown() override {
        // References go back before ShadowShutdown takes the module down. The mode and the caps
        // override live outside the fixture, so both are put back for the next test.
        for (AvShadow* s : m_shadows)
            ShadowRelease(s);
        ShadowShutdown();
        ShadowSetMode(0);
        ShadowSetCapsForTest(-1);
        FxTest::TearDown();
    }
    void Start(uint32_t mode) {
        ShadowSetMode(mode);
        ShadowInit();
    }
    HModel Body(float radius = 20) {
        MdlgenModel file;
        file.cylinders = {{0, radius, -80, 0}, {1, radius, -80, 0}};
        return MakeModel("avshadow_body" + std::to_string(int(radius)), file);
    }
    AvShadow* Add(HModel model, float x, bool fixed = false) {
        const float at[3] = {x, 0, 0};
        m_shadows.push_back(ShadowCreate(model, at, fixed));
        return m_shadows.back();
    }
    // The distance passed is 100 whatever x is. That lies below SHADOW_FADE_START, so the distance
    // fade stays out of these tests even for a shadow at 2000.
    bool Draw(AvShadow* s, HModel model, float x, float dt) {
        const float at[3] = {x, 0, 0};
        return ShadowDraw(s, model, at, 0, dt, 1, 100);
    }

    std::vector<AvShadow*> m_shadows;
};

TEST_F(AvShadowTest, ModeTwoProjectsOnlyTheNearest) {
    Start(2);
    EXPECT_EQ(ShadowGetPoolTextures(), 1u);
    HModel body = Body();
    // Created out of order, farthest first, so that creation order can't pass for nearness.
    AvShadow* far = Add(body, 900);
    AvShadow* near = Add(body, 100);
    AvShadow* middle = Add(body, 500);
    const float focus[3] = {0, 0, 0};
    ShadowAssignNow(focus);
    EXPECT_EQ(ShadowGetGroup(near), 0);
    EXPECT_EQ(ShadowGetGroup(middle), -1);
    EXPECT_EQ(ShadowGetGroup(far), -1);
    EXPECT_TRUE(Draw(near, body, 100, 0.016f)) << "a projected shadow advances its model";
    EXPECT_FALSE(Draw(far, body, 900, 0.016f));
    EXPECT_TRUE(ShadowGetOverlay(far)) << "a blob";
    EXPECT_FLOAT_EQ(ShadowGetSize(far), 15) << "three quarters of the body radius";
}

TEST_F(AvShadowTest, LargeModelsNeverTakeAPoolTexture) {
    Start(4);
    EXPECT_EQ(ShadowGetPoolTextures(), 32u);
    // A radius of 160 is over SHADOW_LARGE_RADIUS (150). The shadow is the only one, close to the
    // focus, with 32 textures free, so size alone keeps it a blob; 160 * 0.75 gives the 120 below.
    HModel giant = Body(160);
    AvShadow* s = Add(giant, 10);
    const float focus[3] = {0, 0, 0};
    ShadowAssignNow(focus);
    EXPECT_EQ(ShadowGetGroup(s), -1);
    EXPECT_FLOAT_EQ(ShadowGetSize(s), 120) << "its blob";
}

TEST_F(AvShadowTest, DistanceFade) {
    // The fade runs linearly from 1000 to the far distance: at 2000 with far 2500 it is (2500 -
    // 2000) / (2500 - 1000) = 1/3.
    struct Case {
        float distance, far, alpha;
    } cases[] = {
        {900, 1500, 1}, {1000, 2500, 1}, {2000, 1500, 0}, {2000, 2500, 1.0f / 3}, {2500, 2500, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ShadowAlphaAt(c.distance, c.far), c.alpha)
            << c.distance << " with far " << c.far;
}

TEST_F(AvShadowTest, NearestChangeFadesOutSwitchesAndFadesIn) {
    Start(2);
    HModel body = Body();
    AvShadow* a = Add(body, 100);
    AvShadow* b = Add(body, 2000);
    const float focus[3] = {0, 0, 0};
    ShadowAssignNow(focus);
    ASSERT_EQ(ShadowGetGroup(a), 0);
    // The view stands where b is, so the gradual assignment around agent 9 picks b over a.
    auto* view = AddChar(9, 2000, 0);
    view->m_position[0] = 2000;
    ShadowAssignNear(9);
    // Each 0.1 s frame takes 0.4 off the fade: 1, 0.6, 0.2. The third frame, below, reaches 0 and
    // lets the texture pass from a to b.
    for (int frame = 0; frame < 2; ++frame) {
        Draw(a, body, 100, 0.1f);
        Draw(b, body, 2000, 0.1f);
        ShadowCompleteTransitions();
    }
    EXPECT_FLOAT_EQ(ShadowGetFade(a), 0.2f) << "fading out at 4 a second";
    EXPECT_EQ(ShadowGetGroup(a), 0) << "the texture switches only when faded";
    Draw(a, body, 100, 0.1f);
    Draw(b, body, 2000, 0.1f);
    ShadowCompleteTransitions();
    EXPECT_EQ(ShadowGetGroup(a), -1);
    EXPECT_EQ(ShadowGetGroup(b), 0);
    EXPECT_EQ(ShadowGetFade(b), 0.0f);
    // From 0 the steps are 0.4, 0.8 and then 1, where the fade is clamped.
    for (int frame = 0; frame < 3; ++frame)
        Draw(b, body, 2000, 0.1f);
    EXPECT_EQ(ShadowGetFade(b), 1.0f) << "faded in within 0.25 s";
}

TEST_F(AvShadowTest, ProjectedRectangleShrinksAfterFiveHundredQuietFrames) {
    Start(2);
    HModel body = Body();
    AvShadow* s = Add(body, 0, true);
    ASSERT_EQ(ShadowGetGroup(s), 0) << "a fixed shadow sorts first";
    const float grown = ShadowGetSize(s);
    ASSERT_GT(grown, 10.0f) << "the measured radius and 10 more";
    ModelSetScale(body, 0.5f);
    // Counting from 1 makes 499 draws, one short of the limit; the single draw after the check is
    // the 500th.
    for (uint32_t frame = 1; frame < SHADOW_SHRINK_FRAMES; ++frame)
        Draw(s, body, 0, 0.016f);
    EXPECT_EQ(ShadowGetSize(s), grown) << "499 frames keep the size";
    Draw(s, body, 0, 0.016f);
    EXPECT_LT(ShadowGetSize(s), grown - 10) << "the largest extent of those frames";
}

TEST_F(AvShadowTest, NoRenderTargetsNoPool) {
    // Must come before Start, because ShadowInit reads the caps when it builds the pool. Mode 4
    // has 32 textures otherwise.
    ShadowSetCapsForTest(0);
    Start(4);
    EXPECT_EQ(ShadowGetPoolTextures(), 0u);
    HModel body = Body();
    AvShadow* s = Add(body, 100);
    EXPECT_EQ(ShadowGetGroup(s), -1);
    EXPECT_FALSE(Draw(s, body, 100, 0.016f));
}

TEST_F(AvShadowTest, ModePastTheTableIsTakenAsZero) {
    Start(3);
    ShadowSetMode(7);
    EXPECT_EQ(ShadowGetMode(), 0u);
    EXPECT_EQ(ShadowGetPoolTextures(), 0u);
}

} // namespace
