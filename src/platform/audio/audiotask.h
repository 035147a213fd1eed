// The multimedia class scheduler's "Pro Audio" task. Linux grants a raised priority only
// within the process's limits, so joining the task asks for one and succeeds either way:
// nothing may depend on getting it.
#pragma once

#include <cstdint>

// clang-format off
bool AudioTaskJoin(const char* task, uint32_t* taskIndex); // always true; *taskIndex set
void AudioTaskLeave(uint32_t taskIndex);                   // back to the ordinary class
// clang-format on
