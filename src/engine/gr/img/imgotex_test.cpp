#include "engine/gr/img/imgfile.h"

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

#include <vector>

using imgfiletest::Image;

namespace {

constexpr uint32_t LEVEL0 = 12; // the first level record follows the 12-byte header

bool LoadOtex(const TArray<uint8_t>& file, Image* out) {
    return imgfiletest::Load(ImgOtexProbe, ImgOtexRead, file, out);
}

// Block i of a level as 32-bit words.
uint32_t Word(const Image& image, unsigned level, unsigned block, unsigned word) {
    const unsigned blockBytes = ImgFmtGetBitCount(image.format) * 2;
    return LoadU32(image.bits[level] + block * blockBytes + word * 4);
}

void SetWords(Image& image, unsigned level, unsigned block, std::initializer_list<uint32_t> words) {
    const unsigned blockBytes = ImgFmtGetBitCount(image.format) * 2;
    unsigned i = 0;
    for (uint32_t w : words)
        StoreU32(image.bits[level] + block * blockBytes + 4 * i++, w);
}

unsigned BlockCount(const Image& image, unsigned level) {
    const Coord2u d = {std::max(image.dims.x >> level, 1u), std::max(image.dims.y >> level, 1u)};
    return ((d.x + 3) / 4) * ((d.y + 3) / 4);
}

// Pattern content that no pass can shorten: index words never uniform.
void FillPlain(Image& image, uint32_t seed) {
    image.Fill(seed);
    const unsigned words = ImgFmtGetBitCount(image.format) / 2;
    for (unsigned level = 0; level < image.levels; ++level) {
        for (unsigned b = 0; b < BlockCount(image, level); ++b) {
            // The last word of a block with a colour half is its index word.
            uint8_t* block = image.bits[level] + b * words * 4;
            if (image.format != GR_FORMAT_DXTA)
                StoreU32(block + (words - 1) * 4, 0x1B1B1B1B ^ (b * 0x01000100));
            // An explicit or interpolated alpha half with a spread of values.
            if (words == 4 || image.format == GR_FORMAT_DXTA)
                StoreU32(block, 0x7F10 | (b << 20) | 0x00800000);
        }
    }
}

} // namespace

class ImgOtex : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
};

TEST_F(ImgOtex, HeaderAndLevelRecordsHaveTheirLayout) {
    Image image;
    image.Alloc(GR_FORMAT_DXT5, {8, 4}, 0);
    FillPlain(image, 1);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, image.levels, &file),
              1u);
    const uint8_t header[12] = {'O', 'T', 'E', 'X', 'D', 'X', 'T', '5', 8, 0, 4, 0};
    ASSERT_GE(file.Count(), 12u);
    EXPECT_EQ(0, std::memcmp(file.Ptr(), header, 12));
    // No pass applies: level 0 is its record and the raw block parts, 16 bytes a block.
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0), 8u + 2 * 16);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 4), 0u);

    TArray<uint8_t> ottx;
    ASSERT_EQ(ImgOtexWriteOttx(image.bits, nullptr, image.format, image.dims, image.levels, &ottx),
              1u);
    EXPECT_EQ(LoadU32(ottx.Ptr()), IMG_OTTX_SIGNATURE);
}

TEST_F(ImgOtex, LevelWithoutPassesIsFirstPartsThenColourWordsThenIndexWords) {
    // Two DXT3 blocks; the second one's alpha bytes all 0x21 (alternating 1 and 2), not uniform.
    Image image;
    image.Alloc(GR_FORMAT_DXT3, {8, 4}, 1);
    SetWords(image, 0, 0, {0x11112222, 0x33334444, 0x0000F800, 0x1B1B1B1B});
    SetWords(image, 0, 1, {0x21212121, 0x21212121, 0x001F07E0, 0xE4E4E4E4});
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    const uint32_t expected[] = {8 + 32,     0,          0x11112222, 0x33334444, 0x21212121,
                                 0x21212121, 0x0000F800, 0x001F07E0, 0x1B1B1B1B, 0xE4E4E4E4};
    ASSERT_EQ(file.Count(), LEVEL0 + sizeof(expected));
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + i * 4), expected[i]) << "word " << i;
}

TEST_F(ImgOtex, TransparentDxt1BlocksComeBackCanonical) {
    Image image;
    image.Alloc(GR_FORMAT_DXT1, {8, 8}, 1);
    const uint32_t colors[] = {0x56781234, 0x12341234, 0xFFFF0000, 0x00010000};
    for (unsigned b = 0; b < 4; ++b)
        SetWords(image, 0, b, {colors[b], 0xFFFFFFFF});
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 4), 0x01u);
    // One run of 4 (000000 less 13: 001101) of class 1: a single pass word, no raw parts.
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0), 8u + 4);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 8), 0x36000000u); // 001101 1, then zeros
    Image back;
    ASSERT_TRUE(LoadOtex(file, &back));
    for (unsigned b = 0; b < 4; ++b) {
        EXPECT_EQ(Word(back, 0, b, 0), 0xFFFFFFFEu) << b;
        EXPECT_EQ(Word(back, 0, b, 1), 0xFFFFFFFFu) << b;
    }
}

TEST_F(ImgOtex, UniformInterpolatedAlphaIsStoredAsItsValue) {
    // One DXT5 block whose sixteen alphas are 0x80 (a0 0x80, a1 0x81, all indices 0).
    Image image;
    image.Alloc(GR_FORMAT_DXT5, {4, 4}, 1);
    SetWords(image, 0, 0, {0x8180, 0, 0xF800001F, 0x1B1B1B1B});
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 4), 0x04u);
    // Header 0x80 in 8 bits, one run (1) of class 2 (11); then the colour and index words.
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 8), 0x80E00000u);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 12), 0xF800001Fu);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 16), 0x1B1B1B1Bu);
    Image back;
    ASSERT_TRUE(LoadOtex(file, &back));
    EXPECT_EQ(Word(back, 0, 0, 0), 0x8080u);
    EXPECT_EQ(Word(back, 0, 0, 1), 0u);
    uint32_t before[16], after[16];
    ImgDxtDecodeBlock(before, image.bits[0], DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
    ImgDxtDecodeBlock(after, back.bits[0], DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], before[i]) << "pixel " << i;
}

TEST_F(ImgOtex, RunsLongerThanEighteenAreSplit) {
    // Twenty transparent DXT1 blocks in a row: a run of 18 (01) and one of 2 (001111).
    Image image;
    image.Alloc(GR_FORMAT_DXT1, {80, 4}, 1);
    for (unsigned b = 0; b < 20; ++b)
        SetWords(image, 0, b, {0x00020001, 0xFFFFFFFF});
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 8), 0x67C00000u); // 01 1 001111 1
}

TEST_F(ImgOtex, SolidBlocksComeBackAsTheStableSolidBlock) {
    struct Case {
        unsigned format;
        uint32_t colorWord; // c0 | c1 << 16, all indices 0: opaque c0
    } cases[] = {{GR_FORMAT_DXT1, 0x0000F800},
                 {GR_FORMAT_DXT5, 0x0841FFFF},
                 {GR_FORMAT_DXT3, 0x000007E1},
                 {GR_FORMAT_DXTN, 0x1234ABCD}};
    for (const Case& c : cases) {
        Image image;
        image.Alloc(c.format, {16, 8}, 1);
        FillPlain(image, 5);
        const unsigned colorWord = c.format == GR_FORMAT_DXT1 ? 0 : 2;
        for (unsigned b = 0; b < 8; b += 2) {
            StoreU32(image.bits[0] + b * (c.format == GR_FORMAT_DXT1 ? 8 : 16) + colorWord * 4,
                     c.colorWord);
            StoreU32(image.bits[0] + b * (c.format == GR_FORMAT_DXT1 ? 8 : 16) + colorWord * 4 + 4,
                     0);
        }
        TArray<uint8_t> file;
        ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, c.format, image.dims, 1, &file), 1u);
        EXPECT_TRUE(LoadU32(file.Ptr() + LEVEL0 + 4) & 0x08) << "format " << c.format;
        Image back;
        ASSERT_TRUE(LoadOtex(file, &back));
        const bool threeColor = c.format == GR_FORMAT_DXT1;
        const uint8_t* first = back.bits[0] + colorWord * 4;
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, first, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        const uint32_t stable = pixels[0] & 0xFFFFFF;
        // The stored colour is a fixed point of the solid block coding.
        uint32_t solid[2];
        ImgDxtSolidBlock(solid, stable, threeColor);
        EXPECT_EQ(LoadU32(first), solid[0]);
        EXPECT_EQ(LoadU32(first + 4), solid[1]);
        uint8_t again[8];
        StoreU32(again, solid[0]);
        StoreU32(again + 4, solid[1]);
        ImgDxtDecodeBlock(pixels, again, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        EXPECT_EQ(pixels[0] & 0xFFFFFF, stable);
        // Blocks the pass did not take come back unchanged.
        for (unsigned b = 1; b < 8; b += 2) {
            const unsigned bytes = ImgFmtGetBitCount(c.format) * 2;
            EXPECT_EQ(0, std::memcmp(back.bits[0] + b * bytes, image.bits[0] + b * bytes, bytes));
        }
    }
}

TEST_F(ImgOtex, PlainContentOfEveryFormatRoundTripsExactly) {
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        Image image;
        image.Alloc(format, {20, 12}, 0);
        FillPlain(image, format);
        // A uniform explicit alpha comes back bit for bit, so DXT2 and DXT3 use pass 2 too.
        if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) {
            for (unsigned b = 0; b < 6; ++b)
                SetWords(image, 0, b, {0x77777777, 0x77777777});
        }
        TArray<uint8_t> file;
        ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, format, image.dims, image.levels, &file),
                  1u);
        Image back;
        ASSERT_TRUE(LoadOtex(file, &back)) << format;
        ASSERT_EQ(back.format, format);
        ASSERT_EQ(back.levels, image.levels);
        for (unsigned level = 0; level < image.levels; ++level)
            EXPECT_TRUE(back.LevelEquals(image, level))
                << "format " << format << " level " << level;
    }
}

TEST_F(ImgOtex, TerrainBordersAreLeftOutAndMirroredBack) {
    Image image;
    image.Alloc(GR_FORMAT_DXT3, {256, 256}, 1);
    FillPlain(image, 9);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOttx(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0 + 4), 0x10u);
    EXPECT_EQ(LoadU32(file.Ptr() + LEVEL0), 8u + (4096 - 960) * 16);
    Image back;
    ASSERT_TRUE(LoadOtex(file, &back));

    auto decode = [&](const Image& img, unsigned x, unsigned y, uint32_t pixels[16]) {
        ImgDxtDecodeBlock(pixels, img.bits[0] + (y * 64 + x) * 16, DXT_ALPHA_EXPLICIT,
                          DXT_COLOR_PLAIN);
    };
    struct Case {
        unsigned x, y, xSource, ySource;
    } cases[] = {{0, 5, 3, 5}, {1, 5, 2, 5},   {31, 40, 28, 40}, {32, 7, 35, 7},
                 {5, 0, 5, 3}, {9, 62, 9, 61}, {0, 0, 3, 3},     {63, 33, 60, 34}};
    for (const Case& c : cases) {
        uint32_t border[16], source[16];
        decode(back, c.x, c.y, border);
        decode(image, c.xSource, c.ySource, source);
        const bool mirrorX = c.x != c.xSource, mirrorY = c.y != c.ySource;
        for (unsigned py = 0; py < 4; ++py) {
            for (unsigned px = 0; px < 4; ++px) {
                const unsigned sx = mirrorX ? 3 - px : px, sy = mirrorY ? 3 - py : py;
                EXPECT_EQ(border[py * 4 + px], source[sy * 4 + sx])
                    << "block " << c.x << "," << c.y << " pixel " << px << "," << py;
            }
        }
    }
    for (unsigned y = 0; y < 64; ++y) {
        for (unsigned x = 0; x < 64; ++x) {
            if ((1u << (x & 31) & 0xC0000003) || (1u << (y & 31) & 0xC0000003))
                continue;
            ASSERT_EQ(0, std::memcmp(back.bits[0] + (y * 64 + x) * 16,
                                     image.bits[0] + (y * 64 + x) * 16, 16))
                << "interior block " << x << "," << y;
        }
    }
}

TEST_F(ImgOtex, HandMadeContainersDecodeAsTheLayoutSays) {
    // A level whose payload ends inside its second word: that word reads as zero.
    std::vector<uint8_t> partial = {'O', 'T', 'E',  'X',  'D',  'X',  'T',  '1', 4,
                                    0,   4,   0,    14,   0,    0,    0,    0,   0,
                                    0,   0,   0x78, 0x56, 0x34, 0x12, 0xAB, 0xCD};
    Image back;
    ASSERT_TRUE(imgfiletest::Load(ImgOtexProbe, ImgOtexRead, partial.data(),
                                  uint32_t(partial.size()), &back));
    EXPECT_EQ(Word(back, 0, 0, 0), 0x12345678u);
    EXPECT_EQ(Word(back, 0, 0, 1), 0u);

    // A header with no size probes as a container without levels.
    std::vector<uint8_t> empty = {'O', 'T', 'E', 'X', 'D', 'X', 'T', 'A', 0, 0, 0,
                                  0,   9,   0,   0,   0,   0,   0,   0,   0, 0};
    unsigned format, levels;
    Coord2u dims;
    ASSERT_EQ(ImgOtexProbe(empty.data(), uint32_t(empty.size()), &format, &dims, &levels), 1u);
    EXPECT_EQ(format, GR_FORMAT_DXTA);
    EXPECT_EQ(levels, 0u);
}

TEST_F(ImgOtex, ProbeRefusesDamagedContainers) {
    Image image;
    image.Alloc(GR_FORMAT_DXT1, {8, 8}, 0);
    FillPlain(image, 3);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, image.levels, &file),
              1u);
    const uint32_t level0 = LoadU32(file.Ptr() + LEVEL0);
    struct Case {
        const char* what;
        unsigned offset;
        uint32_t value;
        unsigned cut; // bytes kept, 0 for all
    } cases[] = {
        {"fewer than 20 bytes", 0, IMG_OTEX_SIGNATURE, 19},
        {"other signature", 0, 0x5845544E, 0},
        {"unknown FourCC", 4, 0x36545844, 0},
        {"level of 8 bytes", LEVEL0, 8, 0},
        {"level past the end", LEVEL0, file.Count(), 0},
        {"flags of 32", LEVEL0 + 4, 32, 0},
        {"record cut short", 0, IMG_OTEX_SIGNATURE, LEVEL0 + level0 + 4},
        {"one side zero", 8, 0x00080000, 0},
        {"65535 x 65535 blocks beyond any image", 8, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad(file.Ptr(), file.Ptr() + (c.cut ? c.cut : file.Count()));
        StoreU32(bad.data() + c.offset, c.value);
        unsigned format, levels;
        Coord2u dims;
        EXPECT_EQ(ImgOtexProbe(bad.data(), uint32_t(bad.size()), &format, &dims, &levels), 0u)
            << c.what;
        EXPECT_EQ(format, GR_FORMATS) << c.what;
    }
}

TEST_F(ImgOtex, ReadRefusesArgumentsTheFileDoesNotHave) {
    Image image;
    image.Alloc(GR_FORMAT_DXT5, {8, 8}, 0);
    FillPlain(image, 4);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, 2, &file), 1u);
    Image target;
    target.Alloc(GR_FORMAT_DXT5, {8, 8}, 0);
    EXPECT_EQ(
        ImgOtexRead(file.Ptr(), file.Count(), GR_FORMAT_DXT5, {8, 8}, 3, target.bits, nullptr), 0u);
    EXPECT_EQ(
        ImgOtexRead(file.Ptr(), file.Count(), GR_FORMAT_DXT3, {8, 8}, 1, target.bits, nullptr), 0u);
    EXPECT_EQ(
        ImgOtexRead(file.Ptr(), file.Count(), GR_FORMAT_DXT5, {8, 8}, 2, target.bits, nullptr), 1u);
}

TEST_F(ImgOtex, WriterRefusesWhatTheContainerCannotHold) {
    Image image;
    image.Alloc(GR_FORMAT_ARGB8888, {4, 4}, 1);
    image.Fill(1);
    TArray<uint8_t> file;
    EXPECT_EQ(ImgOtexWriteOtex(image.bits, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, &file), 0u);
    EXPECT_EQ(ImgOtexWriteOtex(image.bits, nullptr, GR_FORMAT_DXT1, {4, 4}, 0, &file), 0u);
    EXPECT_EQ(ImgOtexWriteOtex(image.bits, nullptr, GR_FORMAT_DXT1, {65536, 4}, 1, &file), 0u);
    EXPECT_EQ(file.Count(), 0u);
}

TEST_F(ImgOtex, BuildMipsCompletesTheChainInStepsOrAtOnce) {
    Image image;
    image.Alloc(GR_FORMAT_DXT1, {16, 8}, 1);
    FillPlain(image, 6);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);

    TArray<uint8_t> once;
    ASSERT_EQ(ImgOtexBuildMips(file.Count(), file.Ptr(), &once, nullptr), 1u);
    Image built;
    ASSERT_TRUE(LoadOtex(once, &built));
    EXPECT_EQ(built.levels, 5u);
    EXPECT_TRUE(built.LevelEquals(image, 0));

    TArray<uint8_t> stepped;
    ImgOtexJob* job = nullptr;
    unsigned calls = 1;
    uint32_t result = ImgOtexBuildMips(file.Count(), file.Ptr(), &stepped, &job);
    while (job) {
        ASSERT_EQ(result, 1u);
        result = ImgOtexBuildMips(file.Count(), file.Ptr(), &stepped, &job);
        ++calls;
    }
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(calls, 1u + 4 + 4 + 1) << "start, four scales, four conversions, the write";
    ASSERT_EQ(stepped.Count(), once.Count());
    EXPECT_EQ(0, std::memcmp(stepped.Ptr(), once.Ptr(), once.Count()));

    // A container that is not one level (and not a normal map) is not rebuilt.
    Image two;
    two.Alloc(GR_FORMAT_DXT5, {8, 8}, 2);
    FillPlain(two, 7);
    TArray<uint8_t> twoFile, out;
    ASSERT_EQ(ImgOtexWriteOtex(two.bits, nullptr, two.format, two.dims, 2, &twoFile), 1u);
    EXPECT_EQ(ImgOtexBuildMips(twoFile.Count(), twoFile.Ptr(), &out, nullptr), 0u);
    ImgOtexJob* none = nullptr;
    EXPECT_EQ(ImgOtexBuildMips(twoFile.Count(), twoFile.Ptr(), &out, &none), 0u);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ImgOtex, ReadingWithAPaletteIsAFatalMistake) {
    Image image;
    image.Alloc(GR_FORMAT_DXT1, {4, 4}, 1);
    FillPlain(image, 8);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgOtexWriteOtex(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    uint32_t palette[256];
    EXPECT_EXIT(
        ImgOtexRead(file.Ptr(), file.Count(), GR_FORMAT_DXT1, {4, 4}, 1, image.bits, palette),
        ::testing::ExitedWithCode(1), "!palette");
}
