// The per-agent effects the agent view's frame drives: footprints and the walked trail,
// weapon streaks and projectiles, timed triggers and ghosts, agent sounds and combat music,
// and shadows. Only the shadow mode is kept so far; the rest is not built yet: nothing is
// laid, flown, played or shadowed, and every query finds nothing.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct HandleRec;

constexpr uint32_t SHADOW_MODES = 5; // 0-1 blobs only, 2-4 a projected-texture pool
constexpr uint32_t MUSIC_TRACKS = 23;

// clang-format off
void     FootprintInit();
void     FootprintShutdown();
void     FootprintCollect(TArray<HandleRec*>* drawList);
const uint8_t* FootprintGetTrail(uint32_t* width, uint32_t* height); // null: no trail

void     StreakShutdown();
bool     StreakUpdateAll(float dt, TArray<HandleRec*>* drawList); // true: something drawn
void     ProjShutdown();
void     ProjUpdateAll(float dt, TArray<HandleRec*>* drawList);

void     TriggerClockReset();
void     TriggerUpdate(float dt);
void     TriggerShutdown();
void     GhostUpdateAll(float dt, TArray<HandleRec*>* drawList);
void     GhostShutdown();
void*    GhostCreateAt(const float point[3], void (*onDestroy)(void* ghost)); // null: none made
void     GhostDestroy(void* ghost);
void     ActionPoolsShutdown();

void     SoundInit();
void     SoundShutdown();
void     MusicInit();
void     MusicUpdate(float dt);
void     MusicShutdown();
void     MusicPlayTrack(uint32_t track);                // a track past the table does nothing

void     ShadowInit();
void     ShadowShutdown();
uint32_t ShadowGetMode();
void     ShadowSetMode(uint32_t mode);                  // a mode past 4 is taken as 0, logged
void     ShadowAssignNear(uint32_t agent);
void     ShadowCompleteTransitions();
// clang-format on

// The names the clients use.
inline void AvClockAdvance(float dt) {
    TriggerUpdate(dt);
}
inline void ActionCharPoolsShutdown() {
    ActionPoolsShutdown();
}
inline void AvCharPoolsShutdown() {
    ActionPoolsShutdown();
}
