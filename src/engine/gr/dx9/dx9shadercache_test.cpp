#include "engine/gr/dx9/dx9shadercache.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/bytes.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9logtest.h"
#include "engine/gr/dx9/dx9programtest.h"
#include "platform/d3d9/d3d9test.h"
#include "platform/d3d9/d3d9vs.h"

namespace {

std::vector<std::string> s_resolved;
uint32_t s_resolveCalls = 0;

// Material constants as the core numbers them: in order of first sight.
uint32_t Resolve(const char* name, uint32_t registers) {
    ++s_resolveCalls;
    for (size_t i = 0; i < s_resolved.size(); ++i)
        if (s_resolved[i] == name)
            return static_cast<uint32_t>(i);
    s_resolved.push_back(name);
    (void)registers;
    return static_cast<uint32_t>(s_resolved.size() - 1);
}

class DxShaderCacheTest : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        s_resolved.clear();
        s_resolveCalls = 0;
        ASSERT_EQ(MakeDevice(), D3D9_OK);
        m_cache = new CDxShaderCache(m_device, &Resolve);
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        delete m_cache;
        LogQueueClose(m_log);
        D3d9Test::TearDown();
    }
    CD3d9VertexShader* Generated(uint32_t lighting, uint32_t layout,
                                 std::vector<uint32_t> texGen = {},
                                 const std::vector<uint32_t>** binding = nullptr) {
        const std::vector<uint32_t>* list = nullptr;
        CD3d9VertexShader* shader =
            m_cache->GetVertexShader(&list, DX_SHADER_GENERATED, lighting, layout,
                                     static_cast<uint32_t>(texGen.size()), texGen.data(), 20);
        if (binding != nullptr)
            *binding = list;
        return shader;
    }
    void LimitConstants(uint32_t count) {
        D3d9Profile profile = D3d9GetProfile();
        profile.adapters[0].caps.maxVertexShaderConst = count;
        D3d9SetProfile(profile);
    }

    CDxShaderCache* m_cache = nullptr;
    LogQueue* m_log = nullptr;
};

const char* const REDUCING = "Failed to create vertex shader, reducing complexity.\n";

} // namespace

TEST_F(DxShaderCacheTest, GeneratedShadersAreBuiltOncePerKey) {
    const std::vector<uint32_t>* binding = nullptr;
    CD3d9VertexShader* a = Generated(0x180, 0x12, {}, &binding);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*binding, (std::vector<uint32_t>{5, 4 << 16 | 0, 6, 1 << 16 | 4}));
    EXPECT_EQ(Generated(0x180, 0x12), a) << "the same key must find the same shader";
    EXPECT_EQ(m_cache->ComboCount(), 1u);

    // {1, 0} and {0, 1} hash alike but are different shaders.
    DxShaderKey first{0x80, 0x202, DX_SHADER_GENERATED, 2, {1, 0}};
    DxShaderKey second{0x80, 0x202, DX_SHADER_GENERATED, 2, {0, 1}};
    EXPECT_EQ(CDxShaderCache::LookupHash(first), CDxShaderCache::LookupHash(second));
    CD3d9VertexShader* one = Generated(0x80, 0x202, {1, 0});
    CD3d9VertexShader* other = Generated(0x80, 0x202, {0, 1});
    ASSERT_NE(one, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(one, other);
    EXPECT_EQ(m_cache->ComboCount(), 3u);
    EXPECT_EQ(Generated(0x80, 0x202, {0, 1}), other);
    EXPECT_EQ(one->Program().code[1].src[0].index, 8u) << "oT0 of {1, 0} reads set 1 (v8)";
    EXPECT_TRUE(DxTestDrainLog(m_log).empty());
}

TEST_F(DxShaderCacheTest, RefusedKeysLosePointLightsThenDirectionalLightsThenHaze) {
    // Four registers: the position matrix fits, any further constant or literal does not.
    LimitConstants(4);
    CD3d9VertexShader* shader = Generated(0x3F | DX_LIGHT_DIFFUSE, 0x52);
    ASSERT_NE(shader, nullptr) << "vertex colour without haze needs nothing but c0-c3";
    // 7 point lights, 7 directional lights, then the haze: one line per refusal.
    EXPECT_EQ(DxTestDrainLog(m_log), std::vector<std::string>(15, REDUCING));
    DxShaderKey asked{0x3F | DX_LIGHT_DIFFUSE, 0x52, DX_SHADER_GENERATED, 0, {}};
    const DxShaderCombo* combo = m_cache->FindCombo(asked);
    ASSERT_NE(combo, nullptr) << "the shader is kept under the key as requested";
    EXPECT_EQ(combo->builtLighting, 0x80u | DX_LIGHT_DIFFUSE);
    EXPECT_EQ(Generated(0x3F | DX_LIGHT_DIFFUSE, 0x52), shader);
    EXPECT_TRUE(DxTestDrainLog(m_log).empty()) << "a later lookup builds nothing";

    // Three point lights and haze are lowered one point light at a time until it fits.
    LimitConstants(256);
    DxShaderKey heavy{0x3F | DX_LIGHT_DIFFUSE | DX_LIGHT_DUAL | DX_LIGHT_FACING,
                      0x40012,
                      DX_SHADER_GENERATED,
                      0,
                      {}};
    ASSERT_NE(Generated(heavy.lighting, heavy.layout), nullptr);
    uint32_t built = m_cache->FindCombo(heavy)->builtLighting;
    uint32_t steps = (7 - ((built >> 3) & 7)) + (7 - (built & 7));
    EXPECT_GT(steps, 0u) << "seven and seven lights exceed the instruction slots";
    EXPECT_EQ(built & ~0x3Fu, heavy.lighting & ~0x3Fu) << "the haze stays while lights go";
    EXPECT_EQ(DxTestDrainLog(m_log), std::vector<std::string>(steps, REDUCING));
}

TEST_F(DxShaderCacheTest, AKeyNoReductionSavesIsKeptEmptyAndLoggedOnce) {
    LimitConstants(4);
    // Lighting with normals needs the ambient register even with every light gone.
    EXPECT_EQ(Generated(0x09 | DX_LIGHT_DIFFUSE, 0x12), nullptr);
    std::vector<std::string> lines = DxTestDrainLog(m_log);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], REDUCING);
    EXPECT_EQ(lines[4], "No vertex shader for lighting 00000109, layout 00000012; its items "
                        "are not drawn.");
    EXPECT_EQ(Generated(0x09 | DX_LIGHT_DIFFUSE, 0x12), nullptr);
    EXPECT_TRUE(DxTestDrainLog(m_log).empty()) << "the refusal is remembered, not retried per draw";
}

TEST_F(DxShaderCacheTest, ProgramsAreSharedByContentAndIdsReused) {
    std::vector<uint8_t> vs = Record(Tokens("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0"),
                                     {{4 << 16 | 0, "grWorldViewProj"}});
    std::vector<uint8_t> renamed =
        Record(Tokens("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0"), {{4 << 16 | 0, "myMatrix"}});
    uint32_t id = m_cache->AddProgram(vs.data(), vs.size());
    ASSERT_NE(id, DX_PROGRAM_NONE);
    EXPECT_EQ(m_cache->AddProgram(vs.data(), vs.size()), id);
    EXPECT_EQ(m_cache->ProgramRefs(id), 2u);
    uint32_t otherId = m_cache->AddProgram(renamed.data(), renamed.size());
    EXPECT_NE(otherId, id) << "programs that differ only in a constant name are different";

    const std::vector<uint32_t>* binding = nullptr;
    CD3d9VertexShader* shader = m_cache->GetVertexShader(&binding, id, 7, 7, 9, nullptr, 20);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(*binding, (std::vector<uint32_t>{5, 4 << 16 | 0}));
    EXPECT_EQ(m_cache->GetVertexShader(&binding, id, 0, 0, 0, nullptr, 20), shader)
        << "a precompiled program's combination ignores the lighting, layout and count";
    uint32_t live = D3d9LiveObjects();

    m_cache->ReleaseProgram(id);
    EXPECT_EQ(m_cache->ProgramRefs(id), 1u);
    EXPECT_EQ(D3d9LiveObjects(), live);
    m_cache->ReleaseProgram(id);
    EXPECT_EQ(m_cache->ProgramRefs(id), 0u);
    EXPECT_EQ(D3d9LiveObjects(), live - 1) << "the last release frees the device shader";
    EXPECT_EQ(m_cache->ComboCount(), 0u);

    std::vector<uint8_t> third = Record(Tokens("vs_1_1\ndcl_position v0\nmov oPos, v0"));
    EXPECT_EQ(m_cache->AddProgram(third.data(), third.size()), id) << "the freed id comes back";
    EXPECT_EQ(m_cache->AddProgram(vs.data(), vs.size()), otherId + 1);
}

TEST_F(DxShaderCacheTest, RefusedProgramsGiveNoShader) {
    // Reads c252-c255: beyond a device file of 128 constants.
    std::vector<uint8_t> vs = Record(Tokens("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c252\n"
                                            "mov oD0, c255"));
    LimitConstants(128);
    uint32_t id = m_cache->AddProgram(vs.data(), vs.size());
    const std::vector<uint32_t>* binding = nullptr;
    EXPECT_EQ(m_cache->GetVertexShader(&binding, id, 0, 0, 0, nullptr, 20), nullptr);
    EXPECT_EQ(DxTestDrainLog(m_log),
              std::vector<std::string>{"Vertex program 0 refused by the device."});
    EXPECT_EQ(m_cache->GetVertexShader(&binding, id, 0, 0, 0, nullptr, 20), nullptr);
    EXPECT_TRUE(DxTestDrainLog(m_log).empty());

    // The device offers no pixel shaders: each request tries again, the binding list is
    // built once.
    std::vector<uint8_t> ps =
        Record({0xFFFF0101, 0x0000FFFF},
               {{1 << 16 | 0, "glow"}, {1 << 16 | 1, "grHazeColor"}, {2 << 16 | 2, "glow"}});
    uint32_t psId = m_cache->AddProgram(ps.data(), ps.size());
    EXPECT_NE(psId, id);
    EXPECT_EQ(m_cache->GetPixelShader(psId, &binding), nullptr);
    EXPECT_EQ(*binding, (std::vector<uint32_t>{50, 1 << 16 | 1, 54, 1 << 16 | 0, 54, 2 << 16 | 2}))
        << "sorted by id; the two constants named alike keep their order";
    EXPECT_EQ(m_cache->GetPixelShader(psId, &binding), nullptr);
    EXPECT_EQ(s_resolveCalls, 2u) << "the binding list is built on the first request only";
    EXPECT_DEATH(m_cache->GetVertexShader(&binding, psId, 0, 0, 0, nullptr, 20),
                 "!vsData->isPixelShader");
    EXPECT_DEATH(m_cache->ReleaseProgram(77), "index < m_count");
}

TEST(DxShaderProgram, RecordsAreReadOnlyWhenWhollyInside) {
    std::vector<uint8_t> good = Record({0xFFFE0101, 0x0000FFFF}, {{1 << 16 | 4, "grTime"}});
    DxProgram program;
    ASSERT_TRUE(IDxProgramRead(good.data(), good.size(), &program));
    EXPECT_EQ(program.tokens, (std::vector<uint32_t>{0xFFFE0101, 0x0000FFFF}));
    EXPECT_EQ(program.names, std::vector<std::string>{"grTime"});
    const size_t nameTable = DX_PROGRAM_HEADER + 8 + 4;
    struct Case {
        const char* name;
        size_t offset; // field changed, or SIZE_MAX to cut the record
        uint32_t value;
    } cases[] = {
        {"size beyond the bytes", DX_PROGRAM_SIZE, static_cast<uint32_t>(good.size())},
        {"size below the header", DX_PROGRAM_SIZE, 4},
        {"no tokens", DX_PROGRAM_TOKEN_COUNT, 0},
        {"tokens past the end", DX_PROGRAM_TOKEN_COUNT, 0x40000000},
        {"tokens before the start", DX_PROGRAM_TOKENS, static_cast<uint32_t>(-13)},
        {"constant count overflowing", DX_PROGRAM_CONST_COUNT, 0x40000001},
        {"words past the end", DX_PROGRAM_CONST_WORDS, 1000},
        {"name table before the start", DX_PROGRAM_CONST_NAMES, static_cast<uint32_t>(-100)},
        {"name outside", nameTable, 0x7FFFFFFF},
        {"name without its zero", nameTable, static_cast<uint32_t>(good.size() - 1 - nameTable)},
        {"zero registers", DX_PROGRAM_HEADER + 8, 4},
        {"record cut short", SIZE_MAX, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        size_t available = bad.size();
        if (c.offset == SIZE_MAX)
            available = DX_PROGRAM_HEADER - 1;
        else
            StoreU32(&bad[c.offset], c.value);
        if (std::string(c.name) == "name without its zero")
            bad.back() = 'x';
        EXPECT_FALSE(IDxProgramRead(bad.data(), available, &program)) << c.name;
    }
}

TEST(DxShaderProgram, BuiltInNamesAndBindingLists) {
    struct Case {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"grProjection", 0},    {"grView", 1},
        {"grViewProj", 2},      {"grLightDirDiffuse7", 14},
        {"grLightDirDir0", 15}, {"grLightPtPos7", 38},
        {"grTexTrans3", 42},    {"grCameraPosition", 47},
        {"grBones", 53},        {"grBone", 54},
        {"grTexTrans8", 54},    {"gr", 54},
        {"GrView", 54},         {"", 54},
        {"grViewProjX", 54},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDxShaderConstantId(c.name), c.id) << c.name;
    for (uint32_t id = 0; id < 54; ++id)
        EXPECT_EQ(IDxShaderConstantId(IDxShaderConstantName(id)), id);
    EXPECT_EQ(IDxShaderConstantName(54), nullptr);

    s_resolved = {"earlier"};
    const uint32_t words[] = {1 << 16 | 9, 3 << 16 | 0, 1 << 16 | 8, 1 << 16 | 3};
    const char* const names[] = {"grSparkle", "grWorld", "grTime", "grWorld"};
    std::vector<uint32_t> binding;
    IDxShaderBindList({4, words, names}, &Resolve, &binding);
    EXPECT_EQ(binding, (std::vector<uint32_t>{3, 3 << 16 | 0, 3, 1 << 16 | 3, 49, 1 << 16 | 8, 55,
                                              1 << 16 | 9}))
        << "an unknown gr name is a material constant; equal ids keep the table order";
}

TEST(DxShaderProgram, LightingWordOfADraw) {
    struct Case {
        uint32_t keyWord, materialFlags, hazeOn, secondHaze, dirs, points, expected;
    } cases[] = {
        {0x1, 0, 1, 0, 2, 3, 0x1 << 8 | 0 << 6 | 3 << 3 | 2}, // linear haze
        {0x1, 0, 1, 1, 0, 0, 0x1 << 8 | 1 << 6},              // second range
        {0x1, 0, 0, 1, 0, 0, 0x1 << 8 | 2 << 6},              // haze off
        {0x3, DX_MATERIAL_HAZE_OFF, 1, 1, 1, 1, 0x3 << 8 | 2 << 6 | 1 << 3 | 1},
        {0x1, DX_MATERIAL_HALF_LAMBERT, 1, 0, 1, 0, 0x9 << 8 | 1}, // half-Lambert bit
        {0x1, 0, 1, 0, 8, 8, 0x1 << 8 | 7 << 3 | 7},               // the eighth light is dropped
        {0x1, 0, 1, 0, 10, 9, 0x1 << 8 | 7 << 3 | 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDxShaderLightingWord(c.keyWord, c.materialFlags, c.hazeOn, c.secondHaze, c.dirs,
                                        c.points),
                  c.expected)
            << std::hex << c.keyWord << " " << c.materialFlags << " " << std::dec << c.dirs << " "
            << c.points;
}

TEST_F(DxShaderCacheTest, MaterialConstantsAreUploadedOnlyWhenTheyChange) {
    // Built-ins 5 and 47, material constants 0 (override), 1 (core value), 3 (beyond the
    // core's table) and 2 at a register beyond the device's file.
    const std::vector<uint32_t> binding = {5,  4 << 16 | 0, 47, 1 << 16 | 4,   54, 1 << 16 | 5,
                                           55, 1 << 16 | 6, 56, 1 << 16 | 300, 57, 1 << 16 | 7};
    const float values[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    DxConstOverride overrides[2] = {{0, {9, 8, 7, 6}}, {4, {0, 0, 0, 0}}};
    float cache[256][4] = {};
    uint32_t map[54];
    D3d9TraceStart();
    IDxShaderUploadConstants(m_device, cache, 256, binding, &values[0][0], 3, overrides, 2, map);
    IDxShaderUploadConstants(m_device, cache, 256, binding, &values[0][0], 3, overrides, 2, map);
    overrides[0].value[3] = 5;
    IDxShaderUploadConstants(m_device, cache, 256, binding, &values[0][0], 3, overrides, 2, map);
    D3d9TraceStop();
    EXPECT_EQ(D3d9TraceLines(), (std::vector<std::string>{"SetVertexShaderConstantF(5, 1)",
                                                          "SetVertexShaderConstantF(6, 1)",
                                                          "SetVertexShaderConstantF(5, 1)"}));
    EXPECT_EQ(cache[5][3], 5.0f);
    EXPECT_EQ(cache[6][0], 2.0f);
    EXPECT_EQ(map[5], 4u << 16 | 0);
    EXPECT_EQ(map[47], 1u << 16 | 4);
    EXPECT_EQ(map[0], DX_REGISTER_NONE);
    EXPECT_EQ(map[53], DX_REGISTER_NONE);
}

namespace {

// A shader object of a given number of passes, each with the generated vertex shader of
// the pass's key word.
class CTestShader : public CDxShader {
public:
    CTestShader(DxShaderState* state, uint32_t shaderId, uint32_t passes)
        : CDxShader(state, shaderId), m_passes(passes) {}
    uint32_t BeginPass(uint32_t pass, DxPassBegin* out) override {
        *out = DxPassBegin{};
        out->stageCount = pass + 1;
        return 1;
    }
    uint32_t PassCount() const override { return m_passes; }
    void PassVertexInfo(uint32_t pass, DxPassVertexInfo* info) const override {
        *info = DxPassVertexInfo{DX_SHADER_GENERATED, 1, 0, {}}; // diffuse
        if (pass == 1)
            info->keyWord = 0x11; // diffuse, halved
    }

private:
    uint32_t m_passes;
};

// Material shader ids: odd ones carry precompiled data; ids below 10 precompiled data
// without passes; fixed-function shaders have two passes, except id 4 which has none.
uint32_t IsBinary(uint32_t shaderId) {
    return shaderId & 1;
}
CDxShader* BuildPrecompiled(DxShaderState* state, uint32_t shaderId) {
    return new CTestShader(state, shaderId, shaderId < 10 ? 0 : 3);
}
CDxShader* BuildFixed(DxShaderState* state, uint32_t shaderId) {
    return new CTestShader(state, shaderId, shaderId == 4 ? 0 : 2);
}

DdiResult Build(DxShaderState* state, uint32_t shaderId) {
    uint32_t record[3] = {12, 32, shaderId};
    return IDxShaderBuild(state, reinterpret_cast<const DdiCommand*>(record));
}

} // namespace

TEST(DxShaderObjects, KindsAreTriedInOrderAndReleasedBySlot) {
    DxShaderState state;
    EXPECT_EQ(Build(&state, 3), DDI_ERR_FAILED) << "no builders: a shader without passes";
    IDxShaderRelease(&state, 3);
    state.isBinary = &IsBinary;
    state.buildPrecompiled = &BuildPrecompiled;
    state.buildFixedFunction = &BuildFixed;
    struct Case {
        uint32_t shaderId;
        DdiResult result;
        uint32_t passes;
    } cases[] = {
        {11, DDI_OK, 3}, // precompiled
        {3, DDI_OK, 2},  // precompiled without passes: fixed function instead
        {2, DDI_OK, 2},  // fixed function
        {4, DDI_ERR_FAILED, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Build(&state, c.shaderId), c.result) << c.shaderId;
        EXPECT_EQ(IDxShaderGet(&state, c.shaderId)->PassCount(), c.passes) << c.shaderId;
    }
    EXPECT_EQ(state.shaderArray.size(), 12u);
    EXPECT_EQ(state.shaders.size(), 4u) << "the precompiled shader without passes is gone";

    DxPassBegin begin;
    uint32_t last = 9;
    EXPECT_EQ(IDxShaderBeginPass(&state, 11, 1, &begin, &last), 1u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(IDxShaderBeginPass(&state, 11, 2, &begin, &last), 1u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(begin.stageCount, 3u);
    last = 9;
    EXPECT_EQ(IDxShaderBeginPass(&state, 4, 0, &begin, &last), 0u);
    EXPECT_EQ(last, 9u);

    IDxShaderRelease(&state, 7); // never created
    IDxShaderRelease(&state, 500);
    IDxShaderRelease(&state, 2);
    EXPECT_EQ(state.shaderArray[2], nullptr);
    EXPECT_EQ(state.shaders.size(), 3u);
    EXPECT_EQ(IDxShaderGet(&state, 2)->PassCount(), 2u) << "the next use builds it again";
    IDxShaderReleaseAll(&state);
    EXPECT_TRUE(state.shaders.empty());
    for (CDxShader* slot : state.shaderArray)
        EXPECT_EQ(slot, nullptr);
}

TEST_F(DxShaderCacheTest, DrawsBindTheirVertexShaderAndFormatOnlyOnChange) {
    DxFvfCache fvfCache;
    DxShaderState state;
    state.device = m_device;
    state.vertexShaderCache = m_cache;
    state.fvfCache = &fvfCache;
    state.buildFixedFunction = &BuildFixed;
    state.hazeOn = 1;
    uint32_t map[54];
    IDxShaderGet(&state, 2);
    D3d9TraceStart();
    for (int draw = 0; draw < 2; ++draw)
        ASSERT_TRUE(
            IDxShaderSetVertexShader(&state, 2, 0, 0, 0x112, 8, 0, nullptr, 0, nullptr, 0, map));
    ASSERT_TRUE(
        IDxShaderSetVertexShader(&state, 2, 0, 1, 0x112, 8, 0, nullptr, 0, nullptr, 0, map));
    D3d9TraceStop();
    std::vector<std::string> calls;
    for (const std::string& line : D3d9TraceLines())
        calls.push_back(line.substr(0, line.find('(')));
    EXPECT_EQ(calls, (std::vector<std::string>{"CreateVertexShader", "SetVertexShader", "SetFVF",
                                               "CreateVertexShader", "SetVertexShader"}))
        << "the second draw of pass 0 sets nothing; pass 1 only its own shader";
    DxShaderKey eight{0x100 | 0 << 6 | 7, 0x112, DX_SHADER_GENERATED, 0, {}};
    EXPECT_NE(m_cache->FindCombo(eight), nullptr) << "eight directional lights key as seven";
    EXPECT_NE(map[DXC_LIGHT_DIR_DIR0 + 6], DX_REGISTER_NONE);
    EXPECT_EQ(map[DXC_LIGHT_DIR_DIR0 + 7], DX_REGISTER_NONE);

    LimitConstants(4);
    EXPECT_FALSE(IDxShaderSetVertexShader(&state, 2, 0, 0, 0x12, 1, 0, nullptr, 0, nullptr, 0, map))
        << "no vertex shader: the item is not drawn";
    state.vertexShaderCache = nullptr; // the fixture's cache
    IDxShaderReleaseAll(&state);
    IDxFvfReleaseAll(&fvfCache);
}
