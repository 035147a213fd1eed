// The floater splines: scale, alpha and height over time for the model floaters (numbers
// above 0, numbers of 0 and below, model texts), and their evaluation.
#pragma once

#include <cstdint>

constexpr uint32_t FLOATER_SPLINES = 3;

struct AtSplinePoint {
    float time;
    float value;
};

struct AtSplineCurve {
    const AtSplinePoint* points;
    uint32_t count;
    bool smooth; // Catmull-Rom, else linear
};

struct AtFloaterSpline {
    AtSplineCurve scale, alpha, height;
};

// clang-format off
float    AtSplineEval(const AtSplinePoint* points, uint32_t count, float time, bool smooth);
float    AtSplineEvalCurve(const AtSplineCurve& curve, float time);
void     AtSplinesInit();                        // the durations, once
const AtFloaterSpline& AtGetSpline(uint32_t spline); // spline < FLOATER_SPLINES
float    AtSplineDuration(uint32_t spline);      // the last time of its curves
// clang-format on
