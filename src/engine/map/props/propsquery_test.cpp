/*
 * Checks the ray and altitude queries on props imported from a hand-written chunk body, with the
 * fake operations answering in place of real models. Pillar builds the scene: it sets the
 * cylinders, imports the body, puts the props on the draw list and draws once, which gives them
 * the models that the queries need. The tests then add their own ray, layer or altitude answers;
 * the fake looks these up by model name at the time of the call, so they may be set after the
 * draw.
 */
#include "engine/map/props/propsint.h"
#include "engine/map/props/propstest.h"

#include <gtest/gtest.h>

namespace {

using propstest::At;
using propstest::Body;
using propstest::FakeModels;

const float AREA[4] = {-6144, -6144, 6144, 6144};

// One prop of cylinder radius 10, top 100 and bottom 0 at scale 1, its model drawn once.
struct Pillar : FakeModels {
    // Props stand 100 units apart along x and take the two model names in turn, so prop 0 is p.mdl
    // and prop 1 is q.mdl. The cylinders must be known before the import and draw that may read
    // them.
    explicit Pillar(uint32_t count = 1) {
        cylinders[u"p.mdl"] = {10, 100, 0};
        cylinders[u"q.mdl"] = {10, 100, 0};
        Body body;
        for (uint32_t i = 0; i < count; ++i)
            body.records.push_back(At(100.0f * float(i), 0, 0, 0, uint16_t(i % 2)));
        props = propstest::Import(body, AREA, {u"p.mdl", u"q.mdl"});
        for (IProps::Prop* prop : props->propArray)
            props->drawList.Add(prop);
        DrawAll();
    }
    // The layer is destroyed here, while the FakeModels base is still alive, so handles closed on
    // the way still reach the fake.
    ~Pillar() { PropsDestroy(props); }
    void DrawAll() {
        TArray<HandleRec*> models;
        PropsDraw(props, 0, 0, ++frame, &models, nullptr);
    }
    Props* props = nullptr;
    uint32_t frame = 0;
};

TEST(PropsQuery, CylinderHitsWithinItsHeight) {
    Pillar scene;
    const float east[3] = {1, 0, 0};
    struct Case {
        const char* what;
        float origin[3];
        float distance;
        bool hit;
        float after;
    } cases[] = {
        {"through the middle", {-50, 0, -50}, 100, true, 40},
        {"one unit above the top", {-50, 0, -101}, 100, false, 100},
        {"below the foot", {-50, 0, 1}, 100, false, 100},
        {"too short", {-50, 0, -50}, 30, false, 30},
        {"a distance below 0.1", {-10.02f, 0, -50}, 0.05f, false, 0.05f},
        {"starting inside: the entry lies behind", {0, 0, -50}, 100, true, 10},
    };
    // The pillar covers z -100 to 0 and x -10 to 10. A miss must leave the distance as it was.
    // From the centre the entry is at x -10, behind the start, and its length of 10 is reported
    // without a sign.
    for (const Case& c : cases) {
        float distance = c.distance;
        EXPECT_EQ(PropsIntersectCylinder(scene.props, 0, c.origin, east, &distance), c.hit)
            << c.what;
        EXPECT_NEAR(distance, c.after, 0.5f) << c.what;
    }
}

TEST(PropsQuery, ModelsHitOnlyWhenDrawnInTheLatestPass) {
    Pillar scene;
    scene.rayHits[u"p.mdl"] = 40;
    const float origin[3] = {-50, 0, -50}, east[3] = {1, 0, 0};
    float distance = 100;
    EXPECT_TRUE(PropsIntersectModel(scene.props, 0, origin, east, &distance));
    EXPECT_EQ(distance, 40);
    // With the draw list emptied, the next pass leaves the prop out, so its graphics models belong
    // to the pass before.
    scene.props->drawList.Shrink(0);
    scene.DrawAll();
    distance = 100;
    EXPECT_FALSE(PropsIntersectModel(scene.props, 0, origin, east, &distance))
        << "graphics models of an earlier draw are stale";
}

TEST(PropsQuery, TheNearerLayerWins) {
    Pillar scene(2);
    scene.layerHits[u"p.mdl"] = {80, 2};
    scene.layerHits[u"q.mdl"] = {30, 1};
    const float origin[3] = {-50, 0, -50}, east[3] = {1, 0, 0};
    // Both orders must agree. With p.mdl first, 80 is accepted and then beaten by 30; with q.mdl
    // first, 80 is refused because 30 is already held.
    for (bool reversed : {false, true}) {
        if (reversed)
            std::swap(scene.props->drawList[0], scene.props->drawList[1]);
        float distance = 1000;
        uint32_t prop = 9, layer = 9;
        EXPECT_TRUE(PropsIntersectLayers(scene.props, origin, east, &distance, &prop, &layer));
        EXPECT_EQ(prop, 1u) << reversed;
        EXPECT_EQ(layer, 1u);
        EXPECT_EQ(distance, 30);
    }
    // Both surfaces lie beyond 10, so neither counts, and the outputs must change from 9 to 0.
    float distance = 10;
    uint32_t prop = 9, layer = 9;
    EXPECT_FALSE(PropsIntersectLayers(scene.props, origin, east, &distance, &prop, &layer));
    EXPECT_EQ(prop, 0u);
    EXPECT_EQ(layer, 0u);
}

TEST(PropsQuery, AltitudeOnALayer) {
    Pillar scene;
    scene.altitudes[u"p.mdl"] = 11900; // the surface 100 above the point
    const float point[3] = {0, 0, 0};
    float altitude = 5;
    // Layer 0 must reach the fake as 1, since the fake refuses 0. The answer is 0 - 12000 + 11900
    // = -100.
    EXPECT_TRUE(PropsQueryAltitude(scene.props, 0, 0, point, 5, &altitude));
    EXPECT_EQ(altitude, -100);
    scene.altitudes.clear();
    EXPECT_FALSE(PropsQueryAltitude(scene.props, 0, 0, point, 5, &altitude));

    // Imported but not drawn, so the prop has no model yet.
    Body body;
    body.records = {At(0, 0)};
    Props* undrawn = propstest::Import(body, AREA);
    altitude = 5;
    EXPECT_FALSE(PropsQueryAltitude(undrawn, 0, 0, point, 5, &altitude));
    EXPECT_EQ(altitude, 0) << "a prop without a model has no surface";
    PropsDestroy(undrawn);
}

} // namespace
