/*
 * Turns a stored geometry chunk into the expanded form. ModelExpandGeometry checks the size and
 * runs a CGeometryExpander, which copies the header, adds room for section counts and walks the
 * sections in file order with one cursor, appending to the output and writing counts back into the
 * header. Cloth records and geosets are rebuilt, the other sections measured and copied. A geoset
 * is located and bounded, its normals and texture coordinates decoded, its vertices interleaved
 * and up to two reduced index lists made before any of it is written. A failing step ends the
 * expansion.
 */
#include "engine/model/mdlexpgeom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/grfvf.h"
#include "engine/meshreduce/meshreduce.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdlcursor.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlexpcloth.h"
#include "engine/model/mdlfile.h"

namespace {

constexpr float UNPACK_A = float(2.0 / 65535.0);
constexpr float UNPACK_B = float(2.0 / 32767.0);
constexpr uint16_t PACKED_Z_NEGATIVE = 0x8000;
// Allowed error of the squared length, not of the length: x * x + y * y may come close to 1.14, a
// length of about 1.07.
constexpr float EXPGEOM_UNIT_TOLERANCE = 0.14f;
// 65535 * 65537 is 2^32 - 1, so the largest stored fraction scales to 1 - 2^-32 and stays short of
// the next whole number in double arithmetic.
constexpr double UV_FRACTION = 65537.0 / 4294967296.0; // just below 1/65535
constexpr float UV_MATCH = 1.0f / 256.0f;
constexpr float DETAIL_ACCEPT = 0.9f;   // a reduction must remove at least a tenth
constexpr float DETAIL_WEIGHT = 100.0f; // boundary and seam planes of the detail levels
constexpr uint64_t OUTPUT_ROOM_FACTOR = 3;
constexpr uint64_t OUTPUT_ROOM_CAP = 64u << 20;

// Fields of the stored geometry header and the counts of the expanded one.
constexpr uint32_t GEOM_HDR_SECTION_FLAGS = 8;
constexpr uint32_t HDR_MATERIALS = 24;
constexpr uint32_t HDR_BINARY_MATERIALS = 25;
constexpr uint32_t HDR_BINARY_CONSTANTS = 26;
constexpr uint32_t HDR_TEXTURES = 28;
constexpr uint32_t HDR_BINARY_TEXTURES = 29;
constexpr uint32_t HDR_TEXTURE_TRANSFORMS = 30;
constexpr uint32_t HDR_BLEND_FLAG = 32;
constexpr uint32_t HDR_FILE_FLAGS = 36;
constexpr uint32_t HDR_FACTOR_1 = 40;
constexpr uint32_t HDR_FACTOR_2 = 44;
// The fields from here on lie behind those of the stored header. They start as zero and are filled
// by the section that owns them, so an absent section reads as a count of zero.
constexpr uint32_t OUT_LIGHTS = 48;
constexpr uint32_t OUT_STREAK_SYSTEMS = 49;
constexpr uint32_t OUT_STREAKS = 50;
constexpr uint32_t OUT_CLOUD_HEAD = 52; // four words
constexpr uint32_t OUT_GEOSETS = 68;
constexpr uint32_t OUT_VISIBILITY_LISTS = 72;
constexpr uint32_t OUT_COLLISION_GEOSETS = 76;
constexpr uint32_t OUT_EXTRA_LISTS = 78;
constexpr uint32_t OUT_LIGHT_ANIMS = 80;
constexpr uint32_t OUT_LIGHTNING_SYSTEMS = 82;

// Refused in the one-byte material counts, which therefore go up to 254.
constexpr uint32_t INVALID_COUNT = 255;
constexpr uint32_t MAX_LIGHTS = 4;
constexpr uint32_t MAX_TEXTURES = 128;
constexpr uint32_t MAX_BLEND_FLAG = 8;
constexpr uint32_t MAX_BINARY_COUNT = 256; // constants and texture transforms
constexpr uint32_t MAX_STREAK_SYSTEMS = 32;
// Also the most that the one-byte field at OUT_STREAKS can hold.
constexpr uint32_t MAX_STREAKS = 255;
constexpr uint32_t MAX_U16_COUNT = 0xFFFF; // counts the expanded header keeps in 16 bits

// An empty block is skipped, so data may be null when bytes is 0.
void Append(TArray<uint8_t>* out, const uint8_t* data, uint64_t bytes) {
    if (bytes)
        out->Append(data, unsigned(bytes));
}

void AppendU32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t word[4];
    StoreU32(word, value);
    out->Append(word, 4);
}

void AppendU16(TArray<uint8_t>* out, uint32_t value) {
    uint8_t half[2];
    StoreU16(half, uint16_t(value));
    out->Append(half, 2);
}

// A section taken from the cursor as one block and appended unchanged.
bool CopyBlock(CMdlCursor& cur, uint64_t bytes, TArray<uint8_t>* out) {
    const uint8_t* block = cur.Take(bytes);
    if (!block)
        return false;
    Append(out, block, bytes);
    return true;
}

// Holds the state of one expansion: the cursor into the stored data and the place in the output
// where this chunk begins. The section methods share both and must run once, in the order of Run,
// because a section starts where the one before it stopped reading.
class CGeometryExpander {
public:
    CGeometryExpander(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out)
        : m_data(data), m_cur(data, bytes), m_out(out), m_base(out->Count()) {}

    bool Run();

private:
    // Reads the input without a bounds check, so Run has to take the header, which proves its
    // length, before a section method is called.
    uint32_t Hdr32(uint32_t at) const { return LoadU32(m_data + at); }
    void Put8(uint32_t at, uint32_t v) { (*m_out)[m_base + at] = uint8_t(v); }
    void Put16(uint32_t at, uint32_t v) { StoreU16(m_out->Ptr() + m_base + at, uint16_t(v)); }
    void Put32(uint32_t at, uint32_t v) { StoreU32(m_out->Ptr() + m_base + at, v); }
    bool Has(uint32_t flag) const { return (Hdr32(GEOM_HDR_SECTION_FLAGS) & flag) != 0; }

    bool Lights();
    bool LightAnims();
    bool Materials();
    bool BinaryMaterials();
    bool Cloths();
    bool Lightnings();
    bool Geosets();
    bool IndexedRecords(uint32_t flag, uint32_t countAt, bool leadingWord);
    bool Streaks();
    bool VisibilityLists();
    bool CloudBlock();

    const uint8_t* m_data;
    CMdlCursor m_cur;
    TArray<uint8_t>* m_out;
    // Output size at construction. The Put methods count from here, so a chunk can be appended
    // behind earlier contents.
    uint32_t m_base;
};

bool CGeometryExpander::Run() {
    const uint8_t* header = m_cur.Take(MDL_STORED_GEOMETRY_HEADER_BYTES);
    if (!header)
        return false;
    // Interleaved vertices take about twice their stored bytes: room made once spares the
    // many small growth steps of a large model (capped, as the size comes from the file).
    const uint64_t room =
        std::min<uint64_t>(uint64_t(m_cur.Left()) * OUTPUT_ROOM_FACTOR, OUTPUT_ROOM_CAP);
    // With 1 MiB left this reserves 3 MiB. Above roughly 21.3 MiB the 64 MiB cap applies, and a
    // larger output has to grow on the way.
    m_out->Reserve(unsigned(m_out->Count() + room));
    Append(m_out, header, MDL_STORED_GEOMETRY_HEADER_BYTES);
    m_out->Grow(MDL_GEOMETRY_HEADER_BYTES - MDL_STORED_GEOMETRY_HEADER_BYTES);
    m_out->Zero(m_base + MDL_STORED_GEOMETRY_HEADER_BYTES,
                MDL_GEOMETRY_HEADER_BYTES - MDL_STORED_GEOMETRY_HEADER_BYTES);
    // This is the section order of the file, and && stops at the first failure. The closing test
    // for unread bytes also rejects a chunk whose counts or flags cover less than it contains.
    return Lights() && LightAnims() && Materials() && BinaryMaterials() && Cloths() &&
           Lightnings() && Geosets() &&
           IndexedRecords(MDL_SECTION_COLLISION_GEOSETS, OUT_COLLISION_GEOSETS, false) &&
           IndexedRecords(MDL_SECTION_EXTRA_LISTS, OUT_EXTRA_LISTS, true) && Streaks() &&
           VisibilityLists() && CloudBlock() && m_cur.Ok() && m_cur.Left() == 0;
}

bool CGeometryExpander::Lights() {
    if (!Has(MDL_SECTION_LIGHTS))
        return true;
    const uint32_t count = m_cur.U32();
    if (!m_cur.Ok() || count > MAX_LIGHTS)
        return false;
    Put8(OUT_LIGHTS, count);
    return CopyBlock(m_cur, uint64_t(count) * MDL_LIGHT_RECORD_BYTES, m_out);
}

// Each head's words 2-5 count the keys of four tracks: 7 bytes a key for the first, 8 after.
bool CGeometryExpander::LightAnims() {
    if (!Has(MDL_SECTION_LIGHT_ANIMS))
        return true;
    const uint32_t count = m_cur.U32();
    if (!m_cur.Ok() || count > MAX_U16_COUNT)
        return false;
    Put16(OUT_LIGHT_ANIMS, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = m_cur.Take(MDL_LIGHT_ANIM_HEAD_BYTES);
        if (!head)
            return false;
        // The sum is done in 64 bits, so huge key counts cannot wrap to a small size. Counts of 2,
        // 1, 0 and 3 give 2 * 7 + 4 * 8 = 46 bytes.
        const uint64_t keys =
            uint64_t(LoadU32(head + 8)) * 7 +
            (uint64_t(LoadU32(head + 12)) + LoadU32(head + 16) + LoadU32(head + 20)) * 8;
        Append(m_out, head, MDL_LIGHT_ANIM_HEAD_BYTES);
        if (!CopyBlock(m_cur, keys, m_out))
            return false;
    }
    return true;
}

bool CGeometryExpander::Materials() {
    const uint32_t count = m_data[HDR_MATERIALS], textures = m_data[HDR_TEXTURES];
    const bool blend = Hdr32(HDR_BLEND_FLAG) != 0;
    if (count == INVALID_COUNT || textures >= MAX_TEXTURES ||
        Hdr32(HDR_BLEND_FLAG) >= MAX_BLEND_FLAG)
        return false;
    // Without materials nothing is read, even when the texture count is not zero.
    if (!count)
        return true;
    // Three materials and two textures take 3 * 8 + 2 * 9 = 42 bytes, or 44 when the blend word is
    // set.
    return CopyBlock(m_cur, uint64_t(count) * 8 + textures * (blend ? 10 : 9), m_out);
}

bool CGeometryExpander::BinaryMaterials() {
    const uint32_t count = m_data[HDR_BINARY_MATERIALS];
    const uint32_t constants = LoadU16(m_data + HDR_BINARY_CONSTANTS);
    const uint32_t textures = m_data[HDR_BINARY_TEXTURES];
    const uint32_t transforms = LoadU16(m_data + HDR_TEXTURE_TRANSFORMS);
    if (count == INVALID_COUNT || constants >= MAX_BINARY_COUNT || transforms >= MAX_BINARY_COUNT)
        return false;
    if (!count)
        return true;
    // The length depends on strings, so the block is walked first and copied in one piece once its
    // end is known.
    const uint32_t start = m_cur.Pos();
    if (!m_cur.Skip(uint64_t(count) * 9 + textures * (Hdr32(HDR_BLEND_FLAG) ? 4 : 3) +
                    uint64_t(constants) * 8))
        return false;
    // Steps over one zero-terminated string per constant. Ok() is part of the condition so that a
    // string without a terminator ends the loop when the cursor fails.
    for (uint32_t i = 0; i < constants; ++i)
        while (m_cur.Ok() && m_cur.U8() != 0) {
        }
    if (!m_cur.Skip(uint64_t(transforms) * 8))
        return false;
    Append(m_out, m_data + start, m_cur.Pos() - start);
    return true;
}

bool CGeometryExpander::Cloths() {
    if (!Has(MDL_SECTION_CLOTHS))
        return true;
    // The byte size is stored before the count, and declarators are evaluated from left to right,
    // so these two must not be swapped.
    const uint32_t bytes = m_cur.U32(), count = m_cur.U32();
    const uint8_t* records = m_cur.Take(bytes);
    return records && count && ModelExpandCloth(count, records, bytes, m_out);
}

bool CGeometryExpander::Lightnings() {
    if (!Has(MDL_SECTION_LIGHTNINGS))
        return true;
    const uint32_t systems = m_cur.U32(), sources = m_cur.U32(), targets = m_cur.U32();
    // A flagged section without systems, sources or targets counts as damaged; an empty one has to
    // clear its flag instead.
    if (!m_cur.Ok() || !systems || !sources || !targets)
        return false;
    Put16(OUT_LIGHTNING_SYSTEMS, systems & 0xFFFF);
    return CopyBlock(
        m_cur, uint64_t(systems) * 48 + uint64_t(sources) * 24 + uint64_t(targets) * 16, m_out);
}

bool CGeometryExpander::Geosets() {
    if (!Has(MDL_SECTION_GEOSETS))
        return true;
    const uint32_t count = m_cur.U32();
    if (!m_cur.Ok() || count > MDL_MAX_GEOSETS)
        return false;
    Put32(OUT_GEOSETS, count);
    const float factor1 = LoadF32(m_data + HDR_FACTOR_1), factor2 = LoadF32(m_data + HDR_FACTOR_2);
    const bool forceGroup = Has(MDL_SECTION_GROUP_INDICES);
    // Position plus remaining bytes is the end of the whole input, the bound for the separate
    // cursor that ModelExpandGeoset creates.
    const uint8_t* end = m_data + m_cur.Pos() + m_cur.Left();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = m_data + m_cur.Pos();
        // The geoset's own output may move the array: the header counts are written by offset.
        if (!ModelExpandGeoset(&at, end, m_out, forceGroup, factor1, factor2))
            return false;
        // The callee has moved at past the geoset. Skipping the same distance keeps m_cur in step
        // for the next geoset and for the sections after it.
        m_cur.Skip(uint64_t(at - (m_data + m_cur.Pos())));
    }
    return true;
}

// {[u32], u32 a != 0, u32 b != 0, a x u16, b x 12 bytes} records, copied whole.
bool CGeometryExpander::IndexedRecords(uint32_t flag, uint32_t countAt, bool leadingWord) {
    if (!Has(flag))
        return true;
    const uint32_t count = m_cur.U32();
    if (!m_cur.Ok() || count > MAX_U16_COUNT)
        return false;
    Put16(countAt, count);
    // The copy begins behind the count, which goes into the header instead. Leading words lie
    // inside the copied range and are kept.
    const uint32_t start = m_cur.Pos();
    for (uint32_t i = 0; i < count; ++i) {
        if (leadingWord)
            m_cur.U32();
        const uint32_t indices = m_cur.U32(), vertices = m_cur.U32();
        // Six indices and four vertices are followed by 6 * 2 + 4 * 12 = 60 bytes. A record
        // lacking either is refused.
        if (!m_cur.Ok() || !indices || !vertices ||
            !m_cur.Skip(uint64_t(indices) * 2 + uint64_t(vertices) * 12))
            return false;
    }
    Append(m_out, m_data + start, m_cur.Pos() - start);
    return true;
}

bool CGeometryExpander::Streaks() {
    if (!Has(MDL_SECTION_STREAKS))
        return true;
    const uint32_t systems = m_cur.U32(), streaks = m_cur.U32();
    if (!m_cur.Ok() || systems < 1 || systems > MAX_STREAK_SYSTEMS || streaks < 1 ||
        streaks > MAX_STREAKS)
        return false;
    Put8(OUT_STREAK_SYSTEMS, systems);
    Put8(OUT_STREAKS, streaks);
    return CopyBlock(m_cur, uint64_t(systems) * 16 + uint64_t(streaks) * 84, m_out);
}

bool CGeometryExpander::VisibilityLists() {
    if (!Has(MDL_SECTION_VISIBILITY_LISTS))
        return true;
    const uint32_t count = m_cur.U32();
    if (!m_cur.Ok())
        return false;
    // The field is as wide as the stored count, so no limit is checked. An inflated count fails
    // once the cursor runs out of data.
    Put32(OUT_VISIBILITY_LISTS, count);
    const uint32_t start = m_cur.Pos();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entries = m_cur.U32();
        if (!m_cur.Ok() || !m_cur.Skip(uint64_t(entries) * 8))
            return false;
    }
    Append(m_out, m_data + start, m_cur.Pos() - start);
    return true;
}

bool CGeometryExpander::CloudBlock() {
    if (!Has(MDL_SECTION_CLOUDS))
        return true;
    // Word 0 is the byte size of the block that follows, and words 1 and 2 must not be zero. The
    // four words move into the header, so the output holds the block without them in front.
    const uint8_t* head = m_cur.Take(16);
    if (!head || !LoadU32(head + 4) || !LoadU32(head + 8))
        return false;
    for (uint32_t i = 0; i < 4; ++i)
        Put32(OUT_CLOUD_HEAD + 4 * i, LoadU32(head + 4 * i));
    return CopyBlock(m_cur, LoadU32(head), m_out);
}

// The stored geoset's blocks, each located and bounded before anything is decoded.
struct StoredGeoset {
    uint32_t flags, word1, indexCount, vertexCount, texSets, groups, tableCount, records;
    // These point into the stored data, which has to outlive the struct. Tangents and bitangents
    // are null when their flag is clear, and ModelExpandGeoset chooses the vertex format by that.
    const uint8_t *indices, *positions, *normals, *tangents, *bitangents;
    uint32_t uRuns, vRuns;
    const uint8_t *uRunLengths, *vRunLengths, *uInts, *vInts, *fractions;
    const uint8_t *groupCounts, *groupTransforms, *table, *recordBytes;
};

// Takes one geoset's blocks in their fixed order. They carry no offsets, so leaving one out or
// swapping two would misplace the rest.
bool ReadStoredGeoset(CMdlCursor& cur, StoredGeoset* g) {
    const uint8_t* h = cur.Take(MDL_STORED_GEOSET_HEADER_BYTES);
    if (!h)
        return false;
    uint32_t* words[] = {&g->flags,   &g->word1,  &g->indexCount, &g->vertexCount,
                         &g->texSets, &g->groups, &g->tableCount, &g->records};
    for (uint32_t i = 0; i < 8; ++i)
        *words[i] = LoadU32(h + 4 * i);
    // Indices are u16 and form whole triangles; a vertex count above 65536 cannot be indexed.
    if (!g->indexCount || !g->vertexCount || g->indexCount % 3 || g->vertexCount > 65536 ||
        g->texSets > MDL_FVF_MAX_TEXCOORDS)
        return false;
    // Kept in 64 bits so that the size products below cannot wrap before the cursor checks them.
    const uint64_t v = g->vertexCount;
    g->indices = cur.Take(uint64_t(g->indexCount) * 2);
    g->positions = cur.Take(v * 12);
    g->normals = cur.Take(v * 4);
    g->tangents = g->flags & MDL_GEOSET_TANGENTS ? cur.Take(v * 4) : nullptr;
    g->bitangents = g->flags & MDL_GEOSET_BITANGENTS ? cur.Take(v * 4) : nullptr;
    // Both run counts stand between the vertex blocks and the run data, so they have to be read at
    // this point, u before v.
    g->uRuns = cur.U16();
    g->vRuns = cur.U16();
    g->uRunLengths = cur.Take(uint64_t(g->uRuns) * 2);
    g->vRunLengths = cur.Take(uint64_t(g->vRuns) * 2);
    g->uInts = cur.Take(uint64_t(g->uRuns) * 2);
    g->vInts = cur.Take(uint64_t(g->vRuns) * 2);
    g->fractions = cur.Take(uint64_t(g->texSets) * v * 4);
    g->groupCounts = cur.Take(uint64_t(g->groups) * 2);
    g->groupTransforms = cur.Take(g->groups);
    g->table = cur.Take(g->tableCount);
    g->recordBytes = cur.Take(uint64_t(g->records) * 12);
    // One check for the takes above, relying on the cursor to remember an earlier failure. It has
    // to come before the loop below reads through g->indices.
    if (!cur.Ok())
        return false;
    // ModelReduceGeoset passes the indices to the mesh code without another check, so one past the
    // vertices has to be stopped here.
    for (uint32_t i = 0; i < g->indexCount; ++i)
        if (LoadU16(g->indices + 2 * i) >= g->vertexCount)
            return false;
    return true;
}

// Integer parts of one component, run-coded over all entries; false when the runs end early.
bool DecodeRuns(uint32_t entries, uint32_t runs, const uint8_t* lengths, const uint8_t* ints,
                std::vector<int32_t>* out) {
    out->resize(entries);
    // Run lengths 2 and 3 with values 5 and -1 fill five entries as 5, 5, -1, -1, -1. A sixth
    // entry finds no run and fails, while with four entries the rest of the second run is ignored.
    uint32_t run = 0, taken = 0;
    for (uint32_t e = 0; e < entries; ++e) {
        if (run >= runs)
            return false;
        (*out)[e] = LoadI16(ints + 2 * run);
        if (++taken == LoadU16(lengths + 2 * run)) {
            ++run;
            taken = 0;
        }
    }
    return true;
}

bool DecodeTexCoords(const StoredGeoset& g, std::vector<float>* uv) {
    // Entries are ordered by set, then by vertex: set s of vertex i is entry s * vertexCount + i,
    // which is how Interleave finds it. Runs may continue from one set into the next.
    const uint32_t entries = g.texSets * g.vertexCount;
    std::vector<int32_t> us, vs;
    if (!DecodeRuns(entries, g.uRuns, g.uRunLengths, g.uInts, &us) ||
        !DecodeRuns(entries, g.vRuns, g.vRunLengths, g.vInts, &vs))
        return false;
    uv->resize(2 * size_t(entries));
    // The fraction is added whatever the sign of the integer part: -2 with a fraction of 16384
    // becomes about -1.75. Each entry has four fraction bytes, two for u and then two for v.
    for (uint32_t e = 0; e < entries; ++e) {
        (*uv)[2 * e] = float(double(us[e]) + double(LoadU16(g.fractions + 4 * e)) * UV_FRACTION);
        (*uv)[2 * e + 1] =
            float(double(vs[e]) + double(LoadU16(g.fractions + 4 * e + 2)) * UV_FRACTION);
    }
    return true;
}

void PutFloats(uint8_t* vertex, uint32_t offset, const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        StoreF32(vertex + offset + 4 * i, values[i]);
}

struct Unpacked {
    std::vector<float> normals, tangents, bitangents, uv;
};

// Writes position, group, normal, tangent, bitangent and texture sets, in this order.
// ModelFvfTexCoordsMatch depends on the sets coming last, and stride must belong to the same
// format as grFormat.
void Interleave(uint8_t* dest, uint32_t grFormat, uint32_t stride, const StoredGeoset& g,
                const Unpacked& u) {
    const uint32_t v = g.vertexCount;
    uint32_t group = 0, left = g.groups ? LoadU16(g.groupCounts) : 0;
    for (uint32_t i = 0; i < v; ++i) {
        uint8_t* vertex = dest + size_t(i) * stride;
        uint32_t at = 0;
        for (uint32_t c = 0; c < 3; ++c)
            StoreF32(vertex + 4 * c, LoadF32(g.positions + 12 * size_t(i) + 4 * c));
        at += 12;
        if (grFormat & GR_FVF_GROUP) {
            // Groups own consecutive vertices. With counts 2, 0, 1, vertices 0 and 1 get group 0,
            // the loop steps over the empty group and vertex 2 gets group 2. Vertices beyond the
            // counts get 0.
            while (left == 0 && group + 1 < g.groups)
                left = LoadU16(g.groupCounts + 2 * ++group);
            StoreU32(vertex + at, left ? group : 0);
            if (left)
                --left;
            at += 4;
        }
        PutFloats(vertex, at, &u.normals[3 * size_t(i)], 3);
        at += 12;
        if (grFormat & GR_FVF_TANGENT) {
            PutFloats(vertex, at, &u.tangents[3 * size_t(i)], 3);
            at += 12;
        }
        if (grFormat & GR_FVF_BITANGENT) {
            PutFloats(vertex, at, &u.bitangents[3 * size_t(i)], 3);
            at += 12;
        }
        for (uint32_t s = 0; s < g.texSets; ++s, at += 8)
            PutFloats(vertex, at, &u.uv[2 * (size_t(s) * v + i)], 2);
        ASSERTMSG(at <= stride, "destOffset + sourceSize <= destStride");
    }
}

struct DetailLists {
    // When count1 equals the full index count, or count2 equals count1, the writer leaves out the
    // list of that level.
    uint32_t count1 = 0, count2 = 0;
    TArray<uint16_t> list1, list2;
};

void AppendIndices(TArray<uint8_t>* out, const TArray<uint16_t>& list) {
    for (uint16_t index : list)
        AppendU16(out, index);
}

// One reduced level: kept only when it removes at least a tenth of the indices and still fits
// a geoset's index limit; otherwise the level is the full list.
uint32_t ReduceLevel(float factor, uint32_t grFormat, const uint8_t* vertices,
                     const StoredGeoset& g, const std::vector<uint16_t>& indices,
                     const std::vector<uint16_t>& pinned, const MeshAdjacency& adjacency,
                     TArray<uint16_t>* list) {
    MeshReduceToError(grFormat, g.vertexCount, vertices, g.indexCount, indices.data(),
                      uint32_t(pinned.size()), pinned.data(), adjacency, factor, DETAIL_WEIGHT,
                      DETAIL_WEIGHT, list);
    // The comparison is strict: of 300 indices, a result of 267 can be kept and one of 270 is
    // dropped. Returning the full count tells the caller that the level was refused.
    if (list->Count() < MDLEXP_GEOSET_MAX_TRIS &&
        float(list->Count()) < DETAIL_ACCEPT * float(g.indexCount))
        return list->Count();
    list->Clear();
    return g.indexCount;
}

void ModelReduceGeoset(float factor1, float factor2, uint32_t grFormat, const uint8_t* vertices,
                       const StoredGeoset& g, DetailLists* d) {
    // Set before the early return, so a geoset with both factors at 0 reports full lists and skips
    // the adjacency work.
    d->count1 = d->count2 = g.indexCount;
    if (factor1 == 0 && factor2 == 0)
        return;
    std::vector<uint16_t> indices(g.indexCount), pinned(g.records);
    for (uint32_t i = 0; i < g.indexCount; ++i)
        indices[i] = LoadU16(g.indices + 2 * i);
    // The first u16 of each 12-byte record is the number of a vertex handed to the reducer as
    // pinned.
    for (uint32_t i = 0; i < g.records; ++i)
        pinned[i] = LoadU16(g.recordBytes + 12 * i);
    // Built once from the full mesh and used for both levels. The second level also starts from
    // the full list, not from the result of the first.
    MeshAdjacency adjacency;
    MeshBuildAdjacency(GrFvfVertexSize(grFormat), g.vertexCount, vertices, g.indexCount,
                       indices.data(), MDL_WELD_TOLERANCE, &adjacency);
    if (factor1 != 0)
        d->count1 =
            ReduceLevel(factor1, grFormat, vertices, g, indices, pinned, adjacency, &d->list1);
    // A second level that is off or refused falls back to the first, not to the full list. If the
    // first has 150 of 300 indices, both counts are then 150 and one reduced list is written.
    d->count2 = d->count1;
    if (factor2 != 0) {
        const uint32_t count2 =
            ReduceLevel(factor2, grFormat, vertices, g, indices, pinned, adjacency, &d->list2);
        if (count2 != g.indexCount)
            d->count2 = count2;
    }
}

void AppendWidened(TArray<uint8_t>* out, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        AppendU32(out, bytes[i]);
}

} // namespace

// Adds up the vertex size along with the format bits. A normal, a tangent and two texture sets
// without a group give 12 + 12 + 12 + 16 = 52 bytes. ModelExpandGeoset asserts that the engine's
// own format arrives at the same size, so a new field has to be added on both sides.
uint32_t ModelFvfBuild(bool normal, bool tangent, bool bitangent, bool forceGroup, uint32_t texSets,
                       uint32_t groups, uint32_t* modelFormat, uint32_t* stride) {
    ASSERT(texSets <= MDL_FVF_MAX_TEXCOORDS);
    uint32_t format = MDL_FVF_POSITION;
    uint32_t bytes = 12;
    // With a single group the number would be 0 throughout, so the field is left out unless the
    // caller forces it.
    if (forceGroup || groups > 1) {
        format |= MDL_FVF_GROUP;
        bytes += 4;
    }
    if (normal) {
        format |= MDL_FVF_NORMAL;
        bytes += 12;
    }
    // Sets one bit per texture set, upward from MDL_FVF_TEXCOORD0: three sets give 7 times that
    // bit, and none gives no bits.
    format |= ((1u << texSets) - 1) * MDL_FVF_TEXCOORD0;
    bytes += 8 * texSets;
    if (tangent) {
        format |= MDL_FVF_TANGENT;
        bytes += 12;
    }
    if (bitangent) {
        format |= MDL_FVF_BITANGENT;
        bytes += 12;
    }
    *modelFormat = format;
    *stride = bytes;
    return bytes;
}

// Decodes two 16-bit words per vector: a is x, the low 15 bits of b are y, and the top bit of b is
// the sign of z, whose size follows from unit length. a = 0x8000 with b = 0xC000 gives very nearly
// (0, 0, -1). On false, the vectors before the damaged one are already in out.
bool ModelUnpackNormals(uint32_t count, const uint8_t* packed, float* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t a = LoadU16(packed + 4 * i), b = LoadU16(packed + 4 * i + 2);
        const float x = float(a) * UNPACK_A - 1.0f;
        const float y = float(b & 0x7FFF) * UNPACK_B - 1.0f;
        // x * x + y * y can come out above 1. The clamp then makes z 0 instead of the root of a
        // negative number, and the check below decides whether the excess is acceptable.
        float z = std::sqrt(1.0f - std::fmin(1.0f, x * x + y * y));
        if (b & PACKED_Z_NEGATIVE)
            z = -z;
        const float magXyzSq = x * x + y * y + z * z;
        // A corner such as a = b = 0 has no unit vector: the file is damaged.
        if (!(std::fabs(magXyzSq - 1.0f) < EXPGEOM_UNIT_TOLERANCE))
            return false;
        out[3 * i] = x;
        out[3 * i + 1] = y;
        out[3 * i + 2] = z;
    }
    return true;
}

bool ModelFvfTexCoordsMatch(uint32_t grFormat, uint32_t stride, const uint8_t* a,
                            const uint8_t* b) {
    ASSERTMSG(GR_FVF_TEXCOORDS(8) & grFormat, "GR_FVF_TEXCOORDS(8) & grFvf");
    const uint32_t first = GrFvfVertexBytes(grFormat & ~GR_FVF_TEXCOORDS(8));
    // Walks the floats behind the other fields up to the end of the vertex. The test is written as
    // a negated "within the limit", so a NaN on either side counts as a mismatch.
    for (uint32_t at = first; at + 4 <= stride; at += 4)
        if (!(std::fabs(LoadF32(a + at) - LoadF32(b + at)) <= UV_MATCH))
            return false;
    return true;
}

// Expands the geoset at *cursor and appends it. The steps that can fail come before the first
// append, so a damaged geoset leaves out and *cursor unchanged.
bool ModelExpandGeoset(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out,
                       bool forceGroup, float factor1, float factor2) {
    CMdlCursor cur(*cursor, uint32_t(end - *cursor));
    StoredGeoset g;
    if (!ReadStoredGeoset(cur, &g))
        return false;
    uint32_t modelFormat = 0, stride = 0;
    ModelFvfBuild(true, g.tangents != nullptr, g.bitangents != nullptr, forceGroup, g.texSets,
                  g.groups, &modelFormat, &stride);
    const uint32_t grFormat = ModelFvfFromFile(modelFormat);
    ASSERTMSG(stride == GrFvfVertexBytes(grFormat), "mdlVertexStride==grVertexStride");

    Unpacked u;
    const uint32_t v = g.vertexCount;
    u.normals.resize(3 * size_t(v));
    if (!ModelUnpackNormals(v, g.normals, u.normals.data()))
        return false;
    if (g.tangents) {
        u.tangents.resize(3 * size_t(v));
        if (!ModelUnpackNormals(v, g.tangents, u.tangents.data()))
            return false;
    }
    if (g.bitangents) {
        u.bitangents.resize(3 * size_t(v));
        if (!ModelUnpackNormals(v, g.bitangents, u.bitangents.data()))
            return false;
    }
    if (!DecodeTexCoords(g, &u.uv))
        return false;
    std::vector<uint8_t> vertices(size_t(v) * stride, 0);
    Interleave(vertices.data(), grFormat, stride, g, u);

    DetailLists details;
    // A factor of 0 turns its level off, so a geoset's own flags override the factors of the chunk
    // header.
    ModelReduceGeoset(g.flags & MDL_GEOSET_NO_DETAIL_1 ? 0.0f : factor1,
                      g.flags & MDL_GEOSET_NO_DETAIL_2 ? 0.0f : factor2, grFormat, vertices.data(),
                      g, &details);
    const uint32_t detail1 = details.count1, detail2 = details.count2;

    // Two 16-bit values and eight 32-bit words make up a head of 36 bytes in front of the index
    // lists.
    AppendU16(out, g.word1);
    AppendU16(out, (g.flags & MDL_GEOSET_EXPANDED_FLAG_0) ? 1 : 0);
    for (uint32_t word :
         {g.indexCount, detail1, detail2, v, modelFormat, g.groups, g.tableCount, g.records})
        AppendU32(out, word);
    Append(out, g.indices, uint64_t(g.indexCount) * 2);
    // An omitted list shows in the counts alone, so a reader has to make the same two comparisons
    // to find where the vertices start.
    if (detail1 != g.indexCount)
        AppendIndices(out, details.list1);
    if (detail2 != detail1)
        AppendIndices(out, details.list2);
    Append(out, vertices.data(), vertices.size());
    // The group sizes are not written, as Interleave has already used them. The transform and
    // table bytes become 32-bit words, four output bytes for one stored byte.
    AppendWidened(out, g.groupTransforms, g.groups);
    AppendWidened(out, g.table, g.tableCount);
    Append(out, g.recordBytes, uint64_t(g.records) * 12);
    *cursor += cur.Pos();
    return true;
}

// Returns 1 on success and 0 on damage. When a section fails, *classFlags is already set and out
// keeps what was appended before the failure, so the result has to be tested before either is
// used.
uint32_t ModelExpandGeometry(const uint8_t* data, const uint8_t* end, TArray<uint8_t>* out,
                             uint32_t* classFlags) {
    *classFlags = 0;
    const uint64_t bytes = uint64_t(end - data);
    // A missing chunk, or one of at most four bytes, is a success that appends nothing. Anything
    // longer but shorter than the header fails below.
    if (!data || bytes <= 4)
        return 1;
    if (bytes < MDL_STORED_GEOMETRY_HEADER_BYTES)
        return 0;
    *classFlags = LoadU32(data + HDR_FILE_FLAGS);
    CGeometryExpander expander(data, uint32_t(bytes), out);
    return expander.Run() ? 1 : 0;
}
