#include "hv/agentview/avchardata.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avutil.h"
#include "hv/char/cli/charcliapi.h"

using IAgentView::CCharData;
using IAgentView::CCharStat;
using IAgentView::CCharView;

namespace {

std::vector<std::unique_ptr<CCharData>>& Kept() {
    static std::vector<std::unique_ptr<CCharData>> s_kept;
    return s_kept;
}

void Broadcast(uint32_t msg, std::initializer_list<uint32_t> words) {
    uint32_t record[4] = {};
    std::copy(words.begin(), words.end(), record);
    AvBroadcast(msg, record);
}

// The stat a server value names; past health it is logged and ignored.
CCharStat* Stat(CCharData* data, uint32_t stat, const char* operation, uint32_t agent) {
    if (stat < AV_CHAR_STATS)
        return &data->m_stats[stat];
    AvLogOnce(operation, "names a stat past health", agent);
    return nullptr;
}

// A new status on a record: the stats of a new death are emptied.
void StoreStatus(CCharData* data, uint32_t status) {
    const bool newDeath = (status & CHAR_STATUS_DEAD) && !(data->m_status & CHAR_STATUS_DEAD);
    data->m_status = status;
    if (newDeath)
        for (CCharStat& stat : data->m_stats)
            stat.rateB = stat.valueB = 0;
}

void AnnounceStatus(uint32_t agent, uint32_t before, uint32_t after) {
    const uint32_t changed = (before ^ after) & AV_CHAR_STATUS_BROADCAST;
    if (changed)
        Broadcast(AV_MSG_STATUS_CHANGED, {agent, after & AV_CHAR_STATUS_BROADCAST, changed});
}

void SetMaximum(CCharStat* stat, uint32_t maximum, bool dead) {
    if (dead)
        stat->maximum = maximum;
    else
        CharStatRescale(stat, maximum);
    if (AvGetMapKind() == 0)
        stat->valueB = 1.0f;
}

// The data side of the character functions: kept is the agent's kept record, view its view
// (null: none). The view's visible copy follows at once: the queue that would play the
// effects later is not built.
IAgentView::CQueued* Apply(uint32_t agent, CCharData* kept, CCharView* view, AvFwd op,
                           const uint32_t* w, unsigned n) {
    CCharData* shown = view ? &view->m_dataVisible : nullptr;
    auto word = [&](unsigned i) { return i < n ? w[i] : 0u; };
    switch (op) {
    case AvFwd::CharEvent36: // the level, at once
        kept->m_level = uint8_t(word(0));
        if (shown)
            shown->m_level = kept->m_level;
        Broadcast(AV_MSG_LEVEL_CHANGED, {agent, kept->m_level});
        break;
    case AvFwd::CharEffectDouble: // professions
        kept->m_primary = uint8_t(word(0));
        kept->m_secondary = uint8_t(word(1));
        if (shown) {
            shown->m_primary = kept->m_primary;
            shown->m_secondary = kept->m_secondary;
        }
        Broadcast(AV_MSG_PROFESSIONS_CHANGED, {agent, kept->m_primary, kept->m_secondary});
        break;
    case AvFwd::CharEvent32a: // rate B
        if (CCharStat* s = Stat(kept, word(0), "AvCharEvent32a", agent)) {
            s->rateB = AvFloatOf(word(1));
            if (shown)
                shown->m_stats[word(0)].rateB = s->rateB;
        }
        break;
    case AvFwd::CharEvent32b: // value B
        if (CCharStat* s = Stat(kept, word(0), "AvCharEvent32b", agent)) {
            s->valueB = AvFloatOf(word(1));
            if (shown)
                shown->m_stats[word(0)].valueB = s->valueB;
        }
        break;
    case AvFwd::CharEvent41: // maximum
        if (CCharStat* s = Stat(kept, word(0), "AvCharEvent41", agent)) {
            if (!view) {
                s->maximum = word(1);
                break;
            }
            SetMaximum(s, word(1), kept->m_status & CHAR_STATUS_DEAD);
            CCharStat& v = shown->m_stats[word(0)];
            SetMaximum(&v, word(1), shown->m_status & CHAR_STATUS_DEAD);
        }
        break;
    case AvFwd::CharEffectTriple: // value A and rate A
        if (CCharStat* s = Stat(kept, word(0), "AvCharEffectTriple", agent)) {
            s->valueA = AvFloatOf(word(1));
            s->rateA = AvFloatOf(word(2));
            if (shown) {
                shown->m_stats[word(0)].valueA = s->valueA;
                shown->m_stats[word(0)].rateA = s->rateA;
            }
        }
        break;
    case AvFwd::CharSetStat: { // energy by a delta
        // Only energy changes this way; the server naming another stat is ignored.
        if (word(0) != AV_CHAR_STAT_ENERGY) {
            AvLogOnce("AvCharSetStat", "changes a stat other than energy", agent);
            break;
        }
        const float applied =
            CharStatClampAdd(&kept->m_stats[AV_CHAR_STAT_ENERGY], AvFloatOf(word(1)));
        if (shown)
            CharStatClampAdd(&shown->m_stats[AV_CHAR_STAT_ENERGY], applied);
        break;
    }
    case AvFwd::CharStatA:   // status at once
    case AvFwd::CharStatB: { // status played
        const uint32_t before = (shown ? shown : kept)->m_status;
        StoreStatus(kept, word(0));
        if (view)
            view->ChangeStatus(word(0));
        // Set at once, the dead flag and pose follow now; the death itself plays next update.
        if (view && op == AvFwd::CharStatA && (word(0) & CHAR_STATUS_DEAD) &&
            !(view->m_stateFlags & CHAR_FLAG_DEAD)) {
            view->m_stateFlags |= CHAR_FLAG_DEAD;
            ManagerNoteFindInputs();
            view->SetAlignToGround(true);
        }
        AnnounceStatus(agent, before, word(0));
        break;
    }
    case AvFwd::CharEffectQuad: // damage without a view: the kept health only
        if (!view && AvFloatOf(word(1)) <= 0 && !(word(3) & CHAR_EFFECT_NO_NUMBER))
            CharStatClampAdd(&kept->m_stats[AV_CHAR_STAT_HEALTH], AvFloatOf(word(1)));
        break;
    case AvFwd::CharEvent0:
    case AvFwd::CharRefreshComposite:
    case AvFwd::CharRefreshAppearance: // the server's look (property kinds 0, 14 and 15)
        if (view)
            view->RebuildAppearance();
        break;
    case AvFwd::CharSetScale:
        if (view)
            view->SetModelScale(AvFloatOf(word(0)));
        break;
    case AvFwd::CharSetEquipment:
    case AvFwd::CharClearEquipment:
        if (view)
            view->SetEquipment(word(0), op == AvFwd::CharSetEquipment ? word(1) : 0);
        break;
    case AvFwd::CharAnimate: // a scripted scene's sequence: {id, loop, variant}
        if (view)
            view->PlaySequenceById(word(0), word(2), word(1) != 0);
        break;
    case AvFwd::CharAnimateStop:
        if (view)
            view->EndSequenceById();
        break;
    case AvFwd::CharSetModifier:
        if (view)
            view->SetAttackTiming(word(0), word(1));
        break;
    case AvFwd::CharEvent11:
    case AvFwd::CharEvent12:
    case AvFwd::CharEvent29:
    case AvFwd::CharEvent30:
    case AvFwd::CharEvent31:
    case AvFwd::CharEvent65:
    case AvFwd::CharEvent66:
    case AvFwd::CharEffectWord:
        // The character client forwards these, but nothing shown depends on them.
        AvLogOnce(AvForwardGetRow(op).name, "has no effect on the view; ignored", agent);
        break;
    default:
        break;
    }
    return nullptr;
}

// Stat values and rates, and the status that must not wait, reach the visible data at once.
bool AppliedAtOnce(AvFwd op) {
    switch (op) {
    case AvFwd::CharEvent32a:
    case AvFwd::CharEvent41:
    case AvFwd::CharEffectTriple:
    case AvFwd::CharSetStat:
    case AvFwd::CharStatA:
        return true;
    default:
        return false;
    }
}

// The character client's pool and status setters do what these forwards do: a pool's value
// and rate are value A and rate A, its fraction value B, its rate rate B, its maximum the
// stat's; the server's status plays in order.
AvFwd Role(AvFwd op) {
    switch (op) {
    case AvFwd::CharSetPool:
        return AvFwd::CharEffectTriple;
    case AvFwd::CharSetPoolFraction:
        return AvFwd::CharEvent32b;
    case AvFwd::CharSetPoolRate:
        return AvFwd::CharEvent32a;
    case AvFwd::CharSetPoolMax:
        return AvFwd::CharEvent41;
    case AvFwd::CharSetStatus:
        return AvFwd::CharStatB;
    default:
        return op;
    }
}

void Record(AvForwardCall* call, AvFwd op, const uint32_t* words, unsigned count) {
    call->op = op;
    call->count = count < AV_FORWARD_WORDS ? count : AV_FORWARD_WORDS;
    for (unsigned i = 0; i < call->count; ++i)
        call->words[i] = words[i];
}

} // namespace

namespace IAgentView {

CQueued* CCharData::Forward(AvFwd op, const uint32_t* words, unsigned count) {
    Record(&m_lastCall, op, words, count);
    return Apply(m_agent, this, nullptr, Role(op), words, count);
}

CQueued* CCharView::Forward(AvFwd op, const uint32_t* words, unsigned count) {
    Record(&m_lastCall, op, words, count);
    if (!m_agentId)
        return nullptr;
    op = Role(op);
    CCharData* kept = AvCharGetData(m_agentId);
    if (!kept)
        return nullptr;
    const AvForwardRow& row = AvForwardGetRow(op);
    if (row.queue == AvQueue::Action) {
        QueueAction(row.code, words, count);
        return nullptr;
    }
    if (op == AvFwd::CharOneArg) { // the combo state replaces one still waiting to show
        SetComboState(count ? words[0] : 0);
        return nullptr;
    }
    if (op == AvFwd::CharEffectQuad) { // damage: {source, amount, number kind, flags}
        uint32_t q[5] = {count > 0 ? words[0] : 0, count > 1 ? words[1] : 0, 0,
                         count > 2 ? words[2] : 0, count > 3 ? words[3] : 0};
        if (QueueDamage(q)) {
            QueueEffect(row.code, q, 5);
            PlayReadyEffects();
        }
        return nullptr;
    }
    if (op == AvFwd::CharSetSixth) { // stat change: {source, stat, delta, number kind, flags}
        uint32_t q[6] = {count > 0 ? words[0] : 0, count > 1 ? words[1] : 0,
                         count > 2 ? words[2] : 0, 0,
                         count > 3 ? words[3] : 0, count > 4 ? words[4] : 0};
        float applied = 0;
        if (q[1] < AV_CHAR_STATS && !(q[5] & 0x1))
            applied = CharStatClampAdd(&kept->m_stats[q[1]], AvFloatOf(q[2]));
        q[3] = std::bit_cast<uint32_t>(applied);
        QueueEffect(row.code, q, 6);
        PlayReadyEffects();
        return nullptr;
    }
    if (row.queue == AvQueue::Effect && !AppliedAtOnce(op)) {
        // The kept record follows the server now; the view shows it when the effect plays.
        if (op == AvFwd::CharStatB)
            Apply(m_agentId, kept, nullptr, op, words, count);
        QueueEffect(row.code, words, count);
        PlayReadyEffects();
        return nullptr;
    }
    return Apply(m_agentId, kept, this, op, words, count);
}

} // namespace IAgentView

float CharStatClampStep(float value, float delta) {
    const float next = std::min(value + delta, 1.0f);
    const float floor = value > 0 ? 0.0f : value;
    return std::max(next, floor);
}

float CharStatClampAdd(CCharStat* stat, float delta) {
    const float from = std::min(stat->valueA, stat->valueB);
    stat->valueB = CharStatClampStep(from, delta);
    return stat->valueB - from;
}

void CharStatRescale(CCharStat* stat, uint32_t maximum) {
    const uint32_t old = stat->maximum;
    if (maximum == 0) {
        *stat = CCharStat();
        return;
    }
    if (old == 0) {
        stat->maximum = maximum;
        return;
    }
    const float m = float(old), n = float(maximum);
    auto scale = [&](float* value, float* rate) {
        float growth = n - m;
        const float amount = m * *value;
        if (growth > 0)
            growth = std::min(growth, n - amount);
        *value = (amount + growth) / n;
        *rate = *rate * m / n;
    };
    scale(&stat->valueA, &stat->rateA);
    scale(&stat->valueB, &stat->rateB);
    stat->maximum = maximum;
}

void CharStatAdvance(CCharStat* stat, float seconds) {
    if (stat->rateA != 0)
        stat->valueA = CharStatClampStep(stat->valueA, stat->rateA * seconds);
    if (stat->rateB != 0)
        stat->valueB = CharStatClampStep(stat->valueB, stat->rateB * seconds);
}

void CharStatRead(const CCharStat& stat, uint32_t status, bool fromView, AvCharStat* out) {
    out->fill = std::clamp(std::min(stat.valueA, stat.valueB), 0.0f, 1.0f);
    out->count = stat.maximum;
    out->rate = stat.rateB;
    out->raw = std::max(stat.valueA, 0.0f);
    out->status = status;
    if (status & CHAR_STATUS_DEAD) {
        out->fill = out->rate = 0;
        if (fromView)
            out->raw = 1.0f;
    }
}

void CharWeaponClass(uint32_t mainType, uint32_t offType, bool flagged, uint8_t* weaponClass,
                     uint8_t* soundClass) {
    struct Row {
        uint32_t type;
        uint8_t weaponClass, soundClass;
    };
    // Types 22 and 26 take their sound class from the item's data, which the caller reads.
    static constexpr Row ROWS[] = {{2, 2, 2},  {5, 4, 1},  {6, 6, 0},   {15, 3, 3},
                                   {22, 7, 0}, {26, 8, 0}, {27, 2, 7},  {28, 5, 0},
                                   {42, 5, 0}, {32, 9, 4}, {35, 10, 5}, {36, 11, 6}};
    *weaponClass = *soundClass = 0;
    for (const Row& row : ROWS)
        if (row.type == mainType) {
            *weaponClass = row.weaponClass;
            *soundClass = row.soundClass;
        }
    if (mainType == 6 && flagged)
        *weaponClass = 3;
    if (offType == AV_ITEM_TYPE_SHIELD && mainType != 22 && mainType != 36)
        *weaponClass = 1;
}

CCharData* AvCharGetData(uint32_t agent) {
    // Ids come from the server: one the engine could never hold has no record.
    if (agent >= AGENT_ID_LIMIT) {
        AvLogOnce("AvCharGetData", "agent id past the limit", agent);
        return nullptr;
    }
    auto& kept = Kept();
    if (kept.size() <= agent)
        kept.resize(size_t(agent) + 1);
    if (!kept[agent]) {
        kept[agent] = std::make_unique<CCharData>();
        kept[agent]->m_agent = agent;
    }
    return kept[agent].get();
}

const CCharData* AvCharFindData(uint32_t agent) {
    return agent < Kept().size() ? Kept()[agent].get() : nullptr;
}

void AvCharDataClear(uint32_t agent) {
    if (agent < Kept().size() && Kept()[agent])
        Kept()[agent]->Reset();
}

void AvCharDataClearAll() {
    Kept().clear();
}

void AvCharDataStep(float seconds) {
    for (auto& data : Kept())
        if (data && !(data->m_status & CHAR_STATUS_DEAD))
            for (CCharStat& stat : data->m_stats)
                CharStatAdvance(&stat, seconds);
}
