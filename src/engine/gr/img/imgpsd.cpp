// PSD files: the flattened image only. A big-endian header, three length-prefixed sections
// that are skipped (the colour mode section holds an indexed image's palette), then the
// merged image as channel planes, raw or PackBits-coded row by row. The reader walks every
// length it is given against the data and the level before it copies a byte.
#include "engine/gr/img/imgfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/img/imgfileint.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t PSD_SIGNATURE = 0x38425053; // "8BPS"
constexpr uint32_t PSD_HEADER_BYTES = 26;
constexpr uint16_t PSD_VERSION = 1;
constexpr uint16_t PSD_DEPTH = 8;
constexpr uint16_t PSD_MODE_GREYSCALE = 1;
constexpr uint16_t PSD_MODE_INDEXED = 2;
constexpr uint16_t PSD_MODE_RGB = 3;
constexpr uint16_t PSD_COMP_RAW = 0;
constexpr uint16_t PSD_COMP_RLE = 1;
constexpr uint32_t PSD_PALETTE_BYTES = 0x300;
constexpr unsigned PSD_MAX_CHANNELS_READ = 4;

constexpr unsigned PSD_OFS_VERSION = 4, PSD_OFS_CHANNELS = 12, PSD_OFS_HEIGHT = 14,
                   PSD_OFS_WIDTH = 18, PSD_OFS_DEPTH = 22, PSD_OFS_MODE = 24;

struct PsdInfo {
    unsigned format;
    Coord2u dims;
    uint32_t channels;     // in the file
    uint32_t readChannels; // the first planes read: at most the format's bytes per pixel
    uint64_t paletteStart; // colour mode data
    uint32_t paletteBytes;
    uint16_t compression;
    uint64_t imageStart; // after the compression code
};

// Byte of a pixel that file channel c fills: red, green, blue, alpha into B, G, R, A order.
unsigned ChannelByte(unsigned bytesPerPixel, unsigned channel) {
    if (bytesPerPixel == 1)
        return 0;
    return channel < 3 ? 2 - channel : channel;
}

unsigned FormatOf(uint16_t mode, uint32_t channels) {
    if (!channels)
        return GR_FORMATS;
    switch (mode) {
    case PSD_MODE_GREYSCALE:
        return GR_FORMAT_L8;
    case PSD_MODE_INDEXED:
        return channels == 1 ? GR_FORMAT_P8 : GR_FORMATS;
    case PSD_MODE_RGB:
        return channels == 3 ? GR_FORMAT_RGB888 : channels > 3 ? GR_FORMAT_ARGB8888 : GR_FORMATS;
    default:
        return GR_FORMATS;
    }
}

// One PackBits row of exactly its byte count into exactly width pixels, else false. With a
// null dest the row is only checked.
bool DecodeRow(const uint8_t* in, uint32_t inBytes, uint8_t* dest, unsigned step, uint32_t width) {
    uint32_t read = 0, written = 0;
    while (read < inBytes) {
        const int control = int8_t(in[read++]);
        if (control >= 0) {
            const uint32_t count = uint32_t(control) + 1;
            if (count > inBytes - read || count > width - written)
                return false;
            for (uint32_t i = 0; dest && i < count; ++i)
                dest[size_t(written + i) * step] = in[read + i];
            read += count;
            written += count;
        } else {
            const uint32_t count = uint32_t(1 - control);
            if (read >= inBytes || count > width - written)
                return false;
            const uint8_t value = in[read++];
            for (uint32_t i = 0; dest && i < count; ++i)
                dest[size_t(written + i) * step] = value;
            written += count;
        }
    }
    return written == width;
}

bool Parse(const uint8_t* data, uint32_t bytes, PsdInfo* info) {
    if (!data || bytes < PSD_HEADER_BYTES || ImgFileLoadU32BE(data) != PSD_SIGNATURE ||
        ImgFileLoadU16BE(data + PSD_OFS_VERSION) != PSD_VERSION ||
        ImgFileLoadU16BE(data + PSD_OFS_DEPTH) != PSD_DEPTH)
        return false;
    const uint32_t channels = ImgFileLoadU16BE(data + PSD_OFS_CHANNELS);
    const unsigned format = FormatOf(ImgFileLoadU16BE(data + PSD_OFS_MODE), channels);
    if (format == GR_FORMATS)
        return false;
    const Coord2u dims = {ImgFileLoadU32BE(data + PSD_OFS_WIDTH),
                          ImgFileLoadU32BE(data + PSD_OFS_HEIGHT)};
    if (!ImgFileDimsAllowed(format, dims))
        return false;

    // Colour mode data, image resources, layer and mask section: each a u32 length and data.
    uint64_t offset = PSD_HEADER_BYTES;
    uint64_t sectionStart[3];
    uint32_t sectionBytes[3];
    for (unsigned section = 0; section < 3; ++section) {
        if (offset + 4 > bytes)
            return false;
        sectionBytes[section] = ImgFileLoadU32BE(data + offset);
        sectionStart[section] = offset + 4;
        offset += 4 + uint64_t(sectionBytes[section]);
    }
    if (format == GR_FORMAT_P8 && sectionBytes[0] != PSD_PALETTE_BYTES)
        return false;
    if (offset + 2 > bytes)
        return false;
    const uint16_t compression = ImgFileLoadU16BE(data + offset);
    if (compression != PSD_COMP_RAW && compression != PSD_COMP_RLE)
        return false;
    offset += 2;

    const uint32_t bytesPerPixel = ImgFmtGetBitCount(format) / 8;
    const uint32_t readChannels =
        std::min<uint32_t>({channels, bytesPerPixel, PSD_MAX_CHANNELS_READ});
    const uint64_t plane = uint64_t(dims.x) * dims.y;
    if (compression == PSD_COMP_RAW) {
        if (offset + readChannels * plane > bytes)
            return false;
    } else {
        // Row byte counts of every channel, then the coded rows channel by channel.
        const uint64_t table = uint64_t(dims.y) * channels * 2;
        if (offset + table > bytes)
            return false;
        // Every row read must decode to exactly the width, so the read never refuses a file
        // the probe accepted after the image was allocated.
        uint64_t rowStart = offset + table;
        for (uint64_t row = 0; row < uint64_t(dims.y) * readChannels; ++row) {
            const uint32_t rowBytes = ImgFileLoadU16BE(data + offset + row * 2);
            if (rowStart + rowBytes > bytes ||
                !DecodeRow(data + rowStart, rowBytes, nullptr, 0, dims.x))
                return false;
            rowStart += rowBytes;
        }
    }
    info->format = format;
    info->dims = dims;
    info->channels = channels;
    info->readChannels = readChannels;
    info->paletteStart = sectionStart[0];
    info->paletteBytes = sectionBytes[0];
    info->compression = compression;
    info->imageStart = offset;
    return true;
}

} // namespace

uint32_t ImgPsdProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels) {
    ImgFileClearProbe(format, dims, levels);
    PsdInfo info;
    if (!Parse(data, bytes, &info))
        return 0;
    *format = info.format;
    *dims = info.dims;
    *levels = 1;
    return 1;
}

uint32_t ImgPsdRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette) {
    ASSERTMSG(levels == 1, "levels == 1");
    PsdInfo info;
    if (!Parse(data, bytes, &info) || info.format != format || info.dims.x != dims.x ||
        info.dims.y != dims.y)
        return 0;
    uint8_t* level = levelBits[0];
    ASSERT(level);
    if (palette && format == GR_FORMAT_P8) {
        const uint8_t* colors = data + info.paletteStart;
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            palette[i] = 0xFF000000 | uint32_t(colors[i]) << 16 | uint32_t(colors[256 + i]) << 8 |
                         colors[512 + i];
        }
    }
    const unsigned bytesPerPixel = ImgFmtGetBitCount(format) / 8;
    const uint64_t plane = uint64_t(dims.x) * dims.y;
    if (info.compression == PSD_COMP_RAW) {
        for (unsigned channel = 0; channel < info.readChannels; ++channel) {
            const uint8_t* source = data + info.imageStart + channel * plane;
            uint8_t* dest = level + ChannelByte(bytesPerPixel, channel);
            for (uint64_t i = 0; i < plane; ++i)
                dest[i * bytesPerPixel] = source[i];
        }
        return 1;
    }
    const uint8_t* counts = data + info.imageStart;
    uint64_t rowStart = info.imageStart + uint64_t(dims.y) * info.channels * 2;
    for (unsigned channel = 0; channel < info.readChannels; ++channel) {
        for (uint32_t y = 0; y < dims.y; ++y) {
            const uint32_t rowBytes =
                ImgFileLoadU16BE(counts + (uint64_t(channel) * dims.y + y) * 2);
            uint8_t* dest =
                level + uint64_t(y) * dims.x * bytesPerPixel + ChannelByte(bytesPerPixel, channel);
            if (!DecodeRow(data + rowStart, rowBytes, dest, bytesPerPixel, dims.x))
                return 0;
            rowStart += rowBytes;
        }
    }
    return 1;
}

uint32_t ImgPsdWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    ASSERT(format < GR_FORMATS);
    ASSERT(fileData);
    if (levels != 1 || (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB888 &&
                        format != GR_FORMAT_L8 && format != GR_FORMAT_P8))
        return 0;
    const bool paletted = format == GR_FORMAT_P8;
    ASSERT(!paletted || palette);
    const unsigned bytesPerPixel = ImgFmtGetBitCount(format) / 8;
    const uint64_t plane = uint64_t(dims.x) * dims.y;
    const uint32_t paletteBytes = paletted ? PSD_PALETTE_BYTES : 0;
    uint8_t* out = ImgFileGrow(fileData, PSD_HEADER_BYTES + 4 + paletteBytes + 4 + 4 + 2 +
                                             plane * bytesPerPixel);
    if (!out)
        return 0;
    ImgFileStoreU32BE(out, PSD_SIGNATURE);
    ImgFileStoreU16BE(out + PSD_OFS_VERSION, PSD_VERSION);
    ImgFileStoreU16BE(out + PSD_OFS_CHANNELS, uint16_t(bytesPerPixel));
    ImgFileStoreU32BE(out + PSD_OFS_HEIGHT, dims.y);
    ImgFileStoreU32BE(out + PSD_OFS_WIDTH, dims.x);
    ImgFileStoreU16BE(out + PSD_OFS_DEPTH, PSD_DEPTH);
    ImgFileStoreU16BE(out + PSD_OFS_MODE, paletted                 ? PSD_MODE_INDEXED
                                          : format == GR_FORMAT_L8 ? PSD_MODE_GREYSCALE
                                                                   : PSD_MODE_RGB);
    uint8_t* p = out + PSD_HEADER_BYTES;
    ImgFileStoreU32BE(p, paletteBytes);
    p += 4;
    if (paletted) {
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            p[i] = uint8_t(palette[i] >> 16);
            p[256 + i] = uint8_t(palette[i] >> 8);
            p[512 + i] = uint8_t(palette[i]);
        }
        p += PSD_PALETTE_BYTES;
    }
    p += 4 + 4 + 2; // empty image resources and layer sections, raw compression: all zero
    const uint8_t* level = levelBits[0];
    for (unsigned channel = 0; channel < bytesPerPixel; ++channel) {
        const uint8_t* source = level + ChannelByte(bytesPerPixel, channel);
        for (uint64_t i = 0; i < plane; ++i)
            *p++ = source[i * bytesPerPixel];
    }
    return 1;
}
