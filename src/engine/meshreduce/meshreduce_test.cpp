#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/gr/grfvf.h"
#include "engine/meshreduce/meshreduce.h"

namespace {

struct MeshVertex {
    float x, y, z, u, v;
};

constexpr uint32_t POSITION_UV = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

std::vector<int32_t> ToVector(const TArray<int32_t>& a) {
    return std::vector<int32_t>(a.begin(), a.end());
}

std::vector<uint16_t> ToVector(const TArray<uint16_t>& a) {
    return std::vector<uint16_t>(a.begin(), a.end());
}

uint32_t Build(const std::vector<MeshVertex>& v, const std::vector<uint16_t>& i,
               MeshAdjacency* adjacency) {
    return MeshBuildAdjacency(sizeof(MeshVertex), uint32_t(v.size()), v.data(), uint32_t(i.size()),
                              i.data(), 0.1f, adjacency);
}

TEST(MeshAdjacency, SeamVerticesWeldButDoNotShareIndexes) {
    // Vertex 4 sits on vertex 2 with other texture coordinates.
    const std::vector<MeshVertex> v = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}, {1, 1, 0, 5, 5}};
    const std::vector<uint16_t> i = {0, 1, 2, 0, 4, 3};
    MeshAdjacency a;
    EXPECT_EQ(Build(v, i, &a), 0u);
    EXPECT_EQ(ToVector(a.neighbourByWeld), (std::vector<int32_t>{-1, -1, 1, 0, -1, -1}));
    EXPECT_EQ(ToVector(a.neighbourByIndex), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(ToVector(a.weldGroups), (std::vector<uint16_t>{2, 4, 2}));
}

TEST(MeshAdjacency, WeldToleranceAndSingletons) {
    const std::vector<MeshVertex> v = {
        {0, 0, 0, 0, 0}, {0.09f, 0, 0, 0, 0}, {0, 0.11f, 0, 0, 0}, {0, 0, 0.05f, 0, 0}};
    const std::vector<uint16_t> i = {0, 1, 2, 0, 2, 3};
    MeshAdjacency a;
    Build(v, i, &a);
    EXPECT_EQ(ToVector(a.weldGroups), (std::vector<uint16_t>{3, 3, 1, 0}))
        << "0.09 and 0.05 join; 0.11 starts its own group and is not listed";
}

// A vertex near two groups joins the one filed under the lower coordinate-sum cell, even when
// the other is older; a tolerance of 0 still welds equal positions.
TEST(MeshAdjacency, WeldSearchOrderAndZeroTolerance) {
    const struct {
        const char* what;
        std::vector<MeshVertex> v;
        float tolerance;
        std::vector<uint16_t> groups;
    } cases[] = {
        {"lower cell first",
         {{0.36f, 0.33f, 0.33f, 0, 0}, {0.20f, 0.33f, 0.33f, 0, 0}, {0.28f, 0.33f, 0.33f, 0, 0}},
         0.1f,
         {2, 2, 1}},
        {"same cell: older first",
         {{0.20f, 0.3f, 0.3f, 0, 0}, {0.36f, 0.3f, 0.3f, 0, 0}, {0.28f, 0.3f, 0.3f, 0, 0}},
         0.1f,
         {2, 2, 0}},
        {"zero tolerance",
         {{5, 5, 5, 0, 0}, {5, 5, 5.001f, 0, 0}, {5, 5, 5, 1, 1}},
         0.0f,
         {2, 2, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<uint16_t> i = {0, 1, 2};
        MeshAdjacency a;
        MeshBuildAdjacency(sizeof(MeshVertex), uint32_t(c.v.size()), c.v.data(), 3, i.data(),
                           c.tolerance, &a);
        EXPECT_EQ(ToVector(a.weldGroups), c.groups) << c.what;
    }
}

TEST(MeshAdjacency, ThreeTrianglesOnOneEdgeAreReportedAndTheFirstOwnsIt) {
    const std::vector<MeshVertex> v = {{0, 0, 0, 0, 0},  {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0},
                                       {0, -1, 0, 0, 0}, {0, 0, 1, 0, 0}, {1, 1, 1, 0, 0}};
    const std::vector<uint16_t> i = {0, 1, 2, 0, 1, 3, 0, 1, 4, 1, 0, 5};
    MeshAdjacency a;
    EXPECT_EQ(Build(v, i, &a), 1u);
    EXPECT_EQ(a.neighbourByIndex[9], 0) << "the edge 1 -> 0 faces the first owner of 0 -> 1";
    EXPECT_EQ(a.neighbourByWeld[3], 3);
}

// Neighbours of triangles over the last indexes of a 65,536-vertex buffer (no welds): the
// first holder of each directed edge, as a plain map finds it. A triangle that names vertex
// 65,535 twice holds the pair (65,535, 65,535), and a second such triangle repeats it.
TEST(MeshAdjacency, TheHighestIndexesPairLikeAnyOther) {
    std::vector<MeshVertex> v(0x10000);
    for (uint32_t k = 0; k < v.size(); ++k)
        v[k] = {float(k), float(k % 7), 0, 0, 0};
    const std::vector<uint16_t> i = {65533, 65534, 65535, 65535, 65534, 65532,
                                     65535, 65535, 65532, 65535, 65535, 65531};
    std::map<std::pair<uint16_t, uint16_t>, int32_t> owner;
    for (uint32_t k = 0; k < i.size(); ++k)
        owner.emplace(std::make_pair(i[k], i[k / 3 * 3 + (k + 1) % 3]), int32_t(k / 3));
    std::vector<int32_t> expected;
    for (uint32_t k = 0; k < i.size(); ++k) {
        const auto found = owner.find({i[k / 3 * 3 + (k + 1) % 3], i[k]});
        expected.push_back(found == owner.end() ? -1 : found->second);
    }
    MeshAdjacency a;
    EXPECT_EQ(Build(v, i, &a), 1u) << "the pair (65535, 65535) repeats";
    EXPECT_EQ(ToVector(a.neighbourByIndex), expected);
    EXPECT_EQ(ToVector(a.neighbourByWeld), expected);
    EXPECT_EQ(a.neighbourByIndex[6], 2) << "the first holder owns the pair";
}

// A flat square of two triangles without texture coordinates: every outer edge is a
// boundary held by planes of weight 100 x 0.5. Moving a corner along its side costs
// sqrt(50 / 3.5) = 3.78 (quadric weight 1.5 + 2); moving it across the diagonal costs
// sqrt(100 / 4) = 5.
class MeshReduceSquare : public ::testing::Test {
protected:
    void SetUp() override {
        MeshBuildAdjacency(12, 4, m_positions, 6, m_indices, 0.1f, &m_adjacency);
    }
    std::vector<uint16_t> ToError(float maxCost, std::vector<uint16_t> pinned = {}) {
        TArray<uint16_t> out;
        MeshReduceToError(GR_FVF_POSITION, 4, m_positions, 6, m_indices, uint32_t(pinned.size()),
                          pinned.data(), m_adjacency, maxCost, 100.0f, 100.0f, &out);
        return ToVector(out);
    }
    const float m_positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint16_t m_indices[6] = {0, 1, 2, 0, 2, 3};
    MeshAdjacency m_adjacency;
};

TEST_F(MeshReduceSquare, QuadricErrorDecidesWhatCollapses) {
    const std::vector<uint16_t> all(m_indices, m_indices + 6);
    EXPECT_EQ(ToError(0), all) << "max cost 0 keeps the input";
    EXPECT_EQ(ToError(3.7f), all) << "every collapse costs at least 3.78";
    EXPECT_TRUE(ToError(3.9f).empty())
        << "a side collapses; the last triangle's sides then cost 3.78 as well";
    EXPECT_EQ(ToError(1000, {0, 1, 2, 3}), all) << "pinned vertices never move";
}

// A flat n x n grid with texture coordinates over its extent.
void Grid(uint32_t n, std::vector<MeshVertex>* v, std::vector<uint16_t>* i) {
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            v->push_back({float(x), float(y), 0, float(x) / float(n), float(y) / float(n)});
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1),
                           c = uint16_t(a + n + 1), d = uint16_t(c + 1);
            i->insert(i->end(), {a, b, d, a, d, c});
        }
}

TEST(MeshReduce, GridReducesToItsTargetKeepingItsOutline) {
    std::vector<MeshVertex> v;
    std::vector<uint16_t> i;
    Grid(8, &v, &i);
    MeshAdjacency a;
    Build(v, i, &a);
    TArray<uint16_t> out;
    MeshReduceToCount(POSITION_UV, uint32_t(v.size()), v.data(), uint32_t(i.size()), i.data(), 0,
                      nullptr, a, 64, 100.0f, 100.0f, &out);
    // 32 steps: an inner edge takes two triangles with it, a rim edge one.
    EXPECT_LE(out.Count(), 96u * 3);
    EXPECT_GE(out.Count(), 64u * 3);
    // Flat and interior first: the four corners are still used.
    for (uint16_t corner : {0, 8, 72, 80})
        EXPECT_NE(std::find(out.begin(), out.end(), corner), out.end()) << "corner " << corner;
    for (uint32_t t = 0; t < out.Count() / 3; ++t) {
        const MeshVertex &p = v[out[3 * t]], &q = v[out[3 * t + 1]], &r = v[out[3 * t + 2]];
        const float cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        EXPECT_GT(cross, 0.0f) << "triangle " << t << " turned over or collapsed";
    }
}

TEST(MeshReduce, SeamStaysClosed) {
    // Two grids side by side sharing the seam x = 4 through duplicated vertices.
    std::vector<MeshVertex> v;
    std::vector<uint16_t> i;
    Grid(4, &v, &i);
    const uint16_t base = uint16_t(v.size());
    std::vector<MeshVertex> right;
    std::vector<uint16_t> ri;
    Grid(4, &right, &ri);
    for (MeshVertex& p : right) {
        p.x += 4;
        p.u += 3;
    }
    v.insert(v.end(), right.begin(), right.end());
    for (uint16_t& x : ri)
        x = uint16_t(x + base);
    i.insert(i.end(), ri.begin(), ri.end());
    MeshAdjacency a;
    Build(v, i, &a);
    TArray<uint16_t> out;
    MeshReduceToCount(POSITION_UV, uint32_t(v.size()), v.data(), uint32_t(i.size()), i.data(), 0,
                      nullptr, a, uint32_t(i.size() / 6), 100.0f, 100.0f, &out);
    ASSERT_LT(out.Count(), i.size());
    // Every seam position still used on the left is used on the right as well.
    for (uint32_t y = 0; y <= 4; ++y) {
        const uint16_t left = uint16_t(y * 5 + 4), rightSide = uint16_t(base + y * 5);
        const bool usedLeft = std::find(out.begin(), out.end(), left) != out.end();
        const bool usedRight = std::find(out.begin(), out.end(), rightSide) != out.end();
        EXPECT_EQ(usedLeft, usedRight) << "seam row " << y;
    }
}

} // namespace
