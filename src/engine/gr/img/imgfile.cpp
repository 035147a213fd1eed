#include "engine/gr/img/imgfile.h"

#include "engine/gr/img/imgfileint.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

bool ImgFileDimsAllowed(unsigned format, Coord2u dims) {
    if (format >= GR_FORMATS || !dims.x || !dims.y)
        return false;
    const Coord2u block = ImgFmtGetBlockSize(format);
    // A paletted image may be turned into 32-bit pixels after reading; count it at that size.
    const uint64_t bits =
        (ImgFmtClassify(format) & IMG_FMT_PALETTED) ? 32 : ImgFmtGetBitCount(format);
    uint64_t total = 0;
    for (unsigned level = 0;; ++level) {
        const uint64_t w = ((uint64_t(dims.x) >> level) | !(uint64_t(dims.x) >> level));
        const uint64_t h = ((uint64_t(dims.y) >> level) | !(uint64_t(dims.y) >> level));
        const uint64_t wb = (w + block.x - 1) / block.x * block.x;
        const uint64_t hb = (h + block.y - 1) / block.y * block.y;
        total += (wb * hb * bits / 8 + 3) & ~uint64_t(3);
        if (total > IMG_FILE_MAX_IMAGE_BYTES)
            return false;
        if (w == 1 && h == 1)
            break;
    }
    return true;
}

uint64_t ImgFileLevelBytes(unsigned format, Coord2u dims, unsigned level) {
    const Coord2u d = ImgFileLevelDims(dims, level);
    const Coord2u block = ImgFmtGetBlockSize(format);
    const uint64_t w = (uint64_t(d.x) + block.x - 1) / block.x * block.x;
    const uint64_t h = (uint64_t(d.y) + block.y - 1) / block.y * block.y;
    return w * h * ImgFmtGetBitCount(format) / 8;
}

uint8_t* ImgFileGrow(TArray<uint8_t>* fileData, uint64_t bytes) {
    const uint64_t count = fileData->Count();
    if (bytes > IMG_FILE_MAX_WRITE_BYTES - count)
        return nullptr;
    uint8_t* first = fileData->Grow(unsigned(bytes));
    if (bytes)
        std::memset(first, 0, size_t(bytes));
    return first;
}

void ImgFileClearProbe(unsigned* format, Coord2u* dims, unsigned* levels) {
    *format = GR_FORMATS;
    *dims = {0, 0};
    *levels = 0;
}
