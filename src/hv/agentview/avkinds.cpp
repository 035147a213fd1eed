/*
 * Builds, advances and tears down character views, and holds the pulse phase and the dummy view
 * that they share. Construction copies the agent's kept data, then derives flags, model and first
 * animation from that copy. Each update moves sounds and queued actions on before choosing between
 * movement and idle, so the choice sees what the queue has just started. Destruction empties the
 * effects, actions and triggers before the links, shadow and model data they may refer to are
 * released.
 */
#include "hv/agentview/avkinds.h"

#include "base/rtl/log.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avsound.h"
#include "hv/char/cli/charcliapi.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace IAgentView {

namespace {

// Words beyond AV_FORWARD_WORDS are dropped. Slots past the new count keep the previous call's
// words, so readers must stop at count. The result is always null: the call is recorded, nothing
// is queued.
CQueued* Record(AvForwardCall* call, AvFwd op, const uint32_t* words, unsigned count) {
    call->op = op;
    call->count = count < AV_FORWARD_WORDS ? count : AV_FORWARD_WORDS;
    for (unsigned i = 0; i < call->count; ++i)
        call->words[i] = words[i];
    return nullptr;
}

} // namespace

// Draws the model unless skipped or faded out; the model's pose is then current.
bool CPlaceholderView::Draw(bool skip, float dt, TArray<HandleRec*>* drawList) {
    // Runs even for a skipped view, so its opacity is current when the test below reads it.
    UpdateOpacity();
    if (skip || !m_model || !m_opacity)
        return false;
    ModelDraw(m_model, dt, drawList, 0);
    m_flags |= AV_FLAG_ANIMATED;
    return true;
}

CQueued* CPlaceholderView::Forward(AvFwd op, const uint32_t* words, unsigned count) {
    return Record(&m_lastCall, op, words, count);
}

// With agent 0 the constructor stops before any data, composite, animation or timer is set up,
// leaving just the ids and the member defaults.
CCharView::CCharView(uint32_t agent, uint32_t classId, uint32_t allegiance, uint32_t playerId)
    : CPlaceholderView(agent, AV_KIND_CHAR), m_classId(classId), m_allegiance(allegiance),
      m_playerId(playerId) {
    if (!agent)
        return; // the dummy view
    if (const CCharData* kept = AvCharGetData(agent))
        m_dataVisible = *kept;
    m_dataVisible.m_agent = 0;
    if (IsOwnCharacter())
        m_stateFlags |= CHAR_FLAG_OWN;
    BuildComposite();
    if ((m_dataVisible.m_status & 0x4) && m_model)
        ModelAddEffect(m_model, 3);
    if (m_dataVisible.m_status & CHAR_STATUS_DEAD) {
        // Set directly because SetDead would start animation 62 on the change; here the branch
        // below picks the pose. It must precede that branch, where death outranks status bit
        // 0x1000.
        m_stateFlags |= CHAR_FLAG_DEAD;
        SetAlignToGround(true);
    }
    if (!(m_stateFlags & CHAR_FLAG_DEAD) && (m_dataVisible.m_status & 0x1000))
        PlayStance();
    else
        PlayAnimation(ChooseIdleAnimation());
    StartIdleTimer();
    SetAlly(IsPartyAlly());
}

CCharView::~CCharView() {
    for (HSound sound : m_sounds)
        SoundStopFollowing(sound);
    ReleaseVoice();
    // An ally in stance counts towards the manager's alerts, so its share is given back here.
    if (m_stateFlags & CHAR_FLAG_COMBAT_STANCE) {
        m_stateFlags &= ~CHAR_FLAG_COMBAT_STANCE;
        if (m_stateFlags & CHAR_FLAG_ALLY)
            ManagerAlertRemove();
    }
    if (m_agentId && !(m_stateFlags & CHAR_FLAG_ALLY))
        AvCharDataClear(m_agentId);
    if (m_agentId && (m_stateFlags & CHAR_FLAG_DEAD))
        ItemCarriedDrop(m_agentId);
    // Normally flushed on removal; whatever is left goes unplayed.
    for (EffectChar* effect : m_effectQueue) {
        // The action lists its effects by pointer, so the effect is unlinked before it is freed;
        // otherwise the later Flush could meet a dangling entry.
        if (ActionChar* action = effect->action)
            std::erase(action->effects, effect);
        EffectFree(effect);
    }
    m_effectQueue.clear();
    if (!m_actionQueue.empty() || !m_actionSidelineQueue.empty())
        Flush();
    // Ends only because TriggerCancel takes the trigger out of m_triggerList.
    while (!m_triggerList.empty())
        TriggerCancel(m_triggerList.back());
    DropPendingGhosts(this);
    DetachAllLinks(true, ~0u);
    ReleaseBar();
    DropShadow();
    DropTransformation();
    if (m_anim)
        ReleaseAnimData(m_anim);
    HandleCloseIfOpen(m_composite);
}

void CCharView::Update(float dt) {
    CAgentView::Update(dt);
    std::erase_if(m_sounds, [this](HSound sound) { return !SoundFollow(sound, m_position); });
    UpdateVoice();
    UpdateWater();
    PlayReadyEffects();
    ActionStep();
    if (m_stateFlags & CHAR_FLAG_FOCUS)
        ManagerSetFocusPoint(m_position);
    const uint32_t move =
        m_stateFlags & CHAR_FLAG_DEAD
            ? CHAR_ANIMATION_NONE
            : CharMovementAnimation(
                  m_velocity, m_facing, m_flags & (AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE),
                  m_dataVisible.m_status, m_playerId != 0, m_stateFlags & CHAR_FLAG_COMBAT_STANCE);
    if (move != CHAR_ANIMATION_NONE) {
        // CHAR_ANIMATION_NONE has no table row, so an index out of range counts as priority 0.
        const uint32_t current =
            m_animation < CHAR_ANIMATIONS ? CharAnimGetRow(m_animation).priority : 0;
        // Equal priority is enough to replace: at current priority 5, a move of 5 takes over and
        // one of 4 waits. The inequality test keeps a running walk from restarting every frame.
        if (move != m_animation && CharAnimGetRow(move).priority >= current) {
            PlayAnimation(move);
            PlayWaterSequence(CHAR_WATER_SEQ_WALK);
        }
    } else {
        // Only a walk is replaced by an idle here; other animations play on when movement stops.
        if (m_busy & CHAR_BUSY_WALKING) {
            if (m_playerId)
                StartIdleTimer();
            PlayAnimation(ChooseIdleAnimation());
        }
        PlayWaterSequence(CHAR_WATER_SEQ_REST);
    }
    if (m_stateFlags & CHAR_FLAG_DEAD)
        return;
    for (CCharStat& stat : m_dataVisible.m_stats)
        CharStatAdvance(&stat, dt);
    UpdateBarFill();
}

// Dying plays 62, rising 34.
void CCharView::SetDead(bool dead) {
    // Read before the flag changes, so a repeated call with the same state starts no animation and
    // leaves the shadow alone.
    const bool was = m_stateFlags & CHAR_FLAG_DEAD;
    m_stateFlags = dead ? m_stateFlags | CHAR_FLAG_DEAD : m_stateFlags & ~CHAR_FLAG_DEAD;
    ManagerNoteFindInputs();
    SetAlignToGround(dead);
    if (dead != was)
        PlayAnimation(dead ? 62 : 34);
    // The dead's shadow fades; one that rises casts a fresh one at once.
    if (dead && !was && m_shadow)
        ShadowFadeOut(m_shadow, CHAR_SHADOW_DEATH_FADE);
    else if (!dead && was)
        DropShadow();
}

// Each value is judged separately: interval 0 with modifier 0x3FC00000 (1.5) keeps the old
// interval but stores 1.5. The log line appears once per view.
void CCharView::SetAttackTiming(uint32_t interval, uint32_t modifier) {
    // The server has sent 0 here: it would divide the attack's timing by nothing.
    if (interval == 0 || modifier == 0) {
        if (!m_loggedTiming)
            LogMsgA(2, "AgentView: agent %u attack timing %s 0 kept the previous value", m_agentId,
                    interval == 0 ? "base" : "modifier");
        m_loggedTiming = true;
        if (interval)
            m_attackInterval = interval;
        if (modifier)
            m_attackModifier = modifier;
        return;
    }
    m_attackInterval = interval;
    m_attackModifier = modifier;
}

} // namespace IAgentView

namespace {

struct CharViewsState {
    float pulse = 0;
};

CharViewsState& CharViewsOf() {
    static CharViewsState s_state;
    return s_state;
}

constexpr float PULSE_RATE = 8.0f; // radians per second
constexpr float TWO_PI = 6.2831855f;

} // namespace

void CharViewsSharedStep(float seconds) {
    AvCharDataStep(seconds);
}

// Wrapping keeps the phase small, so it loses no float precision over a long session. From 6.2, a
// step of 0.05 s gives 6.6, which wraps to about 0.317.
void CharViewsPulse(float seconds) {
    float& pulse = CharViewsOf().pulse;
    pulse = std::fmod(pulse + PULSE_RATE * seconds, TWO_PI);
    // fmod keeps the sign of its first operand, so a negative step can leave a negative phase:
    // -0.8 becomes about 5.483.
    if (pulse < 0)
        pulse += TWO_PI;
}

float CharViewsGetPulse() {
    return CharViewsOf().pulse;
}

// Built on the first call and owned by the static pointer, so callers must not delete it.
IAgentView::CCharView* CharViewsDummy() {
    static std::unique_ptr<IAgentView::CCharView> s_dummy;
    if (!s_dummy)
        s_dummy = std::make_unique<IAgentView::CCharView>(0, 0, 0, 0);
    return s_dummy.get();
}

// Changes this view alone; moving the focus takes a second call to clear the view that had it. The
// view must not be null.
void CharViewSetFocus(IAgentView::CCharView* view, bool on) {
    view->m_stateFlags =
        on ? view->m_stateFlags | CHAR_FLAG_FOCUS : view->m_stateFlags & ~CHAR_FLAG_FOCUS;
    ManagerNoteFindInputs();
}
