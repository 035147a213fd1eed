// Sounds and event models of the draw pass. The model layer reaches the sound layer through
// one table of calls, so tests can stand a recorder in its place.
#pragma once

#include <cstdint>

#include "engine/model/mdlinst.h"
#include "engine/sound/sndapi.h"

struct ModelSoundCalls {
    HandleRec* (*play3d)(const char16_t* name, uint32_t flags, const SndVector* position,
                         float scale);
    void (*setScriptParam)(HandleRec* sound, uint32_t key, int32_t value);
    bool (*setPosition)(HandleRec* sound, const SndVector* position); // false: the sound ended
    void (*close)(HandleRec* sound);
};

// clang-format off
void ModelSetSoundCallsForTest(const ModelSoundCalls* calls); // null: the sound layer
// Sound events of the state's sequence with from <= time < to (ticks from the sequence start).
void ModelFireSoundEvents(ModelInstance* instance, int32_t from, int32_t to, const ModelPlayState& state);
// Model events with from <= time < to (sequence-timeline ticks).
void ModelFireModelEvents(ModelInstance* instance, int32_t from, int32_t to, const ModelPlayState& state);
// One event model from an entry {disabled, name index}, linked at its attachment point.
void ModelSpawnEventModel(ModelInstance* instance, uint32_t time, const uint8_t* entry);
void ModelSpawnPermanentEvent(ModelInstance* instance); // the build's last event at 0x7FFFFFFF
void ModelStartAmbientSounds(ModelInstance* instance);   // the build's sounds of no sequence
void ModelUpdateSounds(ModelInstance* instance);         // follow the model, drop ended sounds
void ModelReleaseSounds(ModelInstance* instance);
// clang-format on
