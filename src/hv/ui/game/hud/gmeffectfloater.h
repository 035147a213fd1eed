// The effect floater: a child frame that plays a short keyframe animation of one model (an
// icon popping in): opacity, position and size each follow a key track, and when the longest
// track ends the floater tells its parent once (GM_EFFECT_FLOATER_NOTIFY_DONE) and keeps
// showing the final state. It keeps its own duplicate of the model and copies of the tracks.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frameapi.h"

constexpr uint32_t GM_EFFECT_FLOATER_NOTIFY_DONE = 6;
constexpr uint32_t GM_EFFECT_FLOATER_STYLE_RELATIVE = 0x1000; // sizes and positions: fractions
constexpr uint32_t GM_EFFECT_FLOATER_PAINT_FLAG = 0x20;       // the pass that draws the model
constexpr uint32_t GM_EFFECT_FLOATER_LAYER = 1;

// How a key is reached from the previous one.
enum GmEffectFloaterKind : uint32_t {
    GM_EFFECT_FLOATER_HOLD = 0, // any kind but the three below holds, then jumps
    GM_EFFECT_FLOATER_LINEAR = 1,
    GM_EFFECT_FLOATER_CUBIC = 2, // t^3: slow start
    GM_EFFECT_FLOATER_ROOT = 3,  // t^(1/3): fast start
};

// A key: seconds since the previous key, the kind, the value (12 and 16 bytes).
struct GmEffectFloaterKey {
    float duration;
    uint32_t kind;
    float value;
};
struct GmEffectFloaterKey2 {
    float duration;
    uint32_t kind;
    float x, y;
};

// The create record: every track has at least one key.
struct GmEffectFloaterCreate {
    HandleRec* model;
    FrameRectF rect; // the model's own extent {x1, y1, x2, y2}
    float scaleX, scaleY;
    const GmEffectFloaterKey* opacity;
    uint32_t opacityCount;
    const GmEffectFloaterKey2* position;
    uint32_t positionCount;
    const GmEffectFloaterKey* size;
    uint32_t sizeCount;
};

// What a floater shows now, for its owner's tests.
struct GmEffectFloaterState {
    float elapsed, total;
    float opacity, x, y, size;
};

// clang-format off
uint32_t GmEffectFloaterProc(const FrameMsgHdr* hdr, const void* arg, void* out);
GmEffectFloaterState GmEffectFloaterGetState(uint32_t frameId); // the frame must be a floater
// The value between two keys at t in 0..1, reached as the later key's kind says.
float    GmEffectFloaterInterpolate(uint32_t kind, float from, float to, float t);
// clang-format on
