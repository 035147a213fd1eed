#include "engine/gr/dx9/dx9stage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t Bit(uint32_t state) {
    return 1u << (state % 32);
}

} // namespace

TEST(DxStagePass, RenderStringsFromBlendModeAndMaterialFlags) {
    struct Case {
        const char* what;
        uint32_t mode, passTexFlags, materialFlags, raised;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"opaque: no culling, stencil replace", 0, 0, 0, 0, {Bit(22), Bit(55), 1, 3}},
        {"additive, CCW culling is the default, stencil increment",
         3,
         0,
         0x4 | 0x800000,
         0,
         {Bit(20) | Bit(27), Bit(55), 2, 1, 4}},
        {"mode 5 tests alpha >= 0; wireframe, CW, stencil less",
         5,
         0x400000,
         0x8 | 0x2000000,
         0,
         {Bit(8) | Bit(15) | Bit(20) | Bit(22) | Bit(25) | Bit(27), Bit(56), 2, 1, 5, 2, 7, 1, 2}},
        {"mode 2 keeps alpha <= 255 - 192 when raised; stencil decrement",
         2,
         0,
         0x1000000,
         1,
         {Bit(15) | Bit(22) | Bit(24) | Bit(25) | Bit(27), Bit(55), 1, 1, 63, 4, 1, 5}},
        {"mode 1 keeps alpha >= 128",
         1,
         0,
         0,
         0,
         {Bit(15) | Bit(22) | Bit(24) | Bit(25) | Bit(27), Bit(55), 1, 1, 128, 7, 1, 3}},
        {"mode 8 keeps alpha <= 254",
         8,
         0,
         0x4,
         0,
         {Bit(15) | Bit(19) | Bit(20) | Bit(24) | Bit(25) | Bit(27), Bit(55), 1, 6, 5, 254, 4, 1,
          3}},
        {"mode 7: source alpha over, alpha >= 1",
         7,
         0,
         0x4,
         0,
         {Bit(15) | Bit(19) | Bit(20) | Bit(24) | Bit(25) | Bit(27), Bit(55), 1, 5, 6, 1, 7, 1, 3}},
        {"mode 14: destination colour by source colour",
         14,
         0,
         0x4,
         0,
         {Bit(19) | Bit(20) | Bit(27), Bit(55), 9, 3, 1, 3}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out{0xAB};
        ASSERT_TRUE(IDxStageRenderString(c.mode, c.passTexFlags, c.materialFlags, c.raised, &out))
            << c.what;
        std::vector<uint32_t> expected{0xAB};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << c.what;
    }
    std::vector<uint32_t> out;
    EXPECT_FALSE(IDxStageRenderString(DX_BLEND_MODES, 0, 0, 0, &out));
    EXPECT_TRUE(out.empty());
}

TEST(DxStagePass, HazeColourPerBlendMode) {
    const uint32_t haze = 0xFF336699;
    struct Case {
        uint32_t mode, colour;
    } cases[] = {{0, haze},        {3, 0x00000000}, {7, haze},  {10, 0xFFFFFFFF}, {13, 0xFFFFFFFF},
                 {14, 0xFF7F7F7F}, {16, haze},      {23, haze}, {19, 0},          {24, haze}};
    for (const Case& c : cases)
        EXPECT_EQ(IDxStageHazeColor(c.mode, haze), c.colour) << c.mode;
}
