// The shore layer's records, shared by its chunk, window and strip code and by its tests.
#pragma once

#include "engine/map/shore/shoreapi.h"

#include <string>

constexpr float SHORE_CELL_UNITS = 3072.0f;
constexpr float SHORE_SAMPLE_UNITS = 96.0f; // world units between terrain samples
constexpr int32_t SHORE_WINDOW_REACH = 5;   // cells on each side of the camera's
constexpr uint32_t SHORE_GRID_DIMS = 11;
constexpr uint32_t SHORE_FLAG_TRY_PASSES = 0x01;
constexpr uint32_t SHORE_FLAG_PASSES = 0x02;

struct ShoreChain {
    float frequency; // waves per second, 0 still
    float box[4];    // min x, min y, max x, max y
    float height;
    uint32_t loop;
    float opacity;
    uint32_t texWidth = 0, texHeight = 0; // 0 until known
    std::u16string texture;
    TArray<float> points; // x, y pairs
    uint32_t Count() const { return points.Count() / 2; }
};

struct ShoreCell {
    uint32_t count = 0;
    TArray<float> periods;
    HandleRec* modelA = nullptr;
    HandleRec* modelB = nullptr;
};

struct ShoreGrid {
    int32_t window[4] = {0, 0, 0, 0}; // x0, y0, x1, y1 in cells, ends exclusive
    int32_t upper[2] = {0, 0};
    int32_t origin[2] = {0, 0};
    ShoreCell cells[SHORE_GRID_DIMS * SHORE_GRID_DIMS];
};

struct Shore {
    TArray<ShoreChain*> chains;
    float lastCamera[3] = {};
    TArray<ShoreChain*> scratch;
    ShoreGrid m_grid;
    float time = 0;
    float lightDir[3] = {};
    uint8_t color[3] = {255, 255, 255}; // red, green, blue
    float rect[4] = {};
    uint32_t flags = SHORE_FLAG_TRY_PASSES;
    TArray<HandleRec*> drawn;
};

struct ShoreVertex {
    float x, y, z;
    uint32_t color; // ARGB
    float u, v;
};

// clang-format off
// The strip of a chain's segments that start in rect (x0, y0, x1, y1); tw x th the texture.
void     ShoreStripGeometry(const ShoreChain& chain, const float rect[4], TArray<ShoreVertex>* vertices,
                            TArray<uint16_t>* indices);
// A wave at phase 0..1: the strip's alpha and its texture's v offset.
void     ShoreWave(float phase, float* alpha, float* vOffset);
ShoreCell& ShoreCellAt(ShoreGrid* grid, int32_t x, int32_t y); // a cell of the window
// clang-format on
