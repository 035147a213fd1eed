// Culling grid: the ground footprint of the current view. The frustum snapshot's pyramid (the
// eye and the four far corners) seen from above is a convex polygon bounded by at most five
// lines taken from its silhouette edges; for each wanted grid row the covered columns follow.
// A footprint beyond the range of the rounding helpers (or not finite) is reported empty.
#pragma once

#include <cstdint>

// Row spans are {first column, end column}, one per row from range[0] to range[1] - 1, {0, 0}
// outside the footprint; bounds are {x0, y0, x1, y1} in cells. Spans may be null only for an
// empty range, and then bounds are wanted.
void GrCullGrid(const float gridStep[2], const int32_t rowRange[2], int32_t (*rowSpans)[2],
                int32_t overallBounds[4]);
inline void GrCullGridRows(const float gridStep[2], const int32_t rowRange[2],
                           int32_t (*rowSpans)[2], int32_t overallBounds[4]) {
    GrCullGrid(gridStep, rowRange, rowSpans, overallBounds);
}
