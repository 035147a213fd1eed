#include "omatwater.h"

#include "omat.h"
#include "pptoken.h"

#include <cstdio>

namespace {

constexpr uint32_t PP_FOG = 1;          // oFog among the rasteriser outputs
constexpr uint32_t SORT_CODE_WATER = 8; // sort order 9
constexpr uint32_t WATER_FILE_REPLACE = 0, WATER_FILE_BLEND_ALPHA = 6;
constexpr uint32_t TEXTURES = 4; // perturbation, reflection, Fresnel, pattern

enum WaterProgram : uint32_t { FIRST_PIXEL, WATER_FIRST_VERTEX, SECOND_PIXEL, WATER_SECOND_VERTEX };

// Registers c0..c24 by name, in the order the water hands its names to the core.
enum Reg : uint32_t {
    WVP = 0,
    WORLD_VIEW = 4,
    ZHOT = 7,
    TEX0 = 8,
    TEX1 = 10,
    TEX3 = 13,
    WORLD = 15,
    CAMERA = 18,
    FRESNEL = 19,
    PATTERN = 20,
    ABSORPTION = 21,
    FOG_COLOR = 22,
    ONE = 23,
    SPECULAR = 24,
};

// A register with the rows the core loads into it from there on.
constexpr uint32_t Rows(uint32_t reg, uint32_t rows) {
    return rows << 16 | reg;
}

// The registers' names as the graphics core binds them: its whole matrices where the core
// knows one (the view-projection in c0..c3, the world-view rows in c4..c6, the texture
// transforms, the world rows, the camera and the haze colour), the water's own constants by
// name, and "grOne" defined in the program itself. Each matrix loads only the rows the
// programs read: a whole one would overwrite the registers after it (grZhot after the
// world-view, the camera after the world).
const std::vector<std::pair<std::string, uint32_t>>& Constants() {
    static const std::vector<std::pair<std::string, uint32_t>> s_constants = {
        {"grWorldViewProj", Rows(WVP, 4)},
        {"grWorldView", Rows(WORLD_VIEW, 3)},
        {"grZhot", Rows(ZHOT, 1)},
        {"grTexTrans0", Rows(TEX0, 2)},
        {"grTexTrans1", Rows(TEX1, 3)},
        {"grTexTrans3", Rows(TEX3, 2)},
        {"grWorld", Rows(WORLD, 3)},
        {"grCameraPosition", Rows(CAMERA, 1)},
        {"waterFresnel", Rows(FRESNEL, 1)},
        {"waterPattern", Rows(PATTERN, 1)},
        {"waterAbsorption", Rows(ABSORPTION, 1)},
        {"grHazeColor", Rows(FOG_COLOR, 1)},
        {"waterSpecularColor", Rows(SPECULAR, 1)}};
    return s_constants;
}

PpReg WaterT(uint32_t index, const char* select = "") {
    return {PP_TEXCOORD, index, select};
}

PpReg WaterV(uint32_t index, const char* select = "") {
    return {PP_INPUT, index, select};
}

PpReg Out(uint32_t set, const char* mask = "") {
    return {PP_TEXOUT, set, mask};
}

// The stage (and so the t# register and coordinate set) of each texture. WaterProgram materials
// take the textures in the material's order. A device that refuses the pixel program draws
// the precompiled pass's first stage alone, tinted by the diffuse colour, so the data comes
// in two orders: the reflection first (the mirrored scene in the absorption colour; the bump
// cannot move a stage before its own, so there the reflection is read still), and the
// pattern first, for water whose pattern hides the reflection.
struct Order {
    uint32_t bump, reflection, fresnel, pattern;
};
constexpr Order MATERIAL_ORDER = {0, 1, 2, 3};
constexpr Order DATA_ORDERS[OMAT_WATER_DATA] = {{1, 0, 2, 3}, {1, 2, 3, 0}};

// Position, the view-space point P in r0 (w from grZhot), the fog, coordinate 0 from the disc's
// own x and y (scrolled and scaled by its transform), the projective coordinate 1 from P and
// coordinate 2 from how steeply the camera looks at the vertex, scaled by the Fresnel term.
void CommonVertex(PpTokenWriter* w, const Order& o, bool tinted) {
    w->Def(ONE, 1, 1, 1, 1);
    w->DclPosition(0);
    w->DclInput(2, PP_USAGE_TEXCOORD);
    const char* axes[4] = {"x", "y", "z", "w"};
    for (uint32_t i = 0; i < 4; ++i)
        w->Op(PP_DP4, {PP_RASTOUT, 0, axes[i]}, {WaterV(0), PpC(WVP + i)});
    for (uint32_t i = 0; i < 3; ++i)
        w->Op(PP_DP4, PpR(0, axes[i]), {WaterV(0), PpC(WORLD_VIEW + i)});
    w->Op(PP_MOV, PpR(0, "w"), {PpC(ZHOT, "z")});
    w->Op(PP_MOV, {PP_RASTOUT, PP_FOG, "x"}, {PpC(ZHOT, "z")});
    w->Op(PP_DP4, Out(o.bump, "x"), {WaterV(0), PpC(TEX0)});
    w->Op(PP_DP4, Out(o.bump, "y"), {WaterV(0), PpC(TEX0 + 1)});
    w->Op(PP_DP4, Out(o.reflection, "x"), {PpR(0), PpC(TEX1)});
    w->Op(PP_DP4, Out(o.reflection, "y"), {PpR(0), PpC(TEX1 + 1)});
    w->Op(PP_DP4, Out(o.reflection, "zw"), {PpR(0), PpC(TEX1 + 2)});
    for (uint32_t i = 0; i < 3; ++i)
        w->Op(PP_DP4, PpR(1, axes[i]), {WaterV(0), PpC(WORLD + i)});
    w->Op(PP_SUB, PpR(1, "xyz"), {PpR(1), PpC(CAMERA)});
    w->Op(PP_DP3, PpR(1, "w"), {PpR(1), PpR(1)});
    w->Op(PP_RSQ, PpR(1, "w"), {PpR(1, "w")});
    w->Op(PP_MUL, PpR(1, "z"), {PpR(1, "z"), PpR(1, "w")});
    w->Op(PP_MUL, Out(o.fresnel, "xy"), {PpR(1, "z"), PpC(FRESNEL, "x")});
    if (tinted) {
        // The pixel program reads the diffuse alpha alone; the stages take the colour.
        w->Op(PP_MOV, {PP_ATTROUT, 0, "xyz"}, {PpC(ABSORPTION)});
        w->Op(PP_MOV, {PP_ATTROUT, 0, "w"}, {PpC(ONE)});
    } else {
        w->Op(PP_MOV, {PP_ATTROUT, 0}, {PpC(ONE)});
    }
}

OmatProgram FirstVertex(const Order& o) {
    PpTokenWriter w(PP_VERTEX_1_1);
    CommonVertex(&w, o, o.reflection == 0);
    w.Op(PP_DP4, Out(o.pattern, "x"), {WaterV(0), PpC(TEX3)});
    w.Op(PP_DP4, Out(o.pattern, "y"), {WaterV(0), PpC(TEX3 + 1)});
    return {1, w.Finish(), Constants()};
}

OmatProgram WaterSecondVertex() {
    PpTokenWriter w(PP_VERTEX_1_1);
    CommonVertex(&w, MATERIAL_ORDER, false);
    return {1, w.Finish(), Constants()};
}

// The bump, the reflection moved by it, Fresnel and pattern: the pattern over the absorbed
// reflection by its alpha, then the haze by the diffuse alpha.
OmatProgram FirstPixel(const Order& o) {
    PpTokenWriter w(PP_PIXEL_1_1);
    const PpReg bump = WaterT(o.bump), reflection = WaterT(o.reflection),
                pattern = WaterT(o.pattern);
    const uint32_t f = o.fresnel, r = o.reflection, p = o.pattern;
    w.Def(ONE, 1, 1, 1, 1);
    for (uint32_t stage = 0; stage < TEXTURES; ++stage)
        if (stage == o.reflection && o.bump < o.reflection)
            w.Op(PP_TEXBEM, reflection, {bump});
        else
            w.Op(PP_TEX, WaterT(stage), {});
    w.Op(PP_MUL, pattern, {pattern, PpC(PATTERN)});
    w.Op(PP_MUL, WaterT(r, "xyz"), {reflection, PpC(ABSORPTION)});
    w.Op(PP_MUL, WaterT(r, "w"), {WaterT(f, "w"), PpC(ABSORPTION, "w")});
    w.Op(PP_MUL, WaterT(r, "xyz"), {reflection, WaterT(r, "w")});
    w.Op(PP_LRP, PpR(0, "xyz"), {WaterT(p, "w"), pattern, reflection});
    w.Op(PP_SUB, PpR(1, "w"), {PpC(ONE, "w"), WaterT(p, "w")});
    w.Op(PP_SUB, PpR(0, "w"), {PpC(ONE, "w"), WaterT(r, "w")});
    w.Op(PP_MUL, PpR(0, "w"), {PpR(0, "w"), PpR(1, "w")});
    w.Op(PP_LRP, PpR(0, "xyz"), {WaterV(0, "w"), PpR(0), PpC(FOG_COLOR)});
    w.Op(PP_MAD, PpR(0, "w"), {PpNeg(PpR(0, "w")), WaterV(0, "w"), PpC(ONE, "w")});
    return {0, w.Finish(), Constants()};
}

// The specular spot, moved by the bump, in the sun's colour.
OmatProgram SecondPixel() {
    PpTokenWriter w(PP_PIXEL_1_1);
    w.Op(PP_TEX, WaterT(0), {});
    w.Op(PP_TEXBEM, WaterT(1), {WaterT(0)});
    w.Op(PP_MUL, PpR(0), {WaterT(1), PpC(SPECULAR)});
    w.Op(PP_MUL, PpR(0), {PpR(0), WaterV(0)});
    return {0, w.Finish(), Constants()};
}

} // namespace

OmatProgram OmatWaterProgram(uint32_t which) {
    switch (which) {
    case FIRST_PIXEL:
        return FirstPixel(MATERIAL_ORDER);
    case WATER_FIRST_VERTEX:
        return FirstVertex(MATERIAL_ORDER);
    case SECOND_PIXEL:
        return SecondPixel();
    default:
        return WaterSecondVertex();
    }
}

// The first pass over the material's four textures, its stages in the data's order; without
// pixel programs the reflection replaces and the pattern is laid over by its alpha.
std::vector<uint8_t> OmatWaterShaderData(uint32_t which) {
    const std::vector<OmatLayerDesc> layers = {{WATER_FILE_REPLACE, 0, 0xFFFFFFFF, 0, 1},
                                               {WATER_FILE_BLEND_ALPHA, 0, 0xFFFFFFFF, 0, 3}};
    const Order& o = DATA_ORDERS[which < OMAT_WATER_DATA ? which : 0];
    std::vector<uint32_t> slots(TEXTURES);
    slots[o.bump] = 0;
    slots[o.reflection] = 1;
    slots[o.fresnel] = 2;
    slots[o.pattern] = 3;
    // Every coordinate takes the model's whole transform of its stage (the vertex program
    // applies them to 3-D points); the reflection's is projective.
    std::vector<uint32_t> coords(TEXTURES, OMAT_COORD_FULL);
    coords[o.reflection] |= OMAT_COORD_PROJECTED;
    return OmatProgramBlock(TEXTURES, layers, slots, FirstPixel(o), FirstVertex(o), SORT_CODE_WATER,
                            coords, OMAT_PASS_COORD_TRANSFORMS);
}

std::string OmatWaterSource() {
    std::string out = "// Generated by tools/omat (omatgen water); do not edit.\n"
                      "#include \"engine/map/water/waterdata.h\"\n\n"
                      "namespace {\n\n";
    char name[16];
    for (uint32_t which = 0; which < OMAT_WATER_DATA; ++which) {
        std::snprintf(name, sizeof name, "DATA_%u", which);
        OmatAppendTable(&out, name, OmatWaterShaderData(which));
    }
    std::vector<OmatProgram> programs;
    for (uint32_t which = 0; which < OMAT_WATER_PROGRAMS; ++which)
        programs.push_back(OmatWaterProgram(which));
    OmatAppendPrograms(&out, programs);
    OmatAppendProgramList(&out, programs);
    out += "};\n\n} // namespace\n\n"
           "const uint8_t* WaterShaderDataGet(WaterData which, uint32_t* bytes) {\n"
           "    if (which == WaterData::PatternFirst) {\n"
           "        *bytes = sizeof(DATA_1);\n"
           "        return DATA_1;\n"
           "    }\n"
           "    *bytes = sizeof(DATA_0);\n"
           "    return DATA_0;\n"
           "}\n\n";
    OmatAppendProgramGetter(&out, "Water");
    return out;
}
