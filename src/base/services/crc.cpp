#include "base/services/crc.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr uint32_t CRC_POLYNOMIAL = 0xEDB88320;

struct CrcTable {
    uint32_t entry[256];
};

constexpr CrcTable CrcMakeTable() {
    CrcTable table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ CRC_POLYNOMIAL : value >> 1;
        table.entry[i] = value;
    }
    return table;
}

// Built by the compiler, so no start-up order can find it empty.
constexpr CrcTable s_crcTable = CrcMakeTable();

inline uint32_t CrcStep(uint32_t crc, uint8_t byte) {
    return s_crcTable.entry[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    // One table only; eight steps per pass keep the loop overhead low.
    for (; bytes >= 8; bytes -= 8, p += 8) {
        crc = CrcStep(crc, p[0]);
        crc = CrcStep(crc, p[1]);
        crc = CrcStep(crc, p[2]);
        crc = CrcStep(crc, p[3]);
        crc = CrcStep(crc, p[4]);
        crc = CrcStep(crc, p[5]);
        crc = CrcStep(crc, p[6]);
        crc = CrcStep(crc, p[7]);
    }
    for (; bytes; --bytes, ++p)
        crc = CrcStep(crc, *p);
    return ~crc;
}
