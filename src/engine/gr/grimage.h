// The graphics core's door to the image library: whole images (level chains in one block)
// are allocated, freed, converted, scaled, read and written here. Readers are chosen by
// content in a fixed order, writers by the file name's extension; every pixel conversion
// goes through the blitter, and one that needed two passes through "ARGB 8888" is reported
// as slow. The image library must be started (ImgStartup) before the first call.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/img/imgblit.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

struct ImgOtexJob;

using GrImageRect = ImgBltRect; // {x0, y0, x1, y1} in level-0 pixels, x1 and y1 exclusive

// New image of levels (0: the full chain); palette (or null) gets a paletted format's area.
uint8_t** GrImageAlloc(unsigned format, Coord2u dims, unsigned levels, uint32_t** palette);
void GrImageFree(uint8_t** image);            // null allowed; frees the whole block
unsigned GrImageCalcLevelCount(Coord2u dims); // levels of the full chain
inline unsigned GrImageLevelCount(Coord2u dims) {
    return GrImageCalcLevelCount(dims);
}

// Converts whole levels (0: as many as dims allow).
void GrImageBlt(uint8_t* const* destBits, uint32_t* destPalette, unsigned destFormat,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                unsigned sourceFormat, Coord2u dims, unsigned levels, uint32_t bltFlags);
// Converts sourceRect to destPos across the levels both power-of-two images have.
void GrImageBltRect(uint8_t* const* destBits, uint32_t* destPalette, unsigned destFormat,
                    Coord2u destPos, Coord2u destDims, const uint8_t* const* sourceBits,
                    const uint32_t* sourcePalette, unsigned sourceFormat,
                    const GrImageRect& sourceRect, Coord2u sourceDims, unsigned levels,
                    uint32_t bltFlags);
// Fills levels levelsProvided .. levelsWanted - 1 (0: full chain), each scaled in "ARGB 8888"
// from the one before it; the image must have room for them.
void GrImageBuildMips(uint8_t** image, uint32_t* palette, unsigned format, Coord2u dims,
                      unsigned levelsProvided, unsigned levelsWanted, float sharpness);
// Resamples one level into another of any size and format.
void GrImageScale(uint8_t* destLevel, uint32_t* destPalette, unsigned destFormat, Coord2u destDims,
                  const uint8_t* sourceLevel, const uint32_t* sourcePalette, unsigned sourceFormat,
                  Coord2u sourceDims, float sharpness);

// 1 when an image file was recognised and read. Every out may be null (bits only together
// with palette); a paletted image read without out palette comes back in direct colour.
uint32_t GrImageRead(uint32_t bytes, const uint8_t* data, uint8_t*** bits, uint32_t** palette,
                     unsigned* format, Coord2u* dims, unsigned* levels);
uint32_t GrImageLoadFile(const char16_t* path, uint8_t*** bits, uint32_t** palette,
                         unsigned* format, Coord2u* dims, unsigned* levels);
// 1 when the data is a DDS cube map with all six faces; bits gets an ImgMemAllocCube block.
uint32_t GrImageReadCube(uint32_t bytes, const uint8_t* data, uint8_t**** bits, unsigned* format,
                         Coord2u* dims, unsigned* levels);
inline bool GrImageReadDdsCube(const uint8_t* data, uint32_t bytes, uint8_t**** bits,
                               unsigned* format, Coord2u* dims,
                               unsigned* levels) { // the environment's name
    return GrImageReadCube(bytes, data, bits, format, dims, levels) != 0;
}

// Writes the image as the file name's extension says; 0 for an unknown extension (fileData
// untouched) or what the writer answers.
uint32_t GrImageWrite(TArray<uint8_t>* fileData, const char16_t* fileName,
                      const uint8_t* const* image, const uint32_t* palette, unsigned format,
                      Coord2u dims, unsigned levels);
uint32_t GrImageWriteFile(const char16_t* path, const uint8_t* const* image,
                          const uint32_t* palette, unsigned format, Coord2u dims, unsigned levels);
inline uint32_t GrImageSaveFile(const char16_t* path, const uint8_t* const* image,
                                const uint32_t* palette, unsigned format, Coord2u dims,
                                unsigned levels) { // the screenshot's name
    return GrImageWriteFile(path, image, palette, format, dims, levels);
}
// The extension dispatch behind both; checks nothing and uses levels as given.
uint32_t GrImageEncode(const char16_t* fileName, const uint8_t* const* image,
                       const uint32_t* palette, unsigned format, Coord2u dims, unsigned levels,
                       TArray<uint8_t>* fileData);
// Rebuilds a downloaded "OTEX" container with its full mip chain (one step per call with a
// job pointer); 0 for anything else.
uint32_t GrImageBloat(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* fileData,
                      ImgOtexJob** job);
