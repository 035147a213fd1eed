// What a character does when its queue reaches an attack, a skill, a cast, a stop or an emote:
// the sequence is timed so that its strike moment lands on the impact moment, and the triggers
// that carry the impact and the end of the strike are scheduled with it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "base/file/fileapi.h"
#include "engine/gr/grapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avsound.h"
#include "hv/agentview/avutil.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"

namespace {

// PlayAction takes one queued action and hands it to the handler for its code. Attack and weapon
// skills meet in ScheduleStrike, while Cast works out its own wind-up and release; both either
// play a sequence at once or pack it into a delayed trigger that OnStrikeTrigger unpacks when it
// fires. Bits in m_busy record that such a trigger is pending, and Stop and StopCast rely on them
// to know what to cancel, so bit and trigger must change together. Emotes can add a dancing ghost,
// kept in a list that the ghost's destroy callback and CharViewsDancersShutdown empty.
constexpr uint32_t SEQ_DANCE = 0x43394F1D;
constexpr uint32_t SEQ_DANCE_PLAIN = 0x31939CBB;
constexpr uint32_t SKILL_TYPE_WEAPON = 14;
constexpr uint32_t SKILL_TYPE_SIGNATURE = 27;
constexpr uint32_t SKILL_TYPE_RELEASE = 22;
constexpr uint32_t SKILL_FLAG_OWN_RELEASE = 0x100;
// Bits of p[1] in an emote action, tested in Emote.
constexpr uint32_t EMOTE_WEAPON_POSE = 0x1, EMOTE_DANCER = 0x2, EMOTE_PROFESSION_POSE = 0x4,
                   EMOTE_CONTINUE = 0x8, EMOTE_LOOP = 0x10;
// Emote gives up when the running animation's priority is above this; a priority of exactly 0x20
// still lets the emote through.
constexpr uint32_t EMOTE_MAX_PRIORITY = 0x20;

// The stored index of a delayed play: none when the sequence did not resolve.
int32_t StoredIndex(uint32_t id, uint32_t packed) {
    // Packing keeps 16 bits of the index, so -1 comes back as 0xFFFF and is turned into -1 again
    // here.
    const uint32_t index = packed & 0xFFFF;
    return id && id != CHAR_ANIM_NO_ID && index != 0xFFFF ? int32_t(index) : -1;
}

// CharAnimGetRow asserts on an animation past its table, so such a value is answered with priority
// 0 instead.
uint32_t AnimPriority(uint32_t animation) {
    return animation < CHAR_ANIMATIONS ? CharAnimGetRow(animation).priority : 0;
}

// Dancers: a ghost dancing beside a dancing character, one per agent.
struct Dancer {
    uint32_t agent;
    // DancerEnded drops the entry when the ghost goes, so the pointer must not be kept elsewhere.
    AvGhost* ghost;
};

// Emote inserts an agent after FindDancer has found none, which keeps agents unique, and inserts
// in agent order.
std::vector<Dancer>& Dancers() {
    static std::vector<Dancer> s_dancers;
    return s_dancers;
}

// Runs as the ghost's destroy callback and directly from RemoveDancer. Erasing by ghost pointer
// does nothing when the entry is already gone, so a second call is harmless.
void DancerEnded(void* ghost) {
    std::erase_if(Dancers(), [ghost](const Dancer& d) { return d.ghost == ghost; });
}

// The result points into the vector and is invalid after the next insertion or erasure.
Dancer* FindDancer(uint32_t agent) {
    for (Dancer& d : Dancers())
        if (d.agent == agent)
            return &d;
    return nullptr;
}

// The ghost pointer is copied first because DancerEnded erases the entry that d points to.
// Dropping the entry before GhostDestroy means a callback from there finds nothing left to erase.
void RemoveDancer(uint32_t agent) {
    if (Dancer* d = FindDancer(agent)) {
        AvGhost* ghost = d->ghost;
        DancerEnded(ghost);
        GhostDestroy(ghost);
    }
}

// Sends the time to the impact as a and the played length as b, both in seconds and turned into
// words. Skills without a strike of their own pass the same time twice.
void BroadcastSkill(uint32_t msg, uint32_t agent, uint32_t skill, float a, float b) {
    const uint32_t words[4] = {agent, skill, AvWordOf(a), AvWordOf(b)};
    AvBroadcast(msg, words);
}

// Returns null for an id past the table, and both callers then leave before they read the row.
const ConstSkillRow* SkillRow(uint32_t skill, uint32_t agent) {
    // Skill ids come from the server.
    if (skill >= CONST_SKILLS) {
        AvLogOnce("SkillRow", "skill past the table", agent);
        return nullptr;
    }
    return ConstSkillGet(skill);
}

} // namespace

namespace IAgentView {

// A trigger that is firing is skipped, so a handler asking for its own kind learns whether another
// one is still pending.
CTrigger* CCharView::FindTrigger(uint32_t kind) {
    for (CTrigger* trigger : m_triggerList)
        if (trigger->m_type == kind && !trigger->m_firing)
            return trigger;
    return nullptr;
}

// Cancels at most one trigger of the kind, passing over those that are firing or have actions
// attached. The loop ends right after the cancel, so a list changed by it is not walked further.
void CCharView::CancelOneTrigger(uint32_t kind) {
    for (CTrigger* trigger : m_triggerList)
        if (trigger->m_type == kind && !trigger->m_firing && trigger->m_actions.empty()) {
            TriggerCancel(trigger);
            break;
        }
    const uint32_t bits = kind == CHAR_TRIGGER_STRIKE_START   ? CHAR_BUSY_STRIKE_DELAYED
                          : kind == CHAR_TRIGGER_CAST_RELEASE ? CHAR_BUSY_CAST_DELAYED
                                                              : 0;
    // The busy bit stays set while another trigger of the kind is pending, including one passed
    // over above because it has actions.
    if (bits && !FindTrigger(kind))
        m_busy &= ~bits;
}

// Handlers get the action itself, not a copy, and may rewrite it: Attack and ScheduleStrike change
// the low byte of p[1]. Codes without a case are ignored.
void CCharView::PlayAction(ActionChar* action) {
    switch (action->code) {
    case CHAR_ACTION_STOP:
    case CHAR_ACTION_SKILL_STOP:
        Stop(action->code);
        break;
    case CHAR_ACTION_ATTACK:
        Attack(action);
        break;
    case CHAR_ACTION_EMOTE:
        Emote(action);
        break;
    case 6:
        ProfessionEmote(action);
        break;
    case 7:
    case 8:
        SequenceWithGhost(action);
        break;
    case CHAR_ACTION_SKILL_USE:
        SkillUse(action);
        break;
    case CHAR_ACTION_CAST_STOP:
        StopCast();
        break;
    case CHAR_ACTION_CAST:
        Cast(action);
        break;
    case CHAR_ACTION_UNEQUIP:
        Unequip(action->p[0]);
        break;
    case CHAR_ACTION_EQUIP:
        SetEquipment(action->p[0], action->p[1]);
        break;
    case CHAR_ACTION_COMPOSITE_UPDATE:
        ApplyPendingComposite();
        break;
    default:
        break;
    }
}

// Returns the impact time and the played length. With d = 2 and no dual strike the impact is at
// 1.0 s. A sequence of 1.5 s with its hit at 1.2 s is scaled by 1.0 / 1.2 and lasts 1.25 s; one
// with its hit at 0.4 s starts unscaled after a wait of 0.6 s.
StrikeTiming CCharView::ScheduleStrike(uint32_t n, uint32_t sequenceId, int32_t index, bool dual,
                                       float d, uint32_t s1, uint32_t s2, ActionChar* action) {
    m_strikeClock = TriggerGetClock();
    // A missing or non-positive hit mark becomes 0.001 s, because h is divided by it below. With
    // an impact later than about 0.05 s, such a sequence starts almost at the impact itself.
    float hit = m_model ? SeqGetTriggerTime(m_model, index, 1) : AV_FOREVER;
    if (!std::isfinite(hit) || hit <= 0)
        hit = 0.001f;
    float release = AV_FOREVER;
    // For these two hand types s2 replaces the low byte of the action's p[1], which both callers
    // read back as the streak class after this call.
    if (m_mainHandType == 5 || m_mainHandType == 28) {
        action->p[1] = (action->p[1] & ~0xFFu) | (s2 & 0xFF);
        if (m_mainHandType == 5 && m_model)
            release = SeqGetTriggerTime(m_model, index, 19);
    }
    // The dual share of 0.4 offsets the 1.25 that callers have already put into d: 2 s becomes 2.5
    // s, and 40% of that is 1.0 s, the same moment as half of 2 s.
    const float h = dual ? d * 0.4f : d * 0.5f;
    const float l = h - 0.1f;
    float end = m_model ? SeqGetTriggerTime(m_model, index, 21) : AV_FOREVER;
    if (!std::isfinite(end) && dual)
        end = d * 0.3f + h;
    const float length = m_model ? SeqGetDuration(m_model, index) : 1.0f;
    float played = length;
    if (h <= hit + 0.05f) {
        // The sequence speeds up or slows down so that its hit lands at H.
        const float k = h / hit;
        played = length * k;
        Play(n, sequenceId, index, played);
        // Marks are in the sequence's own time, so they take the same factor as its length. A
        // missing mark is not finite and stays so, which the checks further down depend on.
        release *= k;
        end *= k;
        if (s1 && m_opacity)
            Streak(s1, h);
    } else {
        // Wait in 35 until the sequence, played at its own pace, would hit at H.
        const float wait = h - hit;
        release += wait;
        end += wait;
        PlayAnimation(35);
        // The upper word holds n in bits 24-31, the transformed state in bit 23, the streak in
        // bits 16-22 and the index in bits 0-15; the lower word holds the sequence id. Animation
        // 41, streak 1, index 3 and no transformation give 0x29010003. OnStrikeTrigger must unpack
        // the same layout, and the shift by 32 needs a 64-bit uintptr_t.
        const uint32_t packed = ((m_transformFile ? 0x80u : 0u) | n << 8 | (s1 & 0x7F)) << 16 |
                                (uint32_t(index) & 0xFFFF);
        ScheduleTrigger(wait, CHAR_TRIGGER_STRIKE_START, uintptr_t(packed) << 32 | sequenceId);
        // Stop looks for the delayed start only while this bit is set.
        m_busy |= CHAR_BUSY_STRIKE_DELAYED;
    }
    // For an impact at 1.0 s these three fire at 0.9, 0.95 and 1.0 s. A short strike would put the
    // first ones in the past, so they are held at 0.
    ScheduleTrigger(std::max(l, 0.0f), CHAR_TRIGGER_SWING, 0);
    ScheduleTrigger(std::max(l + 0.05f, 0.0f), CHAR_TRIGGER_ATTACK_IMPACT, 0);
    ScheduleTrigger(h, CHAR_TRIGGER_IMPACT, 0);
    if (std::isfinite(release))
        ScheduleTrigger(release, CHAR_TRIGGER_WEAPON_EFFECT, 0);
    if (std::isfinite(end)) {
        ScheduleTrigger(std::max(end - 0.05f, 0.0f), CHAR_TRIGGER_SWING, 0);
        ScheduleTrigger(end, CHAR_TRIGGER_STRIKE_END, 0);
    }
    return {h, played};
}

void CCharView::Attack(ActionChar* action) {
    if (!m_agentId)
        return;
    const bool dual = action->p[3] != 0;
    // The first match wins: a dual strike goes before p[2], and p[2] before the follow-through
    // state.
    const uint32_t n = dual ? 42 : action->p[2] ? 43 : m_busy & CHAR_BUSY_FOLLOW_THROUGH ? 44 : 41;
    uint32_t id = CHAR_ANIM_NO_ID;
    int32_t index = -1;
    // A failed lookup still sets the index to 0, the model's first sequence, so both results are
    // reset to keep that from being used as the attack.
    if (!m_anim || !ResolveAnimation(m_anim, m_weaponClass, n, &id, &index))
        id = CHAR_ANIM_NO_ID, index = -1; // nothing serves it: no sequence is played
    float d = AvFloatOf(m_attackInterval) * AvFloatOf(m_attackModifier);
    // Written as a negated comparison so that a NaN from the product is caught along with zero and
    // negative values.
    if (!(d > 0)) {
        // No timing has come yet: the sequence plays at its own pace.
        if (!m_loggedAttack)
            AvLogOnce("Attack", "before any attack timing; the sequence's length is used",
                      m_agentId);
        m_loggedAttack = true;
        d = m_model ? SeqGetDuration(m_model, index) : 1.0f;
    }
    if (dual)
        d *= 1.25f;
    // s1 is the streak drawn during the strike. s2 matters just for the hand types whose p[1]
    // ScheduleStrike rewrites.
    uint32_t s1 = 1, s2 = 2;
    if (((m_dataVisible.m_status >> 16) & 0xFF) == 2) {
        switch (m_mainHandType) {
        case 36:
            s1 = s2 = 10;
            // Written here because ScheduleStrike leaves p[1] alone for hand type 36.
            action->p[1] = (action->p[1] & ~0xFFu) | 10;
            break;
        case 27:
            s1 = 10;
            break;
        case 35:
            s1 = 9;
            break;
        case 15:
            s1 = 11;
            break;
        default:
            break;
        }
    }
    ScheduleStrike(n, id, index, dual, d, s1, s2, action);
    // Must follow ScheduleStrike, which may have replaced this byte.
    m_streakClass = action->p[1] & 0xFF;
    if (CCharView* target = action->p[0] ? ManagerFindChar(action->p[0]) : nullptr)
        target->EnterCombatStance();
}

// The skill id is stored before the row is checked, so a later stop reports it even when the table
// has no such skill. Skills of other types than weapon schedule nothing here and just broadcast
// their activation time.
void CCharView::SkillUse(ActionChar* action) {
    const uint32_t skill = action->p[2];
    m_castSkill = skill;
    const ConstSkillRow* r = SkillRow(skill, m_agentId);
    if (!r || !m_agentId)
        return;
    const float t = AvFloatOf(r->words[CONST_SKILL_WORD_ACTIVATION]);
    const uint32_t type = r->words[CONST_SKILL_WORD_TYPE];
    if (type == SKILL_TYPE_SIGNATURE && (m_playerId || (RecordFlags() & CHAR_RECORD_HENCHMAN)))
        GhostOfEffect(t < 1.5f ? 1587 : 1588, 0);
    const uint32_t effect = r->words[CONST_SKILL_WORD_EFFECTS];
    // Zero and values from CONST_SKILL_EFFECT_NONE up name no effect.
    if (effect >= 1 && effect < CONST_SKILL_EFFECT_NONE)
        GhostOfEffect(effect, action->p[0]);
    float h = t, played = t;
    if (type == SKILL_TYPE_WEAPON) {
        GhostOfEffect(620, 0);
        const bool dual = action->p[3] != 0;
        uint32_t id = CHAR_ANIM_NO_ID;
        int32_t index = -1;
        if (!m_anim || !ResolveAnimation(m_anim, m_weaponClass, dual ? 42 : 41, &id, &index))
            id = CHAR_ANIM_NO_ID, index = -1;
        // The skill's own activation time replaces the attack interval when it has one; the
        // modifier applies to both. An activation of 1 s with a modifier of 0.5 gives d = 0.5 and,
        // without a dual strike, an impact at 0.25 s.
        float d = (t > 0 ? t : AvFloatOf(m_attackInterval)) * AvFloatOf(m_attackModifier);
        if (dual)
            d *= 1.25f;
        const uint32_t streak = action->p[1] & 0xFF;
        // The sequence is looked up as 41 or 42 but played as animation 45, by which Stop tells a
        // skill's strike from a plain attack (41 to 44). A streak of 0 draws none, while p[1]
        // still gets at least 2 where it is rewritten.
        const StrikeTiming timing =
            ScheduleStrike(45, id, index, dual, d, streak, streak ? streak : 2, action);
        h = timing.impact;
        played = timing.played;
        m_streakClass = action->p[1] & 0xFF;
        if (CCharView* target = action->p[0] ? ManagerFindChar(action->p[0]) : nullptr)
            target->EnterCombatStance();
    }
    // Sent after the strike is scheduled, since h and played then hold the adjusted times.
    BroadcastSkill(AV_MSG_SKILL_USED, m_agentId, skill, h, played);
}

void CCharView::Cast(ActionChar* action) {
    const uint32_t skill = action->p[1];
    m_castSkill = skill;
    const ConstSkillRow* r = SkillRow(skill, m_agentId);
    // The override serves one cast. It is cleared before the early return, so a cast that fails
    // does not pass it on to the next.
    const float override = CharViewsCastTimeOverride();
    CharViewsSetCastTimeOverride(AV_FOREVER);
    if (!r || !m_agentId)
        return;
    float q = AvFloatOf(r->words[CONST_SKILL_WORD_ACTIVATION]);
    if (std::isfinite(override))
        q = override;
    const uint32_t type = r->words[CONST_SKILL_WORD_TYPE];
    if (type == SKILL_TYPE_SIGNATURE && (m_playerId || (RecordFlags() & CHAR_RECORD_HENCHMAN)))
        GhostOfEffect(q < 1.5f ? 1587 : 1588, 0);
    const uint32_t effect = r->words[CONST_SKILL_WORD_EFFECTS];
    if (effect >= 1 && effect < CONST_SKILL_EFFECT_NONE)
        GhostOfEffect(effect, action->p[0]);
    // Below 0.1 s there is no room for a wind-up or a release: the impact is scheduled and the
    // skill announced without touching the animation.
    if (!(q >= 0.1f)) {
        ScheduleTrigger(std::max(q, 0.0f), CHAR_TRIGGER_IMPACT, 0);
        BroadcastSkill(AV_MSG_SKILL_USED, m_agentId, skill, q, q);
        return;
    }
    uint32_t windUp, release;
    // Skills that carry the flag choose by type. The others choose by target and time: at q = 1.0,
    // a cast on another agent winds up in 37 and releases in 51, one without a target or on
    // oneself uses 36 and 50. Up to 0.667 s both release in 52.
    if (r->words[CONST_SKILL_WORD_FLAGS] & SKILL_FLAG_OWN_RELEASE) {
        release = type == SKILL_TYPE_RELEASE ? 46 : 47;
        windUp = type == SKILL_TYPE_RELEASE ? 38 : 39;
    } else if (action->p[0] && action->p[0] != m_agentId) {
        windUp = 37;
        release = q <= 0.667f ? 52 : q <= 1.5f ? 51 : 49;
    } else {
        windUp = 36;
        release = q <= 0.667f ? 52 : q <= 1.5f ? 50 : 48;
    }
    uint32_t id = CHAR_ANIM_NO_ID;
    int32_t index = -1;
    if (!m_anim || !ResolveAnimation(m_anim, m_weaponClass, release, &id, &index))
        id = CHAR_ANIM_NO_ID, index = -1;
    float l = m_model ? SeqGetTriggerTime(m_model, index, 1) : AV_FOREVER;
    if (!std::isfinite(l))
        l = 0;
    // The time left before the release must start for its mark to land on q: q = 2 and a mark at
    // 0.6 s leave 1.4 s of wind-up.
    const float w = q - l;
    if (w > 0.1f) {
        PlayAnimation(windUp);
        // This layout differs from the strike's: the transformed state is in bit 24, the animation
        // in bits 16-23 and the index in bits 0-15. Release 50 with index 4 gives 0x00320004, or
        // 0x01320004 when transformed.
        const uint32_t packed =
            ((m_transformFile ? 0x100u : 0u) | release) << 16 | (uint32_t(index) & 0xFFFF);
        ScheduleTrigger(w, CHAR_TRIGGER_CAST_RELEASE, uintptr_t(packed) << 32 | id);
        // StopCast cancels the delayed release only while this bit is set.
        m_busy |= CHAR_BUSY_CAST_DELAYED;
    } else {
        const float length = m_model ? SeqGetDuration(m_model, index) : 1.0f;
        // Too little time for a wind-up, so the release is squeezed or stretched: q = 0.5, a mark
        // at 0.8 s and a length of 1.2 s play it in 0.75 s.
        Play(release, id, index, length * q / l);
    }
    ScheduleTrigger(q, CHAR_TRIGGER_IMPACT, 0);
    BroadcastSkill(AV_MSG_SKILL_USED, m_agentId, skill, q, q);
}

// Returns true for the kinds handled here, even when nothing could be played, and false for
// others. The lower word a holds a sequence id or a float, the upper word b the packed fields.
bool CCharView::OnStrikeTrigger(CTrigger* trigger) {
    const uint32_t a = uint32_t(trigger->m_value);
    const uint32_t b = uint32_t(uint64_t(trigger->m_value) >> 32);
    switch (trigger->m_type) {
    case CHAR_TRIGGER_STRIKE_START: {
        // The bit survives if another delayed start is pending. The second test covers the case
        // where the trigger found is this one.
        if (!FindTrigger(CHAR_TRIGGER_STRIKE_START) ||
            (FindTrigger(CHAR_TRIGGER_STRIKE_START) == trigger))
            m_busy &= ~CHAR_BUSY_STRIKE_DELAYED;
        const uint32_t n = b >> 24;
        if (n >= CHAR_ANIMATIONS)
            return true;
        // If the character was transformed or changed back during the wait, the stored id and
        // index were resolved for the earlier state, so the animation is looked up afresh.
        if (bool(b & 0x800000) == (m_transformFile != 0))
            Play(n, a, StoredIndex(a, b), AV_FOREVER);
        else
            PlayAnimation(n);
        if (b & 0x7F0000)
            if (CTrigger* impact = FindTrigger(CHAR_TRIGGER_IMPACT)) {
                // The trigger's time is an absolute clock value, so the streak gets what is left
                // until the impact: an impact at 12.5 with the clock at 12.1 gives 0.4 s. Nothing
                // is drawn once that moment has passed.
                const float ahead = impact->m_time.m_value - float(TriggerGetClock());
                if (ahead > 0 && m_opacity)
                    Streak((b >> 16) & 0x7F, ahead);
            }
        return true;
    }
    case CHAR_TRIGGER_CAST_RELEASE: {
        m_busy &= ~CHAR_BUSY_CAST_DELAYED;
        const uint32_t release = (b >> 16) & 0xFF;
        if (release >= CHAR_ANIMATIONS)
            return true;
        if (bool(b & 0x1000000) == (m_transformFile != 0))
            Play(release, a, StoredIndex(a, b), AV_FOREVER);
        else
            PlayAnimation(release);
        return true;
    }
    case CHAR_TRIGGER_HIT_FLASH:
        m_stateFlags &= ~CHAR_FLAG_HIT_FLASH;
        if (m_model)
            ModelRemoveEffect(m_model, CHAR_MODEL_EFFECT_FLASH);
        return true;
    case CHAR_TRIGGER_SWING:
        if (IsAnimated())
            if (HModel weapon = WeaponModel()) {
                // WeaponModel's result has to be closed after use, so a new early exit must not
                // skip the ModelClose.
                SoundPlayModelEvent(weapon, 5, m_position, IsFocus());
                ModelClose(weapon);
            }
        return true;
    case CHAR_TRIGGER_KNOCK_BACK:
        // Only a channelling character whose animation has a priority of 513 or less reacts. The
        // value's lower word is the play time as a float; without a sequence for 58 the character
        // goes to an idle animation.
        if ((m_busy & CHAR_BUSY_CHANNELLED) && AnimPriority(m_animation) <= 513) {
            uint32_t id;
            int32_t index;
            if (m_anim && ResolveAnimation(m_anim, m_weaponClass, 58, &id, &index))
                Play(58, id, index, AvFloatOf(a));
            else
                PlayAnimation(ChooseIdleAnimation());
        }
        return true;
    default:
        return false;
    }
}

// The pending triggers are cancelled even without an agent id; animation, ghost and broadcast need
// one.
void CCharView::Stop(uint32_t code) {
    DetachLink(LINK_WEAPON_EFFECT, 0);
    CharViewsSetCastTimeOverride(AV_FOREVER);
    if (m_busy & CHAR_BUSY_STRIKE_DELAYED)
        CancelOneTrigger(CHAR_TRIGGER_STRIKE_START);
    for (uint32_t kind : {CHAR_TRIGGER_WEAPON_EFFECT, CHAR_TRIGGER_SWING,
                          CHAR_TRIGGER_ATTACK_IMPACT, CHAR_TRIGGER_IMPACT, CHAR_TRIGGER_STRIKE_END})
        CancelOneTrigger(kind);
    if (m_agentId) {
        if (code == CHAR_ACTION_STOP) {
            // Only the waiting pose and the attack animations are cut short, so an animation that
            // has since taken over plays on.
            if (m_animation == 35 || (m_animation >= 41 && m_animation <= 44))
                PlayAnimation(ChooseMoveOrIdle());
        } else {
            if (m_animation == 45)
                PlayAnimation(ChooseMoveOrIdle());
            GhostOnSelf(GHOST_FILE_STOP, 0);
            const uint32_t words[2] = {m_agentId, m_castSkill};
            AvBroadcast(AV_MSG_SKILL_STOPPED, words);
        }
    }
    // Cleared last, because the broadcast above still needs the skill id.
    m_castSkill = m_streakClass = 0;
}

// Unlike Stop, this leaves the swing and strike-end triggers alone: a cast schedules just its
// release and its impact.
void CCharView::StopCast() {
    CharViewsSetCastTimeOverride(AV_FOREVER);
    if (m_busy & CHAR_BUSY_CAST_DELAYED)
        CancelOneTrigger(CHAR_TRIGGER_CAST_RELEASE);
    CancelOneTrigger(CHAR_TRIGGER_IMPACT);
    if (m_agentId) {
        if (m_busy & CHAR_BUSY_CASTING)
            PlayAnimation(ChooseMoveOrIdle());
        GhostOnSelf(GHOST_FILE_STOP, 0);
        SoundPlayEffect(0, m_position, IsFocus());
        const uint32_t words[2] = {m_agentId, m_castSkill};
        AvBroadcast(AV_MSG_SKILL_STOPPED, words);
    }
    m_castSkill = m_streakClass = 0;
}

void CCharView::Emote(ActionChar* action) {
    if (!m_agentId || AnimPriority(m_animation) > EMOTE_MAX_PRIORITY)
        return;
    const uint32_t flags = action->p[1];
    const bool loop = flags & EMOTE_LOOP;
    const uint32_t n = loop ? 13 : 12;
    uint32_t sequence = action->p[0];
    // Continuing the loop that is already playing must not start it again.
    if (loop && (flags & EMOTE_CONTINUE) && m_sequenceId == sequence)
        return;
    // A fresh emote ends the dancer of an earlier one; a continued emote keeps it.
    if (!(flags & EMOTE_CONTINUE)) {
        RemoveDancer(m_agentId);
        if (loop)
            m_sequenceRestart = true;
    }
    const uint32_t profession = m_dataVisible.m_primary;
    const bool body = m_stateFlags & CHAR_FLAG_BODY;
    // The dance sequence stays for a dancer and for professions 9 and 10 with the pose flag, if
    // not transformed. Everyone else gets the plain one. The dancer case counts even when no ghost
    // could be made.
    if (sequence == SEQ_DANCE) {
        bool dancer = false;
        if ((flags & EMOTE_DANCER) && (profession == 7 || profession == 8) && !m_transformFile) {
            dancer = true;
            if (!FindDancer(m_agentId) && GrDeviceExists()) {
                const uint32_t file =
                    profession == 7 ? (body ? 193192 : 193187) : (body ? 193194 : 193193);
                char16_t path[FILE_ID_PATH_CHARS];
                FileIdToPath(file, path);
                HModel model = ModelCreate(path, m_position, 2, nullptr);
                AvGhost* ghost = GhostCreateOnAgent(model, SEQ_DANCE, AV_FOREVER, m_agentId, 2);
                ModelClose(model);
                // Content names the dancer's file: one that cannot be made dances alone.
                if (!ghost) {
                    AvLogOnce("Emote", "dancer ghost could not be made", m_agentId);
                } else {
                    GhostSetFacing(ghost, m_facing);
                    GhostSetDestroyCallback(ghost, DancerEnded);
                    auto& list = Dancers();
                    // Keeps the list sorted by agent.
                    auto at = std::lower_bound(
                        list.begin(), list.end(), m_agentId,
                        [](const Dancer& d, uint32_t agent) { return d.agent < agent; });
                    list.insert(at, {m_agentId, ghost});
                }
            }
        }
        if (!dancer) {
            if ((flags & EMOTE_PROFESSION_POSE) && (profession == 9 || profession == 10) &&
                !m_transformFile) {
                const uint32_t file = profession == 9 ? 272500 : 272495;
                AttachLink(LINK_AURA, file, file, 1.0f, LINK_NO_DUPLICATES);
            } else {
                sequence = SEQ_DANCE_PLAIN;
            }
        }
    }
    // CHAR_FLAG_POSE keeps the pose from being attached twice, as this link is added without
    // LINK_NO_DUPLICATES. A dance replaced by the plain sequence above passes the SEQ_DANCE test
    // and does get a pose.
    if ((flags & EMOTE_WEAPON_POSE) && sequence != SEQ_DANCE && !m_transformFile &&
        !(m_stateFlags & CHAR_FLAG_POSE)) {
        static constexpr uint32_t POSES[11] = {144780, 144781, 144782, 144780, 144779, 144776,
                                               175338, 175337, 175343, 275022, 275021};
        const uint32_t file = POSES[profession <= 10 ? profession : 0];
        AttachLink(LINK_POSE, file, file, 1.0f, 0);
        m_stateFlags |= CHAR_FLAG_POSE;
    }
    const int32_t index = m_model ? SeqFind(m_model, sequence, action->p[2]) : -1;
    if (index < 0)
        PlayAnimation(ChooseMoveOrIdle());
    else
        Play(n, sequence, index, AV_FOREVER);
}

void CCharView::ProfessionEmote(ActionChar* action) {
    if (!m_agentId)
        return;
    struct Row {
        uint32_t body1, body0;
    };
    static constexpr Row ROWS[11] = {
        {0x3730E023, 0x3730E023}, {0x3730E013, 0x3730E023}, {0x3730E013, 0x3730E013},
        {0x4EF90442, 0x51A96BA6}, {0x352AB742, 0x3730E013}, {0x4FA342D5, 0x352AB742},
        {0x51A96BB6, 0x3730E013}, {0x3730E015, 0x352AB742}, {0x3730E015, 0x3730E015},
        {0xD18C4B39, 0xD18C4B3A}, {0xD559E6F2, 0xD559E6F2},
    };
    // The record's profession type is not read here; the shown primary profession stands in.
    const uint32_t t = m_dataVisible.m_primary;
    // Professions past the table fall back to row 0.
    const Row& row = ROWS[t <= 10 ? t : 0];
    const uint32_t sequence = (m_stateFlags & CHAR_FLAG_BODY) ? row.body1 : row.body0;
    const int32_t index = m_model ? SeqFind(m_model, sequence, 0) : -1;
    // A missing sequence leaves the current animation running, and the ghost below still appears.
    if (index >= 0)
        Play(12, sequence, index, AV_FOREVER);
    if (action->p[1] == 1)
        GhostOnSelf(352171, 0);
    else if (action->p[1] >= 2)
        GhostOnSelf(352174, 0);
}

void CCharView::SequenceWithGhost(ActionChar* action) {
    if (!m_agentId)
        return;
    const int32_t index = m_model ? SeqFind(m_model, action->p[0], 0) : -1;
    if (index >= 0)
        Play(12, action->p[0], index, AV_FOREVER);
    const int32_t size = int32_t(action->p[1]);
    if (action->code == 7) {
        static constexpr uint32_t FILES[5] = {143808, 143811, 151825, 157995, 345363};
        // Sizes up to 5 use the first file, 6 to 8 the second, 9 to 11 the third, 12 to 14 the
        // fourth and 15 or more the last.
        const int32_t step = (size - 3) / 3;
        GhostOnSelf(FILES[step < 1 ? 0 : step > 3 ? 4 : step], 0);
    } else if (size > 0) {
        static constexpr uint32_t FILES[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                               344810, 344813, 344816, 344819, 344822, 344825};
        // Sizes count from 1, so size 1 takes entry 0; sizes above 12 share the last entry, and
        // zero or less shows no ghost.
        GhostOnSelf(FILES[std::min(size, 12) - 1], 0);
    }
}

// The hand's fields are cleared before the transformation's or stowed equipment is applied. If the
// item is still 0 afterwards, nothing took the hand and its slot is emptied.
void CCharView::Unequip(uint32_t slot) {
    if (slot == 0)
        m_mainHandType = AV_ITEM_TYPE_NONE, m_mainHandItem = 0;
    else if (slot == 1)
        m_offHandType = AV_ITEM_TYPE_NONE, m_offHandItem = 0;
    const uint32_t status = m_dataVisible.m_status;
    if (slot < 2 && (status & CHAR_STATUS_TRANSFORMED)) {
        ApplyTransformationEquipment();
        if (!(slot == 0 ? m_mainHandItem : m_offHandItem))
            SetHandSlot(slot, 0);
    } else if (slot == 0 && (status & CHAR_STATUS_STOWED)) {
        ApplyStowedWeapon();
        if (!m_mainHandItem)
            SetHandSlot(0, 0);
    } else if (m_composite && slot < 9) {
        CompositeSetSlotItem(m_composite, slot, 0, 0);
    }
}

// The pick-up's moment is its sequence's first mark (at once without one): then the items
// queued for this picker go.
void CCharView::PickUp() {
    // Comes first because the delay is read from the sequence index and rate it leaves behind.
    PlayAnimation(33);
    float delay = 0;
    if (m_model && m_sequenceIndex >= 0) {
        const float mark = SeqGetTriggerTime(m_model, m_sequenceIndex, 1);
        // The mark is in sequence time: a mark at 0.6 s played at rate 1.5 is reached after 0.4 s.
        // A rate of zero or less counts as 1.
        if (std::isfinite(mark))
            delay = mark / (m_rate > 0 ? m_rate : 1.0f);
    }
    ScheduleTrigger(delay, CHAR_TRIGGER_PICKUP, 0);
}

} // namespace IAgentView

// Ends because RemoveDancer takes the front entry out of the list on each pass, whether or not the
// ghost's callback runs.
void CharViewsDancersShutdown() {
    while (!Dancers().empty())
        RemoveDancer(Dancers().front().agent);
}

uint32_t CharViewsDancerCount() {
    return uint32_t(Dancers().size());
}
