// The preload records behind ModelPreload: polled once a frame by the clock step, destroyed
// by ModelShutdown.
#pragma once

#include <cstdint>

// clang-format off
void     ModelPreloadPoll();      // checks the waiting records, then drops the oldest past 32
void     ModelPreloadShutdown();  // every record, with its stream and hidden model
uint32_t ModelPreloadCount();     // records alive
bool     ModelPreloadIsHeld(uint32_t fileId);
// clang-format on
