// libFuzzer target for height streams: the first byte picks the dims (1 to 4 chunks on each
// axis), the rest is the stream. Decoding appends exactly the terrain's floats or fails, and
// never moves the cursor past the end.
#include "engine/map/terrain/trncodec.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1u << 20))
        return 0;
    TrnDims dims = {32u * (1u + (data[0] & 3u)), 32u * (1u + ((data[0] >> 2) & 3u))};
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TArray<uint8_t> out;
    bool ok = TrnHeightDecode(dims, &cursor, end, &out);
    if (cursor > end)
        FuzzFail("height_stream_fuzz", "the cursor passed the end");
    if (out.Count() != dims.x * dims.y * 4)
        FuzzFail("height_stream_fuzz", "the output is not one float per sample");
    (void)ok;
    return 0;
}
