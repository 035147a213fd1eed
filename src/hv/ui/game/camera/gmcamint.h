// The camera's internals shared by its rig, its controllers and its terrain clearance.
// Angles are radians, z grows downward (a smaller z is higher), arithmetic is single-precision.
// +infinity marks a yaw, a timer or a smoothed point that is not set yet.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "base/rtl/array.h"

constexpr float GM_CAM_UNSET = std::numeric_limits<float>::infinity();
constexpr float GM_CAM_PI = 3.14159265f;
constexpr float GM_CAM_TWO_PI = 6.28318531f;
constexpr float GM_CAM_PITCH_LIMIT = 0.9424779f;   // 54 degrees either way
constexpr float GM_CAM_DRAG_ANGLE = 0.0013962634f; // 0.08 degrees per unit of drag
constexpr float GM_CAM_DEFAULT_FOV = 1.3089970f;   // 75 degrees

enum GmCamStateFlag : uint32_t {
    GM_CAM_FREE_LOOK = 0x1, // the camera does not steer the character's heading
    GM_CAM_INVERT_Y = 0x2,
    GM_CAM_NO_SIGHT_TEST = 0x4, // no line-of-sight test and no terrain sweep
    GM_CAM_KEEP_HIGH = 0x8,     // eye and aim point at least 100 above the ground
    GM_CAM_NO_TERRAIN = 0x10,   // no terrain pitch limiting and no ground keeping
    GM_CAM_PERSISTENT = 0x20,   // the adjusters copy yaw and distance to the persistent fields
};

// Controller kinds, chosen from the mode requests by priority.
enum GmCamKind : uint32_t {
    GM_CAM_KIND_FOLLOW = 0,
    GM_CAM_KIND_CINEMATIC = 1,
    GM_CAM_KIND_ORBIT = 2,
    GM_CAM_KIND_FREE = 3,
    GM_CAM_KIND_WALK = 4,
    GM_CAM_KIND_MOVE = 5,
    GM_CAM_KIND_FACING = 6,
    GM_CAM_KIND_OBSERVER = 7,
    GM_CAM_KIND_OVERVIEW = 8,
    GM_CAM_KIND_SPECIAL = 9,
    GM_CAM_KINDS = 10,
};

// Effect ids the following controllers frame differently.
constexpr uint32_t GM_CAM_EFFECT_HIGH = 2504; // framed from high above; no fading
constexpr uint32_t GM_CAM_EFFECT_RAISED = 3401;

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
    float yaw = GM_CAM_UNSET;
    float pitch = 0;
    float distance = 400;
    float heightOffset = 0;
    uint32_t flags = 0; // GmCamStateFlag
    float m_persistentAngle = GM_CAM_UNSET;
    float persistentDistance = 400;
    float tension = 6;
    float walkTimer = GM_CAM_UNSET;
    float dragTimer = GM_CAM_UNSET;
    float moveClickTimer = GM_CAM_UNSET;
    float selectClickTimer = GM_CAM_UNSET;
    float resetTimer = 0;
    float zoomTimer = GM_CAM_UNSET; // stays unset until the first zoom of the process
    float wantedYaw = GM_CAM_UNSET;
    float wantedPitch = 0.224f;
    float wantedDistance = 400;
    float maxDistance = 900;
    float minDistance = 25;
    float wantedHeightOffset = 0;
    GmCamSmoother eyeSmoother = {{GM_CAM_UNSET, GM_CAM_UNSET, GM_CAM_UNSET},
                                 {GM_CAM_UNSET, GM_CAM_UNSET, GM_CAM_UNSET}};
    GmCamSmoother aimSmoother = eyeSmoother;
    GmCamSmoother targetSmoother = eyeSmoother;
    float fov = GM_CAM_DEFAULT_FOV;
    float wantedFov = GM_CAM_DEFAULT_FOV;
    std::vector<GmCamPoint> m_lineList; // scratch of the pitch limiter
};

// A camera behaviour: one object per active controller. Slot order: delete (the destructor),
// update, effect added, deactivate, drag, wheel, effect removed.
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
void  GmCamUnwrapYaw(GmCamState& state);                  // current yaw within pi of the wanted
void  GmCamPersistentStart(GmCamState& state);            // on creation of several controllers
void  GmCamSetLimits(GmCamState& state, float maxDistance, float minDistance);
void  GmCamYawFromView(GmCamState& state);                // wanted and current yaw = the view's
void  GmCamSharedDrag(GmCamState& state, uint32_t flags, const float delta[2]);
void  GmCamFollowDrag(GmCamState& state, uint32_t flags, const float delta[2]); // shared, then the heading unless free look
void  GmCamSharedWheel(GmCamState& state, float notches);
void  GmCamReportHeading(const GmCamState& state);         // the heading report to the character
float GmCamGetDefaultFov();                                 // radians
float GmCamPitchFromDistance(const GmCamState& state, float distance);
float GmCamLerp(float current, float wanted, float rate, float seconds);
float GmCamLerpAngle(float current, float wanted, float rate, float seconds);
float GmCamWrapAngle(float angle);                          // into [-pi, pi]
void  GmCamSmoothPoint(GmCamSmoother& smoother, float seconds, float maxSpeed, float rate, const float point[3], bool snap);
void  GmCamSmoothOrbit(GmCamSmoother& smoother, float seconds, const float point[3], const float centre[3]);
void  GmCamSmoothFov(GmCamState& state, float seconds, float fov);
// Terrain clearance.
float GmCamLimitPitch(GmCamState& state, const float direction[2], float pitch, float distance, const float base[3]);
float GmCamLimitSlope(GmCamState& state, const float direction[2], float slope, float distance, const float base[3]);
void  GmCamSweepTerrain(const float point[3], float radius, float out[3]);
bool  GmCamSweepTriangle(const float centre[3], float radius, const float direction[3], float maxDistance,
                         const float triangle[3][3], float* distance);

// The following controllers (kinds 0, 4, 5, 6) and what they share with the others.
GmCamController* GmCamCreateFollow(GmCamState& state, uint32_t kind, uint32_t lookAtTarget);
void  GmCamFirstPersonStep(GmCamController& controller, GmCamState& state, float seconds);
bool  GmCamIsFirstPerson();
void  GmCamSetFirstPerson(bool on, float exitAccumulator);  // tests and the camera's reset
float GmCamGetFirstPersonExit();
bool  GmCamHeadingAligned(const GmCamState& state);         // wanted yaw within 1 degree of the move vector
// Turns toward the look-at target with tension 3: false when either id is 0 or the target has
// no position (the camera then ends the lock-on).
bool  GmCamLockOnTarget(GmCamState& state, uint32_t agent, uint32_t target, float* tension);
// The agent's team token; 0 for an agent the world no longer has (a view may outlive it).
uint32_t GmCamTeamToken(uint32_t agent);
// The mean position of the agents (mask 0x88) between r0 and r1 horizontally from centre,
// skipping team token t when nonzero; centre when none. scratch must be empty.
void  GmCamFindAgentCentre(TArray<uint32_t>& scratch, const float centre[3], float r0, float r1, uint32_t team, float out[3]);
// The cinematic, orbit, observer, overview and special controllers (kinds 1, 2, 7, 8, 9);
// null: not made (observer and overview without a known marker).
GmCamController* GmCamCreateCinematic();
// The running cinematic's camera (eye, target, fov, flags: 1 ended, 2 smooth); null: the
// cinematic client's. Tests and fuzzing install their own script.
using GmCamCineSource = void (*)(float seconds, float eye[3], float target[3], float* fov, uint32_t* flags);
void             GmCamSetCineSourceForTest(GmCamCineSource source);
GmCamController* GmCamCreateOrbit(GmCamState& state, uint32_t agent);
GmCamController* GmCamCreateObserver(GmCamState& state, uint32_t agent, uint32_t marker);
GmCamController* GmCamCreateOverview(GmCamState& state, uint32_t agent, uint32_t marker);
GmCamController* GmCamCreateSpecial(GmCamState& state);
// The free camera, kind 3.
GmCamController* GmCamCreateFree(GmCamState& state);
// The camera object as its controllers and tests see it.
GmCamState&      GmCamGetState();
GmCamController* GmCamGetController();
uint32_t         GmCamGetKind();
uint32_t         GmCamGetSelections();                      // controller selections since start
uint32_t         GmCamGetLookAtTarget();
void             GmCamEndLockOn();                          // the target lost its view: after this update
void             GmCamGetFade(uint32_t* agent, uint32_t* fade);
void             GmCamQueryView(bool allowReverse, float eye[3], float target[3], float* fov);
bool             GmCamIsModeEffect(uint32_t effectId);
void             GmCamLogOnce(const char* what);            // once per text until the camera's reset
// clang-format on
