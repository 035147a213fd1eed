/*
 * Builds stored geometry chunks field by field in memory, expands them through ModelExpandGeometry
 * and compares the result with bytes worked out by hand. A plain struct holds the values of a
 * valid header or geoset, a test changes the few it cares about, and the builder functions turn
 * the struct into bytes in stored order. Expanded chunks begin with the 48 stored header bytes and
 * 36 bytes of counts, which is why geoset offsets start at 84. A larger grid geoset exercises the
 * reduced index lists, and the last tests call the normal and vertex-format helpers directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlexpgeom.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdltestbytes.h"

namespace {

using GeomBytes = MdlTestBytes;

// The defaults describe a chunk whose only section is its geosets. Both detail factors are 0, so
// no reduced list is asked for unless a test sets them.
struct StoredHdr {
    uint32_t sectionFlags = MDL_SECTION_GEOSETS;
    uint32_t materials = 0, binaries = 0, constants = 0, textures = 0, binaryTextures = 0;
    uint32_t transforms = 0, blend = 0, fileFlags = 0x5A;
    float factor1 = 0, factor2 = 0;
};

// Field widths matter here: six words, then 1, 1, 2, 1, 1 and 2 bytes, then four more words, which
// makes the 48 bytes of MDL_STORED_GEOMETRY_HEADER_BYTES with the section flags at offset 8.
GeomBytes StoredHeader(const StoredHdr& h) {
    GeomBytes b;
    b.u32(38).u32(0x11).u32(h.sectionFlags).u32(0x22).u32(0x33).u32(0x44);
    b.u8(h.materials).u8(h.binaries).u16(h.constants).u8(h.textures).u8(h.binaryTextures);
    b.u16(h.transforms).u32(h.blend).u32(h.fileFlags).f32(h.factor1).f32(h.factor2);
    return b;
}

// Five vertices, two triangles, one texture set (U runs {3, 2} over {0, 1}, V one run of 2),
// two groups {2, 3} with one transform each, table {4, 5}, one pinned record.
struct GeosetSpec {
    // Both no-detail flags are set so that the expected bytes hold one index list and do not
    // depend on the reduction. Bit 0x20 shows up as 1 in the second half-word of the expanded
    // geoset.
    uint32_t flags = 0x20 | MDL_GEOSET_NO_DETAIL_1 | MDL_GEOSET_NO_DETAIL_2;
    std::vector<uint16_t> indices{0, 1, 2, 2, 3, 4};
    uint32_t vertices = 5;
    std::vector<uint16_t> groupCounts{2, 3};
    uint16_t normalA = 65535, normalB = 0x3FFF;
    // The run lengths have to cover all vertices, here 3 + 2 = 5, unless the last run is 0, which
    // lasts to the end.
    std::vector<uint16_t> uRuns{3, 2};
};

// Writes the eight header words and then the arrays in the order the expander reads them. The
// counts for indices, vertices and groups come from the spec, so changing a vector keeps header
// and data in step.
GeomBytes StoredGeoset(const GeosetSpec& s) {
    GeomBytes b;
    const uint32_t groups = uint32_t(s.groupCounts.size());
    b.u32(s.flags).u32(0xABCD1234).u32(uint32_t(s.indices.size())).u32(s.vertices);
    b.u32(1).u32(groups).u32(2).u32(1);
    for (uint16_t i : s.indices)
        b.u16(i);
    for (uint32_t v = 0; v < s.vertices; ++v)
        b.f32(float(v)).f32(10.0f + float(v)).f32(-1.0f);
    for (uint32_t v = 0; v < s.vertices; ++v)
        b.u16(s.normalA).u16(s.normalB);
    // The U and V run counts come first, then the U and V run lengths, then one integer part per
    // run, and last the fractions of every vertex.
    b.u16(uint32_t(s.uRuns.size())).u16(1);
    for (uint16_t n : s.uRuns)
        b.u16(n);
    b.u16(0); // one V run that never ends
    for (size_t i = 0; i < s.uRuns.size(); ++i)
        b.u16(uint32_t(i));
    b.u16(0xFFFE); // V integer part -2
    // Fractions are in 65535ths: vertex 1 lies in the first U run, whose integer part is 0, so its
    // U is 0 + 32768 / 65535 = 0.5000076.
    for (uint32_t v = 0; v < s.vertices; ++v)
        b.u16(v == 1 ? 0x8000 : 0).u16(0);
    for (uint16_t n : s.groupCounts)
        b.u16(n);
    for (size_t i = 0; i < s.groupCounts.size(); ++i)
        b.u8(1);
    // The table has two entries whatever the number of groups, matching the fixed 2 in the header.
    // Size checks therefore add 2 to the group count.
    b.u8(4).u8(5);
    b.u16(3).u16(0x77).u32(0x88).u32(0x99);
    return b;
}

// Suits section flags that call for geosets and no other section data, since nothing but the
// geoset count and the geosets follows the header.
GeomBytes GeometryChunk(const StoredHdr& h, const std::vector<GeomBytes>& geosets) {
    GeomBytes b = StoredHeader(h);
    b.u32(uint32_t(geosets.size()));
    for (const GeomBytes& g : geosets)
        b.append(g);
    return b;
}

// Success is exactly 1; any other result of ModelExpandGeometry counts as a failure.
bool ExpandStored(const GeomBytes& stored, TArray<uint8_t>* out, uint32_t* flags) {
    return ModelExpandGeometry(stored.b.data(), stored.b.data() + stored.b.size(), out, flags) == 1;
}

TEST(ModelExpandGeometry, GeosetUnpacksToItsExpandedLayout) {
    const GeomBytes stored = GeometryChunk(StoredHdr{}, {StoredGeoset(GeosetSpec{})});
    TArray<uint8_t> out;
    uint32_t flags = 0;
    ASSERT_TRUE(ExpandStored(stored, &out, &flags));
    EXPECT_EQ(flags, 0x5Au) << "the file flags go to the collision info";
    // Asserted before the reads below, which would otherwise run past a short result.
    ASSERT_GE(out.Count(), MDL_GEOMETRY_HEADER_BYTES + 36u);
    const uint8_t* o = out.Ptr();
    EXPECT_EQ(0, memcmp(o, stored.b.data(), 48)) << "the stored header leads the chunk";
    EXPECT_EQ(LoadU32(o + 68), 1u) << "geoset count";

    // Header, six indices, five vertices of 36 bytes, widened counts and table, the record.
    GeomBytes expected;
    // The three equal sixes are the full index count and the two detail counts, equal because no
    // reduced list is kept. The low half of the stored word 0xABCD1234 survives as 0x1234, and
    // format 0x17 is position, group, normal and texture set 0.
    expected.u16(0x1234).u16(1).u32(6).u32(6).u32(6).u32(5).u32(0x17).u32(2).u32(2).u32(1);
    for (uint16_t i : {0, 1, 2, 2, 3, 4})
        expected.u16(i);
    const float u[5] = {0, 0.500007629f, 0, 1, 1};
    // Group counts {2, 3} give the first two vertices group 0 and the other three group 1.
    const uint32_t group[5] = {0, 0, 1, 1, 1};
    for (uint32_t v = 0; v < 5; ++v) {
        expected.f32(float(v)).f32(10.0f + float(v)).f32(-1.0f).u32(group[v]);
        expected.f32(float(65535) * float(2.0 / 65535.0) - 1.0f); // normal near (1, 0, 0)
        expected.f32(float(0x3FFF) * float(2.0 / 32767.0) - 1.0f);
        expected.f32(0); // placeholder for z, checked below
        expected.f32(u[v]).f32(-2.0f);
    }
    expected.u32(1).u32(1).u32(4).u32(5);
    expected.u16(3).u16(0x77).u32(0x88).u32(0x99);
    ASSERT_EQ(out.Count(), MDL_GEOMETRY_HEADER_BYTES + expected.b.size());
    const uint8_t* g = o + MDL_GEOMETRY_HEADER_BYTES;
    for (uint32_t v = 0; v < 5; ++v) {
        // The geoset header (36 bytes) and six indices (12) come before the vertices, hence 48.
        // Within a vertex, z follows position (12), group (4) and normal x and y (8), hence 24.
        const uint32_t z = 48 + 36 * v + 24;
        EXPECT_NEAR(LoadF32(g + z), 0.0f, 0.01f) << "normal z of vertex " << v;
        // With x near 1, z is the root of a tiny remainder and depends on rounding. It is checked
        // loosely above and then copied into the expected bytes, so that the comparison of the
        // whole geoset can stay exact.
        expected.put32(z, LoadU32(g + z));
        EXPECT_NEAR(LoadF32(g + z - 8), 1.0f, 1e-4f);
    }
    EXPECT_EQ(std::vector<uint8_t>(g, g + expected.b.size()), expected.b);
}

TEST(ModelExpandGeometry, GroupComponentFollowsTheChunkFlagOrTwoGroups) {
    struct Case {
        uint32_t sectionFlags;
        std::vector<uint16_t> groups;
        uint32_t format;
    } cases[] = {
        {MDL_SECTION_GEOSETS, {5}, 0x15},
        {MDL_SECTION_GEOSETS | MDL_SECTION_GROUP_INDICES, {5}, 0x17},
        {MDL_SECTION_GEOSETS, {2, 3}, 0x17},
    };
    // The one-group case without the chunk flag is the only one to omit the group word, which
    // makes its vertices 32 bytes instead of 36.
    for (const Case& c : cases) {
        GeosetSpec spec;
        spec.groupCounts = c.groups;
        StoredHdr h;
        h.sectionFlags = c.sectionFlags;
        TArray<uint8_t> out;
        uint32_t flags;
        ASSERT_TRUE(ExpandStored(GeometryChunk(h, {StoredGeoset(spec)}), &out, &flags));
        EXPECT_EQ(LoadU32(out.Ptr() + 84 + 20), c.format) << c.groups.size() << " groups";
        const uint32_t stride = c.format & MDL_FVF_GROUP ? 36 : 32;
        // After the two headers and 12 bytes of indices come the vertices, then 4 bytes for each
        // group count and table entry, then the 12-byte record.
        EXPECT_EQ(out.Count(), 84u + 36 + 12 + 5 * stride + 4 * (c.groups.size() + 2) + 12);
    }
}

TEST(ModelExpandGeometry, EverySectionCountLandsInTheExpandedHeader) {
    StoredHdr h;
    // All sections except the geosets are present, so the geoset count in the expanded header has
    // to be 0.
    h.sectionFlags = 0x2 | 0x4 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400;
    GeomBytes b = StoredHeader(h);
    // Sections must be written in stored order, which is not the order of their flag bits: the
    // cloud block has flag 0x4 but comes last.
    b.u32(1).zeros(28);                                          // lights
    b.u32(1).u32(0).u32(0).u32(1).u32(0).u32(0).u32(0).zeros(7); // light animations
    b.u32(1).u32(2).u32(3).zeros(48 + 2 * 24 + 3 * 16);          // lightnings
    b.u32(1).u32(3).u32(1).u16(0).u16(0).u16(0).zeros(12);       // collision geosets
    b.u32(2);                                                    // extra lists
    for (int i = 0; i < 2; ++i)
        b.u32(9).u32(3).u32(1).u16(0).u16(0).u16(0).zeros(12);
    b.u32(2).u32(3).zeros(2 * 16 + 3 * 84); // streaks
    b.u32(1).u32(2).zeros(16);              // visibility lists
    b.u32(4).u32(5).u32(6).u32(7).zeros(4); // cloud block
    TArray<uint8_t> out;
    uint32_t flags;
    ASSERT_TRUE(ExpandStored(b, &out, &flags));
    GeomBytes counts;
    // The first three bytes are the lightning counts and the next four words are the cloud
    // block's. The 0 and 1 after them count geosets and collision geosets.
    counts.u8(1).u8(2).u8(3).u8(0).u32(4).u32(5).u32(6).u32(7).u32(0).u32(1);
    counts.u16(1).u16(2).u16(1).u16(1);
    EXPECT_EQ(std::vector<uint8_t>(out.Ptr() + 48, out.Ptr() + 84), counts.b);
    // Sections keep their records; the lightning and streak heads and the cloud head go.
    EXPECT_EQ(out.Count(), b.b.size() + 36 - 4 - 4 - 4 - 12 - 8 - 4 - 4 - 16);
}

TEST(ModelExpandGeometry, DamagedChunksFail) {
    // Each case starts from a chunk that expands correctly and spoils one thing, so that a failure
    // can be put down to that change.
    const auto oneGeoset = [](std::function<void(GeosetSpec&)> change) {
        GeosetSpec spec;
        change(spec);
        return GeometryChunk(StoredHdr{}, {StoredGeoset(spec)});
    };
    const auto header = [](std::function<void(StoredHdr&)> change) {
        StoredHdr h;
        change(h);
        return GeometryChunk(h, {StoredGeoset(GeosetSpec{})});
    };
    GeomBytes trailing = GeometryChunk(StoredHdr{}, {StoredGeoset(GeosetSpec{})});
    trailing.u8(0);
    GeomBytes manyGeosets = StoredHeader(StoredHdr{});
    // All 255 geosets are really there and valid, which leaves their number as the reason to fail.
    manyGeosets.u32(255);
    for (int i = 0; i < 255; ++i)
        manyGeosets.append(StoredGeoset(GeosetSpec{}));
    StoredHdr lights;
    lights.sectionFlags = MDL_SECTION_LIGHTS;
    GeomBytes fiveLights = StoredHeader(lights);
    // The five records of 28 bytes are complete, so the count fails the chunk and not a lack of
    // data.
    fiveLights.u32(5).zeros(5 * 28);
    GeomBytes cut = GeometryChunk(StoredHdr{}, {StoredGeoset(GeosetSpec{})});
    cut.b.pop_back();
    const struct {
        const char* what;
        GeomBytes stored;
    } cases[] = {
        {"trailing byte", trailing},
        {"sections ending early", cut},
        {"255 geosets", manyGeosets},
        {"5 lights", fiveLights},
        {"material count 255", header([](StoredHdr& h) { h.materials = 255; })},
        {"128 textures", header([](StoredHdr& h) { h.textures = 128; })},
        {"blend flag 8", header([](StoredHdr& h) { h.blend = 8; })},
        {"binary count 255", header([](StoredHdr& h) { h.binaries = 255; })},
        {"256 constants", header([](StoredHdr& h) { h.constants = 256; })},
        {"packed normal a = b = 0", oneGeoset([](GeosetSpec& s) { s.normalA = s.normalB = 0; })},
        {"index past the vertices", oneGeoset([](GeosetSpec& s) { s.indices[5] = 5; })},
        {"index count not whole triangles", oneGeoset([](GeosetSpec& s) { s.indices.pop_back(); })},
        {"U runs ending early", oneGeoset([](GeosetSpec& s) {
             // These runs cover 4 of the 5 vertices and have no closing 0 run to cover the last.
             s.uRuns = {3, 1};
         })},
        {"vertex count 0", oneGeoset([](GeosetSpec& s) {
             s.vertices = 0;
             // The indices go as well, because any that stayed would already fail as past the
             // vertices.
             s.indices.clear();
         })},
        {"short header", GeomBytes{std::vector<uint8_t>(20, 0)}},
    };
    for (const auto& c : cases) {
        TArray<uint8_t> out;
        uint32_t flags;
        EXPECT_FALSE(ExpandStored(c.stored, &out, &flags)) << c.what;
    }
}

// An 8 x 8 grid (128 triangles) of uneven heights, so that every collapse costs something; no
// texture sets, one group; pinned vertices as records.
GeomBytes GridGeoset(uint32_t flags, const std::vector<uint16_t>& pinned) {
    // This gives 81 vertices and 384 indices.
    constexpr uint32_t N = 8, V = (N + 1) * (N + 1);
    GeomBytes b;
    b.u32(flags).u32(0).u32(N * N * 6).u32(V).u32(0).u32(1).u32(1).u32(uint32_t(pinned.size()));
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x) {
            // Each cell is split along the diagonal from a to c + 1: cell (0, 0) has a = 0 and c =
            // 9 and gives triangles 0, 1, 10 and 0, 10, 9.
            const uint32_t a = y * (N + 1) + x, c = a + N + 1;
            for (uint32_t i : {a, a + 1, c + 1, a, c + 1, c})
                b.u16(i);
        }
    // v * v % 7 takes the values 0, 1, 2 and 4, so heights run from 0 to 0.6; vertex 3 gives 9 % 7
    // = 2 and height 0.3.
    for (uint32_t v = 0; v < V; ++v)
        b.f32(float(v % (N + 1))).f32(float(v / (N + 1))).f32(0.15f * float(v * v % 7));
    for (uint32_t v = 0; v < V; ++v)
        b.u16(32767).u16(0x3FFF);
    // With no texture sets both run counts are 0 and no runs or fractions follow. Then come the
    // single group's vertex count, its transform count and the one table entry.
    b.u16(0).u16(0).u16(V).u8(1).u8(0);
    for (uint16_t p : pinned)
        b.u16(p).zeros(10);
    return b;
}

// The two reduced index counts, and the geoset's size without the 84 bytes of chunk header and
// counts.
struct Detail {
    uint32_t count1, count2, bytes;
};

Detail ExpandGrid(uint32_t flags, float factor1, float factor2,
                  const std::vector<uint16_t>& pinned = {}) {
    StoredHdr h;
    h.factor1 = factor1;
    h.factor2 = factor2;
    TArray<uint8_t> out;
    uint32_t classFlags;
    EXPECT_TRUE(ExpandStored(GeometryChunk(h, {GridGeoset(flags, pinned)}), &out, &classFlags));
    const uint8_t* g = out.Ptr() + 84;
    // The full list keeps its 384 indices whatever the reduction does.
    EXPECT_EQ(LoadU32(g + 4), 384u);
    return {LoadU32(g + 8), LoadU32(g + 12), out.Count() - 84};
}

TEST(ModelExpandGeometry, DetailLevelsAreKeptOnlyWhenTheyRemoveATenth) {
    // Header, full index list, 81 vertices of position and normal (24 bytes each), one group count
    // and one table entry make 2756 bytes. Any kept reduced list adds 2 bytes per index to this.
    const uint32_t plain = 36 + 384 * 2 + 81 * 24 + 4 + 4;
    const Detail none = ExpandGrid(0, 0, 0);
    EXPECT_EQ(none.count1, 384u);
    EXPECT_EQ(none.count2, 384u);
    EXPECT_EQ(none.bytes, plain);
    const Detail flagged = ExpandGrid(MDL_GEOSET_NO_DETAIL_1 | MDL_GEOSET_NO_DETAIL_2, 1e9f, 1e9f);
    EXPECT_EQ(flagged.count1, 384u) << "flags 0x2 and 0x4 keep the full list";
    EXPECT_EQ(flagged.bytes, plain);
    // Every vertex but one inner one pinned: its one collapse takes 2 of 128 triangles.
    std::vector<uint16_t> pinned;
    // Vertex 40 is the centre of the grid, row 4 and column 4. Collapsing it leaves 126 of 128
    // triangles, far above the nine tenths a list must get below to be kept.
    for (uint16_t v = 0; v < 81; ++v)
        if (v != 40)
            pinned.push_back(v);
    const Detail small = ExpandGrid(0, 1e9f, 1e9f, pinned);
    EXPECT_EQ(small.count1, 384u) << "a 1.6 percent reduction is discarded";
    EXPECT_EQ(small.count2, 384u);
    EXPECT_EQ(small.bytes, plain + 80 * 12);
    // Detail 1 finds nothing below its tiny factor, detail 2 reduces: the full list and the
    // detail-2 list only.
    const Detail second = ExpandGrid(0, 1e-12f, 1e9f);
    EXPECT_EQ(second.count1, 384u);
    EXPECT_LT(second.count2, 384u * 9 / 10);
    EXPECT_EQ(second.bytes, plain + second.count2 * 2);
    // Equal factors lead to equal lists, so the second detail level shares the first one's indices
    // and the size grows by one list.
    const Detail both = ExpandGrid(0, 1e9f, 1e9f);
    EXPECT_LT(both.count1, 384u * 9 / 10);
    EXPECT_EQ(both.count2, both.count1);
    EXPECT_EQ(both.bytes, plain + both.count1 * 2) << "an equal detail 2 writes no list";
}

TEST(ModelUnpackNormals, PackedVectorsDecodeNearUnitLength) {
    const struct {
        uint16_t a, b;
        float x, y, z;
    } cases[] = {
        {32767, 0x3FFF, 0, 0, 1}, {32767, 0xBFFF, 0, 0, -1}, {65535, 0x3FFF, 1, 0, 0},
        {0, 0x3FFF, -1, 0, 0},    {32767, 0x7FFF, 0, 1, 0},
    };
    // A 16-bit a covers -1 to 1, so 32767 decodes to about -0.000015 and not exactly 0, which the
    // tolerance allows for. In b the low 15 bits hold y and the top bit makes z negative: 0xBFFF
    // is 0x3FFF with that bit set.
    for (const auto& c : cases) {
        uint8_t packed[4];
        StoreU16(packed, c.a);
        StoreU16(packed + 2, c.b);
        float v[3];
        ASSERT_TRUE(ModelUnpackNormals(1, packed, v)) << c.a << " " << c.b;
        EXPECT_NEAR(v[0], c.x, 1e-4f);
        EXPECT_NEAR(v[1], c.y, 1e-4f);
        EXPECT_NEAR(v[2], c.z, 1e-4f);
    }
    uint8_t corner[4] = {0, 0, 0, 0}; // (-1, -1, 0): squared length 2
    float v[3];
    EXPECT_FALSE(ModelUnpackNormals(1, corner, v));
}

TEST(ModelFvf, BuildAndTexCoordsMatch) {
    uint32_t format = 0, stride = 0;
    // Three groups bring in the group word although it is not forced. The stride is 12 for
    // position, 4 for the group, 36 for the three vectors and 8 for each of two texture sets, 68
    // in all.
    EXPECT_EQ(ModelFvfBuild(true, true, true, false, 2, 3, &format, &stride), 12u + 4 + 36 + 16);
    EXPECT_EQ(format, 0x1u | 0x2 | 0x4 | 0x10 | 0x20 | 0x1000 | 0x2000);
    // Position, normal, one set: the coordinates sit at 24.
    GeomBytes a, b;
    a.zeros(24).f32(0.5f).f32(0.25f);
    // A difference of exactly 1/256 still matches, since the limit is inclusive.
    b.zeros(24).f32(0.5f + 1.0f / 256).f32(0.25f);
    // This is the graphics format word, where texture set 0 is 0x100, not the 0x10 of the model
    // word.
    const uint32_t gr = 0x1 | 0x4 | 0x100;
    EXPECT_TRUE(ModelFvfTexCoordsMatch(gr, 32, a.b.data(), b.b.data()));
    // Makes U equal again, so that the V difference at offset 28 alone decides the result.
    b.b.assign(a.b.begin(), a.b.end());
    StoreF32(b.b.data() + 28, 0.25f + 1.0f / 128);
    EXPECT_FALSE(ModelFvfTexCoordsMatch(gr, 32, a.b.data(), b.b.data()));
}

} // namespace
