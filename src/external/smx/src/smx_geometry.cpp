/*
 * Measures how far polygons dampen sound between two points. Edits are only queued: changed
 * polygons wait in their geometry's list and changed geometries in the manager's, until
 * getOcclusion flushes them and rebuild updates the polygon tree, then the geometry's entry in the
 * world tree. The query walks the world tree; each geometry it reaches walks its own polygon tree
 * with the same context, which gathers the openness. Integer keys decide a node's place in a tree,
 * while float boxes decide what a walk visits.
 */
#include "external/smx/src/smx_geometry.h"

#include <algorithm>
#include <cmath>

namespace Smx {

namespace {

constexpr double GRID_ONE = 1073741824.0; // 2^30: the grid's unit and its middle
constexpr float STOP_LEVEL = 0.05f;       // both paths below this: the way is blocked

// 12 (binary 1100) gives 8, and zero stays zero. Applied to the XOR of two coordinates, this is
// the coarsest grid level at which they differ.
uint32_t HighBit(uint32_t value) {
    if (!value)
        return 0;
    uint32_t bit = 1;
    while (value >>= 1)
        bit <<= 1;
    return bit;
}

void UnionBox(float into[6], const float box[6], bool* any) {
    if (!*any) {
        std::copy(box, box + 6, into);
        *any = true;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        into[2 * a] = std::min(into[2 * a], box[2 * a]);
        into[2 * a + 1] = std::max(into[2 * a + 1], box[2 * a + 1]);
    }
}

// The box of a node with the items chained at it.
void NodeExtent(const SpatialNode* node, float box[6], bool* any) {
    // An item's own box leaves out the items chained behind it; without merging them a walk could
    // clip them away with the parent.
    UnionBox(box, node->box, any);
    for (const SpatialNode* c = node->chain; c; c = c->chain)
        UnionBox(box, c->box, any);
}

// Clips the segment to the box axis by axis; false when it misses.
bool Clip(const float box[6], float from[3], float to[3]) {
    for (int a = 0; a < 3; ++a) {
        for (int face = 0; face < 2; ++face) {
            const float limit = box[2 * a + face];
            const bool fromOut = face ? from[a] > limit : from[a] < limit;
            const bool toOut = face ? to[a] > limit : to[a] < limit;
            if (fromOut && toOut)
                return false;
            if (!fromOut && !toOut)
                continue;
            // Exactly one end is outside here, so the divisor is not zero. With limits 0 and 1 and
            // a segment from -1 to 3, t = 1/4 moves from to 0, then t = 1/3 moves to to 1.
            const float t = (limit - from[a]) / (to[a] - from[a]);
            float* moved = fromOut ? from : to;
            float point[3];
            for (int k = 0; k < 3; ++k)
                point[k] = from[k] + t * (to[k] - from[k]);
            point[a] = limit;
            std::copy(point, point + 3, moved);
        }
    }
    return true;
}

// Shared by both walks. The local ends are overwritten for each geometry visited, while direct and
// reverb carry the remaining openness from one geometry to the next.
struct QueryContext {
    float from[3], to[3];
    float localFrom[3], localTo[3];
    float direct = 1.0f, reverb = 1.0f;
};

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Tests the whole, unclipped segment against one polygon. The edge test needs a convex polygon
// whose corners run counter-clockwise seen from the side its normal points to; a crossing exactly
// on an edge counts as inside.
bool PolygonVisit(SpatialNode* item, void* user) {
    auto* context = static_cast<QueryContext*>(user);
    const auto* polygon = static_cast<const GeometryPolygon*>(item->owner);
    const float* from = context->localFrom;
    const float* to = context->localTo;
    const float d1 = Dot(polygon->normal, from) - polygon->planeDistance;
    const float d2 = Dot(polygon->normal, to) - polygon->planeDistance;
    // A hit needs the ends strictly on opposite sides, from behind to the front, or either way
    // when double-sided. An end on the plane never counts, which also keeps d1 - d2 from being
    // zero below.
    if ((d1 >= 0 && d2 >= 0) || (d1 > 0 && !(polygon->flags & POLYGON_DOUBLE_SIDED)) ||
        (d1 <= 0 && d2 <= 0))
        return true;
    const float t = d1 / (d1 - d2);
    float p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = from[k] + t * (to[k] - from[k]);
    const float* v = polygon->vertices;
    for (uint32_t i = 0; i < polygon->vertexCount; ++i) {
        const float* a = v + 3 * i;
        const float* b = v + 3 * ((i + 1) % polygon->vertexCount);
        const float edge[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float* n = polygon->normal;
        const float outward[3] = {edge[1] * n[2] - edge[2] * n[1], edge[2] * n[0] - edge[0] * n[2],
                                  edge[0] * n[1] - edge[1] * n[0]};
        const float rel[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
        if (Dot(rel, outward) > 0)
            return true;
    }
    context->direct *= 1.0f - polygon->directOcclusion;
    context->reverb *= 1.0f - polygon->reverbOcclusion;
    // With occlusions between 0 and 1 the openness can only fall further, so the walk ends once
    // both paths are nearly shut.
    return !(context->direct < STOP_LEVEL && context->reverb < STOP_LEVEL);
}

void ToLocal(const Geometry* geometry, const float point[3], float out[3]) {
    const float rel[3] = {point[0] - geometry->m_position[0], point[1] - geometry->m_position[1],
                          point[2] - geometry->m_position[2]};
    for (int r = 0; r < 3; ++r)
        out[r] = geometry->m_inverse[r][0] * rel[0] + geometry->m_inverse[r][1] * rel[1] +
                 geometry->m_inverse[r][2] * rel[2];
}

// Nests the polygon walk in the world walk. Passing its result on lets a blocked path stop both.
bool GeometryVisit(SpatialNode* item, void* user) {
    auto* context = static_cast<QueryContext*>(user);
    const auto* geometry = static_cast<const Geometry*>(item->owner);
    ToLocal(geometry, context->from, context->localFrom);
    ToLocal(geometry, context->to, context->localTo);
    return geometry->m_polygons.traverse(context->localFrom, context->localTo, PolygonVisit,
                                         context);
}

} // namespace

// Keys already stored are not recomputed, so this belongs before the first insert. A size of zero
// or less gives a scale of 1.
void SpatialTree::setWorld(const float origin[3], float size) {
    std::copy(origin, origin + 3, m_origin);
    m_scale = size > 0 ? 1.0f / size : 1.0f;
}

// Derives the keys from the float box. With size 1000 and origin 0, a centre of 500 becomes 0.5 *
// 2^30 + 2^30 = 1610612736. Centres more than one size from the origin are clamped to the grid's
// edge; queries still find them, because walks test the float boxes.
void SpatialTree::keyOf(SpatialNode* item) const {
    float extent = 0;
    for (int a = 0; a < 3; ++a) {
        const double centre = (double(item->box[2 * a]) + double(item->box[2 * a + 1])) * 0.5;
        const double grid = std::round((centre - m_origin[a]) * m_scale * GRID_ONE + GRID_ONE);
        item->centre[a] = uint32_t(std::clamp(grid, 0.0, 2.0 * GRID_ONE - 1.0));
        extent = std::max(extent, item->box[2 * a + 1] - item->box[2 * a]);
    }
    const double size = std::round(double(extent) * m_scale * GRID_ONE);
    item->sizeKey = HighBit(uint32_t(std::clamp(size, 0.0, 2.0 * GRID_ONE)));
}

// Wipes the record and pushes it on a free list linked through high. Any later split may take it,
// not just one for the lender's item, so it must outlive the tree's use and not be lent twice.
void SpatialTree::lendNode(SpatialNode* node) {
    *node = SpatialNode();
    node->flags = SPATIAL_FREE | SPATIAL_POOLED;
    node->high = m_free;
    m_free = node;
}

SpatialNode* SpatialTree::takeFree() {
    SpatialNode* node = m_free;
    if (node) {
        m_free = node->high;
        node->high = nullptr;
        node->flags &= ~SPATIAL_FREE;
    }
    return node;
}

void SpatialTree::replace(SpatialNode* old, SpatialNode* with) {
    SpatialNode* parent = old->parent;
    with->parent = parent;
    if (!parent)
        m_root = with;
    else if (parent->high == old)
        parent->high = with;
    else
        parent->low = with;
}

// Recomputes the boxes from node up to the root. Every change to a child or chain needs this,
// since a walk skips a subtree whose box the segment misses. A null node does nothing.
void SpatialTree::refresh(SpatialNode* node) {
    for (; node; node = node->parent) {
        if (node->flags & SPATIAL_ITEM)
            continue;
        float box[6] = {};
        bool any = false;
        for (const SpatialNode* child : {node->high, node->low})
            if (child) {
                if (child->flags & SPATIAL_ITEM)
                    NodeExtent(child, box, &any);
                else
                    UnionBox(box, child->box, &any);
            }
        for (const SpatialNode* c = node->chain; c; c = c->chain)
            UnionBox(box, c->box, &any);
        std::copy(box, box + 6, node->box);
        node->flags |= SPATIAL_BOX_VALID;
    }
}

// Keeps the chain sorted by rising size key. The holder becomes the item's parent, and the flag
// tells remove to search that holder's chain.
void SpatialTree::chainAt(SpatialNode* node, SpatialNode* item) {
    SpatialNode** link = &node->chain;
    while (*link && (*link)->sizeKey <= item->sizeKey)
        link = &(*link)->chain;
    item->chain = *link;
    *link = item;
    item->parent = node;
    item->flags |= SPATIAL_IN_CHAIN;
}

void SpatialTree::reinsertChain(SpatialNode* head, SpatialNode* start) {
    while (head) {
        SpatialNode* next = head->chain;
        head->chain = nullptr;
        head->parent = nullptr;
        head->flags &= ~(SPATIAL_IN_CHAIN | SPATIAL_INSERTED);
        head->flags |= SPATIAL_INSERTED;
        insertFrom(head, start);
        head = next;
    }
}

// Puts an inner node in node's place with node and item on either side. Its centre is the
// threshold: for bit 4 and an item coordinate of 11 (1011), the higher bits give 8 and setting bit
// 4 gives 12, so item goes low and node, which has that bit, goes high.
void SpatialTree::split(SpatialNode* node, SpatialNode* item, int axis, uint32_t bit) {
    SpatialNode* inner = takeFree();
    if (!inner) {
        // No record to lend: holding the item at the node keeps every query correct.
        chainAt(node, item);
        refresh(node->flags & SPATIAL_ITEM ? node->parent : node);
        return;
    }
    inner->flags = uint32_t(axis);
    inner->sizeKey = bit;
    inner->chain = nullptr;
    inner->owner = nullptr;
    for (int a = 0; a < 3; ++a) {
        // Levels run x, y, z within one bit before the next lower bit. Axes before this one are
        // already divided at bit, so their middle lies one bit lower.
        const uint32_t s = a >= axis ? bit : bit >> 1;
        inner->centre[a] = (item->centre[a] & (0u - s)) | s;
    }
    const bool itemHigh = (item->centre[axis] & bit) != 0;
    inner->high = itemHigh ? item : node;
    inner->low = itemHigh ? node : item;
    replace(node, inner);
    node->parent = inner;
    item->parent = inner;
    // Items chained at node may be large enough to belong at the new level, so they are detached
    // and sent down again from above it.
    SpatialNode* chain = node->chain;
    node->chain = nullptr;
    refresh(inner);
    reinsertChain(chain, inner->parent);
}

// Descends until a grid bit separates the item, which splits it off, or until none can, which
// chains it. A separating bit must exceed the size key, or the item could reach across the divide.
// A null start means the root.
void SpatialTree::insertFrom(SpatialNode* item, SpatialNode* start) {
    if (!m_root) {
        m_root = item;
        item->parent = nullptr;
        return;
    }
    SpatialNode* node = start ? start : m_root;
    for (;;) {
        int axis = -1;
        uint32_t best = 0;
        if (node->flags & SPATIAL_ITEM) {
            for (int a = 0; a < 3; ++a) {
                const uint32_t b = HighBit(item->centre[a] ^ node->centre[a]);
                // Coordinates 12 (1100) and 5 (0101) differ first at bit 8, so size keys 2 and 1
                // allow a split there, while a key of 8 on either does not. On equal bits the
                // earlier axis wins, matching the level order.
                if (b > item->sizeKey && b > node->sizeKey && b > best) {
                    best = b;
                    axis = a;
                }
            }
            if (axis >= 0) {
                split(node, item, axis, best);
                return;
            }
            chainAt(node, item);
            refresh(node->parent);
            return;
        }
        const int nodeAxis = int(node->flags & SPATIAL_AXIS_MASK);
        for (int a = 0; a < 3; ++a) {
            // Bits below the node's level say nothing about its cell and are masked off. At the
            // same bit only an earlier axis counts, because that division lies above this node; a
            // difference on nodeAxis itself just picks the child below.
            const uint32_t b = HighBit((item->centre[a] ^ node->centre[a]) & (0u - node->sizeKey));
            const bool above = b > node->sizeKey || (b == node->sizeKey && a < nodeAxis);
            if (b > item->sizeKey && above && b > best) {
                best = b;
                axis = a;
            }
        }
        if (axis >= 0) {
            split(node, item, axis, best);
            return;
        }
        // An item as large as this level may reach into both halves, so it is held here.
        if (item->sizeKey >= node->sizeKey) {
            chainAt(node, item);
            refresh(node);
            return;
        }
        SpatialNode* next =
            item->centre[nodeAxis] >= node->centre[nodeAxis] ? node->high : node->low;
        if (!next) {
            chainAt(node, item);
            refresh(node);
            return;
        }
        node = next;
    }
}

void SpatialTree::insert(SpatialNode* item) {
    if (!item || (item->flags & SPATIAL_INSERTED))
        return;
    item->flags |= SPATIAL_INSERTED | SPATIAL_ITEM | SPATIAL_BOX_VALID;
    item->flags &= ~SPATIAL_IN_CHAIN;
    item->high = item->low = item->chain = nullptr;
    keyOf(item);
    insertFrom(item, nullptr);
}

// A chained item is just unlinked. Removing a child leaves its parent with one branch, so the
// sibling moves up and the parent's record returns to the free list, after its links have been
// read. Items chained at either are inserted again from the root.
void SpatialTree::remove(SpatialNode* item) {
    if (!item || !(item->flags & SPATIAL_INSERTED))
        return;
    SpatialNode* parent = item->parent;
    if (item->flags & SPATIAL_IN_CHAIN) {
        SpatialNode** link = &parent->chain;
        while (*link && *link != item)
            link = &(*link)->chain;
        if (*link)
            *link = item->chain;
        item->chain = nullptr;
        item->parent = nullptr;
        item->flags &= ~(SPATIAL_IN_CHAIN | SPATIAL_INSERTED);
        refresh(parent->flags & SPATIAL_ITEM ? parent->parent : parent);
        return;
    }
    SpatialNode* chain = item->chain;
    item->chain = nullptr;
    item->flags &= ~SPATIAL_INSERTED;
    if (!parent) {
        m_root = nullptr;
    } else {
        SpatialNode* sibling = parent->high == item ? parent->low : parent->high;
        SpatialNode* grand = parent->parent;
        SpatialNode* parentChain = parent->chain;
        parent->chain = nullptr;
        if (sibling)
            replace(parent, sibling);
        else if (!grand)
            m_root = nullptr;
        lendNode(parent);
        refresh(grand);
        reinsertChain(parentChain, nullptr);
    }
    item->parent = nullptr;
    reinsertChain(chain, nullptr);
}

// Call after changing the box. When the size key and the centre bits from that key upwards are
// unchanged, the item keeps its place and only the boxes above it are recomputed; otherwise it is
// removed and inserted anew.
void SpatialTree::update(SpatialNode* item) {
    if (!item || !(item->flags & SPATIAL_INSERTED)) {
        insert(item);
        return;
    }
    SpatialNode probe = *item;
    keyOf(&probe);
    bool same = probe.sizeKey == item->sizeKey;
    for (int a = 0; a < 3 && same; ++a)
        same = (probe.centre[a] & (0u - item->sizeKey)) == (item->centre[a] & (0u - item->sizeKey));
    if (same) {
        SpatialNode* holder = item->parent;
        refresh(holder && (holder->flags & SPATIAL_ITEM) ? holder->parent : holder);
        return;
    }
    remove(item);
    insert(item);
}

void SpatialTree::getBounds(float box[6]) const {
    std::fill(box, box + 6, 0.0f);
    if (!m_root)
        return;
    bool any = false;
    NodeExtent(m_root, box, &any);
}

// Clips from and to in place, hence the copies for each child. Chained items are reported before
// the box test because an item node's box does not cover them.
bool SpatialTree::walk(const SpatialNode* node, float from[3], float to[3],
                       SpatialCallback callback, void* user) {
    for (SpatialNode* c = node->chain; c; c = c->chain)
        if (!callback(c, user))
            return false;
    if (!Clip(node->box, from, to))
        return true;
    if (node->flags & SPATIAL_ITEM)
        return callback(const_cast<SpatialNode*>(node), user);
    for (const SpatialNode* child : {node->high, node->low}) {
        if (!child)
            continue;
        float a[3] = {from[0], from[1], from[2]}, b[3] = {to[0], to[1], to[2]};
        if (!walk(child, a, b, callback, user))
            return false;
    }
    return true;
}

bool SpatialTree::traverse(const float from[3], const float to[3], SpatialCallback callback,
                           void* user) const {
    if (!m_root)
        return true;
    float a[3] = {from[0], from[1], from[2]}, b[3] = {to[0], to[1], to[2]};
    return walk(m_root, a, b, callback, user);
}

// For a flat polygon the summed cross products are twice the area long. Fewer than three corners
// or no area gives zero, which sets the flag and leaves the old normal in place.
void GeometryPolygonPlane(GeometryPolygon* polygon) {
    const float* v = polygon->vertices;
    float n[3] = {};
    for (uint32_t i = 1; i + 1 < polygon->vertexCount; ++i) {
        const float a[3] = {v[3 * i] - v[0], v[3 * i + 1] - v[1], v[3 * i + 2] - v[2]};
        const float b[3] = {v[3 * i + 3] - v[0], v[3 * i + 4] - v[1], v[3 * i + 5] - v[2]};
        n[0] += a[1] * b[2] - a[2] * b[1];
        n[1] += a[2] * b[0] - a[0] * b[2];
        n[2] += a[0] * b[1] - a[1] * b[0];
    }
    const float length = std::sqrt(Dot(n, n));
    if (length > 0) {
        for (int k = 0; k < 3; ++k)
            polygon->normal[k] = n[k] / length;
        polygon->flags &= ~POLYGON_DEGENERATE;
    } else {
        polygon->flags |= POLYGON_DEGENERATE;
    }
    polygon->planeDistance = polygon->vertexCount ? Dot(polygon->normal, v) : 0.0f;
}

Geometry::Geometry() {
    m_worldEntry.owner = this;
    m_dirtyLink.owner = this;
}

// The flag prevents linking the node twice. Without a manager nothing is queued; addGeometry calls
// this again once it has set one.
void Geometry::markDirty() {
    if (m_dirty || !m_manager)
        return;
    m_dirty = true;
    m_dirtyLink.addBefore(&m_manager->m_dirty);
}

// Changes to the position, matrix or m_active also need markDirty: the world entry is updated only
// here, while queries read the position and inverse directly.
void Geometry::rebuild() {
    while (!m_changedPolygons.isEmpty()) {
        auto* polygon = static_cast<GeometryPolygon*>(m_changedPolygons.next->owner);
        polygon->changed.removeNode();
        GeometryPolygonPlane(polygon);
        // One record per polygon is enough, as n items need at most n - 1 inner nodes. Lending it
        // again would wipe a record that may be in use.
        if (!polygon->lent) {
            m_polygons.lendNode(&polygon->spare);
            polygon->lent = true;
        }
        SpatialNode& node = polygon->node;
        node.owner = polygon;
        float box[6] = {};
        bool any = false;
        for (uint32_t i = 0; i < polygon->vertexCount; ++i) {
            const float* p = polygon->vertices + 3 * i;
            const float point[6] = {p[0], p[0], p[1], p[1], p[2], p[2]};
            UnionBox(box, point, &any);
        }
        // A polygon aligned with an axis has a box without thickness. Growing each face by 1 % of
        // the largest side gives a 2 x 2 square at y = 0 a y range of -0.02 to 0.02.
        const float largest = std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
        for (int a = 0; a < 3; ++a) {
            box[2 * a] -= 0.01f * largest;
            box[2 * a + 1] += 0.01f * largest;
        }
        std::copy(box, box + 6, node.box);
        if (polygon->flags & POLYGON_DEGENERATE)
            m_polygons.remove(&node);
        else
            m_polygons.update(&node);
    }
    m_polygons.getBounds(m_localBox);
    float centre[3], half[3];
    for (int a = 0; a < 3; ++a) {
        centre[a] = (m_localBox[2 * a] + m_localBox[2 * a + 1]) * 0.5f;
        half[a] = (m_localBox[2 * a + 1] - m_localBox[2 * a]) * 0.5f;
    }
    // Absolute matrix entries give the box around the rotated box: half sizes of 1 and 1 turned by
    // 45 degrees become 0.707 + 0.707 = 1.414.
    for (int r = 0; r < 3; ++r) {
        const float c = m_matrix[r][0] * centre[0] + m_matrix[r][1] * centre[1] +
                        m_matrix[r][2] * centre[2] + m_position[r];
        const float h = std::fabs(m_matrix[r][0]) * half[0] + std::fabs(m_matrix[r][1]) * half[1] +
                        std::fabs(m_matrix[r][2]) * half[2];
        m_worldEntry.box[2 * r] = c - h;
        m_worldEntry.box[2 * r + 1] = c + h;
    }
    if (!m_manager || !m_manager->m_world)
        return;
    if (!m_lent) {
        m_manager->m_world->lendNode(&m_worldSpare);
        m_lent = true;
    }
    if (m_active)
        m_manager->m_world->update(&m_worldEntry);
    else
        m_manager->m_world->remove(&m_worldEntry);
}

GeometryMgr::GeometryMgr() = default;

// The first geometry fixes the world tree's grid; a later m_worldSize reaches only the polygon
// trees of geometries added afterwards. Polygons queued before this call are picked up through
// markDirty.
void GeometryMgr::addGeometry(Geometry* geometry) {
    constexpr float DEFAULT_WORLD = 1000.0f; // grid units per world size when none is set
    const float origin[3] = {};
    const float size = m_worldSize ? float(m_worldSize) : DEFAULT_WORLD;
    if (!m_world) {
        m_world = &m_worldTree;
        m_worldTree.setWorld(origin, size);
    }
    geometry->m_manager = this;
    geometry->m_polygons.setWorld(origin, size);
    geometry->markDirty();
    m_changed = true;
}

// Also serves a polygon that was edited; unlinking first keeps it from being queued twice. The
// polygon and its vertices are used in place, so they must stay valid.
void GeometryMgr::addPolygon(Geometry* geometry, GeometryPolygon* polygon) {
    polygon->changed.owner = polygon;
    polygon->changed.removeNode();
    polygon->changed.addBefore(&geometry->m_changedPolygons);
    geometry->markDirty();
    m_changed = true;
}

void GeometryMgr::flushDirty() {
    while (!m_dirty.isEmpty()) {
        auto* geometry = static_cast<Geometry*>(m_dirty.next->owner);
        geometry->m_dirtyLink.removeNode();
        geometry->m_dirty = false;
        geometry->rebuild();
    }
}

// Pending edits are applied before the walk. A null argument leaves the outputs untouched. The
// result is 1 minus the openness left, hence 0 when nothing is crossed.
Result GeometryMgr::getOcclusion(const float listener[3], const float source[3], float* direct,
                                 float* reverb) {
    if (!listener || !source || !direct || !reverb)
        return ResultInvalidParam;
    flushDirty();
    QueryContext context;
    std::copy(listener, listener + 3, context.from);
    std::copy(source, source + 3, context.to);
    if (m_world && m_world->root())
        m_world->traverse(context.from, context.to, GeometryVisit, &context);
    *direct = 1.0f - context.direct;
    *reverb = 1.0f - context.reverb;
    return ResultOk;
}

} // namespace Smx
