// Character composites: the 3-D models of characters and of the items they wear, built from
// the parts the composite data file (archive file 13290) lists. A composite is a
// reference-counted object behind a handle ("HComposite" for plain and monster composites,
// "HCompositePlayer" for player composites); it owns one model and keeps it in step with the
// character's slots and appearance. Changes only mark and queue a composite: the model is
// rebuilt by CompositeUpdatePending, which the screens and the agent view call every frame.
// Game thread only. "Or default" means a null composite selects the default composite.
// Missing content never stops the program: a missing or corrupt data file leaves every list
// empty, a player composite without assets gets the fall-back model, and missing models and
// textures are logged and left out.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct HandleRec;

constexpr uint32_t COMPOSITE_FLAG_ALT_SKELETON = 0x1; // creation: the second skeleton list
constexpr uint32_t COMPOSITE_FLAG_MODEL_272 = 0x2;    // creation: model flags 272, not 256
constexpr uint32_t COMPOSITE_FLAG_LOADED_LINKS = 0x4; // creation: link only loaded item models
constexpr unsigned COMPOSITE_SUMMARY_WORDS = 17;
constexpr unsigned COMPOSITE_SUMMARY_ENTRIES = 5;
constexpr unsigned COMPOSITE_TABARD_WORDS = 7;
constexpr uint32_t COMPOSITE_UI_FALLBACK_FILE = 54560; // its mask is the next file

// Word 0 the appearance, word 1 the count n (0-5), words 2-6 the composite ids, 7-11 the dyes,
// 12-16 the colour modes of the first n composite items in slot order 4, 2, 6, 3, 5.
struct CompositeSummary {
    uint32_t words[COMPOSITE_SUMMARY_WORDS];
};

// clang-format off
void       CompositeInitialize();   // loads the composite data file
void       CompositeShutdown();     // empties the texture caches and drops the default
HandleRec* CompositePlayerCreate(uint32_t creationFlags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HandleRec** model, float* scale);
HandleRec* CompositeCreateFromFile(uint32_t modelFileId, uint32_t geometryFileId, const float position[3],
                                   HandleRec** model, float* scale); // scale always 1
HandleRec* CompositeMonsterCreate(uint32_t agent, uint32_t classId, const float position[3],
                                  HandleRec** model, float* scale);
HandleRec* CompositeMonsterModelCreate(uint32_t agent, uint32_t classId, const float position[3]); // the model alone
// The composite used when a call passes none (null clears); the new one is referenced
// before the old one is released.
void       CompositeSetDefault(HandleRec* composite);
HandleRec* CompositeGetModel(HandleRec* composite);                  // a new handle
void       CompositeSetSlotItem(HandleRec* composite, uint32_t slot, uint32_t item, uint16_t dye); // slot 0-8; item 0 empties
uint32_t   CompositeGetSlotItem(HandleRec* composite, uint32_t slot);
HandleRec* CompositeGetSlotModel(HandleRec* composite, uint32_t slot); // a new handle of the linked model, or null
uint32_t   CompositeGetSlotItemClassFlags(HandleRec* composite, uint32_t slot); // 0 for a null composite
void       CompositeRefreshItem(uint32_t item);                      // every wearer copies the item's data again
void       CompositeAddComponentFile(HandleRec* composite, uint32_t id, uint16_t dye, uint8_t colorMode); // or default
void       CompositeClearComponents(HandleRec* composite);           // or default
int        CompositeSetAppearance(HandleRec* composite, uint32_t appearance, float* scale); // or default; 0: make a new one
void       CompositeSetPartMasks(HandleRec* composite, uint16_t setBase, uint16_t clearBase, uint16_t setItem,
                                 uint16_t clearItem);
void       CompositeSetEmblem(HandleRec* composite, const uint32_t tabard[COMPOSITE_TABARD_WORDS], uint32_t teamColorId);
void       CompositeSetTeamColor(HandleRec* composite, uint32_t teamColorId); // non-zero
void       CompositeClearEmblem(HandleRec* composite);
void       CompositeSetAgentGeometry(HandleRec* composite, uint32_t agent); // the agent's composite ids
int        CompositeGetSummary(HandleRec* composite, CompositeSummary* summary); // or default; 0 zeroed: none
HandleRec* CompositeCreateItemModel(uint32_t item, const float position[3]); // for the default's sex
HandleRec* LoadUiTexture(uint32_t id, uint32_t itemFlags, uint16_t dye, uint8_t colorMode);
HandleRec* CompositeLoadItemUiTexture(uint32_t item);
HandleRec* CompositeLoadUiTextureForItem(uint32_t fileId, uint32_t itemFlags);
HandleRec* CompositeLoadUiTextureDyed(uint32_t fileId, uint32_t itemFlags, uint16_t dye, uint8_t colorMode);
HandleRec* CompositeLoadUiTexture(uint32_t fileId);                  // non-zero
uint32_t   CompositeGetGeometry(uint32_t id);                        // geometry file of an item record; 0 none
HandleRec* CompositeCreateCapeTexture(uint32_t resolution);          // empty cape texture
void       CompositeDrawCape(HandleRec* texture, uint32_t resolution, const uint32_t* tabard, uint32_t teamColorId);
void       CompositeGetMissingFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files); // every non-zero file of the items
void       CompositeGetAllFiles(TArray<uint32_t>* files); // texture slots as their reduced variant (id + 1)
void       CompositeUpdatePending();                                 // the pending-update walk

// The composite data file's answers. Ids come from item data as well as from the file: an id
// without a record (0, or beyond the records) has type 20 and is neither an item nor a kind.
const uint16_t* CompositeDataGetIds(unsigned type, unsigned race, unsigned profession,
                                    unsigned* count);      // null with 0: no list
unsigned CompositeDataGetType(uint32_t id);                // bits 22-31 of its word, or 20
bool     CompositeDataIsItem(uint32_t id);                 // a record of type 14 or more
bool     CompositeDataHasKind(uint32_t id, unsigned profession, unsigned type); // both equal
// clang-format on

// The names other parts of the game use.
inline void CpsStartup() {
    CompositeInitialize();
}
inline void CpsShutdown() {
    CompositeShutdown();
}
inline void CompositeReleaseCache() {
    CompositeShutdown();
}
inline HandleRec* CompositeCreate(uint32_t modelFileId, uint32_t geometryFileId,
                                  const float position[3], HandleRec** model, float* scale) {
    return CompositeCreateFromFile(modelFileId, geometryFileId, position, model, scale);
}
inline HandleRec* CompositeCreateCharacter(uint32_t agent, uint32_t classId,
                                           const float position[3], HandleRec** model,
                                           float* scale) {
    return CompositeMonsterCreate(agent, classId, position, model, scale);
}
inline void CompositeApplyPending(HandleRec* composite, uint32_t agent) {
    CompositeSetAgentGeometry(composite, agent);
}
inline uint32_t CompositeGetGeometryFile(uint32_t id) {
    return CompositeGetGeometry(id);
}
inline void CompositePaintCape(HandleRec* texture, uint32_t resolution, const uint32_t* tabard,
                               uint32_t teamColorId) {
    CompositeDrawCape(texture, resolution, tabard, teamColorId);
}
inline HandleRec* CompositeItemIconTexture(uint32_t item) {
    return CompositeLoadItemUiTexture(item);
}
inline HandleRec* CompositeFileIconTexture(uint32_t fileId, uint32_t itemFlags) {
    return CompositeLoadUiTextureForItem(fileId, itemFlags);
}
// The icon row's two extra values are its dye and colour mode.
inline HandleRec* CompositeFileIconTextureEx(uint32_t fileId, uint32_t itemFlags, uint32_t dye,
                                             uint32_t colorMode) {
    return CompositeLoadUiTextureDyed(fileId, itemFlags, uint16_t(dye), uint8_t(colorMode));
}
inline HandleRec* CompositeLoadTexture(uint32_t fileId) {
    return CompositeLoadUiTexture(fileId);
}
inline bool CompositeItemIsKnown(uint32_t id) {
    return CompositeDataIsItem(id);
}
inline unsigned CompositeItemGetSlotKind(uint32_t id) {
    return CompositeDataGetType(id);
}
inline bool CompositeItemMatches(uint32_t id, unsigned profession, unsigned type) {
    return CompositeDataHasKind(id, profession, type);
}
// Choice tables of character creation: data types 10-13 (faces and hair styles by sex).
inline void CompositeGetChoiceCount(unsigned table, unsigned chapter, unsigned profession,
                                    uint32_t* count) {
    unsigned n = 0;
    CompositeDataGetIds(table, chapter, profession, &n);
    *count = n;
}
