// The byte-at-a-time table loop is the reference; the sliced and folded paths must give its
// values on every input, and the fastest the processor supports is chosen once.
#include "base/rtl/crc.h"

#include "base/rtl/crcint.h"
#include "base/rtl/rtlassert.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t CRC_POLYNOMIAL = 0xEDB88320;
constexpr int CRC_SLICES = 16;

struct CrcTables {
    uint32_t entry[CRC_SLICES][256];
};

// entry[0] is the classic table; entry[k][i] is the register after byte i and k zero bytes.
constexpr CrcTables CrcMakeTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ CRC_POLYNOMIAL : value >> 1;
        tables.entry[0][i] = value;
    }
    for (int k = 1; k < CRC_SLICES; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t prior = tables.entry[k - 1][i];
            tables.entry[k][i] = tables.entry[0][prior & 0xFF] ^ (prior >> 8);
        }
    return tables;
}

// Built by the compiler, so no start-up order can find it empty.
constexpr CrcTables s_crcTables = CrcMakeTables();

inline uint32_t CrcStep(uint32_t crc, uint8_t byte) {
    return s_crcTables.entry[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

inline uint32_t CrcLoad32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

#if defined(__x86_64__)

// x^n mod P in the reflected form: multiplying by x is a right shift.
constexpr uint32_t CrcXPowMod(unsigned n) {
    uint32_t value = 0x80000000; // x^0
    for (unsigned i = 0; i < n; ++i)
        value = (value & 1) ? (value >> 1) ^ CRC_POLYNOMIAL : value >> 1;
    return value;
}

// Moving a 128-bit block `distance` bits further on multiplies its first half by
// x^(distance+64) and its second by x^distance. A reflected carry-less product of a 64-bit
// and a 33-bit factor lands 32 degrees low, hence the -32 in both exponents; the shift by one
// makes the 32-bit remainder the 33-bit reflected factor.
constexpr uint64_t CrcFoldFactor(unsigned exponent) {
    return uint64_t(CrcXPowMod(exponent)) << 1;
}

// The factors of a fold by 512 bits (four blocks) and by 128 bits (one), worked out by the
// compiler: first half, second half.
constexpr uint64_t CRC_FOLD_512[2] = {CrcFoldFactor(512 + 32), CrcFoldFactor(512 - 32)};
constexpr uint64_t CRC_FOLD_128[2] = {CrcFoldFactor(128 + 32), CrcFoldFactor(128 - 32)};

__attribute__((target("pclmul,sse2"))) inline __m128i CrcFold(__m128i block, __m128i factors,
                                                              __m128i next) {
    const __m128i first = _mm_clmulepi64_si128(block, factors, 0x00);
    const __m128i second = _mm_clmulepi64_si128(block, factors, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i CrcLoad128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

#endif

} // namespace

uint32_t CrcByteTable(uint32_t crc, const uint8_t* p, size_t bytes) {
    for (; bytes; --bytes, ++p)
        crc = CrcStep(crc, *p);
    return crc;
}

uint32_t CrcSliced(uint32_t crc, const uint8_t* p, size_t bytes) {
    const auto& t = s_crcTables.entry;
    for (; bytes >= 16; bytes -= 16, p += 16) {
        const uint32_t a = CrcLoad32(p) ^ crc;
        const uint32_t b = CrcLoad32(p + 4);
        const uint32_t c = CrcLoad32(p + 8);
        const uint32_t d = CrcLoad32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    }
    return CrcByteTable(crc, p, bytes);
}

#if defined(__x86_64__)

bool CrcHasCarrylessMultiply() {
    static const bool s_has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return s_has;
}

// Four blocks in flight hide the multiplier's latency; they are folded into one, and that
// one's 16 bytes finish through the tables with the register cleared, as the register was
// already folded into the first bytes.
__attribute__((target("pclmul,sse2"))) uint32_t CrcFolded(uint32_t crc, const uint8_t* p,
                                                          size_t bytes) {
    if (bytes < 64)
        return CrcSliced(crc, p, bytes);
    const __m128i byFour = _mm_set_epi64x(int64_t(CRC_FOLD_512[1]), int64_t(CRC_FOLD_512[0]));
    const __m128i byOne = _mm_set_epi64x(int64_t(CRC_FOLD_128[1]), int64_t(CRC_FOLD_128[0]));
    __m128i x0 = _mm_xor_si128(CrcLoad128(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = CrcLoad128(p + 16);
    __m128i x2 = CrcLoad128(p + 32);
    __m128i x3 = CrcLoad128(p + 48);
    p += 64;
    bytes -= 64;
    for (; bytes >= 64; bytes -= 64, p += 64) {
        x0 = CrcFold(x0, byFour, CrcLoad128(p));
        x1 = CrcFold(x1, byFour, CrcLoad128(p + 16));
        x2 = CrcFold(x2, byFour, CrcLoad128(p + 32));
        x3 = CrcFold(x3, byFour, CrcLoad128(p + 48));
    }
    x0 = CrcFold(x0, byOne, x1);
    x0 = CrcFold(x0, byOne, x2);
    x0 = CrcFold(x0, byOne, x3);
    for (; bytes >= 16; bytes -= 16, p += 16)
        x0 = CrcFold(x0, byOne, CrcLoad128(p));
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x0);
    return CrcSliced(CrcSliced(0, last, sizeof(last)), p, bytes);
}

#else

bool CrcHasCarrylessMultiply() {
    return false;
}

uint32_t CrcFolded(uint32_t crc, const uint8_t* p, size_t bytes) {
    return CrcSliced(crc, p, bytes);
}

#endif

uint32_t Crc32(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (CrcHasCarrylessMultiply())
        return ~CrcFolded(~crc, p, bytes);
    return ~CrcSliced(~crc, p, bytes);
}
