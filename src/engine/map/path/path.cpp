// The path object of a map: creation, destruction, the prop lookup and the map switches.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/zones/zonesapi.h"

namespace {

// Outline flags of a marked edge's start, by the vertex mark it carries.
constexpr uint32_t MARK_A_FLAGS = PATH_POINT_PORTAL | PATH_POINT_ONE_WAY;
// Differs from mark A only in the one-way direction; a vertex with both marks gets both
// directions.
constexpr uint32_t MARK_B_FLAGS = PATH_POINT_PORTAL | PATH_POINT_ONE_WAY_BACK;

// A null guid becomes four zeros. The caller owns the result and releases it with delete.
Path* NewPath(const uint32_t guid[4]) {
    Path* path = new Path;
    for (unsigned i = 0; i < 4; ++i)
        path->staticData.guid[i] = guid ? guid[i] : 0;
    return path;
}

} // namespace

Path* PathCreate(const uint32_t guid[4], uint32_t startCount, const float* startPoints) {
    ASSERTMSG(!startCount || startPoints, "!startCount || startPoints");
    Path* path = NewPath(guid);
    // A count of 0 with a null pointer gives an empty range. Widening to size_t before doubling
    // keeps a large count from wrapping at 32 bits where size_t is wider.
    path->staticData.startPoints.assign(startPoints, startPoints + size_t(startCount) * 2);
    return path;
}

// The import fills a fresh object, which is deleted on refusal, so a caller gets either a
// completely imported path or null.
Path* PathCreateFromData(const uint32_t guid[4], uint32_t bytes, const uint8_t* data,
                         MsProgress* progress) {
    if (!data)
        return nullptr;
    Path* path = NewPath(guid);
    if (!PathImport(path, bytes, data, progress)) {
        delete path;
        return nullptr;
    }
    return path;
}

void PathDestroy(Path* path) {
    delete path;
}

bool PathBloat(uint32_t level, const float rect[4], uint32_t flags, uint32_t bytes,
               const uint8_t* data, TerrainObject* terrain, Props* props, Zones* zones,
               MapCollision* collision, MsProgress* progress, TArray<uint8_t>* dest) {
    // Holds everything collected from the layers and lives until the build returns. Each step
    // below adds its own part, and PathBloatSources sees only this, not the layers.
    PathSources sources;
    TrnDims dims = {0, 0};
    TerrainCopyHeights(terrain, &dims, &sources.heights);
    sources.columns = dims.x;
    sources.rows = dims.y;
    PathAddPropSources(props, &sources);
    PathAddCollisionOutlines(collision, &sources.points, &sources.portalPoints);
    PathAddZoneSources(zones, &sources);
    return PathBloatSources(level, rect, flags, bytes, data, sources, progress, dest);
}

bool PathIsInSync(const Path* path) {
    return !path->staticData.outOfSync;
}

uint32_t PathGetMapCount(const Path* path) {
    return uint32_t(path->staticData.map.size());
}

uint32_t PathGetMapIndex(const Path* path, uint32_t propIndex, uint32_t propLayer) {
    // The key packs the prop into the high 16 bits and the layer into the low 16: prop 7, layer 1
    // is 0x00070001. A layer of 65536 or more would spill into the prop's bits. A miss returns 0,
    // which is also the ground's number, so callers cannot tell the two apart.
    const auto found = path->staticData.props.find(propIndex << 16 | propLayer);
    return found == path->staticData.props.end() ? 0 : found->second;
}

void PathGetProp(const Path* path, uint32_t map, uint32_t* propIndex, uint32_t* propLayer) {
    ASSERTMSG(propIndex && propLayer, "propIndex && propLayer");
    const PathStaticData& data = path->staticData;
    if (map >= data.map.size()) {
        // Planes reach here from server positions: an unknown one is the ground's, logged.
        LogMsgA(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", map, data.guid[0],
                data.guid[1], data.guid[2], data.guid[3]);
        // Two lines are logged per unknown plane, and the EmptyDataAndNoMaps test counts them.
        LogMsgA(1, "PathGetProp: mission=%d map=%d", MapGetId(), map);
        *propIndex = *propLayer = PATH_NO_PROP;
        return;
    }
    *propIndex = data.map[map].propIndex;
    *propLayer = data.map[map].propLayer;
}

void PathMapDisable(Path* path, uint32_t map) {
    // An unknown map is ignored. OR sets just this bit and keeps the map's other flags.
    if (map < path->mapFlags.size())
        path->mapFlags[map] |= PATH_MAP_DISABLED;
}

void PathMapEnable(Path* path, uint32_t map) {
    if (map < path->mapFlags.size())
        path->mapFlags[map] &= ~PATH_MAP_DISABLED;
}

bool PathIsMapEnabled(const Path* path, uint32_t map) {
    // An unknown map counts as not enabled, and PathMapEnable cannot change that.
    return map < path->mapFlags.size() && !(path->mapFlags[map] & PATH_MAP_DISABLED);
}

bool PathIsOnMap(Path* path, const PathPos& position) {
    // The exact location answers most points; only a miss needs the 50-unit band.
    return PathFindTrapezoid(path, position) || PathFindBufferTrapezoid(path, position);
}

bool PathIsPositionFree(Path* path, const float rect[4], const PathPos& position) {
    PathPos nearest;
    if (!PathFindNearestPosition(path, position, &nearest))
        return false;
    // Exact comparison is intended: the position passes only if the nearest-position search
    // returns it unmoved. A point in the gap between two trapezoids is moved to one of them and so
    // is not free.
    if (nearest.x != position.x || nearest.y != position.y)
        return false;
    return !PathObstacleContains(path, rect, position.x, position.y);
}

void PathAddPropSources(const Props* props, PathSources* sources) {
    if (!props)
        return;
    // The points need converting, so they go through a local array; the portal points are appended
    // to the sources directly. The initialiser below goes by field order: region becomes plane,
    // portal becomes pairId and farRegion becomes otherMap.
    TArray<PropCollisionPoint> points;
    PropsGetCollisionData(props, &points, &sources->portalPoints);
    // A prop region is a plane of the path data: region ids number the planes after the ground.
    for (const PropCollisionPoint& p : points)
        sources->points.Add({p.x, p.y, p.z, p.region, p.flags, p.portal, p.farRegion});
    uint32_t count = 0;
    const uint16_t* regionProps = PropsGetRegionProps(props, &count);
    sources->pathableProps.Append(regionProps, count);
}

void PathAddCollisionOutlines(const MapCollision* collision, TArray<PathCollisionPoint>* outlines,
                              TArray<float>* points) {
    if (!collision)
        return;
    // One counter runs across all polygons, so ids do not restart with each one. A vertex with
    // both marks uses a single id, and unmarked vertices keep pairId 0.
    uint16_t mark = COLLISION_FIRST_MARK;
    // Not reset between polygons: a marked last vertex takes the next polygon's first point.
    bool pending = false;
    for (const MapCollisionPolygon* polygon : collision->polygons) {
        for (uint32_t i = 0; i < polygon->count; ++i) {
            const MapCollisionVertex& v = polygon->first[i];
            // The reference must stay valid to the end of the loop body, so nothing else may be
            // added to outlines before then. Adding to points is fine because it is a separate
            // array.
            PathCollisionPoint& record = outlines->Grow(1)[0];
            record = {v.x, v.y, 0.0f, 0, 0, 0, 0};
            // Closing the previous edge must come before the mark test. With V1 and V2 both
            // marked, the points are V1, V2, V2, V3; in the other order a marked vertex would at
            // once be taken as the end of its own edge.
            if (pending) {
                points->Add(v.x);
                points->Add(v.y);
                pending = false;
            }
            if (v.flags & (COLLISION_EDGE_MARK_A | COLLISION_EDGE_MARK_B)) {
                if (v.flags & COLLISION_EDGE_MARK_A)
                    record.flags |= MARK_A_FLAGS;
                if (v.flags & COLLISION_EDGE_MARK_B)
                    record.flags |= MARK_B_FLAGS;
                record.pairId = mark++;
                points->Add(v.x);
                points->Add(v.y);
                pending = true;
            }
            // Added with OR so that a marked last vertex keeps its mark flags.
            if (i + 1 == polygon->count)
                record.flags |= PATH_POINT_END;
        }
    }
}

void PathAddZoneSources(Zones* zones, PathSources* sources) {
    if (!zones)
        return;
    // Every placement of the whole map from level 1 up with a circle: the server builds its
    // obstacle grid from the same list, so the checksum compares like with like.
    TArray<ZonePlacement> placed;
    ZonesGetPlacements(zones, PATH_ZONE_MIN_LEVEL, true, &placed);
    // Only the first two position components and the radius are kept, as the obstacles are flat
    // circles.
    for (const ZonePlacement& p : placed)
        sources->placements.Add({p.position[0], p.position[1], p.radius});
}
