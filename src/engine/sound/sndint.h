// What the parts of the sound layer share behind the public calls: the core's state queries,
// the steps other parts of the layer provide, and the seams tests drive (clock and devices).
#pragma once

#include <cstdint>

#include "engine/sound/snddev.h"

// The current quality preset: one row of the quality table.
struct SndPreset {
    uint32_t decodeLimit;    // decode tasks in flight that stop droppable one-shots
    uint32_t faderStepMs;    // pace of faders and envelopes
    uint32_t interval3dSoft; // ms between 3-D passes in voice mode 2
    uint32_t interval3dHard; // ms between 3-D passes in voice modes 0 and 1
    uint32_t decodeSteps;    // chunks a decode-to-memory task decodes per step
    float listenerMoveSq;    // smaller listener and sound moves are ignored
    float listenerTurnCos;   // smaller listener turns are ignored
};

// Voice modes.
constexpr uint32_t SND_VOICES_HARDWARE = 0; // at least 28 hardware 2-D channels
constexpr uint32_t SND_VOICES_FEW_HARDWARE = 1;
constexpr uint32_t SND_VOICES_SOFTWARE = 2;

// Every type's volume level at start, in millibels: the conversion of 0.8, which the volume
// reset compares against again.
constexpr int32_t s_sndDefaultVolume = -193;

using SndClockProc = uint32_t (*)();

// A volume that fades between linear levels over time, stepped at the fader interval.
struct SndTypeFader {
    float master = 1.0f;
    float from = 1.0f;
    float to = 1.0f;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t level = 0; // millibels
    int32_t active = 0;
};

void SndFaderStart(SndTypeFader* fader, float scale, uint32_t ms); // from the current level
void SndFaderStep(SndTypeFader* fader, uint32_t now);

// clang-format off
// Core state, for the other parts of the layer.
SndDevice*       SndGetDevice();              // the current device
bool             SndIsNullDevice();           // sound is off
uint32_t         SndGetNow();                 // ms, read at the start of SndUpdate
uint32_t         SndClockNow();               // the clock itself; any thread
uint32_t         SndGetDecodeSteps();         // the preset's decode-step count; any thread
uint32_t         SndGetElapsedMs();           // this frame's step, at most 200
float            SndGetElapsedSeconds();
const SndPreset* SndGetPreset();
float            SndGetDefaultMaxDistSq();
float            SndGetMaxDistFactorSq();
const SndVector* SndGetListenerPos();
float            SndGetAvailability();        // 0..1, smoothed share of free sound slots
uint32_t         SndGetVoiceMode();
uint32_t         SndGetSoundLimit();
bool             SndIsAppAudible();           // active, or background play on
void             SndSet3dDirty();
uint32_t         SndGetCacheBudget();         // bytes
void             SndParamsFree();             // every parameter and event handler
void             SndPathForLog(const char16_t* path, char16_t* text, unsigned chars); // ids as %#08x

// Test seams: the clock every sound time comes from, and stand-ins for the SMX and DirectSound
// devices (null restores the real ones).
void             SndSetClock(SndClockProc clock);
void             SndSetDevices(SndDevice* smx, SndDevice* ds);
void             SndSetAvailability(float level);
void             SndSetCacheBudget(uint32_t bytes);
void             SndResetState();             // options, volumes and levels as at program start
// clang-format on

// A playing sound as the handle calls see it.
class CSound {
public:
    virtual void Destroy() = 0;
    virtual void Detach() = 0;
    virtual void SetPosition(const SndVector* position) = 0;
    virtual void SetVolume(float volume) = 0;
    virtual HandleRec* GetScriptContext() = 0;
    virtual SndDeviceSound* GetBuffer() = 0;
    virtual int32_t GetVolume() = 0;
    virtual int32_t IsVirtual() = 0;
    virtual int32_t PrepareStream() = 0;
    virtual int32_t Start() = 0;
    virtual int32_t IsAlive() = 0;
    virtual void StartScript(HandleRec* code) = 0;
    virtual void UpdateTypeVolume(unsigned type) = 0;
    virtual int32_t GetVolumeOffset() = 0;
    virtual float GetLevel() = 0;
    virtual void ResetScript() = 0;
    virtual uint32_t GetFlags() = 0;

protected:
    ~CSound() = default;
};

// The object of an HSound handle. Closing the last handle ends a looping or scripted sound;
// any other sound plays on without it.
class CSoundHandle final : public CHandleObject {
public:
    ~CSoundHandle() override;
    CSound* m_sound = nullptr; // null once the sound ended or was detached
};

// clang-format off
// Steps of the other parts of the layer the core drives.
HSound   SndPlayWithInfo(const char16_t* name, SndPlayInfo* info); // the common play path
void     SndCacheRequest(const char16_t* name, CSoundHandle* handle, uint32_t flags,
                         SndPlayInfo* info);  // finds or loads the file, makes the sound
void     SndCacheUpdatePending();
void     SndCacheEvict();
void     SndCacheUpdateTypeVolume(unsigned type);
void     SndCacheReleaseBuffers();
void     SndCacheShutdown();
uint32_t SndCacheBytes();
void     SndCheckEnded();
void     SndRunScriptTimers();
void     SndRun3dPass();
void     SndStepEnvelopes();
void     SndPushEnvironment();
void     SndUpdateAllVolumes();
void     SndFadeOutAll(uint32_t ms);
void     SndDestroyAll();
void     SndDestroyForReinit();
bool     SndCheckListEmpty();
uint32_t SndActiveCount();                    // sounds in the active queue
uint32_t SndStreamingCount();
uint32_t SndScriptTimerCount();
void     SndSoundStop(CSound* sound, uint32_t fadeMs); // stops its script's sounds, fades, destroys
void     SndMusicStopAll();
void     SndMusicDestroyAll();
void     SndMusicUpdate();
void     SndMusicOnTypeVolume(unsigned type);
int32_t  SndMusicSetParam(uint32_t key, int32_t value); // the music keys; answers the value kept

// Categories.
void     SndUpdateCategoryLimits();
void     SndDestroyCategories();
void     SndCategoriesResetState();           // as at program start: no file, no solo
// clang-format on
