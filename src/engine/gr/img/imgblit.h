// Pixel conversion between the image formats. Every conversion goes through one registry of
// small converter objects, one per (destination format, source format, blit flags) triple;
// a triple without a converter runs two passes through "ARGB 8888" and reports 2 passes.
// The registry is filled by one explicit start-up call, ImgBlitRegisterAll (ImgStartup calls
// it); blits are only valid after it. Broken preconditions are fatal assertions: callers that
// take sizes or positions from files check them before they blit.
#pragma once

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

constexpr uint32_t GR_BLT_BLEND = 0x1;               // source laid over the destination
constexpr uint32_t GR_BLT_PRESERVE_DEST_ALPHA = 0x2; // only colour written; dest has alpha
constexpr uint32_t GR_BLT_PRESERVE_DEST_RGB = 0x4;   // only alpha written; dest has colour

constexpr uint32_t MAX_LEVEL_COUNT = 13; // a blit converts at most MAX_LEVEL_COUNT - 1 levels

// A source area in level-0 pixels; x1 and y1 are exclusive.
struct ImgBltRect {
    uint32_t x0, y0, x1, y1;
};

// Identity of a converter; the registry hashes and compares all three fields.
class ImgBltKey {
public:
    ImgBltKey() = default;
    ImgBltKey(uint32_t destFormatIn, uint32_t sourceFormatIn, uint32_t bltFlagsIn)
        : destFormat(destFormatIn), sourceFormat(sourceFormatIn), bltFlags(bltFlagsIn) {}
    uint32_t GetHash() const { return (((sourceFormat << 3) | destFormat) << 3) | bltFlags; }
    bool operator==(const ImgBltKey& other) const {
        return destFormat == other.destFormat && sourceFormat == other.sourceFormat &&
               bltFlags == other.bltFlags;
    }

    uint32_t destFormat = 0;
    uint32_t sourceFormat = 0;
    uint32_t bltFlags = 0;
};

// A converter. Blt converts dims.x by dims.y pixels whose top-left pixel (or block) is at dest
// and source; pitches are the bytes between pixel rows or 4-pixel block rows. Out of a block
// format it reads whole blocks and writes only texels inside dims; into a block format it
// writes whole blocks, repeating the last texel inside dims. destInverse is the inverse map of
// destPalette (paletted destinations only).
class IImgBlitter : public ImgBltKey {
public:
    IImgBlitter(uint32_t destFormatIn, uint32_t sourceFormatIn, uint32_t bltFlagsIn);
    virtual ~IImgBlitter(); // leaves the registry
    IImgBlitter(const IImgBlitter&) = delete;
    IImgBlitter& operator=(const IImgBlitter&) = delete;

    virtual void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                     int32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                     int32_t sourcePitch, const Coord2u* dims) const = 0;

    THashLink<IImgBlitter> m_hashLink;
};

void ImgBlitRegisterAll(); // builds every converter of the registry once; later calls do nothing

// Links a converter under its triple; called by the IImgBlitter constructor.
void ImgBltRegister(IImgBlitter* converter, uint32_t destFormat, uint32_t sourceFormat,
                    uint32_t bltFlags);
const IImgBlitter* ImgBltFind(const ImgBltKey& key); // first registered for the triple, or null
// Registered converters in registration order: null gives the first; null after the last.
const IImgBlitter* ImgBltEnum(const IImgBlitter* prev);
// The converters of a blit: one direct pass, or two through "ARGB 8888" (passTwo non-null).
void ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      bool palettesEqual, const IImgBlitter** passOne, const IImgBlitter** passTwo);
// Byte pitch of each level's rows (of pixels or of blocks) without gaps.
void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, int32_t* pitches);

// Converts sourceRect of a source chain to destPos of a destination chain across levels; the
// destination texels the halved rectangle only partly covers are rebuilt from the level above.
// Dims are powers of two; passCount (or null) receives 1 or 2.
void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
            Coord2u destPos, Coord2u destDims, const int32_t* destPitches,
            const uint8_t* const* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat,
            const ImgBltRect& sourceRect, Coord2u sourceDims, const int32_t* sourcePitches,
            uint32_t levels, uint32_t bltFlags, uint32_t* passCount);
// Converts whole levels of two chains with the same level-0 dims; passCount may be null.
void ImgBltLevels(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                  const int32_t* destPitches, const uint8_t* const* sourceBits,
                  const uint32_t* sourcePalette, uint32_t sourceFormat,
                  const int32_t* sourcePitches, Coord2u dims, uint32_t levels, uint32_t bltFlags,
                  uint32_t* passCount);
// Rebuilds rect (in destination blocks) of level from the level above with the mip reducer.
void ImgBltRebuildRect(uint8_t* const* destBits, uint32_t destFormat, Coord2u destDims,
                       const int32_t* destPitches, Coord2u blockDims, uint32_t blockBytes,
                       const ImgBltRect& rect, uint32_t level);
