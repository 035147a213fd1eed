// Bridge to the outside path-finding library. Not built yet: a map's bridge keeps the
// library's data as it came and never counts as loaded, so every query goes to the terrain.
#pragma once

#include <cstdint>

struct PathEngine;

// clang-format off
PathEngine* PathEngineCreate();                                       // an empty bridge
PathEngine* PathEngineCreateFromData(uint32_t bytes, const uint8_t* data); // keeps the bytes
void        PathEngineDestroy(PathEngine* bridge);                    // null ignored
bool        PathEngineIsLoaded(const PathEngine* bridge);             // false: no library here
uint32_t    PathEngineGetDataSize(const PathEngine* bridge);          // bytes kept
// The library's surface under position {x, y, plane}; false with z 0: no library here.
bool        PathEngineQueryAltitude(const PathEngine* bridge, const float position[2],
                                    uint32_t plane, float* z);
// clang-format on
