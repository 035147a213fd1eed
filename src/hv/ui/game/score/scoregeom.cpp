#include "hv/ui/game/score/scoregeom.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"

namespace {

struct Point {
    float x, y;
};

Point Offset(float rise, float run) {
    const float scale = SCORE_GRAPH_HALF_WIDTH / std::sqrt(rise * rise + run * run);
    return {-rise * scale, run * scale};
}

Point Add(Point a, Point b, float scale = 1) {
    return {a.x + scale * b.x, a.y + scale * b.y};
}

float Cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}

// Where the inner offset edges of the incoming and outgoing segments meet, as a point of the
// incoming edge clamped to its length (its end when the edges run parallel).
Point InnerCorner(Point joint, float rise, float riseNext, Point in, Point out, float side) {
    const Point edgeStart = Add({joint.x - SCORE_GRAPH_STEP, joint.y - rise}, in, side);
    const Point edgeDir = {SCORE_GRAPH_STEP, rise};
    const Point outStart = Add(joint, out, side);
    const Point outDir = {SCORE_GRAPH_STEP, riseNext};
    const float denominator = Cross(edgeDir, outDir);
    float t = 1;
    if (std::fabs(denominator) > 1e-6f)
        t = Cross({outStart.x - edgeStart.x, outStart.y - edgeStart.y}, outDir) / denominator;
    t = std::clamp(t, 0.0f, 1.0f);
    return Add(edgeStart, edgeDir, t);
}

// Writes into arrays sized beforehand: the counts are known from the samples and the width.
// Scratch heights of one build, kept between builds (the game thread's only).
std::vector<float>& Heights() {
    static std::vector<float> s_heights;
    return s_heights;
}

class RibbonWriter {
public:
    RibbonWriter(ScoreVertex* vertices, uint16_t* indices)
        : m_vertices(vertices), m_indices(indices) {}

    uint16_t Emit(Point p) {
        m_vertices[m_vertexCount] = {p.x, p.y, 0, 0, 0};
        return uint16_t(m_vertexCount++);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c) {
        m_indices[m_indexCount++] = a;
        m_indices[m_indexCount++] = b;
        m_indices[m_indexCount++] = c;
    }
    uint32_t VertexCount() const { return m_vertexCount; }
    uint32_t IndexCount() const { return m_indexCount; }

private:
    ScoreVertex* m_vertices;
    uint16_t* m_indices;
    uint32_t m_vertexCount = 0;
    uint32_t m_indexCount = 0;
};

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

bool ScoreSeriesBuild(const std::vector<uint32_t>& values, uint32_t scroll, float width,
                      float height, std::vector<ScoreVertex>* vertices,
                      std::vector<uint16_t>* indices) {
    const uint32_t n = uint32_t(values.size()), first = scroll / 2;
    const uint32_t vertexCount = ScoreSeriesVertexCount(n, first, width);
    const uint32_t indexCount = ScoreSeriesIndexCount(vertexCount);
    // 16-bit indices: the frame's width bounds the count long before that.
    if (vertexCount <= 3 || vertexCount > 0xFFFF) {
        vertices->clear();
        indices->clear();
        return false;
    }
    vertices->resize(vertexCount);
    indices->resize(indexCount);
    const uint32_t joints = (vertexCount - 1) / 3;
    // The heights of the samples drawn, from the one before the first joint to the one after
    // the last (0 past the end).
    std::vector<float>& ys = Heights();
    ys.resize(joints + 2);
    const float scale = (height - SCORE_GRAPH_BASE) / 255.0f;
    for (uint32_t k = 0; k < joints + 2; ++k)
        ys[k] = first + k < n ? SCORE_GRAPH_BASE + scale * float(values[first + k]) : 0;
    auto y = [&](uint32_t j) { return ys[j - first]; };
    RibbonWriter out(vertices->data(), indices->data());

    const float startRise = y(first + 1) - y(first);
    const Point startNormal = Offset(startRise, 2);
    const Point start = {0, y(first + 1)};
    uint16_t plus = out.Emit(Add(start, startNormal));
    uint16_t minus = out.Emit(Add(start, startNormal, -1));

    // A joint's outgoing offset is the next one's incoming: one square root per joint.
    Point in = Offset(y(first + 1) - y(first), SCORE_GRAPH_STEP);
    for (uint32_t k = 0; k < joints; ++k) {
        const uint32_t j = first + 1 + k;
        const bool last = k + 1 == joints;
        const Point p = {float(scroll) + float(k) * SCORE_GRAPH_STEP, y(j)};
        const float rise = y(j) - y(j - 1);
        const float riseNext = j + 1 < n ? y(j + 1) - y(j) : 0;
        const Point outgoing = Offset(riseNext, SCORE_GRAPH_STEP);
        uint16_t m, q;
        uint16_t third = 0;
        bool closes = false;
        bool thirdIsMinus = true;
        if (std::fabs(riseNext - rise) < SCORE_GRAPH_STEP) {
            m = out.Emit(Add(p, outgoing, -1));
            q = out.Emit(Add(p, outgoing));
            if (!last) {
                third = out.Emit(Add(p, outgoing, -1));
                closes = true;
            }
        } else if (riseNext <= rise) {
            // Turning down: the inner side is below the line, the bevel above.
            m = out.Emit(InnerCorner(p, rise, riseNext, in, outgoing, -1));
            q = out.Emit(Add(p, in));
            if (!last) {
                third = out.Emit(Add(p, outgoing));
                closes = true;
                thirdIsMinus = false;
            }
        } else {
            m = out.Emit(Add(p, in, -1));
            q = out.Emit(InnerCorner(p, rise, riseNext, in, outgoing, 1));
            if (!last) {
                third = out.Emit(Add(p, outgoing, -1));
                closes = true;
            }
        }
        out.Triangle(minus, plus, q);
        out.Triangle(minus, q, m);
        if (closes) {
            out.Triangle(m, q, third);
            minus = thirdIsMinus ? third : m;
            plus = thirdIsMinus ? q : third;
        } else {
            minus = m;
            plus = q;
        }
        in = outgoing;
    }
    ASSERTMSG(out.IndexCount() == indexCount, "pi == piTerm");
    ASSERTMSG(out.VertexCount() == vertexCount, "pv == pvTerm");
    return true;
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
