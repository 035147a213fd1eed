// The Zones chunk: import of the expanded body into a runnable layer, and expansion of the
// stored body (computing the zones' coverage bitmaps). Both run six steps, one per part of the
// body; the first that fails fails the chunk. Every count, id, index and length is checked
// against what remains and against what the layer's records can hold before it is used.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytearray.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mschunk.h"
#include "engine/map/zones/zonesint.h"
#include "engine/services/partition.h"

#include <array>
#include <cmath>

namespace {

// Magic and version as two u32 words; the stored header keeps the version in one byte, hence 5
// bytes.
constexpr uint32_t ZONES_HEADER_BYTES = 8;
constexpr uint32_t ZONES_STORED_HEADER_BYTES = 5;
constexpr uint32_t ZONE_RECORD_FIXED_BYTES = 13; // id, seed, surface height, vertex count
constexpr uint32_t ZONE_RECORD_TAIL_BYTES = 20;  // coverage offset and rectangle
// One layer's share of the arrays: fade class, spacing, radius, density, scale and model count at
// 4 bytes each, plus one pattern byte, so 6 * 4 + 1.
constexpr uint32_t DEF_LAYER_BYTES = 25;
// One model's share: a cumulative weight and a flag word.
constexpr uint32_t DEF_MODEL_BYTES = 8;
constexpr uint32_t STORED_ZONE_FIXED_BYTES = 11;    // id, seed, height code, vertex count
// A stored height is a u16 code: 0 gives -25000, 32768 gives 32768 * 0.762939453125 - 25000 = 0,
// and 65535 gives just under 25000.
constexpr double HEIGHT_CODE_STEP = 0.762939453125; // 50000 / 65536
constexpr double HEIGHT_CODE_BASE = -25000.0;
constexpr float ZONE_MAX_COORD = 8388608.0f; // far beyond any map; keeps BSP products finite
constexpr float ZONE_MAX_MAP_COORD = 4000000.0f;

// A bounded cursor over a body.
struct Reader : MsReader {
    // Steps over a zero-terminated UTF-16 string; false when it has no terminator.
    bool SkipString() {
        // Moves in whole 16-bit units and stops when fewer than 2 bytes remain, so an odd last
        // byte is never read. The cursor changes only on success; an empty string advances it by
        // 2.
        for (const uint8_t* p = at; end - p >= 2; p += 2)
            if (!LoadU16(p)) {
                at = p + 2;
                return true;
            }
        return false;
    }
    // Uses the same stage constant as the MsChunkBegin calls of the expansion, so both sides agree
    // on the part header.
    bool Chunk(uint32_t tag, uint32_t* length) {
        return MsChunkRead(MAP_STAGE_BLOAT, &at, end, tag, length);
    }
};

// The result is always false, so a check can log and fail in one return. Callers that only leave
// out a single zone ignore the result and go on.
bool Fail(const char* what) {
    LogMsgA(2, "Zones: %s", what);
    return false;
}

// The comparison is negated so that a NaN coordinate, for which every comparison is false, is
// refused as well.
bool VerticesUsable(const CVec2* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!(std::fabs(v[i].x) <= ZONE_MAX_COORD && std::fabs(v[i].y) <= ZONE_MAX_COORD))
            return false;
    return true;
}

// Does no bounds check: the caller must already have taken 8 * count bytes. The vector is resized,
// not appended to, so one scratch vector serves every zone.
void ReadVertices(const uint8_t* p, uint32_t count, std::vector<CVec2>* out) {
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i)
        (*out)[i] = {LoadF32(p + 8 * i), LoadF32(p + 8 * i + 4)};
}

// Import.

struct Import {
    // Handed to the caller on success and destroyed by ZonesImport when a step fails.
    Zones* zones;
    Reader body;
    // The list is a run of zero-terminated strings closed by an empty one; the cursor stops on
    // that empty string.
    const char16_t* deps;               // the next dependency name
    // Gathered across all definitions, because the ground-cover models refer to them by position.
    // The pointers lead into the caller's dependency list, not to copies.
    std::vector<const char16_t*> names; // model names in the order read
    std::vector<CVec2> vertices;
};

bool ImportHeader(Import* in) {
    const uint8_t* p = in->body.Take(ZONES_HEADER_BYTES);
    if (!p)
        return Fail("header cut short");
    if (LoadU32(p) != ZONES_MAGIC || LoadU32(p + 4) != ZONES_VERSION)
        return Fail("wrong magic or version");
    return true;
}

// The arrays of a definition record, decoded from the body's unaligned fields.
struct DefArrays {
    std::vector<uint32_t> words; // fade classes, model counts, model flags
    std::vector<float> floats;   // spacing, radius, density, scale; cumulative weights
    std::vector<uint8_t> patterns;

    // The record of L layers and M models whose arrays start at p.
    ZoneDefSource Decode(const uint8_t* p, uint32_t layers, uint32_t models) {
        // The body stores whole columns, not one layer after another. For 2 layers and 3 models:
        // fade classes at 0, the four float columns at 8, patterns at 40, model counts at 42,
        // weights at 50, flags at 62, end at 74. The odd-sized pattern column leaves later fields
        // unaligned, hence the Load calls.
        words.resize(size_t(layers) * 2 + size_t(models));
        floats.resize(size_t(layers) * 4 + size_t(models));
        patterns.assign(p + 20 * layers, p + 21 * layers);
        for (uint32_t i = 0; i < layers; ++i) {
            words[i] = LoadU32(p + 4 * i);
            words[layers + i] = LoadU32(p + 21 * layers + 4 * i);
        }
        for (uint32_t i = 0; i < 4 * layers; ++i)
            floats[i] = LoadF32(p + 4 * layers + 4 * i);
        for (uint32_t i = 0; i < models; ++i) {
            floats[4 * layers + i] = LoadF32(p + 25 * layers + 4 * i);
            words[2 * layers + i] = LoadU32(p + 25 * layers + 4 * models + 4 * i);
        }
        // The source only points into the three vectors, so it is valid until the next Decode. The
        // pointers are taken after all resizing, which could move the storage.
        ZoneDefSource s;
        s.layerCount = layers;
        s.fadeClass = words.data();
        s.spacing = floats.data();
        s.radius = floats.data() + layers;
        s.density = floats.data() + 2 * layers;
        s.scale = floats.data() + 3 * layers;
        s.pattern = patterns.data();
        s.modelCount = words.data() + layers;
        s.cumWeights = floats.data() + 4 * layers;
        s.modelFlags = words.data() + 2 * layers;
        return s;
    }
};

// The checks that keep a definition's values inside what the layer can hold.
bool DefUsable(const ZoneDefTable& table, uint32_t id, const ZoneDefSource& s, uint32_t models) {
    // Checked before the table is touched, since the id serves as an index into m_defArray.
    if (id > ZONE_MAX_DEF_ID)
        return Fail("a definition id is out of range");
    // Id 0 is exempt, so several definitions may carry it; any other id must find its slot empty
    // or past the end of the table.
    if (id && id < table.m_defArray.size() && table.m_defArray[id])
        return Fail("a definition id is repeated");
    // 64 bits wide, so a sum that would wrap in 32 bits cannot happen to equal the model count.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < s.layerCount; ++i) {
        // Written as a negated range so that NaN fails too.
        if (!(s.scale[i] >= 0 && s.scale[i] <= ZONE_MAX_SCALE))
            return Fail("a layer's scale is out of range");
        if (s.pattern[i] >= ZONE_PATTERN_COUNT)
            return Fail("a layer's pattern is unknown");
        if (s.modelCount[i] > ZONE_MAX_MODELS_PER_LAYER)
            return Fail("a layer has too many models");
        if (!std::isfinite(s.spacing[i]))
            return Fail("a layer's spacing is not a number");
        sum += s.modelCount[i];
    }
    // Weights, flags and names are flat runs shared out to the layers by their model counts, so
    // the counts must use up exactly the models read.
    if (sum != models)
        return Fail("the layers' model counts do not add up");
    return true;
}

// Takes the next M dependency names; false when the list runs out first.
bool TakeNames(Import* in, uint32_t models, const char16_t** text) {
    *text = in->deps;
    for (uint32_t i = 0; i < models; ++i) {
        // An empty name is the end of the list; stopping here keeps the cursor from stepping past
        // it.
        if (!*in->deps)
            return Fail("fewer model names than models");
        in->names.push_back(in->deps);
        in->deps += StrLen(in->deps) + 1;
    }
    return true;
}

// Reads each definition in a fixed order: sizes, arrays, checks, names, creation. Definitions made
// before a failure stay in the table until ZonesImport destroys the whole layer.
bool ImportDefs(Import* in) {
    uint32_t length = 0, count = 0;
    if (!in->body.Chunk(ZONES_TAG_DEFS, &length) || !in->body.U32(&count))
        return Fail("definitions cut short");
    DefArrays arrays;
    for (uint32_t d = 0; d < count; ++d) {
        uint32_t id = 0, layers = 0, models = 0;
        if (!in->body.U32(&id) || !in->body.U32(&layers) || !in->body.U32(&models))
            return Fail("a definition is cut short");
        // Computed in 64 bits because both counts come straight from the body; 2 layers and 3
        // models need 2 * 25 + 3 * 8 = 74 bytes.
        const uint64_t bytes =
            uint64_t(layers) * DEF_LAYER_BYTES + uint64_t(models) * DEF_MODEL_BYTES;
        const uint8_t* p = in->body.Take(bytes);
        if (!p)
            return Fail("a definition is cut short");
        const ZoneDefSource s = arrays.Decode(p, layers, models);
        if (!DefUsable(in->zones->defs, id, s, models))
            return false;
        // The names are attached to a copy only after the checks passed, so a refused definition
        // consumes none of them.
        ZoneDefSource named = s;
        if (!TakeNames(in, models, &named.names))
            return false;
        ZoneDefCreate(&in->zones->defs, id, nullptr, named);
    }
    return true;
}

bool ImportCoverModels(Import* in) {
    uint32_t length = 0, n = 0;
    if (!in->body.Chunk(ZONES_TAG_COVER_MODELS, &length) || !in->body.U8(&n))
        return Fail("ground-cover models cut short");
    // With a zero count neither the indexes nor the size classes follow, and nothing is
    // registered.
    if (!n)
        return true;
    const uint8_t* indexes = in->body.Take(uint64_t(n) * 4);
    // Size classes are packed two to a byte, rounded up: 5 models take 3 bytes.
    const uint8_t* classes = in->body.Take((n + 1) / 2);
    if (!indexes || !classes)
        return Fail("ground-cover models cut short");
    std::vector<const char16_t*> names(n);
    std::vector<std::array<uint32_t, 2>> sizes(n);
    std::vector<bool> shown(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t index = LoadU32(indexes + 4 * i);
        // Indexes count through the names of all definitions together, so this part can be read
        // only after ImportDefs.
        if (index >= in->names.size())
            return Fail("a ground-cover model names no model");
        names[i] = in->names[index];
        // The even model of a pair sits in the low four bits: model 3 reads the high half of byte
        // 1. A false result is remembered and marks the entry as a white tile below.
        shown[i] = ZoneSizeClass((classes[i / 2] >> (4 * (i % 2))) & 0xF, sizes[i].data());
    }
    ZoneModelTable* table = &in->zones->modelTable;
    // Registration must come before the loop below, which looks the entries up and dereferences
    // the result.
    ZoneCoverRegister(table, n, names.data(), reinterpret_cast<const uint32_t(*)[2]>(sizes.data()));
    for (uint32_t i = 0; i < n; ++i) {
        // For names a, b, a the third is skipped, so only the first a's size class decides the
        // flag. The count comes from one byte, so comparing all pairs stays cheap.
        bool first = true; // the entry was made from the first of equal names
        for (uint32_t j = 0; j < i && first; ++j)
            first = StrCmpI(names[j], names[i]) != 0;
        if (first && !shown[i])
            ZoneCoverFind(table, names[i])->whiteTile = true;
    }
    return true;
}

// The structural checks of a zone record; its bitmap is checked once the coverage is read.
bool ZoneUsable(const ZoneDefTable& defs, uint32_t defId, uint32_t count,
                const std::vector<CVec2>& vertices, const int32_t rect[4]) {
    // Id 0 means a zone without a definition and is accepted.
    if (defId && (defId >= defs.m_defArray.size() || !defs.m_defArray[defId]))
        return Fail("a zone names no definition; left out");
    if (count < 3)
        return Fail("a zone has fewer than 3 vertices; left out");
    if (!VerticesUsable(vertices.data(), count))
        return Fail("a zone's outline is out of range; left out");
    // The differences are taken in 64 bits, since two extreme 32-bit edges would overflow. The
    // width must be a multiple of 4 because a coverage byte holds four cells; a zero width or
    // height is allowed and means an empty bitmap.
    const int64_t width = int64_t(rect[2]) - rect[0], height = int64_t(rect[3]) - rect[1];
    if (width < 0 || height < 0 || width % 4)
        return Fail("a zone's coverage rectangle is not valid; left out");
    return true;
}

// Returns false only when the body runs out, which fails the chunk. A zone that is merely unusable
// returns true and is left out.
bool ImportZone(Import* in) {
    const uint8_t* head = in->body.Take(ZONE_RECORD_FIXED_BYTES);
    if (!head)
        return Fail("a zone is cut short");
    const uint32_t defId = LoadU32(head), seed = head[4], count = LoadU32(head + 9);
    const float surface = LoadF32(head + 5);
    // The whole record is taken before its values are judged, so the cursor already stands at the
    // next zone when this one is left out.
    const uint8_t* points = in->body.Take(uint64_t(count) * 8);
    const uint8_t* tail = in->body.Take(ZONE_RECORD_TAIL_BYTES);
    if (!points || !tail)
        return Fail("a zone is cut short");
    if (count > ZONE_MAX_VERTICES) {
        LogMsgA(2, "Zone vertex count exceeded 100");
        return true;
    }
    int32_t rect[4];
    for (int i = 0; i < 4; ++i)
        rect[i] = LoadI32(tail + 4 + 4 * i);
    ReadVertices(points, count, &in->vertices);
    if (!ZoneUsable(in->zones->defs, defId, count, in->vertices, rect))
        return true;
    // A NaN or far too large height becomes 0 before the conversion to an integer, which could not
    // represent it.
    const float height =
        std::fabs(surface) <= ZONE_MAX_COORD ? float(MathRoundToInt(surface)) : 0.0f;
    ZoneSet* set = &in->zones->set;
    IZones::Zone* zone =
        ZoneCreate(set, defId, count, in->vertices.data(), seed, height, LoadU32(tail), rect);
    // Whoever later erases the zone must first take it out of the partition, as
    // DropZonesPastCoverage does.
    ZoneAddToPartition(set, zone);
    return true;
}

bool ImportZones(Import* in) {
    uint32_t length = 0, count = 0;
    if (!in->body.Chunk(ZONES_TAG_ZONES, &length) || !in->body.U32(&count))
        return Fail("zones cut short");
    for (uint32_t i = 0; i < count; ++i)
        if (!ImportZone(in))
            return false;
    ZoneSetShrink(&in->zones->set);
    return true;
}

// Leaves out (logged) every zone whose bitmap reaches past the coverage bytes.
void DropZonesPastCoverage(Zones* zones) {
    ZoneSet* set = &zones->set;
    auto& list = set->zones;
    // The index advances only past a zone that stays; after an erase the next zone has moved into
    // the same position.
    for (size_t i = 0; i < list.size();) {
        const IZones::Zone* z = list[i].get();
        // ZoneUsable has ruled out negative sides, so the casts are exact. A rectangle of 8 by 6
        // has 48 cells and needs 12 bytes; at offset 100 the coverage must hold at least 112.
        const uint64_t cells = uint64_t(int64_t(z->coverageRect[2]) - z->coverageRect[0]) *
                               uint64_t(int64_t(z->coverageRect[3]) - z->coverageRect[1]);
        if (uint64_t(z->coverageOffset) + cells / 4 <= set->coverage.size() &&
            (!cells || z->coverageOffset < set->coverage.size())) {
            ++i;
            continue;
        }
        Fail("a zone's coverage reaches past the coverage bytes; left out");
        // The definition reference and the partition entry are given up while the zone still
        // exists; erasing it first would leave both steps with a dead pointer.
        if (list[i]->def)
            ZoneDefRelease(&zones->defs, list[i]->def);
        PartitionRemove(&set->partition, list[i].get());
        list.erase(list.begin() + std::ptrdiff_t(i));
    }
}

bool ImportCoverage(Import* in) {
    uint32_t length = 0;
    if (!in->body.Chunk(ZONES_TAG_COVERAGE, &length))
        return Fail("coverage cut short");
    const uint8_t* p = in->body.Take(length);
    ZoneSetSetCoverage(&in->zones->set, length, p);
    // Has to wait until here, because zones come before the coverage in the body and its size was
    // unknown when they were made.
    DropZonesPastCoverage(in->zones);
    return true;
}

bool ImportEnd(Import* in) {
    uint32_t length = 0;
    if (!in->body.Chunk(ZONES_TAG_END, &length))
        return Fail("end cut short");
    in->body.Take(length);
    return true;
}

// Expansion.

struct Bloat {
    // A scratch layer that exists only to compute the coverage; ZonesBloat destroys it on success
    // and failure alike.
    Zones* zones;
    Reader body;
    TArray<uint8_t>* out;
};

void PutBytes(TArray<uint8_t>* out, const uint8_t* p, uint32_t n) {
    // An empty vector may hand over a null pointer, so zero bytes append nothing.
    if (n)
        out->Append(p, n);
}

bool BloatHeader(Bloat* b) {
    const uint8_t* p = b->body.Take(ZONES_STORED_HEADER_BYTES);
    if (!p)
        return Fail("stored header cut short");
    if (LoadU32(p) != ZONES_MAGIC || p[4] != ZONES_VERSION)
        return Fail("wrong stored magic or version");
    ArrayPutU32(b->out, ZONES_MAGIC);
    ArrayPutU32(b->out, ZONES_VERSION);
    return true;
}

// The stored length is read only to step over it: expansion changes the size of these parts, so
// the output gets a length of its own.
bool StoredTag(Reader* body, uint32_t tag) {
    uint32_t found = 0, unused = 0;
    return body->U8(&found) && found == tag && body->U32(&unused);
}

bool BloatDefs(Bloat* b) {
    uint32_t count = 0;
    if (!StoredTag(&b->body, ZONES_TAG_DEFS) || !b->body.U32(&count))
        return Fail("stored definitions cut short");
    uint32_t lengthPos = 0;
    // The length is unknown until the strings have been dropped, so its position is kept and
    // MsChunkEnd fills it in.
    MsChunkBegin(MAP_STAGE_BLOAT, ZONES_TAG_DEFS, 0, &lengthPos, b->out);
    ArrayPutU32(b->out, count);
    for (uint32_t d = 0; d < count; ++d) {
        uint32_t id = 0, layers = 0, models = 0;
        // A stored definition has a string between its id and its counts. It is skipped and not
        // written, as the expanded record has no such field.
        if (!b->body.U32(&id) || !b->body.SkipString() || !b->body.U32(&layers) ||
            !b->body.U32(&models))
            return Fail("a stored definition is cut short");
        const uint64_t arrays =
            uint64_t(layers) * DEF_LAYER_BYTES + uint64_t(models) * DEF_MODEL_BYTES;
        const uint8_t* p = b->body.Take(arrays);
        if (!p)
            return Fail("a stored definition is cut short");
        ArrayPutU32(b->out, id);
        ArrayPutU32(b->out, layers);
        ArrayPutU32(b->out, models);
        // The arrays have the same layout in both forms and are copied as they are. The cast loses
        // nothing: Take succeeded, so the size is within a body whose length is a u32.
        PutBytes(b->out, p, uint32_t(arrays));
    }
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, b->out);
    return true;
}

// Copies one tagged part unchanged: tag, u32 length, content.
bool CopyPart(Bloat* b, bool anyTag, uint32_t tag) {
    // The start is remembered before the header is read, so that tag and length are copied along
    // with the content.
    const uint8_t* start = b->body.at;
    uint32_t found = 0, length = 0;
    if (!b->body.U8(&found) || (!anyTag && found != tag) || !b->body.U32(&length) ||
        !b->body.Take(length))
        return Fail("a copied part is cut short");
    PutBytes(b->out, start, uint32_t(b->body.at - start));
    return true;
}

struct StoredZone {
    // Kept beside the zone because the zone itself is made with definition 0: the scratch layer
    // has no definitions to look up.
    uint32_t defId;
    IZones::Zone* zone;
};

bool BloatZones(Bloat* b) {
    uint32_t count = 0;
    if (!StoredTag(&b->body, ZONES_TAG_ZONES) || !b->body.U32(&count))
        return Fail("stored zones cut short");
    // Works in two passes: every zone is created first, then the records are written from the
    // finished zones, with the coverage offsets and rectangles they ended up with.
    std::vector<StoredZone> made;
    std::vector<CVec2> vertices;
    ZoneSet* set = &b->zones->set;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = b->body.Take(STORED_ZONE_FIXED_BYTES);
        if (!head)
            return Fail("a stored zone is cut short");
        const uint32_t n = LoadU32(head + 7);
        const uint8_t* points = b->body.Take(uint64_t(n) * 8);
        if (!points)
            return Fail("a stored zone is cut short");
        ReadVertices(points, n, &vertices);
        if (n < 3 || !VerticesUsable(vertices.data(), n)) {
            Fail("a stored zone's outline is not usable; left out");
            continue;
        }
        const double height = LoadU16(head + 5) * HEIGHT_CODE_STEP + HEIGHT_CODE_BASE;
        // No offset and no rectangle are given here, unlike in ImportZone, which passes the ones
        // it read; the stored form has none.
        made.push_back({LoadU32(head), ZoneCreate(set, 0, n, vertices.data(), head[4],
                                                  float(height), ~0u, nullptr)});
    }
    ZoneSetShrink(set);
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, ZONES_TAG_ZONES, 0, &lengthPos, b->out);
    // The number of zones made, not the stored count, since unusable outlines were left out above.
    ArrayPutU32(b->out, uint32_t(made.size()));
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, b->out);
    for (const StoredZone& s : made) {
        const IZones::Zone* z = s.zone;
        // Each block is filled before the next Grow, which may move the buffer and invalidate the
        // pointer.
        uint8_t* p = b->out->Grow(ZONE_RECORD_FIXED_BYTES);
        StoreU32(p, s.defId);
        p[4] = uint8_t(z->seed);
        StoreF32(p + 5, z->surfaceHeight);
        StoreU32(p + 9, z->vertexCount);
        for (uint32_t v = 0; v < z->vertexCount; ++v) {
            uint8_t* q = b->out->Grow(8);
            // Outlines of all zones share one array in the set; a zone knows only its first index
            // and count.
            StoreF32(q, set->vertices[z->firstVertex + v].x);
            StoreF32(q + 4, set->vertices[z->firstVertex + v].y);
        }
        uint8_t* t = b->out->Grow(ZONE_RECORD_TAIL_BYTES);
        StoreU32(t, z->coverageOffset);
        for (int k = 0; k < 4; ++k)
            StoreI32(t + 4 + 4 * k, z->coverageRect[k]);
    }
    return true;
}

bool BloatCoverage(Bloat* b) {
    const std::vector<uint8_t>& coverage = b->zones->set.coverage;
    // The size is known up front, so no length position is kept and no MsChunkEnd follows. Must
    // run after BloatZones, whose zones produce these bytes.
    MsChunkBegin(MAP_STAGE_BLOAT, ZONES_TAG_COVERAGE, uint32_t(coverage.size()), nullptr, b->out);
    PutBytes(b->out, coverage.data(), uint32_t(coverage.size()));
    return true;
}

} // namespace

bool ZonesRectIsValid(const float rect[4]) {
    // The negated comparison refuses NaN as well, so the subtraction below works on finite
    // numbers.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(rect[i]) <= ZONE_MAX_MAP_COORD))
            return false;
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    // Each side must be at least 1 long, which also refuses a rectangle with swapped edges.
    return width >= 1 && height >= 1 && PartitionRectFits(rect, ZONE_PARTITION_TILES);
}

Zones* ZonesImport(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data,
                   const char16_t* deps) {
    ASSERTMSG(!bytes || data, "!bloatDataLength || bloatData");
    if (!ZonesRectIsValid(rect)) {
        Fail("the map rectangle cannot hold a zone map");
        return nullptr;
    }
    // A null dependency list becomes an empty one, so TakeNames can always look at the first
    // character.
    Import in{ZonesNew(rect, flags, true), {data, data + bytes}, deps ? deps : u"", {}, {}};
    // The order is that of the body and also of need: ground cover uses the names from the
    // definitions, zones look up definition ids, and coverage is checked against the zones. The
    // first false stops the chain.
    const bool ok = ImportHeader(&in) && ImportDefs(&in) && ImportCoverModels(&in) &&
                    ImportZones(&in) && ImportCoverage(&in) && ImportEnd(&in);
    if (!ok) {
        ZonesDestroy(in.zones);
        return nullptr;
    }
    // Reached only when all six steps succeeded.
    ZonesFinishImport(in.zones);
    return in.zones;
}

bool ZonesBloat(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data,
                TArray<uint8_t>* dest) {
    ASSERTMSG(!bytes || data, "!stripDataLength || stripData");
    ASSERTMSG(dest, "buffer");
    if (!ZonesRectIsValid(rect))
        return Fail("the map rectangle cannot hold a zone map");
    Bloat b{ZonesNew(rect, flags, false), {data, data + bytes}, dest};
    // Each step appends to dest as it goes, so after a false result dest may hold the beginning of
    // a body and must not be used as one.
    const bool ok = BloatHeader(&b) && BloatDefs(&b) &&
                    CopyPart(&b, false, ZONES_TAG_COVER_MODELS) && BloatZones(&b) &&
                    BloatCoverage(&b) && CopyPart(&b, true, 0);
    ZonesDestroy(b.zones);
    return ok;
}
