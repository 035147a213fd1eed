// The map in cinematic mode: terrain updates, props, zones and map sounds follow a
// cut-scene while it plays. Not built yet: the map stays as it is and says so once.
#pragma once

#include <cstdint>

// clang-format off
void     MapCinematicBegin();                  // nothing without a map
void     MapCinematicEnd();                    // the terrain setting back to 1
void     MapSetTerrainSetting(uint32_t value); // the current map's terrain update setting
// clang-format on
