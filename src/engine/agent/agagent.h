// One agent in one world: where it stands, the straight segment it walks, how it turns and
// when its next event falls. It is its own timer; between events it is evaluated on demand.
#pragma once

#include <algorithm>

#include "engine/agent/agint.h"

// The fields of the create message, converted to the world's clock.
struct AgentCreateArgs {
    uint32_t agent;
    uint32_t createValue;
    uint32_t def;
    uint32_t clientValue;
    // Internal bits are stripped on creation.
    uint32_t flags;
    // An invalid point creates the agent outside the world.
    AgentPoint point;
    AgentVec2 facing;
    uint32_t facingMode;
    float maxSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    // Must not exceed boundingRadius.
    float teamRadius;
    // 0 for a standing agent; avoidCount, velocity and the target and segment fields below are
    // then ignored.
    uint32_t timeStopMovement;
    uint32_t timeStopRotation;
    // The moment at which point and velocity hold; positions are extrapolated from here.
    uint32_t timePoint;
    uint32_t avoidCount;
    AgentVec2 velocity;
    AgentPoint targetPoint;
    uint32_t targetAgent;
    // Where it differs from targetPoint, the agent is in the middle of a side step and will go on
    // to the target.
    AgentPoint segmentPoint;
};

class CAgent : public AgentTimer {
public:
    CAgent(AgentContext* context, uint32_t world) : m_context(context), m_world(world) {}
    ~CAgent() override;
    void OnTimer() override;

    void Create(const AgentCreateArgs& args); // the id must be free
    // Takes the agent out of the world and marks it; the object itself is not deleted here.
    void Remove();
    // Valid up to the end of the segment, which it asserts; PointAt also takes later times and
    // then returns the segment's end.
    AgentPoint PositionAt(uint32_t t) const;
    AgentPoint PointAt(uint32_t t) const;
    float AngleAt(uint32_t t);
    void UpdateToNow();
    void MoveTo(const AgentPoint& point, uint32_t targetAgent, int32_t planeOverride);
    void Stop(const AgentPoint& point);
    void StopOrder();
    void SetPoint(const AgentPoint& point);
    // Takes effect on the velocity only with the next MoveTo.
    void SetSpeed(float moveSpeed, uint32_t facingMode);
    void SetMaxSpeed(float maxSpeed);
    void SetFacing(const AgentVec2& direction, uint32_t mode);
    void Rotate(float targetAngle, float rate);
    void StopRotate();
    void SetFlags(uint32_t flags);
    void SetTeamToken(uint32_t token);
    void Reschedule(uint32_t t);
    uint32_t PositionHash() const;
    void ShiftTimes(uint32_t shift); // the world's clock was set: every time keeps its distance
    void ClearStale() { m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE; }

    // Contacts.
    bool UpdateCells(uint32_t t, const AgentPoint& p);
    bool ObstacleEvent(uint32_t t, const AgentPoint& p);
    bool RadiusEvents(uint32_t t, const AgentPoint& p, bool recalc, bool allPairs);
    void NeighbourEvents(uint32_t t, const AgentPoint& p, bool evenIfInvisible, bool allPairs);
    float CombinedRadiusSq(const CAgent* other) const;
    bool SegmentFree(const AgentPoint& from, const AgentPoint& to);
    AgentPoint SideStep(const AgentPoint& p, const AgentVec2& centre, float radiusSq);

    bool IsInWorld() const { return m_flags & INTERNAL_FLAG_IN_WORLD; }
    bool IsDestroying() const { return m_flags & INTERNAL_FLAG_DESTROYING; }
    // Also true for a move of under a unit, which has no velocity but still waits for its end.
    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsRotating() const { return m_timeStopRotation != 0; }
    uint32_t WorldTime() const;

    // Not owned; it must outlive the agent, whose destructor still uses it.
    AgentContext* m_context;
    uint32_t m_agent = 0;
    uint32_t m_createValue = 0;
    uint32_t m_clientValue = 0;
    uint32_t m_agentDef = 0;
    uint32_t m_flags = 0;
    uint32_t m_world = 0;
    // For this and the next four times 0 means nothing is planned, so every value stored passes
    // through AgentNonZeroTime.
    uint32_t m_timeCellEvent = 0;
    uint32_t m_timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0;
    uint32_t m_timeStopRotation = 0;
    // Sent back with the notification that ends the move, then zeroed.
    uint32_t m_moveValue = 0;
    uint32_t m_rotateValue = 0;
    // The moment m_point and m_facingAngle belong to. Changing one without the others makes the
    // agent jump.
    uint32_t m_timePoint = 0;
    float m_maxSpeed = 0;
    // A factor on m_maxSpeed: 0.5 with a top speed of 200 walks 100 units a second.
    float m_moveSpeed = 1;
    uint32_t m_avoidCount = 0;
    AgentPoint m_validPoint = AGENT_INVALID_POSITION;
    AgentPoint m_point = AGENT_INVALID_POSITION;
    // End of the present straight segment: the target itself or a side-step point on the way.
    AgentPoint m_segmentPoint = AGENT_INVALID_POSITION;
    uint32_t m_targetAgent = 0;
    AgentPoint m_targetPoint = AGENT_INVALID_POSITION;
    uint32_t m_teleportQueueCount = 0;
    // Units per second, and zero whenever the agent stands, so PositionAt then returns m_point.
    AgentVec2 m_velocity = {0, 0};
    // AGENT_INVALID_COORD means "derive it from m_facing"; read it through AngleAt.
    float m_facingAngle = AGENT_INVALID_COORD;
    AgentVec2 m_facing = {1, 0};
    uint32_t m_facingMode = 0;
    float m_rotationRate = 0;
    // May be infinite, for a rotation without a goal.
    float m_targetAngle = 0;
    float m_boundingRadius = 0;
    uint32_t m_teamToken = 0;
    float m_teamRadius = 0;
    AgentCellRect m_cellRect[AgentCellMap::LINKS] = {};

private:
    friend class AgentTracking;
    AgentWorld& World() const;
    void SegmentStart(const AgentPoint& point, bool continueFlag, bool faceFlag);
    void Notify(uint32_t kind, uint32_t* value, const CAgent* other = nullptr);
    void NoteValidPoint(const AgentPoint& point);
    AgentPoint OtherAt(const CAgent* other, uint32_t t) const;
    float ContactRadius() const;
    AgentCellRect ContactRect() const;
    void RadiusContact(uint32_t t, const AgentPoint& p, CAgent* other, const AgentPoint& at,
                       float radiusSq);
};

// In the header: batch position reads walk many agents a frame.
inline AgentPoint CAgent::PositionAt(uint32_t t) const {
    ASSERT(AgentPointIsValid(m_point));
    // Written as a signed difference, so it holds across the clock's wrap.
    ASSERT(!m_timeStopMovement || int32_t(m_timeStopMovement - t) >= 0);
    const float seconds = float(int32_t(t - m_timePoint)) * 0.001f;
    // Laid out as smallest x, smallest y, largest x, largest y.
    const float* dims = m_context->worldDims;
    AgentPoint point = {m_point.x + m_velocity.x * seconds, m_point.y + m_velocity.y * seconds,
                        m_point.plane, 0};
    // Extrapolation can step outside the world's edges; the result is held within them while
    // m_point stays untouched.
    point.x = std::clamp(point.x, dims[0], dims[2]);
    point.y = std::clamp(point.y, dims[1], dims[3]);
    return point;
}

inline AgentPoint CAgent::PointAt(uint32_t t) const {
    if (m_timeStopMovement && int32_t(t - m_timeStopMovement) >= 0)
        return m_segmentPoint;
    return PositionAt(t);
}

// Unlike a full comparison this ignores the plane.
bool AgentSamePosition(const AgentPoint& a, const AgentPoint& b);                 // x and y equal
float AgentTimeToContact(float distSq, float speedSq, float dot, float radiusSq); // s or +inf
AgentCellRect AgentCellRectOf(const AgentPoint& p, float radius);
uint32_t AgentNonZeroTime(uint32_t t); // 0 means no time, so it becomes 1
