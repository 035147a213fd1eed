// The sound engine core: the chosen device, the options and quality preset, the per-type
// volumes and faders, the listener and the per-frame step that drives every other part.
// Everything here runs on the game thread and takes no lock. Whatever fails to start or
// loses its output is replaced by the no-sound device, and the client goes on without sound.
#include <atomic>
#include <cmath>
#include <new>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/rtl/str.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"

namespace {

constexpr unsigned SND_NUM_QUALITIES = 5;
constexpr uint32_t SND_DEFAULT_QUALITY = 2;
constexpr uint32_t SND_MAX_ELAPSED_MS = 200;
constexpr float SND_DEFAULT_VOLUME = 0.8f;
constexpr uint32_t SND_MIN_HARDWARE_2D = 28;
constexpr uint32_t SND_FEW_HARDWARE_LIMIT = 28;

// Listener thresholds are 36..12 units squared and the cosines of 14..10 degrees.
constexpr SndPreset PRESETS[SND_NUM_QUALITIES] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.9702957f}, {8, 60, 150, 50, 6, 900.0f, 0.9743701f},
    {10, 40, 100, 0, 8, 576.0f, 0.9781476f},   {12, 30, 50, 0, 10, 324.0f, 0.9816272f},
    {14, 20, 25, 0, 12, 144.0f, 0.9848077f},
};
constexpr uint32_t SOUND_LIMITS[SND_NUM_QUALITIES] = {28, 36, 44, 60, 92};

// The start-up 3-D settings and listener.
constexpr float DEFAULT_ROLLOFF = 1.0f;
constexpr float DEFAULT_MIN_FACTOR = 0.3f;
constexpr float DEFAULT_MAX_FACTOR = 100.0f;
constexpr float DEFAULT_SCALE = 1080.0f;
constexpr SndVector ORIGIN = {0, 0, 0};
constexpr SndVector NORTH = {0, 1, 0};

struct SndCore {
    SndDevice* device;
    uint32_t devicePref = SND_DEVICE_DEFAULT;
    void* window = nullptr;
    int32_t appActive = 1;
    int32_t backgroundPlay = 0;
    int32_t hardware = 0;
    int32_t eax = 0;
    int32_t forceStereo = 0;
    uint32_t quality = SND_DEFAULT_QUALITY;
    uint32_t voiceMode = SND_VOICES_SOFTWARE;
    uint32_t soundLimit = 32;
    SndPreset preset = PRESETS[SND_DEFAULT_QUALITY];
    int32_t volume[SND_NUM_TYPES];
    SndTypeFader faders[SND_NUM_TYPES];
    SndVector listenerPos = ORIGIN;
    SndVector listenerForward = NORTH;
    int32_t listenerGiven = 0;
    int32_t dirty3d = 0;
    float maxDistFactorSq = 0;
    float defaultMaxDistSq = 0;
    uint32_t now = 0;
    uint32_t elapsed = 0;
    bool updated = false; // the first SndUpdate has run
    uint32_t lastUpdate = 0;
    uint32_t last3dPass = 0;
    uint32_t lastFaderStep = 0;
    float availability = 1.0f;
    uint32_t cacheBudget = 0;
    SndClockProc clock = ExeTimeGetMs;
    std::atomic<uint32_t> decodeSteps{PRESETS[SND_DEFAULT_QUALITY].decodeSteps};
    SndDevice* smxOverride = nullptr;
    SndDevice* dsOverride = nullptr;

    SndCore() : device(SndNullDev()) {
        for (int32_t& v : volume)
            v = s_sndDefaultVolume;
    }
};

SndCore& Core() {
    static SndCore s_core;
    return s_core;
}

SndDevice* Smx() {
    return Core().smxOverride ? Core().smxOverride : SndSmxDev();
}

SndDevice* Ds() {
    return Core().dsOverride ? Core().dsOverride : SndDsDev();
}

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

bool TimeReached(uint32_t now, uint32_t since, uint32_t interval) {
    return now - since >= interval;
}

void RecomputeSoundLimit() {
    SndCore& core = Core();
    uint32_t qualityLimit = SOUND_LIMITS[core.quality];
    if (core.voiceMode == SND_VOICES_SOFTWARE)
        core.soundLimit = qualityLimit;
    else if (core.voiceMode == SND_VOICES_FEW_HARDWARE)
        core.soundLimit = SND_FEW_HARDWARE_LIMIT;
    else {
        auto channels = uint32_t(core.device->Get3dChannels());
        core.soundLimit = channels < qualityLimit ? channels : qualityLimit;
    }
}

void RecomputeVoiceMode() {
    SndCore& core = Core();
    if (!core.hardware) {
        core.voiceMode = SND_VOICES_SOFTWARE;
        core.eax = 0;
        SndEnvReset();
    } else if (core.device->Get2dChannels() >= int32_t(SND_MIN_HARDWARE_2D))
        core.voiceMode = SND_VOICES_HARDWARE;
    else
        core.voiceMode = SND_VOICES_FEW_HARDWARE;
    RecomputeSoundLimit();
}

void StartFader(unsigned type, float scale, uint32_t ms) {
    SndFaderStart(&Core().faders[type], scale, ms);
}

} // namespace

void SndFaderStart(SndTypeFader* fader, float scale, uint32_t ms) {
    fader->start = Core().now;
    fader->end = Core().now + ms;
    fader->from = SndFromMillibels(fader->level);
    fader->to = scale;
    fader->active = 1;
}

void SndFaderStep(SndTypeFader* fader, uint32_t now) {
    if (int32_t(fader->end - now) >= 0 && int32_t(fader->end - fader->start) > 0) {
        uint32_t span = fader->end - fader->start;
        float t = float(now - fader->start) / float(span <= 1 ? 1 : span);
        float v = Clamp01(fader->from + t * (fader->to - fader->from));
        fader->level = SndToMillibels(Clamp01(fader->master * v));
        return;
    }
    fader->level = SndToMillibels(Clamp01(fader->to * fader->master));
    fader->active = 0;
}

namespace {

void StepFaders() {
    SndCore& core = Core();
    if (!TimeReached(core.now, core.lastFaderStep, core.preset.faderStepMs))
        return;
    core.lastFaderStep = core.now;
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) {
        if (!core.faders[type].active)
            continue;
        SndFaderStep(&core.faders[type], core.now);
        SndCacheUpdateTypeVolume(type);
        SndMusicOnTypeVolume(type);
    }
}

void UpdateAvailability() {
    SndCore& core = Core();
    float used = float(SndActiveCount() - SndStreamingCount());
    float share = core.soundLimit ? used / float(core.soundLimit) : 1.0f;
    float free = 1.0f - Clamp01(share);
    float level = core.availability;
    float seconds = float(core.elapsed) / 1000.0f;
    if (free > level + 0.1f)
        level += std::fmin(free - level, 0.03f) * seconds;
    else if (free < level - 0.1f)
        level -= std::fmin(level - free, 0.5f) * seconds;
    core.availability = Clamp01(level);
}

void Pace3d() {
    SndCore& core = Core();
    uint32_t since = core.now - core.last3dPass;
    if (core.voiceMode == SND_VOICES_SOFTWARE) {
        if (since >= core.preset.interval3dSoft)
            core.dirty3d = 1;
        else if (core.quality < 2)
            core.dirty3d = 0;
    } else if (since >= core.preset.interval3dHard)
        core.dirty3d = 1;
}

void Run3d() {
    SndCore& core = Core();
    if (core.device != Smx() && !(core.dirty3d && core.listenerGiven))
        return;
    core.device->SetListener(&core.listenerPos, &core.listenerForward);
    SndEnvUpdate();
    SndRun3dPass();
    core.dirty3d = 0;
    core.listenerGiven = 0;
    core.last3dPass = core.now;
}

void SetCacheBudget() {
    MemStatus status{};
    MemGetStatus(&status);
    uint32_t mb = status.totalPhysMb;
    Core().cacheBudget = mb < 272 ? 0x1000000 : mb < 400 ? 0x2000000 : 0x4000000;
}

void SetStartPosition() {
    SndSet3dSettings(DEFAULT_ROLLOFF, DEFAULT_MIN_FACTOR, DEFAULT_MAX_FACTOR, DEFAULT_SCALE);
    SndSetListener(&ORIGIN, &NORTH);
    Core().dirty3d = 1;
}

void Reinit() {
    SndCore& core = Core();
    SndDestroyForReinit();
    SndMusicDestroyAll();
    core.device->ClearLost();
    DecodeShutdown();
    SndCacheReleaseBuffers();
    core.device->Shutdown();
    core.device = (core.devicePref == SND_DEVICE_DSOUND || core.voiceMode != SND_VOICES_SOFTWARE)
                      ? Ds()
                      : Smx();
    core.device->SetForceStereo(core.forceStereo);
    if (!core.device->Init()) {
        LogMsgA(2, "Sound failed to re-initialize");
        SndShutdown();
        return;
    }
    if (!DecodeStartup()) {
        LogMsgA(2, "Sound decode thread failed to re-initialize");
        SndShutdown();
        return;
    }
    RecomputeSoundLimit();
    SetStartPosition();
}

void ReinitIfRunning() {
    if (!SndIsNullDevice())
        Reinit();
}

SndDevice* ChooseDevice(uint32_t pref) {
    SndCore& core = Core();
    switch (pref) {
    case SND_DEVICE_DEFAULT:
        return core.voiceMode == SND_VOICES_SOFTWARE ? Smx() : Ds();
    case SND_DEVICE_SMX:
        return Smx();
    case SND_DEVICE_DSOUND:
        return Ds();
    case SND_DEVICE_MUTE:
        return SndMuteDev();
    case SND_DEVICE_NONE:
        return SndNullDev();
    default:
        return core.device;
    }
}

} // namespace

int32_t SndToMillibels(float volume) {
    ASSERTMSG(volume >= 0.0f, "volume >= 0.0f");
    ASSERTMSG(volume <= 1.0f, "volume <= 1.0f");
    if (volume < 0.01f)
        return SND_MIN_MILLIBELS;
    // Single precision on purpose: 0.1 gives exactly -2000.
    auto result = int32_t(2000.0f * log10f(volume));
    ASSERTMSG(result <= 0, "result <= 0");
    return result;
}

float SndFromMillibels(int32_t millibels) {
    return powf(10.0f, float(millibels) / 2000.0f);
}

void SndSetDevicePref(uint32_t pref) {
    Core().devicePref = pref;
}

void SndSetWindow(void* window) {
    Core().window = window;
}

void* SndGetWindow() {
    return Core().window;
}

void SndInit(uint32_t seed) {
    SndCore& core = Core();
    core.now = core.clock();
    SndSetParam(SND_PARAM_SCRIPT_RESET, 0);
    SndScriptSeed(seed ? seed : RandomGetU32());
    SetCacheBudget();
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
        StartFader(type, 1.0f, 0);
    core.device = ChooseDevice(core.devicePref);
    if (core.device == SndNullDev())
        return;
    core.device->SetForceStereo(core.forceStereo);
    if (!core.device->Init()) {
        LogMsgA(2, "Sound failed to init");
        SndShutdown();
        return;
    }
    if (!DecodeStartup()) {
        LogMsgA(2, "Sound decode thread failed to init");
        SndShutdown();
        return;
    }
    RecomputeVoiceMode();
    SetStartPosition();
    SndDevice* device = core.device;
    OsSystemInfoSetSound(device->GetName(), device->GetVendor(), unsigned(device->Get3dChannels()),
                         unsigned(device->Get2dChannels()), unsigned(device->GetEaxLevel()));
    SndSetParam(SND_PARAM_MUSIC_MODE, 0);
    SndSetParam(SND_PARAM_MUSIC_TRACK, 0);
    SndSetParam(SND_PARAM_MUSIC_MAP, 0);
}

void SndShutdown() {
    SndCore& core = Core();
    SndParamsFree();
    SndDestroyAll();
    SndMusicDestroyAll();
    core.device->ClearLost();
    DecodeShutdown();
    SndCacheShutdown();
    ASSERTMSG(!SndCacheBytes(), "!s_cacheBytes");
    ASSERTMSG(SndCheckListEmpty(), "!s_checkSnd.Head()");
    core.device->Shutdown();
    SndEnvFree();
    SndDestroyCategories();
    core.device = SndNullDev();
}

void SndUpdate() {
    SndCore& core = Core();
    uint32_t now = core.clock();
    if (!core.updated) {
        core.lastUpdate = now;
        core.last3dPass = now;
        core.lastFaderStep = now;
        core.updated = true;
    }
    core.now = now;
    core.elapsed = now - core.lastUpdate;
    if (core.elapsed > SND_MAX_ELAPSED_MS)
        core.elapsed = SND_MAX_ELAPSED_MS;
    DecodeReapTasks();
    SndCheckEnded();
    SndCacheUpdatePending();
    SndRunScriptTimers();
    Pace3d();
    Run3d();
    SndStepEnvelopes();
    SndPushEnvironment();
    SndMusicUpdate();
    StepFaders();
    SndCacheEvict();
    UpdateAvailability();
    SndUpdateCategoryLimits();
    core.device->Update();
    if (core.device->IsLost()) {
        LogMsgA(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    core.lastUpdate = now;
}

void SndSetFocus(int32_t active) {
    Core().appActive = active;
    SndUpdateAllVolumes();
    SndMusicOnTypeVolume(SND_TYPE_MUSIC);
}

void SndSetBackgroundPlay(int32_t enable) {
    Core().backgroundPlay = enable;
}

int32_t SndGetBackgroundPlay() {
    return Core().backgroundPlay;
}

void SndSetHardware(int32_t enable) {
    SndCore& core = Core();
    bool changed = core.hardware != enable;
    core.hardware = enable;
    RecomputeVoiceMode();
    if (changed)
        ReinitIfRunning();
}

int32_t SndGetHardware() {
    return Core().hardware;
}

void SndSetForceStereo(int32_t enable) {
    SndCore& core = Core();
    bool changed = core.forceStereo != enable;
    core.forceStereo = enable;
    RecomputeVoiceMode();
    if (changed)
        ReinitIfRunning();
}

int32_t SndGetForceStereo() {
    return Core().forceStereo;
}

void SndSetEax(int32_t enable) {
    Core().eax = enable;
    if (!enable)
        SndEnvReset();
}

int32_t SndGetEax() {
    return Core().eax;
}

void SndSetQuality(int32_t index) {
    SndCore& core = Core();
    if (index == int32_t(core.quality))
        return;
    core.quality = index < 0                             ? 0
                   : index >= int32_t(SND_NUM_QUALITIES) ? SND_NUM_QUALITIES - 1
                                                         : uint32_t(index);
    core.preset = PRESETS[core.quality];
    core.decodeSteps.store(core.preset.decodeSteps);
    RecomputeSoundLimit();
}

uint32_t SndGetQuality() {
    return Core().quality;
}

void SndResetDefaults() {
    SndCore& core = Core();
    core.backgroundPlay = 0;
    bool hardwareWasOn = core.hardware != 0;
    core.hardware = 0;
    RecomputeVoiceMode();
    if (hardwareWasOn)
        ReinitIfRunning();
    SndSetEax(0);
    SndSetQuality(SND_DEFAULT_QUALITY);
    bool stereoWasOn = core.forceStereo != 0;
    core.forceStereo = 0;
    RecomputeVoiceMode();
    if (stereoWasOn)
        ReinitIfRunning();
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
        SndSetTypeVolume(type, SND_DEFAULT_VOLUME);
}

void SndSetTypeVolume(unsigned type, float volume) {
    SndCore& core = Core();
    ASSERTMSG(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    int32_t millibels = SndToMillibels(Clamp01(volume));
    if (millibels == core.volume[type])
        return;
    core.volume[type] = millibels;
    SndCacheUpdateTypeVolume(type);
    SndMusicOnTypeVolume(type);
}

float SndGetTypeVolume(unsigned type) {
    ASSERTMSG(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    return Clamp01(SndFromMillibels(Core().volume[type]));
}

void SndFadeTypeVolume(unsigned type, float scale, uint32_t ms) {
    ASSERTMSG(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    ASSERTMSG(scale >= 0.0f && scale <= 1.0f, "scale >= 0.0f && scale <= 1.0f");
    StartFader(type, scale, ms);
}

void SndSetMasterVolume(float volume) {
    float master = Clamp01(volume);
    for (SndTypeFader& fader : Core().faders) {
        fader.master = master;
        fader.active = 1;
    }
}

int32_t SndGetTypeVolumeMb(unsigned type) {
    ASSERTMSG(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    return Core().faders[type].level + Core().volume[type];
}

void SndSet3dSettings(float rolloff, float minFactor, float maxFactor, float defaultScale) {
    ASSERTMSG(rolloff >= 0, "rolloff >= 0");
    ASSERTMSG(rolloff <= 10, "rolloff <= 10");
    SndCore& core = Core();
    core.dirty3d = 1;
    core.maxDistFactorSq = maxFactor * maxFactor;
    float maxDist = maxFactor * defaultScale;
    core.defaultMaxDistSq = maxDist * maxDist;
    core.device->Set3dSettings(rolloff, minFactor, maxFactor, defaultScale);
}

void SndSetListener(const SndVector* position, const SndVector* forward) {
    SndCore& core = Core();
    core.listenerGiven = 1;
    float dx = position->x - core.listenerPos.x;
    float dy = position->y - core.listenerPos.y;
    float dz = position->z - core.listenerPos.z;
    float distSq = dx * dx + dy * dy + dz * dz;
    float dot = forward->x * core.listenerForward.x + forward->y * core.listenerForward.y +
                forward->z * core.listenerForward.z;
    if (distSq <= core.preset.listenerMoveSq && std::fabs(dot) >= core.preset.listenerTurnCos)
        return;
    core.listenerPos = *position;
    core.listenerForward = *forward;
}

int32_t SndGetSpeakerMode() {
    return Core().device->GetSpeakerMode();
}

bool SndDeviceHasEax() {
    return Core().device->GetEaxLevel() != 0;
}

bool SndDeviceHasHardware3d() {
    return Core().device->Get3dChannels() > 15;
}

int32_t SndGetExternalMusicState() {
    return ArtistryLibGetState();
}

uint32_t SndGetStat(unsigned index) {
    switch (index) {
    case SND_STAT_QUEUED:
        return SndActiveCount() - SndStreamingCount();
    case SND_STAT_STREAMING:
        return SndStreamingCount();
    case SND_STAT_SCRIPTED:
        return SndScriptTimerCount();
    case SND_STAT_DECODING:
        return DecodeMemTaskCount();
    default:
        return 0;
    }
}

void SndStopAll(uint32_t fadeMs) {
    SndFadeOutAll(fadeMs);
    SndMusicStopAll();
    SndDestroyAll();
    SndMusicDestroyAll();
}

SndDevice* SndGetDevice() {
    return Core().device;
}

unsigned SndGetDeviceKind() {
    SndCore& core = Core();
    if (core.device == SndNullDev())
        return SND_DEVICE_NONE;
    if (core.device == SndMuteDev())
        return SND_DEVICE_MUTE;
    return core.device == Ds() ? SND_DEVICE_DSOUND : SND_DEVICE_SMX;
}

bool SndIsNullDevice() {
    return Core().device == SndNullDev();
}

uint32_t SndClockNow() {
    return Core().clock();
}

uint32_t SndGetDecodeSteps() {
    return Core().decodeSteps.load();
}

uint32_t SndGetNow() {
    return Core().now;
}

uint32_t SndGetElapsedMs() {
    return Core().elapsed;
}

float SndGetElapsedSeconds() {
    return float(Core().elapsed) / 1000.0f;
}

const SndPreset* SndGetPreset() {
    return &Core().preset;
}

float SndGetDefaultMaxDistSq() {
    return Core().defaultMaxDistSq;
}

float SndGetMaxDistFactorSq() {
    return Core().maxDistFactorSq;
}

const SndVector* SndGetListenerPos() {
    return &Core().listenerPos;
}

float SndGetAvailability() {
    return Core().availability;
}

uint32_t SndGetVoiceMode() {
    return Core().voiceMode;
}

uint32_t SndGetSoundLimit() {
    return Core().soundLimit;
}

bool SndIsAppAudible() {
    return Core().appActive || Core().backgroundPlay;
}

void SndSet3dDirty() {
    Core().dirty3d = 1;
}

uint32_t SndGetCacheBudget() {
    return Core().cacheBudget;
}

void SndSetClock(SndClockProc clock) {
    Core().clock = clock ? clock : ExeTimeGetMs;
}

void SndSetDevices(SndDevice* smx, SndDevice* ds) {
    Core().smxOverride = smx;
    Core().dsOverride = ds;
}

void SndResetState() {
    SndCore& core = Core();
    SndClockProc clock = core.clock;
    SndDevice* smx = core.smxOverride;
    SndDevice* ds = core.dsOverride;
    core.~SndCore();
    new (&core) SndCore();
    core.clock = clock;
    core.smxOverride = smx;
    core.dsOverride = ds;
    SndParamsFree();
    SndCategoriesResetState();
    SndEnvResetState();
}

void SndSetAvailability(float level) {
    Core().availability = level;
}

void SndSetCacheBudget(uint32_t bytes) {
    Core().cacheBudget = bytes;
}

void SndPathForLog(const char16_t* path, char16_t* text, unsigned chars) {
    if (uint32_t id = ExtractArchiveFileId(path))
        StrPrintf(text, chars, u"%#08x", id);
    else
        StrCopy(text, path, chars);
}
