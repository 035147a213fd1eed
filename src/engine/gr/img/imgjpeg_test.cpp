#include "engine/gr/img/imgfile.h"

#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"
#include "platform/image/osjpeg.h"

#include <gtest/gtest.h>

#include <vector>

using imgfiletest::Image;

TEST(ImgJpeg, WritesOnlyOneXrgbLevel) {
    ImgStartup();
    Image image;
    image.Alloc(GR_FORMAT_XRGB8888, {16, 8}, 0);
    image.Fill(1);
    TArray<uint8_t> file;
    file.Add(0x77); // a writer appends
    ASSERT_EQ(ImgJpegWrite(image.bits, nullptr, GR_FORMAT_XRGB8888, image.dims, 1, &file), 1u);
    ASSERT_GT(file.Count(), 5u);
    EXPECT_EQ(file[0], 0x77);
    EXPECT_EQ(file[1], 0xFF);
    EXPECT_EQ(file[2], 0xD8);
    EXPECT_EQ(file[file.Count() - 2], 0xFF);
    EXPECT_EQ(file[file.Count() - 1], 0xD9);
    // Quality 95 scales the first luminance quantiser from 16 to 2.
    bool found = false;
    for (unsigned i = 1; i + 5 < file.Count() && !found; ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDB) {
            EXPECT_EQ(file[i + 5], 2);
            found = true;
        }
    }
    EXPECT_TRUE(found);

    struct Case {
        const char* what;
        unsigned format;
        Coord2u dims;
        unsigned levels;
    } cases[] = {
        {"ARGB 8888 is converted by the caller", GR_FORMAT_ARGB8888, {16, 8}, 1},
        {"a chain", GR_FORMAT_XRGB8888, {16, 8}, 2},
        {"no pixels", GR_FORMAT_XRGB8888, {0, 0}, 1},
        {"no rows", GR_FORMAT_XRGB8888, {16, 0}, 1},
    };
    for (const Case& c : cases) {
        TArray<uint8_t> refused;
        EXPECT_EQ(ImgJpegWrite(image.bits, nullptr, c.format, c.dims, c.levels, &refused), 0u)
            << c.what;
        EXPECT_EQ(refused.Count(), 0u) << c.what;
    }
}

// A picture whose file spans many encoder pieces arrives whole and in order behind the bytes
// already in the array: the same bytes as the encoder's own output.
TEST(ImgJpeg, ManyPiecesAppendToTheSameBytesAsTheEncoderWrites) {
    ImgStartup();
    Image image;
    const Coord2u dims{300, 200};
    image.Alloc(GR_FORMAT_XRGB8888, dims, 0);
    std::vector<uint8_t> rgb;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(image.bits[0]);
    uint32_t x = 1;
    for (unsigned i = 0; i < dims.x * dims.y; ++i) {
        x = x * 1664525u + 1013904223u;
        pixels[i] = x >> 8;
        rgb.insert(rgb.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8)});
    }
    std::vector<uint8_t> expected{0x77};
    ASSERT_TRUE(OsJpegEncodeRgb(
        rgb.data(), dims.x, dims.y, size_t(dims.x) * 3, IMG_JPEG_QUALITY,
        [](void* context, const uint8_t* data, size_t bytes) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), data, data + bytes);
        },
        &expected));
    ASSERT_GT(expected.size(), 10u * 4096) << "the picture must span many pieces";
    TArray<uint8_t> file;
    file.Add(0x77);
    ASSERT_EQ(ImgJpegWrite(image.bits, nullptr, GR_FORMAT_XRGB8888, dims, 1, &file), 1u);
    EXPECT_TRUE(std::vector<uint8_t>(file.begin(), file.end()) == expected)
        << "the written file differs from the encoder's bytes";
}
