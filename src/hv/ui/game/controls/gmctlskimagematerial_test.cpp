// The skill image's materials: the data carries one version 1.1 technique over the icon and
// the border art (and the grey texture for the desaturated form), and drawn by the path of
// devices without pixel programs, the icon shows under the border as the border's alpha says,
// darkened when desaturated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatdata.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grwindowedtest.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlskimagedata.h"
#include "omatskimage.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputqueue.h"
#include "pptoken.h"

namespace gmctlskimagematerialtest {

constexpr uint32_t W = 32, H = 32;
constexpr float DEPTH = 100;

TEST(GmCtlSkillImageMaterialData, OneTechniqueOverTheIconAndTheBorder) {
    for (bool desaturated : {false, true}) {
        const std::string what = desaturated ? "desaturated" : "normal";
        uint32_t bytes = 0;
        const uint8_t* data = GmCtlSkillImageShaderData(desaturated, &bytes);
        ASSERT_GT(bytes, 8u) << what;
        EXPECT_EQ(std::memcmp(data, "OMAT", 4), 0) << what;
        EXPECT_EQ(data[4], 4) << what << ": version 4";
        uint32_t size = 0;
        const uint8_t* chunk = OmatFindChunk(data, bytes, OMAT_CHUNK_GRMT, &size);
        OmatHeader header = {};
        ASSERT_TRUE(chunk && OmatReadHeader(chunk, size, &header)) << what;
        EXPECT_EQ(header.textureCount, desaturated ? 3u : 2u) << what;
        EXPECT_EQ(header.texArrayRange, 2u) << what << ": the icon's and the cell's coordinates";
        EXPECT_EQ(header.sortOrder, 11u) << what << ": sorted with the interface's art";
        chunk = OmatFindChunk(data, bytes, OMAT_CHUNK_GRSN, &size);
        OmatLayers layers = {};
        ASSERT_TRUE(chunk) << what;
        ASSERT_EQ(OmatReadLayers(chunk, size, &layers), nullptr) << what;
        ASSERT_EQ(layers.count, desaturated ? 3u : 2u) << what;
        EXPECT_EQ(layers.op[0], 7u) << what << ": the icon by its alpha";
        EXPECT_EQ(layers.slot[layers.count - 1], 1u) << what << ": the border last";
        EXPECT_EQ(layers.texArray[layers.count - 1], 1) << what << ": at the cell's coordinates";
        EXPECT_EQ(layers.op[layers.count - 1], 7u) << what << ": the border by its alpha";
        if (desaturated) {
            EXPECT_EQ(layers.slot[1], 2u) << "the grey texture";
            EXPECT_EQ(layers.op[1], 13u) << "modulates the icon";
        }
        EXPECT_NE(std::string(reinterpret_cast<const char*>(data), bytes).find("medium"),
                  std::string::npos)
            << what << ": the technique's name";
    }
    for (uint32_t which = 0; which < OMAT_SKILL_IMAGE_PROGRAMS; ++which) {
        const OmatProgram program = OmatSkillImageProgram(which);
        std::string why;
        if (program.kind == 0)
            EXPECT_TRUE(PpTokensValidPs11(program.tokens.data(), program.tokens.size(), &why))
                << which << ": " << why;
        else
            EXPECT_TRUE(PpTokensValidVs11(program.tokens.data(), program.tokens.size(), &why))
                << which << ": " << why;
    }
}

class GmCtlSkillImageMaterial : public GrWindowedTest {
protected:
    void SetUp() override { ASSERT_TRUE(Open(W, H, 400, false)) << "a device on the 3-D back end"; }
    // Closing the last device window posts the program's quit: it and the window are this
    // test's, not the next test's event context's.
    void TearDown() override {
        GrWindowedTest::TearDown();
        GdiWndReset();
        OsWinReset();
    }
    // A square over the whole target in both coordinate sets, drawn over black with the
    // material; the colour at the centre.
    uint32_t DrawCentre(HandleRec* material) {
        struct Vertex {
            float x, y, z, u0, v0, u1, v1;
        };
        const float half = DEPTH; // well past the target's edges at this depth
        const Vertex vertices[4] = {{-half, -half, DEPTH, 0, 0, 0, 0},
                                    {half, -half, DEPTH, 1, 0, 1, 0},
                                    {-half, half, DEPTH, 0, 1, 0, 1},
                                    {half, half, DEPTH, 1, 1, 1, 1}};
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        HandleRec* geoset =
            Keep(GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2), vertices, 6, indices, 0));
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
        return pixels[size_t(H / 2) * W + W / 2];
    }
};

// Channel c (0 red, 1 green, 2 blue) of an ARGB colour, 0..1.
double Channel(uint32_t argb, int c) {
    return ((argb >> (16 - 8 * c)) & 0xFF) / 255.0;
}

TEST_F(GmCtlSkillImageMaterial, TheBorderLiesOverTheIconByItsAlphaAndTheGreyDims) {
    const uint32_t icon = 0x2080C0, border = 0xE0C020;
    HandleRec* grey = Keep(GrTextureCreateColor(0xC0404040));
    struct Case {
        uint32_t iconAlpha, borderAlpha;
        bool desaturated;
    } cases[] = {{0xFF, 0x00, false}, {0xFF, 0xFF, false}, {0xFF, 0x80, false}, {0x80, 0x00, false},
                 {0x80, 0x80, false}, {0xFF, 0x00, true},  {0xFF, 0xFF, true}};
    for (const Case& c : cases) {
        HandleRec* iconTexture = Keep(GrTextureCreateColor(c.iconAlpha << 24 | icon));
        HandleRec* frames = Keep(GrTextureCreateColor(c.borderAlpha << 24 | border));
        HandleRec* material = Keep(
            GmCtlSkillImageMaterialCreate(iconTexture, frames, c.desaturated ? grey : nullptr));
        ASSERT_TRUE(material);
        const uint32_t drawn = DrawCentre(material);
        // Each layer is a pass into the black frame: the icon by its alpha, the grey
        // multiplying what is there, then the border by its alpha.
        const double fa = c.borderAlpha / 255.0;
        for (int ch = 0; ch < 3; ++ch) {
            double colour = Channel(icon, ch) * c.iconAlpha / 255.0;
            if (c.desaturated)
                colour *= 0x40 / 255.0;
            const double expected = Channel(border, ch) * fa + colour * (1 - fa);
            EXPECT_NEAR(Channel(drawn, ch), expected, 3 / 255.0)
                << std::hex << "icon alpha " << c.iconAlpha << " border alpha " << c.borderAlpha
                << (c.desaturated ? " grey" : "") << " channel " << ch << " drawn " << drawn;
        }
    }
}

} // namespace gmctlskimagematerialtest
