/*
 * Checks the terrain queries and the ray walk on small synthetic terrains whose answers are known
 * in advance. Flat, sloped, spiked and sunken grounds are compared with values worked out by hand,
 * while the hilly ones are compared with slow brute-force searches written here that share no
 * walking or skipping logic with the code under test. World z grows downwards, so the highest
 * ground has the smallest z and an upward normal is (0, 0, -1). The helpers write heights straight
 * into the map and then compute the height bounds, an order the setups keep before querying.
 * Random inputs come from fixed seeds, so a failing index can be reproduced.
 */
#include "engine/map/terrain/trnquery.h"

#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trntri.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace trnquery_test {

namespace {

constexpr float SIDE = 2 * 3072.0f;        // 2 x 2 chunks, 64 x 64 cells
constexpr float NORMAL_TOLERANCE = 0.005f; // the fast reciprocal square root

// A terrain whose sample (x, y) lies at world (96 x, SIDE - 96 y) with the given height.
struct Ground {
    TerrainObject* terrain;
    // Takes the heights as a function of the sample indices. The loops run to dims inclusive
    // because a row of 64 cells has 65 samples; stopping one short would leave the right and
    // bottom edges unset.
    Ground(std::function<float(uint32_t, uint32_t)> height, uint32_t flags = 0) {
        const float rect[4] = {0, 0, SIDE, SIDE};
        terrain = TerrainCreate(rect, flags);
        for (uint32_t y = 0; y <= terrain->dims.y; ++y)
            for (uint32_t x = 0; x <= terrain->dims.x; ++x)
                terrain->mapMgr.heights.Cell(x, y) = height(x, y);
        // The cells were written directly, so the bounds can be computed only once the last one is
        // in place. A later change to a height would need this call again.
        TerrainMapComputeHeightBounds(&terrain->mapMgr);
    }
    // The terrain lives exactly as long as its Ground, so a test that leaves early through an
    // ASSERT still frees it.
    ~Ground() { TerrainDestroy(terrain); }
};

// Rows run down from the top edge while world y runs up: row 0 is y = 6144 and row 10 is 6144 -
// 960 = 5184. Fractions are allowed, 10.5 being the middle of a cell row.
float WorldY(float sampleY) {
    return SIDE - 96 * sampleY;
}

// Compares by component, without checking the length separately; what names the case in the
// failure text.
void ExpectNormal(const float n[3], float x, float y, float z, const char* what) {
    EXPECT_NEAR(n[0], x, NORMAL_TOLERANCE) << what;
    EXPECT_NEAR(n[1], y, NORMAL_TOLERANCE) << what;
    EXPECT_NEAR(n[2], z, NORMAL_TOLERANCE) << what;
}

} // namespace

// On level ground the rim crossings and corners share one z, so the altitude can be compared
// exactly however the disc cuts the triangles.
TEST(TerrainQuery, FlatGroundAnswersItsHeightAndFacesUp) {
    Ground flat([](uint32_t, uint32_t) { return 50.0f; });
    struct Case {
        TrnDisc disc;
        const char* what;
    } cases[] = {
        {{96 * 10, WorldY(10), 10}, "centred on a sample"},
        {{96 * 10 + 30, WorldY(10.5f), 200}, "over many cells"},
        {{96 * 10, WorldY(10), 0}, "radius 0 counts as 1"},
        {{1, 1, 40}, "at the terrain's corner"},
    };
    for (const Case& c : cases) {
        // The start value -1 is no valid answer here, so a query that returned true without
        // writing the altitude would fail.
        float altitude = -1, normal[3];
        EXPECT_TRUE(TerrainQueryAltitude(flat.terrain, c.disc, &altitude, normal)) << c.what;
        EXPECT_EQ(altitude, 50.0f) << c.what;
        ExpectNormal(normal, 0, 0, -1, c.what);
    }
    // Reset to -1 so that the 0 expected below has to be written by the query, even though it
    // returns false. The null normal shows that callers may ask for the altitude alone.
    float altitude = -1;
    EXPECT_FALSE(TerrainQueryAltitude(flat.terrain, {-500, -500, 100}, &altitude, nullptr));
    EXPECT_EQ(altitude, 0.0f) << "a disc off the terrain answers 0";
}

// The centre is 20 right of and 20 below sample (5, 5), and the cell's diagonal from top right to
// bottom left is (96 - 40) / sqrt 2 = 39.6 away. A radius of 10 therefore reaches no edge and no
// corner, which leaves the plane itself to give the answer.
TEST(TerrainQuery, ADiscInsideOneTriangleTakesThePlanesLowestRimPoint) {
    // z = 2 per sample to the right: the ground is highest on the disc's left rim.
    Ground slope([](uint32_t x, uint32_t) { return 2.0f * float(x); });
    float altitude = 0, normal[3];
    const float x = 96 * 5 + 20;
    ASSERT_TRUE(TerrainQueryAltitude(slope.terrain, {x, WorldY(5) - 20, 10}, &altitude, normal));
    // The left rim is at x = 490, so z = 2 * 490 / 96 = 10.21, against 10.42 at the centre.
    EXPECT_NEAR(altitude, 2 * (x - 10) / 96, 1e-4f);
    // The plane z = 2x / 96 has the upward normal (2 / 96, 0, -1) before scaling; this is its
    // length.
    const float length = std::sqrt(1 + (2.0f / 96) * (2.0f / 96));
    ExpectNormal(normal, 2.0f / 96 / length, 0, -1 / length, "the slope's normal");
}

TEST(TerrainQuery, APeakInsideTheDiscCountsThroughItsEdgesRimCrossings) {
    // A spike 500 up at sample (10, 10): of its edges the diagonals are the longest, so they
    // cross the rim highest, at 1 - 30 / (96 sqrt 2) of the way down.
    Ground spike([](uint32_t x, uint32_t y) { return x == 10 && y == 10 ? -500.0f : 0.0f; });
    float altitude = 0;
    ASSERT_TRUE(TerrainQueryAltitude(spike.terrain, {960, WorldY(10), 30}, &altitude, nullptr));
    // The diagonals are 135.8 long, giving -500 * (1 - 30 / 135.8) = -389.5. The edges of 96 would
    // give -343.75, and the spike's own -500 must not be taken while its edges leave the disc.
    EXPECT_NEAR(altitude, -500 * (1 - 30 / (96 * std::sqrt(2.0f))), 0.01f);
    // Radius 200 exceeds the longest edge at the spike, 135.8, so there is no rim crossing on
    // those edges and the corner's own height is the answer.
    ASSERT_TRUE(TerrainQueryAltitude(spike.terrain, {960, WorldY(10), 200}, &altitude, nullptr));
    EXPECT_EQ(altitude, -500.0f) << "a corner whose edges stay inside counts whole";
}

// The answer is the higher of ground and zero level, meaning the smaller z: 120 gives way to 0,
// while -80 stands.
TEST(TerrainQuery, MapsWithFlag1KeepTheGroundAtTheZeroLevel) {
    Ground low([](uint32_t, uint32_t) { return 120.0f; }, TERRAIN_MAP_FLAG_ZERO_LEVEL);
    float altitude = -1, normal[3];
    EXPECT_TRUE(TerrainQueryAltitude(low.terrain, {960, 960, 50}, &altitude, normal));
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_EQ(normal[2], -1.0f);
    Ground high([](uint32_t, uint32_t) { return -80.0f; }, TERRAIN_MAP_FLAG_ZERO_LEVEL);
    EXPECT_TRUE(TerrainQueryAltitude(high.terrain, {960, 960, 50}, &altitude, nullptr));
    EXPECT_EQ(altitude, -80.0f) << "ground above the zero level answers itself";
}

// With the corner at z = -96, the plane through BL, BR and TR falls by 96 in z over 96 to the
// right and rises by 96 over 96 upwards. Its upward normal is (-1, 1, -1) / sqrt 3, hence the
// 0.57735. The other triangle does not use the raised corner and stays level.
TEST(TerrainQuery, PointNormalsFollowTheCellsTwoTriangles) {
    // Cell (4, 4) with only its lower right corner raised by 96.
    Ground bump([](uint32_t x, uint32_t y) { return x == 5 && y == 5 ? -96.0f : 0.0f; });
    struct Case {
        float dx, dy;
        float n[3];
        const char* what;
    } cases[] = {
        {90, 5, {-0.57735f, 0.57735f, -0.57735f}, "dx > dy: BL, BR and TR"},
        {5, 90, {0, 0, -1}, "dx <= dy: TL, TR and BL"},
        {40, 40, {0, 0, -1}, "on the split"},
    };
    for (const Case& c : cases) {
        // dx runs right and dy runs down from the cell's top left sample, so dy is subtracted from
        // world y.
        const float point[2] = {96 * 4 + c.dx, WorldY(4) - c.dy};
        float normal[3];
        TerrainQueryPointNormal(bump.terrain, point, normal);
        ExpectNormal(normal, c.n[0], c.n[1], c.n[2], c.what);
        float disc[3];
        TerrainQueryNormal(bump.terrain, {point[0], point[1], 95}, disc);
        // The arrays are copied into vectors because comparing them directly would compare
        // addresses. The equality is exact, with no tolerance: both queries must yield the same
        // floats.
        EXPECT_EQ(std::vector<float>(disc, disc + 3), std::vector<float>(normal, normal + 3))
            << "below 96 the disc normal is the point's: " << c.what;
    }
}

// A plane has the same normal at every sample, so the expected value does not depend on the
// weights. The two queries differ off the terrain: the disc answers level ground, the point
// answers the nearest edge's slope.
TEST(TerrainQuery, AreaNormalsWeighTheSamplesAndOffTerrainQueriesStandOnLevelGround) {
    Ground slope([](uint32_t x, uint32_t) { return 2.0f * float(x); });
    // The tilt gives a normal x of about 0.0208, four times NORMAL_TOLERANCE, so a level answer
    // cannot pass for the slope's.
    const float length = std::sqrt(1 + (2.0f / 96) * (2.0f / 96));
    float normal[3];
    TerrainQueryNormal(slope.terrain, {1500, 1500, 400}, normal);
    ExpectNormal(normal, 2.0f / 96 / length, 0, -1 / length, "a plane's samples agree");
    TerrainQueryNormal(slope.terrain, {SIDE - 10, 1500, 400}, normal);
    ExpectNormal(normal, 2.0f / 96 / length, 0, -1 / length, "at the right edge");
    TerrainQueryNormal(slope.terrain, {-5000, -5000, 400}, normal);
    EXPECT_EQ(std::vector<float>(normal, normal + 3), (std::vector<float>{0, 0, -1}))
        << "a disc off the terrain";
    const float far[2] = {SIDE + 5000, -5000};
    TerrainQueryPointNormal(slope.terrain, far, normal);
    ExpectNormal(normal, 2.0f / 96 / length, 0, -1 / length, "a point off the terrain: its edge");
}

namespace {

// The first upward-facing triangle the segment meets, by Moller-Trumbore over every triangle
// in double precision; -1 when none.
double BruteForceHit(const TerrainObject* terrain, const float s[3], const float e[3]) {
    // The direction is left unscaled, so t is the fraction of the segment, 0 at s and 1 at e, the
    // same parameter TerrainIntersectSegment returns.
    const double d[3] = {double(e[0]) - s[0], double(e[1]) - s[1], double(e[2]) - s[2]};
    double best = -1;
    // Corners are taken relative to s, which puts the segment's start at the origin for the test
    // below.
    auto corner = [&](uint32_t x, uint32_t y, double out[3]) {
        out[0] = 96.0 * x - s[0];
        out[1] = double(SIDE) - 96.0 * y - s[1];
        out[2] = double(terrain->mapMgr.heights.Cell(x, y)) - s[2];
    };
    auto test = [&](const double* a, const double* b, const double* c) {
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // Upward faces only: (c - b) x (a - b) points to -z.
        const double cb[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
        const double ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const double n[3] = {cb[1] * ab[2] - cb[2] * ab[1], cb[2] * ab[0] - cb[0] * ab[2],
                             cb[0] * ab[1] - cb[1] * ab[0]};
        // A positive product means the segment runs along the normal, so it would leave through
        // the face from below.
        if (n[0] * d[0] + n[1] * d[1] + n[2] * d[2] > 0)
            return;
        const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                             d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // A determinant near 0 means the segment is parallel to the triangle's plane; dividing by
        // it would give meaningless u, v and t.
        if (std::fabs(det) < 1e-12)
            return;
        // The start minus corner a; the start is the origin here, so only -a remains.
        const double tv[3] = {-a[0], -a[1], -a[2]};
        const double u = (tv[0] * p[0] + tv[1] * p[1] + tv[2] * p[2]) / det;
        const double q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
                             tv[0] * e1[1] - tv[1] * e1[0]};
        const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        // u and v weigh corners b and c, and the rest goes to a, so the point is inside when
        // neither is negative and their sum is at most 1. Bounds are inclusive, so a hit on a
        // shared edge counts for both triangles.
        if (u < 0 || v < 0 || u + v > 1 || t < 0 || t > 1)
            return;
        if (best < 0 || t < best)
            best = t;
    };
    for (uint32_t y = 0; y < terrain->dims.y; ++y)
        for (uint32_t x = 0; x < terrain->dims.x; ++x) {
            double tl[3], tr[3], bl[3], br[3];
            corner(x, y, tl);
            corner(x + 1, y, tr);
            corner(x, y + 1, bl);
            corner(x + 1, y + 1, br);
            // The split runs from top right to bottom left, with the corner order CellHit uses.
            // Another order would turn the normals round, and another diagonal would give a
            // different surface on uneven cells.
            test(tl, tr, bl);
            test(tr, br, bl);
        }
    return best;
}

} // namespace

TEST(TerrainRay, SegmentsMeetTheFirstTriangleABruteForceFinds) {
    // Waves of 300 with up to 199 of jitter on top, so z lies between -499 and 300 and
    // neighbouring samples differ sharply.
    Ground hills([](uint32_t x, uint32_t y) {
        return -300.0f * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f) -
               float((x * 7919u + y * 104729u) % 200u);
    });
    uint32_t state = 12345, hits = 0;
    auto random = [&](float lo, float hi) {
        // Unsigned wraparound is part of the generator. Dropping the low 8 bits leaves 24, which a
        // float holds exactly, so the fraction stays below 1.
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 300; ++i) {
        // Ends may lie 500 outside the terrain, so entering and leaving across its border is
        // covered too. Braced initialisers are evaluated left to right, which keeps the sequence
        // of draws fixed.
        const float s[3] = {random(-500, SIDE + 500), random(-500, SIDE + 500),
                            random(-2000, -400)};
        const float e[3] = {random(-500, SIDE + 500), random(-500, SIDE + 500), random(0, 600)};
        float t = -1;
        const bool hit = TerrainIntersectSegment(hills.terrain, s, e, &t);
        const double want = BruteForceHit(hills.terrain, s, e);
        ASSERT_EQ(hit, want >= 0) << "segment " << i << ": brute force t " << want;
        if (hit) {
            EXPECT_NEAR(t, want, 1e-3) << "segment " << i;
            ++hits;
        }
        // The same segment reversed runs from below: upward faces are not met from there.
        float back = -1;
        // The expected answer still comes from the brute force, not a plain false: a rising
        // segment can run into a steep slope's upward face.
        const bool fromBelow = TerrainIntersectSegment(hills.terrain, e, s, &back);
        ASSERT_EQ(fromBelow, BruteForceHit(hills.terrain, e, s) >= 0) << "reversed " << i;
    }
    // Guards against a run where both sides agree merely because nothing is hit.
    EXPECT_GT(hits, 100u) << "most segments reach the ground";
}

TEST(TerrainRay, RaysAreCappedAndFlag1MapsMeetTheZeroLevel) {
    Ground flat([](uint32_t, uint32_t) { return 0.0f; });
    const float origin[3] = {3000, 3000, -20000}, down[3] = {0, 0, 1}, up[3] = {0, 0, -1};
    float distance = 100000;
    // The length is cut from 100000 to 40000 and the ground is met at t = 0.5, so the distance is
    // 0.5 * 40000. Scaling t by the requested length would give 50000.
    ASSERT_TRUE(TerrainIntersectRay(flat.terrain, origin, down, &distance));
    EXPECT_NEAR(distance, 20000, 0.01f) << "cut to 40000, met half way";
    const float below[3] = {3000, 3000, 500};
    distance = 1000;
    EXPECT_FALSE(TerrainIntersectRay(flat.terrain, below, up, &distance));
    EXPECT_EQ(distance, 1000) << "a miss leaves the distance";
    const float off[3] = {-9000, 3000, -100};
    EXPECT_FALSE(TerrainIntersectRay(flat.terrain, off, down, &distance));

    // The ground would be met after 1300 and the zero level after 1000, t = 0.26 against 0.2; the
    // smaller one wins.
    Ground sunk([](uint32_t, uint32_t) { return 300.0f; }, TERRAIN_MAP_FLAG_ZERO_LEVEL);
    const float above[3] = {3000, 3000, -1000};
    distance = 5000;
    ASSERT_TRUE(TerrainIntersectRay(sunk.terrain, above, down, &distance));
    EXPECT_NEAR(distance, 1000, 0.01f) << "the zero level before the sunken ground";
}

// A view ray from straight above a chunk line, looking along it: the cells it crosses lie on
// both sides of the line and the ground is met where the ray comes down.
TEST(TerrainRay, RaysAlongChunkLinesAndTheTopAndRightEdgesMeetTheGround) {
    Ground flat([](uint32_t, uint32_t) { return 0.0f; });
    // The squares sum to 1, so the direction has unit length and the distance comes out in world
    // units.
    const float fall = std::sqrt(0.2f), ahead = std::sqrt(0.8f); // 400 down over 800 ahead
    struct Case {
        const char* what;
        float origin[3], direction[3];
    } const cases[] = {
        {"along the chunk line y = 3072", {1000, 3072, -400}, {ahead, 0, fall}},
        {"along the chunk line x = 3072", {3072, 5000, -400}, {0, -ahead, fall}},
        {"along the top edge", {1000, SIDE, -400}, {ahead, 0, fall}},
        {"down the right edge", {SIDE, 5000, -400}, {0, -ahead, fall}},
        {"inside a chunk, off the lines", {1000, 3000, -400}, {ahead, 0, fall}},
    };
    for (const Case& c : cases) {
        float distance = 5000;
        ASSERT_TRUE(TerrainIntersectRay(flat.terrain, c.origin, c.direction, &distance)) << c.what;
        // Falling 400 at 0.447 per unit takes 894.4, well within the 5000 asked for.
        EXPECT_NEAR(distance, std::sqrt(400.0f * 400 + 800 * 800), 0.5f) << c.what;
    }
}

TEST(TerrainQueryLod, SmallDiscsMeetExactlyTheTrianglesTheChunksShow) {
    // 6 x 6 chunks of hills seen from above chunk (1, 1): the far chunks are coarse.
    const float side = 6 * 3072.0f, rect[4] = {0, 0, side, side};
    TerrainObject* terrain = TerrainCreate(rect, 0);
    for (uint32_t y = 0; y <= terrain->dims.y; ++y)
        for (uint32_t x = 0; x <= terrain->dims.x; ++x)
            terrain->mapMgr.heights.Cell(x, y) =
                -400.0f * std::sin(float(x) * 0.15f) * std::cos(float(y) * 0.11f);
    TerrainMapComputeHeightBounds(&terrain->mapMgr);
    TerrainSetViewDistance(terrain, 3 * 3072.0f);
    const float eye[3] = {3072 + 1536, side - 3072 - 1536, -2000}, target[3] = {eye[0], eye[1], 0};
    // The first pass runs unconditionally because no task exists before the first update. After
    // that the loop ends when the queue is empty, with 400 frames as the limit.
    for (int frame = 0; frame < 400 && (!frame || TerrainGetTaskCount(terrain)); ++frame)
        TerrainUpdate(terrain, eye, target, 1);
    // Work still pending would mean the triangulations have not settled.
    ASSERT_EQ(TerrainGetTaskCount(terrain), 0u);

    // The brute force: every leaf triangle of the chunks with a triangulation, every cell
    // triangle elsewhere, each tested alone.
    auto bruteForce = [&](const TrnDisc& disc, float* altitude) {
        TrnQueryAccum acc = {TRN_QUERY_ALTITUDE, INFINITY, {0, 0, 0}};
        bool touched = false;
        const TrnLodTables& t = TrnLodGet();
        // Gives a sample relative to the disc's centre in x and y, as TrnTriangleTouchesDisc
        // expects, while z stays absolute.
        auto at = [&](uint32_t sx, uint32_t sy, float out[3]) {
            out[0] = 96.0f * float(sx) - disc.x;
            out[1] = side - 96.0f * float(sy) - disc.y;
            out[2] = terrain->mapMgr.heights.Cell(sx, sy);
        };
        for (uint32_t cy = 0; cy < 6; ++cy)
            for (uint32_t cx = 0; cx < 6; ++cx) {
                const TerrainChunk* chunk = terrain->chunkMgr.Get(cx, cy);
                if (chunk && chunk->current && !(chunk->flags & CHUNK_FLAG_UNTRIANGULATED)) {
                    const ChunkBoxMap& map = *chunk->current;
                    uint16_t slots[6144];
                    for (uint32_t box = 0; box < TRN_BOXES; ++box) {
                        // Box 0 covers the whole chunk and is taken as present without asking the
                        // map. IsSplit is asked only for indices below TRN_SPLIT_BOXES; the boxes
                        // past them count as leaves when they exist.
                        const bool exists = box == 0 || map.Exists(box);
                        if (!exists || (box < TRN_SPLIT_BOXES && map.IsSplit(box)))
                            continue; // not a leaf
                        const uint32_t n = EmitBoxTriangles(map, box, slots);
                        for (uint32_t i = 0; i < n; i += 3) {
                            float c[3][3];
                            for (uint32_t k = 0; k < 3; ++k)
                                at(32 * cx + t.vertexPos[slots[i + k]][0],
                                   32 * cy + t.vertexPos[slots[i + k]][1], c[k]);
                            // The |= evaluates its right side even when touched is already true. A
                            // short-circuiting || would skip later triangles, and acc would miss
                            // their smaller z.
                            touched |= TrnTriangleTouchesDisc(c[0], c[1], c[2], disc.radius, &acc);
                        }
                    }
                    continue;
                }
                for (uint32_t y = 32 * cy; y < 32 * cy + 32; ++y)
                    for (uint32_t x = 32 * cx; x < 32 * cx + 32; ++x) {
                        float tl[3], tr[3], bl[3], br[3];
                        at(x, y, tl);
                        at(x + 1, y, tr);
                        at(x, y + 1, bl);
                        at(x + 1, y + 1, br);
                        touched |= TrnTriangleTouchesDisc(tl, tr, bl, disc.radius, &acc);
                        touched |= TrnTriangleTouchesDisc(tr, br, bl, disc.radius, &acc);
                    }
            }
        *altitude = touched ? acc.altitude : 0;
        return touched;
    };
    uint32_t state = 99, coarser = 0;
    auto random = [&](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    };
    // A cell of 96 has a half diagonal of 67.9, so a disc of radius 60 cannot contain one. That
    // keeps the rule that boxes wholly inside count their peaks out of this comparison.
    for (int i = 0; i < 200; ++i) {
        // Below 67 units no box of a cell or more lies wholly inside the disc.
        const TrnDisc disc = {random(0, side), random(0, side), random(1, 60)};
        float lod = 0, want = 0, full = 0;
        const bool hit = TerrainQueryAltitudeLod(terrain, disc, &lod);
        ASSERT_EQ(hit, bruteForce(disc, &want)) << i;
        EXPECT_NEAR(lod, want, 1e-3f) << "disc " << i << " at " << disc.x << "," << disc.y;
        TerrainQueryAltitude(terrain, disc, &full, nullptr);
        // Adds 1 when the two answers differ by more than half a unit.
        coarser += std::fabs(full - lod) > 0.5f;
    }
    EXPECT_GT(coarser, 10u) << "the coarse chunks answer otherwise than the full resolution";
    float lod = 0, full = 0;
    // At radius 900 whole boxes fit inside the disc, so their peaks may put the answer above the
    // shown triangles. Only the direction is checked: the z must not be larger than at full
    // resolution.
    ASSERT_TRUE(TerrainQueryAltitudeLod(terrain, {eye[0], eye[1], 900}, &lod));
    TerrainQueryAltitude(terrain, {eye[0], eye[1], 900}, &full, nullptr);
    EXPECT_LE(lod, full + 1e-3f) << "boxes wholly inside count their peaks";
    TerrainDestroy(terrain);
}

} // namespace trnquery_test
