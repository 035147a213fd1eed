// The model instance behind an HModel: one placement of a model file, holding both cached
// records of the file and the graphics objects its build made. Links between instances (a
// model carried at another's action point) hold a reference each. The last instance to go
// empties the unused record list unless the keep-cache switch is on.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlcache.h"

constexpr uint32_t MODEL_HANDLE_KEY = HandleKey("mdl "); // 0x6D646C20
constexpr uint32_t MODEL_NUM_TEX_BLITIDS = 6;
constexpr uint32_t MODEL_LINK_GROWTH = 64;
constexpr uint32_t MODEL_EFFECT_SLOTS = 4;
static_assert(MODEL_NUM_TEX_BLITIDS == MODEL_BLIT_SLOTS);

// Instance flags (m_flags).
constexpr uint32_t MODEL_CREATE_FLAGS = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x80;
constexpr uint32_t MODEL_CREATE_BLIT_ONLY = 0x1; // recombined materials need their blit slot
constexpr uint32_t MODEL_CREATE_SKELETON_ONLY = 0x2;
constexpr uint32_t MODEL_CREATE_NO_SOUNDS = 0x4;
constexpr uint32_t MODEL_CREATE_TOP_DETAIL = 0x10; // also passed to linked children
constexpr uint32_t MODEL_CREATE_MATERIALS_READY = 0x20;
constexpr uint32_t MODEL_CREATE_AVOID_DXT1 = 0x80; // slot textures; material build flag 0x100
constexpr uint32_t MODEL_FLAG_FORCED_OPAQUE = 0x1000;
constexpr uint32_t MODEL_FLAG_FOLLOW_OPACITY = 0x2000;
constexpr uint32_t MODEL_FLAG_FOLLOW_SEQUENCE = 0x4000;
constexpr uint32_t MODEL_FLAG_NOT_DRAWN_BY_PARENT = 0x8000;
constexpr uint32_t MODEL_FLAG_ORIENTED = 0x20000;
constexpr uint32_t MODEL_FLAG_ANIMATES = 0x40000;
constexpr uint32_t MODEL_FLAG_UNLINK_WHEN_DONE = 0x80000;
constexpr uint32_t MODEL_FLAG_EMITTERS_STOPPED = 0x100000; // its geosets hidden
constexpr uint32_t MODEL_FLAG_LINK_4 = 0x200000;
constexpr uint32_t MODEL_FLAG_SOUNDS_STARTED = 0x400000;
constexpr uint32_t MODEL_FLAG_LINKED = 0x800000;
constexpr uint32_t MODEL_FLAG_LOADED = 0x1000000;
constexpr uint32_t MODEL_FLAG_ATTACH_CURRENT = 0x2000000;
constexpr uint32_t MODEL_FLAG_DIRTY = 0x4000000;
constexpr uint32_t MODEL_FLAG_IMPOSTOR = 0x8000000;
constexpr uint32_t MODEL_FLAG_CLOUDS_ACTIVE = 0x10000000;
constexpr uint32_t MODEL_FLAG_OPACITY_CHANGED = 0x20000000;
constexpr uint32_t MODEL_FLAG_COLOUR_TRACKS = 0x40000000;
constexpr uint32_t MODEL_FLAG_BINARY_MATERIALS = 0x80000000;
constexpr uint32_t MODEL_FLAGS_AT_CREATION = MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED; // 0x4020000

// Link flags of ModelLink.
constexpr uint32_t MODEL_LINK_REQUIRE_LOADED = 0x1;
constexpr uint32_t MODEL_LINK_OWN_OPACITY = 0x2;
constexpr uint32_t MODEL_LINK_FLAG_4 = 0x4;
constexpr uint32_t MODEL_LINK_NOT_DRAWN = 0x8;
constexpr uint32_t MODEL_LINK_OWN_SEQUENCE = 0x10;

// Second flag word (m_flags2).
constexpr uint32_t MODEL_FLAG2_DETAIL_1 = 0x1;
constexpr uint32_t MODEL_FLAG2_CLOTH_LOW = 0x8; // cloths on their reduced mesh
constexpr uint32_t MODEL_FLAG2_FADING = 0x10;   // waited for its materials: fades in
constexpr uint32_t MODEL_FLAG2_MATERIALS_READY = 0x20;
constexpr uint32_t MODEL_FLAG2_CLOUDS_HIDDEN = 0x40;
constexpr int32_t MODEL_FADE_TICKS = 40000; // 0.4 s

// Debug view kinds (0: none).
constexpr uint32_t MODEL_DEBUG_VIEW_FIRST = 1;
constexpr uint32_t MODEL_DEBUG_VIEW_VOLUMES = 1;
constexpr uint32_t MODEL_DEBUG_VIEW_COLLISION = 2; // geosets and path walls
constexpr uint32_t MODEL_DEBUG_VIEW_COLLISION_VOLUMES = 3;
constexpr uint32_t MODEL_DEBUG_VIEW_FLAT_PATHS = 4;
constexpr uint32_t MODEL_DEBUG_VIEW_DIRECTIONS = 5;
constexpr uint32_t MODEL_DEBUG_VIEW_BONE_GROUPS = 6;
constexpr uint32_t MODEL_DEBUG_VIEW_CYLINDER_0 = 7;
constexpr uint32_t MODEL_DEBUG_VIEW_CYLINDER_1 = 8;
constexpr uint32_t MODEL_DEBUG_VIEW_LIGHTS = 9;
constexpr uint32_t MODEL_DEBUG_VIEW_SOUNDS = 10;
constexpr uint32_t MODEL_DEBUG_VIEW_LAST = 10;

constexpr uint32_t MODEL_ANCHOR_KIND_CENTER = 2;
constexpr uint32_t MODEL_ANCHOR_KEY = 0x64B0B3FA;
constexpr float MODEL_DEFAULT_FORWARD[3] = {0, 1, 0};
constexpr float MODEL_DEFAULT_UP[3] = {0, 0, -1};
constexpr float MODEL_DEFAULT_COLOUR[4] = {0.4f, 0.4f, 0.5f, 1.0f};
constexpr uint8_t MODEL_OPAQUE = 255;

class ModelInstance;
struct ModelMaterialSet;

// Play state flags.
constexpr uint32_t MODEL_PLAY_NO_CROSSFADE = 0x2;
constexpr uint32_t MODEL_PLAY_ONCE = 0x4; // holds at the end
constexpr uint32_t MODEL_PLAY_HOLD = 0x8; // time stands still
constexpr uint32_t MODEL_FLAG_EXPLICIT_BLEND = 0x10000;
constexpr uint32_t MODEL_FLAG_SECOND_MODEL_FOLLOWS = 0x400;

struct ModelPlayState {
    uint32_t flags = 0;
    int32_t time = 0;
    int32_t sequence = -1; // into the skeleton's sequences; -1 none
};

struct ModelOverlay {
    ModelPlayState state;
    uint32_t bone;
    float weight;
};

// A playing sound of the model and where it sits in model space.
struct ModelSound {
    HandleRec* sound;
    float position[3];
};

struct ModelSoundParam {
    uint32_t key;
    int32_t value;
};

// A particle cloud of the instance: the visibility tracks switch its emitters.
struct ModelCloudState {
    int32_t enabled = 1;
    HandleRec* cloud = nullptr;
};

// A streak emitter of the instance: its colour track row, its graphics emitter and the end
// directions the bone pass left in world space.
struct ModelStreakBinding {
    uint32_t colourRow;
    uint32_t emitter;
    float directionA[3];
    float directionB[3];
};

struct ModelActionPoint {
    float position[3];
    float direction[3];
    int32_t visible = 1;
    uint32_t key = 0;
    std::vector<ModelInstance*> children; // each holds one reference
};

class ModelInstance : public CHandleObject {
public:
    ModelInstance(ModelGeometryFile* geometry, ModelSkeletonFile* skeleton, const float position[3],
                  uint32_t createFlags);
    ~ModelInstance() override;

    bool IsLoaded() const { return m_flags & MODEL_FLAG_LOADED; }
    void SetOpacity(uint8_t opacity);        // the wanted value, handed on to followers
    void SetAppliedOpacity(uint8_t opacity); // rebinds materials across 255

    ModelGeometryFile* m_geom;
    ModelSkeletonFile* m_skel;
    float m_position[3];
    float m_forward[3];
    float m_up[3];
    float m_scale = 1.0f;
    HandleRec* m_grModel = nullptr;
    HandleRec* m_grEffectModel = nullptr;
    float m_impostorDistSq = std::numeric_limits<float>::infinity();
    uint32_t m_impostor = 0; // its impostor's id; 0 none
    int32_t m_linkCount = 0;
    ModelPlayState m_primary, m_secondary;
    std::vector<uint32_t> m_keyHints; // the last key intervals of both poses, 3 a bone each
    int32_t m_blendElapsed = 0;
    float m_blendScale = 0;
    int32_t m_blendDuration = 0;
    int32_t m_fadeIn = 0, m_fadeOut = 0;
    std::vector<ModelOverlay> m_layers; // sorted by bone
    std::vector<HandleRec*> m_lights;
    std::vector<ModelCloudState> m_clouds;
    std::vector<uint32_t> m_emitterSlots; // per sorted emitter, its index in its cloud
    int32_t m_cloudTicks = 0;             // gathered until a cloud step
    std::vector<HandleRec*> m_iCloths, m_iLightnings, m_streaks;
    std::vector<ModelStreakBinding> m_streakBindings;
    ModelMaterialSet* m_iOpaqueMtls = nullptr;
    ModelMaterialSet* m_mtlTranslucent = nullptr;
    std::vector<ModelActionPoint> m_actionPoints;
    HandleRec* m_blitTex[MODEL_NUM_TEX_BLITIDS] = {};
    uint8_t m_effects[MODEL_EFFECT_SLOTS] = {}; // descending, 0 free
    uint32_t m_textureMode = 0;
    uint32_t m_debugView = 0;                   // kind; the view model is m_grEffectModel
    std::vector<ModelSoundParam> m_soundParams; // ascending keys
    std::vector<ModelSound> m_seqSounds;        // started by sequence events
    std::vector<ModelSound> m_sounds;           // ambient, started by the build
    uint32_t m_eventDepth = 0;                  // event models above this one
    uint32_t m_fadeStart = 0;                   // model clock when the materials were found ready
    uint32_t m_hiddenTracks = 0xFFFFFFFF;
    uint32_t m_opacity = MODEL_OPAQUE;
    uint32_t m_appliedOpacity = MODEL_OPAQUE;
    uint32_t m_flags;
    uint32_t m_flags2 = 0;
    float m_params[4][4] = {{},
                            {},
                            {},
                            {MODEL_DEFAULT_COLOUR[0], MODEL_DEFAULT_COLOUR[1],
                             MODEL_DEFAULT_COLOUR[2], MODEL_DEFAULT_COLOUR[3]}};
};

// clang-format off
ModelInstance* ModelFromHandle(HModel model);       // asserts a valid handle
// An instance of records already loaded, built (the impostor renders use it).
HModel ModelCreateFromRecords(ModelGeometryFile* geometry, ModelSkeletonFile* skeleton, const float position[3],
                              uint32_t flags);
uint32_t ModelLiveInstanceCount();
// The build (one graphics model of the components, or the placeholder ring) and its undoing.
void ModelBuild(ModelInstance* instance);
void ModelUnbuild(ModelInstance* instance);
uint32_t ModelComponentCount(const ModelGeometry& geometry); // geosets, clouds, cloths, lightning, streaks
bool ModelMakeGeosetLevels(ModelGeometryFile* geometry); // once per record; false when refused
// One fresh action point per skeleton point: placed nowhere yet, visible, no children.
void ModelInitActionPoints(ModelInstance* instance);
// ModelLink and ModelUnlink on instances; the link answers whether it was made.
bool ModelLinkInstance(ModelInstance* parent, uint32_t key, ModelInstance* child, uint32_t linkFlags);
void ModelUnlinkInstance(ModelInstance* parent, uint32_t key, ModelInstance* child);
// Lets go of a linked child: its link flags cleared, the link's reference dropped.
void ModelDropChild(ModelInstance* child);
// Debug views: set closes the old view and builds the kind; rebuild (by the build) makes the
// stored kind again; build answers 0 for a kind past 10 (or 0) and 1 otherwise, with the view
// model null where the kind finds no data.
// Stores a sound-script parameter in key order; false when it held that value already.
bool ModelSoundParamStore(std::vector<ModelSoundParam>* params, uint32_t key, int32_t value);
void ModelDebugViewSet(ModelInstance* instance, uint32_t kind);
void ModelDebugViewRebuild(ModelInstance* instance);
uint32_t ModelDebugViewBuild(ModelInstance* instance, uint32_t kind);
uint32_t ModelDebugVolumeColour(uint32_t flags); // ARGB of a collision volume by its flags
uint32_t ModelDebugBoneGroupColour(uint32_t group); // ARGB of a vertex by its group
// The geometry's collision geosets, one per layer (null where refused), made on first use.
const std::vector<HandleRec*>& ModelCollisionLayers(ModelGeometryFile* file);
// A colour channel of a float (0..1 gives 0..255; truncated, the low byte kept).
uint32_t ModelColourChannel(float value);
// Texture transform slot: identity, translated by (0.5, 0.5, 0), scaled by (0.5, -0.5, 1).
void ModelSetProjectionTransform(HandleRec* grModel, uint32_t slot);
bool ModelInstanceMaterialsReady(ModelInstance* instance); // every geoset material ready
// The instance's effect bytes as one word (0: no effects).
int32_t ModelEffectWord(const ModelInstance* instance);
// Texture transforms of the skeleton: the slots reserved by the geometry follow them.
inline uint32_t ModelTransformBase(const ModelInstance* instance) { return uint32_t(instance->m_skel->m_skel.m_textureTransforms.offsets.size()); }
// clang-format on
