// Texture sampling: addressing, point and linear filters, mip levels and cube faces.
#include <algorithm>
#include <cmath>

#include "platform/d3d9/d3d9raster.h"

namespace {

// Brings a texel index into 0 to n - 1. It needs n of at least 1, as the remainder below would
// otherwise divide by zero.
int32_t Address(int32_t i, int32_t n, uint32_t mode) {
    if (i >= 0 && i < n)
        return i; // every mode keeps a texel inside the texture; spares the division
    if (mode == D3D9_TADDRESS_CLAMP)
        return std::clamp(i, 0, n - 1);
    if (mode == D3D9_TADDRESS_WRAP && (n & (n - 1)) == 0)
        return i & (n - 1); // the positive remainder, without a division

    // Mirroring repeats every 2 * n texels, with the second half reversed. For n = 4, index 4
    // gives 7 - 4 = 3, and -1 becomes 7, then 0. Modes other than clamp and mirror wrap here.
    int32_t period = mode == D3D9_TADDRESS_MIRROR ? 2 * n : n;
    int32_t m = i % period;
    if (m < 0)
        m += period;
    return m < n ? m : period - 1 - m;
}

float Square(float v) {
    return v * v;
}

// The texel after i: wrapping only steps past the end back to 0.
int32_t Next(int32_t i, int32_t n, uint32_t mode) {
    if (mode != D3D9_TADDRESS_WRAP)
        return Address(i + 1, n, mode);
    // Addressing i first means one division serves both neighbours' worth of work here. For n = 6,
    // index -1 becomes 5, then 6, then 0.
    int32_t next = Address(i, n, mode) + 1;
    return next == n ? 0 : next;
}

D3d9Color Lerp(const D3d9Color& a, const D3d9Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// The coordinates must already have gone through Address; no range is checked here.
void Fetch(CD3d9Surface* level, int32_t x, int32_t y, D3d9Color* out) {
    *out = D3d9ReadTexel(level->Desc().format, level->Storage(), level->Pitch(),
                         static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// Colours go out through pointers: returned in registers, their halves would meet again
// through memory at every call.
void SampleLevel(CD3d9Surface* level, float u, float v, uint32_t filter, uint32_t addressU,
                 uint32_t addressV, D3d9Color* out) {
    int32_t w = static_cast<int32_t>(level->Desc().width);
    int32_t h = static_cast<int32_t>(level->Desc().height);
    float s = u * static_cast<float>(w), t = v * static_cast<float>(h);
    // Such values cannot go through the casts to int32_t below, whose result would be undefined.
    // Texel 0, 0 stands in for them.
    if (!std::isfinite(s) || !std::isfinite(t) || std::fabs(s) > 1e8f || std::fabs(t) > 1e8f)
        return Fetch(level, 0, 0, out);
    if (filter != D3D9_TEXF_LINEAR) {
        int32_t x = Address(static_cast<int32_t>(std::floor(s)), w, addressU);
        int32_t y = Address(static_cast<int32_t>(std::floor(t)), h, addressV);
        return Fetch(level, x, y, out);
    }
    // Texel centres lie at half positions, so the shift makes the fraction a blend weight. With s
    // = 2.0 it becomes 1.5: texels 1 and 2 count half each.
    s -= 0.5f;
    t -= 0.5f;
    float fs = std::floor(s), ft = std::floor(t);
    int32_t x0 = static_cast<int32_t>(fs), y0 = static_cast<int32_t>(ft);
    const uint32_t x[2] = {static_cast<uint32_t>(Address(x0, w, addressU)),
                           static_cast<uint32_t>(Next(x0, w, addressU))};
    const uint32_t y[2] = {static_cast<uint32_t>(Address(y0, h, addressV)),
                           static_cast<uint32_t>(Next(y0, h, addressV))};
    D3d9Color taps[4];
    // The quad comes back row by row: taps 0 and 1 from the upper row, 2 and 3 from the lower.
    ID3d9ReadTexelQuad(level->Desc().format, level->Storage(), level->Pitch(), x, y, taps);
    D3d9Color top = Lerp(taps[0], taps[1], s - fs);
    D3d9Color bottom = Lerp(taps[2], taps[3], s - fs);
    *out = Lerp(top, bottom, t - ft);
}

// Face and face coordinates of a direction, by its major axis.
uint32_t CubeFace(const float d[3], float* u, float* v) {
    float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    float sc, tc, ma;
    uint32_t face;
    // Ties go to x before y and y before z. Direction (2, 1, -1) picks face 0 with sc 1, tc -1 and
    // ma 2, giving u 0.75 and v 0.25.
    if (ax >= ay && ax >= az) {
        face = d[0] >= 0 ? 0 : 1;
        sc = d[0] >= 0 ? -d[2] : d[2];
        tc = -d[1];
        ma = ax;
    } else if (ay >= az) {
        face = d[1] >= 0 ? 2 : 3;
        sc = d[0];
        tc = d[1] >= 0 ? d[2] : -d[2];
        ma = ay;
    } else {
        face = d[2] >= 0 ? 4 : 5;
        sc = d[2] >= 0 ? d[0] : -d[0];
        tc = -d[1];
        ma = az;
    }
    // A zero direction would divide by zero; with 1 it lands in the middle of face 0.
    ma = ma > 0 ? ma : 1;
    *u = (sc / ma + 1) * 0.5f;
    *v = (tc / ma + 1) * 0.5f;
    return face;
}

} // namespace

void ID3d9SampleInto(const D3d9DrawState& state, uint32_t sampler, const float coord[3],
                     const float ddx[2], const float ddy[2], D3d9Color* out) {
    CD3d9Texture* texture = state.textures[sampler];
    // An empty sampler reads as opaque black.
    if (texture == nullptr) {
        *out = {0, 0, 0, 1};
        return;
    }
    const uint32_t* s = state.samplerStates[sampler];
    float u = coord[0], v = coord[1];
    uint32_t face = 0;
    uint32_t addressU = s[D3D9_SAMP_ADDRESSU], addressV = s[D3D9_SAMP_ADDRESSV];
    if (texture->IsCube()) {
        face = CubeFace(coord, &u, &v);
        // The taps stay on the chosen face; wrapping would bring in texels from its opposite edge.
        addressU = addressV = D3D9_TADDRESS_CLAMP;
    }
    float w = static_cast<float>(texture->Level(0, 0)->Desc().width);
    float h = static_cast<float>(texture->Level(0, 0)->Desc().height);
    // The longer of the two steps in texels, as log2 of its square over two.
    float fx = Square(ddx[0] * w) + Square(ddx[1] * h),
          fy = Square(ddy[0] * w) + Square(ddy[1] * h);
    float footprint = std::max(fx, fy);
    float bias;
    uint32_t biasBits = s[D3D9_SAMP_MIPMAPLODBIAS];
    // The sampler state carries the bias as the bits of a float, so they are copied, not
    // converted.
    __builtin_memcpy(&bias, &biasBits, 4);
    // A step of 4 texels has a square of 16, whose log2 is 4, so lod is 2. The lower bound keeps
    // log2 away from minus infinity when the coordinates do not change.
    float lod = 0.5f * std::log2(std::max(footprint, 1e-36f)) + (std::isfinite(bias) ? bias : 0.0f);
    // A coordinate that is not a number magnifies: its level would reach an integer as NaN.
    const bool magnified = !(lod > 0);
    uint32_t levels = texture->GetLevelCount();
    // The sampler state and the texture's own LOD both bar the finer levels; the stricter wins,
    // but the last level always remains.
    uint32_t base = std::min(std::max(s[D3D9_SAMP_MAXMIPLEVEL], texture->GetLOD()), levels - 1);
    uint32_t filter = magnified ? s[D3D9_SAMP_MAGFILTER] : s[D3D9_SAMP_MINFILTER];
    filter =
        filter >= D3D9_TEXF_LINEAR ? D3D9_TEXF_LINEAR : D3D9_TEXF_POINT; // anisotropic drawn linear
    uint32_t mip = s[D3D9_SAMP_MIPFILTER];
    if (mip == D3D9_TEXF_NONE || magnified || base + 1 == levels)
        return SampleLevel(texture->Level(face, base), u, v, filter, addressU, addressV, out);
    // lod is above 0 here, so the level lies between base and the last one.
    float level = std::min(static_cast<float>(base) + lod, static_cast<float>(levels - 1));
    if (mip == D3D9_TEXF_POINT) {
        uint32_t nearest = static_cast<uint32_t>(std::floor(level + 0.5f));
        return SampleLevel(texture->Level(face, nearest), u, v, filter, addressU, addressV, out);
    }
    // Level 2.25 mixes levels 2 and 3 with weight 0.25. On the last level both are the same and
    // the weight is 0.
    uint32_t lower = static_cast<uint32_t>(std::floor(level));
    uint32_t upper = std::min(lower + 1, levels - 1);
    D3d9Color a, b;
    SampleLevel(texture->Level(face, lower), u, v, filter, addressU, addressV, &a);
    SampleLevel(texture->Level(face, upper), u, v, filter, addressU, addressV, &b);
    *out = Lerp(a, b, level - static_cast<float>(lower));
}

D3d9Color ID3d9Sample(const D3d9DrawState& state, uint32_t sampler, const float coord[3],
                      const float ddx[2], const float ddy[2]) {
    D3d9Color color;
    ID3d9SampleInto(state, sampler, coord, ddx, ddy, &color);
    return color;
}
