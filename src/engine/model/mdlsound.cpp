// Sounds and event models of an instance: sequence sound events start positional sounds that
// follow the model until they end, the model build starts the ambient sounds, and model
// events create effect models linked at action points. Every sound of a model receives the
// model's sound-script parameters, kept sorted by key. Event models may name model files
// whose own builds spawn event models again: spawning stops a few levels deep.
#include <algorithm>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlsound.h"

namespace {

constexpr uint32_t SOUND_RECORD_BYTES = 18;

HandleRec* Play3d(const char16_t* name, uint32_t flags, const SndVector* position, float scale) {
    return SndPlay3d(name, flags, position, scale);
}

void Close(HandleRec* sound) {
    HandleClose(sound);
}

const ModelSoundCalls s_soundLayer = {Play3d, SndSetScriptParam, SndSetPosition, Close};
const ModelSoundCalls* s_calls = &s_soundLayer;
uint32_t s_spawnDepth = 0; // depth of the event model being created, 0 outside

// The flag is a static of the caller, so each kind of message appears once per run, not once per
// model.
void LogOnce(bool* logged, const char* text, const std::u16string& name) {
    if (*logged)
        return;
    *logged = true;
    LogMsgA(2, text, ModelNameForLog(name.c_str()).c_str());
}

// A model-space point through the placement matrix (scale 1), oriented or not.
SndVector WorldOf(const ModelInstance* instance, const float local[3]) {
    float rows[3][4];
    ModelBuildMatrix(instance->m_position, instance->m_forward, instance->m_up, 1.0f, rows);
    float out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = rows[r][0] * local[0] + rows[r][1] * local[1] + rows[r][2] * local[2] + rows[r][3];
    return {out[0], out[1], out[2]};
}

// Starts one sound record {i32 time, u32 path, f32 value, 3 x i16 position} into a list.
void StartSound(ModelInstance* instance, const uint8_t* record, uint32_t flags,
                std::vector<ModelSound>* list) {
    static bool s_logged = false;
    const ModelSkeletonFile* skel = instance->m_skel;
    const uint32_t index = LoadU32(record + 4);
    if (index >= skel->m_soundPaths.size()) {
        LogOnce(&s_logged, "Model: '%S' names a sound past its list", skel->m_name);
        return;
    }
    const std::u16string path = ModelContentPath(skel->m_name.c_str(), skel->m_soundPaths[index]);
    if (path.empty())
        return;
    ModelSound sound{nullptr, {}};
    // The cast to int16_t restores the sign: 0xFFFB is -5, not 65531.
    for (int c = 0; c < 3; ++c)
        sound.position[c] = float(int16_t(LoadU16(record + 12 + 2 * c)));
    const SndVector world = WorldOf(instance, sound.position);
    sound.sound = s_calls->play3d(path.c_str(), flags, &world, LoadF32(record + 8));
    if (!sound.sound)
        return;
    // A new sound is sent the values stored so far, because ModelSetSoundParam reaches just the
    // sounds that are already in the lists.
    for (const ModelSoundParam& p : instance->m_soundParams)
        s_calls->setScriptParam(sound.sound, p.key, p.value);
    // From here the list owns the handle, which is closed by FollowList, ModelStartAmbientSounds
    // or ModelReleaseSounds.
    list->push_back(sound);
    instance->m_flags |= MODEL_FLAG_SOUNDS_STARTED;
}

const uint8_t* SoundRecord(const ModelSkeleton& s, uint32_t i) {
    return s.m_data.data() + s.m_soundOffset + SOUND_RECORD_BYTES * i;
}

uint32_t SoundSequence(const ModelSkeleton& s, uint32_t i) {
    return LoadU32(s.m_data.data() + s.m_soundSequenceOffset + 4 * i);
}

// Moves a list's sounds with the model; ended ones are closed, the last entry taking the place.
void FollowList(ModelInstance* instance, std::vector<ModelSound>* list) {
    // The index moves on only past a live sound. After a removal the former last entry sits at i
    // and has not been followed yet, so moving on would leave it out of this pass.
    for (size_t i = 0; i < list->size();) {
        ModelSound& entry = (*list)[i];
        const SndVector world = WorldOf(instance, entry.position);
        if (s_calls->setPosition(entry.sound, &world)) {
            instance->m_flags |= MODEL_FLAG_SOUNDS_STARTED;
            ++i;
            continue;
        }
        s_calls->close(entry.sound);
        entry = list->back();
        list->pop_back();
    }
}

int32_t EventTime(const ModelSkeleton& s, uint32_t i) {
    return LoadI32(s.m_data.data() + s.m_modelEventOffset + 4 * i);
}

// The entries follow all the times: with 3 events, entry 1 lies 3 * 4 + 8 * 1 = 20 bytes past
// m_modelEventOffset.
const uint8_t* EventEntry(const ModelSkeleton& s, uint32_t i) {
    return s.m_data.data() + s.m_modelEventOffset + 4 * s.m_modelEventCount + 8 * i;
}

} // namespace

void ModelSetSoundCallsForTest(const ModelSoundCalls* calls) {
    s_calls = calls ? calls : &s_soundLayer;
}

// Returns whether anything changed, so a caller can skip its work when the same value is set
// again. Inserting at the lower bound keeps the keys sorted and unique: key 3 goes between 2 and
// 5.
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
    ModelInstance* instance = ModelFromHandle(model);
    if (!ModelSoundParamStore(&instance->m_soundParams, key, value))
        return;
    for (const std::vector<ModelSound>* list : {&instance->m_seqSounds, &instance->m_sounds})
        for (const ModelSound& sound : *list)
            s_calls->setScriptParam(sound.sound, key, value);
}

void ModelFireSoundEvents(ModelInstance* instance, int32_t from, int32_t to,
                          const ModelPlayState& state) {
    const ModelSkeleton& s = instance->m_skel->m_skel;
    if (!s.m_soundCount || (instance->m_flags & MODEL_CREATE_NO_SOUNDS) || state.sequence < 0)
        return;
    const uint32_t k = uint32_t(state.sequence);
    // Finds the first sound of sequence k, which needs the sounds sorted by sequence index. With
    // indices 0, 1, 1, 3 the search for k = 1 ends at 1; for k = 2 it ends at 3, where the loop
    // below stops at once.
    uint32_t lo = 0, hi = s.m_soundCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (SoundSequence(s, mid) < k)
            lo = mid + 1;
        else
            hi = mid;
    }
    const uint32_t flags = (instance->m_flags & MODEL_CREATE_RAISED_SOUNDS)
                               ? MODEL_SOUND_FLAGS_RAISED
                               : MODEL_SOUND_FLAGS;
    for (uint32_t i = lo; i < s.m_soundCount && SoundSequence(s, i) == k; ++i) {
        const int32_t time = LoadI32(SoundRecord(s, i));
        // The window includes from but not to, so calls for 0 to 100 and then 100 to 200 start a
        // sound at 100 once, in the second. Stopping here needs times that rise within a sequence.
        if (time >= to)
            break;
        if (time >= from)
            StartSound(instance, SoundRecord(s, i), flags, &instance->m_seqSounds);
    }
}

void ModelStartAmbientSounds(ModelInstance* instance) {
    const ModelSkeleton& s = instance->m_skel->m_skel;
    // A rebuild (recombination) starts them afresh.
    for (const ModelSound& sound : instance->m_sounds)
        s_calls->close(sound.sound);
    instance->m_sounds.clear();
    if (instance->m_flags & MODEL_CREATE_NO_SOUNDS)
        return;
    // Sounds whose sequence index lies past the sequences are the ambient ones, and in a sorted
    // list they form the tail. With 3 sequences and indices 0, 2, 3, 3, first becomes 2; without
    // such sounds it stays at the count.
    uint32_t first = s.m_soundCount;
    while (first && SoundSequence(s, first - 1) >= s.m_sequences.size())
        --first;
    for (uint32_t i = first; i < s.m_soundCount; ++i)
        StartSound(instance, SoundRecord(s, i), MODEL_SOUND_FLAGS_AMBIENT, &instance->m_sounds);
    if (first < s.m_soundCount)
        instance->m_flags |= MODEL_FLAG_SOUNDS_STARTED;
}

void ModelUpdateSounds(ModelInstance* instance) {
    // Cleared first and set again by FollowList for a sound that still plays, so afterwards it
    // tells whether one is left.
    instance->m_flags &= ~MODEL_FLAG_SOUNDS_STARTED;
    FollowList(instance, &instance->m_seqSounds);
    FollowList(instance, &instance->m_sounds);
}

void ModelReleaseSounds(ModelInstance* instance) {
    for (std::vector<ModelSound>* list : {&instance->m_seqSounds, &instance->m_sounds}) {
        for (const ModelSound& sound : *list)
            s_calls->close(sound.sound);
        list->clear();
    }
}

void ModelFireModelEvents(ModelInstance* instance, int32_t from, int32_t to,
                          const ModelPlayState& state) {
    const ModelSkeleton& s = ModelAnimationOf(instance, state);
    const uint32_t n = s.m_modelEventCount;
    // The last event at or before `from`, as the key search finds it.
    uint32_t i = 0;
    // With times 0, 100, 200 and from = 50 this stops on 0, which the loop below passes over as
    // too early; with from = 100 it stops on 100, which can fire.
    while (n >= 2 && i + 1 < n && EventTime(s, i + 1) <= from)
        ++i;
    for (; i < n && EventTime(s, i) < to; ++i)
        if (EventTime(s, i) >= from && !LoadU32(EventEntry(s, i)))
            ModelSpawnEventModel(instance, uint32_t(EventTime(s, i)), EventEntry(s, i));
}

void ModelSpawnEventModel(ModelInstance* instance, uint32_t time, const uint8_t* entry) {
    static bool s_badName = false, s_deep = false;
    const ModelSkeletonFile* skel = instance->m_skel;
    const uint32_t index = LoadU32(entry + 4);
    if (index >= skel->m_eventModelNames.size()) {
        LogOnce(&s_badName, "Model: '%S' names an event model past its list", skel->m_name);
        return;
    }
    // Two sources are needed. While a child is being created its m_eventDepth is not set yet, so
    // events spawned by its build count from s_spawnDepth. Later, outside any creation,
    // s_spawnDepth is 0 and m_eventDepth counts. A build inside a child of depth 1 gives max(0, 1)
    // + 1 = 2.
    const uint32_t depth = std::max(instance->m_eventDepth, s_spawnDepth) + 1;
    if (depth > MODEL_EVENT_DEPTH_MAX) {
        LogOnce(&s_deep, "Model: '%S' spawns event models too deep; stopped", skel->m_name);
        return;
    }
    const std::u16string name =
        ModelContentPath(skel->m_name.c_str(), skel->m_eventModelNames[index]);
    if (name.empty())
        return;
    const float origin[3] = {0, 0, 0};
    // Saved rather than set to 0 afterwards, since this call may itself run inside another
    // creation.
    const uint32_t saved = s_spawnDepth;
    s_spawnDepth = depth;
    HModel model = ModelCreateFromFile(name.c_str(), origin);
    s_spawnDepth = saved;
    ModelInstance* child = ModelFromHandle(model);
    child->m_eventDepth = depth;
    const uint32_t key = ModelGetAttachKey(model);
    // The time test must stay last: the link is made for events of any time, and only a permanent
    // one that was linked loses the flag.
    if (key && ModelLinkInstance(instance, key, child, MODEL_LINK_REQUIRE_LOADED) &&
        time == MODEL_EVENT_PERMANENT)
        child->m_flags &= ~MODEL_FLAG_UNLINK_WHEN_DONE;
    // The handle from the creation is given up whether or not the link was made.
    ModelClose(model);
}

void ModelSpawnPermanentEvent(ModelInstance* instance) {
    const ModelSkeleton& s = instance->m_skel->m_skel;
    const uint32_t n = s.m_modelEventCount;
    // Only the last event is looked at, which is enough when the times rise. n is tested first
    // because n - 1 would wrap for 0. Unlike in ModelFireModelEvents, the first word of the entry
    // plays no part.
    if (n && uint32_t(EventTime(s, n - 1)) == MODEL_EVENT_PERMANENT)
        ModelSpawnEventModel(instance, MODEL_EVENT_PERMANENT, EventEntry(s, n - 1));
}
