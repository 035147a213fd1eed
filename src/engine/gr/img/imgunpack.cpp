// Alpha unpacking: a texture may keep two masks in one alpha channel, one in the low half
// (0-127) and one in the high half (128-255); unpacking stretches one half over 0-255 in place.
// Colour is never touched.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgdxt.h"

namespace {

using UnpackRegistry = THash<IImgUnpacker, ImgAlgoKey>;

UnpackRegistry& TheUnpackRegistry() {
    static UnpackRegistry s_registry(LINK_OFFSET(IImgUnpacker, m_hashLink));
    return s_registry;
}

constexpr unsigned HALF_HIGH = 0;
constexpr unsigned HALF_LOW = 1;

unsigned MapAlpha(unsigned alpha, unsigned half) {
    if (half == HALF_LOW)
        return alpha < 128 ? 2 * alpha : 255;
    return alpha >= 128 ? 2 * (alpha - 128) : 0;
}

class CUnpackArgb final : public IImgUnpacker {
public:
    using IImgUnpacker::IImgUnpacker;
    void Unpack(uint8_t* bits, Coord2u dims) const override {
        ASSERT(bits);
        for (uint64_t i = 0, n = uint64_t(dims.x) * dims.y; i < n; ++i)
            bits[4 * i + 3] = uint8_t(MapAlpha(bits[4 * i + 3], half));
    }
};

class CUnpackDxt5 final : public IImgUnpacker {
public:
    using IImgUnpacker::IImgUnpacker;
    void Unpack(uint8_t* bits, Coord2u dims) const override {
        ASSERT(bits);
        const uint64_t blocks = uint64_t((dims.y + 3) / 4) * ((dims.x + 3) / 4);
        for (uint64_t i = 0; i < blocks; ++i, bits += 16) {
            // Only a block whose two end alphas are both 0 is left alone: it holds nothing
            // but 0 and 255. A zero first end alone still interpolates other values.
            if (!bits[0] && !bits[1])
                continue;
            uint32_t pixels[DXT_BLOCK_PIXELS] = {};
            ImgDxtDecodeAlphaBlock(pixels, bits);
            for (uint32_t& p : pixels)
                p = MapAlpha(p >> 24, half) << 24;
            ImgDxtEncodeAlphaBlock(bits, pixels);
        }
    }
};

Coord2u Halve(Coord2u dims) {
    return {dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1};
}

} // namespace

IImgUnpacker::IImgUnpacker(unsigned formatIn, unsigned halfIn) {
    ImgUnpackRegister(this, formatIn, halfIn);
}

IImgUnpacker::~IImgUnpacker() {
    TheUnpackRegistry().Remove(this);
}

void ImgUnpackRegister(IImgUnpacker* unpacker, unsigned format, unsigned half) {
    ASSERT(unpacker);
    ASSERT(format < GR_FORMATS);
    ASSERT(half <= HALF_LOW);
    unpacker->format = format;
    unpacker->half = half;
    TheUnpackRegistry().Add(unpacker);
}

const IImgUnpacker* ImgUnpackFind(unsigned format, unsigned half) {
    return TheUnpackRegistry().Find(ImgAlgoKey(format, half));
}

void ImgUnpackRegisterAll() {
    static const bool s_registered = [] {
        static CUnpackArgb s_argbLow(GR_FORMAT_ARGB8888, HALF_LOW);
        static CUnpackArgb s_argbHigh(GR_FORMAT_ARGB8888, HALF_HIGH);
        static CUnpackDxt5 s_dxt5Low(GR_FORMAT_DXT5, HALF_LOW);
        static CUnpackDxt5 s_dxt5High(GR_FORMAT_DXT5, HALF_HIGH);
        return true;
    }();
    (void)s_registered;
}

void ImgUnpack(uint8_t* const* levels, unsigned format, Coord2u dims, unsigned levelCount,
               unsigned half) {
    ASSERT(levels);
    const IImgUnpacker* unpack = ImgUnpackFind(format, half);
    ASSERT(unpack);
    for (unsigned level = 0; level < levelCount; ++level, dims = Halve(dims)) {
        ASSERT(levels[level]);
        unpack->Unpack(levels[level], dims);
    }
}
