// Block field decoding shared by the converters that read blocks themselves: colour entries,
// interpolated alpha values and the whole-block alpha classes.
#include "engine/gr/img/imgblitint.h"

namespace {

uint32_t Channels3(uint32_t a, uint32_t b, unsigned wa, unsigned wb) {
    return BltArgb(0, (wa * BltR(a) + wb * BltR(b) + 1) / 3, (wa * BltG(a) + wb * BltG(b) + 1) / 3,
                   (wa * BltB(a) + wb * BltB(b) + 1) / 3);
}

uint32_t Midpoint(uint32_t a, uint32_t b) {
    return BltArgb(0, (BltR(a) + BltR(b) + 1) / 2, (BltG(a) + BltG(b) + 1) / 2,
                   (BltB(a) + BltB(b) + 1) / 2);
}

constexpr uint64_t ALPHA_INDEX_ALL_1 = 0x249249249249ull; // sixteen 3-bit ones
constexpr uint64_t ALPHA_INDEX_ALL_7 = 0xFFFFFFFFFFFFull;

} // namespace

uint32_t BltUnpremultiply(uint32_t c) {
    const uint32_t a = BltA(c);
    if (!a)
        return c;
    auto channel = [a](uint32_t v) {
        const uint32_t u = (v * 255 + a / 2) / a;
        return u < 255 ? u : 255;
    };
    return BltArgb(a, channel(BltR(c)), channel(BltG(c)), channel(BltB(c)));
}

void BltColorEntries(uint32_t entries[4], const uint8_t* colorBlock, bool dxt1) {
    const uint32_t c0 = BltColor0(colorBlock), c1 = BltColor1(colorBlock);
    const uint32_t e0 = BltExpand565(c0), e1 = BltExpand565(c1);
    const uint32_t opaque = dxt1 ? 0xFF000000u : 0;
    entries[0] = e0 | opaque;
    entries[1] = e1 | opaque;
    if (c0 > c1) {
        entries[2] = Channels3(e0, e1, 2, 1) | opaque;
        entries[3] = Channels3(e0, e1, 1, 2) | opaque;
    } else {
        // Three-colour order: DXT1 makes entry 3 the clear texel, keeping the midpoint colour.
        const uint32_t mid = Midpoint(e0, e1);
        entries[2] = mid | opaque;
        entries[3] = mid;
    }
}

void BltAlphaPalette(uint32_t values[8], uint32_t a0, uint32_t a1) {
    values[0] = a0;
    values[1] = a1;
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k)
            values[1 + k] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (uint32_t k = 1; k <= 4; ++k)
            values[1 + k] = ((5 - k) * a0 + k * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
}

void BltDecodeAlphaHalf(uint32_t alphas[16], const uint8_t* alphaHalf) {
    uint32_t values[8];
    BltAlphaPalette(values, alphaHalf[0], alphaHalf[1]);
    const uint64_t bits = BltAlphaIndexBits(alphaHalf);
    for (unsigned k = 0; k < 16; ++k)
        alphas[k] = values[(bits >> (3 * k)) & 7];
}

bool BltExplicitOpaque(const uint8_t* alphaHalf) {
    return LoadU32(alphaHalf) == 0xFFFFFFFFu && LoadU32(alphaHalf + 4) == 0xFFFFFFFFu;
}

bool BltExplicitClear(const uint8_t* alphaHalf) {
    return !LoadU32(alphaHalf) && !LoadU32(alphaHalf + 4);
}

bool BltInterpolatedOpaque(const uint8_t* alphaHalf) {
    const uint32_t a0 = alphaHalf[0], a1 = alphaHalf[1];
    const uint64_t bits = BltAlphaIndexBits(alphaHalf);
    return (a0 == 255 && !bits) || (a1 >= a0 && bits == ALPHA_INDEX_ALL_7);
}

bool BltInterpolatedClear(const uint8_t* alphaHalf) {
    const uint32_t a0 = alphaHalf[0], a1 = alphaHalf[1];
    const uint64_t bits = BltAlphaIndexBits(alphaHalf);
    return (!a1 && bits == ALPHA_INDEX_ALL_1) || (!a0 && !bits);
}

bool BltColorHalfSafeForDxt1(const uint8_t* colorBlock) {
    if (BltIsFourColor(colorBlock))
        return true;
    const uint32_t indices = BltIndices(colorBlock);
    return !(indices & (indices >> 1) & 0x55555555u);
}
