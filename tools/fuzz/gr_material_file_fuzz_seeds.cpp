// Writes seeds for gr_material_file_fuzz: material files of one and two layers, with and
// without programs, from the material writer.
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "omat.h"

int main(int argc, char** argv) {
    OmatDesc two;
    two.header.textureCount = 2;
    two.header.texArrayRange = 2;
    two.header.texTransformRange = 2;
    two.header.sortCode = 4;
    two.layers = {{0, 0, 0xFFFFFFFF, 0, 1}, {12, 1, 0x101, 0, 0}};
    OmatDesc programs = two;
    programs.withPrograms = true;
    programs.table = {{7, {1, 2, 3}}, {9, {}}};
    programs.programs = {
        OmatProgramDesc{{0, 2, 0xFF, 0xFF}, {0x10002, 0x20001}, {"diffuse", "fog"}},
        OmatProgramDesc{}};
    OmatPassDesc pass;
    pass.tableIndexes = {1, 0};
    pass.samplers = {0, 1};
    pass.selectors = {0xFFFFFFFF, 0x101};
    pass.vertexProgram = 1;
    programs.techniques = {OmatTechniqueDesc{"high", {2, 0}, {pass}},
                           OmatTechniqueDesc{"low", {0, 0}, {pass, pass}}};
    OmatDesc plain;
    std::vector<std::string> seeds;
    for (const OmatDesc& desc : {two, programs, plain}) {
        const std::vector<uint8_t> bytes = OmatWrite(desc);
        for (char room : {'\2', '\5'})
            seeds.push_back(room + std::string(bytes.begin(), bytes.end()));
    }
    return FuzzSeedMain(argc, argv, "gr_material_file", "omat", seeds);
}
