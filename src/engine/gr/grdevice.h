// Graphics device queries that run before and beside the device. Only the entries the
// preferences need are declared so far, and the graphics device is not built yet: until it
// is, no device exists and the adapter query fails.
#pragma once

#include <cstdint>

struct HandleRec;
using HGrDevice = HandleRec*; // kind "HGrDevice"; null means the current device

// Metric of the device's current mode; 0 when not valid (always, while no device exists).
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
// Capability bits and video memory of the default adapter; outputs zeroed first; false on failure.
bool GrAdapterQueryCaps(uint32_t interfaceId, uint32_t* caps, uint32_t* videoMemory);
