/*
 * Builds maps with the generator, stores them as stream 0 of a file in a fresh archive, loads them
 * with MapCreate and compares the result with the builder's own output. The first load of a built
 * map fails, expands it into stream 1 and then loads that; a later load reads the expanded stream
 * directly. Broken builds must still leave a usable current map, the default one. A text profile
 * has to give the same kind of loadable map as a description filled in by code.
 */
#include "engine/map/mapint.h"
#include "engine/map/maptest.h"

#include "base/rtl/logtest.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/terrain/trnapi.h"
#include "mapgen.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

class MapRoundTrip : public ArchiveTest {
protected:
    void SetUp() override {
        ImgStartup(); // cube samples convert through the image converters
        ArchiveTest::SetUp();
    }
    // The map is destroyed before the base closes the archive it was loaded from.
    void TearDown() override {
        MapDestroyCurrent();
        ArchiveTest::TearDown();
    }
    // Stream 0 takes the map as received; the expansion writes its result to stream 1 of the same
    // id.
    void Put(uint32_t id, const mapgen::Output& map) { WriteStream(id, 0, map.container); }
};

// The three uneven settings matter to the checks: 2 x 3 chunks would show swapped axes, the start
// carries id 5, and the cube needs the image converters started in SetUp.
mapgen::Description Hills() {
    mapgen::Description desc;
    desc.chunksX = 2;
    desc.chunksY = 3;
    desc.terrain = mapgen::TerrainKind::Hills;
    desc.seed = 11;
    desc.starts[0] = {{100, -200, 127, 5}};
    desc.cubes = {{0, 0, -100, 1, 0xFF336699}};
    desc.tileTextureIds = {0x7001, 0x7002};
    return desc;
}

} // namespace

TEST_F(MapRoundTrip, ABuiltMapLoadsWithTheBuildersHeightsAndReloadsWithoutExpanding) {
    mapgen::Description desc = Hills();
    mapgen::Output built;
    ASSERT_TRUE(mapgen::Build(desc, &built));
    const uint32_t id = 0x6001;
    Put(id, built);
    // The textures must be in the archive before MapCreate, because the load converts them and the
    // log check expects one line for each.
    for (uint32_t tile : desc.tileTextureIds)
        WriteStream(tile, 0, mapgen::TileTexture(0xFF4A7A2C + tile));
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    // Opened before the load so that the queue catches its messages; each drain also empties it
    // for the next check.
    LogQueue* log = LogQueueOpen(0);
    ASSERT_TRUE(MapCreate(name, nullptr, 0));
    // The expansion makes no textures; the load converts each tile texture once, in place.
    EXPECT_EQ(LogTestDrain(log),
              (std::vector<std::string>{
                  "Map file '0x006001' failed to load.  Attempting to re-bloat.",
                  "Bloating terrain texture: '0x007001'", "Bloating terrain texture: '0x007002'"}));
    Map* map = MapGetCurrent();
    ASSERT_TRUE(map->terrain);
    TrnDims dims;
    TArray<float> heights;
    TerrainCopyHeights(map->terrain, &dims, &heights);
    // Chunks are 32 samples wide here, so 2 x 3 chunks give 64 x 96.
    ASSERT_EQ(dims.x, 64u);
    ASSERT_EQ(dims.y, 96u);
    // The comparison is exact, so built.heights must hold the heights as they come back from the
    // codec, in the terrain's own sample order.
    for (uint32_t i = 0; i < heights.Count(); ++i)
        ASSERT_EQ(heights[i], built.heights[i]) << i;
    EXPECT_EQ(MapMissionGetStart(&map->mission, 0, 0)->id, 5u);
    float rect[4];
    MapGetRect(rect);
    EXPECT_EQ(rect[2] - rect[0], 64 * 96.0f);

    ASSERT_TRUE(MapCreate(name, nullptr, 0));
    EXPECT_TRUE(LogTestDrain(log).empty()) << "the second load reads the expanded stream";

    // Expanding a received map beside the current one leaves it as it is.
    mapgen::Description other = Hills();
    other.seed = 12;
    mapgen::Output second;
    ASSERT_TRUE(mapgen::Build(other, &second));
    Map* current = MapGetCurrent();
    // Takes the container from memory; nothing was stored under 0x6002 beforehand.
    ASSERT_TRUE(MapRebloatFromData(0x6002, uint32_t(second.container.size()),
                                   second.container.data(), nullptr, nullptr, 0));
    EXPECT_EQ(MapGetCurrent(), current);
    TerrainCopyHeights(current->terrain, &dims, &heights);
    // The current terrain must still have the hills of seed 11, not those of seed 12.
    EXPECT_EQ(heights[100], built.heights[100]);
    LogQueueClose(log);
}

TEST_F(MapRoundTrip, BrokenBuildsFailTheLoadAndFallBackToTheDefaultMap) {
    struct Case {
        const char* name;
        mapgen::Defect defect;
        bool expands; // the Header is copied through unread
    } cases[] = {
        {"header version", mapgen::Defect::HeaderVersion, true},
        {"no header", mapgen::Defect::NoHeader, false},
        {"parameters magic", mapgen::Defect::ParamsMagic, false},
        {"terrain dims", mapgen::Defect::TerrainDims, false},
        {"shadow overrun", mapgen::Defect::ShadowOverrun, false},
    };
    // Each case gets its own id, so an expanded stream left by one case cannot be taken for the
    // next one's.
    uint32_t id = 0x6100;
    for (const Case& c : cases) {
        mapgen::Description desc;
        desc.defect = c.defect;
        mapgen::Output built;
        ASSERT_TRUE(mapgen::Build(desc, &built));
        Put(++id, built);
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(id, name);
        // A broken map is no failure to the caller: MapCreate still returns true, with the default
        // map as the current one.
        ASSERT_TRUE(MapCreate(name, nullptr, 0)) << c.name;
        float rect[4];
        MapGetRect(rect);
        EXPECT_EQ(rect[0], -3072.0f) << c.name << ": the default map";
        // Stream 1 tells the two kinds of failure apart. A wrong header version passes the
        // expansion and fails only in the load, so the stream exists; the other defects stop the
        // expansion and leave none.
        EXPECT_EQ(ReadStream(id, 1).empty(), !c.expands) << c.name;
    }
}

TEST_F(MapRoundTrip, AProfileDescriptionBuildsTheMapItDescribes) {
    const std::string profile = "# two by one chunks on a ramp\n"
                                "chunks = 2 1\n"
                                "level = 2\n"
                                "terrain = ramp\n"
                                "slope = 2\n"
                                "start0 = 100 200 -127 9\n"
                                "tileRegion = 0 0 8 8 1\n"
                                "tileTypes = 0 1\n"
                                "tileProps = 0 5\n";
    mapgen::Description desc;
    std::string error;
    ASSERT_TRUE(mapgen::ParseProfile(profile, &desc, &error)) << error;
    mapgen::Output built;
    ASSERT_TRUE(mapgen::Build(desc, &built));
    Put(0x6201, built);
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(0x6201, name);
    ASSERT_TRUE(MapCreate(name, nullptr, 0));
    Map* map = MapGetCurrent();
    // The profile's level is kept in the top byte of the flags.
    EXPECT_EQ(map->params.flags >> 24, 2u);
    // Angles are given in steps of 1/127 of a half turn, so -127 becomes -pi.
    EXPECT_EQ(MapMissionGetStart(&map->mission, 0, 0)->angle, -3.1415927f);
    TrnDims dims;
    TArray<float> heights;
    TerrainCopyHeights(map->terrain, &dims, &heights);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(heights[10], built.heights[10]);
    // Tile 3,3 lies in the region 0 0 8 8 of type 1, and entry 1 of tileProps is 5.
    EXPECT_EQ(TerrainGetTileProp(map->terrain, 3, 3), 5u);
    // A map without chunks and an unknown defect name are refused while parsing, before anything
    // is built.
    EXPECT_FALSE(mapgen::ParseProfile("chunks = 0 1\n", &desc, &error));
    EXPECT_FALSE(mapgen::ParseProfile("defect = sideways\n", &desc, &error));
}
