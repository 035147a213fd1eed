// Writes the seed corpus of the material data fuzz target: sound and broken blocks from the
// material data writer, each after a room byte. Usage: gr_material_fuzz_seeds <corpus root>.
#include "fuzz_util.h"
#include "omat.h"

#include <string>

namespace {

OmatDesc Sound() {
    OmatDesc desc;
    desc.header.textureCount = 2;
    desc.header.texTransformRange = 2;
    desc.layers = {{0, 0, 0xFFFFFFFF, 0, 1}, {12, 1, 0x101, 0x2 | 0x8, 0}, {3, -3, 1, 0, 0}};
    desc.withPrograms = true;
    desc.table = {{7, {1, 2, 3}}};
    desc.programs = {OmatProgramDesc{{0, 2, 0xFF, 0xFF}, {0x10002}, {"diffuse"}}};
    OmatPassDesc pass;
    pass.tableIndexes = {0};
    pass.samplers = {0, 1};
    pass.selectors = {0xFFFFFFFF, 0x101};
    desc.techniques = {OmatTechniqueDesc{"high", {2, 0}, {pass}}};
    return desc;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string root = argv[1];
    bool ok = true;
    const OmatBreak damages[] = {OmatBreak::None,          OmatBreak::ChunkPastEnd,
                                 OmatBreak::HeaderShort,   OmatBreak::LayerCountHuge,
                                 OmatBreak::LayerSlotHigh, OmatBreak::ProgramOutside,
                                 OmatBreak::SamplersEight};
    int index = 0;
    for (OmatBreak damage : damages) {
        const std::vector<uint8_t> bytes = OmatWrite(Sound(), damage);
        ok = FuzzSeedWrite(root, "gr_material", "block" + std::to_string(index), bytes.data(),
                           bytes.size(), 3 + index) &&
             ok;
        ++index;
    }
    OmatDesc sevenLayers;
    for (uint32_t op = 0; op < 7; ++op)
        sevenLayers.layers.push_back({op * 2 + 1, 0, 0xFFFFFFFF, op & 1 ? 0x9u : 0u, 0});
    const std::vector<uint8_t> bytes = OmatWrite(sevenLayers);
    ok = FuzzSeedWrite(root, "gr_material", "layers", bytes.data(), bytes.size(), 0) && ok;
    return ok ? 0 : 1;
}
