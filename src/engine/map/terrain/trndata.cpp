// Terrain bodies: the stored form expanded step by step into the expanded form, and the
// expanded form imported into a terrain object. Both read outside data: every size is checked
// against the bytes left before it is used, and a failed step fails the whole body.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnbits.h"
#include "engine/map/terrain/trnint.h"

#include <cmath>

namespace {

constexpr float LIGHT_ANGLE_MAX = 1.5707963705062866f;
// Floor for the ambient and diffuse levels on import. std::fmax returns the other operand when one
// is NaN, so a NaN level becomes 0.01 too.
constexpr float MIN_LIGHT_LEVEL = 0.01f;
// 16777216, or 4096 x 4096. It also keeps 32-bit sizes such as dims.x * dims.y * 4 from wrapping:
// at most 67108864.
constexpr uint32_t MAX_SAMPLES = 0x1000000;
constexpr uint32_t LIST_COUNT_BITS = 8;
constexpr uint32_t LIST_WIDTH_BITS = 3;
constexpr uint32_t CHUNK_SAMPLES = CHUNK_SIZE * CHUNK_SIZE;

// Unread bytes as a half-open span. cursor must not pass end, or Left() turns the negative
// difference into a huge size.
struct Range {
    const uint8_t* cursor;
    const uint8_t* end;
    size_t Left() const { return size_t(end - cursor); }
};

// What one expansion step leaves for later ones: BloatParams sets dims and lightAngle,
// BloatHeights sets heightsOffset. That is an offset because a pointer would go stale when the
// output array grows.
struct BloatContext {
    TrnDims dims;
    float mapRect[4];
    float lightAngle;
    uint32_t heightsOffset;
};

// State shared by the import steps. terrain is null until ImportParams succeeds, so later steps
// use it unchecked; TerrainImportData destroys it when one of them fails.
struct ImportContext {
    float rect[4];
    uint32_t flags;
    TerrainObject* terrain;
    float shine[4];
};

// A side of a terrain: a whole number of chunks, at most 4096 samples, matching the map.
bool SideFits(uint32_t side, float extent) {
    // The exact float comparison works because whole multiples of the spacing in this range are
    // representable: 64 samples need an extent of 6144. A NaN extent compares unequal and fails.
    return side >= CHUNK_SIZE && side <= TERRAIN_MAX_DIMS && side % CHUNK_SIZE == 0 &&
           float(side) * XY_DIST == extent;
}

// The product is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass the
// limit.
bool DimsFit(TrnDims dims, const float rect[4]) {
    return uint64_t(dims.x) * dims.y <= MAX_SAMPLES && SideFits(dims.x, rect[2] - rect[0]) &&
           SideFits(dims.y, rect[3] - rect[1]);
}

// Stored tags are read without a length, so each step has to work out the size of its own content.
bool ReadStoredTag(Range* in, uint32_t tag) {
    return MsChunkRead(MAP_STAGE_STRIP, &in->cursor, in->end, tag, nullptr);
}

bool NextStoredTagIs(const Range& in, uint32_t tag) {
    return in.cursor < in.end && *in.cursor == tag;
}

bool CopyStored(Range* in, uint32_t tag, uint32_t bytes, TArray<uint8_t>* out) {
    if (!ReadStoredTag(in, tag) || in->Left() < bytes)
        return false;
    MsChunkBegin(MAP_STAGE_BLOAT, tag, bytes, nullptr, out);
    out->Append(in->cursor, bytes);
    in->cursor += bytes;
    return true;
}

// Expansion steps.

bool BloatHeader(Range* in, TArray<uint8_t>* out, BloatContext*) {
    // The stored version is a single byte, so this header takes 5 bytes; the expanded one widens
    // it to 32 bits and takes 8.
    if (in->Left() < 5 || LoadU32(in->cursor) != TERRAIN_MAGIC || in->cursor[4] != TERRAIN_VERSION)
        return false;
    in->cursor += 5;
    uint8_t* head = out->Grow(8);
    StoreU32(head, TERRAIN_MAGIC);
    StoreU32(head + 4, TERRAIN_VERSION);
    return true;
}

bool BloatParams(Range* in, TArray<uint8_t>* out, BloatContext* context) {
    if (!ReadStoredTag(in, TERRAIN_TAG_PARAMS) || in->Left() < TERRAIN_STORED_PARAMS_BYTES)
        return false;
    const uint8_t* p = in->cursor;
    in->cursor += TERRAIN_STORED_PARAMS_BYTES;
    // Bits 0-5 hold the view distance in units of 3072, 6-7 a fixed mark, 8-15 the sample spacing,
    // 16-23 the chunk rows less one, 24-31 the chunk columns less one.
    uint32_t packed = LoadU32(p);
    if (((packed >> 6) & 3) != TERRAIN_PARAMS_MARK ||
        ((packed >> 8) & 0xFF) != TERRAIN_SAMPLE_SPACING)
        return false;
    uint32_t rows = (packed >> 16) & 0xFF;
    // A column byte of 1 gives 2 chunks, 64 samples. The row count is taken modulo 256, so a row
    // byte of 255 gives 0 rows, which DimsFit then rejects.
    context->dims = {((packed >> 24) + 1) * CHUNK_SIZE, ((rows + 1) % 256) * CHUNK_SIZE};
    if (!DimsFit(context->dims, context->mapRect))
        return false;
    // Byte 254 gives pi / 2. Byte 255 gives about 1.577, which is written here but refused by
    // ImportParams.
    context->lightAngle = float(p[4] * 282.74334716796875 / 45720.0);
    MsChunkBegin(MAP_STAGE_BLOAT, TERRAIN_TAG_PARAMS, TERRAIN_PARAMS_BYTES, nullptr, out);
    uint8_t* e = out->Grow(TERRAIN_PARAMS_BYTES);
    StoreU32(e, context->dims.x);
    StoreU32(e + 4, context->dims.y);
    StoreF32(e + 8, float(packed & 0x3F) * 3072.0f);
    StoreF32(e + 12, context->lightAngle);
    StoreU16(e + 16, LoadU16(p + 5));
    StoreF32(e + 18, float(2.0 * p[7] / 255));
    StoreF32(e + 22, float(2.0 * p[8] / 255));
    return true;
}

bool BloatHeights(Range* in, TArray<uint8_t>* out, BloatContext* context) {
    if (!ReadStoredTag(in, TERRAIN_TAG_HEIGHTS))
        return false;
    TrnDims dims = context->dims;
    MsChunkBegin(MAP_STAGE_BLOAT, TERRAIN_TAG_HEIGHTS, dims.x * dims.y * 4, nullptr, out);
    // Taken after the record head is written, so that it names the first sample and not the tag.
    // BloatIntensity reads the heights back from here.
    context->heightsOffset = out->Count();
    return TrnHeightDecode(dims, &in->cursor, in->end, out);
}

bool BloatTileMap(Range* in, TArray<uint8_t>* out, BloatContext* context) {
    return CopyStored(in, TERRAIN_TAG_TILE_MAP, context->dims.x * context->dims.y, out);
}

// A packed list: 8 bits of count N, then (when N > 0) 3 bits of width W and N entries.
bool BloatPackedList(Range* in, uint32_t tag, TArray<uint8_t>* out) {
    if (!ReadStoredTag(in, tag) || !in->Left())
        return false;
    uint32_t count = in->cursor[0];
    MsChunkBegin(MAP_STAGE_BLOAT, tag, count + 1, nullptr, out);
    out->Add(uint8_t(count));
    if (!count) {
        ++in->cursor;
        return true;
    }
    // W = 0 names no entry width: outside the format.
    uint32_t width = in->Left() >= 2 ? in->cursor[1] >> 5 : 0;
    // The 18 is the 11 header bits plus 7 to round up: 3 entries of 2 bits make 17 bits, and (6 +
    // 18) / 8 = 3 bytes.
    size_t bytes = (width * count + 18) / 8;
    // width is also 0 when the width byte is missing, so this test covers a list cut after its
    // count.
    if (!width || in->Left() < bytes)
        return false;
    CTrnBitReader reader;
    reader.Init(in->cursor, uint32_t(bytes));
    reader.Read(LIST_COUNT_BITS + LIST_WIDTH_BITS);
    for (uint32_t i = 0; i < count; ++i)
        out->Add(uint8_t(reader.Read(width)));
    in->cursor += bytes;
    return true;
}

bool BloatTileTypes(Range* in, TArray<uint8_t>* out, BloatContext*) {
    return BloatPackedList(in, TERRAIN_TAG_TILE_TYPES, out);
}

bool BloatTileProps(Range* in, TArray<uint8_t>* out, BloatContext*) {
    return BloatPackedList(in, TERRAIN_TAG_TILE_PROPS, out);
}

bool BloatCellCodes(Range* in, TArray<uint8_t>* out, BloatContext* context) {
    return CopyStored(in, TERRAIN_TAG_CELL_CODES, context->dims.x * context->dims.y / 4, out);
}

// Reads nothing from the stored body: the light values are computed from the expanded heights and
// the angle left by BloatParams, then written as their own record.
bool BloatIntensity(Range*, TArray<uint8_t>* out, BloatContext* context) {
    TrnDims dims = context->dims;
    const float lightDir[3] = {std::cos(context->lightAngle), 0, std::sin(context->lightAngle)};
    MsChunkBegin(MAP_STAGE_BLOAT, TERRAIN_TAG_INTENSITY, dims.x * dims.y, nullptr, out);
    // Grow may move the array, so the pointer to the heights is formed after it, in the call
    // below.
    uint8_t* intensity = out->Grow(dims.x * dims.y);
    TerrainComputeIntensity(dims, lightDir, out->Ptr() + context->heightsOffset, intensity);
    return true;
}

bool BloatTileRecords(Range* in, TArray<uint8_t>* out, BloatContext* context) {
    uint32_t chunks = (context->dims.x / CHUNK_SIZE) * (context->dims.y / CHUNK_SIZE);
    uint32_t lengthPos = 0;
    // The total length is not known yet: 0 is written, and lengthPos remembers where MsChunkEnd
    // has to put the real value.
    MsChunkBegin(MAP_STAGE_BLOAT, TERRAIN_TAG_TILE_RECORDS, 0, &lengthPos, out);
    // The stored record is optional. Without it each chunk gets a zero count and a zero mask, so
    // the expanded body still has one entry per chunk.
    if (!NextStoredTagIs(*in, TERRAIN_TAG_TILE_RECORDS)) {
        for (uint32_t i = 0; i < chunks; ++i) {
            uint8_t* record = out->Grow(4 + TRN_SHADOW_MASK_BYTES);
            for (uint32_t b = 0; b < 4 + TRN_SHADOW_MASK_BYTES; ++b)
                record[b] = 0;
        }
        MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
        return true;
    }
    ++in->cursor;
    for (uint32_t i = 0; i < chunks; ++i) {
        if (in->Left() < 4)
            return false;
        uint32_t count = LoadU32(in->cursor);
        // Summed in 64 bits: with a mask of 128 bytes, a count of 0xFFFFFFFF would wrap to 131 in
        // 32 bits and pass.
        if (uint64_t(count) + 4 + TRN_SHADOW_MASK_BYTES > in->Left())
            return false;
        out->Append(in->cursor, 4 + count + TRN_SHADOW_MASK_BYTES);
        in->cursor += 4 + count + TRN_SHADOW_MASK_BYTES;
    }
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
    return true;
}

// An optional record with the same tag as the cell codes. Its place after the tile records is what
// tells the two apart, so this step cannot move ahead of them.
bool BloatShine(Range* in, TArray<uint8_t>* out, BloatContext*) {
    if (!NextStoredTagIs(*in, TERRAIN_TAG_CELL_CODES))
        return true;
    return CopyStored(in, TERRAIN_TAG_CELL_CODES, TERRAIN_SHINE_BYTES, out);
}

bool BloatEnd(Range* in, TArray<uint8_t>* out, BloatContext*) {
    if (!ReadStoredTag(in, TERRAIN_TAG_END))
        return false;
    MsChunkBegin(MAP_STAGE_BLOAT, TERRAIN_TAG_END, 0, nullptr, out);
    return true;
}

struct BloatStep {
    float weight;
    bool (*run)(Range* in, TArray<uint8_t>* out, BloatContext* context);
};

// Follows the order of the records in the stored body. Moving a step breaks the parsing and the
// data flow: heights need the dims, and the intensity needs both the heights and the light angle.
const BloatStep s_bloatSteps[] = {
    {0.04f, BloatHeader},   {0.1f, BloatParams},    {0.1f, BloatHeights},
    {0.1f, BloatTileMap},   {0.1f, BloatTileTypes}, {0.1f, BloatTileProps},
    {0.1f, BloatCellCodes}, {0.1f, BloatIntensity}, {0.1f, BloatTileRecords},
    {0.04f, BloatShine},    {0.04f, BloatEnd},
};

// Import steps: each reads one expanded record, bounded by its length.

bool ReadRecord(Range* in, uint32_t tag, uint32_t minBytes, Range* content) {
    // minBytes covers what the caller reads without further checks. A longer record is accepted,
    // and the cursor passes its whole length whatever the caller consumes.
    uint32_t length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &in->cursor, in->end, tag, &length) || length < minBytes)
        return false;
    *content = {in->cursor, in->cursor + length};
    in->cursor += length;
    return true;
}

bool ImportHeader(Range* in, ImportContext*) {
    if (in->Left() < 8 || LoadU32(in->cursor) != TERRAIN_MAGIC ||
        LoadU32(in->cursor + 4) != TERRAIN_VERSION)
        return false;
    in->cursor += 8;
    return true;
}

bool ImportParams(Range* in, ImportContext* context) {
    Range p;
    if (!ReadRecord(in, TERRAIN_TAG_PARAMS, TERRAIN_PARAMS_BYTES, &p))
        return false;
    TrnDims dims = {LoadU32(p.cursor), LoadU32(p.cursor + 4)};
    float viewDistance = LoadF32(p.cursor + 8);
    float lightAngle = LoadF32(p.cursor + 12);
    // The range tests are negated so that a NaN, for which each comparison is false, is rejected.
    // An infinite view distance passes >= 0 and needs its own test.
    if (!DimsFit(dims, context->rect) || !(viewDistance >= 0) || !std::isfinite(viewDistance) ||
        !(lightAngle >= 0 && lightAngle <= LIGHT_ANGLE_MAX))
        return false;
    TerrainObject* terrain = TerrainAlloc(dims, context->rect, context->flags);
    terrain->viewDistance = viewDistance;
    TerrainSetViewDistance(terrain, viewDistance);
    TerrainTexSetAmbient(terrain, std::fmax(MIN_LIGHT_LEVEL, LoadF32(p.cursor + 18)));
    TerrainTexSetLightAngle(terrain, lightAngle);
    TerrainTexSetShadeColor565(terrain, LoadU16(p.cursor + 16));
    TerrainTexSetDiffuse(terrain, std::fmax(MIN_LIGHT_LEVEL, LoadF32(p.cursor + 22)));
    context->terrain = terrain;
    return true;
}

bool ImportHeights(Range* in, ImportContext* context) {
    Range content;
    TerrainMap* map = &context->terrain->mapMgr;
    if (!ReadRecord(in, TERRAIN_TAG_HEIGHTS, 0, &content) ||
        !TiledArray2dImport(&map->heights, &content.cursor, content.end))
        return false;
    // Has to run after the import has filled the border tiles, because the bounds include border
    // samples.
    TerrainMapComputeHeightBounds(map);
    return true;
}

bool ImportTileMap(Range* in, ImportContext* context) {
    Range content;
    return ReadRecord(in, TERRAIN_TAG_TILE_MAP, 0, &content) &&
           TiledArray2dImport(&context->terrain->mapMgr.tileMap, &content.cursor, content.end);
}

// A count byte and that many bytes.
bool ReadList(Range* in, uint32_t tag, Range* entries) {
    Range content;
    if (!ReadRecord(in, tag, 1, &content) || content.Left() < 1u + content.cursor[0])
        return false;
    *entries = {content.cursor + 1, content.cursor + 1 + content.cursor[0]};
    return true;
}

bool ImportTileTypes(Range* in, ImportContext* context) {
    Range entries;
    if (!ReadList(in, TERRAIN_TAG_TILE_TYPES, &entries))
        return false;
    TerrainMap* map = &context->terrain->mapMgr;
    const uint8_t single = 0;
    if (entries.Left())
        TerrainMapSetTileTypes(map, uint32_t(entries.Left()), entries.cursor);
    else
        TerrainMapSetTileTypes(map, 1, &single);
    return true;
}

// Must follow ImportTileTypes, since the list is padded to the number of types the map then holds.
bool ImportTileProps(Range* in, ImportContext* context) {
    Range entries;
    if (!ReadList(in, TERRAIN_TAG_TILE_PROPS, &entries))
        return false;
    TerrainMap* map = &context->terrain->mapMgr;
    TArray<uint32_t> props;
    for (const uint8_t* at = entries.cursor; at < entries.end; ++at)
        props.Add(*at & 0x7F);
    // Three types and one value add two zeros. A list longer than the types is passed on whole.
    while (props.Count() < map->tileTypes.Count())
        props.Add(0);
    TerrainMapSetTileProps(map, props.Count(), props.Ptr());
    return true;
}

bool ImportCellCodes(Range* in, ImportContext* context) {
    Range content;
    return ReadRecord(in, TERRAIN_TAG_CELL_CODES, 0, &content) &&
           TerrainMapReadCellCodes(&context->terrain->mapMgr, &content.cursor, content.end);
}

bool ImportIntensity(Range* in, ImportContext* context) {
    Range content;
    return ReadRecord(in, TERRAIN_TAG_INTENSITY, 0, &content) &&
           TiledArray2dImport(&context->terrain->mapMgr.intensity, &content.cursor, content.end);
}

bool ImportTileRecords(Range* in, ImportContext* context) {
    Range content;
    return ReadRecord(in, TERRAIN_TAG_TILE_RECORDS, 0, &content) &&
           TerrainMapReadShadows(&context->terrain->mapMgr, &content.cursor, content.end);
}

bool ImportShine(Range* in, ImportContext* context) {
    if (!NextStoredTagIs(*in, TERRAIN_TAG_CELL_CODES))
        return true;
    Range content;
    if (!ReadRecord(in, TERRAIN_TAG_CELL_CODES, TERRAIN_SHINE_BYTES, &content))
        return false;
    // The first content byte is skipped: the four floats lie at offsets 1, 5, 9 and 13.
    for (int i = 0; i < 4; ++i)
        context->shine[i] = LoadF32(content.cursor + 1 + 4 * i);
    TerrainTexSetShine(context->terrain, context->shine, nullptr);
    return true;
}

bool ImportEnd(Range* in, ImportContext*) {
    Range content;
    return ReadRecord(in, TERRAIN_TAG_END, 0, &content);
}

struct ImportStep {
    float weight;
    bool (*run)(Range* in, ImportContext* context);
};

const ImportStep s_importSteps[] = {
    {0.04f, ImportHeader},   {0.1f, ImportParams},     {0.1f, ImportHeights},
    {0.1f, ImportTileMap},   {0.1f, ImportTileTypes},  {0.1f, ImportTileProps},
    {0.1f, ImportCellCodes}, {0.12f, ImportIntensity}, {0.12f, ImportTileRecords},
    {0.04f, ImportShine},    {0.12f, ImportEnd},
};

// The names after the body: the shine texture (map flag 8), then the tile textures.
void ApplyPaths(ImportContext* context, const char16_t* paths) {
    if ((context->flags & TERRAIN_MAP_FLAG_SHINE) && *paths) {
        TerrainTexSetShine(context->terrain, context->shine, paths);
        // Skips the name and its terminator: "shine.tex" moves paths by 10, to the first tile
        // name.
        paths += StrLen(paths) + 1;
    }
    TerrainTexSetTiles(context->terrain, paths);
}

template <class T> T LoadCell(const uint8_t* at);
template <> float LoadCell<float>(const uint8_t* at) {
    return LoadF32(at);
}
template <> uint8_t LoadCell<uint8_t>(const uint8_t* at) {
    return *at;
}

// Only finite heights: v - v is 0 for them and not a number for the others.
inline bool CellIsUsable(float v) {
    // Relies on IEEE rules: a build option that lets the compiler assume finite values could fold
    // this to true.
    return v - v == 0.0f;
}
inline bool CellIsUsable(uint8_t) {
    return true;
}

// The array has one tile more in each direction than the data, and those extra tiles receive
// copies of the last column and row. The cursor moves on success only. When a sample is unusable
// the tiles are already overwritten, so the caller must discard the array.
template <class T>
bool ImportTiled(TTiledArray2d<T>* array, const uint8_t** cursor, const uint8_t* end) {
    uint32_t tilesX = array->TilesPerRow() - 1;
    uint32_t tilesY = array->TileRows() - 1;
    uint64_t bytes = uint64_t(tilesX) * tilesY * CHUNK_SAMPLES * sizeof(T);
    if (uint64_t(end - *cursor) < bytes)
        return false;
    const uint8_t* at = *cursor;
    bool usable = true;
    for (uint32_t ty = 0; ty < tilesY; ++ty)
        for (uint32_t tx = 0; tx < tilesX; ++tx, at += CHUNK_SAMPLES * sizeof(T)) {
            T* tile = array->Tile(ty * array->TilesPerRow() + tx);
            for (uint32_t i = 0; i < CHUNK_SAMPLES; ++i) {
                tile[i] = LoadCell<T>(at + i * sizeof(T));
                usable &= CellIsUsable(tile[i]);
            }
        }
    if (!usable)
        return false;
    // Right border: column 0 of the extra tile repeats the last column of its left neighbour. Its
    // other columns are left alone.
    for (uint32_t ty = 0; ty < tilesY; ++ty) {
        T* border = array->Tile(ty * array->TilesPerRow() + tilesX);
        const T* left = array->Tile(ty * array->TilesPerRow() + tilesX - 1);
        for (uint32_t r = 0; r < CHUNK_SIZE; ++r)
            border[r * CHUNK_SIZE] = left[r * CHUNK_SIZE + CHUNK_SIZE - 1];
    }
    // Runs after the right border and includes tx == tilesX: the corner tile takes its first cell
    // from the border tile above, which the previous loop has just filled.
    for (uint32_t tx = 0; tx <= tilesX; ++tx) {
        T* border = array->Tile(tilesY * array->TilesPerRow() + tx);
        const T* above = array->Tile((tilesY - 1) * array->TilesPerRow() + tx);
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c)
            border[c] = above[(CHUNK_SIZE - 1) * CHUNK_SIZE + c];
    }
    *cursor = at;
    return true;
}

} // namespace

// The light one sample gets from the slope of its four neighbours' triangles.
uint8_t TrnSampleIntensity(float z, float up, float left, float right, float down,
                           const float lightDir[3]) {
    const float u[3] = {0, -XY_DIST, up}, l[3] = {-XY_DIST, 0, left}, c[3] = {0, 0, z};
    const float r[3] = {XY_DIST, 0, right}, d[3] = {0, XY_DIST, down};
    // The corner order makes each normal point up: for {u, c, l} its z part is 96 * 96 = 9216
    // whatever the heights, so no normal has zero length.
    const float* triangles[4][3] = {{u, c, l}, {u, r, c}, {l, c, d}, {c, r, d}};
    float sum[3] = {0, 0, 0};
    for (const auto& t : triangles) {
        float e1[3], e2[3];
        for (int i = 0; i < 3; ++i) {
            e1[i] = t[2][i] - t[1][i];
            e2[i] = t[0][i] - t[1][i];
        }
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                      e1[0] * e2[1] - e1[1] * e2[0]};
        // Each normal is scaled to about unit length before it is added, so a steep triangle's
        // longer normal weighs no more than a flat one's.
        float scale = MathFastRecipSqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int i = 0; i < 3; ++i)
            sum[i] += n[i] * scale;
    }
    float scale = MathFastRecipSqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    float dot = (sum[0] * lightDir[0] + sum[2] * lightDir[2]) * scale;
    dot = std::fmin(1.0f, std::fmax(0.0f, dot));
    float dark = 1.0f - dot;
    // Lifts the middle of the range. Flat ground under a light at 40 degrees: dot 0.643, dark
    // 0.357, value 0.984, byte 251.
    float value = 1.0f - dark * dark * dark * dark;
    return uint8_t(MathRoundToUnsigned(value * 255));
}

bool TiledArray2dImport(TTiledArray2d<float>* array, const uint8_t** cursor, const uint8_t* end) {
    return ImportTiled(array, cursor, end);
}

bool TiledArray2dImport(TTiledArray2d<uint8_t>* array, const uint8_t** cursor, const uint8_t* end) {
    return ImportTiled(array, cursor, end);
}

// Turns chunk order into plain rows. With dims.x = 64, input sample 1024 is the first of the
// second chunk and lands at index 32.
void TrnSamplesToRowOrder(TrnDims dims, const uint8_t* chunkMajor, float* rowMajor) {
    for (uint32_t cy = 0; cy < dims.y / CHUNK_SIZE; ++cy)
        for (uint32_t cx = 0; cx < dims.x / CHUNK_SIZE; ++cx)
            for (uint32_t r = 0; r < CHUNK_SIZE; ++r) {
                float* row = rowMajor + size_t(cy * CHUNK_SIZE + r) * dims.x + cx * CHUNK_SIZE;
                for (uint32_t c = 0; c < CHUNK_SIZE; ++c, chunkMajor += 4)
                    row[c] = LoadF32(chunkMajor);
            }
}

// A neighbour may lie in another chunk, so the heights are first laid out in rows. The results go
// out in chunk order again, as the tiled import expects them.
void TerrainComputeIntensity(TrnDims dims, const float lightDir[3], const uint8_t* heights,
                             uint8_t* out) {
    ASSERTMSG(lightDir[1] == 0, "lightDir.y == 0");
    TArray<float> rows;
    rows.SetCount(dims.x * dims.y);
    TrnSamplesToRowOrder(dims, heights, rows.Ptr());
    auto at = [&](uint32_t x, uint32_t y) { return rows[y * dims.x + x]; };
    for (uint32_t cy = 0; cy < dims.y / CHUNK_SIZE; ++cy)
        for (uint32_t cx = 0; cx < dims.x / CHUNK_SIZE; ++cx)
            for (uint32_t y = cy * CHUNK_SIZE; y < (cy + 1) * CHUNK_SIZE; ++y)
                for (uint32_t x = cx * CHUNK_SIZE; x < (cx + 1) * CHUNK_SIZE; ++x) {
                    // At the terrain's edge a missing neighbour takes the sample's own height, as
                    // if the ground went on level.
                    float z = at(x, y);
                    *out++ = TrnSampleIntensity(z, y ? at(x, y - 1) : z, x ? at(x - 1, y) : z,
                                                x + 1 < dims.x ? at(x + 1, y) : z,
                                                y + 1 < dims.y ? at(x, y + 1) : z, lightDir);
                }
}

// Appends the expanded body to dest. On failure dest keeps what the steps had written so far, so
// the caller has to ignore it.
bool TerrainBloat(const float mapRect[4], uint32_t bytes, const uint8_t* data, MsProgress* progress,
                  TArray<uint8_t>* dest) {
    ASSERTMSG(!bytes || data, "!stripDataLength || stripData");
    ASSERTMSG(dest, "buffer");
    BloatContext context = {};
    for (int i = 0; i < 4; ++i)
        context.mapRect[i] = mapRect[i];
    Range in = {data, data + bytes};
    bool ok = true;
    for (const BloatStep& step : s_bloatSteps) {
        progress->BeginTask(step.weight);
        ok = step.run(&in, dest, &context);
        progress->EndTask(); // also on failure: the caller's progress stack stays balanced
        if (!ok)
            break;
    }
    return ok;
}

// Returns a terrain that the caller releases with TerrainDestroy, or null when a step fails.
TerrainObject* TerrainImportData(const float rect[4], uint32_t mapFlags, uint32_t bytes,
                                 const uint8_t* data, const char16_t* paths, MsProgress* progress) {
    ASSERTMSG(!bytes || data, "!dataLength || data");
    ASSERTMSG(paths, "paths");
    ImportContext context = {{rect[0], rect[1], rect[2], rect[3]}, mapFlags, nullptr, {}};
    Range in = {data, data + bytes};
    bool ok = true;
    for (const ImportStep& step : s_importSteps) {
        progress->BeginTask(step.weight);
        ok = step.run(&in, &context);
        progress->EndTask();
        if (!ok)
            break;
    }
    if (!ok) {
        if (context.terrain)
            TerrainDestroy(context.terrain);
        return nullptr;
    }
    // Waits for all the steps because it needs both the terrain and the shine values that
    // ImportShine reads.
    ApplyPaths(&context, paths);
    return context.terrain;
}
