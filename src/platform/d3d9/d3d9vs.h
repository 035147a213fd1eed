// Vertex shaders of version 1.1: the token stream checked into a program, the interpreter
// that runs it over vertices, and the text form the tests and benchmarks write.
//
// Tokens follow the published layout: a version token 0xFFFE0101, instructions (opcode in
// the low 16 bits), parameter tokens with bit 31 set, comments 0xFFFE with their length in
// bits 16-30, and the end token 0x0000FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

constexpr uint32_t D3D9_VS_TEMPS = 12;
constexpr uint32_t D3D9_VS_INPUTS = 16;
constexpr uint32_t D3D9_VS_MAX_SLOTS = 128;

struct D3d9VsOperand {
    uint8_t file = 0;
    uint16_t index = 0;
    uint8_t swizzle[4] = {0, 1, 2, 3}; // sources
    uint8_t mask = 0xF;                // destinations
    bool negate = false;
    bool relative = false; // c[a0.x + index]
};

struct D3d9VsInstruction {
    uint32_t opcode;
    D3d9VsOperand dst;
    D3d9VsOperand src[3];
};

struct D3d9VsDeclaration {
    uint32_t usage;
    uint32_t usageIndex;
    uint32_t input; // v register
};

struct D3d9VsConstant {
    uint32_t index;
    float value[4];
};

struct D3d9VertexShaderProgram {
    std::vector<D3d9VsInstruction> code;
    std::vector<D3d9VsDeclaration> declarations;
    std::vector<D3d9VsConstant> defined; // def: these beat the constants the device sets
    uint32_t texturesWritten = 0;        // bit i: oTi written
    uint32_t slots = 0;
};

// What one vertex leaves the shader with; unwritten outputs keep these values.
struct D3d9VsOutput {
    float position[4] = {0, 0, 0, 1};
    float color[2][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}};
    float tex[8][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
                       {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    float fog = 1;
};

// clang-format off

// Checks a token stream (at most `count` tokens) and builds its program; false with the
// reason (one line) when any rule is broken.
bool        D3d9VsParse(const uint32_t* tokens, size_t count, uint32_t maxConstants,
                        D3d9VertexShaderProgram* program, std::string* reason);
// Runs the program over `count` vertices of 16 input registers each. `constants` holds
// `constantCount` registers; reads outside them give 0.
void        D3d9RunVertexShader(const D3d9VertexShaderProgram& program, const float (*constants)[4],
                                uint32_t constantCount, const float (*inputs)[D3D9_VS_INPUTS][4],
                                D3d9VsOutput* outputs, size_t count);
// The same one vertex at a time, for comparison.
void        ID3d9RunVertexShaderPlain(const D3d9VertexShaderProgram& program, const float (*constants)[4],
                                      uint32_t constantCount, const float (*inputs)[D3D9_VS_INPUTS][4],
                                      D3d9VsOutput* outputs, size_t count);
// Text to tokens ("vs_1_1", dcl_*, def, instructions; ';' and "//" start comments); false
// with the line and reason when the text does not assemble.
bool        D3d9Assemble(const char* text, std::vector<uint32_t>* tokens, std::string* error);
// Tokens to the text D3d9Assemble reads; "" when the stream is not sound.
std::string D3d9Disassemble(const uint32_t* tokens, size_t count);
// clang-format on

// The instruction table, shared by the checks and the text form.
struct D3d9VsOpInfo {
    uint32_t opcode;
    const char* name;
    uint32_t sources;
    uint32_t slots;
};
const D3d9VsOpInfo* ID3d9VsOp(uint32_t opcode); // null outside vs 1.1
const D3d9VsOpInfo* ID3d9VsOpNamed(const char* name, size_t length);
const char* ID3d9VsUsageName(uint32_t usage); // null for usages the device does not read
