// DXT block codec: 4x4 blocks of 16 "ARGB 8888" pixels (row-major) to and from the block
// formats. Pure computation, no state; the encoder fits end points by least squares in a
// luma/chroma space and refines them by nudging 565 fields. Encoded blocks come as 32-bit
// words in block order (store them little-endian).
#pragma once

#include <cstdint>

constexpr unsigned DXT_BLOCK_PIXELS = 16;

// Alpha encodings (alphaEnc).
constexpr unsigned DXT_ALPHA_NONE = 0;         // encoder only: no alpha block, opaque
constexpr unsigned DXT_ALPHA_ONEBIT = 1;       // colour block only; three-colour index 3 clear
constexpr unsigned DXT_ALPHA_EXPLICIT = 2;     // 4-bit alpha block, then colour block
constexpr unsigned DXT_ALPHA_INTERPOLATED = 3; // interpolated alpha block, then colour block

// Colour kinds.
constexpr unsigned DXT_COLOR_PLAIN = 0;
constexpr unsigned DXT_COLOR_PREMULTIPLIED = 1; // "DXT2", "DXT4"
constexpr unsigned DXT_COLOR_INTENSITY = 2;     // "DXTL": colour / intensity, intensity as alpha
constexpr unsigned DXT_COLOR_ALPHA_ONLY = 3;    // "DXTA": no colour block

// Decodes one block of alphaEnc 1-3; with colour kind 3 the colour block is not read.
void ImgDxtDecodeBlock(uint32_t pixels[16], const uint8_t* block, unsigned alphaEnc,
                       unsigned colorKind);
// Encodes one block into 2 or 4 words; pixels are working storage and come back adjusted.
void ImgDxtEncodeBlock(uint32_t words[4], unsigned* wordCount, uint32_t pixels[16],
                       unsigned alphaEnc, unsigned colorKind);
// Colour block of the pixels; alpha below threshold marks a pixel transparent (three-colour).
void ImgDxtEncodeColor(uint32_t words[2], const uint32_t pixels[16], unsigned threshold);
// Colour block whose pixels all show the best match for the colour (alpha byte ignored).
void ImgDxtSolidBlock(uint32_t words[2], uint32_t color, bool threeColor);
// Interpolated alpha block of one alpha value 0-255.
void ImgDxtSolidAlphaBlock(uint32_t words[2], unsigned alpha);
void ImgDxtSolidAlphaBlock(uint8_t block[8], unsigned alpha);
// Replaces each pixel's alpha byte by the value the interpolated alpha block gives it.
void ImgDxtDecodeAlphaBlock(uint32_t pixels[16], const uint8_t* alphaBlock);
// Interpolated alpha block of the pixels' alpha bytes.
void ImgDxtEncodeAlphaBlock(uint32_t words[2], const uint32_t pixels[16]);
void ImgDxtEncodeAlphaBlock(uint8_t block[8], const uint32_t pixels[16]);
// Explicit 4-bit alpha block of the pixels' alpha bytes.
void ImgDxtEncodeExplicitAlpha(uint32_t words[2], const uint32_t pixels[16]);

// Name some callers use for the single-colour block.
inline void ImgDxtSolidColorBlock(uint32_t words[2], uint32_t color, bool threeColor) {
    ImgDxtSolidBlock(words, color, threeColor);
}
void ImgDxtSolidColorBlock(uint8_t block[8], uint32_t color, bool threeColor);
