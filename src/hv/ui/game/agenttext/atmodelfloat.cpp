#include "hv/ui/game/agenttext/atmodelfloat.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr AtSplinePoint SCALE_0[] = {{0, 0.757401f}};
constexpr AtSplinePoint ALPHA_0[] = {{0, 0.001f},    {0.200865f, 0.37137f}, {0.424039f, 1},
                                     {0.837391f, 1}, {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtSplinePoint HEIGHT_0[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtSplinePoint SCALE_1[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtSplinePoint ALPHA_1[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtSplinePoint HEIGHT_1[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtSplinePoint SCALE_2[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
constexpr AtSplinePoint ALPHA_2[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtSplinePoint HEIGHT_2[] = {{0, 22.102146f}};

template <size_t N> constexpr AtSplineCurve Curve(const AtSplinePoint (&points)[N], bool smooth) {
    return {points, uint32_t(N), smooth};
}

const AtFloaterSpline SPLINES[FLOATER_SPLINES] = {
    {Curve(SCALE_0, true), Curve(ALPHA_0, true), Curve(HEIGHT_0, false)},
    {Curve(SCALE_1, true), Curve(ALPHA_1, true), Curve(HEIGHT_1, true)},
    {Curve(SCALE_2, false), Curve(ALPHA_2, false), Curve(HEIGHT_2, false)},
};

float& Duration(uint32_t spline) {
    static float s_duration[FLOATER_SPLINES] = {};
    return s_duration[spline];
}

float LastTime(const AtSplineCurve& curve) {
    return curve.count ? curve.points[curve.count - 1].time : 0;
}

} // namespace

float AtSplineEval(const AtSplinePoint* p, uint32_t n, float t, bool smooth) {
    if (n == 0)
        return 0;
    const AtSplinePoint* at = std::lower_bound(
        p, p + n, t, [](const AtSplinePoint& a, float time) { return a.time < time; });
    uint32_t i = uint32_t(at - p);
    if (i == n || n == 1)
        return p[n - 1].value;
    if (i > 0)
        --i;
    if (t < p[i].time)
        return p[i].value;
    const float span = p[i + 1].time - p[i].time;
    const float s = span != 0 ? (t - p[i].time) / span : 0;
    const float v0 = p[i].value, v1 = p[i + 1].value;
    if (!smooth)
        return v0 + (v1 - v0) * s;
    const float vm = i > 0 ? p[i - 1].value : p[0].value;
    const float v2 = i + 2 < n ? p[i + 2].value : v1;
    return v0 + s * ((v1 - vm) / 2 +
                     s * ((2 * v1 + vm - (5 * v0 + v2) / 2) + s * (3 * v0 + v2 - vm - 3 * v1) / 2));
}

float AtSplineEvalCurve(const AtSplineCurve& curve, float time) {
    return AtSplineEval(curve.points, curve.count, time, curve.smooth);
}

void AtSplinesInit() {
    for (uint32_t i = 0; i < FLOATER_SPLINES; ++i)
        Duration(i) = std::max(
            {LastTime(SPLINES[i].scale), LastTime(SPLINES[i].alpha), LastTime(SPLINES[i].height)});
}

const AtFloaterSpline& AtGetSpline(uint32_t spline) {
    ASSERTMSG(spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    return SPLINES[spline];
}

float AtSplineDuration(uint32_t spline) {
    ASSERTMSG(spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    return Duration(spline);
}
