// Inside the game progress bars: the geometry and timing steps the four skins share, kept
// apart from the frame procedures so that each step is checked on its own numbers.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "engine/frame/frdraw.h"

// A piece of fill texture: its region, its size in texels, and the two texel columns between
// which the filled part turns into the empty part.
struct UiProgressFillPiece {
    float u1, v1, u2, v2; // left u, top v, right u, bottom v
    float width, height;
    float first, second;
};

struct ConstColorAdjust;

// What the bars ask of real textures and models; tests replace it.
struct UiProgressDevice {
    void (*tint)(HandleRec* texture, const ConstColorAdjust& adjust);
    void (*rotate)(uint32_t count, HandleRec* const* models); // stands lying models up
    // A tintable copy of an art file; null: the frame drawing's shared art texture.
    HandleRec* (*tintableArt)(const char16_t* fileName) = nullptr;
};

constexpr uint32_t UI_PROGRESS_FILL_MAX_VERTICES = 8;
constexpr uint32_t UI_PROGRESS_FILL_MAX_INDICES = 18;
constexpr uint32_t UI_PROGRESS_STAT_NO_SOURCE = 18;
constexpr uint32_t UI_PROGRESS_MAX_ARROWS = 32;

// clang-format off
// Vertices and indices of a fill over rect at fraction 0-1; the vertex count (4 to 8).
uint32_t UiProgressFillMesh(const FrameRectF& rect, float fraction, const UiProgressFillPiece& piece,
                            FrameVertex* vertices, uint16_t* indices, uint32_t* indexCount);
float    UiProgressSmooth(float left, float total);        // 1 at the start of a fade, 0 at its end
uint32_t UiProgressBlend(uint32_t from, uint32_t to, float share); // share 1: all from
// One step of the critically damped spring (smoothing 0.5 s) that pulls amount to target.
void     UiProgressSpring(float* amount, float* velocity, float target, float elapsed);
uint32_t UiProgressStatSource(uint32_t skin, uint32_t colorId); // fill source, 18 none
// Where each arrow goes; the count placed (at most max).
uint32_t UiProgressArrowRects(const FrameRectF& rect, int32_t arrows, float arrowHeight,
                              float textWidth, FrameRectF* out, uint32_t max);
void     UiProgressSetDeviceForTest(const UiProgressDevice* device); // null: the system's
// clang-format on
