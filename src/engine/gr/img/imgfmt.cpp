// The format table and its queries, and the library's start-up call.
#include "engine/gr/img/imgfmt.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgprec.h"

namespace {

struct FormatInfo {
    unsigned bitCount;
    unsigned alphaBits;
    uint8_t sizes[IMG_CHANNELS]; // blue, green, red, alpha, packed from bit 0 upwards
};

const FormatInfo s_formats[GR_FORMATS] = {
    {32, 8, {8, 8, 8, 8}}, {32, 8, {8, 8, 8, 0}}, {16, 4, {4, 4, 4, 4}}, {16, 1, {5, 5, 5, 1}},
    {24, 0, {8, 8, 8, 0}}, {16, 0, {5, 6, 5, 0}}, {16, 0, {5, 5, 5, 0}}, {32, 0, {0, 0, 32, 0}},
    {16, 8, {0, 0, 8, 8}}, {8, 4, {0, 0, 4, 4}},  {8, 8, {0, 0, 8, 0}},  {8, 0, {0, 0, 8, 0}},
    {8, 8, {0, 0, 0, 8}},  {8, 1, {0, 0, 0, 0}},  {16, 0, {0, 0, 0, 0}}, {4, 1, {0, 0, 0, 0}},
    {8, 4, {0, 0, 0, 0}},  {8, 4, {0, 0, 0, 0}},  {8, 4, {0, 0, 0, 0}},  {8, 4, {0, 0, 0, 0}},
    {4, 4, {0, 0, 0, 0}},  {8, 0, {0, 0, 0, 0}},  {8, 0, {0, 0, 0, 0}},
};

const uint32_t s_flags[GR_FORMATS] = {
    0x0B2, 0x012, 0x0B2, 0x072, 0x012, 0x012, 0x012, 0x100, 0x1A4, 0x1A4, 0x1A4, 0x104,
    0x0A2, 0x078, 0x400, 0x071, 0x0B1, 0x0B1, 0x0B1, 0x0B1, 0x0A1, 0x011, 0x201,
};

const char16_t* const s_names[GR_FORMATS] = {
    u"ARGB 8888", u"XRGB 8888", u"ARGB 4444", u"ARGB 1555", u"RGB 888", u"RGB 565",
    u"RGB 555",   u"R 32F",     u"AL 88",     u"AL 44",     u"AL 8",    u"L 8",
    u"A 8",       u"P 8",       u"VU 88",     u"DXT1",      u"DXT2",    u"DXT3",
    u"DXT4",      u"DXT5",      u"DXTA",      u"DXTL",      u"DXTN",
};

constexpr uint32_t PACKED = IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE;

uint32_t Widen(uint32_t value, unsigned size) {
    switch (size) {
    case 0:
        return 255;
    case 1:
        return value ? 255 : 0;
    case 4:
        return EQ_UP(8, 4, value);
    case 5:
        return EQ_UP(8, 5, value);
    case 6:
        return EQ_UP(8, 6, value);
    default:
        return value & 0xFF;
    }
}

uint32_t Narrow(uint32_t value, unsigned size) {
    switch (size) {
    case 1:
        return value >> 7;
    case 4:
        return EQ_DN(4, 8, value);
    case 5:
        return EQ_DN(5, 8, value);
    case 6:
        return EQ_DN(6, 8, value);
    default:
        return value;
    }
}

} // namespace

uint32_t ImgFmtClassify(unsigned format) {
    ASSERT(format < GR_FORMATS);
    return s_flags[format];
}

unsigned ImgFmtGetBitCount(unsigned format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].bitCount;
}

unsigned ImgFmtGetAlphaBits(unsigned format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].alphaBits;
}

Coord2u ImgFmtGetBlockSize(unsigned format) {
    ASSERT(format < GR_FORMATS);
    if (s_flags[format] & IMG_FMT_COMPRESSED)
        return {DXT_BLOCK_CX, DXT_BLOCK_CY};
    return {1, 1};
}

void ImgFmtGetMasks(unsigned format, uint32_t masks[IMG_CHANNELS]) {
    ASSERT(format < GR_FORMATS);
    // "AL 8" is one byte read as both luminance and alpha; "VU 88" has no colour channels.
    if (format == GR_FORMAT_AL8) {
        masks[IMG_CHANNEL_BLUE] = masks[IMG_CHANNEL_GREEN] = 0;
        masks[IMG_CHANNEL_RED] = masks[IMG_CHANNEL_ALPHA] = 0xFF;
        return;
    }
    if (format == GR_FORMAT_VU88) {
        masks[IMG_CHANNEL_BLUE] = masks[IMG_CHANNEL_ALPHA] = 0;
        masks[IMG_CHANNEL_GREEN] = 0xFF00;
        masks[IMG_CHANNEL_RED] = 0xFF;
        return;
    }
    // "R 32F" lists a channel size but has no packed channels.
    bool packed = (s_flags[format] & PACKED) != 0;
    unsigned shift = 0;
    for (unsigned c = 0; c < IMG_CHANNELS; ++c) {
        unsigned size = s_formats[format].sizes[c];
        masks[c] = packed && size ? ((1u << size) - 1) << shift : 0;
        shift += size;
    }
}

const char16_t* ImgFmtGetName(unsigned format) {
    ASSERT(format < GR_FORMATS);
    return s_names[format];
}

unsigned ImgFmtFromMasks(const uint32_t masks[IMG_CHANNELS], bool luminance) {
    uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        if (!(s_flags[format] & wanted))
            continue;
        uint32_t own[IMG_CHANNELS];
        ImgFmtGetMasks(format, own);
        if (own[0] == masks[0] && own[1] == masks[1] && own[2] == masks[2] && own[3] == masks[3])
            return format;
    }
    return GR_FORMATS;
}

uint32_t ImgFmtConvertColor(unsigned destFormat, unsigned sourceFormat, uint32_t value) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    uint32_t channel[IMG_CHANNELS];
    unsigned shift = 0;
    for (unsigned c = 0; c < IMG_CHANNELS; ++c) {
        unsigned size = s_formats[sourceFormat].sizes[c];
        uint32_t field = size ? (value >> shift) & ((1u << size) - 1) : 0;
        channel[c] = Widen(field, size);
        shift += size;
    }
    if (sourceFormat == GR_FORMAT_AL8)
        channel[IMG_CHANNEL_ALPHA] = channel[IMG_CHANNEL_RED];

    bool destLum = (s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    bool sourceLum = (s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    if (!destLum && sourceLum) {
        channel[IMG_CHANNEL_BLUE] = channel[IMG_CHANNEL_GREEN] = channel[IMG_CHANNEL_RED];
    } else if (destLum && !sourceLum) {
        uint32_t grey =
            (channel[IMG_CHANNEL_RED] + channel[IMG_CHANNEL_GREEN] + channel[IMG_CHANNEL_BLUE]) / 3;
        channel[IMG_CHANNEL_BLUE] = channel[IMG_CHANNEL_GREEN] = channel[IMG_CHANNEL_RED] = grey;
    }

    uint32_t result = 0;
    shift = 0;
    for (unsigned c = 0; c < IMG_CHANNELS; ++c) {
        unsigned size = s_formats[destFormat].sizes[c];
        if (size)
            result |= Narrow(channel[c], size) << shift;
        shift += size;
    }
    return result;
}

namespace {

void StartupOnce() {
    ImgPrecTableCheck();
    ImgAlgoRegisterAll();
    ImgBlitRegisterAll();
}

} // namespace

void ImgStartup() {
    // A function-local static runs the registrations exactly once, even with racing callers.
    static const bool s_started = (StartupOnce(), true);
    (void)s_started;
}
