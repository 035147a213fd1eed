/*
 * Builds the impostor's vertex and pixel programs as token streams and packs them, with one
 * fixed-function layer, into material data that is finally printed as C++ source. The vertex
 * program hands over texture coordinates and a haze colour whose alpha is the haze amount, and the
 * pixel program mixes by that alpha. OmatImpostorProgram and the material data use the same two
 * builders, so their tokens agree.
 */
#include "omatimpostor.h"

#include "omat.h"
#include "pptoken.h"

namespace {

constexpr uint32_t IMPOSTOR_VERSION_1_1 = 0x101;
constexpr uint32_t SORT_CODE_TRANSLUCENT = 4;
constexpr uint32_t FILE_LOAD = 0;

// The programs below read these registers by number, so a moved constant must be moved there too.
const std::vector<std::pair<std::string, uint32_t>> IMPOSTOR_VERTEX_CONSTANTS = {
    {"grWorldViewProj", 0}, {"grTexTrans0", 4},   {"grWorld", 6},      {"grWorldView", 10},
    {"grHazeColor", 14},    {"grHazeHeight", 15}, {"grHazeParams", 16}};
const std::vector<std::pair<std::string, uint32_t>> IMPOSTOR_PIXEL_CONSTANTS = {
    {"grModelColor", 0}};

// Position, the region's coordinates, and the haze colour with its amount in alpha: the
// distance term times the height term.
OmatProgram ImpostorVertex() {
    PpTokenWriter w(PP_VERTEX_1_1);
    w.DclPosition(0);
    w.DclInput(1, PP_USAGE_TEXCOORD);
    const char* axes[4] = {"x", "y", "z", "w"};
    for (uint32_t i = 0; i < 4; ++i)
        w.Op(PP_DP4, {PP_RASTOUT, 0, axes[i]}, {{PP_INPUT, 0}, PpC(i)});
    w.Op(PP_DP4, {PP_TEXOUT, 0, "x"}, {{PP_INPUT, 1}, PpC(4)});
    w.Op(PP_DP4, {PP_TEXOUT, 0, "y"}, {{PP_INPUT, 1}, PpC(5)});
    // c12 is the third row of "grWorldView" (10 + 2) and c8 the third of "grWorld" (6 + 2), giving
    // view depth and world height.
    w.Op(PP_DP4, PpR(0, "x"), {{PP_INPUT, 0}, PpC(12)});
    w.Op(PP_DP4, PpR(0, "y"), {{PP_INPUT, 0}, PpC(8)});
    w.Op(PP_MAD, PpR(1, "x"), {PpR(0, "x"), PpC(16, "x"), PpC(16, "y")});
    w.Op(PP_MAD, PpR(1, "y"), {PpR(0, "y"), PpC(15, "x"), PpC(15, "y")});
    w.Op(PP_MUL, PpR(1, "w"), {PpR(1, "x"), PpR(1, "y")});
    // The haze parameters' z caps the amount: terms 0.8 and 0.5 give 0.4, which a cap of 0.3
    // lowers to 0.3.
    w.Op(PP_MIN, PpR(1, "w"), {PpR(1, "w"), PpC(16, "z")});
    w.Op(PP_MOV, {PP_ATTROUT, 0, "xyz"}, {PpC(14)});
    w.Op(PP_MOV, {PP_ATTROUT, 0, "w"}, {PpR(1, "w")});
    return {1, w.Finish(), IMPOSTOR_VERTEX_CONSTANTS};
}

// The region times the model colour, drawn towards the haze colour by its amount.
OmatProgram ImpostorPixel() {
    PpTokenWriter w(PP_PIXEL_1_1);
    w.Op(PP_TEX, {PP_TEXCOORD, 0}, {});
    w.Op(PP_MUL, PpR(0), {{PP_TEXCOORD, 0}, PpC(0)});
    // An amount of 0.25 keeps three quarters of the region's colour. Alpha is not written, so haze
    // leaves the fade alone.
    w.Op(PP_LRP, PpR(0, "xyz"), {{PP_INPUT, 0, "w"}, {PP_INPUT, 0}, PpR(0)});
    return {0, w.Finish(), IMPOSTOR_PIXEL_CONSTANTS};
}

} // namespace

OmatProgram OmatImpostorProgram(uint32_t which) {
    return which == 0 ? ImpostorPixel() : ImpostorVertex();
}

std::vector<uint8_t> OmatImpostorShaderData() {
    OmatDesc desc;
    desc.header.texArrayRange = 1;
    desc.header.textureCount = 1;
    desc.header.texTransformRange = 1;
    desc.header.sortCode = SORT_CODE_TRANSLUCENT;
    desc.layers = {{FILE_LOAD, 0, 0, 0, 0}};
    desc.withPrograms = true;
    desc.recordSizes = true;
    desc.table.push_back({0, {}});
    desc.programs = {OmatProgramToDesc(ImpostorPixel()), OmatProgramToDesc(ImpostorVertex())};
    OmatPassDesc pass;
    // Indexes into desc.programs, so they depend on the pixel program being listed first.
    pass.pixelProgram = 0;
    pass.vertexProgram = 1;
    pass.tableIndexes = {0};
    pass.samplers = {0};
    pass.selectors = {0}; // texture transform 0
    // Filled in here because OmatWriteVersion11 sets no technique name.
    OmatTechniqueDesc technique;
    technique.name = "medium";
    technique.minimum[0] = IMPOSTOR_VERSION_1_1;
    technique.minimum[1] = IMPOSTOR_VERSION_1_1;
    technique.passes = {pass};
    desc.techniques = {technique};
    return OmatWrite(desc);
}

std::string OmatImpostorSource() {
    return OmatDataSource("impostor", "engine/model/mdlimpostor.h", "ModelImpostorShaderData",
                          OmatImpostorShaderData());
}
