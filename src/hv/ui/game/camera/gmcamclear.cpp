// Terrain clearance of the camera rig: the pitch limiter raises the camera until the ray from
// the target to the eye clears the terrain profile between them, and the sweep drops a sphere
// onto the terrain under the eye so the eye keeps a radius of clearance. The terrain is map
// data: a profile the limiter cannot read leaves the slope as it was (logged), never a crash.
#include "hv/ui/game/camera/gmcamclear.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/tiled.h"
#include "engine/map/mapapi.h"

namespace {

// Both keep their storage from frame to frame; the camera runs on the game thread only.
TArray<float>& ProfileScratch() {
    static TArray<float> s_points;
    return s_points;
}

GmCamHeightPatch& PatchScratch() {
    static GmCamHeightPatch s_patch;
    return s_patch;
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Sub(float out[3], const float a[3], const float b[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

float DistSq(const float a[3], const float b[3]) {
    float d[3];
    Sub(d, a, b);
    return Dot(d, d);
}

// The point of segment a-b nearest to point (a before the segment, b at or past its end), as
// MathClosestPointOnSegment finds it, inline here because the sweep runs it in its inner loop.
inline void ClosestOnSegment(float out[3], const float point[3], const float a[3],
                             const float b[3]) {
    float ab[3], ap[3];
    Sub(ab, b, a);
    Sub(ap, point, a);
    const float t = Dot(ap, ab);
    const float lengthSq = Dot(ab, ab);
    const float* end = t <= 0 ? a : t >= lengthSq ? b : nullptr;
    if (end) {
        std::memcpy(out, end, 3 * sizeof(float));
        return;
    }
    const float f = t / lengthSq;
    out[0] = a[0] + ab[0] * f;
    out[1] = a[1] + ab[1] * f;
    out[2] = a[2] + ab[2] * f;
}

// The contact point of a plane contact outside the triangle: the nearest of the edge points.
inline void NearestEdgePoint(float out[3], const float q[3], const float (*g)[3]) {
    float p01[3], p12[3], p20[3];
    ClosestOnSegment(p01, q, g[0], g[1]);
    ClosestOnSegment(p12, q, g[1], g[2]);
    ClosestOnSegment(p20, q, g[2], g[0]);
    const float d01 = DistSq(p01, q), d12 = DistSq(p12, q), d20 = DistSq(p20, q);
    const float* best = p20;
    if (d01 < d12 && d01 < d20)
        best = p01;
    else if (d12 < d20)
        best = p12;
    std::memcpy(out, best, 3 * sizeof(float));
}

// The slope where the ray leaves the circle of radius d (g = d squared): the profile is
// resolved at the first point outside it, against the terrain line from the point before.
float ResolveCrossing(const std::vector<GmCamPoint>& points, size_t at, float s, float g) {
    const GmCamPoint& prev = points[at - 1];
    size_t next = at;
    while (next < points.size() && points[next].v[0] == prev.v[0])
        ++next;
    if (next == points.size())
        return s;
    const GmCamPoint& curr = points[next];
    if (!(curr.v[0] > prev.v[0])) {
        // The terrain's points come in order from the target: anything else is not used. The
        // line carries no coordinates, so it is logged once and not once a frame.
        LOGMSGONCEA(2, "GmCamLimitSlope() terrain profile out of order");
        return s;
    }
    if (s * curr.v[0] <= curr.v[2])
        return s;
    const float c = (curr.v[2] - prev.v[2]) / (curr.v[0] - prev.v[0]);
    const float k = curr.v[2] - curr.v[0] * c;
    const float hx = s != c ? k / (s - c) : curr.v[0];
    if (hx * hx + (s * hx) * (s * hx) >= g)
        return s;
    const float a = 1 + c * c, b = 2 * k * c;
    // The terrain line meets the circle here; rounding near a tangent must not make a NaN.
    const float root = std::sqrt(std::max(0.0f, b * b - 4 * a * (k * k - g)));
    const float h = (root - b) / (2 * a);
    if (!(h > 0))
        return s;
    return (h * c + k) / h;
}

// The vertices under a sphere's footprint, clamped to the terrain's grid; false when the
// grid does not reach the footprint.
bool ReadPatch(const float rect[4], const float point[3], float radius, GmCamHeightPatch* patch) {
    const float fx = point[0] - rect[0], fy = rect[3] - point[1];
    uint32_t col0 = MathFloorToUnsigned(std::max(0.0f, (fx - radius) / GM_CAM_CELL));
    uint32_t col1 = MathCeilToUnsigned(std::max(0.0f, (fx + radius) / GM_CAM_CELL));
    uint32_t row0 = MathFloorToUnsigned(std::max(0.0f, (fy - radius) / GM_CAM_CELL));
    uint32_t row1 = MathCeilToUnsigned(std::max(0.0f, (fy + radius) / GM_CAM_CELL));
    uint32_t grid[4];
    MapGetSampleRect(grid);
    if (!grid[2] || !grid[3])
        return false;
    col0 = std::max(col0, grid[0]);
    row0 = std::max(row0, grid[1]);
    col1 = std::min(col1, grid[2] - 1);
    row1 = std::min(row1, grid[3] - 1);
    // An empty range (the grid ends there, or a ray of radius 0 runs down a grid line) has no
    // cell to rest on: the point stays where it is.
    if (col0 >= col1 || row0 >= row1)
        return false;
    const uint32_t vertices[4] = {col0, row0, col1 + 1, row1 + 1};
    static const TTiledArray2d<float> s_none;
    TTiledCursor<float> cursor(&s_none);
    if (!MapGetHeightCursor(&cursor, vertices))
        return false;
    patch->x0 = rect[0];
    patch->y1 = rect[3];
    patch->col0 = col0;
    patch->row0 = row0;
    patch->cols = col1 + 1 - col0;
    patch->rows = row1 + 1 - row0;
    patch->heights.resize(size_t(patch->cols) * patch->rows);
    float* height = patch->heights.data();
    for (uint32_t row = row0; row <= row1; ++row) {
        cursor.Seek(col0, row);
        for (uint32_t col = col0; col <= col1; ++col, cursor.Step())
            *height++ = *cursor.Cell();
    }
    return true;
}

// The swept-sphere test of GmCamSweepTriangle, inlined into the terrain sweep's loop.
[[gnu::always_inline]] inline bool SweepTriangle(const float centre[3], float radius,
                                                 const float direction[3], float maxDistance,
                                                 const float (*triangle)[3], float* distance) {
    float e1[3], e2[3], n[3];
    Sub(e1, triangle[2], triangle[1]);
    Sub(e2, triangle[0], triangle[1]);
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    const float length = std::sqrt(Dot(n, n));
    if (!(length > 0))
        return false; // a triangle without area has no plane to meet
    const float scale = 1 / length;
    for (float& v : n)
        v *= scale;
    const float k = -Dot(n, triangle[0]);
    if (Dot(n, centre) + k < radius)
        return false;
    const float p0[3] = {centre[0] - radius * n[0], centre[1] - radius * n[1],
                         centre[2] - radius * n[2]};
    const float dist = Dot(n, p0) + k;
    const float nd = Dot(n, direction);
    if (dist / maxDistance > -nd)
        return false;
    float t = -dist / nd;
    const float q[3] = {p0[0] + t * direction[0], p0[1] + t * direction[1],
                        p0[2] + t * direction[2]};
    float u1[3], u2[3], w[3];
    Sub(u1, triangle[1], triangle[0]);
    Sub(u2, triangle[2], triangle[0]);
    Sub(w, q, triangle[0]);
    const float d11 = Dot(u1, u1), d12 = Dot(u1, u2), d22 = Dot(u2, u2);
    const float w1 = Dot(w, u1), w2 = Dot(w, u2);
    const float det = d11 * d22 - d12 * d12;
    // The barycentric (u, v) times det, which a triangle with area keeps positive.
    const float u = d22 * w1 - d12 * w2;
    const float v = d11 * w2 - d12 * w1;
    if (u < 0 || v < 0 || u + v > det) {
        float contact[3], toContact[3];
        NearestEdgePoint(contact, q, triangle);
        Sub(toContact, contact, centre);
        const float b = -Dot(direction, toContact);
        const float e = Dot(toContact, toContact) - radius * radius;
        if ((e > 0 && b > 0) || b * b - e < 0)
            return false;
        t = -b - std::sqrt(b * b - e);
    }
    if (!(t < maxDistance))
        return false;
    *distance = t;
    return true;
}

// A sphere dropped from start: the nearest contact found so far.
struct Sweep {
    float start[3];
    float radius;
    float nearest;
    bool hit;
};

// The cell's triangles (A, B, C) and (C, B, D), A its top-left corner, skipping a triangle
// that lies wholly farther than the radius from the sphere's vertical path (no contact can
// be found there: every contact point lies within the radius of that path).
void SweepCell(const GmCamHeightPatch& patch, uint32_t i, uint32_t j, Sweep* sweep) {
    const float left = patch.x0 + GM_CAM_CELL * float(patch.col0 + i);
    const float top = patch.y1 - GM_CAM_CELL * float(patch.row0 + j);
    const float x = sweep->start[0] - left, y = top - sweep->start[1]; // into the cell
    const float reach = sweep->radius + 1; // a unit of slack for rounding
    const float outX = std::max({0.0f, -x, x - GM_CAM_CELL});
    const float outY = std::max({0.0f, -y, y - GM_CAM_CELL});
    if (outX * outX + outY * outY > reach * reach)
        return;
    // The diagonal B-C splits the cell where x + y = 96; a point off it by s / sqrt(2).
    const float diagonal = x + y - GM_CAM_CELL, slack = reach * 1.4142136f;
    const float* upper = &patch.heights[j * patch.cols + i];
    const float* lower = upper + patch.cols;
    // A contact nearer than the nearest so far touches the sphere above its lowest point
    // there: a triangle wholly below that point has none.
    const float below = sweep->start[2] + sweep->nearest + reach;
    const float highest = std::min(upper[1], lower[0]);
    const bool first = diagonal <= slack && std::min(highest, upper[0]) <= below;
    const bool second = diagonal >= -slack && std::min(highest, lower[1]) <= below;
    const float a[3] = {left, top, upper[0]};
    const float b[3] = {left + GM_CAM_CELL, top, upper[1]};
    const float c[3] = {left, top - GM_CAM_CELL, lower[0]};
    const float d[3] = {left + GM_CAM_CELL, top - GM_CAM_CELL, lower[1]};
    const float down[3] = {0, 0, 1};
    float t = 0;
    if (first) {
        const float triangle[3][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}};
        if (SweepTriangle(sweep->start, sweep->radius, down, sweep->nearest, triangle, &t)) {
            sweep->nearest = t;
            sweep->hit = true;
        }
    }
    if (second) {
        const float triangle[3][3] = {{c[0], c[1], c[2]}, {b[0], b[1], b[2]}, {d[0], d[1], d[2]}};
        if (SweepTriangle(sweep->start, sweep->radius, down, sweep->nearest, triangle, &t)) {
            sweep->nearest = t;
            sweep->hit = true;
        }
    }
}

} // namespace

float GmCamLimitPitch(GmCamState& state, const float direction[2], float pitch, float distance,
                      const float base[3]) {
    if ((direction[0] == 0 && direction[1] == 0) || (state.flags & GM_CAM_NO_TERRAIN))
        return pitch;
    const float slope = -std::tan(pitch);
    const float limited = GmCamLimitSlope(state, direction, slope, distance, base);
    return limited == slope ? pitch : -std::atan(limited);
}

float GmCamLimitSlope(GmCamState& state, const float direction[2], float slope, float distance,
                      const float base[3]) {
    if (distance == 0)
        return slope;
    TArray<float>& line = ProfileScratch();
    line.Shrink(0);
    const float start[2] = {base[0], base[1]};
    const float end[2] = {base[0] - distance * direction[0], base[1] - distance * direction[1]};
    MapQueryTerrainLine(start, end, &line);
    state.m_lineList.clear();
    for (unsigned i = 0; i + 2 < line.Count(); i += 3)
        state.m_lineList.push_back({{line[i], line[i + 1], line[i + 2]}});
    return GmCamLimitProfile(state, slope, distance, base);
}

float GmCamLimitProfile(GmCamState& state, float slope, float distance, const float base[3]) {
    std::vector<GmCamPoint>& points = state.m_lineList;
    if (points.size() < 2) {
        // No terrain under the line (or no map): there is nothing to clear.
        LOGMSGONCEA(2, "GmCamLimitSlope() %u terrain points", unsigned(points.size()));
        return slope;
    }
    for (GmCamPoint& p : points) {
        const float dx = p.v[0] - base[0], dy = p.v[1] - base[1];
        const float h = std::sqrt(dx * dx + dy * dy);
        p = {{h, 0, p.v[2] - GM_CAM_LIMIT_CLEARANCE * h / distance - base[2]}};
    }
    const float g = distance * distance;
    float s = slope;
    for (size_t i = 1; i < points.size(); ++i) {
        const float h = points[i].v[0], z = points[i].v[2];
        const float m = std::min(s * h, z);
        if (h * h + m * m >= g)
            return ResolveCrossing(points, i, s, g);
        if (h >= GM_CAM_LIMIT_NEAR)
            s = std::min(s, z / h);
    }
    return s;
}

void GmCamSweepTerrain(const float point[3], float radius, float out[3]) {
    std::memcpy(out, point, 3 * sizeof(float));
    float rect[4];
    MapGetRect(rect);
    // Written as a test for inside, so a point that is not a number stays where it is too.
    if (!(point[0] >= rect[0] && point[1] >= rect[1] && point[0] < rect[2] && point[1] < rect[3]))
        return;
    GmCamHeightPatch& patch = PatchScratch();
    if (!ReadPatch(rect, point, radius, &patch))
        return;
    GmCamSweepPatch(patch, point, radius, out);
}

bool GmCamSweepPatch(const GmCamHeightPatch& patch, const float point[3], float radius,
                     float out[3]) {
    std::memcpy(out, point, 3 * sizeof(float));
    if (patch.cols < 2 || patch.rows < 2)
        return false;
    Sweep sweep = {
        {point[0], point[1], point[2] - GM_CAM_SWEEP_HEIGHT}, radius, GM_CAM_SWEEP_HEIGHT, false};
    // Ground wholly more than the radius below the point: nothing to touch (the usual eye).
    const float highest = *std::min_element(patch.heights.begin(), patch.heights.end());
    if (highest > point[2] + radius + 1)
        return false;
    // The cell under the point first: its contact is usually the highest, and each hit
    // shortens the reach of every later test. The order cannot change the nearest contact.
    const float fx = (point[0] - patch.x0) / GM_CAM_CELL - float(patch.col0);
    const float fy = (patch.y1 - point[1]) / GM_CAM_CELL - float(patch.row0);
    const uint32_t home[2] = {uint32_t(std::clamp(fx, 0.0f, float(patch.cols - 2))),
                              uint32_t(std::clamp(fy, 0.0f, float(patch.rows - 2)))};
    SweepCell(patch, home[0], home[1], &sweep);
    for (uint32_t j = 0; j + 1 < patch.rows; ++j)
        for (uint32_t i = 0; i + 1 < patch.cols; ++i)
            if (i != home[0] || j != home[1])
                SweepCell(patch, i, j, &sweep);
    if (sweep.hit)
        out[2] = sweep.start[2] + sweep.nearest;
    return sweep.hit;
}

bool GmCamSweepTriangle(const float centre[3], float radius, const float direction[3],
                        float maxDistance, const float triangle[3][3], float* distance) {
    return SweepTriangle(centre, radius, direction, maxDistance, triangle, distance);
}
