#include "hv/agentview/aveffect.h"

// Footprints, streaks, projectiles, triggers, ghosts, sounds and music are not built yet:
// nothing is made, so there is nothing to update, draw or release.

void FootprintInit() {}
void FootprintShutdown() {}
void FootprintCollect(TArray<HandleRec*>*) {}
const uint8_t* FootprintGetTrail(uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    return nullptr;
}

void StreakShutdown() {}
bool StreakUpdateAll(float, TArray<HandleRec*>*) {
    return false;
}
void ProjShutdown() {}
void ProjUpdateAll(float, TArray<HandleRec*>*) {}

void TriggerClockReset() {}
void TriggerUpdate(float) {}
void TriggerShutdown() {}
void GhostUpdateAll(float, TArray<HandleRec*>*) {}
void GhostShutdown() {}
void* GhostCreateAt(const float[3], void (*)(void*)) {
    return nullptr;
}
void GhostDestroy(void*) {}
void ActionPoolsShutdown() {}

void SoundInit() {}
void SoundShutdown() {}
void MusicInit() {}
void MusicUpdate(float) {}
void MusicShutdown() {}
void MusicPlayTrack(uint32_t) {}
