#include <gtest/gtest.h>

#include <cstring>

#include "base/rtl/exeheap.h"
#include "engine/gr/img/imgapi.h"

namespace {

constexpr size_t PTR = sizeof(void*);

uint8_t* Base(uint8_t** levels) {
    return reinterpret_cast<uint8_t*>(levels);
}

// Fills each level with a pattern of its index so moves and copies can be checked.
void Stamp(uint8_t** levels, unsigned format, Coord2u dims, unsigned count, unsigned first = 0) {
    for (unsigned i = 0; i < count; ++i)
        std::memset(levels[i], int(0x40 + first + i), ImgCalcFormatLevelSize(format, dims, i));
}

bool Holds(const uint8_t* level, uint32_t bytes, uint8_t value) {
    for (uint32_t i = 0; i < bytes; ++i) {
        if (level[i] != value)
            return false;
    }
    return true;
}

} // namespace

TEST(ImgMem, LevelCounts) {
    struct Case {
        Coord2u dims;
        unsigned expect;
    };
    const Case cases[] = {
        {{1, 1}, 1},    {{2, 2}, 2},     {{3, 1}, 3},     {{4, 4}, 3},     {{5, 5}, 3},
        {{6, 2}, 4},    {{7, 7}, 4},     {{8, 1}, 4},     {{1, 10}, 4},    {{12, 3}, 5},
        {{256, 64}, 9}, {{320, 200}, 9}, {{384, 16}, 10}, {{1, 1024}, 11}, {{0x80000000, 1}, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.expect) << c.dims.x << "x" << c.dims.y;
}

TEST(ImgMem, LevelSizes) {
    struct Case {
        unsigned format;
        Coord2u dims;
        unsigned level;
        uint32_t expect;
    };
    const Case cases[] = {
        {GR_FORMAT_DXT3, {16, 8}, 3, 16}, // 2x1 rounds up to one block
        {GR_FORMAT_DXT1, {2, 2}, 0, 8},      {GR_FORMAT_DXT1, {1, 1}, 0, 8},
        {GR_FORMAT_DXT5, {1, 1}, 0, 16},     {GR_FORMAT_DXT1, {8, 12}, 0, 48},
        {GR_FORMAT_RGB888, {3, 5}, 0, 45},   {GR_FORMAT_ARGB8888, {4, 4}, 0, 64},
        {GR_FORMAT_ARGB8888, {4, 4}, 1, 16}, {GR_FORMAT_ARGB8888, {4, 4}, 2, 4},
        {GR_FORMAT_ARGB8888, {4, 4}, 40, 4}, // past the chain every side is 1
        {GR_FORMAT_P8, {5, 3}, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImgCalcFormatLevelSize(c.format, c.dims, c.level), c.expect)
            << "format " << c.format << " " << c.dims.x << "x" << c.dims.y << " level " << c.level;
        EXPECT_EQ(ImgCalcLevelSize(c.format, c.dims, c.level), c.expect);
    }
    // The product is formed in 64 bits and the quotient truncated to 32.
    EXPECT_EQ(ImgCalcLevelSize(32, Coord2u{1, 1}, Coord2u{65536, 8192}, 0), 0x80000000u);
}

TEST(ImgMem, AllocLaysOutLevelsSmallestFirst) {
    struct Case {
        const char* name;
        unsigned format;
        Coord2u dims;
        unsigned levels;
        bool askPalette;
        unsigned expectLevels, expectSlots;
        size_t paletteBytes;
        size_t offsets[4]; // of levels 0.. from the block start
        size_t total;
    };
    const Case cases[] = {
        {"ARGB 4x4 full",
         GR_FORMAT_ARGB8888,
         {4, 4},
         0,
         false,
         3,
         12,
         0,
         {12 * PTR + 20, 12 * PTR + 4, 12 * PTR},
         12 * PTR + 84},
        {"RGB 888 3x3 two levels",
         GR_FORMAT_RGB888,
         {3, 3},
         2,
         false,
         2,
         12,
         0,
         {12 * PTR + 4, 12 * PTR},
         12 * PTR + 31},
        {"P 8 with palette",
         GR_FORMAT_P8,
         {2, 2},
         0,
         true,
         2,
         12,
         1024,
         {12 * PTR + 1028, 12 * PTR + 1024},
         12 * PTR + 1032},
        {"P 8 without palette",
         GR_FORMAT_P8,
         {2, 2},
         0,
         false,
         2,
         12,
         0,
         {12 * PTR + 4, 12 * PTR},
         12 * PTR + 8},
        {"palette asked of ARGB",
         GR_FORMAT_ARGB8888,
         {1, 1},
         0,
         true,
         1,
         12,
         0,
         {12 * PTR},
         12 * PTR + 4},
        {"request cut to full chain",
         GR_FORMAT_DXT1,
         {4, 4},
         9,
         false,
         3,
         12,
         0,
         {12 * PTR + 16, 12 * PTR + 8, 12 * PTR},
         12 * PTR + 24},
        {"more slots for long chains", GR_FORMAT_A8, {4096, 1}, 0, false, 13, 18, 0, {}, 0},
    };
    for (const Case& c : cases) {
        uint32_t* palette = reinterpret_cast<uint32_t*>(uintptr_t(1));
        uint8_t** levels =
            ImgMemAlloc(c.format, c.dims, c.levels, c.askPalette ? &palette : nullptr);
        uint8_t* base = Base(levels);
        for (unsigned i = 0; i < c.expectSlots; ++i)
            EXPECT_EQ(levels[i] != nullptr, i < c.expectLevels) << c.name << " slot " << i;
        if (c.askPalette) {
            if (c.paletteBytes)
                EXPECT_EQ(reinterpret_cast<uint8_t*>(palette), base + c.expectSlots * PTR)
                    << c.name;
            else
                EXPECT_EQ(palette, nullptr) << c.name;
        }
        // The smallest level sits right after the pointers and the palette.
        EXPECT_EQ(levels[c.expectLevels - 1], base + c.expectSlots * PTR + c.paletteBytes)
            << c.name;
        if (c.total) {
            for (unsigned i = 0; i < c.expectLevels; ++i)
                EXPECT_EQ(size_t(levels[i] - base), c.offsets[i]) << c.name << " level " << i;
            EXPECT_EQ(MemSize(levels), c.total) << c.name;
        }
        for (unsigned i = 0; i < c.expectLevels; ++i)
            EXPECT_EQ(uintptr_t(levels[i]) % 4, 0u) << c.name << " level " << i;
        EXPECT_EQ(
            ImgMemValidate(levels, c.format, c.dims, c.levels, c.paletteBytes ? palette : nullptr),
            1)
            << c.name;
        MemFree(levels);
    }
}

TEST(ImgMem, CubeFacesAreSeparateAlignedChains) {
    const struct {
        unsigned format;
        Coord2u dims;
    } cases[] = {{GR_FORMAT_RGB888, {1, 1}},
                 {GR_FORMAT_RGB888, {3, 3}},
                 {GR_FORMAT_DXT5, {8, 8}},
                 {GR_FORMAT_ARGB8888, {16, 16}}};
    for (const auto& c : cases) {
        uint8_t*** faces = ImgMemAllocCube(c.format, c.dims, 0);
        unsigned count = ImgCalcLevelCount(c.dims);
        for (unsigned f = 0; f < IMG_CUBE_FACES; ++f) {
            // A face whose levels end off a pointer boundary must not misalign the next face.
            EXPECT_EQ(uintptr_t(faces[f]) % alignof(uint8_t*), 0u) << "face " << f;
            Stamp(faces[f], c.format, c.dims, count, f * 16);
            EXPECT_EQ(faces[f][count], nullptr);
        }
        for (unsigned f = 0; f < IMG_CUBE_FACES; ++f) {
            for (unsigned i = 0; i < count; ++i)
                EXPECT_TRUE(Holds(faces[f][i], ImgCalcFormatLevelSize(c.format, c.dims, i),
                                  uint8_t(0x40 + f * 16 + i)))
                    << "face " << f << " level " << i << " overlaps another";
        }
        EXPECT_EQ(ImgMemValidateCube(faces, c.format, c.dims, 0), 1);
        EXPECT_EQ(ImgMemCanAdoptCube(faces, c.format, c.dims, 0), 1);
        EXPECT_EQ(ImgMemValidateCube(faces, c.format, Coord2u{c.dims.x * 2, c.dims.y * 2}, 0), 0);
        MemFree(faces);
    }
}

TEST(ImgMem, ResizeKeepsTheSmallerLevels) {
    const Coord2u full = {16, 16};

    // Same count: the block comes back untouched.
    uint8_t** levels = ImgMemAlloc(GR_FORMAT_ARGB8888, full, 0, nullptr);
    EXPECT_EQ(ImgMemResize(levels, GR_FORMAT_ARGB8888, full, 0), levels);

    // Dropping level 0 shrinks in place; the remaining levels keep their bytes and offsets.
    Stamp(levels, GR_FORMAT_ARGB8888, full, 5);
    uint8_t* oldLevel1 = levels[1];
    uint8_t** shrunk = ImgMemSetLevelCount(levels, GR_FORMAT_ARGB8888, Coord2u{8, 8}, 4);
    ASSERT_EQ(shrunk, levels);
    EXPECT_EQ(shrunk[0], oldLevel1);
    EXPECT_EQ(shrunk[4], nullptr);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_TRUE(Holds(shrunk[i], ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {8, 8}, i),
                          uint8_t(0x41 + i)))
            << "level " << i;
    EXPECT_EQ(ImgMemValidate(shrunk, GR_FORMAT_ARGB8888, Coord2u{8, 8}, 4, nullptr), 1);

    // Growing back: old level k becomes level k + 1, level 0 is new.
    uint8_t** grown = ImgMemResize(shrunk, GR_FORMAT_ARGB8888, full, 0);
    for (unsigned i = 1; i < 5; ++i)
        EXPECT_TRUE(
            Holds(grown[i], ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, full, i), uint8_t(0x40 + i)))
            << "level " << i;
    EXPECT_EQ(grown[5], nullptr);
    EXPECT_EQ(ImgMemValidate(grown, GR_FORMAT_ARGB8888, full, 0, nullptr), 1);
    MemFree(grown);

    // A chain of one level has too few slots for 13: a new block with the pixel moved down.
    uint8_t** one = ImgMemAlloc(GR_FORMAT_DXT1, Coord2u{4, 4}, 1, nullptr);
    std::memset(one[0], 0x5A, 8);
    uint8_t** big = ImgMemResize(one, GR_FORMAT_DXT1, Coord2u{4096, 4096}, 0);
    EXPECT_EQ(big[12] != nullptr && big[13] == nullptr, true);
    EXPECT_TRUE(Holds(big[12], 8, 0x5A));
    EXPECT_EQ(ImgMemValidate(big, GR_FORMAT_DXT1, Coord2u{4096, 4096}, 0, nullptr), 1);
    MemFree(big);
}

TEST(ImgMem, ValidateMatchesOnlyTheExactLayout) {
    const Coord2u dims = {8, 4};
    const unsigned count = ImgCalcLevelCount(dims);
    const unsigned slots = ImgMemCalcLevelSlots(count);
    size_t pointerBytes, paletteBytes, levelBytes;
    ImgMemCalcLayout(32, Coord2u{1, 1}, dims, count, slots, false, &pointerBytes, &paletteBytes,
                     &levelBytes);
    ASSERT_EQ(pointerBytes, slots * PTR);
    ASSERT_EQ(paletteBytes, 0u);

    // A block with up to 4096 spare bytes is accepted, one byte more is not.
    struct Case {
        size_t extra;
        int expect;
    };
    for (Case c : {Case{0, 1}, Case{4096, 1}, Case{4097, 0}}) {
        uint8_t* block = static_cast<uint8_t*>(MEMALLOC(pointerBytes + levelBytes + c.extra, 0));
        uint8_t** levels = reinterpret_cast<uint8_t**>(block);
        ImgMemSetLevelPointers(levels, block + pointerBytes, 32, Coord2u{1, 1}, dims, count, slots);
        EXPECT_EQ(ImgMemValidate(levels, GR_FORMAT_ARGB8888, dims, 0, nullptr), c.expect)
            << "extra " << c.extra;
        MemFree(block);
    }

    uint32_t* palette = nullptr;
    uint8_t** paletted = ImgMemAlloc(GR_FORMAT_P8, dims, 0, &palette);
    uint8_t** plain = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    struct Check {
        const char* name;
        uint8_t** levels;
        unsigned format;
        Coord2u dims;
        unsigned levelCount;
        const void* palette;
        int expect;
    };
    const Check checks[] = {
        {"exact", plain, GR_FORMAT_ARGB8888, dims, 0, nullptr, 1},
        {"other format", plain, GR_FORMAT_RGB565, dims, 0, nullptr, 0},
        {"other dims", plain, GR_FORMAT_ARGB8888, Coord2u{8, 8}, 0, nullptr, 0},
        {"fewer levels", plain, GR_FORMAT_ARGB8888, dims, 2, nullptr, 0},
        {"null block", nullptr, GR_FORMAT_ARGB8888, dims, 0, nullptr, 0},
        {"paletted", paletted, GR_FORMAT_P8, dims, 0, palette, 1},
        {"palette not expected", paletted, GR_FORMAT_P8, dims, 0, nullptr, 0},
        {"palette ignored for colour formats", plain, GR_FORMAT_ARGB8888, dims, 0, palette, 1},
    };
    for (const Check& c : checks)
        EXPECT_EQ(ImgMemValidate(c.levels, c.format, c.dims, c.levelCount, c.palette), c.expect)
            << c.name;
    // Whatever the palette holds, a paletted block never passes for an unpaletted one; an
    // all-zero palette reads like a run of empty pointer slots.
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xbe), uint8_t(0xff)}) {
        std::memset(palette, fill, IMG_PALETTE_BYTES);
        EXPECT_EQ(ImgMemValidate(paletted, GR_FORMAT_P8, dims, 0, nullptr), 0)
            << "palette bytes " << int(fill);
        EXPECT_EQ(ImgMemCanAdopt(paletted, GR_FORMAT_P8, dims, 0, false), 0)
            << "palette bytes " << int(fill);
        EXPECT_EQ(ImgMemValidate(paletted, GR_FORMAT_P8, dims, 0, palette), 1)
            << "palette bytes " << int(fill);
        EXPECT_EQ(ImgMemCanAdopt(paletted, GR_FORMAT_P8, dims, 0, true), 1)
            << "palette bytes " << int(fill);
    }
    EXPECT_EQ(
        ImgMemValidateCube(reinterpret_cast<uint8_t** const*>(plain), GR_FORMAT_ARGB8888, dims, 0),
        0);
    EXPECT_EQ(ImgMemValidateCube(nullptr, GR_FORMAT_ARGB8888, dims, 0), 0);

    // A damaged pointer or a non-null spare slot is not the layout.
    uint8_t* saved = plain[1];
    plain[1] += 4;
    EXPECT_EQ(ImgMemValidate(plain, GR_FORMAT_ARGB8888, dims, 0, nullptr), 0);
    plain[1] = saved;
    plain[count] = saved;
    EXPECT_EQ(ImgMemValidate(plain, GR_FORMAT_ARGB8888, dims, 0, nullptr), 0);
    MemFree(plain);
    MemFree(paletted);
}

TEST(ImgMemDeathTest, BrokenArgumentsAreFatal) {
    EXPECT_EXIT(ImgCalcLevelCount(Coord2u{0, 4}), ::testing::ExitedWithCode(1), "dims.x");
    EXPECT_EXIT(ImgCalcLevelCount(Coord2u{4, 0}), ::testing::ExitedWithCode(1), "dims.y");
    EXPECT_EXIT(ImgCalcLevelSize(8, Coord2u{3, 1}, Coord2u{4, 4}, 0), ::testing::ExitedWithCode(1),
                "MathIsPow2\\(multiple\\)");
    EXPECT_EXIT(ImgMemAllocCube(GR_FORMAT_P8, Coord2u{4, 4}, 0), ::testing::ExitedWithCode(1),
                "!\\(ImgFmtClassify\\(format\\) & IMG_FMT_PALETTED\\)");
    EXPECT_EXIT(ImgMemAlloc(GR_FORMATS, Coord2u{4, 4}, 0, nullptr), ::testing::ExitedWithCode(1),
                "format < GR_FORMATS");
    size_t a, b, c;
    EXPECT_EXIT(ImgMemCalcLayout(32, Coord2u{1, 1}, Coord2u{4, 4}, 12, 12, false, &a, &b, &c),
                ::testing::ExitedWithCode(1), "levelSlots > levels");
    uint8_t* empty[12] = {};
    EXPECT_EXIT(ImgMemResize(empty, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 0),
                ::testing::ExitedWithCode(1), "prevLevels");
}
