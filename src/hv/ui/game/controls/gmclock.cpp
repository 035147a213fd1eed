/*
 * Turns elapsed time into a triangle fan over the part of the rectangle still to run. Set, Advance
 * and SetRect store their input and call Rebuild, which finds the sweep entry holding the current
 * angle and fans from there to the end of the table. The constructor builds nothing, so the
 * vertices stay empty until one of those calls.
 */
#include "hv/ui/game/controls/gmclock.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr double PI = 3.14159265358979323846;

enum Edge : uint32_t {
    CLOCK_EDGE_LEFT = 0,
    CLOCK_EDGE_BOTTOM = 1,
    CLOCK_EDGE_RIGHT = 2,
    CLOCK_EDGE_TOP = 3
};

struct SweepEntry {
    float limit; // radians clockwise from the top middle
    float tangent;
    Edge edge;
};

// Limits must rise, as Rebuild takes the first one above the angle; tangent is that limit's exact
// tangent.
const SweepEntry SWEEP[GM_CLOCK_SWEEP_ENTRIES] = {
    {float(PI / 4), 1, CLOCK_EDGE_TOP},        {float(3 * PI / 4), -1, CLOCK_EDGE_RIGHT},
    {float(5 * PI / 4), 1, CLOCK_EDGE_BOTTOM}, {float(7 * PI / 4), -1, CLOCK_EDGE_LEFT},
    {float(2 * PI), 0, CLOCK_EDGE_TOP},
};

struct Point {
    float x, y;
};

// Where the ray with this tangent cuts the edge. The side edges divide by the tangent, which is
// about 1 or more in size there, so a vertical ray never reaches that division.
Point EdgePoint(const GmClockRect& r, Edge edge, float tangent) {
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    const float hw = (r.x1 - r.x0) / 2, hh = (r.y1 - r.y0) / 2;
    switch (edge) {
    case CLOCK_EDGE_LEFT:
        return {r.x0, cy - hw / tangent};
    case CLOCK_EDGE_BOTTOM:
        return {cx - hh * tangent, r.y0};
    case CLOCK_EDGE_RIGHT:
        return {r.x1, cy + hw / tangent};
    case CLOCK_EDGE_TOP:
        return {cx + hh * tangent, r.y1};
    }
    ASSERTMSG(false, "No valid case for switch variable 'side'");
    return {cx, cy};
}

GmClockVertex Vertex(Point p) {
    return {p.x, p.y, 0, 0xFFFFFFFF, 0.5f, 0.5f};
}

} // namespace

GmClock::GmClock(float seconds) : m_seconds(seconds) {}

void GmClock::Set(float elapsed, float seconds) {
    ASSERTMSG(elapsed <= seconds, "elapsedSeconds <= seconds");
    m_elapsed = elapsed;
    m_seconds = seconds;
    Rebuild();
}

bool GmClock::Advance(float frameSeconds) {
    // The clamp keeps elapsed within seconds, the condition Set asserts.
    m_elapsed = std::min(m_elapsed + frameSeconds, m_seconds);
    Rebuild();
    return m_seconds > m_elapsed;
}

void GmClock::SetRect(const GmClockRect& rect) {
    m_rect = rect;
    Rebuild();
}

const std::vector<GmClockVertex>& GmClock::Vertices() const {
    return m_vertices;
}

void GmClock::Rebuild() {
    // A duration of zero or less counts as run out.
    const float angle =
        m_seconds > 0 ? float(double(m_elapsed) / m_seconds * 2 * PI) : float(2 * PI);
    // With 2 of 8 seconds gone the angle is pi/2, so entry 1 is chosen and four triangles start at
    // the middle of the right edge.
    uint32_t first = 0;
    while (first < GM_CLOCK_SWEEP_ENTRIES && !(SWEEP[first].limit > angle))
        ++first;
    if (first == GM_CLOCK_SWEEP_ENTRIES)
        return; // the time ran out: the last fan stays
    const Point centre = {(m_rect.x0 + m_rect.x1) / 2, (m_rect.y0 + m_rect.y1) / 2};
    m_vertices.clear();
    Point previous = EdgePoint(m_rect, SWEEP[first].edge, std::sin(angle) / std::cos(angle));
    for (uint32_t entry = first; entry < GM_CLOCK_SWEEP_ENTRIES; ++entry) {
        const Point next = EdgePoint(m_rect, SWEEP[entry].edge, SWEEP[entry].tangent);
        m_vertices.push_back(Vertex(centre));
        m_vertices.push_back(Vertex(previous));
        m_vertices.push_back(Vertex(next));
        previous = next;
    }
}
