// The model, texture and archive operations the props and the sight expansion call, as one
// table: the production entries are the model layer's and graphics core's functions, and tests
// put a small fake in their place so every rule of the layer can be checked without models.
#pragma once

#include "engine/model/mdlapi.h"

#include <cstdint>
#include <string>
#include <vector>

struct HandleRec;

struct PropsModelOps {
    HModel (*create)(const char16_t* name, const float position[3], uint32_t flags,
                     const HGrTexture slots[6]);
    void (*close)(HandleRec* handle); // models and textures
    HandleRec* (*duplicate)(HandleRec* handle);
    void (*draw)(HModel model, float seconds, TArray<HandleRec*>* grModels, uint32_t drawFlags);
    void (*setPosition)(HModel model, const float position[3], const float forward[3],
                        const float up[3]);
    void (*setScale)(HModel model, float scale);
    void (*setOpacity)(HModel model, uint32_t opacity);
    void (*setDrawGroup)(HModel model, uint32_t group);
    void (*playSequence)(HModel model, uint32_t id, uint32_t flags);
    void (*setImpostorDistance)(HModel model, float distance);
    HGrTexture (*getBlitTexture)(HModel model, uint32_t slot); // a new reference or null
    void (*applyBlitTexture)(HModel model, uint32_t slot);
    void (*setBlitTexture)(HModel model, uint32_t slot, HGrTexture texture);
    void (*setOverlay)(HModel model, uint32_t kind);
    void (*setTextureMode)(HModel model, uint32_t mode);
    void (*getCylinder)(HModel model, float* radius, float* top, float* bottom); // cylinder 0
    uint32_t (*getFileFlags)(HModel model);
    bool (*testLayers)(HModel model, const float origin[3], const float direction[3], float radius,
                       float* distance, uint32_t* layer);
    bool (*queryLayerAltitude)(HModel model, const float position[3], uint32_t layer, float radius,
                               float* altitude);
    bool (*grModelTestRay)(HandleRec* grModel, const float origin[3], const float direction[3],
                           float* distance);
    HGrTexture (*textureFromFile)(const char16_t* name);
    void (*textureAdjust)(HGrTexture texture, const float values[5]);
    HGrTexture (*envTexture)();                            // post-processing target 3
    HandleRec* (*nearestCubeMap)(const float position[3]); // not the caller's; null: none
    // A model file's collision points and bound entries appended; false when it cannot be opened.
    bool (*readCollision)(const char16_t* name, std::vector<ModelCollisionRecord>* points,
                          std::vector<ModelCollisionRecord>* bounds);
    // The solids of a model file: a flags word and a plane count each, then all planes.
    bool (*readSolids)(const char16_t* name, std::vector<uint32_t>* flags,
                       std::vector<uint32_t>* planeCounts,
                       std::vector<ModelCollisionRecord>* planes);
    bool (*fileIdMissing)(uint32_t fileId); // the archive holds no stream 0 of the id
    // Level words of a visibility bitmap (vis type 0 seen, 1 reflected); rows of whole words.
    const uint32_t* (*visLevel)(uint32_t visType, uint32_t level);
    // The model's geometry of a walkable layer (1-based) under a disc, for ground overlays.
    bool (*geometryCircle)(HModel model, const float centre[3], uint32_t layer, float radius,
                           HandleRec** geoset, uint32_t* key, bool* changed);
};

constexpr uint32_t PROP_DRAW_GROUP = 3;
constexpr uint32_t PROP_MODEL_CREATE_FLAG = 0x40;
constexpr uint32_t PROP_MODEL_FILE_NO_FADE = 0x40; // bit of the model file's flags word
constexpr uint32_t PROP_ENV_TARGET = 3;            // post-processing render target
enum PropBlitSlot : uint32_t {
    PROP_SLOT_1 = 1,
    PROP_SLOT_2 = 2,
    PROP_SLOT_TEXTURE = 3,
    PROP_SLOT_CUBE = 4,
    PROP_SLOT_ENV = 5,
    PROP_BLIT_SLOTS = 6,
};

// clang-format off
const PropsModelOps& PropsGetModelOps();              // the table in force
void     PropsSetModelOps(const PropsModelOps* ops);  // null: the production table
const PropsModelOps& PropsProductionOps();
std::u16string PropsFoldName(const char16_t* name);  // model names compare with A-Z for a-z
// clang-format on
