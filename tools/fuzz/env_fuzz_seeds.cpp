// Writes the seeds of the Environment and Water chunk fuzz targets from the map builder.
// Usage: env_fuzz_seeds <corpus root>
#include "base/file/fileapi.h"
#include "env_fuzz.h"
#include "fuzz_util.h"
#include "mapgen.h"

#include <string>

namespace {

std::vector<std::u16string> Names(const std::vector<uint32_t>& ids) {
    std::vector<std::u16string> names;
    for (uint32_t id : ids) {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(id, name);
        names.push_back(name);
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    mapgen::Description desc;
    mapgen::EnvLook global, placed;
    global.rampTexture = 0x5101;
    global.cloudTexture = 0x5102;
    global.waterTexture1 = 0x5103;
    placed.x = 100;
    placed.outer = 1000;
    placed.sunTexture = 0x5104;
    placed.sunSize = 10;
    std::vector<std::string> env, water;
    for (size_t looks = 1; looks <= 2; ++looks) {
        desc.environments.assign({global, placed});
        desc.environments.resize(looks);
        std::vector<uint32_t> ids;
        const mapgen::Bytes body = mapgen::EnvironmentBody(desc, &ids);
        const std::vector<uint8_t> joined = EnvFuzzJoin(Names(ids), body);
        env.emplace_back(joined.begin(), joined.end());
    }
    for (uint8_t quality : {0, 1}) {
        const std::vector<uint8_t> joined =
            EnvFuzzJoin(Names({0x5201, 0x5202, 0x5203}), mapgen::WaterBody(quality));
        water.emplace_back(joined.begin(), joined.end());
    }
    const int first = FuzzSeedMain(argc, argv, "env_chunk", "built", env);
    const int second = FuzzSeedMain(argc, argv, "water_chunk", "built", water);
    return first ? first : second;
}
