#include "engine/gr/img/imgalgotest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgunpack_test {

using namespace algotest;

namespace {

class ImgUnpackTest : public ::testing::Test {
protected:
    void SetUp() override { ImgStartup(); }
};

constexpr unsigned HIGH = 0;
constexpr unsigned LOW = 1;

// A "DXT5" block whose texels alternate between alphas a and b, exactly representable.
std::vector<uint8_t> TwoAlphaBlock(unsigned a, unsigned b) {
    uint32_t px[16];
    for (unsigned i = 0; i < 16; ++i)
        px[i] = ((i % 2 ? b : a) << 24) | 0x123456;
    std::vector<uint8_t> block(16);
    EncodeBlock(block.data(), GR_FORMAT_DXT5, px);
    return block;
}

std::vector<unsigned> Alphas(const std::vector<uint8_t>& block) {
    uint32_t px[16] = {};
    ImgDxtDecodeAlphaBlock(px, block.data());
    std::vector<unsigned> out;
    for (uint32_t p : px)
        out.push_back(p >> 24);
    return out;
}

} // namespace

TEST_F(ImgUnpackTest, ArgbHalvesStretchOverTheFullRange) {
    const struct {
        unsigned half;
        unsigned in[5], out[5];
    } cases[] = {
        {LOW, {0, 64, 127, 128, 255}, {0, 128, 254, 255, 255}},
        {HIGH, {0, 127, 128, 192, 255}, {0, 0, 0, 128, 254}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> level(20);
        for (unsigned i = 0; i < 5; ++i)
            StoreU32(level.data() + 4 * i, (c.in[i] << 24) | 0x00ABCDEF);
        uint8_t* levels[1] = {level.data()};
        ImgUnpack(levels, GR_FORMAT_ARGB8888, {5, 1}, 1, c.half);
        for (unsigned i = 0; i < 5; ++i)
            EXPECT_EQ(LoadU32(level.data() + 4 * i), (c.out[i] << 24) | 0x00ABCDEF)
                << "half " << c.half << " alpha " << c.in[i];
    }
}

TEST_F(ImgUnpackTest, Dxt5AlphaBlocksAreReencoded) {
    const struct {
        unsigned half, a, b, outA, outB;
    } cases[] = {
        {LOW, 20, 100, 40, 200},
        {LOW, 100, 200, 200, 255},
        {HIGH, 150, 250, 44, 244},
        {HIGH, 20, 100, 0, 0},
    };
    for (const auto& c : cases) {
        auto block = TwoAlphaBlock(c.a, c.b);
        const std::vector<uint8_t> colour(block.begin() + 8, block.end());
        uint8_t* levels[1] = {block.data()};
        ImgUnpack(levels, GR_FORMAT_DXT5, {4, 4}, 1, c.half);
        const auto alphas = Alphas(block);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(alphas[i], i % 2 ? c.outB : c.outA) << "half " << c.half << " texel " << i;
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.end()), colour);
    }
}

// A block with both end alphas 0 holds only 0 and 255 and is left as it is; a zero first end
// with a non-zero second still holds other alphas, which are unpacked like any other block.
TEST_F(ImgUnpackTest, Dxt5ZeroEndBlocks) {
    std::vector<uint8_t> block(16, 0);
    block[2] = 0xFF; // texels 0-1 index 7 (255), texel 2 index 3
    for (unsigned half : {LOW, HIGH}) {
        auto copy = block;
        uint8_t* levels[1] = {copy.data()};
        ImgUnpack(levels, GR_FORMAT_DXT5, {4, 4}, 1, half);
        EXPECT_EQ(copy, block) << "half " << half;
    }

    // a0 = 0, a1 = 60, texels alternating indices 0 and 1: alphas 0 and 60 become 0 and 120.
    std::vector<uint8_t> zeroFirst(16, 0);
    zeroFirst[1] = 60;
    uint64_t field = 0;
    for (unsigned t = 0; t < 16; t += 2)
        field |= uint64_t(1) << (3 * (t + 1));
    for (unsigned b = 0; b < 6; ++b)
        zeroFirst[2 + b] = uint8_t(field >> (8 * b));
    uint8_t* levels[1] = {zeroFirst.data()};
    ImgUnpack(levels, GR_FORMAT_DXT5, {4, 4}, 1, LOW);
    const auto alphas = Alphas(zeroFirst);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(alphas[i], i % 2 ? 120u : 0u) << "texel " << i;
}

// Every level at its own size; levels are exact-size heap blocks.
TEST_F(ImgUnpackTest, EveryLevelIsUnpacked) {
    Chain argb(GR_FORMAT_ARGB8888, {4, 2}, 3);
    for (auto& level : argb.data) {
        for (size_t i = 0; i < level.size(); i += 4)
            StoreU32(level.data() + i, 0x40000000);
    }
    ImgUnpack(argb.Levels(), GR_FORMAT_ARGB8888, argb.dims, 3, LOW);
    for (unsigned level = 0; level < 3; ++level) {
        for (size_t i = 0; i < argb.data[level].size(); i += 4)
            EXPECT_EQ(LoadU32(argb.data[level].data() + i), 0x80000000u) << "level " << level;
    }

    Chain dxt5(GR_FORMAT_DXT5, {8, 8}, 4);
    for (auto& level : dxt5.data) {
        for (size_t i = 0; i < level.size(); i += 16) {
            const auto block = TwoAlphaBlock(30, 90);
            std::copy(block.begin(), block.end(), level.begin() + i);
        }
    }
    ImgUnpack(dxt5.Levels(), GR_FORMAT_DXT5, dxt5.dims, 4, LOW);
    for (unsigned level = 0; level < 4; ++level) {
        for (size_t i = 0; i < dxt5.data[level].size(); i += 16) {
            const std::vector<uint8_t> block(dxt5.data[level].begin() + i,
                                             dxt5.data[level].begin() + i + 16);
            EXPECT_EQ(Alphas(block)[1], 180u) << "level " << level << " block " << i / 16;
        }
    }
}

TEST_F(ImgUnpackTest, RegistryAndBrokenCalls) {
    for (unsigned half : {LOW, HIGH}) {
        EXPECT_NE(ImgUnpackFind(GR_FORMAT_ARGB8888, half), nullptr);
        EXPECT_NE(ImgUnpackFind(GR_FORMAT_DXT5, half), nullptr);
        EXPECT_EQ(ImgUnpackFind(GR_FORMAT_DXT3, half), nullptr);
    }
    uint8_t bits[16] = {};
    uint8_t* levels[1] = {bits};
    EXPECT_EXIT(ImgUnpack(levels, GR_FORMAT_DXT1, {4, 4}, 1, LOW), ::testing::ExitedWithCode(1),
                Rx("unpack"));
    EXPECT_EXIT(ImgUnpack(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, 2), ::testing::ExitedWithCode(1),
                Rx("unpack"));
}

} // namespace imgunpack_test
