// Sound-script parameters of an instance: kept sorted by key so that every sound the model
// starts is handed the whole list in key order. The instance starts no sounds yet (sequence
// and ambient sounds come with the sound events), so storing is all a change does for now.
#include <algorithm>

#include "engine/model/mdlinst.h"

bool ModelSoundParamStore(std::vector<ModelSoundParam>* params, uint32_t key, int32_t value) {
    auto at = std::lower_bound(params->begin(), params->end(), key,
                               [](const ModelSoundParam& p, uint32_t k) { return p.key < k; });
    if (at != params->end() && at->key == key) {
        if (at->value == value)
            return false;
        at->value = value;
        return true;
    }
    params->insert(at, {key, value});
    return true;
}

void ModelSetSoundParam(HModel model, uint32_t key, int32_t value) {
    ModelSoundParamStore(&ModelFromHandle(model)->m_soundParams, key, value);
}
