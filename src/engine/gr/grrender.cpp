// Render batching: the models of a render call gather their visible submodels into 17 sort
// groups, each group is sorted by its rule, and the sequence is cut into draw batches wherever
// the 32 hardware light slots run out. Sort arrays, depth tables and the batch scratch live for
// the program and only grow, so a steady frame allocates nothing.
#include "engine/gr/grrender.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grperf.h"

#include <bit>
#include <limits>

namespace {

constexpr unsigned SORT_CHUNK = 64;
constexpr uint32_t KEEP_DEPTHS = 0x1;
constexpr uint32_t DRAW_HALVE_COLOR = 0x2000;
constexpr uint32_t SORT_STACK = 64;
constexpr float INF = std::numeric_limits<float>::infinity();

// Order rule of each sort group: 0 none, 1 nearest first by groups, 2 back to front, 3 state.
constexpr uint32_t s_sortType[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};

// Keys copied out of the submodels so a large group sorts one compact array instead of
// chasing a pointer into a submodel record at every comparison. The comparisons answer
// exactly as the rules on the submodels do, so the order, ties included, is the same.
struct KeyedState {
    uint64_t state; // shader id, then material id
    uint32_t frustum;
    uint32_t entry;
};

struct KeyedDepth {
    uint64_t state;
    uint32_t frustum;
    float depth;         // rule 1: the shader's nearest depth; rule 2: the submodel's
    float materialDepth; // rule 1: the material's nearest depth
    uint32_t entry;
};

struct Batching {
    TArray<CIGrSubmodel*> lists[GR_SORTS];
    TArray<float> nearestByMaterial;
    TArray<float> nearestByShader;
    TArray<CIGrSubmodel*> sequence;
    TArray<KeyedState> stateKeys; // sort scratch, only grows
    TArray<KeyedDepth> depthKeys;
    TArray<CIGrSubmodel*> original;
    TArray<uint8_t> batch;   // the batch being written, copied into the queue whole
    uint32_t usedGroups = 0; // the lists the last render call filled
    Batching() {
        for (TArray<CIGrSubmodel*>& list : lists)
            list.SetGrowChunk(SORT_CHUNK);
        sequence.SetGrowChunk(SORT_CHUNK);
    }
};

Batching& State() {
    static Batching s_state;
    return s_state;
}

// Grows a table to cover the id with new entries of the value; the entry.
float& Cover(TArray<float>* table, uint32_t id, float fill) {
    const uint32_t old = table->Count();
    if (id >= old) {
        table->SetCount(id + 1);
        for (uint32_t i = old; i <= id; ++i)
            (*table)[i] = fill;
    }
    return (*table)[id];
}

void UpdateNearestDepths(Batching* state, uint32_t flags) {
    const bool keep = flags & KEEP_DEPTHS;
    if (!keep) {
        for (float& depth : state->nearestByMaterial)
            depth = INF;
        for (float& depth : state->nearestByShader)
            depth = INF;
    }
    for (uint32_t group = GR_SORTS; group-- > 1;) {
        if (!(state->usedGroups & (1u << group)))
            continue;
        for (const CIGrSubmodel* sub : state->lists[group]) {
            float& material = Cover(&state->nearestByMaterial, sub->m_textureSetId, keep ? 0 : INF);
            float& shader = Cover(&state->nearestByShader, sub->m_shaderId, keep ? 0 : INF);
            if (keep)
                continue;
            material = std::min(material, sub->m_depth);
            shader = std::min(shader, sub->m_depth);
        }
    }
}

// Rule 3 keys: shader, material, frustum.
int CompareState(const CIGrSubmodel* a, const CIGrSubmodel* b) {
    if (a->m_shaderId != b->m_shaderId)
        return a->m_shaderId < b->m_shaderId ? -1 : 1;
    if (a->m_textureSetId != b->m_textureSetId)
        return a->m_textureSetId < b->m_textureSetId ? -1 : 1;
    if (a->m_frustumId != b->m_frustumId)
        return a->m_frustumId < b->m_frustumId ? -1 : 1;
    return 0;
}

// Rule 1: whole shader groups nearest first, then whole material groups, then frustums.
bool NearestAfter(const float* shader, const float* material, const CIGrSubmodel* a,
                  const CIGrSubmodel* b) {
    if (a->m_shaderId != b->m_shaderId) {
        const float da = shader[a->m_shaderId], db = shader[b->m_shaderId];
        if (da != db)
            return da > db;
        return a->m_shaderId > b->m_shaderId;
    }
    if (a->m_textureSetId != b->m_textureSetId) {
        const float da = material[a->m_textureSetId], db = material[b->m_textureSetId];
        if (da != db)
            return da > db;
        return a->m_textureSetId > b->m_textureSetId;
    }
    return a->m_frustumId > b->m_frustumId;
}

bool BackToFrontAfter(const CIGrSubmodel* a, const CIGrSubmodel* b) {
    if (a->m_depth != b->m_depth)
        return a->m_depth < b->m_depth;
    return CompareState(a, b) > 0;
}

bool StateAfter(const CIGrSubmodel* a, const CIGrSubmodel* b) {
    return CompareState(a, b) > 0;
}

// The quicksort whose steps fix the order of entries equal in every key: the middle entry is
// the pivot, both scans stop at entries equal to it (so runs of one material split evenly
// instead of one entry a pass), the smaller part is sorted next and the larger deferred.
template <class T, class After> void QuickSort(T* entries, uint32_t count, After after) {
    struct Range {
        uint32_t lo, hi;
    } stack[SORT_STACK];
    uint32_t depth = 0;
    uint32_t lo = 0, hi = count;
    for (;;) {
        if (hi - lo >= 2) {
            std::swap(entries[lo], entries[lo + (hi - lo) / 2]);
            const T pivot = entries[lo]; // the scans never move the entry at lo
            uint32_t i = lo, j = hi;
            for (;;) {
                do
                    ++i;
                while (i < hi && after(pivot, entries[i]));
                do
                    --j;
                while (j > lo && after(entries[j], pivot));
                if (j < i)
                    break;
                std::swap(entries[i], entries[j]);
            }
            std::swap(entries[lo], entries[j]);
            // The smaller part next, the larger deferred: the stack stays logarithmic.
            Range left = {lo, j}, right = {i, hi};
            if (left.hi - left.lo > right.hi - right.lo)
                std::swap(left, right);
            if (right.hi - right.lo >= 2) {
                ASSERT(depth < SORT_STACK);
                stack[depth++] = right;
            }
            lo = left.lo;
            hi = left.hi;
            continue;
        }
        if (!depth)
            return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

uint64_t StateKey(const CIGrSubmodel* sub) {
    return uint64_t(sub->m_shaderId) << 32 | sub->m_textureSetId;
}

template <class K> bool KeyStateAfter(const K& a, const K& b) {
    if (a.state != b.state)
        return a.state > b.state;
    return a.frustum > b.frustum;
}

bool KeyNearestAfter(const KeyedDepth& a, const KeyedDepth& b) {
    if ((a.state ^ b.state) >> 32) {
        if (a.depth != b.depth)
            return a.depth > b.depth;
        return a.state > b.state;
    }
    if (a.state != b.state) {
        if (a.materialDepth != b.materialDepth)
            return a.materialDepth > b.materialDepth;
        return a.state > b.state;
    }
    return a.frustum > b.frustum;
}

bool KeyBackToFrontAfter(const KeyedDepth& a, const KeyedDepth& b) {
    if (a.depth != b.depth)
        return a.depth < b.depth;
    return KeyStateAfter(a, b);
}

template <class K, class After>
void SortByKeys(CIGrSubmodel** entries, uint32_t count, TArray<K>* keys,
                TArray<CIGrSubmodel*>* original, After after) {
    original->SetCount(0);
    original->Append(entries, count);
    QuickSort(keys->Ptr(), count, after);
    const K* sorted = keys->Ptr();
    CIGrSubmodel* const* from = original->Ptr();
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = from[sorted[i].entry];
}

} // namespace

bool IGrRenderOrdersAfter(uint32_t sortType, const CIGrSubmodel* a, const CIGrSubmodel* b) {
    switch (sortType) {
    case 1: {
        const Batching& state = State();
        return NearestAfter(state.nearestByShader.Ptr(), state.nearestByMaterial.Ptr(), a, b);
    }
    case 2:
        return BackToFrontAfter(a, b);
    case 3:
        return StateAfter(a, b);
    default:
        FATAL("No valid case for switch variable 's_sortType[sortGroup]'");
    }
}

void IGrRenderSetNearestDepth(uint32_t shaderId, uint32_t materialId, float depth) {
    Batching& state = State();
    Cover(&state.nearestByShader, shaderId, INF) = depth;
    Cover(&state.nearestByMaterial, materialId, INF) = depth;
}

void IGrRenderSortPlain(CIGrSubmodel** entries, uint32_t count, uint32_t sortType) {
    switch (sortType) {
    case 1: {
        const float* shader = State().nearestByShader.Ptr();
        const float* material = State().nearestByMaterial.Ptr();
        QuickSort(entries, count, [shader, material](const CIGrSubmodel* a, const CIGrSubmodel* b) {
            return NearestAfter(shader, material, a, b);
        });
        return;
    }
    case 2:
        QuickSort(entries, count, [](const CIGrSubmodel* a, const CIGrSubmodel* b) {
            return BackToFrontAfter(a, b);
        });
        return;
    case 3:
        QuickSort(entries, count,
                  [](const CIGrSubmodel* a, const CIGrSubmodel* b) { return StateAfter(a, b); });
        return;
    default:
        FATAL("No valid case for switch variable 's_sortType[sortGroup]'");
    }
}

void IGrRenderSort(CIGrSubmodel** entries, uint32_t count, uint32_t sortType) {
    if (count < RENDER_KEYED_SORT_MIN || sortType < 1 || sortType > 3) {
        IGrRenderSortPlain(entries, count, sortType);
        return;
    }
    Batching& state = State();
    if (sortType == 3) {
        state.stateKeys.SetCount(count);
        KeyedState* keys = state.stateKeys.Ptr();
        for (uint32_t i = 0; i < count; ++i)
            keys[i] = {StateKey(entries[i]), entries[i]->m_frustumId, i};
        SortByKeys(entries, count, &state.stateKeys, &state.original,
                   [](const KeyedState& a, const KeyedState& b) { return KeyStateAfter(a, b); });
        return;
    }
    const float* shader = state.nearestByShader.Ptr();
    const float* material = state.nearestByMaterial.Ptr();
    state.depthKeys.SetCount(count);
    KeyedDepth* keys = state.depthKeys.Ptr();
    for (uint32_t i = 0; i < count; ++i) {
        const CIGrSubmodel* sub = entries[i];
        KeyedDepth& key = keys[i];
        key = {StateKey(sub), sub->m_frustumId, sub->m_depth, 0, i};
        if (sortType == 1) {
            key.depth = shader[sub->m_shaderId];
            key.materialDepth = material[sub->m_textureSetId];
        }
    }
    if (sortType == 1)
        SortByKeys(entries, count, &state.depthKeys, &state.original,
                   [](const KeyedDepth& a, const KeyedDepth& b) { return KeyNearestAfter(a, b); });
    else
        SortByKeys(
            entries, count, &state.depthKeys, &state.original,
            [](const KeyedDepth& a, const KeyedDepth& b) { return KeyBackToFrontAfter(a, b); });
}

namespace {

bool NeedsLight(const CGrDevice* device, const CIGrSubmodel* sub) {
    if (sub->m_dynaset && !(DdiDynasetGetFormat(uint32_t(sub->m_dynamicId)) & GR_FVF_NORMAL))
        return false;
    return device->m_debug || (sub->m_shaderFlags & GR_SHADER_VERTEX_COLOR);
}

// Gives each submodel from start its lights; the end of the batch (the cut).
uint32_t AssignLights(const CGrDevice* device, const TArray<CIGrSubmodel*>& sequence,
                      uint32_t start) {
    uint32_t used = 0;
    for (uint32_t i = start; i < sequence.Count(); ++i) {
        CIGrSubmodel* sub = sequence[i];
        if (!NeedsLight(device, sub)) {
            sub->m_lightMask = 0;
            continue;
        }
        const bool gathered =
            IGrLightsGather(device->m_id, sub->m_lightZone, sub->m_privateLightZone, &sub->m_bound,
                            1, &sub->m_lightMask, &used);
        if (!gathered && i != start)
            return i;
    }
    return sequence.Count();
}

uint8_t* Put(TArray<uint8_t>* batch, uint32_t bytes, uint32_t type) {
    uint8_t* at = batch->Grow(bytes);
    StoreU32(at, bytes);
    StoreU32(at + 4, type);
    return at;
}

void PutItem(TArray<uint8_t>* batch, const CIGrSubmodel* sub, uint32_t sequence) {
    const bool dynamic = sub->m_dynaset != nullptr;
    uint8_t* at =
        Put(batch, DDI_DRAW_ITEM_BYTES, dynamic ? DDI_CMD_DRAW_DYNASET : DDI_CMD_DRAW_GEOSET);
    DdiCommand* item = reinterpret_cast<DdiCommand*>(at);
    DdiPutU32(item, DDI_ITEM_MODEL, sub->m_modelId);
    DdiPutU32(item, DDI_ITEM_SUBMODEL, sub->m_index);
    DdiPutU32(item, DDI_ITEM_SOURCE, uint32_t(dynamic ? sub->m_dynamicId : sub->m_geosetId));
    DdiPutU32(item, DDI_ITEM_FRUSTUM, sub->m_frustumId);
    DdiPutU32(item, DDI_ITEM_FLAGS, sub->m_materialFlags);
    const uint32_t color =
        sub->m_materialFlags & DRAW_HALVE_COLOR ? (sub->m_color >> 1) & 0x7F7F7F7F : sub->m_color;
    DdiPutU32(item, DDI_ITEM_COLOR, color);
    DdiPutU32(item, DDI_ITEM_SEQUENCE, sequence);
    DdiPutU32(item, DDI_ITEM_LIGHTS, sub->m_lightMask);
    DdiPutPtr(item, DDI_ITEM_PARAMS, sub->m_params.Ptr());
    DdiPutU32(item, DDI_ITEM_PARAM_COUNT, sub->m_params.Count());
}

// Writes one batch of the sequence's [start, cut) into the device's frame queue.
void WriteBatch(CGrDevice* device, Batching* state, uint32_t start, uint32_t cut) {
    TArray<uint8_t>& batch = state->batch;
    batch.SetCount(0);
    uint8_t* header = Put(&batch, DDI_DRAW_BATCH_BYTES, DDI_CMD_DRAW_BATCH);
    StoreU32(header + 8, IGrLightGetAmbient());
    uint32_t lastShader = DDI_INVALID_ID, lastMaterial = DDI_INVALID_ID, lastGroup = 0;
    uint32_t sequence = 0;
    for (uint32_t i = start; i < cut; ++i) {
        const CIGrSubmodel* sub = state->sequence[i];
        if (sub->m_shaderId != lastShader) {
            uint8_t* at = Put(&batch, DDI_DRAW_GROUP_BYTES, DDI_CMD_DRAW_GROUP);
            StoreU32(at + 8, sub->m_shaderId);
            StoreU32(at + 12, sub->m_shaderFlags);
            lastShader = sub->m_shaderId;
        }
        if (sub->m_textureSetId != lastMaterial) {
            uint8_t* at = Put(&batch, DDI_DRAW_MATERIAL_BYTES, DDI_CMD_DRAW_MATERIAL);
            StoreU32(at + 8, sub->m_textureSetId);
            StoreF32(at + 12, state->nearestByMaterial[sub->m_textureSetId]);
            lastMaterial = sub->m_textureSetId;
        }
        if (sub->m_sortOrder != lastGroup || s_sortType[sub->m_sortOrder] == 2) {
            ++sequence;
            lastGroup = sub->m_sortOrder;
        }
        PutItem(&batch, sub, sequence);
    }
    const uint32_t batchBytes = batch.Count();
    ASSERTMSG(batchBytes >= DDI_DRAW_BATCH_BYTES, "batchBytesOffset");
    StoreU32(batch.Ptr() + 12, batchBytes);
    DdiCommand* cmd = device->QueueAlloc(GR_QUEUE_FRAME, batchBytes);
    MemCopy(cmd, batch.Ptr(), batchBytes);
}

} // namespace

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint8_t flags) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    ASSERTMSG(ptr, "ptr");
    ptr->EnterFrame();
    IGrPerfAddCounter(GR_COUNTER_RENDER_CALLS, 1);
    IGrPerfAddCounter(GR_COUNTER_MODELS, int32_t(count));
    Batching& state = State();
    for (uint32_t used = state.usedGroups; used; used &= used - 1)
        state.lists[std::countr_zero(used)].SetCount(0);
    GrRenderQueueCall call;
    call.deviceId = ptr->m_id;
    call.detail = IGrDeviceGetDetailLevel(ptr->m_id);
    call.flags = flags;
    call.sortLists = state.lists;
    for (uint32_t i = 0; i < count; ++i)
        IGrModelQueueForRender(&call, IGrModelFromHandle(models[i]), 0xFFFFFFFF);
    IGrModelQueueAddCounters(call);
    state.usedGroups = call.usedGroups;
    UpdateNearestDepths(&state, flags);
    ASSERTMSG(!state.lists[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    state.sequence.SetCount(0);
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        if (!(state.usedGroups & (1u << group)))
            continue;
        TArray<CIGrSubmodel*>& list = state.lists[group];
        if (list.Count() >= 2)
            IGrRenderSort(list.Ptr(), list.Count(), s_sortType[group]);
        state.sequence.Append(list.Ptr(), list.Count());
    }
    for (uint32_t start = 0; start < state.sequence.Count();) {
        const uint32_t cut = AssignLights(ptr, state.sequence, start);
        WriteBatch(ptr, &state, start, cut);
        start = cut;
    }
}
