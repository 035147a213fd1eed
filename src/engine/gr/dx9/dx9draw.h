// Draw batches: the core's sorted submodels of a frame, drawn run by run and pass by pass.
// A batch becomes a linked list in which items of one sort key are regrouped by vertex
// format; each run of items under one group header is drawn with pass 0, then pass 1, and
// so on. Every state, binding and cached constant is compared with what was last set, so
// repeated draws with one material reach the device only with what changed.
#pragma once

#include <cstdint>

#include "engine/gr/dx9/dx9device.h"

constexpr uint32_t DX_VS_CACHED = 53; // vertex constants below the bone palette are cached
constexpr uint32_t DX_PS_CACHED = 8;  // pixel constants c0-c7 are cached

// One entry of the draw list.
struct DxDrawEntry {
    const DdiCommand* item;
    const DdiCommand* material; // in force, or null
    const DdiCommand* group;    // in force, or null
    uint32_t softwareTransformed;
    DxBufferAlloc* vertices;
    DxBufferAlloc* indices;
    uint32_t vertexCount;
    int32_t next; // -1 ends the list
};

struct DxDepthStates {
    uint32_t func, write, test; // D3D9_RS_ZFUNC, D3D9_RS_ZWRITEENABLE, D3D9_RS_ZENABLE
};

// clang-format off
DdiResult IDxDrawBatch(DxContext* context, const DdiCommand* batch); // command 21: 0, 2, 3
// Builds the draw list of a batch; answers its head, -1 when it has no items.
int32_t   IDxDrawParse(DxContext* context, const DdiCommand* batch);
const DxDrawEntry* IDxDrawList();                // the entries of the last parse
// The depth states of an item: group and draw flags, the pass and its flags.
DxDepthStates IDxDrawDepthRule(bool depthDisabled, uint32_t groupFlags, uint32_t drawFlags,
                               uint32_t pass, uint32_t passFlags);
void      IDxDrawResetState(DxContext* context); // the defaults, at device creation and reset
void      IDxDrawForgetVertexFormat(DxContext* context); // the next item sets its declaration
// Constant writers: only values that differ from the cache reach the device; a vertex run
// reaching the bone palette and pixel registers from c8 go straight to it.
void      IDxSetVertexConstants(DxContext* context, uint32_t reg, uint32_t rows, const float* values);
void      IDxSetPixelConstant(DxContext* context, uint32_t reg, const float* value);
// Row-major 4 x 4 matrices with row vectors.
void      IDxMatrixMultiply(const float* a, const float* b, float* out); // a x b
void      IDxMatrixTranspose(const float* m, float* out);
void      IDxMatrixInverse(const float* m, float* out); // zero when |determinant| <= 1e-8
// clang-format on
