// The terrain's material family: ps 1.1 pixel programs and a vs 1.1 vertex program, and the
// shader data ("OMAT" blocks) built from them, two variants each. The second variant shows the
// lit ground twice as bright (maps made for it are painted darker). Textures are taken in the
// order the terrain hands them: colour layers, light map, then shine and cube map; the light
// map keeps darkness in alpha and the shade colour in colour.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct OmatProgram {
    uint32_t kind; // 0 pixel, 1 vertex
    std::vector<uint8_t> tokens;
    // name, register; a row count in the high half (0: a pixel program's 1, a vertex's 4)
    std::vector<std::pair<std::string, uint32_t>> constants;
};

// A program's tokens with its constants as descriptors (pixel 1, vertex 4 in the high half).
struct OmatProgramDesc;
OmatProgramDesc OmatProgramToDesc(const OmatProgram& program);
// Writes the block with one technique, of pixel and vertex programs of version 1.1, over the
// passes.
struct OmatDesc;
struct OmatPassDesc;
std::vector<uint8_t> OmatWriteVersion11(OmatDesc* desc, const std::vector<OmatPassDesc>& passes);
// Appends "alignas(4) const uint8_t name[n] = {...};" to a generated source.
void OmatAppendTable(std::string* out, const char* name, const std::vector<uint8_t>& bytes);
// A generated source that holds one material block behind a getter:
// "const uint8_t* <getter>(uint32_t* bytes)", declared in header; family names the command.
std::string OmatDataSource(const char* family, const char* header, const char* getter,
                           const std::vector<uint8_t>& data);
// Appends each program's token table PROGRAM_n and its constant names NAMES_n, then the Blob
// record that lists of tables use.
void OmatAppendPrograms(std::string* out, const std::vector<OmatProgram>& programs);
// Appends the Code record (over a Blob record already written) and the PROGRAMS[] entries,
// leaving the array open.
void OmatAppendProgramList(std::string* out, const std::vector<OmatProgram>& programs);

// A material block of one technique (vs 1.1 and ps 1.1) with one pass over the textures: stage
// s samples the texture of slot slots[s]; the layers are for devices without programs.
// coordFlags (when given) are ORed into each stage's coordinate entry (OMAT_COORD_*), passFlags
// into the pass's flags (OMAT_PASS_*).
struct OmatLayerDesc;
constexpr uint32_t OMAT_COORD_PROJECTED = 0x100;       // divided by its w before sampling
constexpr uint32_t OMAT_COORD_FULL = 0x10000;          // the model's whole 4 x 4 texture transform
constexpr uint32_t OMAT_PASS_COORD_TRANSFORMS = 0x800; // the model's texture transforms loaded
std::vector<uint8_t> OmatProgramBlock(uint32_t textures, const std::vector<OmatLayerDesc>& layers,
                                      const std::vector<uint32_t>& slots, const OmatProgram& pixel,
                                      const OmatProgram& vertex, uint32_t sortCode,
                                      const std::vector<uint32_t>& coordFlags = {},
                                      uint32_t passFlags = 0);

// Appends a program getter: "const uint8_t* <Prefix>ProgramGet(<Prefix>Program which, ...)"
// answering from PROGRAMS[].
void OmatAppendProgramGetter(std::string* out, const char* prefix);

// Programs by the terrain's program number (QuadPixel, StandardPixel, ShinePixel, CubePixel,
// ReflectVertex).
constexpr uint32_t OMAT_TERRAIN_PROGRAMS = 5;
OmatProgram OmatTerrainProgram(uint32_t which, uint32_t variant = 0);
// Shader data by the terrain's shader-data number (QuadNormal, StandardNormal, QuadShiny,
// StandardShiny, QuadShinyPlain, StandardShinyPlain) and variant 0 or 1; each also carries the
// fixed-function layers of the ground for devices without pixel programs.
constexpr uint32_t OMAT_TERRAIN_SHADER_DATA = 6;
std::vector<uint8_t> OmatTerrainShaderData(uint32_t which, uint32_t variant);
// The generated source of the family: the tables behind trnshaders.h.
std::string OmatTerrainSource();
