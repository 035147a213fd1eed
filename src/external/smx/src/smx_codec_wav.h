// What the WAV codec shares beyond its description: the cue points it read, which become
// the sync points of the sound it opens.
#pragma once

#include "external/smx/src/smx_codec.h"

namespace Smx {

constexpr unsigned WAV_CUE_NAME_BYTES = 256;

struct WavCue {
    uint32_t id;
    uint32_t sampleOffset;
    char name[WAV_CUE_NAME_BYTES]; // from a "labl" chunk; empty without one
};

// clang-format off
Result WavGetCues(CodecState* state, const WavCue** cues, uint32_t* count); // until the sound is made
// Adds a sync point to the sound (the sound object's operation).
Result WavAddSyncPoint(SoundI* sound, uint32_t pcmOffset, const char* name);
// clang-format on

} // namespace Smx
