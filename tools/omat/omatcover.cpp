#include "omatcover.h"

#include "omat.h"
#include "platform/d3d9/d3d9.h"
#include "pptoken.h"

#include <cstdio>

namespace {

constexpr uint32_t SORT_CODE_COVER = 7; // sort order 10, as the one-texture cover material
constexpr uint32_t COVER_FILE_BLEND_ALPHA = 6;
constexpr uint32_t COVER_NONE = 0xFFFFFFFF;

enum CoverProgram : uint32_t { COVER_PIXEL, WAVING_VERTEX, STILL_VERTEX };

// Vertex registers by name.
enum CoverReg : uint32_t {
    COVER_WVP = 0,
    LIGHT_TRANSFORM = 4,
    MODEL_COLOR = 8,
    WIND = 9,    // "znAfs": (full sway height, sway per unit of height, 0, phase)
    CONST1 = 10, // (2 pi, -pi, 1, -0.5)
    CONST2 = 11, // the cosine's higher coefficients
    CONST3 = 12, // (1 / 2 pi, 0.25, phase per map unit, 0)
    GROUND = 13, // "znGround": z of the cluster's ground
};

const std::vector<std::pair<std::string, uint32_t>>& VertexConstants() {
    static const std::vector<std::pair<std::string, uint32_t>> s_constants = {
        {"grWorldViewProj", COVER_WVP}, {"grTexTrans1", LIGHT_TRANSFORM},
        {"grModelColor", MODEL_COLOR},  {"znAfs", WIND},
        {"znConst1", CONST1},           {"znConst2", CONST2},
        {"znConst3", CONST3},           {"znGround", GROUND}};
    return s_constants;
}

PpReg CoverV(uint32_t index, const char* select = "") {
    return {PP_INPUT, index, select};
}

PpReg CoverT(uint32_t index, const char* select = "") {
    return {PP_TEXCOORD, index, select};
}

// Input registers: position, atlas coordinates, the plant's map position.
constexpr uint32_t IN_POSITION = 0, IN_ATLAS = 1, IN_PLANT = 2;

// r1.x = sin(znAfs.w + (plant x + plant y) x znConst3.z): a turn of a quarter moves the
// angle into [-pi, pi) where the cosine polynomial holds, and cos(a - pi / 2) = sin(a).
void Sine(PpTokenWriter* w) {
    w->Op(PP_ADD, PpR(0, "x"), {CoverV(IN_PLANT, "x"), CoverV(IN_PLANT, "y")});
    w->Op(PP_MUL, PpR(0, "x"), {PpR(0, "x"), PpC(CONST3, "z")}); // one constant an instruction
    w->Op(PP_ADD, PpR(0, "x"), {PpR(0, "x"), PpC(WIND, "w")});
    w->Op(PP_MAD, PpR(0, "x"), {PpR(0, "x"), PpC(CONST3, "x"), PpC(CONST3, "y")});
    w->Op(PP_FRC, PpR(0, "y"), {PpR(0, "x")});
    w->Op(PP_MAD, PpR(0, "y"), {PpR(0, "y"), PpC(CONST1, "x"), PpC(CONST1, "y")});
    w->Op(PP_MUL, PpR(0, "z"), {PpR(0, "y"), PpR(0, "y")});
    w->Op(PP_MAD, PpR(1, "x"), {PpR(0, "z"), PpC(CONST2, "x"), PpC(CONST2, "y")});
    w->Op(PP_MAD, PpR(1, "x"), {PpR(1, "x"), PpR(0, "z"), PpC(CONST2, "z")});
    w->Op(PP_MAD, PpR(1, "x"), {PpR(1, "x"), PpR(0, "z"), PpC(CONST2, "w")});
    w->Op(PP_MAD, PpR(1, "x"), {PpR(1, "x"), PpR(0, "z"), PpC(CONST1, "w")});
    w->Op(PP_MAD, PpR(1, "x"), {PpR(1, "x"), PpR(0, "z"), PpC(CONST1, "z")});
}

// r2 = the position swayed: the height above the ground (up is -z) times znAfs.y, at most
// znAfs.x units, times the sine; along x, and half of it against y.
void Sway(PpTokenWriter* w) {
    Sine(w);
    w->Op(PP_ADD, PpR(1, "y"), {PpC(GROUND, "z"), PpNeg(CoverV(IN_POSITION, "z"))});
    w->Op(PP_MUL, PpR(1, "y"), {PpR(1, "y"), PpC(WIND, "y")});
    w->Op(PP_MIN, PpR(1, "y"), {PpR(1, "y"), PpC(WIND, "x")});
    w->Op(PP_MAX, PpR(1, "y"), {PpR(1, "y"), PpC(CONST3, "w")});
    w->Op(PP_MUL, PpR(1, "x"), {PpR(1, "x"), PpR(1, "y")});
    w->Op(PP_MOV, PpR(2), {CoverV(IN_POSITION)});
    w->Op(PP_ADD, PpR(2, "x"), {CoverV(IN_POSITION, "x"), PpR(1, "x")});
    w->Op(PP_MAD, PpR(2, "y"), {PpR(1, "x"), PpC(CONST1, "w"), CoverV(IN_POSITION, "y")});
}

OmatProgram Vertex(bool waving) {
    PpTokenWriter w(PP_VERTEX_1_1);
    w.DclPosition(IN_POSITION);
    w.DclInput(IN_ATLAS, PP_USAGE_TEXCOORD, 0);
    if (waving)
        w.DclInput(IN_PLANT, PP_USAGE_TEXCOORD, 2);
    PpReg position = CoverV(IN_POSITION);
    if (waving) {
        Sway(&w);
        position = PpR(2);
    }
    const char* axes[4] = {"x", "y", "z", "w"};
    for (uint32_t i = 0; i < 4; ++i)
        w.Op(PP_DP4, {PP_RASTOUT, 0, axes[i]}, {position, PpC(COVER_WVP + i)});
    w.Op(PP_MOV, {PP_TEXOUT, 0}, {CoverV(IN_ATLAS)});
    w.Op(PP_DP4, {PP_TEXOUT, 1, "x"}, {position, PpC(LIGHT_TRANSFORM)});
    w.Op(PP_DP4, {PP_TEXOUT, 1, "y"}, {position, PpC(LIGHT_TRANSFORM + 1)});
    w.Op(PP_MOV, {PP_ATTROUT, 0}, {PpC(MODEL_COLOR)});
    return {1, w.Finish(), VertexConstants()};
}

// The tile shaded as the ground beneath it, times the vertex colour; its alpha by the fade.
OmatProgram Pixel(uint32_t variant) {
    PpTokenWriter w(PP_PIXEL_1_1);
    w.Op(PP_TEX, CoverT(0), {});
    w.Op(PP_TEX, CoverT(1), {});
    w.Op(PP_MUL, PpR(0, "w"), {CoverT(0, "w"), CoverV(0, "w")});
    w.Op(PP_LRP, PpR(0, "xyz"), {CoverT(1, "w"), CoverT(1), CoverT(0)});
    w.Op(PP_MUL, PpR(0, "xyz"), {PpR(0), CoverV(0)});
    if (variant)
        w.Op(PP_ADD, PpSat(PpR(0, "xyz")), {PpR(0), PpR(0)});
    return {0, w.Finish(), {}};
}

} // namespace

OmatProgram OmatCoverProgram(uint32_t which) {
    switch (which) {
    case COVER_PIXEL:
        return Pixel(0);
    case WAVING_VERTEX:
        return Vertex(true);
    default:
        return Vertex(false);
    }
}

// Devices without pixel programs draw the atlas alone, laid over by its alpha.
std::vector<uint8_t> OmatCoverShaderData(uint32_t variant, bool waving) {
    OmatDesc desc;
    desc.header.texArrayRange = 1;
    desc.header.textureCount = 2;
    desc.header.texTransformRange = 1;
    desc.header.sortCode = SORT_CODE_COVER;
    desc.layers = {{COVER_FILE_BLEND_ALPHA, 0, COVER_NONE, 0, 0}};
    desc.withPrograms = true;
    desc.recordSizes = true;
    desc.table = {{0, {}}, {1, {}}};
    desc.programs = {OmatProgramToDesc(Pixel(variant)), OmatProgramToDesc(Vertex(waving))};
    OmatPassDesc pass;
    // The pass's render string: blend by the tile's alpha.
    pass.items = {1u << D3D9_RS_SRCBLEND | 1u << D3D9_RS_DESTBLEND | 1u << D3D9_RS_ALPHABLENDENABLE,
                  0, D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA, 1};
    pass.pixelProgram = 0;
    pass.vertexProgram = 1;
    pass.tableIndexes = {0, 1}; // the atlas, then the light map
    pass.samplers = {0, 1};
    pass.selectors = {COVER_NONE, 0}; // the light map's coordinates through texture transform 0
    return OmatWriteVersion11(&desc, {pass});
}

std::string OmatCoverSource() {
    std::string out = "// Generated by tools/omat (omatgen cover); do not edit.\n"
                      "#include \"engine/map/zones/zonecoverdata.h\"\n\n"
                      "namespace {\n\n";
    char name[64];
    for (uint32_t variant = 0; variant < 2; ++variant)
        for (uint32_t waving = 0; waving < 2; ++waving) {
            std::snprintf(name, sizeof name, "DATA_%u_%u", variant, waving);
            OmatAppendTable(&out, name, OmatCoverShaderData(variant, waving != 0));
        }
    std::vector<OmatProgram> programs;
    for (uint32_t which = 0; which < OMAT_COVER_PROGRAMS; ++which)
        programs.push_back(OmatCoverProgram(which));
    OmatAppendPrograms(&out, programs);
    out += "const Blob DATA[2][2] = {\n"
           "    {{DATA_0_0, sizeof(DATA_0_0)}, {DATA_0_1, sizeof(DATA_0_1)}},\n"
           "    {{DATA_1_0, sizeof(DATA_1_0)}, {DATA_1_1, sizeof(DATA_1_1)}},\n"
           "};\n\n";
    OmatAppendProgramList(&out, programs);
    out += "};\n\n} // namespace\n\n"
           "const uint8_t* ZoneCoverShaderDataGet(uint32_t variant, bool waving, uint32_t* bytes) "
           "{\n"
           "    const Blob& blob = DATA[variant & 1][waving ? 1 : 0];\n"
           "    *bytes = blob.size;\n"
           "    return blob.bytes;\n"
           "}\n\n";
    OmatAppendProgramGetter(&out, "ZoneCover");
    return out;
}
