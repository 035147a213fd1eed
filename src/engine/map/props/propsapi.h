// Props layer: every placed object of a map that is neither terrain nor a zone, each an
// instance of a model file with a position, an orientation and a scale. The layer is read from
// the expanded Props chunk, culls its props by partition cell and visibility bit, creates a
// prop's model at its first draw, and answers the map's lookups and ray tests.
// Rule: everything the chunk says is checked where it is read; a damaged body fails the chunk
// (logged) and never reaches an assertion. Model operations go through PropsModelOps.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class MsProgress;
struct HandleRec;
struct Props;

// The Props chunk: magic, version byte, then tagged records (Part of the map file).
constexpr uint32_t PROPS_MAGIC = 0x39583392;
constexpr uint32_t PROPS_VERSION = 17;     // written by expansion
constexpr uint32_t PROPS_VERSION_NEW = 18; // read as 17
constexpr uint32_t PROPS_HEADER_BYTES = 5;
constexpr uint32_t PROPS_RECORD_BYTES = 48;        // expanded record, before its outline
constexpr uint32_t PROPS_STORED_RECORD_BYTES = 20; // stored record, before its outline
constexpr uint32_t PROPS_OUTLINE_POINT_BYTES = 8;  // expanded {f32 x, f32 y}
constexpr uint32_t PROPS_STORED_POINT_BYTES = 4;   // stored {i16 dx, i16 dy}
constexpr uint32_t PROPS_COLLISION_POINT_BYTES = 24;
constexpr uint32_t PROPS_KEY_BYTES = 4;     // {u16 key, u16 prop index}
constexpr uint32_t PROPS_TEXTURE_BYTES = 4; // {u16 prop index, u16 name index}

enum PropsTag : uint32_t {
    PROPS_TAG_PROPS = 0,
    PROPS_TAG_COLLISION = 1, // expanded form only
    PROPS_TAG_REGIONS = 2,   // expanded form only
    PROPS_TAG_PORTALS = 3,   // expanded form only
    PROPS_TAG_KEYS = 4,
    PROPS_TAG_TEXTURES = 6, // optional
    PROPS_TAG_END = 255,
};

// Field offsets of an expanded record.
constexpr uint32_t PROPS_REC_NAME = 0;
constexpr uint32_t PROPS_REC_POSITION = 2;
constexpr uint32_t PROPS_REC_UP = 14;
constexpr uint32_t PROPS_REC_FORWARD = 26;
constexpr uint32_t PROPS_REC_SCALE = 38;
constexpr uint32_t PROPS_REC_RADIUS = 42;
constexpr uint32_t PROPS_REC_FLAGS = 46;
constexpr uint32_t PROPS_REC_OUTLINE_COUNT = 47;

// Prop flags: one byte in the chunk.
enum : uint32_t {
    PROP_NO_OUTLINE = 0x01,   // no collision outline from the model
    PROP_UNCULLED = 0x02,     // drawn every frame, never in the partition, no impostor
    PROP_KEEP_UNFIXED = 0x04, // a keyed prop with it does not get PROP_KEYED
    PROP_MODEL_FLAG = 0x08,   // model created with creation flag 0x40
    PROP_KEYED = 0x10,        // set at import on keyed props; no impostor
    PROP_CUBE_MAP = 0x20,     // blit slot 4: the nearest cube map
    PROP_ENV_TEXTURE = 0x40,  // blit slot 5: post-processing target 3; also an overlay model
    PROP_NO_SIGHT = 0x80,     // blocks no sight
};

// A collision point of the chunk's tag 1 and of the path data's input.
struct PropCollisionPoint {
    float x, y, z;
    uint32_t region; // unique in the map, 0 = none
    uint32_t flags;  // PROP_POINT_...
    uint16_t portal; // unique in the map, 0 = none
    uint16_t farRegion;
};
enum : uint32_t {
    PROP_POINT_KEEP = 0x01,         // never thinned
    PROP_POINT_END = 0x02,          // ends its polyline (and is never thinned)
    PROP_POINT_PORTAL_START = 0x04, // the segment to the next point is a portal
};

// One record of the sight expansion's input, in the layer's prop order.
struct PropSightRecord {
    const char16_t* name; // the model file name; lives as long as the layer
    float position[3];
    float forward[3];
    float up[3];
    float scale;
    uint32_t key; // 0xFFFFFFFF without a key
    uint32_t flags;
    uint32_t propIndex;
};

using PropTexCallback = void (*)(HandleRec* texture, uint32_t user, uint32_t isSlot2);

constexpr uint32_t PROPS_NO_KEY = 0xFFFFFFFF; // no prop has the key
// clang-format off
Props*   PropsCreate(const float rect[4]);             // an empty layer over the map rectangle
void     PropsDestroy(Props* props);                   // frees everything; null is a broken invariant
// The layer of an expanded body; null (logged) when a step fails. keepPathData keeps the
// collision points, region props and portal points for the path data expansion.
Props*   PropsImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps, uint32_t keepPathData);
// Appends the expanded form of a stored body to dest; false (logged) when a step fails.
bool     PropsBloat(uint32_t bytes, const uint8_t* data, const char16_t* deps, MsProgress* progress, TArray<uint8_t>* dest);
void     PropsSetDetail(uint32_t detail);              // process-wide; 0 means 1; read by PropsCreate
void     PropsSetFading(Props* props, bool on);        // off: no prop fades for blocking the view

void     PropsUpdate(Props* props, const float eye[3], const float target[3], float visibleDistance); // the draw lists
// The main pass (reflection 0) or the reflection pass; the main pass returns the props drawn.
uint32_t PropsDraw(Props* props, uint32_t reflection, float seconds, uint32_t frameCount,
                   TArray<HandleRec*>* models, TArray<HandleRec*>* overlayModels);

uint32_t PropsFindByKey(const Props* props, uint32_t key); // prop index, PROPS_NO_KEY when none
uint32_t PropsGetCount(const Props* props);
const char16_t* PropsGetModelName(const Props* props, uint32_t propIndex); // null until its model exists
HandleRec* PropsGetModel(Props* props, uint32_t propIndex); // a new handle on the model, or null
void     PropsApplyBlitTexture(Props* props, uint32_t propIndex, uint32_t slot);
void     PropsPlaySequence(Props* props, uint32_t propIndex, uint32_t sequenceId, uint32_t playFlags);
void     PropsSetTexAdjust(Props* props, uint32_t propIndex, const float values[5]);
void     PropsSetTexCallback(Props* props, uint32_t propIndex, PropTexCallback callback, uint32_t user);
void     PropsCycleVisMode(Props* props);              // debug display mode 0 -> 1 -> ... -> 6 -> 0

// Rays: a unit direction and an in/out distance that each hit shortens.
bool     PropsIntersectCylinder(Props* props, uint32_t propIndex, const float origin[3], const float direction[3], float* distance);
bool     PropsIntersectModel(Props* props, uint32_t propIndex, const float origin[3], const float direction[3], float* distance);
bool     PropsIntersectLayers(Props* props, const float origin[3], const float direction[3], float* distance, uint32_t* propIndex, uint32_t* layer); // layer 1-based
// The walkable surface of a prop's layer (0-based) under a disc; false: no prop surface there.
bool     PropsQueryAltitude(Props* props, uint32_t propIndex, uint32_t layer, const float position[3], float radius, float* altitude);

void     PropsGetSightRecords(const Props* props, TArray<PropSightRecord>* records); // appended
const uint16_t* PropsGetRegionProps(const Props* props, uint32_t* count); // prop index per region id
// Appends the collision points and the portal end points (x, y pairs, two points a portal).
void     PropsGetCollisionData(const Props* props, TArray<PropCollisionPoint>* points, TArray<float>* portalPoints);
// clang-format on
