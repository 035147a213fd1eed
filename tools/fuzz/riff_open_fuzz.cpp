// libFuzzer target for RiffOpen: any bytes must either be refused or give a container whose
// chunks all lie inside the data, that saves to no more bytes than it came from and whose
// saved form opens to the same saved form again. Input byte 0 holds the open flags; the
// rest is the container. Seeds are written by state_fuzz_seeds.
#include "base/rtl/bytes.h"
#include "base/services/riff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "riff_open_fuzz: %s\n", what);
    std::abort();
}

std::vector<uint8_t> Save(HRiff riff) {
    TArray<uint8_t> array;
    RiffSave(riff, &array);
    return std::vector<uint8_t>(array.begin(), array.end());
}

// Reads every chunk the data names through the container, as a chunk reader would.
void ReadChunks(HRiff riff, const uint8_t* data, size_t size, bool writable) {
    for (size_t offset = RIFF_HEADER_BYTES; size - offset >= RIFF_CHUNK_HEADER_BYTES;) {
        const uint32_t id = LoadU32(data + offset);
        const uint32_t chunkBytes = LoadU32(data + offset + 4);
        offset += RIFF_CHUNK_HEADER_BYTES;
        uint32_t bytes = 0;
        if (const uint8_t* chunk = RiffChunkLock(riff, id, &bytes)) {
            if (!bytes)
                Fail("a locked chunk has no bytes");
            const uint8_t* end = chunk + bytes;
            unsigned sum = 0;
            for (const uint8_t* p = chunk; p < end; ++p)
                sum += *p;
            const void* cursor = chunk;
            while (StrListNext(&cursor, end))
                ;
            cursor = chunk;
            while (StrListNextA(&cursor, end))
                ;
            // A rewrite may reuse the storage the old data lies in: copy it out first.
            const std::vector<uint8_t> half(chunk, chunk + bytes / 2);
            RiffChunkUnlock(riff, id);
            if (writable && sum & 1) {
                TArray<uint8_t>* array = RiffChunkBeginWrite(riff, id);
                array->Append(half.data(), unsigned(half.size()));
                RiffChunkEndWrite(riff, id);
            }
        }
        if (chunkBytes > size - offset)
            break;
        offset += chunkBytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > 0xFFFFFFFF)
        return 0;
    const unsigned flags = input[0] & (RIFF_OPEN_BORROW | RIFF_CREATE_WRITE);
    // An exact-size copy, so the sanitizers see any read past the end.
    const size_t bytes = size - 1;
    std::vector<uint8_t> data(input + 1, input + size);
    HRiff riff = RiffOpen(flags, uint32_t(bytes), bytes ? data.data() : nullptr);
    if (!riff) {
        if (bytes && RiffGetType(uint32_t(bytes), data.data()))
            Fail("a container with a well-formed header was refused");
        return 0;
    }
    const std::vector<uint8_t> saved = Save(riff);
    if (saved.size() > bytes || std::memcmp(saved.data(), data.data(), RIFF_HEADER_BYTES))
        Fail("the saved container is larger than its data or has another header");
    ReadChunks(riff, data.data(), bytes, flags & RIFF_CREATE_WRITE);
    HandleClose(riff);

    HRiff again = RiffOpen(0, uint32_t(saved.size()), saved.data());
    if (!again || Save(again) != saved)
        Fail("a saved container does not open to the same saved form");
    HandleClose(again);
    return 0;
}
