// The converter registry, the choice of passes and the two blit entries with their level walk.
#include "engine/gr/img/imgblittest.h"

#include "base/rtl/exeheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgblit_test {

using namespace blittest;

namespace {

enum : unsigned {
    ARGB = GR_FORMAT_ARGB8888,
    XRGB = GR_FORMAT_XRGB8888,
    A4444 = GR_FORMAT_ARGB4444,
    A1555 = GR_FORMAT_ARGB1555,
    RGB888 = GR_FORMAT_RGB888,
    RGB565 = GR_FORMAT_RGB565,
    RGB555 = GR_FORMAT_RGB555,
    R32F = GR_FORMAT_R32F,
    AL88 = GR_FORMAT_AL88,
    AL44 = GR_FORMAT_AL44,
    AL8 = GR_FORMAT_AL8,
    L8 = GR_FORMAT_L8,
    A8 = GR_FORMAT_A8,
    P8 = GR_FORMAT_P8,
    VU88 = GR_FORMAT_VU88,
    DXT1 = GR_FORMAT_DXT1,
    DXT2 = GR_FORMAT_DXT2,
    DXT3 = GR_FORMAT_DXT3,
    DXT4 = GR_FORMAT_DXT4,
    DXT5 = GR_FORMAT_DXT5,
    DXTA = GR_FORMAT_DXTA,
    DXTL = GR_FORMAT_DXTL,
    DXTN = GR_FORMAT_DXTN,
};

struct Triple {
    unsigned dest, source, flags;
    bool operator<(const Triple& o) const {
        return std::tie(dest, source, flags) < std::tie(o.dest, o.source, o.flags);
    }
};

// Every registration: copies, expanders, decoders, packers, encoders, direct converters,
// same-format blends, blends onto uncompressed formats, onto block formats, between block
// formats, and the block transcoders.
const Triple REGISTERED[] = {
    {ARGB, ARGB, 0},     {ARGB, ARGB, 4},     {XRGB, XRGB, 0},     {A4444, A4444, 0},
    {A1555, A1555, 0},   {RGB888, RGB888, 0}, {RGB565, RGB565, 0}, {RGB555, RGB555, 0},
    {R32F, R32F, 0},     {AL88, AL88, 0},     {AL44, AL44, 0},     {AL8, AL8, 0},
    {L8, L8, 0},         {A8, A8, 0},         {P8, P8, 0},         {VU88, VU88, 0},
    {DXT1, DXT1, 0},     {DXT2, DXT2, 0},     {DXT3, DXT3, 0},     {DXT3, DXT3, 4},
    {DXT4, DXT4, 0},     {DXT5, DXT5, 0},     {DXT5, DXT5, 4},     {DXTA, DXTA, 0},
    {DXTL, DXTL, 0},     {DXTN, DXTN, 0},     {DXT1, DXT1, 4},     {RGB888, RGB888, 1},
    {RGB565, RGB565, 1}, {RGB555, RGB555, 1}, {L8, L8, 1},         {VU88, VU88, 1},
    {DXTA, DXTA, 1},     {DXTL, DXTL, 1},

    {ARGB, A4444, 0},    {ARGB, A1555, 0},    {ARGB, RGB888, 0},   {ARGB, RGB565, 0},
    {ARGB, RGB555, 0},   {ARGB, AL88, 0},     {ARGB, AL44, 0},     {ARGB, AL8, 0},
    {ARGB, L8, 0},       {ARGB, A8, 0},       {ARGB, R32F, 0},     {ARGB, P8, 0},
    {ARGB, VU88, 0},     {ARGB, XRGB, 0},

    {ARGB, DXT1, 0},     {ARGB, DXT2, 0},     {ARGB, DXT3, 0},     {ARGB, DXT4, 0},
    {ARGB, DXT5, 0},     {ARGB, DXTA, 0},     {ARGB, DXTL, 0},     {ARGB, DXTN, 0},

    {XRGB, ARGB, 0},     {A4444, ARGB, 0},    {A1555, ARGB, 0},    {RGB888, ARGB, 0},
    {RGB565, ARGB, 0},   {RGB555, ARGB, 0},   {AL88, ARGB, 0},     {AL44, ARGB, 0},
    {AL8, ARGB, 0},      {L8, ARGB, 0},       {A8, ARGB, 0},       {P8, ARGB, 0},
    {VU88, ARGB, 0},

    {DXT1, ARGB, 0},     {DXT2, ARGB, 0},     {DXT3, ARGB, 0},     {DXT4, ARGB, 0},
    {DXT5, ARGB, 0},     {DXTA, ARGB, 0},     {DXTL, ARGB, 0},     {DXT3, ARGB, 4},
    {DXT5, ARGB, 4},     {DXTN, ARGB, 0},     {DXT1, ARGB, 4},     {DXT1, ARGB, 2},
    {DXT5, ARGB, 5},

    {RGB888, P8, 0},     {RGB565, DXT1, 0},   {L8, DXT1, 0},       {A4444, A8, 0},
    {DXT3, DXTA, 4},     {DXT5, DXTA, 4},     {RGB565, L8, 0},     {A8, DXT1, 0},
    {A1555, DXT1, 0},    {A4444, DXT2, 0},    {A4444, DXT3, 0},    {A4444, DXT4, 0},
    {A4444, DXT5, 0},    {DXT5, DXTA, 0},     {RGB565, DXTL, 0},   {A4444, DXTA, 0},

    {ARGB, ARGB, 1},     {XRGB, XRGB, 1},     {A4444, A4444, 1},   {A1555, A1555, 1},
    {AL88, AL88, 1},     {AL44, AL44, 1},     {AL8, AL8, 1},       {A8, A8, 1},
    {P8, P8, 1},         {DXT1, DXT1, 1},     {DXT1, DXT1, 3},

    {XRGB, ARGB, 1},     {A4444, ARGB, 1},    {A1555, ARGB, 1},    {RGB888, ARGB, 1},
    {RGB565, ARGB, 1},   {RGB555, ARGB, 1},   {AL88, ARGB, 1},     {AL44, ARGB, 1},
    {AL8, ARGB, 1},      {L8, ARGB, 1},       {A8, ARGB, 1},       {P8, ARGB, 1},

    {DXT1, ARGB, 1},     {DXT2, ARGB, 1},     {DXT3, ARGB, 1},     {DXT4, ARGB, 1},
    {DXT5, ARGB, 1},     {DXTA, ARGB, 1},     {DXTL, ARGB, 1},     {DXT1, ARGB, 3},
    {DXT2, ARGB, 3},     {DXT3, ARGB, 3},     {DXT4, ARGB, 3},     {DXT5, ARGB, 3},
    {DXTA, ARGB, 3},     {DXTL, ARGB, 3},     {DXT5, A4444, 1},

    {DXT2, DXT2, 1},     {DXT2, DXT2, 3},     {DXT3, DXT3, 1},     {DXT3, DXT3, 3},
    {DXT4, DXT4, 1},     {DXT4, DXT4, 3},     {DXT5, DXT5, 1},     {DXT5, DXT5, 3},
    {DXT5, DXT5, 5},     {DXT3, DXT2, 1},     {DXT3, DXT2, 3},     {DXT1, DXT2, 1},
    {DXT1, DXT3, 1},     {DXT1, DXT5, 3},

    {DXT5, DXT1, 0},     {DXT1, DXT3, 0},     {DXT3, DXT5, 0},     {DXT1, DXTL, 0},
    {DXT3, DXT1, 0},     {DXT5, A4444, 0},
};

// Records what the entries hand to a converter and marks the area it was given.
class Recorder final : public IImgBlitter {
public:
    struct Call {
        const uint8_t* dest;
        const uint8_t* source;
        Coord2u dims;
    };

    Recorder(unsigned destFormat, unsigned sourceFormat, uint32_t flags)
        : IImgBlitter(destFormat, sourceFormat, flags) {}

    void Blt(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
             const uint8_t* source, const uint32_t*, int32_t, const Coord2u* dims) const override {
        m_calls.push_back({dest, source, *dims});
        const bool blocks = IsBlock(destFormat);
        const unsigned rows = blocks ? (dims->y + 3) / 4 : dims->y;
        const unsigned rowBytes =
            blocks ? (dims->x + 3) / 4 * BlockBytes(destFormat) : dims->x * PixelBytes(destFormat);
        for (unsigned r = 0; r < rows; ++r)
            std::fill_n(dest + ptrdiff_t(destPitch) * r, rowBytes, MARK);
    }

    static constexpr uint8_t MARK = 0x5A;
    mutable std::vector<Call> m_calls;
};

// A level chain allocated by the image library, every byte set to fill.
struct Chain {
    Chain(unsigned formatIn, Coord2u dimsIn, unsigned levelsIn, uint8_t fill)
        : format(formatIn), dims(dimsIn), levels(levelsIn) {
        bits = ImgMemAlloc(format, dims, levels, nullptr);
        for (unsigned i = 0; i < levels; ++i)
            std::fill_n(bits[i], ImgCalcFormatLevelSize(format, dims, i), fill);
    }
    ~Chain() { MemFree(bits); }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // Block or pixel (x, y) of a level, packed rows.
    uint8_t* Unit(unsigned level, unsigned x, unsigned y) const {
        int32_t pitches[MAX_LEVEL_COUNT];
        ImgBltCalcPitches(format, dims.x, level + 1, pitches);
        const unsigned unit = IsBlock(format) ? BlockBytes(format) : PixelBytes(format);
        return bits[level] + size_t(pitches[level]) * y + unit * x;
    }
    bool UnitIs(unsigned level, unsigned x, unsigned y, uint8_t value) const {
        const uint8_t* p = Unit(level, x, y);
        const unsigned unit = IsBlock(format) ? BlockBytes(format) : PixelBytes(format);
        return std::all_of(p, p + unit, [value](uint8_t b) { return b == value; });
    }

    unsigned format;
    Coord2u dims;
    unsigned levels;
    uint8_t** bits;
};

class ImgBlitTest : public ::testing::Test {
protected:
    void SetUp() override { ImgStartup(); }
};

} // namespace

TEST_F(ImgBlitTest, RegistryHoldsExactlyTheTable) {
    std::set<Triple> expected;
    for (const Triple& t : REGISTERED) {
        EXPECT_TRUE(expected.insert(t).second) << "table repeats " << t.dest << " <- " << t.source;
        const IImgBlitter* blitter = ImgBltFind(ImgBltKey(t.dest, t.source, t.flags));
        ASSERT_NE(blitter, nullptr)
            << "no converter for " << t.dest << " <- " << t.source << " flags " << t.flags;
        EXPECT_EQ(blitter->destFormat, t.dest);
        EXPECT_EQ(blitter->sourceFormat, t.source);
        EXPECT_EQ(blitter->bltFlags, t.flags);
    }
    EXPECT_EQ(expected.size(), 156u);

    // A second start-up registers nothing twice.
    ImgBlitRegisterAll();
    std::set<Triple> found;
    for (const IImgBlitter* b = ImgBltEnum(nullptr); b; b = ImgBltEnum(b)) {
        const Triple t = {b->destFormat, b->sourceFormat, b->bltFlags};
        EXPECT_TRUE(found.insert(t).second)
            << "registered twice: " << t.dest << " <- " << t.source << " flags " << t.flags;
        EXPECT_TRUE(expected.count(t))
            << "unexpected converter " << t.dest << " <- " << t.source << " flags " << t.flags;
    }
    EXPECT_EQ(found.size(), expected.size());
}

TEST_F(ImgBlitTest, LookupNeedsTheWholeTriple) {
    const struct {
        unsigned dest, source, flags;
    } absent[] = {
        {RGB555, DXT1, 0}, // only RGB 565 has a direct DXT1 decoder
        {R32F, ARGB, 0},   // no packer into R 32F
        {VU88, ARGB, 1},   // no blend onto VU 88
        {DXTN, ARGB, 1},   // nor onto DXTN
        {DXT3, DXT3, 2},   // a flags value is matched whole
        {DXT3, ARGB, 5},   // blend with preserve rgb from ARGB 8888 exists only into DXT5
        {R32F, R32F, 1},
    };
    for (const auto& t : absent)
        EXPECT_EQ(ImgBltFind(ImgBltKey(t.dest, t.source, t.flags)), nullptr)
            << t.dest << " <- " << t.source << " flags " << t.flags;
}

TEST_F(ImgBlitTest, FindPassesPrefersDirectConverters) {
    const struct {
        unsigned dest, source, flags;
        bool palettesEqual;
        Triple one;
        bool twoPasses;
        Triple two;
    } cases[] = {
        {ARGB, ARGB, 0, true, {ARGB, ARGB, 0}, false, {}},
        {P8, P8, 0, true, {P8, P8, 0}, false, {}},
        // Different palettes: expand through the source palette, match against the other.
        {P8, P8, 0, false, {ARGB, P8, 0}, true, {P8, ARGB, 0}},
        {P8, P8, 1, false, {P8, P8, 1}, false, {}},
        {RGB565, DXT1, 0, true, {RGB565, DXT1, 0}, false, {}},
        {RGB555, DXT1, 0, true, {ARGB, DXT1, 0}, true, {RGB555, ARGB, 0}},
        {DXT5, RGB565, 1, true, {ARGB, RGB565, 0}, true, {DXT5, ARGB, 1}},
        {DXT1, RGB565, 2, true, {ARGB, RGB565, 0}, true, {DXT1, ARGB, 2}},
        {AL88, L8, 1, true, {ARGB, L8, 0}, true, {AL88, ARGB, 1}},
        {RGB888, P8, 0, false, {RGB888, P8, 0}, false, {}},
    };
    for (const auto& c : cases) {
        const IImgBlitter* one = nullptr;
        const IImgBlitter* two = nullptr;
        ImgBltFindPasses(c.dest, c.source, c.flags, c.palettesEqual, &one, &two);
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one, ImgBltFind(ImgBltKey(c.one.dest, c.one.source, c.one.flags)))
            << c.dest << " <- " << c.source << " flags " << c.flags;
        if (c.twoPasses)
            EXPECT_EQ(two, ImgBltFind(ImgBltKey(c.two.dest, c.two.source, c.two.flags)))
                << c.dest << " <- " << c.source << " flags " << c.flags;
        else
            EXPECT_EQ(two, nullptr) << c.dest << " <- " << c.source << " flags " << c.flags;
    }
}

TEST_F(ImgBlitTest, MissingPassAsserts) {
    const struct {
        unsigned dest, source, flags;
    } cases[] = {{R32F, RGB565, 0}, {R32F, DXT1, 0},   {VU88, ARGB, 1},
                 {DXTN, ARGB, 1},   {DXTN, RGB565, 1}, {RGB565, DXT1, 4}};
    for (const auto& c : cases) {
        const IImgBlitter* one;
        const IImgBlitter* two;
        EXPECT_EXIT(ImgBltFindPasses(c.dest, c.source, c.flags, true, &one, &two),
                    ::testing::ExitedWithCode(1), Rx("*passTwo"))
            << c.dest << " <- " << c.source;
    }
}

TEST_F(ImgBlitTest, CalcPitchesHalvesTheWidth) {
    const struct {
        unsigned format, width, levels;
        int32_t pitches[4];
    } cases[] = {
        {ARGB, 5, 4, {20, 8, 4, 4}},     {RGB888, 3, 2, {9, 3}},
        {DXT1, 8, 4, {16, 8, 8, 8}}, // a block row never holds less than one block
        {DXT5, 16, 4, {64, 32, 16, 16}}, {A8, 0, 1, {0}},
    };
    for (const auto& c : cases) {
        int32_t pitches[4] = {};
        ImgBltCalcPitches(c.format, c.width, c.levels, pitches);
        for (unsigned i = 0; i < c.levels; ++i)
            EXPECT_EQ(pitches[i], c.pitches[i]) << "format " << c.format << " level " << i;
    }
}

TEST_F(ImgBlitTest, LevelsReportPassesAndRepalettise) {
    // DXT1 to RGB 565 is direct; to RGB 555 it runs through ARGB 8888.
    Chain dxt1(DXT1, {4, 4}, 1, 0);
    StoreU16(dxt1.bits[0], 0xF800);
    StoreU16(dxt1.bits[0] + 2, 0x001F);
    StoreU32(dxt1.bits[0] + 4, 0x0);
    Chain rgb565(RGB565, {4, 4}, 1, 0), rgb555(RGB555, {4, 4}, 1, 0);
    uint32_t passes = 0;
    ImgBltLevels(rgb565.bits, nullptr, RGB565, nullptr, dxt1.bits, nullptr, DXT1, nullptr, {4, 4},
                 1, 0, &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(Load16(rgb565.bits[0]), 0xF800u);
    ImgBltLevels(rgb555.bits, nullptr, RGB555, nullptr, dxt1.bits, nullptr, DXT1, nullptr, {4, 4},
                 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(Load16(rgb555.bits[0]), 0x7C00u);

    // P 8 with another palette of the same colours in reverse order, each exactly an RGB 565
    // colour: every pixel keeps its colour under its new index.
    uint32_t from[256], to[256];
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t key = (i * 251) & 0xFFFF;
        from[i] = Argb(255, Widen(key >> 11, 5), Widen((key >> 5) & 63, 6), Widen(key & 31, 5));
    }
    for (unsigned i = 0; i < 256; ++i)
        to[i] = from[255 - i];
    Chain p8From(P8, {4, 2}, 1, 0), p8To(P8, {4, 2}, 1, 0);
    const uint8_t indices[8] = {0, 1, 64, 128, 200, 254, 255, 7};
    std::copy_n(indices, 8, p8From.bits[0]);
    ImgBltLevels(p8To.bits, to, P8, nullptr, p8From.bits, from, P8, nullptr, {4, 2}, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(to[p8To.bits[0][i]], from[indices[i]]) << "pixel " << i;
    ImgBltLevels(p8To.bits, from, P8, nullptr, p8From.bits, from, P8, nullptr, {4, 2}, 1, 0,
                 &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_TRUE(std::equal(indices, indices + 8, p8To.bits[0]));
}

TEST_F(ImgBlitTest, LevelsConvertEachLevelHalved) {
    Recorder recorder(R32F, R32F, GR_BLT_BLEND);
    Chain dest(R32F, {4, 4}, 3, 0), source(R32F, {4, 4}, 3, 0);
    uint32_t passes = 0;
    ImgBltLevels(dest.bits, nullptr, R32F, nullptr, source.bits, nullptr, R32F, nullptr, {4, 4}, 3,
                 GR_BLT_BLEND, &passes);
    ASSERT_EQ(recorder.m_calls.size(), 3u);
    const Coord2u expected[3] = {{4, 4}, {2, 2}, {1, 1}};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.m_calls[i].dims.x, expected[i].x) << "level " << i;
        EXPECT_EQ(recorder.m_calls[i].dims.y, expected[i].y) << "level " << i;
        EXPECT_EQ(recorder.m_calls[i].dest, dest.bits[i]);
        EXPECT_EQ(recorder.m_calls[i].source, source.bits[i]);
    }
    EXPECT_EQ(passes, 1u);

    recorder.m_calls.clear();
    passes = 0;
    ImgBltLevels(dest.bits, nullptr, R32F, nullptr, source.bits, nullptr, R32F, nullptr, {4, 4}, 0,
                 GR_BLT_BLEND, &passes);
    EXPECT_TRUE(recorder.m_calls.empty());
    EXPECT_EQ(passes, 1u);
}

TEST_F(ImgBlitTest, RectIsCutToTheDestinationEdge) {
    Chain dest(ARGB, {8, 8}, 1, 0), source(ARGB, {8, 8}, 1, 0x77);
    uint32_t passes = 0;
    ImgBlt(dest.bits, nullptr, ARGB, {4, 6}, {8, 8}, nullptr, source.bits, nullptr, ARGB,
           ImgBltRect{0, 0, 8, 8}, {8, 8}, nullptr, 1, 0, &passes);
    EXPECT_EQ(passes, 1u);
    for (unsigned y = 0; y < 8; ++y) {
        for (unsigned x = 0; x < 8; ++x) {
            const bool inside = x >= 4 && y >= 6;
            EXPECT_TRUE(dest.UnitIs(0, x, y, inside ? 0x77 : 0)) << x << ", " << y;
        }
    }
}

TEST_F(ImgBlitTest, RectBlitsThroughTheHub) {
    // RGB 555 into DXT1 has no direct converter: the area goes through an ARGB 8888 buffer of
    // its own size and lands on whole blocks at the destination position.
    Chain dest(DXT1, {16, 16}, 1, 0xEE), source(RGB555, {16, 16}, 1, 0);
    Bytes gen(21);
    for (unsigned i = 0; i < 16 * 16 * 2; ++i)
        source.bits[0][i] = gen.Byte();
    uint32_t passes = 0;
    ImgBlt(dest.bits, nullptr, DXT1, {8, 4}, {16, 16}, nullptr, source.bits, nullptr, RGB555,
           ImgBltRect{4, 0, 12, 8}, {16, 16}, nullptr, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    for (unsigned by = 0; by < 4; ++by) {
        for (unsigned bx = 0; bx < 4; ++bx) {
            if (bx < 2 || by == 0 || by == 3) {
                EXPECT_TRUE(dest.UnitIs(0, bx, by, 0xEE)) << "block " << bx << ", " << by;
                continue;
            }
            uint32_t texels[16];
            for (unsigned k = 0; k < 16; ++k) {
                const unsigned x = 4 + 4 * (bx - 2) + (k & 3), y = 4 * (by - 1) + (k >> 2);
                texels[k] = RefExpand(RGB555, source.Unit(0, x, y), nullptr);
            }
            uint32_t words[4];
            unsigned count;
            ImgDxtEncodeBlock(words, &count, texels, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
            EXPECT_EQ(Load32(dest.Unit(0, bx, by)), words[0]) << "block " << bx << ", " << by;
            EXPECT_EQ(Load32(dest.Unit(0, bx, by) + 4), words[1]) << "block " << bx << ", " << by;
        }
    }

    // A paletted source expands through its own palette on the way to another palette.
    uint32_t from[256], to[256];
    for (unsigned i = 0; i < 256; ++i)
        from[i] = Argb(255, Widen((i * 97) & 31, 5), 0, 0); // exact RGB 565 reds
    for (unsigned i = 0; i < 256; ++i)
        to[i] = from[(i + 1) & 255];
    Chain p8From(P8, {8, 8}, 1, 0), p8To(P8, {8, 8}, 1, 0);
    for (unsigned i = 0; i < 64; ++i)
        p8From.bits[0][i] = uint8_t(i * 3);
    ImgBlt(p8To.bits, to, P8, {0, 0}, {8, 8}, nullptr, p8From.bits, from, P8,
           ImgBltRect{0, 0, 8, 8}, {8, 8}, nullptr, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(to[p8To.bits[0][i]], from[p8From.bits[0][i]]) << "pixel " << i;
}

TEST_F(ImgBlitTest, MipWalkConvertsWholeBlocksAndRebuildsBorders) {
    // 16 by 16 pixels from (4, 4) to (4, 4) of two 32 by 32 block chains, 3 levels.
    Recorder recorder(DXT4, DXT3, GR_BLT_PRESERVE_DEST_RGB);
    Chain dest(DXT4, {32, 32}, 3, 0xEE), source(DXT3, {32, 32}, 3, 0);
    uint32_t passes = 0;
    ImgBlt(dest.bits, nullptr, DXT4, {4, 4}, {32, 32}, nullptr, source.bits, nullptr, DXT3,
           ImgBltRect{4, 4, 20, 20}, {32, 32}, nullptr, 3, GR_BLT_PRESERVE_DEST_RGB, &passes);
    EXPECT_EQ(passes, 1u);

    ASSERT_EQ(recorder.m_calls.size(), 2u);
    EXPECT_EQ(recorder.m_calls[0].dest, dest.Unit(0, 1, 1));
    EXPECT_EQ(recorder.m_calls[0].source, source.Unit(0, 1, 1));
    EXPECT_EQ(recorder.m_calls[0].dims.x, 16u);
    EXPECT_EQ(recorder.m_calls[0].dims.y, 16u);
    EXPECT_EQ(recorder.m_calls[1].dest, dest.Unit(1, 1, 1));
    EXPECT_EQ(recorder.m_calls[1].source, source.Unit(1, 1, 1));
    EXPECT_EQ(recorder.m_calls[1].dims.x, 4u);
    EXPECT_EQ(recorder.m_calls[1].dims.y, 4u);

    // Level 1: block (1, 1) converted, the ring around it rebuilt, row and column 3 untouched.
    for (unsigned by = 0; by < 4; ++by) {
        for (unsigned bx = 0; bx < 4; ++bx) {
            if (bx == 1 && by == 1)
                EXPECT_TRUE(dest.UnitIs(1, bx, by, Recorder::MARK));
            else if (bx == 3 || by == 3)
                EXPECT_TRUE(dest.UnitIs(1, bx, by, 0xEE)) << "block " << bx << ", " << by;
            else
                EXPECT_FALSE(dest.UnitIs(1, bx, by, 0xEE)) << "block " << bx << ", " << by;
        }
    }
    // Level 2 has no whole block and is rebuilt as blocks {0, 0, 2, 2}.
    for (unsigned by = 0; by < 2; ++by) {
        for (unsigned bx = 0; bx < 2; ++bx)
            EXPECT_FALSE(dest.UnitIs(2, bx, by, 0xEE)) << "block " << bx << ", " << by;
    }
}

TEST_F(ImgBlitTest, MisalignedSourceConvertsOnlyLevelZero) {
    // The source starts one pixel further right: later levels differ in phase and are filtered.
    Recorder recorder(XRGB, ARGB, GR_BLT_PRESERVE_DEST_RGB);
    Chain dest(XRGB, {16, 16}, 3, 0xEE), source(ARGB, {16, 16}, 3, 0);
    ImgBlt(dest.bits, nullptr, XRGB, {4, 4}, {16, 16}, nullptr, source.bits, nullptr, ARGB,
           ImgBltRect{5, 4, 13, 12}, {16, 16}, nullptr, 3, GR_BLT_PRESERVE_DEST_RGB, nullptr);
    ASSERT_EQ(recorder.m_calls.size(), 1u);
    EXPECT_EQ(recorder.m_calls[0].dest, dest.Unit(0, 4, 4));
    EXPECT_EQ(recorder.m_calls[0].source, source.Unit(0, 5, 4));
    EXPECT_EQ(recorder.m_calls[0].dims.x, 8u);
    // Level 1 pixels (2, 2) to (5, 5) come from level 0; the rest stays.
    EXPECT_FALSE(dest.UnitIs(1, 2, 2, 0xEE));
    EXPECT_FALSE(dest.UnitIs(1, 5, 5, 0xEE));
    EXPECT_TRUE(dest.UnitIs(1, 6, 6, 0xEE));
    EXPECT_TRUE(dest.UnitIs(1, 1, 1, 0xEE));
    EXPECT_FALSE(dest.UnitIs(2, 1, 1, 0xEE));
    EXPECT_TRUE(dest.UnitIs(2, 3, 3, 0xEE));
}

TEST_F(ImgBlitTest, BlockPhaseMismatchConvertsOnlyLevelZero) {
    // Block 2 of the source onto block 1 of the destination: at level 1 the starts fall on the
    // same pixel phase but at different places inside their blocks.
    Recorder recorder(DXT4, DXT3, GR_BLT_PRESERVE_DEST_RGB);
    Chain dest(DXT4, {32, 32}, 2, 0xEE), source(DXT3, {32, 32}, 2, 0);
    ImgBlt(dest.bits, nullptr, DXT4, {4, 4}, {32, 32}, nullptr, source.bits, nullptr, DXT3,
           ImgBltRect{8, 8, 24, 24}, {32, 32}, nullptr, 2, GR_BLT_PRESERVE_DEST_RGB, nullptr);
    ASSERT_EQ(recorder.m_calls.size(), 1u);
    EXPECT_EQ(recorder.m_calls[0].source, source.Unit(0, 2, 2));
    EXPECT_FALSE(dest.UnitIs(1, 1, 1, Recorder::MARK)); // filtered, not converted
    EXPECT_FALSE(dest.UnitIs(1, 1, 1, 0xEE));
}

TEST_F(ImgBlitTest, AlignedPixelChainsConvertEveryLevel) {
    Recorder recorder(XRGB, ARGB, GR_BLT_PRESERVE_DEST_RGB);
    Chain dest(XRGB, {16, 16}, 3, 0xEE), source(ARGB, {16, 16}, 3, 0);
    ImgBlt(dest.bits, nullptr, XRGB, {8, 0}, {16, 16}, nullptr, source.bits, nullptr, ARGB,
           ImgBltRect{0, 8, 8, 16}, {16, 16}, nullptr, 3, GR_BLT_PRESERVE_DEST_RGB, nullptr);
    ASSERT_EQ(recorder.m_calls.size(), 3u);
    for (unsigned level = 0; level < 3; ++level) {
        EXPECT_EQ(recorder.m_calls[level].dest, dest.Unit(level, 8 >> level, 0));
        EXPECT_EQ(recorder.m_calls[level].source, source.Unit(level, 0, 8 >> level));
        EXPECT_EQ(recorder.m_calls[level].dims.x, 8u >> level);
        EXPECT_EQ(recorder.m_calls[level].dims.y, 8u >> level);
    }
    EXPECT_TRUE(dest.UnitIs(1, 0, 0, 0xEE)); // nothing rebuilt
}

TEST_F(ImgBlitTest, BrokenPreconditionsAssert) {
    Chain argb(ARGB, {8, 8}, 1, 0), rgb(RGB565, {8, 8}, 1, 0), p8(P8, {8, 8}, 1, 0);
    Chain dxt(DXT1, {8, 8}, 1, 0);
    const ImgBltRect all = {0, 0, 8, 8};
    const struct {
        const char* text;
        std::function<void()> call;
    } cases[] = {
        {"!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)",
         [&] {
             ImgBlt(argb.bits, nullptr, ARGB, {0, 0}, {8, 8}, nullptr, argb.bits, nullptr, ARGB,
                    all, {8, 8}, nullptr, 1, 6, nullptr);
         }},
        {"!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & "
         "IMG_FMT_ALPHA)",
         [&] {
             ImgBlt(rgb.bits, nullptr, RGB565, {0, 0}, {8, 8}, nullptr, argb.bits, nullptr, ARGB,
                    all, {8, 8}, nullptr, 1, GR_BLT_PRESERVE_DEST_ALPHA, nullptr);
         }},
        {"levels < MAX_LEVEL_COUNT",
         [&] {
             ImgBlt(argb.bits, nullptr, ARGB, {0, 0}, {8, 8}, nullptr, argb.bits, nullptr, ARGB,
                    all, {8, 8}, nullptr, 13, 0, nullptr);
         }},
        {"levels < MAX_LEVEL_COUNT",
         [&] {
             ImgBltLevels(argb.bits, nullptr, ARGB, nullptr, argb.bits, nullptr, ARGB, nullptr,
                          {8, 8}, 13, 0, nullptr);
         }},
        {"levels",
         [&] {
             ImgBlt(argb.bits, nullptr, ARGB, {0, 0}, {8, 8}, nullptr, argb.bits, nullptr, ARGB,
                    all, {8, 8}, nullptr, 0, 0, nullptr);
         }},
        {"MathIsPow2(destDims.x)",
         [&] {
             ImgBlt(argb.bits, nullptr, ARGB, {0, 0}, {6, 8}, nullptr, argb.bits, nullptr, ARGB,
                    all, {8, 8}, nullptr, 1, 0, nullptr);
         }},
        {"destPalette",
         [&] {
             ImgBltLevels(p8.bits, nullptr, P8, nullptr, argb.bits, nullptr, ARGB, nullptr, {8, 8},
                          1, 0, nullptr);
         }},
        {"!(destRect.x0 & destBlockMaskX)",
         [&] {
             ImgBlt(dxt.bits, nullptr, DXT1, {2, 0}, {8, 8}, nullptr, argb.bits, nullptr, ARGB, all,
                    {8, 8}, nullptr, 1, 0, nullptr);
         }},
        {"sourceRect.x1 <= sourceDims.x",
         [&] {
             ImgBlt(argb.bits, nullptr, ARGB, {0, 0}, {8, 8}, nullptr, argb.bits, nullptr, ARGB,
                    ImgBltRect{0, 0, 9, 8}, {8, 8}, nullptr, 1, 0, nullptr);
         }},
        {"level", // an empty rectangle has no whole block at level 0
         [&] {
             ImgBlt(argb.bits, nullptr, ARGB, {0, 0}, {8, 8}, nullptr, argb.bits, nullptr, ARGB,
                    ImgBltRect{4, 4, 4, 8}, {8, 8}, nullptr, 1, 0, nullptr);
         }},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), Rx(c.text)) << c.text;
}

} // namespace imgblit_test
