/*
 * Runs timed triggers against one clock and supplies pooled memory for triggers, actions and
 * effects. A new trigger gets an absolute due time and enters a priority queue; each clock update
 * fires the due ones into a view or a callback, then unlinks and releases them. A trigger and its
 * actions point at each other, so freeing either side clears the link on the other. Releasing a
 * trigger writes into its actions, so triggers that still hold actions must be shut down before
 * the action pools.
 */
#include "hv/agentview/avtrigger.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/pool.h"
#include "hv/agentview/avmanager.h"

using IAgentView::TriggerTime;

namespace {

struct TriggerOrder {
    static bool Before(const TriggerTime& a, const TriggerTime& b) { return a.m_value < b.m_value; }
};

struct TriggerState {
    // The queue's link sits inside CTrigger, so the queue needs this offset before the first Add.
    TriggerState() { queue.SetLinkOffset(LINK_OFFSET(CTrigger, m_time)); }
    double clock = 0;
    TPriQueue<CTrigger, TriggerOrder, TriggerTime> queue;
    TBlockPool triggers;
    TBlockPool actions;
    TBlockPool effects;
    std::unordered_set<ActionChar*> liveActions; // destroyed at shutdown: they own arrays
};

TriggerState& T() {
    static TriggerState s_state;
    return s_state;
}

CTrigger* NewTrigger(uint32_t type, float delay, uintptr_t value, void* object) {
    auto* trigger = new (T().triggers.Alloc(sizeof(CTrigger), "IAgentView::CTrigger")) CTrigger;
    // The due time is absolute: with the clock at 2.0, a delay of 0.5 gives 2.5.
    trigger->m_time.m_value = float(T().clock) + delay;
    trigger->m_type = type;
    trigger->m_value = value;
    trigger->m_object = object;
    T().queue.Add(trigger);
    return trigger;
}

void Unlink(CTrigger* trigger) {
    T().queue.Unlink(trigger);
    // Erasing shifts the owner's list, so an owner must not hold iterators into it across a fire
    // or a cancel.
    if (std::vector<CTrigger*>* owner = trigger->m_owner) {
        owner->erase(std::remove(owner->begin(), owner->end(), trigger), owner->end());
        trigger->m_owner = nullptr;
    }
}

// Its actions leave it; they belong to whoever allocated them.
void Release(CTrigger* trigger) {
    // Without this, a later ActionFree would follow a pointer to the freed trigger.
    for (ActionChar* action : trigger->m_actions)
        action->trigger = nullptr;
    trigger->~CTrigger();
    T().triggers.Free(trigger);
}

void Run(CTrigger* trigger) {
    // Tells TriggerCancel that the trigger is still in use here, so its memory must outlive the
    // handler.
    trigger->m_firing = true;
    if (trigger->m_agent) {
        // A trigger whose agent has no view is dropped silently; it is still unlinked and released
        // below.
        if (CAgentView* view = ManagerFindAgent(trigger->m_agent))
            view->OnTrigger(trigger);
    } else if (trigger->m_callback) {
        trigger->m_callback(trigger);
    }
    Unlink(trigger);
    Release(trigger);
}

} // namespace

void TriggerClockReset() {
    // Queued triggers keep their old absolute due times.
    T().clock = 0;
}

double TriggerGetClock() {
    return T().clock;
}

void TriggerUpdate(float dt) {
    T().clock += dt;
    // Handlers may add triggers; those due already fire in this same pass, in time order.
    while (CTrigger* top = T().queue.Top()) {
        // A trigger due exactly at the clock fires.
        if (double(top->m_time.m_value) > T().clock)
            break;
        Run(top);
    }
}

CTrigger* TriggerCreate(uint32_t type, float delay, uintptr_t value, void* object, uint32_t agent) {
    CTrigger* trigger = NewTrigger(type, delay, value, object);
    trigger->m_agent = agent;
    return trigger;
}

CTrigger* TriggerCreateCallback(uint32_t type, float delay, uintptr_t value, void* object,
                                IAgentView::TriggerProc callback) {
    CTrigger* trigger = NewTrigger(type, delay, value, object);
    trigger->m_callback = callback;
    return trigger;
}

void TriggerLink(CTrigger* trigger, std::vector<CTrigger*>* owner) {
    ASSERT(!trigger->m_owner);
    // The pointer is kept until the trigger is unlinked, so the list must outlive that.
    trigger->m_owner = owner;
    owner->push_back(trigger);
}

void TriggerFire(CTrigger* trigger) {
    Run(trigger);
}

// A view being removed is no longer found by its id: its flush fires into it directly.
void TriggerFireOn(CTrigger* trigger, IAgentView::CAgentView* view) {
    trigger->m_firing = true;
    view->OnTrigger(trigger);
    Unlink(trigger);
    Release(trigger);
}

void TriggerCancel(CTrigger* trigger) {
    Unlink(trigger);
    if (!trigger->m_firing)
        Release(trigger);
}

void TriggerShutdown() {
    // Nothing fires here. Pop has already taken the trigger off the queue, so Unlink is only
    // needed to clear an owner's list.
    while (CTrigger* trigger = T().queue.Pop()) {
        if (trigger->m_owner)
            Unlink(trigger);
        Release(trigger);
    }
    T().triggers.FreeAll();
}

uint32_t TriggerGetQueued() {
    return T().queue.Count();
}

ActionChar* ActionAlloc() {
    auto* action = new (T().actions.Alloc(sizeof(ActionChar), "IAgentView::ActionChar")) ActionChar;
    T().liveActions.insert(action);
    return action;
}

void ActionFree(ActionChar* action) {
    if (!action)
        return;
    // Leaves the trigger's list first, or Release would write to freed memory. The sub-actions and
    // effects are not freed.
    if (CTrigger* trigger = action->trigger) {
        auto& list = trigger->m_actions;
        list.erase(std::remove(list.begin(), list.end(), action), list.end());
    }
    T().liveActions.erase(action);
    action->~ActionChar();
    T().actions.Free(action);
}

EffectChar* EffectAlloc() {
    return new (T().effects.Alloc(sizeof(EffectChar), "IAgentView::EffectChar")) EffectChar;
}

void EffectFree(EffectChar* effect) {
    if (!effect)
        return;
    effect->~EffectChar();
    T().effects.Free(effect);
}

void ActionPoolsShutdown() {
    for (ActionChar* action : T().liveActions)
        action->~ActionChar();
    // The set holds pointers into the pool, so it is emptied along with it.
    T().liveActions.clear();
    T().actions.FreeAll();
    T().effects.FreeAll();
}
