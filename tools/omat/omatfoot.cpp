#include "omatfoot.h"

#include "omat.h"
#include "platform/d3d9/d3d9.h"
#include "pptoken.h"

namespace {

constexpr uint32_t SORT_CODE_DECAL = 3;     // sort order 4, as the plain prints
constexpr uint32_t FILE_OP_DECAL = 13;      // layer op 14 of the plain prints
constexpr uint32_t FILE_FLAGS_DECAL = 0xC0; // layer flags 0x180 of the plain prints
constexpr uint32_t NONE = 0xFFFFFFFF;
// Texture units the second set moves per world unit of the light along the print's frame: a
// print of size 1 on plain ground (half width 3.5) moves about one texel of a 256-wide atlas.
constexpr float EMBOSS_STEP = 0.001f;

enum FootProgram : uint32_t { PIXEL, VERTEX };

PpReg FootT(uint32_t index, const char* select = "") {
    return {PP_TEXCOORD, index, select};
}

PpReg FootV(uint32_t index, const char* select = "") {
    return {PP_INPUT, index, select};
}

// c0..c3 the core's combined transform, c4 the first directional light's direction.
OmatProgram Vertex() {
    PpTokenWriter w(PP_VERTEX_1_1);
    w.Def(6, EMBOSS_STEP, 0, 0, 1);
    w.DclPosition(0);
    w.DclInput(1, PP_USAGE_TANGENT);
    w.DclInput(2, PP_USAGE_BINORMAL);
    w.DclInput(3, PP_USAGE_TEXCOORD);
    for (uint32_t row = 0; row < 4; ++row)
        w.Op(PP_DP4, {PP_RASTOUT, 0, std::string(1, "xyzw"[row])}, {FootV(0), PpC(row)});
    w.Op(PP_DP3, PpR(0, "x"), {FootV(1), PpC(4)});
    w.Op(PP_DP3, PpR(0, "y"), {FootV(2), PpC(4)});
    w.Op(PP_MOV, PpR(0, "zw"), {PpC(6, "y")});
    w.Op(PP_MOV, {PP_TEXOUT, 0}, {FootV(3)});
    w.Op(PP_MAD, {PP_TEXOUT, 1}, {PpR(0), PpC(6, "x"), FootV(3)});
    w.Op(PP_MOV, {PP_ATTROUT, 0}, {PpC(6, "w")});
    return {1, w.Finish(), {{"grWorldViewProj", 0}, {"grLightDirDir0", 4}}};
}

// Colour plus the depth step towards the light; the print's own alpha.
OmatProgram Pixel() {
    PpTokenWriter w(PP_PIXEL_1_1);
    w.Op(PP_TEX, FootT(0), {});
    w.Op(PP_TEX, FootT(1), {});
    w.Op(PP_SUB, PpR(1, "w"), {FootT(0, "w"), FootT(1, "w")});
    w.Op(PP_ADD, PpSat(PpR(0, "xyz")), {FootT(0), PpR(1, "w")});
    w.Op(PP_MOV, PpR(0, "w"), {FootT(0, "w")});
    return {0, w.Finish(), {}};
}

} // namespace

OmatProgram OmatFootProgram(uint32_t which) {
    return which == PIXEL ? Pixel() : Vertex();
}

std::vector<uint8_t> OmatFootShaderData() {
    OmatDesc desc;
    desc.header.texArrayRange = 1;
    desc.header.textureCount = 1;
    desc.header.sortCode = SORT_CODE_DECAL;
    desc.layers = {{FILE_OP_DECAL, 0, NONE, FILE_FLAGS_DECAL, 0}};
    desc.withPrograms = true;
    desc.recordSizes = true;
    desc.table = {{0, {}}};
    desc.programs = {OmatProgramToDesc(Pixel()), OmatProgramToDesc(Vertex())};
    OmatPassDesc pass;
    // The pass's render string (bit i of the masks names state i): blend by the source's alpha.
    pass.items = {1u << D3D9_RS_SRCBLEND | 1u << D3D9_RS_DESTBLEND | 1u << D3D9_RS_ALPHABLENDENABLE,
                  0, D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA, 1};
    pass.pixelProgram = PIXEL;
    pass.vertexProgram = VERTEX;
    pass.tableIndexes = {0, 0}; // the atlas on both stages
    pass.samplers = {0, 1};     // at the print's coordinates and moved towards the light
    pass.selectors = {NONE, NONE};
    return OmatWriteVersion11(&desc, {pass});
}

std::string OmatFootSource() {
    return OmatDataSource("foot", "hv/agentview/avfootdata.h", "AvFootShaderDataGet",
                          OmatFootShaderData());
}
