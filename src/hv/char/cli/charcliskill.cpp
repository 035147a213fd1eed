// Skill bars of eight hot keys per agent, the account character's skill inventory with its
// copies, adrenaline and recharge. Skill ids and hot keys come from the server: an id past
// the skill table leaves its key or entry empty, a hot key of 8 or more is logged and
// dropped, so neither reaches the skill table's bounds.
#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/char/cli/charcliworld.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// One past the last key, so a single test against CHAR_SKILL_HOTKEYS tells whether a bar has an
// active key, and no valid hot key can equal it.
constexpr uint32_t HOTKEY_NONE = CHAR_SKILL_HOTKEYS;
// Kept in rechargeEnd in place of a time, for a key with no known end. RechargeEnd must never
// produce it from a real time.
constexpr uint32_t RECHARGE_DISABLED = 0xFFFFFFFF;
constexpr uint32_t ADRENALINE_STRIKE = 25; // one strike; spending takes one from the others
constexpr float ADRENALINE_GAIN_SCALE = 25.0f;

struct AgentEvent4 {
    uint32_t agent, skill, copy, flag;
};

// Packs both numbers into one sortable word, the skill in the upper half: skill 5, copy 2 gives
// 0x50002. Keys are distinct only while the copy fits in 16 bits.
uint32_t PendingKey(uint32_t skill, uint32_t copy) {
    return (skill << 16) + copy;
}

bool SkillInTable(uint32_t skill) {
    return skill < CONST_SKILLS;
}

// The states are kept sorted by agent. This is the place where an agent is or would be, and
// inserting anywhere else would break the binary searches.
auto StatePos(std::vector<CharCliHotKeyState>& states, uint32_t agent) {
    return CharCliLowerBound(states, &CharCliHotKeyState::agent, agent);
}

// The pointer leads into the vector of states, so it must not be kept across an insertion or
// removal of a state. Null means that the agent has no bar.
CharCliHotKeyState* FindHotKeyState(uint32_t agent) {
    return CharCliFindSorted(CharCliCtx().hotKeyStates, &CharCliHotKeyState::agent, agent);
}

// The query side: agent 0 is the program's mistake unless the client is synthetic.
const CharCliHotKeyState* QueryState(uint32_t agent, uint32_t hotKey) {
    ASSERTMSG(agent || (CharCliCtx().clientFlags & CHAR_CLIENT_FLAG_SYNTH),
              "agent || (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)");
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    return FindHotKeyState(agent);
}

// Empty keys are passed over, so a search for skill 0 finds nothing instead of the first empty
// key.
CharCliHotKey* KeyHolding(CharCliHotKeyState& state, uint32_t skill, uint32_t copy) {
    for (CharCliHotKey& key : state.keys) {
        if (key.skill && key.skill == skill && key.copy == copy)
            return &key;
    }
    return nullptr;
}

void AnnounceBar(uint32_t agent) {
    CharCliBroadcast(UI_MSG_CHAR_HOTKEYS, &agent);
}

void AnnounceAdrenaline(uint32_t agent) {
    CharCliBroadcast(UI_MSG_CHAR_ADRENALINE, &agent);
}

// Bar changes from the interface are for the outpost, unless the client is synthetic.
bool BarLocked() {
    return CharCliGetWorld().getMapKind() != MISSION_MAP_OUTPOST &&
           !(CharCliCtx().clientFlags & CHAR_CLIENT_FLAG_SYNTH);
}

bool WorldIsGameMap() {
    return CharCliGetWorld().getMapKind() == MISSION_MAP_GAME;
}

// The skill's effect models are read ahead, so that its first use does not stall.
void PreloadEffects(uint32_t skill) {
    if (skill >= CONST_SKILLS)
        return;
    const ConstSkillRow* row = ConstSkillGet(skill);
    for (unsigned i = 0; i < CONST_SKILL_EFFECTS; ++i) {
        const uint32_t effect = row->words[CONST_SKILL_WORD_EFFECTS + i];
        // The effect number is checked against the effect table before it is looked up, and a
        // number past it only skips that one effect.
        if (effect >= CONST_EFFECTS)
            continue;
        if (const uint32_t file = ConstEffectGet(effect)->file)
            CharCliPreloadFile(file);
    }
}

// Recharge end of a number of milliseconds from now; never 0 (ready) or the disabled mark.
uint32_t RechargeEnd(uint32_t milliseconds) {
    // The sum may wrap with the millisecond clock. It needs a loop since the two marks are
    // neighbours: at time 0xFFFFFFFE, 1 ms gives 0xFFFFFFFF, which steps to 0 and then to 1, so
    // the end is 2 ms late at most.
    uint32_t end = TimeGetMs() + milliseconds;
    while (end == 0 || end == RECHARGE_DISABLED)
        ++end;
    return end;
}

// An index past the stored words reads as not set, so a short list from the server needs no
// padding. Index 37 is bit 5 of word 1.
bool SkillBitGet(const std::vector<uint32_t>& bits, uint32_t index) {
    return index / 32 < bits.size() && ((bits[index / 32] >> (index % 32)) & 1);
}

void BitSet(std::vector<uint32_t>& bits, uint32_t index, bool on) {
    if (bits.size() <= index / 32)
        bits.resize(index / 32 + 1);
    if (on)
        bits[index / 32] |= 1u << (index % 32);
    else
        bits[index / 32] &= ~(1u << (index % 32));
}

auto CopiesPos(std::vector<CharCliSkillCopies>& table, uint32_t skill) {
    return CharCliLowerBound(table, &CharCliSkillCopies::skill, skill);
}

CharCliSkillCopies* FindCopies(uint32_t skill) {
    return CharCliFindSorted(CharCliCtx().skillCopies, &CharCliSkillCopies::skill, skill);
}

// Inserting at the position found keeps the table sorted by skill, with one entry for each.
void StoreCopies(uint32_t skill, uint32_t copies) {
    std::vector<CharCliSkillCopies>& table = CharCliCtx().skillCopies;
    auto pos = CopiesPos(table, skill);
    if (pos != table.end() && pos->skill == skill)
        pos->copies = copies;
    else
        table.insert(pos, {skill, copies});
}

void RemoveCopies(uint32_t skill) {
    std::vector<CharCliSkillCopies>& table = CharCliCtx().skillCopies;
    auto pos = CopiesPos(table, skill);
    if (pos != table.end() && pos->skill == skill)
        table.erase(pos);
}

// A skill id from the server past the table leaves the key empty.
void StoreKey(CharCliHotKey& key, uint32_t skill, uint32_t copy, const char* operation) {
    // The whole key is reset first, so the recharge and adrenaline of the former skill do not pass
    // to the new one.
    key = CharCliHotKey();
    if (!SkillInTable(skill)) {
        LogMsgA(2, "%s: skill %u past the table left the key empty.", operation, skill);
        return;
    }
    key.skill = skill;
    key.copy = copy;
}

// Runs once for each entry queued by CharCliSkillAdrenalineGain. The callback takes no argument,
// so the agent comes from the front of the queue, and entries and callbacks must stay equal in
// number.
void SkillAdrenalineUpdate() {
    std::vector<uint32_t>& queue = CharCliCtx().skillAdrenalineUpdateArray;
    ASSERTMSG(!queue.empty(), "context->skillAdrenalineUpdateArray.Count()");
    const uint32_t agent = queue.front();
    // The entry is used up even if the agent's bar has gone in the meantime, otherwise later
    // callbacks would serve the wrong agent.
    queue.erase(queue.begin());
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    // Takes the adrenaline as it is now, not as it was when queued: with two gains waiting, the
    // first callback already shows both.
    for (CharCliHotKey& key : state->keys)
        key.shownAdrenaline = key.adrenaline;
    AnnounceAdrenaline(agent);
}

} // namespace

// Requests of the interface.

uint32_t CharCliHotKeySet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    // A locked bar is refused before anything is sent or changed, and the map kind is returned to
    // the caller in place of 0.
    if (BarLocked())
        return CharCliGetWorld().getMapKind();
    // The request goes out even if no bar is held for the agent. A held bar is changed at once,
    // without waiting for an answer.
    CharCliSendWords({CHAR_CLI_HOTKEY_SET, agent, hotKey, skill, copy});
    if (CharCliHotKeyState* state = FindHotKeyState(agent)) {
        StoreKey(state->keys[hotKey], skill, copy, "HotKeySet");
        // The disabled mark belonged to the skill that was replaced.
        state->disabledMask &= ~(1u << hotKey);
    }
    AnnounceBar(agent);
    return 0;
}

uint32_t CharCliHotKeySetAll(uint32_t agent, uint32_t count, const uint32_t* skills) {
    if (BarLocked())
        return CharCliGetWorld().getMapKind();
    // The count is cut before the record is filled, since the record has a fixed size. Slots past
    // the count are sent as zero.
    count = std::min(count, CHAR_SKILL_HOTKEYS);
    uint8_t record[CHAR_MSG_HOTKEY_SET_ALL_BYTES] = {};
    StoreU32(record, CHAR_CLI_HOTKEY_SET_ALL);
    StoreU32(record + 4, agent);
    StoreU32(record + 8, count);
    for (uint32_t i = 0; i < count; ++i)
        StoreU32(record + 12 + 4 * i, skills[i]);
    CharCliSendRecord(sizeof(record), record);
    if (CharCliHotKeyState* state = FindHotKeyState(agent)) {
        // The list replaces the whole bar: keys past the count are emptied, not left as they were.
        for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
            state->keys[i] = CharCliHotKey();
            if (i >= count)
                continue;
            // The caller gives no copy numbers, so each key takes the number of earlier keys with
            // the same skill. Skills {7, 9, 7} get copies 0, 0 and 1.
            const uint32_t copy = uint32_t(std::count(skills, skills + i, skills[i]));
            StoreKey(state->keys[i], skills[i], copy, "HotKeySetAll");
        }
        state->disabledMask = 0;
    }
    AnnounceBar(agent);
    return 0;
}

void CharCliHotKeySwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2) {
    ASSERTMSG(hotKey1 < CHAR_SKILL_HOTKEYS, "hotKey1 < arrsize(hotKeyState->hotKey)");
    ASSERTMSG(hotKey2 < CHAR_SKILL_HOTKEYS, "hotKey2 < arrsize(hotKeyState->hotKey)");
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    CharCliHotKey& key1 = state->keys[hotKey1];
    CharCliHotKey& key2 = state->keys[hotKey2];
    // The server is told of skills, not of two key numbers: two filled keys are a swap, one filled
    // key is a move to the other place, and two empty keys need no request. This has to come
    // before the local swap, which would turn the move around.
    if (key1.skill && key2.skill)
        CharCliSendWords(
            {CHAR_CLI_HOTKEY_SWAP, agent, key1.skill, key1.copy, key2.skill, key2.copy});
    else if (key1.skill)
        CharCliSendWords({CHAR_CLI_HOTKEY_MOVE, agent, key1.skill, key1.copy, hotKey2});
    else if (key2.skill)
        CharCliSendWords({CHAR_CLI_HOTKEY_MOVE, agent, key2.skill, key2.copy, hotKey1});
    std::swap(key1, key2);
    // The disabled marks travel with the skills. For keys 0 and 3 with mask 0x01, both bits are
    // cleared and the mark returns at bit 3, giving 0x08.
    const uint32_t bit1 = (state->disabledMask >> hotKey1) & 1;
    const uint32_t bit2 = (state->disabledMask >> hotKey2) & 1;
    state->disabledMask &= ~((1u << hotKey1) | (1u << hotKey2));
    state->disabledMask |= (bit2 << hotKey1) | (bit1 << hotKey2);
    AnnounceBar(agent);
}

// The request names the skill and copy, not the key, so it means what the bar held at the moment
// of use. Outside a game map, or without a bar, nothing is sent.
void CharCliHotKeyUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target) {
    const CharCliHotKeyState* state = QueryState(agent, hotKey);
    if (state && WorldIsGameMap())
        CharCliSendWords({CHAR_CLI_SKILL_USE, agent, state->keys[hotKey].skill,
                          state->keys[hotKey].copy, target});
}

void CharCliHotKeyCancelSkill(uint32_t agent, uint32_t hotKey) {
    const CharCliHotKeyState* state = QueryState(agent, hotKey);
    if (state && WorldIsGameMap())
        CharCliSendWords(
            {CHAR_CLI_SKILL_CANCEL, agent, state->keys[hotKey].skill, state->keys[hotKey].copy});
}

// Queries.

void CharCliHotKeyGet(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    const CharCliHotKeyState* state = QueryState(agent, hotKey);
    *skill = state ? state->keys[hotKey].skill : 0;
    *copy = state ? state->keys[hotKey].copy : 0;
}

// Gives milliseconds left, with 0 for ready and INT32_MAX for a disabled key.
uint32_t CharCliHotKeyGetRecharge(uint32_t agent, uint32_t hotKey) {
    const CharCliHotKeyState* state = QueryState(agent, hotKey);
    const uint32_t end = state ? state->keys[hotKey].rechargeEnd : 0;
    if (end == 0)
        return 0;
    if (end == RECHARGE_DISABLED)
        return INT32_MAX;
    const uint32_t now = TimeGetMs();
    // The signed difference holds across the wrap of the clock: end 5 at time 0xFFFFFFFB leaves
    // 10. A time that has run out still gives 1, because a key becomes ready only when its
    // rechargeEnd is set to 0.
    return int32_t(end - now) > 0 ? end - now : 1;
}

uint32_t CharCliHotKeyGetShownAdrenaline(uint32_t agent, uint32_t hotKey) {
    const CharCliHotKeyState* state = QueryState(agent, hotKey);
    return state ? state->keys[hotKey].shownAdrenaline : 0;
}

bool CharCliHotKeyIsDisabled(uint32_t agent, uint32_t hotKey) {
    const CharCliHotKeyState* state = QueryState(agent, hotKey);
    return state && ((state->disabledMask >> hotKey) & 1);
}

bool CharCliHotKeyIsPending(uint32_t agent, uint32_t hotKey) {
    const CharCliHotKeyState* state = QueryState(agent, hotKey);
    if (!state)
        return false;
    // Pending marks are kept by skill and copy, not by key, so they stay with a skill that is
    // moved along the bar.
    const uint32_t key = PendingKey(state->keys[hotKey].skill, state->keys[hotKey].copy);
    return std::any_of(state->pending.begin(), state->pending.end(),
                       [key](const CharCliPendingCopy& p) { return p.key == key; });
}

bool CharCliHotKeyIsActive(uint32_t agent, uint32_t hotKey) {
    const CharCliHotKeyState* state = QueryState(agent, hotKey);
    return state && state->activeHotKey == hotKey;
}

uint32_t CharCliSkillInventoryEnum(uint32_t* iterator, uint32_t* skill, uint32_t* copies) {
    ASSERTMSG(skill, "*skill");
    ASSERTMSG(copies, "*copies");
    const std::vector<uint32_t>& bits = CharCliCtx().skillInventoryBits;
    // The server sets the length of the bit list, so the walk also stops at the end of the skill
    // table and never returns an id past it.
    const uint32_t end = std::min(uint32_t(bits.size() * 32), CONST_SKILLS);
    while (*iterator < end) {
        const uint32_t id = (*iterator)++;
        if (SkillBitGet(bits, id)) {
            *skill = id;
            *copies = CharCliSkillGetCopies(id);
            return id;
        }
    }
    *skill = *copies = 0;
    return 0;
}

// The inventory bit decides whether the skill is held at all. A held skill without an entry in the
// copies table has one copy, and an entry left over for a skill not held does not count.
uint32_t CharCliSkillGetCopies(uint32_t skill) {
    if (!SkillBitGet(CharCliCtx().skillInventoryBits, skill))
        return 0;
    const CharCliSkillCopies* entry = FindCopies(skill);
    return entry ? entry->copies : 1;
}

bool CharCliSkillIsUnlocked(uint32_t skill) {
    return SkillBitGet(CharCliCtx().skillUnlockedBits, skill);
}

// Updates from the server.

void CharCliHotKeySetDisabled(uint32_t agent, uint32_t hotKey, uint32_t on) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    if (hotKey >= CHAR_SKILL_HOTKEYS) {
        LogMsgA(2, "HotKeySetDisabled (agent %u): hot key %u past the bar.", agent, hotKey);
        return;
    }
    if (on)
        state->disabledMask |= 1u << hotKey;
    else
        state->disabledMask &= ~(1u << hotKey);
    const uint32_t event[3] = {agent, hotKey, on ? 1u : 0u};
    CharCliBroadcast(UI_MSG_CHAR_HOTKEY_DISABLED, event);
}

void CharCliHotKeySetDisabledMask(uint32_t agent, uint32_t mask) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    // Only keys whose bit differs are announced. Going from mask 0x05 to 0x06 changes 0x03: key 0
    // is reported as enabled, key 1 as disabled and key 2 not at all.
    const uint32_t changed = (state->disabledMask ^ mask) & 0xFF;
    // Stored before the events go out, so a listener that asks for any key sees the new mask.
    state->disabledMask = mask;
    for (uint32_t hotKey = 0; hotKey < CHAR_SKILL_HOTKEYS; ++hotKey) {
        if (!((changed >> hotKey) & 1))
            continue;
        const uint32_t event[3] = {agent, hotKey, (mask >> hotKey) & 1};
        CharCliBroadcast(UI_MSG_CHAR_HOTKEY_DISABLED, event);
    }
}

// A skill that is not on the bar leaves the present active key alone.
void CharCliHotKeySetActive(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    CharCliHotKey* key = state ? KeyHolding(*state, skill, copy) : nullptr;
    if (!key)
        return;
    const uint32_t index = uint32_t(key - state->keys);
    ASSERTMSG(index < CHAR_SKILL_HOTKEYS, "hotKeyIndex < arrsize(hotKeyState->hotKey)");
    if (state->activeHotKey == index)
        return;
    // One key at most is active, so the former one is announced as inactive before the new one is
    // announced.
    if (state->activeHotKey < CHAR_SKILL_HOTKEYS) {
        const CharCliHotKey& old = state->keys[state->activeHotKey];
        const AgentEvent4 event = {agent, old.skill, old.copy, 0};
        CharCliBroadcast(UI_MSG_CHAR_HOTKEY_ACTIVE, &event);
    }
    state->activeHotKey = index;
    const AgentEvent4 event = {agent, skill, copy, 1};
    CharCliBroadcast(UI_MSG_CHAR_HOTKEY_ACTIVE, &event);
}

void CharCliHotKeyClearActive(uint32_t agent) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state || state->activeHotKey >= CHAR_SKILL_HOTKEYS)
        return;
    const CharCliHotKey& key = state->keys[state->activeHotKey];
    state->activeHotKey = HOTKEY_NONE;
    const AgentEvent4 event = {agent, key.skill, key.copy, 0};
    CharCliBroadcast(UI_MSG_CHAR_HOTKEY_ACTIVE, &event);
}

// Raises the true adrenaline at once but leaves the shown value to SkillAdrenalineUpdate, so that
// the display waits for the view's pending actions.
void CharCliSkillAdrenalineGain(uint32_t agent, uint32_t amount) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    bool changed = false;
    for (CharCliHotKey& key : state->keys) {
        // A key that is recharging or disabled has a nonzero rechargeEnd and gains nothing.
        if (key.rechargeEnd || !key.skill)
            continue;
        // The cost is in the low 16 bits of the word. A cost of 0 means that the skill does not
        // use adrenaline.
        const uint32_t cost = ConstSkillGet(key.skill)->words[CONST_SKILL_WORD_ADRENALINE] & 0xFFFF;
        if (!cost)
            continue;
        // Capped at the cost: 90 held plus 25 with a cost of 100 gives 100. The sum is made in 64
        // bits so that a large amount cannot wrap to a small value before the cap.
        key.adrenaline = uint32_t(std::min<uint64_t>(cost, uint64_t(key.adrenaline) + amount));
        changed = true;
    }
    if (!changed)
        return;
    struct {
        uint32_t agent;
        float scale;
    } event = {agent, ADRENALINE_GAIN_SCALE};
    CharCliBroadcast(UI_MSG_CHAR_ADRENALINE_GAIN, &event);
    // The agent must be queued before the callback is handed over, since without a view it runs at
    // once and asserts that the queue is not empty.
    CharCliCtx().skillAdrenalineUpdateArray.push_back(agent);
    CharCliViewGet().queueCallback(SkillAdrenalineUpdate);
}

void CharCliSkillAdrenalineReset(uint32_t agent) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    // Both values are cleared, and an update still waiting in the queue then copies the zero, so
    // the old value does not come back.
    for (CharCliHotKey& key : state->keys)
        key.adrenaline = key.shownAdrenaline = 0;
    AnnounceAdrenaline(agent);
}

// Sets the shown value together with the true one, without the delay of a gain.
void CharCliSkillAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    CharCliHotKey* key = state ? KeyHolding(*state, skill, copy) : nullptr;
    if (!key)
        return;
    key->adrenaline = key->shownAdrenaline = value;
    AnnounceAdrenaline(agent);
}

// Empties the skill that was used and takes one strike from each other filled key, on the true and
// the shown value separately, since the shown one may lag behind.
void CharCliSkillAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state || !skill)
        return;
    for (CharCliHotKey& key : state->keys) {
        if (!key.skill)
            continue;
        if (key.skill == skill && key.copy == copy) {
            key.adrenaline = key.shownAdrenaline = 0;
            continue;
        }
        // Values up to 25 become 0, so the unsigned subtraction cannot wrap: 25 gives 0, 26 gives
        // 1 and 60 gives 35.
        key.adrenaline =
            key.adrenaline < ADRENALINE_STRIKE + 1 ? 0 : key.adrenaline - ADRENALINE_STRIKE;
        key.shownAdrenaline = key.shownAdrenaline < ADRENALINE_STRIKE + 1
                                  ? 0
                                  : key.shownAdrenaline - ADRENALINE_STRIKE;
    }
    AnnounceAdrenaline(agent);
}

void CharCliSkillSetUnlockBits(uint32_t count, const uint32_t* words) {
    CharCliCtx().skillUnlockedBits.assign(words, words + count);
}

// Replaces the whole set, and a count of 0 empties it. The copies table is not touched here.
void CharCliSkillSetInventoryBits(uint32_t count, const uint32_t* words) {
    CharCliCtx().skillInventoryBits.assign(words, words + count);
    CharCliBroadcast(UI_MSG_CHAR_SKILL_INVENTORY, nullptr);
}

// Zero copies are refused here. CharCliSkillCopiesUpdate is the call that takes a skill away with
// a count of 0.
void CharCliSkillCopiesSet(uint32_t skill, uint32_t copies) {
    if (!SkillInTable(skill) || !copies || copies > CHAR_SKILL_COPIES_MAX) {
        LogMsgA(2, "SkillCopiesSet (skill %u, copies %u): ignored.", skill, copies);
        return;
    }
    BitSet(CharCliCtx().skillInventoryBits, skill, true);
    StoreCopies(skill, copies);
    // Copies are numbered from 0, so a new total of 3 announces copy 2.
    const uint32_t event[3] = {skill, copies - 1, 0xFFFFFFFF};
    CharCliBroadcast(UI_MSG_CHAR_SKILL_COPY_ADD, event);
}

void CharCliSkillCopiesUpdate(uint32_t skill, uint32_t copies) {
    if (!SkillInTable(skill)) {
        LogMsgA(2, "SkillCopiesUpdate (skill %u): past the table.", skill);
        return;
    }
    if (copies > CHAR_SKILL_COPIES_MAX) {
        LogMsgA(2, "SkillCopiesUpdate (skill %u, copies %u): past %u copies, ignored.", skill,
                copies, CHAR_SKILL_COPIES_MAX);
        return;
    }
    // The bit and the table change together: 3 copies set the bit and store an entry, 1 sets the
    // bit and drops the entry, and 0 clears both. No event is sent.
    BitSet(CharCliCtx().skillInventoryBits, skill, copies != 0);
    if (copies > 1)
        StoreCopies(skill, copies);
    else
        RemoveCopies(skill);
}

void CharCliSkillCopiesRemove(uint32_t skill) {
    if (!SkillInTable(skill)) {
        LogMsgA(2, "SkillCopiesRemove (skill %u): past the table.", skill);
        return;
    }
    BitSet(CharCliCtx().skillInventoryBits, skill, false);
    const CharCliSkillCopies* entry = FindCopies(skill);
    // The count is taken out before RemoveCopies, which erases the entry that the pointer leads
    // to.
    const uint32_t copies = entry ? entry->copies : 1;
    RemoveCopies(skill);
    // Copies are announced from the highest number down, 2, 1, 0 for three copies, so removing one
    // never renumbers those still to come.
    for (uint32_t copy = copies; copy-- > 0;) {
        const uint32_t event[2] = {skill, copy};
        CharCliBroadcast(UI_MSG_CHAR_SKILL_COPY_REMOVE, event);
    }
}

// Turns one copy of the source skill into the first copy of the target skill, in the inventory and
// then on the controlled agent's bar.
void CharCliSkillCopyMove(uint32_t targetSkill, uint32_t sourceSkill, int32_t sourceCopy) {
    // Each of these would be a broken invariant on the server's word alone.
    const CharCliSkillCopies* sourceEntry = FindCopies(sourceSkill);
    const uint32_t sourceCopies = sourceEntry ? sourceEntry->copies : 1;
    // The target must not have an entry in the copies table, because it is announced as copy 0.
    // The source copy must be one of those held: with 2 copies, only 0 and 1 pass.
    if (!SkillInTable(targetSkill) || !SkillInTable(sourceSkill) || targetSkill == sourceSkill ||
        sourceCopy < 0 || FindCopies(targetSkill) || uint32_t(sourceCopy) >= sourceCopies) {
        LogMsgA(2, "SkillCopyMove (target %u, source %u, copy %d): ignored.", targetSkill,
                sourceSkill, int(sourceCopy));
        return;
    }
    BitSet(CharCliCtx().skillInventoryBits, targetSkill, true);
    const uint32_t added[3] = {targetSkill, 0, 0xFFFFFFFF};
    CharCliBroadcast(UI_MSG_CHAR_SKILL_COPY_ADD, added);
    // With two or more copies the source stays in the inventory with one fewer. The last copy
    // takes the entry and the inventory bit with it.
    if (sourceCopies >= 2) {
        StoreCopies(sourceSkill, sourceCopies - 1);
    } else {
        RemoveCopies(sourceSkill);
        BitSet(CharCliCtx().skillInventoryBits, sourceSkill, false);
    }
    const uint32_t removed[2] = {sourceSkill, uint32_t(sourceCopy)};
    CharCliBroadcast(UI_MSG_CHAR_SKILL_COPY_REMOVE, removed);

    const uint32_t controlled = CharCliAgentGetControlled();
    CharCliHotKeyState* state = FindHotKeyState(controlled);
    if (!state)
        return;
    // Copies above the removed one move down to close the gap. If copy 1 is moved, a key with copy
    // 2 becomes copy 1 and keeps its recharge, a key with copy 1 becomes the target's copy 0 with
    // fresh state, and copy 0 is unchanged.
    for (CharCliHotKey& key : state->keys) {
        if (key.skill != sourceSkill)
            continue;
        if (key.copy == uint32_t(sourceCopy))
            StoreKey(key, targetSkill, 0, "HotKeyReplaceCopy");
        else if (key.copy > uint32_t(sourceCopy))
            --key.copy;
    }
    AnnounceBar(controlled);
}

// Nothing is sent back, and the lock that holds for the interface does not apply. The key's
// disabled bit is left as it was.
void CharCliHotKeySetFromServer(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    if (hotKey >= CHAR_SKILL_HOTKEYS) {
        LogMsgA(2, "HotKeySetFromServer (agent %u): hot key %u past the bar.", agent, hotKey);
        return;
    }
    StoreKey(state->keys[hotKey], skill, copy, "HotKeySetFromServer");
    if (WorldIsGameMap())
        PreloadEffects(skill);
    AnnounceBar(agent);
}

// Replaces a whole bar. With create set, a missing bar is made and all keys start fresh; without
// it, an agent with no bar is ignored and skills that stay on the bar keep their recharge and
// adrenaline.
void CharCliHotKeySetAllFromServer(uint32_t agent, uint32_t count, const uint32_t* skills,
                                   const uint32_t* copies, uint32_t create) {
    std::vector<CharCliHotKeyState>& states = CharCliCtx().hotKeyStates;
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state) {
        if (!create)
            return;
        auto pos = states.insert(StatePos(states, agent), CharCliHotKeyState());
        pos->agent = agent;
        // Inserting can move the states, so the pointer is taken from the iterator that insert
        // returned.
        state = &*pos;
    }
    // The old keys are copied before they are cleared and sorted by skill and copy, so that a
    // skill is found again even if it now sits on another key.
    CharCliHotKey old[CHAR_SKILL_HOTKEYS];
    std::copy(state->keys, state->keys + CHAR_SKILL_HOTKEYS, old);
    const auto bySkillCopy = [](const CharCliHotKey& a, const CharCliHotKey& b) {
        return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
    };
    std::sort(old, old + CHAR_SKILL_HOTKEYS, bySkillCopy);
    state->activeHotKey = HOTKEY_NONE;
    state->disabledMask = 0;
    for (CharCliHotKey& key : state->keys)
        key = CharCliHotKey();
    // Cut to the bar's length before the loop, so neither the keys nor the two lists are indexed
    // past eight.
    count = std::min(count, CHAR_SKILL_HOTKEYS);
    for (uint32_t i = 0; i < count; ++i) {
        StoreKey(state->keys[i], skills[i], copies[i], "HotKeySetAllFromServer");
        if (create || !state->keys[i].skill)
            continue;
        // The lower bound may land on a neighbour, so skill and copy are compared again before the
        // old key is put back whole. A skill new to the bar keeps its fresh key.
        const CharCliHotKey* found =
            std::lower_bound(old, old + CHAR_SKILL_HOTKEYS, state->keys[i], bySkillCopy);
        if (found != old + CHAR_SKILL_HOTKEYS && found->skill == skills[i] &&
            found->copy == copies[i])
            state->keys[i] = *found;
    }
    AnnounceBar(agent);
}

// The controlled agent is left out here. CharCliHotKeyPendingMark takes any agent.
void CharCliHotKeyPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy) {
    if (agent == CharCliAgentGetControlled())
        return;
    CharCliHotKeyPendingMark(agent, skill, copy);
}

void CharCliHotKeyPendingMark(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    // Marks are counted, and only the first mark and the last release are announced. Two marks and
    // one release leave the copy pending with a count of 1.
    const uint32_t key = PendingKey(skill, copy);
    if (CharCliPendingCopy* found =
            CharCliFindSorted(state->pending, &CharCliPendingCopy::key, key)) {
        ++found->refCount;
        return;
    }
    state->pending.insert(CharCliLowerBound(state->pending, &CharCliPendingCopy::key, key),
                          {key, 1});
    const AgentEvent4 event = {agent, skill, copy, 1};
    CharCliBroadcast(UI_MSG_CHAR_SKILL_PENDING, &event);
}

void CharCliHotKeyPendingRelease(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (!state)
        return;
    const uint32_t key = PendingKey(skill, copy);
    auto pos = CharCliLowerBound(state->pending, &CharCliPendingCopy::key, key);
    // A release without a matching mark is logged and changes nothing, so the count cannot go
    // below zero.
    if (pos == state->pending.end() || pos->key != key) {
        LogMsgA(2, "Pending skill %u copy %d not found", skill, int(copy));
        return;
    }
    ASSERTMSG(pos->refCount, "pending->refCount");
    if (--pos->refCount)
        return;
    state->pending.erase(pos);
    const AgentEvent4 event = {agent, skill, copy, 0};
    CharCliBroadcast(UI_MSG_CHAR_SKILL_PENDING, &event);
}

namespace {

// Both times are in seconds, unlike rechargeEnd, which is a point on the millisecond clock.
void AnnounceRecharge(uint32_t agent, uint32_t skill, uint32_t copy, float remaining, float total) {
    struct {
        uint32_t agent, skill, copy;
        float remaining, total;
    } event = {agent, skill, copy, remaining, total};
    CharCliBroadcast(UI_MSG_CHAR_SKILL_RECHARGE, &event);
}

void EmptyAdrenaline(uint32_t agent, CharCliHotKey& key) {
    // Remembered before the values are cleared, so that a key which showed no adrenaline causes no
    // event.
    const bool shown = key.shownAdrenaline != 0;
    key.adrenaline = key.shownAdrenaline = 0;
    if (shown)
        AnnounceAdrenaline(agent);
}

} // namespace

// Starts a full recharge, so the remaining and the total time announced are equal. Zero seconds
// makes the key ready at once.
void CharCliHotKeyRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    CharCliHotKey* key = state ? KeyHolding(*state, skill, copy) : nullptr;
    if (!key)
        return;
    EmptyAdrenaline(agent, *key);
    key->rechargeEnd = seconds ? RechargeEnd(seconds * 1000) : 0;
    AnnounceRecharge(agent, skill, copy, float(seconds), float(seconds));
}

// Ends both a recharge and a disabled state, after which the key can gain adrenaline again. No
// event is sent.
void CharCliHotKeyRecharged(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    if (CharCliHotKey* key = state ? KeyHolding(*state, skill, copy) : nullptr)
        key->rechargeEnd = 0;
}

// Like a recharge without an end: the mark stays until another call sets or clears the key's
// recharge, and infinity is announced for both times.
void CharCliHotKeyDisable(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    CharCliHotKey* key = state ? KeyHolding(*state, skill, copy) : nullptr;
    if (!key)
        return;
    EmptyAdrenaline(agent, *key);
    key->rechargeEnd = RECHARGE_DISABLED;
    AnnounceRecharge(agent, skill, copy, INFINITY, INFINITY);
}

// Sets a recharge that may be partly over, so the time left and the total can differ. Unlike
// CharCliHotKeyRecharge, it leaves the adrenaline alone.
void CharCliHotKeyRechargeSet(uint32_t agent, uint32_t skill, uint32_t copy, float total,
                              float seconds) {
    CharCliHotKeyState* state = FindHotKeyState(agent);
    CharCliHotKey* key = state ? KeyHolding(*state, skill, copy) : nullptr;
    if (!key)
        return;
    // Floats from the server: a negative or NaN time is no time, a huge one the longest end.
    const float ms = seconds * 1000.0f + 0.5f;
    // Written as a negated test because every comparison with NaN is false, which sends NaN here
    // too. The limit below, 4294967040, is the largest float under 2^32, as converting a larger
    // one to uint32_t is undefined. 1.5 seconds gives 1500 ms.
    if (!(seconds > 0))
        key->rechargeEnd = 0;
    else
        key->rechargeEnd = RechargeEnd(ms >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(ms));
    AnnounceRecharge(agent, skill, copy, seconds, total);
}

// Removes the bar with its pending marks. An adrenaline update still queued for the agent then
// finds no state and ends quietly.
void CharCliHotKeyStateRemove(uint32_t agent) {
    std::vector<CharCliHotKeyState>& states = CharCliCtx().hotKeyStates;
    auto pos = StatePos(states, agent);
    if (pos != states.end() && pos->agent == agent)
        states.erase(pos);
}

// The iterator holds the last id returned and the search starts one past it, so a walk begun with
// 0 looks at ids from 1. When nothing more matches, it is left on the last id of the table, so a
// further call returns false at once.
bool CharCliSkillFindByKeys(uint32_t chapter, uint32_t profession, uint32_t* iterator,
                            uint32_t* skill) {
    ASSERT(iterator);
    ASSERT(skill);
    for (uint32_t id = *iterator + 1; id < CONST_SKILLS; ++id) {
        const ConstSkillRow& row = *ConstSkillGet(id);
        if (ConstSkillByte(row, CONST_SKILL_BYTE_PLAYER) == 1 &&
            row.words[CONST_SKILL_WORD_CHAPTER] == chapter &&
            ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION) == profession) {
            *iterator = id;
            *skill = id;
            return true;
        }
    }
    *iterator = CONST_SKILLS - 1;
    return false;
}
