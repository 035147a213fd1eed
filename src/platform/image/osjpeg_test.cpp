#include "platform/image/osjpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

void AppendBytes(void* context, const uint8_t* data, size_t bytes) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), data, data + bytes);
}

std::vector<uint8_t> MakeGradient(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x * 255 / (width - 1));
            p[1] = uint8_t(y * 255 / (height - 1));
            p[2] = 128;
        }
    }
    return rgb;
}

// First entry of the first quantisation table: the quality scales it from the standard 16.
int FirstQuantValue(const std::vector<uint8_t>& file) {
    for (size_t i = 2; i + 5 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDB)
            return file[i + 5];
    }
    return -1;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, uint32_t* width, uint32_t* height) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    std::vector<uint8_t> rgb(size_t(*width) * *height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &rgb[size_t(cinfo.output_scanline) * *width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

} // namespace

TEST(OsJpeg, EncodesRowsThatDecodeBackClosely) {
    const uint32_t width = 24, height = 10;
    std::vector<uint8_t> rgb = MakeGradient(width, height);
    std::vector<uint8_t> file;
    ASSERT_TRUE(OsJpegEncodeRgb(rgb.data(), width, height, width * 3, 95, AppendBytes, &file));
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);

    uint32_t decodedWidth = 0, decodedHeight = 0;
    std::vector<uint8_t> decoded = Decode(file, &decodedWidth, &decodedHeight);
    ASSERT_EQ(decodedWidth, width);
    ASSERT_EQ(decodedHeight, height);
    long total = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        total += std::abs(int(rgb[i]) - int(decoded[i]));
    EXPECT_LE(total / long(rgb.size()), 3)
        << "a quality-95 encoding strayed too far from its source";
}

TEST(OsJpeg, QualitySetsTheQuantisation) {
    struct Case {
        int quality;
        int firstQuant; // standard luminance 16 scaled by the quality rule
    } cases[] = {{95, 2}, {50, 16}, {100, 1}};
    std::vector<uint8_t> rgb = MakeGradient(8, 8);
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(OsJpegEncodeRgb(rgb.data(), 8, 8, 24, c.quality, AppendBytes, &file));
        EXPECT_EQ(FirstQuantValue(file), c.firstQuant) << "quality " << c.quality;
    }
}

TEST(OsJpeg, HonoursTheRowStride) {
    // Two rows of one red pixel each, padded to 8 bytes with bytes that must not show.
    uint8_t rgb[16] = {255, 0, 0, 9, 9, 9, 9, 9, 255, 0, 0, 9, 9, 9, 9, 9};
    std::vector<uint8_t> file;
    ASSERT_TRUE(OsJpegEncodeRgb(rgb, 1, 2, 8, 95, AppendBytes, &file));
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> decoded = Decode(file, &width, &height);
    ASSERT_EQ(decoded.size(), 6u);
    EXPECT_GT(decoded[3], 200);
    EXPECT_LT(decoded[4], 40);
}

TEST(OsJpeg, RefusesWhatItCannotEncode) {
    struct Case {
        uint32_t width, height;
        size_t stride;
        int quality;
        bool withSink;
    } cases[] = {
        {0, 4, 12, 95, true},    {4, 0, 12, 95, true},  {65501, 1, 65501 * 3, 95, true},
        {1, 65501, 3, 95, true}, {4, 4, 11, 95, true},  {4, 4, 12, 0, true},
        {4, 4, 12, 101, true},   {4, 4, 12, 95, false},
    };
    static const uint8_t rgb[48] = {};
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        EXPECT_FALSE(OsJpegEncodeRgb(rgb, c.width, c.height, c.stride, c.quality,
                                     c.withSink ? AppendBytes : nullptr, &file))
            << c.width << "x" << c.height << " quality " << c.quality;
        EXPECT_TRUE(file.empty());
    }
}

// XRGB rows, padded past the row, encode to the very bytes of the same picture as RGB; a
// stride that cannot hold a row of four-byte pixels is refused.
TEST(OsJpeg, XrgbRowsEncodeLikeTheirRgb) {
    const uint32_t width = 37, height = 23;
    const size_t stride = width * 4 + 12;
    std::vector<uint8_t> rgb = MakeGradient(width, height);
    std::vector<uint8_t> xrgb(stride * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[2] = uint8_t(x * 7 + y * 3); // blue varies too
            uint8_t* q = &xrgb[y * stride + x * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    }
    std::vector<uint8_t> fromRgb, fromXrgb;
    ASSERT_TRUE(OsJpegEncodeRgb(rgb.data(), width, height, width * 3, 95, AppendBytes, &fromRgb));
    ASSERT_TRUE(OsJpegEncodeXrgb(xrgb.data(), width, height, stride, 95, AppendBytes, &fromXrgb));
    EXPECT_TRUE(fromXrgb == fromRgb) << "XRGB input changed the encoded bytes";

    std::vector<uint8_t> refused;
    EXPECT_FALSE(
        OsJpegEncodeXrgb(xrgb.data(), width, height, width * 4 - 1, 95, AppendBytes, &refused));
    EXPECT_TRUE(refused.empty());
}
