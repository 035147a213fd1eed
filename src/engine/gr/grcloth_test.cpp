/*
 * Drives the cloth through its public functions on a four-vertex strip and reads the results
 * straight from the CIGrCloth fields. The first fixture passes one matrix as both group transform
 * and bone, so it needs no model; the second hangs the same strip on a draw model and also checks
 * the draw record that the device leaves. A first update places a new cloth and later ones step
 * it, so the checks on positions come after at least one update. The fixtures keep the handles,
 * and the tests borrow the pointers behind them.
 */
#include "engine/gr/grcloth.h"

#include "engine/gr/grmattest.h"
#include "engine/gr/grmodeltest.h"
#include "engine/gr/grtest.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A strip hanging from two locked top vertices: 0 (0, 0) and 1 (1, 0) locked, 2 (0, -1) and
// 3 (1, -1) free, one texture set; triangles (0, 2, 1) and (1, 2, 3).
struct Strip {
    float vertices[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    uint32_t groups[2] = {0, 0};
    uint16_t pairs[3][2] = {{0, 2}, {1, 3}, {2, 3}};
    float lengths[3] = {1, 1, 1};
};

const float NO_WIND[3] = {0, 0, 0};

class GrClothTest : public GrRecorded {
protected:
    // The drawing switch is shared by all cloths and outlives a test, so it is turned back on here
    // even if the test stopped at a failed check. The cloths are closed before the base fixture is
    // torn down.
    void TearDown() override {
        for (HGrCloth cloth : m_cloths)
            HandleClose(cloth);
        GrClothSetEnabled(1);
        GrRecorded::TearDown();
    }
    // Adds a cloth to m_cloths, which makes it the one that Update, and the calls on
    // m_cloths.back(), act on from then on. Both locked vertices are in group 0, which is placed
    // by transform 0.
    CIGrCloth* Make(uint32_t flags = 0) {
        Strip s;
        const uint32_t counts[1] = {1};
        const uint32_t table[1] = {0};
        m_cloths.push_back(
            GrClothCreate(1, 4, s.vertices, 6, s.indices, 2, s.groups, 1, counts, 1, table, flags));
        GrClothSetConstraints(m_cloths.back(), 0, 3, s.pairs, s.lengths);
        return IGrClothFromHandle(m_cloths.back());
    }
    // Acts on the newest cloth with rigidness 4, debug id 7 and inertia 1. The one matrix is both
    // group transform 0, which carries the locked vertices, and bone 0.
    void Update(float seconds, const GrMatrix& root, const float acceleration[3] = NO_WIND) {
        IGrClothUpdate(m_cloths.back(), seconds, 4, 7, &root, &root, 1, acceleration, 1);
    }
    static GrMatrix At(float x, float y, float z, float scale = 1) {
        GrMatrix m;
        GrMatrixIdentity(&m);
        for (int r = 0; r < 3; ++r)
            m.m[r][r] = scale;
        m.m[0][3] = x;
        m.m[1][3] = y;
        m.m[2][3] = z;
        // The flag has to agree with the matrix: it is set for a scale other than 1 and clear for
        // a plain translation.
        m.flags = scale != 1 ? GR_MATRIX_SCALE : 0;
        return m;
    }

    std::vector<HGrCloth> m_cloths;
};

TEST_F(GrClothTest, StepsThirtyTimesASecond) {
    CIGrCloth* cloth = Make();
    const GrMatrix root = At(0, 0, 0);
    Update(0, root);
    EXPECT_EQ(cloth->m_resetPending, 0u) << "a first update of no time still places the cloth";
    EXPECT_FLOAT_EQ(cloth->m_stepTimer, GR_CLOTH_STEP);
    uint32_t steps = 0;
    // A step winds the timer up again, so a timer that rose marks a step. Thirty updates make 0.3
    // s, or nine steps; the ninth falls due just at the last update, where rounding decides, hence
    // 8 or 9. If the remainder were not carried over, a step would come at every fourth update and
    // make only 7.
    for (int i = 0; i < 30; ++i) {
        const float before = cloth->m_stepTimer;
        Update(0.01f, root);
        steps += cloth->m_stepTimer > before;
    }
    EXPECT_GE(steps, 8u) << "every third or fourth update";
    EXPECT_LE(steps, 9u);
    // Half a second is worth fifteen steps, but the timer ends at 0 and not below it, so the lost
    // time is not caught up by later updates.
    Update(0.5f, root);
    EXPECT_EQ(cloth->m_stepTimer, 0) << "one step however long the update";
    EXPECT_EQ(cloth->Query(), 7u) << "the model's debug id";
}

TEST_F(GrClothTest, GravityStretchesAndConstraintsPullBack) {
    CIGrCloth* cloth = Make();
    const GrMatrix root = At(0, 0, 0);
    const float gravity[3] = {0, -9, 0};
    Update(0.01f, root, gravity);
    for (int i = 0; i < 3; ++i)
        Update(GR_CLOTH_STEP, root, gravity);
    // Three floats a vertex: p[4] is the height of vertex 1, p[7] of vertex 2 and p[10] of vertex
    // 3. Gravity adds 9 / 900 = 0.01 a step, so three free steps from rest would fall 0.01 + 0.02
    // + 0.03 = 0.06, past the 0.05 allowed below.
    const std::vector<float>& p = cloth->m_cps[0].positions;
    EXPECT_EQ(p[0], 0) << "locked vertices sit on their bone";
    EXPECT_EQ(p[4], 0);
    EXPECT_LT(p[7], -1.0f) << "the free vertices fall";
    EXPECT_GT(p[7], -1.05f) << "and the constraints hold them near their length";
    EXPECT_NEAR(p[7], p[10], 1e-4f) << "the strip falls evenly";
    // For vertex 0 the edges are (0, -1, 0) and (1, 0, 0), whose cross product is (0, 0, 1).
    const float* n = &cloth->m_normals[0];
    EXPECT_GT(n[2], 0) << "(P1 - P0) x (P2 - P0) of (0, 2, 1) faces +z";
}

TEST_F(GrClothTest, TeleportsAndScaleChanges) {
    CIGrCloth* cloth = Make();
    Update(0.01f, At(0, 0, 0, 2));
    // The scale is the matrix's approximate largest row length.
    EXPECT_NEAR(cloth->m_cps[0].constraints[0].restLength, 2.0f, 0.02f) << "scale 2 doubles";
    // Going from 2 to 3 must give 3 and not 2 * 3 = 6: the lengths follow the change of scale and
    // do not pile up.
    Update(GR_CLOTH_STEP, At(0, 0, 0, 3));
    EXPECT_NEAR(cloth->m_cps[0].constraints[0].restLength, 3.0f, 0.03f);

    // From here on Update acts on this new cloth, which has not been placed yet.
    CIGrCloth* moved = Make();
    Update(0.01f, At(0, 0, 0));
    Update(GR_CLOTH_STEP, At(50, 0, 0));
    const std::vector<float>& p = moved->m_cps[0].positions;
    EXPECT_NEAR(p[6], 50, 1e-3f) << "the whole cloth jumps with the model";
    // In Verlet integration the speed is the difference between the two position lists, so equal
    // lists mean the cloth is at rest.
    EXPECT_EQ(moved->m_cps[0].previous, moved->m_cps[0].positions) << "without a swing";
}

TEST_F(GrClothTest, DrawingSwitchAndDoubleSides) {
    CIGrCloth* cloth = Make(GR_CLOTH_DOUBLE_SIDED);
    EXPECT_EQ(cloth->GetVertexCount(), 8u);
    EXPECT_EQ(cloth->GetIndexCount(), 12u);
    // The back side's indices follow the six front ones. With n = 4 the front triangle (0, 2, 1)
    // becomes (5, 6, 4), which turns its winding round.
    const uint16_t back[3] = {cloth->m_ib[0][6], cloth->m_ib[0][7], cloth->m_ib[0][8]};
    EXPECT_EQ(back[0], 5) << "the back triangle is (i2 + n, i1 + n, i0 + n)";
    EXPECT_EQ(back[2], 4);
    GrClothSetEnabled(0);
    EXPECT_EQ(cloth->GetVertexCount(), 0u);
    Update(0.01f, At(0, 0, 0));
    EXPECT_EQ(cloth->m_resetPending, 1u) << "nothing simulates while drawing is off";
    GrClothSetEnabled(1);
    Update(0.01f, At(0, 0, 0));

    // Eight floats a vertex: position, normal and one texture pair. Vertices 0 to 3 are the front
    // and 4 to 7 the back, so vertex 4 is the other side of vertex 0.
    std::vector<float> vertices(8 * 8);
    std::vector<uint16_t> indices(12);
    // The cloth was simulated at the origin and is drawn 5 units along x, so vertex 1 must land at
    // 1 + 5 = 6.
    const GrMatrix draw = At(5, 0, 0);
    uint32_t transformed = 0;
    cloth->Fill(8, vertices.data(), 0x105, 12, indices.data(), &draw, nullptr, &transformed, 0);
    EXPECT_EQ(transformed, 1u);
    EXPECT_FLOAT_EQ(vertices[8 * 1 + 0], 6) << "locked vertex 1 on the drawn bone";
    EXPECT_NEAR(vertices[8 * 2 + 0], 5, 0.01f) << "free vertices follow the drawn root";
    EXPECT_EQ(vertices[8 * 3 + 6], 1) << "texture pairs as given";
    EXPECT_EQ(vertices[8 * 4 + 5], -vertices[5]) << "the back side's normals are negated";
    EXPECT_EQ(indices[6], 5u);
}

TEST_F(GrClothTest, CoarseLevelRebuildsTheRest) {
    CIGrCloth* cloth = Make();
    const uint16_t indices[3] = {0, 2, 1};
    // The coarse level keeps vertices 0 to 2, so one row of weights is enough: it rebuilds vertex
    // 3 from vertices 2, 1 and 0.
    const float weights[1][3] = {{0.5f, 0.25f, 0.25f}};
    const uint16_t from[1][3] = {{2, 1, 0}};
    GrClothAddLod(m_cloths.back(), 3, 3, indices, weights, from);
    ASSERT_EQ(cloth->m_numLodLevels, 2u);
    Update(0.01f, At(0, 0, 0));
    GrClothSetLod(m_cloths.back(), 5);
    EXPECT_EQ(cloth->m_lodLevel, 1u) << "clamped to the coarse level";
    EXPECT_EQ(cloth->GetVertexCount(), 3u);
    // The update had placed vertex 3 near (1, -1). Finding it at the blended point afterwards
    // shows that the return to the fine level rebuilt it.
    GrClothSetLod(m_cloths.back(), 0);
    const std::vector<float>& p = cloth->m_cps[0].positions;
    // 0.5 (0, -1) + 0.25 (1, 0) + 0.25 (0, 0).
    EXPECT_NEAR(p[9], 0.25f, 0.01f);
    EXPECT_NEAR(p[10], -0.5f, 0.01f);
}

TEST_F(GrClothTest, ContentDataIsRefused) {
    Strip s;
    const uint32_t counts[1] = {1}, table[1] = {0};
    uint16_t badIndices[6] = {0, 2, 1, 1, 2, 9};
    const uint32_t badGroups[2] = {0, 3};
    struct Case {
        const char* what;
        uint32_t texSets, vertexCount, lockCount;
        const uint16_t* indices;
        const uint32_t* groups;
        uint32_t flags;
    } cases[] = {
        {"no texture set", 0, 4, 2, s.indices, s.groups, 0},
        {"five texture sets", 5, 4, 2, s.indices, s.groups, 0},
        {"an index past the vertices", 1, 4, 2, badIndices, s.groups, 0},
        {"more locks than vertices", 1, 4, 5, s.indices, s.groups, 0},
        {"no locked vertex", 1, 4, 0, s.indices, s.groups, 0},
        {"a group past the groups", 1, 4, 2, s.indices, badGroups, 0},
        {"double-sided past 16 bits", 1, 40000, 2, s.indices, s.groups, GR_CLOTH_DOUBLE_SIDED},
    };
    // Backs the one case with 40,000 vertices of five floats. Doubled they make 80,000, more than
    // 16-bit indices can reach.
    std::vector<float> many(40000 * 5, 0.0f);
    for (const Case& c : cases) {
        const void* vertices =
            c.vertexCount > 4 ? static_cast<const void*>(many.data()) : s.vertices;
        EXPECT_FALSE(GrClothCreate(c.texSets, c.vertexCount, vertices, 6, c.indices, c.lockCount,
                                   c.groups, 1, counts, 1, table, c.flags))
            << c.what;
    }
    CIGrCloth* cloth = Make();
    // Vertex 4 is one past the last, and the three constraints set by Make must survive the
    // refusal.
    const uint16_t badPairs[1][2] = {{0, 4}};
    GrClothSetConstraints(m_cloths.back(), 0, 1, badPairs, s.lengths);
    EXPECT_EQ(cloth->m_cps[0].constraints.Count(), 3u) << "constraints kept";
    const float a[3] = {0, 0, 0}, b[3] = {0, 1, 0};
    GrClothAddCollider(m_cloths.back(), 3, 0, a, b, 1);
    EXPECT_EQ(cloth->m_colliders.Count(), 0u);
    const float weights[3] = {1, 1, 1};
    GrClothSetSoftLock(m_cloths.back(), 3, weights);
    EXPECT_FALSE(cloth->m_flags & GR_CLOTH_SOFT_LOCK);
    const uint16_t lodIndices[3] = {0, 1, 2};
    const float lodWeights[1][3] = {{1, 0, 0}};
    // The bad vertex 7 comes first in the row, and the cloth must stay at one level.
    const uint16_t badFrom[1][3] = {{7, 0, 0}};
    GrClothAddLod(m_cloths.back(), 3, 3, lodIndices, lodWeights, badFrom);
    EXPECT_EQ(cloth->m_numLodLevels, 1u);
}

// A strip worn by a draw model: the model's world transform 0 places the cloth's group and
// carries its colliders.
class GrClothModel : public GrModelTest {
protected:
    // With two groups both are placed by transform 0, and the vertices stay in group 0. The second
    // group is there for the group count check of GrClothUpdate.
    HGrCloth Strip2(uint32_t groupCount = 1) {
        Strip s;
        const uint32_t counts[2] = {1, 1}, table[2] = {0, 0};
        HGrCloth cloth = Keep(GrClothCreate(1, 4, s.vertices, 6, s.indices, 2, s.groups, groupCount,
                                            counts, groupCount, table, 0));
        GrClothSetConstraints(cloth, 0, 3, s.pairs, s.lengths);
        return cloth;
    }
    const float* Position(HGrCloth cloth, uint32_t vertex) {
        return &IGrClothFromHandle(cloth)->m_cps[0].positions[3 * vertex];
    }
};

TEST_F(GrClothModel, HangsFromTheModelAndDrawsOnIt) {
    HGrCloth cloth = Strip2();
    HGrModel model = Model({cloth}, {Material(2)});
    GrModelSetDebugId(model, 42);
    // On the model at (5, 0, 20) the sphere's centre is (5, -1, 20.1). Vertex 2 at (5, -1, 20)
    // lies inside the radius of 0.5 and would be clear of it at z = 19.6; the constraints also
    // pull on it, so the check asks for less.
    const float sphere[3] = {0, -1, 0.1f}, unused[3] = {0, 0, 1};
    GrClothAddCollider(cloth, GR_CLOTH_SPHERE, 0, sphere, unused, 0.5f);
    Place(model, 0, 5, 0, 20);
    GrClothUpdate(cloth, 0.01f, 4, model, 0, NO_WIND, 1);
    EXPECT_EQ(IGrClothFromHandle(cloth)->Query(), 42u) << "the model's debug id";
    const float* locked = Position(cloth, 1);
    EXPECT_EQ(std::vector<float>(locked, locked + 3), (std::vector<float>{6, 0, 20}))
        << "locked vertices sit on the model's transform";
    EXPECT_LT(Position(cloth, 2)[2], 19.95f) << "the sphere on the model's bone pushed it back";

    // The back end fills the cloth with the submodel's group matrices.
    GrModelSetFrustum(model);
    GrDeviceClear(m_device, 0, nullptr);
    RecClear();
    GrDeviceRenderModels(m_device, 1, &model, 0);
    GrDeviceFlush(m_device);
    const RecRecord* item = nullptr;
    // Keeps the last dynaset draw among the records.
    for (const RecRecord& r : RecRecords())
        if (r.type == DDI_CMD_DRAW_DYNASET)
            item = &r;
    ASSERT_TRUE(item) << RecText();
    EXPECT_NE(item->text.find("fill=00000105/4/6/1"), std::string::npos) << item->text;
    float first[3];
    std::memcpy(first, item->copied.data(), sizeof(first));
    EXPECT_EQ(std::vector<float>(first, first + 3), (std::vector<float>{5, 0, 20}));

    // A jump of 50 units carries the whole cloth along, at rest.
    Place(model, 0, 55, 0, 20);
    // Copied as a number, because Position points into the list that the update is about to
    // change. The 0.04 s that follow exceed one step, so a step is due.
    const float before = Position(cloth, 3)[0];
    GrClothUpdate(cloth, 0.04f, 4, model, 0, NO_WIND, 1);
    EXPECT_NEAR(Position(cloth, 3)[0], before + 50, 0.05f) << "only the settling of one step";
    const GrClothLevel& level = IGrClothFromHandle(cloth)->m_cps[0];
    EXPECT_EQ(level.previous, level.positions) << "no swing after the jump";
}

TEST_F(GrClothModel, UpdatesOnTheWrongSubmodelAreRefused) {
    HGrCloth twoGroups = Strip2(2);
    HGrModel model = Model({Box(), twoGroups}, {Material(2), Material(2)});
    Place(model, 0, 5, 0, 20);
    struct Case {
        const char* what;
        uint32_t submodel;
    } cases[] = {{"a submodel the model lacks", 2}, {"a submodel with one group for two", 0}};
    for (const Case& c : cases) {
        // A fresh log for each case, so the line from the first refusal cannot satisfy the second.
        // The pending reset shows that the refused update did not place the cloth.
        LogLines log;
        GrClothUpdate(twoGroups, 0.01f, 4, model, c.submodel, NO_WIND, 1);
        EXPECT_NE(log.Text().find("Cloth update refused"), std::string::npos) << c.what;
        EXPECT_EQ(IGrClothFromHandle(twoGroups)->m_resetPending, 1u) << c.what;
    }
    GrClothUpdate(twoGroups, 0.01f, 4, model, 1, NO_WIND, 1);
    EXPECT_EQ(IGrClothFromHandle(twoGroups)->m_resetPending, 0u) << "its own submodel";
}

} // namespace
