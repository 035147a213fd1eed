// Checks of version 1.1 vertex-shader tokens, and the interpreter.
#include "platform/d3d9/d3d9vs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum : uint32_t {
    OP_NOP = 0,
    OP_MOV = 1,
    OP_ADD = 2,
    OP_SUB = 3,
    OP_MAD = 4,
    OP_MUL = 5,
    OP_RCP = 6,
    OP_RSQ = 7,
    OP_DP3 = 8,
    OP_DP4 = 9,
    OP_MIN = 10,
    OP_MAX = 11,
    OP_SLT = 12,
    OP_SGE = 13,
    OP_EXP = 14,
    OP_LOG = 15,
    OP_LIT = 16,
    OP_DST = 17,
    OP_FRC = 19,
    OP_M4X4 = 20,
    OP_M4X3 = 21,
    OP_M3X4 = 22,
    OP_M3X3 = 23,
    OP_M3X2 = 24,
    OP_EXPP = 78,
    OP_LOGP = 79
};

constexpr D3d9VsOpInfo s_ops[] = {
    {OP_NOP, "nop", 0, 1},   {OP_MOV, "mov", 1, 1},   {OP_ADD, "add", 2, 1},
    {OP_SUB, "sub", 2, 1},   {OP_MAD, "mad", 3, 1},   {OP_MUL, "mul", 2, 1},
    {OP_RCP, "rcp", 1, 1},   {OP_RSQ, "rsq", 1, 1},   {OP_DP3, "dp3", 2, 1},
    {OP_DP4, "dp4", 2, 1},   {OP_MIN, "min", 2, 1},   {OP_MAX, "max", 2, 1},
    {OP_SLT, "slt", 2, 1},   {OP_SGE, "sge", 2, 1},   {OP_EXP, "exp", 1, 10},
    {OP_LOG, "log", 1, 10},  {OP_LIT, "lit", 1, 3},   {OP_DST, "dst", 2, 1},
    {OP_FRC, "frc", 1, 3},   {OP_M4X4, "m4x4", 2, 4}, {OP_M4X3, "m4x3", 2, 3},
    {OP_M3X4, "m3x4", 2, 4}, {OP_M3X3, "m3x3", 2, 3}, {OP_M3X2, "m3x2", 2, 2},
    {OP_EXPP, "expp", 1, 1}, {OP_LOGP, "logp", 1, 1},
};

// Usages the device reads (position, normal, texture coordinate, tangent, binormal, blend
// indices... as the published numbering has them).
struct Usage {
    uint32_t usage;
    const char* name;
};
constexpr Usage s_usages[] = {{0, "position"}, {2, "blendindices"}, {3, "normal"}, {5, "texcoord"},
                              {6, "tangent"},  {7, "binormal"},     {10, "color"}};

// Rows a matrix instruction reads from its second source: registers index..index+n-1.
uint32_t MatrixRows(uint32_t opcode) {
    switch (opcode) {
    case OP_M4X4:
    case OP_M3X4:
        return 4;
    case OP_M4X3:
    case OP_M3X3:
        return 3;
    case OP_M3X2:
        return 2;
    default:
        return 1;
    }
}

uint32_t RegisterFile(uint32_t token) {
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}

struct Reader {
    const uint32_t* tokens;
    size_t count;
    size_t at;
    std::string* reason;

    bool Fail(const std::string& why) {
        if (reason != nullptr)
            *reason = why + " at token " + std::to_string(at);
        return false;
    }
};

bool ReadDst(Reader& r, D3d9VsOperand* out) {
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

bool ReadSrc(Reader& r, D3d9VsOperand* out) {
    if (r.at >= r.count || !(r.tokens[r.at] & 0x80000000))
        return r.Fail("missing source");
    uint32_t t = r.tokens[r.at++];
    out->file = static_cast<uint8_t>(RegisterFile(t));
    out->index = static_cast<uint16_t>(t & 0x7FF);
    for (int i = 0; i < 4; ++i)
        out->swizzle[i] = static_cast<uint8_t>((t >> (16 + 2 * i)) & 3);
    uint32_t modifier = (t >> 24) & 0xF;
    if (modifier > 1)
        return r.Fail("source modifier " + std::to_string(modifier));
    out->negate = modifier == 1;
    out->relative = (t & 0x2000) != 0;
    if (out->relative && out->file != D3D9_VSREG_CONST)
        return r.Fail("relative addressing outside the constants");
    return true;
}

bool CheckDst(Reader& r, const D3d9VsOperand& d, uint32_t opcode) {
    switch (d.file) {
    case D3D9_VSREG_TEMP:
        return d.index < D3D9_VS_TEMPS || r.Fail("temporary r" + std::to_string(d.index));
    case D3D9_VSREG_ADDR:
        if (d.index != 0 || d.mask != 1 || opcode != OP_MOV)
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

bool CheckSrc(Reader& r, const D3d9VsOperand& s, uint32_t rows, uint32_t maxConstants) {
    switch (s.file) {
    case D3D9_VSREG_TEMP:
        return s.index < D3D9_VS_TEMPS || r.Fail("temporary r" + std::to_string(s.index));
    case D3D9_VSREG_INPUT:
        return s.index < D3D9_VS_INPUTS || r.Fail("input v" + std::to_string(s.index));
    case D3D9_VSREG_CONST:
        if (!s.relative && s.index + rows > maxConstants)
            return r.Fail("constant c" + std::to_string(s.index) + " beyond the file");
        return true;
    case D3D9_VSREG_ADDR:
        return r.Fail("the address register read directly");
    default:
        return r.Fail("output register read");
    }
}

bool ParseDcl(Reader& r, D3d9VertexShaderProgram* program) {
    if (r.at + 2 > r.count)
        return r.Fail("declaration cut short");
    uint32_t usageToken = r.tokens[r.at++];
    D3d9VsOperand d;
    if (!ReadDst(r, &d))
        return false;
    uint32_t usage = usageToken & 0x1F, usageIndex = (usageToken >> 16) & 0xF;
    if (ID3d9VsUsageName(usage) == nullptr)
        return r.Fail("usage " + std::to_string(usage));
    if (d.file != D3D9_VSREG_INPUT || d.index >= D3D9_VS_INPUTS)
        return r.Fail("declaration of a register other than v0-v15");
    for (const D3d9VsDeclaration& other : program->declarations)
        if (other.input == d.index || (other.usage == usage && other.usageIndex == usageIndex))
            return r.Fail("input declared twice");
    program->declarations.push_back({usage, usageIndex, d.index});
    return true;
}

bool ParseDef(Reader& r, D3d9VertexShaderProgram* program, uint32_t maxConstants) {
    D3d9VsOperand d;
    if (!ReadDst(r, &d))
        return false;
    if (d.file != D3D9_VSREG_CONST || d.index >= maxConstants)
        return r.Fail("def of a register other than a constant");
    if (r.at + 4 > r.count)
        return r.Fail("def cut short");
    D3d9VsConstant c;
    c.index = d.index;
    memcpy(c.value, r.tokens + r.at, 16);
    r.at += 4;
    program->defined.push_back(c);
    return true;
}

} // namespace

const D3d9VsOpInfo* ID3d9VsOp(uint32_t opcode) {
    for (const D3d9VsOpInfo& op : s_ops)
        if (op.opcode == opcode)
            return &op;
    return nullptr;
}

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

bool D3d9VsParse(const uint32_t* tokens, size_t count, uint32_t maxConstants,
                 D3d9VertexShaderProgram* program, std::string* reason) {
    Reader r{tokens, count, 0, reason};
    *program = D3d9VertexShaderProgram{};
    if (tokens == nullptr || count == 0 || tokens[0] != D3D9_VS_VERSION_1_1)
        return r.Fail("not a version 1.1 vertex shader");
    r.at = 1;
    bool positionWritten = false, ended = false;
    while (r.at < count && !ended) {
        uint32_t token = tokens[r.at++];
        uint32_t opcode = token & 0xFFFF;
        if (token == D3D9_VS_END) {
            ended = true;
            continue;
        }
        if (opcode == D3D9_VSOP_COMMENT) {
            uint32_t length = (token >> 16) & 0x7FFF;
            if (length > count - r.at)
                return r.Fail("comment runs past the end");
            r.at += length;
            continue;
        }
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
        if (opcode != OP_NOP) {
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
        program->slots += op->slots;
        if (program->slots > D3D9_VS_MAX_SLOTS)
            return r.Fail("more than 128 instruction slots");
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

struct Machine {
    float r[D3D9_VS_TEMPS][4];
    int32_t a0;
    const float (*v)[4];
    const float (*c)[4];
    uint32_t constantCount;
    D3d9VsOutput* out;
};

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

float Dot(const float* a, const float* b, int n) {
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

void Execute(Machine& m, const D3d9VsInstruction& ins) {
    float s[3][4] = {};
    const D3d9VsOpInfo* op = ID3d9VsOp(ins.opcode);
    for (uint32_t i = 0; i < op->sources; ++i)
        Fetch(m, ins.src[i], 0, s[i]);
    float result[4] = {0, 0, 0, 0};
    switch (ins.opcode) {
    case OP_NOP:
        return;
    case OP_MOV:
        memcpy(result, s[0], sizeof result);
        break;
    case OP_ADD:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] + s[1][i];
        break;
    case OP_SUB:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] - s[1][i];
        break;
    case OP_MAD:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] * s[1][i] + s[2][i];
        break;
    case OP_MUL:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] * s[1][i];
        break;
    case OP_RCP: {
        float x = s[0][3]; // scalar sources read the last swizzled component (w unless replicated)
        float v = x == 0 ? INFINITY : 1.0f / x;
        std::fill(result, result + 4, v);
        break;
    }
    case OP_RSQ: {
        float x = std::fabs(s[0][3]);
        float v = x == 0 ? INFINITY : 1.0f / std::sqrt(x);
        std::fill(result, result + 4, v);
        break;
    }
    case OP_DP3:
        std::fill(result, result + 4, Dot(s[0], s[1], 3));
        break;
    case OP_DP4:
        std::fill(result, result + 4, Dot(s[0], s[1], 4));
        break;
    case OP_MIN:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] < s[1][i] ? s[0][i] : s[1][i];
        break;
    case OP_MAX:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] >= s[1][i] ? s[0][i] : s[1][i];
        break;
    case OP_SLT:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] < s[1][i] ? 1.0f : 0.0f;
        break;
    case OP_SGE:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] >= s[1][i] ? 1.0f : 0.0f;
        break;
    case OP_EXP:
        std::fill(result, result + 4, std::exp2(s[0][3]));
        break;
    case OP_LOG: {
        float x = std::fabs(s[0][3]);
        std::fill(result, result + 4, x == 0 ? -INFINITY : std::log2(x));
        break;
    }
    case OP_EXPP: {
        float x = s[0][3], f = std::floor(x);
        result[0] = std::exp2(f);
        result[1] = x - f;
        result[2] = std::exp2(x);
        result[3] = 1;
        break;
    }
    case OP_LOGP: {
        float x = std::fabs(s[0][3]);
        if (x == 0) {
            result[0] = result[2] = -INFINITY;
            result[1] = 1;
        } else {
            int e;
            float mant = std::frexp(x, &e); // x = mant * 2^e, mant in [0.5, 1)
            result[0] = static_cast<float>(e - 1);
            result[1] = mant * 2;
            result[2] = std::log2(x);
        }
        result[3] = 1;
        break;
    }
    case OP_LIT: {
        result[0] = 1;
        result[1] = std::max(s[0][0], 0.0f);
        float power = std::clamp(s[0][3], -128.0f, 128.0f);
        result[2] = s[0][0] > 0 && s[0][1] > 0 ? std::pow(s[0][1], power) : 0.0f;
        result[3] = 1;
        break;
    }
    case OP_DST:
        result[0] = 1;
        result[1] = s[0][1] * s[1][1];
        result[2] = s[0][2];
        result[3] = s[1][3];
        break;
    case OP_FRC:
        for (int i = 0; i < 4; ++i)
            result[i] = s[0][i] - std::floor(s[0][i]);
        break;
    default: {
        // Matrix products: row k of the result is the dot product with register index + k.
        uint32_t rows = MatrixRows(ins.opcode);
        int width = ins.opcode == OP_M4X4 || ins.opcode == OP_M4X3 ? 4 : 3;
        for (uint32_t k = 0; k < rows; ++k) {
            float row[4];
            Fetch(m, ins.src[1], k, row);
            result[k] = Dot(s[0], row, width);
        }
        break;
    }
    }
    if (ins.dst.file == D3D9_VSREG_ADDR) {
        // floor, not round: 3 x bone index as v1.z x 768 lands just below the integer
        float x = std::floor(result[0]);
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
    for (int i = 0; i < 4; ++i)
        if (ins.dst.mask & (1u << i))
            target[i] = result[i];
}

} // namespace

void D3d9RunVertexShader(const D3d9VertexShaderProgram& program, const float (*constants)[4],
                         uint32_t constantCount, const float (*inputs)[D3D9_VS_INPUTS][4],
                         D3d9VsOutput* outputs, size_t count) {
    // def constants beat the device's: a private copy of the file with them written in.
    std::vector<float> file(static_cast<size_t>(constantCount) * 4, 0.0f);
    if (constants != nullptr)
        memcpy(file.data(), constants, file.size() * sizeof(float));
    for (const D3d9VsConstant& c : program.defined)
        if (c.index < constantCount)
            memcpy(&file[c.index * 4], c.value, sizeof c.value);
    Machine m;
    m.c = reinterpret_cast<const float(*)[4]>(file.data());
    m.constantCount = constantCount;
    for (size_t n = 0; n < count; ++n) {
        memset(m.r, 0, sizeof m.r);
        m.a0 = 0;
        m.v = inputs[n];
        outputs[n] = D3d9VsOutput{};
        m.out = &outputs[n];
        for (const D3d9VsInstruction& ins : program.code)
            Execute(m, ins);
    }
}
