// The map sound layer: its chunk, the per-frame weights and the two mixers.
#include "engine/map/sound/mapsndapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "engine/map/mapnames.h"
#include "engine/map/mschunk.h"
#include "engine/sound/sndapi.h"

#include <algorithm>

namespace {

constexpr unsigned EMITTER_GROWTH = 9;
constexpr unsigned VOICE_GROWTH = 10;
constexpr int32_t DEFAULT_KEY = -1;

// The initialiser is positional, so its order must follow the fields of MapSoundOps.
const MapSoundOps ENGINE_OPS = {SndPlay, SndStop, SndSetVolume, HandleClose};
const MapSoundOps* s_ops = &ENGINE_OPS;

// Chunk reading.

struct Reader : MsReader {
    // Borrowed from the import's local list, so a reader must not outlive that call.
    const MapNameList& names;
};

// A name index of the body: none, or interned; false when it is past the list.
bool ReadName(const Reader& in, uint16_t index, const char16_t** name) {
    *name = nullptr;
    if (index == MAP_SOUND_NO_NAME)
        return true;
    if (index >= in.names.Count())
        return false;
    *name = MapSoundInternName(in.names.Get(index));
    return true;
}

void ReleaseName(const char16_t** name) {
    if (*name)
        MapSoundReleaseName(*name);
    *name = nullptr;
}

// A repeated section replaces the names of the one before, which are released first.
bool ReadDefaults(Reader* in, MapSound* sound) {
    if (!in->Has(4))
        return false;
    const uint16_t ambient = LoadU16(in->at), zone = LoadU16(in->at + 2);
    in->at += 4;
    ReleaseName(&sound->defaults.ambient);
    ReleaseName(&sound->defaults.zone);
    // Both names are null by now, so if the first index is bad the second simply stays null and
    // the clean-up has nothing stale to release.
    return ReadName(*in, ambient, &sound->defaults.ambient) &&
           ReadName(*in, zone, &sound->defaults.zone);
}

bool ReadEmitter(const Reader& in, const uint8_t* at, MapSound* sound) {
    // The stored order is inner, outer, middle. Radii stored as 100, 300, 200 are in order and
    // kept, while a zero inner radius or any disorder drops the emitter without failing the body,
    // its names unchecked.
    const uint32_t r1 = LoadU32(at + 12), r3 = LoadU32(at + 16), r2 = LoadU32(at + 20);
    if (r1 == 0 || r1 > r2 || r2 > r3)
        return true; // skipped
    MapSoundEmitter e = {};
    e.x = float(LoadI32(at + 4));
    e.y = float(LoadI32(at + 8));
    // Converted before multiplying, because 70000 squared is already past 32 bits.
    e.inner2 = float(r1) * float(r1);
    e.middle2 = float(r2) * float(r2);
    e.outer2 = float(r3) * float(r3);
    // Appended before the names are checked, so the clean-up releases what was interned.
    MapSoundEmitter& kept = sound->emitters[sound->emitters.Add(e)];
    return ReadName(in, LoadU16(at), &kept.ambient) && ReadName(in, LoadU16(at + 2), &kept.zone);
}

bool ReadEmitters(Reader* in, MapSound* sound) {
    if (!in->Has(2))
        return false;
    const uint32_t count = LoadU16(in->at);
    in->at += 2;
    // A second emitter section adds to the first, so the space is reserved on top of what is
    // there.
    sound->emitters.Reserve(sound->emitters.Count() + count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!in->Has(MAP_SOUND_EMITTER_BYTES))
            return false;
        if (!ReadEmitter(*in, in->at, sound))
            return false;
        in->at += MAP_SOUND_EMITTER_BYTES;
    }
    return true;
}

bool ReadBody(uint32_t bytes, const uint8_t* data, const MapNameList& names, MapSound* sound) {
    if (bytes < 8 || LoadU32(data) != MAP_SOUND_MAGIC || LoadU32(data + 4) != MAP_SOUND_VERSION)
        return false;
    Reader in = {{data + 8, data + bytes}, names};
    // Sections may come in any order and repeat. Only the end tag finishes the body; an unknown
    // tag fails it.
    for (;;) {
        uint32_t tag = 0;
        if (!MsChunkReadTag(MAP_STAGE_STRIP, &in.at, in.end, &tag, nullptr))
            return false;
        if (tag == MAP_SOUND_TAG_END)
            return true;
        if (tag == MAP_SOUND_TAG_DEFAULTS && !ReadDefaults(&in, sound))
            return false;
        if (tag == MAP_SOUND_TAG_EMITTERS && !ReadEmitters(&in, sound))
            return false;
        if (tag != MAP_SOUND_TAG_DEFAULTS && tag != MAP_SOUND_TAG_EMITTERS)
            return false;
    }
}

// Mixers.

void Request(MapSoundMixer* mixer, int32_t key, const char16_t* name, float weight) {
    if (!mixer->enabled)
        return;
    for (MapSoundVoice& voice : mixer->voices) {
        if (voice.key != key)
            continue;
        // Requests for one key within a frame add up, 0.3 and 0.4 giving 0.7, while the first
        // request of a new frame replaces the old weight.
        voice.weight = voice.lastFrame == mixer->frame ? voice.weight + weight : weight;
        voice.lastFrame = mixer->frame;
        return;
    }
    // A new voice has no handle yet; UpdateMixer starts it. Its name is borrowed from the emitter
    // or the defaults, which hold the reference.
    mixer->voices.Add({0, mixer->frame, key, name, nullptr, weight});
}

void StopVoice(MapSoundVoice* voice, uint32_t fadeMs) {
    if (!voice->handle)
        return;
    s_ops->stop(voice->handle, fadeMs);
    s_ops->close(voice->handle);
    // Cleared so that no later pass closes the same handle again.
    voice->handle = nullptr;
}

void UpdateMixer(MapSoundMixer* mixer, uint32_t playFlags) {
    if (!mixer->enabled || !mixer->voices.Count())
        return;
    std::stable_sort(mixer->voices.begin(), mixer->voices.end(),
                     [](const MapSoundVoice& a, const MapSoundVoice& b) {
                         if (a.lastFrame != b.lastFrame)
                             return a.lastFrame < b.lastFrame;
                         return a.weight > b.weight;
                     });
    float total = 0;
    // The position advances only past a voice that is kept, since after a removal the same slot
    // has to be looked at again.
    for (uint32_t p = 0; p < mixer->voices.Count();) {
        MapSoundVoice& voice = mixer->voices[p];
        if (voice.lastFrame != mixer->frame || p >= MAP_SOUND_VOICES) {
            StopVoice(&voice, MAP_SOUND_DROP_FADE_MS);
            mixer->voices.RemoveUnordered(p);
            continue;
        }
        total += voice.weight;
        // A failed start is remembered for as long as the voice stays in the list, so it is not
        // tried again every frame. Its weight still counts in the total.
        if (!voice.handle && !voice.failed) {
            voice.handle = s_ops->play(voice.name, playFlags);
            voice.failed = voice.handle ? 0 : 1;
        }
        ++p;
    }
    // Weights are scaled down but never up: a single voice of 0.3 plays at 0.3, while two of 1
    // play at 0.5 each.
    total = std::max(total, 1.0f);
    for (MapSoundVoice& voice : mixer->voices)
        if (voice.handle)
            s_ops->setVolume(voice.handle, voice.weight / total);
}

void DisableMixer(MapSoundMixer* mixer) {
    mixer->enabled = 0;
    for (MapSoundVoice& voice : mixer->voices)
        StopVoice(&voice, MAP_SOUND_OFF_FADE_MS);
    // With the list empty and Request refusing while disabled, a mixer switched on again starts
    // its sounds afresh.
    mixer->voices.Clear();
}

void CloseVoices(MapSoundMixer* mixer) {
    for (MapSoundVoice& voice : mixer->voices)
        if (voice.handle)
            s_ops->close(voice.handle);
    mixer->voices.Clear();
}

// Weights.

float Ramp(float d2, float near2, float far2) {
    // Equal radii leave no ramp: the emitter's edge counts as outside it.
    return far2 > near2 ? (far2 - d2) / (far2 - near2) : 0.0f;
}

// The default key as index means that no emitter has been considered yet.
struct ZoneCandidate {
    int32_t index = DEFAULT_KEY;
    uint32_t rank = 0;
    float d2 = 0;
};

void Consider(ZoneCandidate* best, int32_t index, const MapSoundEmitter& e, float d2) {
    // The ring the listener stands in counts before the distance. At 90 inside an inner radius of
    // 100 an emitter beats one only 20 away whose inner radius is 10. Within a ring the nearer
    // wins, and on an exact tie the later one.
    const uint32_t rank = d2 <= e.inner2 ? 0 : d2 <= e.middle2 ? 1 : 2;
    if (best->index == DEFAULT_KEY || rank < best->rank || (rank == best->rank && d2 <= best->d2))
        *best = {index, rank, d2};
}

void RequestZone(MapSound* sound, const ZoneCandidate& best) {
    if (best.index == DEFAULT_KEY) {
        if (sound->defaults.zone)
            Request(&sound->zone, DEFAULT_KEY, sound->defaults.zone, 1.0f);
        return;
    }
    const MapSoundEmitter& e = sound->emitters[uint32_t(best.index)];
    // Between the middle and outer radii the emitter's own sound is silent and the default rises
    // towards the edge. With squared radii 100 and 300 and a squared distance of 150, the ramp is
    // 0.75 and the default gets 0.25.
    if (best.d2 > e.middle2) {
        if (sound->defaults.zone)
            Request(&sound->zone, DEFAULT_KEY, sound->defaults.zone,
                    1.0f - Ramp(best.d2, e.middle2, e.outer2));
        return;
    }
    // Full inside the inner radius, then down to 0 at the middle one.
    const float w = best.d2 <= e.inner2 ? 1.0f : Ramp(best.d2, e.inner2, e.middle2);
    Request(&sound->zone, best.index, e.zone, w);
}

} // namespace

MapSound* MapSoundCreate(const float rect[4], Environment* env) {
    (void)rect;
    (void)env;
    MapSound* sound = new MapSound;
    sound->emitters.SetGrowChunk(EMITTER_GROWTH);
    sound->ambient.voices.SetGrowChunk(VOICE_GROWTH);
    sound->zone.voices.SetGrowChunk(VOICE_GROWTH);
    return sound;
}

MapSound* MapSoundImport(const float rect[4], uint32_t bytes, const uint8_t* data,
                         const char16_t* deps) {
    MapSound* sound = MapSoundCreate(rect, nullptr);
    const MapNameList names(deps);
    // Missing data counts as broken. A failed read may leave names interned, which the destroy
    // below releases.
    if (data && ReadBody(bytes, data, names, sound))
        return sound;
    MapSoundDestroy(sound);
    return nullptr;
}

void MapSoundDestroy(MapSound* sound) {
    if (!sound)
        return;
    ReleaseName(&sound->defaults.ambient);
    ReleaseName(&sound->defaults.zone);
    for (MapSoundEmitter& e : sound->emitters) {
        ReleaseName(&e.ambient);
        ReleaseName(&e.zone);
    }
    CloseVoices(&sound->ambient);
    CloseVoices(&sound->zone);
    delete sound;
}

void MapSoundEnable(MapSound* sound, uint32_t zoneOn, uint32_t ambientOn) {
    ASSERTMSG(sound, "sound");
    if (zoneOn)
        sound->zone.enabled = 1;
    else
        DisableMixer(&sound->zone);
    if (ambientOn)
        sound->ambient.enabled = 1;
    else
        DisableMixer(&sound->ambient);
}

void MapSoundUpdate(MapSound* sound, const float listener[3]) {
    if (!sound)
        return;
    // The frame moves on before any request, so a voice not asked for again in this update is
    // recognised as stale by its older frame.
    ++sound->ambient.frame;
    ++sound->zone.frame;
    float sum = 0;
    ZoneCandidate best;
    for (uint32_t i = 0; i < sound->emitters.Count(); ++i) {
        const MapSoundEmitter& e = sound->emitters[i];
        const float dx = listener[0] - e.x, dy = listener[1] - e.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > e.outer2)
            continue;
        if (e.ambient) {
            // The ambient ramp runs from the inner to the outer radius and ignores the middle one.
            // Squared radii 100 and 300 give 0.5 at a squared distance of 200.
            const float w = d2 < e.inner2 ? 1.0f : Ramp(d2, e.inner2, e.outer2);
            Request(&sound->ambient, int32_t(i), e.ambient, w);
            sum += w;
        }
        if (e.zone)
            Consider(&best, int32_t(i), e, d2);
    }
    // The default fills what the emitters leave: weights 0.3 and 0.2 give it 0.5, and at a sum of
    // 1 or more it is not requested.
    if (sum < 1.0f && sound->defaults.ambient)
        Request(&sound->ambient, DEFAULT_KEY, sound->defaults.ambient, 1.0f - sum);
    RequestZone(sound, best);
    UpdateMixer(&sound->ambient, MAP_SOUND_AMBIENT_FLAGS);
    UpdateMixer(&sound->zone, MAP_SOUND_ZONE_FLAGS);
}

void MapSoundSetOps(const MapSoundOps* ops) {
    // The table is kept by pointer, so it must outlive its use. Playing voices are stopped through
    // whichever table is set at that time, so change it while none are open.
    s_ops = ops ? ops : &ENGINE_OPS;
}
