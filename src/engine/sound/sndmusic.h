// Music: one current music at a time, streamed or decoded through the decode thread, with
// requests queued behind a fading one. Closing an HMusic stops its music.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/sound/snddev.h"

using HMusic = HandleRec*; // kind "HMusic", access key 'amus'

constexpr uint32_t SND_MUSIC_FADE_LIMIT_MS = 3500; // the longest fade a stop may ask for

// clang-format off
HMusic SndMusicCreate(const char16_t* name, const SndPlayInfo* info); // null while sound is off
bool   SndMusicIsActive(HMusic music);
void   SndMusicSetVolume(HMusic music, float volume);
void   SndMusicSetParams(int32_t p1, int32_t p2, int32_t p3);
void   SndMusicFadeOutAll(uint32_t ms);  // at most SND_MUSIC_FADE_LIMIT_MS
const int32_t* SndMusicGetBlock();       // {1, mode, map, three script parameters}
uint32_t SndMusicGetFadeOut(HMusic music);
int32_t  SndMusicGetState(HMusic music); // 0 open .. 4 ended; -1 without music
bool     SndMusicIsCurrent(HMusic music);
// clang-format on
