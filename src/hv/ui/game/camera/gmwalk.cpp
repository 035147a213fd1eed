/*
 * Turns key state, a steering vector and a held left click into walk, goto, rotate and stop calls
 * made through the s_world table. The input functions mostly just update s_walk; GmWalkTick then
 * serves one source per tick, in the order click and hold, turn-around, steering, keyboard, and
 * last settles the keyboard camera mode. Requests go through the Send functions, whose memory of
 * the last request filters out repeats, so a direct s_world call would leave that memory stale.
 * FLAG_EXTERNAL keeps the keyboard branch silent while something else moves the character, until
 * fresh walking input clears it.
 */
#include "hv/ui/game/camera/gmwalk.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/rtltime.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/game/camera/gmcam.h"

namespace {

// Survives GmWalkReset and GmWalkEnable but not GmWalkDisable, after which the setting has to be
// made again.
constexpr uint32_t FLAG_DOUBLE_TAP = 1u << 0;
constexpr uint32_t FLAG_EXTERNAL = 1u << 1; // something else moves the character

constexpr uint32_t KEYSTATES = 7; // tap flags by the tap timer's code
constexpr uint32_t TAP_FORWARD = 1;
constexpr uint32_t TAP_BACKWARD = 2;
// A press at 1000 ms pairs with a second one up to 1199 ms; at 1200 the first has lapsed.
constexpr uint32_t TAP_WINDOW_MS = 200;

constexpr float TURN_RATE = 2.0943952f; // radians a second: a third of a turn
// With renewal at 256 units left, a straight run sends its next request after about 512 units.
constexpr float MOVE_DISTANCE = 768;
constexpr float TURN_AROUND_DISTANCE = 2;
constexpr float HALF_PI = 1.57079633f;
constexpr uint32_t REFRESH_MS = 50; // a prediction-only update at most this often
constexpr uint32_t COARSE_MS = 250; // before this no change of direction is worth a request
constexpr uint32_t FINE_MS = 500;   // from here on a small change is
// Both change limits are squared distances between unit vectors, 2 - 2 cos(angle): 0.268 is about
// 30 degrees and 0.0003 about 1 degree.
constexpr float COARSE_CHANGE = 0.268f;
constexpr float FINE_CHANGE = 0.0003f;
constexpr float RENEW_DISTANCE_SQ = 256.0f * 256.0f; // a destination this close is always renewed
constexpr uint32_t STEERING_MS = 16;
constexpr uint32_t HOLD_FIRST_MS = 750; // click and hold: running towards the cursor from here
constexpr uint32_t HOLD_AGAIN_MS = 100; // then re-aimed this often
constexpr uint32_t TURN_AROUND_MS = 500;
// Squared as well: a cursor move shorter than about 0.032 in screen units is ignored.
constexpr float MOVED_SQ = 0.001f;
constexpr uint32_t NO_PLANE = 0xFFFFFFFF; // a destination stored by a direction request

constexpr uint32_t CAM_STEERING = GM_CAM_REQUEST_FOLLOW_A;
constexpr uint32_t CAM_KEYBOARD = GM_CAM_REQUEST_FOLLOW_B;
constexpr uint32_t CAM_CLICK = GM_CAM_REQUEST_FOLLOW_C;

constexpr GmWalkCommand COMMANDS[] = {GM_WALK_SIDE_MINUS,  GM_WALK_SIDE_PLUS, GM_WALK_TURN_PLUS,
                                      GM_WALK_TURN_MINUS,  GM_WALK_BACKWARD,  GM_WALK_FORWARD,
                                      GM_WALK_TURN_AROUND, GM_WALK_AUTORUN};

// Resolved state rather than raw keys: pressing one key of an opposite pair clears the other, so
// the newest press wins and the two are never both set.
struct Keys {
    bool autorun, forward, backward, sideMinus, sidePlus, turnPlus, turnMinus;
};

// The last* fields describe what was last requested, not what is pressed. GmWalkReset leaves them
// alone, so the next keyboard tick still notices that movement ended and sends the stop.
struct WalkState {
    uint32_t playerId = 0;
    uint32_t flags = 0;
    // Relative to the camera: 0, 1 is straight ahead and 1, 0 is to its right.
    float steering[2] = {};
    // Infinity stands for no destination. It equals no finite point, so the next move or goto is
    // never taken for a repeat.
    MapPos lastDest = {std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity(), 0, 0};
    float lastRotation = 0;
    float clickPoint[2] = {};
    bool turnAroundRequest = false;
    // 0 means no hold is running, so a start time is stored as at least 1.
    uint32_t turnAroundTime = 0;
    Keys keys = {};
    bool taps[KEYSTATES] = {};
    uint32_t tapStart[KEYSTATES] = {};
    // Seconds spent turning while moving. It is infinite after a turn on the spot, so starting to
    // run in mid-turn keeps the full turn rate.
    float turnHold = 0;
    bool keyboardMoving = false;
    bool steeringOn = false;
    uint32_t steeringTime = 0;
    uint32_t mouseBits = 0;
    bool clickSteering = false;
    // 0 means no hold is being timed, which keeps ClickAndHold out of the tick.
    uint32_t clickTime = 0;
    int lastForward = 0, lastSide = 0;
    float lastTurn = 0;
    // Set by a request or a change of turn, not by a prediction, so the time thresholds keep
    // measuring from what was really sent.
    uint32_t lastRequestTime = 0;
};

WalkState s_walk;

// The engine's world.
uint32_t EngineNow() {
    return TimeGetMs();
}

// On false the point is left unwritten, so callers must not read it.
bool EngineAgentPoint(uint32_t playerId, MapPos* point) {
    const uint32_t agent = CharCliPlayerGetAgentId(playerId);
    if (!agent || !AvValidate(agent))
        return false;
    const AgentPoint p = AgentGetPoint(agent);
    *point = {p.x, p.y, p.plane, 0};
    return true;
}

bool EngineAtRest(uint32_t playerId) {
    float velocity[3] = {};
    AvGetVelocity(CharCliPlayerGetAgentId(playerId), velocity);
    const bool still = velocity[0] == 0 && velocity[1] == 0 && velocity[2] == 0;
    // An immobile character counts as moving: it must not turn on the spot either.
    return still && !CharCliControlledGetFlag();
}

// Unprojects the screen point at depth 0 and depth 1 and follows the line between them. Two equal
// points give no direction and count as a miss.
bool EngineCastRay(const float screen[2], float hit[3], uint32_t* plane) {
    float nearPoint[3], farPoint[3];
    GrTransformScreenToWorld(nearPoint, screen[0], screen[1], 0);
    GrTransformScreenToWorld(farPoint, screen[0], screen[1], 1);
    float dir[3] = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1],
                    farPoint[2] - nearPoint[2]};
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (!(length > 0))
        return false;
    for (float& d : dir)
        d /= length;
    return MapIntersectRay(nearPoint, dir, hit, plane);
}

void EngineViewVector(float vector[3]) {
    GmCamGetViewVector(vector, false);
}

void EngineWalkDirection(const float unit[2], float distance, float forward, float side,
                         bool send) {
    CharCliWalkDirection(unit, distance, forward, side, send);
}

void EngineShowCursor(const float point[3]) {
    AvSetTargetCursor(point);
}

const MapMissionStart* EngineMissionPoint(uint32_t index) {
    return MapGetMissionPoint(1, index);
}

// Filled by position, so the order must match GmWalkWorld. Slots such as noteTurn and stop have
// the same type, and swapping them would still compile.
const GmWalkWorld ENGINE_WORLD = {
    EngineNow,          EngineAgentPoint,   CharCliGetControlledFacing, CharCliMoveToPoint,
    EngineAtRest,       EngineCastRay,      GmWalkIsCommandHeld,        EngineViewVector,
    GmCamIsFreeLook,    GmCamSetMode,       GmCamNoteWalkInput,         EngineWalkDirection,
    CharCliWalkToPoint, CharCliSetRotation, CharCliStopMoving,          CharCliSendMapPoint,
    EngineShowCursor,   EngineMissionPoint,
};

const GmWalkWorld* s_world = &ENGINE_WORLD;

uint32_t NowAtLeastOne() {
    return std::max<uint32_t>(s_world->now(), 1);
}

// Leaves the vector as it was and returns false when it has no length; the negated test also
// catches NaN.
bool Normalise(float v[2]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (!(length > 0))
        return false;
    v[0] /= length;
    v[1] /= length;
    return true;
}

// The ground direction the camera looks along, unit length; false when it looks straight down.
bool ViewDirection(float out[2]) {
    float view[3] = {};
    s_world->getViewVector(view);
    out[0] = view[0];
    out[1] = view[1];
    return Normalise(out);
}

// Does nothing when the camera looks straight down, so the old facing stays.
void FaceTheCamera() {
    float facing[2];
    if (ViewDirection(facing))
        s_world->setFacing(facing[0], facing[1]);
}

// A tap flag lasts for the double-tap window from its press.
bool TapPending(uint32_t code, uint32_t now) {
    // Expiry is noticed on the next query, not by a timer. The unsigned difference stays right
    // when the millisecond clock wraps.
    if (s_walk.taps[code] && now - s_walk.tapStart[code] >= TAP_WINDOW_MS)
        s_walk.taps[code] = false;
    return s_walk.taps[code];
}

void StartTap(uint32_t code, uint32_t now) {
    s_walk.taps[code] = true;
    s_walk.tapStart[code] = now;
}

// Projects a destination from the position: from 100, 200 along +x at distance 768 it is 868, 200.
// A direction without length sends nothing.
void SendMove(const MapPos& position, const float direction[2], float distance, int forward,
              int side, bool send) {
    float unit[2] = {direction[0], direction[1]};
    if (!Normalise(unit))
        return;
    const float x = position.x + unit[0] * distance, y = position.y + unit[1] * distance;
    // NO_PLANE is part of the comparison, so a goto to the same x and y does not block a direction
    // request.
    if (x == s_walk.lastDest.x && y == s_walk.lastDest.y && s_walk.lastDest.plane == NO_PLANE)
        return;
    // A prediction must not replace the remembered destination, because later changes of direction
    // are measured against the one really requested.
    if (send)
        s_walk.lastDest = {x, y, NO_PLANE, 0};
    s_world->walkDirection(unit, distance, float(forward), float(side), send);
}

// The plane counts too: the same x and y on another plane is a new destination.
void SendGoto(const MapPos& point) {
    const MapPos& last = s_walk.lastDest;
    if (point.x == last.x && point.y == last.y && point.plane == last.plane)
        return;
    s_walk.lastDest = point;
    s_world->walkToPoint({point.x, point.y, point.plane});
}

void SendRotation(float turn) {
    if (turn == s_walk.lastRotation)
        return;
    s_walk.lastRotation = turn;
    s_world->rotate(turn);
}

// Forgetting the destination lets the same point be requested again after the stop; otherwise it
// would be dropped as a repeat.
void SendStop() {
    s_walk.lastDest = {std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity(), 0, 0};
    s_world->stop();
}

// Callers check clickSteering first, so releasing a short click sends no stop and the walk to the
// clicked point goes on.
void EndClickSteering() {
    FaceTheCamera();
    s_world->setCameraMode(CAM_CLICK, 0);
    SendStop();
    s_walk.clickSteering = false;
}

// Only files the request; the direction comes from the camera on the next tick. The tap is used up
// even when a held mouse button refuses the turn.
void TurnAround(uint32_t now) {
    s_walk.taps[TAP_BACKWARD] = false;
    if (s_walk.mouseBits & (GM_WALK_MOUSE_LEFT | GM_WALK_MOUSE_OTHER))
        return;
    s_walk.turnAroundRequest = true;
    s_walk.turnAroundTime = std::max<uint32_t>(now, 1);
}

// With double taps on, a first press runs and arms the timer, and a second within the window
// switches to autorun. Forward is cleared then, so releasing the key does not end the run.
void ForwardDown(uint32_t now) {
    Keys& keys = s_walk.keys;
    if (s_walk.flags & FLAG_DOUBLE_TAP) {
        if (TapPending(TAP_FORWARD, now)) {
            keys.autorun = true;
            keys.forward = false;
            // Using up the tap makes a third quick press an ordinary forward again, which ends
            // autorun.
            s_walk.taps[TAP_FORWARD] = false;
        } else {
            StartTap(TAP_FORWARD, now);
            keys.forward = true;
            keys.autorun = false;
        }
    } else {
        keys.forward = true;
        keys.autorun = false;
    }
    keys.backward = false;
}

void BackwardDown(uint32_t now) {
    Keys& keys = s_walk.keys;
    if ((s_walk.flags & FLAG_DOUBLE_TAP) && TapPending(TAP_BACKWARD, now)) {
        TurnAround(now);
        return;
    }
    if (s_walk.flags & FLAG_DOUBLE_TAP)
        StartTap(TAP_BACKWARD, now);
    keys.backward = true;
    keys.autorun = false;
    keys.forward = false;
}

float Distance2(float ax, float ay, float bx, float by) {
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// How far this tick's direction has moved from the way to the last destination.
float DirectionChange(const MapPos& position, const float direction[2]) {
    // The result is 0 for the same way, 2 at a right angle and 4 for the opposite way. Without a
    // destination, or when standing on it, it is infinite and passes any threshold.
    float toLast[2] = {s_walk.lastDest.x - position.x, s_walk.lastDest.y - position.y};
    if (!std::isfinite(toLast[0]) || !std::isfinite(toLast[1]) || !Normalise(toLast))
        return std::numeric_limits<float>::infinity();
    return Distance2(direction[0], direction[1], toLast[0], toLast[1]);
}

// Steps from 42.5 percent, about 51 degrees a second, to the full 120 after one second, so a short
// tap while running corrects the course gently.
float TurnScale(float hold) {
    if (hold < 0.5f)
        return 0.425f;
    if (hold < 0.75f)
        return 0.565f;
    if (hold < 1.0f)
        return 0.752f;
    return 1.0f;
}

// Click and hold: running towards the cursor once the button stayed down long enough.
void ClickAndHold(const MapPos& position, uint32_t now, bool external) {
    // clickTime restarts at each aim, so the shorter limit applies once running has begun: pressed
    // at 1000 ms, it first aims at 1750 and may aim again at 1850.
    const uint32_t held = now - s_walk.clickTime;
    if (held < HOLD_FIRST_MS && !(s_walk.clickSteering && held >= HOLD_AGAIN_MS))
        return;
    float hit[3];
    uint32_t plane = 0;
    // When the ray misses, the earlier destination stays in force, while the camera mode and the
    // timer below still go ahead.
    if (!external && s_world->castRay(s_walk.clickPoint, hit, &plane)) {
        const float toward[2] = {hit[0] - position.x, hit[1] - position.y};
        SendMove(position, toward, MOVE_DISTANCE, 1, 0, true);
    }
    if (!s_walk.clickSteering) {
        s_world->setCameraMode(CAM_CLICK, 1);
        s_walk.clickSteering = true;
    }
    s_walk.clickTime = now;
}

void TurnAroundNow(const MapPos& position) {
    // Cleared before the view is read, so a vertical camera drops the request instead of retrying
    // it each tick.
    s_walk.turnAroundRequest = false;
    float back[2];
    if (!ViewDirection(back))
        return;
    back[0] = -back[0];
    back[1] = -back[1];
    // Ends a keyboard turn still in force, which would otherwise rotate the character away from
    // its new facing.
    SendRotation(0);
    SendMove(position, back, TURN_AROUND_DISTANCE, 1, 0, true);
    s_world->setFacing(back[0], back[1]);
}

// GmWalkTick keeps calling this while steeringOn is set, even with a zero vector, so the closing
// branch runs once after the input is let go.
void Steer(const MapPos& position, uint32_t now, bool external) {
    const bool zero = s_walk.steering[0] == 0 && s_walk.steering[1] == 0;
    if (now - s_walk.steeringTime >= STEERING_MS && !external && !zero) {
        float view[3] = {};
        s_world->getViewVector(view);
        // Taking off a quarter turn makes 0, 1 point along the view. Steering 1, 0 with the camera
        // along +y gives 0 - 90 + 90 degrees, so the character runs along +x.
        const float angle = std::atan2(s_walk.steering[1], s_walk.steering[0]) - HALF_PI +
                            std::atan2(view[1], view[0]);
        const float direction[2] = {std::cos(angle), std::sin(angle)};
        SendMove(position, direction, MOVE_DISTANCE, 1, 0, true);
        s_walk.steeringTime = now;
    }
    if (!s_walk.steeringOn) {
        s_world->setCameraMode(CAM_STEERING, 1);
        s_walk.steeringOn = true;
    } else if (zero) {
        FaceTheCamera();
        s_world->setCameraMode(CAM_STEERING, 0);
        SendStop();
        s_walk.steeringOn = false;
        // A zero time lets the next steering input send at once instead of waiting out the
        // interval.
        s_walk.steeringTime = 0;
    }
}

// Forward and side are -1, 0 or 1. Positive side is to the right of the facing and positive turn
// is counterclockwise.
struct Axes {
    int forward, side;
    float turn;
};

Axes ReadAxes() {
    const Keys& keys = s_walk.keys;
    const bool mouseLook = (s_walk.mouseBits & GM_WALK_MOUSE_RIGHT) && !s_world->isFreeLook();
    const bool bothButtons = (s_walk.mouseBits & (GM_WALK_MOUSE_LEFT | GM_WALK_MOUSE_RIGHT)) ==
                             (GM_WALK_MOUSE_LEFT | GM_WALK_MOUSE_RIGHT);
    Axes axes = {};
    // Autorun and backward can both be set, for instance when a released forward key finds
    // backward still held; they then cancel to 0.
    axes.forward = (keys.autorun || keys.forward || bothButtons ? 1 : 0) - (keys.backward ? 1 : 0);
    axes.side = int(keys.sidePlus) - int(keys.sideMinus);
    const int turn = int(keys.turnPlus) - int(keys.turnMinus);
    if (mouseLook) {
        // With mouse look the turn keys strafe.
        axes.side = std::clamp(axes.side - turn, -1, 1);
    } else if (axes.forward || axes.side || s_world->atRest(s_walk.playerId)) {
        // A turn without a move key counts only for a character at rest, so it cannot disturb a
        // movement started by other means.
        axes.turn = float(turn);
    }
    return axes;
}

// Forward and side input as one direction along the facing.
void Combine(const float facing[2], const Axes& axes, float direction[2]) {
    // The facing must have unit length: a single-axis result is passed on as it is, and
    // DirectionChange compares it as a unit vector.
    const float ahead[2] = {facing[0] * axes.forward, facing[1] * axes.forward};
    const float aside[2] = {facing[1] * axes.side, -facing[0] * axes.side};
    if (!axes.forward) {
        direction[0] = aside[0];
        direction[1] = aside[1];
        return;
    }
    if (!axes.side) {
        direction[0] = ahead[0];
        direction[1] = ahead[1];
        return;
    }
    // Running forward with a strafe veers about 27 degrees, since facing +x gives 2, -1; backing
    // up with a strafe gives an even 45.
    const float weight = axes.forward > 0 ? 2.0f : 1.0f;
    direction[0] = weight * ahead[0] + aside[0];
    direction[1] = weight * ahead[1] + aside[1];
    Normalise(direction);
}

// Whether this tick's keyboard direction is worth a request to the character client.
bool RequestDue(const MapPos& position, const Axes& axes, const float direction[2],
                bool turnChanged, uint32_t now) {
    // The tests run from urgent to slight: changed keys first, then a changed turn rate, a near
    // destination and last the drift of the direction by elapsed time.
    const bool turnStopped = s_walk.lastTurn != 0 && axes.turn == 0;
    if (axes.forward != s_walk.lastForward || axes.side != s_walk.lastSide || turnStopped)
        return true;
    // Turning on the spot needs no destination; the rotation request alone carries it.
    if (!axes.forward && !axes.side)
        return false;
    if (turnChanged)
        return true;
    const MapPos& last = s_walk.lastDest;
    if (Distance2(last.x, last.y, position.x, position.y) < RENEW_DISTANCE_SQ)
        return true;
    const uint32_t since = now - s_walk.lastRequestTime;
    // A turn of 0.317 radians is a change of about 0.1: too small at 300 ms, but worth a request
    // from 500 ms on.
    const float change = DirectionChange(position, direction);
    if (since < COARSE_MS)
        return false;
    if (since < FINE_MS)
        return change >= COARSE_CHANGE;
    return change >= FINE_CHANGE;
}

// The keyboard branch of the tick; false when nothing moved now or before (camera left alone).
bool KeyboardTick(const MapPos& position, float seconds, uint32_t now, bool external,
                  bool* moving) {
    Axes axes = ReadAxes();
    // The previous axes are checked too, because the first tick after a release still has to send
    // the stop.
    if (!axes.forward && !axes.side && axes.turn == 0 && !s_walk.lastForward && !s_walk.lastSide &&
        s_walk.lastTurn == 0)
        return false;
    if (axes.turn != 0 && s_walk.lastTurn == 0)
        s_world->noteTurn();
    // The character first turns to where the camera looks.
    if (!external && (axes.forward || axes.side) && !s_walk.keyboardMoving &&
        !s_world->isFreeLook())
        FaceTheCamera();
    if (axes.turn == 0) {
        s_walk.turnHold = 0;
    } else if (!axes.forward && !axes.side) {
        s_walk.turnHold = std::numeric_limits<float>::infinity();
    } else {
        // Scaled before the time is added, so the first tick of a turn runs at the lowest rate.
        axes.turn *= TurnScale(s_walk.turnHold);
        s_walk.turnHold += seconds;
    }
    float facing[2] = {};
    // Read after FaceTheCamera, so turning and direction start from the facing just set.
    s_world->getFacing(facing);
    if (!external && axes.turn != 0) {
        // At full rate a 0.1 second tick turns 0.209 radians, or 12 degrees.
        const float angle = std::atan2(facing[1], facing[0]) + axes.turn * seconds * TURN_RATE;
        facing[0] = std::cos(angle);
        facing[1] = std::sin(angle);
        s_world->setFacing(facing[0], facing[1]);
    }
    float direction[2] = {};
    Combine(facing, axes, direction);
    // Taken before SendRotation overwrites lastRotation, since the time stamp below still needs
    // the answer. The scaled turn is compared, so each step of the ramp sends a new rotation.
    const bool turnChanged = !external && axes.turn != s_walk.lastRotation;
    bool requested = false;
    if (!external) {
        const bool due = RequestDue(position, axes, direction, turnChanged, now);
        if (turnChanged)
            SendRotation(axes.turn);
        // Due with no move axis left means that movement or a turn on the spot has just ended.
        if (due) {
            if (!axes.forward && !axes.side)
                SendStop();
            else
                SendMove(position, direction, MOVE_DISTANCE, axes.forward, axes.side, true);
            requested = true;
        } else if ((axes.forward || axes.side) && now - s_walk.lastRequestTime >= REFRESH_MS &&
                   DirectionChange(position, direction) >= FINE_CHANGE) {
            // Only the client's prediction follows.
            SendMove(position, direction, MOVE_DISTANCE, axes.forward, axes.side, false);
        }
    }
    if (requested || turnChanged)
        s_walk.lastRequestTime = now;
    // Recorded during an external movement as well, so a key released meanwhile does not cause a
    // late stop that would halt the other movement.
    s_walk.lastForward = axes.forward;
    s_walk.lastSide = axes.side;
    s_walk.lastTurn = axes.turn;
    *moving = axes.forward || axes.side || axes.turn != 0;
    return true;
}

void UpdateKeyboardCamera(bool moving, uint32_t now) {
    // For 500 ms after a turn-around the camera mode is held as if a key were down, although the
    // short move sets no axis.
    if (s_walk.turnAroundTime) {
        if (now - s_walk.turnAroundTime < TURN_AROUND_MS)
            moving = true;
        else
            s_walk.turnAroundTime = 0;
    }
    if (moving && !s_walk.keyboardMoving) {
        s_world->setCameraMode(CAM_KEYBOARD, 1);
        s_walk.keyboardMoving = true;
    } else if (!moving && s_walk.keyboardMoving) {
        s_world->setCameraMode(CAM_KEYBOARD, 0);
        s_walk.keyboardMoving = false;
    }
}

// Settles the keyboard state before another movement takes over.
void Flush() {
    // The flag must be set before the tick: the keyboard branch then takes in the end of autorun
    // silently. Without this, the following tick would see the change and send a stop, cancelling
    // the new destination.
    s_walk.flags |= FLAG_EXTERNAL;
    s_walk.keys.autorun = false;
    GmWalkTick(0);
}

bool GroundUnder(const float point[2], MapPos* ground, float hit[3]) {
    uint32_t plane = 0;
    if (!s_world->castRay(point, hit, &plane))
        return false;
    *ground = {hit[0], hit[1], plane, 0};
    return true;
}

} // namespace

// Keeps the pointer, not a copy, so the table must outlive its use.
void GmWalkSetWorldForTest(const GmWalkWorld* world) {
    s_world = world ? world : &ENGINE_WORLD;
}

bool GmWalkIsCommandHeld(uint32_t command) {
    uint32_t index = 0, osKey = 0;
    while (FrameKeyRemapFind(command, &index, &osKey))
        if (FrameIsOsKeyDown(osKey))
            return true;
    return false;
}

uint32_t GmWalkGetPlayerId() {
    return s_walk.playerId;
}

bool GmWalkIsDoubleTap() {
    return (s_walk.flags & FLAG_DOUBLE_TAP) != 0;
}

bool GmWalkIsAutorun() {
    return s_walk.keys.autorun;
}

bool GmWalkIsExternal() {
    return (s_walk.flags & FLAG_EXTERNAL) != 0;
}

// Sends no stop itself, and turns off only those camera modes that walking had turned on.
void GmWalkReset() {
    s_walk.keys = {};
    std::fill(std::begin(s_walk.taps), std::end(s_walk.taps), false);
    s_walk.turnAroundRequest = false;
    s_walk.turnAroundTime = 0;
    if (s_walk.keyboardMoving)
        s_world->setCameraMode(CAM_KEYBOARD, 0);
    s_walk.keyboardMoving = false;
    s_walk.clickPoint[0] = s_walk.clickPoint[1] = 0;
    s_walk.mouseBits = 0;
    s_walk.clickTime = 0;
    if (s_walk.clickSteering)
        s_world->setCameraMode(CAM_CLICK, 0);
    s_walk.clickSteering = false;
    s_walk.steering[0] = s_walk.steering[1] = 0;
    s_walk.steeringTime = 0;
    if (s_walk.steeringOn)
        s_world->setCameraMode(CAM_STEERING, 0);
    s_walk.steeringOn = false;
}

void GmWalkEnable(uint32_t playerId) {
    GmWalkReset();
    s_walk.playerId = playerId;
}

void GmWalkDisable() {
    GmWalkReset();
    s_walk.flags = 0;
    s_walk.playerId = 0;
}

void GmWalkSetDoubleTap(bool on) {
    if (on) {
        s_walk.flags |= FLAG_DOUBLE_TAP;
        return;
    }
    s_walk.flags &= ~FLAG_DOUBLE_TAP;
    std::fill(std::begin(s_walk.taps), std::end(s_walk.taps), false);
}

void GmWalkRegisterKeys(uint32_t frame) {
    // A command missing from COMMANDS would be handled by GmWalkKeyDown but never registered here.
    for (GmWalkCommand command : COMMANDS)
        FrameRegisterKey(frame, command, FRAME_KEY_ANY_MODIFIERS);
}

void GmWalkKeyDown(uint32_t command, uint32_t* handled) {
    const uint32_t now = s_world->now();
    Keys& keys = s_walk.keys;
    *handled = 1;
    switch (command) {
    case GM_WALK_FORWARD:
        ForwardDown(now);
        break;
    case GM_WALK_BACKWARD:
        BackwardDown(now);
        break;
    case GM_WALK_SIDE_MINUS:
        keys.sideMinus = true;
        keys.sidePlus = false;
        break;
    case GM_WALK_SIDE_PLUS:
        keys.sidePlus = true;
        keys.sideMinus = false;
        break;
    case GM_WALK_TURN_PLUS:
        keys.turnPlus = true;
        keys.turnMinus = false;
        break;
    case GM_WALK_TURN_MINUS:
        keys.turnMinus = true;
        keys.turnPlus = false;
        break;
    case GM_WALK_AUTORUN:
        keys.forward = keys.backward = false;
        keys.autorun = !keys.autorun;
        break;
    case GM_WALK_TURN_AROUND:
        TurnAround(now);
        break;
    // Returns before the external flag is cleared, so a foreign command does not take the
    // character back.
    default:
        *handled = 0;
        return;
    }
    s_walk.flags &= ~FLAG_EXTERNAL;
}

// Asks whether the opposite key is still held and revives it: hold forward, tap backward, and
// forward resumes on the release. A release does not clear the external flag.
void GmWalkKeyUp(uint32_t command, uint32_t* handled) {
    Keys& keys = s_walk.keys;
    *handled = 1;
    switch (command) {
    case GM_WALK_FORWARD:
        keys.forward = false;
        keys.backward = s_world->isCommandHeld(GM_WALK_BACKWARD);
        break;
    case GM_WALK_BACKWARD:
        keys.backward = false;
        keys.forward = s_world->isCommandHeld(GM_WALK_FORWARD);
        break;
    case GM_WALK_SIDE_MINUS:
        keys.sideMinus = false;
        keys.sidePlus = s_world->isCommandHeld(GM_WALK_SIDE_PLUS);
        break;
    case GM_WALK_SIDE_PLUS:
        keys.sidePlus = false;
        keys.sideMinus = s_world->isCommandHeld(GM_WALK_SIDE_MINUS);
        break;
    case GM_WALK_TURN_PLUS:
        keys.turnPlus = false;
        keys.turnMinus = s_world->isCommandHeld(GM_WALK_TURN_MINUS);
        break;
    case GM_WALK_TURN_MINUS:
        keys.turnMinus = false;
        keys.turnPlus = s_world->isCommandHeld(GM_WALK_TURN_PLUS);
        break;
    case GM_WALK_AUTORUN:
    case GM_WALK_TURN_AROUND:
        break;
    default:
        *handled = 0;
    }
}

// Without a player or an agent view nothing is touched, so changes wait for the next tick that
// finds the character.
void GmWalkTick(float seconds) {
    MapPos position;
    if (!s_walk.playerId || !s_world->agentPoint(s_walk.playerId, &position))
        return;
    const uint32_t now = s_world->now();
    const bool external = (s_walk.flags & FLAG_EXTERNAL) != 0;
    bool moving = false;
    // An exact match: with the right button down as well, the tick falls through to the keyboard
    // branch, where both buttons mean forward.
    if (s_walk.mouseBits == GM_WALK_MOUSE_LEFT && s_walk.clickTime) {
        ClickAndHold(position, now, external);
    } else if (s_walk.turnAroundRequest) {
        TurnAroundNow(position);
    } else if (s_walk.steering[0] != 0 || s_walk.steering[1] != 0 || s_walk.steeringOn) {
        Steer(position, now, external);
    } else if (!KeyboardTick(position, seconds, now, external, &moving) && !s_walk.turnAroundTime) {
        // Idle: the camera stays as it is, except that a turn-around's hold must end.
        return;
    }
    // The other branches arrive here with moving false, so taking over from the keys also releases
    // the keyboard camera mode.
    UpdateKeyboardCamera(moving, now);
}

void GmWalkSetSteering(const float vector[2]) {
    s_walk.steering[0] = vector[0];
    s_walk.steering[1] = vector[1];
    s_walk.flags &= ~FLAG_EXTERNAL;
}

void GmWalkMouseDownGround(const float point[2]) {
    if (!s_walk.playerId)
        return;
    // Flush sets the external flag to silence its own tick, so the flag is cleared right after it;
    // in the other order the hold would never aim.
    Flush();
    s_walk.flags &= ~FLAG_EXTERNAL;
    s_walk.mouseBits |= GM_WALK_MOUSE_LEFT;
    s_walk.clickPoint[0] = point[0];
    s_walk.clickPoint[1] = point[1];
    s_walk.clickTime = NowAtLeastOne();
    s_walk.keys.autorun = false;
    s_walk.turnAroundRequest = false;
    s_walk.turnAroundTime = 0;
    MapPos ground;
    float hit[3];
    // A miss sends no goto but leaves the hold running, so keeping the button down can still start
    // a run.
    if (!GroundUnder(point, &ground, hit))
        return;
    s_world->showTargetCursor(hit);
    SendGoto(ground);
}

void GmWalkMouseDownElsewhere() {
    if (!s_walk.playerId)
        return;
    s_walk.mouseBits |= GM_WALK_MOUSE_LEFT;
    s_walk.clickPoint[0] = s_walk.clickPoint[1] = 0;
    s_walk.clickTime = 0;
    s_walk.flags &= ~FLAG_EXTERNAL;
    s_walk.turnAroundRequest = false;
    s_walk.turnAroundTime = 0;
    s_walk.keys.autorun = false;
}

void GmWalkMouseMove(const float point[2]) {
    if (!s_walk.playerId)
        return;
    // Compared with the last accepted point, so slow drift adds up until it counts as a move.
    if (Distance2(point[0], point[1], s_walk.clickPoint[0], s_walk.clickPoint[1]) < MOVED_SQ)
        return;
    s_walk.clickPoint[0] = point[0];
    s_walk.clickPoint[1] = point[1];
    if (!(s_walk.mouseBits & GM_WALK_MOUSE_LEFT))
        return;
    // A press that began off the ground starts its hold timer with the first real cursor move.
    if (!s_walk.clickTime)
        s_walk.clickTime = NowAtLeastOne();
    s_walk.flags &= ~FLAG_EXTERNAL;
    s_walk.keys.autorun = false;
}

void GmWalkMouseButtons(uint32_t buttons, bool fromPress) {
    if (!s_walk.playerId)
        return;
    // Replaces just the view's bits; the left button is tracked by the mouse down and up
    // functions.
    s_walk.mouseBits = (s_walk.mouseBits & ~GM_WALK_MOUSE_OTHER) | (buttons & GM_WALK_MOUSE_OTHER);
    // A press takes the character back, while a release during an external movement is recorded
    // without stopping anything.
    if (fromPress)
        s_walk.flags &= ~FLAG_EXTERNAL;
    else if (s_walk.flags & FLAG_EXTERNAL)
        return;
    if ((buttons & GM_WALK_MOUSE_OTHER) && s_walk.clickSteering)
        EndClickSteering();
}

void GmWalkMouseUp() {
    if (!s_walk.playerId)
        return;
    s_walk.mouseBits &= ~GM_WALK_MOUSE_LEFT;
    s_walk.clickPoint[0] = s_walk.clickPoint[1] = 0;
    s_walk.clickTime = 0;
    if (!(s_walk.flags & FLAG_EXTERNAL) && s_walk.clickSteering)
        EndClickSteering();
}

void GmWalkSuspend() {
    if (s_walk.playerId)
        Flush();
}

// The stop itself goes out with the next tick, when the forward axis drops to 0.
void GmWalkStopAutorun() {
    s_walk.keys.autorun = false;
}

// Unlike a ground click, this leaves the external flag set, so held keys stay silent until new
// walking input arrives.
void GmWalkGoto(const MapPos& point) {
    if (!s_walk.playerId)
        return;
    Flush();
    SendGoto(point);
}

void GmWalkTeleportToScreenPoint(const float point[2]) {
    MapPos ground;
    float hit[3];
    if (s_walk.playerId && GroundUnder(point, &ground, hit))
        s_world->sendMapPoint({ground.x, ground.y, ground.plane});
}

// An index without a start point is ignored; a found one is sent with plane 0.
void GmWalkTeleportToMapPoint(uint32_t index) {
    if (!s_walk.playerId)
        return;
    if (const MapMissionStart* start = s_world->missionPoint(index))
        s_world->sendMapPoint({start->x, start->y, 0});
}
