// The environmental reverb unit type, registered with the built-in effects.
#pragma once

#include "external/smx/src/smx_dsp.h"

namespace Smx {

const DSPUnitDescription* SfxReverbDescription(); // "SFX Reverb", type 18

} // namespace Smx
