// Locations layer: two lists of points with a heading that the map keeps for the game. The
// stored body packs each point into 11 bytes; the expansion widens it to the 16-byte
// MapLocation the load copies unchanged. Bodies are outside data: every count and point is
// checked against the body's end, and a failure frees whatever was built.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

constexpr uint32_t LOCATIONS_MAGIC = 0x090923F8;
constexpr uint32_t LOCATIONS_HEADER_BYTES = 8;
constexpr uint32_t LOCATIONS_LISTS = 2; // record tags 0 and 1
constexpr uint32_t LOCATIONS_TAG_END = 255;
constexpr uint32_t LOCATIONS_STRIPPED_POINT = 11; // f32 x, f32 y, u8 angle code, u16 value code
constexpr uint32_t LOCATIONS_POINT = 16;          // f32 x, y, angle, value

struct MapLocation {
    float x, y;
    float angle; // radians
    float value;
};

struct MapLocations {
    TArray<MapLocation> lists[LOCATIONS_LISTS];
};

// clang-format off
MapLocations* LocationsCreate();                         // two empty lists
void     LocationsDestroy(MapLocations* locations);       // must not be null
MapLocations* LocationsLoad(uint32_t bytes, const uint8_t* data); // expanded body; null: broken
// Appends the expanded form of a stored body; false: broken (dest keeps what was appended).
bool     LocationsExpand(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* dest);
uint32_t LocationsGetCount(const MapLocations* locations, uint32_t list); // 0 for list >= 2
const MapLocation* LocationsGetPoint(const MapLocations* locations, uint32_t list, uint32_t index); // null past the end
// clang-format on
