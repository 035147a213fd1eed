// Sounds are not built yet: a WAV file's cue points have no sound to become sync points of.
#include "external/smx/src/smx_codec_wav.h"

namespace Smx {

Result WavAddSyncPoint(SoundI*, uint32_t, const char*) {
    return ResultPluginMissing;
}

} // namespace Smx
