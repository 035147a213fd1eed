// Buffs per agent: those it maintains on others (sources) and those it carries (targets),
// each list sorted by the server's buff id. Unexpected messages are logged, never fatal.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"

namespace {

// Turns the server's buff messages into per-agent records in CharCliCtx().buffStates and
// broadcasts the changes that took effect. States are looked up here by agent, null when there is
// none; an add creates the state on demand, while removal, extension and enumeration only look for
// it. A list changes before its event goes out, so a handler sees the new list. Record pointers
// and references reach into vectors, and a later insertion or erasure may leave them dangling.
CharCliBuffState* FindBuffState(uint32_t agent) {
    return CharCliFindSorted(CharCliCtx().buffStates, &CharCliBuffState::agent, agent);
}

// Inserts at the lower bound to keep the order FindBuffState relies on. The new element gets its
// agent id right after the insertion, before any other lookup can meet it unsorted.
CharCliBuffState& MakeBuffState(uint32_t agent) {
    if (CharCliBuffState* state = FindBuffState(agent))
        return *state;
    std::vector<CharCliBuffState>& states = CharCliCtx().buffStates;
    auto pos = states.insert(CharCliLowerBound(states, &CharCliBuffState::agent, agent),
                             CharCliBuffState());
    pos->agent = agent;
    return *pos;
}

// The first record whose id is not below buff, or end(). Callers must compare the id as well: with
// 10 and 30 listed, 20 yields the place of 30.
template <class T> auto BuffPos(std::vector<T>& list, uint32_t buff) {
    return CharCliLowerBound(list, &T::buff, buff);
}

bool AddTarget(uint32_t agent, const CharCliBuffTarget& record) {
    std::vector<CharCliBuffTarget>& targets = MakeBuffState(agent).targets;
    auto pos = BuffPos(targets, record.buff);
    if (pos != targets.end() && pos->buff == record.buff) {
        LogMsgA(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already",
                int(agent), int(record.skill), int(record.buff));
        return false;
    }
    // Inserted where the search stopped, so 20 goes between 10 and 30. The event below points
    // straight at the stored record.
    pos = targets.insert(pos, record);
    const CharCliBuffEvent event = {agent, &*pos};
    CharCliBroadcast(UI_MSG_CHAR_BUFF_TARGET_ADD, &event);
    return true;
}

// The target record a server message names; null, with the message's own log line, when the
// agent has no state or no such buff.
CharCliBuffTarget* ServerTarget(uint32_t agent, uint32_t buff, const char* operation,
                                const char* absent) {
    CharCliBuffState* state = FindBuffState(agent);
    if (!state) {
        LogMsgA(2, "%s (agent %d, buffId %d): No BuffState exists for agent", operation, int(agent),
                int(buff));
        return nullptr;
    }
    CharCliBuffTarget* record = CharCliFindSorted(state->targets, &CharCliBuffTarget::buff, buff);
    if (!record)
        LogMsgA(2, "%s (agent %d, buffId %d): %s", operation, int(agent), int(buff), absent);
    return record;
}

// The iterator is an index that starts at 0 and moves on only when a record is returned. Removing
// an earlier record during a walk shifts the rest down, and one is skipped.
template <class T>
const T* Enum(std::vector<T> CharCliBuffState::*list, uint32_t agent, uint32_t* iterator) {
    ASSERT(iterator);
    CharCliBuffState* state = FindBuffState(agent);
    if (!state || *iterator >= (state->*list).size())
        return nullptr;
    return &(state->*list)[(*iterator)++];
}

} // namespace

void CharCliBuffSourceAdd(uint32_t target, uint32_t source, uint32_t skill, uint32_t value,
                          uint32_t buff) {
    // Filed under the agent that maintains the buff; the target is only a field of the record.
    std::vector<CharCliBuffSource>& sources = MakeBuffState(source).sources;
    auto pos = BuffPos(sources, buff);
    if (pos != sources.end() && pos->buff == buff) {
        LogMsgA(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already",
                int(source), int(skill));
        return;
    }
    pos = sources.insert(pos, CharCliBuffSource{skill, value, buff, target});
    const CharCliBuffEvent event = {source, &*pos};
    CharCliBroadcast(UI_MSG_CHAR_BUFF_SOURCE_ADD, &event);
}

void CharCliBuffSourceRemove(uint32_t agent, uint32_t buff) {
    CharCliBuffState* state = FindBuffState(agent);
    if (!state) {
        LogMsgA(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent",
                int(agent), int(buff));
        return;
    }
    auto pos = BuffPos(state->sources, buff);
    if (pos == state->sources.end() || pos->buff != buff) {
        LogMsgA(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", int(agent),
                int(buff));
        return;
    }
    state->sources.erase(pos);
    // Carries plain ids, since the record is already gone.
    const uint32_t event[2] = {agent, buff};
    CharCliBroadcast(UI_MSG_CHAR_BUFF_SOURCE_REMOVE, event);
}

void CharCliBuffTargetAdd(uint32_t agent, uint32_t source, uint32_t skill, uint32_t value,
                          uint32_t buff) {
    AddTarget(agent, CharCliBuffTarget{skill, value, buff, source, 0.0f, 0});
}

void CharCliBuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buff,
                               float duration) {
    // Source 0 marks the buff as timed, which is what CharCliBuffTargetExtendTimed checks.
    AddTarget(agent, CharCliBuffTarget{skill, value, buff, 0, duration, TimeGetMs()});
}

void CharCliBuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buff, float duration) {
    CharCliBuffTarget* record =
        ServerTarget(agent, buff, "BuffTargetExtendTimed", "BuffId not found for agent");
    if (!record)
        return;
    // Only timed buffs are extended; one with a source comes from the server by mistake.
    if (record->sourceAgent) {
        LogMsgA(2, "BuffTargetExtendTimed (agent %d, buffId %d): buff has a source agent",
                int(agent), int(buff));
        return;
    }
    // The new duration replaces the old one and counts from now: 10.0 started at 5000 ms and
    // extended with 20.0 at 7500 ms reads 20.0 from 7500.
    record->duration = duration;
    record->startTime = TimeGetMs();
    struct {
        uint32_t buff;
        uint32_t value;
        float duration;
    } event = {buff, value, duration};
    CharCliBroadcast(UI_MSG_CHAR_BUFF_TARGET_EXTEND, &event);
}

void CharCliBuffTargetRemove(uint32_t agent, uint32_t buff) {
    if (!ServerTarget(agent, buff, "BuffTargetRemove", "BuffId is not on agent"))
        return;
    // Both lookups succeed here, because ServerTarget has just found the same state and buff.
    std::vector<CharCliBuffTarget>& targets = FindBuffState(agent)->targets;
    targets.erase(BuffPos(targets, buff));
    // The pointer value is the buff id itself and must not be dereferenced.
    CharCliBroadcast(UI_MSG_CHAR_BUFF_TARGET_REMOVE,
                     reinterpret_cast<const void*>(uintptr_t(buff)));
}

void CharCliBuffStateRemove(uint32_t agent) {
    std::vector<CharCliBuffState>& states = CharCliCtx().buffStates;
    // An agent without a state is passed over with no log line, and no event is sent in either
    // case. The found pointer lies in the vector, so subtracting data() gives the index to erase.
    if (CharCliBuffState* state = FindBuffState(agent))
        states.erase(states.begin() + (state - states.data()));
}

const CharCliBuffSource* CharCliBuffSourceEnum(uint32_t agent, uint32_t* iterator) {
    return Enum(&CharCliBuffState::sources, agent, iterator);
}

const CharCliBuffTarget* CharCliBuffTargetEnum(uint32_t agent, uint32_t* iterator) {
    return Enum(&CharCliBuffState::targets, agent, iterator);
}
