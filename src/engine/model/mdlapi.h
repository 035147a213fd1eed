// Models. Model files are read once into shared records (kept a while after their last user
// goes); instances and their build are not here yet, so the switches change nothing and
// stopping destroys only the cached records; a received model file has no expanded streams
// to rebuild.
#pragma once

#include <cstdint>

struct ModelRebloatJob; // expansion in slices; opaque
struct HandleRec;
using HModel = HandleRec*;
using HGrTexture = HandleRec*;

// clang-format off
void ModelSetKeepCache(bool keep);          // unused records stay cached after the last instance
inline void ModelSetKeepUnused(bool keep) { ModelSetKeepCache(keep); } // start-up's name
bool ModelGetKeepCache();
void ModelSuppressImpostors(bool suppress); // nesting counter: +1 when set, else -1
void ModelForceTopDetail(bool force);       // nesting counter: +1 when set, else -1
void ModelShutdown();                       // destroys the remaining records and textures
void ModelSetPreloadMode(bool preload);     // nesting counter: +1 when set, else -1
uint32_t ModelGetPreloadDepth();            // how many preload requests are open
// Switches model materials between the two built-in sets; only the switch is kept so far.
void ModelSetMaterialMode(bool on);
bool ModelGetMaterialMode();                // false until first switched on
// Rebuilds a model's expanded streams from a received file (in slices with a job); nonzero on success.
uint32_t ModelRebloatFile(uint32_t fileId, uint32_t bytes, const uint8_t* data, ModelRebloatJob** job);

// Instances and the model clock. Without model builds no instance can be made: creation
// answers null, and the clock, view and wind have nothing to act on.
HModel   ModelCreate(const char16_t* fileName, const float position[3], uint32_t flags,
                     const void* textures);          // null: no model layer
void     ModelAdvanceTime(float seconds);        // moves the clock; purges expired records
uint32_t ModelGetTime();                         // the clock in 1/100000 s ticks; wraps
void     ModelSetView(const float eye[3], const float direction[3]);
void     ModelSetWind(const float wind[3]);
// clang-format on

// The impostor renderer and the shared model effects. Not built yet: starting records that
// it runs and no effect table is loaded.
void ModelImpostorsStartup();
void ModelImpostorsShutdown();
bool ModelImpostorsRunning();
bool ModelEffectsLoad(uint32_t fileId, const char16_t* path); // false: no effect tables

// clang-format off
// The interface impostor texture and its mask of a model file (an archive id: streams 1 and
// 12; a path: the image of chunk 4003, never a mask); each output may be null.
void ModelLoadUiImpostorTexture(const char16_t* fileName, HGrTexture* texture, uint32_t textureFlags,
                                HGrTexture* mask, uint32_t maskFlags);
HGrTexture ModelUiImpostorPlaceholder(uint32_t flags); // 4 x 4 white, 3 levels
// clang-format on
