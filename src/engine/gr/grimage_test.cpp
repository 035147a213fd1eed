/*
 * Exercises the image functions end to end: images are built in memory, written to byte arrays or
 * files, read back and compared with their source. Owned holds the image blocks and Pattern gives
 * them repeatable content, so a mismatch points at the conversion or container and not at chance
 * data. The fixture starts the image library once before its first test. Broken preconditions are
 * checked as death tests, which expect the process to exit with code 1 and print the failed
 * condition.
 */
#include "engine/gr/grimage.h"

#include "base/file/exefiletest.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "engine/gr/img/imgapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// An image of a format filled with a byte pattern; freed with the fixture.
struct Owned {
    // Null until an image is stored, so an Owned that received nothing can still be destroyed.
    uint8_t** bits = nullptr;
    // Points into the bits block and is therefore not freed on its own.
    uint32_t* palette = nullptr;
    Owned() = default;
    // A copy would free the same block twice.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { GrImageFree(bits); }
};

// The bytes depend only on position and seed: with seed 1, byte 0 is 11 and byte 8 is (296 + 11) ^
// 1 = 306, stored as 50. Using the level as seed makes the levels of a chain differ.
void Pattern(uint8_t* bytes, uint32_t count, uint32_t seed) {
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = uint8_t((i * 37 + seed * 11) ^ (i >> 3));
}

// A "P 8" image with an opaque palette, or one entry translucent.
void MakePaletted(Owned* image, Coord2u dims, bool translucent) {
    image->bits = GrImageAlloc(GR_FORMAT_P8, dims, 1, &image->palette);
    Pattern(image->bits[0], dims.x * dims.y, 1);
    // Gives the entries distinct colours, such as 0xFF0B1621 for entry 11. The alpha is ORed in,
    // so a carry out of the product at entry 255 cannot change it.
    for (unsigned i = 0; i < 256; ++i)
        image->palette[i] = 0xFF000000 | (i * 0x010203);
    // Changes the entry that pixel 0 uses (index 11), so the translucent colour also appears among
    // the pixels compared.
    if (translucent)
        image->palette[image->bits[0][0]] = 0x40123456;
}

} // namespace

class GrImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
};

TEST_F(GrImage, ReadingNothingClearsEveryOutput) {
    // The outputs begin with values that a cleared result cannot have. The pointers are only
    // overwritten, not followed.
    uint8_t** bits = reinterpret_cast<uint8_t**>(1);
    uint32_t* palette = reinterpret_cast<uint32_t*>(1);
    unsigned format = 5, levels = 5;
    Coord2u dims = {5, 5};
    const uint8_t junk[64] = {1, 2, 3};
    // No bytes, no data, and data that no probe recognises: the first two return before probing,
    // the third after all the probes have declined.
    struct Case {
        uint32_t bytes;
        const uint8_t* data;
    } cases[] = {{0, junk}, {64, nullptr}, {64, junk}};
    for (const Case& c : cases) {
        EXPECT_EQ(GrImageRead(c.bytes, c.data, &bits, &palette, &format, &dims, &levels), 0u);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(palette, nullptr);
        EXPECT_EQ(format, GR_FORMATS);
        EXPECT_EQ(dims.x, 0u);
        EXPECT_EQ(dims.y, 0u);
        EXPECT_EQ(levels, 0u);
    }
    // A file that cannot be opened ends in the same clearing path as null data.
    EXPECT_EQ(GrImageLoadFile(u"missing.tga", &bits, &palette, &format, &dims, &levels), 0u);
    EXPECT_EQ(format, GR_FORMATS);
}

TEST_F(GrImage, PaletteWithoutBitsIsAFatalMistake) {
    uint32_t* palette = nullptr;
    const uint8_t data[4] = {};
    // The palette would point into an image the caller never receives, so this combination stops
    // the program. The bars are escaped because the message is matched as a regular expression.
    EXPECT_EXIT(GrImageRead(4, data, nullptr, &palette, nullptr, nullptr, nullptr),
                ::testing::ExitedWithCode(1), "bits \\|\\| !palette");
}

TEST_F(GrImage, PalettedFilesComeBackInDirectColourUnlessThePaletteIsAsked) {
    // The outcome depends on two things: whether a palette entry is translucent and whether the
    // caller takes the palette. Asking for it keeps the indices even with translucency.
    struct Case {
        bool translucent;
        bool askPalette;
        unsigned expected;
    } cases[] = {{false, false, GR_FORMAT_RGB888},
                 {true, false, GR_FORMAT_ARGB8888},
                 {true, true, GR_FORMAT_P8}};
    for (const Case& c : cases) {
        Owned image;
        MakePaletted(&image, {4, 2}, c.translucent);
        TArray<uint8_t> file;
        ASSERT_EQ(GrImageWrite(&file, u"x.tga", image.bits, image.palette, GR_FORMAT_P8, {4, 2}, 1),
                  1u);
        Owned back;
        unsigned format, levels;
        Coord2u dims;
        // With a null palette argument the reader must convert; otherwise back.palette points into
        // the block back.bits owns.
        ASSERT_EQ(GrImageRead(file.Count(), file.Ptr(), &back.bits,
                              c.askPalette ? &back.palette : nullptr, &format, &dims, &levels),
                  1u);
        EXPECT_EQ(format, c.expected);
        EXPECT_EQ(dims.x, 4u);
        EXPECT_EQ(levels, 1u);
        // All 4 * 2 pixels are checked through the source palette, so the expected colour does not
        // depend on the format that came back.
        for (unsigned i = 0; i < 8; ++i) {
            const uint32_t color = image.palette[image.bits[0][i]];
            if (c.expected == GR_FORMAT_P8) {
                EXPECT_EQ(back.bits[0][i], image.bits[0][i]);
                EXPECT_EQ(back.palette[back.bits[0][i]], color);
            } else if (c.expected == GR_FORMAT_RGB888) {
                // RGB888 stores blue first: colour 0xFF0B1621 has 0x21 at byte 0 and 0x0B at byte
                // 2.
                EXPECT_EQ(back.bits[0][i * 3], uint8_t(color));
                EXPECT_EQ(back.bits[0][i * 3 + 2], uint8_t(color >> 16));
            } else {
                EXPECT_EQ(LoadU32(back.bits[0] + i * 4), color) << i;
            }
        }
        // Asking for the format alone decodes, decides and frees.
        unsigned probed = GR_FORMATS;
        EXPECT_EQ(
            GrImageRead(file.Count(), file.Ptr(), nullptr, nullptr, &probed, nullptr, nullptr), 1u);
        // No palette is taken in this call, so the third case answers ARGB8888 although its first
        // read gave P8.
        EXPECT_EQ(probed, c.askPalette ? GR_FORMAT_ARGB8888 : c.expected);
    }
}

TEST_F(GrImage, ReadersAreTriedInOrderAndTheirResultsHandedOut) {
    // A DDS file of a format BMP cannot hold, and a BMP file.
    Owned dxt;
    dxt.bits = GrImageAlloc(GR_FORMAT_DXT5, {8, 8}, 0, nullptr);
    // An 8x8 chain has 4 levels: 8, 4, 2 and 1 pixels wide.
    for (unsigned level = 0; level < 4; ++level)
        Pattern(dxt.bits[level], ImgCalcFormatLevelSize(GR_FORMAT_DXT5, {8, 8}, level), level);
    // GR_FORMATS marks the case whose writer must refuse the image.
    struct Case {
        const char16_t* name;
        unsigned format;
        unsigned levels;
    } cases[] = {
        {u"a.dds", GR_FORMAT_DXT5, 4}, {u"b.otex", GR_FORMAT_DXT5, 4}, {u"c.psd", GR_FORMATS, 0}};
    for (const Case& c : cases) {
        TArray<uint8_t> file;
        const uint32_t written =
            GrImageWrite(&file, c.name, dxt.bits, nullptr, GR_FORMAT_DXT5, {8, 8}, 0);
        if (c.format == GR_FORMATS) {
            EXPECT_EQ(written, 0u) << "PSD holds no block formats";
            continue;
        }
        ASSERT_EQ(written, 1u);
        Owned back;
        unsigned format, levels;
        Coord2u dims;
        ASSERT_EQ(
            GrImageRead(file.Count(), file.Ptr(), &back.bits, nullptr, &format, &dims, &levels),
            1u);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(levels, c.levels);
        // Level 3 is a single pixel but still takes a whole 16-byte DXT5 block. Comparing the last
        // level shows that the reader reached the end of the chain.
        EXPECT_EQ(0, std::memcmp(back.bits[3], dxt.bits[3], 16));
        // Probing with no bits reports the same without decoding.
        unsigned probedLevels = 0;
        EXPECT_EQ(GrImageRead(file.Count(), file.Ptr(), nullptr, nullptr, nullptr, nullptr,
                              &probedLevels),
                  1u);
        EXPECT_EQ(probedLevels, c.levels);
    }
}

TEST_F(GrImage, WritersArePickedByExtension) {
    Owned image;
    image.bits = GrImageAlloc(GR_FORMAT_RGB888, {4, 4}, 1, nullptr);
    Pattern(image.bits[0], 48, 2);
    // The names cover upper case, a bare extension, a dot in a folder name, a second dot after a
    // known extension, and a folder that ends like a known extension while the file has none.
    struct Case {
        const char16_t* name;
        char kind; // 't' TGA, 'r' raw, 'b' by its first two bytes, 0 refused
        uint16_t firstBytes;
    } cases[] = {
        {u"shot.TGA", 't', 0},      {u"shot.tga", 't', 0},
        {u"tga", 't', 0},           {u"dir.v2\\shot.bmp", 'b', 0x4D42},
        {u"shot.rle", 'b', 0x4D42}, {u"shot.psd", 'b', 0x4238},
        {u"shot.pcx", 'b', 0x050A}, {u"shot.raw", 'r', 0},
        {u"shot.png", 0, 0},        {u"shot.tga.bak", 0, 0},
        {u"dir.tga\\shot", 0, 0},
    };
    for (const Case& c : cases) {
        TArray<uint8_t> file;
        // A marker byte: it must survive a refused name and be gone once a writer has run, or the
        // first bytes checked below would be wrong.
        file.Add(0xAB);
        EXPECT_EQ(GrImageWrite(&file, c.name, image.bits, nullptr, GR_FORMAT_RGB888, {4, 4}, 1),
                  c.kind ? 1u : 0u);
        if (!c.kind) {
            EXPECT_EQ(file.Count(), 1u) << "an unknown extension leaves the data alone";
            continue;
        }
        if (c.kind == 'b') {
            // LoadU16 is little-endian, so 0x4D42 stands for the byte 0x42 followed by 0x4D.
            EXPECT_EQ(LoadU16(file.Ptr()), c.firstBytes);
        } else if (c.kind == 'r') {
            // A raw file is the pixels and nothing else: 4 * 4 pixels of 3 bytes make 48.
            ASSERT_EQ(file.Count(), 48u);
            EXPECT_EQ(0, std::memcmp(file.Ptr(), image.bits[0], 48));
        } else {
            ASSERT_GT(file.Count(), 44u);
            // A TGA file ends with this signature: 17 characters and the terminating zero, hence
            // 18 bytes.
            EXPECT_EQ(0, std::memcmp(file.Ptr() + file.Count() - 18, "TRUEVISION-XFILE.", 18));
        }
    }
}

TEST_F(GrImage, FilesRoundTripAndFailedWritesAreReported) {
    Owned image;
    image.bits = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    Pattern(image.bits[0], 64, 5);
    // Sets the alpha byte of each pixel, the fourth in memory, so the saved image is fully opaque.
    for (unsigned i = 3; i < 64; i += 4)
        image.bits[0][i] = 0xFF;
    TestFiles files("grimagefile");
    const std::u16string path = files.Path("shot.tga");
    ASSERT_EQ(GrImageWriteFile(path.c_str(), image.bits, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1),
              1u);

    Owned loaded;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    ASSERT_EQ(GrImageLoadFile(path.c_str(), &loaded.bits, &loaded.palette, &format, &dims, &levels),
              1u);
    ASSERT_EQ(dims.x, 4u);
    ASSERT_EQ(dims.y, 4u);
    Owned argb;
    argb.bits = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    // The file may come back in another format than it was saved from, so both sides are compared
    // in ARGB8888.
    GrImageBlt(argb.bits, nullptr, GR_FORMAT_ARGB8888, loaded.bits, loaded.palette, format, {4, 4},
               1, 0);
    EXPECT_EQ(0, std::memcmp(argb.bits[0], image.bits[0], 64)) << "the saved pixels come back";

    // Encoding succeeds here, so the 0 comes from the file that could not be opened.
    EXPECT_EQ(GrImageWriteFile(files.Path("none/shot.tga").c_str(), image.bits, nullptr,
                               GR_FORMAT_ARGB8888, {4, 4}, 1),
              0u)
        << "a folder that does not exist";
    // A file on a full disk opens but refuses every byte: the save must not report success.
    unlink(files.Host("full.tga").c_str());
    ASSERT_EQ(symlink("/dev/full", files.Host("full.tga").c_str()), 0);
    // The file opens and the encoder succeeds, so only the answer of FileCommit can turn this into
    // a failure.
    EXPECT_EQ(GrImageWriteFile(files.Path("full.tga").c_str(), image.bits, nullptr,
                               GR_FORMAT_ARGB8888, {4, 4}, 1),
              0u)
        << "a write that failed on the disk";
}

TEST_F(GrImage, CubeReadsTakeOnlyCubeMaps) {
    Owned image;
    image.bits = GrImageAlloc(GR_FORMAT_RGB565, {4, 4}, 0, nullptr);
    for (unsigned level = 0; level < 3; ++level)
        Pattern(image.bits[level], ImgCalcFormatLevelSize(GR_FORMAT_RGB565, {4, 4}, level), level);
    TArray<uint8_t> file;
    ASSERT_EQ(GrImageWrite(&file, u"c.dds", image.bits, nullptr, GR_FORMAT_RGB565, {4, 4}, 0), 1u);
    uint8_t*** faces = nullptr;
    unsigned format = 0;
    // A plain DDS file is valid but has no faces. The format changing from 0 to GR_FORMATS shows
    // that the outputs were cleared.
    EXPECT_EQ(GrImageReadCube(file.Count(), file.Ptr(), &faces, &format, nullptr, nullptr), 0u);
    EXPECT_EQ(format, GR_FORMATS);

    std::vector<uint8_t> cube(file.Ptr(), file.Ptr() + file.Count());
    // Offset 112 is the second capabilities field of the DDS header, and 0xFE00 sets the cube map
    // flag together with all six face flags.
    StoreU32(cube.data() + 112, 0xFE00);
    // The file already holds one face behind its 128-byte header; five more copies of that data,
    // mips included, complete the cube.
    for (unsigned face = 1; face < 6; ++face)
        cube.insert(cube.end(), file.Ptr() + 128, file.Ptr() + file.Count());
    unsigned levels = 0;
    ASSERT_EQ(
        GrImageReadCube(uint32_t(cube.size()), cube.data(), &faces, &format, nullptr, &levels), 1u);
    EXPECT_EQ(levels, 3u);
    // Face 5 is the last in the file, so it is right only if the five before it were stepped over
    // by their full size. Its level 0 is 4 * 4 pixels of 2 bytes.
    EXPECT_EQ(0, std::memcmp(faces[5][0], image.bits[0], 32));
    MemFree(faces);
    // One missing byte must fail the whole read. The call also resets faces to null, so the block
    // freed above is no longer referenced.
    EXPECT_EQ(
        GrImageReadCube(uint32_t(cube.size()) - 1, cube.data(), &faces, &format, nullptr, &levels),
        0u)
        << "a cube map short of its last face";
}

TEST_F(GrImage, BuildMipsFillsEveryMissingLevel) {
    Owned image;
    image.bits = GrImageAlloc(GR_FORMAT_DXT3, {256, 256}, 0, nullptr);
    // Level 0 of one grey: every level made from it stays that grey.
    uint8_t block[16];
    // A DXT3 block: eight bytes of 4-bit alpha, all opaque, then two equal 565 colours and zero
    // indices that pick the first of them for all 16 pixels.
    StoreU32(block, 0xFFFFFFFF);
    StoreU32(block + 4, 0xFFFFFFFF);
    StoreU32(block + 8, 0x84108410);
    StoreU32(block + 12, 0);
    // 256 pixels at 4 per block make 64 blocks a side.
    for (unsigned b = 0; b < 64 * 64; ++b)
        std::memcpy(image.bits[0] + b * 16, block, 16);
    // Zeroed levels decode with alpha 0, so a level that was not built fails the alpha check
    // below.
    for (unsigned level = 1; level < 9; ++level)
        std::memset(image.bits[level], 0,
                    ImgCalcFormatLevelSize(GR_FORMAT_DXT3, {256, 256}, level));
    // One level is provided and 0 asks for the full chain, so levels 1 to 8 are made.
    GrImageBuildMips(image.bits, nullptr, GR_FORMAT_DXT3, {256, 256}, 1, 0, 0.0f);
    uint32_t top[16];
    ImgDxtDecodeBlock(top, image.bits[0], DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
    for (unsigned level = 1; level < 9; ++level) {
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, image.bits[level], DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
        EXPECT_EQ(pixels[0] >> 24, 0xFFu) << "level " << level;
        for (unsigned shift = 0; shift < 24; shift += 8) {
            const int made = int(pixels[0] >> shift & 0xFF), grey = int(top[0] >> shift & 0xFF);
            // The tolerance leaves room for rounding on the way through ARGB8888 and back to 565
            // colours.
            EXPECT_NEAR(made, grey, 4) << "level " << level << " channel " << shift / 8;
        }
    }
}

TEST_F(GrImage, BlockRectanglesMustBeBlockAligned) {
    Owned dest, source;
    dest.bits = GrImageAlloc(GR_FORMAT_DXT1, {16, 16}, 0, nullptr);
    source.bits = GrImageAlloc(GR_FORMAT_ARGB8888, {16, 16}, 0, nullptr);
    for (unsigned level = 0; level < 5; ++level) {
        std::memset(dest.bits[level], 0, ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {16, 16}, level));
        std::memset(source.bits[level], 0xFF,
                    ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {16, 16}, level));
    }
    // Position 2 lies inside a 4x4 block: 2 | 16 is 18, and 18 & 3 is not 0. The position is the
    // only thing wrong here, and the pattern names its condition.
    EXPECT_EXIT(GrImageBltRect(dest.bits, nullptr, GR_FORMAT_DXT1, {2, 0}, {16, 16}, source.bits,
                               nullptr, GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {16, 16}, 1, 0),
                ::testing::ExitedWithCode(1), "destPos.x \\| destDims.x");
    GrImageBltRect(dest.bits, nullptr, GR_FORMAT_DXT1, {4, 0}, {16, 16}, source.bits, nullptr,
                   GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {16, 16}, 1, 0);
    uint32_t pixels[16];
    // A DXT1 block takes 8 bytes, so this offset is the second block of the top row, covering x
    // from 4 to 7.
    ImgDxtDecodeBlock(pixels, dest.bits[0] + 8, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu) << "block (1, 0) got the white source";
    ImgDxtDecodeBlock(pixels, dest.bits[0], DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    EXPECT_NE(pixels[0], 0xFFFFFFFFu) << "block (0, 0) is untouched";
}

TEST_F(GrImage, BloatTakesOnlyOtexContainers) {
    Owned image;
    image.bits = GrImageAlloc(GR_FORMAT_DXT1, {8, 8}, 1, nullptr);
    Pattern(image.bits[0], 32, 3);
    TArray<uint8_t> otex, ottx, out;
    ASSERT_EQ(GrImageWrite(&otex, u"t.otex", image.bits, nullptr, GR_FORMAT_DXT1, {8, 8}, 1), 1u);
    ASSERT_EQ(GrImageWrite(&ottx, u"t.ottx", image.bits, nullptr, GR_FORMAT_DXT1, {8, 8}, 1), 1u);
    // Three bytes are too few for a signature, so this is refused on length alone even though the
    // data is a real container.
    EXPECT_EQ(GrImageBloat(3, otex.Ptr(), &out, nullptr), 0u);
    // The related "ottx" form is long enough but fails the signature test.
    EXPECT_EQ(GrImageBloat(ottx.Count(), ottx.Ptr(), &out, nullptr), 0u);
    // With a null job pointer the one call finishes the work.
    ASSERT_EQ(GrImageBloat(otex.Count(), otex.Ptr(), &out, nullptr), 1u);
    unsigned levels = 0;
    ASSERT_EQ(GrImageRead(out.Count(), out.Ptr(), nullptr, nullptr, nullptr, nullptr, &levels), 1u);
    // The container went in with 1 level and comes out with the 4 that an 8x8 image has.
    EXPECT_EQ(levels, 4u);
}

TEST_F(GrImage, LongChainsConvertWhole) {
    // 8192 wide: 14 levels, more than one blit takes at once.
    Owned source, dest;
    // The width sets the level count, 8192 being 2 to the 13th; the height stays at 1 throughout.
    const Coord2u dims = {8192, 1};
    source.bits = GrImageAlloc(GR_FORMAT_XRGB8888, dims, 0, nullptr);
    dest.bits = GrImageAlloc(GR_FORMAT_RGB888, dims, 0, nullptr);
    ASSERT_EQ(GrImageCalcLevelCount(dims), 14u);
    for (unsigned level = 0; level < 14; ++level)
        Pattern(source.bits[level], ImgCalcFormatLevelSize(GR_FORMAT_XRGB8888, dims, level), level);
    GrImageBlt(dest.bits, nullptr, GR_FORMAT_RGB888, source.bits, nullptr, GR_FORMAT_XRGB8888, dims,
               0, 0);
    // Level 13 is one pixel and the last of the chain, so it is right only if the level-by-level
    // path ran to its end. Blue and red sit at bytes 0 and 2 in both formats, so they compare
    // directly.
    EXPECT_EQ(dest.bits[13][0], source.bits[13][0]);
    EXPECT_EQ(dest.bits[13][2], source.bits[13][2]);
}
