// libFuzzer target for Light bodies: a read either adds every record's light or none.
#include "engine/map/mapint.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    MapLight* light = MapLightCreate();
    const bool read = MapLightRead(light, uint32_t(size), data);
    if (!read && light->records.Count())
        FuzzFail("light_fuzz", "a refused body added lights");
    if (light->records.Count() != light->handles.Count())
        FuzzFail("light_fuzz", "records and handles differ");
    MapLightDestroy(light);
    return 0;
}
