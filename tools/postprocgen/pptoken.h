// Shader token writer: Direct3D 9 shader token streams (version token, instructions with their
// parameter tokens, end token) for the post-processing passes, and a checker that walks a
// stream the way a runtime would. Only what the passes use is offered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PP_PIXEL_2_0 = 0xFFFF0200;
constexpr uint32_t PP_VERTEX_2_0 = 0xFFFE0200;
constexpr uint32_t PP_PIXEL_1_1 = 0xFFFF0101;
constexpr uint32_t PP_VERTEX_1_1 = 0xFFFE0101;
constexpr uint32_t PP_END = 0x0000FFFF;

// Register types of parameter tokens.
constexpr uint32_t PP_TEMP = 0;
constexpr uint32_t PP_INPUT = 1;
constexpr uint32_t PP_CONST = 2;
constexpr uint32_t PP_TEXCOORD = 3; // t# of a pixel program
constexpr uint32_t PP_RASTOUT = 4;  // oPos of a vertex program
constexpr uint32_t PP_ATTROUT = 5;  // oD# of a vertex program
constexpr uint32_t PP_TEXOUT = 6;   // oT# of a vertex program
constexpr uint32_t PP_COLOROUT = 8;
constexpr uint32_t PP_SAMPLER = 10;

// Opcodes.
constexpr uint32_t PP_MOV = 1, PP_ADD = 2, PP_MAD = 4, PP_MUL = 5, PP_RSQ = 7, PP_DP3 = 8,
                   PP_MIN = 10, PP_MAX = 11, PP_SGE = 13, PP_LRP = 18, PP_FRC = 19, PP_DCL = 31,
                   PP_SINCOS = 37, PP_TEXLD = 66, PP_DEF = 81;
// Version 1 pixel programs: tex samples stage n into t#; dp4 of vertex programs.
constexpr uint32_t PP_SUB = 3, PP_DP4 = 9, PP_TEXCOORD_OP = 64, PP_TEXKILL = 65, PP_TEX = 66,
                   PP_TEXBEM = 67, PP_CND = 80;
// Declaration usages of vertex inputs.
constexpr uint32_t PP_USAGE_POSITION = 0, PP_USAGE_NORMAL = 3, PP_USAGE_TEXCOORD = 5,
                   PP_USAGE_TANGENT = 6, PP_USAGE_BINORMAL = 7, PP_USAGE_COLOR = 10;

// A parameter: register type and number, with a write mask (destination) or a swizzle string
// such as "xy" or "x" (source, the last letter repeated), a negation and a saturation.
struct PpReg {
    uint32_t type;
    uint32_t index;
    std::string select = ""; // "" = all components
    bool negate = false;
    bool saturate = false;
};

PpReg PpR(uint32_t index, const char* select = "");
PpReg PpC(uint32_t index, const char* select = "");
PpReg PpNeg(PpReg reg);
PpReg PpSat(PpReg reg);

class PpTokenWriter {
public:
    explicit PpTokenWriter(uint32_t version);
    void Op(uint32_t opcode, const PpReg& dest, std::initializer_list<PpReg> sources);
    void Def(uint32_t constant, float x, float y, float z, float w);
    void DclSampler2d(uint32_t sampler);
    void DclTexcoord(uint32_t texcoord); // t# as xy
    void DclPosition(uint32_t input);    // vertex input v# as the position
    void DclInput(uint32_t input, uint32_t usage, uint32_t usageIndex = 0); // v# with a usage
    std::vector<uint8_t> Finish(); // appends the end token; little-endian bytes

private:
    uint32_t Instruction(uint32_t opcode, uint32_t length) const; // version 1: no length

    std::vector<uint32_t> m_tokens;
};

// True when the stream is a version token, whole instructions each made of parameter tokens
// (definitions excepted) and one end token as its last token; otherwise why it is not.
bool PpTokensWellFormed(const uint8_t* bytes, size_t size, std::string* why);

// True when the stream is a valid version 1.1 pixel program: the version token, only the
// instructions version 1.1 has (no length in their tokens), texture instructions first and at
// most 4, at most 8 arithmetic ones, registers within r0-r1, c0-c7, t0-t3, v0-v1, write masks
// and selectors the version allows, nothing read before it is written, r0 written, and the end
// token last. Otherwise why not.
bool PpTokensValidPs11(const uint8_t* bytes, size_t size, std::string* why);
// The same for a version 1.1 vertex program: declared inputs v0-v15, r0-r11, c0-c95, oPos
// written, oT0-oT7, at most 128 instructions.
bool PpTokensValidVs11(const uint8_t* bytes, size_t size, std::string* why);
