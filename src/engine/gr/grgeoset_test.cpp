#include "engine/gr/grgeoset.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"

#include <cmath>
#include <limits>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace grgeoset_test {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// Position-and-group vertices (format 0x3).
struct GroupedVertex {
    float p[3];
    uint32_t group;
};

class GrGeoset : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        IGrTransformReset();
    }
    void TearDown() override {
        for (HGrGeoset geoset : m_geosets)
            HandleClose(geoset);
        IGrTransformReset();
        GrRecorded::TearDown();
    }
    HGrGeoset Keep(HGrGeoset geoset) {
        if (geoset)
            m_geosets.push_back(geoset);
        return geoset;
    }
    // One triangle at depth z, in the order the ray hits (or, swapped, sees from behind).
    HGrGeoset Triangle(float z, bool facing) {
        const float corners[3][3] = {{-1, -1, z}, {0, 1, z}, {1, -1, z}};
        const uint16_t front[3] = {0, 1, 2}, back[3] = {0, 2, 1};
        return Keep(GrGeosetCreate(3, GR_FVF_POSITION, corners, 3, facing ? front : back, 0));
    }

    std::vector<HGrGeoset> m_geosets;
};

TEST_F(GrGeoset, GroupsAndPlacement) {
    const float single[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t tri[3] = {0, 1, 2};
    const CIGrGeosetData& plain =
        *IGrGeosetFromHandle(
             Keep(GrGeosetCreateGrouped(3, 0x1, single, 3, tri, 0, nullptr, 0, nullptr, 0)))
             ->m_data;
    EXPECT_EQ(plain.groupCount, 1u);
    EXPECT_EQ(plain.groupVertexCount[0], 3u);
    EXPECT_EQ(plain.groupTransformCount[0], 1u);
    ASSERT_EQ(plain.transformTable.Count(), 1u);
    EXPECT_EQ(plain.transformTable[0], 0u);
    EXPECT_EQ(plain.transformCount, 1u);
    EXPECT_EQ(plain.stride, 12u);

    const GroupedVertex grouped[5] = {
        {{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 1, 0}, 1}, {{1, 1, 0}, 1}, {{2, 2, 0}, 1}};
    const uint32_t counts[2] = {1, 2}, table[3] = {4, 1, 2};
    const CIGrGeoset* two = IGrGeosetFromHandle(
        Keep(GrGeosetCreateGrouped(5, 0x3, grouped, 3, tri, 2, counts, 3, table, 0)));
    EXPECT_EQ(two->m_data->groupVertexCount[0], 2u);
    EXPECT_EQ(two->m_data->groupVertexCount[1], 3u);
    EXPECT_EQ(two->m_data->transformCount, 5u);
    GrBound bounds[2];
    IGrGeosetComputeGroupBounds(two, bounds);
    EXPECT_FLOAT_EQ(bounds[0].center[0], 0.5f);
    EXPECT_FLOAT_EQ(bounds[1].center[1], 1.5f);

    uint32_t count, active, format;
    const uint16_t* indices;
    const void* vertices;
    DdiGeosetGetIndices(two->m_id, &count, &indices, &active);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(active, 5u);
    DdiGeosetGetVertices(two->m_id, &count, &vertices, &format);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(format, 0x3u);
    EXPECT_EQ(std::memcmp(vertices, grouped, sizeof(grouped)), 0);
}

TEST_F(GrGeoset, HostileContentIsRefused) {
    const GroupedVertex vertices[3] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 7}};
    const uint16_t good[3] = {0, 1, 2}, past[3] = {0, 1, 3};
    const uint32_t zero[8] = {1, 0, 1, 1, 1, 1, 1, 1};
    struct Case {
        const char* what;
        uint32_t vertexCount, groups;
        const uint16_t* indices;
        const uint32_t* transformCounts;
    } cases[] = {
        {"a group value past the groups", 3, 2, good, nullptr},
        {"an index past the vertices", 2, 8, past, nullptr},
        {"more than 256 groups", 3, 300, good, nullptr},
        {"a group placed by no transform", 3, 8, good, zero},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrGeosetCreateGrouped(c.vertexCount, 0x3, vertices, 3, c.indices, c.groups,
                                        c.transformCounts, 0, nullptr, 0),
                  nullptr)
            << c.what;
    std::vector<float> many(3 * 65537);
    EXPECT_EQ(GrGeosetCreate(65537, 0x1, many.data(), 3, good, 0), nullptr) << "too many vertices";
    const uint32_t blendsTwo[1] = {2}, oneEntry[1] = {0};
    EXPECT_EQ(GrGeosetCreateGrouped(3, 0x1, many.data(), 3, good, 1, blendsTwo, 1, oneEntry, 0),
              nullptr)
        << "a table shorter than its groups' transforms";

    // Adopted blocks are taken over whatever the outcome.
    uint16_t* adopted = static_cast<uint16_t*>(MEMALLOC(6, 0));
    std::memcpy(adopted, past, 6);
    EXPECT_EQ(GrGeosetCreate(2, 0x1, many.data(), 3, adopted, GR_GEOSET_ADOPT_INDICES), nullptr);

    HGrGeoset geoset = Keep(GrGeosetCreate(3, 0x1, many.data(), 3, good, 0));
    EXPECT_FALSE(GrGeosetSetIndices(geoset, 3, good, 2, 0)) << "index 2 past 2 active vertices";
    EXPECT_EQ(IGrGeosetFromHandle(geoset)->m_data->activeVertexCount, 3u) << "nothing changed";
    EXPECT_EQ(GrGeosetCreateFromGeoset(geoset, 3, past, 0), nullptr);
}

TEST_F(GrGeoset, NewIndicesSwapTheRecordAndReleaseTheId) {
    std::vector<GroupedVertex> vertices(30);
    for (uint32_t v = 0; v < 30; ++v)
        vertices[v] = {{float(v), 0, 0}, v / 10};
    const uint16_t tri[3] = {0, 1, 2};
    HGrGeoset geoset =
        Keep(GrGeosetCreateGrouped(30, 0x3, vertices.data(), 3, tri, 3, nullptr, 0, nullptr, 0));
    CIGrGeoset* ptr = IGrGeosetFromHandle(geoset);
    DdiIdHeld(DeviceId(), DDI_ID_GEOSET, ptr->m_id);
    const CIGrGeosetData* before = ptr->m_data;
    EXPECT_TRUE(GrGeosetSetIndices(geoset, 3, tri, 20, 0));
    EXPECT_NE(ptr->m_data, before);
    EXPECT_EQ(ptr->m_data->groupCount, 3u) << "group 2 starts at 20";
    EXPECT_FALSE(IGrIdIsHeld(DeviceId(), DDI_ID_GEOSET, ptr->m_id)) << "the back end rebuilds";
    EXPECT_TRUE(GrGeosetSetIndices(geoset, 3, tri, 9, 0));
    EXPECT_EQ(ptr->m_data->groupCount, 1u);

    HGrGeoset copy = Keep(GrGeosetCreateFromGeoset(geoset, 3, tri, 0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(IGrGeosetFromHandle(copy)->m_data->activeVertexCount, 9u) << "a full copy";
    EXPECT_NE(IGrGeosetFromHandle(copy)->m_id, ptr->m_id);
}

TEST_F(GrGeoset, RayHitsOnlyFrontFaces) {
    const float origin[3] = {0, 0, 0}, ahead[3] = {0, 0, 1};
    float distance = INF;
    EXPECT_EQ(GrGeosetTestCone(Triangle(5, true), origin, ahead, 0, &distance), 1u);
    EXPECT_FLOAT_EQ(distance, 5);
    distance = INF;
    EXPECT_EQ(GrGeosetTestCone(Triangle(5, false), origin, ahead, 0, &distance), 0u);
    EXPECT_EQ(distance, INF) << "a triangle facing away is never hit";

    distance = 3;
    EXPECT_EQ(GrGeosetTestCylinder(Triangle(5, true), origin, ahead, 0, &distance), 0u);
    EXPECT_EQ(distance, 3) << "already nearer";

    const float aside[3] = {5, 0, 0};
    distance = INF;
    EXPECT_EQ(GrGeosetTestCone(Triangle(5, true), aside, ahead, 0, &distance), 0u) << "a miss";
    distance = INF;
    EXPECT_EQ(GrGeosetTestCylinder(Triangle(5, true), aside, ahead, 5, &distance), 1u)
        << "a wide cylinder reaches it";
    EXPECT_NEAR(distance, 5, 1e-4f);

    // Volumes that hold every corner answer the nearest corner.
    const float tilted[3][3] = {{-1, -1, 6}, {0, 1, 4}, {1, -1, 5}};
    const uint16_t order[3] = {0, 1, 2};
    HGrGeoset slanted = Keep(GrGeosetCreate(3, 0x1, tilted, 3, order, 0));
    distance = INF;
    EXPECT_EQ(GrGeosetTestCylinder(slanted, origin, ahead, 10, &distance), 1u);
    EXPECT_FLOAT_EQ(distance, 4);
    distance = INF;
    EXPECT_EQ(GrGeosetTestCone(slanted, origin, ahead, 1, &distance), 1u);
    EXPECT_FLOAT_EQ(distance, 4);

    // The world transform places the geoset.
    const float lift[3] = {0, 0, 10};
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    distance = INF;
    GrGeosetTestCone(Triangle(5, true), origin, ahead, 0, &distance);
    EXPECT_FLOAT_EQ(distance, 15);
}

TEST_F(GrGeoset, CollectsTouchedTriangles) {
    const float corners[6][3] = {{-1, -1, 5}, {0, 1, 5},   {1, -1, 5},
                                 {9, 9, 5},   {10, 11, 5}, {11, 9, 5}};
    const uint16_t order[6] = {0, 1, 2, 3, 4, 5};
    HGrGeoset geoset = Keep(GrGeosetCreate(6, 0x1, corners, 6, order, 0));
    const float origin[3] = {0, 0, -100}, ahead[3] = {0, 0, 1};
    TArray<float> points;
    GrGeosetCollectTriangles(geoset, origin, ahead, 0, &points);
    ASSERT_EQ(points.Count(), 9u);
    EXPECT_EQ(points[3], 0);
    EXPECT_EQ(points[4], 1);
}

} // namespace

} // namespace grgeoset_test
