#include "hv/mission/cli/mscliapi.h"

uint32_t MissionCliGetConfigInt(const char* name, uint32_t defaultValue) {
    (void)name;
    // No configuration message has arrived.
    return defaultValue;
}
