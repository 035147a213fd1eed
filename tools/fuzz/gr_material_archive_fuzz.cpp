// libFuzzer target for material files as the downloaded game holds them: the bytes stored in
// the archive under an id and loaded by that id, with two textures that are archive files
// too (loaded by id, written once by the image writer). Whatever the file holds, the
// material resolves or is refused (logged), answers its passes with their terminators, and
// nothing outlives its handle. Byte 0 chooses the stage room the back end offers per pass
// (2..9); the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatdata.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/img/imgapi.h"
#include "fuzz_util.h"
#include "gr_material_fuzz.h"

namespace {

constexpr char TARGET[] = "gr_material_archive_fuzz";
constexpr uint32_t TEXTURE_IDS[2] = {0x10100, 0x10101};
constexpr uint32_t MATERIAL_ID = 0x10200;

void Store(uint32_t id, const void* data, uint32_t bytes) {
    unsigned error = 0;
    HFile file = FileOpenId(id, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    if (!file)
        FuzzFail(TARGET, "an archive file cannot be written");
    FileWrite(file, data, bytes);
    HandleClose(file);
}

// The scratch archive, made the default, with the two texture files in it.
void Start() {
    ImgStartup();
    const char* dir = std::getenv("TMPDIR");
    const std::string name = std::string(dir && *dir ? dir : "/tmp") + "/" + TARGET + "-" +
                             std::to_string(getpid()) + ".dat";
    std::remove(name.c_str());
    char16_t path[1024];
    StrFromUtf8(path, name.c_str(), 1024);
    unsigned error = 0;
    HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        FuzzFail(TARGET, "the scratch archive cannot be made");
    FileSetDefaultArchive(archive);
    std::vector<uint32_t> pixels(16, 0xFF808080);
    const uint8_t* levels[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    TArray<uint8_t> tga;
    if (!GrImageWrite(&tga, u"texture.tga", levels, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1))
        FuzzFail(TARGET, "the texture cannot be written");
    for (uint32_t id : TEXTURE_IDS)
        Store(id, tga.Ptr(), tga.Count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const bool s_started = [] {
        Start();
        return true;
    }();
    (void)s_started;
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint32_t room = 2 + input[0] % 8;
    Store(MATERIAL_ID, input + 1, uint32_t(size - 1));

    HGrTexture textures[2];
    for (unsigned i = 0; i < 2; ++i) {
        char16_t texturePath[FILE_ID_PATH_CHARS];
        FileIdToPath(TEXTURE_IDS[i], texturePath);
        textures[i] = GrTextureCreateFromFile(texturePath, 0);
    }
    char16_t materialPath[FILE_ID_PATH_CHARS];
    FileIdToPath(MATERIAL_ID, materialPath);
    const uint32_t transforms[2] = {5, 9};
    const HGrMaterial material = GrMaterialLoad(materialPath, 2, textures, 2, transforms, 0);
    FuzzMaterialCheckAndClose(TARGET, material, room);
    for (HGrTexture texture : textures)
        HandleClose(texture);
    FuzzMaterialCheckNoneLeft(TARGET);
    return 0;
}
