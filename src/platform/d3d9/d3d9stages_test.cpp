// Which draws the row walk's stage program takes: several stages of any operation, bump
// mapping and projection among them, over textures its sampler serves, unbound or unread ones
// too. What it draws is compared with single pixels in d3d9span_test.cpp; here, that it is
// not left out.
#include <cstring>

#include "platform/d3d9/d3d9raster.h"
#include "platform/d3d9/d3d9test.h"

namespace {

struct StageCase {
    const char* what;
    uint32_t stages;
    uint32_t colorOp[3];
    uint32_t colorArg1; // of every stage
    uint32_t transform; // stage 1's texture transform flags
    uint32_t address;   // sampler 1's addressing across
    bool unbound;       // stage 1 without a texture
    bool taken;
    bool samples[3];
    bool oneSet = false;       // every stage on the first set
    uint32_t levelsOf[3] = {}; // the stage each one's levels come from
};

constexpr uint32_t MOD = D3D9_TOP_MODULATE, TEX = D3D9_TA_TEXTURE, WRAP = D3D9_TADDRESS_WRAP;

const StageCase s_stageCases[] = {
    {"two modulating stages",
     2,
     {MOD, MOD, 0},
     TEX,
     0,
     WRAP,
     false,
     true,
     {true, true},
     false,
     {0, 1}},
    {"three stages on one set share their levels",
     3,
     {MOD, MOD, MOD},
     TEX,
     0,
     WRAP,
     false,
     true,
     {true, true, true},
     true,
     {0, 0, 0}},
    {"a stage without its texture has levels of its own",
     3,
     {MOD, MOD, MOD},
     TEX,
     0,
     WRAP,
     true,
     true,
     {true, true, true},
     true,
     {0, 1, 0}},
    {"three stages, blends and sums",
     3,
     {D3D9_TOP_BLENDTEXTUREALPHA, D3D9_TOP_ADDSMOOTH, D3D9_TOP_MODULATE2X},
     TEX,
     0,
     WRAP,
     false,
     true,
     {true, true, true}},
    {"a stage without its texture", 2, {MOD, MOD, 0}, TEX, 0, WRAP, true, true, {true, true}},
    {"stages reading no texel, one blending by the current alpha",
     2,
     {D3D9_TOP_ADD, D3D9_TOP_BLENDCURRENTALPHA, 0},
     D3D9_TA_TFACTOR,
     0,
     WRAP,
     false,
     true,
     {false, false}},
    {"no stage at all", 0, {0, 0, 0}, TEX, 0, WRAP, false, true, {}},
    {"bump mapping", 2, {D3D9_TOP_BUMPENVMAP, MOD, 0}, TEX, 0, WRAP, false, true, {true, true}},
    {"projected coordinates",
     2,
     {MOD, MOD, 0},
     TEX,
     D3D9_TTFF_PROJECTED,
     WRAP,
     false,
     true,
     {true, true}},
    {"mirrored addressing", 2, {MOD, MOD, 0}, TEX, 0, D3D9_TADDRESS_MIRROR, false, false, {}},
};

class D3d9Stages : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        ASSERT_EQ(MakeDevice(), D3D9_OK);
        ASSERT_EQ(
            m_device->CreateTexture(16, 16, 0, 0, D3D9_FMT_DXT1, D3D9_POOL_MANAGED, &m_texture),
            D3D9_OK);
        m_state.renderStates = m_renderStates;
        m_state.samplerStates = m_samplerStates;
        m_state.stageStates = m_stageStates;
        m_state.textures = m_textures;
    }
    void TearDown() override {
        if (m_texture != nullptr)
            m_texture->Release();
        D3d9Test::TearDown();
    }

    void Apply(const StageCase& c) {
        memset(m_stageStates, 0, sizeof m_stageStates);
        memset(m_samplerStates, 0, sizeof m_samplerStates);
        for (uint32_t s = 0; s < 3; ++s) {
            uint32_t* ss = m_stageStates[s];
            ss[D3D9_TSS_COLOROP] = c.colorOp[s];
            ss[D3D9_TSS_COLORARG1] = c.colorArg1;
            ss[D3D9_TSS_COLORARG2] = D3D9_TA_CURRENT;
            ss[D3D9_TSS_ALPHAOP] = D3D9_TOP_DISABLE;
            ss[D3D9_TSS_TEXCOORDINDEX] = c.oneSet ? 0 : s;
            uint32_t* sampler = m_samplerStates[s];
            sampler[D3D9_SAMP_ADDRESSU] = sampler[D3D9_SAMP_ADDRESSV] = WRAP;
            sampler[D3D9_SAMP_MAGFILTER] = sampler[D3D9_SAMP_MINFILTER] = D3D9_TEXF_LINEAR;
            sampler[D3D9_SAMP_MIPFILTER] = D3D9_TEXF_LINEAR;
            m_textures[s] = m_texture;
        }
        m_stageStates[1][D3D9_TSS_TEXTURETRANSFORMFLAGS] = c.transform;
        m_samplerStates[1][D3D9_SAMP_ADDRESSU] = c.address;
        if (c.unbound)
            m_textures[1] = nullptr;
        m_state.stages = c.stages;
    }

    CD3d9Texture* m_texture = nullptr;
    CD3d9Texture* m_textures[3] = {};
    uint32_t m_renderStates[CD3d9Device::RENDER_STATES] = {};
    uint32_t m_samplerStates[3][CD3d9Device::SAMPLER_STATES] = {};
    uint32_t m_stageStates[3][CD3d9Device::STAGE_STATES] = {};
    D3d9DrawState m_state{};
};

} // namespace

TEST_F(D3d9Stages, TheProgramTakesSeveralStagesOfTheGamesOperations) {
    for (const StageCase& c : s_stageCases) {
        Apply(c);
        D3d9FastProgram program;
        EXPECT_EQ(ID3d9FastProgramSetup(m_state, &program), c.taken) << c.what;
        if (!c.taken)
            continue;
        EXPECT_EQ(program.stages, c.stages) << c.what;
        for (uint32_t s = 0; s < c.stages; ++s) {
            EXPECT_EQ(program.stage[s].samples, c.samples[s]) << c.what << ", stage " << s;
            EXPECT_EQ(program.stage[s].unbound, m_textures[s] == nullptr) << c.what;
            if (c.samples[s]) {
                EXPECT_EQ(program.stage[s].levelsOf, c.oneSet ? c.levelsOf[s] : s) << c.what;
            }
        }
    }
}

// Four pixels a channel a register take each pixel's own steps, bit for bit: every case's
// stages, with the alpha operations off, modulating and blending, on colours in and out of
// 0..1.
TEST_F(D3d9Stages, ChannelsAtOnceGiveEachPixelsOwnColours) {
    const D3d9Vec4 diffuse[4] = {{0.2f, 0.5f, 0.9f, 0.7f},
                                 {1.3f, -0.2f, 0.5f, 0.25f},
                                 {0, 1, 0.5f, 1},
                                 {0.33f, 0.66f, 0.01f, 0.5f}};
    D3d9Vec4 texels[D3D9_FAST_STAGES][4];
    for (uint32_t s = 0; s < D3D9_FAST_STAGES; ++s)
        for (int k = 0; k < 4; ++k)
            texels[s][k] = D3d9Vec4{0.1f * float(s + k), 0.9f - 0.2f * float(k), 0.45f,
                                    0.3f + 0.15f * float(s)};
    D3d9Vec4 byChannel[4];
    for (int c = 0; c < 4; ++c)
        byChannel[c] = D3d9Vec4{diffuse[0][c], diffuse[1][c], diffuse[2][c], diffuse[3][c]};
    for (const StageCase& c : s_stageCases) {
        if (!c.taken)
            continue;
        for (uint32_t alphaOp :
             {D3D9_TOP_DISABLE, D3D9_TOP_MODULATE, D3D9_TOP_BLENDTEXTUREALPHA, D3D9_TOP_ADD}) {
            Apply(c);
            for (uint32_t s = 0; s < 3; ++s) {
                m_stageStates[s][D3D9_TSS_ALPHAOP] = alphaOp;
                m_stageStates[s][D3D9_TSS_ALPHAARG1] = D3D9_TA_TEXTURE;
                m_stageStates[s][D3D9_TSS_ALPHAARG2] = D3D9_TA_CURRENT | D3D9_TA_COMPLEMENT;
            }
            m_renderStates[D3D9_RS_TEXTUREFACTOR] = 0x80FF4020;
            D3d9FastProgram program;
            ASSERT_TRUE(ID3d9FastProgramSetup(m_state, &program)) << c.what;
            D3d9Vec4 each[4], channels[2][4];
            ID3d9FastProgramColors(program, diffuse, texels, 0xF, each);
            ID3d9FastProgramChannels(program, byChannel, texels, channels[0]);
            // The AVX2 build of the same steps, where the processor has it.
            const bool wide = __builtin_cpu_supports("avx2");
            if (wide)
                ID3d9FastProgramChannelsAvx2(program, byChannel, texels, channels[1]);
            for (int build = 0; build < (wide ? 2 : 1); ++build)
                for (int k = 0; k < 4; ++k)
                    for (int ch = 0; ch < 4; ++ch) {
                        const float a = each[k][ch], b = channels[build][ch][k];
                        EXPECT_EQ(memcmp(&a, &b, sizeof a), 0)
                            << c.what << ", alpha operation " << alphaOp << ", pixel " << k
                            << ", channel " << ch << ": " << a << " one at a time, " << b
                            << " four at once" << (build == 1 ? " (AVX2)" : "");
                    }
        }
    }
}
