// BMP files: a 14-byte file header, an information header of at least 40 bytes (16 for the
// old kinds), optional bit-field masks and palette, then bottom-up rows padded to 4 bytes or
// RLE8 runs. A negative height (top-down rows) reads as an unsigned size far past any image
// this reader allocates, so such files are refused.
#include "engine/gr/img/imgfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgfileint.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t BMP_TYPE = 0x4D42; // "BM"
constexpr uint32_t BMP_FILE_HEADER_BYTES = 14;
constexpr uint32_t BMP_INFO_BYTES = 40;
constexpr uint32_t BMP_MIN_FILE_BYTES = 30;
constexpr uint32_t BMP_MIN_INFO_BYTES = 16;
constexpr uint32_t BMP_ALPHA_MASK_INFO_BYTES = 56;
constexpr uint32_t BMP_MASKS_BYTES = 12;
constexpr uint32_t BMP_PALETTE_ENTRIES = 256;

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_BITFIELDS = 3;

// Field offsets from the start of the file.
constexpr unsigned OFS_TYPE = 0, OFS_FILE_SIZE = 2, OFS_RESERVED = 6, OFS_OFF_BITS = 10,
                   OFS_INFO_SIZE = 14, OFS_WIDTH = 18, OFS_HEIGHT = 22, OFS_PLANES = 26,
                   OFS_BIT_COUNT = 28, OFS_COMPRESSION = 30, OFS_SIZE_IMAGE = 34, OFS_CLR_USED = 46,
                   OFS_CLR_IMPORTANT = 50, OFS_RED_MASK = 54, OFS_GREEN_MASK = 58,
                   OFS_BLUE_MASK = 62, OFS_ALPHA_MASK = 66;

uint64_t RowStride(uint64_t bitCount, uint64_t width) {
    return (bitCount * width + 31) / 32 * 4;
}

// What the probe learns beyond its outputs; the reader uses it.
struct BmpInfo {
    unsigned format;
    Coord2u dims;
    uint32_t bitCount;
    uint32_t compression;
    uint32_t offBits;
    uint64_t paletteStart;
};

bool Parse(const uint8_t* data, uint32_t bytes, BmpInfo* info) {
    if (!data || bytes < BMP_MIN_FILE_BYTES)
        return false;
    const uint32_t infoSize = LoadU32(data + OFS_INFO_SIZE);
    // The whole information header must lie in the file, not only its size.
    if (infoSize < BMP_MIN_INFO_BYTES || BMP_FILE_HEADER_BYTES + uint64_t(infoSize) > bytes)
        return false;
    if (LoadU16(data + OFS_TYPE) != BMP_TYPE || LoadU32(data + OFS_FILE_SIZE) != bytes ||
        LoadU32(data + OFS_RESERVED))
        return false;
    const uint32_t offBits = LoadU32(data + OFS_OFF_BITS);
    if (offBits < uint64_t(infoSize) + BMP_FILE_HEADER_BYTES || LoadU16(data + OFS_PLANES) != 1)
        return false;
    const uint32_t bitCount = LoadU16(data + OFS_BIT_COUNT);
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    const bool fullInfo = infoSize >= BMP_INFO_BYTES;
    const uint32_t compression = fullInfo ? LoadU32(data + OFS_COMPRESSION) : BI_RGB;
    if (compression != BI_RGB && compression != BI_BITFIELDS &&
        !(compression == BI_RLE8 && bitCount == 8))
        return false;

    unsigned format = GR_FORMATS;
    uint64_t paletteStart = BMP_FILE_HEADER_BYTES + uint64_t(infoSize);
    const uint32_t clrUsed = fullInfo ? LoadU32(data + OFS_CLR_USED) : 0;
    if (compression == BI_BITFIELDS) {
        if (bytes < OFS_ALPHA_MASK)
            return false;
        uint32_t masks[IMG_CHANNELS] = {LoadU32(data + OFS_BLUE_MASK),
                                        LoadU32(data + OFS_GREEN_MASK),
                                        LoadU32(data + OFS_RED_MASK), 0};
        if (infoSize >= BMP_ALPHA_MASK_INFO_BYTES) {
            if (bytes < OFS_ALPHA_MASK + 4)
                return false;
            masks[IMG_CHANNEL_ALPHA] = LoadU32(data + OFS_ALPHA_MASK);
        }
        if (infoSize == BMP_INFO_BYTES)
            paletteStart += BMP_MASKS_BYTES;
        const bool noMasks = !(masks[0] | masks[1] | masks[2] | masks[3]);
        if (bitCount == 8 && clrUsed && noMasks)
            format = GR_FORMAT_P8;
        else
            format = ImgFmtFromMasks(masks, false);
        if (format >= GR_FORMATS || ImgFmtGetBitCount(format) > bitCount)
            return false;
    } else if (bitCount == 8) {
        format = GR_FORMAT_P8;
    } else {
        format = bitCount == 16 ? GR_FORMAT_RGB555 : GR_FORMAT_RGB888;
    }
    if (format == GR_FORMAT_P8) {
        if (!fullInfo || paletteStart + uint64_t(clrUsed) * 4 > offBits)
            return false;
    }
    const uint32_t sizeImage = fullInfo ? LoadU32(data + OFS_SIZE_IMAGE) : 0;
    if (uint64_t(offBits) + sizeImage > bytes)
        return false;
    const Coord2u dims = {LoadU32(data + OFS_WIDTH), LoadU32(data + OFS_HEIGHT)};
    if (!ImgFileDimsAllowed(format, dims))
        return false;
    if (compression != BI_RLE8) {
        const uint64_t rows = uint64_t(dims.y) * RowStride(bitCount, dims.x);
        if (sizeImage && rows > sizeImage)
            return false;
        // With no image size given the rows must still lie within the file.
        if (uint64_t(offBits) + rows > bytes)
            return false;
    } else {
        // Every two bytes of RLE8 fill at most a run of 255 pixels or the rest of a line; data
        // too short to cover the image that way is refused before anything is allocated.
        const uint64_t codes = (bytes - offBits) / 2;
        const uint64_t perCode = std::max<uint64_t>(255, dims.x);
        if (codes * perCode < uint64_t(dims.x) * dims.y)
            return false;
    }
    info->format = format;
    info->dims = dims;
    info->bitCount = bitCount;
    info->compression = compression;
    info->offBits = offBits;
    info->paletteStart = paletteStart;
    return true;
}

// RLE8 into a one-byte-per-pixel level; missing input reads as zeros (ends of lines).
void DecodeRle8(const uint8_t* data, uint32_t bytes, uint64_t offset, Coord2u dims,
                uint8_t* level) {
    const uint64_t width = dims.x, height = dims.y;
    uint64_t x = 0, y = 0; // y counts file rows, bottom-up
    // Pixels past the width are dropped until the line's end code.
    auto put = [&](uint8_t value) {
        if (x < width)
            level[(height - 1 - y) * width + x++] = value;
    };
    auto fillTo = [&](uint64_t endPos, uint8_t value) {
        // Linear positions in file order.
        uint64_t pos = y * width + x;
        endPos = std::min(endPos, width * height);
        for (; pos < endPos; ++pos)
            level[(height - 1 - pos / width) * width + pos % width] = value;
        y = pos / width;
        x = pos % width;
    };
    while (y < height) {
        const uint8_t count = ImgFileByteAt(data, bytes, offset++);
        const uint8_t value = ImgFileByteAt(data, bytes, offset++);
        if (count) {
            for (unsigned i = 0; i < count; ++i)
                put(value);
            continue;
        }
        if (value == 0) {
            for (; x < width; ++x)
                level[(height - 1 - y) * width + x] = 255;
            ++y;
            x = 0;
        } else if (value == 1) {
            fillTo(width * height, 255);
            return;
        } else if (value == 2) {
            const uint64_t dx = ImgFileByteAt(data, bytes, offset++);
            const uint64_t dy = ImgFileByteAt(data, bytes, offset++);
            fillTo(y * width + x + dx + dy * width, 0);
        } else {
            for (unsigned i = 0; i < value; ++i)
                put(ImgFileByteAt(data, bytes, offset++));
            offset += value & 1;
        }
    }
}

bool FormatWritable(unsigned format) {
    const uint32_t flags = ImgFmtClassify(format);
    if (flags & IMG_FMT_PALETTED)
        return true;
    return (flags & IMG_FMT_PACKED_COLOR) && !(flags & IMG_FMT_ALPHA);
}

// RLE8 of one byte-per-pixel level, rows bottom-up.
void EncodeRle8(const uint8_t* level, Coord2u dims, TArray<uint8_t>* out) {
    auto put = [&](uint8_t a, uint8_t b) {
        out->Add(a);
        out->Add(b);
    };
    for (uint32_t y = dims.y; y-- > 0;) {
        const uint8_t* row = level + size_t(y) * dims.x;
        uint32_t literalStart = 0, literalCount = 0;
        auto flush = [&]() {
            if (literalCount >= 3) {
                put(0, uint8_t(literalCount));
                out->Append(row + literalStart, literalCount);
                if (literalCount & 1)
                    out->Add(0);
            } else {
                for (uint32_t i = 0; i < literalCount; ++i)
                    put(1, row[literalStart + i]);
            }
            literalCount = 0;
        };
        for (uint32_t x = 0; x < dims.x;) {
            uint32_t run = 1;
            while (x + run < dims.x && run < 255 && row[x + run] == row[x])
                ++run;
            if (run >= 4) {
                flush();
                put(uint8_t(run), row[x]);
                x += run;
                continue;
            }
            if (!literalCount)
                literalStart = x;
            ++literalCount;
            ++x;
            if (literalCount == 254)
                flush();
        }
        flush();
        put(0, y ? 0 : 1);
    }
}

uint32_t Write(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
               Coord2u dims, unsigned levels, TArray<uint8_t>* fileData, bool rle) {
    ASSERT(format < GR_FORMATS);
    ASSERT(fileData);
    if (levels != 1 || !FormatWritable(format))
        return 0;
    const bool paletted = ImgFmtClassify(format) & IMG_FMT_PALETTED;
    ASSERT(!paletted || palette);
    const bool bitFields = !paletted && format != GR_FORMAT_RGB888 && format != GR_FORMAT_RGB555;
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    const uint32_t bytesPerPixel = bitCount / 8;
    const uint32_t headerBytes = BMP_FILE_HEADER_BYTES + BMP_INFO_BYTES +
                                 (bitFields ? BMP_MASKS_BYTES : 0) +
                                 (paletted ? IMG_PALETTE_BYTES : 0);
    const uint32_t offBits = (headerBytes + 3) & ~3u;
    const uint64_t stride = RowStride(bitCount, dims.x);
    const uint64_t plainBytes = offBits + stride * dims.y;

    TArray<uint8_t> runs;
    if (rle && bitCount == 8 && !bitFields)
        EncodeRle8(levelBits[0], dims, &runs);
    const bool useRle = runs.Count() && headerBytes + uint64_t(runs.Count()) < plainBytes;
    const uint64_t fileBytes = useRle ? headerBytes + uint64_t(runs.Count()) : plainBytes;
    if (fileBytes > 0xFFFFFFFF)
        return 0;
    uint8_t* out = ImgFileGrow(fileData, fileBytes);
    if (!out)
        return 0;
    const uint32_t dataOffset = useRle ? headerBytes : offBits;
    StoreU16(out + OFS_TYPE, BMP_TYPE);
    StoreU32(out + OFS_FILE_SIZE, uint32_t(fileBytes));
    StoreU32(out + OFS_OFF_BITS, dataOffset);
    StoreU32(out + OFS_INFO_SIZE, BMP_INFO_BYTES);
    StoreU32(out + OFS_WIDTH, dims.x);
    StoreU32(out + OFS_HEIGHT, dims.y);
    StoreU16(out + OFS_PLANES, 1);
    StoreU16(out + OFS_BIT_COUNT, uint16_t(bitCount));
    StoreU32(out + OFS_COMPRESSION, bitFields ? BI_BITFIELDS : useRle ? BI_RLE8 : BI_RGB);
    StoreU32(out + OFS_SIZE_IMAGE, uint32_t(fileBytes - dataOffset));
    StoreU32(out + OFS_CLR_USED, paletted ? BMP_PALETTE_ENTRIES : 0);
    StoreU32(out + OFS_CLR_IMPORTANT, paletted ? BMP_PALETTE_ENTRIES : 0);
    uint8_t* p = out + BMP_FILE_HEADER_BYTES + BMP_INFO_BYTES;
    if (bitFields) {
        uint32_t masks[IMG_CHANNELS];
        ImgFmtGetMasks(format, masks);
        StoreU32(p, masks[IMG_CHANNEL_RED]);
        StoreU32(p + 4, masks[IMG_CHANNEL_GREEN]);
        StoreU32(p + 8, masks[IMG_CHANNEL_BLUE]);
        p += BMP_MASKS_BYTES;
    }
    if (paletted) {
        for (unsigned i = 0; i < BMP_PALETTE_ENTRIES; ++i)
            StoreU32(p + i * 4, palette[i] & 0xFFFFFF);
    }
    if (useRle) {
        std::memcpy(out + dataOffset, runs.Ptr(), runs.Count());
    } else {
        const size_t rowBytes = size_t(dims.x) * bytesPerPixel;
        for (uint32_t y = 0; y < dims.y; ++y) {
            std::memcpy(out + dataOffset + (dims.y - 1 - y) * stride,
                        levelBits[0] + size_t(y) * rowBytes, rowBytes);
        }
    }
    return 1;
}

} // namespace

uint32_t ImgBmpProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels) {
    ImgFileClearProbe(format, dims, levels);
    BmpInfo info;
    if (!Parse(data, bytes, &info))
        return 0;
    *format = info.format;
    *dims = info.dims;
    *levels = 1;
    return 1;
}

uint32_t ImgBmpRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette) {
    ASSERTMSG(levels == 1, "levels == 1");
    BmpInfo info;
    if (!Parse(data, bytes, &info) || info.format != format || info.dims.x != dims.x ||
        info.dims.y != dims.y)
        return 0;
    uint8_t* level = levelBits[0];
    ASSERT(level);
    if (palette) {
        const uint64_t room =
            info.offBits > info.paletteStart ? info.offBits - info.paletteStart : 0;
        const uint64_t entries = std::min<uint64_t>(room / 4, BMP_PALETTE_ENTRIES);
        for (unsigned i = 0; i < BMP_PALETTE_ENTRIES; ++i) {
            if (i >= entries) {
                palette[i] = 0xFF000000;
                continue;
            }
            const uint8_t* entry = data + info.paletteStart + i * 4;
            palette[i] = 0xFF000000 | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
        }
    }
    if (info.compression == BI_RLE8) {
        DecodeRle8(data, bytes, info.offBits, dims, level);
        return 1;
    }
    const uint64_t stride = RowStride(info.bitCount, dims.x);
    const unsigned fileBpp = info.bitCount / 8;
    const unsigned bpp = ImgFmtGetBitCount(format) / 8;
    for (uint64_t y = 0; y < dims.y; ++y) {
        const uint8_t* source = data + info.offBits + (dims.y - 1 - y) * stride;
        uint8_t* dest = level + y * dims.x * bpp;
        if (fileBpp == bpp) {
            std::memcpy(dest, source, size_t(dims.x) * bpp);
            continue;
        }
        for (uint64_t x = 0; x < dims.x; ++x)
            std::memcpy(dest + x * bpp, source + x * fileBpp, bpp);
    }
    return 1;
}

uint32_t ImgBmpWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    return Write(levelBits, palette, format, dims, levels, fileData, false);
}

uint32_t ImgBmpWriteRle(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                        Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    return Write(levelBits, palette, format, dims, levels, fileData, true);
}
