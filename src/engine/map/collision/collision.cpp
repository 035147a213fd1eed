// The collision layer: the body's polygons and their conversion to path outlines.
#include "engine/map/collision/collapi.h"

#include "base/rtl/bytes.h"
#include "engine/map/path/pathapi.h"

namespace {

constexpr unsigned POLYGON_GROWTH = 64;
constexpr unsigned VERTEX_GROWTH = 21;
// Outline flags of a marked edge's start, by the vertex mark it carries.
constexpr uint32_t MARK_A_FLAGS = PATH_POINT_PORTAL | PATH_POINT_ONE_WAY;
constexpr uint32_t MARK_B_FLAGS = PATH_POINT_PORTAL | PATH_POINT_ONE_WAY_BACK;

bool ReadPolygons(const uint8_t* at, const uint8_t* end, uint32_t polygonCount,
                  MapCollision* collision) {
    uint32_t used = 0;
    for (uint32_t p = 0; p < polygonCount; ++p) {
        if (at >= end)
            return false;
        const uint32_t n = *at++;
        MapCollisionPolygon* polygon = new MapCollisionPolygon{n, collision->vertices.Ptr() + used};
        collision->polygons.Add(polygon);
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
    if (!data || bytes < COLLISION_HEADER_BYTES || LoadU32(data) != COLLISION_MAGIC ||
        data[4] != COLLISION_VERSION)
        return nullptr;
    const uint32_t polygonCount = LoadU16(data + 5);
    MapCollision* collision = CollisionCreate();
    collision->polygons.Reserve(polygonCount);
    collision->vertices.SetAlloc(LoadU16(data + 7));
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

void CollisionGetPathOutlines(const MapCollision* collision, TArray<PathCollisionPoint>* outlines,
                              TArray<float>* points) {
    if (!collision)
        return;
    uint16_t mark = COLLISION_FIRST_MARK;
    // Not reset between polygons: a marked last vertex takes the next polygon's first point.
    bool pending = false;
    for (const MapCollisionPolygon* polygon : collision->polygons) {
        for (uint32_t i = 0; i < polygon->count; ++i) {
            const MapCollisionVertex& v = polygon->first[i];
            PathCollisionPoint& record = outlines->Grow(1)[0];
            record = {v.x, v.y, 0.0f, 0, 0, 0, 0};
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
            if (i + 1 == polygon->count)
                record.flags |= PATH_POINT_END;
        }
    }
}
