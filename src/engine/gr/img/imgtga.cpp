// TGA files: an 18-byte header, the image id, an optional colour map, the pixels raw or in
// run-length packets that run across rows, and for version 2 files a 26-byte footer. The
// writer always adds the footer and codes runs when that makes the pixel data smaller.
#include "engine/gr/img/imgfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgfileint.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t TGA_HEADER_BYTES = 18;
constexpr uint32_t TGA_FOOTER_BYTES = 26;
constexpr char TGA_SIGNATURE[] = "TRUEVISION-XFILE."; // followed by a zero byte
constexpr uint32_t TGA_SIGNATURE_BYTES = 18;          // with the zero byte

constexpr uint8_t TGA_TYPE_MAPPED = 1;
constexpr uint8_t TGA_TYPE_TRUE_COLOR = 2;
constexpr uint8_t TGA_TYPE_GREY = 3;
constexpr uint8_t TGA_TYPE_RLE = 0x8;
constexpr uint8_t TGA_DESC_RIGHT_TO_LEFT = 0x10;
constexpr uint8_t TGA_DESC_TOP_TO_BOTTOM = 0x20;
constexpr unsigned TGA_MAX_PACKET = 128;

constexpr unsigned OFS_ID_LENGTH = 0, OFS_MAP_TYPE = 1, OFS_IMAGE_TYPE = 2, OFS_MAP_FIRST = 3,
                   OFS_MAP_LENGTH = 5, OFS_MAP_ENTRY = 7, OFS_WIDTH = 12, OFS_HEIGHT = 14,
                   OFS_DEPTH = 16, OFS_DESCRIPTOR = 17;

struct TgaInfo {
    unsigned format;
    Coord2u dims;
    uint32_t depth;
    uint8_t descriptor;
    bool rle;
    bool hasMap;
    uint32_t mapFirst, mapLength, mapEntryBits;
    uint64_t mapStart;
    uint64_t pixelStart;
    uint64_t pixelEnd; // where the pixel data stop: the footer or an area it names
};

bool HasFooter(const uint8_t* data, uint32_t bytes) {
    if (bytes <= TGA_FOOTER_BYTES)
        return false;
    const uint8_t* signature = data + bytes - TGA_SIGNATURE_BYTES;
    for (unsigned i = 0; i < TGA_SIGNATURE_BYTES; ++i) {
        uint8_t c = signature[i];
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        if (c != uint8_t(TGA_SIGNATURE[i]))
            return false;
    }
    return true;
}

unsigned FormatOf(uint8_t type, uint32_t depth, uint32_t alphaBits) {
    if (type == TGA_TYPE_MAPPED)
        return GR_FORMAT_P8;
    if (depth == 8)
        return alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
    switch (depth) {
    case 32:
        return GR_FORMAT_ARGB8888;
    case 24:
        return GR_FORMAT_RGB888;
    case 16:
        return alphaBits == 1 ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555;
    default:
        return GR_FORMAT_RGB555;
    }
}

bool Parse(const uint8_t* data, uint32_t bytes, TgaInfo* info) {
    if (!data || bytes < TGA_HEADER_BYTES)
        return false;
    const uint8_t imageType = data[OFS_IMAGE_TYPE];
    const uint8_t type = imageType & 7;
    const bool hasMap = data[OFS_MAP_TYPE] & 1;
    const uint32_t depth = data[OFS_DEPTH];
    if (type == TGA_TYPE_MAPPED) {
        if (!hasMap || depth != 8)
            return false;
    } else if (type == TGA_TYPE_TRUE_COLOR) {
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return false;
    } else if (type != TGA_TYPE_GREY || depth != 8) {
        return false;
    }
    const uint8_t descriptor = data[OFS_DESCRIPTOR];
    const uint32_t alphaBits = descriptor & 0xF;
    if (alphaBits > depth || alphaBits >= 9)
        return false;
    if ((depth == 15 || depth == 16 || depth == 24) && alphaBits > 1)
        return false;
    uint64_t mapBytes = 0;
    const uint32_t mapFirst = LoadU16(data + OFS_MAP_FIRST);
    const uint32_t mapLength = LoadU16(data + OFS_MAP_LENGTH);
    const uint32_t mapEntryBits = data[OFS_MAP_ENTRY];
    if (hasMap) {
        if (!mapLength || mapFirst + mapLength > IMG_PALETTE_ENTRIES)
            return false;
        if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
            return false;
        mapBytes = uint64_t(mapLength) * ((mapEntryBits + 7) / 8);
    }
    const Coord2u dims = {LoadU16(data + OFS_WIDTH), LoadU16(data + OFS_HEIGHT)};
    const unsigned format = FormatOf(type, depth, alphaBits);
    if (!ImgFileDimsAllowed(format, dims))
        return false;
    const bool rle = imageType & TGA_TYPE_RLE;
    const uint64_t mapStart = TGA_HEADER_BYTES + uint64_t(data[OFS_ID_LENGTH]);
    const uint64_t pixelStart = mapStart + mapBytes;
    const uint64_t count = uint64_t(dims.x) * dims.y;
    const uint64_t pixelBytes = (depth + 7) / 8;
    // Run-length data holds at best one run packet (a count byte and one pixel) per 128
    // pixels: a file shorter than that cannot describe the image and is not allocated for.
    const uint64_t pixelData =
        rle ? (count + TGA_MAX_PACKET - 1) / TGA_MAX_PACKET * (1 + pixelBytes) : count * pixelBytes;
    const uint64_t minimum = pixelStart + pixelData;
    if (minimum > bytes)
        return false;
    uint64_t pixelEnd = bytes;
    if (HasFooter(data, bytes)) {
        const uint32_t extension = LoadU32(data + bytes - TGA_FOOTER_BYTES);
        const uint32_t developer = LoadU32(data + bytes - TGA_FOOTER_BYTES + 4);
        if (minimum + TGA_FOOTER_BYTES > bytes || extension >= bytes || developer >= bytes)
            return false;
        if ((extension && extension < minimum) || (developer && developer < minimum))
            return false;
        pixelEnd = bytes - TGA_FOOTER_BYTES;
        if (extension)
            pixelEnd = std::min<uint64_t>(pixelEnd, extension);
        if (developer)
            pixelEnd = std::min<uint64_t>(pixelEnd, developer);
    }
    info->format = format;
    info->dims = dims;
    info->depth = depth;
    info->descriptor = descriptor;
    info->rle = rle;
    info->hasMap = hasMap;
    info->mapFirst = mapFirst;
    info->mapLength = mapLength;
    info->mapEntryBits = mapEntryBits;
    info->mapStart = mapStart;
    info->pixelStart = pixelStart;
    info->pixelEnd = pixelEnd;
    return true;
}

uint32_t MapEntry(const uint8_t* entry, uint32_t bits) {
    if (bits == 32)
        return LoadU32(entry);
    if (bits == 24)
        return 0xFF000000 | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    const uint32_t value = LoadU16(entry);
    const uint32_t alpha = (bits == 15 || (value & 0x8000)) ? 0xFF000000 : 0;
    return alpha | EQ_UP(8, 5, value >> 10 & 0x1F) << 16 | EQ_UP(8, 5, value >> 5 & 0x1F) << 8 |
           EQ_UP(8, 5, value & 0x1F);
}

void ReadMap(const uint8_t* data, const TgaInfo& info, uint32_t* palette) {
    const unsigned entryBytes = (info.mapEntryBits + 7) / 8;
    for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
        const bool inMap = info.hasMap && i >= info.mapFirst && i < info.mapFirst + info.mapLength;
        palette[i] = inMap ? MapEntry(data + info.mapStart + (i - info.mapFirst) * entryBytes,
                                      info.mapEntryBits)
                           : 0xFF000000;
    }
}

// Where the n-th pixel in file order lands in the level.
uint8_t* PixelAddress(uint8_t* level, const TgaInfo& info, uint64_t n, unsigned bpp) {
    const uint64_t width = info.dims.x;
    uint64_t y = n / width, x = n % width;
    if (!(info.descriptor & TGA_DESC_TOP_TO_BOTTOM))
        y = info.dims.y - 1 - y;
    if (info.descriptor & TGA_DESC_RIGHT_TO_LEFT)
        x = width - 1 - x;
    return level + (y * width + x) * bpp;
}

bool PixelsEqual(const uint8_t* a, const uint8_t* b, unsigned bpp) {
    return !std::memcmp(a, b, bpp);
}

// Run-length packets of the pixels in file order (the image's last row first).
void EncodeRle(const uint8_t* level, Coord2u dims, unsigned bpp, TArray<uint8_t>* out) {
    const uint64_t count = uint64_t(dims.x) * dims.y;
    auto pixel = [&](uint64_t n) {
        const uint64_t y = dims.y - 1 - n / dims.x, x = n % dims.x;
        return level + (y * dims.x + x) * bpp;
    };
    for (uint64_t n = 0; n < count;) {
        uint64_t run = 1;
        while (n + run < count && run < TGA_MAX_PACKET &&
               PixelsEqual(pixel(n + run), pixel(n), bpp))
            ++run;
        if (run >= 2) {
            out->Add(uint8_t(0x80 | (run - 1)));
            out->Append(pixel(n), bpp);
            n += run;
            continue;
        }
        // Literal pixels up to the next pair of equal ones.
        uint64_t literal = 1;
        while (n + literal < count && literal < TGA_MAX_PACKET &&
               !(n + literal + 1 < count &&
                 PixelsEqual(pixel(n + literal), pixel(n + literal + 1), bpp)))
            ++literal;
        out->Add(uint8_t(literal - 1));
        for (uint64_t i = 0; i < literal; ++i)
            out->Append(pixel(n + i), bpp);
        n += literal;
    }
}

} // namespace

uint32_t ImgTgaProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels) {
    ImgFileClearProbe(format, dims, levels);
    TgaInfo info;
    if (!Parse(data, bytes, &info))
        return 0;
    *format = info.format;
    *dims = info.dims;
    *levels = 1;
    return 1;
}

uint32_t ImgTgaRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette) {
    ASSERTMSG(levels == 1, "levels == 1");
    TgaInfo info;
    if (!Parse(data, bytes, &info) || info.format != format || info.dims.x != dims.x ||
        info.dims.y != dims.y)
        return 0;
    uint8_t* level = levelBits[0];
    ASSERT(level);
    if (palette)
        ReadMap(data, info, palette);
    const unsigned bpp = ImgFmtGetBitCount(format) / 8;
    const uint64_t count = uint64_t(dims.x) * dims.y;
    uint64_t offset = info.pixelStart;
    if (!info.rle) {
        ASSERTMSG(offset + count * bpp <= info.pixelEnd,
                  "offset + dims.y * bytesPerScanLine <= termOffset");
        for (uint64_t n = 0; n < count; ++n, offset += bpp)
            std::memcpy(PixelAddress(level, info, n, bpp), data + offset, bpp);
        return 1;
    }
    // Missing input reads as zeros: packets of one pixel of zero bytes.
    const uint64_t end = info.pixelEnd;
    for (uint64_t n = 0; n < count;) {
        const uint8_t packet = ImgFileByteAt(data, end, offset++);
        uint64_t run = (packet & 0x7F) + 1;
        run = std::min(run, count - n);
        if (packet & 0x80) {
            uint8_t value[4];
            for (unsigned i = 0; i < bpp; ++i)
                value[i] = ImgFileByteAt(data, end, offset++);
            for (uint64_t i = 0; i < run; ++i)
                std::memcpy(PixelAddress(level, info, n++, bpp), value, bpp);
        } else {
            for (uint64_t i = 0; i < run; ++i) {
                uint8_t* dest = PixelAddress(level, info, n++, bpp);
                for (unsigned b = 0; b < bpp; ++b)
                    dest[b] = ImgFileByteAt(data, end, offset++);
            }
        }
    }
    return 1;
}

uint32_t ImgTgaWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    ASSERT(format < GR_FORMATS);
    ASSERT(fileData);
    if (levels != 1)
        return 0;
    switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_ARGB1555:
    case GR_FORMAT_RGB888:
    case GR_FORMAT_RGB555:
    case GR_FORMAT_L8:
    case GR_FORMAT_A8:
    case GR_FORMAT_P8:
        break;
    default:
        return 0;
    }
    // The header stores the sides as u16.
    if (dims.x > 0xFFFF || dims.y > 0xFFFF)
        return 0;
    const bool paletted = format == GR_FORMAT_P8;
    ASSERT(!paletted || palette);
    const bool translucent = paletted && ImgPalHasAlpha(palette);
    const uint32_t mapBytes = !paletted ? 0 : translucent ? IMG_PALETTE_BYTES : 768;
    const unsigned bitCount = ImgFmtGetBitCount(format);
    const unsigned bpp = bitCount / 8;
    const uint64_t rawBytes = uint64_t(dims.x) * dims.y * bpp;
    TArray<uint8_t> runs;
    EncodeRle(levelBits[0], dims, bpp, &runs);
    const bool useRle = runs.Count() < rawBytes;
    const uint64_t pixelBytes = useRle ? runs.Count() : rawBytes;
    uint8_t* out =
        ImgFileGrow(fileData, TGA_HEADER_BYTES + mapBytes + pixelBytes + TGA_FOOTER_BYTES);
    if (!out)
        return 0;
    uint8_t type = format == GR_FORMAT_P8 ? TGA_TYPE_MAPPED
                   : bitCount == 8        ? TGA_TYPE_GREY
                                          : TGA_TYPE_TRUE_COLOR;
    if (useRle)
        type |= TGA_TYPE_RLE;
    out[OFS_IMAGE_TYPE] = type;
    StoreU16(out + OFS_WIDTH, uint16_t(dims.x));
    StoreU16(out + OFS_HEIGHT, uint16_t(dims.y));
    out[OFS_DEPTH] = uint8_t(bitCount);
    if (paletted) {
        out[OFS_MAP_TYPE] = 1;
        StoreU16(out + OFS_MAP_LENGTH, IMG_PALETTE_ENTRIES);
        out[OFS_MAP_ENTRY] = translucent ? 32 : 24;
        out[OFS_DESCRIPTOR] = 8;
    } else {
        out[OFS_DESCRIPTOR] = uint8_t(ImgFmtGetAlphaBits(format));
    }
    uint8_t* p = out + TGA_HEADER_BYTES;
    if (paletted) {
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            if (translucent) {
                StoreU32(p, palette[i]);
                p += 4;
            } else {
                *p++ = uint8_t(palette[i]);
                *p++ = uint8_t(palette[i] >> 8);
                *p++ = uint8_t(palette[i] >> 16);
            }
        }
    }
    if (useRle) {
        std::memcpy(p, runs.Ptr(), runs.Count());
        p += runs.Count();
    } else {
        const size_t rowBytes = size_t(dims.x) * bpp;
        for (uint32_t y = dims.y; y-- > 0;) {
            std::memcpy(p, levelBits[0] + y * rowBytes, rowBytes);
            p += rowBytes;
        }
    }
    std::memcpy(p + 8, TGA_SIGNATURE, TGA_SIGNATURE_BYTES);
    return 1;
}
