#include "engine/gr/grdevicemode.h"

uint32_t GrDeviceGetMode(HGrDevice device) {
    (void)device;
    return GR_DEVICE_MODE_NONE;
}
