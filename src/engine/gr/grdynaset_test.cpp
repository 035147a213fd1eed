#include "engine/gr/grdynaset.h"

#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"

#include <cstring>
#include <string>

namespace {

class GrDynaset : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_set = GrDynasetCreate(GR_FVF_POSITION, 2);
        m_id = IGrDynasetFromHandle(m_set)->m_id;
    }
    void TearDown() override {
        HandleClose(m_set);
        GrRecorded::TearDown();
    }
    HGrDynaset m_set = nullptr;
    uint32_t m_id = 0;
};

TEST_F(GrDynaset, LocksKeepTheBlockAndItsBytes) {
    EXPECT_EQ(DdiDynasetGetVertexCount(m_id), 0u) << "a new set draws nothing";
    EXPECT_EQ(DdiDynasetGetIndexCount(m_id), 0u);
    EXPECT_EQ(DdiDynasetGetFormat(m_id), GR_FVF_POSITION);
    const IGrDynaset* set = IGrDynasetFromHandle(m_set);
    EXPECT_EQ(set->m_transformCount, 3u) << "placed by world transform 2";

    const float min[3] = {0, 0, 0}, max[3] = {9, 1, 1};
    float* first = static_cast<float*>(GrDynasetLockVertices(m_set, 10));
    for (int i = 0; i < 30; ++i)
        first[i] = float(i);
    GrDynasetUnlockVertices(m_set, min, max);
    EXPECT_NEAR(set->m_bound.center[0], 4.5f, 1e-6f);
    void* second = GrDynasetLockVertices(m_set, 4);
    GrDynasetUnlockVertices(m_set, min, max);
    EXPECT_EQ(DdiDynasetGetVertexCount(m_id), 4u);
    float* third = static_cast<float*>(GrDynasetLockVertices(m_set, 10));
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(third[29], 29.0f) << "the last vertices keep what the first lock wrote";
    const float runaway[3] = {-2000000, 0, 0};
    GrDynasetUnlockVertices(m_set, runaway, max);
    EXPECT_EQ(set->m_bound.m_sphereRadius, 0) << "a runaway bound is cleared";
    EXPECT_EQ(set->m_bound.center[0], 0);

    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GrDynasetSetIndices(m_set, 6, indices);
    EXPECT_EQ(DdiDynasetGetIndexCount(m_id), 6u);
    GrDynasetSetIndices(m_set, 0, nullptr);
    EXPECT_EQ(DdiDynasetGetIndexCount(m_id), 0u) << "unindexed again";
    uint16_t* locked = GrDynasetLockIndices(m_set, 3);
    locked[0] = 7;
    GrDynasetUnlockIndices(m_set);
    EXPECT_EQ(DdiDynasetGetIndexCount(m_id), 3u);

    GrDynasetLockVertices(m_set, 1);
    EXPECT_DEATH(GrDynasetLockVertices(m_set, 1), "!m_verticesLocked");
    EXPECT_DEATH(GrDynasetUnlockIndices(m_set), "m_indicesLocked");
}

TEST_F(GrDynaset, TheBackEndFillsItsOwnBuffers) {
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    float* vertices = static_cast<float*>(GrDynasetLockVertices(m_set, 3));
    for (int i = 0; i < 9; ++i)
        vertices[i] = float(i + 1);
    GrDynasetUnlockVertices(m_set, min, max);
    const uint16_t indices[3] = {2, 1, 0};
    GrDynasetSetIndices(m_set, 3, indices);

    // A batch with one dynaset item, as render batching writes it.
    IGrTransformReset();
    const IGrFrustum* frustum = IGrFrustumGetCurrent();
    GrTestBatch batch(DDI_CMD_DRAW_DYNASET, DDI_INVALID_ID, 0);
    DdiPutU32(batch.Item(), DDI_ITEM_SOURCE, m_id);
    DdiPutU32(batch.Item(), DDI_ITEM_FRUSTUM, frustum->m_id);
    RecClear();
    EXPECT_EQ(RecExecute(DeviceId(), sizeof(batch.bytes), batch.Cmd(0)), DDI_OK);
    const RecRecord& drawn = RecRecords().back();
    EXPECT_NE(drawn.text.find(" fill=00000001/3/3/0 -> 0"), std::string::npos) << drawn.text;
    ASSERT_EQ(drawn.copied.size(), 9u + 3u);
    float first;
    std::memcpy(&first, &drawn.copied[0], 4);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(drawn.copied[9], 2u) << "the indices follow the vertices";

    uint32_t transformed = 9;
    float buffer[9];
    EXPECT_DEATH(DdiDynasetFill(2, buffer, GR_FVF_POSITION, 3, nullptr, m_id, frustum->m_id,
                                nullptr, &transformed, 0),
                 "vertexCount == m_vertexCount");
    IGrTransformReset();
}

} // namespace
