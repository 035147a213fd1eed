// Frustum snapshots: the projection and view of a moment frozen into an id object of type 3,
// with the planes, corners and length that culling needs. The snapshot of the current
// transforms is built on first request after they changed; snapshots nobody holds wait on a
// spare list (reference count 1, no id) and are built again with a new id.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

struct GrPlane4 {
    float v[4]; // (n.x, n.y, n.z, d): a point is inside when n.p + d <= 0
};

// What of a snapshot depends on the projection alone: the projected corners (apex, then the
// far corners), the near corners and the near centre taken back through the inverse projection.
// Snapshots of one projection under many views share it.
struct GrFrustumProjected {
    float corners[5][3];
    float nearPoints[4][3]; // read for orthographic projections
    float nearCenter[3];
};

class IGrFrustum : public IGrIdObject {
public:
    IGrFrustum();
    void Build(const GrMatrix& view, const GrMatrix& projection, const GrMatrix& inverseProjection);
    void Build(const GrMatrix& view, const GrMatrix& projection,
               const GrFrustumProjected& projected);

    float m_length = 0;
    GrMatrix m_view;
    GrMatrix m_projection;
    float m_planes[5][4] = {};
    float m_corners[5][3] = {}; // 0 the apex, 1-4 the far corners
    TArray<GrPlane4> m_occluders;
};

// clang-format off
IGrFrustum* IGrFrustumGetCurrent();          // built when needed; the cache keeps its reference
void IGrFrustumDropCurrent();                // the transforms changed
void IGrFrustumProject(const GrMatrix& inverseProjection, GrFrustumProjected* out);
// A snapshot of the given transforms, built as the current one would be but left out of the
// cache: the caller holds its one reference and lets it go with GrFrustumRelease.
IGrFrustum* IGrFrustumMake(const GrMatrix& view, const GrMatrix& projection, const GrFrustumProjected& projected);
void GrFrustumRelease(IGrFrustum* frustum);  // the last reference recycles it
void GrFrustumSetOccluders(uint32_t count, const float (*quads)[4][3]); // five planes per quad
inline void GrSetOccluders(uint32_t count, const float (*quads)[4][3]) { GrFrustumSetOccluders(count, quads); }
void GrFrustumGetPlanes(IGrFrustum* frustum, const float (**planes)[4], const float (**corners)[3]);
void GrFrustumGetCullInfo(IGrFrustum* frustum, uint32_t* id, const float (**planes)[4], float* length,
                          uint32_t* occluderPlanes, const float (**occluders)[4]);
const GrMatrix* IGrFrustumGetView(IGrFrustum* frustum);
void GrFrustumCacheClear();                  // the last device is gone
uint32_t IGrFrustumGetSpareCount();          // snapshots waiting for reuse
void GrMatrixToDevice(const GrMatrix* m, float out[16]); // row-vector layout of the 3-D interface
// Callback slot 38.
void DdiFrustumGetMatrices(uint32_t frustumId, float view[16], float projection[16], float eye[3]);
// clang-format on
