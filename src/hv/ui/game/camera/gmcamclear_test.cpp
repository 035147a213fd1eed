/*
 * Checks the camera's terrain clearance, first as pure geometry and then on a generated map. The
 * geometry tests hand profiles, triangles and height patches straight to the limiter and the
 * sweep, so the expected values can be worked out by hand. The map tests go through the public
 * calls, which fetch the terrain from the current map and then run the same geometry. Up is
 * negative z throughout: a steeper ray has a smaller slope, and a lifted eye a smaller z.
 */
#include "hv/ui/game/camera/gmcamclear.h"
#include "hv/ui/game/camera/gmcamtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/trnapi.h"

namespace {

// At this distance the clearance of 40 * h / 400 comes to 0.1 for each unit along the ray, and the
// circle that ends the walk has a squared radius of 160000.
constexpr float PROFILE_DISTANCE = 400;
const float PROFILE_BASE[3] = {0, 0, -100};

// Profile points (distance from the base, terrain z) laid out behind the base along -x.
GmCamState BehindBase(const std::vector<std::pair<float, float>>& points) {
    // Filling m_lineList directly stands in for the map query. The limiter takes the horizontal
    // distance from the base, so a point at x = -h is read back as h.
    GmCamState state;
    for (const auto& [h, z] : points)
        state.m_lineList.push_back({{PROFILE_BASE[0] - h, PROFILE_BASE[1], z}});
    return state;
}

// Lines are popped as they are searched, up to and including the match. Messages therefore have to
// be looked for in the order they were logged.
bool LogHas(LogQueue* queue, const char* text) {
    int severity = 0;
    while (const char16_t* line = LogQueuePop(queue, &severity)) {
        // Cutting each char16_t down to a char is enough to find the plain ASCII texts searched
        // for here.
        std::string narrow(line, line + std::char_traits<char16_t>::length(line));
        if (narrow.find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST(GmCamClear, TheLimiterRaisesTheRayOverTheProfileWithinTheCameraDistance) {
    // Heights are z (down is +z); the base is 100 above level 0 and the ray's clearance grows
    // to 40 at the distance, so flat ground at 0 lies 100 - 0.1 h below the base's level.
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> points;
        // Both are height over distance, so a result below the slope passed in means that the ray
        // was raised.
        float slope, expected;
    } cases[] = {
        {"flat ground below the ray",
         {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}},
         -0.5f,
         -0.5f},
        {"a ridge between target and eye",
         {{0, 0}, {100, 0}, {200, -300}, {300, 0}, {400, 0}},
         -0.5f,
         -1.1f},
        {"a ridge under a ray already steeper",
         {{0, 0}, {100, 0}, {200, -300}, {300, 0}, {400, 0}},
         -2.0f,
         -2.0f},
        {"a ridge behind the eye",
         {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {450, -1000}},
         -0.5f,
         -0.5f},
        {"a rise nearer than 25",
         {{0, 0}, {20, -150}, {100, 0}, {200, 0}, {300, 0}, {400, 0}},
         -0.5f,
         -0.5f},
        {"a cliff: its foot to the next point",
         {{0, 0}, {100, 0}, {250, 0}, {250, -600}, {400, -600}},
         -0.5f,
         -0.7166815f},
        {"a slope crossing the circle",
         {{0, 0}, {100, -40}, {200, -80}, {300, -120}, {400, -160}},
         -0.2f,
         -0.2427401f},
    };
    // In the last case the profile line is 100 - 0.5 h. It meets the circle of 400 at h = 388.7,
    // and 100 / 388.7 - 0.5 = -0.2427. The cliff has two points at 250; the crossing skips the
    // second and uses the line from (250, 75) to (400, -540), which meets the circle at h = 325.1.
    for (const Case& c : cases) {
        // A new state for each case, since the walk overwrites its list with distances and
        // clearances.
        GmCamState state = BehindBase(c.points);
        EXPECT_NEAR(GmCamLimitProfile(state, c.slope, PROFILE_DISTANCE, PROFILE_BASE), c.expected,
                    1e-5f)
            << c.name;
    }
}

TEST(GmCamClear, AProfileTheLimiterCannotUseLeavesTheSlopeAndIsLogged) {
    // The queue is opened before the first call because the limiter logs these messages once and
    // does not repeat them.
    LogQueue* queue = LogQueueOpen(0);
    // Points that run back toward the target where the ray leaves the circle.
    GmCamState unordered = BehindBase({{0, 0}, {300, 0}, {200, -500}, {400, 0}});
    // The point at 200 lies 420 up, outside the circle, so the crossing is resolved there. Its
    // predecessor is at 300, so the distance runs backwards and the slope passed in is returned.
    EXPECT_EQ(GmCamLimitProfile(unordered, -0.5f, PROFILE_DISTANCE, PROFILE_BASE), -0.5f);
    EXPECT_TRUE(LogHas(queue, "out of order"));
    // A single point makes no line to walk along; at least two are needed.
    GmCamState single = BehindBase({{0, 0}});
    EXPECT_EQ(GmCamLimitProfile(single, -0.5f, PROFILE_DISTANCE, PROFILE_BASE), -0.5f);
    EXPECT_TRUE(LogHas(queue, "1 terrain points"));
    // Without a map the terrain answers no points at all.
    GmCamState state;
    const float direction[2] = {1, 0};
    EXPECT_EQ(GmCamLimitSlope(state, direction, -0.25f, PROFILE_DISTANCE, PROFILE_BASE), -0.25f);
    // An unchanged slope returns the pitch argument itself, not the result of tan and atan, so
    // exact equality holds.
    EXPECT_EQ(GmCamLimitPitch(state, direction, 0.3f, PROFILE_DISTANCE, PROFILE_BASE), 0.3f);
    LogQueueClose(queue);
}

TEST(GmCamClear, ASphereSweptDownOntoOneTriangle) {
    // The corners are ordered so that the computed normal points up, toward -z. The test is
    // one-sided: a sphere that starts under the plane reports no hit.
    const float triangle[3][3] = {{0, 0, 0}, {96, 0, 0}, {0, -96, 0}};
    const float tilted[3][3] = {{0, 0, 0}, {96, 0, -96}, {0, -96, 0}}; // z = -x
    const float down[3] = {0, 0, 1};
    struct Case {
        const char* name;
        const float (*triangle)[3];
        // The centre and the longest drop allowed; a contact must be nearer than reach, not equal
        // to it.
        float x, y, z, reach;
        bool hit;
        float distance;
    } cases[] = {
        {"on the face", triangle, 20, -20, -10000, 10000, true, 9950},
        {"on an edge", triangle, 48, 10, -10000, 10000, true, 10000 - std::sqrt(2400.0f)},
        {"on a corner", triangle, -20, 20, -10000, 10000, true, 10000 - std::sqrt(1700.0f)},
        {"a corner just out of reach", triangle, -30, 40, -10000, 10000, false, 0},
        {"beside the triangle", triangle, 200, 200, -10000, 10000, false, 0},
        {"starting below the plane", triangle, 20, -20, 100, 10000, false, 0},
        {"the face beyond the reach", triangle, 20, -20, -10000, 9000, false, 0},
        {"on a tilted face", tilted, 20, -30, -10000, 10000, true, 9980 - 50 * std::sqrt(2.0f)},
    };
    // With radius 50 the face stops the centre 50 above it: 10000 - 50 = 9950. Ten units outside
    // the edge it sinks to sqrt(2500 - 100) above it. At (-30, 40) the corner is exactly 50 away,
    // so contact would take the full 10000 and is refused. On the 45 degree face the centre stays
    // 50 * sqrt(2) above the plane's height of -20.
    for (const Case& c : cases) {
        const float centre[3] = {c.x, c.y, c.z};
        float distance = -1;
        ASSERT_EQ(GmCamSweepTriangle(centre, 50, down, c.reach, c.triangle, &distance), c.hit)
            << c.name;
        if (c.hit) {
            // Single precision: the sphere starts 10000 away, so the root loses a few bits.
            EXPECT_NEAR(distance, c.distance, 0.1f) << c.name;
        }
    }
}

TEST(GmCamClear, TheSweepRestsTheSphereOnTheHighestContactOfAPatch) {
    // Nine heights row by row with rows running toward -y, so the fifth is the vertex at (96, -96)
    // and the patch spans 192 units each way.
    auto patch = [](std::vector<float> heights) {
        return GmCamHeightPatch{0, 0, 0, 0, 3, 3, std::move(heights)};
    };
    const GmCamHeightPatch flat = patch({0, 0, 0, 0, 0, 0, 0, 0, 0});
    const GmCamHeightPatch peak = patch({0, 0, 0, 0, -100, 0, 0, 0, 0});
    const GmCamHeightPatch ridge = patch({0, -100, 0, 0, -100, 0, 0, -100, 0});
    struct Case {
        const char* name;
        const GmCamHeightPatch* patch;
        float x, y, z;
        float expected; // z after the sweep
    } cases[] = {
        {"too close to flat ground", &flat, 100, -100, -20, -50},
        {"clear of flat ground", &flat, 100, -100, -80, -80},
        {"on a peak's vertex", &peak, 96, -96, -120, -150},
        {"on a ridge's edge, right", &ridge, 126, -96, -50, -140},
        {"on a ridge's edge, left", &ridge, 66, -96, -50, -140},
        {"off the patch", &flat, 300, -100, 20, 20},
    };
    // Beside the ridge the centre is 30 off the edge at -100, so it rests sqrt(2500 - 900) = 40
    // above it, at -140. The point at x = 300 is 108 past the patch, more than the radius, and
    // keeps its height.
    for (const Case& c : cases) {
        const float point[3] = {c.x, c.y, c.z};
        float out[3];
        GmCamSweepPatch(*c.patch, point, 50, out);
        EXPECT_EQ(out[0], c.x) << c.name;
        // The sphere moves straight up or down, so x and y must come back exactly as given.
        EXPECT_EQ(out[1], c.y) << c.name;
        EXPECT_NEAR(out[2], c.expected, 0.1f) << c.name;
    }
}

TEST(GmCamClear, TheSweepSkipsOnlyTrianglesItCannotTouch) {
    // A bumpy 6 x 6-vertex patch; the sweep visits its cells nearest first and skips what
    // lies out of reach, so it must land where the plain minimum over every triangle does.
    GmCamHeightPatch patch = {-200, 300, 4, 7, 6, 6, {}};
    // A fixed seed keeps the points the same from run to run, so the number printed on failure can
    // be traced again.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < 36; ++i)
        patch.heights.push_back(-150 * unit(random));
    const float down[3] = {0, 0, 1};
    for (int n = 0; n < 400; ++n) {
        // The patch begins at column 4 and row 7 of its grid, which makes its corner (184, -372);
        // the 480 below is its width of five cells.
        const float left = patch.x0 + 96 * 4, top = patch.y1 - 96 * 7;
        const float point[3] = {left + 480 * unit(random), top - 480 * unit(random),
                                -250 + 250 * unit(random)};
        // Same start and reach as the sweep uses, so that both distances are measured from the
        // same height.
        const float start[3] = {point[0], point[1], point[2] - 10000};
        float nearest = 10000;
        for (uint32_t j = 0; j + 1 < 6; ++j)
            for (uint32_t i = 0; i + 1 < 6; ++i) {
                const float* h = &patch.heights[j * 6 + i];
                const float x = left + 96 * float(i), y = top - 96 * float(j);
                // The same two triangles with the same corner order as in the sweep; h[6] is the
                // vertex one row further down.
                const float cells[2][3][3] = {
                    {{x, y, h[0]}, {x + 96, y, h[1]}, {x, y - 96, h[6]}},
                    {{x, y - 96, h[6]}, {x + 96, y, h[1]}, {x + 96, y - 96, h[7]}}};
                for (const auto& triangle : cells) {
                    float t = 0;
                    // The full reach is passed here, while the sweep passes its nearest hit so
                    // far. The reach only rejects contacts and does not alter their distance, so
                    // the two results can be compared exactly.
                    if (GmCamSweepTriangle(start, 50, down, 10000, triangle, &t))
                        nearest = std::min(nearest, t);
                }
            }
        float out[3];
        const bool hit = GmCamSweepPatch(patch, point, 50, out);
        // A nearest still at 10000 means no contact above the point, and the sweep must then
        // report false and leave z alone.
        ASSERT_EQ(hit, nearest < 10000) << "point " << n;
        EXPECT_EQ(out[2], hit ? start[2] + nearest : point[2]) << "point " << n;
    }
}

namespace {

constexpr float MAP_GROUND = -200;

// A 2 x 2-chunk map made current: flat ground at z = -200, or a ramp rising toward -x.
class GmCamClearMap : public gmcamtest::MapTest {
protected:
    void Make(mapgen::TerrainKind kind, float slope) {
        mapgen::Description desc;
        desc.terrain = kind;
        desc.height = MAP_GROUND;
        desc.slope = slope;
        MakeMap(desc);
        MapGetRect(rect);
        // Moves the test point half a sample off the middle of the map in both directions.
        centre[0] = (rect[0] + rect[2]) / 2 + 48;
        centre[1] = (rect[1] + rect[3]) / 2 - 48;
        ASSERT_TRUE(MapQueryAltitude({centre[0], centre[1], 0, 0}, 0, &ground, nullptr));
        // The terrain's lines follow the triangles the chunks show: build them around the centre.
        TerrainObject* terrain = MapGetCurrent()->terrain;
        const float eye[3] = {centre[0], centre[1], -2000}, target[3] = {centre[0], centre[1], 0};
        // The first update runs whatever the count says, because tasks may not be queued before
        // it. Later updates go on until none are left, with 400 as the limit that the check below
        // would expose.
        for (int frame = 0; frame < 400 && (!frame || TerrainGetTaskCount(terrain)); ++frame)
            TerrainUpdate(terrain, eye, target, 1);
        ASSERT_EQ(TerrainGetTaskCount(terrain), 0u);
    }
    float rect[4] = {};
    float centre[2] = {};
    float ground = 0;
};

} // namespace

TEST_F(GmCamClearMap, TheSweepLiftsTheEyeOffTheMapsGroundOnly) {
    Make(mapgen::TerrainKind::Flat, 0);
    // The cases below build on the queried ground, so it is first checked against the height the
    // map was made with.
    ASSERT_NEAR(ground, MAP_GROUND, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float x, y, z, radius;
        float expected;
    } cases[] = {
        {"within the radius", centre[0], centre[1], ground - 20, 50, ground - 50},
        {"below the ground", centre[0], centre[1], ground + 300, 50, ground - 50},
        {"clear of the ground", centre[0], centre[1], ground - 80, 50, ground - 80},
        {"off the map", rect[2] + 10, centre[1], ground + 300, 50, ground + 300},
        {"at the map's far edge", rect[2], centre[1], ground + 300, 50, ground + 300},
        // A ray on a grid line covers no cell: the point stays.
        {"an empty cell range", rect[0] + 96 * 10, centre[1], ground + 300, 0, ground + 300},
    };
    // The map's upper bounds are exclusive, so x = rect[2] already counts as outside. On the grid
    // line at column 10 with radius 0, floor and ceiling both give 10, and the range holds no
    // cell.
    for (const Case& c : cases) {
        const float point[3] = {c.x, c.y, c.z};
        float out[3];
        GmCamSweepTerrain(point, c.radius, out);
        EXPECT_EQ(out[0], c.x) << c.name;
        EXPECT_NEAR(out[2], c.expected, 0.1f) << c.name;
    }
    // Comparisons with a NaN are false, so the point fails the test for being inside the map and
    // is copied out as it came.
    const float lost[3] = {nan, centre[1], ground};
    float out[3];
    GmCamSweepTerrain(lost, 50, out);
    EXPECT_TRUE(std::isnan(out[0]) && out[2] == ground) << "a point that is not a number stays";
}

TEST_F(GmCamClearMap, TheLimiterRaisesTheEyeOverARampOfTheMap) {
    constexpr float RISE = 30; // per sample, toward -x
    Make(mapgen::TerrainKind::Ramp, RISE);
    float behind = 0;
    ASSERT_TRUE(MapQueryAltitude({centre[0] - 288, centre[1], 0, 0}, 0, &behind, nullptr));
    // The point behind is three samples away and 3 * 30 = 90 higher, so a is 90 / 288 = 0.3125.
    const float a = (ground - behind) / 288; // rise per unit toward the eye
    ASSERT_NEAR(a, RISE / 96, 1e-3f);
    // The base 20 above the ground: the profile over the clearance is 20 - (a + 0.1) h, so
    // the limited ray ends where that line meets the circle of the camera's distance.
    const float base[3] = {centre[0], centre[1], ground - 20};
    // c adds the clearance's 0.1 to the rise, about 0.4125. Putting 20 - c * h into the circle's
    // equation gives a quadratic in h; its positive root is about 376.4, for a pitch near 0.345.
    const double c = a + 0.1, g = double(PROFILE_DISTANCE) * PROFILE_DISTANCE;
    const double h =
        (40 * c + std::sqrt(1600 * c * c - 4 * (1 + c * c) * (400 - g))) / (2 * (1 + c * c));
    const float expected = float(std::atan(-(20 - c * h) / h));

    GmCamState state;
    const float toward[2] = {1, 0}; // the eye lies behind the base, up the ramp
    EXPECT_NEAR(GmCamLimitPitch(state, toward, 0, PROFILE_DISTANCE, base), expected, 2e-3f);
    // A pitch of 0.6 is a slope of -0.68, already steeper than the -0.36 that the ramp asks for.
    EXPECT_EQ(GmCamLimitPitch(state, toward, 0.6f, PROFILE_DISTANCE, base), 0.6f)
        << "a ray above the ramp keeps its exact pitch";
    // The eye lies at the base minus distance times direction, so this sign puts it on the falling
    // side of the ramp.
    const float away[2] = {-1, 0};
    EXPECT_EQ(GmCamLimitPitch(state, away, 0, PROFILE_DISTANCE, base), 0.0f) << "down the ramp";

    const float none[2] = {0, 0};
    EXPECT_EQ(GmCamLimitPitch(state, none, 0, PROFILE_DISTANCE, base), 0.0f);
    // The limiter divides by the distance, so a distance of 0 has to return before the profile is
    // read.
    EXPECT_EQ(GmCamLimitPitch(state, toward, 0, 0, base), 0.0f);
    state.flags = GM_CAM_NO_TERRAIN;
    // The same call gave about 0.345 above; with the flag set the pitch comes back untouched.
    EXPECT_EQ(GmCamLimitPitch(state, toward, 0, PROFILE_DISTANCE, base), 0.0f);
}
