#include "pppasses.h"

#include "engine/postproc/postprocdata.h"
#include "omat.h"
#include "pptoken.h"

#include <string>

namespace {

// Registers of the vertex programs: c0 the source's inverse size (its first two components),
// c3 "DistortAFT"; the rest are definitions.
constexpr uint32_t VS_DIMS = 0, VS_DISTORT = 3;
constexpr float SQRT2 = 1.41421356f;
constexpr float PI = 3.14159265f;

struct Program {
    std::vector<uint8_t> tokens;
    std::vector<std::pair<std::string, uint32_t>> constants; // name, register
};

PpReg Out(uint32_t type, uint32_t index, const char* select = "") {
    return {type, index, select};
}
PpReg V(uint32_t index, const char* select = "") {
    return {PP_INPUT, index, select};
}
PpReg T(uint32_t index, const char* select = "") {
    return {PP_TEXCOORD, index, select};
}
PpReg S(uint32_t index) {
    return {PP_SAMPLER, index};
}

// Clip position (2 x - 1, 1 - 2 y, 0, 1) of the unit-square position in r, and the texture
// coordinates t0 = p + k0 texels and t1 = p + k1 texels of the source at c0, p the undisplaced
// vertex.
void VertexTail(PpTokenWriter* w, const PpReg& position) {
    w->Op(PP_MAD, Out(PP_RASTOUT, 0, "xy"), {position, PpC(1, "xy"), PpC(1, "zw")});
    w->Op(PP_MOV, Out(PP_RASTOUT, 0, "zw"), {PpC(2, "zw")});
    w->Op(PP_MAD, Out(PP_TEXOUT, 0, "xy"), {PpC(VS_DIMS, "xy"), PpC(2, "x"), V(0, "xy")});
    w->Op(PP_MAD, Out(PP_TEXOUT, 1, "xy"), {PpC(VS_DIMS, "xy"), PpC(2, "y"), V(0, "xy")});
}

Program QuadVertex(const char* dimsName, float k0, float k1) {
    PpTokenWriter w(PP_VERTEX_2_0);
    w.Def(1, 2, -2, -1, 1);
    w.Def(2, k0, k1, 0, 1);
    w.DclPosition(0);
    VertexTail(&w, V(0, "xy"));
    return {w.Finish(), {{dimsName, VS_DIMS}}};
}

// The grid vertex displaced by the three waves of "DistortAFT" = (A, F, P, 0), faded out
// towards the edges; its texture coordinates stay.
Program DistortVertex() {
    PpTokenWriter w(PP_VERTEX_2_0);
    w.Def(1, 2, -2, -1, 1);
    w.Def(2, 0.5f, 0.125f, 0, 1);
    w.Def(4, 0.5f, SQRT2, 1.0f / 3, 10);
    w.Def(5, 1 / (2 * PI), 0.5f, 2 * PI, -PI);
    // The series constants of the version 2 sine and cosine.
    w.Def(6, -1.5500992e-006f, -2.1701389e-005f, 0.0026041667f, 0.00026041668f);
    w.Def(7, -0.020833334f, -0.125f, 1, 0.5f);
    w.Def(8, 0.001f, 1e-8f, 0, 1);
    w.DclPosition(0);
    w.Op(PP_ADD, PpR(0, "xy"), {V(0, "xy"), PpNeg(PpC(4, "x"))}); // (u, v)
    w.Op(PP_MUL, PpR(1, "x"), {PpR(0, "x"), PpR(0, "x")});
    w.Op(PP_MAD, PpR(1, "x"), {PpR(0, "y"), PpR(0, "y"), PpR(1, "x")});
    w.Op(PP_ADD, PpR(1, "x"), {PpR(1, "x"), PpC(8, "y")}); // no division by 0 at the centre
    w.Op(PP_RSQ, PpR(1, "y"), {PpR(1, "x")});
    w.Op(PP_MUL, PpR(1, "z"), {PpR(1, "x"), PpR(1, "y")}); // rho
    w.Op(PP_ADD, PpR(2, "x"), {PpR(0, "x"), PpR(0, "y")});
    w.Op(PP_ADD, PpR(2, "y"), {PpR(0, "y"), PpNeg(PpR(0, "x"))});
    w.Op(PP_MUL, PpR(2, "xy"), {PpR(2, "xy"), PpC(4, "y")});
    w.Op(PP_MOV, PpR(2, "z"), {PpR(1, "z")});
    w.Op(PP_MAD, PpR(2, "xyz"), {PpR(2, "xyz"), PpC(VS_DISTORT, "y"), PpC(VS_DISTORT, "z")});
    // Angles into -pi..pi for the series.
    w.Op(PP_MAD, PpR(3, "xyz"), {PpR(2, "xyz"), PpC(5, "x"), PpC(5, "y")});
    w.Op(PP_FRC, PpR(3, "xyz"), {PpR(3, "xyz")});
    w.Op(PP_MAD, PpR(3, "xyz"), {PpR(3, "xyz"), PpC(5, "z"), PpC(5, "w")});
    w.Op(PP_SINCOS, PpR(4, "y"), {PpR(3, "x"), PpC(6), PpC(7)}); // diagonal wave
    w.Op(PP_SINCOS, PpR(5, "y"), {PpR(3, "y"), PpC(6), PpC(7)}); // other diagonal
    w.Op(PP_SINCOS, PpR(6, "y"), {PpR(3, "z"), PpC(6), PpC(7)}); // radial wave
    w.Op(PP_MUL, PpR(4, "y"), {PpR(4, "y"), PpC(VS_DISTORT, "x")});
    w.Op(PP_MUL, PpR(5, "y"), {PpR(5, "y"), PpC(VS_DISTORT, "x")});
    w.Op(PP_MUL, PpR(6, "y"), {PpR(6, "y"), PpC(VS_DISTORT, "x")});
    w.Op(PP_MUL, PpR(7, "xy"), {PpR(0, "xy"), PpR(1, "y")});
    w.Op(PP_MUL, PpR(7, "xy"), {PpR(7, "xy"), PpR(6, "y")});
    w.Op(PP_ADD, PpR(8, "x"), {PpR(4, "y"), PpNeg(PpR(5, "y"))});
    w.Op(PP_ADD, PpR(8, "y"), {PpR(4, "y"), PpR(5, "y")});
    w.Op(PP_MAD, PpR(7, "xy"), {PpR(8, "xy"), PpC(4, "y"), PpR(7, "xy")});
    // Edge fade, 0 below 0.001.
    w.Op(PP_ADD, PpR(9, "xy"), {PpC(8, "w"), PpNeg(V(0, "xy"))});
    w.Op(PP_MIN, PpR(9, "xy"), {PpR(9, "xy"), V(0, "xy")});
    w.Op(PP_MUL, PpR(9, "xy"), {PpR(9, "xy"), PpC(4, "w")});
    w.Op(PP_MIN, PpR(9, "xy"), {PpR(9, "xy"), PpC(8, "w")});
    w.Op(PP_MUL, PpR(9, "x"), {PpR(9, "x"), PpR(9, "y")});
    w.Op(PP_SGE, PpR(9, "y"), {PpR(9, "x"), PpC(8, "x")});
    w.Op(PP_MUL, PpR(9, "x"), {PpR(9, "x"), PpR(9, "y")});
    w.Op(PP_MUL, PpR(7, "xy"), {PpR(7, "xy"), PpR(9, "x")});
    w.Op(PP_MAD, PpR(10, "xy"), {PpR(7, "xy"), PpC(4, "z"), V(0, "xy")});
    VertexTail(&w, PpR(10, "xy"));
    return {w.Finish(), {{"ScreenDimsInv", VS_DIMS}, {"DistortAFT", VS_DISTORT}}};
}

PpTokenWriter Pixel(uint32_t sources) {
    PpTokenWriter w(PP_PIXEL_2_0);
    for (uint32_t i = 0; i < sources; ++i)
        w.DclTexcoord(i);
    for (uint32_t i = 0; i < sources; ++i)
        w.DclSampler2d(i);
    return w;
}

void Output(PpTokenWriter* w, uint32_t temp) {
    w->Op(PP_MOV, Out(PP_COLOROUT, 0), {PpR(temp)});
}

Program CopyPixel() {
    PpTokenWriter w = Pixel(1);
    w.Op(PP_TEXLD, PpR(0), {T(0), S(0)});
    Output(&w, 0);
    return {w.Finish(), {}};
}

// Four bilinear samples around q (t0) averaged, then the colour times its luminance.
Program BrightPixel() {
    PpTokenWriter w = Pixel(1);
    w.Def(1, 1, -1, 0.25f, 0);
    w.Def(2, 0.2125f, 0.7154f, 0.0721f, 0);
    const char* offsets[4] = {"xx", "yy", "xy", "yx"};
    for (uint32_t i = 0; i < 4; ++i)
        w.Op(PP_MAD, PpR(i, "xy"), {PpC(0, "xy"), PpC(1, offsets[i]), T(0, "xy")});
    for (uint32_t i = 0; i < 4; ++i)
        w.Op(PP_TEXLD, PpR(i), {PpR(i), S(0)});
    for (uint32_t i = 1; i < 4; ++i)
        w.Op(PP_ADD, PpR(0), {PpR(0), PpR(i)});
    w.Op(PP_MUL, PpR(0), {PpR(0), PpC(1, "z")});
    w.Op(PP_DP3, PpR(1, "x"), {PpR(0), PpC(2)});
    w.Op(PP_MUL, PpR(0), {PpR(0), PpR(1, "x")});
    Output(&w, 0);
    return {w.Finish(), {{"ScreenDimsInv", 0}}};
}

// Four weighted samples along one axis; "BlurParams" = (1 / width, 1 / height, 0, spread).
Program BlurPixel(bool vertical) {
    PpTokenWriter w = Pixel(1);
    w.Def(1, -2.24766f, -0.444672f, 1.33924f, 3);
    w.Def(2, 0.147914f, 0.487427f, 0.328026f, 0.0366328f);
    w.Def(3, vertical ? 0.0f : 1.0f, vertical ? 1.0f : 0.0f, 0, 0);
    w.Op(PP_MUL, PpR(5, "xy"), {PpC(0, "xy"), PpC(3, "xy")});
    w.Op(PP_MUL, PpR(5, "xy"), {PpR(5, "xy"), PpC(0, "w")});
    const char* lanes[4] = {"x", "y", "z", "w"};
    for (uint32_t i = 0; i < 4; ++i)
        w.Op(PP_MAD, PpR(i, "xy"), {PpR(5, "xy"), PpC(1, lanes[i]), T(0, "xy")});
    for (uint32_t i = 0; i < 4; ++i)
        w.Op(PP_TEXLD, PpR(i), {PpR(i), S(0)});
    w.Op(PP_MUL, PpR(4), {PpR(0), PpC(2, "x")});
    for (uint32_t i = 1; i < 4; ++i)
        w.Op(PP_MAD, PpR(4), {PpR(i), PpC(2, lanes[i]), PpR(4)});
    Output(&w, 4);
    return {w.Finish(), {{"BlurParams", 0}}};
}

// "MotionBlur" = ((zoom - 1) / 2, 2 - zoom, 0, alpha): a zoom about the centre, with alpha.
Program MotionPixel() {
    PpTokenWriter w = Pixel(1);
    w.Op(PP_MAD, PpR(0, "xy"), {T(0, "xy"), PpC(0, "y"), PpC(0, "x")});
    w.Op(PP_TEXLD, PpR(0), {PpR(0), S(0)});
    w.Op(PP_MOV, PpR(0, "w"), {PpC(0, "w")});
    Output(&w, 0);
    return {w.Finish(), {{"MotionBlur", 0}}};
}

enum Combine { ADD, SCREEN, SATURATION, TINT };

// Scene S (t0) and bloom B (t1): r1 = 2 B "BloomAmount", then the mode's colour.
Program CombinePixel(Combine mode) {
    PpTokenWriter w = Pixel(2);
    w.Def(1, 2, 1, 0, 0);
    w.Def(3, 0.2125f, 0.7154f, 0.0721f, 0);
    w.Op(PP_TEXLD, PpR(0), {T(0), S(0)});
    w.Op(PP_TEXLD, PpR(1), {T(1), S(1)});
    w.Op(PP_MUL, PpR(1), {PpR(1), PpC(0)});
    w.Op(PP_MUL, PpR(1), {PpR(1), PpC(1, "x")});
    std::vector<std::pair<std::string, uint32_t>> constants = {{"BloomAmount", 0}};
    switch (mode) {
    case ADD:
        w.Op(PP_ADD, PpR(0), {PpR(0), PpR(1)});
        break;
    case SCREEN:
        w.Op(PP_ADD, PpR(2), {PpC(1, "y"), PpNeg(PpR(1))});
        w.Op(PP_ADD, PpR(3), {PpC(1, "y"), PpNeg(PpR(0))});
        w.Op(PP_MUL, PpR(3), {PpR(3), PpR(2)});
        w.Op(PP_ADD, PpR(0), {PpC(1, "y"), PpNeg(PpR(3))});
        break;
    case SATURATION:
        w.Op(PP_MOV, PpSat(PpR(2)), {PpC(2)});
        w.Op(PP_DP3, PpR(3, "x"), {PpR(0), PpC(3)});
        w.Op(PP_LRP, PpR(4), {PpR(2), PpR(0), PpR(3, "x")});
        w.Op(PP_ADD, PpR(0), {PpR(4), PpR(1)});
        constants.push_back({"PostProcSaturation", 2});
        break;
    case TINT:
        w.Op(PP_DP3, PpR(3, "x"), {PpR(0), PpC(3)});           // L
        w.Op(PP_LRP, PpR(4), {PpC(2), PpR(0), PpR(3, "x")});   // C
        w.Op(PP_MUL, PpR(5, "x"), {PpR(3, "x"), PpR(3, "x")}); // L^2
        w.Op(PP_ADD, PpR(6), {PpC(1, "y"), PpNeg(PpR(4))});    // 1 - C
        w.Op(PP_MUL, PpR(6), {PpR(6), PpC(5)});                // (1 - C)(1 - tint)
        w.Op(PP_ADD, PpR(6), {PpC(1, "y"), PpNeg(PpR(6))});    // screened by the tint
        w.Op(PP_MUL, PpR(7), {PpR(4), PpC(4)});                // multiplied by the tint
        w.Op(PP_LRP, PpR(8), {PpR(5, "x"), PpR(6), PpR(7)});   // T
        w.Op(PP_LRP, PpR(9), {PpC(4, "w"), PpR(8), PpR(4)});   // a T + (1 - a) C
        w.Op(PP_ADD, PpR(0), {PpR(9), PpR(1)});
        constants.push_back({"PostProcSaturation", 2});
        constants.push_back({"PostProcTintColor", 4});
        constants.push_back({"PostProcTintColorComp", 5});
        break;
    }
    Output(&w, 0);
    return {w.Finish(), constants};
}

OmatProgramDesc ProgramDesc(const Program& program) {
    OmatProgramDesc desc;
    desc.tokens = program.tokens;
    for (const auto& [name, reg] : program.constants) {
        desc.descriptors.push_back(1u << 16 | reg);
        desc.names.push_back(name);
    }
    return desc;
}

// Header, one sampler block per source (bound to that texture layer) and one technique.
std::vector<uint8_t> Block(const Program& vertex, const Program& pixel, uint32_t sources,
                           bool translucent) {
    OmatDesc desc;
    desc.header.texArrayRange = 0;
    desc.header.textureCount = uint8_t(sources);
    desc.header.sortCode = translucent ? 8 : 1; // sort order 11 or 2
    desc.header.flags = translucent ? 0x80 : 0;
    desc.withPrograms = true;
    desc.recordSizes = true;
    desc.programs = {ProgramDesc(pixel), ProgramDesc(vertex)};
    OmatTechniqueDesc technique;
    technique.minimum[0] = 0x200;
    technique.minimum[1] = 0x200;
    OmatPassDesc pass;
    pass.pixelProgram = 0;
    pass.vertexProgram = 1;
    pass.detail = 0; // no culling: the quad faces whichever way the mapping turns it
    for (uint32_t i = 0; i < sources; ++i) {
        desc.table.push_back({i, {}});
        pass.tableIndexes.push_back(i);
    }
    technique.passes = {pass};
    desc.techniques = {technique};
    return OmatWrite(desc);
}

} // namespace

std::vector<uint8_t> PpPassData(uint32_t pass) {
    // Half a texel of the source; the combines read the bloom at an eighth of a full-size texel.
    const Program half = QuadVertex("ScreenDimsInv", 0.5f, 0.125f);
    switch (pass) {
    case POSTPROC_PASS_COPY:
        return Block(half, CopyPixel(), 1, false);
    case POSTPROC_PASS_BRIGHT:
        return Block(QuadVertex("ScreenDimsInv", 2, 2), BrightPixel(), 1, false);
    case POSTPROC_PASS_BLUR_H:
        return Block(QuadVertex("BlurParams", 0.5f, 0.5f), BlurPixel(false), 1, false);
    case POSTPROC_PASS_BLUR_V:
        return Block(QuadVertex("BlurParams", 0.5f, 0.5f), BlurPixel(true), 1, false);
    case POSTPROC_PASS_MOTION_BLUR:
        return Block(half, MotionPixel(), 1, true);
    case POSTPROC_PASS_COMBINE_ADD:
        return Block(half, CombinePixel(ADD), 2, false);
    case POSTPROC_PASS_COMBINE_SCREEN:
        return Block(half, CombinePixel(SCREEN), 2, false);
    case POSTPROC_PASS_COMBINE_SATURATION:
        return Block(half, CombinePixel(SATURATION), 2, false);
    case POSTPROC_PASS_COMBINE_TINT:
        return Block(half, CombinePixel(TINT), 2, false);
    case POSTPROC_PASS_COMBINE_DISTORT:
        return Block(DistortVertex(), CombinePixel(TINT), 2, false);
    default:
        return {};
    }
}
