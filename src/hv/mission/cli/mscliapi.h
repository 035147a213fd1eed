// The mission client. Only the named configuration values that other modules read are
// here so far, and the client is not built yet: no server has sent a value, so every name
// reads as its default.
#pragma once

#include <cstdint>

uint32_t MissionCliGetConfigInt(const char* name, uint32_t defaultValue); // the default until set
