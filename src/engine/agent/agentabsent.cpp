// The agent calls of the game clients while no synchronised world exists: nothing is known,
// nothing moves, no timer is queued.
#include <limits>

#include "engine/agent/agentapi.h"

namespace {

AgentClassFactory s_factories[9];

} // namespace

AgentPoint AgentInvalidPoint() {
    const float inf = std::numeric_limits<float>::infinity();
    return {inf, inf, 0, 0};
}

void AgentDefSetClassFactory(uint32_t agentDef, AgentClassFactory factory) {
    if (agentDef < sizeof(s_factories) / sizeof(s_factories[0]))
        s_factories[agentDef] = factory;
}

bool AgentGetDef(uint32_t, uint32_t* agentDef, void** object) {
    *agentDef = 0;
    *object = nullptr;
    return false;
}

void AgentGetFacing(float out[2], uint32_t) {
    out[0] = out[1] = 0;
}

void AgentGetVelocity(float out[2], uint32_t) {
    out[0] = out[1] = 0;
}

void AgentGetPoint(AgentPoint* out, uint32_t) {
    *out = AgentInvalidPoint();
}

uint32_t AgentGetSyncTime() {
    return 0;
}

uint32_t AgentGetTeamToken(uint32_t) {
    return 0;
}

bool AgentValidate(uint32_t) {
    return false;
}

void AgentMoveTo(uint32_t, const AgentPoint&, float, uint32_t, uint32_t) {}

void AgentRotate(uint32_t, float, float, uint32_t) {}

void AgentSetFacing(uint32_t, const float[2], uint32_t) {}

void AgentStopMove(uint32_t, uint32_t) {}

void AgentStopRotate(uint32_t, uint32_t) {}

void AgentTrackClear(uint32_t) {}

void AgentTimerSetTarget(AgentTimer* timer, uint32_t targetMs) {
    timer->m_targetMs = targetMs;
}

void AgentTimerQueueRemove(AgentTimerQueue*, uint32_t) {}
