// Test kit: a fake of the model, texture and archive operations the props call, standing in
// for the production table while a FakeModels lives; and writers of Props chunk bodies.
#pragma once

#include "base/rtl/bytes.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/props/propsmodel.h"

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace propstest {

struct FakeModel;

// A graphics model handed out by a fake model's draw.
struct FakeGr {
    // Leads a ray test from the graphics model back to the model whose name selects the answer.
    FakeModel* owner;
};

struct FakeModel {
    std::u16string name;
    uint32_t createFlags = 0;
    HandleRec* slots[PROP_BLIT_SLOTS] = {};
    float position[3] = {}, forward[3] = {}, up[3] = {};
    float scale = 1;
    uint32_t opacity = 255;
    uint32_t overlay = 0, textureMode = 0, drawGroup = 0;
    float impostor = 0;
    uint32_t sequence = 0, sequenceFlags = 0;
    std::vector<std::pair<float, uint32_t>> draws; // seconds, draw flags
    std::vector<uint32_t> applied;                 // blit slots re-applied
    // Kept beside the latest value so that a test can tell a repeated set from none at all.
    std::vector<uint32_t> opacities;               // every opacity set
    // A closed model stays in the world's list, so tests can still inspect it and its address is
    // not given out again.
    bool closed = false;
    // A deque, because handles are the addresses of its elements and growing at the end does not
    // move them. Each draw adds new ones and the earlier ones stay.
    std::deque<FakeGr> gr;
};

struct FakeCylinder {
    float radius, top, bottom;
};

struct FakeCollision {
    std::vector<ModelCollisionRecord> points, bounds;
};

struct FakeSolid {
    uint32_t flags;
    std::vector<std::array<float, 4>> planes; // nx, ny, nz, d
};

// One question for a model's geometry under a disc.
struct FakeGeometryQuery {
    std::u16string name;
    std::array<float, 3> centre;
    uint32_t layer;
    float radius;
};

struct FakeWorld {
    std::map<std::u16string, std::vector<FakeSolid>> solids;
    // Also a deque for the sake of stable addresses: the layer holds pointers to these models
    // while more are created.
    std::deque<FakeModel> models;
    std::map<std::u16string, FakeCylinder> cylinders;
    std::map<std::u16string, uint32_t> fileFlags;
    std::map<std::u16string, FakeCollision> collision; // files whose collision data opens
    std::set<uint32_t> missingIds;
    std::map<std::u16string, float> rayHits;                        // by model name
    std::map<std::u16string, std::pair<float, uint32_t>> layerHits; // distance, 1-based layer
    std::map<std::u16string, float> altitudes;
    uint32_t grPerDraw = 1;
    uint32_t vis[2][100] = {}; // level 3: 50 rows of 2 words
    HandleRec* envTexture = nullptr;
    HandleRec* cube = nullptr;
    // Answers for all models alike, and is not changed by setBlitTexture, which writes only the
    // model's own slots.
    std::map<uint32_t, HandleRec*> blit;     // slot -> texture every model holds
    std::vector<std::vector<float>> adjusts; // values of every texture adjustment
    std::vector<HandleRec*> closed;          // non-model handles closed
    uint32_t readCollisionCalls = 0;
    std::vector<FakeGeometryQuery> geometryQueries;
};

inline uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The table's functions are plain pointers and cannot carry an object, so they find the living
// world here. It is null when no FakeModels exists, and is returned by reference so that
// FakeModels can set it.
inline FakeWorld*& World() {
    static FakeWorld* world = nullptr;
    return world;
}

inline FakeModel* Model(HandleRec* h) {
    return reinterpret_cast<FakeModel*>(h);
}

inline HandleRec* Handle(void* p) {
    return reinterpret_cast<HandleRec*>(p);
}

// Made-up texture handles: small distinct addresses nobody dereferences.
inline HandleRec* Texture(uintptr_t n) {
    // Only the addresses matter. Numbers wrap at 64, so Texture(64) is the same handle as
    // Texture(0).
    static char s_textures[64];
    return Handle(&s_textures[n % 64]);
}

// Compares addresses only, so it can be asked about a texture handle without reading through it.
inline bool IsModel(HandleRec* h) {
    for (FakeModel& m : World()->models)
        if (Handle(&m) == h)
            return true;
    return false;
}

inline const PropsModelOps& FakeOps() {
    // Listed in the field order of PropsModelOps, as the production table is; an entry moved out
    // of place could still compile if its neighbour has the same signature.
    static const PropsModelOps ops = {
        [](const char16_t* name, const float p[3], uint32_t flags, const HGrTexture slots[6]) {
            FakeModel& m = World()->models.emplace_back();
            m.name = name;
            m.createFlags = flags;
            std::memcpy(m.position, p, 12);
            for (int i = 0; i < 6; ++i)
                m.slots[i] = slots[i];
            return Handle(&m);
        },
        [](HandleRec* h) {
            // Models are marked and other handles are logged. Since duplicate returns the same
            // handle and nothing is counted, one close marks a model closed even if a duplicate is
            // still held, while a texture is logged once per close.
            if (IsModel(h))
                Model(h)->closed = true;
            else
                World()->closed.push_back(h);
        },
        [](HandleRec* h) { return h; },
        [](HModel h, float seconds, TArray<HandleRec*>* list, uint32_t flags) {
            FakeModel* m = Model(h);
            m->draws.push_back({seconds, flags});
            // Appends to the caller's list without clearing it, so the models of several props
            // drawn in one pass follow one another.
            for (uint32_t i = 0; i < World()->grPerDraw; ++i)
                list->Add(Handle(&m->gr.emplace_back(FakeGr{m})));
        },
        [](HModel h, const float p[3], const float f[3], const float u[3]) {
            // The operation takes forward before up, whereas the chunk record and PropsPlace have
            // up before forward. Each copy is 12 bytes, three floats.
            std::memcpy(Model(h)->position, p, 12);
            std::memcpy(Model(h)->forward, f, 12);
            std::memcpy(Model(h)->up, u, 12);
        },
        [](HModel h, float s) { Model(h)->scale = s; },
        [](HModel h, uint32_t o) {
            Model(h)->opacity = o;
            Model(h)->opacities.push_back(o);
        },
        [](HModel h, uint32_t g) { Model(h)->drawGroup = g; },
        [](HModel h, uint32_t id, uint32_t flags) {
            Model(h)->sequence = id;
            Model(h)->sequenceFlags = flags;
        },
        [](HModel h, float d) { Model(h)->impostor = d; },
        [](HModel, uint32_t slot) -> HGrTexture {
            auto found = World()->blit.find(slot);
            return found == World()->blit.end() ? nullptr : found->second;
        },
        [](HModel h, uint32_t slot) { Model(h)->applied.push_back(slot); },
        [](HModel h, uint32_t slot, HGrTexture t) { Model(h)->slots[slot] = t; },
        [](HModel h, uint32_t kind) { Model(h)->overlay = kind; },
        [](HModel h, uint32_t mode) { Model(h)->textureMode = mode; },
        [](HModel h, float* r, float* t, float* b) {
            // A name without an entry gets an all-zero cylinder, because the map creates the
            // missing value; the file flags below work the same way.
            FakeCylinder c = World()->cylinders[Model(h)->name];
            *r = c.radius;
            *t = c.top;
            *b = c.bottom;
        },
        [](HModel h) { return World()->fileFlags[Model(h)->name]; },
        [](HModel h, const float*, const float*, float, float* d, uint32_t* layer) {
            auto found = World()->layerHits.find(Model(h)->name);
            // Only a surface strictly nearer than the distance passed in counts, and it then
            // shortens that distance. This lets a caller find the nearest hit by passing one
            // variable from model to model.
            if (found == World()->layerHits.end() || found->second.first >= *d)
                return false;
            *d = found->second.first;
            *layer = found->second.second;
            return true;
        },
        [](HModel h, const float p[3], uint32_t layer, float, float* altitude) {
            auto found = World()->altitudes.find(Model(h)->name);
            // Layers count from 1 here, so a caller that forgets to convert a 0-based layer gets a
            // failure.
            if (found == World()->altitudes.end() || layer == 0)
                return false;
            *altitude = p[2] - 12000 + found->second;
            return true;
        },
        [](HandleRec* gr, const float*, const float*, float* d) {
            auto found = World()->rayHits.find(reinterpret_cast<FakeGr*>(gr)->owner->name);
            if (found == World()->rayHits.end() || found->second >= *d)
                return false;
            *d = found->second;
            return true;
        },
        [](const char16_t*) { return Texture(3); },
        [](HGrTexture, const float v[5]) { World()->adjusts.emplace_back(v, v + 5); },
        []() { return World()->envTexture; },
        [](const float*) { return World()->cube; },
        [](const char16_t* name, std::vector<ModelCollisionRecord>* points,
           std::vector<ModelCollisionRecord>* bounds) {
            // Counted before the lookup, so failed reads count too and a test can check how often
            // a file is asked for.
            ++World()->readCollisionCalls;
            auto found = World()->collision.find(name);
            if (found == World()->collision.end())
                return false;
            points->insert(points->end(), found->second.points.begin(), found->second.points.end());
            bounds->insert(bounds->end(), found->second.bounds.begin(), found->second.bounds.end());
            return true;
        },
        [](const char16_t* name, std::vector<uint32_t>* flags, std::vector<uint32_t>* counts,
           std::vector<ModelCollisionRecord>* planes) {
            auto found = World()->solids.find(name);
            if (found == World()->solids.end())
                return false;
            // Planes of all solids go into one flat list; the plane counts tell a reader where
            // each solid's planes end. A file listed with no solids still succeeds.
            for (const FakeSolid& solid : found->second) {
                flags->push_back(solid.flags);
                counts->push_back(uint32_t(solid.planes.size()));
                for (const auto& p : solid.planes)
                    planes->push_back(
                        {{FloatBits(p[0]), FloatBits(p[1]), FloatBits(p[2]), FloatBits(p[3])}});
            }
            return true;
        },
        [](uint32_t id) { return World()->missingIds.count(id) != 0; },
        [](uint32_t visType, uint32_t) -> const uint32_t* { return World()->vis[visType]; },
        [](HModel h, const float centre[3], uint32_t layer, float radius, HandleRec**, uint32_t*,
           bool* changed) {
            // Records the question and reports success with nothing changed; the geoset and key
            // outputs are left untouched.
            World()->geometryQueries.push_back(
                {Model(h)->name, {centre[0], centre[1], centre[2]}, layer, radius});
            *changed = false;
            return true;
        },
    };
    return ops;
}

// The fake in force for the object's life.
class FakeModels : public FakeWorld {
public:
    // The world is set before the table, so no fake operation can be in force without one. Only
    // one FakeModels may live at a time, since the end of any of them clears both.
    FakeModels() {
        World() = this;
        PropsSetModelOps(&FakeOps());
    }
    // The production table returns first and the world goes last. A layer that still holds fake
    // handles must be destroyed before this, or its closes would go to the production functions.
    ~FakeModels() {
        PropsSetModelOps(nullptr);
        World() = nullptr;
    }
    // World() holds this object's address, so a copy would not be the world in force.
    FakeModels(const FakeModels&) = delete;
    FakeModels& operator=(const FakeModels&) = delete;

    // Sets the level-3 bit of a cell (bit column and row of the window) in vis type 0 or 1.
    void See(uint32_t visType, uint32_t bitColumn, uint32_t bitRow) {
        // Two words make a row, so columns run to 63 and rows to 49. Column 40 of row 3 is bit 8
        // of word 7.
        vis[visType][bitRow * 2 + bitColumn / 32] |= 1u << (bitColumn % 32);
    }
};

// An axis-aligned box of half-sides h around c as six planes; inside is n.q + d <= 0.
inline FakeSolid Box(const float c[3], const float h[3], uint32_t flags = 8) {
    FakeSolid box = {flags, {}};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            std::array<float, 4> plane = {0, 0, 0, 0};
            plane[axis] = sign;
            // For centre 10 and half-size 5, the positive side gets d = -15, meaning q <= 15, and
            // the negative side d = 5, meaning q >= 5.
            plane[3] = -(sign * c[axis] + h[axis]);
            box.planes.push_back(plane);
        }
    return box;
}

// A model collision point record.
inline ModelCollisionRecord ModelPoint(float x, float y, float z, uint8_t region = 0,
                                       uint8_t flags = 0, uint8_t portal = 0,
                                       uint8_t portalRegion = 0) {
    // The four bytes share the first word, region lowest: 1, 2, 3, 4 pack to 0x04030201. They are
    // widened before shifting so that a high portal region does not overflow a signed int.
    return {{uint32_t(region) | uint32_t(flags) << 8 | uint32_t(portal) << 16 |
                 uint32_t(portalRegion) << 24,
             FloatBits(x), FloatBits(y), FloatBits(z)}};
}

inline ModelCollisionRecord Bound(uint32_t kind, float radius) {
    return {{kind, FloatBits(radius), 0, 0}};
}

using Bytes = std::vector<uint8_t>;

// Low byte first, so 0x1234 is written as 34 12. Higher bits are dropped, so counts written this
// way must stay below 65536.
inline void PutU16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(uint8_t(v >> (8 * i)));
}
inline void PutF32(Bytes* b, float f) {
    PutU32(b, FloatBits(f));
}

// A dependency list: each name zero-terminated, then an empty name.
inline std::u16string Names(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& n : names) {
        list += n;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

// Expanded records for import tests.
struct Record {
    uint16_t name = 0;
    float position[3] = {};
    // Points to negative z, which is upward here.
    float up[3] = {0, 0, -1};
    float forward[3] = {0, 1, 0};
    float scale = 1;
    float radius = 0;
    uint8_t flags = 0;
    std::vector<float> outline; // x, y pairs
};

struct Body {
    uint8_t version = PROPS_VERSION;
    std::vector<Record> records;
    std::vector<std::array<float, 3>> collisionXyz; // region etc. 0
    std::vector<uint16_t> regionProps;
    std::vector<float> portalPoints; // x, y pairs
    std::vector<std::pair<uint16_t, uint16_t>> keys;
    // Decides whether the texture section is written at all, so a test can tell an empty section
    // from an absent one.
    bool textures = false;
    std::vector<std::pair<uint16_t, uint16_t>> texturePairs;
};

// The size counts the content only, not the five bytes of tag and size before it.
inline void Tagged(Bytes* out, uint8_t tag, const Bytes& content) {
    out->push_back(tag);
    PutU32(out, uint32_t(content.size()));
    out->insert(out->end(), content.begin(), content.end());
}

// Sections 0 to 4 are written even when empty, section 6 on request, and tag 255 with size 0 ends
// the body. An empty body takes 51 bytes.
inline Bytes Expanded(const Body& body) {
    Bytes out;
    PutU32(&out, PROPS_MAGIC);
    out.push_back(body.version);
    Bytes c;
    PutU16(&c, uint32_t(body.records.size()));
    // A record takes 48 bytes plus 8 for each outline point. The point count is one byte, so an
    // outline holds at most 255 points and needs an even number of floats.
    for (const Record& r : body.records) {
        PutU16(&c, r.name);
        for (float v : r.position)
            PutF32(&c, v);
        for (float v : r.up)
            PutF32(&c, v);
        for (float v : r.forward)
            PutF32(&c, v);
        PutF32(&c, r.scale);
        PutF32(&c, r.radius);
        c.push_back(r.flags);
        c.push_back(uint8_t(r.outline.size() / 2));
        for (float v : r.outline)
            PutF32(&c, v);
    }
    Tagged(&out, 0, c);
    c.clear();
    PutU32(&c, uint32_t(body.collisionXyz.size()));
    // A collision point takes 24 bytes: three floats and three zero words.
    for (const auto& p : body.collisionXyz) {
        for (float v : p)
            PutF32(&c, v);
        PutU32(&c, 0);
        PutU32(&c, 0);
        PutU32(&c, 0);
    }
    Tagged(&out, 1, c);
    c.clear();
    PutU32(&c, uint32_t(body.regionProps.size()));
    for (uint16_t v : body.regionProps)
        PutU16(&c, v);
    Tagged(&out, 2, c);
    c.clear();
    PutU32(&c, uint32_t(body.portalPoints.size() / 2));
    for (float v : body.portalPoints)
        PutF32(&c, v);
    Tagged(&out, 3, c);
    c.clear();
    PutU16(&c, uint32_t(body.keys.size()));
    for (const auto& k : body.keys) {
        PutU16(&c, k.first);
        PutU16(&c, k.second);
    }
    Tagged(&out, 4, c);
    if (body.textures) {
        c.clear();
        c.push_back(0);
        PutU16(&c, uint32_t(body.texturePairs.size()));
        for (const auto& t : body.texturePairs) {
            PutU16(&c, t.first);
            PutU16(&c, t.second);
        }
        Tagged(&out, 6, c);
    }
    Tagged(&out, 255, {});
    return out;
}

// The layer of an expanded body over rect, names as given; null when the import fails.
inline Props* Import(const Body& body, const float rect[4],
                     const std::vector<std::u16string>& names = {u"a.mdl"}, uint32_t keep = 0) {
    // The bytes and the name list are locals and are gone once the import returns.
    Bytes bytes = Expanded(body);
    std::u16string list = Names(names);
    return PropsImport(rect, uint32_t(bytes.size()), bytes.data(), list.c_str(), keep);
}

// A record at a world point with a small square of its own.
inline Record At(float x, float y, float z = 0, uint8_t flags = 0, uint16_t name = 0) {
    Record r;
    r.name = name;
    r.position[0] = x;
    r.position[1] = y;
    r.position[2] = z;
    // Replaces the record's default radius of 0, so the prop brings its own extent.
    r.radius = 10;
    r.flags = flags;
    return r;
}

} // namespace propstest
