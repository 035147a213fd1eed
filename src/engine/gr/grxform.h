// The transform stacks inside the core: what the frustum snapshot and the tests read of them.
#pragma once

#include <cstdint>

#include "engine/gr/grapi.h"

constexpr uint32_t GR_TRANSFORM_PUSH_LEVELS = 30; // saved levels of one stack

// clang-format off
const GrMatrix* IGrTransformGetInverseProjection(); // current matrix of the hidden stack
// Slot and push level of a stack (GR_TRANSFORMS: the hidden one).
void IGrTransformGetIndices(uint32_t transform, uint32_t* matrixIndex, uint32_t* pushIndex);
void IGrTransformReset(); // every stack back to its identity base, for tests
// clang-format on
