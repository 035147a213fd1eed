// Path data of a map: one trapezoid map per walkable plane (0 the ground, 1 and up the
// walkable layers of props), portals between them, a prop lookup and a grid of circular
// obstacles. The map owns one path object and is its only caller.
//
// The rule a reader must know: path data is downloaded, so the import checks every count,
// index and reference before it becomes a pointer and refuses the data (null, logged)
// rather than asserting; queries then trust what the import accepted.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class MsProgress;
struct TerrainObject;
struct Props;
struct Zones;
struct MapCollision;
struct Path;
struct PathTrapezoid;

// A position crossing this interface: the map's position plus the trapezoid it lies in,
// filled by the path code in every position it returns and never trusted on input.
struct PathPos {
    float x, y;
    uint32_t map; // the plane
    const PathTrapezoid* trapezoid;
};

// Flags of a collision point.
enum : uint32_t {
    PATH_POINT_SEED = 1,            // a seed, not a polyline point
    PATH_POINT_END = 2,             // ends its polyline: no segment to the next record
    PATH_POINT_PORTAL = 4,          // the segment to the next record is a portal
    PATH_POINT_ONE_WAY = 8,         // one-way sense from this record toward the next
    PATH_POINT_ONE_WAY_BACK = 0x10, // one-way sense from the next record toward this one
};

// A point of the polylines that placed objects and props deliver.
struct PathCollisionPoint {
    float x, y, z;     // z is not used by the build
    uint32_t plane;    // its low 16 bits name the segment's plane
    uint32_t flags;    // PATH_POINT_...
    uint16_t pairId;   // of a portal
    uint16_t otherMap; // of a portal
};

constexpr uint32_t PATH_ZONE_MIN_LEVEL = 1; // the zones' finest level that feeds the grid

// A zone placement's obstacle circle.
struct PathPlacement {
    float x, y, radius;
};

// What expansion reads of the map's layers, in the layers' order: the map fills it from
// terrain, placed objects, props and zones; tests fill it from their own writers.
struct PathSources {
    uint32_t columns = 0, rows = 0;    // terrain samples, 96 units apart from the top left
    TArray<float> heights;             // row-major, rows downward
    TArray<PathCollisionPoint> points; // the placed objects' polylines, then the props'
    TArray<float> portalPoints;        // x, y pairs: lines the ground trace keeps walkable
    TArray<uint16_t> pathableProps;    // entry 0 stands for the ground
    TArray<PathPlacement> placements;  // the zones' from level 1 up
};

constexpr uint32_t PATH_MAGIC = 0xEEFE704C;
constexpr uint32_t PATH_HEADER_SIZE = 12;
constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;
constexpr uint32_t PATH_NO_PROP = 0xFFFFFFFF; // prop and layer of the ground
constexpr float PATH_BUFFER_DISTANCE = 50.0f; // how far the buffered lookup reaches

// Chunk tags of the path data and of one path map inside chunk 8.
enum PathChunk : uint32_t {
    PATH_CHUNK_COUNTS = 0,
    PATH_CHUNK_VERTICES = 1,
    PATH_CHUNK_TRAPEZOIDS = 2,
    PATH_CHUNK_ROOT = 3,
    PATH_CHUNK_X_NODES = 4,
    PATH_CHUNK_Y_NODES = 5,
    PATH_CHUNK_SINKS = 6,
    PATH_CHUNK_START_POINTS = 7,
    PATH_CHUNK_MAPS = 8,
    PATH_CHUNK_PORTALS = 9,
    PATH_CHUNK_PORTAL_TRAPEZOIDS = 10,
    PATH_CHUNK_SEEDS = 11,
    PATH_CHUNK_PROPS = 12,
    PATH_CHUNK_OBSTACLES = 13,
    PATH_CHUNK_CHECKSUM = 14,
    PATH_CHUNK_END = 255,
};

// Query node kinds and reference ranges.
constexpr uint32_t X_NODE = 0;
constexpr uint32_t Y_NODE = 1;
constexpr uint32_t SINK_NODE = 2;
constexpr uint32_t FIRST_X_NODE_INDEX = 0;
constexpr uint32_t FIRST_Y_NODE_INDEX = 0x40000000;
constexpr uint32_t FIRST_SINK_NODE_INDEX = 0x80000000;
constexpr uint32_t PATH_NODE_NONE = 0xFFFFFFFF;

// Record sizes in the expanded data.
constexpr uint32_t PATH_TRAPEZOID_BYTES = 44;
constexpr uint32_t PATH_X_NODE_BYTES = 16;
constexpr uint32_t PATH_Y_NODE_BYTES = 12;
constexpr uint32_t PATH_PORTAL_BYTES = 9;
constexpr uint32_t PATH_PORTAL_CLOSED = 4; // this side is never crossed
constexpr float PATH_OBSTACLE_CELL = 1024.0f;

// clang-format off
Path*    PathCreate(const uint32_t guid[4], uint32_t startCount, const float* startPoints); // no path maps
Path*    PathCreateFromData(const uint32_t guid[4], uint32_t bytes, const uint8_t* data, MsProgress* progress); // null: refused (logged)
void     PathDestroy(Path* path);                        // null ignored
// Expanded path data from stripped data and the map's sources; false (logged) when a step
// fails (what was appended to dest stays; the caller discards it).
bool     PathBloatSources(uint32_t level, const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, const PathSources& sources, MsProgress* progress, TArray<uint8_t>* dest);
bool     PathBloat(uint32_t level, const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, TerrainObject* terrain, Props* props, Zones* zones, MapCollision* collision, MsProgress* progress, TArray<uint8_t>* dest); // the sources of the map's layers
// Appends the props' collision polylines (their regions as planes), portal points and
// pathable-prop list; null adds nothing.
void     PathAddPropSources(const Props* props, PathSources* sources);
// Appends every vertex of the collision layer as an outline record and the ends of each
// marked edge as x, y pairs to points; nothing for a null layer.
void     PathAddCollisionOutlines(const MapCollision* collision, TArray<PathCollisionPoint>* outlines, TArray<float>* points);
// Adds the obstacle circles of the zones' placements (levels 1 to 4); null zones add nothing.
void     PathAddZoneSources(Zones* zones, PathSources* sources);
bool     PathIsInSync(const Path* path);                 // false: the server's path data differs
uint32_t PathGetMapCount(const Path* path);
uint32_t PathGetMapIndex(const Path* path, uint32_t propIndex, uint32_t propLayer); // 0 when none
void     PathGetProp(const Path* path, uint32_t map, uint32_t* propIndex, uint32_t* propLayer); // ground: 0xFFFFFFFF twice
void     PathMapDisable(Path* path, uint32_t map);       // portals into it are not crossed
void     PathMapEnable(Path* path, uint32_t map);
bool     PathIsMapEnabled(const Path* path, uint32_t map);
bool     PathIsOnMap(Path* path, const PathPos& position); // in or within 50 units of a trapezoid
bool     PathIsPositionFree(Path* path, const float rect[4], const PathPos& position); // in a trapezoid, in no obstacle
// Fraction of the motion after which the circle first touches an obstacle; +inf: none.
float    PathFindObstacle(Path* path, const float rect[4], const PathPos& position, float dx, float dy,
                          float radius, const float clip[4], float centre[2], float* obstacleRadius);
bool     PathObstacleContains(const Path* path, const float rect[4], float x, float y); // inside an obstacle

// Up to maxCount waypoints toward the goal (the start not among them); 0 when none found.
void     PathFindWaypoints(Path* path, const PathPos& start, const PathPos& goal, float maxDistance,
                           uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray);
// The corner points of a straight walk; single step: stop at the first wall. 0 on failure.
void     PathWalkDirect(Path* path, const PathPos& start, float dx, float dy, float distance,
                        bool singleStep, uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray);

// Point location on a position's plane (the trapezoid or null).
// Walkable 96-unit tiles of the ground path map over the map's rectangle: 0 walkable, 1 not;
// false (dims 0, no tiles) for a rectangle of absurd size.
bool     PathGetWalkTiles(const Path* path, uint32_t tileDims[2], TArray<uint8_t>* tileMap);
// Clears to 0 every tile (row 0 at originY, growing downward) that a ground trapezoid covers.
void     PathMarkWalkableTiles(const Path* path, float originX, float originY, uint32_t columns, uint32_t rows, uint8_t* tiles);
const PathTrapezoid* PathFindTrapezoid(Path* path, const PathPos& position);
const PathTrapezoid* PathFindBufferTrapezoid(Path* path, const PathPos& position); // within 50 units
const PathTrapezoid* PathFindNearestPosition(Path* path, const PathPos& position, PathPos* out);

// Names other modules call the same operations by.
inline uint32_t PathFindPropPlane(const Path* path, uint32_t propIndex, uint32_t propLayer) { return PathGetMapIndex(path, propIndex, propLayer); }
inline void     PathBlockPlane(Path* path, uint32_t map) { PathMapDisable(path, map); }
inline void     PathUnblockPlane(Path* path, uint32_t map) { PathMapEnable(path, map); }
inline bool     PathIsWalkable(Path* path, const float rect[4], const PathPos& position) { return PathIsPositionFree(path, rect, position); }
inline bool     PathLocate(Path* path, const PathPos& position) { return PathIsOnMap(path, position); }
inline bool     PathGetTileMap(const Path* path, uint32_t tileDims[2], TArray<uint8_t>* tileMap) { return PathGetWalkTiles(path, tileDims, tileMap); }
// clang-format on
