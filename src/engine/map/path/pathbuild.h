// Shared types of the path map build: wall segments in 64-bit geometry and the segment
// intersection tree that cuts each incoming wall where it meets earlier walls of its plane.
// The build's outputs are checksummed against the server's, so every test here is exact
// and every step keeps its order.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"

namespace IPath {

constexpr double EPS = 0.01; // the build's tolerance
constexpr uint16_t NO_PORTAL = 0xFFFF;

struct Point {
    double x, y;
    bool operator==(const Point&) const = default;
};

namespace IBuild {

// A wall: upper has the greater y (the greater x when level), vector = lower - upper.
struct Segment {
    Point upper, lower, vector;
    uint16_t mapIndex = 0;
    uint16_t portalIndex = NO_PORTAL;
};

} // namespace IBuild

// <= 0: p is on the segment's left side or on it; > 0: its right side.
double SideOf(const Point& p, const IBuild::Segment& seg);

struct BspNode {
    Point upper, lower, vector;
    uint32_t portal = 0;      // 1 when the stored segment belongs to a portal
    BspNode* right = nullptr; // SideOf > 0
    BspNode* left = nullptr;  // SideOf < 0
};

// A stretch [t0, t1] of the incoming segment that lies on earlier collinear segments.
struct RangeEntry {
    double t0, t1;
    TLink<RangeEntry> link;
};

// A position along the incoming segment (0 at upper, 1 at lower) where it must be cut;
// newVertex 0 when the point is an endpoint of an earlier segment.
struct Cut {
    double t;
    uint32_t newVertex;
};

// One per plane while it builds. Only incoming segments are cut: stored ones never split,
// and a segment that straddles a stored one's line is stored in every empty slot it reaches.
class CSegmentBsp {
public:
    CSegmentBsp();
    ~CSegmentBsp() { Destroy(); }
    CSegmentBsp(const CSegmentBsp&) = delete;
    CSegmentBsp& operator=(const CSegmentBsp&) = delete;

    void Create(uint32_t mapIndex); // an empty tree for the plane
    void Destroy();                 // every node and range released
    // Cuts in ascending t into outCuts (empty on entry; left empty when earlier segments
    // cover the whole segment, which is then not stored); outSegment is the segment trimmed
    // to its first and last cut.
    void Insert(const IBuild::Segment& segment, IBuild::Segment* outSegment, TArray<Cut>* outCuts);

    // The covered ranges of the last insert, sorted by t0 and disjoint.
    void AddCoveredRange(double t0, double t1); // merges with ranges it overlaps or touches
    void ClearCoveredRanges();
    const TList<RangeEntry>& CoveredRanges() const { return m_ranges; }
    unsigned NodeCount() const { return m_nodeCount; }

private:
    BspNode* NewNode(const IBuild::Segment& segment);
    void Look(BspNode* node, const IBuild::Segment& s);
    void Visit(BspNode** slot);
    bool Covered() const;
    bool InsideRange(double t) const;
    void Emit(TArray<Cut>* outCuts) const;

    uint32_t m_mapIndex = 0;
    BspNode* m_root = nullptr;
    TBlockPool m_nodePool;
    TBlockPool m_rangePool;
    TList<RangeEntry> m_ranges;
    TArray<BspNode*> m_stack;
    TArray<BspNode**> m_emptySlots;
    TArray<Cut> m_cuts;
    unsigned m_nodeCount = 0;
};

} // namespace IPath
