// Fixtures of the image file tests: images filled with a fixed pattern, and a read-back of a
// file through one reader's probe and read into a fresh level chain.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/exeheap.h"
#include "engine/gr/img/imgapi.h"

#include <cstdint>
#include <cstring>

namespace imgfiletest {

using ProbeFn = uint32_t (*)(const uint8_t*, uint32_t, unsigned*, Coord2u*, unsigned*);
using ReadFn = uint32_t (*)(const uint8_t*, uint32_t, unsigned, Coord2u, unsigned, uint8_t* const*,
                            uint32_t*);
using WriteFn = uint32_t (*)(const uint8_t* const*, const uint32_t*, unsigned, Coord2u, unsigned,
                             TArray<uint8_t>*);

inline uint8_t PatternByte(uint32_t seed, unsigned level, uint32_t i) {
    uint32_t h = seed * 0x9E3779B1u ^ (level + 1) * 0x85EBCA77u ^ i * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return uint8_t(h);
}

// A level chain (and palette for "P 8") owned by the fixture.
struct Image {
    unsigned format = GR_FORMATS;
    Coord2u dims = {0, 0};
    unsigned levels = 0;
    uint8_t** bits = nullptr;
    uint32_t* palette = nullptr;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() { MemFree(bits); }

    void Alloc(unsigned fmt, Coord2u size, unsigned count) {
        MemFree(bits);
        format = fmt;
        dims = size;
        bits = ImgMemAlloc(fmt, size, count, &palette);
        const unsigned full = ImgCalcLevelCount(size);
        levels = count && count < full ? count : full;
    }
    uint32_t LevelBytes(unsigned level) const {
        return ImgCalcFormatLevelSize(format, dims, level);
    }
    // Every byte from the pattern; palette entries opaque unless translucent is asked for.
    void Fill(uint32_t seed, bool translucentPalette = false) {
        for (unsigned level = 0; level < levels; ++level) {
            for (uint32_t i = 0; i < LevelBytes(level); ++i)
                bits[level][i] = PatternByte(seed, level, i);
        }
        if (palette) {
            for (unsigned i = 0; i < 256; ++i) {
                const uint32_t rgb = uint32_t(PatternByte(seed, 99, i)) << 16 |
                                     uint32_t(PatternByte(seed, 98, i)) << 8 |
                                     PatternByte(seed, 97, i);
                palette[i] = (translucentPalette && i == 7 ? 0x80000000u : 0xFF000000u) | rgb;
            }
        }
    }
    bool LevelEquals(const Image& other, unsigned level) const {
        return !std::memcmp(bits[level], other.bits[level], LevelBytes(level));
    }
};

// Probes and reads a file into out (allocated for what the probe reports); false when the
// probe refuses it or the read fails.
inline bool Load(ProbeFn probe, ReadFn read, const uint8_t* data, uint32_t bytes, Image* out) {
    unsigned format, levels;
    Coord2u dims;
    if (!probe(data, bytes, &format, &dims, &levels) || !levels)
        return false;
    out->Alloc(format, dims, 0);
    out->levels = levels;
    return read(data, bytes, format, dims, levels, out->bits, out->palette) != 0;
}

inline bool Load(ProbeFn probe, ReadFn read, const TArray<uint8_t>& file, Image* out) {
    return Load(probe, read, file.Ptr(), file.Count(), out);
}

} // namespace imgfiletest
