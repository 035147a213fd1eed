// The plain texel formats as channels, one reader per format: D3d9ReadTexel's switch and the
// row walk's sampler (which picks its reader once per draw) both call these, so the two can
// never disagree on a texel.
#pragma once

#include <array>
#include <cstring>

#include <emmintrin.h>

#include "platform/d3d9/d3d9raster.h"

// k / top exactly, as a table: the same division, done once.
template <uint32_t TOP>
inline constexpr std::array<float, TOP + 1> D3D9_LEVELS = [] {
    std::array<float, TOP + 1> table{};
    for (uint32_t k = 0; k <= TOP; ++k)
        table[k] = static_cast<float>(k) / static_cast<float>(TOP);
    return table;
}();

inline uint32_t ID3d9Load16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}

inline uint32_t ID3d9Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4); // the device runs on little-endian machines only
    return v;
}

inline uint64_t ID3d9Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// Each reader: BYTES per texel and Read(p) -> r, g, b, a.
// Bytes b, g, r, a as channels r, g, b, a over 255: the division is exact to the nearest, as
// D3D9_UNIT's is, four lanes at once.
inline D3d9Vec4 ID3d9UnitBgra(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgra = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(ID3d9Load32(p))), zero), zero);
    const __m128 rgba = _mm_cvtepi32_ps(_mm_shuffle_epi32(bgra, _MM_SHUFFLE(3, 0, 1, 2)));
    return D3d9Vec4(_mm_div_ps(rgba, _mm_set1_ps(255.0f)));
}

struct ID3d9TexelA8R8G8B8 {
    static constexpr uint32_t BYTES = 4;
    static D3d9Vec4 Read(const uint8_t* p) { return ID3d9UnitBgra(p); }
};
struct ID3d9TexelX8R8G8B8 {
    static constexpr uint32_t BYTES = 4;
    static D3d9Vec4 Read(const uint8_t* p) {
        D3d9Vec4 c = ID3d9UnitBgra(p);
        c[3] = 1.0f;
        return c;
    }
};
struct ID3d9TexelR5G6B5 {
    static constexpr uint32_t BYTES = 2;
    static D3d9Vec4 Read(const uint8_t* p) {
        const uint32_t v = ID3d9Load16(p);
        return D3d9Vec4{D3D9_LEVELS<31>[v >> 11], D3D9_LEVELS<63>[(v >> 5) & 63],
                        D3D9_LEVELS<31>[v & 31], 1.0f};
    }
};
template <bool ALPHA> struct ID3d9TexelX1R5G5B5 {
    static constexpr uint32_t BYTES = 2;
    static D3d9Vec4 Read(const uint8_t* p) {
        const uint32_t v = ID3d9Load16(p);
        return D3d9Vec4{D3D9_LEVELS<31>[(v >> 10) & 31], D3D9_LEVELS<31>[(v >> 5) & 31],
                        D3D9_LEVELS<31>[v & 31], ALPHA ? static_cast<float>(v >> 15) : 1.0f};
    }
};
using ID3d9TexelA1R5G5B5 = ID3d9TexelX1R5G5B5<true>;
struct ID3d9TexelA4R4G4B4 {
    static constexpr uint32_t BYTES = 2;
    static D3d9Vec4 Read(const uint8_t* p) {
        const uint32_t v = ID3d9Load16(p);
        return D3d9Vec4{D3D9_LEVELS<15>[(v >> 8) & 15], D3D9_LEVELS<15>[(v >> 4) & 15],
                        D3D9_LEVELS<15>[v & 15], D3D9_LEVELS<15>[v >> 12]};
    }
};
struct ID3d9TexelA8 {
    static constexpr uint32_t BYTES = 1;
    static D3d9Vec4 Read(const uint8_t* p) { return D3d9Vec4{0.0f, 0.0f, 0.0f, D3D9_UNIT[p[0]]}; }
};
struct ID3d9TexelL8 {
    static constexpr uint32_t BYTES = 1;
    static D3d9Vec4 Read(const uint8_t* p) {
        const float l = D3D9_UNIT[p[0]];
        return D3d9Vec4{l, l, l, 1.0f};
    }
};
struct ID3d9TexelA8L8 {
    static constexpr uint32_t BYTES = 2;
    static D3d9Vec4 Read(const uint8_t* p) {
        const float l = D3D9_UNIT[p[0]];
        return D3d9Vec4{l, l, l, D3D9_UNIT[p[1]]};
    }
};
struct ID3d9TexelA4L4 {
    static constexpr uint32_t BYTES = 1;
    static D3d9Vec4 Read(const uint8_t* p) {
        const float l = D3D9_LEVELS<15>[p[0] & 15];
        return D3d9Vec4{l, l, l, D3D9_LEVELS<15>[p[0] >> 4]};
    }
};

// Bump offsets: two signed bytes over 127, -128 taken as -1.
inline float ID3d9Signed8(uint8_t v) {
    const int32_t s = static_cast<int8_t>(v);
    return s < -127 ? -1.0f : static_cast<float>(s) / 127.0f;
}
struct ID3d9TexelV8U8 {
    static constexpr uint32_t BYTES = 2;
    static D3d9Vec4 Read(const uint8_t* p) {
        return D3d9Vec4{ID3d9Signed8(p[0]), ID3d9Signed8(p[1]), 1.0f, 1.0f};
    }
};

// Calls f(reader) with the reader of `format`; false for a format without one here.
template <class F> bool ID3d9WithTexelReader(uint32_t format, F f) {
    switch (format) {
    case D3D9_FMT_A8R8G8B8:
        return f(ID3d9TexelA8R8G8B8{}), true;
    case D3D9_FMT_X8R8G8B8:
        return f(ID3d9TexelX8R8G8B8{}), true;
    case D3D9_FMT_R5G6B5:
        return f(ID3d9TexelR5G6B5{}), true;
    case D3D9_FMT_X1R5G5B5:
        return f(ID3d9TexelX1R5G5B5<false>{}), true;
    case D3D9_FMT_A1R5G5B5:
        return f(ID3d9TexelA1R5G5B5{}), true;
    case D3D9_FMT_A4R4G4B4:
        return f(ID3d9TexelA4R4G4B4{}), true;
    case D3D9_FMT_A8:
        return f(ID3d9TexelA8{}), true;
    case D3D9_FMT_L8:
        return f(ID3d9TexelL8{}), true;
    case D3D9_FMT_A8L8:
        return f(ID3d9TexelA8L8{}), true;
    case D3D9_FMT_A4L4:
        return f(ID3d9TexelA4L4{}), true;
    case D3D9_FMT_V8U8:
        return f(ID3d9TexelV8U8{}), true;
    default:
        return false;
    }
}
