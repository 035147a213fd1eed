// The listener environment (EAX presets blended from scripted sources) and the per-sound
// environment properties with occlusion.
#pragma once

#include "engine/sound/snddev.h"

class CSoundImp;
struct MapPoint;

using SndMapIsCreatedProc = bool (*)();
using SndMapLineTestProc = bool (*)(const MapPoint* from, const MapPoint* to, uint32_t flags,
                                    float* hitFraction, float* second);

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
// Test seam: the map's calls (null restores them).
void SndEnvSetMapProcs(SndMapIsCreatedProc isCreated, SndMapLineTestProc lineTest);
// clang-format on
