// The generation of the frame system's fonts and text styles, for callers that keep what a
// layout gave them: it changes whenever a font or a text style may measure differently.
#pragma once

#include <cstdint>

uint32_t FrameTextGeneration();
