// The parts of the sound layer that are not built yet: music, the listener environment and
// the outside music library. Until they are, each answers "nothing there": no music plays
// (a request gives no handle), the environment is never set and the outside library is
// absent (state 0).
#include "engine/sound/sndenv.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndmusic.h"

void SndMusicStopAll() {}
void SndMusicDestroyAll() {}
void SndMusicUpdate() {}
void SndMusicOnTypeVolume(unsigned) {}

int32_t SndMusicSetParam(uint32_t, int32_t value) {
    return value;
}

void SndEnvDefaultSound(SndSoundEnvironment* record) {
    *record = {};
    record->occlusionRoomRatio = 1.5f;
    record->obstructionLFRatio = 0.25f;
    record->occlusionLFRatio = 0.25f;
    record->exclusionLFRatio = 1.0f;
}

void SndEnvComputeSound(const SndVector*, int32_t, SndSoundEnvironment*, float*, float*) {}
void SndEnvFrameReset() {}
void SndEnvAddSource(CSoundImp*) {}
void SndEnvRemoveSource(CSoundImp*) {}
void SndEnvReset() {}
void SndEnvUpdate() {}
void SndEnvFree() {}

int32_t SndLoadEaxProfile(const char16_t*) {
    return 0;
}

int32_t SndArtistryGetState() {
    return 0;
}

HMusic SndMusicCreate(const char16_t*, const SndPlayInfo*) {
    return nullptr;
}

bool SndMusicIsActive(HMusic) {
    return false;
}

void SndMusicSetVolume(HMusic, float) {}
void SndMusicSetParams(int32_t, int32_t, int32_t) {}
void SndMusicFadeOutAll(uint32_t) {}
void SndEnvFadeOcclusion(float, uint32_t) {}
