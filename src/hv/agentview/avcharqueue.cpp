// The character view's action and effect queues. What a character does is queued as an action
// and played in order; what happens to a character is queued as an effect on its own view and,
// when the last causing action belongs to a viewed agent, waits for that action: an attack's
// damage shows when the weapon connects, not when the message arrives. Every action also
// stands in one sequence across all views, whose oldest entry tells the manager whether play
// has fallen hopelessly behind.
#include <algorithm>
#include <bit>
#include <deque>
#include <limits>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avutil.h"
#include "hv/char/cli/charcliapi.h"

using IAgentView::ActionChar;
using IAgentView::CCharView;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Infinity marks "no override", so zero and every other finite time remain usable as real values.
constexpr float NO_OVERRIDE = std::numeric_limits<float>::infinity();

// Per action code: 0x1 waits for an impact trigger (kind 8 with 0x4, else 6), 0x2 waits for
// the end of the strike, 0x8 a skill; 0x80 is never queued.
constexpr uint8_t WAIT_IMPACT = 0x1, WAIT_END = 0x2, IMPACT_IS_ATTACK = 0x4, NOT_QUEUED = 0x80;
// Indexed by action code. Entry 17 is 0x5, so code 17 waits for the attack impact trigger; entry
// 11 is 0x1, so code 11 waits for the plain impact; entry 18 is 0x2, so code 18 waits for the
// strike's end.
constexpr uint8_t CODE_FLAGS[CHAR_ACTION_CODES] = {
    0x5,        0x2, 0, 0x8, NOT_QUEUED, 0, 0, 0,   0,   0, NOT_QUEUED, 0x1, 0,          0,
    NOT_QUEUED, 0,   0, 0x5, 0x2,        0, 0, 0x8, 0x1, 0, 0,          0x8, NOT_QUEUED, 0,
};

// A code past the table reads as not queued, so it trips the assert in QueueAction instead of
// reading beyond the array.
uint8_t CodeFlags(uint32_t code) {
    return code < CHAR_ACTION_CODES ? CODE_FLAGS[code] : NOT_QUEUED;
}

// One state serves all views, since an action on one view decides what a later effect on another
// view waits for.
struct QueueState {
    std::deque<ActionChar*> sequence; // every queued action of every view, oldest first
    // Has meaning only while causeAgent or causeShared is set; clearing the cause leaves the old
    // code here.
    uint32_t causeCode = 0;
    uint32_t causeAgent = 0;  // 0: new effects wait for nothing
    bool causeShared = false; // the cause is on the shared action view
    float castOverride = NO_OVERRIDE;
};

QueueState& QueueStateOf() {
    static QueueState s_state;
    return s_state;
}

// Takes out the first match and keeps the order of the rest. The item itself is not freed, and the
// result tells the caller whether to look in another list.
template <class T> bool Erase(std::vector<T*>* list, T* item) {
    auto at = std::find(list->begin(), list->end(), item);
    if (at == list->end())
        return false;
    list->erase(at);
    return true;
}

// Sequence-only deferred calls that now lead the sequence run and leave it.
void RunLeadingDeferred() {
    // With the sequence attack, deferred, emote, removing the attack runs the deferred call and
    // stops at the emote, which is still waiting to play.
    auto& sequence = QueueStateOf().sequence;
    while (!sequence.empty() && sequence.front()->code == CHAR_ACTION_DEFERRED) {
        ActionChar* call = sequence.front();
        sequence.pop_front();
        // The function pointer is copied and the entry popped and freed before the call, so the
        // function may itself queue actions or defer more calls; the loop reads the front afresh
        // each turn.
        void (*function)() = call->deferred;
        ActionFree(call);
        if (function)
            function();
    }
}

// Ends an action wherever it stands. Effects still tied to it are not played here: they stay in
// their views' queues with no cause, which PlayReadyEffects takes as ready to play.
void RemoveAction(CCharView* view, ActionChar* action) {
    for (EffectChar* effect : action->effects)
        effect->action = nullptr;
    action->effects.clear();
    if (!Erase(&view->m_actionQueue, action))
        Erase(&view->m_actionSidelineQueue, action);
    // An action stands once in the sequence, mostly near its old end: found from there and
    // taken out alone, not the whole sequence moved for it.
    auto& sequence = QueueStateOf().sequence;
    if (auto at = std::find(sequence.begin(), sequence.end(), action); at != sequence.end())
        sequence.erase(at);
    ActionFree(action);
    // Comes last because the deferred functions may run any code; by then the action is out of its
    // queue and the sequence.
    RunLeadingDeferred();
}

// Cuts the tie on both sides. An effect freed while still in its action's list would leave a dead
// pointer there for RemoveAction to write through.
void UnlinkEffect(EffectChar* effect) {
    if (ActionChar* action = effect->action)
        Erase(&action->effects, effect);
    effect->action = nullptr;
}

// Agent 0 stands for the shared view. For another agent the result can be null once its view is
// gone, so callers test it.
CCharView* ViewOf(uint32_t agent) {
    return agent ? ManagerFindChar(agent) : CharViewsDummy();
}

// Moves the waiting actions into the handler's own list, replacing what that held. The handler can
// then remove and free actions while it walks, without the trigger's list changing under it.
void TakeWaiting(CTrigger* trigger, std::vector<ActionChar*>* out) {
    *out = trigger->m_actions;
    trigger->m_actions.clear();
    for (ActionChar* action : *out)
        action->trigger = nullptr;
}

// Passes over a trigger that is already firing, because its handler takes the waiting list just
// once and an action added afterwards would be missed.
CTrigger* FindUnfired(CCharView* view, uint32_t kind) {
    for (CTrigger* trigger : view->m_triggerList)
        if (trigger->m_type == kind && !trigger->m_firing)
            return trigger;
    return nullptr;
}

// Triggers a flush fires rather than cancels.
bool FiresOnFlush(uint32_t kind) {
    // The kinds listed are cancelled. The impact kinds 6 and 8 are not among them, so a flush
    // still lets the actions waiting on them play.
    switch (kind) {
    case 0:
    case 9:
    case 10:
    case 11:
    case 12:
    case 17:
    case 20:
        return false;
    default:
        return true;
    }
}

// Fires (all: every one, else those a flush fires) or cancels the view's triggers that exist
// now, front to back; those their handlers add wait for the next round, so a chain of triggers
// cannot hold the loop.
void FireEach(CCharView* view, bool all) {
    const std::vector<CTrigger*> now = view->m_triggerList;
    for (CTrigger* trigger : now) {
        auto& list = view->m_triggerList;
        // A handler run earlier in this walk may have removed this trigger, so the pointer is
        // looked up in the live list before it is followed. One already firing is skipped, which
        // keeps a flush started inside a handler from firing it twice.
        if (std::find(list.begin(), list.end(), trigger) == list.end() || trigger->m_firing)
            continue;
        if (all || FiresOnFlush(trigger->m_type))
            TriggerFireOn(trigger, view);
        else
            TriggerCancel(trigger);
    }
}

// The shared view has no agent id for a trigger to be delivered by, so its triggers come back
// through this callback.
void DummyTrigger(CTrigger* trigger) {
    CharViewsDummy()->OnTrigger(trigger);
}

} // namespace

namespace IAgentView {

// Appends the action to this view's queue and to the common sequence, then updates the cause that
// later effects are tied to. Parameters past the sixth are ignored.
ActionChar* CCharView::QueueAction(uint32_t code, const uint32_t* params, unsigned count) {
    ASSERTMSG(!(CodeFlags(code) & NOT_QUEUED), "No valid case for switch variable 'action->code'");
    ActionChar* action = ActionAlloc();
    action->code = code;
    action->agent = m_agentId;
    action->time = TriggerGetClock();
    for (unsigned i = 0; i < count && i < 6; ++i)
        action->p[i] = params[i];
    m_actionQueue.push_back(action);
    QueueStateOf().sequence.push_back(action);
    QueueState& q = QueueStateOf();
    // Three outcomes: the first codes become the new cause, the second group leaves it as it is,
    // and any other code clears it. After code 0 from agent 30, a code 2 keeps agent 30 as the
    // cause, while a code 5 makes the next effects wait for nothing.
    switch (code) {
    case 0:
    case 1:
    case 11:
    case 12:
    case 17:
    case 18:
    case 22:
        q.causeCode = code;
        q.causeAgent = m_agentId;
        // On the shared view causeAgent is 0, which alone would read as no cause, so this flag
        // tells the two apart.
        q.causeShared = !m_agentId;
        break;
    case 2:
    case 19:
    case 23:
    case 24:
        break;
    default:
        q.causeAgent = 0;
        q.causeShared = false;
        break;
    }
    if (code == CHAR_ACTION_ATTACK || code == CHAR_ACTION_SKILL_USE) {
        // The pending mark goes to the first attack or skill use queued after it was set and is
        // cleared at once, so the next one gets 0. It overwrites a fourth parameter passed in by
        // the caller.
        action->p[3] = AvNextActionMark();
        AvNextActionMark() = 0;
    }
    return action;
}

// Puts the effect at the end of its own view's queue and ties it to the first action with the
// cause's code in the causing view's main queue. The sideline list is not searched; without a
// match the effect is held back only by what stands ahead of it.
EffectChar* CCharView::QueueEffect(uint32_t kind, const uint32_t* params, unsigned count) {
    EffectChar* effect = EffectAlloc();
    effect->code = kind;
    effect->agent = m_agentId;
    for (unsigned i = 0; i < count && i < 6; ++i)
        effect->q[i] = params[i];
    m_effectQueue.push_back(effect);
    const QueueState& q = QueueStateOf();
    // A projectile's hit waits on the shared action view, which has no agent.
    CCharView* cause = q.causeAgent    ? ManagerFindChar(q.causeAgent)
                       : q.causeShared ? CharViewsDummy()
                                       : nullptr;
    if (cause)
        for (ActionChar* action : cause->m_actionQueue)
            if (action->code == q.causeCode) {
                // Linked both ways: the action's list lets the impact find its effects, and the
                // effect's pointer stops PlayReadyEffects at it.
                action->effects.push_back(effect);
                effect->action = action;
                break;
            }
    return effect;
}

CTrigger* CCharView::ScheduleTrigger(float delay, uint32_t kind, uintptr_t value) {
    CTrigger* trigger = m_agentId
                            ? TriggerCreate(kind, delay, value, nullptr, m_agentId)
                            : TriggerCreateCallback(kind, delay, value, nullptr, DummyTrigger);
    // FindUnfired and FireEach look in this list, so a trigger must be linked here for actions to
    // wait on it or a flush to reach it.
    TriggerLink(trigger, &m_triggerList);
    RefreshTriggerBits();
    return trigger;
}

// Plays out what is still queued before the death itself. The block is lifted first so that Flush
// starts by processing the queue, and the pending flag is cleared so that the next ActionStep does
// not come back here.
void CCharView::PlayDeath() {
    m_busy &= ~CHAR_BUSY_QUEUE_BLOCKED;
    m_stateFlags &= ~CHAR_FLAG_DEATH_PENDING;
    LeaveCombatStance(false);
    m_stateFlags |= CHAR_FLAG_DEAD;
    ManagerRefreshFilterFlags(this);
    Flush();
    m_stateFlags &= ~CHAR_FLAG_DEAD; // laid down and played as a new death
    SetDead(true);
    ManagerRefreshFilterFlags(this);
    RefreshLabel(m_flags, m_flags, true);
    SelectRefresh(m_agentId);
}

// Runs one step of the view's queue. A pending death goes before everything else; otherwise the
// age of the front action decides between waiting, normal play and catching up.
void CCharView::ActionStep() {
    if (m_stateFlags & CHAR_FLAG_DEATH_PENDING) {
        PlayDeath();
        return;
    }
    if (m_actionQueue.empty())
        return;
    const double clock = TriggerGetClock();
    if (m_busy & CHAR_BUSY_QUEUE_BLOCKED) {
        // The age counts from when the front action was queued, not from when the block began. At
        // 5.9 seconds the queue still waits, at 6.1 it is released, and being that old it goes on
        // into the catch-up below.
        if (clock - m_actionQueue.front()->time <= CHAR_QUEUE_CONGESTION_SECONDS)
            return;
        AvLog(2, "ActionChar queue congestion");
        m_busy &= ~CHAR_BUSY_QUEUE_BLOCKED;
    }
    if (clock - m_actionQueue.front()->time < CHAR_QUEUE_CATCH_UP_SECONDS) {
        ProcessQueue();
        return;
    }
    // Fallen behind: play what waits at once instead of one stale action per frame.
    for (unsigned round = 0; round < CHAR_QUEUE_ROUNDS && !m_actionQueue.empty() &&
                             clock - m_actionQueue.front()->time >= CHAR_QUEUE_CATCH_UP_STEP;
         ++round) {
        // Firing the triggers releases the block, and ProcessQueue then runs to the next wait. A
        // strike end followed by an emote needs two rounds: the first parks the end on a trigger,
        // the second fires that trigger and plays the emote. The clock is read once, so ages stay
        // fixed during the loop.
        FireEach(this, true);
        ProcessQueue();
    }
}

// Takes actions from the front until the queue is empty or blocked. Waiting actions move to the
// sideline list and the others are played and freed; the round limit stops actions that keep
// queuing more.
void CCharView::ProcessQueue() {
    for (unsigned round = 0; !m_actionQueue.empty(); ++round) {
        if (round >= CHAR_QUEUE_ROUNDS) {
            AvLogOnce("ProcessQueue", "ran 500 rounds; the rest plays next frame", m_agentId);
            return;
        }
        ActionChar* action = m_actionQueue.front();
        const uint8_t flags = CodeFlags(action->code);
        // A waiting action does not end the loop, so an impact and a strike end queued together
        // both reach their triggers in one pass. With impact, end, emote, the first two are
        // sidelined and the emote stops at the block.
        if (flags & (WAIT_IMPACT | WAIT_END)) {
            const uint32_t kind = flags & WAIT_END           ? CHAR_TRIGGER_STRIKE_END
                                  : flags & IMPACT_IS_ATTACK ? CHAR_TRIGGER_ATTACK_IMPACT
                                                             : CHAR_TRIGGER_IMPACT;
            // Prefers a trigger already scheduled, which carries the strike's real timing. Without
            // one, a zero-delay trigger is made so that the action cannot wait for something that
            // will not come.
            CTrigger* trigger = FindUnfired(this, kind);
            if (!trigger)
                trigger = ScheduleTrigger(0, kind, 0);
            trigger->m_actions.push_back(action);
            action->trigger = trigger;
            if (m_agentId)
                EnterCombatStance();
            // Leaves the main queue before joining the sideline, so the loop sees the next action
            // and RemoveAction finds this one in a single list.
            Erase(&m_actionQueue, action);
            m_actionSidelineQueue.push_back(action);
            m_busy |= CHAR_BUSY_QUEUE_BLOCKED;
            continue;
        }
        if (m_busy & CHAR_BUSY_QUEUE_BLOCKED)
            return; // only impact and end actions join a blocked queue
        switch (action->code) {
        case CHAR_ACTION_PROJECTILE_IMPACT:
            // Waits for its projectile's arrival by key, off the blocking queue.
            Erase(&m_actionQueue, action);
            m_actionSidelineQueue.push_back(action);
            continue;
        case CHAR_ACTION_PICKUP:
            if (m_agentId)
                PickUp();
            break;
        case 20:
            // An animation number past the table has no row, so the range is tested before the
            // lookup. If the current row's priority is above 0x110 it keeps playing and the action
            // is dropped without effect.
            if (m_agentId &&
                (m_animation >= CHAR_ANIMATIONS || CharAnimGetRow(m_animation).priority <= 0x110))
                PlayAnimation(40);
            break;
        case CHAR_ACTION_CAST_TIME:
            // Shared by all views, and stays in force until another such action,
            // CharViewsSetCastTimeOverride or a reset replaces it.
            QueueStateOf().castOverride = AvFloatOf(action->p[0]);
            break;
        default:
            PlayAction(action);
            break;
        }
        // What an action played may have flushed the queue already.
        if (std::find(m_actionQueue.begin(), m_actionQueue.end(), action) != m_actionQueue.end())
            RemoveAction(this, action);
    }
}

// Keeps at most one combo effect waiting: a newer state replaces the queued one instead of playing
// after it.
void CCharView::SetComboState(uint32_t state) {
    auto waiting = std::find_if(m_effectQueue.begin(), m_effectQueue.end(),
                                [](const EffectChar* e) { return e->code == CHAR_EFFECT_COMBO; });
    if (waiting != m_effectQueue.end()) {
        EffectChar* dropped = *waiting;
        m_effectQueue.erase(waiting);
        // The dropped effect may still be tied to an action, so the tie is cut before it is freed.
        UnlinkEffect(dropped);
        EffectFree(dropped);
    }
    if (state) {
        // A nonzero state goes through the queue, so it can wait for the causing action and stay
        // behind earlier effects.
        QueueEffect(CHAR_EFFECT_COMBO, &state, 1);
        PlayReadyEffects();
        return;
    }
    // Zero skips the queue and is applied and announced at once, even while other effects wait.
    m_comboState = 0;
    const uint32_t combo[2] = {m_agentId, 0};
    AvBroadcast(AV_MSG_COMBO_STATE, combo);
}

void CCharView::PlayReadyEffects() {
    // Stops at the first effect that is tied to an action, even if later ones are free, so effects
    // are shown in the order they arrived.
    while (!m_effectQueue.empty() && !m_effectQueue.front()->action) {
        EffectChar* effect = m_effectQueue.front();
        // Taken out before it plays, so code reached from PlayEffect does not find it in the queue
        // again.
        m_effectQueue.erase(m_effectQueue.begin());
        PlayEffect(effect);
        EffectFree(effect);
    }
}

namespace {

// Plays the effects waiting for an action, each in its own view's order.
void PlayActionEffects(ActionChar* action) {
    // A copy, because UnlinkEffect removes entries from the action's own list during the walk.
    const std::vector<EffectChar*> effects = action->effects;
    for (EffectChar* effect : effects) {
        CCharView* view = ViewOf(effect->agent);
        if (!view) {
            UnlinkEffect(effect);
            continue;
        }
        auto& queue = view->m_effectQueue;
        auto at = std::find(queue.begin(), queue.end(), effect);
        if (at == queue.end()) {
            UnlinkEffect(effect);
            continue;
        }
        // A death following a damage makes that damage the killing one.
        EffectChar* damage = nullptr;
        bool death = false;
        for (auto it = queue.begin(); it <= at; ++it) {
            if ((*it)->code == CHAR_EFFECT_DAMAGE && !damage)
                damage = *it;
            if ((*it)->code == CHAR_EFFECT_KNOCK_BACK ||
                ((*it)->code == CHAR_EFFECT_STATUS_B && ((*it)->q[0] & CHAR_STATUS_DEAD)))
                death = true;
        }
        if (damage && death)
            damage->q[4] |= CHAR_EFFECT_KILLING;
        // Everything ahead of the effect plays with it, including effects tied to other actions,
        // to keep arrival order. For an effect at index 1 that is two; the count is taken now
        // because the queue shrinks in the loop.
        const size_t upTo = size_t(at - queue.begin()) + 1;
        for (size_t i = 0; i < upTo; ++i) {
            EffectChar* next = queue.front();
            queue.erase(queue.begin());
            // The effect still knows its cause while it plays: a struck character's attacker.
            ActionChar* cause = next->action;
            UnlinkEffect(next);
            // Just the pointer is restored. The action's list no longer holds the effect, so
            // freeing it afterwards leaves nothing behind there.
            next->action = cause;
            view->PlayEffect(next);
            EffectFree(next);
        }
        // Free effects that were held back only by their place in the queue can now play.
        view->PlayReadyEffects();
    }
}

} // namespace

} // namespace IAgentView

using IAgentView::PlayActionEffects;

// Ends the shared view's projectile impact whose first parameter is the key. Both lists are
// searched, since the impact may arrive before ProcessQueue has sidelined the action; an unknown
// key changes nothing.
void CharViewsResolveImpactByKey(uint32_t key) {
    CCharView* dummy = CharViewsDummy();
    for (std::vector<ActionChar*>* list : {&dummy->m_actionQueue, &dummy->m_actionSidelineQueue})
        for (ActionChar* action : *list)
            if (action->code == CHAR_ACTION_PROJECTILE_IMPACT && action->p[0] == key) {
                PlayActionEffects(action);
                RemoveAction(dummy, action);
                // RemoveAction has just changed the list being walked, so the loops must not go
                // on.
                return;
            }
}

namespace IAgentView {

// Handles the three trigger kinds that actions wait on and returns false for others. An attack
// passes through two of them: the attack impact starts the reaction and hands the action on, and
// the impact then plays its effects.
bool CCharView::OnQueueTrigger(CTrigger* trigger) {
    std::vector<ActionChar*> waiting;
    switch (trigger->m_type) {
    case CHAR_TRIGGER_IMPACT:
        m_busy &= ~CHAR_BUSY_QUEUE_BLOCKED;
        TakeWaiting(trigger, &waiting);
        for (ActionChar* action : waiting) {
            switch (action->code) {
            case CHAR_ACTION_IMPACT:
                DetachLink(LINK_WEAPON_EFFECT, 0);
                break;
            case CHAR_ACTION_PROJECTILE:
                LaunchProjectile(action);
                break;
            case CHAR_ACTION_SKILL_HIT:
            case CHAR_ACTION_SKILL_IMPACT: {
                const uint32_t skill[2] = {m_agentId, m_castSkill};
                AvBroadcast(AV_MSG_SKILL_IMPACT, skill);
                break;
            }
            default:
                ASSERTMSG(false, "impact trigger waiting for an end-of-strike action");
                break;
            }
            PlayActionEffects(action);
            RemoveAction(this, action);
        }
        // The skill is kept while a strike end is still to come, whose handler clears it instead.
        if (!waiting.empty() && !FindUnfired(this, CHAR_TRIGGER_STRIKE_END))
            m_castSkill = 0;
        return true;
    case CHAR_TRIGGER_STRIKE_END:
        // The agent struck, as noted by the attack impact case below; zero means there is nobody
        // to react.
        if (trigger->m_value)
            StrikeReaction(uint32_t(trigger->m_value), CHAR_EFFECT_KILLING, 0);
        m_busy &= ~CHAR_BUSY_QUEUE_BLOCKED;
        TakeWaiting(trigger, &waiting);
        for (ActionChar* action : waiting) {
            PlayActionEffects(action);
            RemoveAction(this, action);
        }
        if (!waiting.empty())
            m_castSkill = 0;
        return true;
    case CHAR_TRIGGER_ATTACK_IMPACT: {
        // The block stays set here, because the actions are only moved on; the impact trigger they
        // move to lifts it.
        TakeWaiting(trigger, &waiting);
        if (IsAnimated()) {
            EffectChar* damage = nullptr;
            bool death = false;
            for (ActionChar* action : waiting)
                for (EffectChar* effect : action->effects) {
                    if (effect->code == CHAR_EFFECT_DAMAGE && !damage)
                        damage = effect;
                    if (effect->code == CHAR_EFFECT_KNOCK_BACK ||
                        (effect->code == CHAR_EFFECT_STATUS_B && (effect->q[0] & CHAR_STATUS_DEAD)))
                        death = true;
                }
            if (damage) {
                if (death)
                    damage->q[4] |= CHAR_EFFECT_KILLING;
                StrikeReaction(damage->agent, damage->q[4], 0);
                if (CTrigger* end = FindUnfired(this, CHAR_TRIGGER_STRIKE_END))
                    end->m_value = damage->agent;
                // Set after StrikeReaction has been given the flags, so the mark reaches the
                // damage effect but not this reaction.
                damage->q[4] |= CHAR_EFFECT_REACTED;
            }
        }
        CTrigger* impact = FindUnfired(this, CHAR_TRIGGER_IMPACT);
        // A trigger is made only when actions wait, so impact is not null whenever the loop below
        // has something to hand over.
        if (!impact && !waiting.empty())
            impact = ScheduleTrigger(0, CHAR_TRIGGER_IMPACT, 0);
        for (ActionChar* action : waiting) {
            impact->m_actions.push_back(action);
            action->trigger = impact;
        }
        return true;
    }
    default:
        return false;
    }
}

// Plays this view's effects without waiting for their causes, then flushes. Effects on other views
// that wait for this view's actions are played as those actions run in Flush.
void CCharView::OnRemove() {
    while (!m_effectQueue.empty()) {
        EffectChar* effect = m_effectQueue.front();
        m_effectQueue.erase(m_effectQueue.begin());
        UnlinkEffect(effect);
        PlayEffect(effect);
        EffectFree(effect);
    }
    Flush();
}

// Plays the queue to its end without waiting for time to pass, then frees what could not be
// played. On return both action lists and the trigger list are empty and the queue is unblocked.
void CCharView::Flush() {
    if (!(m_busy & CHAR_BUSY_QUEUE_BLOCKED))
        ProcessQueue();
    unsigned round = 0;
    while (!m_triggerList.empty() || !m_actionQueue.empty()) {
        if (round++ >= CHAR_FLUSH_ROUNDS) {
            AvLogOnce("FlushTriggers", "ran 100 rounds; the rest is freed unplayed", m_agentId);
            break;
        }
        if (!m_triggerList.empty()) {
            FireEach(this, false);
        } else {
            m_busy &= ~CHAR_BUSY_QUEUE_BLOCKED; // nothing left to release it
        }
        ProcessQueue();
    }
    // Has work to do only when the loop above stopped at its round limit; otherwise the trigger
    // list is already empty.
    FireEach(this, false);
    // Projectile impacts can still be here, as they wait for a key and not for a trigger. They are
    // removed unplayed, and their effects become free to play.
    while (!m_actionSidelineQueue.empty())
        RemoveAction(this, m_actionSidelineQueue.front());
    while (!m_actionQueue.empty())
        RemoveAction(this, m_actionQueue.front());
    while (!m_triggerList.empty())
        TriggerCancel(m_triggerList.front());
    m_busy &= ~CHAR_BUSY_QUEUE_BLOCKED;
    RefreshTriggerBits();
    ASSERTMSG(m_actionQueue.empty(), "!m_actionQueue.Head()");
    ASSERTMSG(m_actionSidelineQueue.empty(), "!m_actionSidelineQueue.Head()");
    ASSERTMSG(m_triggerList.empty(), "!m_triggerList.Head()");
}

} // namespace IAgentView

// Ready effects go first, before the step can add or release others.
void CharViewsDummyStep() {
    CCharView* dummy = CharViewsDummy();
    dummy->PlayReadyEffects();
    dummy->ActionStep();
}

void CharViewsQueueGroundEffect(uint32_t effect, float x, float y, uint32_t plane,
                                uint32_t lifetime, uint32_t teamColor) {
    // The floats travel as their bit patterns, and the last word packs three values: plane 2,
    // lifetime 3 and team color 1 give 0x01030002. Larger values are cut to their field, so a
    // lifetime of 300 is stored as 44.
    const uint32_t q[5] = {0, effect, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y),
                           (plane & 0xFFFF) | (lifetime & 0xFF) << 16 | (teamColor & 0xFF) << 24};
    CCharView* dummy = CharViewsDummy();
    dummy->QueueEffect(10, q, 5);
    // Plays the effect at once unless it was tied to a causing action or stands behind one that
    // is.
    dummy->PlayReadyEffects();
}

// Gives the clock time at which the entry was queued, not its age; -1 means the sequence is empty.
double CharViewsOldestRequest() {
    return QueueStateOf().sequence.empty() ? -1.0 : QueueStateOf().sequence.front()->time;
}

void CharViewsRunDeferred(void (*function)()) {
    if (QueueStateOf().sequence.empty()) {
        function();
        return;
    }
    // The call joins the sequence but no view's queue, so RunLeadingDeferred runs it once
    // everything queued before it has been removed.
    ActionChar* call = ActionAlloc();
    call->code = CHAR_ACTION_DEFERRED;
    call->time = TriggerGetClock();
    call->deferred = function;
    QueueStateOf().sequence.push_back(call);
}

// Deferred calls count too: one action and one deferred call give 2.
uint32_t CharViewsSequenceLength() {
    return uint32_t(QueueStateOf().sequence.size());
}

float CharViewsCastTimeOverride() {
    return QueueStateOf().castOverride;
}

void CharViewsSetCastTimeOverride(float seconds) {
    QueueStateOf().castOverride = seconds;
}

void CharViewsQueueReset() {
    QueueState& q = QueueStateOf();
    // Drops the pointers without freeing the actions. A view may still hold some of them, and
    // RemoveAction accepts an action that is no longer in the sequence.
    q.sequence.clear();
    q.causeAgent = q.causeCode = 0;
    q.causeShared = false;
    q.castOverride = NO_OVERRIDE;
}
