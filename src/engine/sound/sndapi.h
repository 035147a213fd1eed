// Engine sound: the rest of the client reaches sound only through these calls, always on the
// game thread. Volumes are linear 0..1 here and millibels (-10000..0) inside the layer. After
// SndShutdown, or when no device could start, every call stays safe: plays return handles
// without sounds.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

using HSound = HandleRec*; // kind "HSound", access key 'asnd'

constexpr unsigned SND_NUM_TYPES = 5;
constexpr unsigned SND_TYPE_INTERFACE = 2;
constexpr unsigned SND_TYPE_MUSIC = 3;

// Device preferences.
constexpr unsigned SND_DEVICE_DEFAULT = 0;
constexpr unsigned SND_DEVICE_SMX = 1;
constexpr unsigned SND_DEVICE_DSOUND = 2;
constexpr unsigned SND_DEVICE_MUTE = 3;
constexpr unsigned SND_DEVICE_NONE = 4;

// Play flags.
constexpr uint32_t SND_FLAG_TYPE_MASK = 0x0000000F;
constexpr uint32_t SND_FLAG_LOOPING = 0x00000010;
constexpr uint32_t SND_FLAG_UNIQUE = 0x00000020;
constexpr uint32_t SND_FLAG_NO_HANDLE = 0x00000040;
constexpr uint32_t SND_FLAG_KEEP_OFFSET = 0x00000080;
constexpr uint32_t SND_FLAG_PAN_CONTROL = 0x00000100;
constexpr uint32_t SND_FLAG_FREQUENCY_CONTROL = 0x00000200;
constexpr uint32_t SND_FLAG_POSITIONAL = 0x00000400;
constexpr uint32_t SND_FLAG_MOVABLE = 0x00000800;
constexpr uint32_t SND_FLAG_OWN_SCALE = 0x00001000;
constexpr uint32_t SND_FLAG_RAISED_PRIORITY = 0x00002000;
constexpr uint32_t SND_FLAG_TIME_LIMIT = 0x00004000;
constexpr uint32_t SND_FLAG_LEVEL_FOLLOW = 0x00010000;
constexpr uint32_t SND_FLAG_CATEGORY = 0x00040000;
constexpr uint32_t SND_FLAG_VOLUME_ENVELOPE = 0x00080000;
constexpr uint32_t SND_FLAG_FREQUENCY_ENVELOPE = 0x00100000;
constexpr uint32_t SND_FLAG_PAN_ENVELOPE = 0x00200000;
constexpr uint32_t SND_FLAG_SCRIPT_MUSIC = 0x10000000; // music a script started as a sound
constexpr uint32_t SND_FLAG_COUNTED = 0x20000000;
constexpr uint32_t SND_FLAG_STREAMING = 0x40000000;
constexpr uint32_t SND_FLAG_HANDLELESS = 0x80000000;

constexpr float SND_MIN_VOLUME = 0.0f;
constexpr float SND_MAX_VOLUME = 1.0f;
constexpr int32_t SND_MIN_MILLIBELS = -10000;

// Global parameter keys.
constexpr uint32_t SND_PARAM_SCRIPT_RESET = 0x30001F5E;
constexpr uint32_t SND_PARAM_MUSIC_MODE = 0x4DD95B92;
constexpr uint32_t SND_PARAM_MUSIC_TRACK = 0x9735747C;
constexpr uint32_t SND_PARAM_MUSIC_MAP = 0x9F0460BA;
constexpr uint32_t SND_PARAM_ASIO = 0x30027BEA;
constexpr uint32_t SND_PARAM_WINMM = 0x30311CD0;
constexpr uint32_t SND_PARAM_FAST_BUFFER = 0x636FFF0F;

// Archive files of the category profile and the environment presets.
constexpr uint32_t SND_FILE_CATEGORIES = 175192;
constexpr uint32_t SND_FILE_EAX_PROFILE = 175191;

struct SndVector {
    float x, y, z;
};

using SndEventHandler = void (*)(uintptr_t userValue);

// The map's answers for the occlusion test. The map sits above sound and installs them when
// it creates a map; until then no map stands and nothing is occluded.
using SndMapIsCreatedProc = bool (*)();
using SndMapLineTestProc = bool (*)(const SndVector* from, const SndVector* to, uint32_t flags,
                                    float* hitFraction, float* second);

// clang-format off
// Start, stop and frame.
void     SndSetDevicePref(uint32_t pref);                    // read by the next SndInit
void     SndSetWindow(void* window);                         // the window devices start against
void*    SndGetWindow();
void     SndLoadCategories(const char16_t* path);            // before SndInit; null or empty: no file
int32_t  SndLoadEaxProfile(const char16_t* path);            // before SndInit; 1 when a preset was read
void     SndInit(uint32_t seed);                             // 0 seeds from the random generator
void     SndShutdown();                                      // safe when already stopped
void     SndUpdate();                                        // once a frame

// Playing and controlling sounds.
HSound   SndPlay(const char16_t* name, uint32_t flags);      // 0 with SND_FLAG_NO_HANDLE
HSound   SndPlay3d(const char16_t* name, uint32_t flags, const SndVector* position,
                   float scale);                             // scale 0: the default scale
void     SndStop(HSound sound, uint32_t fadeMs);             // ends the sound; the handle stays
void     SndStopAll(uint32_t fadeMs);
void     SndDetach(HSound sound);                            // the sound plays on without the handle
bool     SndIsActive(HSound sound);                          // the handle still has its sound
float    SndGetLevel(HSound sound);                          // 0..0.4; 0 without a follower or script
void     SndSetVolume(HSound sound, float volume);           // 0..1
bool     SndSetPosition(HSound sound, const SndVector* position); // false when the sound is gone
void     SndSetScriptParam(HSound sound, uint32_t key, int32_t value);

// Options, volumes and queries.
void     SndSetFocus(int32_t active);
void     SndSetBackgroundPlay(int32_t enable);
int32_t  SndGetBackgroundPlay();
void     SndSetHardware(int32_t enable);                     // re-initialises a running layer on change
int32_t  SndGetHardware();
void     SndSetForceStereo(int32_t enable);                  // re-initialises a running layer on change
int32_t  SndGetForceStereo();
void     SndSetEax(int32_t enable);
int32_t  SndGetEax();
void     SndSetQuality(int32_t index);                       // clamped to 0..4
uint32_t SndGetQuality();
void     SndResetDefaults();
void     SndSetTypeVolume(unsigned type, float volume);      // clamped to 0..1
float    SndGetTypeVolume(unsigned type);
void     SndFadeTypeVolume(unsigned type, float scale, uint32_t ms);
void     SndSetMasterVolume(float volume);                   // clamped to 0..1, every type
int32_t  SndGetTypeVolumeMb(unsigned type);                  // fader level plus type volume
void     SndSet3dSettings(float rolloff, float minFactor, float maxFactor, float defaultScale);
void     SndSetListener(const SndVector* position, const SndVector* forward);
int32_t  SndSetParam(uint32_t key, int32_t value);           // the music keys answer the music layer
int32_t  SndGetParam(uint32_t key);                          // 0 for a key never set
void     SndSetMusicMode(int32_t mode, int32_t track);
int32_t  SndGetMusicMode();
int32_t  SndMusicGetTrack();                                  // the track the music mode names
void     SndSetMusicMap(int32_t value);
void     SndSetMapId(uint32_t id);                           // names the current map to the sounds
uint32_t SndGetMapId();                                      // 0 until set
void     SndSetEventHandler(SndEventHandler handler, uint32_t key, uintptr_t userValue);
void     SndClearEventHandler(uint32_t key);                 // the first record with the key
void     SndRaiseEvent(uint32_t key);                        // the first record's handler
void     SndEnvSetMapProcs(SndMapIsCreatedProc isCreated, SndMapLineTestProc lineTest); // null: no map
int32_t  SndGetSpeakerMode();
bool     SndDeviceHasEax();
bool     SndDeviceHasHardware3d();
int32_t  SndGetExternalMusicState();                         // 0..3
uint32_t SndGetStat(unsigned index);                         // 0..4, see SND_STAT_*

int32_t  SndToMillibels(float volume);                       // 0..1 -> -10000..0
float    SndFromMillibels(int32_t millibels);
unsigned SndGetDeviceKind();                                 // SND_DEVICE_* of the device in use

// The names the game's other parts use for the operations above.
inline void     SndSetDeviceType(uint32_t type) { SndSetDevicePref(type); }
inline void     SndLoadSettings(const char16_t* path) { SndLoadCategories(path); }
inline int32_t  SndLoadBanks(const char16_t* path) { return SndLoadEaxProfile(path); }
inline void     SndStartup(uint32_t seed) { SndInit(seed); }
inline bool     SndIsPlaying(HSound sound) { return SndIsActive(sound); }
inline float    SndGetVolume(unsigned type) { return SndGetTypeVolume(type); }
inline void     SndSetTypeScale(unsigned type, float scale, uint32_t ms) { SndFadeTypeVolume(type, scale, ms); }
inline void     SndSetGlobalFocus(int32_t enable) { SndSetBackgroundPlay(enable); }
inline int32_t  SndGetGlobalFocus() { return SndGetBackgroundPlay(); }
inline void     SndSetHardware3d(int32_t enable) { SndSetHardware(enable); }
inline int32_t  SndGetHardware3d() { return SndGetHardware(); }
inline void     SndSetOptimizeStereo(int32_t enable) { SndSetForceStereo(enable); }
inline int32_t  SndGetOptimizeStereo() { return SndGetForceStereo(); }
inline uint32_t SndGetDetailLevel() { return SndGetQuality(); }
inline bool     SndDeviceHas3dVoices() { return SndDeviceHasHardware3d(); }
inline int32_t  SndGetMusicServiceState() { return SndGetExternalMusicState(); }
inline int32_t  SndVolumeToMillibels(float volume) { return SndToMillibels(volume); }
inline void     SndSetDistanceModel(float rolloff, float minFactor, float maxFactor, float defaultDistance) {
    SndSet3dSettings(rolloff, minFactor, maxFactor, defaultDistance);
}
inline void     SndRegisterCallback(SndEventHandler handler, uint32_t key, uintptr_t value) {
    SndSetEventHandler(handler, key, value);
}
inline void     SndUnregisterCallback(uint32_t key) { SndClearEventHandler(key); }
// clang-format on

enum : unsigned {
    SND_STAT_QUEUED = 0,    // sounds in the active queue that do not stream
    SND_STAT_STREAMING = 1, // sounds whose stream runs
    SND_STAT_SCRIPTED = 2,  // sounds waiting for their script's next run
    SND_STAT_RESERVED = 3,
    SND_STAT_DECODING = 4, // decode-to-memory tasks alive
};
