// How much a placed environment counts at a point: full inside its inner circle (or deeper
// than its fade width inside its polygon), fading to nothing at its outer circle (or edge).
#include "engine/map/environment/envchunk.h"

#include "base/rtl/rtlmath.h"
#include "engine/services/partition.h"

#include <algorithm>
#include <cmath>

namespace {

bool PolygonWeight(const EnvRecord& e, const float point[2], float* weight) {
    const uint32_t corners = e.polygon.Count() / 2;
    const float(*vertices)[2] = reinterpret_cast<const float(*)[2]>(e.polygon.Ptr());
    if (!PolygonContainsPoint(point, vertices, corners))
        return false;
    if (e.innerSq == 0) {
        *weight = 1;
        return true;
    }
    // The nearest edge of the closed polygon sets how deep inside the point lies.
    const CVec2 p = {point[0], point[1]};
    float nearest = INFINITY;
    for (uint32_t i = 0; i < corners; ++i) {
        const CVec2 a = {vertices[i][0], vertices[i][1]};
        const CVec2 b = {vertices[(i + 1) % corners][0], vertices[(i + 1) % corners][1]};
        float fraction;
        nearest = std::min(nearest, MathPointSegmentDistSq(p, a, b, &fraction));
    }
    *weight = std::min(nearest / e.innerSq, 1.0f);
    return true;
}

} // namespace

bool EnvWeight(const EnvRecord& e, const float point[2], float* weight) {
    if (e.polygon.Count())
        return PolygonWeight(e, point, weight);
    const float dx = point[0] - e.x, dy = point[1] - e.y, d = dx * dx + dy * dy;
    // A circle whose inner and outer radius are equal has no fade ring: full weight inside,
    // no part elsewhere (its rim would otherwise divide 0 by 0).
    if (e.outerSq <= e.innerSq) {
        *weight = 1;
        return d < e.innerSq;
    }
    if (d > e.outerSq)
        return false;
    *weight = d < e.innerSq ? 1 : (e.outerSq - d) / (e.outerSq - e.innerSq);
    return true;
}
