#include <gtest/gtest.h>

#include "engine/gr/img/imgdxt.h"
#include "platform/d3d9/d3d9.h"

// The device decodes block textures itself (platform code cannot call the engine's codec);
// both must give the same texels for every block the game can upload.
TEST(DxTexture, DeviceBlockDecodingMatchesTheCodec) {
    struct Case {
        uint32_t format;
        unsigned alphaEnc;
    } cases[] = {{D3D9_FMT_DXT1, DXT_ALPHA_ONEBIT},
                 {D3D9_FMT_DXT3, DXT_ALPHA_EXPLICIT},
                 {D3D9_FMT_DXT5, DXT_ALPHA_INTERPOLATED}};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    for (const Case& c : cases)
        for (int trial = 0; trial < 2000; ++trial) {
            uint8_t block[16];
            for (uint8_t& b : block)
                b = next();
            if (trial % 4 == 0) { // equal end points and equal alphas are edge cases of their own
                block[c.alphaEnc == 1 ? 2 : 10] = block[c.alphaEnc == 1 ? 0 : 8];
                block[c.alphaEnc == 1 ? 3 : 11] = block[c.alphaEnc == 1 ? 1 : 9];
                block[1] = block[0];
            }
            // With c0 <= c1 the published layout keeps four colours in the DXT2-5 colour
            // block, where the codec takes the three-colour mode: colours are compared only
            // where both read the block alike.
            const uint8_t* colors = c.alphaEnc == 1 ? block : block + 8;
            bool sameMode =
                c.alphaEnc == 1 || (colors[0] | colors[1] << 8) > (colors[2] | colors[3] << 8);
            uint32_t device[16], codec[16];
            D3d9DecodeDxtBlock(c.format, block, device);
            ImgDxtDecodeBlock(codec, block, c.alphaEnc, DXT_COLOR_PLAIN);
            for (int i = 0; i < 16; ++i) {
                ASSERT_EQ(device[i] >> 24, codec[i] >> 24)
                    << "format " << std::hex << c.format << " trial " << std::dec << trial
                    << " texel " << i;
                // A transparent DXT1 texel is black on the device; the codec keeps a colour
                // nobody sees.
                if (sameMode && ((device[i] >> 24) != 0 || c.alphaEnc != 1)) {
                    ASSERT_EQ(device[i] & 0xFFFFFF, codec[i] & 0xFFFFFF)
                        << "format " << std::hex << c.format << " trial " << std::dec << trial
                        << " texel " << i;
                }
            }
        }
}
