// The ground's material data drawn where no technique is taken (devices without pixel
// programs): the layers must give what the pixel program gives, the light map laid over the
// ground by its alpha (darkness) in its colour (shade).
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grwindowedtest.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/terrain/trnshaders.h"

namespace trnlayers_test {

constexpr uint32_t W = 16, H = 16;
constexpr float DEPTH = 100;

class TerrainLayers : public GrWindowedTest {
protected:
    void SetUp() override { ASSERT_TRUE(Open(W, H, 400, false)); }
    // The shader data over a square filling the target, one texture of one colour per slot;
    // the colour at the centre.
    uint32_t DrawCentre(TrnShaderData which, const std::vector<uint32_t>& colours) {
        // Slot i of the material gets colours[i], so the list must follow the layer order of the
        // shader data. Textures, material, geoset and model all go through Keep, and the frame is
        // drawn, flushed and captured before it is ended.
        std::vector<HandleRec*> textures;
        for (uint32_t colour : colours)
            textures.push_back(Keep(GrTextureCreateColor(colour)));
        uint32_t bytes = 0;
        const uint8_t* data = TrnShaderDataGet(which, 0, &bytes);
        HandleRec* material = Keep(GrMaterialCreateFromShaderData(
            bytes, data, uint32_t(textures.size()), textures.data(), 0, nullptr, 0));
        EXPECT_TRUE(material);
        struct Vertex {
            float x, y, z, u[4][2];
        };
        std::vector<Vertex> vertices(4);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (size_t i = 0; i < 4; ++i) {
            // x and y reach exactly as far as z, so the corners keep the same direction from the
            // origin whatever DEPTH is.
            vertices[i] = {corners[i][0] * DEPTH, corners[i][1] * DEPTH, DEPTH, {}};
            // The four sets get equal coordinates, since layers may read different sets; with
            // textures of one colour the place sampled does not matter.
            for (auto& set : vertices[i].u) {
                set[0] = corners[i][0] > 0 ? 1.0f : 0.0f;
                set[1] = corners[i][1] > 0 ? 1.0f : 0.0f;
            }
        }
        // Both triangles share the edge from 1 to 2 and turn the same way, so culling treats them
        // alike.
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        HandleRec* geoset = Keep(GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(4),
                                                vertices.data(), 6, indices, 0));
        EXPECT_TRUE(geoset);
        HandleRec* model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        // No case expects black, so a square that failed to draw cannot pass for a right answer.
        const uint32_t black = 0xFF000000;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrModelsSetFrustum(1, &model);
        GrDeviceRenderModels(m_device, 1, &model, 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels(size_t(W) * H, 0);
        const uint32_t dims[2] = {W, H};
        GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
        GrDeviceEndFrame(m_device);
        // Row 8, column 8 lies well inside the square; the mask drops the target's alpha, which
        // the cases do not state.
        return pixels[size_t(H / 2) * W + W / 2] & 0xFFFFFF;
    }
};

TEST_F(TerrainLayers, TheLightMapDarkensTheGroundByItsAlphaInTheShadeColour) {
    constexpr uint32_t GROUND = 0xFF2080C0, LAYER = 0xFFE0C020;
    // Expected is ground * (1 - a) + shade * a, with a the light map's alpha. At 0x80 over a black
    // shade, 0x20 80 C0 becomes about half, 0x10 40 60. In the quad cases the clear layers have
    // alpha 0 and must leave the ground as it is, even where their colour is not black.
    struct Case {
        const char* what;
        TrnShaderData which;
        std::vector<uint32_t> colours; // colour layers, then the light map
        uint32_t expected;
    } cases[] = {
        {"blended ground in full light",
         TrnShaderData::StandardNormal,
         {GROUND, 0x00102030},
         0x2080C0},
        {"blended ground in full shade",
         TrnShaderData::StandardNormal,
         {GROUND, 0xFF102030},
         0x102030},
        {"blended ground half shaded",
         TrnShaderData::StandardNormal,
         {GROUND, 0x80000000},
         0x104060},
        {"atlas layers, the top one opaque, in light",
         TrnShaderData::QuadNormal,
         {GROUND, 0x00000000, LAYER, 0x00102030},
         0xE0C020},
        {"atlas layers, the top one clear, half shaded",
         TrnShaderData::QuadNormal,
         {GROUND, 0x00000000, 0x00E0C020, 0x80000000},
         0x104060},
    };
    for (const Case& c : cases) {
        const uint32_t drawn = DrawCentre(c.which, c.colours);
        // Channels are compared one by one as signed ints, with a tolerance of 3 for rounding:
        // 0x80 is 128 / 255, not quite a half, and devices blend with differing precision.
        for (int shift : {16, 8, 0}) {
            const int got = int(drawn >> shift & 0xFF), want = int(c.expected >> shift & 0xFF);
            EXPECT_NEAR(got, want, 3) << c.what << std::hex << ": drawn " << drawn;
        }
    }
}

} // namespace trnlayers_test
