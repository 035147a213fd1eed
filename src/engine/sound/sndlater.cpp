// The parts of the sound layer that are not built yet: the sound-script interpreter, music,
// the listener environment and the outside music library. Until they are, each answers
// "nothing there": no file is a usable script (its entry is invalid and its sounds fail to
// start), no music plays, the environment is never set and the outside library is absent
// (state 0).
#include "engine/sound/sndenv.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"

HandleRec* SndScriptCodeCreate(const uint8_t*, uint32_t) {
    return nullptr;
}

HandleRec* SndScriptContextCreate(HandleRec*, const SndVector*, float, uint32_t) {
    return nullptr;
}

void SndScriptContextClose(HandleRec*) {}

uint32_t SndScriptRun(HandleRec*) {
    return 0;
}

bool SndScriptTakeResultFlag(HandleRec*) {
    return false;
}

int32_t SndScriptGetResult(HandleRec*) {
    return 0;
}

void SndScriptReset(HandleRec*) {}
void SndScriptStopChildren(HandleRec*) {}

float SndScriptGetLevel(HandleRec*) {
    return 0.0f;
}

void SndScriptContextSetPosition(HandleRec*, const SndVector*) {}
void SndScriptContextSetVolume(HandleRec*, float) {}
void SndScriptContextSetParam(HandleRec*, uint32_t, int32_t) {}
void SndScriptSeed(uint32_t) {}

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
