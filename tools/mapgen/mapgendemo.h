// The demo map: 4 x 4 chunks of hills around a level start with every layer (environment, props,
// sight, zones with ground cover, shore, sound, locations, lights, collision and path data), and
// the files it names (tile, ground-cover and surf textures, zone and prop models), written by the
// content writer into the demo archive and by the map tests into their own.
#pragma once

#include "mapgen.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace mapgen {

constexpr uint32_t DEMO_FILE_COUNT = 10; // ids first .. first + 9

// Where a player is placed on the demo map (world units, plane 0), amid level ground: the
// terrain is exactly level within DEMO_FLAT_RADIUS of it, then blends into the hills.
constexpr float DEMO_START_X = 0, DEMO_START_Y = 0;
constexpr float DEMO_FLAT_RADIUS = 600;

struct DemoFiles {
    uint32_t tiles[2];      // ground tile textures
    uint32_t grass, flower; // ground-cover models (level 0)
    uint32_t grassTexture, flowerTexture;
    uint32_t bush, rock; // zone models with obstacle circles (levels 2 and 3)
    uint32_t hut;        // the props' model
    uint32_t surf;       // the shore's texture
};

// The ids of the demo map's files from first on.
DemoFiles DemoFileIds(uint32_t first);
// The demo map's description, naming the files by their archive ids.
Description DemoMap(const DemoFiles& files);
// Every file the demo map names, id and bytes (models in their stored form).
std::vector<std::pair<uint32_t, Bytes>> DemoMapFiles(const DemoFiles& files);

} // namespace mapgen
