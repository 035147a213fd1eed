#include "platform/gdi/gdibitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr GdiColor RED = GdiRgb(255, 0, 0);
constexpr GdiColor BLUE = GdiRgb(0, 0, 255);

std::string TempPath(const char* name) {
    const char* dir = getenv("HV_TEST_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool Same(GdiColor a, GdiColor b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class GdiBitmapTest : public ::testing::Test {
protected:
    void TearDown() override { GdiBitmapFree(&m_bitmap); }
    GdiBitmap m_bitmap;
};

} // namespace

TEST_F(GdiBitmapTest, RowsArePaddedToFourBytes) {
    struct Case {
        int32_t width;
        int32_t height;
        bool ok;
        int32_t stride;
    };
    const Case cases[] = {
        {4, 2, true, 12}, {5, 1, true, 16},  {1, 1, true, 4},
        {0, 4, false, 0}, {4, -1, false, 0}, {GDI_MAX_SIDE + 1, 1, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GdiBitmapCreate(&m_bitmap, c.width, c.height), c.ok) << c.width;
        EXPECT_EQ(m_bitmap.stride, c.stride) << c.width;
        EXPECT_EQ(m_bitmap.pixels != nullptr, c.ok);
    }
}

TEST_F(GdiBitmapTest, DrawingStaysInsideTheClip) {
    ASSERT_TRUE(GdiBitmapCreate(&m_bitmap, 8, 6));
    OsRect clip = {2, 1, 6, 5};
    GdiBitmapSetClip(&m_bitmap, &clip);
    GdiFillRect(&m_bitmap, {-100, -100, 100, 100}, RED);
    GdiDrawLine(&m_bitmap, -5, 3, 50, 3, BLUE);
    GdiBitmapSetClip(&m_bitmap, nullptr);
    GdiFrameRect(&m_bitmap, {0, 0, 8, 6}, BLUE, 1);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            GdiColor c = GdiGetPixel(m_bitmap, x, y);
            bool frame = x == 0 || y == 0 || x == 7 || y == 5;
            bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
            GdiColor want = frame ? BLUE : (inside ? (y == 3 ? BLUE : RED) : GdiRgb(0, 0, 0));
            EXPECT_TRUE(Same(c, want)) << x << "," << y;
        }
    }
    // Outside the bitmap reads as black and writes nowhere.
    GdiSetPixel(&m_bitmap, 8, 0, RED);
    EXPECT_TRUE(Same(GdiGetPixel(m_bitmap, 8, 0), GdiRgb(0, 0, 0)));
}

TEST_F(GdiBitmapTest, MaskAndBlitCopyTheSetPixels) {
    ASSERT_TRUE(GdiBitmapCreate(&m_bitmap, 6, 4));
    const uint8_t mask[] = {0xA0, 0x40}; // rows "1.1" and ".1."
    GdiDrawMask(&m_bitmap, 0, 0, mask, 3, 2, 1, 2, RED);
    EXPECT_TRUE(Same(GdiGetPixel(m_bitmap, 0, 0), RED));
    EXPECT_TRUE(Same(GdiGetPixel(m_bitmap, 1, 1), RED)); // scaled by 2
    EXPECT_TRUE(Same(GdiGetPixel(m_bitmap, 2, 0), GdiRgb(0, 0, 0)));
    EXPECT_TRUE(Same(GdiGetPixel(m_bitmap, 2, 2), RED));
    GdiBitmap copy;
    ASSERT_TRUE(GdiBitmapCreate(&copy, 6, 4));
    GdiBlit(&copy, 3, 0, m_bitmap, {0, 0, 4, 4}); // the right part falls outside
    EXPECT_TRUE(Same(GdiGetPixel(copy, 3, 0), RED));
    EXPECT_TRUE(Same(GdiGetPixel(copy, 5, 2), RED));
    EXPECT_TRUE(Same(GdiGetPixel(copy, 0, 0), GdiRgb(0, 0, 0)));
    GdiBitmapFree(&copy);
}

TEST_F(GdiBitmapTest, WritesPpmAsRedGreenBlueRows) {
    ASSERT_TRUE(GdiBitmapCreate(&m_bitmap, 2, 1));
    GdiSetPixel(&m_bitmap, 0, 0, GdiRgb(1, 2, 3));
    GdiSetPixel(&m_bitmap, 1, 0, GdiRgb(250, 251, 252));
    std::string path = TempPath("gdibitmap.ppm");
    ASSERT_TRUE(GdiBitmapWritePpm(m_bitmap, path.c_str()));
    std::string header = "P6\n2 1\n255\n";
    std::vector<uint8_t> expected(header.begin(), header.end());
    for (uint8_t b : {1, 2, 3, 250, 251, 252})
        expected.push_back(b);
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_FALSE(GdiBitmapWritePpm(m_bitmap, "/nonexistent-folder/x.ppm"));
}

TEST_F(GdiBitmapTest, PngRoundTripsAndRefusesOtherFiles) {
    ASSERT_TRUE(GdiBitmapCreate(&m_bitmap, 5, 3));
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x)
            GdiSetPixel(&m_bitmap, x, y, GdiRgb(uint8_t(x * 50), uint8_t(y * 80), 7));
    }
    std::string path = TempPath("gdibitmap.png");
    ASSERT_TRUE(GdiBitmapWritePng(m_bitmap, path.c_str()));
    GdiBitmap back;
    ASSERT_TRUE(GdiBitmapReadPng(&back, path.c_str()));
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(GdiBitmapHash(back), GdiBitmapHash(m_bitmap));
    GdiBitmapFree(&back);

    std::string junk = TempPath("gdibitmap-junk.png");
    FILE* file = fopen(junk.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("\x89PNG\r\n\x1a\nnot really", file);
    fclose(file);
    EXPECT_FALSE(GdiBitmapReadPng(&back, junk.c_str()));
    EXPECT_EQ(back.pixels, nullptr);
}
