/*
 * Turns weighted environment indices into an ordered choice of at most two, and into a key that
 * shows when the choice changed. Weights are added per index, then sorted and trimmed; the key
 * copies the order it finds, so it comes last.
 */
#include "engine/map/environment/envselect.h"

#include <algorithm>

bool EnvLayerKey::operator==(const EnvLayerKey& other) const {
    // A forced key is unequal even to itself.
    if (forced || other.forced || count != other.count)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (index[i] != other.index[i])
            return false;
    return true;
}

void EnvSelectAddWeight(TArray<EnvSelection>* select, int32_t index, float weight) {
    for (uint32_t i = 0; i < select->Count(); ++i)
        if ((*select)[i].index == index) {
            (*select)[i].weight += weight;
            return;
        }
    select->Add(EnvSelection{index, weight});
}

// The total must not be zero.
void EnvSelectNormalize(TArray<EnvSelection>* select, float total) {
    for (uint32_t i = 0; i < select->Count(); ++i)
        (*select)[i].weight /= total;
}

void EnvSelectSortTrim(TArray<EnvSelection>* select) {
    if (select->Count() < 2)
        return;
    // An insertion sort: stable, so equal weights keep the order the environments were met in,
    // and without the buffer a library stable sort takes every frame for a handful of entries.
    EnvSelection* entries = select->Ptr();
    for (uint32_t i = 1; i < select->Count(); ++i) {
        const EnvSelection entry = entries[i];
        uint32_t at = i;
        for (; at > 0 && entries[at - 1].weight < entry.weight; --at)
            entries[at] = entries[at - 1];
        entries[at] = entry;
    }
    if (select->Count() <= ENV_MAX_LAYERS)
        return;
    select->Shrink(ENV_MAX_LAYERS);
    // Weights 0.5, 0.3 and 0.2 lose the last and become 0.625 and 0.375. Two entries or fewer
    // return earlier and keep their weights unscaled.
    const float sum = (*select)[0].weight + (*select)[1].weight;
    EnvSelectNormalize(select, sum);
}

EnvLayerKey EnvSelectKey(const TArray<EnvSelection>& select) {
    EnvLayerKey key;
    key.forced = false;
    key.count = std::min(select.Count(), ENV_MAX_LAYERS);
    for (uint32_t i = 0; i < key.count; ++i)
        key.index[i] = select[i].index;
    return key;
}
