#include "omatsky.h"

#include "omat.h"
#include "pptoken.h"

#include <cstdio>

namespace {

constexpr uint32_t SORT_CODE_FIRST = 2, SORT_CODE_SECOND = 4; // sort orders 3 and 7
constexpr uint32_t FILE_REPLACE = 0, FILE_BLEND_ALPHA = 6;

enum SkyProgram : uint32_t {
    FIRST_ONE,
    FIRST_TWO,
    SECOND_ONE,
    SECOND_TWO,
    SECOND_VERTEX,
    FIRST_VERTEX
};

// Vertex registers: the core's combined transform in c0..c3, then the sky's own.
const std::vector<std::pair<std::string, uint32_t>> VERTEX_CONSTANTS = {{"grWorldViewProj", 0},
                                                                        {"skyCloudScroll1", 4},
                                                                        {"skyHazeScale", 5},
                                                                        {"skyCloudScroll2", 6},
                                                                        {"grHazeColor", 7}};
const std::vector<std::pair<std::string, uint32_t>> PIXEL_CONSTANTS = {{"skyBlendWeights0", 0}};

PpReg SkyT(uint32_t index, const char* select = "") {
    return {PP_TEXCOORD, index, select};
}

PpReg V(uint32_t index, const char* select = "") {
    return {PP_INPUT, index, select};
}

// The dome lies on the far plane: z is taken equal to w.
void DomePosition(PpTokenWriter* w) {
    w->DclPosition(0);
    w->DclInput(1, PP_USAGE_COLOR);
    w->DclInput(2, PP_USAGE_TEXCOORD);
    w->Op(PP_DP4, PpR(0, "x"), {V(0), PpC(0)});
    w->Op(PP_DP4, PpR(0, "y"), {V(0), PpC(1)});
    w->Op(PP_DP4, PpR(0, "w"), {V(0), PpC(3)});
    w->Op(PP_MOV, {PP_RASTOUT, 0}, {PpR(0, "xyww")});
}

// Sets 0 and 2 the vertex's coordinates, 1 and 3 scrolled; the haze fades with the grey level.
OmatProgram FirstVertex() {
    PpTokenWriter w(PP_VERTEX_1_1);
    DomePosition(&w);
    for (uint32_t set = 0; set < 4; set += 2) {
        w.Op(PP_MOV, {PP_TEXOUT, set}, {V(2)});
        w.Op(PP_ADD, {PP_TEXOUT, set + 1}, {V(2), PpC(4)});
    }
    w.Op(PP_MAD, {PP_RASTOUT, 1, "x"}, {V(1, "x"), PpC(5, "x"), PpC(5, "y")});
    return {1, w.Finish(), VERTEX_CONSTANTS};
}

// Both sets scrolled by the second scroll; the colour is the haze with the fade in alpha.
OmatProgram SecondVertex() {
    PpTokenWriter w(PP_VERTEX_1_1);
    DomePosition(&w);
    w.Op(PP_ADD, {PP_TEXOUT, 0}, {V(2), PpC(6)});
    w.Op(PP_ADD, {PP_TEXOUT, 1}, {V(2), PpC(6)});
    w.Op(PP_MOV, PpR(1), {PpC(7)});
    w.Op(PP_MAD, PpR(1, "w"), {V(1, "x"), PpC(5, "x"), PpC(5, "y")});
    w.Op(PP_MOV, {PP_ATTROUT, 0}, {PpR(1)});
    return {1, w.Finish(), VERTEX_CONSTANTS};
}

// The premultiplied ramp with the cloud laid over by its alpha.
OmatProgram FirstOne() {
    PpTokenWriter w(PP_PIXEL_1_1);
    w.Op(PP_TEX, SkyT(0), {});
    w.Op(PP_TEX, SkyT(1), {});
    w.Op(PP_MUL, PpR(0), {SkyT(0), SkyT(0, "w")});
    w.Op(PP_LRP, PpR(0), {SkyT(1, "w"), SkyT(1), PpR(0)});
    return {0, w.Finish(), PIXEL_CONSTANTS};
}

// Ramps and clouds of two skies, each pair mixed by the weights; the clouds premultiplied
// over the ramps.
OmatProgram FirstTwo() {
    PpTokenWriter w(PP_PIXEL_1_1);
    for (uint32_t i = 0; i < 4; ++i)
        w.Op(PP_TEX, SkyT(i), {});
    w.Op(PP_MUL, PpR(0), {SkyT(0), SkyT(0, "w")});
    w.Op(PP_MUL, PpR(1), {SkyT(2), SkyT(2, "w")});
    w.Op(PP_LRP, PpR(0), {PpC(0, "w"), PpR(0), PpR(1)});
    w.Op(PP_MUL, SkyT(1, "xyz"), {SkyT(1), SkyT(1, "w")});
    w.Op(PP_MUL, SkyT(3, "xyz"), {SkyT(3), SkyT(3, "w")});
    w.Op(PP_LRP, PpR(1), {PpC(0, "w"), SkyT(1), SkyT(3)});
    w.Op(PP_MAD, PpR(0), {PpR(0), PpNeg(PpR(1, "w")), PpR(0)});
    w.Op(PP_ADD, PpR(0), {PpR(0), PpR(1)});
    return {0, w.Finish(), PIXEL_CONSTANTS};
}

// The upper cloud drawn from the haze colour towards its own by the fade.
OmatProgram SecondOne() {
    PpTokenWriter w(PP_PIXEL_1_1);
    w.Op(PP_TEX, SkyT(0), {});
    w.Op(PP_MOV, PpR(0, "w"), {SkyT(0, "w")});
    w.Op(PP_LRP, PpR(0, "xyz"), {{PP_INPUT, 0, "w"}, SkyT(0), {PP_INPUT, 0}});
    w.Op(PP_MUL, PpR(0, "xyz"), {PpR(0), SkyT(0, "w")});
    return {0, w.Finish(), PIXEL_CONSTANTS};
}

OmatProgram SecondTwo() {
    PpTokenWriter w(PP_PIXEL_1_1);
    w.Op(PP_TEX, SkyT(0), {});
    w.Op(PP_TEX, SkyT(1), {});
    w.Op(PP_MUL, SkyT(0, "xyz"), {SkyT(0), SkyT(0, "w")});
    w.Op(PP_MUL, SkyT(1, "xyz"), {SkyT(1), SkyT(1, "w")});
    w.Op(PP_LRP, PpR(1), {PpC(0, "w"), SkyT(0), SkyT(1)});
    w.Op(PP_MUL, PpR(0), {{PP_INPUT, 0}, PpR(1, "w")});
    w.Op(PP_LRP, PpR(0, "xyz"), {{PP_INPUT, 0, "w"}, PpR(1), PpR(0)});
    w.Op(PP_MOV, PpR(0, "w"), {PpR(1, "w")});
    return {0, w.Finish(), PIXEL_CONSTANTS};
}

// Without pixel programs the first texture replaces and the others are laid over by alpha.
std::vector<OmatLayerDesc> Layers(uint32_t textures) {
    std::vector<OmatLayerDesc> out;
    for (uint32_t i = 0; i < textures; ++i)
        out.push_back({i ? FILE_BLEND_ALPHA : FILE_REPLACE, 0, 0xFFFFFFFF, 0, i});
    return out;
}

std::vector<uint8_t> Block(uint32_t textures, uint32_t pixel, uint32_t vertex, uint32_t sortCode) {
    std::vector<uint32_t> slots(textures);
    for (uint32_t i = 0; i < textures; ++i)
        slots[i] = i;
    return OmatProgramBlock(textures, Layers(textures), slots, OmatSkyProgram(pixel),
                            OmatSkyProgram(vertex), sortCode);
}

} // namespace

OmatProgram OmatSkyProgram(uint32_t which) {
    switch (which) {
    case FIRST_ONE:
        return FirstOne();
    case FIRST_TWO:
        return FirstTwo();
    case SECOND_ONE:
        return SecondOne();
    case SECOND_TWO:
        return SecondTwo();
    case SECOND_VERTEX:
        return SecondVertex();
    default:
        return FirstVertex();
    }
}

std::vector<uint8_t> OmatSkyShaderData(uint32_t which) {
    switch (which) {
    case 0:
        return Block(2, FIRST_ONE, FIRST_VERTEX, SORT_CODE_FIRST);
    case 1:
        return Block(4, FIRST_TWO, FIRST_VERTEX, SORT_CODE_FIRST);
    case 2:
        return Block(1, SECOND_ONE, SECOND_VERTEX, SORT_CODE_SECOND);
    default:
        return Block(2, SECOND_TWO, SECOND_VERTEX, SORT_CODE_SECOND);
    }
}

std::string OmatSkySource() {
    std::string out = "// Generated by tools/omat (omatgen sky); do not edit.\n"
                      "#include \"engine/map/environment/envskydata.h\"\n\n"
                      "namespace {\n\n";
    char name[96];
    for (uint32_t which = 0; which < OMAT_SKY_SHADER_DATA; ++which) {
        std::snprintf(name, sizeof name, "DATA_%u", which);
        OmatAppendTable(&out, name, OmatSkyShaderData(which));
    }
    std::vector<OmatProgram> programs;
    for (uint32_t which = 0; which < OMAT_SKY_PROGRAMS; ++which)
        programs.push_back(OmatSkyProgram(which));
    OmatAppendPrograms(&out, programs);
    out += "const Blob DATA[] = {\n";
    for (uint32_t which = 0; which < OMAT_SKY_SHADER_DATA; ++which) {
        std::snprintf(name, sizeof name, "    {DATA_%u, sizeof(DATA_%u)},\n", which, which);
        out += name;
    }
    out += "};\n\n";
    OmatAppendProgramList(&out, programs);
    out += "};\n\n} // namespace\n\n"
           "const uint8_t* EnvSkyShaderDataGet(EnvSkyData which, uint32_t* bytes) {\n"
           "    const Blob& blob = DATA[uint32_t(which)];\n"
           "    *bytes = blob.size;\n"
           "    return blob.bytes;\n"
           "}\n\n";
    OmatAppendProgramGetter(&out, "EnvSky");
    return out;
}
