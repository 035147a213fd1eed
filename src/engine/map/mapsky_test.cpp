// The headless picture of a map with an environment and water: a camera at the horizon sees
// the haze as the clear colour, the cloud layer overhead, the sky ramp just above the horizon
// and the water below it. The ground lies far below the water: near the water the software
// depth buffer cannot part them.
#include "engine/map/maptest.h"

#include "mapgen.h"
#include "mapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace maptest;

namespace mapsky {

constexpr uint32_t SIDE = 256;
constexpr uint32_t MAP_ID = 0x6201;
constexpr uint32_t RAMP = 0x7201, CLOUD = 0x7202, PATTERN = 0x7203;
constexpr uint32_t SKY_COLOR = 0xFF3070D0, WATER_COLOR = 0xFF1E6040, CLOUD_COLOR = 0xFFFFFFFF;
constexpr uint32_t GROUND_COLOR = 0xFF202020;
constexpr uint8_t HAZE[3] = {60, 90, 120}; // blue, green, red
constexpr float ALTITUDE = 400;
// Rows of the picture: the clouds high up, the ramp just above the horizon (past the cloud
// disc's rim), water below it.
constexpr uint32_t CLOUD_ROW = 24, SKY_ROW = 118, WATER_ROW = 200;

struct Look {
    bool sky = true, water = true, clouds = true;
};

class MapSky : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        setenv("HV_HEADLESS", "1", 1);
    }
    void WriteMap(const Look& look) {
        mapgen::Description desc;
        desc.chunksX = desc.chunksY = 4;
        desc.tileTextureIds = {0x7101};
        desc.height = 3000; // the ground far below the water
        mapgen::EnvLook env;
        for (int i = 0; i < 3; ++i)
            env.hazeColor[i] = HAZE[i];
        env.hazeNear = 50000;
        env.hazeFar = 60000;
        env.rampTexture = look.sky ? RAMP : 0;
        env.cloudTexture = look.clouds ? CLOUD : 0;
        env.cloudHeight = 3000;
        env.cloudOpacity = 255;
        env.waterLevel = 200;
        env.waterTexture1 = PATTERN;
        // The absorption and pattern colours are the water's and the pattern is opaque white, so
        // the water shows its colour whichever layer wins (the pattern takes the pattern colour).
        const uint8_t water[4] = {uint8_t(WATER_COLOR), uint8_t(WATER_COLOR >> 8),
                                  uint8_t(WATER_COLOR >> 16), uint8_t(look.water ? 255 : 0)};
        for (int i = 0; i < 4; ++i)
            env.waterColor1[i] = env.waterColor2[i] = water[i];
        desc.environments = {env};
        desc.water = true;
        mapgen::Output out;
        ASSERT_TRUE(mapgen::Build(desc, &out));
        WriteStream(MAP_ID, 0, out.container);
        WriteStream(0x7101, 0, mapgen::TileTexture(GROUND_COLOR));
        WriteStream(RAMP, 0, mapgen::TileTexture(SKY_COLOR));
        WriteStream(CLOUD, 0, mapgen::TileTexture(CLOUD_COLOR));
        WriteStream(PATTERN, 0, mapgen::TileTexture(0xFFFFFFFF));
    }
    MapshotResult Render() {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(MAP_ID, name);
        MapshotResult result;
        std::string error;
        EXPECT_TRUE(
            MapshotRender(name, MapshotHorizonCamera(ALTITUDE), SIDE, SIDE, &result, &error))
            << error;
        return result;
    }
};

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// "" when the picture shows the haze, sky, clouds and water where they belong.
std::string Check(const MapshotResult& shot) {
    if (shot.pixels.size() != size_t(SIDE) * SIDE)
        return "no picture";
    const uint32_t haze = 0xFF000000 | uint32_t(HAZE[2]) << 16 | uint32_t(HAZE[1]) << 8 | HAZE[0];
    std::string wrong;
    if (shot.clearColor != haze)
        wrong += "clear colour " + Hex(shot.clearColor) + " is not the haze; ";
    const uint32_t x = SIDE / 2;
    const uint32_t sky = shot.pixels[size_t(SKY_ROW) * SIDE + x];
    const uint32_t cloud = shot.pixels[size_t(CLOUD_ROW) * SIDE + x];
    const uint32_t water = shot.pixels[size_t(WATER_ROW) * SIDE + x];
    if (!PixelNear(sky, SKY_COLOR, 24))
        wrong += "sky " + Hex(sky) + " is not the ramp's; ";
    // The disc fades towards its rim, so overhead the cloud is a little short of full white.
    if (!PixelNear(cloud, CLOUD_COLOR, 24))
        wrong += "overhead " + Hex(cloud) + " is not the cloud's; ";
    if (!PixelNear(water, WATER_COLOR, 24))
        wrong += "below the horizon " + Hex(water) + " is not the water's; ";
    return wrong;
}

TEST_F(MapSky, HorizonShowsHazeSkyAndWaterAndTwoRendersAgree) {
    WriteMap({});
    MapshotResult first = Render();
    if (const char* dump = std::getenv("HV_MAPSKY_DUMP"))
        MapshotWritePng(dump, first);
    EXPECT_EQ(Check(first), "");
    MapshotResult second = Render();
    EXPECT_TRUE(first.pixels == second.pixels) << "two renders are byte-identical";
}

TEST_F(MapSky, TheCheckCatchesALeftOutLayer) {
    struct Case {
        Look look;
        const char* what;
    } cases[] = {{{false, true, true}, "sky"},
                 {{true, false, true}, "water"},
                 {{true, true, false}, "clouds"}};
    for (const Case& c : cases) {
        WriteMap(c.look);
        EXPECT_NE(Check(Render()), "") << c.what << " left out";
    }
}

} // namespace mapsky
