// The listener environment (EAX presets blended from scripted sources) and the per-sound
// environment properties with occlusion.
#pragma once

#include "engine/sound/snddev.h"

class CSoundImp;

// clang-format off
void SndEnvDefaultSound(SndSoundEnvironment* record);
void SndEnvComputeSound(const SndVector* position, int32_t room, SndSoundEnvironment* record,
                        float* occlusionTarget, float* nextTestTime);
void SndEnvFrameReset();
void SndEnvAddSource(CSoundImp* sound);    // its script chose a preset
void SndEnvRemoveSource(CSoundImp* sound);
void SndEnvReset();
void SndEnvUpdate();
void SndEnvFree();
void SndEnvResetState(); // as at program start: no presets, no sources, occlusion fade at full
void SndEnvFadeOcclusion(float level, uint32_t ms);
const SndEaxEnvironment* SndEnvGetInForce();
uint32_t SndEnvPresetCount();
// clang-format on
