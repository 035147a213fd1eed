// EAX on the DirectSound output: the probes that find the card's EAX version through a
// hardware 3-D probe buffer, the state the winner leaves with the output, and the listener
// reverb. The room stays off from the probe until a reverb is set; releasing the state turns
// it off again and empties the EAX 4 slots the output loaded.
#include "external/smx/win32/src/smx_output_dsound.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/win32/src/smx_eax.h"

#include <atomic>
#include <iterator>

namespace Smx {

namespace {

constexpr int MODE_EAX4 = 2;
constexpr int MODE_EAX3 = 3;
constexpr int MODE_EAX2 = 4;
constexpr int32_t ROOM_OFF = -10000;
constexpr uint32_t PROBE_MODE = 0x20010; // hardware 3-D, its own buffer
constexpr uint32_t PROBE_SAMPLES = 1024;

// EAX 2's listener properties in the order the probe asks for them.
constexpr uint32_t EAX2_ORDER[] = {0, 1, 11, 12, 13, 2, 3, 5, 6, 7, 8, 9, 10, 14, 4, 15};
constexpr uint32_t EAX2_ROOM = 2;
constexpr uint32_t EAX2_ROOM_BIT = 5; // its place in the order
constexpr uint32_t EAX3_PROPERTIES = 26;
constexpr uint32_t EAX3_ROOM = 5;
constexpr uint32_t EAX4_SLOT_ROOM = 5;

// Slots 2 and 3 take the reverb effect once per process, as the card keeps it loaded.
std::atomic<bool> s_slotLoaded[2];

bool Supports(AudioDsPropertySet* set, const AudioGuid& guid, uint32_t id, uint32_t need) {
    uint32_t support = 0;
    return set->QuerySupport(guid, id, &support) == AUDIO_DS_OK && (support & need) == need;
}

bool GetAndSet(AudioDsPropertySet* set, const AudioGuid& guid, uint32_t id) {
    return Supports(set, guid, id, AUDIO_KSPROPERTY_SUPPORT_GET | AUDIO_KSPROPERTY_SUPPORT_SET);
}

// A bit for each property found, up to the first one missing.
uint32_t FoundBits(AudioDsPropertySet* set, const AudioGuid& guid, const uint32_t* ids,
                   uint32_t count) {
    uint32_t bits = 0;
    for (uint32_t i = 0; i < count && GetAndSet(set, guid, ids[i]); ++i)
        bits |= 1u << i;
    return bits;
}

void SetWord(AudioDsPropertySet* set, const AudioGuid& guid, uint32_t id, int32_t value) {
    uint8_t word[4];
    StoreI32(word, value);
    set->Set(guid, id, word, sizeof word);
}

bool ProbeEax4(AudioDsPropertySet* set) {
    if (!GetAndSet(set, EAX4_CONTEXT, EAX_ALL_PARAMETERS) ||
        !GetAndSet(set, EAX4_SOURCE, EAX_ALL_PARAMETERS))
        return false;
    for (const AudioGuid& slot : EAX4_SLOTS)
        if (!GetAndSet(set, slot, EAX4_SLOT_LOAD))
            return false;
    SetWord(set, EAX4_SLOTS[0], EAX4_SLOT_ROOM, ROOM_OFF);
    return true;
}

uint32_t ProbeEax3(AudioDsPropertySet* set) {
    uint32_t ids[EAX3_PROPERTIES];
    for (uint32_t i = 0; i < EAX3_PROPERTIES; ++i)
        ids[i] = i;
    const uint32_t bits = FoundBits(set, EAX3_LISTENER, ids, EAX3_PROPERTIES);
    if (bits & (1u << EAX3_ROOM))
        SetWord(set, EAX3_LISTENER, EAX3_ROOM, ROOM_OFF);
    return bits;
}

uint32_t ProbeEax2(AudioDsPropertySet* set) {
    const uint32_t bits = FoundBits(set, EAX2_LISTENER, EAX2_ORDER, std::size(EAX2_ORDER));
    if (bits & (1u << EAX2_ROOM_BIT))
        SetWord(set, EAX2_LISTENER, EAX2_ROOM, ROOM_OFF);
    return bits;
}

// The strongest EAX the set offers: its mode, caps bit and found properties.
int ProbeSet(AudioDsPropertySet* set, uint32_t* capsBit, uint32_t* bits) {
    if (ProbeEax4(set)) {
        *capsBit = 0x400;
        *bits = 1;
        return MODE_EAX4;
    }
    if ((*bits = ProbeEax3(set))) {
        *capsBit = 0x200;
        return MODE_EAX3;
    }
    if ((*bits = ProbeEax2(set))) {
        *capsBit = 0x100;
        return MODE_EAX2;
    }
    return 0;
}

// Loads the reverb effect into slot 2 or 3 once; a slot that refuses the load may already
// hold it. 69 when it holds something else.
Result LoadReverbSlot(AudioDsPropertySet* set, int slot) {
    std::atomic<bool>& loaded = s_slotLoaded[slot - 2];
    if (loaded.load())
        return ResultOk;
    uint8_t load[EAX4_SLOT_LOAD_BYTES];
    AudioGuidStore(EAX_REVERB_EFFECT, load);
    StoreU32(load + 16, 1);
    StoreU32(load + 20, 1);
    if (set->Set(EAX4_SLOTS[slot], EAX4_SLOT_LOAD, load, sizeof load) != AUDIO_DS_OK) {
        uint8_t held[16] = {};
        uint32_t returned = 0;
        if (set->Get(EAX4_SLOTS[slot], EAX4_SLOT_EFFECT, held, sizeof held, &returned) !=
                AUDIO_DS_OK ||
            !AudioGuidEqual(AudioGuidLoad(held), EAX_REVERB_EFFECT))
            return ResultReverbInstance;
    }
    loaded.store(true);
    return ResultOk;
}

// The property set that takes the listener reverb of the mode and instance; 69 for an
// instance EAX 4 has no slot for.
Result ReverbTarget(int mode, int instance, const AudioGuid** guid, int* slot) {
    *slot = -1;
    if (mode == MODE_EAX2) {
        *guid = &EAX2_LISTENER;
        return ResultOk;
    }
    if (mode == MODE_EAX3) {
        *guid = &EAX3_LISTENER;
        return ResultOk;
    }
    static const int SLOT_OF_INSTANCE[] = {0, 2, 3};
    if (instance < 0 || instance > 2)
        return ResultReverbInstance;
    *slot = SLOT_OF_INSTANCE[instance];
    *guid = &EAX4_SLOTS[*slot];
    return ResultOk;
}

} // namespace

int DSoundEaxProbe(OutputState* state, uint32_t* caps, bool keep) {
    DSoundData* data = DSoundDataOf(state);
    if (!data)
        return 0;
    DsSample* probe = nullptr;
    if (DSoundCreateSample(state, PROBE_MODE, FORMAT_PCM16, 1, PROBE_SAMPLES, 0, &probe) !=
        ResultOk)
        return 0;
    AudioDsPropertySet* set = nullptr;
    uint32_t capsBit = 0, bits = 0;
    const int mode = probe->buffer->QueryPropertySet(&set) == AUDIO_DS_OK && set
                         ? ProbeSet(set, &capsBit, &bits)
                         : 0;
    if (caps)
        *caps |= capsBit;
    DSoundEaxRelease(data);
    data->eaxMode = mode;
    data->eax = {probe, mode ? set : nullptr, bits};
    if (!mode || !keep)
        DSoundEaxRelease(data);
    return mode;
}

void DSoundEaxRelease(DSoundData* data) {
    if (AudioDsPropertySet* set = data->eax.set) {
        if (data->eaxMode == MODE_EAX2 && (data->eax.supported & (1u << EAX2_ROOM_BIT)))
            SetWord(set, EAX2_LISTENER, EAX2_ROOM, ROOM_OFF);
        if (data->eaxMode == MODE_EAX3 && (data->eax.supported & (1u << EAX3_ROOM)))
            SetWord(set, EAX3_LISTENER, EAX3_ROOM, ROOM_OFF);
        if (data->eaxMode == MODE_EAX4)
            for (int slot : {2, 3})
                SetWord(set, EAX4_SLOTS[slot], EAX_ALL_PARAMETERS, 0);
    }
    if (data->eax.probe)
        DSoundSampleRelease(data, data->eax.probe);
    data->eax = {};
    data->eaxMode = 0;
}

Result DSoundSetReverbProperties(OutputState* state, const ReverbProperties* reverb) {
    if (!reverb)
        return ResultInvalidParam;
    DSoundData* data = DSoundDataOf(state);
    if (!data || !data->eaxMode)
        return ResultOk;
    AudioDsPropertySet* set = data->eax.set;
    const AudioGuid* guid = nullptr;
    int slot = -1;
    if (const Result result = ReverbTarget(data->eaxMode, reverb->instance, &guid, &slot))
        return result;
    if (!set || !Supports(set, *guid, EAX_ALL_PARAMETERS, AUDIO_KSPROPERTY_SUPPORT_SET))
        return ResultNoCodec; // 78: the set cannot take it
    if (slot >= 2)
        if (const Result result = LoadReverbSlot(set, slot))
            return result;
    uint8_t record[EAX3_LISTENER_BYTES];
    uint32_t bytes = EAX3_LISTENER_BYTES;
    if (data->eaxMode == MODE_EAX2) {
        EaxWriteListener2(*reverb, record);
        bytes = EAX2_LISTENER_BYTES;
    } else {
        EaxWriteListener3(*reverb, record);
    }
    return set->Set(*guid, EAX_ALL_PARAMETERS, record, bytes) == AUDIO_DS_OK ? ResultOk
                                                                             : ResultInvalidParam;
}

void DSoundEaxForgetLoadedSlots() {
    for (std::atomic<bool>& loaded : s_slotLoaded)
        loaded.store(false);
}

} // namespace Smx
