// The Props chunk: import of the expanded body into a layer, and expansion of the stored body.
// Both run a fixed table of eight steps, one per part of the body; the first step that fails
// fails the chunk. Every count, index and length is checked against what remains.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytearray.h"
#include "base/rtl/log.h"
#include "engine/map/mapapi.h"
#include "engine/map/mschunk.h"
#include "engine/map/props/propsint.h"

#include <cmath>

namespace {

constexpr float ANGLE_STEP = 6.2831853071795864769f / 256; // one angle byte in radians
// Code 0 gives SCALE_BASE, 1/128, so a stored scale is never zero. The step equals 255/32768, so
// code 128 gives (128 * 255 + 256) / 32768 = 32896/32768, a little over 1, and code 255 gives
// 65281/32768.
constexpr float SCALE_STEP = 1.9921875f / 256;
constexpr float SCALE_BASE = 0.0078125f;

using Range = MsReader;

// Returns false so that a check can log and leave in one statement. A step that wraps OpenChunk or
// OpenStored may log twice: first that the chunk is missing, then which part of the body it was.
bool Fail(const char* what) {
    LogMsgA(2, "Props: %s", what);
    return false;
}

// Shared by import and expansion. Both known versions pass and the caller is not told which one it
// was, so everything after the header is read the same way for either.
bool ReadHeader(Range* body) {
    const uint8_t* head = body->Take(PROPS_HEADER_BYTES);
    if (!head)
        return Fail("header cut short");
    if (LoadU32(head) != PROPS_MAGIC)
        return Fail("wrong magic");
    if (head[4] != PROPS_VERSION && head[4] != PROPS_VERSION_NEW)
        return Fail("unknown version");
    return true;
}

// The content of the next expanded chunk, which must carry tag; body moves past it.
bool OpenChunk(Range* body, uint32_t tag, Range* content) {
    uint32_t length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &body->at, body->end, tag, &length))
        return Fail("a chunk is missing or cut short");
    *content = {body->at, body->at + length};
    body->at += length;
    return true;
}

// Looks at the next tag without consuming it, for the optional textures chunk. An empty body gives
// a value one above the end tag, which equals no tag the steps ask for.
uint32_t PeekTag(const Range& body) {
    return body.Left() ? body.at[0] : PROPS_TAG_END + 1;
}

// Import.

struct Import {
    Props* props;
    const PropsNames& names;
    uint32_t keepPathData;
    bool loggedBadPair;
};

// The flag is shared by keys and textures: after one bad key, a bad texture pair is skipped
// without a message too.
void LogBadPair(Import* import, const char* what, uint32_t propIndex) {
    // Stored data names props the chunk does not hold; the pair is skipped, said once.
    if (import->loggedBadPair)
        return;
    import->loggedBadPair = true;
    LogMsgA(2, "Props: %s names prop %u of %u: skipped", what, propIndex,
            import->props->propArray.Count());
}

void LoadVec3(const uint8_t* p, float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = LoadF32(p + 4 * i);
}

// Fills propArray in stored order, which gives the indexes that keys and textures use later. Each
// record is followed directly by its own outline points, so the position of the next record is
// known only after the outline count has been read.
bool ImportProps(Range* body, Import* import) {
    Range content;
    uint32_t count = 0;
    if (!OpenChunk(body, PROPS_TAG_PROPS, &content) || !content.U16(&count))
        return Fail("props cut short");
    Props* props = import->props;
    props->propArray.Reserve(props->propArray.Count() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = content.Take(PROPS_RECORD_BYTES);
        if (!rec)
            return Fail("prop record cut short");
        uint32_t name = LoadU16(rec + PROPS_REC_NAME);
        // Checked before the name is fetched: with 3 names the valid indexes are 0 to 2, and 3
        // fails the import.
        if (name >= import->names.Count())
            return Fail("prop names no model file");
        float position[3], up[3], forward[3];
        LoadVec3(rec + PROPS_REC_POSITION, position);
        LoadVec3(rec + PROPS_REC_UP, up);
        LoadVec3(rec + PROPS_REC_FORWARD, forward);
        IProps::Prop* prop = PropsPlace(props, i, import->names.Get(name), position, up, forward,
                                        LoadF32(rec + PROPS_REC_SCALE),
                                        LoadF32(rec + PROPS_REC_RADIUS), rec[PROPS_REC_FLAGS]);
        uint32_t k = rec[PROPS_REC_OUTLINE_COUNT];
        if (!k)
            continue;
        const uint8_t* points = content.Take(k * PROPS_OUTLINE_POINT_BYTES);
        if (!points)
            return Fail("prop outline cut short");
        prop->outlineCount = k;
        // Taken before Grow, while the count is still the end of the earlier outlines. The array
        // holds x and y as separate floats but the start is in points: with 6 floats present, the
        // new outline starts at point 3.
        prop->outlineStart = props->outlineVertices.Count() / 2;
        float* out = props->outlineVertices.Grow(2 * k);
        for (uint32_t j = 0; j < 2 * k; ++j)
            out[j] = LoadF32(points + 4 * j);
    }
    return true;
}

// Tags 1, 2 and 3: a u32 count of fixed-size records, kept only for the path data expansion.
template <class T, uint32_t Bytes>
bool ImportArray(Range* body, uint32_t tag, uint32_t keep, TArray<T>* out,
                 void (*decode)(const uint8_t*, T*)) {
    Range content;
    uint32_t count = 0;
    // Dividing what is left avoids a product that could wrap: 0x40000000 records of 24 bytes come
    // to 0 in 32 bits and would pass a check on count * Bytes.
    if (!OpenChunk(body, tag, &content) || !content.U32(&count) || count > content.Left() / Bytes)
        return Fail("path data cut short");
    if (!keep)
        return true;
    out->Shrink(0);
    T* items = out->Grow(count);
    for (uint32_t i = 0; i < count; ++i)
        decode(content.at + i * Bytes, &items[i]);
    return true;
}

// Reads the 24 bytes in the order BloatCollision writes them; a change to one needs the same
// change in the other.
void DecodePoint(const uint8_t* p, PropCollisionPoint* point) {
    point->x = LoadF32(p);
    point->y = LoadF32(p + 4);
    point->z = LoadF32(p + 8);
    point->region = LoadU32(p + 12);
    point->flags = LoadU32(p + 16);
    point->portal = LoadU16(p + 20);
    point->farRegion = LoadU16(p + 22);
}

void DecodeU16(const uint8_t* p, uint16_t* value) {
    *value = LoadU16(p);
}

void DecodePortal(const uint8_t* p, float* value) {
    *value = LoadF32(p);
}

bool ImportCollision(Range* body, Import* import) {
    return ImportArray<PropCollisionPoint, PROPS_COLLISION_POINT_BYTES>(
        body, PROPS_TAG_COLLISION, import->keepPathData, &import->props->collisionPoints,
        DecodePoint);
}

bool ImportRegions(Range* body, Import* import) {
    return ImportArray<uint16_t, 2>(body, PROPS_TAG_REGIONS, import->keepPathData,
                                    &import->props->regionProps, DecodeU16);
}

// The count is in points of 8 bytes while the array counts floats, so 2 points become 4 entries.
// The bound on count also keeps 2 * count from wrapping.
bool ImportPortals(Range* body, Import* import) {
    // Each portal point is two floats: read as twice the count of 4-byte values.
    Range content;
    uint32_t count = 0;
    if (!OpenChunk(body, PROPS_TAG_PORTALS, &content) || !content.U32(&count) ||
        count > content.Left() / 8)
        return Fail("portal points cut short");
    if (!import->keepPathData)
        return true;
    TArray<float>& out = import->props->portalPoints;
    out.Shrink(0);
    float* values = out.Grow(2 * count);
    for (uint32_t i = 0; i < 2 * count; ++i)
        DecodePortal(content.at + 4 * i, &values[i]);
    return true;
}

// Needs propArray filled, since each pair is checked against it. Pairs that name a missing prop
// keep their place in keyEntries but are left out of keyHash, so a lookup by their key does not
// find them.
bool ImportKeys(Range* body, Import* import) {
    Range content;
    uint32_t count = 0;
    if (!OpenChunk(body, PROPS_TAG_KEYS, &content) || !content.U16(&count))
        return Fail("keys cut short");
    const uint8_t* pairs = content.Take(count * PROPS_KEY_BYTES);
    if (!pairs)
        return Fail("keys cut short");
    Props* props = import->props;
    // The full size is set before the loop because props keep pointers to the entries; growing the
    // array afterwards could move it and leave those pointers dangling.
    props->keyEntries.SetCount(count);
    props->keyHash.reserve(count);
    for (uint32_t j = 0; j < count; ++j) {
        PropKeyEntry& entry = props->keyEntries[j];
        entry = {LoadU16(pairs + 4 * j), LoadU16(pairs + 4 * j + 2)};
        if (entry.propIndex >= props->propArray.Count()) {
            LogBadPair(import, "a key", entry.propIndex);
            continue;
        }
        // The hash holds the index of the entry, not of the prop. For the pair key 7, prop 2 at
        // the first place, it maps 7 to 0, and the entry there leads on to prop 2.
        props->keyHash.emplace(entry.key, j);
        IProps::Prop* prop = props->propArray[entry.propIndex];
        // When several keys name the same prop, the last of them stays as its keyEntry.
        prop->keyEntry = &entry;
        if (!(prop->flags & PROP_KEEP_UNFIXED))
            prop->flags |= PROP_KEYED;
    }
    return true;
}

// The chunk may be absent, so the tag is looked at first and any other tag is left for ImportEnd
// to judge. Its content is a zero byte, a u16 count, then pairs of prop index and name index.
bool ImportTextures(Range* body, Import* import) {
    if (PeekTag(*body) != PROPS_TAG_TEXTURES)
        return true;
    Range content;
    uint32_t count = 0;
    if (!OpenChunk(body, PROPS_TAG_TEXTURES, &content))
        return false;
    const uint8_t* zero = content.Take(1);
    if (!zero || *zero)
        return Fail("textures do not start with 0");
    const uint8_t* pairs =
        content.U16(&count) ? content.Take(count * PROPS_TEXTURE_BYTES) : nullptr;
    if (!pairs)
        return Fail("textures cut short");
    Props* props = import->props;
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t propIndex = LoadU16(pairs + 4 * j), name = LoadU16(pairs + 4 * j + 2);
        if (propIndex >= props->propArray.Count()) {
            LogBadPair(import, "a texture", propIndex);
            continue;
        }
        IProps::Prop* prop = props->propArray[propIndex];
        // A name index past the list gives the prop an empty texture name and is not logged,
        // unlike a bad prop index, which skips the pair.
        prop->textureName = name < import->names.Count() ? import->names.Get(name) : u"";
    }
    return true;
}

bool ImportEnd(Range* body, Import*) {
    Range content;
    return OpenChunk(body, PROPS_TAG_END, &content);
}

bool ImportHeader(Range* body, Import*) {
    return ReadHeader(body);
}

using ImportStep = bool (*)(Range* body, Import* import);
// The order follows the body and must not change: props come before the keys and textures that
// index them, and each step starts where the one before left the range.
const ImportStep s_importSteps[] = {ImportHeader,  ImportProps, ImportCollision, ImportRegions,
                                    ImportPortals, ImportKeys,  ImportTextures,  ImportEnd};

// Expansion.

struct Bloat {
    const PropsNames& names;
    MsProgress* progress;
    TArray<uint8_t>* dest;
    TArray<PropCollisionPoint> points;
    TArray<uint16_t> regionProps;
    TArray<float> portalPoints;
};

// The content of the next stored chunk (no length): the rest of the body.
bool OpenStored(Range* body, uint32_t tag) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &body->at, body->end, tag, nullptr))
        return Fail("a stored chunk is missing");
    return true;
}

// Up and forward of the three stored angle bytes.
void Orientation(const uint8_t angles[3], float up[3], float forward[3]) {
    const float a = float(angles[0]) * ANGLE_STEP, b = float(angles[1]) * ANGLE_STEP,
                c = float(angles[2]) * ANGLE_STEP;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b),
                sc = std::sin(c), cc = std::cos(c);
    up[0] = -sb * ca;
    up[1] = -sa;
    up[2] = -cb * ca;
    forward[0] = sc * cb - cc * sa * sb;
    forward[1] = cc * ca;
    forward[2] = -sc * sb - cc * sa * cb;
}

// Turns one 20-byte stored record into a 48-byte expanded one, followed by its outline. Both
// inputs are taken before anything is written, so a record cut short adds nothing to dest. The
// fields must be written in the order of the PROPS_REC offsets that ImportProps reads by.
bool BloatRecord(Range* content, TArray<uint8_t>* dest) {
    const uint8_t* rec = content->Take(PROPS_STORED_RECORD_BYTES);
    if (!rec)
        return Fail("stored prop record cut short");
    const uint32_t k = rec[19];
    const uint8_t* points = content->Take(k * PROPS_STORED_POINT_BYTES);
    if (!points)
        return Fail("stored prop outline cut short");
    float up[3], forward[3];
    Orientation(rec + 14, up, forward);
    ArrayPutU16(dest, LoadU16(rec));
    dest->Append(rec + 2, 12);
    for (float v : up)
        ArrayPutF32(dest, v);
    for (float v : forward)
        ArrayPutF32(dest, v);
    ArrayPutF32(dest, float(rec[17]) * SCALE_STEP + SCALE_BASE);
    ArrayPutF32(dest, 0); // the collision build fills the cull radius
    dest->Add(rec[18]);
    dest->Add(uint8_t(k));
    // Stored outline points are whole-number offsets from the prop, expanded ones are map
    // positions: with x at 100.5, an offset of -3 becomes 97.5. Only x and y are used; the outline
    // has no height.
    const float x = LoadF32(rec + 2), y = LoadF32(rec + 6);
    for (uint32_t j = 0; j < k; ++j) {
        ArrayPutF32(dest, float(LoadI16(points + 4 * j)) + x);
        ArrayPutF32(dest, float(LoadI16(points + 4 * j + 2)) + y);
    }
    return true;
}

bool BloatHeader(Range* body, Bloat* bloat) {
    if (!ReadHeader(body))
        return false;
    ArrayPutU32(bloat->dest, PROPS_MAGIC);
    // Writes the one version whichever of the two was read, so an expanded body does not show
    // which it came from.
    bloat->dest->Add(uint8_t(PROPS_VERSION));
    return true;
}

bool BloatProps(Range* body, Bloat* bloat) {
    uint32_t count = 0;
    if (!OpenStored(body, PROPS_TAG_PROPS) || !body->U16(&count))
        return Fail("stored props cut short");
    uint32_t lengthPos = 0;
    TArray<uint8_t>* dest = bloat->dest;
    MsChunkBegin(MAP_STAGE_BLOAT, PROPS_TAG_PROPS, 0, &lengthPos, dest);
    ArrayPutU16(dest, count);
    // Kept as an offset because dest grows while records are added and its memory may move. The
    // pointer for the collision build is formed only after the last append.
    const uint32_t first = dest->Count();
    for (uint32_t i = 0; i < count; ++i)
        if (!BloatRecord(body, dest))
            return false;
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return PropCollisionBuild(count, dest->Count() - first, dest->Ptr() + first, bloat->names,
                              bloat->progress, &bloat->points, &bloat->regionProps,
                              &bloat->portalPoints);
}

bool BloatCollision(Range*, Bloat* bloat) {
    uint32_t lengthPos = 0;
    TArray<uint8_t>* dest = bloat->dest;
    MsChunkBegin(MAP_STAGE_BLOAT, PROPS_TAG_COLLISION, 0, &lengthPos, dest);
    ArrayPutU32(dest, bloat->points.Count());
    for (const PropCollisionPoint& p : bloat->points) {
        ArrayPutF32(dest, p.x);
        ArrayPutF32(dest, p.y);
        ArrayPutF32(dest, p.z);
        ArrayPutU32(dest, p.region);
        ArrayPutU32(dest, p.flags);
        ArrayPutU16(dest, p.portal);
        ArrayPutU16(dest, p.farRegion);
    }
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}

bool BloatRegions(Range*, Bloat* bloat) {
    uint32_t lengthPos = 0;
    TArray<uint8_t>* dest = bloat->dest;
    MsChunkBegin(MAP_STAGE_BLOAT, PROPS_TAG_REGIONS, 0, &lengthPos, dest);
    ArrayPutU32(dest, bloat->regionProps.Count());
    for (uint16_t prop : bloat->regionProps)
        ArrayPutU16(dest, prop);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}

bool BloatPortals(Range*, Bloat* bloat) {
    uint32_t lengthPos = 0;
    TArray<uint8_t>* dest = bloat->dest;
    MsChunkBegin(MAP_STAGE_BLOAT, PROPS_TAG_PORTALS, 0, &lengthPos, dest);
    // The array counts floats and the chunk counts points, so 4 floats are written with a count of
    // 2, as ImportPortals expects.
    ArrayPutU32(dest, bloat->portalPoints.Count() / 2);
    for (float v : bloat->portalPoints)
        ArrayPutF32(dest, v);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}

// Tags 4 and 6 are copied: a head of headBytes whose u16 count is at countAt, then the pairs.
bool CopyPairs(Range* body, Bloat* bloat, uint32_t tag, uint32_t headBytes) {
    const uint8_t* head = body->Take(headBytes);
    if (!head || (headBytes == 3 && head[0]))
        return Fail("stored keys or textures are damaged");
    const uint32_t count = LoadU16(head + headBytes - 2);
    const uint8_t* pairs = body->Take(count * PROPS_KEY_BYTES);
    if (!pairs)
        return Fail("stored keys or textures cut short");
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, tag, 0, &lengthPos, bloat->dest);
    bloat->dest->Append(head, headBytes);
    bloat->dest->Append(pairs, count * PROPS_KEY_BYTES);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, bloat->dest);
    return true;
}

bool BloatKeys(Range* body, Bloat* bloat) {
    return OpenStored(body, PROPS_TAG_KEYS) && CopyPairs(body, bloat, PROPS_TAG_KEYS, 2);
}

// With no stored textures chunk none is written, so the expanded body leaves it out as well.
bool BloatTextures(Range* body, Bloat* bloat) {
    if (PeekTag(*body) != PROPS_TAG_TEXTURES)
        return true;
    return OpenStored(body, PROPS_TAG_TEXTURES) && CopyPairs(body, bloat, PROPS_TAG_TEXTURES, 3);
}

bool BloatEnd(Range* body, Bloat* bloat) {
    if (!OpenStored(body, PROPS_TAG_END))
        return false;
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, PROPS_TAG_END, 0, &lengthPos, bloat->dest);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, bloat->dest);
    return true;
}

using BloatStep = bool (*)(Range* body, Bloat* bloat);
// BloatProps must run before the three steps that follow it, since they write what it computed.
// Those three ignore the range, so the stored body goes from props straight to keys.
const BloatStep s_bloatSteps[] = {BloatHeader,  BloatProps, BloatCollision, BloatRegions,
                                  BloatPortals, BloatKeys,  BloatTextures,  BloatEnd};

} // namespace

// Returns a layer that the caller must release with PropsDestroy, or null. The rectangle is
// checked before the layer is created, and a failing step destroys the half-filled layer, so no
// partial result gets out.
Props* PropsImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps,
                   uint32_t keepPathData) {
    // A chunk that has names but no body reaches here with nothing: it fails, logged.
    if (!bytes || !data)
        return Fail("empty body"), nullptr;
    if (!PropsRectIsValid(rect))
        return Fail("the map rectangle holds no cell grid"), nullptr;
    Props* props = PropsCreate(rect);
    PropsNames names(deps);
    Import import = {props, names, keepPathData, false};
    Range body = {data, data + bytes};
    for (ImportStep step : s_importSteps)
        if (!step(&body, &import)) {
            PropsDestroy(props);
            return nullptr;
        }
    return props;
}

// Appends to dest without clearing it. On failure dest keeps whatever the earlier steps wrote, so
// its content is of use only when the result is true.
bool PropsBloat(uint32_t bytes, const uint8_t* data, const char16_t* deps, MsProgress* progress,
                TArray<uint8_t>* dest) {
    ASSERTMSG(dest, "buffer");
    if (!bytes || !data)
        return Fail("empty stored body");
    PropsNames names(deps);
    Bloat bloat = {names, progress, dest, {}, {}, {}};
    Range body = {data, data + bytes};
    for (BloatStep step : s_bloatSteps)
        if (!step(&body, &bloat))
            return false;
    return true;
}
