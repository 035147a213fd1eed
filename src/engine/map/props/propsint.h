// The props layer's records, shared by its files: the layer, one placed prop, the shared
// record of a model file, and the steps the chunk reader and the draw passes call.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/pool.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/props/propsmodel.h"
#include "engine/services/partition.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

constexpr float PROPS_VIEW_RANGE = 21504.0f; // at detail 1
constexpr float PROPS_VIEW_RANGE_MAX = 36864.0f;
constexpr uint32_t PROPS_TILES_PER_CELL = 16; // 1536-unit cells, half a map chunk
constexpr float PROPS_CELL_UNITS = 1536.0f;
constexpr uint32_t PROPS_VIS_LEVEL = 3; // one bit of this level covers one cell
constexpr float PROPS_DEFAULT_RADIUS = 200.0f;
constexpr uint32_t PROPS_VIS_MODES = 7;
constexpr uint32_t PROPS_VIS_MODE_NORMAL = 6;

// Fading of props that stand between the camera and its target.
constexpr float PROPS_FADE_MIN_TOP = 36.0f;
constexpr float PROPS_FADE_HOLD = 1.5f;
constexpr float PROPS_FADE_IN_HOLD = 0.5f;
constexpr float PROPS_FADE_OUT_SPEED = 2.0f;
constexpr float PROPS_FADE_IN_SPEED = 4.0f;
constexpr float PROPS_MIN_OPACITY = 0.2f;

// Debug overlay kinds and texture modes of the model layer.
constexpr uint32_t PROP_OVERLAY_NONE = 0;
constexpr uint32_t PROP_TEXTURE_MODE_NORMAL = 0;
constexpr uint32_t PROP_TEXTURE_MODE_DEBUG = 2;

enum : uint32_t {
    PROP_MODEL_CYLINDER_READ = 0x01,
    PROP_MODEL_NO_FADE = 0x02,
};

struct PropModelData {
    std::u16string name;
    float radius = 0, top = 0, bottom = 0; // cylinder 0, model units; 0 until read
    uint32_t flags = 0;                    // PROP_MODEL_...
};

struct PropKeyEntry {
    uint32_t key;
    uint32_t propIndex;
};

struct PropTexAdjust {
    uint32_t hash; // XOR of the five values' bit patterns
    float values[5];
};

struct PropTexCallbackEntry {
    PropTexCallback callback;
    uint32_t user;
};

namespace IProps {

struct Prop {
    uint16_t adjustIndex = 0;
    uint16_t callbackIndex = 0;
    PartitionMember member;
    uint32_t mainStamp = ~0u;
    uint32_t reflectStamp = ~0u;
    uint32_t index = 0;
    float position[3] = {};
    float forward[3] = {};
    float up[3] = {};
    float scale = 1;
    PropModelData* modelData = nullptr;
    HModel model = nullptr;
    uint32_t lastUpdate = 0;
    uint32_t drawnAt = 0;
    uint32_t grIndex = 0, grCount = 0;
    uint32_t sequenceId = 0, sequenceFlags = 0;
    uint32_t flags = 0;
    float opacity = 1;
    float fadeHold = PROPS_FADE_HOLD;
    uint32_t outlineCount = 0, outlineStart = 0;
    const PropKeyEntry* keyEntry = nullptr;
    std::u16string textureName; // empty: none
};

} // namespace IProps

// A visible cell of the last update: 1 seen directly, 2 in the reflection.
struct PropsVisCell {
    const IPartition::Cell* cell;
    uint32_t flags;
};

struct Props {
    TArray<PropKeyEntry> keyEntries;
    std::unordered_map<uint32_t, uint32_t> keyHash; // key -> entry
    std::unordered_map<std::u16string, std::unique_ptr<PropModelData>> modelDataHash; // folded name
    TArray<PropTexAdjust> texAdjusts;
    TArray<PropTexCallbackEntry> texCallbacks;
    float cameraDist = 0;
    float cameraPos[3] = {};
    float cameraDelta[3] = {};
    float cameraDir[3] = {};
    bool cameraAimed = false;      // the eye differs from the target: occlusion can be tested
    TArray<float> outlineVertices; // x, y pairs
    float viewRange = PROPS_VIEW_RANGE;
    uint32_t fadeDisabled = 0;
    uint32_t visMode = PROPS_VIS_MODE_NORMAL;
    TArray<IProps::Prop*> unculledProps;
    Partition partition;
    uint32_t viewCells = 0;
    uint32_t visLevel = PROPS_VIS_LEVEL;
    TArray<PropsVisCell> visCells;
    TArray<IProps::Prop*> propArray;
    TBlockPool pool;
    TArray<HandleRec*> grModels;
    TArray<IProps::Prop*> reflectList;
    uint32_t drawCounter = 1;
    TArray<IProps::Prop*> drawList;
    TArray<PropCollisionPoint> collisionPoints;
    TArray<uint16_t> regionProps;
    TArray<float> portalPoints;
    HandleRec* envTexture = nullptr;
};

// The start of each string of a dependency list, in order; the list ends at an empty string.
struct PropsNames {
    explicit PropsNames(const char16_t* list);
    uint32_t Count() const { return m_charIndex.Count(); }
    const char16_t* Get(uint32_t index) const { return m_list + m_charIndex[index]; }

private:
    const char16_t* m_list;
    TArray<uint32_t> m_charIndex;
};

// clang-format off
// Places a new prop for record index of the chunk; returns it, appended to propArray.
IProps::Prop* PropsPlace(Props* props, uint32_t index, const char16_t* modelName, const float position[3],
                         const float up[3], const float forward[3], float scale, float radius, uint32_t flags);
void     PropsReplace(Props* props, IProps::Prop* prop, float radius); // the partition square again
void     PropsApplyOverlay(const Props* props, const IProps::Prop* prop); // the debug overlay of visMode
// Re-applies the texture of blit slot 2, else slot 1 (neither: nothing), then calls the prop's
// texture callback (when asked and set), else applies its colour adjustment (when asked and set).
void     PropsReapplyTexture(const Props* props, const IProps::Prop* prop, bool callback, bool adjust);
// Fails the chunk when the map rectangle cannot hold a cell grid (outside data sizes it).
bool     PropsRectIsValid(const float rect[4]);

// Expansion of the prop collision outlines over n expanded records (each followed by its outline
// points), which also get their cull radius. Portal end points are x, y pairs.
bool     PropCollisionBuild(uint32_t count, uint32_t bytes, uint8_t* records, const PropsNames& names,
                            MsProgress* progress, TArray<PropCollisionPoint>* points,
                            TArray<uint16_t>* regionProps, TArray<float>* portalPoints);
// clang-format on
