// Render batching: the models of a render call gather their visible submodels into 17 sort
// groups, each group is sorted by its rule, and the sequence is cut into draw batches wherever
// the 32 hardware light slots run out. Sort arrays, depth tables and the batch scratch live for
// the program and only grow, so a steady frame allocates nothing.
//
// A steady window draws the same models unchanged frame after frame. A call whose models,
// their frustums and geometry all still carry the stamps they had when it was last written,
// and (keeping the depth tables) finds the depths it read unchanged, copies the batches it
// wrote then instead of queueing, culling, sorting and writing again. Calls that load lights
// or wait for a material are always written anew.
#include "engine/gr/grrender.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr unsigned SORT_CHUNK = 64;
constexpr uint32_t KEEP_DEPTHS = 0x1;
constexpr uint32_t DRAW_HALVE_COLOR = 0x2000;
constexpr uint32_t SORT_STACK = 64;
constexpr float NO_DEPTH = std::numeric_limits<float>::infinity();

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

// The nearest depths of a written call's shaders and materials: what it left in the tables
// (for a kept call to put back when something reads them) or, keeping the tables, what it
// read from them.
struct NearestDepths {
    std::vector<std::pair<uint32_t, float>> shaders;
    std::vector<std::pair<uint32_t, float>> materials;
};

struct KeptModel {
    CIGrModel* model;
    uint64_t stamp;
    uint64_t frustumStamp;
};

struct KeptGeometry {
    const IGrIdObject* geometry; // alive while every model of the call keeps its stamp
    uint64_t stamp;
};

// One call and what it depended on. A call seen once keeps only its models' stamps; seen
// again unchanged, what it writes is kept too, so calls that change every frame (a page
// turning) never pay for copies nobody reads.
struct KeptCall {
    std::vector<HGrModel> handles;
    std::vector<KeptModel> models;
    std::vector<CIGrModel*> held; // the models again, to be held in one go
    std::vector<KeptGeometry> geometry;
    std::vector<CIGrMaterial*> preloads; // materials of the gathered submodels
    TArray<uint32_t> preloadIds;         // their texture ids, when all were taken
    bool preloadByIds = false;
    std::vector<uint8_t> bytes; // the batches as written, one after another
    std::vector<uint32_t> batchEnds;
    std::shared_ptr<const NearestDepths> depths;
    uint32_t deviceId = 0;
    uint32_t flags = 0;
    uint32_t detail = 0;
    uint32_t ambient = 0;
    uint32_t clones = 0;
    GrRenderQueueCall counters;
    uint64_t lastUse = 0;
    uint32_t lastFrame = 0;   // the device frame of the last use
    uint64_t generation = 0;  // the stamp generation its inputs were last known at
    KeptCall* next = nullptr; // the call that came after it last time, while none was dropped
    uint64_t nextAt = 0;
    bool valid = false;   // the models' stamps are recorded
    bool written = false; // and the batches with all they depended on
    // Seen unchanged, but it loads lights or holds a set that takes no stamps: written anew
    // without a copy until a stamp changes.
    bool unkeepable = false;
};

constexpr uint64_t KEPT_SWEEP_CALLS = 1024; // calls between sweeps
constexpr uint64_t KEPT_IDLE_CALLS = 4096;  // a call unused this long is dropped
constexpr size_t KEPT_MOST = 8192;
constexpr size_t KEPT_SPARE_MOST = 64;       // emptied records waiting for new calls
constexpr uint32_t KEPT_RECENT = 64;         // the latest new calls, oldest first to give way
constexpr uint64_t KEPT_RECYCLE_CALLS = 256; // idle this long, a recent call gives its record
constexpr uint32_t KEPT_RECYCLE_FRAMES = 32; // or this many device frames, however many calls

using KeptMap = std::unordered_map<uint64_t, KeptCall>;

// The calls noted between GrDeviceRunBegin and GrDeviceRunEnd, each replayed from its record
// and keeping the depth tables, with the frame queue's bytes they and the caller wrote.
struct KeptRun {
    bool noting = false;
    bool ok = false; // every call so far was replayed as kept
    uint32_t deviceId = 0;
    uint32_t queueStart = 0;
    uint64_t flushes = 0;
    std::vector<KeptCall*> calls;
    // What the run leaves, in one piece: the holds in call order, the queue's bytes, the counters.
    std::vector<CIGrModel*> held;
    std::vector<uint8_t> bytes;
    GrRenderQueueCall counters;
    uint32_t models = 0;
    TArray<uint32_t> preloadIds; // all the calls' ids, when all preload by ids
    bool preloadByIds = false;
    // What it was noted under.
    uint64_t generation = 0;
    uint64_t dropped = 0;
    uint64_t depthChanges = 0;
    uint64_t handleCloses = 0;
    uint32_t detail = 0;
    uint32_t ambient = 0;
    uint32_t clones = 0;
    uint64_t token = 0; // 0: nothing to put back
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
    KeptMap kept;
    // Records of calls gone, their storage kept: a new call (floaters born, a list filled)
    // takes one instead of allocating a node and its vectors.
    std::vector<KeptMap::node_type> spare;
    std::vector<std::shared_ptr<NearestDepths>> spareDepths; // read by no call any more
    uint64_t recent[KEPT_RECENT] = {};                       // keys of the latest new calls, a ring
    uint32_t recentNext = 0;
    bool keep = true;
    uint64_t calls = 0;
    KeptCall* writing = nullptr; // the call being written, when it may be kept
    // A frame makes its calls in the same order each time: the record of the call after the
    // last one is tried before the key is hashed. Records dropped make those links void.
    uint64_t dropped = 0;
    KeptCall* lastKept = nullptr;
    uint64_t lastKeptAt = 0;
    std::shared_ptr<const NearestDepths> pendingDepths; // a kept call's, not yet in the tables
    uint64_t depthChanges = 0;                          // the nearest-depth tables written, counted
    std::shared_ptr<const NearestDepths> settled;       // the depths Settled put in last
    uint64_t settledAt = 0;
    KeptRun run;
    uint64_t runs = 0; // tokens handed out
    Batching() {
        for (TArray<CIGrSubmodel*>& list : lists)
            list.SetGrowChunk(SORT_CHUNK);
        sequence.SetGrowChunk(SORT_CHUNK);
        spare.reserve(KEPT_SPARE_MOST); // filled and emptied in turn, never grown on the way
        spareDepths.reserve(KEPT_SPARE_MOST);
    }
};

Batching& TheBatching() {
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

void ForgetNearestDepths(Batching* state) {
    for (float& depth : state->nearestByMaterial)
        depth = NO_DEPTH;
    for (float& depth : state->nearestByShader)
        depth = NO_DEPTH;
}

// Puts a kept call's nearest depths into the tables, as writing it would have left them.
Batching& Settled() {
    Batching& state = TheBatching();
    if (!state.pendingDepths)
        return state;
    const std::shared_ptr<const NearestDepths> depths = std::move(state.pendingDepths);
    state.pendingDepths.reset();
    // The same depths put in again, nothing written since: the tables hold them already.
    if (depths == state.settled && state.settledAt == state.depthChanges)
        return state;
    ++state.depthChanges;
    ForgetNearestDepths(&state);
    for (const auto& [id, depth] : depths->shaders)
        Cover(&state.nearestByShader, id, NO_DEPTH) = depth;
    for (const auto& [id, depth] : depths->materials)
        Cover(&state.nearestByMaterial, id, NO_DEPTH) = depth;
    state.settled = depths; // held, so its storage is not reused for other depths
    state.settledAt = state.depthChanges;
    return state;
}

// Keeping the tables changes them only where it grows them (new entries of 0).
void UpdateNearestDepths(Batching* state, uint32_t flags) {
    const bool keep = flags & KEEP_DEPTHS;
    const uint32_t covered = state->nearestByMaterial.Count() + state->nearestByShader.Count();
    if (!keep)
        ForgetNearestDepths(state);
    for (uint32_t group = GR_SORTS; group-- > 1;) {
        if (!(state->usedGroups & (1u << group)))
            continue;
        for (const CIGrSubmodel* sub : state->lists[group]) {
            float& material =
                Cover(&state->nearestByMaterial, sub->m_textureSetId, keep ? 0 : NO_DEPTH);
            float& shader = Cover(&state->nearestByShader, sub->m_shaderId, keep ? 0 : NO_DEPTH);
            if (keep)
                continue;
            material = std::min(material, sub->m_depth);
            shader = std::min(shader, sub->m_depth);
        }
    }
    if (!keep || covered != state->nearestByMaterial.Count() + state->nearestByShader.Count())
        ++state->depthChanges;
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
        const Batching& state = Settled();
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
    Batching& state = Settled();
    Cover(&state.nearestByShader, shaderId, NO_DEPTH) = depth;
    Cover(&state.nearestByMaterial, materialId, NO_DEPTH) = depth;
}

void IGrRenderSortPlain(CIGrSubmodel** entries, uint32_t count, uint32_t sortType) {
    switch (sortType) {
    case 1: {
        const float* shader = Settled().nearestByShader.Ptr();
        const float* material = Settled().nearestByMaterial.Ptr();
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
    Batching& state = Settled();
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
                      uint32_t start, bool* lit) {
    uint32_t used = 0;
    for (uint32_t i = start; i < sequence.Count(); ++i) {
        CIGrSubmodel* sub = sequence[i];
        if (!NeedsLight(device, sub)) {
            sub->m_lightMask = 0;
            continue;
        }
        *lit = true;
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
    if (KeptCall* kept = state->writing) {
        kept->bytes.insert(kept->bytes.end(), batch.Ptr(), batch.Ptr() + batchBytes);
        kept->batchEnds.push_back(uint32_t(kept->bytes.size()));
    }
}

uint64_t CallKey(uint32_t deviceId, uint32_t count, const HGrModel* models, uint8_t flags) {
    uint64_t key =
        0x9E3779B97F4A7C15ull ^ (uint64_t(deviceId) << 40 | uint64_t(flags) << 32 | count);
    for (uint32_t i = 0; i < count; ++i) {
        key ^= reinterpret_cast<uintptr_t>(models[i]);
        key *= 0x100000001B3ull;
        key ^= key >> 29;
    }
    return key;
}

// No stamp was taken since the call was last checked, so its models, their frustums and
// geometry are as they were; the handles need only still name the same models (a handle
// closed and taken again is a new object, and the checked path reports it).
bool StillNamed(const KeptCall& kept, const HGrModel* models, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (models[i]->accessKey != GR_KEY_MODEL || models[i]->object != kept.models[i].model)
            return false;
    return true;
}

// Whether nothing a kept call was written from has changed since. A record found by
// prediction is known to name these models on this device; one found by its key is not.
bool StillHolds(const KeptCall& kept, const CGrDevice* device, uint32_t count,
                const HGrModel* models, uint8_t flags, bool predicted) {
    if (!predicted &&
        (kept.deviceId != device->m_id || kept.flags != flags || kept.handles.size() != count ||
         (count && std::memcmp(kept.handles.data(), models, count * sizeof(HGrModel)) != 0)))
        return false;
    if (device->m_debug || kept.detail != IGrDeviceDetailLevel(device) ||
        kept.ambient != IGrLightGetAmbient() || kept.clones != IGrTextureGetCloneCount())
        return false;
    if ((flags & KEEP_DEPTHS) && kept.depths) {
        const Batching& state = TheBatching();
        for (const auto& [id, depth] : kept.depths->shaders)
            if (std::bit_cast<uint32_t>(state.nearestByShader[id]) !=
                std::bit_cast<uint32_t>(depth))
                return false;
        for (const auto& [id, depth] : kept.depths->materials)
            if (std::bit_cast<uint32_t>(state.nearestByMaterial[id]) !=
                std::bit_cast<uint32_t>(depth))
                return false;
    }
    if (kept.generation == IGrStampGeneration())
        return StillNamed(kept, models, count);
    for (uint32_t i = 0; i < count; ++i) {
        const CIGrModel* model = IGrModelFromHandle(models[i]);
        const KeptModel& was = kept.models[i];
        if (model != was.model || model->m_stamp != was.stamp || model->m_combinedDirty ||
            model->m_frustum->m_stamp != was.frustumStamp)
            return false;
    }
    // Only now: the models kept their stamps, so they still hold this geometry.
    for (const KeptGeometry& was : kept.geometry)
        if (was.geometry->m_stamp != was.stamp)
            return false;
    return true;
}

// A kept call's materials' texture ids marked for preload as writing it marks them: the ids
// taken when it was written while they stand, else each material's ids as they are now.
void Preload(uint32_t deviceId, const KeptCall& kept) {
    if (kept.preloadByIds) {
        IGrIdMarkPreloadIds(deviceId, kept.preloadIds.Count(), kept.preloadIds.Ptr());
        return;
    }
    for (CIGrMaterial* material : kept.preloads)
        IGrMaterialPreload(material, deviceId, kept.detail, 0);
}

// Takes the ids of the call's materials; a material whose set has yet to take the ids of
// cloned textures leaves the call preloading by material.
void TakePreloadIds(KeptCall* kept) {
    kept->preloadIds.SetCount(0);
    kept->preloadByIds = false;
    for (const CIGrMaterial* material : kept->preloads)
        if (!IGrMaterialPreloadIds(material, kept->detail, &kept->preloadIds))
            return;
    std::sort(kept->preloadIds.begin(), kept->preloadIds.end());
    kept->preloadIds.SetCount(uint32_t(
        std::unique(kept->preloadIds.begin(), kept->preloadIds.end()) - kept->preloadIds.begin()));
    kept->preloadByIds = true;
}

// What a written call leaves besides its batches, done again: the holds, the preloads and
// the counters; the depth tables follow when read.
void Replay(CGrDevice* device, Batching* state, KeptCall* kept) {
    IGrModelHoldManyForRender(device->m_id, kept->held.data(), uint32_t(kept->held.size()));
    Preload(device->m_id, *kept);
    IGrModelQueueAddCounters(kept->counters);
    uint32_t start = 0;
    for (const uint32_t end : kept->batchEnds) {
        DdiCommand* cmd = device->QueueAlloc(GR_QUEUE_FRAME, end - start);
        MemCopy(cmd, kept->bytes.data() + start, end - start);
        start = end;
    }
    if (!(kept->flags & KEEP_DEPTHS))
        state->pendingDepths = kept->depths;
}

// A record's depths, when nothing else reads them, wait for the next call written.
void DropDepths(Batching* state, KeptCall* kept) {
    if (kept->depths && kept->depths.use_count() == 1 &&
        state->spareDepths.size() < KEPT_SPARE_MOST)
        state->spareDepths.push_back(std::const_pointer_cast<NearestDepths>(kept->depths));
    kept->depths.reset();
}

// Records the stamps of a call just written and what it was written under.
void RecordStamps(Batching* state, KeptCall* kept, const CGrDevice* device, uint32_t count,
                  const HGrModel* models, uint8_t flags, const GrRenderQueueCall& call) {
    kept->generation = IGrStampGeneration();
    kept->handles.assign(models, models + count);
    kept->models.clear();
    kept->held.clear();
    // A new call's record grows once, not by doubling.
    kept->models.reserve(count);
    kept->held.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* model = IGrModelFromHandle(models[i]);
        kept->models.push_back({model, model->m_stamp, model->m_frustum->m_stamp});
        kept->held.push_back(model);
    }
    kept->geometry.clear();
    DropDepths(state, kept);
    kept->deviceId = device->m_id;
    kept->flags = flags;
    kept->detail = call.detail;
    kept->ambient = IGrLightGetAmbient();
    kept->clones = IGrTextureGetCloneCount();
    kept->valid = true;
    kept->written = false;
}

// Records the rest a call just written depended on; false when it cannot be kept.
bool Record(KeptCall* kept, Batching& state, const GrRenderQueueCall& call) {
    if (call.unready)
        return false;
    for (const KeptModel& was : kept->models) {
        for (const CIGrSubmodel& sub : was.model->m_submodel) {
            if (sub.m_dynaset && !sub.m_dynaset->ChangesTakeStamps())
                return false;
            const IGrIdObject* geometry = sub.m_geoset
                                              ? static_cast<const IGrIdObject*>(sub.m_geoset)
                                              : static_cast<const IGrIdObject*>(sub.m_dynaset);
            if (geometry)
                kept->geometry.push_back({geometry, geometry->m_stamp});
        }
    }
    std::shared_ptr<NearestDepths> depths;
    if (state.spareDepths.empty()) {
        depths = std::make_shared<NearestDepths>();
    } else {
        depths = std::move(state.spareDepths.back());
        state.spareDepths.pop_back();
        depths->shaders.clear();
        depths->materials.clear();
    }
    kept->preloads.clear();
    for (const CIGrSubmodel* sub : state.sequence) {
        if (kept->preloads.empty() || kept->preloads.back() != sub->m_material)
            kept->preloads.push_back(sub->m_material);
        if (depths->shaders.empty() || depths->shaders.back().first != sub->m_shaderId)
            depths->shaders.push_back({sub->m_shaderId, state.nearestByShader[sub->m_shaderId]});
        if (depths->materials.empty() || depths->materials.back().first != sub->m_textureSetId)
            depths->materials.push_back(
                {sub->m_textureSetId, state.nearestByMaterial[sub->m_textureSetId]});
    }
    TakePreloadIds(kept);
    kept->depths = std::move(depths);
    kept->counters = call;
    kept->counters.sortLists = nullptr;
    kept->written = true;
    return true;
}

// A record dropped keeps its node and the vectors' storage for a later call, while few wait.
KeptMap::iterator Drop(Batching* state, KeptMap::iterator it) {
    ++state->dropped;
    if (state->spare.size() >= KEPT_SPARE_MOST)
        return state->kept.erase(it);
    auto next = std::next(it);
    state->spare.push_back(state->kept.extract(it));
    return next;
}

void Sweep(Batching* state) {
    if (state->kept.size() > KEPT_MOST) {
        ++state->dropped;
        state->kept.clear();
        state->spare.clear();
        return;
    }
    for (auto it = state->kept.begin(); it != state->kept.end();) {
        if (it->second.lastUse + KEPT_IDLE_CALLS < state->calls)
            it = Drop(state, it);
        else
            ++it;
    }
}

// The record of a call. A new one takes a spare record, or the records of recent new calls
// that have gone unused (a set of floaters that ended, a page turned: they would only be
// written anew, as when swept), the one that holds this many models without growing first.
KeptCall& KeptFor(Batching* state, uint64_t key, uint32_t count) {
    const uint32_t frame = g_grPerfCounters[GR_COUNTER_FRAMES];
    if (auto it = state->kept.find(key); it != state->kept.end()) {
        it->second.lastFrame = frame;
        return it->second;
    }
    if (state->spare.empty()) {
        for (uint64_t recent : state->recent) {
            auto old = state->kept.find(recent);
            // Frames count too: while few calls are made a frame, calls alone are slow to tell
            // a call gone (floaters ended, then a window repainted again and again).
            if (old != state->kept.end() &&
                (old->second.lastUse + KEPT_RECYCLE_CALLS < state->calls ||
                 frame - old->second.lastFrame > KEPT_RECYCLE_FRAMES))
                Drop(state, old);
        }
    }
    state->recent[state->recentNext++ % KEPT_RECENT] = key;
    if (state->spare.empty()) {
        KeptCall& made = state->kept.try_emplace(key).first->second;
        made.lastFrame = frame;
        return made;
    }
    const auto room = [state](size_t i) { return state->spare[i].mapped().handles.capacity(); };
    size_t best = 0;
    for (size_t i = 1; i < state->spare.size() && room(best) < count; ++i)
        best = room(i) > room(best) ? i : best;
    std::swap(state->spare[best], state->spare.back());
    KeptMap::node_type node = std::move(state->spare.back());
    state->spare.pop_back();
    node.key() = key;
    KeptCall& kept = node.mapped();
    kept.handles.clear();
    kept.models.clear();
    kept.held.clear();
    kept.geometry.clear();
    kept.preloads.clear();
    kept.bytes.clear();
    kept.batchEnds.clear();
    DropDepths(state, &kept);
    kept.lastUse = 0;
    kept.lastFrame = frame;
    kept.valid = kept.written = kept.unkeepable = false;
    return state->kept.insert(std::move(node)).position->second;
}

} // namespace

namespace {

// The record of the call after the last one, when this call is that one again.
KeptCall* Predicted(const Batching& state, uint32_t deviceId, uint32_t count,
                    const HGrModel* models, uint8_t flags) {
    if (!state.lastKept || state.lastKeptAt != state.dropped)
        return nullptr;
    KeptCall* next = state.lastKept->next;
    if (!next || state.lastKept->nextAt != state.dropped || next->deviceId != deviceId ||
        next->flags != flags || next->handles.size() != count ||
        (count && std::memcmp(next->handles.data(), models, count * sizeof(HGrModel)) != 0))
        return nullptr;
    return next;
}

// Links the call's record after the last one's.
void Follow(Batching* state, KeptCall* kept) {
    if (state->lastKept && state->lastKeptAt == state->dropped) {
        state->lastKept->next = kept;
        state->lastKept->nextAt = state->dropped;
    }
    state->lastKept = kept;
    state->lastKeptAt = state->dropped;
}

// The device behind a live device handle in line (a frame makes many render calls); any
// other handle takes the checked path, which reports it.
CGrDevice* DeviceOf(HGrDevice device) {
    if (device && device->accessKey == GR_KEY_DEVICE && device->object &&
        static_cast<const IGrIdObject*>(device->object)->m_type == DDI_ID_DEVICE)
        return static_cast<CGrDevice*>(device->object);
    return IGrDeviceFromHandle(device);
}

} // namespace

// A call of the run being noted: put back as kept, on the run's device, keeping the depths.
void NoteRunCall(KeptRun* run, const CGrDevice* device, KeptCall* kept, uint8_t flags) {
    if (!(flags & KEEP_DEPTHS) || device->m_id != run->deviceId)
        run->ok = false;
    run->calls.push_back(kept);
}

// The device state a kept run was noted under, as StillHolds reads it for each call.
bool RunStillHolds(const Batching& state, const KeptRun& run, const CGrDevice* device) {
    return run.deviceId == device->m_id && state.keep && !device->m_debug && device->InSubFrame() &&
           !state.pendingDepths && run.generation == IGrStampGeneration() &&
           run.dropped == state.dropped && run.depthChanges == state.depthChanges &&
           run.handleCloses == IGrModelHandleCloses() &&
           run.detail == IGrDeviceDetailLevel(device) && run.ambient == IGrLightGetAmbient() &&
           run.clones == IGrTextureGetCloneCount();
}

// Gathers what putting the noted calls back leaves, in one piece.
void SumRun(KeptRun* run) {
    run->held.clear();
    run->counters = GrRenderQueueCall();
    run->models = 0;
    run->preloadIds.SetCount(0);
    run->preloadByIds = true;
    for (const KeptCall* kept : run->calls) {
        run->held.insert(run->held.end(), kept->held.begin(), kept->held.end());
        run->models += uint32_t(kept->handles.size());
        run->counters.submodels += kept->counters.submodels;
        run->counters.drawn += kept->counters.drawn;
        run->counters.triangles += kept->counters.triangles;
        run->counters.vertices += kept->counters.vertices;
        run->counters.transforms += kept->counters.transforms;
        run->preloadByIds = run->preloadByIds && kept->preloadByIds;
        if (run->preloadByIds)
            run->preloadIds.Append(kept->preloadIds.Ptr(), kept->preloadIds.Count());
    }
    std::sort(run->preloadIds.begin(), run->preloadIds.end());
    run->preloadIds.SetCount(uint32_t(std::unique(run->preloadIds.begin(), run->preloadIds.end()) -
                                      run->preloadIds.begin()));
}

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint8_t flags) {
    CGrDevice* ptr = DeviceOf(device);
    ASSERTMSG(ptr, "ptr");
    ptr->EnterFrame();
    IGrPerfAddCounter(GR_COUNTER_RENDER_CALLS, 1);
    IGrPerfAddCounter(GR_COUNTER_MODELS, int32_t(count));
    Batching& state = TheBatching();
    if (++state.calls % KEPT_SWEEP_CALLS == 0)
        Sweep(&state);
    const bool keepable = state.keep && !ptr->m_debug;
    if (flags & KEEP_DEPTHS)
        Settled(); // read below as they stand
    else
        state.pendingDepths.reset(); // written anew below, or a kept call's put in their place
    KeptCall* kept = nullptr;
    bool steady = false; // unchanged since it was last seen
    if (keepable) {
        kept = Predicted(state, ptr->m_id, count, models, flags);
        const bool predicted = kept != nullptr;
        if (!kept)
            kept = &KeptFor(&state, CallKey(ptr->m_id, count, models, flags), count);
        Follow(&state, kept);
        kept->lastUse = state.calls;
        kept->lastFrame = g_grPerfCounters[GR_COUNTER_FRAMES]; // found by prediction too
        const uint64_t generation = IGrStampGeneration();
        steady = kept->valid && StillHolds(*kept, ptr, count, models, flags, predicted);
        if (steady)
            kept->generation = generation;
        if (steady && kept->written) {
            Replay(ptr, &state, kept);
            if (state.run.noting)
                NoteRunCall(&state.run, ptr, kept, flags);
            return;
        }
    }
    state.run.ok = false;
    for (uint32_t used = state.usedGroups; used; used &= used - 1)
        state.lists[std::countr_zero(used)].SetCount(0);
    GrRenderQueueCall call;
    call.deviceId = ptr->m_id;
    call.detail = IGrDeviceDetailLevel(ptr);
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
    const bool copy = steady && !kept->unkeepable;
    const bool unkeepable = steady && kept->unkeepable;
    state.writing = copy ? kept : nullptr;
    if (copy) {
        kept->bytes.clear();
        kept->batchEnds.clear();
    }
    bool lit = false;
    for (uint32_t start = 0; start < state.sequence.Count();) {
        const uint32_t cut = AssignLights(ptr, state.sequence, start, &lit);
        WriteBatch(ptr, &state, start, cut);
        start = cut;
    }
    state.writing = nullptr;
    if (!kept)
        return;
    RecordStamps(&state, kept, ptr, count, models, flags, call);
    kept->unkeepable = unkeepable;
    if (!copy)
        return;
    if (lit)
        kept->unkeepable = true;
    else if (!Record(kept, state, call)) {
        if (call.unready)
            kept->valid = false; // tried again: its material may be ready next time
        else
            kept->unkeepable = true;
    }
}

void IGrRenderKeepBatches(bool keep) {
    Batching& state = TheBatching();
    state.keep = keep;
    if (!keep) {
        ++state.dropped;
        state.kept.clear();
        state.spare.clear();
        state.spareDepths.clear();
    }
}

void GrDeviceRunBegin(HGrDevice device) {
    CGrDevice* ptr = DeviceOf(device);
    ASSERTMSG(ptr, "ptr");
    ptr->EnterFrame(); // what the run's first call does first
    Batching& state = TheBatching();
    KeptRun& run = state.run;
    run.noting = true;
    run.token = 0;
    run.calls.clear();
    run.deviceId = ptr->m_id;
    run.queueStart = ptr->m_queues[GR_QUEUE_FRAME].Count();
    run.flushes = ptr->m_flushes;
    run.generation = IGrStampGeneration();
    run.dropped = state.dropped;
    run.depthChanges = state.depthChanges;
    run.handleCloses = IGrModelHandleCloses();
    run.detail = IGrDeviceDetailLevel(ptr);
    run.ambient = IGrLightGetAmbient();
    run.clones = IGrTextureGetCloneCount();
    // Outside a sub-frame the first call would flush what came before it.
    run.ok = RunStillHolds(state, run, ptr) && ptr->m_queueFlushing == GR_QUEUES;
}

uint64_t GrDeviceRunEnd(HGrDevice device) {
    CGrDevice* ptr = DeviceOf(device);
    ASSERTMSG(ptr, "ptr");
    Batching& state = TheBatching();
    KeptRun& run = state.run;
    const bool noted = run.noting;
    run.noting = false;
    const TArray<uint8_t>& queue = ptr->m_queues[GR_QUEUE_FRAME];
    if (!noted || !run.ok || run.calls.empty() || ptr->m_flushes != run.flushes ||
        queue.Count() < run.queueStart || !RunStillHolds(state, run, ptr))
        return 0;
    run.bytes.assign(queue.Ptr() + run.queueStart, queue.Ptr() + queue.Count());
    SumRun(&run);
    run.token = ++state.runs;
    return run.token;
}

bool GrDeviceRunReplay(HGrDevice device, uint64_t token) {
    CGrDevice* ptr = DeviceOf(device);
    ASSERTMSG(ptr, "ptr");
    Batching& state = TheBatching();
    const KeptRun& run = state.run;
    if (!token || token != run.token || run.noting)
        return false;
    // As the run's first call would; refused, that call finds the frame entered.
    ptr->EnterFrame();
    if (!RunStillHolds(state, run, ptr))
        return false;
    const uint64_t calls = state.calls + run.calls.size();
    // A sweep falls inside the run: the calls are made one by one, as they would be.
    if (calls / KEPT_SWEEP_CALLS != state.calls / KEPT_SWEEP_CALLS)
        return false;
    IGrPerfAddCounter(GR_COUNTER_RENDER_CALLS, int32_t(run.calls.size()));
    IGrPerfAddCounter(GR_COUNTER_MODELS, int32_t(run.models));
    const uint32_t frame = g_grPerfCounters[GR_COUNTER_FRAMES];
    for (KeptCall* kept : run.calls) {
        kept->lastUse = ++state.calls;
        kept->lastFrame = frame;
    }
    Follow(&state, run.calls.front());
    state.lastKept = run.calls.back();
    IGrModelHoldManyForRender(ptr->m_id, run.held.data(), uint32_t(run.held.size()));
    if (run.preloadByIds)
        IGrIdMarkPreloadIds(ptr->m_id, run.preloadIds.Count(), run.preloadIds.Ptr());
    else
        for (const KeptCall* kept : run.calls)
            Preload(ptr->m_id, *kept);
    IGrModelQueueAddCounters(run.counters);
    if (!run.bytes.empty()) {
        DdiCommand* cmd = ptr->QueueAlloc(GR_QUEUE_FRAME, uint32_t(run.bytes.size()));
        MemCopy(cmd, run.bytes.data(), run.bytes.size());
    }
    return true;
}
