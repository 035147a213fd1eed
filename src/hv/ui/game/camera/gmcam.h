// The game camera: once per rendered frame it decides the eye, the target and the field of
// view of the playing screen. Its behaviour comes from exchangeable controllers chosen from
// eleven mode requests by a fixed priority; all run on the game thread.
#pragma once

#include <cstdint>

// Mode requests (`GmCamSetMode`).
enum GmCamRequest : uint32_t {
    GM_CAM_REQUEST_CINEMATIC = 0,
    GM_CAM_REQUEST_ORBIT = 1,
    GM_CAM_REQUEST_FREE = 2,
    GM_CAM_REQUEST_FOLLOW_A = 3,
    GM_CAM_REQUEST_FOLLOW_B = 4,
    GM_CAM_REQUEST_MOUSE = 5, // stored only
    GM_CAM_REQUEST_FOLLOW_C = 6,
    GM_CAM_REQUEST_OBSERVER = 7,
    GM_CAM_REQUEST_OVERVIEW = 8,
    GM_CAM_REQUEST_OUTPOST = 9, // stored only
    GM_CAM_REQUEST_SPECIAL = 10,
    GM_CAM_REQUESTS = 11,
};

struct GmCamEffect {
    uint32_t effectId;
    uint32_t value;
    uint32_t key;
};

// clang-format off
void     GmCamUpdate(float seconds, float eye[3], float target[3], float* fov); // outputs only when placed
void     GmCamGetView(float eye[3], float target[3], float* fov);
void     GmCamGetViewVector(float vector[3], bool allowReverse);
void     GmCamSetMode(uint32_t request, uint32_t value);
uint32_t GmCamGetMode(uint32_t request);
void     GmCamSetAgent(uint32_t agentId);
void     GmCamSetMarker(uint32_t markerId);
void     GmCamOnAgentRemoved(uint32_t agentId);
void     GmCamSetTarget(uint32_t agentId);                 // lock-on; 0 or the same clears it
void     GmCamAddEffect(const GmCamEffect& effect);
void     GmCamRemoveEffect(uint32_t key);
void     GmCamDrag(uint32_t flags, const float delta[2]);
void     GmCamZoom(float notches);
void     GmCamSetTurnRate(const float rate[2]);
void     GmCamNoteWalkInput();
void     GmCamNoteMoveClick();
void     GmCamNoteSelectClick();
void     GmCamSetFreeLook(bool on);
bool     GmCamIsFreeLook();
void     GmCamSetInvertY(bool on);
void     GmCamSetReverseView(bool on);
void     GmCamSetShake(float amplitude, float seconds);
void     GmCamStartSplineShake(float amplitude, float period, float seconds);
void     GmCamReset();
// The start view behind a map position: false where there is no terrain under it.
bool     GmCamComputePreview(const float position[2], float yaw, float eye[3], float target[3]);
inline bool GmCamComputeStartView(const float position[2], float yaw, float eye[3], float target[3]) {
    return GmCamComputePreview(position, yaw, eye, target);
}
// Free-camera keys: registered on the game view, read only by the free camera.
void     GmCamRegisterKeys(uint32_t frame);
void     GmCamOnKeyDown(uint32_t key, uint32_t* handled);
void     GmCamOnKeyUp(uint32_t key, uint32_t* handled);
// The shell's camera options and start view (game interface entry points, gmapi.h).
void     GmCamSetFovDegrees(float degrees);  // the default field of view; 1 to 179
float    GmCamGetFovDegrees();
void     GmCamSetRotationScale(float scale); // at least 0.001
float    GmCamGetRotationScale();
// The camera's start position and target for a map's start point and facing; false where the
// point has no terrain under it (GmCamComputePreview).
bool     GmCamGetStartView(const float start[2], float facing, float position[3], float target[3]);
// clang-format on
