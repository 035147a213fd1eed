// Models. Model files are read once into shared records (kept a while after their last user
// goes) and shown through instances, each built into one graphics model and animated by its
// draw; a received model file in the stored form is expanded into the streams the loader
// reads. Far away, models whose skeleton allows it are drawn as impostors once the impostors
// have started on a device that renders into texture sheets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/array.h"

struct ModelRebloatState; // one expansion of a stored file; opaque
using ModelRebloatJob = ModelRebloatState;
struct HandleRec;
using HModel = HandleRec*;
using HGrTexture = HandleRec*;
using HGrGeoset = HandleRec*;

// A 16-byte record of a collision chunk (points, bounds, planes), its words as stored.
struct ModelCollisionRecord {
    uint32_t words[4];
};

// clang-format off
void ModelSetKeepCache(bool keep);          // unused records stay cached after the last instance
inline void ModelSetKeepUnused(bool keep) { ModelSetKeepCache(keep); } // start-up's name
bool ModelGetKeepCache();
void ModelSuppressImpostors(bool suppress); // nesting counter: +1 when set, else -1
void ModelForceTopDetail(bool force);       // nesting counter: +1 when set, else -1
void ModelShutdown();                       // destroys the remaining records and textures
// Asks ahead of need for an archive model file: true when it can be shown without waiting
// (a path, a cached file, a file without its expanded stream, or one whose hidden instance
// exists); false while its data is on its way. Ask again each frame until it answers true.
bool ModelPreload(const char16_t* fileName);
// For ground cover: per file one new handle of its shared geoset (null when missing), its
// index into the distinct textures (made here, new handles) and flags (bit 0 the file's flag
// 0x1000, bit 1 a vertex format with bit 8 or 9). Callers clear the arrays; each has count
// entries. A file breaking the cluster rules is logged and keeps the caller's values.
void ModelGetClusterInfo(uint32_t count, const char16_t* const* names, HGrGeoset* geosets,
                         uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                         uint32_t* clusterFlags);
// Materials count as ready (and load at once) while a request is open; nesting: +1 when set,
// else -1.
void ModelForceMaterialsReady(bool force);
inline void ModelSetPreloadMode(bool preload) { ModelForceMaterialsReady(preload); }   // the interface's name
inline void ModelSetSyncTextures(bool sync) { ModelForceMaterialsReady(sync); }        // the world's name
uint32_t ModelGetPreloadDepth();            // how many force-ready requests are open
// Material mode 1 trades texture flag 0x2 for 0x4 where both 0x22 are set; a change frees the
// unused material sets.
void ModelSetMaterialMode(bool on);
bool ModelGetMaterialMode();                // false until first switched on
// Expands a stored model file (stream 0's bytes) into streams 2 and 11 (and a type-5 file's
// impostor images into 1 and 12); 0 when a chunk failed or a stream could not be written.
// With a state pointer (null before the first call) the run is stepwise: while the pointer
// stays set after a call, a later call with it finishes the run.
uint32_t ModelRebloatFile(uint32_t fileId, uint32_t bytes, const uint8_t* data,
                          ModelRebloatState** state);

// Instances: one placement of a model file each. A file that cannot be read or is not valid
// still gives a handle, drawn as a 36 x 72 ring and not loaded. The handle holds a reference;
// ModelClose drops it. Every operation asserts a valid handle.
HModel   ModelCreate(const char16_t* fileName, const float position[3], uint32_t flags,
                     const HGrTexture* blitTextures); // 6 slots or null
HModel   ModelCreateFromFile(const char16_t* fileName, const float position[3]);
// A model of a skeleton alone (private copies of it and its lineage, no impostor), not loaded
// until ModelRecombine gives it geometry.
HModel   ModelCreateFromSkeleton(const char16_t* skelFileName, const float position[3], uint32_t flags,
                                 const HGrTexture* blitTextures);
// Gives a skeleton model the merged geometry of the files (results: per file its file flags
// when merged, else 0; null allowed); children and overlays carry over. A skeleton not made
// for combination keeps its model as it is.
void     ModelRecombine(HModel model, uint32_t count, const char16_t* const* names, uint32_t* results);
void     ModelRecombineIds(HModel model, uint32_t count, const uint32_t* ids, uint32_t* results);
inline void ModelSetGeometryPaths(HModel model, uint32_t count, const char16_t* const* names, uint32_t* results) { ModelRecombine(model, count, names, results); } // the composites' names
inline void ModelSetGeometryIds(HModel model, uint32_t count, const uint32_t* ids, uint32_t* results) { ModelRecombineIds(model, count, ids, results); }
void     ModelClose(HModel model);
bool     ModelIsLoaded(HModel model);
void     ModelGetFileName(HModel model, uint32_t chars, char16_t* buffer); // the skeleton's name
uint32_t ModelGetFileFlags(HModel model);
uint32_t ModelGetClassFlags(HModel model);
float    ModelGetClassScale(HModel model);            // 1.0 when the file stores 0
inline float ModelGetLinkScale(HModel model) { return ModelGetClassScale(model); }
void     ModelGetBoundingCylinder(HModel model, uint32_t index, float* radius, float* top, float* bottom);
uint32_t ModelGetAttachKey(HModel model);             // the parent point this model goes on
void     ModelGetAttachKeys(HModel model, std::vector<uint32_t>* keys);
// World position (3 floats) and direction of every point with the key; before the first draw
// the instance's position and forward vector; nothing for a model that is not loaded.
void     ModelGetAttachPoints(HModel model, uint32_t key, std::vector<float>* positions,
                              std::vector<float>* directions);
bool     ModelHasAttachPositions(HModel model);       // the points' world data is current
inline bool ModelIsPosed(HModel model) { return ModelHasAttachPositions(model); }
// Kind 2: the one point keyed 0x64B0B3FA and the radius of cylinder 2; false otherwise.
bool     ModelGetAnchorPoint(HModel model, uint32_t kind, float position[3], float* radius);
inline bool ModelGetCenterPoint(HModel model, uint32_t kind, float position[3], float* radius) { return ModelGetAnchorPoint(model, kind, position, radius); }
void     ModelGetSoundFiles(HModel model, uint32_t key, std::vector<std::u16string>* names);
// New handles (or null) of the instance's slot texture and the file's second slot texture.
void     ModelGetBlitTexture(HModel model, uint32_t slot, HGrTexture* instanceTexture, HGrTexture* fileTexture);
void     ModelSetBlitTexture(HModel model, uint32_t slot, HGrTexture texture); // null clears
inline void ModelSetTextureSlot(HModel model, uint32_t slot, HGrTexture texture) { ModelSetBlitTexture(model, slot, texture); }
void     ModelSetOpacity(HModel model, uint32_t opacity); // low byte; loaded models only
uint32_t ModelGetOpacity(HModel model);
void     ModelSetDrawGroup(HModel model, uint32_t group);
// Carries child at the first action point of parent with the key (nothing when none has it).
void     ModelLink(HModel parent, uint32_t key, HModel child, uint32_t linkFlags);
void     ModelUnlink(HModel parent, uint32_t key, HModel child);
// Stops the particle emitters of the model and its linked children (mark: hide their geosets
// too); the longest remaining particle life in seconds, 0 without clouds.
float    ModelStopEmitters(HModel model, bool mark);

// Collision layers 1..n of map objects, placed by the instance. The geoset of the triangles
// under a point (from 12000 below, up the z axis), hashed: true when it changed. A layer the
// file lacks answers false with checksum 0.
bool     ModelGetCollisionGeoset(HModel model, const float point[3], uint32_t layer, float radius,
                                 HGrGeoset* geoset, uint32_t* checksum, bool* changed);
// The first layer a ray or cylinder hits (1-based, 0 for none); distance in and out.
bool     ModelCollisionTestRay(HModel model, const float origin[3], const float direction[3], float radius,
                               float* distance, uint32_t* layer);
bool     ModelGetCollisionHeight(HModel model, const float point[3], uint32_t layer, float radius, float* height);
// Stream 11 of an archive file (rebuilt once when missing) or the path; null logged.
HandleRec* ModelOpenCollisionFile(const char16_t* fileName, unsigned* error);
// Readers of an opened collision file: the class flags, the point records (chunk 4004) and
// bounds (chunk 4007) appended, each output may be null; the solids as a flags word and a
// plane count each, and all planes in solid order. False when the file is not a collision file.
bool     ModelLoadCollisionData(HandleRec* file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags,
                                std::vector<ModelCollisionRecord>* records, std::vector<ModelCollisionRecord>* cylinders);
bool     ModelLoadCollisionPlanes(HandleRec* file, std::vector<uint32_t>* flags, std::vector<uint32_t>* planeCounts,
                                  std::vector<ModelCollisionRecord>* planes);
// The map's names for the collision operations.
inline bool ModelTestLayers(HModel model, const float origin[3], const float direction[3], float radius, float* distance, uint32_t* layer) { return ModelCollisionTestRay(model, origin, direction, radius, distance, layer); }
inline bool ModelQueryLayerAltitude(HModel model, const float position[3], uint32_t layer, float radius, float* altitude) { return ModelGetCollisionHeight(model, position, layer, radius, altitude); }
inline bool ModelQueryGeometryCircle(HModel model, const float centre[3], uint32_t layer, float radius, HGrGeoset* geoset, uint32_t* checksum, bool* changed) { return ModelGetCollisionGeoset(model, centre, layer, radius, geoset, checksum, changed); }
inline HandleRec* ModelFileOpenByName(const char16_t* fileName, unsigned* error) { return ModelOpenCollisionFile(fileName, error); }
inline bool ModelFileReadInfo(HandleRec* file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags, std::vector<ModelCollisionRecord>* points, std::vector<ModelCollisionRecord>* bounds) { return ModelLoadCollisionData(file, skeletonClassFlags, geometryClassFlags, points, bounds); }
inline bool ModelReadSolids(HandleRec* file, std::vector<uint32_t>* flags, std::vector<uint32_t>* planeCounts, std::vector<ModelCollisionRecord>* planes) { return ModelLoadCollisionPlanes(file, flags, planeCounts, planes); }

// Sequences (play flags: 0x1 from the end, 0x2 no cross-fade, 0x4 once, 0x8 hold, 0x10 keep
// the time when already playing). Children that follow their parent take every change.
void     ModelPlaySequence(HModel model, uint32_t index, uint32_t flags);
void     ModelPlaySequenceById(HModel model, uint32_t id, uint32_t flags); // else fallback, else 0
// A timed blend on top of the main sequence; ignored while one runs.
void     ModelPlaySequenceBlended(HModel model, uint32_t index, float startOffset, float blendTime,
                                  float fadeIn, float fadeOut, float ratio);
inline void ModelPlayBlended(HModel model, uint32_t index, float startOffset, float blendTime, float fadeIn, float fadeOut, float ratio) { ModelPlaySequenceBlended(model, index, startOffset, blendTime, fadeIn, fadeOut, ratio); }
// Overlays on the bones the sequence's deformer bindings name.
void     ModelPlayLayer(HModel model, uint32_t id, float weight, uint32_t flags);
void     ModelSetLayerPosition(HModel model, uint32_t id, float fraction);
void     ModelStopLayer(HModel model, uint32_t id);
inline void ModelChannelPlay(HModel model, uint32_t id, float weight, uint32_t flags) { ModelPlayLayer(model, id, weight, flags); }
inline void ModelChannelSetWeight(HModel model, uint32_t id, float fraction) { ModelSetLayerPosition(model, id, fraction); }
inline void ModelChannelStop(HModel model, uint32_t id) { ModelStopLayer(model, id); }
void     ModelGetSequenceRange(HModel model, uint32_t id, uint32_t* count, uint32_t* start);
// Word 0 the id, word 1 the length in seconds (f32), word 2 the movement speed (f32).
void     ModelGetSequenceInfo(HModel model, uint32_t index, uint32_t info[3]);
void     ModelGetSequenceIds(HModel model, std::vector<uint32_t>* ids);
// A sequence's trigger records {trigger id (the event code), seconds from its start}, in order;
// an index past the sequences has none.
struct ModelSequenceTrigger {
    uint32_t id;
    float seconds;
};
void     ModelGetSequenceTriggers(HModel model, uint32_t index, std::vector<ModelSequenceTrigger>* out);
// Ids a skeleton lacks and the id to play instead (0xFFFFFFFF: none); once per process.
void     ModelSetSequenceFallbacks(uint32_t count, const uint32_t (*records)[2]);
void     ModelClearSequenceFallbacksForTest();

// Materials. Effects 1..255, at most four per instance (the largest kept); texture mode 0
// draws the materials, 1 the mip levels in colour, 2 flat, shaded by component count.
void     ModelAddEffect(HModel model, uint32_t id);
void     ModelRemoveEffect(HModel model, uint32_t id);
bool     ModelSetTextureMode(HModel model, uint32_t mode); // false for a mode past 2
void     ModelSetParam(HModel model, uint32_t index, const float value[4]); // index 0..3
// A second model showing hidden file data: 1 collision volumes, 2 collision geosets and path
// walls, 3 both, 4 flat paths, 7 and 8 bounding cylinders 0 and 1, 9 the light range, 10
// sound ranges; 0 none. Mesh directions (5) and bone groups (6) show nothing yet.
void     ModelSetDebugView(HModel model, uint32_t kind);
inline void ModelSetOverlay(HModel model, uint32_t kind) { ModelSetDebugView(model, kind); } // the map's name
// A sound-script parameter of the model, handed to the sounds it plays.
void     ModelSetSoundParam(HModel model, uint32_t key, int32_t value);
inline void ModelSetVariable(HModel model, uint32_t key, int32_t value) { ModelSetSoundParam(model, key, value); } // the composites' name
bool     ModelMaterialsReady(HModel model); // every geoset material is ready
// Copies the file's slot texture whole into the instance's own (modifiable) slot texture.
void     ModelApplyBlitTexture(HModel model, uint32_t slot);
// Distance at which an impostor replaces the model (0: the skeleton's default); only for
// loaded models whose skeleton allows impostors.
void     ModelSetImpostorDistance(HModel model, float distance);
float    ModelGetFadeTime(HModel model); // models do not time their fades: 0

// The model clock.
void     ModelAdvanceTime(float seconds);        // moves the clock; purges expired records
uint32_t ModelGetTime();                         // the clock in 1/100000 s ticks; wraps
// The model views against which detail is chosen: a stack of at most 9, never empty.
void     ModelSetView(const float eye[3], const float direction[3]); // writes the top view
void     ModelPushView();                          // copies the top view
void     ModelPopView();
void     ModelSetWind(const float wind[3]);
void     ModelsSetWind(const float wind[3]);          // the map's name for ModelSetWind
void     ModelToggleDebugFlag();
// Animates the instance by the elapsed time and appends what must be drawn to the list (null:
// animate only); draw flags MODEL_DRAW_*.
void     ModelDraw(HModel model, float seconds, TArray<HandleRec*>* drawList, uint32_t drawFlags);
// Placement. Forward and up are unit vectors; the default forward is (0, 1, 0), up (0, 0, -1).
void     ModelSetPosition(HModel model, const float position[3], const float forward[3], const float up[3]);
void     ModelSetPositionAndFacing(HModel model, const float position[3], const float forward[3]);
void     ModelSetPositionOnly(HModel model, const float position[3]); // translated only
void     ModelSetScale(HModel model, float scale); // 0 < scale < 10000
float    ModelGetScale(HModel model);
// The rows of a placement matrix: right, forward and up (mirrored in x and z), then position.
void     ModelBuildMatrix(const float position[3], const float forward[3], const float up[3], float scale,
                          float rows[3][4]);
inline void ModelPlacementMatrix(const float position[3], const float forward[3], const float up[3], float scale, float rows[3][4]) { ModelBuildMatrix(position, forward, up, scale, rows); }
// clang-format on

// The impostor renderer (disabled on a device without texture-sheet targets) and the shared
// model effects.
void ModelImpostorStartup();
void ModelImpostorShutdown(); // every render, quad and sheet released
int32_t ModelImpostorsEnabled();
inline void ModelImpostorsStartup() {
    ModelImpostorStartup();
} // the interface's names
inline void ModelImpostorsShutdown() {
    ModelImpostorShutdown();
}
inline bool ModelImpostorsRunning() {
    return ModelImpostorsEnabled() != 0;
}
bool ModelEffectsLoad(uint32_t fileId, const char16_t* path); // false: no effect tables

// clang-format off
// The interface impostor texture and its mask of a model file (an archive id: streams 1 and
// 12; a path: the image of chunk 4003, never a mask); each output may be null.
void ModelLoadUiImpostorTexture(const char16_t* fileName, HGrTexture* texture, uint32_t textureFlags,
                                HGrTexture* mask, uint32_t maskFlags);
HGrTexture ModelUiImpostorPlaceholder(uint32_t flags); // 4 x 4 white, 3 levels
// clang-format on
