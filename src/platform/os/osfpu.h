// The x87 floating-point control word. On processors without an x87 unit the word is
// kept in memory, so callers that save and restore it still see their own value.
#pragma once

#include <cstdint>

uint16_t OsFpuReadControlWord();           // the current control word
void OsFpuWriteControlWord(uint16_t word); // loads a new control word
