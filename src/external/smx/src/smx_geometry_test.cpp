/*
 * Checks the occlusion query against small scenes with hand-computed answers and against a plain
 * loop over a random world. AddPolygon only queues a polygon; the next getOcclusion computes its
 * plane and puts it in the trees. BruteForce reads those same planes, so it has to run after a
 * query. Both sides apply the same hit rule, so the comparison exercises the trees, boxes and
 * transforms rather than the rule itself.
 */
#include "external/smx/src/smx_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Smx;

namespace {

// A polygon with its vertices kept beside it.
struct OwnedPolygon {
    // polygon.vertices points into the vector beside it, so the two must live equally long.
    GeometryPolygon polygon;
    std::vector<float> vertices;
};

// Lists and trees hold pointers into the polygon, so each one gets its own heap block and keeps
// its address while store grows. The returned pointer is valid as long as store holds the entry.
GeometryPolygon* AddPolygon(GeometryMgr& manager, Geometry& geometry,
                            std::vector<std::unique_ptr<OwnedPolygon>>& store,
                            std::vector<float> vertices, float direct, float reverb,
                            bool doubleSided = false) {
    auto owned = std::make_unique<OwnedPolygon>();
    owned->vertices = std::move(vertices);
    GeometryPolygon& polygon = owned->polygon;
    polygon.vertices = owned->vertices.data();
    polygon.vertexCount = uint16_t(owned->vertices.size() / 3);
    polygon.directOcclusion = direct;
    polygon.reverbOcclusion = reverb;
    polygon.flags = doubleSided ? POLYGON_DOUBLE_SIDED : 0;
    manager.addPolygon(&geometry, &polygon);
    store.push_back(std::move(owned));
    return &store.back()->polygon;
}

// A square in the plane y = at, normal toward +y (counter-clockwise seen from +y).
std::vector<float> SquareFacingPlusY(float at, float half = 1.0f) {
    // With half = 1 the first fan triangle has sides (0, 0, 2) and (2, 0, 2), whose cross product
    // (0, 4, 0) points to +y.
    return {-half, at, -half, -half, at, half, half, at, half, half, at, -half};
}

// The polygon test applied to every polygon, without the tree and without the early stop.
void BruteForce(const std::vector<Geometry*>& geometries,
                const std::vector<std::vector<GeometryPolygon*>>& polygons, const float from[3],
                const float to[3], double* direct, double* reverb) {
    float d = 1, r = 1;
    for (size_t g = 0; g < geometries.size(); ++g) {
        const Geometry* geometry = geometries[g];
        float a[3], b[3];
        for (int row = 0; row < 3; ++row) {
            a[row] = b[row] = 0;
            for (int k = 0; k < 3; ++k) {
                a[row] += geometry->m_inverse[row][k] * (from[k] - geometry->m_position[k]);
                b[row] += geometry->m_inverse[row][k] * (to[k] - geometry->m_position[k]);
            }
        }
        for (const GeometryPolygon* p : polygons[g]) {
            // rebuild keeps degenerate polygons out of the tree, so the loop must pass over them
            // as well.
            if (p->flags & POLYGON_DEGENERATE)
                continue;
            const float d1 =
                p->normal[0] * a[0] + p->normal[1] * a[1] + p->normal[2] * a[2] - p->planeDistance;
            const float d2 =
                p->normal[0] * b[0] + p->normal[1] * b[1] + p->normal[2] * b[2] - p->planeDistance;
            // Same crossing rule as the query: ends strictly on opposite sides, and front to back
            // only for double-sided polygons.
            if ((d1 >= 0 && d2 >= 0) || (d1 > 0 && !(p->flags & POLYGON_DOUBLE_SIDED)) ||
                (d1 <= 0 && d2 <= 0))
                continue;
            const float t = d1 / (d1 - d2);
            float q[3];
            for (int k = 0; k < 3; ++k)
                q[k] = a[k] + t * (b[k] - a[k]);
            bool inside = true;
            for (uint32_t i = 0; i < p->vertexCount && inside; ++i) {
                const float* v0 = p->vertices + 3 * i;
                const float* v1 = p->vertices + 3 * ((i + 1) % p->vertexCount);
                const float e[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
                const float* n = p->normal;
                const float o[3] = {e[1] * n[2] - e[2] * n[1], e[2] * n[0] - e[0] * n[2],
                                    e[0] * n[1] - e[1] * n[0]};
                // A product of at most 0 means the crossing is inside this edge or on it; the
                // first edge that fails ends the loop.
                inside = (q[0] - v0[0]) * o[0] + (q[1] - v0[1]) * o[1] + (q[2] - v0[2]) * o[2] <= 0;
            }
            if (!inside)
                continue;
            d *= 1 - p->directOcclusion;
            r *= 1 - p->reverbOcclusion;
        }
    }
    *direct = 1 - d;
    *reverb = 1 - r;
}

} // namespace

TEST(SmxGeometry, EmptyWorldOccludesNothing) {
    GeometryMgr manager;
    const float a[3] = {0, 0, 0}, b[3] = {10, 5, 3};
    // -1 lies outside the range of results, so reading 0 afterwards shows that the query wrote
    // both outputs.
    float direct = -1, reverb = -1;
    ASSERT_EQ(manager.getOcclusion(a, b, &direct, &reverb), ResultOk);
    EXPECT_EQ(direct, 0.0f);
    EXPECT_EQ(reverb, 0.0f);
    EXPECT_EQ(manager.getOcclusion(a, b, nullptr, &reverb), ResultInvalidParam);
}

TEST(SmxGeometry, SidesRowsAndSegmentsEndingOnThePlane) {
    GeometryMgr manager;
    Geometry geometry;
    manager.addGeometry(&geometry);
    std::vector<std::unique_ptr<OwnedPolygon>> store;
    AddPolygon(manager, geometry, store, SquareFacingPlusY(0), 0.5f, 0.25f);
    // In the first case d1 = -5 and d2 = 5, so the square is crossed halfway. It leaves an
    // openness of 0.5 and 0.75, reported as occlusions of 0.5 and 0.25.
    struct Case {
        const char* name;
        float from[3], to[3];
        float direct, reverb;
    } const cases[] = {
        {"listener behind, normal facing the sound", {0, -5, 0}, {0, 5, 0}, 0.5f, 0.25f},
        {"listener on the front side", {0, 5, 0}, {0, -5, 0}, 0.0f, 0.0f},
        {"the segment ends on the plane", {0, -5, 0}, {0, 0, 0}, 0.0f, 0.0f},
        {"the segment passes beside the polygon", {3, -5, 0}, {3, 5, 0}, 0.0f, 0.0f},
        {"both ends in front", {0, 1, 0}, {0, 5, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float direct = -1, reverb = -1;
        manager.getOcclusion(c.from, c.to, &direct, &reverb);
        EXPECT_FLOAT_EQ(direct, c.direct) << c.name;
        EXPECT_FLOAT_EQ(reverb, c.reverb) << c.name;
    }
    // Added after queries have run, so this also covers growing an existing tree. The two squares
    // leave 0.5 * 0.5 = 0.25 open, hence 0.75.
    AddPolygon(manager, geometry, store, SquareFacingPlusY(2), 0.5f, 0.0f);
    const float from[3] = {0, -5, 0}, to[3] = {0, 5, 0};
    float direct = 0, reverb = 0;
    manager.getOcclusion(from, to, &direct, &reverb);
    EXPECT_FLOAT_EQ(direct, 0.75f) << "two polygons in a row";
    AddPolygon(manager, geometry, store, SquareFacingPlusY(-2), 0.5f, 0.0f, true);
    // With the ends swapped, the squares at 0 and 2 are met from the front and skipped, while the
    // one at -2 leaves 0.5.
    manager.getOcclusion(to, from, &direct, &reverb);
    EXPECT_FLOAT_EQ(direct, 0.5f) << "only the double-sided one counts from the front";
    const float point[3] = {0, 0, 0};
    // The segment has no length and lies in the first square's plane. Both distances are 0, so the
    // polygon is skipped before the division by d1 - d2.
    manager.getOcclusion(point, point, &direct, &reverb);
    EXPECT_EQ(direct, 0.0f) << "a source at the listener";
}

TEST(SmxGeometry, TreeQueriesMatchABruteForceLoop) {
    // The fixed seed repeats the same sequence, so a failing query number can be looked at again.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> position(-60.0f, 60.0f);
    std::uniform_real_distribution<float> extent(0.2f, 12.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    GeometryMgr manager;
    std::vector<std::unique_ptr<Geometry>> geometries;
    std::vector<Geometry*> raw;
    std::vector<std::vector<GeometryPolygon*>> polygons;
    std::vector<std::unique_ptr<OwnedPolygon>> store;
    for (int g = 0; g < 4; ++g) {
        geometries.push_back(std::make_unique<Geometry>());
        Geometry& geometry = *geometries.back();
        const float angle = unit(random) * 6.2831853f;
        const float c = std::cos(angle), s = std::sin(angle);
        const float m[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
        // A rotation's inverse is its transpose, hence the swapped indices. The fourth column
        // stays 0, because the offset goes into m_position.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                geometry.m_matrix[r][k] = m[r][k];
                geometry.m_inverse[r][k] = m[k][r];
            }
        for (int k = 0; k < 3; ++k)
            geometry.m_position[k] = position(random) * 0.3f;
        manager.addGeometry(&geometry);
        raw.push_back(&geometry);
        polygons.emplace_back();
        for (int i = 0; i < 150; ++i) {
            const float cx = position(random), cy = position(random), cz = position(random);
            std::vector<float> vertices;
            // Three to five corners, evenly spaced on a circle, keep the polygon convex as the
            // edge test requires.
            const int corners = 3 + int(unit(random) * 3);
            const float radius = extent(random);
            const float tilt[3] = {unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f};
            for (int v = 0; v < corners; ++v) {
                const float a = 6.2831853f * float(v) / float(corners);
                vertices.push_back(cx + radius * std::cos(a));
                vertices.push_back(cy + radius * std::sin(a));
                // z is linear in the x and y offsets, so the tilted corners still lie in one
                // plane.
                vertices.push_back(cz + radius * (tilt[0] * std::cos(a) + tilt[1] * std::sin(a)));
            }
            if (i % 37 == 0) // a degenerate one: every corner on one point
                for (float& x : vertices)
                    x = cx;
            polygons.back().push_back(AddPolygon(manager, geometry, store, vertices, unit(random),
                                                 unit(random), i % 3 == 0));
        }
    }
    int occluded = 0;
    // The first query builds the trees for all 600 polygons; the later ones only walk them.
    for (int q = 0; q < 400; ++q) {
        const float from[3] = {position(random), position(random), position(random)};
        const float to[3] = {position(random), position(random), position(random)};
        float direct = 0, reverb = 0;
        ASSERT_EQ(manager.getOcclusion(from, to, &direct, &reverb), ResultOk);
        double wantDirect = 0, wantReverb = 0;
        BruteForce(raw, polygons, from, to, &wantDirect, &wantReverb);
        if (wantDirect > 0.95 && wantReverb > 0.95) {
            // Blocked: the walk may stop once both paths are under 5 %.
            EXPECT_GT(direct, 0.95f) << "query " << q;
            EXPECT_GT(reverb, 0.95f) << "query " << q;
        } else {
            // The walk cannot have ended early here: occlusions lie between 0 and 1, so an early
            // stop would put the full product below 0.05 too. The tolerance covers rounding from
            // multiplying in another order.
            EXPECT_NEAR(direct, wantDirect, 1e-4) << "query " << q;
            EXPECT_NEAR(reverb, wantReverb, 1e-4) << "query " << q;
        }
        occluded += wantDirect > 0;
    }
    EXPECT_GT(occluded, 50) << "the random world should occlude many segments";

    // Moving a geometry moves its polygons with it.
    geometries[0]->m_position[0] += 5.0f;
    // Needed after the move: queries use the new position at once, but the geometry's box in the
    // world tree changes only in rebuild. Its polygon tree is in local coordinates and stays as it
    // is.
    geometries[0]->markDirty();
    for (int q = 0; q < 100; ++q) {
        const float from[3] = {position(random), position(random), position(random)};
        const float to[3] = {position(random), position(random), position(random)};
        float direct = 0, reverb = 0;
        manager.getOcclusion(from, to, &direct, &reverb);
        double wantDirect = 0, wantReverb = 0;
        BruteForce(raw, polygons, from, to, &wantDirect, &wantReverb);
        if (!(wantDirect > 0.95 && wantReverb > 0.95)) {
            EXPECT_NEAR(direct, wantDirect, 1e-4) << "moved, query " << q;
        }
    }
}
