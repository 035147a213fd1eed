// Small utilities of the views: the world positions of a model's attachment points (action
// points), wrapping an angle, and the ray test against a vertical cylinder that the views'
// ray tests share.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/model/mdlapi.h"

// A float as the word a record stores it in, and back.
inline float AvFloatOf(uint32_t word) {
    return std::bit_cast<float>(word);
}
inline uint32_t AvWordOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

// clang-format off
// The first point of the key; false (the point zeroed) when the model has none.
bool     AvGetActionPoint(HModel model, uint32_t key, float point[3]);
// The first count points of the key; false (points untouched) when there are fewer.
bool     AvGetActionPoints(HModel model, uint32_t key, uint32_t count, float (*points)[3]);
void     AvWrapAngle(float* angle);                     // one step of 2 pi towards [-pi, pi]
// A ray against the cylinder round centre from zLow up to zHigh (z grows downwards, so zLow is
// the top): true on a hit, distance lowered to the entry (0 from inside). A cylinder wholly
// behind the origin is missed.
bool     AvRayCylinder(const float centre[2], float radius, float zLow, float zHigh,
                       const float origin[3], const float direction[3], float* distance);
void     AvActionPointsShutdown();
// clang-format on
