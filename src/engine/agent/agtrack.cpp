// Prediction: the clock-rate step keeps the predicted clock level with the server's (and
// stops it, telling the server, when the server falls silent); histories record each agent's
// straight segments; the tracking step moves server-driven predicted agents onto theirs.
// Client-controlled agents are left alone until the server's path departs from the client's.
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/agent/agagent.h"

namespace {

// Paces the predicted clock and pulls predicted agents toward where the server's motion puts them.
// MovementChanged feeds each agent's history, from the sync object normally and from the predicted
// one while the client controls the agent; Step then compares predicted agents with those
// histories and corrects them. When a server change no longer fits a controlled agent's history,
// control is dropped and Resync copies the sync world over the predicted one. States are indexed
// by agent id, while history nodes live in blocks shared by all agents, so a recycled block can
// shorten anyone's history.
constexpr int32_t TOLERANCE_TIME = 250;
constexpr float CORRECTION_DISTANCE = 25.0f;
// Must stay the square of CORRECTION_DISTANCE: the history search compares squared distances, Step
// plain ones.
constexpr float CORRECTION_DISTANCE_SQ = 625.0f;
// Above HISTORY_REPEAT_MS, so that when Step asks for a fresh node RecordHistory does not reject
// it as a repeat. The 833 ms between them is how far the sync clock may trail the predicted one
// before that fails.
constexpr uint32_t HISTORY_RESTART_MS = 3333;
constexpr uint32_t HISTORY_REPEAT_MS = 2500;
constexpr uint32_t BLOCK_RECYCLE_MS = 5000;
constexpr float CONSISTENCY_RADIUS = 100.0f;
constexpr float FALLBACK_TRAVEL_LIMIT = 300.0f;
constexpr unsigned FALLBACK_PATH_POINTS = 4;
constexpr uint32_t RATE_DENOM = 32;
// From here to STALL_END_MS the rate falls from 32 to 0. The 40000 in RateStep is 1250 * 32 and
// the 2000 is the width of the ramp, so these numbers must change together.
constexpr uint32_t STALL_BEGIN_MS = 1250;
constexpr uint32_t STALL_END_MS = 3250;
constexpr uint32_t FACING_MODE_NO_CHECK = 9; // the server's own facing moves: never checked

// Holds across a clock wrap: 0xFFFFFFF0 is before 0x10, as the difference reads as -32. The two
// times must lie less than 2^31 ms apart.
bool Before(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}

float TrackDistSq(const AgentPoint& a, const AgentPoint& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool SameXY(const AgentPoint& a, const AgentPoint& b) {
    return a.x == b.x && a.y == b.y;
}

bool IsStanding(const AgentHistoryNode* node) {
    return node->velocity.x == 0 && node->velocity.y == 0;
}

// Position on a segment at time t, with velocity in units per second: 100 for 500 ms adds 50. A
// nextTime of 0 means no known end. At the end time itself the stored end point is returned, which
// avoids rounding error and gives the end's own plane.
AgentPoint HistoryPointAt(const AgentHistoryNode* node, const AgentPoint& next, uint32_t nextTime,
                          uint32_t t) {
    ASSERT(!Before(t, node->time));
    if (nextTime) {
        ASSERT(!Before(nextTime, t));
        if (t == nextTime && AgentPointIsValid(next))
            return next;
    }
    const float seconds = float(int32_t(t - node->time)) * 0.001f;
    return {node->position.x + node->velocity.x * seconds,
            node->position.y + node->velocity.y * seconds, node->position.plane, 0};
}

// The segment parameter of the point of a..b nearest to p; 0 for a segment shorter than 1.
float NearestFraction(const AgentPoint& p, const AgentPoint& a, const AgentPoint& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float lengthSq = dx * dx + dy * dy;
    if (lengthSq < 1.0f)
        return 0;
    // Projection onto the segment, clamped to its ends: for (0, 0) to (100, 0) the point (30, 40)
    // gives 0.3.
    const float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq;
    return t < 0 ? 0 : t > 1 ? 1 : t;
}

// Straight distance is tested first, then the walking distance on the map, so a point close by but
// cut off by an obstacle does not count. A segment of no length gets the straight test only.
bool NearSegment(const AgentPoint& p, const AgentPoint& a, const AgentPoint& b, float r) {
    if (SameXY(a, b))
        return TrackDistSq(p, a) < r * r;
    const float frac = NearestFraction(p, a, b);
    const AgentPoint nearest = {a.x + frac * (b.x - a.x), a.y + frac * (b.y - a.y), a.plane, 0};
    if (TrackDistSq(p, nearest) >= r * r)
        return false;
    // The interpolated point carries the plane of a, so close to the far end b itself is used,
    // with its own plane.
    const AgentPoint to = frac < 0.99f ? nearest : b;
    return AgentMap().travelDistance(p, to, r, false) <= r;
}

} // namespace

AgentTracking::AgentTracking() {
    m_states.SetGrowChunk(64);
}

AgentTracking::~AgentTracking() {
    FreeBlocks();
}

// Leaves every history pointer dangling, so the states must be cleared along with the blocks, as
// RemoveAgent does.
void AgentTracking::FreeBlocks() {
    for (AgentHistoryBlock* block : m_blocks)
        delete block;
    m_blocks.Clear();
}

AgentTrackState* AgentTracking::State(uint32_t agent) {
    ASSERT(agent < m_states.Count());
    return &m_states[agent];
}

// The agent controlled last still counts after ClearControlled, until its id is added again or the
// last agent is removed.
bool AgentTracking::IsControlled(uint32_t agent) const {
    return agent == m_lastControlled ||
           (agent < m_states.Count() && m_states[agent].clientControlled);
}

// Turns real elapsed time into time for the predicted clock, in 32nds: 33 catches up when the lag
// exceeds 250 ms, 31 holds back below -50. During silence the ramp wins over the lag; at 2250 ms
// since the last time message the rate is 16, half speed.
int32_t AgentTracking::RateStep(int32_t elapsedMs) {
    AgentContext* context = AgentGetContext();
    context->m_msSinceTime += uint32_t(elapsedMs);
    const uint32_t since = context->m_msSinceTime;
    uint32_t rate = RATE_DENOM;
    if (since >= STALL_END_MS)
        rate = 0;
    else if (since >= STALL_BEGIN_MS)
        rate = RATE_DENOM - (since * RATE_DENOM - 40000) / 2000;
    else if (context->m_lagMs > TOLERANCE_TIME)
        rate = RATE_DENOM + 1;
    else if (context->m_lagMs < -50)
        rate = RATE_DENOM - 1;
    ASSERT(rate <= RATE_DENOM + 1);
    // The remainder carries over, otherwise short frames would lose time: at rate 31, 1 ms frames
    // would each round down to 0. With it the first gives 0 and keeps 31, the second gives 1 and
    // keeps 30.
    const uint64_t scaled = uint64_t(uint32_t(elapsedMs)) * rate + m_rateRemainder;
    m_rateRemainder = uint32_t(scaled % RATE_DENOM);
    // Compared with the previous call's value, so each message goes out only on crossing the
    // threshold, not on every frame of a stall.
    if (since >= STALL_BEGIN_MS && m_prevSinceTime < STALL_BEGIN_MS)
        AgentSendTrackingMessage(10);
    if (m_prevSinceTime >= STALL_BEGIN_MS && since < STALL_BEGIN_MS)
        AgentSendTrackingMessage(11);
    m_prevSinceTime = since;
    return int32_t(scaled / RATE_DENOM);
}

void AgentTracking::AddAgent(uint32_t agent) {
    if (m_states.Count() <= agent) {
        const unsigned old = m_states.Count();
        m_states.SetCount(agent + 1);
        // Only the new slots are cleared; a slot used before was already reset by RemoveAgent.
        m_states.Zero(old, agent + 1 - old);
    }
    ++m_agentCount;
    // An id used again must not inherit the control mark of the agent that had it before.
    if (m_lastControlled == agent)
        m_lastControlled = 0;
}

// The removed agent's nodes stay in their shared blocks until those are recycled. Only when the
// last agent goes are the blocks freed and the clock remainder and control marks reset.
void AgentTracking::RemoveAgent(uint32_t agent) {
    ASSERT(m_agentCount);
    if (agent < m_states.Count())
        m_states[agent] = AgentTrackState();
    if (--m_agentCount)
        return;
    m_rateRemainder = 0;
    m_lastControlled = 0;
    m_prevSinceTime = 0;
    FreeBlocks();
    m_states.Clear();
}

void AgentTracking::SetControlled(uint32_t agent) {
    AgentTrackState* state = State(agent);
    if (state->clientControlled)
        return;
    m_lastControlled = agent;
    state->clientControlled = 1;
    // Old nodes came from the sync object, new ones will come from the predicted one; a history
    // must not mix the two.
    state->history = nullptr;
}

// Leaves m_lastControlled alone, which lets Resync still spare that agent's facing. An unknown id
// is ignored here, whereas SetControlled asserts.
void AgentTracking::ClearControlled(uint32_t agent) {
    if (agent >= m_states.Count())
        return;
    AgentTrackState* state = &m_states[agent];
    if (!state->clientControlled)
        return;
    state->clientControlled = 0;
    state->history = nullptr;
}

// Hands out nodes in sequence from the newest block. When that is full, the oldest block is reused
// if its last node is more than 5000 ms old, otherwise a new one is allocated. Histories of other
// agents may lose their tail or even their head here, so callers must read history pointers again
// afterwards.
AgentHistoryNode* AgentTracking::AllocNode(uint32_t now) {
    AgentHistoryBlock* block = m_blocks.Count() ? m_blocks[m_blocks.Count() - 1] : nullptr;
    if (!block || block->count >= AgentHistoryBlock::NODES) {
        AgentHistoryBlock* oldest = m_blocks.Count() ? m_blocks[0] : nullptr;
        const bool recycle =
            oldest &&
            (!oldest->count || now - oldest->nodes[oldest->count - 1].time > BLOCK_RECYCLE_MS);
        if (recycle) {
            // Every pointer into the oldest block is cut before it is reused.
            const AgentHistoryNode* first = oldest->nodes;
            const AgentHistoryNode* last = oldest->nodes + AgentHistoryBlock::NODES;
            auto inside = [&](const AgentHistoryNode* node) {
                return node >= first && node < last;
            };
            for (AgentHistoryBlock* other : m_blocks) {
                for (uint32_t i = 0; i < other->count; ++i) {
                    if (inside(other->nodes[i].next))
                        other->nodes[i].next = nullptr;
                }
            }
            for (AgentTrackState& state : m_states) {
                if (inside(state.history))
                    state.history = nullptr;
            }
            // Moving the reused block to the end keeps m_blocks ordered from oldest to newest,
            // which the choice of the oldest relies on.
            m_blocks.RemoveOrdered(0);
            oldest->count = 0;
            block = oldest;
        } else {
            block = new AgentHistoryBlock;
        }
        m_blocks.Add(block);
    }
    AgentHistoryNode* node = &block->nodes[block->count++];
    *node = AgentHistoryNode();
    node->time = now;
    return node;
}

// Adds a node at the head of the list when the motion differs from the newest one or that one is
// over 2500 ms old. A node stores only where its segment starts: the newest segment ends at the
// state's endPoint and endTime, an older one where the next newer node begins.
void AgentTracking::RecordHistory(AgentTrackState* state, CAgent* agent) {
    if (!AgentPointIsValid(agent->m_point))
        return;
    const uint32_t now = agent->WorldTime();
    const AgentPoint p = agent->PointAt(now);
    const AgentVec2 v = agent->m_velocity;
    const bool moving = agent->IsMoving();
    const AgentPoint endPoint = moving ? agent->m_segmentPoint : p;
    const uint32_t endTime = moving ? agent->m_timeStopMovement : now;
    const AgentHistoryNode* newest = state->history;
    // Must be evaluated before endPoint is overwritten below, or a changed destination would go
    // unnoticed.
    const bool record =
        !newest || now - newest->time > HISTORY_REPEAT_MS || !SameXY(endPoint, state->endPoint) ||
        endPoint.plane != state->endPoint.plane || v.x != newest->velocity.x ||
        v.y != newest->velocity.y || agent->m_maxSpeed != newest->maxSpeed ||
        agent->m_moveSpeed != newest->moveSpeed || agent->m_facingMode != newest->facingMode;
    // Updated even when no node is added: for a standing agent the end time moves up to now, which
    // keeps the segment current.
    state->endPoint = endPoint;
    state->endTime = endTime;
    if (!record)
        return;
    AgentHistoryNode* node = AllocNode(now);
    // Allocation may have cut the state's history when it recycled the block holding it.
    node->next = state->history;
    node->position = p;
    node->velocity = v;
    node->maxSpeed = agent->m_maxSpeed;
    node->moveSpeed = agent->m_moveSpeed;
    node->facingMode = agent->m_facingMode;
    state->history = node;
}

// Finds where the history puts the agent now, preferring the spot nearest to c within 250 ms
// either way. It returns that spot in h and the segment's end in target, which is invalid for a
// standing segment. It returns false with no node when the history ended over 250 ms ago, giving
// its end, or when it starts over 250 ms ahead, giving its first position.
bool AgentTracking::FindHistorySegment(uint32_t now, const AgentPoint& c, const AgentVec2& velocity,
                                       AgentTrackState* state, AgentHistoryNode** bestNode,
                                       AgentPoint* h, AgentPoint* target) {
    AgentHistoryNode* node = state->history;
    ASSERT(node);
    *bestNode = nullptr;
    *target = AGENT_INVALID_POSITION;
    if (int32_t(now - state->endTime) > TOLERANCE_TIME) {
        *h = AgentPointIsValid(state->endPoint) ? state->endPoint : node->position;
        return false;
    }
    AgentPoint next = state->endPoint;
    uint32_t nextTime = state->endTime;
    // Skips segments that start too far ahead: with now 1000, a node at 1400 is passed over but
    // becomes the end of the older segment.
    while (int32_t(node->time - now) > TOLERANCE_TIME) {
        if (!node->next) {
            *h = node->position;
            return false;
        }
        next = node->position;
        nextTime = node->time;
        node = node->next;
    }
    float limit = CORRECTION_DISTANCE_SQ;
    for (; node; node = node->next) {
        uint32_t ct = now;
        if (Before(ct, node->time))
            ct = node->time;
        else if (nextTime && Before(nextTime, ct))
            ct = nextTime;
        const bool standing = IsStanding(node);
        // Fallback while nothing lies within 25 units: the walk settles on the segment covering
        // now, since segments that ended earlier do not replace it. The first node is always
        // taken, so bestNode is set after the loop.
        if (limit == CORRECTION_DISTANCE_SQ && (!*bestNode || !Before(ct, now))) {
            *bestNode = node;
            *h =
                AgentPointIsValid(next) ? HistoryPointAt(node, next, nextTime, ct) : node->position;
            *target = standing ? AGENT_INVALID_POSITION : next;
        }
        if (standing) {
            const float d = TrackDistSq(node->position, c);
            if (d <= limit) {
                *bestNode = node;
                *h = node->position;
                *target = AGENT_INVALID_POSITION;
                limit = d;
            }
        } else if (nextTime && AgentPointIsValid(next)) {
            // The nearest point in space is turned into a time and then held within 250 ms of now.
            // On a segment from 1000 to 2000 ms, 100 units long, fraction 0.8 means 1800; with now
            // 1500 that is cut to 1750, the point at 75 units.
            const float frac = NearestFraction(c, node->position, next);
            int64_t tm =
                int64_t(node->time) + std::llround(frac * float(int32_t(nextTime - node->time)));
            const uint32_t lo = now - TOLERANCE_TIME;
            const uint32_t hi = now + TOLERANCE_TIME;
            uint32_t tmu = uint32_t(tm);
            if (Before(tmu, lo))
                tmu = lo;
            if (Before(hi, tmu))
                tmu = hi;
            // The clamp can push the time off this segment; such a segment offers no match.
            if (!Before(tmu, node->time) && !Before(nextTime, tmu)) {
                const AgentPoint q = HistoryPointAt(node, next, nextTime, tmu);
                const float d = TrackDistSq(q, c);
                if (d <= limit) {
                    *bestNode = node;
                    *h = q;
                    *target = next;
                    limit = d;
                }
            }
        }
        const bool closer = limit < CORRECTION_DISTANCE_SQ;
        // A node that began over 250 ms ago ends the search, because older segments finished
        // before it and lie outside the window. A standing agent is content with the first match.
        if ((velocity.x == 0 && velocity.y == 0 && closer) ||
            int32_t(now - node->time) > TOLERANCE_TIME)
            break;
        next = node->position;
        nextTime = node->time;
    }
    ASSERT(*bestNode);
    (*bestNode)->next = nullptr; // older nodes are done with
    return true;
}

// Agents the client controls are not moved here, only their histories are refreshed. For the
// others, more than 25 units of walking distance from the history's point means a jump to it.
void AgentTracking::Step() {
    AgentContext* context = AgentGetContext();
    const uint32_t now = context->world[WORLD_PREDICTED].timerQueue.Time();
    for (uint32_t id = 0; id < m_states.Count(); ++id) {
        AgentTrackState* state = &m_states[id];
        if (!state->history)
            continue;
        if (!state->clientControlled) {
            CAgent* predicted = AgentRequire(WORLD_PREDICTED, id);
            if (predicted->IsDestroying())
                continue;
            const AgentPoint current = predicted->PointAt(now);
            AgentHistoryNode* node = nullptr;
            AgentPoint h;
            AgentPoint target;
            FindHistorySegment(now, current, predicted->m_velocity, state, &node, &h, &target);
            ASSERT(AgentPointIsValid(h));
            const float d = AgentMap().travelDistance(h, current, CORRECTION_DISTANCE, false);
            const bool moveOn = AgentPointIsValid(target) && node;
            // Jump first, then resume toward the target. A smaller error is left in place, and a
            // new move is ordered only when the agent is not already heading there.
            if (d > CORRECTION_DISTANCE) {
                predicted->SetPoint(h);
                if (moveOn && !SameXY(target, h)) {
                    predicted->SetSpeed(node->moveSpeed, node->facingMode);
                    predicted->MoveTo(target, 0, -1);
                }
            } else if (moveOn && !SameXY(target, current) &&
                       !SameXY(target, predicted->m_targetPoint)) {
                predicted->SetSpeed(node->moveSpeed, node->facingMode);
                predicted->MoveTo(target, 0, -1);
            }
            // The step may have removed the last agent and freed the states.
            if (id >= m_states.Count())
                return;
            // The calls above may have changed the array of states, so the pointer is fetched
            // again.
            state = &m_states[id];
        }
        // Refreshes a history whose motion has not changed. At 3333 ms this comes before the 5000
        // ms after which the node's block may be recycled.
        if (state->history && int32_t(now - state->history->time) > int32_t(HISTORY_RESTART_MS)) {
            const uint32_t world = state->clientControlled ? WORLD_PREDICTED : WORLD_SYNC;
            RecordHistory(state, AgentRequire(world, id));
        }
    }
}

// Without client control only sync changes are recorded, and predicted ones, such as Step's own
// corrections, are ignored. Under control the predicted changes are recorded and the sync ones are
// checked against them.
void AgentTracking::MovementChanged(CAgent* agent) {
    const uint32_t id = agent->m_agent;
    if (id >= m_states.Count())
        return;
    AgentTrackState* state = &m_states[id];
    if (!state->clientControlled) {
        if (agent->m_world == WORLD_SYNC)
            RecordHistory(state, agent);
        return;
    }
    if (agent->m_world == WORLD_PREDICTED) {
        RecordHistory(state, agent);
        return;
    }
    if (CheckControlled(state, agent))
        return;
    // Control is cleared first so that the server's node starts an empty history instead of
    // joining the client's. Resync's own ClearControlled then finds nothing to clear for this
    // agent, so the new node survives.
    ClearControlled(id);
    RecordHistory(state, agent);
    Resync();
}

// True while the server's position is acceptable: within 100 units of some segment the client has
// walked, or, failing that, close enough to the predicted agent to be joined by a short path.
bool AgentTracking::CheckControlled(AgentTrackState* state, CAgent* sync) {
    ASSERT(state->clientControlled && sync->m_world == WORLD_SYNC);
    if ((sync->IsMoving() && sync->m_facingMode == FACING_MODE_NO_CHECK) ||
        !AgentPointIsValid(sync->m_point))
        return true;
    AgentPoint segmentEnd = state->endPoint;
    AgentHistoryNode* passed = nullptr;
    for (AgentHistoryNode* node = state->history; node; node = node->next) {
        if (AgentPointIsValid(segmentEnd) &&
            NearSegment(sync->m_point, node->position, segmentEnd, CONSISTENCY_RADIUS))
            passed = node;
        segmentEnd = node->position;
    }
    // The walk runs from newest to oldest, so this is the oldest match. Anything older is cut off,
    // and later server positions cannot match it again.
    if (passed) {
        passed->next = nullptr;
        return true;
    }
    AgentContext* context = AgentGetContext();
    CAgent* predicted = AgentFind(WORLD_PREDICTED, sync->m_agent);
    if (!predicted || !AgentPointIsValid(predicted->m_point))
        return false;
    // Each object is read at its own world's clock, since the two may differ.
    const AgentPoint a = sync->PointAt(context->world[WORLD_SYNC].timerQueue.Time());
    const AgentPoint b = predicted->PointAt(context->world[WORLD_PREDICTED].timerQueue.Time());
    if (AgentMap().travelDistance(a, b, FALLBACK_TRAVEL_LIMIT, true) > FALLBACK_TRAVEL_LIMIT)
        return false;
    AgentPoint path[FALLBACK_PATH_POINTS];
    const unsigned count =
        AgentMap().findPath(a, b, FALLBACK_TRAVEL_LIMIT, FALLBACK_PATH_POINTS, path);
    // No path within four points, or a blocked first leg, counts as a departure.
    return count && sync->SegmentFree(a, path[0]);
}

// Places the predicted agent where the server's motion would be at the predicted clock. With that
// clock at 1200, a segment ending at 1500 is read at 1200, while one that ended at 1150 is read at
// 1150 and no move is ordered.
void AgentTracking::SyncFrom(CAgent* predicted, CAgent* sync, bool copyFacing) {
    AgentContext* context = AgentGetContext();
    const uint32_t a = context->world[WORLD_PREDICTED].timerQueue.Time();
    const uint32_t s = context->world[WORLD_SYNC].timerQueue.Time();
    if (predicted->IsMoving())
        predicted->StopOrder();
    // The server's motion is extrapolated to the predicted clock, never past its segment end.
    const AgentPoint point = sync->IsMoving() && !Before(sync->m_timeStopMovement, a)
                                 ? sync->PositionAt(a)
                                 : sync->PointAt(sync->IsMoving() ? sync->m_timeStopMovement : s);
    if (!AgentPointIsValid(point))
        return;
    predicted->SetPoint(point);
    const bool followsMove =
        sync->IsMoving() && !Before(a, s) && !Before(sync->m_timeStopMovement, a);
    if (followsMove && AgentPointIsValid(sync->m_targetPoint)) {
        predicted->SetSpeed(sync->m_moveSpeed, sync->m_facingMode);
        predicted->MoveTo(sync->m_targetPoint, sync->m_targetAgent, -1);
    }
    if (!copyFacing)
        return;
    uint32_t at = a;
    // A turn that finished before the predicted time is read at its end, so the angle does not run
    // past the target.
    if (sync->IsRotating() && Before(sync->m_timeStopRotation, at))
        at = sync->m_timeStopRotation;
    const float angle = sync->AngleAt(at);
    predicted->m_facingAngle = angle;
    // Angle and direction vector describe the same facing and must be set together.
    predicted->m_facing = {std::cos(angle), std::sin(angle)};
    if (predicted->IsMoving() && predicted->IsRotating())
        predicted->StopRotate();
    if (sync->IsRotating() && !Before(a, s) && sync->IsMoving() &&
        !Before(sync->m_timeStopMovement, a))
        predicted->Rotate(sync->m_targetAngle, sync->m_rotationRate);
}

// One agent's departure ends client control for every agent present in both worlds with a valid
// sync point. The agent controlled last keeps its own facing, and the comparison still works
// because ClearControlled leaves m_lastControlled as it was.
void AgentTracking::Resync() {
    AgentContext* context = AgentGetContext();
    TArray<CAgent*>& agents = context->world[WORLD_PREDICTED].agentArray;
    for (uint32_t id = 0; id < agents.Count(); ++id) {
        CAgent* predicted = agents[id];
        if (!predicted || predicted->IsDestroying() || !predicted->IsInWorld())
            continue;
        CAgent* sync = AgentFind(WORLD_SYNC, id);
        if (!sync || !AgentPointIsValid(sync->m_point))
            continue;
        ClearControlled(id);
        SyncFrom(predicted, sync, id != m_lastControlled);
    }
}
