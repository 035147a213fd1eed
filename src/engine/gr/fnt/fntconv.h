// Glyph conversion: coverage (0-255 per pixel) into packed pixels through a colour ramp and a
// converter chosen by the output's bytes per pixel and the text's effect bits. The converters
// are registered by FontConverterRegisterAll before the first conversion.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

constexpr uint32_t FONT_RAMP_NORMAL = 0;          // entries 0-255
constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 256; // 16 ramps of 256 over a black halo
constexpr uint32_t FONT_RAMP_ENTRIES = 256 + 16 * 256;
constexpr uint32_t FONT_EFFECT_MASK = 0x7D; // mnemonic and line bits are no effects

// One converter: writes w x h pixels from coverage rows of w bytes.
class FontConverter {
public:
    FontConverter(uint32_t bytesPerPixel, uint32_t effects);
    virtual ~FontConverter() = default;
    virtual void Convert(uint8_t* dest, uint32_t destPitch, const uint8_t* coverage, Coord2u size,
                         const uint32_t* ramp) const = 0;
    uint32_t Key() const { return (m_effects << 2) ^ m_bytesPerPixel; }

    uint32_t m_bytesPerPixel;
    uint32_t m_effects;
};

// clang-format off
void FontConverterRegisterAll();  // the thirteen converters; later calls do nothing
const FontConverter* FontConverterFind(uint32_t bytesPerPixel, uint32_t effects); // or null
// The normal ramp and the 16 blended ramps (FONT_RAMP_ENTRIES u32) for colour (ARGB) and
// coverage levels l0-l3, each entry packed into format.
void FontBuildRamp(uint32_t* ramp, uint32_t format, uint32_t color, const uint8_t levels[4]);
// Coverage levels into the destination levels at pos (level-0 pixels), row pitch destWidth.
void FontConvert(uint8_t* const* destLevels, Coord2u destPos, uint32_t destWidth,
                 const uint8_t* const* coverage, Coord2u coverageDims, uint32_t levelCount,
                 uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel);
// clang-format on
