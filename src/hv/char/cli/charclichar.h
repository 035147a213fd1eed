// The character client's object behind each character agent. The engine makes it through the
// factory of agent definition 1 and tells it what happens to its agent; the controlled one
// also walks its agent along short paths, turns it to face where it last went and reports
// its rotations. It lives on the game thread and never allocates after construction.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"
#include "engine/agent/agapi.h"

constexpr unsigned CHAR_PATH_POINTS = 8;

class CharCliChar : public AgentTimer {
public:
    enum : uint32_t {
        FLAG_IMMOBILE = 1u << 0,
        FLAG_CONTROLLED = 1u << 1,
        FLAG_AUTO_TURN = 1u << 2,
        FLAG_MONSTER_4 = 1u << 3, // class flag bit 4: keeps its record on an outpost
        FLAG_MONSTER_5 = 1u << 4,
        FLAG_NO_TURN = 1u << 5, // class flag bit 12: never turns by itself
        FLAG_TEAM_MONSTER = 1u << 6,
    };
    enum : uint32_t { STATUS_STOPPED = 0x100 };
    enum : uint32_t { TIMER_TURN = 1u << 0, TIMER_VELOCITY = 1u << 1, TIMERS = 2 };

    CharCliChar(uint32_t agent, uint32_t classId);
    ~CharCliChar() override;
    void OnTimer() override;

    // clang-format off
    void     OnNotify(const AgentNotifyRecord& record);
    void     OnControl(uint32_t flags);
    // Keyboard walking: 0 when no usable point lies along the direction.
    int      WalkDirection(const AgentPoint& current, const float direction[2],
                           const float scaled[2], uint32_t code);
    int      WalkToPoint(const AgentPoint& target); // click-to-move; 0 when no usable point
    void     Stop();
    void     StopMove();
    void     SetFacingDirection(float x, float y);
    void     SetAutoTurn(bool on);
    void     Rotate(float input);                      // input in [-1, 1]
    void     SetEquipment(unsigned slot, uint32_t item);
    void     OnProperty(uint32_t kind, uint32_t sourceAgent, uint32_t value);
    void     OnPropertyFloat(uint32_t kind, float value);
    void     SetStatusFlags(uint32_t flags);
    bool     IsPlayer() const;
    uint32_t EffectiveClass() const;                   // the override when set
    // clang-format on

    uint32_t m_agent;
    uint32_t m_classId;
    uint32_t m_overrideClass = 0;
    uint32_t m_compositeSkipMask = 0;
    uint32_t m_equipment[9] = {};
    uint32_t m_weaponType = 46;
    float m_facing[2] = {};
    float m_walkDirection[2] = {};
    uint32_t m_walkMode = 1;
    uint32_t m_moveFacingMode = 1;
    uint32_t m_flags = 0;
    uint32_t m_moveSequence = 0;
    float m_speedFactor = 1.0f;
    AgentPoint m_path[CHAR_PATH_POINTS];
    AgentPoint m_targetPoint = {};
    float m_rotationInput = 0;
    float m_lastSentAngle = 0;
    float m_lastSentRate = 0;
    uint32_t m_status = 0;
    uint32_t m_timerBits = 0;
    uint32_t m_timerTargets[TIMERS] = {};
    uint32_t m_targetTime = 0;
    uint32_t m_lastMoveTime = 0;
    uint32_t m_hiddenByCamera = 0; // the game camera shows it completely faded out
    float m_propertyFloat = 0;
    TLink<CharCliChar> m_link;

private:
    void OnCreated();
    void TakeControl(uint32_t player);
    void OnDestroyed();
    void OnMoveReached(uint32_t sequence);
    void OnMoveEnded();
    void ClearPath();
    // Drops leading points within 1 unit on the agent's plane: the rest, or 0.
    uint32_t DropReached(const AgentPoint& from, AgentPoint* points, uint32_t count);
    void StorePath(const AgentPoint* points, uint32_t count);
    void OrderMove(const AgentPoint& point, float speed, uint32_t facingMode);
    void Arm(uint32_t bit, uint32_t delayMs);
    void Rearm();
    void ScheduleTurnCheck();
    void ScheduleVelocityPoll();
    void TouchVelocityPoll();
    void TurnTowardsDirection();
    void PollVelocity();
    void SendRotation(float angle, float rate);
};

// clang-format off
// The factory of agent definition 1, registered when the context is made.
void     CharCliCharFactory(uint32_t agent, uint32_t classId, uint32_t creationValue,
                            AgentNotifyProc* notify, void** client, float radii[3],
                            uint32_t masks[3]);
void     CharCliCharOnNotify(const AgentNotifyRecord* record);
CharCliChar* CharCliCharFind(uint32_t agent);   // null: no object for that agent
// clang-format on
