// The recharge clock's geometry: a darkened pie over the part of a rectangle that matches the
// time still to run, swept clockwise from the middle of the top edge. The fan is cut at the
// 45-degree steps, which meet the corners of a square exactly. y grows upward: y1 is the top.
#pragma once

#include <cstdint>
#include <vector>

struct GmClockVertex {
    float x, y, z;
    uint32_t color; // ARGB
    float u, v;
};

struct GmClockRect {
    float x0, y0, x1, y1;
};

constexpr uint32_t GM_CLOCK_COLOR = 0xA0000000; // the shared material's colour
constexpr uint32_t GM_CLOCK_SWEEP_ENTRIES = 5;

class GmClock {
public:
    explicit GmClock(float seconds);
    // clang-format off
    void     Set(float elapsed, float seconds);          // elapsed <= seconds
    bool     Advance(float frameSeconds);                // true while time is left
    void     SetRect(const GmClockRect& rect);           // the area the pie covers
    const std::vector<GmClockVertex>& Vertices() const;  // three a triangle; kept once time ran out
    float    Elapsed() const { return m_elapsed; }
    // clang-format on

private:
    void Rebuild();

    std::vector<GmClockVertex> m_vertices;
    float m_elapsed = 0;
    GmClockRect m_rect = {};
    float m_seconds;
};
