#include "hv/const/constfile.h"

#include "base/os/win32/exe/errdump/errapi.h"

uint32_t ConstManifestGetFileId() {
    return CONST_PROGRAM_FILE_ID;
}

uint32_t ConstProgramFileId() {
    return ConstManifestGetFileId();
}

const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count) {
    static const uint32_t s_none[1] = {0};
    switch (manifest) {
    case 0:
    case 1:
    case 2:
        // Placeholder until the game constants arrive: no manifest lists any base id.
        *count = 0;
        return s_none;
    default:
        FATAL("No valid case for switch variable 'manifest'");
    }
}
