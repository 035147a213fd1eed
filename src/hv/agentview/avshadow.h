// Agent shadows: every shadowed agent model has a ground overlay under it. Far or large
// agents get a round blob; the agents nearest the focus get a projected shadow, rendered from
// the sun into a texture of a small pool. The pool's size is the shadow mode (0-4). When the
// nearest set changes, shadows fade out, change texture group and fade in again.
//
// The rule a reader must know: the mode comes from the preference file, so a mode past 4 is
// taken as 0 (logged); without render-target support the pool stays empty and every shadow
// is a blob.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grapi.h" // the capability bits
#include "engine/model/mdlapi.h"

struct HandleRec;
struct AvShadow;

constexpr uint32_t SHADOW_MODES = 5; // 0-1 blobs only, 2-4 a projected-texture pool
constexpr uint32_t SHADOW_BLOB_TEXTURE = 9087;
constexpr uint32_t SHADOW_TARGET_SIZE = 256;
constexpr uint32_t SHADOW_CAPS_RENDER_TARGETS = GR_CAPS_RENDER_TARGETS;
constexpr float SHADOW_DISTANCE_MAX = 2500.0f; // 1500 unless enum preference 4 is 4
constexpr float SHADOW_DISTANCE_LOW = 1500.0f;
constexpr float SHADOW_FADE_START = 1000.0f;
constexpr float SHADOW_LARGE_RADIUS = 150.0f;
constexpr float SHADOW_LARGE_HEIGHT = 200.0f;
constexpr uint32_t SHADOW_SHRINK_FRAMES = 500;
constexpr float SHADOW_TRANSITION_RATE = 4.0f; // 0.25 s out, 0.25 s in

// clang-format off
void     ShadowInit();                                  // sun, blob texture, target, pool
void     ShadowShutdown();
uint32_t ShadowGetMode();
void     ShadowSetMode(uint32_t mode);                  // a mode past 4 is taken as 0, logged
AvShadow* ShadowCreate(HModel model, const float position[3], bool fixed); // one reference
void     ShadowRelease(AvShadow* shadow);               // the last reference destroys it
// Per frame while nearer to the eye than the far distance; true when the shadow's render
// pass advanced the model (the caller then draws it without advancing).
bool     ShadowDraw(AvShadow* shadow, HModel model, const float position[3], uint32_t plane, float dt,
                    float timeScale, float distance);
void     ShadowFadeOut(AvShadow* shadow, float seconds);
float    ShadowFarDistance();                           // 2500 when asked for, else 1500
void     ShadowAssignNear(uint32_t agent);              // gradual, around the agent's view
void     ShadowAssignNow(const float position[3]);
void     ShadowCompleteTransitions();
// What a test reads.
int32_t  ShadowGetGroup(const AvShadow* shadow);        // -1: a blob
float    ShadowGetFade(const AvShadow* shadow);
float    ShadowGetSize(const AvShadow* shadow);
float    ShadowGetHeight(const AvShadow* shadow);
HandleRec* ShadowGetOverlay(const AvShadow* shadow);
uint32_t ShadowGetPoolTextures();
float    ShadowAlphaAt(float distance, float far);      // the distance fade alone
// Tests: the device's answer to render targets, and the far distance.
void     ShadowSetCapsForTest(int32_t caps);            // -1: ask the device
// clang-format on
