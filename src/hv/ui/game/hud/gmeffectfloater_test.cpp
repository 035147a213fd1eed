// The effect floater: its key tracks, the end the longest track sets, the one notification.
#include "hv/ui/game/hud/gmeffectfloater.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gr/grbuild.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmeffectfloater_test {

namespace {

// Each case runs from 10 to 20, so the wanted value is 10 plus ten times the eased t. The cube of
// 0.5 is 0.125, which gives 11.25; the cube root of 0.125 is 0.5, which gives 15. Kind 7 is not in
// the enum and must hold at 10, as the hold kind does even at 0.99.
TEST(GmEffectFloater, KindsInterpolateOnTheWayIntoAKey) {
    struct Case {
        uint32_t kind;
        float t, want;
    };
    const Case cases[] = {
        {GM_EFFECT_FLOATER_LINEAR, 0.5f, 15},
        {GM_EFFECT_FLOATER_CUBIC, 0.5f, 11.25f},
        {GM_EFFECT_FLOATER_ROOT, 0.125f, 15},
        {GM_EFFECT_FLOATER_HOLD, 0.99f, 10},
        {7, 0.5f, 10},
        {GM_EFFECT_FLOATER_LINEAR, 1, 20},
        {GM_EFFECT_FLOATER_CUBIC, 0, 10},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GmEffectFloaterInterpolate(c.kind, 10, 20, c.t), c.want)
            << "kind " << c.kind << " at " << c.t;
}

// Gives each test a parent frame, a one-unit quad model and a count of end notifications; Make
// puts a floater under that parent.
class GmEffectFloaterTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_parent = MakeAt(0, 0, 0, 200, 100);
        // The hook captures the fixture, so it must not outlive it; TearDown clears the table.
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg, void*) {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
                static_cast<const FrameNotifyMsg*>(arg)->notifyId == GM_EFFECT_FLOATER_NOTIFY_DONE)
                ++m_done;
            return ~0u;
        };
        HandleRec* material = GrMaterialCreateColorPlain(0xFFFFFFFF);
        const float rect[4] = {0, 0, 1, 1};
        m_model = GrBuildQuadModel(rect, 0, GR_BUILD_TEXCOORDS_TEXTURE, material);
        // The material handle is closed before the assertion, which returns from SetUp on failure
        // and would otherwise leak it.
        HandleCloseIfOpen(material);
        ASSERT_TRUE(m_model);
    }
    void TearDown() override {
        // The hooks go first: they refer to the fixture and, in one test, to a local of a test
        // body that has already returned.
        frtest::T().hooks.clear();
        HandleCloseIfOpen(m_model);
        GmViewTest::TearDown();
    }
    // The record and the tracks are passed by address and live on the stack. That is enough
    // because the floater copies what it keeps while it is being created.
    uint32_t Make(const GmEffectFloaterKey* opacity, uint32_t opacityCount,
                  const GmEffectFloaterKey2* position, uint32_t positionCount,
                  const GmEffectFloaterKey* size, uint32_t sizeCount) {
        const GmEffectFloaterCreate create = {m_model, {0, 0, 1, 1}, 1,        1,
                                              opacity, opacityCount, position, positionCount,
                                              size,    sizeCount};
        // Style 0x1080 includes GM_EFFECT_FLOATER_STYLE_RELATIVE (0x1000).
        return FrameCreate(m_parent, 0x1080, 1, GmEffectFloaterProc,
                           reinterpret_cast<uintptr_t>(&create), nullptr);
    }

    uint32_t m_parent = 0;
    HandleRec* m_model = nullptr;
    int m_done = 0;
};

// The checks fall at 0.1, 0.3, 0.4 and 0.55 s, and each depends on the time advanced before it.
TEST_F(GmEffectFloaterTest, TracksRunToTheLongestEndAndNotifyOnce) {
    const GmEffectFloaterKey opacity[] = {{0, 0, 0}, {0.2f, GM_EFFECT_FLOATER_ROOT, 1}};
    const GmEffectFloaterKey2 position[] = {{0, 0, 5, 6}}; // one key holds throughout
    // Durations add up: 48 is reached at 0.3 s and 32 at 0.3 + 0.2 = 0.5 s, while opacity is done
    // at 0.2 s.
    const GmEffectFloaterKey size[] = {
        {0, 0, 8}, {0.3f, GM_EFFECT_FLOATER_HOLD, 48}, {0.2f, GM_EFFECT_FLOATER_LINEAR, 32}};
    const uint32_t floater = Make(opacity, 2, position, 1, size, 3);
    ASSERT_TRUE(floater);
    GmEffectFloaterState s = GmEffectFloaterGetState(floater);
    EXPECT_FLOAT_EQ(s.total, 0.5f) << "the longest track sets the end";
    EXPECT_FLOAT_EQ(s.opacity, 0);
    EXPECT_FLOAT_EQ(s.size, 8);
    Advance(100);
    s = GmEffectFloaterGetState(floater);
    EXPECT_NEAR(s.opacity, std::cbrt(0.5f), 1e-4) << "0.79 at 0.1 s";
    EXPECT_FLOAT_EQ(s.size, 8) << "a held key keeps the previous value until its time";
    EXPECT_FLOAT_EQ(s.x, 5);
    EXPECT_FLOAT_EQ(s.y, 6);
    Advance(200);
    s = GmEffectFloaterGetState(floater);
    EXPECT_FLOAT_EQ(s.opacity, 1) << "past its last key a track holds that key";
    EXPECT_FLOAT_EQ(s.size, 48) << "the held key jumps at its time";
    EXPECT_EQ(m_done, 0);
    Advance(100);
    // At 0.4 s the last key is half way, so the size is midway between 48 and 32.
    EXPECT_FLOAT_EQ(GmEffectFloaterGetState(floater).size, 40);
    // This step would reach 0.55 s, beyond the end, to show that the time is cut to 0.5.
    Advance(150);
    s = GmEffectFloaterGetState(floater);
    EXPECT_FLOAT_EQ(s.elapsed, 0.5f) << "the elapsed time stops at the end";
    EXPECT_FLOAT_EQ(s.size, 32);
    EXPECT_EQ(m_done, 1);
    Advance(100);
    Advance(100);
    EXPECT_EQ(m_done, 1) << "the end is told once";
}

// The floater is destroyed from its parent's notification hook, so floater code that runs after
// notifying can't count on the frame or its data still existing.
TEST_F(GmEffectFloaterTest, AParentMayDestroyTheFloaterWhenItEnds) {
    const GmEffectFloaterKey one[] = {{0, 0, 1}, {0.05f, GM_EFFECT_FLOATER_LINEAR, 0}};
    const GmEffectFloaterKey2 at[] = {{0, 0, 0, 0}};
    // The size track takes just the first key of the same array, so opacity alone sets the 0.05 s
    // end.
    const uint32_t floater = Make(one, 2, at, 1, one, 1);
    // This replaces the fixture's counting hook, so m_done stays 0 here.
    frtest::T().hooks[m_parent] = [&](const FrameMsgHdr* hdr, const void*, void*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            FrameDestroy(floater);
        return ~0u;
    };
    Advance(100);
    EXPECT_FALSE(FrameIsValid(floater));
}

TEST_F(GmEffectFloaterTest, ATrackWithoutKeysIsAFault) {
    const GmEffectFloaterKey2 at[] = {{0, 0, 0, 0}};
    const GmEffectFloaterKey one[] = {{0, 0, 1}};
    EXPECT_DEATH(Make(nullptr, 0, at, 1, one, 1), "track && keys");
}

} // namespace

} // namespace gmeffectfloater_test
