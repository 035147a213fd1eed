/*
 * Tests the frame of the current map: the order of its steps, the listener, the view direction,
 * the clear colour and the single render. The fixture creates the default map and installs a
 * tracer that appends each step to a shared vector, which tests empty between phases. Camera moves
 * go through the fixture's helper, and the results are read from the map, the model lists or the
 * visibility debug view. The reflection choice is tested without a map, as it depends on its
 * arguments alone.
 */
#include "engine/map/mapint.h"
#include "engine/map/maptest.h"
#include "engine/map/mapvis.h"

#include "engine/gr/grtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace maptest;

namespace {

std::vector<MapStep> s_steps;

void Record(MapStep step) {
    s_steps.push_back(step);
}

// The default map on a device of the recording back end, its steps traced.
class MapFrame : public ArchiveTestOver<GrRecorded> {
protected:
    void SetUp() override {
        ArchiveTestOver<GrRecorded>::SetUp();
        ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
        s_steps.clear();
        // Installed after the map exists, so the record begins with the test's own calls.
        MapSetStepTrace(Record);
    }
    void TearDown() override {
        // The hook is global, so it is removed before the map goes and cannot reach the next test.
        MapSetStepTrace(nullptr);
        MapDestroyCurrent();
        ArchiveTestOver<GrRecorded>::TearDown();
    }
    // Uses a fixed step of 0.02 seconds and an up vector of negative z, leaving only eye and
    // target to vary.
    MapPoint Update(const MapPoint& eye, const MapPoint& target) {
        MapPoint dir = {};
        MapUpdate(0.02f, eye, target, {0, 0, -1}, &dir);
        return dir;
    }
};

} // namespace

TEST_F(MapFrame, TheUpdateMovesTheLayersInOrderAndTheFirstShowsEverything) {
    Update({0, -1000, -800}, {0, 0, 0});
    // A first frame has eleven steps; the forced visibility and the end of the scene drop out of
    // the second, leaving nine.
    const std::vector<MapStep> first = {
        MapStep::Sound,      MapStep::Environment, MapStep::Shore,   MapStep::Visibility,
        MapStep::AllVisible, MapStep::EndScene,    MapStep::Light,   MapStep::Terrain,
        MapStep::Props,      MapStep::Zones,       MapStep::Listener};
    EXPECT_EQ(s_steps, first);
    EXPECT_TRUE(MapGetCurrent()->updateFlags & MAP_UPDATE_UPDATED);
    s_steps.clear();
    Update({0, -1000, -800}, {0, 0, 0});
    const std::vector<MapStep> later = {
        MapStep::Sound,   MapStep::Environment, MapStep::Shore, MapStep::Visibility, MapStep::Light,
        MapStep::Terrain, MapStep::Props,       MapStep::Zones, MapStep::Listener};
    EXPECT_EQ(s_steps, later) << "visibility is not forced and the scene ends once per map";
}

TEST_F(MapFrame, TheListenerStandsBetweenTargetAndEyeAtMost360FromTheTarget) {
    // The target is the origin, so the listener's length is its distance from the target. The last
    // case sits exactly on the limit, where the listener stays at the eye.
    struct Case {
        float distance;
        uint32_t cinematic;
        float fromTarget;
    } cases[] = {{1000, 0, 360}, {300, 0, 300}, {1000, 1, 1000}, {360, 0, 360}};
    for (const Case& c : cases) {
        MapGetCurrent()->cinematic = c.cinematic;
        Update({0, -c.distance, 0}, {0, 0, 0});
        const MapPoint& l = MapGetCurrent()->listener;
        EXPECT_NEAR(std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z), c.fromTarget,
                    2.0f) // the direction comes from the fast square root
            << c.distance << " cinematic " << c.cinematic;
    }
}

TEST_F(MapFrame, AnUnchangedCameraLeavesTheOverlaysAloneAndAnEyeOnItsTargetKeepsItsDirection) {
    MapPoint dir = Update({5, 5, -50}, {5, 5, -50});
    EXPECT_EQ(dir.x, 0.0f);
    EXPECT_EQ(dir.y, 1.0f) << "before any direction: (0, 1, 0)";
    dir = Update({0, 0, -100}, {100, 0, -100});
    EXPECT_NEAR(dir.x, 1.0f, 0.01f);
    dir = Update({7, 7, 7}, {7, 7, 7});
    EXPECT_NEAR(dir.x, 1.0f, 0.01f) << "the last direction is kept";
    EXPECT_TRUE(std::isfinite(dir.y) && std::isfinite(dir.z));
    Map* map = MapGetCurrent();
    // Lowered by hand, because MapUpdate only raises it.
    map->overlayCameraMoved = false;
    Update({7, 7, 7}, {7, 7, 7});
    EXPECT_FALSE(map->overlayCameraMoved);
    Update({7, 7, 8}, {7, 7, 7});
    EXPECT_TRUE(map->overlayCameraMoved);
}

TEST_F(MapFrame, DrawingAsksForAClearColourWithTheClearFlag) {
    Update({0, -1000, -800}, {0, 0, 0});
    TArray<HandleRec*> models;
    // Starts at 7, a value MapDraw does not write, so the check fails if clear is left untouched.
    uint32_t clear = 7, color = 0;
    MapDraw(0, &models, nullptr, &clear, &color);
    Map* map = MapGetCurrent();
    EXPECT_EQ(clear, (map->layerMask & MAP_LAYER_REFLECTION) ? 1u : 0u);
    if (clear) {
        EXPECT_EQ(color, 0xFF608080u) << "the haze colour, opaque";
    }
    // The death checks run in a child process, so the map here survives them. The bars are escaped
    // because the pattern is a regular expression.
    EXPECT_DEATH(MapDraw(0, &models, nullptr, &clear, nullptr), "!clear \\|\\| clearColor");
    EXPECT_DEATH(MapDraw(0, nullptr, nullptr, nullptr, nullptr), "models");
    s_steps.clear();
    MapDrawReflection(0, 0, nullptr);
    EXPECT_TRUE(s_steps.empty()) << "the built-in environment reflects nothing";
}

TEST_F(MapFrame, RenderOnceLeavesTheGamesCameraInPlace) {
    // The game's camera has x at 10 and the single render uses 500, so a camera left behind would
    // show.
    Update({10, -1000, -800}, {10, 0, 0});
    MapRenderOnce({500, 500, -3000}, {0, 0, 0}, {0, 0, -1}, nullptr);
    Map* map = MapGetCurrent();
    EXPECT_EQ(map->lastEye.x, 10.0f);
    EXPECT_EQ(map->lastEye.y, -1000.0f);
    EXPECT_EQ(map->lastTarget.x, 10.0f);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_TRUE(map->updateFlags & MAP_UPDATE_UPDATED);
}

TEST(MapReflection, EachPreferenceStepAddsToWhatTheWaterAsksFor) {
    // The flags are bits: 1 models, 2 props and zones, 4 terrain; 7 asks for all three.
    constexpr uint32_t MODELS = MAP_REFLECT_CALLER_MODELS, OBJECTS = MAP_REFLECT_PROPS_ZONES,
                       TERRAIN = MAP_REFLECT_TERRAIN;
    struct Case {
        uint32_t preference, flags, content;
    } cases[] = {
        {0, 7, 0},       // the sky only
        {1, 7, TERRAIN}, // the terrain where asked
        {1, 3, 0},       // models and objects not yet
        {2, 1, MODELS},  // the environment's choice
        {2, 6, OBJECTS | TERRAIN},
        {2, 0, 0},
        {3, 0, MODELS | OBJECTS | TERRAIN}, // everything, whatever the flags
        {3, 5, MODELS | OBJECTS | TERRAIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapReflectionContent(c.preference, c.flags), c.content)
            << "preference " << c.preference << ", flags " << c.flags;
}

TEST_F(MapFrame, TheVisibilityDebugViewJoinsTheDrawListOnlyWithItsPreference) {
    TArray<HandleRec*> models;
    Update({0, -1000, -800}, {0, 0, 0});
    MapDraw(0.02f, &models, nullptr, nullptr, nullptr);
    EXPECT_EQ(MapVisDebugImageModel(), nullptr) << "preference 0 off: no debug view";
    MapSetPref(MAP_PREF_VISIBILITY_DEBUG, 1);
    Update({0, -1000, -800}, {0, 0, 0});
    HandleRec* image = MapVisDebugImageModel();
    ASSERT_NE(image, nullptr);
    Update({0, -1000, -800}, {0, 0, 0});
    EXPECT_EQ(MapVisDebugImageModel(), image) << "later updates keep the quad";
    // MapDraw appends, so the list is emptied to hold a single frame when counted.
    models.Shrink(0);
    MapDraw(0.02f, &models, nullptr, nullptr, nullptr);
    ASSERT_GE(models.Count(), 2u);
    EXPECT_EQ(models[models.Count() - 1], image) << "the image is drawn last";
    MapSetPref(MAP_PREF_VISIBILITY_DEBUG, 0);
    uint32_t before = models.Count();
    models.Shrink(0);
    MapDraw(0.02f, &models, nullptr, nullptr, nullptr);
    // The camera has not moved between the two draws, so the counts differ only by the debug
    // models, one for the lines and one for the image.
    EXPECT_EQ(models.Count(), before - 2) << "the lines and the image leave with the preference";
    MapDestroyCurrent();
    EXPECT_EQ(MapVisDebugImageModel(), nullptr) << "destroying the map releases the debug view";
    // TearDown destroys the current map, so there has to be one again.
    ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
}
