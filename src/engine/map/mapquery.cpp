// Altitude and normal queries of the current map: the outside path-finding library when the
// map has one loaded, else the terrain, and on a prop's plane the higher of the terrain and
// the prop's surface.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/tiled.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/props/propsmodel.h"
#include "engine/map/sight/sightapi.h"
#include "engine/map/terrain/trnapi.h"

#include <algorithm>

namespace {

// Up is negative z. A null normal is accepted, so callers can pass on an optional one untested.
void SetUp(float normal[3]) {
    if (normal) {
        normal[0] = normal[1] = 0;
        normal[2] = -1;
    }
}

// A point off the map is logged and moved one unit inside its nearest edge.
void ClampToMap(const Map* map, float* x, float* y, uint32_t plane) {
    const float* r = map->params.rect;
    if (*x >= r[0] && *x <= r[2] && *y >= r[1] && *y <= r[3])
        return;
    LogMsgA(2, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)",
            double(*x), double(*y), plane, double(r[0]), double(r[1]), double(r[2]), double(r[3]));
    // The margin shrinks to the side's length on a map narrower than one unit, and the max() below
    // keeps the bounds in order, which std::clamp requires. With a side from 0 to 1000, x = 1200
    // becomes 999; with one from 0 to 1.5 both bounds are 1.
    const float mx = std::min(1.0f, r[2] - r[0]), my = std::min(1.0f, r[3] - r[1]);
    *x = std::clamp(*x, r[0] + mx, std::max(r[0] + mx, r[2] - mx));
    *y = std::clamp(*y, r[1] + my, std::max(r[1] + my, r[3] - my));
}

// An inverted rectangle is refused; one that reaches exactly to the far edges of the samples, or
// has no extent, passes.
bool InSampleRect(const TerrainObject* terrain, const uint32_t rect[4]) {
    uint32_t samples[4];
    TerrainGetSampleRect(samples, terrain);
    return rect[0] <= rect[2] && rect[1] <= rect[3] && rect[2] <= samples[2] &&
           rect[3] <= samples[3];
}

} // namespace

bool MapQueryAltitude(const MapPos& pos, float radius, float* z, float normal[3]) {
    Map* map = MapGetCurrent();
    float ignored = 0;
    // The terrain and the library get a real place to write to even when the caller wants no
    // altitude.
    float* out = z ? z : &ignored;
    if (!map) {
        *out = 0;
        return false;
    }
    // The library's answer is final: the point is not clamped, the radius and plane are not used,
    // and the normal is straight up.
    if (PathEngineIsLoaded(map->pathEngine)) {
        SetUp(normal);
        return PathEngineQueryAltitude(map->pathEngine, pos.x, pos.y, out);
    }
    float x = pos.x, y = pos.y;
    ClampToMap(map, &x, &y, pos.plane);
    bool ok = map->terrain && TerrainQueryAltitude(map->terrain, {x, y, radius}, out, normal);
    if (!ok)
        *out = 0;
    // Plane 0 is the ground, so the terrain's altitude and normal are the whole answer.
    if (!pos.plane)
        return ok;
    SetUp(normal);
    // Without an altitude to fill in, the prop is not asked and the result is the terrain's.
    if (!z)
        return ok;
    // From here on a false result still leaves the terrain's altitude in `z`, so callers must look
    // at the return value.
    if (!map->path)
        return false;
    uint32_t propIndex = 0, propLayer = 0;
    PathGetProp(map->path, pos.plane, &propIndex, &propLayer);
    // The path data names props by index: one the props layer does not hold has no surface.
    if (propIndex == PATH_NO_PROP || !map->props || propIndex >= PropsGetCount(map->props))
        return false;
    // The prop is queried from the terrain's altitude. As z points down, the smaller value is the
    // higher surface: terrain at -10 and a prop at -50 give -50.
    const float at[3] = {x, y, *z};
    float propZ = 0;
    if (!PropsQueryAltitude(map->props, propIndex, propLayer, at, radius, &propZ))
        return false;
    *z = std::min(*z, propZ); // the higher surface
    return true;
}

// A failed query gives 0 even where MapQueryAltitude left the terrain's altitude in `z`, as for a
// plane whose prop has no surface.
float MapGetAltitude(const MapPos& pos, float radius) {
    float z = 0;
    return MapQueryAltitude(pos, radius, &z, nullptr) ? z : 0;
}

float MapGetTerrainAltitude(const float point[2], float radius) {
    Map* map = MapGetCurrent();
    float z = 0;
    // Cinematic and server positions reach here: ground that is not there is logged, not fatal.
    if (!map || !map->terrain ||
        !TerrainQueryAltitude(map->terrain, {point[0], point[1], radius}, &z, nullptr)) {
        LogMsgA(2, "MapGetTerrainAltitude() no ground at (%f,%f)", double(point[0]),
                double(point[1]));
        return 0;
    }
    return z;
}

void MapQueryNormal(const MapPos& pos, float radius, float normal[3]) {
    Map* map = MapGetCurrent();
    // The terrain's normal is used for plane 0 alone; other planes, like a missing map or terrain,
    // get straight up.
    if (pos.plane || !map || !map->terrain) {
        SetUp(normal);
        return;
    }
    TerrainQueryNormal(map->terrain, {pos.x, pos.y, radius}, normal);
}

// The cursor is written only on success, so the caller must not use it after false.
bool MapGetHeightCursor(TTiledCursor<float>* cursor, const uint32_t rect[4]) {
    Map* map = MapGetCurrent();
    if (!map || !map->terrain || !InSampleRect(map->terrain, rect))
        return false;
    *cursor = TerrainHeightCursorInit(map->terrain, rect);
    return true;
}

bool MapGetTileCursor(TTiledCursor<uint8_t>* cursor, const uint32_t rect[4]) {
    Map* map = MapGetCurrent();
    if (!map || !map->terrain || !InSampleRect(map->terrain, rect))
        return false;
    *cursor = TerrainTileCursorInit(map->terrain, rect);
    return true;
}

void MapGetElementSize(float size[2], uint32_t element) {
    ASSERTMSG(element < MAP_ELEMENTS, "element < MAP_ELEMENTS");
    TerrainGetElementSize(size, element);
}

void MapGetSampleRect(uint32_t rect[4]) {
    Map* map = MapGetCurrent();
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (map && map->terrain)
        TerrainGetSampleRect(rect, map->terrain);
}

bool MapGetVertexRect(const float worldRect[4], uint32_t alignment, uint32_t vertexRect[4],
                      uint32_t centre[2], uint32_t size[2]) {
    ASSERTMSG(vertexRect, "vertexRect");
    Map* map = MapGetCurrent();
    if (!map || !map->terrain) {
        // Only the vertex rectangle is cleared here; `centre` and `size` keep what the caller had
        // in them.
        vertexRect[0] = vertexRect[1] = vertexRect[2] = vertexRect[3] = 0;
        return false;
    }
    return TerrainGetVertexRect(map->terrain, worldRect, alignment, vertexRect, centre, size);
}

namespace {

// The mask keeps bits 2 to 5, so a kind is a multiple of 4 from 0 to 60.
constexpr uint32_t GROUND_KIND_MASK = 0x3C;
constexpr uint32_t GROUND_KIND_DEFAULT = 4;

// A prop model's ground kind from its file flags, the first that is set in this order.
uint32_t PropGroundKind(uint32_t fileFlags) {
    // The order of the rows decides when several flags are set: 0x110 matches 0x100 first and
    // gives 28, not 40.
    static constexpr uint32_t KINDS[3][2] = {{0x100, 28}, {0x10, 40}, {0x80, 12}};
    for (const auto& kind : KINDS)
        if (fileFlags & kind[0])
            return kind[1];
    return 0;
}

} // namespace

uint32_t MapGetGroundType(const MapPos& pos) {
    Map* map = MapGetCurrent();
    if (!map)
        return 0;
    if (pos.plane) {
        if (!map->path)
            return 0;
        uint32_t propIndex = 0, propLayer = 0;
        PathGetProp(map->path, pos.plane, &propIndex, &propLayer);
        // The index from the path data is checked against the props layer before it is used to
        // fetch a model.
        const bool held = map->props && propIndex < PropsGetCount(map->props);
        HandleRec* model = held ? PropsGetModel(map->props, propIndex) : nullptr;
        if (!model)
            return 0;
        const PropsModelOps& ops = PropsGetModelOps();
        const uint32_t kind = PropGroundKind(ops.getFileFlags(model));
        // The model handle is closed once its flags have been read; a return added between
        // fetching and closing would leave it open.
        ops.close(model);
        return kind;
    }
    const float point[2] = {pos.x, pos.y};
    uint32_t sample[2];
    if (!map->terrain || !TerrainWorldToSample(map->terrain, point, sample))
        return 0;
    // A tile value of 0x4B gives 8; 0x43 has none of the masked bits set and gets the default 4.
    const uint32_t kind = TerrainGetTileProp(map->terrain, sample[0], sample[1]) & GROUND_KIND_MASK;
    return kind ? kind : GROUND_KIND_DEFAULT;
}

bool MapIntersectTerrain(const float start[3], const float dir[3], float* distance) {
    Map* map = MapGetCurrent();
    return map && map->terrain && TerrainIntersectRay(map->terrain, start, dir, distance);
}

namespace {

constexpr float RAY_REACH = 25000.0f;

} // namespace

bool MapIntersectRay(const float start[3], const float dir[3], float hit[3], uint32_t* plane) {
    Map* map = MapGetCurrent();
    // This goes in as the farthest reach and comes out as the hit, and is shared by both tests. It
    // counts multiples of `dir`, so it is a distance only when `dir` has unit length.
    float t = RAY_REACH;
    bool found = false;
    *plane = 0;
    uint32_t propIndex = 0, layer = 0;
    // The layer is counted from 1 here and from 0 in the path data's lookup, hence the `layer -
    // 1`.
    if (map && map->props && PropsIntersectLayers(map->props, start, dir, &t, &propIndex, &layer)) {
        *plane = map->path ? PathGetMapIndex(map->path, propIndex, layer - 1) : 0;
        found = true;
    }
    // The terrain only takes a hit nearer than the prop's.
    if (map && map->terrain && TerrainIntersectRay(map->terrain, start, dir, &t)) {
        *plane = 0;
        found = true;
    }
    // On a miss the hit point is zeroed rather than set to the end of the ray, so the return value
    // tells a miss from a hit at the origin.
    for (int i = 0; i < 3; ++i)
        hit[i] = found ? start[i] + t * dir[i] : 0;
    return found;
}

bool MapIntersectProps(const float start[3], const float dir[3], float* distance,
                       uint32_t* propIndex) {
    Map* map = MapGetCurrent();
    *propIndex = 0;
    if (!map || !map->props)
        return false;
    // The caller sets `distance` to the farthest hit wanted. Each accepted hit lowers it for the
    // props that follow, so the last index stored belongs to the nearest one.
    bool found = false;
    const uint32_t count = PropsGetCount(map->props);
    for (uint32_t i = 0; i < count; ++i) {
        // The cheap cylinder first, on a copy, so only the exact model test lowers the distance.
        float bound = *distance;
        if (!PropsIntersectCylinder(map->props, i, start, dir, &bound))
            continue;
        if (PropsIntersectModel(map->props, i, start, dir, distance)) {
            *propIndex = i;
            found = true;
        }
    }
    return found;
}

uint32_t MapQueryTerrainLine(const float start[2], const float end[2],
                             TArray<float>* lineVertices) {
    Map* map = MapGetCurrent();
    if (!map || !map->terrain)
        return 0;
    // Vertices are appended to whatever the array holds, three floats apiece, and just the new
    // ones are counted: 9 more floats return 3.
    const uint32_t before = lineVertices->Count();
    TerrainQueryLine(map->terrain, start, end, lineVertices);
    return (lineVertices->Count() - before) / 3;
}

bool MapQueryLineOfSight(const float from[3], const float to[3], uint32_t kinds, float* fraction,
                         float radius) {
    // A line without length is never blocked, and `fraction` is left as it was.
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2])
        return false;
    Map* map = MapGetCurrent();
    if (!map)
        return false;
    const bool blocked =
        map->sight && SightQueryLine(map->sight, from, to, kinds, fraction, radius);
    // The ground takes over only when it is nearer: with a hit at 0.6, ground at 0.4 lowers the
    // fraction to 0.4, while ground at 0.8 leaves 0.6. The radius plays no part in the ground
    // test.
    float t = 0;
    if ((kinds & MAP_SIGHT_GROUND) && map->terrain &&
        TerrainIntersectSegment(map->terrain, from, to, &t) && (!blocked || t < *fraction)) {
        *fraction = t;
        return true;
    }
    return blocked;
}

bool MapLineTest(const MapPoint* from, const MapPoint* to, uint32_t flags, float* hitFraction,
                 float*) {
    // The points are copied into arrays for the query, which runs with radius 0; the unnamed last
    // parameter is neither read nor written.
    const float a[3] = {from->x, from->y, from->z}, b[3] = {to->x, to->y, to->z};
    return MapQueryLineOfSight(a, b, flags, hitFraction, 0);
}
