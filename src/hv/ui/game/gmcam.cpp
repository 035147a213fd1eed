// Stand-in until the camera is built: it never places the view.
#include <algorithm>
#include <cstring>

#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/gmcam.h"
#include "hv/ui/game/gmcamint.h"

namespace {

// Degrees, unlike GmCamGetDefaultFov, which answers in radians.
constexpr float DEFAULT_FOV = 60;
// Keeps the rotation scale above zero.
constexpr float MIN_ROTATION_SCALE = 0.001f;

float s_fov = DEFAULT_FOV;
float s_rotationScale = 1;

} // namespace

// This and the other rig operations below leave the state untouched, so a fresh GmCamState keeps
// its initial values, such as a distance of 400.
void GmCamStateReset(GmCamState&) {}
void GmCamRigUpdate(GmCamState&, float, float, const float[3], const float[2], float) {}
void GmCamAddYaw(GmCamState&, float, bool) {}
void GmCamAddPitch(GmCamState&, float, bool) {}
void GmCamAddDistance(GmCamState&, float, bool) {}
void GmCamSetYawFromVector(GmCamState&, const float[2]) {}
void GmCamUnwrapYaw(GmCamState&) {}
void GmCamPersistentStart(GmCamState&) {}
void GmCamSharedDrag(GmCamState&, uint32_t, const float[2]) {}
void GmCamSharedWheel(GmCamState&, float) {}
void GmCamReportHeading(const GmCamState&) {}
float GmCamGetDefaultFov() {
    // 75 degrees in radians; it is independent of s_fov, which starts at 60 degrees.
    return 1.3089970f;
}
// The output arguments are not written, so they keep whatever the caller put there.
void GmCamUpdate(float, float[3], float[3], float*) {}
// Eye and target both land on the origin, so no view direction can be derived from them. All three
// outputs are written and must not be null.
void GmCamGetView(float eye[3], float target[3], float* fov) {
    std::memset(eye, 0, 3 * sizeof(float));
    std::memset(target, 0, 3 * sizeof(float));
    *fov = 0;
}
void GmCamGetViewVector(float vector[3], bool) {
    // A zero vector has no direction, so a caller must not divide by its length.
    std::memset(vector, 0, 3 * sizeof(float));
}
void GmCamSetMode(uint32_t, uint32_t) {}
// Stays 0 whatever GmCamSetMode was given.
uint32_t GmCamGetMode(uint32_t) {
    return 0;
}
void GmCamSetAgent(uint32_t) {}
void GmCamSetMarker(uint32_t) {}
void GmCamOnAgentRemoved(uint32_t) {}
void GmCamSetTarget(uint32_t) {}
void GmCamAddEffect(const GmCamEffect&) {}
void GmCamRemoveEffect(uint32_t) {}
void GmCamDrag(uint32_t, const float[2]) {}
void GmCamZoom(float) {}
void GmCamSetTurnRate(const float[2]) {}
void GmCamNoteWalkInput() {}
void GmCamNoteMoveClick() {}
void GmCamNoteSelectClick() {}
void GmCamSetFreeLook(bool) {}
bool GmCamIsFreeLook() {
    return false;
}
void GmCamSetInvertY(bool) {}
void GmCamSetReverseView(bool) {}
void GmCamSetShake(float, float) {}
void GmCamStartSplineShake(float, float, float) {}
void GmCamReset() {}
bool GmCamComputePreview(const float[2], float, float[3], float[3]) {
    // The two output positions are left unwritten; use them only after a true result.
    return false;
}

// Stored as given, with no clamping, and read back unchanged.
void GmCamSetFovDegrees(float degrees) {
    s_fov = degrees;
}

float GmCamGetFovDegrees() {
    return s_fov;
}

void GmCamSetRotationScale(float scale) {
    // Zero and negative scales become 0.001, while 2 stays 2.
    s_rotationScale = std::max(scale, MIN_ROTATION_SCALE);
}

float GmCamGetRotationScale() {
    return s_rotationScale;
}

// The game camera is not built: it has no start view to offer.
bool GmCamGetStartView(const float start[2], float facing, float position[3], float target[3]) {
    (void)start, (void)facing, (void)position, (void)target;
    // Neither position nor target is filled, so the caller must have a start view of its own.
    return false;
}
