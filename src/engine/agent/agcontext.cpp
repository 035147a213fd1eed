// The per-thread agent context (slot 2) and the public operations through which clients, the
// game view and the agent view read and order agents. Client orders act on the predicted
// world only; the server's messages act on the synchronised world.
#include <cmath>
#include <numbers>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agagent.h"

namespace {

constexpr float MIN_ROTATION_RATE = 0.031415928f; // PI / 100
constexpr float MAX_ROTATION_RATE = 62.831856f;   // ten turns a second
constexpr float WORLD_RECT_LIMIT = 1.0e7f;        // far beyond any map; keeps the cell counts small

void* ContextCreate() {
    return new AgentContext;
}

void ContextDestroy(void* value) {
    AgentContext* context = static_cast<AgentContext*>(value);
    // Agents still present (a context torn down without AgentClearAll) go with it.
    for (uint32_t world = AGENT_WORLDS; world-- > 0;) {
        TArray<CAgent*>& agents = context->world[world].agentArray;
        for (unsigned id = agents.Count(); id-- > 0;) {
            if (CAgent* agent = agents[id]) {
                agent->m_flags =
                    (agent->m_flags | INTERNAL_FLAG_DESTROYING) & ~INTERNAL_FLAG_IN_WORLD;
                delete agent;
            }
        }
        context->world[world].timerQueue.UnlinkAll();
    }
    delete context;
}

void RegisterSlot() {
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_AGENT, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_AGENT, ContextDestroy);
        return true;
    }();
    (void)registered;
}

CAgent* Predicted(uint32_t agent) {
    return AgentRequire(WORLD_PREDICTED, agent);
}

} // namespace

AgentContext::AgentContext() {
    m_pathQueryBits.SetGrowChunk(64);
    m_queryBits.SetGrowChunk(64);
    for (AgentWorld& w : world)
        w.agentArray.SetGrowChunk(64);
}

AgentContext* AgentGetContext() {
    if (void* context = PropGet(PROP_SLOT_AGENT))
        return static_cast<AgentContext*>(context);
    RegisterSlot();
    AgentContext* context = new AgentContext;
    PropSet(PROP_SLOT_AGENT, context);
    return context;
}

CAgent* AgentFind(uint32_t world, uint32_t agent) {
    const TArray<CAgent*>& agents = AgentGetContext()->world[world].agentArray;
    return agent < agents.Count() ? agents[agent] : nullptr;
}

CAgent* AgentRequire(uint32_t world, uint32_t agent) {
    CAgent* found = AgentFind(world, agent);
    ASSERTMSG(found, "agent object");
    return found;
}

bool AgentInWorldRect(float x, float y) {
    const float* dims = AgentGetContext()->worldDims;
    return x >= dims[0] && x <= dims[2] && y >= dims[1] && y <= dims[3];
}

void AgentDefSetClassFactory(uint32_t def, AgentClassFactory factory) {
    ASSERT(def && def < AGENT_MAX_DEF_COUNT);
    AgentDef& entry = AgentGetContext()->def[def];
    entry.classFactoryFunc = factory;
    entry.reserved = 0;
    entry.spacing = AGENT_DEF_SPACING;
}

void AgentTick(int32_t elapsedMs) {
    ASSERT(elapsedMs >= 0);
    AgentContext* context = AgentGetContext();
    const int32_t scaled = context->tracking.RateStep(elapsedMs);
    context->tracking.Step();
    context->world[WORLD_PREDICTED].timerQueue.Advance(scaled);
}

void AgentClearAll(unsigned flush) {
    AgentContext* context = AgentGetContext();
    if (flush)
        AgentTick(0);
    ++context->apiClearing;
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        TArray<CAgent*>& agents = context->world[world].agentArray;
        for (unsigned id = agents.Count(); id-- > 0;) {
            CAgent* agent = id < agents.Count() ? agents[id] : nullptr;
            if (agent && !agent->IsDestroying())
                agent->Remove();
        }
    }
    if (flush)
        AgentTick(0);
    ASSERT(context->apiClearing);
    --context->apiClearing;
}

void AgentSetWorldRect(const float rect[4]) {
    const bool sane =
        std::isfinite(rect[0]) && std::isfinite(rect[1]) && std::isfinite(rect[2]) &&
        std::isfinite(rect[3]) && rect[0] <= rect[2] && rect[1] <= rect[3] &&
        std::fabs(rect[0]) < WORLD_RECT_LIMIT && std::fabs(rect[1]) < WORLD_RECT_LIMIT &&
        std::fabs(rect[2]) < WORLD_RECT_LIMIT && std::fabs(rect[3]) < WORLD_RECT_LIMIT;
    if (!sane) {
        LogMsgA(2, "Agents: world rectangle (%f, %f, %f, %f) refused", double(rect[0]),
                double(rect[1]), double(rect[2]), double(rect[3]));
        return;
    }
    AgentContext* context = AgentGetContext();
    float* dims = context->worldDims;
    dims[0] = rect[0] - AGENT_WORLD_MARGIN;
    dims[1] = rect[1] - AGENT_WORLD_MARGIN;
    dims[2] = rect[2] + AGENT_WORLD_MARGIN;
    dims[3] = rect[3] + AGENT_WORLD_MARGIN;
    const AgentCellRect cells = {
        int32_t(std::floor(dims[0] / CELL_SIZE)), int32_t(std::floor(dims[1] / CELL_SIZE)),
        int32_t(std::floor(dims[2] / CELL_SIZE)) + 1, int32_t(std::floor(dims[3] / CELL_SIZE)) + 1};
    for (AgentWorld& world : context->world)
        world.m_cellMap.SetDims(cells);
}

void AgentSetTrackingConnection(MsgConn* conn) {
    AgentGetContext()->tracking.m_connection = conn;
}

void AgentSetPathingMismatch() {
    AgentGetContext()->m_syncReportOff = 1;
}

uint32_t AgentValidate(uint32_t agent) {
    const CAgent* found = AgentFind(WORLD_PREDICTED, agent);
    return found && !found->IsDestroying();
}

uint32_t AgentGetDef(uint32_t agent, uint32_t* def, void** client) {
    *def = 0;
    *client = nullptr;
    const CAgent* found = AgentFind(WORLD_SYNC, agent);
    if (!found)
        return 0;
    *def = found->m_agentDef;
    if (const AgentRegistration* registration = AgentGetContext()->notifyQueue.Find(agent))
        *client = registration->client;
    return 1;
}

AgentPoint AgentGetPoint(uint32_t agent) {
    const CAgent* found = Predicted(agent);
    const AgentPoint point = found->PointAt(found->WorldTime());
    ASSERT(!AgentPointIsValid(point) || AgentInWorldRect(point.x, point.y));
    return point;
}

AgentVec2 AgentGetPosition(uint32_t agent) {
    const AgentPoint point = AgentGetPoint(agent);
    return {point.x, point.y};
}

void AgentGetPositions(const uint32_t* agents, uint32_t count, AgentVec2* out) {
    const AgentContext* context = AgentGetContext();
    const AgentWorld& world = context->world[WORLD_PREDICTED];
    const float* dims = context->worldDims;
    const uint32_t now = world.timerQueue.Time();
    for (uint32_t i = 0; i < count; ++i) {
        const CAgent* found =
            agents[i] < world.agentArray.Count() ? world.agentArray[agents[i]] : nullptr;
        ASSERTMSG(found, "agent object");
        // A position between points is clamped to the world on the way; a stopped agent's
        // point is checked here.
        if (found->m_timeStopMovement && int32_t(now - found->m_timeStopMovement) >= 0) {
            const AgentPoint& point = found->m_segmentPoint;
            ASSERT(!AgentPointIsValid(point) || (point.x >= dims[0] && point.x <= dims[2] &&
                                                 point.y >= dims[1] && point.y <= dims[3]));
            out[i] = {point.x, point.y};
            continue;
        }
        const AgentPoint point = found->PositionAt(now);
        out[i] = {point.x, point.y};
    }
}

AgentVec2 AgentGetFacing(uint32_t agent) {
    CAgent* found = Predicted(agent);
    if (!found->IsRotating())
        return found->m_facing;
    uint32_t t = found->WorldTime();
    if (int32_t(t - found->m_timeStopRotation) > 0)
        t = found->m_timeStopRotation;
    const float angle = found->AngleAt(t);
    return {std::cos(angle), std::sin(angle)};
}

AgentVec2 AgentGetVelocity(uint32_t agent) {
    return Predicted(agent)->m_velocity;
}

uint32_t AgentGetTeamToken(uint32_t agent) {
    return Predicted(agent)->m_teamToken;
}

void AgentMoveTo(uint32_t agent, const AgentPoint& target, float moveSpeed, uint32_t facing,
                 uint32_t value) {
    ASSERT(AgentPointIsValid(target) && AgentInWorldRect(target.x, target.y));
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED);
    CAgent* predicted = Predicted(agent);
    AgentGetContext()->tracking.SetControlled(agent);
    const uint32_t mode = facing & AGENT_FACING_MASK;
    if (predicted->m_facingMode != mode || predicted->m_moveSpeed != moveSpeed)
        predicted->SetSpeed(moveSpeed, mode);
    predicted->m_moveValue = value;
    predicted->MoveTo(target, 0, -1);
}

void AgentRotate(uint32_t agent, float targetAngle, float rate, uint32_t value) {
    ASSERT(std::isinf(targetAngle) ||
           (targetAngle >= -std::numbers::pi_v<float> && targetAngle <= std::numbers::pi_v<float>));
    ASSERT(rate > 0);
    rate = rate < MIN_ROTATION_RATE   ? MIN_ROTATION_RATE
           : rate > MAX_ROTATION_RATE ? MAX_ROTATION_RATE
                                      : rate;
    CAgent* predicted = Predicted(agent);
    predicted->m_rotateValue = value;
    predicted->Rotate(targetAngle, rate);
}

void AgentSetFacing(uint32_t agent, const AgentVec2& direction, uint32_t mode) {
    ASSERT(mode <= AGENT_FACING_MASK);
    CAgent* predicted = Predicted(agent);
    AgentGetContext()->tracking.SetControlled(agent);
    predicted->SetFacing(direction, mode);
}

void AgentStopMove(uint32_t agent, uint32_t value) {
    CAgent* predicted = Predicted(agent);
    predicted->m_moveValue = value;
    predicted->StopOrder();
}

void AgentStopRotate(uint32_t agent, uint32_t value) {
    CAgent* predicted = Predicted(agent);
    predicted->m_rotateValue = value;
    predicted->StopRotate();
}

void AgentReleaseControl(uint32_t agent) {
    AgentGetContext()->tracking.ClearControlled(agent);
}

void AgentResyncPredicted() {
    AgentGetContext()->tracking.Resync();
}

uint32_t AgentGetSyncTime() {
    return AgentGetContext()->world[WORLD_SYNC].timerQueue.Time();
}

void AgentSetMapServices(const AgentMapServices* services) {
    AgentGetContext()->map = services;
}
