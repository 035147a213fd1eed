// Agents: every moving thing of the game world, kept twice per thread context. The
// synchronised world (0) moves only as the server's agent messages say, on the server's
// clock; the predicted world (1) runs on the frame clock, obeys the client's own orders at
// once and is pulled back onto the server's path by tracking. An agent processes nothing
// between its events: positions and angles are evaluated on demand, and each agent sits in
// its world's timer queue at the time of its next event.
//
// The rule a reader must know: everything runs on the thread that owns the context, and
// clients hear of what happened only through the notification queue, delivered after each
// tick and each message, never from inside an agent computation.
#pragma once

#include <cstdint>
#include <limits>

#include "net/msg/msgapi.h"

struct AgentPoint {
    float x, y;
    uint32_t plane;    // map plane: 0 the ground, 1 and up prop layers
    uint32_t reserved; // always 0 here; the path interface keeps a trapezoid reference there
};

struct AgentVec2 {
    float x, y;
};

constexpr float AGENT_INVALID_COORD = std::numeric_limits<float>::infinity();
constexpr AgentPoint AGENT_INVALID_POSITION = {AGENT_INVALID_COORD, AGENT_INVALID_COORD, 0, 0};
constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;   // definition ids 1..8
constexpr uint32_t AGENT_ID_LIMIT = 65536;    // ids size arrays; the wire never carries more
constexpr uint32_t AGENT_FACING_MASK = 15;    // facing modes 0..15
constexpr float AGENT_MIN_MOVE_SPEED = 0.01f; // fraction of the top speed
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr float AGENT_DEF_SPACING = 56.0f; // kept between agents of one definition

// Worlds.
constexpr uint32_t WORLD_SYNC = 0;
constexpr uint32_t WORLD_PREDICTED = 1;
constexpr uint32_t AGENT_WORLDS = 2;

// Definitions the game registers.
constexpr uint32_t HV_AGENTDEF_CHAR = 1;
constexpr uint32_t HV_AGENTDEF_GADGET = 2;
constexpr uint32_t HV_AGENTDEF_GADGET_NONE = 3; // gadgets without a client object
constexpr uint32_t HV_AGENTDEF_ITEM = 4;
constexpr uint32_t HV_AGENTDEF_CINEMATIC = 5; // the cut-scene's own agent, no server data

// Agent flags (the server sets the low byte; 0x10000..0x200000 are the engine's own).
constexpr uint32_t AGENT_FLAG_COLLIDE = 0x1;
constexpr uint32_t AGENT_FLAG_INVISIBLE = 0x2;
constexpr uint32_t AGENT_FLAG_PERSISTENT_ROTATION = 0x4;
constexpr uint32_t AGENT_FLAG_THROUGH_OBSTACLE_TARGET = 0x8; // keeps going at an unreachable target

// Notification kinds.
enum AgentNotifyKind : uint32_t {
    AGENT_NOTIFY_CREATED = 0,
    AGENT_NOTIFY_REMOVED = 1, // both objects of the id are deleted after delivery
    AGENT_NOTIFY_SERVER = 2,
    AGENT_NOTIFY_TEAM = 3,
    AGENT_NOTIFY_MOVE_STOPPED = 4, // stopped or blocked
    AGENT_NOTIFY_MOVE_COMPLETE = 5,
    AGENT_NOTIFY_ROTATE_STOPPED = 6,
    AGENT_NOTIFY_ROTATE_COMPLETE = 7,
};

// Agent messages of the game connection (channel 0).
enum AgentMsgId : uint32_t {
    AGENT_CLI_TIME_STALLED = 10, // no time message for 1250 ms
    AGENT_CLI_TIME_RESUMED = 11,
    AGENT_SRV_TIME_ADVANCE = 30,
    AGENT_SRV_TIME_SET = 31,
    AGENT_SRV_CREATE = 32,
    AGENT_SRV_REMOVE = 33,
    AGENT_SRV_NOTIFY = 34,
    AGENT_SRV_POSITION_HASH = 35,
    AGENT_SRV_CLIENT_VALUE = 36,
    AGENT_SRV_FACING = 37,
    AGENT_SRV_FLAGS = 38,
    AGENT_SRV_MAX_SPEED = 39,
    AGENT_SRV_STOP = 40,
    AGENT_SRV_MOVE_TO_POINT = 41,
    AGENT_SRV_MOVE_TO_AGENT = 42,
    AGENT_SRV_SPEED = 43,
    AGENT_SRV_TELEPORT = 44,
    AGENT_SRV_STOP_ROTATE = 45,
    AGENT_SRV_ROTATE = 46,
    AGENT_SRV_TEAM = 47,
};
constexpr unsigned AGENT_MSG_SEND_COUNT = 2;
constexpr unsigned AGENT_MSG_RECV_COUNT = 18;

struct AgentNotifyRecord;
using AgentNotifyProc = void (*)(const AgentNotifyRecord* record);

struct AgentNotifyRecord {
    AgentNotifyProc func;
    uint32_t kind;
    uint32_t agent;
    uint32_t agentDef;
    void* client;   // the registered client object
    uint32_t other; // 0 = none
    uint32_t otherDef;
    void* otherClient;
    uint32_t value;
};

// Called once per agent created in the synchronised world; radii and masks arrive zeroed and
// a client factory leaves them so.
using AgentClassFactory = void (*)(uint32_t agent, uint32_t clientValue, uint32_t zero,
                                   AgentNotifyProc* notify, void** client, float radii[3],
                                   uint32_t masks[3]);

class AgentTimerQueue;

// A timed object on a world's clock; the clients derive their own and schedule them with
// AgentTimerSetTarget. Destroying a queued timer takes it out of its queue.
class AgentTimer {
public:
    AgentTimer() = default;
    AgentTimer(const AgentTimer&) = delete;
    AgentTimer& operator=(const AgentTimer&) = delete;
    virtual ~AgentTimer();
    virtual void OnTimer() = 0; // due now; no longer queued unless it reschedules
    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_targetMs; }

    AgentTimerQueue* m_queue = nullptr; // null while not queued
    uint32_t m_heapIndex = 0;
    uint32_t m_targetMs = 0; // due time on the queue's clock
    uint32_t m_key = 0;      // smaller first among equal due times (an agent's id)
};

// What the agents ask of the map. Positions carry their plane; planes of path points too.
struct AgentMapServices {
    bool (*isOnPathData)(const AgentPoint& point);
    // Seconds until the moving circle touches an obstacle inside the rectangle, +inf for none.
    float (*obstacleTime)(const AgentPoint& point, const AgentVec2& velocity, float radius,
                          const float rect[4], AgentVec2* centre, float* obstacleRadius);
    // Crossing points of a straight walk along the vector; returns their count.
    unsigned (*walkDirect)(const AgentPoint& start, const AgentVec2& vector, uint32_t flags,
                           unsigned maxCount, AgentPoint* points);
    float (*travelDistance)(const AgentPoint& a, const AgentPoint& b, float limit, bool straight);
    unsigned (*findPath)(const AgentPoint& from, const AgentPoint& to, float limit,
                         unsigned maxCount, AgentPoint* points);
};

// clang-format off
void     AgentDefSetClassFactory(uint32_t def, AgentClassFactory factory); // def 1..8
void     AgentTick(int32_t elapsedMs);                      // rate, tracking, then the predicted clock
void     AgentClearAll(unsigned flush);                     // removes every agent of both worlds
void     AgentSetWorldRect(const float rect[4]);            // the map's rectangle; grown by 1024
void     AgentSetTrackingConnection(MsgConn* conn);         // messages 10 and 11 go here; null: none
void     AgentSetPathingMismatch();                         // silences the out-of-sync report
uint32_t AgentValidate(uint32_t agent);                     // 1: predicted agent exists, not dying
uint32_t AgentGetDef(uint32_t agent, uint32_t* def, void** client); // 0 and zeros when unknown
AgentPoint AgentGetPoint(uint32_t agent);                   // predicted point now
AgentVec2 AgentGetPosition(uint32_t agent);                 // x, y of AgentGetPoint
// AgentGetPosition of count agents into out, the context looked up once (callers of hundreds).
void AgentGetPositions(const uint32_t* agents, uint32_t count, AgentVec2* out);
AgentVec2 AgentGetFacing(uint32_t agent);                   // unit facing now
AgentVec2 AgentGetVelocity(uint32_t agent);                 // units per second
uint32_t AgentGetTeamToken(uint32_t agent);
void     AgentMoveTo(uint32_t agent, const AgentPoint& target, float moveSpeed, uint32_t facing,
                     uint32_t value);                       // takes client control
void     AgentRotate(uint32_t agent, float targetAngle, float rate, uint32_t value); // +-inf: no end
void     AgentSetFacing(uint32_t agent, const AgentVec2& direction, uint32_t mode); // takes control
void     AgentStopMove(uint32_t agent, uint32_t value);     // kind 4 with the value follows
void     AgentStopRotate(uint32_t agent, uint32_t value);   // kind 6 with the value follows
void     AgentReleaseControl(uint32_t agent);               // the server drives it again
void     AgentResyncPredicted();                            // predicted world copied from the server's
uint32_t AgentGetSyncTime();                                // synchronised clock, ms
void     AgentTimerSetTarget(AgentTimer* timer, uint32_t ms); // (re)queued on the synchronised clock
void     AgentTimerQueueRemove(AgentTimerQueue* queue, uint32_t index); // the timer at a heap index leaves
void     AgentSetMapServices(const AgentMapServices* services); // null: the map's own
void     AgentMsgRegister();                                // channel-0 rows of the agent messages
const MsgSendEntry* AgentMsgSendDescs(unsigned* count);     // messages 10 and 11
const MsgSendEntry* AgentMsgRecvDescs(unsigned* count);     // messages 30..47

// Names other modules call the same operations by.
inline void AgentSetGameConnection(MsgConn* conn) { AgentSetTrackingConnection(conn); }
inline void AgentSetPathDataInvalid() { AgentSetPathingMismatch(); }
inline void AgentTrackClear(uint32_t agent) { AgentReleaseControl(agent); }
inline void AgentRefreshAll() { AgentResyncPredicted(); }
inline AgentPoint AgentInvalidPoint() { return AGENT_INVALID_POSITION; }
inline void AgentGetPoint(AgentPoint* out, uint32_t agent) { *out = AgentGetPoint(agent); }
inline void AgentGetFacing(float out[2], uint32_t agent) { const AgentVec2 v = AgentGetFacing(agent); out[0] = v.x; out[1] = v.y; }
inline void AgentGetVelocity(float out[2], uint32_t agent) { const AgentVec2 v = AgentGetVelocity(agent); out[0] = v.x; out[1] = v.y; }
inline void AgentSetFacing(uint32_t agent, const float direction[2], uint32_t mode) { AgentSetFacing(agent, AgentVec2{direction[0], direction[1]}, mode); }
// clang-format on

// Not the +inf pair. Inline: batch position reads check every agent's point.
inline bool AgentPointIsValid(const AgentPoint& point) {
    return !(point.x == AGENT_INVALID_COORD && point.y == AGENT_INVALID_COORD);
}

// The agent view's value the game server sets (message 410). The view does not read it yet;
// it is kept for when it does.
// clang-format off
void     AgentViewSetValue410(uint32_t value);
uint32_t AgentViewGetValue410();
// clang-format on
