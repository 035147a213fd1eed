/*
 * Gives out the program's file id and the manifest id lists, which lie back to back in one
 * generated array.
 */
#include "hv/const/constfile.h"

#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/constgenrows.h"

static_assert(std::size(CONST_MANIFEST_COUNTS) == CONST_MANIFESTS);

uint32_t ConstManifestGetFileId() {
    return CONST_PROGRAM_FILE_ID;
}

uint32_t ConstProgramFileId() {
    return ConstManifestGetFileId();
}

const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count) {
    switch (manifest) {
    case 0:
    case 1:
    case 2: {
        const uint32_t* ids = ConstGenManifests();
        // Skips the lists before the wanted one: manifest 2 starts at entry 4711 + 3659 = 8370.
        for (unsigned m = 0; m < manifest; ++m)
            ids += CONST_MANIFEST_COUNTS[m];
        *count = CONST_MANIFEST_COUNTS[manifest];
        return ids;
    }
    default:
        FATAL("No valid case for switch variable 'manifest'");
    }
}
