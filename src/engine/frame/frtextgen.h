// The generation of the frame system's fonts and text styles, for callers that keep what a
// layout gave them: it changes whenever a font or a text style may measure differently.
#pragma once

#include <cstdint>

uint32_t FrameTextGeneration();
// A frame whose texts the player types (an edit): its layouts are never remembered, so what it
// showed leaves no copy behind in the frame system.
void FrameTextKeepNoCopies(uint32_t frameId);
// A frame whose texts come back (a book's pages): the models of texts laid out under it wait for
// them while it lives instead of two seconds once let go, up to a few hundred lines.
void FrameTextKeepModels(uint32_t frameId);
