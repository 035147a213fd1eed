// The draw pass's steps after the bones: tracks of visibility, colours, material constants and
// lights; particle clouds, cloth, lightning and streaks; sounds and event models. Every index
// these steps take from a file (a track row, a visibility object, an action point) is checked
// where it is used: an object the instance does not have is passed over, logged once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/mdlanim.h"
#include "engine/model/mdlinst.h"

constexpr uint32_t MODEL_CLOUD_BATCH_TICKS = 500; // clouds step at most every 5 ms
constexpr float MODEL_GRAVITY = 980.0f;           // units per second squared, down is +z
constexpr uint32_t MODEL_EVENT_PERMANENT = 0x7FFFFFFF;
constexpr uint32_t MODEL_EVENT_DEPTH_MAX = 4; // event models spawning event models

// Visibility object kinds of a geometry's object lists.
enum class MdlVisObject : uint32_t {
    Submodel = 0,
    Light = 1,
    Cloud = 2,
    ActionPoint = 3,
    Cloth = 4,
    Submodel5 = 5,
};

// The material-record flags a colour reference reads (the secondary word).
constexpr uint32_t MDL_COLOUR_NOT_FOR_EFFECTS = 0x1; // clouds and lightning colour themselves
constexpr uint32_t MDL_COLOUR_ON_SEQUENCE = 0x4;     // the primary time, not the clock

// Animated constant flags: bit 0 the time, bits 1-2 the track kind.
constexpr uint32_t MDL_CONSTANT_ON_SEQUENCE = 0x1;
constexpr uint32_t MDL_CONSTANT_SCALAR = 0x2;
constexpr uint32_t MDL_CONSTANT_COLOUR = 0x4;

// Sound flags of the sequence and ambient sounds.
constexpr uint32_t MODEL_SOUND_FLAGS = 0x801;
constexpr uint32_t MODEL_SOUND_FLAGS_RAISED = 0x2801;
constexpr uint32_t MODEL_SOUND_FLAGS_AMBIENT = 0x811;
constexpr uint32_t MODEL_CREATE_RAISED_SOUNDS = 0x8;

// clang-format off
// The material index of each component, in submodel order (geosets, clouds, cloths,
// lightning systems, streak systems).
std::vector<uint32_t> ModelComponentMaterials(const ModelGeometry& geometry);
// A keyed track of the skeleton's value tracks.
ModelKeyTrack ModelTrackOf(const ModelSkeleton& skeleton, const ModelTrackRec& track);
// Time of a track that loops on the model clock: clock mod (last - first key), 0 when equal.
int32_t ModelClockTime(const ModelKeyTrack& track);

// Tracks.
void ModelAnimateVisibility(ModelInstance* instance);
void ModelAnimateColours(ModelInstance* instance);
// Four colour bytes (blue, green, red, alpha) of a 1-based colour track row of the skeleton.
void ModelEvalColourTrack(const ModelSkeleton& skeleton, uint32_t row, uint32_t materialFlags, int32_t primaryTime,
                          float alphaScale, uint8_t out[4]);
void ModelAnimateMaterials(ModelInstance* instance);
void ModelAnimateLights(ModelInstance* instance);
// Effects: the build's clouds, cloths, lightning and streak systems appended to the
// components in that order (false when the graphics core refused one; the caller closes them).
bool  ModelBuildEffects(ModelInstance* instance, std::vector<HandleRec*>* components);
void  ModelCloseEffects(ModelInstance* instance);
// Kind-2 emitters of the child spawn on the parent's geosets (bind) or nowhere.
void  ModelBindEmitters(ModelInstance* parent, ModelInstance* child, bool bind);
// The bone pass at an action point: emitter matrices and streak end directions.
void  ModelPlaceEmitters(ModelInstance* instance, uint32_t point, const float local[3], uint32_t* emitter);
void  ModelPlaceStreaks(ModelInstance* instance, uint32_t point, uint32_t* streak);
bool  ModelAnimateClouds(ModelInstance* instance, uint32_t ticks); // whether they are active
void  ModelAnimateCloth(ModelInstance* instance, uint32_t ticks, bool detailCheck);
void  ModelClothForce(const float wind[3], float weight, float out[3]); // wind / w + gravity x w
void  ModelAnimateLightning(ModelInstance* instance, uint32_t ticks);
void  ModelAnimateStreaks(ModelInstance* instance, uint32_t ticks);
// Stops the clouds of the instance and its children; the longest particle life left.
float ModelInstanceStopEmitters(ModelInstance* instance, bool mark);
// The first build's bindings of a geometry to its skeleton's tracks (once per record).
void ModelBindTracks(ModelGeometryFile* geometry, ModelSkeleton* skeleton);
// clang-format on
