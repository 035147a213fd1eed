#include "engine/gr/img/imgfile.h"

#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfileint.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

#include <vector>

using imgfiletest::Image;

namespace {

struct PsdLayout {
    uint16_t channels = 3;
    uint32_t width = 2, height = 2;
    uint16_t mode = 3;
    uint16_t compression = 0;
    std::vector<uint8_t> colorMode;
    std::vector<uint16_t> rowCounts; // PackBits only
    std::vector<uint8_t> image;
};

std::vector<uint8_t> BuildPsd(const PsdLayout& layout) {
    std::vector<uint8_t> file(26);
    ImgFileStoreU32BE(file.data(), 0x38425053);
    ImgFileStoreU16BE(file.data() + 4, 1);
    ImgFileStoreU16BE(file.data() + 12, layout.channels);
    ImgFileStoreU32BE(file.data() + 14, layout.height);
    ImgFileStoreU32BE(file.data() + 18, layout.width);
    ImgFileStoreU16BE(file.data() + 22, 8);
    ImgFileStoreU16BE(file.data() + 24, layout.mode);
    auto put32 = [&](uint32_t v) {
        file.resize(file.size() + 4);
        ImgFileStoreU32BE(file.data() + file.size() - 4, v);
    };
    auto put16 = [&](uint16_t v) {
        file.resize(file.size() + 2);
        ImgFileStoreU16BE(file.data() + file.size() - 2, v);
    };
    put32(uint32_t(layout.colorMode.size()));
    file.insert(file.end(), layout.colorMode.begin(), layout.colorMode.end());
    put32(0);
    put32(0);
    put16(layout.compression);
    for (uint16_t count : layout.rowCounts)
        put16(count);
    file.insert(file.end(), layout.image.begin(), layout.image.end());
    return file;
}

bool LoadPsd(const std::vector<uint8_t>& file, Image* out) {
    return imgfiletest::Load(ImgPsdProbe, ImgPsdRead, file.data(), uint32_t(file.size()), out);
}

} // namespace

class ImgPsd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
};

TEST_F(ImgPsd, OnePixelGreyFileIsFortyOneBytes) {
    Image image;
    image.Alloc(GR_FORMAT_L8, {1, 1}, 1);
    image.bits[0][0] = 0x5A;
    TArray<uint8_t> file;
    ASSERT_EQ(ImgPsdWrite(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    const uint8_t expected[41] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0,   1,
                                  0,   0,   0,   1,   0, 0, 0, 1, 0, 8, 0, 1, 0,   0,
                                  0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0x5A};
    ASSERT_EQ(file.Count(), 41u);
    EXPECT_EQ(0, std::memcmp(file.Ptr(), expected, 41));
}

TEST_F(ImgPsd, WrittenImagesReadBack) {
    for (unsigned format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8}) {
        Image image;
        image.Alloc(format, {5, 3}, 1);
        image.Fill(format);
        TArray<uint8_t> file;
        ASSERT_EQ(ImgPsdWrite(image.bits, image.palette, format, image.dims, 1, &file), 1u);
        Image back;
        ASSERT_TRUE(imgfiletest::Load(ImgPsdProbe, ImgPsdRead, file, &back)) << format;
        EXPECT_EQ(back.format, format);
        EXPECT_TRUE(back.LevelEquals(image, 0)) << "every channel, alpha included, in its pixel";
        if (format == GR_FORMAT_P8) {
            for (unsigned i = 0; i < 256; ++i)
                ASSERT_EQ(back.palette[i], image.palette[i]) << i;
        }
    }
    Image other;
    other.Alloc(GR_FORMAT_RGB565, {2, 2}, 1);
    TArray<uint8_t> file;
    EXPECT_EQ(ImgPsdWrite(other.bits, nullptr, GR_FORMAT_RGB565, {2, 2}, 1, &file), 0u);
}

TEST_F(ImgPsd, ChannelsBeyondTheFormatAreSkipped) {
    struct Case {
        const char* what;
        uint16_t mode, channels;
        unsigned format;
        std::vector<uint8_t> pixels;
    } cases[] = {
        // Planes red 1-4, green 5-8, blue 9-12, alpha 13-16, a fifth of 0xEE.
        {"RGB with five channels",
         3,
         5,
         GR_FORMAT_ARGB8888,
         {9, 5, 1, 13, 10, 6, 2, 14, 11, 7, 3, 15, 12, 8, 4, 16}},
        {"grey with three channels", 1, 3, GR_FORMAT_L8, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        PsdLayout layout;
        layout.mode = c.mode;
        layout.channels = c.channels;
        for (unsigned channel = 0; channel < c.channels; ++channel) {
            for (uint8_t i = 1; i <= 4; ++i)
                layout.image.push_back(channel < 4 ? uint8_t(channel * 4 + i) : 0xEE);
        }
        Image back;
        ASSERT_TRUE(LoadPsd(BuildPsd(layout), &back)) << c.what;
        EXPECT_EQ(back.format, c.format) << c.what;
        EXPECT_EQ(0, std::memcmp(back.bits[0], c.pixels.data(), c.pixels.size())) << c.what;
    }
}

TEST_F(ImgPsd, PackBitsRowsMustDecodeExactly) {
    // A 4x1 grey image: "literal 2" then "repeat 2".
    const std::vector<uint8_t> good = {0x01, 7, 8, 0xFF, 9};
    struct Case {
        const char* what;
        std::vector<uint8_t> row;
        bool reads;
    } cases[] = {
        {"exact row", good, true},
        {"row decodes past the width", {0x01, 7, 8, 0xFE, 9}, false},
        {"row ends short of the width", {0x01, 7, 8}, false},
        {"literal runs past its bytes", {0x05, 7, 8, 9}, false},
        {"repeat without its byte", {0x01, 7, 8, 0xFF}, false},
        {"repeat of 129 from -128", {0x80, 9}, false},
    };
    for (const Case& c : cases) {
        PsdLayout layout;
        layout.mode = 1;
        layout.channels = 1;
        layout.width = 4;
        layout.height = 1;
        layout.compression = 1;
        layout.rowCounts = {uint16_t(c.row.size())};
        layout.image = c.row;
        Image back;
        EXPECT_EQ(LoadPsd(BuildPsd(layout), &back), c.reads) << c.what;
        if (c.reads) {
            const uint8_t expected[4] = {7, 8, 9, 9};
            EXPECT_EQ(0, std::memcmp(back.bits[0], expected, 4));
        }
    }
    // -128 repeats 129 times.
    PsdLayout wide;
    wide.mode = 1;
    wide.channels = 1;
    wide.width = 129;
    wide.height = 1;
    wide.compression = 1;
    wide.rowCounts = {2};
    wide.image = {0x80, 9};
    Image back;
    ASSERT_TRUE(LoadPsd(BuildPsd(wide), &back));
    EXPECT_EQ(back.bits[0][128], 9);
}

TEST_F(ImgPsd, ProbeRefusesDocumentsItCannotRead) {
    PsdLayout base;
    base.image.assign(12, 1);
    struct Case {
        const char* what;
        PsdLayout layout;
    };
    auto with = [&](auto change) {
        PsdLayout layout = base;
        change(layout);
        return layout;
    };
    const Case cases[] = {
        {"indexed with two channels", with([](PsdLayout& s) {
             s.mode = 2;
             s.channels = 2;
             s.colorMode.assign(768, 0);
         })},
        {"indexed without a palette", with([](PsdLayout& s) {
             s.mode = 2;
             s.channels = 1;
         })},
        {"RGB with two channels", with([](PsdLayout& s) { s.channels = 2; })},
        {"no channels", with([](PsdLayout& s) {
             s.mode = 1;
             s.channels = 0;
         })},
        {"CMYK", with([](PsdLayout& s) { s.mode = 4; })},
        {"planes cut short", with([](PsdLayout& s) { s.image.resize(11); })},
        {"compression 2", with([](PsdLayout& s) { s.compression = 2; })},
        {"row counts past the data", with([](PsdLayout& s) {
             s.compression = 1;
             s.image.clear();
             s.rowCounts = {1, 1, 1, 1, 1, 300};
         })},
        {"colour mode section past the end", with([](PsdLayout& s) { s.colorMode.assign(2, 0); })},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = BuildPsd(c.layout);
        if (!std::strcmp(c.what, "colour mode section past the end"))
            ImgFileStoreU32BE(file.data() + 26, 0x7FFFFFF0);
        unsigned format, levels;
        Coord2u dims;
        EXPECT_EQ(ImgPsdProbe(file.data(), uint32_t(file.size()), &format, &dims, &levels), 0u)
            << c.what;
    }
    const std::vector<uint8_t> file = BuildPsd(base);
    Image back;
    EXPECT_TRUE(LoadPsd(file, &back));
}
