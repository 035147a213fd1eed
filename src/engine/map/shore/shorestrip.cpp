// Strip geometry of one chain in one cell, and the wave a strip shows at a phase.
#include "engine/map/shore/shoreint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"

#include <cmath>
#include <utility>

namespace {

// A tile texture's 112 texels cover one 96-unit terrain sample.
constexpr float TEXELS_PER_SAMPLE = 112.0f;
// White with alpha 0: a vertex of this color is invisible, and an alpha can be or-ed into the top
// byte.
constexpr uint32_t WHITE = 0x00FFFFFF;
// Indices are 16 bits: a cell stops taking segments before the vertices pass them.
constexpr uint32_t MAX_VERTICES = 0xFFFF;

struct Strip {
    const ShoreChain& chain;
    uint32_t n;
    float width, inner, outer;
    uint32_t innerColor;
};

void Point(const ShoreChain& c, uint32_t k, float* x, float* y) {
    *x = c.points[2 * k];
    *y = c.points[2 * k + 1];
}

// The summed perpendiculars of the segments around point k, normalised.
void Normal(const Strip& s, uint32_t k, float* nx, float* ny) {
    const bool loop = s.chain.loop != 0;
    ASSERTMSG(loop || k < s.n, "loop || index < pointCount");
    // Reach 2 sums segments k - 2 to k + 1, reach 1 only k - 1 and k. An open chain skips those
    // past its ends, so point 0 uses segments 0 and 1.
    const int32_t reach = loop && s.n < 8 ? 1 : 2;
    float sx = 0, sy = 0;
    for (int32_t j = int32_t(k) - reach; j <= int32_t(k) + reach - 1; ++j) {
        int32_t a = j;
        if (loop)
            a = ((j % int32_t(s.n)) + int32_t(s.n)) % int32_t(s.n);
        else if (j < 0 || j + 1 >= int32_t(s.n))
            continue;
        float x0, y0, x1, y1;
        Point(s.chain, uint32_t(a), &x0, &y0);
        Point(s.chain, (uint32_t(a) + 1) % s.n, &x1, &y1);
        // The perpendicular keeps its segment's length, so longer segments weigh more: (10, 0)
        // adds (0, 10), to the left.
        sx += -(y1 - y0);
        sy += x1 - x0;
    }
    const float length = std::sqrt(sx * sx + sy * sy);
    *nx = length > 0 ? sx / length : 0;
    *ny = length > 0 ? sy / length : 0;
}

// Adds the outer vertex, then the inner one; the quad indices and FixWinding rely on that order.
void AddPair(const Strip& s, uint32_t k, uint32_t normalAt, float u, bool transparent,
             TArray<ShoreVertex>* vertices) {
    float x, y, nx, ny;
    Point(s.chain, k, &x, &y);
    Normal(s, normalAt, &nx, &ny);
    vertices->Add({x + nx * s.width, y + ny * s.width, s.outer, WHITE, u, 1.0f});
    vertices->Add({x, y, s.inner, transparent ? WHITE : s.innerColor, u, 0});
}

// The upper bounds are exclusive, so a point on the edge between two adjoining rects counts for
// one of them.
bool Inside(const float r[4], float x, float y) {
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// Each quad's second triangle must wind the same way: one that does not swaps two corners.
void FixWinding(TArray<ShoreVertex>* vertices, const TArray<uint16_t>& indices) {
    for (uint32_t q = 0; q + 5 < indices.Count(); q += 6) {
        ShoreVertex& a = (*vertices)[indices[q + 3]];
        ShoreVertex& b = (*vertices)[indices[q + 4]];
        const ShoreVertex& c = (*vertices)[indices[q + 5]];
        // a and b are the outer corners, c an inner one. For (0, 5), (10, 5), (10, 0) z is -50 and
        // they stay; outer corners that cross in a tight bend make it positive. Neighbouring quads
        // share vertices, so a swap also changes what the next quad sees.
        const float z = (c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x);
        if (z > 0)
            std::swap(a, b);
    }
}

} // namespace

void ShoreStripGeometry(const ShoreChain& chain, const float rect[4], TArray<ShoreVertex>* vertices,
                        TArray<uint16_t>* indices) {
    const uint32_t n = chain.Count();
    ASSERTMSG(n >= 2, "pointCount >= 2");
    const float inner = chain.height - 1;
    // Opacity 0.5 gives 127. It must stay within 0 to 1, as the shift below drops higher bits.
    const uint32_t opacity = MathFloorToUnsigned(chain.opacity * 255);
    const Strip s = {chain,
                     n,
                     float(chain.texHeight) * SHORE_SAMPLE_UNITS / TEXELS_PER_SAMPLE,
                     inner,
                     inner * 0.5f,
                     opacity << 24 | WHITE};
    const bool loop = chain.loop != 0;
    const uint32_t segments = loop ? n : n - 1;
    float u = 0;
    for (uint32_t k = 0; k < segments; ++k) {
        const uint32_t next = (k + 1) % n;
        float px, py, qx, qy;
        Point(chain, k, &px, &py);
        Point(chain, next, &qx, &qy);
        if (!Inside(rect, px, py))
            continue;
        if (vertices->Count() + 4 > MAX_VERTICES)
            break;
        const uint32_t b = vertices->Count();
        AddPair(s, k, k, u, !loop && k == 0, vertices);
        // A 192-unit segment with a 128-texel texture adds 2 * 112 / 128 = 1.75. Segments skipped
        // above add nothing, and a texWidth of 0 would give no finite u.
        u += std::sqrt((px - qx) * (px - qx) + (py - qy) * (py - qy)) / SHORE_SAMPLE_UNITS *
             TEXELS_PER_SAMPLE / float(chain.texWidth);
        const uint16_t quad[6] = {uint16_t(b), uint16_t(b + 3), uint16_t(b + 1),
                                  uint16_t(b), uint16_t(b + 2), uint16_t(b + 3)};
        indices->Append(quad, 6);
        // A segment followed by another kept one shares that one's first pair. The closing segment
        // of a loop adds point 0 again, because it needs the u reached after the whole way round.
        if (k + 1 == segments || !Inside(rect, qx, qy))
            AddPair(s, next, next == k ? k : (loop ? next : k + 1), u, !loop && next == n - 1,
                    vertices);
    }
    FixWinding(vertices, *indices);
}

// The halves meet at phase 0.5 with alpha 0.9 and offset 0.0625, so neither jumps there. Alpha
// starts at 0.5 and ends at 0; the offset starts at -1 and ends near -0.25.
void ShoreWave(float phase, float* alpha, float* vOffset) {
    float wave = 0;
    if (phase < 0.5f) {
        *alpha = std::pow(2 * phase, 8.0f) * 0.4f + 0.5f;
        wave = std::sin(phase * float(M_PI));
    } else {
        const float d = (phase - 0.5f) * float(M_PI);
        *alpha = std::cos(d) * 0.9f;
        wave = std::cos(d * 0.5f);
    }
    *vOffset = wave * 1.0625f - 1;
}
