// libFuzzer target for the model effects file: whatever the bytes, validation answers; a file
// it accepts converts in place without writing outside itself, and a converted file it keeps
// answers every look-up from inside itself.
#include <cstdint>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/model/mdleffects.h"
#include "fuzz_util.h"

namespace {

constexpr char TARGET[] = "model_effects_fuzz";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    if (!ModelEffectsValidate(data, uint32_t(size)))
        return 0;
    ModelEffectTable table;
    table.bytes.assign(data, data + size);
    if (!ModelEffectsConvert(&table.bytes))
        return 0;
    table.loaded = true;
    const uint32_t effects = LoadU32(table.bytes.data() + MDL_EFFECTS_COUNT);
    const int64_t ids = MDL_EFFECTS_IDS + int32_t(LoadU32(table.bytes.data() + MDL_EFFECTS_IDS));
    for (uint32_t i = 0; i < effects; ++i) {
        ModelEffectLayers effect;
        if (!ModelEffectFind(table, LoadU32(table.bytes.data() + ids + 4 * i), &effect))
            continue; // ids out of order can hide one from the search
        for (uint32_t a = 0; a < MDL_EFFECT_ARRAYS; ++a)
            if (effect.array[a] + uint64_t(effect.layerCount) * 4 > size)
                FuzzFail(TARGET, "a layer array runs past the file");
        for (uint32_t layer = 0; layer < effect.layerCount; ++layer)
            ModelEffectLayerValue(table, effect, MdlEffectArray::Selector, layer);
    }
    return 0;
}
