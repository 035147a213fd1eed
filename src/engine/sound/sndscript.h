// Sound scripts: small compiled programs in sound files that decide which sounds to play,
// when, how loud, where and in which loop, and which music to start. A code object is shared
// and read-only; each scripted sound runs its own context (program counter, 32-entry stack,
// 32 variables, parameters, the sounds and music it started). Scripts come from data files:
// malformed code never faults, it ends the script or falls back to neutral values.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/sound/snddev.h"

using HSndScriptCode = HandleRec*;    // kind "HSndScriptCode", access key 'scod'
using HSndScriptContext = HandleRec*; // kind "HSndScriptContext", access key 'sctx'

constexpr uint32_t SND_SCRIPT_ENDED = 0xFFFFFFFF; // program counter of an ended script
constexpr unsigned SND_SCRIPT_STACK = 32;
constexpr unsigned SND_SCRIPT_VARIABLES = 32;
constexpr unsigned SND_SCRIPT_BUDGET = 500; // instructions per run
constexpr uint32_t SND_SCRIPT_MAX_WAIT = 300000;
constexpr uint32_t SND_SCRIPT_CHUNK_STRINGS = 1;
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;

// clang-format off
HSndScriptCode    SndScriptCodeCreate(const char16_t* path, HRiff riff);  // strings and code of a container
HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const SndVector* position, float scale,
                                         uint32_t flags);
uint32_t          SndScriptRun(HSndScriptContext context);       // ms to the next run; 0 when all ended
void              SndScriptStop(HSndScriptContext context, uint32_t fadeMs); // its sounds and music too
void              SndScriptReset(HSndScriptContext context);     // back to the start, children closed
void              SndScriptSetPosition(HSndScriptContext context, const SndVector* position);
void              SndScriptSetVolume(HSndScriptContext context, float volume);
int32_t           SndScriptGetResult(HSndScriptContext context); // -1 until the script sets one
bool              SndScriptTakeResultFlag(HSndScriptContext context);
float             SndScriptGetLevel(HSndScriptContext context);  // the first child's non-zero level
void              SndScriptSetParam(HSndScriptContext context, uint32_t key, int32_t value);
void              SndScriptSeed(uint32_t seed);
uint32_t          SndScriptGetPc(HSndScriptContext context);     // SND_SCRIPT_ENDED once ended
uint32_t          SndScriptChildCount(HSndScriptContext context);
const SndPlayInfo* SndScriptGetInfo(HSndScriptContext context);   // the next child's description
// clang-format on
