#include <gtest/gtest.h>

#include <string>

#include "engine/gr/img/imgapi.h"

namespace {

std::u16string Name(unsigned format) {
    return ImgFmtGetName(format);
}

} // namespace

TEST(ImgFmt, TableOfFormats) {
    struct Row {
        const char16_t* name;
        unsigned bitCount, alphaBits;
        uint32_t flags;
        uint32_t masks[4];
    };
    const Row rows[GR_FORMATS] = {
        {u"ARGB 8888", 32, 8, 0x0B2, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
        {u"XRGB 8888", 32, 8, 0x012, {0xFF, 0xFF00, 0xFF0000, 0}},
        {u"ARGB 4444", 16, 4, 0x0B2, {0xF, 0xF0, 0xF00, 0xF000}},
        {u"ARGB 1555", 16, 1, 0x072, {0x1F, 0x3E0, 0x7C00, 0x8000}},
        {u"RGB 888", 24, 0, 0x012, {0xFF, 0xFF00, 0xFF0000, 0}},
        {u"RGB 565", 16, 0, 0x012, {0x1F, 0x7E0, 0xF800, 0}},
        {u"RGB 555", 16, 0, 0x012, {0x1F, 0x3E0, 0x7C00, 0}},
        {u"R 32F", 32, 0, 0x100, {0, 0, 0, 0}},
        {u"AL 88", 16, 8, 0x1A4, {0, 0, 0xFF, 0xFF00}},
        {u"AL 44", 8, 4, 0x1A4, {0, 0, 0xF, 0xF0}},
        {u"AL 8", 8, 8, 0x1A4, {0, 0, 0xFF, 0xFF}},
        {u"L 8", 8, 0, 0x104, {0, 0, 0xFF, 0}},
        {u"A 8", 8, 8, 0x0A2, {0, 0, 0, 0xFF}},
        {u"P 8", 8, 1, 0x078, {0, 0, 0, 0}},
        {u"VU 88", 16, 0, 0x400, {0, 0xFF00, 0xFF, 0}},
        {u"DXT1", 4, 1, 0x071, {0, 0, 0, 0}},
        {u"DXT2", 8, 4, 0x0B1, {0, 0, 0, 0}},
        {u"DXT3", 8, 4, 0x0B1, {0, 0, 0, 0}},
        {u"DXT4", 8, 4, 0x0B1, {0, 0, 0, 0}},
        {u"DXT5", 8, 4, 0x0B1, {0, 0, 0, 0}},
        {u"DXTA", 4, 4, 0x0A1, {0, 0, 0, 0}},
        {u"DXTL", 8, 0, 0x011, {0, 0, 0, 0}},
        {u"DXTN", 8, 0, 0x201, {0, 0, 0, 0}},
    };
    for (unsigned f = 0; f < GR_FORMATS; ++f) {
        const Row& row = rows[f];
        EXPECT_EQ(Name(f), std::u16string(row.name)) << "format " << f;
        EXPECT_EQ(ImgFmtGetBitCount(f), row.bitCount) << "format " << f;
        EXPECT_EQ(ImgFmtGetBitsPerPixel(f), row.bitCount) << "format " << f;
        EXPECT_EQ(ImgFmtGetAlphaBits(f), row.alphaBits) << "format " << f;
        EXPECT_EQ(ImgFmtClassify(f), row.flags) << "format " << f;
        uint32_t masks[4];
        ImgFmtGetMasks(f, masks);
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_EQ(masks[c], row.masks[c]) << "format " << f << " channel " << c;

        Coord2u block = ImgFmtGetBlockSize(f);
        Coord2u dims;
        ImgFmtGetBlockDims(&dims, f);
        unsigned side = f >= GR_FORMAT_DXT1 ? 4 : 1;
        EXPECT_EQ(block.x, side) << "format " << f;
        EXPECT_EQ(block.y, side) << "format " << f;
        EXPECT_EQ(dims.x, side) << "format " << f;
        EXPECT_EQ(dims.y, side) << "format " << f;
    }
}

TEST(ImgFmt, FormatFromMasks) {
    struct Case {
        uint32_t masks[4];
        bool luminance;
        unsigned expect;
    };
    const Case cases[] = {
        {{0xFF, 0xFF00, 0xFF0000, 0}, false, GR_FORMAT_XRGB8888},
        {{0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, GR_FORMAT_ARGB8888},
        {{0x1F, 0x7E0, 0xF800, 0}, false, GR_FORMAT_RGB565},
        {{0x1F, 0x3E0, 0x7C00, 0x8000}, false, GR_FORMAT_ARGB1555},
        {{0, 0, 0, 0xFF}, false, GR_FORMAT_A8},
        {{0, 0, 0xFF, 0}, true, GR_FORMAT_L8},
        {{0, 0, 0xFF, 0xFF00}, true, GR_FORMAT_AL88},
        {{0, 0, 0xFF, 0xFF}, true, GR_FORMAT_AL8},
        {{0, 0, 0xFF, 0}, false, GR_FORMATS},         // luminance masks asked as colour
        {{0x1F, 0x7E0, 0xF800, 0}, true, GR_FORMATS}, // colour masks asked as luminance
        {{0, 0xFF00, 0xFF, 0}, false, GR_FORMATS},    // "VU 88" is neither
        {{0, 0xFF00, 0xFF, 0}, true, GR_FORMATS},
        {{0, 0, 0, 0}, false, GR_FORMATS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImgFmtFromMasks(c.masks, c.luminance), c.expect)
            << std::hex << c.masks[0] << " " << c.masks[1] << " " << c.masks[2] << " " << c.masks[3]
            << " luminance " << c.luminance;
}

TEST(ImgFmt, ConvertsPackedPixels) {
    struct Case {
        unsigned dest, source;
        uint32_t value, expect;
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0xF800, 0xFFFF0000},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0x00302010, 0x20},
        {GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x40, 0xFF404040},
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x80, 0x80808080},
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL44, 0x5A, 0x55AAAAAA},
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0xF0A5, 0xFF00AA55},
        {GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x40, 0x40FFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x801F, 0xFF0000FF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x7C00, 0x00FF0000},
        {GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0x80102030, 0x8020},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF040404, 0x0821},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF030303,
         0x0020}, // 3 narrows to 0 in 5 bits, 1 in 6
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x8000},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x08070809, 0x1011}, // 7 narrows to 0, 8 to 1
        {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x12345678, 0x00345678},
        {GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, 0x00ABCDEF, 0x00ABCDEF},
        {GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x9A000000, 0x9A},
        {GR_FORMAT_AL8, GR_FORMAT_L8, 0x33, 0x33},
        {GR_FORMAT_L8, GR_FORMAT_AL88, 0x1177, 0x77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImgFmtConvertColor(c.dest, c.source, c.value), c.expect)
            << "from " << c.source << " to " << c.dest << " value " << std::hex << c.value;
        EXPECT_EQ(ImgFmtConvertPixel(c.dest, c.source, c.value), c.expect);
    }
}

TEST(ImgFmtDeathTest, RejectsFormatsOutsideTheTable) {
    uint32_t masks[4];
    EXPECT_EXIT(ImgFmtClassify(GR_FORMATS), ::testing::ExitedWithCode(1), "format < GR_FORMATS");
    EXPECT_EXIT(ImgFmtGetMasks(99, masks), ::testing::ExitedWithCode(1), "format < GR_FORMATS");
    EXPECT_EXIT(ImgFmtGetName(GR_FORMATS), ::testing::ExitedWithCode(1), "format < GR_FORMATS");
    EXPECT_EXIT(ImgFmtConvertColor(GR_FORMATS, 0, 0), ::testing::ExitedWithCode(1),
                "destFormat < GR_FORMATS");
    EXPECT_EXIT(
        ImgFmtConvertColor(GR_FORMAT_R32F, 0, 0), ::testing::ExitedWithCode(1),
        "s_flags\\[destFormat\\] & \\(IMG_FMT_PACKED_COLOR \\| IMG_FMT_PACKED_LUMINANCE\\)");
    EXPECT_EXIT(ImgFmtConvertColor(0, GR_FORMAT_DXT1, 0), ::testing::ExitedWithCode(1),
                "s_flags\\[sourceFormat\\] & \\(IMG_FMT_PACKED_COLOR");
}
