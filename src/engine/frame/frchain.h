// What a class says about its procedure to the walk down a chain.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// A class whose procedure reacts only to the listed frame messages (ids below FRAME_MSG_EX) and
// hands every other frame message to FrameDefProc unchanged, returning its answer, may declare
// so on its class start: a walk down a chain then goes past it for the others. With
// handsOnIdsFromEx it hands on every id from FRAME_MSG_EX up the same way.
void FrameDeclareHandled(FrameProc proc, const uint32_t* msgIds, uint32_t count,
                         bool handsOnIdsFromEx);
