// The own texture container: DXT levels with the predictable block parts taken out by up to
// four run-length passes, and for terrain atlases ("OTTX") the mirrored tile borders left
// out. A pass is stored only when its bits cost less than the block parts it saves, so a
// level never grows beyond its raw size.
#include "engine/gr/img/imgfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgblit.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfileint.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned OTEX_HEADER_BYTES = 12;
constexpr unsigned OTEX_LEVEL_BYTES = 8; // OtexLevel: u32 bytes, u32 flags
// The header plus one level record, so a container must hold at least one record's worth of bytes
// to be probed at all.
constexpr unsigned OTEX_MIN_FILE_BYTES = 20;
// The five flag bits 0x01 to 0x10 use up the values below 32; the probe refuses a level with
// anything higher.
constexpr uint32_t OTEX_MAX_FLAGS = 32;
// The header stores each side as a 16-bit word.
constexpr uint32_t OTEX_MAX_SIDE = 0xFFFF;

constexpr uint32_t OTEX_PASS_TRANSPARENT = 0x01;
constexpr uint32_t OTEX_PASS_EXPLICIT = 0x02;
constexpr uint32_t OTEX_PASS_INTERPOLATED = 0x04;
constexpr uint32_t OTEX_PASS_SOLID = 0x08;
constexpr uint32_t OTEX_TERRAIN = 0x10;

// Columns and rows of 8x8-block tiles whose blocks the "OTTX" kind leaves out: 0, 1, 30, 31.
constexpr uint32_t TERRAIN_BORDERS = 0xC0000003;
// A side of 256 pixels is 64 blocks, so the 32-bit border pattern repeats twice along each axis.
// That leaves 56 x 56 of the 64 x 64 blocks to store and 960 to rebuild.
constexpr uint32_t TERRAIN_SIDE = 256;

// The run code reaches exactly this far: one bit for length 1, two bits for 18, and a four-bit
// field for the sixteen lengths 2 to 17.
constexpr unsigned RUN_MAX = 18;
// Class value of a block whose part an earlier step has already settled. Such blocks take no place
// in the runs, and the reader skips the same ones by its masks.
constexpr uint8_t NOT_CONSIDERED = 0xFF;

constexpr uint32_t OtexFourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
           uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

// The order must follow the format enumeration from GR_FORMAT_DXT1 on: FormatFromFourCC turns an
// index into a format and ImgOtexWrite turns a format back into an index.
constexpr uint32_t s_otexFourCC[] = {OtexFourCC("DXT1"), OtexFourCC("DXT2"), OtexFourCC("DXT3"),
                                     OtexFourCC("DXT4"), OtexFourCC("DXT5"), OtexFourCC("DXTA"),
                                     OtexFourCC("DXTL"), OtexFourCC("DXTN")};

unsigned FormatFromFourCC(uint32_t fourCC) {
    for (unsigned i = 0; i < 8; ++i) {
        if (s_otexFourCC[i] == fourCC)
            return GR_FORMAT_DXT1 + i;
    }
    // GR_FORMATS stands for "no such format", which the probe tests for.
    return GR_FORMATS;
}

struct Layout {
    bool first;          // an alpha (or intensity, or normal) half of two words
    bool color;          // a colour half: colour word, index word
    unsigned blockBytes; // 8 or 16
    uint32_t passes;     // the passes that apply
};

// Derives how a block splits into 8-byte halves and which passes may touch them. Writer, reader
// and size check all take the layout from here, so a change to the passes of a format changes what
// existing containers decode to.
Layout GetLayout(unsigned format) {
    const uint32_t flags = ImgFmtClassify(format);
    Layout layout;
    layout.first = (flags & (IMG_FMT_ALPHA_SMOOTH | IMG_FMT_NORMAL)) || format == GR_FORMAT_DXTL;
    layout.color = flags & (IMG_FMT_COLOR | IMG_FMT_NORMAL);
    layout.blockBytes = (layout.first ? 8 : 0) + (layout.color ? 8 : 0);
    switch (format) {
    case GR_FORMAT_DXT1:
        layout.passes = OTEX_PASS_TRANSPARENT | OTEX_PASS_SOLID;
        break;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3:
        layout.passes = OTEX_PASS_EXPLICIT | OTEX_PASS_SOLID;
        break;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL:
        layout.passes = OTEX_PASS_INTERPOLATED | OTEX_PASS_SOLID;
        break;
    case GR_FORMAT_DXTA:
        layout.passes = OTEX_PASS_INTERPOLATED;
        break;
    // With only the solid pass, a first half of such a format goes out raw.
    default:
        layout.passes = OTEX_PASS_SOLID;
        break;
    }
    return layout;
}

// One level's blocks and the two masks of the parts already known.
struct LevelBlocks {
    // Borrowed from the caller. The writer only reads through it, while the reader fills it.
    uint8_t* bits;
    Layout layout;
    unsigned blocksX, blocksY, count;
    // One bit per block, set once its first half needs no raw copy. Writer and reader must set the
    // same bits in the same order, since the masks decide which blocks the following runs and raw
    // parts refer to.
    TArray<uint32_t> firstMask;
    TArray<uint32_t> colorMask;

    LevelBlocks(uint8_t* levelBits, const Layout& blockLayout, Coord2u levelDims)
        : bits(levelBits), layout(blockLayout) {
        // Partial blocks count as whole ones: a side of 5 pixels takes 2 blocks, a side of 1 takes
        // 1.
        blocksX = (levelDims.x + 3) / 4;
        blocksY = (levelDims.y + 3) / 4;
        count = blocksX * blocksY;
        const unsigned words = (count + 31) / 32;
        firstMask.SetCount(words);
        colorMask.SetCount(words);
        if (words) {
            firstMask.Zero(0, words);
            colorMask.Zero(0, words);
        }
    }
    static bool Test(const TArray<uint32_t>& mask, unsigned i) {
        return mask[i / 32] >> (i % 32) & 1;
    }
    static void Mark(TArray<uint32_t>& mask, unsigned i) { mask[i / 32] |= 1u << (i % 32); }
    uint8_t* First(unsigned i) const { return bits + size_t(i) * layout.blockBytes; }
    uint8_t* Color(unsigned i) const { return First(i) + (layout.first ? 8 : 0); }
    // The mask a pass considers: the colour part for passes 1 and 8, the first part else.
    TArray<uint32_t>& PassMask(uint32_t pass) {
        return (pass == OTEX_PASS_TRANSPARENT || pass == OTEX_PASS_SOLID) ? colorMask : firstMask;
    }
};

bool IsTerrainBorder(unsigned x, unsigned y) {
    return (1u << (x & 31) & TERRAIN_BORDERS) || (1u << (y & 31) & TERRAIN_BORDERS);
}

// Asked by writer, reader and size check alike, so a terrain flag on a level of another size or
// format has no effect. The mirroring below relies on the 16-byte blocks with explicit 4-bit alpha
// that these two formats have.
bool TerrainApplies(unsigned format, Coord2u levelDims) {
    return levelDims.x == TERRAIN_SIDE && levelDims.y == TERRAIN_SIDE &&
           (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3);
}

void MarkTerrainBorders(LevelBlocks& level) {
    for (unsigned y = 0; y < level.blocksY; ++y) {
        for (unsigned x = 0; x < level.blocksX; ++x) {
            if (!IsTerrainBorder(x, y))
                continue;
            LevelBlocks::Mark(level.firstMask, y * level.blocksX + x);
            LevelBlocks::Mark(level.colorMask, y * level.blocksX + x);
        }
    }
}

// Mirrors two pixel rows of explicit alpha, four nibbles to a row, from left to right. A row
// 0x4321 becomes 0x1234; the rows keep their places.
uint32_t ReverseNibblesPerRow(uint32_t word) {
    uint32_t result = 0;
    for (unsigned row = 0; row < 2; ++row) {
        for (unsigned i = 0; i < 4; ++i) {
            const uint32_t nibble = word >> (row * 16 + i * 4) & 0xF;
            result |= nibble << (row * 16 + (3 - i) * 4);
        }
    }
    return result;
}

// Mirrors the four rows of 2-bit colour indices, one byte to a row. The row 0xE4, pixels 0, 1, 2,
// 3 from the low bits up, becomes 0x1B, pixels 3, 2, 1, 0.
uint32_t ReverseIndicesPerRow(uint32_t word) {
    uint32_t result = 0;
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned i = 0; i < 4; ++i) {
            const uint32_t index = word >> (row * 8 + i * 2) & 3;
            result |= index << (row * 8 + (3 - i) * 2);
        }
    }
    return result;
}

// Exchanges the two alpha rows held in one word.
uint32_t SwapHalves(uint32_t word) {
    return word >> 16 | word << 16;
}

// Turns the four index rows upside down, as each byte is one row.
uint32_t ReverseBytes(uint32_t word) {
    return word >> 24 | (word >> 8 & 0xFF00) | (word << 8 & 0xFF0000) | word << 24;
}

// Each border block copies the block it mirrors inside the tile edge.
void RebuildTerrainBorders(LevelBlocks& level) {
    for (unsigned y = 0; y < level.blocksY; ++y) {
        for (unsigned x = 0; x < level.blocksX; ++x) {
            if (!IsTerrainBorder(x, y))
                continue;
            const bool mirrorX = 1u << (x & 31) & TERRAIN_BORDERS;
            const bool mirrorY = 1u << (y & 31) & TERRAIN_BORDERS;
            // Flipping the low two bits maps columns 0, 1, 30, 31 to 3, 2, 29, 28. No source is
            // itself a border block, so the order in which borders are rebuilt does not matter.
            const unsigned xSource = mirrorX ? x ^ 3 : x;
            const unsigned ySource = mirrorY ? y ^ 3 : y;
            ASSERT(!(1 << (xSource & 31) & TERRAIN_BORDERS));
            ASSERT(!(1 << (ySource & 31) & TERRAIN_BORDERS));
            const uint8_t* source = level.First(ySource * level.blocksX + xSource);
            uint8_t* dest = level.First(y * level.blocksX + x);
            uint32_t alpha0 = LoadU32(source);
            uint32_t alpha1 = LoadU32(source + 4);
            // The two end colours are the same for the mirrored block; only the per-pixel alphas
            // and indices move.
            const uint32_t color = LoadU32(source + 8);
            uint32_t indices = LoadU32(source + 12);
            if (mirrorX) {
                alpha0 = ReverseNibblesPerRow(alpha0);
                alpha1 = ReverseNibblesPerRow(alpha1);
                indices = ReverseIndicesPerRow(indices);
            }
            if (mirrorY) {
                // Rows 0 and 1 lie in alpha0, rows 2 and 3 in alpha1. Turning the block over needs
                // both the words and the rows within each word exchanged, giving 3, 2 and then 1,
                // 0.
                const uint32_t swapped = SwapHalves(alpha1);
                alpha1 = SwapHalves(alpha0);
                alpha0 = swapped;
                indices = ReverseBytes(indices);
            }
            StoreU32(dest, alpha0);
            StoreU32(dest + 4, alpha1);
            StoreU32(dest + 8, color);
            StoreU32(dest + 12, indices);
        }
    }
}

// Bits most significant first into little-endian 32-bit words.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : m_out(out) {}
    // Splits a value at a word boundary, high bits first. With 4 bits free, the six bits 101101
    // put 1011 at the end of this word and 01 at the top of the next. The mask has its own case
    // for 32 because a shift by the full width is undefined.
    void Put(uint32_t value, unsigned bits) {
        while (bits) {
            const unsigned take = std::min(bits, m_free);
            const uint32_t part =
                (value >> (bits - take)) & ((take == 32) ? ~0u : (1u << take) - 1);
            m_free -= take;
            m_word |= part << m_free;
            bits -= take;
            if (!m_free)
                Store();
        }
    }
    // Pads a begun word with zero bits so that the raw parts start on a word boundary. Words()
    // counts stored words only, so it must be asked after this.
    void Flush() {
        if (m_free < 32)
            Store();
    }
    unsigned Words() const { return m_words; }

private:
    void Store() {
        StoreU32(m_out + size_t(m_words) * 4, m_word);
        ++m_words;
        m_word = 0;
        m_free = 32;
    }

    uint8_t* m_out;
    uint32_t m_word = 0;
    unsigned m_free = 32;
    unsigned m_words = 0;
};

// Reads the pass bits of one level; words past the level's payload read as zero.
class BitReader {
public:
    BitReader(const uint8_t* payload, uint32_t words) : m_payload(payload), m_words(words) {}
    // Joins the current word and the next, so a code may straddle the boundary: at position 30,
    // six bits come from the last two of one word and the first four of the next. bits must be 1
    // to 32, as 0 would shift by 64.
    uint32_t Peek(unsigned bits) const {
        const uint64_t pair = uint64_t(Word(m_pos / 32)) << 32 | Word(m_pos / 32 + 1);
        return uint32_t((pair << (m_pos % 32)) >> (64 - bits));
    }
    uint32_t Get(unsigned bits) {
        const uint32_t value = Peek(bits);
        m_pos += bits;
        return value;
    }
    // Words holding pass bits; the raw parts start after them.
    uint64_t WordsUsed() const { return (m_pos + 31) / 32; }

private:
    uint32_t Word(uint64_t index) const {
        return index < m_words ? LoadU32(m_payload + index * 4) : 0;
    }

    const uint8_t* m_payload;
    uint32_t m_words;
    uint64_t m_pos = 0;
};

// Must agree with the code lengths of PutRunLength, or TryPass weighs a pass wrongly.
unsigned RunLengthBits(unsigned length) {
    return length == 1 ? 1 : length == RUN_MAX ? 2 : 6;
}

// Prefix code: "1" is length 1, "01" is 18, and "00" with four bits of 17 - length is the rest.
// Length 2 gives 001111 and length 17 gives 000000.
void PutRunLength(BitWriter& writer, unsigned length) {
    if (length == 1)
        writer.Put(1, 1);
    else if (length == RUN_MAX)
        writer.Put(1, 2);
    else
        writer.Put(17 - length, 6);
}

// Looks at six bits but consumes only those the code owns. Past the payload the zero bits read as
// length 17, so a truncated stream still moves the block walk forward and ends.
unsigned GetRunLength(BitReader& reader) {
    const uint32_t code = reader.Peek(6);
    if (code & 0x20) {
        reader.Get(1);
        return 1;
    }
    if (code & 0x10) {
        reader.Get(2);
        return RUN_MAX;
    }
    reader.Get(6);
    return 17 - (code & 0xF);
}

unsigned ClassBits(unsigned cls, bool threeClasses) {
    return (cls && threeClasses) ? 2 : 1;
}

// Class 0 is the bit 0. With two classes, class 1 is the bit 1; with three, classes 1 and 2 are 10
// and 11. GetClass undoes this bit by bit.
void PutClass(BitWriter& writer, unsigned cls, bool threeClasses) {
    if (!threeClasses || !cls)
        writer.Put(cls, 1);
    else
        writer.Put(cls == 1 ? 2 : 3, 2);
}

unsigned GetClass(BitReader& reader, bool threeClasses) {
    if (!reader.Get(1))
        return 0;
    if (!threeClasses)
        return 1;
    return reader.Get(1) ? 2 : 1;
}

// Walks the maximal runs (at most RUN_MAX) of equal class among the considered blocks.
template <class Visit> void ForEachRun(const TArray<uint8_t>& classes, Visit visit) {
    unsigned length = 0;
    uint8_t current = 0;
    for (unsigned i = 0; i < classes.Count(); ++i) {
        const uint8_t cls = classes[i];
        if (cls == NOT_CONSIDERED)
            continue;
        if (length && (cls != current || length == RUN_MAX)) {
            visit(length, current);
            length = 0;
        }
        current = cls;
        ++length;
    }
    if (length)
        visit(length, current);
}

// Writes the pass when its bits cost less than the 64-bit parts it saves; marks its blocks.
bool TryPass(BitWriter& writer, LevelBlocks& level, uint32_t pass, const TArray<uint8_t>& classes,
             uint32_t header, unsigned headerBits, bool threeClasses) {
    uint64_t cost = headerBits;
    uint64_t saving = 0;
    ForEachRun(classes, [&](unsigned length, uint8_t cls) {
        cost += RunLengthBits(length) + ClassBits(cls, threeClasses);
        if (cls)
            saving += uint64_t(length) * 64;
    });
    // Equality is refused too, which also drops a pass where no block has a class above 0.
    if (cost >= saving)
        return false;
    // The value precedes the runs, because ReadPass needs it before it fills the first block.
    if (headerBits)
        writer.Put(header, headerBits);
    ForEachRun(classes, [&](unsigned length, uint8_t cls) {
        PutRunLength(writer, length);
        PutClass(writer, cls, threeClasses);
    });
    // Marking makes later passes and the raw copy leave out these parts. It waits until the runs
    // are written, and the reader makes the same marks as it fills blocks.
    for (unsigned i = 0; i < level.count; ++i) {
        if (classes[i] == NOT_CONSIDERED || !classes[i])
            continue;
        LevelBlocks::Mark(level.PassMask(pass), i);
        if (pass == OTEX_PASS_TRANSPARENT)
            LevelBlocks::Mark(level.firstMask, i);
    }
    return true;
}

// Alpha of interpolated-alpha index of the block with end alphas a0, a1.
unsigned InterpolatedAlpha(unsigned a0, unsigned a1, unsigned index) {
    if (index < 2)
        return index ? a1 : a0;
    if (a0 > a1)
        return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index < 6)
        return ((6 - index) * a0 + (index - 1) * a1 + 2) / 5;
    return index == 6 ? 0 : 255;
}

// Uniform value of an alpha half, or -1: explicit nibbles or interpolated indices all equal.
int UniformAlpha(const uint8_t* first, uint32_t pass) {
    const uint32_t w0 = LoadU32(first);
    const uint32_t w1 = LoadU32(first + 4);
    if (pass == OTEX_PASS_EXPLICIT) {
        const uint32_t nibble = w0 & 0xF;
        return (w0 == w1 && w0 == nibble * 0x11111111u) ? int(nibble) : -1;
    }
    // The low two bytes are the end alphas; the sixteen 3-bit indices fill the other 48 bits. The
    // multiplier below has every third bit set, so it repeats one index sixteen times.
    const uint64_t indices = uint64_t(w0 >> 16) | uint64_t(w1) << 16;
    const unsigned index = unsigned(indices & 7);
    if (indices != index * 0x249249249249ull)
        return -1;
    return int(InterpolatedAlpha(w0 & 0xFF, w0 >> 8 & 0xFF, index));
}

// Decoded colour of a colour half whose indices are all equal, or -1 when not opaque.
int64_t SolidCandidate(const uint8_t* color) {
    const uint32_t indices = LoadU32(color + 4);
    if (indices != 0 && indices != 0x55555555 && indices != 0xAAAAAAAA && indices != 0xFFFFFFFF)
        return -1;
    uint32_t pixels[DXT_BLOCK_PIXELS];
    ImgDxtDecodeBlock(pixels, color, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    if (pixels[0] >> 24 != 0xFF)
        return -1;
    return pixels[0] & 0xFFFFFF;
}

// Encodes a colour as a solid block and decodes it again, which shows what colour a reader will
// really get. The result can differ from the input, since a block stores its end colours with
// fewer bits.
uint32_t SolidBlockColor(uint32_t color, bool threeColor, uint32_t words[2]) {
    ImgDxtSolidBlock(words, color, threeColor);
    uint8_t block[8];
    StoreU32(block, words[0]);
    StoreU32(block + 4, words[1]);
    uint32_t pixels[DXT_BLOCK_PIXELS];
    ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    return pixels[0] & 0xFFFFFF;
}

// The colour the solid block of color decodes to, repeated until it no longer changes.
uint32_t StableSolidColor(uint32_t color, bool threeColor) {
    uint32_t words[2];
    for (unsigned step = 0; step < 8; ++step) {
        const uint32_t next = SolidBlockColor(color, threeColor, words);
        if (next == color)
            break;
        color = next;
    }
    return color;
}

bool WritePassTransparent(BitWriter& writer, LevelBlocks& level, TArray<uint8_t>& classes) {
    for (unsigned i = 0; i < level.count; ++i) {
        if (LevelBlocks::Test(level.colorMask, i)) {
            classes[i] = NOT_CONSIDERED;
            continue;
        }
        const uint32_t color = LoadU32(level.Color(i));
        const uint32_t indices = LoadU32(level.Color(i) + 4);
        // The low half-word is the first end colour. When it is not above the second, index 3
        // means transparent, so a block of nothing but index 3 is wholly transparent and its end
        // colours do not matter.
        classes[i] = (indices == 0xFFFFFFFF && (color >> 16) >= (color & 0xFFFF)) ? 1 : 0;
    }
    return TryPass(writer, level, OTEX_PASS_TRANSPARENT, classes, 0, 0, false);
}

// Class 1 is alpha zero, class 2 the most frequent other uniform alpha, and class 0 goes raw. Zero
// has a class of its own because it needs no header value, so it is left out of the count.
bool WritePassAlpha(BitWriter& writer, LevelBlocks& level, uint32_t pass,
                    TArray<uint8_t>& classes) {
    unsigned counts[256] = {};
    int best = 0;
    unsigned bestCount = 0;
    for (unsigned i = 0; i < level.count; ++i) {
        if (LevelBlocks::Test(level.firstMask, i))
            continue;
        const int value = UniformAlpha(level.First(i), pass);
        // The test for value > 0 comes first and keeps -1 from being used as an index. On a tie,
        // the value that reached the count first stays.
        if (value > 0 && ++counts[value] > bestCount) {
            bestCount = counts[value];
            best = value;
        }
    }
    for (unsigned i = 0; i < level.count; ++i) {
        if (LevelBlocks::Test(level.firstMask, i)) {
            classes[i] = NOT_CONSIDERED;
            continue;
        }
        const int value = UniformAlpha(level.First(i), pass);
        // When no nonzero uniform alpha was found, best remains 0 and class 2 is never given.
        classes[i] = value == 0 ? 1 : (value > 0 && value == best) ? 2 : 0;
    }
    // An explicit alpha is one nibble, an interpolated one a byte; ReadPass fetches the same
    // widths.
    const unsigned headerBits = pass == OTEX_PASS_EXPLICIT ? 4 : 8;
    return TryPass(writer, level, pass, classes, uint32_t(best), headerBits, true);
}

// Picks the most common solid colour among the blocks still open and codes the blocks that show
// it. With no candidate it returns before writing anything, so the flag stays clear.
bool WritePassSolid(BitWriter& writer, LevelBlocks& level, unsigned format,
                    TArray<uint8_t>& classes) {
    TArray<uint32_t> candidates;
    for (unsigned i = 0; i < level.count; ++i) {
        if (LevelBlocks::Test(level.colorMask, i))
            continue;
        const int64_t color = SolidCandidate(level.Color(i));
        if (color >= 0)
            candidates.Add(uint32_t(color));
    }
    if (!candidates.Count())
        return false;
    // Most frequent candidate; among equals the smallest, as the sorted walk meets it first.
    std::sort(candidates.begin(), candidates.end());
    uint32_t chosen = candidates[0];
    unsigned bestRun = 0;
    // Each turn measures one group of equal colours. For 5, 5, 9, 9, 9 it finds a run of 2, then
    // one of 3, and chooses 9.
    for (unsigned i = 0; i < candidates.Count();) {
        unsigned j = i;
        while (j < candidates.Count() && candidates[j] == candidates[i])
            ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            chosen = candidates[i];
        }
        i = j;
    }
    for (unsigned i = 0; i < level.count; ++i) {
        if (LevelBlocks::Test(level.colorMask, i)) {
            classes[i] = NOT_CONSIDERED;
            continue;
        }
        const int64_t color = SolidCandidate(level.Color(i));
        classes[i] = color == int64_t(chosen) ? 1 : 0;
    }
    // Blocks are matched against the colour they decode to, but the stored colour is the settled
    // one. Matching against the settled colour could miss the very blocks that were counted. The
    // DXT1 choice here must equal the one in ReadPass.
    const uint32_t stable = StableSolidColor(chosen, format == GR_FORMAT_DXT1);
    return TryPass(writer, level, OTEX_PASS_SOLID, classes, stable, 24, false);
}

// Writes one level at out; answers its byte count, record included.
uint32_t WriteLevel(uint8_t* out, const uint8_t* levelBits, unsigned format, Coord2u dims,
                    unsigned level, uint32_t signature) {
    const Coord2u levelDims = ImgFileLevelDims(dims, level);
    LevelBlocks blocks(const_cast<uint8_t*>(levelBits), GetLayout(format), levelDims);
    uint32_t flags = 0;
    // Borders are marked before any pass runs, so they get no place in runs, counts or raw parts.
    // Smaller levels are written whole.
    if (signature == IMG_OTTX_SIGNATURE && level == 0 && TerrainApplies(format, levelDims)) {
        flags |= OTEX_TERRAIN;
        MarkTerrainBorders(blocks);
    }
    TArray<uint8_t> classes;
    classes.SetCount(blocks.count);
    // The bits go straight behind the record, which is filled in last, when size and flags are
    // known.
    BitWriter writer(out + OTEX_LEVEL_BYTES);
    const uint32_t passes = blocks.layout.passes;
    // The order of the passes is part of the format: each one skips what earlier ones marked, and
    // the reader repeats the same sequence.
    if ((passes & OTEX_PASS_TRANSPARENT) && WritePassTransparent(writer, blocks, classes))
        flags |= OTEX_PASS_TRANSPARENT;
    if ((passes & OTEX_PASS_EXPLICIT) &&
        WritePassAlpha(writer, blocks, OTEX_PASS_EXPLICIT, classes))
        flags |= OTEX_PASS_EXPLICIT;
    if ((passes & OTEX_PASS_INTERPOLATED) &&
        WritePassAlpha(writer, blocks, OTEX_PASS_INTERPOLATED, classes))
        flags |= OTEX_PASS_INTERPOLATED;
    if ((passes & OTEX_PASS_SOLID) && WritePassSolid(writer, blocks, format, classes))
        flags |= OTEX_PASS_SOLID;
    // The accepted passes together cost less than the multiple of 64 bits they save, so even
    // rounded up to a whole word the level stays within its reserved bytes.
    writer.Flush();

    uint8_t* raw = out + OTEX_LEVEL_BYTES + size_t(writer.Words()) * 4;
    if (blocks.layout.first) {
        for (unsigned i = 0; i < blocks.count; ++i) {
            if (LevelBlocks::Test(blocks.firstMask, i))
                continue;
            std::memcpy(raw, blocks.First(i), 8);
            raw += 8;
        }
    }
    if (blocks.layout.color) {
        // The colour words of the open blocks go out first, then their index words, instead of
        // alternating block by block.
        for (unsigned part = 0; part < 2; ++part) {
            for (unsigned i = 0; i < blocks.count; ++i) {
                if (LevelBlocks::Test(blocks.colorMask, i))
                    continue;
                std::memcpy(raw, blocks.Color(i) + part * 4, 4);
                raw += 4;
            }
        }
    }
    const uint32_t bytes = uint32_t(raw - out);
    ASSERTMSG(bytes <= 2 * sizeof(uint32_t) + ImgCalcLevelSize(ImgFmtGetBitCount(format),
                                                               Coord2u{DXT_BLOCK_CX, DXT_BLOCK_CY},
                                                               dims, level),
              "levelInfo->bytes <= 2 * sizeof(dword) + ImgCalcLevelSize(bitCount, "
              "Coord2u(DXT_BLOCK_CX, DXT_BLOCK_CY), dims, level)");
    StoreU32(out, bytes);
    StoreU32(out + 4, flags);
    return bytes;
}

// Reads the runs of one pass and fills the known parts of its class-1 and class-2 blocks.
void ReadPass(BitReader& reader, LevelBlocks& level, unsigned format, uint32_t pass) {
    const bool threeClasses = pass == OTEX_PASS_EXPLICIT || pass == OTEX_PASS_INTERPOLATED;
    uint32_t value = 0;
    uint32_t solid[2] = {};
    if (pass == OTEX_PASS_EXPLICIT)
        value = reader.Get(4);
    else if (pass == OTEX_PASS_INTERPOLATED)
        value = reader.Get(8);
    else if (pass == OTEX_PASS_SOLID)
        ImgDxtSolidBlock(solid, reader.Get(24), format == GR_FORMAT_DXT1);

    TArray<uint32_t>& mask = level.PassMask(pass);
    unsigned block = 0;
    // Blocks in the pass's mask at its start are passed over; marks land behind the walk.
    auto nextConsidered = [&]() {
        while (block < level.count && LevelBlocks::Test(mask, block))
            ++block;
        return block < level.count;
    };
    while (nextConsidered()) {
        unsigned length = GetRunLength(reader);
        const unsigned cls = GetClass(reader, threeClasses);
        // A run may claim more blocks than remain; the walk then stops at the last block and the
        // rest of the length is dropped.
        while (length && nextConsidered()) {
            --length;
            const unsigned i = block++;
            if (!cls)
                continue;
            switch (pass) {
            case OTEX_PASS_TRANSPARENT:
                // End colours 0xFFFE and 0xFFFF are in rising order, which makes index 3
                // transparent. The block is not the original bit for bit but decodes to the same
                // transparent pixels.
                StoreU32(level.Color(i), 0xFFFFFFFE);
                StoreU32(level.Color(i) + 4, 0xFFFFFFFF);
                LevelBlocks::Mark(level.colorMask, i);
                LevelBlocks::Mark(level.firstMask, i);
                break;
            case OTEX_PASS_EXPLICIT:
                // The product repeats the nibble over eight pixels: 0xA gives 0xAAAAAAAA.
                StoreU32(level.First(i), cls == 2 ? value * 0x11111111u : 0);
                StoreU32(level.First(i) + 4, cls == 2 ? value * 0x11111111u : 0);
                LevelBlocks::Mark(level.firstMask, i);
                break;
            case OTEX_PASS_INTERPOLATED:
                // Sets both end alphas to the value and leaves all indices 0: 0x80 stores
                // 0x00008080, and index 0 picks the first end alpha.
                StoreU32(level.First(i), cls == 2 ? (value | value << 8) : 0);
                StoreU32(level.First(i) + 4, 0);
                LevelBlocks::Mark(level.firstMask, i);
                break;
            default:
                StoreU32(level.Color(i), solid[0]);
                StoreU32(level.Color(i) + 4, solid[1]);
                LevelBlocks::Mark(level.colorMask, i);
                break;
            }
        }
    }
}

// Fills one level in three stages: known parts from the passes, the remaining parts raw, then the
// terrain borders. The record must have passed ImgOtexProbe, which ensures it is longer than 8
// bytes; otherwise the payload size below would wrap around.
void ReadLevel(const uint8_t* record, uint8_t* levelBits, unsigned format, Coord2u levelDims) {
    const uint32_t bytes = LoadU32(record);
    const uint32_t flags = LoadU32(record + 4);
    const uint8_t* payload = record + OTEX_LEVEL_BYTES;
    // A partial last word lies only partly inside the level and reads as zero as a whole.
    const uint32_t payloadWords = (bytes - OTEX_LEVEL_BYTES) / 4;
    LevelBlocks level(levelBits, GetLayout(format), levelDims);
    BitReader reader(payload, payloadWords);
    const bool terrain = (flags & OTEX_TERRAIN) && TerrainApplies(format, levelDims);
    if (terrain)
        MarkTerrainBorders(level);
    static const uint32_t s_order[] = {OTEX_PASS_TRANSPARENT, OTEX_PASS_EXPLICIT,
                                       OTEX_PASS_INTERPOLATED, OTEX_PASS_SOLID};
    for (uint32_t pass : s_order) {
        // A flag for a pass that the format does not have is ignored, so its bits are not read
        // either.
        if ((flags & pass) && (level.layout.passes & pass))
            ReadPass(reader, level, format, pass);
    }

    // Raw parts begin at the next whole word: after 3 pass bits they start at word 1. Without
    // flags there are no pass bits and they start at word 0.
    uint64_t rawWord = flags ? reader.WordsUsed() : 0;
    auto nextRaw = [&]() -> uint32_t {
        const uint64_t index = rawWord++;
        return index < payloadWords ? LoadU32(payload + index * 4) : 0;
    };
    if (level.layout.first) {
        for (unsigned i = 0; i < level.count; ++i) {
            if (LevelBlocks::Test(level.firstMask, i))
                continue;
            StoreU32(level.First(i), nextRaw());
            StoreU32(level.First(i) + 4, nextRaw());
        }
    }
    if (level.layout.color) {
        for (unsigned part = 0; part < 2; ++part) {
            for (unsigned i = 0; i < level.count; ++i) {
                if (!LevelBlocks::Test(level.colorMask, i))
                    StoreU32(level.Color(i) + part * 4, nextRaw());
            }
        }
    }
    // Comes last because the mirrored source blocks must be complete by now.
    if (terrain)
        RebuildTerrainBorders(level);
}

// Words a level's payload needs at the best packing its flags allow: with no pass, every
// block's raw parts; with one, the first pass's shortest runs (18 blocks in three bits) over
// every block. Terrain levels (256 x 256) leave their borders out and are not bounded here.
uint64_t LevelMinimumWords(unsigned format, Coord2u levelDims, uint32_t flags) {
    const Layout layout = GetLayout(format);
    if ((flags & OTEX_TERRAIN) && TerrainApplies(format, levelDims))
        return 0;
    const uint64_t blocks = (uint64_t(levelDims.x) + 3) / 4 * ((uint64_t(levelDims.y) + 3) / 4);
    const uint32_t passes = flags & layout.passes;
    if (!passes)
        return blocks * layout.blockBytes / 4;
    // For 65536 blocks this is 3641 runs, 10923 bits and so 342 words. The 64-bit arithmetic keeps
    // large sides from overflowing.
    const uint64_t bits = (blocks + RUN_MAX - 1) / RUN_MAX * 3;
    return (bits + 31) / 32;
}

} // namespace

// Walks the level records to validate the container and count its levels. The outputs are cleared
// at the start and set only on success. A chain that ends early is accepted with the levels it
// has.
uint32_t ImgOtexProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                      unsigned* levels) {
    ImgFileClearProbe(format, dims, levels);
    if (!data || bytes < OTEX_MIN_FILE_BYTES)
        return 0;
    const uint32_t signature = LoadU32(data);
    if (signature != IMG_OTEX_SIGNATURE && signature != IMG_OTTX_SIGNATURE)
        return 0;
    const unsigned fileFormat = FormatFromFourCC(LoadU32(data + 4));
    if (fileFormat == GR_FORMATS)
        return 0;
    const Coord2u fileDims = {LoadU16(data + 8), LoadU16(data + 10)};
    // Both sides 0 is an empty container; one side 0 cannot be allocated.
    const bool empty = !fileDims.x && !fileDims.y;
    if (!empty && !ImgFileDimsAllowed(fileFormat, fileDims))
        return 0;
    uint64_t offset = OTEX_HEADER_BYTES;
    unsigned count = 0;
    // Stops at the end of the data or when both sides have shifted to zero: 256 x 64 allows levels
    // 0 to 8. Bytes behind a full chain are not looked at.
    while (offset < bytes && ((fileDims.x >> count) || (fileDims.y >> count))) {
        if (offset + OTEX_LEVEL_BYTES > bytes)
            return 0;
        const uint32_t levelBytes = LoadU32(data + offset);
        // A length must exceed its own record, which also guarantees that the walk advances. The
        // 64-bit offset keeps the sum from wrapping.
        if (levelBytes <= OTEX_LEVEL_BYTES || offset + levelBytes > bytes)
            return 0;
        const uint32_t flags = LoadU32(data + offset + 4);
        if (flags >= OTEX_MAX_FLAGS)
            return 0;
        // Words past a level's end read as zero, but only a last partial word may be missing:
        // a level too short for its blocks at any packing is refused before it is allocated.
        const uint64_t minimum =
            LevelMinimumWords(fileFormat, ImgFileLevelDims(fileDims, count), flags);
        // With a minimum of 2 words, a payload of 4 bytes is refused while 5 passes, its second
        // word being the partial one.
        if (minimum && uint64_t(levelBytes - OTEX_LEVEL_BYTES) + 4 <= minimum * 4)
            return 0;
        offset += levelBytes;
        ++count;
    }
    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    return 1;
}

// Probes again, so the offsets followed below are known to lie inside the data. Format and dims
// must match the file, but fewer levels than it holds may be asked for. The caller provides a
// buffer for each level.
uint32_t ImgOtexRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                     unsigned levels, uint8_t* const* levelBits, uint32_t* palette) {
    ASSERT(!palette);
    unsigned fileFormat, fileLevels;
    Coord2u fileDims;
    if (!ImgOtexProbe(data, bytes, &fileFormat, &fileDims, &fileLevels))
        return 0;
    if (format != fileFormat || dims.x != fileDims.x || dims.y != fileDims.y || levels > fileLevels)
        return 0;
    uint32_t offset = OTEX_HEADER_BYTES;
    for (unsigned level = 0; level < levels; ++level) {
        ASSERT(levelBits[level]);
        ReadLevel(data + offset, levelBits[level], format, ImgFileLevelDims(dims, level));
        offset += LoadU32(data + offset);
    }
    return 1;
}

// Appends a container to fileData, keeping what is already there. It grows the array once by the
// raw size of the levels plus their records, lets WriteLevel pack into that space, and cuts off
// the unused end.
uint32_t ImgOtexWrite(const uint8_t* const* levelBits, unsigned format, Coord2u dims,
                      unsigned levels, uint32_t signature, TArray<uint8_t>* fileData) {
    ASSERT(format < GR_FORMATS);
    ASSERT(fileData);
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || dims.x > OTEX_MAX_SIDE ||
        dims.y > OTEX_MAX_SIDE || !levels)
        return 0;
    uint64_t reserve = OTEX_HEADER_BYTES;
    for (unsigned level = 0; level < levels; ++level)
        reserve += OTEX_LEVEL_BYTES + ImgFileLevelBytes(format, dims, level);
    // Taken before growing, as the final size is counted from the old end.
    const unsigned start = fileData->Count();
    uint8_t* out = ImgFileGrow(fileData, reserve);
    if (!out)
        return 0;
    StoreU32(out, signature);
    StoreU32(out + 4, s_otexFourCC[format - GR_FORMAT_DXT1]);
    StoreU16(out + 8, uint16_t(dims.x));
    StoreU16(out + 10, uint16_t(dims.y));
    uint64_t used = OTEX_HEADER_BYTES;
    for (unsigned level = 0; level < levels; ++level) {
        ASSERT(levelBits[level]);
        used += WriteLevel(out + used, levelBits[level], format, dims, level, signature);
    }
    fileData->Shrink(start + unsigned(used));
    return 1;
}

uint32_t ImgOtexWriteOtex(const uint8_t* const* levelBits, const uint32_t*, unsigned format,
                          Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    return ImgOtexWrite(levelBits, format, dims, levels, IMG_OTEX_SIGNATURE, fileData);
}

uint32_t ImgOtexWriteOttx(const uint8_t* const* levelBits, const uint32_t*, unsigned format,
                          Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    return ImgOtexWrite(levelBits, format, dims, levels, IMG_OTTX_SIGNATURE, fileData);
}

// State of a mip rebuild that is spread over several calls of ImgOtexBuildMips. The job owns both
// level arrays until FreeJob.
struct ImgOtexJob {
    uint8_t** levels; // the container's levels, full chain
    unsigned format;
    uint32_t width, height;
    unsigned levelsProvided;
    unsigned levelCount;  // full chain of the dims
    unsigned nextScale;   // next level to make in "ARGB 8888"
    unsigned nextConvert; // next level to convert back
    uint8_t** argbLevels; // working levels
};

namespace {

void FreeJob(ImgOtexJob* job) {
    if (!job)
        return;
    MemFree(job->levels);
    MemFree(job->argbLevels);
    MemFree(job);
}

// Reads the container and converts its levels; null when it cannot be rebuilt.
ImgOtexJob* StartJob(uint32_t bytes, const uint8_t* data) {
    unsigned format, levels;
    Coord2u dims;
    // An empty container passes the probe with zero levels and is refused here, so there is a
    // level 0 to scale from.
    if (!ImgOtexProbe(data, bytes, &format, &dims, &levels) || !levels)
        return nullptr;
    // Only a normal map may arrive with more than its top level: the others are made here.
    if (levels != 1 && format != GR_FORMAT_DXTN)
        return nullptr;
    // The rebuild works on a 32-bit copy of the whole chain, four to eight times the size the
    // probe bounded in the file's own format: it is bounded here, before anything is allocated.
    if (uint64_t(dims.x) * dims.y > IMG_OTEX_MAX_REBUILD_PIXELS)
        return nullptr;
    ImgOtexJob* job = static_cast<ImgOtexJob*>(MEMALLOC(sizeof(ImgOtexJob), MEM_ZERO));
    job->format = format;
    job->width = dims.x;
    job->height = dims.y;
    job->levelsProvided = levels;
    job->levelCount = ImgCalcLevelCount(dims);
    job->levels = ImgMemAlloc(format, dims, 0, nullptr);
    if (!ImgOtexRead(data, bytes, format, dims, levels, job->levels, nullptr)) {
        FreeJob(job);
        return nullptr;
    }
    // Both counters start behind the levels the file brought, which are therefore kept in their
    // own format and never converted back.
    job->nextScale = levels;
    job->nextConvert = levels;
    job->argbLevels = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    // Scaling works on ARGB pixels, and the last level provided is the source of the first one
    // made.
    for (unsigned level = 0; level < levels; ++level) {
        ImgBltLevels(job->argbLevels + level, nullptr, GR_FORMAT_ARGB8888, nullptr,
                     job->levels + level, nullptr, format, nullptr, ImgFileLevelDims(dims, level),
                     1, 0, nullptr);
    }
    return job;
}

// One step after the start; true when more steps follow.
bool StepJob(ImgOtexJob* job) {
    const Coord2u dims = {job->width, job->height};
    if (job->nextScale < job->levelCount) {
        const unsigned level = job->nextScale++;
        // Each level is made from the one above, so the levels have to be scaled in order.
        ImgScale(reinterpret_cast<uint32_t*>(job->argbLevels[level]), ImgFileLevelDims(dims, level),
                 reinterpret_cast<const uint32_t*>(job->argbLevels[level - 1]),
                 ImgFileLevelDims(dims, level - 1), 1.0f);
        return true;
    }
    if (job->nextConvert < job->levelCount) {
        const unsigned level = job->nextConvert++;
        ImgBltLevels(job->levels + level, nullptr, job->format, nullptr, job->argbLevels + level,
                     nullptr, GR_FORMAT_ARGB8888, nullptr, ImgFileLevelDims(dims, level), 1, 0,
                     nullptr);
        return true;
    }
    return false;
}

// Replaces the content of fileData, unlike ImgOtexWrite, which appends. The signature is "OTTX"
// whatever the input had, so a fitting top level loses its borders. The job is freed whether or
// not the writing succeeds.
uint32_t FinishJob(ImgOtexJob* job, TArray<uint8_t>* fileData) {
    fileData->SetGrowChunk(65536);
    fileData->Shrink(0);
    const uint32_t result =
        ImgOtexWriteOtex(job->levels, nullptr, job->format, Coord2u{job->width, job->height},
                         job->levelCount, fileData);
    FreeJob(job);
    return result;
}

} // namespace

// Without a job pointer the whole rebuild runs in this call. With one, the first call starts the
// job and each later call does one step; 1 with *job still set means call again. The call that
// finds no step left writes fileData, clears *job and returns the result of the writing. data is
// read only at the start.
uint32_t ImgOtexBuildMips(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* fileData,
                          ImgOtexJob** job) {
    ASSERT(fileData);
    if (!job) {
        ImgOtexJob* local = StartJob(bytes, data);
        if (!local)
            return 0;
        while (StepJob(local)) {
        }
        return FinishJob(local, fileData);
    }
    if (!*job) {
        *job = StartJob(bytes, data);
        return *job ? 1 : 0;
    }
    if (StepJob(*job))
        return 1;
    // The caller's pointer is cleared before FinishJob frees the job, so it is never left pointing
    // at freed memory.
    ImgOtexJob* done = *job;
    *job = nullptr;
    return FinishJob(done, fileData);
}
