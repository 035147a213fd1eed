/*
 * Builds model files from a description, in an expanded form with plain values and a stored form
 * with packed vectors and delta-coded keys. Out gathers little-endian bytes, and section writers
 * append to it in the order that the four geometry and skeleton functions call them. Box vertices
 * are quantized for both forms, so the expanded ones hold what the stored ones unpack to.
 * MdlgenStream2 and MdlgenStream0 collect the results as chunks, which MdlgenContainer joins.
 * MdlgenParse fills a model from text, and separate writers produce effect tables and collision
 * chunks.
 */
#include "mdlgen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// Little-endian output, field by field.
struct Out {
    std::vector<uint8_t> b;
    // Keeps the low eight bits, which u16 and u32 rely on when they pass a wider value on: 0x1234
    // goes out as 34, then 12. A count of more than 255 written this way loses its upper part.
    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void f32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    // The argument must not be this object's own b, since inserting a vector's range into itself
    // is undefined.
    void bytes(const std::vector<uint8_t>& other) { b.insert(b.end(), other.begin(), other.end()); }
};

constexpr uint32_t VERSION = 38;
// Position, normal and one texture set in the file's own bit order (the texture set bit sits
// at 0x10 in a file).
constexpr uint32_t BOX_FILE_FORMAT = 0x1 | 0x4 | 0x10;
// Set when the vertices carry a group word between position and normal; Box writes that word under
// the same condition.
constexpr uint32_t FILE_FORMAT_GROUP = 0x2;
constexpr uint32_t FILE_FORMAT_TANGENT = 0x1000;
constexpr uint32_t FILE_FORMAT_BITANGENT = 0x2000;
// Stored geoset flags: packed tangents, packed bitangents follow the normals.
constexpr uint32_t STORED_GEOSET_TANGENTS = 0x8;
constexpr uint32_t STORED_GEOSET_BITANGENTS = 0x10;

// A material without a layer list describes one layer in its own fields. What is not copied here,
// such as the blend and the transform hash, keeps the layer's defaults.
MdlgenLayer SingleLayer(const MdlgenMaterial& mat) {
    MdlgenLayer layer;
    layer.textureFlags = mat.textureFlags;
    layer.slot = mat.slot;
    layer.coordSource = mat.coordSource;
    layer.textureIndex = mat.textureIndex;
    return layer;
}

// Gives at least one layer for a material. Counts and arrays must both come from here and not from
// mat.layers, or a material without a list would be counted as 0 while its layer is written.
std::vector<MdlgenLayer> LayersOf(const MdlgenMaterial& mat) {
    return mat.layers.empty() ? std::vector<MdlgenLayer>{SingleLayer(mat)} : mat.layers;
}

// Joins the layers in material order. The layer arrays are written from this flat list, and the
// layer count in the material records tells where one material ends.
std::vector<MdlgenLayer> AllLayers(const MdlgenModel& m) {
    std::vector<MdlgenLayer> all;
    for (const MdlgenMaterial& mat : m.materials) {
        const std::vector<MdlgenLayer> layers = LayersOf(mat);
        all.insert(all.end(), layers.begin(), layers.end());
    }
    return all;
}

// Section flags of the geometry header: geosets, collision geosets, cloths.
constexpr uint32_t SECTION_GEOSETS = 0x8;
constexpr uint32_t SECTION_COLLISION_GEOSETS = 0x10;
constexpr uint32_t SECTION_CLOTHS = 0x20;

// A bit must agree with what the writers emit: cloths, and in the stored form boxes and collisions
// too, leave their section out when there are none. A model with boxes and cloths gives 0x8 | 0x20
// = 0x28.
uint32_t SectionFlags(const MdlgenModel& m) {
    return (m.boxes.empty() ? 0 : SECTION_GEOSETS) |
           (m.collisions.empty() ? 0 : SECTION_COLLISION_GEOSETS) |
           (m.cloths.empty() ? 0 : SECTION_CLOTHS);
}

// The 48 bytes the stored and expanded forms share.
void GeometryHeaderCommon(Out& o, const MdlgenModel& m) {
    o.u32(VERSION);
    o.u32(0);
    o.u32(SectionFlags(m));
    o.u32(m.modelSignature);
    o.u32(m.visibilitySignature);
    o.u32(0);
    // The header holds totals over the binary materials, while BinaryMaterials repeats the counts
    // per record.
    uint32_t constants = 0, textures = 0;
    for (const MdlgenBinaryMaterial& b : m.binaryMaterials) {
        constants += uint32_t(b.constants.size());
        textures += uint32_t(b.textures.size());
    }
    o.u8(uint32_t(m.materials.size()));
    o.u8(uint32_t(m.binaryMaterials.size()));
    o.u16(constants);
    o.u8(uint32_t(AllLayers(m).size()));
    o.u8(textures);
    o.u16(0);
    // Announces the blend bytes that Materials and BinaryMaterials append under the same
    // condition.
    o.u32(m.blendBytes ? 1 : 0);
    o.u32(m.fileFlags);
    o.f32(m.reduction[0]);
    o.f32(m.reduction[1]);
}

constexpr uint32_t SECTION_LIGHTNINGS = 0x80;
// Must equal what CloudBlock writes: 22 four-byte values per cloud make 88 bytes. The header uses
// these to state the size of the block before it is written.
constexpr uint32_t CLOUD_BYTES = 88, EMITTER_BYTES = 80;

uint32_t EmitterCount(const MdlgenModel& m) {
    uint32_t n = 0;
    for (const MdlgenCloud& c : m.clouds)
        n += uint32_t(c.emitters.size());
    return n;
}

void GeometryHeader(Out& o, const MdlgenModel& m) {
    const size_t at = o.b.size();
    GeometryHeaderCommon(o, m);
    // The lightning bit is added here and not in SectionFlags, because the stored form shares that
    // function and writes no lightnings.
    uint32_t flags = SectionFlags(m) | (m.lightnings.empty() ? 0 : SECTION_LIGHTNINGS);
    // Overwrites the flags word in place, low byte first. It is the third word of the header,
    // hence 8 bytes after the start, behind the version and a zero.
    for (int i = 0; i < 4; ++i)
        o.b[at + 8 + i] = uint8_t(flags >> (8 * i));
    o.u8(uint32_t(m.lights.size()));
    o.u8(uint32_t(m.streakSystems.size()));
    o.u8(uint32_t(m.streaks.size()));
    o.u8(0);
    // Two clouds with three emitters between them give 2 * 88 + 3 * 80 = 416 bytes.
    o.u32(uint32_t(m.clouds.size()) * CLOUD_BYTES + EmitterCount(m) * EMITTER_BYTES);
    o.u32(uint32_t(m.clouds.size()));
    o.u32(EmitterCount(m));
    o.u32(0); // programs
    o.u32(uint32_t(m.boxes.size()));
    o.u32(uint32_t(m.visLists.size()));
    o.u16(uint32_t(m.collisions.size()));
    o.u16(0);
    o.u16(uint32_t(m.lightAnims.size()));
    o.u16(uint32_t(m.lightnings.size()));
}

// The mesh's edges with an end past the locked vertices, each once, with its length.
void ClothEdges(const MdlgenCloth& c, std::vector<std::array<uint16_t, 2>>* edges,
                std::vector<float>* lengths) {
    // An incomplete triangle at the end of the indices is passed over by the t + 2 test.
    for (size_t t = 0; t + 2 < c.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            uint16_t a = c.indices[t + k], b = c.indices[t + (k + 1) % 3];
            // Putting the lower index first makes an edge shared by two triangles compare equal,
            // whichever way they run along it. The triangle 2, 0, 1 gives (0, 2), (0, 1) and (1,
            // 2).
            if (a > b)
                std::swap(a, b);
            const std::array<uint16_t, 2> edge = {a, b};
            // b is the higher index, so b < locks means that both ends are locked. With two locked
            // vertices (0, 1) is dropped and (1, 2) is kept. The search is linear, which suits
            // small meshes.
            if (b < c.locks || std::find(edges->begin(), edges->end(), edge) != edges->end())
                continue;
            edges->push_back(edge);
            float d = 0;
            for (int axis = 0; axis < 3; ++axis) {
                const float v = c.positions[a][axis] - c.positions[b][axis];
                d += v * v;
            }
            // Pushed once per accepted edge, so that lengths and edges stay parallel and one count
            // serves for both.
            lengths->push_back(std::sqrt(d));
        }
}

// What both forms open a cloth record with: the counts of the two word arrays (one group of
// one transform), the material, flag 0x2 (no reduced mesh), weight, rigidness, no bending
// edges and one texture set.
void ClothHeadStart(Out& r, const MdlgenCloth& c) {
    r.u32(1);
    r.u32(1);
    r.u32(c.material);
    r.u8(0x02);
    r.f32(c.weight);
    r.u8(c.rigidness);
    r.u8(0);
    r.u8(1);
}

// The arrays both forms carry: the group's transform count and bone 0, the locked vertices'
// values, the vertices (position and an empty texture pair) and the indices.
void ClothArrays(Out& r, const MdlgenCloth& c) {
    r.u32(1);
    r.u32(0);
    // One zero word per locked vertex; locks is therefore also the length of this array.
    for (uint32_t i = 0; i < c.locks; ++i)
        r.u32(0);
    for (const auto& p : c.positions) {
        for (float f : p)
            r.f32(f);
        r.f32(0);
        r.f32(0);
    }
    for (uint16_t i : c.indices)
        r.u16(i);
}

// The section: the records' byte size, their count, the records.
template <class Record> void ClothSection(Out& o, const MdlgenModel& m, Record record) {
    // Writes nothing at all without cloths, in step with the cleared section flag.
    if (m.cloths.empty())
        return;
    // The byte size stands ahead of the records, so they are built in a buffer first.
    Out records;
    for (const MdlgenCloth& c : m.cloths)
        record(records, c);
    o.u32(uint32_t(records.b.size()));
    o.u32(uint32_t(m.cloths.size()));
    o.bytes(records.b);
}

// The expanded record also holds the edges and their rest lengths, worked out here from the mesh.
// Both forms share the head's start and the arrays; the counts between them differ in width and
// order.
void Cloths(Out& o, const MdlgenModel& m) {
    ClothSection(o, m, [](Out& r, const MdlgenCloth& c) {
        std::vector<std::array<uint16_t, 2>> edges;
        std::vector<float> lengths;
        ClothEdges(c, &edges, &lengths);
        ClothHeadStart(r, c);
        r.u16(uint32_t(c.positions.size()));
        r.u32(uint32_t(c.indices.size()));
        r.u32(c.locks);
        r.u32(0); // springs
        r.u16(0); // soft locks
        r.u16(uint32_t(edges.size()));
        r.u16(0);
        r.u16(0); // no reduced vertices
        r.u32(0);
        ClothArrays(r, c);
        // The pairs come first and the lengths after them as a second array in the same order.
        for (const auto& e : edges) {
            r.u16(e[0]);
            r.u16(e[1]);
        }
        for (float l : lengths)
            r.f32(l);
    });
}

// The stored records of the same cloths: a 31-byte head, then no springs and no soft locks.
// Flag 0x2 keeps the expansion from reducing them.
void StoredCloths(Out& o, const MdlgenModel& m) {
    ClothSection(o, m, [](Out& r, const MdlgenCloth& c) {
        ClothHeadStart(r, c);
        r.u16(uint32_t(c.positions.size()));
        r.u32(uint32_t(c.indices.size()));
        // Locks take 16 bits here, against 32 in the expanded record, and no edge count follows
        // because this form carries no edges.
        r.u16(c.locks);
        r.u8(0);
        r.u16(0);
        ClothArrays(r, c);
    });
}

// Three passes over the lightnings: the heads, then the sources of all of them, then the targets.
// The two counts in a head tell how many entries of the later arrays belong to it.
void Lightnings(Out& o, const MdlgenModel& m) {
    for (const MdlgenLightning& l : m.lightnings) {
        o.u32(l.flags);
        o.u32(l.material);
        o.f32(l.lifetime[0]);
        o.f32(l.lifetime[1]);
        o.f32(1);          // jitter rate
        o.u32(l.segments); // segments
        o.f32(0);          // scroll rate, texture length, half width, jitter
        o.f32(1);
        o.f32(1);
        o.f32(0);
        o.u32(uint32_t(l.sources.size()));
        o.u32(uint32_t(l.targets.size()));
    }
    for (const MdlgenLightning& l : m.lightnings)
        for (const MdlgenLightningEnd& s : l.sources) {
            o.u32(s.point);
            o.u32(s.kind);
            o.f32(s.width);
            o.f32(s.extent[0]);
            o.f32(s.extent[1]);
            o.u32(s.last);
        }
    // Targets are shorter than sources: their width and last fields are not written.
    for (const MdlgenLightning& l : m.lightnings)
        for (const MdlgenLightningEnd& t : l.targets) {
            o.u32(t.point);
            o.u32(t.kind);
            o.f32(t.extent[0]);
            o.f32(t.extent[1]);
        }
}

// Systems first, then the streaks that refer to them by index. The header holds both counts, so
// nothing separates the two arrays.
void Streaks(Out& o, const MdlgenModel& m) {
    for (const MdlgenStreakSystem& s : m.streakSystems) {
        o.u32(0);
        o.u32(s.material);
        o.u32(uint32_t(s.transform));
        o.u32(0);
    }
    std::vector<uint32_t> perSystem(m.streakSystems.size());
    for (const MdlgenStreak& s : m.streaks) {
        o.u32(s.flags);
        o.u32(s.system);
        // The streak's place among those of its system, counted in list order: systems 0, 1, 0
        // give 0, 0, 1. An index beyond the systems gets 0 instead of reading past the counters.
        o.u32(s.system < perSystem.size() ? perSystem[s.system]++ : 0);
        o.u32(s.pointA);
        o.u32(s.pointB);
        for (float f : s.directionA)
            o.f32(f);
        for (float f : s.directionB)
            o.f32(f);
        for (int i = 0; i < 6; ++i)
            o.u32(0);
        for (float f : s.values)
            o.f32(f);
        o.u32(s.colourHash);
    }
}

// The clouds are written first, then their emitters in the same cloud order, and the emitter count
// in a cloud divides the second array. A field added here changes CLOUD_BYTES or EMITTER_BYTES, on
// which the header's size depends.
void CloudBlock(Out& o, const MdlgenModel& m) {
    for (const MdlgenCloud& c : m.clouds) {
        o.u32(c.flags);
        o.u32(uint32_t(c.transform));
        o.u32(c.material);
        o.u32(c.scaleHash);
        o.f32(c.scale);
        o.u32(0);
        o.f32(0); // drag
        for (int i = 0; i < 6; ++i)
            o.f32(0); // force, acceleration
        o.f32(c.lifetime[0]);
        o.f32(c.lifetime[1]);
        for (int i = 0; i < 5; ++i)
            o.u32(0); // no flipbook
        o.u32(uint32_t(c.emitters.size()));
        o.u32(0);
    }
    for (const MdlgenCloud& c : m.clouds)
        for (const MdlgenEmitter& e : c.emitters) {
            for (float v : e.position)
                o.f32(v);
            o.u32(e.bone);
            o.u32(e.point);
            o.u32(e.kind);
            o.f32(e.period);
            for (int i = 0; i < 11; ++i)
                o.f32(0); // extent, velocity, inherit, radial, random
            o.f32(e.mass[0]);
            o.f32(e.mass[1]);
        }
}

// Light records, then animations. An animation opens with four key counts, one for the colours and
// three for the float tracks, and its keys follow directly.
void Lights(Out& o, const MdlgenModel& m) {
    for (const MdlgenLight& l : m.lights) {
        o.u8(l.kind);
        for (uint8_t c : l.rgb)
            o.u8(c);
        o.f32(l.intensity);
        o.f32(l.rangeStart);
        o.f32(l.rangeEnd);
        for (float v : l.position)
            o.f32(v);
    }
    for (const MdlgenLightAnim& a : m.lightAnims) {
        o.u32(a.light);
        o.u32(0);
        o.u32(uint32_t(a.colourTimes.size()));
        for (const auto& times : a.floatTimes)
            o.u32(uint32_t(times.size()));
        // The counts come from the time arrays alone, so colours must be as long as colourTimes,
        // and floats[k] as long as floatTimes[k]. A shorter value array would shift what follows.
        for (float t : a.colourTimes)
            o.f32(t);
        for (const auto& c : a.colours)
            for (uint8_t v : c)
                o.u8(v);
        for (int k = 0; k < 3; ++k) {
            for (float t : a.floatTimes[k])
                o.f32(t);
            for (float v : a.floats[k])
                o.f32(v);
        }
    }
}

// A list carries its own length, while the number of lists stands in the geometry header.
void VisibilityLists(Out& o, const MdlgenModel& m) {
    for (const auto& list : m.visLists) {
        o.u32(uint32_t(list.size()));
        for (const MdlgenVisObject& v : list) {
            o.u32(v.kind);
            o.u32(v.index);
        }
    }
}

// Material records come first, then the layer fields of the whole model as separate arrays.
// Materials with one and two layers give three texture flag words, then three slot bytes, and so
// on.
void Materials(Out& o, const MdlgenModel& m) {
    for (const MdlgenMaterial& mat : m.materials) {
        o.u8(mat.flags);
        o.u8(mat.kind);
        o.u32(mat.animHash);
        o.u8(mat.pixelShader);
        o.u8(uint32_t(LayersOf(mat).size()));
    }
    const std::vector<MdlgenLayer> all = AllLayers(m);
    for (const MdlgenLayer& l : all)
        o.u16(l.textureFlags);
    for (const MdlgenLayer& l : all)
        o.u8(uint8_t(l.slot));
    for (const MdlgenLayer& l : all)
        o.u32(l.transformHash);
    for (const MdlgenLayer& l : all)
        o.u8(l.coordSource);
    for (const MdlgenLayer& l : all)
        o.u8(l.textureIndex);
    // Present just when the header's blend word is 1; a mismatch would move the sections behind
    // it.
    if (m.blendBytes)
        for (const MdlgenLayer& l : all)
            o.u8(l.blend);
}

// Records {flags, name index, hash, shader, constant count, texture count}, the textures'
// flags, indices (and blend bytes), the constants {0, value} and their names.
void BinaryMaterials(Out& o, const MdlgenModel& m) {
    // Grouped by field across the binary materials, as in Materials: records, texture flags,
    // texture indices, blend bytes, constants, then constant names.
    for (const MdlgenBinaryMaterial& b : m.binaryMaterials) {
        o.u8(b.flags);
        o.u8(b.nameIndex);
        o.u32(b.animHash);
        o.u8(0);
        o.u8(uint32_t(b.constants.size()));
        o.u8(uint32_t(b.textures.size()));
    }
    for (const MdlgenBinaryMaterial& b : m.binaryMaterials)
        for (size_t t = 0; t < b.textures.size(); ++t)
            o.u16(0x1 | 0x4);
    for (const MdlgenBinaryMaterial& b : m.binaryMaterials)
        for (uint8_t t : b.textures)
            o.u8(t);
    if (m.blendBytes)
        for (const MdlgenBinaryMaterial& b : m.binaryMaterials)
            for (size_t t = 0; t < b.textures.size(); ++t)
                o.u8(1);
    for (const MdlgenBinaryMaterial& b : m.binaryMaterials)
        for (size_t c = 0; c < b.constants.size(); ++c) {
            // Flags may be given for the first few constants only; the rest get 0.
            o.u32(c < b.constantFlags.size() ? b.constantFlags[c] : 0);
            o.u32(b.constants[c]);
        }
    for (const MdlgenBinaryMaterial& b : m.binaryMaterials)
        for (size_t c = 0; c < b.constants.size(); ++c) {
            // A constant without a name is called "c". A name per constant is needed, as the names
            // are matched by order alone.
            const std::string name = c < b.constantNames.size() ? b.constantNames[c] : "c";
            for (char ch : name)
                o.u8(uint8_t(ch));
            o.u8(0);
        }
}

// Eight corners (bit 0 x, bit 1 y, bit 2 z at max) and twelve triangles.
void CollisionBox(Out& o, const MdlgenBox& box) {
    static const uint16_t FACES[36] = {0, 3, 1, 0, 2, 3, 4, 7, 6, 4, 5, 7, 0, 5, 4, 0, 1, 5,
                                       2, 7, 3, 2, 6, 7, 0, 6, 2, 0, 4, 6, 1, 7, 5, 1, 3, 7};
    o.u32(36);
    o.u32(8);
    for (uint16_t i : FACES)
        o.u16(i);
    // A corner's number spells its position: 5 is binary 101, so it lies at maximum x, minimum y
    // and maximum z. FACES uses these numbers.
    for (int corner = 0; corner < 8; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            o.f32((corner >> axis) & 1 ? box.max[axis] : box.min[axis]);
}

// A unit vector as the stored form packs it: x in 16 bits, y in 15, the sign of z in bit 15.
void PackUnit(const float n[3], uint16_t* a, uint16_t* b) {
    *a = uint16_t(std::lround((double(n[0]) + 1.0) * 65535.0 / 2.0));
    *b = uint16_t(std::lround((double(n[1]) + 1.0) * 32767.0 / 2.0) | (n[2] < 0 ? 0x8000 : 0));
}

// What the expansion makes of a packed vector, in the same single-precision steps.
void UnpackUnit(uint16_t a, uint16_t b, float out[3]) {
    // 0 gives -1 and 65535 gives 1. No word stands for 0 exactly: PackUnit turns x = 0 into 32768,
    // which comes back as about 0.000015.
    const float x = float(a) * float(2.0 / 65535.0) - 1.0f;
    const float y = float(b & 0x7FFF) * float(2.0 / 32767.0) - 1.0f;
    // Rounding can push x * x + y * y slightly above 1; without the fmin the root would then be
    // NaN.
    const float z = std::sqrt(1.0f - std::fmin(1.0f, x * x + y * y));
    out[0] = x;
    out[1] = y;
    out[2] = (b & 0x8000) ? -z : z;
}

// A texture coordinate as the stored form keeps it: an integer part and a 16-bit fraction
// of C = 65537 / 2^32 (just below 1/65535).
constexpr double UV_FRACTION = 65537.0 / 4294967296.0;

struct StoredUv {
    int16_t part;
    uint16_t fraction;
    // What the expansion makes of it, in the same double-precision steps.
    float Value() const { return float(double(part) + double(fraction) * UV_FRACTION); }
};

// Rounding down keeps the fraction from being negative: -0.25 becomes part -1 and fraction 49151,
// about 0.75. The integer part has to fit 16 signed bits.
StoredUv QuantizeUv(float value) {
    const double part = std::floor(double(value));
    const double steps = std::round((double(value) - part) / UV_FRACTION);
    return {int16_t(part), uint16_t(std::fmin(65535.0, steps))};
}

struct PackedUnit {
    uint16_t a = 0, b = 0;
};

// A vertex in its quantized state. StoredBox writes the packed members as they are and Box writes
// what they unpack to, which keeps the two forms in agreement.
struct BoxVertex {
    float position[3];
    PackedUnit normal, tangent, bitangent;
    StoredUv uv[2];
};

// Zero segments count as one, so the divisions and loops over n have something to work on.
uint32_t Segments(const MdlgenBox& box) {
    return std::max<uint32_t>(1, box.segments);
}

// Faces share no vertices, because normals and texture coordinates differ at the edges. One
// segment gives 6 * 4 = 24 vertices, two give 6 * 9 = 54.
uint32_t BoxVertexCount(const MdlgenBox& box) {
    const uint32_t n = Segments(box);
    return 6 * (n + 1) * (n + 1);
}

// A face's vertex (i along the face's first axis, j along its second): a plain box keeps its
// corners in a turn, a split face goes row by row.
uint32_t FaceVertex(uint32_t n, uint32_t i, uint32_t j) {
    // A plain face numbers (0,0), (1,0), (1,1), (0,1) as 0, 1, 2, 3. With n = 2 the middle vertex
    // (1,1) is 1 * 3 + 1 = 4.
    if (n == 1)
        return j ? 3 - i : i;
    return j * (n + 1) + i;
}

// An edge split into n: the ends exactly, the steps between by ratio.
float Along(float low, float high, uint32_t i, uint32_t n) {
    // The ends are returned untouched, as the formula could miss high by a rounding step and leave
    // a gap between faces. From 0 to 10 in four steps, i = 1 gives 2.5.
    if (i == 0)
        return low;
    if (i == n)
        return high;
    return low + (high - low) * float(i) / float(n);
}

PackedUnit AxisUnit(int axis, float sign) {
    float v[3] = {0, 0, 0};
    v[axis] = sign;
    PackedUnit p;
    PackUnit(v, &p.a, &p.b);
    return p;
}

// Faces by axis and side; the tangent runs along the face's first axis, the bitangent along
// its second.
std::vector<BoxVertex> BoxVertices(const MdlgenBox& box) {
    const uint32_t n = Segments(box), face = (n + 1) * (n + 1);
    std::vector<BoxVertex> vertices(BoxVertexCount(box));
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The face's own axes follow its normal's axis in cyclic order: for axis 0 they are 1
            // and 2, for axis 2 they are 0 and 1.
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            // Face number axis * 2 + side, so odd faces are the upper sides; BoxIndexList depends
            // on this to choose the winding.
            BoxVertex* first = &vertices[size_t(axis * 2 + side) * face];
            for (uint32_t j = 0; j <= n; ++j)
                for (uint32_t i = 0; i <= n; ++i) {
                    BoxVertex& v = first[FaceVertex(n, i, j)];
                    v.position[axis] = side ? box.max[axis] : box.min[axis];
                    v.position[u] = Along(box.min[u], box.max[u], i, n);
                    v.position[w] = Along(box.min[w], box.max[w], j, n);
                    v.normal = AxisUnit(axis, side ? 1.0f : -1.0f);
                    v.tangent = AxisUnit(u, 1.0f);
                    v.bitangent = AxisUnit(w, 1.0f);
                    // The box's four texture values are the pair at the low corner, then the pair
                    // at the high corner.
                    v.uv[0] = QuantizeUv(Along(box.uv[0], box.uv[2], i, n));
                    v.uv[1] = QuantizeUv(Along(box.uv[1], box.uv[3], j, n));
                }
        }
    return vertices;
}

// Two triangles a cell, faces in vertex order. A cell's turn faces the upper side of its axis
// outwards, so the lower side's triangles run the other way: every face is wound outwards
// and a draw that culls back faces shows the box from outside.
std::vector<uint16_t> BoxIndexList(const MdlgenBox& box) {
    static constexpr uint32_t UPPER[6] = {0, 1, 2, 0, 2, 3}, LOWER[6] = {0, 2, 1, 0, 3, 2};
    const uint32_t n = Segments(box), face = (n + 1) * (n + 1);
    std::vector<uint16_t> list;
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                // The cell's corners in a turn around it, which is the order that UPPER and LOWER
                // index.
                const uint32_t c[4] = {FaceVertex(n, i, j), FaceVertex(n, i + 1, j),
                                       FaceVertex(n, i + 1, j + 1), FaceVertex(n, i, j + 1)};
                for (uint32_t k : f % 2 ? UPPER : LOWER)
                    list.push_back(uint16_t(f * face + c[k]));
            }
    return list;
}

// count indices cycling the box's list from index first on.
void BoxIndices(Out& o, const std::vector<uint16_t>& list, uint32_t count, uint32_t first = 0) {
    // The list is treated as a ring: 36 indices from position 6 in a list of 36 run to its end and
    // finish with the first six. The list must not be empty.
    for (uint32_t i = 0; i < count; ++i)
        o.u16(list[(first + i) % list.size()]);
}

// The box's extras of a composite's piece, as the description gives them per box.
struct BoxExtras {
    std::vector<MdlgenSeam> seams;
    std::vector<uint32_t> group;
    std::array<uint32_t, 3> levels;
};

// The three per-box arrays of the model may be shorter than its boxes. A box beyond their end gets
// no seams, no group and three levels of the full index count, which is 144 for two segments.
BoxExtras ExtrasOf(const MdlgenModel& m, size_t box) {
    BoxExtras extras;
    const uint32_t indices = 36 * Segments(m.boxes[box]) * Segments(m.boxes[box]);
    extras.levels = {indices, indices, indices};
    if (box < m.boxSeams.size())
        extras.seams = m.boxSeams[box];
    if (box < m.boxGroups.size())
        extras.group = m.boxGroups[box];
    if (box < m.boxLevels.size())
        extras.levels = m.boxLevels[box];
    return extras;
}

// Without tangents this is 0x15, with them 0x1015. The group bit is left to Box, which adds it
// when it writes the format word.
uint32_t BoxFileFormat(const MdlgenModel& m) {
    return BOX_FILE_FORMAT | (m.tangents ? FILE_FORMAT_TANGENT : 0) |
           (m.bitangents ? FILE_FORMAT_BITANGENT : 0);
}

// Writes the packed vector as it expands, rounding included, instead of the exact axis.
void PutUnpacked(Out& o, const PackedUnit& p) {
    float v[3];
    UnpackUnit(p.a, p.b, v);
    for (float c : v)
        o.f32(c);
}

// One expanded geoset: counts, indices, interleaved vertices, the group's bones, then the seams.
// The format word describes the layout of a vertex, so a change to the vertex loop needs a change
// there too.
void Box(Out& o, const MdlgenModel& m, size_t index) {
    const MdlgenBox& box = m.boxes[index];
    const BoxExtras extras = ExtrasOf(m, index);
    const std::vector<MdlgenSeam>& seams = extras.seams;
    // A box without a group list forms a group of its single bone.
    const std::vector<uint32_t> bones =
        extras.group.empty() ? std::vector<uint32_t>{box.bone} : extras.group;
    o.u16(box.material);
    o.u16(0);
    for (uint32_t count : extras.levels)
        o.u32(count);
    o.u32(BoxVertexCount(box));
    o.u32(BoxFileFormat(m) | (m.groupedBoxes ? FILE_FORMAT_GROUP : 0));
    o.u32(1); // one group
    o.u32(uint32_t(bones.size()));
    o.u32(uint32_t(seams.size()));
    const std::vector<uint16_t> list = BoxIndexList(box);
    // A level with the same count as the one before shares its indices and writes none. Counts of
    // 36, 36 and 12 write 36 indices and then 12, these starting at position 12 of the list so
    // that they differ from the first level's start.
    for (int level = 0; level < 3; ++level)
        if (level == 0 || extras.levels[level] != extras.levels[level - 1])
            BoxIndices(o, list, extras.levels[level], 6 * uint32_t(level));
    for (const BoxVertex& v : BoxVertices(box)) {
        for (float c : v.position)
            o.f32(c);
        if (m.groupedBoxes)
            o.u32(0);
        PutUnpacked(o, v.normal);
        if (m.tangents)
            PutUnpacked(o, v.tangent);
        if (m.bitangents)
            PutUnpacked(o, v.bitangent);
        o.f32(v.uv[0].Value());
        o.f32(v.uv[1].Value());
    }
    o.u32(uint32_t(bones.size())); // transforms of the group
    for (uint32_t bone : bones)
        o.u32(bone);
    for (const MdlgenSeam& seam : seams) {
        o.u32(seam.vertex);
        o.u32(seam.a);
        o.u32(seam.b);
    }
}

// Integer parts of one texture component as runs of equal values.
void UvRuns(const std::vector<BoxVertex>& vertices, int component, std::vector<uint16_t>* lengths,
            std::vector<int16_t>* parts) {
    for (const BoxVertex& v : vertices) {
        const int16_t part = v.uv[component].part;
        // A run stops at 0xFFFF because its length is written in 16 bits; the same part then opens
        // a new run. Parts 0, 0, 1, 0 give lengths 2, 1, 1 with values 0, 1, 0.
        if (!parts->empty() && parts->back() == part && lengths->back() < 0xFFFF) {
            ++lengths->back();
            continue;
        }
        parts->push_back(part);
        lengths->push_back(1);
    }
}

// The member pointer chooses normal, tangent or bitangent, so one loop writes any of the three as
// an array of its own, four bytes a vertex.
void PutPacked(Out& o, const std::vector<BoxVertex>& vertices, PackedUnit BoxVertex::*unit) {
    for (const BoxVertex& v : vertices) {
        o.u16((v.*unit).a);
        o.u16((v.*unit).b);
    }
}

// One stored geoset, with the vertex data split into arrays by field instead of interleaved. It
// takes the box alone, without the seams, groups and levels that Box adds.
void StoredBox(Out& o, const MdlgenModel& m, const MdlgenBox& box) {
    const std::vector<uint16_t> list = BoxIndexList(box);
    const std::vector<BoxVertex> vertices = BoxVertices(box);
    // Both detail levels allowed.
    o.u32((m.tangents ? STORED_GEOSET_TANGENTS : 0) |
          (m.bitangents ? STORED_GEOSET_BITANGENTS : 0));
    o.u32(box.material);
    o.u32(uint32_t(list.size()));
    o.u32(uint32_t(vertices.size()));
    o.u32(1); // texture sets, groups, transform table, pinned records
    o.u32(1);
    o.u32(1);
    o.u32(0);
    BoxIndices(o, list, uint32_t(list.size()));
    for (const BoxVertex& v : vertices)
        for (float c : v.position)
            o.f32(c);
    PutPacked(o, vertices, &BoxVertex::normal);
    if (m.tangents)
        PutPacked(o, vertices, &BoxVertex::tangent);
    if (m.bitangents)
        PutPacked(o, vertices, &BoxVertex::bitangent);
    // A texture coordinate is stored in two places: its integer part in the runs, its fraction per
    // vertex below. The lengths of a component's runs add up to the vertex count.
    std::vector<uint16_t> uLengths, vLengths;
    std::vector<int16_t> uParts, vParts;
    UvRuns(vertices, 0, &uLengths, &uParts);
    UvRuns(vertices, 1, &vLengths, &vParts);
    // Both run counts come first, then the lengths of u and v, then their values.
    o.u16(uint32_t(uLengths.size()));
    o.u16(uint32_t(vLengths.size()));
    for (const auto* lengths : {&uLengths, &vLengths})
        for (uint16_t n : *lengths)
            o.u16(n);
    for (const auto* parts : {&uParts, &vParts})
        for (int16_t n : *parts)
            o.u16(uint16_t(n));
    for (const BoxVertex& v : vertices) {
        o.u16(v.uv[0].fraction);
        o.u16(v.uv[1].fraction);
    }
    // The group covers the whole box: its vertex count, one transform, and that transform's bone
    // in a byte.
    o.u16(uint32_t(vertices.size())); // the one group
    o.u8(1);
    o.u8(box.bone);
}

// Rotation keys as the stored form keeps them: three 16-bit Euler angle words (x, then y,
// then z, row-major matrix M = Rx Ry Rz, angle = word x 2 pi / 65535 - pi).
constexpr float ANGLE_STEP = float(2.0 * 3.14159265358979323846 / 65535.0);
constexpr float ANGLE_PI = 3.14159265358979323846f;

// Takes the entries of the rotation matrix that the three angles depend on, then maps -pi to 0 and
// pi to 65535. An angle of 0 falls on 32767.5, between two words, so even an unrotated key comes
// back slightly turned.
void EulerWords(const float q[4], uint16_t words[3]) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // The matrix M is the transpose of the usual rotation of q, which is Rz Ry Rx.
    const double r00 = 1 - 2 * (y * y + z * z), r10 = 2 * (x * y + w * z);
    const double r20 = 2 * (x * z - w * y), r21 = 2 * (y * z + w * x);
    const double r22 = 1 - 2 * (x * x + y * y);
    const double angles[3] = {std::atan2(r21, r22),
                              std::asin(std::fmax(-1.0, std::fmin(1.0, -r20))),
                              std::atan2(r10, r00)};
    for (int i = 0; i < 3; ++i) {
        const double word = std::round((angles[i] + 3.14159265358979323846) * 65535.0 /
                                       (2.0 * 3.14159265358979323846));
        words[i] = uint16_t(std::fmax(0.0, std::fmin(65535.0, word)));
    }
}

// Replaces m by m times b. The product is built in r because the old values of m are needed until
// the last entry is done.
void Multiply(float m[9], const float b[9]) {
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = m[i * 3] * b[j] + m[i * 3 + 1] * b[3 + j] + m[i * 3 + 2] * b[6 + j];
    std::memcpy(m, r, sizeof r);
}

// What the expansion rebuilds from the words, in the same single-precision steps.
void EulerQuat(const uint16_t words[3], float q[4]) {
    float c[3], s[3];
    for (int i = 0; i < 3; ++i) {
        const float angle = float(words[i]) * ANGLE_STEP - ANGLE_PI;
        c[i] = std::cos(angle);
        s[i] = std::sin(angle);
    }
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float rx[9] = {1, 0, 0, 0, c[0], s[0], 0, -s[0], c[0]};
    const float ry[9] = {c[1], 0, -s[1], 0, 1, 0, s[1], 0, c[1]};
    const float rz[9] = {c[2], s[2], 0, -s[2], c[2], 0, 0, 0, 1};
    // Starting from the identity, the factors go on from the right, which yields Rx Ry Rz in that
    // order.
    Multiply(m, rx);
    Multiply(m, ry);
    Multiply(m, rz);
    const float trace = m[0] + m[4] + m[8];
    float& x = q[0];
    float& y = q[1];
    float& z = q[2];
    float& w = q[3];
    // Each branch takes the root for a component that is large, so that the division by the root
    // stays well conditioned. An identity matrix has trace 3, root 2 and w = 1.
    if (trace > 0) {
        const float root = std::sqrt(trace + 1.0f), t = 0.5f / root;
        w = root / 2;
        x = t * (m[5] - m[7]);
        y = t * (m[6] - m[2]);
        z = t * (m[1] - m[3]);
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const float root = std::sqrt(m[0] - (m[4] + m[8]) + 1.0f);
        // A root of 0 makes t 0 as well, which avoids dividing by it.
        const float t = root == 0 ? root : 0.5f / root;
        x = root / 2;
        w = t * (m[5] - m[7]);
        y = t * (m[1] + m[3]);
        z = t * (m[2] + m[6]);
    } else if (m[4] > m[8]) {
        const float root = std::sqrt(m[4] - (m[0] + m[8]) + 1.0f);
        const float t = root == 0 ? root : 0.5f / root;
        y = root / 2;
        w = t * (m[6] - m[2]);
        x = t * (m[1] + m[3]);
        z = t * (m[5] + m[7]);
    } else {
        // Reached when m[8] is the largest diagonal entry or ties for it, so z is taken from the
        // root.
        const float root = std::sqrt(m[8] - (m[0] + m[4]) + 1.0f);
        const float t = root == 0 ? root : 0.5f / root;
        z = root / 2;
        w = t * (m[1] - m[3]);
        x = t * (m[2] + m[6]);
        y = t * (m[5] + m[7]);
    }
}

// The rotation track the expansion yields: quantized, each key in the previous one's hemisphere.
std::vector<MdlgenKey> StoredRotations(const std::vector<MdlgenKey>& keys) {
    // The copy keeps the ticks; the loop replaces just the values.
    std::vector<MdlgenKey> out = keys;
    for (size_t i = 0; i < out.size(); ++i) {
        uint16_t words[3];
        EulerWords(keys[i].value, words);
        float* q = out[i].value;
        EulerQuat(words, q);
        // q and -q are the same rotation, so the sign is free. The first key gets a w that is not
        // negative, and a later one is compared with the key before it after that key's own flip,
        // which keeps interpolation on the short way.
        const float dot = i == 0 ? q[3]
                                 : q[0] * out[i - 1].value[0] + q[1] * out[i - 1].value[1] +
                                       q[2] * out[i - 1].value[2] + q[3] * out[i - 1].value[3];
        if (dot < 0)
            for (int c = 0; c < 4; ++c)
                q[c] = -q[c];
    }
    return out;
}

// Key times as delta-of-delta codes: sign bit 6 set adds the magnitude to 2 last1 - last2.
void TimeCodes(Out& o, const std::vector<MdlgenKey>& keys) {
    uint32_t last1 = 0, last2 = 0;
    for (const MdlgenKey& k : keys) {
        // The guess is that keys are evenly spaced. Ticks 0, 100, 200, 300 leave differences of 0,
        // 100, 0, 0, and a zero costs one byte.
        const uint32_t diff = k.tick - (2 * last1 - last2);
        // The subtraction wraps, so the upper half of the range stands for negative differences:
        // tick 150 where 200 was expected gives magnitude 50 with the add bit clear.
        const bool add = diff <= 0x7FFFFFFFu;
        uint32_t magnitude = add ? diff : 0u - diff;
        // The first byte has six value bits, the sign in bit 6 and a continuation mark in bit 7.
        // Adding 100 leaves 36 here and 1 above it, so it goes out as E4 01.
        uint32_t byte = (add ? 0x40 : 0) | (magnitude & 0x3F);
        magnitude >>= 6;
        // A byte is written once it is known whether another follows, which is why the mark is set
        // on the pending byte. The loop moves up to three groups of seven bits.
        for (int level = 0; magnitude && level < 3; ++level) {
            o.u8(byte | 0x80);
            byte = magnitude & 0x7F;
            magnitude >>= 7;
        }
        // What is left after 6 + 21 bits fits in a fifth and last byte.
        if (magnitude) {
            o.u8(byte | 0x80);
            byte = magnitude;
        }
        o.u8(byte);
        last2 = last1;
        last1 = k.tick;
    }
}

// One angle word as a signed delta from the previous key's: bit 6 set subtracts.
void WordCode(Out& o, uint16_t value, uint16_t previous) {
    // The difference is taken modulo 65536 and coded the shorter way round: from 10 to 65530 is a
    // step of 16 downwards, not 65520 upwards.
    const uint16_t delta = uint16_t(value - previous);
    const bool subtract = delta > 0x7FFF;
    const uint32_t magnitude = subtract ? 65536u - delta : delta;
    const uint32_t sign = subtract ? 0x40 : 0;
    // One byte holds 6 bits, two hold 13, and three take the rest, as the magnitude is at most
    // 32768. A step of 100 upwards is A4 01: the low six bits 36 with the continuation mark, then
    // 1.
    if (magnitude < 64) {
        o.u8(sign | magnitude);
    } else if (magnitude < (1u << 13)) {
        o.u8(0x80 | sign | (magnitude & 0x3F));
        o.u8(magnitude >> 6);
    } else {
        o.u8(0x80 | sign | (magnitude & 0x3F));
        o.u8(0x80 | ((magnitude >> 6) & 0x7F));
        o.u8(magnitude >> 13);
    }
}

// Positions and scales: coded times, then three plain floats per key, so these values lose nothing
// in the stored form.
void StoredKeys(Out& o, const std::vector<MdlgenKey>& keys) {
    TimeCodes(o, keys);
    for (const MdlgenKey& k : keys)
        for (int i = 0; i < 3; ++i)
            o.f32(k.value[i]);
}

void StoredRotationKeys(Out& o, const std::vector<MdlgenKey>& keys) {
    TimeCodes(o, keys);
    // A component is coded against the same component of the previous key, and the first key
    // against 0. A decoder must start from zeros for each track as well.
    uint16_t previous[3] = {0, 0, 0};
    for (const MdlgenKey& k : keys) {
        uint16_t words[3];
        EulerWords(k.value, words);
        for (int i = 0; i < 3; ++i) {
            WordCode(o, words[i], previous[i]);
            previous[i] = words[i];
        }
    }
}

// The expanded layout: all ticks, then all values, with the number of floats per key given by the
// caller, 4 for rotations and 3 otherwise.
void Keys(Out& o, const std::vector<MdlgenKey>& keys, int values) {
    for (const MdlgenKey& k : keys)
        o.u32(k.tick);
    for (const MdlgenKey& k : keys)
        for (int i = 0; i < values; ++i)
            o.f32(k.value[i]);
}

// Every head first, then each transform's key counts and keys.
void TextureTransforms(Out& o, const std::vector<MdlgenTextureTransform>& transforms) {
    for (const MdlgenTextureTransform& t : transforms) {
        for (float v : t.base)
            o.f32(v);
        o.u32(t.flags);
        o.u32(t.hash);
    }
    for (const MdlgenTextureTransform& t : transforms) {
        // Key counts take 16 bits here, so a track may have at most 65535 keys.
        o.u16(uint32_t(t.moves.size()));
        o.u16(uint32_t(t.scales.size()));
        Keys(o, t.moves, 3);
        Keys(o, t.scales, 3);
    }
}

// Section flags of the class data, which share the skeleton flags' word: action points,
// bones, events.
constexpr uint32_t CLASS_ACTION_POINTS = 0x8;
constexpr uint32_t CLASS_BONES = 0x10;
constexpr uint32_t CLASS_EVENTS = 0x100;
constexpr uint32_t CLASS_SOUNDS = 0x200;

// Adds a bit for the sections that are present to the model's own flags. MdlgenStoredSkeleton
// tests the same conditions before writing a section, sounds counting as present when either
// sounds or sound keys exist.
uint32_t SkeletonWord(const MdlgenModel& m) {
    return m.skeletonFlags | (m.actionPoints.empty() ? 0 : CLASS_ACTION_POINTS) |
           (m.bones.empty() ? 0 : CLASS_BONES) | (m.events.empty() ? 0 : CLASS_EVENTS) |
           (m.sounds.empty() && m.soundKeys.empty() ? 0 : CLASS_SOUNDS);
}

// Events: all ticks, then all codes.
void Events(Out& o, const MdlgenModel& m) {
    for (const MdlgenEvent& e : m.events)
        o.u32(e.tick);
    for (const MdlgenEvent& e : m.events)
        o.u8(e.code);
}

// The 44 bytes the stored and expanded class data share.
void SkeletonHeaderCommon(Out& o, const MdlgenModel& m) {
    o.u32(VERSION);
    o.u32(0);
    o.u32(SkeletonWord(m));
    o.u32(m.modelSignature);
    o.u32(m.visibilitySignature);
    o.u32(uint32_t(m.cylinders.size()));
    o.u32(uint32_t(m.sequences.size()));
    o.u32(m.classFlags);
    o.f32(m.impostorDistance);
    o.u32(m.attachKey);
    o.f32(m.scale);
}

// In the expanded form the counts are gathered here, whereas the stored form puts a count at the
// head of its section. The order and widths of the counts are fixed by position, so a new one
// cannot be slipped in between.
void SkeletonHeader(Out& o, const MdlgenModel& m) {
    SkeletonHeaderCommon(o, m);
    o.u32(uint32_t(m.bones.size()));
    o.u32(uint32_t(m.finalPop));
    o.u32(uint32_t(m.actionPoints.size()));
    o.u32(uint32_t(m.visTracks.size()));
    o.u16(uint32_t(m.events.size())); // events, model events
    o.u16(uint32_t(m.modelEvents.size()));
    o.u32(uint32_t(m.sounds.size()));
    o.u32(uint32_t(m.soundKeys.size()));
    o.u32(uint32_t(m.textureTransforms.size()));
    o.u32(0);                               // not read
    o.u16(uint32_t(m.colourTracks.size())); // colour tracks, deformer bindings
    o.u16(uint32_t(m.deformers.size()));
    // These four counts are single bytes, so there may be at most 255 tracks of a kind.
    o.u8(uint32_t(m.cloudScaleTracks.size()));
    o.u8(uint32_t(m.scalarTracks.size()));
    o.u8(uint32_t(m.byteTracks.size()));
    o.u8(uint32_t(m.vectorTracks.size()));
}

// Value bytes per key: colour 4 bytes, scalar f32, byte u8, vector 4 x f32.
enum class TrackKind { Colour, Scalar, Byte, Vector };

// One routine for four kinds of track: hash, key count, ticks, then values in the width that kind
// asks for. The count comes from the ticks, so values must have the same length.
void ValueTracks(Out& o, const std::vector<MdlgenValueTrack>& tracks, TrackKind kind) {
    for (const MdlgenValueTrack& t : tracks) {
        o.u32(t.hash);
        o.u32(uint32_t(t.ticks.size()));
        for (uint32_t tick : t.ticks)
            o.u32(tick);
        for (const auto& v : t.values)
            switch (kind) {
            case TrackKind::Colour:
                // Colour components are held as floats and cut to whole numbers from 0 to 255;
                // fractions are dropped, not rounded.
                for (float c : v)
                    o.u8(uint32_t(c));
                break;
            case TrackKind::Scalar:
                o.f32(v[0]);
                break;
            case TrackKind::Byte:
                o.u8(uint32_t(v[0]));
                break;
            case TrackKind::Vector:
                for (float c : v)
                    o.f32(c);
                break;
            }
    }
}

} // namespace

// The expanded geometry. The counts stand in the header and most sections have no marker of their
// own, so a reader finds them by this order alone.
std::vector<uint8_t> MdlgenGeometry(const MdlgenModel& m) {
    Out o;
    GeometryHeader(o, m);
    Lights(o, m);
    Materials(o, m);
    BinaryMaterials(o, m);
    Cloths(o, m);
    Lightnings(o, m);
    for (size_t i = 0; i < m.boxes.size(); ++i)
        Box(o, m, i);
    for (const MdlgenBox& box : m.collisions)
        CollisionBox(o, box);
    Streaks(o, m);
    VisibilityLists(o, m);
    CloudBlock(o, m);
    return o.b;
}

// The stored geometry holds materials, cloths, boxes and collision boxes. The last two open with a
// count and are left out when empty, as the header's flags announce.
std::vector<uint8_t> MdlgenStoredGeometry(const MdlgenModel& m) {
    Out o;
    GeometryHeaderCommon(o, m);
    Materials(o, m);
    StoredCloths(o, m);
    if (!m.boxes.empty()) {
        o.u32(uint32_t(m.boxes.size()));
        for (const MdlgenBox& box : m.boxes)
            StoredBox(o, m, box);
    }
    if (!m.collisions.empty()) {
        o.u32(uint32_t(m.collisions.size()));
        for (const MdlgenBox& box : m.collisions)
            CollisionBox(o, box);
    }
    return o.b;
}

// The expanded class data, again found by order from the header's counts. Rotations go out as
// given, so pass the model through MdlgenAsStored first when the result is to match an expansion
// of the stored form.
std::vector<uint8_t> MdlgenSkeleton(const MdlgenModel& m) {
    Out o;
    SkeletonHeader(o, m);
    for (const MdlgenCylinder& c : m.cylinders) {
        o.u32(c.slot);
        o.f32(c.radius);
        o.f32(c.top);
        o.f32(c.bottom);
    }
    for (const MdlgenActionPoint& p : m.actionPoints) {
        o.u32(p.key);
        for (float v : p.position)
            o.f32(v);
        o.u32(p.bone);
        o.u32(0); // no visibility track
    }
    for (const MdlgenBone& bone : m.bones) {
        for (float p : bone.pivot)
            o.f32(p);
        o.u32(bone.flags);
    }
    // A second pass: the key tracks start after the pivots and flags of the last bone.
    for (const MdlgenBone& bone : m.bones) {
        o.u16(uint32_t(bone.positions.size()));
        o.u16(uint32_t(bone.rotations.size()));
        o.u16(uint32_t(bone.scales.size()));
        Keys(o, bone.positions, 3);
        Keys(o, bone.rotations, 4);
        Keys(o, bone.scales, 3);
    }
    for (const MdlgenVisTrack& v : m.visTracks) {
        o.u32(v.gate);
        o.u32(uint32_t(v.ticks.size()));
        o.u32(v.parity);
        for (uint32_t tick : v.ticks)
            o.u32(tick);
    }
    Events(o, m);
    for (const MdlgenSequence& s : m.sequences) {
        o.u8(s.lineage);
        o.u32(s.id);
        o.u32(s.start);
        o.u32(s.end);
        o.u8(s.firstEvent);
        o.u8(s.endEvent);
        o.u32(s.loopOffset);
        o.f32(s.speed);
    }
    for (const MdlgenDeformer& d : m.deformers) {
        o.u32(0);
        o.u32(d.sequence);
        o.u32(d.part);
        o.u32(uint32_t(d.bones.size()));
        for (uint32_t bone : d.bones)
            o.u32(bone);
    }
    // The sequence indices form an array of their own ahead of the sound records.
    for (const MdlgenSound& sound : m.sounds)
        o.u32(sound.sequence);
    for (const MdlgenSound& sound : m.sounds) {
        o.u32(uint32_t(sound.time));
        o.u32(sound.path);
        o.f32(sound.value);
        for (int16_t c : sound.position)
            o.u16(uint16_t(c));
    }
    for (const MdlgenSoundKey& k : m.soundKeys) {
        o.u32(k.path);
        o.u32(0);
        o.u32(k.key);
    }
    TextureTransforms(o, m.textureTransforms);
    // The tracks follow in the order of their counts at the end of the header. Cloud scales are
    // plain scalars in the file and differ from scalarTracks by their place alone.
    ValueTracks(o, m.colourTracks, TrackKind::Colour);
    ValueTracks(o, m.cloudScaleTracks, TrackKind::Scalar);
    ValueTracks(o, m.scalarTracks, TrackKind::Scalar);
    ValueTracks(o, m.byteTracks, TrackKind::Byte);
    ValueTracks(o, m.vectorTracks, TrackKind::Vector);
    for (const MdlgenModelEvent& e : m.modelEvents)
        o.u32(uint32_t(e.time));
    for (const MdlgenModelEvent& e : m.modelEvents) {
        o.u32(e.disabled);
        o.u32(e.name);
    }
    return o.b;
}

namespace {

// Sounds name their sequence by id and by place among the sequences of that id; a sound past
// the sequences (ambient) names none.
constexpr uint32_t SOUND_NO_SEQUENCE = 0xD3BDF2C9;
constexpr uint32_t SOUND_UNBOUND_INDEX = 65536; // its sequence index once expanded
constexpr uint32_t SOUND_BIG_RECORDS = 0x10000; // head bit: 21-byte records

// Writes both counts, with the record size marked in the first one, then sounds and sound keys.
// Sounds refer to a sequence by id and offset instead of by index.
void StoredSounds(Out& o, const MdlgenModel& m) {
    o.u32(uint32_t(m.sounds.size()) | (m.shortSoundRecords ? 0 : SOUND_BIG_RECORDS));
    o.u32(uint32_t(m.soundKeys.size()));
    for (const MdlgenSound& sound : m.sounds) {
        uint32_t id = SOUND_NO_SEQUENCE, offset = 0;
        if (sound.sequence < m.sequences.size()) {
            id = m.sequences[sound.sequence].id;
            // Counts the neighbours before this sequence that have the same id. With ids 7, 7, 7 a
            // sound on index 2 is written as id 7, offset 2; this requires sequences of one id to
            // stand together.
            while (offset < sound.sequence && m.sequences[sound.sequence - offset - 1].id == id)
                ++offset;
        }
        o.u32(uint32_t(sound.time));
        o.u32(id);
        // The offset is the one field that differs: one byte makes a 20-byte record, two make 21.
        if (m.shortSoundRecords)
            o.u8(offset);
        else
            o.u16(offset);
        o.u8(sound.path);
        o.f32(sound.value);
        for (int16_t c : sound.position)
            o.u16(uint16_t(c));
    }
    for (const MdlgenSoundKey& k : m.soundKeys) {
        o.u32(k.path);
        o.u32(0);
        o.u32(k.key);
    }
}

} // namespace

// Gives the model one texture and its first material one layer with blend 1. The model must have a
// material already. blendBytes has to be on, or the layer's blend would not be written.
void MdlgenFlatColour(MdlgenModel* model, const std::u16string& texture) {
    model->textures = {texture};
    model->blendBytes = true;
    MdlgenLayer layer;
    layer.textureFlags = 0;
    layer.blend = 1;
    model->materials[0].layers = {layer};
}

// Returns the model as it looks after being stored and expanded, so that MdlgenSkeleton of the
// result can be compared with such an expansion. Positions and scales are stored exactly and need
// no change.
MdlgenModel MdlgenAsStored(const MdlgenModel& m) {
    MdlgenModel stored = m;
    for (MdlgenBone& bone : stored.bones)
        bone.rotations = StoredRotations(bone.rotations);
    // Ambient sounds come back unbound at time 0, and the sounds sorted by sequence and time.
    for (MdlgenSound& sound : stored.sounds)
        if (sound.sequence >= m.sequences.size()) {
            sound.sequence = SOUND_UNBOUND_INDEX;
            sound.time = 0;
        }
    // Stable, so sounds with equal sequence and time keep the order in which they were given.
    // Unbound sounds, at 65536, sort behind those with a lower sequence index.
    std::stable_sort(
        stored.sounds.begin(), stored.sounds.end(), [](const MdlgenSound& a, const MdlgenSound& b) {
            return a.sequence != b.sequence ? a.sequence < b.sequence : a.time < b.time;
        });
    return stored;
}

// The stored class data. Action points, bones, events and sounds appear just when their flag is
// set, and each then opens with its count, while cylinders and sequences are counted in the
// header.
std::vector<uint8_t> MdlgenStoredSkeleton(const MdlgenModel& m) {
    Out o;
    SkeletonHeaderCommon(o, m);
    for (const MdlgenCylinder& c : m.cylinders) {
        o.u32(c.slot);
        o.f32(c.radius);
        o.f32(c.top);
        o.f32(c.bottom);
    }
    if (!m.actionPoints.empty()) {
        o.u32(uint32_t(m.actionPoints.size()));
        for (const MdlgenActionPoint& p : m.actionPoints) {
            o.u32(p.key);
            for (float v : p.position)
                o.f32(v);
            o.u32(p.bone);
            o.u32(0);
        }
    }
    if (!m.bones.empty()) {
        o.u32(uint32_t(m.bones.size()));
        o.u32(uint32_t(m.finalPop));
        // A bone is written whole, with its pivot, flags, key counts and keys together, unlike the
        // two passes of the expanded form.
        for (const MdlgenBone& bone : m.bones) {
            for (float p : bone.pivot)
                o.f32(p);
            o.u32(bone.flags);
            o.u16(uint32_t(bone.positions.size()));
            o.u16(uint32_t(bone.rotations.size()));
            o.u16(uint32_t(bone.scales.size()));
            StoredKeys(o, bone.positions);
            StoredRotationKeys(o, bone.rotations);
            StoredKeys(o, bone.scales);
        }
    }
    if (!m.events.empty()) {
        o.u32(uint32_t(m.events.size()));
        Events(o, m);
    }
    for (const MdlgenSequence& s : m.sequences) { // own sequences only (lineage 0)
        o.u32(s.id);
        o.u32(s.start);
        o.u32(s.end);
        o.u8(s.firstEvent);
        o.u8(s.endEvent);
        // Speed stands before the loop offset here; the expanded record has them the other way
        // round and starts with the lineage.
        o.f32(s.speed);
        o.u32(s.loopOffset);
    }
    if (!m.sounds.empty() || !m.soundKeys.empty())
        StoredSounds(o, m);
    return o.b;
}

// A count, then the strings, each closed by a zero word. An empty list is a single zero count.
std::vector<uint8_t> MdlgenStringList(const std::vector<std::u16string>& list) {
    Out o;
    o.u32(uint32_t(list.size()));
    for (const std::u16string& s : list) {
        for (char16_t c : s)
            o.u16(c);
        o.u16(0);
    }
    return o.b;
}

// The expanded chunks. Geometry, skeleton and textures are present even when the texture list is
// empty; the other name lists are added when they have entries.
std::vector<MdlgenChunk> MdlgenStream2(const MdlgenModel& m) {
    std::vector<MdlgenChunk> chunks{
        {4000, MdlgenGeometry(m)}, {4001, MdlgenSkeleton(m)}, {4005, MdlgenStringList(m.textures)}};
    if (!m.lineage.empty())
        chunks.push_back({4008, MdlgenStringList(m.lineage)});
    if (!m.materialFiles.empty())
        chunks.push_back({4013, MdlgenStringList(m.materialFiles)});
    if (!m.soundPaths.empty())
        chunks.push_back({4006, MdlgenStringList(m.soundPaths)});
    if (!m.eventModels.empty())
        chunks.push_back({4014, MdlgenStringList(m.eventModels)});
    return chunks;
}

// A string list behind a version word. MdlgenStream0 uses it for textures and sounds as well as
// for animation files.
std::vector<uint8_t> MdlgenAnimationList(const std::vector<std::u16string>& files) {
    Out o;
    o.u32(1); // version word
    o.bytes(MdlgenStringList(files));
    return o.b;
}

std::vector<MdlgenChunk> MdlgenStream0(const MdlgenModel& m) {
    // Name lists carry a version word of 1 in the stored form.
    std::vector<MdlgenChunk> chunks{{3000, MdlgenStoredGeometry(m)},
                                    {3001, MdlgenStoredSkeleton(m)},
                                    {3003, MdlgenAnimationList(m.textures)}};
    if (!m.soundPaths.empty())
        chunks.push_back({3004, MdlgenAnimationList(m.soundPaths)});
    if (!m.animationFiles.empty())
        chunks.push_back({3005, MdlgenAnimationList(m.animationFiles)});
    // The impostor data is passed through as given; MdlgenStoredType answers 5 instead of 2 when
    // this chunk is present.
    if (!m.uiImpostor.empty())
        chunks.push_back({4003, m.uiImpostor});
    if (!m.uiImpostorMask.empty())
        chunks.push_back({4010, m.uiImpostorMask});
    return chunks;
}

uint8_t MdlgenStoredType(const MdlgenModel& m) {
    return m.uiImpostor.empty() ? 2 : 5;
}

// Four letters and the type byte, then the chunks in the order given, each as id, byte size and
// data without padding.
std::vector<uint8_t> MdlgenContainer(uint8_t type, const std::vector<MdlgenChunk>& chunks) {
    Out o;
    for (char c : {'f', 'f', 't', 'o'})
        o.u8(uint8_t(c));
    o.u8(type);
    for (const MdlgenChunk& c : chunks) {
        o.u32(c.id);
        o.u32(uint32_t(c.data.size()));
        o.bytes(c.data);
    }
    return o.b;
}

namespace {

// Handles one line whose first word has been read. False means an unknown word or a reference that
// does not hold; numbers that fail to read show up in the stream's state, which MdlgenParse
// checks. The entry may already have been appended by then.
bool ParseLine(const std::string& word, std::istringstream& in, MdlgenModel* m, bool* first) {
    if (word == "bone") {
        // A fresh model can bring bones by default. The first bone line removes them, so that the
        // listed bones are numbered from 0.
        if (*first)
            m->bones.clear();
        MdlgenBone bone;
        in >> bone.pivot[0] >> bone.pivot[1] >> bone.pivot[2];
        m->bones.push_back(bone);
        return true;
    }
    if (word == "key") {
        // key <bone> <p|r|s> <tick> values...
        uint32_t bone;
        std::string track;
        MdlgenKey key{};
        in >> bone >> track >> key.tick;
        // A key refers to a bone by index, so its bone line has to come earlier in the text.
        if (!in || bone >= m->bones.size())
            return false;
        MdlgenBone& b = m->bones[bone];
        std::vector<MdlgenKey>* keys = track == "p"   ? &b.positions
                                       : track == "r" ? &b.rotations
                                                      : &b.scales;
        // A rotation key has four values, the others three.
        for (int i = 0; i < (track == "r" ? 4 : 3); ++i)
            in >> key.value[i];
        keys->push_back(key);
        return true;
    }
    if (word == "textransform") {
        // textransform <hash> <flags> <base x y z>
        MdlgenTextureTransform t;
        in >> t.hash >> t.flags >> t.base[0] >> t.base[1] >> t.base[2];
        m->textureTransforms.push_back(t);
        return true;
    }
    if (word == "texkey") {
        // texkey <transform> <t|s> <tick> <x y z>: a translation or scale key
        uint32_t index;
        std::string track;
        MdlgenKey key{};
        in >> index >> track >> key.tick >> key.value[0] >> key.value[1] >> key.value[2];
        // The transform must have been listed before its keys.
        if (!in || index >= m->textureTransforms.size() || (track != "t" && track != "s"))
            return false;
        MdlgenTextureTransform& t = m->textureTransforms[index];
        (track == "t" ? t.moves : t.scales).push_back(key);
        return true;
    }
    if (word == "sequence") {
        MdlgenSequence s;
        unsigned lineage = 0;
        in >> s.id >> s.start >> s.end;
        // The lineage may be left out. Clearing the stream keeps that failed read from making
        // MdlgenParse reject the line.
        if (in >> lineage)
            s.lineage = uint8_t(lineage);
        else
            in.clear();
        m->sequences.push_back(s);
        return true;
    }
    if (word == "box") {
        MdlgenBox box;
        in >> box.min[0] >> box.min[1] >> box.min[2] >> box.max[0] >> box.max[1] >> box.max[2] >>
            box.material >> box.bone;
        m->boxes.push_back(box);
        return true;
    }
    if (word == "material") {
        MdlgenMaterial mat;
        // Read as an unsigned number and then narrowed, because extracting into a uint8_t would
        // take the digit's character code.
        unsigned texture = 0;
        in >> texture;
        mat.textureIndex = uint8_t(texture);
        m->materials.push_back(mat);
        return true;
    }
    if (word == "texture") {
        std::string name;
        in >> name;
        // The bytes are widened one by one, which suits ASCII names. A name ends at the first
        // blank.
        m->textures.push_back(std::u16string(name.begin(), name.end()));
        return true;
    }
    if (word == "lineage") {
        std::string name;
        in >> name;
        m->lineage.push_back(std::u16string(name.begin(), name.end()));
        return true;
    }
    if (word == "point") {
        // point <key> <x> <y> <z> <bone>
        MdlgenActionPoint p{};
        in >> p.key >> p.position[0] >> p.position[1] >> p.position[2] >> p.bone;
        m->actionPoints.push_back(p);
        return true;
    }
    if (word == "cylinder") {
        MdlgenCylinder c;
        in >> c.slot >> c.radius >> c.top >> c.bottom;
        m->cylinders.push_back(c);
        return true;
    }
    return false;
}

} // namespace

bool MdlgenParse(const std::string& text, MdlgenModel* model, unsigned* badLine) {
    // A description lists everything it has: the defaults of an empty model give way.
    *model = MdlgenModel{};
    model->sequences.clear();
    model->materials.clear();
    model->boxes.clear();
    model->textures.clear();
    // Bones are not cleared with the other lists above: a text without a bone line keeps those of
    // the default model.
    bool firstBone = true;
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream in(line);
        std::string word;
        // Blank lines and lines whose first word starts with '#' are skipped but counted, so
        // badLine matches the text. A '#' further along is not a comment.
        if (!(in >> word) || word[0] == '#')
            continue;
        if (!ParseLine(word, in, model, &firstBone) || in.fail()) {
            *badLine = number;
            return false;
        }
        // Turned off after the first bone line has been accepted; otherwise the next one would
        // clear the bones again.
        if (word == "bone")
            firstBone = false;
    }
    return true;
}

namespace {

// A file of tables tied by self-relative offsets: a field is patched once its target is known.
struct Linker {
    Out o;
    // Stores the distance from the field itself, not from the start of the file: field 20 with
    // target 68 gets 48. The field's four bytes must have been written before, since this
    // overwrites them.
    void At(uint32_t field, uint32_t target) {
        const uint32_t offset = target - field;
        for (int i = 0; i < 4; ++i)
            o.b[field + i] = uint8_t(offset >> (8 * i));
    }
    uint32_t Pos() const { return uint32_t(o.b.size()); }
    // Returns where the text begins, ready to be passed to At as the target.
    uint32_t Wide(const std::u16string& s) {
        const uint32_t at = Pos();
        for (char16_t c : s)
            o.u16(c);
        o.u16(0);
        return at;
    }
};

} // namespace

// Writes the header and then the tables in sequence. Before a table is written, At links its
// header field to the current end; inside a table, zero words are reserved first and patched as
// their targets are placed. With fileIds the key and texture tables hold ids directly, otherwise
// offsets to names.
std::vector<uint8_t> MdlgenEffectsFile(const MdlgenEffects& e) {
    Linker l;
    const uint32_t count = uint32_t(e.effects.size());
    const uint32_t keys = uint32_t(e.fileIds ? e.keyIds.size() : e.keyNames.size());
    const uint32_t textures = uint32_t(e.fileIds ? e.textureIds.size() : e.texturePaths.size());
    const uint32_t header[19] = {
        0x54454D4F, 1,        0, e.fileIds ? 1u : 0u,        count, 0, 0, 0, keys, 0, 0, 0,
        0,          textures, 0, uint32_t(e.colours.size()), 0,     0, 0};
    const bool constants = !e.constantNames.empty() || !e.constantValues.empty();
    // Without constants the header ends after 17 words, 68 bytes. The last two words, which
    // include the link to the constant values at byte 72, are written when there are constants.
    for (uint32_t word : header)
        if (l.Pos() < (constants ? 76u : 68u))
            l.o.u32(word);
    l.At(20, l.Pos());
    for (const MdlgenEffect& effect : e.effects)
        l.o.u32(effect.id);
    l.At(28, l.Pos());
    // One offset per effect, zero until the effect's record is placed.
    const uint32_t recordTable = l.Pos();
    for (uint32_t i = 0; i < count; ++i)
        l.o.u32(0);
    for (uint32_t i = 0; i < count; ++i) {
        const MdlgenEffect& effect = e.effects[i];
        l.At(recordTable + 4 * i, l.Pos());
        const uint32_t record = l.Pos();
        l.o.u32(effect.flags);
        l.o.u32(uint32_t(effect.layers.size()));
        for (int a = 0; a < 5; ++a)
            l.o.u32(0);
        // A record ends in five offsets, starting 8 bytes in behind flags and layer count. They
        // lead to five arrays, one per layer field, so blendOp of all layers comes first and
        // selector last.
        for (int a = 0; a < 5; ++a) {
            l.At(record + 8 + 4 * a, l.Pos());
            for (const MdlgenEffectLayer& layer : effect.layers) {
                const uint32_t values[5] = {layer.blendOp, layer.textureKind, layer.textureIndex,
                                            layer.stateFlags, uint32_t(layer.selector)};
                l.o.u32(values[a]);
            }
        }
    }
    l.At(36, l.Pos());
    const uint32_t keyTable = l.Pos();
    for (uint32_t k = 0; k < keys; ++k)
        l.o.u32(e.fileIds ? e.keyIds[k] : 0);
    // The texts follow the complete table, so the table stays an unbroken array that can be
    // indexed by key.
    if (!e.fileIds)
        for (uint32_t k = 0; k < keys; ++k)
            l.At(keyTable + 4 * k, l.Wide(e.keyNames[k]));
    l.At(40, l.Pos());
    const uint32_t binaryTable = l.Pos();
    for (uint32_t i = 0; i < count; ++i)
        l.o.u32(0);
    for (uint32_t i = 0; i < count; ++i) {
        l.At(binaryTable + 4 * i, l.Pos());
        const uint32_t entries = l.Pos();
        // An entry has eight words, 32 bytes. The effect's entries are reserved together so that
        // they can be indexed by key, and the arrays they point to come after.
        for (uint32_t k = 0; k < keys * 8; ++k)
            l.o.u32(0);
        for (uint32_t k = 0; k < keys; ++k) {
            // An effect may list fewer binaries than there are keys; the remaining keys get a
            // default binary.
            const MdlgenBinary b =
                k < e.effects[i].binaries.size() ? e.effects[i].binaries[k] : MdlgenBinary();
            const uint32_t entry = entries + 32 * k;
            const uint32_t constantCount = uint32_t(b.constants.size());
            // Appends an array and links it to a field of the current entry. An empty array still
            // gets an offset, and the count beside it tells that there is nothing to read.
            auto words = [&](uint32_t field, const std::vector<uint32_t>& values) {
                l.At(entry + field, l.Pos());
                for (uint32_t v : values)
                    l.o.u32(v);
            };
            // The constants are split into three parallel arrays that share the count at byte 16
            // of the entry.
            std::vector<uint32_t> names, kinds, values;
            for (const MdlgenEffectConstant& c : b.constants) {
                names.push_back(c.nameIndex);
                kinds.push_back(c.kind);
                values.push_back(c.value);
            }
            for (int w = 0; w < 4; ++w)
                l.o.b[entry + 4 + w] = uint8_t(b.textureKinds.size() >> (8 * w));
            for (int w = 0; w < 4; ++w)
                l.o.b[entry + 16 + w] = uint8_t(constantCount >> (8 * w));
            // The count at byte 4 comes from textureKinds, so textureValues must have the same
            // length.
            words(8, b.textureKinds);
            words(12, b.textureValues);
            words(20, names);
            words(24, kinds);
            words(28, values);
            // The first word of an entry is the file id itself or an offset to a name. Names are
            // written after the arrays without padding, so later tables can start at an odd
            // position.
            if (e.fileIds) {
                for (int w = 0; w < 4; ++w)
                    l.o.b[entry + w] = uint8_t(b.fileId >> (8 * w));
                continue;
            }
            l.At(entry, l.Pos());
            for (char c : b.name)
                l.o.u8(uint8_t(c));
            l.o.u8(0);
        }
    }
    if (constants) {
        l.At(48, l.Pos());
        const uint32_t nameTable = l.Pos();
        for (size_t n = 0; n < e.constantNames.size(); ++n)
            l.o.u32(0);
        for (size_t n = 0; n < e.constantNames.size(); ++n) {
            l.At(nameTable + 4 * uint32_t(n), l.Pos());
            for (char c : e.constantNames[n])
                l.o.u8(uint8_t(c));
            l.o.u8(0);
        }
        l.At(72, l.Pos());
        // Four floats per constant, not preceded by a count here.
        for (const std::array<float, 4>& v : e.constantValues)
            for (float f : v)
                l.o.f32(f);
    }
    l.At(56, l.Pos());
    const uint32_t textureTable = l.Pos();
    for (uint32_t t = 0; t < textures; ++t)
        l.o.u32(e.fileIds ? e.textureIds[t] : 0);
    if (!e.fileIds)
        for (uint32_t t = 0; t < textures; ++t)
            l.At(textureTable + 4 * t, l.Wide(e.texturePaths[t]));
    l.At(64, l.Pos());
    for (uint32_t colour : e.colours)
        l.o.u32(colour);
    l.o.u32(0); // word 8 must stay below the size: the file ends after a spare word
    const uint32_t size = l.Pos();
    // The third word holds the size less 4, which is the position of the spare word: a file of 100
    // bytes stores 96.
    for (int i = 0; i < 4; ++i)
        l.o.b[8 + i] = uint8_t((size - 4) >> (8 * i));
    return l.o.b;
}

namespace {

// Low byte first, in the same order as Out::u32.
void PutWord(std::vector<uint8_t>* out, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(w >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>* out, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    PutWord(out, w);
}

} // namespace

// Builds three chunks at once: a fixed one of three words, one with the path points and one with
// the planes of the solids. The last two carry a leading word and a count.
std::vector<MdlgenChunk> MdlgenCollisionChunks(const std::vector<MdlgenSolid>& solids,
                                               const std::vector<MdlgenPathPoint>& points) {
    std::vector<uint8_t> info, records, planes;
    PutWord(&info, 1);
    PutWord(&info, 0);
    PutWord(&info, 0);
    PutWord(&records, 2);
    PutWord(&records, uint32_t(points.size()));
    for (const MdlgenPathPoint& p : points) {
        records.insert(records.end(), {p.region, p.flags, p.portal, p.portalRegion});
        for (float f : p.position)
            PutFloat(&records, f);
    }
    PutWord(&planes, 1);
    PutWord(&planes, uint32_t(solids.size()));
    // A solid is its kind, its plane count and the planes as four floats each, so solids vary in
    // length and have to be read from the front.
    for (const MdlgenSolid& solid : solids) {
        PutWord(&planes, solid.kind);
        PutWord(&planes, uint32_t(solid.planes.size()));
        for (const std::array<float, 4>& plane : solid.planes)
            for (float f : plane)
                PutFloat(&planes, f);
    }
    return {{4012, info}, {4004, records}, {4011, planes}};
}

// Six planes, a high and a low one per axis, each an outward normal and a distance: a point p lies
// inside while normal * p is at most the distance. From -2 to 5 in x this gives (1, 0, 0, 5) and
// (-1, 0, 0, 2).
MdlgenSolid MdlgenBoxSolid(uint32_t kind, const float min[3], const float max[3]) {
    MdlgenSolid solid{kind, {}};
    for (int axis = 0; axis < 3; ++axis) {
        std::array<float, 4> high = {0, 0, 0, max[axis]}, low = {0, 0, 0, -min[axis]};
        high[size_t(axis)] = 1;
        low[size_t(axis)] = -1;
        solid.planes.push_back(high);
        solid.planes.push_back(low);
    }
    return solid;
}
