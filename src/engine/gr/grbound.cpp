#include "engine/gr/grbound.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float TOLERANCE = GR_BOUND_TOLERANCE;

bool RadiusCoversBox(const GrBound* bound) {
    const float r = bound->m_sphereRadius;
    const float* e = bound->m_boxExtent;
    return r + TOLERANCE >= e[0] || r + TOLERANCE >= e[1] || r + TOLERANCE >= e[2];
}

void CheckTolerance(const GrBound* bound) {
    ASSERTMSG(RadiusCoversBox(bound), "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || "
                                      "(m_sphereRadius + TOLERANCE >= m_boxExtent.y) || "
                                      "(m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

// Distance g along the ray to the point nearest the centre (0 behind the origin) and the
// squared distance m of the centre from the ray there.
void RaySphere(const float sphere[4], const float origin[3], const float direction[3], float* g,
               float* m) {
    float d[3] = {sphere[0] - origin[0], sphere[1] - origin[1], sphere[2] - origin[2]};
    float along = MathVec3Dot(d, direction);
    if (along <= 0) {
        along = 0;
    } else {
        for (int i = 0; i < 3; ++i)
            d[i] -= along * direction[i];
    }
    *g = along;
    *m = MathVec3Dot(d, d);
}

// Fast square root, with 0 for 0 (the table root wants a positive argument).
float Root(float x) {
    return x > 0 ? MathFastSqrt(x) : 0.0f;
}

float PlaneDistance(const float plane[4], const float p[3]) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

} // namespace

void GrBoundClear(GrBound* out) {
    std::memset(out, 0, sizeof(*out));
}

void GrBoundFromBox(GrBound* out, const float min[3], const float max[3]) {
    for (int i = 0; i < 3; ++i) {
        out->center[i] = (min[i] + max[i]) * 0.5f;
        out->m_boxExtent[i] = (max[i] - min[i]) * 0.5f;
    }
    out->m_sphereRadius = Root(MathVec3Dot(out->m_boxExtent, out->m_boxExtent));
    CheckTolerance(out);
}

void GrBoundFromPoints(GrBound* out, uint32_t count, const void* first, uint32_t stride) {
    GrBound bound;
    GrBoundClear(&bound);
    if (!count) {
        *out = bound;
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(first);
    float min[3], max[3];
    std::memcpy(min, bytes, 12);
    std::memcpy(max, bytes, 12);
    for (uint32_t i = 1; i < count; ++i) {
        float p[3];
        std::memcpy(p, bytes + size_t(i) * stride, 12);
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], p[k]);
            max[k] = std::max(max[k], p[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        bound.center[k] = (min[k] + max[k]) * 0.5f;
        bound.m_boxExtent[k] = max[k] - bound.center[k];
    }
    float largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, bytes + size_t(i) * stride, 12);
        const float d[3] = {p[0] - bound.center[0], p[1] - bound.center[1], p[2] - bound.center[2]};
        largest = std::max(largest, MathVec3Dot(d, d));
    }
    bound.m_sphereRadius = Root(largest);
    // Positions can come from content: a non-finite one gives the empty bound, not a fault.
    if (!RadiusCoversBox(&bound))
        GrBoundClear(&bound);
    *out = bound;
}

void GrBoundFromSpheres(GrBound* out, uint32_t count, const float (*spheres)[4]) {
    ASSERT(count);
    float min[3], max[3];
    for (int k = 0; k < 3; ++k) {
        min[k] = spheres[0][k] - spheres[0][3];
        max[k] = spheres[0][k] + spheres[0][3];
    }
    for (uint32_t i = 1; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], spheres[i][k] - spheres[i][3]);
            max[k] = std::max(max[k], spheres[i][k] + spheres[i][3]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        out->center[k] = (min[k] + max[k]) * 0.5f;
        out->m_boxExtent[k] = max[k] - out->center[k];
    }
    out->m_sphereRadius = Root(MathVec3Dot(out->m_boxExtent, out->m_boxExtent));
    if (!RadiusCoversBox(out))
        GrBoundClear(out);
}

uint32_t GrBoundOverlapsBox(const GrBound* bound, const float min[3], const float max[3]) {
    for (int k = 0; k < 3; ++k) {
        const float low = std::max(bound->center[k] - bound->m_boxExtent[k], min[k]);
        const float high = std::min(bound->center[k] + bound->m_boxExtent[k], max[k]);
        if (!(low < high))
            return 0;
    }
    return 1;
}

float GrSphereRayEntry(const float sphere[4], const float origin[3], const float direction[3]) {
    float g, m;
    RaySphere(sphere, origin, direction, &g, &m);
    const float r2 = sphere[3] * sphere[3];
    if (r2 < m)
        return std::numeric_limits<float>::infinity();
    return std::max(0.0f, g - Root(r2 - m));
}

uint32_t GrSphereTestCone(const float sphere[4], const float origin[3], const float direction[3],
                          float slope) {
    float g, m;
    RaySphere(sphere, origin, direction, &g, &m);
    return g * slope + sphere[3] >= Root(m);
}

uint32_t GrBoundTestFrustum(const GrBound* bound, const float (*planes)[4], float length,
                            uint32_t occluderPlanes, const float (*occluders)[4], float* depthKey) {
    *depthKey = 0;
    const float* c = bound->center;
    const float r = bound->m_sphereRadius;
    const float* e = bound->m_boxExtent;
    const float minBoxDist = std::min({e[0], e[1], e[2]});
    ASSERTMSG(minBoxDist <= r, "minBoxDist <= m_sphereRadius");
    bool marked[5] = {};
    const float w = PlaneDistance(planes[4], c);
    if (w > r || w < -length - r)
        return 0;
    marked[4] = w > minBoxDist;
    // Each opposite pair: the second plane matters only when the sphere is wholly inside the first.
    for (int first = 0; first < 2; ++first) {
        const int second = first + 2;
        const float near = PlaneDistance(planes[first], c);
        if (near > r)
            return 0;
        if (near < -r) {
            const float opposite = PlaneDistance(planes[second], c);
            if (opposite > r)
                return 0;
            marked[second] = opposite > minBoxDist;
        } else {
            marked[first] = near > minBoxDist;
        }
    }
    for (int k = 0; k < 5; ++k) {
        if (!marked[k])
            continue;
        const float* n = planes[k];
        const float p[3] = {c[0] + (n[0] > 0 ? -e[0] : e[0]), c[1] + (n[1] > 0 ? -e[1] : e[1]),
                            c[2] + (n[2] > 0 ? -e[2] : e[2])};
        if (PlaneDistance(n, p) > 0)
            return 0;
    }
    for (uint32_t group = 0; group + 5 <= occluderPlanes; group += 5) {
        bool hidden = true;
        for (uint32_t k = 0; k < 5 && hidden; ++k)
            hidden = PlaneDistance(occluders[group + k], c) <= -r;
        if (hidden)
            return 0;
    }
    const float key = (w + length - r) * GR_DEPTH_KEY_SCALE / length + GR_DEPTH_KEY_NEAR;
    *depthKey = std::isnan(key) ? GR_DEPTH_KEY_NEAR : key;
    return 1;
}
