// A precompiled material drawn where no technique of its data is taken (the path of devices
// without pixel programs): every layer of the material draws, not just the first.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grwindowedtest.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"
#include "omat.h"

namespace grmatlayers_test {

constexpr uint32_t W = 16, H = 16;
constexpr float DEPTH = 100;
constexpr uint32_t FILE_OP_BLEND_ALPHA = 6; // op 7: the texture over the frame by its alpha
constexpr uint32_t FILE_OP_MODULATE = 12;   // op 13

class GrMaterialLayers : public GrWindowedTest {
protected:
    void SetUp() override { ASSERT_TRUE(Open(W, H, 400, false)); }
    // The material data: one layer per op, texture i in layer i; one "medium" technique that
    // needs pixel and vertex shaders 1.1.
    static std::vector<uint8_t> Data(const std::vector<uint32_t>& ops) {
        OmatDesc desc;
        desc.header.textureCount = uint8_t(ops.size());
        for (uint32_t i = 0; i < ops.size(); ++i)
            desc.layers.push_back({ops[i], 0, 0xFFFFFFFF, 0, i});
        desc.withPrograms = true;
        desc.recordSizes = true;
        desc.table = {{0, {}}};
        desc.programs = {OmatProgramDesc{{0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, {}, {}}};
        OmatPassDesc pass;
        pass.tableIndexes = {0};
        pass.samplers = {0};
        pass.selectors = {0xFFFFFFFF};
        OmatTechniqueDesc technique;
        technique.name = "medium";
        technique.minimum[0] = 0x101;
        technique.minimum[1] = 0x101;
        technique.passes = {pass};
        desc.techniques = {technique};
        return OmatWrite(desc);
    }
    // A square over the whole target drawn over black; the colour at the centre.
    uint32_t DrawCentre(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& colours) {
        std::vector<HandleRec*> textures;
        for (uint32_t colour : colours)
            textures.push_back(Keep(GrTextureCreateColor(colour)));
        const std::vector<uint8_t> data = Data(ops);
        HandleRec* material = Keep(GrMaterialCreateFromShaderData(
            uint32_t(data.size()), data.data(), uint32_t(textures.size()), textures.data(), 0,
            nullptr, 0));
        EXPECT_TRUE(material);
        struct Vertex {
            float x, y, z, u, v;
        };
        const float half = DEPTH;
        const Vertex vertices[4] = {{-half, -half, DEPTH, 0, 0},
                                    {half, -half, DEPTH, 1, 0},
                                    {-half, half, DEPTH, 0, 1},
                                    {half, half, DEPTH, 1, 1}};
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        HandleRec* geoset =
            Keep(GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, indices, 0));
        HandleRec* model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        const uint32_t black = 0xFF000000;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrModelsSetFrustum(1, &model);
        GrDeviceRenderModels(m_device, 1, &model, 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels(size_t(W) * H, 0);
        const uint32_t dims[2] = {W, H};
        GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels[size_t(H / 2) * W + W / 2] & 0xFFFFFF;
    }
};

TEST_F(GrMaterialLayers, EveryLayerDrawsWhereNoTechniqueIsTaken) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ops;
        std::vector<uint32_t> colours;
        uint32_t expected;
    } cases[] = {
        {"the second layer opaque",
         {FILE_OP_BLEND_ALPHA, FILE_OP_BLEND_ALPHA},
         {0xFF2080C0, 0xFFE0C020},
         0xE0C020},
        {"the second layer clear",
         {FILE_OP_BLEND_ALPHA, FILE_OP_BLEND_ALPHA},
         {0xFF2080C0, 0x00E0C020},
         0x2080C0},
        {"the second layer half",
         {FILE_OP_BLEND_ALPHA, FILE_OP_BLEND_ALPHA},
         {0xFF2080C0, 0x80E0C020},
         0x81A071},
        {"three layers, the middle one multiplying",
         {FILE_OP_BLEND_ALPHA, FILE_OP_MODULATE, FILE_OP_BLEND_ALPHA},
         {0xFF2080C0, 0xFF808080, 0x00E0C020},
         0x104060},
    };
    for (const Case& c : cases) {
        const uint32_t drawn = DrawCentre(c.ops, c.colours);
        for (int shift : {16, 8, 0}) {
            const int got = int(drawn >> shift & 0xFF), want = int(c.expected >> shift & 0xFF);
            EXPECT_NEAR(got, want, 3) << c.what << std::hex << ": drawn " << drawn;
        }
    }
}

} // namespace grmatlayers_test
