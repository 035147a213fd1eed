// mapshot <archive> <map file id> <out.png> [eye x y z target x y z]: renders the map headless
// and writes the picture; the drawn chunk models are listed on standard output.
#include "mapshot.h"

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // The count includes the program's own name: 4 means no camera, 5 an altitude and 10 an eye
    // and a target.
    if (argc != 4 && argc != 5 && argc != 10) {
        std::fprintf(stderr, "usage: mapshot <archive> <map file id> <out.png> "
                             "[eye x y z target x y z | horizon altitude]\n");
        return 2;
    }
    char16_t path[1024];
    StrFromUtf8(path, argv[1], 1024);
    unsigned code = 0;
    HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &code, nullptr);
    if (!archive) {
        std::fprintf(stderr, "mapshot: %s could not be opened (%u)\n", argv[1], code);
        return 1;
    }
    // Must be in place before MapshotRender, which gets a path made from the file id and no
    // archive. It is taken back at the end before the handle closes.
    FileSetDefaultArchive(archive);
    MapshotCamera camera;
    if (argc == 5)
        camera = MapshotHorizonCamera(std::strtof(argv[4], nullptr));
    if (argc == 10)
        for (int i = 0; i < 3; ++i) {
            camera.eye[i] = std::strtof(argv[4 + i], nullptr);
            camera.target[i] = std::strtof(argv[7 + i], nullptr);
        }
    char16_t name[FILE_ID_PATH_CHARS];
    // Base 0 lets the id be decimal, hexadecimal with 0x, or octal with a leading 0.
    FileIdToPath(uint32_t(std::strtoul(argv[2], nullptr, 0)), name);
    MapshotResult result;
    std::string error;
    bool ok = MapshotRender(name, camera, 512, 512, &result, &error);
    if (ok)
        ok = MapshotWritePng(argv[3], result);
    else
        std::fprintf(stderr, "mapshot: %s\n", error.c_str());
    // Printed even when writing the picture failed; after a failed render the list is empty.
    for (const std::string& model : result.models)
        std::printf("%s\n", model.c_str());
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    return ok ? 0 : 1;
}
