#include "engine/gr/img/imgfile.h"

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgbmp_test {

using imgfiletest::Image;

namespace {

bool LoadBmp(const uint8_t* data, size_t bytes, Image* out) {
    return imgfiletest::Load(ImgBmpProbe, ImgBmpRead, data, uint32_t(bytes), out);
}

// A file as the published layout has it, from its parts.
struct BmpLayout {
    uint32_t infoSize = 40;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t width = 1, height = 1;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
    std::vector<uint32_t> masks; // red, green, blue after a 40-byte header
    unsigned paletteEntries = 0;
    std::vector<uint8_t> pixels;
};

std::vector<uint8_t> BuildBmp(const BmpLayout& layout) {
    const uint32_t offBits =
        14 + layout.infoSize + uint32_t(layout.masks.size()) * 4 + layout.paletteEntries * 4;
    std::vector<uint8_t> file(offBits + layout.pixels.size());
    uint8_t* p = file.data();
    StoreU16(p, 0x4D42);
    StoreU32(p + 2, uint32_t(file.size()));
    StoreU32(p + 10, offBits);
    StoreU32(p + 14, layout.infoSize);
    StoreU32(p + 18, layout.width);
    StoreU32(p + 22, layout.height);
    StoreU16(p + 26, 1);
    StoreU16(p + 28, layout.bitCount);
    if (layout.infoSize >= 40) {
        StoreU32(p + 30, layout.compression);
        StoreU32(p + 34, layout.sizeImage);
        StoreU32(p + 46, layout.clrUsed);
    }
    for (size_t i = 0; i < layout.masks.size(); ++i)
        StoreU32(p + 14 + layout.infoSize + i * 4, layout.masks[i]);
    for (unsigned i = 0; i < layout.paletteEntries; ++i)
        StoreU32(p + offBits - layout.paletteEntries * 4 + i * 4, 0x00102030 + i);
    std::copy(layout.pixels.begin(), layout.pixels.end(), file.begin() + offBits);
    return file;
}

// An 8-bit RLE8 file of width x height with the given code bytes.
std::vector<uint8_t> BuildRle(uint32_t width, uint32_t height, std::vector<uint8_t> codes) {
    BmpLayout layout;
    layout.bitCount = 8;
    layout.compression = 1;
    layout.width = width;
    layout.height = height;
    layout.clrUsed = 256;
    layout.paletteEntries = 256;
    layout.sizeImage = uint32_t(codes.size());
    layout.pixels = std::move(codes);
    return BuildBmp(layout);
}

} // namespace

class ImgBmp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
};

TEST_F(ImgBmp, UncompressedFilesHaveTheirLayout) {
    Image image;
    image.Alloc(GR_FORMAT_RGB888, {3, 2}, 1);
    image.Fill(1);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgBmpWrite(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    ASSERT_EQ(file.Count(), 56u + 2 * 12);
    struct Field {
        unsigned offset;
        uint32_t value;
    } fields[] = {{2, 80}, {6, 0},  {10, 56}, {14, 40}, {18, 3},
                  {22, 2}, {30, 0}, {34, 24}, {46, 0},  {50, 0}};
    for (const Field& f : fields)
        EXPECT_EQ(LoadU32(file.Ptr() + f.offset), f.value) << "offset " << f.offset;
    EXPECT_EQ(LoadU16(file.Ptr()), 0x4D42);
    EXPECT_EQ(LoadU16(file.Ptr() + 26), 1);
    EXPECT_EQ(LoadU16(file.Ptr() + 28), 24);
    // Bottom-up rows of 9 pixel bytes and 3 zero bytes.
    EXPECT_EQ(0, std::memcmp(file.Ptr() + 56, image.bits[0] + 9, 9));
    EXPECT_EQ(0, std::memcmp(file.Ptr() + 68, image.bits[0], 9));
    for (unsigned i : {65u, 66u, 67u, 77u, 78u, 79u})
        EXPECT_EQ(file[i], 0) << i;

    Image wide;
    wide.Alloc(GR_FORMAT_RGB565, {2, 1}, 1);
    wide.Fill(2);
    TArray<uint8_t> fields565;
    ASSERT_EQ(ImgBmpWrite(wide.bits, nullptr, wide.format, wide.dims, 1, &fields565), 1u);
    EXPECT_EQ(LoadU32(fields565.Ptr() + 10), 68u);
    EXPECT_EQ(LoadU32(fields565.Ptr() + 30), 3u);
    EXPECT_EQ(LoadU32(fields565.Ptr() + 54), 0xF800u);
    EXPECT_EQ(LoadU32(fields565.Ptr() + 58), 0x7E0u);
    EXPECT_EQ(LoadU32(fields565.Ptr() + 62), 0x1Fu);
}

TEST_F(ImgBmp, RunLengthFileOfOneValue) {
    Image image;
    image.Alloc(GR_FORMAT_P8, {4, 4}, 1);
    image.Fill(3);
    std::memset(image.bits[0], 0x42, 16);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgBmpWriteRle(image.bits, image.palette, image.format, image.dims, 1, &file), 1u);
    ASSERT_EQ(file.Count(), 1078u + 16);
    EXPECT_EQ(LoadU32(file.Ptr() + 10), 1078u);
    EXPECT_EQ(LoadU32(file.Ptr() + 30), 1u);
    EXPECT_EQ(LoadU32(file.Ptr() + 34), 16u);
    EXPECT_EQ(LoadU32(file.Ptr() + 46), 256u);
    EXPECT_EQ(LoadU32(file.Ptr() + 50), 256u);
    EXPECT_EQ(LoadU32(file.Ptr() + 54 + 4 * 9), image.palette[9] & 0xFFFFFF);
    const uint8_t runs[16] = {4, 0x42, 0, 0, 4, 0x42, 0, 0, 4, 0x42, 0, 0, 4, 0x42, 0, 1};
    EXPECT_EQ(0, std::memcmp(file.Ptr() + 1078, runs, 16));

    TArray<uint8_t> plain;
    ASSERT_EQ(ImgBmpWrite(image.bits, image.palette, image.format, image.dims, 1, &plain), 1u);
    EXPECT_EQ(plain.Count(), 1080u + 16) << "the RLE8 file is used for being 2 bytes smaller";
    EXPECT_EQ(LoadU32(plain.Ptr() + 10), 1080u);
}

TEST_F(ImgBmp, WrittenImagesReadBack) {
    struct Case {
        unsigned format;
        Coord2u dims;
        bool rle;
        int content; // 0 pattern, 1 runs of every length the coder treats differently
        bool compressed;
    } cases[] = {
        {GR_FORMAT_XRGB8888, {5, 3}, false, 0, false}, {GR_FORMAT_RGB888, {5, 3}, false, 0, false},
        {GR_FORMAT_RGB565, {5, 3}, false, 0, false},   {GR_FORMAT_RGB555, {7, 2}, false, 0, false},
        {GR_FORMAT_P8, {5, 3}, false, 0, false},       {GR_FORMAT_P8, {5, 3}, true, 0, false},
        {GR_FORMAT_P8, {300, 3}, true, 1, true},       {GR_FORMAT_RGB888, {5, 3}, true, 0, false},
    };
    for (const Case& c : cases) {
        Image image;
        image.Alloc(c.format, c.dims, 1);
        image.Fill(c.format + 10);
        if (c.content == 1) {
            uint8_t* p = image.bits[0];
            std::memset(p, 7, 300); // runs of 255 and 45
            // Row 1 stays noise: literal groups of 254 and 46.
            uint8_t* row = p + 600;
            const uint8_t pieces[][2] = {{3, 1}, {3, 2}, {4, 3}, {1, 4}, {2, 5}, {5, 6}, {1, 7}};
            unsigned x = 0;
            for (unsigned k = 0; x < 300; k = (k + 1) % 7) {
                for (unsigned n = 0; n < pieces[k][0] && x < 300; ++n)
                    row[x++] = pieces[k][1];
            }
        }
        TArray<uint8_t> file;
        const auto write = c.rle ? ImgBmpWriteRle : ImgBmpWrite;
        ASSERT_EQ(write(image.bits, image.palette, c.format, c.dims, 1, &file), 1u) << c.format;
        EXPECT_EQ(LoadU32(file.Ptr() + 30) == 1, c.compressed) << c.format;
        Image back;
        ASSERT_TRUE(LoadBmp(file.Ptr(), file.Count(), &back)) << c.format;
        EXPECT_EQ(back.format, c.format);
        EXPECT_TRUE(back.LevelEquals(image, 0)) << "format " << c.format << " rle " << c.rle;
        if (c.format == GR_FORMAT_P8) {
            for (unsigned i = 0; i < 256; ++i)
                ASSERT_EQ(back.palette[i], image.palette[i]) << i;
        }
    }
}

TEST_F(ImgBmp, WritersRefuseFormatsWithAlphaAndChains) {
    const unsigned refused[] = {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
                                GR_FORMAT_A8,       GR_FORMAT_L8,       GR_FORMAT_DXT1};
    for (unsigned format : refused) {
        Image image;
        image.Alloc(format, {4, 4}, 1);
        image.Fill(1);
        TArray<uint8_t> file;
        EXPECT_EQ(ImgBmpWrite(image.bits, nullptr, format, image.dims, 1, &file), 0u) << format;
        EXPECT_EQ(ImgBmpWriteRle(image.bits, nullptr, format, image.dims, 1, &file), 0u) << format;
        EXPECT_EQ(file.Count(), 0u);
    }
    Image chain;
    chain.Alloc(GR_FORMAT_RGB888, {4, 4}, 2);
    TArray<uint8_t> file;
    EXPECT_EQ(ImgBmpWrite(chain.bits, nullptr, GR_FORMAT_RGB888, chain.dims, 2, &file), 0u);
}

TEST_F(ImgBmp, ThirtyTwoBitPixelsLoseTheirFourthByte) {
    BmpLayout layout;
    layout.bitCount = 32;
    layout.width = 2;
    layout.height = 1;
    layout.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> file = BuildBmp(layout);
    Image back;
    ASSERT_TRUE(LoadBmp(file.data(), file.size(), &back));
    EXPECT_EQ(back.format, GR_FORMAT_RGB888);
    const uint8_t expected[6] = {1, 2, 3, 5, 6, 7};
    EXPECT_EQ(0, std::memcmp(back.bits[0], expected, 6));
}

TEST_F(ImgBmp, RunLengthDecodingFillsWhatTheFileLeavesOut) {
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<uint8_t> codes;
        std::vector<uint8_t> image; // top row first
    } cases[] = {
        {"line ended early", 4, 2, {2, 9, 0, 0, 4, 8, 0, 1}, {8, 8, 8, 8, 9, 9, 255, 255}},
        {"move skips 13 pixels", 10, 2, {1, 5, 0, 2, 3, 1, 1, 6, 0, 1}, {0,   0,   0,   0,   6,
                                                                         255, 255, 255, 255, 255,
                                                                         5,   0,   0,   0,   0,
                                                                         0,   0,   0,   0,   0}},
        {"end of bitmap", 3, 2, {0, 3, 1, 2, 3, 0, 0, 1}, {255, 255, 255, 1, 2, 3}},
        {"run past the width", 2, 2, {5, 4, 0, 3, 7, 7, 7, 0, 0, 0, 1, 1, 0, 1}, {1, 255, 4, 4}},
        {"second end of line fills a line",
         2,
         3,
         {2, 1, 0, 0, 0, 0, 2, 3, 0, 1},
         {3, 3, 255, 255, 1, 1}},
        {"data cut off", 3, 2, {3, 5}, {255, 255, 255, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = BuildRle(c.width, c.height, c.codes);
        Image back;
        ASSERT_TRUE(LoadBmp(file.data(), file.size(), &back)) << c.what;
        ASSERT_EQ(back.format, GR_FORMAT_P8);
        for (size_t i = 0; i < c.image.size(); ++i)
            EXPECT_EQ(back.bits[0][i], c.image[i]) << c.what << " pixel " << i;
    }
}

TEST_F(ImgBmp, ProbeRefusesFilesItCannotReadWhole) {
    BmpLayout base;
    base.width = 3;
    base.height = 2;
    base.pixels.assign(24, 0x11);
    struct Case {
        const char* what;
        BmpLayout layout;
        unsigned offset; // a field to overwrite after building, 0 for none
        uint32_t value;
    };
    auto with = [&](auto change) {
        BmpLayout layout = base;
        change(layout);
        return layout;
    };
    const Case cases[] = {
        {"zero image size, rows cut", with([](BmpLayout& s) { s.pixels.resize(20); }), 0, 0},
        {"negative height", with([](BmpLayout& s) { s.height = uint32_t(-2); }), 0, 0},
        {"negative width", with([](BmpLayout& s) { s.width = uint32_t(-3); }), 0, 0},
        {"zero width", with([](BmpLayout& s) { s.width = 0; }), 0, 0},
        {"image size short of the rows", with([](BmpLayout& s) { s.sizeImage = 23; }), 0, 0},
        {"image size past the file", with([](BmpLayout& s) { s.sizeImage = 25; }), 0, 0},
        {"4 bits a pixel", with([](BmpLayout& s) { s.bitCount = 4; }), 0, 0},
        {"RLE8 of 24-bit pixels", with([](BmpLayout& s) { s.compression = 1; }), 0, 0},
        {"compression 2", with([](BmpLayout& s) { s.compression = 2; }), 0, 0},
        {"masks of no format", with([](BmpLayout& s) {
             s.compression = 3;
             s.bitCount = 16;
             s.masks = {0xF00, 0xF0, 0xF};
             s.pixels.resize(16);
         }),
         0, 0},
        {"masks wider than the pixels", with([](BmpLayout& s) {
             s.compression = 3;
             s.masks = {0xFF0000, 0xFF00, 0xFF};
         }),
         0, 0},
        {"palette larger than its room", with([](BmpLayout& s) {
             s.bitCount = 8;
             s.clrUsed = 5;
             s.paletteEntries = 4;
             s.pixels.resize(8);
         }),
         0, 0},
        {"paletted with a short header", with([](BmpLayout& s) {
             s.infoSize = 16;
             s.bitCount = 8;
             s.pixels.resize(8);
         }),
         0, 0},
        {"header size 12", base, 14, 12},
        {"header past the file", base, 14, 100},
        {"file size", base, 2, 79},
        {"reserved", base, 6, 1},
        {"pixels inside the header", base, 10, 53},
        {"two planes", base, 26, 0x180002},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = BuildBmp(c.layout);
        if (c.offset)
            StoreU32(file.data() + c.offset, c.value);
        unsigned format, levels;
        Coord2u dims;
        EXPECT_EQ(ImgBmpProbe(file.data(), uint32_t(file.size()), &format, &dims, &levels), 0u)
            << c.what;
    }
    // The base file itself is fine, with or without an image size.
    for (uint32_t sizeImage : {0u, 24u}) {
        BmpLayout layout = base;
        layout.sizeImage = sizeImage;
        const std::vector<uint8_t> file = BuildBmp(layout);
        Image back;
        EXPECT_TRUE(LoadBmp(file.data(), file.size(), &back)) << sizeImage;
    }
}

} // namespace imgbmp_test
