#include "engine/gr/fnt/fntconv.h"

#include "base/rtl/logtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FontConvertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FontConverterRegisterAll(); }
    void SetUp() override {
        m_log = LogQueueOpen(0);
        // Normal entries are the coverage; blended ramp b is marked (b + 1) << 8.
        for (uint32_t j = 0; j < 256; ++j) {
            m_ramp[j] = j;
            for (uint32_t b = 0; b < 16; ++b)
                m_ramp[FONT_RAMP_BLENDED_BLACK + 256 * b + j] = (b + 1) << 8 | j;
        }
    }
    void TearDown() override { LogQueueClose(m_log); }
    std::vector<std::string> Logged() { return LogTestDrain(m_log); }

    LogQueue* m_log = nullptr;
    uint32_t m_ramp[FONT_RAMP_ENTRIES];
};

// 3x3 coverage: a bright pixel with fainter ones below and right.
const uint8_t COVERAGE[9] = {0, 0, 0, 0, 200, 100, 0, 50, 255};

TEST_F(FontConvertTest, EachConverterReadsItsNeighbours) {
    struct Case {
        uint32_t effects;
        uint32_t out[9];
    } cases[] = {
        {0x0, {0, 0, 0, 0, 200, 100, 0, 50, 255}},
        {0x1, {0, 0, 0, 0, 200, 200, 0, 50, 255}}, // a brighter left neighbour wins
        {0x4, {255, 255, 255, 255, 55, 155, 255, 205, 0}},
        // 3x3 sums: 200 / 300 / 300, 250 / 605 / 605, 250 / 605 / 605.
        {0x8, {0x700, 0xA00, 0xA00, 0x800, 0x10C8, 0x1064, 0x800, 0x1032, 0x10FF}},
        // Upper-left neighbour: only (2, 2) has one (200 -> ramp 12).
        {0x10, {0, 0, 0, 0, 200, 100, 0, 50, 0xDFF}},
        // Lower-right neighbour: 200, 100, - / 50, 255, - / -, -, -.
        {0x20, {0xD00, 0x700, 0, 0x400, 0x10C8, 100, 0, 50, 255}},
        // Every 5x5 window holds the whole glyph: 605 / 12 = 50 -> ramp 3.
        {0x40, {0x400, 0x400, 0x400, 0x400, 0x4C8, 0x464, 0x400, 0x432, 0x4FF}},
    };
    for (const Case& c : cases) {
        const FontConverter* conv = FontConverterFind(2, c.effects);
        ASSERT_TRUE(conv) << "effects 0x" << std::hex << c.effects;
        uint16_t out[9];
        conv->Convert(reinterpret_cast<uint8_t*>(out), 3, COVERAGE, {3, 3}, m_ramp);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(out[i], c.out[i]) << "effects 0x" << std::hex << c.effects << " pixel " << i;
    }
}

// The plain converters write each pixel's ramp entry, its low bytes first, row after row at
// the pitch, and nothing between the rows: the same as looking each pixel up one by one.
TEST_F(FontConvertTest, PlainConvertersWriteEachPixelsRampEntry) {
    uint32_t ramp[FONT_RAMP_ENTRIES] = {};
    for (uint32_t j = 0; j < 256; ++j)
        ramp[j] = 0xA0B0C000u ^ (j * 0x01030507u);
    std::vector<uint8_t> coverage(5 * 3);
    for (size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = uint8_t(i * 37 + 11);
    constexpr uint32_t PITCH = 7;
    for (uint32_t bytesPerPixel : {1u, 2u, 4u}) {
        SCOPED_TRACE(bytesPerPixel);
        const FontConverter* conv = FontConverterFind(bytesPerPixel, 0);
        ASSERT_TRUE(conv);
        std::vector<uint8_t> dest(PITCH * 4 * bytesPerPixel, 0xEE);
        conv->Convert(dest.data(), PITCH, coverage.data(), {5, 3}, ramp);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < PITCH; ++x) {
                const bool inside = x < 5 && y < 3;
                const uint32_t entry = inside ? ramp[coverage[y * 5 + x]] : 0;
                for (uint32_t b = 0; b < bytesPerPixel; ++b)
                    EXPECT_EQ(dest[(y * PITCH + x) * bytesPerPixel + b],
                              inside ? uint8_t(entry >> (8 * b)) : 0xEE)
                        << x << ", " << y << " byte " << b;
            }
        }
    }
}

TEST_F(FontConvertTest, ConvertPlacesPixelsAndFallsBackToPlain) {
    const uint8_t* levels[1] = {COVERAGE};
    struct Case {
        uint32_t effects, bytesPerPixel;
        bool fallback;
    } cases[] = {{0x18, 2, true}, {0x2 | 0x80 | 0x100, 2, false}, {0x4, 1, false}, {0x1, 4, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dest(8 * 5 * c.bytesPerPixel, 0xEE);
        uint8_t* destLevels[1] = {dest.data()};
        FontConvert(destLevels, {2, 1}, 8, levels, {3, 3}, 1, c.effects, m_ramp, c.bytesPerPixel);
        const std::vector<std::string> lines = Logged();
        if (c.fallback) {
            char expected[80];
            snprintf(expected, sizeof(expected),
                     "FontConvert(): No converter available for effects 0x%x",
                     c.effects & FONT_EFFECT_MASK);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], expected);
        } else {
            EXPECT_TRUE(lines.empty()) << "effects 0x" << std::hex << c.effects;
        }
        const bool invert = c.effects == 0x4;
        for (uint32_t y = 0; y < 5; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const uint8_t* p = &dest[(y * 8 + x) * c.bytesPerPixel];
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
                const uint32_t cov = inside ? COVERAGE[(y - 1) * 3 + x - 2] : 0;
                EXPECT_EQ(p[0], inside ? (invert ? 255 - cov : cov) : 0xEE) << x << ", " << y;
                for (uint32_t b = 1; b < c.bytesPerPixel; ++b)
                    EXPECT_EQ(p[b], inside ? 0 : 0xEE) << x << ", " << y;
            }
        }
    }
}

TEST(FontRamp, WorkedValues) {
    struct Entry {
        uint32_t index, value;
    };
    struct Case {
        uint32_t format, color;
        uint8_t levels[4];
        std::vector<Entry> entries;
    } cases[] = {
        // Levels 0, 255, 255, 255: the colour as it is, alpha rising with the coverage.
        {GR_FORMAT_ARGB8888,
         0xFF336699,
         {0, 255, 255, 255},
         {{0, 0x00336699},
          {1, 0x01336699},
          {254, 0xFE336699},
          {255, 0xFF336699},
          {FONT_RAMP_BLENDED_BLACK + 0 * 256 + 77, 0x4D336699},
          // Halo 128 under coverage 64: O = 255 - 127 * 191 / 255 = 160.
          {FONT_RAMP_BLENDED_BLACK + 8 * 256 + 64, 0xA014283D}}},
        // Dark (85, 42, 21), colour (128, 64, 32), bright (234, 149, 96) as red, green, blue.
        {GR_FORMAT_ARGB8888,
         0xC0804020,
         {16, 128, 192, 240},
         {{16, 0x00552A15},
          {72, 0x60552A15},
          {160, 0xC06A351A},
          {216, 0xC0B56A40},
          {250, 0xC0EA9560}}},
        {GR_FORMAT_ARGB4444, 0xC0804020, {16, 128, 192, 240}, {{250, 0xBE96}}},
    };
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    for (const Case& c : cases) {
        FontBuildRamp(ramp.data(), c.format, c.color, c.levels);
        for (const Entry& e : c.entries)
            EXPECT_EQ(ramp[e.index], e.value)
                << std::hex << "colour 0x" << c.color << " entry 0x" << e.index;
        for (uint32_t j = 0; j < 256; ++j)
            ASSERT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + j], ramp[j])
                << "blended ramp 0 is the normal one";
    }
}

} // namespace
