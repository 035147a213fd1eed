// The texture stages of the row walk for draws of several stages: the stage loop's
// arguments and operations on whole colours, a register a pixel. Every lane takes the scalar
// steps on the same values in the same order (no fused multiply-add), so a colour is the
// stage loop's bit for bit.
#include <cstring>

#include "platform/d3d9/d3d9raster.h"

namespace {

D3d9Vec4 Splat(float v) {
    return D3d9Vec4{v, v, v, v};
}

// A stage argument: current, texel or factor by the selector, else the diffuse colour;
// perhaps complemented.
D3d9Vec4 Argument(uint32_t arg, const D3d9Vec4& diffuse, const D3d9Vec4& current,
                  const D3d9Vec4& texel, const D3d9Vec4& factor) {
    D3d9Vec4 v;
    switch (arg & D3D9_TA_SELECTMASK) {
    case D3D9_TA_CURRENT:
        v = current;
        break;
    case D3D9_TA_TEXTURE:
        v = texel;
        break;
    case D3D9_TA_TFACTOR:
        v = factor;
        break;
    default:
        v = diffuse;
        break;
    }
    return (arg & D3D9_TA_COMPLEMENT) ? 1.0f - v : v;
}

// A stage operation on every channel; the alphas it weighs by are splats.
D3d9Vec4 Operation(uint32_t op, const D3d9Vec4& a, const D3d9Vec4& b, float textureAlpha,
                   float currentAlpha, float argAlpha) {
    switch (op) {
    case D3D9_TOP_SELECTARG1:
        return a;
    case D3D9_TOP_SELECTARG2:
        return b;
    case D3D9_TOP_MODULATE:
        return a * b;
    case D3D9_TOP_MODULATE2X:
        return 2.0f * a * b;
    case D3D9_TOP_ADD:
        return a + b;
    case D3D9_TOP_ADDSMOOTH:
        return a + b - a * b;
    case D3D9_TOP_BLENDTEXTUREALPHA:
        return a * Splat(textureAlpha) + b * Splat(1.0f - textureAlpha);
    case D3D9_TOP_BLENDTEXTUREALPHAPM:
        return a + b * Splat(1.0f - textureAlpha);
    case D3D9_TOP_BLENDCURRENTALPHA:
        return a * Splat(currentAlpha) + b * Splat(1.0f - currentAlpha);
    case D3D9_TOP_MODULATEALPHA_ADDCOLOR:
        return a + Splat(argAlpha) * b;
    default:
        return a;
    }
}

bool ReadsTexel(uint32_t op, const uint32_t args[2]) {
    return (args[0] & D3D9_TA_SELECTMASK) == D3D9_TA_TEXTURE ||
           (args[1] & D3D9_TA_SELECTMASK) == D3D9_TA_TEXTURE || op == D3D9_TOP_BLENDTEXTUREALPHA ||
           op == D3D9_TOP_BLENDTEXTUREALPHAPM;
}

} // namespace

bool ID3d9FastProgramSetup(const D3d9DrawState& state, D3d9FastProgram* out) {
    out->on = false;
    out->projects = false;
    if (state.stages > D3D9_FAST_STAGES)
        return false;
    const uint32_t argb = state.renderStates[D3D9_RS_TEXTUREFACTOR];
    out->factor = D3d9Vec4{D3D9_UNIT[(argb >> 16) & 0xFF], D3D9_UNIT[(argb >> 8) & 0xFF],
                           D3D9_UNIT[argb & 0xFF], D3D9_UNIT[argb >> 24]};
    for (uint32_t s = 0; s < state.stages; ++s) {
        const uint32_t* ss = state.stageStates[s];
        D3d9FastProgramStage& stage = out->stage[s];
        stage.set = ss[D3D9_TSS_TEXCOORDINDEX] & 7;
        stage.states = ss;
        stage.colorOp = ss[D3D9_TSS_COLOROP];
        stage.alphaOp = ss[D3D9_TSS_ALPHAOP];
        for (int k = 0; k < 2; ++k) {
            stage.colorArg[k] = ss[D3D9_TSS_COLORARG1 + k];
            stage.alphaArg[k] = ss[D3D9_TSS_ALPHAARG1 + k];
        }
        stage.bump = stage.colorOp == D3D9_TOP_BUMPENVMAP;
        stage.bumped = s > 0 && out->stage[s - 1].bump;
        const uint32_t* previous = state.stageStates[s > 0 ? s - 1 : 0];
        memcpy(stage.bumpMatrix, &previous[D3D9_TSS_BUMPENVMAT00], sizeof stage.bumpMatrix);
        stage.projected = ss[D3D9_TSS_TEXTURETRANSFORMFLAGS] == D3D9_TTFF_PROJECTED;
        stage.samples =
            stage.bump || ReadsTexel(stage.colorOp, stage.colorArg) ||
            (stage.alphaOp != D3D9_TOP_DISABLE && ReadsTexel(stage.alphaOp, stage.alphaArg));
        stage.unbound = state.textures[s] == nullptr;
        if (stage.samples && !stage.unbound && !ID3d9FastSamplerSetup(state, s, &stage.sampler))
            return false;
        const bool reads = stage.samples && !stage.unbound;
        out->projects = out->projects || (reads && stage.projected);
        // Moved or divided coordinates are the stage's own: so are their levels.
        stage.levelsOf = s;
        const bool plain = reads && !stage.bumped && !stage.projected;
        for (uint32_t earlier = 0; earlier < s && stage.levelsOf == s && plain; ++earlier) {
            const D3d9FastProgramStage& e = out->stage[earlier];
            if (e.samples && !e.unbound && !e.bumped && !e.projected && e.set == stage.set &&
                ID3d9FastSameLevels(e.sampler, stage.sampler))
                stage.levelsOf = earlier;
        }
    }
    out->stages = state.stages;
    out->on = true;
    return true;
}

D3d9Vec4 ID3d9StageColor(const uint32_t* stageStates, const D3d9Vec4& diffuse,
                         const D3d9Vec4& current, const D3d9Vec4& texel, const D3d9Vec4& factor) {
    const uint32_t* ss = stageStates;
    const D3d9Vec4 a1 = Argument(ss[D3D9_TSS_COLORARG1], diffuse, current, texel, factor);
    const D3d9Vec4 a2 = Argument(ss[D3D9_TSS_COLORARG2], diffuse, current, texel, factor);
    D3d9Vec4 result = Operation(ss[D3D9_TSS_COLOROP], a1, a2, texel[3], current[3], a1[3]);
    if (ss[D3D9_TSS_ALPHAOP] == D3D9_TOP_DISABLE) {
        result[3] = current[3];
    } else {
        const D3d9Vec4 b1 = Argument(ss[D3D9_TSS_ALPHAARG1], diffuse, current, texel, factor);
        const D3d9Vec4 b2 = Argument(ss[D3D9_TSS_ALPHAARG2], diffuse, current, texel, factor);
        result[3] = Operation(ss[D3D9_TSS_ALPHAOP], b1, b2, texel[3], current[3], b1[3])[3];
    }
    return ID3d9Saturate(result);
}

void ID3d9FastProgramColors(const D3d9FastProgram& program, const D3d9Vec4 diffuse[4],
                            const D3d9Vec4 (*texels)[4], uint32_t lanes, D3d9Vec4 out[4]) {
    const D3d9Vec4 unsampled = {0, 0, 0, 1}; // what the stage loop reads without a texture
    for (int k = 0; k < 4; ++k) {
        if (!(lanes & (1u << k)))
            continue;
        D3d9Vec4 current = diffuse[k];
        for (uint32_t s = 0; s < program.stages; ++s) {
            const D3d9FastProgramStage& stage = program.stage[s];
            if (stage.bump)
                continue; // it moves the next stage's coordinates and leaves the colour
            const D3d9Vec4 texel = !stage.samples || stage.unbound ? unsampled : texels[s][k];
            current = ID3d9StageColor(stage.states, diffuse[k], current, texel, program.factor);
        }
        out[k] = current;
    }
}
