#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/dx9/dx9test.h"

namespace {

using DxStates = DxDeviceTest;

// The state calls a step made, as traced by the device.
std::vector<std::string> StateCalls(const std::function<void()>& step) {
    D3d9TraceStart();
    step();
    std::vector<std::string> calls;
    for (const std::string& line : D3d9TraceLines())
        if (line.find("State(") != std::string::npos)
            calls.push_back(line);
    D3d9TraceStop();
    return calls;
}

} // namespace

TEST_F(DxStates, StringsSetOnlyWhatChanges) {
    DxContext* c = Open();
    const uint32_t blend[5] = {1u << D3D9_RS_SRCBLEND | 1u << D3D9_RS_DESTBLEND |
                                   1u << D3D9_RS_ALPHABLENDENABLE,
                               0, D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA, 1};
    EXPECT_EQ(StateCalls([&] { IDxShaderApplyRs(c, 5, blend); }).size(), 3u);
    EXPECT_TRUE(StateCalls([&] { IDxShaderApplyRs(c, 5, blend); }).empty())
        << "the same string twice makes no call";
    const uint32_t none[2] = {0, 0};
    EXPECT_EQ(StateCalls([&] { IDxShaderApplyRs(c, 2, none); }),
              (std::vector<std::string>{"SetRenderState(19, 0x2)", "SetRenderState(20, 0x1)",
                                        "SetRenderState(27, 0x0)"}));
    // A single change back to the default clears the bit: a string omitting it makes no call.
    IDxShaderSetRenderState(c, D3D9_RS_ALPHATESTENABLE, 1);
    IDxShaderSetRenderState(c, D3D9_RS_ALPHATESTENABLE, 0);
    EXPECT_EQ(c->rsMask[0], 0u);
    EXPECT_TRUE(StateCalls([&] { IDxShaderApplyRs(c, 2, none); }).empty());
    // A stage string that drops TEXCOORDINDEX resets it to the stage number.
    const uint32_t coord[2] = {1u << D3D9_TSS_TEXCOORDINDEX, 1};
    const uint32_t plain[1] = {0};
    IDxShaderApplyTss(c, 3, 2, coord);
    EXPECT_EQ(StateCalls([&] { IDxShaderApplyTss(c, 3, 1, plain); }),
              std::vector<std::string>{"SetTextureStageState(3, 11, 0x3)"});
    IDxShaderStateOverlay(c);
    uint32_t value = 0;
    c->device->GetSamplerState(0, D3D9_SAMP_MAGFILTER, &value);
    EXPECT_EQ(value, 1u) << "point filtering";
    c->device->GetTextureStageState(0, D3D9_TSS_COLORARG2, &value);
    EXPECT_EQ(value, 0u) << "colour argument 2 is the diffuse colour";
}

TEST_F(DxStates, MalformedStringsAreFatalBeforeAnyChange) {
    DxContext* c = Open();
    const uint32_t shortString[3] = {0x08180000, 0, 5};
    EXPECT_DEATH(IDxShaderApplyRs(c, 3, shortString), "count == 2 \\+ bits");
    const uint32_t noMask[1] = {0};
    EXPECT_DEATH(IDxShaderApplyRs(c, 1, noMask), "count >= 2");
    EXPECT_DEATH(IDxShaderStateDefaultRs(7), "result != NODEF");
    EXPECT_EQ(c->rsMask[0], 0u);
}

TEST_F(DxStates, LightSlotsKeepTheColourOrder) {
    DxContext* c = Open();
    DxTestBuffer b;
    DdiCommand* cmd = b.Add(DDI_CMD_LIGHT, DDI_LIGHT_BYTES);
    DdiPutU32(cmd, 8, 3);
    DdiPutU32(cmd, 12, 0xABC);
    for (uint32_t i = 0; i < 3; ++i) {
        DdiPutF32(cmd, 16 + 4 * i, float(i + 1));
        DdiPutF32(cmd, 28 + 4 * i, float(i + 10));
        DdiPutU32(cmd, 40 + 4 * i, 100 + i);
    }
    DdiPutF32(cmd, 56, 4.0f);
    EXPECT_EQ(b.Run(), DDI_OK);
    const uint32_t* slot = c->lights[3];
    auto f = [](uint32_t bits) {
        float v;
        memcpy(&v, &bits, 4);
        return v;
    };
    EXPECT_EQ(slot[0], 0xABCu);
    EXPECT_EQ(slot[1], 100u);
    EXPECT_EQ(f(slot[4]), 1.0f) << "red first, as the core sends it";
    EXPECT_EQ(f(slot[6]), 3.0f);
    EXPECT_EQ(f(slot[7]), 0.0f);
    EXPECT_EQ(f(slot[8]), 10.0f);
    EXPECT_EQ(f(slot[12]), 8.0f);
    EXPECT_EQ(f(slot[13]), 4.0f);
    DdiPutU32(cmd, 8, 32);
    EXPECT_EQ(b.Run(), DDI_OK) << "a light number past the table is ignored";
}
