// libFuzzer target for Shore bodies with their name list: an imported layer's chains build
// their strips over the cells they touch.
#include "engine/map/shore/shoreint.h"
#include "env_fuzz.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const EnvFuzzInput in = EnvFuzzSplit(data, size);
    const float rect[4] = {-6144, -6144, 6144, 6144};
    Shore* shore =
        ShoreImport(rect, uint32_t(in.bytes), in.bytes ? in.body : nullptr, in.names.c_str());
    if (!shore)
        return 0;
    for (ShoreChain* chain : shore->chains) {
        chain->texWidth = chain->texHeight = 128;
        for (int32_t j = -2; j < 2; ++j) {
            for (int32_t i = -2; i < 2; ++i) {
                const float cell[4] = {3072.0f * i, 3072.0f * j, 3072.0f * (i + 1),
                                       3072.0f * (j + 1)};
                TArray<ShoreVertex> vertices;
                TArray<uint16_t> indices;
                ShoreStripGeometry(*chain, cell, &vertices, &indices);
                for (uint16_t index : indices)
                    if (index >= vertices.Count())
                        FuzzFail("shore_fuzz", "an index past the vertices");
            }
        }
    }
    ShoreDestroy(shore);
    return 0;
}
