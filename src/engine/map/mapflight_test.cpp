// The demo map flown headless with every layer: each layer's models reach the draw lists, two
// flights give the same frames, and the path view lays the walkable ground over the picture.
#include "engine/map/maptest.h"

#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/water/waterapi.h"
#include "engine/map/zones/zonesint.h"
#include "mapgendemo.h"
#include "mapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace maptest;

namespace {

constexpr uint32_t MAP_ID = 0x6401;
constexpr uint32_t DRY_MAP_ID = 0x6400;
constexpr uint32_t FIRST_FILE = 0x6402;
constexpr uint32_t SIDE = 96;

// What the layers without models of their own held while the map flew.
struct Seen {
    size_t clusters = 0, zoneProps = 0, litClusters = 0;
    bool shore = false, sound = false, light = false, path = false, pathView = false;
    uint32_t locations[2] = {};
    bool collision = false;
};

void Observe(uint32_t, void* context) {
    Seen* seen = static_cast<Seen*>(context);
    Map* map = MapGetCurrent();
    if (map->zones) {
        seen->clusters += map->zones->map.drawClusters[0].size(); // of the main pass
        for (const ZoneCluster* cluster : map->zones->map.drawClusters[0])
            seen->litClusters += (cluster->flags & CLUSTER_FLAG_MULTITEXTURED) != 0;
        seen->zoneProps += map->zones->map.drawProps[0].size();
    }
    seen->shore = map->shore != nullptr;
    seen->sound = map->sound != nullptr;
    seen->light = map->light && map->light->records.Count() == 2;
    seen->path = map->path && PathGetMapCount(map->path) > 0;
    seen->pathView = map->pathView == 1;
    for (uint32_t kind = 0; kind < 2; ++kind)
        seen->locations[kind] = MapGetLocationCount(kind);
    seen->collision = map->collision != nullptr;
}

void TogglePathView(void*) {
    MapTogglePathView();
}

class MapFlight : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        setenv("HV_HEADLESS", "1", 1);
        const mapgen::DemoFiles files = mapgen::DemoFileIds(FIRST_FILE);
        mapgen::Output out;
        ASSERT_TRUE(mapgen::Build(mapgen::DemoMap(files), &out));
        WriteStream(MAP_ID, 0, out.container);
        // The same map with its water hidden (both colours' alphas 0): what the water covers.
        mapgen::Description dry = mapgen::DemoMap(files);
        for (mapgen::EnvLook& look : dry.environments)
            look.waterColor1[3] = look.waterColor2[3] = 0;
        mapgen::Output dryOut;
        ASSERT_TRUE(mapgen::Build(dry, &dryOut));
        WriteStream(DRY_MAP_ID, 0, dryOut.container);
        for (const auto& [id, bytes] : mapgen::DemoMapFiles(files))
            WriteStream(id, 0, bytes);
    }
    MapshotFlight Fly(const std::vector<MapshotCamera>& cameras, MapshotFlyOptions options,
                      uint32_t map = MAP_ID) {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(map, name);
        MapshotFlight flight;
        std::string error;
        EXPECT_TRUE(MapshotFly(name, cameras, SIDE, SIDE, options, &flight, &error)) << error;
        return flight;
    }
};

// Low over the meadow northwards, from the shore to the huts, looking ahead and down.
std::vector<MapshotCamera> Route() {
    std::vector<MapshotCamera> cameras;
    for (int step = 0; step < 12; ++step) {
        const float y = -4200.0f + 650.0f * float(step);
        const float eye[3] = {-1500, y, -1100}, target[3] = {-1500, y + 1200, -200};
        cameras.push_back(MapshotCameraAt(eye, target));
    }
    return cameras;
}

// Where two flights first differ, by the models each layer drew and, when asked, the
// pictures; "" when they agree.
std::string Compare(const MapshotFlight& a, const MapshotFlight& b, bool pictures) {
    if (a.frames.size() != b.frames.size() || a.settleFrames != b.settleFrames)
        return "different frame counts";
    for (size_t f = 0; f < a.frames.size(); ++f) {
        for (uint32_t l = 0; l < MAPSHOT_LAYERS; ++l)
            if (a.frames[f].layerModels[l] != b.frames[f].layerModels[l])
                return "frame " + std::to_string(f) + ": layer " + std::to_string(l) +
                       " drew a different number of models";
        if (pictures && a.frames[f].pixels != b.frames[f].pixels)
            return "frame " + std::to_string(f) + ": the pictures differ";
    }
    return "";
}

} // namespace

TEST_F(MapFlight, EveryLayerDrawsAndTwoFlightsGiveTheSameFrames) {
    Seen seen;
    MapshotFlyOptions options;
    options.observe = Observe;
    options.context = &seen;
    const MapshotFlight first = Fly(Route(), options);
    ASSERT_EQ(first.frames.size(), 12u);
    uint32_t drawn[MAPSHOT_LAYERS] = {};
    for (const MapshotFrame& frame : first.frames)
        for (uint32_t l = 0; l < MAPSHOT_LAYERS; ++l)
            drawn[l] += frame.layerModels[l];
    EXPECT_GT(drawn[MAPSHOT_TERRAIN], 0u) << "terrain chunks";
    EXPECT_GT(drawn[MAPSHOT_PROPS], 0u) << "the huts";
    EXPECT_GT(drawn[MAPSHOT_ZONES], 0u) << "zone models and ground cover";
    EXPECT_GT(drawn[MAPSHOT_SHORE], 0u) << "surf strips near the camera";
    EXPECT_GT(drawn[MAPSHOT_SKY], 0u) << "the sky dome";
    EXPECT_GT(seen.clusters, 0u) << "ground-cover clusters drawn";
    EXPECT_EQ(seen.litClusters, 0u)
        << "a device without pixel programs draws the cover in its one-texture material";
    EXPECT_GT(seen.zoneProps, 0u) << "bushes and rocks drawn";
    EXPECT_TRUE(seen.shore && seen.sound && seen.light && seen.path);
    EXPECT_EQ(seen.locations[0], 2u);
    EXPECT_EQ(seen.locations[1], 1u);
    EXPECT_TRUE(seen.collision) << "the fence's layer (its outlines serve the expansion only)";
    if (const char* dump = std::getenv("HV_MAPFLIGHT_DUMP")) {
        MapshotResult shot;
        shot.width = shot.height = SIDE;
        shot.pixels = first.frames[6].pixels;
        MapshotWritePng(dump, shot);
    }

    const MapshotFlight second = Fly(Route(), MapshotFlyOptions());
    EXPECT_EQ(Compare(first, second, true), "") << "a second flight in the same process";
}

namespace {

void TogglePathViewTwice(void*) {
    MapTogglePathView();
    MapTogglePathView();
}

} // namespace

TEST_F(MapFlight, ThePathViewLaysTheWalkableGroundOverTheMap) {
    MapshotCamera above;
    above.eye[2] = -4500; // under the haze, which starts at 5000
    above.target[1] = 0;
    above.target[2] = 0;
    const MapshotFlight plain = Fly({above}, MapshotFlyOptions());
    Seen seen;
    MapshotFlyOptions options;
    options.prepare = TogglePathView;
    options.observe = Observe;
    options.context = &seen;
    const MapshotFlight viewed = Fly({above}, options);
    ASSERT_EQ(plain.frames.size(), 1u);
    ASSERT_EQ(viewed.frames.size(), 1u);
    EXPECT_TRUE(seen.path && seen.pathView);
    const std::vector<uint32_t>& a = plain.frames[0].pixels;
    const std::vector<uint32_t>& b = viewed.frames[0].pixels;
    ASSERT_EQ(a.size(), b.size());
    size_t changed = 0;
    for (size_t i = 0; i < a.size(); ++i)
        changed += a[i] != b[i];
    EXPECT_GT(changed, a.size() / 4) << "the walkable ground is shown in place of the tiles";

    options.prepare = TogglePathViewTwice;
    const MapshotFlight back = Fly({above}, options);
    EXPECT_FALSE(seen.pathView);
    EXPECT_EQ(Compare(plain, back, true), "") << "toggled twice: the plain picture again";
}

// The start stands on level ground: the map's own altitude query, asked while the map flies,
// answers one height all over the promised radius, while the hills rise and fall beyond it.
struct Ground {
    float level = 0;
    unsigned probes = 0, off = 0;
    float lowest = 0, highest = 0;
};

void ProbeGround(uint32_t, void* context) {
    Ground* ground = static_cast<Ground*>(context);
    const float start[2] = {mapgen::DEMO_START_X, mapgen::DEMO_START_Y};
    ground->level = MapGetTerrainAltitude(start, 0);
    ground->lowest = ground->highest = ground->level;
    for (int k = 0; k < 16; ++k) {
        const float angle = float(k) * 3.14159265f / 8;
        const float c = std::cos(angle), s = std::sin(angle);
        for (float r = 50; r <= mapgen::DEMO_FLAT_RADIUS; r += 50) {
            const float at[2] = {start[0] + r * c, start[1] + r * s};
            ++ground->probes;
            ground->off += MapGetTerrainAltitude(at, 0) != ground->level;
        }
        const float far[2] = {start[0] + 3000 * c, start[1] + 3000 * s};
        ground->lowest = std::min(ground->lowest, MapGetTerrainAltitude(far, 0));
        ground->highest = std::max(ground->highest, MapGetTerrainAltitude(far, 0));
    }
}

TEST_F(MapFlight, TheStartStandsOnLevelGround) {
    Ground ground;
    MapshotFlyOptions options;
    options.observe = ProbeGround;
    options.context = &ground;
    const float eye[3] = {0, -1500, -1500}, target[3] = {0, 0, 0};
    Fly({MapshotCameraAt(eye, target)}, options);
    ASSERT_GT(ground.probes, 0u) << "the flight observed nothing";
    EXPECT_EQ(ground.off, 0u) << "of " << ground.probes << " points within the radius are not at "
                              << ground.level;
    EXPECT_GT(ground.highest - ground.lowest, 10.0f) << "the hills beyond the patch are gone";
}

// The lake lies where the map puts it: its floor below the water, the ground around it above,
// and the water layer draws its model while the camera looks at it.
struct Lake {
    float floor = 0, shore = 0, level = 0;
};

void ProbeLake(uint32_t, void* context) {
    Lake* lake = static_cast<Lake*>(context);
    const float centre[2] = {mapgen::DEMO_LAKE_X, mapgen::DEMO_LAKE_Y};
    const float shore[2] = {mapgen::DEMO_LAKE_X - 2000, mapgen::DEMO_LAKE_Y};
    lake->floor = MapGetTerrainAltitude(centre, 0); // z, down positive
    lake->shore = MapGetTerrainAltitude(shore, 0);
    lake->level = MapWaterGetLevel(MapGetCurrent()->water);
}

TEST_F(MapFlight, TheLakeLiesInItsDipUnderTheWater) {
    Lake lake;
    MapshotFlyOptions options;
    options.observe = ProbeLake;
    options.context = &lake;
    const float eye[3] = {mapgen::DEMO_LAKE_X, mapgen::DEMO_LAKE_Y - 900, -1200};
    const float target[3] = {mapgen::DEMO_LAKE_X, mapgen::DEMO_LAKE_Y, -mapgen::DEMO_WATER_LEVEL};
    const MapshotFlight flight = Fly({MapshotCameraAt(eye, target)}, options);
    ASSERT_EQ(flight.frames.size(), 1u);
    EXPECT_EQ(lake.floor, -mapgen::DEMO_LAKE_FLOOR);
    EXPECT_NEAR(lake.level, -mapgen::DEMO_WATER_LEVEL, 4) << "the waves move it a little";
    EXPECT_LT(lake.shore, lake.level) << "the ground beyond the dip stands above the water";
    EXPECT_EQ(flight.frames[0].layerModels[MAPSHOT_WATER], 1u);
}

// The lake, seen from above its shore, mirrors the sky in the water's absorption colour, laid
// over what lies under the water by the absorption alpha; the pattern (black unless named) is
// laid over that by the pattern colour's alpha. A device without pixel programs draws the
// reflecting technique's two passes of fixed stages, after the ground they cover.
TEST_F(MapFlight, TheLakeMirrorsTheSkyInTheWatersColour) {
    const float eye[3] = {mapgen::DEMO_LAKE_X, mapgen::DEMO_LAKE_Y - 900, -1200};
    const float target[3] = {mapgen::DEMO_LAKE_X, mapgen::DEMO_LAKE_Y, -mapgen::DEMO_WATER_LEVEL};
    const MapshotFlight flight = Fly({MapshotCameraAt(eye, target)}, MapshotFlyOptions());
    const MapshotFlight dry = Fly({MapshotCameraAt(eye, target)}, MapshotFlyOptions(), DRY_MAP_ID);
    ASSERT_EQ(flight.frames.size(), 1u);
    ASSERT_EQ(dry.frames.size(), 1u);
    ASSERT_EQ(flight.frames[0].pixels.size(), size_t(SIDE) * SIDE);
    ASSERT_EQ(dry.frames[0].pixels.size(), size_t(SIDE) * SIDE);
    const mapgen::EnvLook look;                   // the demo's water colours are the defaults
    const uint8_t* absorption = look.waterColor1; // blue, green, red, alpha
    const float cover = absorption[3] / 255.0f, pattern = look.waterColor2[3] / 255.0f;
    // The middle of the picture and the rows below it lie on the water.
    for (const uint32_t y : {SIDE / 2, SIDE * 3 / 4, SIDE - 1})
        for (const uint32_t x : {SIDE / 4, SIDE / 2, SIDE * 3 / 4}) {
            const size_t at = size_t(y) * SIDE + x;
            const uint32_t under = dry.frames[0].pixels[at];
            uint32_t expected = 0xFF000000;
            for (uint32_t c = 0; c < 3; ++c) {
                const float sky = float((mapgen::DEMO_SKY_COLOR >> (8 * c)) & 0xFF);
                const float mirrored = sky * absorption[c] / 255;
                const float below = float((under >> (8 * c)) & 0xFF);
                const float water = (mirrored * cover + below * (1 - cover)) * (1 - pattern);
                expected |= uint32_t(water + 0.5f) << (8 * c);
            }
            const uint32_t pixel = flight.frames[0].pixels[at];
            EXPECT_NE(pixel, under) << "no water at " << x << "," << y;
            EXPECT_TRUE(PixelNear(pixel, expected, 6))
                << std::hex << pixel << " at " << std::dec << x << "," << y << " is not the sky "
                << std::hex << mapgen::DEMO_SKY_COLOR << " in the water's colour over " << under
                << " under the pattern: " << expected;
        }
}
