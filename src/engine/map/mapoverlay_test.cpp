// Overlays: their shapes and parameters, the layers' animation, and the draw on a map: built
// only when changed or when the camera moved, coloured without a rebuild, hidden, and laid on
// a prop's walkable layer.
#include "engine/map/mapoverlay.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/map/mapint.h"
#include "engine/map/mappropstest.h"
#include "engine/map/maptest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The test creates no map. The setters store their values on the overlay and mark it, so their
// effect can be read straight from the object behind the handle.
TEST(MapOverlay, ShapesPlacesAndLayersAsSet) {
    HMapOverlay ring = MapOverlayCreateRadius(0.3f, 2, nullptr, nullptr);
    MapOverlay* o = MapOverlayFromHandle(ring);
    EXPECT_EQ(o->radius, 1.0f) << "a circle is at least 1 unit";
    EXPECT_EQ(o->flags, MAP_OVERLAY_RADIUS_FORM) << "not dirty at creation";
    EXPECT_EQ(o->texScaleX, 0.5f);
    EXPECT_EQ(o->layers[1].params[MAP_OVERLAY_SPIN_RATE], 0.7853982f) << "spin default";
    EXPECT_EQ(o->material, nullptr) << "layers without textures make no material";

    const MapPos at = {10, 20, 1, 0};
    const float dir[2] = {0, 1};
    MapOverlaySetPosition(ring, at, dir);
    EXPECT_TRUE(o->flags & MAP_OVERLAY_DIRTY);
    // No draw runs here to take the mark away, so it is cleared by hand. The next call differs
    // from the first only in the position's fourth member, 5 against 0, and must not mark the
    // overlay again.
    o->flags &= ~MAP_OVERLAY_DIRTY;
    MapOverlaySetPosition(ring, {10, 20, 1, 5}, dir);
    EXPECT_FALSE(o->flags & MAP_OVERLAY_DIRTY) << "the same place again changes nothing";

    // The sides are 6 and 8, so the diagonal is 10 and the radius 5. Setting a rectangle also
    // takes a circle out of its radius form, and the vertical texture scale becomes 1 / 8 with its
    // sign turned.
    const float rect[4] = {-3, -4, 3, 4};
    MapOverlaySetRect(ring, rect);
    EXPECT_EQ(o->radius, 5.0f) << "half the diagonal";
    EXPECT_FALSE(o->flags & MAP_OVERLAY_RADIUS_FORM);
    EXPECT_EQ(o->texScaleY, -0.125f);
    // The stored factor is the reciprocal of the scale: 1 / 0.5 = 2.
    MapOverlaySetScale(ring, 0.5f);
    EXPECT_EQ(o->texScale, 2.0f);

    // An entry holds layer, parameter and value, so one call can reach several layers, here layer
    // 1 before layer 0.
    const MapOverlayParam params[2] = {{1, 3, 0.25f}, {0, 0, 0.9f}};
    MapOverlaySetParams(ring, 2, params);
    EXPECT_EQ(o->layers[1].params[3], 0.25f);
    EXPECT_EQ(o->layers[0].params[0], 0.9f);
    const uint8_t green[4] = {0, 255, 0, 96};
    MapOverlaySetColor(ring, green);
    EXPECT_EQ(o->color[3], 96);
    EXPECT_EQ(MapOverlayGetLayerTexture(ring, 0), nullptr) << "no texture was given";
    HandleClose(ring);

    // x spans only 0.2 and is stretched from its lower edge, from 5 to 6. y spans 4 and stays as
    // given.
    const float thin[4] = {5, 5, 5.2f, 9};
    HMapOverlay mark = MapOverlayCreateRect(thin, 1, nullptr, nullptr);
    o = MapOverlayFromHandle(mark);
    EXPECT_EQ(o->x1, 6.0f) << "widened to one unit";
    EXPECT_EQ(o->y1, 9.0f);
    EXPECT_EQ(o->flags, 0u);
    HandleClose(mark);
}

// EXPECT_DEATH runs its statement in a child process, so a call that dies there changes nothing in
// the overlay held here. Each step starts from the parameters left by the last call made outside
// EXPECT_DEATH.
TEST(MapOverlayDeathTest, ParametersOutsideTheLayersOrOutOfStepAreProgrammingErrors) {
    const uint32_t pulsing[2] = {MAP_OVERLAY_LAYER_PULSE, MAP_OVERLAY_LAYER_PULSE};
    HMapOverlay ring = MapOverlayCreateRadius(4, 2, nullptr, pulsing);
    // With two layers, 2 is the first index out of range. MAP_OVERLAY_PARAMS below is likewise one
    // past the last parameter.
    const MapOverlayParam layer[1] = {{2, 0, 1}};
    EXPECT_DEATH(MapOverlaySetParams(ring, 1, layer), "ptr->layerIndex < m_layerArray.Count()");
    const MapOverlayParam param[1] = {{0, MAP_OVERLAY_PARAMS, 1}};
    EXPECT_DEATH(MapOverlaySetParams(ring, 1, param), "ptr->param < MAP_OVERLAY_PARAMS");
    // This would take layer 0 to rate 3 while layer 1 keeps its default of 0.5.
    const MapOverlayParam rates[1] = {{0, MAP_OVERLAY_PULSE_RATE, 3}};
    EXPECT_DEATH(MapOverlaySetParams(ring, 1, rates), "validated")
        << "two pulsing layers at different rates";
    // Here both layers reach 3 in one call, and it passes: the rates are compared for the batch as
    // a whole, not after each entry. Changing a shared rate therefore takes a single call that
    // names each pulsing layer.
    const MapOverlayParam both[2] = {{0, MAP_OVERLAY_PULSE_RATE, 3},
                                     {1, MAP_OVERLAY_PULSE_RATE, 3}};
    MapOverlaySetParams(ring, 2, both);
    const MapOverlayParam deep[1] = {{0, MAP_OVERLAY_SIZE_DEPTH, 2}};
    MapOverlaySetParams(ring, 1, deep); // no size pulse on the layer: not checked
    // Both depths go to 0 together, so the layers still agree with each other and the depth itself
    // is what gets refused.
    const MapOverlayParam flat[2] = {{0, MAP_OVERLAY_PULSE_DEPTH, 0},
                                     {1, MAP_OVERLAY_PULSE_DEPTH, 0}};
    EXPECT_DEATH(MapOverlaySetParams(ring, 2, flat), "validated") << "depth 0";
    EXPECT_DEATH(MapOverlaySetScale(ring, 1.5f), "scale <= 1.0f");
    HandleClose(ring);
}

// MapOverlayAnimate takes the time as an argument and the overlay as const, so the cases can jump
// about in time without a draw or a map's clock.
TEST(MapOverlay, LayersPulseSpinAndGrowWithTheClock) {
    const uint32_t flags[3] = {MAP_OVERLAY_LAYER_PULSE, MAP_OVERLAY_LAYER_SPIN,
                               MAP_OVERLAY_LAYER_SIZE_PULSE};
    HMapOverlay ring = MapOverlayCreateRadius(10, 3, nullptr, flags);
    MapOverlay* o = MapOverlayFromHandle(ring);
    const float dir[2] = {0.6f, 0.8f};
    MapOverlaySetPosition(ring, {0, 0, 0, 0}, dir);
    MapOverlaySetAlpha(ring, 200);
    // The alphas fit 200 * (1 - depth * wave), rounded, with wave = (1 + cos(2 * pi * rate * t)) /
    // 2. At 0.25 s the cosine is 0.7071, which gives 200 * 0.5732 = 114.6, so 115; at 1 s it is -1
    // and the full 200 shows. The growth fits 1 / (1 - depth * wave): 1 / 0.9 at the top of the
    // wave and 1 at its bottom, which rate 2 reaches at 0.25 s.
    struct Case {
        double time;
        uint8_t alpha;   // layer 0: depth 0.5, rate 0.5
        float spinAngle; // layer 1: pi / 4 per second
        float growth;    // layer 2: depth 0.1, rate 2
    } cases[] = {
        {0, 100, 0, 2 / 1.8f}, // the waves start at their top
        {1, 200, 0.7853982f, 2 / 1.8f},
        {0.5, 150, 0.3926991f, 2 / 1.8f},
        {0.25, 115, 0.1963495f, 1},
    };
    for (const Case& c : cases) {
        const MapOverlayLayerFrame pulse = MapOverlayAnimate(*o, 0, c.time);
        // Expected at 1 s too, where the wave's alpha equals the colour's own 200: the flag
        // follows the layer's pulse, not a comparison of the two values.
        EXPECT_TRUE(pulse.pulsed);
        EXPECT_EQ(pulse.alpha, c.alpha) << c.time;
        EXPECT_EQ(pulse.c, 0.6f) << "no spin: the overlay's direction";
        // A spinning layer turns from angle 0 and takes no account of the overlay's direction: at
        // time 0 its cosine is 1, not 0.6.
        const MapOverlayLayerFrame spin = MapOverlayAnimate(*o, 1, c.time);
        EXPECT_FALSE(spin.pulsed);
        EXPECT_NEAR(spin.c, std::cos(c.spinAngle), 1e-6f) << c.time;
        EXPECT_NEAR(spin.s, std::sin(c.spinAngle), 1e-6f) << c.time;
        EXPECT_EQ(spin.scaleX, 0.05f) << "0.5 / r";
        // Both axes grow by the same factor, 0.05 / 0.9 = 0.0556 at the top of the wave, so the
        // texture keeps its proportions.
        const MapOverlayLayerFrame grow = MapOverlayAnimate(*o, 2, c.time);
        EXPECT_NEAR(grow.scaleX, 0.05f * c.growth, 1e-6f) << c.time;
        EXPECT_NEAR(grow.scaleY, 0.05f * c.growth, 1e-6f) << c.time;
    }
    HandleClose(ring);
}

// A flat map on the recording device, its camera above the middle.
class MapOverlayDraw : public maptest::ArchiveTestOver<GrRecorded> {
protected:
    void SetUp() override {
        ArchiveTestOver<GrRecorded>::SetUp();
        ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
        MapGetRect(rect);
        texture = GrTextureCreateColor(0xFF808080);
        // The camera is placed from the map's rectangle, so rect has to be filled before this
        // call.
        Update();
    }
    // A test must close its overlays before this runs, because destroying the map asserts that its
    // overlay list is empty.
    void TearDown() override {
        HandleCloseIfOpen(texture);
        MapDestroyCurrent();
        ArchiveTestOver<GrRecorded>::TearDown();
    }
    // dx shifts the eye and the target together, so the camera slides sideways without turning. z
    // grows downward, which puts an eye at -800 above its target at 0.
    void Update(float dx = 0) {
        MapPoint dir = {};
        const float x = (rect[0] + rect[2]) / 2 + dx, y = (rect[1] + rect[3]) / 2;
        MapUpdate(0.02f, {x, y - 1000, -800}, {x, y, 0}, {0, 0, -1}, &dir);
    }
    // Runs a whole map draw and copies the appended handles out, so they can be searched after the
    // array is gone. The two other outputs are dropped.
    std::vector<HandleRec*> Draw(float seconds = 0.02f) {
        TArray<HandleRec*> models;
        uint32_t clear = 0, color = 0;
        MapDraw(seconds, &models, nullptr, &clear, &color);
        return std::vector<HandleRec*>(models.begin(), models.end());
    }
    // An overlay that was never built has a null model, which must count as not drawn.
    static bool Holds(const std::vector<HandleRec*>& models, HandleRec* model) {
        return model && std::find(models.begin(), models.end(), model) != models.end();
    }
    // Creation leaves a circle unmarked; it is the position that marks it, so the next draw builds
    // it. The layer keeps its own duplicate of the texture, and the fixture still closes its
    // handle.
    HMapOverlay Ring(const MapPos& at) {
        HMapOverlay ring = MapOverlayCreateRadius(40, 1, &texture, nullptr);
        const float dir[2] = {1, 0};
        MapOverlaySetPosition(ring, at, dir);
        return ring;
    }
    MapPos Middle() const { return {(rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2, 0, 0}; }

    float rect[4] = {};
    HandleRec* texture = nullptr;
};

// The model's handle staying the same stands for no rebuild, and a changed geomKey stands for
// other ground.
TEST_F(MapOverlayDraw, AnOverlayIsBuiltOnceAndColouredWithoutARebuild) {
    HMapOverlay ring = Ring(Middle());
    MapOverlay* o = MapOverlayFromHandle(ring);
    ASSERT_NE(o->material, nullptr);
    std::vector<HandleRec*> models = Draw();
    ASSERT_TRUE(Holds(models, o->model)) << "the ground under the ring";
    EXPECT_FALSE(o->flags & MAP_OVERLAY_DIRTY);
    HandleRec* built = o->model;
    const uint32_t key = o->geomKey;
    EXPECT_NE(key, 0u);

    // The bytes are red, green, blue and alpha, while the model's word has alpha on top: 128
    // becomes the leading 0x80. It is checked before the next draw, so the setter itself must have
    // passed it on.
    const uint8_t red[4] = {255, 0, 0, 128};
    MapOverlaySetColor(ring, red);
    EXPECT_EQ(IGrModelFromHandle(o->model)->m_submodel[0].m_color, 0x80FF0000u)
        << "the colour reaches the model at once";
    models = Draw();
    EXPECT_EQ(o->model, built) << "nothing changed: no rebuild";

    MapOverlaySetAlpha(ring, 0);
    models = Draw();
    EXPECT_FALSE(Holds(models, o->model)) << "alpha 0 is not drawn";
    // Alpha is restored first, so being hidden is the only cause left for the model's absence.
    MapOverlaySetAlpha(ring, 255);
    MapOverlayHide(ring);
    const float east[2] = {1, 0};
    // The move marks the overlay while it is hidden. The mark has to outlive the draw, or showing
    // the overlay again would bring back the geometry of the old place.
    MapOverlaySetPosition(ring, {Middle().x + 500, Middle().y, 0, 0}, east);
    models = Draw();
    EXPECT_FALSE(Holds(models, o->model)) << "hidden";
    EXPECT_TRUE(o->flags & MAP_OVERLAY_DIRTY) << "a hidden overlay is not rebuilt";
    MapOverlayShow(ring);
    models = Draw();
    EXPECT_TRUE(Holds(models, o->model)) << "shown again, rebuilt where it went";
    EXPECT_NE(o->geomKey, key) << "moved: other ground";

    HandleClose(ring);
    EXPECT_EQ(MapGetCurrent()->overlays->list.Head(), nullptr) << "closing leaves the list";
    // A whole second is passed, which would show in the clock if the draw added it with the list
    // empty.
    Draw(1);
    EXPECT_EQ(MapGetCurrent()->overlays->time, 0.0) << "no overlays: the clock restarts";
}

TEST_F(MapOverlayDraw, TheCameraMovingRebuildsAndRectanglesTurnWithTheirDirection) {
    // This rect hides the fixture's, but Middle() still reads the map's. The bar is 200 by 20, so
    // a quarter turn about the same centre covers different ground.
    const float rect[4] = {-100, -10, 100, 10};
    HMapOverlay bar = MapOverlayCreateRect(rect, 1, &texture, nullptr);
    MapOverlay* o = MapOverlayFromHandle(bar);
    const float east[2] = {1, 0}, north[2] = {0, 1};
    MapOverlaySetPosition(bar, Middle(), east);
    Draw();
    ASSERT_NE(o->model, nullptr);
    const uint32_t eastKey = o->geomKey;
    MapOverlaySetPosition(bar, Middle(), north);
    Draw();
    EXPECT_NE(o->geomKey, eastKey) << "turned: other ground under it";
    // The two draws before took the default step, so the clock stands at 0.02 + 0.02 + 0.5 = 0.54.
    Draw(0.5f);
    EXPECT_NEAR(MapGetCurrent()->overlays->time, 0.54, 1e-6) << "the clock runs with overlays";
    Update(3000);
    EXPECT_TRUE(MapGetCurrent()->overlayCameraMoved);
    Draw();
    EXPECT_FALSE(MapGetCurrent()->overlayCameraMoved) << "the draw takes the camera's move";
    HandleClose(bar);
}

TEST_F(MapOverlayDraw, AnOverlayOnAPropPlaneTakesThePropsLayer) {
    propstest::FakeModels fake;
    fake.cylinders[u"bridge.mdl"] = {50, 100, 0};
    propstest::Body body;
    // The two props stand 300 apart, and the ring goes to the second, which is prop 1 counted from
    // 0.
    body.records.push_back(propstest::At(Middle().x, Middle().y));
    body.records.push_back(propstest::At(Middle().x + 300, Middle().y));
    Map* map = MapGetCurrent();
    maptest::PutFakeProps(map, body, {u"bridge.mdl"},
                          "map\nband 0 100\ntrap 0 100 0 100\nmap\nband 0 100\n"
                          "trap 0 100 0 100\nmap\nband 0 100\ntrap 0 100 0 100\nprop 0 1 1\n");

    HMapOverlay ring = Ring({Middle().x + 300, Middle().y, 2, 0});
    fake.altitudes[u"bridge.mdl"] = 11000;
    TArray<HandleRec*> models; // the overlays' draw alone: the fake props make no graphics models
    MapOverlaysDraw(map, 0.02f, &models);
    ASSERT_EQ(fake.geometryQueries.size(), 1u);
    const propstest::FakeGeometryQuery& q = fake.geometryQueries[0];
    EXPECT_EQ(q.layer, 2u) << "plane 2 is prop 1's second layer, 1-based";
    EXPECT_EQ(q.radius, 40.0f);
    float z = 0;
    // Asked with the ring's own radius of 40 and compared exactly: the draw must use the altitude
    // this query gives for the same place and plane.
    MapQueryAltitude({Middle().x + 300, Middle().y, 2, 0}, 40, &z, nullptr);
    EXPECT_EQ(q.centre[2], z) << "at the altitude of the plane";
    EXPECT_EQ(MapOverlayFromHandle(ring)->model, nullptr) << "the fake gives no geometry";
    HandleClose(ring);
    // The fake models and the body are locals, gone before TearDown runs, so the map that uses
    // them is destroyed while they still exist. The ring is closed first, as the list must be
    // empty.
    MapDestroyCurrent();
}

// The assertion fires in the child process only. Here the map and the ring are both still alive,
// so the ring is closed and TearDown can then destroy the map.
TEST_F(MapOverlayDraw, AnOverlayLeftOpenWhenItsMapGoesIsAProgrammingError) {
    HMapOverlay ring = Ring(Middle());
    EXPECT_DEATH(MapDestroyCurrent(), "!m_list.Head\\(\\)");
    HandleClose(ring);
}

} // namespace
