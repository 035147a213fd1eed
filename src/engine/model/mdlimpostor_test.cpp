/*
 * Checks the flat quads that replace distant models and the shared sheets that hold their
 * pictures. The tests make models through the base fixture, place cameras on chosen sides, pass in
 * the time by hand and then read back the impostor, its target set and the global counters. Since
 * the clock is just a number, fades and request stamps can be compared exactly. The impostor
 * system is global state, so it is started and shut down around each test, and the sheet
 * capability has to be set before the start.
 */
#include "engine/model/mdlimpostor.h"

#include <cmath>

#include "engine/gr/grmodel.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdltestmodel.h"

namespace {

// Times passed to the impostor calls are ticks, 100000 to the second. A full fade of 150000 ticks
// therefore takes 1.5 s.
constexpr uint32_t SECOND = 100000;

class ModelImpostorTest : public MdlTestModels {
protected:
    void SetUp() override {
        MdlTestModels::SetUp();
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN); // the profile's capabilities
        // The capability bit has to be in place before ModelImpostorStartup: a start without it
        // leaves impostors off, as ADeviceWithoutSheetsDrawsModelsInFull shows.
        SetSheets(true);
        ModelImpostorStartup();
    }
    void TearDown() override {
        // Undoes SetUp in reverse, impostors before the base fixture. It also runs after tests
        // that have already shut the system down, so a second shutdown must do no harm.
        ModelImpostorShutdown();
        MdlTestModels::TearDown();
    }
    void SetSheets(bool on) {
        // Starts from the current capabilities so that just the sheet bit changes. When the system
        // is already running, the reset test follows this call with a reset notice to make the
        // change count.
        const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS,
                              on ? caps | MODEL_IMPOSTOR_CAPS_SHEETS
                                 : caps & ~MODEL_IMPOSTOR_CAPS_SHEETS);
    }
    // Two boxes: not simple, so the skeleton keeps its impostors.
    static MdlgenModel Tree(float radius = 10, float top = 72) {
        // Box i spans x from i to i + 1, so the boxes form a row from 0 to 9. Cylinder zero, not
        // the boxes, decides the target size: radius 10 and top 72 give 32 x 32, while 50 and 100
        // give 64 x 64.
        MdlgenModel file;
        for (int i = 0; i < 9; ++i)
            file.boxes.push_back({{float(i), 0, 0}, {float(i) + 1, 1, 1}, 0, 0});
        file.cylinders = {{0, radius, top, 0}};
        return file;
    }
    uint32_t Id(HModel model) { return ModelFromHandle(model)->m_impostor; }
    // A camera 5000 units away, looking at the model from the sector's side.
    uint32_t UseFrom(HModel model, uint32_t angle, uint32_t now, uint32_t flags = 0,
                     uint32_t* considered = nullptr) {
        const float* p = ModelFromHandle(model)->m_position;
        // The middle of a sector lies at 22.5 + 45 x angle degrees. For angle 0 the camera stands
        // about (4619, -1913) away from the model and looks along (-0.92, 0.38), which is sector
        // 0.
        const float a = (22.5f + 45.0f * float(angle)) * 3.14159265f / 180.0f;
        // The camera sits where eye direction `angle` points: the direction towards the model
        // is its opposite.
        const float camera[3] = {p[0] + 5000 * std::cos(-a), p[1] + 5000 * std::sin(-a), p[2]};
        uint32_t scratch = 0;
        // The threshold is a squared distance. 5000 units against 1000 is far for every angle, so
        // this helper always asks from the far side.
        return ModelImpostorUse(Id(model), camera, 1000.0f * 1000.0f, now, flags,
                                considered ? considered : &scratch);
    }
    // Looks the set up again on each call, because a model that turns into another sector gets
    // another targetId. Models that share a set reach the same target through here.
    ImpostorTarget& Target(HModel model, uint32_t angle) {
        return ModelImpostorGetSet(ModelImpostorGet(Id(model))->targetId)->targets[angle];
    }
};

TEST_F(ModelImpostorTest, FacingSectorsSplitAtTheDiagonalsAndAxes) {
    // The ties fix the rule. Equal |x| and |y| go to the y side, so (1, 1) lands with (1, 2) in
    // sector 2. A zero x counts as positive and a zero y as negative, so (1, 0) lands with (2, -1)
    // in sector 4, and (0, 0) ends in sector 5.
    const struct {
        float x, y;
        uint32_t sector;
    } cases[] = {
        {2, 1, 3},  {2, -1, 4},  {-2, 1, 0}, {-2, -1, 7}, {1, 2, 2},  {-1, 2, 1},
        {1, -2, 5}, {-1, -2, 6}, {1, 1, 2},  {-1, 1, 1},  {1, -1, 5}, {-1, -1, 6},
        {0, 1, 2},  {0, -1, 5},  {1, 0, 4},  {-1, 0, 7},  {0, 0, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelImpostorSector(c.x, c.y), c.sector) << "(" << c.x << ", " << c.y << ")";
    // Each sector's camera sees the model along the sector's own eye direction reversed.
    for (uint32_t angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle) {
        // For angle 1, a is 67.5 degrees and the vector is about (-0.38, 0.92): y is larger and x
        // negative, hence sector 1. Sector middles stay clear of the ties, so rounding cannot tip
        // the result.
        const float a = (22.5f + 45.0f * float(angle)) * 3.14159265f / 180.0f;
        EXPECT_EQ(ModelImpostorSector(-std::cos(-a), -std::sin(-a)), angle);
    }
}

TEST_F(ModelImpostorTest, TargetSizesFollowCylinderZero) {
    // The limits are 90 across and 90 high: radius 45 with height 90 is still small, one unit more
    // in either is not. Above that the proportions choose: 400 x 50 gets a 64 x 32 target and 60 x
    // 121 a 32 x 64 one. Top -80 with bottom 20 counts as a height of 100, so the order of the two
    // ends does not matter.
    const struct {
        float r, top, bottom;
        uint32_t w, h;
    } cases[] = {
        {45, 90, 0, 32, 32},  {46, 90, 0, 64, 64},  {45, 91, 0, 64, 64},   {200, 50, 0, 64, 32},
        {30, 121, 0, 32, 64}, {50, 100, 0, 64, 64}, {20, -80, 20, 32, 64}, {10, 90, -1, 32, 64},
    };
    for (const auto& c : cases) {
        uint32_t w = 0, h = 0;
        ModelImpostorTargetSize(c.r, c.top, c.bottom, &w, &h);
        EXPECT_EQ(w, c.w) << c.r << " " << c.top << " " << c.bottom;
        EXPECT_EQ(h, c.h) << c.r << " " << c.top << " " << c.bottom;
    }
}

TEST_F(ModelImpostorTest, ASetProjectsItsCylinderAndBuildsAQuad) {
    HModel model = MakeModel("imp_bounds", Tree());
    ModelInstance* instance = ModelFromHandle(model);
    ASSERT_TRUE(instance->m_flags & MODEL_FLAG_IMPOSTOR);
    const uint32_t id = Id(model);
    ASSERT_NE(id, 0u);
    // Kept across the creation of the second model below, so its count going to 2 shows that both
    // models use this very set.
    const ImpostorTargetSet* set = ModelImpostorGetSet(ModelImpostorGet(id)->targetId);
    const float d = instance->m_skel->m_skel.m_impostorDistance;
    EXPECT_EQ(d, 3000.0f) << "the default distance of a small cylinder";
    EXPECT_FLOAT_EQ(instance->m_impostorDistSq, d * d);
    // Seen from (0.966 d, 0, -205.4): the far corners lie about d + r away, the box is
    // symmetric across the view's x axis.
    EXPECT_NEAR(set->depth, 0.9659258f * d + 10, 20);
    EXPECT_FLOAT_EQ(set->bounds[0], -set->bounds[2]);
    EXPECT_NEAR(set->bounds[2], 10, 0.5);
    EXPECT_LT(set->bounds[1], set->bounds[3]);
    EXPECT_EQ(set->sector, 2u) << "forward (0, 1)";
    EXPECT_EQ(set->targets[0].width, 32u);
    // 0.3696440 is 0.9659258 x cos 67.5 degrees, the same tilt as above turned to the middle of
    // sector 1. With d = 3000 the eye's x is about 1108.9.
    EXPECT_FLOAT_EQ(set->targets[1].eye[0], d * 0.3696440f);
    EXPECT_FLOAT_EQ(set->targets[1].eye[2], -205.4f);
    HandleRec* quad = ModelImpostorGetGrModel(id);
    ASSERT_TRUE(quad);
    // Just the top four bits mark a quad, so the mask drops the rest before comparing.
    EXPECT_EQ(IGrModelGetDebugId(IGrModelFromHandle(quad)) & 0xF0000000, MODEL_IMPOSTOR_DEBUG_ID);
    // No target has been rendered yet, so the quad starts with the dummy material; the first use
    // replaces it.
    EXPECT_EQ(ModelImpostorGet(id)->material, ModelImpostorDummyMaterial());
    HModel second = MakeModel("imp_bounds", Tree());
    EXPECT_EQ(ModelImpostorGet(Id(second))->targetId, ModelImpostorGet(id)->targetId)
        << "one set for one file and sector";
    EXPECT_EQ(set->count, 2);
}

TEST_F(ModelImpostorTest, FirstUseTakesItsEndAndLaterUsesFade) {
    HModel model = MakeModel("imp_fade", Tree());
    const uint32_t id = Id(model);
    uint32_t considered = 0;
    EXPECT_EQ(UseFrom(model, 0, 10 * SECOND, 0, &considered), 1u) << "far: the quad";
    EXPECT_EQ(considered, 1u);
    EXPECT_EQ(ModelImpostorGetFade(id), MODEL_IMPOSTOR_FADE_TICKS) << "no fade-in at first";
    EXPECT_EQ(Target(model, 0).status, IMP_STATUS_AVAILABLE) << "rendered on demand";
    EXPECT_TRUE(Target(model, 0).mtl);
    EXPECT_EQ(ModelImpostorGet(id)->material, Target(model, 0).mtl);
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_TARGETS), 1);
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_SMALL), 1);
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_LAYERED), 1);
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_RENDERS), 1);
    // Near: 0.5 s later the fade went back by 50000 ticks.
    const float* p = ModelFromHandle(model)->m_position;
    const float near[3] = {p[0] + 100, p[1], p[2]};
    // The camera is now 100 units away, inside the 1000 unit threshold, so the fade runs
    // backwards: 150000 - 50000 = 100000.
    ModelImpostorUse(id, near, 1000.0f * 1000.0f, 10 * SECOND + 50000, 0, &considered);
    EXPECT_EQ(ModelImpostorGetFade(id), 100000);
    uint8_t modelAlpha = 0;
    // The quad takes 255 x 100000 / 150000 = 170 and the model the remaining 85, so the two always
    // add up to the opacity passed in here.
    EXPECT_EQ(ModelImpostorSetOpacity(id, 255.0f, &modelAlpha), 0u);
    EXPECT_EQ(modelAlpha, 85) << "255 - trunc(255 x 100000 / 150000)";
    EXPECT_EQ(ModelImpostorGet(id)->lastAlpha, 170);
    // Same time stamp as the last use, so no ticks have passed and the fade stays at 100000 for
    // the next step.
    EXPECT_EQ(UseFrom(model, 0, 10 * SECOND + 50000, MODEL_IMPOSTOR_USE_REFUSE_NEAR), 1u)
        << "far enough: refusing the near side changes nothing";
    // 150000 ticks have passed since 10.5 s, more than the 100000 left in the fade, so it must
    // stop at 0 and not go negative.
    ModelImpostorUse(id, near, 1000.0f * 1000.0f, 12 * SECOND, MODEL_IMPOSTOR_USE_REFUSE_NEAR,
                     &considered);
    EXPECT_EQ(ModelImpostorGetFade(id), 0) << "clamped";
    // Exactly at the threshold counts as far.
    const float edge[3] = {p[0] + 1000, p[1], p[2]};
    ModelImpostorUse(id, edge, 1000.0f * 1000.0f, 12 * SECOND + 1000, 0, &considered);
    EXPECT_EQ(ModelImpostorGetFade(id), 1000);
    EXPECT_EQ(ModelImpostorSetOpacity(id, 200.0f, &modelAlpha), 0u);
}

TEST_F(ModelImpostorTest, RequestsAreCountedPerStampAndAFrozenUseCountsNothing) {
    HModel a = MakeModel("imp_req", Tree());
    HModel b = MakeModel("imp_req", Tree());
    // Both models come from one file and face the same way, so they share a set and their requests
    // add up on one target.
    UseFrom(a, 3, 5 * SECOND);
    UseFrom(b, 3, 5 * SECOND);
    EXPECT_EQ(Target(a, 3).requestCount, 2u);
    EXPECT_EQ(Target(a, 3).requestStamp, 5 * SECOND);
    // The priority is one full fade, not the sum over both users, which would be 300000.
    EXPECT_EQ(Target(a, 3).priority, uint32_t(MODEL_IMPOSTOR_FADE_TICKS));
    UseFrom(a, 3, 6 * SECOND);
    EXPECT_EQ(Target(a, 3).requestCount, 1u) << "a new stamp starts again";
    const int32_t fade = ModelImpostorGetFade(Id(a));
    // Angle 5 has not been asked for before, so its target is missing. A frozen use must still
    // have something to show and renders it without leaving a trace in the fade or the request
    // count.
    EXPECT_EQ(UseFrom(a, 5, 9 * SECOND, MODEL_IMPOSTOR_USE_FROZEN), 1u);
    EXPECT_EQ(ModelImpostorGetFade(Id(a)), fade) << "frozen: no fade step";
    EXPECT_EQ(Target(a, 5).requestCount, 0u) << "frozen: no request";
    EXPECT_EQ(Target(a, 5).status, IMP_STATUS_AVAILABLE) << "but the missing target is rendered";
}

TEST_F(ModelImpostorTest, MovingAcrossASectorSwitchesSets) {
    HModel model = MakeModel("imp_move", Tree());
    // Keeps a user in the first set, so that its count falls from 2 to 1 and the set can still be
    // read after the other model has left.
    HModel other = MakeModel("imp_move", Tree());
    const uint32_t id = Id(model);
    const uint32_t first = ModelImpostorGet(id)->targetId;
    ASSERT_EQ(ModelImpostorGet(Id(other))->targetId, first);
    const float at[3] = {50, 60, 0}, up[3] = {0, 0, -1};
    const float inside[3] = {0.6f, 0.8f, 0};
    ModelSetPosition(model, at, inside, up);
    EXPECT_EQ(ModelImpostorGet(id)->targetId, first) << "|x| < |y|, y > 0: still sector 2";
    EXPECT_FLOAT_EQ(ModelImpostorGet(id)->position[0], 50);
    const float boundary[3] = {0.70710678f, 0.70710678f, 0};
    ModelSetPosition(model, at, boundary, up);
    EXPECT_EQ(ModelImpostorGet(id)->targetId, first) << "|x| = |y| stays on the y side";
    // Now |x| is greater than |y| with both positive, which is sector 3. No set exists there for
    // this file, so one is made at the model's present position.
    const float across[3] = {0.8f, 0.6f, 0};
    ModelSetPosition(model, at, across, up);
    const uint32_t second = ModelImpostorGet(id)->targetId;
    EXPECT_NE(second, first);
    EXPECT_EQ(ModelImpostorGetSet(second)->sector, 3u);
    EXPECT_FLOAT_EQ(ModelImpostorGetSet(second)->position[0], 50) << "a new set starts here";
    EXPECT_EQ(ModelImpostorGetSet(first)->count, 1) << "the old set lost one user";
    const float axis[3] = {1, 0, 0};
    ModelSetPosition(model, at, axis, up);
    EXPECT_EQ(ModelImpostorGetSet(ModelImpostorGet(id)->targetId)->sector, 4u) << "y = 0: sector 4";
}

TEST_F(ModelImpostorTest, AResetRendersAgainAndALostCapabilityReleasesEverything) {
    HModel model = MakeModel("imp_reset", Tree());
    UseFrom(model, 1, SECOND);
    HandleRec* before = Target(model, 1).mtl;
    ASSERT_TRUE(before);
    ModelImpostorUpdate(SECOND); // the bookkeeping: the render count starts again
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_RENDERS), 0);
    // The order matters: the notice is set up, the frame is ended, and the next update finds the
    // reset and draws the target again. The count was cleared just before, so 1 means exactly one
    // new render.
    RecScriptResetNotice(DeviceId());
    GrDeviceEndFrame(m_device);
    ModelImpostorUpdate(SECOND + 10);
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_RENDERS), 1)
        << "the available target was drawn again";
    EXPECT_EQ(Target(model, 1).status, IMP_STATUS_AVAILABLE);
    EXPECT_TRUE(Target(model, 1).mtl);
    // Cleared before the second reset, so that handling it finds a device without sheets. The
    // impostor and its set can still be read afterwards; the quad and the rendered target are
    // gone.
    SetSheets(false);
    RecScriptResetNotice(DeviceId());
    GrDeviceEndFrame(m_device);
    ModelImpostorUpdate(SECOND + 20);
    EXPECT_EQ(ModelImpostorsEnabled(), 0);
    EXPECT_EQ(Target(model, 1).status, IMP_STATUS_NOT_AVAILABLE);
    EXPECT_FALSE(ModelImpostorGetGrModel(Id(model)));
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_TARGETS), 0);
}

TEST_F(ModelImpostorTest, ShutdownZeroesEveryCounter) {
    // Radius 100 and top 40 make a cylinder 200 wide and 40 high, which gets the 64 x 32 size
    // counted under IMP_COUNTER_OTHER_SIZE.
    HModel model = MakeModel("imp_shutdown", Tree(100, 40));
    for (uint32_t angle = 0; angle < 4; ++angle)
        UseFrom(model, angle, SECOND);
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_TARGETS), 4);
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_OTHER_SIZE), 4) << "64 x 32";
    // Shuts down while the model still exists and holds its impostor id.
    ModelImpostorShutdown();
    for (uint32_t c = 0; c < IMP_COUNTERS; ++c)
        EXPECT_EQ(ModelImpostorPerfCount(c), 0) << "counter " << c;
    EXPECT_EQ(ModelImpostorSheetCount(false) + ModelImpostorSheetCount(true), 0u);
    EXPECT_EQ(ModelImpostorsEnabled(), 0);
    EXPECT_FALSE(ModelImpostorDummyMaterial());
}

TEST_F(ModelImpostorTest, ADeviceWithoutSheetsDrawsModelsInFull) {
    // SetUp started the system with sheets, so it has to be stopped and started again for the
    // cleared bit to be seen.
    ModelImpostorShutdown();
    SetSheets(false);
    ModelImpostorStartup();
    EXPECT_EQ(ModelImpostorsEnabled(), 0);
    EXPECT_FALSE(ModelImpostorsRunning());
    HModel model = MakeModel("imp_nosheets", Tree());
    EXPECT_FALSE(ModelImpostorGetGrModel(Id(model))) << "no quad is made";
    const float camera[3] = {0, -8000, 0}, ahead[3] = {0, 1, 0};
    ModelSetView(camera, ahead);
    TArray<HandleRec*> list;
    ModelDraw(model, 0.1f, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelFromHandle(model)->m_grModel);
}

TEST_F(ModelImpostorTest, TheDrawListTakesTheQuadFarAwayUnlessSuppressed) {
    HModel model = MakeModel("imp_draw", Tree());
    // 8000 units is beyond the 3000 that a model of this size gets as its impostor distance, so
    // the quad is expected.
    const float camera[3] = {0, -8000, 0}, ahead[3] = {0, 1, 0};
    ModelSetView(camera, ahead);
    TArray<HandleRec*> list;
    ModelDraw(model, 0.1f, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelImpostorGetGrModel(Id(model)));
    list.Shrink(0);
    ModelSuppressImpostors(true);
    ModelDraw(model, 0.1f, &list, 0);
    // Switched back before the assertions, because a failing ASSERT leaves the test at once and
    // would leave suppression on for later tests.
    ModelSuppressImpostors(false);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelFromHandle(model)->m_grModel);
    // Near: the model itself, once the fade back has run its course.
    const float near[3] = {0, -100, 0};
    ModelSetView(near, ahead);
    // Four frames of 0.5 s are 2 s, longer than the 1.5 s of a full fade, so the quad must be gone
    // by the last one.
    for (int frame = 0; frame < 4; ++frame) {
        ModelAdvanceTime(0.5f);
        list.Shrink(0);
        ModelDraw(model, 0.5f, &list, 0);
    }
    ASSERT_GE(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelFromHandle(model)->m_grModel);
    EXPECT_EQ(ModelImpostorGetFade(Id(model)), 0);
}

// Four files facing all eight sectors ask for 256 large targets; the sheets hold 224.
TEST_F(ModelImpostorTest, RebalancingGivesTheRegionsOfUnrequestedTargetsAway) {
    std::vector<HModel> models;
    for (uint32_t file = 0; file < 4; ++file)
        for (uint32_t sector = 0; sector < 8; ++sector) {
            HModel m = MakeModel("imp_many" + std::to_string(file), Tree(50, 100));
            // Steps of 45 degrees from 22.5 meet the sectors in the order 3, 2, 1, 0, 7, 6, 5, 4.
            // Each is met once, so every file ends up with eight sets.
            const float a = (22.5f + 45.0f * float(sector)) * 3.14159265f / 180.0f;
            const float at[3] = {0, 0, 0}, up[3] = {0, 0, -1};
            const float forward[3] = {std::cos(a), std::sin(a), 0};
            ModelSetPosition(m, at, forward, up);
            models.push_back(m);
        }
    const uint32_t t1 = 20 * SECOND;
    for (HModel m : models)
        for (uint32_t angle = 0; angle < 8; ++angle)
            UseFrom(m, angle, t1);
    EXPECT_EQ(ModelImpostorPerfCount(IMP_COUNTER_TARGETS), 224);
    std::vector<std::pair<HModel, uint32_t>> waiting;
    for (HModel m : models)
        for (uint32_t angle = 0; angle < 8; ++angle)
            if (Target(m, angle).status == IMP_STATUS_NOT_AVAILABLE)
                waiting.push_back({m, angle});
    // 256 asked for less 224 that fit.
    ASSERT_EQ(waiting.size(), 32u);
    // Only the waiting targets are asked for now: the others give their regions up.
    const uint32_t t2 = t1 + SECOND;
    for (const auto& [m, angle] : waiting)
        EXPECT_EQ(UseFrom(m, angle, t2), 0u) << "no room yet";
    // Has to come between the two rounds of requests: the first finds the sheets full, this frees
    // regions, and the second renders into them.
    ModelImpostorUpdate(t2);
    EXPECT_LT(ModelImpostorPerfCount(IMP_COUNTER_TARGETS), 224);
    uint32_t dummies = 0;
    for (HModel m : models)
        dummies += ModelImpostorGet(Id(m))->material == ModelImpostorDummyMaterial();
    EXPECT_GT(dummies, 0u) << "impostors of released targets show the dummy material";
    for (const auto& [m, angle] : waiting)
        UseFrom(m, angle, t2 + 1);
    uint32_t rendered = 0;
    for (const auto& [m, angle] : waiting)
        rendered += Target(m, angle).status == IMP_STATUS_AVAILABLE;
    EXPECT_EQ(rendered, 32u);
}

} // namespace
