// Character composites: the layer that builds a character's look from its parts. Only its
// start and stop are here so far, and the layer is not built yet: it has no data to load,
// so starting loads nothing and stopping has nothing to free.
#pragma once

#include <cstdint>

struct HandleRec;

void CpsStartup();  // loads the composite data
void CpsShutdown(); // frees the caches; safe when it never started
// The composite used when a call passes none; returns the previous one. No composite exists
// yet, so there is never a previous one.
HandleRec* CompositeSetDefault(HandleRec* composite);

// Icon textures of items and component files. The composite layer is not built yet: it has
// no art to compose, so every icon reads as absent (null).
HandleRec* CompositeItemIconTexture(uint32_t itemId);
HandleRec* CompositeFileIconTexture(uint32_t fileId, uint32_t itemFlags);
HandleRec* CompositeFileIconTextureEx(uint32_t fileId, uint32_t itemFlags, uint32_t value1,
                                      uint32_t value2);
