#include "engine/gr/grdevice.h"

// Placeholders until the graphics device arrives: there is no device to ask and no adapter
// query behind them.

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
    (void)device;
    (void)metric;
    return 0;
}

bool GrAdapterQueryCaps(uint32_t interfaceId, uint32_t* caps, uint32_t* videoMemory) {
    (void)interfaceId;
    *caps = 0;
    *videoMemory = 0;
    return false;
}
