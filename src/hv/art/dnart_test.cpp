#include "hv/art/dnart.h"

#include "artgen.h"
#include "base/rtl/compress/cmpapi.h"
#include "engine/gr/img/imgdxt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

int ChannelGap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (unsigned shift = 0; shift < 24; shift += 8)
        gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return gap;
}

} // namespace

TEST(DnArt, RecordsExpandToTheDrawnImages) {
    struct Case {
        DnArtKind kind;
        uint32_t maxWidth; // the rectangle the windows show it in
        uint32_t maxHeight;
    };
    const Case cases[] = {
        {DN_ART_PRODUCT, 460, 136}, {DN_ART_PRODUCT_ALT, 460, 136}, {DN_ART_LOGO_SMALL, 80, 64},
        {DN_ART_FOLDER, 16, 18},    {DN_ART_SHADE_BAND, 512, 84},
    };
    for (const Case& c : cases) {
        const DnImage& record = DnArtGet(c.kind);
        ArtImage drawn = ArtDraw(ArtKind(c.kind));
        ASSERT_EQ(record.width, drawn.width) << "kind " << c.kind;
        ASSERT_EQ(record.height, drawn.height) << "kind " << c.kind;
        EXPECT_EQ(record.width % 4, 0u);
        EXPECT_EQ(record.height % 4, 0u);
        EXPECT_LE(record.width, c.maxWidth);
        EXPECT_LE(record.height, c.maxHeight);
        ASSERT_EQ(record.expandedBytes, record.width * record.height / 2);

        std::vector<uint8_t> blocks(record.expandedBytes);
        ASSERT_TRUE(CmpDecompress(blocks.data(), record.expandedBytes, record.data,
                                  record.compressedBytes, nullptr, 0))
            << "kind " << c.kind;
        unsigned across = record.width / 4;
        int worst = 0;
        unsigned holesWrong = 0;
        for (uint32_t y = 0; y < record.height; ++y) {
            for (uint32_t x = 0; x < record.width; ++x) {
                uint32_t block[DXT_BLOCK_PIXELS];
                ImgDxtDecodeBlock(block, blocks.data() + (size_t(y / 4) * across + x / 4) * 8, 1,
                                  0);
                uint32_t got = block[(y % 4) * 4 + x % 4];
                uint32_t want = drawn.pixels[size_t(y) * record.width + x];
                if ((got >> 24 == 0) != (want >> 24 == 0)) {
                    ++holesWrong;
                    continue;
                }
                if (want >> 24)
                    worst = std::max(worst, ChannelGap(got, want));
            }
        }
        EXPECT_EQ(holesWrong, 0u) << "kind " << c.kind << ": transparent pixels moved";
        EXPECT_LE(worst, 48) << "kind " << c.kind << ": colours drifted in the blocks";
    }
}

TEST(DnArt, TheFolderIconIsTransparentAroundTheFolder) {
    ArtImage folder = ArtDraw(ART_FOLDER);
    EXPECT_EQ(folder.pixels[0] >> 24, 0u);
    EXPECT_EQ(folder.pixels[size_t(8) * 16 + 8] >> 24, 0xFFu);
    EXPECT_EQ(DnArtGet(DnArtKind(99)).width, DnArtGet(DN_ART_PRODUCT).width);
}
