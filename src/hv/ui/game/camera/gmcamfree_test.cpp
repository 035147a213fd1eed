/*
 * Drives the free camera through its key handlers and Update, then checks the flown point, the
 * speeds, the rig state, the posted chat line and the terrain budget. Key bits and speed scale are
 * process-wide, so the tests that change them reset them to keep one test from leaking into the
 * next. Most updates last 0.1 s, which turns the rates of 1750 and 3500 per second into steps of
 * 175 and 350. A recorder installed in place of the chat broadcast collects the posted lines, and
 * a separate fixture builds a map, because the budget cannot be set without one.
 */
#include "hv/ui/game/camera/gmcamfree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/frint.h"
#include "engine/frame/frtest.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/trnint.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avtest.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamtest.h"

namespace {

constexpr uint32_t FREE_AGENT = 5;
// Neither 0 nor 1, so a handler that leaves the value alone can be told from one that writes it.
constexpr uint32_t FREE_HANDLED_UNTOUCHED = 7;

// The order matters: the failure messages test the value as a boolean, and CAM_UP must be the
// nonzero one.
enum CamPress { CAM_DOWN, CAM_UP };

// A rig whose eye looks along +x from 100 above level 0.
void AimAlongX(GmCamState* state) {
    // The points are 100 apart on a level line, which gives the position line its ViewDistance of
    // 100, its heading of 180 and its elevation of 0.
    const float eye[3] = {0, 0, -100}, target[3] = {100, 0, -100};
    std::copy(eye, eye + 3, state->eyeSmoother.current);
    std::copy(target, target + 3, state->targetSmoother.current);
    state->fov = GM_CAM_FREE_FOV;
}

// The downcast holds because GmCamCreateFree makes a GmCamFree; the tests need that type to read
// the position and speeds. The caller owns the camera.
std::unique_ptr<GmCamFree> MakeFree(GmCamState& state) {
    return std::unique_ptr<GmCamFree>(static_cast<GmCamFree*>(GmCamCreateFree(state)));
}

// For tests that care about the key's effect and not about whether it was consumed.
void CamKey(CamPress press, uint32_t key) {
    uint32_t handled = 0;
    (press == CAM_DOWN ? GmCamOnKeyDown : GmCamOnKeyUp)(key, &handled);
}

struct PostedLine {
    uint32_t commType;
    std::u16string coded;
};

// Static storage, because the recorder is a plain function and has no fixture to write to. SetUp
// empties it, as it lives on from test to test.
std::vector<PostedLine>& PostedLines() {
    static std::vector<PostedLine> s_posts;
    return s_posts;
}

// Other broadcast messages are dropped first, since the cast below is right for chat lines alone.
void RecordPostedLine(uint32_t id, const void* record, void*) {
    if (id != UI_MSG_CHAT_LINE)
        return;
    const auto* line = static_cast<const CommChatLine*>(record);
    PostedLines().push_back({line->commType, line->codedText});
}

// The free camera flying over an agent view with one valid character.
class GmCamFreeFlight : public avtest::AvTest {
protected:
    // The reset comes before any camera exists, so each flight starts with no key held and scale
    // 1. The rig is aimed here because a camera copies its eye on creation.
    void SetUp() override {
        avtest::AvTest::SetUp();
        GmCamFreeResetForTest();
        AddChar(FREE_AGENT, 10, 10);
        AimAlongX(&state);
        PostedLines().clear();
        CommCliSetBroadcastForTest(RecordPostedLine);
    }
    // The recorder is removed before the base fixture is torn down, so nothing posted during that
    // teardown is recorded.
    void TearDown() override {
        CommCliSetBroadcastForTest(nullptr);
        GmCamFreeResetForTest();
        avtest::AvTest::TearDown();
    }
    GmCamState state;
};

} // namespace

TEST(GmCamFree, KeysSetTheirBitsAndTakeTheOppositeOnesOver) {
    GmCamFreeResetForTest();
    // The steps run in sequence on shared bits, so each expected value includes what the earlier
    // steps left. Releasing forward after back was pressed, for example, still expects the back
    // bit.
    struct Step {
        CamPress press;
        uint32_t key;
        uint32_t bits;    // after the key
        uint32_t handled; // what the key reports
    } steps[] = {
        {CAM_DOWN, GM_CAM_KEY_FORWARD, GM_CAM_BIT_FORWARD, 1},
        {CAM_DOWN, GM_CAM_KEY_BACK, GM_CAM_BIT_BACK, 1},
        {CAM_UP, GM_CAM_KEY_FORWARD, GM_CAM_BIT_BACK, 1},
        {CAM_DOWN, GM_CAM_KEY_STRAFE_LEFT, GM_CAM_BIT_BACK | GM_CAM_BIT_LEFT, 1},
        {CAM_DOWN, GM_CAM_KEY_STRAFE_RIGHT, GM_CAM_BIT_BACK | GM_CAM_BIT_RIGHT, 1},
        {CAM_UP, GM_CAM_KEY_BACK, GM_CAM_BIT_RIGHT, 1},
        {CAM_UP, GM_CAM_KEY_STRAFE_RIGHT, 0, 1},
        {CAM_DOWN, GM_CAM_KEY_TURN_UP, GM_CAM_BIT_TURN_UP, 1},
        {CAM_DOWN, GM_CAM_KEY_TURN_DOWN, GM_CAM_BIT_TURN_DOWN, 1},
        {CAM_DOWN, GM_CAM_KEY_TILT_UP, GM_CAM_BIT_TURN_DOWN | GM_CAM_BIT_TILT_UP, 1},
        {CAM_DOWN, GM_CAM_KEY_TILT_DOWN, GM_CAM_BIT_TURN_DOWN | GM_CAM_BIT_TILT_DOWN, 1},
        {CAM_UP, GM_CAM_KEY_TURN_DOWN, GM_CAM_BIT_TILT_DOWN, 1},
        {CAM_UP, GM_CAM_KEY_TILT_DOWN, 0, 1},
        {CAM_DOWN, GM_CAM_KEY_RISE, GM_CAM_BIT_RISE, 1},
        {CAM_DOWN, GM_CAM_KEY_SINK, GM_CAM_BIT_SINK, 1},
        {CAM_UP, GM_CAM_KEY_SINK, 0, 1},
        // The position key and the speed keys are not consumed where the table says so.
        {CAM_DOWN, GM_CAM_KEY_POSITION, GM_CAM_BIT_POSITION, FREE_HANDLED_UNTOUCHED},
        {CAM_UP, GM_CAM_KEY_POSITION, 0, FREE_HANDLED_UNTOUCHED},
        {CAM_DOWN, GM_CAM_KEY_SLOWER, 0, 1},
        {CAM_UP, GM_CAM_KEY_SLOWER, 0, FREE_HANDLED_UNTOUCHED},
        {CAM_DOWN, GM_CAM_KEY_FASTER, 0, 1},
        {CAM_UP, GM_CAM_KEY_FASTER, 0, FREE_HANDLED_UNTOUCHED},
        {CAM_DOWN, 0x42, 0, FREE_HANDLED_UNTOUCHED},
        {CAM_UP, 0x42, 0, FREE_HANDLED_UNTOUCHED},
    };
    for (const Step& s : steps) {
        uint32_t handled = FREE_HANDLED_UNTOUCHED;
        (s.press == CAM_DOWN ? GmCamOnKeyDown : GmCamOnKeyUp)(s.key, &handled);
        EXPECT_EQ(GmCamFreeGetKeyBits(), s.bits) << "key " << s.key << (s.press ? " up" : " down");
        EXPECT_EQ(handled, s.handled) << "key " << s.key << (s.press ? " up" : " down");
    }
    // The table pressed slower once and faster once, and 0.75 / 0.75 brings the scale back to 1.
    EXPECT_NEAR(GmCamFreeGetSpeedScale(), 1.0f, 1e-6f);
    for (int i = 0; i < 3; ++i)
        CamKey(CAM_DOWN, GM_CAM_KEY_SLOWER);
    // 0.75 * 0.75 * 0.75 = 0.421875.
    EXPECT_FLOAT_EQ(GmCamFreeGetSpeedScale(), 0.421875f);
    // This test has no fixture to clean up after it, so it restores the scale itself.
    GmCamFreeResetForTest();
}

namespace {

using GmCamFreeKeys = frtest::FrameTest;

} // namespace

TEST_F(GmCamFreeKeys, TheThirteenKeysReachTheViewWhateverTheModifiers) {
    const uint32_t view = MakeAt(0, 0, 0, 100, 100);
    GmCamRegisterKeys(view);
    const uint32_t keys[] = {GM_CAM_KEY_FORWARD,      GM_CAM_KEY_STRAFE_LEFT, GM_CAM_KEY_BACK,
                             GM_CAM_KEY_STRAFE_RIGHT, GM_CAM_KEY_TURN_UP,     GM_CAM_KEY_TURN_DOWN,
                             GM_CAM_KEY_TILT_UP,      GM_CAM_KEY_TILT_DOWN,   GM_CAM_KEY_RISE,
                             GM_CAM_KEY_SINK,         GM_CAM_KEY_POSITION,    GM_CAM_KEY_SLOWER,
                             GM_CAM_KEY_FASTER};
    for (uint32_t key : keys) {
        // Cleared for every key, so the count of one belongs to this key alone.
        frtest::T().log.clear();
        IFrameKeyDown({key, 0, 4}); // with Shift
        IFrameKeyUp({key, 0, 4});
        EXPECT_EQ(frtest::Count(view, FRAME_MSG_KEY_DOWN), 1u) << "key " << key;
    }
    frtest::T().log.clear();
    IFrameKeyDown({0x42, 0, 0});
    IFrameKeyUp({0x42, 0, 0});
    EXPECT_EQ(frtest::Count(view, FRAME_MSG_KEY_DOWN), 0u) << "a key of no camera's";
}

TEST_F(GmCamFreeFlight, HeldKeysMoveTheFlownPointAlongTheView) {
    const float view[3] = {1, 0, 0}; // the rig looks along +x
    struct Case {
        uint32_t key;
        float dx, dy, dz; // in units of one 0.1 s frame at speed 50
    } cases[] = {
        {GM_CAM_KEY_FORWARD, view[0], view[1], view[2]},
        {GM_CAM_KEY_BACK, -view[0], -view[1], -view[2]},
        {GM_CAM_KEY_STRAFE_LEFT, -view[1], view[0], 0},
        {GM_CAM_KEY_STRAFE_RIGHT, view[1], -view[0], 0},
        {GM_CAM_KEY_RISE, 0, 0, -0.2f},
        {GM_CAM_KEY_SINK, 0, 0, 0.2f},
    };
    // Every case gets a new camera: after one update with a movement key held the speed is already
    // 225, and the expected step of 5 units would no longer fit.
    for (const Case& c : cases) {
        GmCamState fresh;
        AimAlongX(&fresh);
        auto camera = MakeFree(fresh);
        EXPECT_EQ(camera->Position()[2], -100.0f) << "the flight starts at the eye";
        CamKey(CAM_DOWN, c.key);
        EXPECT_EQ(camera->Update(fresh, 0.1f, FREE_AGENT), 1);
        // Released before the next case, since keys of other pairs would add up with it.
        CamKey(CAM_UP, c.key);
        // 5 units; rising and sinking cover a fifth of that, so the rise case ends at z = -101.
        const float step = 50 * 0.1f;
        EXPECT_NEAR(camera->Position()[0], c.dx * step, 0.05f) << "key " << c.key;
        EXPECT_NEAR(camera->Position()[1], c.dy * step, 0.05f) << "key " << c.key;
        EXPECT_NEAR(camera->Position()[2], -100 + c.dz * step, 0.05f) << "key " << c.key;
    }
}

// Forward is held throughout, so an unchanged point and speed show that Update returned before
// moving or accelerating. Agent 6 was never added.
TEST_F(GmCamFreeFlight, WithoutAValidAgentTheCameraIsNotPlaced) {
    auto camera = MakeFree(state);
    CamKey(CAM_DOWN, GM_CAM_KEY_FORWARD);
    EXPECT_EQ(camera->Update(state, 0.1f, 0), 0);
    EXPECT_EQ(camera->Update(state, 0.1f, FREE_AGENT + 1), 0);
    EXPECT_EQ(camera->Position()[0], 0.0f);
    EXPECT_EQ(camera->MoveSpeed(), GM_CAM_FREE_SPEED);
}

TEST_F(GmCamFreeFlight, SpeedsAccelerateWhileAKeyIsHeldAndBrakeOnRelease) {
    auto camera = MakeFree(state);
    CamKey(CAM_DOWN, GM_CAM_KEY_FORWARD);
    camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_FLOAT_EQ(camera->MoveSpeed(), 50 + 175);
    EXPECT_FLOAT_EQ(camera->TurnSpeed(), 50) << "no turning key: the turn speed stays at its floor";
    // With the first update this makes 28 steps: 50 + 28 * 175 = 4950. One more would reach 5125
    // and is cut to 5000.
    for (int i = 0; i < 27; ++i)
        camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_NEAR(camera->MoveSpeed(), 4950, 0.5f) << "2.8 seconds from 50";
    camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_EQ(camera->MoveSpeed(), 5000.0f);
    CamKey(CAM_UP, GM_CAM_KEY_FORWARD);
    camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_FLOAT_EQ(camera->MoveSpeed(), 5000 - 350);
    // From 4650 the floor is reached in 14 steps (4650 - 13 * 350 = 100, then 50), so 20 leave
    // room to show that the speed stays there.
    for (int i = 0; i < 20; ++i)
        camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_EQ(camera->MoveSpeed(), 50.0f);

    // A slower scale lowers the floor, the ceiling and both rates alike.
    for (int i = 0; i < 3; ++i)
        CamKey(CAM_DOWN, GM_CAM_KEY_SLOWER);
    // At this scale the floor is about 21.1, the ceiling 2109.4 and a held step 73.8. The move
    // speed, still at the old floor of 50, drops to the new one in a single update.
    const float k = 0.421875f;
    CamKey(CAM_DOWN, GM_CAM_KEY_TURN_UP);
    camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_NEAR(camera->TurnSpeed(), 50 + 175 * k, 1e-3f);
    EXPECT_NEAR(camera->MoveSpeed(), 50 * k, 1e-3f);
    // About 27 steps reach the lowered ceiling; the rest check that it holds.
    for (int i = 0; i < 40; ++i)
        camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_NEAR(camera->TurnSpeed(), 5000 * k, 1e-2f);
    EXPECT_EQ(state.minDistance, 25.0f);
    EXPECT_EQ(state.maxDistance, 900.0f);
}

TEST_F(GmCamFreeFlight, ThePositionLineIsPostedOncePerPress) {
    auto camera = MakeFree(state);
    CamKey(CAM_DOWN, GM_CAM_KEY_POSITION);
    camera->Update(state, 0.1f, FREE_AGENT);
    ASSERT_EQ(PostedLines().size(), 1u);
    EXPECT_EQ(PostedLines()[0].commType, CHAT_COMM_NOTICE);
    // Built with the same encoder as the posted text, so the whole coded string can be compared.
    // The literal is split in two only for its length.
    const std::u16string expected = TextEncodeParams(
        8, TEXT_PARAM_STR1,
        u"TargetPos: (100, 0, -100)    CameraPos: (0, 0, -100)    Angle: (180, 0)  "
        u"  ViewDistance: (100)    Fov: (75)",
        0u);
    EXPECT_EQ(PostedLines()[0].coded, expected);
    camera->Update(state, 0.1f, FREE_AGENT);
    camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_EQ(PostedLines().size(), 1u) << "held: still one line";
    CamKey(CAM_UP, GM_CAM_KEY_POSITION);
    // This update between release and press is needed: the latch is cleared in Update, not in the
    // key handler, and without it the second press would post nothing.
    camera->Update(state, 0.1f, FREE_AGENT);
    CamKey(CAM_DOWN, GM_CAM_KEY_POSITION);
    camera->Update(state, 0.1f, FREE_AGENT);
    EXPECT_EQ(PostedLines().size(), 2u) << "a second press, a second line";
}

TEST_F(GmCamFreeFlight, TurnKeysTurnAndTiltTheRig) {
    // Finite angles replace the unset +infinity, against which a small turn could not be measured.
    // They are set before the camera is made because its constructor runs the persistent start on
    // this state.
    state.m_persistentAngle = 0.5f;
    state.yaw = 0.5f;
    state.wantedPitch = 0.1f;
    auto camera = MakeFree(state);
    // Read after creation, so whatever the constructor does to the wanted angles is already in the
    // baseline.
    const float yaw = state.wantedYaw, pitch = state.wantedPitch;
    // About 0.00436 radians, or 0.25 degrees.
    const float step = 0.1f * 50 * GM_CAM_FREE_TURN_STEP;
    CamKey(CAM_DOWN, GM_CAM_KEY_TURN_UP);
    // Turning and tilting are separate pairs, so both keys act in the same update; tilting down
    // lowers the pitch.
    CamKey(CAM_DOWN, GM_CAM_KEY_TILT_DOWN);
    camera->Update(state, 0.1f, FREE_AGENT);
    CamKey(CAM_UP, GM_CAM_KEY_TURN_UP);
    CamKey(CAM_UP, GM_CAM_KEY_TILT_DOWN);
    EXPECT_NEAR(state.wantedYaw, yaw + step, 1e-6f);
    EXPECT_NEAR(state.wantedPitch, pitch - step, 1e-6f);
    EXPECT_EQ(state.pitchStyle, 1);
}

namespace {

// A free camera over a map's terrain.
class GmCamFreeMap : public gmcamtest::MapTest {
protected:
    void SetUp() override {
        gmcamtest::MapTest::SetUp();
        MakeMap(mapgen::Description());
    }
    // Reads the setting straight from the current map's terrain, so a map must have been made
    // first.
    static uint32_t Budget() { return MapGetCurrent()->terrain->updater.budgetSetting; }
};

} // namespace

TEST_F(GmCamFreeMap, TheFlightRaisesTheTerrainBudgetAndFreesTheRigFromTheTerrain) {
    GmCamState state;
    // A flag the camera does not own, set to show that both creation and deactivation leave it
    // alone.
    state.flags = GM_CAM_FREE_LOOK;
    const uint32_t before = Budget();
    auto camera = MakeFree(state);
    EXPECT_EQ(Budget(), 5000u) << "the free camera's budget";
    // The persistent start marks the rig persistent; the deactivation leaves that flag.
    EXPECT_EQ(state.flags,
              GM_CAM_FREE_LOOK | GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN | GM_CAM_PERSISTENT);
    camera->Deactivate(state);
    EXPECT_EQ(Budget(), 3000u) << "back to the playing budget";
    EXPECT_EQ(state.flags, GM_CAM_FREE_LOOK | GM_CAM_PERSISTENT);
    // Shows that the 5000 seen during the flight came from the camera and was not the map's
    // starting value.
    EXPECT_NE(before, 5000u);
}
