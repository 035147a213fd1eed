// The parts of the sound layer that are not built yet: sounds and their queues, the cache,
// the decode thread, scripts, music, the environment and the outside music library. Until
// they are, each answers "nothing there": a play request makes no sound, so its handle
// reports none; nothing is queued, decoded or streamed; no music plays; the environment is
// never set; the outside library is absent (state 0).
#include "engine/sound/sndint.h"

bool DecodeStartup() {
    return true;
}

void DecodeShutdown() {}
void DecodeReapTasks() {}
void SndScriptSeed(uint32_t) {}
void SndCacheRequest(const char16_t*, CSoundHandle*, uint32_t, SndPlayInfo*) {}
void SndCacheUpdatePending() {}
void SndCacheEvict() {}
void SndCacheUpdateTypeVolume(unsigned) {}
void SndCacheReleaseBuffers() {}
void SndCacheShutdown() {}

uint32_t SndCacheDecodeCount() {
    return 0;
}

void SndCheckEnded() {}
void SndRunScriptTimers() {}
void SndRun3dPass() {}
void SndStepEnvelopes() {}
void SndPushEnvironment() {}
void SndUpdateAllVolumes() {}
void SndFadeOutAll(uint32_t) {}
void SndDestroyAll() {}
void SndDestroyForReinit() {}

uint32_t SndActiveCount() {
    return 0;
}

uint32_t SndStreamingCount() {
    return 0;
}

uint32_t SndScriptTimerCount() {
    return 0;
}

void SndSoundStop(CSound*, uint32_t) {}
void SndScriptContextSetParam(HandleRec*, uint32_t, int32_t) {}
void SndMusicStopAll() {}
void SndMusicDestroyAll() {}
void SndMusicUpdate() {}
void SndMusicOnTypeVolume(unsigned) {}

int32_t SndMusicSetParam(uint32_t, int32_t value) {
    return value;
}

void SndEnvReset() {}
void SndEnvUpdate() {}
void SndEnvFree() {}

int32_t SndLoadEaxProfile(const char16_t*) {
    return 0;
}

int32_t SndArtistryGetState() {
    return 0;
}
