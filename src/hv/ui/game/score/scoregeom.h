// Geometry of the score history graph, apart from any device: the ribbon of one team's score
// over time (three pixels wide, bevelled where it bends), the time labels under the ticks,
// and the content width the graph reports to its chart. The ribbon is limited to about three
// vertices per pixel of frame width, so its size follows the frame, not the match length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScoreVertex {
    float x, y, z;
    float u, v; // always 0: the series texture is one colour
};

constexpr float SCORE_GRAPH_BASE = 12;            // y of score 0
constexpr float SCORE_GRAPH_STEP = 32.0f / 15.0f; // x distance of two samples
constexpr float SCORE_GRAPH_HALF_WIDTH = 1.5f;    // half the ribbon's width
constexpr uint32_t SCORE_GRAPH_TICK = 32;         // pixels between ticks and labels
constexpr uint32_t SCORE_GRAPH_TICK_SECONDS = 30; // seconds one tick stands for

// clang-format off
uint32_t ScoreSeriesVertexCount(uint32_t samples, uint32_t first, float width);
uint32_t ScoreSeriesIndexCount(uint32_t vertexCount);
// The ribbon of samples from first (the scroll offset / 2) on, drawn from x = scroll; false
// (nothing written) when it has three vertices or fewer.
bool     ScoreSeriesBuild(const std::vector<uint32_t>& values, uint32_t scroll, float width,
                          float height, std::vector<ScoreVertex>* vertices,
                          std::vector<uint16_t>* indices);
// The ribbon after samples were appended to values[0, built), from which the vectors were
// built with the same scroll, width and height: the same vertices and indices as a whole build,
// only the joints the new samples reach made again. kept: how many leading vertices and
// indices are as they were (all of them when nothing moved).
struct ScoreKept {
    uint32_t vertices;
    uint32_t indices;
};
bool     ScoreSeriesExtend(const std::vector<uint32_t>& values, uint32_t built, uint32_t scroll,
                           float width, float height, std::vector<ScoreVertex>* vertices,
                           std::vector<uint16_t>* indices, ScoreKept* kept);
// FNV-1a over the vertices' bytes, then the indices'.
uint64_t ScoreGeometryHash(const ScoreVertex* vertices, size_t vertexCount,
                           const uint16_t* indices, size_t indexCount);
float    ScoreSampleY(uint32_t value, float height);    // 12 + (H - 12) x value / 255
std::u16string ScoreLabelText(uint32_t seconds);        // "mm:ss", from an hour on "h:mm:ss"
uint32_t ScoreExtent(uint32_t samples, float width);    // content width past the frame
// clang-format on
