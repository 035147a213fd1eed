// The multimedia class scheduler's "Pro Audio" task. Linux grants a raised priority only
// within the process's limits, so joining the task asks for one and succeeds either way:
// nothing may depend on getting it.
#pragma once

#include <cstdint>

// "avrt.dll"'s two entry points as the module table hands them out.
using AudioAvSetProc = void* (*)(const char* task, uint32_t* taskIndex); // a handle, never null
using AudioAvRevertProc = int (*)(void* handle);                         // non-zero: done

// clang-format off
bool AudioTaskJoin(const char* task, uint32_t* taskIndex); // always true; *taskIndex set
void AudioTaskLeave(uint32_t taskIndex);                   // back to the ordinary class
void AudioTaskRegisterModule();                            // "avrt.dll" in the module table
// clang-format on
