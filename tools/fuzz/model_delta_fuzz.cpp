// libFuzzer target for the key codes of stored models: the first byte picks the decoder and a
// count, the rest is the code stream. A decoder never reads past the end, and the times it
// accepts never decrease.
#include <cstdint>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/model/mdldelta.h"
#include "fuzz_util.h"

namespace {
constexpr char TARGET[] = "model_delta_fuzz";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint32_t mode = data[0] & 3, count = data[0] >> 2;
    std::vector<uint8_t> codes(data + 1, data + size); // exact size: ASan sees an overread
    const uint8_t* cursor = codes.data();
    const uint8_t* end = codes.data() + codes.size();
    std::vector<uint8_t> out(size_t(count) * 20 + 1);
    uint8_t* write = out.data();
    if (mode == 0) {
        uint16_t word = 0;
        while (cursor < end && ExpandSignedDeltaVLEToWord(&cursor, end, &word, word)) {
        }
    } else if (mode == 1) {
        if (ExpandUnsignedDeltaDeltaVLEToDword(&write, &cursor, end, count)) {
            for (uint32_t i = 1; i < count; ++i)
                if (LoadU32(out.data() + 4 * i) < LoadU32(out.data() + 4 * (i - 1)))
                    FuzzFail(TARGET, "accepted key times decrease");
            if (write != out.data() + 4 * count)
                FuzzFail(TARGET, "the write cursor is not past the times");
        }
    } else {
        if (ExpandEulerDeltaVLEToQuat(&write, &cursor, end, count) &&
            write != out.data() + 20 * count)
            FuzzFail(TARGET, "the write cursor is not past the keys");
    }
    if (cursor > end)
        FuzzFail(TARGET, "the read cursor passed the end");
    return 0;
}
