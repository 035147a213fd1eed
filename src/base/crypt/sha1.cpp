#include "base/crypt/cryptint.h"

#include "base/rtl/bytes.h"
#include "base/rtl/rtlassert.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t H0 = 0x67452301;
constexpr uint32_t H1 = 0xEFCDAB89;
constexpr uint32_t H2 = 0x98BADCFE;
constexpr uint32_t H3 = 0x10325476;
constexpr uint32_t H4 = 0xC3D2E1F0;

constexpr uint32_t K0 = 0x5A827999;
constexpr uint32_t K1 = 0x6ED9EBA1;
constexpr uint32_t K2 = 0x8F1BBCDC;
constexpr uint32_t K3 = 0xCA62C1D6;

inline uint32_t Choose(uint32_t x, uint32_t y, uint32_t z) {
    return z ^ (x & (y ^ z)); // (x AND y) OR (NOT x AND z)
}
inline uint32_t Parity(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
inline uint32_t Majority(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (z & (x | y));
}

// One round with the roles of the five variables rotated by the caller, so no values move.
#define SHA_ROUND(a, b, c, d, e, f, k, w)                                                          \
    do {                                                                                           \
        e += std::rotl(a, 5) + f(b, c, d) + (k) + (w);                                             \
        b = std::rotl(b, 30);                                                                      \
    } while (0)

#define SHA_FIVE(f, k, w0, w1, w2, w3, w4)                                                         \
    do {                                                                                           \
        SHA_ROUND(a, b, c, d, e, f, k, w0);                                                        \
        SHA_ROUND(e, a, b, c, d, f, k, w1);                                                        \
        SHA_ROUND(d, e, a, b, c, f, k, w2);                                                        \
        SHA_ROUND(c, d, e, a, b, f, k, w3);                                                        \
        SHA_ROUND(b, c, d, e, a, f, k, w4);                                                        \
    } while (0)

// Message schedule kept as a ring of 16 words.
#define SHA_W(t)                                                                                   \
    (w[(t)&15] = std::rotl(w[((t)-3) & 15] ^ w[((t)-8) & 15] ^ w[((t)-14) & 15] ^ w[(t)&15], 1))

// Compresses blocks into the chaining words held little-endian in the digest buffer.
void ShaBlocks(uint8_t* digest, const uint8_t* block, size_t blocks) {
    uint32_t h[5];
    for (int i = 0; i < 5; ++i)
        h[i] = LoadU32(digest + 4 * i);
    for (; blocks; --blocks, block += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = CryptLoadBE32(block + 4 * i);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        SHA_FIVE(Choose, K0, w[0], w[1], w[2], w[3], w[4]);
        SHA_FIVE(Choose, K0, w[5], w[6], w[7], w[8], w[9]);
        SHA_FIVE(Choose, K0, w[10], w[11], w[12], w[13], w[14]);
        SHA_FIVE(Choose, K0, w[15], SHA_W(16), SHA_W(17), SHA_W(18), SHA_W(19));
        SHA_FIVE(Parity, K1, SHA_W(20), SHA_W(21), SHA_W(22), SHA_W(23), SHA_W(24));
        SHA_FIVE(Parity, K1, SHA_W(25), SHA_W(26), SHA_W(27), SHA_W(28), SHA_W(29));
        SHA_FIVE(Parity, K1, SHA_W(30), SHA_W(31), SHA_W(32), SHA_W(33), SHA_W(34));
        SHA_FIVE(Parity, K1, SHA_W(35), SHA_W(36), SHA_W(37), SHA_W(38), SHA_W(39));
        SHA_FIVE(Majority, K2, SHA_W(40), SHA_W(41), SHA_W(42), SHA_W(43), SHA_W(44));
        SHA_FIVE(Majority, K2, SHA_W(45), SHA_W(46), SHA_W(47), SHA_W(48), SHA_W(49));
        SHA_FIVE(Majority, K2, SHA_W(50), SHA_W(51), SHA_W(52), SHA_W(53), SHA_W(54));
        SHA_FIVE(Majority, K2, SHA_W(55), SHA_W(56), SHA_W(57), SHA_W(58), SHA_W(59));
        SHA_FIVE(Parity, K3, SHA_W(60), SHA_W(61), SHA_W(62), SHA_W(63), SHA_W(64));
        SHA_FIVE(Parity, K3, SHA_W(65), SHA_W(66), SHA_W(67), SHA_W(68), SHA_W(69));
        SHA_FIVE(Parity, K3, SHA_W(70), SHA_W(71), SHA_W(72), SHA_W(73), SHA_W(74));
        SHA_FIVE(Parity, K3, SHA_W(75), SHA_W(76), SHA_W(77), SHA_W(78), SHA_W(79));
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    for (int i = 0; i < 5; ++i)
        StoreU32(digest + 4 * i, h[i]);
}

} // namespace

void ShaInit(ShaInfo* shsInfo, uint8_t* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    const uint32_t start[5] = {H0, H1, H2, H3, H4};
    for (int i = 0; i < 5; ++i)
        StoreU32(digest + 4 * i, start[i]);
    shsInfo->countLo = 0;
    shsInfo->countHi = 0;
}

void ShaUpdate(ShaInfo* shsInfo, uint8_t* digest, const void* buffer, size_t bytes) {
    ASSERT(shsInfo);
    ASSERT(digest);
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    const uint64_t bits = (uint64_t(shsInfo->countHi) << 32 | shsInfo->countLo);
    size_t used = size_t(bits >> 3) & 63;
    const uint64_t total = bits + (uint64_t(bytes) << 3);
    shsInfo->countLo = uint32_t(total);
    shsInfo->countHi = uint32_t(total >> 32);

    if (used) {
        const size_t take = std::min(bytes, 64 - used);
        std::memcpy(shsInfo->data + used, source, take);
        used += take;
        source += take;
        bytes -= take;
        if (used < 64)
            return;
        ShaBlocks(digest, shsInfo->data, 1);
    }
    ShaBlocks(digest, source, bytes / 64);
    source += bytes & ~size_t(63);
    if (bytes & 63)
        std::memcpy(shsInfo->data, source, bytes & 63);
}

void ShaFinal(ShaInfo* shsInfo, uint8_t* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    const uint32_t countLo = shsInfo->countLo;
    const uint32_t countHi = shsInfo->countHi;
    size_t used = (countLo >> 3) & 63;
    shsInfo->data[used++] = 0x80;
    if (used > 56) {
        std::memset(shsInfo->data + used, 0, 64 - used);
        ShaBlocks(digest, shsInfo->data, 1);
        used = 0;
    }
    std::memset(shsInfo->data + used, 0, 56 - used);
    for (int i = 0; i < 4; ++i) {
        shsInfo->data[56 + i] = uint8_t(countHi >> (24 - 8 * i));
        shsInfo->data[60 + i] = uint8_t(countLo >> (24 - 8 * i));
    }
    ShaBlocks(digest, shsInfo->data, 1);
    CryptWipe(shsInfo, sizeof(*shsInfo));
}

void ShaKeyMix(uint32_t words[5]) {
    uint32_t a = H0, b = H1, c = H2, d = H3, e = H4;
    SHA_FIVE(Choose, K0, words[0], words[1], words[2], words[3], words[4]);
    words[0] += a;
    words[1] += b;
    words[2] += c;
    words[3] += d;
    words[4] += e;
}

#undef SHA_ROUND
#undef SHA_FIVE
#undef SHA_W
