// The sight layer: import and checks of the Sight chunk, and the line and swept-sphere queries
// that walk the 2-D tree and test each listed placement's solids once per query.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/map/mschunk.h"
#include "engine/map/sight/sightint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float PLANE_EPSILON = 1e-8f;

bool Fail(const char* what) {
    LogMsgA(2, "Sight: %s", what);
    return false;
}

bool Fits(uint64_t offset, uint64_t bytes, uint32_t size) {
    return offset + bytes <= size;
}

// A model's solids: u32 count, then the offsets, each solid's planes inside the area.
bool ModelIsValid(const TArray<uint8_t>& models, uint32_t offset) {
    if (!Fits(offset, 4, models.Count()))
        return false;
    const uint32_t solids = LoadU32(models.Ptr() + offset);
    if (!Fits(offset + 4ull, 4ull * solids, models.Count()))
        return false;
    for (uint32_t s = 0; s < solids; ++s) {
        const uint32_t at = LoadU32(models.Ptr() + offset + 4 + 4 * s);
        if (!Fits(at, SIGHT_SOLID_HEAD_BYTES, models.Count()))
            return false;
        const uint32_t planes = LoadU32(models.Ptr() + at + 4);
        if (!Fits(at + uint64_t(SIGHT_SOLID_HEAD_BYTES), uint64_t(planes) * SIGHT_PLANE_BYTES,
                  models.Count()))
            return false;
    }
    return true;
}

struct NodeVisit {
    uint32_t offset;
    uint32_t depth;
};

// Nodes from the root: each inside the area, after its parent (so no walk can loop), reached
// once, with both children or none, listing placements that exist.
bool NodesAreValid(const SightData& data) {
    const TArray<uint8_t>& nodes = data.nodes;
    const uint32_t placements = data.placements.Count() / SIGHT_PLACEMENT_BYTES;
    std::vector<bool> reached(nodes.Count(), false);
    std::vector<NodeVisit> stack = {{0, 0}};
    while (!stack.empty()) {
        const NodeVisit visit = stack.back();
        stack.pop_back();
        const uint32_t at = visit.offset;
        if (!Fits(at, SIGHT_NODE_BYTES, nodes.Count()) || reached[at] ||
            visit.depth > SIGHT_MAX_DEPTH)
            return false;
        reached[at] = true;
        const uint8_t* node = nodes.Ptr() + at;
        const uint32_t count = LoadU32(node + 12);
        if (!Fits(at + uint64_t(SIGHT_NODE_BYTES), 4ull * count, nodes.Count()))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (LoadU32(node + SIGHT_NODE_BYTES + 4 * i) >= placements)
                return false;
        const uint32_t child0 = LoadU32(node), child1 = LoadU32(node + 4);
        if (!child0 != !child1)
            return false;
        if (!child0)
            continue;
        if (child0 <= at || child1 <= at)
            return false;
        stack.push_back({child0, visit.depth + 1});
        stack.push_back({child1, visit.depth + 1});
    }
    return true;
}

} // namespace

bool SightValidate(const SightData& data) {
    if (data.placements.Count() % SIGHT_PLACEMENT_BYTES)
        return Fail("the placements are not whole records");
    // The sweep reach reads every placement's solids, with a tree or without one.
    for (uint32_t at = 0; at < data.placements.Count(); at += SIGHT_PLACEMENT_BYTES)
        if (!ModelIsValid(data.models, LoadU32(data.placements.Ptr() + at)))
            return Fail("a placement's model lies outside the model area");
    if (!data.nodes.Count())
        return true;
    if (!NodesAreValid(data))
        return Fail("the tree's nodes do not fit their area");
    return true;
}

Sight* SightCreate(const uint32_t guid[4], const float rect[4]) {
    Sight* sight = new Sight;
    std::copy(guid, guid + 4, sight->data.guid);
    std::copy(rect, rect + 4, sight->data.rect);
    return sight;
}

void SightDestroy(Sight* sight) {
    ASSERTMSG(sight, "sight");
    delete sight;
}

namespace {

bool ReadArea(const uint8_t** cursor, const uint8_t* end, uint32_t tag, TArray<uint8_t>* area) {
    uint32_t length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &length))
        return Fail("an area is missing");
    area->Append(*cursor, length);
    *cursor += length;
    return true;
}

bool ImportBody(Sight* sight, uint32_t bytes, const uint8_t* data) {
    if (bytes < SIGHT_HEAD_BYTES || LoadU32(data) != SIGHT_MAGIC ||
        LoadU32(data + 4) != SIGHT_VERSION)
        return Fail("wrong head");
    const uint8_t* cursor = data + SIGHT_HEAD_BYTES;
    const uint8_t* end = data + bytes;
    SightData& d = sight->data;
    if (!ReadArea(&cursor, end, SIGHT_TAG_NODES, &d.nodes) ||
        !ReadArea(&cursor, end, SIGHT_TAG_PLACEMENTS, &d.placements) ||
        !ReadArea(&cursor, end, SIGHT_TAG_MODELS, &d.models) || !SightValidate(d))
        return false;
    const uint32_t count = d.placements.Count() / SIGHT_PLACEMENT_BYTES;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = LoadU32(d.placements.Ptr() + i * SIGHT_PLACEMENT_BYTES + 52);
        if (key != SIGHT_NO_KEY)
            d.keyIndex.emplace(key, i);
    }
    sight->sweepReach = SightSweepReach(d);
    sight->stamps.SetCount(count);
    sight->states.SetCount(count);
    std::fill(sight->stamps.begin(), sight->stamps.end(), 0u);
    std::fill(sight->states.begin(), sight->states.end(), 0u);
    uint32_t length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, SIGHT_TAG_END, &length))
        return Fail("the end is missing");
    return true;
}

} // namespace

Sight* SightImport(const uint32_t guid[4], const float rect[4], uint32_t bytes,
                   const uint8_t* data) {
    if (!data || !bytes)
        return Fail("empty body"), nullptr;
    Sight* sight = SightCreate(guid, rect);
    if (!ImportBody(sight, bytes, data)) {
        SightDestroy(sight);
        return nullptr;
    }
    return sight;
}

bool SightSolidApplies(uint32_t flags, uint32_t kindMask, uint32_t state) {
    return (flags & kindMask & SIGHT_SOLID_KINDS) &&
           (!(flags & SIGHT_SOLID_STATE_1) || state == 1) &&
           (!(flags & SIGHT_SOLID_STATE_2) || state == 2);
}

// A swept sphere meets the solid whose planes are moved out by the radius. Leaving planes
// bound the crossing for the sphere as for the ray: without that bound a segment that spans the
// solid's extent on every plane would count as a hit however far beside the solid it runs.
bool SightSolidHit(const SightData& data, uint32_t solidOffset, const float a[3], const float b[3],
                   float radius, float* fraction) {
    const uint8_t* solid = data.models.Ptr() + solidOffset;
    const uint32_t planes = LoadU32(solid + 4);
    const float shift = radius > 0 ? radius : 0;
    float tin = -1, tout = 1;
    bool startOut = false, endOut = false;
    for (uint32_t p = 0; p < planes; ++p) {
        const uint8_t* plane = solid + SIGHT_SOLID_HEAD_BYTES + p * SIGHT_PLANE_BYTES;
        const float n[3] = {LoadF32(plane), LoadF32(plane + 4), LoadF32(plane + 8)};
        const float d = LoadF32(plane + 12) - shift;
        const float ds = n[0] * a[0] + n[1] * a[1] + n[2] * a[2] + d;
        const float de = n[0] * b[0] + n[1] * b[1] + n[2] * b[2] + d;
        if (ds > 0 && de > 0)
            return false;
        startOut |= ds > 0;
        endOut |= de > 0;
        if (ds < 0 && de < 0)
            continue;
        if (ds > de)
            tin = std::max(tin, (ds - PLANE_EPSILON) / (ds - de));
        else if (ds != de)
            tout = std::min(tout, (ds + PLANE_EPSILON) / (ds - de));
    }
    if (shift > 0 && !startOut) {
        *fraction = 0; // the sphere starts inside
        return true;
    }
    const bool hit = startOut && tin > -1 && (tin < tout || !endOut);
    if (hit)
        *fraction = std::max(tin, 0.0f);
    return hit;
}

void SightToModel(const SightData& data, uint32_t placement, const float from[3], const float to[3],
                  float a[3], float b[3]) {
    const uint8_t* rows = data.placements.Ptr() + placement * SIGHT_PLACEMENT_BYTES + 4;
    for (int r = 0; r < 3; ++r) {
        const uint8_t* row = rows + 16 * r;
        const float m[4] = {LoadF32(row), LoadF32(row + 4), LoadF32(row + 8), LoadF32(row + 12)};
        a[r] = m[0] * from[0] + m[1] * from[1] + m[2] * from[2] + m[3];
        b[r] = m[0] * to[0] + m[1] * to[1] + m[2] * to[2] + m[3];
    }
}

namespace {

struct Query {
    Sight* sight;
    const float* from;
    const float* to;
    uint32_t kindMask;
    float radius;
    float fraction;
};

void TestPlacement(Query* q, uint32_t index) {
    Sight* sight = q->sight;
    ASSERTMSG(index < sight->stamps.Count(), "index < m_count");
    if (sight->stamps[index] == sight->counter)
        return;
    sight->stamps[index] = sight->counter;
    const SightData& data = sight->data;
    float a[3], b[3];
    SightToModel(data, index, q->from, q->to, a, b);
    const uint32_t model = LoadU32(data.placements.Ptr() + index * SIGHT_PLACEMENT_BYTES);
    const uint32_t solids = LoadU32(data.models.Ptr() + model);
    for (uint32_t s = 0; s < solids; ++s) {
        const uint32_t at = LoadU32(data.models.Ptr() + model + 4 + 4 * s);
        if (!SightSolidApplies(LoadU32(data.models.Ptr() + at), q->kindMask, sight->states[index]))
            continue;
        float hit = 1;
        if (SightSolidHit(data, at, a, b, q->radius, &hit))
            q->fraction = std::min(q->fraction, hit);
    }
}

// Tests the node's placements; true when some placement so far blocks the segment.
bool TestNode(Query* q, uint32_t offset) {
    const uint8_t* node = q->sight->data.nodes.Ptr() + offset;
    const uint32_t count = LoadU32(node + 12);
    for (uint32_t i = 0; i < count; ++i)
        TestPlacement(q, LoadU32(node + SIGHT_NODE_BYTES + 4 * i));
    return q->fraction < 1;
}

uint32_t Child(const Query* q, uint32_t offset, uint32_t side) {
    return LoadU32(q->sight->data.nodes.Ptr() + offset + 4 * side);
}

float Split(const Query* q, uint32_t offset) {
    return LoadF32(q->sight->data.nodes.Ptr() + offset + 8);
}

// The segment's part from fraction ta to tb, with its ends a and b.
struct Part {
    float a[3], b[3];
    float ta, tb;
};

// Walks the part of the segment through the subtree; the nearer half first, and the farther
// only while no block nearer than the split has been found. Placements are always tested
// with the whole segment, so one listed on both sides of a split is judged over all of it.
bool RayWalk(Query* q, uint32_t offset, const Part& part, uint32_t axis) {
    bool blocked = TestNode(q, offset);
    const uint32_t child0 = Child(q, offset, 0), child1 = Child(q, offset, 1);
    if (!child0)
        return blocked;
    const float split = Split(q, offset);
    const float t = part.a[axis] - split, u = part.b[axis] - split;
    const uint32_t next = axis ^ 1;
    if (t > 0 && u > 0)
        return RayWalk(q, child1, part, next) || blocked;
    if (t <= 0 && u <= 0)
        return RayWalk(q, child0, part, next) || blocked;
    const float f = t / (t - u);
    Part nearPart = part, farPart = part;
    for (int i = 0; i < 3; ++i)
        nearPart.b[i] = farPart.a[i] = part.a[i] + f * (part.b[i] - part.a[i]);
    nearPart.tb = farPart.ta = part.ta + f * (part.tb - part.ta);
    const uint32_t nearChild = t < u ? child0 : child1, farChild = t < u ? child1 : child0;
    blocked |= RayWalk(q, nearChild, nearPart, next);
    if (blocked && q->fraction <= nearPart.tb)
        return true;
    return RayWalk(q, farChild, farPart, next) || blocked;
}

// The swept walk keeps the radius margin at every depth, so a placement beside the line but
// within the radius of it is always reached.
bool SweptWalk(Query* q, uint32_t offset, uint32_t axis) {
    bool blocked = TestNode(q, offset);
    const uint32_t child0 = Child(q, offset, 0), child1 = Child(q, offset, 1);
    if (!child0)
        return blocked;
    const float split = Split(q, offset);
    const float t = q->from[axis] - split, u = q->to[axis] - split;
    const float r = q->radius * q->sight->sweepReach;
    const uint32_t next = axis ^ 1;
    if (!(t > r && u > r))
        blocked |= SweptWalk(q, child0, next);
    if (!(t <= -r && u <= -r))
        blocked |= SweptWalk(q, child1, next);
    return blocked;
}

} // namespace

uint32_t SightQueryLine(Sight* sight, const float from[3], const float to[3], uint32_t kindMask,
                        float* fraction, float radius) {
    ASSERTMSG(sight, "sight");
    if (!sight->data.nodes.Count())
        return 0;
    if (++sight->counter == 0) {
        // A wrapped counter would meet stamps of long ago: start them afresh.
        std::fill(sight->stamps.begin(), sight->stamps.end(), 0u);
        sight->counter = 1;
    }
    Query q = {sight, from, to, kindMask ? kindMask : SIGHT_DEFAULT_KINDS, radius, 1};
    if (radius > 0) {
        SweptWalk(&q, 0, 0);
    } else {
        Part whole = {{from[0], from[1], from[2]}, {to[0], to[1], to[2]}, 0, 1};
        RayWalk(&q, 0, whole, 0);
    }
    *fraction = q.fraction;
    return q.fraction < 1 ? 1 : 0;
}

void SightSetPlacementState(Sight* sight, uint32_t key, uint32_t state) {
    ASSERTMSG(sight, "sight");
    auto found = sight->data.keyIndex.find(key);
    if (found == sight->data.keyIndex.end())
        return;
    ASSERTMSG(found->second < sight->states.Count(), "index < m_count");
    sight->states[found->second] = state;
}
