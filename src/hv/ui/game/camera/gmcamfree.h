// The free camera (controller kind 3): the player flies a target point with movement keys,
// turns and tilts with rotation keys and can post the camera's exact position to the chat.
// Its keys are registered on the game view and tracked at all times, but only the free camera
// reads them, so a key still held when it starts moves it at once.
#pragma once

#include <cstdint>

#include "hv/ui/game/camera/gmcamint.h"

// Engine key codes of the free camera's keys (keys are numbered by their US-layout place).
enum GmCamFreeKey : uint32_t {
    GM_CAM_KEY_POSITION = 0x00,    // Alt: post the position line
    GM_CAM_KEY_SLOWER = 0x07,      // minus: speed scale x 0.75
    GM_CAM_KEY_FASTER = 0x08,      // equals: speed scale / 0.75
    GM_CAM_KEY_SINK = 0x1A,        // page down
    GM_CAM_KEY_RISE = 0x1B,        // page up
    GM_CAM_KEY_TILT_UP = 0x32,     // 2
    GM_CAM_KEY_STRAFE_LEFT = 0x41, // A
    GM_CAM_KEY_STRAFE_RIGHT = 0x44,
    GM_CAM_KEY_TURN_DOWN = 0x45, // E
    GM_CAM_KEY_TURN_UP = 0x51,   // Q
    GM_CAM_KEY_BACK = 0x53,      // S
    GM_CAM_KEY_FORWARD = 0x57,   // W
    GM_CAM_KEY_TILT_DOWN = 0x5A, // Z
};

// The key bits a press sets (and the opposite key's bit it clears).
enum GmCamFreeBit : uint32_t {
    GM_CAM_BIT_FORWARD = 0x1,
    GM_CAM_BIT_BACK = 0x2,
    GM_CAM_BIT_LEFT = 0x4,
    GM_CAM_BIT_RIGHT = 0x8,
    GM_CAM_BIT_RISE = 0x10,
    GM_CAM_BIT_SINK = 0x20,
    GM_CAM_BIT_POSITION = 0x40,
    GM_CAM_BIT_TURN_UP = 0x80,
    GM_CAM_BIT_TURN_DOWN = 0x100,
    GM_CAM_BIT_TILT_UP = 0x200,
    GM_CAM_BIT_TILT_DOWN = 0x400,
    GM_CAM_BITS_MOVE = 0x3F,
    GM_CAM_BITS_TURN = 0x780,
};

constexpr float GM_CAM_FREE_SPEED = 50;       // both speeds' start and floor (times the scale)
constexpr float GM_CAM_FREE_FOV = 1.3089970f; // 75 degrees, whatever the default
constexpr float GM_CAM_FREE_TURN_STEP = 0.0008726647f; // a turn speed unit: 0.05 degrees

class GmCamFree final : public GmCamController {
public:
    explicit GmCamFree(GmCamState& state);
    int Update(GmCamState& state, float seconds, uint32_t agentId) override;
    void EffectAdded(uint32_t) override {}
    void Deactivate(GmCamState& state) override;
    void Drag(GmCamState& state, uint32_t flags, const float delta[2]) override;
    void Wheel(GmCamState& state, float notches) override;
    void EffectRemoved(uint32_t) override {}

    const float* Position() const { return m_position; } // the flown target point
    float MoveSpeed() const { return m_moveSpeed; }      // units per second
    float TurnSpeed() const { return m_turnSpeed; }      // turn steps per second

private:
    float m_position[3];
    float m_moveSpeed = GM_CAM_FREE_SPEED;
    float m_turnSpeed = GM_CAM_FREE_SPEED;
    uint32_t m_printed = 0; // the position line went out for this press
};

// clang-format off
void     GmCamPrintDebugPosition(const GmCamState& state); // target, eye, angles and fov to the chat
uint32_t GmCamFreeGetKeyBits();
float    GmCamFreeGetSpeedScale();
// Tests.
void     GmCamFreeResetForTest();                          // no keys held, speed scale 1
// clang-format on
