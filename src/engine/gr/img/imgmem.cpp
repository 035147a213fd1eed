// Level counts and sizes, and the one-block level chains of two-dimensional and cube images.
// Layout sizes are summed in 64 bits so a huge level can never under-size its block.
#include "engine/gr/img/imgmem.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/rtlmath.h"

namespace {

constexpr size_t PTR_BYTES = sizeof(uint8_t*);
constexpr size_t FACE_PTR_BYTES = IMG_CUBE_FACES * sizeof(uint8_t**);
// A side of 2^32 - 1 has 33 levels, so no block ImgMemAlloc or ImgMemResize makes has more
// pointer slots than this. A validator that meets more is looking at a palette (whose bytes
// may never have been written) or at another layout, and reads no further.
constexpr size_t MAX_LEVEL_SLOTS = 33 + IMG_SPARE_LEVEL_SLOTS;

uint32_t MemNextMultiplePow2(uint32_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    return (value + multiple - 1) & ~(multiple - 1);
}

uint32_t LevelSide(uint32_t side, unsigned level) {
    uint32_t v = level < 32 ? side >> level : 0;
    return v ? v : 1;
}

uint64_t LevelBytes64(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned level) {
    uint64_t w = MemNextMultiplePow2(LevelSide(dims.x, level), blockSize.x);
    uint64_t h = MemNextMultiplePow2(LevelSide(dims.y, level), blockSize.y);
    return w * h * bitCount / 8;
}

uint64_t Align4(uint64_t offset) {
    return (offset + 3) & ~uint64_t(3);
}

// Bytes of the levels laid out smallest first, each start rounded up to 4.
uint64_t LevelAreaBytes(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels) {
    uint64_t offset = 0;
    for (unsigned i = levels; i-- > 0;) {
        uint64_t bytes = LevelBytes64(bitCount, blockSize, dims, i);
        if (i == 0)
            return offset + bytes;
        offset = Align4(offset + bytes);
    }
    return 0;
}

// Each cube face starts pointer-aligned: a face whose levels end off a pointer boundary
// would otherwise leave the next face's pointer array misaligned.
uint64_t CubeFaceBytes(uint64_t pointerBytes, uint64_t levelBytes) {
    return (pointerBytes + levelBytes + PTR_BYTES - 1) & ~uint64_t(PTR_BYTES - 1);
}

void CheckBlockSize(Coord2u blockSize) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
}

unsigned ResolveLevels(Coord2u dims, unsigned levels) {
    unsigned full = ImgCalcLevelCount(dims);
    if (!levels || levels > full)
        levels = full;
    ASSERT(levels);
    return levels;
}

size_t CheckedSize(uint64_t bytes) {
    ASSERTMSG(bytes <= MAX_ALLOC, "bytes < MAX_ALLOC");
    return size_t(bytes);
}

// Offsets of the pointer entries compared with the layout from `base`; 1 when they match.
int LevelsMatch(uint8_t* const* levelPtrs, const uint8_t* base, unsigned bitCount,
                Coord2u blockSize, Coord2u dims, unsigned levels, size_t levelSlots) {
    uint64_t offset = 0;
    for (unsigned i = levels; i-- > 0;) {
        if (levelPtrs[i] != base + offset)
            return 0;
        offset = Align4(offset + LevelBytes64(bitCount, blockSize, dims, i));
    }
    for (size_t i = levels; i < levelSlots; ++i) {
        if (levelPtrs[i])
            return 0;
    }
    return 1;
}

} // namespace

unsigned ImgCalcLevelCount(Coord2u dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    uint32_t m = dims.x > dims.y ? dims.x : dims.y;
    unsigned h = MathHighBitPos(m);
    unsigned count = h + 1;
    // Round to the nearer power of two; exactly one and a half times one rounds up.
    if (!MathIsPow2(m) && ((m >> (h - 1)) & 1))
        ++count;
    return count;
}

uint32_t ImgCalcLevelSize(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned level) {
    return uint32_t(LevelBytes64(bitCount, blockSize, dims, level));
}

uint32_t ImgCalcFormatLevelSize(unsigned format, Coord2u dims, unsigned level) {
    ASSERT(format < GR_FORMATS);
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, level);
}

unsigned ImgMemCalcLevelSlots(unsigned levels) {
    unsigned slots = levels + IMG_SPARE_LEVEL_SLOTS;
    return slots > IMG_MIN_LEVEL_SLOTS ? slots : IMG_MIN_LEVEL_SLOTS;
}

void ImgMemCalcLayout(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels,
                      unsigned levelSlots, bool withPalette, size_t* pointerBytes,
                      size_t* paletteBytes, size_t* levelBytes) {
    ASSERT(levelSlots > levels);
    *pointerBytes = levelSlots * PTR_BYTES;
    *paletteBytes = withPalette ? IMG_PALETTE_BYTES : 0;
    *levelBytes = CheckedSize(LevelAreaBytes(bitCount, blockSize, dims, levels));
}

void ImgMemSetLevelPointers(uint8_t** levelPtrs, uint8_t* base, unsigned bitCount,
                            Coord2u blockSize, Coord2u dims, unsigned levels, unsigned levelSlots) {
    ASSERT(levelSlots > levels);
    size_t offset = 0;
    for (unsigned i = levels; i-- > 0;) {
        levelPtrs[i] = base + offset;
        offset = size_t(Align4(offset + LevelBytes64(bitCount, blockSize, dims, i)));
    }
    for (unsigned i = levels; i < levelSlots; ++i)
        levelPtrs[i] = nullptr;
}

uint8_t** ImgMemAllocBits(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels,
                          uint32_t** palette) {
    CheckBlockSize(blockSize);
    levels = ResolveLevels(dims, levels);
    unsigned levelSlots = ImgMemCalcLevelSlots(levels);
    size_t pointerBytes, paletteBytes, levelBytes;
    ImgMemCalcLayout(bitCount, blockSize, dims, levels, levelSlots, palette != nullptr,
                     &pointerBytes, &paletteBytes, &levelBytes);
    size_t total = CheckedSize(uint64_t(pointerBytes) + paletteBytes + levelBytes);
    uint8_t* block = static_cast<uint8_t*>(MEMALLOC(total, 0));
    uint8_t** levelPtrs = reinterpret_cast<uint8_t**>(block);
    ImgMemSetLevelPointers(levelPtrs, block + pointerBytes + paletteBytes, bitCount, blockSize,
                           dims, levels, levelSlots);
    if (palette)
        *palette = reinterpret_cast<uint32_t*>(block + pointerBytes);
    return levelPtrs;
}

uint8_t** ImgMemAlloc(unsigned format, Coord2u dims, unsigned levels, uint32_t** palette) {
    ASSERT(format < GR_FORMATS);
    if (palette && !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        *palette = nullptr;
        palette = nullptr;
    }
    return ImgMemAllocBits(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, levels,
                           palette);
}

uint8_t*** ImgMemAllocCubeBits(unsigned bitCount, Coord2u blockSize, Coord2u dims,
                               unsigned levels) {
    CheckBlockSize(blockSize);
    levels = ResolveLevels(dims, levels);
    unsigned levelSlots = ImgMemCalcLevelSlots(levels);
    size_t pointerBytes, paletteBytes, levelBytes;
    ImgMemCalcLayout(bitCount, blockSize, dims, levels, levelSlots, false, &pointerBytes,
                     &paletteBytes, &levelBytes);
    ASSERT(!paletteBytes);
    uint64_t faceBytes = CubeFaceBytes(pointerBytes, levelBytes);
    size_t total = CheckedSize(FACE_PTR_BYTES + IMG_CUBE_FACES * faceBytes);
    uint8_t* block = static_cast<uint8_t*>(MEMALLOC(total, 0));
    uint8_t*** faces = reinterpret_cast<uint8_t***>(block);
    for (unsigned f = 0; f < IMG_CUBE_FACES; ++f) {
        uint8_t* face = block + FACE_PTR_BYTES + f * faceBytes;
        faces[f] = reinterpret_cast<uint8_t**>(face);
        ImgMemSetLevelPointers(faces[f], face + pointerBytes, bitCount, blockSize, dims, levels,
                               levelSlots);
    }
    return faces;
}

uint8_t*** ImgMemAllocCube(unsigned format, Coord2u dims, unsigned levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemAllocCubeBits(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, levels);
}

uint8_t** ImgMemResizeBits(uint8_t** levelPtrs, unsigned bitCount, Coord2u blockSize, Coord2u dims,
                           unsigned levels) {
    CheckBlockSize(blockSize);
    unsigned newLevels = ResolveLevels(dims, levels);
    unsigned prevLevels = 0;
    while (levelPtrs[prevLevels])
        ++prevLevels;
    ASSERT(prevLevels);
    if (newLevels == prevLevels)
        return levelPtrs;

    uint8_t* block = reinterpret_cast<uint8_t*>(levelPtrs);
    size_t slots = size_t(levelPtrs[prevLevels - 1] - block) / PTR_BYTES;
    if (slots >= size_t(newLevels) + 1) {
        uint64_t levelBytes = LevelAreaBytes(bitCount, blockSize, dims, newLevels);
        size_t total = CheckedSize(slots * PTR_BYTES + levelBytes);
        if (MEMREALLOC(block, total, MEM_REALLOC_IN_PLACE)) {
            // The smallest levels come first, so the kept ones stay where they were.
            ImgMemSetLevelPointers(levelPtrs, block + slots * PTR_BYTES, bitCount, blockSize, dims,
                                   newLevels, unsigned(slots));
            return levelPtrs;
        }
    }

    uint8_t** fresh = ImgMemAllocBits(bitCount, blockSize, dims, newLevels, nullptr);
    if (newLevels > prevLevels) {
        unsigned shift = newLevels - prevLevels;
        for (unsigned k = 0; k < prevLevels; ++k)
            std::memcpy(fresh[shift + k], levelPtrs[k],
                        ImgCalcLevelSize(bitCount, blockSize, dims, shift + k));
    } else {
        unsigned shift = prevLevels - newLevels;
        for (unsigned i = 0; i < newLevels; ++i)
            std::memcpy(fresh[i], levelPtrs[i + shift],
                        ImgCalcLevelSize(bitCount, blockSize, dims, i));
    }
    MemFree(levelPtrs);
    return fresh;
}

uint8_t** ImgMemResize(uint8_t** levelPtrs, unsigned format, Coord2u dims, unsigned levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemResizeBits(levelPtrs, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims,
                            levels);
}

int ImgMemValidateBits(uint8_t* const* levelPtrs, unsigned bitCount, Coord2u blockSize,
                       Coord2u dims, unsigned levels, bool withPalette) {
    CheckBlockSize(blockSize);
    if (!levelPtrs)
        return 0;
    levels = ResolveLevels(dims, levels);
    size_t usable = MemSize(levelPtrs);
    if (usable <= (size_t(levels) + 1) * PTR_BYTES)
        return 0;

    const uint8_t* block = reinterpret_cast<const uint8_t*>(levelPtrs);
    size_t paletteBytes = withPalette ? IMG_PALETTE_BYTES : 0;
    // Addresses compare as numbers: the entries may point anywhere.
    uintptr_t smallest = reinterpret_cast<uintptr_t>(levelPtrs[levels - 1]);
    uintptr_t start = reinterpret_cast<uintptr_t>(block) + paletteBytes;
    if (smallest < start)
        return 0;
    size_t slots = size_t(smallest - start) / PTR_BYTES;
    if (slots <= levels || slots > MAX_LEVEL_SLOTS)
        return 0;
    uint64_t total = uint64_t(slots) * PTR_BYTES + paletteBytes +
                     LevelAreaBytes(bitCount, blockSize, dims, levels);
    if (usable < total || usable > total + 4096)
        return 0;
    return LevelsMatch(levelPtrs, block + slots * PTR_BYTES + paletteBytes, bitCount, blockSize,
                       dims, levels, slots);
}

int ImgMemValidate(uint8_t* const* levelPtrs, unsigned format, Coord2u dims, unsigned levels,
                   const void* palette) {
    ASSERT(format < GR_FORMATS);
    bool withPalette = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    return ImgMemValidateBits(levelPtrs, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format),
                              dims, levels, withPalette);
}

int ImgMemValidateCubeBits(uint8_t** const* faces, unsigned bitCount, Coord2u blockSize,
                           Coord2u dims, unsigned levels) {
    CheckBlockSize(blockSize);
    if (!faces)
        return 0;
    levels = ResolveLevels(dims, levels);
    size_t usable = MemSize(faces);
    if (usable <= FACE_PTR_BYTES + (size_t(levels) + 1) * PTR_BYTES)
        return 0;

    const uint8_t* block = reinterpret_cast<const uint8_t*>(faces);
    const uint8_t* face0 = block + FACE_PTR_BYTES;
    if (reinterpret_cast<const uint8_t*>(faces[0]) != face0)
        return 0;
    uintptr_t smallest = reinterpret_cast<uintptr_t>(faces[0][levels - 1]);
    if (smallest < reinterpret_cast<uintptr_t>(face0))
        return 0;
    size_t slots = size_t(smallest - reinterpret_cast<uintptr_t>(face0)) / PTR_BYTES;
    if (slots <= levels || slots > MAX_LEVEL_SLOTS)
        return 0;
    uint64_t faceBytes = CubeFaceBytes(uint64_t(slots) * PTR_BYTES,
                                       LevelAreaBytes(bitCount, blockSize, dims, levels));
    uint64_t total = FACE_PTR_BYTES + IMG_CUBE_FACES * faceBytes;
    if (usable < total || usable > total + 4096)
        return 0;
    for (unsigned f = 0; f < IMG_CUBE_FACES; ++f) {
        const uint8_t* face = face0 + f * faceBytes;
        if (reinterpret_cast<const uint8_t*>(faces[f]) != face)
            return 0;
        if (!LevelsMatch(faces[f], face + slots * PTR_BYTES, bitCount, blockSize, dims, levels,
                         slots))
            return 0;
    }
    return 1;
}

int ImgMemValidateCube(uint8_t** const* faces, unsigned format, Coord2u dims, unsigned levels) {
    ASSERT(format < GR_FORMATS);
    return ImgMemValidateCubeBits(faces, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format),
                                  dims, levels);
}
