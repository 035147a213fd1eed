// Triangles and lines to pixels, and each pixel through stages, fog, alpha test, stencil,
// depth, blending and the write mask. Pixel centres sit on integer coordinates; a pixel on
// a shared edge belongs to the triangle for which that edge is a top or left edge.
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>
#include <immintrin.h>

#include "platform/d3d9/d3d9raster.h"

namespace {

constexpr int64_t SUBPIXEL = 256; // 8 bits of sub-pixel precision

float AsFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

void Unpack(uint32_t argb, float out[4]) {
    out[0] = D3D9_UNIT[(argb >> 16) & 0xFF];
    out[1] = D3D9_UNIT[(argb >> 8) & 0xFF];
    out[2] = D3D9_UNIT[argb & 0xFF];
    out[3] = D3D9_UNIT[argb >> 24];
}

bool Compare(uint32_t func, uint32_t a, uint32_t b) { // "a func b": incoming against stored
    switch (func) {
    case D3D9_CMP_NEVER:
        return false;
    case D3D9_CMP_LESS:
        return a < b;
    case D3D9_CMP_EQUAL:
        return a == b;
    case D3D9_CMP_LESSEQUAL:
        return a <= b;
    case D3D9_CMP_GREATER:
        return a > b;
    case D3D9_CMP_NOTEQUAL:
        return a != b;
    case D3D9_CMP_GREATEREQUAL:
        return a >= b;
    default:
        return true;
    }
}

uint32_t StencilOp(uint32_t op, uint32_t value, uint32_t ref) {
    switch (op) {
    case D3D9_STENCILOP_ZERO:
        return 0;
    case D3D9_STENCILOP_REPLACE:
        return ref & 0xFF;
    case D3D9_STENCILOP_INCRSAT:
        return value < 255 ? value + 1 : 255;
    case D3D9_STENCILOP_DECRSAT:
        return value > 0 ? value - 1 : 0;
    case D3D9_STENCILOP_INVERT:
        return ~value & 0xFF;
    case D3D9_STENCILOP_INCR:
        return (value + 1) & 0xFF;
    case D3D9_STENCILOP_DECR:
        return (value - 1) & 0xFF;
    default:
        return value;
    }
}

using TexSets = float[D3D9_MAX_TEXCOORDS][4];

// One stage of modulate or select over the texture, the diffuse colour and the texture
// factor, sampled by the row walk's own sampler: the stage loop's result without its
// switches.
typedef int32_t Int4 __attribute__((vector_size(16)));

// One operand of the fast stage, lane by lane (r, g, b from the colour arguments, a from the
// alpha ones): the diffuse colour where `diffuse` is set, the texel where `texel` is, else
// `constant` (the texture factor, 1 or 0). A selection is its argument times 1, which is the
// argument exactly, so every stage is one product and no pixel asks which operation it is; a
// sum is its first argument times 1 plus the second, on the lanes that add.
struct FastOperand {
    Int4 diffuse, texel;
    D3d9Vec4 constant;
};

struct FastStage {
    bool on = false;
    uint32_t set = 0;      // the coordinate set it reads; 0 when off, as rows read it anyway
    uint32_t colorOp;      // D3D9_TOP_MODULATE, D3D9_TOP_SELECTARG1, D3D9_TOP_SELECTARG2 or
                           // D3D9_TOP_ADD
    uint32_t colorArgs[2]; // D3D9_TA_DIFFUSE, D3D9_TA_TEXTURE or D3D9_TA_TFACTOR
    uint32_t alphaOp;      // the same, or D3D9_TOP_DISABLE
    uint32_t alphaArgs[2];
    D3d9Vec4 factor;
    FastOperand operand[2];
    bool adds;          // some lane adds `addend` to its product
    Int4 addLanes;      // those lanes, all bits set
    FastOperand addend; // the second argument of a sum
    // Each operand's channel c in every lane: operand 0, operand 1, the addend.
    FastOperand channel[3][4];
    D3d9FastSampler sampler;
};

struct PixelSetup;
struct Triangle;
struct FastVertices;
struct Row;
// The fast stage's four pixels from x on, compiled for one kind of draw.
using QuadShader = void (*)(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
                            const FastVertices& fastVertices, Row& here, const Row& below,
                            int32_t x, int32_t y, int32_t count);

// What one draw state fixes for every pixel, worked out once per primitive.
struct PixelSetup {
    float factor[4];
    float fogColor[4];
    float depthBias;
    uint32_t sets;   // texture coordinate sets the stages read (bit i: set i)
    bool earlyDepth; // nothing after the stages can discard: depth and stencil go first
    FastStage fast;
    // Several stages (or one the fast stage does not take), when the fast stage is off.
    D3d9FastProgram program;
    uint32_t programSets;  // the sets the program's sampled stages read
    uint32_t programQSets; // those read projected: their fourth coordinates too
    // An 8-bit ARGB or XRGB target with every channel written: fog, blend and write in
    // four lanes.
    bool fastWrite;
    bool fog;
    bool blend;
    uint32_t srcBlend, destBlend;
    // The source weighs by its alpha and the target keeps its whole weight at alpha 0: a
    // transparent colour leaves the pixel exactly as it was.
    bool clearLeavesTarget;
    bool opaqueTarget; // XRGB: alpha reads and writes as 255
    bool depthOnly;    // a 24-bit depth buffer tested without stencil
    // No depth buffer, or one with neither test on: DepthStencil passes every pixel and
    // writes back what it read, so the row walk leaves it alone.
    bool noDepthStencil;
    QuadShader shadeQuad; // for the fast stage
};

QuadShader ChooseQuadShader(const PixelSetup& setup);

// Texture coordinate sets the enabled stages read.
uint32_t StageSets(const D3d9DrawState& state) {
    uint32_t sets = 0;
    for (uint32_t stage = 0; stage < state.stages; ++stage)
        sets |= 1u << (state.stageStates[stage][D3D9_TSS_TEXCOORDINDEX] & 7);
    return sets;
}

// Diffuse (or current, which is the diffuse colour on the first stage), texture or texture
// factor; complemented arguments stay with the stage loop.
bool FastArgs(const uint32_t* ss, uint32_t first, uint32_t out[2]) {
    for (int i = 0; i < 2; ++i) {
        const uint32_t arg = ss[first + i];
        if (arg > D3D9_TA_TFACTOR)
            return false;
        out[i] = arg == D3D9_TA_CURRENT ? D3D9_TA_DIFFUSE : arg;
    }
    return true;
}

bool FastOp(uint32_t op) {
    return op == D3D9_TOP_MODULATE || op == D3D9_TOP_SELECTARG1 || op == D3D9_TOP_SELECTARG2 ||
           op == D3D9_TOP_ADD;
}

void MakeFastStage(const D3d9DrawState& state, FastStage* fast) {
    fast->on = false;
    fast->adds = false;
    if (state.stages != 1)
        return;
    const uint32_t* ss = state.stageStates[0];
    fast->set = ss[D3D9_TSS_TEXCOORDINDEX] & 7;
    fast->colorOp = ss[D3D9_TSS_COLOROP];
    fast->alphaOp = ss[D3D9_TSS_ALPHAOP];
    if (ss[D3D9_TSS_TEXTURETRANSFORMFLAGS] == D3D9_TTFF_PROJECTED || !FastOp(fast->colorOp) ||
        (fast->alphaOp != D3D9_TOP_DISABLE && !FastOp(fast->alphaOp)) ||
        !FastArgs(ss, D3D9_TSS_COLORARG1, fast->colorArgs) ||
        !FastArgs(ss, D3D9_TSS_ALPHAARG1, fast->alphaArgs))
        return;
    float factor[4];
    Unpack(state.renderStates[D3D9_RS_TEXTUREFACTOR], factor);
    fast->factor = D3d9Vec4{factor[0], factor[1], factor[2], factor[3]};
    // Each lane's two operands: the op's arguments, or the selected one (or a sum's first)
    // and 1; a disabled alpha op keeps the diffuse alpha. A sum's second argument is the
    // addend.
    constexpr uint32_t ONE = D3D9_TA_TFACTOR + 1; // past the arguments FastArgs gives
    constexpr uint32_t ZERO = ONE + 1;
    for (int lane = 0; lane < 4; ++lane) {
        const bool alpha = lane == 3;
        const uint32_t op = alpha ? fast->alphaOp : fast->colorOp;
        const uint32_t* args = alpha ? fast->alphaArgs : fast->colorArgs;
        const uint32_t pick[3] = {op == D3D9_TOP_DISABLE      ? D3D9_TA_DIFFUSE
                                  : op == D3D9_TOP_SELECTARG2 ? args[1]
                                                              : args[0],
                                  op == D3D9_TOP_MODULATE ? args[1] : ONE,
                                  op == D3D9_TOP_ADD ? args[1] : ZERO};
        fast->addLanes[lane] = op == D3D9_TOP_ADD ? -1 : 0;
        fast->adds = fast->adds || op == D3D9_TOP_ADD;
        for (int k = 0; k < 3; ++k) {
            FastOperand& o = k < 2 ? fast->operand[k] : fast->addend;
            o.diffuse[lane] = pick[k] == D3D9_TA_DIFFUSE ? -1 : 0;
            o.texel[lane] = pick[k] == D3D9_TA_TEXTURE ? -1 : 0;
            o.constant[lane] = pick[k] == D3D9_TA_TFACTOR ? factor[lane]
                               : pick[k] == ONE           ? 1.0f
                                                          : 0.0f;
        }
    }
    for (int c = 0; c < 4; ++c) {
        const FastOperand* from[3] = {&fast->operand[0], &fast->operand[1], &fast->addend};
        for (int k = 0; k < 3; ++k) {
            FastOperand& o = fast->channel[k][c];
            o.diffuse = Int4{} + from[k]->diffuse[c];
            o.texel = Int4{} + from[k]->texel[c];
            o.constant = D3d9Vec4{} + from[k]->constant[c];
        }
    }
    fast->on = ID3d9FastSamplerSetup(state, 0, &fast->sampler);
}

std::atomic<bool> s_fastProgram{true};

PixelSetup MakeSetup(const D3d9DrawState& state) {
    const uint32_t* rs = state.renderStates;
    PixelSetup setup;
    Unpack(rs[D3D9_RS_TEXTUREFACTOR], setup.factor);
    Unpack(rs[D3D9_RS_FOGCOLOR], setup.fogColor);
    setup.depthBias = AsFloat(rs[D3D9_RS_DEPTHBIAS]);
    setup.sets = StageSets(state);
    setup.earlyDepth = rs[D3D9_RS_ALPHATESTENABLE] == 0;
    MakeFastStage(state, &setup.fast);
    setup.program.on = false;
    setup.programSets = 0;
    setup.programQSets = 0;
    if (!setup.fast.on && s_fastProgram && ID3d9FastProgramSetup(state, &setup.program))
        for (uint32_t s = 0; s < setup.program.stages; ++s)
            if (setup.program.stage[s].samples && !setup.program.stage[s].unbound) {
                setup.programSets |= 1u << setup.program.stage[s].set;
                if (setup.program.stage[s].projected)
                    setup.programQSets |= 1u << setup.program.stage[s].set;
            }
    const uint32_t format = state.target->Desc().format;
    setup.fog = rs[D3D9_RS_FOGENABLE] != 0;
    setup.blend = rs[D3D9_RS_ALPHABLENDENABLE] != 0;
    setup.opaqueTarget = format == D3D9_FMT_X8R8G8B8;
    setup.noDepthStencil =
        state.depth == nullptr || (rs[D3D9_RS_ZENABLE] == 0 && rs[D3D9_RS_STENCILENABLE] == 0);
    setup.depthOnly = state.depth != nullptr && state.depth->Desc().format != D3D9_FMT_D16 &&
                      rs[D3D9_RS_STENCILENABLE] == 0 && rs[D3D9_RS_ZENABLE] != 0;
    setup.srcBlend = rs[D3D9_RS_SRCBLEND];
    setup.destBlend = rs[D3D9_RS_DESTBLEND];
    setup.clearLeavesTarget =
        setup.srcBlend == D3D9_BLEND_SRCALPHA &&
        (setup.destBlend == D3D9_BLEND_INVSRCALPHA || setup.destBlend == D3D9_BLEND_ONE);
    setup.fastWrite = (rs[D3D9_RS_COLORWRITEENABLE] & D3D9_COLORWRITE_ALL) == D3D9_COLORWRITE_ALL &&
                      (format == D3D9_FMT_X8R8G8B8 || format == D3D9_FMT_A8R8G8B8);
    setup.shadeQuad = ChooseQuadShader(setup);
    return setup;
}

D3d9Vec4 Pick(const FastOperand& o, const D3d9Vec4& d, const D3d9Vec4& texel) {
    // The constant is 0 wherever another source is picked.
    const Int4 picked = ((Int4)d & o.diffuse) | ((Int4)texel & o.texel) | (Int4)o.constant;
    return (D3d9Vec4)picked;
}

// The fast stage's colour from a pixel's diffuse colour and texel. Only the lanes that add
// take the sum: another lane's -0 stays as the stage loop leaves it.
D3d9Vec4 FastStageColor(const FastStage& fast, const D3d9Vec4& d, const D3d9Vec4& texel) {
    D3d9Vec4 v = Pick(fast.operand[0], d, texel) * Pick(fast.operand[1], d, texel);
    if (fast.adds) {
        const D3d9Vec4 sum = v + Pick(fast.addend, d, texel);
        v = (D3d9Vec4)(((Int4)sum & fast.addLanes) | ((Int4)v & ~fast.addLanes));
    }
    return ID3d9Saturate(v);
}

// The texture stages: the colour the pixel brings to the tests and the blend. The pixel's
// coordinate sets come with those of its neighbours beside and below, for the mip level; an
// affine triangle gives its steps per pixel instead (gradX, gradY), the same at every pixel.
void RunStages(const D3d9DrawState& state, const PixelSetup& setup, const float diffuse[4],
               const TexSets& p, const TexSets& px, const TexSets& py, const TexSets* gradX,
               const TexSets* gradY, float out[4]) {
    const float* factor = setup.factor;
    float current[4] = {diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
    float bump[2] = {0, 0};
    bool bumped = false;
    for (uint32_t stage = 0; stage < state.stages; ++stage) {
        const uint32_t* ss = state.stageStates[stage];
        uint32_t set = ss[D3D9_TSS_TEXCOORDINDEX] & 7;
        bool projected = ss[D3D9_TSS_TEXTURETRANSFORMFLAGS] == D3D9_TTFF_PROJECTED;
        auto coord = [&](const TexSets& at, float c[3]) {
            float q = projected && at[set][3] != 0 ? at[set][3] : 1.0f;
            for (int i = 0; i < 3; ++i)
                c[i] = q == 1.0f ? at[set][i] : at[set][i] / q; // x / 1 is x: spare the division
        };
        float c[3], cx[3], cy[3];
        coord(p, c);
        coord(px, cx);
        coord(py, cy);
        if (bumped) {
            const uint32_t* prev = state.stageStates[stage - 1];
            float du = AsFloat(prev[D3D9_TSS_BUMPENVMAT00]) * bump[0] +
                       AsFloat(prev[D3D9_TSS_BUMPENVMAT00 + 2]) * bump[1];
            float dv = AsFloat(prev[D3D9_TSS_BUMPENVMAT00 + 1]) * bump[0] +
                       AsFloat(prev[D3D9_TSS_BUMPENVMAT00 + 3]) * bump[1];
            c[0] += du;
            c[1] += dv;
            cx[0] += du, cx[1] += dv, cy[0] += du, cy[1] += dv;
        }
        float ddx[2] = {cx[0] - c[0], cx[1] - c[1]}, ddy[2] = {cy[0] - c[0], cy[1] - c[1]};
        if (gradX != nullptr && !projected) {
            ddx[0] = (*gradX)[set][0], ddx[1] = (*gradX)[set][1];
            ddy[0] = (*gradY)[set][0], ddy[1] = (*gradY)[set][1];
        }
        D3d9Color t;
        ID3d9SampleInto(state, stage, c, ddx, ddy, &t);
        float texel[4] = {t.r, t.g, t.b, t.a};
        uint32_t colorOp = ss[D3D9_TSS_COLOROP];
        bumped = colorOp == D3D9_TOP_BUMPENVMAP;
        if (bumped) {
            bump[0] = texel[0];
            bump[1] = texel[1];
            continue; // the stage perturbs the next one and leaves the colour alone
        }
        const D3d9Vec4 color =
            ID3d9StageColor(ss, D3d9Vec4{diffuse[0], diffuse[1], diffuse[2], diffuse[3]},
                            D3d9Vec4{current[0], current[1], current[2], current[3]},
                            D3d9Vec4{texel[0], texel[1], texel[2], texel[3]},
                            D3d9Vec4{factor[0], factor[1], factor[2], factor[3]});
        memcpy(current, &color, sizeof current);
    }
    memcpy(out, current, sizeof current);
}

// A blend factor for all four channels, one choice per pixel rather than per channel.
void BlendFactors(uint32_t f, const float src[4], const float dst[4], float out[4]) {
    for (int i = 0; i < 4; ++i) {
        switch (f) {
        case D3D9_BLEND_ZERO:
            out[i] = 0;
            break;
        case D3D9_BLEND_SRCCOLOR:
            out[i] = src[i];
            break;
        case D3D9_BLEND_INVSRCCOLOR:
            out[i] = 1 - src[i];
            break;
        case D3D9_BLEND_SRCALPHA:
            out[i] = src[3];
            break;
        case D3D9_BLEND_INVSRCALPHA:
            out[i] = 1 - src[3];
            break;
        case D3D9_BLEND_DESTALPHA:
            out[i] = dst[3];
            break;
        case D3D9_BLEND_INVDESTALPHA:
            out[i] = 1 - dst[3];
            break;
        case D3D9_BLEND_DESTCOLOR:
            out[i] = dst[i];
            break;
        case D3D9_BLEND_INVDESTCOLOR:
            out[i] = 1 - dst[i];
            break;
        default:
            out[i] = 1;
            break;
        }
    }
}

// A channel in 0..top; one that is not a number writes 0 rather than converting NaN to an
// integer.
uint32_t ToLevels(float v, float top) {
    if (!(v > 0))
        return 0;
    return static_cast<uint32_t>(std::min(v, 1.0f) * top + 0.5f);
}

uint32_t ToByte(float v) {
    return ToLevels(v, 255.0f);
}

void ReadTarget(const CD3d9Surface* target, const uint8_t* p, float out[4]) {
    uint32_t format = target->Desc().format;
    if (format == D3D9_FMT_R5G6B5) {
        uint32_t v = p[0] | (p[1] << 8);
        out[0] = (v >> 11) / 31.0f;
        out[1] = ((v >> 5) & 63) / 63.0f;
        out[2] = (v & 31) / 31.0f;
        out[3] = 1;
        return;
    }
    uint32_t v;
    memcpy(&v, p, 4);
    Unpack(format == D3D9_FMT_X8R8G8B8 ? v | 0xFF000000 : v, out);
}

void WriteTarget(const CD3d9Surface* target, uint8_t* p, const float c[4], uint32_t mask) {
    float v[4] = {c[0], c[1], c[2], c[3]};
    if ((mask & D3D9_COLORWRITE_ALL) != D3D9_COLORWRITE_ALL) {
        float old[4];
        ReadTarget(target, p, old);
        for (int i = 0; i < 4; ++i)
            v[i] = (mask & (1u << i)) ? c[i] : old[i];
    }
    if (target->Desc().format == D3D9_FMT_R5G6B5) {
        uint32_t r = ToLevels(v[0], 31.0f);
        uint32_t g = ToLevels(v[1], 63.0f);
        uint32_t b = ToLevels(v[2], 31.0f);
        uint32_t packed = (r << 11) | (g << 5) | b;
        p[0] = static_cast<uint8_t>(packed);
        p[1] = static_cast<uint8_t>(packed >> 8);
        return;
    }
    uint32_t a = target->Desc().format == D3D9_FMT_X8R8G8B8 ? 255 : ToByte(v[3]);
    uint32_t packed = (a << 24) | (ToByte(v[0]) << 16) | (ToByte(v[1]) << 8) | ToByte(v[2]);
    memcpy(p, &packed, 4);
}

// Stencil and depth; false when the pixel is discarded. Updates the buffer as the tests say.
bool DepthStencil(const D3d9DrawState& state, int32_t x, int32_t y, float z) {
    CD3d9Surface* depth = state.depth;
    if (depth == nullptr || static_cast<uint32_t>(x) >= depth->Desc().width ||
        static_cast<uint32_t>(y) >= depth->Desc().height)
        return true;
    const uint32_t* rs = state.renderStates;
    bool d16 = depth->Desc().format == D3D9_FMT_D16;
    uint8_t* p = depth->Storage() + static_cast<size_t>(y) * depth->Pitch() + x * (d16 ? 2 : 4);
    uint32_t stored = 0;
    memcpy(&stored, p, d16 ? 2 : 4);
    // A depth that is not a number counts as 0 rather than converting NaN to an integer.
    double clamped = z > 0 ? std::min(static_cast<double>(z), 1.0) : 0.0;
    uint32_t storedDepth = d16 ? stored : stored >> 8;
    uint32_t incoming = static_cast<uint32_t>(clamped * (d16 ? 65535.0 : 16777215.0) + 0.5);
    uint32_t stencil = d16 ? 0 : stored & 0xFF;
    bool stencilOn = rs[D3D9_RS_STENCILENABLE] != 0 && !d16;
    uint32_t ref = rs[D3D9_RS_STENCILREF], mask = rs[D3D9_RS_STENCILMASK];
    uint32_t newStencil = stencil;
    bool pass = true;
    if (stencilOn && !Compare(rs[D3D9_RS_STENCILFUNC], ref & mask & 0xFF, stencil & mask)) {
        newStencil = StencilOp(rs[D3D9_RS_STENCILFAIL], stencil, ref);
        pass = false;
    } else if (rs[D3D9_RS_ZENABLE] != 0 && !Compare(rs[D3D9_RS_ZFUNC], incoming, storedDepth)) {
        newStencil = StencilOp(rs[D3D9_RS_STENCILZFAIL], stencil, ref);
        pass = false;
    } else {
        newStencil = StencilOp(rs[D3D9_RS_STENCILPASS], stencil, ref);
    }
    uint32_t writeDepth = pass && rs[D3D9_RS_ZENABLE] != 0 && rs[D3D9_RS_ZWRITEENABLE] != 0;
    uint32_t value =
        d16 ? (writeDepth ? incoming : stored) : ((writeDepth ? incoming : storedDepth) << 8);
    if (!d16) {
        uint32_t writeMask = stencilOn ? rs[D3D9_RS_STENCILWRITEMASK] & 0xFF : 0;
        value |= (stencil & ~writeMask) | (newStencil & writeMask);
    }
    memcpy(p, &value, d16 ? 2 : 4);
    return pass;
}

// DepthStencil's steps for a depthOnly setup on the pixels x + k of row y whose bit k is set
// in `lanes` (k < 4), depths in z: bit k of the result is set where pixel x + k passes. The
// stencil bits stay as they are; without `write` the depths are only read.
uint32_t DepthOnlyLanesOf(const D3d9DrawState& state, int32_t x, int32_t y, const float z[4],
                          uint32_t lanes, bool write) {
    CD3d9Surface* depth = state.depth;
    const uint32_t width = depth->Desc().width;
    if (static_cast<uint32_t>(y) >= depth->Desc().height)
        return lanes;
    const uint32_t func = state.renderStates[D3D9_RS_ZFUNC];
    write = write && state.renderStates[D3D9_RS_ZWRITEENABLE] != 0;
    uint8_t* row = depth->Storage() + static_cast<size_t>(y) * depth->Pitch();
    uint32_t pass = 0;
    for (int32_t k = 0; k < 4; ++k) {
        if (!(lanes & (1u << k)))
            continue;
        const uint32_t at = static_cast<uint32_t>(x + k);
        if (at >= width) {
            pass |= 1u << k;
            continue;
        }
        uint8_t* p = row + static_cast<size_t>(at) * 4;
        uint32_t stored;
        memcpy(&stored, p, 4);
        const double clamped = z[k] > 0 ? std::min(static_cast<double>(z[k]), 1.0) : 0.0;
        const uint32_t incoming = static_cast<uint32_t>(clamped * 16777215.0 + 0.5);
        if (!Compare(func, incoming, stored >> 8))
            continue;
        pass |= 1u << k;
        if (write) {
            const uint32_t value = incoming << 8 | (stored & 0xFF);
            memcpy(p, &value, 4);
        }
    }
    return pass;
}

// The same on `count` pixels from x on, written as the states say.
uint32_t DepthOnly(const D3d9DrawState& state, int32_t x, int32_t y, const float z[4],
                   int32_t count) {
    return DepthOnlyLanesOf(state, x, y, z, (1u << count) - 1, true);
}

// Fog, then the alpha test: false when the pixel is discarded.
bool FogAndAlphaTest(const D3d9DrawState& state, const PixelSetup& setup, float fog,
                     float color[4]) {
    const uint32_t* rs = state.renderStates;
    if (rs[D3D9_RS_FOGENABLE]) {
        float f = std::clamp(fog, 0.0f, 1.0f);
        for (int i = 0; i < 3; ++i)
            color[i] = f * color[i] + (1 - f) * setup.fogColor[i];
    }
    return !rs[D3D9_RS_ALPHATESTENABLE] ||
           Compare(rs[D3D9_RS_ALPHAFUNC], ToByte(color[3]), rs[D3D9_RS_ALPHAREF] & 0xFF);
}

// Blending and the write mask.
void WritePixel(const D3d9DrawState& state, int32_t x, int32_t y, float color[4]) {
    const uint32_t* rs = state.renderStates;
    CD3d9Surface* target = state.target;
    const uint32_t format = target->Desc().format;
    uint32_t texel = format == D3D9_FMT_R5G6B5 ? 2 : 4;
    uint8_t* dst = target->Storage() + static_cast<size_t>(y) * target->Pitch() + x * texel;
    if (format == D3D9_FMT_A8R8G8B8 || format == D3D9_FMT_X8R8G8B8) {
        // 8-bit channels blend in fixed point; the mask keeps the old bytes it leaves out.
        const bool opaque = format == D3D9_FMT_X8R8G8B8;
        uint32_t old;
        memcpy(&old, dst, 4);
        uint32_t packed = ToByte(color[3]) << 24 | ToByte(color[0]) << 16 | ToByte(color[1]) << 8 |
                          ToByte(color[2]);
        if (rs[D3D9_RS_ALPHABLENDENABLE])
            packed = ID3d9Blend8(packed, opaque ? old | 0xFF000000 : old, rs[D3D9_RS_SRCBLEND],
                                 rs[D3D9_RS_DESTBLEND]);
        const uint32_t mask = rs[D3D9_RS_COLORWRITEENABLE];
        const uint32_t keep = (mask & 1 ? 0 : 0x00FF0000) | (mask & 2 ? 0 : 0x0000FF00) |
                              (mask & 4 ? 0 : 0x000000FF) | (mask & 8 ? 0 : 0xFF000000);
        packed = (packed & ~keep) | (old & keep);
        if (opaque)
            packed |= 0xFF000000;
        memcpy(dst, &packed, 4);
        return;
    }
    if (rs[D3D9_RS_ALPHABLENDENABLE]) {
        float old[4], srcFactor[4], dstFactor[4];
        ReadTarget(target, dst, old);
        BlendFactors(rs[D3D9_RS_SRCBLEND], color, old, srcFactor);
        BlendFactors(rs[D3D9_RS_DESTBLEND], color, old, dstFactor);
        for (int i = 0; i < 4; ++i)
            color[i] = std::clamp(color[i] * srcFactor[i] + old[i] * dstFactor[i], 0.0f, 1.0f);
    }
    WriteTarget(target, dst, color, rs[D3D9_RS_COLORWRITEENABLE]);
}

// Fog for a fast-write setup: FogAndAlphaTest's steps four lanes at a time.
D3d9Vec4 FastFog(const PixelSetup& setup, float fog, D3d9Vec4 color) {
    if (!setup.fog)
        return color;
    const float f = std::clamp(fog, 0.0f, 1.0f);
    const D3d9Vec4 fogColor = {setup.fogColor[0], setup.fogColor[1], setup.fogColor[2], 0};
    const float alpha = color[3];
    color = f * color + (1 - f) * fogColor;
    color[3] = alpha;
    return color;
}

// A colour as an ARGB word: ToByte on each lane.
uint32_t PackBytes(D3d9Vec4 color) {
    // A NaN lane fails the first test and becomes 0, as in ToByte.
    const D3d9Vec4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    color = color > zero ? color : zero;
    color = color < one ? color : one;
    const Int4 bytes = __builtin_convertvector(color * 255.0f + 0.5f, Int4);
    // Lanes r, g, b, a (0..255 each) narrowed to bytes b, g, r, a.
    const __m128i bgra = _mm_shuffle_epi32(__m128i(bytes), _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i narrowed = _mm_packs_epi32(bgra, bgra);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(narrowed, narrowed)));
}

// Blending and the write for a fast-write setup: WritePixel's steps on a word. The pixel `v`
// (bytes b, g, r, a) becomes.
uint32_t FastBlend(const PixelSetup& setup, D3d9Vec4 color, uint32_t v) {
    uint32_t packed = PackBytes(color);
    if (setup.blend)
        packed = ID3d9Blend8(packed, setup.opaqueTarget ? v | 0xFF000000 : v, setup.srcBlend,
                             setup.destBlend);
    return setup.opaqueTarget ? packed | 0xFF000000 : packed;
}

// The fast write of the pixels in `written` among the `count` from x on, their colours as
// words: blended four at a time.
void WriteQuad(const D3d9DrawState& state, const PixelSetup& setup, int32_t x, int32_t y,
               int32_t count, const uint32_t colors[4], uint32_t written) {
    CD3d9Surface* target = state.target;
    uint8_t* dst = target->Storage() + static_cast<size_t>(y) * target->Pitch() + size_t(x) * 4;
    const uint32_t opaque = setup.opaqueTarget ? 0xFF000000 : 0;
    uint32_t out[4] = {0, 0, 0, 0};
    if (setup.blend) {
        memcpy(out, dst, static_cast<size_t>(count) * 4);
        for (uint32_t& v : out)
            v |= opaque; // the old alpha reads as 255
        ID3d9BlendRun(colors, out, 4, setup.srcBlend, setup.destBlend, D3D9_BLEND_PATH_SSE2);
    } else {
        memcpy(out, colors, sizeof out);
    }
    for (int32_t k = 0; k < count; ++k) {
        if (!(written & (1u << k)))
            continue;
        const uint32_t v = out[k] | opaque;
        memcpy(dst + 4 * k, &v, 4);
    }
}

void FastWrite(const D3d9DrawState& state, const PixelSetup& setup, int32_t x, int32_t y,
               D3d9Vec4 color) {
    CD3d9Surface* target = state.target;
    uint8_t* dst = target->Storage() + static_cast<size_t>(y) * target->Pitch() + x * 4;
    uint32_t v = 0;
    if (setup.blend)
        memcpy(&v, dst, 4);
    const uint32_t packed = FastBlend(setup, color, v);
    memcpy(dst, &packed, 4);
}

struct Pixel {
    float z;
    float diffuse[4];
    TexSets tex;
    float fog;
};

void ShadePixel(const D3d9DrawState& state, const PixelSetup& setup, int32_t x, int32_t y,
                const Pixel& p, const TexSets& px, const TexSets& py, const TexSets* gradX,
                const TexSets* gradY) {
    float color[4];
    RunStages(state, setup, p.diffuse, p.tex, px, py, gradX, gradY, color);
    if (!FogAndAlphaTest(state, setup, p.fog, color))
        return;
    if (!DepthStencil(state, x, y, p.z + setup.depthBias))
        return;
    WritePixel(state, x, y, color);
}

// Weights of three vertices at a point, as plane equations in x and y.
struct Weights {
    double a[3], b[3], c[3]; // weight i = a x + b y + c
};

// The weights at one point: linear (for depth) and perspective-correct (the rest).
struct PointWeights {
    double linear[3];
    double perspective[3];
};

__attribute__((always_inline)) inline void
Weigh(const Weights& w, double x, double y, const D3d9ScreenVertex* const v[3], PointWeights* out) {
    double* l = out->linear;
    for (int i = 0; i < 3; ++i)
        l[i] = w.a[i] * x + w.b[i] * y + w.c[i];
    double rhw = l[0] * v[0]->rhw + l[1] * v[1]->rhw + l[2] * v[2]->rhw;
    double inv = rhw != 0 ? 1.0 / rhw : 0.0;
    for (int i = 0; i < 3; ++i)
        out->perspective[i] = l[i] * v[i]->rhw * inv;
}

// Weigh's linear weights alone: an affine triangle's pixels read no others.
__attribute__((always_inline)) inline void WeighLinear(const Weights& w, double x, double y,
                                                       PointWeights* out) {
    for (int i = 0; i < 3; ++i)
        out->linear[i] = w.a[i] * x + w.b[i] * y + w.c[i];
}

float Mix(const PointWeights& w, float a, float b, float c) {
    const double* pw = w.perspective;
    return static_cast<float>(pw[0] * a + pw[1] * b + pw[2] * c);
}

void TexAt(const PointWeights& w, const D3d9ScreenVertex* const v[3], uint32_t sets, TexSets& out) {
    for (uint32_t t = 0; t < D3D9_MAX_TEXCOORDS; ++t)
        if (sets & (1u << t))
            for (int k = 0; k < 4; ++k)
                out[t][k] = Mix(w, v[0]->tex[t][k], v[1]->tex[t][k], v[2]->tex[t][k]);
}

// The fast stage's per-vertex values widened once per triangle, so that a pixel's diffuse
// colour (four lanes) and coordinates (two) are mixed a register at a time; each lane takes
// Mix's steps.
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));

struct FastVertices {
    Double4 color[3];
    Double2 uv[3];
};

void MakeFastVertices(const D3d9ScreenVertex* const v[3], uint32_t set, FastVertices* out) {
    for (int i = 0; i < 3; ++i) {
        const float* c = v[i]->color[0];
        out->color[i] = Double4{c[0], c[1], c[2], c[3]};
        out->uv[i] = Double2{v[i]->tex[set][0], v[i]->tex[set][1]};
    }
}

void FastUvAt(const PointWeights& w, const FastVertices& f, float out[2]) {
    const double* pw = w.perspective;
    const Double2 uv = pw[0] * f.uv[0] + pw[1] * f.uv[1] + pw[2] * f.uv[2];
    out[0] = static_cast<float>(uv[0]);
    out[1] = static_cast<float>(uv[1]);
}

D3d9Vec4 FastDiffuseAt(const PointWeights& w, const FastVertices& f) {
    const double* pw = w.perspective;
    return __builtin_convertvector(pw[0] * f.color[0] + pw[1] * f.color[1] + pw[2] * f.color[2],
                                   D3d9Vec4);
}

float DepthAt(const PointWeights& w, const D3d9ScreenVertex* const v[3]) {
    const double* l = w.linear;
    return static_cast<float>(l[0] * v[0]->z + l[1] * v[1]->z + l[2] * v[2]->z);
}

// Diffuse colour and fog; the specular colour reaches no stage.
void ColorAndFogAt(const PointWeights& w, const D3d9ScreenVertex* const v[3], Pixel* out) {
    for (int k = 0; k < 4; ++k)
        out->diffuse[k] = Mix(w, v[0]->color[0][k], v[1]->color[0][k], v[2]->color[0][k]);
    out->fog = Mix(w, v[0]->fog, v[1]->fog, v[2]->fog);
}

// An attribute over an affine triangle in single precision: its value at vertex 0 and its
// steps per pixel. At (x, y) it is (origin + gy dy) + gx dx, dx and dy the distances from
// vertex 0, the first sum once per row and the same whether a row or a pixel works it out.
struct Plane {
    float origin, gx, gy;
};
struct AffinePlanes {
    float x0, y0; // vertex 0
    Plane tex[D3D9_MAX_TEXCOORDS][4];
    Plane color[4];
    Plane fog;
    TexSets gradX, gradY; // the coordinates' steps, for the level of detail
};

// A triangle after setup: vertices in clockwise order, 8-bit sub-pixel corners, the edge
// biases of the fill rule, the weights and the pixel rectangle it may touch. A triangle with
// one rhw at every corner is affine: its attributes are planes, with no division per pixel.
struct Triangle {
    const D3d9ScreenVertex* v[3];
    int64_t X[3], Y[3];
    int64_t bias[3];
    Weights w;
    int32_t x0, x1, y0, y1;
    bool affine;
    AffinePlanes planes;
    D3d9FastLod lod;                          // the fast stage's levels, for an affine triangle
    D3d9FastLod programLod[D3D9_FAST_STAGES]; // the same for the program's stages
};

Plane MakePlane(const Weights& w, float a, float b, float c) {
    return {a, static_cast<float>(w.a[0] * a + w.a[1] * b + w.a[2] * c),
            static_cast<float>(w.b[0] * a + w.b[1] * b + w.b[2] * c)};
}

void MakePlanes(Triangle* t, uint32_t sets) {
    const D3d9ScreenVertex* const* v = t->v;
    AffinePlanes& p = t->planes;
    p.x0 = v[0]->x;
    p.y0 = v[0]->y;
    for (uint32_t set = 0; set < D3D9_MAX_TEXCOORDS; ++set) {
        if (!(sets & (1u << set)))
            continue;
        for (int k = 0; k < 4; ++k) {
            p.tex[set][k] =
                MakePlane(t->w, v[0]->tex[set][k], v[1]->tex[set][k], v[2]->tex[set][k]);
            p.gradX[set][k] = p.tex[set][k].gx;
            p.gradY[set][k] = p.tex[set][k].gy;
        }
    }
    for (int k = 0; k < 4; ++k)
        p.color[k] = MakePlane(t->w, v[0]->color[0][k], v[1]->color[0][k], v[2]->color[0][k]);
    p.fog = MakePlane(t->w, v[0]->fog, v[1]->fog, v[2]->fog);
}

float RowValue(const Plane& p, float dy) {
    return p.origin + p.gy * dy;
}

float PlaneAt(const Plane& p, float rowValue, float dx) {
    return rowValue + p.gx * dx;
}

float DistanceX(const Triangle& t, int32_t x) {
    return static_cast<float>(x) - t.planes.x0;
}

float DistanceY(const Triangle& t, int32_t y) {
    return static_cast<float>(y) - t.planes.y0;
}

void AffineTexAt(const Triangle& t, uint32_t sets, int32_t x, int32_t y, TexSets& out) {
    const float dx = DistanceX(t, x), dy = DistanceY(t, y);
    for (uint32_t set = 0; set < D3D9_MAX_TEXCOORDS; ++set)
        if (sets & (1u << set))
            for (int k = 0; k < 4; ++k) {
                const Plane& p = t.planes.tex[set][k];
                out[set][k] = PlaneAt(p, RowValue(p, dy), dx);
            }
}

void AffineColorAndFogAt(const Triangle& t, int32_t x, int32_t y, Pixel* out) {
    const float dx = DistanceX(t, x), dy = DistanceY(t, y);
    for (int k = 0; k < 4; ++k) {
        const Plane& p = t.planes.color[k];
        out->diffuse[k] = PlaneAt(p, RowValue(p, dy), dx);
    }
    out->fog = PlaneAt(t.planes.fog, RowValue(t.planes.fog, dy), dx);
}

bool Covers(const Triangle& t, int32_t x, int32_t y) {
    int64_t sx = int64_t{x} * SUBPIXEL, sy = int64_t{y} * SUBPIXEL;
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        int64_t e = (t.X[j] - t.X[i]) * (sy - t.Y[i]) - (t.Y[j] - t.Y[i]) * (sx - t.X[i]);
        if (e + t.bias[i] < 0)
            return false;
    }
    return true;
}

bool InBand(const D3d9DrawState& state, int32_t y) {
    return state.bandCount <= 1 ||
           (static_cast<uint32_t>(y) / state.bandRows) % state.bandCount == state.bandIndex;
}

// Whether any row in [y0, y1) is this pass's: a worker skips the setup of triangles that
// lie wholly in other workers' bands.
bool BandMeets(const D3d9DrawState& state, int32_t y0, int32_t y1) {
    if (state.bandCount <= 1)
        return true;
    const uint32_t rows = state.bandRows;
    for (uint32_t y = static_cast<uint32_t>(y0); y < static_cast<uint32_t>(y1);
         y = (y / rows + 1) * rows) {
        if ((y / rows) % state.bandCount == state.bandIndex)
            return true;
    }
    return false;
}

void InterfaceQuad(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
                   const FastVertices& fastVertices, Row& here, const Row& below, int32_t x,
                   int32_t, int32_t count);

// std::llround for |v| below 2^52, without the library call: the remainder after
// truncation is exact there.
int64_t RoundHalfAway(double v) {
    const int64_t i = static_cast<int64_t>(v);
    const double rest = v - static_cast<double>(i);
    return rest >= 0.5 ? i + 1 : rest <= -0.5 ? i - 1 : i;
}

// An interface triangle's planes in fixed point, when it may take them: one level of an
// 8-bit texture, and planes that fit the wide path's lanes over the triangle.
bool MakeFixedInterface(const PixelSetup& setup, const Triangle& t, D3d9FixedInterface* out) {
    const FastStage& fast = setup.fast;
    const D3d9FastSampler& sampler = fast.sampler;
    if (!ID3d9FixedInterfaceOn() || !fast.on || fast.adds || setup.shadeQuad != &InterfaceQuad ||
        !t.affine || sampler.constant || t.lod.mixed ||
        (sampler.format != D3D9_FMT_A8R8G8B8 && sampler.format != D3D9_FMT_X8R8G8B8 &&
         sampler.format != D3D9_FMT_A8))
        return false;
    const D3d9FastLevel& level = sampler.level[t.lod.lower];
    out->bits = level.bits;
    out->pitch = level.pitch;
    out->maskX = level.maskX;
    out->maskY = level.maskY;
    out->clampU = sampler.clampU;
    out->clampV = sampler.clampV;
    out->format = sampler.format;
    out->x0 = t.x0;
    out->y0 = t.y0;
    const double dx = DistanceX(t, t.x0), dy = DistanceY(t, t.y0);
    // Each plane scaled to its fixed point, its value at (x0, y0) offset as the header says.
    auto fix = [&](int index, const Plane& p, double scale, double offset) {
        constexpr double MOST = 1e12; // far past what fits, short of what rounding loses
        const double value = (p.origin + p.gy * dy + p.gx * dx) * scale + offset;
        const double stepX = double{p.gx} * scale, stepY = double{p.gy} * scale;
        if (!(std::fabs(value) < MOST && std::fabs(stepX) < MOST && std::fabs(stepY) < MOST))
            return false;
        out->value[index] = RoundHalfAway(value);
        out->stepX[index] = RoundHalfAway(stepX);
        out->stepY[index] = RoundHalfAway(stepY);
        return true;
    };
    constexpr double ONE = 65536;
    const AffinePlanes& planes = t.planes;
    if (!fix(D3D9_FIXED_S, planes.tex[fast.set][0], level.widthF * ONE, 128 - ONE / 2) ||
        !fix(D3D9_FIXED_T, planes.tex[fast.set][1], level.heightF * ONE, 128 - ONE / 2))
        return false;
    for (int c = 0; c < 4; ++c)
        if (!fix(D3D9_FIXED_R + c, planes.color[c], 255 * ONE, ONE / 2))
            return false;
    for (int k = 0; k < 2; ++k) {
        const FastOperand& o = fast.operand[k];
        for (int c = 0; c < 4; ++c) {
            out->pick[k][c] = o.diffuse[c] ? D3D9_FIXED_DIFFUSE
                              : o.texel[c] ? D3D9_FIXED_TEXEL
                                           : D3D9_FIXED_CONSTANT;
            // A constant is a byte of the texture factor, or 1, or 0.
            out->constant[k][c] = static_cast<uint8_t>(o.constant[c] * 255.0f + 0.5f);
        }
    }
    return ID3d9FixedFits(*out, t.x1, t.y1);
}

// A fixed-point interface pixel through the alpha test and the blend, as InterfaceRow
// takes a row of them.
void FixedPixel(const D3d9DrawState& state, const PixelSetup& setup, int32_t x, int32_t y,
                uint32_t color) {
    const uint32_t* rs = state.renderStates;
    if (!setup.earlyDepth &&
        !Compare(rs[D3D9_RS_ALPHAFUNC], color >> 24, rs[D3D9_RS_ALPHAREF] & 0xFF))
        return;
    CD3d9Surface* target = state.target;
    uint8_t* dst = target->Storage() + static_cast<size_t>(y) * target->Pitch() + size_t(x) * 4;
    const uint32_t opaque = setup.opaqueTarget ? 0xFF000000 : 0;
    uint32_t old;
    memcpy(&old, dst, 4);
    if (setup.blend)
        color = ID3d9Blend8(color, old | opaque, setup.srcBlend, setup.destBlend);
    color |= opaque;
    memcpy(dst, &color, 4);
}

// Every pixel tested and interpolated on its own: the reference the span walk must match.
void PlainTriangle(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t) {
    Pixel p;
    TexSets px, py;
    PointWeights w;
    D3d9FixedInterface fixed;
    const bool fixedOn = MakeFixedInterface(setup, t, &fixed);
    for (int32_t y = t.y0; y < t.y1; ++y) {
        for (int32_t x = t.x0; x < t.x1 && InBand(state, y); ++x) {
            if (!Covers(t, x, y))
                continue;
            if (fixedOn) {
                FixedPixel(state, setup, x, y, ID3d9FixedColor(fixed, x, y));
                continue;
            }
            Weigh(t.w, x, y, t.v, &w);
            p.z = DepthAt(w, t.v);
            if (t.affine) {
                AffineTexAt(t, setup.sets, x, y, p.tex);
                AffineColorAndFogAt(t, x, y, &p);
                AffineTexAt(t, setup.sets, x + 1, y, px);
                AffineTexAt(t, setup.sets, x, y + 1, py);
                ShadePixel(state, setup, x, y, p, px, py, &t.planes.gradX, &t.planes.gradY);
                continue;
            }
            TexAt(w, t.v, setup.sets, p.tex);
            ColorAndFogAt(w, t.v, &p);
            Weigh(t.w, x + 1, y, t.v, &w);
            TexAt(w, t.v, setup.sets, px);
            Weigh(t.w, x, y + 1, t.v, &w);
            TexAt(w, t.v, setup.sets, py);
            ShadePixel(state, setup, x, y, p, px, py, nullptr, nullptr);
        }
    }
}

int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The pixels [xs, xe) of each row inside every edge, rows taken in increasing order: edge
// i is A x + C >= 0 along the row, and its bound is C's floor quotient by |A|, which steps
// from row to row by a whole quotient and a remainder instead of a division.
class CRowSpans {
public:
    CRowSpans(const Triangle& t, int32_t y) : m_t(t), m_y(y) {
        const int64_t sy = int64_t{y} * SUBPIXEL;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const int64_t dx = t.X[j] - t.X[i], dy = t.Y[j] - t.Y[i];
            Edge& e = m_edges[i];
            e.a = -dy * SUBPIXEL;
            e.c = dx * (sy - t.Y[i]) + dy * t.X[i] + t.bias[i];
            e.step = dx * SUBPIXEL;
            if (e.a == 0)
                continue;
            e.m = e.a > 0 ? e.a : -e.a;
            e.q = FloorDiv(e.c, e.m);
            e.r = e.c - e.q * e.m;
            e.stepQ = FloorDiv(e.step, e.m);
            e.stepR = e.step - e.stepQ * e.m;
        }
    }
    // Row y, at or after the last row asked.
    void Span(int32_t y, int32_t* xs, int32_t* xe) {
        for (; m_y < y; ++m_y)
            for (Edge& e : m_edges) {
                e.c += e.step;
                e.q += e.stepQ;
                e.r += e.stepR;
                if (e.r >= e.m) {
                    e.r -= e.m;
                    ++e.q;
                }
            }
        int64_t lo = m_t.x0, hi = m_t.x1;
        for (int i = 0; i < 3 && lo < hi; ++i) {
            const Edge& e = m_edges[i];
            if (e.a == 0) {
                if (e.c < 0)
                    hi = lo;
            } else if (e.a > 0) {
                lo = std::max(lo, -e.q); // the least x with a x >= -c
            } else {
                hi = std::min(hi, e.q + 1); // the greatest x with -a x <= c, plus one
            }
        }
        *xs = static_cast<int32_t>(lo);
        *xe = static_cast<int32_t>(std::max(lo, hi));
    }

private:
    struct Edge {
        int64_t a, c, step;
        int64_t m = 1, q = 0, r = 0, stepQ = 0, stepR = 0; // |a|, c = q m + r, step likewise
    };
    const Triangle& m_t;
    int32_t m_y;
    Edge m_edges[3];
};

// A pixel of a row: its weights and coordinate sets, kept for the pixel itself, its left
// neighbour and, one row on, the pixel above. The fast stage keeps its u and v apart
// instead, so that four pixels load side by side.
struct RowEntry {
    PointWeights w;
    TexSets tex;
};
struct Row {
    std::vector<RowEntry> entries;
    std::vector<float> u, v;
    std::vector<uint32_t> colors; // the interface's pixels before their blend
    std::vector<uint32_t> pass;   // ShadeRowAvx2's depth test: all ones where passed
    // WeighRunAvx2's weights, each its own array so that four pixels load as one register:
    // linear 0 to 2, then perspective 0 to 2.
    std::vector<double> weights[6];
    std::vector<D3d9Vec4> diffuse; // the fast stage's, on an affine triangle
    std::vector<float> fog;        // the same
    // The program's coordinates by set, as u and v above.
    std::vector<float> setU[D3D9_MAX_TEXCOORDS], setV[D3D9_MAX_TEXCOORDS];
    std::vector<float> setQ[D3D9_MAX_TEXCOORDS]; // the fourth, for projected stages
};

// Weights and coordinates of pixels [from, to) of row y. The fast stage reads u and v of
// its one set only, and weighs two pixels a register at a time, each lane taking Weigh's
// and FastUvAt's steps.
void WeighRun(const Triangle& t, const PixelSetup& setup, const FastVertices& fastVertices,
              Row& row, int32_t from, int32_t to, int32_t y) {
    const FastStage& fast = setup.fast;
    int32_t x = from;
    if (t.affine) {
        // Planes: the fast stage's coordinates, diffuse colour and fog, or every set; the
        // linear weights only for depth.
        const float dy = DistanceY(t, y);
        const AffinePlanes& p = t.planes;
        const Plane& pu = p.tex[fast.set][0];
        const Plane& pv = p.tex[fast.set][1];
        const float rowU = RowValue(pu, dy), rowV = RowValue(pv, dy), rowFog = RowValue(p.fog, dy);
        const D3d9Vec4 rowColor = {RowValue(p.color[0], dy), RowValue(p.color[1], dy),
                                   RowValue(p.color[2], dy), RowValue(p.color[3], dy)};
        const D3d9Vec4 stepColor = {p.color[0].gx, p.color[1].gx, p.color[2].gx, p.color[3].gx};
        for (; x < to; ++x) {
            const size_t at = static_cast<size_t>(x - t.x0);
            if (!setup.noDepthStencil || !fast.on)
                WeighLinear(t.w, x, y, &row.entries[at].w);
            if (!fast.on) {
                AffineTexAt(t, setup.sets, x, y, row.entries[at].tex);
                continue;
            }
            const float dx = DistanceX(t, x);
            row.u[at] = PlaneAt(pu, rowU, dx);
            row.v[at] = PlaneAt(pv, rowV, dx);
            row.diffuse[at] = rowColor + stepColor * dx;
            row.fog[at] = PlaneAt(p.fog, rowFog, dx);
        }
        return;
    }
    if (fast.on) {
        const Double2 rhw[3] = {Double2{t.v[0]->rhw, t.v[0]->rhw},
                                Double2{t.v[1]->rhw, t.v[1]->rhw},
                                Double2{t.v[2]->rhw, t.v[2]->rhw}};
        const Double2 Y = {static_cast<double>(y), static_cast<double>(y)};
        for (; x + 1 < to; x += 2) {
            const Double2 X = {static_cast<double>(x), static_cast<double>(x + 1)};
            Double2 l[3];
            for (int i = 0; i < 3; ++i)
                l[i] = t.w.a[i] * X + t.w.b[i] * Y + t.w.c[i];
            const Double2 sum = l[0] * rhw[0] + l[1] * rhw[1] + l[2] * rhw[2];
            const Double2 zero = {0, 0};
            const Double2 inv = sum != zero ? 1.0 / sum : zero;
            Double2 p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = l[i] * rhw[i] * inv;
            const size_t at = static_cast<size_t>(x - t.x0);
            for (int k = 0; k < 2; ++k) {
                PointWeights& w = row.entries[at + k].w;
                for (int i = 0; i < 3; ++i) {
                    w.linear[i] = l[i][k];
                    w.perspective[i] = p[i][k];
                }
            }
            const Double2 u = p[0] * fastVertices.uv[0][0] + p[1] * fastVertices.uv[1][0] +
                              p[2] * fastVertices.uv[2][0];
            const Double2 v = p[0] * fastVertices.uv[0][1] + p[1] * fastVertices.uv[1][1] +
                              p[2] * fastVertices.uv[2][1];
            row.u[at] = static_cast<float>(u[0]);
            row.u[at + 1] = static_cast<float>(u[1]);
            row.v[at] = static_cast<float>(v[0]);
            row.v[at + 1] = static_cast<float>(v[1]);
        }
    }
    for (; x < to; ++x) {
        const size_t at = static_cast<size_t>(x - t.x0);
        RowEntry& e = row.entries[at];
        Weigh(t.w, x, y, t.v, &e.w);
        if (!fast.on) {
            TexAt(e.w, t.v, setup.sets, e.tex);
            continue;
        }
        float uv[2];
        FastUvAt(e.w, fastVertices, uv);
        row.u[at] = uv[0];
        row.v[at] = uv[1];
    }
}

// WeighRun for the program: each sampled set's u and v apart, as the fast stage keeps its
// one set's, and on an affine triangle the diffuse colour and fog as well; each value takes
// TexAt's or AffineTexAt's steps.
void WeighProgramRun(const Triangle& t, const PixelSetup& setup, Row& row, int32_t from, int32_t to,
                     int32_t y) {
    const uint32_t sets = setup.programSets, qSets = setup.programQSets;
    if (t.affine) {
        const float dy = DistanceY(t, y);
        const AffinePlanes& p = t.planes;
        float rowU[D3D9_MAX_TEXCOORDS], rowV[D3D9_MAX_TEXCOORDS], rowQ[D3D9_MAX_TEXCOORDS];
        for (uint32_t set = 0; set < D3D9_MAX_TEXCOORDS; ++set)
            if (sets & (1u << set)) {
                rowU[set] = RowValue(p.tex[set][0], dy);
                rowV[set] = RowValue(p.tex[set][1], dy);
                rowQ[set] = RowValue(p.tex[set][3], dy);
            }
        const float rowFog = RowValue(p.fog, dy);
        const D3d9Vec4 rowColor = {RowValue(p.color[0], dy), RowValue(p.color[1], dy),
                                   RowValue(p.color[2], dy), RowValue(p.color[3], dy)};
        const D3d9Vec4 stepColor = {p.color[0].gx, p.color[1].gx, p.color[2].gx, p.color[3].gx};
        for (int32_t x = from; x < to; ++x) {
            const size_t at = static_cast<size_t>(x - t.x0);
            if (!setup.noDepthStencil)
                WeighLinear(t.w, x, y, &row.entries[at].w);
            const float dx = DistanceX(t, x);
            for (uint32_t set = 0; set < D3D9_MAX_TEXCOORDS; ++set)
                if (sets & (1u << set)) {
                    row.setU[set][at] = PlaneAt(p.tex[set][0], rowU[set], dx);
                    row.setV[set][at] = PlaneAt(p.tex[set][1], rowV[set], dx);
                    if (qSets & (1u << set))
                        row.setQ[set][at] = PlaneAt(p.tex[set][3], rowQ[set], dx);
                }
            row.diffuse[at] = rowColor + stepColor * dx;
            row.fog[at] = PlaneAt(p.fog, rowFog, dx);
        }
        return;
    }
    const D3d9ScreenVertex* const* v = t.v;
    for (int32_t x = from; x < to; ++x) {
        const size_t at = static_cast<size_t>(x - t.x0);
        PointWeights& w = row.entries[at].w;
        Weigh(t.w, x, y, v, &w);
        for (uint32_t set = 0; set < D3D9_MAX_TEXCOORDS; ++set)
            if (sets & (1u << set)) {
                row.setU[set][at] = Mix(w, v[0]->tex[set][0], v[1]->tex[set][0], v[2]->tex[set][0]);
                row.setV[set][at] = Mix(w, v[0]->tex[set][1], v[1]->tex[set][1], v[2]->tex[set][1]);
                if (qSets & (1u << set))
                    row.setQ[set][at] =
                        Mix(w, v[0]->tex[set][3], v[1]->tex[set][3], v[2]->tex[set][3]);
            }
    }
}

// Coordinates of the four pixels from entry i on, of their right neighbours and of those below.
D3d9FastQuad QuadAt(const Row& here, const Row& below, size_t i) {
    D3d9FastQuad quad;
    memcpy(&quad.u, &here.u[i], sizeof quad.u);
    memcpy(&quad.v, &here.v[i], sizeof quad.v);
    memcpy(&quad.ux, &here.u[i + 1], sizeof quad.ux);
    memcpy(&quad.vx, &here.v[i + 1], sizeof quad.vx);
    memcpy(&quad.uy, &below.u[i], sizeof quad.uy);
    memcpy(&quad.vy, &below.v[i], sizeof quad.vy);
    return quad;
}

// The fast stage's texels of the four pixels from entry i on: at each pixel's own level, or
// at the affine triangle's.
void QuadTexels(const FastStage& fast, const Triangle& t, const Row& here, const Row& below,
                size_t i, uint32_t lanes, D3d9Vec4 texels[4]) {
    if (!t.affine)
        return ID3d9FastSample4(fast.sampler, QuadAt(here, below, i), lanes, texels);
    D3d9FastQuad quad;
    memcpy(&quad.u, &here.u[i], sizeof quad.u);
    memcpy(&quad.v, &here.v[i], sizeof quad.v);
    ID3d9FastSampleAt(fast.sampler, t.lod, quad, lanes, texels);
}

D3d9Vec4 QuadDiffuse(const Triangle& t, const FastVertices& fastVertices, const Row& here,
                     size_t i) {
    return t.affine ? here.diffuse[i] : FastDiffuseAt(here.entries[i].w, fastVertices);
}

// Stage s's texels of a perspective quad; its levels are chosen once for the stages that
// share them (lods[s] holds them once stage s has been sampled).
void ProgramSample(const D3d9FastProgram& program, uint32_t s, const D3d9FastQuad& quad,
                   uint32_t lanes, D3d9FastLanesLod lods[D3D9_FAST_STAGES], D3d9Vec4 out[4]) {
    const D3d9FastProgramStage& stage = program.stage[s];
    if (stage.levelsOf == s)
        ID3d9FastChoose4(stage.sampler, quad, lanes, &lods[s]);
    ID3d9FastSampleLanes(stage.sampler, lods[stage.levelsOf], quad, lanes, out);
}

// The program's colours of the four pixels from entry i on: each sampled stage's texels four
// at a time, at each pixel's own levels or at the affine triangle's.
// Stage s's coordinates of the four pixels from entry i on, and with `neighbours` those of
// the pixels beside and below: divided by their fourth for a projected stage, moved by the
// bump stage before (whose texels are in `bump`), as RunStages takes them.
D3d9FastQuad ProgramStageQuad(const D3d9FastProgramStage& stage, const Row& here, const Row& below,
                              size_t i, bool neighbours, const D3d9Vec4 bump[4]) {
    const uint32_t set = stage.set;
    D3d9FastQuad quad;
    auto load = [](const std::vector<float>& from, size_t at) {
        D3d9Vec4 v;
        memcpy(&v, &from[at], sizeof v);
        return v;
    };
    quad.u = load(here.setU[set], i);
    quad.v = load(here.setV[set], i);
    if (neighbours) {
        quad.ux = load(here.setU[set], i + 1);
        quad.vx = load(here.setV[set], i + 1);
        quad.uy = load(below.setU[set], i);
        quad.vy = load(below.setV[set], i);
    }
    if (stage.projected) {
        // x / 1 is x: a fourth of 0 divides by 1 as well as skipping the division would.
        auto divide = [](D3d9Vec4& u, D3d9Vec4& v, D3d9Vec4 q) {
            const D3d9Vec4 one = {1, 1, 1, 1};
            q = q != 0 ? q : one;
            u = u / q;
            v = v / q;
        };
        divide(quad.u, quad.v, load(here.setQ[set], i));
        if (neighbours) {
            divide(quad.ux, quad.vx, load(here.setQ[set], i + 1));
            divide(quad.uy, quad.vy, load(below.setQ[set], i));
        }
    }
    if (stage.bumped) {
        const D3d9Vec4 b0 = {bump[0][0], bump[1][0], bump[2][0], bump[3][0]};
        const D3d9Vec4 b1 = {bump[0][1], bump[1][1], bump[2][1], bump[3][1]};
        const float* m = stage.bumpMatrix;
        const D3d9Vec4 du = m[0] * b0 + m[2] * b1, dv = m[1] * b0 + m[3] * b1;
        quad.u += du;
        quad.v += dv;
        if (neighbours) {
            quad.ux += du;
            quad.vx += dv;
            quad.uy += du;
            quad.vy += dv;
        }
    }
    return quad;
}

// Stage s's texels of the four pixels from entry i on: at the affine triangle's levels where
// it has them, else at each pixel's own.
void ProgramStageTexels(const D3d9FastProgram& program, uint32_t s, const Triangle& t,
                        const Row& here, const Row& below, size_t i, uint32_t lanes,
                        D3d9FastLanesLod lods[D3D9_FAST_STAGES],
                        D3d9Vec4 texels[D3D9_FAST_STAGES][4]) {
    const D3d9FastProgramStage& stage = program.stage[s];
    if (!stage.samples)
        return;
    if (stage.unbound) {
        for (int k = 0; k < 4; ++k)
            texels[s][k] = D3d9Vec4{0, 0, 0, 1}; // for a bump stage: no offset
        return;
    }
    const D3d9Vec4* bump = s > 0 ? texels[s - 1] : nullptr;
    if (t.affine && !stage.projected) {
        const D3d9FastQuad quad = ProgramStageQuad(stage, here, below, i, false, bump);
        ID3d9FastSampleAt(stage.sampler, t.programLod[s], quad, lanes, texels[s]);
        return;
    }
    ProgramSample(program, s, ProgramStageQuad(stage, here, below, i, true, bump), lanes, lods,
                  texels[s]);
}

void ProgramQuadColors(const PixelSetup& setup, const Triangle& t, const FastVertices& fastVertices,
                       const Row& here, const Row& below, size_t i, uint32_t lanes,
                       D3d9Vec4 out[4]) {
    const D3d9FastProgram& program = setup.program;
    D3d9Vec4 texels[D3D9_FAST_STAGES][4] = {}; // lanes left out stay 0, for the bump offsets
    D3d9FastLanesLod lods[D3D9_FAST_STAGES];
    for (uint32_t s = 0; s < program.stages; ++s)
        ProgramStageTexels(program, s, t, here, below, i, lanes, lods, texels);
    D3d9Vec4 diffuse[4];
    for (int k = 0; k < 4; ++k)
        if (lanes & (1u << k))
            diffuse[k] = QuadDiffuse(t, fastVertices, here, i + k);
    ID3d9FastProgramColors(program, diffuse, texels, lanes, out);
}

// The stages' colours of the four pixels from entry i on, for the lanes set in `lanes`: the
// fast stage's or the program's.
template <bool PROGRAM>
__attribute__((always_inline)) inline void
QuadColors(const PixelSetup& setup, const Triangle& t, const FastVertices& fastVertices,
           const Row& here, const Row& below, size_t i, uint32_t lanes, D3d9Vec4 colors[4]) {
    if constexpr (PROGRAM) {
        ProgramQuadColors(setup, t, fastVertices, here, below, i, lanes, colors);
    } else {
        D3d9Vec4 texels[4];
        QuadTexels(setup.fast, t, here, below, i, lanes, texels);
        for (int k = 0; k < 4; ++k)
            if (lanes & (1u << k))
                colors[k] = FastStageColor(setup.fast, QuadDiffuse(t, fastVertices, here, i + k),
                                           texels[k]);
    }
}

// The four pixels from x on: depth first where it may go first, then the stages, four
// texels at a time, then fog, tests and the write pixel by pixel.
template <bool PROGRAM>
__attribute__((always_inline)) inline void
ShadeQuadSteps(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
               const FastVertices& fastVertices, Row& here, const Row& below, int32_t x, int32_t y,
               int32_t count) {
    const size_t i = static_cast<size_t>(x - t.x0);
    // Without a depth or stencil test no depth is read: interface draws spare working it out.
    float z[4] = {0, 0, 0, 0};
    if (!setup.noDepthStencil)
        for (int32_t k = 0; k < count; ++k)
            z[k] = DepthAt(here.entries[i + k].w, t.v) + setup.depthBias;
    uint32_t lanes = 0;
    if (setup.noDepthStencil) {
        lanes = (1u << count) - 1;
    } else if (setup.earlyDepth && setup.depthOnly) {
        lanes = DepthOnly(state, x, y, z, count);
    } else {
        for (int32_t k = 0; k < count; ++k)
            if (!setup.earlyDepth || DepthStencil(state, x + k, y, z[k]))
                lanes |= 1u << k;
    }
    if (lanes == 0)
        return;
    D3d9Vec4 shaded[4];
    QuadColors<PROGRAM>(setup, t, fastVertices, here, below, i, lanes, shaded);
    uint32_t colors[4] = {0, 0, 0, 0}, written = 0; // the fast write's, blended together
    for (int32_t k = 0; k < count; ++k) {
        if (!(lanes & (1u << k)))
            continue;
        const PointWeights& w = here.entries[i + k].w;
        const float fog = !setup.fog ? 0.0f
                          : t.affine ? here.fog[i + k]
                                     : Mix(w, t.v[0]->fog, t.v[1]->fog, t.v[2]->fog);
        const D3d9Vec4 c = shaded[k];
        if (setup.fastWrite) {
            const D3d9Vec4 fogged = FastFog(setup, fog, c);
            if (!setup.earlyDepth) {
                // The alpha test, then depth and stencil, as FogAndAlphaTest and ShadePixel.
                const uint32_t* rs = state.renderStates;
                if (!Compare(rs[D3D9_RS_ALPHAFUNC], ToByte(fogged[3]), rs[D3D9_RS_ALPHAREF] & 0xFF))
                    continue;
                if (!setup.noDepthStencil &&
                    !(setup.depthOnly ? DepthOnly(state, x + k, y, &z[k], 1) != 0
                                      : DepthStencil(state, x + k, y, z[k])))
                    continue;
            }
            colors[k] = PackBytes(fogged);
            written |= 1u << k;
            continue;
        }
        float color[4];
        memcpy(color, &c, sizeof color);
        if (!FogAndAlphaTest(state, setup, fog, color))
            continue;
        if (!setup.earlyDepth && !setup.noDepthStencil && !DepthStencil(state, x + k, y, z[k]))
            continue;
        WritePixel(state, x + k, y, color);
    }
    if (written != 0)
        WriteQuad(state, setup, x, y, count, colors, written);
}

void ShadeQuad(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
               const FastVertices& fastVertices, Row& here, const Row& below, int32_t x, int32_t y,
               int32_t count) {
    ShadeQuadSteps<false>(state, setup, t, fastVertices, here, below, x, y, count);
}

void ProgramQuad(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
                 const FastVertices& fastVertices, Row& here, const Row& below, int32_t x,
                 int32_t y, int32_t count) {
    ShadeQuadSteps<true>(state, setup, t, fastVertices, here, below, x, y, count);
}

#define HV_LANES __attribute__((target("avx2"), always_inline)) inline

// Four pixels' weights a register each: linear, then perspective, pixel k in lane k.
struct QuadWeights {
    __m256d linear[3], perspective[3];
};

HV_LANES void LoadQuadWeights(const Row& row, size_t i, QuadWeights* out) {
    for (int k = 0; k < 3; ++k) {
        out->linear[k] = _mm256_loadu_pd(row.weights[k].data() + i);
        out->perspective[k] = _mm256_loadu_pd(row.weights[3 + k].data() + i);
    }
}

// p0 w0 + p1 w1 + p2 w2 lane by lane, in FastUvAt's order, rounded to float.
HV_LANES __m128 MixWeights(const __m256d p[3], const __m256d w[3]) {
    return _mm256_cvtpd_ps(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(p[0], w[0]), _mm256_mul_pd(p[1], w[1])),
                      _mm256_mul_pd(p[2], w[2])));
}

// WeighRun for the rows ShadeRowAvx2 shades: pixels [from, to) of row y, four a step, each
// lane taking Weigh's and FastUvAt's steps for its pixel. The last step may weigh up to three
// pixels past `to`, which the row has room for; any it weighs there get the values their own
// step would give. For the program (`sets` not 0) each of its sets' coordinates go to
// setU and setV instead, each lane taking Mix's steps.
__attribute__((target("avx2"))) void WeighRunAvx2(const Triangle& t,
                                                  const FastVertices& fastVertices, Row& row,
                                                  int32_t from, int32_t to, int32_t y,
                                                  uint32_t sets = 0, uint32_t qSets = 0) {
    __m256d a[3], b[3], c[3], rhw[3], u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = _mm256_set1_pd(t.w.a[i]);
        b[i] = _mm256_set1_pd(t.w.b[i]);
        c[i] = _mm256_set1_pd(t.w.c[i]);
        rhw[i] = _mm256_set1_pd(t.v[i]->rhw);
        u[i] = _mm256_set1_pd(fastVertices.uv[i][0]);
        v[i] = _mm256_set1_pd(fastVertices.uv[i][1]);
    }
    __m256d setUv[D3D9_MAX_TEXCOORDS][4][3];
    for (uint32_t set = 0; set < D3D9_MAX_TEXCOORDS; ++set)
        if (sets & (1u << set))
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < 3; ++i)
                    setUv[set][k][i] = _mm256_set1_pd(t.v[i]->tex[set][k]);
    const __m256d by = _mm256_set1_pd(static_cast<double>(y));
    const __m256d zero = _mm256_setzero_pd();
    for (int32_t x = from; x < to; x += 4) {
        const __m256d bx =
            _mm256_add_pd(_mm256_set1_pd(static_cast<double>(x)), _mm256_setr_pd(0, 1, 2, 3));
        const size_t at = static_cast<size_t>(x - t.x0);
        __m256d l[3], p[3];
        for (int i = 0; i < 3; ++i)
            l[i] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a[i], bx), _mm256_mul_pd(b[i], by)),
                                 c[i]);
        const __m256d sum =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(l[0], rhw[0]), _mm256_mul_pd(l[1], rhw[1])),
                          _mm256_mul_pd(l[2], rhw[2]));
        // 1 / sum, or 0 where the sum is 0.
        const __m256d inv = _mm256_and_pd(_mm256_div_pd(_mm256_set1_pd(1.0), sum),
                                          _mm256_cmp_pd(sum, zero, _CMP_NEQ_UQ));
        for (int i = 0; i < 3; ++i) {
            p[i] = _mm256_mul_pd(_mm256_mul_pd(l[i], rhw[i]), inv);
            _mm256_storeu_pd(row.weights[i].data() + at, l[i]);
            _mm256_storeu_pd(row.weights[3 + i].data() + at, p[i]);
        }
        if (sets == 0) {
            _mm_storeu_ps(row.u.data() + at, MixWeights(p, u));
            _mm_storeu_ps(row.v.data() + at, MixWeights(p, v));
            continue;
        }
        for (uint32_t set = 0; set < D3D9_MAX_TEXCOORDS; ++set)
            if (sets & (1u << set)) {
                _mm_storeu_ps(row.setU[set].data() + at, MixWeights(p, setUv[set][0]));
                _mm_storeu_ps(row.setV[set].data() + at, MixWeights(p, setUv[set][1]));
                if (qSets & (1u << set))
                    _mm_storeu_ps(row.setQ[set].data() + at, MixWeights(p, setUv[set][3]));
            }
    }
}

// w0 a + w1 b + w2 c in the order Mix and DepthAt add, rounded to float.
HV_LANES __m128 MixLanes(const __m256d w[3], double a, double b, double c) {
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(w[0], _mm256_set1_pd(a)),
                                                    _mm256_mul_pd(w[1], _mm256_set1_pd(b))),
                                      _mm256_mul_pd(w[2], _mm256_set1_pd(c)));
    return _mm256_cvtpd_ps(sum);
}

// "a func b" in four lanes of values below 2^24, as Compare: all ones where it holds.
HV_LANES __m128i CompareLanes(uint32_t func, __m128i a, __m128i b) {
    // Both sides are below 2^24: signed comparisons order them.
    const __m128i less = _mm_cmpgt_epi32(b, a), more = _mm_cmpgt_epi32(a, b);
    const __m128i equal = _mm_cmpeq_epi32(a, b), all = _mm_set1_epi32(-1);
    switch (func) {
    case D3D9_CMP_NEVER:
        return _mm_setzero_si128();
    case D3D9_CMP_LESS:
        return less;
    case D3D9_CMP_EQUAL:
        return equal;
    case D3D9_CMP_LESSEQUAL:
        return _mm_or_si128(less, equal);
    case D3D9_CMP_GREATER:
        return more;
    case D3D9_CMP_NOTEQUAL:
        return _mm_xor_si128(equal, all);
    case D3D9_CMP_GREATEREQUAL:
        return _mm_or_si128(more, equal);
    default:
        return all;
    }
}

// DepthOnlyLanesOf on four pixels inside the depth buffer's row, the depths a lane each;
// lanes outside `mask` (all ones where taken) are neither tested nor written.
HV_LANES uint32_t DepthOnlyLanes(const D3d9DrawState& state, int32_t x, int32_t y, __m128 z,
                                 __m128i mask, bool write) {
    CD3d9Surface* depth = state.depth;
    uint8_t* at = depth->Storage() + static_cast<size_t>(y) * depth->Pitch() + size_t(x) * 4;
    const __m256d wide = _mm256_cvtps_pd(z);
    // z > 0 ? min(z, 1) : 0, a NaN taking 0.
    const __m256d clamped =
        _mm256_blendv_pd(_mm256_setzero_pd(), _mm256_min_pd(wide, _mm256_set1_pd(1.0)),
                         _mm256_cmp_pd(wide, _mm256_setzero_pd(), _CMP_GT_OQ));
    const __m128i incoming = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(clamped, _mm256_set1_pd(16777215.0)), _mm256_set1_pd(0.5)));
    const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i old = _mm_srli_epi32(stored, 8);
    const __m128i pass =
        _mm_and_si128(CompareLanes(state.renderStates[D3D9_RS_ZFUNC], incoming, old), mask);
    if (write && state.renderStates[D3D9_RS_ZWRITEENABLE] != 0) {
        const __m128i value =
            _mm_or_si128(_mm_slli_epi32(incoming, 8), _mm_and_si128(stored, _mm_set1_epi32(0xFF)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_blendv_epi8(stored, value, pass));
    }
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(pass)));
}

// DepthOnlyLanesOf on the lanes set in `lanes` of the four pixels from x on, depths in z.
HV_LANES uint32_t QuadDepthLanes(const D3d9DrawState& state, int32_t x, int32_t y, __m128 z,
                                 uint32_t lanes, bool write) {
    const D3d9SurfaceDesc& depthDesc = state.depth->Desc();
    if (static_cast<uint32_t>(y) < depthDesc.height && x >= 0 &&
        static_cast<uint32_t>(x) + 4 <= depthDesc.width) {
        const __m128i bits = _mm_setr_epi32(1, 2, 4, 8);
        const __m128i mask =
            _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int32_t>(lanes)), bits), bits);
        return DepthOnlyLanes(state, x, y, z, mask, write);
    }
    float depths[4];
    _mm_storeu_ps(depths, z);
    return DepthOnlyLanesOf(state, x, y, depths, lanes, write);
}

void SetPassWords(uint32_t lanes, uint32_t* pass) {
    for (int k = 0; k < 4; ++k)
        pass[k] = lanes & (1u << k) ? ~0u : 0u;
}

// The depth test of the four pixels from x on of a wide row (`count` of them in the row):
// their weights go to w, their depths to z, each pixel's verdict to its pass word; the lanes
// that passed. A draw whose alpha test comes first (no early depth) only reads the depths
// here, and AlphaThenDepth settles its pixels; without depth and stencil tests every pixel
// passes.
HV_LANES uint32_t WideQuadDepth(const D3d9DrawState& state, const PixelSetup& setup,
                                const Triangle& t, const Row& here, int32_t x, int32_t y,
                                int32_t count, uint32_t* pass, QuadWeights* w, __m128* z) {
    LoadQuadWeights(here, static_cast<size_t>(x - t.x0), w);
    if (setup.noDepthStencil) {
        *z = _mm_setzero_ps();
        SetPassWords((1u << count) - 1, pass);
        return (1u << count) - 1;
    }
    *z = _mm_add_ps(MixLanes(w->linear, t.v[0]->z, t.v[1]->z, t.v[2]->z),
                    _mm_set1_ps(setup.depthBias));
    const uint32_t lanes = QuadDepthLanes(state, x, y, *z, (1u << count) - 1, setup.earlyDepth);
    SetPassWords(lanes, pass);
    return lanes;
}

// For a draw whose alpha test comes before depth: of the lanes whose depths passed when
// read, those whose colours (ARGB words) pass the alpha test take the depth test again, now
// with its write, as FogAndAlphaTest and then DepthStencil take each pixel (the test meets
// what the read saw: no other pixel of the triangle is this one). Their pass words are set.
HV_LANES void AlphaThenDepth(const D3d9DrawState& state, const PixelSetup& setup, int32_t x,
                             int32_t y, __m128i colors, __m128 z, uint32_t lanes, uint32_t* pass) {
    if (setup.earlyDepth)
        return;
    const uint32_t* rs = state.renderStates;
    const __m128i alpha = _mm_srli_epi32(colors, 24);
    const __m128i ref = _mm_set1_epi32(static_cast<int32_t>(rs[D3D9_RS_ALPHAREF] & 0xFF));
    lanes &= static_cast<uint32_t>(
        _mm_movemask_ps(_mm_castsi128_ps(CompareLanes(rs[D3D9_RS_ALPHAFUNC], alpha, ref))));
    if (lanes != 0 && !setup.noDepthStencil)
        lanes = QuadDepthLanes(state, x, y, z, lanes, true);
    SetPassWords(lanes, pass);
}

// A wide row's colours [from, to) of row y to the target: those that passed written, or
// blended at once.
void WideRowWrite(const D3d9DrawState& state, const PixelSetup& setup, const uint32_t* colors,
                  const uint32_t* pass, int32_t from, int32_t to, int32_t y) {
    CD3d9Surface* target = state.target;
    uint32_t* dst = reinterpret_cast<uint32_t*>(
        target->Storage() + static_cast<size_t>(y) * target->Pitch() + size_t(from) * 4);
    const uint32_t opaque = setup.opaqueTarget ? 0xFF000000 : 0;
    const uint32_t n = static_cast<uint32_t>(to - from);
    if (setup.blend) {
        ID3d9BlendRunPassed(colors, pass, dst, n, setup.srcBlend, setup.destBlend,
                            D3D9_BLEND_PATH_AVX2, opaque);
        return;
    }
    for (uint32_t k = 0; k < n; ++k)
        if (pass[k] != 0)
            dst[k] = colors[k] | opaque;
}

// Pick for one channel of four pixels, a lane each, from that channel's operand in every lane.
HV_LANES __m128 PickLanes(const FastOperand& o, __m128 d, __m128 texel) {
    const __m128i picked =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_castps_si128(d), __m128i(o.diffuse)),
                                  _mm_and_si128(_mm_castps_si128(texel), __m128i(o.texel))),
                     _mm_castps_si128(__m128(o.constant)));
    return _mm_castsi128_ps(picked);
}

// v < lo ? lo : v, then hi < v ? hi : v, as ID3d9Saturate and std::clamp choose (a NaN kept).
HV_LANES __m128 ClampLanes(__m128 v, __m128 lo, __m128 hi) {
    v = _mm_blendv_ps(v, lo, _mm_cmplt_ps(v, lo));
    return _mm_blendv_ps(v, hi, _mm_cmplt_ps(hi, v));
}

// Channel c (0-3: r, g, b, a) of four pixels, a lane each, as PackBytes takes it, in its
// place in the pixels' words.
HV_LANES __m128i PackLanes(__m128 v, int c) {
    constexpr int SHIFTS[4] = {16, 8, 0, 24};
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    // A NaN lane fails the first test and becomes 0.
    v = _mm_blendv_ps(zero, v, _mm_cmpgt_ps(v, zero));
    v = _mm_blendv_ps(one, v, _mm_cmplt_ps(v, one));
    const __m128i byte =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    return _mm_sll_epi32(byte, _mm_cvtsi32_si128(SHIFTS[c]));
}

// Four pixels' colours (channel c of pixel k in lane k of channels[c]) fogged as FastFog
// fogs them, by factors the perspective weights w give, and packed into their words.
HV_LANES __m128i FogAndPackLanes(const PixelSetup& setup, const Triangle& t, const QuadWeights& w,
                                 const __m128 channels[4]) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 fog = zero, fogKept = zero;
    if (setup.fog) {
        fog = ClampLanes(MixLanes(w.perspective, t.v[0]->fog, t.v[1]->fog, t.v[2]->fog), zero, one);
        fogKept = _mm_sub_ps(one, fog);
    }
    __m128i packed = _mm_setzero_si128();
    for (int c = 0; c < 4; ++c) {
        __m128 v = channels[c];
        if (setup.fog && c < 3)
            v = _mm_add_ps(_mm_mul_ps(fog, v), _mm_mul_ps(fogKept, _mm_set1_ps(setup.fogColor[c])));
        packed = _mm_or_si128(packed, PackLanes(v, c));
    }
    return packed;
}

// The pixels [from, to) of row y of a perspective triangle whose depth goes into a 24-bit
// buffer without stencil (first, or after the alpha test), or that has neither test, and
// whose colours are written fast: four pixels a step, each lane one pixel, taking
// ShadeQuad's steps on the same values (DepthAt, DepthOnly, Mix, FastDiffuseAt,
// FastStageColor, FastFog, PackBytes, the alpha test); no fused multiply-add is enabled, so
// every sum rounds as there. The colours and the tests' results go to the row, which is
// blended and written at once. Pixels the depth test fails are not shaded, alpha-tested or
// not: their depth test reads the same stored depth before the alpha test as after it.
__attribute__((target("avx2"))) void ShadeRowAvx2(const D3d9DrawState& state,
                                                  const PixelSetup& setup, const Triangle& t,
                                                  const FastVertices& fastVertices, Row& here,
                                                  const Row& below, int32_t from, int32_t to,
                                                  int32_t y) {
    const FastStage& fast = setup.fast;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    uint32_t* colors = here.colors.data() + (from - t.x0);
    uint32_t* pass = here.pass.data() + (from - t.x0);
    for (int32_t x = from; x < to; x += 4) {
        const int32_t count = std::min(4, to - x);
        const size_t i = static_cast<size_t>(x - t.x0);
        QuadWeights w;
        __m128 z;
        const uint32_t lanes =
            WideQuadDepth(state, setup, t, here, x, y, count, pass + (x - from), &w, &z);
        if (lanes == 0)
            continue;
        D3d9Vec4 texels[4];
        ID3d9FastSample4(fast.sampler, QuadAt(here, below, i), lanes, texels); // not affine
        __m128 texel[4] = {__m128(texels[0]), __m128(texels[1]), __m128(texels[2]),
                           __m128(texels[3])};
        _MM_TRANSPOSE4_PS(texel[0], texel[1], texel[2], texel[3]); // now channel c of each pixel
        __m128 channels[4];
        for (int c = 0; c < 4; ++c) {
            const __m128 d = MixLanes(w.perspective, fastVertices.color[0][c],
                                      fastVertices.color[1][c], fastVertices.color[2][c]);
            __m128 v = _mm_mul_ps(PickLanes(fast.channel[0][c], d, texel[c]),
                                  PickLanes(fast.channel[1][c], d, texel[c]));
            if (fast.adds && fast.addLanes[c] != 0)
                v = _mm_add_ps(v, PickLanes(fast.channel[2][c], d, texel[c]));
            channels[c] = ClampLanes(v, zero, one);
        }
        const __m128i packed = FogAndPackLanes(setup, t, w, channels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colors + (x - from)), packed);
        AlphaThenDepth(state, setup, x, y, packed, z, lanes, pass + (x - from));
    }
    WideRowWrite(state, setup, colors, pass, from, to, y);
}

// ShadeRowAvx2 for the program: the depth test four pixels a step, the stages' colours of
// the pixels that pass (ProgramQuadColors' steps on the row's own weights), fog and the
// write as ShadeQuad takes them, the row blended at once.
__attribute__((target("avx2"))) void ShadeProgramRowAvx2(const D3d9DrawState& state,
                                                         const PixelSetup& setup, const Triangle& t,
                                                         const FastVertices& fastVertices,
                                                         Row& here, const Row& below, int32_t from,
                                                         int32_t to, int32_t y) {
    const D3d9FastProgram& program = setup.program;
    uint32_t* colors = here.colors.data() + (from - t.x0);
    uint32_t* pass = here.pass.data() + (from - t.x0);
    for (int32_t x = from; x < to; x += 4) {
        const int32_t count = std::min(4, to - x);
        const size_t i = static_cast<size_t>(x - t.x0);
        QuadWeights w;
        __m128 z;
        const uint32_t lanes =
            WideQuadDepth(state, setup, t, here, x, y, count, pass + (x - from), &w, &z);
        if (lanes == 0)
            continue;
        // Lanes left out stay 0, for the bump offsets; with all four in, every sampled
        // stage writes its row, and only the rows of stages that do not sample need it.
        D3d9Vec4 texels[D3D9_FAST_STAGES][4];
        if (lanes != 15)
            memset(texels, 0, sizeof texels);
        D3d9FastLanesLod lods[D3D9_FAST_STAGES];
        for (uint32_t s = 0; s < program.stages; ++s) {
            if (lanes == 15 && !program.stage[s].samples)
                memset(texels[s], 0, sizeof texels[s]);
            ProgramStageTexels(program, s, t, here, below, i, lanes, lods, texels);
        }
        // Channel c of each pixel in lane k: FastDiffuseAt's values, then the stages'.
        D3d9Vec4 diffuse[4], shaded[4];
        for (int c = 0; c < 4; ++c)
            diffuse[c] = D3d9Vec4(MixLanes(w.perspective, fastVertices.color[0][c],
                                           fastVertices.color[1][c], fastVertices.color[2][c]));
        ID3d9FastProgramChannelsAvx2(program, diffuse, texels, shaded);
        const __m128 channels[4] = {__m128(shaded[0]), __m128(shaded[1]), __m128(shaded[2]),
                                    __m128(shaded[3])};
        const __m128i packed = FogAndPackLanes(setup, t, w, channels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colors + (x - from)), packed);
        AlphaThenDepth(state, setup, x, y, packed, z, lanes, pass + (x - from));
    }
    WideRowWrite(state, setup, colors, pass, from, to, y);
}

// ShadeQuad compiled for AVX2, for the quads ShadeRowAvx2 does not take: the
// double-precision mixes take one register a pixel, and no fused multiply-add is enabled.
__attribute__((target("avx2"))) void ShadeQuadAvx2(const D3d9DrawState& state,
                                                   const PixelSetup& setup, const Triangle& t,
                                                   const FastVertices& fastVertices, Row& here,
                                                   const Row& below, int32_t x, int32_t y,
                                                   int32_t count) {
    ShadeQuadSteps<false>(state, setup, t, fastVertices, here, below, x, y, count);
}

__attribute__((target("avx2"))) void ProgramQuadAvx2(const D3d9DrawState& state,
                                                     const PixelSetup& setup, const Triangle& t,
                                                     const FastVertices& fastVertices, Row& here,
                                                     const Row& below, int32_t x, int32_t y,
                                                     int32_t count) {
    ShadeQuadSteps<true>(state, setup, t, fastVertices, here, below, x, y, count);
}

// Whether a triangle's rows go to ShadeRowAvx2.
bool WideRows(const PixelSetup& setup, const Triangle& t) {
    return (setup.shadeQuad == &ShadeQuadAvx2 || setup.shadeQuad == &ProgramQuadAvx2) &&
           !t.affine && setup.fastWrite && (setup.depthOnly || setup.noDepthStencil);
}

// ShadeQuad for the interface's draws: no depth or stencil or fog, an 8-bit target written
// whole. The colours go to the row; the row is tested and blended at once.
void InterfaceQuad(const D3d9DrawState&, const PixelSetup& setup, const Triangle& t,
                   const FastVertices& fastVertices, Row& here, const Row& below, int32_t x,
                   int32_t, int32_t count) {
    const FastStage& fast = setup.fast;
    const size_t i = static_cast<size_t>(x - t.x0);
    D3d9Vec4 texels[4];
    QuadTexels(fast, t, here, below, i, (1u << count) - 1, texels);
    for (int32_t k = 0; k < count; ++k)
        here.colors[i + k] =
            PackBytes(FastStageColor(fast, QuadDiffuse(t, fastVertices, here, i + k), texels[k]));
}

// InterfaceQuad for the program.
void ProgramInterfaceQuad(const D3d9DrawState&, const PixelSetup& setup, const Triangle& t,
                          const FastVertices& fastVertices, Row& here, const Row& below, int32_t x,
                          int32_t, int32_t count) {
    const size_t i = static_cast<size_t>(x - t.x0);
    const uint32_t lanes = (1u << count) - 1;
    D3d9Vec4 colors[4];
    ProgramQuadColors(setup, t, fastVertices, here, below, i, lanes, colors);
    for (int32_t k = 0; k < count; ++k)
        here.colors[i + k] = PackBytes(colors[k]);
}

bool InterfaceRows(const PixelSetup& setup) {
    return setup.shadeQuad == &InterfaceQuad || setup.shadeQuad == &ProgramInterfaceQuad;
}

#define HV_WIDE __attribute__((target("avx2"), always_inline)) inline

// Floor as Floor4 takes it: truncation, one down where it went up, a zero kept as it is.
HV_WIDE __m256 WideFloor(__m256 x, __m256i* asInt) {
    const __m256i truncated = _mm256_cvttps_epi32(x);
    const __m256 t = _mm256_cvtepi32_ps(truncated);
    const __m256 up = _mm256_cmp_ps(t, x, _CMP_GT_OQ);
    *asInt = _mm256_add_epi32(truncated, _mm256_castps_si256(up));
    const __m256 down = _mm256_blendv_ps(t, _mm256_sub_ps(t, _mm256_set1_ps(1.0f)), up);
    return _mm256_blendv_ps(down, x, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ));
}

// A texel column or row clamped to the level or wrapped by its mask, as Locate does.
HV_WIDE __m256i RasterWidePlace(__m256i i, __m256i last, bool clamp) {
    return clamp ? _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), last)
                 : _mm256_and_si256(i, last);
}

HV_WIDE __m256 WideLerp(__m256 a, __m256 b, __m256 t) {
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}

// InterfaceQuad for eight pixels a step, each lane one pixel: an affine triangle on one
// level of a 32-bit or A8 texture, no alpha test. Every lane takes the steps WeighRun,
// Locate, FilterTexels, FastStageColor and PackBytes take for its pixel, on the same values
// in the same order, so the colours are theirs bit for bit; only the grouping changes.
// Returns the pixels done from xs on, whole steps of eight, stopping before a step with a
// lane too far out for the filter (WeighRun and the quads take the rest).
__attribute__((target("avx2"))) size_t InterfaceColorsAvx2(const FastStage& fast,
                                                           const D3d9FastLevel& l, uint32_t format,
                                                           const Triangle& tri, int32_t xs,
                                                           int32_t xe, int32_t y, Row& here) {
    const D3d9FastSampler& sampler = fast.sampler;
    const __m256 width = _mm256_set1_ps(l.widthF), height = _mm256_set1_ps(l.heightF);
    const __m256 limit = _mm256_set1_ps(1e8f), lowest = _mm256_set1_ps(-1e8f);
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps(), unit = _mm256_set1_ps(255.0f);
    const __m256i maskX = _mm256_set1_epi32(static_cast<int32_t>(l.maskX));
    const __m256i maskY = _mm256_set1_epi32(static_cast<int32_t>(l.maskY));
    const __m256i pitch = _mm256_set1_epi32(l.pitch);
    const __m256i oneInt = _mm256_set1_epi32(1), byte = _mm256_set1_epi32(0xFF);
    const int* bits = reinterpret_cast<const int*>(l.bits);
    const bool alphaOnly = format == D3D9_FMT_A8;
    const int columnShift = alphaOnly ? 0 : 2; // bytes a texel
    const __m256i three = _mm256_set1_epi32(3);
    // The planes as WeighRun steps them: each value the row's plus its step times the
    // pixel's distance from vertex 0.
    const AffinePlanes& planes = tri.planes;
    const float dy = DistanceY(tri, y);
    const Plane& pu = planes.tex[fast.set][0];
    const Plane& pv = planes.tex[fast.set][1];
    const __m256 rowU = _mm256_set1_ps(RowValue(pu, dy)), stepU = _mm256_set1_ps(pu.gx);
    const __m256 rowV = _mm256_set1_ps(RowValue(pv, dy)), stepV = _mm256_set1_ps(pv.gx);
    __m256 rowColor[4], stepColor[4];
    for (int c = 0; c < 4; ++c) {
        rowColor[c] = _mm256_set1_ps(RowValue(planes.color[c], dy));
        stepColor[c] = _mm256_set1_ps(planes.color[c].gx);
    }
    const __m256 originX = _mm256_set1_ps(planes.x0);
    const __m256i laneX = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const size_t count = static_cast<size_t>(xe - xs);
    size_t done = 0;
    for (; done + 8 <= count; done += 8) {
        const int32_t x = xs + static_cast<int32_t>(done);
        const __m256 dx = _mm256_sub_ps(
            _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), laneX)), originX);
        __m256 s = _mm256_mul_ps(_mm256_add_ps(rowU, _mm256_mul_ps(stepU, dx)), width);
        __m256 t = _mm256_mul_ps(_mm256_add_ps(rowV, _mm256_mul_ps(stepV, dx)), height);
        const __m256 near = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(s, limit, _CMP_LE_OQ),
                                                        _mm256_cmp_ps(s, lowest, _CMP_GE_OQ)),
                                          _mm256_and_ps(_mm256_cmp_ps(t, limit, _CMP_LE_OQ),
                                                        _mm256_cmp_ps(t, lowest, _CMP_GE_OQ)));
        if (_mm256_movemask_ps(near) != 0xFF)
            break;
        s = _mm256_sub_ps(s, half);
        t = _mm256_sub_ps(t, half);
        __m256i x0, y0;
        const __m256 fracS = _mm256_sub_ps(s, WideFloor(s, &x0));
        const __m256 fracT = _mm256_sub_ps(t, WideFloor(t, &y0));
        const __m256i rowA = _mm256_mullo_epi32(RasterWidePlace(y0, maskY, sampler.clampV), pitch);
        const __m256i rowB = _mm256_mullo_epi32(
            RasterWidePlace(_mm256_add_epi32(y0, oneInt), maskY, sampler.clampV), pitch);
        const __m256i columnA =
            _mm256_slli_epi32(RasterWidePlace(x0, maskX, sampler.clampU), columnShift);
        const __m256i columnB = _mm256_slli_epi32(
            RasterWidePlace(_mm256_add_epi32(x0, oneInt), maskX, sampler.clampU), columnShift);
        const __m256i at[4] = {_mm256_add_epi32(rowA, columnA), _mm256_add_epi32(rowA, columnB),
                               _mm256_add_epi32(rowB, columnA), _mm256_add_epi32(rowB, columnB)};
        // A texel word each; an A8 texel's byte comes from the aligned word holding it (rows
        // are whole words), moved to the low byte.
        __m256i taps[4];
        for (int k = 0; k < 4; ++k)
            taps[k] = alphaOnly
                          ? _mm256_srlv_epi32(
                                _mm256_i32gather_epi32(bits, _mm256_andnot_si256(three, at[k]), 1),
                                _mm256_slli_epi32(_mm256_and_si256(at[k], three), 3))
                          : _mm256_i32gather_epi32(bits, at[k], 1);
        __m256i packed = _mm256_setzero_si256();
        // Channels r, g, b, a from bytes 2, 1, 0, 3 (A8: zeros and its byte); each to the
        // byte of PackBytes' word.
        constexpr int SHIFTS[4] = {16, 8, 0, 24};
        for (int c = 0; c < 4; ++c) {
            __m256 texel;
            if (c == 3 && format == D3D9_FMT_X8R8G8B8) {
                texel = one;
            } else {
                __m256 tap[4];
                for (int k = 0; k < 4; ++k)
                    tap[k] =
                        alphaOnly && c < 3
                            ? zero
                            : _mm256_div_ps(
                                  _mm256_cvtepi32_ps(_mm256_and_si256(
                                      _mm256_srli_epi32(taps[k], alphaOnly ? 0 : SHIFTS[c]), byte)),
                                  unit);
                texel = WideLerp(WideLerp(tap[0], tap[1], fracS), WideLerp(tap[2], tap[3], fracS),
                                 fracT);
            }
            const __m256 d = _mm256_add_ps(rowColor[c], _mm256_mul_ps(stepColor[c], dx));
            __m256 picked[2];
            for (int o = 0; o < 2; ++o) {
                const FastOperand& op = fast.operand[o];
                const __m256i bitsPicked = _mm256_or_si256(
                    _mm256_or_si256(
                        _mm256_and_si256(_mm256_castps_si256(d), _mm256_set1_epi32(op.diffuse[c])),
                        _mm256_and_si256(_mm256_castps_si256(texel),
                                         _mm256_set1_epi32(op.texel[c]))),
                    _mm256_castps_si256(_mm256_set1_ps(op.constant[c])));
                picked[o] = _mm256_castsi256_ps(bitsPicked);
            }
            __m256 v = _mm256_mul_ps(picked[0], picked[1]);
            // ID3d9Saturate, then PackBytes' clamps (a NaN becomes 0), its rounding and its byte.
            v = _mm256_blendv_ps(v, zero, _mm256_cmp_ps(v, zero, _CMP_LT_OQ));
            v = _mm256_blendv_ps(v, one, _mm256_cmp_ps(one, v, _CMP_LT_OQ));
            v = _mm256_blendv_ps(zero, v, _mm256_cmp_ps(v, zero, _CMP_GT_OQ));
            v = _mm256_blendv_ps(one, v, _mm256_cmp_ps(v, one, _CMP_LT_OQ));
            const __m256i channel =
                _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, unit), half));
            packed = _mm256_or_si256(packed, _mm256_slli_epi32(channel, SHIFTS[c]));
        }
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(&here.colors[static_cast<size_t>(x - tri.x0)]), packed);
    }
    return done;
}

// Whether the interface's rows of this triangle may take InterfaceColorsAvx2, and the level.
const D3d9FastLevel* WideInterfaceLevel(const PixelSetup& setup, const Triangle& t) {
    static const bool s_avx2 = __builtin_cpu_supports("avx2");
    const D3d9FastSampler& sampler = setup.fast.sampler;
    if (!s_avx2 || setup.fast.adds || setup.shadeQuad != &InterfaceQuad || !t.affine ||
        !setup.earlyDepth || sampler.constant || t.lod.mixed ||
        (sampler.format != D3D9_FMT_A8R8G8B8 && sampler.format != D3D9_FMT_X8R8G8B8 &&
         sampler.format != D3D9_FMT_A8))
        return nullptr;
    return &sampler.level[t.lod.lower];
}

// The first pixel from k on whose alpha is zero (or, with `visible`, is not), or count:
// four words a compare.
uint32_t NextWithAlpha(const uint32_t* colors, uint32_t k, uint32_t count, bool visible) {
    const __m128i zero = _mm_setzero_si128();
    const int passed = visible ? 0xF : 0; // the transparent bits of a group passed over
    for (; k + 4 <= count; k += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + k));
        const int transparent =
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(v, 24), zero)));
        if (transparent != passed)
            break;
    }
    for (; k < count; ++k)
        if ((colors[k] >> 24 == 0) != visible)
            return k;
    return count;
}

// Transparent runs of a layer (s * 0 + d * 255 over 255 is d) are passed over, but for the
// target's alpha where `opaque` sets it; shorter ones blend with their neighbours, as a run
// split small loses the wide path's lanes.
void BlendVisible(const PixelSetup& setup, const uint32_t* colors, uint32_t* row, uint32_t count,
                  uint32_t opaque) {
    constexpr uint32_t SKIPPED_RUN = 8;
    const uint32_t path = ID3d9BlendFastestPath();
    if (!setup.clearLeavesTarget) {
        ID3d9BlendRun(colors, row, count, setup.srcBlend, setup.destBlend, path, opaque);
        return;
    }
    auto passOver = [&](uint32_t from, uint32_t to) {
        if (opaque)
            for (uint32_t k = from; k < to; ++k)
                row[k] |= opaque;
    };
    uint32_t start = 0, k = 0;
    while (k < count) {
        k = NextWithAlpha(colors, k, count, false);
        if (k == count)
            break;
        const uint32_t end = NextWithAlpha(colors, k, count, true);
        if (end - k >= SKIPPED_RUN || end == count) {
            if (k > start)
                ID3d9BlendRun(colors + start, row + start, k - start, setup.srcBlend,
                              setup.destBlend, path, opaque);
            passOver(k, end);
            start = end;
        }
        k = end;
    }
    if (count > start)
        ID3d9BlendRun(colors + start, row + start, count - start, setup.srcBlend, setup.destBlend,
                      path, opaque);
}

// The alpha test "alpha func ref" on the alpha byte of each word (ToByte of the colour's
// alpha): pass[k] is all ones where word k passes, else 0. The function is chosen once a
// run, and each loop takes whole registers of words.
void AlphaTestRun(uint32_t func, uint32_t ref, const uint32_t* colors, uint32_t count,
                  uint32_t* pass) {
    const int32_t r = static_cast<int32_t>(ref); // bytes compare alike signed
    auto test = [&](auto passes) {
        for (uint32_t k = 0; k < count; ++k)
            pass[k] = passes(static_cast<int32_t>(colors[k] >> 24)) ? ~0u : 0u;
    };
    switch (func) {
    case D3D9_CMP_NEVER:
        test([](int32_t) { return false; });
        break;
    case D3D9_CMP_LESS:
        test([r](int32_t a) { return a < r; });
        break;
    case D3D9_CMP_EQUAL:
        test([r](int32_t a) { return a == r; });
        break;
    case D3D9_CMP_LESSEQUAL:
        test([r](int32_t a) { return a <= r; });
        break;
    case D3D9_CMP_GREATER:
        test([r](int32_t a) { return a > r; });
        break;
    case D3D9_CMP_NOTEQUAL:
        test([r](int32_t a) { return a != r; });
        break;
    case D3D9_CMP_GREATEREQUAL:
        test([r](int32_t a) { return a >= r; });
        break;
    default:
        test([](int32_t) { return true; });
        break;
    }
}

// The alpha-tested pixels [from, to) of a row: only those that passed written, blended.
void WritePassed(const PixelSetup& setup, const uint32_t* colors, const uint32_t* pass,
                 uint32_t* row, uint32_t from, uint32_t to) {
    const uint32_t count = to - from;
    const uint32_t opaque = setup.opaqueTarget ? 0xFF000000 : 0;
    row += from;
    colors += from;
    pass += from;
    if (setup.blend) {
        ID3d9BlendRunPassed(colors, pass, row, count, setup.srcBlend, setup.destBlend,
                            ID3d9BlendFastestPath(), opaque);
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
        row[k] = ((colors[k] | opaque) & pass[k]) | (row[k] & ~pass[k]);
}

// The first pixel from k on that passed (or, without `passed`, failed), or count: four
// verdicts a compare.
uint32_t NextPass(const uint32_t* pass, uint32_t k, uint32_t count, bool passed) {
    const int skipped = passed ? 0 : 0xF; // the sign bits of a group passed over
    for (; k + 4 <= count; k += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pass + k));
        if (_mm_movemask_ps(_mm_castsi128_ps(v)) != skipped)
            break;
    }
    for (; k < count; ++k)
        if ((pass[k] != 0) == passed)
            return k;
    return count;
}

// The interface's row [xs, xe) of y from the row's words: written, or blended on the widest
// path the processor runs.
void InterfaceRun(const D3d9DrawState& state, const PixelSetup& setup, const uint32_t* colors,
                  int32_t xs, int32_t xe, int32_t y) {
    CD3d9Surface* target = state.target;
    uint32_t* row =
        reinterpret_cast<uint32_t*>(target->Storage() + static_cast<size_t>(y) * target->Pitch()) +
        xs;
    const uint32_t count = static_cast<uint32_t>(xe - xs);
    const uint32_t opaque = setup.opaqueTarget ? 0xFF000000 : 0;
    if (!setup.earlyDepth) {
        // Alpha tested: runs of pixels that failed are passed over; shorter ones go along
        // with their neighbours, as a run split small loses the wide blend's lanes.
        constexpr uint32_t SKIPPED_RUN = 8;
        thread_local std::vector<uint32_t> s_pass;
        if (s_pass.size() < count)
            s_pass.resize(count);
        uint32_t* pass = s_pass.data();
        const uint32_t* rs = state.renderStates;
        AlphaTestRun(rs[D3D9_RS_ALPHAFUNC], rs[D3D9_RS_ALPHAREF] & 0xFF, colors, count, pass);
        for (uint32_t k = NextPass(pass, 0, count, true); k < count;) {
            uint32_t end = NextPass(pass, k, count, false);
            for (uint32_t next; end < count; end = NextPass(pass, next, count, false)) {
                next = NextPass(pass, end, count, true);
                if (next == count || next - end >= SKIPPED_RUN)
                    break;
            }
            WritePassed(setup, colors, pass, row, k, end);
            k = end < count ? NextPass(pass, end, count, true) : count;
        }
        return;
    }
    if (!setup.blend) {
        for (uint32_t k = 0; k < count; ++k)
            row[k] = colors[k] | opaque;
        return;
    }
    BlendVisible(setup, colors, row, count, opaque);
}

// The same, from a row's colours that start at the triangle's first column.
void InterfaceRow(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
                  const Row& here, int32_t xs, int32_t xe, int32_t y) {
    InterfaceRun(state, setup, &here.colors[static_cast<size_t>(xs - t.x0)], xs, xe, y);
}

// An interface triangle in fixed point: each row's colours, eight at a time where they may
// go, then the row's alpha test and blend.
void FixedTriangle(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
                   const D3d9FixedInterface& fixed) {
    thread_local Row s_row;
    const size_t width = static_cast<size_t>(t.x1 - t.x0);
    if (s_row.colors.size() < width)
        s_row.colors.resize(width);
    CRowSpans spans(t, t.y0);
    for (int32_t y = t.y0; y < t.y1; ++y) {
        if (!InBand(state, y))
            continue;
        int32_t xs, xe;
        spans.Span(y, &xs, &xe);
        if (xs >= xe)
            continue;
        const size_t at = static_cast<size_t>(xs - t.x0);
        const uint32_t count = static_cast<uint32_t>(xe - xs);
        ID3d9FixedColors(fixed, xs, y, count, &s_row.colors[at], true);
        InterfaceRow(state, setup, t, s_row, xs, xe, y);
    }
}

std::atomic<bool> s_wideShading{true};

QuadShader ChooseQuadShader(const PixelSetup& setup) {
    static const bool s_avx2 = __builtin_cpu_supports("avx2");
    const bool wide = s_avx2 && s_wideShading;
    if (setup.fastWrite && setup.noDepthStencil && !setup.fog)
        return setup.program.on ? &ProgramInterfaceQuad : &InterfaceQuad;
    if (setup.program.on)
        return wide ? &ProgramQuadAvx2 : &ProgramQuad;
    return wide ? &ShadeQuadAvx2 : &ShadeQuad;
}

// Rows at a time: each row's covered run comes from the edges, and the weights and
// coordinate sets of a row serve as the pixels' own, as the left neighbours' right
// neighbours and, one row on, as the neighbours below. Depth goes first when nothing later
// can discard a pixel, so hidden pixels skip the stages.
// Whether every pixel of the triangle takes one colour from the fast stage, and which: a
// solid texture, one diffuse colour and one rhw at every corner, and nothing after the stage
// that varies (no fog, alpha test, depth or stencil). The perspective mix of one colour is
// that colour: the weights' sum is one within a few parts in 10^10 when they stay small
// (the bound below), far inside the half step a float rounds by.
bool FlatColor(const PixelSetup& setup, const Triangle& t, D3d9Vec4* color) {
    const FastStage& fast = setup.fast;
    if (!fast.on || !fast.sampler.constant || !setup.fastWrite || !setup.noDepthStencil ||
        setup.fog || !setup.earlyDepth)
        return false;
    const D3d9ScreenVertex& a = *t.v[0];
    for (int i = 1; i < 3; ++i)
        if (memcmp(a.color[0], t.v[i]->color[0], sizeof a.color[0]) != 0 || a.rhw != t.v[i]->rhw)
            return false;
    if (!std::isfinite(a.rhw) || a.rhw == 0)
        return false;
    const double x = std::max(std::abs(t.x0), std::abs(t.x1));
    const double y = std::max(std::abs(t.y0), std::abs(t.y1));
    double reach = 0;
    for (int i = 0; i < 3; ++i)
        reach += std::fabs(t.w.a[i]) * x + std::fabs(t.w.b[i]) * y + std::fabs(t.w.c[i]);
    if (!(reach < 1e6))
        return false;
    const D3d9Vec4 diffuse = {a.color[0][0], a.color[0][1], a.color[0][2], a.color[0][3]};
    *color = FastStageColor(fast, diffuse, fast.sampler.constantTexel);
    return true;
}

// What FastBlend gives for one colour, byte by byte: entry [j][k] is byte j of the result
// where byte j of the old pixel was k. Without a factor of the destination's alpha, each
// channel's result depends on that channel alone, so four look-ups give FastBlend's pixel.
struct FlatBlend {
    uint8_t bytes[4][256];
};

bool ChannelsApart(const PixelSetup& setup) {
    for (uint32_t f : {setup.srcBlend, setup.destBlend})
        if (f == D3D9_BLEND_DESTALPHA || f == D3D9_BLEND_INVDESTALPHA)
            return false;
    return true;
}

void MakeFlatBlend(const PixelSetup& setup, const D3d9Vec4& color, FlatBlend* out) {
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t packed = FastBlend(setup, color, k * 0x01010101u);
        for (int j = 0; j < 4; ++j)
            out->bytes[j][k] = static_cast<uint8_t>(packed >> (8 * j));
    }
}

uint32_t FlatBlendOf(const FlatBlend& b, uint32_t v) {
    return b.bytes[0][v & 0xFF] | b.bytes[1][(v >> 8) & 0xFF] << 8 |
           b.bytes[2][(v >> 16) & 0xFF] << 16 | uint32_t{b.bytes[3][v >> 24]} << 24;
}

// `count` pixels from p through the table. A pixel equal to the one before it takes the same
// result, so runs of one value (a cleared target under a full-screen pass) go four pixels a
// compare and a store; the table is read only where the value changes.
void FlatRow(const FlatBlend& b, uint8_t* p, uint32_t count) {
    uint32_t in;
    memcpy(&in, p, 4);
    uint32_t out = FlatBlendOf(b, in);
    uint32_t k = 0;
    while (k < count) {
        const __m128i same = _mm_set1_epi32(static_cast<int32_t>(in));
        const __m128i result = _mm_set1_epi32(static_cast<int32_t>(out));
        for (; k + 4 <= count; k += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(p + size_t{k} * 4);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(at), same)) != 0xFFFF)
                break;
            _mm_storeu_si128(at, result);
        }
        // Up to a group's worth one at a time, from the first that differs.
        for (const uint32_t end = std::min(count, k + 4); k < end; ++k) {
            uint32_t v;
            memcpy(&v, p + size_t{k} * 4, 4);
            if (v != in) {
                in = v;
                out = FlatBlendOf(b, v);
            }
            memcpy(p + size_t{k} * 4, &out, 4);
        }
    }
}

// A flat triangle: each covered pixel of this pass's rows blends in the one colour, through
// a table when the triangle is large enough to repay making it.
void FlatTriangle(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
                  const D3d9Vec4& color) {
    constexpr int64_t TABLE_PIXELS = 1024; // four times the entries the table computes
    const bool table =
        ChannelsApart(setup) && int64_t{t.x1 - t.x0} * int64_t{t.y1 - t.y0} >= TABLE_PIXELS;
    thread_local FlatBlend s_blend;
    if (table)
        MakeFlatBlend(setup, color, &s_blend);
    CD3d9Surface* target = state.target;
    CRowSpans spans(t, t.y0);
    for (int32_t y = t.y0; y < t.y1; ++y) {
        if (!InBand(state, y))
            continue;
        int32_t xs, xe;
        spans.Span(y, &xs, &xe);
        if (!table) {
            for (int32_t x = xs; x < xe; ++x)
                FastWrite(state, setup, x, y, color);
            continue;
        }
        uint8_t* row = target->Storage() + static_cast<size_t>(y) * target->Pitch();
        if (xs < xe)
            FlatRow(s_blend, row + int64_t{xs} * 4, static_cast<uint32_t>(xe - xs));
    }
}

// Whether the depth test alone can leave out pixels whole, before they are weighed: no
// stencil to count the failures, and a test one bound of the depths decides.
bool TrimsHidden(const D3d9DrawState& state, const PixelSetup& setup) {
    const uint32_t func = state.renderStates[D3D9_RS_ZFUNC];
    return setup.depthOnly && std::isfinite(setup.depthBias) &&
           (func == D3D9_CMP_LESS || func == D3D9_CMP_LESSEQUAL || func == D3D9_CMP_GREATER ||
            func == D3D9_CMP_GREATEREQUAL);
}

// The span's ends drawn in: pixels the depth test fails whatever depth they take. Depths run
// linearly along a row, so none lies nearer than the nearer end, less a margin over the
// rounding of each pixel's sum; the stored depths are only read, and each pixel is weighed on
// its own, so the pixels left keep every bit.
void TrimHidden(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t, int32_t y,
                int32_t* xs, int32_t* xe) {
    const CD3d9Surface* depth = state.depth;
    if (static_cast<uint32_t>(y) >= depth->Desc().height ||
        static_cast<uint32_t>(*xe) > depth->Desc().width)
        return;
    PointWeights first, last;
    WeighLinear(t.w, *xs, y, &first);
    WeighLinear(t.w, *xe - 1, y, &last);
    const auto depthOf = [&t](const PointWeights& w) {
        return w.linear[0] * t.v[0]->z + w.linear[1] * t.v[1]->z + w.linear[2] * t.v[2]->z;
    };
    const uint32_t func = state.renderStates[D3D9_RS_ZFUNC];
    const bool greater = func == D3D9_CMP_GREATER || func == D3D9_CMP_GREATEREQUAL;
    // Each pixel's sum is rounded on terms as large as these, far below a part in 1e12.
    double terms = 0;
    for (int i = 0; i < 3; ++i)
        terms += (std::fabs(t.w.a[i]) * std::max(std::abs(*xs), std::abs(*xe)) +
                  std::fabs(t.w.b[i] * y) + std::fabs(t.w.c[i])) *
                 std::fabs(t.v[i]->z);
    const double margin = 1e-9 + terms * 1e-12;
    const double a = depthOf(first), b = depthOf(last);
    const double bound = greater ? std::max(a, b) + margin : std::min(a, b) - margin;
    if (!std::isfinite(bound))
        return;
    const float z = static_cast<float>(bound) + setup.depthBias;
    const double clamped = z > 0 ? std::min(static_cast<double>(z), 1.0) : 0.0;
    const uint32_t incoming = static_cast<uint32_t>(clamped * 16777215.0 + 0.5);
    const uint8_t* row = depth->Storage() + static_cast<size_t>(y) * depth->Pitch();
    const auto hidden = [&](int32_t x) {
        uint32_t stored;
        memcpy(&stored, row + static_cast<size_t>(x) * 4, 4);
        return !Compare(func, incoming, stored >> 8);
    };
    while (*xs < *xe && hidden(*xs))
        ++*xs;
    while (*xs < *xe && hidden(*xe - 1))
        --*xe;
}

void SpanTriangle(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t) {
    D3d9Vec4 flat;
    if (FlatColor(setup, t, &flat)) {
        FlatTriangle(state, setup, t, flat);
        return;
    }
    D3d9FixedInterface fixed;
    if (MakeFixedInterface(setup, t, &fixed)) {
        FixedTriangle(state, setup, t, fixed);
        return;
    }
    thread_local Row s_rows[2];
    // Four lanes read up to three entries past the row's end: room for them, never used.
    const size_t width = static_cast<size_t>(t.x1 - t.x0) + 4;
    for (Row& row : s_rows) {
        if (row.entries.size() < width) {
            row.entries.resize(width);
            row.u.resize(width);
            row.colors.resize(width);
            row.pass.resize(width);
            for (std::vector<double>& w : row.weights)
                w.resize(width);
            row.diffuse.resize(width);
            row.fog.resize(width);
            row.v.resize(width);
            for (uint32_t set = 0; set < D3D9_MAX_TEXCOORDS; ++set) {
                row.setU[set].resize(width);
                row.setV[set].resize(width);
                row.setQ[set].resize(width);
            }
        }
    }
    Row* here = &s_rows[0];
    Row* below = &s_rows[1];
    int32_t keptY = INT32_MIN, keptXs = 0, keptXe = 0; // what `below` holds, for row keptY + 1
    const uint32_t sets = setup.sets;
    const FastStage& fast = setup.fast;
    const bool program = setup.program.on;
    FastVertices fastVertices;
    if (fast.on || program)
        MakeFastVertices(t.v, fast.on ? fast.set : 0, &fastVertices);
    const D3d9FastLevel* wideLevel = fast.on ? WideInterfaceLevel(setup, t) : nullptr;
    const bool wideRows = (fast.on || program) && WideRows(setup, t);
    const bool trims = TrimsHidden(state, setup);
    Pixel p;
    CRowSpans spans(t, t.y0);
    for (int32_t y = t.y0; y < t.y1; ++y) {
        if (!InBand(state, y))
            continue;
        int32_t xs, xe;
        spans.Span(y, &xs, &xe);
        if (trims && xs < xe)
            TrimHidden(state, setup, t, y, &xs, &xe);
        if (xs >= xe)
            continue;
        std::swap(here, below);
        // The interface's wide path makes its pixels from the planes itself; the rest of the
        // row (and its right neighbour) is weighed as usual.
        const int32_t wideEnd =
            wideLevel != nullptr
                ? xs + static_cast<int32_t>(InterfaceColorsAvx2(
                           fast, *wideLevel, fast.sampler.format, t, xs, xe, y, *here))
                : xs;
        const bool kept = keptY == y - 1;
        // The row and its right neighbour, but for the run the row below kept.
        auto weigh = [&](Row& row, int32_t from, int32_t to, int32_t rowY) {
            if (wideRows)
                WeighRunAvx2(t, fastVertices, row, from, to, rowY, program ? setup.programSets : 0,
                             program ? setup.programQSets : 0);
            else if (program)
                WeighProgramRun(t, setup, row, from, to, rowY);
            else
                WeighRun(t, setup, fastVertices, row, from, to, rowY);
        };
        if (kept) {
            weigh(*here, xs, std::min(xe + 1, keptXs), y);
            weigh(*here, std::max(xs, keptXe), xe + 1, y);
        } else {
            weigh(*here, wideEnd, xe + 1, y);
        }
        // The fast stage on an affine triangle reads no neighbours: its levels are the
        // triangle's.
        const bool neighbours =
            program ? setup.programSets != 0 && (!t.affine || setup.program.projects)
                    : sets != 0 && !(fast.on && t.affine);
        if (neighbours)
            weigh(*below, xs, xe, y + 1);
        // Without neighbours the row below is never weighed: it cannot be kept.
        keptY = neighbours ? y : INT32_MIN;
        keptXs = xs;
        keptXe = xe;
        if (wideRows) {
            if (program)
                ShadeProgramRowAvx2(state, setup, t, fastVertices, *here, *below, wideEnd, xe, y);
            else
                ShadeRowAvx2(state, setup, t, fastVertices, *here, *below, wideEnd, xe, y);
            continue;
        }
        if (fast.on || program) {
            for (int32_t x = wideEnd; x < xe; x += 4)
                setup.shadeQuad(state, setup, t, fastVertices, *here, *below, x, y,
                                std::min(4, xe - x));
            if (InterfaceRows(setup))
                InterfaceRow(state, setup, t, *here, xs, xe, y);
            continue;
        }
        for (int32_t x = xs; x < xe; ++x) {
            const RowEntry* at = &here->entries[x - t.x0];
            const float z = DepthAt(at->w, t.v) + setup.depthBias;
            if (setup.earlyDepth && !(setup.depthOnly ? DepthOnly(state, x, y, &z, 1) != 0
                                                      : DepthStencil(state, x, y, z)))
                continue;
            float color[4];
            const TexSets* gradX = nullptr;
            const TexSets* gradY = nullptr;
            if (t.affine) {
                AffineColorAndFogAt(t, x, y, &p);
                gradX = &t.planes.gradX;
                gradY = &t.planes.gradY;
            } else {
                ColorAndFogAt(at->w, t.v, &p);
            }
            RunStages(state, setup, p.diffuse, at->tex, at[1].tex, below->entries[x - t.x0].tex,
                      gradX, gradY, color);
            if (!FogAndAlphaTest(state, setup, p.fog, color))
                continue;
            if (!setup.earlyDepth && !DepthStencil(state, x, y, z))
                continue;
            WritePixel(state, x, y, color);
        }
    }
}

std::atomic<bool> s_plainRaster{false};

} // namespace

void ID3d9UsePlainRaster(bool plain) {
    s_plainRaster = plain;
}

void ID3d9UseWideShading(bool wide) {
    s_wideShading = wide;
}

void ID3d9UseFastProgram(bool program) {
    s_fastProgram = program;
}

namespace {

void RasterLine(const D3d9DrawState& state, const PixelSetup& setup, const D3d9ScreenVertex& a,
                const D3d9ScreenVertex& b);

enum class Setup { NOTHING, WIREFRAME, FILL };

// A triangle's setup, which draws nothing: NOTHING when no pixel of this pass is touched,
// WIREFRAME when its edges are drawn as lines instead, else FILL with t made.
Setup SetupTriangle(const D3d9DrawState& state, const PixelSetup& setup, const D3d9ScreenVertex& a,
                    const D3d9ScreenVertex& b, const D3d9ScreenVertex& c, Triangle& t) {
    t.v[0] = &a, t.v[1] = &b, t.v[2] = &c;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(t.v[i]->x) || !std::isfinite(t.v[i]->y) || std::fabs(t.v[i]->x) > 1e6f ||
            std::fabs(t.v[i]->y) > 1e6f)
            return Setup::NOTHING;
        t.X[i] = std::llround(static_cast<double>(t.v[i]->x) * SUBPIXEL);
        t.Y[i] = std::llround(static_cast<double>(t.v[i]->y) * SUBPIXEL);
    }
    int64_t area = (t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) - (t.Y[1] - t.Y[0]) * (t.X[2] - t.X[0]);
    if (area == 0)
        return Setup::NOTHING;
    // Positive area is clockwise on the screen (y grows downwards).
    uint32_t cull = state.renderStates[D3D9_RS_CULLMODE];
    if ((cull == D3D9_CULL_CW && area > 0) || (cull == D3D9_CULL_CCW && area < 0))
        return Setup::NOTHING;
    if (state.renderStates[D3D9_RS_FILLMODE] == D3D9_FILL_WIREFRAME)
        return Setup::WIREFRAME;
    if (area < 0) {
        std::swap(t.v[1], t.v[2]);
        std::swap(t.X[1], t.X[2]);
        std::swap(t.Y[1], t.Y[2]);
        area = -area;
    }
    // Edge i runs from vertex i to vertex i + 1; inside is where every edge is >= 0, and a
    // pixel exactly on an edge counts only for top and left edges.
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        int64_t dx = t.X[j] - t.X[i], dy = t.Y[j] - t.Y[i];
        t.bias[i] = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : -1;
    }
    int64_t minX = std::min({t.X[0], t.X[1], t.X[2]}), maxX = std::max({t.X[0], t.X[1], t.X[2]});
    int64_t minY = std::min({t.Y[0], t.Y[1], t.Y[2]}), maxY = std::max({t.Y[0], t.Y[1], t.Y[2]});
    auto pixel = [](int64_t v) {
        return static_cast<int64_t>(std::floor(static_cast<double>(v) / SUBPIXEL));
    };
    t.x0 = static_cast<int32_t>(std::max<int64_t>(pixel(minX), state.scissor.left));
    t.x1 = static_cast<int32_t>(std::min<int64_t>(pixel(maxX) + 1, state.scissor.right));
    t.y0 = static_cast<int32_t>(std::max<int64_t>(pixel(minY), state.scissor.top));
    t.y1 = static_cast<int32_t>(std::min<int64_t>(pixel(maxY) + 1, state.scissor.bottom));
    if (t.x0 >= t.x1 || t.y0 >= t.y1 || !BandMeets(state, t.y0, t.y1))
        return Setup::NOTHING;

    double areaD = static_cast<double>(area) / (SUBPIXEL * SUBPIXEL);
    for (int i = 0; i < 3; ++i) {
        // Weight of vertex i is the edge opposite it (from i + 1 to i + 2) over the area.
        int j = (i + 1) % 3, k = (i + 2) % 3;
        double xj = t.v[j]->x, yj = t.v[j]->y, xk = t.v[k]->x, yk = t.v[k]->y;
        t.w.a[i] = -(yk - yj) / areaD;
        t.w.b[i] = (xk - xj) / areaD;
        t.w.c[i] = ((yk - yj) * xj - (xk - xj) * yj) / areaD;
    }
    t.affine = a.rhw == b.rhw && a.rhw == c.rhw && std::isfinite(a.rhw) && a.rhw != 0;
    if (t.affine) {
        MakePlanes(&t, setup.sets);
        if (setup.fast.on) {
            const float* gx = t.planes.gradX[setup.fast.set];
            const float* gy = t.planes.gradY[setup.fast.set];
            t.lod = ID3d9FastLodFor(setup.fast.sampler, gx, gy);
        }
        const D3d9FastProgram& program = setup.program;
        for (uint32_t s = 0; program.on && s < program.stages; ++s) {
            const D3d9FastProgramStage& stage = program.stage[s];
            if (stage.samples && !stage.unbound)
                t.programLod[s] = ID3d9FastLodFor(stage.sampler, t.planes.gradX[stage.set],
                                                  t.planes.gradY[stage.set]);
        }
    }
    return Setup::FILL;
}

void DrawTriangle(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t) {
    if (s_plainRaster)
        PlainTriangle(state, setup, t);
    else
        SpanTriangle(state, setup, t);
}

void RasterTriangle(const D3d9DrawState& state, const PixelSetup& setup, const D3d9ScreenVertex& a,
                    const D3d9ScreenVertex& b, const D3d9ScreenVertex& c) {
    Triangle t;
    switch (SetupTriangle(state, setup, a, b, c, t)) {
    case Setup::NOTHING:
        return;
    case Setup::WIREFRAME:
        RasterLine(state, setup, a, b);
        RasterLine(state, setup, b, c);
        RasterLine(state, setup, c, a);
        return;
    case Setup::FILL:
        DrawTriangle(state, setup, t);
        return;
    }
}

// Whether two fixed-point interface triangles give every pixel the same colour: the same
// texture level, sources and planes, their values met at the second one's origin.
bool SameFixedPlanes(const D3d9FixedInterface& f, const D3d9FixedInterface& g) {
    if (f.bits != g.bits || f.pitch != g.pitch || f.maskX != g.maskX || f.maskY != g.maskY ||
        f.clampU != g.clampU || f.clampV != g.clampV || f.format != g.format ||
        memcmp(f.pick, g.pick, sizeof f.pick) != 0 ||
        memcmp(f.constant, g.constant, sizeof f.constant) != 0)
        return false;
    for (int p = 0; p < D3D9_FIXED_PLANES; ++p)
        if (f.stepX[p] != g.stepX[p] || f.stepY[p] != g.stepY[p] ||
            f.value[p] + f.stepX[p] * (g.x0 - f.x0) + f.stepY[p] * (g.y0 - f.y0) != g.value[p])
            return false;
    return true;
}

// Two interface triangles with the same planes (the halves of a quad) a row at a time: where
// their spans of a row meet, one run of colours and one blend take both; otherwise the first
// triangle's span goes before the second's. Every pixel sees the same writes in the same
// order as when the triangles are drawn one after the other, so the bits are the same.
void FixedPair(const D3d9DrawState& state, const PixelSetup& setup, const Triangle& t,
               const D3d9FixedInterface& f, const Triangle& u, const D3d9FixedInterface& g) {
    thread_local std::vector<uint32_t> s_colors;
    const int32_t x0 = std::min(t.x0, u.x0), x1 = std::max(t.x1, u.x1);
    if (s_colors.size() < static_cast<size_t>(x1 - x0))
        s_colors.resize(static_cast<size_t>(x1 - x0));
    CRowSpans first(t, t.y0), second(u, u.y0);
    auto run = [&](const D3d9FixedInterface& planes, int32_t xs, int32_t xe, int32_t y) {
        uint32_t* colors = &s_colors[static_cast<size_t>(xs - x0)];
        ID3d9FixedColors(planes, xs, y, static_cast<uint32_t>(xe - xs), colors, true);
        InterfaceRun(state, setup, colors, xs, xe, y);
    };
    for (int32_t y = std::min(t.y0, u.y0); y < std::max(t.y1, u.y1); ++y) {
        if (!InBand(state, y))
            continue;
        int32_t as = 0, ae = 0, bs = 0, be = 0;
        if (y >= t.y0 && y < t.y1)
            first.Span(y, &as, &ae);
        if (y >= u.y0 && y < u.y1)
            second.Span(y, &bs, &be);
        const bool a = as < ae, b = bs < be;
        if (a && b && (ae == bs || be == as)) {
            run(f, std::min(as, bs), std::max(ae, be), y);
            continue;
        }
        if (a)
            run(f, as, ae, y);
        if (b)
            run(g, bs, be, y);
    }
}

// Draws list[0] and list[1] as a pair when both are filled fixed-point interface triangles
// with the same planes, and otherwise one after the other from the same setups. False when
// the pair was not taken (a line, or a wireframe triangle): nothing was drawn then.
bool RasterPair(const D3d9DrawState& state, const PixelSetup& setup, const D3d9Primitive* list) {
    if (list[0].corners != 3 || list[1].corners != 3)
        return false;
    Triangle t, u;
    const Setup first = SetupTriangle(state, setup, list[0].v[0], list[0].v[1], list[0].v[2], t);
    if (first == Setup::WIREFRAME)
        return false;
    const Setup second = SetupTriangle(state, setup, list[1].v[0], list[1].v[1], list[1].v[2], u);
    if (second == Setup::WIREFRAME)
        return false;
    D3d9FixedInterface f, g;
    D3d9Vec4 flat;
    if (first == Setup::FILL && second == Setup::FILL && !FlatColor(setup, t, &flat) &&
        !FlatColor(setup, u, &flat) && MakeFixedInterface(setup, t, &f) &&
        MakeFixedInterface(setup, u, &g) && SameFixedPlanes(f, g)) {
        FixedPair(state, setup, t, f, u, g);
        return true;
    }
    if (first == Setup::FILL)
        DrawTriangle(state, setup, t);
    if (second == Setup::FILL)
        DrawTriangle(state, setup, u);
    return true;
}

void RasterLine(const D3d9DrawState& state, const PixelSetup& setup, const D3d9ScreenVertex& a,
                const D3d9ScreenVertex& b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e6f || std::fabs(dy) > 1e6f)
        return;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    float major0 = xMajor ? a.x : a.y, major1 = xMajor ? b.x : b.y;
    if (major0 == major1)
        return;
    float lo = std::min(major0, major1), hi = std::max(major0, major1);
    int32_t start = static_cast<int32_t>(std::ceil(lo - 0.5f));
    int32_t end = static_cast<int32_t>(std::ceil(hi - 0.5f));
    Pixel p;
    for (int32_t m = start; m < end; ++m) {
        float t = (static_cast<float>(m) + 0.5f - major0) / (major1 - major0);
        t = std::clamp(t, 0.0f, 1.0f);
        float minor = xMajor ? a.y + dy * t : a.x + dx * t;
        int32_t n = static_cast<int32_t>(std::floor(minor + 0.5f));
        int32_t x = xMajor ? m : n, y = xMajor ? n : m;
        if (x < state.scissor.left || x >= state.scissor.right || y < state.scissor.top ||
            y >= state.scissor.bottom || !InBand(state, y))
            continue;
        // Perspective-correct weight of b.
        float wa = (1 - t) * a.rhw, wb = t * b.rhw;
        float sum = wa + wb;
        float s = sum != 0 ? wb / sum : t;
        p.z = (1 - t) * a.z + t * b.z;
        for (int k = 0; k < 4; ++k)
            p.diffuse[k] = (1 - s) * a.color[0][k] + s * b.color[0][k];
        for (uint32_t tc = 0; tc < D3D9_MAX_TEXCOORDS; ++tc)
            for (int k = 0; k < 4; ++k)
                p.tex[tc][k] = (1 - s) * a.tex[tc][k] + s * b.tex[tc][k];
        p.fog = (1 - s) * a.fog + s * b.fog;
        ShadePixel(state, setup, x, y, p, p.tex, p.tex, nullptr, nullptr);
    }
}

} // namespace

void ID3d9RasterTriangle(const D3d9DrawState& state, const D3d9ScreenVertex& a,
                         const D3d9ScreenVertex& b, const D3d9ScreenVertex& c) {
    RasterTriangle(state, MakeSetup(state), a, b, c);
}

void ID3d9RasterLine(const D3d9DrawState& state, const D3d9ScreenVertex& a,
                     const D3d9ScreenVertex& b) {
    RasterLine(state, MakeSetup(state), a, b);
}

void ID3d9RasterList(const D3d9DrawState& state, std::span<const D3d9Primitive> list) {
    if (list.empty())
        return;
    // One draw's states hold for all its primitives: work them out once.
    const PixelSetup setup = MakeSetup(state);
    // Interface quads come as triangle pairs; a pair that shares its planes is drawn row by
    // row as one.
    const bool pairs = setup.shadeQuad == &InterfaceQuad && setup.fast.on && !setup.fast.adds &&
                       ID3d9FixedInterfaceOn() && !s_plainRaster &&
                       state.renderStates[D3D9_RS_FILLMODE] != D3D9_FILL_WIREFRAME;
    for (size_t i = 0; i < list.size(); ++i) {
        const D3d9Primitive& p = list[i];
        if (pairs && i + 1 < list.size() && RasterPair(state, setup, &list[i])) {
            ++i;
            continue;
        }
        if (p.corners == 3)
            RasterTriangle(state, setup, p.v[0], p.v[1], p.v[2]);
        else
            RasterLine(state, setup, p.v[0], p.v[1]);
    }
}

#undef HV_LANES
#undef HV_WIDE
