// The converter registry and the two blit entries. A blit holds no state between calls: its
// intermediate "ARGB 8888" buffer and the inverse palette live only for the call.
#include "engine/gr/img/imgblitint.h"

#include "base/rtl/exeheap.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgpal.h"

namespace {

using BltRegistry = THash<IImgBlitter, ImgBltKey>;

// Built by the first registration, so it outlives every converter (destroyed in reverse).
BltRegistry& TheBltRegistry() {
    // The hash links converters through their own m_hashLink member, so a converter has to stay
    // alive and in place while it is registered.
    static BltRegistry s_registry(LINK_OFFSET(IImgBlitter, m_hashLink));
    return s_registry;
}

// Zero counts as a power of two here: empty images pass the dims checks.
bool IsPow2OrZero(uint32_t n) {
    // The AND clears the lowest set bit: 8 & 7 is 0, but 6 & 5 leaves 4. Zero wraps to all ones in
    // the subtraction and still gives 0.
    return !(n & (n - 1));
}

// Rounds value up to a multiple, 5 with 4 giving 8. Both the sum and the mask are 64 bits wide, so
// a value near the top of the 32-bit range neither wraps nor loses its carry.
uint64_t NextMultiplePow2(uint32_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERTMSG(IsPow2OrZero(multiple), "MathIsPow2(multiple)");
    return (uint64_t(value) + multiple - 1) & ~uint64_t(multiple - 1);
}

// The shift between pixels and blocks on one axis: a side of 4 gives 2, and other sides count as
// single pixels.
uint32_t Log2Block(uint32_t blockSide) {
    return blockSide == 4 ? 2 : 0;
}

// Both palettes of a blit: required for a paletted format, dropped for any other.
void CheckPalettes(uint32_t destFormat, const uint32_t** destPalette, uint32_t sourceFormat,
                   const uint32_t** sourcePalette) {
    // Dropping unused palettes matters to the callers: they compare the two pointers to choose the
    // passes and build an inverse palette whenever destPalette is not null. Two unpaletted formats
    // thus always compare as equal.
    if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)
        ASSERTMSG(*destPalette, "destPalette");
    else
        *destPalette = nullptr;
    if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)
        ASSERTMSG(*sourcePalette, "sourcePalette");
    else
        *sourcePalette = nullptr;
}

// The intermediate buffer of a two-pass blit; sized in 64 bits so huge dims cannot wrap.
uint8_t* AllocBuffer(const IImgBlitter* passTwo, uint32_t width, uint32_t height) {
    const uint64_t bytes = uint64_t(width) * height * 4;
    // A direct blit or an empty area gets no buffer. Otherwise it holds 4 bytes per pixel of the
    // top level, 131072 bytes for 256 x 128, and the smaller levels reuse it.
    if (!passTwo || !bytes)
        return nullptr;
    ASSERTMSG(bytes <= MAX_ALLOC, "bytes <= MAX_ALLOC");
    return static_cast<uint8_t*>(MEMALLOC(size_t(bytes), 0));
}

// One converted area, directly or through the buffer.
void RunPasses(const IImgBlitter* passOne, const IImgBlitter* passTwo, uint8_t* buffer,
               uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
               int32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
               int32_t sourcePitch, const Coord2u& dims) {
    if (!passTwo) {
        passOne->Blt(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch,
                     &dims);
        return;
    }
    // The pitch follows the current level's width, so the intermediate rows are packed without
    // gaps and both passes must be given the same value.
    const int32_t bufferPitch = int32_t(dims.x * 4);
    // The first pass is a plain conversion to "ARGB 8888" and needs only the source palette.
    // Destination palette, inverse and blending belong to the second pass, which is the one looked
    // up with the blit flags.
    passOne->Blt(buffer, nullptr, nullptr, bufferPitch, source, sourcePalette, sourcePitch, &dims);
    passTwo->Blt(dest, destPalette, destInverse, destPitch, buffer, nullptr, bufferPitch, &dims);
}

// A start coordinate of the level walk: w + n / d blocks, d a power of two.
struct WalkCoord {
    // The fraction keeps n < d, so w is the block that holds the start and n / d is how far into
    // it the start lies.
    uint32_t w, n, d;

    // The first block boundary at or after the start: 2 + 1/2 gives 3, while an exact 2 stays 2.
    uint32_t FirstWhole() const { return w + (n != 0); }
    // The distance from the start to that boundary, as a numerator over d; zero when the start is
    // already on it.
    uint32_t Gap() const { return n ? d - n : 0; }
    void Halve() {
        // An odd w passes its lost half into the fraction, so this must read w before the shift.
        // From 5 the steps are 2 + 1/2, then 1 + 1/4. An exact even start keeps its denominator.
        if (w & 1) {
            n += d;
            d *= 2;
        } else if (n) {
            d *= 2;
        }
        w >>= 1;
    }
};

// Moves the start of the image with the smaller blocks to the pixel under the other image's
// first whole block; the phase test of the walk keeps the offset whole and non-negative.
uint32_t AlignedStart(const WalkCoord& small, const WalkCoord& large, uint32_t shift) {
    // Both gaps are brought to small blocks over the common denominator small.d * large.d. With
    // large at 2 + 1/2, small at exactly 6 and a shift of 2, num is 4 and the denominator 2, so
    // the start moves 2 on to 8.
    const int64_t num =
        int64_t(large.Gap()) * small.d * (int64_t(1) << shift) - int64_t(small.Gap()) * large.d;
    ASSERT(num >= 0);
    return small.FirstWhole() + uint32_t(uint64_t(num) / (uint64_t(small.d) * large.d));
}

// Same sub-pixel phase of the source and destination starts on one axis.
bool SamePhase(const WalkCoord& src, uint32_t lbSrc, const WalkCoord& dst, uint32_t lbDst) {
    const uint64_t D = uint64_t(src.d) * dst.d;
    // Compares the fractions of the two starts measured in pixels, over the common denominator D.
    // Starts of 1/2 and 0 on unblocked formats give 1 and 0 modulo 2, so their pixels no longer
    // line up.
    if (((uint64_t(src.n) << lbSrc) * dst.d) % D != ((uint64_t(dst.n) << lbDst) * src.d) % D)
        return false;
    if (lbSrc || lbDst) {
        // Pixel phase is not enough when both formats have blocks: 1/2 block and 0 are both whole
        // pixels, yet the blocks do not coincide. This second test measures in the smaller of the
        // two block sizes.
        const uint32_t upSrc = lbSrc > lbDst ? lbSrc - lbDst : 0;
        const uint32_t upDst = lbDst > lbSrc ? lbDst - lbSrc : 0;
        if (((uint64_t(src.n) * dst.d) << upSrc) % D != ((uint64_t(dst.n) * src.d) << upDst) % D)
            return false;
    }
    return true;
}

} // namespace

IImgBlitter::IImgBlitter(uint32_t destFormatIn, uint32_t sourceFormatIn, uint32_t bltFlagsIn) {
    // Constructing a converter is enough to make it available to lookups; no separate registration
    // call is needed.
    ImgBltRegister(this, destFormatIn, sourceFormatIn, bltFlagsIn);
}

IImgBlitter::~IImgBlitter() {
    // Unlinks the converter before its memory goes away, so the registry keeps no pointer to a
    // dead object.
    TheBltRegistry().Remove(this);
}

void ImgBltRegister(IImgBlitter* converter, uint32_t destFormat, uint32_t sourceFormat,
                    uint32_t bltFlags) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(bltFlags < 8);
    // The key values are stored before Add so the converter is complete when it is filed. Changing
    // them while it is registered would leave it under the wrong key.
    converter->destFormat = destFormat;
    converter->sourceFormat = sourceFormat;
    converter->bltFlags = bltFlags;
    TheBltRegistry().Add(converter);
}

// An exact match on both formats and the flags. ImgBltFindPasses takes a null result as the sign
// to go through two passes.
const IImgBlitter* ImgBltFind(const ImgBltKey& key) {
    return TheBltRegistry().Find(key);
}

const IImgBlitter* ImgBltEnum(const IImgBlitter* prev) {
    // Pass null to start the walk, then the previous result to continue it.
    return prev ? TheBltRegistry().Next(prev) : TheBltRegistry().Head();
}

void ImgBlitRegisterAll() {
    // The static's initializer runs once, so repeated calls are harmless. It has to run before the
    // first blit, as ImgBltFindPasses asserts when it finds no converters.
    static const bool s_registered = [] {
        ImgBltBlendTableCheck();
        ImgBltRegisterCopies();
        ImgBltRegisterExpanders();
        ImgBltRegisterDecoders();
        ImgBltRegisterPackers();
        ImgBltRegisterEncoders();
        ImgBltRegisterDirect();
        ImgBltRegisterSameBlends();
        ImgBltRegisterBlends();
        ImgBltRegisterDxtBlends();
        ImgBltRegisterBlockBlends();
        ImgBltRegisterTranscoders();
        return true;
    }();
    (void)s_registered;
}

void ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      bool palettesEqual, const IImgBlitter** passOne,
                      const IImgBlitter** passTwo) {
    *passTwo = nullptr;
    // Equal formats with different palettes skip the direct converter: copied indices would name
    // other colours, so the pixels go through "ARGB 8888" and are matched again. A blend may still
    // go direct because its converter receives both palettes.
    if (destFormat != sourceFormat || palettesEqual || (bltFlags & GR_BLT_BLEND)) {
        *passOne = ImgBltFind(ImgBltKey(destFormat, sourceFormat, bltFlags));
        if (*passOne)
            return;
    }
    *passOne = ImgBltFind(ImgBltKey(GR_FORMAT_ARGB8888, sourceFormat, 0));
    *passTwo = ImgBltFind(ImgBltKey(destFormat, GR_FORMAT_ARGB8888, bltFlags));
    // Reached only without a direct converter, so both halves of the detour must exist. The flags
    // are in the second key alone, because only that pass sees the real destination.
    ASSERT(*passOne);
    ASSERT(*passTwo);
}

void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, int32_t* pitches) {
    const Coord2u block = ImgFmtGetBlockSize(format);
    const uint32_t bits = ImgFmtGetBitCount(format);
    for (uint32_t level = 0; level < levels; ++level) {
        // The bytes in one row of blocks, not of pixels. A 4 x 4 block format at 4 bits per pixel
        // and width 10 rounds up to 12, and 12 * 4 * 4 / 8 gives 24 bytes, three blocks of 8.
        const uint64_t pitch = NextMultiplePow2(width, block.x) * block.y * bits / 8;
        ASSERTMSG(pitch <= 0x7FFFFFFF, "pitch <= INT32_MAX");
        pitches[level] = int32_t(pitch);
        // The width stops at 1, and the rounding above still gives such a level a whole block.
        width = width / 2 ? width / 2 : 1;
    }
}

// Converts whole images of equal size, level by level, with one converter choice for all levels.
// Missing pitches are derived as for tightly packed levels.
void ImgBltLevels(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                  const int32_t* destPitches, const uint8_t* const* sourceBits,
                  const uint32_t* sourcePalette, uint32_t sourceFormat,
                  const int32_t* sourcePitches, Coord2u dims, uint32_t levels, uint32_t bltFlags,
                  uint32_t* passCount) {
    CheckPalettes(destFormat, &destPalette, sourceFormat, &sourcePalette);
    ASSERT(levels < MAX_LEVEL_COUNT);

    int32_t destPitchArray[MAX_LEVEL_COUNT];
    int32_t sourcePitchArray[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, dims.x, levels, destPitchArray);
        destPitches = destPitchArray;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, dims.x, levels, sourcePitchArray);
        sourcePitches = sourcePitchArray;
    }

    const IImgBlitter* passOne;
    const IImgBlitter* passTwo;
    ImgBltFindPasses(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne,
                     &passTwo);
    uint8_t* buffer = AllocBuffer(passTwo, dims.x, dims.y);
    // Built once and shared by all levels; it exists only for a paletted destination, since
    // CheckPalettes has cleared the pointer for others.
    uint8_t* destInverse = destPalette ? ImgPalBuildInverse(destPalette) : nullptr;

    Coord2u levelDims = dims;
    for (uint32_t level = 0; level < levels; ++level) {
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        RunPasses(passOne, passTwo, buffer, destBits[level], destPalette, destInverse,
                  destPitches[level], sourceBits[level], sourcePalette, sourcePitches[level],
                  levelDims);
        // Each side halves on its own and stops at 1, so 8 x 2 goes on to 4 x 1, 2 x 1 and 1 x 1.
        levelDims.x = levelDims.x / 2 ? levelDims.x / 2 : 1;
        levelDims.y = levelDims.y / 2 ? levelDims.y / 2 : 1;
    }

    if (destInverse)
        ImgPalFreeInverse(destInverse);
    if (passCount)
        *passCount = passTwo ? 2 : 1;
    MemFree(buffer);
}

// Filters one rectangle of a level from the level above. The rectangle is in blocks of the level
// being rebuilt, and the level above must already hold its final pixels there, so callers go from
// large levels to small.
void ImgBltRebuildRect(uint8_t* const* destBits, uint32_t destFormat, Coord2u destDims,
                       const int32_t* destPitches, Coord2u blockDims, uint32_t blockBytes,
                       const ImgBltRect& rect, uint32_t level) {
    ASSERTMSG(IsPow2OrZero(destDims.x), "MathIsPow2(destDims.x)");
    ASSERTMSG(IsPow2OrZero(destDims.y), "MathIsPow2(destDims.y)");
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    // Level 0 has nothing above it to filter from.
    ASSERT(level);

    uint8_t* levels[2];
    // Block coordinates double one level up: a rectangle starting at block 3 reads from block 6.
    levels[0] = BltRow(destBits[level - 1], destPitches[level - 1], 2 * rect.y0) +
                size_t(2) * rect.x0 * blockBytes;
    levels[1] = BltRow(destBits[level], destPitches[level], rect.y0) + size_t(rect.x0) * blockBytes;

    // The area of the level above, cut to that level where the rectangle overhangs it.
    Coord2u area = {2 * (rect.x1 - rect.x0) * blockDims.x, 2 * (rect.y1 - rect.y0) * blockDims.y};
    // The test scales the area to level 0 size. For a width of 8, level 2 and one 4-pixel block,
    // the area is 8 and 8 << 1 exceeds 8, so it is cut to 8 >> 1 = 4, the real width of level 1.
    if ((uint64_t(area.x) << (level - 1)) > destDims.x)
        area.x = (destDims.x >> (level - 1)) ? destDims.x >> (level - 1) : 1;
    if ((uint64_t(area.y) << (level - 1)) > destDims.y)
        area.y = (destDims.y >> (level - 1)) ? destDims.y >> (level - 1) : 1;

    const unsigned rowBytes[2] = {unsigned(destPitches[level - 1]), unsigned(destPitches[level])};
    ImgMipBuild(levels, destFormat, area, rowBytes, 1, 2);
}

namespace {

// The caller's part of a blit: power-of-two sizes, a rectangle inside the source, a position
// inside the destination and at most one preserve flag, one the destination format has.
void CheckBltContract(uint32_t destFormat, Coord2u destPos, Coord2u destDims,
                      const ImgBltRect& sourceRect, Coord2u sourceDims, uint32_t bltFlags) {
    ASSERTMSG(IsPow2OrZero(destDims.x), "MathIsPow2(destDims.x)");
    ASSERTMSG(IsPow2OrZero(destDims.y), "MathIsPow2(destDims.y)");
    ASSERTMSG(IsPow2OrZero(sourceDims.x), "MathIsPow2(sourceDims.x)");
    ASSERTMSG(IsPow2OrZero(sourceDims.y), "MathIsPow2(sourceDims.y)");
    // A position equal to the size passes here but leaves no room, and the level walk then asserts
    // on the empty area.
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) ||
           (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));
    // The caller keeps the rectangle inside the source; a rectangle past it would read
    // outside the source levels.
    ASSERT(sourceRect.x1 <= sourceDims.x);
    ASSERT(sourceRect.y1 <= sourceDims.y);
}

} // namespace

// Copies a rectangle and its smaller levels. While source and destination stay in phase, whole
// blocks are converted from the source and the partly covered edges are filtered from the
// destination level above; once they fall out of phase, the remaining levels come from filtering
// alone.
void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
            Coord2u destPos, Coord2u destDims, const int32_t* destPitches,
            const uint8_t* const* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat,
            const ImgBltRect& sourceRect, Coord2u sourceDims, const int32_t* sourcePitches,
            uint32_t levels, uint32_t bltFlags, uint32_t* passCount) {
    CheckPalettes(destFormat, &destPalette, sourceFormat, &sourcePalette);

    CheckBltContract(destFormat, destPos, destDims, sourceRect, sourceDims, bltFlags);

    const Coord2u destBlock = ImgFmtGetBlockSize(destFormat);
    const Coord2u sourceBlock = ImgFmtGetBlockSize(sourceFormat);
    const uint32_t destLbx = Log2Block(destBlock.x), destLby = Log2Block(destBlock.y);
    const uint32_t sourceLbx = Log2Block(sourceBlock.x), sourceLby = Log2Block(sourceBlock.y);
    // Block sides are powers of two, so side - 1 masks the offset inside a block.
    const uint32_t destBlockMaskX = destBlock.x - 1, destBlockMaskY = destBlock.y - 1;
    const uint32_t sourceBlockMaskX = sourceBlock.x - 1, sourceBlockMaskY = sourceBlock.y - 1;
    // Bits per pixel times pixels per block, in bytes: 4 bits in a 4 x 4 block is (4 << 4) >> 3 =
    // 8, and a 32-bit pixel is 4.
    const uint32_t destBlockBytes = (ImgFmtGetBitCount(destFormat) << (destLbx + destLby)) >> 3;
    const uint32_t sourceBlockBytes =
        (ImgFmtGetBitCount(sourceFormat) << (sourceLbx + sourceLby)) >> 3;
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    const uint32_t spanX = sourceRect.x1 - sourceRect.x0, roomX = destDims.x - destPos.x;
    const uint32_t spanY = sourceRect.y1 - sourceRect.y0, roomY = destDims.y - destPos.y;
    // The copy is cut to the room left in the destination: 64 pixels placed at 96 of 128 become
    // 32. The left and top edges stay fixed, so the right and bottom of the source are dropped.
    const uint32_t width = spanX < roomX ? spanX : roomX;
    const uint32_t height = spanY < roomY ? spanY : roomY;
    const ImgBltRect destRect = {destPos.x, destPos.y, destPos.x + width, destPos.y + height};
    ASSERT(levels);
    // Level 0 must start and end on block edges in both images; the clipped destination end is
    // checked too.
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));

    const IImgBlitter* passOne;
    const IImgBlitter* passTwo;
    ImgBltFindPasses(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne,
                     &passTwo);
    uint8_t* buffer = AllocBuffer(passTwo, width, height);
    ASSERT(levels < MAX_LEVEL_COUNT);
    int32_t destPitchArray[MAX_LEVEL_COUNT];
    int32_t sourcePitchArray[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, destDims.x, levels, destPitchArray);
        destPitches = destPitchArray;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, sourceDims.x, levels, sourcePitchArray);
        sourcePitches = sourcePitchArray;
    }
    uint8_t* destInverse = destPalette ? ImgPalBuildInverse(destPalette) : nullptr;

    // All starts are exact block counts at level 0; fractions appear only as the walk halves them.
    WalkCoord destX = {destRect.x0 >> destLbx, 0, 1};
    WalkCoord destY = {destRect.y0 >> destLby, 0, 1};
    WalkCoord sourceX = {sourceRect.x0 >> sourceLbx, 0, 1};
    WalkCoord sourceY = {sourceRect.y0 >> sourceLby, 0, 1};
    // The lo ends round down and bound the fully covered blocks; the hi ends round up and bound
    // the touched ones. They are equal at level 0.
    uint32_t x1lo = destRect.x1 >> destLbx, x1hi = x1lo;
    uint32_t y1lo = destRect.y1 >> destLby, y1hi = y1lo;

    uint32_t level = 0;
    for (;;) {
        Coord2u destStart = {destX.FirstWhole(), destY.FirstWhole()};
        Coord2u sourceStart = {sourceX.FirstWhole(), sourceY.FirstWhole()};
        // With unlike block sizes, the larger blocks set the start and the side with smaller ones
        // moves on to meet it.
        if (destLbx > sourceLbx)
            sourceStart.x = AlignedStart(sourceX, destX, destLbx - sourceLbx);
        else if (sourceLbx > destLbx)
            destStart.x = AlignedStart(destX, sourceX, sourceLbx - destLbx);
        if (destLby > sourceLby)
            sourceStart.y = AlignedStart(sourceY, destY, destLby - sourceLby);
        else if (sourceLby > destLby)
            destStart.y = AlignedStart(destY, sourceY, sourceLby - destLby);

        if (destStart.x >= x1lo || destStart.y >= y1lo) {
            // Too small a rectangle ends the walk here, and the loop at the end rebuilds this
            // level whole. At level 0 nothing could be rebuilt, so an empty area is an error.
            ASSERT(level);
            break;
        }

        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        uint8_t* dest = BltRow(destBits[level], destPitches[level], destStart.y) +
                        size_t(destStart.x) * destBlockBytes;
        const uint8_t* source = BltRow(sourceBits[level], sourcePitches[level], sourceStart.y) +
                                size_t(sourceStart.x) * sourceBlockBytes;
        // The area is in pixels, though the starts and ends count destination blocks: blocks 3 to
        // 6 of side 4 make 12 pixels.
        const Coord2u area = {(x1lo - destStart.x) * destBlock.x,
                              (y1lo - destStart.y) * destBlock.y};
        RunPasses(passOne, passTwo, buffer, dest, destPalette, destInverse, destPitches[level],
                  source, sourcePalette, sourcePitches[level], area);

        // Texels the exact rectangle only partly covers are filtered from the level above.
        const uint32_t wx = destX.w, wy = destY.w;
        auto rebuild = [&](uint32_t x0, uint32_t y0, uint32_t rx1, uint32_t ry1) {
            ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, destBlock,
                              destBlockBytes, ImgBltRect{x0, y0, rx1, ry1}, level);
        };
        // Top and bottom strips span the full touched width, corners included, so the side strips
        // cover only the rows between and nothing is filtered twice. At level 0 the starts are
        // exact and lo equals hi, so no strip runs and the level assert in ImgBltRebuildRect
        // holds.
        if (destStart.y > wy)
            rebuild(wx, wy, x1hi, destStart.y);
        if (y1hi > y1lo)
            rebuild(wx, y1lo, x1hi, y1hi);
        if (destStart.x > wx && y1lo > destStart.y)
            rebuild(wx, destStart.y, destStart.x, y1lo);
        if (x1hi > x1lo && y1lo > destStart.y)
            rebuild(x1lo, destStart.y, x1hi, y1lo);

        // Leaving here makes level equal to levels, so the final loop has nothing left to do.
        if (++level == levels)
            break;
        destX.Halve();
        destY.Halve();
        sourceX.Halve();
        sourceY.Halve();
        // An end at 11 becomes lo 5 and hi 6, so block 5 is touched but not wholly covered.
        x1lo >>= 1;
        y1lo >>= 1;
        x1hi = (x1hi + 1) >> 1;
        y1hi = (y1hi + 1) >> 1;
        // No fully covered block can remain on one axis. The level was already advanced, so the
        // final loop starts with this one.
        if (x1lo <= destX.w || y1lo <= destY.w)
            break;
        // A destination start of 2 against a source start of 1 halves to 1 and 1/2: source pixels
        // would fall between destination pixels, so direct conversion stops.
        if (!SamePhase(sourceX, sourceLbx, destX, destLbx) ||
            !SamePhase(sourceY, sourceLby, destY, destLby))
            break;
    }

    // Every level past the walk is filtered whole from the one above.
    uint32_t wx = destX.w, wy = destY.w;
    for (; level < levels; ++level) {
        ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes,
                          ImgBltRect{wx, wy, x1hi, y1hi}, level);
        // The start rounds down and the end up, so the rectangle covers every touched block and
        // cannot become empty: 5 to 7 becomes 2 to 4, then 1 to 2.
        wx >>= 1;
        wy >>= 1;
        x1hi = (x1hi + 1) >> 1;
        y1hi = (y1hi + 1) >> 1;
    }

    if (destInverse)
        ImgPalFreeInverse(destInverse);
    // The count describes the converter route chosen for the blit; filtered levels and strips do
    // not add to it.
    if (passCount)
        *passCount = passTwo ? 2 : 1;
    MemFree(buffer);
}
