// The character client's monster classes, per-agent records, display entries and henchmen.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/char/chardata.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/char/cli/charcliworld.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// Grows an index-addressed table to a server-sent id; null (logged) for an id past the bound.
template <class T> T* Grow(std::vector<T>& table, uint32_t id, const char* what) {
    // The bound is checked before the resize, so a wild id cannot make the table allocate room for
    // it.
    if (id >= CHAR_TABLE_IDS) {
        LogMsgA(2, "%s %u is past its table: ignored.", what, id);
        return nullptr;
    }
    // Id 5 in an empty table makes six entries, the skipped ones default-made. Growth can move the
    // entries, so a pointer into the table must not be kept across a call that may grow it.
    if (table.size() <= id)
        table.resize(id + 1);
    return &table[id];
}

// Reads without growing: an id beyond the current size gives null, while a skipped id inside it
// gives a default-made entry.
template <class T> const T* Find(const std::vector<T>& table, uint32_t id) {
    return id < table.size() ? &table[id] : nullptr;
}

// Gives the agent's entry or, if it has none, the place to insert one, so callers must check both
// for the end and for the agent. The search relies on the list staying sorted by agent id.
std::vector<CharCliDisplay>::iterator DisplayPos(std::vector<CharCliDisplay>& displays,
                                                 uint32_t agent) {
    return std::lower_bound(displays.begin(), displays.end(), agent,
                            [](const CharCliDisplay& d, uint32_t a) { return d.agent < a; });
}

// On a game map, the parties of a team list its agents as team agents.
template <class F> void ForEachTeamParty(uint32_t teamToken, F step) {
    const CharCliWorld& world = CharCliGetWorld();
    if (world.getMapKind() != MISSION_MAP_GAME)
        return;
    // Team records name a handful of parties; the bound only stops a record that never ends.
    constexpr uint32_t TEAM_PARTIES_MAX = 256;
    // The list of parties ends at the first 0, so the index is also the number of parties already
    // handled.
    for (uint32_t n = 0; n < TEAM_PARTIES_MAX; ++n) {
        const uint32_t party = world.getTeamParty(teamToken, n);
        if (!party)
            return;
        step(party);
    }
}

// What a target type asks of the target, as the client knows it.
CharCliTargetFacts TargetFacts(uint32_t target, const CharCliChar& object,
                               const CharCliChar* controlled, uint32_t controlledAgent) {
    CharCliTargetFacts facts = {};
    facts.allegiance = CharCliAgentGetAllegiance(target);
    facts.status = object.m_status;
    const CharCliAppearance* block = CharCliClassGetAppearance(object.m_classId);
    // With no appearance block the flags are 0, so the target types that ask for a class flag
    // refuse the target.
    facts.classFlags = block ? block->words[CHAR_CLI_BLOCK_WORD_FLAGS] : 0;
    // Compares addresses: the target is the controlled character only if both lookups gave the
    // same object.
    facts.self = &object == controlled;
    facts.player = object.IsPlayer();
    facts.partyMember = CharCliAgentIsInParty(target);
    CharCliPet pet = {};
    // The owner is looked at only when the agent is known as a pet; the zeroed record alone must
    // not decide ownership.
    facts.ownPet = CharCliPetGet(target, &pet) && pet.owner == controlledAgent;
    return facts;
}

} // namespace

// Collects what is known of the target and the controlled agent, then leaves the decision to
// CharCliTargetTypeAllows. A target of 0 asserts; an agent without a character object is simply
// refused.
bool CharCliCanTarget(uint32_t type, uint32_t target) {
    ASSERTMSG(target, "targetAgent");
    const CharCliChar* object = CharCliObjectOf(target);
    if (!object)
        return false;
    // The controlled agent is the server's to name: before it has, nothing can be targeted.
    const uint32_t controlledAgent = CharCliAgentGetControlled();
    uint32_t agentDef = 0;
    void* controlled = nullptr;
    if (!controlledAgent || !CharCliGetWorld().getDef(controlledAgent, &agentDef, &controlled))
        return false;
    // The definition's pointer is untyped and is cast to a character below, so the kind has to be
    // checked first.
    if (agentDef != HV_AGENTDEF_CHAR) {
        LogMsgA(2, "Controlled agent %u is no character: nothing can be targeted.",
                controlledAgent);
        return false;
    }
    return CharCliTargetTypeAllows(
        type, TargetFacts(target, *object, static_cast<CharCliChar*>(controlled), controlledAgent));
}

// Players are looked up by player number, which is the class id without its base bits; other
// agents, and those without a character object, by agent id.
bool CharCliAgentIsInParty(uint32_t agent) {
    const CharCliChar* object = CharCliObjectOf(agent);
    if (object && object->IsPlayer())
        return CharCliPartyGet().hasPlayer(0, object->m_classId & ~CHAR_CLASS_BASE_MASK);
    return CharCliPartyGet().hasAgent(0, agent);
}

void CharCliMonsterClassSet(uint32_t monsterClass, const CharCliAppearance& appearance,
                            const char16_t* codedName) {
    // Runs before the id is checked, so it is also called for a class that is then refused.
    CharCliNoteRecordChange();
    CharCliMonsterClass* record = Grow(CharCliCtx().monsterClasses, monsterClass, "Monster class");
    if (!record)
        return;
    record->appearance = appearance;
    record->codedName = codedName ? codedName : u"";
    // Composites belong to the previous definition. They have to be set after the class, since
    // setting the class again drops them.
    record->composites.clear();
}

void CharCliMonsterClassSetComposites(uint32_t monsterClass, uint32_t count, const uint32_t* ids) {
    // A class not defined yet gets a default-made record here, but a later CharCliMonsterClassSet
    // empties its composites again.
    CharCliMonsterClass* record = Grow(CharCliCtx().monsterClasses, monsterClass, "Monster class");
    if (!record)
        return;
    ASSERT(ids || !count);
    // The count is cut before the copy, so the record keeps the leading ids and never holds more
    // than the maximum.
    if (count > MONSTER_COMPOSITE_MAX_DWORDS) {
        LogMsgA(2, "Monster class %u has %u composites: keeping %u.", monsterClass, count,
                MONSTER_COMPOSITE_MAX_DWORDS);
        count = MONSTER_COMPOSITE_MAX_DWORDS;
    }
    record->composites.assign(ids, ids + count);
}

// The base bits of the class id choose the table and the rest is the index in it. Callers must
// handle null, which an unknown base or a monster index past the bound gives.
const CharCliAppearance* CharCliClassGetAppearance(uint32_t classId) {
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    switch (classId & CHAR_CLASS_BASE_MASK) {
    case CHAR_CLASS_MONSTER_BASE: {
        // Growing here means that a monster class not yet defined gives a default-made appearance,
        // not null. The pointer leads into the table and may dangle once the table grows.
        const CharCliMonsterClass* record =
            Grow(CharCliCtx().monsterClasses, index, "Monster class");
        return record ? &record->appearance : nullptr;
    }
    case CHAR_CLASS_PLAYER_BASE:
        return CharCliPlayerGetAppearance(index);
    default:
        // Class ids arrive from the server.
        LogMsgA(2, "Class id %08x is neither a monster nor a player class.", classId);
        return nullptr;
    }
}

void CharCliAgentSetLook(uint32_t agent, uint32_t look) {
    // The record is made on demand, so a look can be stored before the agent has a display entry.
    if (CharCliAgentRecord* record = Grow(CharCliCtx().agentRecords, agent, "Agent"))
        record->look = look;
}

void CharCliAgentSetName(uint32_t agent, const char16_t* codedName) {
    CharCliAgentRecord* record = Grow(CharCliCtx().agentRecords, agent, "Agent");
    if (!record)
        return;
    const std::u16string name = codedName ? codedName : u"";
    // Compared before the name is overwritten. An empty stored name counts as changed whatever
    // arrives, so even empty over empty is announced if the agent has a display entry.
    const bool changed = record->codedName.empty() || record->codedName != name;
    record->codedName = name;
    if (changed && CharCliDisplayExists(agent)) {
        // Built after the assignment, because the event points into the record's own string; the
        // pointer holds only until the name changes or the table moves.
        const CharCliAgentNameEvent event = {agent, record->codedName.c_str()};
        CharCliBroadcast(UI_MSG_CHAR_AGENT_NAME, &event);
    }
}

// Null means the id lies beyond the table. A record inside it may still be default-made, or reset
// by CharCliAgentRemove.
const CharCliAgentRecord* CharCliAgentGetRecord(uint32_t agent) {
    return Find(CharCliCtx().agentRecords, agent);
}

uint32_t CharCliAgentGetAppearanceData(uint32_t agent) {
    const CharCliAgentRecord* record = CharCliAgentGetRecord(agent);
    return record ? record->appearanceData : 0;
}

uint32_t CharCliAgentGetAppearanceFile(uint32_t agent, unsigned component) {
    // The component indexes a fixed array directly, so a bad one is a caller's error; an unknown
    // agent just gives 0.
    ASSERTMSG(component < CHAR_AGENT_COMPONENTS, "id < 5");
    const CharCliAgentRecord* record = CharCliAgentGetRecord(agent);
    return record ? record->files[component] : 0;
}

uint32_t CharCliAgentGetAppearanceColor(uint32_t agent, unsigned component) {
    ASSERTMSG(component < CHAR_AGENT_COMPONENTS, "id < 5");
    const CharCliAgentRecord* record = CharCliAgentGetRecord(agent);
    return record ? record->colors[component] : 0;
}

void CharCliDisplayAdd(uint32_t agent, uint32_t teamToken, uint32_t baseClass) {
    std::vector<CharCliDisplay>& displays = CharCliCtx().displayArray;
    auto pos = DisplayPos(displays, agent);
    // The first entry wins: adding the agent again changes neither its team nor its class, and the
    // parties are not told twice.
    if (pos != displays.end() && pos->agent == agent)
        return;
    displays.insert(pos, CharCliDisplay{agent, teamToken, baseClass});
    ForEachTeamParty(teamToken,
                     [agent](uint32_t party) { CharCliPartyGet().addTeamAgent(party, agent); });
}

// The pointer leads into the sorted array, so adding or removing any display entry may invalidate
// it.
const CharCliDisplay* CharCliDisplayFind(uint32_t agent) {
    std::vector<CharCliDisplay>& displays = CharCliCtx().displayArray;
    auto pos = DisplayPos(displays, agent);
    return pos != displays.end() && pos->agent == agent ? &*pos : nullptr;
}

bool CharCliDisplayExists(uint32_t agent) {
    return CharCliDisplayFind(agent) != nullptr;
}

const CharCliMonsterClass* CharCliAgentGetMonsterClass(uint32_t agent) {
    const CharCliDisplay* display = CharCliDisplayFind(agent);
    // Both the entry and its class come from the server.
    if (!display || (display->baseClass & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE) {
        // A missing entry and a player's entry end the same way, logged and null, so the message
        // alone does not tell them apart.
        LogMsgA(2, "Agent %u has no monster class.", agent);
        return nullptr;
    }
    return Grow(CharCliCtx().monsterClasses, display->baseClass & ~CHAR_CLASS_BASE_MASK,
                "Monster class");
}

// Takes the agent out of the display list, its team's parties and the henchmen, and clears its
// record. State kept under the agent elsewhere is dropped by CharCliAgentForget.
void CharCliAgentRemove(uint32_t agent) {
    CharCliContext& context = CharCliCtx();
    auto pos = DisplayPos(context.displayArray, agent);
    if (pos != context.displayArray.end() && pos->agent == agent) {
        // The parties are told before the erase, because the team token is read from the entry
        // that goes away.
        ForEachTeamParty(pos->teamToken, [agent](uint32_t party) {
            CharCliPartyGet().removeTeamAgent(party, agent);
        });
        context.displayArray.erase(pos);
    }
    // From here on the steps run even if the agent had no display entry.
    CharCliViewGet().resetCharData(agent);
    // The record is reset in place: erasing it would shift the later records away from their ids.
    if (agent < context.agentRecords.size())
        context.agentRecords[agent] = CharCliAgentRecord();
    auto hench = std::lower_bound(context.henchmen.begin(), context.henchmen.end(), agent);
    if (hench != context.henchmen.end() && *hench == agent) {
        // Erased before the broadcast, so a listener that enumerates the henchmen no longer finds
        // the agent.
        context.henchmen.erase(hench);
        CharCliBroadcast(UI_MSG_CHAR_HENCHMAN_REMOVE, &agent);
    }
}

void CharCliAgentForget(uint32_t agent) {
    CharCliAttribStateRemove(agent); // the profession record goes with it
    CharCliBuffStateRemove(agent);
    CharCliHeroForget(agent);
    CharCliPetForget(agent);
    CharCliHotKeyStateRemove(agent);
    std::vector<CharCliEffect>& effects = CharCliCtx().effectList;
    for (CharCliEffect& effect : effects) {
        // The last effect fills the gap, which avoids shifting the rest but does not keep their
        // order. The loop must stop here, since the pop invalidates its end; only the first match
        // is removed.
        if (effect.key == agent) {
            effect = effects.back();
            effects.pop_back();
            break;
        }
    }
}

void CharCliHenchmanAdd(uint32_t agent) {
    std::vector<uint32_t>& henchmen = CharCliCtx().henchmen;
    auto pos = std::lower_bound(henchmen.begin(), henchmen.end(), agent);
    // A henchman already listed causes no second broadcast. Inserting at the search position keeps
    // the list sorted, which this search and the one in CharCliAgentRemove need.
    if (pos != henchmen.end() && *pos == agent)
        return;
    henchmen.insert(pos, agent);
    CharCliBroadcast(UI_MSG_CHAR_HENCHMAN_ADD, &agent);
}

// Start the iterator at 0 and call until 0 comes back. The iterator is a plain position, so
// removing a henchman between calls can make the walk skip one.
uint32_t CharCliHenchmanEnum(uint32_t* iterator) {
    ASSERT(iterator);
    const std::vector<uint32_t>& henchmen = CharCliCtx().henchmen;
    return *iterator < henchmen.size() ? henchmen[(*iterator)++] : 0;
}

uint32_t CharCliAppearancePack(unsigned slot, uint32_t value) {
    return CharDataAppearancePack(slot, value);
}

uint32_t CharCliAppearanceUnpack(unsigned slot, uint32_t packed) {
    return CharDataAppearanceUnpack(slot, packed);
}

void CharCliExperienceGetSkillRange(uint32_t experience, uint32_t* current, uint32_t* next) {
    CharDataExperienceGetSkillRange(experience, current, next);
}

uint32_t CharCliSkillGetLearnCost(unsigned index) {
    return CharDataSkillGetLearnCost(index);
}

// The display entry's team token decides first; class flags matter only for non-players on the
// player's own team.
uint32_t CharCliAgentGetAllegiance(uint32_t agent) {
    CharCliContext& context = CharCliCtx();
    // Only makes sure that the agent has a record; the answer below does not use it.
    Grow(context.agentRecords, agent, "Agent");
    const CharCliDisplay* display = CharCliDisplayFind(agent);
    if (!display) {
        LogMsgA(2, "Agent %u has no team: counted as another team's.", agent);
        return CHAR_ALLEGIANCE_OTHER_TEAM;
    }
    if (display->teamToken == context.playerTeamToken) {
        if ((display->baseClass & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE)
            return CHAR_ALLEGIANCE_TEAM;
        const CharCliAppearance* block = CharCliClassGetAppearance(display->baseClass);
        const uint32_t flags = block ? block->words[4] : 0;
        // The order of the tests settles overlapping flags: 0x210 counts as team and 0x300 as
        // neutral. Without a block the flags are 0 and the class falls through to the last return.
        if (flags & 0x30)
            return CHAR_ALLEGIANCE_TEAM;
        if (flags & 0x200)
            return CHAR_ALLEGIANCE_NEUTRAL;
        if (flags & 0x100)
            return CHAR_ALLEGIANCE_TEAM_CLASS_A;
        return CHAR_ALLEGIANCE_TEAM_CLASS;
    }
    // Reached only for tokens other than the player's own, so a special token equal to it has
    // already been handled above.
    switch (display->teamToken) {
    case CHAR_TEAM_TOKEN_ANIMAL:
        return CHAR_ALLEGIANCE_ANIMAL;
    case CHAR_TEAM_TOKEN_NONC:
    case CHAR_TEAM_TOKEN_NONN:
        return CHAR_ALLEGIANCE_NEUTRAL;
    default:
        return CHAR_ALLEGIANCE_OTHER_TEAM;
    }
}

// Tests a numeric range, so the order of the allegiance values matters: a new one placed between
// the two ends counts as friendly unless it is excluded here as well.
bool CharCliAllegianceIsFriendly(uint32_t allegiance) {
    return allegiance >= CHAR_ALLEGIANCE_TEAM && allegiance <= CHAR_ALLEGIANCE_NEUTRAL &&
           allegiance != CHAR_ALLEGIANCE_OTHER_TEAM;
}

// Decides from the gathered facts alone, without looking anything up. Apart from the types that
// ask for a dead target, each accepted type requires a living one.
bool CharCliTargetTypeAllows(uint32_t type, const CharCliTargetFacts& target) {
    const bool dead = target.status & CHAR_STATUS_DEAD;
    const bool friendly = CharCliAllegianceIsFriendly(target.allegiance);
    const uint32_t w = target.classFlags;
    switch (type) {
    case 0:
        return !dead && target.self;
    case 1:
        return !dead;
    case 2:
        return !dead && !target.self;
    // A dead ally fails here but passes type 15, provided it is not the controlled character
    // itself.
    case 3:
        return friendly && !dead;
    case 4:
        return friendly && !dead && !target.self;
    case 5:
    case 16:
        return target.allegiance == CHAR_ALLEGIANCE_OTHER_TEAM && !dead;
    // Asks for party membership and not for allegiance, unlike type 15, which takes any friendly
    // dead target but oneself.
    case 6:
        return dead && !target.self && target.partyMember;
    case 7:
        return target.ownPet && dead;
    // The flag is enough here whatever the allegiance; type 14 in contrast wants a friendly target
    // besides its flag.
    case 9:
        return !dead && (w & 0x200);
    case 11:
        // Only a dead target qualifies; bit 2 of its status rules it out.
        return dead && !(target.status & 4) && (w & 8);
    case 12:
        return !dead && target.player;
    case 13:
        return !dead && target.player && !target.self;
    case 14:
        return friendly && !dead && (w & 0x100);
    case 15:
        return friendly && dead && !target.self;
    case 18:
        return friendly && !dead && (w & 0x4000);
    // Type 18 without the demand for a friendly target, so another team's agent with the same flag
    // passes as well.
    case 19:
        return !dead && (w & 0x4000);
    default: // 8, 10 and the types that are not skill target types
        return false;
    }
}
