#include "engine/gr/grdynaset.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <cstring>

namespace {

IGrDynaset* FromId(uint32_t id) {
    return static_cast<IGrDynaset*>(IGrIdObjectFromId(DDI_ID_DYNASET, id));
}

} // namespace

IGrDynaset::IGrDynaset(uint32_t transformIndex) : IGrIdObject(DDI_ID_DYNASET) {
    GrBoundClear(&m_bound);
    m_groupTransformCount.Add(1);
    m_transformTable.Add(transformIndex);
    m_transformCount = transformIndex + 1;
}

IGrDynaset::IGrDynaset(uint32_t groupCount, const uint32_t* groupTransformCounts,
                       uint32_t tableLength, const uint32_t* table)
    : IGrIdObject(DDI_ID_DYNASET) {
    GrBoundClear(&m_bound);
    m_groupCount = groupCount ? groupCount : 1;
    m_groupTransformCount.SetCount(m_groupCount);
    for (uint32_t group = 0; group < m_groupCount; ++group) {
        m_groupTransformCount[group] = groupTransformCounts ? groupTransformCounts[group] : 1;
        ASSERT(m_groupTransformCount[group]);
    }
    const uint32_t length = std::max(tableLength, m_groupCount);
    m_transformTable.SetCount(length);
    m_transformTable.Zero(0, length);
    if (table)
        std::memcpy(m_transformTable.Ptr(), table, size_t(tableLength) * 4);
    uint32_t largest = 0;
    for (uint32_t entry : m_transformTable)
        largest = std::max(largest, entry);
    m_transformCount = largest + 1;
}

IGrDynaset::~IGrDynaset() = default;

void IGrDynaset::SetBoundFromBox(const float min[3], const float max[3]) {
    Touch();
    const float limit = GR_DYNASET_BOUND_LIMIT;
    for (int k = 0; k < 3; ++k) {
        // Also refuses NaN: a runaway bound degenerates to the transform's origin.
        if (!(min[k] >= -limit) || !(max[k] <= limit)) {
            GrBoundClear(&m_bound);
            return;
        }
    }
    GrBoundFromBox(&m_bound, min, max);
}

void IGrDynaset::ResetBound() {
    Touch();
    GrBoundClear(&m_bound);
}

void IGrDynaset::GetPlacement(const uint32_t** groupTransformCounts, const uint32_t** table) const {
    *groupTransformCounts = m_groupTransformCount.Ptr();
    *table = m_transformTable.Ptr();
}

void IGrDynaset::CopyBoundToGroups(GrBound* bounds) const {
    for (uint32_t group = 0; group < m_groupCount; ++group)
        bounds[group] = m_bound;
}

CIGrDynaset::CIGrDynaset(uint32_t format, uint32_t transformIndex)
    : IGrDynaset(transformIndex), m_vertexFvf(format), m_stride(GrFvfVertexBytes(format)) {}

uint32_t CIGrDynaset::Fill(uint32_t vertexCount, void* vertices, uint32_t format,
                           uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                           const GrMatrix* view, uint32_t* transformed, uint32_t drawFlags) {
    (void)transforms;
    (void)view;
    (void)drawFlags;
    const uint32_t vertexFvf = format;
    ASSERT(vertexFvf == m_vertexFvf);
    ASSERT(indexCount == m_index.Count());
    ASSERT(vertexCount == m_vertexCount);
    if (m_vertexCount)
        std::memcpy(vertices, m_vertices.Ptr(), size_t(m_vertexCount) * m_stride);
    *transformed = 0;
    if (indexCount && indices)
        std::memcpy(indices, m_index.Ptr(), size_t(indexCount) * 2);
    return 0;
}

HGrDynaset GrDynasetCreate(uint32_t format, uint32_t transformIndex) {
    ASSERT(PropIsInteractive());
    return HandleCreate(new CIGrDynaset(format, transformIndex), "HGrDynaset", GR_KEY_GEOMETRY);
}

CIGrDynaset* IGrDynasetFromHandle(HGrDynaset dynaset) {
    return static_cast<CIGrDynaset*>(
        IGrIdObjectFromHandle(dynaset, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount) {
    CIGrDynaset* set = IGrDynasetFromHandle(dynaset);
    ASSERTMSG(!set->m_verticesLocked, "!m_verticesLocked");
    set->m_verticesLocked = 1;
    set->Touch();
    set->m_vertexCount = vertexCount;
    // The block only grows: steady locking allocates nothing, and old bytes stay.
    const uint32_t bytes = vertexCount * set->m_stride;
    if (bytes > set->m_vertices.Count())
        set->m_vertices.SetCount(bytes);
    return set->m_vertices.Ptr();
}

void GrDynasetUnlockVertices(HGrDynaset dynaset, const float min[3], const float max[3]) {
    CIGrDynaset* set = IGrDynasetFromHandle(dynaset);
    ASSERTMSG(set->m_verticesLocked, "m_verticesLocked");
    set->m_verticesLocked = 0;
    set->SetBoundFromBox(min, max);
}

uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount) {
    CIGrDynaset* set = IGrDynasetFromHandle(dynaset);
    ASSERTMSG(!set->m_indicesLocked, "!m_indicesLocked");
    set->m_indicesLocked = 1;
    set->Touch();
    set->m_index.SetCount(indexCount);
    return set->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CIGrDynaset* set = IGrDynasetFromHandle(dynaset);
    ASSERTMSG(set->m_indicesLocked, "m_indicesLocked");
    set->m_indicesLocked = 0;
    set->Touch();
}

void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t* indices) {
    CIGrDynaset* set = IGrDynasetFromHandle(dynaset);
    set->Touch();
    if (!indexCount) {
        set->m_index.Clear();
        return;
    }
    set->m_index.SetAlloc(indexCount);
    set->m_index.SetCount(indexCount);
    std::memcpy(set->m_index.Ptr(), indices, size_t(indexCount) * 2);
}

uint32_t DdiDynasetGetFormat(uint32_t dynasetId) {
    return FromId(dynasetId)->GetFormat();
}

uint32_t DdiDynasetGetIndexCount(uint32_t dynasetId) {
    return FromId(dynasetId)->GetIndexCount();
}

uint32_t DdiDynasetGetVertexCount(uint32_t dynasetId) {
    return FromId(dynasetId)->GetVertexCount();
}

uint32_t DdiDynasetFill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, uint32_t dynasetId, uint32_t frustumId,
                        const GrMatrix* transforms, uint32_t* transformed, uint32_t drawFlags) {
    IGrDynaset* set = FromId(dynasetId);
    IGrFrustum* frustum = static_cast<IGrFrustum*>(IGrIdObjectFromId(DDI_ID_FRUSTUM, frustumId));
    return set->Fill(vertexCount, vertices, format, indexCount, indices, transforms,
                     IGrFrustumGetView(frustum), transformed, drawFlags);
}
