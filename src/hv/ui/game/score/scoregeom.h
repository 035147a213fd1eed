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
float    ScoreSampleY(uint32_t value, float height);    // 12 + (H - 12) x value / 255
std::u16string ScoreLabelText(uint32_t seconds);        // "mm:ss", from an hour on "h:mm:ss"
uint32_t ScoreExtent(uint32_t samples, float width);    // content width past the frame
// clang-format on
