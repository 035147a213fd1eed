// libFuzzer target for VisData bodies: a body is either refused or every chunk's record reads
// within the data area and covers exactly its 256 blocks, only ever raising block tops. The
// first two bytes give the map's width and height in chunks, the rest is the body.
#include "engine/map/mapint.h"
#include "engine/map/mapvis.h"
#include "fuzz_util.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    const float rect[4] = {0, 0, MAP_CHUNK_UNITS * float(data[0] % 40),
                           MAP_CHUNK_UNITS * float(data[1] % 40)};
    MapVisData* v = MapVisDataRead(rect, uint32_t(size - 2), data + 2);
    if (!v)
        return 0;
    for (uint32_t cy = 0; cy <= v->rows; ++cy)
        for (uint32_t cx = 0; cx <= v->columns; ++cx) {
            MapVisBlock blocks[256];
            for (MapVisBlock& b : blocks)
                b = {0, 0};
            MapVisDataApply(v, cx, cy, blocks);
            for (const MapVisBlock& b : blocks)
                if (b.lo > 0)
                    FuzzFail("visdata_fuzz", "a record lowered a block's top");
        }
    MapVisDataDestroy(v);
    return 0;
}
