// Shader token writer: Direct3D 9 shader token streams (version token, instructions with their
// parameter tokens, end token) for the post-processing passes, and a checker that walks a
// stream the way a runtime would. Only what the passes use is offered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PP_PIXEL_2_0 = 0xFFFF0200;
constexpr uint32_t PP_VERTEX_2_0 = 0xFFFE0200;
constexpr uint32_t PP_END = 0x0000FFFF;

// Register types of parameter tokens.
constexpr uint32_t PP_TEMP = 0;
constexpr uint32_t PP_INPUT = 1;
constexpr uint32_t PP_CONST = 2;
constexpr uint32_t PP_TEXCOORD = 3; // t# of a pixel program
constexpr uint32_t PP_RASTOUT = 4;  // oPos of a vertex program
constexpr uint32_t PP_TEXOUT = 6;   // oT# of a vertex program
constexpr uint32_t PP_COLOROUT = 8;
constexpr uint32_t PP_SAMPLER = 10;

// Opcodes.
constexpr uint32_t PP_MOV = 1, PP_ADD = 2, PP_MAD = 4, PP_MUL = 5, PP_RSQ = 7, PP_DP3 = 8,
                   PP_MIN = 10, PP_SGE = 13, PP_LRP = 18, PP_FRC = 19, PP_DCL = 31, PP_SINCOS = 37,
                   PP_TEXLD = 66, PP_DEF = 81;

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
    std::vector<uint8_t> Finish();       // appends the end token; little-endian bytes

private:
    std::vector<uint32_t> m_tokens;
};

// True when the stream is a version token, whole instructions each made of parameter tokens
// (definitions excepted) and one end token as its last token; otherwise why it is not.
bool PpTokensWellFormed(const uint8_t* bytes, size_t size, std::string* why);
