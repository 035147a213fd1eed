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
    // Blocks arrive over the defaults of the windows and stores, as after a login.
    PrefStateReset();
    PrefResetWindows();
    PrefResetAccount();
    PrefResetCharacter();
    PrefDataLoad(location, uint32_t(block.size()), block.empty() ? nullptr : block.data());
    const std::vector<uint8_t> built = Build(location);
    PrefStateReset();
    PrefResetWindows();
    PrefResetAccount();
    PrefResetCharacter();
    PrefDataLoad(location, uint32_t(built.size()), built.data());
    const std::vector<uint8_t> again = Build(location);
    if (again != built) {
        size_t at = 0;
        while (at < built.size() && at < again.size() && built[at] == again[at])
            ++at;
        std::fprintf(stderr, "built %zu bytes, again %zu, first difference at %zu\n", built.size(),
                     again.size(), at);
        for (const std::vector<uint8_t>* block : {&built, &again}) {
            for (size_t i = at < 16 ? 0 : at - 16; i < at + 16 && i < block->size(); ++i)
                std::fprintf(stderr, "%02x ", (*block)[i]);
            std::fputc('\n', stderr);
        }
        FuzzFail(TARGET, "a built block does not load back to itself");
    }
    return 0;
}
