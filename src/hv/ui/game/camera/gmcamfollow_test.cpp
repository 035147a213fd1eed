// The following cameras: first person, the two effects, the swing behind the character, the
// heading report, the lock-on and the slow drift in.
#include "hv/ui/game/camera/gmcamtest.h"

namespace {

using gmcamtest::CamTest;
using gmcamtest::HERO;
using gmcamtest::OTHER;
using gmcamtest::PI;

// Puts the hero at the origin with z -10, facing along x, with height 100. Sight and terrain tests
// are switched off so that they cannot alter the expected distances.
class GmCamFollow : public CamTest {
protected:
    // The default value is one past the valid requests and means that no mode is requested, which
    // leaves the default camera in charge.
    void Follow(uint32_t request = GM_CAM_REQUESTS) {
        Agent(HERO, 0, 0, -10, 1, 0, 100);
        if (request < GM_CAM_REQUESTS)
            GmCamSetMode(request, 1);
        GmCamSetAgent(HERO);
        GmCamGetState().flags |= GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    }
};

} // namespace

TEST_F(GmCamFollow, TheWheelEntersFirstPersonAtTwentyFiveAndOutwardNotchesLeaveIt) {
    Follow();
    GmCamState& state = GmCamGetState();
    state.wantedDistance = 25;
    GmCamZoom(0); // no notches, at 25 already
    EXPECT_TRUE(GmCamIsFirstPerson());
    Frames(1);
    EXPECT_EQ(state.maxDistance, 2);
    EXPECT_EQ(state.minDistance, 1);
    GmCamZoom(1);  // inward: ignored
    GmCamZoom(-2); // two at once: exactly 2, not more than 2
    EXPECT_EQ(GmCamGetFirstPersonExit(), 2);
    // A frame of zero seconds, so nothing decays and the count is tested at exactly 2.
    Frames(1, 0);
    EXPECT_TRUE(GmCamIsFirstPerson());
    GmCamZoom(-1);
    // The count is 3 here. The exit test runs before any decay, so this one frame is enough.
    Frames(1);
    EXPECT_FALSE(GmCamIsFirstPerson()) << "a third outward notch before it decays";
    EXPECT_EQ(GmCamGetFirstPersonExit(), 0);
    // The notch out ran within the first-person limits: back at the third-person minimum.
    EXPECT_EQ(state.wantedDistance, 25);
    EXPECT_EQ(state.maxDistance, 900);
}

TEST_F(GmCamFollow, TheExitCountDecaysByHalfANotchPerSecond) {
    Follow();
    GmCamSetFirstPerson(true, 0);
    GmCamZoom(-2);
    Frames(10); // one second
    EXPECT_NEAR(GmCamGetFirstPersonExit(), 1.5f, 1e-5f);
    GmCamZoom(-0.45f);
    // 1.5 + 0.45 = 1.95 stays under the threshold and the frame takes another 0.05. The next full
    // notch makes about 2.9, which leaves.
    Frames(1);
    EXPECT_TRUE(GmCamIsFirstPerson()) << "1.95 after the decay: not above 2";
    GmCamZoom(-1);
    Frames(1);
    EXPECT_FALSE(GmCamIsFirstPerson());
    GmCamSetFirstPerson(true, 0);
    GmCamZoom(-1);
    // Four seconds would take off 2 notches while only 1 was there, so this reaches the clamp at
    // 0.
    Frames(40);
    EXPECT_EQ(GmCamGetFirstPersonExit(), 0) << "never below 0";
}

TEST_F(GmCamFollow, Effect2504KeepsTheCameraOutOfFirstPerson) {
    Follow();
    GmCamAddEffect({GM_CAM_EFFECT_HIGH, 0, 1});
    Frames(1);
    // More than enough notches to reach the minimum, which is 400 with this effect, so the entry
    // distance of 25 is out of reach.
    for (int i = 0; i < 20; ++i)
        GmCamZoom(1);
    EXPECT_EQ(GmCamGetState().wantedDistance, 400);
    EXPECT_FALSE(GmCamIsFirstPerson());
    // The high effect has to go first, since it would win over the raised one.
    GmCamRemoveEffect(1);
    GmCamAddEffect({GM_CAM_EFFECT_RAISED, 0, 2});
    Frames(1);
    EXPECT_NEAR(GmCamGetState().targetSmoother.current[2], -90, 1e-3f)
        << "raised 80, not at the head";
    GmCamRemoveEffect(2);
    Frames(1, 1);
    EXPECT_NEAR(GmCamGetState().targetSmoother.current[2], -102, 1e-3f) << "0.92 of the height";
}

TEST_F(GmCamFollow, ADragReportsTheNewHeadingUnlessFreeLookIsOn) {
    Follow();
    CharCliChar* hero = Controlled(HERO);
    GmCamState& state = GmCamGetState();
    state.wantedYaw = state.yaw = 0;
    // The drag code negates the delta and multiplies by the angle, so this value gives a quarter
    // turn to the left in yaw, from 0 to pi/2.
    const float drag[2] = {-PI / 2 / GM_CAM_DRAG_ANGLE, 0};
    GmCamDrag(4, drag);
    EXPECT_NEAR(state.wantedYaw, PI / 2, 1e-4f);
    EXPECT_NEAR(hero->m_facing[0], 0, 1e-4f) << "the move vector turned with the camera";
    EXPECT_NEAR(hero->m_facing[1], 1, 1e-4f);
    GmCamSetFreeLook(true);
    GmCamDrag(4, drag);
    // The second quarter turn ends at pi or -pi, which are the same direction, hence the absolute
    // value.
    EXPECT_NEAR(std::fabs(state.wantedYaw), PI, 1e-4f);
    EXPECT_NEAR(hero->m_facing[1], 1, 1e-4f) << "free look: the character keeps its heading";
    // Kind 4 turns without snapping and never zooms; kind 6 ignores the mouse.
    GmCamSetMode(GM_CAM_REQUEST_FOLLOW_A, 1);
    const float zoom[2] = {0, 1};
    const float distance = state.wantedDistance;
    GmCamDrag(2, zoom);
    EXPECT_EQ(state.wantedDistance, distance);
    GmCamSetMode(GM_CAM_REQUEST_FOLLOW_C, 1);
    const float pitch = state.wantedPitch;
    // This camera inherits the empty Drag, so even a turning drag leaves the pitch as it was.
    GmCamDrag(4, zoom);
    EXPECT_EQ(state.wantedPitch, pitch);
}

TEST_F(GmCamFollow, KeyboardWalkingSwingsTheCameraBehindOnceTheHeadingIsAligned) {
    Follow();
    CharCliChar* hero = Controlled(HERO);
    IAgentView::CCharView* view = static_cast<IAgentView::CCharView*>(ManagerFindAgent(HERO));
    // Two facings are in play: the view's is the one the camera swings behind, while the
    // controlled character's is the move heading that alignment is measured against.
    view->m_facing[0] = 0;
    view->m_facing[1] = 1;
    GmCamState& state = GmCamGetState();
    hero->m_facing[0] = 1;
    hero->m_facing[1] = 0;
    // The order matters, because the latch carries over from step to step. The third step leaves
    // the heading at (0, 1), so in the fourth a yaw of 0 is no longer aligned and only the latch
    // lets the camera swing.
    struct Step {
        const char* what;
        bool walk;
        float yaw;
        bool movedRecently;
        float expectMove[2], expectYaw;
    } steps[] = {
        {"no walking, not aligned: the latch drops", false, 0.5f, false, {1, 0}, 0.5f},
        {"walking, not aligned and not latched: nothing", true, 0.5f, false, {1, 0}, 0.5f},
        {"aligned: steered to the facing, the camera stays", true, 0, false, {0, 1}, 0},
        {"latched: the camera swings behind", true, 0, true, {0, 1}, PI / 2},
    };
    for (const Step& step : steps) {
        state.wantedYaw = state.yaw = step.yaw;
        state.walkTimer = step.walk ? 0 : GM_CAM_UNSET;
        // At 10 seconds both are older than the walk timer of 0, so walking is the latest input;
        // an unset walk timer makes it not so.
        state.dragTimer = state.moveClickTimer = 10;
        hero->m_lastMoveTime = step.movedRecently ? AgentGetSyncTime() - 1 : 0;
        Frames(1, 0);
        EXPECT_NEAR(hero->m_facing[0], step.expectMove[0], 1e-6f) << step.what;
        EXPECT_NEAR(hero->m_facing[1], step.expectMove[1], 1e-6f) << step.what;
        EXPECT_NEAR(state.wantedYaw, step.expectYaw, 1e-5f) << step.what;
    }
}

TEST_F(GmCamFollow, ALockedOnCameraTurnsTowardTheTargetAndNotBehindTheCharacter) {
    Follow();
    // Down and left by equal amounts, so the direction from the hero is atan2(-300, -300) = -3 pi
    // / 4.
    Agent(OTHER, -300, -300);
    Controlled(HERO);
    GmCamSetTarget(OTHER);
    // Makes walking the latest input, so that without the lock-on the swing behind the character
    // could have run.
    GmCamNoteWalkInput();
    GmCamGetState().dragTimer = GmCamGetState().moveClickTimer = 10;
    Frames(1);
    EXPECT_NEAR(GmCamGetState().wantedYaw, -3 * PI / 4, 1e-5f);
    EXPECT_EQ(GmCamGetState().tension, 3);
    EXPECT_EQ(GmCamGetState().m_persistentAngle, GmCamGetState().wantedYaw);
    // The walking camera locks on too.
    GmCamSetMode(GM_CAM_REQUEST_FOLLOW_A, 1);
    // Resets the yaw the first camera left, so the walking camera has to find the target by
    // itself.
    GmCamGetState().wantedYaw = 0;
    Frames(1);
    EXPECT_NEAR(GmCamGetState().wantedYaw, -3 * PI / 4, 1e-5f);
}

TEST_F(GmCamFollow, TheFacingCameraDriftsInAfterAMinuteUntilThePlayerZooms) {
    Follow(GM_CAM_REQUEST_FOLLOW_C);
    GmCamNoteSelectClick();
    GmCamState& state = GmCamGetState();
    EXPECT_EQ(state.wantedDistance, 400);
    // 600 frames of 0.1 s add up to the idle minute, so the drift has at most just begun.
    Frames(600); // a minute without select or move clicks
    EXPECT_NEAR(state.wantedDistance, 400, 1e-3f);
    Frames(10);
    // Ten frames are one second, or 5 units. The tolerance covers one extra step of 0.5.
    EXPECT_NEAR(state.wantedDistance, 395, 0.6f)
        << "5 units per second (the minute ends within a frame)";
    // 100 seconds would allow 500 units, far more than the 120 left, so this checks that the drift
    // stops at 275.
    Frames(1000);
    EXPECT_EQ(state.wantedDistance, 275);
    // The facing camera ignores the wheel, so it is switched off for the zoom and then on again.
    GmCamSetMode(GM_CAM_REQUEST_FOLLOW_C, 0);
    GmCamZoom(-1); // the player zoomed once
    GmCamSetMode(GM_CAM_REQUEST_FOLLOW_C, 1);
    const float zoomed = state.wantedDistance;
    GmCamNoteSelectClick();
    Frames(700);
    EXPECT_EQ(state.wantedDistance, zoomed) << "never again after a zoom";
}

TEST_F(GmCamFollow, TheWalkingCameraKeepsTheViewTheMouseJustChose) {
    Follow(GM_CAM_REQUEST_FOLLOW_A);
    GmCamState& state = GmCamGetState();
    IAgentView::CCharView* view = static_cast<IAgentView::CCharView*>(ManagerFindAgent(HERO));
    view->m_facing[0] = 0;
    view->m_facing[1] = -1;
    Frames(2);
    EXPECT_NEAR(state.wantedYaw, -PI / 2, 1e-5f) << "no recent input: behind the facing";
    const float drag[2] = {-100, 0};
    GmCamDrag(4, drag);
    const float chosen = state.wantedYaw;
    // On the first of these frames the yaw is taken again from the present view, so it only has to
    // be close to the dragged one.
    Frames(2);
    EXPECT_EQ(state.tension, 8);
    EXPECT_NEAR(state.wantedYaw, GmCamWrapAngle(chosen), 0.2f) << "the dragged view stays";
    GmCamSetMode(GM_CAM_REQUEST_FOLLOW_A, 0);
    EXPECT_EQ(state.yaw, state.wantedYaw) << "deactivate: the yaw of the current view";
}

TEST_F(GmCamFollow, HeadingAlignmentIsWithinOneDegree) {
    Follow();
    CharCliChar* hero = Controlled(HERO);
    hero->m_facing[0] = -1;
    hero->m_facing[1] = 0;
    struct Case {
        float yaw;
        // The heading is pi. An offset of 0.017 is just inside one degree (0.01745) and 0.018 just
        // outside, and -pi checks the wrap.
        bool aligned;
    } cases[] = {{PI, true}, {-PI, true}, {PI - 0.017f, true}, {-PI + 0.018f, false}, {0, false}};
    for (const Case& c : cases) {
        GmCamGetState().wantedYaw = c.yaw;
        EXPECT_EQ(GmCamHeadingAligned(GmCamGetState()), c.aligned) << c.yaw;
    }
}

TEST(GmCamFollowDeathTest, TheLockOnNeedsItsTension) {
    GmCamState state;
    // The tension is checked before the ids are used, so agents 1 and 2 need not exist.
    EXPECT_DEATH(GmCamLockOnTarget(state, 1, 2, nullptr), "tension != NULL");
}
