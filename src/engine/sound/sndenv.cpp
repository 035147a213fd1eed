#include "engine/sound/sndenv.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound.h"

namespace {

constexpr unsigned ENV_VALUES = 23;
constexpr unsigned SOUND_ENV_VALUES = 12;
constexpr unsigned MAX_SOURCES = 4;
constexpr uint32_t LINE_TEST_FLAGS = 0x1C;
constexpr unsigned MAX_TESTS_PER_FRAME = 3;
constexpr float LISTENER_EAR_DROP = 120.0f;  // the line starts below the camera
constexpr float MIN_TEST_DIST_SQ = 57600.0f; // 240 units: closer sounds are never tested
constexpr float FAR_DIST_SQ = 35942400.0f;   // 5,995 units: the most muffled
constexpr float OCCLUDED_HIT_FRACTION = 0.75f;
constexpr uint32_t MIN_TEST_QUALITY = 2;

struct Slot {
    const char16_t* key;
    unsigned index; // value number within the key
    bool isInt;
    float min, max, def;
};

// The listener environment's values in order, with their ranges and defaults.
constexpr Slot ENV_SLOTS[ENV_VALUES] = {
    {u"RoomEffect", 0, true, -10000, 0, -1000},
    {u"RoomEffectHF", 0, true, -10000, 0, -100},
    {u"RoomEffectLF", 0, true, -10000, 0, 0},
    {u"RoomRolloffFactor", 0, false, 0, 10, 0},
    {u"DecayTime", 0, false, 0.1f, 20.1f, 1.49f},
    {u"DecayHFRatio", 0, false, 0.1f, 2, 0.83f},
    {u"DecayLFRatio", 0, false, 0.1f, 2, 1.0f},
    {u"Reflections", 0, true, -10000, 1000, -2602},
    {u"ReflectionsDelay", 0, false, 0, 0.3f, 0.007f},
    {u"ReflectionsPan", 0, false, -1, 1, 0},
    {u"ReflectionsPan", 1, false, -1, 1, 0},
    {u"ReflectionsPan", 2, false, -1, 1, 0},
    {u"EchoTime", 0, false, 0.075f, 0.25f, 0.25f},
    {u"EchoDepth", 0, false, 0, 1, 0},
    {u"ModulationTime", 0, false, 0.04f, 4, 0.25f},
    {u"ModulationDepth", 0, false, 0, 1, 0},
    {u"Reverb", 0, true, -10000, 2000, 200},
    {u"ReverbDelay", 0, false, 0, 1, 0.011f},
    {u"ReverbPan", 0, false, -1, 1, 1},
    {u"ReverbPan", 1, false, -1, 1, 0},
    {u"ReverbPan", 2, false, -1, 1, 0},
    {u"EnvironmentDiffusion", 0, false, 0, 1, 0},
    {u"AirAbsorptionHF", 0, false, -100, 0, -5},
};

// The sound environment's values: whether each is an integer, and its range.
constexpr Slot SOUND_SLOTS[SOUND_ENV_VALUES] = {
    {nullptr, 0, true, -10000, 1000, 0}, {nullptr, 0, true, -10000, 0, 0},
    {nullptr, 0, true, -10000, 1000, 0}, {nullptr, 0, true, -10000, 0, 0},
    {nullptr, 0, false, 0, 10, 0},       {nullptr, 0, true, -10000, 0, 0},
    {nullptr, 0, false, 0, 10, 1.5f},    {nullptr, 0, false, 0, 1, 0.25f},
    {nullptr, 0, true, -10000, 0, 0},    {nullptr, 0, false, 0, 1, 0.25f},
    {nullptr, 0, true, -10000, 0, 0},    {nullptr, 0, false, 0, 1, 1.0f},
};

void* EnvValue(SndEaxEnvironment* e, unsigned i) {
    switch (i) {
    case 0:
        return &e->roomEffect;
    case 1:
        return &e->roomEffectHF;
    case 2:
        return &e->roomEffectLF;
    case 3:
        return &e->roomRolloffFactor;
    case 4:
        return &e->decayTime;
    case 5:
        return &e->decayHFRatio;
    case 6:
        return &e->decayLFRatio;
    case 7:
        return &e->reflections;
    case 8:
        return &e->reflectionsDelay;
    case 9:
    case 10:
    case 11:
        return &e->reflectionsPan[i - 9];
    case 12:
        return &e->echoTime;
    case 13:
        return &e->echoDepth;
    case 14:
        return &e->modulationTime;
    case 15:
        return &e->modulationDepth;
    case 16:
        return &e->reverb;
    case 17:
        return &e->reverbDelay;
    case 18:
    case 19:
    case 20:
        return &e->reverbPan[i - 18];
    case 21:
        return &e->environmentDiffusion;
    default:
        return &e->airAbsorptionHF;
    }
}

void* SoundValue(SndSoundEnvironment* e, unsigned i) {
    void* values[SOUND_ENV_VALUES] = {&e->direct,
                                      &e->directHF,
                                      &e->room,
                                      &e->roomHF,
                                      &e->roomRolloffFactor,
                                      &e->obstruction,
                                      &e->occlusionRoomRatio,
                                      &e->obstructionLFRatio,
                                      &e->occlusion,
                                      &e->occlusionLFRatio,
                                      &e->exclusion,
                                      &e->exclusionLFRatio};
    return values[i];
}

// Reads a value as a float, whatever its type.
float Get(void* value, bool isInt) {
    return isInt ? float(*static_cast<int32_t*>(value)) : *static_cast<float*>(value);
}

void Set(void* value, bool isInt, float v) {
    if (isInt)
        *static_cast<int32_t*>(value) = int32_t(v);
    else
        *static_cast<float*>(value) = v;
}

template <class Record, class Access>
void Clamp(Record* record, const Slot* slots, unsigned count, Access access) {
    for (unsigned i = 0; i < count; ++i) {
        void* value = access(record, i);
        if (slots[i].isInt) {
            auto* v = static_cast<int32_t*>(value);
            *v = std::clamp(*v, int32_t(slots[i].min), int32_t(slots[i].max));
        } else {
            auto* v = static_cast<float*>(value);
            *v = std::clamp(*v, slots[i].min, slots[i].max);
        }
    }
}

SndEaxEnvironment Build(float Slot::*column) {
    SndEaxEnvironment e{};
    for (unsigned i = 0; i < ENV_VALUES; ++i)
        Set(EnvValue(&e, i), ENV_SLOTS[i].isInt, ENV_SLOTS[i].*column);
    return e;
}

bool SameEnvironment(SndEaxEnvironment a, SndEaxEnvironment b) {
    for (unsigned i = 0; i < ENV_VALUES; ++i) {
        if (Get(EnvValue(&a, i), ENV_SLOTS[i].isInt) != Get(EnvValue(&b, i), ENV_SLOTS[i].isInt))
            return false;
    }
    return true;
}

struct EnvState {
    std::vector<SndEaxEnvironment> presets;
    std::vector<CSoundImp*> sources;
    SndEaxEnvironment inForce{};
    SndTypeFader occlusion;
    unsigned testsThisFrame = 0;
};

EnvState& Env() {
    static EnvState s_env;
    return s_env;
}

bool NoMap() {
    return false;
}

// Kept apart from EnvState: a sound reset leaves the map that installed them in place.
struct MapProcs {
    SndMapIsCreatedProc isCreated = NoMap;
    SndMapLineTestProc lineTest = nullptr;
};

MapProcs& MapQueries() {
    static MapProcs s_map;
    return s_map;
}

SndEaxEnvironment NoRoom() {
    SndEaxEnvironment e = Build(&Slot::def);
    e.roomEffect = SND_MIN_MILLIBELS;
    e.roomEffectHF = 0;
    e.roomEffectLF = 0;
    return e;
}

float NewTarget(const SndVector* position, bool first) {
    EnvState& env = Env();
    const SndVector* listener = SndGetListenerPos();
    SndVector ear = {listener->x, listener->y, listener->z - LISTENER_EAR_DROP};
    float dx = position->x - ear.x;
    float dy = position->y - ear.y;
    float dz = position->z - ear.z;
    float distSq = dx * dx + dy * dy + dz * dz;
    const MapProcs& map = MapQueries();
    bool canTest = map.isCreated() && SndGetEax() && distSq > MIN_TEST_DIST_SQ &&
                   SndGetQuality() > MIN_TEST_QUALITY &&
                   (env.testsThisFrame < MAX_TESTS_PER_FRAME || first);
    if (!canTest)
        return -1.0f;
    SndVector to = *position;
    float fraction = 1.0f;
    float second = 0.0f;
    bool occluded = map.lineTest(&ear, &to, LINE_TEST_FLAGS, &fraction, &second) &&
                    fraction < OCCLUDED_HIT_FRACTION;
    ++env.testsThisFrame;
    if (!occluded)
        return 1.0f;
    return 0.4f - 0.2f * std::clamp(distSq / FAR_DIST_SQ, 0.0f, 1.0f);
}

} // namespace

void SndEnvDefaultSound(SndSoundEnvironment* record) {
    for (unsigned i = 0; i < SOUND_ENV_VALUES; ++i)
        Set(SoundValue(record, i), SOUND_SLOTS[i].isInt, SOUND_SLOTS[i].def);
}

int32_t SndLoadEaxProfile(const char16_t* path) {
    EnvState& env = Env();
    env.occlusion = SndTypeFader();
    if (!path)
        return 0;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        char16_t text[260];
        SndPathForLog(path, text, 260);
        LogMsg(2, u"Sound: Failed to load eax init file %s", text);
        HandleClose(profile);
        return 0;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        SndEaxEnvironment preset{};
        for (unsigned i = 0; i < ENV_VALUES; ++i) {
            const Slot& slot = ENV_SLOTS[i];
            if (slot.isInt)
                Set(EnvValue(&preset, i), true,
                    float(
                        ProfileGetInt(profile, section, slot.key, int32_t(slot.def), slot.index)));
            else
                Set(EnvValue(&preset, i), false,
                    ProfileGetFloat(profile, section, slot.key, slot.def, slot.index));
        }
        // Values from the file are held to their ranges before any arithmetic on them.
        Clamp(&preset, ENV_SLOTS, ENV_VALUES, EnvValue);
        env.presets.push_back(preset);
    }
    HandleClose(sections);
    HandleClose(profile);
    return env.presets.empty() ? 0 : 1;
}

void SndEnvReset() {
    Env().inForce = NoRoom();
    SndGetDevice()->SetEnvironment(&Env().inForce);
}

void SndEnvUpdate() {
    EnvState& env = Env();
    if (env.presets.empty() || env.sources.empty())
        return;
    const SndEaxEnvironment minimum = Build(&Slot::min);
    SndEaxEnvironment blend = minimum;
    unsigned taken = 0;
    for (CSoundImp* sound : env.sources) {
        if (taken == MAX_SOURCES)
            break;
        ++taken;
        int32_t index = SndScriptGetResult(sound->GetScriptContext());
        // The index comes from a data file: one that names no preset is skipped.
        if (index < 0 || size_t(index) >= env.presets.size())
            continue;
        float weight = SndFromMillibels(sound->GetVolume());
        SndEaxEnvironment preset = env.presets[size_t(index)];
        for (unsigned i = 0; i < ENV_VALUES; ++i) {
            bool isInt = ENV_SLOTS[i].isInt;
            float delta = Get(EnvValue(&preset, i), isInt) -
                          Get(EnvValue(const_cast<SndEaxEnvironment*>(&minimum), i), isInt);
            float v = Get(EnvValue(&blend, i), isInt);
            Set(EnvValue(&blend, i), isInt,
                isInt ? v + float(int32_t(weight * delta)) : v + weight * delta);
        }
    }
    Clamp(&blend, ENV_SLOTS, ENV_VALUES, EnvValue);
    if (SameEnvironment(blend, env.inForce))
        return;
    env.inForce = blend;
    if (SndGetEax())
        SndGetDevice()->SetEnvironment(&env.inForce);
}

void SndEnvComputeSound(const SndVector* position, int32_t room, SndSoundEnvironment* record,
                        float* occlusionTarget, float* nextTestTime) {
    EnvState& env = Env();
    record->room = record->roomHF = SndGetEax() ? room : SND_MIN_MILLIBELS;
    bool first = *nextTestTime == 0.0f;
    float now = float(SndGetNow()) / 1000.0f;
    if (*nextTestTime < now) {
        float target = NewTarget(position, first);
        if (target >= 0.0f) {
            *nextTestTime = now + float(1500 + RandomRange(0, 501)) / 1000.0f;
            *occlusionTarget = target;
        } else {
            *occlusionTarget = 1.0f;
        }
    }
    float level = *occlusionTarget;
    if (!first) {
        float current = SndFromMillibels(record->occlusion);
        float step = SndGetElapsedSeconds() / 2.0f;
        level = current < level ? std::min(current + step, level) : std::max(current - step, level);
    }
    record->occlusion =
        std::min(SndToMillibels(std::clamp(level, 0.0f, 1.0f)), env.occlusion.level);
    Clamp(record, SOUND_SLOTS, SOUND_ENV_VALUES, SoundValue);
}

void SndEnvFadeOcclusion(float level, uint32_t ms) {
    SndFaderStart(&Env().occlusion, std::clamp(level, 0.0f, 1.0f), ms);
}

void SndEnvFrameReset() {
    EnvState& env = Env();
    if (env.occlusion.active)
        SndFaderStep(&env.occlusion, SndGetNow());
    env.testsThisFrame = 0;
}

void SndEnvAddSource(CSoundImp* sound) {
    auto& sources = Env().sources;
    if (std::find(sources.begin(), sources.end(), sound) == sources.end())
        sources.push_back(sound);
}

void SndEnvRemoveSource(CSoundImp* sound) {
    auto& sources = Env().sources;
    sources.erase(std::remove(sources.begin(), sources.end(), sound), sources.end());
}

void SndEnvFree() {
    Env().presets.clear();
}

void SndEnvResetState() {
    Env() = EnvState();
}

const SndEaxEnvironment* SndEnvGetInForce() {
    return &Env().inForce;
}

uint32_t SndEnvPresetCount() {
    return uint32_t(Env().presets.size());
}

void SndEnvSetMapProcs(SndMapIsCreatedProc isCreated, SndMapLineTestProc lineTest) {
    const bool installed = isCreated && lineTest;
    MapQueries().isCreated = installed ? isCreated : NoMap;
    MapQueries().lineTest = installed ? lineTest : nullptr;
}
