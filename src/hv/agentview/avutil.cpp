/*
 * Reads attachment points from a model, wraps angles and tests rays against upright cylinders. The
 * point getters share one scratch array that must be empty when a fetch starts, so each of them
 * clears it on every way out; a path that forgot would trip the assertion on the next call.
 */
#include "hv/agentview/avutil.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr float PI = 3.14159265f;

std::vector<float>& Points() {
    static std::vector<float> s_points;
    return s_points;
}

// Fills the scratch array with the key's points; the caller empties it.
size_t Fetch(HModel model, uint32_t key) {
    std::vector<float>& points = Points();
    ASSERTMSG(points.empty(), "!s_actionPoints.Count()");
    std::vector<float> directions;
    ModelGetAttachPoints(model, key, &points, &directions);
    // The array is flat, x, y, z per point: six floats are two points.
    return points.size() / 3;
}

} // namespace

bool AvGetActionPoint(HModel model, uint32_t key, float point[3]) {
    const size_t count = Fetch(model, key);
    for (int i = 0; i < 3; ++i)
        point[i] = count ? Points()[i] : 0.0f;
    Points().clear();
    return count != 0;
}

bool AvGetActionPoints(HModel model, uint32_t key, uint32_t count, float (*points)[3]) {
    const size_t found = Fetch(model, key);
    if (found < count) {
        Points().clear();
        return false;
    }
    for (uint32_t n = 0; n < count; ++n)
        for (int i = 0; i < 3; ++i)
            points[n][i] = Points()[3 * n + i];
    Points().clear();
    return true;
}

// Corrects once only: 4 becomes about -2.28, but 10 becomes about 3.72, still above pi.
void AvWrapAngle(float* angle) {
    if (*angle > PI)
        *angle -= 2 * PI;
    else if (*angle < -PI)
        *angle += 2 * PI;
}

bool AvRayCylinder(const float centre[2], float radius, float zLow, float zHigh,
                   const float origin[3], const float direction[3], float* distance) {
    const float ox = origin[0] - centre[0], oy = origin[1] - centre[1];
    const float a = direction[0] * direction[0] + direction[1] * direction[1];
    const float b = 2 * (ox * direction[0] + oy * direction[1]);
    // Negative when the origin lies inside the circle.
    const float c = ox * ox + oy * oy - radius * radius;
    float t1, t2;
    if (a == 0) {
        // Straight up or down: inside the circle the ray runs along the axis.
        if (c > 0 || direction[2] == 0)
            return false;
        t1 = (zLow - origin[2]) / direction[2];
        t2 = (zHigh - origin[2]) / direction[2];
        if (t1 > t2)
            std::swap(t1, t2);
    } else {
        // Radius 1 at the origin, a ray from (-5, 0) along (1, 0): a = 1, b = -10, c = 24, disc =
        // 4, so t1 = 4 and t2 = 6.
        const float disc = b * b - 4 * a * c;
        if (disc < 0)
            return false;
        const float root = std::sqrt(disc);
        t1 = (-b - root) / (2 * a);
        t2 = (-b + root) / (2 * a);
    }
    // The caller's distance is also the limit, so it must be set before the call; passing it
    // through several tests keeps the nearest hit.
    if (t1 > *distance && t2 > *distance)
        return false;
    if (t2 < 0)
        return false;
    const float z1 = origin[2] + t1 * direction[2], z2 = origin[2] + t2 * direction[2];
    // Both crossings beyond the same end mean a miss. The vertical case took its crossings from
    // the ends themselves.
    if (a != 0) {
        if (z1 <= zLow && z2 < zLow)
            return false;
        if (z1 >= zHigh && z2 >= zHigh)
            return false;
    }
    *distance = t1 > 0 ? t1 : 0.0f;
    return true;
}

void AvActionPointsShutdown() {
    Points().clear();
    // Clearing alone would keep the allocation.
    Points().shrink_to_fit();
}
