/*
 * Drives the shader half of a Direct3D 9 context through driver commands and checks what gets
 * built, cached, uploaded and dropped. Shader objects come either from a builder installed by the
 * test, which makes two-pass objects, or from pass records placed in the test core. Draw calls run
 * between D3d9TraceStart and D3d9TraceStop, and the recorded call lines are then counted by
 * prefix. The program handle and the live-object count are shared between the shader class and the
 * tests, so the handle has to be put back after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gr/dx9/dx9programtest.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9test.h"
#include "platform/d3d9/d3d9test.h"

namespace {

// PassVertexInfo reads this when it is called, not when the shader is built, so a test may set its
// own program before the first draw.
uint32_t s_program = DX_SHADER_GENERATED;
uint32_t s_live = 0; // shader objects not yet destroyed

// A shader object of two passes whose vertex program is `s_program`.
class CCtxShader : public CDxShader {
public:
    CCtxShader(DxShaderState* state, uint32_t shaderId) : CDxShader(state, shaderId) { ++s_live; }
    ~CCtxShader() override { --s_live; }
    uint32_t BeginPass(uint32_t, DxPassBegin* out) override {
        *out = DxPassBegin{};
        return 1;
    }
    uint32_t PassCount() const override { return 2; }
    void PassVertexInfo(uint32_t, DxPassVertexInfo* info) const override {
        *info = DxPassVertexInfo{s_program, 0, 0, {}};
    }
};

// Has the signature of buildFixedFunction, so a test can install it there. The object is handed
// over to the shader state, and s_live shows when it has been deleted.
CDxShader* BuildTwoPasses(DxShaderState* state, uint32_t shaderId) {
    return new CCtxShader(state, shaderId);
}

size_t Calls(const std::string& prefix) {
    // rfind with position 0 can match at the start of the line alone. The open bracket in a prefix
    // matters: "SetVertexShader(" leaves out the SetVertexShaderConstantF lines.
    size_t n = 0;
    for (const std::string& line : D3d9TraceLines())
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

class DxShaderContext : public DxDeviceTest {
public:
    void TearDown() override {
        // The variable outlives the fixture, and a handle from one test's cache would mean nothing
        // to the next test's context.
        s_program = DX_SHADER_GENERATED;
        DxDeviceTest::TearDown();
    }
};

} // namespace

TEST_F(DxShaderContext, CommandsBuildAndReleaseTheContextsShaders) {
    DxContext* context = Open();
    DxShaderState& shader = context->shader;
    ASSERT_NE(shader.vertexShaderCache, nullptr) << "the device's state reset makes the cache";
    EXPECT_EQ(shader.device, context->device);
    EXPECT_EQ(Command(DDI_CMD_BUILD_SHADER, {5}), DDI_ERR_FAILED) << "no kind gives passes";
    EXPECT_EQ(Command(DDI_CMD_RELEASE, {DDI_ID_SHADER, 5}), DDI_OK);
    EXPECT_TRUE(shader.shaders.empty());
    EXPECT_EQ(Command(DDI_CMD_RELEASE, {DDI_ID_SHADER, 900}), DDI_OK) << "never created";

    // From here a build succeeds without the core supplying any passes for the shader.
    shader.buildFixedFunction = &BuildTwoPasses;
    EXPECT_EQ(Command(DDI_CMD_BUILD_SHADER, {5}), DDI_OK);
    ASSERT_EQ(shader.shaders.size(), 1u);
    context->devLost = 1;
    EXPECT_EQ(Command(DDI_CMD_BUILD_SHADER, {6}), DDI_ERR_LOST);
    context->devLost = 0;
    EXPECT_EQ(shader.shaders.size(), 1u) << "a lost device builds nothing";

    // A drawn pass leaves a vertex shader in the cache; new shaders drop objects and cache.
    uint32_t map[DX_CONST_NOT_BUILTIN];
    // The draw both begins the pass and fills map, which has one entry for each built-in constant.
    ASSERT_TRUE(IDxShaderSelect(context, 5, 0, 0, 0x2, 0, 0, nullptr, 0, map));
    EXPECT_EQ(shader.vertexShaderCache->ComboCount(), 1u);
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {0x1000}), DDI_OK);
    EXPECT_TRUE(shader.shaders.empty());
    ASSERT_NE(shader.vertexShaderCache, nullptr) << "made again by the state reset";
    EXPECT_EQ(shader.vertexShaderCache->ComboCount(), 0u);
    EXPECT_EQ(shader.shaderArray[5], nullptr);

    // Trilinear changes rebuild the shaders too.
    IDxShaderGet(&shader, 5);
    // The get above puts an object back first; without it the empty check would pass even if this
    // command dropped nothing.
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {0x4000}), DDI_OK);
    EXPECT_TRUE(shader.shaders.empty());
    EXPECT_NE(shader.vertexShaderCache, nullptr);
    shader.buildFixedFunction = &BuildTwoPasses;
    IDxShaderGet(&shader, 5);
    // The two apply commands have destroyed the earlier objects, so one live object is exactly the
    // shader built on the line before.
    EXPECT_EQ(s_live, 1u);
    DxTestBuffer destroy;
    destroy.Add(DDI_CMD_DESTROY_CONTEXT, DDI_DESTROY_CONTEXT_BYTES);
    EXPECT_EQ(destroy.Run(), DDI_OK);
    EXPECT_EQ(s_live, 0u) << "command 5 destroys the shader objects";
    EXPECT_EQ(D3d9LiveObjects(), 0u);
}

TEST_F(DxShaderContext, DrawsUploadTheCoresConstantsAcrossResets) {
    DxContext* context = Open();
    DxShaderState& shader = context->shader;
    Core().constants = {1, 2, 3, 4};
    // A constant's entry packs its register count above its first register: 4 << 16 | 0 covers c0
    // to c3, and 1 << 16 | 60 covers c60 alone.
    std::vector<uint8_t> record =
        Record(Tokens("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c60"),
               {{4 << 16 | 0, "grWorldViewProj"}, {1 << 16 | 60, "myTint"}});
    s_program = shader.vertexShaderCache->AddProgram(record.data(), record.size());
    ASSERT_NE(s_program, DX_PROGRAM_NONE);
    shader.buildFixedFunction = &BuildTwoPasses;
    IDxShaderGet(&shader, 1);
    uint32_t map[DX_CONST_NOT_BUILTIN];
    // The 0 is the position of myTint in the core's list of constant names, which the check after
    // the loop confirms.
    DxConstOverride tint{0, {5, 6, 7, 8}};

    // The rows depend on their order, since each draw is compared with the values the previous row
    // left on the device. The last row repeats the core's value yet expects an upload and a bind,
    // because a reset loses the device's registers and shader.
    struct Step {
        const char* what;
        const DxConstOverride* overrides;
        bool resetFirst;
        size_t uploads;
        size_t binds;
    } steps[] = {
        {"first draw", nullptr, false, 1, 1},
        {"same values", nullptr, false, 0, 0},
        {"the draw's override", &tint, false, 1, 0},
        {"same override", &tint, false, 0, 0},
        {"the core's value again", nullptr, false, 1, 0},
        {"after a device reset", nullptr, true, 1, 1},
    };
    for (const Step& step : steps) {
        if (step.resetFirst) {
            // The reset runs before the trace starts, so the calls it makes itself are not counted
            // against the draw.
            ASSERT_EQ(Command(DDI_CMD_RESET, {}), DDI_OK);
        }
        D3d9TraceStart();
        ASSERT_TRUE(IDxShaderSelect(context, 1, 0, 0, 0x2, 0, 0, step.overrides,
                                    step.overrides ? 1 : 0, map))
            << step.what;
        D3d9TraceStop();
        EXPECT_EQ(Calls("SetVertexShaderConstantF(60, 1)"), step.uploads) << step.what;
        EXPECT_EQ(Calls("SetVertexShader("), step.binds) << step.what;
    }
    EXPECT_EQ(Core().constNames, std::vector<std::string>{"myTint"})
        << "names outside the table are the core's to number";
    // Entry 5 belongs to grWorldViewProj and repeats the register span from the record. Entry 0 is
    // a built-in the program does not name.
    EXPECT_EQ(map[5], 4u << 16 | 0) << "built-in constants are left to the draw code";
    EXPECT_EQ(map[0], DX_REGISTER_NONE);
    shader.vertexShaderCache->ReleaseProgram(s_program);
}

TEST_F(DxShaderContext, FixedFunctionShadersComeFromTheCoresPasses) {
    DxContext* context = Open();
    auto stage = [](uint32_t colorOp, int32_t texture) {
        return DdiStageDef{0x1 | 0x2, colorOp, 0, 0, texture, 0, -1, ~0u, ~0u};
    };
    // A record whose first field is zero closes a pass. Its second field, 7, is the blend mode
    // that the haze check at the end relies on.
    DdiStageDef passRecord{0, 7, 0, 0, -1, 0, -1, ~0u, ~0u};
    // Pass 0's second stage has no stage equivalent: the core is asked with less room.
    Core().passes[9] = {{stage(0, 4), stage(1, 5), passRecord}, {stage(13, 6), passRecord}};
    // Here the very first stage is the one without an equivalent, so cutting the pass shorter
    // leaves nothing to draw. Shader 9 survives because its pass 0 keeps the stage with texture 4.
    Core().passes[10] = {{stage(1, 4), passRecord}};
    Core().materialFlags = 0x4;
    ASSERT_GE(context->adapter.textureStages, 2u);
    EXPECT_EQ(Command(DDI_CMD_BUILD_SHADER, {9}), DDI_OK);
    EXPECT_EQ(Command(DDI_CMD_BUILD_SHADER, {10}), DDI_ERR_FAILED) << "no pass comes down";
    EXPECT_EQ(Command(DDI_CMD_BUILD_SHADER, {11}), DDI_ERR_FAILED) << "no passes at all";
    EXPECT_EQ(Core().held, std::vector<uint32_t>{9}) << "only the built shader is held";

    DxShaderState& shader = context->shader;
    ASSERT_EQ(IDxShaderGet(&shader, 9)->PassCount(), 2u);
    DxPassBegin begin;
    // Starts as neither pass index, so reading 0 afterwards proves that the call stored the pass
    // it began.
    uint32_t last = 9;
    D3d9TraceStart();
    ASSERT_EQ(IDxShaderBeginPass(&shader, 9, 0, &begin, &last), 1u);
    D3d9TraceStop();
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(begin.stageCount, 1u) << "pass 0 came down to one texture stage";
    EXPECT_EQ(begin.textureIds[0], 4u);
    EXPECT_EQ(Calls("SetTextureStageState(0, 1, 0x2)"), 1u) << "select the texture";
    EXPECT_EQ(Calls("SetRenderState(19, 0x5)"), 1u) << "source-alpha blending";
    ASSERT_EQ(IDxShaderBeginPass(&shader, 9, 1, &begin, &last), 1u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(begin.textureIds[0], 6u);

    // Blend mode 7 hazes with the context's colour, written only when it changes.
    context->hazeOn = 1;
    context->hazeColorWord = 0xFF112233;
    D3d9TraceStart();
    for (int draw = 0; draw < 2; ++draw)
        IDxShaderBeginPass(&shader, 9, 0, &begin, &last);
    D3d9TraceStop();
    // The prefix stops after the state number and so counts a write of whatever value: two draws,
    // one write.
    EXPECT_EQ(Calls("SetRenderState(34, "), 1u);
}

TEST_F(DxShaderContext, TwoStageAdaptersAskForPassesOfThreeRecordsFirst) {
    D3d9Profile profile = D3d9DefaultProfile();
    profile.adapters[0].caps.maxTextureBlendStages = 2;
    // The profile has to be in place before Open, because the context takes its stage count from
    // the adapter's caps.
    D3d9SetProfile(profile);
    DxContext* context = Open();
    ASSERT_EQ(context->adapter.textureStages, 2u);
    auto stage = [](uint32_t colorOp) {
        return DdiStageDef{0x1 | 0x2, colorOp, 0, 0, 0, 0, -1, ~0u, ~0u};
    };
    DdiStageDef passRecord{0, 0, 0, 0, -1, 0, -1, ~0u, ~0u};
    // The second stage has no stage equivalent: the pass comes down to one texture stage.
    Core().passes[21] = {{stage(13), stage(1), stage(13), passRecord}};
    // Cleared so that the list holds the requests of this build alone.
    Core().rooms.clear();
    EXPECT_EQ(Command(DDI_CMD_BUILD_SHADER, {21}), DDI_OK);
    // Three records are two texture stages plus the closing pass record. When that does not come
    // down, the second request leaves room for one stage and the closing record.
    EXPECT_EQ(Core().rooms, (std::vector<uint32_t>{3, 2}));
    DxPassVertexInfo info;
    IDxShaderGet(&context->shader, 21)->PassVertexInfo(0, &info);
    EXPECT_EQ(info.texCoordCount, 1u);
}
