/*
 * Turns a material's stage records into word programs for Direct3D 9's fixed-function pipeline and
 * replays them when a pass begins. Build asks the core for each pass's records and retries with
 * fewer stages until the pass compiles. A compiled pass is appended to one shared vector as a
 * three-word header, three tables, a texture-stage string and a sampler string per stage, and a
 * render-state string. BeginPass and PassVertexInfo find those words by position, so the writing
 * and reading sides must change together. The pass count stays 0 unless the passes up to the last
 * one all compile.
 */
#include "engine/gr/dx9/dx9stage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/dx9/dx9state.h"

namespace {

// In the additive and multiplying modes the haze colour makes a fully hazed surface leave the
// destination as it is: black adds nothing under ONE/ONE, white multiplies by 1 under
// DESTCOLOR/ZERO, and 0x7F under DESTCOLOR/SRCCOLOR gives 2 x 127/255, close to 1.
struct BlendRow {
    uint32_t src, dest, alphaTest, haze;
};

// Haze colour DX_HAZE_OF_CONTEXT stands for the context's colour: no row uses that value
// as a colour of its own.
constexpr BlendRow BLEND[DX_BLEND_MODES] = {
    {D3D9_BLEND_ONE, D3D9_BLEND_ZERO, 0, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_ONE, D3D9_BLEND_ZERO, 1, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_ONE, D3D9_BLEND_ZERO, 1, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_ONE, D3D9_BLEND_ONE, 0, 0x00000000},
    {D3D9_BLEND_SRCALPHA, D3D9_BLEND_ONE, 1, 0x00000000},
    {D3D9_BLEND_ONE, D3D9_BLEND_SRCALPHA, 1, 0x00000000},
    {D3D9_BLEND_ONE, D3D9_BLEND_INVSRCCOLOR, 0, 0x00000000},
    {D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA, 1, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_INVSRCALPHA, D3D9_BLEND_SRCALPHA, 1, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_SRCCOLOR, D3D9_BLEND_INVSRCCOLOR, 0, 0x00000000},
    {D3D9_BLEND_INVSRCCOLOR, D3D9_BLEND_SRCCOLOR, 0, 0xFFFFFFFF},
    {D3D9_BLEND_ONE, D3D9_BLEND_INVSRCALPHA, 0, 0x00000000},
    {D3D9_BLEND_INVSRCALPHA, D3D9_BLEND_ONE, 1, 0x00000000},
    {D3D9_BLEND_DESTCOLOR, D3D9_BLEND_ZERO, 0, 0xFFFFFFFF},
    {D3D9_BLEND_DESTCOLOR, D3D9_BLEND_SRCCOLOR, 0, 0xFF7F7F7F},
    {D3D9_BLEND_ZERO, D3D9_BLEND_INVSRCCOLOR, 0, 0x00000000},
    {D3D9_BLEND_ZERO, D3D9_BLEND_ONE, 0, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_ONE, D3D9_BLEND_ZERO, 1, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_ONE, D3D9_BLEND_ZERO, 1, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_SRCALPHA, D3D9_BLEND_ONE, 1, 0x00000000},
    {D3D9_BLEND_ONE, D3D9_BLEND_SRCALPHA, 1, 0x00000000},
    {D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA, 1, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_INVSRCALPHA, D3D9_BLEND_SRCALPHA, 1, DX_HAZE_OF_CONTEXT},
    {D3D9_BLEND_ZERO, D3D9_BLEND_ZERO, 0, DX_HAZE_OF_CONTEXT},
};

// The core's texture flag for generated 3D coordinates (its material header clashes with
// the device header's texture constants).
constexpr uint32_t TEXFLAG_PROCEDURAL_3D = 0x1000000;

// D3D9_TOP_DISABLE marks an operation that cannot be expressed here and makes the stage fail. With
// swap set, the two arguments trade places, which matters for operations that treat them
// differently; complement inverts argument 1.
struct OpRow {
    uint32_t op, swap, complement;
};

// By the core's operation number, 0 to 23.
constexpr OpRow OPS[DX_BLEND_MODES] = {
    {D3D9_TOP_SELECTARG1, 0, 0},        {D3D9_TOP_DISABLE, 0, 0},
    {D3D9_TOP_DISABLE, 0, 0},           {D3D9_TOP_ADD, 0, 0},
    {D3D9_TOP_DISABLE, 0, 0},           {D3D9_TOP_MODULATEALPHA_ADDCOLOR, 0, 0},
    {D3D9_TOP_ADDSMOOTH, 0, 0},         {D3D9_TOP_BLENDTEXTUREALPHA, 0, 0},
    {D3D9_TOP_DISABLE, 0, 0},           {D3D9_TOP_DISABLE, 0, 0},
    {D3D9_TOP_DISABLE, 0, 0},           {D3D9_TOP_BLENDTEXTUREALPHAPM, 0, 0},
    {D3D9_TOP_DISABLE, 0, 0},           {D3D9_TOP_MODULATE, 0, 0},
    {D3D9_TOP_MODULATE2X, 0, 0},        {D3D9_TOP_MODULATE, 0, 1},
    {D3D9_TOP_SELECTARG2, 0, 0},        {D3D9_TOP_DISABLE, 0, 0},
    {D3D9_TOP_DISABLE, 0, 0},           {D3D9_TOP_MODULATEALPHA_ADDCOLOR, 1, 0},
    {D3D9_TOP_DISABLE, 0, 0},           {D3D9_TOP_BLENDCURRENTALPHA, 0, 0},
    {D3D9_TOP_BLENDCURRENTALPHA, 1, 0}, {D3D9_TOP_BUMPENVMAP, 0, 0},
};

// One named state group: values by state number, written as {mask, kept values}.
struct Named {
    // Bit s says that values[s] was set, so states must stay below 32.
    uint32_t mask = 0;
    uint32_t values[32] = {};
    void Set(uint32_t state, uint32_t value) {
        mask |= 1u << state;
        values[state] = value;
    }
    // Appends one mask word, then the kept values in ascending state order. States 1 and 2 away
    // from their defaults give the mask 6 followed by two values. The mask is reached by index
    // because push_back may move the vector's storage.
    template <typename Default> void Write(std::vector<uint32_t>* out, Default defaultOf) const {
        size_t at = out->size();
        out->push_back(0);
        for (uint32_t state = 0; state < 32; ++state) {
            if (!((mask >> state) & 1) || values[state] == defaultOf(state))
                continue;
            (*out)[at] |= 1u << state;
            out->push_back(values[state]);
        }
    }
};

// Sampler states are passed as 32-bit words, so a float travels as its bit pattern: -0.5f becomes
// 0xBF000000.
uint32_t FloatWord(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Argument 1 from the source bits (texture, diffuse, texture factor), else "current".
uint32_t FirstArg(uint32_t flags, uint32_t texture, uint32_t diffuse, uint32_t factor) {
    return (flags & texture)   ? D3D9_TA_TEXTURE
           : (flags & diffuse) ? D3D9_TA_DIFFUSE
           : (flags & factor)  ? D3D9_TA_TFACTOR
                               : D3D9_TA_CURRENT;
}

// The stage-flag bits of one channel's arguments; its operation state is followed by the
// states of its two arguments.
struct ArgBits {
    uint32_t opState, texture, diffuse, factor, complement1, diffuse2, factor2, complement2;
};
constexpr ArgBits COLOUR_BITS = {D3D9_TSS_COLOROP, 0x1, 0x10, 0x4, 0x40, 0x400, 0x100, 0x1000};
// Each alpha bit is the matching colour bit shifted left by one, so both channels share one flag
// word.
constexpr ArgBits ALPHA_BITS = {D3D9_TSS_ALPHAOP, 0x2, 0x20, 0x8, 0x80, 0x800, 0x200, 0x2000};

// Names one channel's operation and arguments; false for "current" on stage 0, where
// nothing is current yet.
bool Operation(Named* tss, uint32_t f, const ArgBits& b, const OpRow& op, uint32_t stage) {
    // The only failure comes before the first Set, so a rejected channel leaves the state group
    // untouched.
    uint32_t arg1 = FirstArg(f, b.texture, b.diffuse, b.factor);
    if (arg1 == D3D9_TA_CURRENT && stage == 0)
        return false;
    // The flag and the operation's own complement cancel out. Operation 15 without the flag
    // multiplies by the inverted argument; with the flag it multiplies by the plain one.
    if (((f & b.complement1) != 0) != (op.complement != 0))
        arg1 |= D3D9_TA_COMPLEMENT;
    uint32_t arg2 = (f & b.diffuse2)  ? D3D9_TA_DIFFUSE
                    : (f & b.factor2) ? D3D9_TA_TFACTOR
                                      : D3D9_TA_CURRENT;
    if (f & b.complement2)
        arg2 |= D3D9_TA_COMPLEMENT;
    tss->Set(b.opState, op.op);
    // Operation 5 computes texture + texture alpha x current. Operation 19 puts the texture in the
    // second slot instead, giving current + current alpha x texture.
    tss->Set(b.opState + (op.swap ? 2 : 1), arg1);
    tss->Set(b.opState + (op.swap ? 1 : 2), arg2);
    return true;
}

} // namespace

// Appends a texture-stage string and then a sampler string, the order in which BeginPass reads
// them. Every failure returns before the first write, so out is unchanged when the result is
// false.
bool IDxStageCompile(const DdiStageDef& r, uint32_t stage, const DxStageEnv& env,
                     std::vector<uint32_t>* out, uint32_t* alphaRefRaised) {
    if (r.colorOp >= DX_BLEND_MODES || r.alphaOp >= DX_BLEND_MODES)
        return false;
    // Operation 23 is bump environment mapping, which this compatibility flag rules out for either
    // channel.
    if ((r.colorOp == 23 || r.alphaOp == 23) && (env.compatFlags & 0x400))
        return false;
    const OpRow& colour = OPS[r.colorOp];
    if (colour.op == D3D9_TOP_DISABLE)
        return false;
    bool projected = (r.texFlags & 0x1000) != 0;
    // Projection is accepted only for generated 3D coordinates, which means the flag is set and
    // texArray is negative.
    if (projected && (!(r.texFlags & TEXFLAG_PROCEDURAL_3D) || r.texArray >= 0))
        return false;
    Named tss;
    if (!Operation(&tss, r.argFlags, COLOUR_BITS, colour, stage))
        return false;
    // Operation 16 passes the current alpha through. It skips Operation, so it is also accepted on
    // stage 0, and it leaves alphaRefRaised as an earlier stage set it.
    if (r.alphaOp == 16) {
        tss.Set(D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG2);
    } else {
        const OpRow& alpha = OPS[r.alphaOp];
        if (alpha.op == D3D9_TOP_DISABLE || !Operation(&tss, r.argFlags, ALPHA_BITS, alpha, stage))
            return false;
        *alphaRefRaised = (r.texFlags >> 18) & 1;
    }
    Named sampler;
    sampler.Set(D3D9_SAMP_MAGFILTER, D3D9_TEXF_LINEAR);
    // Bump mapping stages stay on linear filtering even when anisotropy is requested and
    // supported.
    bool anisotropic = ((r.texFlags & 0x2000) || env.anisoMetric) && (env.filterCaps & 0x2) &&
                       r.colorOp != 23 && r.alphaOp != 23;
    sampler.Set(D3D9_SAMP_MINFILTER, anisotropic ? D3D9_TEXF_ANISOTROPIC : D3D9_TEXF_LINEAR);
    if (anisotropic)
        sampler.Set(D3D9_SAMP_MAXANISOTROPY, (env.filterCaps & 0x8)   ? 16
                                             : (env.filterCaps & 0x4) ? 8
                                                                      : 4);
    // The 0x10000 flag is tested first below and forces point sampling between mip levels,
    // whatever the environment asks for.
    bool linearMip = env.trilinear || (r.texFlags & 0x20000) || env.anisoMetric;
    sampler.Set(D3D9_SAMP_MIPFILTER, (r.texFlags & 0x10000) ? D3D9_TEXF_POINT
                                     : linearMip            ? D3D9_TEXF_LINEAR
                                                            : D3D9_TEXF_POINT);
    // A negative bias picks sharper mip levels and a positive one blurrier levels; the sharper
    // flag wins if both are set.
    if (r.texFlags & 0x8000)
        sampler.Set(D3D9_SAMP_MIPMAPLODBIAS, FloatWord(-0.5f));
    else if (r.texFlags & 0x4000)
        sampler.Set(D3D9_SAMP_MIPMAPLODBIAS, FloatWord(0.5f));
    // Projection and clamping matter only when a texture is bound, so a stage without a layer
    // leaves these states unnamed.
    if (static_cast<uint32_t>(r.texLayer) != DDI_INVALID_ID) {
        if (projected)
            tss.Set(D3D9_TSS_TEXTURETRANSFORMFLAGS, D3D9_TTFF_PROJECTED);
        if (r.texFlags & 0x80)
            sampler.Set(D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_CLAMP);
        if (r.texFlags & 0x100)
            sampler.Set(D3D9_SAMP_ADDRESSV, D3D9_TADDRESS_CLAMP);
    }
    // Texture-stage defaults depend on the stage number, which the lambda passes on; the sampler
    // defaults take the state alone.
    tss.Write(out, [stage](uint32_t s) { return IDxShaderStateDefaultTss(stage, s); });
    sampler.Write(out, IDxShaderStateDefaultSampler);
    return true;
}

// Appends one whole pass or nothing. The last of the count records is the pass record, whose
// colorOp is the framebuffer blend mode; those before it are texture stages. With count 3 the
// header and tables take 3 + 3 x 3 = 12 words, and the strings follow.
bool IDxStageCompilePass(const DdiStageDef* records, uint32_t count, uint32_t pass,
                         uint32_t materialFlags, const DxStageEnv& env,
                         std::vector<uint32_t>* program) {
    size_t start = program->size();
    // Cuts the vector back to its length on entry, so words of earlier passes survive a failure.
    // The two checks below return directly because nothing has been appended yet.
    auto fail = [&] {
        program->resize(start);
        return false;
    };
    if (count < 2)
        return false; // a pass needs a texture stage and its pass record
    const DdiStageDef& last = records[count - 1];
    if (last.pixelProgram != DDI_INVALID_ID || last.vertexProgram != DDI_INVALID_ID)
        return false;
    uint32_t flags = 0;
    // Must be set before the record loop, where a textured record can clear it again.
    if (pass != 0 && (materialFlags & 0x44000000))
        flags |= 0x10;
    // Two of these bits, 0x800000 and 0x1000000, also select the stencil increment and decrement
    // in IDxStageRenderString.
    if (materialFlags & 0x1800020)
        flags |= 0x4;
    else if (materialFlags & 0x40)
        flags |= 0x8;
    uint32_t keyWord = 0;
    program->push_back(last.colorOp);
    program->push_back(0); // pass flags, below
    program->push_back(0); // key word, below
    for (uint32_t i = 0; i < count; ++i) {
        const DdiStageDef& r = records[i];
        // The argFlags bits 0x30 are those that select diffuse as argument 1 for colour or alpha.
        if ((r.texFlags & 0x60) || (r.argFlags & 0x30))
            keyWord = 1;
        bool hasTransform = static_cast<uint32_t>(r.texTransform) != DDI_INVALID_ID;
        // Runs before the layer test below, so a transform raises the pass flags even on a record
        // without a texture.
        if (hasTransform) {
            flags |= 0x800;
            if (r.texFlags & 0x800000)
                flags |= 0x400;
        }
        // The placeholder keeps the source table at count entries; the tables after it are found
        // by that fixed length.
        if (static_cast<uint32_t>(r.texLayer) == DDI_INVALID_ID) {
            program->push_back(0xFFFFFFFF);
            continue;
        }
        if (r.texFlags & 0x80000)
            flags &= ~0x10u;
        uint32_t code;
        // A texArray of 0 or more is used as the code itself, while -1 to -3 name generators with
        // codes of their own.
        switch (r.texArray) {
        case -1:
            code = 44;
            break;
        case -2:
            code = 43;
            break;
        case -3:
            code = 0x2028;
            break;
        default:
            if (r.texArray < 0)
                return fail(); // material data names a generator that does not exist
            code = static_cast<uint32_t>(r.texArray);
        }
        if (r.texFlags & 0x1000)
            code += 0x100;
        // Texture array 1 with a transform gives 0x8001. Generator -1 gives 44 + 0x200 = 0x22C
        // without a transform, and 44 + 0x10000 = 0x1002C with a procedural 3D one.
        if (hasTransform)
            code += (r.texFlags & TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
        else if (r.texArray < 0)
            code += 0x200;
        program->push_back(code);
    }
    for (uint32_t i = 0; i < count; ++i)
        program->push_back(static_cast<uint32_t>(records[i].texLayer));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t transform = static_cast<uint32_t>(records[i].texTransform);
        // Only a real transform carries the extra flag; none stays "none".
        if (transform != DDI_INVALID_ID && (records[i].texFlags & 0x800000))
            transform += 0x100;
        program->push_back(transform);
    }
    // Shared by the stages: the last one whose alpha operation is not 16 decides the alpha
    // reference of the whole pass.
    uint32_t alphaRefRaised = 0;
    for (uint32_t stage = 0; stage + 1 < count; ++stage)
        if (!IDxStageCompile(records[stage], stage, env, program, &alphaRefRaised))
            return fail();
    // BeginPass applies strings for count stages, one more than have textures. An empty mask names
    // nothing away from the defaults, and Direct3D's default colour operation beyond stage 0 is
    // disable, which ends the cascade.
    program->push_back(0); // the pass record's empty stage string
    program->push_back(0); // ... and sampler string
    if (!IDxStageRenderString(last.colorOp, last.texFlags, materialFlags, alphaRefRaised, program))
        return fail();
    (*program)[start + 1] = flags;
    (*program)[start + 2] = keyWord;
    return true;
}

// Appends two mask words and then the kept values in ascending state order. An out-of-range blend
// mode returns false with nothing appended.
bool IDxStageRenderString(uint32_t blendMode, uint32_t passTexFlags, uint32_t materialFlags,
                          uint32_t alphaRefRaised, std::vector<uint32_t>* out) {
    if (blendMode >= DX_BLEND_MODES)
        return false;
    // Left uninitialised on purpose of speed or not, an entry may be read only when its bit in
    // named is set, as the loop below checks.
    uint32_t values[SHADER_RS_COUNT];
    uint64_t named = 0;
    auto name = [&](uint32_t state, uint32_t value) {
        named |= uint64_t{1} << state;
        values[state] = value;
    };
    const BlendRow& row = BLEND[blendMode];
    if (blendMode != 0) {
        name(D3D9_RS_SRCBLEND, row.src);
        name(D3D9_RS_DESTBLEND, row.dest);
        name(D3D9_RS_ALPHABLENDENABLE, 1);
    }
    if (row.alphaTest) {
        name(D3D9_RS_ALPHATESTENABLE, 1);
        // Reference 0 with greater-or-equal lets every alpha pass. Under ONE/SRCALPHA a source
        // alpha of 0 replaces the destination completely, so such pixels must not be dropped.
        if (blendMode == 5) {
            name(D3D9_RS_ALPHAREF, 0);
            name(D3D9_RS_ALPHAFUNC, D3D9_CMP_GREATEREQUAL);
        } else {
            // Mode 1 keeps alpha from 128 up, and mode 2 keeps alpha up to 255 - 128 = 127, so the
            // two split the range without overlap. Mode 7 drops only alpha 0 and mode 8 only alpha
            // 255. When raised, the base is 192, and mode 2 then keeps alpha up to 63.
            uint32_t base = alphaRefRaised ? 192 : (blendMode == 1 || blendMode == 2) ? 128 : 1;
            bool below = blendMode == 2 || blendMode == 8;
            name(D3D9_RS_ALPHAREF, below ? 255 - base : base);
            name(D3D9_RS_ALPHAFUNC, below ? D3D9_CMP_LESSEQUAL : D3D9_CMP_GREATEREQUAL);
        }
    }
    name(D3D9_RS_CULLMODE, (materialFlags & 0x4)   ? D3D9_CULL_CCW
                           : (materialFlags & 0x8) ? D3D9_CULL_CW
                                                   : D3D9_CULL_NONE);
    if (passTexFlags & 0x400000)
        name(D3D9_RS_FILLMODE, D3D9_FILL_WIREFRAME);
    // The first matching flag wins. The 0x2000000 case changes the comparison and leaves the pass
    // operation unnamed.
    if (materialFlags & 0x800000)
        name(D3D9_RS_STENCILPASS, D3D9_STENCILOP_INCRSAT);
    else if (materialFlags & 0x1000000)
        name(D3D9_RS_STENCILPASS, D3D9_STENCILOP_DECRSAT);
    else if (materialFlags & 0x2000000)
        name(D3D9_RS_STENCILFUNC, D3D9_CMP_LESS);
    else
        name(D3D9_RS_STENCILPASS, D3D9_STENCILOP_REPLACE);
    // Only states away from their defaults enter the string.
    uint32_t masks[2] = {0, 0};
    std::vector<uint32_t> kept;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        if (!((named >> state) & 1) || values[state] == IDxShaderStateDefaultRs(state))
            continue;
        // State 55, for example, lands in the second word at bit 23.
        masks[state / 32] |= 1u << (state % 32);
        kept.push_back(values[state]);
    }
    out->push_back(masks[0]);
    out->push_back(masks[1]);
    out->insert(out->end(), kept.begin(), kept.end());
    return true;
}

// The range test comes first, so an unknown mode gets the context's colour without indexing the
// table.
uint32_t IDxStageHazeColor(uint32_t blendMode, uint32_t contextHazeColor) {
    if (blendMode >= DX_BLEND_MODES || BLEND[blendMode].haze == DX_HAZE_OF_CONTEXT)
        return contextHazeColor;
    return BLEND[blendMode].haze;
}

namespace {

// Also bounds the room array in Build. A material that has not reported its last pass after this
// many ends up with no passes.
constexpr uint32_t SHADER_MAX_PASSES = 8;

// Build runs once after construction and fills the program; the pass methods then only read it.
// Passes are kept as offsets rather than pointers because the vector moves while it grows and when
// it is shrunk.
class CDxStageShader : public CDxShader {
public:
    CDxStageShader(DxShaderState* state, uint32_t shaderId) : CDxShader(state, shaderId) {}
    void Build();
    uint32_t BeginPass(uint32_t pass, DxPassBegin* out) override;
    uint32_t PassCount() const override { return m_passCount; }
    void PassVertexInfo(uint32_t pass, DxPassVertexInfo* info) const override;

private:
    // Words of a pass: mode, flags, key word, then n sources, n textures, n transforms.
    const uint32_t* Pass(uint32_t pass) const { return m_program.data() + m_stateOffset[pass]; }

    // Set only after the last pass has compiled, so a build that stops early leaves the shader
    // with no usable pass.
    uint32_t m_passCount = 0;
    // Counts include the pass record, so the number of texture stages is one less.
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    std::vector<uint32_t> m_program;
};

// For each pass, starts with the largest stage count allowed and asks the core for records,
// lowering the count after each failed compile. A pass that fits is kept, and its count is part of
// the request for the passes after it.
void CDxStageShader::Build() {
    DxContext* context = m_state->context;
    const DdiCallbacks* callbacks = IDxDdiGetCallbacks();
    if (context == nullptr || callbacks->materialShaderGetPass == nullptr)
        return; // without the core's pass records the shader has no passes
    uint32_t textureStages = context->adapter.textureStages;
    uint32_t metric = 0;
    DxStageEnv env{context->adapter.compatFlags, context->adapter.caps,
                   IDxDeviceGetMetric(context, 12, &metric) && metric == 1,
                   context->trilinear != 0};
    for (uint32_t pass = 0; pass < SHADER_MAX_PASSES; ++pass) {
        // The extra one is the pass record, which uses no texture stage.
        uint32_t count = std::min(textureStages + 1, SHADER_MAX_STAGES);
        m_stateOffset[pass] = static_cast<uint32_t>(m_program.size());
        for (;;) {
            DdiStageDef records[SHADER_MAX_STAGES + 1] = {};
            uint32_t materialFlags = 0, last = 0;
            // The core replays the earlier passes with the room each of them settled on, so
            // the room is one count per pass, not the current pass's alone.
            uint32_t room[SHADER_MAX_PASSES] = {};
            for (uint32_t p = 0; p < pass; ++p)
                room[p] = m_stageCount[p];
            room[pass] = count;
            if (!callbacks->materialShaderGetPass(m_shaderId, pass, room, records, &materialFlags,
                                                  &last))
                return;
            // The callback may change the count, so it is read back and clamped before it is used
            // to index records.
            count = room[pass];
            if (count > SHADER_MAX_STAGES)
                count = SHADER_MAX_STAGES;
            // The compile comes first and rejects counts below 2, so the subtraction cannot wrap
            // around.
            if (IDxStageCompilePass(records, count, pass, materialFlags, env, &m_program) &&
                count - 1 <= textureStages) {
                m_stageCount[pass] = count;
                if (last) {
                    m_passCount = pass + 1;
                    m_program.shrink_to_fit();
                    // The core is told that the id is held only once the whole material has
                    // compiled; the early returns skip this.
                    callbacks->idHeld(context->deviceId, DDI_ID_SHADER, m_shaderId);
                    return;
                }
                break;
            }
            // Needed even after a successful compile, because a pass with too many stages has
            // already appended its words.
            m_program.resize(m_stateOffset[pass]);
            // Two records, one texture stage and the pass record, are the minimum, so there is
            // nothing smaller to try.
            if (count <= 2) {
                LogMsgA(2, "Material shader %u: pass %u has no fixed-function form", m_shaderId,
                        pass);
                return;
            }
            --count;
        }
    }
}

// Returns 0 without touching out when the pass does not exist. Otherwise it fills out from the
// tables and applies the pass's strings to the context.
uint32_t CDxStageShader::BeginPass(uint32_t pass, DxPassBegin* out) {
    if (pass >= m_passCount)
        return 0;
    DxContext* context = m_state->context;
    uint32_t n = m_stageCount[pass];
    const uint32_t* p = Pass(pass);
    *out = DxPassBegin{};
    out->stageCount = n - 1;
    out->texCoordCount = n - 1;
    out->passFlags = p[1];
    // Each table has n entries, but the last belongs to the pass record and is not handed out.
    // With n = 3 the tables start at words 3, 6 and 9.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        out->texCoordSources[i] = p[3 + i];
        out->textureIds[i] = p[3 + n + i];
        out->transformIds[i] = p[3 + 2 * n + i];
    }
    if (context->hazeOn) {
        uint32_t colour = IDxStageHazeColor(p[0], context->hazeColorWord);
        // The cached value must change together with the device state, or a later comparison would
        // skip a call that is needed.
        if (context->rsValues[D3D9_RS_FOGCOLOR] != colour) {
            context->rsValues[D3D9_RS_FOGCOLOR] = colour;
            context->device->SetRenderState(D3D9_RS_FOGCOLOR, colour);
        }
    }
    const uint32_t* string = p + 3 + 3 * n;
    for (uint32_t stage = 0; stage < n; ++stage) {
        // A string carries no length of its own: it is the mask word plus one word for each set
        // bit. A wrong count here would misplace every string after it.
        uint32_t count = 1 + static_cast<uint32_t>(std::popcount(string[0]));
        IDxShaderApplyTss(context, stage, count, string);
        string += count;
        count = 1 + static_cast<uint32_t>(std::popcount(string[0]));
        IDxShaderApplySampler(context, stage, count, string);
        string += count;
    }
    IDxShaderApplyRs(context,
                     2 + static_cast<uint32_t>(std::popcount(string[0]) + std::popcount(string[1])),
                     string);
    // Direct3D 9 ignores the texture-stage operations while a pixel shader is bound, so one left
    // by another shader has to be removed. The flag avoids repeating the call.
    if (context->pixelShaderSet) {
        context->pixelShaderSet = 0;
        context->device->SetPixelShader(nullptr);
    }
    return 1;
}

// Describes the pass for vertex processing without changing device state. An unknown pass is
// reported with key word 0 and no texture coordinates.
void CDxStageShader::PassVertexInfo(uint32_t pass, DxPassVertexInfo* info) const {
    if (pass >= m_passCount) {
        *info = DxPassVertexInfo{DX_SHADER_GENERATED, 0, 0, {}};
        return;
    }
    uint32_t n = m_stageCount[pass];
    const uint32_t* p = Pass(pass);
    *info = DxPassVertexInfo{DX_SHADER_GENERATED, p[2], n - 1, {}};
    for (uint32_t i = 0; i + 1 < n && i < DX_SHADER_COORDS; ++i)
        info->texCoordSources[i] = p[3 + i];
}

} // namespace

// Returns an object even when Build finds no usable form; callers can tell from a PassCount of 0.
CDxShader* IDxStageShaderCreate(DxShaderState* state, uint32_t shaderId) {
    auto* shader = new CDxStageShader(state, shaderId);
    shader->Build();
    return shader;
}
