// Palette inverse map: for every RGB 565 colour the nearest entry of a 256-entry "ARGB 8888"
// palette, plus the index of the most transparent entry. Built once per conversion through a
// grid of overlapping colour cells; the caller frees it with ImgPalFreeInverse.
#pragma once

#include <cstdint>

constexpr unsigned IMG_PAL_INVERSE_BYTES = 65537;
constexpr unsigned IMG_PAL_INVERSE_TRANSPARENT = 65536; // byte holding the transparent index

uint8_t* ImgPalBuildInverse(const uint32_t palette[256]); // new map of 65,537 bytes
void ImgPalFreeInverse(uint8_t* inverse);                 // null is a fatal assertion
int ImgPalHasAlpha(const uint32_t palette[256]);          // 1 when any alpha is not 255

// Names some callers use for the same operations.
inline uint8_t* ImgPalInverseCreate(const uint32_t palette[256]) {
    return ImgPalBuildInverse(palette);
}
inline void ImgPalInverseFree(uint8_t* inverse) {
    ImgPalFreeInverse(inverse);
}
inline int ImgPalHasTranslucency(const uint32_t palette[256]) {
    return ImgPalHasAlpha(palette);
}
