// Bounds: the culling shape of geometry, dynamic sets and models, an axis-aligned box and a
// sphere with one centre. The all-zero bound is empty. The sphere radius comes from the table
// square root, which may be a little short: it is trusted to within TOLERANCE of the box.
#pragma once

#include <cstdint>

struct GrBound {
    float center[3];
    float m_sphereRadius;
    float m_boxExtent[3];
};

constexpr float GR_BOUND_TOLERANCE = 1.0f;
constexpr float GR_DEPTH_KEY_NEAR = 0.0009765625f;  // 1/1024
constexpr float GR_DEPTH_KEY_SCALE = 0.9990234375f; // 1023/1024

// clang-format off
void GrBoundClear(GrBound* out);
void GrBoundFromBox(GrBound* out, const float min[3], const float max[3]);
// Box and sphere of count positions stride bytes apart; empty for none or non-finite ones.
void GrBoundFromPoints(GrBound* out, uint32_t count, const void* first, uint32_t stride);
// The box around the spheres (centre and radius each) and its half diagonal; count > 0.
void GrBoundFromSpheres(GrBound* out, uint32_t count, const float (*spheres)[4]);
uint32_t GrBoundOverlapsBox(const GrBound* bound, const float min[3], const float max[3]);
float GrSphereRayEntry(const float sphere[4], const float origin[3], const float direction[3]); // +inf: missed
uint32_t GrSphereTestCone(const float sphere[4], const float origin[3], const float direction[3], float slope);
// 1 when the bound may be visible in the frustum (planes 0-3 sides, 4 far); depthKey grows
// from about 1/1024 at the near plane to about 1 at the far plane.
uint32_t GrBoundTestFrustum(const GrBound* bound, const float (*planes)[4], float length,
                            uint32_t occluderPlanes, const float (*occluders)[4], float* depthKey);
// clang-format on
