#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "base/rtl/log.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace mdltrack_test {

namespace {

constexpr uint32_t COLOUR_HASH = 0xC0105;

class ModelTrackTest : public MdlTestModels {
protected:
    ModelInstance* Create(const char* name, const MdlgenModel& file) {
        ModelInstance* instance = ModelFromHandle(MakeModel(std::string("mdltrack_") + name, file));
        EXPECT_TRUE(instance->IsLoaded()) << name << " builds";
        return instance;
    }
    static MdlgenModel Boxes(uint32_t count) {
        MdlgenModel file;
        file.boxes.assign(count, MdlgenBox{});
        return file;
    }
    static const CIGrSubmodel& Sub(const ModelInstance* instance, uint32_t i) {
        return IGrModelFromHandle(instance->m_grModel)->m_submodel[i];
    }
};

} // namespace

TEST_F(ModelTrackTest, VisibilityFollowsTheKeyParity) {
    struct Case {
        uint32_t parity;
        int32_t time;
        uint32_t shown;
    } cases[] = {{0, 10000, 0}, {0, 60000, 1}, {0, 20000, 0},
                 {1, 10000, 1}, {1, 60000, 0}, {1, 49999, 1}};
    for (uint32_t parity : {0u, 1u}) {
        MdlgenModel file = Boxes(2);
        file.visTracks = {{5, parity, {0, 50000}}};
        file.visLists = {{{0, 1}}};
        ModelInstance* instance = Create(parity ? "parity1" : "parity0", file);
        for (const Case& c : cases) {
            if (c.parity != parity)
                continue;
            instance->m_primary.time = c.time;
            ModelAnimateVisibility(instance);
            EXPECT_EQ(Sub(instance, 1).m_shown, c.shown) << "parity " << parity << " at " << c.time;
            EXPECT_EQ(Sub(instance, 0).m_shown, 1u) << "the other submodel is not in the list";
        }
    }
}

TEST_F(ModelTrackTest, KeylessTrackHidesOnceAndTouchesNothingAfter) {
    MdlgenModel file = Boxes(1);
    file.actionPoints = {{7, {0, 0, 0}, 0}};
    file.lights = {MdlgenLight{}};
    file.visTracks = {{3, 0, {}}};
    file.visLists = {{{3, 0}, {1, 0}}};
    ModelInstance* instance = Create("keyless", file);
    ModelAnimateVisibility(instance);
    EXPECT_EQ(instance->m_actionPoints[0].visible, 0);
    EXPECT_EQ(IGrLightFromHandle(instance->m_lights[0])->m_enabled, 0u);
    instance->m_actionPoints[0].visible = 1;
    ModelAnimateVisibility(instance);
    EXPECT_EQ(instance->m_actionPoints[0].visible, 1) << "no change of wanted state, no touch";
}

// The gate bits and the shown bits share one word: a track gated by its own bit closes its
// gate when it hides, and never shows its objects again.
TEST_F(ModelTrackTest, TrackGatedByItsOwnBitHidesForGood) {
    MdlgenModel file = Boxes(2);
    file.visTracks = {{0, 0, {0, 50000}}};
    file.visLists = {{{0, 1}}};
    ModelInstance* instance = Create("owngate", file);
    instance->m_primary.time = 10000;
    ModelAnimateVisibility(instance);
    EXPECT_EQ(Sub(instance, 1).m_shown, 0u);
    instance->m_primary.time = 60000;
    ModelAnimateVisibility(instance);
    EXPECT_EQ(Sub(instance, 1).m_shown, 0u) << "its gate is its own cleared bit";
}

TEST_F(ModelTrackTest, ObjectsTheInstanceLacksArePassedOver) {
    MdlgenModel file = Boxes(1);
    file.visTracks = {{3, 0, {}}};
    file.visLists = {{{0, 40}, {3, 2}, {2, 0}, {4, 0}, {1, 9}}};
    ModelInstance* instance = Create("lacking", file);
    ModelAnimateVisibility(instance);
    EXPECT_EQ(Sub(instance, 0).m_shown, 1u);
    EXPECT_TRUE(Logged("names a visibility object it does not have"));
}

TEST_F(ModelTrackTest, OpacityChangeRefreshesTheDefaultColourOnce) {
    ModelInstance* instance = Create("refresh", Boxes(2));
    instance->SetOpacity(128);
    instance->SetAppliedOpacity(128);
    instance->m_flags |= MODEL_FLAG_OPACITY_CHANGED;
    ModelAnimateColours(instance);
    // Defaults 0.4, 0.4, 0.5: red 102, green 102, blue 127.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(Sub(instance, i).m_color, 0x8066667Fu) << "submodel " << i;
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_OPACITY_CHANGED);
    GrModelSetSubmodelColor(instance->m_grModel, 0, 0x01020304);
    ModelAnimateColours(instance);
    EXPECT_EQ(Sub(instance, 0).m_color, 0x01020304u) << "refreshed once only";
}

TEST_F(ModelTrackTest, ColourTracksRunOnTheSequenceOrLoopOnTheClock) {
    MdlgenModel file = Boxes(2);
    file.materials.resize(2);
    file.materials[0].animHash = COLOUR_HASH;
    file.materials[1].animHash = COLOUR_HASH;
    file.materials[1].flags = 0x10; // on the primary sequence time
    file.boxes[1].material = 1;
    file.colourTracks = {{COLOUR_HASH, {0, 100000}, {{0, 0, 0, 255}, {200, 100, 50, 255}}}};
    ModelInstance* instance = Create("colour", file);
    ASSERT_TRUE(instance->m_flags & MODEL_FLAG_COLOUR_TRACKS);
    if (ModelGetTime() % 100000 == 0)
        ModelAdvanceTime(0.25f);
    const uint32_t clock = ModelGetTime() % 100000;
    instance->m_primary.time = 50000;
    ModelAnimateColours(instance);
    EXPECT_EQ(Sub(instance, 1).m_color, 0xFF193264u) << "half way by the sequence time";
    const uint32_t onClock = Sub(instance, 0).m_color;
    const uint32_t blue = uint32_t(200.0 * clock / 100000);
    EXPECT_NEAR(double(onClock & 0xFF), double(blue), 1.0) << "the clock, not the sequence";
    EXPECT_EQ(onClock >> 24, 0xFFu);
}

TEST_F(ModelTrackTest, AnimatedConstantsOfEachKindReachTheirSubmodels) {
    MdlgenModel file = Boxes(1);
    file.boxes[0].material = 1; // the binary material after the one layered material
    MdlgenBinaryMaterial binary;
    binary.constants = {11, 12, 13, 14, 0};
    binary.constantFlags = {1, 5, 3, 7, 5}; // vector, colour, scalar, byte; the last unbound
    binary.constantNames = {"mdltrack_v", "mdltrack_c", "mdltrack_s", "mdltrack_b", "mdltrack_n"};
    file.binaryMaterials = {binary};
    file.materialFiles = {u"mdltrack.omat"};
    file.vectorTracks = {{11, {0, 100000}, {{0, 0, 0, 0}, {2, 4, 6, 8}}}};
    file.colourTracks = {{12, {0, 100000}, {{0, 0, 0, 0}, {255, 0, 51, 102}}}};
    file.scalarTracks = {{13, {0, 100000}, {{0, 0, 0, 0}, {3, 0, 0, 0}}}};
    file.byteTracks = {{14, {0, 100000}, {{0, 0, 0, 0}, {255, 0, 0, 0}}}};
    ModelInstance* instance = Create("constants", file);
    instance->m_primary.time = 50000;
    ModelAnimateMaterials(instance);
    struct Case {
        const char* name;
        float value[4];
    } cases[] = {{"mdltrack_v", {1, 2, 3, 4}},
                 {"mdltrack_c", {25.0f / 255, 0, 127.0f / 255, 51.0f / 255}},
                 {"mdltrack_s", {1.5f, 1.5f, 1.5f, 1.5f}},
                 {"mdltrack_b", {127.0f / 255, 127.0f / 255, 127.0f / 255, 127.0f / 255}},
                 {"mdltrack_n", {0, 0, 0, 0}}};
    const CIGrSubmodel& sub = Sub(instance, 0);
    for (const Case& c : cases) {
        const uint32_t id = GrMaterialConstantFind(c.name);
        const GrDrawParam* found = nullptr;
        for (uint32_t p = 0; p < sub.m_params.Count(); ++p)
            if (sub.m_params[p].constantId == id)
                found = &sub.m_params[p];
        ASSERT_TRUE(found) << c.name << " was set on the submodel";
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(std::bit_cast<float>(found->value[k]), c.value[k])
                << c.name << " component " << k;
    }
}

TEST_F(ModelTrackTest, LightAnimationsWithARangeEndOfZeroKeepTheRange) {
    MdlgenModel file = Boxes(1);
    MdlgenLight omni;
    omni.kind = 0; // the file's 0 is an omni light
    omni.rangeStart = 5;
    omni.rangeEnd = 50;
    file.lights = {omni, omni};
    MdlgenLightAnim colour;
    colour.light = 1;
    colour.colourTimes = {0, 1};
    colour.colours = {{{0, 0, 0}}, {{100, 200, 250}}};
    colour.floatTimes[0] = {0, 1};
    colour.floats[0] = {1, 3};
    colour.floatTimes[2] = {0, 1};
    colour.floats[2] = {0, 0}; // range end 0: the range stays
    MdlgenLightAnim range;
    range.light = 2;
    range.floatTimes[1] = {0, 1};
    range.floats[1] = {10, 20};
    range.floatTimes[2] = {0, 1};
    range.floats[2] = {100, 300};
    file.lightAnims = {colour, range};
    ModelInstance* instance = Create("lights", file);
    instance->m_primary.time = 50000;
    ModelAnimateLights(instance);
    const CGrLight* first = IGrLightFromHandle(instance->m_lights[0]);
    const CGrLight* second = IGrLightFromHandle(instance->m_lights[1]);
    EXPECT_FLOAT_EQ(first->m_color[0] / first->m_color[1], 50.0f / 100.0f)
        << "colour bytes truncated half way: 50, 100, 125";
    EXPECT_FLOAT_EQ(first->m_farDist, 50) << "range end 0 leaves the range";
    EXPECT_FLOAT_EQ(second->m_nearDist, 15);
    EXPECT_FLOAT_EQ(second->m_farDist, 200);
}

} // namespace mdltrack_test
