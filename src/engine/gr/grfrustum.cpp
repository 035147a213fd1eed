#include "engine/gr/grfrustum.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grxform.h"

#include <cmath>

namespace {

constexpr unsigned OCCLUDER_CHUNK = 16;
constexpr float NEAR_FRACTION = 1.0f / 1024.0f;
constexpr float DEPTH_SCALE = 1024.0f / 1023.0f;

struct FrustumCache {
    IGrFrustum* current = nullptr;
    TArray<IGrFrustum*> spares; // the head is taken first
};

FrustumCache& Cache() {
    static FrustumCache s_cache;
    return s_cache;
}

using Vec3 = float[3];

void Sub(Vec3 out, const float a[3], const float b[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// Unit normal of (c - b) x (a - b) and the distance through point.
void PlaneThrough(float plane[4], const float a[3], const float b[3], const float c[3],
                  const float point[3]) {
    Vec3 cb, ab;
    Sub(cb, c, b);
    Sub(ab, a, b);
    Vec3 n = {cb[1] * ab[2] - cb[2] * ab[1], cb[2] * ab[0] - cb[0] * ab[2],
              cb[0] * ab[1] - cb[1] * ab[0]};
    const float scale = MathFastRecipSqrt(MathVec3Dot(n, n));
    plane[0] = n[0] * scale;
    plane[1] = n[1] * scale;
    plane[2] = n[2] * scale;
    plane[3] = -MathVec3Dot(plane, point);
}

// A projected point q taken back through the inverse projection: H . q.
void Unproject(float out[3], const GrMatrix& inverseProjection, float x, float y, float z) {
    const float q[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
        out[r] = inverseProjection.m[r][0] * q[0] + inverseProjection.m[r][1] * q[1] +
                 inverseProjection.m[r][2] * q[2] + inverseProjection.m[r][3];
}

// GrMatrixInverseTransformPoint's arithmetic, the view kept at hand for the points of a build.
class InverseView {
public:
    explicit InverseView(const GrMatrix& view) : m_view(view) {}
    void operator()(float out[3], const float p[3]) const {
        const float(*a)[4] = m_view.m;
        if (m_view.flags & GR_MATRIX_SCALE) {
            GrMatrixInverseTransformPoint(&m_view, out, p);
            return;
        }
        const float d0 = p[0] - a[0][3], d1 = p[1] - a[1][3], d2 = p[2] - a[2][3];
        out[0] = a[0][0] * d0 + a[1][0] * d1 + a[2][0] * d2;
        out[1] = a[0][1] * d0 + a[1][1] * d1 + a[2][1] * d2;
        out[2] = a[0][2] * d0 + a[1][2] * d1 + a[2][2] * d2;
    }

private:
    const GrMatrix& m_view;
};

} // namespace

IGrFrustum::IGrFrustum() : IGrIdObject(DDI_IDS) {
    m_occluders.SetGrowChunk(OCCLUDER_CHUNK);
    GrMatrixIdentity(&m_view);
    GrMatrixIdentity(&m_projection);
}

void IGrFrustumProject(const GrMatrix& inverseProjection, GrFrustumProjected* out) {
    const float projected[5][3] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int i = 0; i < 5; ++i)
        Unproject(out->corners[i], inverseProjection, projected[i][0], projected[i][1],
                  projected[i][2]);
    const float corners2d[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int j = 0; j < 4; ++j)
        Unproject(out->nearPoints[j], inverseProjection, corners2d[j][0], corners2d[j][1], 0);
    Unproject(out->nearCenter, inverseProjection, 0, 0, NEAR_FRACTION);
}

void IGrFrustum::Build(const GrMatrix& view, const GrMatrix& projection,
                       const GrMatrix& inverseProjection) {
    GrFrustumProjected projected;
    IGrFrustumProject(inverseProjection, &projected);
    Build(view, projection, projected);
}

// Each point is V^-1 . H . q, H . q taken from the projection's points.
void IGrFrustum::Build(const GrMatrix& view, const GrMatrix& projection,
                       const GrFrustumProjected& projected) {
    AssignId(DDI_ID_FRUSTUM);
    Touch();
    m_view = view;
    m_projection = projection;
    const InverseView back(m_view);
    for (int i = 0; i < 5; ++i)
        back(m_corners[i], projected.corners[i]);
    static const int sides[4][2] = {{1, 4}, {2, 1}, {3, 2}, {4, 3}};
    if (!(projection.flags & GR_MATRIX_ORTHO)) {
        for (int i = 0; i < 4; ++i) {
            const float* a = m_corners[sides[i][0]];
            PlaneThrough(m_planes[i], a, m_corners[sides[i][1]], m_corners[0], a);
        }
        PlaneThrough(m_planes[4], m_corners[1], m_corners[2], m_corners[3], m_corners[1]);
    } else {
        float nearPoints[4][3];
        for (int j = 0; j < 4; ++j)
            back(nearPoints[j], projected.nearPoints[j]);
        static const int nearOf[4] = {3, 0, 1, 2};
        for (int i = 0; i < 4; ++i) {
            const float* a = m_corners[sides[i][0]];
            PlaneThrough(m_planes[i], a, m_corners[sides[i][1]], nearPoints[nearOf[i]], a);
        }
        GrPlaneFromPoints(m_planes[4], m_corners[3], m_corners[4], m_corners[1]);
    }
    float nearCenter[3];
    back(nearCenter, projected.nearCenter);
    Vec3 farCenter = {0, 0, 0};
    for (int i = 1; i <= 4; ++i)
        for (int c = 0; c < 3; ++c)
            farCenter[c] += m_corners[i][c] / 4;
    Vec3 span;
    Sub(span, farCenter, nearCenter);
    m_length = std::sqrt(MathVec3Dot(span, span));
}

namespace {

// A spare snapshot, or a new one, holding one reference.
IGrFrustum* TakeSpare() {
    FrustumCache& cache = Cache();
    ASSERT(IGrDeviceGetCount());
    IGrFrustum* frustum;
    if (cache.spares.Count()) {
        frustum = cache.spares[0];
        cache.spares.RemoveOrdered(0);
    } else {
        frustum = new IGrFrustum;
        frustum->AddRef();
    }
    ASSERTMSG(frustum->m_refCount == 1, "m_current->GetRefCount() == 1");
    return frustum;
}

} // namespace

IGrFrustum* IGrFrustumGetCurrent() {
    FrustumCache& cache = Cache();
    if (cache.current)
        return cache.current;
    cache.current = TakeSpare();
    cache.current->Build(*GrTransformGetCurrent(GR_TRANSFORM_VIEW),
                         *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION),
                         *IGrTransformGetInverseProjection());
    return cache.current;
}

IGrFrustum* IGrFrustumMake(const GrMatrix& view, const GrMatrix& projection,
                           const GrFrustumProjected& projected) {
    IGrFrustum* frustum = TakeSpare();
    frustum->Build(view, projection, projected);
    return frustum;
}

void IGrFrustumDropCurrent() {
    FrustumCache& cache = Cache();
    if (!cache.current)
        return;
    IGrFrustum* frustum = cache.current;
    cache.current = nullptr;
    GrFrustumRelease(frustum);
}

void GrFrustumRelease(IGrFrustum* frustum) {
    if (frustum->m_refCount == 1) {
        frustum->ReleaseId();
        frustum->m_occluders.SetCount(0);
        Cache().spares.Add(frustum);
        return;
    }
    frustum->Release();
}

void GrFrustumSetOccluders(uint32_t count, const float (*quads)[4][3]) {
    IGrFrustum* frustum = IGrFrustumGetCurrent();
    const float origin[3] = {0, 0, 0};
    float eye[3];
    GrMatrixInverseTransformPoint(&frustum->m_view, eye, origin);
    frustum->m_occluders.SetCount(5 * count);
    frustum->Touch();
    for (uint32_t q = 0; q < count; ++q) {
        const float(*p)[3] = quads[q];
        float* planes[5];
        for (int k = 0; k < 5; ++k)
            planes[k] = frustum->m_occluders[5 * q + k].v;
        PlaneThrough(planes[0], p[0], p[1], p[2], p[0]);
        Vec3 toEye;
        Sub(toEye, eye, p[0]);
        // The eye goes on the positive side, so points behind the quad are negative to all five.
        const bool flip = MathVec3Dot(toEye, planes[0]) < 0;
        for (int k = 0; k < 4; ++k)
            PlaneThrough(planes[k + 1], eye, p[k], p[(k + 1) % 4], eye);
        for (int k = 0; k < 5 && flip; ++k)
            for (int c = 0; c < 4; ++c)
                planes[k][c] = -planes[k][c];
    }
}

void GrFrustumGetPlanes(IGrFrustum* frustum, const float (**planes)[4],
                        const float (**corners)[3]) {
    *planes = frustum->m_planes;
    *corners = frustum->m_corners;
}

void GrFrustumGetCullInfo(IGrFrustum* frustum, uint32_t* id, const float (**planes)[4],
                          float* length, uint32_t* occluderPlanes, const float (**occluders)[4]) {
    *id = frustum->m_id;
    *planes = frustum->m_planes;
    *length = frustum->m_length;
    *occluderPlanes = frustum->m_occluders.Count();
    *occluders = reinterpret_cast<const float(*)[4]>(frustum->m_occluders.Ptr());
}

const GrMatrix* IGrFrustumGetView(IGrFrustum* frustum) {
    return &frustum->m_view;
}

void GrFrustumCacheClear() {
    FrustumCache& cache = Cache();
    IGrFrustumDropCurrent();
    while (cache.spares.Count()) {
        IGrFrustum* curr = cache.spares[0];
        ASSERTMSG(curr->m_id == DDI_INVALID_ID, "curr->GetId() == DDI_INVALID_ID");
        ASSERTMSG(curr->m_type == DDI_IDS, "curr->GetType() == DDI_IDS");
        ASSERTMSG(curr->m_refCount == 1, "curr->GetRefCount() == 1");
        cache.spares.RemoveOrdered(0);
        curr->Release();
    }
}

uint32_t IGrFrustumGetSpareCount() {
    return Cache().spares.Count();
}

void GrMatrixToDevice(const GrMatrix* m, float out[16]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = m->m[c][r];
        out[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

void GrProjectionToDevice(const GrMatrix* projection, float out[16]) {
    const float(*p)[4] = projection->m;
    if (projection->flags & GR_MATRIX_ORTHO) {
        GrMatrixToDevice(projection, out);
        return;
    }
    // Columns 0, 1 from rows 0, 1; column 3 the depth row (w); column 2 maps near..far to 0..1.
    for (int r = 0; r < 4; ++r) {
        out[4 * r + 0] = p[0][r];
        out[4 * r + 1] = p[1][r];
        out[4 * r + 3] = p[2][r];
    }
    // Row 2 of P minus (0, 0, 0, 1/1024), where (0, 0, 0, 1) is the implied w column.
    const float shifted[4] = {p[2][0], p[2][1], p[2][2], p[2][3] - NEAR_FRACTION};
    for (int r = 0; r < 4; ++r)
        out[4 * r + 2] = DEPTH_SCALE * shifted[r];
    const float w = out[4 * 2 + 3];
    if (w != 1) {
        ASSERTMSG(w != 0, "m[2][3]");
        for (int i = 0; i < 16; ++i)
            out[i] /= w;
        out[4 * 2 + 3] = 1;
    }
    ASSERTMSG(out[0 * 4 + 3] == 0, "m[0][3] == 0");
    ASSERTMSG(out[1 * 4 + 3] == 0, "m[1][3] == 0");
    ASSERTMSG(out[2 * 4 + 3] == 1, "m[2][3] == 1");
    ASSERTMSG(out[3 * 4 + 3] == 0, "m[3][3] == 0");
}

void DdiFrustumGetMatrices(uint32_t frustumId, float view[16], float projection[16], float eye[3]) {
    IGrFrustum* frustum = static_cast<IGrFrustum*>(IGrIdObjectFromId(DDI_ID_FRUSTUM, frustumId));
    GrMatrixToDevice(&frustum->m_view, view);
    GrProjectionToDevice(&frustum->m_projection, projection);
    const float origin[3] = {0, 0, 0};
    GrMatrixInverseTransformPoint(&frustum->m_view, eye, origin);
}
