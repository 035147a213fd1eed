// The cloud and sky selections: which environments' layers are shown (at most two) and with
// what share. Both layers choose the same way, so they share these steps.
#pragma once

#include "engine/map/environment/envchunk.h"

constexpr uint32_t ENV_MAX_LAYERS = 2;

// What a choice was made for: the ordered indices of the kept entries. A forced key matches
// no choice, so the next update chooses anew.
struct EnvLayerKey {
    uint32_t count = 0;
    int32_t index[ENV_MAX_LAYERS] = {};
    bool forced = true;
    bool operator==(const EnvLayerKey& other) const;
};

// clang-format off
void EnvSelectAddWeight(TArray<EnvSelection>* select, int32_t index, float weight); // summed per index
void EnvSelectNormalize(TArray<EnvSelection>* select, float total);
// Heaviest first; beyond two entries the two heaviest are kept, scaled to sum to 1.
void EnvSelectSortTrim(TArray<EnvSelection>* select);
EnvLayerKey EnvSelectKey(const TArray<EnvSelection>& select); // after the trim
// clang-format on
