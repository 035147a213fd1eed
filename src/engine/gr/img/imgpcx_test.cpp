#include "engine/gr/img/imgfile.h"

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

#include <vector>

using imgfiletest::Image;

class ImgPcx : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
};

TEST_F(ImgPcx, HeaderAndRunsHaveTheirLayout) {
    // One grey line: 100 equal bytes, then a single 0xC5, then a single 0x20.
    Image image;
    image.Alloc(GR_FORMAT_L8, {102, 1}, 1);
    std::memset(image.bits[0], 0x33, 100);
    image.bits[0][100] = 0xC5;
    image.bits[0][101] = 0x20;
    TArray<uint8_t> file;
    ASSERT_EQ(ImgPcxWrite(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    const uint8_t start[4] = {10, 5, 1, 8};
    EXPECT_EQ(0, std::memcmp(file.Ptr(), start, 4));
    EXPECT_EQ(LoadU16(file.Ptr() + 4), 0);
    EXPECT_EQ(LoadU16(file.Ptr() + 8), 101);
    EXPECT_EQ(LoadU16(file.Ptr() + 10), 0);
    EXPECT_EQ(LoadU16(file.Ptr() + 12), 72);
    EXPECT_EQ(LoadU16(file.Ptr() + 14), 72);
    EXPECT_EQ(file[64], 0);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(LoadU16(file.Ptr() + 66), 102);
    EXPECT_EQ(LoadU16(file.Ptr() + 68), 2);
    const uint8_t line[] = {0xFF, 0x33, 0xE5, 0x33, 0xC1, 0xC5, 0x20};
    EXPECT_EQ(0, std::memcmp(file.Ptr() + 128, line, sizeof(line)));
    // The grey ramp follows the marker 12; the header's 16 colours are entries 240-255.
    ASSERT_EQ(file.Count(), 128 + sizeof(line) + 769);
    const uint8_t* palette = file.Ptr() + 128 + sizeof(line);
    EXPECT_EQ(palette[0], 12);
    EXPECT_EQ(palette[1 + 3 * 200 + 1], 200);
    EXPECT_EQ(file[16], 240);
    EXPECT_EQ(file[16 + 47], 255);
}

TEST_F(ImgPcx, WrittenImagesReadBack) {
    struct Case {
        unsigned format;
        Coord2u dims;
    } cases[] = {{GR_FORMAT_RGB888, {7, 5}}, {GR_FORMAT_L8, {9, 3}}, {GR_FORMAT_P8, {5, 6}}};
    for (const Case& c : cases) {
        Image image;
        image.Alloc(c.format, c.dims, 1);
        image.Fill(c.format);
        // Some runs, some bytes with the two high bits set.
        std::memset(image.bits[0], 0xC7, 6);
        TArray<uint8_t> file;
        ASSERT_EQ(ImgPcxWrite(image.bits, image.palette, c.format, c.dims, 1, &file), 1u);
        Image back;
        ASSERT_TRUE(imgfiletest::Load(ImgPcxProbe, ImgPcxRead, file, &back)) << c.format;
        EXPECT_EQ(back.format, c.format);
        EXPECT_TRUE(back.LevelEquals(image, 0)) << c.format;
        if (c.format == GR_FORMAT_P8) {
            for (unsigned i = 0; i < 256; ++i)
                ASSERT_EQ(back.palette[i], image.palette[i]) << i;
        }
    }
    Image argb;
    argb.Alloc(GR_FORMAT_ARGB8888, {2, 2}, 1);
    TArray<uint8_t> file;
    EXPECT_EQ(ImgPcxWrite(argb.bits, nullptr, GR_FORMAT_ARGB8888, {2, 2}, 1, &file), 0u);
}

TEST_F(ImgPcx, DcxHoldsOnePagePerLevel) {
    Image image;
    image.Alloc(GR_FORMAT_P8, {8, 4}, 3);
    image.Fill(4);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgDcxWrite(image.bits, image.palette, image.format, image.dims, 3, &file), 1u);
    EXPECT_EQ(LoadU32(file.Ptr()), 987654321u);
    const uint32_t page0 = LoadU32(file.Ptr() + 4), page1 = LoadU32(file.Ptr() + 8);
    EXPECT_EQ(page0, 20u);
    EXPECT_GT(LoadU32(file.Ptr() + 12), page1);
    EXPECT_EQ(LoadU32(file.Ptr() + 16), 0u);
    EXPECT_EQ(LoadU16(file.Ptr() + page1 + 8), 3) << "page 1 is 4 pixels wide";
    EXPECT_EQ(LoadU16(file.Ptr() + page1 + 10), 1) << "page 1 is 2 pixels high";
    Image back;
    ASSERT_TRUE(imgfiletest::Load(ImgDcxProbe, ImgDcxRead, file, &back));
    ASSERT_EQ(back.levels, 3u);
    for (unsigned level = 0; level < 3; ++level)
        EXPECT_TRUE(back.LevelEquals(image, level)) << level;
}

TEST_F(ImgPcx, ProbesRefuseWhatTheyCannotReadWhole) {
    Image image;
    image.Alloc(GR_FORMAT_RGB888, {6, 4}, 1);
    image.Fill(5);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgPcxWrite(image.bits, nullptr, image.format, image.dims, 1, &file), 1u);
    struct Case {
        const char* what;
        unsigned offset;
        uint8_t value;
    } cases[] = {
        {"bytes per line padded", 66, 8},
        {"manufacturer", 0, 11},
        {"version 4", 1, 4},
        {"encoding", 2, 0},
        {"4 bits", 3, 4},
        {"reserved", 64, 1},
        {"two planes", 65, 2},
        {"palette type 3", 68, 3},
        {"xmax below xmin", 4, 9},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad(file.Ptr(), file.Ptr() + file.Count());
        bad[c.offset] = c.value;
        unsigned format, levels;
        Coord2u dims;
        EXPECT_EQ(ImgPcxProbe(bad.data(), uint32_t(bad.size()), &format, &dims, &levels), 0u)
            << c.what;
    }
    // A 256-colour file without its palette marker.
    Image paletted;
    paletted.Alloc(GR_FORMAT_P8, {4, 4}, 1);
    paletted.Fill(6);
    TArray<uint8_t> p8;
    ASSERT_EQ(ImgPcxWrite(paletted.bits, paletted.palette, GR_FORMAT_P8, {4, 4}, 1, &p8), 1u);
    p8[p8.Count() - 769] = 13;
    unsigned format, levels;
    Coord2u dims;
    EXPECT_EQ(ImgPcxProbe(p8.Ptr(), p8.Count(), &format, &dims, &levels), 0u);
}

TEST_F(ImgPcx, DcxProbeRefusesPagesThatDoNotFormAChain) {
    Image image;
    image.Alloc(GR_FORMAT_L8, {8, 8}, 2);
    image.Fill(7);
    TArray<uint8_t> file;
    ASSERT_EQ(ImgDcxWrite(image.bits, nullptr, image.format, image.dims, 2, &file), 1u);
    const uint32_t page1 = LoadU32(file.Ptr() + 8);
    struct Case {
        const char* what;
        unsigned offset;
        uint32_t value;
        bool u16;
    } cases[] = {
        {"second page of another format", page1 + 68, 1, true},
        {"second page of the wrong size", page1 + 8, 4, true},
        {"offsets not ascending", 8, LoadU32(file.Ptr() + 4), false},
        {"page inside the offset table", 4, 8, false},
        {"page past the end", 8, file.Count() + 1, false},
        {"magic", 0, 987654320, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad(file.Ptr(), file.Ptr() + file.Count());
        if (c.u16)
            StoreU16(bad.data() + c.offset, uint16_t(c.value));
        else
            StoreU32(bad.data() + c.offset, c.value);
        unsigned format, levels;
        Coord2u dims;
        EXPECT_EQ(ImgDcxProbe(bad.data(), uint32_t(bad.size()), &format, &dims, &levels), 0u)
            << c.what;
    }

    // 1x1 pages can repeat forever in the file; a chain of 1x1 has one level only.
    Image dot;
    dot.Alloc(GR_FORMAT_L8, {1, 1}, 1);
    dot.Fill(8);
    uint8_t* pages[2] = {dot.bits[0], dot.bits[0]};
    TArray<uint8_t> twoDots;
    ASSERT_EQ(ImgDcxWrite(pages, nullptr, GR_FORMAT_L8, {1, 1}, 2, &twoDots), 1u);
    unsigned format, levels;
    Coord2u dims;
    EXPECT_EQ(ImgDcxProbe(twoDots.Ptr(), twoDots.Count(), &format, &dims, &levels), 0u);
}
