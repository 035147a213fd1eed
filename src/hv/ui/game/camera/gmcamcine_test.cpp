// The cameras of particular situations: the cinematic's cuts and smooth moves, the slow orbit,
// the observer, the overview of a group and the special framing of two agents.
#include "hv/ui/game/camera/gmcamtest.h"

#include <array>

#include "hv/char/cli/charcliquest.h"

namespace {

using gmcamtest::CamTest;
using gmcamtest::CineFrame;
using gmcamtest::CineScript;
using gmcamtest::HERO;
using gmcamtest::OTHER;
using gmcamtest::PI;

class GmCamCine : public CamTest {
protected:
    // The script must be in place before the mode request, because the frames run afterwards read
    // it. CineScript() hands out the shared script itself, so the tests can compare the camera
    // with the same entries later.
    void Cinematic(std::vector<CineFrame> script) {
        CineScript() = std::move(script);
        Agent(HERO, 0, 0); // without a valid followed agent the following camera stands in
        GmCamSetAgent(HERO);
        GmCamSetMode(GM_CAM_REQUEST_CINEMATIC, 1);
    }
};

} // namespace

TEST_F(GmCamCine, ACutPlacesEyeAimTargetAndFieldOfViewExactly) {
    Cinematic({{{100, 200, -300}, {400, 600, -100}, 0.9f, 0}});
    Frames(1);
    const GmCamState& state = GmCamGetState();
    // Across the ground this is twice the target minus the eye: 2 * 400 - 100 = 700 and 2 * 600 -
    // 200 = 1000. The height is the eye's own -300.
    const float aim[3] = {700, 1000, -300}; // the eye mirrored through the target, at eye height
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state.eyeSmoother.current[i], CineScript()[0].eye[i]);
        // After a cut the smoother's last input equals its current value too, so no leftover
        // difference from the earlier view is there to be smoothed out.
        EXPECT_EQ(state.eyeSmoother.lastInput[i], CineScript()[0].eye[i]);
        EXPECT_EQ(state.aimSmoother.current[i], aim[i]);
        EXPECT_EQ(state.targetSmoother.current[i], CineScript()[0].target[i]);
    }
    EXPECT_EQ(state.fov, 0.9f);
    EXPECT_EQ(state.wantedFov, 0.9f);
}

TEST_F(GmCamCine, ASmoothMoveOrbitsTheTargetAndTheEndHandsBackTheCamera) {
    // The first eye stands at -90 degrees and the second at 0 degrees, both 300 from the target,
    // so the move between them is a pure quarter turn.
    Cinematic({{{0, -300, -100}, {0, 0, -100}, 1.0f, 0},
               {{300, 0, -100}, {0, 0, -100}, 1.2f, 2},
               {{300, 0, -100}, {0, 0, -100}, 1.2f, 3}});
    Frames(1);
    Frames(1, 0.05f);
    const GmCamState& state = GmCamGetState();
    const float* eye = state.eyeSmoother.current;
    // The target is at x = y = 0, so the eye's x and y are its offset. A straight blend would pass
    // through (150, -150), about 212 from the target, and fail here.
    EXPECT_NEAR(std::sqrt(eye[0] * eye[0] + eye[1] * eye[1]), 300, 0.05f) << "on the circle";
    // 10 * 0.05 = 0.5 of the way from -PI / 2 to 0 gives -PI / 4; the field of view covers the
    // same half, from 1.0 to 1.1.
    EXPECT_NEAR(std::atan2(eye[1], eye[0]), -PI / 4, 1e-4f) << "half way at rate 10 over 0.05 s";
    EXPECT_NEAR(state.fov, 1.1f, 1e-5f);
    EXPECT_EQ(GmCamGetMode(GM_CAM_REQUEST_CINEMATIC), 1u);
    Frames(1, 0.05f);
    EXPECT_EQ(GmCamGetMode(GM_CAM_REQUEST_CINEMATIC), 0u) << "the script ended";
    // The follow camera can take over because Cinematic() made HERO a valid agent.
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_FOLLOW);
}

TEST_F(GmCamCine, AScriptWithoutFieldOfViewKeepsThePreviousOneAndLogsOnce) {
    // The unusable values differ in kind: zero, a subnormal number that is still above zero, and a
    // NaN, for which every ordered comparison is false. A plain test against zero would not catch
    // them all.
    Cinematic({{{0, -300, -100}, {0, 0, -100}, 1.0f, 0},
               {{0, -310, -100}, {0, 0, -100}, 0, 0},
               {{0, -320, -100}, {0, 0, -100}, 0, 2},
               {{0, -330, -100}, {0, 0, -100}, 1e-40f, 2}, // no view either
               {{0, -340, -100}, {0, 0, -100}, std::nanf(""), 0}});
    // One frame for each of the five entries, so the four without a usable field of view are all
    // played before the checks.
    Frames(5);
    EXPECT_EQ(GmCamGetState().fov, 1.0f);
    EXPECT_EQ(GmCamGetState().eyeSmoother.current[1] < -300, true) << "the camera still moves";
    EXPECT_EQ(Count(Logged(), "field of view"), 1u);
    // The view handed to callers must carry the kept value as well, not just the internal state.
    float eye[3], target[3], fov;
    GmCamGetView(eye, target, &fov);
    EXPECT_EQ(fov, 1.0f);
}

TEST_F(GmCamCine, TheSlowOrbitCirclesUntilThePlayerTakesOver) {
    Agent(HERO, 0, 0, -10, 0, 1, 100);
    GmCamSetAgent(HERO);
    GmCamGetState().flags |= GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    Frames(1);
    GmCamState& state = GmCamGetState();
    // The view looks along +x, the character faces +y: the orbit turns the shorter way, up.
    state.eyeSmoother.current[0] = -400;
    // With the eye at (-400, 0) and the target at the origin the view's yaw is atan2(0, 400) = 0.
    // This has to be set before the mode request, since wantedYaw is read right after it and
    // expected to be 0.
    state.eyeSmoother.current[1] = 0;
    state.targetSmoother.current[0] = state.targetSmoother.current[1] = 0;
    GmCamSetMode(GM_CAM_REQUEST_ORBIT, 1);
    EXPECT_EQ(state.minDistance, 150);
    EXPECT_EQ(state.wantedDistance, 700);
    EXPECT_EQ(state.flags & GM_CAM_PERSISTENT, 0u);
    const float yaw = state.wantedYaw;
    // A frame lasts 0.1 s unless a time is given, so ten frames make the one second that the 0.04
    // turn below stands for.
    Frames(10);
    EXPECT_EQ(yaw, 0);
    EXPECT_NEAR(state.wantedYaw - yaw, 0.04f, 1e-4f) << "toward the facing, 0.04 per second";
    // The framing height moves at most 100 per second toward 0.92 of the height.
    EXPECT_NEAR(state.wantedHeightOffset, -92, 1e-3f);
    // A drag without any movement still counts as the player's input.
    const float drag[2] = {0, 0};
    GmCamDrag(4, drag);
    EXPECT_EQ(state.pitchStyle, 1);
    // Read after the drag, so that the comparison covers just the ten frames that follow.
    const float turned = state.wantedYaw;
    Frames(10);
    EXPECT_EQ(state.wantedYaw, turned) << "the first input ends the orbit for good";
    // A dead character is framed at its origin height.
    static_cast<IAgentView::CCharView*>(ManagerFindAgent(HERO))->m_dataVisible.m_status |=
        CHAR_STATUS_DEAD;
    // Half a second at 100 per second moves the offset by 50, from -92 to -42, still short of its
    // goal of 0.
    Frames(5);
    EXPECT_NEAR(state.wantedHeightOffset, -92 + 50, 1e-3f) << "100 per second toward 0";
    GmCamSetMode(GM_CAM_REQUEST_ORBIT, 0);
    EXPECT_EQ(state.minDistance, 25);
}

TEST_F(GmCamCine, TheObserverFollowsAMarkerAndLeavesItsPitchCurve) {
    LoadMap(mapgen::TerrainKind::Flat, -50);
    GmCamSetMode(GM_CAM_REQUEST_OBSERVER, 1);
    EXPECT_EQ(GmCamGetController(), nullptr) << "neither agent nor marker";
    // Leaving the mode first makes the request below a fresh switch, this time with an agent to
    // follow.
    GmCamSetMode(GM_CAM_REQUEST_OBSERVER, 0);
    Agent(HERO, 0, 0, -50);
    GmCamSetAgent(HERO); // a following camera first: the persistent flag is set
    GmCamSetMode(GM_CAM_REQUEST_OBSERVER, 1);
    GmCamState& state = GmCamGetState();
    EXPECT_EQ(state.maxDistance, 1400);
    // 0.6283185 is 36 degrees in radians; the near pitch checked at the end, 0.2617994, is 15
    // degrees.
    EXPECT_EQ(state.farPitch, 0.6283185f);
    EXPECT_EQ(state.pitchStyle, 0);
    EXPECT_EQ(state.flags & GM_CAM_PERSISTENT, 0u);
    // Drops the lines logged so far, so the count below covers the unknown marker alone.
    Logged();
    GmCamSetMarker(44);
    EXPECT_EQ(GmCamGetController(), nullptr) << "a marker the client does not know";
    EXPECT_EQ(Count(Logged(), "marker unknown"), 1u);
    CharCliMarkerAdd(44, {500, 600, 0, 0}, 0, 0, 0, u"");
    GmCamSetMarker(44);
    ASSERT_NE(GmCamGetController(), nullptr);
    // Ten seconds, long enough for the smoothed target to settle within the tolerance of 0.5.
    Frames(100);
    EXPECT_NEAR(state.targetSmoother.current[0], 500, 0.5f);
    EXPECT_NEAR(state.targetSmoother.current[1], 600, 0.5f);
    // Up is negative z. The marker's own z is 0, but the height comes from the flat map at -50:
    // -50 - 100 = -150.
    EXPECT_NEAR(state.targetSmoother.current[2], -150, 0.5f) << "100 above the marker's ground";
    CharCliMarkerRemove(44);
    GmCamSetMode(GM_CAM_REQUEST_OBSERVER, 0);
    EXPECT_EQ(state.nearPitch, 0.2617994f) << "the following camera inherits the observer's curve";
    EXPECT_EQ(state.farDistance, 1400);
    EXPECT_EQ(state.flags & (GM_CAM_NO_SIGHT_TEST | GM_CAM_KEEP_HIGH), 0u);
    // The distance limit returns to 900 although the pitch curve stays, so farDistance at 1400 now
    // lies beyond maxDistance.
    EXPECT_EQ(state.maxDistance, 900);
}

TEST_F(GmCamCine, TheOverviewTurnsTowardOtherTeamsInEighthsAfterADragPause) {
    Agent(HERO, 2000, 2000, -10);
    Agent(OTHER, 3500, 2400, -10); // 1550 away
    GmCamSetAgent(HERO);
    GmCamSetMode(GM_CAM_REQUEST_OVERVIEW, 1);
    GmCamState& state = GmCamGetState();
    state.flags |= GM_CAM_NO_TERRAIN;
    EXPECT_EQ(state.maxDistance, 2250);
    EXPECT_EQ(state.minDistance, 500);
    Frames(1);
    const float before = state.wantedYaw;
    // The drag has no movement of its own, so wantedYaw can be compared exactly with its value
    // before it.
    GmCamDrag(4, std::array<float, 2>{0, 0}.data());
    Frames(15); // 1.5 s after the drag: no automatic turn
    EXPECT_EQ(state.wantedYaw, before);
    Frames(600);
    // atan2(400, 1500) rounds to no turn: the look offset is (600, 0) from the group.
    const float* eye = state.eyeSmoother.current;
    // atan2(400, 1500) is about 15 degrees, less than half of a 45 degree step, hence no turn. The
    // point looked at is then 2000 + 600 = 2600 in x.
    EXPECT_NEAR(state.wantedYaw, std::atan2(2000 - eye[1], 2600 - eye[0]), 0.2f)
        << "within a sixteenth turn";
    EXPECT_NEAR(state.wantedDistance, 500, 1e-2f);
    // A second other on the far side: the others' centre lies within 1000, no look offset.
    Agent(12, 700, 2000, -10);
    // The others now average to (2100, 2200), about 224 from HERO, so the camera must look at
    // (2000, 2000) itself. The eye pointer refers to live state and shows the new position after
    // these frames.
    Frames(600);
    EXPECT_NEAR(state.wantedYaw, std::atan2(2000 - eye[1], 2000 - eye[0]), 0.2f);
}

TEST_F(GmCamCine, TheAgentCentreAveragesTheRingAndSkipsATeam) {
    Agent(1, 1000, 1000, -10);
    Agent(2, 1100, 1000, -20);
    Agent(3, 1000, 1150, -30);
    Agent(4, 2200, 1000, -40);
    TArray<uint32_t> scratch;
    const float centre[3] = {1000, 1000, -10};
    float out[3];
    // Agents 1, 2 and 3 stand 0, 100 and 150 from the centre and count; agent 4 at 1200 does not.
    // The mean is x 3100 / 3, y 3150 / 3 and z -60 / 3.
    GmCamFindAgentCentre(scratch, centre, 0, 168, 0, out);
    EXPECT_NEAR(out[0], 1000 + 100.0f / 3, 1e-3f);
    EXPECT_NEAR(out[1], 1050, 1e-3f);
    EXPECT_NEAR(out[2], -20, 1e-3f);
    EXPECT_EQ(scratch.Count(), 0u) << "emptied for the next use";
    // The inner radius of 1000 shuts out the three near agents, which leaves agent 4 as its own
    // average.
    GmCamFindAgentCentre(scratch, centre, 1000, 2000, 0, out);
    EXPECT_EQ(out[0], 2200);
    GmCamFindAgentCentre(scratch, centre, 1000, 1100, 0, out);
    EXPECT_EQ(out[0], 1000) << "nobody in the ring: the centre";
}

TEST_F(GmCamCine, TheSpecialCameraFramesTheCharacterWithItsPartner) {
    Agent(HERO, 1000, 1000, -10, 1, 0, 100);
    GmCamSetAgent(HERO);
    GmCamSetMode(GM_CAM_REQUEST_SPECIAL, 1);
    GmCamState& state = GmCamGetState();
    state.flags |= GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    Frames(1);
    EXPECT_EQ(state.maxDistance, 900) << "alone: the normal limits";
    Agent(OTHER, 1400, 1000, -10);
    Frames(1);
    EXPECT_EQ(state.maxDistance, 800);
    EXPECT_EQ(state.minDistance, 600);
    EXPECT_NEAR(state.targetSmoother.current[0], 1200, 1e-2f) << "half way between";
    GmCamNoteWalkInput();
    // Moves the input timers on by hand instead of running many frames, so that the single frame
    // below already gives the turned yaw.
    state.dragTimer = state.moveClickTimer = state.resetTimer = 10;
    Frames(1);
    // The partner stands straight along +x, a yaw of 0, so the result is the offset alone: 11.5
    // degrees is 0.2007 radians.
    EXPECT_NEAR(state.wantedYaw, -0.20071286f, 1e-5f) << "the pair seen 11.5 degrees off";
    GmCamDrag(2, std::array<float, 2>{0, 0}.data());
    EXPECT_EQ(state.pitchStyle, 1);
}

TEST_F(GmCamCine, ScriptPositionsOffTheNumbersOrOnTheTargetDoNotBreakTheCamera) {
    const float inf = GM_CAM_UNSET, nan = std::nanf("");
    // Entry by entry: a good cut, a NaN eye, an unset target, an overflowing aim, an eye on its
    // target and a good move. The fourth has finite coordinates, but 2 * -3e38 - 3e38 = -9e38 does
    // not fit a float.
    Cinematic({{{0, -300, -100}, {0, 0, -100}, 1.0f, 0},
               {{nan, -300, -100}, {0, 0, -100}, 1.0f, 2},
               {{0, -300, -100}, {inf, 0, -100}, 1.0f, 0},
               {{3e38f, -300, -100}, {-3e38f, 0, -100}, 1.0f, 0}, // the aim point overflows
               {{0, 0, -100}, {0, 0, -100}, 1.0f, 2},             // the eye on the target
               {{0, -200, -100}, {0, 0, -100}, 1.0f, 2}});
    const GmCamState& state = GmCamGetState();
    for (int frame = 0; frame < 6; ++frame) {
        Frames(1);
        for (const GmCamSmoother* smoother :
             {&state.eyeSmoother, &state.aimSmoother, &state.targetSmoother})
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(std::isfinite(smoother->current[i])) << "frame " << frame;
        // From frame 4 on the script may move the eye again, so there just the finite check above
        // applies.
        if (frame < 4) {
            EXPECT_EQ(state.eyeSmoother.current[1], -300)
                << "frame " << frame << ": the previous view kept";
        }
    }
    EXPECT_EQ(Count(Logged(), "usable position"), 1u);
}

TEST_F(GmCamCine, AMarkerUnknownToTheCharacterClientMakesNoHighCamera) {
    for (uint32_t request : {GM_CAM_REQUEST_OBSERVER, GM_CAM_REQUEST_OVERVIEW}) {
        // The second request must start without the first one's camera and marker, and Logged()
        // then drops what was logged up to here.
        Clean();
        Logged();
        GmCamSetMode(request, 1);
        GmCamSetMarker(45);
        EXPECT_EQ(GmCamGetController(), nullptr) << "request " << request;
        EXPECT_EQ(Count(Logged(), "marker unknown"), 1u) << "request " << request;
        Frames(2); // a camera without controller: nothing moves, nothing fails
        CharCliMarkerAdd(45, {300, 300, 0, 0}, 0, 0, 0, u"");
        GmCamSetMarker(45);
        EXPECT_NE(GmCamGetController(), nullptr) << "request " << request;
        Frames(2);
        // Marker 45 has to be unknown again when the loop comes round for the second request.
        CharCliMarkerRemove(45);
    }
}

TEST_F(GmCamCine, AWatchedAgentThatLeftTheWorldKeepsItsViewWithoutATeam) {
    Agent(HERO, 2000, 2000, -10);
    Agent(OTHER, 3500, 2000, -10);
    GmCamSetAgent(HERO);
    GmCamSetMode(GM_CAM_REQUEST_OVERVIEW, 1);
    Frames(2);
    // The world drops the agent; its view and the camera's agent stay until the view goes.
    Dispatch(agtest::Rec(AGENT_SRV_REMOVE).U32(HERO));
    // Both conditions are needed for the case under test: the agent is no longer valid while its
    // view can still be found.
    ASSERT_FALSE(AgentValidate(HERO));
    ASSERT_NE(ManagerFindAgent(HERO), nullptr);
    Frames(2);
    // With the agent gone from the world the token is 0, and the frames above had to run in that
    // state without losing the overview.
    EXPECT_EQ(GmCamTeamToken(HERO), 0u);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_OVERVIEW);
}
