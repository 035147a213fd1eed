#include "engine/gr/fnt/fntconv.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"

#include <algorithm>

namespace {

TArray<const FontConverter*>& Registry() {
    static TArray<const FontConverter*> s_registry;
    return s_registry;
}

void Store(uint8_t* dest, uint32_t bytesPerPixel, uint32_t entry) {
    for (uint32_t i = 0; i < bytesPerPixel; ++i)
        dest[i] = uint8_t(entry >> (8 * i));
}

// Coverage at (x, y), 0 outside the rows.
struct Coverage {
    const uint8_t* rows;
    int w, h;
    uint32_t At(int x, int y) const {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : rows[y * w + x];
    }
    uint32_t Sum(int x, int y, int radius) const {
        uint32_t sum = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                sum += At(x + dx, y + dy);
        return sum;
    }
};

// The ramp entry of one pixel for each effect.
using EntryFn = uint32_t (*)(const Coverage& cov, int x, int y, const uint32_t* ramp);

uint32_t Blended(const uint32_t* ramp, uint32_t halo, uint32_t c) {
    return ramp[FONT_RAMP_BLENDED_BLACK + 256 * halo + c];
}

uint32_t Bold(const Coverage& cov, int x, int y, const uint32_t* ramp) {
    const uint32_t c = cov.At(x, y);
    const uint32_t left = cov.At(x - 1, y);
    return ramp[left && left >= c ? left : c];
}

uint32_t Invert(const Coverage& cov, int x, int y, const uint32_t* ramp) {
    return ramp[255 - cov.At(x, y)];
}

uint32_t Glow(const Coverage& cov, int x, int y, const uint32_t* ramp) {
    const uint32_t c = cov.At(x, y);
    const uint32_t s = cov.Sum(x, y, 1);
    if (s >= 512)
        return Blended(ramp, 15, c);
    return s > 1 ? Blended(ramp, s / 32, c) : ramp[c];
}

uint32_t Shadow(const Coverage& cov, int x, int y, const uint32_t* ramp) {
    const uint32_t n = cov.At(x - 1, y - 1);
    return n ? Blended(ramp, n / 16, cov.At(x, y)) : ramp[cov.At(x, y)];
}

uint32_t ShadowOther(const Coverage& cov, int x, int y, const uint32_t* ramp) {
    const uint32_t n = cov.At(x + 1, y + 1);
    return n ? Blended(ramp, n / 16, cov.At(x, y)) : ramp[cov.At(x, y)];
}

uint32_t SoftGlow(const Coverage& cov, int x, int y, const uint32_t* ramp) {
    const uint32_t c = cov.At(x, y);
    const uint32_t s = cov.Sum(x, y, 2) / 12;
    if (s >= 256)
        return Blended(ramp, 15, c);
    return s ? Blended(ramp, s / 16, c) : ramp[c];
}

class CFontConverter : public FontConverter {
public:
    CFontConverter(uint32_t bytesPerPixel, uint32_t effects, EntryFn entry)
        : FontConverter(bytesPerPixel, effects), m_entry(entry) {}
    void Convert(uint8_t* dest, uint32_t destPitch, const uint8_t* coverage, Coord2u size,
                 const uint32_t* ramp) const override {
        const Coverage cov = {coverage, int(size.x), int(size.y)};
        for (int y = 0; y < int(size.y); ++y) {
            uint8_t* row = dest + size_t(y) * destPitch * m_bytesPerPixel;
            for (int x = 0; x < int(size.x); ++x)
                Store(row + x * m_bytesPerPixel, m_bytesPerPixel, m_entry(cov, x, y, ramp));
        }
    }

private:
    EntryFn m_entry;
};

// Plain conversion, the one every text without effects takes: a ramp lookup per pixel and
// nothing read around it, so rows go straight through without the per-pixel entry call.
class CFontPlainConverter : public FontConverter {
public:
    explicit CFontPlainConverter(uint32_t bytesPerPixel) : FontConverter(bytesPerPixel, 0) {}
    void Convert(uint8_t* dest, uint32_t destPitch, const uint8_t* coverage, Coord2u size,
                 const uint32_t* ramp) const override {
        const uint32_t bpp = m_bytesPerPixel;
        for (uint32_t y = 0; y < size.y; ++y) {
            uint8_t* row = dest + size_t(y) * destPitch * bpp;
            const uint8_t* in = coverage + size_t(y) * size.x;
            if (bpp == 2) {
                for (uint32_t x = 0; x < size.x; ++x) {
                    const uint32_t entry = ramp[in[x]];
                    row[2 * x] = uint8_t(entry);
                    row[2 * x + 1] = uint8_t(entry >> 8);
                }
                continue;
            }
            for (uint32_t x = 0; x < size.x; ++x)
                Store(row + x * bpp, bpp, ramp[in[x]]);
        }
    }
};

} // namespace

FontConverter::FontConverter(uint32_t bytesPerPixel, uint32_t effects)
    : m_bytesPerPixel(bytesPerPixel), m_effects(effects) {}

void FontConverterRegisterAll() {
    TArray<const FontConverter*>& registry = Registry();
    if (registry.Count())
        return;
    // Built on the first call, never before: no static constructor runs this.
    static const CFontPlainConverter s_plain[] = {CFontPlainConverter(1), CFontPlainConverter(2),
                                                  CFontPlainConverter(4)};
    static const CFontConverter s_converters[] = {
        {2, 0x1, Bold},         {1, 0x4, Invert},    {2, 0x4, Invert},  {4, 0x4, Invert},
        {2, 0x8, Glow},         {1, 0x10, Shadow},   {2, 0x10, Shadow}, {4, 0x10, Shadow},
        {2, 0x20, ShadowOther}, {2, 0x40, SoftGlow},
    };
    for (const CFontPlainConverter& converter : s_plain)
        registry.Add(&converter);
    for (const CFontConverter& converter : s_converters)
        registry.Add(&converter);
}

const FontConverter* FontConverterFind(uint32_t bytesPerPixel, uint32_t effects) {
    const uint32_t key = (effects << 2) ^ bytesPerPixel;
    const TArray<const FontConverter*>& registry = Registry();
    for (unsigned i = 0; i < registry.Count(); ++i)
        if (registry[i]->Key() == key && registry[i]->m_bytesPerPixel == bytesPerPixel &&
            registry[i]->m_effects == effects)
            return registry[i];
    return nullptr;
}

void FontBuildRamp(uint32_t* ramp, uint32_t format, uint32_t color, const uint8_t levels[4]) {
    const uint32_t l0 = levels[0], l1 = levels[1], l2 = levels[2], l3 = levels[3];
    uint32_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = (color >> (8 * i)) & 0xFF;
    uint32_t dark[3], bright[3];
    for (int i = 0; i < 3; ++i) {
        // A level 2 of 0 leaves no room below it: the dark colour is black.
        dark[i] = l2 ? c[i] * std::min(l1, l2) / l2 : 0;
        const uint32_t other = std::max(c[(i + 1) % 3], c[(i + 2) % 3]);
        bright[i] = std::min(255u, (5 * c[i] + other) / 3);
    }
    uint32_t alpha[256], k[256][3];
    for (uint32_t j = 0; j < 256; ++j) {
        alpha[j] = j <= l0 ? 0 : (j < l1 ? c[3] * (j - l0) / (l1 - l0) : c[3]);
        for (int i = 0; i < 3; ++i) {
            if (j > l2)
                k[j][i] = j < l3 ? c[i] + (int32_t(bright[i]) - int32_t(c[i])) * int32_t(j - l2) /
                                              int32_t(l3 - l2)
                                 : bright[i];
            else
                k[j][i] = j > l1 ? dark[i] + (int32_t(c[i]) - int32_t(dark[i])) * int32_t(j - l1) /
                                                 int32_t(l2 - l1)
                                 : dark[i];
        }
        ramp[FONT_RAMP_NORMAL + j] = ImgFmtConvertPixel(
            format, GR_FORMAT_ARGB8888, alpha[j] << 24 | k[j][2] << 16 | k[j][1] << 8 | k[j][0]);
    }
    for (uint32_t b = 0; b < 16; ++b) {
        const uint32_t halo = alpha[16 * b];
        for (uint32_t j = 0; j < 256; ++j) {
            const uint32_t o = 255 - (255 - halo) * (255 - alpha[j]) / 255;
            uint32_t kk[3] = {k[j][0], k[j][1], k[j][2]};
            if (o)
                for (uint32_t& v : kk)
                    v = v * alpha[j] / o;
            ramp[FONT_RAMP_BLENDED_BLACK + 256 * b + j] = ImgFmtConvertPixel(
                format, GR_FORMAT_ARGB8888, o << 24 | kk[2] << 16 | kk[1] << 8 | kk[0]);
        }
    }
}

void FontConvert(uint8_t* const* destLevels, Coord2u destPos, uint32_t destWidth,
                 const uint8_t* const* coverage, Coord2u coverageDims, uint32_t levelCount,
                 uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel) {
    ASSERTMSG(destWidth >= coverageDims.x, "destWidth >= bandDims.x");
    effects &= FONT_EFFECT_MASK;
    const FontConverter* conv = FontConverterFind(bytesPerPixel, effects);
    if (!conv) {
        LogMsgA(2, "FontConvert(): No converter available for effects 0x%x", effects);
        conv = FontConverterFind(bytesPerPixel, 0);
    }
    ASSERTMSG(conv, "conv");
    for (uint32_t i = 0; i < levelCount; ++i) {
        const uint32_t pitch = std::max(1u, destWidth >> i);
        uint8_t* dest = destLevels[i] + size_t(bytesPerPixel) *
                                            ((destPos.y >> i) * size_t(pitch) + (destPos.x >> i));
        const Coord2u size = {std::max(1u, coverageDims.x >> i), std::max(1u, coverageDims.y >> i)};
        conv->Convert(dest, pitch, coverage[i], size, ramp);
    }
}
