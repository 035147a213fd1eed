/*
 * Keeps the open or closed state of skill groups in one heap object, with a slot of groups and
 * attribute bits per user. An agent is first turned into a slot number, and a group without a
 * record answers with a computed default, so records exist only for groups that were toggled or
 * set away from it. Toggle and Set write the record first and broadcast afterwards. Attribute
 * updates pass through a per-user bit, so only a move between no points and some points reaches
 * Set.
 */
#include "hv/ui/game/controls/gmctlsklistcontext.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/frame/frameapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constworld.h"

namespace {

struct GroupKey {
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupCode;
    uint32_t GetHash() const {
        const uint32_t bytes[3] = {prefType, sortMethod, groupCode};
        return HashKeyBytes(bytes, sizeof bytes);
    }
    bool operator==(const GroupKey& other) const {
        return prefType == other.prefType && sortMethod == other.sortMethod &&
               groupCode == other.groupCode;
    }
};

struct GroupState : GroupKey {
    THashLink<GroupState> link;
    uint32_t expanded = 0;
};

struct User {
    User() : groups(LINK_OFFSET(GroupState, link)) {}
    std::vector<std::unique_ptr<GroupState>> owned; // outlives the table, which unlinks them
    THash<GroupState, GroupKey> groups;
    std::vector<uint32_t> attributeBits;

    void Clear() {
        groups.Destroy();
        owned.clear();
        attributeBits.clear();
    }
    // A bit beyond the stored words counts as off, so an empty vector means no points in any
    // attribute.
    bool HasBit(uint32_t bit) const {
        return bit / 32 < attributeBits.size() && (attributeBits[bit / 32] >> (bit % 32) & 1);
    }
    // Grows only to turn a bit on, and drops trailing zero words when one is turned off. Bit 50
    // lives in word 1 at position 18: setting it makes two words, and clearing it again, with
    // nothing else set, leaves none.
    void SetBit(uint32_t bit, bool on) {
        if (on) {
            if (attributeBits.size() <= bit / 32)
                attributeBits.resize(bit / 32 + 1);
            attributeBits[bit / 32] |= 1u << (bit % 32);
            return;
        }
        if (bit / 32 < attributeBits.size())
            attributeBits[bit / 32] &= ~(1u << (bit % 32));
        while (!attributeBits.empty() && !attributeBits.back())
            attributeBits.pop_back();
    }
};

struct Context {
    User users[SKILL_LIST_USERS];
};

Context* s_context = nullptr;

void CheckKey(uint32_t kind, uint32_t sortMethod) {
    ASSERTMSG(kind < GM_CTL_SKILL_LIST_PREF_TYPES, "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    ASSERTMSG(sortMethod < SKILL_LIST_SORT_METHODS, "m_sortMethod < SKILL_LIST_SORT_METHODS");
}

// Returns 0 just for groups 0 to 50 of the attribute kind under method 0; kind 1, method 0, group
// 51 gives 1, as does group 12 under method 3.
uint32_t DefaultExpanded(uint32_t kind, uint32_t sortMethod, uint32_t groupCode) {
    const bool attributeGroup = kind == SKILL_LIST_ATTRIBUTE_KIND && sortMethod == 0 &&
                                groupCode <= SKILL_LIST_LAST_ATTRIBUTE;
    return attributeGroup ? 0 : 1;
}

GroupState* SkListContextFind(User& user, const GroupKey& key) {
    return user.groups.Find(key);
}

GroupState* FindOrAdd(User& user, const GroupKey& key) {
    if (GroupState* state = SkListContextFind(user, key))
        return state;
    auto state = std::make_unique<GroupState>();
    static_cast<GroupKey&>(*state) = key;
    state->expanded = DefaultExpanded(key.prefType, key.sortMethod, key.groupCode);
    // The table links the heap object itself, so owned may reallocate as it grows without moving a
    // linked record.
    user.groups.Add(state.get());
    user.owned.push_back(std::move(state));
    return user.owned.back().get();
}

void Broadcast(uint32_t agent, const GroupKey& key, uint32_t expanded) {
    GmCtlSkillListExpandedEvent event = {agent, key.prefType, key.sortMethod, key.groupCode,
                                         expanded};
    FrameBroadcastMsg(GM_CTL_SKILL_LIST_EVENT_EXPANDED, &event, nullptr);
}

} // namespace

void SkillListContextStartup() {
    if (s_context)
        return;
    s_context = new Context;
    std::atexit(SkillListContextShutdown);
}

void SkillListContextShutdown() {
    delete s_context;
    s_context = nullptr;
}

// Slot 0 is the controlled character and hero n takes slot n + 1, so hero 5 uses slot 6.
// SKILL_LIST_USERS is out of range as an index, and callers must compare against it before using
// the result.
uint32_t SkillListContextGetUser(uint32_t agent) {
    if (!agent)
        return SKILL_LIST_USERS;
    if (agent == CharCliAgentGetControlled())
        return 0;
    const CharCliHero* hero = CharCliHeroFindByAgent(agent);
    if (hero && hero->hero < CONST_HEROES)
        return hero->hero + 1;
    return SKILL_LIST_USERS;
}

uint32_t SkillListContextIsExpanded(uint32_t agent, uint32_t kind, uint32_t sortMethod,
                                    uint32_t groupCode) {
    // This comes before CheckKey because a list without memory passes a kind that the check would
    // refuse.
    if (!agent || kind == GM_CTL_SKILL_LIST_PREF_NONE)
        return 1;
    CheckKey(kind, sortMethod);
    const uint32_t user = SkillListContextGetUser(agent);
    // A hero the server has just dismissed may still own a list: it shows the defaults.
    if (!s_context || user >= SKILL_LIST_USERS)
        return DefaultExpanded(kind, sortMethod, groupCode);
    const GroupState* state =
        SkListContextFind(s_context->users[user], {kind, sortMethod, groupCode});
    return state ? state->expanded : DefaultExpanded(kind, sortMethod, groupCode);
}

void SkillListContextToggle(uint32_t agent, uint32_t kind, uint32_t sortMethod,
                            uint32_t groupCode) {
    CheckKey(kind, sortMethod);
    const uint32_t user = SkillListContextGetUser(agent);
    if (!s_context || user >= SKILL_LIST_USERS) {
        LOGMSGONCEA(1, "SkillListContext: no group memory for agent %u", agent);
        return;
    }
    GroupState* state = FindOrAdd(s_context->users[user], {kind, sortMethod, groupCode});
    // On a fresh record this flips the default: a group that starts at 1 becomes 0 on its first
    // toggle.
    state->expanded ^= 1;
    Broadcast(agent, *state, state->expanded);
}

void SkillListContextSet(uint32_t user, uint32_t kind, uint32_t sortMethod, uint32_t groupCode,
                         uint32_t expanded, uint32_t agent) {
    CheckKey(kind, sortMethod);
    ASSERTMSG(user < SKILL_LIST_USERS, "skillListUser < SkillListContext::SKILL_LIST_USERS");
    if (!s_context)
        return;
    User& record = s_context->users[user];
    const GroupKey key = {kind, sortMethod, groupCode};
    // Any nonzero value becomes 1, so the comparisons below and a later toggle work on 0 or 1.
    expanded = expanded ? 1 : 0;
    if (!SkListContextFind(record, key) && expanded == DefaultExpanded(kind, sortMethod, groupCode))
        return;
    GroupState* state = FindOrAdd(record, key);
    if (state->expanded == expanded)
        return;
    state->expanded = expanded;
    Broadcast(agent, key, expanded);
}

void SkillListContextAttributeChanged(uint32_t agent, uint32_t attribute) {
    // Agent and attribute come from the server's records: a stray one is dropped, not fatal.
    if (!agent || attribute > SKILL_LIST_LAST_ATTRIBUTE) {
        LOGMSGONCEA(1, "SkillListContext: attribute %u of agent %u ignored", attribute, agent);
        return;
    }
    const uint32_t user = SkillListContextGetUser(agent);
    if (!s_context || user >= SKILL_LIST_USERS)
        return;
    // A character whose attributes the server has not sent yet has no points anywhere.
    const CharCliAttribEntry* entry =
        CharCliAttribHasState(agent) ? CharCliAgentGetAttribute(agent, attribute) : nullptr;
    const bool hasPoints = entry && entry->level != 0;
    User& record = s_context->users[user];
    // Going from 1 point to 2 stops here, so a group the player closed by hand stays closed until
    // the points drop to zero and return.
    if (record.HasBit(attribute) == hasPoints)
        return;
    record.SetBit(attribute, hasPoints);
    SkillListContextSet(user, SKILL_LIST_ATTRIBUTE_KIND, 0, attribute, hasPoints ? 1 : 0, agent);
}

void SkillListContextRefreshUser(uint32_t agent) {
    if (SkillListContextGetUser(agent) >= SKILL_LIST_USERS) {
        LOGMSGONCEA(1, "SkillListContext: agent %u is neither the character nor a hero", agent);
        return;
    }
    // The test happens before the decrement, so the unsigned counter visits 50 down to 0 and then
    // ends.
    for (uint32_t attribute = SKILL_LIST_LAST_ATTRIBUTE + 1; attribute-- > 0;)
        SkillListContextAttributeChanged(agent, attribute);
}

void SkillListContextRefreshAll() {
    if (const uint32_t controlled = CharCliAgentGetControlled())
        SkillListContextRefreshUser(controlled);
    uint32_t iterator = 0;
    while (const CharCliHero* hero = CharCliHeroEnum(&iterator))
        SkillListContextRefreshUser(hero->agent);
}

void SkillListContextClear() {
    if (!s_context)
        return;
    // No event is sent here, and the bits go too, so a refresh afterwards reopens each attribute
    // group that has points.
    for (User& user : s_context->users)
        user.Clear();
}
