// Writes seeds for gr_material_file_fuzz and gr_material_archive_fuzz (one input format): material
// files of one and two layers, with and without programs, from the material writer.
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "omat.h"

int main(int argc, char** argv) {
    const OmatDesc two = OmatExampleTwoLayers();
    const OmatDesc programs = OmatExampleWithPrograms();
    OmatDesc plain;
    std::vector<std::string> seeds;
    for (const OmatDesc& desc : {two, programs, plain}) {
        const std::vector<uint8_t> bytes = OmatWrite(desc);
        for (char room : {'\2', '\5'})
            seeds.push_back(room + std::string(bytes.begin(), bytes.end()));
    }
    const int file = FuzzSeedMain(argc, argv, "gr_material_file", "omat", seeds);
    return file ? file : FuzzSeedMain(argc, argv, "gr_material_archive", "omat", seeds);
}
