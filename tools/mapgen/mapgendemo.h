// The demo map: 4 x 4 chunks of hills around a level start with every layer (environment, water,
// props, sight, zones with ground cover, shore, sound, locations, lights, collision and path data),
// and the files it names (tile, ground-cover and surf textures, zone and prop models), written by
// the content writer into the demo archive and by the map tests into their own.
#pragma once

#include "mapgen.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace mapgen {

constexpr uint32_t DEMO_FILE_COUNT = 14; // ids first .. first + 13

// Where a player is placed on the demo map (world units, plane 0), amid level ground: the
// terrain is exactly level within DEMO_FLAT_RADIUS of it, then blends into the hills.
constexpr float DEMO_START_X = 0, DEMO_START_Y = 0;
constexpr float DEMO_FLAT_RADIUS = 600;
// A lake in a dip north-east of the start: its floor lies below the water, which lies below
// all the ground around (altitudes, up positive).
constexpr float DEMO_LAKE_X = 3600, DEMO_LAKE_Y = 3600;
constexpr float DEMO_LAKE_RADIUS = 700;
constexpr float DEMO_LAKE_FLOOR = -300, DEMO_WATER_LEVEL = -100;

struct DemoFiles {
    uint32_t tiles[2];      // ground tile textures
    uint32_t grass, flower; // ground-cover models (level 0)
    uint32_t grassTexture, flowerTexture;
    uint32_t bush, rock; // zone models with obstacle circles (levels 2 and 3)
    uint32_t hut;        // the props' model
    uint32_t surf;       // the shore's texture
    uint32_t sky;        // the sky dome's ramp, which the lake mirrors
    uint32_t bushTexture, rockTexture, hutTexture; // the solid models' colours
};

// The ground tiles' colours (0xAARRGGBB), by tile texture, and the huts' half width (world
// units): pictures of the map's ground draw them as the map does.
constexpr uint32_t DEMO_TILE_COLORS[2] = {0xFF4A7A2C, 0xFF8C7A5A};
constexpr float DEMO_HUT_HALF = 150;
// The solid models' colours (0xAARRGGBB): bush, rock and hut.
constexpr uint32_t DEMO_SOLID_COLORS[3] = {0xFF2F6B24, 0xFF8A8A84, 0xFF8B5A2B};

// The sky's colour (0xAARRGGBB): a named ramp, since a sky without one is the transparent
// placeholder and draws (and reflects) black.
constexpr uint32_t DEMO_SKY_COLOR = 0xFF5E8CC8;

// The ids of the demo map's files from first on.
DemoFiles DemoFileIds(uint32_t first);
// The demo map's description, naming the files by their archive ids.
Description DemoMap(const DemoFiles& files);
// Every file the demo map names, id and bytes (models in their stored form).
std::vector<std::pair<uint32_t, Bytes>> DemoMapFiles(const DemoFiles& files);

} // namespace mapgen
