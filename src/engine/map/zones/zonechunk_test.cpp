/*
 * Takes the zones chunk through its two steps: the stored form is expanded into a flat body of
 * tagged parts, and the import turns that body into live zones. The tests start from one small
 * meadow description, change a field or cut bytes, and compare either the expanded bytes or the
 * imported set. Some bodies are written by hand, to reach states the normal expansion would not
 * give. A bad definition, name list or length must fail the whole import, while a bad zone is
 * dropped and the rest still loads.
 */
#include "engine/map/zones/zonestest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float CHUNK_MAP[4] = {-3072, -3072, 3072, 3072};

// One definition with two layers and three models, used by one square zone. The byte counts in the
// tests below rest on these numbers, so a change here moves their offsets.
mapgen::ZonesDesc Meadow() {
    mapgen::ZonesDesc d;
    mapgen::ZoneDefDesc def;
    def.id = 5;
    def.name = u"Meadow";
    mapgen::ZoneLayerDesc grass = zonestest::Layer(5, 1, 0.5f, {u"g1", u"g2"});
    grass.fadeClass = 1, grass.radius = 2, grass.scale = 0.25f;
    mapgen::ZoneLayerDesc trees = zonestest::Layer(50, 4, 1, {u"t1"});
    trees.fadeClass = 2, trees.radius = 10;
    def.layers = {grass, trees};
    d.defs = {def};
    // Name index 0 with size class 1: the first model, g1, gets a 16 x 8 tile.
    d.cover = {{0, 1}};
    mapgen::ZoneDesc zone;
    zone.defId = 5, zone.seed = 7, zone.heightCode = 32768;
    zone.outline = zonestest::Rect(0, 0, 384, 384);
    d.zones = {zone};
    return d;
}

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> list) {
    return std::vector<uint8_t>(list);
}

void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& more) {
    out->insert(out->end(), more.begin(), more.end());
}

// A zone record opens with a 4-byte definition id and a 1-byte seed, so the height float sits
// unaligned at offset 5.
float SurfaceOf(const std::vector<uint8_t>& body, size_t record) {
    return LoadF32(body.data() + record + 5);
}

} // namespace

TEST(ZonesChunk, ExpansionWritesTheFieldsInOrder) {
    std::vector<uint8_t> body;
    zonestest::Expanding expanding;
    Zones* zones = zonestest::Load(Meadow(), CHUNK_MAP, &body);
    ASSERT_TRUE(zones);
    ZonesDestroy(zones);
    // Each part after this 8-byte head is a tag byte, a 4-byte size and its data. The definitions
    // part holds 90 bytes: a 4-byte count and one 86-byte record.
    std::vector<uint8_t> want = Bytes({0x20, 0x03, 0x22, 0x59, 10, 0, 0, 0});
    Append(&want, Bytes({1, 90, 0, 0, 0, 1, 0, 0, 0}));
    // The 86-byte definition record (2 layers, 3 models): counts at 54, weights at 62.
    const std::vector<uint8_t> record =
        Bytes({5, 0, 0,    0,    2, 0, 0,    0,    3, 0, 0,    0,    // id, layers, models
               1, 0, 0,    0,    2, 0, 0,    0,                      // fade classes
               0, 0, 0xA0, 0x40, 0, 0, 0x48, 0x42,                   // spacing 5, 50
               0, 0, 0,    0x40, 0, 0, 0x20, 0x41,                   // radius 2, 10
               0, 0, 0,    0x3F, 0, 0, 0x80, 0x3F,                   // density 0.5, 1
               0, 0, 0x80, 0x3E, 0, 0, 0,    0,                      // scale 0.25, 0
               1, 4,                                                 // patterns
               2, 0, 0,    0,    1, 0, 0,    0,                      // models per layer
               0, 0, 0,    0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, // cumulative weights
               0, 0, 0,    0,    0, 0, 0,    0,    0, 0, 0,    0});  // flags
    ASSERT_EQ(record.size(), 86u);
    EXPECT_EQ(LoadU32(record.data() + 54), 2u);
    EXPECT_EQ(LoadF32(record.data() + 62), 0.5f);
    Append(&want, record);
    Append(&want, Bytes({2, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // The zones part declares 4 bytes: its records follow it.
    Append(&want, Bytes({3, 4, 0, 0, 0, 1, 0, 0, 0}));
    // Id 5, seed 7 in one byte, height 0.0 (code 32768 is the middle of the range) and the vertex
    // count 4, which makes 13 bytes before the outline.
    Append(&want, Bytes({5, 0, 0, 0, 7, 0, 0, 0, 0, 4, 0, 0, 0}));
    for (const auto& [x, y] : zonestest::Rect(0, 0, 384, 384)) {
        uint8_t v[8];
        StoreF32(v, x);
        StoreF32(v + 4, y);
        want.insert(want.end(), v, v + 8);
    }
    // The 20-byte tail is the coverage offset and the rectangle 0, 0, 4, 2. Two cells of 192 units
    // span the zone, but the width is stored as 4 because a coverage byte holds four cells of two
    // bits, the first in the top bits. Row 1 is therefore 0x10: value 1 for cell 1.
    Append(&want, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0}));
    // On the outline is outside: only cell (1, 1), whose corner (192, 192) is inside, is partly in.
    Append(&want, Bytes({4, 2, 0, 0, 0, 0x00, 0x10}));
    Append(&want, Bytes({255, 0, 0, 0, 0}));
    EXPECT_EQ(body, want);
}

// The 16-bit code spans 50000 units from -25000, so a step is about 0.763: code 65535 gives 25000
// - 0.763 = 24999.237.
TEST(ZonesChunk, HeightCodesDecodeToSurfaceHeights) {
    mapgen::ZonesDesc d = Meadow();
    d.zones[0].heightCode = 0;
    d.zones.push_back(d.zones[0]);
    d.zones.push_back(d.zones[0]);
    d.zones[1].heightCode = 32768;
    d.zones[2].heightCode = 65535;
    std::vector<uint8_t> body;
    zonestest::Expanding expanding;
    Zones* zones = zonestest::Load(d, CHUNK_MAP, &body);
    ASSERT_TRUE(zones);
    // The first record starts at 123: the head, the definitions part (5 + 90), the cover part (5 +
    // 6) and the zones part's header with its count (9). Records are 65 bytes apart: 13 fixed, 32
    // for four vertices and 20 of tail.
    const size_t first = 8 + 5 + 90 + 5 + 6 + 9, size = 13 + 32 + 20;
    EXPECT_EQ(SurfaceOf(body, first), -25000.0f);
    EXPECT_EQ(SurfaceOf(body, first + size), 0.0f);
    EXPECT_EQ(SurfaceOf(body, first + 2 * size), 24999.237f);
    EXPECT_EQ(zones->set.zones[2]->surfaceHeight, 24999.0f) << "the import rounds it";
    ZonesDestroy(zones);
}

TEST(ZonesChunk, ImportRebuildsDefinitionsZonesAndGroundCoverNames) {
    zonestest::Expanding expanding;
    Zones* zones = zonestest::Load(Meadow(), CHUNK_MAP);
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->set.zones.size(), 1u);
    const IZones::Zone* zone = zones->set.zones[0].get();
    ASSERT_TRUE(zone->def);
    EXPECT_EQ(zone->def->id, 5u);
    EXPECT_EQ(zone->def->refCount, 1u);
    EXPECT_EQ(zone->seed, 7u);
    EXPECT_EQ(zone->vertexCount, 4u);
    EXPECT_EQ(zone->def->layers[1].level, 3u);
    EXPECT_EQ(std::u16string(zone->def->layers[1].modelNames[0]), u"t1");
    // The table was filled with g1, so finding it as G1 shows that the lookup ignores case.
    const ZoneCoverModel* g1 = ZoneCoverFind(&zones->modelTable, u"G1");
    ASSERT_TRUE(g1);
    EXPECT_EQ(g1->width, 16u);
    EXPECT_EQ(g1->height, 8u);
    EXPECT_TRUE(ZonePointInside(&zones->set, zone, {100, 100}));
    ZonesDestroy(zones);
}

TEST(ZonesChunk, AZoneOverOneHundredVerticesIsExpandedButLeftOut) {
    mapgen::ZonesDesc d = Meadow();
    d.zones[0].outline.clear();
    // 101 points are one more than the import takes. The last angle is 100 * 0.0622 = 6.22, just
    // short of a full turn, so the outline does not overlap itself; the minus sign makes it run
    // clockwise.
    for (int i = 0; i < 101; ++i)
        d.zones[0].outline.push_back({500 * std::cos(-i * 0.0622f), 500 * std::sin(-i * 0.0622f)});
    // The queue must be open before the load to catch its message. It is closed again before the
    // first ASSERT, which would leave the test early and skip the close.
    LogQueue* log = LogQueueOpen(0);
    std::vector<uint8_t> body;
    zonestest::Expanding expanding;
    Zones* zones = zonestest::Load(d, CHUNK_MAP, &body);
    const std::vector<std::string> lines = LogTestDrain(log, 2);
    LogQueueClose(log);
    ASSERT_TRUE(zones);
    EXPECT_EQ(zones->set.zones.size(), 0u);
    EXPECT_GT(body.size(), 101u * 8) << "the expansion keeps it";
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Zone vertex count exceeded 100"), std::string::npos);
    ZonesDestroy(zones);
}

// Each case breaks one rule of the definitions or the cover list. The two cases with a bad id also
// drop the zones, so that no zone with an unknown id plays a part. The id 0xFFFFFFFF would slip
// past a bound tested as id + 1, which wraps to 0, and a NaN scale fails both < and >, so a plain
// range test could miss it.
TEST(ZonesChunk, DefinitionsOutsideTheLayersBoundsFailTheImport) {
    const struct {
        const char* what;
        void (*damage)(mapgen::ZonesDesc*);
    } cases[] = {
        {"repeated id", [](mapgen::ZonesDesc* d) { d->defs.push_back(d->defs[0]); }},
        {"id above 65535", [](mapgen::ZonesDesc* d) { d->defs[0].id = 70000, d->zones.clear(); }},
        {"id that wraps",
         [](mapgen::ZonesDesc* d) { d->defs[0].id = 0xFFFFFFFF, d->zones.clear(); }},
        {"scale above 0.5", [](mapgen::ZonesDesc* d) { d->defs[0].layers[0].scale = 0.6f; }},
        {"negative scale", [](mapgen::ZonesDesc* d) { d->defs[0].layers[0].scale = -0.1f; }},
        {"scale not a number",
         [](mapgen::ZonesDesc* d) { d->defs[0].layers[0].scale = std::nanf(""); }},
        {"pattern 5", [](mapgen::ZonesDesc* d) { d->defs[0].layers[1].pattern = 5; }},
        {"cover name index past the list", [](mapgen::ZonesDesc* d) { d->cover[0].nameIndex = 3; }},
    };
    zonestest::Expanding expanding;
    for (const auto& c : cases) {
        // A fresh description for each case keeps one damage from hiding the next.
        mapgen::ZonesDesc d = Meadow();
        c.damage(&d);
        EXPECT_FALSE(zonestest::Load(d, CHUNK_MAP)) << c.what;
    }
}

TEST(ZonesChunk, FewerModelNamesThanModelsFailTheImport) {
    const mapgen::ZonesDesc d = Meadow();
    const std::vector<uint8_t> stored = mapgen::WriteStoredZones(d);
    TArray<uint8_t> body;
    ASSERT_TRUE(ZonesBloat(CHUNK_MAP, 0, uint32_t(stored.size()), stored.data(), &body));
    zonestest::Expanding expanding;
    // The names form one list with a null after each and an empty name at the end, which the
    // literal's own terminator supplies. The definition has three models, so two names are one
    // short.
    const char16_t twoNames[] = u"g1\0g2\0";
    EXPECT_FALSE(ZonesImport(CHUNK_MAP, 0, body.Count(), body.Ptr(), twoNames));
    EXPECT_FALSE(ZonesImport(CHUNK_MAP, 0, body.Count(), body.Ptr(), nullptr));
    // The same body loads once the third name is there, which pins the failures above on the names
    // alone.
    const char16_t threeNames[] = u"g1\0g2\0t1\0";
    Zones* zones = ZonesImport(CHUNK_MAP, 0, body.Count(), body.Ptr(), threeNames);
    EXPECT_TRUE(zones);
    ZonesDestroy(zones);
}

TEST(ZonesChunk, UnusableZonesAreLeftOut) {
    mapgen::ZonesDesc d = Meadow();
    zonestest::ZoneTail good;
    good.rect[2] = 4, good.rect[3] = 2;
    // Two rows of one byte each, with both of the zone's cells marked 3 in either row.
    const std::vector<uint8_t> coverage = {0xF0, 0xF0};
    // The bitmap of a 4 x 2 rectangle takes 2 bytes, just what is stored. Offset 1 would need a
    // third byte, a width of 8 needs 4 bytes, and a width of 3 does not fill whole bytes. Offset
    // 0x7FFFFFFF plus 2 passes the signed 32-bit range, so a signed sum would turn negative and
    // seem to fit.
    const struct {
        const char* what;
        uint32_t defId;
        size_t vertices;
        uint32_t offset;
        int32_t x1;
    } cases[] = {
        {"usable", 5, 4, 0, 4},
        {"no definition", 0, 4, 0, 4}, // kept: places nothing
        {"unknown definition", 9, 4, 0, 4},
        {"two vertices", 5, 2, 0, 4},
        {"bitmap past the coverage", 5, 4, 1, 4},
        {"offset past the coverage", 5, 4, 0x7FFFFFFF, 4},
        {"rectangle wider than stored", 5, 4, 0, 8},
        {"rectangle not a multiple of 4", 5, 4, 0, 3},
    };
    const size_t kept[] = {1, 1, 0, 0, 0, 0, 0, 0};
    zonestest::Expanding expanding;
    for (size_t i = 0; i < std::size(cases); ++i) {
        d.zones[0].defId = cases[i].defId;
        // The description is shared by the cases, so the outline is set anew before it is cut to
        // the case's vertex count.
        d.zones[0].outline = zonestest::Rect(0, 0, 384, 384);
        d.zones[0].outline.resize(cases[i].vertices);
        zonestest::ZoneTail tail = good;
        tail.coverageOffset = cases[i].offset;
        tail.rect[2] = cases[i].x1;
        const std::vector<uint8_t> body = zonestest::WriteExpanded(d, {tail}, coverage);
        const std::u16string names = mapgen::ZonesDependencyNames(d);
        Zones* zones = ZonesImport(CHUNK_MAP, 0, uint32_t(body.size()), body.data(), names.c_str());
        ASSERT_TRUE(zones) << cases[i].what;
        EXPECT_EQ(zones->set.zones.size(), kept[i]) << cases[i].what;
        ZonesDestroy(zones);
    }
}

// The whole body has to load first, or the failures below would prove nothing. The loops then pass
// each shorter length, down to 0; even a body short of its last byte must fail, since the closing
// part with tag 255 is then incomplete.
TEST(ZonesChunk, EveryCutOfABodyFailsCleanly) {
    mapgen::ZonesDesc d = Meadow();
    const std::vector<uint8_t> stored = mapgen::WriteStoredZones(d);
    std::vector<uint8_t> body;
    zonestest::Expanding expanding;
    Zones* whole = zonestest::Load(d, CHUNK_MAP, &body);
    ASSERT_TRUE(whole);
    ZonesDestroy(whole);
    const std::u16string names = mapgen::ZonesDependencyNames(d);
    for (size_t n = 0; n < body.size(); ++n)
        EXPECT_FALSE(ZonesImport(CHUNK_MAP, 0, uint32_t(n), body.data(), names.c_str()))
            << n << " bytes";
    for (size_t n = 0; n < stored.size(); ++n) {
        TArray<uint8_t> out;
        EXPECT_FALSE(ZonesBloat(CHUNK_MAP, 0, uint32_t(n), stored.data(), &out))
            << n << " stored bytes";
    }
}
