#include "engine/map/maptest.h"

#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnupdate.h"
#include "mapgen.h"
#include "mapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

// Its own namespace, so batch-compiled test files never share helper names.
namespace mapshot_test {

using namespace maptest;

namespace {

constexpr uint32_t GREEN = 0xFF208C20, BLUE = 0xFF2020A0;
constexpr uint32_t SIDE = 256;
constexpr uint32_t CHUNKS = 4;
constexpr float ALTITUDE = 12000;

// Tile 1 on the chunks where exactly one of the column and the row is a middle one: a
// pattern that mirrors onto itself, whichever way the camera's axes turn the picture.
bool MiddleTile(uint32_t cx, uint32_t cy) {
    return (cx == 1 || cx == 2) != (cy == 1 || cy == 2);
}

class MapShot : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        setenv("HV_HEADLESS", "1", 1);
    }
    // A flat 4 x 4-chunk map whose two tile textures have the given colours.
    void WriteMap(uint32_t tile0, uint32_t tile1, bool withTiles = true) {
        mapgen::Description desc;
        desc.chunksX = desc.chunksY = CHUNKS;
        desc.tileTypes = {0, 1};
        desc.tileProps = {0, 0};
        desc.tileTextureIds = {0x7101, 0x7102};
        // The haze starts beyond the ground, so the tiles show their own colours from up here;
        // the water, at the ground's level, is hidden.
        mapgen::EnvLook clear;
        clear.hazeNear = 50000;
        clear.hazeFar = 60000;
        clear.waterColor1[3] = clear.waterColor2[3] = 0; // no water over the flat ground
        desc.environments = {clear};
        for (uint32_t cy = 0; cy < CHUNKS; ++cy)
            for (uint32_t cx = 0; cx < CHUNKS; ++cx)
                if (MiddleTile(cx, cy))
                    desc.tileRegions.push_back(
                        {32 * cx, 32 * cy, 32 * cx + 33, 32 * cy + 33, uint8_t(1)});
        mapgen::Output out;
        ASSERT_TRUE(mapgen::Build(desc, &out));
        WriteStream(0x6101, 0, out.container);
        if (withTiles) {
            WriteStream(0x7101, 0, mapgen::TileTexture(tile0));
            WriteStream(0x7102, 0, mapgen::TileTexture(tile1));
        }
    }
    MapshotResult Render() {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(0x6101, name);
        MapshotCamera camera;
        camera.eye[2] = -ALTITUDE;
        camera.target[2] = 0;
        camera.target[1] = 0;
        MapshotResult result;
        std::string error;
        EXPECT_TRUE(MapshotRender(name, camera, SIDE, SIDE, &result, &error)) << error;
        return result;
    }
};

// Every chunk square's centre pixel against its tile's colour; "" when all match.
std::string Check(const MapshotResult& shot) {
    if (shot.pixels.size() != size_t(SIDE) * SIDE)
        return "no picture";
    const double perUnit = (SIDE / 2.0) / (ALTITUDE * std::tan(0.5));
    std::string wrong;
    for (uint32_t cy = 0; cy < CHUNKS; ++cy)
        for (uint32_t cx = 0; cx < CHUNKS; ++cx) {
            double dx = (double(cx) - 1.5) * 3072, dy = (double(cy) - 1.5) * 3072;
            uint32_t px = uint32_t(std::lround(SIDE / 2.0 + dx * perUnit));
            uint32_t py = uint32_t(std::lround(SIDE / 2.0 + dy * perUnit));
            uint32_t pixel = shot.pixels[size_t(py) * SIDE + px];
            uint32_t want = MiddleTile(cx, cy) ? BLUE : GREEN;
            if (!PixelNear(pixel, want, 40)) { // the light map darkens flat ground a little
                char line[96];
                std::snprintf(line, sizeof line, "chunk %u,%u: pixel %08X, tile %08X; ", cx, cy,
                              pixel, want);
                wrong += line;
            }
        }
    return wrong;
}

// A texture task whose install is skipped: after each texture step the material it handed
// over is withdrawn before the generation installs it, so no chunk ever gets its textures.
void WithdrawMaterials(uint32_t kind, uint64_t) {
    Map* map = MapGetCurrent();
    if (kind != TASK_TEXTURE || !map || !map->terrain)
        return;
    TerrainObject* terrain = map->terrain;
    for (uint32_t y = 0; y < terrain->chunks.y; ++y)
        for (uint32_t x = 0; x < terrain->chunks.x; ++x)
            if (TerrainChunk* chunk = terrain->chunkMgr.Get(x, y))
                ChunkMgr::SetPendingMaterial(chunk, nullptr);
}

struct SkippedTextureInstall {
    SkippedTextureInstall() { TerrainSetStepObserver(WithdrawMaterials); }
    ~SkippedTextureInstall() { TerrainSetStepObserver(nullptr); }
};

} // namespace

TEST_F(MapShot, EachChunkSquareShowsItsTileAndTwoRendersAgree) {
    WriteMap(GREEN, BLUE);
    MapshotResult first = Render();
    if (const char* dump = std::getenv("HV_MAPSHOT_DUMP"))
        MapshotWritePng(dump, first);
    EXPECT_EQ(Check(first), "");
    EXPECT_EQ(first.models.size(), CHUNKS * CHUNKS) << "every chunk drawn";
    MapshotResult second = Render();
    if (const char* dump = std::getenv("HV_MAPSHOT_DUMP2"))
        MapshotWritePng(dump, second);
    EXPECT_EQ(second.models.size(), first.models.size());
    size_t differ = 0, at = 0;
    for (size_t i = 0; i < first.pixels.size() && i < second.pixels.size(); ++i)
        if (first.pixels[i] != second.pixels[i] && !differ++)
            at = i;
    EXPECT_EQ(differ, 0u) << "two renders are byte-identical; first difference at pixel " << at
                          << " of " << first.pixels.size() << ": " << std::hex
                          << (at < first.pixels.size() ? first.pixels[at] : 0) << " vs "
                          << (at < second.pixels.size() ? second.pixels[at] : 0);
    EXPECT_EQ(first.frames, second.frames);
}

TEST_F(MapShot, TheCheckCatchesSwappedAndMissingTiles) {
    WriteMap(BLUE, GREEN);
    EXPECT_NE(Check(Render()), "") << "swapped tiles";
    WriteMap(GREEN, BLUE, false);
    EXPECT_NE(Check(Render()), "") << "tile files missing: the white substitute";
}

TEST_F(MapShot, TheCheckCatchesASkippedTextureInstall) {
    WriteMap(GREEN, BLUE);
    MapshotResult shot;
    {
        SkippedTextureInstall skip;
        shot = Render();
    }
    EXPECT_NE(Check(shot), "") << "chunks without their textures";
    EXPECT_EQ(Check(Render()), "") << "the same map with its installs passes";
}

} // namespace mapshot_test
