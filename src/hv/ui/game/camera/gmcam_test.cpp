// The camera object: which controller the requests select, the controller's life, tracked
// effects with and without a controller, the shakes, the fading of the followed character,
// the view query and the start view.
#include "hv/ui/game/camera/gmcamtest.h"

#include <array>
#include <cstring>

#include "base/rtl/rtlmath.h"
#include "hv/agentview/avmanager.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/mission/cli/mscliint.h"

namespace {

using gmcamtest::CamTest;
using gmcamtest::HERO;
using gmcamtest::OTHER;
using gmcamtest::PI;

// Drives the camera through its public calls and checks the kind, the controller, the shared state
// and the returned view. The tests reach into GmCamGetState() to put the rig where they need it,
// either directly or through Distance(), then run frames or query the view. The count from
// GmCamGetSelections() shows whether a call replaced the controller. Many tables are sequences: a
// row starts from the state the row before it left behind, so their order matters.
class GmCam : public CamTest {};

// The eye at distance d from the target in the next frame, whatever the frame time.
void Distance(float d) {
    // The smoothers' last inputs are marked unset and the sight and terrain tests switched off, so
    // that neither earlier positions nor the map alter the distance under test. All three
    // distances get the same value, leaving no difference to close.
    GmCamState& state = GmCamGetState();
    for (GmCamSmoother* smoother : {&state.eyeSmoother, &state.aimSmoother, &state.targetSmoother})
        for (float& value : smoother->lastInput)
            value = GM_CAM_UNSET;
    state.flags |= GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    state.wantedDistance = state.distance = d;
    state.persistentDistance = d;
}

// The shake alone, as the sum of its absolute parts on the three axes. It compares the returned
// eye with the unshaken rig, so 0 means that no axis was moved.
float OffsetOf(const float eye[3]) {
    const float* rig = GmCamGetState().eyeSmoother.current;
    return std::fabs(eye[0] - rig[0]) + std::fabs(eye[1] - rig[1]) + std::fabs(eye[2] - rig[2]);
}

} // namespace

TEST_F(GmCam, RequestsSelectTheKindOfTheHighestActiveRequest) {
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    // Each row from the fourth on pairs a request with its next higher neighbour in the priority
    // order, so together the rows prove the whole order. The winner is listed last.
    struct Case {
        std::vector<uint32_t> requests;
        uint32_t kind;
    } cases[] = {
        {{}, GM_CAM_KIND_FOLLOW},
        {{GM_CAM_REQUEST_MOUSE, GM_CAM_REQUEST_OUTPOST}, GM_CAM_KIND_FOLLOW}, // stored only
        {{GM_CAM_REQUEST_FOLLOW_B}, GM_CAM_KIND_MOVE},
        {{GM_CAM_REQUEST_FOLLOW_B, GM_CAM_REQUEST_FOLLOW_A}, GM_CAM_KIND_WALK},
        {{GM_CAM_REQUEST_FOLLOW_A, GM_CAM_REQUEST_FOLLOW_C}, GM_CAM_KIND_FACING},
        {{GM_CAM_REQUEST_FOLLOW_C, GM_CAM_REQUEST_SPECIAL}, GM_CAM_KIND_SPECIAL},
        {{GM_CAM_REQUEST_SPECIAL, GM_CAM_REQUEST_ORBIT}, GM_CAM_KIND_ORBIT},
        {{GM_CAM_REQUEST_ORBIT, GM_CAM_REQUEST_CINEMATIC}, GM_CAM_KIND_CINEMATIC},
        {{GM_CAM_REQUEST_CINEMATIC, GM_CAM_REQUEST_OBSERVER}, GM_CAM_KIND_OBSERVER},
        {{GM_CAM_REQUEST_OBSERVER, GM_CAM_REQUEST_OVERVIEW}, GM_CAM_KIND_OVERVIEW},
        {{GM_CAM_REQUEST_OVERVIEW, GM_CAM_REQUEST_FREE}, GM_CAM_KIND_FREE},
    };
    for (const Case& c : cases) {
        // Requests persist between rows, so all are cleared first, which may pass through other
        // kinds on the way.
        for (uint32_t r = 0; r < GM_CAM_REQUESTS; ++r)
            GmCamSetMode(r, 0);
        for (uint32_t r : c.requests)
            GmCamSetMode(r, 1);
        EXPECT_EQ(GmCamGetKind(), c.kind)
            << "requests " << c.requests.size() << " last " << c.requests.back();
        // The request that lost is still stored, which is what lets it take over once the winner
        // is cleared.
        for (uint32_t r : c.requests)
            EXPECT_EQ(GmCamGetMode(r), 1u);
    }
    // Free camera over the overview, then back.
    GmCamSetMode(GM_CAM_REQUEST_FREE, 0);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_OVERVIEW);
    EXPECT_NE(GmCamGetController(), nullptr) << "the overview of the followed agent";
}

TEST_F(GmCam, OnlyAChangeOfKindOrAgentMakesANewController) {
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    // Later counts are relative to this one, because setting the agent has already selected once.
    const uint32_t made = GmCamGetSelections();
    GmCamSetMode(GM_CAM_REQUEST_MOUSE, 1);
    GmCamSetMode(GM_CAM_REQUEST_OUTPOST, 1);
    GmCamSetMode(GM_CAM_REQUEST_FOLLOW_A, 1);
    EXPECT_EQ(GmCamGetSelections(), made + 1);
    // Another nonzero value only restates an active request: the kind stays WALK and the
    // controller is kept.
    GmCamSetMode(GM_CAM_REQUEST_FOLLOW_A, 2); // still the same kind
    EXPECT_EQ(GmCamGetSelections(), made + 1);
    GmCamSetAgent(HERO);
    EXPECT_EQ(GmCamGetSelections(), made + 2) << "setting the agent always re-selects";
    GmCamOnAgentRemoved(OTHER);
    EXPECT_EQ(GmCamGetSelections(), made + 2) << "another agent's removal changes nothing";
}

TEST_F(GmCam, AnOldControllerIsDeactivatedBeforeTheNewOneStarts) {
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    GmCamSetMode(GM_CAM_REQUEST_OBSERVER, 1);
    ASSERT_EQ(GmCamGetKind(), GM_CAM_KIND_OBSERVER);
    // The observer sets both flags and a farther limit in the shared state, so these values show
    // that it was activated.
    EXPECT_EQ(GmCamGetState().flags & (GM_CAM_NO_SIGHT_TEST | GM_CAM_KEEP_HIGH), 0xCu);
    EXPECT_EQ(GmCamGetState().maxDistance, 1400);
    // Back to the following camera. The limits of 900 and 25 would be wrong if the observer's
    // undoing were skipped, since the state itself is not reset by a selection.
    GmCamSetMode(GM_CAM_REQUEST_OBSERVER, 0);
    EXPECT_EQ(GmCamGetState().flags & (GM_CAM_NO_SIGHT_TEST | GM_CAM_KEEP_HIGH), 0u)
        << "observer's deactivate";
    EXPECT_EQ(GmCamGetState().maxDistance, 900);
    EXPECT_EQ(GmCamGetState().minDistance, 25);
}

TEST_F(GmCam, TheCinematicKeepsItsControllerWhenTheFollowedAgentGoes) {
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    GmCamSetMode(GM_CAM_REQUEST_CINEMATIC, 1);
    const uint32_t made = GmCamGetSelections();
    // Only the camera is told of the removal. It forgets the agent, but the cinematic controller
    // must remain the same one, hence the unchanged count.
    GmCamOnAgentRemoved(HERO);
    EXPECT_EQ(GmCamGetSelections(), made);
    EXPECT_NE(GmCamGetController(), nullptr);
    // Now the selection finds no agent and falls back to a following controller that has nothing
    // to follow.
    GmCamSetMode(GM_CAM_REQUEST_CINEMATIC, 0);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_FOLLOW);
    EXPECT_NE(GmCamGetController(), nullptr) << "a following camera waits for a valid agent";
    GmCamState& state = GmCamGetState();
    const float before = state.eyeSmoother.current[0];
    // Marker values: they must come back unchanged, since an update that places nothing does not
    // write its outputs.
    float eye[3] = {5, 5, 5}, target[3] = {6, 6, 6}, fov = 2;
    GmCamUpdate(0.1f, eye, target, &fov);
    EXPECT_EQ(eye[0], 5) << "not placed: the outputs keep their values";
    EXPECT_EQ(fov, 2);
    EXPECT_EQ(state.eyeSmoother.current[0], before);
}

TEST_F(GmCam, TheLookAtTargetTogglesAndIgnoresTheFollowedAgent) {
    Agent(HERO, 0, 0);
    Agent(OTHER, 300, 0);
    GmCamSetAgent(HERO);
    struct Case {
        uint32_t agent, target;
    } cases[] = {
        {0, 0},                    // nothing set: nothing to clear
        {HERO, 0},                 // the followed agent is no target
        {OTHER, OTHER},            // set
        {OTHER, 0},                // the same again turns it off
        {OTHER, OTHER}, {HERO, 0}, // the followed agent's id clears it
        {OTHER, OTHER}, {0, 0},    // 0 clears it
    };
    for (const Case& c : cases) {
        GmCamSetTarget(c.agent);
        EXPECT_EQ(GmCamGetLookAtTarget(), c.target) << "after " << c.agent;
    }
}

TEST_F(GmCam, EffectsArriveBeforeAnyControllerAndAreReplayedToTheFollowingCamera) {
    Agent(HERO, 100, 200, -10, 0, 1);
    EXPECT_EQ(GmCamGetController(), nullptr);
    // With no controller yet, the effects can only go into the table.
    GmCamAddEffect({GM_CAM_EFFECT_HIGH, 0, 0x55});
    GmCamAddEffect({1234, 0, 0x56});
    // Drag and zoom without a controller must pass without harm.
    GmCamDrag(4, std::array<float, 2>{10, 0}.data());
    GmCamZoom(1);
    // Removed before any controller exists, so only key 0x55 is left to be replayed.
    GmCamRemoveEffect(0x56);
    GmCamRemoveEffect(0x999); // never added
    // The first selection with a valid agent: it makes a following controller and replays the
    // table to it.
    GmCamSetAgent(HERO);
    // 500 lies inside the effect's limits of 400 to 550, so the limits do not move the eye.
    Distance(500);
    Frames(1);
    const GmCamState& state = GmCamGetState();
    EXPECT_EQ(state.maxDistance, 550) << "the replayed effect 2504 sets its limits";
    EXPECT_EQ(state.minDistance, 400);
    // Framed 180 above the position and 150 ahead along the facing.
    EXPECT_NEAR(state.targetSmoother.current[0], 100, 1e-3f);
    EXPECT_NEAR(state.targetSmoother.current[1], 350, 1e-3f);
    EXPECT_NEAR(state.targetSmoother.current[2], -190, 1e-3f);
    // This time a controller exists, so the removal reaches it directly. The limits are checked
    // after one more frame.
    GmCamRemoveEffect(0x55);
    Frames(1);
    EXPECT_EQ(GmCamGetState().maxDistance, 900) << "removed: the normal limits";
}

TEST_F(GmCam, ModeEffectsOfTheirMissionsRequestTheSpecialCamera) {
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    struct Case {
        uint32_t mission, effect;
        bool special;
    } cases[] = {
        {686, 0x906, true},  {687, 0x917, true},  {688, 0x96A, true}, {686, 0x969, false},
        {686, 0x905, false}, {685, 0x906, false}, {688, 0x961, true},
    };
    for (const Case& c : cases) {
        MissionCliGetContext()->missionId = c.mission;
        GmCamAddEffect({c.effect, 0, 1});
        EXPECT_EQ(GmCamGetMode(GM_CAM_REQUEST_SPECIAL), c.special ? 1u : 0u)
            << c.mission << " " << c.effect;
        EXPECT_EQ(GmCamGetKind(), c.special ? GM_CAM_KIND_SPECIAL : GM_CAM_KIND_FOLLOW);
        // Removing the effect ends the special mode again, so each row starts from the following
        // camera. Key 1 can then be used anew.
        GmCamRemoveEffect(1);
        EXPECT_EQ(GmCamGetMode(GM_CAM_REQUEST_SPECIAL), 0u);
    }
    // The mission context lives outside the camera, so the id is put back by hand.
    MissionCliGetContext()->missionId = 0;
}

TEST_F(GmCam, ARandomShakeMovesEyeAndTargetTogetherUntilItsTimeRunsOut) {
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    Distance(300);
    Frames(1);
    GmCamSetShake(40, 0.25f);
    float eye[3], target[3], fov;
    float moved = 0;
    // The queries do not advance time, so all eight fall within the shake. Each one draws its own
    // random offset.
    for (int i = 0; i < 8; ++i) {
        GmCamGetView(eye, target, &fov);
        const GmCamState& state = GmCamGetState();
        for (int k = 0; k < 3; ++k) {
            const float offset = eye[k] - state.eyeSmoother.current[k];
            // Amplitude 40 times a random value shifted to -0.5 to 0.5 gives at most 20 either
            // way.
            EXPECT_LE(std::fabs(offset), 20) << "within half the amplitude";
            EXPECT_NEAR(target[k] - state.targetSmoother.current[k], offset, 1e-3f)
                << "one offset for both";
        }
        // Summed over all queries, because a single random offset could happen to be very small.
        moved += OffsetOf(eye);
    }
    EXPECT_GT(moved, 0);
    // Only updates count the time down; these frames have to use up the 0.25 s.
    Frames(3);
    GmCamGetView(eye, target, &fov);
    EXPECT_EQ(OffsetOf(eye), 0) << "time left 0: no shake";
}

TEST_F(GmCam, ASplineShakeIsContinuousAndClearsAfterItEnds) {
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    Distance(300);
    Frames(1);
    // Control points within 30 either way, a new one every 0.5 s, for two seconds.
    GmCamStartSplineShake(60, 0.5f, 2);
    float eye[3], target[3], fov;
    float last[3];
    // The curve starts at a random offset, so the first value is read here as the base for the
    // differences.
    GmCamGetView(eye, target, &fov);
    for (int k = 0; k < 3; ++k)
        last[k] = eye[k] - GmCamGetState().eyeSmoother.current[k];
    // Small steps, across several control-point advances: the offset never jumps.
    for (int i = 0; i < 60; ++i) {
        // Each frame moves the curve by 0.02 / 0.5 = 0.04 of a period. Sixty frames make 1.2 s,
        // which crosses the advances at 0.5 and 1.0 s and stays within the shake's two seconds.
        Frames(1, 0.02f);
        GmCamGetView(eye, target, &fov);
        for (int k = 0; k < 3; ++k) {
            const float offset = eye[k] - GmCamGetState().eyeSmoother.current[k];
            EXPECT_LE(std::fabs(offset), 60) << "frame " << i;
            EXPECT_LE(std::fabs(offset - last[k]), 12) << "frame " << i << " jumps";
            last[k] = offset;
        }
    }
    // Forty frames of 0.05 s add two seconds to the 1.2 already run. The extra frames matter,
    // because the spline fields are cleared only on a step after the time has reached 0.
    Frames(40, 0.05f); // past the two seconds
    GmCamGetView(eye, target, &fov);
    EXPECT_EQ(OffsetOf(eye), 0);
    // Amplitude 0 makes a random shake invisible while its time is running. Any offset seen now
    // could only come from a spline left active.
    GmCamSetShake(0, 1); // a random shake without amplitude after the spline
    GmCamGetView(eye, target, &fov);
    EXPECT_EQ(OffsetOf(eye), 0) << "the spline state was cleared";
}

TEST_F(GmCam, TheFollowedCharacterFadesBetween65And55Units) {
    Agent(HERO, 0, 0);
    Controlled(HERO);
    AvSetFocusAgent(HERO);
    GmCamSetAgent(HERO);
    struct Case {
        // The distance, the expected opacity, the expected hidden flag, and whether the agent view
        // is called in that frame. A call depends on the pair left by the row before: at 40 the
        // agent and the fade 0 are the same as at 55, so nothing is sent.
        float distance;
        uint32_t fade, hidden;
        bool call;
    } cases[] = {
        {70, 255, 0, false},
        {60, 128, 0, true}, // (60 - 55) / 10 of 255, through the approximate
                            // root
        {64, 230, 0, true},
        {55.5f, 13, 0, true},
        {55, 0, 1, true},
        {40, 0, 1, false},  // unchanged pair: no call
        {66, 255, 0, true}, // the faded agent is made opaque again
    };
    CAgentView* view = ManagerFindAgent(HERO);
    ASSERT_TRUE(view);
    constexpr uint8_t UNTOUCHED = 77; // a fade none of the rows gives
    for (const Case& c : cases) {
        // A mark that survives the frame proves that no fade was sent; otherwise the opacity
        // equals the recorded fade.
        view->SetTargetOpacity(UNTOUCHED);
        GmCamGetState().minDistance = 1;
        GmCamSetFirstPerson(false, 0);
        Distance(c.distance);
        GmCamGetState().pitch = GmCamGetState().wantedPitch = 0.224f;
        // One frame of zero seconds: the rig is placed at the new distance without any time
        // passing.
        Frames(1, 0);
        uint32_t agent = 0, fade = 0;
        GmCamGetFade(&agent, &fade);
        // The tolerance covers the fast root. Exact values would be 127.5 at 60, 229.5 at 64 and
        // 12.75 at 55.5.
        EXPECT_NEAR(float(fade), float(c.fade), 6)
            << "at " << c.distance << " (an approximate root)";
        // From 65 on no agent is recorded, even in the frame that makes the former one opaque
        // again.
        EXPECT_EQ(agent, c.distance < 65 ? HERO : 0u);
        EXPECT_EQ(m_controlled->m_hiddenByCamera, c.hidden) << "at " << c.distance;
        EXPECT_EQ(view->m_targetOpacity, c.call ? fade : UNTOUCHED) << "at " << c.distance;
    }
}

TEST_F(GmCam, Effect2504SuppressesTheFading) {
    Agent(HERO, 0, 0);
    AvSetFocusAgent(HERO);
    GmCamAddEffect({GM_CAM_EFFECT_HIGH, 0, 1});
    GmCamSetAgent(HERO);
    GmCamGetState().flags |= GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    // So near, the character would be fully faded if the effect did not stop GmCamUpdate before
    // the fading.
    GmCamSetFirstPerson(true, 0); // limits of 1 to 2: the eye on the character
    Frames(30);
    // Started with the opposite of the expected values, so that the checks cannot pass on
    // untouched variables.
    uint32_t agent = 1, fade = 0;
    GmCamGetFade(&agent, &fade);
    EXPECT_EQ(agent, 0u);
    EXPECT_EQ(fade, 255u);
    EXPECT_TRUE(GmAbsentCalls().empty());
}

TEST_F(GmCam, AVerticalViewKeepsTheLastViewWithAHeading) {
    // There is no agent or controller here: the rig is written by hand and the query reads it as
    // it stands.
    GmCamState& state = GmCamGetState();
    const float eye1[3] = {10, 20, -300}, target1[3] = {50, 20, -100};
    std::memcpy(state.eyeSmoother.current, eye1, sizeof(eye1));
    std::memcpy(state.targetSmoother.current, target1, sizeof(target1));
    float eye[3], target[3], fov, vector[3];
    GmCamGetView(eye, target, &fov);
    EXPECT_EQ(eye[0], 10);
    EXPECT_EQ(fov, GmCamGetDefaultFov());
    // Eye and target now agree in x and y, so the whole stored pair is returned and not just the
    // missing part.
    state.targetSmoother.current[0] = 10; // straight below the eye
    GmCamGetView(eye, target, &fov);
    EXPECT_EQ(eye[2], -300);
    EXPECT_EQ(target[0], 50) << "the last view with a heading";
    GmCamGetViewVector(vector, true);
    // 50 - 10 from the stored view. The rig itself would give 0.
    EXPECT_EQ(vector[0], 40);
    // The reverse view looks from the aim point, only where allowed.
    const float aim[3] = {90, 20, -300};
    std::memcpy(state.aimSmoother.current, aim, sizeof(aim));
    // Gives the rig a heading again, so the next vectors come from the rig and not from the stored
    // view: 50 - 90 = -40 from the aim point, 50 - 10 = 40 from the eye.
    state.targetSmoother.current[0] = 50;
    GmCamSetReverseView(true);
    GmCamGetViewVector(vector, true);
    EXPECT_EQ(vector[0], -40);
    GmCamGetViewVector(vector, false);
    EXPECT_EQ(vector[0], 40);
    GmCamSetMode(GM_CAM_REQUEST_FREE, 1);
    // The flag set above outlives the change of mode, so it has to be turned off before the
    // refusal can be seen.
    GmCamSetReverseView(false);
    GmCamSetReverseView(true); // refused while the free camera is requested
    GmCamGetViewVector(vector, true);
    EXPECT_EQ(vector[0], 40);
}

TEST_F(GmCam, ALockOnTargetThatLosesItsViewEndsTheLockOnOnce) {
    Agent(HERO, 0, 0);
    Agent(OTHER, 0, 500);
    GmCamSetAgent(HERO);
    GmCamSetTarget(OTHER);
    Frames(1);
    // The target lies straight along +y from the hero, a quarter turn from yaw 0.
    EXPECT_NEAR(GmCamGetState().wantedYaw, 1.5707964f, 1e-5f) << "turned toward the target";
    EXPECT_EQ(GmCamGetState().tension, 3);
    const uint32_t made = GmCamGetSelections();
    // Takes away the view without telling the camera, so the loss can only be noticed during an
    // update.
    ManagerRemoveAgent(ManagerFindAgent(OTHER));
    // Drops the messages collected so far, so that the count below covers only the frames that
    // follow.
    Logged();
    Frames(3);
    EXPECT_EQ(GmCamGetLookAtTarget(), 0u);
    // Three frames but one selection: the first frame ends the lock-on, and the others have no
    // target left to lose.
    EXPECT_EQ(GmCamGetSelections(), made + 1) << "re-selected once, without the target";
    EXPECT_EQ(Count(Logged(), "look-at target"), 1u);
    Agent(OTHER, 0, 500);
    // A second loss must end the lock-on just as the first did, although its message is held back.
    GmCamSetTarget(OTHER);
    ManagerRemoveAgent(ManagerFindAgent(OTHER));
    Frames(1);
    EXPECT_EQ(GmCamGetLookAtTarget(), 0u);
    EXPECT_EQ(Count(Logged(), "look-at target"), 0u) << "logged once";
}

TEST_F(GmCam, DragAndZoomClearTheDragTimerWithOrWithoutController) {
    // The reference stays good through the selections below, because the state belongs to the
    // camera object and not to a controller.
    GmCamState& state = GmCamGetState();
    const float delta[2] = {0, 10};
    GmCamDrag(2, delta);
    EXPECT_EQ(state.dragTimer, 0);
    state.dragTimer = 5;
    GmCamZoom(1);
    EXPECT_EQ(state.dragTimer, 0);
    // The inverted vertical input reaches the controller negated.
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    GmCamSetInvertY(true);
    const float before = state.wantedDistance;
    // The delta of 10 arrives as -10, and the opposite sign moves the wanted distance outward.
    GmCamDrag(2, delta);
    EXPECT_GT(state.wantedDistance, before) << "inverted: a drag up zooms out";
    const float rate[2] = {0, 1};
    // The rate is inverted as it is stored, so the option has to be on before this call.
    GmCamSetTurnRate(rate);
    const float pitch = state.wantedPitch;
    Frames(1);
    EXPECT_GT(state.wantedPitch, pitch) << "inverted turn rate tilts the other way";
}

TEST_F(GmCam, TheStartViewStandsBehindTheGroundAndNotOffIt) {
    const float at[2] = {100, -200};
    float eye[3], target[3];
    // Without a map there is no ground to answer, so the call fails and does not invent a height.
    EXPECT_FALSE(GmCamGetStartView(at, 0, eye, target)) << "no map";
    LoadMap(mapgen::TerrainKind::Flat, -50);
    ASSERT_TRUE(GmCamComputeStartView(at, 0, eye, target));
    // Up is negative z: -50 - 80 = -130.
    EXPECT_NEAR(target[2], -130, 0.5f) << "80 above the ground";
    EXPECT_NEAR(eye[0], 100 - 400 * std::cos(0.224f), 1e-3f);
    EXPECT_NEAR(eye[2], target[2] - 400 * std::sin(0.224f), 1e-3f);
    // Far outside the map's rectangle. The altitude query alone would still answer for a point
    // near the edge, so this checks the explicit bounds test.
    const float off[2] = {1e6f, 0};
    EXPECT_FALSE(GmCamComputePreview(off, 0, eye, target));
}

TEST_F(GmCam, SettingsKeepTheirBoundsAndTheFieldOfViewIsInRadians) {
    GmCamSetFovDegrees(90);
    EXPECT_NEAR(GmCamGetDefaultFov(), 1.5707964f, 1e-6f);
    EXPECT_NEAR(GmCamGetFovDegrees(), 90, 1e-4f);
    // Values below, just above zero, at 180 and NaN: each must leave the 90 degrees in place, not
    // be clamped.
    for (float refused : {0.0f, 1e-40f, -30.0f, 180.0f, std::nanf("")}) {
        GmCamSetFovDegrees(refused); // a view needs a field of view
        EXPECT_NEAR(GmCamGetFovDegrees(), 90, 1e-4f) << refused;
    }
    // The scale, by contrast, is raised to its lower bound and not refused.
    GmCamSetRotationScale(0);
    EXPECT_EQ(GmCamGetRotationScale(), 0.001f);
}

// 11 equals GM_CAM_REQUESTS, the first index past the table. The assertions fire before the camera
// is touched, so no fixture is needed.
TEST(GmCamDeathTest, RequestsAboveTenAndNullOutputsAreFatal) {
    float eye[3], target[3], fov;
    EXPECT_DEATH(GmCamSetMode(11, 1), "mode < arrsize");
    EXPECT_DEATH(GmCamGetMode(11), "mode < arrsize");
    EXPECT_DEATH(GmCamGetView(nullptr, target, &fov), "position");
    EXPECT_DEATH(GmCamGetView(eye, target, nullptr), "fov");
}

TEST_F(GmCam, ASplineShakeWithoutAUsablePeriodIsDroppedAndLongFramesStayBounded) {
    Agent(HERO, 0, 0);
    GmCamSetAgent(HERO);
    Distance(300);
    Frames(1);
    float eye[3], target[3], fov;
    struct Case {
        float period, seconds;
        bool shakes;
    } cases[] = {
        {0, 1, false}, // would pace the curve by a division by zero
        {-1, 1, false},     {std::nanf(""), 1, false},
        {1e-44f, 1, false}, // seconds / period overflows
        {1e-30f, 1, true},  // a tiny period: each frame advances a bounded number of times
        {0.5f, 1, true},
    };
    for (const Case& c : cases) {
        // Ends the row before: with the time at 0, the next frame clears the spline, so a dropped
        // shake leaves no offset to be mistaken for a new one.
        GmCamSetShake(0, 0);
        Frames(2);
        GmCamStartSplineShake(30, c.period, c.seconds);
        // Queried without a frame in between, since an accepted shake already starts with random
        // control points.
        GmCamGetView(eye, target, &fov);
        EXPECT_EQ(OffsetOf(eye) != 0, c.shakes) << "period " << c.period;
    }
    // A frame of a thousand periods advances the curve a few times, not a thousand.
    GmCamStartSplineShake(30, 0.5f, 1000);
    Frames(1, 500);
    GmCamGetView(eye, target, &fov);
    EXPECT_TRUE(std::isfinite(eye[0]));
    // Four rows were dropped, but all of them use the same message.
    EXPECT_EQ(Count(Logged(), "spline shake"), 1u) << "logged once";
}
