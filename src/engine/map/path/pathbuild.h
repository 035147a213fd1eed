// Shared types of the path map build: wall segments in 64-bit geometry and the segment
// intersection tree that cuts each incoming wall where it meets earlier walls of its plane.
// The build's outputs are checksummed against the server's, so every test here is exact
// and every step keeps its order.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"
#include "engine/map/path/pathapi.h"

class MsProgress;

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

// A point the plane's walkable area is flooded from.
struct SeedPoint {
    double x, y;
    uint32_t mapIndex;
};

// A portal segment's record for the portal assembly; oneWay bit 0 is the one-way sense from
// the upper end toward the lower, bit 1 the other.
struct PortalInput {
    uint16_t plane, otherMap, pairId;
    uint8_t oneWay;
    float unused[2];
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

// A point of a path map, snapped toward zero to a multiple of 0.01; the key is the byte hash
// of the two snapped values, and a lookup compares key, x and y exactly.
struct VertexKey {
    double x, y;
    uint32_t key;
    uint32_t GetHash() const { return key; }
    bool operator==(const VertexKey& o) const { return key == o.key && x == o.x && y == o.y; }
};

class CVertex : public VertexKey {
public:
    uint32_t index = 0; // its number in the written vertex list
    THashLink<CVertex> link;
};

VertexKey SnapVertex(const Point& p);

class CSegmentBsp;

namespace IBuild {

struct QueryNodeContainer;

// A trapezoid of the decomposition: level top and bottom edges, at most one wall a side.
struct Trapezoid {
    uint32_t serial = 0; // 1, 2, 3, ... per builder
    uint32_t index = 0;  // output number
    Trapezoid* above[2] = {};
    Trapezoid* below[2] = {};
    uint16_t portalLeft = NO_PORTAL, portalRight = NO_PORTAL;
    const Segment* left = nullptr; // null: unbounded on that side
    const Segment* right = nullptr;
    double xLeftTop = 0, xRightTop = 0;
    Point top = {};
    double xLeftBottom = 0, xRightBottom = 0;
    Point bottom = {};
    QueryNodeContainer* sink = nullptr; // points back to this trapezoid
    TLink<Trapezoid> link;
};

// A node of the point-location structure.
struct QueryNodeContainer {
    uint8_t kind = SINK_NODE; // X_NODE, Y_NODE or SINK_NODE, as in the path data
    uint8_t flags = 0;
    uint32_t serial = 0;
    uint32_t number = 0;
    Trapezoid* trapezoid = nullptr; // SINK_NODE
    Point point = {};               // Y_NODE
    QueryNodeContainer* above = nullptr;
    QueryNodeContainer* below = nullptr;
    Segment segment = {}; // X_NODE
    QueryNodeContainer* left = nullptr;
    QueryNodeContainer* right = nullptr;
};

// The link among the two that named `from` names `to`; a pair naming one trapezoid keeps
// one, and a lone link goes first.
void Relink(Trapezoid* links[2], const Trapezoid* from, Trapezoid* to);

// The x of a non-horizontal segment at height y, exact at its ends.
double XAtY(const Segment& seg, double y);
bool IsHorizontal(const Segment& seg); // its ends differ by at most EPS in y

// The walks' tests of a subsegment against a trapezoid's bottom or top edge, with EPS slack.
bool CrossesBottom(const Segment& sub, const Trapezoid& t);
bool CrossesTop(const Segment& sub, const Trapezoid& t);
bool Inside(const Trapezoid& t, const Point& p); // within its sides, below its top

enum : unsigned { SIDE_LEFT = 0, SIDE_RIGHT = 1 };

struct TrapezoidTag {
    Trapezoid* trapezoid;
    TrapezoidTag* next;
};

// The trapezoids on one side of a portal: a tag list while collecting, then a run of the
// portal trapezoid list.
struct PortalSide {
    unsigned count = 0;
    TrapezoidTag* tags = nullptr;
    unsigned first = 0;
};

// A portal of the plane; PortalSide[SIDE_LEFT] holds the trapezoids left of it.
struct Portal {
    uint16_t otherMap = 0, pairId = 0;
    uint8_t flags = 0; // 1, 2: one-way senses; PATH_PORTAL_CLOSED: the closed half
    PortalSide side[2];
};

struct PortalSpanKey {
    uint32_t key; // pairId | publishing plane << 16
    uint32_t GetHash() const { return HashKeyDword(key); }
    bool operator==(const PortalSpanKey& o) const { return key == o.key; }
};

// A portal's extent as a plane built earlier published it.
struct PortalSpan : PortalSpanKey {
    Point top, bottom;
    THashLink<PortalSpan> link;
};

// The spans of one map's planes, shared by their builds in plane order: a plane lines its
// portal sides up with the spans of planes built before it.
class CPortalTable {
public:
    CPortalTable();
    ~CPortalTable();
    CPortalTable(const CPortalTable&) = delete;
    CPortalTable& operator=(const CPortalTable&) = delete;

    void Publish(uint32_t key, const Point& top, const Point& bottom);
    const PortalSpan* Find(uint32_t key) const; // the first published under key, or null

private:
    TBlockPool m_pool;
    THash<PortalSpan, PortalSpanKey> m_spans;
};

// A crossed trapezoid of the current subsegment with the parts it splits into.
struct Triple {
    Trapezoid* crossed;
    Trapezoid* left;
    Trapezoid* right;
};

// Query node flags.
enum : uint8_t {
    NODE_REACHED = 1,    // by the seed flood
    NODE_REMOVABLE = 2,  // by the pruning
    NODE_DEGENERATE = 4, // seen by the degenerate pass
    NODE_WRITTEN = 8,
    NODE_WALKED = 0x10,    // seen by a walk
    NODE_RELEASING = 0x80, // queued by the destruction walk
};

// The builder of one plane: segments go in one at a time, cut against earlier ones and
// threaded through the trapezoids they cross; then zero-height trapezoids fold away and
// what the seeds do not reach is pruned. A structure that map data could break fails the
// plane (logged) instead of ending the program; after a failure nothing more is built.
class CBuilder {
public:
    CBuilder();
    ~CBuilder();
    CBuilder(const CBuilder&) = delete;
    CBuilder& operator=(const CBuilder&) = delete;

    // Inserts the segments, folds, prunes and assembles the portals; false when the plane
    // failed. Progress (may be null) gets the tasks 0.8, 0.1 and 0.1 of the build.
    bool Build(uint32_t mapIndex, unsigned segmentCount, const Segment* segments,
               unsigned portalCount, const PortalInput* portals, unsigned seedCount,
               const SeedPoint* seeds, MsProgress* progress, CPortalTable* table);
    // The plane as the ten chunks of one path map; false when a bound is infinite or a
    // record does not fit its field (logged; the chunks are still written).
    bool Write(uint32_t stage, TArray<uint8_t>* out);

    void Start(uint32_t mapIndex);        // one unbounded trapezoid as the root's sink
    void BeginSegments(unsigned count);   // the subsegment store and intersection tree
    void InsertSegment(const Segment& s); // cut, then each piece threaded in
    void EndSegments();                   // the intersection tree released
    unsigned RemoveDegenerate();          // one pass; the number of trapezoids removed
    void Prune(const SeedPoint* seeds, unsigned count); // keeps what the seeds reach
    // Lines up with earlier planes, tags portal sides and collects their runs.
    void AssemblePortals(const PortalInput* portals, unsigned count, CPortalTable* table);
    const TArray<Portal>& Portals() const { return m_portals; }
    const TArray<Trapezoid*>& PortalTrapezoids() const { return m_portalTrapezoids; }
    bool Failed() const { return m_failed; }
    Trapezoid* Locate(const Point& p) const; // null when a branch ends
    // Splits t at p into an upper and a lower part; returns the upper part.
    Trapezoid* SplitHorizontal(Trapezoid* t, const Point& p);
    // Sides from the segments (infinite when null), top p and bottom q.
    static void SetTrapezoid(Trapezoid* t, const Segment* left, const Segment* right,
                             const Point& p, const Point& q);
    CVertex* RegisterVertex(const Point& p);   // the point's vertex, made when new
    CVertex* FindVertex(const Point& p) const; // null when not registered
    const THash<CVertex, VertexKey>& Vertices() const { return m_vertices; }
    const TList<Trapezoid>& Trapezoids() const { return m_trapezoids; } // creation order
    QueryNodeContainer* Root() const { return m_root; }
    unsigned NodeCount() const { return m_nodeCount; }
    unsigned TrapezoidCount() const { return m_trapezoidCount; }

private:
    Trapezoid* NewTrapezoid();
    QueryNodeContainer* NewNode(uint32_t kind);
    QueryNodeContainer* NewSink(Trapezoid* t);
    void ReleaseTrapezoid(Trapezoid* t);
    void ReleaseNode(QueryNodeContainer* node);
    void Clear();
    bool Fail(const char* what); // logs, sets the failure flag; returns false

    const Segment* StoreSubsegment(const Point& upper, const Point& lower, const Segment& s);
    bool InsertSubsegment(const Segment* sub);
    Trapezoid* Climb(const Segment& sub);
    Trapezoid* Descend(const Segment& sub);
    bool Thread(const Segment* sub, Trapezoid* bottom);
    bool LinkInside(unsigned i);
    bool LinkEnd(const Triple& triple, bool top);
    void MergeAndRecord(const Segment& sub);
    bool Degenerate(const QueryNodeContainer* node) const; // a sink folded by the pass
    QueryNodeContainer* FirstKept(Trapezoid* t, bool down) const;
    void Splice(Trapezoid* t);
    void Flood(const SeedPoint* seeds, unsigned count);
    void MarkRemovable();
    bool LineUpSide(Trapezoid* t, bool right, const CPortalTable& table); // true: t was split
    void Tag(Trapezoid* t);
    void ReleaseTags(PortalSide* side);
    void CollectSide(Portal* portal, unsigned side, CPortalTable* table);
    void SplitSamePlane(unsigned index);
    void WriteTrapezoid(const Trapezoid& t, TArray<uint8_t>* out);
    void NumberNodes();
    uint32_t VertexIndex(const Point& p, const char* what); // fails the plane when missing
    void WriteNode(const QueryNodeContainer& node, TArray<uint8_t>* out);
    void WritePortal(const Portal& portal, TArray<uint8_t>* out);

    bool m_failed = false;
    uint32_t m_mapIndex = 0;
    QueryNodeContainer* m_root = nullptr;
    TBlockPool m_nodePool;
    TBlockPool m_trapezoidPool;
    TBlockPool m_vertexPool;
    THash<CVertex, VertexKey> m_vertices;
    TList<Trapezoid> m_trapezoids;
    TArray<QueryNodeContainer*> m_stack;
    TArray<QueryNodeContainer*> m_nodeList;
    TArray<Triple> m_triples;
    TArray<Cut> m_cuts;
    TArray<Point> m_points;
    // Blocks of 2 x the plane's segments: trapezoids point into them, so a full store gets
    // another block rather than moving.
    TArray<Segment*> m_subsegmentBlocks;
    unsigned m_blockSize = 0, m_subsegmentTerm = 0;
    CSegmentBsp* m_bsp = nullptr;
    TArray<SeedPoint> m_seeds;
    TArray<Portal> m_portals;
    TArray<Trapezoid*> m_portalTrapezoids;
    TBlockPool m_tagPool;
    uint32_t m_nodeSerial = 0, m_trapezoidSerial = 0;
    uint32_t m_nodeCount = 0, m_trapezoidCount = 0;
};

// Builds one plane and appends it as one path map (counts, seeds, vertices, trapezoids, root,
// X nodes, Y nodes, sinks, portal trapezoids, portals); false when the plane failed (logged).
bool PathBuildPlane(uint32_t stage, uint32_t mapIndex, unsigned segmentCount,
                    const Segment* segments, unsigned portalCount, const PortalInput* portals,
                    unsigned seedCount, const SeedPoint* seeds, MsProgress* progress,
                    CPortalTable* table, TArray<uint8_t>* out);

} // namespace IBuild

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

// The path-map chunk's body: the number of planes built, then each plane (0, 1, ...) from its
// runs of walls, portals and seeds (each grouped by ascending plane); false (logged) when a
// plane fails, the walls skip a plane or fewer than expectedPlanes were built.
bool PathBuildMaps(uint32_t stage, uint32_t expectedPlanes, unsigned segmentCount,
                   const IPath::IBuild::Segment* segments, unsigned portalCount,
                   const IPath::IBuild::PortalInput* portals, unsigned seedCount,
                   const IPath::IBuild::SeedPoint* seeds, MsProgress* progress,
                   TArray<uint8_t>* out);

// The build's inputs from the terrain, the map's polylines and start points; false (logged)
// when the ground traces no wall or a start point lies out of range.
bool PathCollectSegments(uint32_t level, const float rect[4], uint32_t flags,
                         const TArray<float>& startPoints, const PathSources& sources,
                         TArray<IPath::IBuild::Segment>* segments,
                         TArray<IPath::IBuild::PortalInput>* portals,
                         TArray<IPath::IBuild::SeedPoint>* seeds, TArray<uint16_t>* pathableProps);
// The wall from a record to the next point, appended to segments (and its portal record to
// portals); a wall of no length is dropped and logged.
void PathAddSegment(const PathCollisionPoint& record, const PathCollisionPoint& next,
                    uint32_t firstPortalOfPlane, TArray<IPath::IBuild::Segment>* segments,
                    TArray<IPath::IBuild::PortalInput>* portals);
// A start point as a plane-0 seed on the 4-unit grid; false (logged) beyond +-131071.
bool PathStartPointSeed(float x, float y, IPath::IBuild::SeedPoint* seed);
// Appends the ground's walls traced from the terrain's cols x rows samples (96 units apart from
// (leftX, topY), rows downward) around what the start points flood, then shuffles the walls;
// false (logged) when the terrain is too large or its trace breaks.
bool PathTraceGround(uint32_t level, uint32_t cols, uint32_t rows, const float* samples,
                     float leftX, float topY, bool floodFlag, unsigned startCount,
                     const float* startPoints, unsigned portalPointCount, const float* portalPoints,
                     TArray<IPath::IBuild::Segment>* segments);
// The ground's traced walls in a random but repeatable order for the decomposition: a
// generator seeded with 0 swaps each element, last to first, with one it picks.
void PathShuffleSegments(TArray<IPath::IBuild::Segment>* segments);
