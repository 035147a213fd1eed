// Impostors: a distant model drawn as one camera-facing quad showing a render of it. Renders
// are made on demand into regions of 14 shared 256 x 256 texture sheets, from eight view
// directions, and shared by every instance of one geometry and skeleton record facing the same
// sector (a target set). The quad and the full model cross-fade over 1.5 s of model time.
// The rule a reader must know: ids index the impostor records, and 0 is never an impostor;
// records and sets are never freed before exit, released ones wait on free lists for reuse.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grapi.h" // the capability bits
#include "engine/model/mdlanim.h"
#include "engine/model/mdlapi.h"

constexpr uint32_t MODEL_IMPOSTOR_ANGLES = 8;
constexpr uint32_t MODEL_IMPOSTOR_SHEETS = 14;
constexpr uint32_t MODEL_IMPOSTOR_SHEET_SIZE = 256;
constexpr uint32_t MODEL_IMPOSTOR_SMALL = 32; // also the room test of the sheet bookkeeping
constexpr uint32_t MODEL_IMPOSTOR_LARGE = 64;
constexpr int32_t MODEL_IMPOSTOR_FADE_TICKS = 150000; // 1.5 s
constexpr uint32_t MODEL_IMPOSTOR_UPDATE_TICKS = 50000;
constexpr uint32_t MODEL_IMPOSTOR_SEQUENCE = 0x8985FC36; // played by the render
constexpr uint32_t MODEL_IMPOSTOR_CREATE_FLAG = 0x40;    // passed on from the instance
constexpr uint32_t MODEL_IMPOSTOR_DEBUG_ID = 0xC0000000;

// Device capability bits (metric 19) the impostors need.
constexpr uint32_t MODEL_IMPOSTOR_CAPS_SHEETS = GR_CAPS_RENDER_TARGETS_ALPHA; // renders into sheets
constexpr uint32_t MODEL_IMPOSTOR_CAPS_SECOND_PASS = GR_CAPS_PIXEL_11;

// Use flags of ModelImpostorUse (the draw flags of ModelDraw).
constexpr uint32_t MODEL_IMPOSTOR_USE_REFUSE_NEAR = 0x1;
constexpr uint32_t MODEL_IMPOSTOR_USE_FROZEN = 0x2;

constexpr uint32_t IMP_STATUS_NOT_AVAILABLE = 0;
constexpr uint32_t IMP_STATUS_AVAILABLE = 1;

// s_perfCounts entries; only IMP_COUNTER_TARGETS steers behaviour.
enum ImpostorCounter : uint32_t {
    IMP_COUNTER_BINARY_ONLY = 0,
    IMP_COUNTER_LAYERED = 1,
    IMP_COUNTER_RENDERS = 2, // since the last bookkeeping
    IMP_COUNTER_SMALL = 3,
    IMP_COUNTER_LARGE = 4,
    IMP_COUNTER_OTHER_SIZE = 5,
    IMP_COUNTER_TARGETS = 6,
    IMP_COUNTERS = 7
};

struct HandleRec;
class ModelGeometryFile;
class ModelSkeletonFile;

struct ImpostorTarget {
    float eye[3];
    uint32_t requestStamp = 0;
    uint32_t requestCount = 0;
    uint32_t width = 0, height = 0;
    HandleRec* mtl = nullptr;          // draws the region
    HandleRec* renderTarget = nullptr; // the region of a sheet, owned
    uint32_t status = IMP_STATUS_NOT_AVAILABLE;
    float region[4] = {};  // uMin, vMin, uMax, vMax
    uint32_t priority = 0; // the largest fade that asked at the stamp
};

struct ImpostorTargetSet {
    uint32_t hash = 0;
    ModelGeometryFile* geom = nullptr;
    ModelSkeletonFile* skel = nullptr;
    uint32_t sector = 0;
    uint32_t createFlag = 0;
    int32_t binaryOnly = 0; // no layered materials
    int32_t count = 0;      // impostors using the set
    uint32_t index = 0;
    uint32_t numAngles = MODEL_IMPOSTOR_ANGLES;
    float position[3] = {}; // of the model that made the set: the renders stand here
    float forward[3] = {};
    float bounds[4] = {}; // projected minX, minY, maxX, maxY
    float depth = 0;
    ImpostorTarget targets[MODEL_IMPOSTOR_ANGLES];
};

struct Impostor {
    HandleRec* grImpostor = nullptr; // the quad
    HandleRec* material = nullptr;   // last set on the quad, not owned
    uint32_t numAngles = MODEL_IMPOSTOR_ANGLES;
    uint8_t lastAlpha = 0;
    uint32_t targetId = 0;
    float position[3] = {};
    uint32_t lastTime = 0;
    int32_t fade = -1; // -1 before the first use; 0 full model .. 150000 full impostor
    ModelQuat orientA = {0, 0, 0, -1}, orientB = {0, 0, 0, -1};
    uint32_t index = 0;
    bool live = false;
};

// clang-format off
// An impostor for an instance (angles 8, flag 0 or 0x40); never 0.
uint32_t ModelImpostorCreate(ModelGeometryFile* geom, ModelSkeletonFile* skel, const float position[3],
                             float forwardX, float forwardY, float forwardZ, const float up[3],
                             uint32_t angles, uint32_t createFlag);
uint32_t ModelImpostorDestroy(uint32_t id); // 1, or 0 for id 0
void     ModelImpostorMove(uint32_t id, const float position[3], const float forward[3], const float up[3]);
void     ModelImpostorUpdate(uint32_t now); // re-renders after a reset; sheet bookkeeping
// 1 when the quad is drawn; *considered set when the impostor took part.
uint32_t ModelImpostorUse(uint32_t id, const float* camera, float thresholdSq, uint32_t now, uint32_t flags,
                          uint32_t* considered);
int32_t  ModelImpostorGetFade(uint32_t id);
HandleRec* ModelImpostorGetGrModel(uint32_t id);
// World transform of the quad from the camera basis rows (3 x 4), the horizontal view
// direction and the model scale.
void     ModelImpostorSetTransform(uint32_t id, const float* basisRows, const float viewDir[2], float scale);
// 1 when the fade is complete; *modelAlpha the full model's share of the opacity.
uint32_t ModelImpostorSetOpacity(uint32_t id, float opacity, uint8_t* modelAlpha);

// The pieces, for the draw step and the tests.
uint32_t ModelImpostorSector(float x, float y); // facing sector 0..7 of a horizontal direction
void     ModelImpostorTargetSize(float radius, float top, float bottom, uint32_t* width, uint32_t* height);
const Impostor* ModelImpostorGet(uint32_t id);
ImpostorTargetSet* ModelImpostorGetSet(uint32_t targetId);
int32_t  ModelImpostorPerfCount(uint32_t counter);
uint32_t ModelImpostorSheetCount(bool full); // sheets on the full list, or on the free list
HandleRec* ModelImpostorDummyMaterial();
// The impostor material's data (OMAT, one technique "medium"), written by tools/omat.
const uint8_t* ModelImpostorShaderData(uint32_t* bytes);
// clang-format on
