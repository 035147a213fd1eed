#include "engine/gr/dx9/dx9state.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9shaderbinary.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9stage.h"

namespace {

// The core's id of a named material constant, read from the table at each call since a
// later create-context command may replace it. Without the core's resolver no material
// constant has a value, so the id lies beyond any value array and is never uploaded.
uint32_t MatConstGetId(const char* name, uint32_t registers) {
    const DdiCallbacks* callbacks = IDxDdiGetCallbacks();
    if (callbacks->shaderConstantGetId == nullptr)
        return 0xFFFF;
    return callbacks->shaderConstantGetId(name, registers);
}

uint32_t Bits(const uint32_t* masks, uint32_t words) {
    uint32_t n = 0;
    for (uint32_t w = 0; w < words; ++w)
        n += static_cast<uint32_t>(std::popcount(masks[w]));
    return n;
}

uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// One state group (render states, one sampler or one stage): masks and values cached.
struct Group {
    uint32_t* masks;
    uint32_t* values;
    uint32_t words;
    uint32_t (*defaultOf)(uint32_t index, uint32_t state);
    uint32_t index;
    uint32_t (*set)(CD3d9Device* device, uint32_t index, uint32_t state, uint32_t value);
};

uint32_t RsDefault(uint32_t, uint32_t state) {
    return IDxShaderStateDefaultRs(state);
}

uint32_t SamplerDefault(uint32_t, uint32_t state) {
    return IDxShaderStateDefaultSampler(state);
}

uint32_t TssDefault(uint32_t stage, uint32_t state) {
    uint32_t value = IDxShaderStateDefaultTss(stage, state);
    return value == NODEF && state == D3D9_TSS_TEXCOORDINDEX ? stage : value;
}

void Apply(DxContext* context, const Group& g, uint32_t count, const uint32_t* string) {
    ASSERTMSG(count >= g.words, g.words == 2 ? "count >= 2" : "count >= 1");
    ASSERTMSG(count == g.words + Bits(string, g.words),
              g.words == 2 ? "count == 2 + bits" : "count == 1 + bits");
    for (uint32_t w = 0; w < g.words; ++w) {
        for (uint32_t gone = g.masks[w] & ~string[w]; gone != 0; gone &= gone - 1) {
            uint32_t state = 32 * w + static_cast<uint32_t>(std::countr_zero(gone));
            DxCheckResult(g.set(context->device, g.index, state, g.defaultOf(g.index, state)));
        }
    }
    const uint32_t* value = string + g.words;
    for (uint32_t w = 0; w < g.words; ++w) {
        for (uint32_t named = string[w]; named != 0; named &= named - 1) {
            uint32_t state = 32 * w + static_cast<uint32_t>(std::countr_zero(named));
            bool had = (g.masks[w] >> (state % 32)) & 1;
            if (!had || g.values[state] != *value) {
                DxCheckResult(g.set(context->device, g.index, state, *value));
                g.values[state] = *value;
            }
            ++value;
        }
    }
    for (uint32_t w = 0; w < g.words; ++w)
        g.masks[w] = string[w];
}

uint32_t SetRs(CD3d9Device* device, uint32_t, uint32_t state, uint32_t value) {
    return device->SetRenderState(state, value);
}

uint32_t SetSampler(CD3d9Device* device, uint32_t sampler, uint32_t state, uint32_t value) {
    return device->SetSamplerState(sampler, state, value);
}

uint32_t SetTss(CD3d9Device* device, uint32_t stage, uint32_t state, uint32_t value) {
    return device->SetTextureStageState(stage, state, value);
}

} // namespace

uint32_t IDxShaderStateDefaultRs(uint32_t state) {
    ASSERTMSG(state < SHADER_RS_COUNT, "state < SHADER_RS_COUNT");
    uint32_t result = NODEF;
    switch (state) {
    case D3D9_RS_FILLMODE:
        result = D3D9_FILL_SOLID;
        break;
    case D3D9_RS_CULLMODE:
        result = D3D9_CULL_CCW;
        break;
    case D3D9_RS_ALPHATESTENABLE:
    case D3D9_RS_ALPHAREF:
    case D3D9_RS_ALPHABLENDENABLE:
    case D3D9_RS_FOGCOLOR:
        result = 0;
        break;
    case D3D9_RS_SRCBLEND:
        result = D3D9_BLEND_ONE;
        break;
    case D3D9_RS_DESTBLEND:
        result = D3D9_BLEND_ZERO;
        break;
    case D3D9_RS_STENCILPASS:
        result = D3D9_STENCILOP_KEEP;
        break;
    case D3D9_RS_ALPHAFUNC:
    case D3D9_RS_STENCILFUNC:
        result = D3D9_CMP_ALWAYS;
        break;
    default:
        break;
    }
    if (result == NODEF)
        LogMsgA(2, "index %u", state);
    ASSERTMSG(result != NODEF, "result != NODEF");
    return result;
}

uint32_t IDxShaderStateDefaultSampler(uint32_t state) {
    ASSERTMSG(state < SHADER_SAMPLER_STATE_COUNT, "state < SHADER_SAMPLER_STATE_COUNT");
    uint32_t result = NODEF;
    switch (state) {
    case D3D9_SAMP_ADDRESSU:
    case D3D9_SAMP_ADDRESSV:
        result = D3D9_TADDRESS_WRAP;
        break;
    case D3D9_SAMP_MAGFILTER:
    case D3D9_SAMP_MINFILTER:
        result = D3D9_TEXF_POINT;
        break;
    case D3D9_SAMP_MIPFILTER:
        result = D3D9_TEXF_NONE;
        break;
    case D3D9_SAMP_MIPMAPLODBIAS:
        result = 0;
        break;
    case D3D9_SAMP_MAXANISOTROPY:
        result = 1;
        break;
    default:
        break;
    }
    ASSERTMSG(result != NODEF, "result != NODEF");
    return result;
}

uint32_t IDxShaderStateDefaultTss(uint32_t stage, uint32_t state) {
    ASSERTMSG(state < SHADER_TSS_COUNT, "state < SHADER_TSS_COUNT");
    switch (state) {
    case D3D9_TSS_COLOROP:
        return stage == 0 ? D3D9_TOP_MODULATE : D3D9_TOP_DISABLE;
    case D3D9_TSS_COLORARG1:
    case D3D9_TSS_ALPHAARG1:
        return D3D9_TA_TEXTURE;
    case D3D9_TSS_COLORARG2:
    case D3D9_TSS_ALPHAARG2:
        return D3D9_TA_CURRENT;
    case D3D9_TSS_ALPHAOP:
        return stage == 0 ? D3D9_TOP_SELECTARG1 : D3D9_TOP_DISABLE;
    case D3D9_TSS_BUMPENVMAT00:
    case D3D9_TSS_BUMPENVMAT00 + 1:
    case D3D9_TSS_BUMPENVMAT00 + 2:
    case D3D9_TSS_BUMPENVMAT00 + 3:
    case D3D9_TSS_TEXTURETRANSFORMFLAGS:
        return 0;
    case D3D9_TSS_TEXCOORDINDEX:
        return stage == 0 ? 0 : NODEF;
    default:
        FATAL("result != NODEF");
    }
}

void IDxShaderSetRenderState(DxContext* context, uint32_t state, uint32_t value) {
    ASSERTMSG(state < SHADER_RS_COUNT, "state < SHADER_RS_COUNT");
    uint32_t bit = 1u << (state % 32);
    uint32_t& mask = context->rsMask[state / 32];
    uint32_t def = IDxShaderStateDefaultRs(state);
    uint32_t current = (mask & bit) ? context->rsValues[state] : def;
    if (value == current)
        return;
    context->device->SetRenderState(state, value);
    if (value == def) {
        mask &= ~bit;
    } else {
        mask |= bit;
        context->rsValues[state] = value;
    }
}

void IDxShaderApplyRs(DxContext* context, uint32_t count, const uint32_t* string) {
    Apply(context, {context->rsMask, context->rsValues, 2, RsDefault, 0, SetRs}, count, string);
}

void IDxShaderApplySampler(DxContext* context, uint32_t sampler, uint32_t count,
                           const uint32_t* string) {
    ASSERTMSG(sampler < SHADER_MAX_STAGES, "sampler < SHADER_MAX_STAGES");
    Apply(context,
          {&context->samplerMask[sampler], context->samplerValues[sampler], 1, SamplerDefault,
           sampler, SetSampler},
          count, string);
}

void IDxShaderApplyTss(DxContext* context, uint32_t stage, uint32_t count, const uint32_t* string) {
    ASSERTMSG(stage < SHADER_MAX_STAGES, "stage < SHADER_MAX_STAGES");
    Apply(context,
          {&context->stageMask[stage], context->stageValues[stage], 1, TssDefault, stage, SetTss},
          count, string);
}

void IDxShaderStateReset(DxContext* context) {
    context->rsMask[0] = context->rsMask[1] = 0;
    memset(context->rsValues, 0, sizeof context->rsValues);
    memset(context->samplerMask, 0, sizeof context->samplerMask);
    memset(context->stageMask, 0, sizeof context->stageMask);
    CD3d9Device* device = context->device;
    DxShaderState& shader = context->shader;
    shader.context = context;
    shader.device = device;
    shader.buildFixedFunction = IDxStageShaderCreate;
    shader.isBinary = IDxShaderBinaryIsBinary;
    shader.buildPrecompiled = IDxShaderBinaryCreate;
    shader.fvfCache = &context->fvfCache;
    shader.adapterCaps = context->adapter.caps;
    if (shader.vertexShaderCache == nullptr)
        shader.vertexShaderCache = new CDxShaderCache(device, MatConstGetId);
    // The device's bindings are gone; registers past those uploaded below hold what the
    // device holds, not what the cache last wrote, so they never compare equal (NaN).
    shader.currentVertexShader = nullptr;
    shader.currentFormat = 0;
    for (uint32_t reg = SHADER_MAX_VS_CONST; reg < DX_SHADER_REGISTERS; ++reg)
        for (float& f : shader.constants[reg])
            f = std::numeric_limits<float>::quiet_NaN();
    for (uint32_t state :
         {D3D9_RS_FILLMODE, D3D9_RS_ALPHATESTENABLE, D3D9_RS_SRCBLEND, D3D9_RS_DESTBLEND,
          D3D9_RS_CULLMODE, D3D9_RS_ALPHAREF, D3D9_RS_ALPHAFUNC, D3D9_RS_ALPHABLENDENABLE,
          D3D9_RS_FOGCOLOR, D3D9_RS_STENCILPASS, D3D9_RS_STENCILFUNC})
        device->SetRenderState(state, IDxShaderStateDefaultRs(state));
    for (uint32_t unit = 0; unit <= SHADER_MAX_STAGES; ++unit) {
        for (uint32_t state :
             {D3D9_SAMP_ADDRESSU, D3D9_SAMP_ADDRESSV, D3D9_SAMP_MAGFILTER, D3D9_SAMP_MINFILTER,
              D3D9_SAMP_MIPFILTER, D3D9_SAMP_MIPMAPLODBIAS, D3D9_SAMP_MAXANISOTROPY})
            device->SetSamplerState(unit, state, IDxShaderStateDefaultSampler(state));
        for (uint32_t state :
             {D3D9_TSS_COLOROP, D3D9_TSS_COLORARG1, D3D9_TSS_COLORARG2, D3D9_TSS_ALPHAOP,
              D3D9_TSS_ALPHAARG1, D3D9_TSS_ALPHAARG2, D3D9_TSS_BUMPENVMAT00,
              D3D9_TSS_BUMPENVMAT00 + 1, D3D9_TSS_BUMPENVMAT00 + 2, D3D9_TSS_BUMPENVMAT00 + 3,
              D3D9_TSS_TEXTURETRANSFORMFLAGS})
            device->SetTextureStageState(unit, state, IDxShaderStateDefaultTss(unit, state));
        if (unit == 0)
            device->SetTextureStageState(0, D3D9_TSS_TEXCOORDINDEX, 0);
    }
    device->SetVertexShaderConstantF(0, &shader.constants[0][0], SHADER_MAX_VS_CONST);
}

bool IDxShaderSelect(DxContext* context, uint32_t shaderId, uint32_t materialFlags, uint32_t pass,
                     uint32_t vertexFormat, uint32_t dirCount, uint32_t pointCount,
                     const DxConstOverride* overrides, uint32_t overrideCount,
                     uint32_t* builtinMap) {
    uint32_t count = 0;
    const float* values = nullptr;
    const DdiCallbacks* callbacks = IDxDdiGetCallbacks();
    if (callbacks->deviceGetConstants != nullptr)
        callbacks->deviceGetConstants(context->deviceId, &count, &values);
    if (values == nullptr)
        count = 0;
    DxShaderState& shader = context->shader;
    shader.hazeOn = context->hazeOn != 0;
    shader.secondHazeOn = context->haze2On != 0;
    return IDxShaderSetVertexShader(&shader, shaderId, materialFlags, pass, vertexFormat, dirCount,
                                    pointCount, values, count, overrides, overrideCount,
                                    builtinMap);
}

void IDxShaderStateOverlay(DxContext* context) {
    if (context->pixelShaderSet) {
        context->pixelShaderSet = 0;
        context->device->SetPixelShader(nullptr);
    }
    // Alpha blending, point sampling, texture times diffuse in colour and alpha.
    static constexpr uint32_t RS[5] = {1u << D3D9_RS_SRCBLEND | 1u << D3D9_RS_DESTBLEND |
                                           1u << D3D9_RS_ALPHABLENDENABLE,
                                       0, D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA, 1};
    static constexpr uint32_t SAMPLER[3] = {1u << D3D9_SAMP_MAGFILTER | 1u << D3D9_SAMP_MINFILTER,
                                            D3D9_TEXF_POINT, D3D9_TEXF_POINT};
    static constexpr uint32_t STAGE[6] = {1u << D3D9_TSS_COLOROP | 1u << D3D9_TSS_COLORARG1 |
                                              1u << D3D9_TSS_COLORARG2 | 1u << D3D9_TSS_ALPHAOP |
                                              1u << D3D9_TSS_ALPHAARG1,
                                          D3D9_TOP_MODULATE,
                                          D3D9_TA_TEXTURE,
                                          D3D9_TA_DIFFUSE,
                                          D3D9_TOP_MODULATE,
                                          D3D9_TA_TEXTURE};
    IDxShaderApplyRs(context, 5, RS);
    IDxShaderApplySampler(context, 0, 3, SAMPLER);
    IDxShaderApplyTss(context, 0, 6, STAGE);
}

DdiResult IDxLightSet(DxContext* context, const DdiCommand* cmd) {
    uint32_t light = DdiGetU32(cmd, 8);
    if (light >= DX_LIGHTS || DdiGetBytes(cmd) < DDI_LIGHT_BYTES)
        return DDI_OK; // the table has 32 slots; the core numbers lights below that
    uint32_t* slot = context->lights[light];
    float a[3], b[3], r = DdiGetF32(cmd, 56);
    for (uint32_t i = 0; i < 3; ++i) {
        a[i] = DdiGetF32(cmd, 16 + 4 * i);
        b[i] = DdiGetF32(cmd, 28 + 4 * i);
    }
    slot[0] = DdiGetU32(cmd, 12);
    for (uint32_t i = 0; i < 3; ++i)
        slot[1 + i] = DdiGetU32(cmd, 40 + 4 * i);
    // The core sends red, green, blue and the shaders read the slot as red, green, blue:
    // reversing the triples here would swap the red and blue of every light.
    for (uint32_t i = 0; i < 3; ++i) {
        slot[4 + i] = FloatBits(a[i]);
        slot[8 + i] = FloatBits(b[i]);
    }
    slot[7] = slot[11] = FloatBits(0.0f);
    slot[12] = FloatBits(32.0f / r);
    slot[13] = FloatBits(std::min(r, 1e19f));
    return DDI_OK;
}
