// The graphics device's mode, as start-up's activation handler asks for it. The graphics
// device is not built yet: until it is, no device exists and the answer is always "none".
#pragma once

#include <cstdint>

#include "engine/gr/grdevice.h"

constexpr uint32_t GR_DEVICE_MODE_NONE = 3; // no device exists

uint32_t GrDeviceGetMode(HGrDevice device); // 0-2, GR_DEVICE_MODE_NONE without a device
