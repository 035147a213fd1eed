// The map's name for the segment and circle test of the math module.
#pragma once

#include "base/rtl/rtlmath.h"

// True when the segment from start along dir (t in [0, 1]) touches the circle or lies inside
// it; t0 <= t1 are the line's crossing parameters. False for a direction of length 0.
inline bool MathSegmentHitsCircle(const CCircle& circle, const CVec2& start, const CVec2& dir,
                                  float* t0, float* t1) {
    return MathIntersectSegmentCircle2d(circle, start, dir, t0, t1);
}
