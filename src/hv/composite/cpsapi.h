// Character composites: the layer that builds a character's look from its parts. Only its
// start and stop are here so far, and the layer is not built yet: it has no data to load,
// so starting loads nothing and stopping has nothing to free.
#pragma once

struct HandleRec;

void CpsStartup();  // loads the composite data
void CpsShutdown(); // frees the caches; safe when it never started
// The composite used when a call passes none; returns the previous one. No composite exists
// yet, so there is never a previous one.
HandleRec* CompositeSetDefault(HandleRec* composite);
