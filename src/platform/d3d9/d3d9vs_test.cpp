/*
 * Drives shaders written as text through the whole chain and checks what comes out: D3d9Assemble
 * turns the text into tokens, D3d9VsParse turns those into a program or refuses them with a
 * reason, and D3d9RunVertexShader runs the program over input registers. The helpers wrap those
 * steps, so a test can supply only a text and a few vertex inputs. Expected values come from
 * scalar formulas, constants whose value is their own index, or ID3d9RunVertexShaderPlain, whose
 * output must match bit for bit. Other tests edit the token stream directly, for faults the text
 * form is not used to express, or send tokens through D3d9Disassemble and back.
 */
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/d3d9/d3d9vs.h"

#include <gtest/gtest.h>

namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
// compile in a function that returns one. After a failure the test therefore goes on with whatever
// tokens there are.
std::vector<uint32_t> Assemble(const char* text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3d9Assemble(text, &tokens, &error)) << error << "\n" << text;
    return tokens;
}

// With the default of 256 constants the last register is c255. m4x4 takes four registers in a row,
// so c252 is its highest start (c252 to c255), while c253 would need c256 and is refused.
bool Parse(const std::vector<uint32_t>& tokens, D3d9VertexShaderProgram* program,
           std::string* reason, uint32_t maxConstants = 256) {
    return D3d9VsParse(tokens.data(), tokens.size(), maxConstants, program, reason);
}

// Runs a shader over one vertex with inputs v0..v2 and returns the output.
D3d9VsOutput RunShader(const char* text, const float v[3][4], const float (*c)[4] = nullptr,
                       uint32_t constants = 0) {
    // An unsound shader is reported but still run, since this helper has to return an output.
    // Tests that need to stop at that point call Parse under ASSERT_TRUE themselves.
    D3d9VertexShaderProgram program;
    std::string reason;
    std::vector<uint32_t> tokens = Assemble(text);
    EXPECT_TRUE(Parse(tokens, &program, &reason)) << reason << "\n" << text;
    // Clearing all 16 registers makes v3 to v15 read as 0, so no result depends on stack contents.
    float inputs[1][D3D9_VS_INPUTS][4] = {};
    // v is a pointer here, so sizeof v would be the size of a pointer. sizeof v[0] is one register
    // of 16 bytes, and three of them make 48.
    memcpy(inputs[0], v, 3 * sizeof v[0]);
    D3d9VsOutput out;
    // With the default arguments c is null and the count is 0. Every constant register is then
    // outside the range and reads as 0, unless the shader defines it with def.
    D3d9RunVertexShader(program, c, constants, inputs, &out, 1);
    return out;
}

} // namespace

// Each text breaks one rule or sits just inside its limit, and an accepted neighbour often stands
// beside the refused one: c1 read twice passes where c0 with c1 does not.
TEST(D3d9Vs, ValidatorRefusesWithItsReason) {
    struct Case {
        const char* text;
        const char* reason; // "" when the shader is sound
    } cases[] = {
        {"vs_1_1\ndcl_position v0\nmov oPos, v0", ""},
        {"vs_1_1\nmov r0, v0", "oPos never written"},
        {"vs_1_1\nmov oPos, r12", "temporary r12"},
        {"vs_1_1\nmov oPos, v16", "input v16"},
        {"vs_1_1\nmov oPos, c256", "constant c256 beyond the file"},
        {"vs_1_1\nm4x4 oPos, v0, c253", "constant c253 beyond the file"},
        {"vs_1_1\nm4x4 oPos, v0, c252", ""},
        {"vs_1_1\nadd oPos, c0, c1", "two different constants"},
        {"vs_1_1\nmul oPos, c1, c1", ""},
        {"vs_1_1\nadd oPos, v0, v1", "two different inputs"},
        {"vs_1_1\nmov oPos, v0\nmov r0, oD0", "output register read"},
        {"vs_1_1\nmov oPos, v0\nmov r0, a0", "address register read directly"},
        {"vs_1_1\nmov oPos, v0\nadd a0.x, v0, v0", "only mov a0.x"},
        {"vs_1_1\nmov oPos, v0\nmov a0.xy, v0", "only mov a0.x"},
        {"vs_1_1\nmov oPos, v0\nmov oT8, v0", "texture output oT8"},
        {"vs_1_1\nmov oPos, v0\nmov oD2, v0", "colour output oD2"},
        {"vs_1_1\nmov oPos, v0\nmov oFog.y, v0", ""},
        {"vs_1_1\nmov oPos, c[a0.x + 200]", ""}, // relative reads are checked when run
        {"vs_1_1\ndcl_position v0\ndcl_normal v0\nmov oPos, v0", "input declared twice"},
        {"vs_1_1\ndcl_psize v0\nmov oPos, v0", "unknown usage"},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> tokens;
        std::string error, reason;
        // A rule may be enforced while assembling or while parsing. Either stage may refuse the
        // text, and its message must then contain the expected reason, so a check can move between
        // the two without changing the table.
        if (!D3d9Assemble(c.text, &tokens, &error)) {
            EXPECT_NE(strstr(error.c_str(), c.reason), nullptr) << c.text << ": " << error;
            continue;
        }
        D3d9VertexShaderProgram program;
        bool ok = Parse(tokens, &program, &reason);
        // An empty reason marks a shader that must pass, so acceptance has to equal *c.reason ==
        // 0. This catches a sound shader refused as well as a broken one let through.
        EXPECT_EQ(ok, *c.reason == 0) << c.text << ": " << reason;
        if (!ok) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << ": " << reason;
        }
    }
}

TEST(D3d9Vs, ValidatorChecksTheTokenStream) {
    // Five tokens: [0] version, [1] mov, [2] destination, [3] source, [4] end. The edits below
    // rely on these positions, and erasing end() - 2 removes the source, leaving the end token
    // where a parameter is due.
    std::vector<uint32_t> sound = Assemble("vs_1_1\nmov oPos, v0");
    struct Case {
        const char* what;
        // Changes a copy of the sound stream in place. The comment cases insert at index 1, after
        // the version token, which has to stay first. In 0x7FFFFFFE the length field is 0x7FFF, or
        // 32767 tokens, far more than follow.
        std::function<void(std::vector<uint32_t>*)> edit;
        const char* reason;
    } cases[] = {
        {"pixel shader version", [](auto* t) { (*t)[0] = 0xFFFF0101; }, "not a version 1.1"},
        {"vs 2.0", [](auto* t) { (*t)[0] = 0xFFFE0200; }, "not a version 1.1"},
        {"no end", [](auto* t) { t->pop_back(); }, "no end token"},
        {"cut source", [](auto* t) { t->erase(t->end() - 2); }, "missing source"},
        {"unknown opcode",
         [](auto* t) {
             (*t)[1] = 18; /* lrp */
         },
         "opcode 18"},
        {"saturate", [](auto* t) { (*t)[2] |= 1u << 20; }, "result modifier"},
        {"absolute value", [](auto* t) { (*t)[3] |= 0xB << 24; }, "source modifier"},
        {"long comment", [](auto* t) { t->insert(t->begin() + 1, 0x7FFFFFFE); }, "comment runs"},
        {"comment",
         [](auto* t) {
             // The length in bits 16-30 is 1, so the parser has to step over exactly one token,
             // 0x12345678, and find mov after it. Reading that token as an instruction would make
             // the stream fail.
             t->insert(t->begin() + 1, {0x0001FFFE, 0x12345678});
         },
         ""},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one edit from reaching the next.
        std::vector<uint32_t> tokens = sound;
        c.edit(&tokens);
        D3d9VertexShaderProgram program;
        std::string reason;
        bool ok = Parse(tokens, &program, &reason);
        EXPECT_EQ(ok, *c.reason == 0) << c.what << ": " << reason;
        if (!ok) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        }
    }
    // Slots: 32 m4x4 fill 128; one more instruction is too many. exp counts 10.
    std::string text = "vs_1_1\n";
    // m4x4 counts four slots, so 32 of them reach D3D9_VS_MAX_SLOTS exactly. This shows that the
    // limit itself is allowed and that nop is not free.
    for (int i = 0; i < 32; ++i)
        text += "m4x4 oPos, v0, c0\n";
    D3d9VertexShaderProgram program;
    std::string reason;
    EXPECT_TRUE(Parse(Assemble(text.c_str()), &program, &reason)) << reason;
    EXPECT_EQ(program.slots, 128u);
    EXPECT_FALSE(Parse(Assemble((text + "nop\n").c_str()), &program, &reason));
    std::string exps = "vs_1_1\nmov oPos, v0\n";
    for (int i = 0; i < 12; ++i)
        exps += "exp r0, v0.x\n";
    EXPECT_TRUE(Parse(Assemble(exps.c_str()), &program, &reason)) << reason;
    // One slot for mov and 12 x 10 for exp give 121. The program object has been through earlier
    // parses, one of which ended at 128, so this also shows that the count starts afresh.
    EXPECT_EQ(program.slots, 121u);
    // Only 7 slots are left, so log must be refused for costing more than that, although it is
    // just one more instruction.
    EXPECT_FALSE(Parse(Assemble((exps + "log r0, v0.x\n").c_str()), &program, &reason));
}

// Each instruction runs on two sets of inputs and is compared with plain scalar code that takes
// the same three registers as a, b and c.
TEST(D3d9Vs, InstructionsAgainstAScalarReference) {
    using Ref = std::function<void(const float* a, const float* b, const float* c, float* out)>;
    // For instructions that treat the components separately: out[i] depends only on component i of
    // the sources. f is captured by value because the returned function outlives this call.
    auto each = [](std::function<float(float, float, float)> f) -> Ref {
        return [f](const float* a, const float* b, const float* c, float* out) {
            for (int i = 0; i < 4; ++i)
                out[i] = f(a[i], b[i], c[i]);
        };
    };
    // For instructions that compute one number and copy it to all four components, such as dp3 or
    // rcp.
    auto all = [](std::function<float(const float*, const float*)> f) -> Ref {
        return [f](const float* a, const float* b, const float*, float* out) {
            for (int i = 0; i < 4; ++i)
                out[i] = f(a, b);
        };
    };
    // The operand text matters as much as the opcode. sub with -r1 must come out as a + b, which
    // tests negation, and rcp of r0 without a swizzle is expected to use the w component, a[3].
    struct Case {
        const char* op;
        Ref ref;
    } cases[] = {
        {"mov r3, r0", each([](float a, float, float) { return a; })},
        {"add r3, r0, r1", each([](float a, float b, float) { return a + b; })},
        {"sub r3, r0, -r1", each([](float a, float b, float) { return a + b; })},
        {"mad r3, r0, r1, r2", each([](float a, float b, float c) { return a * b + c; })},
        {"mul r3, r0, r1", each([](float a, float b, float) { return a * b; })},
        {"min r3, r0, r1", each([](float a, float b, float) { return std::min(a, b); })},
        {"max r3, r0, r1", each([](float a, float b, float) { return std::max(a, b); })},
        {"slt r3, r0, r1", each([](float a, float b, float) { return a < b ? 1.f : 0.f; })},
        {"sge r3, r0, r1", each([](float a, float b, float) { return a >= b ? 1.f : 0.f; })},
        {"frc r3, r0", each([](float a, float, float) { return a - std::floor(a); })},
        {"rcp r3, r0.y", all([](const float* a, const float*) { return 1 / a[1]; })},
        {"rcp r3, r0", all([](const float* a, const float*) { return 1 / a[3]; })},
        {"rsq r3, r0.x",
         all([](const float* a, const float*) { return 1 / std::sqrt(std::fabs(a[0])); })},
        {"exp r3, r0.z", all([](const float* a, const float*) { return std::exp2(a[2]); })},
        {"log r3, r0.x",
         all([](const float* a, const float*) { return std::log2(std::fabs(a[0])); })},
        {"dp3 r3, r0, r1", all([](const float* a, const float* b) {
             return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
         })},
        {"dp4 r3, r0, r1", all([](const float* a, const float* b) {
             return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
         })},
        {"mov r3, r0.wzyx",
         [](const float* a, const float*, const float*, float* o) {
             // The swizzle wzyx reverses the register: x receives w, y receives z, and so on.
             for (int i = 0; i < 4; ++i)
                 o[i] = a[3 - i];
         }},
        {"mov r3.xz, r0", [](const float* a, const float*, const float*,
                             float* o) { o[0] = a[0], o[1] = 0, o[2] = a[2], o[3] = 0; }},
        {"dst r3, r0, r1",
         [](const float* a, const float* b, const float*, float* o) {
             o[0] = 1, o[1] = a[1] * b[1], o[2] = a[2], o[3] = b[3];
         }},
        {"lit r3, r1",
         [](const float*, const float* b, const float*, float* o) {
             o[0] = 1, o[1] = std::max(b[0], 0.f);
             // The power is taken only when both x and y are positive. For the first inputs r1 is
             // (0.5, 3, -1, 2), so z is 3 to the power 2 = 9 and the whole result is (1, 0.5, 9,
             // 1). The exponent is held within -128 to 128.
             o[2] = b[0] > 0 && b[1] > 0 ? std::pow(b[1], std::clamp(b[3], -128.f, 128.f)) : 0;
             o[3] = 1;
         }},
        {"expp r3, r0.z",
         [](const float* a, const float*, const float*, float* o) {
             // Splits the power into whole and fractional parts. For 5.5, x is 2^5 = 32, y is 0.5
             // and z is the full 2^5.5, about 45.25.
             o[0] = std::exp2(std::floor(a[2])), o[1] = a[2] - std::floor(a[2]);
             o[2] = std::exp2(a[2]), o[3] = 1;
         }},
        {"logp r3, r0.x",
         [](const float* a, const float*, const float*, float* o) {
             float x = std::fabs(a[0]);
             // o[0] has to be set first, because o[1] divides by the power of two it names. For
             // -3.7, x is 3.7, the whole exponent is 1, the mantissa 3.7 / 2 = 1.85 and the full
             // logarithm about 1.89.
             o[0] = std::floor(std::log2(x)), o[1] = x / std::exp2(o[0]), o[2] = std::log2(x);
             o[3] = 1;
         }},
    };
    // The second set starts with a negative fraction so that frc shows its floor: -3.7 - (-4) is
    // 0.3, not -0.7. It also exercises the absolute value in rsq and log.
    const float inputs[][3][4] = {
        {{1.5f, -2.25f, 0.75f, 4}, {0.5f, 3, -1, 2}, {10, 20, 30, 40}},
        {{-3.7f, 0.1f, 5.5f, -0.5f}, {2, 0.5f, 0.25f, 7}, {-1, -2, -3, -4}},
    };
    for (const Case& c : cases)
        for (const auto& v : inputs) {
            // The inputs go to temporaries first, because one instruction may not read two
            // different inputs. r3 is cleared from c0 so that the components a mask leaves out, as
            // in r3.xz, have the known value 0. oPos is written because the validator requires it.
            std::string text = std::string("vs_1_1\nmov oPos, v0\nmov r0, v0\nmov r1, v1\n"
                                           "mov r2, v2\nmov r3, c0\n") +
                               c.op + "\nmov oT0, r3\n";
            const float zero[1][4] = {{0, 0, 0, 0}};
            D3d9VsOutput out = RunShader(text.c_str(), v, zero, 1);
            float expect[4];
            c.ref(v[0], v[1], v[2], expect);
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(out.tex[0][i], expect[i]) << c.op << " component " << i;
        }
}

// Division by zero and the logarithm of zero must give infinities rather than a clamped number,
// and outputs the shader leaves alone must hold the defaults of D3d9VsOutput.
TEST(D3d9Vs, EdgeValuesAndDefaults) {
    const float v[3][4] = {{0, -4, 0, 0}, {}, {}};
    D3d9VsOutput out =
        RunShader("vs_1_1\nmov oPos, v0\nrcp oT0, v0.x\nrsq oT1, v0.y\nrsq oT2, v0.x\n"
                  "log oT3, v0.x",
                  v);
    EXPECT_EQ(out.tex[0][0], INFINITY) << "rcp of 0";
    EXPECT_FLOAT_EQ(out.tex[1][0], 0.5f) << "rsq takes the absolute value";
    EXPECT_EQ(out.tex[2][0], INFINITY) << "rsq of 0";
    EXPECT_EQ(out.tex[3][0], -INFINITY) << "log of 0";
    // Unwritten outputs.
    EXPECT_FLOAT_EQ(out.color[0][0], 1);
    EXPECT_FLOAT_EQ(out.color[0][3], 1);
    EXPECT_FLOAT_EQ(out.color[1][3], 0);
    EXPECT_FLOAT_EQ(out.tex[5][3], 1);
    EXPECT_FLOAT_EQ(out.tex[5][0], 0);
    EXPECT_FLOAT_EQ(out.fog, 1);
    // oFog keeps the first component its mask names.
    const float f[3][4] = {{0.25f, 0.5f, 0.75f, 1}, {}, {}};
    // Mask y takes the second component of the swizzled source, and v0.z repeats 0.75 in all four.
    // In the next check the full mask takes the first component, which yxzw fills from y: 0.5.
    EXPECT_FLOAT_EQ(RunShader("vs_1_1\nmov oPos, v0\nmov oFog.y, v0.z", f).fog, 0.75f);
    EXPECT_FLOAT_EQ(RunShader("vs_1_1\nmov oPos, v0\nmov oFog, v0.yxzw", f).fog, 0.5f);
    // def beats a constant the device set.
    const float constants[2][4] = {{9, 9, 9, 9}, {7, 7, 7, 7}};
    // Both registers are set by the device too, c0 to 9 and c1 to 7. Only c1 has a def, so oT0
    // must show its 2 while oT1 still shows the device's 9.
    D3d9VsOutput d = RunShader("vs_1_1\ndef c1, 1, 2, 3, 4\nmov oPos, v0\nmov oT0, c1\nmov oT1, c0",
                               f, constants, 2);
    EXPECT_FLOAT_EQ(d.tex[0][1], 2);
    EXPECT_FLOAT_EQ(d.tex[1][1], 9);
}

// The values tell floor from its neighbours: 2.9 would round to 3, and -0.5 would truncate to 0
// instead of going down to -1.
TEST(D3d9Vs, AddressRegisterFloors) {
    struct Case {
        float value;
        int expect;
    } cases[] = {{2.9f, 2}, {-0.5f, -1}, {0.0f, 0}, {3.0f, 3}};
    float constants[256][4];
    // Each register holds its own index, so the output names the register that was read. An input
    // of -0.5 gives a0.x = -1 and reads c[-1 + 2], which is 1.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            constants[i][k] = static_cast<float>(i);
    const char* text = "vs_1_1\nmov oPos, v0\nmov a0.x, v0.x\nmov oT0, c[a0.x + 2]";
    for (const Case& c : cases) {
        const float v[3][4] = {{c.value, 0, 0, 1}, {}, {}};
        EXPECT_FLOAT_EQ(RunShader(text, v, constants, 256).tex[0][0],
                        static_cast<float>(c.expect + 2))
            << "mov a0.x of " << c.value;
    }
    // Bone addresses: a colour byte b reads as b / 255; times 768 it is 3b plus a fraction
    // under 1, so only floor gives 3b (b = 43 rounds to 130, b = 66 is 198.78).
    const char* bones = "vs_1_1\ndef c0, 768, 0, 0, 0\nmov oPos, v0\nmul r0.x, v1.z, c0.x\n"
                        "mov a0.x, r0.x\nmov oT0, c[a0.x]";
    // 768 / 255 is about 3.0118, so the surplus over 3b grows with b: at 84 the product is about
    // 252.99 and still floors to 252. At 85 it reaches a whole 256, which makes 85 the first index
    // past the end.
    for (int b = 0; b <= 85; ++b) {
        const float v[3][4] = {{0, 0, 0, 1}, {0, 0, static_cast<float>(b) / 255.0f, 0}, {}};
        // c0 holds the def; 85/255 x 768 is 256 exactly, past the 256 registers: 0.
        float expect = b == 0 ? 768.0f : b < 85 ? static_cast<float>(3 * b) : 0.0f;
        EXPECT_FLOAT_EQ(RunShader(bones, v, constants, 256).tex[0][0], expect) << "bone " << b;
    }
    // Relative reads outside the file give 0.
    const float far[3][4] = {{300, 0, 0, 1}, {}, {}};
    // 300 + 2 asks for c302, and the next check -5 + 2 for c-3, so both ends of the range are
    // covered. The bound applies to the sum, not to a0.x alone.
    EXPECT_FLOAT_EQ(RunShader(text, far, constants, 256).tex[0][1], 0.0f);
    const float below[3][4] = {{-5, 0, 0, 1}, {}, {}};
    EXPECT_FLOAT_EQ(RunShader(text, below, constants, 256).tex[0][1], 0.0f);
}

// Text goes to tokens, back to text and to tokens again. The two token streams are compared rather
// than the texts, because the disassembler may spell the same operand differently.
TEST(D3d9Vs, AssemblerRoundTrips) {
    const char* texts[] = {
        "vs_1_1\ndcl_position v0\ndcl_texcoord1 v3\ndef c4, 0.5, -1, 768, 1e-07\n"
        "m4x4 oPos, v0, c0\nmad r0.xyz, -v3.yzwx, c[a0.x + 53], r1\nmov a0.x, r0.x\n"
        "mov oD1.w, c[a0.x].y\nmov oFog, r0.z\nexpp r2, r0.w\nnop\n",
        "vs_1_1\ndcl_blendindices v1\ndcl_color v2\nmov oPos, v2.xy\nm3x2 oT7.xy, v1, c250\n",
    };
    for (const char* text : texts) {
        std::vector<uint32_t> tokens = Assemble(text);
        std::string back = D3d9Disassemble(tokens.data(), tokens.size());
        ASSERT_FALSE(back.empty()) << text;
        std::vector<uint32_t> again = Assemble(back.c_str());
        // Equality covers the float bits of def values as well, so a number such as 1e-07 has to
        // be printed with enough digits to read back as the same float.
        EXPECT_EQ(again, tokens) << back;
    }
    // Pins the short spelling: a repeated swizzle xxxx is printed as .x, and a relative operand
    // with offset 0 is printed without "+ 0".
    std::vector<uint32_t> tokens = Assemble("vs_1_1\nmov oPos, v0.xxxx\nmov r0, c[a0.x]");
    EXPECT_EQ(D3d9Disassemble(tokens.data(), tokens.size()),
              "vs_1_1\nmov oPos, v0.x\nmov r0, c[a0.x]\n");
    std::string error;
    // Without the comma no source can be read. The message counts lines from 1, with vs_1_1 as the
    // first, and also numbers the source.
    EXPECT_FALSE(D3d9Assemble("vs_1_1\nmov oPos v0", &tokens, &error));
    EXPECT_EQ(error, "line 2: bad source 1");
    EXPECT_FALSE(D3d9Assemble("vs_1_1\nfoo r0, r1", &tokens, &error));
    // A count of 1 cannot hold both a version token and an end token, so the answer is the empty
    // string.
    EXPECT_EQ(D3d9Disassemble(tokens.data(), 1), "");
}

TEST(D3d9Vs, BatchesMatchOneVertexAtATimeBitForBit) {
    // Draws run many vertices through the shader together; each must leave it with the bits
    // the one-vertex interpreter gives. Counts cover one vertex, a part batch and several
    // batches; the inputs include zeros, signed zeros and values that select bones in and
    // out of the constant file.
    const char* shaders[] = {
        "vs_1_1\nm4x4 oPos, v0, c0\nm3x3 r0.xyz, v3, c4\ndp3 r1.x, r0, -c7\n"
        "max r1.x, r1.x, c9.w\nmov r4, c9\nmad r2, c8, r1.x, r4\nmul oD0, r2, c11\nmov oT0.xy, v7\n"
        "dp4 r3.z, v0, c2\nsub r3.z, c10.x, r3.z\nmul oFog, r3.z, c10.y\n",
        "vs_1_1\nadd r6, r6, v0\nmov oT4, r6\nmov oPos, v0\nmov r5, v1\nadd r0, v0.wzyx, -r5\nsub "
        "r0.yw, r0.x, r0\n"
        "min oT0, r0, r5.y\nmax oT1, -r0, r5\nslt oT2, v0, r5\nsge oT3.xzw, v0, r5\nmov r1, r0\n"
        "add r1.xy, r1.yxzw, r1\nmov oD1, r1\nmul oD0.zw, r1, c3.yyxx\nmov oFog.yz, r0\n",
        "vs_1_1\nmov oPos, v0\nrcp oT0, v0.x\nrsq oT1, v0.y\nexp oT2, v1.z\nlog oT3.xy, v0.w\n"
        "expp oT4, v1.x\nlogp oT5, v0.z\nlit oT6, v1\nmov r5, v1\ndst oT7, v0, r5\nfrc oD0, "
        "v1\nnop\n",
        "vs_1_1\ndef c5, 768, 0.5, -2, 0\nmul r0.x, v1.z, c5.x\nmov a0.x, r0.x\n"
        "m4x3 oPos.xyz, v0, c[a0.x + 1]\nm3x4 oT0, v0, -c[a0.x]\nm3x2 oT1, v1, c[a0.x + 2]\n"
        "mov oD0, -c[a0.x + 250].wzyx\nm4x4 oT2, v0, r0\nmov r1, v0\nm3x3 oT3.xyw, v1, r1\n"
        "mov oD1, c255\nmov oFog.w, c[a0.x].z\n",
    };
    constexpr size_t VERTICES = 70;
    float constants[256][4];
    // A fixed seed gives the same constants and inputs on every run, so a mismatch can be
    // reproduced. The unsigned arithmetic wraps at 32 bits, which is well defined.
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 and subtracting 1
    // spreads them over -1 up to, but not including, 1.
    for (auto& reg : constants)
        for (float& f : reg)
            f = static_cast<float>(next() >> 8) / 8388608.0f - 1.0f;
    std::vector<float> in(VERTICES * D3D9_VS_INPUTS * 4);
    for (size_t i = 0; i < in.size(); ++i) {
        // One draw decides both the kind and the value: multiples of 11 become 0, other multiples
        // of 13 become -0, and the rest fall in the range -2 to just under 2.
        const uint32_t r = next();
        in[i] = r % 11 == 0   ? 0.0f
                : r % 13 == 0 ? -0.0f
                              : static_cast<float>(r >> 8) / 4194304.0f - 2.0f;
    }
    // Views the flat array as vertices of 16 registers with 4 floats each, so inputs[1] starts at
    // in[64]. The vector must not be resized while this pointer is in use.
    auto inputs = reinterpret_cast<const float(*)[D3D9_VS_INPUTS][4]>(in.data());
    for (const char* text : shaders) {
        D3d9VertexShaderProgram program;
        std::string reason;
        ASSERT_TRUE(Parse(Assemble(text), &program, &reason)) << reason << "\n" << text;
        // Each count runs with all 256 constants and with only c0 to c6, so direct and relative
        // reads beyond the count must give 0 in both interpreters.
        for (size_t count : {size_t{1}, size_t{31}, VERTICES})
            for (uint32_t constantCount : {256u, 7u}) {
                std::vector<D3d9VsOutput> batched(count), plain(count);
                D3d9RunVertexShader(program, constants, constantCount, inputs, batched.data(),
                                    count);
                ID3d9RunVertexShaderPlain(program, constants, constantCount, inputs, plain.data(),
                                          count);
                // memcmp tells 0 from -0 and accepts NaNs with equal bits, neither of which ==
                // does. It is valid here because D3d9VsOutput consists of floats only, with no
                // padding between them.
                for (size_t n = 0; n < count; ++n)
                    ASSERT_EQ(memcmp(&batched[n], &plain[n], sizeof plain[n]), 0)
                        << "vertex " << n << " of " << count << " with " << constantCount
                        << " constants\n"
                        << text;
            }
    }
}

TEST(D3d9Vs, ARunLeavesNothingForTheNextOne) {
    // Draws on one thread share the interpreter's storage. The first program writes every
    // output, temporaries and a def constant; the second, run on a single vertex, reads a
    // temporary it never writes, the constant the first defined, and writes one texture set:
    // it must see zeros, the device's constant and the other outputs at their defaults.
    D3d9VertexShaderProgram first, second;
    std::string reason;
    // With inputs of 2 and c5 defined as 9, r3 ends as 9 and r7 as 11. Any of these values
    // appearing in the second program's output would be a leftover.
    ASSERT_TRUE(Parse(Assemble("vs_1_1\ndef c5, 9, 9, 9, 9\nmov r3, c5\nadd r7, r3, v0\n"
                               "mov oPos, r7\nmov oD0, r3\nmov oD1, r7\nmov oT0, r3\nmov oT1, r7\n"
                               "mov oT2, r3\nmov oT3, r3\nmov oT4, r3\nmov oT5, r3\nmov oT6, r3\n"
                               "mov oT7, r7\nmov oFog, c5.x\nmov a0.x, c5.x\n"),
                      &first, &reason))
        << reason;
    ASSERT_TRUE(
        Parse(Assemble("vs_1_1\nmov oPos, v0\nadd oT2, r3, c5\nmov oT1, r7\n"), &second, &reason))
        << reason;
    float constants[8][4] = {};
    // The device's own c5 differs from the first program's def of 9, so the second run shows which
    // of the two it read.
    constants[5][0] = 0.25f;
    constants[5][3] = -1.0f;
    std::vector<float> in(70 * D3D9_VS_INPUTS * 4, 2.0f);
    auto inputs = reinterpret_cast<const float(*)[D3D9_VS_INPUTS][4]>(in.data());
    std::vector<D3d9VsOutput> out(70);
    // Running 70 vertices fills the shared storage well beyond the single vertex that follows.
    D3d9RunVertexShader(first, constants, 8, inputs, out.data(), out.size());
    ASSERT_EQ(out[69].tex[7][0], 11.0f); // the first program did run

    D3d9VsOutput after, plain;
    // A count of 6 makes c5 the last register in range, so it must still be read from the device's
    // array.
    D3d9RunVertexShader(second, constants, 6, inputs, &after, 1);
    ID3d9RunVertexShaderPlain(second, constants, 6, inputs, &plain, 1);
    EXPECT_EQ(memcmp(&after, &plain, sizeof plain), 0);
    const D3d9VsOutput defaults;
    // r3 is never written by the second program and reads as 0, so the sum is c5 itself. A
    // leftover r3 would give 9.25 in x, and a leftover def would give 9.
    const float expected[4] = {0.25f, 0.0f, 0.0f, -1.0f};
    EXPECT_EQ(memcmp(after.tex[2], expected, sizeof expected), 0);
    const float zeros[4] = {};
    // The default of a texture output has w = 1, so four zeros show that oT1 was really written,
    // from an r7 that reads as 0 and not 11.
    EXPECT_EQ(memcmp(after.tex[1], zeros, sizeof zeros), 0);
    // The first program wrote 9 and 11 to the colours, 11 to oT7 and 9 to the fog. The second
    // writes none of them, so each must be back at its default.
    EXPECT_EQ(memcmp(after.color, defaults.color, sizeof defaults.color), 0);
    EXPECT_EQ(memcmp(after.tex[7], defaults.tex[7], sizeof defaults.tex[7]), 0);
    EXPECT_EQ(after.fog, defaults.fog);
}
