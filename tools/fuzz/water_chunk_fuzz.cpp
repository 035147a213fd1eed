// libFuzzer target for Water chunk bodies with their names: the read never fails, keeps at
// most 32 noise frames and answers a quality of 0 or 1.
#include "engine/map/water/waterint.h"
#include "env_fuzz.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const EnvFuzzInput in = EnvFuzzSplit(data, size);
    MapWater* water = MapWaterRead(uint32_t(in.bytes), in.body, in.names.c_str());
    if (!water)
        FuzzFail("water_chunk_fuzz", "the read failed");
    if (water->reflectQuality > 1 || water->noiseCount > WATER_NOISE_FRAMES)
        FuzzFail("water_chunk_fuzz", "a quality or frame count out of range");
    MapWaterDestroy(water);
    return 0;
}
