// The camera rig: every controller sets the wanted values and hands a target point to the
// rig update, which smooths toward them, keeps the eye clear of the ground, the water level
// and the map between eye and target, and smooths the three points the view query returns.
#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamint.h"

namespace {

// Turns a target point, a facing and the wanted yaw, pitch and distance into smoothed eye, aim and
// target points. Input helpers change the wanted values; GmCamRigUpdate eases the current ones
// toward them, places the points, clears the eye's line to the target and smooths the results, so
// there are two layers of easing. Both sides share one GmCamState. Height grows toward negative z,
// so raising a point means lowering its z. GmCamStateReset marks yaw and smoothers unset, which
// makes the next update jump instead of ease.
constexpr float HIGHEST_TARGET_Z = -20;   // the target stays 20 above level 0
constexpr float WATER_Z = -20;            // eye and aim point stay at or above it
constexpr float GROUND_CLEARANCE = 100;   // with GM_CAM_KEEP_HIGH
constexpr float SIGHT_TEST_DISTANCE = 55; // closer than this the eye is inside the character
constexpr float SWEEP_RADIUS = 50;
constexpr float SNAP_DISTANCE_SQ = 250000; // a point 500 away is a teleport: jump there
constexpr float POINT_RATE = 10;
constexpr float LOOK_UP_DEPTH = 60; // looking up, the eye stays this far below the target
constexpr float WHEEL_STEP = 93.75f;
constexpr float CAM_RIG_DRAG_ZOOM = 750;
constexpr uint32_t SIGHT_MASK = 4;

// The clamp makes a long frame land on the wanted value instead of overshooting: rate 5 over 0.1 s
// gives 0.5, over 1 s gives 1. Negative time gives 0.
float Blend(float rate, float seconds) {
    return std::clamp(rate * seconds, 0.0f, 1.0f);
}

float DistanceSq(const float a[3], const float b[3]) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

void Copy(float out[3], const float in[3]) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

float ClampDistance(const GmCamState& state, float distance) {
    if (distance > state.maxDistance)
        return state.maxDistance;
    if (distance < state.minDistance)
        return state.minDistance;
    return distance;
}

// The wanted yaw is filled first because the other two copy it. The persistent angle is filled
// even without its flag, so that GmCamPersistentStart has an angle to restore.
void TakeWantedYaw(GmCamState& state, const float facing[2]) {
    if (state.wantedYaw == GM_CAM_UNSET)
        state.wantedYaw = std::atan2(facing[1], facing[0]);
    if (state.yaw == GM_CAM_UNSET)
        state.yaw = state.wantedYaw;
    if (state.m_persistentAngle == GM_CAM_UNSET)
        state.m_persistentAngle = state.wantedYaw;
    ASSERTMSG(state.m_persistentAngle != GM_CAM_UNSET, "m_persistentAngle != (float)HUGE_VAL");
}

void StepCurrentValues(GmCamState& state, float seconds, float tension) {
    // Exactly 6 means a gradual return: from tension 3, a 0.1 s step gives 3 + 0.1 * 3 = 3.3.
    // Other values replace the tension at once.
    if (tension == 6.0f)
        state.tension += std::clamp(seconds, 0.0f, 1.0f) * (6.0f - state.tension);
    else
        state.tension = tension;
    const float rate = state.tension;
    // Clamped again on each step because GmCamSetLimits and GmCamPersistentStart leave the wanted
    // distance unchecked.
    state.wantedDistance =
        std::min(std::max(state.wantedDistance, state.minDistance), state.maxDistance);
    // With style 0 the distance decides the pitch, overwriting whatever was wanted before. This
    // must follow the clamp above, so the curve sees the limited distance.
    if (state.pitchStyle == 0)
        state.wantedPitch = GmCamPitchFromDistance(state, state.wantedDistance);
    state.yaw = GmCamLerpAngle(state.yaw, state.wantedYaw, rate, seconds);
    state.pitch = GmCamLerpAngle(state.pitch, state.wantedPitch, rate, seconds);
    state.distance = GmCamLerp(state.distance, state.wantedDistance, rate, seconds);
    state.heightOffset = GmCamLerp(state.heightOffset, state.wantedHeightOffset, rate, seconds);
    if (state.pitchStyle == 1 && state.pitch < 0) {
        // The cosine shifted by a quarter turn is the sine of the upward angle. At pitch -0.5 the
        // distance is cut to 60 / 0.479, about 125, unless the minimum is larger. The floor of
        // 0.001 keeps the divisor positive near level. The wanted distance stays as it was, so the
        // zoom comes back once the pitch rises.
        const float c = std::max(std::cos(state.pitch + 1.5707964f), 0.001f);
        state.distance = std::max(state.minDistance, std::min(LOOK_UP_DEPTH / c, state.distance));
    }
}

void KeepAboveGround(float point[3]) {
    // With ground at -50 the limit is -150: a point at -70 is lower than that and moves up to
    // -150, while one at -200 stays.
    const float ground = MapGetAltitude({point[0], point[1], 0, 0}, 0) - GROUND_CLEARANCE;
    if (ground <= point[2])
        point[2] = ground;
}

// Eye and aim point on their limited pitches around the base, lifted clear of ground and water.
void PlacePoints(GmCamState& state, float base[3], float eye[3], float aim[3]) {
    const float cy = std::cos(state.yaw), sy = std::sin(state.yaw);
    float p1 = state.pitch, p2 = state.pitch;
    // Terrain is handled in one of two ways: by limiting the pitches here, or, with
    // GM_CAM_KEEP_HIGH, by lifting the finished points below. GM_CAM_NO_TERRAIN turns off both.
    if (!(state.flags & (GM_CAM_KEEP_HIGH | GM_CAM_NO_TERRAIN))) {
        const float toEye[2] = {cy, sy}, toAim[2] = {-cy, -sy};
        p1 = GmCamLimitPitch(state, toEye, state.pitch, state.distance, base);
        p2 = GmCamLimitPitch(state, toAim, state.pitch, state.distance, base);
    }
    const float d = state.distance;
    const float c1 = std::cos(p1), s1 = std::sin(p1);
    const float c2 = p2 == p1 ? c1 : std::cos(p2), s2 = p2 == p1 ? s1 : std::sin(p2);
    eye[0] = base[0] - d * (cy * c1);
    eye[1] = base[1] - d * (sy * c1);
    eye[2] = base[2] - d * s1;
    // Only the horizontal part is mirrored, so with equal pitches eye and aim share one height. At
    // yaw 0, pitch 0.3 and distance 400 they lie at x -382 and +382 from the base, both 118 above
    // it.
    aim[0] = base[0] - d * (-cy * c2);
    aim[1] = base[1] - d * (-sy * c2);
    aim[2] = base[2] - d * s2;
    if ((state.flags & GM_CAM_KEEP_HIGH) && !(state.flags & GM_CAM_NO_TERRAIN)) {
        KeepAboveGround(eye);
        KeepAboveGround(aim);
    }
    // One shift, the larger of the two needed, moves eye, aim and base together and so keeps the
    // view's angles. With the base at -30 and the eye at 9.7 it is -29.7, which leaves the base at
    // -59.7. The caller goes on with that changed base.
    float shift = 0;
    if (eye[2] > WATER_Z)
        shift = WATER_Z - eye[2];
    if (aim[2] > WATER_Z && WATER_Z - aim[2] <= shift)
        shift = WATER_Z - aim[2];
    if (shift != 0) {
        eye[2] += shift;
        aim[2] += shift;
        base[2] += shift;
    }
}

void ClearSight(const GmCamState& state, const float base[3], float eye[3]) {
    if ((state.flags & GM_CAM_NO_SIGHT_TEST) || !(state.distance > SIGHT_TEST_DISTANCE))
        return;
    // A fraction of 0.5 pulls the eye halfway back toward the base. The sweep runs whether or not
    // the line was blocked, and starts from the pulled-in eye.
    float fraction = 1;
    if (MapQueryLineOfSight(base, eye, SIGHT_MASK, &fraction, 0))
        for (int i = 0; i < 3; ++i)
            eye[i] = base[i] + (eye[i] - base[i]) * fraction;
    float swept[3];
    GmCamSweepTerrain(eye, SWEEP_RADIUS, swept);
    Copy(eye, swept);
}

} // namespace

float GmCamLerp(float current, float wanted, float rate, float seconds) {
    return current + (wanted - current) * Blend(rate, seconds);
}

float GmCamWrapAngle(float angle) {
    // Up to three half turns, one added or subtracted turn is enough. Beyond that fmod first
    // leaves less than a full turn: 10 becomes 3.717, then -2.566.
    if (std::fabs(angle) > 9.424778f)
        angle = std::fmod(angle, GM_CAM_TWO_PI);
    if (angle > GM_CAM_PI)
        angle -= GM_CAM_TWO_PI;
    else if (angle < -GM_CAM_PI)
        angle += GM_CAM_TWO_PI;
    return angle;
}

// Goes the short way round by raising the smaller angle a full turn. The result is not wrapped, so
// it can pass pi: from 3 to -3 the target becomes 3.283. The next call wraps it again.
float GmCamLerpAngle(float current, float wanted, float rate, float seconds) {
    float c = GmCamWrapAngle(current), w = GmCamWrapAngle(wanted);
    if (w - c > GM_CAM_PI)
        c += GM_CAM_TWO_PI;
    else if (c - w > GM_CAM_PI)
        w += GM_CAM_TWO_PI;
    return c + (w - c) * Blend(rate, seconds);
}

void GmCamSmoothPoint(GmCamSmoother& smoother, float seconds, float maxSpeed, float rate,
                      const float point[3], bool snap) {
    // The jump is judged by how far the input moved, not by how far the smoothed point lags, so a
    // fast but steady target does not trigger it. An unset last input is far from any real point,
    // which makes the first call jump. Without snap the smoother must already hold a point.
    if (snap && DistanceSq(point, smoother.lastInput) >= SNAP_DISTANCE_SQ) {
        Copy(smoother.current, point);
        Copy(smoother.lastInput, point);
        return;
    }
    Copy(smoother.lastInput, point);
    const float a = Blend(rate, seconds);
    float step[3];
    for (int i = 0; i < 3; ++i)
        step[i] = (point[i] - smoother.current[i]) * a;
    // The cap applies to the blended step: at speed 20 over 0.1 s a step of 50 is cut to 2.
    const float reach = maxSpeed * seconds;
    // The rig's own smoothers have no cap: an unbounded reach never shortens a step.
    if (maxSpeed != GM_CAM_UNSET &&
        reach * reach < step[0] * step[0] + step[1] * step[1] + step[2] * step[2]) {
        // The strict comparison above guarantees a step longer than zero, so there is a direction
        // to normalize.
        float direction[3];
        Vec3Normalize(direction, step);
        for (int i = 0; i < 3; ++i)
            smoother.current[i] += direction[i] * reach;
        return;
    }
    for (int i = 0; i < 3; ++i)
        smoother.current[i] += step[i];
}

void GmCamSmoothOrbit(GmCamSmoother& smoother, float seconds, const float point[3],
                      const float centre[3]) {
    if (DistanceSq(point, smoother.lastInput) >= SNAP_DISTANCE_SQ) {
        Copy(smoother.current, point);
        Copy(smoother.lastInput, point);
        return;
    }
    Copy(smoother.lastInput, point);
    struct Spherical {
        float radius, yaw, elevation;
    };
    auto toSpherical = [&](const float p[3]) {
        const float d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const float radius = std::sqrt(MathVec3LengthSq(d));
        // Squares lost to underflow can leave the radius below the height: keep the sine in range.
        return Spherical{radius, std::atan2(d[1], d[0]),
                         std::asin(std::clamp(d[2] / radius, -1.0f, 1.0f))};
    };
    const Spherical from = toSpherical(smoother.current);
    Spherical to = toSpherical(point);
    // On the centre there is no direction to turn through: take the point.
    if (!(from.radius > 0) || !(to.radius > 0)) {
        Copy(smoother.current, point);
        return;
    }
    // Both yaws come from atan2 and differ by at most one turn, so a single correction finds the
    // short way. Elevation runs only from -pi/2 to pi/2 and needs none.
    if (to.yaw - from.yaw > GM_CAM_PI)
        to.yaw -= GM_CAM_TWO_PI;
    else if (from.yaw - to.yaw > GM_CAM_PI)
        to.yaw += GM_CAM_TWO_PI;
    // Blending the radius and angles separately follows an arc. For a quarter turn at radius 200,
    // the halfway point stays 200 from the centre, where a straight blend would cut in to about
    // 141.
    const float a = Blend(POINT_RATE, seconds);
    const float radius = from.radius + (to.radius - from.radius) * a;
    const float yaw = from.yaw + (to.yaw - from.yaw) * a;
    const float elevation = from.elevation + (to.elevation - from.elevation) * a;
    smoother.current[0] = centre[0] + radius * (std::cos(yaw) * std::cos(elevation));
    smoother.current[1] = centre[1] + radius * (std::sin(yaw) * std::cos(elevation));
    smoother.current[2] = centre[2] + radius * std::sin(elevation);
}

void GmCamSmoothFov(GmCamState& state, float seconds, float fov) {
    state.wantedFov = fov;
    state.fov += (fov - state.fov) * Blend(POINT_RATE, seconds);
}

float GmCamPitchFromDistance(const GmCamState& state, float distance) {
    // First person (distance 1 to 2) under a curve left by a high camera lies below the
    // curve's zero point: the near pitch, not the root of a negative number.
    const float base = distance - state.nearDistance + 1;
    const float a = base > 1 ? std::pow(base, 0.35f) : 1.0f;
    // The curve's far end changes only with the curve: worked out again only then.
    static float s_span = 876, s_b = std::pow(876.0f, 0.35f);
    const float span = state.farDistance - state.nearDistance + 1;
    // The cached value is shared between states; a state with another span simply replaces it.
    if (span != s_span) {
        s_span = span;
        s_b = std::pow(span, 0.35f);
    }
    const float b = s_b;
    // With distances 25 to 900, distance 400 gives a = 7.97 and b = 10.71, so f is about 0.717. If
    // near and far are equal, b is 1 and the second test catches larger values before the division
    // by zero.
    float f;
    if (a <= 1)
        f = 0;
    else if (a >= b)
        f = 1;
    else
        f = (a - 1) / (b - 1);
    return state.nearPitch + (state.farPitch - state.nearPitch) * f;
}

// Wanted yaw, pitch, distances, limits and the other flags survive. The next step therefore takes
// the facing only if the wanted yaw is itself unset; otherwise the yaw starts at the old wanted
// one.
void GmCamStateReset(GmCamState& state) {
    state.flags &= ~GM_CAM_FREE_LOOK;
    state.yaw = GM_CAM_UNSET;
    state.m_persistentAngle = GM_CAM_UNSET;
    for (GmCamSmoother* smoother : {&state.eyeSmoother, &state.aimSmoother, &state.targetSmoother})
        for (int i = 0; i < 3; ++i)
            smoother->current[i] = smoother->lastInput[i] = GM_CAM_UNSET;
    state.tension = 6;
    state.resetTimer = 0;
    state.wantedHeightOffset = 0;
    state.fov = state.wantedFov = GmCamGetDefaultFov();
}

void GmCamRigUpdate(GmCamState& state, float seconds, float tension, const float target[3],
                    const float facing[2], float fov) {
    // Must come before the step, since an unset yaw cannot be blended.
    TakeWantedYaw(state, facing);
    StepCurrentValues(state, seconds, tension);
    float base[3] = {target[0], target[1], target[2] + state.heightOffset};
    if (base[2] > HIGHEST_TARGET_Z)
        base[2] = HIGHEST_TARGET_Z;
    float eye[3], aim[3];
    PlacePoints(state, base, eye, aim);
    // Only the eye is pulled in; the aim point keeps its place.
    ClearSight(state, base, eye);
    GmCamSmoothPoint(state.eyeSmoother, seconds, GM_CAM_UNSET, POINT_RATE, eye, true);
    GmCamSmoothPoint(state.aimSmoother, seconds, GM_CAM_UNSET, POINT_RATE, aim, true);
    GmCamSmoothPoint(state.targetSmoother, seconds, GM_CAM_UNSET, POINT_RATE, base, true);
    GmCamSmoothFov(state, seconds, fov);
    for (float* timer : {&state.walkTimer, &state.dragTimer, &state.moveClickTimer,
                         &state.selectClickTimer, &state.resetTimer, &state.zoomTimer})
        *timer += seconds;
}

void GmCamUnwrapYaw(GmCamState& state) {
    // An unset wanted yaw is taken from the facing at the next step: nothing to unwrap toward.
    if (state.yaw == GM_CAM_UNSET || state.wantedYaw == GM_CAM_UNSET)
        return;
    if (state.yaw - state.wantedYaw > GM_CAM_PI)
        state.yaw -= GM_CAM_TWO_PI;
    else if (state.wantedYaw - state.yaw > GM_CAM_PI)
        state.yaw += GM_CAM_TWO_PI;
}

void GmCamAddYaw(GmCamState& state, float delta, bool snap) {
    // One wrap is enough only while the delta stays within a full turn.
    float yaw = state.wantedYaw + delta;
    if (yaw > GM_CAM_PI)
        yaw -= GM_CAM_TWO_PI;
    else if (yaw < -GM_CAM_PI)
        yaw += GM_CAM_TWO_PI;
    state.wantedYaw = yaw;
    if (state.flags & GM_CAM_PERSISTENT)
        state.m_persistentAngle = yaw;
    if (snap)
        state.yaw = yaw;
    else
        GmCamUnwrapYaw(state);
}

void GmCamAddPitch(GmCamState& state, float delta, bool snap) {
    // Leaving style 0 stops the step from overwriting this pitch with the one from the distance
    // curve.
    state.pitchStyle = 1;
    state.wantedPitch =
        std::clamp(state.wantedPitch + delta, -GM_CAM_PITCH_LIMIT, GM_CAM_PITCH_LIMIT);
    if (snap)
        state.pitch = state.wantedPitch;
}

void GmCamAddDistance(GmCamState& state, float delta, bool snap) {
    state.wantedDistance = ClampDistance(state, state.wantedDistance + delta);
    if (state.flags & GM_CAM_PERSISTENT)
        state.persistentDistance = state.wantedDistance;
    if (snap)
        state.distance = state.wantedDistance;
}

void GmCamSetYawFromVector(GmCamState& state, const float vector[2]) {
    state.wantedYaw = std::atan2(vector[1], vector[0]);
    if (state.flags & GM_CAM_PERSISTENT)
        state.m_persistentAngle = state.wantedYaw;
    GmCamUnwrapYaw(state);
}

void GmCamPersistentStart(GmCamState& state) {
    state.flags |= GM_CAM_PERSISTENT;
    state.wantedYaw = state.m_persistentAngle;
    state.wantedDistance = state.persistentDistance;
    GmCamUnwrapYaw(state);
}

void GmCamSetLimits(GmCamState& state, float maxDistance, float minDistance) {
    state.maxDistance = maxDistance;
    state.minDistance = minDistance;
}

// Takes the yaw from the smoothed points, which is the direction last shown. Setting both current
// and wanted yaw leaves no turn to ease through. Subtracting two unset coordinates is not a
// number, so a defined value replaces it before atan2.
void GmCamYawFromView(GmCamState& state) {
    float v[2];
    for (int i = 0; i < 2; ++i) {
        v[i] = state.targetSmoother.current[i] - state.eyeSmoother.current[i];
        if (std::isnan(v[i]))
            v[i] = -GM_CAM_UNSET;
    }
    const float yaw = std::atan2(v[1], v[0]);
    state.wantedYaw = yaw;
    if (state.flags & GM_CAM_PERSISTENT)
        state.m_persistentAngle = yaw;
    state.yaw = yaw;
}

void GmCamSharedDrag(GmCamState& state, uint32_t flags, const float delta[2]) {
    if (flags & 4) {
        // Rotation excludes zoom when both bits are set. The zero tests matter: GmCamAddPitch
        // switches the pitch style even for a delta of 0, so a purely sideways drag would end the
        // distance curve.
        const float scale = GmCamGetRotationScale();
        if (delta[0] != 0)
            GmCamAddYaw(state, scale * -delta[0] * GM_CAM_DRAG_ANGLE, true);
        if (delta[1] != 0)
            GmCamAddPitch(state, scale * -delta[1] * GM_CAM_DRAG_ANGLE, true);
        return;
    }
    if (!(flags & 2) || delta[1] == 0)
        return;
    // Zooming in slows near the target: at distance 250 the factor is 225 / 375 = 0.6, so a drag
    // of 0.1 moves 45. It bottoms out at 0.2 from distance 100 down.
    float f = 1;
    if (delta[1] > 0)
        f = std::max(0.2f, std::min(1.0f, (state.wantedDistance - 25) / 375));
    GmCamAddDistance(state, -delta[1] * CAM_RIG_DRAG_ZOOM * f, true);
    state.zoomTimer = 0;
}

void GmCamFollowDrag(GmCamState& state, uint32_t flags, const float delta[2]) {
    GmCamSharedDrag(state, flags, delta);
    // Reported after the drag, so the heading already includes the new wanted yaw.
    if (!(state.flags & GM_CAM_FREE_LOOK))
        GmCamReportHeading(state);
}

void GmCamSharedWheel(GmCamState& state, float notches) {
    if (notches == 0)
        return;
    // Positive notches zoom in: two from 400 give 212.5. The current distance is set as well, so
    // the step has nothing to ease.
    state.wantedDistance = ClampDistance(state, state.wantedDistance - notches * WHEEL_STEP);
    if (state.flags & GM_CAM_PERSISTENT)
        state.persistentDistance = state.wantedDistance;
    state.distance = state.wantedDistance;
    state.zoomTimer = 0;
}

// Sends the wanted yaw, not the eased one, as a unit vector. The wanted yaw must already be set.
void GmCamReportHeading(const GmCamState& state) {
    CharCliMoveToPoint(std::cos(state.wantedYaw), std::sin(state.wantedYaw));
}
