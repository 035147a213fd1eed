// The input layout of the compressor fuzz target, shared with its seed writer.
//   byte 0      mode: bit 7 round trip (compress the payload, then expand it again),
//               bit 6 old data present, bit 4 output size x 16 (decode mode)
//   bytes 1-2   decode mode: expanded size (little-endian)
//   byte 3      old data: 64-byte units (decode mode) or the shift of the payload copy
//   bytes 4-    the stream (decode mode) or the data to compress (round trip)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t CMP_FUZZ_ROUND_TRIP = 0x80;
constexpr uint8_t CMP_FUZZ_OLD_DATA = 0x40;
constexpr uint8_t CMP_FUZZ_SIZE_X16 = 0x10;
constexpr size_t CMP_FUZZ_HEADER = 4;

// Old data for decode mode: text-like bytes, so streams made against it find matches.
inline std::vector<uint8_t> CmpFuzzOldData(size_t bytes) {
    static const char text[] = "the archive stores every file under its numeric id and writes "
                               "changes back crash-safely; ";
    std::vector<uint8_t> old(bytes);
    for (size_t i = 0; i < bytes; ++i)
        old[i] = uint8_t(text[(i + i / 97) % (sizeof(text) - 1)]);
    return old;
}

// Old data for a round trip: the payload shifted and with every 16th byte changed.
inline std::vector<uint8_t> CmpFuzzOldCopy(const uint8_t* payload, size_t bytes, unsigned shift) {
    std::vector<uint8_t> old(bytes);
    for (size_t i = 0; i < bytes; ++i)
        old[i] = uint8_t(payload[(i + shift) % bytes] ^ (i % 16 == 0 ? 0x5A : 0));
    return old;
}
