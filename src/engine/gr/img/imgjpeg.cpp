// JPEG writer: one "XRGB 8888" level handed to the platform's JPEG encoder as RGB rows at a
// fixed quality; screenshots are saved this way. There is no JPEG reader.
#include "engine/gr/img/imgfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "platform/image/osjpeg.h"

#include <algorithm>

namespace {

// The encoder's output stream: every piece is appended to the byte array. The growth rule
// would grow it to exactly each next piece, copying the whole file so far every time; doubling
// here keeps the copying linear in the file's size.
void AppendToArray(void* context, const uint8_t* data, size_t bytes) {
    TArray<uint8_t>* array = static_cast<TArray<uint8_t>*>(context);
    const uint64_t needed = uint64_t(array->Count()) + bytes;
    if (needed > array->Allocated()) {
        const uint64_t doubled = std::max<uint64_t>(needed, 2 * uint64_t(array->Allocated()));
        array->Reserve(unsigned(std::min<uint64_t>(doubled, 0xFFFFFFFFu)));
    }
    array->Append(data, unsigned(bytes));
}

} // namespace

uint32_t ImgJpegWrite(const uint8_t* const* levelBits, const uint32_t*, unsigned format,
                      Coord2u dims, unsigned levels, TArray<uint8_t>* fileData) {
    ASSERT(fileData);
    if (format != GR_FORMAT_XRGB8888 || levels != 1 || (!dims.x && !dims.y))
        return 0;
    if (!dims.x || !dims.y || dims.x > OS_JPEG_MAX_SIDE || dims.y > OS_JPEG_MAX_SIDE)
        return 0;
    const unsigned start = fileData->Count();
    const bool written = OsJpegEncodeXrgb(levelBits[0], dims.x, dims.y, size_t(dims.x) * 4,
                                          IMG_JPEG_QUALITY, AppendToArray, fileData);
    if (!written) {
        fileData->Shrink(start);
        return 0;
    }
    return 1;
}
