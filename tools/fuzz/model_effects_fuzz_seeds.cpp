// Writes seeds for model_effects_fuzz: builder effects files with file ids and with paths.
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "mdlgen.h"

int main(int argc, char** argv) {
    MdlgenEffects ids;
    ids.keyIds = {500};
    ids.textureIds = {7001};
    ids.colours = {0xFF00FF00};
    ids.constantNames = {"fxTint"};
    ids.constantValues = {{0.5f, 0.5f, 0.5f, 1.0f}};
    MdlgenBinary binary("", 800);
    binary.textureKinds = {1, 2};
    binary.textureValues = {0, 0};
    binary.constants = {{0, 3, 0}, {0, 4, 1}};
    ids.effects = {{3, 1, {{1, 0, 0, 4, 0}, {7, 1, 0, 1, -2}}, {binary}}};
    MdlgenEffects paths = ids;
    paths.fileIds = false;
    paths.keyNames = {u"key"};
    paths.texturePaths = {u"fx\\a.dds"};
    paths.effects[0].binaries[0].name = "fx/glow.omat";
    std::vector<std::string> seeds;
    for (const MdlgenEffects* e : {&ids, &paths}) {
        std::vector<uint8_t> bytes = MdlgenEffectsFile(*e);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return FuzzSeedMain(argc, argv, "model_effects", "fx", seeds);
}
