// The agent object's movement, facing and lifetime. Positions are extrapolated from
// (m_point, m_velocity, m_timePoint) and angles from (angle, rate, target); every order
// brings them up to date, changes the motion and plans the next event.
#include "engine/agent/agagent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"

namespace {

constexpr float TWO_PI_F = 6.28318548f;

// At most one turn is added or taken off, so the result lies within -PI..PI only if the input lies
// within three PI of zero. A turn from 3.0 to -3.0 gives -6.0 and comes out as +0.283, the short
// way round.
float WrapOnce(float angle) {
    if (angle > std::numbers::pi_v<float>)
        return angle - TWO_PI_F;
    if (angle < -std::numbers::pi_v<float>)
        return angle + TWO_PI_F;
    return angle;
}

// The plane takes no part: two points above each other on different planes are at distance 0.
float DistSq(const AgentPoint& a, const AgentPoint& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Exact comparison, plane included. Create uses it to tell a side step, whose segment ends short
// of the target, from a direct walk.
bool SamePoint(const AgentPoint& a, const AgentPoint& b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

// The vector must not be zero: 0 / 0 would put NaN into the facing.
AgentVec2 Normalised(float x, float y) {
    const float length = std::sqrt(x * x + y * y);
    return {x / length, y / length};
}

} // namespace

// World times are 32-bit milliseconds that wrap, so a sum such as 0xFFFFFFFF + 1 can land on 0 and
// would read as "nothing planned". One millisecond late is the price.
uint32_t AgentNonZeroTime(uint32_t t) {
    return t ? t : 1;
}

bool AgentSamePosition(const AgentPoint& a, const AgentPoint& b) {
    return a.x == b.x && a.y == b.y;
}

// Remove must have run first: it clears the in-world flag and sets the destroying one. Only the
// sync world's agent was registered with the notify queue in Create, so only that one unregisters.
CAgent::~CAgent() {
    ASSERT(IsDestroying() && !IsInWorld());
    AgentContext* context = m_context;
    if (m_world == WORLD_SYNC)
        context->notifyQueue.Unregister(m_agent);
    TArray<CAgent*>& agents = World().agentArray;
    ASSERT(m_agent < agents.Count() && agents[m_agent] == this);
    agents[m_agent] = nullptr;
    context->tracking.RemoveAgent(m_agent);
    // The timer link leaves the queue on its own.
}

AgentWorld& CAgent::World() const {
    return m_context->world[m_world];
}

uint32_t CAgent::WorldTime() const {
    return World().timerQueue.Time();
}

// The value is handed over once: the caller's variable is zeroed, so a second notification without
// a new order carries 0. Callers that must keep their value pass a local copy.
void CAgent::Notify(uint32_t kind, uint32_t* value, const CAgent* other) {
    m_context->notifyQueue.Queue(kind, this, other, *value);
    *value = 0;
}

// Points off the path data leave the previous m_validPoint in place, so it stays the last usable
// position.
void CAgent::NoteValidPoint(const AgentPoint& point) {
    if (AgentPointIsValid(point) && AgentMap().isOnPathData(point))
        m_validPoint = point;
}

// Not const, because the angle is worked out from m_facing on first use after SetFacing. Nothing
// stops the result at the target; the timer event at m_timeStopRotation does that.
float CAgent::AngleAt(uint32_t t) {
    if (m_facingAngle == AGENT_INVALID_COORD)
        m_facingAngle = std::atan2(m_facing.y, m_facing.x);
    if (!m_timeStopRotation)
        return m_facingAngle;
    float delta = m_targetAngle - m_facingAngle;
    if (std::isfinite(delta))
        delta = WrapOnce(delta);
    // The rate carries no sign; the direction comes from the shorter way to the target. An
    // infinite target keeps its sign and so turns one way without end.
    const float sign = delta < 0 ? -1.0f : delta > 0 ? 1.0f : 0.0f;
    const float angle =
        m_facingAngle + float(int32_t(t - m_timePoint)) * sign * m_rotationRate * 0.001f;
    // fmod brings the angle within one turn of zero, which is what WrapOnce needs to finish the
    // job after a long rotation.
    return WrapOnce(std::fmod(angle, TWO_PI_F));
}

// Must run before velocity, rate or target change, since the time since m_timePoint has to be
// counted under the old motion. A second call in the same millisecond changes nothing.
void CAgent::UpdateToNow() {
    const uint32_t t = WorldTime();
    if (IsMoving())
        m_point = PositionAt(t);
    if (IsRotating()) {
        m_facingAngle = AngleAt(t);
        m_facing = {std::cos(m_facingAngle), std::sin(m_facingAngle)};
    }
    // Last, because both evaluations above measure from the old m_timePoint.
    m_timePoint = t;
}

// Starts a straight walk from the present position to the point. With continueFlag the point is
// only a stopover, and OnTimer sets off for m_targetPoint once it is reached; without it the
// side-step count starts again from 0.
void CAgent::SegmentStart(const AgentPoint& point, bool continueFlag, bool faceFlag) {
    ASSERT(AgentPointIsValid(point) && AgentPointIsValid(m_point));
    UpdateToNow();
    const uint32_t d = m_timePoint;
    NoteValidPoint(m_point);
    // UpdateToNow has already stored the part of the turn done so far, so a dropped rotation
    // leaves the agent facing where it had got to.
    if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) {
        m_rotationRate = 0;
        m_targetAngle = 0;
        m_timeStopRotation = 0;
    }
    if (continueFlag) {
        m_flags |= INTERNAL_FLAG_CONTINUE;
    } else {
        m_avoidCount = 0;
        m_flags &= ~INTERNAL_FLAG_CONTINUE;
    }
    const float distSq = DistSq(m_point, point);
    if (distSq <= 1.0f) {
        // The segment ends here too: a side step that ended within a unit of the target
        // otherwise left the old side-step point as the segment's end.
        m_point = point;
        m_segmentPoint = point;
        m_velocity = {0, 0};
        // The end falls a millisecond ahead rather than now, so arrival and its notification still
        // go through OnTimer. The facing stays as it was.
        m_timeStopMovement = AgentNonZeroTime(d + 1);
        return;
    }
    m_segmentPoint = point;
    const float distance = std::sqrt(distSq);
    const float speed = m_moveSpeed * m_maxSpeed;
    // A top speed of 0 from the server would give an endless segment: it ends at the far
    // event horizon instead, standing still on the way.
    const double ms =
        speed > 0 ? std::floor(double(distance) * 1000.0 / speed) : AGENT_FAR_EVENT_MS;
    // The cap is applied before the cast, so a very slow walk cannot overflow the 32-bit time. 100
    // units at speed 100 give 1000 ms.
    m_timeStopMovement = AgentNonZeroTime(d + uint32_t(std::min<double>(ms, AGENT_FAR_EVENT_MS)));
    // The distance is above 1 here, so the division is sound and the direction has unit length, as
    // SetFacing's plain modes expect.
    const AgentVec2 direction = {(point.x - m_point.x) / distance,
                                 (point.y - m_point.y) / distance};
    m_velocity = {direction.x * speed, direction.y * speed};
    if (faceFlag)
        SetFacing(direction, m_facingMode);
    m_context->tracking.MovementChanged(this);
}

// SegmentStart brings m_timePoint to now, and the contact steps then plan their events for the new
// velocity. Reschedule comes last because it picks the earliest of the times they leave behind.
void CAgent::MoveTo(const AgentPoint& point, uint32_t targetAgent, int32_t planeOverride) {
    ASSERT(IsInWorld());
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    // -1 keeps the plane. PositionAt copies m_point.plane, so an override holds for the whole
    // segment.
    if (planeOverride != -1)
        m_point.plane = uint32_t(planeOverride);
    m_segmentPoint = point;
    m_targetPoint = point;
    m_targetAgent = targetAgent;
    SegmentStart(point, false, true);
    const uint32_t t = m_timePoint;
    UpdateCells(t, m_point);
    ObstacleEvent(t, m_point);
    RadiusEvents(t, m_point, true, false);
    NeighbourEvents(t, m_point, true, false);
    Reschedule(t);
}

// Ends the walk at the given point without a notification and without a Reschedule; SetPoint and
// OnTimer replan afterwards. A rotation in progress goes on.
void CAgent::Stop(const AgentPoint& point) {
    ASSERT(AgentPointIsValid(point));
    UpdateToNow();
    m_velocity = {0, 0};
    m_point = point;
    m_segmentPoint = AGENT_INVALID_POSITION;
    m_targetPoint = AGENT_INVALID_POSITION;
    m_targetAgent = 0;
    NoteValidPoint(point);
    m_timeCellEvent = 0;
    m_timeObstacleEvent = 0;
    m_timeStopMovement = 0;
    m_context->tracking.MovementChanged(this);
}

void CAgent::StopOrder() {
    if (!IsInWorld())
        return;
    // Sent even if the agent already stands, so each stop order in the predicted world gets its
    // answer.
    if (m_world == WORLD_PREDICTED)
        Notify(AGENT_NOTIFY_MOVE_STOPPED, &m_moveValue);
    UpdateToNow();
    Stop(m_point);
    NeighbourEvents(m_timePoint, m_point, true, false);
}

// A jump: any walk is dropped, then the contacts are worked out afresh at the new place. Remove
// also comes through here, with the in-world flag already cleared.
void CAgent::SetPoint(const AgentPoint& point) {
    const uint32_t t = WorldTime();
    if (IsMoving()) {
        Stop(point);
    } else {
        UpdateToNow();
        m_point = point;
        NoteValidPoint(point);
        m_context->tracking.MovementChanged(this);
    }
    UpdateCells(t, m_point);
    m_timeObstacleEvent = 0;
    RadiusEvents(t, m_point, true, true);
    NeighbourEvents(t, m_point, true, true);
    Reschedule(t);
}

// Only stores the values; the velocity changes with the MoveTo that should follow and that clears
// the stale flag. If the timer fires first, OnTimer drops the flag and the old velocity stays.
void CAgent::SetSpeed(float moveSpeed, uint32_t facingMode) {
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED);
    ASSERT(facingMode <= AGENT_FACING_MASK);
    ASSERT(IsInWorld());
    m_moveSpeed = moveSpeed;
    m_facingMode = facingMode;
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

// A walking agent is sent to its target again from where it is, because velocity and end time both
// depend on the top speed. A standing one has no valid target and just keeps the new value.
void CAgent::SetMaxSpeed(float maxSpeed) {
    ASSERT(maxSpeed >= 0);
    UpdateToNow();
    m_maxSpeed = maxSpeed;
    if (IsInWorld() && AgentPointIsValid(m_targetPoint))
        MoveTo(m_targetPoint, m_targetAgent, -1);
}

void CAgent::SetFacing(const AgentVec2& d, uint32_t mode) {
    // Marks the angle as out of date; AngleAt derives it again from m_facing when needed.
    m_facingAngle = AGENT_INVALID_COORD;
    switch (mode) {
    case 1:
        m_facing = d;
        break;
    case 2:
        // For d = (1, 0) this is (2, -1) / sqrt(5), about 26.6 degrees to one side; mode 3 is its
        // mirror image. Modes 5 and 6 lie 135 degrees off, modes 7 and 8 a quarter turn, and mode
        // 4 faces backwards.
        m_facing = Normalised(2 * d.x + d.y, 2 * d.y - d.x);
        break;
    case 3:
        m_facing = Normalised(2 * d.x - d.y, d.x + 2 * d.y);
        break;
    case 4:
        m_facing = {-d.x, -d.y};
        break;
    case 5:
        m_facing = Normalised(d.y - d.x, -d.x - d.y);
        break;
    case 6:
        m_facing = Normalised(-d.y - d.x, d.x - d.y);
        break;
    case 7:
        m_facing = {d.y, -d.x};
        break;
    case 8:
        m_facing = {-d.y, d.x};
        break;
    default: // 0 and 9..15 keep the facing
        break;
    }
}

// The rate is a positive number of radians per second. A finite target must lie within three PI of
// the present angle for the single wrap to find the short way.
void CAgent::Rotate(float targetAngle, float rate) {
    ASSERT(IsInWorld());
    if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        return;
    // Brought up to date under the old rotation first, so a new order mid-turn starts from
    // where the agent faces now.
    UpdateToNow();
    const float current = AngleAt(m_timePoint);
    m_facingAngle = current;
    m_targetAngle = targetAngle;
    m_rotationRate = rate;
    // Stays in force for an infinite target, whose rotation then ends at the horizon at whatever
    // angle it has reached.
    uint32_t duration = AGENT_FAR_EVENT_MS;
    if (std::isfinite(targetAngle)) {
        const float delta = WrapOnce(targetAngle - current);
        // From 3.0 to -3.0 at rate 1 the turn is 0.283185, so 283 ms. The fraction lost here is
        // made up in OnTimer, which sets the exact target.
        const double ms = std::floor(double(std::fabs(delta) * 1000.0f / rate));
        duration = uint32_t(std::min<double>(ms, AGENT_FAR_EVENT_MS));
    }
    m_timeStopRotation = AgentNonZeroTime(m_timePoint + duration);
    Reschedule(m_timePoint);
}

void CAgent::StopRotate() {
    if (!IsInWorld())
        return;
    if (m_world == WORLD_PREDICTED)
        Notify(AGENT_NOTIFY_ROTATE_STOPPED, &m_rotateValue);
    // Stores the angle reached before the rotation's fields are cleared.
    UpdateToNow();
    m_rotationRate = 0;
    m_targetAngle = 0;
    m_timeStopRotation = 0;
}

void CAgent::SetFlags(uint32_t flags) {
    ASSERT(IsInWorld());
    const uint32_t old = m_flags;
    // The internal bits belong to this class; a flags order can neither set them nor take an agent
    // out of the world.
    m_flags = (flags & ~AGENT_FLAGS_INTERNAL) | (old & AGENT_FLAGS_INTERNAL);
    if (!((old ^ m_flags) & AGENT_FLAG_INVISIBLE))
        return;
    if (!IsMoving()) {
        SetPoint(m_point);
        return;
    }
    // The server may change visibility mid-move: the agent re-enters its cells and contacts
    // where it is and walks on.
    const uint32_t t = WorldTime();
    // Evaluated without storing, so m_point, m_timePoint and the segment stay as they are.
    const AgentPoint here = PositionAt(t);
    UpdateCells(t, here);
    RadiusEvents(t, here, true, true);
    NeighbourEvents(t, here, true, true);
    Reschedule(t);
}

void CAgent::SetTeamToken(uint32_t token) {
    m_teamToken = token;
    if (m_world == WORLD_PREDICTED) {
        // A copy, because Notify zeroes what it is given and m_teamToken has to survive.
        uint32_t value = token;
        Notify(AGENT_NOTIFY_TEAM, &value);
    }
}

// t must not lie past a planned stop: the subtraction is unsigned, which copes with the clock's
// wrap but turns an overdue stop into a huge wait.
void CAgent::Reschedule(uint32_t t) {
    uint32_t next = AGENT_FAR_EVENT_MS;
    bool any = false;
    // Stops are planned to the exact millisecond because OnTimer recognises them with ==; rounding
    // them like the contact events would miss them.
    for (uint32_t stop : {m_timeStopMovement, m_timeStopRotation}) {
        if (stop) {
            next = std::min(next, stop - t);
            any = true;
        }
    }
    // Contact events run on the last millisecond of their 64 ms block, batching near times.
    for (uint32_t event : {m_timeCellEvent, m_timeObstacleEvent, m_timeRadiusEvent}) {
        if (event) {
            // With an event at 1000 and t = 990, 1000 | 63 is 1023 and the wait is 33 ms. OnTimer
            // therefore accepts contact events that are already a little past.
            next = std::min(next, (event | 63) - t);
            any = true;
        }
    }
    AgentTimerQueue& queue = World().timerQueue;
    if (!any) {
        queue.Unlink(this);
        return;
    }
    m_targetMs = t + next;
    queue.Reinsert(this);
}

void CAgent::ShiftTimes(uint32_t shift) {
    for (uint32_t* time : {&m_timeCellEvent, &m_timeObstacleEvent, &m_timeRadiusEvent,
                           &m_timeStopMovement, &m_timeStopRotation})
        if (*time)
            *time = AgentNonZeroTime(*time + shift);
    // Shifted without the zero check: this is a reference time, for which 0 is an ordinary value.
    m_timePoint += shift;
}

// Works on exact bits of the stored m_point, not the extrapolated one, so it is equal only for
// agents brought up to date at the same time.
uint32_t CAgent::PositionHash() const {
    return std::bit_cast<uint32_t>(m_point.x) ^ std::bit_cast<uint32_t>(m_point.y) ^ m_point.plane ^
           std::bit_cast<uint32_t>(m_velocity.x) ^ std::bit_cast<uint32_t>(m_velocity.y);
}

// Runs what is due in a fixed order: segment end, rotation end, then cells, obstacle, radius and
// neighbours. A true result from one contact step makes later ones run as well, and Reschedule
// closes the round.
void CAgent::OnTimer() {
    const uint32_t t = m_targetMs;
    if (m_flags & INTERNAL_FLAG_MOVEMENT_STALE) {
        // A speed order (message 43) that no move order followed: the motion goes on as it was.
        LOGMSGONCEA(2, "Agent %u: speed change without a move, ignored", m_agent);
        m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    }
    const uint32_t b = m_timeStopMovement;
    const bool segmentEnd = b && t == b;
    // At the end the stored end point is taken, since the duration was rounded down and
    // extrapolation would fall short of it.
    AgentPoint point = (b && int32_t(t - b) >= 0) ? m_segmentPoint : PositionAt(t);
    if (segmentEnd) {
        ASSERT(AgentPointIsValid(point) && AgentPointIsValid(m_targetPoint));
        if (m_flags & INTERNAL_FLAG_CONTINUE) {
            // A side step is over: head for the real target, keeping the facing the agent has.
            SegmentStart(m_targetPoint, false, false);
        } else {
            ASSERT(DistSq(m_targetPoint, point) <= 1.0f);
            Stop(m_targetPoint);
            if (m_world == WORLD_PREDICTED)
                Notify(AGENT_NOTIFY_MOVE_COMPLETE, &m_moveValue);
        }
        // The contact steps below must see the position after the stop or restart.
        point = m_point;
    }
    if (m_timeStopRotation && t == m_timeStopRotation) {
        // Read before m_timeStopRotation is cleared, after which AngleAt no longer counts the
        // elapsed turn.
        const float angle = std::isfinite(m_targetAngle) ? m_targetAngle : AngleAt(t);
        m_timeStopRotation = 0;
        UpdateToNow();
        m_facingAngle = angle;
        m_facing = {std::cos(angle), std::sin(angle)};
        m_rotationRate = 0;
        m_targetAngle = 0;
        if (m_world == WORLD_PREDICTED)
            Notify(AGENT_NOTIFY_ROTATE_COMPLETE, &m_rotateValue);
    }
    // The signed difference keeps the order right across the clock's wrap; 0 is never due.
    auto reached = [t](uint32_t event) { return event && int32_t(t - event) >= 0; };
    const bool cells = (reached(m_timeCellEvent) || segmentEnd) && UpdateCells(t, point);
    bool obstacle = false;
    if (reached(m_timeObstacleEvent) || segmentEnd || cells)
        obstacle = ObstacleEvent(t, point);
    const bool radiusDue = reached(m_timeRadiusEvent) || segmentEnd || obstacle;
    if (radiusDue || cells)
        obstacle |= RadiusEvents(t, point, radiusDue, false);
    const bool neighbourDue = segmentEnd || obstacle;
    if (neighbourDue || cells)
        NeighbourEvents(t, point, neighbourDue, false);
    Reschedule(t);
}

// Enters the agent under its id, in the sync world also calls the client's factory, and then
// places it if the point is valid. Without a valid point it exists outside the world and plans no
// events.
void CAgent::Create(const AgentCreateArgs& args) {
    AgentContext* context = m_context;
    TArray<CAgent*>& agents = World().agentArray;
    if (agents.Count() <= args.agent) {
        const unsigned old = agents.Count();
        agents.SetCount(args.agent + 1);
        // A free id is recognised by its null slot, so the ids skipped over are cleared too.
        for (unsigned i = old; i <= args.agent; ++i)
            agents[i] = nullptr;
    }
    ASSERT(!agents[args.agent]);
    ASSERT(args.teamRadius <= args.boundingRadius);
    m_agent = args.agent;
    m_key = args.agent;
    m_createValue = args.createValue;
    m_clientValue = args.clientValue;
    m_agentDef = args.def;
    m_flags = args.flags & ~AGENT_FLAGS_INTERNAL;
    m_facing = args.facing;
    m_facingMode = args.facingMode;
    m_maxSpeed = args.maxSpeed;
    m_moveSpeed = args.moveSpeed;
    m_boundingRadius = args.boundingRadius;
    m_teamToken = args.teamToken;
    m_teamRadius = args.teamRadius;
    m_timePoint = args.timePoint;
    agents[args.agent] = this;
    context->tracking.AddAgent(args.agent);
    if (m_world == WORLD_SYNC) {
        const AgentDef& def = context->def[args.def];
        ASSERT(def.classFactoryFunc);
        AgentNotifyProc notify = nullptr;
        void* client = nullptr;
        float radii[3] = {};
        uint32_t masks[3] = {};
        def.classFactoryFunc(args.agent, args.clientValue, 0, &notify, &client, radii, masks);
        ASSERTMSG(radii[0] == 0, "a client factory gives no visibility radius");
        context->notifyQueue.Register(args.agent, notify, client);
        uint32_t value = m_createValue;
        Notify(AGENT_NOTIFY_CREATED, &value);
    }
    if (!AgentPointIsValid(args.point))
        return;
    m_flags |= INTERNAL_FLAG_IN_WORLD;
    m_point = args.point;
    m_validPoint = args.point;
    if (args.timeStopMovement) {
        m_avoidCount = args.avoidCount;
        m_velocity = args.velocity;
        m_targetPoint = args.targetPoint;
        m_targetAgent = args.targetAgent;
        m_segmentPoint = args.segmentPoint;
        m_timeStopMovement = args.timeStopMovement;
        if (!SamePoint(m_targetPoint, m_segmentPoint))
            m_flags |= INTERNAL_FLAG_CONTINUE;
    }
    if (args.timeStopRotation)
        m_timeStopRotation = args.timeStopRotation;
    const uint32_t t = WorldTime();
    // A walk already under way must not have ended by the world's clock, which PositionAt asserts.
    const AgentPoint here = PositionAt(t);
    UpdateCells(t, here);
    // Due at once, but left to the timer, which runs them at the end of the current 64 ms block.
    m_timeObstacleEvent = AgentNonZeroTime(t);
    m_timeRadiusEvent = AgentNonZeroTime(t);
    NeighbourEvents(t, here, true, false);
    Reschedule(t);
}

void CAgent::Remove() {
    if (IsDestroying())
        return;
    // PointAt rather than PositionAt, as the segment may have run out already. An agent that was
    // never placed keeps its invalid point.
    const AgentPoint here = AgentPointIsValid(m_point) ? PointAt(WorldTime()) : m_point;
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    m_timeStopRotation = 0;
    SetPoint(here);
    // Out of the world it has no events; its objects go when the removal is delivered.
    World().timerQueue.Unlink(this);
    if (m_world == WORLD_SYNC) {
        uint32_t value = 0;
        Notify(AGENT_NOTIFY_REMOVED, &value);
    }
    // Makes a repeated Remove do nothing and is what the destructor asserts.
    m_flags |= INTERNAL_FLAG_DESTROYING;
}
