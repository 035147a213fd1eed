#include "hv/ui/game/gmapi.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr float DEFAULT_FOV = 60;
constexpr float MIN_ROTATION_SCALE = 0.001f;

bool s_context = false;
float s_fov = DEFAULT_FOV;
float s_rotationScale = 1;

} // namespace

void GmContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = true;
}

void GmContextDestroy() {
    s_context = false;
}

void GmContextClear() {
    ASSERTMSG(s_context, "s_context");
}

bool GmContextExists() {
    return s_context;
}

void GmPrefGetAllowedValues(unsigned pref, const PrefMapping** list, unsigned* count) {
    (void)pref;
    *list = nullptr;
    *count = 0;
}

void GmCamSetFovDegrees(float degrees) {
    s_fov = degrees;
}

float GmCamGetFovDegrees() {
    return s_fov;
}

void GmCamSetRotationScale(float scale) {
    s_rotationScale = std::max(scale, MIN_ROTATION_SCALE);
}

float GmCamGetRotationScale() {
    return s_rotationScale;
}

// The game camera is not built: it has no start view to offer.
bool GmCamGetStartView(const float start[2], float facing, float position[3], float target[3]) {
    (void)start, (void)facing, (void)position, (void)target;
    return false;
}
