// The drawing step's pieces that the instance, build and collision code share: the model
// view stack, the placement of an instance in the world and the geoset detail level.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/mdlinst.h"

// Draw flags of ModelDraw.
constexpr uint32_t MODEL_DRAW_KEEP_OPACITY = 0x1;
constexpr uint32_t MODEL_DRAW_KEEP_DETAIL = 0x2;
constexpr uint32_t MODEL_DRAW_HIDE_CLOUDS = 0x4;
constexpr uint32_t MODEL_DRAW_NOT_OWN = 0x8;
constexpr uint32_t MODEL_DRAW_HIDE_GEOSETS = 0x10;

constexpr uint32_t MODEL_FLAGS_ANIMATION_PASS = 0xFC000000; // any: the full pass runs
constexpr uint32_t MODEL_FLAG2_GEOSETS_HIDDEN = 0x80;

// clang-format off
const float* ModelCurrentView();  // 27 floats: camera, view basis rows, heading rows
uint32_t ModelViewDepth();
const float* ModelGetWind();
int32_t ModelSecondsToTicks(float seconds); // truncated; 0 for a value no tick count holds
// The instance's placement (oriented matrix or translation, then its scale) as the world transform.
void ModelLoadWorldTransform(const ModelInstance* instance);
uint32_t ModelDetailLevel(const ModelInstance* instance); // 1, 2 or 4 for the current view
void ModelSetDetailLevel(ModelInstance* instance, uint32_t level);
// The animation pass after placement; returns the instance flags.
uint32_t ModelAnimate(ModelInstance* instance, uint32_t ticks, TArray<HandleRec*>* list, uint32_t drawFlags);
// clang-format on
