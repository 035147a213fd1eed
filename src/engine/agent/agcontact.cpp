// Contacts of the agent object: from its straight-line motion each agent computes when it
// leaves its cells, touches a map obstacle or touches another agent, and lets its timer wake
// it then. At a contact it steps aside (at most six times per order) or stops, reporting the
// move as blocked, or as complete when it touched its target agent.
#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/agent/agagent.h"

namespace {

constexpr float AHEAD_COSINE = 0.5f; // within 60 degrees of the direction of travel
// Half a millisecond, the point where ObstacleEvent's rounding to whole milliseconds turns from
// contact now (0) into a later event (1).
constexpr float SEGMENT_FREE_SECONDS = 0.0005f;
constexpr float FAR_OBSTACLE_SECONDS = 536870.9375f; // beyond it: no event within reach
constexpr unsigned SIDE_STEP_WALK_POINTS = 4;

float Dot(const AgentVec2& a, const AgentVec2& b) {
    return a.x * b.x + a.y * b.y;
}

// A zero vector stays zero instead of dividing by zero; its cosine with anything is then 0, which
// fails the AHEAD_COSINE tests.
AgentVec2 Unit(const AgentVec2& v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? AgentVec2{v.x / length, v.y / length} : AgentVec2{0, 0};
}

AgentVec2 Sub(const AgentPoint& a, const AgentPoint& b) {
    return {a.x - b.x, a.y - b.y};
}

bool Moves(const CAgent* agent) {
    return agent->m_velocity.x != 0 || agent->m_velocity.y != 0;
}

bool Collides(const CAgent* agent) {
    return agent->m_flags & AGENT_FLAG_COLLIDE;
}

// Rounds up and never gives 0, because 0 means "no event" to the callers: 0.0123 s becomes 13 ms
// and 0 s becomes 1 ms. An infinite time is cut to the event horizon, so callers that want no
// event must sort it out first.
uint32_t ContactMs(float seconds) {
    return std::max(
        1u, uint32_t(std::ceil(std::min(seconds * 1000.0f, float(AGENT_EVENT_HORIZON_MS)))));
}

void ScaledRect(const AgentCellRect& cells, float rect[4]) {
    rect[0] = float(cells.x0) * CELL_SIZE;
    rect[1] = float(cells.y0) * CELL_SIZE;
    rect[2] = float(cells.x1) * CELL_SIZE;
    rect[3] = float(cells.y1) * CELL_SIZE;
}

// Ids of the set bits, lowest first.
template <class F> void ForEachBit(const TBitArray& bits, F&& visit) {
    // The next search starts one past the bit just visited: after id 37 it reads word 1 with the
    // bits below 6 masked off. The set is read again at each step, so a visitor that refills it
    // must return false, which ends the walk.
    for (int bit = bits.FindSet(0, ~0u); bit >= 0;) {
        const unsigned id = unsigned(bit);
        if (!visit(id))
            return;
        const unsigned next = id + 1;
        bit = bits.FindSet(next / 32, ~0u << (next % 32));
    }
}

} // namespace

// Solves |rel + relv * t| = radius for the earlier root, where dot is rel times relv. With distSq
// 10000, speedSq 2500, dot -5000 and radiusSq 2500, disc is 6250000, its root 2500, and t = (5000
// - 2500) / 2500 = 1 s.
float AgentTimeToContact(float distSq, float speedSq, float dot, float radiusSq) {
    if (speedSq == 0)
        return AGENT_INVALID_COORD;
    // Overlapping pairs must be handled before the call: RadiusEvents treats them as a contact and
    // NeighbourEvents uses 0 seconds.
    ASSERT(distSq - radiusSq >= 0);
    const float disc = dot * dot - speedSq * (distSq - radiusSq);
    // A path that only grazes the circle (disc 0) counts as a miss.
    if (disc <= 0)
        return AGENT_INVALID_COORD;
    const float t = (-dot - std::sqrt(disc)) / speedSq;
    // Outside the circle both roots have the same sign, so a negative earlier root means the pair
    // is moving apart.
    return t < 0 ? AGENT_INVALID_COORD : t;
}

AgentCellRect AgentCellRectOf(const AgentPoint& p, float r) {
    return {int32_t(std::ceil((p.x - r) / CELL_SIZE)) - 1,
            int32_t(std::ceil((p.y - r) / CELL_SIZE)) - 1,
            int32_t(std::floor((p.x + r) / CELL_SIZE)) + 1,
            int32_t(std::floor((p.y + r) / CELL_SIZE)) + 1};
}

// Each agent brings half the spacing, so two of one definition with radius 20 have 48 + 48 = 96,
// the same distance CombinedRadiusSq keeps between them.
float CAgent::ContactRadius() const {
    return m_context->def[m_agentDef].spacing * 0.5f + m_boundingRadius;
}

// Runs the other agent forward from its own time point without changing it: 250 ms at 100 units
// per second adds 25 units. The signed difference survives a wrap of the clock and also allows a t
// before that time point.
AgentPoint CAgent::OtherAt(const CAgent* other, uint32_t t) const {
    const float seconds = float(int32_t(t - other->m_timePoint)) * 0.001f;
    const float* dims = m_context->worldDims;
    return {std::clamp(other->m_point.x + other->m_velocity.x * seconds, dims[0], dims[2]),
            std::clamp(other->m_point.y + other->m_velocity.y * seconds, dims[1], dims[3]),
            other->m_point.plane, 0};
}

// Moves the agent to the cells around p and times its exit from them; returns whether the cells
// changed. Layer 0 holds the bodies others can find, which RadiusEvents searches; layer 1 holds
// what each agent watches, which NeighbourEvents searches. An invisible agent is kept out of layer
// 0 but still watches in layer 1.
bool CAgent::UpdateCells(uint32_t t, const AgentPoint& p) {
    m_timeCellEvent = 0;
    AgentCellRect rects[AgentCellMap::LINKS] = {};
    const bool placed = AgentPointIsValid(p) && IsInWorld();
    const bool invisible = m_flags & AGENT_FLAG_INVISIBLE;
    const float radius = ContactRadius(); // the sight radius is the contact radius here
    if (placed) {
        rects[1] = AgentCellRectOf(p, radius);
        if (!invisible)
            rects[0] = AgentCellRectOf(p, radius);
    }
    AgentCellMap& cells = World().m_cellMap;
    bool changed = false;
    // The |= does not short-circuit, so the second layer is moved even when the first has already
    // changed.
    for (unsigned layer = 0; layer < AgentCellMap::LINKS; ++layer)
        changed |= cells.Move(layer, m_agent, &m_cellRect[layer], rects[layer]);
    if (!placed)
        return changed;
    uint32_t best = 0;
    const float position[2] = {p.x, p.y};
    const float velocity[2] = {m_velocity.x, m_velocity.y};
    for (unsigned axis = 0; axis < 2; ++axis) {
        const float v = velocity[axis];
        if (v == 0)
            continue;
        float distance = AGENT_INVALID_COORD;
        for (unsigned layer = invisible ? 1 : 0; layer < AgentCellMap::LINKS; ++layer) {
            const AgentCellRect& rect = m_cellRect[layer];
            const float lo = float(axis ? rect.y0 : rect.x0) * CELL_SIZE;
            const float hi = float(axis ? rect.y1 : rect.x1) * CELL_SIZE;
            // Distance the leading side of the circle can still travel on this axis before it
            // crosses the rectangle's edge. Rounding may make it slightly negative, hence the
            // floor at 0 below.
            const float edge =
                v > 0 ? hi - (position[axis] + radius) : (position[axis] - radius) - lo;
            distance = std::min(distance, std::max(edge, 0.0f));
        }
        const uint32_t ms = ContactMs(distance / std::fabs(v));
        // 0 stands for "nothing yet", which works because ContactMs never returns 0. The earlier
        // of the two axes wins.
        best = best ? std::min(best, ms) : ms;
    }
    if (best)
        m_timeCellEvent = AgentNonZeroTime(t + best);
    return changed;
}

// Distance two agents keep, squared. Radii 20 and 30 of different definitions give 50; two of 20
// in one definition give 20 + 20 + 56 = 96; team mates with team radius 10 give 20. Team mates
// lose the closer distance as soon as one targets the other. The result is the same from either
// side.
float CAgent::CombinedRadiusSq(const CAgent* other) const {
    float combined;
    if (m_agentDef != other->m_agentDef) {
        combined = m_boundingRadius + other->m_boundingRadius;
    } else if (m_teamToken && m_teamToken == other->m_teamToken &&
               m_targetAgent != other->m_agent && other->m_targetAgent != m_agent) {
        combined = 2 * std::min(m_teamRadius, other->m_teamRadius);
    } else {
        combined = m_boundingRadius + other->m_boundingRadius + m_context->def[m_agentDef].spacing;
    }
    return combined * combined;
}

// Each pass either schedules the next obstacle contact and returns, or deals with a contact due
// now by stopping or stepping aside and then asks again, since the old answer belonged to the old
// velocity. The avoid count bounds the repeats. Returns true if a contact was dealt with.
bool CAgent::ObstacleEvent(uint32_t t, const AgentPoint& p) {
    bool result = false;
    for (;;) {
        if (!Moves(this) || !Collides(this)) {
            m_timeObstacleEvent = 0;
            return result;
        }
        float rect[4];
        ScaledRect(m_cellRect[0], rect);
        AgentVec2 centre = {0, 0};
        float obstacleRadius = 0;
        float seconds = AgentMap().obstacleTime(p, m_velocity, m_boundingRadius, rect, &centre,
                                                &obstacleRadius);
        // Written as a negated test so that NaN is turned into "no obstacle" along with negative
        // times.
        if (!(seconds >= 0))
            seconds = AGENT_INVALID_COORD;
        if (std::isfinite(seconds) && centre.x == p.x && centre.y == p.y) {
            // Map data with an obstacle centred exactly here gives no direction to step in.
            LOGMSGONCEA(2, "Agent %u: obstacle centred on the agent, contact skipped", m_agent);
            seconds = AGENT_INVALID_COORD;
        }
        // Rounds to nearest, unlike ContactMs, so that 0 can mean touching now: 0.0004 s gives 0
        // and 0.0006 s gives 1.
        const uint32_t ms = seconds > FAR_OBSTACLE_SECONDS
                                ? AGENT_FAR_EVENT_MS
                                : uint32_t(std::lround(seconds * 1000.0f));
        if (ms) {
            m_timeObstacleEvent = ms == AGENT_FAR_EVENT_MS ? 0 : AgentNonZeroTime(t + ms);
            return result;
        }
        result = true;
        const float combined = m_boundingRadius + obstacleRadius;
        const AgentVec2 toTarget = {m_targetPoint.x - centre.x, m_targetPoint.y - centre.y};
        // The target lies closer to the obstacle than the agent can get, so no way round would
        // reach it. With radii 20 and 50, any target less than 70 units from the centre ends the
        // move here.
        if (!(m_flags & AGENT_FLAG_THROUGH_OBSTACLE_TARGET) &&
            Dot(toTarget, toTarget) < combined * combined) {
            if (m_world == WORLD_PREDICTED)
                Notify(AGENT_NOTIFY_MOVE_STOPPED, &m_moveValue);
            Stop(p);
            continue;
        }
        // Counts the contact even when no step follows, so the count can pass the limit;
        // RadiusContact draws on the same count.
        const uint32_t avoided = m_avoidCount++;
        const AgentPoint side = avoided < AGENT_MAX_AVOID ? SideStep(p, centre, combined * combined)
                                                          : AGENT_INVALID_POSITION;
        // Without a side step the agent is not stopped: its obstacle event is cleared and it keeps
        // its course through the obstacle.
        if (!AgentPointIsValid(side)) {
            m_timeObstacleEvent = 0;
            return result;
        }
        SegmentStart(side, true, false);
        // The time of leaving the cells depends on the velocity, which the new segment has
        // changed.
        UpdateCells(t, p);
    }
}

// Finds a point beside the agent from which the way to the target clears the circle around c, or
// returns the invalid position. The step is at right angles to the motion, away from the side on
// which the centre lies.
AgentPoint CAgent::SideStep(const AgentPoint& p, const AgentVec2& c, float radiusSq) {
    if (!AgentPointIsValid(m_targetPoint) || AgentSamePosition(m_targetPoint, p))
        return AGENT_INVALID_POSITION;
    const AgentVec2 targetFromCentre = {m_targetPoint.x - c.x, m_targetPoint.y - c.y};
    if (radiusSq > Dot(targetFromCentre, targetFromCentre))
        return AGENT_INVALID_POSITION;
    const AgentVec2 d = Unit(Sub(m_targetPoint, p));
    const AgentVec2 n = {d.y, -d.x};
    // Signed offset of the centre from the line to the target. With the agent at (1430, 1000)
    // heading for (2000, 1000) and a centre at (1500, 1010), n is (0, -1) and q is -10.
    const float q = Dot(n, {c.x - p.x, c.y - p.y});
    const float combined = std::sqrt(radiusSq);
    // The line to the target already misses the circle by more than a unit, so stepping aside
    // would gain nothing.
    if (std::fabs(q) > combined + 1)
        return AGENT_INVALID_POSITION;
    // Only the missing clearance is walked: a combined radius of 70 and an offset of 10 give 60
    // plus the margin.
    const float step = combined + AGENT_SIDE_STEP_MARGIN - std::fabs(q);
    // Taken from the velocity, not from d: an agent already on a side step is not heading straight
    // for its target.
    const AgentVec2 side = Unit(q >= 0 ? AgentVec2{-m_velocity.y, m_velocity.x}
                                       : AgentVec2{m_velocity.y, -m_velocity.x});
    const AgentPoint candidate = {p.x + step * side.x, p.y + step * side.y, p.plane, 0};
    if (!AgentInWorldRect(candidate.x, candidate.y) || !AgentMap().isOnPathData(candidate) ||
        !SegmentFree(p, candidate))
        return AGENT_INVALID_POSITION;
    AgentPoint crossings[SIDE_STEP_WALK_POINTS];
    const unsigned count =
        AgentMap().walkDirect(p, Sub(candidate, p), 0, SIDE_STEP_WALK_POINTS, crossings);
    // A step that would cross onto another plane is refused.
    for (unsigned i = 0; i < count; ++i) {
        if (crossings[i].plane != p.plane)
            return AGENT_INVALID_POSITION;
    }
    return candidate;
}

// Tests the start of the segment, not its whole length: no agent may already be within its kept
// distance ahead, and no obstacle may be touched at once at the order's speed. It fills
// m_pathQueryBits because RadiusEvents may be walking m_queryBits when a contact leads here.
bool CAgent::SegmentFree(const AgentPoint& from, const AgentPoint& to) {
    AgentContext* context = m_context;
    World().m_cellMap.Query(&context->m_pathQueryBits, 0, m_cellRect[0]);
    const AgentVec2 direction = Unit(Sub(to, from));
    const uint32_t t = WorldTime();
    bool free = true;
    ForEachBit(context->m_pathQueryBits, [&](unsigned id) {
        const CAgent* other = World().agentArray[id];
        if (other == this)
            return true;
        const AgentPoint at = OtherAt(other, t);
        const AgentVec2 rel = Sub(at, from);
        // The agent being avoided is normally beside or behind the sideways step, so it does not
        // block it although the two are touching.
        if (Dot(direction, Unit(rel)) > AHEAD_COSINE && CombinedRadiusSq(other) >= Dot(rel, rel))
            free = false;
        return free;
    });
    if (!free)
        return false;
    float rect[4];
    ScaledRect(m_cellRect[0], rect);
    const float speed = m_moveSpeed * m_maxSpeed;
    AgentVec2 centre;
    float obstacleRadius = 0;
    const float seconds = AgentMap().obstacleTime(from, {direction.x * speed, direction.y * speed},
                                                  m_boundingRadius, rect, &centre, &obstacleRadius);
    // NaN fails this comparison, so such an answer counts as blocked.
    return seconds >= SEGMENT_FREE_SECONDS;
}

// Settles a touch with another agent: reaching the target agent completes the move, otherwise a
// side step is tried, and failing that the move stops as blocked. Unlike at an obstacle, running
// out of side steps stops the agent. Only the predicted world notifies.
void CAgent::RadiusContact(uint32_t t, const AgentPoint& p, CAgent* other, const AgentPoint& at,
                           float radiusSq) {
    uint32_t kind = AGENT_NOTIFY_MOVE_STOPPED;
    const CAgent* reached = nullptr;
    if (other->m_agent == m_targetAgent) {
        kind = AGENT_NOTIFY_MOVE_COMPLETE;
        // The position test comes first so that an agent already at its target does not use up a
        // side step.
        reached = other;
    } else if (!AgentSamePosition(m_point, m_targetPoint) && m_avoidCount++ < AGENT_MAX_AVOID) {
        const AgentPoint side = SideStep(p, {at.x, at.y}, radiusSq);
        if (AgentPointIsValid(side)) {
            SegmentStart(side, true, false);
            // The new segment makes the obstacle and cell times stale. The radius event is left to
            // RadiusEvents, which searches again after each contact.
            ObstacleEvent(t, p);
            UpdateCells(t, p);
            return;
        }
    }
    if (m_world == WORLD_PREDICTED)
        Notify(kind, &m_moveValue, reached);
    Stop(p);
}

// Finds the earliest touch with another agent and deals with those already touching; returns true
// if there were any. Without recalc the pending event stays as the limit and only an earlier
// contact replaces it.
bool CAgent::RadiusEvents(uint32_t t, const AgentPoint& p, bool recalc, bool allPairs) {
    uint32_t best = 0;
    if (!recalc && m_timeRadiusEvent) {
        ASSERT(int32_t(m_timeRadiusEvent - t) > 0);
        best = m_timeRadiusEvent - t;
    }
    float limit = best ? float(best) * 0.001f : AGENT_INVALID_COORD;
    AgentContext* context = m_context;
    bool result = false;
    for (bool restart = true; restart;) {
        restart = false;
        World().m_cellMap.Query(&context->m_queryBits, 0, m_cellRect[1]);
        // A standing or non-colliding agent meets nobody; its velocity holds for the pass.
        if (!Moves(this) || !Collides(this))
            break;
        const AgentVec2 heading = Unit(m_velocity);
        ForEachBit(context->m_queryBits, [&](unsigned id) {
            CAgent* other = World().agentArray[id];
            if (other == this)
                return true;
            const AgentPoint at = OtherAt(other, t);
            const AgentVec2 rel = Sub(at, p);
            const AgentVec2 relv = {other->m_velocity.x - m_velocity.x,
                                    other->m_velocity.y - m_velocity.y};
            const float dot = Dot(rel, relv);
            // allPairs also admits pairs that are moving apart. It matters only for those already
            // overlapping, since AgentTimeToContact gives the others infinity.
            if (!(dot <= 0 || allPairs) || !Collides(other) || AgentSamePosition(at, p))
                return true;
            if (Dot(heading, Unit(rel)) <= AHEAD_COSINE)
                return true;
            const float radiusSq = other->CombinedRadiusSq(this);
            const float distSq = Dot(rel, rel);
            if (radiusSq >= distSq) {
                RadiusContact(t, p, other, at, radiusSq);
                result = true;
                // A contact may have changed this agent's velocity and cells, so the walk ends
                // here and the search is made again.
                restart = true;
                return false;
            }
            const float seconds = AgentTimeToContact(distSq, Dot(relv, relv), dot, radiusSq);
            if (seconds < limit) {
                limit = seconds;
                best = ContactMs(seconds);
            }
            return true;
        });
    }
    m_timeRadiusEvent = best ? AgentNonZeroTime(t + best) : 0;
    return result;
}

// The counterpart of RadiusEvents for the agents that watch this one's cells: it brings their
// contact events forward when this agent would meet them sooner, and never puts one off. A pair
// already overlapping wakes the neighbour after 1 ms. The heading is not tested here; RadiusEvents
// does that.
void CAgent::NeighbourEvents(uint32_t t, const AgentPoint& p, bool evenIfInvisible, bool allPairs) {
    if ((m_flags & AGENT_FLAG_INVISIBLE) && !evenIfInvisible)
        return;
    AgentContext* context = m_context;
    World().m_cellMap.Query(&context->m_queryBits, 1, m_cellRect[0]);
    // Rescheduling a neighbour never queries, so the shared scratch set stays as it is.
    ForEachBit(context->m_queryBits, [&](unsigned id) {
        CAgent* other = World().agentArray[id];
        if (other == this)
            return true;
        const AgentPoint at = OtherAt(other, t);
        const AgentVec2 rel = Sub(p, at);
        const AgentVec2 relv = {m_velocity.x - other->m_velocity.x,
                                m_velocity.y - other->m_velocity.y};
        const float dot = Dot(rel, relv);
        if (!(dot <= 0 || allPairs) || !Moves(other) || !Collides(this) || !Collides(other) ||
            AgentSamePosition(p, at))
            return true;
        const float radiusSq = CombinedRadiusSq(other);
        const float distSq = Dot(rel, rel);
        const float seconds =
            radiusSq >= distSq ? 0.0f : AgentTimeToContact(distSq, Dot(relv, relv), dot, radiusSq);
        // With no event pending there is no time to compare with, so the contact only has to be
        // finite; otherwise ContactMs would turn infinity into a wake-up at the horizon.
        const bool none = !other->m_timeRadiusEvent;
        if ((none && std::isfinite(seconds)) ||
            (!none && seconds < float(int32_t(other->m_timeRadiusEvent - t)) * 0.001f)) {
            other->m_timeRadiusEvent = AgentNonZeroTime(t + ContactMs(seconds));
            other->Reschedule(t);
        }
        return true;
    });
}
