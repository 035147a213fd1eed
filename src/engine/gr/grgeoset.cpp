/*
 * Builds geosets, which are vertices and 16-bit indices split into groups, and tests rays, cones
 * and cylinders against their triangles. Creation copies the caller's arrays into a
 * CIGrGeosetData, checks them and attaches the data to a CIGrGeoset; replacing the indices swaps
 * in a new data object instead of editing the old one. A query moves the active vertices into a
 * frame along the ray, gives them outcodes, then measures the surviving triangles there. The index
 * checks made at creation and replacement are what let queries index vertices without checking
 * again.
 */
#include "engine/gr/grgeoset.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grxform.h"

#include "base/rtl/rtlmath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t GROUP_OFFSET = 12; // the group value follows the position

void CopyIn(TArray<uint8_t>* out, const void* data, size_t bytes) {
    out->SetCount(uint32_t(bytes));
    // An empty array may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (bytes)
        std::memcpy(out->Ptr(), data, bytes);
}

void CopyIndices(TArray<uint16_t>* out, const uint16_t* indices, uint32_t count) {
    out->SetCount(count);
    if (count)
        std::memcpy(out->Ptr(), indices, size_t(count) * 2);
}

// An adopted block must hold the data it is said to hold.
void Adopt(const void* block, size_t bytes) {
    const size_t m_alloc = block ? MemSize(block) : 0, m_count = bytes;
    ASSERT(m_alloc >= m_count);
    MemFree(const_cast<void*>(block));
}

bool IndicesFit(const uint16_t* indices, uint32_t count, uint32_t vertices) {
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= vertices)
            return false;
    return true;
}

uint32_t GroupOf(const CIGrGeosetData& data, uint32_t vertex) {
    // memcpy reads the value without needing it to be aligned. The vertex format must include the
    // group field.
    uint32_t group;
    std::memcpy(&group, data.vertices.Ptr() + size_t(vertex) * data.stride + GROUP_OFFSET, 4);
    return group;
}

// Checks the content and fills the groups and placement; false (logged) for data that
// would index outside the vertices or groups.
bool BuildGroups(CIGrGeosetData* data, uint32_t groupCount, const uint32_t* groupTransformCounts,
                 uint32_t tableLength, const uint32_t* table) {
    if (groupCount > GR_GEOSET_MAX_GROUPS) {
        LogMsgA(2, "Geoset refused: %u groups", groupCount);
        return false;
    }
    // Zero groups are treated as one, so later code can rely on at least one group.
    data->groupCount = groupCount ? groupCount : 1;
    data->groupVertexCount.SetCount(data->groupCount);
    data->groupVertexCount.Zero(0, data->groupCount);
    if (data->vertexCount && (data->vertexFvf & GR_FVF_GROUP)) {
        for (uint32_t v = 0; v < data->vertexCount; ++v) {
            const uint32_t group = GroupOf(*data, v);
            if (group >= data->groupCount) {
                LogMsgA(2, "Geoset refused: vertex %u in group %u of %u", v, group,
                        data->groupCount);
                return false;
            }
            ++data->groupVertexCount[group];
        }
    } else {
        ASSERT(data->groupCount == 1);
        data->groupVertexCount[0] = data->vertexCount;
    }
    data->groupTransformCount.SetCount(data->groupCount);
    uint32_t entries = 0;
    for (uint32_t group = 0; group < data->groupCount; ++group) {
        const uint32_t count = groupTransformCounts ? groupTransformCounts[group] : 1;
        if (!count || count > GR_GEOSET_MAX_GROUP_TRANSFORMS) {
            LogMsgA(2, "Geoset refused: group %u placed by %u transforms", group, count);
            return false;
        }
        data->groupTransformCount[group] = count;
        entries += count;
    }
    // Models read one table entry per transform of each group.
    if (table && tableLength < entries) {
        LogMsgA(2, "Geoset refused: %u table entries for %u group transforms", tableLength,
                entries);
        return false;
    }
    // The table has room for the larger of the group count and the transforms of all groups, so
    // counts of 2 and 3 need 5 entries. What the caller does not supply stays zero and selects
    // transform 0.
    const uint32_t length = std::max(std::max(tableLength, data->groupCount), entries);
    data->transformTable.SetCount(length);
    data->transformTable.Zero(0, length);
    if (table)
        std::memcpy(data->transformTable.Ptr(), table, size_t(tableLength) * 4);
    uint32_t largest = 0;
    for (uint32_t entry : data->transformTable)
        largest = std::max(largest, entry);
    // One past the largest entry: a table of 0, 2, 1 gives 3, and a table of zeros gives 1.
    data->transformCount = length ? largest + 1 : 0;
    return true;
}

// Takes over what the flags hand over: the blocks are copied, then freed.
void ReleaseAdopted(const void* vertices, size_t vertexBytes, const uint16_t* indices,
                    uint32_t indexCount, uint32_t flags) {
    // Copies must be made before this call, since the blocks are gone afterwards. Refusals call it
    // too, so an adopted block is used up whether or not the request succeeds.
    if (flags & GR_GEOSET_ADOPT_VERTICES)
        Adopt(vertices, vertexBytes);
    if (flags & GR_GEOSET_ADOPT_INDICES)
        Adopt(indices, size_t(indexCount) * 2);
}

CIGrGeoset* Create(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                   uint32_t indexCount, const uint16_t* indices, uint32_t groupCount,
                   const uint32_t* groupTransformCounts, uint32_t tableLength,
                   const uint32_t* table, uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP));
    ASSERT(vertexFvf & GR_FVF_POSITION);
    const uint32_t stride = GrFvfVertexBytes(vertexFvf);
    const size_t vertexBytes = size_t(vertexCount) * stride;
    if (vertexCount > GR_GEOSET_MAX_VERTICES || !IndicesFit(indices, indexCount, vertexCount)) {
        LogMsgA(2, "Geoset refused: %u vertices, or an index past them", vertexCount);
        ReleaseAdopted(vertices, vertexBytes, indices, indexCount, flags);
        return nullptr;
    }
    CIGrGeosetData* data = new CIGrGeosetData;
    data->vertexFvf = vertexFvf;
    data->vertexCount = vertexCount;
    data->activeVertexCount = vertexCount;
    data->stride = stride;
    CopyIn(&data->vertices, vertices, vertexBytes);
    CopyIndices(&data->indices, indices, indexCount);
    // BuildGroups reads the copied vertices, so the caller's blocks can go first, which also
    // covers its failure path.
    ReleaseAdopted(vertices, vertexBytes, indices, indexCount, flags);
    if (!BuildGroups(data, groupCount, groupTransformCounts, tableLength, table)) {
        // No reference has been taken yet, so the data is deleted directly and not through
        // Release.
        delete data;
        return nullptr;
    }
    CIGrGeoset* geoset = new CIGrGeoset;
    data->AddRef();
    geoset->m_data = data;
    return geoset;
}

HGrGeoset Wrap(CIGrGeoset* geoset) {
    return geoset ? HandleCreate(geoset, "HGrGeoset", GR_KEY_GEOMETRY) : nullptr;
}

CIGrGeosetData* CopyData(const CIGrGeosetData& source) {
    // The copy has its own reference count. A field added to CIGrGeosetData must be added here
    // too, or it is lost when indices are replaced.
    CIGrGeosetData* data = new CIGrGeosetData;
    data->indices = source.indices;
    data->groupCount = source.groupCount;
    data->activeVertexCount = source.activeVertexCount;
    data->vertices = source.vertices;
    data->groupVertexCount = source.groupVertexCount;
    data->groupTransformCount = source.groupTransformCount;
    data->transformTable = source.transformTable;
    data->vertexFvf = source.vertexFvf;
    data->vertexCount = source.vertexCount;
    data->stride = source.stride;
    data->transformCount = source.transformCount;
    return data;
}

const CIGrGeoset* GeosetFromId(uint32_t id) {
    // Callers dereference the result at once, so the id must belong to a live geoset.
    return static_cast<const CIGrGeoset*>(IGrIdObjectFromId(DDI_ID_GEOSET, id));
}

} // namespace

void CIGrGeosetData::Release() {
    // fetch_sub returns the count before the decrement, so 1 marks the last holder, and a single
    // thread sees it.
    const int32_t prevCount = m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

CIGrGeoset::CIGrGeoset() : IGrIdObject(DDI_ID_GEOSET) {}

CIGrGeoset::~CIGrGeoset() {
    if (m_data)
        m_data->Release();
}

CIGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                            uint32_t indexCount, const uint16_t* indices, uint32_t flags) {
    CIGrGeoset* geoset = Create(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr,
                                0, nullptr, flags);
    // This reference belongs to the caller, who has to release it.
    if (geoset)
        geoset->AddRef();
    return geoset;
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                         uint32_t indexCount, const uint16_t* indices, uint32_t flags) {
    return Wrap(Create(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0,
                       nullptr, flags));
}

HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                                uint32_t indexCount, const uint16_t* indices, uint32_t groupCount,
                                const uint32_t* groupTransformCounts, uint32_t tableLength,
                                const uint32_t* table, uint32_t flags) {
    return Wrap(Create(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                       groupTransformCounts, tableLength, table, flags));
}

CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset) {
    return static_cast<CIGrGeoset*>(IGrIdObjectFromHandle(geoset, GR_KEY_GEOMETRY, DDI_ID_GEOSET));
}

HGrGeoset GrGeosetCreateFromGeoset(HGrGeoset source, uint32_t indexCount, const uint16_t* indices,
                                   uint32_t flags) {
    ASSERT(PropIsInteractive());
    const CIGrGeoset* sourcePtr = IGrGeosetFromHandle(source);
    ASSERT(sourcePtr);
    const CIGrGeosetData& from = *sourcePtr->m_data;
    if (!IndicesFit(indices, indexCount, from.activeVertexCount)) {
        LogMsgA(2, "Geoset refused: an index past its %u vertices", from.activeVertexCount);
        // There is no vertex block here, so the vertex flag is masked off to keep ReleaseAdopted
        // from acting on the null pointer.
        ReleaseAdopted(nullptr, 0, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);
        return nullptr;
    }
    CIGrGeosetData* data = CopyData(from);
    CopyIndices(&data->indices, indices, indexCount);
    ReleaseAdopted(nullptr, 0, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);
    CIGrGeoset* geoset = new CIGrGeoset;
    data->AddRef();
    geoset->m_data = data;
    return Wrap(geoset);
}

bool GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices,
                        uint32_t activeVertexCount, uint32_t flags) {
    CIGrGeoset* ptr = IGrGeosetFromHandle(geoset);
    const CIGrGeosetData& old = *ptr->m_data;
    // The limit is the full vertex count, not the previous active count, so a later call can raise
    // the active count again.
    const uint32_t active = std::min(activeVertexCount, old.vertexCount);
    if (!IndicesFit(indices, indexCount, active)) {
        LogMsgA(2, "Geoset indices refused: an index past %u active vertices", active);
        ReleaseAdopted(nullptr, 0, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);
        return false;
    }
    // Others may still hold the old data, so the change goes into a fresh copy.
    CIGrGeosetData* data = CopyData(old);
    CopyIndices(&data->indices, indices, indexCount);
    ReleaseAdopted(nullptr, 0, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);
    data->activeVertexCount = active;
    // Every group whose first vertex lies at or below the active count stays in use.
    uint32_t group = 0, start = 0;
    for (; group < data->groupVertexCount.Count(); ++group) {
        if (start > active)
            break;
        start += data->groupVertexCount[group];
    }
    data->groupCount = group;
    data->AddRef();
    // The reference old points into the data released here, so it must not be read from this point
    // on.
    ptr->m_data->Release();
    ptr->m_data = data;
    ptr->Touch();
    // The back ends read the new data when they next draw it.
    IGrIdReleaseNotice(DDI_ID_GEOSET, ptr->m_id);
    return true;
}

void IGrGeosetComputeGroupBounds(const CIGrGeoset* geoset, GrBound* bounds) {
    const CIGrGeosetData& data = *geoset->m_data;
    // A group's vertices are taken as one consecutive run, in group order. Runs are measured in
    // full, even past the active count, and bounds needs room for groupCount entries.
    uint32_t first = 0;
    for (uint32_t group = 0; group < data.groupCount; ++group) {
        const uint32_t count = data.groupVertexCount[group];
        GrBoundFromPoints(&bounds[group], count, data.vertices.Ptr() + size_t(first) * data.stride,
                          data.stride);
        first += count;
    }
}

void GrVectorCross(float out[3], const float a[3], const float b[3]) {
    // The results wait in locals so that out may be the same array as a or b.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void DdiGeosetGetIndices(uint32_t geosetId, uint32_t* count, const uint16_t** indices,
                         uint32_t* activeVertices) {
    // The index pointer leads into the geoset's own data and must not be kept past its release,
    // which GrGeosetSetIndices can cause.
    const CIGrGeosetData& data = *GeosetFromId(geosetId)->m_data;
    *count = data.indices.Count();
    *indices = data.indices.Ptr();
    *activeVertices = data.activeVertexCount;
}

void DdiGeosetGetVertices(uint32_t geosetId, uint32_t* count, const void** vertices,
                          uint32_t* format) {
    const CIGrGeosetData& data = *GeosetFromId(geosetId)->m_data;
    *count = data.vertexCount;
    *vertices = data.vertices.Ptr();
    *format = data.vertexFvf;
}

namespace {

enum QueryKind { QUERY_RAY, QUERY_CONE, QUERY_CYLINDER };

struct Query {
    QueryKind kind;
    float size; // the cone's slope or the cylinder's radius
};

// Scratch of the queries, kept between them: positions in the ray frame and outcodes.
struct QueryScratch {
    TArray<float> positions;
    TArray<uint8_t> codes;
};

QueryScratch& Scratch() {
    // One set serves every query: Transform fills it and ForEachTriangle reads it. Queries must
    // therefore not overlap, and a visitor must not start another one.
    static QueryScratch s_scratch;
    return s_scratch;
}

uint8_t Outcode(const Query& query, const float p[3], float far) {
    const float x = p[0], y = p[1], z = p[2];
    // Bits 0x01 to 0x08 mean left, right, below and above; 0x10 is behind and 0x20 beyond far.
    // Three corners sharing a bit put the whole triangle outside. With slope 0.5 at z 4 the
    // half-width is 2, so x -3 sets 0x01.
    uint8_t code = 0;
    if (query.kind == QUERY_CONE && z > 0) {
        const float w = query.size * z;
        code |= x < -w ? 0x01 : 0;
        code |= x > w ? 0x02 : 0;
        code |= y < -w ? 0x04 : 0;
        code |= y > w ? 0x08 : 0;
        code |= z > far ? 0x20 : 0;
        return code;
    }
    if (query.kind == QUERY_CYLINDER) {
        const float r = query.size;
        code |= x < -r ? 0x01 : 0;
        code |= x > r ? 0x02 : 0;
        code |= y < -r ? 0x04 : 0;
        code |= y > r ? 0x08 : 0;
    } else {
        // A ray has no width, so a vertex is simply on one side or the other of each axis. Cone
        // vertices at or behind the apex use the same signs: a triangle sharing a side bit across
        // the apex still misses the cone.
        code |= x < 0 ? 0x01 : 0x02;
        code |= y < 0 ? 0x04 : 0x08;
    }
    if (query.kind == QUERY_CONE)
        return code | 0x10; // behind the apex
    code |= z < 0 ? 0x10 : 0;
    code |= z > far ? 0x20 : 0;
    return code;
}

float Cross2(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

bool InsideTriangle(const float* const p[3], float px, float py) {
    // A positive cross product puts the point outside, which suits the clockwise winding
    // ForEachTriangle lets through; a point on an edge counts as inside. For corners (0,0), (0,1),
    // (1,0), the point (1,1) gives 1 on the second edge and is rejected.
    for (int j = 0; j < 3; ++j) {
        const float* a = p[j];
        const float* b = p[(j + 1) % 3];
        if (Cross2(b[0] - a[0], b[1] - a[1], px - a[0], py - a[1]) > 0)
            return false;
    }
    return true;
}

void RayTriangle(const float* const p[3], float* distance) {
    // The ray is the z axis of this frame, so it can hit where the triangle's x, y outline holds
    // (0, 0).
    if (!InsideTriangle(p, 0, 0))
        return;
    const float a[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
    const float b[3] = {p[0][0] - p[1][0], p[0][1] - p[1][1], p[0][2] - p[1][2]};
    float n[3];
    GrVectorCross(n, a, b);
    const float lengthSq = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // A triangle without area has no plane to hit (content may hold such triangles).
    if (!(lengthSq > 0))
        return;
    // The scale stands both above and below the division for z, so an error in the root cancels
    // out.
    const float scale = MathFastRecipSqrt(lengthSq);
    const float nz = n[2] * scale;
    const float low = std::min({p[0][2], p[1][2], p[2][2]});
    const float high = std::max({p[0][2], p[1][2], p[2][2]});
    float z = low;
    if (nz != 0) {
        z = (n[0] * scale * p[0][0] + n[1] * scale * p[0][1] + nz * p[0][2]) / nz;
        // Rounding on a nearly edge-on plane could throw z far off, so it is held between the
        // lowest and highest corner.
        z = std::clamp(z, low, high);
    }
    *distance = std::min(*distance, z);
}

// The smallest z of the part of edge start + t (end - start), t in [0, 1], inside the volume.
void EdgeAgainst(const Query& query, const float* start, const float* end, float* distance) {
    const float sx = start[0], sy = start[1], sz = start[2];
    const float vx = end[0] - sx, vy = end[1] - sy, vz = end[2] - sz;
    // Squared distance from the axis minus squared radius is a quadratic in t. With radius 1, the
    // edge from (-2, 0, 0) to (2, 0, 4) has a 16, b -16 and c 3, crosses at t 0.25 and 0.75, and
    // gives z 1.
    float a = vx * vx + vy * vy, b = 2 * (vx * sx + vy * sy), c = sx * sx + sy * sy;
    if (query.kind == QUERY_CYLINDER) {
        c -= query.size * query.size;
    } else {
        const float s2 = query.size * query.size;
        a -= s2 * vz * vz;
        b -= 2 * s2 * vz * sz;
        c -= s2 * sz * sz;
    }
    const float disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    float t1, t2;
    if (a == 0) {
        if (query.kind == QUERY_CYLINDER) {
            *distance = std::min(*distance, vz > 0 ? sz : sz + vz);
            return;
        }
        // An edge as steep as the cone's side leaves a linear equation with root -c / b. The sign
        // of b picks the divisor whose terms add up instead of cancelling to zero.
        t1 = t2 = b > 0 ? 2 * c / (-b - std::sqrt(disc)) : 2 * c / (-b + std::sqrt(disc));
    } else {
        const float root = std::sqrt(disc);
        t1 = (-b - root) / (2 * a);
        t2 = (-b + root) / (2 * a);
        if (t1 > t2)
            std::swap(t1, t2);
    }
    const bool in1 = t1 >= 0 && t1 <= 1, in2 = t2 >= 0 && t2 <= 1;
    float z;
    // Where a is positive, the edge is inside between the roots. z is linear in t, so its minimum
    // is at one end of the inside stretch, chosen by the sign of vz. A root out of range is
    // replaced by the edge's own end. An edge wholly inside a cylinder adds nothing here, as the
    // two edges leading to the outside corner cover its ends.
    if (in1 && in2)
        z = vz > 0 ? sz + vz * t1 : sz + vz * t2;
    else if (in1)
        z = vz < 0 ? sz + vz : sz + vz * t1;
    else if (in2)
        z = vz < 0 ? sz + vz * t2 : sz;
    else
        return;
    *distance = std::min(*distance, z);
}

void VolumeTriangle(const Query& query, const float* const p[3], float* distance) {
    const float low = std::min({p[0][2], p[1][2], p[2][2]});
    if (low >= *distance)
        return;
    const float s = query.size;
    bool allInside = true;
    for (int j = 0; j < 3; ++j) {
        const float radial = p[j][0] * p[j][0] + p[j][1] * p[j][1];
        const float reach = query.kind == QUERY_CYLINDER ? s * s : (s * p[j][2]) * (s * p[j][2]);
        allInside = allInside && radial <= reach;
    }
    // A convex volume that holds the three corners holds the whole triangle, so the lowest corner
    // is nearest.
    if (allInside) {
        *distance = low;
        return;
    }
    const CVec3 a{p[0][0], p[0][1], p[0][2]}, b{p[1][0], p[1][1], p[1][2]},
        c{p[2][0], p[2][1], p[2][2]};
    CPlane plane;
    MathPlaneFromPoints(&plane, a, b, c);
    if (plane.nz != 0) {
        const float q = std::sqrt(plane.nx * plane.nx + plane.ny * plane.ny);
        float t, px = 0, py = 0;
        if (q == 0) {
            // This relies on a unit normal: nz is then 1 or -1, and multiplying by it equals
            // dividing.
            t = -plane.nz * plane.d;
        } else if (query.kind == QUERY_CYLINDER) {
            // With nz negative, the plane is lowest on the cylinder wall opposite the normal's x,
            // y part. For radius 2, the plane z = x + 5 is lowest at x -2, z 3.
            px = -s * plane.nx / q;
            py = -s * plane.ny / q;
            t = -(plane.nx * px + plane.ny * py + plane.d) / plane.nz;
        } else {
            const float t0 = -plane.d / plane.nz, k = q / plane.nz;
            // Solves z = t0 + k * reach together with reach = s * z, t0 being the plane's z on the
            // axis. For z = x + 5 and slope 0.5, t0 is 5 and k is -1, so reach is 2.5 / 1.5, about
            // 1.67, and t is about 3.33.
            const float reach = t0 * s / (1 - k * s);
            t = t0 + k * reach;
            px = -reach * plane.nx / q;
            py = -reach * plane.ny / q;
        }
        if (t >= *distance)
            return;
        // If the plane's lowest point falls outside the triangle, the nearest place is on the
        // boundary, so the edges are measured next.
        if (InsideTriangle(p, px, py)) {
            *distance = t;
            return;
        }
    }
    for (int j = 0; j < 3; ++j)
        EdgeAgainst(query, p[j], p[(j + 1) % 3], distance);
}

void TestTriangle(const Query& query, const float* const p[3], float* distance) {
    if (query.kind == QUERY_RAY)
        RayTriangle(p, distance);
    else
        VolumeTriangle(query, p, distance);
}

// Positions of the active vertices in the ray frame; the AND of every outcode.
uint8_t Transform(const CIGrGeosetData& data, const GrMatrix* groupMatrices, bool perGroup,
                  const GrMatrix& frame, const Query& query, float far) {
    QueryScratch& scratch = Scratch();
    const uint32_t active = data.activeVertexCount;
    // The two arrays grow together and do not shrink, so one check serves both. Entries past the
    // active count may be left from another geoset.
    if (scratch.codes.Count() < active) {
        scratch.codes.SetCount(active);
        scratch.positions.SetCount(3 * active);
    }
    // Starts with all six bits set; a bit that survives the loop is an outside shared by the
    // active vertices, and callers then drop the whole geoset.
    uint8_t all = 0x3F;
    uint32_t vertex = 0;
    for (uint32_t group = 0; group < data.groupCount && vertex < active; ++group) {
        GrMatrix m;
        // Combining the matrices once per group leaves one transform per vertex. With perGroup
        // set, the caller must supply a matrix for each group in use; otherwise the first serves
        // them all.
        GrMatrixMultiply(&m, &frame, &groupMatrices[perGroup ? group : 0]);
        const uint32_t end = std::min(vertex + data.groupVertexCount[group], active);
        for (; vertex < end; ++vertex) {
            float p[3];
            std::memcpy(p, data.vertices.Ptr() + size_t(vertex) * data.stride, 12);
            float* out = &scratch.positions[3 * vertex];
            for (int r = 0; r < 3; ++r)
                out[r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3];
            scratch.codes[vertex] = Outcode(query, out, far);
            all &= scratch.codes[vertex];
        }
    }
    return all;
}

GrMatrix RayFrame(const float origin[3], const float direction[3]) {
    const float xHint[3] = {1, 0, 0}, yHint[3] = {0, 1, 0};
    GrMatrix frame;
    // The hint must not be parallel to the direction, so the axis with the smaller share of it is
    // picked: (0, 1, 0) takes the x hint.
    GrMatrixLookAlong(&frame, origin, direction,
                      std::fabs(direction[1]) > std::fabs(direction[0]) ? xHint : yHint);
    return frame;
}

// Walks the triangles that survive the outcodes and the facing test; visit may lower distance.
template <class Visit> void ForEachTriangle(const CIGrGeosetData& data, Visit visit) {
    const QueryScratch& scratch = Scratch();
    // A trailing partial triangle is ignored: 8 indices give 2 triangles.
    const uint32_t count = data.indices.Count() / 3 * 3;
    for (uint32_t i = 0; i < count; i += 3) {
        const uint16_t* tri = &data.indices[i];
        if ((scratch.codes[tri[0]] & scratch.codes[tri[1]] & scratch.codes[tri[2]]) & 0x3F)
            continue;
        const float* p[3] = {&scratch.positions[3 * tri[0]], &scratch.positions[3 * tri[1]],
                             &scratch.positions[3 * tri[2]]};
        const float facing =
            (p[0][1] - p[1][1]) * (p[2][0] - p[1][0]) - (p[2][1] - p[1][1]) * (p[0][0] - p[1][0]);
        // InsideTriangle depends on counterclockwise triangles being dropped here. Edge-on ones,
        // with facing 0, go through.
        if (facing > 0)
            continue;
        visit(tri, p);
    }
}

uint32_t RunTest(const CIGrGeosetData& data, const GrMatrix* matrices, bool perGroup,
                 const float origin[3], const float direction[3], const Query& query,
                 float* distance) {
    // distance is both the search limit and the result, so the caller must set it beforehand. A
    // hit counts when it lowers the value; one at exactly the old distance returns 0.
    const float before = *distance;
    if (!data.activeVertexCount)
        return 0;
    const GrMatrix frame = RayFrame(origin, direction);
    if (Transform(data, matrices, perGroup, frame, query, *distance))
        return 0;
    ForEachTriangle(
        data, [&](const uint16_t*, const float* const p[3]) { TestTriangle(query, p, distance); });
    return *distance != before;
}

Query MakeQuery(QueryKind kind, float size) {
    // A cone or cylinder of size 0 has no volume to cut, so it is tested as a ray.
    return size == 0 ? Query{QUERY_RAY, 0} : Query{kind, size};
}

} // namespace

uint32_t GrGeosetTestCone(HGrGeoset geoset, const float origin[3], const float direction[3],
                          float slope, float* distance) {
    return RunTest(*IGrGeosetFromHandle(geoset)->m_data, GrTransformGetCurrent(GR_TRANSFORM_WORLD),
                   false, origin, direction, MakeQuery(QUERY_CONE, slope), distance);
}

uint32_t GrGeosetTestCylinder(HGrGeoset geoset, const float origin[3], const float direction[3],
                              float radius, float* distance) {
    return RunTest(*IGrGeosetFromHandle(geoset)->m_data, GrTransformGetCurrent(GR_TRANSFORM_WORLD),
                   false, origin, direction, MakeQuery(QUERY_CYLINDER, radius), distance);
}

uint32_t IGrGeosetTestConeGroups(const CIGrGeoset* geoset, const GrMatrix* groupMatrices,
                                 const float origin[3], const float direction[3], float slope,
                                 float* distance) {
    // Group matrices replace the current world transform here, one for each group in use.
    return RunTest(*geoset->m_data, groupMatrices, true, origin, direction,
                   MakeQuery(QUERY_CONE, slope), distance);
}

void GrGeosetCollectTriangles(HGrGeoset geoset, const float origin[3], const float direction[3],
                              float radius, TArray<float>* points) {
    const CIGrGeosetData& data = *IGrGeosetFromHandle(geoset)->m_data;
    if (!data.activeVertexCount)
        return;
    const Query query = MakeQuery(QUERY_CYLINDER, radius);
    const float far = std::numeric_limits<float>::infinity();
    if (Transform(data, GrTransformGetCurrent(GR_TRANSFORM_WORLD), false,
                  RayFrame(origin, direction), query, far))
        return;
    ForEachTriangle(data, [&](const uint16_t* tri, const float* const p[3]) {
        // Each triangle starts from infinity again, so a near hit does not hide those behind it,
        // and a changed value means a hit.
        float distance = far;
        TestTriangle(query, p, &distance);
        if (distance == far)
            return;
        for (int k = 0; k < 3; ++k) {
            float corner[3];
            // Corners come from the stored vertices, so they are in the geoset's own coordinates
            // and not the ray frame. A hit adds nine floats after whatever points already holds.
            std::memcpy(corner, data.vertices.Ptr() + size_t(tri[k]) * data.stride, 12);
            points->Append(corner, 3);
        }
    });
}
