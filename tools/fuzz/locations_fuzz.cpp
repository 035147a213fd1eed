// libFuzzer target for Locations bodies: the input is read as a stored body (expanded, and the
// expansion loaded back) and as an expanded body; every list read stays within the body.
#include "engine/map/locations/locapi.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    TArray<uint8_t> expanded;
    if (LocationsExpand(uint32_t(size), data, &expanded)) {
        MapLocations* loaded = LocationsLoad(expanded.Count(), expanded.Ptr());
        if (!loaded)
            FuzzFail("locations_fuzz", "an expanded body did not load");
        LocationsDestroy(loaded);
    }
    if (MapLocations* direct = LocationsLoad(uint32_t(size), data)) {
        for (uint32_t list = 0; list < 3; ++list)
            for (uint32_t i = 0; i <= LocationsGetCount(direct, list); ++i)
                LocationsGetPoint(direct, list, i);
        LocationsDestroy(direct);
    }
    return 0;
}
