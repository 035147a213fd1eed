// Agent sounds and the combat music: footsteps by tile, impacts by class and target material,
// whooshes, hit results, scripted effect sounds and model-bound event sounds, all positional
// one-shots; and the switch between normal and combat music. Files are named by archive id.
//
// The rule a reader must know: the tile types, impact bits and effect numbers come from map
// and server data, so a value outside its table plays nothing rather than asserting.
#pragma once

#include <cstdint>

#include "engine/model/mdlapi.h"
#include "engine/sound/sndapi.h"

constexpr uint32_t SOUND_EFFECTS = 1;
constexpr uint32_t SOUND_IMPACT_CLASSES = 16;
constexpr uint32_t SOUND_IMPACT_BITS = 10;
constexpr uint32_t SOUND_MODEL_EVENTS = 6;
constexpr uint32_t SOUND_FOOTSTEP_KEYS = 240;
constexpr uint32_t SOUND_TILE_TYPES = 12; // 20 keys a tile type
constexpr uint32_t SOUND_GAITS = 10;

// Play flags handed to SndPlay3d.
constexpr uint32_t SOUND_PLAY_ONESHOT = 0x41;
constexpr uint32_t SOUND_PLAY_SCRIPTED = 0x1;
constexpr uint32_t SOUND_PLAY_FLAG = 0x2000; // the caller's flag

// Hit-result flags, in the order they are tested.
constexpr uint32_t SOUND_HIT_CRITICAL = 0x20;
constexpr uint32_t SOUND_HIT_BLOCKED = 0x2;
constexpr uint32_t SOUND_HIT_EVADED = 0x200;
constexpr uint32_t SOUND_HIT_MISSED = 0x40;

// Script and sound parameters.
constexpr uint32_t SOUND_PARAM_WHOOSH_LENGTH = 0xF604410C;
constexpr uint32_t SOUND_PARAM_SCRIPT_A = 0x590BA63D;
constexpr uint32_t SOUND_PARAM_SCRIPT_C = 0x590BC47E;
constexpr uint32_t SOUND_PARAM_SCRIPT_B = 0x590BC668;
constexpr uint32_t SOUND_PARAM_IMPACT_A = 0xD2064289;
constexpr uint32_t SOUND_PARAM_IMPACT_B = 0xD204D98E;
constexpr uint32_t MUSIC_PARAM_MODE = 0x4DD95B92;
constexpr uint32_t MUSIC_PARAM_ALERT = 0xCCBDD8BD;
constexpr uint32_t MUSIC_PARAM_DANGER = 0x44F40CE5;
constexpr uint32_t MUSIC_PARAM_COMBAT = 0x8F249BB0;
constexpr uint32_t MUSIC_CALLBACK_KEY = 0x4F262824;
constexpr int32_t MUSIC_MODE_NORMAL = 0;
constexpr int32_t MUSIC_MODE_COMBAT = 2;
constexpr uint32_t MUSIC_TRACKS = 23;

// Where the sounds go: the sound layer, or a test's recorder.
struct AvSoundPort {
    HSound (*play3d)(const char16_t* name, uint32_t flags, const SndVector* position, float scale);
    void (*setScriptParam)(HSound sound, uint32_t key, int32_t value);
    void (*detach)(HSound sound);
    int32_t (*setParam)(uint32_t key, int32_t value);
    int32_t (*getParam)(uint32_t key);
    void (*setMusicMode)(int32_t mode, int32_t track);
    uint32_t (*detailLevel)();
    bool (*setPosition)(HSound sound, const SndVector* position); // false: the sound is gone
    void (*stop)(HSound sound, uint32_t fadeMs);
    void (*close)(HSound sound);
    float (*level)(HSound sound);      // the loudness now, 0..0.4
    bool (*active)(HSound sound);      // false once it has ended
    HSound (*duplicate)(HSound sound); // a second handle the caller closes
};
void AvSoundSetPortForTest(const AvSoundPort* port); // null: the sound layer
const AvSoundPort* AvSoundGetPort();

// clang-format off
void     SoundInit();                                   // the impact table, the rate counter
void     SoundShutdown();
// The rate counter's slot length and its reciprocal: a quarter second until the view starts.
void     SoundGetRateWindow(double* slotSeconds, float* slotsPerSecond);
uint32_t SoundFootstepKey(uint32_t tileType, uint32_t gait, uint32_t foot); // the model's key; 0 past the table
void     SoundPlayHitResult(uint32_t kind, uint32_t result, const float position[3], bool flag);
void     SoundPlayWhoosh(float duration, const float from[3], const float to[3], bool flag);
void     SoundPlayImpact(HModel model, uint32_t impactClass, uint32_t targetBits, const float position[3],
                         float value, bool flagA, bool flagB, bool flag);
HSound   SoundPlayFile(const char16_t* name, const float position[3], bool flag);
void     SoundPlayFileId(uint32_t file, const float position[3], bool flag); // one shot, let go
// Sounds that follow a character: played with the caller's flags, moved each frame until they
// end (then closed), stopped with a short fade when their character goes.
HSound   SoundPlayFollowing(const char16_t* name, uint32_t flags, const float position[3]); // 0: none
bool     SoundFollow(HSound sound, const float position[3]); // false: ended and closed
void     SoundStopFollowing(HSound sound);              // 250 ms fade, closed
// A voice: played at the character, asked whether it still plays and how loud it is now.
bool     SoundIsPlaying(HSound sound);                  // false for none
float    SoundGetLevel(HSound sound);                   // 0 for none
HSound   SoundDuplicate(HSound sound);                  // null for none
void     SoundClose(HSound sound);                      // none: nothing
void     SoundPlayEffect(uint32_t effect, const float position[3], bool flag);
void     SoundPlayFootstep(HModel model, uint32_t foot, uint32_t gait, uint32_t tileType,
                           const float position[3], bool flag);
HSound   SoundPlayModelEvent(HModel model, uint32_t event, const float position[3], bool flag); // 0: none
void     SoundPlayScripted(int32_t a, uint32_t b, int32_t c, const float position[3], bool flag);
uint32_t SoundImpactClassOf(uint32_t typeCode);

void     MusicInit();
void     MusicShutdown();
void     MusicUpdate(float dt);
void     MusicNoteCombat();                             // a combat event of a character view
void     MusicPlayTrack(uint32_t track);                // a track past the table does nothing
bool     MusicIsCombat();
// Dance music of a dancing player. Not built yet: logged once, nothing plays.
// The armour and failure sounds have no table yet: logged once, nothing played.
void     AvSoundArmour(uint32_t zero, uint32_t materials, const float position[3], bool focus);
void     AvSoundFailure(uint32_t soundClass, uint32_t material, uint32_t reason, const float position[3], bool focus);
void     AvMusicDanceStart(uint32_t agent, const float position[3], uint32_t sequence);
void     AvMusicDanceStop(uint32_t agent);
float    MusicGetDanger();
// clang-format on
