// The ground's walls traced from the terrain: triangles of a bordered 96-unit cell grid are
// classified by slope, flooded from the start points, and the flooded area's boundary is
// traced into loops that are simplified into plane-0 walls. Portal lines and start cells
// stay walkable, and simplification never cuts across them.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/pool.h"
#include "engine/map/path/pathbuild.h"

namespace IPath {

constexpr float TRACE_CELL = 96.0f;

// Triangle flags.
enum : uint32_t {
    TRI_BLOCKED = 1,
    TRI_STEEP = 2,
    TRI_VISITED = 4,
    TRI_PORTAL = 0x10, // on a portal line or a start cell
    TRI_NEAR_PORTAL = 0x20,
    LOOP_END = 0x40, // a loop point: the terminator after each loop
};

struct TraceTriangle {
    float angle;
    uint32_t flags;
};

struct LoopPoint {
    float x, y;
    uint32_t flags;
};

struct TraceEdgeKey {
    uint32_t x0, y0, x1, y1;
    uint32_t GetHash() const { return (x0 + x1) ^ ((y0 + y1) << 8); }
    bool operator==(const TraceEdgeKey& o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

// A boundary edge in grid corners, the flooded triangle on its right (rows grow downward).
struct TraceEdge : TraceEdgeKey {
    uint32_t direction; // 0 top going right, 1 bottom going left, 2 left going up, 3 right
                        // going down, 4 diagonal up to the right, 5 diagonal down to the left
    uint32_t triangle;
    THashLink<TraceEdge> link;
};

class CFlood {
public:
    CFlood();
    ~CFlood();
    CFlood(const CFlood&) = delete;
    CFlood& operator=(const CFlood&) = delete;

    // Cells and their slope classes; false (logged) for a grid past the bound.
    bool Classify(uint32_t level, uint32_t cols, uint32_t rows, const float* samples, float leftX,
                  float topY, bool floodFlag);
    // Portal lines (point pairs; an odd last point is dropped, logged) and start cells.
    void MarkPortals(unsigned portalPointCount, const float* portalPoints, unsigned startCount,
                     const float* startPoints);
    void Flood(float x, float y);                  // from the start point's triangle
    bool Trace(TArray<IBuild::Segment>* segments); // the flooded boundary's walls; false: broken
    // Loop simplification of n points (the last equal to the first) into out; out is left
    // empty when fewer than four points remain.
    void Simplify(const LoopPoint* points, unsigned n, TArray<LoopPoint>* out) const;

    const TraceTriangle& Triangle(uint32_t c, uint32_t r, uint32_t t) const {
        return m_triangles[r * m_rowTriangles + 2 * c + t];
    }
    uint32_t Columns() const { return m_width; }
    uint32_t Rows() const { return m_height; }

private:
    uint32_t CellOf(float x, float y, uint32_t* c, uint32_t* r) const; // clamped into the grid
    void MarkCell(uint32_t c, uint32_t r);
    void AddEdges();
    void AddEdge(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t direction,
                 uint32_t triangle);
    bool TraceLoop(TraceEdge* first);
    bool Visited(int64_t triangle) const;
    bool CrossesPortalCell(const LoopPoint& p, const LoopPoint& q) const;
    bool Acceptable(const LoopPoint* points, unsigned anchor, unsigned end) const;
    void SquareCorners(TArray<LoopPoint>* points) const;
    void ClearEdges();

    float m_steep = 0, m_blocked = 0, m_tolerance = 0;
    uint32_t m_width = 0, m_height = 0, m_rowTriangles = 0;
    float m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    TArray<TraceTriangle> m_triangles;
    THash<TraceEdge, TraceEdgeKey> m_edgeTable;
    TBlockPool m_edgePool;
    TArray<LoopPoint> m_points; // the loop being traced
    TArray<LoopPoint> m_loops;  // simplified loops, each closed by a LOOP_END point
    TArray<LoopPoint> m_simplified;
};

} // namespace IPath
