// libFuzzer target for Occluders chunk bodies: an import either fails or gives occluders of
// four points each, gathered near a camera.
#include "engine/map/occluders/occapi.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    Occluders* occluders = OccludersImport(uint32_t(size), data, u"a.mdl\0\0");
    if (!occluders)
        return 0;
    const float eyes[2][3] = {{0, 0, -100}, {3000, -3000, -500}};
    for (const float* eye : eyes) {
        TArray<float> points;
        const uint32_t count = OccludersGatherPolys(occluders, eye, &points);
        if (points.Count() != count * 12)
            FuzzFail("occluders_body_fuzz", "an occluder gathered without four points");
    }
    OccludersDestroy(occluders);
    return 0;
}
