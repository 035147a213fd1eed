// Test fixtures of the converter tests: padded images with a guard byte outside the area, a
// seeded byte generator, and reference pixel rules written out from the channel formulas
// (bit replication, the ((a + 1) * (2^n - 1) + 128) >> 8 narrowing), independent of the
// precision table and of the converters' own helpers.
#pragma once

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgblit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace blittest {

constexpr uint8_t GUARD = 0xCD;

// The death-test regex of an assertion with exactly this text.
inline std::string Rx(const char* text) {
    std::string out = "Assertion: ";
    for (const char* p = text; *p; ++p) {
        if (std::strchr("\\^$.|?*+()[]{}", *p))
            out += '\\';
        out += *p;
    }
    return out + "\n";
}

// Deterministic bytes, so a failure reproduces.
class Bytes {
public:
    explicit Bytes(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    uint32_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    uint8_t Byte() { return uint8_t(Next()); }
    void Fill(std::vector<uint8_t>* data) {
        for (uint8_t& b : *data)
            b = Byte();
    }

private:
    uint32_t m_state;
};

inline bool IsBlock(unsigned format) {
    return format >= GR_FORMAT_DXT1;
}
inline unsigned BlockBytes(unsigned format) {
    return (format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA) ? 8 : 16;
}
inline unsigned PixelBytes(unsigned format) {
    return ImgFmtGetBitCount(format) / 8;
}

// One level of dims in a format, every row padded by `pad` guard bytes.
struct Image {
    Image(unsigned formatIn, Coord2u dimsIn, unsigned pad = 3) : format(formatIn), dims(dimsIn) {
        if (IsBlock(format)) {
            rowBytes = ((dims.x + 3) / 4) * BlockBytes(format);
            rows = (dims.y + 3) / 4;
        } else {
            rowBytes = dims.x * PixelBytes(format);
            rows = dims.y;
        }
        pitch = int32_t(rowBytes + pad);
        data.assign(size_t(pitch) * rows, GUARD);
    }
    uint8_t* Unit(unsigned x, unsigned y) { // pixel (x, y), or block (x, y) of a block format
        return data.data() + Offset(x, y);
    }
    const uint8_t* Unit(unsigned x, unsigned y) const { return data.data() + Offset(x, y); }
    size_t Offset(unsigned x, unsigned y) const {
        return size_t(pitch) * y + x * (IsBlock(format) ? BlockBytes(format) : PixelBytes(format));
    }
    void FillArea(Bytes* gen) {
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned i = 0; i < rowBytes; ++i)
                data[size_t(pitch) * r + i] = gen->Byte();
        }
    }
    bool PaddingIntact() const {
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned i = rowBytes; i < unsigned(pitch); ++i) {
                if (data[size_t(pitch) * r + i] != GUARD)
                    return false;
            }
        }
        return true;
    }

    unsigned format;
    Coord2u dims;
    unsigned rowBytes = 0, rows = 0;
    int32_t pitch = 0;
    std::vector<uint8_t> data;
};

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline uint32_t ChA(uint32_t c) {
    return c >> 24;
}
inline uint32_t ChR(uint32_t c) {
    return (c >> 16) & 0xFF;
}
inline uint32_t ChG(uint32_t c) {
    return (c >> 8) & 0xFF;
}
inline uint32_t ChB(uint32_t c) {
    return c & 0xFF;
}

inline uint32_t Widen(uint32_t v, unsigned bits) {
    switch (bits) {
    case 4:
        return v * 17;
    case 5:
        return (v << 3) | (v >> 2);
    case 6:
        return (v << 2) | (v >> 4);
    default:
        return v;
    }
}
inline uint32_t Narrow(uint32_t v, unsigned bits) {
    return ((v + 1) * ((1u << bits) - 1) + 128) >> 8;
}
inline uint32_t Luma(uint32_t c) {
    return (14443 * ChR(c) + 46649 * ChG(c) + 4701 * ChB(c)) >> 16;
}
inline uint32_t Load16(const uint8_t* p) {
    return uint32_t(p[0] | (p[1] << 8));
}
inline uint32_t Load32(const uint8_t* p) {
    return Load16(p) | (Load16(p + 2) << 16);
}

// "ARGB 8888" of one pixel of an uncompressed format.
inline uint32_t RefExpand(unsigned format, const uint8_t* p, const uint32_t* palette) {
    const uint32_t v16 = Load16(p);
    switch (format) {
    case GR_FORMAT_ARGB8888:
        return Load32(p);
    case GR_FORMAT_XRGB8888:
        return Load32(p) | 0xFF000000u;
    case GR_FORMAT_ARGB4444:
        return Argb(Widen(v16 >> 12, 4), Widen((v16 >> 8) & 15, 4), Widen((v16 >> 4) & 15, 4),
                    Widen(v16 & 15, 4));
    case GR_FORMAT_ARGB1555:
        return Argb((v16 & 0x8000) ? 255 : 0, Widen((v16 >> 10) & 31, 5), Widen((v16 >> 5) & 31, 5),
                    Widen(v16 & 31, 5));
    case GR_FORMAT_RGB888:
        return Argb(255, p[2], p[1], p[0]);
    case GR_FORMAT_RGB565:
        return Argb(255, Widen(v16 >> 11, 5), Widen((v16 >> 5) & 63, 6), Widen(v16 & 31, 5));
    case GR_FORMAT_RGB555:
        return Argb(255, Widen((v16 >> 10) & 31, 5), Widen((v16 >> 5) & 31, 5), Widen(v16 & 31, 5));
    case GR_FORMAT_R32F: {
        float f;
        std::memcpy(&f, p, 4);
        const uint32_t v = uint32_t(float(255.0f * f)) & 0xFF;
        return Argb(255, v, v, v);
    }
    case GR_FORMAT_AL88:
        return Argb(p[1], p[0], p[0], p[0]);
    case GR_FORMAT_AL44: {
        const uint32_t l = Widen(p[0] & 15, 4);
        return Argb(Widen(p[0] >> 4, 4), l, l, l);
    }
    case GR_FORMAT_AL8:
        return Argb(p[0], p[0], p[0], p[0]);
    case GR_FORMAT_L8:
        return Argb(255, p[0], p[0], p[0]);
    case GR_FORMAT_A8:
        return Argb(p[0], 255, 255, 255);
    case GR_FORMAT_P8:
        return palette[p[0]];
    case GR_FORMAT_VU88:
        return Argb(255, p[0] ^ 0x80u, p[1] ^ 0x80u, 255);
    }
    return 0;
}

// The colour entries of a colour block: alpha 255 for DXT1 (entry 3 of three-colour order
// clear), alpha 0 for the 16-byte formats.
inline void RefEntries(uint32_t e[4], const uint8_t* colorBlock, bool dxt1) {
    const uint32_t c0 = Load16(colorBlock), c1 = Load16(colorBlock + 2);
    auto expand = [](uint32_t v) {
        return Argb(0, Widen(v >> 11, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5));
    };
    const uint32_t a = expand(c0), b = expand(c1);
    const uint32_t opaque = dxt1 ? 0xFF000000u : 0;
    auto mix = [&](unsigned wa, unsigned wb, unsigned n) {
        return Argb(0, (wa * ChR(a) + wb * ChR(b) + n / 2) / n,
                    (wa * ChG(a) + wb * ChG(b) + n / 2) / n,
                    (wa * ChB(a) + wb * ChB(b) + n / 2) / n);
    };
    e[0] = a | opaque;
    e[1] = b | opaque;
    if (c0 > c1) {
        e[2] = mix(2, 1, 3) | opaque;
        e[3] = mix(1, 2, 3) | opaque;
    } else {
        e[2] = mix(1, 1, 2) | opaque;
        e[3] = mix(1, 1, 2);
    }
}

inline uint32_t RefInterpolatedAlpha(const uint8_t* half, unsigned k) {
    const uint32_t a0 = half[0], a1 = half[1];
    uint64_t bits = 0;
    for (int i = 7; i >= 2; --i)
        bits = (bits << 8) | half[i];
    const uint32_t idx = uint32_t(bits >> (3 * k)) & 7;
    if (idx < 2)
        return idx ? a1 : a0;
    if (a0 > a1)
        return ((8 - idx) * a0 + (idx - 1) * a1 + 3) / 7;
    if (idx >= 6)
        return idx == 6 ? 0 : 255;
    return ((6 - idx) * a0 + (idx - 1) * a1 + 2) / 5;
}

inline uint32_t RefExplicitAlpha(const uint8_t* half, unsigned k) {
    return ((half[k / 2] >> (4 * (k & 1))) & 15) * 17;
}

inline uint32_t RefUnpremultiply(uint32_t c) {
    const uint32_t a = ChA(c);
    if (!a)
        return c;
    auto ch = [a](uint32_t v) {
        const uint32_t u = (v * 255 + a / 2) / a;
        return u > 255 ? 255 : u;
    };
    return Argb(a, ch(ChR(c)), ch(ChG(c)), ch(ChB(c)));
}

// "ARGB 8888" of texel k of a block, as the decoders into "ARGB 8888" give it.
inline uint32_t RefTexel(unsigned format, const uint8_t* block, unsigned k) {
    uint32_t e[4];
    if (format == GR_FORMAT_DXT1) {
        RefEntries(e, block, true);
        return e[(Load32(block + 4) >> (2 * k)) & 3];
    }
    if (format == GR_FORMAT_DXTA)
        return (RefInterpolatedAlpha(block, k) << 24) | 0xFFFFFF;
    RefEntries(e, block + 8, false);
    const uint32_t color = e[(Load32(block + 12) >> (2 * k)) & 3];
    const bool explicitAlpha = format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
    const uint32_t alpha =
        explicitAlpha ? RefExplicitAlpha(block, k) : RefInterpolatedAlpha(block, k);
    switch (format) {
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT4:
        return RefUnpremultiply(color | (alpha << 24));
    case GR_FORMAT_DXTL:
        return Argb(255, (ChR(color) * alpha + 128) / 255, (ChG(color) * alpha + 128) / 255,
                    (ChB(color) * alpha + 128) / 255);
    case GR_FORMAT_DXTN:
        return Argb(255, alpha, ChG(color), ChB(color));
    default:
        return color | (alpha << 24);
    }
}

// "ARGB 8888" of pixel (x, y) of an image in any format.
inline uint32_t RefPixel(const Image& image, unsigned x, unsigned y, const uint32_t* palette) {
    if (IsBlock(image.format))
        return RefTexel(image.format, image.Unit(x / 4, y / 4), 4 * (y & 3) + (x & 3));
    return RefExpand(image.format, image.Unit(x, y), palette);
}

// Packed value of an "ARGB 8888" colour in an uncompressed format.
inline uint32_t RefPack(unsigned format, uint32_t c, const uint8_t* inverse) {
    switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_XRGB8888:
        return c;
    case GR_FORMAT_ARGB4444:
        return (Narrow(ChA(c), 4) << 12) | (Narrow(ChR(c), 4) << 8) | (Narrow(ChG(c), 4) << 4) |
               Narrow(ChB(c), 4);
    case GR_FORMAT_ARGB1555:
        return (ChA(c) >= 128 ? 0x8000 : 0) | (Narrow(ChR(c), 5) << 10) | (Narrow(ChG(c), 5) << 5) |
               Narrow(ChB(c), 5);
    case GR_FORMAT_RGB888:
        return c & 0xFFFFFF;
    case GR_FORMAT_RGB565:
        return (Narrow(ChR(c), 5) << 11) | (Narrow(ChG(c), 6) << 5) | Narrow(ChB(c), 5);
    case GR_FORMAT_RGB555:
        return (Narrow(ChR(c), 5) << 10) | (Narrow(ChG(c), 5) << 5) | Narrow(ChB(c), 5);
    case GR_FORMAT_AL88:
        return Luma(c) | (ChA(c) << 8);
    case GR_FORMAT_AL44:
        return (Narrow(ChA(c), 4) << 4) | Narrow(Luma(c), 4);
    case GR_FORMAT_AL8:
    case GR_FORMAT_L8:
        return Luma(c);
    case GR_FORMAT_A8:
        return ChA(c);
    case GR_FORMAT_P8: {
        const uint32_t key =
            (Narrow(ChR(c), 5) << 11) | (Narrow(ChG(c), 6) << 5) | Narrow(ChB(c), 5);
        return ChA(c) >= 128 ? inverse[key] : inverse[65536];
    }
    case GR_FORMAT_VU88:
        return (ChR(c) ^ 0x80) | ((ChG(c) ^ 0x80) << 8);
    }
    return 0;
}

inline uint32_t LoadUnit(const uint8_t* p, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Runs the converter registered for the triple over whole images.
inline void RunConverter(unsigned destFormat, unsigned sourceFormat, uint32_t flags, Image* dest,
                         const Image& source, Coord2u dims, const uint32_t* destPalette = nullptr,
                         const uint8_t* destInverse = nullptr,
                         const uint32_t* sourcePalette = nullptr) {
    const IImgBlitter* blitter = ImgBltFind(ImgBltKey(destFormat, sourceFormat, flags));
    ASSERT_NE(blitter, nullptr) << "no converter for " << destFormat << " <- " << sourceFormat
                                << " flags " << flags;
    blitter->Blt(dest->data.data(), destPalette, destInverse, dest->pitch, source.data.data(),
                 sourcePalette, source.pitch, &dims);
}

// The 16 texels a block encoder gathers at block (bx, by): texels outside dims repeat the
// one gathered before.
inline void GatherBlock(uint32_t texels[16], const Image& source, Coord2u dims, unsigned bx,
                        unsigned by) {
    uint32_t prev = 0;
    for (unsigned k = 0; k < 16; ++k) {
        const unsigned x = 4 * bx + (k & 3), y = 4 * by + (k >> 2);
        if (x < dims.x && y < dims.y)
            prev = RefPixel(source, x, y, nullptr);
        texels[k] = prev;
    }
}

} // namespace blittest
