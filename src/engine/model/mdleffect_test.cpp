/*
 * Checks what a model draw does to the effects attached to the model: clouds, cloth, lightning,
 * streaks and linked child models. Each test but the cloth force one describes a small model in
 * memory, builds it through the fixture, and then reads the instance's fields or the graphics
 * objects behind its handles. Time enters only through the seconds given to a draw, so the
 * expected timers and ticks follow from those numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/log.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdldraw.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"

namespace {

// The streak and the colour track of the streak test both carry this value, which is what joins
// them.
constexpr uint32_t COLOUR_HASH = 0x5157;

// The point is an index into the model's action points, counted from 0, and not the number stored
// in the action point itself.
MdlgenEmitter Emitter(uint8_t point, float period) {
    MdlgenEmitter e;
    e.point = point;
    e.period = period;
    return e;
}

// A source fires every 10 s: a short draw only moves its timer.
MdlgenLightningEnd End(uint32_t point) {
    MdlgenLightningEnd e;
    e.point = point;
    e.width = 10;
    return e;
}

class ModelEffectTest : public MdlTestModels {
protected:
    HModel Create(const char* name, const MdlgenModel& file) {
        HModel model = MakeModel(std::string("mdleffect_") + name, file);
        // This is an EXPECT because gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(ModelIsLoaded(model)) << name << " builds";
        return model;
    }
    // One box on bone 0, which carries two action points; a keyless visibility track hides
    // point 0 when asked.
    static MdlgenModel TwoPoints(bool hideFirst) {
        MdlgenModel file;
        // The 2 shifted up by eight bits matches the two action points listed next; a change to
        // one needs the other changed too.
        file.bones[0].flags = 2 << 8;
        // The second point lies at x = 5 so that a test can tell an effect placed on it from one
        // left at the origin.
        file.actionPoints = {{1, {0, 0, 0}, 0}, {2, {5, 0, 0}, 0}};
        if (hideFirst) {
            // The 3 stands in both the track and the list, and the list has its one entry for the
            // first point alone, so the second stays visible.
            file.visTracks = {{3, 0, {}}};
            file.visLists = {{{3, 0}}};
        }
        return file;
    }
    // The draw list is thrown away, since most tests look only at the state a draw leaves behind;
    // a test that needs the list calls ModelDraw itself.
    void Draw(HModel model, float seconds, uint32_t flags = 0) {
        TArray<HandleRec*> list;
        ModelDraw(model, seconds, &list, flags);
    }
};

} // namespace

// A draw of 0.003 s counts as 300 ticks, which is below the 500 a step needs. The second draw
// brings the sum to 600, so the cloud steps once with the whole 0.006 s and the count returns to
// 0; the third starts again at 300.
TEST_F(ModelEffectTest, CloudsStepEverySecondDrawOf300Ticks) {
    MdlgenModel file = TwoPoints(false);
    MdlgenCloud cloud;
    cloud.emitters = {Emitter(1, 1.0f)};
    file.clouds = {cloud};
    HModel model = Create("batch", file);
    ModelInstance* instance = ModelFromHandle(model);
    ASSERT_EQ(instance->m_clouds.size(), 1u);
    const CIGrCloud* gr = IGrCloudFromHandle(instance->m_clouds[0].cloud);
    // Taken before the first draw, so the later comparison shows that the timer was not touched at
    // all.
    const float period = gr->m_emitters[0].timer;
    Draw(model, 0.003f);
    EXPECT_EQ(instance->m_cloudTicks, 300);
    EXPECT_EQ(gr->m_emitters[0].timer, period) << "not stepped before 500 ticks";
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_CLOUDS_ACTIVE) << "reported active meanwhile";
    Draw(model, 0.003f);
    EXPECT_EQ(instance->m_cloudTicks, 0);
    EXPECT_NEAR(gr->m_emitters[0].timer, 0.006f, 1e-5f) << "one step with dt 0.006";
    Draw(model, 0.003f);
    EXPECT_EQ(instance->m_cloudTicks, 300);
}

TEST_F(ModelEffectTest, EmittersOnAHiddenPointStopWhileTheCloudSimulates) {
    MdlgenModel file = TwoPoints(true);
    MdlgenCloud cloud;
    cloud.emitters = {Emitter(0, 1.0f), Emitter(1, 1.0f)};
    file.clouds = {cloud};
    HModel model = Create("hidden", file);
    ModelInstance* instance = ModelFromHandle(model);
    const CIGrCloud* gr = IGrCloudFromHandle(instance->m_clouds[0].cloud);
    Draw(model, 0.0625f); // 6250 ticks
    // The timers below prove nothing unless the draw has really hidden the point, so the test
    // stops here if it has not.
    ASSERT_EQ(instance->m_actionPoints[0].visible, 0);
    // Emitters are reached through m_emitterSlots, so the test does not depend on the cloud
    // keeping them in the order of the file.
    EXPECT_EQ(gr->m_emitters[instance->m_emitterSlots[0]].timer, 1.0f) << "point 0 hidden";
    EXPECT_NEAR(gr->m_emitters[instance->m_emitterSlots[1]].timer, 0.0625f, 1e-5f);
}

TEST_F(ModelEffectTest, ClothForceIsWindOverWeightPlusGravity) {
    struct Case {
        float wind[3];
        float weight;
        float force[3];
    } cases[] = {{{0, 0, 0}, 2, {0, 0, 1960}}, {{10, -4, 2}, 2, {5, -2, 1961}}};
    for (const Case& c : cases) {
        float force[3];
        ModelClothForce(c.wind, c.weight, force);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(force[k], c.force[k]) << "weight " << c.weight << " axis " << k;
    }
}

TEST_F(ModelEffectTest, ClothsGoLowAwayFromTheTopLevelButNotUnderFlag2) {
    MdlgenModel file;
    MdlgenCloth cloth;
    cloth.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    cloth.indices = {0, 1, 2};
    cloth.weight = 2;
    file.cloths = {cloth};
    HModel model = Create("cloth", file);
    ModelInstance* instance = ModelFromHandle(model);
    ASSERT_EQ(instance->m_iCloths.size(), 1u);
    const uint32_t submodels = IGrModelFromHandle(instance->m_grModel)->m_submodel.Count();
    EXPECT_EQ(submodels, 2u) << "the geoset, then the cloth";
    // The level is set by hand first, so that the draw with the keep flag meets a lower level and
    // must still leave the cloth mode alone.
    ModelSetDetailLevel(instance, 2);
    Draw(model, 0.01f, MODEL_DRAW_KEEP_DETAIL);
    EXPECT_FALSE(instance->m_flags2 & MODEL_FLAG2_CLOTH_LOW) << "draw flag 0x2 keeps the mode";
    // At 600 units an ordinary draw ends at level 2, read from the low three bits of m_flags2, and
    // this time the cloth follows it.
    const float far[3] = {600, 0, 0};
    ModelSetPositionOnly(model, far);
    Draw(model, 0.01f);
    EXPECT_EQ(instance->m_flags2 & 0x7, 2u);
    EXPECT_TRUE(instance->m_flags2 & MODEL_FLAG2_CLOTH_LOW) << "level 2 switches to low";
    // The same model is brought back to show that the low mode is undone and does not stick.
    const float near[3] = {0, 0, 0};
    ModelSetPositionOnly(model, near);
    Draw(model, 0.01f);
    EXPECT_FALSE(instance->m_flags2 & MODEL_FLAG2_CLOTH_LOW) << "back at the top level";
}

TEST_F(ModelEffectTest, StoppingEmittersWithoutCloudsAnswersZeroAndHidesGeosets) {
    HModel model = Create("stop", MdlgenModel{});
    EXPECT_EQ(ModelStopEmitters(model, false), 0.0f);
    EXPECT_FALSE(ModelFromHandle(model)->m_flags & MODEL_FLAG_EMITTERS_STOPPED);
    // With true the geosets are hidden as well, and the test draws once before it looks at the
    // submodel.
    EXPECT_EQ(ModelStopEmitters(model, true), 0.0f);
    Draw(model, 0.01f);
    EXPECT_EQ(IGrModelFromHandle(ModelFromHandle(model)->m_grModel)->m_submodel[0].m_shown, 0u)
        << "stopped models hide their geosets";
}

TEST_F(ModelEffectTest, LightningFiresOnlyFromVisiblePoints) {
    MdlgenModel file = TwoPoints(true);
    MdlgenLightning lightning;
    lightning.sources = {End(0), End(1)};
    lightning.targets = {End(1)};
    file.lightnings = {lightning};
    HModel model = Create("lightning", file);
    ModelInstance* instance = ModelFromHandle(model);
    ASSERT_EQ(instance->m_iLightnings.size(), 1u);
    const CIGrLightning* gr = IGrLightningFromHandle(instance->m_iLightnings[0]);
    // The starting timers are copied because the test checks only how far each one moves: not at
    // all for the hidden point, 0.05 for the other.
    const float before[2] = {gr->m_sources[0].timer, gr->m_sources[1].timer};
    Draw(model, 0.05f);
    EXPECT_EQ(gr->m_sources[0].timer, before[0]) << "its point is hidden";
    EXPECT_NEAR(gr->m_sources[1].timer - before[1], 0.05f, 1e-5f);
    EXPECT_FLOAT_EQ(gr->m_sources[1].position[0], 5.0f) << "at the action point";
}

TEST_F(ModelEffectTest, StreakColoursFollowTheirTrackRow) {
    MdlgenModel file = TwoPoints(false);
    file.streakSystems = {MdlgenStreakSystem{}};
    MdlgenStreak streak;
    streak.flags = 0x8; // on the sequence time
    streak.pointA = 0;
    streak.pointB = 1;
    streak.colourHash = COLOUR_HASH;
    file.streaks = {streak};
    // The track runs from black at 0 to (200, 100, 50) at 100000. Half a second is 50000 ticks, so
    // the colour is (100, 50, 25), or 0x64, 0x32, 0x19 in hex; the first component ends in the
    // lowest byte of the packed value and 0xFF alpha in the highest.
    file.colourTracks = {{COLOUR_HASH, {0, 100000}, {{0, 0, 0, 255}, {200, 100, 50, 255}}}};
    HModel model = Create("streak", file);
    ModelInstance* instance = ModelFromHandle(model);
    ASSERT_EQ(instance->m_streakBindings.size(), 1u);
    EXPECT_EQ(instance->m_streakBindings[0].colourRow, 1u);
    // The sequence must start at 0, or the half second would not end half way along the track.
    instance->m_primary.time = 0;
    Draw(model, 0.5f);
    const CIGrStreak* gr = IGrStreakFromHandle(instance->m_streaks[0]);
    EXPECT_EQ(gr->m_emitters[0]->color, 0xFF193264u) << "half way along the track";
}

TEST_F(ModelEffectTest, ADyingChildWithoutParticlesIsLetGoByItsParentsDraw) {
    HModel parent = Create("dying_parent", TwoPoints(false));
    MdlgenModel still;
    still.sequences[0].end = 0; // nothing to play: the child is not kept dirty
    HModel child = Create("dying_child", still);
    // The first 1 is the number stored in the first action point, so the child turns up under
    // index 0.
    ModelLink(parent, 1, child, 1);
    ModelInstance* instance = ModelFromHandle(parent);
    ASSERT_EQ(instance->m_actionPoints[0].children.size(), 1u);
    // Fetched while the child is still linked, and later used only as a value to compare with, so
    // nothing is looked up through the child after the draw.
    HandleRec* childModel = ModelFromHandle(child)->m_grModel;
    TArray<HandleRec*> list;
    ModelDraw(parent, 0.01f, &list, 0);
    EXPECT_TRUE(instance->m_actionPoints[0].children.empty()) << "unlinked by the parent";
    for (uint32_t i = 0; i < list.Count(); ++i)
        EXPECT_NE(list[i], childModel) << "a finished child adds nothing to the draw list";
}

TEST_F(ModelEffectTest, ACloudWithoutItsScaleTrackIsBuiltAndLogged) {
    MdlgenModel file = TwoPoints(false);
    MdlgenCloud cloud;
    // No track in this model carries this hash. The cloud must still be built, with the log line
    // as the only sign of the missing track.
    cloud.scaleHash = 0x5CA1E;
    cloud.emitters = {Emitter(0, 1.0f)};
    file.clouds = {cloud};
    HModel model = Create("noscale", file);
    EXPECT_EQ(ModelFromHandle(model)->m_clouds.size(), 1u);
    EXPECT_TRUE(Logged("missing cloud scale anim"));
}
