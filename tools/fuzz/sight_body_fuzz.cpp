// libFuzzer target for expanded Sight bodies: an import either fails or gives a tree whose
// line and sphere queries answer a fraction inside the segment.
#include "engine/map/sight/sightapi.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const uint32_t guid[4] = {1, 2, 3, 4};
    const float rect[4] = {-6144, -6144, 6144, 6144};
    Sight* sight = SightImport(guid, rect, uint32_t(size), data);
    if (!sight)
        return 0;
    const float lines[3][6] = {{-6000, -6000, -100, 6000, 6000, -100},
                               {0, -6000, -3000, 0, 6000, 500},
                               {100, 100, -50, -100, 120, -60}};
    for (const float* line : lines)
        for (uint32_t kinds : {0u, 8u, 0xFFFFFFFFu})
            for (float radius : {0.0f, 50.0f}) {
                float fraction = 2;
                if (SightQueryLine(sight, line, line + 3, kinds, &fraction, radius) &&
                    !(fraction >= 0 && fraction <= 1))
                    FuzzFail("sight_body_fuzz", "a block outside the segment");
            }
    SightSetPlacementState(sight, 1, 2);
    SightDestroy(sight);
    return 0;
}
