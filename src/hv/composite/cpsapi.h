// Character composites: the layer that builds a character's look from its parts. So far it
// answers what the composite data file lists (which ids exist, their types and kinds); its
// start and stop load and free nothing yet, and no composite is ever made.
#pragma once

#include <cstdint>

struct HandleRec;

void CpsStartup();  // loads the composite data
void CpsShutdown(); // frees the caches; safe when it never started
// The composite used when a call passes none; returns the previous one. No composite exists
// yet, so there is never a previous one.
HandleRec* CompositeSetDefault(HandleRec* composite);

// Player composites. The composite layer makes none yet: creation says so once and returns
// null (no model, scale 1), so a caller's figure stays empty; the operations on a composite
// are never reached without one.
// clang-format off
HandleRec* CompositePlayerCreate(uint32_t creationFlags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HandleRec** model, float* scale);
int        CompositeSetAppearance(HandleRec* composite, uint32_t appearance, float* scale); // 0: make a new one
void       CompositeSetSlotItem(HandleRec* composite, uint32_t slot, uint32_t item, uint16_t dye);
// clang-format on

// Icon textures of items and component files. The composite layer is not built yet: it has
// no art to compose, so every icon reads as absent (null).
HandleRec* CompositeItemIconTexture(uint32_t itemId);
HandleRec* CompositeFileIconTexture(uint32_t fileId, uint32_t itemFlags);
HandleRec* CompositeFileIconTextureEx(uint32_t fileId, uint32_t itemFlags, uint32_t value1,
                                      uint32_t value2);

// The composite data file's answers. Ids come from item data as well as from the file: an id
// without a record (0, or beyond the records) has type 20 and is neither an item nor a kind.
// clang-format off
const uint16_t* CompositeDataGetIds(unsigned type, unsigned race, unsigned profession,
                                    unsigned* count);      // null with 0: no list
unsigned CompositeDataGetType(uint32_t id);                // bits 22-31 of its word, or 20
bool CompositeDataIsItem(uint32_t id);                     // a record of type 14 or more
bool CompositeDataHasKind(uint32_t id, unsigned profession, unsigned type); // both equal
// clang-format on

// Choice tables of character creation (10 and 11 faces of sex 1 and 0, 12 and 13 hair styles
// of sex 1 and 0). The composite layer is not built yet: every table reads as empty (0).
void CompositeGetChoiceCount(unsigned table, unsigned chapter, unsigned profession,
                             uint32_t* count);
