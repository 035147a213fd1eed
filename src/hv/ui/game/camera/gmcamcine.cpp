// The cameras of particular situations: the running cinematic's camera (kind 1), the slow
// orbit (2), the observer (7), the overview of a group (8) and the special framing of the
// character with one other agent (9).
#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/agent/agapi.h"
#include "engine/map/mapapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamint.h"
#include "hv/ui/game/core/gmconst.h"

namespace {

// Flags the cinematic source writes back next to the view. Update clears them before each call, so
// a source that leaves them alone means a hard cut and a cinematic that goes on.
constexpr uint32_t CINE_ENDED = 0x1;
constexpr uint32_t CINE_SMOOTH = 0x2;
constexpr float CINE_POSITION_LIMIT = 1e7f;
constexpr float CINE_FOV_MIN = 0.001f; // smaller is no view at all
constexpr float ORBIT_SPEED = 0.04f;   // rad per second
constexpr float ORBIT_RISE = 100;      // framing height change per second
constexpr float MARKER_LIFT = 100;
constexpr float RESTORED_MAX = 900, RESTORED_MIN = 25;
constexpr float EIGHTH_TURN = 0.7853982f;
constexpr float OVERVIEW_GROUP = 168;                  // agents framed with the watched one
constexpr float OTHERS_NEAR = 1000, OTHERS_FAR = 2000; // the other group looked toward
constexpr float LOOK_OFFSET = 600;
constexpr float OVERVIEW_NEAR = 500, OVERVIEW_FAR = 2250;
constexpr float SPECIAL_MAX = 800, SPECIAL_MIN = 600;
constexpr float SPECIAL_ANGLE = -0.20071286f; // -11.5 degrees
constexpr uint32_t MASK_PARTNER = 0x80, MASK_FALLBACK = 8;
constexpr uint32_t PARTNER_TOKEN = 0x6E6F6E63;

// While this is null the camera comes from CineCliGetCamera.
GmCamCineSource s_cineSource = nullptr;

bool CamCineValidAgent(uint32_t agent) {
    return agent && AvValidate(agent);
}

float ViewYaw(const GmCamState& state) {
    float v[2];
    for (int i = 0; i < 2; ++i) {
        v[i] = state.targetSmoother.current[i] - state.eyeSmoother.current[i];
        // Two equal infinities subtract to NaN, which atan2 would hand on into the wanted yaw; the
        // replacement keeps the result a number.
        if (std::isnan(v[i]))
            v[i] = -GM_CAM_UNSET;
    }
    return std::atan2(v[1], v[0]);
}

// The pitch curve, limits and flags the high cameras set when they take over.
struct HighView {
    // Both users fill this by position, so the order of the fields matters: maximum before
    // minimum, then the near and far pitch in radians.
    float maxDistance, minDistance, nearPitch, farPitch, nearDistance, farDistance, wantedDistance;
};

// Limits and flags are set in every case. The pitch curve, yaw and distance are replaced only when
// the persistent view is being left; otherwise they stay as the previous camera had them.
void StartHigh(GmCamState& state, const HighView& view) {
    GmCamSetLimits(state, view.maxDistance, view.minDistance);
    state.flags |= GM_CAM_NO_SIGHT_TEST | GM_CAM_KEEP_HIGH;
    if (!(state.flags & GM_CAM_PERSISTENT))
        return;
    state.nearPitch = view.nearPitch;
    state.farPitch = view.farPitch;
    state.pitchStyle = 0;
    state.nearDistance = view.nearDistance;
    state.farDistance = view.farDistance;
    state.flags &= ~GM_CAM_PERSISTENT;
    state.wantedHeightOffset = 0;
    // Starting from the yaw on screen keeps the view from swinging at the takeover.
    state.wantedYaw = ViewYaw(state);
    state.wantedDistance = view.wantedDistance;
    GmCamUnwrapYaw(state);
}

// Undoes only the flags and limits. The pitch curve, the wanted distance and the cleared
// GM_CAM_PERSISTENT stay as they are for the next controller.
void EndHigh(GmCamState& state) {
    state.flags &= ~(GM_CAM_NO_SIGHT_TEST | GM_CAM_KEEP_HIGH);
    GmCamSetLimits(state, RESTORED_MAX, RESTORED_MIN);
}

// Writes the smoothers directly instead of going through GmCamRigUpdate, and ignores drag and
// wheel. It has no members, so all that lasts between frames is in GmCamState.
class Cinematic : public GmCamController {
public:
    int Update(GmCamState& state, float seconds, uint32_t) override {
        float eye[3], target[3], fov = 0;
        uint32_t flags = 0;
        if (s_cineSource)
            s_cineSource(seconds, eye, target, &fov, &flags);
        else
            CineCliGetCamera(seconds, eye, target, &fov, &flags);
        // Script data: a missing field of view keeps the one in use.
        if (!(fov >= CINE_FOV_MIN && fov < GM_CAM_PI)) {
            // The test is written as a negated range so that NaN, which fails every comparison,
            // lands here too. The initial 0 does the same for a source that sets no field of view.
            GmCamLogOnce("Cinematic camera without a field of view: the previous one is kept.");
            fov = state.fov;
        }
        // The eye mirrored through the target on the ground plane, at the height of the eye. Eye
        // (0, 0, 50) and target (100, 0, 20) give aim (200, 0, 50): same heading, level, twice as
        // far.
        const float aim[3] = {2 * target[0] - eye[0], 2 * target[1] - eye[1], eye[2]};
        // Script data: a camera off every number would stay there; this frame is not placed.
        if (!WithinReach(eye) || !WithinReach(target) || !WithinReach(aim)) {
            // The aim needs its own test because it can pass the limit when its sources do not:
            // eye x -9e6 and target x 9e6 give 2.7e7.
            GmCamLogOnce("Cinematic camera without a usable position: the previous view is kept.");
        } else {
            Place(state, seconds, flags, eye, aim, target, fov);
        }
        // Replaces this controller: nothing of it is touched afterwards.
        if (flags & CINE_ENDED)
            GmCamSetMode(GM_CAM_REQUEST_CINEMATIC, 0);
        return 1;
    }
    void EffectAdded(uint32_t) override {}
    void Deactivate(GmCamState&) override {}
    void Drag(GmCamState&, uint32_t, const float[2]) override {}
    void Wheel(GmCamState&, float) override {}
    void EffectRemoved(uint32_t) override {}

private:
    // Far beyond any map, yet small enough that smoothing between two such points stays finite.
    static bool WithinReach(const float point[3]) {
        // The negated comparison also rejects NaN and infinity.
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(point[i]) <= CINE_POSITION_LIMIT))
                return false;
        return true;
    }
    // Both the current and the last input are written, so that later smoothing starts from the new
    // point and not from the shot before.
    static void Cut(GmCamSmoother& smoother, const float point[3]) {
        for (int i = 0; i < 3; ++i)
            smoother.current[i] = smoother.lastInput[i] = point[i];
    }
    static void Place(GmCamState& state, float seconds, uint32_t flags, const float eye[3],
                      const float aim[3], const float target[3], float fov) {
        // Without the smooth flag all three points and both field of view values jump together;
        // leaving wantedFov behind would let the view drift back to the old zoom.
        if (!(flags & CINE_SMOOTH)) {
            Cut(state.eyeSmoother, eye);
            Cut(state.aimSmoother, aim);
            Cut(state.targetSmoother, target);
            state.fov = state.wantedFov = fov;
            return;
        }
        GmCamSmoothOrbit(state.eyeSmoother, seconds, eye, target);
        GmCamSmoothOrbit(state.aimSmoother, seconds, aim, target);
        GmCamSmoothPoint(state.targetSmoother, seconds, GM_CAM_UNSET, 10, target, true);
        GmCamSmoothFov(state, seconds, fov);
    }
};

class Orbit : public GmCamController {
public:
    // Takes over from whatever view is on screen: the wanted yaw is the present one, while
    // distance and pitch curve are replaced. The agent must have a view already, because its
    // facing is read here and validity is checked only in Update.
    Orbit(GmCamState& state, uint32_t agent) {
        const float a1 = ViewYaw(state);
        float facing[2];
        AvGetFacing(agent, facing);
        const float a2 = std::atan2(facing[1], facing[0]);
        // The sign of the shorter turn from the view's yaw to the agent's facing. Yaw 3 and facing
        // -3 differ by 6, more than pi, so both comparisons are false, hence equal, and the
        // direction is +1: across the seam the way is only 0.28 rad.
        m_direction = ((a1 < a2) == (std::fabs(a2 - a1) < GM_CAM_PI)) ? 1.0f : -1.0f;
        state.minDistance = 150;
        state.flags &= ~GM_CAM_PERSISTENT;
        state.nearPitch = 0.2617994f;
        state.farPitch = 0.7853982f;
        state.pitchStyle = 0;
        state.nearDistance = 150;
        state.farDistance = 700;
        state.wantedHeightOffset = 0;
        state.wantedYaw = a1;
        state.wantedDistance = 700;
        GmCamUnwrapYaw(state);
    }
    // Returns 0 once the agent is no longer valid, before anything in the state is changed.
    int Update(GmCamState& state, float seconds, uint32_t agent) override {
        if (!CamCineValidAgent(agent))
            return 0;
        float p[3], f[2];
        AvGetPosition(agent, p);
        AvGetFacing(agent, f);
        // At 0.04 rad per second a full circle takes about 157 seconds.
        if (m_autoOrbit != 0)
            GmCamAddYaw(state, m_direction * seconds * ORBIT_SPEED, false);
        AvCharStat health = {};
        AvCharGetHealth(agent, &health);
        // Offsets are negative upward: a living agent is framed at its head, a dead one at its
        // position.
        const float wanted =
            (health.status & CHAR_STATUS_DEAD) ? 0.0f : -HEAD_HEIGHT * AvGetHeight(agent);
        const float step = ORBIT_RISE * seconds;
        // Moves at most 100 units per second, so 5 in a frame of 0.05 s, and a death lowers the
        // view gradually. The clamp needs seconds to be zero or more, else its bounds would be
        // reversed.
        m_heightOffset += std::clamp(wanted - m_heightOffset, -step, step);
        state.wantedHeightOffset = m_heightOffset;
        GmCamRigUpdate(state, seconds, 0.2f, p, f, GmCamGetDefaultFov());
        return 1;
    }
    void EffectAdded(uint32_t) override {}
    // Puts back the one limit the constructor wrote; the maximum was never touched.
    void Deactivate(GmCamState& state) override { state.minDistance = RESTORED_MIN; }
    void Drag(GmCamState& state, uint32_t flags, const float delta[2]) override {
        TakeOver(state);
        GmCamSharedDrag(state, flags, delta);
    }
    void Wheel(GmCamState& state, float notches) override {
        TakeOver(state);
        GmCamSharedWheel(state, notches);
    }
    void EffectRemoved(uint32_t) override {}

private:
    // The player's first input ends the automatic orbit for good.
    void TakeOver(GmCamState& state) {
        m_autoOrbit = 0;
        // Only style 0, set by the constructor, is replaced; another style stays.
        if (state.pitchStyle == 0)
            state.pitchStyle = 1;
    }

    float m_direction;
    float m_autoOrbit = 1;
    float m_heightOffset = 0;
};

// The point a high camera starts from: the agent, else the marker on the ground; false: the
// marker is unknown to the character client.
bool StartPoint(uint32_t agent, uint32_t marker, float p[3]) {
    // The marker counts only when there is no agent.
    if (agent) {
        AvGetPosition(agent, p);
    } else {
        CharCliMarker record = {};
        // Markers are server data: an unknown one gets no camera rather than a failure.
        if (!CharCliMarkerGet(marker, &record)) {
            GmCamLogOnce("Camera marker unknown to the character client: no camera.");
            return false;
        }
        p[0] = record.x;
        p[1] = record.y;
        // A marker has a plane but no height, so the altitude comes from the map.
        p[2] = MapGetAltitude({record.x, record.y, record.plane, 0}, 0);
    }
    p[2] -= MARKER_LIFT;
    return true;
}

// The smoother of a high camera, kept on the rig's current target when that is set.
void StartSmoother(const GmCamState& state, const float p[3], GmCamSmoother& smoother) {
    for (int i = 0; i < 3; ++i) {
        // The last input is the new point while the current one may still be the old target, so
        // the view glides over instead of jumping. The first coordinate decides for all three, so
        // that the two points are never mixed.
        smoother.lastInput[i] = p[i];
        smoother.current[i] = state.targetSmoother.current[0] != GM_CAM_UNSET
                                  ? state.targetSmoother.current[i]
                                  : p[i];
    }
}

// Where the watched agent stands now; an agent that lost its view leaves the last point.
void WatchedPoint(uint32_t agent, const GmCamSmoother& smoother, float q[3], float lift) {
    if (agent && AvGetPosition(agent, q)) {
        q[2] -= lift;
        return;
    }
    // No lift here: StartSmoother stored a point that was already raised, and subtracting again
    // would raise it twice.
    for (int i = 0; i < 3; ++i)
        q[i] = smoother.lastInput[i];
}

// Common part of the observer and the overview: input goes to the shared handlers, and Deactivate
// undoes what StartHigh set in the derived constructor.
class HighCamera : public GmCamController {
public:
    void EffectAdded(uint32_t) override {}
    void Deactivate(GmCamState& state) override { EndHigh(state); }
    void Drag(GmCamState& state, uint32_t flags, const float delta[2]) override {
        GmCamSharedDrag(state, flags, delta);
    }
    void Wheel(GmCamState& state, float notches) override { GmCamSharedWheel(state, notches); }
    void EffectRemoved(uint32_t) override {}

protected:
    HighCamera(uint32_t agent) : m_agent(agent) {}

    // The agent given at creation, 0 for a camera on a marker. Update asserts that it never
    // changes; another agent needs a new controller.
    uint32_t m_agent;
    GmCamSmoother m_smoother = {};
};

class Observer : public HighCamera {
public:
    Observer(GmCamState& state, uint32_t agent, const float start[3]) : HighCamera(agent) {
        StartHigh(state, {1400, 150, 0.2617994f, 0.6283185f, 150, 1400, 700});
        StartSmoother(state, start, m_smoother);
    }
    int Update(GmCamState& state, float seconds, uint32_t agent) override {
        ASSERTMSG(agent == m_agent, "agent == m_agent");
        float q[3];
        WatchedPoint(agent, m_smoother, q, MARKER_LIFT);
        GmCamSmoothPoint(m_smoother, seconds, GM_CAM_UNSET, 2.5f, q, false);
        // A constant facing, so the agent's own turning does not reach the rig.
        const float facing[2] = {0, 1};
        GmCamRigUpdate(state, seconds, 6, m_smoother.current, facing, GmCamGetDefaultFov());
        return 1;
    }
};

class Overview : public HighCamera {
public:
    Overview(GmCamState& state, uint32_t agent, const float start[3]) : HighCamera(agent) {
        StartHigh(state, {OVERVIEW_FAR, OVERVIEW_NEAR, 0.3926991f, 0.7853982f, OVERVIEW_NEAR,
                          OVERVIEW_FAR, OVERVIEW_NEAR});
        StartSmoother(state, start, m_smoother);
    }
    ~Overview() override { m_reusableAgentArray.Clear(); }
    int Update(GmCamState& state, float seconds, uint32_t agent) override;

private:
    void Turn(GmCamState& state, float seconds, float input, float yawW, float dW);

    // Both factors grow or shrink by 1 per second between 0 and 2, so automatic motion builds up
    // and fades out instead of switching.
    float m_turnFactor = 1;
    float m_moveFactor = 1;
    TArray<uint32_t> m_reusableAgentArray;
};

float DistanceSq2d(const float a[3], const float b[3]) {
    const float x = a[0] - b[0], y = a[1] - b[1];
    return x * x + y * y;
}

// Finds the centre of the watched group, then another group to look toward, derives wanted yaw and
// distance from them, and lets Turn approach these before the smoothed centre goes to the rig.
int Overview::Update(GmCamState& state, float seconds, uint32_t agent) {
    ASSERTMSG(agent == m_agent, "agent == m_agent");
    // Taken before the rig moves the eye, so the wanted yaw refers to the view now on screen.
    const float e0[2] = {state.eyeSmoother.current[0], state.eyeSmoother.current[1]};
    float r[3];
    WatchedPoint(agent, m_smoother, r, 0);
    float c[3];
    GmCamFindAgentCentre(m_reusableAgentArray, r, 0, OVERVIEW_GROUP, 0, c);
    // A centre equal to the last input in all three coordinates is the fallback of WatchedPoint
    // come back unchanged, already lifted. Any other centre is still at ground height, since
    // WatchedPoint was called with a lift of 0, and is raised here.
    if (c[0] != m_smoother.lastInput[0] || c[1] != m_smoother.lastInput[1] ||
        c[2] != m_smoother.lastInput[2])
        c[2] -= MARKER_LIFT;
    float o[3];
    GmCamFindAgentCentre(m_reusableAgentArray, c, OTHERS_NEAR, OTHERS_FAR, GmCamTeamToken(agent),
                         o);
    // Stays zero when the other centre is within 1000 units; the camera then turns toward the
    // group itself.
    float look[2] = {0, 0};
    if (DistanceSq2d(c, o) > OTHERS_NEAR * OTHERS_NEAR) {
        // The look toward the other group moves in eighths of a turn.
        const float a =
            float(MathRoundToInt(std::atan2(o[1] - c[1], o[0] - c[0]) / EIGHTH_TURN)) * EIGHTH_TURN;
        // A bearing of 1.0 rad is 1.27 eighths, rounds to 1 and gives 0.785 rad, so the offset is
        // about (424, 424). Small movements of the other group therefore leave the look unchanged.
        look[0] = LOOK_OFFSET * std::cos(a);
        look[1] = LOOK_OFFSET * std::sin(a);
    }
    const float yawW = std::atan2(c[1] + look[1] - e0[1], c[0] + look[0] - e0[0]);
    const float toCurrent[3] = {c[0] - m_smoother.current[0], c[1] - m_smoother.current[1],
                                c[2] - m_smoother.current[2]};
    // When the smoothed point is 2000 units or more behind, the camera pulls out to the far
    // distance until it has caught up.
    const float dW =
        std::sqrt(MathVec3LengthSq(toCurrent)) < OTHERS_FAR ? OVERVIEW_NEAR : OVERVIEW_FAR;
    // No automatic framing for 2 seconds after a drag, full again after 7.
    const float input = state.dragTimer >= 7 ? 1.0f : std::max(0.0f, (state.dragTimer - 2) * 0.2f);
    // A dragTimer of 4.5 gives an input of 0.5. This call comes before the zoom below, which uses
    // the distance it has just changed.
    Turn(state, seconds, input, yawW, dW);
    if (DistanceSq2d(c, m_smoother.current) +
            (c[2] - m_smoother.current[2]) * (c[2] - m_smoother.current[2]) >
        OVERVIEW_GROUP * OVERVIEW_GROUP)
        m_moveFactor = std::min(2.0f, m_moveFactor + seconds);
    else
        m_moveFactor = std::max(0.0f, m_moveFactor - seconds);
    // The value passed grows with the square of the distance: 300 at 500 units, 1200 at 1000, and
    // 1800 from about 1225 on, where the cap of 6 is reached.
    const float zoom = state.wantedDistance / OVERVIEW_NEAR;
    GmCamSmoothPoint(m_smoother, seconds, std::min(6.0f, zoom * zoom) * 300, m_moveFactor * 0.8f, c,
                     false);
    const float facing[2] = {0, 1};
    GmCamRigUpdate(state, seconds, 6, m_smoother.current, facing, GmCamGetDefaultFov());
    return 1;
}

// Closes a share of the remaining difference in yaw, pitch and distance each frame. With input 0
// the share is 0 and the player's view stands, though the distance is still held within the
// limits.
void Overview::Turn(GmCamState& state, float seconds, float input, float yawW, float dW) {
    const float pitchW = GmCamPitchFromDistance(state, dW);
    // Brought to the shorter way round: yaw 3 wanted from -3 gives 6, corrected to -0.28. One
    // correction is enough while the difference is at most three half turns.
    float dyaw = yawW - state.wantedYaw;
    if (dyaw > GM_CAM_PI)
        dyaw -= GM_CAM_TWO_PI;
    else if (dyaw < -GM_CAM_PI)
        dyaw += GM_CAM_TWO_PI;
    // The bound is pi / 16, or 11.25 degrees. Within it the factor runs down to 0, so the camera
    // comes to rest instead of chasing small changes.
    if (std::fabs(dyaw) > 0.19634955f)
        m_turnFactor = std::min(2.0f, m_turnFactor + seconds);
    else
        m_turnFactor = std::max(0.0f, m_turnFactor - seconds);
    // A frame of 0.02 s with factor 2 and full input turns 4 percent of the way. The cap of 1
    // keeps a long frame from overshooting.
    GmCamAddYaw(state, std::min(1.0f, seconds * m_turnFactor * input) * dyaw, false);
    state.pitchStyle = 1;
    const float m = std::min(1.0f, seconds * input);
    state.wantedPitch = std::clamp(state.wantedPitch + m * (pitchW - state.wantedPitch),
                                   -GM_CAM_PITCH_LIMIT, GM_CAM_PITCH_LIMIT);
    float distance = state.wantedDistance + m * (dW - state.wantedDistance);
    if (distance > state.maxDistance)
        distance = state.maxDistance;
    else if (distance < state.minDistance)
        distance = state.minDistance;
    state.wantedDistance = distance;
    // StartHigh leaves this flag cleared, so the branch matters only if it has been set again
    // since.
    if (state.flags & GM_CAM_PERSISTENT)
        state.persistentDistance = distance;
}

class Special : public GmCamController {
public:
    // The limits are written after the persistent start, so they have the last word.
    explicit Special(GmCamState& state) {
        GmCamPersistentStart(state);
        GmCamSetLimits(state, RESTORED_MAX, RESTORED_MIN);
    }
    int Update(GmCamState& state, float seconds, uint32_t agent) override;
    void EffectAdded(uint32_t) override {}
    void Deactivate(GmCamState&) override {}
    void Drag(GmCamState& state, uint32_t flags, const float delta[2]) override {
        if (state.pitchStyle == 0)
            state.pitchStyle = 1;
        GmCamSharedDrag(state, flags, delta);
    }
    void Wheel(GmCamState& state, float notches) override {
        if (state.pitchStyle == 0)
            state.pitchStyle = 1;
        GmCamSharedWheel(state, notches);
    }
    void EffectRemoved(uint32_t) override {}

private:
    // Set once the heading is aligned and held as long as the automatic state lasts, even if the
    // alignment is lost meanwhile.
    uint32_t m_latch = 0;
};

// The followed agent matches the masks too: it is never its own partner.
uint32_t FindPartner(uint32_t agent) {
    // The first match in search order wins, and agents with the partner token go before the
    // fallback mask. Returns 0 if neither search finds anyone else.
    TArray<uint32_t> ids;
    AvFindAgents(MASK_PARTNER, &ids);
    for (uint32_t id : ids)
        if (id != agent && GmCamTeamToken(id) == PARTNER_TOKEN)
            return id;
    // Emptied so that no id from the first search can pass for a fallback match.
    ids.SetCount(0);
    AvFindAgents(MASK_FALLBACK, &ids);
    for (uint32_t id : ids)
        if (id != agent)
            return id;
    return 0;
}

int Special::Update(GmCamState& state, float seconds, uint32_t agent) {
    if (!CamCineValidAgent(agent))
        return 0;
    float p[3], f[2];
    AvGetPosition(agent, p);
    AvGetFacing(agent, f);
    const float h = AvGetHeight(agent);
    p[2] -= HEAD_HEIGHT * h;
    const uint32_t partner = FindPartner(agent);
    // The smaller timer is the more recent event: walking must be more recent than both the last
    // drag and the last move click.
    const bool automatic =
        state.walkTimer < state.dragTimer && state.walkTimer < state.moveClickTimer;
    m_latch = ((automatic && m_latch) || GmCamHeadingAligned(state)) ? 1 : 0;
    if (!partner) {
        if (automatic && m_latch)
            CharCliMoveToPoint(f[0], f[1]);
        // Set on every frame because the partner is searched anew each time and may have gone
        // since the last one, leaving the narrow limits behind.
        GmCamSetLimits(state, RESTORED_MAX, RESTORED_MIN);
        GmCamRigUpdate(state, seconds, 6, p, f, GmCamGetDefaultFov());
        return 1;
    }
    GmCamSetLimits(state, SPECIAL_MAX, SPECIAL_MIN);
    float q[3];
    AvGetPosition(partner, q);
    q[2] -= HEAD_HEIGHT * h;
    const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    // The rig is aimed at the midpoint between the two, so both stay framed.
    const float m[3] = {p[0] + d[0] / 2, p[1] + d[1] / 2, p[2] + d[2] / 2};
    const float cs = std::cos(SPECIAL_ANGLE), sn = std::sin(SPECIAL_ANGLE);
    // The line to the partner turned by -11.5 degrees, so that the view does not run exactly along
    // it: (1000, 0) becomes about (980, -199).
    const float k[2] = {d[0] * cs - d[1] * sn, d[1] * cs + d[0] * sn};
    // For a quarter of a second after a drag or a reset the yaw is left alone.
    if (automatic && state.dragTimer >= 0.25f && state.resetTimer >= 0.25f)
        GmCamSetYawFromVector(state, k);
    GmCamRigUpdate(state, seconds, 6, m, k, GmCamGetDefaultFov());
    return 1;
}

// The start point is found before either constructor runs, so an unknown marker returns null with
// the camera state unchanged.
GmCamController* CreateHigh(GmCamState& state, uint32_t agent, uint32_t marker, bool overview) {
    float start[3];
    if (!StartPoint(agent, marker, start))
        return nullptr;
    if (overview)
        return new Overview(state, agent, start);
    return new Observer(state, agent, start);
}

} // namespace

// The pointer is read on every Update, so a change also affects a cinematic camera already
// running; null goes back to CineCliGetCamera.
void GmCamSetCineSourceForTest(GmCamCineSource source) {
    s_cineSource = source;
}

// Needs no state: nothing changes until the first Update.
GmCamController* GmCamCreateCinematic() {
    return new Cinematic;
}

GmCamController* GmCamCreateOrbit(GmCamState& state, uint32_t agent) {
    return new Orbit(state, agent);
}

// May return null, so check before use; the caller owns the result.
GmCamController* GmCamCreateObserver(GmCamState& state, uint32_t agent, uint32_t marker) {
    return CreateHigh(state, agent, marker, false);
}

GmCamController* GmCamCreateOverview(GmCamState& state, uint32_t agent, uint32_t marker) {
    return CreateHigh(state, agent, marker, true);
}

GmCamController* GmCamCreateSpecial(GmCamState& state) {
    return new Special(state);
}
