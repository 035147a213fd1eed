// Raw writer: the bytes of level 0 with no header.
#include "engine/gr/img/imgfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/img/imgfileint.h"

#include <cstring>

uint32_t ImgRawWrite(const uint8_t* const* levelBits, const uint32_t*, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    ASSERT(format < GR_FORMATS);
    ASSERT(fileData);
    if (levels != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return 0;
    const uint64_t bytes = uint64_t(dims.x) * dims.y * ImgFmtGetBitCount(format) / 8;
    if (bytes > IMG_FILE_MAX_WRITE_BYTES)
        return 0;
    fileData->SetCount(unsigned(bytes));
    if (bytes)
        std::memcpy(fileData->Ptr(), levelBits[0], size_t(bytes));
    return 1;
}
