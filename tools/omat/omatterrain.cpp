#include "omatterrain.h"

#include "omat.h"
#include "pptoken.h"

#include <cstdio>

namespace {

constexpr uint32_t VERSION_1_1 = 0x101;

enum Program : uint32_t { QUAD_PIXEL, STANDARD_PIXEL, SHINE_PIXEL, CUBE_PIXEL, REFLECT_VERTEX };
enum Data : uint32_t { QUAD, STANDARD, QUAD_SHINY, STANDARD_SHINY, QUAD_PLAIN, STANDARD_PLAIN };

PpReg T(uint32_t index, const char* select = "") {
    return {PP_TEXCOORD, index, select};
}

// Colour layers blended by their alpha, then darkened by the light map in the last texture.
OmatProgram GroundPixel(uint32_t layers, uint32_t variant) {
    PpTokenWriter w(PP_PIXEL_1_1);
    for (uint32_t i = 0; i <= layers; ++i)
        w.Op(PP_TEX, T(i), {});
    w.Op(PP_MOV, PpR(0), {T(0)});
    for (uint32_t i = 1; i < layers; ++i)
        w.Op(PP_LRP, PpR(0), {T(i, "w"), T(i), PpR(0)});
    w.Op(PP_LRP, PpR(0, "xyz"), {T(layers, "w"), T(layers), PpR(0)});
    if (variant)
        w.Op(PP_ADD, PpSat(PpR(0, "xyz")), {PpR(0), PpR(0)});
    return {0, w.Finish(), {}};
}

// The cube map's reflection, masked by the shine texture's alpha when there is one, scaled
// by "trnShinyStrength".
OmatProgram ReflectPixel(bool shine) {
    PpTokenWriter w(PP_PIXEL_1_1);
    uint32_t cube = shine ? 3 : 0;
    for (uint32_t i = 0; i <= cube; ++i)
        w.Op(PP_TEX, T(i), {});
    w.Op(PP_MUL, PpR(0), {T(cube), PpC(0)});
    if (shine)
        w.Op(PP_MUL, PpR(0), {PpR(0), T(0, "w")});
    return {0, w.Finish(), {{"trnShinyStrength", 0}}};
}

// Position through "grWorldViewProj"; the reflection coordinates are the vertex normal
// scaled by "trnNScale".
OmatProgram ReflectVertex() {
    PpTokenWriter w(PP_VERTEX_1_1);
    w.DclPosition(0);
    w.DclInput(1, PP_USAGE_NORMAL);
    for (uint32_t row = 0; row < 4; ++row)
        w.Op(PP_DP4, {PP_RASTOUT, 0, std::string(1, "xyzw"[row])}, {{PP_INPUT, 0}, PpC(row)});
    w.Op(PP_MUL, {PP_TEXOUT, 0}, {{PP_INPUT, 1}, PpC(4, "x")});
    for (uint32_t set = 1; set < 4; ++set)
        w.Op(PP_MOV, {PP_TEXOUT, set}, {{PP_INPUT, 1}});
    return {1, w.Finish(), {{"grWorldViewProj", 0}, {"trnNScale", 4}}};
}

} // namespace

OmatProgramDesc OmatProgramToDesc(const OmatProgram& program) {
    OmatProgramDesc desc;
    desc.tokens = program.tokens;
    for (const auto& [name, word] : program.constants) {
        const uint32_t reg = word & 0xFFFF, rows = word >> 16;
        desc.descriptors.push_back((rows ? rows : program.kind == 0 ? 1u : 4u) << 16 | reg);
        desc.names.push_back(name);
    }
    return desc;
}

namespace {

// One pass drawing textures [first, first + count) with the program at index pixel; stage
// i reads coordinate set coords[i] (without pixel programs the stages draw with them).
OmatPassDesc Pass(uint32_t first, uint32_t count, uint32_t pixel, uint32_t vertex,
                  const std::vector<uint32_t>& coords) {
    OmatPassDesc pass;
    pass.pixelProgram = pixel;
    pass.vertexProgram = vertex;
    for (uint32_t i = first; i < first + count; ++i)
        pass.tableIndexes.push_back(i);
    pass.samplers = coords;
    pass.selectors.assign(coords.size(), 0xFFFFFFFF);
    return pass;
}

// Coordinate sets of the ground pass: the atlas layers and the light map their own in quad
// mode; the blended texture and its light map share set 0.
std::vector<uint32_t> GroundCoords(uint32_t layers) {
    if (layers == 1)
        return {0, 0};
    return {0, 1, 2, 3};
}

// The fixed-function layers a device without pixel programs draws instead: the colour
// layers blended by their alpha (file ops 0 and 6: replace, blend by alpha), then the light
// map laid over by its alpha, as the pixel program's last lerp does: its alpha is the
// darkness and its colour the shade, so multiplying by it would paint the ground in shade.
// Each layer reads its own coordinate set in quad mode.
std::vector<OmatLayerDesc> GroundLayers(uint32_t layers) {
    constexpr uint32_t FILE_REPLACE = 0, FILE_BLEND_ALPHA = 6;
    std::vector<OmatLayerDesc> out;
    for (uint32_t i = 0; i < layers; ++i)
        out.push_back({i ? FILE_BLEND_ALPHA : FILE_REPLACE, int32_t(i), 0xFFFFFFFF, 0, i});
    out.push_back({FILE_BLEND_ALPHA, layers > 1 ? int32_t(layers) : 0, 0xFFFFFFFF, 0, layers});
    return out;
}

std::vector<uint8_t> Block(uint32_t textures, uint32_t layers, std::vector<OmatProgram> programs,
                           std::vector<OmatPassDesc> passes) {
    OmatDesc desc;
    desc.header.texArrayRange = uint8_t(layers > 1 ? layers + 1 : 1);
    desc.header.textureCount = uint8_t(textures);
    desc.layers = GroundLayers(layers);
    desc.withPrograms = true;
    desc.recordSizes = true;
    for (uint32_t i = 0; i < textures; ++i)
        desc.table.push_back({i, {}});
    for (const OmatProgram& program : programs)
        desc.programs.push_back(OmatProgramToDesc(program));
    return OmatWriteVersion11(&desc, passes);
}

} // namespace

std::vector<uint8_t> OmatWriteVersion11(OmatDesc* desc, const std::vector<OmatPassDesc>& passes) {
    OmatTechniqueDesc technique;
    technique.minimum[0] = VERSION_1_1;
    technique.minimum[1] = VERSION_1_1;
    technique.passes = passes;
    desc->techniques = {technique};
    return OmatWrite(*desc);
}

std::vector<uint8_t> OmatProgramBlock(uint32_t textures, const std::vector<OmatLayerDesc>& layers,
                                      const std::vector<uint32_t>& slots, const OmatProgram& pixel,
                                      const OmatProgram& vertex, uint32_t sortCode,
                                      const std::vector<uint32_t>& coordFlags, uint32_t passFlags) {
    OmatDesc desc;
    desc.header.texArrayRange = 1;
    desc.header.textureCount = uint8_t(textures);
    desc.header.sortCode = uint8_t(sortCode);
    desc.layers = layers;
    desc.withPrograms = true;
    desc.recordSizes = true;
    for (uint32_t i = 0; i < textures; ++i)
        desc.table.push_back({i, {}});
    desc.programs = {OmatProgramToDesc(pixel), OmatProgramToDesc(vertex)};
    OmatPassDesc pass;
    pass.pixelProgram = 0;
    pass.vertexProgram = 1;
    for (uint32_t i = 0; i < textures; ++i) {
        pass.tableIndexes.push_back(slots[i]);
        pass.samplers.push_back(i | (i < coordFlags.size() ? coordFlags[i] : 0));
    }
    pass.selectors.assign(textures, 0xFFFFFFFF);
    pass.detail |= passFlags; // read as the pass's flags
    return OmatWriteVersion11(&desc, {pass});
}

void OmatAppendProgramGetter(std::string* out, const char* prefix) {
    *out += std::string("const uint8_t* ") + prefix + "ProgramGet(" + prefix +
            "Program which, uint32_t* bytes, uint32_t* constantCount,\n"
            "    const char* const** constants) {\n"
            "    const Code& code = PROGRAMS[uint32_t(which)];\n"
            "    *bytes = code.blob.size;\n"
            "    *constantCount = code.count;\n"
            "    *constants = code.names;\n"
            "    return code.blob.bytes;\n"
            "}\n";
}

void OmatAppendTable(std::string* out, const char* name, const std::vector<uint8_t>& bytes) {
    char line[64];
    *out += std::string("alignas(4) const uint8_t ") + name + "[" + std::to_string(bytes.size()) +
            "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(line, sizeof line, "%s0x%02X,", i % 16 ? " " : "\n    ", bytes[i]);
        *out += line;
    }
    *out += "\n};\n\n";
}

std::string OmatDataSource(const char* family, const char* header, const char* getter,
                           const std::vector<uint8_t>& data) {
    std::string out = std::string("// Generated by tools/omat (omatgen ") + family +
                      "); do not edit.\n#include \"" + header + "\"\n\nnamespace {\n\n";
    OmatAppendTable(&out, "DATA", data);
    out += std::string("\n} // namespace\n\nconst uint8_t* ") + getter +
           "(uint32_t* bytes) {\n"
           "    *bytes = sizeof(DATA);\n"
           "    return DATA;\n"
           "}\n";
    return out;
}

void OmatAppendPrograms(std::string* out, const std::vector<OmatProgram>& programs) {
    char name[64];
    for (uint32_t which = 0; which < programs.size(); ++which) {
        std::snprintf(name, sizeof name, "PROGRAM_%u", which);
        OmatAppendTable(out, name, programs[which].tokens);
        std::snprintf(name, sizeof name, "const char* const NAMES_%u[] = {", which);
        *out += name;
        for (const auto& constant : programs[which].constants)
            *out += "\"" + constant.first + "\", ";
        *out += "nullptr};\n\n";
    }
    *out += "struct Blob {\n    const uint8_t* bytes;\n    uint32_t size;\n};\n\n";
}

void OmatAppendProgramList(std::string* out, const std::vector<OmatProgram>& programs) {
    *out += "struct Code {\n    Blob blob;\n    const char* const* names;\n    uint32_t "
            "count;\n};\n\nconst Code PROGRAMS[] = {\n";
    char line[96];
    for (uint32_t which = 0; which < programs.size(); ++which) {
        std::snprintf(line, sizeof line, "    {{PROGRAM_%u, sizeof(PROGRAM_%u)}, NAMES_%u, %zu},\n",
                      which, which, which, programs[which].constants.size());
        *out += line;
    }
}

OmatProgram OmatTerrainProgram(uint32_t which, uint32_t variant) {
    switch (which) {
    case QUAD_PIXEL:
        return GroundPixel(3, variant);
    case STANDARD_PIXEL:
        return GroundPixel(1, variant);
    case SHINE_PIXEL:
        return ReflectPixel(true);
    case CUBE_PIXEL:
        return ReflectPixel(false);
    default:
        return ReflectVertex();
    }
}

std::vector<uint8_t> OmatTerrainShaderData(uint32_t which, uint32_t variant) {
    bool quads = which % 2 == 0;
    uint32_t layers = quads ? 3 : 1;
    OmatProgram ground = GroundPixel(layers, variant);
    if (which <= STANDARD)
        return Block(layers + 1, layers, {ground},
                     {Pass(0, layers + 1, 0, 0xFFFFFFFF, GroundCoords(layers))});
    bool shine = which <= STANDARD_SHINY;
    uint32_t second = shine ? 4 : 1;
    return Block(layers + 1 + second, layers, {ground, ReflectPixel(shine), ReflectVertex()},
                 {Pass(0, layers + 1, 0, 0xFFFFFFFF, GroundCoords(layers)),
                  Pass(layers + 1, second, 1, 2, std::vector<uint32_t>(second, 0))});
}

std::string OmatTerrainSource() {
    std::string out = "// Generated by tools/omat (omatgen terrain); do not edit.\n"
                      "#include \"engine/map/terrain/trnshaders.h\"\n\n"
                      "namespace {\n\n";
    char name[64];
    for (uint32_t which = 0; which < OMAT_TERRAIN_SHADER_DATA; ++which)
        for (uint32_t variant = 0; variant < 2; ++variant) {
            std::snprintf(name, sizeof name, "DATA_%u_%u", which, variant);
            OmatAppendTable(&out, name, OmatTerrainShaderData(which, variant));
        }
    std::vector<OmatProgram> programs;
    for (uint32_t which = 0; which < OMAT_TERRAIN_PROGRAMS; ++which)
        programs.push_back(OmatTerrainProgram(which));
    OmatAppendPrograms(&out, programs);
    out += "const Blob DATA[][TRN_SHADER_VARIANTS] = {\n";
    for (uint32_t which = 0; which < OMAT_TERRAIN_SHADER_DATA; ++which) {
        std::snprintf(name, sizeof name, "    {{DATA_%u_0, sizeof(DATA_%u_0)}, ", which, which);
        out += name;
        std::snprintf(name, sizeof name, "{DATA_%u_1, sizeof(DATA_%u_1)}},\n", which, which);
        out += name;
    }
    out += "};\n\n";
    OmatAppendProgramList(&out, programs);
    out +=
        "};\n\n} // namespace\n\n"
        "const uint8_t* TrnShaderDataGet(TrnShaderData which, uint32_t variant, uint32_t* bytes) "
        "{\n"
        "    const Blob& blob = DATA[uint32_t(which)][variant & 1];\n"
        "    *bytes = blob.size;\n"
        "    return blob.bytes;\n"
        "}\n\n";
    OmatAppendProgramGetter(&out, "Trn");
    return out;
}
