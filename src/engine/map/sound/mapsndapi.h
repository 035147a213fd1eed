// Map sound layer: point emitters with an ambient sound mixed by distance and a zone sound of
// which only the best-placed emitter's plays, with the map's default sounds where no emitter
// covers the listener. Two small mixers start, fade and stop at most four engine sounds each;
// a sound that fails to start is never retried. Bodies are outside data: names and counts are
// checked against the body, and a failure frees whatever was built.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct Environment;
struct HandleRec;

constexpr uint32_t MAP_SOUND_MAGIC = 0x6D736E64;
constexpr uint32_t MAP_SOUND_VERSION = 2;
constexpr uint32_t MAP_SOUND_TAG_DEFAULTS = 0;
constexpr uint32_t MAP_SOUND_TAG_EMITTERS = 1;
constexpr uint32_t MAP_SOUND_TAG_END = 255;
constexpr uint32_t MAP_SOUND_EMITTER_BYTES = 24;
constexpr uint16_t MAP_SOUND_NO_NAME = 0xFFFF;
constexpr uint32_t MAP_SOUND_VOICES = 4;          // a mixer plays at most this many
constexpr uint32_t MAP_SOUND_AMBIENT_FLAGS = 0;   // play flags of the ambient mixer
constexpr uint32_t MAP_SOUND_ZONE_FLAGS = 3;      // and of the zone mixer
constexpr uint32_t MAP_SOUND_DROP_FADE_MS = 1000; // a voice no longer wanted
constexpr uint32_t MAP_SOUND_OFF_FADE_MS = 500;   // a mixer switched off

struct MapSoundEmitter {
    const char16_t* ambient; // interned, or null
    const char16_t* zone;
    float x, y;
    float inner2, middle2, outer2; // squared radii
};

struct MapSoundVoice {
    uint32_t failed;
    uint32_t lastFrame;
    int32_t key; // the emitter index, -1 for a default sound
    const char16_t* name;
    HandleRec* handle;
    float weight;
};

struct MapSoundMixer {
    uint32_t enabled = 1;
    uint32_t frame = 0;
    TArray<MapSoundVoice> voices;
};

struct MapSound {
    MapSoundEmitter defaults = {};
    TArray<MapSoundEmitter> emitters;
    MapSoundMixer ambient;
    MapSoundMixer zone;
};

// The engine sound calls the mixers make; tests give their own.
struct MapSoundOps {
    HandleRec* (*play)(const char16_t* name, uint32_t flags);
    void (*stop)(HandleRec* sound, uint32_t fadeMs);
    void (*setVolume)(HandleRec* sound, float volume);
    void (*close)(HandleRec* sound);
};

// clang-format off
MapSound* MapSoundCreate(const float rect[4], Environment* env); // an empty layer; both ignored
MapSound* MapSoundImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps); // null: broken
void     MapSoundDestroy(MapSound* sound);               // closes its voices without a fade
void     MapSoundEnable(MapSound* sound, uint32_t zoneOn, uint32_t ambientOn); // off stops with a fade
void     MapSoundUpdate(MapSound* sound, const float listener[3]);
void     MapSoundSetOps(const MapSoundOps* ops);          // null: the engine's

// The process-wide table of interned sound names, shared by every thread's maps.
const char16_t* MapSoundInternName(const char16_t* name); // the shared copy; one more reference
void     MapSoundReleaseName(const char16_t* name);       // one reference less; the last frees it
uint32_t MapSoundNameCount();                             // names in the table
// clang-format on
