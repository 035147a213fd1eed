/*
 * Encodes shader programs as 32-bit tokens and checks finished streams. A writer starts with its
 * version token, gathers definitions, declarations and instructions in call order, and turns them
 * into bytes once the end token is appended. Register operands pass through one shared encoding,
 * to which destinations add a write mask and sources a swizzle. The checker works on the bytes
 * alone, stepping from instruction to instruction by the length each one carries, and compares
 * that length with a table of opcodes.
 */
#include "pptoken.h"

#include "base/rtl/bytes.h"

#include <cstring>

namespace {

// Top bit of a parameter token; instruction tokens leave it clear, which lets the checker tell the
// two apart.
constexpr uint32_t PARAM = 0x80000000;
constexpr uint32_t NEGATE = 1u << 24;
constexpr uint32_t SATURATE = 1u << 20;
constexpr uint32_t TEXTURE_2D = 2u << 27;

// Any letter other than y, z or w counts as x.
uint32_t Component(char letter) {
    switch (letter) {
    case 'y':
        return 1;
    case 'z':
        return 2;
    case 'w':
        return 3;
    default:
        return 0;
    }
}

// Type bits 0-2 at 28-30, bits 3-4 at 11-12.
uint32_t Register(const PpReg& reg) {
    // The type is split because its field is not contiguous: PP_SAMPLER, 10, leaves 2 in the low
    // bits and 1 in the high ones, so sampler 0 becomes 0xA0000800.
    return PARAM | (reg.type & 7) << 28 | ((reg.type >> 3) & 3) << 11 | (reg.index & 0x7FF);
}

uint32_t Dest(const PpReg& reg) {
    // An empty selection writes all four components; "xy" gives mask 3. Negation is ignored here,
    // as saturation is in Source.
    uint32_t mask = reg.select.empty() ? 0xF : 0;
    for (char letter : reg.select)
        mask |= 1u << Component(letter);
    return Register(reg) | mask << 16 | (reg.saturate ? SATURATE : 0);
}

uint32_t Source(const PpReg& reg) {
    const std::string select = reg.select.empty() ? "xyzw" : reg.select;
    uint32_t swizzle = 0;
    // Two bits per lane, with the last letter filling the remaining lanes: "xy" reads x, y, y, y
    // and gives 0x54, "xyzw" gives 0xE4.
    for (uint32_t i = 0; i < 4; ++i)
        swizzle |= Component(select[i < select.size() ? i : select.size() - 1]) << (2 * i);
    return Register(reg) | swizzle << 16 | (reg.negate ? NEGATE : 0);
}

// Parameter count of each opcode the passes use; 0 for one not known here.
uint32_t Parameters(uint32_t opcode) {
    switch (opcode) {
    case PP_MOV:
    case PP_RSQ:
    case PP_FRC:
    case PP_DCL:
        return 2;
    case PP_ADD:
    case PP_MUL:
    case PP_DP3:
    case PP_MIN:
    case PP_SGE:
    case PP_TEXLD:
        return 3;
    case PP_MAD:
    case PP_LRP:
    case PP_SINCOS: // version 2 programs name the two series constants
        return 4;
    case PP_DEF:
        return 5;
    default:
        return 0;
    }
}

} // namespace

PpReg PpR(uint32_t index, const char* select) {
    return {PP_TEMP, index, select};
}

PpReg PpC(uint32_t index, const char* select) {
    return {PP_CONST, index, select};
}

PpReg PpNeg(PpReg reg) {
    reg.negate = true;
    return reg;
}

PpReg PpSat(PpReg reg) {
    reg.saturate = true;
    return reg;
}

PpTokenWriter::PpTokenWriter(uint32_t version) {
    m_tokens.push_back(version);
}

uint32_t PpTokenWriter::Instruction(uint32_t opcode, uint32_t length) const {
    // The constructor stores the version first, so m_tokens[0] exists before any instruction. A
    // version 2 PP_MAD with three sources has length 4 and becomes 0x04000004.
    const bool versionOne = (m_tokens[0] & 0xFF00) == 0x100;
    return opcode | (versionOne ? 0 : length << 24);
}

void PpTokenWriter::Op(uint32_t opcode, const PpReg& dest, std::initializer_list<PpReg> sources) {
    // The length counts the destination and the sources, but not the instruction token itself.
    m_tokens.push_back(Instruction(opcode, uint32_t(1 + sources.size())));
    m_tokens.push_back(Dest(dest));
    for (const PpReg& source : sources)
        m_tokens.push_back(Source(source));
}

void PpTokenWriter::Def(uint32_t constant, float x, float y, float z, float w) {
    m_tokens.push_back(Instruction(PP_DEF, 5));
    m_tokens.push_back(Dest(PpC(constant)));
    for (float value : {x, y, z, w}) {
        uint32_t bits;
        // Copies the bit pattern; a conversion to integer would lose the fraction.
        std::memcpy(&bits, &value, 4);
        m_tokens.push_back(bits);
    }
}

void PpTokenWriter::DclSampler2d(uint32_t sampler) {
    m_tokens.push_back(Instruction(PP_DCL, 2));
    // Usage token, placed between the instruction and the register it declares.
    m_tokens.push_back(PARAM | TEXTURE_2D);
    m_tokens.push_back(Dest({PP_SAMPLER, sampler}));
}

void PpTokenWriter::DclTexcoord(uint32_t texcoord) {
    m_tokens.push_back(Instruction(PP_DCL, 2));
    m_tokens.push_back(PARAM);
    m_tokens.push_back(Dest({PP_TEXCOORD, texcoord, "xy"}));
}

void PpTokenWriter::DclPosition(uint32_t input) {
    DclInput(input, PP_USAGE_POSITION);
}

void PpTokenWriter::DclInput(uint32_t input, uint32_t usage, uint32_t usageIndex) {
    m_tokens.push_back(Instruction(PP_DCL, 2));
    m_tokens.push_back(PARAM | usageIndex << 16 | usage);
    m_tokens.push_back(Dest({PP_INPUT, input}));
}

std::vector<uint8_t> PpTokenWriter::Finish() {
    // The end token goes into the stored stream, so call this once, after the last instruction; a
    // second call would yield a stream that the checker rejects.
    m_tokens.push_back(PP_END);
    std::vector<uint8_t> bytes(4 * m_tokens.size());
    for (size_t i = 0; i < m_tokens.size(); ++i)
        StoreU32(&bytes[4 * i], m_tokens[i]);
    return bytes;
}

// Fills why only on failure, so it must then point to a string.
bool PpTokensWellFormed(const uint8_t* bytes, size_t size, std::string* why) {
    const size_t count = size / 4;
    if (size % 4 || count < 2) {
        *why = "not a whole number of tokens, or fewer than two";
        return false;
    }
    const uint32_t version = LoadU32(bytes);
    if (version != PP_PIXEL_2_0 && version != PP_VERTEX_2_0) {
        *why = "version token " + std::to_string(version);
        return false;
    }
    size_t at = 1;
    while (at < count) {
        const uint32_t token = LoadU32(bytes + 4 * at);
        if (token == PP_END) {
            if (at + 1 == count)
                return true;
            *why = "tokens after the end token";
            return false;
        }
        const uint32_t opcode = token & 0xFFFF;
        const uint32_t length = (token >> 24) & 0xF;
        // A stray parameter, an unknown opcode, a wrong length or a last parameter beyond the
        // stream ends the walk, before any parameter is read.
        if (token & PARAM || Parameters(opcode) == 0 || length != Parameters(opcode) ||
            at + length >= count) {
            *why = "instruction " + std::to_string(token) + " at token " + std::to_string(at);
            return false;
        }
        // A definition's four values are literals, not parameters.
        const size_t parameters = opcode == PP_DEF ? 1 : length;
        // The values of a definition may lack the mark: 2.0f is 0x40000000.
        for (size_t i = 1; i <= parameters; ++i) {
            if (!(LoadU32(bytes + 4 * (at + i)) & PARAM)) {
                *why = "parameter without its mark at token " + std::to_string(at + i);
                return false;
            }
        }
        at += 1 + length;
    }
    *why = "no end token";
    return false;
}
