#include "engine/gr/fnt/fntrle.h"

#include "fontgenwrite.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Pack(std::initializer_list<uint32_t> nibbles) {
    FontNibbleWriter w;
    for (uint32_t n : nibbles)
        w.Nibble(n);
    return w.Bytes();
}

std::vector<uint32_t> Decode(CFontRle* rle) {
    std::vector<uint32_t> pixels;
    while (rle->Remaining())
        pixels.push_back(rle->Next());
    return pixels;
}

TEST(FontRle, RecordsWrittenAsNibblesDecodeExactly) {
    // top 2, width 2, height 1, kind 1; a table pixel (v 5) then a run of 255 of length 1.
    const std::vector<uint8_t> graded = Pack({2, 1, 0, 1, 5, 15, 0});
    ASSERT_EQ(graded, (std::vector<uint8_t>{0x12, 0x10, 0xF5, 0x00}));
    CFontRle rle;
    ASSERT_TRUE(rle.Start(graded.data(), uint32_t(graded.size())));
    EXPECT_EQ(rle.m_top, 2u);
    EXPECT_EQ(rle.m_width, 2u);
    EXPECT_EQ(rle.m_height, 1u);
    EXPECT_EQ(rle.m_rleType, 1u);
    EXPECT_EQ(Decode(&rle), (std::vector<uint32_t>{165, 255}));
    EXPECT_EQ(rle.Next(), 0u) << "past the last pixel";
    EXPECT_EQ(rle.End(), 4u) << "a half-used byte counts";

    // Width 63 (number nibbles 14, 7), kind 0: 0 for 15,0 (16) then 255 for 15,15,15,1 (47).
    const std::vector<uint8_t> runs = Pack({0, 14, 7, 0, 0, 15, 0, 15, 15, 15, 1});
    ASSERT_TRUE(rle.Start(runs.data(), uint32_t(runs.size())));
    EXPECT_EQ(rle.m_width, 63u);
    uint32_t value, count;
    rle.NextSpan(&value, &count);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(count, 16u);
    rle.NextSpan(&value, &count);
    EXPECT_EQ(value, 255u);
    EXPECT_EQ(count, 47u);
    EXPECT_EQ(rle.Remaining(), 0u);
    EXPECT_EQ(rle.End(), 6u);
}

TEST(FontRle, WriterAndDecoderAgree) {
    std::mt19937 random(7);
    for (int glyph = 0; glyph < 50; ++glyph) {
        const uint32_t width = 1 + random() % 20, height = 1 + random() % 24;
        std::vector<uint8_t> coverage(width * height);
        for (uint8_t& c : coverage) {
            const uint32_t roll = random() % 8;
            c = roll < 3 ? 0 : roll < 6 ? 255 : FontGenQuantise(uint8_t(random()));
        }
        if (glyph % 5 == 0) // binary glyphs meet kinds 0 and 15
            for (uint8_t& c : coverage)
                c = c < 128 ? 0 : 255;
        std::vector<uint8_t> data;
        const uint32_t kind =
            FontGenWriteShortest(&data, glyph % 9, width, height, coverage.data());
        CFontRle rle;
        ASSERT_TRUE(rle.Start(data.data(), uint32_t(data.size())));
        EXPECT_EQ(rle.m_rleType, kind);
        EXPECT_EQ(rle.m_top, uint32_t(glyph % 9));
        const std::vector<uint32_t> pixels = Decode(&rle);
        EXPECT_EQ(pixels, std::vector<uint32_t>(coverage.begin(), coverage.end()))
            << "glyph " << glyph;
        EXPECT_EQ(rle.End(), data.size());
        EXPECT_FALSE(rle.Overrun());
    }
}

TEST(FontRle, HostileRecordsStayInsideTheirData) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool started, overrun, badKind;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"header cut short", Pack({2, 9}), false, true, false, {}},
        {"spans cut short", Pack({0, 3, 0, 1, 4}), true, true, false, {151, 0, 0, 0}},
        {"unknown kind read as graded",
         Pack({0, 1, 0, 7, 2, 15, 0}),
         true,
         false,
         true,
         {121, 255}},
        {"run longer than the glyph", Pack({0, 1, 0, 15, 15, 0}), true, false, false, {255, 255}},
        {"endless run of 15s", Pack({0, 2, 0, 0, 15, 15, 15, 15}), true, true, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CFontRle rle;
        EXPECT_EQ(rle.Start(c.data.data(), uint32_t(c.data.size())), c.started) << c.what;
        EXPECT_EQ(Decode(&rle), c.pixels) << c.what;
        EXPECT_EQ(rle.Overrun(), c.overrun) << c.what;
        EXPECT_EQ(rle.BadKind(), c.badKind) << c.what;
        EXPECT_LE(rle.End(), c.data.size()) << c.what;
    }
}

TEST(FontRle, HistogramCountsWholeRecordsOnly) {
    std::vector<uint8_t> data;
    const uint8_t first[4] = {0, 255, 255, 165};
    const uint8_t second[3] = {255, 0, 0};
    FontGenWriteShortest(&data, 0, 2, 2, first);
    FontGenWriteShortest(&data, 1, 3, 1, second);
    const uint32_t whole = uint32_t(data.size());
    const std::vector<uint8_t> cut = Pack({0, 15, 15, 1, 0}); // 128x2 pixels, the data ends
    data.insert(data.end(), cut.begin(), cut.end());
    uint32_t histogram[256] = {};
    EXPECT_EQ(FontHistogram(data.data(), uint32_t(data.size()), histogram), whole);
    EXPECT_EQ(histogram[0], 3u);
    EXPECT_EQ(histogram[255], 3u);
    EXPECT_EQ(histogram[165], 1u);
}

} // namespace
