// Level memory: how many mip levels a size has, the bytes of a level, and the one heap block
// that holds a level chain (pointer array, optional palette, levels smallest first, each
// 4-byte aligned). Level memory is not cleared; the caller frees the block with MemFree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gr/img/imgfmt.h"

constexpr unsigned IMG_PALETTE_ENTRIES = 256;
constexpr unsigned IMG_PALETTE_BYTES = 1024;
constexpr unsigned IMG_CUBE_FACES = 6;
constexpr unsigned IMG_MIN_LEVEL_SLOTS = 12; // a chain always has room for this many pointers
constexpr unsigned IMG_SPARE_LEVEL_SLOTS = 5;

unsigned ImgCalcLevelCount(Coord2u dims); // levels of a full chain; dims non-zero
// Bytes of one level; each side rounded up to whole blocks.
uint32_t ImgCalcLevelSize(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned level);
uint32_t ImgCalcFormatLevelSize(unsigned format, Coord2u dims, unsigned level);
inline uint32_t ImgCalcLevelSize(unsigned format, Coord2u dims, unsigned level) {
    return ImgCalcFormatLevelSize(format, dims, level);
}
unsigned ImgMemCalcLevelSlots(unsigned levels); // max(levels + 5, 12)
// The three parts of a two-dimensional block; levelSlots must exceed levels.
void ImgMemCalcLayout(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels,
                      unsigned levelSlots, bool withPalette, size_t* pointerBytes,
                      size_t* paletteBytes, size_t* levelBytes);
// Fills a pointer array for levels laid out from `base`, smallest first; unused slots null.
void ImgMemSetLevelPointers(uint8_t** levelPtrs, uint8_t* base, unsigned bitCount,
                            Coord2u blockSize, Coord2u dims, unsigned levels, unsigned levelSlots);

// New level chain; levels 0 or above the full count means the full chain. palette (may be
// null) receives the palette area of a paletted format, else null.
uint8_t** ImgMemAlloc(unsigned format, Coord2u dims, unsigned levels, uint32_t** palette);
uint8_t** ImgMemAllocBits(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels,
                          uint32_t** palette);
// New six-face block: six chain pointers; never paletted.
uint8_t*** ImgMemAllocCube(unsigned format, Coord2u dims, unsigned levels);
uint8_t*** ImgMemAllocCubeBits(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels);
// The chain with another level count for level-0 dims; the smaller levels keep their pixels.
// May return the same block or free it and return a new one.
uint8_t** ImgMemResize(uint8_t** levelPtrs, unsigned format, Coord2u dims, unsigned levels);
uint8_t** ImgMemResizeBits(uint8_t** levelPtrs, unsigned bitCount, Coord2u blockSize, Coord2u dims,
                           unsigned levels);
// 1 when the block has exactly the layout ImgMemAlloc gives (palette reserved when paletted
// and palette non-null), else 0.
int ImgMemValidate(uint8_t* const* levelPtrs, unsigned format, Coord2u dims, unsigned levels,
                   const void* palette);
int ImgMemValidateBits(uint8_t* const* levelPtrs, unsigned bitCount, Coord2u blockSize,
                       Coord2u dims, unsigned levels, bool withPalette);
// 1 when the block has exactly the layout of ImgMemAllocCube, else 0.
int ImgMemValidateCube(uint8_t** const* faces, unsigned format, Coord2u dims, unsigned levels);
int ImgMemValidateCubeBits(uint8_t** const* faces, unsigned bitCount, Coord2u blockSize,
                           Coord2u dims, unsigned levels);

// Names some callers use for the same operations.
inline int ImgMemCanAdopt(uint8_t* const* levelPtrs, unsigned format, Coord2u dims, unsigned levels,
                          bool withPalette) {
    return ImgMemValidateBits(levelPtrs, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format),
                              dims, levels,
                              withPalette && (ImgFmtClassify(format) & IMG_FMT_PALETTED));
}
inline int ImgMemCanAdoptCube(uint8_t** const* faces, unsigned format, Coord2u dims,
                              unsigned levels) {
    return ImgMemValidateCube(faces, format, dims, levels);
}
inline uint8_t** ImgMemSetLevelCount(uint8_t** levelPtrs, unsigned format, Coord2u dims,
                                     unsigned levels) {
    return ImgMemResize(levelPtrs, format, dims, levels);
}
