// Sound scripts: compiled sound-script files that play child sounds and music over time.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/sound/snddev.h"

// clang-format off
HandleRec* SndScriptCodeCreate(const uint8_t* data, uint32_t bytes); // null: not a usable script
HandleRec* SndScriptContextCreate(HandleRec* code, const SndVector* position, float scale,
                                  uint32_t flags);
void       SndScriptContextClose(HandleRec* context);
uint32_t   SndScriptRun(HandleRec* context);           // ms to the next run; 0 when finished
bool       SndScriptTakeResultFlag(HandleRec* context);
int32_t    SndScriptGetResult(HandleRec* context);
void       SndScriptReset(HandleRec* context);
void       SndScriptStopChildren(HandleRec* context);
float      SndScriptGetLevel(HandleRec* context);
void       SndScriptContextSetPosition(HandleRec* context, const SndVector* position);
void       SndScriptContextSetVolume(HandleRec* context, float volume);
void       SndScriptContextSetParam(HandleRec* context, uint32_t key, int32_t value);
void       SndScriptSeed(uint32_t seed);
// clang-format on
