// libFuzzer target for shadow run bytes: decoding 272 rows writes only inside each row's 34
// bytes; a map that decodes compresses back to bytes that decode to the same map.
#include "engine/map/terrain/trncodec.h"
#include "fuzz_util.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    std::vector<uint8_t> map(TRN_SHADOW_BYTES);
    if (!TrnShadowDecompress(uint32_t(size), data, map.data(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE,
                             TRN_SHADOW_SIZE))
        return 0;
    std::vector<uint8_t> runs(TRN_SHADOW_SIZE * (TRN_SHADOW_SIZE + 1));
    uint32_t count = 0;
    if (!TrnShadowCompress(map.data(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE,
                           uint32_t(runs.size()), runs.data(), &count))
        FuzzFail("shadow_fuzz", "compression ran out of a worst-case capacity");
    std::vector<uint8_t> back(TRN_SHADOW_BYTES);
    if (!TrnShadowDecompress(count, runs.data(), back.data(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE,
                             TRN_SHADOW_SIZE) ||
        back != map)
        FuzzFail("shadow_fuzz", "a compressed map does not decode to itself");
    return 0;
}
