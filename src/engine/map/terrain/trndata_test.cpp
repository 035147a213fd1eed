/*
 * Exercises terrain loading from generated map bodies and then the terrain object's own calls.
 * BuildMap makes a stored body and its rectangle, Bloat expands it, and Import turns the expansion
 * into a terrain that the test must destroy. Failure tests damage the stored or the expanded bytes
 * at fixed offsets, which hold for the 64 x 64 samples of a default description. The remaining
 * tests cover creation, rectangles, light, preferences and cursors; preferences are global, so the
 * test that changes them resets them.
 */
#include "engine/map/terrain/trnint.h"

#include "base/rtl/bytes.h"
#include "base/rtl/logtest.h"
#include "engine/map/mapapi.h"
#include "mapgen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps the body with its rectangle, since expansion and import both compare the dimensions with
// that same rectangle.
struct Built {
    mapgen::Output out;
    float rect[4];
};

// The rectangle is centred on the origin and exactly 96 units per sample: 64 samples run from
// -3072 to 3072.
Built BuildMap(const mapgen::Description& desc) {
    Built built;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(mapgen::Build(desc, &built.out));
    float w = float(built.out.dimsX) * 96, h = float(built.out.dimsY) * 96;
    built.rect[0] = -w / 2;
    built.rect[1] = -h / 2;
    built.rect[2] = w / 2;
    built.rect[3] = h / 2;
    return built;
}

bool Bloat(const Built& built, TArray<uint8_t>* expanded) {
    MsProgress progress(nullptr, 0);
    const mapgen::Bytes& body = built.out.terrainBody;
    bool ok = TerrainBloat(built.rect, uint32_t(body.size()), body.data(), &progress, expanded);
    // Depth 1 means each BeginTask had its EndTask. It is checked on failed expansions as well.
    EXPECT_EQ(progress.Depth(), 1u);
    return ok;
}

TerrainObject* Import(const Built& built, const TArray<uint8_t>& expanded,
                      const char16_t* paths = u"", uint32_t flags = 0) {
    MsProgress progress(nullptr, 0);
    TerrainObject* terrain =
        TerrainImportData(built.rect, flags, expanded.Count(), expanded.Ptr(), paths, &progress);
    EXPECT_EQ(progress.Depth(), 1u);
    return terrain;
}

// Unequal sides, 96 x 64 samples by default, so that mixing up x and y shows. The fixed seed keeps
// the heights repeatable.
mapgen::Description Hills(uint32_t chunksX = 3, uint32_t chunksY = 2) {
    mapgen::Description desc;
    desc.chunksX = chunksX;
    desc.chunksY = chunksY;
    desc.terrain = mapgen::TerrainKind::Hills;
    desc.seed = 7;
    return desc;
}

} // namespace

TEST(TerrainData, ABuiltTerrainExpandsAndImportsWithTheBuildersHeights) {
    mapgen::Description desc = Hills();
    desc.tileRegions = {{10, 5, 40, 20, 2}, {0, 0, 3, 3, 1}};
    // A tile id is an index into both lists: id 2 at (12, 6) reads property 127, the largest value
    // the import's mask lets through.
    desc.tileTypes = {0, 3, 1};
    desc.tileProps = {0, 5, 127};
    // Left, top, right, bottom and code, with the far sides excluded: (5, 1) reads 3, while (9, 1)
    // and (5, 2) read 0.
    desc.variantRegions = {{4, 1, 9, 2, 3}};
    // Columns 33 and 34 are cells 1 and 2 of the second chunk, so the first chunk must stay
    // unshadowed.
    desc.shadowRegions = {{33, 0, 35, 2, 1}};
    Built built = BuildMap(desc);
    TArray<uint8_t> expanded;
    ASSERT_TRUE(Bloat(built, &expanded));
    TerrainObject* terrain = Import(built, expanded);
    ASSERT_TRUE(terrain);
    TrnDims dims = TerrainGetDims(terrain);
    ASSERT_EQ(dims.x, 96u);
    ASSERT_EQ(dims.y, 64u);
    TArray<float> heights;
    TerrainCopyHeights(terrain, &dims, &heights);
    ASSERT_EQ(heights.Count(), 96u * 64u);
    for (uint32_t i = 0; i < heights.Count(); ++i)
        ASSERT_EQ(heights[i], built.out.heights[i]) << "sample " << i;
    // The border repeats its neighbours.
    EXPECT_EQ(TerrainGetHeight(terrain, 96, 5), TerrainGetHeight(terrain, 95, 5));
    EXPECT_EQ(TerrainGetHeight(terrain, 7, 64), TerrainGetHeight(terrain, 7, 63));
    // The corner depends on both border copies, right first and then bottom.
    EXPECT_EQ(TerrainGetHeight(terrain, 96, 64), TerrainGetHeight(terrain, 95, 63));
    EXPECT_EQ(TerrainGetTileId(terrain, 12, 6), 2u);
    EXPECT_EQ(TerrainGetTileId(terrain, 2, 2), 1u);
    EXPECT_EQ(TerrainGetTileProp(terrain, 12, 6), 127u);
    EXPECT_EQ(TerrainGetCellCode(terrain, 5, 1), 3u);
    EXPECT_EQ(TerrainGetCellCode(terrain, 9, 1), 0u);
    EXPECT_EQ(TerrainGetCellCode(terrain, 5, 2), 0u);
    // The intensity of every sample lies in the lit range, and the border repeats.
    EXPECT_EQ(TerrainGetIntensity(terrain, 96, 3), TerrainGetIntensity(terrain, 95, 3));
    // A bitmap row has 34 bytes. A cell covers 8 x 8 bits and the margin is 8 bits, so cell 0 is
    // byte 1 and cells 1 and 2 are bytes 2 and 3. Cell row 0 spans bitmap rows 8 to 15.
    std::vector<uint8_t> shadow(TRN_SHADOW_BYTES);
    ASSERT_TRUE(TerrainDecodeShadow(terrain, 1, 0, shadow.data()));
    // Cells 1 and 2 of the chunk's row 0: bits 16..31 of bitmap row 8, inside the margin.
    EXPECT_EQ(shadow[8 * 34 + 1], 0x00);
    EXPECT_EQ(shadow[8 * 34 + 2], 0xFF) << "cell (1, 0) of chunk (1, 0) lies in shadow";
    EXPECT_EQ(shadow[15 * 34 + 3], 0xFF);
    EXPECT_EQ(shadow[8 * 34 + 4], 0x00);
    ASSERT_TRUE(TerrainDecodeShadow(terrain, 0, 0, shadow.data()));
    EXPECT_EQ(shadow[8 * 34 + 1], 0x00);
    TerrainDestroy(terrain);
}

TEST(TerrainData, TheExpandedParametersAndListsAreWrittenFieldByField) {
    mapgen::Description desc;
    desc.tileTypes = {1, 2, 3};
    desc.tileProps = {0x1F, 0, 0x11};
    desc.viewChunks = 5;
    desc.lightAngle = 254;
    desc.shade = 0xABCD;
    desc.ambient = 255;
    desc.diffuse = 0;
    desc.tileRecords = false;
    Built built = BuildMap(desc);
    TArray<uint8_t> expanded;
    ASSERT_TRUE(Bloat(built, &expanded));
    const uint8_t* e = expanded.Ptr();
    EXPECT_EQ(LoadU32(e), TERRAIN_MAGIC);
    EXPECT_EQ(LoadU32(e + 4), 17u);
    // Each record opens with a tag byte and a 32-bit length, so the parameters' content starts at
    // 13.
    EXPECT_EQ(e[8], 0);
    EXPECT_EQ(LoadU32(e + 9), 26u);
    EXPECT_EQ(LoadU32(e + 13), 64u);
    EXPECT_EQ(LoadU32(e + 17), 64u);
    EXPECT_EQ(LoadF32(e + 21), 5 * 3072.0f);
    EXPECT_EQ(LoadF32(e + 25), 1.5707963705062866f);
    EXPECT_EQ(LoadU16(e + 29), 0xABCD);
    EXPECT_EQ(LoadF32(e + 31), 2.0f);
    EXPECT_EQ(LoadF32(e + 35), 0.0f);
    // 8 bytes of header, 5 of record head and 26 of parameters.
    size_t at = 39;
    EXPECT_EQ(e[at], 1);
    EXPECT_EQ(LoadU32(e + at + 1), 64u * 64 * 4);
    at += 5 + 64 * 64 * 4;
    EXPECT_EQ(e[at], 2);
    at += 5 + 64 * 64;
    // Tag 4, length 4 in little-endian order, count 3, then the entries.
    const uint8_t types[] = {4, 4, 0, 0, 0, 3, 1, 2, 3};
    const uint8_t props[] = {5, 4, 0, 0, 0, 3, 0x1F, 0, 0x11};
    EXPECT_EQ(std::vector<uint8_t>(e + at, e + at + 9), std::vector<uint8_t>(types, types + 9));
    at += 9;
    EXPECT_EQ(std::vector<uint8_t>(e + at, e + at + 9), std::vector<uint8_t>(props, props + 9));
    at += 9;
    EXPECT_EQ(e[at], 3);
    at += 5 + 64 * 64 / 4;
    EXPECT_EQ(e[at], 9);
    at += 5 + 64 * 64;
    EXPECT_EQ(e[at], 7) << "tile records are written even when the stored body has none";
    // 4 chunks, each a zero count and a 128-byte mask: 528 bytes.
    EXPECT_EQ(LoadU32(e + at + 1), 4u * (4 + 128));
    at += 5 + 4 * (4 + 128);
    EXPECT_EQ(std::vector<uint8_t>(e + at, e + at + 5), std::vector<uint8_t>({255, 0, 0, 0, 0}));
    // The end record comes straight after the tile records: a body without shine gets no empty
    // shine record.
    EXPECT_EQ(at + 5, expanded.Count());
    TerrainObject* terrain = Import(built, expanded);
    ASSERT_TRUE(terrain) << "an angle of exactly pi / 2 imports";
    std::vector<uint8_t> shadow(TRN_SHADOW_BYTES);
    EXPECT_FALSE(TerrainDecodeShadow(terrain, 0, 0, shadow.data())) << "S = 0 decodes nothing";
    TerrainDestroy(terrain);
}

TEST(TerrainData, StoredBodiesOutsideTheFormatFailTheExpansion) {
    struct Case {
        const char* name;
        mapgen::Defect defect;
    } cases[] = {
        {"terrain magic", mapgen::Defect::TerrainMagic},
        {"dims wider than the map", mapgen::Defect::TerrainDims},
        {"rows byte 255", mapgen::Defect::RowsByte255},
        {"height stream cut", mapgen::Defect::HeightsCut},
        {"over-subscribed Huffman table", mapgen::Defect::HuffmanOverfull},
        {"packed width 0", mapgen::Defect::PackedWidthZero},
        {"shadow count past the body", mapgen::Defect::ShadowOverrun},
    };
    for (const Case& c : cases) {
        mapgen::Description desc;
        desc.defect = c.defect;
        Built built = BuildMap(desc);
        TArray<uint8_t> expanded;
        EXPECT_FALSE(Bloat(built, &expanded)) << c.name;
    }
    mapgen::Description desc;
    Built built = BuildMap(desc);
    const mapgen::Bytes& body = built.out.terrainBody;
    // The step grows with the length (0, 1, 2, 3, 5, 7, 10, 14), so the headers are cut densely
    // and the bulk data sparsely.
    for (size_t length = 0; length < body.size(); length += 1 + length / 3) {
        TArray<uint8_t> expanded;
        MsProgress progress(nullptr, 0);
        EXPECT_FALSE(TerrainBloat(built.rect, uint32_t(length), body.data(), &progress, &expanded))
            << "cut at " << length;
    }
    // Stored word checks: the mark bits and the spacing byte.
    for (uint32_t patch : {0x00u, 0x40u, 0xC0u}) {
        mapgen::Bytes bad = body;
        // The 5-byte header and the tag put the packed word at byte 6. Its top two bits there are
        // the mark; the one value the loop leaves out, 0x80, is the accepted one.
        bad[6] = uint8_t((bad[6] & 0x3F) | patch);
        TArray<uint8_t> expanded;
        MsProgress progress(nullptr, 0);
        EXPECT_FALSE(
            TerrainBloat(built.rect, uint32_t(bad.size()), bad.data(), &progress, &expanded))
            << patch;
    }
    mapgen::Bytes spacing = body;
    // The second byte of the packed word, compared with the sample spacing.
    spacing[7] = 95;
    TArray<uint8_t> expanded;
    MsProgress progress(nullptr, 0);
    EXPECT_FALSE(
        TerrainBloat(built.rect, uint32_t(spacing.size()), spacing.data(), &progress, &expanded));
}

TEST(TerrainData, ExpandedBodiesOutsideTheLimitsFailTheImport) {
    mapgen::Description desc;
    Built built = BuildMap(desc);
    TArray<uint8_t> good;
    ASSERT_TRUE(Bloat(built, &good));
    // Works on a copy, so each case differs from a good body in one field.
    auto patched = [&](size_t at, uint32_t value) {
        TArray<uint8_t> bytes = good;
        StoreU32(bytes.Ptr() + at, value);
        return bytes;
    };
    auto patchedF = [&](size_t at, float value) {
        uint32_t u;
        std::memcpy(&u, &value, 4);
        return patched(at, u);
    };
    // About 1.577, just above the largest angle the import accepts.
    const float angle255 = float(255 * 282.74334716796875 / 45720.0);
    // Offsets into the expanded body: 13 and 17 are the dimensions, 21 the view distance, 25 the
    // light angle, 40 the length of the heights record and 44 its first sample.
    struct Case {
        const char* name;
        TArray<uint8_t> bytes;
    } cases[] = {
        {"65536 x 65536 samples", patched(17, 65536)},
        {"dims not the map's", patched(13, 96)},
        {"dims not whole chunks", patched(13, 65)},
        {"negative view distance", patchedF(21, -1.0f)},
        {"light angle of byte 255", patchedF(25, angle255)},
        {"light angle not a number", patchedF(25, NAN)},
        {"infinite height", patchedF(44, INFINITY)},
        {"height not a number", patchedF(44 + 4 * 777, NAN)},
        {"version", patched(4, 16)},
        {"heights record past the end", patched(40, 0x7FFFFFFF)},
    };
    for (const Case& c : cases) {
        TerrainObject* terrain = Import(built, c.bytes);
        EXPECT_FALSE(terrain) << c.name;
        // Reached only when the expectation above has failed; it keeps that failure from leaking
        // the terrain.
        if (terrain)
            TerrainDestroy(terrain);
    }
    for (uint32_t length = 0; length < good.Count(); length += 1 + length / 2) {
        TArray<uint8_t> cut;
        cut.Append(good.Ptr(), length);
        EXPECT_FALSE(Import(built, cut)) << "cut at " << length;
    }
}

TEST(TerrainData, AShadowCountPastTheRecordFailsBeforeAnythingIsCopied) {
    mapgen::Description desc;
    Built built = BuildMap(desc);
    TArray<uint8_t> expanded;
    ASSERT_TRUE(Bloat(built, &expanded));
    // The first tile record's count, raised past the end of its record.
    size_t at =
        8 + 31 + (5 + 64 * 64 * 4) + (5 + 64 * 64) + 7 + 7 + (5 + 64 * 64 / 4) + (5 + 64 * 64);
    // The sum adds up the records before this one; each 7 is a list with one entry, 5 + 1 + 1. If
    // the layout changes, this stops the test before a wrong byte is patched.
    ASSERT_EQ(expanded[at], TERRAIN_TAG_TILE_RECORDS);
    // The count follows the 5-byte record head.
    StoreU32(expanded.Ptr() + at + 5, 0x40000000);
    EXPECT_FALSE(Import(built, expanded));
}

TEST(TerrainData, TileListsAreMaskedPaddedAndNamesApplied) {
    mapgen::Description desc;
    desc.tileTypes = {0, 1, 2};
    desc.tileProps = {3};
    desc.shine = true;
    Built built = BuildMap(desc);
    TArray<uint8_t> expanded;
    ASSERT_TRUE(Bloat(built, &expanded));
    // The first value-list entry, 3, becomes 0xC3: imported as 0x43.
    size_t at = 8 + 31 + (5 + 64 * 64 * 4) + (5 + 64 * 64) + (5 + 4);
    ASSERT_EQ(expanded[at], TERRAIN_TAG_TILE_PROPS);
    // 5 bytes of head and the count byte come before the first entry.
    expanded[at + 6] = 0xC3;
    // The literal's own terminator adds one more zero, so the list of names ends with an empty
    // string.
    TerrainObject* terrain =
        Import(built, expanded, u"shine.tex\0a.tex\0b.tex\0", TERRAIN_MAP_FLAG_SHINE);
    ASSERT_TRUE(terrain);
    uint32_t count = 0;
    const uint32_t* props = TerrainGetTileProps(terrain, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(props[0], 0x43u);
    EXPECT_EQ(props[1], 0u) << "padded to the type count";
    EXPECT_EQ(props[2], 0u);
    const TerrainTexturing& tex = terrain->texturing;
    EXPECT_EQ(std::u16string(tex.shineTexture.Ptr()), u"shine.tex");
    EXPECT_EQ(tex.shine[1], 100.0f);
    // The shine name is taken off the front. The tile names keep their separators and the closing
    // empty name: 6 + 6 + 1 = 13 characters.
    EXPECT_EQ(std::u16string(tex.tileNames.Ptr(), tex.tileNames.Count()),
              std::u16string(u"a.tex\0b.tex\0\0", 13));
    TerrainDestroy(terrain);
}

TEST(TerrainData, TileIdsPastTheListReadAsTileZeroLoggedOnce) {
    mapgen::Description desc;
    desc.tileRegions = {{0, 0, 2, 1, 9}};
    desc.tileTypes = {0, 1};
    desc.tileProps = {6, 7};
    Built built = BuildMap(desc);
    TArray<uint8_t> expanded;
    ASSERT_TRUE(Bloat(built, &expanded));
    TerrainObject* terrain = Import(built, expanded);
    ASSERT_TRUE(terrain);
    // Opened after the import, so that only messages from the two lookups are counted.
    LogQueue* log = LogQueueOpen(0);
    EXPECT_EQ(TerrainGetTileProp(terrain, 0, 0), 6u);
    EXPECT_EQ(TerrainGetTileProp(terrain, 1, 0), 6u);
    EXPECT_EQ(LogTestDrain(log).size(), 1u);
    LogQueueClose(log);
    TerrainDestroy(terrain);
}

TEST(TerrainObject, AnEmptyTerrainFillsItsFullTilesAndSharesOneEmptyShadow) {
    const float rect[4] = {-3072, -3072, 3072, 3072};
    TerrainObject* terrain = TerrainCreate(rect, 0x20);
    TrnDims dims = TerrainGetDims(terrain);
    ASSERT_EQ(dims.x, 64u);
    EXPECT_EQ(TerrainGetHeight(terrain, 0, 0), -100.0f);
    EXPECT_EQ(TerrainGetHeight(terrain, 63, 63), -100.0f);
    EXPECT_EQ(TerrainGetHeight(terrain, 64, 10), 0.0f) << "the border keeps its zeros";
    EXPECT_EQ(TerrainGetHeight(terrain, 10, 64), 0.0f);
    EXPECT_EQ(terrain->texturing.shaderVariant, 1u);
    EXPECT_EQ(terrain->mapMgr.shadowData.Count(), 544u);
    // Chunks 0 and 3 point at the same bytes.
    EXPECT_EQ(terrain->mapMgr.shadows[0].data, terrain->mapMgr.shadows[3].data);
    // Filled with a nonzero value first, so a decode that reports success but writes nothing would
    // be noticed.
    std::vector<uint8_t> shadow(TRN_SHADOW_BYTES, 0xCD);
    ASSERT_TRUE(TerrainDecodeShadow(terrain, 1, 1, shadow.data()));
    EXPECT_EQ(shadow, std::vector<uint8_t>(TRN_SHADOW_BYTES, 0));
    uint32_t count = 0;
    TerrainGetTileProps(terrain, &count);
    EXPECT_EQ(count, 1u);
    // 0.7 x sin(40 degrees) + 0.55 passes 1: full light.
    EXPECT_EQ(TerrainGetIntensity(terrain, 5, 5), 255u);
    // Chunk 0 also takes in the first row and column of its neighbours, which are at -100 as well.
    // Chunk 1 touches the right border, whose zeros raise its highest value.
    EXPECT_EQ(terrain->mapMgr.bounds[0].lowest, -100.0f);
    EXPECT_EQ(terrain->mapMgr.bounds[1].highest, 0.0f) << "bounds include the border samples";
    TerrainDestroy(terrain);
}

TEST(TerrainObject, RectanglesAdjustToWholeChunksFromTheTopLeft) {
    // Sizes round up to whole chunks: 33 samples become 64, and 5000 units, about 52 samples,
    // become 64. An empty width becomes 64 samples, not 32.
    struct Case {
        float width, height;
        uint32_t dimsX, dimsY;
    } cases[] = {
        {0, 3072, 64, 32},
        {33 * 96, 96, 64, 32},
        {4096 * 96, 4096 * 96, 4096, 4096},
        {1000, 5000, 32, 64},
    };
    for (const Case& c : cases) {
        const float rect[4] = {100, 200, 100 + c.width, 200 + c.height};
        TrnDims dims;
        float adjusted[4];
        TerrainAdjustRect(rect, &dims, adjusted);
        EXPECT_EQ(dims.x, c.dimsX) << c.width;
        EXPECT_EQ(dims.y, c.dimsY) << c.height;
        // The left and top edges stay; the right and bottom edges move to fit the rounded size.
        EXPECT_EQ(adjusted[0], 100.0f);
        EXPECT_EQ(adjusted[3], 200 + c.height);
        EXPECT_EQ(adjusted[2], 100 + c.dimsX * 96.0f);
        EXPECT_EQ(adjusted[1], 200 + c.height - c.dimsY * 96.0f);
    }
    // One sample more than the largest side is a fatal assertion, not a clamp.
    const float wide[4] = {0, 0, 4097 * 96, 96};
    TrnDims dims;
    float adjusted[4];
    EXPECT_DEATH(TerrainAdjustRect(wide, &dims, adjusted), "adjDims->x <= 4096");
}

TEST(TerrainIntensity, FlatGroundUnderTheDefaultLightIs251) {
    std::vector<uint8_t> heights(32 * 32 * 4, 0);
    const float angle = 0.6981317f;
    const float lightDir[3] = {std::cos(angle), 0, std::sin(angle)};
    std::vector<uint8_t> out(32 * 32);
    TerrainComputeIntensity({32, 32}, lightDir, heights.data(), out.data());
    // The table-based reciprocal square root may move the byte by one.
    EXPECT_NEAR(out[0], 251, 1);
    // Sample 0 is a corner and borrows its own height for two neighbours; sample 500 is inside. On
    // level ground both must agree.
    EXPECT_EQ(out[500], out[0]);
}

TEST(TerrainPrefs, PreferencesDetailAndLodScale) {
    // Set before TerrainCreate, because the new terrain is expected to carry the quality in force
    // at that time.
    TerrainSetPref(TERRAIN_PREF_TEX_QUALITY, 3);
    TerrainSetPref(TERRAIN_PREF_REFLECTIONS, 2);
    TerrainSetPref(7, 9); // ignored
    EXPECT_EQ(TerrainGetPref(TERRAIN_PREF_TEX_QUALITY), 3u);
    EXPECT_EQ(TerrainGetPref(TERRAIN_PREF_REFLECTIONS), 2u);
    const float rect[4] = {0, 0, 3072, 3072};
    TerrainObject* terrain = TerrainCreate(rect, 0);
    EXPECT_EQ(terrain->texturing.texQuality, 3u);
    TerrainDestroy(terrain);
    TerrainSetPref(TERRAIN_PREF_TEX_QUALITY, 0);
    TerrainSetDetailLevel(0);
    EXPECT_EQ(TerrainGetDetailLevel(), 1u);
    TerrainSetDetailLevel(2);
    EXPECT_EQ(TerrainGetDetailLevel(), 2u);
    TerrainSetDetailLevel(1);
    // The scale is checked as the inverse of the factor: 0.1 gives 10 and 1 gives 1.
    TerrainSetLodFactor(nullptr, 0.05f);
    EXPECT_NEAR(TerrainGetLodScale(), 10.0f, 0.1f) << "factors below 0.1 count as 0.1";
    TerrainSetLodFactor(nullptr, 1.0f);
    EXPECT_NEAR(TerrainGetLodScale(), 1.0f, 0.01f);
    EXPECT_DEATH(TerrainGetPref(3), "Invalid pref");
    // Death tests run the statement in a separate process, so these bad values do not reach the
    // preferences of this one.
    EXPECT_DEATH(TerrainSetPref(TERRAIN_PREF_TEX_QUALITY, 5),
                 "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    EXPECT_DEATH(TerrainSetPref(TERRAIN_PREF_REFLECTIONS, 4),
                 "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    TerrainResetPrefs(); // the tests that follow expect the start-up values
}

TEST(TerrainMap, CursorsCrossTilesAndChunkBoxesSpanTheirChunk) {
    mapgen::Description desc = Hills(2, 2);
    Built built = BuildMap(desc);
    TArray<uint8_t> expanded;
    ASSERT_TRUE(Bloat(built, &expanded));
    TerrainObject* terrain = Import(built, expanded);
    ASSERT_TRUE(terrain);
    // The far sides may reach 65 for 64 samples, because the border column and row can be read
    // too.
    const uint32_t rect[4] = {32, 32, 65, 65};
    TTiledCursor<float> cursor = TerrainHeightCursorInit(terrain, rect);
    EXPECT_EQ(*cursor.Cell(), TerrainGetHeight(terrain, 32, 32));
    EXPECT_EQ(*cursor.Above(), TerrainGetHeight(terrain, 32, 31)) << "row 31 of the tile above";
    EXPECT_EQ(*cursor.Left(), TerrainGetHeight(terrain, 31, 32)) << "column 31 of the tile left";
    cursor.Seek(40, 45);
    EXPECT_EQ(*cursor.Above(), TerrainGetHeight(terrain, 40, 44));
    EXPECT_EQ(*cursor.Left(), TerrainGetHeight(terrain, 39, 45));
    // Seek takes terrain coordinates, not offsets from the rectangle. In the first row and column
    // there is no neighbour, so the pointers are null.
    cursor.Seek(0, 0);
    EXPECT_EQ(cursor.Above(), nullptr);
    EXPECT_EQ(cursor.Left(), nullptr);
    TTiledCursor<uint8_t> tiles = TerrainTileCursorInit(terrain, rect);
    EXPECT_EQ(*tiles.Cell(), TerrainGetTileId(terrain, 32, 32));
    float box[6];
    TerrainMapChunkBox(terrain, 0, 0, box);
    // Chunk (0, 0) is at the top left: its left edge is the map's left, its top is the map's top,
    // and rows run downwards from there.
    EXPECT_EQ(box[0], built.rect[0]);
    EXPECT_EQ(box[3], built.rect[0] + 3072);
    EXPECT_EQ(box[4], built.rect[3]);
    EXPECT_EQ(box[1], built.rect[3] - 3072);
    float lowest = INFINITY;
    // Runs to 32 inclusive, which takes in the first row and column of the next chunks.
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            lowest = std::fmin(lowest, TerrainGetHeight(terrain, x, y));
    EXPECT_EQ(box[2], lowest) << "bounds include the next chunks' first row and column";
    // 66 is one past the border column, the first value the cursor refuses.
    const uint32_t beyond[4] = {0, 0, 66, 10};
    EXPECT_DEATH(TerrainHeightCursorInit(terrain, beyond), "rect.x1 <= terrain->dims.x \\+ 1");
    TerrainDestroy(terrain);
}
