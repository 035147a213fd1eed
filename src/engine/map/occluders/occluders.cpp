// The occluders layer: the Occluders chunk's polygons and the two-pivot search tree over their
// centroids that finds those within the search radius of the camera.
#include "engine/map/occluders/occapi.h"

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/map/mapapi.h"
#include "engine/map/mschunk.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr unsigned OCCLUDER_CHUNK = 64;

struct Occluder {
    uint32_t id;
    uint32_t first; // in the layer's point array, x, y, z each
    uint32_t count;
    float centroid[3];
};

// A node of two pivots; each side's radius covers every centroid stored below it. Nodes live
// in one array and name their children by index (0: none, the root is node 0), so a long chain
// of occluders costs no stack to search or to free. The search reads only the nodes: the
// pivots' centroids are copied in, and each side keeps the square of its radius grown by the
// search radius, so no root is taken while searching.
struct Node {
    float centroid[2][3];
    float reachSq[2];
    uint32_t pivot[2] = {}; // occluder index + 1; 0: none
    uint32_t child[2] = {};
};

// What only the build reads: each side's radius.
struct NodeRadii {
    float radius[2] = {};
};

float DistanceSq(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// A subtree can hold a centroid within the search radius only when the pivot lies within its
// radius plus the search radius. The exact root, rounded up a little: an approximate one could
// prune a subtree holding an occluder in range.
float ReachSq(float radius) {
    const double reach = double(radius) + double(OCCLUDERS_SEARCH_RADIUS);
    return float(reach * reach * (1 + 1e-6));
}

} // namespace

struct Occluders {
    Occluders() { occluders.SetGrowChunk(OCCLUDER_CHUNK); }
    TArray<Occluder> occluders;
    std::vector<float> points;
    std::vector<Node> nodes = std::vector<Node>(1);
    std::vector<NodeRadii> radii = std::vector<NodeRadii>(1);
    std::vector<uint32_t> stack; // scratch of the search, kept from frame to frame
    bool dirty = true;
};

namespace {

constexpr int A = 0, B = 1;

void SetPivot(Node* node, int side, const Occluder& o, uint32_t index) {
    node->pivot[side] = index + 1;
    std::copy(o.centroid, o.centroid + 3, node->centroid[side]);
    node->reachSq[side] = ReachSq(0);
}

void Insert(Occluders* layer, const Occluder& o, uint32_t index) {
    std::vector<Node>& nodes = layer->nodes;
    uint32_t at = 0;
    for (;;) {
        Node& node = nodes[at];
        if (!node.pivot[A])
            return SetPivot(&node, A, o, index);
        if (!node.pivot[B])
            return SetPivot(&node, B, o, index);
        const float dA = DistanceSq(o.centroid, node.centroid[A]);
        const float dB = DistanceSq(o.centroid, node.centroid[B]);
        const int side = dB <= dA ? B : A;
        const float d = side == B ? dB : dA;
        float& radius = layer->radii[at].radius[side];
        if (radius * radius < d) {
            radius = std::sqrt(d);
            node.reachSq[side] = ReachSq(radius);
        }
        if (!node.child[side]) {
            node.child[side] = uint32_t(nodes.size());
            nodes.emplace_back(); // node is not used past here: the array may move
            layer->radii.emplace_back();
        }
        at = nodes[at].child[side];
    }
}

// Appends the points of every occluder near p, in the order they are met: a node's pivots,
// then side A's subtree, then side B's. The walk goes straight on into side A and keeps only
// the B sides waiting.
uint32_t Collect(Occluders* layer, const float p[3], TArray<float>* points) {
    const float rSq = OCCLUDERS_SEARCH_RADIUS * OCCLUDERS_SEARCH_RADIUS;
    const std::vector<Node>& nodes = layer->nodes;
    const float* all = layer->points.data();
    std::vector<uint32_t>& waiting = layer->stack;
    waiting.clear();
    uint32_t found = 0;
    for (uint32_t at = 0;;) {
        const Node& node = nodes[at];
        uint32_t next[2] = {};
        for (int side : {A, B}) {
            if (!node.pivot[side])
                continue;
            const float d2 = DistanceSq(p, node.centroid[side]);
            if (d2 <= rSq) {
                const Occluder& o = layer->occluders[node.pivot[side] - 1];
                points->Append(all + o.first, 3 * o.count);
                ++found;
            }
            if (node.child[side] && d2 <= node.reachSq[side])
                next[side] = node.child[side];
        }
        if (next[A] && next[B])
            waiting.push_back(next[B]);
        if (next[A] || next[B]) {
            at = next[A] ? next[A] : next[B];
            continue;
        }
        if (waiting.empty())
            return found;
        at = waiting.back();
        waiting.pop_back();
    }
}

void Rebuild(Occluders* layer) {
    layer->dirty = false;
    layer->nodes.assign(1, Node());
    layer->radii.assign(1, NodeRadii());
    for (uint32_t i = 0; i < layer->occluders.Count(); ++i)
        Insert(layer, layer->occluders[i], i);
}

bool Fail(const char* what) {
    LogMsgA(2, "Occluders: %s", what);
    return false;
}

bool ReadBody(Occluders* layer, uint32_t bytes, const uint8_t* data) {
    if (bytes < OCCLUDERS_HEAD_BYTES || LoadU32(data) != OCCLUDERS_MAGIC ||
        LoadU32(data + 4) != OCCLUDERS_VERSION)
        return Fail("wrong head");
    const uint8_t* at = data + OCCLUDERS_HEAD_BYTES;
    const uint8_t* end = data + bytes;
    if (!MsChunkRead(MAP_STAGE_STRIP, &at, end, OCCLUDERS_TAG_LIST, nullptr) || end - at < 2)
        return Fail("the list is missing");
    const uint32_t count = LoadU16(at);
    at += 2;
    layer->occluders.Reserve(layer->occluders.Count() + count);
    bool skipped = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (uint32_t(end - at) < OCCLUDERS_RECORD_HEAD_BYTES)
            return Fail("a record is cut short");
        const uint32_t n = at[0], id = LoadU32(at + 1);
        at += OCCLUDERS_RECORD_HEAD_BYTES;
        if (uint32_t(end - at) < n * 12u)
            return Fail("a record's points are cut short");
        // The culling reads four points per occluder: other counts would be read past or short.
        if (n != OCCLUDER_POINTS) {
            if (!skipped)
                LogMsgA(2, "Occluders: occluder %u has %u points, not %u: skipped", id, n,
                        OCCLUDER_POINTS);
            skipped = true;
            at += n * 12;
            continue;
        }
        float points[OCCLUDER_POINTS * 3];
        for (uint32_t j = 0; j < n * 3; ++j)
            points[j] = LoadF32(at + 4 * j);
        at += n * 12;
        OccludersAdd(layer, n, points, id);
    }
    if (!MsChunkRead(MAP_STAGE_STRIP, &at, end, OCCLUDERS_TAG_END, nullptr))
        return Fail("the end is missing");
    return true;
}

} // namespace

Occluders* OccludersCreate() {
    return new Occluders;
}

void OccludersDestroy(Occluders* occluders) {
    delete occluders;
}

Occluders* OccludersImport(uint32_t bytes, const uint8_t* data, const char16_t*) {
    if (!data)
        return Fail("empty body"), nullptr;
    Occluders* layer = OccludersCreate();
    if (!ReadBody(layer, bytes, data)) {
        OccludersDestroy(layer);
        return nullptr;
    }
    return layer;
}

uint32_t OccludersAdd(Occluders* occluders, uint32_t count, const float* points, uint32_t id) {
    Occluder o = {id, uint32_t(occluders->points.size()), count, {0, 0, 0}};
    occluders->points.insert(occluders->points.end(), points, points + 3 * count);
    for (uint32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            o.centroid[c] += points[3 * i + c];
    for (float& c : o.centroid)
        c = count ? c / float(count) : 0;
    occluders->dirty = true;
    return occluders->occluders.Add(o);
}

uint32_t OccludersGatherPolys(Occluders* occluders, const float eye[3], TArray<float>* points) {
    if (!occluders)
        return 0;
    if (occluders->dirty)
        Rebuild(occluders);
    return Collect(occluders, eye, points);
}

void OccludersShowRequest() {
    LogMsgA(0, "Occlusion plane rendering is only enabled for Dev. build versions.");
}
