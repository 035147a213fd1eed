// Checks of version 1.1 vertex-shader tokens, and the interpreter.
#include "platform/d3d9/d3d9vs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/d3d9/d3d9.h"

namespace {

// Turns version 1.1 vertex-shader tokens into a checked list of instructions and runs that list
// over vertices. D3d9VsParse walks the tokens once with a cursor; both run paths rely on its
// limits, because they index their register arrays without testing again.
// ID3d9RunVertexShaderPlain takes one vertex at a time through the list. D3d9RunVertexShader first
// resolves operands to row pointers, then runs each step over a batch of vertices, using the plain
// path's arithmetic for the less common opcodes. Both paths start from the same merged constant
// file.
constexpr D3d9VsOpInfo s_ops[] = {
    {D3D9_VSOP_NOP, "nop", 0, 1},   {D3D9_VSOP_MOV, "mov", 1, 1},   {D3D9_VSOP_ADD, "add", 2, 1},
    {D3D9_VSOP_SUB, "sub", 2, 1},   {D3D9_VSOP_MAD, "mad", 3, 1},   {D3D9_VSOP_MUL, "mul", 2, 1},
    {D3D9_VSOP_RCP, "rcp", 1, 1},   {D3D9_VSOP_RSQ, "rsq", 1, 1},   {D3D9_VSOP_DP3, "dp3", 2, 1},
    {D3D9_VSOP_DP4, "dp4", 2, 1},   {D3D9_VSOP_MIN, "min", 2, 1},   {D3D9_VSOP_MAX, "max", 2, 1},
    {D3D9_VSOP_SLT, "slt", 2, 1},   {D3D9_VSOP_SGE, "sge", 2, 1},   {D3D9_VSOP_EXP, "exp", 1, 10},
    {D3D9_VSOP_LOG, "log", 1, 10},  {D3D9_VSOP_LIT, "lit", 1, 3},   {D3D9_VSOP_DST, "dst", 2, 1},
    {D3D9_VSOP_FRC, "frc", 1, 3},   {D3D9_VSOP_M4X4, "m4x4", 2, 4}, {D3D9_VSOP_M4X3, "m4x3", 2, 3},
    {D3D9_VSOP_M3X4, "m3x4", 2, 4}, {D3D9_VSOP_M3X3, "m3x3", 2, 3}, {D3D9_VSOP_M3X2, "m3x2", 2, 2},
    {D3D9_VSOP_EXPP, "expp", 1, 1}, {D3D9_VSOP_LOGP, "logp", 1, 1},
};

// Usages the device reads, with their names in the text form.
struct Usage {
    uint32_t usage;
    const char* name;
};
// ParseDcl refuses a usage that has no entry here, so this table also sets which declarations are
// accepted.
constexpr Usage s_usages[] = {
    {D3D9_DECLUSAGE_POSITION, "position"}, {D3D9_DECLUSAGE_BLENDINDICES, "blendindices"},
    {D3D9_DECLUSAGE_NORMAL, "normal"},     {D3D9_DECLUSAGE_TEXCOORD, "texcoord"},
    {D3D9_DECLUSAGE_TANGENT, "tangent"},   {D3D9_DECLUSAGE_BINORMAL, "binormal"},
    {D3D9_DECLUSAGE_COLOR, "color"}};

// Rows a matrix instruction reads from its second source: registers index..index+n-1.
uint32_t MatrixRows(uint32_t opcode) {
    switch (opcode) {
    case D3D9_VSOP_M4X4:
    case D3D9_VSOP_M3X4:
        return 4;
    case D3D9_VSOP_M4X3:
    case D3D9_VSOP_M3X3:
        return 3;
    case D3D9_VSOP_M3X2:
        return 2;
    // Callers treat a result above 1 as the mark of a matrix product; for other opcodes the 1
    // makes CheckSrc test just the named register.
    default:
        return 1;
    }
}

// The file number is split in the token: bits 28 to 30 give its low three bits, and bits 11 and 12
// move down by 8 to become bits 3 and 4. A token of 0xC00F0000 gives file 4, and setting bit 11 as
// well gives 12.
uint32_t RegisterFile(uint32_t token) {
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}

// Cursor shared by the parse helpers. at is the next unread token, and each helper tests it
// against count before reading, then leaves it just past what it consumed.
struct VsReader {
    const uint32_t* tokens;
    size_t count;
    size_t at;
    std::string* reason;

    // Returning false lets callers write "condition || r.Fail(...)" as one expression. The
    // position reported is the cursor, which has usually moved past the offending token already. A
    // null reason drops the text but still fails the parse.
    bool Fail(const std::string& why) {
        if (reason != nullptr)
            *reason = why + " at token " + std::to_string(at);
        return false;
    }
};

// Parameter tokens carry the top bit and instruction tokens do not, so a missing operand is caught
// here before the next instruction is eaten as one. The register's own limits are left to CheckDst
// or the declaration parsers, as they depend on the instruction.
bool ReadDst(VsReader& r, D3d9VsOperand* out) {
    if (r.at >= r.count || !(r.tokens[r.at] & 0x80000000))
        return r.Fail("missing destination");
    uint32_t t = r.tokens[r.at++];
    out->file = static_cast<uint8_t>(RegisterFile(t));
    out->index = static_cast<uint16_t>(t & 0x7FF);
    out->mask = static_cast<uint8_t>((t >> 16) & 0xF);
    if ((t >> 20) & 0xFF)
        return r.Fail("result modifier or shift in version 1.1");
    if (t & 0x2000)
        return r.Fail("relative addressing of a destination");
    return true;
}

// Reads one source, with the same top-bit test as ReadDst. For example 0x80E40001 is register 1 of
// file 0 with swizzle 0, 1, 2, 3 and no modifier.
bool ReadSrc(VsReader& r, D3d9VsOperand* out) {
    if (r.at >= r.count || !(r.tokens[r.at] & 0x80000000))
        return r.Fail("missing source");
    uint32_t t = r.tokens[r.at++];
    out->file = static_cast<uint8_t>(RegisterFile(t));
    out->index = static_cast<uint16_t>(t & 0x7FF);
    // Two bits per component from bit 16 up, lowest pair first: 0xE4 keeps x, y, z, w in place,
    // while 0xFF copies w into all four. Each value is 0 to 3, so it can index a register
    // directly.
    for (int i = 0; i < 4; ++i)
        out->swizzle[i] = static_cast<uint8_t>((t >> (16 + 2 * i)) & 3);
    // Modifier 0 is a plain read and 1 negates; higher values are refused, so one bool is enough
    // for the interpreters.
    uint32_t modifier = (t >> 24) & 0xF;
    if (modifier > 1)
        return r.Fail("source modifier " + std::to_string(modifier));
    out->negate = modifier == 1;
    out->relative = (t & 0x2000) != 0;
    if (out->relative && out->file != D3D9_VSREG_CONST)
        return r.Fail("relative addressing outside the constants");
    return true;
}

// Guards the write side: the interpreters use d.index straight into the temporary, colour and
// texture arrays, so a limit loosened here needs larger arrays there.
bool CheckDst(VsReader& r, const D3d9VsOperand& d, uint32_t opcode) {
    switch (d.file) {
    case D3D9_VSREG_TEMP:
        return d.index < D3D9_VS_TEMPS || r.Fail("temporary r" + std::to_string(d.index));
    // Since just x of a0 can be written, the run paths keep the address as a single integer per
    // vertex and take component 0 of the result.
    case D3D9_VSREG_ADDR:
        if (d.index != 0 || d.mask != 1 || opcode != D3D9_VSOP_MOV)
            return r.Fail("the address register takes only mov a0.x");
        return true;
    case D3D9_VSREG_RASTOUT:
        return d.index <= 1 || r.Fail("output " + std::to_string(d.index) + " of the rasteriser");
    case D3D9_VSREG_ATTROUT:
        return d.index <= 1 || r.Fail("colour output oD" + std::to_string(d.index));
    case D3D9_VSREG_TEXCRDOUT:
        return d.index < 8 || r.Fail("texture output oT" + std::to_string(d.index));
    default:
        return r.Fail("register file " + std::to_string(d.file) + " written");
    }
}

// Guards the read side. rows is above 1 for the second source of a matrix product, which reads
// that many constants in a row.
bool CheckSrc(VsReader& r, const D3d9VsOperand& s, uint32_t rows, uint32_t maxConstants) {
    switch (s.file) {
    case D3D9_VSREG_TEMP:
        return s.index < D3D9_VS_TEMPS || r.Fail("temporary r" + std::to_string(s.index));
    case D3D9_VSREG_INPUT:
        return s.index < D3D9_VS_INPUTS || r.Fail("input v" + std::to_string(s.index));
    case D3D9_VSREG_CONST:
        // With 96 constants, m4x4 may start at c92, since 92 + 4 = 96, but not at c93. A relative
        // index depends on a0 and is known only when the shader runs, so the fetch tests it there
        // instead.
        if (!s.relative && s.index + rows > maxConstants)
            return r.Fail("constant c" + std::to_string(s.index) + " beyond the file");
        return true;
    case D3D9_VSREG_ADDR:
        return r.Fail("the address register read directly");
    default:
        return r.Fail("output register read");
    }
}

// Takes the usage token and then the register token, and records the pair. The register must pass
// as an input because its index later selects a slot of the vertex inputs.
bool ParseDcl(VsReader& r, D3d9VertexShaderProgram* program) {
    if (r.at + 2 > r.count)
        return r.Fail("declaration cut short");
    uint32_t usageToken = r.tokens[r.at++];
    D3d9VsOperand d;
    if (!ReadDst(r, &d))
        return false;
    // Usage sits in bits 0 to 4 and its index in bits 16 to 19: a usage token of 0x80010005 is
    // usage 5, index 1.
    uint32_t usage = usageToken & 0x1F, usageIndex = (usageToken >> 16) & 0xF;
    if (ID3d9VsUsageName(usage) == nullptr)
        return r.Fail("usage " + std::to_string(usage));
    if (d.file != D3D9_VSREG_INPUT || d.index >= D3D9_VS_INPUTS)
        return r.Fail("declaration of a register other than v0-v15");
    // Both directions must stay unique: one register cannot have two meanings, and one usage with
    // its index cannot feed two registers. The same usage with a different index is accepted.
    for (const D3d9VsDeclaration& other : program->declarations)
        if (other.input == d.index || (other.usage == usage && other.usageIndex == usageIndex))
            return r.Fail("input declared twice");
    program->declarations.push_back({usage, usageIndex, d.index});
    return true;
}

// Reads a constant register and four raw values. The values are not parameter tokens, so they have
// no top-bit test; in a float that bit is the sign.
bool ParseDef(VsReader& r, D3d9VertexShaderProgram* program, uint32_t maxConstants) {
    D3d9VsOperand d;
    if (!ReadDst(r, &d))
        return false;
    if (d.file != D3D9_VSREG_CONST || d.index >= maxConstants)
        return r.Fail("def of a register other than a constant");
    if (r.at + 4 > r.count)
        return r.Fail("def cut short");
    D3d9VsConstant c;
    c.index = d.index;
    // The tokens hold the float bit patterns themselves, so they are copied, not converted:
    // 0x3F800000 becomes 1.0.
    memcpy(c.value, r.tokens + r.at, 16);
    r.at += 4;
    program->defined.push_back(c);
    return true;
}

} // namespace

// Gives the parser the number of source tokens to read and the slots to charge. Declarations, def,
// comments and the end token are not in the table and give null, so D3d9VsParse handles them
// before asking. The pointer is to static storage and needs no freeing.
const D3d9VsOpInfo* ID3d9VsOp(uint32_t opcode) {
    for (const D3d9VsOpInfo& op : s_ops)
        if (op.opcode == opcode)
            return &op;
    return nullptr;
}

// name need not end in a zero, as length bounds the comparison. Comparing lengths first keeps
// "exp" from matching "expp". Case matters, and an unknown name gives null.
const D3d9VsOpInfo* ID3d9VsOpNamed(const char* name, size_t length) {
    for (const D3d9VsOpInfo& op : s_ops)
        if (strlen(op.name) == length && strncmp(op.name, name, length) == 0)
            return &op;
    return nullptr;
}

const char* ID3d9VsUsageName(uint32_t usage) {
    for (const Usage& u : s_usages)
        if (u.usage == usage)
            return u.name;
    return nullptr;
}

// Returns true only for a program the interpreters can run. The program is reset first and filled
// as the tokens are read, so after a false return it may hold the part that was accepted and must
// not be run.
bool D3d9VsParse(const uint32_t* tokens, size_t count, uint32_t maxConstants,
                 D3d9VertexShaderProgram* program, std::string* reason) {
    VsReader r{tokens, count, 0, reason};
    *program = D3d9VertexShaderProgram{};
    if (tokens == nullptr || count == 0 || tokens[0] != D3D9_VS_VERSION_1_1)
        return r.Fail("not a version 1.1 vertex shader");
    r.at = 1;
    bool positionWritten = false, ended = false;
    // Reading stops at the end token; tokens after it are not looked at. Running out of tokens
    // first is an error, reported after the loop.
    while (r.at < count && !ended) {
        uint32_t token = tokens[r.at++];
        uint32_t opcode = token & 0xFFFF;
        if (token == D3D9_VS_END) {
            ended = true;
            continue;
        }
        // A comment keeps its length in the bits that must be 0 for an instruction, so it has to
        // be taken out before the controls test below.
        if (opcode == D3D9_VSOP_COMMENT) {
            uint32_t length = (token >> 16) & 0x7FFF;
            // Comparing with the tokens left cannot overflow, since at is never past count here.
            if (length > count - r.at)
                return r.Fail("comment runs past the end");
            r.at += length;
            continue;
        }
        // A set top bit here means the previous instruction was followed by more operands than its
        // opcode takes.
        if (token & 0x80000000)
            return r.Fail("parameter where an instruction was due");
        if (token & 0x7FFF0000)
            return r.Fail("instruction controls in version 1.1");
        if (opcode == D3D9_VSOP_DCL) {
            if (!ParseDcl(r, program))
                return false;
            continue;
        }
        if (opcode == D3D9_VSOP_DEF) {
            if (!ParseDef(r, program, maxConstants))
                return false;
            continue;
        }
        const D3d9VsOpInfo* op = ID3d9VsOp(opcode);
        if (op == nullptr)
            return r.Fail("opcode " + std::to_string(opcode));
        D3d9VsInstruction ins{};
        ins.opcode = opcode;
        if (opcode != D3D9_VSOP_NOP) {
            if (!ReadDst(r, &ins.dst) || !CheckDst(r, ins.dst, opcode))
                return false;
        }
        int constant = -1, input = -1;
        for (uint32_t i = 0; i < op->sources; ++i) {
            if (!ReadSrc(r, &ins.src[i]))
                return false;
            const D3d9VsOperand& s = ins.src[i];
            uint32_t rows = i == 1 ? MatrixRows(opcode) : 1;
            if (!CheckSrc(r, s, rows, maxConstants))
                return false;
            // The offset keeps c5 (5) apart from c[a0.x + 5] (65541); register numbers stop at
            // 2047, so the two ranges cannot meet. Reading the same constant twice, perhaps with
            // other swizzles or signs, is allowed.
            int key = s.relative ? 0x10000 + s.index : s.index;
            if (s.file == D3D9_VSREG_CONST) {
                if (constant >= 0 && constant != key)
                    return r.Fail("two different constants in one instruction");
                constant = key;
            }
            if (s.file == D3D9_VSREG_INPUT) {
                if (input >= 0 && input != key)
                    return r.Fail("two different inputs in one instruction");
                input = key;
            }
        }
        // Slots are a cost, not a count of instructions: an m4x4 adds 4, so 32 of them reach 128
        // and one more instruction fails.
        program->slots += op->slots;
        if (program->slots > D3D9_VS_MAX_SLOTS)
            return r.Fail("more than 128 instruction slots");
        // Writing any part of oPos satisfies the test after the loop, as the mask is not examined.
        // For textures bit n stands for oTn, so writes to oT0 and oT2 give 5.
        if (ins.dst.file == D3D9_VSREG_RASTOUT && ins.dst.index == 0)
            positionWritten = true;
        if (ins.dst.file == D3D9_VSREG_TEXCRDOUT)
            program->texturesWritten |= 1u << ins.dst.index;
        program->code.push_back(ins);
    }
    if (!ended)
        return r.Fail("no end token");
    if (!positionWritten)
        return r.Fail("oPos never written");
    return true;
}

namespace {

// State of one vertex in the plain interpreter. v, c and out point at storage owned by the caller;
// r and a0 must be cleared before each vertex.
struct Machine {
    float r[D3D9_VS_TEMPS][4];
    int32_t a0;
    const float (*v)[4];
    const float (*c)[4];
    uint32_t constantCount;
    D3d9VsOutput* out;
};

// Copies a source out with the swizzle applied first and the sign last. Because it is a copy, the
// instruction may overwrite the same register afterwards.
void Fetch(const Machine& m, const D3d9VsOperand& s, uint32_t row, float value[4]) {
    const float* reg = nullptr;
    static const float zero[4] = {0, 0, 0, 0};
    switch (s.file) {
    case D3D9_VSREG_TEMP:
        reg = m.r[s.index];
        break;
    case D3D9_VSREG_INPUT:
        reg = m.v[s.index];
        break;
    case D3D9_VSREG_CONST: {
        // Sixty-four bits hold the sum even with the large a0 that Execute stores for unusable
        // addresses. An index on either side of the file reads zeros: c[a0.x + 2] with a0 = -3
        // gives -1 and so 0, 0, 0, 0.
        int64_t index = int64_t{s.index} + row + (s.relative ? m.a0 : 0);
        reg = index >= 0 && index < int64_t{m.constantCount} ? m.c[index] : zero;
        break;
    }
    default:
        reg = zero;
        break;
    }
    for (int i = 0; i < 4; ++i)
        value[i] = s.negate ? -reg[s.swizzle[i]] : reg[s.swizzle[i]];
}

float* Target(Machine& m, const D3d9VsOperand& d, float* scratch) {
    switch (d.file) {
    case D3D9_VSREG_TEMP:
        return m.r[d.index];
    case D3D9_VSREG_RASTOUT:
        return d.index == 0 ? m.out->position : scratch; // oFog: scratch
    case D3D9_VSREG_ATTROUT:
        return m.out->color[d.index];
    case D3D9_VSREG_TEXCRDOUT:
        return m.out->tex[d.index];
    default:
        return scratch;
    }
}

// The summing order is part of the contract: LaneDot adds in the same order from the same 0, since
// float addition gives other bits when regrouped.
float Dot(const float* a, const float* b, int n) {
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// One instruction's result from its fetched sources (and, for the matrix products, the
// rows of the second source); components the instruction does not produce stay 0.
void Compute(uint32_t opcode, const float s[3][4], const float rows[4][4], float result[4]) {
    std::fill(result, result + 4, 0.0f);
    switch (opcode) {
    case D3D9_VSOP_NOP:
        break;
    case D3D9_VSOP_MOV:
        memcpy(result, s[0], 4 * sizeof(float));
        break;
    case D3D9_VSOP_ADD:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] + s[1][i];
        break;
    case D3D9_VSOP_SUB:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] - s[1][i];
        break;
    case D3D9_VSOP_MAD:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] * s[1][i] + s[2][i];
        break;
    case D3D9_VSOP_MUL:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] * s[1][i];
        break;
    case D3D9_VSOP_RCP: {
        float x = s[0][3]; // scalar sources read the last swizzled component (w unless replicated)
        // The explicit test gives positive infinity for both zeros, where dividing by -0 would
        // give negative infinity.
        float v = x == 0 ? INFINITY : 1.0f / x;
        std::fill(result, result + 4, v);
        break;
    }
    case D3D9_VSOP_RSQ: {
        float x = std::fabs(s[0][3]);
        float v = x == 0 ? INFINITY : 1.0f / std::sqrt(x);
        std::fill(result, result + 4, v);
        break;
    }
    case D3D9_VSOP_DP3:
        std::fill(result, result + 4, Dot(s[0], s[1], 3));
        break;
    case D3D9_VSOP_DP4:
        std::fill(result, result + 4, Dot(s[0], s[1], 4));
        break;
    case D3D9_VSOP_MIN:
        // The order of the test decides the special cases: if either side is NaN the comparison is
        // false and the second source is taken. MAX below also falls to its second source then.
        // Arithmetic repeats both expressions exactly.
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] < s[1][i] ? s[0][i] : s[1][i];
        break;
    case D3D9_VSOP_MAX:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] >= s[1][i] ? s[0][i] : s[1][i];
        break;
    case D3D9_VSOP_SLT:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] < s[1][i] ? 1.0f : 0.0f;
        break;
    case D3D9_VSOP_SGE:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] >= s[1][i] ? 1.0f : 0.0f;
        break;
    case D3D9_VSOP_EXP:
        std::fill(result, result + 4, std::exp2(s[0][3]));
        break;
    case D3D9_VSOP_LOG: {
        float x = std::fabs(s[0][3]);
        std::fill(result, result + 4, x == 0 ? -INFINITY : std::log2(x));
        break;
    }
    case D3D9_VSOP_EXPP: {
        // For x = 2.5 the floor is 2 and the result is 4, 0.5, about 5.657 and 1. The first two
        // components multiply out as 4 * 2^0.5, the third.
        float x = s[0][3], f = std::floor(x);
        result[0] = std::exp2(f);
        result[1] = x - f;
        result[2] = std::exp2(x);
        result[3] = 1;
        break;
    }
    case D3D9_VSOP_LOGP: {
        float x = std::fabs(s[0][3]);
        if (x == 0) {
            result[0] = result[2] = -INFINITY;
            result[1] = 1;
        } else {
            // frexp puts the mantissa in [0.5, 1), so it is doubled and the exponent lowered by
            // one. For x = 10 it gives 0.625 and 4, hence 3 and 1.25, and 1.25 * 2^3 is 10 again.
            int e;
            float mant = std::frexp(x, &e); // x = mant * 2^e, mant in [0.5, 1)
            result[0] = static_cast<float>(e - 1);
            result[1] = mant * 2;
            result[2] = std::log2(x);
        }
        result[3] = 1;
        break;
    }
    case D3D9_VSOP_LIT: {
        result[0] = 1;
        result[1] = std::max(s[0][0], 0.0f);
        // x is the diffuse term, y the specular base and w its power. Input 0.5, 0.5, w = 2 gives
        // 1, 0.5, 0.25, 1. Specular stays 0 unless both x and y are positive, which also keeps pow
        // away from a zero or negative base.
        float power = std::clamp(s[0][3], -128.0f, 128.0f);
        result[2] = s[0][0] > 0 && s[0][1] > 0 ? std::pow(s[0][1], power) : 0.0f;
        result[3] = 1;
        break;
    }
    case D3D9_VSOP_DST:
        // Meant for a first source holding d * d in y and z and a second holding 1/d in y and w;
        // the result is then 1, d, d * d, 1/d.
        result[0] = 1;
        result[1] = s[0][1] * s[1][1];
        result[2] = s[0][2];
        result[3] = s[1][3];
        break;
    case D3D9_VSOP_FRC:
        // floor goes down for negatives too, so -0.25 gives 0.75, not -0.25.
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] - std::floor(s[0][i]);
        break;
    default: {
        // Matrix products: row k of the result is the dot product with register index + k.
        uint32_t count = MatrixRows(opcode);
        // The first digit of the name is the width of each dot product and the second the number
        // of rows: m4x3 makes three products of four components and leaves w at 0.
        int width = opcode == D3D9_VSOP_M4X4 || opcode == D3D9_VSOP_M4X3 ? 4 : 3;
        for (uint32_t k = 0; k < count; ++k)
            result[k] = Dot(s[0], rows[k], width);
        break;
    }
    }
}

// Runs one instruction in the order fetch, compute, write. The table lookup is not tested for null
// because the parser admits only opcodes found in it.
void Execute(Machine& m, const D3d9VsInstruction& ins) {
    if (ins.opcode == D3D9_VSOP_NOP)
        return;
    float s[3][4] = {};
    const D3d9VsOpInfo* op = ID3d9VsOp(ins.opcode);
    for (uint32_t i = 0; i < op->sources; ++i)
        Fetch(m, ins.src[i], 0, s[i]);
    // The rows are fetched apart from the ordinary sources and before anything is written, so the
    // destination may be a register the product reads.
    float rows[4][4] = {};
    const uint32_t matrixRows = MatrixRows(ins.opcode);
    for (uint32_t k = 0; matrixRows > 1 && k < matrixRows; ++k)
        Fetch(m, ins.src[1], k, rows[k]);
    float result[4];
    Compute(ins.opcode, s, rows, result);
    if (ins.dst.file == D3D9_VSREG_ADDR) {
        // floor, not round: 3 x bone index as v1.z x 768 lands just below the integer
        float x = std::floor(result[0]);
        // Converting NaN, infinity or a value outside the integer range is undefined in C++, so
        // such results become a huge index instead, which reads zeros from a constant file of
        // ordinary size. Store must keep the same limit and value.
        m.a0 = std::isfinite(x) && std::fabs(x) < 1e6f ? static_cast<int32_t>(x) : 0x7FFFFFF;
        return;
    }
    if (ins.dst.file == D3D9_VSREG_RASTOUT && ins.dst.index == 1) {
        // oFog takes any mask and keeps the first component written
        for (int i = 0; i < 4; ++i)
            if (ins.dst.mask & (1u << i)) {
                m.out->fog = result[i];
                break;
            }
        return;
    }
    float scratch[4];
    float* target = Target(m, ins.dst, scratch);
    // Components outside the mask keep what they held, so a program can build one register over
    // several instructions.
    for (int i = 0; i < 4; ++i)
        if (ins.dst.mask & (1u << i))
            target[i] = result[i];
}

// def constants beat the device's: a private copy of the file with them written in.
void ConstantFile(const D3d9VertexShaderProgram& program, const float (*constants)[4],
                  uint32_t constantCount, std::vector<float>* file) {
    // assign both resizes and clears a vector kept from an earlier draw. With null constants the
    // file is zeros plus the program's own definitions.
    file->assign(static_cast<size_t>(constantCount) * 4, 0.0f);
    if (constants != nullptr)
        memcpy(file->data(), constants, file->size() * sizeof(float));
    // If a program defines one constant twice, the later definition wins. Definitions beyond this
    // draw's file are skipped, as they would write past the vector.
    for (const D3d9VsConstant& c : program.defined)
        if (c.index < constantCount)
            memcpy(&(*file)[c.index * 4], c.value, sizeof c.value);
}

// The batched interpreter: LANES vertices at a time, every register held as four rows of
// LANES floats, so each instruction is decoded once per draw and its arithmetic runs down
// the rows, where the compiler can work several vertices at once. Each lane computes what
// the one-vertex interpreter computes, in the same order, so the bits agree.
constexpr size_t LANES = 32;

// Indexed by register, component and then lane, so one component of 32 vertices is contiguous.
// Compiled steps hold pointers into this struct, so it must stay at the same address while they
// are in use.
struct Lanes {
    float temp[D3D9_VS_TEMPS][4][LANES];
    float input[D3D9_VS_INPUTS][4][LANES];
    float position[4][LANES];
    float color[2][4][LANES];
    float tex[8][4][LANES];
    float fog[LANES];
    float scratch[4][LANES];
    float fetched[3 + 4][4][LANES]; // negated or relative sources, then matrix rows
    // Results wait here until the whole instruction is done. In mov r0.xy, r0.yx, writing x
    // directly would make y read the new x.
    float result[4][LANES];
    int32_t a0[LANES];
};

// A source resolved for one draw: the rows of its components (swizzle applied, constants
// also negated), or for a relative read what the fetch per lane needs.
struct LaneSource {
    const float* row[4];
    // Points into the program's own code, which must therefore outlive the steps and stay
    // unchanged.
    const D3d9VsOperand* operand;
    uint32_t matrixRow;
    bool negate;
    bool relative;
};

// Chosen once at compile time so Store need not look at register files again.
enum LaneWrite : uint8_t { WRITE_REGISTER, WRITE_ADDRESS, WRITE_FOG, WRITE_NOTHING };

struct LaneStep {
    uint32_t opcode;
    uint32_t sources;
    uint32_t matrixRows; // 0 outside the matrix products
    LaneSource src[3 + 4];
    // One row per component of the destination; Store touches only those in mask.
    float* dst[4];
    LaneWrite write;
    uint8_t mask;
};

// Outputs a program writes, so only they are reset and copied out per batch.
enum : uint32_t { OUT_POSITION = 1, OUT_COLOR = 2, OUT_TEX = 8, OUT_FOG = 0x800 };

// The steps hold pointers into uniforms, so that vector must not be resized after compiling, and a
// copy of this struct would still point at the first one's storage.
struct LaneProgram {
    std::vector<LaneStep> steps;
    std::vector<float> uniforms; // broadcast rows of the constant sources
    uint32_t temps = 0;          // bit i: r<i> used
    uint32_t inputs = 0;         // bit i: v<i> read
    uint32_t outputs = 0;        // OUT_* bits
};

// Turns instructions into steps whose operands are already addresses. Constants are read now and
// spread across the lanes, so the result holds for one set of constants only.
class CLaneCompiler {
public:
    CLaneCompiler(Lanes* lanes, const float (*c)[4], uint32_t constantCount)
        : m_lanes(lanes), m_c(c), m_constantCount(constantCount) {}
    void Compile(const D3d9VertexShaderProgram& program, LaneProgram* out);

private:
    void Resolve(const D3d9VsOperand& s, uint32_t matrixRow, LaneProgram* out, LaneSource* to);
    void Target(const D3d9VsOperand& d, LaneProgram* out, LaneStep* step);

    Lanes* m_lanes;
    const float (*m_c)[4];
    uint32_t m_constantCount;
    // Next free broadcast register. Compile does not rewind it, so each program takes a fresh
    // compiler.
    size_t m_uniform = 0;
};

void CLaneCompiler::Compile(const D3d9VertexShaderProgram& program, LaneProgram* out) {
    // Every constant source takes one broadcast register; its rows must not move later.
    size_t uniforms = 0;
    // An upper bound: three sources plus the matrix rows, so 4 registers for an add and 7 for an
    // m4x4, each of 4 * 32 floats. Operands that are not plain constants leave their share unused.
    for (const D3d9VsInstruction& ins : program.code)
        uniforms += 3 + MatrixRows(ins.opcode);
    out->steps.clear();
    out->temps = out->inputs = out->outputs = 0;
    out->uniforms.assign(uniforms * 4 * LANES, 0.0f);
    for (const D3d9VsInstruction& ins : program.code) {
        if (ins.opcode == D3D9_VSOP_NOP)
            continue;
        LaneStep step{};
        step.opcode = ins.opcode;
        step.sources = ID3d9VsOp(ins.opcode)->sources;
        // MatrixRows gives 1 for ordinary instructions; turning it into 0 lets later loops and
        // tests skip them.
        step.matrixRows = MatrixRows(ins.opcode) > 1 ? MatrixRows(ins.opcode) : 0;
        for (uint32_t i = 0; i < step.sources; ++i)
            Resolve(ins.src[i], 0, out, &step.src[i]);
        for (uint32_t k = 0; k < step.matrixRows; ++k)
            Resolve(ins.src[1], k, out, &step.src[3 + k]);
        Target(ins.dst, out, &step);
        out->steps.push_back(step);
    }
}

// Gives a source one of three forms: pointers into live registers, a mark to fetch per lane, or
// broadcast constant rows.
void CLaneCompiler::Resolve(const D3d9VsOperand& s, uint32_t matrixRow, LaneProgram* out,
                            LaneSource* to) {
    to->operand = &s;
    to->matrixRow = matrixRow;
    to->negate = s.negate;
    to->relative = false;
    // The swizzle costs nothing at run time: r1.yyyy becomes four pointers to the same row. The
    // sign cannot be applied yet because the contents change from batch to batch, so negate stays
    // set for Fetch.
    if (s.file == D3D9_VSREG_TEMP || s.file == D3D9_VSREG_INPUT) {
        const bool temp = s.file == D3D9_VSREG_TEMP;
        (temp ? out->temps : out->inputs) |= 1u << s.index;
        float(*reg)[LANES] = temp ? m_lanes->temp[s.index] : m_lanes->input[s.index];
        for (int i = 0; i < 4; ++i)
            to->row[i] = reg[s.swizzle[i]];
        return;
    }
    // Each lane may have its own a0, so no single row can stand for this source. It leaves before
    // taking a broadcast register.
    if (s.file == D3D9_VSREG_CONST && s.relative) {
        to->relative = true;
        return;
    }
    static const float zero[4] = {0, 0, 0, 0};
    const int64_t index = int64_t{s.index} + matrixRow;
    const float* reg =
        s.file == D3D9_VSREG_CONST && index < int64_t{m_constantCount} ? m_c[index] : zero;
    float* rows = &out->uniforms[m_uniform++ * 4 * LANES];
    for (int i = 0; i < 4; ++i) {
        const float value = s.negate ? -reg[s.swizzle[i]] : reg[s.swizzle[i]];
        std::fill(rows + i * LANES, rows + (i + 1) * LANES, value);
        to->row[i] = rows + i * LANES;
    }
    // The sign is already in the broadcast values; leaving the flag set would make Fetch negate
    // them a second time.
    to->negate = false;
}

// Picks where results go and notes which registers need resetting. A written temporary is noted as
// well as a read one, because a partial write leaves components that must start at 0.
void CLaneCompiler::Target(const D3d9VsOperand& d, LaneProgram* out, LaneStep* step) {
    step->mask = d.mask;
    step->write = WRITE_REGISTER;
    float(*reg)[LANES] = m_lanes->scratch;
    switch (d.file) {
    case D3D9_VSREG_TEMP:
        out->temps |= 1u << d.index;
        reg = m_lanes->temp[d.index];
        break;
    case D3D9_VSREG_ADDR:
        step->write = WRITE_ADDRESS;
        break;
    case D3D9_VSREG_RASTOUT:
        if (d.index == 0) {
            out->outputs |= OUT_POSITION;
            reg = m_lanes->position;
        } else {
            // oFog takes any mask and keeps the first component written
            step->write = d.mask ? WRITE_FOG : WRITE_NOTHING;
            out->outputs |= OUT_FOG;
        }
        break;
    case D3D9_VSREG_ATTROUT:
        // The shifted bits do not meet: colours use 2 and 4, textures 8 up to 0x400, just below
        // OUT_FOG at 0x800.
        out->outputs |= OUT_COLOR << d.index;
        reg = m_lanes->color[d.index];
        break;
    case D3D9_VSREG_TEXCRDOUT:
        out->outputs |= OUT_TEX << d.index;
        reg = m_lanes->tex[d.index];
        break;
    default:
        break;
    }
    for (int i = 0; i < 4; ++i)
        step->dst[i] = reg[i];
}

// Runs compiled steps over all lanes. It must be given the same registers and constants as the
// compiler, since the steps point into the former and relative reads go to the latter.
class CLaneMachine {
public:
    CLaneMachine(Lanes* lanes, const float (*c)[4], uint32_t constantCount)
        : m_l(*lanes), m_c(c), m_constantCount(constantCount) {}
    void Run(const LaneStep& step);

private:
    void Fetch(const LaneSource& s, float (*buffer)[LANES], const float* rows[4]);
    void Arithmetic(const LaneStep& step, const float* const* s[3 + 4]);
    void PerLane(const LaneStep& step, const float* const* s[3]);
    void Store(const LaneStep& step);

    Lanes& m_l;
    const float (*m_c)[4];
    uint32_t m_constantCount;
};

// Sets rows to where the source's components can be read. Only a relative or negated source is
// worked out into buffer.
void CLaneMachine::Fetch(const LaneSource& s, float (*buffer)[LANES], const float* rows[4]) {
    if (s.relative) {
        static const float zero[4] = {0, 0, 0, 0};
        const D3d9VsOperand& o = *s.operand;
        for (size_t l = 0; l < LANES; ++l) {
            const int64_t index = int64_t{o.index} + s.matrixRow + m_l.a0[l];
            const float* reg = index >= 0 && index < int64_t{m_constantCount} ? m_c[index] : zero;
            for (int i = 0; i < 4; ++i)
                buffer[i][l] = o.negate ? -reg[o.swizzle[i]] : reg[o.swizzle[i]];
        }
    } else if (s.negate) {
        for (int i = 0; i < 4; ++i)
            for (size_t l = 0; l < LANES; ++l)
                buffer[i][l] = -s.row[i][l];
    } else {
        // The common case copies no data: the rows are the registers or broadcast constants
        // themselves, which is sound because nothing is stored until the arithmetic is done.
        for (int i = 0; i < 4; ++i)
            rows[i] = s.row[i];
        return;
    }
    for (int i = 0; i < 4; ++i)
        rows[i] = buffer[i];
}

// Matrix rows go to slots 3 to 6, both in the fetch buffers and in s, matching how Compile
// numbered them. Storing comes last, after all sources have been read.
void CLaneMachine::Run(const LaneStep& step) {
    const float* rows[3 + 4][4];
    const float* const* s[3 + 4];
    for (uint32_t i = 0; i < step.sources; ++i) {
        Fetch(step.src[i], m_l.fetched[i], rows[i]);
        s[i] = rows[i];
    }
    for (uint32_t k = 0; k < step.matrixRows; ++k) {
        Fetch(step.src[3 + k], m_l.fetched[3 + k], rows[3 + k]);
        s[3 + k] = rows[3 + k];
    }
    Arithmetic(step, s);
    Store(step);
}

// Dot product of the first n components of two sources in one lane, summed as Dot sums.
inline float LaneDot(const float* const* a, const float* const* b, int n, size_t l) {
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i][l] * b[i][l];
    return sum;
}

// The lane form of Compute: a change to an opcode's arithmetic must be made in both, or the two
// interpreters stop agreeing. Unmasked rows of the result can hold values from earlier steps,
// which Store does not copy.
void CLaneMachine::Arithmetic(const LaneStep& step, const float* const* s[3 + 4]) {
    float(*r)[LANES] = m_l.result;
    const uint32_t mask = step.write == WRITE_ADDRESS ? 1 : step.mask;
    auto each = [&](auto f) {
        for (int i = 0; i < 4; ++i)
            if (mask & (1u << i))
                for (size_t l = 0; l < LANES; ++l)
                    r[i][l] = f(i, l);
    };
    const float* const* a = s[0];
    const float* const* b = s[1];
    switch (step.opcode) {
    case D3D9_VSOP_MOV:
        each([&](int i, size_t l) { return a[i][l]; });
        return;
    case D3D9_VSOP_ADD:
        each([&](int i, size_t l) { return a[i][l] + b[i][l]; });
        return;
    case D3D9_VSOP_SUB:
        each([&](int i, size_t l) { return a[i][l] - b[i][l]; });
        return;
    case D3D9_VSOP_MUL:
        each([&](int i, size_t l) { return a[i][l] * b[i][l]; });
        return;
    case D3D9_VSOP_MAD:
        each([&](int i, size_t l) { return a[i][l] * b[i][l] + s[2][i][l]; });
        return;
    case D3D9_VSOP_MIN:
        each([&](int i, size_t l) { return a[i][l] < b[i][l] ? a[i][l] : b[i][l]; });
        return;
    case D3D9_VSOP_MAX:
        each([&](int i, size_t l) { return a[i][l] >= b[i][l] ? a[i][l] : b[i][l]; });
        return;
    case D3D9_VSOP_SLT:
        each([&](int i, size_t l) { return a[i][l] < b[i][l] ? 1.0f : 0.0f; });
        return;
    case D3D9_VSOP_SGE:
        each([&](int i, size_t l) { return a[i][l] >= b[i][l] ? 1.0f : 0.0f; });
        return;
    case D3D9_VSOP_DP3:
    case D3D9_VSOP_DP4: {
        const int n = step.opcode == D3D9_VSOP_DP3 ? 3 : 4;
        // Row 0 is filled even when x is masked off, because the other components are copied from
        // it; Store then leaves x alone.
        for (size_t l = 0; l < LANES; ++l)
            r[0][l] = LaneDot(a, b, n, l);
        for (int i = 1; i < 4; ++i)
            if (mask & (1u << i))
                memcpy(r[i], r[0], sizeof r[0]);
        return;
    }
    default:
        break;
    }
    if (step.matrixRows) {
        const int width = step.opcode == D3D9_VSOP_M4X4 || step.opcode == D3D9_VSOP_M4X3 ? 4 : 3;
        for (uint32_t k = 0; k < 4; ++k) {
            if (!(mask & (1u << k)))
                continue;
            // Matches the zeros Compute leaves: m4x3 with a full mask sets w to 0 and does not
            // keep its old value.
            if (k >= step.matrixRows) {
                std::fill(r[k], r[k] + LANES, 0.0f);
                continue;
            }
            for (size_t l = 0; l < LANES; ++l)
                r[k][l] = LaneDot(a, s[3 + k], width, l);
        }
        return;
    }
    PerLane(step, s);
}

// The rarer instructions, one lane at a time through the one-vertex arithmetic.
void CLaneMachine::PerLane(const LaneStep& step, const float* const* s[3]) {
    // Matrix products are handled before this point, so Compute never reads these rows for the
    // opcodes that reach it.
    static const float noRows[4][4] = {};
    for (size_t l = 0; l < LANES; ++l) {
        float sources[3][4] = {};
        for (uint32_t k = 0; k < step.sources; ++k)
            for (int i = 0; i < 4; ++i)
                sources[k][i] = s[k][i][l];
        float result[4];
        Compute(step.opcode, sources, noRows, result);
        for (int i = 0; i < 4; ++i)
            m_l.result[i][l] = result[i];
    }
}

// Moves the result rows to the destination picked at compile time. Relative reads in later steps
// see the new a0 of their own lane.
void CLaneMachine::Store(const LaneStep& step) {
    const float(*r)[LANES] = m_l.result;
    switch (step.write) {
    case WRITE_ADDRESS:
        for (size_t l = 0; l < LANES; ++l) {
            // floor, not round: 3 x bone index as v1.z x 768 lands just below the integer
            const float x = std::floor(r[0][l]);
            m_l.a0[l] =
                std::isfinite(x) && std::fabs(x) < 1e6f ? static_cast<int32_t>(x) : 0x7FFFFFF;
        }
        return;
    case WRITE_FOG:
        // Counts the zero bits below the lowest one set: mask 0110 gives component 1. The count is
        // undefined for 0, which is why an empty mask was compiled to WRITE_NOTHING.
        memcpy(m_l.fog, r[__builtin_ctz(step.mask)], sizeof m_l.fog);
        return;
    case WRITE_NOTHING:
        return;
    case WRITE_REGISTER:
        for (int i = 0; i < 4; ++i)
            if (step.mask & (1u << i))
                memcpy(step.dst[i], r[i], sizeof r[i]);
        return;
    }
}

// Registers at the start of a batch: temporaries 0, outputs at their defaults.
void ResetLanes(const LaneProgram& program, Lanes* l) {
    // The storage still holds the previous batch or draw, and a program may read a temporary
    // before writing it, so the ones it uses are cleared. The others are left as they are.
    for (uint32_t i = 0; i < D3D9_VS_TEMPS; ++i)
        if (program.temps & (1u << i))
            memset(l->temp[i], 0, sizeof l->temp[i]);
    memset(l->a0, 0, sizeof l->a0);
    // Defaults come from the output type itself, as in the plain path. If a program writes only
    // xyz of a colour, w keeps its default.
    const D3d9VsOutput initial;
    auto fill = [](float(*reg)[LANES], const float value[4]) {
        for (int i = 0; i < 4; ++i)
            std::fill(reg[i], reg[i] + LANES, value[i]);
    };
    if (program.outputs & OUT_POSITION)
        fill(l->position, initial.position);
    for (uint32_t k = 0; k < 2; ++k)
        if (program.outputs & (OUT_COLOR << k))
            fill(l->color[k], initial.color[k]);
    for (uint32_t k = 0; k < 8; ++k)
        if (program.outputs & (OUT_TEX << k))
            fill(l->tex[k], initial.tex[k]);
    std::fill(l->fog, l->fog + LANES, initial.fog);
}

// Turns vertex-by-vertex input into rows by component. In a short last batch the remaining lanes
// keep older values; they are computed along with the rest, but StoreLanes does not copy them out.
void LoadLanes(const LaneProgram& program, const float (*inputs)[D3D9_VS_INPUTS][4], size_t count,
               Lanes* l) {
    for (uint32_t r = 0; r < D3D9_VS_INPUTS; ++r)
        if (program.inputs & (1u << r))
            for (size_t n = 0; n < count; ++n)
                for (int i = 0; i < 4; ++i)
                    l->input[r][i][n] = inputs[n][r][i];
}

void StoreLanes(const LaneProgram& program, const Lanes& l, size_t count, D3d9VsOutput* outputs) {
    auto copy = [](float to[4], const float(*reg)[LANES], size_t n) {
        for (int i = 0; i < 4; ++i)
            to[i] = reg[i][n];
    };
    for (size_t n = 0; n < count; ++n) {
        D3d9VsOutput& o = outputs[n];
        // Outputs the program does not write get their defaults here, so their rows in the lanes
        // need no reset.
        o = D3d9VsOutput{};
        if (program.outputs & OUT_POSITION)
            copy(o.position, l.position, n);
        for (uint32_t k = 0; k < 2; ++k)
            if (program.outputs & (OUT_COLOR << k))
                copy(o.color[k], l.color[k], n);
        for (uint32_t k = 0; k < 8; ++k)
            if (program.outputs & (OUT_TEX << k))
                copy(o.tex[k], l.tex[k], n);
        o.fog = l.fog[n];
    }
}

// Working storage of one thread. The compiled steps point into lanes and into the current program,
// so they are good only for the run that made them.
struct VsScratch {
    Lanes lanes;
    std::vector<float> file;
    LaneProgram compiled;
};

} // namespace

// Expects a program that D3d9VsParse accepted, and one input set and one output per vertex. It is
// the simplest statement of what each instruction does and the measure for the batched version.
void ID3d9RunVertexShaderPlain(const D3d9VertexShaderProgram& program, const float (*constants)[4],
                               uint32_t constantCount, const float (*inputs)[D3D9_VS_INPUTS][4],
                               D3d9VsOutput* outputs, size_t count) {
    std::vector<float> file;
    ConstantFile(program, constants, constantCount, &file);
    Machine m;
    m.c = reinterpret_cast<const float(*)[4]>(file.data());
    m.constantCount = constantCount;
    for (size_t n = 0; n < count; ++n) {
        // No vertex may see what the one before it left in the temporaries or the address
        // register.
        memset(m.r, 0, sizeof m.r);
        m.a0 = 0;
        m.v = inputs[n];
        outputs[n] = D3d9VsOutput{};
        m.out = &outputs[n];
        for (const D3d9VsInstruction& ins : program.code)
            Execute(m, ins);
    }
}

// Same arguments and results as the plain version. The order is fixed: merge the constants,
// compile against them, then reset, load, run and store each batch.
void D3d9RunVertexShader(const D3d9VertexShaderProgram& program, const float (*constants)[4],
                         uint32_t constantCount, const float (*inputs)[D3D9_VS_INPUTS][4],
                         D3d9VsOutput* outputs, size_t count) {
    if (count == 0)
        return;
    // Each thread keeps its registers, constant file and compiled steps from draw to draw;
    // every run rewrites what it reads (ResetLanes, LoadLanes, Compile), so nothing carries
    // over but the storage.
    static thread_local std::unique_ptr<VsScratch> t_scratch;
    if (!t_scratch)
        t_scratch = std::make_unique<VsScratch>();
    VsScratch& scratch = *t_scratch;
    ConstantFile(program, constants, constantCount, &scratch.file);
    const auto* c = reinterpret_cast<const float(*)[4]>(scratch.file.data());
    Lanes* lanes = &scratch.lanes;
    LaneProgram& compiled = scratch.compiled;
    // Compiled anew for each draw, because constant values are baked into the broadcast rows and
    // would be stale after the device's constants change.
    CLaneCompiler(lanes, c, constantCount).Compile(program, &compiled);
    CLaneMachine machine(lanes, c, constantCount);
    // 70 vertices make batches of 32, 32 and 6. The steps run on all 32 lanes each time; only
    // loading and storing follow the batch size.
    for (size_t n = 0; n < count; n += LANES) {
        const size_t batch = std::min(LANES, count - n);
        ResetLanes(compiled, lanes);
        LoadLanes(compiled, inputs + n, batch, lanes);
        for (const LaneStep& step : compiled.steps)
            machine.Run(step);
        StoreLanes(compiled, *lanes, batch, outputs + n);
    }
}
