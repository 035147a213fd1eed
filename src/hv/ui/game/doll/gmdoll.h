// The character doll: one character model in a small 3-D scene of its own inside a frame, the
// player's appearance dressed in equipment or a composite handed in, with two lights, an
// optional animated backdrop and a camera the user turns by dragging and zooms towards a body
// part. Windows create it as a child (GmDollProc) or add GmDollProc as a class of their frame
// and drive it with the messages below.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "engine/frame/frameapi.h"

struct HandleRec;

// Frame styles the doll reads.
constexpr uint32_t DOLL_STYLE_BACKGROUND = 0x1000;   // the animated backdrop
constexpr uint32_t DOLL_STYLE_HALF_RES = 0x2000;     // the composite's textures at half resolution
constexpr uint32_t DOLL_STYLE_NORMALISE = 0x4000;    // the model scaled to a height of 72
constexpr uint32_t DOLL_STYLE_MULTI_PASS = 0x8000;   // depth cleared first, backdrop drawn alone
constexpr uint32_t DOLL_STYLE_SECOND_KIND = 0x10000; // composite kind 7 instead of 6
constexpr uint32_t DOLL_STYLE_NO_SLOTS = 0x20000;    // slot messages are ignored

constexpr uint32_t DOLL_SLOTS = 9;
constexpr uint32_t DOLL_VIEWS = 14;
constexpr int32_t DOLL_VIEW_NONE = 14;
constexpr int32_t DOLL_VIEW_WHOLE = 3; // followed every frame while no view is selected
constexpr int32_t DOLL_VIEW_TOGGLE = 6;
constexpr uint32_t DOLL_CLASS_FLAG = 0x40; // style and class flag: the render callback (message 49)
constexpr uint32_t DOLL_CURSOR_FILE = 122693;
constexpr uint32_t DOLL_BACKDROP_FILE_A = 122669;
constexpr uint32_t DOLL_BACKDROP_FILE_B = 122670;
constexpr uint32_t DOLL_COMPONENT_LIMIT = 3803; // component ids from here on are ignored
constexpr uint32_t DOLL_HIDE_ALL = 0xFFFFFFFF;  // the part mask that draws nothing

// Control messages.
constexpr uint32_t DOLL_MSG_FREEZE = 70;           // const float* seconds
constexpr uint32_t DOLL_MSG_APPEARANCE = 71;       // the appearance word as the argument
constexpr uint32_t DOLL_MSG_BACKDROP_COLOR = 72;   // const GmDollColorMsg*
constexpr uint32_t DOLL_MSG_HIDDEN_PARTS = 73;     // the part mask as the argument
constexpr uint32_t DOLL_MSG_COMPOSITE = 74;        // const GmDollCompositeMsg* or null
constexpr uint32_t DOLL_MSG_COMPOSITE_NARROW = 75; // the same; narrows the framing for good
constexpr uint32_t DOLL_MSG_SLOT = 76;             // const GmDollSlotMsg*
constexpr uint32_t DOLL_MSG_INPUT = 77;            // const GmDollInputMsg*
constexpr uint32_t DOLL_MSG_OPACITY = 78;          // const float* 0..1
constexpr uint32_t DOLL_MSG_EMBLEM = 79;           // const uint32_t[7] emblem record or null
constexpr uint32_t DOLL_MSG_TEAM_COLOR = 80;       // the team colour id as the argument
constexpr uint32_t DOLL_MSG_FLAGS = 81;            // const GmDollFlagsMsg*
constexpr uint32_t DOLL_MSG_VIEW = 82;             // const GmDollViewMsg*
constexpr uint32_t DOLL_MSG_COMPONENT = 83;        // const GmDollComponentMsg*

// Notifications to the parent, with the mouse record.
constexpr uint32_t DOLL_NOTIFY_MOUSE_DOWN = 6;
constexpr uint32_t DOLL_NOTIFY_HOVER = 7;

// Flags of message 81.
constexpr uint32_t DOLL_FLAG_NO_EMBLEM = 0x1;
constexpr uint32_t DOLL_FLAG_EMPTY_SLOT4 = 0x2;
constexpr uint32_t DOLL_FLAG_EMPTY_SLOT7 = 0x4;
constexpr uint32_t DOLL_FLAG_EMPTY_SLOT8 = 0x8;

constexpr uint32_t DOLL_EMBLEM_WORDS = 7;

struct GmDollColorMsg {
    uint32_t color; // ARGB; the alpha byte is kept, drawing uses the opacity
    int32_t immediate;
};
struct GmDollCompositeMsg {
    HandleRec* composite;
};
struct GmDollSlotMsg {
    uint32_t item;
    int32_t slot; // 0..8
    uint32_t dye;
};
struct GmDollInputMsg {
    int32_t rotation;
    int32_t customCursor;
    int32_t view;
};
struct GmDollFlagsMsg {
    uint32_t clear;
    uint32_t set;
};
struct GmDollViewMsg {
    int32_t view;
    int32_t immediate;
};
struct GmDollComponentMsg {
    uint32_t component;
    uint32_t colorMode;
    uint32_t dye;
};

// The camera views: attachment key, offset subtracted from the point's z, field of view
// (DOLL_FOV_FIT fits the whole model), camera height added at full zoom, face the point.
constexpr float DOLL_FOV_FIT = -1;
struct GmDollViewRow {
    uint32_t key;
    float targetOffset;
    float fov;
    float cameraOffset;
    bool face;
};
extern const GmDollViewRow GM_DOLL_VIEWS[DOLL_VIEWS];

struct GmDollLight {
    uint8_t color[3];
    float intensity;
    uint8_t secondary[3];
    float secondaryIntensity;
    float headingTurn;
    float elevationTurn;
};
extern const GmDollLight GM_DOLL_LIGHTS[2];

// The camera's rules: the eye for a heading, target, zoom and height offset; a light's
// direction for a heading; a face view's heading to, kept within pi of the heading from.
void GmDollEye(float heading, const float target[3], float zoom, float cameraOffset, float eye[3]);
void GmDollLightDirection(float heading, const GmDollLight& light, float direction[3]);
float GmDollFaceHeading(float from, const float direction[3]);

// What the doll asks of composites, models and the device; tests give a fake.
struct GmDollOps {
    HandleRec* (*compositeCreate)(uint32_t kind, uint32_t halfRes, uint32_t appearance,
                                  HandleRec** model);
    int (*compositeSetAppearance)(HandleRec* composite, uint32_t appearance); // 0: remake it
    void (*compositeSetPartMasks)(HandleRec* composite, uint16_t setBase, uint16_t clearBase,
                                  uint16_t setItem, uint16_t clearItem);
    void (*compositeSetEmblem)(HandleRec* composite, const uint32_t* emblem, uint32_t teamColor);
    void (*compositeSetTeamColor)(HandleRec* composite, uint32_t teamColor);
    void (*compositeClearEmblem)(HandleRec* composite);
    void (*compositeAddComponent)(HandleRec* composite, uint32_t id, uint16_t dye, uint8_t mode);
    HandleRec* (*compositeGetModel)(HandleRec* composite); // a new handle
    void (*setSlot)(HandleRec* composite, HandleRec* model, const uint32_t* items,
                    const uint32_t* dyes, uint32_t slot, uint32_t flags);
    int (*itemValidate)(uint32_t item);
    HandleRec* (*duplicate)(HandleRec* handle);
    void (*close)(HandleRec* handle);
    bool (*modelIsLoaded)(HandleRec* model);
    bool (*modelIsPosed)(HandleRec* model);
    bool (*modelGetCenterPoint)(HandleRec* model, float position[3], float* radius);
    void (*modelGetAttachPoints)(HandleRec* model, uint32_t key, std::vector<float>* positions,
                                 std::vector<float>* directions);
    void (*modelGetBoundingCylinder)(HandleRec* model, uint32_t index, float* radius, float* top,
                                     float* bottom);
    float (*modelGetScale)(HandleRec* model);
    void (*modelSetScale)(HandleRec* model, float scale);
    void (*modelSetOpacity)(HandleRec* model, uint32_t opacity);
    void (*modelDraw)(HandleRec* model, float seconds, TArray<HandleRec*>* list, uint32_t flags);
    bool (*materialMode)();
    // The scene: frustum and light zone given to the list, depth cleared, models drawn.
    void (*prepare)(uint32_t count, HandleRec* const* models, HandleRec* lightZone);
    void (*clearDepth)();
    void (*render)(uint32_t count, HandleRec* const* models);
};

// A doll's state as tests read it.
struct GmDollSnapshot {
    uint32_t appearance;
    uint32_t hidden;
    uint32_t flags;
    uint32_t teamColor;
    bool hasEmblem;
    bool foreign; // a composite was handed in
    HandleRec* shown;
    HandleRec* own;
    HandleRec* model;
    bool narrow;
    bool posed;
    bool rotation;
    int32_t selected;
    int32_t applied;
    int32_t pending;
    bool pendingImmediate;
    float zoom[2];    // current, target
    float fov[2];     // current, target
    float heading[2]; // current, target
    float camera[2][3];
    float cameraOffset;
    float freeze;
    float opacity;
    uint32_t slotItems[DOLL_SLOTS];
    uint32_t slotDyes[DOLL_SLOTS];
    float backdropColor[2][4]; // current, target: r, g, b, a
    bool hasBackdrop;
    float eye[3]; // of the last render
};

// clang-format off
uint32_t GmDollProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     GmDollSetOpsForTest(const GmDollOps* ops);                // null: the real ones
bool     GmDollSnapshotOf(uint32_t frame, GmDollSnapshot* out);    // false: no doll there
// clang-format on
