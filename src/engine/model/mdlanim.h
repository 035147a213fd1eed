// Key-frame animation: key search and the interpolators, the advance of sequence play states,
// and the bone pass that writes one matrix per bone into an instance's graphics model. Track
// data lies in the skeleton chunk at any byte offset; the reader checked that tracks hold no
// single key and rising times. Pop counts are checked against the transform stack before a
// skeleton is walked: a file that would overrun it is not animated.
#pragma once

#include <cstdint>

#include "engine/model/mdlinst.h"

struct ModelQuat {
    float x, y, z, w;
};

// n rising key times (i32) at `times`, n values at `values`.
struct ModelKeyTrack {
    const uint8_t* times;
    const uint8_t* values;
    uint32_t count;
};

// clang-format off
float     KeyFind(const ModelKeyTrack& track, int32_t t, uint32_t* lo); // fraction in [0, 1]
// KeyFind that first tries the interval *lo names (any value: it is checked); same answers.
float     KeyFindHinted(const ModelKeyTrack& track, int32_t t, uint32_t* lo);
uint32_t  KeyFindStep(const ModelKeyTrack& track, int32_t t);         // last key at or before t
// With a hint, the interval found is kept in it for the next call.
void      KeyLerpVec3(const ModelKeyTrack& track, int32_t t, float out[3], uint32_t* hint = nullptr);
ModelQuat KeyLerpQuat(const ModelKeyTrack& track, int32_t t, uint32_t* hint = nullptr);
void      KeyLerpColor(const ModelKeyTrack& track, int32_t t, float alphaScale, uint8_t out[4]);
ModelQuat QuatNlerp(const ModelQuat& q0, const ModelQuat& q1, float f);
void      QuatToMatrix(const ModelQuat& q, const float translation[3], float rows[3][4]);
void      QuatBlendToMatrix(const ModelQuat& q0, const ModelQuat& q1, float f, float rows[3][4]);

// A bone's three tracks from its record.
struct ModelBoneTracks {
    ModelKeyTrack position, rotation, scale;
};
ModelBoneTracks ModelBoneTracksOf(const ModelSkeleton& skeleton, uint32_t bone);

// The skeleton holding the animation data of a state's sequence (own or lineage).
const ModelSkeleton& ModelAnimationOf(const ModelInstance* instance, const ModelPlayState& state);
// Sequences: whether the state has animation after dt ticks; the secondary weight of a frame.
bool  ModelAdvanceSequence(ModelInstance* instance, ModelPlayState* state, int32_t dt);
float ModelBlendWeight(const ModelInstance* instance);
float ModelAdvanceSequences(ModelInstance* instance, int32_t dt);
// Bone matrices, action points and texture transforms; transform 2 holds the world matrix.
void  ModelAnimateBones(ModelInstance* instance, float w);
// Tests: every bone walk on the world stack itself, as walks whose pops reach below their
// own levels are; otherwise walks build the matrices themselves, to the same bits.
void  ModelBonesOnWorldStack(bool on);
// clang-format on
