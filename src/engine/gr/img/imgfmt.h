// Pixel formats: the one table of the 23 formats with their names, bit counts, channel layouts,
// class flags and block sizes. Every query asserts "format < GR_FORMATS"; format 0 is the hub
// through which two-pass conversions run.
#pragma once

#include <cstdint>

struct Coord2u {
    uint32_t x, y;
};

constexpr unsigned GR_FORMATS = 23; // also "no format" in answers of ImgFmtFromMasks

constexpr unsigned GR_FORMAT_ARGB8888 = 0;
constexpr unsigned GR_FORMAT_XRGB8888 = 1;
constexpr unsigned GR_FORMAT_ARGB4444 = 2;
constexpr unsigned GR_FORMAT_ARGB1555 = 3;
constexpr unsigned GR_FORMAT_RGB888 = 4;
constexpr unsigned GR_FORMAT_RGB565 = 5;
constexpr unsigned GR_FORMAT_RGB555 = 6;
constexpr unsigned GR_FORMAT_R32F = 7;
constexpr unsigned GR_FORMAT_AL88 = 8;
constexpr unsigned GR_FORMAT_AL44 = 9;
constexpr unsigned GR_FORMAT_AL8 = 10;
constexpr unsigned GR_FORMAT_L8 = 11;
constexpr unsigned GR_FORMAT_A8 = 12;
constexpr unsigned GR_FORMAT_P8 = 13;
constexpr unsigned GR_FORMAT_VU88 = 14;
constexpr unsigned GR_FORMAT_DXT1 = 15;
constexpr unsigned GR_FORMAT_DXT2 = 16;
constexpr unsigned GR_FORMAT_DXT3 = 17;
constexpr unsigned GR_FORMAT_DXT4 = 18;
constexpr unsigned GR_FORMAT_DXT5 = 19;
constexpr unsigned GR_FORMAT_DXTA = 20;
constexpr unsigned GR_FORMAT_DXTL = 21;
constexpr unsigned GR_FORMAT_DXTN = 22;

// Class flags answered by ImgFmtClassify.
constexpr uint32_t IMG_FMT_COMPRESSED = 0x001;       // 4x4 block formats 15-22
constexpr uint32_t IMG_FMT_PACKED_COLOR = 0x002;     // channels described by the channel sizes
constexpr uint32_t IMG_FMT_PACKED_LUMINANCE = 0x004; // packed, red channel is a luminance
constexpr uint32_t IMG_FMT_PALETTED = 0x008;         // "P 8" only
constexpr uint32_t IMG_FMT_COLOR = 0x010;
constexpr uint32_t IMG_FMT_ALPHA = 0x020;
constexpr uint32_t IMG_FMT_ALPHA_1BIT = 0x040;   // alpha fully transparent or fully opaque
constexpr uint32_t IMG_FMT_ALPHA_SMOOTH = 0x080; // alpha has many levels
constexpr uint32_t IMG_FMT_LUMINANCE = 0x100;
constexpr uint32_t IMG_FMT_NORMAL = 0x200; // a normal map
constexpr uint32_t IMG_FMT_SIGNED = 0x400; // two signed channels

constexpr unsigned DXT_BLOCK_CX = 4;
constexpr unsigned DXT_BLOCK_CY = 4;

// Channel order of the mask arrays.
enum { IMG_CHANNEL_BLUE, IMG_CHANNEL_GREEN, IMG_CHANNEL_RED, IMG_CHANNEL_ALPHA, IMG_CHANNELS };

uint32_t ImgFmtClassify(unsigned format);     // class flags IMG_FMT_*
unsigned ImgFmtGetBitCount(unsigned format);  // bits per pixel; block formats spread over 16
unsigned ImgFmtGetAlphaBits(unsigned format); // attribute bits image files record
Coord2u ImgFmtGetBlockSize(unsigned format);  // {4, 4} for block formats, else {1, 1}
void ImgFmtGetMasks(unsigned format, uint32_t masks[IMG_CHANNELS]); // blue, green, red, alpha
const char16_t* ImgFmtGetName(unsigned format);                     // display name, "ARGB 8888" ...
// First packed format (luminance or colour by the flag) with exactly these masks, else GR_FORMATS.
unsigned ImgFmtFromMasks(const uint32_t masks[IMG_CHANNELS], bool luminance);
// One packed pixel value from the source layout into the destination layout.
uint32_t ImgFmtConvertColor(unsigned destFormat, unsigned sourceFormat, uint32_t value);

// Names some callers use for the same queries.
inline unsigned ImgFmtGetBitsPerPixel(unsigned format) {
    return ImgFmtGetBitCount(format);
}
inline void ImgFmtGetBlockDims(Coord2u* dims, unsigned format) {
    *dims = ImgFmtGetBlockSize(format);
}
inline uint32_t ImgFmtConvertPixel(unsigned destFormat, unsigned sourceFormat, uint32_t value) {
    return ImgFmtConvertColor(destFormat, sourceFormat, value);
}
