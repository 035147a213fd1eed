// Scripted orders of a character's view from cut-scenes: animations, model sequences, fades,
// appearance effects and the lip-synced voice. Not built yet: the views ignore them.
#pragma once

#include <cstdint>

struct HandleRec;

// clang-format off
void     AvCharSetLipSyncSound(uint32_t agent, HandleRec* sound); // the caller keeps the handle
void     AvCharStopLipSyncSound(uint32_t agent);
void     AvCharSetFadeTarget(uint32_t agent, float value, uint32_t ms); // 0 ms: at once
void     AvCharSetEffectMode(uint32_t agent, uint32_t flag);
void     AvCharPlayAnimation(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset);
void     AvCharEndAnimation(uint32_t agent);
void     AvCharPlaySequence(uint32_t agent, uint32_t sequence, uint32_t flag);
void     AvCharStopSequence(uint32_t agent, uint32_t sequence);
void     AvCharSetSequenceValue(uint32_t agent, uint32_t sequence, float value);
// clang-format on
