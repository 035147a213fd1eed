// The character view's model and animation: the composite built from the character's look,
// the animation chosen from movement and state, sequences started and timed, and what follows
// when an animation ends.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avmarkup.h"
#include "hv/agentview/avselect.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avsound.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constcolor.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {
AvSequenceObserver s_sequenceObserver = nullptr;
AvStrikeObserver s_strikeObserver = nullptr;

bool NoMember(uint32_t) {
    return false;
}
constexpr AvPartyServices NO_PARTY = {NoMember, NoMember, NoMember};
const AvPartyServices* s_party = &NO_PARTY;

bool IsStrikeTrigger(uint32_t kind) {
    return kind == CHAR_TRIGGER_SWING || kind == CHAR_TRIGGER_ATTACK_IMPACT ||
           kind == CHAR_TRIGGER_IMPACT || kind == CHAR_TRIGGER_WEAPON_EFFECT ||
           kind == CHAR_TRIGGER_STRIKE_START || kind == CHAR_TRIGGER_STRIKE_END;
}
} // namespace

void AvSetSequenceObserver(AvSequenceObserver observer) {
    s_sequenceObserver = observer;
}

void AvSetStrikeObserver(AvStrikeObserver observer) {
    s_strikeObserver = observer;
}

void AvPartyServicesInstall(const AvPartyServices* services) {
    s_party = services ? services : &NO_PARTY;
}

namespace IAgentView {

namespace {

constexpr uint32_t COMPOSITE_OWN = 2;
constexpr uint32_t APPEARANCE_FILES = 5;
constexpr uint32_t DEFAULT_COLOR_MODE = 43;
constexpr uint32_t SCRIPT_PRIORITY_MAX = 768; // scripted scenes never interrupt above it

// The idle timer's own generator: fidget timing needs no shared random state.
constexpr uint32_t IDLE_SEED = 0x2545F491;
uint32_t s_idleState = IDLE_SEED;

float IdleRandom() {
    s_idleState ^= s_idleState << 13;
    s_idleState ^= s_idleState >> 17;
    s_idleState ^= s_idleState << 5;
    return float(s_idleState >> 8) / float(1u << 24);
}

constexpr unsigned PLAYER_RECORD_LOOKS = 3; // the packed appearance bits of a player record

// The appearance block of a player class's record; null for other classes.
const CharCliAppearance* PlayerRecordAppearance(uint32_t classId) {
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_PLAYER_BASE)
        return nullptr;
    return CharCliClassGetAppearance(classId);
}

uint32_t AnimationPriority(uint32_t animation) {
    return animation < CHAR_ANIMATIONS ? CharAnimGetRow(animation).priority : 0;
}

} // namespace

bool CCharView::IsOwnCharacter() const {
    return m_agentId && CharCliPlayerGetAgentId(MissionCliGetPlayerId()) == m_agentId;
}

void CCharView::BuildComposite() {
    const float* at = m_position;
    HModel model = nullptr;
    float scale = 1.0f;
    const uint32_t appearance = CharCliAgentGetAppearanceData(m_agentId);
    const uint32_t flags = IsOwnCharacter() ? COMPOSITE_OWN : 0;
    const uint32_t detail = IsOwnCharacter() || AvGetMapKind() == 1 ? 0 : 1;
    if (appearance) {
        m_composite = CompositePlayerCreate(flags, detail, appearance, at, &model, &scale);
        for (uint32_t i = 0; i < APPEARANCE_FILES; ++i) {
            const uint32_t v = CharCliAgentGetAppearanceFile(m_agentId, i);
            if (!v)
                continue;
            const uint32_t color = CharCliAgentGetAppearanceColor(m_agentId, i);
            CompositeAddComponentFile(m_composite, v & 0xFFFF, uint16_t(color),
                                      uint8_t(v > 0xFFFF ? v >> 16 : DEFAULT_COLOR_MODE));
        }
    } else if (const CharCliAppearance* record = PlayerRecordAppearance(m_classId)) {
        // A player's class names no model file: its record's looks build it as a player.
        m_composite = CompositePlayerCreate(flags, detail, record->words[PLAYER_RECORD_LOOKS], at,
                                            &model, &scale);
    } else if ((m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE &&
               CharCliClassGetAppearance(m_classId)) {
        m_composite = CompositeMonsterCreate(m_agentId, m_classId, at, &model, &scale);
    } else {
        return; // a class the client does not know: no model
    }
    if (model && m_transformComposite) {
        // The form stays shown: the composite's data wait for its end.
        m_composeAnim = GetAnimData(model, false);
        HandleClose(model);
        return;
    }
    if (model) {
        SetModel(model);
        HandleClose(model);
        m_anim = GetAnimData(m_model, false);
        AttachMapLink();
    }
    // The composite's scale comes from the server's look: out of range keeps the previous.
    if (!(scale > CHAR_MIN_SCALE && scale < CHAR_MAX_SCALE)) {
        LogMsgA(2, "AgentView: agent %u model scale %f kept the previous", m_agentId,
                double(scale));
        return;
    }
    SetScale(scale, false);
}

void CCharView::RebuildAppearance() {
    constexpr uint32_t SLOTS = 9;
    uint32_t items[SLOTS] = {};
    if (m_composite)
        for (uint32_t slot = 0; slot < SLOTS; ++slot)
            items[slot] = CompositeGetSlotItem(m_composite, slot);
    // While transformed the form stays shown with its links; only the composite behind it
    // is made again.
    const bool transformed = m_transformComposite != nullptr;
    if (!transformed)
        DetachAllLinks(true, ~0u); // linked to the model that goes
    CCharAnim*& data = transformed ? m_composeAnim : m_anim;
    if (data)
        ReleaseAnimData(data);
    data = nullptr;
    HandleCloseIfOpen(m_composite);
    m_composite = nullptr;
    BuildComposite();
    if (m_composite)
        for (uint32_t slot = 0; slot < SLOTS; ++slot)
            if (items[slot])
                CompositeSetSlotItem(m_composite, slot, items[slot], 0);
    if (transformed)
        return;
    m_sequenceIndex = -1; // the new model starts its sequence afresh
    PlayAnimation(6);
}

void CCharView::SetModelScale(float scale) {
    if (!(scale > CHAR_MIN_SCALE && scale < CHAR_MAX_SCALE)) {
        LogMsgA(2, "AgentView: agent %u scale %f kept the previous", m_agentId, double(scale));
        return;
    }
    SetScale(scale, true);
}

void CCharView::PlayAnimation(uint32_t animation) {
    uint32_t id = CHAR_ANIM_NO_ID;
    int32_t index = -1;
    if (m_anim)
        ResolveAnimation(m_anim, m_weaponClass, animation, &id, &index);
    Play(animation, id, index, AV_FOREVER);
}

void CCharView::Play(uint32_t animation, uint32_t sequenceId, int32_t sequenceIndex,
                     float duration) {
    const CharAnimationRow& row = CharAnimGetRow(animation);
    const uint32_t before = m_busy;
    if (m_animation < CHAR_ANIMATIONS)
        m_busy &= ~CharAnimGetRow(m_animation).held;
    if (!row.keep)
        m_busy &= ~CHAR_BUSY_FOLLOW_THROUGH;
    m_busy |= row.held | row.entry;
    if (m_playerId && ((before ^ m_busy) & CHAR_BUSY_DANCING)) {
        if (m_busy & CHAR_BUSY_DANCING)
            AvMusicDanceStart(m_agentId, m_position, sequenceId);
        else
            AvMusicDanceStop(m_agentId);
    }
    m_animation = animation;
    StartSequence(sequenceId, sequenceIndex, duration);
}

void CCharView::StartSequence(uint32_t sequenceId, int32_t sequenceIndex, float duration) {
    if (s_sequenceObserver)
        s_sequenceObserver(m_agentId, sequenceId);
    m_sequenceClock = TriggerGetClock();
    m_sequenceChanged = true;
    if (sequenceIndex != m_sequenceIndex || !(m_busy & CHAR_BUSY_LOOPING))
        m_sequenceRestart = true;
    float rate = 1.0f, length = 1.0f;
    if (sequenceIndex >= 0 && m_model) {
        length = SeqGetDuration(m_model, sequenceIndex);
        rate = std::isfinite(duration) && duration > 0 ? length / duration : 1.0f;
        if (rate > CHAR_RATE_LIMIT) {
            AvLogAgent(2, m_agentId, "Animation scale limit exceeded");
            rate = 1.0f;
        }
    }
    m_rate = rate;
    m_sequenceIndex = sequenceIndex;
    m_sequenceId = sequenceId;
    m_length = length;
}

void CCharView::CancelTriggers(uint32_t kind) {
    for (size_t i = m_triggerList.size(); i-- > 0;)
        if (i < m_triggerList.size() && m_triggerList[i]->m_type == kind &&
            !m_triggerList[i]->m_firing)
            TriggerCancel(m_triggerList[i]);
    RefreshTriggerBits();
}

void CCharView::RefreshTriggerBits() {
    uint32_t held = 0;
    for (const CTrigger* trigger : m_triggerList)
        if (!trigger->m_firing)
            held |= trigger->m_type == CHAR_TRIGGER_END        ? CHAR_BUSY_END_PENDING
                    : trigger->m_type == CHAR_TRIGGER_FOOTSTEP ? CHAR_BUSY_FOOTSTEP_PENDING
                                                               : 0;
    m_busy = (m_busy & ~(CHAR_BUSY_END_PENDING | CHAR_BUSY_FOOTSTEP_PENDING)) | held;
}

void CCharView::ApplySequenceChange() {
    if (!m_sequenceChanged)
        return;
    uint32_t flags = m_animation < CHAR_ANIMATIONS ? CharAnimGetRow(m_animation).playFlags : 0;
    if (m_sequenceRestart && m_sequenceIndex >= 0 && m_model) {
        if (!(m_flags & AV_FLAG_ANIMATED))
            flags |= 2;
        ModelPlaySequence(m_model, uint32_t(m_sequenceIndex), flags);
    }
    if (flags & CHAR_PLAY_ONCE)
        m_busy &= ~CHAR_BUSY_LOOPING;
    else
        m_busy |= CHAR_BUSY_LOOPING;
    CancelTriggers(CHAR_TRIGGER_END);
    const float rate = m_rate > 0 ? m_rate : 1.0f;
    ScheduleFootsteps(m_sequenceIndex, rate);
    CTrigger* end =
        TriggerCreate(CHAR_TRIGGER_END, m_length / rate, m_animation, nullptr, m_agentId);
    TriggerLink(end, &m_triggerList);
    RefreshTriggerBits();
    m_sequenceChanged = m_sequenceRestart = false;
}

uint32_t CCharView::ChooseIdleAnimation() {
    const bool stance = m_stateFlags & CHAR_FLAG_COMBAT_STANCE;
    // Only the combat-stance choice draws a random value.
    return CharIdleAnimation(m_stateFlags & CHAR_FLAG_DEAD, m_dataVisible.m_status, stance, false,
                             stance ? RandomGetU32() : 0);
}

uint32_t CCharView::ChooseMoveOrIdle() {
    if (m_stateFlags & CHAR_FLAG_DEAD)
        return 61;
    const uint32_t move = CharMovementAnimation(
        m_velocity, m_facing, m_flags & (AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE),
        m_dataVisible.m_status, m_playerId != 0, m_stateFlags & CHAR_FLAG_COMBAT_STANCE);
    return move != CHAR_ANIMATION_NONE ? move : ChooseIdleAnimation();
}

void CCharView::EndOfAnimation(uint32_t n) {
    switch (n) {
    case 0:
    case 1:
    case 2:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 57:
        PlayAnimation(n);
        break;
    case 3:
        PlayAnimation(ChooseIdleAnimation());
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        PlayAnimation(n - 4);
        break;
    case 12:
    case 58:
    case 59:
        PlayAnimation(ChooseIdleAnimation());
        break;
    case 13:
    case 60:
        Play(n, m_sequenceId, m_sequenceIndex, AV_FOREVER);
        m_sequenceRestart = true;
        break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
        m_sequenceChanged = true; // only the timing restarts
        break;
    case 56: {
        uint32_t id;
        int32_t index;
        if (AnimationPriority(m_animation) <= 0x200 && m_anim &&
            ResolveAnimation(m_anim, m_weaponClass, 57, &id, &index))
            Play(57, id, index, AV_FOREVER);
        break;
    }
    default:
        if (n >= 41 && n <= 52)
            EnterCombatStance();
        if ((n >= 41 && n <= 52) || (n >= 8 && n <= 11) || (n >= 14 && n <= 16) || n == 33 ||
            n == 34 || n == 55)
            PlayAnimation(ChooseMoveOrIdle());
        break;
    }
}

void CCharView::OnTrigger(CTrigger* trigger) {
    if (s_strikeObserver && IsStrikeTrigger(trigger->m_type)) {
        const double due = trigger->m_time.m_value;
        // A flush fires what is not yet due.
        const double fired = std::min(due, TriggerGetClock());
        s_strikeObserver(m_agentId, trigger->m_type, float(due - m_strikeClock),
                         float((due - m_sequenceClock) * m_rate), float(fired - m_strikeClock));
    }
    if (OnQueueTrigger(trigger) || OnLinkTrigger(trigger) || OnStrikeTrigger(trigger))
        return;
    switch (trigger->m_type) {
    case CHAR_TRIGGER_END:
        if (trigger->m_value == m_animation)
            EndOfAnimation(uint32_t(trigger->m_value));
        break;
    case CHAR_TRIGGER_LEAVE_STANCE:
        LeaveCombatStance(true);
        break;
    case CHAR_TRIGGER_IDLE:
        IdleTimerFired();
        break;
    case CHAR_TRIGGER_PICKUP:
        ItemPickupDone(m_agentId);
        break;
    case CHAR_TRIGGER_FOOTSTEP:
        Footstep(uint32_t(trigger->m_value));
        break;
    default:
        break;
    }
    RefreshTriggerBits();
}

void CCharView::ChangeStatus(uint32_t s) {
    const uint32_t old = m_dataVisible.m_status;
    if (s == old)
        return;
    const uint32_t changed = s ^ old;
    if ((changed & 0x4) && m_model) {
        if (s & 0x4)
            ModelAddEffect(m_model, 3);
        else
            ModelRemoveEffect(m_model, 3);
    }
    const bool deathChanged = changed & CHAR_STATUS_DEAD;
    if (deathChanged && (s & CHAR_STATUS_DEAD)) {
        for (CCharStat& stat : m_dataVisible.m_stats)
            stat.rateB = stat.valueB = 0;
        if (m_allegiance != 1)
            SelectDrop(m_agentId);
        DetachAllLinks(false, LINK_AURA);
        if (m_stateFlags & CHAR_FLAG_HIT_FLASH) {
            m_stateFlags &= ~CHAR_FLAG_HIT_FLASH;
            if (m_model)
                ModelRemoveEffect(m_model, CHAR_MODEL_EFFECT_FLASH);
        }
        if (!m_playerId) { // the dead drop what they held
            SetEquipment(0, 0);
            SetEquipment(1, 0);
        }
        ItemCarriedDrop(m_agentId);
        m_busy &= ~CHAR_BUSY_QUEUE_BLOCKED;
    }
    m_dataVisible.m_status = s;
    ManagerNoteFindInputs();
    if (deathChanged) {
        if (s & CHAR_STATUS_DEAD) {
            // What was queued before the death plays first: the next update dies.
            if (!(m_stateFlags & CHAR_FLAG_DEAD))
                m_stateFlags |= CHAR_FLAG_DEATH_PENDING;
            EndWaterGhost();
            ApplyTransformationEquipment();
            return;
        }
        Resurrect();
        return;
    }
    if (changed & CHAR_STATUS_TRANSFORMED)
        ApplyTransformationEquipment();
    if (changed & (CHAR_STATUS_STOWED | CHAR_STATUS_TRANSFORMED))
        ApplyStowedWeapon();
    if (changed & 0x1000) {
        if (s & 0x1000)
            PlayAnimation(14);
        else if (!(m_stateFlags & CHAR_FLAG_STANCE))
            PlayAnimation(16);
    }
    if (changed & 0x2000)
        PlayAnimation(s & 0x2000 ? 10 : 11);
    if (changed & 0x4000)
        PlayAnimation(s & 0x4000 ? 8 : 9);
}

void CCharView::Resurrect() {
    const CCharStat& h = m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH];
    if (std::min(h.valueA, h.valueB) != 0)
        AvLogAgent(2, m_agentId, "Health non-zero on resurrect");
    if (!m_playerId) { // the hands emptied at the death hold the client's items again
        SetEquipment(0, CharCliAgentGetEquipmentByProp(m_agentId, 0));
        SetEquipment(1, CharCliAgentGetEquipmentByProp(m_agentId, 1));
    }
    m_stateFlags &= ~CHAR_FLAG_DEATH_PENDING;
    SetDead(false); // stands, plays 34 and casts a fresh shadow
    AttachMapLink();
    ManagerRefreshFilterFlags(this);
    m_barStale = true; // the bar takes the living name colour
    if (IsFocus()) {
        const uint32_t words[1] = {m_agentId};
        AvBroadcast(AV_MSG_FOCUS_RISEN, words);
    }
    SelectRefresh(m_agentId);
    ApplyTransformationEquipment();
}

void CCharView::AttachMapLink() {
    const uint32_t type = AvGetMissionType();
    if (m_playerId && (type == CHAR_MISSION_TYPE_LINKED_A || type == CHAR_MISSION_TYPE_LINKED_B))
        AttachLink(LINK_MAP, 0, LINK_FILE_MAP, 1.0f, LINK_NO_DUPLICATES);
}

void CCharView::EnterCombatStance() {
    if (m_stateFlags & CHAR_FLAG_COMBAT_STANCE) {
        CancelTriggers(CHAR_TRIGGER_LEAVE_STANCE);
    } else {
        if (m_stateFlags & CHAR_FLAG_ALLY)
            ManagerAlertAdd();
        if (m_animation == 2 || m_animation == 6)
            PlayAnimation(3);
        m_stateFlags |= CHAR_FLAG_COMBAT_STANCE;
    }
    TriggerLink(
        TriggerCreate(CHAR_TRIGGER_LEAVE_STANCE, CHAR_STANCE_SECONDS, 0, nullptr, m_agentId),
        &m_triggerList);
}

void CCharView::LeaveCombatStance(bool fromTrigger) {
    if (!fromTrigger)
        CancelTriggers(CHAR_TRIGGER_LEAVE_STANCE);
    if (!(m_stateFlags & CHAR_FLAG_COMBAT_STANCE))
        return;
    m_stateFlags &= ~CHAR_FLAG_COMBAT_STANCE;
    if (m_stateFlags & CHAR_FLAG_ALLY)
        ManagerAlertRemove();
    if (m_animation == 3 || m_animation == 7)
        PlayAnimation(2);
}

void CCharView::SetAlly(bool ally) {
    if (bool(m_stateFlags & CHAR_FLAG_ALLY) == ally)
        return;
    m_stateFlags = ally ? m_stateFlags | CHAR_FLAG_ALLY : m_stateFlags & ~CHAR_FLAG_ALLY;
    if (m_stateFlags & CHAR_FLAG_COMBAT_STANCE) {
        if (ally)
            ManagerAlertAdd();
        else
            ManagerAlertRemove();
    }
}

bool CCharView::IsPartyAlly() const {
    const uint32_t record = RecordFlags();
    if (AvGetMapKind() != 1)
        return !m_playerId && !(record & CHAR_RECORD_HENCHMAN);
    if (m_playerId)
        return s_party->hasPlayer(m_playerId);
    if (record & CHAR_RECORD_HENCHMAN)
        return s_party->hasHenchman(m_agentId);
    if (record & CHAR_RECORD_HERO)
        return s_party->hasHero(m_agentId);
    return CharCliAgentIsInParty(m_agentId);
}

void CCharView::StartIdleTimer() {
    CancelTriggers(CHAR_TRIGGER_IDLE);
    if (ManagerTestFlags(MANAGER_FLAG_CINEMATIC))
        return;
    const float r = IdleRandom();
    float delay = 5 + 10 * r;
    if (m_playerId)
        delay = 5 + 15 * r;
    else if (RecordFlags() & CHAR_RECORD_RESTLESS)
        delay = 60 + 340 * r;
    TriggerLink(TriggerCreate(CHAR_TRIGGER_IDLE, delay, 0, nullptr, m_agentId), &m_triggerList);
}

void CCharView::PlayStance() {
    m_stateFlags |= CHAR_FLAG_STANCE;
    const uint32_t sequence = CharAnimStanceSequence(m_dataVisible.m_stance);
    const int32_t index =
        sequence != CHAR_ANIM_NO_ID && m_model ? SeqFind(m_model, sequence, 0) : -1;
    if (index < 0) {
        PlayAnimation(16);
        return;
    }
    m_animation = 16; // busy bits unchanged
    StartSequence(sequence, index, std::numeric_limits<float>::infinity());
}

void CCharView::IdleTimerFired() {
    if (ManagerTestFlags(MANAGER_FLAG_CINEMATIC))
        return;
    if (m_animation <= 2)
        PlayAnimation(m_animation + 4); // the fidget of the pose
    StartIdleTimer();
}

bool CCharView::Draw(bool culled, float dt, TArray<HandleRec*>* drawList) {
    UpdateOpacity();
    const float rate = m_rate != 0 ? m_rate : 1.0f;
    float step = rate * dt;
    // A step the model clock cannot take (negative, huge, not a number) leaves the pose.
    if (!(step >= 0 && step < CHAR_STEP_LIMIT)) {
        if (!m_loggedRate)
            LogMsgA(2, "scale=%g elapsed=%g", double(rate), double(dt));
        m_loggedRate = true;
        step = 0;
        dt = 0;
    }
    ApplySequenceChange();
    if (!m_model)
        return false;
    if (culled || !m_opacity) {
        DropShadow();
        ModelDraw(m_model, step, nullptr, 0);
        return false;
    }
    // The shadow's render pass may advance the model itself: then it must not move again.
    const bool advanced = PlaceShadow(dt);
    const uint32_t before = drawList->Count();
    ModelDraw(m_model, advanced ? 0 : step, drawList, 0);
    if (!(m_flags & AV_FLAG_ANIMATED)) {
        m_flags |= AV_FLAG_ANIMATED;
        RefreshCompositeColors();
    }
    if (BarShown())
        DrawBar(drawList);
    return drawList->Count() > before;
}

int32_t CCharView::PlaySequenceById(uint32_t id, uint32_t variant, bool loop) {
    const uint32_t current = AnimationPriority(m_animation);
    if (current > SCRIPT_PRIORITY_MAX)
        return int32_t(current);
    const int32_t index = m_model ? SeqFind(m_model, id, variant) : -1;
    if (index < 0)
        return -1;
    const uint32_t animation = loop ? 60 : 59;
    Play(animation, id, index, AV_FOREVER);
    return int32_t(AnimationPriority(animation));
}

void CCharView::EndSequenceById() {
    if (m_animation != 60)
        return;
    PlayAnimation(m_stateFlags & CHAR_FLAG_DEAD ? 61 : ChooseMoveOrIdle());
}

void CCharView::PlayChannel(uint32_t id, bool once) {
    if (m_model)
        ModelChannelPlay(m_model, id, 1.0f, once ? 4 : 12);
}

void CCharView::StopChannel(uint32_t id) {
    if (m_model)
        ModelChannelStop(m_model, id);
}

void CCharView::SetChannelWeight(uint32_t id, float weight) {
    if (m_model)
        ModelChannelSetWeight(m_model, id, weight);
}

void CCharView::DropShadow() {
    if (m_shadow)
        ShadowRelease(m_shadow);
    m_shadow = nullptr;
}

bool CCharView::PlaceShadow(float dt) {
    const float distance = AvCameraDistance(m_position);
    if ((ModelGetFileFlags(m_model) & MODEL_FILE_NO_SHADOW) || m_drawCount == 0 ||
        distance >= ShadowFarDistance() || (m_dataVisible.m_status & CHAR_STATUS_NO_SHADOW)) {
        DropShadow();
        return false;
    }
    if (!m_shadow)
        m_shadow = ShadowCreate(m_model, m_position, IsFocus());
    return m_shadow && ShadowDraw(m_shadow, m_model, m_position, m_plane, dt, m_rate, distance);
}

} // namespace IAgentView

void AvIdleRandomResetForTest() {
    IAgentView::s_idleState = IAgentView::IDLE_SEED;
}

namespace IAgentView {

namespace {

constexpr uint32_t COLOR_DEAD = 0xFFA0A0A0;
constexpr uint32_t COLOR_ENEMY = 0xFFFF0000;
constexpr uint32_t COLOR_NEUTRAL = 0xFFA0FF00;
constexpr uint32_t COLOR_FRIEND = 0xFF00FF00;
constexpr uint32_t COLOR_OWN = 0xFF40FF40;
constexpr uint32_t COLOR_PLAYER_NEW = 0xFF9BBEFF;
constexpr uint32_t COLOR_PLAYER = 0xFF6060FF;
constexpr float RAY_TOP = 0.8f;
constexpr float RAY_BOTTOM = 0.2f;

uint32_t WithAlpha(uint32_t argb, uint32_t alpha) {
    return (argb & 0x00FFFFFF) | alpha << 24;
}

uint32_t Darkened(uint32_t argb) {
    uint32_t out = argb & 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= ((argb >> shift & 0xFF) * 3 / 4) << shift;
    return out;
}

// Allegiance 1-6: the filter bit that admits it, and the bits that exclude it alive or dead.
constexpr uint32_t ALLEGIANCE_BITS[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
constexpr uint32_t LIVING_EXCLUDED[7] = {0,        0x40000,  0x80000, 0x100000,
                                         0x200000, 0x400000, 0x800000};
constexpr uint32_t DEAD_EXCLUDED[7] = {0, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};

} // namespace

const CharCliAppearance* CCharView::ClassRecord() const {
    const uint32_t base = m_classId & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_MONSTER_BASE && base != CHAR_CLASS_PLAYER_BASE)
        return nullptr;
    return CharCliClassGetAppearance(m_classId);
}

uint32_t CCharView::RecordFlags() const {
    const CharCliAppearance* record = ClassRecord();
    return record ? record->words[CHAR_RECORD_WORD_FLAGS] : 0;
}

uint32_t CCharView::NameColor(bool light) {
    const bool dead = m_stateFlags & CHAR_FLAG_DEAD;
    uint32_t color = dead                ? COLOR_DEAD
                     : m_allegiance == 3 ? COLOR_ENEMY
                     : m_allegiance == 6 ? COLOR_NEUTRAL
                                         : COLOR_FRIEND;
    const uint8_t team = m_dataVisible.m_teamColor;
    if (m_playerId && AvGetMapKind() == 0) {
        if (m_stateFlags & CHAR_FLAG_OWN)
            return COLOR_OWN;
        const CharCliAppearance* record = CharCliPlayerGetAppearance(m_playerId);
        return record && record->words[1] < 2 ? COLOR_PLAYER_NEW : COLOR_PLAYER;
    }
    if (AvGetMapKind() == 1 && (AvGetMissionFlags() & CHAR_MISSION_TEAM_COLORS)) {
        if (team) {
            const uint32_t c =
                light ? ConstColorGetTeamColorLight(team) : ConstColorGetTeamColor(team);
            return dead ? Darkened(c) : c;
        }
        if (MissionCliGetTeamCount() >= 2 && m_allegiance == 3)
            return COLOR_DEAD;
    }
    return color;
}

const char16_t* CCharView::DisplayName() {
    const char16_t* name = CharCliAgentGetName(m_agentId);
    if (!m_playerId && (m_stateFlags & CHAR_FLAG_DEAD))
        return TextEncodeParams(CHAR_TEXT_DEAD_NAME, 10u, name, 0u);
    if (!m_playerId || !name || ((m_stateFlags & CHAR_FLAG_OWN) && CharCliGetNameOverride()))
        return name;
    const uint32_t guild = m_dataVisible.m_guildId;
    const char16_t* tag = guild ? GuildCliGetGuildTag(guild) : nullptr;
    // The tag is the server's text inside a marked-up label: it goes in as plain text only.
    const std::u16string literal = tag && *tag ? AvMarkupLiteral(tag) : std::u16string();
    if (literal.empty())
        return name;
    const uint32_t text = AvGetMapKind() == 0 && guild == GuildCliGetOwnGuildId()
                              ? CHAR_TEXT_OWN_GUILD_NAME
                              : CHAR_TEXT_GUILD_NAME;
    return TextEncodeParams(text, TEXT_PARAM_CODED1, name, TEXT_PARAM_STR1, literal.c_str(), 0u);
}

void CCharView::GetSelectArt(bool selected, AvSelectArt* art) {
    art->color = WithAlpha(NameColor(false), selected ? 192 : 96);
    art->art = (AvGetMissionFlags() & CHAR_MISSION_TEAM_COLORS) && m_allegiance == 3
                   ? SELECT_ART_DASHED
                   : SELECT_ART_DOUBLE;
}

void CCharView::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel) {
    const uint32_t color = NameColor(true);
    if (label)
        *label = {DisplayName(), 0, color, WithAlpha(color, 192), 0};
    // Titles are not kept by the agent view yet: no title label.
    if (subLabel)
        *subLabel = {};
}

bool CCharView::RayTest(const float origin[3], const float direction[3], float* distance) {
    if (!m_opacity)
        return false;
    const float z = m_position[2], h = BodyHeight();
    const bool dead = m_stateFlags & CHAR_FLAG_DEAD;
    const float low = dead ? z - RAY_BOTTOM * h : z - RAY_TOP * h;
    const float high = dead ? z : z - RAY_BOTTOM * h;
    return AvRayCylinder(m_position, BodyRadius(), low, high, origin, direction, distance);
}

uint32_t CCharView::MatchesFilter(uint32_t mask, float* weight) {
    return MatchesWithRecord(mask, RecordFlags(), weight);
}

// MatchesWithRecord's rules with the view's side worked out once and asked of the masks
// holding each bit it tests (the weight is not asked for).
uint32_t CCharView::MatchesFilters(const AvFilterSet& set) {
    const uint32_t record = RecordFlags();
    const bool dead = m_stateFlags & CHAR_FLAG_DEAD;
    if ((record & CHAR_RECORD_NEVER_MATCHED) || (dead && !(record & CHAR_RECORD_TARGETABLE_DEAD)))
        return 0;
    const uint32_t a = m_allegiance <= 6 ? m_allegiance : 0;
    const uint32_t skip = (m_playerId ? 0x100u : 0) | (record & CHAR_RECORD_HENCHMAN ? 0x20u : 0) |
                          (m_stateFlags & CHAR_FLAG_MARKER ? 0x4u : 0);
    const uint32_t excluded =
        (dead ? DEAD_EXCLUDED[a] | (m_dataVisible.m_status & 0x4 ? 0x20000u : 0)
              : LIVING_EXCLUDED[a]) |
        (m_stateFlags & CHAR_FLAG_FOCUS ? 0x2000000u : 0);
    // A mask meeting the allegiance's bit meets AV_KIND_CHAR too.
    static_assert((ALLEGIANCE_BITS[1] | ALLEGIANCE_BITS[2] | ALLEGIANCE_BITS[3] |
                   ALLEGIANCE_BITS[4] | ALLEGIANCE_BITS[5] | ALLEGIANCE_BITS[6]) == AV_KIND_CHAR);
    const uint32_t admitted = set.Meeting(skip) | set.Meeting(ALLEGIANCE_BITS[a]);
    return admitted & ~set.Meeting(excluded);
}

uint32_t CCharView::MatchesWithRecord(uint32_t mask, uint32_t record, float* weight) const {
    *weight = 0;
    if (record & CHAR_RECORD_NEVER_MATCHED)
        return 0;
    const uint32_t a = m_allegiance <= 6 ? m_allegiance : 0;
    const bool skip = ((mask & 0x100) && m_playerId) ||
                      ((mask & 0x20) && (record & CHAR_RECORD_HENCHMAN)) ||
                      ((mask & 0x4) && (m_stateFlags & CHAR_FLAG_MARKER));
    if (!skip && (!(mask & AV_KIND_CHAR) || !a || !(mask & ALLEGIANCE_BITS[a])))
        return 0;
    if (!(m_stateFlags & CHAR_FLAG_DEAD)) {
        if (a && (mask & LIVING_EXCLUDED[a]))
            return 0;
    } else {
        if (!(record & CHAR_RECORD_TARGETABLE_DEAD))
            return 0;
        if (a && (mask & DEAD_EXCLUDED[a]))
            return 0;
        if ((m_dataVisible.m_status & 0x4) && (mask & 0x20000))
            return 0;
        if (mask & 0x4000000)
            *weight = 1.0f;
    }
    if ((mask & 0x2000000) && (m_stateFlags & CHAR_FLAG_FOCUS))
        return 0;
    if ((mask & 0x8000000) && a == 6)
        *weight = 1.0f;
    return 1;
}

} // namespace IAgentView
