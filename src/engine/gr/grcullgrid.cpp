#include "engine/gr/grcullgrid.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grgeoset.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned MAX_LINE_COUNT = 5;
constexpr float CELL_TOLERANCE = 0.1f;
// The rounding helpers hold 22 bits; one cell of margin keeps a ceiling inside it.
constexpr float CELL_LIMIT = float(0x001FFFFF - 1);

struct Edge {
    int planeA, planeB;
    int p, q;
    int testsA[2], testsB[2];
};

// Planes 0-3 are the sides, 4 the far plane; corner 0 is the eye, 1-4 the far corners.
constexpr Edge EDGES[8] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}}, {1, 2, 0, 2, {1, 1}, {3, 3}}, {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}}, {0, 4, 1, 4, {0, 0}, {3, 2}}, {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}}, {3, 4, 4, 3, {0, 0}, {2, 1}},
};

struct Line {
    float a, b, c;
};

struct Lines {
    Line line[MAX_LINE_COUNT];
    unsigned count = 0;
};

float DistSq(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return MathVec3LengthSq(d);
}

// Of the edges in a vertical plane only the one spanning the plane's footprint counts: no test
// corner may lie further from either end than the ends lie from each other.
bool SpansVerticalPlane(const float (*corners)[3], const Edge& edge, const int tests[2]) {
    const float* p = corners[edge.p];
    const float* q = corners[edge.q];
    const float length = DistSq(p, q);
    for (int t = 0; t < 2; ++t) {
        const float* test = corners[tests[t]];
        if (DistSq(p, test) > length || DistSq(q, test) > length)
            return false;
    }
    return true;
}

void EdgeStep(const float (*planes)[4], const float (*corners)[3], const Edge& edge, Lines* lines) {
    const float* p = corners[edge.p];
    const float* q = corners[edge.q];
    if (p[0] == q[0] && p[1] == q[1])
        return;
    const float* planeA = planes[edge.planeA];
    const float* planeB = planes[edge.planeB];
    if ((planeA[2] < 0 && planeB[2] < 0) || (planeA[2] > 0 && planeB[2] > 0))
        return;
    if (planeA[2] == 0 && !SpansVerticalPlane(corners, edge, edge.testsA))
        return;
    if (planeB[2] == 0 && !SpansVerticalPlane(corners, edge, edge.testsB))
        return;
    Line line = {p[1] - q[1], q[0] - p[0], 0};
    const float lengthSq = line.a * line.a + line.b * line.b;
    if (!std::isfinite(lengthSq) || !(lengthSq > 0))
        return;
    const float scale = MathFastRecipSqrt(lengthSq);
    line.a *= scale;
    line.b *= scale;
    line.c = -(line.a * p[0] + line.b * p[1]);
    if (line.a == 0)
        return;
    // Point the normal away from the footprint, as the two planes' normals do.
    const float sum[3] = {planeA[0] + planeB[0], planeA[1] + planeB[1], planeA[2] + planeB[2]};
    const float direction[3] = {q[0] - p[0], q[1] - p[1], 0};
    const float normal[3] = {line.a, line.b, 0};
    float sumCross[3], normalCross[3];
    GrVectorCross(sumCross, sum, direction);
    GrVectorCross(normalCross, normal, direction);
    if ((sumCross[2] > 0) != (normalCross[2] > 0)) {
        line.a = -line.a;
        line.b = -line.b;
        line.c = -line.c;
    }
    for (unsigned i = 0; i < lines->count; ++i) {
        const Line& old = lines->line[i];
        if (old.a == line.a && old.b == line.b && old.c == line.c)
            return;
    }
    ASSERTMSG(lines->count < MAX_LINE_COUNT, "*lineCount < MAX_LINE_COUNT");
    lines->line[lines->count++] = line;
}

bool InCellRange(float cells) {
    return std::isfinite(cells) && cells >= -CELL_LIMIT && cells <= CELL_LIMIT;
}

void ClearSpans(const int32_t rowRange[2], int32_t (*rowSpans)[2], int32_t overallBounds[4]) {
    if (rowSpans)
        for (int32_t row = rowRange[0]; row < rowRange[1]; ++row)
            rowSpans[row - rowRange[0]][0] = rowSpans[row - rowRange[0]][1] = 0;
    if (overallBounds)
        std::fill(overallBounds, overallBounds + 4, 0);
}

// The columns a row covers: the footprint box narrowed by every line at the row's edge where
// the line lets through most.
void RowSpan(const Lines& lines, const float box[4], const float step[2], const float inverse[2],
             int32_t row, int32_t span[2]) {
    const float yLow = step[1] * float(row);
    const float yHigh = yLow + step[1];
    float xl = box[0], xr = box[2];
    for (unsigned i = 0; i < lines.count; ++i) {
        const Line& line = lines.line[i];
        ASSERTMSG(line.a != 0, "curr->x");
        const float y = line.b > 0 ? yLow : yHigh;
        const float x = (-line.b * y - line.c) / line.a;
        if (line.a < 0)
            xl = std::max(xl, x);
        else
            xr = std::min(xr, x);
    }
    ASSERTMSG(xr + CELL_TOLERANCE >= xl, "x1 + CELL_TOLERANCE >= x0");
    const float first = xl * inverse[0], end = xr * inverse[0];
    if (!InCellRange(first) || !InCellRange(end)) {
        span[0] = span[1] = 0;
        return;
    }
    span[0] = MathFloorToInt(first);
    span[1] = MathCeilToInt(end);
}

} // namespace

void GrCullGrid(const float gridStep[2], const int32_t rowRange[2], int32_t (*rowSpans)[2],
                int32_t overallBounds[4]) {
    ASSERTMSG(gridStep[0] > 0, "gridStep.x > 0");
    ASSERTMSG(gridStep[1] > 0, "gridStep.y > 0");
    ASSERTMSG(rowSpans || rowRange[0] == rowRange[1],
              "horzLineData || (horzLineRange.min == horzLineRange.max)");
    ASSERTMSG(rowSpans || overallBounds, "horzLineData || overallBounds");
    const float(*planes)[4];
    const float(*corners)[3];
    GrFrustumGetPlanes(IGrFrustumGetCurrent(), &planes, &corners);

    for (int i = 0; i < 5; ++i) {
        if (!std::isfinite(corners[i][0]) || !std::isfinite(corners[i][1])) {
            ClearSpans(rowRange, rowSpans, overallBounds);
            return;
        }
    }
    float box[4] = {corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
    for (int i = 1; i < 5; ++i) {
        box[0] = std::min(box[0], corners[i][0]);
        box[1] = std::min(box[1], corners[i][1]);
        box[2] = std::max(box[2], corners[i][0]);
        box[3] = std::max(box[3], corners[i][1]);
    }
    const float inverse[2] = {1.0f / gridStep[0], 1.0f / gridStep[1]};
    const float boxCells[4] = {box[0] * inverse[0], box[1] * inverse[1], box[2] * inverse[0],
                               box[3] * inverse[1]};
    // A camera gone wild must not reach the rounding helpers' assertions.
    for (float cells : boxCells) {
        if (!InCellRange(cells)) {
            ClearSpans(rowRange, rowSpans, overallBounds);
            return;
        }
    }
    const int32_t cells[4] = {MathFloorToInt(boxCells[0]), MathFloorToInt(boxCells[1]),
                              MathCeilToInt(boxCells[2]), MathCeilToInt(boxCells[3])};

    Lines lines;
    for (const Edge& edge : EDGES)
        EdgeStep(planes, corners, edge, &lines);

    if (rowSpans) {
        int32_t row = rowRange[0];
        for (; row < std::min(cells[1], rowRange[1]); ++row)
            rowSpans[row - rowRange[0]][0] = rowSpans[row - rowRange[0]][1] = 0;
        for (; row < std::min(cells[3], rowRange[1]); ++row)
            RowSpan(lines, box, gridStep, inverse, row, rowSpans[row - rowRange[0]]);
        for (; row < rowRange[1]; ++row)
            rowSpans[row - rowRange[0]][0] = rowSpans[row - rowRange[0]][1] = 0;
    }
    if (overallBounds)
        std::copy(cells, cells + 4, overallBounds);
}
