// Helpers of the image algorithm tests: death-test patterns, seeded bytes, level chains with
// exact-size levels (so the address sanitizer sees any access past a level) and decoding of
// block levels into pixels for comparisons in pixel terms.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"

namespace algotest {

// The death-test regex of an assertion with exactly this text.
inline std::string Rx(const char* text) {
    std::string out = "Assertion: ";
    for (const char* p = text; *p; ++p) {
        if (std::strchr("\\^$.|?*+()[]{}", *p))
            out += '\\';
        out += *p;
    }
    return out;
}

// Deterministic bytes, so a failure reproduces.
class Bytes {
public:
    explicit Bytes(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    uint32_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    void Fill(std::vector<uint8_t>* data) {
        for (uint8_t& b : *data)
            b = uint8_t(Next());
    }

private:
    uint32_t m_state;
};

inline bool IsBlock(unsigned format) {
    return ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
}
inline unsigned BlockBytes(unsigned format) {
    return (format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA) ? 8 : 16;
}

inline Coord2u LevelDims(Coord2u dims, unsigned level) {
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

// Bytes of one packed level: pixel rows, or block rows of whole blocks.
inline size_t LevelBytes(unsigned format, Coord2u dims) {
    if (IsBlock(format))
        return size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4) * BlockBytes(format);
    return size_t(dims.x) * dims.y * (ImgFmtGetBitCount(format) / 8);
}

// A chain whose levels are separate heap blocks of exactly their size.
struct Chain {
    Chain(unsigned formatIn, Coord2u dimsIn, unsigned levelCount) : format(formatIn), dims(dimsIn) {
        for (unsigned i = 0; i < levelCount; ++i)
            data.emplace_back(LevelBytes(format, LevelDims(dims, i)));
        for (auto& level : data)
            ptrs.push_back(level.data());
    }
    void Randomise(uint32_t seed) {
        Bytes bytes(seed);
        for (auto& level : data)
            bytes.Fill(&level);
    }
    uint8_t* const* Levels() { return ptrs.data(); }

    unsigned format;
    Coord2u dims;
    std::vector<std::vector<uint8_t>> data;
    std::vector<uint8_t*> ptrs;
};

// Decoding parameters of each block format, colour as stored.
inline unsigned AlphaEnc(unsigned format) {
    switch (format) {
    case GR_FORMAT_DXT1:
        return DXT_ALPHA_ONEBIT;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3:
        return DXT_ALPHA_EXPLICIT;
    default:
        return DXT_ALPHA_INTERPOLATED;
    }
}
inline unsigned PlainColor(unsigned format) {
    return format == GR_FORMAT_DXTA ? DXT_COLOR_ALPHA_ONLY : DXT_COLOR_PLAIN;
}

// The dims.x x dims.y pixels of a block level, row-major, colour as stored.
inline std::vector<uint32_t> DecodeLevel(unsigned format, const uint8_t* bits, Coord2u dims) {
    std::vector<uint32_t> out(size_t(dims.x) * dims.y);
    const unsigned across = (dims.x + 3) / 4;
    for (unsigned y = 0; y < dims.y; ++y) {
        for (unsigned x = 0; x < dims.x; ++x) {
            uint32_t px[16];
            const uint8_t* block = bits + (size_t(y / 4) * across + x / 4) * BlockBytes(format);
            ImgDxtDecodeBlock(px, block, AlphaEnc(format), PlainColor(format));
            out[size_t(y) * dims.x + x] = px[(y % 4) * 4 + x % 4];
        }
    }
    return out;
}

// One block of 16 "ARGB 8888" pixels encoded as the converters store the format, as bytes.
inline void EncodeBlock(uint8_t* out, unsigned format, const uint32_t pixels[16]) {
    uint32_t work[16];
    std::memcpy(work, pixels, sizeof(work));
    unsigned colorKind = PlainColor(format);
    if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT4)
        colorKind = DXT_COLOR_PREMULTIPLIED;
    if (format == GR_FORMAT_DXTL)
        colorKind = DXT_COLOR_INTENSITY;
    uint32_t words[4];
    unsigned count = 0;
    ImgDxtEncodeBlock(words, &count, work, AlphaEnc(format), colorKind);
    for (unsigned i = 0; i < count; ++i)
        StoreU32(out + 4 * i, words[i]);
}

// A block level whose every pixel comes from pixelAt(x, y), padded with the edge pixel.
template <class F> std::vector<uint8_t> EncodeLevel(unsigned format, Coord2u dims, F pixelAt) {
    std::vector<uint8_t> out(LevelBytes(format, dims));
    const unsigned across = (dims.x + 3) / 4;
    for (unsigned by = 0; by < (dims.y + 3) / 4; ++by) {
        for (unsigned bx = 0; bx < across; ++bx) {
            uint32_t px[16];
            for (unsigned i = 0; i < 16; ++i) {
                unsigned x = bx * 4 + i % 4, y = by * 4 + i / 4;
                px[i] = pixelAt(x < dims.x ? x : dims.x - 1, y < dims.y ? y : dims.y - 1);
            }
            EncodeBlock(out.data() + (size_t(by) * across + bx) * BlockBytes(format), format, px);
        }
    }
    return out;
}

} // namespace algotest
