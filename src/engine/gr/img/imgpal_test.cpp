#include <gtest/gtest.h>

#include "engine/gr/img/imgapi.h"

namespace {

uint32_t Widen565(uint32_t c) {
    return 0xFF000000 | EQ_UP(8, 5, c >> 11) << 16 | EQ_UP(8, 6, (c >> 5) & 0x3F) << 8 |
           EQ_UP(8, 5, c & 0x1F);
}

uint32_t SquaredDistance(uint32_t a, uint32_t b) {
    uint32_t d = 0;
    for (int s = 0; s < 24; s += 8) {
        int x = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        d += uint32_t(x * x);
    }
    return d;
}

} // namespace

TEST(ImgPal, ExactEntriesMapToThemselves) {
    // 256 distinct colours that 565 holds exactly, spread over the whole cube.
    uint32_t palette[256];
    uint16_t codes[256];
    for (unsigned i = 0; i < 256; ++i) {
        codes[i] = uint16_t(((i * 7) % 32) << 11 | ((i * 13 + i / 32) % 64) << 5 | (i / 8));
        palette[i] = Widen565(codes[i]);
    }
    for (unsigned i = 0; i < 256; ++i) {
        for (unsigned j = 0; j < i; ++j)
            ASSERT_NE(codes[i], codes[j]) << "fixture colours must differ";
    }
    uint8_t* inverse = ImgPalBuildInverse(palette);
    for (unsigned i = 0; i < 256; ++i)
        EXPECT_EQ(inverse[codes[i]], i) << "entry " << i;
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 0);
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, NearestEntryAndTies) {
    // Sparse palette: black, white, and a twice-listed mid red; the rest clear.
    uint32_t palette[256] = {};
    palette[1] = 0xFF000000;
    palette[2] = 0xFFFFFFFF;
    palette[3] = 0xFF800000;
    palette[9] = 0xFF800000;
    palette[12] = 0x7F00FF00; // translucent green never serves a colour
    uint8_t* inverse = ImgPalBuildInverse(palette);
    struct Case {
        uint16_t color;
        uint8_t expect;
    };
    const Case cases[] = {
        {0x0000, 1}, {0x0841, 1}, {0xFFFF, 2}, {0xF7BE, 2},
        {0x8000, 3}, {0x7800, 3}, {0x8800, 3}, // the duplicate pair maps to its lower index
        {0x07E0, 1}, // pure green: translucent entry skipped, black is nearer than white
        {0x8400, 9}, // olive lies in a cell with no entry: its filler takes the later twin
    };
    for (const Case& c : cases)
        EXPECT_EQ(inverse[c.color], c.expect) << std::hex << c.color;
    for (uint32_t c = 0; c < 65536; ++c) {
        ASSERT_NE(inverse[c], 12) << "translucent entry chosen for " << c;
        // Far colours come from filled empty cells, where a tie goes to the later entry.
        ASSERT_TRUE(inverse[c] == 1 || inverse[c] == 2 || inverse[c] == 3 || inverse[c] == 9)
            << c << " maps to " << int(inverse[c]);
    }
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, CellsHoldTheNearestEntryOfCloseColours) {
    uint32_t palette[256];
    uint32_t seed = 12345;
    for (unsigned i = 0; i < 256; ++i) {
        seed = seed * 1103515245 + 12345;
        palette[i] = 0xFF000000 | (seed >> 8);
    }
    uint8_t* inverse = ImgPalBuildInverse(palette);
    // Cells overlap by half, so an entry within 8 of a colour in every channel is always
    // among its candidates: the map must then find a match at least as near.
    unsigned checked = 0;
    for (uint32_t c = 0; c < 65536; ++c) {
        uint32_t colour = Widen565(c);
        uint32_t best = 0xFFFFFFFF;
        bool close = false;
        for (unsigned i = 0; i < 256; ++i) {
            uint32_t d = SquaredDistance(colour, palette[i]);
            if (d < best) {
                best = d;
                close = true;
                for (int s = 0; s < 24; s += 8) {
                    int x = int((colour >> s) & 0xFF) - int((palette[i] >> s) & 0xFF);
                    close = close && x >= -8 && x <= 8;
                }
            }
        }
        if (!close)
            continue;
        ++checked;
        ASSERT_EQ(SquaredDistance(colour, palette[inverse[c]]), best) << "colour " << c;
    }
    EXPECT_GT(checked, 100u) << "fixture should have colours close to entries";
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, TransparentIndexAndTranslucency) {
    struct Case {
        const char* name;
        int clear[3]; // entries with alpha 0, -1 unused
        int alpha254; // entry with alpha 254, -1 none
        uint8_t transparent;
        int hasAlpha;
    };
    const Case cases[] = {
        {"all opaque", {-1, -1, -1}, -1, 0, 0},
        {"entry 7 clear", {7, -1, -1}, -1, 7, 1},
        {"first of several clear", {200, 9, 31}, -1, 9, 1},
        {"one alpha 254", {-1, -1, -1}, 40, 40, 1},
    };
    for (const Case& c : cases) {
        uint32_t palette[256];
        for (unsigned i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | i * 0x010101;
        for (int e : c.clear) {
            if (e >= 0)
                palette[e] &= 0x00FFFFFF;
        }
        if (c.alpha254 >= 0)
            palette[c.alpha254] = (palette[c.alpha254] & 0x00FFFFFF) | 0xFE000000;
        EXPECT_EQ(ImgPalHasAlpha(palette), c.hasAlpha) << c.name;
        EXPECT_EQ(ImgPalHasTranslucency(palette), c.hasAlpha) << c.name;
        uint8_t* inverse = ImgPalInverseCreate(palette);
        EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], c.transparent) << c.name;
        ImgPalInverseFree(inverse);
    }
}

TEST(ImgPal, PaletteWithoutCandidatesStillBuilds) {
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = 0x40000000 | i;
    palette[77] = 0x10FFFFFF;
    uint8_t* inverse = ImgPalBuildInverse(palette);
    for (uint32_t c = 0; c <= 65536; ++c)
        ASSERT_EQ(inverse[c], 77) << c;
    ImgPalFreeInverse(inverse);
}

TEST(ImgPalDeathTest, FreeingNoMapIsFatal) {
    EXPECT_EXIT(ImgPalFreeInverse(nullptr), ::testing::ExitedWithCode(1), "inverse");
}
