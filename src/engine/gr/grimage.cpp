/*
 * Joins single-purpose image library calls into whole-image operations on level tables, where
 * entry n points at the pixels of mip level n. Conversions run through BltLevels, and the
 * resampling functions work in ARGB8888, converting other formats on the way in and out. Reading
 * probes the data first, allocates from what the probe found, then decodes, and hands results out
 * only on success. Writing encodes the complete file into memory before a path is opened. A
 * paletted image's palette lies in the same block as its pixels, so the two live and die together.
 */
#include "engine/gr/grimage.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"

#include <algorithm>

namespace {

// Size of a mip level: both sides are halved per level but never drop below 1, so {8192, 1} at
// level 13 is {1, 1}. The level must stay below 32, the width of the shifted value.
Coord2u LevelDims(Coord2u dims, unsigned level) {
    return {std::max(dims.x >> level, 1u), std::max(dims.y >> level, 1u)};
}

// Whole-level blit of any number of levels; the blitter takes fewer than MAX_LEVEL_COUNT at
// once, so longer chains go level by level. Answers the largest pass count.
uint32_t BltLevels(uint8_t* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                   const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                   unsigned sourceFormat, Coord2u dims, unsigned levels, uint32_t bltFlags) {
    // Starting at 1 gives a defined answer of "no extra pass" even when the loop below has no
    // level to run.
    uint32_t passes = 1;
    if (levels < MAX_LEVEL_COUNT) {
        ImgBltLevels(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette,
                     sourceFormat, nullptr, dims, levels, bltFlags, &passes);
        return passes;
    }
    for (unsigned level = 0; level < levels; ++level) {
        uint32_t levelPasses = 1;
        // Shifting both tables by level makes the blitter see this level as its level 0, so the
        // dims must be those of this level and not of the image.
        ImgBltLevels(destBits + level, destPalette, destFormat, nullptr, sourceBits + level,
                     sourcePalette, sourceFormat, nullptr, LevelDims(dims, level), 1, bltFlags,
                     &levelPasses);
        passes = std::max(passes, levelPasses);
    }
    return passes;
}

// Turns a requested count into a usable one: 0 and anything past the full chain both mean the full
// chain. For 8x8, whose chain has 4 levels, 0 gives 4, 2 gives 2 and 9 gives 4.
unsigned WantedLevels(Coord2u dims, unsigned levels) {
    const unsigned full = ImgCalcLevelCount(dims);
    return (levels && levels < full) ? levels : full;
}

using ProbeProc = uint32_t (*)(const uint8_t*, uint32_t, unsigned*, Coord2u*, unsigned*);
using ReadProc = uint32_t (*)(const uint8_t*, uint32_t, unsigned, Coord2u, unsigned,
                              uint8_t* const*, uint32_t*);

// Fits the DDS probe to ProbeProc by taking its extra output into a local that is dropped.
uint32_t ProbeDds(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                  unsigned* levels) {
    unsigned kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

// A probe and the reader that trusts its findings: format, dims and levels filled by probe are
// passed unchanged to read, so the two must belong to the same container.
struct Reader {
    ProbeProc probe;
    ReadProc read;
};

// The order in which content is recognised.
constexpr Reader s_readers[] = {
    {ImgOtexProbe, ImgOtexRead}, {ProbeDds, ImgDdsRead},    {ImgBmpProbe, ImgBmpRead},
    {ImgDcxProbe, ImgDcxRead},   {ImgPcxProbe, ImgPcxRead}, {ImgPsdProbe, ImgPsdRead},
    {ImgTgaProbe, ImgTgaRead},
};

using WriteProc = uint32_t (*)(const uint8_t* const*, const uint32_t*, unsigned, Coord2u, unsigned,
                               TArray<uint8_t>*);

// The extension is stored without its dot and compared without regard to case.
struct Writer {
    const char16_t* extension;
    WriteProc write;
};

// Order is free here, since no extension occurs twice; "bmp" and "rle" are two ways of writing the
// same container.
constexpr Writer s_writers[] = {
    {u"otex", ImgOtexWriteOtex}, {u"ottx", ImgOtexWriteOttx}, {u"bmp", ImgBmpWrite},
    {u"dcx", ImgDcxWrite},       {u"dds", ImgDdsWrite},       {u"jpg", ImgJpegWrite},
    {u"pcx", ImgPcxWrite},       {u"psd", ImgPsdWrite},       {u"raw", ImgRawWrite},
    {u"rle", ImgBmpWriteRle},    {u"tga", ImgTgaWrite},
};

// The extension as the path rules find it: from the last '.' of the file-name part.
const char16_t* FindExtension(const char16_t* fileName) {
    // Moves past the last separator first, so that a dot in a folder name is not taken for the
    // extension: "dir.v2\shot.bmp" is searched from "shot.bmp" on.
    const char16_t* name = fileName;
    for (const char16_t* p = fileName; *p; ++p) {
        if (*p == u'\\' || *p == u'/' || *p == u':')
            name = p + 1;
    }
    // The last dot wins, so "shot.tga.bak" yields "bak" and matches no writer.
    const char16_t* ext = nullptr;
    for (const char16_t* p = name; *p; ++p) {
        if (*p == u'.')
            ext = p;
    }
    // A bare name such as "tga" is taken as the extension itself.
    if (!ext)
        ext = fileName;
    // Leaves the bare extension for the table. When no dot was found, ext is the whole path, so
    // "dir.tga\shot" is compared in full and finds nothing.
    if (*ext == u'.')
        ++ext;
    return ext;
}

} // namespace

uint8_t** GrImageAlloc(unsigned format, Coord2u dims, unsigned levels, uint32_t** palette) {
    return ImgMemAlloc(format, dims, levels, palette);
}

void GrImageFree(uint8_t** image) {
    MemFree(image);
}

unsigned GrImageCalcLevelCount(Coord2u dims) {
    return ImgCalcLevelCount(dims);
}

// Both tables must hold the resolved number of levels, which for levels 0 is the full chain of
// dims. A palette is demanded only on a side whose format is paletted.
void GrImageBlt(uint8_t* const* destBits, uint32_t* destPalette, unsigned destFormat,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                unsigned sourceFormat, Coord2u dims, unsigned levels, uint32_t bltFlags) {
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    const uint32_t passes = BltLevels(destBits, destPalette, destFormat, sourceBits, sourcePalette,
                                      sourceFormat, dims, WantedLevels(dims, levels), bltFlags);
    // The conversion is already complete here; the report only tells of its cost.
    if (passes > 1)
        GrPerfReportSlowBlit(__FILE__, __LINE__, u"GrImageBlt()", sourceFormat, destFormat,
                             bltFlags);
}

void GrImageBltRect(uint8_t* const* destBits, uint32_t* destPalette, unsigned destFormat,
                    Coord2u destPos, Coord2u destDims, const uint8_t* const* sourceBits,
                    const uint32_t* sourcePalette, unsigned sourceFormat,
                    const GrImageRect& sourceRect, Coord2u sourceDims, unsigned levels,
                    uint32_t bltFlags) {
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    // The masks below work because block sides are powers of two. With 4x4 blocks, position 2 and
    // width 16 give 18, and 18 & 3 is 2, so the check fires; position 4 gives 20, and 20 & 3 is 0.
    const Coord2u destBlock = ImgFmtGetBlockSize(destFormat);
    ASSERT(!((destPos.x | destDims.x) & (destBlock.x - 1)));
    ASSERT(!((destPos.y | destDims.y) & (destBlock.y - 1)));
    // The source rectangle is held to the destination's block size, because whole destination
    // blocks are built from it.
    ASSERT(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1)));
    ASSERT(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1)));
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    // Only levels present in both images can be copied: a 16x16 destination has 5 and a 4x4 source
    // has 3, so 3 are taken unless the caller asks for fewer.
    unsigned count = std::min(ImgCalcLevelCount(destDims), ImgCalcLevelCount(sourceDims));
    if (levels && levels < count)
        count = levels;
    uint32_t passes = 1;
    ImgBlt(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits, sourcePalette,
           sourceFormat, sourceRect, sourceDims, nullptr, count, bltFlags, &passes);
    if (passes > 1)
        GrPerfReportSlowBlit(__FILE__, __LINE__, u"GrImageBlt()", sourceFormat, destFormat,
                             bltFlags);
}

// Makes the missing tail of a chain in place. Levels already provided are read but not written
// back, so a lossy format does not lose quality in them.
void GrImageBuildMips(uint8_t** image, uint32_t* palette, unsigned format, Coord2u dims,
                      unsigned levelsProvided, unsigned levelsWanted, float sharpness) {
    ASSERT(format < GR_FORMATS);
    // Level 0 at least must exist, since the first level made reads the one at index
    // levelsProvided - 1.
    ASSERT(levelsProvided);
    levelsWanted = WantedLevels(dims, levelsWanted);
    if (levelsProvided >= levelsWanted)
        return;
    for (unsigned level = 0; level < levelsWanted; ++level)
        ASSERT(image[level]);
    // The chain goes to "ARGB 8888" once and back once, not level by level.
    uint8_t** work = image;
    // An ARGB8888 image is its own work area, and work == image later means there is nothing to
    // copy back or free.
    if (format != GR_FORMAT_ARGB8888) {
        // The work image has room for the whole wanted chain, but only the provided levels are
        // filled now; the loop makes the rest.
        work = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levelsWanted, nullptr);
        BltLevels(work, nullptr, GR_FORMAT_ARGB8888, image, palette, format, dims, levelsProvided,
                  0);
    }
    // Levels must be made in ascending order, because each one is scaled from its predecessor in
    // the work image.
    for (unsigned level = levelsProvided; level < levelsWanted; ++level) {
        ImgScale(reinterpret_cast<uint32_t*>(work[level]), LevelDims(dims, level),
                 reinterpret_cast<const uint32_t*>(work[level - 1]), LevelDims(dims, level - 1),
                 sharpness);
    }
    if (work != image) {
        // Tables and dims all start at the first new level. For 256x256 with 1 level provided and
        // 9 wanted, this converts 8 levels beginning at 128x128.
        BltLevels(image + levelsProvided, palette, format, work + levelsProvided, nullptr,
                  GR_FORMAT_ARGB8888, LevelDims(dims, levelsProvided),
                  levelsWanted - levelsProvided, 0);
        MemFree(work);
    }
}

// Up to two temporary ARGB8888 levels are used, one per side whose format differs; a side already
// in ARGB8888 is read or written directly.
void GrImageScale(uint8_t* destLevel, uint32_t* destPalette, unsigned destFormat, Coord2u destDims,
                  const uint8_t* sourceLevel, const uint32_t* sourcePalette, unsigned sourceFormat,
                  Coord2u sourceDims, float sharpness) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(destDims.x);
    ASSERT(destDims.y);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(sourceDims.x);
    ASSERT(sourceDims.y);
    uint8_t** sourceWork = nullptr;
    const uint8_t* source = sourceLevel;
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        sourceWork = ImgMemAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
        // The address of the single level pointer serves as a one-entry level table.
        BltLevels(sourceWork, nullptr, GR_FORMAT_ARGB8888, &sourceLevel, sourcePalette,
                  sourceFormat, sourceDims, 1, 0);
        source = sourceWork[0];
    }
    uint8_t** destWork = nullptr;
    uint8_t* dest = destLevel;
    if (destFormat != GR_FORMAT_ARGB8888) {
        destWork = ImgMemAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
        dest = destWork[0];
    }
    ImgScale(reinterpret_cast<uint32_t*>(dest), destDims, reinterpret_cast<const uint32_t*>(source),
             sourceDims, sharpness);
    // Safe to release only now, as source may point into this block until the scaling is done. It
    // is null when no conversion was needed.
    MemFree(sourceWork);
    if (destWork) {
        BltLevels(&destLevel, destPalette, destFormat, destWork, nullptr, GR_FORMAT_ARGB8888,
                  destDims, 1, 0);
        MemFree(destWork);
    }
}

// Clears the outputs before anything can fail, so a caller that gets 0 finds null pointers,
// GR_FORMATS and zero sizes rather than old values.
uint32_t GrImageRead(uint32_t bytes, const uint8_t* data, uint8_t*** bits, uint32_t** palette,
                     unsigned* format, Coord2u* dims, unsigned* levels) {
    // The palette is part of the image block, so without bits the caller would hold a pointer into
    // memory that is freed here.
    ASSERT(bits || !palette);
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
    if (!bytes || !data)
        return 0;

    const Reader* reader = nullptr;
    unsigned fileFormat = GR_FORMATS, fileLevels = 0;
    Coord2u fileDims = {0, 0};
    // The first probe to accept decides. If its reader then fails, the later readers are not
    // tried.
    for (const Reader& candidate : s_readers) {
        if (candidate.probe(data, bytes, &fileFormat, &fileDims, &fileLevels)) {
            reader = &candidate;
            break;
        }
    }
    // An empty container (no dims, no levels) holds nothing to read.
    if (!reader || !fileDims.x || !fileDims.y || !fileLevels)
        return 0;

    const bool paletted = ImgFmtClassify(fileFormat) & IMG_FMT_PALETTED;
    // Pixels are needed if the caller wants them, but also to name the format of a paletted file:
    // the direct format depends on palette entries, which only read supplies. Other queries are
    // answered from the probe alone.
    if (bits || (format && paletted)) {
        uint32_t* filePalette = nullptr;
        // Level count 0 reserves the full chain even if the file stores less, so a one-level file
        // can have its missing mips built in the same block.
        uint8_t** image = ImgMemAlloc(fileFormat, fileDims, 0, &filePalette);
        if (!reader->read(data, bytes, fileFormat, fileDims, fileLevels, image, filePalette)) {
            MemFree(image);
            return 0;
        }
        // Without a palette output the indices would mean nothing to the caller, so they are
        // replaced by colours, with an alpha channel only if some palette entry is translucent.
        if (paletted && !palette) {
            const unsigned direct =
                ImgPalHasTranslucency(filePalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
            if (bits) {
                uint8_t** converted = ImgMemAlloc(direct, fileDims, 0, nullptr);
                // Only the levels the file holds are converted; the others in the new block are
                // left unfilled.
                const uint32_t passes = BltLevels(converted, nullptr, direct, image, filePalette,
                                                  fileFormat, fileDims, fileLevels, 0);
                if (passes > 1)
                    GrPerfReportSlowBlit(__FILE__, __LINE__, u"Depalettize()", fileFormat, direct,
                                         0);
                // This also frees the memory filePalette points into, which is why the pointer is
                // cleared right after.
                MemFree(image);
                image = converted;
                filePalette = nullptr;
            }
            // Changed only after the blit, which still needs the paletted format to read its
            // source.
            fileFormat = direct;
        }
        if (bits) {
            *bits = image;
            if (palette)
                *palette = filePalette;
        } else {
            // The caller wanted just the format, so the decoded image has done its work.
            MemFree(image);
        }
    }
    if (format)
        *format = fileFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return 1;
}

uint32_t GrImageLoadFile(const char16_t* path, uint8_t*** bits, uint32_t** palette,
                         unsigned* format, Coord2u* dims, unsigned* levels) {
    // A null path, a file that does not open and a failed lock all reach GrImageRead as null data,
    // so the outputs are cleared there in one place.
    HFile file = path ? FileOpen(path, FILE_OPEN_READ, nullptr) : nullptr;
    uint32_t bytes = 0;
    const uint8_t* data = file ? FileLock(file, &bytes) : nullptr;
    const uint32_t result = GrImageRead(bytes, data, bits, palette, format, dims, levels);
    // The decoded image has its own block, so the file's bytes can be let go; the lock is released
    // before the handle it belongs to.
    if (file) {
        FileUnlock(file, data);
        HandleClose(file);
    }
    return result;
}

// Follows GrImageRead's pattern with DDS as the sole container. There is no palette output and no
// conversion, so the format is reported as stored.
uint32_t GrImageReadCube(uint32_t bytes, const uint8_t* data, uint8_t**** bits, unsigned* format,
                         Coord2u* dims, unsigned* levels) {
    if (bits)
        *bits = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
    if (!bytes || !data)
        return 0;
    unsigned fileFormat, fileLevels;
    Coord2u fileDims;
    if (!ImgDdsProbeCube(data, bytes, &fileFormat, &fileDims, &fileLevels))
        return 0;
    if (bits) {
        // The result is indexed by face and then level, with room for full chains, and a single
        // MemFree releases it all.
        uint8_t*** faces = ImgMemAllocCube(fileFormat, fileDims, 0);
        if (!ImgDdsReadCube(data, bytes, fileFormat, fileDims, fileLevels, faces)) {
            MemFree(faces);
            return 0;
        }
        *bits = faces;
    }
    if (format)
        *format = fileFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return 1;
}

uint32_t GrImageEncode(const char16_t* fileName, const uint8_t* const* image,
                       const uint32_t* palette, unsigned format, Coord2u dims, unsigned levels,
                       TArray<uint8_t>* fileData) {
    const char16_t* extension = FindExtension(fileName);
    for (const Writer& writer : s_writers) {
        // A nonzero comparison means the names differ.
        if (StrCmpI(extension, writer.extension))
            continue;
        // Earlier content is dropped once a writer is chosen, so it is gone even if that writer
        // then refuses the image.
        fileData->SetCount(0);
        fileData->SetGrowChunk(65536);
        return writer.write(image, palette, format, dims, levels, fileData);
    }
    return 0;
}

uint32_t GrImageWrite(TArray<uint8_t>* fileData, const char16_t* fileName,
                      const uint8_t* const* image, const uint32_t* palette, unsigned format,
                      Coord2u dims, unsigned levels) {
    ASSERT(fileData);
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return GrImageEncode(fileName, image, palette, format, dims, WantedLevels(dims, levels),
                         fileData);
}

uint32_t GrImageWriteFile(const char16_t* path, const uint8_t* const* image,
                          const uint32_t* palette, unsigned format, Coord2u dims, unsigned levels) {
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    TArray<uint8_t> fileData;
    // Encoding first means that an unknown extension or a refused format returns before the path
    // is opened.
    if (!GrImageEncode(path, image, palette, format, dims, WantedLevels(dims, levels), &fileData))
        return 0;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;
    // The outcome is judged by the commit below, whose answer is kept while the handle is closed
    // on either result.
    FileWrite(file, fileData.Ptr(), fileData.Count());
    // A write that did not reach the disk is a failure, not a saved image.
    const bool committed = FileCommit(file, nullptr);
    HandleClose(file);
    return committed ? 1 : 0;
}

uint32_t GrImageBloat(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* fileData,
                      ImgOtexJob** job) {
    // The length test must come first, since LoadU32 reads four bytes.
    if (bytes <= 3 || !data || LoadU32(data) != IMG_OTEX_SIGNATURE)
        return 0;
    return ImgOtexBuildMips(bytes, data, fileData, job);
}
