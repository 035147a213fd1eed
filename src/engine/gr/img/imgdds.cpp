// DDS files: the published surface description, levels unpadded, level 0 first; a cube map
// stores its six faces one after the other. The block formats of the system travel under
// their own FourCCs ("DXTA", "DXTL", "DXTN").
#include "engine/gr/img/imgfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgfileint.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t DDS_MAGIC = 0x20534444; // "DDS "
constexpr uint32_t DDS_FILE_HEADER_BYTES = 128;
constexpr uint32_t DDS_HEADER_SIZE = 124;
constexpr uint32_t DDS_OLD_HEADER_SIZE = 120;
constexpr uint32_t DDS_PIXEL_FORMAT_SIZE = 32;

constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;

constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;

constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_ALL_FACES = 0xFC00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// Field offsets from the start of the file.
constexpr unsigned OFS_SIZE = 4, OFS_FLAGS = 8, DDS_OFS_HEIGHT = 12, DDS_OFS_WIDTH = 16,
                   OFS_PITCH = 20, OFS_MIPMAPS = 28, OFS_PF_SIZE = 76, OFS_PF_FLAGS = 80,
                   OFS_FOURCC = 84, OFS_BITCOUNT = 88, OFS_RMASK = 92, OFS_GMASK = 96,
                   OFS_BMASK = 100, OFS_AMASK = 104, OFS_CAPS = 108, OFS_CAPS2 = 112;

constexpr uint32_t FourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
           uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

constexpr uint32_t s_fourCC[] = {FourCC("DXT1"), FourCC("DXT2"), FourCC("DXT3"), FourCC("DXT4"),
                                 FourCC("DXT5"), FourCC("DXTA"), FourCC("DXTL"), FourCC("DXTN")};

uint32_t FourCCOfFormat(unsigned format) {
    if (format < GR_FORMAT_DXT1 || format > GR_FORMAT_DXTN)
        FATAL("No valid case for switch variable 'format'");
    return s_fourCC[format - GR_FORMAT_DXT1];
}

unsigned PixelFormat(const uint8_t* data) {
    const uint32_t pfFlags = LoadU32(data + OFS_PF_FLAGS);
    const uint32_t bitCount = LoadU32(data + OFS_BITCOUNT);
    if (pfFlags & DDPF_FOURCC) {
        const uint32_t fourCC = LoadU32(data + OFS_FOURCC);
        for (unsigned i = 0; i < 8; ++i) {
            if (s_fourCC[i] == fourCC)
                return GR_FORMAT_DXT1 + i;
        }
        return GR_FORMATS;
    }
    if (pfFlags & DDPF_BUMPDUDV) {
        return (bitCount == 16 && LoadU32(data + OFS_RMASK) == 0xFF &&
                LoadU32(data + OFS_GMASK) == 0xFF00)
                   ? GR_FORMAT_VU88
                   : GR_FORMATS;
    }
    uint32_t masks[IMG_CHANNELS] = {};
    const bool luminance = pfFlags & DDPF_LUMINANCE;
    if (!(pfFlags & (DDPF_ALPHA | DDPF_LUMINANCE))) {
        masks[IMG_CHANNEL_BLUE] = LoadU32(data + OFS_BMASK);
        masks[IMG_CHANNEL_GREEN] = LoadU32(data + OFS_GMASK);
        masks[IMG_CHANNEL_RED] = LoadU32(data + OFS_RMASK);
    } else if (!(pfFlags & DDPF_ALPHA)) {
        masks[IMG_CHANNEL_RED] = LoadU32(data + OFS_RMASK);
    }
    if (pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))
        masks[IMG_CHANNEL_ALPHA] = LoadU32(data + OFS_AMASK);
    unsigned format = ImgFmtFromMasks(masks, luminance);
    // "XRGB 8888" and "RGB 888" share their masks; the bit count tells them apart.
    if (format == GR_FORMAT_XRGB8888 && bitCount == 24)
        format = GR_FORMAT_RGB888;
    // Rows laid out at another pixel size would be read as garbage.
    if (format < GR_FORMATS && ImgFmtGetBitCount(format) != bitCount)
        return GR_FORMATS;
    return format;
}

uint64_t ChainBytes(unsigned format, Coord2u dims, unsigned levels) {
    uint64_t total = 0;
    for (unsigned level = 0; level < levels; ++level)
        total += ImgFileLevelBytes(format, dims, level);
    return total;
}

uint64_t DataStart(const uint8_t* data) {
    return uint64_t(LoadU32(data + OFS_SIZE)) + 4;
}

// Copies levels level by level from offset; the caller has checked that they lie inside.
uint64_t CopyLevels(const uint8_t* data, uint64_t offset, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits) {
    for (unsigned level = 0; level < levels; ++level) {
        ASSERT(levelBits[level]);
        const uint64_t size = ImgFileLevelBytes(format, dims, level);
        std::memcpy(levelBits[level], data + offset, size_t(size));
        offset += size;
    }
    return offset;
}

bool MatchesProbe(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                  unsigned levels, bool cube) {
    unsigned fileFormat, fileLevels, kind;
    Coord2u fileDims;
    if (cube) {
        if (!ImgDdsProbeCube(data, bytes, &fileFormat, &fileDims, &fileLevels))
            return false;
    } else if (!ImgDdsProbe(data, bytes, &fileFormat, &fileDims, &fileLevels, &kind)) {
        return false;
    }
    return format == fileFormat && dims.x == fileDims.x && dims.y == fileDims.y &&
           levels <= fileLevels;
}

} // namespace

uint32_t ImgDdsProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels, unsigned* kind) {
    ImgFileClearProbe(format, dims, levels);
    *kind = IMG_DDS_KIND_2D;
    if (!data || bytes < DDS_FILE_HEADER_BYTES || LoadU32(data) != DDS_MAGIC)
        return 0;
    const uint32_t size = LoadU32(data + OFS_SIZE);
    if (size < DDS_HEADER_SIZE && size != DDS_OLD_HEADER_SIZE)
        return 0;
    const uint32_t flags = LoadU32(data + OFS_FLAGS);
    const uint32_t required = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    if ((flags & required) != required)
        return 0;
    const uint32_t mipMaps = LoadU32(data + OFS_MIPMAPS);
    if ((flags & DDSD_MIPMAPCOUNT) && !mipMaps)
        return 0;
    if (LoadU32(data + OFS_PF_SIZE) != DDS_PIXEL_FORMAT_SIZE)
        return 0;
    const bool fourCCFlag = LoadU32(data + OFS_PF_FLAGS) & DDPF_FOURCC;
    if (fourCCFlag != (LoadU32(data + OFS_FOURCC) != 0))
        return 0;
    const uint32_t caps2 = LoadU32(data + OFS_CAPS2);
    unsigned fileKind = IMG_DDS_KIND_2D;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_ALL_FACES) != DDSCAPS2_ALL_FACES)
            return 0;
        fileKind = IMG_DDS_KIND_CUBE;
    } else if (caps2 & DDSCAPS2_VOLUME) {
        fileKind = IMG_DDS_KIND_VOLUME;
    }
    const unsigned fileFormat = PixelFormat(data);
    if (fileFormat >= GR_FORMATS)
        return 0;
    const Coord2u fileDims = {LoadU32(data + DDS_OFS_WIDTH), LoadU32(data + DDS_OFS_HEIGHT)};
    if (!ImgFileDimsAllowed(fileFormat, fileDims))
        return 0;
    // Levels past the full chain are never read, so the count is cut to it before fitting.
    unsigned count = (flags & DDSD_MIPMAPCOUNT) ? unsigned(std::min<uint64_t>(mipMaps, 64)) : 1;
    count = std::min(count, ImgCalcLevelCount(fileDims));
    const uint64_t start = DataStart(data);
    while (count && start + ChainBytes(fileFormat, fileDims, count) > bytes)
        --count;
    if (!count)
        return 0;
    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    *kind = fileKind;
    return 1;
}

uint32_t ImgDdsProbeCube(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                         unsigned* levels) {
    unsigned kind;
    if (!ImgDdsProbe(data, bytes, format, dims, levels, &kind))
        return 0;
    // The probe fits one face; a cube read needs all six.
    if (kind != IMG_DDS_KIND_CUBE ||
        DataStart(data) + IMG_CUBE_FACES * ChainBytes(*format, *dims, *levels) > bytes) {
        ImgFileClearProbe(format, dims, levels);
        return 0;
    }
    return 1;
}

uint32_t ImgDdsRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette) {
    ASSERT(!palette);
    if (!MatchesProbe(data, bytes, format, dims, levels, false))
        return 0;
    CopyLevels(data, DataStart(data), format, dims, levels, levelBits);
    return 1;
}

uint32_t ImgDdsReadCube(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                        unsigned levels, uint8_t** const* faces) {
    if (!MatchesProbe(data, bytes, format, dims, levels, true))
        return 0;
    uint64_t offset = DataStart(data);
    for (unsigned face = 0; face < IMG_CUBE_FACES; ++face)
        offset = CopyLevels(data, offset, format, dims, levels, faces[face]);
    return 1;
}

uint32_t ImgDdsWrite(const uint8_t* const* levelBits, const uint32_t*, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    ASSERT(format < GR_FORMATS);
    ASSERT(fileData);
    const uint32_t classFlags = ImgFmtClassify(format);
    if (classFlags & IMG_FMT_PALETTED)
        return 0;
    const uint64_t pixelBytes = ChainBytes(format, dims, levels);
    uint8_t* out = ImgFileGrow(fileData, DDS_FILE_HEADER_BYTES + pixelBytes);
    if (!out)
        return 0;
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    uint32_t caps = DDSCAPS_TEXTURE;
    uint32_t pitch;
    const unsigned bitCount = ImgFmtGetBitCount(format);
    if (classFlags & IMG_FMT_COMPRESSED) {
        flags |= DDSD_LINEARSIZE;
        pitch = uint32_t(ImgFileLevelBytes(format, dims, 0));
    } else {
        flags |= DDSD_PITCH;
        pitch = uint32_t(uint64_t(dims.x) * bitCount / 8);
    }
    if (levels > 1) {
        flags |= DDSD_MIPMAPCOUNT;
        caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        StoreU32(out + OFS_MIPMAPS, levels);
    }
    StoreU32(out, DDS_MAGIC);
    StoreU32(out + OFS_SIZE, DDS_HEADER_SIZE);
    StoreU32(out + OFS_FLAGS, flags);
    StoreU32(out + DDS_OFS_HEIGHT, dims.y);
    StoreU32(out + DDS_OFS_WIDTH, dims.x);
    StoreU32(out + OFS_PITCH, pitch);
    StoreU32(out + OFS_PF_SIZE, DDS_PIXEL_FORMAT_SIZE);
    StoreU32(out + OFS_CAPS, caps);
    if (classFlags & IMG_FMT_COMPRESSED) {
        StoreU32(out + OFS_PF_FLAGS, DDPF_FOURCC);
        StoreU32(out + OFS_FOURCC, FourCCOfFormat(format));
    } else {
        uint32_t pfFlags;
        if (classFlags & IMG_FMT_SIGNED)
            pfFlags = DDPF_BUMPDUDV;
        else if ((classFlags & IMG_FMT_ALPHA) &&
                 !(classFlags & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)))
            pfFlags = DDPF_ALPHA;
        else
            pfFlags = ((classFlags & IMG_FMT_LUMINANCE) ? DDPF_LUMINANCE : 0) |
                      ((classFlags & IMG_FMT_COLOR) ? DDPF_RGB : 0) |
                      ((classFlags & IMG_FMT_ALPHA) ? DDPF_ALPHAPIXELS : 0);
        uint32_t masks[IMG_CHANNELS];
        ImgFmtGetMasks(format, masks);
        StoreU32(out + OFS_PF_FLAGS, pfFlags);
        StoreU32(out + OFS_BITCOUNT, bitCount);
        StoreU32(out + OFS_RMASK, masks[IMG_CHANNEL_RED]);
        StoreU32(out + OFS_GMASK, masks[IMG_CHANNEL_GREEN]);
        StoreU32(out + OFS_BMASK, masks[IMG_CHANNEL_BLUE]);
        StoreU32(out + OFS_AMASK, masks[IMG_CHANNEL_ALPHA]);
    }
    uint64_t offset = DDS_FILE_HEADER_BYTES;
    for (unsigned level = 0; level < levels; ++level) {
        ASSERT(levelBits[level]);
        const uint64_t size = ImgFileLevelBytes(format, dims, level);
        std::memcpy(out + offset, levelBits[level], size_t(size));
        offset += size;
    }
    return 1;
}
