#include "engine/gr/img/imgfile.h"

#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

using imgfiletest::Image;

TEST(ImgRaw, WritesLevelZeroBytesExactly) {
    ImgStartup();
    struct Case {
        unsigned format;
        Coord2u dims;
        unsigned levels;
        uint32_t result, bytes;
    } cases[] = {
        {GR_FORMAT_RGB565, {2, 2}, 1, 1, 8},   {GR_FORMAT_RGB888, {3, 1}, 1, 1, 9},
        {GR_FORMAT_DXT1, {4, 4}, 1, 1, 8},     {GR_FORMAT_P8, {2, 2}, 1, 0, 0},
        {GR_FORMAT_ARGB8888, {2, 2}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        Image image;
        image.Alloc(c.format, c.dims, c.levels);
        image.Fill(c.format);
        TArray<uint8_t> file;
        file.SetCount(100);
        ASSERT_EQ(ImgRawWrite(image.bits, image.palette, c.format, c.dims, c.levels, &file),
                  c.result)
            << c.format;
        if (!c.result)
            continue;
        ASSERT_EQ(file.Count(), c.bytes) << c.format;
        EXPECT_EQ(0, std::memcmp(file.Ptr(), image.bits[0], c.bytes));
    }
}
