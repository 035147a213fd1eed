// The demo map's ground seen from straight above, drawn from what the map builder makes of it:
// each tile's colour shaded by the slopes of the hills (lit from the north-west), the lake where
// the ground dips below its water, the meadow and the scree zones and the huts. The compass shows
// it under the player, the map window shows it (both as the road's mission's whole-map image;
// the compass's fallback picture is the same), and the road's world map shows it where the
// road's mission lies. The compass's bezel is
// here too: a ring and a turning rose with a clear middle, and a neutral glass, so that the
// minimap shows through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file/fileapi.h"

// The demo map's cells (map pixels of 96 world units) a side: its 12288 units.
constexpr uint32_t CONTENT_GROUND_CELLS = 128;
// The road's mission, whose map the game peer loads as the demo map: its whole-map image is the
// ground, and its world map shows the ground centred on the mission's map position.
constexpr unsigned CONTENT_GROUND_MISSION = 1;
constexpr uint32_t CONTENT_COMPASS_FALLBACK = 9153;
// The bezel's layers: the ring and the glass stand still, the rose turns with the camera.
constexpr uint32_t CONTENT_COMPASS_RING = 143016;
constexpr uint32_t CONTENT_COMPASS_ROSE = 143015;
constexpr uint32_t CONTENT_COMPASS_GLASS = 143017;
constexpr uint32_t CONTENT_COMPASS_BEZEL_SIDE = 256;
constexpr uint32_t CONTENT_COMPASS_NORTH = 0xFFE04030; // ARGB of the rose's north mark

// clang-format off
// ARGB of the ground at a cell position (x east, y south from the map's north-west corner, in
// cells); 0 outside the map.
uint32_t ContentGroundAt(float cellX, float cellY);
// The blocks of a DXT1 (opaque) or DXT3 picture of ARGB pixels, rows from the top; the sides
// are multiples of 4.
std::vector<uint8_t> ContentDxtBlocks(const std::vector<uint32_t>& pixels, uint32_t width,
                                      uint32_t height, unsigned format);
// One level of an image as a file of the archive: ARGB8888 as a TGA file, other formats as DDS.
bool ContentWriteImage(HArchive archive, uint32_t id, const uint8_t* const* levels,
                       unsigned format, uint32_t width, uint32_t height);
// ARGB pixels of a bezel layer, rows from the top.
std::vector<uint32_t> ContentCompassBezelPixels(uint32_t fileId);
// The picture of the ground (the compass's fallback and the road's mission's whole-map image)
// and the compass bezel's three layers.
bool ContentWriteCompass(HArchive archive, std::string* error);
// clang-format on
