// Attributes and professions per agent. The player's own raises and refunds are predicted at
// once as pending modifiers, each with the sequence number its request carries; the server's
// answer for that number takes the modifier back. Server messages for an agent without an
// attribute state, or with an attribute id past the table, are logged and dropped.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/char/chardata.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliworld.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"

namespace {

// Bit tested in an attribute's kind; attributes carrying it belong to a character's primary
// profession alone, so a secondary profession neither shows them nor lets them be raised.
constexpr uint32_t ATTRIB_KIND_PRIMARY = 1;
// Every bit set, so ChapterAllowed passes for any chapter.
constexpr uint32_t ALL_CHAPTERS = 0xFFFFFFFF;

struct Event2 {
    uint32_t agent;
    uint32_t value;
};

// Gives the first record whose agent is not below the one asked for, which may belong to another
// agent or be the end. Callers compare the agent before using it, and insert at this place to keep
// the table sorted.
template <class T> auto FindPos(std::vector<T>& table, uint32_t agent) {
    return CharCliLowerBound(table, &T::agent, agent);
}

template <class T> T* FindIn(std::vector<T>& table, uint32_t agent) {
    return CharCliFindSorted(table, &T::agent, agent);
}

CharCliAttribState* FindState(uint32_t agent) {
    return FindIn(CharCliCtx().attribStates, agent);
}

// The state a server message names; null, logged, when the server never made one.
CharCliAttribState* ServerState(uint32_t agent, const char* operation) {
    CharCliAttribState* state = FindState(agent);
    if (!state)
        LogMsgA(2, "%s (agent %u): no attribute state.", operation, agent);
    return state;
}

// For calls that come from the program itself, where a missing state is the caller's mistake and
// is asserted rather than logged. The reference points into the sorted vector, so adding or
// removing any agent's state invalidates it.
CharCliAttribState& ProgramState(uint32_t agent) {
    CharCliAttribState* state = FindState(agent);
    ASSERTMSG(state, "attribState");
    return *state;
}

// Treats two cases alike: the stored "none" value, and CHAR_PROFESSIONS, which the getters return
// for an agent without a profession record.
bool ProfessionIsNone(uint32_t profession) {
    return profession == CHAR_PROFESSION_NONE || profession >= CHAR_PROFESSIONS;
}

bool IsPrimaryAttrib(uint32_t attribute) {
    return ConstAttribGetKind(attribute) & ATTRIB_KIND_PRIMARY;
}

void AnnouncePoints(const CharCliAttribState& state) {
    const Event2 record = {state.agent, uint32_t(state.pointsAvail)};
    CharCliBroadcast(UI_MSG_CHAR_ATTRIB_POINTS, &record);
}

// The event carries a pointer to the live entry, not a copy, so level, value and costs must be
// final before this is called.
void AnnounceEntry(const CharCliAttribState& state, uint32_t attribute) {
    const CharCliAttribEvent record = {state.agent, &state.entries[attribute]};
    CharCliBroadcast(UI_MSG_CHAR_ATTRIB, &record);
}

// Reuses the number freed last before taking a fresh one: with nextSequence at 7 and 5 just freed,
// the next request carries 5 and nextSequence stays 7. Numbers in the pending list are therefore
// not always ascending.
uint32_t NewSequence(CharCliAttribState& state) {
    if (state.freeSequences.empty())
        return state.nextSequence++;
    const uint32_t sequence = state.freeSequences.back();
    state.freeSequences.pop_back();
    return sequence;
}

// A negative level delta never takes the level below 0; the cut delta is stored back.
void ClampLevelDelta(const CharCliAttribEntry& entry, CharCliAttribMod& mod) {
    if (mod.levelDelta < 0 && entry.level + mod.levelDelta < 0)
        mod.levelDelta = -entry.level;
}

// Cuts the deltas first and then adds them, storing the cut amounts in the modifier. UndoMod later
// subtracts exactly what was added here, so the two must stay mirror images.
void ApplyMod(CharCliAttribState& state, CharCliAttribMod& mod) {
    CharCliAttribEntry& entry = state.entries[mod.attribute];
    ClampLevelDelta(entry, mod);
    if (mod.pointDelta < 0 && state.pointsAvail + mod.pointDelta < 0)
        mod.pointDelta = -state.pointsAvail;
    entry.level += mod.levelDelta;
    entry.value += mod.levelDelta;
    state.pointsAvail += mod.pointDelta;
    ASSERTMSG(entry.level >= 0, "(int)attribState->attrib[attrib].baseValue >= 0");
    ASSERTMSG(state.pointsAvail >= 0, "(int)attribState->attribPointsAvail >= 0");
    AnnouncePoints(state);
}

// Subtracts the stored deltas: a raise that cost 4 holds a pointDelta of -4, so 6 points become 10
// again. The floors at 0 matter when the server has changed the numbers since the modifier was
// applied.
void UndoMod(CharCliAttribState& state, const CharCliAttribMod& mod) {
    CharCliAttribEntry& entry = state.entries[mod.attribute];
    entry.level = std::max(0, entry.level - mod.levelDelta);
    entry.value = std::max(0, entry.value - mod.levelDelta);
    state.pointsAvail = std::max(0, state.pointsAvail - mod.pointDelta);
    AnnouncePoints(state);
}

// Derives both costs from the current level, so it has to run after the level changes. A
// profession the agent lacks blocks only raising; refundCost stays set, so points already spent
// there can still be taken back.
void UpdateCosts(const CharCliAttribState& state, CharCliAttribEntry& entry) {
    const unsigned level = unsigned(entry.level);
    entry.refundCost = int32_t(CharDataAttribGetPointsDown(level));
    entry.nextCost = int32_t(CharDataAttribGetPointsUp(level)); // the top level gives -1
    const uint32_t profession = ConstAttribGetProfession(entry.attribute);
    // The test for no profession comes first because an agent without a secondary profession would
    // otherwise match an attribute that has none either.
    if (ProfessionIsNone(profession) || !CharCliProfessionHas(state.agent, profession) ||
        (profession != CharCliProfessionGetPrimary(state.agent) &&
         IsPrimaryAttrib(entry.attribute)))
        entry.nextCost = -1;
}

// Takes the server's numbers as the base and puts the still pending modifiers back on top. If the
// server says level 5 while a +1 is pending, the entry shows 6, and the answer to that request
// brings it to 5.
void SetValues(CharCliAttribState& state, uint32_t attribute, int32_t level, int32_t value) {
    ASSERT(attribute < CHAR_ATTRIBS);
    CharCliAttribEntry& entry = state.entries[attribute];
    entry.attribute = attribute;
    // Levels come from the server: one below 0 counts as 0.
    entry.level = std::max(0, level);
    entry.value = value;
    for (CharCliAttribMod& mod : state.mods) {
        if (mod.attribute != attribute)
            continue;
        // The cut must be made against the level reached so far: with a server level of 0 and a
        // pending -1, the delta becomes 0, and undoing it later adds nothing.
        ClampLevelDelta(entry, mod);
        entry.level += mod.levelDelta;
        entry.value += mod.levelDelta;
    }
    UpdateCosts(state, entry);
}

bool IsVisible(const CharCliAttribState& state, uint32_t attribute) {
    return std::binary_search(state.visible.begin(), state.visible.end(), attribute);
}

// Inserting at the upper bound keeps the ids ascending, which the binary search in IsVisible
// depends on.
void InsertVisible(CharCliAttribState& state, uint32_t attribute) {
    state.visible.insert(std::upper_bound(state.visible.begin(), state.visible.end(), attribute),
                         attribute);
}

// Content limits apply only to the character the player controls; other agents get all chapters.
// Bit 0 of the profession flags picks which of the two content masks is used.
uint32_t ChapterMask(uint32_t agent) {
    const CharCliContext& context = CharCliCtx();
    const CharCliChar* controlled = context.playerControlledChar;
    if (!controlled || controlled->m_agent != agent)
        return ALL_CHAPTERS;
    const bool second = CharCliProfessionGetFlags(agent) & 1;
    return CharCliGetWorld().getContentMask(second);
}

// Chapter numbers are bit positions: a mask of 5 has bits 0 and 2 set, so it allows chapter 2 but
// not chapter 1.
bool ChapterAllowed(uint32_t profession, uint32_t mask) {
    return (mask >> ConstCharGetProfessionChapter(profession)) & 1;
}

// Walks the profession's attributes until the enumeration returns an id past the table. Attributes
// already visible are left alone, so their levels are not reset to zero and no second event goes
// out.
void AddProfessionAttribs(CharCliAttribState& state, uint32_t profession, bool skipPrimary) {
    unsigned cursor = 0;
    for (;;) {
        const uint32_t attribute = ConstAttribEnumProfession(profession, &cursor);
        if (attribute >= CHAR_ATTRIBS)
            return;
        if ((skipPrimary && IsPrimaryAttrib(attribute)) || IsVisible(state, attribute))
            continue;
        InsertVisible(state, attribute);
        // The zeros are only the base; SetValues still adds any pending modifier for this
        // attribute and works out its costs.
        SetValues(state, attribute, 0, 0);
        AnnounceEntry(state, attribute);
    }
}

// An agent without a profession record shows no profession's attributes.
void RefreshVisible(CharCliAttribState& state) {
    uint32_t primary = CharCliProfessionGetPrimary(state.agent);
    uint32_t secondary = CharCliProfessionGetSecondary(state.agent);
    // Folds an unknown profession into the "none" value. The truth tests at the end of this
    // function rely on that value being zero.
    primary = ProfessionIsNone(primary) ? CHAR_PROFESSION_NONE : primary;
    secondary = ProfessionIsNone(secondary) ? CHAR_PROFESSION_NONE : secondary;
    const uint32_t mask = ChapterMask(state.agent);
    // Runs from the back because an erase shifts only the later elements, which have already been
    // checked.
    for (size_t i = state.visible.size(); i-- > 0;) {
        const uint32_t attribute = state.visible[i];
        const uint32_t profession = ConstAttribGetProfession(attribute);
        const bool hidden = ProfessionIsNone(profession) ||
                            (profession != primary && profession != secondary) ||
                            (profession != primary && IsPrimaryAttrib(attribute)) ||
                            !ChapterAllowed(profession, mask);
        const CharCliAttribEntry& entry = state.entries[attribute];
        // An attribute that no longer fits the professions stays visible while it has a level or a
        // value, so its points can still be seen and refunded.
        if (!hidden || entry.level || entry.value)
            continue;
        state.visible.erase(state.visible.begin() + long(i));
        const Event2 record = {state.agent, attribute};
        CharCliBroadcast(UI_MSG_CHAR_ATTRIB_REMOVED, &record);
    }
    // Adding comes after removal. The primary profession brings all its attributes, the secondary
    // one skips those reserved for a primary.
    if (primary && ChapterAllowed(primary, mask))
        AddProfessionAttribs(state, primary, false);
    if (secondary && ChapterAllowed(secondary, mask))
        AddProfessionAttribs(state, secondary, true);
}

// Writes four 32-bit words at offsets 0, 4, 8 and 12. The sequence is what CharCliAttribModDone
// later uses to find the modifier.
void SendAttribRequest(uint32_t id, uint32_t agent, uint32_t sequence, uint32_t attribute) {
    uint8_t record[CHAR_MSG_ATTRIB_BYTES];
    StoreU32(record, id);
    StoreU32(record + 4, agent);
    StoreU32(record + 8, sequence);
    StoreU32(record + 12, attribute);
    CharCliSendRecord(sizeof(record), record);
}

// Predicts the change locally, then asks the server. A raise that is blocked or unaffordable, or a
// lowering at level 0, returns without an event or a request.
void Request(uint32_t agent, uint32_t attribute, int32_t levelDelta, uint32_t id) {
    CharCliAttribState& state = ProgramState(agent);
    ASSERTMSG(attribute < CHAR_ATTRIBS, "attrib < arrsize(attribState->attrib)");
    CharCliAttribEntry& entry = state.entries[attribute];
    // A nextCost of -1 means raising is barred, and 0 is what an entry holds before its costs were
    // ever worked out. Neither may be treated as a free raise.
    if (levelDelta > 0 &&
        (entry.nextCost == 0 || entry.nextCost == -1 || entry.nextCost > state.pointsAvail))
        return;
    if (levelDelta < 0 && entry.level == 0)
        return;
    // Must be read before UpdateCosts replaces the costs with those of the new level. With a
    // nextCost of 4 and 10 points available, the modifier holds -4 and 6 points remain.
    const int32_t points = levelDelta > 0 ? -entry.nextCost : entry.refundCost;
    state.mods.push_back({NewSequence(state), attribute, levelDelta, points});
    ApplyMod(state, state.mods.back());
    UpdateCosts(state, entry);
    AnnounceEntry(state, attribute);
    SendAttribRequest(id, agent, state.mods.back().sequence, attribute);
}

// Checks the whole list before the caller changes anything, so one bad id drops the entire message
// instead of leaving it half applied. An empty list passes.
bool IdsInTable(uint32_t count, const uint32_t* ids, uint32_t agent, const char* operation) {
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] >= CHAR_ATTRIBS) {
            LogMsgA(2, "%s (agent %u): attribute %u past the table.", operation, agent, ids[i]);
            return false;
        }
    }
    return true;
}

} // namespace

void CharCliAttribIncrease(uint32_t agent, uint32_t attribute) {
    Request(agent, attribute, +1, CHAR_CLI_ATTRIB_INCREASE);
}

void CharCliAttribDecrease(uint32_t agent, uint32_t attribute) {
    Request(agent, attribute, -1, CHAR_CLI_ATTRIB_DECREASE);
}

// Sends a full set of levels without predicting anything: no modifier is made and the local
// entries stay as they are until the server answers.
void CharCliAttribSendAll(uint32_t agent, uint32_t count, const uint32_t* ids,
                          const uint32_t* levels) {
    // Called only for its assertion that the agent has a state.
    ProgramState(agent);
    // Keeps the loop inside the fixed arrays of the record; entries past the maximum are not sent.
    count = std::min(count, CHAR_ATTRIB_SEND_MAX);
    // Zeroed because the record goes out at full size whatever the count, so unused slots are sent
    // as zeros.
    uint8_t record[CHAR_MSG_ATTRIB_ALL_BYTES] = {};
    StoreU32(record, CHAR_CLI_ATTRIB_SET_ALL);
    StoreU32(record + 4, agent);
    // Each array is preceded by its own copy of the count, which is why the elements start 4 bytes
    // further on: element 2 lies 12 bytes after the array's offset.
    StoreU32(record + CHAR_ATTRIB_ALL_IDS, count);
    StoreU32(record + CHAR_ATTRIB_ALL_LEVELS, count);
    for (uint32_t i = 0; i < count; ++i) {
        StoreU32(record + CHAR_ATTRIB_ALL_IDS + 4 + 4 * i, ids[i]);
        StoreU32(record + CHAR_ATTRIB_ALL_LEVELS + 4 + 4 * i, levels[i]);
    }
    CharCliSendRecord(sizeof(record), record);
}

// The pointer leads into the live state, pending modifiers included, and lasts only until a state
// is added or removed.
const CharCliAttribEntry* CharCliAgentGetAttribute(uint32_t agent, uint32_t attribute) {
    ASSERTMSG(attribute < CHAR_ATTRIBS, "attrib < CHAR_ATTRIBS");
    return &ProgramState(agent).entries[attribute];
}

// Start with *iterator at 0 and call until null; visible attributes come in ascending id order.
// The iterator is a position in the list, so a change of visibility between calls can skip or
// repeat an attribute.
const CharCliAttribEntry* CharCliAttribEnum(uint32_t agent, uint32_t* iterator) {
    ASSERT(iterator);
    const CharCliAttribState& state = ProgramState(agent);
    if (*iterator >= state.visible.size())
        return nullptr;
    return &state.entries[state.visible[(*iterator)++]];
}

// Already reduced or increased by the pending modifiers, unlike the total below, which they do not
// touch.
uint32_t CharCliAttribGetPointsAvail(uint32_t agent) {
    return uint32_t(ProgramState(agent).pointsAvail);
}

uint32_t CharCliAttribGetPointsTotal(uint32_t agent) {
    return uint32_t(ProgramState(agent).pointsTotal);
}

bool CharCliAttribHasState(uint32_t agent) {
    return FindState(agent) != nullptr;
}

void CharCliAttribModDone(uint32_t agent, uint32_t sequence) {
    CharCliAttribState* state = FindState(agent);
    if (!state)
        return;
    // Answers should come oldest first; one out of order still takes back its own modifier.
    auto mod =
        std::find_if(state->mods.begin(), state->mods.end(),
                     [sequence](const CharCliAttribMod& m) { return m.sequence == sequence; });
    if (mod == state->mods.end()) {
        LogMsgA(2, "AttribModDone (agent %u, sequence %u): no such modifier.", agent, sequence);
        return;
    }
    // Modifiers are appended as requests are made, so the front one is the oldest. Age is judged
    // by position, since reused numbers say nothing about order.
    if (mod != state->mods.begin())
        LogMsgA(2, "AttribModDone (agent %u, sequence %u): answered out of order.", agent,
                sequence);
    // Copied before the erase, which invalidates the iterator.
    const CharCliAttribMod taken = *mod;
    state->mods.erase(mod);
    UndoMod(*state, taken);
    state->freeSequences.push_back(taken.sequence);
}

// Creates the state in sorted position with each entry knowing its own id. For an agent that
// already has one, only the two counts change; entries, visible list and modifiers stay.
void CharCliAttribStateAdd(uint32_t agent, uint32_t pointsAvail, uint32_t pointsTotal) {
    std::vector<CharCliAttribState>& states = CharCliCtx().attribStates;
    auto pos = FindPos(states, agent);
    if (pos == states.end() || pos->agent != agent) {
        pos = states.insert(pos, CharCliAttribState());
        pos->agent = agent;
        for (uint32_t attribute = 0; attribute < CHAR_ATTRIBS; ++attribute)
            pos->entries[attribute].attribute = attribute;
    } else {
        LogMsgA(2, "AttribStateAdd (agent %u): a second state replaces the counts.", agent);
    }
    // The counts are kept signed, so larger values are capped: 0xFFFFFFFF becomes INT32_MAX rather
    // than -1.
    pos->pointsAvail = int32_t(std::min(pointsAvail, uint32_t(INT32_MAX)));
    pos->pointsTotal = int32_t(std::min(pointsTotal, uint32_t(INT32_MAX)));
}

void CharCliAttribSetPointsAvail(uint32_t agent, uint32_t points) {
    CharCliAttribState* state = ServerState(agent, "AttribSetPointsAvail");
    if (!state)
        return;
    state->pointsAvail = int32_t(std::min(points, uint32_t(INT32_MAX)));
    // The server's count is the base, and pending costs are charged again in request order. With 5
    // points and pending -4 and -3, the first leaves 1 and the second is cut to -1, leaving 0;
    // undoing both gives 5 again.
    for (CharCliAttribMod& mod : state->mods) {
        if (mod.pointDelta < 0 && state->pointsAvail + mod.pointDelta < 0)
            mod.pointDelta = -state->pointsAvail;
        state->pointsAvail += mod.pointDelta;
    }
    ASSERTMSG(state->pointsAvail >= 0, "(int)attribState->attribPointsAvail >= 0");
    AnnouncePoints(*state);
}

void CharCliAttribSetPointsTotal(uint32_t agent, uint32_t points) {
    CharCliAttribState* state = ServerState(agent, "AttribSetPointsTotal");
    if (!state)
        return;
    state->pointsTotal = int32_t(std::min(points, uint32_t(INT32_MAX)));
    const Event2 record = {agent, points};
    CharCliBroadcast(UI_MSG_CHAR_ATTRIB_POINTS_TOTAL, &record);
}

void CharCliAttribSetAll(uint32_t agent, uint32_t count, const uint32_t* ids,
                         const uint32_t* levels, const uint32_t* values) {
    CharCliAttribState* state = ServerState(agent, "AttribSetAll");
    if (!state || !IdsInTable(count, ids, agent, "AttribSetAll"))
        return;
    // Undone before the entries are wiped, so that the pending point costs return to pointsAvail,
    // which this message does not carry.
    for (const CharCliAttribMod& mod : state->mods) {
        state->freeSequences.push_back(mod.sequence);
        UndoMod(*state, mod);
    }
    // Has to be empty before the SetValues calls below, which would otherwise add the old
    // modifiers to the new levels.
    state->mods.clear();
    for (uint32_t attribute = 0; attribute < CHAR_ATTRIBS; ++attribute)
        state->entries[attribute] = {attribute, 0, 0, 0, 0};
    state->visible.clear();
    for (uint32_t i = 0; i < count; ++i) {
        InsertVisible(*state, ids[i]);
        SetValues(*state, ids[i], int32_t(levels[i]), int32_t(values[i]));
        AnnounceEntry(*state, ids[i]);
    }
    // Adds the professions' attributes that the message did not list, at level 0, and drops listed
    // ones that do not fit and are zero.
    RefreshVisible(*state);
}

void CharCliAttribSet(uint32_t agent, uint32_t attribute, uint32_t level, uint32_t value) {
    CharCliAttribState* state = ServerState(agent, "AttribSet");
    if (!state || !IdsInTable(1, &attribute, agent, "AttribSet"))
        return;
    if (!IsVisible(*state, attribute))
        InsertVisible(*state, attribute);
    SetValues(*state, attribute, int32_t(level), int32_t(value));
    AnnounceEntry(*state, attribute);
    // May take the attribute straight out again if it is zero and does not fit the agent's
    // professions; listeners then get the removal event after the attribute event.
    RefreshVisible(*state);
}

// Drops the profession record along with the attribute state; either may be missing. Pointers to
// other agents' entries are invalidated too, because the vector closes the gap.
void CharCliAttribStateRemove(uint32_t agent) {
    std::vector<CharCliAttribState>& states = CharCliCtx().attribStates;
    auto pos = FindPos(states, agent);
    if (pos != states.end() && pos->agent == agent)
        states.erase(pos);
    std::vector<CharCliProfession>& professions = CharCliCtx().professions;
    auto record = FindPos(professions, agent);
    if (record != professions.end() && record->agent == agent)
        professions.erase(record);
}

// Stores the record first, because RefreshVisible reads the professions back through the getters.
// An agent without an attribute state still keeps its professions; only the refresh is skipped,
// with a log line.
void CharCliProfessionSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    if (primary >= CHAR_PROFESSIONS || secondary >= CHAR_PROFESSIONS) {
        LogMsgA(2, "ProfessionSet (agent %u): professions %u, %u past the table.", agent, primary,
                secondary);
        return;
    }
    std::vector<CharCliProfession>& professions = CharCliCtx().professions;
    auto pos = FindPos(professions, agent);
    if (pos == professions.end() || pos->agent != agent) {
        pos = professions.insert(pos, CharCliProfession());
        pos->agent = agent;
    }
    pos->primary = primary;
    pos->secondary = secondary;
    pos->flags = flag ? 1 : 0;
    const uint32_t record[3] = {agent, primary, secondary};
    CharCliBroadcast(UI_MSG_CHAR_PROFESSION, record);
    if (CharCliAttribState* state = ServerState(agent, "ProfessionSet"))
        RefreshVisible(*state);
}

// Does not create a record, so CharCliProfessionSet must have come first for this agent.
void CharCliProfessionSetSecondaryBits(uint32_t agent, uint32_t bits) {
    CharCliProfession* record = FindIn(CharCliCtx().professions, agent);
    if (!record) {
        LogMsgA(2,
                "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort "
                "array",
                int(agent), int(bits));
        return;
    }
    record->secondaryBits = bits;
    const Event2 event = {agent, bits};
    CharCliBroadcast(UI_MSG_CHAR_PROFESSION_BITS, &event);
}

// Returns CHAR_PROFESSIONS, one past the last valid id, when there is no record; do not index a
// table with it unchecked.
uint32_t CharCliProfessionGetPrimary(uint32_t agent) {
    const CharCliProfession* record = FindIn(CharCliCtx().professions, agent);
    return record ? record->primary : CHAR_PROFESSIONS;
}

uint32_t CharCliProfessionGetSecondary(uint32_t agent) {
    const CharCliProfession* record = FindIn(CharCliCtx().professions, agent);
    return record ? record->secondary : CHAR_PROFESSIONS;
}

uint32_t CharCliProfessionGetSecondaryBits(uint32_t agent) {
    const CharCliProfession* record = FindIn(CharCliCtx().professions, agent);
    return record ? record->secondaryBits : 0;
}

uint32_t CharCliProfessionGetFlags(uint32_t agent) {
    const CharCliProfession* record = FindIn(CharCliCtx().professions, agent);
    return record ? record->flags : 0;
}

// False for an agent without a record. Asking for the "none" profession can give true when one of
// the slots is empty, so callers rule that out first.
bool CharCliProfessionHas(uint32_t agent, uint32_t profession) {
    const CharCliProfession* record = FindIn(CharCliCtx().professions, agent);
    return record && (record->primary == profession || record->secondary == profession);
}
