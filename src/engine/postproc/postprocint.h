// Inside post-processing: the springs and frame values (postproc.cpp) that the target set and
// the passes (postprocrender.cpp) read.
#pragma once

#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"

// Set-up bits: the first setter call of an effect sets its bit.
constexpr uint32_t POSTPROC_SETUP_BLOOM = 1;
constexpr uint32_t POSTPROC_SETUP_DISTORT = 2;
constexpr uint32_t POSTPROC_SETUP_MOTION = 4;
constexpr uint32_t POSTPROC_SETUP_TINT = 8;

// Effect bits of a frame.
constexpr uint32_t POSTPROC_EFFECT_BLOOM = 1;
constexpr uint32_t POSTPROC_EFFECT_OVERLAY = 2;
constexpr uint32_t POSTPROC_EFFECT_MOTION = 4;
constexpr uint32_t POSTPROC_EFFECT_TINT = 8;

struct PostProcState {
    UiSpring1 master = {1, 0, 0, 0};
    UiSpring1 bloom = {1, 0, 0, 0};
    UiSpring3 distortion = {1, {}, {}, {}}; // amplitude, frequency, speed
    UiSpring2 motion = {1, {}, {}, {}};     // alpha, zoom
    UiSpring2 tintPair = {1, {}, {}, {}};   // amount, saturation
    UiSpring3 tintColor = {1, {}, {}, {}};  // red, green, blue in 0-1
    float bloomBase = 0;
    uint32_t bloomAddSmooth = 0; // screen blend instead of add
    float motionBase[2] = {0, 1};
    float tintBase[2] = {0, 1};
    float colorBase[3] = {1, 1, 1};
    uint32_t setup = 0;
    // Frame values of the last update.
    float bloomValue = 0;
    float motionValue[2] = {0, 1};
    float tintValue[2] = {0, 1};
    float colorValue[3] = {1, 1, 1};
    float phase = 0;
    uint32_t effects = 0;
};

// clang-format off
PostProcState* IPostProcState();          // the one manager's state
HGrModel IPostProcSlotModel(uint32_t slot); // a pass slot's model, null before its first use
HGrModel IPostProcFallbackModel();          // the grey quad, null before its first use
// clang-format on
