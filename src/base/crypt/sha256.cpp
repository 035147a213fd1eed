#include "base/crypt/cryptint.h"

#include "base/rtl/rtlassert.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

constexpr uint32_t START[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                               0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

inline uint32_t BigSigma0(uint32_t x) {
    return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
inline uint32_t BigSigma1(uint32_t x) {
    return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
inline uint32_t SmallSigma0(uint32_t x) {
    return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
inline uint32_t SmallSigma1(uint32_t x) {
    return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

// One round with the variables' roles rotated by the caller, so no values move.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, t)                                                    \
    do {                                                                                           \
        const uint32_t t1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + K[t] + w[(t)&15];             \
        d += t1;                                                                                   \
        h = t1 + BigSigma0(a) + ((a & b) | (c & (a | b)));                                         \
    } while (0)

#define SHA256_EIGHT(t)                                                                            \
    do {                                                                                           \
        SHA256_ROUND(a, b, c, d, e, f, g, h, (t) + 0);                                             \
        SHA256_ROUND(h, a, b, c, d, e, f, g, (t) + 1);                                             \
        SHA256_ROUND(g, h, a, b, c, d, e, f, (t) + 2);                                             \
        SHA256_ROUND(f, g, h, a, b, c, d, e, (t) + 3);                                             \
        SHA256_ROUND(e, f, g, h, a, b, c, d, (t) + 4);                                             \
        SHA256_ROUND(d, e, f, g, h, a, b, c, (t) + 5);                                             \
        SHA256_ROUND(c, d, e, f, g, h, a, b, (t) + 6);                                             \
        SHA256_ROUND(b, c, d, e, f, g, h, a, (t) + 7);                                             \
    } while (0)

void Sha256Blocks(uint32_t state[8], const uint8_t* block, size_t blocks) {
    for (; blocks; --blocks, block += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = CryptLoadBE32(block + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        SHA256_EIGHT(0);
        SHA256_EIGHT(8);
        for (int t = 16; t < 64; t += 16) {
            // Schedule words for the next sixteen rounds, in the ring of sixteen.
            for (int i = 0; i < 16; ++i)
                w[i] +=
                    SmallSigma1(w[(i + 14) & 15]) + w[(i + 9) & 15] + SmallSigma0(w[(i + 1) & 15]);
            SHA256_EIGHT(t);
            SHA256_EIGHT(t + 8);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

} // namespace

void Sha256Init(Sha256Info* info) {
    ASSERT(info);
    info->bufferBytes = 0;
    info->bitCount = 0;
    std::memcpy(info->state, START, sizeof(START));
}

void Sha256Update(Sha256Info* info, const void* buffer, size_t bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    info->bitCount += uint64_t(bytes) << 3;
    if (info->bufferBytes) {
        const size_t take = std::min<size_t>(bytes, 64 - info->bufferBytes);
        std::memcpy(info->data + info->bufferBytes, source, take);
        info->bufferBytes += unsigned(take);
        source += take;
        bytes -= take;
        if (info->bufferBytes < 64)
            return;
        Sha256Blocks(info->state, info->data, 1);
        info->bufferBytes = 0;
    }
    Sha256Blocks(info->state, source, bytes / 64);
    source += bytes & ~size_t(63);
    info->bufferBytes = unsigned(bytes & 63);
    if (info->bufferBytes)
        std::memcpy(info->data, source, info->bufferBytes);
}

void Sha256Final(Sha256Info* info, uint8_t* digest) {
    ASSERT(info);
    ASSERT(digest);
    unsigned used = info->bufferBytes;
    info->data[used++] = 0x80;
    if (used > 56) {
        std::memset(info->data + used, 0, 64 - used);
        Sha256Blocks(info->state, info->data, 1);
        used = 0;
    }
    std::memset(info->data + used, 0, 56 - used);
    for (int i = 0; i < 8; ++i)
        info->data[56 + i] = uint8_t(info->bitCount >> (56 - 8 * i));
    Sha256Blocks(info->state, info->data, 1);
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = uint8_t(info->state[i] >> (24 - 8 * k));
    }
    CryptWipe(info, sizeof(*info));
}

#undef SHA256_ROUND
#undef SHA256_EIGHT
