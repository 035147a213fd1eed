// The free camera and its keys. While it flies, the terrain gets the larger task budget and
// the rig neither limits the pitch by the terrain nor tests the line of sight.
#include "hv/ui/game/camera/gmcamfree.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/frame/frameapi.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/ui/game/camera/gmcam.h"

namespace {

constexpr float SPEED_STEP = 0.75f;  // one press of the slower or faster key
constexpr float SPEED_MAX = 5000;    // both speeds' ceiling (times the scale)
constexpr float ACCELERATION = 1750; // per second while a key of the group is held
constexpr float DECELERATION = 3500; // per second once none is
constexpr float CLIMB_SHARE = 0.2f;  // rising and sinking run at a fifth of the speed
constexpr float FREE_MIN_DISTANCE = 25;
constexpr float FREE_MAX_DISTANCE = 900;
constexpr float FREE_TENSION = 6;
constexpr float DEGREES = 57.2957763671875f;
constexpr uint32_t CAM_FREE_TEXT_LITERAL = 8; // a coded string showing its one literal parameter
constexpr unsigned LINE_CHARS = 256;

// Levels passed to MapSetTerrainBudget. In the tests, level 0 reads back from the terrain as a
// budget of 3000 and level 1 as 5000.
enum : uint32_t {
    BUDGET_PLAY = 0,
    BUDGET_FREE = 1,
};

// One key's effect on s_keyBits. A zero bit marks a key that acts on the press alone and holds no
// state, and a zero opposite means a press cancels nothing.
struct KeyRow {
    uint32_t key;
    uint32_t bit;      // set on press, cleared on release
    uint32_t opposite; // cleared on press
};

// In the order the keys are registered.
constexpr KeyRow KEY_TABLE[] = {
    {GM_CAM_KEY_FORWARD, GM_CAM_BIT_FORWARD, GM_CAM_BIT_BACK},
    {GM_CAM_KEY_STRAFE_LEFT, GM_CAM_BIT_LEFT, GM_CAM_BIT_RIGHT},
    {GM_CAM_KEY_BACK, GM_CAM_BIT_BACK, GM_CAM_BIT_FORWARD},
    {GM_CAM_KEY_STRAFE_RIGHT, GM_CAM_BIT_RIGHT, GM_CAM_BIT_LEFT},
    {GM_CAM_KEY_TURN_UP, GM_CAM_BIT_TURN_UP, GM_CAM_BIT_TURN_DOWN},
    {GM_CAM_KEY_TURN_DOWN, GM_CAM_BIT_TURN_DOWN, GM_CAM_BIT_TURN_UP},
    {GM_CAM_KEY_TILT_UP, GM_CAM_BIT_TILT_UP, GM_CAM_BIT_TILT_DOWN},
    {GM_CAM_KEY_TILT_DOWN, GM_CAM_BIT_TILT_DOWN, GM_CAM_BIT_TILT_UP},
    {GM_CAM_KEY_RISE, GM_CAM_BIT_RISE, GM_CAM_BIT_SINK},
    {GM_CAM_KEY_SINK, GM_CAM_BIT_SINK, GM_CAM_BIT_RISE},
    {GM_CAM_KEY_POSITION, GM_CAM_BIT_POSITION, 0},
    {GM_CAM_KEY_SLOWER, 0, 0},
    {GM_CAM_KEY_FASTER, 0, 0},
};

// Process-wide: the keys are followed whichever camera is active.
uint32_t s_keyBits = 0;
// Multiplies the floor, the ceiling and both rates of the move and turn speeds. It outlives the
// controller, so the next flight starts with the scale the last one left.
float s_speedScale = 1;

// Returns null for a key outside the table; both key handlers then return without touching the
// bits or the caller's handled value.
const KeyRow* FindKey(uint32_t key) {
    for (const KeyRow& row : KEY_TABLE)
        if (row.key == key)
            return &row;
    return nullptr;
}

// The budget belongs to the current map's terrain; without one there is none to set.
void SetTerrainBudget(uint32_t level) {
    uint32_t grid[4];
    MapGetSampleRect(grid);
    if (MapIsCreated() && grid[2])
        MapSetTerrainBudget(level);
}

// The speed changes linearly and is clamped at the end it is heading for. At scale 1 a held 0.1 s
// step takes 50 to 225; a released one takes 225 to max(225 - 350, 50) = 50. After a change of
// scale, the next step also pulls a speed outside the new range to the limit it tests.
float Accelerate(float speed, bool held, float seconds, float scale) {
    if (!held)
        return std::max(speed - DECELERATION * seconds * scale, GM_CAM_FREE_SPEED * scale);
    return std::min(speed + ACCELERATION * seconds * scale, SPEED_MAX * scale);
}

} // namespace

// Modifiers are ignored because Alt is itself one of the keys: flying must go on while it is held.
void GmCamRegisterKeys(uint32_t frame) {
    for (const KeyRow& row : KEY_TABLE)
        FrameRegisterKey(frame, row.key, FRAME_KEY_ANY_MODIFIERS);
}

void GmCamOnKeyDown(uint32_t key, uint32_t* handled) {
    const KeyRow* row = FindKey(key);
    if (!row)
        return;
    // The newest key of a pair wins: W then S leaves the back bit alone. Releasing S does not
    // bring W back, even if W is still down; it has to be pressed again.
    s_keyBits = (s_keyBits | row->bit) & ~row->opposite;
    if (key == GM_CAM_KEY_SLOWER)
        s_speedScale *= SPEED_STEP;
    else if (key == GM_CAM_KEY_FASTER)
        s_speedScale /= SPEED_STEP;
    // The position key leaves the caller's value as it was, so the press still counts as unhandled
    // here.
    if (key != GM_CAM_KEY_POSITION)
        *handled = 1;
}

void GmCamOnKeyUp(uint32_t key, uint32_t* handled) {
    const KeyRow* row = FindKey(key);
    if (!row)
        return;
    // For the speed keys the bit is 0, so this clears nothing and their release is not reported as
    // handled.
    s_keyBits &= ~row->bit;
    if (row->bit && key != GM_CAM_KEY_POSITION)
        *handled = 1;
}

uint32_t GmCamFreeGetKeyBits() {
    return s_keyBits;
}

float GmCamFreeGetSpeedScale() {
    return s_speedScale;
}

void GmCamFreeResetForTest() {
    s_keyBits = 0;
    s_speedScale = 1;
}

GmCamController* GmCamCreateFree(GmCamState& state) {
    return new GmCamFree(state);
}

// The flight starts at the smoothed eye, which must already be set: an unset eye is +infinity, and
// the movement steps could never bring the point back from there.
GmCamFree::GmCamFree(GmCamState& state) {
    std::copy(state.eyeSmoother.current, state.eyeSmoother.current + 3, m_position);
    state.wantedHeightOffset = 0;
    GmCamPersistentStart(state);
    state.flags |= GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN;
    SetTerrainBudget(BUDGET_FREE);
}

// Moves the point, then hands it to the rig as the target. Without a valid agent it returns before
// anything changes, speeds included. Movement uses the speeds from the previous update, so a fresh
// camera's first step runs at 50.
int GmCamFree::Update(GmCamState& state, float seconds, uint32_t agentId) {
    // The free camera still needs a followed agent with a view.
    if (!agentId || !AvValidate(agentId))
        return 0;
    const float dt = seconds, k = s_speedScale;
    // At the starting speed of 50, a 0.1 s frame turns by 50 * 0.05 * 0.1 = 0.25 degrees.
    if (s_keyBits & GM_CAM_BIT_TURN_UP)
        GmCamAddYaw(state, dt * m_turnSpeed * GM_CAM_FREE_TURN_STEP, true);
    if (s_keyBits & GM_CAM_BIT_TURN_DOWN)
        GmCamAddYaw(state, -m_turnSpeed * GM_CAM_FREE_TURN_STEP * dt, true);
    if (s_keyBits & GM_CAM_BIT_TILT_UP)
        GmCamAddPitch(state, m_turnSpeed * GM_CAM_FREE_TURN_STEP * dt, true);
    if (s_keyBits & GM_CAM_BIT_TILT_DOWN)
        GmCamAddPitch(state, -m_turnSpeed * GM_CAM_FREE_TURN_STEP * dt, true);

    // The direction comes from the smoothed points the last rig update left, so this frame's turn
    // does not yet bend the path. Normalizing keeps the speed independent of the viewing distance.
    float view[3], fw[3];
    for (int i = 0; i < 3; ++i)
        view[i] = state.targetSmoother.current[i] - state.eyeSmoother.current[i];
    Vec3Normalize(fw, view);
    const uint32_t keys = s_keyBits;
    const float step = m_moveSpeed * dt;
    for (int i = 0; i < 3; ++i) {
        if (keys & GM_CAM_BIT_FORWARD)
            m_position[i] += fw[i] * m_moveSpeed * dt;
        if (keys & GM_CAM_BIT_BACK)
            m_position[i] -= fw[i] * m_moveSpeed * dt;
    }
    // Sideways is the view's horizontal part rotated by a quarter turn: looking along +x, left is
    // +y. That part is not normalized again, so strafing slows as the view tilts, to about 59% at
    // 54 degrees.
    if (keys & GM_CAM_BIT_LEFT) {
        m_position[0] -= fw[1] * m_moveSpeed * dt;
        m_position[1] += fw[0] * m_moveSpeed * dt;
    }
    if (keys & GM_CAM_BIT_RIGHT) {
        m_position[0] += fw[1] * m_moveSpeed * dt;
        m_position[1] -= fw[0] * m_moveSpeed * dt;
    }
    // z grows downward, so rising subtracts.
    if (keys & GM_CAM_BIT_RISE)
        m_position[2] -= step * CLIMB_SHARE;
    if (keys & GM_CAM_BIT_SINK)
        m_position[2] += step * CLIMB_SHARE;

    m_moveSpeed = Accelerate(m_moveSpeed, keys & GM_CAM_BITS_MOVE, dt, k);
    m_turnSpeed = Accelerate(m_turnSpeed, keys & GM_CAM_BITS_TURN, dt, k);
    state.minDistance = FREE_MIN_DISTANCE;
    state.maxDistance = FREE_MAX_DISTANCE;

    // The latch is cleared when an update sees the key up. A release and a new press between two
    // updates therefore count as one press.
    if (!(keys & GM_CAM_BIT_POSITION)) {
        m_printed = 0;
    } else if (!m_printed) {
        // Printed before the rig update, so the line shows the camera as the previous frame left
        // it.
        GmCamPrintDebugPosition(state);
        m_printed = 1;
    }
    const float facing[2] = {1, 0};
    GmCamRigUpdate(state, dt, FREE_TENSION, m_position, facing, GM_CAM_FREE_FOV);
    return 1;
}

// Undoes the constructor's budget and flags; GM_CAM_PERSISTENT is left alone.
void GmCamFree::Deactivate(GmCamState& state) {
    SetTerrainBudget(BUDGET_PLAY);
    state.flags &= ~(GM_CAM_NO_SIGHT_TEST | GM_CAM_NO_TERRAIN);
}

void GmCamFree::Drag(GmCamState& state, uint32_t flags, const float delta[2]) {
    GmCamSharedDrag(state, flags, delta);
    if (!(state.flags & GM_CAM_FREE_LOOK))
        GmCamReportHeading(state);
}

// Unlike Drag, this reports the heading in free look too.
void GmCamFree::Wheel(GmCamState& state, float notches) {
    GmCamSharedWheel(state, notches);
    GmCamReportHeading(state);
}

void GmCamPrintDebugPosition(const GmCamState& state) {
    const float* target = state.targetSmoother.current;
    const float* eye = state.eyeSmoother.current;
    const float v[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float distance = MathFastSqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Taking off half a turn gives the bearing from the target back to the eye. The difference
    // lies between -360 and 0, and the next step lifts it: a view along +x gives 0 - 180 = -180,
    // printed as 180.
    float heading = (std::atan2(v[1], v[0]) - std::numbers::pi_v<float>)*DEGREES;
    if (heading < 0)
        heading += 360;
    // The approximate root can fall short of |v.z|: a near-vertical view must not print "nan".
    const float sine = std::clamp(v[2] / distance, -1.0f, 1.0f);
    // Positive means looking down, since z grows downward: a view of (100, 0, 100) gives about 45.
    const float elevation = std::asin(sine) * DEGREES;
    const float fov = state.fov * DEGREES;
    char16_t line[LINE_CHARS];
    StrPrintf(line, LINE_CHARS,
              u"TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, "
              u"%.0f)    ViewDistance: (%.0f)    Fov: (%.0f)",
              double(target[0]), double(target[1]), double(target[2]), double(eye[0]),
              double(eye[1]), double(eye[2]), double(heading), double(elevation), double(distance),
              double(fov));
    CommCliPostCodedText(CHAT_COMM_NOTICE,
                         TextEncodeParams(CAM_FREE_TEXT_LITERAL, TEXT_PARAM_STR1, line, 0u));
}
