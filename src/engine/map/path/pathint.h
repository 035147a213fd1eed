// The run-time model of the path data: path maps of trapezoids with their point-location
// nodes and portals, the prop lookup and the obstacle grid, plus the work state of queries.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/map/path/pathapi.h"

struct PathPortal;

struct PathTrapezoid {
    uint32_t id; // over all path maps, from 0 in import order
    PathTrapezoid* above[2];
    PathTrapezoid* below[2];
    uint16_t portalLeft, portalRight; // 0xFFFF: a wall
    float xLeftTop, xRightTop, yTop, xLeftBottom, xRightBottom, yBottom;
};

struct PathQueryNode {
    uint32_t type;
    uint32_t id;              // from 1; 0 never names a node
    float px, py, dx, dy;     // X: first vertex and direction; Y: the vertex
    PathQueryNode* child[2];  // X: 0 right, 1 left of the direction; Y: 0 above, 1 below
    PathTrapezoid* trapezoid; // sinks
};

struct PathPortal {
    uint32_t map;
    uint32_t otherMap;
    uint8_t flags;
    PathPortal* pair; // null while the other side is absent
    uint32_t count;
    PathTrapezoid* const* first; // count trapezoids touching the opening, top-down
};

struct PathMapData {
    uint32_t propIndex = 0;
    uint32_t propLayer = 0;
    std::vector<float> seeds; // x, y pairs; kept, not read
    std::vector<PathTrapezoid> trapezoids;
    std::vector<PathQueryNode> nodes; // X nodes, then Y nodes, then sinks
    uint32_t xNodeCount = 0, yNodeCount = 0, sinkNodeCount = 0;
    std::vector<PathTrapezoid*> portalTrapezoids;
    std::vector<PathPortal> portals;
    PathQueryNode* root = nullptr;
};

struct PathObstacle {
    float x, y, radius;
};

struct PathObstacleCell {
    uint32_t count;
    uint32_t first; // index of its first record
};

struct PathObstacleGrid {
    uint32_t columns = 0, rows = 0;
    std::vector<PathObstacleCell> cells; // row-major, row 0 at the top (greatest y)
    std::vector<PathObstacle> obstacles;
};

struct PathStaticData {
    uint32_t guid[4] = {};
    std::vector<PathMapData> map;
    PathObstacleGrid obstacles;
    std::unordered_map<uint32_t, uint32_t> props; // propIndex << 16 | propLayer -> map
    std::vector<float> startPoints;
    uint32_t trapezoidCount = 0;
    uint8_t outOfSync = 0;
};

constexpr uint32_t PATH_NODE_UNQUEUED = 0xFFFFFFFF;

// A search node: where the route enters a trapezoid, at most one per trapezoid.
struct PathNode {
    uint32_t closed = 0;
    float cost = 0;
    float priority = 0; // -f: the open queue takes the greatest first
    uint32_t heapIndex = PATH_NODE_UNQUEUED;
    PathPos pos = {};
    PathNode* parent = nullptr; // after a search: the successor
};

// Max-heap on priority: a node rises only above strictly lower priorities; on removal the
// larger child moves up, the left one on ties.
class PathOpenQueue {
public:
    void Insert(PathNode* node);
    void Remove(PathNode* node);
    PathNode* Pop(); // null when empty
    void Clear();

private:
    struct Entry {
        float priority; // kept beside the pointer: the sifts compare without chasing nodes
        PathNode* node;
    };
    void Place(const Entry& entry, size_t index);
    void SiftUp(Entry entry, size_t index);
    void SiftDown(Entry entry, size_t index);
    std::vector<Entry> m_heap;
};

struct HandleRec;

struct Path {
    Path() = default;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    ~Path(); // closes the debug model

    PathStaticData staticData;
    HandleRec* debugModel = nullptr; // the debug view's model, null while it is off
    std::vector<uint32_t> mapFlags; // bit 0: disabled
    // Query nodes visited by the buffered location: a stamp per node id, this query's stamp
    // marking the visited ones, so nothing is cleared between queries.
    std::vector<uint32_t> nodeCache;
    uint32_t nodeStamp = 0;
    std::vector<const PathQueryNode*> stack;
    std::vector<PathNode*> nodeOf; // by trapezoid id, null between searches
    std::deque<PathNode> pool;     // kept between searches
    size_t nodesUsed = 0;
    PathOpenQueue open;

    PathNode* NewNode();
    void EndSearch(); // every node back, every entry cleared
};

constexpr uint32_t PATH_MAP_DISABLED = 1;

// clang-format off
bool  PathImport(Path* path, uint32_t bytes, const uint8_t* data, MsProgress* progress); // false: refused, logged
// The grid of the placements' circles over the world rectangle; false (logged) when the
// rectangle or the records do not fit the stored form.
bool  PathObstacleGridBuild(const float rect[4], unsigned count, const PathPlacement* placements, PathObstacleGrid* grid);
void  PathObstacleGridWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out); // chunk 13's body
bool  PathObstacleGridRead(PathObstacleGrid* grid, const uint8_t** cursor, const uint8_t* end);
bool  PathTrapezoidContains(const PathTrapezoid& t, float x, float y);
float PathTrapezoidDistanceSq(float x, float y, const PathTrapezoid& t);
bool  PathGetWalkTilesOver(const Path* path, const float rect[4], uint32_t tileDims[2], TArray<uint8_t>* tileMap); // PathGetWalkTiles over a given rect
// clang-format on
