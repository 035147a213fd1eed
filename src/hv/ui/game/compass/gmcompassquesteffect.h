// The compass's quest effect, the expanding ring that marks where something changed. Other
// windows borrow it to flash a spot: created 1 x 1 at the spot with the ring's diameter as its
// create parameter.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

// clang-format off
// Game dialogs VI.
// The compass is not built yet: the effect draws nothing and records each diameter it is made
// with, for the tests of the windows that borrow it.
uint32_t GmCompassQuestEffectProc(const FrameMsgHdr* hdr, const void* arg, void* out);
std::vector<uint32_t>& GmCompassQuestEffectMade(); // the diameters, in creation order
// clang-format on
