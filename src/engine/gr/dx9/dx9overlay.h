// The performance overlay: the core's performance graphs drawn one at a time over the frame,
// pre-transformed, after the scene and before present. Each graph has a plotting area with a
// grid and value labels, one line strip per series over a ring of samples, a legend and a
// box of toggles the user flips from the keyboard. Text is drawn once into small textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gr/dx9/dx9device.h"

constexpr uint32_t DX_OVERLAY_MARGIN = 192; // the legend's column right of the plotting area
constexpr uint32_t DX_OVERLAY_LINE = 16;    // text line height
constexpr uint32_t DX_OVERLAY_TEXT_WIDTH = 128;

struct DxOverlayVertex { // XYZRHW | DIFFUSE
    float x, y, z, rhw;
    uint32_t color;
};

struct DxOverlayTextVertex { // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// One block of text lines in a texture, and the quads that show them.
struct DxOverlayText {
    CD3d9Texture* texture = nullptr;
    uint32_t lines = 0;
    std::vector<DxOverlayTextVertex> quads;
};

struct DxPerfGraph {
    uint32_t id;
    uint32_t write = 0; // next sample of the ring
    float left = 0, bottom = 0, right = 0, top = 0;
    DxOverlayText header, labels, legend, toggleText;
    std::vector<DxOverlayVertex> grid; // frame, grid lines and boxes: a line list
    std::vector<std::vector<DxOverlayVertex>> rings;
    std::vector<uint32_t> colors;
    float minimum = 0, maximum = 1;
    std::vector<std::string> names;
    std::vector<std::string> toggleNames;
    uint32_t toggles = 0;
    uint32_t width = 0, height = 0;
    bool dirty = true;
};

struct DxPerfOverlay {
    uint32_t current = 0;
    CD3d9Device* device = nullptr;
    std::vector<DxPerfGraph*> graphs; // by graph id; entry 0 stays null
    uint32_t visible = 1;
};

// clang-format off
DxPerfOverlay* IDxPerfOverlayCreate(CD3d9Device* device);
void      IDxPerfOverlayDestroy(DxPerfOverlay* overlay);
void      IDxPerfOverlaySetVisible(DxPerfOverlay* overlay, uint32_t visible);
void      IDxPerfOverlaySelect(DxPerfOverlay* overlay, uint32_t backwards); // next or previous graph
void      IDxPerfOverlayKey(DxPerfOverlay* overlay, uint32_t character);   // toggles of the graph
DdiResult IDxPerfGraphValues(DxContext* context, const DdiCommand* cmd);  // command 30: 0
void      IDxPerfGraphRelease(DxContext* context, uint32_t graphId);       // command 28, kind 6
void      IDxPerfOverlayDraw(DxContext* context);                          // the current graph
// Lays a graph out for a back buffer of width x height (done by drawing when either changed).
void      IDxPerfGraphLayout(DxPerfOverlay* overlay, DxPerfGraph* graph, uint32_t width, uint32_t height);
// The ten value labels of a range.
std::vector<std::string> IDxPerfGraphLabels(float minimum, float maximum);
// clang-format on
