// The collision layer: the body's polygons.
#include "engine/map/collision/collapi.h"

#include "base/rtl/bytes.h"

namespace {

constexpr unsigned POLYGON_GROWTH = 64;
constexpr unsigned VERTEX_GROWTH = 21;

// Walks the records with a local cursor while used counts the vertices handed out so far. A false
// return leaves the polygons built so far in the layer, and the caller must destroy it.
bool ReadPolygons(const uint8_t* at, const uint8_t* end, uint32_t polygonCount,
                  MapCollision* collision) {
    uint32_t used = 0;
    for (uint32_t p = 0; p < polygonCount; ++p) {
        if (at >= end)
            return false;
        const uint32_t n = *at++;
        MapCollisionPolygon* polygon = new MapCollisionPolygon{n, collision->vertices.Ptr() + used};
        // Added before any check can fail, so CollisionDestroy finds and frees it on the failure
        // path.
        collision->polygons.Add(polygon);
        // used never exceeds the array's count, so the subtraction cannot wrap. With 3 vertices
        // declared and 2 used, a polygon of 2 is refused.
        if (n > collision->vertices.Count() - used)
            return false;
        for (uint32_t v = 0; v < n; ++v) {
            if (size_t(end - at) < COLLISION_VERTEX_BYTES)
                return false;
            collision->vertices[used++] = {float(LoadI32(at)), float(LoadI32(at + 4)), at[8]};
            at += COLLISION_VERTEX_BYTES;
        }
    }
    return true;
}

} // namespace

MapCollision* CollisionCreate() {
    MapCollision* collision = new MapCollision;
    collision->polygons.SetGrowChunk(POLYGON_GROWTH);
    collision->vertices.SetGrowChunk(VERTEX_GROWTH);
    return collision;
}

MapCollision* CollisionCreateFromData(uint32_t bytes, const uint8_t* data, uint32_t parse) {
    if (!parse)
        return CollisionCreate();
    // The length test must come before the loads, which read the first five bytes.
    if (!data || bytes < COLLISION_HEADER_BYTES || LoadU32(data) != COLLISION_MAGIC ||
        data[4] != COLLISION_VERSION)
        return nullptr;
    const uint32_t polygonCount = LoadU16(data + 5);
    MapCollision* collision = CollisionCreate();
    collision->polygons.Reserve(polygonCount);
    collision->vertices.SetAlloc(LoadU16(data + 7));
    // The array needs its full count before ReadPolygons, which stores pointers into it and writes
    // by index.
    collision->vertices.SetCount(LoadU16(data + 7));
    if (ReadPolygons(data + COLLISION_HEADER_BYTES, data + bytes, polygonCount, collision))
        return collision;
    CollisionDestroy(collision);
    return nullptr;
}

void CollisionDestroy(MapCollision* collision) {
    if (!collision)
        return;
    for (MapCollisionPolygon* polygon : collision->polygons)
        delete polygon;
    delete collision;
}
