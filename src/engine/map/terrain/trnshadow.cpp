// Shadow run bytes: each row alternates runs of 0-bits and 1-bits, starting with 0-bits; a
// byte b < 255 is a run of b bits followed by a flip, 255 is 254 bits without a flip.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/terrain/trnbits.h"
#include "engine/map/terrain/trncodec.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t LONG_RUN = 254;
constexpr uint8_t CONTINUE_BYTE = 255;

bool PutByte(uint8_t value, uint8_t** out, uint8_t* outEnd) {
    if (*out >= outEnd)
        return false;
    *(*out)++ = value;
    return true;
}

bool PutRun(uint32_t run, uint8_t** out, uint8_t* outEnd) {
    ASSERT(run);
    bool kept = true;
    for (; run > LONG_RUN; run -= LONG_RUN)
        kept &= PutByte(CONTINUE_BYTE, out, outEnd);
    return PutByte(uint8_t(run), out, outEnd) && kept;
}

} // namespace

bool TrnShadowEncodeRow(const uint8_t* row, uint32_t width, uint8_t** out, uint8_t* outEnd) {
    if (!width)
        return true;
    CTrnBitReader reader;
    reader.Init(row, (width + 7) / 8);
    uint32_t previous = reader.Read(1);
    bool kept = true;
    if (previous)
        kept &= PutByte(0, out, outEnd);
    uint32_t run = 1;
    for (uint32_t i = 1; i < width; ++i) {
        uint32_t bit = reader.Read(1);
        if (bit == previous) {
            ++run;
            continue;
        }
        kept &= PutRun(run, out, outEnd);
        previous = bit;
        run = 1;
    }
    return PutRun(run, out, outEnd) && kept;
}

bool TrnShadowCompress(const uint8_t* source, uint32_t width, uint32_t stride, uint32_t rows,
                       uint32_t capacity, uint8_t* output, uint32_t* byteCount) {
    uint8_t* out = output;
    bool kept = true;
    for (uint32_t r = 0; r < rows; ++r)
        kept &= TrnShadowEncodeRow(source + size_t(r) * stride, width, &out, output + capacity);
    *byteCount = uint32_t(out - output);
    return kept;
}

namespace {

// Sets bits [from, to) of a row, most significant bit first: whole bytes at once.
void SetBits(uint8_t* row, uint32_t from, uint32_t to) {
    for (; from < to && from % 8; ++from)
        row[from / 8] |= uint8_t(0x80 >> (from % 8));
    uint32_t bytes = (to - from) / 8;
    std::memset(row + from / 8, 0xFF, bytes);
    for (from += bytes * 8; from < to; ++from)
        row[from / 8] |= uint8_t(0x80 >> (from % 8));
}

} // namespace

// The row starts cleared, so only runs of 1-bits are stored; bits past the row's bytes are
// lost, as the runs of a damaged row may overshoot.
bool TrnShadowDecodeRow(const uint8_t** in, const uint8_t* inEnd, uint8_t* row, uint32_t width) {
    uint32_t rowBits = (width + 7) / 8 * 8;
    std::memset(row, 0, rowBits / 8);
    uint32_t value = 0;
    uint64_t sum = 0;
    while (sum < width && *in < inEnd) {
        uint8_t b = *(*in)++;
        uint32_t run = b == CONTINUE_BYTE ? LONG_RUN : b;
        if (value && sum < rowBits)
            SetBits(row, uint32_t(sum), uint32_t(std::min<uint64_t>(sum + run, rowBits)));
        sum += run;
        if (b != CONTINUE_BYTE)
            value ^= 1;
    }
    return sum == width;
}

bool TrnShadowDecompress(uint32_t length, const uint8_t* bytes, uint8_t* dest, uint32_t width,
                         uint32_t stride, uint32_t rows) {
    const uint8_t* in = bytes;
    for (uint32_t r = 0; r < rows; ++r)
        if (!TrnShadowDecodeRow(&in, bytes + length, dest + size_t(r) * stride, width))
            return false;
    return true;
}
