// Alpha of one texel of a "DXT5" level, read straight from its block without decoding it.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/img/imgalgo.h"

unsigned ImgSample(const uint8_t* bits, unsigned format, Coord2u dims, float u, float v) {
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERTMSG(u >= 0 && u <= 1 && v >= 0 && v <= 1,
              "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1");

    const unsigned x = MathFloorToUnsigned(u * float(dims.x - 1));
    const unsigned y = MathFloorToUnsigned(float(dims.y - 1) * v);
    // Block rows are whole blocks across, also for levels narrower than a block or not a
    // multiple of 4 wide.
    const size_t blocksAcross = (size_t(dims.x) + 3) / 4;
    const uint8_t* block = bits + 16 * ((y / 4) * blocksAcross + x / 4);
    const unsigned texel = (y % 4) * 4 + (x % 4);

    const unsigned a0 = block[0];
    const unsigned a1 = block[1];
    uint64_t field = 0;
    for (unsigned b = 0; b < 6; ++b)
        field |= uint64_t(block[2 + b]) << (8 * b);
    const unsigned m = unsigned(field >> (3 * texel)) & 7;

    if (m < 2)
        return m ? a1 : a0;
    if (a0 > a1)
        return ((8 - m) * a0 + (m - 1) * a1 + 3) / 7;
    if (m == 6)
        return 0;
    if (m == 7)
        return 255;
    return ((6 - m) * a0 + (m - 1) * a1 + 3) / 5;
}
