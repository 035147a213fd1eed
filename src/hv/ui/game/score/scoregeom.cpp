#include "hv/ui/game/score/scoregeom.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"

namespace {

constexpr float STEP2 = SCORE_GRAPH_STEP * SCORE_GRAPH_STEP;

// Scratch of one build, kept between builds (the game thread's only), one array per
// coordinate so the compiler can work on several joints at once: the heights of the samples
// drawn, each segment's rise and offset, and each joint's corners below (m) and above (q), the
// vertex opening the next segment (t) and whether the line turns down there.
struct Scratch {
    std::vector<float> heights, rises, offsetX, offsetY;
    std::vector<float> mx, my, qx, qy, tx, ty;
    std::vector<uint32_t> down;
    void Size(uint32_t joints) {
        heights.resize(joints + 2);
        for (std::vector<float>* v : {&rises, &offsetX, &offsetY})
            v->resize(joints + 1);
        for (std::vector<float>* v : {&mx, &my, &qx, &qy, &tx, &ty})
            v->resize(joints);
        down.resize(joints + 1);
    }
};

Scratch& TheScratch() {
    static Scratch s_scratch;
    return s_scratch;
}

// The joints' sums over 256-bit registers where the processor has them: the same operations in
// the same order, so the same results. Not under the thread sanitizer: the clones' resolver runs
// while the program is being relocated, before the sanitizer's runtime can serve its calls.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define SCORE_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define SCORE_WIDE
#endif

struct JointArrays {
    const float* r;
    float *ox, *oy, *mx, *my, *qx, *qy, *tx, *ty;
    uint32_t* downs;
};

SCORE_WIDE void Joints(const JointArrays& a, const float* const h, uint32_t joints, float fscroll,
                       uint32_t base) {
    const float* const r = a.r;
    float *const ox = a.ox, *const oy = a.oy;
    float *const mx = a.mx, *const my = a.my, *const qx = a.qx, *const qy = a.qy;
    float *const tx = a.tx, *const ty = a.ty;
    uint32_t* const downs = a.downs;
    for (uint32_t s = 0; s <= joints; ++s) {
        const float f = SCORE_GRAPH_HALF_WIDTH / std::sqrt(r[s] * r[s] + STEP2);
        ox[s] = -r[s] * f;
        oy[s] = SCORE_GRAPH_STEP * f;
    }

    // Each joint: the two corners m (below) and q (above) where the ribbon bends, and the
    // vertex opening the next segment. Nearly straight joints cut across; bends take the inner
    // corner of their two edges (as a point of the incoming edge clamped to its length, its
    // end when the edges run parallel) and bevel the outer side. Every joint computes all of
    // it and picks: bends follow no pattern a branch predictor could learn.
    // Signed counts convert to float several at a time; joints stay far below 2^31. Joint k of
    // the arrays is joint base + k of the ribbon.
    for (uint32_t k = 0; k < joints; ++k) {
        const float px = fscroll + float(int32_t(base + k)) * SCORE_GRAPH_STEP, py = h[k + 1];
        const float rise = r[k], riseNext = r[k + 1];
        const float inX = ox[k], inY = oy[k], outX = ox[k + 1], outY = oy[k + 1];
        const bool straight = std::fabs(riseNext - rise) < SCORE_GRAPH_STEP;
        const bool down = !straight & (riseNext <= rise);
        // Turning down: the inner side is below the line, the bevel above.
        const float side = down ? -1.0f : 1.0f;
        const float edgeX = (px - SCORE_GRAPH_STEP) + side * inX;
        const float edgeY = (py - rise) + side * inY;
        const float startX = px + side * outX, startY = py + side * outY;
        const float denominator = SCORE_GRAPH_STEP * riseNext - rise * SCORE_GRAPH_STEP;
        const bool crossing = std::fabs(denominator) > 1e-6f;
        const float numerator = (startX - edgeX) * riseNext - (startY - edgeY) * SCORE_GRAPH_STEP;
        const float quotient = numerator / (crossing ? denominator : 1.0f);
        const float t = crossing ? quotient : 1.0f;
        const float clamped = std::min(std::max(t, 0.0f), 1.0f);
        const float cornerX = edgeX + clamped * SCORE_GRAPH_STEP;
        const float cornerY = edgeY + clamped * rise;
        const float belowX = px + -1.0f * outX, belowY = py + -1.0f * outY;
        const float aboveX = px + outX, aboveY = py + outY;
        const float bendMX = down ? cornerX : px + -1.0f * inX;
        const float bendMY = down ? cornerY : py + -1.0f * inY;
        const float bendQX = down ? px + inX : cornerX;
        const float bendQY = down ? py + inY : cornerY;
        mx[k] = straight ? belowX : bendMX;
        my[k] = straight ? belowY : bendMY;
        qx[k] = straight ? aboveX : bendQX;
        qy[k] = straight ? aboveY : bendQY;
        tx[k] = down ? aboveX : belowX;
        ty[k] = down ? aboveY : belowY;
        downs[k + 1] = down ? 1u : 0u;
    }
}

} // namespace

uint32_t ScoreSeriesVertexCount(uint32_t samples, uint32_t first, float width) {
    if (first + 1 >= samples)
        return 0;
    const int64_t byData = 3 * int64_t(samples - first) - 2;
    const int64_t byWidth = 3 * int64_t(std::floor(std::max(width, 0.0f))) - 2;
    return uint32_t(std::max<int64_t>(std::min(byData, byWidth), 0));
}

uint32_t ScoreSeriesIndexCount(uint32_t vertexCount) {
    return vertexCount >= 4 ? 3 * (vertexCount - 2) : 0;
}

float ScoreSampleY(uint32_t value, float height) {
    return SCORE_GRAPH_BASE + (height - SCORE_GRAPH_BASE) * float(value) / 255.0f;
}

namespace {

// The joints from base on (and the start when base is 0), over vertices and indices already
// sized; the ones before base are left as they are. Joint k's values come from its own samples
// and place alone, so a joint computed again comes out the same.
void BuildFrom(const std::vector<uint32_t>& values, uint32_t scroll, float height, uint32_t base,
               std::vector<ScoreVertex>* vertices, std::vector<uint16_t>* indices) {
    const uint32_t n = uint32_t(values.size()), first = scroll / 2;
    const uint32_t vertexCount = uint32_t(vertices->size());
    const uint32_t joints = (vertexCount - 1) / 3;
    const uint32_t count = joints - base; // joints computed here
    Scratch& scratch = TheScratch();
    scratch.Size(count);
    // Locals, not the vectors: the loops below read and write through plain pointers the
    // compiler can keep in registers and run several joints at a time over. Entry i of each
    // is that of joint (or sample, segment) base + i.
    float* const h = scratch.heights.data();
    float* const r = scratch.rises.data();
    float* const ox = scratch.offsetX.data();
    float* const oy = scratch.offsetY.data();
    float *const mx = scratch.mx.data(), *const my = scratch.my.data();
    float *const qx = scratch.qx.data(), *const qy = scratch.qy.data();
    float *const tx = scratch.tx.data(), *const ty = scratch.ty.data();
    uint32_t* const downs = scratch.down.data(); // downs[k + 1]: the line turns down at joint k
    ScoreVertex* v = vertices->data();
    uint16_t* idx = indices->data();
    // Whether the line turned down at the joint before: its first index tells.
    downs[0] = base && idx[9 * base] == 3 * base - 1 ? 1 : 0;

    // The heights of the samples drawn, from the one before the first joint to the one after
    // the last (0 past the end).
    const float scale = (height - SCORE_GRAPH_BASE) / 255.0f;
    const uint32_t held = std::min(joints + 2, n - first);
    const uint32_t* const value = values.data() + first + base;
    const uint32_t heldHere = held > base ? held - base : 0;
    for (uint32_t k = 0; k < heldHere; ++k)
        h[k] = SCORE_GRAPH_BASE + scale * float(value[k]);
    std::fill(h + heldHere, h + count + 2, 0.0f);
    // Segment s ends at sample first + 1 + s; the one after the last sample is flat. A joint's
    // outgoing offset is the next one's incoming: one square root per segment.
    const uint32_t rising = std::min(joints + 1, held - 1);
    const uint32_t risingHere = rising > base ? rising - base : 0;
    for (uint32_t s = 0; s < risingHere; ++s)
        r[s] = h[s + 1] - h[s];
    std::fill(r + risingHere, r + count + 1, 0.0f);
    Joints({r, ox, oy, mx, my, qx, qy, tx, ty, downs}, h, count, float(scroll), base);

    if (!base) {
        const float startF = SCORE_GRAPH_HALF_WIDTH / std::sqrt(r[0] * r[0] + 4.0f);
        const float startX = -r[0] * startF, startY = 2.0f * startF;
        v[0] = {startX, h[1] + startY, 0, 0, 0};
        v[1] = {-1.0f * startX, h[1] + -1.0f * startY, 0, 0, 0};
    }
    // Joint k's vertices are 2 + 3k (m), 3 + 3k (q) and 4 + 3k (t, but at the last). Its first
    // two triangles start from the previous joint's lower and upper vertex: t and q, or m and
    // t where the line turned down (the start's 1 and 0 before the first joint).
    const uint32_t last = joints - 1;
    uint32_t k = base;
#if defined(__SSE2__)
    // Four joints at a time while another joint follows them: each joint's three vertices are
    // four 16-byte stores (the last one's spill is the next joint's first word, written after)
    // and its indices the pattern of its turn plus 3k in one store and the ninth alone.
    static_assert(sizeof(ScoreVertex) == 5 * sizeof(float));
    alignas(16) static const uint16_t PATTERNS[2][8] = {
        {1, 0, 3, 1, 3, 2, 2, 3}, {0xFFFF, 1, 3, 0xFFFF, 3, 2, 2, 3}}; // less 3k
    const __m128 zero = _mm_setzero_ps();
    float* const out = &v[2].x;
    for (; k + 4 <= last; k += 4) {
        const uint32_t i = k - base;
        const __m128 m01 = _mm_unpacklo_ps(_mm_loadu_ps(mx + i), _mm_loadu_ps(my + i));
        const __m128 m23 = _mm_unpackhi_ps(_mm_loadu_ps(mx + i), _mm_loadu_ps(my + i));
        const __m128 q01 = _mm_unpacklo_ps(_mm_loadu_ps(qx + i), _mm_loadu_ps(qy + i));
        const __m128 q23 = _mm_unpackhi_ps(_mm_loadu_ps(qx + i), _mm_loadu_ps(qy + i));
        const __m128 t01 = _mm_unpacklo_ps(_mm_loadu_ps(tx + i), _mm_loadu_ps(ty + i));
        const __m128 t23 = _mm_unpackhi_ps(_mm_loadu_ps(tx + i), _mm_loadu_ps(ty + i));
        const auto shifted = [](__m128 a) { // [a0 a1 0 0] -> [0 a0 a1 0]
            return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4));
        };
        const auto write = [&](uint32_t j, __m128 m, __m128 q, __m128 t) {
            float* const f = out + 15 * (k + j);
            _mm_storeu_ps(f, m);
            _mm_storeu_ps(f + 4, shifted(q));
            _mm_storeu_ps(f + 8, t);
            _mm_storeu_ps(f + 12, zero);
            const uint32_t three = 3 * (k + j);
            const __m128i pattern =
                _mm_load_si128(reinterpret_cast<const __m128i*>(PATTERNS[downs[i + j]]));
            uint16_t* const tri = idx + 9 * (k + j);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(tri),
                             _mm_add_epi16(pattern, _mm_set1_epi16(int16_t(three))));
            tri[8] = uint16_t(three + 4);
        };
        write(0, _mm_movelh_ps(m01, zero), _mm_movelh_ps(q01, zero), _mm_movelh_ps(zero, t01));
        write(1, _mm_movehl_ps(zero, m01), _mm_movehl_ps(zero, q01),
              _mm_shuffle_ps(zero, t01, _MM_SHUFFLE(3, 2, 1, 0)));
        write(2, _mm_movelh_ps(m23, zero), _mm_movelh_ps(q23, zero), _mm_movelh_ps(zero, t23));
        write(3, _mm_movehl_ps(zero, m23), _mm_movehl_ps(zero, q23),
              _mm_shuffle_ps(zero, t23, _MM_SHUFFLE(3, 2, 1, 0)));
    }
#endif
    for (; k <= last; ++k) {
        const uint32_t i = k - base;
        const uint32_t mi = 2 + 3 * k, qi = mi + 1, ti = mi + 2;
        const uint32_t before = mi - 3;
        const bool turned = downs[i];
        const uint32_t minus = k == 0 ? 1 : turned ? before : before + 2;
        const uint32_t plus = k == 0 ? 0 : turned ? before + 2 : before + 1;
        v[mi] = {mx[i], my[i], 0, 0, 0};
        v[qi] = {qx[i], qy[i], 0, 0, 0};
        uint16_t* const tri = idx + 9 * k;
        tri[0] = uint16_t(minus);
        tri[1] = uint16_t(plus);
        tri[2] = uint16_t(qi);
        tri[3] = uint16_t(minus);
        tri[4] = uint16_t(qi);
        tri[5] = uint16_t(mi);
        if (k == last)
            break;
        v[ti] = {tx[i], ty[i], 0, 0, 0};
        tri[6] = uint16_t(mi);
        tri[7] = uint16_t(qi);
        tri[8] = uint16_t(ti);
    }
    idx += 9 * last + 6;
    const uint32_t next = 2 + 3 * last + 2;
    ASSERTMSG(uint32_t(idx - indices->data()) == indices->size(), "pi == piTerm");
    ASSERTMSG(next == vertexCount, "pv == pvTerm");
}

// The vertex count of a ribbon that can be drawn: more than three, and 16-bit indices reach
// them all (the frame's width bounds the count long before that).
uint32_t DrawnVertexCount(uint32_t samples, uint32_t first, float width) {
    const uint32_t count = ScoreSeriesVertexCount(samples, first, width);
    return count <= 3 || count > 0xFFFF ? 0 : count;
}

} // namespace

bool ScoreSeriesBuild(const std::vector<uint32_t>& values, uint32_t scroll, float width,
                      float height, std::vector<ScoreVertex>* vertices,
                      std::vector<uint16_t>* indices) {
    const uint32_t vertexCount = DrawnVertexCount(uint32_t(values.size()), scroll / 2, width);
    if (!vertexCount) {
        vertices->clear();
        indices->clear();
        return false;
    }
    vertices->resize(vertexCount);
    indices->resize(ScoreSeriesIndexCount(vertexCount));
    BuildFrom(values, scroll, height, 0, vertices, indices);
    return true;
}

bool ScoreSeriesExtend(const std::vector<uint32_t>& values, uint32_t built, uint32_t scroll,
                       float width, float height, std::vector<ScoreVertex>* vertices,
                       std::vector<uint16_t>* indices, ScoreKept* kept) {
    *kept = {0, 0};
    const uint32_t first = scroll / 2;
    const uint32_t before = DrawnVertexCount(built, first, width);
    const uint32_t after = DrawnVertexCount(uint32_t(values.size()), first, width);
    // Anything but a ribbon that grows from the one these vectors hold is built whole.
    if (!before || !after || after < before || built > values.size() ||
        vertices->size() != before || indices->size() != ScoreSeriesIndexCount(before))
        return ScoreSeriesBuild(values, scroll, width, height, vertices, indices);
    // Joint k reads samples first + k to first + k + 2 (0 past the last held) and the rises
    // of segments k and k + 1 (flat from the last held sample on), and the last joint has no
    // third vertex: joints from the first that read a changed rise or was last are built again.
    const auto held = [first](uint32_t samples, uint32_t joints) {
        return std::min(joints + 2, samples - first);
    };
    const uint32_t jointsBefore = (before - 1) / 3, jointsAfter = (after - 1) / 3;
    const uint32_t heldBefore = held(built, jointsBefore);
    const uint32_t heldAfter = held(uint32_t(values.size()), jointsAfter);
    if (before == after && heldBefore == heldAfter) {
        *kept = {after, uint32_t(indices->size())};
        return true;
    }
    const uint32_t risingBefore = std::min(jointsBefore + 1, heldBefore - 1);
    const uint32_t base = std::min(risingBefore, jointsBefore) - 1;
    vertices->resize(after);
    indices->resize(ScoreSeriesIndexCount(after));
    BuildFrom(values, scroll, height, base, vertices, indices);
    *kept = {base ? 2 + 3 * base : 0, 9 * base};
    return true;
}

uint64_t ScoreGeometryHash(const ScoreVertex* vertices, size_t vertexCount, const uint16_t* indices,
                           size_t indexCount) {
    uint64_t h = 14695981039346656037ull;
    const auto add = [&h](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    add(vertices, vertexCount * sizeof(ScoreVertex));
    add(indices, indexCount * sizeof(uint16_t));
    return h;
}

std::u16string ScoreLabelText(uint32_t seconds) {
    char16_t text[16];
    if (seconds <= 3599)
        StrPrintf(text, 16, u"%02u:%02u", seconds / 60, seconds % 60);
    else
        StrPrintf(text, 16, u"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

uint32_t ScoreExtent(uint32_t samples, float width) {
    const int64_t content = 2 * int64_t(samples);
    const int64_t frame = int64_t(std::floor(std::max(width, 0.0f)));
    return content > frame ? uint32_t(content - frame) : 0;
}

#undef SCORE_WIDE
