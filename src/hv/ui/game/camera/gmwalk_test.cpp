// Keyboard walking against a recording world: the keys, taps, turns, thresholds and mouse
// walking become the character client's requests and the camera's modes, on a simulated clock.
#include "hv/ui/game/camera/gmwalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace gmwalktest {

constexpr uint32_t PLAYER = 7;
// A copy of the turn rate in gmwalk.cpp, which is out of reach in an unnamed namespace; the two
// must change together.
constexpr float RATE = 2.0943952f;

// One walkDirection call in full; send is false for a prediction that makes no request.
struct Walk {
    float unit[2];
    float distance;
    int forward, side;
    bool send;
};

// By default camera, character and ground hit all lie along +x, so a test that changes nothing
// sees no turn. Time moves only when a test advances now.
struct FakeWorld {
    uint32_t now = 1000;
    bool agent = true;
    MapPos position = {100, 200, 0, 0};
    float facing[2] = {1, 0};
    bool atRest = true;
    bool rayHits = true;
    float hit[3] = {1000, 200, 5};
    std::set<uint32_t> held;
    float view[3] = {1, 0, 0};
    bool freeLook = false;
    MapMissionStart start = {30, 40, 0, 1};
    std::vector<std::string> log;
    std::vector<Walk> walks;
};

// The world table holds plain function pointers, so its lambdas cannot capture; they reach the
// current test's world through this pointer.
FakeWorld* s_fake = nullptr;

// Rounds to three decimals and lets %g drop trailing zeros, so log lines can be compared as exact
// text.
std::string Num(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(value * 1000) / 1000);
    return text;
}

// Filled in the order of GmWalkWorld. Requests, camera calls and lookups leave a log line, while
// reads of state and setFacing do not, so tests check the facing in the world itself.
const GmWalkWorld FAKE = {
    [] { return s_fake->now; },
    [](uint32_t playerId, MapPos* point) {
        EXPECT_EQ(playerId, PLAYER);
        *point = s_fake->position;
        return s_fake->agent;
    },
    [](float facing[2]) {
        facing[0] = s_fake->facing[0];
        facing[1] = s_fake->facing[1];
    },
    [](float x, float y) {
        s_fake->facing[0] = x;
        s_fake->facing[1] = y;
    },
    [](uint32_t) { return s_fake->atRest; },
    [](const float screen[2], float hit[3], uint32_t* plane) {
        // Logged before the outcome is known, so a miss still shows up as a cast.
        s_fake->log.push_back("ray(" + Num(screen[0]) + "," + Num(screen[1]) + ")");
        std::copy(s_fake->hit, s_fake->hit + 3, hit);
        *plane = 2;
        return s_fake->rayHits;
    },
    [](uint32_t command) { return s_fake->held.count(command) != 0; },
    [](float vector[3]) { std::copy(s_fake->view, s_fake->view + 3, vector); },
    [] { return s_fake->freeLook; },
    [](uint32_t request, uint32_t value) {
        s_fake->log.push_back("cam(" + std::to_string(request) + "," + std::to_string(value) + ")");
    },
    [] { s_fake->log.push_back("noteTurn"); },
    [](const float unit[2], float distance, float forward, float side, bool send) {
        // The log line carries just the axes; direction and distance are kept in walks for the
        // tests that measure them.
        s_fake->walks.push_back({{unit[0], unit[1]}, distance, int(forward), int(side), send});
        s_fake->log.push_back(std::string(send ? "walk" : "predict") + "(" +
                              std::to_string(int(forward)) + "," + std::to_string(int(side)) + ")");
    },
    [](const CharCliMapPos& point) {
        s_fake->log.push_back("goto(" + Num(point.x) + "," + Num(point.y) + "," +
                              std::to_string(point.plane) + ")");
    },
    [](float turn) { s_fake->log.push_back("rotate(" + Num(turn) + ")"); },
    [] { s_fake->log.push_back("stop"); },
    [](const CharCliMapPos& point) {
        s_fake->log.push_back("mapPoint(" + Num(point.x) + "," + Num(point.y) + "," +
                              std::to_string(point.plane) + ")");
    },
    [](const float point[3]) {
        s_fake->log.push_back("cursor(" + Num(point[0]) + "," + Num(point[1]) + "," +
                              Num(point[2]) + ")");
    },
    [](uint32_t index) -> const MapMissionStart* {
        s_fake->log.push_back("missionPoint(" + std::to_string(index) + ")");
        return index == 3 ? &s_fake->start : nullptr;
    },
};

using Log = std::vector<std::string>;

// Walking state is module-wide and outlives a test, so the fixture has to bring it back to a known
// start each time.
class GmWalkTest : public ::testing::Test {
protected:
    // The fake must be in place before GmWalkDisable, whose reset may already call the camera.
    // Disabling first also clears the flags that enabling alone would keep.
    void SetUp() override {
        s_fake = &m_world;
        GmWalkSetWorldForTest(&FAKE);
        GmWalkDisable();
        GmWalkEnable(PLAYER);
        GmWalkSetDoubleTap(false);
        Settle();
    }
    // Disabling comes first because it may still log camera calls into the fake, which must not be
    // gone yet.
    void TearDown() override {
        GmWalkDisable();
        GmWalkSetWorldForTest(nullptr);
        s_fake = nullptr;
    }
    // Releases every key and lets the stop of an earlier test go out, then forgets the record.
    void Settle() {
        // Emptied before the releases, since a key up would otherwise find the opposite key held
        // and press it again.
        m_world.held.clear();
        // Key releases do not end autorun, so it is switched off by itself.
        GmWalkStopAutorun();
        for (uint32_t command : {145u, 146u, 162u, 163u, 172u, 173u}) {
            uint32_t handled = 0;
            GmWalkKeyUp(command, &handled);
        }
        // The first tick sends the pending stop and the second finds nothing to do. 600 ms also
        // outlasts the tap window and the 500 ms turn-around hold.
        Tick(0.016f, 600);
        Tick(0.016f, 600);
        Take();
        m_world.walks.clear();
    }
    void Down(uint32_t command) {
        uint32_t handled = 0;
        GmWalkKeyDown(command, &handled);
        EXPECT_EQ(handled, 1u) << command;
        m_world.held.insert(command);
    }
    void Up(uint32_t command) {
        uint32_t handled = 0;
        m_world.held.erase(command);
        GmWalkKeyUp(command, &handled);
        EXPECT_EQ(handled, 1u) << command;
    }
    // The two times are independent: seconds drives turning and ms moves the clock. Tick(0, 16)
    // passes time without turning the character.
    void Tick(float seconds = 0.016f, uint32_t ms = 16) {
        m_world.now += ms;
        GmWalkTick(seconds);
    }
    Log Take() {
        Log log;
        log.swap(m_world.log);
        return log;
    }
    static std::string Last(const Log& log) { return log.empty() ? "none" : log.back(); }
    float FacingAngle() const { return std::atan2(m_world.facing[1], m_world.facing[0]); }

    FakeWorld m_world;
};

// Each sequence of key presses and releases, then one tick: the request it makes.
TEST_F(GmWalkTest, KeyPairsGiveTheAxesOfTheRequest) {
    struct Case {
        const char* name;
        std::vector<int> steps; // positive: down; negative: up
        const char* request;    // the last request of the tick; "none"
    } cases[] = {
        {"forward", {173}, "walk(1,0)"},
        {"backward overrides forward", {173, 172}, "walk(-1,0)"},
        {"forward back while still held", {173, 172, -172}, "walk(1,0)"},
        {"released while the other is not held", {173, 172, -172, -173}, "none"},
        {"side minus", {145}, "walk(0,-1)"},
        {"side plus wins", {145, 146}, "walk(0,1)"},
        {"side minus back while held", {145, 146, -146}, "walk(0,-1)"},
        {"forward and side", {173, 146}, "walk(1,1)"},
        {"autorun", {183}, "walk(1,0)"},
        {"autorun off again", {183, 183}, "none"},
        {"autorun ends forward", {173, 183}, "walk(1,0)"},
        {"forward ends autorun", {183, 173, -173}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settle();
        // The steps run without a tick between them, so only the final key state counts. A key
        // pressed and released here leaves nothing to send, not even a stop.
        for (int step : c.steps)
            step > 0 ? Down(uint32_t(step)) : Up(uint32_t(-step));
        Tick();
        Log log = Take();
        // Keeps movement requests and stops; camera and turn lines would otherwise hide the last
        // request.
        std::erase_if(log, [](const std::string& line) {
            return line.rfind("walk", 0) != 0 && line != "stop";
        });
        EXPECT_EQ(Last(log), c.request);
    }
    // Starts at 1, so the check proves that the call itself writes the 0.
    uint32_t handled = 1;
    GmWalkKeyDown(174, &handled);
    EXPECT_EQ(handled, 0u) << "a command that is not walking's was taken";
}

TEST_F(GmWalkTest, DoubleTapForwardTogglesAutorun) {
    GmWalkSetDoubleTap(true);
    Down(173);
    Up(173);
    m_world.now += 150;
    // 150 ms after the first press is inside the 200 ms window.
    Down(173); // the second tap within the window
    Up(173);
    Tick();
    EXPECT_EQ(m_world.walks.back().forward, 1) << "the double tap did not start autorun";
    Take();
    Tick(0.016f, 100);
    EXPECT_TRUE(std::find(m_world.log.begin(), m_world.log.end(), "stop") == m_world.log.end())
        << "autorun stopped by itself";
    Down(173); // a third tap within the window of the second: forward again, autorun off
    Up(173);
    Take();
    Tick();
    // The second tap was used up by autorun, so this press counted as a first one and its release
    // ended the run.
    EXPECT_EQ(Take(), (Log{"stop", "cam(4,0)"}));

    // A second tap after the window is only forward.
    Down(173);
    Up(173);
    m_world.now += 250;
    Down(173);
    Up(173);
    Tick();
    // No tick falls between these presses, so an empty log means that neither forward nor autorun
    // was left on.
    EXPECT_EQ(Take(), Log{}) << "a late second tap started autorun";

    // Without double taps, two quick taps are only forward.
    GmWalkSetDoubleTap(false);
    Settle();
    Down(173);
    Up(173);
    m_world.now += 50;
    Down(173);
    Up(173);
    Tick();
    Log log = Take();
    EXPECT_TRUE(std::find(log.begin(), log.end(), "walk(1,0)") == log.end()) << log.size();
}

TEST_F(GmWalkTest, DoubleTapBackwardTurnsAroundAndHoldsTheCameraHalfASecond) {
    GmWalkSetDoubleTap(true);
    m_world.view[0] = 0;
    // The length of 2 also shows that the view is normalised before it is reversed.
    m_world.view[1] = 2; // the camera looks along +y
    Down(172);
    Up(172);
    m_world.now += 100;
    Down(172);
    // Passing 0 ms keeps the clock at the moment of the press, from which the camera hold is
    // counted.
    Tick(0.016f, 0);
    Log log = Take();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "walk(1,0)") << "the turn around is a short forward move";
    const Walk& walk = m_world.walks.back();
    EXPECT_EQ(walk.distance, 2);
    EXPECT_NEAR(walk.unit[1], -1, 1e-5) << "not towards the camera";
    EXPECT_NEAR(m_world.facing[1], -1, 1e-5) << "the facing did not turn towards the camera";
    EXPECT_EQ(Last(log), "cam(4,1)");
    Up(172);
    Tick(0.016f, 300);
    EXPECT_TRUE(std::find(m_world.log.begin(), m_world.log.end(), "cam(4,0)") == m_world.log.end())
        << "the camera let go within the turn-around's half second";
    // 600 ms after the press the hold is over, and the keyboard camera mode is released without
    // any key change.
    Tick(0.016f, 300);
    Log after = Take();
    EXPECT_EQ(Last(after), "cam(4,0)");

    // X turns around too; not while a mouse button is held.
    m_world.position.x += 10;
    // The character has moved by 10, so the short move gets a new destination and is not dropped
    // as a repeat.
    Down(177);
    Tick(0.016f, 0);
    EXPECT_FALSE(m_world.walks.empty());
    Take();
    m_world.walks.clear();
    // Bit 4 is the right button, one of those that make TurnAround refuse.
    GmWalkMouseButtons(4, true);
    Down(177);
    Tick(0.016f, 0);
    EXPECT_TRUE(m_world.walks.empty()) << "turned around with a mouse button held";
}

TEST_F(GmWalkTest, TurningRampsUpWhileMovingAndIsFullAtRest) {
    // Full rate at once without a move key.
    Down(163);
    const float before = FacingAngle();
    Tick(0.1f, 100);
    // On the spot there is no ramp: the first 0.1 second already turns the full 0.209 radians,
    // negative for turn minus.
    EXPECT_NEAR(FacingAngle() - before, -RATE * 0.1f, 1e-4);
    EXPECT_EQ(Take(), (Log{"noteTurn", "rotate(-1)", "cam(4,1)"}));
    Up(163);
    Settle();

    m_world.facing[0] = 1; // where the camera looks: the first move key turns nothing
    m_world.facing[1] = 0;
    Down(173);
    Down(163);
    // Held 0, 0.125, ... seconds before each tick.
    const float scales[] = {0.425f, 0.425f, 0.425f, 0.425f, 0.565f,
                            0.565f, 0.752f, 0.752f, 1.0f,   1.0f};
    // Steps of 0.125 add up exactly in binary, so the hold time meets 0.5, 0.75 and 1.0 without
    // rounding. The ten ticks turn about 1.66 radians in all, which keeps atan2 from wrapping.
    for (float scale : scales) {
        const float angle = FacingAngle();
        Tick(0.125f, 125);
        EXPECT_NEAR(FacingAngle() - angle, -RATE * 0.125f * scale, 1e-4) << scale;
    }

    // While the character moves by other means and no move key is down, turning does nothing.
    Up(173);
    Up(163);
    Settle();
    m_world.atRest = false;
    Down(162);
    const float still = FacingAngle();
    Tick(0.1f, 100);
    EXPECT_EQ(FacingAngle(), still);
    // The turn is discarded while the axes are read, so there is not even a noteTurn.
    EXPECT_TRUE(Take().empty());
}

TEST_F(GmWalkTest, ForwardAndSideCombineAlongTheFacing) {
    // Unit length, as Combine expects of a facing; the side vector is this one turned a quarter
    // clockwise.
    const float f[2] = {0.6f, 0.8f};
    const float side[2] = {f[1], -f[0]};
    struct Case {
        std::vector<uint32_t> keys;
        float x, y; // before normalising
    } cases[] = {
        {{173, 145}, 2 * f[0] - side[0], 2 * f[1] - side[1]},
        {{172, 145}, -f[0] - side[0], -f[1] - side[1]},
        {{146}, side[0], side[1]},
        {{172}, -f[0], -f[1]},
    };
    for (const Case& c : cases) {
        Settle();
        // The camera is pointed along f because the first tick of a move key turns the character
        // to the view.
        m_world.view[0] = f[0];
        m_world.view[1] = f[1];
        for (uint32_t key : c.keys)
            Down(key);
        Tick(0, 16);
        ASSERT_FALSE(m_world.walks.empty());
        // For forward with side minus the sum is 0.4, 2.2 with length 2.236, so the expected
        // direction is about 0.179, 0.984.
        const float length = std::hypot(c.x, c.y);
        EXPECT_NEAR(m_world.walks.back().unit[0], c.x / length, 1e-5);
        EXPECT_NEAR(m_world.walks.back().unit[1], c.y / length, 1e-5);
        EXPECT_EQ(m_world.walks.back().distance, 768);
        for (uint32_t key : c.keys)
            Up(key);
    }
}

TEST_F(GmWalkTest, AMoveKeyFirstFacesWhereTheCameraLooksUnlessFreeLook) {
    m_world.view[0] = 0;
    m_world.view[1] = -3;
    Down(173);
    Tick(0, 16);
    EXPECT_NEAR(m_world.facing[1], -1, 1e-6);
    EXPECT_NEAR(m_world.walks.back().unit[1], -1, 1e-6);
    Up(173);
    Settle();
    // Facing and camera now differ by a quarter turn, so an unwanted turn to the view would show.
    m_world.facing[0] = 1;
    m_world.facing[1] = 0;
    m_world.freeLook = true;
    Down(173);
    Tick(0, 16);
    EXPECT_EQ(m_world.facing[0], 1) << "free look turned the character to the camera";
}

TEST_F(GmWalkTest, MouseLookStrafesAndBothButtonsRun) {
    GmWalkMouseButtons(4, true);
    Down(162); // turn plus strafes to side minus
    Tick();
    // Neither noteTurn nor rotate appears, because the turn key was converted into a strafe before
    // turning is handled.
    EXPECT_EQ(Take(), (Log{"walk(0,-1)", "cam(4,1)"})) << "A did not strafe under mouse look";
    Up(162);
    Down(163);
    Tick();
    EXPECT_EQ(Take(), (Log{"walk(0,1)"}));
    Up(163);
    // With the right button still down the left one starts no click and hold, so the keyboard
    // branch sees both buttons.
    GmWalkMouseDownElsewhere();
    Tick();
    EXPECT_EQ(Take(), (Log{"walk(1,0)"})) << "both buttons did not run forward";
    GmWalkMouseUp();
    Tick();
    EXPECT_EQ(Take(), (Log{"stop", "cam(4,0)"}));
}

// Click and hold: a walk to the ground point, then after 750 ms running towards the cursor,
// re-aimed every 100 ms, and one stop on release.
TEST_F(GmWalkTest, ClickAndHoldRunsTowardsTheCursor) {
    const float point[2] = {0.25f, -0.5f};
    GmWalkMouseDownGround(point);
    EXPECT_EQ(Take(), (Log{"ray(0.25,-0.5)", "cursor(1000,200,5)", "goto(1000,200,2)"}));
    Tick(0.016f, 740);
    EXPECT_TRUE(Take().empty()) << "ran towards the cursor before 750 ms";
    // 760 ms after the press, past the 750 ms limit; the 100 ms re-aim interval is counted from
    // this tick.
    Tick(0.016f, 20);
    EXPECT_EQ(Take(), (Log{"ray(0.25,-0.5)", "walk(1,0)", "cam(6,1)"}));
    // Moving the hit point changes the destination; an unchanged one would be dropped as a repeat
    // and log only the ray.
    m_world.hit[1] = 600;
    Tick(0.016f, 50);
    EXPECT_TRUE(Take().empty()) << "re-aimed within 100 ms";
    Tick(0.016f, 60);
    EXPECT_EQ(Take(), (Log{"ray(0.25,-0.5)", "walk(1,0)"}));
    // From 100, 200 to the hit at 1000, 600 the offset is 900, 400.
    EXPECT_NEAR(m_world.walks.back().unit[1], 400 / std::hypot(900.0f, 400.0f), 1e-5);
    m_world.hit[1] = 800;
    const float moved[2] = {0.5f, 0.5f};
    GmWalkMouseMove(moved);
    Tick(0.016f, 110);
    EXPECT_EQ(Take(), (Log{"ray(0.5,0.5)", "walk(1,0)"}));
    GmWalkMouseUp();
    // The stop comes from the release itself, without waiting for a tick.
    EXPECT_EQ(Take(), (Log{"cam(6,0)", "stop"}));
    Tick();
    EXPECT_TRUE(Take().empty());

    // A right button pressed while it runs ends it too.
    GmWalkMouseDownGround(point);
    Tick(0.016f, 800);
    Take();
    GmWalkMouseButtons(4, true);
    EXPECT_EQ(Take(), (Log{"cam(6,0)", "stop"}));
}

// After a request at t0: what a change of direction is worth by its size and the time since.
TEST_F(GmWalkTest, ChangesOfDirectionAreSentByThreshold) {
    struct Case {
        uint32_t ms;
        float angle;         // radians turned: a change of 2 - 2 cos(angle)
        const char* request; // null: none
    } cases[] = {
        {30, 0.5f, nullptr},      // within 50 ms nothing at all
        {100, 0.317f, "predict"}, // 0.1: only the prediction
        {300, 0.317f, "predict"}, // below 0.268
        {300, 0.6f, "walk"},      // 0.349
        {600, 0.03f, "walk"},     // 0.0009
        {600, 0.01f, nullptr},    // 0.0001
    };
    m_world.atRest = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        Settle();
        m_world.facing[0] = 1;
        m_world.facing[1] = 0;
        Down(173);
        Tick(0, 16);
        Take();
        // The facing is set directly instead of with a turn key, since a changed turn rate would
        // send a request regardless of the thresholds.
        m_world.facing[0] = std::cos(c.angle);
        m_world.facing[1] = std::sin(c.angle);
        Tick(0, c.ms);
        Log log = Take();
        if (!c.request) {
            EXPECT_EQ(log, Log{});
        } else {
            // One line exactly: a change produces either a request or a prediction, not both.
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], std::string(c.request) + "(1,0)");
        }
        Up(173);
    }
    // A destination closer than 256 is renewed at once.
    Settle();
    Down(173);
    Tick(0, 16);
    Take();
    // Leaves 200 units to the old destination, inside the 256 limit, so just 16 ms later the
    // straight run is renewed.
    m_world.position.x += 768 - 200;
    Tick(0, 16);
    EXPECT_EQ(Take(), (Log{"walk(1,0)"}));
}

TEST_F(GmWalkTest, ReleasingTheKeysSendsOneStop) {
    Down(173);
    Tick();
    Tick();
    Up(173);
    Take();
    Tick();
    // Once the released axes are recorded, later ticks see no change, so the stop is not repeated.
    EXPECT_EQ(Take(), (Log{"stop", "cam(4,0)"}));
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_TRUE(Take().empty());
}

TEST_F(GmWalkTest, SteeringRunsAlongTheCameraAndStopsOnZero) {
    m_world.view[0] = 0;
    m_world.view[1] = 1;
    const float right[2] = {1, 0};
    GmWalkSetSteering(right);
    Tick(0.016f, 16);
    EXPECT_EQ(Take(), (Log{"walk(1,0)", "cam(3,1)"}));
    EXPECT_NEAR(m_world.walks.back().unit[0], 1, 1e-5) << "steering right of a +y camera";
    // 10 ms is under the 16 ms steering interval, and the camera mode is already on.
    Tick(0.016f, 10);
    EXPECT_TRUE(Take().empty()) << "steering refreshed within 16 ms";
    const float none[2] = {0, 0};
    GmWalkSetSteering(none);
    Tick();
    // The zero vector takes effect on the tick: camera mode off, then one stop, with the facing
    // turned to the view beforehand.
    EXPECT_EQ(Take(), (Log{"cam(3,0)", "stop"}));
    EXPECT_NEAR(m_world.facing[1], 1, 1e-6);
}

TEST_F(GmWalkTest, ExternalMovementRecordsKeysWithoutRequests) {
    Down(173);
    Tick();
    Take();
    GmWalkSuspend(); // another movement takes over
    Take();
    m_world.position.x += 500;
    for (int i = 0; i < 40; ++i)
        Tick();
    EXPECT_TRUE(Take().empty()) << "a request went out during an external movement";
    Down(146); // a walking key takes over again
    Tick();
    // The forward key was never released, so it joins the new side key in the first request after
    // the takeover.
    EXPECT_EQ(Take(), (Log{"walk(1,1)"}));
}

TEST_F(GmWalkTest, DisabledWalkingOnlyKeepsItsKeys) {
    GmWalkDisable();
    Down(173);
    Tick();
    const float point[2] = {0, 0};
    GmWalkMouseDownGround(point);
    GmWalkTeleportToMapPoint(3);
    // The player check comes before the ray and the start point lookup, so not even those are
    // logged.
    EXPECT_TRUE(Take().empty());
    GmWalkEnable(PLAYER);
    Tick();
    EXPECT_EQ(Take(), Log{}) << "enabling kept a key pressed before";
    Down(173);
    Tick();
    EXPECT_EQ(Take(), (Log{"walk(1,0)", "cam(4,1)"}));
    Up(173);
    Settle();
    // The player id is still set, but the tick returns as soon as no position can be read.
    m_world.agent = false;
    Down(173);
    Tick();
    EXPECT_TRUE(Take().empty()) << "walked without an agent view";
}

TEST_F(GmWalkTest, TeleportsAndWalkToGoToTheirPoints) {
    const float point[2] = {0.1f, 0.2f};
    GmWalkTeleportToScreenPoint(point);
    // The plane of 2 is the one the fake ray reports; the hit's height is not sent.
    EXPECT_EQ(Take(), (Log{"ray(0.1,0.2)", "mapPoint(1000,200,2)"}));
    GmWalkTeleportToMapPoint(3);
    GmWalkTeleportToMapPoint(4);
    // Index 4 has no start point in the fake, so its lookup is logged but no map point follows.
    EXPECT_EQ(Take(), (Log{"missionPoint(3)", "mapPoint(30,40,0)", "missionPoint(4)"}));
    m_world.rayHits = false;
    GmWalkTeleportToScreenPoint(point);
    EXPECT_EQ(Take(), (Log{"ray(0.1,0.2)"}));

    GmWalkGoto({50, 60, 1, 0});
    GmWalkGoto({50, 60, 1, 0});
    EXPECT_EQ(Take(), (Log{"goto(50,60,1)"})) << "the same point twice";
}

} // namespace gmwalktest
