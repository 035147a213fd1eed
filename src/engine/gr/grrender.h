// Render batching inside the core: the sort of one group's submodels by the group's rule.
// GrDeviceRenderModels itself is public (grapi.h).
#pragma once

#include <cstdint>

#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"

// Below this many entries copying the keys out gains nothing (measured).
constexpr uint32_t RENDER_KEYED_SORT_MIN = 32;

// clang-format off
// Whether a orders after b under a group rule (1 nearest first by groups, 2 back to front,
// 3 render state); rule 1 reads the nearest-depth tables of the last render call.
bool IGrRenderOrdersAfter(uint32_t sortType, const CIGrSubmodel* a, const CIGrSubmodel* b);
// Sets an entry of a nearest-depth table (growing it with +infinity), for the sort's users
// outside a render call.
void IGrRenderSetNearestDepth(uint32_t shaderId, uint32_t materialId, float depth);
void IGrRenderSort(CIGrSubmodel** entries, uint32_t count, uint32_t sortType); // in place, not stable
// The same steps on the submodel pointers themselves; IGrRenderSort copies the keys out first
// from RENDER_KEYED_SORT_MIN entries on, with the same result.
void IGrRenderSortPlain(CIGrSubmodel** entries, uint32_t count, uint32_t sortType);
// Whether steady render calls copy the batches they wrote last time (on by default); off
// forgets every kept call, so each call is written anew.
void IGrRenderKeepBatches(bool keep);
// A kept call's holds in one go, each as IGrModelHoldForRender's (grmodeldraw.cpp).
void IGrModelHoldManyForRender(uint32_t deviceId, CIGrModel* const* models, uint32_t count);
// clang-format on
