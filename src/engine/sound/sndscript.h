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
constexpr uint32_t SND_SCRIPT_CONTAINER_TYPE = 8; // chunk-container type of a script file
constexpr uint32_t SND_SCRIPT_CHUNK_STRINGS = 1;
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;

// Opcodes of the code chunk, one byte each. "a" is the value popped first, "b" the second,
// "c" the third, "d" the fourth; "top" is the entry left on the stack.
enum class SndScriptOp : uint8_t {
    PushVariable = 0,      // 1 operand byte (index): push variable[index]
    StoreVariable = 1,     // 1 operand byte (index): variable[index] = top, not popped
    PushImmediate = 2,     // 4 operand bytes (i32): push it
    Discard = 3,           // pop a
    Add = 4,               // top += a
    Subtract = 5,          // top -= a
    Less = 6,              // top = top < a
    JumpIfZero = 7,        // 2 operand bytes (u16 target): jump when a == 0
    JumpIfNotZero = 8,     // 2 operand bytes (u16 target): jump when a != 0
    Jump = 9,              // 2 operand bytes (u16 target)
    End = 10,              // the script ends
    Wait = 11,             // run again in a ms (1..SND_SCRIPT_MAX_WAIT)
    Random = 12,           // push a random integer between a and b
    PlaySound = 13,        // start the sound of string a, then the description starts over
    SetPan = 14,           // pan = a / 100
    SetVolume = 15,        // volume = a / 100, linear
    SetFrequency = 16,     // frequency scale = a / 100
    Set3dMode = 17,        // 3-D mode a (0..2)
    DiscardSetting = 18,   // a setting in 0..4 that nothing reads
    SetLoop = 19,          // loop for a ms; 0 loops until stopped
    VolumeKey = 20,        // volume envelope key: a millibels at b ms
    PanKey = 21,           // pan envelope key: a / 100 at b ms
    FrequencyKey = 22,     // frequency envelope key: a / 100 at b ms
    SetVolumeMb = 23,      // volume = a millibels
    SetCategory = 24,      // category key a
    PushMusicMode = 25,    // push the music mode
    StartMusic = 26,       // music of string a with the music parameters b, c, d
    WaitForChildren = 27,  // wait while its sounds or music play
    Equal = 28,            // top = top == a
    SetResult = 29,        // result = a, result flag set
    PushMusicActive = 30,  // push whether its music plays
    StopMusic = 31,        // stop the music with its own fade
    SetMusicMode = 32,     // music mode a
    PushRaised = 33,       // push the raised-priority flag of the description
    PushMusicTrack = 34,   // push the music track parameter
    TestMusicTrack = 35,   // push bit a of the music track parameter
    FollowLevel = 36,      // the next sound gets a level follower
    RaiseEvent = 37,       // raise sound event a
    FadeOutMusic = 38,     // stop the music with a fade of a ms
    UniqueRandom = 39,     // push a random integer between a and b other than c
    NotEqual = 40,         // top = top != a
    FadeTypeVolume = 41,   // fade type a's volume to b / 100 over c ms
    FadeOcclusion = 42,    // fade the occlusion to a / 100 over b ms
    SetDistanceScale = 43, // distance scale = a x 12
    SetScriptParam = 44,   // this script's parameter a = b
    PushScriptParam = 45,  // push this script's parameter a, 0 when absent
    SetGlobalParam = 46,   // global sound parameter a = b
    PushGlobalParam = 47,  // push global sound parameter a
};
constexpr uint8_t SND_SCRIPT_OPS = 48; // a byte at or past this ends the script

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
