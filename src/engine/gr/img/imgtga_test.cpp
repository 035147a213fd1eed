#include "engine/gr/img/imgfile.h"

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

#include <vector>

using imgfiletest::Image;

namespace {

struct TgaLayout {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 2;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 1, height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    std::vector<uint8_t> body; // id, map and pixels
};

std::vector<uint8_t> BuildTga(const TgaLayout& layout) {
    std::vector<uint8_t> file(18);
    file[0] = layout.idLength;
    file[1] = layout.mapType;
    file[2] = layout.imageType;
    StoreU16(file.data() + 3, layout.mapFirst);
    StoreU16(file.data() + 5, layout.mapLength);
    file[7] = layout.mapEntryBits;
    StoreU16(file.data() + 12, layout.width);
    StoreU16(file.data() + 14, layout.height);
    file[16] = layout.depth;
    file[17] = layout.descriptor;
    file.insert(file.end(), layout.body.begin(), layout.body.end());
    return file;
}

void AddFooter(std::vector<uint8_t>* file, uint32_t extension, uint32_t developer,
               const char* signature = "TRUEVISION-XFILE.") {
    const size_t at = file->size();
    file->resize(at + 26);
    StoreU32(file->data() + at, extension);
    StoreU32(file->data() + at + 4, developer);
    std::memcpy(file->data() + at + 8, signature, 18);
}

bool LoadTga(const std::vector<uint8_t>& file, Image* out) {
    return imgfiletest::Load(ImgTgaProbe, ImgTgaRead, file.data(), uint32_t(file.size()), out);
}

} // namespace

class ImgTga : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
};

TEST_F(ImgTga, WrittenImagesReadBackInTheirFormat) {
    struct Case {
        unsigned format;
        uint8_t type, descriptor;
    } cases[] = {
        {GR_FORMAT_ARGB8888, 2, 8}, {GR_FORMAT_ARGB1555, 2, 1}, {GR_FORMAT_RGB888, 2, 0},
        {GR_FORMAT_RGB555, 2, 0},   {GR_FORMAT_L8, 3, 0},       {GR_FORMAT_A8, 3, 8},
        {GR_FORMAT_P8, 1, 8},
    };
    for (const Case& c : cases) {
        for (bool translucent : {false, true}) {
            Image image;
            image.Alloc(c.format, {6, 4}, 1);
            image.Fill(c.format, translucent);
            TArray<uint8_t> file;
            ASSERT_EQ(ImgTgaWrite(image.bits, image.palette, c.format, image.dims, 1, &file), 1u);
            EXPECT_EQ(file[2] & 7, c.type) << c.format;
            EXPECT_EQ(file[17], c.descriptor) << c.format;
            EXPECT_EQ(0, std::memcmp(file.Ptr() + file.Count() - 18, "TRUEVISION-XFILE.", 18));
            if (c.format == GR_FORMAT_P8) {
                EXPECT_EQ(file[7], translucent ? 32 : 24);
            }
            Image back;
            ASSERT_TRUE(imgfiletest::Load(ImgTgaProbe, ImgTgaRead, file, &back)) << c.format;
            EXPECT_EQ(back.format, c.format);
            EXPECT_TRUE(back.LevelEquals(image, 0)) << c.format;
            if (c.format == GR_FORMAT_P8) {
                for (unsigned i = 0; i < 256; ++i)
                    ASSERT_EQ(back.palette[i], image.palette[i]) << i;
            }
        }
    }
    Image other;
    other.Alloc(GR_FORMAT_RGB565, {2, 2}, 1);
    TArray<uint8_t> file;
    EXPECT_EQ(ImgTgaWrite(other.bits, nullptr, GR_FORMAT_RGB565, {2, 2}, 1, &file), 0u);
}

TEST_F(ImgTga, RunsAreUsedOnlyWhenSmaller) {
    struct Case {
        std::vector<uint8_t> pixels; // 4 RGB888 pixels in one row
        uint32_t width;
        std::vector<uint8_t> data;
    } cases[] = {
        {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 4, {0x83, 1, 2, 3}},
        {{1, 2, 3, 4, 5, 6}, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        Image image;
        image.Alloc(GR_FORMAT_RGB888, {c.width, 1}, 1);
        std::memcpy(image.bits[0], c.pixels.data(), c.pixels.size());
        TArray<uint8_t> file;
        ASSERT_EQ(ImgTgaWrite(image.bits, nullptr, GR_FORMAT_RGB888, image.dims, 1, &file), 1u);
        EXPECT_EQ(file[2], c.data.size() < c.pixels.size() ? 10 : 2);
        ASSERT_EQ(file.Count(), 18 + c.data.size() + 26);
        EXPECT_EQ(0, std::memcmp(file.Ptr() + 18, c.data.data(), c.data.size()));
        EXPECT_EQ(LoadU32(file.Ptr() + file.Count() - 26), 0u);
        EXPECT_EQ(LoadU32(file.Ptr() + file.Count() - 22), 0u);
    }
}

TEST_F(ImgTga, ColourMapFillsItsEntriesOnly) {
    TgaLayout layout;
    layout.mapType = 1;
    layout.imageType = 1;
    layout.mapFirst = 250;
    layout.mapLength = 6;
    layout.mapEntryBits = 16;
    layout.depth = 8;
    // Entries: red 31 opaque, green 31 transparent, then four of blue.
    const uint16_t entries[6] = {0xFC00, 0x03E0, 0x801F, 0x801F, 0x801F, 0x801F};
    for (uint16_t e : entries) {
        layout.body.push_back(uint8_t(e));
        layout.body.push_back(uint8_t(e >> 8));
    }
    layout.body.push_back(250);
    Image back;
    ASSERT_TRUE(LoadTga(BuildTga(layout), &back));
    ASSERT_EQ(back.format, GR_FORMAT_P8);
    for (unsigned i = 0; i < 250; ++i)
        ASSERT_EQ(back.palette[i], 0xFF000000u) << i;
    EXPECT_EQ(back.palette[250], 0xFFFF0000u);
    EXPECT_EQ(back.palette[251], 0x0000FF00u);
    EXPECT_EQ(back.palette[255], 0xFF0000FFu);
    EXPECT_EQ(back.bits[0][0], 250);
}

TEST_F(ImgTga, OrientationAndTruncatedRunsFollowTheHeader) {
    struct Case {
        const char* what;
        uint8_t imageType, descriptor;
        std::vector<uint8_t> body;
        std::vector<uint8_t> pixels; // the 2x2 "L 8" image, top row first
    } cases[] = {
        {"bottom-up", 3, 0, {1, 2, 3, 4}, {3, 4, 1, 2}},
        {"top-down", 3, 0x20, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"right to left", 3, 0x10, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"runs across rows", 11, 0x20, {0x82, 7, 0x00, 9}, {7, 7, 7, 9}},
        {"runs cut off read as zeros", 11, 0x20, {0x81, 5}, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        TgaLayout layout;
        layout.imageType = c.imageType;
        layout.depth = 8;
        layout.width = 2;
        layout.height = 2;
        layout.descriptor = c.descriptor;
        layout.body = c.body;
        Image back;
        ASSERT_TRUE(LoadTga(BuildTga(layout), &back)) << c.what;
        EXPECT_EQ(back.format, GR_FORMAT_L8);
        EXPECT_EQ(0, std::memcmp(back.bits[0], c.pixels.data(), 4)) << c.what;
    }
}

TEST_F(ImgTga, FootersBoundThePixelData) {
    TgaLayout layout;
    layout.imageType = 11;
    layout.depth = 8;
    layout.width = 4;
    layout.height = 1;
    layout.descriptor = 0x20;
    layout.body = {0x81, 6, 0xEE, 0xEE}; // the last two bytes lie in the extension area
    std::vector<uint8_t> file = BuildTga(layout);
    AddFooter(&file, 20, 0, "truevision-xfile.");
    Image back;
    ASSERT_TRUE(LoadTga(file, &back));
    const uint8_t expected[4] = {6, 6, 0, 0}; // past the pixel data packets read as zeros
    EXPECT_EQ(0, std::memcmp(back.bits[0], expected, 4));

    struct Case {
        const char* what;
        uint32_t extension, developer;
    } cases[] = {{"extension before the minimum", 17, 0}, {"developer past the file", 0, 200}};
    for (const Case& c : cases) {
        TgaLayout raw = layout;
        raw.imageType = 3;
        std::vector<uint8_t> bad = BuildTga(raw);
        AddFooter(&bad, c.extension, c.developer);
        unsigned format, levels;
        Coord2u dims;
        EXPECT_EQ(ImgTgaProbe(bad.data(), uint32_t(bad.size()), &format, &dims, &levels), 0u)
            << c.what;
    }
}

TEST_F(ImgTga, ProbeRefusesHeadersItCannotRead) {
    TgaLayout base;
    base.width = 2;
    base.height = 1;
    base.body.assign(6, 0x10);
    struct Case {
        const char* what;
        unsigned offset;
        uint8_t value;
    } cases[] = {
        {"image type 4", 2, 4},
        {"colour-mapped without a map", 2, 1},
        {"depth 12", 16, 12},
        {"grey of 16 bits", 2, 3},
        {"alpha bits above 1 at 24", 17, 2},
        {"map without length", 1, 1},
        {"zero width", 12, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = BuildTga(base);
        bad[c.offset] = c.value;
        if (c.offset == 2 && c.value == 3)
            bad[16] = 16;
        unsigned format, levels;
        Coord2u dims;
        EXPECT_EQ(ImgTgaProbe(bad.data(), uint32_t(bad.size()), &format, &dims, &levels), 0u)
            << c.what;
    }
    std::vector<uint8_t> shortFile = BuildTga(base);
    shortFile.pop_back();
    unsigned format, levels;
    Coord2u dims;
    EXPECT_EQ(ImgTgaProbe(shortFile.data(), uint32_t(shortFile.size()), &format, &dims, &levels),
              0u);
    // A map running past entry 255.
    TgaLayout map;
    map.mapType = 1;
    map.imageType = 1;
    map.depth = 8;
    map.mapFirst = 250;
    map.mapLength = 7;
    map.mapEntryBits = 24;
    map.body.assign(22, 0);
    const std::vector<uint8_t> file = BuildTga(map);
    EXPECT_EQ(ImgTgaProbe(file.data(), uint32_t(file.size()), &format, &dims, &levels), 0u);
}

TEST_F(ImgTga, PalettedHeaderHasItsLayout) {
    Image image;
    image.Alloc(GR_FORMAT_P8, {3, 2}, 1);
    image.Fill(2);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgTgaWrite(image.bits, image.palette, GR_FORMAT_P8, image.dims, 1, &file), 1u);
    const uint8_t header[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 8};
    EXPECT_EQ(0, std::memcmp(file.Ptr(), header, 18));
    // A 24-bit map of blue, green, red, then the rows from the last one up.
    EXPECT_EQ(file[18 + 3 * 5], uint8_t(image.palette[5]));
    EXPECT_EQ(file[18 + 3 * 5 + 2], uint8_t(image.palette[5] >> 16));
    ASSERT_EQ(file.Count(), 18u + 768 + 6 + 26);
    EXPECT_EQ(0, std::memcmp(file.Ptr() + 18 + 768, image.bits[0] + 3, 3));
    EXPECT_EQ(0, std::memcmp(file.Ptr() + 18 + 768 + 3, image.bits[0], 3));
}

TEST_F(ImgTga, ReadingAChainIsAFatalMistake) {
    Image image;
    image.Alloc(GR_FORMAT_L8, {2, 2}, 1);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgTgaWrite(image.bits, nullptr, GR_FORMAT_L8, image.dims, 1, &file), 1u);
    EXPECT_EXIT(ImgTgaRead(file.Ptr(), file.Count(), GR_FORMAT_L8, {2, 2}, 2, image.bits, nullptr),
                ::testing::ExitedWithCode(1), "levels == 1");
}
