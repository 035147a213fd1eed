// libFuzzer target for CmpDecompress: any stream, any expanded size, with or without old
// data, must either expand or be refused, without reading or writing outside the buffers.
// Round-trip inputs also check that CmpCompress output expands to the data it came from.
#include "base/rtl/compress/cmpapi.h"
#include "cmp_fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void RoundTrip(uint8_t mode, unsigned shift, const uint8_t* payload, size_t bytes) {
    std::vector<uint8_t> old;
    if (mode & CMP_FUZZ_OLD_DATA && bytes)
        old = CmpFuzzOldCopy(payload, bytes, shift);
    std::vector<uint8_t> stream(bytes);
    uint32_t streamBytes = 0;
    CmpCompress(stream.data(), &streamBytes, payload, uint32_t(bytes),
                old.empty() ? nullptr : old.data(), uint32_t(old.size()), 0);
    if (streamBytes > bytes || (streamBytes != bytes && streamBytes % 4)) {
        std::fprintf(stderr, "bad stream size %u for %zu bytes\n", streamBytes, bytes);
        std::abort();
    }
    std::vector<uint8_t> back(bytes);
    if (!CmpDecompress(back.data(), uint32_t(bytes), stream.data(), streamBytes,
                       old.empty() ? nullptr : old.data(), uint32_t(old.size())) ||
        (bytes && std::memcmp(back.data(), payload, bytes) != 0)) {
        std::fprintf(stderr, "round trip of %zu bytes failed\n", bytes);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < CMP_FUZZ_HEADER)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* payload = data + CMP_FUZZ_HEADER;
    const size_t payloadBytes = size - CMP_FUZZ_HEADER;
    if (mode & CMP_FUZZ_ROUND_TRIP) {
        RoundTrip(mode, data[3], payload, payloadBytes);
        return 0;
    }
    size_t outputBytes = size_t(data[1]) | size_t(data[2]) << 8;
    if (mode & CMP_FUZZ_SIZE_X16)
        outputBytes *= 16;
    std::vector<uint8_t> old;
    if (mode & CMP_FUZZ_OLD_DATA)
        old = CmpFuzzOldData(size_t(data[3]) * 64);
    // Exact-size copies, so the sanitizers see any access past either end.
    std::vector<uint8_t> stream(payload, payload + payloadBytes);
    std::vector<uint8_t> output(outputBytes);
    CmpDecompress(output.data(), uint32_t(outputBytes), stream.data(), uint32_t(payloadBytes),
                  old.empty() ? nullptr : old.data(), uint32_t(old.size()));
    return 0;
}
