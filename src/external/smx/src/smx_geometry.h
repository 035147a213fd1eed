// Geometry occlusion: polygons in the world that dampen sounds heard through them. The
// system's GeometryMgr keeps its geometries in a spatial tree and each geometry keeps its
// polygons in another, in the geometry's own frame. A query walks a segment from the
// listener to a point through both trees and multiplies the openness of every polygon it
// crosses. Queries allocate nothing: inner tree nodes are records lent by the polygons and
// geometries themselves. Nothing in the library creates geometry yet, so the world is empty
// and every answer is 0; the trees and the polygon test work for whatever is added.
#pragma once

#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

// Node flags.
constexpr uint32_t SPATIAL_AXIS_MASK = 0x3;
constexpr uint32_t SPATIAL_ITEM = 0x04;
constexpr uint32_t SPATIAL_BOX_VALID = 0x08;
constexpr uint32_t SPATIAL_IN_CHAIN = 0x10;
constexpr uint32_t SPATIAL_FREE = 0x20;
constexpr uint32_t SPATIAL_INSERTED = 0x40;
constexpr uint32_t SPATIAL_POOLED = 0x400;

struct SpatialNode {
    float box[6] = {}; // min x, max x, min y, max y, min z, max z
    uint32_t flags = 0;
    uint32_t sizeKey = 0;    // power of two: an item's size, or an inner node's split level
    uint32_t centre[3] = {}; // on the tree's integer grid
    SpatialNode* parent = nullptr;
    SpatialNode* high = nullptr; // coordinate at or above the split
    SpatialNode* low = nullptr;
    SpatialNode* chain = nullptr; // the next item held at the same node
    void* owner = nullptr;        // the polygon or geometry of an item
};

// Called for each item a traversal reaches; false stops the traversal.
using SpatialCallback = bool (*)(SpatialNode* item, void* user);

class SpatialTree {
public:
    // clang-format off
    void   setWorld(const float origin[3], float size);  // the grid: 1 ÷ size per unit
    void   insert(SpatialNode* item);
    void   remove(SpatialNode* item);
    void   update(SpatialNode* item);
    void   getBounds(float box[6]) const;                // all zero for an empty tree
    void   lendNode(SpatialNode* node);                  // an inner node record for later splits
    // Items whose boxes the segment may cross; true when the walk ran to the end.
    bool   traverse(const float from[3], const float to[3], SpatialCallback callback, void* user) const;
    SpatialNode* root() const { return m_root; }
    // clang-format on

private:
    void keyOf(SpatialNode* item) const;
    void insertFrom(SpatialNode* item, SpatialNode* start);
    void split(SpatialNode* node, SpatialNode* item, int axis, uint32_t bit);
    void chainAt(SpatialNode* node, SpatialNode* item);
    void reinsertChain(SpatialNode* head, SpatialNode* start);
    void refresh(SpatialNode* node);
    void replace(SpatialNode* old, SpatialNode* with);
    SpatialNode* takeFree();
    static bool walk(const SpatialNode* node, float from[3], float to[3], SpatialCallback callback,
                     void* user);

    SpatialNode* m_root = nullptr;
    float m_origin[3] = {};
    float m_scale = 1.0f / 65536.0f;
    SpatialNode* m_free = nullptr;
};

struct GeometryPolygon {
    SpatialNode node;  // its place in the geometry's tree
    SpatialNode spare; // lent to the tree as an inner node
    float planeDistance = 0;
    float normal[3] = {};
    float directOcclusion = 0, reverbOcclusion = 0;
    uint16_t vertexCount = 0;
    uint32_t flags = 0; // 1 double-sided, 2 degenerate
    bool lent = false;
    LinkedListNode changed;    // in its geometry's list of polygons changed since the rebuild
    float* vertices = nullptr; // x, y, z each
};

constexpr uint32_t POLYGON_DOUBLE_SIDED = 0x1;
constexpr uint32_t POLYGON_DEGENERATE = 0x2;

class GeometryMgr;

class Geometry {
public:
    Geometry();

    // clang-format off
    void   rebuild();  // changed polygons into the tree, then the world entry
    void   markDirty();
    // clang-format on

    GeometryMgr* m_manager = nullptr;
    LinkedListNode m_changedPolygons;
    float m_localBox[6] = {};
    bool m_active = true;
    float m_position[3] = {};
    float m_matrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    float m_inverse[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    SpatialNode m_worldEntry;
    SpatialNode m_worldSpare;
    SpatialTree m_polygons;
    bool m_dirty = false;
    bool m_lent = false;
    LinkedListNode m_dirtyLink;
};

class GeometryMgr {
public:
    GeometryMgr();

    // clang-format off
    // Occlusion of the direct and reverberant paths from the listener to the point (0..1).
    Result getOcclusion(const float listener[3], const float source[3], float* direct, float* reverb);
    void   flushDirty();
    // Nothing in the library makes geometry yet; these are what such operations call.
    void   addGeometry(Geometry* geometry);                       // joins the world, made on first use
    void   addPolygon(Geometry* geometry, GeometryPolygon* polygon); // rebuilt with the next query
    // clang-format on

    bool m_changed = true;
    SpatialTree* m_world = nullptr; // none until geometry exists
    SpatialTree m_worldTree;
    uint32_t m_worldSize = 0;
    LinkedListNode m_dirty;
};

// Polygon setup shared by the rebuild: Newell's normal over the fan from vertex 0, the
// plane distance and the degenerate flag.
void GeometryPolygonPlane(GeometryPolygon* polygon);

} // namespace Smx
