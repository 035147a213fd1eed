// PCX files (8 bits per plane: one palette or grey plane, or three colour planes, each scan
// line run-length coded plane by plane, a 769-byte palette at the end of 256-colour files)
// and DCX files, which hold one PCX page per mip level.
#include "engine/gr/img/imgfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgfileint.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t PCX_HEADER_BYTES = 128;
constexpr uint32_t PCX_PALETTE_BYTES = 769; // the marker and 256 red, green, blue triples
constexpr uint32_t PCX_MIN_PALETTED_BYTES = PCX_HEADER_BYTES + PCX_PALETTE_BYTES;
constexpr uint8_t PCX_MANUFACTURER = 10;
constexpr uint8_t PCX_VERSION = 5;
constexpr uint8_t PCX_ENCODING = 1;
constexpr uint8_t PCX_PALETTE_MARKER = 12;
constexpr uint16_t PCX_PALETTE_COLOR = 1;
constexpr uint16_t PCX_PALETTE_GREY = 2;
constexpr uint8_t PCX_RUN = 0xC0;
constexpr uint32_t PCX_MAX_RUN = 63;
constexpr uint16_t PCX_RESOLUTION = 72;

constexpr unsigned OFS_MANUFACTURER = 0, OFS_VERSION = 1, OFS_ENCODING = 2, OFS_BITS = 3,
                   OFS_XMIN = 4, OFS_YMIN = 6, OFS_XMAX = 8, OFS_YMAX = 10, OFS_HRES = 12,
                   OFS_VRES = 14, OFS_EGA_PALETTE = 16, PCX_OFS_RESERVED = 64, PCX_OFS_PLANES = 65,
                   OFS_BYTES_PER_LINE = 66, OFS_PALETTE_TYPE = 68;

constexpr uint32_t DCX_MAGIC = 0x3ADE68B1; // 987654321

// Byte of pixel that holds plane p: "RGB 888" keeps blue, green, red in memory order.
unsigned PlaneByte(unsigned planes, unsigned plane) {
    return planes == 3 ? 2 - plane : 0;
}

void WritePcxLine(const uint8_t* pixels, unsigned step, uint32_t width, uint8_t*& out) {
    for (uint32_t x = 0; x < width;) {
        const uint8_t value = pixels[size_t(x) * step];
        uint32_t run = 1;
        while (x + run < width && run < PCX_MAX_RUN && pixels[size_t(x + run) * step] == value)
            ++run;
        if (run > 1 || value >= PCX_RUN)
            *out++ = uint8_t(PCX_RUN | run);
        *out++ = value;
        x += run;
    }
}

// The page bounds of page k of a DCX file, or false.
struct DcxPages {
    uint32_t offsets[IMG_DCX_MAX_PAGES];
    unsigned count;
};

bool ReadDcxPages(const uint8_t* data, uint32_t bytes, DcxPages* pages) {
    if (!data || bytes < 12 || LoadU32(data) != DCX_MAGIC)
        return false;
    pages->count = 0;
    uint32_t previous = 0;
    for (unsigned i = 0; i < IMG_DCX_MAX_PAGES; ++i) {
        const uint64_t at = 4 + uint64_t(i) * 4;
        if (at + 4 > bytes)
            return false;
        const uint32_t offset = LoadU32(data + at);
        if (!offset)
            break;
        if (offset <= previous)
            return false;
        pages->offsets[pages->count++] = offset;
        previous = offset;
    }
    if (!pages->count)
        return false;
    const uint64_t tableEnd = 4 + uint64_t(pages->count) * 4;
    for (unsigned i = 0; i < pages->count; ++i) {
        if (pages->offsets[i] < tableEnd || pages->offsets[i] > bytes)
            return false;
    }
    return true;
}

uint32_t PageEnd(const DcxPages& pages, unsigned page, uint32_t bytes) {
    return page + 1 < pages.count ? pages.offsets[page + 1] : bytes;
}

} // namespace

uint32_t ImgPcxProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels) {
    ImgFileClearProbe(format, dims, levels);
    if (!data || bytes < PCX_HEADER_BYTES)
        return 0;
    if (data[OFS_MANUFACTURER] != PCX_MANUFACTURER || data[OFS_VERSION] < PCX_VERSION ||
        data[OFS_ENCODING] != PCX_ENCODING || data[OFS_BITS] != 8 || data[PCX_OFS_RESERVED])
        return 0;
    const uint32_t xmin = LoadU16(data + OFS_XMIN), ymin = LoadU16(data + OFS_YMIN);
    const uint32_t xmax = LoadU16(data + OFS_XMAX), ymax = LoadU16(data + OFS_YMAX);
    if (xmax < xmin || ymax < ymin)
        return 0;
    const Coord2u fileDims = {xmax - xmin + 1, ymax - ymin + 1};
    const unsigned planes = data[PCX_OFS_PLANES];
    const uint16_t paletteType = LoadU16(data + OFS_PALETTE_TYPE);
    if ((planes != 1 && planes != 3) || LoadU16(data + OFS_BYTES_PER_LINE) != fileDims.x ||
        (paletteType != PCX_PALETTE_COLOR && paletteType != PCX_PALETTE_GREY))
        return 0;
    unsigned fileFormat;
    if (planes == 3) {
        fileFormat = GR_FORMAT_RGB888;
    } else if (paletteType == PCX_PALETTE_GREY) {
        fileFormat = GR_FORMAT_L8;
    } else {
        if (bytes < PCX_MIN_PALETTED_BYTES || data[bytes - PCX_PALETTE_BYTES] != PCX_PALETTE_MARKER)
            return 0;
        fileFormat = GR_FORMAT_P8;
    }
    // Runs never cross a line, so each line of each plane needs at least its 63-pixel runs
    // (two bytes each, the last possibly one literal byte): a shorter file is not allocated for.
    const uint64_t lineBytes = 2 * ((uint64_t(fileDims.x) + PCX_MAX_RUN - 1) / PCX_MAX_RUN) - 1;
    const uint64_t minimum = PCX_HEADER_BYTES + uint64_t(planes) * fileDims.y * lineBytes +
                             (fileFormat == GR_FORMAT_P8 ? PCX_PALETTE_BYTES : 0);
    if (bytes < minimum || !ImgFileDimsAllowed(fileFormat, fileDims))
        return 0;
    *format = fileFormat;
    *dims = fileDims;
    *levels = 1;
    return 1;
}

uint32_t ImgPcxRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette) {
    ASSERTMSG(levels == 1, "levels == 1");
    unsigned fileFormat, fileLevels;
    Coord2u fileDims;
    if (!ImgPcxProbe(data, bytes, &fileFormat, &fileDims, &fileLevels) || fileFormat != format ||
        fileDims.x != dims.x || fileDims.y != dims.y)
        return 0;
    uint8_t* level = levelBits[0];
    ASSERT(level);
    const unsigned planes = data[PCX_OFS_PLANES];
    const uint64_t end = format == GR_FORMAT_P8 ? bytes - PCX_PALETTE_BYTES : bytes;
    uint64_t offset = PCX_HEADER_BYTES;
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (unsigned plane = 0; plane < planes; ++plane) {
            uint8_t* dest = level + size_t(y) * dims.x * planes + PlaneByte(planes, plane);
            // A run never carries over into the next plane or line.
            for (uint32_t x = 0; x < dims.x;) {
                uint8_t value = ImgFileByteAt(data, end, offset++);
                uint32_t count = 1;
                if ((value & PCX_RUN) == PCX_RUN) {
                    count = value & ~PCX_RUN;
                    value = ImgFileByteAt(data, end, offset++);
                }
                for (; count && x < dims.x; --count, ++x)
                    dest[size_t(x) * planes] = value;
            }
        }
    }
    if (format == GR_FORMAT_P8 && palette) {
        const uint8_t* footer = data + bytes - PCX_PALETTE_BYTES;
        ASSERTMSG(footer[0] == PCX_PALETTE_MARKER, "footer.signature2 == SIGNATURE2");
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            const uint8_t* rgb = footer + 1 + i * 3;
            palette[i] = 0xFF000000 | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        }
    }
    return 1;
}

uint32_t ImgPcxWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    ASSERT(format < GR_FORMATS);
    ASSERT(fileData);
    if (levels != 1 ||
        (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8))
        return 0;
    // The header stores xmax, ymax and the bytes per line as u16.
    if (!dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0x10000)
        return 0;
    ASSERT(format != GR_FORMAT_P8 || palette);
    const unsigned planes = format == GR_FORMAT_RGB888 ? 3 : 1;
    const uint64_t pixelBytes = uint64_t(dims.x) * dims.y * planes;
    const unsigned start = fileData->Count();
    uint8_t* out = ImgFileGrow(fileData, PCX_HEADER_BYTES + 2 * pixelBytes + PCX_PALETTE_BYTES);
    if (!out)
        return 0;
    out[OFS_MANUFACTURER] = PCX_MANUFACTURER;
    out[OFS_VERSION] = PCX_VERSION;
    out[OFS_ENCODING] = PCX_ENCODING;
    out[OFS_BITS] = 8;
    StoreU16(out + OFS_XMAX, uint16_t(dims.x - 1));
    StoreU16(out + OFS_YMAX, uint16_t(dims.y - 1));
    StoreU16(out + OFS_HRES, PCX_RESOLUTION);
    StoreU16(out + OFS_VRES, PCX_RESOLUTION);
    out[PCX_OFS_PLANES] = uint8_t(planes);
    StoreU16(out + OFS_BYTES_PER_LINE, uint16_t(dims.x));
    StoreU16(out + OFS_PALETTE_TYPE, format == GR_FORMAT_L8 ? PCX_PALETTE_GREY : PCX_PALETTE_COLOR);
    uint8_t* p = out + PCX_HEADER_BYTES;
    const uint8_t* level = levelBits[0];
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = level + size_t(y) * dims.x * planes;
        for (unsigned plane = 0; plane < planes; ++plane)
            WritePcxLine(row + PlaneByte(planes, plane), planes, dims.x, p);
    }
    if (planes == 1) {
        *p++ = PCX_PALETTE_MARKER;
        for (unsigned i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
            const uint32_t color = format == GR_FORMAT_P8 ? palette[i] : (i << 16 | i << 8 | i);
            *p++ = uint8_t(color >> 16);
            *p++ = uint8_t(color >> 8);
            *p++ = uint8_t(color);
        }
        // The 16-colour header palette gets the last 16 entries.
        std::memcpy(out + OFS_EGA_PALETTE, p - 16 * 3, 16 * 3);
    }
    fileData->Shrink(start + unsigned(p - out));
    return 1;
}

uint32_t ImgDcxProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels) {
    ImgFileClearProbe(format, dims, levels);
    DcxPages pages;
    if (!ReadDcxPages(data, bytes, &pages))
        return 0;
    unsigned firstFormat = GR_FORMATS;
    Coord2u firstDims = {0, 0};
    for (unsigned page = 0; page < pages.count; ++page) {
        const uint32_t begin = pages.offsets[page];
        unsigned pageFormat, pageLevels;
        Coord2u pageDims;
        if (!ImgPcxProbe(data + begin, PageEnd(pages, page, bytes) - begin, &pageFormat, &pageDims,
                         &pageLevels) ||
            pageLevels != 1)
            return 0;
        if (!page) {
            firstFormat = pageFormat;
            firstDims = pageDims;
            // A page past the full chain would have no level to go into.
            if (pages.count > ImgCalcLevelCount(firstDims))
                return 0;
        }
        const Coord2u expected = ImgFileLevelDims(firstDims, page);
        if (pageFormat != firstFormat || pageDims.x != expected.x || pageDims.y != expected.y)
            return 0;
    }
    *format = firstFormat;
    *dims = firstDims;
    *levels = pages.count;
    return 1;
}

uint32_t ImgDcxRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette) {
    unsigned fileFormat, fileLevels;
    Coord2u fileDims;
    if (!ImgDcxProbe(data, bytes, &fileFormat, &fileDims, &fileLevels) || fileFormat != format ||
        fileDims.x != dims.x || fileDims.y != dims.y || levels > fileLevels)
        return 0;
    DcxPages pages;
    ReadDcxPages(data, bytes, &pages);
    for (unsigned level = 0; level < levels; ++level) {
        const uint32_t begin = pages.offsets[level];
        if (!ImgPcxRead(data + begin, PageEnd(pages, level, bytes) - begin, format,
                        ImgFileLevelDims(dims, level), 1, levelBits + level, palette))
            return 0;
    }
    return 1;
}

uint32_t ImgDcxWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    ASSERT(fileData);
    if (!levels || levels > IMG_DCX_MAX_PAGES)
        return 0;
    const unsigned start = fileData->Count();
    const unsigned tableWords = 1 + levels + (levels < IMG_DCX_MAX_PAGES ? 1 : 0);
    if (!ImgFileGrow(fileData, uint64_t(tableWords) * 4))
        return 0;
    StoreU32(fileData->Ptr() + start, DCX_MAGIC);
    for (unsigned level = 0; level < levels; ++level) {
        const unsigned pageStart = fileData->Count();
        if (!ImgPcxWrite(levelBits + level, palette, format, ImgFileLevelDims(dims, level), 1,
                         fileData)) {
            fileData->Shrink(start);
            return 0;
        }
        StoreU32(fileData->Ptr() + start + 4 + level * 4, pageStart - start);
    }
    return 1;
}
