/*
 * Writes a vs_1_1 vertex shader as a token stream for a given key of vertex layout, lighting and
 * texture coordinate generation. Generate runs the stages in a fixed order: declarations, bone
 * address, tangent basis, position, colours, texture coordinates, fog. Vectors such as the world
 * position or eye direction are emitted on first request and their register is remembered in
 * m_temp, so later stages reuse them. Built-in constants get registers as they are first used and
 * are reported in the binding list. Literals are placeholders until Finish knows where the
 * constants end, which is why it runs last.
 */
#include "engine/gr/dx9/dx9shadergen.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "platform/d3d9/d3d9.h"

namespace {

// All bits set, so filling m_temp with 0xFF bytes marks its registers as not yet computed. Reg
// cannot produce this value for the register numbers used here.
constexpr uint32_t NO_REGISTER = 0xFFFFFFFF;

// A swizzle has two bits per component, x lowest: 0xE4 is 11 10 01 00, which reads w, z, y, x from
// the top down and so leaves the order unchanged.
constexpr uint32_t XYZW = 0xE4, XXXX = 0x00, YYYY = 0x55, ZZZZ = 0xAA, WWWW = 0xFF;
// 0x27 is 00 10 01 11: x reads w, y and z stay, and w reads x.
constexpr uint32_t WYZX = 0x27;
constexpr uint32_t MX = 1, MY = 2, MZ = 4, MW = 8, MXY = 3, MXYZ = 7, MZW = 0xC, MALL = 0xF;
// Makes a constant operand relative to a0.x, which holds the bone's register offset.
constexpr uint32_t RELATIVE = 0x2000;

// A register token without swizzle, mask or modifier; row k of a constant is token + k.
uint32_t Reg(uint32_t file, uint32_t index) {
    // The register file number is split: its low three bits go to bits 28-30, the upper two to
    // bits 11-12. File 2 with index 10 gives 0xA000000A. The index sits lowest, which is what lets
    // callers add a row number to a token.
    return 0x80000000u | ((file & 7) << 28) | ((file & 0x18) << 8) | index;
}
uint32_t RegFile(uint32_t token) {
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}
uint32_t D(uint32_t reg, uint32_t mask = MALL) {
    return reg | mask << 16;
}
uint32_t S(uint32_t reg, uint32_t swizzle = XYZW) {
    return reg | swizzle << 16;
}
uint32_t Neg(uint32_t reg, uint32_t swizzle = XYZW) {
    // Bit 24 is the negate modifier of a source operand; the swizzle below it still applies.
    return reg | swizzle << 16 | 1u << 24;
}

const uint32_t O_POS = Reg(D3D9_VSREG_RASTOUT, 0);
const uint32_t O_FOG = Reg(D3D9_VSREG_RASTOUT, 1);

} // namespace

// Both vectors and the key are kept by pointer while the stages run. The token list is cleared
// first, but binding pairs are appended to what the caller passes in. A false result means the
// constants ran past the registers allowed; the stream is still written to its end, so the caller
// must look at the result before using it.
bool CDxShaderGen::Generate(std::vector<uint32_t>* tokens, std::vector<uint32_t>* binding,
                            const DxShaderKey& key, uint32_t boneCount) {
    for (uint32_t& reg : m_constMap)
        reg = NO_REGISTER;
    m_literals.clear();
    m_constRegIndex = 0;
    m_binding = binding;
    m_tokens = tokens;
    m_tokens->clear();
    m_tokens->reserve(512);
    m_boneCount = boneCount;
    m_skinned = (key.layout & DX_LAYOUT_POSITION_MASK) == DX_LAYOUT_SKINNED;
    m_fits = true;
    m_tempRegisters = 0;
    m_lighting = key.lighting;
    m_layout = key.layout;
    m_key = &key;
    memset(&m_temp, 0xFF, sizeof m_temp);

    // Must be known before the position is written: output registers cannot be read back, so a
    // depth coordinate needs the position in a temporary as well.
    bool projectedDepth = false;
    for (uint32_t n = 0; n < key.texGenCount && n < DX_TEXGEN_ENTRIES; ++n)
        projectedDepth |= (key.texGen[n] & 15) == 13;

    m_tokens->push_back(D3D9_VS_VERSION_1_1);
    Declarations();
    if (m_skinned) {
        // The address register has to be loaded before the first bone row is read. In vs_1_1 it
        // can be written by mov alone, so the product is formed in a temporary first.
        uint32_t scale = Literal(768.0f);
        uint32_t t = TempAlloc();
        Emit(D3D9_VSOP_MUL, D(t, MX), S(Reg(D3D9_VSREG_INPUT, 1), ZZZZ), S(scale));
        Emit(D3D9_VSOP_MOV, D(Reg(D3D9_VSREG_ADDR, 0), MX), S(t, XXXX));
        TempFree(t);
    }
    // Sets the tangent, binormal and normal registers that the normal and tangent-space helpers
    // read, so it precedes them all.
    Sources();
    Position(projectedDepth);
    ColorOutputs();
    if (key.texGenCount != 0)
        TexCoordOutputs();
    Haze();
    m_tokens->push_back(D3D9_VS_END);
    Finish();
    return m_fits;
}

// Returns the token of a built-in's first register, assigning registers on first use; a later call
// ignores size and returns the remembered token. Each assignment appends the id and size << 16 |
// register. An unskinned shader with only depth fog binds the four rows of world-view-projection
// as 0x40000 (c0 to c3), then the haze parameters as 0x10004 (c4).
uint32_t CDxShaderGen::Constant(uint32_t id, uint32_t size) {
    ASSERT(id < DX_BUILTIN_CONSTANTS);
    if (m_constMap[id] != NO_REGISTER)
        return m_constMap[id];
    uint32_t reg;
    if (id == DXC_BONES) {
        // The palette has a fixed start above the other constants and leaves m_constRegIndex
        // alone, so its length does not move them.
        reg = DX_SHADER_MAX_VS_CONST;
    } else {
        reg = m_constRegIndex;
        m_constRegIndex += size;
        // Register numbers from DX_CONST_FLOAT_OFFSET up mark literals in the stream, so a
        // built-in reaching that range would be rewritten by Finish.
        ASSERTMSG(m_constRegIndex <= DX_CONST_FLOAT_OFFSET,
                  "m_constRegIndex <= CONST_FLOAT_OFFSET");
        // Keys come from material data and scene lights: one that outgrows the registers
        // below the palette is lowered by the cache, never fatal.
        if (reg + size > DX_SHADER_MAX_VS_CONST)
            m_fits = false;
    }
    m_binding->push_back(id);
    m_binding->push_back(size << 16 | reg);
    uint32_t token = Reg(D3D9_VSREG_CONST, reg) | (id == DXC_BONES ? RELATIVE : 0);
    m_constMap[id] = token;
    return token;
}

// Returns a placeholder whose number is DX_CONST_FLOAT_OFFSET plus the literal's position; equal
// values share one. Finish replaces the whole token, so a swizzle or negation put on a literal is
// lost. A negative value therefore needs its own literal, as -1 has in Sources.
uint32_t CDxShaderGen::Literal(float value) {
    uint32_t index = 0;
    while (index < m_literals.size() && m_literals[index] != value)
        ++index;
    if (index == m_literals.size())
        m_literals.push_back(value);
    return Reg(D3D9_VSREG_CONST, DX_CONST_FLOAT_OFFSET + index);
}

// Takes the lowest clear bit of the mask: with r0, r1 and r3 in use (binary 1011) it returns r2.
uint32_t CDxShaderGen::TempAlloc() {
    ASSERTMSG(m_tempRegisters != 0xFFFFFFFF, "m_tempRegisters != (unsigned)-1");
    uint32_t n = 0;
    while (m_tempRegisters & (1u << n))
        ++n;
    m_tempRegisters |= 1u << n;
    return Reg(D3D9_VSREG_TEMP, n);
}

void CDxShaderGen::TempFree(uint32_t reg) {
    // The register number is in the token's lowest bits, so the low five select its mask bit.
    // Registers remembered in m_temp must not come here while their entry still stands, or the
    // next allocation would overwrite a value that later code reads.
    uint32_t bit = 1u << (reg & 31);
    ASSERTMSG(RegFile(reg) == D3D9_VSREG_TEMP && (bit & m_tempRegisters), "bit & m_tempRegisters");
    m_tempRegisters &= ~bit;
}

uint32_t CDxShaderGen::WorldRows() {
    // Both cases give three rows, but the skinned token is relative to a0.x and so picks the
    // vertex's own bone. The palette is bound at its full length, three registers per bone, since
    // the index is unknown until the shader runs.
    return m_skinned ? Constant(DXC_BONES, 3 * m_boneCount) : Constant(DXC_WORLD, 3);
}

void CDxShaderGen::Emit(uint32_t opcode, uint32_t dst, uint32_t src0, uint32_t src1,
                        uint32_t src2) {
    m_tokens->push_back(opcode);
    m_tokens->push_back(dst);
    // Zero stands for an absent operand. Register tokens have bit 31 set, so a real source cannot
    // be dropped here.
    for (uint32_t src : {src0, src1, src2})
        if (src != 0)
            m_tokens->push_back(src);
}

// Scales xyz to unit length and uses w as scratch, so a caller cannot keep anything there. For (3,
// 0, 4), w becomes 25, then 1/5, and xyz becomes (0.6, 0, 0.8).
void CDxShaderGen::Renormalise(uint32_t x) {
    Emit(D3D9_VSOP_DP3, D(x, MW), S(x), S(x));
    Emit(D3D9_VSOP_RSQ, D(x, MW), S(x, WWWW));
    Emit(D3D9_VSOP_MUL, D(x, MXYZ), S(x), S(x, WWWW));
}

// Multiplies by the transposed world rotation: the sum of the source's components times
// the rows.
void CDxShaderGen::ToObject(uint32_t src, bool negate, uint32_t dst) {
    // dst must differ from src: the first instruction overwrites dst while the y and z of src are
    // still to be read.
    uint32_t m = WorldRows();
    auto part = [&](uint32_t swizzle) { return negate ? Neg(src, swizzle) : S(src, swizzle); };
    Emit(D3D9_VSOP_MUL, D(dst), part(XXXX), S(m));
    Emit(D3D9_VSOP_MAD, D(dst), part(YYYY), S(m + 1), S(dst));
    Emit(D3D9_VSOP_MAD, D(dst), part(ZZZZ), S(m + 2), S(dst));
}

// Literals are packed four to a register after the last built-in register, and every use
// reads its component replicated.
void CDxShaderGen::Finish() {
    // Padding completes the last group, since a def instruction sets four components. With five
    // literals and base 5, two registers are defined, c5 and c6; the literal at position 4 becomes
    // c6.xxxx.
    while (m_literals.size() % 4 != 0)
        m_literals.push_back(0.0f);
    uint32_t base = m_constRegIndex;
    m_constRegIndex += static_cast<uint32_t>(m_literals.size() / 4);
    ASSERTMSG(m_constRegIndex <= DX_CONST_FLOAT_OFFSET, "m_constRegIndex <= CONST_FLOAT_OFFSET");
    // A def beats a constant the draw code sets: literals must end below the palette.
    if (m_skinned && m_constRegIndex > DX_SHADER_MAX_VS_CONST)
        m_fits = false;
    static const uint32_t replicate[4] = {XXXX, YYYY, ZZZZ, WWWW};
    // Finds the placeholders by register file and number. Opcodes lack bit 31, and the version
    // token decodes to another register file, so neither is changed.
    for (uint32_t& token : *m_tokens) {
        uint32_t number = token & 0x7FF;
        if (!(token & 0x80000000) || RegFile(token) != D3D9_VSREG_CONST ||
            number < DX_CONST_FLOAT_OFFSET)
            continue;
        uint32_t k = number - DX_CONST_FLOAT_OFFSET;
        token = S(Reg(D3D9_VSREG_CONST, base + k / 4), replicate[k % 4]);
    }
    // The defs are built apart and inserted after the rewrite, because the raw bits of a negative
    // float also have bit 31 set and could be taken for a register token.
    std::vector<uint32_t> defs;
    for (size_t g = 0; g < m_literals.size() / 4; ++g) {
        defs.push_back(D3D9_VSOP_DEF);
        defs.push_back(D(Reg(D3D9_VSREG_CONST, base + static_cast<uint32_t>(g))));
        for (size_t i = 0; i < 4; ++i) {
            uint32_t bits;
            memcpy(&bits, &m_literals[g * 4 + i], 4);
            defs.push_back(bits);
        }
    }
    // Position 1 is directly after the version token, ahead of the instructions that read the
    // literals.
    m_tokens->insert(m_tokens->begin() + 1, defs.begin(), defs.end());
}

// Input registers are fixed by meaning, whatever else the layout has: v0 position, v1 bone
// indices, v2 normal, v3 tangent, v4 binormal, v5 colour, v7 onwards texture coordinates. The
// other stages name these numbers directly, so both sides must change together. Layout bits 0x250,
// for example, declare v2, v5, v7 and v8.
void CDxShaderGen::Declarations() {
    auto dcl = [&](uint32_t usage, uint32_t index, uint32_t input) {
        m_tokens->push_back(D3D9_VSOP_DCL);
        m_tokens->push_back(0x80000000u | usage | index << 16);
        m_tokens->push_back(D(Reg(D3D9_VSREG_INPUT, input)));
    };
    dcl(D3D9_DECLUSAGE_POSITION, 0, 0);
    if (m_skinned)
        dcl(D3D9_DECLUSAGE_BLENDINDICES, 0, 1);
    // Bit 0x40000 brings in the whole basis at once, so it appears in the tests for normal,
    // tangent and binormal alike.
    if (m_layout & (0x10 | 0x40000))
        dcl(D3D9_DECLUSAGE_NORMAL, 0, 2);
    if (m_layout & (0x10000 | 0x40000))
        dcl(D3D9_DECLUSAGE_TANGENT, 0, 3);
    if (m_layout & (0x20000 | 0x40000))
        dcl(D3D9_DECLUSAGE_BINORMAL, 0, 4);
    if (m_layout & 0x40)
        dcl(D3D9_DECLUSAGE_COLOR, 0, 5);
    uint32_t sets = (m_layout >> 8) & 15;
    for (uint32_t s = 0; s < sets; ++s)
        dcl(D3D9_DECLUSAGE_TEXCOORD, s, 7 + s);
}

void CDxShaderGen::Sources() {
    // Without bit 0x40000 the input registers are used as they are. Naming one that is not
    // declared does no harm until an instruction reads it.
    if (!(m_layout & 0x40000)) {
        m_temp.tangent = Reg(D3D9_VSREG_INPUT, 3);
        m_temp.binormal = Reg(D3D9_VSREG_INPUT, 4);
        m_temp.normal = Reg(D3D9_VSREG_INPUT, 2);
        return;
    }
    m_temp.tangent = TempAlloc();
    m_temp.binormal = TempAlloc();
    m_temp.normal = TempAlloc();
    uint32_t two = Literal(2.0f), minusOne = Literal(-1.0f);
    // Expands the stored range 0..1 to -1..1: 0 gives -1, 0.5 gives 0 and 1 gives 1. The three
    // temporaries stay taken for the rest of the shader.
    Emit(D3D9_VSOP_MAD, D(m_temp.tangent, MXYZ), S(Reg(D3D9_VSREG_INPUT, 3)), S(two), S(minusOne));
    Emit(D3D9_VSOP_MAD, D(m_temp.binormal, MXYZ), S(Reg(D3D9_VSREG_INPUT, 4)), S(two), S(minusOne));
    Emit(D3D9_VSOP_MAD, D(m_temp.normal, MXYZ), S(Reg(D3D9_VSREG_INPUT, 2)), S(two), S(minusOne));
}

void CDxShaderGen::Position(bool projectedDepth) {
    uint32_t dest = projectedDepth ? TempAlloc() : O_POS;
    if (!m_skinned) {
        Emit(D3D9_VSOP_M4X4, D(dest), S(Reg(D3D9_VSREG_INPUT, 0)),
             S(Constant(DXC_WORLD_VIEW_PROJ, 4)));
    } else {
        // A skinned vertex has no combined matrix, as its bone is chosen per vertex, so it goes
        // through world space. That leaves posWorld ready for the lighting and fog stages.
        uint32_t posWorld = PosWorld();
        Emit(D3D9_VSOP_M4X4, D(dest), S(posWorld), S(Constant(DXC_VIEW_PROJ, 4)));
    }
    if (projectedDepth) {
        Emit(D3D9_VSOP_MOV, D(O_POS), S(dest));
        // Kept for the projected depth coordinate, which reads z and w from it, so this temporary
        // is not freed.
        m_temp.oPos = dest;
    }
}

// The pattern of the helpers below: return the remembered register, or emit the code once and
// remember it. This works because the shader has no branches, so whatever was emitted earlier has
// run by the time a later instruction reads it.
uint32_t CDxShaderGen::PosWorld() {
    if (m_temp.posWorld != NO_REGISTER)
        return m_temp.posWorld;
    uint32_t x = TempAlloc();
    Emit(D3D9_VSOP_M4X3, D(x, MXYZ), S(Reg(D3D9_VSREG_INPUT, 0)), S(WorldRows()));
    // m4x3 writes xyz alone. The w of 1 is needed by the view transforms that follow, or their
    // translation would be lost.
    Emit(D3D9_VSOP_MOV, D(x, MW), S(Literal(1.0f)));
    return m_temp.posWorld = x;
}

uint32_t CDxShaderGen::PosView() {
    if (m_temp.posView != NO_REGISTER)
        return m_temp.posView;
    uint32_t x;
    if (!m_skinned) {
        x = TempAlloc();
        Emit(D3D9_VSOP_M4X3, D(x, MXYZ), S(Reg(D3D9_VSREG_INPUT, 0)),
             S(Constant(DXC_WORLD_VIEW, 3)));
    } else {
        // The inner helper is called before this one allocates, so its register is settled and
        // held first.
        uint32_t posWorld = PosWorld();
        x = TempAlloc();
        Emit(D3D9_VSOP_M4X3, D(x, MXYZ), S(posWorld), S(Constant(DXC_VIEW, 3)));
    }
    Emit(D3D9_VSOP_MOV, D(x, MW), S(Literal(1.0f)));
    return m_temp.posView = x;
}

// The depth is read from .z; the caller frees the register unless it is posView.
uint32_t CDxShaderGen::ViewDepth(bool* isPosView) {
    *isPosView = m_temp.posView != NO_REGISTER;
    if (*isPosView)
        return m_temp.posView;
    uint32_t t = TempAlloc();
    // One dot product with the third matrix row is enough for the depth, and the result is not
    // remembered because x and y are missing. Skinned shaders take this first branch, since
    // Position has already made posWorld.
    if (m_temp.posWorld != NO_REGISTER)
        Emit(D3D9_VSOP_DP4, D(t, MZ), S(m_temp.posWorld), S(Constant(DXC_VIEW, 3) + 2));
    else
        Emit(D3D9_VSOP_DP4, D(t, MZ), S(Reg(D3D9_VSREG_INPUT, 0)),
             S(Constant(DXC_WORLD_VIEW, 3) + 2));
    return t;
}

uint32_t CDxShaderGen::NormalWorld() {
    if (m_temp.normalWorld != NO_REGISTER)
        return m_temp.normalWorld;
    uint32_t x = TempAlloc();
    Emit(D3D9_VSOP_M3X3, D(x, MXYZ), S(m_temp.normal), S(WorldRows()));
    // Scale in the world or bone rows changes the length, while the lighting dot products expect a
    // unit normal.
    Renormalise(x);
    return m_temp.normalWorld = x;
}

uint32_t CDxShaderGen::NormalView() {
    if (m_temp.normalView != NO_REGISTER)
        return m_temp.normalView;
    uint32_t x;
    // View space follows the same split as the position: one matrix when unskinned, otherwise
    // world first and then view.
    if (!m_skinned) {
        x = TempAlloc();
        Emit(D3D9_VSOP_M3X3, D(x, MXYZ), S(m_temp.normal), S(Constant(DXC_WORLD_VIEW, 3)));
    } else {
        uint32_t normalWorld = NormalWorld();
        x = TempAlloc();
        Emit(D3D9_VSOP_M3X3, D(x, MXYZ), S(normalWorld), S(Constant(DXC_VIEW, 3)));
    }
    Renormalise(x);
    return m_temp.normalView = x;
}

uint32_t CDxShaderGen::NormalTangent() {
    if (m_temp.normalTangent != NO_REGISTER)
        return m_temp.normalTangent;
    uint32_t x = TempAlloc();
    // In tangent space the normal is the z axis by definition, so it is the constant (0, 0, 1)
    // with w set to 1 and needs no vertex data.
    Emit(D3D9_VSOP_MOV, D(x, MXY), S(Literal(0.0f)));
    Emit(D3D9_VSOP_MOV, D(x, MZW), S(Literal(1.0f)));
    return m_temp.normalTangent = x;
}

uint32_t CDxShaderGen::EyeDirWorld() {
    if (m_temp.eyeDirWorld != NO_REGISTER)
        return m_temp.eyeDirWorld;
    uint32_t posWorld = PosWorld();
    uint32_t x = TempAlloc();
    // Camera minus vertex, so the vector points from the surface towards the eye.
    Emit(D3D9_VSOP_ADD, D(x, MXYZ), S(Constant(DXC_CAMERA_POSITION, 1)), Neg(posWorld));
    Renormalise(x);
    return m_temp.eyeDirWorld = x;
}

uint32_t CDxShaderGen::EyeDirView() {
    if (m_temp.eyeDirView != NO_REGISTER)
        return m_temp.eyeDirView;
    uint32_t posView = PosView();
    uint32_t x = TempAlloc();
    // In view space the eye is the origin, so the direction is the negated position. The length is
    // taken from posView itself, as the sign does not affect it.
    Emit(D3D9_VSOP_DP3, D(x, MW), S(posView), S(posView));
    Emit(D3D9_VSOP_RSQ, D(x, MW), S(x, WWWW));
    Emit(D3D9_VSOP_MUL, D(x, MXYZ), Neg(posView), S(x, WWWW));
    return m_temp.eyeDirView = x;
}

uint32_t CDxShaderGen::EyeDirTangent() {
    if (m_temp.eyeDirTangent != NO_REGISTER)
        return m_temp.eyeDirTangent;
    uint32_t eye = EyeDirWorld();
    uint32_t t = TempAlloc();
    uint32_t x = TempAlloc();
    // The basis vectors are in object space, so the world vector is rotated there before it is
    // measured against them.
    ToObject(eye, false, t);
    Emit(D3D9_VSOP_DP3, D(x, MX), S(m_temp.tangent), Neg(t));
    Emit(D3D9_VSOP_DP3, D(x, MY), S(m_temp.binormal), Neg(t));
    Emit(D3D9_VSOP_DP3, D(x, MZ), S(m_temp.normal), Neg(t));
    TempFree(t);
    Renormalise(x);
    return m_temp.eyeDirTangent = x;
}

uint32_t CDxShaderGen::HalfAngleWorld() {
    if (m_temp.halfAngleWorld != NO_REGISTER)
        return m_temp.halfAngleWorld;
    uint32_t eye = EyeDirWorld();
    uint32_t x = TempAlloc();
    // The light constant points the way the light travels. Subtracting it adds the direction
    // towards the light to that of the eye, and normalising the sum gives the half-way vector.
    Emit(D3D9_VSOP_ADD, D(x, MXYZ), S(eye), Neg(Constant(DXC_LIGHT_DIR_DIR0, 1)));
    Renormalise(x);
    return m_temp.halfAngleWorld = x;
}

uint32_t CDxShaderGen::HalfAngleTangent() {
    if (m_temp.halfAngleTangent != NO_REGISTER)
        return m_temp.halfAngleTangent;
    uint32_t half = HalfAngleWorld();
    uint32_t t = TempAlloc();
    uint32_t x = TempAlloc();
    ToObject(half, false, t);
    Emit(D3D9_VSOP_DP3, D(x, MX), S(m_temp.tangent), S(t));
    Emit(D3D9_VSOP_DP3, D(x, MY), S(m_temp.binormal), S(t));
    Emit(D3D9_VSOP_DP3, D(x, MZ), S(m_temp.normal), S(t));
    TempFree(t);
    Renormalise(x);
    return m_temp.halfAngleTangent = x;
}

// The world half-angle rotated by the view rows, one component per row as m3x3 writes them
// (each row into the whole register would leave a replicated scalar).
uint32_t CDxShaderGen::HalfAngleView() {
    if (m_temp.halfAngleView != NO_REGISTER)
        return m_temp.halfAngleView;
    uint32_t half = HalfAngleWorld();
    uint32_t view = Constant(DXC_VIEW, 3);
    uint32_t x = TempAlloc();
    Emit(D3D9_VSOP_DP3, D(x, MX), S(half), S(view));
    Emit(D3D9_VSOP_DP3, D(x, MY), S(half), S(view + 1));
    Emit(D3D9_VSOP_DP3, D(x, MZ), S(half), S(view + 2));
    return m_temp.halfAngleView = x;
}

uint32_t CDxShaderGen::LightDirWorld() {
    if (m_temp.lightDirWorld != NO_REGISTER)
        return m_temp.lightDirWorld;
    uint32_t x = TempAlloc();
    // The result points towards the light, opposite to the constant.
    Emit(D3D9_VSOP_MOV, D(x), S(Constant(DXC_LIGHT_DIR_DIR0, 1)));
    Emit(D3D9_VSOP_MOV, D(x), Neg(x));
    return m_temp.lightDirWorld = x;
}

uint32_t CDxShaderGen::LightDirObject() {
    if (m_temp.lightDirObject != NO_REGISTER)
        return m_temp.lightDirObject;
    uint32_t x = TempAlloc();
    uint32_t t = TempAlloc();
    // ToObject multiplies by constant rows, and a vs_1_1 instruction can read only one constant
    // register, so the light direction is copied into a temporary first.
    Emit(D3D9_VSOP_MOV, D(t), S(Constant(DXC_LIGHT_DIR_DIR0, 1)));
    ToObject(t, true, x);
    TempFree(t);
    return m_temp.lightDirObject = x;
}

uint32_t CDxShaderGen::LightDirTangent() {
    if (m_temp.lightDirTangent != NO_REGISTER)
        return m_temp.lightDirTangent;
    uint32_t x = TempAlloc();
    Emit(D3D9_VSOP_MOV, D(x), S(Constant(DXC_LIGHT_DIR_DIR0, 1)));
    uint32_t t = TempAlloc();
    // x carries the light direction up to this point. Once t holds the rotated vector, x is free
    // to receive the tangent-space components.
    ToObject(x, true, t);
    Emit(D3D9_VSOP_DP3, D(x, MX), S(m_temp.tangent), S(t));
    Emit(D3D9_VSOP_DP3, D(x, MY), S(m_temp.binormal), S(t));
    Emit(D3D9_VSOP_DP3, D(x, MZ), S(m_temp.normal), S(t));
    TempFree(t);
    Renormalise(x);
    return m_temp.lightDirTangent = x;
}

// Chooses the source of the vertex colours: the vertex's own colour if the layout has one, plain
// white if there is no normal to light with, and otherwise the sum of ambient and lights. The main
// colour goes to oD0 and the secondary one to oD1.
void CDxShaderGen::ColorOutputs() {
    bool diffuse = (m_lighting & DX_LIGHT_DIFFUSE) != 0;
    bool dual = (m_lighting & DX_LIGHT_DUAL) != 0;
    if (!diffuse && !dual)
        return;
    if ((m_lighting & DX_LIGHT_FACING) && m_temp.nDotE == NO_REGISTER) {
        uint32_t normal = NormalWorld();
        uint32_t eye = EyeDirWorld();
        uint32_t x = TempAlloc();
        Emit(D3D9_VSOP_DP3, D(x, MX), S(eye), S(normal));
        m_temp.nDotE = x;
    }
    const uint32_t oD0 = Reg(D3D9_VSREG_ATTROUT, 0), oD1 = Reg(D3D9_VSREG_ATTROUT, 1);
    if (m_layout & 0x40) {
        if (diffuse)
            Emit(D3D9_VSOP_MOV, D(oD0), S(Reg(D3D9_VSREG_INPUT, 5)));
        if (dual)
            Emit(D3D9_VSOP_MOV, D(oD1), S(Reg(D3D9_VSREG_INPUT, 5)));
        return;
    }
    if (!(m_layout & (0x10 | 0x40000))) {
        if (diffuse)
            Emit(D3D9_VSOP_MOV, D(oD0), S(Literal(1.0f)));
        if (dual)
            Emit(D3D9_VSOP_MOV, D(oD1), S(Literal(1.0f)));
        return;
    }
    uint32_t ambient = Constant(DXC_LIGHT_AMBIENT, 1);
    uint32_t zero = Literal(0.0f);
    if (diffuse)
        m_temp.lightAccum = TempAlloc();
    // Ambient is added once: to the secondary sum when there is one, with the main sum starting at
    // zero, and otherwise to the main sum.
    if (dual) {
        m_temp.lightAccumDual = TempAlloc();
        if (diffuse)
            Emit(D3D9_VSOP_MOV, D(m_temp.lightAccum), S(zero));
        Emit(D3D9_VSOP_MOV, D(m_temp.lightAccumDual), S(ambient));
    } else {
        Emit(D3D9_VSOP_MOV, D(m_temp.lightAccum), S(ambient));
    }
    // The key packs the light counts in three bits each: binary 001010 means two directional
    // lights and one point light.
    uint32_t directional = m_lighting & 7, point = (m_lighting >> 3) & 7;
    if (directional != 0)
        DirectionalLights(directional);
    if (point != 0)
        PointLights(point);
    if (dual)
        DualOutput(directional + point);
    else
        SingleOutput();
    if (m_temp.lightAccum != NO_REGISTER)
        TempFree(m_temp.lightAccum);
    if (m_temp.lightAccumDual != NO_REGISTER)
        TempFree(m_temp.lightAccumDual);
    // Freed and forgotten together, so the texture coordinate stage can reuse the registers and no
    // stale token remains.
    m_temp.lightAccum = m_temp.lightAccumDual = NO_REGISTER;
}

void CDxShaderGen::DirectionalLights(uint32_t count) {
    bool diffuse = (m_lighting & DX_LIGHT_DIFFUSE) != 0;
    bool dual = (m_lighting & DX_LIGHT_DUAL) != 0;
    if (diffuse)
        ASSERTMSG(m_temp.lightAccum != NO_REGISTER, "m_temp.lightAccum != (unsigned)-1");
    if (dual)
        ASSERTMSG(m_temp.lightAccumDual != NO_REGISTER, "m_temp.lightAccumDual != (unsigned)-1");
    uint32_t normal = NormalWorld();
    uint32_t t = TempAlloc();
    uint32_t zero = Literal(0.0f);
    // Without the main colour, light 0 has nowhere to go.
    for (uint32_t i = diffuse ? 0 : 1; i < count; ++i) {
        uint32_t dir = Constant(DXC_LIGHT_DIR_DIR0 + i, 1);
        uint32_t color = Constant(DXC_LIGHT_DIR_DIFFUSE0 + i, 1);
        Emit(D3D9_VSOP_DP3, D(t, MX), S(normal), Neg(dir));
        // Half-Lambert maps the cosine d to (d / 2 + 1 / 2) squared: -1 gives 0, 0 gives 0.25 and
        // 1 gives 1, so light wraps around the edge.
        if (m_lighting & DX_LIGHT_HALF_LAMBERT) {
            uint32_t half = Literal(0.5f);
            Emit(D3D9_VSOP_MAD, D(t, MX), S(t, XXXX), S(half), S(half));
            Emit(D3D9_VSOP_MUL, D(t, MX), S(t, XXXX), S(t, XXXX));
        }
        // With nDotE the product takes the place of the clamp. A light and an eye both behind the
        // surface, -0.5 and -0.8, give 0.4; opposite signs give a negative term, which is
        // subtracted from the sum.
        if (m_temp.nDotE == NO_REGISTER)
            Emit(D3D9_VSOP_MAX, D(t, MX), S(t, XXXX), S(zero));
        else
            Emit(D3D9_VSOP_MUL, D(t, MX), S(t, XXXX), S(m_temp.nDotE, XXXX));
        // With both colours on, light 0 goes to the main sum and the others to the secondary one.
        // With one colour, they share its sum.
        uint32_t acc = dual && i != 0 ? m_temp.lightAccumDual : m_temp.lightAccum;
        Emit(D3D9_VSOP_MAD, D(acc), S(t, XXXX), S(color), S(acc));
    }
    TempFree(t);
}

// Adds lights that fade with distance, to the secondary sum when it exists. The strength is N·L /
// distance * pos.w, and it drops to zero once the distance reaches color.w. With N·L 0.5, distance
// 4, pos.w 2 and color.w 10 the factor is 0.25; with color.w 3 it is 0.
void CDxShaderGen::PointLights(uint32_t count) {
    uint32_t acc = (m_lighting & DX_LIGHT_DUAL) ? m_temp.lightAccumDual : m_temp.lightAccum;
    ASSERTMSG(acc != NO_REGISTER, "outReg != (unsigned)-1");
    uint32_t posWorld = PosWorld();
    uint32_t normal = NormalWorld();
    uint32_t a = TempAlloc(), b = TempAlloc(), c = TempAlloc();
    uint32_t zero = Literal(0.0f);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t pos = Constant(DXC_LIGHT_PT_POS0 + k, 1);
        uint32_t color = Constant(DXC_LIGHT_PT_DIFFUSE0 + k, 1);
        Emit(D3D9_VSOP_ADD, D(c), S(pos), Neg(posWorld));
        Emit(D3D9_VSOP_DP3, D(c, MW), S(c), S(c));
        // c.w now holds one over the distance, which serves both to normalise c and to fade the
        // light.
        Emit(D3D9_VSOP_RSQ, D(c, MW), S(c, WWWW));
        Emit(D3D9_VSOP_MUL, D(c, MXYZ), S(c), S(c, WWWW));
        Emit(D3D9_VSOP_DP3, D(b), S(normal), S(c));
        if (m_temp.nDotE == NO_REGISTER)
            Emit(D3D9_VSOP_MAX, D(b), S(b), S(zero));
        else
            Emit(D3D9_VSOP_MUL, D(b), S(b), S(m_temp.nDotE, XXXX));
        Emit(D3D9_VSOP_MUL, D(b), S(b), S(c, WWWW));
        // Turns c.w back into the distance for the range test, so the fade above has to be applied
        // before it.
        Emit(D3D9_VSOP_RCP, D(c, MW), S(c, WWWW));
        Emit(D3D9_VSOP_MUL, D(b), S(b), S(pos, WWWW));
        // slt yields 1 or 0, which cuts the light off without a branch.
        Emit(D3D9_VSOP_SLT, D(a, MX), S(c, WWWW), S(color, WWWW));
        Emit(D3D9_VSOP_MUL, D(b), S(b), S(a, XXXX));
        Emit(D3D9_VSOP_MAD, D(acc), S(b), S(color), S(acc));
    }
    TempFree(a);
    TempFree(b);
    TempFree(c);
}

void CDxShaderGen::SingleOutput() {
    ASSERTMSG(m_temp.lightAccum != NO_REGISTER, "m_temp.lightAccum != (unsigned)-1");
    const uint32_t oD0 = Reg(D3D9_VSREG_ATTROUT, 0);
    uint32_t one = Literal(1.0f);
    // Halving touches the colour alone; alpha is written separately as 1.
    if (m_lighting & DX_LIGHT_HALVE)
        Emit(D3D9_VSOP_MUL, D(oD0, MXYZ), S(m_temp.lightAccum), S(Literal(0.5f)));
    else
        Emit(D3D9_VSOP_MOV, D(oD0, MXYZ), S(m_temp.lightAccum));
    Emit(D3D9_VSOP_MOV, D(oD0, MW), S(one));
}

void CDxShaderGen::DualOutput(uint32_t lightCount) {
    bool halve = (m_lighting & DX_LIGHT_HALVE) != 0;
    bool diffuse = (m_lighting & DX_LIGHT_DIFFUSE) != 0;
    uint32_t half = halve ? Literal(0.5f) : 0;
    if (diffuse)
        ASSERTMSG(m_temp.lightAccum != NO_REGISTER, "m_temp.lightAccum != (unsigned)-1");
    ASSERTMSG(m_temp.lightAccumDual != NO_REGISTER, "m_temp.lightAccumDual != (unsigned)-1");
    const uint32_t oD0 = Reg(D3D9_VSREG_ATTROUT, 0), oD1 = Reg(D3D9_VSREG_ATTROUT, 1);
    if (diffuse) {
        // With a single light in total the secondary sum is not carried over and the main sum goes
        // out as it is.
        if (lightCount == 1) {
            if (halve)
                Emit(D3D9_VSOP_MUL, D(oD0), S(m_temp.lightAccum), S(half));
            else
                Emit(D3D9_VSOP_MOV, D(oD0), S(m_temp.lightAccum));
        } else {
            // The negative part of the secondary colour is carried into the main one.
            uint32_t t = TempAlloc();
            // A secondary sum of -0.2 with a main sum of 0.5 gives 0.3 in oD0, or 0.15 when
            // halved. The halved case adds in t first because oD0 cannot be read back for the
            // multiplication.
            Emit(D3D9_VSOP_MIN, D(t), S(m_temp.lightAccumDual), S(Literal(0.0f)));
            if (!halve) {
                Emit(D3D9_VSOP_ADD, D(oD0), S(m_temp.lightAccum), S(t));
            } else {
                Emit(D3D9_VSOP_ADD, D(t), S(m_temp.lightAccum), S(t));
                Emit(D3D9_VSOP_MUL, D(oD0), S(t), S(half));
            }
            TempFree(t);
        }
    }
    if (halve)
        Emit(D3D9_VSOP_MUL, D(oD1, MXYZ), S(m_temp.lightAccumDual), S(half));
    else
        Emit(D3D9_VSOP_MOV, D(oD1, MXYZ), S(m_temp.lightAccumDual));
    Emit(D3D9_VSOP_MOV, D(oD1, MW), S(Literal(1.0f)));
}

// Writes the fog factor by the mode in bits 6-7 of the lighting word. Mode 0 is linear in depth:
// -z * params.z + params.w, so a depth of 100 with 0.01 and 1.5 gives 0.5. Mode 2 leaves the fog
// register unwritten.
void CDxShaderGen::Haze() {
    uint32_t mode = (m_lighting >> 6) & 3;
    bool isPosView = false;
    switch (mode) {
    case 0: {
        uint32_t params = Constant(DXC_HAZE_PARAMS, 1);
        uint32_t z = ViewDepth(&isPosView);
        Emit(D3D9_VSOP_MAD, D(O_FOG), Neg(z, ZZZZ), S(params, ZZZZ), S(params, WWWW));
        if (!isPosView)
            TempFree(z);
        return;
    }
    // Combines depth and height: the smaller of the two factors, but no less than 1 - z *
    // height.y. Factors 0.5 and 0.3 with a lower bound of 0.4 give 0.4.
    case 1: {
        // Requested before the depth, so that ViewDepth can start from the world position if no
        // view position exists.
        uint32_t posWorld = PosWorld();
        uint32_t params = Constant(DXC_HAZE_PARAMS, 1);
        uint32_t height = Constant(DXC_HAZE_HEIGHT, 1);
        uint32_t one = Literal(1.0f);
        uint32_t t = TempAlloc();
        uint32_t z = ViewDepth(&isPosView);
        Emit(D3D9_VSOP_MAD, D(t, MX), Neg(z, ZZZZ), S(params, ZZZZ), S(params, WWWW));
        Emit(D3D9_VSOP_MAD, D(t, MY), Neg(posWorld, ZZZZ), S(height, ZZZZ), S(height, WWWW));
        // The 1 goes through t.w because the next instruction already reads the height constant,
        // and a second constant register is not allowed there.
        Emit(D3D9_VSOP_MOV, D(t, MW), S(one));
        Emit(D3D9_VSOP_MAD, D(t, MZ), Neg(z, ZZZZ), S(height, YYYY), S(t, WWWW));
        Emit(D3D9_VSOP_MIN, D(t, MX), S(t, XXXX), S(t, YYYY));
        Emit(D3D9_VSOP_MAX, D(O_FOG), S(t, XXXX), S(t, ZZZZ));
        TempFree(t);
        if (!isPosView)
            TempFree(z);
        return;
    }
    case 2:
        return;
    default:
        FATAL("No valid case for switch variable 'hazeMode'");
    }
}

uint32_t CDxShaderGen::SpaceNormal(uint32_t space) {
    switch (space) {
    case 0:
        return m_temp.normal;
    case 1:
        return NormalTangent();
    case 2:
        return NormalView();
    case 3:
        return NormalWorld();
    default:
        // Zero means there is no normal for this space; it cannot be confused with a register
        // token.
        return 0;
    }
}

// Gives the register of a vector in a space (0 object, 1 tangent, 2 view, 3 world), or 0 if the
// pair is not supported. The register belongs to m_temp or to the vertex input, so the caller must
// not free it. three can be raised here but is not cleared.
uint32_t CDxShaderGen::TexVector(uint32_t vector, uint32_t space, bool* three) {
    // Guards the combined case number below, which has room for four spaces per vector: vector 8
    // with space 5 would give 37, the same as vector 9 with space 1.
    if (space > 3)
        return 0;
    switch (vector * 4 + space) {
    case 8 * 4 + 1:
        *three = true;
        return EyeDirTangent();
    case 8 * 4 + 2:
        return EyeDirView();
    case 8 * 4 + 3:
        return EyeDirWorld();
    case 9 * 4 + 1:
        *three = true;
        return HalfAngleTangent();
    case 9 * 4 + 2:
        *three = true;
        return HalfAngleView();
    case 9 * 4 + 3:
        *three = true;
        return HalfAngleWorld();
    case 10 * 4 + 0:
        *three = true;
        return LightDirObject();
    case 10 * 4 + 1:
        *three = true;
        return LightDirTangent();
    case 10 * 4 + 3:
        *three = true;
        return LightDirWorld();
    case 11 * 4 + 0:
        return m_temp.normal;
    case 11 * 4 + 1:
        return NormalTangent();
    case 11 * 4 + 2:
        return NormalView();
    case 11 * 4 + 3:
        return NormalWorld();
    case 12 * 4 + 0:
    case 12 * 4 + 1:
        return Reg(D3D9_VSREG_INPUT, 0);
    case 12 * 4 + 2:
        return PosView();
    case 12 * 4 + 3:
        return PosWorld();
    default:
        return 0;
    }
}

// Takes each entry through source, reflection, sphere mapping, matrix and output, in that order. v
// is the current register, and owned tells whether it is scratch to free when a step replaces it.
// Texture and colour outputs are counted separately: texture, colour, texture gives oT0, oD0, oT1.
// The matrix is chosen by entry number instead.
void CDxShaderGen::TexCoordOutputs() {
    uint32_t oT = 0, oD = 0;
    uint32_t sets = (m_layout >> 8) & 15;
    for (uint32_t n = 0; n < m_key->texGenCount && n < DX_TEXGEN_ENTRIES; ++n) {
        uint32_t entry = m_key->texGen[n];
        if (entry == DX_TEXGEN_NONE) {
            // An empty entry still uses up an output, so the numbering of later coordinates does
            // not shift.
            Emit(D3D9_VSOP_MOV, D(Reg(D3D9_VSREG_TEXCRDOUT, oT++), MXY), S(Literal(0.0f)));
            continue;
        }
        uint32_t vector = entry & 15, space = (entry >> 4) & 15;
        bool three = (entry & DX_TEXGEN_THREE) != 0, owned = false;
        uint32_t v;
        if (vector <= 7) {
            if (vector >= sets) {
                // A missing set reads as zero; no modifier applies.
                uint32_t zero = Literal(0.0f);
                if (entry & DX_TEXGEN_COLOR)
                    Emit(D3D9_VSOP_MOV, D(Reg(D3D9_VSREG_ATTROUT, oD++)), S(zero));
                else
                    Emit(D3D9_VSOP_MOV, D(Reg(D3D9_VSREG_TEXCRDOUT, oT++), MXY), S(zero));
                continue;
            }
            v = Reg(D3D9_VSREG_INPUT, 7 + vector);
        } else if (vector == 13) {
            ASSERTMSG(m_temp.oPos != NO_REGISTER, "m_temp.oPos != (unsigned)-1");
            v = TempAlloc();
            owned = true;
            // Produces z / w in x, with 1 / w left in y: z 30 and w 40 give 0.75.
            Emit(D3D9_VSOP_RCP, D(v, MY), S(m_temp.oPos, WWWW));
            Emit(D3D9_VSOP_MUL, D(v, MX), S(m_temp.oPos, ZZZZ), S(v, YYYY));
        } else if (vector <= 12) {
            v = TexVector(vector, space, &three);
            if (v == 0) {
                LogMsgA(2, "Unhandled vector / space combination %u, %u.", vector, space);
                // An unsupported pair is logged and reads as zero, so the shader can still be
                // finished. The literal is not a temporary, so owned stays false.
                v = Literal(0.0f);
            }
        } else {
            FATAL("No valid case for switch variable 'coordIndex'");
        }

        if (entry & DX_TEXGEN_REFLECT) {
            uint32_t normal = SpaceNormal(space);
            if (normal == 0) {
                // No normal beyond world space: the pair reads as unsupported.
                LogMsgA(2, "Unhandled vector / space combination %u, %u.", vector, space);
                if (owned)
                    TempFree(v);
                v = Literal(0.0f);
                owned = false;
            } else {
                if (RegFile(v) == D3D9_VSREG_INPUT && RegFile(normal) == D3D9_VSREG_INPUT &&
                    v != normal) {
                    // An instruction reads one input register: bring the vector into a
                    // temporary first.
                    uint32_t copy = TempAlloc();
                    Emit(D3D9_VSOP_MOV, D(copy), S(v));
                    v = copy;
                    owned = true;
                }
                uint32_t r = TempAlloc();
                // Computes 2(v·n)n - v, the vector mirrored about the normal. For v (0.6, 0, 0.8)
                // and n (0, 0, 1), r goes from -0.8 to -1.6, and the result is (-0.6, 0, 0.8).
                Emit(D3D9_VSOP_DP3, D(r), Neg(v), S(normal));
                Emit(D3D9_VSOP_ADD, D(r), S(r), S(r));
                Emit(D3D9_VSOP_MAD, D(r, MXYZ), Neg(r), S(normal), Neg(v));
                if (owned)
                    TempFree(v);
                v = r;
                owned = true;
            }
        }

        if (entry & DX_TEXGEN_SPHERE) {
            uint32_t half = Literal(0.5f);
            uint32_t s = TempAlloc();
            // Maps x and y from -1..1 to 0..1 with y flipped, so (1, 1) becomes (1, 0). Just two
            // components are written, hence three is cleared below.
            Emit(D3D9_VSOP_MAD, D(s, MX), S(v, XXXX), S(half), S(half));
            Emit(D3D9_VSOP_MAD, D(s, MY), Neg(v, YYYY), S(half), S(half));
            if (owned)
                TempFree(v);
            v = s;
            owned = true;
            three = false;
        }

        if (entry & (DX_TEXGEN_XFORM2 | DX_TEXGEN_XFORM3)) {
            // Three rows are bound even when two are used, so the constant's size does not depend
            // on the entry.
            uint32_t m = Constant(DXC_TEX_TRANS0 + n, 3);
            uint32_t one = Literal(1.0f);
            uint32_t t1 = TempAlloc(), t2 = TempAlloc();
            bool threeRows;
            if (entry & DX_TEXGEN_XFORM2) {
                // Two coordinates are extended with ones: (0.25, 0.5) becomes (0.25, 0.5, 1, 1).
                // The three-component form below keeps z and sets w alone to 1.
                Emit(D3D9_VSOP_MOV, D(t1, MXY), S(v));
                Emit(D3D9_VSOP_MOV, D(t1, MZW), S(one));
                three = false;
                threeRows = (entry & DX_TEXGEN_FOUR) != 0;
            } else {
                Emit(D3D9_VSOP_MOV, D(t1, MXYZ), S(v));
                Emit(D3D9_VSOP_MOV, D(t1, MW), S(one));
                threeRows = three || (entry & DX_TEXGEN_FOUR);
            }
            Emit(D3D9_VSOP_DP4, D(t2, MX), S(t1), S(m));
            Emit(D3D9_VSOP_DP4, D(t2, MY), S(t1), S(m + 1));
            // The third row goes to both z and w, so a four-component output has its last two
            // components written before it is read.
            if (threeRows)
                Emit(D3D9_VSOP_DP4, D(t2, MZW), S(t1), S(m + 2));
            if (owned)
                TempFree(v);
            TempFree(t1);
            v = t2;
            owned = true;
        }

        if (entry & DX_TEXGEN_COLOR) {
            // Colour outputs hold 0..1, so a signed component c is stored as c / 2 + 1 / 2: -1
            // becomes 0 and 0 becomes 0.5.
            uint32_t half = Literal(0.5f);
            uint32_t swizzle = (entry & DX_TEXGEN_COLOR_WX) ? WYZX : XYZW;
            Emit(D3D9_VSOP_MAD, D(Reg(D3D9_VSREG_ATTROUT, oD++)), S(v, swizzle), S(half), S(half));
        } else {
            uint32_t mask = (entry & DX_TEXGEN_FOUR) ? MALL : three ? MXYZ : MXY;
            Emit(D3D9_VSOP_MOV, D(Reg(D3D9_VSREG_TEXCRDOUT, oT++), mask), S(v));
        }
        // Freeing is limited to scratch: an input register would trip the assertion in TempFree,
        // and a remembered one could be handed out again while m_temp still names it.
        if (owned)
            TempFree(v);
    }
}
