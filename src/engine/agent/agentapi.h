// Agents: the moving things of the game world. Only the clean-up that the quit handler
// calls is here so far, and the agent layer is not built yet: no agent ever exists.
#pragma once

#include <cstdint>

// Runs pending agent updates with 0 ms, then destroys every agent of the current context.
void AgentClearAll(unsigned flags);

struct MsgConn;
// The game connection the agents send on, or null when there is none. No agent exists yet,
// so nothing keeps it.
void AgentSetGameConnection(MsgConn* conn);

// What the game clients ask of the agents. No synchronised world exists yet: no agent is
// known, no move or turn is ordered, no timer is queued or fires (agentabsent.cpp).

// A point in the agent world; x and y +infinity mark an invalid position.
struct AgentPoint {
    float x;
    float y;
    uint32_t plane;
    uint32_t reserved;
};
AgentPoint AgentInvalidPoint();

enum : uint32_t {
    AGENT_NOTIFY_CREATE = 0,
    AGENT_NOTIFY_DESTROY = 1,
    AGENT_NOTIFY_CONTROL = 2,
    AGENT_NOTIFY_ALLEGIANCE = 3,
    AGENT_NOTIFY_MOVE_ENDED = 4,   // value: the move's caller value
    AGENT_NOTIFY_MOVE_REACHED = 5, // value: the move's caller value
    AGENT_NOTIFY_ROTATE_ENDED = 6,
    AGENT_NOTIFY_ROTATE_ENDED_2 = 7,
};

struct AgentNotify {
    uint32_t code;
    uint32_t targetAgent;
    uint32_t value;
    void* targetObject;
    uint32_t sourceAgent;
    uint32_t sourceValue;
    void* sourceObject;
    uint32_t lastValue;
};
using AgentNotifyProc = void (*)(const AgentNotify& notify);

// What a class factory hands back for a new agent; the engine keeps the object.
struct AgentFactoryOut {
    AgentNotifyProc notify;
    void* object;
    float radii[2];
    uint32_t word;
};
using AgentClassFactory = void (*)(uint32_t agent, uint32_t classId, uint32_t creationValue,
                                   AgentFactoryOut* out);

struct AgentTimerQueue;
// A timer kept in the synchronised world's timer queue; the callback runs on the game thread
// when the target time is reached.
class AgentTimer {
public:
    virtual ~AgentTimer() = default;
    virtual void OnTimer() = 0;
    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_targetMs; }

    AgentTimerQueue* m_queue = nullptr; // the queue it is linked into; null when not queued
    uint32_t m_heapIndex = 0;
    uint32_t m_targetMs = 0;
    uint32_t m_sequence = 0;
};

// clang-format off
void     AgentDefSetClassFactory(uint32_t agentDef, AgentClassFactory factory); // kept; never called yet
bool     AgentGetDef(uint32_t agent, uint32_t* agentDef, void** object); // false: unknown agent
void     AgentGetFacing(float out[2], uint32_t agent);   // unit vector; (0, 0) for an unknown agent
void     AgentGetVelocity(float out[2], uint32_t agent); // (0, 0) when standing or unknown
void     AgentGetPoint(AgentPoint* out, uint32_t agent); // invalid for an unknown agent
uint32_t AgentGetSyncTime();                              // ms of the synchronised world; 0: none
uint32_t AgentGetTeamToken(uint32_t agent);               // 0: none
bool     AgentValidate(uint32_t agent);                   // exists and is not being destroyed
void     AgentMoveTo(uint32_t agent, const AgentPoint& target, float speed, uint32_t facingMode,
                     uint32_t callerValue);
void     AgentRotate(uint32_t agent, float angle, float rate, uint32_t mode);
void     AgentSetFacing(uint32_t agent, const float direction[2], uint32_t facingMode);
void     AgentStopMove(uint32_t agent, uint32_t callerValue);
void     AgentStopRotate(uint32_t agent, uint32_t callerValue);
void     AgentTrackClear(uint32_t agent);
void     AgentTimerSetTarget(AgentTimer* timer, uint32_t targetMs); // no world: stored, not queued
void     AgentTimerQueueRemove(AgentTimerQueue* queue, uint32_t index);
// clang-format on
