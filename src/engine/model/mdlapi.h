// Models. Only the switches and the stop that start-up calls are here so far, and the
// model layer is not built yet: no model build exists, so the switches change nothing and
// stopping has nothing to destroy; a received model file has no expanded streams to rebuild.
#pragma once

#include <cstdint>

struct ModelRebloatJob; // expansion in slices; opaque
struct HandleRec;
using HModel = HandleRec*;

// clang-format off
void ModelSetKeepUnused(bool keep);         // unused builds stay cached while set
void ModelSuppressImpostors(bool suppress); // nesting counter: +1 when set, else -1
void ModelForceTopDetail(bool force);       // nesting counter: +1 when set, else -1
void ModelShutdown();                       // destroys the remaining builds and textures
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
void     ModelAdvanceTime(float seconds);
void     ModelSetView(const float eye[3], const float direction[3]);
void     ModelSetWind(const float wind[3]);
// clang-format on

// The impostor renderer and the shared model effects. Not built yet: starting records that
// it runs and no effect table is loaded.
void ModelImpostorsStartup();
void ModelImpostorsShutdown();
bool ModelImpostorsRunning();
bool ModelEffectsLoad(uint32_t fileId, const char16_t* path); // false: no effect tables
