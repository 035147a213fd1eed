/*
 * Takes calls that name an agent by its id and passes them to that agent's character, gadget or
 * item view as an operation code with a list of 32-bit words. The table row of each operation says
 * whether agent 0 is refused and what happens when no view exists: the kept character data take
 * the call, it is logged, or it is dropped. Queries read the view's visible data, then the kept
 * data, then a fixed default. Several calls also act on the view directly after the forward, so
 * the order inside them matters. The mannequin messages go by table index instead and check it
 * first.
 */
#include "hv/agentview/avforward.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avcharanim.h"
#include "hv/agentview/aveffect.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avmannequin.h"
#include "hv/agentview/avutil.h"
#include "hv/char/cli/charcliapi.h"

using IAgentView::CCharData;
using IAgentView::CCharView;

namespace {

// The answer for an agent that has no view; it is not 0, so callers must not take 0 to mean that
// the view is absent.
constexpr uint32_t ALLEGIANCE_WITHOUT_VIEW = 7;

using Words = std::initializer_list<uint32_t>;

// True when the row demands a real agent and the id is 0. Rows without that demand let agent 0
// through to the lookup.
bool Refused(const AvForwardRow& row, uint32_t agent) {
    if (!row.nonzeroAgent || agent)
        return false;
    AvLogOnce(row.name, "for agent 0", 0);
    return true;
}

// The fallback once the lookup has found no view. The kept data are character data whatever kind
// of view was looked for, so the Data choice suits only rows of character operations.
AvQueued* WithoutView(const AvForwardRow& row, uint32_t agent, Words words) {
    switch (row.without) {
    case AvWithout::Data: {
        // Agent 0 has no kept data, so it is turned away here even if its row does not refuse it.
        IAgentView::CCharData* kept = agent ? AvCharGetData(agent) : nullptr;
        return kept ? kept->Forward(row.op, words.begin(), unsigned(words.size())) : nullptr;
    }
    case AvWithout::Assert:
        AvLogOnce(row.name, "without a view", agent);
        return nullptr;
    default:
        return nullptr;
    }
}

// The find function fixes the kind of view, so one body serves all three kinds. The refusal comes
// before the lookup and the fallback after it. The result is null when the call was refused or
// dropped.
template <class View>
AvQueued* Forward(View* (*find)(uint32_t), AvFwd op, uint32_t agent, Words words) {
    const AvForwardRow& row = AvForwardGetRow(op);
    if (Refused(row, agent))
        return nullptr;
    // The words live in the caller's initializer list, which ends with the call statement, so a
    // view that queues them has to copy them before it returns.
    if (View* view = find(agent))
        return view->Forward(op, words.begin(), unsigned(words.size()));
    return WithoutView(row, agent, words);
}

// The entry for all character operations that follow the table. It differs from the plain forward
// only for actions of agents without a view.
AvQueued* Char(AvFwd op, uint32_t agent, Words words = {}) {
    const AvForwardRow& row = AvForwardGetRow(op);
    // An action of an agent without a view plays on the shared view, so that the effects it
    // causes on others still wait for its moment and play.
    if (row.queue == AvQueue::Action && row.without != AvWithout::Assert && !Refused(row, agent) &&
        !ManagerFindChar(agent)) {
        // This goes ahead of the kept data: an action row marked Data also lands on the shared
        // view, not in the data. The caller gets null although an action was queued, so null does
        // not prove that nothing happened. Rows marked Assert and refused agents skip this and are
        // logged by Forward.
        CharViewsDummy()->QueueAction(row.code, words.begin(), unsigned(words.size()));
        return nullptr;
    }
    return Forward(ManagerFindChar, op, agent, words);
}

// The queued result is dropped, so callers of gadget operations cannot tell whether a view took
// the call.
void Gadget(AvFwd op, uint32_t agent, Words words = {}) {
    Forward(ManagerFindGadget, op, agent, words);
}

AvQueued* Item(AvFwd op, uint32_t agent, Words words = {}) {
    return Forward(ManagerFindItem, op, agent, words);
}

// The view's visible data, else the data kept without a view, else none.
const CCharData* DataOf(uint32_t agent) {
    // The pointer leads into the view or the kept store, so it is for reading at once and not for
    // holding on to.
    if (const CCharView* view = ManagerFindChar(agent))
        return &view->m_dataVisible;
    return AvCharFindData(agent);
}

// The index is used on the stat array without a check, so callers pass one of the stat constants.
// The flag given to CharStatRead tells it whether the numbers come from a view or from kept data.
// An agent known to neither gets 1.0 in the first field and zeros in the rest.
void GetStat(uint32_t agent, uint32_t index, AvCharStat* stat) {
    ASSERT(stat);
    if (const CCharView* view = ManagerFindChar(agent)) {
        const CCharData& d = view->m_dataVisible;
        return CharStatRead(d.m_stats[index], d.m_status, true, stat);
    }
    if (const CCharData* kept = AvCharFindData(agent))
        return CharStatRead(kept->m_stats[index], kept->m_status, false, stat);
    *stat = {1.0f, 0, 0, 0, 0};
}

} // namespace

uint32_t AvCharGetNameColor(uint32_t agent, uint32_t flag) {
    // A query: nothing to forward or keep, only the view's answer (the compass and the map
    // ask it of every agent they show, every frame).
    (void)flag;
    if (CCharView* view = ManagerFindChar(agent))
        return view->NameColor(false);
    // The row is looked up just for its name in the log; the operation itself is not forwarded.
    AvLogOnce(AvForwardGetRow(AvFwd::CharGetNameColor).name, "without a view", agent);
    return 0;
}

void AvCharGetEnergy(uint32_t agent, AvCharStat* stat) {
    GetStat(agent, AV_CHAR_STAT_ENERGY, stat);
}

void AvCharGetHealth(uint32_t agent, AvCharStat* stat) {
    GetStat(agent, AV_CHAR_STAT_HEALTH, stat);
}

// 0 stands for no view as well as for a character without a player id, and AvCharIsPlayer rests on
// that.
uint32_t AvCharGetPlayerId(uint32_t agent) {
    const CCharView* view = ManagerFindChar(agent);
    return view ? view->m_playerId : 0;
}

uint32_t AvCharGetAllegiance(uint32_t agent) {
    const CCharView* view = ManagerFindChar(agent);
    return view ? view->m_allegiance : ALLEGIANCE_WITHOUT_VIEW;
}

uint32_t AvCharGetStatus(uint32_t agent) {
    const CCharData* data = DataOf(agent);
    return data ? data->m_status : 0;
}

// A view counts as data at once. Kept data count only when their level is known, so an entry that
// exists but has not been given a level still answers 0.
uint32_t AvCharHasData(uint32_t agent) {
    if (ManagerFindChar(agent))
        return 1;
    const CCharData* kept = AvCharFindData(agent);
    return kept && kept->m_level != AV_CHAR_LEVEL_UNKNOWN ? 1 : 0;
}

uint32_t AvCharGetLevel(uint32_t agent) {
    const CCharData* data = DataOf(agent);
    return data ? data->m_level : AV_CHAR_LEVEL_UNKNOWN;
}

// Both results are written in every case, as 0 when nothing is known, so both pointers must be
// valid.
void AvGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
    const CCharData* data = DataOf(agent);
    *primary = data ? data->m_primary : 0;
    *secondary = data ? data->m_secondary : 0;
}

uint32_t AvCharGetDisplayWord(uint32_t agent) {
    const CCharData* data = DataOf(agent);
    return data ? data->m_displayWord : 0;
}

void AvCharGetValuePair(uint32_t agent, uint32_t* a, uint32_t* b) {
    const CCharData* data = DataOf(agent);
    *a = data ? data->m_values[0] : 0;
    *b = data ? data->m_values[1] : 0;
}

// The forward's own result is not used; the value is read from the view afterwards. The byte is
// bits 8 to 15 of the record word, so 0x12345678 would give 0x56. A view without a class record
// gives 0, the same as no view.
uint32_t AvCharGetRecordByte(uint32_t agent) {
    Char(AvFwd::CharGetRecordByte, agent);
    const CCharView* view = ManagerFindChar(agent);
    const CharCliAppearance* record = view ? view->ClassRecord() : nullptr;
    return record ? (record->words[CHAR_RECORD_BYTE5_WORD] >> 8) & 0xFF : 0;
}

// Returns the masked bit itself rather than 1, so callers should test it against zero.
uint32_t AvCharGetBaseFlag(uint32_t agent) {
    Char(AvFwd::CharGetBaseFlag, agent);
    const CCharView* view = ManagerFindChar(agent);
    return view ? view->RecordFlags() & CHAR_RECORD_BASE_FLAG : 0;
}

uint32_t AvCharIsPlayer(uint32_t agent) {
    return AvCharGetPlayerId(agent) ? 1 : 0;
}

void AvCharGetModelPair(uint32_t agent, HandleRec** model, HandleRec** second) {
    *model = *second = nullptr;
    Char(AvFwd::CharGetModelPair, agent);
}

uint32_t AvCharGetStatusDot(uint32_t agent) {
    Char(AvFwd::CharGetStatusDot, agent);
    const CCharView* view = ManagerFindChar(agent);
    return view ? view->m_comboState : 0;
}

// Not a forward of the server's: the scripted input reads what the view plays.
uint32_t AvCharGetSequence(uint32_t agent) {
    const CCharView* view = ManagerFindChar(agent);
    return view ? view->m_sequenceId : CHAR_ANIM_NO_ID;
}

// The events below differ in their operation and words. The receiver knows the words by position
// alone, so their order and number are part of the contract with whoever handles the operation.
// The result is null when nothing was queued or when the action went to the shared view.
AvQueued* AvCharEvent0(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent0, agent, {value});
}
AvQueued* AvCharEvent1(uint32_t agent) {
    return Char(AvFwd::CharEvent1, agent);
}
AvQueued* AvCharEvent2(uint32_t agent) {
    return Char(AvFwd::CharEvent2, agent);
}
AvQueued* AvCharEvent3(uint32_t agent) {
    return Char(AvFwd::CharEvent3, agent);
}

// The attack it queues takes the dual mark of event 19 and clears it.
AvQueued* AvCharEvent4(uint32_t agent, uint32_t source, uint32_t value) {
    return Char(AvFwd::CharEvent4, agent, {source, value});
}

AvQueued* AvCharEvent6(uint32_t agent, uint32_t value, uint32_t flag) {
    return Char(AvFwd::CharEvent6, agent, {value, flag});
}
AvQueued* AvCharEvent9(uint32_t agent) {
    return Char(AvFwd::CharEvent9, agent);
}
AvQueued* AvCharEvent11(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent11, agent, {value});
}
AvQueued* AvCharEvent12(uint32_t agent) {
    return Char(AvFwd::CharEvent12, agent);
}
AvQueued* AvCharEvent13(uint32_t agent) {
    return Char(AvFwd::CharEvent13, agent);
}

AvQueued* AvCharEvent19(uint32_t agent) {
    // The mark is one shared value and not kept per agent. It is set only when the agent has a
    // view, as otherwise it would stay behind for the next attack of some other agent.
    if (ManagerFindChar(agent))
        AvNextActionMark() = 1;
    return Char(AvFwd::CharEvent19, agent);
}

AvQueued* AvCharEvent20(uint32_t agent, uint32_t source, uint32_t value) {
    return Char(AvFwd::CharEvent20, agent, {source, value});
}
// The three variants send the same two words and are told apart by the operation alone.
AvQueued* AvCharEvent22a(uint32_t agent, uint32_t value, uint32_t word) {
    return Char(AvFwd::CharEvent22a, agent, {value, word});
}
AvQueued* AvCharEvent22b(uint32_t agent, uint32_t value, uint32_t word) {
    return Char(AvFwd::CharEvent22b, agent, {value, word});
}
AvQueued* AvCharEvent22c(uint32_t agent, uint32_t value, uint32_t word) {
    return Char(AvFwd::CharEvent22c, agent, {value, word});
}
AvQueued* AvCharEvent22Plain(uint32_t agent, uint32_t value, uint32_t word24, uint32_t word23) {
    // Word 24 goes before word 23; the receiver reads them in that order.
    return Char(AvFwd::CharEvent22Plain, agent, {value, word24, word23});
}
AvQueued* AvCharEvent29(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent29, agent, {value});
}
AvQueued* AvCharEvent30(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent30, agent, {value});
}
AvQueued* AvCharEvent31(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent31, agent, {value});
}
AvQueued* AvCharEvent32a(uint32_t agent, uint32_t a, float value) {
    // Floats go through AvWordOf because the list holds 32-bit words; a bare float between the
    // braces would not compile.
    return Char(AvFwd::CharEvent32a, agent, {a, AvWordOf(value)});
}
AvQueued* AvCharEvent32b(uint32_t agent, uint32_t a, float value) {
    return Char(AvFwd::CharEvent32b, agent, {a, AvWordOf(value)});
}
AvQueued* AvCharEvent35(uint32_t agent, float value) {
    return Char(AvFwd::CharEvent35, agent, {AvWordOf(value)});
}
AvQueued* AvCharEvent36(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent36, agent, {value});
}
AvQueued* AvCharEvent37(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent37, agent, {value});
}
AvQueued* AvCharEvent38(uint32_t agent, uint32_t source, uint32_t value) {
    return Char(AvFwd::CharEvent38, agent, {source, value});
}
AvQueued* AvCharEvent39(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent39, agent, {value});
}
AvQueued* AvCharEvent41(uint32_t agent, uint32_t which, uint32_t value) {
    return Char(AvFwd::CharEvent41, agent, {which, value});
}

// Hands back the view instead of the queued action. The lookup comes after the forward, so the
// answer is the state the event left, and null when there is no view.
CCharView* AvCharEvent45(uint32_t agent) {
    Char(AvFwd::CharEvent45, agent);
    return ManagerFindChar(agent);
}

AvQueued* AvCharEvent46(uint32_t agent) {
    return Char(AvFwd::CharEvent46, agent);
}
AvQueued* AvCharEvent47(uint32_t agent) {
    return Char(AvFwd::CharEvent47, agent);
}
AvQueued* AvCharEvent49(uint32_t agent) {
    return Char(AvFwd::CharEvent49, agent);
}
AvQueued* AvCharEvent50(uint32_t agent, uint32_t source, uint32_t value) {
    return Char(AvFwd::CharEvent50, agent, {source, value});
}
AvQueued* AvCharEvent54(uint32_t agent, uint32_t which, uint32_t value) {
    return Char(AvFwd::CharEvent54, agent, {which, value});
}
AvQueued* AvCharEvent58(uint32_t agent) {
    return Char(AvFwd::CharEvent58, agent);
}
AvQueued* AvCharEvent59(uint32_t agent) {
    return Char(AvFwd::CharEvent59, agent);
}
AvQueued* AvCharEvent60(uint32_t agent, uint32_t source, uint32_t value) {
    return Char(AvFwd::CharEvent60, agent, {source, value});
}
AvQueued* AvCharEvent65(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent65, agent, {value});
}
AvQueued* AvCharEvent66(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharEvent66, agent, {value});
}

AvQueued* AvCharSetProperty(uint32_t agent, uint32_t slot, uint32_t value) {
    return Char(AvFwd::CharSetProperty, agent, {slot, value});
}
AvQueued* AvCharSetPropertyWord(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharSetPropertyWord, agent, {value});
}

// Goes straight to the view, past the table, so without a view nothing is logged, kept or put on
// the shared view. A flag of 0 stops after the refresh; any other value adds two property words, 0
// and then 1, in that order.
void AvCharRefreshSlots(uint32_t agent, uint32_t flag) {
    CCharView* view = ManagerFindChar(agent);
    if (!view)
        return;
    view->Forward(AvFwd::CharRefreshSlots, &flag, 1);
    if (!flag)
        return;
    for (uint32_t value : {0u, 1u})
        view->Forward(AvFwd::CharSetPropertyWord, &value, 1);
}

AvQueued* AvCharAnimate(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset) {
    return Char(AvFwd::CharAnimate, agent, {animation, loop, offset});
}
void AvCharAnimateStop(uint32_t agent) {
    Char(AvFwd::CharAnimateStop, agent);
}
AvQueued* AvCharScriptA(uint32_t agent, uint32_t value, uint32_t flag) {
    return Char(AvFwd::CharScriptA, agent, {value, flag});
}
AvQueued* AvCharScriptB(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharScriptB, agent, {value});
}
AvQueued* AvCharScriptC(uint32_t agent, uint32_t value, float f) {
    return Char(AvFwd::CharScriptC, agent, {value, AvWordOf(f)});
}
AvQueued* AvCharScriptD(uint32_t agent, float f, uint32_t value) {
    return Char(AvFwd::CharScriptD, agent, {AvWordOf(f), value});
}
// The sound is a handle and not one of the words, so the forward carries no arguments and the view
// gets the sound directly to start the lip sync. Agent 0 is not looked up.
void AvCharScriptSound(uint32_t agent, HandleRec* sound) {
    Char(AvFwd::CharScriptSound, agent);
    if (CCharView* view = agent ? ManagerFindChar(agent) : nullptr)
        view->StartLipSync(sound);
}
// The counterpart of AvCharScriptSound: the forward first, then the lip sync stops.
void AvCharScriptEnd(uint32_t agent) {
    Char(AvFwd::CharScriptEnd, agent);
    if (CCharView* view = agent ? ManagerFindChar(agent) : nullptr)
        view->StopLipSync();
}
void AvCharSpeak(uint32_t agent, HandleRec*, uint32_t value) {
    Char(AvFwd::CharSpeak, agent, {value});
}
void AvCharSetScale(uint32_t agent, float scale) {
    Char(AvFwd::CharSetScale, agent, {AvWordOf(scale)});
}
void AvCharRefreshComposite(uint32_t agent) {
    Char(AvFwd::CharRefreshComposite, agent);
}
void AvCharSetModifier(uint32_t agent, uint32_t base, uint32_t modifier) {
    Char(AvFwd::CharSetModifier, agent, {base, modifier});
}
// The float is the second word here and in AvCharEffectQuad, while other calls put it first or
// last, so compare the order with the receiver before changing a signature.
AvQueued* AvCharAttachEffect(uint32_t agent, uint32_t effect, float f, uint32_t a, uint32_t b) {
    return Char(AvFwd::CharAttachEffect, agent, {effect, AvWordOf(f), a, b});
}
AvQueued* AvCharEffectPair(uint32_t agent, uint32_t a, uint32_t b) {
    return Char(AvFwd::CharEffectPair, agent, {a, b});
}
void AvCharEffectWord(uint32_t agent, uint32_t value) {
    Char(AvFwd::CharEffectWord, agent, {value});
}
AvQueued* AvCharEffectQuad(uint32_t agent, uint32_t a, float f, uint32_t b, uint32_t c) {
    return Char(AvFwd::CharEffectQuad, agent, {a, AvWordOf(f), b, c});
}
AvQueued* AvCharEffectTriple(uint32_t agent, uint32_t a, float f, float g) {
    return Char(AvFwd::CharEffectTriple, agent, {a, AvWordOf(f), AvWordOf(g)});
}
void AvCharEffectDouble(uint32_t agent, uint32_t a, uint32_t b) {
    Char(AvFwd::CharEffectDouble, agent, {a, b});
}
AvQueued* AvCharSetStat(uint32_t agent, uint32_t stat, float f) {
    return Char(AvFwd::CharSetStat, agent, {stat, AvWordOf(f)});
}
AvQueued* AvCharStatValue(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharStatValue, agent, {value});
}
AvQueued* AvCharStatPair(uint32_t agent, uint32_t a, uint32_t b) {
    return Char(AvFwd::CharStatPair, agent, {a, b});
}

// Without a view the kept data take the value with a third argument of 1.
AvQueued* AvCharStatA(uint32_t agent, uint32_t value) {
    // The receiver can tell the two cases by the number of words, one from here for a view and two
    // for kept data.
    return ManagerFindChar(agent) ? Char(AvFwd::CharStatA, agent, {value})
                                  : Char(AvFwd::CharStatA, agent, {value, 1});
}
// Follows the same rule as AvCharStatA: a second word of 1 is added when there is no view.
AvQueued* AvCharStatB(uint32_t agent, uint32_t value) {
    return ManagerFindChar(agent) ? Char(AvFwd::CharStatB, agent, {value})
                                  : Char(AvFwd::CharStatB, agent, {value, 1});
}

AvQueued* AvCharEffectF(uint32_t agent, float f) {
    return Char(AvFwd::CharEffectF, agent, {AvWordOf(f)});
}
// The float sits third among five words.
AvQueued* AvCharSetSixth(uint32_t agent, uint32_t a, uint32_t b, float f, uint32_t c, uint32_t d) {
    return Char(AvFwd::CharSetSixth, agent, {a, b, AvWordOf(f), c, d});
}
AvQueued* AvCharNotifyValue(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharNotifyValue, agent, {value});
}
AvQueued* AvCharOneArg(uint32_t agent, uint32_t value) {
    return Char(AvFwd::CharOneArg, agent, {value});
}

// The character views' list operation and player removal have nothing to act on yet.
void AvCharListEvent(const void*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvCharOnPlayerRemoved(uint32_t) {}

void AvCharSetCallback(void (*function)()) {
    CharViewsRunDeferred(function);
}

// Does nothing on a map of kind 0, and AvCharPartyRefreshAll keeps to the same rule.
void AvCharPartyRefresh(uint32_t agent) {
    if (AvGetMapKind() != 0)
        Char(AvFwd::CharPartyRefresh, agent);
}

void AvCharPartyRefreshAll() {
    if (AvGetMapKind() == 0)
        return;
    // The ids are gathered first and each view is looked up again, so a view that vanishes during
    // an earlier refresh is skipped instead of being reached through a stale pointer.
    TArray<uint32_t> ids;
    ManagerFindAgents(AV_KIND_CHAR, &ids);
    for (uint32_t id : ids)
        if (CCharView* view = ManagerFindChar(id))
            view->Forward(AvFwd::CharPartyRefresh, nullptr, 0);
}

// Concerns the data kept without a view; an existing view is not touched from here.
void AvResetCharData(uint32_t agent) {
    AvCharDataClear(agent);
}

// The gadget setters send one word each, and the table row decides what happens when the gadget
// has no view.
void AvGadgetSetA(uint32_t agent, uint32_t value) {
    Gadget(AvFwd::GadgetSetA, agent, {value});
}
void AvGadgetSetB(uint32_t agent, uint32_t value) {
    Gadget(AvFwd::GadgetSetB, agent, {value});
}
void AvGadgetSetC(uint32_t agent, uint32_t value) {
    Gadget(AvFwd::GadgetSetC, agent, {value});
}
void AvGadgetSetD(uint32_t agent, uint32_t value) {
    Gadget(AvFwd::GadgetSetD, agent, {value});
}
void AvGadgetSetParty(uint32_t agent, uint32_t party) {
    Gadget(AvFwd::GadgetSetParty, agent, {party});
}

// The flags come from the view after the forward; 0 may mean no flags or no view.
uint32_t AvGadgetGetData(uint32_t agent) {
    Gadget(AvFwd::GadgetGetData, agent);
    const IAgentView::CGadgetView* view = ManagerFindGadget(agent);
    return view ? view->GadgetFlags() : 0;
}

void AvGadgetAttachEffect(uint32_t agent, uint32_t effect, float f, uint32_t a, uint32_t b) {
    Gadget(AvFwd::GadgetAttachEffect, agent, {effect, AvWordOf(f), a, b});
}
// The projectile's hit: key and value.
void AvGadgetEffectPair(uint32_t agent, uint32_t a, uint32_t b) {
    Gadget(AvFwd::GadgetEffectPair, agent, {a, b});
    // The hit is queued after the forward and whether or not the gadget has a view.
    AvGadgetQueueHit(agent, a, b);
}
void AvGadgetLaunch(uint32_t agent) {
    // The operation reaches the view before Launch runs on it.
    Gadget(AvFwd::GadgetLaunch, agent);
    if (IAgentView::CGadgetView* view = ManagerFindGadget(agent))
        view->Launch();
}

// The item's source: a character carries it until it dies, a gadget holds it until its
// activation; either way the item's view stays hidden until then.
void AvItemAttach(uint32_t item, uint32_t holder) {
    // Without a view for the holder nothing happens at all: the item is not told and its source is
    // not announced.
    CAgentView* view = ManagerFindAgent(holder);
    if (!view)
        return;
    // The same operation goes both ways: the item gets the holder's id and the holder gets the
    // item's. The casts are sound only because the kind was checked first. A holder of any other
    // kind is not told, yet the source is still announced.
    Item(AvFwd::ItemAttach, item, {holder});
    if (view->m_kind == AV_KIND_CHAR)
        static_cast<CCharView*>(view)->Forward(AvFwd::ItemAttach, &item, 1);
    else if (view->m_kind == AV_KIND_GADGET)
        static_cast<IAgentView::CGadgetView*>(view)->Forward(AvFwd::ItemAttach, &item, 1);
    ItemAnnounceSource(item, holder);
}

// The owner is set after the forward, and only on an existing view. AvItemViewSetAssignee does the
// same under its own operation.
void AvItemSetA(uint32_t item, uint32_t value) {
    Item(AvFwd::ItemSetA, item, {value});
    if (IAgentView::CItemView* view = ManagerFindItem(item))
        view->SetOwner(value);
}

uint32_t AvItemGetA(uint32_t item) {
    Item(AvFwd::ItemGetA, item);
    const IAgentView::CItemView* view = ManagerFindItem(item);
    return view ? view->m_item : 0;
}

// The model is rebuilt after the forward, so it is built from whatever the operation left in the
// view. AvItemViewRefresh works the same way.
void AvItemClearA(uint32_t item) {
    Item(AvFwd::ItemClearA, item);
    if (IAgentView::CItemView* view = ManagerFindItem(item))
        view->RebuildModel();
}

// Removed at once unless a picker's moment is awaited.
void AvItemClearB(uint32_t item) {
    Item(AvFwd::ItemClearB, item);
    // Looked up after the forward, so the flag is read as the operation left it. The pointer must
    // not be used once the view is removed.
    IAgentView::CItemView* view = ManagerFindItem(item);
    if (view && !(view->m_flags & ITEM_FLAG_PICKING))
        ManagerRemoveAgent(view);
}

// Picked up: a character picker takes it at its moment, any other holder at once.
void AvItemDrop(uint32_t item, uint32_t holder) {
    // An item without a view ends here, before any forward or log.
    if (!ManagerFindItem(item))
        return;
    // Only a holder with a character view queues a pickup. Any other id, a gadget's or 0 among
    // them, clears the item through AvItemClearB.
    if (ManagerFindChar(holder)) {
        Item(AvFwd::ItemDrop, item, {holder});
        ItemQueuePickupOf(item, holder);
    } else {
        AvItemClearB(item);
    }
}

void AvItemViewSetAssignee(uint32_t item, uint32_t assignee) {
    Item(AvFwd::ItemSetAssignee, item, {assignee});
    if (IAgentView::CItemView* view = ManagerFindItem(item))
        view->SetOwner(assignee);
}
void AvItemViewRefresh(uint32_t item) {
    Item(AvFwd::ItemRefresh, item);
    if (IAgentView::CItemView* view = ManagerFindItem(item))
        view->RebuildModel();
}

// Shares the path of AvItemClearB, so an item that is being picked up stays here too.
void AvItemViewRelease(uint32_t item) {
    AvItemClearB(item);
}

// Names no agent and uses no table row; the track goes straight to the music player.
void AvMusicMissionEvent(uint32_t track) {
    MusicPlayTrack(track);
}

// The floating-point properties the character client hands on: a health change with its
// source, the skill behind it (the pending value) and its kind; a stat change; a cast time;
// an energy change.
void AvCharOnPropF16(uint32_t agent, uint32_t source, float value, uint32_t pending,
                     uint32_t index) {
    // Source, value, pending value and index keep their order and become the four words of the
    // effect operation.
    AvCharEffectQuad(agent, source, value, pending, index);
}
void AvCharOnPropF52(uint32_t agent, uint32_t source, uint32_t flag, float value, uint32_t pending,
                     uint32_t index) {
    // The flag goes before the value, which makes the float the third word, as AvCharSetSixth
    // expects.
    AvCharSetSixth(agent, source, flag, value, pending, index);
}
void AvCharOnPropF61(uint32_t agent, float value) {
    AvCharEffectF(agent, value);
}
void AvCharOnPropF62(uint32_t agent, uint32_t zero, float value) {
    // The parameter called zero is used as the stat index.
    AvCharSetStat(agent, zero, value);
}
void AvCharRefreshAppearance(uint32_t agent) {
    Char(AvFwd::CharRefreshAppearance, agent);
}
void AvCharSetClassBytes(uint32_t agent, uint32_t first, uint32_t second) {
    Char(AvFwd::CharSetClassBytes, agent, {first, second});
}
void AvCharSetEffect(uint32_t agent, uint32_t effect, uint32_t on) {
    Char(AvFwd::CharSetEffect, agent, {effect, on});
}
// Sends the fraction and the rate of one stat together. The two setters below send one of them
// each, and the maximum goes as a plain integer, not as float bits.
void AvCharSetPool(uint32_t agent, uint32_t stat, float fraction, float rate) {
    Char(AvFwd::CharSetPool, agent, {stat, AvWordOf(fraction), AvWordOf(rate)});
}
void AvCharSetPoolFraction(uint32_t agent, uint32_t stat, float fraction) {
    Char(AvFwd::CharSetPoolFraction, agent, {stat, AvWordOf(fraction)});
}
void AvCharSetPoolRate(uint32_t agent, uint32_t stat, float rate) {
    Char(AvFwd::CharSetPoolRate, agent, {stat, AvWordOf(rate)});
}
void AvCharSetPoolMax(uint32_t agent, uint32_t stat, uint32_t maximum) {
    Char(AvFwd::CharSetPoolMax, agent, {stat, maximum});
}
void AvCharSetStatus(uint32_t agent, uint32_t flags) {
    Char(AvFwd::CharSetStatus, agent, {flags});
}
void AvCharSetStatusAlt(uint32_t agent, uint32_t flags) {
    Char(AvFwd::CharSetStatusAlt, agent, {flags});
}
void AvCharSetEquipment(uint32_t agent, uint32_t prop, uint32_t item) {
    Char(AvFwd::CharSetEquipment, agent, {prop, item});
}
void AvCharClearEquipment(uint32_t agent, uint32_t prop) {
    Char(AvFwd::CharClearEquipment, agent, {prop});
}
void AvCharSetMonsterClass(uint32_t agent, uint32_t classId) {
    Char(AvFwd::CharSetMonsterClass, agent, {classId});
}
void AvCharClearMonsterClass(uint32_t agent) {
    Char(AvFwd::CharClearMonsterClass, agent);
}
void AvSetAllegiance(uint32_t agent, uint32_t allegiance) {
    // The field is written before the manager is told that its search inputs changed, and the
    // forward follows. Without a view neither happens, and AvCharGetAllegiance goes on answering
    // 7.
    if (CCharView* view = ManagerFindChar(agent)) {
        view->m_allegiance = allegiance;
        ManagerNoteFindInputs();
    }
    Char(AvFwd::CharSetAllegiance, agent, {allegiance});
}
void AvCharPlayFile(uint32_t agent, const char16_t*, uint32_t flags) {
    Char(AvFwd::CharPlayFile, agent, {flags});
}
void AvCharOnEffect163(uint32_t agent, const float position[2], uint32_t plane, float value,
                       uint32_t a, uint32_t b) {
    // Six words: x, y, plane, value, then a and b. The gadget version sends the same layout, so
    // one change of order needs the other.
    Char(AvFwd::CharOnEffect163, agent,
         {AvWordOf(position[0]), AvWordOf(position[1]), plane, AvWordOf(value), a, b});
}
void AvGadgetOnEffect163(uint32_t agent, const float position[2], uint32_t plane, float value,
                         uint32_t a, uint32_t b) {
    Gadget(AvFwd::GadgetOnEffect163, agent,
           {AvWordOf(position[0]), AvWordOf(position[1]), plane, AvWordOf(value), a, b});
}
void AvCharOnAnimate166(uint32_t agent, uint32_t a, uint32_t b) {
    Char(AvFwd::CharOnAnimate166, agent, {a, b});
}
void AvGadgetOnAnimate166(uint32_t agent, uint32_t a, uint32_t b) {
    Gadget(AvFwd::GadgetOnAnimate166, agent, {a, b});
}
void AvCharOnMsg53(uint32_t agent, float a, float b) {
    Char(AvFwd::CharOnMsg53, agent, {AvWordOf(a), AvWordOf(b)});
}
void AvCharOnMsg71(uint32_t agent, uint32_t value) {
    Char(AvFwd::CharOnMsg71, agent, {value});
}
void AvCharOnMsg91(uint32_t agent, uint32_t value) {
    Char(AvFwd::CharOnMsg91, agent, {value});
}

// The mannequin messages: the index and the count come from the server.
static bool MannequinIndexOk(uint32_t index, const char* operation) {
    // The index is unsigned, so this one comparison covers the whole range. The operation's name
    // goes to the log and is given by each caller.
    if (index < MANNEQUINS)
        return true;
    AvLogOnce(operation, "mannequin index past the table", index);
    return false;
}

void AvOnMsg134(uint32_t mannequin, uint32_t appearance, uint32_t count, const uint32_t files[5],
                const uint32_t dyes[5], const uint32_t modes[5]) {
    if (!MannequinIndexOk(mannequin, "AvOnMsg134"))
        return;
    // The count is cut to the length of the three arrays: 9 becomes 5 and 3 stays 3. Without this,
    // a larger count would read past their end.
    MannequinDress(mannequin, appearance, count < 5 ? count : 5, files, dyes, modes);
}
void AvOnMsg135(uint32_t mannequin) {
    if (MannequinIndexOk(mannequin, "AvOnMsg135"))
        MannequinClear(mannequin);
}
// The two words are the facing's x and y.
void AvOnMsg136(uint32_t mannequin, const float position[2], uint32_t plane, uint32_t a,
                uint32_t b) {
    // Checked before the altitude query, so a bad index costs no map work.
    if (!MannequinIndexOk(mannequin, "AvOnMsg136"))
        return;
    // Starts at 0, which is the height used if the query writes none.
    float z = 0;
    MapQueryAltitude({position[0], position[1], plane, 0}, 1.0f, &z, nullptr);
    const float point[3] = {position[0], position[1], z};
    // The words carry float bits, so they are reinterpreted and not converted: 0x3F800000 becomes
    // 1.0, where a conversion would give about 1.07 billion.
    const float facing[2] = {std::bit_cast<float>(a), std::bit_cast<float>(b)};
    MannequinPlace(mannequin, point, facing);
}
void AvOnMsg160(const float[2], uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
