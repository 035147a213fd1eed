// libFuzzer target for material files as the game loads them: by name, with two textures
// and two texture transforms. Whatever the file holds, the material resolves or is refused
// (logged), answers its passes with their terminators, and nothing outlives its handle.
// Byte 0 chooses the stage room the back end offers per pass (2..9); the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/gr/grapi.h"
#include "engine/gr/grmatdata.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/img/imgapi.h"
#include "fuzz_util.h"
#include "gr_material_fuzz.h"

namespace {

constexpr char TARGET[] = "gr_material_file_fuzz";

HGrTexture* Textures() {
    static HGrTexture s_textures[2] = {};
    if (!s_textures[0]) {
        ImgStartup();
        std::vector<uint32_t> pixels(16, 0xFF808080);
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        for (HGrTexture& texture : s_textures)
            texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    }
    return s_textures;
}

// Every file has its own name: files are shared by name while a material holds them.
std::string NextPath() {
    static unsigned s_count = 0;
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + TARGET + "-" + std::to_string(getpid()) +
           "-" + std::to_string(s_count++) + ".omat";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    HGrTexture* textures = Textures();
    const uint32_t room = 2 + input[0] % 8;
    const std::string host = NextPath();
    FILE* file = std::fopen(host.c_str(), "wb");
    if (!file)
        FuzzFail(TARGET, "the scratch file cannot be written");
    std::fwrite(input + 1, 1, size - 1, file);
    std::fclose(file);

    const std::u16string name(host.begin(), host.end());
    const uint32_t transforms[2] = {5, 9};
    const HGrMaterial material = GrMaterialLoad(name.c_str(), 2, textures, 2, transforms, 0);
    FuzzMaterialCheckAndClose(TARGET, material, room);
    std::remove(host.c_str());
    FuzzMaterialCheckNoneLeft(TARGET);
    return 0;
}
