// Notifications to the owning clients, double-buffered: the engine queues while it works and
// delivers afterwards, so a handler may call the agent interface and queue more for the
// next pass. A delivered removal deletes both objects of the id.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/agent/agagent.h"

AgentNotifyQueue::AgentNotifyQueue() {
    m_registrations.SetGrowChunk(21);
    m_queues[0].SetGrowChunk(7);
    m_queues[1].SetGrowChunk(7);
}

void AgentNotifyQueue::Register(uint32_t agent, AgentNotifyProc func, void* client) {
    ASSERT(agent && func);
    if (m_registrations.Count() <= agent) {
        const unsigned old = m_registrations.Count();
        m_registrations.SetCount(agent + 1);
        for (unsigned i = old; i <= agent; ++i)
            m_registrations[i] = AgentRegistration();
    }
    m_registrations[agent] = {func, client};
}

void AgentNotifyQueue::Unregister(uint32_t agent) {
    ASSERT(agent);
    if (agent < m_registrations.Count())
        m_registrations[agent] = AgentRegistration();
}

const AgentRegistration* AgentNotifyQueue::Find(uint32_t agent) const {
    if (!agent || agent >= m_registrations.Count() || !m_registrations[agent].func)
        return nullptr;
    return &m_registrations[agent];
}

void AgentNotifyQueue::Queue(uint32_t kind, const CAgent* agent, const CAgent* other,
                             uint32_t value) {
    ASSERT(agent);
    for (const CAgent* who : {agent, other}) {
        if (!who)
            continue;
        const CAgent* sync = AgentFind(WORLD_SYNC, who->m_agent);
        if (sync && sync->IsDestroying())
            return;
    }
    const AgentRegistration* registration = Find(agent->m_agent);
    ASSERT(registration);
    AgentNotifyRecord record = {};
    record.func = registration->func;
    record.kind = kind;
    record.agent = agent->m_agent;
    record.agentDef = agent->m_agentDef;
    record.client = registration->client;
    if (other) {
        const AgentRegistration* otherRegistration = Find(other->m_agent);
        record.other = other->m_agent;
        record.otherDef = other->m_agentDef;
        record.otherClient = otherRegistration ? otherRegistration->client : nullptr;
    }
    record.value = value;
    m_queues[m_receiving].Add(record);
}

namespace {

void DeleteBoth(uint32_t agent) {
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world)
        delete AgentRequire(world, agent);
}

} // namespace

void AgentNotifyQueue::Flush() {
    // Two passes: what was queued before, then what its handlers queued; a third
    // generation waits for the next flush.
    for (unsigned pass = 0; pass < 2; ++pass) {
        if (!m_queues[m_receiving].Count())
            return;
        m_receiving = 1 - m_receiving;
        TArray<AgentNotifyRecord>& delivering = m_queues[1 - m_receiving];
        // Handlers queue into the other array, so this one never moves under the loop.
        for (unsigned i = 0; i < delivering.Count(); ++i) {
            const AgentNotifyRecord record = delivering[i];
            record.func(&record);
            if (record.kind == AGENT_NOTIFY_REMOVED)
                DeleteBoth(record.agent);
        }
        delivering.Shrink(0);
    }
}
