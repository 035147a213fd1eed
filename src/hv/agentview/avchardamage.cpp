// What happens to a character when its effect queue plays damage, a stat change, a failed
// attack or a knock-back: the hit flash, the pain voice, the number, the hit sound and spark,
// the struck character's reaction, the failure text and the knock-back sequences. The other
// effect kinds that show something (auras, texts, effect ghosts, numbers) play here too.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/text/textapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avsound.h"
#include "hv/agentview/avutil.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constworld.h"

namespace {

constexpr uint32_t COLOR_HEAL = 0xFF00FFFF;
constexpr uint32_t COLOR_HURT = 0xFFFF8080; // shown to whom it concerns
constexpr uint32_t COLOR_OTHER = 0xFFFFFF00;
constexpr uint32_t COLOR_FAILED = 0xFFFFFF00;
constexpr uint32_t COLOR_TEXT_GAIN = 0xFF00FF00;
constexpr uint32_t NUMBER_STYLE_PLAIN = 1;
constexpr uint32_t STAT_FLAG_SILENT = 0x1;
constexpr uint32_t TEXT_GAIN = 1149;
constexpr uint32_t TEXT_NOTE = 1150;
constexpr uint32_t AURAS = 44;
constexpr float RADIUS_UNIT = 0.071428575f;
constexpr float REACTION_RANGE = 2000.0f;

// The pain voice and the struck slot draw from a generator of their own, so that views work
// without the game thread's random context and a test can seed them.
uint32_t& DamageRandomState() {
    // The state must stay non-zero, because the shifts and xors in NextRandom turn 0 into 0 for
    // good.
    static uint32_t s_state = 0x9E3779B9;
    return s_state;
}

uint32_t NextRandom() {
    uint32_t& s = DamageRandomState();
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

float NextUniform() {
    // The top 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds up to 1.
    return float(NextRandom() >> 8) / float(1u << 24);
}

bool IsAlly(const IAgentView::CCharView* view) {
    return view->m_stateFlags & CHAR_FLAG_ALLY;
}

} // namespace

namespace IAgentView {

// Runs when the damage is queued and changes the kept health at once. The amount that took effect
// goes into q[2], which Damage later hands to ShowDamage for the visible health, so the shown
// value drops only when the hit plays. False means the entry is refused.
bool CCharView::QueueDamage(uint32_t* q) {
    const float amount = AvFloatOf(q[1]);
    // The server's damage is never a gain unless flagged as shown elsewhere.
    if (amount > 0 && !(q[4] & CHAR_EFFECT_NO_NUMBER)) {
        if (!m_loggedDamage)
            AvLogOnce("Damage", "above 0 without flag 0x2 refused", m_agentId);
        m_loggedDamage = true;
        return false;
    }
    // Stays 0 for an entry flagged CHAR_EFFECT_NO_NUMBER or an agent without kept data, so q[2] is
    // defined either way.
    float applied = 0;
    if (!(q[4] & CHAR_EFFECT_NO_NUMBER))
        if (CCharData* kept = AvCharGetData(m_agentId))
            applied = CharStatClampAdd(&kept->m_stats[AV_CHAR_STAT_HEALTH], amount);
    q[2] = AvWordOf(applied);
    return true;
}

void CCharView::HitFlash() {
    if (AvIsInterfaceHidden() || (m_stateFlags & CHAR_FLAG_HIT_FLASH))
        return;
    // While the flag is set, further hits neither add the effect again nor schedule a second
    // trigger.
    m_stateFlags |= CHAR_FLAG_HIT_FLASH;
    if (m_model)
        ModelAddEffect(m_model, CHAR_MODEL_EFFECT_FLASH);
    ScheduleTrigger(0.15f, CHAR_TRIGGER_HIT_FLASH, 0);
}

void CCharView::PainVoice(float amount) {
    // The amount is a fraction of maximum health, negative for a loss: -0.1 picks 2, -0.3 picks 3,
    // and -0.5 or worse picks 4.
    const uint32_t kind = amount > -0.25f ? 2 : amount > -0.5f ? 3 : 4;
    if (m_model)
        SoundPlayModelEvent(m_model, kind, m_position, IsFocus());
}

// Called on the struck character. ShowDamage must come before StrikeReaction, which reads the
// visible health to decide whether the blow killed. Without a view for the attacker, only the
// struck side's own effects play.
void CCharView::Damage(EffectChar* effect) {
    if (!m_agentId)
        return;
    const uint32_t* q = effect->q;
    const float amount = AvFloatOf(q[1]);
    const uint32_t flags = q[4];
    if (!(flags & CHAR_EFFECT_NO_NUMBER))
        ShowDamage(q[0], amount, AvFloatOf(q[2]), q[3], false);
    HitFlash();
    EnterCombatStance();
    // The chance is twice the fraction lost: -0.1 gives 20 percent, and -0.5 or worse always
    // speaks. A gain makes the limit negative and never speaks, and an amount of 0 draws no random
    // number.
    if (amount != 0 && NextUniform() < -2 * amount)
        PainVoice(amount);
    ActionChar* cause = effect->action;
    CCharView* attacker = cause && cause->agent ? ManagerFindChar(cause->agent) : nullptr;
    if (!attacker)
        return;
    attacker->EnterCombatStance();
    if (IsAlly(this) != IsAlly(attacker))
        MusicNoteCombat();
    if (flags & CHAR_EFFECT_REACTED)
        return;
    // The reaction starts from the effect's own flags. A skill impact mutes the hit sound, while a
    // projectile impact takes its sound class from the action's value instead of the attacker's.
    uint32_t reaction = flags, soundValue = 0;
    if (cause->code == CHAR_ACTION_SKILL_IMPACT)
        reaction |= CHAR_EFFECT_NO_SOUND;
    if (cause->code == CHAR_ACTION_PROJECTILE_IMPACT) {
        reaction |= CHAR_EFFECT_ITEM_SOUND;
        soundValue = cause->p[1];
    }
    attacker->StrikeReaction(m_agentId, reaction, soundValue);
}

// The number and messages appear only if the struck character is one's own or the observed one, or
// if one's own character caused the change. The visible health is updated whoever is watching.
void CCharView::ShowDamage(uint32_t source, float amount, float applied, uint32_t kind, bool heal) {
    const bool own = IsOwnCharacter();
    const bool focused = IsFocus() && !own; // observing another character
    const CCharView* from = source ? ManagerFindChar(source) : nullptr;
    const bool fromOwn = from && from->IsOwnCharacter();
    CCharStat& health = m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH];
    const bool dead = m_stateFlags & CHAR_FLAG_DEAD;
    if (own || focused || fromOwn) {
        // Turns the fraction into whole points: -0.126 of 480 is -60.48, shown as -60.
        const float e = float(std::nearbyint(double(amount) * double(health.maximum)));
        const uint32_t colour = heal                           ? COLOR_HEAL
                                : focused || m_allegiance != 3 ? COLOR_HURT
                                                               : COLOR_OTHER;
        // A loss that rounds to 0 is still announced, but a heal that rounds to 0 is not. The
        // message carries the size without the sign.
        if ((focused || colour == COLOR_HURT) && (e < 0 || (e == 0 && !heal))) {
            const uint32_t words[2] = {uint32_t(int32_t(-e)), kind};
            AvBroadcast(AV_MSG_DAMAGE_SHOWN, words);
        }
        // A character drawn with zero opacity gets no floating number; a hurt one that is not
        // merely observed sends a message instead.
        if (m_opacity) {
            PostNumber(uint32_t(int32_t(e)), source, kind ? kind : NUMBER_STYLE_PLAIN);
        } else if (!focused && colour == COLOR_HURT) {
            const uint32_t words[2] = {colour, 1};
            AvBroadcast(AV_MSG_UNSEEN_DAMAGE, words);
        }
    }
    // A dead character's visible health is left alone, so a late effect cannot raise it.
    if (!dead)
        CharStatClampAdd(&health, applied);
}

void CCharView::StatChange(EffectChar* effect) {
    if (!m_agentId)
        return;
    const uint32_t* q = effect->q;
    const uint32_t source = q[0], stat = q[1], flags = q[5];
    const float delta = AvFloatOf(q[2]), applied = AvFloatOf(q[3]);
    const CCharView* from = source ? ManagerFindChar(source) : nullptr;
    const uint32_t ghostFlags =
        IsFocus() || (from && from->IsFocus()) ? GHOST_FLAG_CREATE_FLAGS : 0;
    if (stat == AV_CHAR_STAT_ENERGY) {
        // Silent entries leave the visible stat unchanged here, yet their ghost still plays; the
        // health path below treats them the same way.
        if (!(flags & STAT_FLAG_SILENT))
            CharStatClampAdd(&m_dataVisible.m_stats[AV_CHAR_STAT_ENERGY], applied);
        GhostOnSelf(GHOST_FILE_STAT_GAIN, 0, ghostFlags);
        return;
    }
    if (stat != AV_CHAR_STAT_HEALTH) {
        AvLogOnce("StatChange", "names a stat past health", m_agentId);
        return;
    }
    const bool heal = delta > 0;
    // A delta of 0 plays no ghost and no flash, but still reaches ShowDamage as a non-heal unless
    // it is silent.
    if (delta > 0) {
        GhostOnSelf(GHOST_FILE_STAT_GAIN, 0, ghostFlags);
    } else if (delta < 0) {
        EnterCombatStance();
        HitFlash();
        GhostOnSelf(GHOST_FILE_STAT_LOSS, 0, ghostFlags);
    }
    if (!(flags & STAT_FLAG_SILENT))
        ShowDamage(source, delta, applied, q[4], heal);
}

uint32_t CCharView::MaterialClassOfRandomSlot() {
    // Repeated entries weight the draw: slot 2 comes up 3 times in 8, slot 3 twice, and 4, 5 and 6
    // once each. The mask in the next line relies on the table having exactly 8 entries.
    static constexpr uint32_t SLOTS[8] = {2, 2, 2, 3, 3, 4, 5, 6};
    return MaterialClassOfSlot(SLOTS[NextRandom() & 7]);
}

// Only a player with a composite has flags per slot; otherwise the model's file flags answer for
// every slot.
uint32_t CCharView::MaterialClassOfSlot(uint32_t slot) {
    uint32_t bits = 0;
    if (m_playerId && m_composite)
        bits = CompositeGetSlotItemClassFlags(m_composite, slot);
    else if (m_model)
        bits = ModelGetFileFlags(m_model);
    static constexpr uint32_t MAP[9][2] = {{0x1, 0x1},     {0x800, 0x2},   {0x400, 0x4},
                                           {0x2000, 0x10}, {0x10, 0x20},   {0x8, 0x40},
                                           {0x80, 0x80},   {0x100, 0x100}, {0x4000, 0x200}};
    // Matches add up, so bits 0x801 give 0x1 | 0x2 = 0x3. The value 8 is absent from the table and
    // marks that nothing matched.
    uint32_t material = 0;
    for (const auto& [from, to] : MAP)
        if (bits & from)
            material |= to;
    return material ? material : 8;
}

// Called on the attacker, with the struck agent's id. Sound uses the attacker's model and weapon,
// while material, position, spark and flinch belong to the struck character.
void CCharView::StrikeReaction(uint32_t struck, uint32_t flags, uint32_t soundValue) {
    CCharView* t = struck ? ManagerFindChar(struck) : nullptr;
    if (!t)
        return;
    const bool dual = flags & 0x1;
    if (!(flags & CHAR_EFFECT_NO_SOUND)) {
        const uint32_t soundClass =
            flags & CHAR_EFFECT_ITEM_SOUND ? SoundImpactClassOf(soundValue) : m_soundClass;
        const bool ranged = m_weaponClass == 4 || m_weaponClass == 7 || m_weaponClass == 8;
        // Only a focused attacker with weapon class 4, 7 or 8 passes the longer range; otherwise
        // it is 0.
        const float range = IsFocus() && ranged ? REACTION_RANGE : 0;
        const CCharStat& h = t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH];
        const bool killing = std::min(h.valueA, h.valueB) <= 0;
        if (m_model)
            SoundPlayImpact(m_model, soundClass, t->MaterialClassOfRandomSlot(), t->m_position,
                            range, dual, killing, IsFocus() || t->IsFocus());
    }
    // The spark comes before the checks below, so killing blows and hits on dead or channelling
    // characters still show it, though they get no flinch animation.
    t->HitSpark(dual ? 2 : 0, m_agentId);
    if ((flags & CHAR_EFFECT_KILLING) || (t->m_busy & CHAR_BUSY_CHANNELLED) ||
        (t->m_stateFlags & CHAR_FLAG_DEAD) || !t->m_model || !t->m_anim)
        return;
    const uint32_t animation = (t->m_dataVisible.m_status & 0x4000) ? 54 : 53;
    uint32_t id;
    int32_t index;
    if (!ResolveAnimation(t->m_anim, t->m_weaponClass, animation, &id, &index) || index < 0)
        return;
    if (dual)
        ModelPlayBlended(t->m_model, uint32_t(index), 0, 0.4f, 0.1f, 0.3f, 0.8f);
    else
        ModelPlayBlended(t->m_model, uint32_t(index), 0, 0.25f, 0.05f, 0.2f, 0.5f);
}

// Called on the character that was attacked. The failure sound needs the attacker's view, but the
// text depends only on the id in the effect, so it can appear without that view.
void CCharView::AttackFailed(EffectChar* effect) {
    if (!m_agentId)
        return;
    const uint32_t other = effect->q[0], reason = effect->q[1];
    EnterCombatStance();
    ActionChar* cause = effect->action;
    if (CCharView* attacker = cause && cause->agent ? ManagerFindChar(cause->agent) : nullptr) {
        attacker->EnterCombatStance();
        AvSoundFailure(attacker->m_soundClass, MaterialClassOfRandomSlot(), reason, m_position,
                       IsFocus() || attacker->IsFocus());
        if (reason == 0)
            HitSpark(1, other);
    }
    if (other && other == ManagerGetFocusAgent()) {
        static constexpr uint32_t TEXTS[6] = {471, 473, 475, 476, 478, 480};
        const uint32_t colour = COLOR_FAILED;
        // Reasons past the table use its last text: 9 is read as 5 and gives 480.
        PostText(9, TextEncode(TEXTS[std::min(reason, 5u)]), &colour, 2, 0);
    }
}

// Fits animation 56, then 58, into the given time. Animation 56 starts now, and a trigger carries
// the length of 58 for the moment it must begin.
void CCharView::KnockBack(float seconds) {
    // Written as a negated comparison so that NaN is refused along with 0 and negative times;
    // infinity needs the second test.
    if (!m_agentId || !(seconds > 0) || !std::isfinite(seconds))
        return;
    // The range check guards the row lookup, and an animation with priority above 513 is not
    // interrupted.
    if (m_animation < CHAR_ANIMATIONS && CharAnimGetRow(m_animation).priority > 513)
        return;
    uint32_t id56 = CHAR_ANIM_NO_ID, id58 = CHAR_ANIM_NO_ID;
    int32_t index56 = -1, index58 = -1;
    const bool both = m_anim && m_model &&
                      ResolveAnimation(m_anim, m_weaponClass, 56, &id56, &index56) &&
                      ResolveAnimation(m_anim, m_weaponClass, 58, &id58, &index58);
    if (!both) {
        // 58 is resolved again because the chain above stops early when 56 fails, leaving it
        // untried. If it fails too, Play still runs with the no-id values for the whole time.
        if (!m_anim || !ResolveAnimation(m_anim, m_weaponClass, 58, &id58, &index58))
            id58 = CHAR_ANIM_NO_ID, index58 = -1;
        Play(58, id58, index58, seconds);
        return;
    }
    float l56 = SeqGetDuration(m_model, index56), l58 = SeqGetDuration(m_model, index58);
    // When the two do not fit, both shrink by the same factor: lengths 0.8 and 1.2 in 1 second
    // become 0.4 and 0.6, with the trigger at 0.4. In 3 seconds they keep their lengths and the
    // trigger comes at 1.8.
    if (l56 + l58 > seconds) {
        const float k = seconds / (l56 + l58);
        l56 *= k;
        l58 *= k;
    }
    // A character already in 56 or 57 is not started over; its pending trigger is cancelled, so
    // only the one scheduled below brings on 58.
    if ((m_animation == 56 || m_animation == 57) && (m_busy & CHAR_BUSY_CHANNELLED))
        CancelOneTrigger(CHAR_TRIGGER_KNOCK_BACK);
    else
        Play(56, id56, index56, l56);
    ScheduleTrigger(seconds - l58, CHAR_TRIGGER_KNOCK_BACK, AvWordOf(l58));
}

void CCharView::PlayEffect(EffectChar* effect) {
    const uint32_t* q = effect->q;
    switch (effect->code) {
    case 0: { // auras
        // A zero q[1] removes the aura, and this is done before the table check because detaching
        // needs no row.
        if (!q[1]) {
            DetachLink(LINK_AURA, q[0]);
            break;
        }
        const ConstAuraRow* row = q[0] < AURAS ? ConstAuraGet(q[0]) : nullptr;
        if (!row) {
            AvLogOnce("Aura", "aura past the table", m_agentId);
            break;
        }
        // The factor is 1/14, so a body radius of 28 gives a scale of 2.
        AttachLink(LINK_AURA, q[0], row->file, BodyRadius() * RADIUS_UNIT, 0);
        break;
    }
    case 1: { // the camera shakes
        const CharCliValueTripleEvent shake = {16.0f, 0.25f, m_agentId};
        AvBroadcast(UI_MSG_CHAR_VALUE_TRIPLE, &shake);
        break;
    }
    case CHAR_EFFECT_DAMAGE:
        Damage(effect);
        break;
    case 3: {
        m_comboState = q[0];
        const uint32_t combo[2] = {m_agentId, m_comboState};
        AvBroadcast(AV_MSG_COMBO_STATE, combo);
        break;
    }
    case 4: {
        const uint32_t colour = COLOR_TEXT_GAIN;
        if (m_agentId)
            PostText(2, TextEncodeParams(TEXT_GAIN, TEXT_PARAM_NUM1, q[0], 0), &colour, 8, 0);
        break;
    }
    case 5: {
        static constexpr uint32_t COLOURS[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
        const uint32_t colour = q[0] < 4 ? COLOURS[q[0]] : 0xFFFFFFFF;
        if (m_agentId)
            PostText(2, TextEncodeParams(TEXT_NOTE, TEXT_PARAM_NUM1, q[1], 0), &colour, 8, 0);
        break;
    }
    case 6: {
        // The level is cut to 8 bits, and the message below sends the stored value, so listeners
        // see what the view holds.
        m_dataVisible.m_level = uint8_t(q[0]);
        if (m_agentId)
            GhostOnSelf(GHOST_FILE_LEVEL_UP, 0, IsFocus() ? GHOST_FLAG_CREATE_FLAGS : 0);
        const uint32_t level[2] = {m_agentId, m_dataVisible.m_level};
        AvBroadcast(AV_MSG_LEVEL_CHANGED, level);
        break;
    }
    case 7:
        AttackFailed(effect);
        break;
    case 8:
        // ShowDamage reads this value to choose between the hurt colour and the other one.
        m_allegiance = q[0];
        ManagerNoteFindInputs();
        break;
    case 9:
        if (m_agentId)
            GhostOfEffect(q[1], q[0]);
        break;
    case 10:
        GroundEffect(effect);
        break;
    case 11:
        StatChange(effect);
        break;
    case 13:
        if (m_agentId)
            PostNumber(q[1], 0, NUMBER_STYLE_PLAIN);
        break;
    case 17:
    case CHAR_EFFECT_STATUS_B:
        if (m_agentId)
            ChangeStatus(q[0]);
        break;
    case CHAR_EFFECT_KNOCK_BACK:
        KnockBack(AvFloatOf(q[0]));
        break;
    default:
        break; // the stat kinds reach the visible data as they arrive
    }
}

void CCharView::GroundEffect(EffectChar* effect) {
    // Effect ids come from the server.
    const uint32_t id = effect->q[1];
    // Id 0 and ids from 2077 up are refused before the lookup; a row without a file is refused
    // after it.
    const ConstEffectRow* row = id && id < 2077 ? ConstEffectGet(id) : nullptr;
    if (!row || !row->file) {
        AvLogOnce("GroundEffect", "effect id past the table", m_agentId);
        return;
    }
    const uint32_t packed = effect->q[4];
    // One word holds three values: the low 16 bits go into the map position, the next 8 into the
    // ghost request and the top 8 into its colour. 0x052D0003 gives 3, 45 and 5.
    const MapPos at = {AvFloatOf(effect->q[2]), AvFloatOf(effect->q[3]), packed & 0xFFFF, 0};
    PendingGhost request =
        RequestGhost(this, row->file, 0, float((packed >> 16) & 0xFF), GHOST_PLACE_FIXED);
    // The effect's own point replaces the position in the request, with the height taken from the
    // ground there. This must be done before StartGhost receives the request.
    request.position[0] = at.x;
    request.position[1] = at.y;
    request.position[2] = AvGround().altitude(at, 5.0f);
    request.color = packed >> 24;
    StartGhost(request);
}

} // namespace IAgentView

void CharViewsSeedForTest(uint32_t seed) {
    // A seed of 0 would lock the generator at 0, so the starting constant takes its place.
    DamageRandomState() = seed ? seed : 0x9E3779B9;
}
