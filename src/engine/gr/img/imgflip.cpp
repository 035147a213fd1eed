// Image flips. Uncompressed levels move pixels; block levels move whole blocks and rearrange
// the index fields inside each block, so block flips are exact. A level that fits inside one
// block is flipped inside it. Only block levels that are not whole blocks in a flipped
// direction and are larger than one block take the lossy way through "ARGB 8888".
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgblit.h"

#include <cstring>

namespace {

using FlipRegistry = THash<IImgFlipper, ImgFlipKey>;

FlipRegistry& TheFlipRegistry() {
    static FlipRegistry s_registry(LINK_OFFSET(IImgFlipper, m_hashLink));
    return s_registry;
}

constexpr uint32_t BLOCK_KIND_DXT1 = 0;     // colour block
constexpr uint32_t BLOCK_KIND_EXPLICIT = 1; // explicit alpha, colour block
constexpr uint32_t BLOCK_KIND_INTERP = 2;   // interpolated alpha, colour block
constexpr uint32_t BLOCK_KIND_ALPHA = 3;    // interpolated alpha alone
constexpr uint32_t BLOCK_KINDS = 4;

// Where a block keeps its per-pixel fields: a little-endian bit string of 16 fields.
struct FieldRun {
    unsigned offset, bytes, width;
};
constexpr FieldRun COLOR_INDICES_AT_0 = {4, 4, 2};
constexpr FieldRun COLOR_INDICES_AT_8 = {12, 4, 2};
constexpr FieldRun EXPLICIT_ALPHA = {0, 8, 4};
constexpr FieldRun INTERP_ALPHA = {2, 6, 3};

unsigned BlockBytes(uint32_t kind) {
    return kind == BLOCK_KIND_DXT1 || kind == BLOCK_KIND_ALPHA ? 8 : 16;
}

// Moves pixel (i, j) of the w x h corner of the block to its flipped place; the fields of
// pixels outside the corner keep their bits.
void FlipFields(uint8_t* block, const FieldRun& run, Coord2u dims, bool horizontal, bool vertical) {
    uint8_t* p = block + run.offset;
    uint64_t field = 0;
    for (unsigned b = 0; b < run.bytes; ++b)
        field |= uint64_t(p[b]) << (8 * b);
    const uint64_t mask = (uint64_t(1) << run.width) - 1;
    uint64_t out = field;
    for (unsigned i = 0; i < dims.y; ++i) {
        for (unsigned j = 0; j < dims.x; ++j) {
            const unsigned from = 4 * i + j;
            const unsigned to =
                4 * (vertical ? dims.y - 1 - i : i) + (horizontal ? dims.x - 1 - j : j);
            out &= ~(mask << (run.width * to));
            out |= ((field >> (run.width * from)) & mask) << (run.width * to);
        }
    }
    for (unsigned b = 0; b < run.bytes; ++b)
        p[b] = uint8_t(out >> (8 * b));
}

// Every field run of a block of the kind, flipped over the w x h corner.
void FlipBlock(uint8_t* block, uint32_t kind, Coord2u dims, bool horizontal, bool vertical) {
    switch (kind) {
    case BLOCK_KIND_DXT1:
        FlipFields(block, COLOR_INDICES_AT_0, dims, horizontal, vertical);
        break;
    case BLOCK_KIND_EXPLICIT:
        FlipFields(block, EXPLICIT_ALPHA, dims, horizontal, vertical);
        FlipFields(block, COLOR_INDICES_AT_8, dims, horizontal, vertical);
        break;
    case BLOCK_KIND_INTERP:
        FlipFields(block, INTERP_ALPHA, dims, horizontal, vertical);
        FlipFields(block, COLOR_INDICES_AT_8, dims, horizontal, vertical);
        break;
    case BLOCK_KIND_ALPHA:
        FlipFields(block, INTERP_ALPHA, dims, horizontal, vertical);
        break;
    default:
        FATAL("No valid case for switch variable 'kind'");
    }
}

// A level that fits in one block: nothing moves along a side of 1 or an unflipped side.
void FlipSmall(uint8_t* block, uint32_t kind, Coord2u dims, bool horizontal, bool vertical) {
    ASSERT(block);
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERT(dims.x <= DXT_BLOCK_CX && dims.y <= DXT_BLOCK_CY);
    if ((!horizontal || dims.x == 1) && (!vertical || dims.y == 1))
        return;
    FlipBlock(block, kind, dims, horizontal, vertical);
}

// Exchanges cell (i, j) of a grid with its flipped place; every cell is visited once and
// `fix` (when given) turns the content of each cell, the middle ones in place.
template <class Fix>
void FlipGrid(uint8_t* bits, uint32_t rowBytes, unsigned cols, unsigned rows, unsigned cellBytes,
              bool horizontal, bool vertical, Fix fix) {
    uint8_t temp[16];
    ASSERT(cellBytes <= sizeof(temp));
    for (unsigned i = 0; i < rows; ++i) {
        for (unsigned j = 0; j < cols; ++j) {
            const unsigned ti = vertical ? rows - 1 - i : i;
            const unsigned tj = horizontal ? cols - 1 - j : j;
            const uint64_t from = uint64_t(i) * cols + j;
            const uint64_t to = uint64_t(ti) * cols + tj;
            if (from > to)
                continue;
            uint8_t* a = bits + size_t(i) * rowBytes + size_t(j) * cellBytes;
            uint8_t* b = bits + size_t(ti) * rowBytes + size_t(tj) * cellBytes;
            if (from < to) {
                memcpy(temp, a, cellBytes);
                memcpy(a, b, cellBytes);
                memcpy(b, temp, cellBytes);
                fix(b);
            }
            fix(a);
        }
    }
}

class CFlipPixels final : public IImgFlipper {
public:
    using IImgFlipper::IImgFlipper;
    void Flip(uint8_t* bits, Coord2u dims, uint32_t rowBytes) const override {
        ASSERT(bits);
        FlipGrid(bits, rowBytes, dims.x, dims.y, kind / 8, horizontal, vertical, [](uint8_t*) {});
    }
};

class CFlipBlocks final : public IImgFlipper {
public:
    using IImgFlipper::IImgFlipper;
    void Flip(uint8_t* bits, Coord2u dims, uint32_t rowBytes) const override {
        ASSERT(bits);
        if (vertical) {
            ASSERTMSG(!(dims.x % DXT_BLOCK_CX), "!(dims.x % DXT_BLOCK_CX)");
            ASSERTMSG(!(dims.y % DXT_BLOCK_CY), "!(dims.y % DXT_BLOCK_CY)");
        }
        const uint32_t blockKind = kind;
        const bool h = horizontal, v = vertical;
        FlipGrid(bits, rowBytes, (dims.x + 3) / 4, (dims.y + 3) / 4, BlockBytes(kind), h, v,
                 [=](uint8_t* block) {
                     FlipBlock(block, blockKind, Coord2u{4, 4}, h, v);
                 });
    }
};

uint32_t BlockKind(unsigned format) {
    switch (format) {
    case GR_FORMAT_DXT1:
        return BLOCK_KIND_DXT1;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3:
        return BLOCK_KIND_EXPLICIT;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL:
        return BLOCK_KIND_INTERP;
    case GR_FORMAT_DXTA:
        return BLOCK_KIND_ALPHA;
    default:
        FATAL("No valid case for switch variable 'format'");
    }
}

uint32_t RoundUp(uint32_t value, uint32_t multiple) {
    return uint32_t((uint64_t(value) + multiple - 1) / multiple * multiple);
}

Coord2u Halve(Coord2u dims) {
    return {dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1};
}

} // namespace

uint32_t ImgFlipKey::GetHash() const {
    const uint32_t high = kind >= 8 ? MathHighBitPos(kind) : 0;
    return (uint32_t(horizontal) + uint32_t(vertical)) ^ (kind << 2) ^ high;
}

IImgFlipper::IImgFlipper(uint32_t kindIn, bool horizontalIn, bool verticalIn) {
    ImgFlipRegister(this, kindIn, horizontalIn, verticalIn);
}

IImgFlipper::~IImgFlipper() {
    TheFlipRegistry().Remove(this);
}

void ImgFlipRegister(IImgFlipper* flipper, uint32_t kind, bool horizontal, bool vertical) {
    ASSERT(flipper);
    ASSERT(horizontal || vertical);
    flipper->kind = kind;
    flipper->horizontal = horizontal;
    flipper->vertical = vertical;
    TheFlipRegistry().Add(flipper);
}

const IImgFlipper* ImgFlipFind(uint32_t kind, bool horizontal, bool vertical) {
    return TheFlipRegistry().Find(ImgFlipKey(kind, horizontal, vertical));
}

void ImgFlipRegisterAll() {
    static const bool s_registered = [] {
        // Per kind: horizontal only, vertical only, both.
        static CFlipPixels s_pixels[4][3] = {
            {{8, true, false}, {8, false, true}, {8, true, true}},
            {{16, true, false}, {16, false, true}, {16, true, true}},
            {{24, true, false}, {24, false, true}, {24, true, true}},
            {{32, true, false}, {32, false, true}, {32, true, true}},
        };
        static CFlipBlocks s_blocks[BLOCK_KINDS][3] = {
            {{BLOCK_KIND_DXT1, true, false},
             {BLOCK_KIND_DXT1, false, true},
             {BLOCK_KIND_DXT1, true, true}},
            {{BLOCK_KIND_EXPLICIT, true, false},
             {BLOCK_KIND_EXPLICIT, false, true},
             {BLOCK_KIND_EXPLICIT, true, true}},
            {{BLOCK_KIND_INTERP, true, false},
             {BLOCK_KIND_INTERP, false, true},
             {BLOCK_KIND_INTERP, true, true}},
            {{BLOCK_KIND_ALPHA, true, false},
             {BLOCK_KIND_ALPHA, false, true},
             {BLOCK_KIND_ALPHA, true, true}},
        };
        (void)s_pixels;
        (void)s_blocks;
        return true;
    }();
    (void)s_registered;
}

void ImgFlipSmallDxt3(uint8_t* block, Coord2u dims, bool horizontal, bool vertical) {
    FlipSmall(block, BLOCK_KIND_EXPLICIT, dims, horizontal, vertical);
}

void ImgFlipSmallDxt5(uint8_t* block, Coord2u dims, bool horizontal, bool vertical) {
    FlipSmall(block, BLOCK_KIND_INTERP, dims, horizontal, vertical);
}

void ImgFlipSmallDxtA(uint8_t* block, Coord2u dims, bool horizontal, bool vertical) {
    FlipSmall(block, BLOCK_KIND_ALPHA, dims, horizontal, vertical);
}

void ImgFlip(uint8_t* const* levels, unsigned format, Coord2u dims, unsigned levelCount,
             bool horizontal, bool vertical) {
    if (!horizontal && !vertical)
        return;
    ASSERT(levels);
    const Coord2u block = ImgFmtGetBlockSize(format);
    const unsigned bitCount = ImgFmtGetBitCount(format);
    const bool compressed = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    const uint32_t kind = compressed ? BlockKind(format) : bitCount;
    const IImgFlipper* fullFlip = ImgFlipFind(kind, horizontal, vertical);
    ASSERT(fullFlip);

    unsigned level = 0;
    for (; level < levelCount; ++level, dims = Halve(dims)) {
        if (horizontal && dims.x % block.x)
            break;
        if (vertical && dims.y % block.y)
            break;
        // A narrow level of a tall chain (width 1 or 2 under a vertical flip) is turned as
        // whole blocks: the texels beside the level in its block column are not part of it.
        const Coord2u flipDims = {RoundUp(dims.x, block.x), dims.y};
        const uint32_t rowBytes = uint32_t(uint64_t(flipDims.x) * bitCount * block.y / 8);
        ASSERT(levels[level]);
        fullFlip->Flip(levels[level], flipDims, rowBytes);
    }
    if (!compressed)
        return;

    for (; level < levelCount && dims.x <= block.x && dims.y <= block.y;
         ++level, dims = Halve(dims)) {
        ASSERT(levels[level]);
        FlipSmall(levels[level], kind, dims, horizontal, vertical);
    }
    if (level == levelCount)
        return;

    // The levels between: through "ARGB 8888" and back into the level's format.
    const IImgFlipper* bufferedFlip = ImgFlipFind(32, horizontal, vertical);
    ASSERT(bufferedFlip);
    const uint64_t scratchBytes = uint64_t(dims.x) * dims.y * 4;
    ASSERT(scratchBytes <= MAX_ALLOC);
    uint8_t* scratch = static_cast<uint8_t*>(MEMALLOC(size_t(scratchBytes), 0));
    const uint8_t* scratchSource = scratch;
    for (; level < levelCount; ++level, dims = Halve(dims)) {
        ASSERT(levels[level]);
        const uint8_t* levelSource = levels[level];
        ImgBltLevels(&scratch, nullptr, GR_FORMAT_ARGB8888, nullptr, &levelSource, nullptr, format,
                     nullptr, dims, 1, 0, nullptr);
        bufferedFlip->Flip(scratch, dims, dims.x * 4);
        ImgBltLevels(levels + level, nullptr, format, nullptr, &scratchSource, nullptr,
                     GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr);
    }
    MemFree(scratch);
}
