// The texture stages of the row walk for draws of several stages: the stage loop's
// arguments and operations on whole colours, a register a pixel. Every lane takes the scalar
// steps on the same values in the same order (no fused multiply-add), so a colour is the
// stage loop's bit for bit.
#include <cstring>

#include "platform/d3d9/d3d9raster.h"

namespace {

__attribute__((always_inline)) inline D3d9Vec4 Splat(float v) {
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

// A stage operation lane by lane, each lane weighed by its own alphas: the four channels
// of one pixel (the alphas splats), or one channel of four pixels.
__attribute__((always_inline)) inline D3d9Vec4
Operation(uint32_t op, const D3d9Vec4& a, const D3d9Vec4& b, const D3d9Vec4& textureAlpha,
          const D3d9Vec4& currentAlpha, const D3d9Vec4& argAlpha) {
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
        return a * textureAlpha + b * (1.0f - textureAlpha);
    case D3D9_TOP_BLENDTEXTUREALPHAPM:
        return a + b * (1.0f - textureAlpha);
    case D3D9_TOP_BLENDCURRENTALPHA:
        return a * currentAlpha + b * (1.0f - currentAlpha);
    case D3D9_TOP_MODULATEALPHA_ADDCOLOR:
        return a + argAlpha * b;
    default:
        return a;
    }
}

// Argument on channels [0, count) of four pixels a channel a register: one choice of source.
__attribute__((always_inline)) inline void ArgumentChannels(uint32_t arg, const D3d9Vec4 diffuse[4],
                                                            const D3d9Vec4 current[4],
                                                            const D3d9Vec4 texel[4],
                                                            const D3d9Vec4 factor[4], int first,
                                                            int count, D3d9Vec4 out[4]) {
    const D3d9Vec4* from;
    switch (arg & D3D9_TA_SELECTMASK) {
    case D3D9_TA_CURRENT:
        from = current;
        break;
    case D3D9_TA_TEXTURE:
        from = texel;
        break;
    case D3D9_TA_TFACTOR:
        from = factor;
        break;
    default:
        from = diffuse;
        break;
    }
    for (int c = first; c < first + count; ++c)
        out[c] = (arg & D3D9_TA_COMPLEMENT) ? 1.0f - from[c] : from[c];
}

// One stage on four pixels a channel a register (channel c of pixel k in lane k of
// current[c]): ID3d9StageColor's steps on each lane.
__attribute__((always_inline)) inline void
StageChannels(const uint32_t* ss, const D3d9Vec4 diffuse[4], const D3d9Vec4 texel[4],
              const D3d9Vec4 factor[4], D3d9Vec4 current[4]) {
    D3d9Vec4 a1[4], a2[4], result[4];
    ArgumentChannels(ss[D3D9_TSS_COLORARG1], diffuse, current, texel, factor, 0, 4, a1);
    ArgumentChannels(ss[D3D9_TSS_COLORARG2], diffuse, current, texel, factor, 0, 3, a2);
    const uint32_t colorOp = ss[D3D9_TSS_COLOROP];
    for (int c = 0; c < 3; ++c)
        result[c] = Operation(colorOp, a1[c], a2[c], texel[3], current[3], a1[3]);
    if (ss[D3D9_TSS_ALPHAOP] == D3D9_TOP_DISABLE) {
        result[3] = current[3];
    } else {
        D3d9Vec4 b1[4], b2[4];
        ArgumentChannels(ss[D3D9_TSS_ALPHAARG1], diffuse, current, texel, factor, 3, 1, b1);
        ArgumentChannels(ss[D3D9_TSS_ALPHAARG2], diffuse, current, texel, factor, 3, 1, b2);
        result[3] = Operation(ss[D3D9_TSS_ALPHAOP], b1[3], b2[3], texel[3], current[3], b1[3]);
    }
    for (int c = 0; c < 4; ++c)
        current[c] = ID3d9Saturate(result[c]);
}

// Four pixels' colours (pixel k in in[k]) as their channels (channel c in out[c]), or back.
__attribute__((always_inline)) inline void Transpose(const D3d9Vec4 in[4], D3d9Vec4 out[4]) {
    for (int c = 0; c < 4; ++c)
        out[c] = D3d9Vec4{in[0][c], in[1][c], in[2][c], in[3][c]};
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
    D3d9Vec4 result =
        Operation(ss[D3D9_TSS_COLOROP], a1, a2, Splat(texel[3]), Splat(current[3]), Splat(a1[3]));
    if (ss[D3D9_TSS_ALPHAOP] == D3D9_TOP_DISABLE) {
        result[3] = current[3];
    } else {
        const D3d9Vec4 b1 = Argument(ss[D3D9_TSS_ALPHAARG1], diffuse, current, texel, factor);
        const D3d9Vec4 b2 = Argument(ss[D3D9_TSS_ALPHAARG2], diffuse, current, texel, factor);
        result[3] = Operation(ss[D3D9_TSS_ALPHAOP], b1, b2, Splat(texel[3]), Splat(current[3]),
                              Splat(b1[3]))[3];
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

namespace {

__attribute__((always_inline)) inline void ProgramChannels(const D3d9FastProgram& program,
                                                           const D3d9Vec4 diffuse[4],
                                                           const D3d9Vec4 (*texels)[4],
                                                           D3d9Vec4 out[4]) {
    const D3d9Vec4 unsampled[4] = {Splat(0), Splat(0), Splat(0), Splat(1)};
    const D3d9Vec4 factor[4] = {Splat(program.factor[0]), Splat(program.factor[1]),
                                Splat(program.factor[2]), Splat(program.factor[3])};
    for (int c = 0; c < 4; ++c)
        out[c] = diffuse[c];
    for (uint32_t s = 0; s < program.stages; ++s) {
        const D3d9FastProgramStage& stage = program.stage[s];
        if (stage.bump)
            continue;
        if (!stage.samples || stage.unbound) {
            StageChannels(stage.states, diffuse, unsampled, factor, out);
            continue;
        }
        D3d9Vec4 texel[4];
        Transpose(texels[s], texel);
        StageChannels(stage.states, diffuse, texel, factor, out);
    }
}

} // namespace

void ID3d9FastProgramChannels(const D3d9FastProgram& program, const D3d9Vec4 diffuse[4],
                              const D3d9Vec4 (*texels)[4], D3d9Vec4 out[4]) {
    ProgramChannels(program, diffuse, texels, out);
}

__attribute__((target("avx2"))) void ID3d9FastProgramChannelsAvx2(const D3d9FastProgram& program,
                                                                  const D3d9Vec4 diffuse[4],
                                                                  const D3d9Vec4 (*texels)[4],
                                                                  D3d9Vec4 out[4]) {
    ProgramChannels(program, diffuse, texels, out);
}
