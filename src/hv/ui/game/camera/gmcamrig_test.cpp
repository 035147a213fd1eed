// The camera rig: smoothing primitives, the pitch curve, the frame step and the shared drag
// and wheel.
#include "hv/ui/game/camera/gmcamtest.h"

#include <cstring>

// Its own namespace: the test batches share a translation unit.
namespace gmcamrig_test {

namespace {

using gmcamtest::CamTest;
using gmcamtest::HERO;
using gmcamtest::OTHER;
using gmcamtest::PI;

// Checks the rig from its arithmetic up to whole frames. The math tests call the smoothing
// functions and the pitch curve directly with small tables; the fixture tests set up the shared
// camera state, run one or more updates and read the smoothed points back. Frame times are chosen
// so that a blend is exactly half done or fully done, which keeps the expected values easy to work
// out. Steps that reuse the shared state for a new case call Clean first, because smoothers and
// yaw would otherwise carry over.
class GmCamRig : public CamTest {};

void Set(float out[3], float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float Length(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

} // namespace

TEST(GmCamRigMath, LerpWrapAndLerpAngle) {
    // The last row moves a quarter of the way down: 4 - 10 * 0.25 = 1.5.
    struct Lerp {
        float current, wanted, rate, seconds, expected;
    } lerps[] = {
        {0, 10, 5, 0.1f, 5}, // half way
        {0, 10, 5, 1, 10},   // clamped to the wanted value
        {0, 10, 5, -1, 0},   // never backwards
        {4, -6, 1, 0.25f, 1.5f},
    };
    for (const Lerp& c : lerps)
        EXPECT_FLOAT_EQ(GmCamLerp(c.current, c.wanted, c.rate, c.seconds), c.expected)
            << c.current << "->" << c.wanted;
    struct Wrap {
        float in, out;
    } wraps[] = {
        {0.5f, 0.5f},        {4, 4 - 2 * PI},
        {-4, -4 + 2 * PI},   {10, std::fmod(10.0f, 2 * PI) - 2 * PI},
        {-10, -10 + 4 * PI}, // beyond 3 pi: the remainder first, then one wrap
    };
    for (const Wrap& c : wraps)
        EXPECT_NEAR(GmCamWrapAngle(c.in), c.out, 1e-5f) << c.in;
    // Rate 5 over 0.1 s covers half the gap. In the first row the gap across pi is only 0.283, so
    // the result is about 3.142 rather than the 0 a plain average would give.
    struct Angle {
        float current, wanted, expected;
    } angles[] = {
        {3, -3, 3 + (2 * PI - 6) * 0.5f},           // the short way across pi, not wrapped back
        {-3, 3, -3 + 2 * PI + (6 - 2 * PI) * 0.5f}, // from below: the current raised
        {0.2f, 0.6f, 0.4f},
        {7, 7, 7 - 2 * PI}, // both wrapped first
    };
    for (const Angle& c : angles)
        EXPECT_NEAR(GmCamLerpAngle(c.current, c.wanted, 5, 0.1f), c.expected, 1e-4f)
            << c.current << "->" << c.wanted;
}

TEST(GmCamRigMath, SmoothPointSnapsFarJumpsAndCapsItsSpeed) {
    struct Case {
        float current[3], last[3], point[3];
        float maxSpeed;
        bool snap;
        float expected[3];
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, GM_CAM_UNSET, true, {50, 0, 0}},   // a = 0.5
        {{0, 0, 0}, {0, 0, 0}, {500, 0, 0}, GM_CAM_UNSET, true, {500, 0, 0}},  // 500 away: jump
        {{0, 0, 0}, {0, 0, 0}, {500, 0, 0}, GM_CAM_UNSET, false, {250, 0, 0}}, // no snap asked
        {{0, 0, 0}, {0, 0, 0}, {0, 100, 0}, 20, true, {0, 2, 0}},              // 20 per second
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 30}, 1000, false, {0, 0, 15}},           // under the cap
    };
    for (const Case& c : cases) {
        GmCamSmoother smoother;
        std::memcpy(smoother.current, c.current, sizeof(c.current));
        std::memcpy(smoother.lastInput, c.last, sizeof(c.last));
        // Rate 5 over 0.1 s gives a half step. In the capped row that step of 50 exceeds the reach
        // of 2, while in the last row 15 stays under a reach of 100.
        GmCamSmoothPoint(smoother, 0.1f, c.maxSpeed, 5, c.point, c.snap);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(smoother.current[i], c.expected[i], 0.05f)
                << "to " << c.point[0] << "," << c.point[1];
            // The raw input is stored even when the step was capped, since the next jump test
            // measures from it.
            EXPECT_EQ(smoother.lastInput[i], c.point[i]);
        }
    }
}

TEST(GmCamRigMath, SmoothOrbitKeepsItsRadiusAroundTheCentre) {
    const float centre[3] = {100, 100, -50};
    GmCamSmoother smoother;
    Set(smoother.current, 300, 100, -50);
    Set(smoother.lastInput, 300, 100, -50);
    const float point[3] = {100, 300, -50}; // a quarter turn around the centre
    // 0.05 s at the orbit's rate of 10 is half the turn, so the yaw ends at 45 degrees.
    GmCamSmoothOrbit(smoother, 0.05f, point, centre);
    EXPECT_NEAR(Length(smoother.current, centre), 200, 1e-2f) << "an arc, not a chord";
    EXPECT_NEAR(std::atan2(smoother.current[1] - 100, smoother.current[0] - 100), PI / 4, 1e-4f);
    // Across the back: the yaw goes the short way.
    Set(smoother.current, -100, 110, -50);
    Set(smoother.lastInput, -100, 110, -50);
    const float behind[3] = {-100, 90, -50};
    // The two yaws are about 3.09 and -3.09. Averaged without the turn correction they would give
    // 0, putting the point near x = 300 in front of the centre.
    GmCamSmoothOrbit(smoother, 0.05f, behind, centre);
    EXPECT_LT(smoother.current[0], -99) << "stays behind the centre";
    // Points a hair from the centre: squares lost to underflow never make the angle undefined.
    const float tiny[3] = {100 - 2.4e-25f, 100 - 2.4e-25f, -50 - 2.5e-22f};
    Set(smoother.current, 100, 100 - 1e-25f, -50 + 0.5f);
    Set(smoother.lastInput, 100, 100 - 1e-25f, -50 + 0.5f);
    GmCamSmoothOrbit(smoother, 0.05f, tiny, centre);
    for (float value : smoother.current)
        EXPECT_FALSE(std::isnan(value));
    const float far[3] = {2000, 0, 0};
    GmCamSmoothOrbit(smoother, 0.05f, far, centre);
    // An exact comparison works because a jump copies the input instead of computing it.
    EXPECT_EQ(smoother.current[0], 2000) << "a teleport jumps";
}

TEST(GmCamRigMath, ThePitchCurveRunsFromNearToFarPitch) {
    // The starting curve runs from distance 25 to 900, and distances beyond the far end keep the
    // far pitch.
    GmCamState state;
    EXPECT_NEAR(GmCamPitchFromDistance(state, 25), -0.3926991f, 1e-6f);
    EXPECT_NEAR(GmCamPitchFromDistance(state, 900), 0.5235988f, 1e-6f);
    EXPECT_NEAR(GmCamPitchFromDistance(state, 2000), 0.5235988f, 1e-6f);
    // 376 is 400 - 25 + 1 and 876 is 900 - 25 + 1. The factor 0.9162979 below is the far pitch
    // minus the near pitch.
    const float a = std::pow(376.0f, 0.35f), b = std::pow(876.0f, 0.35f);
    EXPECT_NEAR(GmCamPitchFromDistance(state, 400), -0.3926991f + 0.9162979f * (a - 1) / (b - 1),
                1e-5f);
    // A curve left by a high camera (near distance 150) under first person's distances.
    state.nearDistance = 150;
    state.nearPitch = 0.2617994f;
    // The curve's base is 1 - 150 + 1 = -148 here, and a fractional power of that would not be a
    // number.
    EXPECT_EQ(GmCamPitchFromDistance(state, 1), 0.2617994f) << "the near pitch, not a number";
}

TEST_F(GmCamRig, TheFirstStepTakesTheFacingAndPlacesTheEyeOnItsSphere) {
    GmCamState& state = GmCamGetState();
    // Without sight and terrain tests no map is needed, and the eye's place is pure geometry.
    state.flags = GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    // Current and wanted pitch start equal, so the blend leaves 0.3 unchanged and the expected
    // points can use it directly.
    state.wantedPitch = state.pitch = 0.3f;
    const float target[3] = {1000, 2000, -200}, facing[2] = {0, -1};
    GmCamRigUpdate(state, 0.1f, 6, target, facing, 1.2f);
    // The facing (0, -1) points down the y axis, so the eye behind the target lands at larger y:
    // 2000 + 382 = 2382. Its z is -200 - 118 = -318, higher because up is negative.
    EXPECT_NEAR(state.wantedYaw, -PI / 2, 1e-6f);
    EXPECT_EQ(state.yaw, state.wantedYaw);
    EXPECT_EQ(state.m_persistentAngle, state.wantedYaw) << "even without the persistent flag";
    // First frame: the smoothers jump to the placed points.
    const float* eye = state.eyeSmoother.current;
    EXPECT_NEAR(eye[0], 1000, 1e-2f);
    EXPECT_NEAR(eye[1], 2000 + 400 * std::cos(0.3f), 1e-2f) << "behind the target";
    EXPECT_NEAR(eye[2], -200 - 400 * std::sin(0.3f), 1e-2f) << "above it";
    EXPECT_NEAR(state.aimSmoother.current[1], 2000 - 400 * std::cos(0.3f), 1e-2f)
        << "mirrored ahead";
    EXPECT_EQ(state.targetSmoother.current[2], -200);
    EXPECT_NEAR(state.fov, GmCamGetDefaultFov() + (1.2f - GmCamGetDefaultFov()), 1e-6f)
        << "rate 10 x 0.1";
    // The reset left this timer at 0, so one step leaves exactly the frame time.
    EXPECT_EQ(state.resetTimer, 0.1f);
}

TEST_F(GmCamRig, TensionSixReturnsGraduallyAndOthersAreTakenAtOnce) {
    GmCamState& state = GmCamGetState();
    state.flags = GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    const float target[3] = {0, 0, -100}, facing[2] = {1, 0};
    // The first step uses a tension other than 6 to set a known start of 3 for the gradual return.
    GmCamRigUpdate(state, 0.1f, 3, target, facing, 1);
    EXPECT_EQ(state.tension, 3);
    GmCamRigUpdate(state, 0.1f, 6, target, facing, 1);
    // A tenth of the remaining gap: 3 + 0.1 * (6 - 3).
    EXPECT_NEAR(state.tension, 3.3f, 1e-5f);
    GmCamRigUpdate(state, 0.1f, 0.7f, target, facing, 1);
    EXPECT_EQ(state.tension, 0.7f);
}

TEST_F(GmCamRig, LimitsOfTheRigStep) {
    struct Case {
        const char* what;
        float targetZ, pitch, wantedDistance, minDistance;
        float expectDistance, expectBaseZ;
    } cases[] = {
        {"a low target is raised to -20", -5, 0.3f, 400, 25, 400, -20},
        {"looking up keeps the eye within 60 below", -300, -0.5f, 400, 25, 60 / std::sin(0.5f),
         -300},
        {"but not inside the minimum", -300, -0.5f, 400, 200, 200, -300},
        {"the wanted distance is clamped", -300, 0.3f, 5000, 25, 900, -300},
    };
    for (const Case& c : cases) {
        // Every row needs fresh smoothers; otherwise the points would ease from the previous row's
        // instead of jumping.
        Clean();
        GmCamState& state = GmCamGetState();
        state.flags = GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
        state.pitch = state.wantedPitch = c.pitch;
        state.distance = state.wantedDistance = c.wantedDistance;
        state.minDistance = c.minDistance;
        const float target[3] = {0, 0, c.targetZ}, facing[2] = {1, 0};
        // A full second at tension 6 completes the blends, so the distance compared below is the
        // final one. For the upward pitch of -0.5 that is 60 / 0.479, about 125, until the minimum
        // of 200 overrides it.
        GmCamRigUpdate(state, 1, 6, target, facing, 1);
        EXPECT_NEAR(state.distance, c.expectDistance, 0.05f) << c.what;
        EXPECT_NEAR(state.targetSmoother.current[2], c.expectBaseZ, 1e-3f) << c.what;
    }
}

TEST_F(GmCamRig, WaterAndGroundKeepTheEyeUp) {
    GmCamState& state = GmCamGetState();
    // Looking up from below the water level lifts the whole rig to -20.
    state.flags = GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    // The upward look puts the eye 200 * sin(0.2) = 39.7 below the target, at 9.7. The 60 depth
    // limit would allow a distance of about 302, so it does not shorten the 200.
    state.pitch = state.wantedPitch = -0.2f;
    state.distance = state.wantedDistance = 200;
    const float target[3] = {0, 0, -30}, facing[2] = {1, 0};
    GmCamRigUpdate(state, 1, 6, target, facing, 1);
    EXPECT_NEAR(state.eyeSmoother.current[2], -20, 1e-3f);
    // The target takes the same shift of -29.7 as the eye and ends at -59.7.
    EXPECT_NEAR(state.targetSmoother.current[2], -30 - (-30 + 200 * std::sin(0.2f) + 20), 1e-3f);
    // Keeping high over a flat map at -50: at least 100 above the ground.
    LoadMap(mapgen::TerrainKind::Flat, -50);
    // Clean assigns a new state in place, so the reference stays valid but the flags, pitch and
    // distance have to be set again after it.
    Clean();
    state.flags = GM_CAM_NO_SIGHT_TEST | GM_CAM_KEEP_HIGH;
    state.pitch = state.wantedPitch = 0.05f;
    state.distance = state.wantedDistance = 200;
    const float ground[3] = {500, 500, -60};
    // The pitch alone would place eye and aim near -70. The flat ground at -50 less the clearance
    // of 100 gives -150, so both are lifted there.
    GmCamRigUpdate(state, 1, 6, ground, facing, 1);
    EXPECT_NEAR(state.eyeSmoother.current[2], -150, 0.5f);
    EXPECT_NEAR(state.aimSmoother.current[2], -150, 0.5f);
}

TEST_F(GmCamRig, AdjustersKeepYawPitchAndDistanceInRange) {
    GmCamState& state = GmCamGetState();
    state.flags = GM_CAM_PERSISTENT;
    // Adding 0.5 crosses pi, so the wanted yaw wraps to about -2.783 and the current one must drop
    // a turn to -3.283 to stay beside it.
    state.wantedYaw = state.yaw = 3;
    GmCamAddYaw(state, 0.5f, false);
    EXPECT_NEAR(state.wantedYaw, 3.5f - 2 * PI, 1e-5f);
    EXPECT_EQ(state.m_persistentAngle, state.wantedYaw);
    EXPECT_LE(std::fabs(state.yaw - state.wantedYaw), PI) << "current unwrapped toward the wanted";
    GmCamAddYaw(state, 0.1f, true);
    EXPECT_EQ(state.yaw, state.wantedYaw);
    // Starts in the curve style to show that a pitch change leaves it.
    state.pitchStyle = 0;
    GmCamAddPitch(state, 5, false);
    EXPECT_EQ(state.pitchStyle, 1);
    EXPECT_EQ(state.wantedPitch, GM_CAM_PITCH_LIMIT);
    GmCamAddDistance(state, -1000, true);
    EXPECT_EQ(state.wantedDistance, 25);
    EXPECT_EQ(state.distance, 25);
    EXPECT_EQ(state.persistentDistance, 25);
    // Dropping the flag must leave the remembered distance at 25 while the wanted one goes to the
    // maximum.
    state.flags = 0;
    GmCamAddDistance(state, 5000, false);
    EXPECT_EQ(state.wantedDistance, 900);
    EXPECT_EQ(state.persistentDistance, 25) << "without the persistent flag";
}

TEST_F(GmCamRig, DragRotatesByTheScaleAndZoomsSlowerNearTheTarget) {
    GmCamState& state = GmCamGetState();
    // A set yaw is needed before the drag, because a delta added to an unset one would not show.
    state.wantedYaw = state.yaw = 0;
    GmCamSetRotationScale(2);
    const float rotate[2] = {10, -5};
    GmCamSharedDrag(state, 4 | 2, rotate); // rotation wins: no zoom
    EXPECT_NEAR(state.wantedYaw, 2 * -10 * GM_CAM_DRAG_ANGLE, 1e-6f);
    EXPECT_NEAR(state.wantedPitch, 0.224f + 2 * 5 * GM_CAM_DRAG_ANGLE, 1e-6f);
    EXPECT_EQ(state.yaw, state.wantedYaw) << "drag rotation snaps";
    // A timer that is still unset proves the zoom branch did not run.
    EXPECT_EQ(state.zoomTimer, GM_CAM_UNSET);
    struct Case {
        float distance, dy, expected;
    } cases[] = {
        {100, 0.1f, 100 - 75 * 0.2f}, // toward the target at 20 percent
        {400, 0.1f, 400 - 75},        // full speed from 400
        {250, 0.1f, 250 - 75 * 0.6f}, // (250 - 25) / 375
        {100, -0.1f, 175},            // away: always full speed
    };
    for (const Case& c : cases) {
        // Only the wanted distance is set for a row; the drag itself brings the current one level
        // with it. A drag of 0.1 is worth 75 at full speed.
        state.wantedDistance = c.distance;
        const float zoom[2] = {0, c.dy};
        GmCamSharedDrag(state, 2, zoom);
        EXPECT_NEAR(state.wantedDistance, c.expected, 1e-3f) << c.distance << " by " << c.dy;
        EXPECT_EQ(state.distance, state.wantedDistance);
        EXPECT_EQ(state.zoomTimer, 0);
    }
}

TEST_F(GmCamRig, TheWheelAppliesItsDistanceAtOnce) {
    GmCamState& state = GmCamGetState();
    state.flags = GM_CAM_PERSISTENT;
    state.wantedDistance = state.distance = 400;
    GmCamSharedWheel(state, 0);
    EXPECT_EQ(state.zoomTimer, GM_CAM_UNSET) << "no notches: nothing";
    GmCamSharedWheel(state, 2);
    // 400 - 2 * 93.75 = 212.5 is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(state.wantedDistance, 212.5f);
    EXPECT_EQ(state.distance, 212.5f);
    EXPECT_EQ(state.persistentDistance, 212.5f);
    EXPECT_EQ(state.zoomTimer, 0);
    // Twenty notches out would reach 2087.5, so the maximum of 900 decides.
    GmCamSharedWheel(state, -20);
    EXPECT_EQ(state.wantedDistance, 900);
}

} // namespace gmcamrig_test
