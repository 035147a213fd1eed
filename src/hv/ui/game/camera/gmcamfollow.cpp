// The following cameras of normal play (kinds 0, 4, 5, 6): the target point at the
// character's head, the view the player chose kept across controllers, a swing behind the
// character while walking, two effects framed differently, first person and the lock-on.
#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/agent/agapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamint.h"
#include "hv/ui/game/core/gmconst.h"

namespace {

// Heights here are added to z, and z falls as things rise, so a negative height lifts the target
// point.
constexpr float HIGH_MAX_DISTANCE = 550, HIGH_MIN_DISTANCE = 400;
constexpr float HIGH_HEIGHT = -180, HIGH_FORWARD = 150;
constexpr float RAISED_HEIGHT = -80;
constexpr float NORMAL_MAX_DISTANCE = 900, NORMAL_MIN_DISTANCE = 25;
constexpr float FIRST_PERSON_MAX = 2, FIRST_PERSON_MIN = 1;
// Must stay equal to NORMAL_MIN_DISTANCE. FirstPersonWheel enters first person only when the
// wanted distance is exactly this value, which works because zooming in stops at that minimum.
constexpr float FIRST_PERSON_DISTANCE = 25;
constexpr float FIRST_PERSON_EXIT = 2; // outward notches that leave first person
constexpr float FIRST_PERSON_DECAY = 0.5f;
constexpr float CROUCHED_HEAD_HEIGHT = 0.33f;
constexpr uint32_t STATUS_CROUCHED = 0x2000;
constexpr float ALIGNED_ANGLE = 0.017453292f; // 1 degree
constexpr float LOCK_ON_TENSION = 3;
constexpr float INPUT_SETTLE = 0.25f; // seconds after a drag or reset before steering again
constexpr float RECENT_INPUT = 1;     // seconds: the walking camera keeps the player's view
constexpr float DRIFT_IDLE = 60;      // seconds without clicks before the move camera drifts in
constexpr float DRIFT_DISTANCE = 275, DRIFT_SPEED = 5;
constexpr unsigned PREF_FLAG_KEEP_VIEW = 91;

// Module statics: first person outlives every controller.
bool s_firstPerson = false;
// Outward notches gathered while in first person, fractions included. GmCamFirstPersonStep drains
// it over time.
float s_firstPersonExit = 0;

// Plain flags, not counts: one removal clears an effect however often it was added. Both can be
// set at once, and the high framing then wins.
struct EffectFlags {
    bool high = false;
    bool raised = false;

    void Set(uint32_t effectId, bool on) {
        if (effectId == GM_CAM_EFFECT_HIGH)
            high = on;
        else if (effectId == GM_CAM_EFFECT_RAISED)
            raised = on;
    }
};

bool ValidAgent(uint32_t agent) {
    return agent && AvValidate(agent);
}

// Writes the point to look at into p and the facing into f; k is the share of the height used when
// no effect is on. For z -10 and height 100, k 0.92 gives -10 - 92 = -102, the raised effect gives
// -90, and the high effect gives -190 with the point 150 ahead of the character.
void TargetPoint(uint32_t agent, const EffectFlags& effects, float k, float p[3], float f[2]) {
    AvGetPosition(agent, p);
    AvGetFacing(agent, f);
    const float h = AvGetHeight(agent);
    if (effects.high) {
        p[2] += HIGH_HEIGHT;
        p[0] += HIGH_FORWARD * f[0];
        p[1] += HIGH_FORWARD * f[1];
    } else if (effects.raised) {
        p[2] += RAISED_HEIGHT;
    } else {
        p[2] -= k * h;
    }
}

void NormalLimits(GmCamState& state, const EffectFlags& effects) {
    if (effects.high)
        GmCamSetLimits(state, HIGH_MAX_DISTANCE, HIGH_MIN_DISTANCE);
    else
        GmCamSetLimits(state, NORMAL_MAX_DISTANCE, NORMAL_MIN_DISTANCE);
}

// First person overrides the effects' limits. Controllers call this before each rig update, so a
// change of mode or effect within the same update already counts.
void FrameLimits(GmCamState& state, const EffectFlags& effects) {
    if (s_firstPerson)
        GmCamSetLimits(state, FIRST_PERSON_MAX, FIRST_PERSON_MIN);
    else
        NormalLimits(state, effects);
}

bool InputSettled(const GmCamState& state) {
    return state.dragTimer >= INPUT_SETTLE && state.resetTimer >= INPUT_SETTLE;
}

bool RecentInput(const GmCamState& state) {
    // The flag is read only once the preferences are initialized. When set, it makes input count
    // as recent forever, so the walking camera never turns behind the character by itself.
    const bool keepView = PrefIsInitialized() && PrefGetFlag(PREF_FLAG_KEEP_VIEW);
    return keepView || state.dragTimer < RECENT_INPUT || state.resetTimer < RECENT_INPUT;
}

// Keyboard walking is the most recent of walking, dragging and click-to-move.
bool WalkingLatest(const GmCamState& state) {
    // A smaller timer means a more recent event. The comparisons are strict, so a tie does not
    // count as walking.
    return state.walkTimer < state.dragTimer && state.walkTimer < state.moveClickTimer;
}

// Shared base of the four cameras. Drag and wheel do nothing unless a camera overrides them, and
// deactivation puts back the third-person limits so that the first-person range of 1 to 2 does not
// stay behind in the state.
class Following : public GmCamController {
public:
    void EffectAdded(uint32_t effectId) override { m_effects.Set(effectId, true); }
    void EffectRemoved(uint32_t effectId) override { m_effects.Set(effectId, false); }
    void Deactivate(GmCamState& state) override { NormalLimits(state, m_effects); }
    void Drag(GmCamState&, uint32_t, const float[2]) override {}
    void Wheel(GmCamState&, float) override {}

protected:
    EffectFlags m_effects;
};

// The first-person wheel of kinds 0 and 5: outward notches count toward leaving it.
void FirstPersonWheel(GmCamState& state, float notches, bool report, bool enter) {
    if (s_firstPerson) {
        // Only outward notches are counted and inward ones are dropped. The distance itself is not
        // touched until GmCamFirstPersonStep leaves the mode.
        if (notches < 0)
            s_firstPersonExit += -notches;
        return;
    }
    GmCamSharedWheel(state, notches);
    if (report)
        GmCamReportHeading(state);
    // The test also runs for zero notches, so a camera already at 25 enters first person without
    // moving. With the high effect the distance stops at 400 and never gets here.
    if (enter && state.wantedDistance == FIRST_PERSON_DISTANCE)
        s_firstPerson = true;
}

class DefaultFollow : public Following {
public:
    DefaultFollow(GmCamState& state, uint32_t lookAtTarget) : m_lookAtTarget(lookAtTarget) {
        GmCamPersistentStart(state);
        // A drag or reset within the last quarter second wins: the yaw from the persistent start
        // is kept instead of being turned to the move heading.
        if (!InputSettled(state))
            return;
        float move[2];
        CharCliGetMovePoint(move);
        state.wantedYaw = std::atan2(move[1], move[0]);
        state.m_persistentAngle = state.wantedYaw;
        GmCamUnwrapYaw(state);
    }
    int Update(GmCamState& state, float seconds, uint32_t agent) override {
        if (!ValidAgent(agent))
            return 0;
        // Runs before the limits are set, because it may end first person and FrameLimits must see
        // the new mode.
        GmCamFirstPersonStep(*this, state, seconds);
        float p[3], f[2];
        const float k =
            (AvCharGetStatus(agent) & STATUS_CROUCHED) ? CROUCHED_HEAD_HEIGHT : HEAD_HEIGHT;
        TargetPoint(agent, m_effects, k, p, f);
        float tension = 6;
        // A successful lock-on replaces the tension of 6 with 3 and skips the swing, so the two
        // never fight over the yaw in one update.
        if (!GmCamLockOnTarget(state, agent, m_lookAtTarget, &tension))
            SwingBehind(state, f);
        FrameLimits(state, m_effects);
        GmCamRigUpdate(state, seconds, tension, p, f, GmCamGetDefaultFov());
        return 1;
    }
    void Drag(GmCamState& state, uint32_t flags, const float delta[2]) override {
        GmCamFollowDrag(state, flags, delta);
    }
    void Wheel(GmCamState& state, float notches) override {
        FirstPersonWheel(state, notches, true, true);
    }

private:
    void SwingBehind(GmCamState& state, const float facing[2]) {
        const bool automatic = WalkingLatest(state);
        const bool aligned = GmCamHeadingAligned(state);
        // Without walking, the latch simply follows the alignment. During walking it can only
        // switch on, so once the heading has lined up the camera keeps swinging even when later
        // turns break the alignment.
        m_latch = automatic ? (m_latch || aligned) : aligned;
        if (!automatic || !m_latch)
            return;
        // The character is steered to its facing first, but the camera follows only if it really
        // moved recently. Walking on the spot therefore leaves the yaw alone.
        CharCliMoveToPoint(facing[0], facing[1]);
        if (CharCliMovedRecently())
            GmCamSetYawFromVector(state, facing);
    }

    uint32_t m_lookAtTarget;
    // Starts set, so walking that is already under way at the first update swings the camera
    // without waiting for alignment.
    bool m_latch = true;
};

// Turns slowly behind the character unless the player's input is recent. It ignores the wheel and
// does not run the first-person step, so it neither enters nor leaves first person.
class WalkFollow : public Following {
public:
    // The latch starts from the current input state, so a view chosen just before this camera
    // began is not replaced on the first update.
    WalkFollow(GmCamState& state, uint32_t lookAtTarget)
        : m_lookAtTarget(lookAtTarget), m_latch(RecentInput(state)) {
        GmCamPersistentStart(state);
    }
    int Update(GmCamState& state, float seconds, uint32_t agent) override {
        if (!ValidAgent(agent))
            return 0;
        float p[3], f[2];
        TargetPoint(agent, m_effects, HEAD_HEIGHT, p, f);
        float tension = 0.7f;
        if (!GmCamLockOnTarget(state, agent, m_lookAtTarget, &tension)) {
            const bool keep = RecentInput(state);
            if (!keep) {
                GmCamSetYawFromVector(state, f);
            } else {
                // Only on the change from turning to keeping: the yaw is taken from the present
                // view once, which stops an unfinished turn where it is. Doing this on every
                // update would undo later drags.
                if (!m_latch)
                    GmCamYawFromView(state);
                tension = 8;
            }
            // Not reached during a lock-on, so the latch then holds its value from before.
            m_latch = keep;
        }
        FrameLimits(state, m_effects);
        GmCamRigUpdate(state, seconds, tension, p, f, GmCamGetDefaultFov());
        return 1;
    }
    void Deactivate(GmCamState& state) override {
        // Stores the yaw the view has really reached, so the next camera does not inherit a turn
        // that was still under way.
        GmCamYawFromView(state);
        NormalLimits(state, m_effects);
    }
    // Turning only, and never against the lock-on.
    void Drag(GmCamState& state, uint32_t, const float delta[2]) override {
        if (m_lookAtTarget)
            return;
        const float scale = GmCamGetRotationScale();
        // Both axes are negated: a horizontal delta of -100 adds 100 * scale * GM_CAM_DRAG_ANGLE
        // to the yaw. An axis with no movement is left alone.
        if (delta[0] != 0)
            GmCamAddYaw(state, scale * -delta[0] * GM_CAM_DRAG_ANGLE, false);
        if (delta[1] != 0)
            GmCamAddPitch(state, scale * -delta[1] * GM_CAM_DRAG_ANGLE, false);
    }

private:
    uint32_t m_lookAtTarget;
    bool m_latch;
};

class MoveFollow : public Following {
public:
    explicit MoveFollow(GmCamState& state) { GmCamPersistentStart(state); }
    int Update(GmCamState& state, float seconds, uint32_t agent) override {
        if (!ValidAgent(agent))
            return 0;
        GmCamFirstPersonStep(*this, state, seconds);
        float p[3], f[2], m[2];
        TargetPoint(agent, m_effects, HEAD_HEIGHT, p, f);
        CharCliGetMovePoint(m);
        // The yaw follows the move vector, not the facing. Free look, or a drag or reset in the
        // last quarter second, suspends this.
        if (InputSettled(state) && !(state.flags & GM_CAM_FREE_LOOK))
            GmCamSetYawFromVector(state, m);
        DriftIn(state, seconds);
        FrameLimits(state, m_effects);
        GmCamRigUpdate(state, seconds, 8, p, m, GmCamGetDefaultFov());
        return 1;
    }
    void Drag(GmCamState& state, uint32_t flags, const float delta[2]) override {
        GmCamFollowDrag(state, flags, delta);
    }
    void Wheel(GmCamState& state, float notches) override {
        // Neither reports the heading nor enters first person, but outward notches still count
        // toward leaving it.
        FirstPersonWheel(state, notches, false, false);
    }
    static void DriftIn(GmCamState& state, float seconds) {
        // Drifts only while the zoom timer is unset, so a single zoom by the player stops it. Each
        // step is the smaller of the speed and the remaining way: at 400 a frame of 0.1 s moves
        // 0.5, while at 275.2 it moves just 0.2 and lands on 275 exactly.
        if (state.selectClickTimer >= DRIFT_IDLE && state.moveClickTimer >= DRIFT_IDLE &&
            state.zoomTimer == GM_CAM_UNSET && state.wantedDistance > DRIFT_DISTANCE)
            GmCamAddDistance(
                state, std::max(-DRIFT_SPEED * seconds, DRIFT_DISTANCE - state.wantedDistance),
                false);
    }
};

// Drag and wheel stay the empty ones of the base, so the mouse cannot change this view; it follows
// the facing and shares the drift of MoveFollow.
class FacingFollow : public Following {
public:
    explicit FacingFollow(GmCamState& state) { GmCamPersistentStart(state); }
    int Update(GmCamState& state, float seconds, uint32_t agent) override {
        if (!ValidAgent(agent))
            return 0;
        float p[3], f[2];
        TargetPoint(agent, m_effects, HEAD_HEIGHT, p, f);
        if (InputSettled(state))
            GmCamSetYawFromVector(state, f);
        MoveFollow::DriftIn(state, seconds);
        FrameLimits(state, m_effects);
        GmCamRigUpdate(state, seconds, 0.8f, p, f, GmCamGetDefaultFov());
        return 1;
    }
    void Deactivate(GmCamState& state) override {
        GmCamYawFromView(state);
        NormalLimits(state, m_effects);
    }
};

} // namespace

// The caller owns the returned controller. Constructing one already changes the state, since each
// constructor runs the persistent start.
GmCamController* GmCamCreateFollow(GmCamState& state, uint32_t kind, uint32_t lookAtTarget) {
    switch (kind) {
    case GM_CAM_KIND_WALK:
        return new WalkFollow(state, lookAtTarget);
    case GM_CAM_KIND_MOVE:
        return new MoveFollow(state);
    case GM_CAM_KIND_FACING:
        return new FacingFollow(state);
    default:
        ASSERT(kind == GM_CAM_KIND_FOLLOW);
        return new DefaultFollow(state, lookAtTarget);
    }
}

void GmCamFirstPersonStep(GmCamController& controller, GmCamState& state, float seconds) {
    if (!s_firstPerson)
        return;
    // Strictly more than 2, so exactly two notches stay in first person.
    if (s_firstPersonExit > FIRST_PERSON_EXIT) {
        // The flag must be cleared before the Wheel call, or the notch would be added to the exit
        // count instead of zooming.
        s_firstPerson = false;
        s_firstPersonExit = 0;
        // The limits are still 1 to 2 at this point, so the notch cannot land on 25 and switch
        // first person straight back on. The caller's FrameLimits then restores the third-person
        // range.
        controller.Wheel(state, -1);
        return;
    }
    if (s_firstPersonExit > 0)
        s_firstPersonExit = std::max(0.0f, s_firstPersonExit - seconds * FIRST_PERSON_DECAY);
}

bool GmCamIsFirstPerson() {
    return s_firstPerson;
}

void GmCamSetFirstPerson(bool on, float exitAccumulator) {
    s_firstPerson = on;
    s_firstPersonExit = exitAccumulator;
}

float GmCamGetFirstPersonExit() {
    return s_firstPersonExit;
}

bool GmCamHeadingAligned(const GmCamState& state) {
    float move[2];
    CharCliGetMovePoint(move);
    // Wrapping makes a yaw of -pi and a heading of pi count as equal, where the plain difference
    // would be a full turn.
    const float difference = GmCamWrapAngle(state.wantedYaw - std::atan2(move[1], move[0]));
    return std::fabs(difference) <= ALIGNED_ANGLE;
}

// Returns true when the yaw was turned to the target, telling the caller not to steer it another
// way. On false the tension is untouched. The agent must already be valid, as only the target's
// position is checked.
bool GmCamLockOnTarget(GmCamState& state, uint32_t agent, uint32_t target, float* tension) {
    ASSERTMSG(tension != nullptr, "tension != NULL");
    if (!agent || !target)
        return false;
    float from[3], to[3];
    AvGetPosition(agent, from);
    // A target that lost its view has no position to turn to: the camera ends the lock-on.
    if (!AvGetPosition(target, to)) {
        GmCamEndLockOn();
        return false;
    }
    const float toward[2] = {to[0] - from[0], to[1] - from[1]};
    GmCamSetYawFromVector(state, toward);
    *tension = LOCK_ON_TENSION;
    return true;
}

uint32_t GmCamTeamToken(uint32_t agent) {
    return agent && AgentValidate(agent) ? AgentGetTeamToken(agent) : 0;
}

// Averages the positions of agents whose horizontal distance from the centre lies between r0 and
// r1, both included. Agents of the given team are left out; team 0 leaves out nobody.
void GmCamFindAgentCentre(TArray<uint32_t>& scratch, const float centre[3], float r0, float r1,
                          uint32_t team, float out[3]) {
    // The array is borrowed for reuse: it must arrive empty and is emptied again before returning.
    ASSERTMSG(!scratch.Count(), "!m_reusableAgentArray.Count()");
    const float rect[4] = {centre[0] - r1, centre[1] - r1, centre[0] + r1, centre[1] + r1};
    AvFindAgentsNear(rect, 0x88, &scratch);
    float sum[3] = {0, 0, 0};
    unsigned count = 0;
    for (uint32_t id : scratch) {
        if (team && GmCamTeamToken(id) == team)
            continue;
        float p[3];
        AvGetPosition(id, p);
        const float dx = p[0] - centre[0], dy = p[1] - centre[1];
        // The square searched reaches past r1 at its corners, so the real distance is tested here,
        // squared to avoid a root.
        const float d2 = dx * dx + dy * dy;
        if (d2 < r0 * r0 || d2 > r1 * r1)
            continue;
        for (int i = 0; i < 3; ++i)
            sum[i] += p[i];
        ++count;
    }
    scratch.SetCount(0);
    // With nobody counted the result is the centre itself, which also avoids dividing by zero.
    for (int i = 0; i < 3; ++i)
        out[i] = count ? sum[i] / float(count) : centre[i];
}
