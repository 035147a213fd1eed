// libFuzzer target for the stored preference blocks the login and game services send back,
// older versions upgraded first. Input byte 0 chooses the block (bit 0: character, else
// account); the rest is the block. Whatever a block sets, the block built from the result
// must load into a fresh state and build to the same bytes again.
#include "hv/pref/prefint.h"

#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr char TARGET[] = "pref_block_fuzz";

std::vector<uint8_t> Build(unsigned location) {
    TArray<uint8_t> block;
    PrefDataBuild(location, &block);
    return std::vector<uint8_t>(block.Ptr(), block.Ptr() + block.Count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const unsigned location = (input[0] & 1) ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
    // An exact-size copy, so the sanitizers see any read past the end.
    const std::vector<uint8_t> block(input + 1, input + size);
    PrefStateReset();
    PrefDataLoad(location, uint32_t(block.size()), block.empty() ? nullptr : block.data());
    const std::vector<uint8_t> built = Build(location);
    PrefStateReset();
    PrefDataLoad(location, uint32_t(built.size()), built.data());
    if (Build(location) != built)
        FuzzFail(TARGET, "a built block does not load back to itself");
    return 0;
}
