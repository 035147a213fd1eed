#include "engine/postproc/postprocapi.h"

#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "engine/gr/dx9/dx9shaderbinary.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprogram.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/postproc/postprocdata.h"
#include "engine/postproc/postprocint.h"
#include "pptoken.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace postproc_test {

namespace {

constexpr uint32_t CAPS_POST = GR_CAPS_NONPOW2 | GR_CAPS_RENDER_TARGETS | GR_CAPS_PIXEL_20;

class PostProc : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void SetUp() override { Start(Profile()); }
    void TearDown() override { Stop(); }

    static RecProfile Profile(uint32_t caps = CAPS_POST, uint32_t videoMemory = 64u << 20) {
        RecProfile profile;
        profile.caps |= caps;
        profile.videoMemory = videoMemory;
        return profile;
    }
    void Start(const RecProfile& profile) {
        RecStart(profile);
        IGrTransformReset();
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, 1);
        GrDeviceUpdate(m_device);
        m_material = GrMaterialCreateColorPlain(0xFF336699);
        const float rect[4] = {0.25f, 0.25f, 0.75f, 0.75f};
        m_scene = GrBuildQuadModel(rect, 0.5f, 1, m_material);
        const float unit[4] = {0, 0, 1, 1};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, unit, 1);
        GrModelSetFrustum(m_scene);
        IGrTransformReset();
        RecClear();
    }
    void Stop() {
        PostProcShutdown();
        GrDeviceFlush(m_device);
        HandleCloseIfOpen(m_scene);
        HandleCloseIfOpen(m_material);
        HandleCloseIfOpen(m_device);
        m_scene = m_material = m_device = nullptr;
        RecStop();
    }
    void Restart(const RecProfile& profile) {
        Stop();
        Start(profile);
    }
    void Render(bool withOverlay = false) {
        PostProcModelList frame = {&m_scene, 1, 1};
        PostProcModelList overlay = {nullptr, 0, 0};
        const uint32_t color = 0xFF000000;
        PostProcRender(&frame, withOverlay ? &overlay : nullptr, 1, &color);
    }
    // Target index of a texture id; 0 for the back buffer.
    std::string Target(uint32_t id) {
        if (id == DDI_INVALID_ID)
            return "0";
        for (uint32_t i = 1; i < POSTPROC_TARGETS; ++i) {
            HGrTexture texture = PostProcGetRenderTarget(i);
            if (texture && IGrTextureFromHandle(texture)->m_data->m_id == id)
                return std::to_string(i);
        }
        return "?";
    }
    // The frame as short words: Tn target n (d with depth), C clear, D draw batch, Kn copy of
    // the back buffer into n, R device reset.
    std::string Sequence() {
        std::string text;
        for (const RecRecord& r : RecRecords()) {
            std::string word;
            switch (r.type) {
            case DDI_CMD_RENDER_TARGET:
                word = "T" + Target(r.words[0]) + (r.words[1] ? "d" : "");
                break;
            case DDI_CMD_CLEAR:
                word = "C";
                break;
            case DDI_CMD_DRAW_BATCH:
                word = "D";
                break;
            case DDI_CMD_COPY_BACK_BUFFER:
                word = "K" + Target(r.words[0]);
                break;
            case DDI_CMD_RESET:
                word = "R";
                break;
            default:
                continue;
            }
            text += (text.empty() ? "" : " ") + word;
        }
        return text;
    }
    std::vector<float> Constant(const char* name) {
        const uint32_t id = GrMaterialConstantFind(name);
        const CGrDevice* device = IGrDeviceFromHandle(m_device);
        if (id >= device->m_constants.Count())
            return {};
        const float* value = device->m_constants[id].value;
        return {value[0], value[1], value[2], value[3]};
    }

    HGrDevice m_device = nullptr;
    HGrMaterial m_material = nullptr;
    HGrModel m_scene = nullptr;
};

// A pass's "DX9S" chunk, found the way the core searches material data.
const uint8_t* FindChunk(const uint8_t* data, uint32_t bytes, uint32_t id, uint32_t* size) {
    for (uint32_t at = 8; at + 8 <= bytes;) {
        const uint32_t chunkSize = LoadU32(data + at + 4);
        if (LoadU32(data + at) == id) {
            *size = chunkSize;
            return data + at;
        }
        at += 8 + chunkSize;
    }
    return nullptr;
}

TEST(PostProcData, PassesAreWellFormedMaterialData) {
    const uint32_t sources[POSTPROC_PASSES] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    for (uint32_t pass = 0; pass < POSTPROC_PASSES; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        uint32_t bytes = 0;
        const uint8_t* data = PostProcGetPassData(pass, &bytes);
        ASSERT_TRUE(data);
        EXPECT_EQ(LoadU32(data), 0x54414D4Fu) << "OMAT";
        EXPECT_EQ(LoadU32(data + 4), 4u) << "version";
        uint32_t size = 0;
        const uint8_t* header = FindChunk(data, bytes, 0x544D5247, &size); // "GRMT"
        ASSERT_TRUE(header);
        EXPECT_EQ(header[9], sources[pass]) << "textures expected";
        const uint8_t* chunk = FindChunk(data, bytes, 0x53395844, &size); // "DX9S"
        ASSERT_TRUE(chunk);
        DxBinaryData read;
        ASSERT_TRUE(IDxShaderBinaryRead(chunk, size + 8, &read)) << "every check of the reader";
        ASSERT_EQ(read.techniques.size(), 1u);
        EXPECT_EQ(read.techniques[0].quality, 'h');
        ASSERT_EQ(read.techniques[0].passes.size(), 1u);
        const DxBinaryPass& p = read.techniques[0].passes[0];
        EXPECT_EQ(p.stages.size(), sources[pass]) << "one sampler per source";
        ASSERT_LT(p.vertexProgram, read.programs.size()) << "a vertex program of its own";
        for (uint32_t program : {p.pixelProgram, p.vertexProgram}) {
            DxProgram tokens;
            ASSERT_TRUE(
                IDxProgramRead(read.programs[program], read.programBytes[program], &tokens));
            std::vector<uint8_t> stream(4 * tokens.tokens.size());
            for (size_t i = 0; i < tokens.tokens.size(); ++i)
                StoreU32(&stream[4 * i], tokens.tokens[i]);
            std::string why;
            EXPECT_TRUE(PpTokensWellFormed(stream.data(), stream.size(), &why))
                << "program " << program << ": " << why;
            if (program == p.vertexProgram) {
                EXPECT_FALSE(tokens.names.empty()) << "the vertex program reads the source's size";
            }
        }
        EXPECT_TRUE(read.programIsPixel[p.pixelProgram]);
    }
    uint32_t bytes = 1;
    EXPECT_EQ(PostProcGetPassData(POSTPROC_PASSES, &bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
}

TEST(PostProcData, TokenCheckerRefusesBrokenStreams) {
    PpTokenWriter writer(PP_PIXEL_2_0);
    writer.Op(PP_MOV, {PP_COLOROUT, 0}, {PpR(0)});
    const std::vector<uint8_t> good = writer.Finish();
    std::string why;
    ASSERT_TRUE(PpTokensWellFormed(good.data(), good.size(), &why)) << why;
    struct Case {
        const char* what;
        size_t token;
        uint32_t value;
        size_t size;
    } cases[] = {
        {"no version token", 0, 0x12345678, good.size()},
        {"an instruction longer than the stream", 1, PP_MOV | 7u << 24, good.size()},
        {"a parameter without its mark", 2, 0x0000000F, good.size()},
        {"no end token", 0, PP_PIXEL_2_0, good.size() - 4},
        {"an unknown opcode", 1, 0x77 | 2u << 24, good.size()},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        StoreU32(&bad[4 * c.token], c.value);
        EXPECT_FALSE(PpTokensWellFormed(bad.data(), c.size, &why)) << c.what;
    }
}

TEST_F(PostProc, SupportFollowsCapsAndMemory) {
    struct Case {
        const char* what;
        uint32_t caps, memory;
        bool targets;
    } cases[] = {
        {"every cap, 64 MiB", CAPS_POST, 64u << 20, true},
        {"every cap, exactly 32 MiB", CAPS_POST, 32u << 20, true},
        {"memory below 32 MiB", CAPS_POST, (32u << 20) - 1, false},
        {"one cap missing", GR_CAPS_NONPOW2 | GR_CAPS_PIXEL_20, 64u << 20, false},
        {"no pixel shaders 2.0", GR_CAPS_NONPOW2 | GR_CAPS_RENDER_TARGETS, 64u << 20, false},
        {"the refused cap", CAPS_POST | GR_CAPS_PROGRAM_MATERIALS, 64u << 20, false},
    };
    for (const Case& c : cases) {
        Restart(Profile(c.caps, c.memory));
        PostProcInit();
        EXPECT_TRUE(PostProcIsInitialised()) << c.what;
        ASSERT_EQ(PostProcGetRenderTarget(3) != nullptr, c.targets) << c.what;
        EXPECT_EQ(PostProcGetRenderTarget(0), nullptr) << "the back buffer";
        if (!c.targets)
            continue;
        const Coord2u dims[] = {{0, 0}, {200, 150}, {200, 150}, {800, 600}};
        for (uint32_t i = 1; i <= 3; ++i) {
            uint32_t got[2], levels, flags;
            IGrTextureFromHandle(PostProcGetRenderTarget(i))->m_data->GetDesc(got, &levels, &flags);
            EXPECT_EQ(got[0], dims[i].x) << c.what << " target " << i;
            EXPECT_EQ(got[1], dims[i].y) << c.what << " target " << i;
        }
        EXPECT_EQ(PostProcGetRenderTarget(4), nullptr) << "never requested";
    }
    PostProcShutdown();
    EXPECT_FALSE(PostProcIsInitialised());
    EXPECT_EQ(PostProcGetRenderTarget(3), nullptr);
}

TEST_F(PostProc, SpringValuesReachTheConstants) {
    PostProcInit();
    PostProcState* s = IPostProcState();
    PostProcSetBloom(0.2f, 0);
    PostProcSetBloomTarget(1.0f);
    s->master = {1, 0.5f, 0.5f, 0};
    s->bloom = {1, 1.0f, 1.0f, 0};
    PostProcUpdate(0);
    EXPECT_FLOAT_EQ(s->bloomValue, 0.6f);
    EXPECT_EQ(s->effects, 1u) << "bloom only";
    Render();
    const std::vector<float> amount = Constant("BloomAmount");
    ASSERT_EQ(amount.size(), 4u);
    for (float v : amount)
        EXPECT_FLOAT_EQ(v, 0.596f);
    const std::vector<float> dims = Constant("ScreenDimsInv");
    EXPECT_FLOAT_EQ(dims[0], 1.0f / 800) << "the bright pass leaves the full size";
    EXPECT_FLOAT_EQ(dims[1], 1.0f / 600);
}

TEST_F(PostProc, FadeOutAtOnceEndsEveryEffect) {
    PostProcState* s = IPostProcState();
    PostProcFadeIn(0.5f);
    PostProcSetEffectRange(0.5f, 1.2f);
    const uint8_t red[3] = {0, 0, 255};
    PostProcSetEffectTint(0.3f, red, 0.5f);
    EXPECT_FLOAT_EQ(s->tintColor.current[0], 1.0f) << "little-endian 0x00RRGGBB: red first";
    EXPECT_FLOAT_EQ(s->tintColor.current[2], 0.0f);
    PostProcUpdate(0.1f);
    EXPECT_EQ(s->setup, 4u | 8u);
    EXPECT_EQ(s->effects & (4u | 8u), 4u | 8u) << "motion blur and tint show";
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    EXPECT_EQ(s->setup, 0u);
    EXPECT_EQ(s->effects, 0u);
    EXPECT_FLOAT_EQ(s->motionValue[0], 0) << "the base A";
    EXPECT_FLOAT_EQ(s->motionValue[1], 1);
    // The next setter starts fresh from its own values.
    PostProcSetEffectRange(0.25f, 1.5f);
    EXPECT_FLOAT_EQ(s->motion.current[0], 0.25f);
    EXPECT_FLOAT_EQ(s->motion.current[1], 1.5f);
}

// A map's environment sets the bases; when it goes, another user's faded-in effect stays.
TEST_F(PostProc, EnvironmentResetLeavesOtherEffectsRunning) {
    PostProcState* s = IPostProcState();
    PostProcFadeIn(0.5f);
    const uint8_t red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};
    PostProcSetEffectTint(0.3f, red, 0.5f);
    PostProcSetBloom(0.6f, 1);
    PostProcSetTintBase(0.4f, blue, 0.7f);
    PostProcResetEnvironment();
    EXPECT_FLOAT_EQ(s->bloomBase, 0);
    EXPECT_EQ(s->bloomAddSmooth, 0u);
    EXPECT_FLOAT_EQ(s->tintBase[0], 0);
    EXPECT_FLOAT_EQ(s->tintBase[1], 1);
    EXPECT_EQ(std::vector<float>(s->colorBase, s->colorBase + 3), std::vector<float>(3, 1.0f));
    EXPECT_FLOAT_EQ(s->master.target, 1) << "the fade-in goes on";
    EXPECT_EQ(s->setup, 8u) << "the tint effect stays set up";
    EXPECT_FLOAT_EQ(s->tintPair.target[0], 0.3f);
}

TEST_F(PostProc, GreyQuadStandsInForBloomWithoutSupport) {
    Restart(Profile(CAPS_POST, 16u << 20));
    PostProcInit();
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.016f);
    struct Case {
        uint32_t screen;
        uint32_t grey;
    } cases[] = {{0, 159}, {1, 143}};
    for (const Case& c : cases) {
        PostProcSetBloom(0.5f, c.screen);
        RecClear();
        Render(true);
        EXPECT_EQ(Sequence(), "C D") << "one clear and one batch, overlay not drawn";
        HGrModel quad = IPostProcFallbackModel();
        ASSERT_TRUE(quad);
        EXPECT_EQ(IGrModelFromHandle(quad)->m_submodel[0].m_color, c.grey * 0x01010101u)
            << "screen blend " << c.screen;
        const CIGrMaterial* material = IGrModelFromHandle(quad)->m_submodel[0].m_material;
        EXPECT_EQ(material->m_sortOrder, 15u);
        EXPECT_EQ(material->m_shader->m_data->m_a[0], 14u) << "texture operation";
    }
    // Without bloom nothing is added.
    PostProcSetBloom(0, 0);
    PostProcUpdate(0.016f);
    RecClear();
    Render();
    EXPECT_EQ(Sequence(), "C D");
}

TEST_F(PostProc, EachPathDrawsItsPasses) {
    PostProcInit();
    struct Case {
        const char* what;
        void (*setUp)();
        bool overlay;
        uint32_t multisample;
        const char* sequence;
    } cases[] = {
        {"bloom: bright pass, two blurs each way, add combine", [] { PostProcSetBloom(0.5f, 0); },
         false, 0, "T3d C D T1 D T2 D T1 D T2 D T1 D T0d D T0d"},
        {"tint",
         [] {
             const uint8_t white[3] = {255, 255, 255};
             PostProcSetTintBase(0.5f, white, 1);
         },
         false, 0, "T3d C D T1 D T2 D T1 D T2 D T1 D T0d D T0d"},
        {"overlay alone: copy pass, then the overlay", [] {}, true, 0, "T3d C D T0d D T0d"},
        {"multisampled: the scene in the back buffer, copied for the passes", [] {}, true, 2,
         "T0d C D K3 D T0d"},
        {"motion blur: its pass over the back buffer, then the copy",
         [] {
             PostProcFadeIn(0.1f);
             PostProcSetEffectRange(0.5f, 1.1f);
         },
         false, 0, "T0d C D D K3 T0d"},
        {"distortion with bloom: the grid combine",
         [] {
             PostProcSetBloom(0.5f, 0);
             PostProcFadeIn(0.1f);
             PostProcSetDistortion(0.1f, 2, 1);
         },
         false, 0, "T3d C D T1 D T2 D T1 D T2 D T1 D T0d D T0d"},
    };
    for (const Case& c : cases) {
        PostProcReset();
        IPostProcState()->master.smoothing = 1;
        GrDeviceSetModeMetric(m_device, GrDeviceGetMode(m_device), GR_METRIC_MULTISAMPLE,
                              c.multisample);
        c.setUp();
        PostProcUpdate(0.05f);
        RecClear();
        Render(c.overlay);
        EXPECT_EQ(Sequence(), c.sequence) << c.what << "\n" << RecText();
    }
}

TEST_F(PostProc, CombineFollowsTheEffects) {
    PostProcInit();
    struct Case {
        const char* what;
        void (*setUp)();
        uint32_t slot;
        uint32_t pass;
    } cases[] = {
        {"add", [] { PostProcSetBloom(0.5f, 0); }, 0, POSTPROC_PASS_COMBINE_ADD},
        {"screen", [] { PostProcSetBloom(0.5f, 1); }, 0, POSTPROC_PASS_COMBINE_SCREEN},
        {"saturation",
         [] {
             const uint8_t grey[3] = {128, 128, 128};
             PostProcSetTintBase(0, grey, 0.5f);
         },
         0, POSTPROC_PASS_COMBINE_SATURATION},
        {"tint, also with the screen blend set",
         [] {
             const uint8_t color[3] = {10, 20, 30};
             PostProcSetBloom(0.5f, 1);
             PostProcSetTintBase(0.5f, color, 1);
         },
         0, POSTPROC_PASS_COMBINE_TINT},
        {"distortion",
         [] {
             PostProcSetBloom(0.5f, 0);
             PostProcFadeIn(0.1f);
             PostProcSetDistortion(0.1f, 2, 1);
         },
         1, POSTPROC_PASS_COMBINE_DISTORT},
    };
    for (const Case& c : cases) {
        PostProcReset();
        c.setUp();
        PostProcUpdate(0.05f);
        Render();
        HGrModel model = IPostProcSlotModel(c.slot);
        ASSERT_TRUE(model) << c.what;
        const auto* shader = static_cast<const CIGrShaderBinary*>(
            IGrModelFromHandle(model)->m_submodel[0].m_material->m_shader);
        ASSERT_TRUE(shader->IsBinary()) << c.what;
        const CIGrShaderData* data = shader->m_holder->m_data;
        uint32_t bytes = 0;
        const uint8_t* expected = PostProcGetPassData(c.pass, &bytes);
        ASSERT_EQ(data->m_bytes.Count(), bytes) << c.what;
        EXPECT_EQ(std::memcmp(data->m_bytes.Ptr(), expected, bytes), 0) << c.what;
        // The distortion draws on the 40 x 40 grid, every other pass on the quad.
        const CIGrGeosetData& mesh = *IGrModelFromHandle(model)->m_submodel[0].m_geoset->m_data;
        const bool grid = c.pass == POSTPROC_PASS_COMBINE_DISTORT;
        EXPECT_EQ(mesh.vertexCount, grid ? 1600u : 4u) << c.what;
        EXPECT_EQ(mesh.indices.Count(), grid ? 9126u : 6u) << c.what;
    }
    // The distortion's constants: amplitude times the weight, frequency times pi, the phase.
    const PostProcState* s = IPostProcState();
    const std::vector<float> aft = Constant("DistortAFT");
    ASSERT_EQ(aft.size(), 4u);
    EXPECT_FLOAT_EQ(aft[0], s->distortion.current[0] * s->master.current);
    EXPECT_FLOAT_EQ(aft[1], s->distortion.current[1] * 3.14159265f);
    EXPECT_FLOAT_EQ(aft[2], s->phase);
}

TEST_F(PostProc, TargetsFollowTheDevice) {
    PostProcInit();
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.016f);
    Render();
    HGrTexture scene = PostProcGetRenderTarget(3);
    const uint32_t mode = GrDeviceGetMode(m_device);

    // A new window size: targets 1, 2 and 3 resized in place, verified, one device reset.
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_WIDTH, 640);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_HEIGHT, 480);
    RecClear();
    Render();
    EXPECT_EQ(PostProcGetRenderTarget(3), scene) << "the same handle, resized";
    const uint32_t sizes[][3] = {{1, 160, 120}, {2, 160, 120}, {3, 640, 480}};
    for (const auto& size : sizes) {
        uint32_t dims[2], levels, flags;
        IGrTextureFromHandle(PostProcGetRenderTarget(size[0]))
            ->m_data->GetDesc(dims, &levels, &flags);
        EXPECT_EQ(dims[0], size[1]) << "target " << size[0];
        EXPECT_EQ(dims[1], size[2]) << "target " << size[0];
    }
    EXPECT_EQ(RecCount(DDI_CMD_RESET), 1u);
    EXPECT_EQ(Sequence().rfind("T3 T1 T2 T0d R", 0), 0u) << "verified in order\n" << Sequence();

    // A device reset alone: verified again, without another reset.
    RecScriptResetNotice(IGrDeviceFromHandle(m_device)->m_id);
    GrDeviceFlush(m_device);
    RecClear();
    Render();
    EXPECT_EQ(RecCount(DDI_CMD_RESET), 0u);
    EXPECT_EQ(Sequence().rfind("T3 T1 T2 T0d T3d", 0), 0u) << Sequence();

    // Unchanged: nothing to verify.
    RecClear();
    Render();
    EXPECT_EQ(Sequence().rfind("T3d C D T1", 0), 0u) << Sequence();
}

TEST_F(PostProc, FailedTargetsDrawDirectlyAndAreNotRetried) {
    RecSetAnswer(DDI_CMD_RENDER_TARGET, DDI_ERR_FAILED);
    PostProcInit();
    RecClearAnswers();
    EXPECT_EQ(PostProcGetRenderTarget(3), nullptr) << "released";
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.016f);
    for (int frame = 0; frame < 2; ++frame) {
        RecClear();
        Render(true);
        EXPECT_EQ(Sequence(), "C D") << "frame " << frame << ": the direct path with the grey quad";
    }
    // Enabled again, the set is tried afresh.
    PostProcShutdown();
    PostProcInit();
    RecClear();
    Render();
    EXPECT_EQ(Sequence().rfind("T3d C D T1", 0), 0u) << Sequence();
}

} // namespace

} // namespace postproc_test
