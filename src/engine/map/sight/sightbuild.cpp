// The sight tree build of a map's expansion: every solid placement of the props and zones, its
// model's convex solids read from the collision data, its footprint on the map plane from the
// solids' vertices, a 2-D tree over the map rectangle, and the three areas of the Sight chunk.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mschunk.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/props/propsmodel.h"
#include "engine/map/sight/sightint.h"
#include "engine/map/zones/zonesapi.h"

#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t LEAF_PLACEMENTS = 4;   // a leaf splits when one more than this arrives
constexpr float SPLIT_AREA_SHARE = 0.25f; // larger footprints stay at the node
// A rotation with uniform scale s has determinant s cubed, so a scale of 0.002 gives 8e-9 and
// counts as not invertible.
constexpr float INVERTIBLE = 1e-8f;
// Model files say how many planes a solid has; its vertices cost the cube of that.
constexpr uint32_t MAX_SOLID_PLANES = 64;
constexpr uint32_t ZONE_MIN_LEVEL = 1;

struct Solid {
    uint32_t flags;
    std::vector<SightPlane> planes;
};

// One entry serves every placement whose name folds to the same key. The vertices are in model
// space and serve only the footprints, while the planes are what goes into the chunk. The byte
// offset stays NONE until WriteModel has written the entry.
struct ModelEntry {
    std::u16string name;
    uint32_t byteOffset = NONE;
    std::vector<Solid> solids;
    std::vector<CVec3> vertices;
    bool usable = false; // it has solids and every solid keeps a vertex
};

// The model is borrowed from the builder's map, whose unique_ptr keeps the entry in place when the
// map rehashes. The bounds hold min x, min y, max x, max y and mean nothing before Footprint has
// run.
struct Placement {
    uint32_t index = NONE;
    ModelEntry* model;
    float bounds[4];
    float position[3], facing[3], up[3];
    float scale;
    uint32_t key;
};

// A node has both children or neither. The split is set for a leaf too, so it is ready when the
// leaf divides. The placement pointers are borrowed from the builder, and one placement may be
// listed in several nodes.
struct Node {
    std::unique_ptr<Node> children[2];
    uint32_t byteOffset = NONE;
    float split;
    float bounds[4];
    std::vector<Placement*> placements;
};

float Area(const float r[4]) {
    ASSERTMSG(r[2] >= r[0] && r[3] >= r[1], "MathRectIsValid(rect)");
    return (r[2] - r[0]) * (r[3] - r[1]);
}

// Each early return leaves usable false, and SightBuild then passes over all placements of the
// model.
void LoadSolids(ModelEntry* model) {
    std::vector<uint32_t> flags, counts;
    std::vector<ModelCollisionRecord> planes;
    if (!PropsGetModelOps().readSolids(model->name.c_str(), &flags, &counts, &planes))
        return;
    if (flags.size() != counts.size()) {
        LogMsgA(2, "Sight: a model's solid lists disagree");
        return;
    }
    size_t next = 0;
    for (size_t s = 0; s < flags.size(); ++s) {
        // The remaining planes are found by subtraction, as next never exceeds the size, so a huge
        // count cannot wrap the test. With 10 planes and counts 6 and 5, the second solid asks for
        // 5 of the 4 left and the whole model is given up.
        if (counts[s] > planes.size() - next || counts[s] > MAX_SOLID_PLANES) {
            LogMsgA(2, "Sight: a model's solid has too many planes");
            model->solids.clear();
            return;
        }
        Solid solid = {flags[s] & SIGHT_SOLID_FLAGS, {}};
        for (uint32_t i = 0; i < counts[s]; ++i, ++next) {
            SightPlane plane;
            float* values[4] = {&plane.n[0], &plane.n[1], &plane.n[2], &plane.d};
            // The words are the bit patterns of floats, so they are reinterpreted through bytes
            // and not converted as numbers.
            for (int w = 0; w < 4; ++w) {
                uint8_t bytes[4];
                StoreU32(bytes, planes[next].words[w]);
                *values[w] = LoadF32(bytes);
            }
            solid.planes.push_back(plane);
        }
        model->solids.push_back(solid);
    }
    model->usable = !model->solids.empty();
    // One solid without a corner makes the whole model unusable. A solid with no planes has no
    // corner either, and this is what keeps the assertion on the plane count in WriteModel true.
    for (const Solid& solid : model->solids) {
        std::vector<SightCorner> corners;
        SightSolidCorners(solid.planes, &corners);
        for (const SightCorner& c : corners)
            model->vertices.push_back({c.point[0], c.point[1], c.point[2]});
        model->usable = model->usable && !corners.empty();
    }
}

struct Builder {
    std::unordered_map<std::u16string, std::unique_ptr<ModelEntry>> models;
    std::vector<std::unique_ptr<Placement>> placements;
    Node root;

    // The entry is kept even when loading fails, so a broken model is read and logged once however
    // many placements name it.
    ModelEntry* Model(const char16_t* name) {
        std::unique_ptr<ModelEntry>& entry = models[PropsFoldName(name)];
        if (!entry) {
            entry = std::make_unique<ModelEntry>();
            entry->name = name;
            LoadSolids(entry.get());
        }
        return entry.get();
    }

    void Add(const char16_t* name, const float position[3], const float facing[3],
             const float up[3], float scale, uint32_t key) {
        auto p = std::make_unique<Placement>();
        p->model = Model(name);
        std::copy(position, position + 3, p->position);
        std::copy(facing, facing + 3, p->facing);
        std::copy(up, up + 3, p->up);
        p->scale = scale;
        p->key = key;
        placements.push_back(std::move(p));
    }
};

void Rows(const Placement& p, float rows[3][4]) {
    ModelPlacementMatrix(p.position, p.facing, p.up, p.scale, rows);
}

// The footprint of the model's vertices placed in the world; false when it is not finite.
bool Footprint(Placement* p) {
    float rows[3][4];
    Rows(*p, rows);
    float* b = p->bounds;
    // The bounds start inside out so that the first vertex sets them. Without a vertex they stay
    // infinite and the final check refuses the placement.
    b[0] = b[1] = INFINITY;
    b[2] = b[3] = -INFINITY;
    for (const CVec3& v : p->model->vertices) {
        const float x = rows[0][0] * v.x + rows[0][1] * v.y + rows[0][2] * v.z + rows[0][3];
        const float y = rows[1][0] * v.x + rows[1][1] * v.y + rows[1][2] * v.z + rows[1][3];
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    }
    return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]);
}

void Insert(Node* node, Placement* p, uint32_t axis, uint32_t depth);

// Axis 0 is x and 1 is y, and each level switches to the other. A footprint across the split goes
// to both children. With the split at 0, the range -5 to 0 goes to child 0 alone, 0 to 0 to child
// 1 alone, and -5 to 5 to both, so none is lost.
void InsertChildren(Node* node, Placement* p, uint32_t axis, uint32_t depth) {
    ASSERTMSG(node->children[0] && node->children[1], "node->children[0] && node->children[1]");
    const float lo = p->bounds[axis], hi = p->bounds[axis + 2];
    if (lo < node->split)
        Insert(node->children[0].get(), p, axis ^ 1, depth + 1);
    if (lo >= node->split || hi > node->split)
        Insert(node->children[1].get(), p, axis ^ 1, depth + 1);
}

// Child 0 takes the half below the split and child 1 the half above, each with its own split in
// the middle of the other axis. Bounds 0, 0, 100, 60 split at x = 50 give child 0 the bounds 0, 0,
// 50, 60 and a split at y = 30.
void Split(Node* node, uint32_t axis, uint32_t depth) {
    for (int side = 0; side < 2; ++side) {
        auto child = std::make_unique<Node>();
        std::copy(node->bounds, node->bounds + 4, child->bounds);
        child->bounds[side ? axis : axis + 2] = node->split;
        const uint32_t other = axis ^ 1;
        child->split = (child->bounds[other] + child->bounds[other + 2]) / 2;
        node->children[side] = std::move(child);
    }
    // The list is emptied only after both children exist, since InsertChildren needs the pair.
    // Every placement of the former leaf goes down, wide ones included, because the area share is
    // tested only for the one arriving.
    std::vector<Placement*> moved;
    moved.swap(node->placements);
    for (Placement* p : moved)
        InsertChildren(node, p, axis, depth);
}

void Insert(Node* node, Placement* p, uint32_t axis, uint32_t depth) {
    // The size is taken before the new placement is added, so a leaf takes five and the sixth can
    // split it. In a crowded node of 100 by 100, a footprint of 50 by 50 goes down and one of 60
    // by 50 stays.
    const bool crowded = node->children[0] || node->placements.size() > LEAF_PLACEMENTS;
    // Placements of no area in one spot would split without end: the depth stops them.
    if (crowded && depth < SIGHT_MAX_DEPTH &&
        Area(p->bounds) <= SPLIT_AREA_SHARE * Area(node->bounds)) {
        if (!node->children[0])
            Split(node, axis, depth);
        InsertChildren(node, p, axis, depth);
        return;
    }
    node->placements.push_back(p);
}

// Root first, then depth first with child 1 before child 0.
template <class Visit> void Walk(Node* node, Visit visit) {
    visit(node);
    if (node->children[0]) {
        ASSERTMSG(node->children[1], "m_ptr->children[1]");
        Walk(node->children[1].get(), visit);
        Walk(node->children[0].get(), visit);
    }
}

void Put(TArray<uint8_t>* area, uint32_t value) {
    StoreU32(area->Grow(4), value);
}

void PutF(TArray<uint8_t>* area, float value) {
    StoreF32(area->Grow(4), value);
}

// A model is its solid count, a table of solid offsets, then the solids. Offsets count from the
// start of the area. For a first model of two six-plane solids the table is at 4, the solids start
// at 12 and 116, and the model ends at 220.
void WriteModel(ModelEntry* model, TArray<uint8_t>* area) {
    model->byteOffset = area->Count();
    ASSERTMSG(model->solids.size(), "model.solids.Count()");
    Put(area, uint32_t(model->solids.size()));
    // The table is remembered as an offset and not as a pointer, because the writes below grow the
    // area and may move its memory.
    const uint32_t slots = area->Count();
    area->Grow(4 * uint32_t(model->solids.size()));
    for (size_t s = 0; s < model->solids.size(); ++s) {
        const Solid& solid = model->solids[s];
        StoreU32(area->Ptr() + slots + 4 * s, area->Count());
        ASSERTMSG(solid.planes.size(), "solid.planes.Count()");
        Put(area, solid.flags);
        Put(area, uint32_t(solid.planes.size()));
        for (const SightPlane& plane : solid.planes) {
            for (float v : plane.n)
                PutF(area, v);
            PutF(area, plane.d);
        }
    }
}

// The inverse of an affine 3 x 4 transform; false when it is not invertible.
bool Invert(const float m[3][4], float out[3][4]) {
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A mirrored transform has a negative determinant and fails here as well. The negated
    // comparison also turns away a determinant that is not a number.
    if (!(det > INVERTIBLE))
        return false;
    const float inv = 1 / det;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    // The translation is carried through the inverted rows and negated. With scale 2 and an x
    // offset of 10, the first row becomes 0.5 and -5, so world x 14 maps back to model x 2.
    for (int r = 0; r < 3; ++r)
        out[r][3] = -(out[r][0] * m[0][3] + out[r][1] * m[1][3] + out[r][2] * m[2][3]);
    return true;
}

void WritePlacement(Placement* p, TArray<uint8_t>* area) {
    ASSERTMSG(area->Count() % SIGHT_PLACEMENT_BYTES == 0,
              "buffer->Count() % sizeof(StPlacement) == 0");
    p->index = area->Count() / SIGHT_PLACEMENT_BYTES;
    ASSERTMSG(p->model->byteOffset != NONE, "placement.model->byteOffset != (unsigned)-1");
    float rows[3][4], inverse[3][4];
    Rows(*p, rows);
    // The rows normally lead from world to model space. When Invert refuses, the model-to-world
    // rows are stored instead, and the record has no field that tells the two forms apart.
    const float(*stored)[4] = Invert(rows, inverse) ? inverse : rows;
    Put(area, p->model->byteOffset);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            PutF(area, stored[r][c]);
    Put(area, p->key);
}

// The order of the passes matters: a placement record needs its model's offset, a node needs its
// placements' indices, and a child link needs the child's offset. Only what the tree holds is
// reached, so a skipped placement leaves no record and no model.
void Write(Node* root, TArray<uint8_t>* nodes, TArray<uint8_t>* placements,
           TArray<uint8_t>* models) {
    Walk(root, [&](Node* node) {
        for (Placement* p : node->placements)
            if (p->model->byteOffset == NONE)
                WriteModel(p->model, models);
    });
    Walk(root, [&](Node* node) {
        // A placement listed in several nodes gets one record, and its index marks it as done.
        for (Placement* p : node->placements)
            if (p->index == NONE)
                WritePlacement(p, placements);
    });
    Walk(root, [&](Node* node) {
        ASSERTMSG(node->byteOffset == NONE, "node->byteOffset == (unsigned)-1");
        node->byteOffset = nodes->Count();
        // The two child links stay 0 for a leaf. Offset 0 is the root, which is nobody's child, so
        // it can stand for no child.
        Put(nodes, 0);
        Put(nodes, 0);
        PutF(nodes, node->split);
        Put(nodes, uint32_t(node->placements.size()));
        for (Placement* p : node->placements) {
            ASSERTMSG(p->index != NONE, "node.models[i]->index != (unsigned)-1");
            Put(nodes, p->index);
        }
    });
    // Nodes vary in length, so links are filled in once all offsets are known. A root with 3
    // placements takes 28 bytes, so its child 1 lies at 28, and that value goes into the root's
    // second word.
    Walk(root, [&](Node* node) {
        ASSERTMSG(node->byteOffset != NONE, "node->byteOffset != (unsigned)-1");
        for (int side = 0; side < 2; ++side)
            if (node->children[side])
                StoreU32(nodes->Ptr() + node->byteOffset + 4 * side,
                         node->children[side]->byteOffset);
    });
}

void Gather(Builder* builder, Props* props, Zones* zones) {
    TArray<PropSightRecord> records;
    PropsGetSightRecords(props, &records);
    for (const PropSightRecord& r : records)
        if (!(r.flags & PROP_NO_SIGHT))
            builder->Add(r.name, r.position, r.forward, r.up, r.scale, r.key);
    if (!zones)
        return;
    TArray<ZonePlacementRecord> placed;
    ZonesGetPlacements(zones, ZONE_MIN_LEVEL, true, &placed);
    // Zone placements all get this one facing and differ only in their up vector. They carry no
    // key either, unlike the props.
    const float facing[3] = {0, 1, 0};
    for (const ZonePlacementRecord& z : placed)
        builder->Add(z.name, z.position, facing, z.up, z.scale, SIGHT_NO_KEY);
}

void AppendArea(TArray<uint8_t>* dest, uint32_t tag, const TArray<uint8_t>& area) {
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, tag, 0, &lengthPos, dest);
    dest->Append(area.Ptr(), area.Count());
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
}

} // namespace

bool SightBuild(const float rect[4], Props* props, Zones* zones, TArray<uint8_t>* nodes,
                TArray<uint8_t>* placements, TArray<uint8_t>* models) {
    Builder builder;
    std::copy(rect, rect + 4, builder.root.bounds);
    // The first split is on x because the insertion below starts with axis 0; the two must agree.
    builder.root.split = (rect[0] + rect[2]) / 2;
    // Written as a negation so that an edge that is not a number fails too. It must come before
    // any insertion, as Area asserts a valid rectangle.
    if (!(rect[2] >= rect[0] && rect[3] >= rect[1])) {
        LogMsgA(2, "Sight: the map rectangle is not valid");
        return false;
    }
    Gather(&builder, props, zones);
    // The usable test guards the assertions in WriteModel. A footprint outside the map rectangle
    // is still inserted and ends up in the nodes along that edge, since only the splits are
    // compared.
    for (const std::unique_ptr<Placement>& p : builder.placements)
        if (p->model->usable && Footprint(p.get()))
            Insert(&builder.root, p.get(), 0, 0);
    Write(&builder.root, nodes, placements, models);
    return true;
}

bool SightBloat(const float rect[4], uint32_t, uint32_t bytes, const uint8_t* data, Props* props,
                Zones* zones, MsProgress*, TArray<uint8_t>* dest) {
    ASSERTMSG(dest, "buffer");
    // The length is tested before the two words are read. Props are required, while zones may be
    // null.
    if (!props || !data || bytes < SIGHT_HEAD_BYTES || LoadU32(data) != SIGHT_MAGIC ||
        LoadU32(data + 4) != SIGHT_VERSION) {
        LogMsgA(2, "Sight: the stored head is damaged");
        return false;
    }
    // From here on a failure leaves a partly written body in dest, which the caller has to
    // discard.
    dest->Append(data, SIGHT_HEAD_BYTES);
    TArray<uint8_t> nodes, placements, models;
    if (!SightBuild(rect, props, zones, &nodes, &placements, &models))
        return false;
    AppendArea(dest, SIGHT_TAG_NODES, nodes);
    AppendArea(dest, SIGHT_TAG_PLACEMENTS, placements);
    AppendArea(dest, SIGHT_TAG_MODELS, models);
    // The stripped body carries no areas, so the end tag is expected directly after the head.
    const uint8_t* cursor = data + SIGHT_HEAD_BYTES;
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, data + bytes, SIGHT_TAG_END, nullptr)) {
        LogMsgA(2, "Sight: the stored end is missing");
        return false;
    }
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, SIGHT_TAG_END, 0, &lengthPos, dest);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}
