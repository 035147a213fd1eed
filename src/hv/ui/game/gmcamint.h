// The camera's internals shared by its rig, its controllers and its terrain clearance.
// Angles are radians, z grows downward (a smaller z is higher), arithmetic is single-precision.
#pragma once

#include <cstdint>
#include <vector>

enum GmCamStateFlag : uint32_t {
    GM_CAM_FREE_LOOK = 0x1, // the camera does not steer the character's heading
    GM_CAM_INVERT_Y = 0x2,
    GM_CAM_NO_SIGHT_TEST = 0x4, // no line-of-sight test and no terrain sweep
    GM_CAM_KEEP_HIGH = 0x8,     // eye and aim point at least 100 above the ground
    GM_CAM_NO_TERRAIN = 0x10,   // no terrain pitch limiting and no ground keeping
    GM_CAM_PERSISTENT = 0x20,   // the adjusters copy yaw and distance to the persistent fields
};

struct GmCamSmoother {
    float current[3];
    float lastInput[3];
};

struct GmCamPoint {
    float v[3];
};

struct GmCamState {
    int32_t pitchStyle = 1; // 0: the wanted pitch follows the wanted distance
    float farPitch = 0.5235988f;
    float nearPitch = -0.3926991f;
    float farDistance = 900;
    float nearDistance = 25;
    float yaw = 0;
    float pitch = 0;
    float distance = 400;
    float heightOffset = 0;
    uint32_t flags = 0; // GmCamStateFlag
    float m_persistentAngle = 0;
    float persistentDistance = 400;
    float tension = 6;
    float walkTimer = 0;
    float dragTimer = 0;
    float moveClickTimer = 0;
    float selectClickTimer = 0;
    float resetTimer = 0;
    float zoomTimer = 0;
    float wantedYaw = 0;
    float wantedPitch = 0.224f;
    float wantedDistance = 400;
    float maxDistance = 900;
    float minDistance = 25;
    float wantedHeightOffset = 0;
    GmCamSmoother eyeSmoother = {};
    GmCamSmoother aimSmoother = {};
    GmCamSmoother targetSmoother = {};
    float fov = 0;
    float wantedFov = 0;
    std::vector<GmCamPoint> m_lineList; // scratch of the pitch limiter
};

// A camera behaviour: one object per active controller, seven operations in this order.
class GmCamController {
public:
    virtual ~GmCamController() = default;
    virtual int Update(GmCamState& state, float seconds, uint32_t agentId) = 0; // 0: not placed
    virtual void EffectAdded(uint32_t effectId) = 0;
    virtual void Deactivate(GmCamState& state) = 0;
    virtual void Drag(GmCamState& state, uint32_t flags, const float delta[2]) = 0;
    virtual void Wheel(GmCamState& state, float notches) = 0;
    virtual void EffectRemoved(uint32_t effectId) = 0;
};

// clang-format off
// The rig (state adjusters, the frame step and the operations several controllers share).
void  GmCamStateReset(GmCamState& state);
void  GmCamRigUpdate(GmCamState& state, float seconds, float tension, const float target[3], const float facing[2], float fov);
void  GmCamAddYaw(GmCamState& state, float delta, bool snap);
void  GmCamAddPitch(GmCamState& state, float delta, bool snap);
void  GmCamAddDistance(GmCamState& state, float delta, bool snap);
void  GmCamSetYawFromVector(GmCamState& state, const float vector[2]);
void  GmCamUnwrapYaw(GmCamState& state);
void  GmCamPersistentStart(GmCamState& state);            // on creation of several controllers
void  GmCamSharedDrag(GmCamState& state, uint32_t flags, const float delta[2]);
void  GmCamSharedWheel(GmCamState& state, float notches);
void  GmCamReportHeading(const GmCamState& state);         // the heading report to the character
float GmCamGetDefaultFov();                                 // radians
// Terrain clearance.
float GmCamLimitPitch(GmCamState& state, const float direction[2], float pitch, float distance, const float base[3]);
float GmCamLimitSlope(GmCamState& state, const float direction[2], float slope, float distance, const float base[3]);
void  GmCamSweepTerrain(const float point[3], float radius, float out[3]);
bool  GmCamSweepTriangle(const float centre[3], float radius, const float direction[3], float maxDistance,
                         const float triangle[3][3], float* distance);
// The free camera, kind 3.
GmCamController* GmCamCreateFree(GmCamState& state);
// clang-format on
