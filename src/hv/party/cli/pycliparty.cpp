// Parties: lookup, building, entries, the derived member list, marked players, team agents,
// battles, invitations and the state the party channel's messages change.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliint.h"

namespace {

// Null stands for an index past the end. The pointer leads into the vector itself, so it holds
// until that vector next grows or loses entries.
template <class T> const T* Nth(const std::vector<T>& entries, uint32_t n) {
    return n < entries.size() ? &entries[n] : nullptr;
}

// The party client's lookups within one context: a member event asks for it once.
PartyCliParty* FindIn(const PartyCliContext& context, uint32_t partyId) {
    // Id 0 means the own party, which is null until PartyCliOnOwnParty sets it. Slot 0 of the
    // array is therefore not reached from here.
    if (!partyId)
        return context.own;
    return partyId < context.parties.size() ? context.parties[partyId].get() : nullptr;
}

// Compares addresses, not ids, so a party being built under the own party's id still reports that
// id and not 0.
uint32_t EventIdIn(const PartyCliContext& context, const PartyCliParty& party) {
    return &party == context.own ? 0 : party.partyId;
}

// Where an adding message puts its entry: the party being built when its id matches, else
// the party itself; announce is false for the building record.
PartyCliParty* AddTarget(const PartyCliContext& context, uint32_t partyId, bool* announce) {
    *announce = false;
    // The building record wins even when a party with the same id is already in the array. Entries
    // gather there unseen until PartyCliOnBuildEnd puts them in place.
    if (context.building && context.building->partyId == partyId)
        return context.building.get();
    *announce = true;
    return FindIn(context, partyId);
}

// Each member carries its own position, and the index pairs its id with that position. Both are
// taken from the size before the push, so the third member gets number 2.
void AppendMember(PartyCliParty* party, uint32_t kind, uint32_t id,
                  std::vector<PartyCliIndexPair>* index) {
    const uint32_t member = uint32_t(party->members.size());
    party->members.push_back(PartyCliMember{member, kind, id});
    index->push_back(PartyCliIndexPair{id, member});
}

// The derived lists are made again on the next member lookup, not on each change, so code that
// alters players, heroes, henchmen or team agents must set changed. Players 5 and 9, hero agent 40
// owned by 5 and henchman agent 30 give the members 5, 40, 9, 30 and the agent index (30, 3), (40,
// 1).
void Rebuild(PartyCliParty* party) {
    if (!party->changed)
        return;
    party->members.clear();
    party->agentIndex.clear();
    party->playerIndex.clear();
    for (const PartyCliPlayer& player : party->players) {
        AppendMember(party, PARTY_MEMBER_PLAYER, player.playerId, &party->playerIndex);
        // Heroes follow their owner in the member order, whatever order they arrived in. A hero
        // whose owner is not among the players gets no member entry, though it still counts in
        // PartyCliGetHeroCount.
        for (const PartyCliHero& hero : party->heroes) {
            if (hero.ownerPlayerId == player.playerId)
                AppendMember(party, PARTY_MEMBER_AGENT, hero.agentId, &party->agentIndex);
        }
    }
    for (const PartyCliHenchman& henchman : party->henchmen)
        AppendMember(party, PARTY_MEMBER_AGENT, henchman.agentId, &party->agentIndex);
    for (uint32_t agent : party->teamAgents)
        AppendMember(party, PARTY_MEMBER_AGENT, agent, &party->agentIndex);
    const auto byId = [](const PartyCliIndexPair& a, const PartyCliIndexPair& b) {
        return a.id < b.id;
    };
    // FindMember searches these by halving, which needs them sorted by id. The members themselves
    // keep their order, as each pair stores a position.
    std::sort(party->agentIndex.begin(), party->agentIndex.end(), byId);
    std::sort(party->playerIndex.begin(), party->playerIndex.end(), byId);
    party->changed = false;
}

// Players and agents have separate indexes, so a player id equal to some agent id cannot be taken
// for it. The result points into the members list and is good until the next rebuild.
const PartyCliMember* FindMember(PartyCliParty* party, bool byAgent, uint32_t id) {
    if (!party)
        return nullptr;
    Rebuild(party);
    const std::vector<PartyCliIndexPair>& index = byAgent ? party->agentIndex : party->playerIndex;
    auto pos =
        std::lower_bound(index.begin(), index.end(), id,
                         [](const PartyCliIndexPair& p, uint32_t key) { return p.id < key; });
    // The search stops at the first id not below the wanted one: looking for 35 among 30 and 40
    // lands on 40, which must be turned down.
    if (pos == index.end() || pos->id != id)
        return nullptr;
    return &party->members[pos->member];
}

// Tournament battles are listed by their tournament's state.
bool BattleListed(const PartyCliBattle& battle) {
    // Without a tournament, kinds 6, 7 and 8 are hidden and the rest are listed.
    if (!battle.tournamentId)
        return battle.kind < 6 || battle.kind > 8;
    const MissionCliTournament* tournament = MissionCliGetTournament(battle.tournamentId);
    // A battle that names a tournament the mission client does not have stays hidden, since its
    // state cannot be checked.
    if (!tournament)
        return false;
    switch (battle.kind) {
    // Kind 6 is listed while the state is 0, and kinds 7 and 8 once it is anything else, so a
    // tournament shows one group or the other.
    case 6:
        return tournament->state == 0;
    case 7:
    case 8:
        return tournament->state != 0;
    default:
        return true;
    }
}

// A party id is also an array index, so this bound keeps one bad id from growing the parties array
// without limit. The highest id that fits is 65535.
bool PartyIdFits(uint32_t partyId) {
    if (partyId < PARTY_IDS)
        return true;
    LogMsgA(2, "Party id %u is past the party table: ignored.", partyId);
    return false;
}

// Returns the context's own list by reference, so what the callers add or erase takes effect
// there.
std::vector<uint32_t>& InviteList(bool sent) {
    PartyCliContext& context = PartyCliCtx();
    return sent ? context.invitesSent : context.invitesReceived;
}

bool PartyInList(const std::vector<uint32_t>& list, uint32_t partyId) {
    return std::find(list.begin(), list.end(), partyId) != list.end();
}

} // namespace

PartyCliParty* PartyCliFind(uint32_t partyId) {
    return FindIn(PartyCliCtx(), partyId);
}

PartyCliParty* PartyCliFindOrMake(uint32_t partyId) {
    if (PartyCliParty* party = PartyCliFind(partyId))
        return party;
    // Id 0 gets here when there is no own party. It cannot name a new one, so the answer is null
    // without a log line.
    if (!partyId || !PartyIdFits(partyId))
        return nullptr;
    PartyCliContext& context = PartyCliCtx();
    // The array is indexed by id, so id 12 needs 13 slots. The slots in between stay null, which
    // means unknown. Growing moves the pointers but not the parties, so the context's own pointer
    // stays good.
    if (context.parties.size() <= partyId)
        context.parties.resize(partyId + 1);
    context.parties[partyId] = std::make_unique<PartyCliParty>();
    context.parties[partyId]->partyId = partyId;
    return context.parties[partyId].get();
}

uint32_t PartyCliEventId(const PartyCliParty& party) {
    return EventIdIn(PartyCliCtx(), party);
}

void PartyCliMarkAllAgents() {
    AvCharUpdateAllPartyMarks();
}

// The bit may be several flags joined by or, as some callers pass: they are then set or cleared
// together and the other flags stay as they were.
void PartyCliSetStateBit(uint32_t bit, bool on) {
    uint32_t& flags = PartyCliCtx().stateFlags;
    flags = on ? flags | bit : flags & ~bit;
}

// Locks nest, and events go out just at the ends: two adds and two releases send one lock event at
// the first add and one unlock event at the last release.
void PartyCliLockStep(bool add) {
    uint32_t& count = PartyCliCtx().membershipLockRefCount;
    if (add) {
        const uint32_t on = 1;
        if (count++ == 0)
            PartyCliBroadcast(UI_MSG_PARTY_MEMBERSHIP_LOCK, &on);
        return;
    }
    // Stepping down from 0 would wrap the unsigned count to its highest value and leave the
    // membership locked.
    if (!count) {
        // Follows the server's messages: a release without a lock is the server's fault.
        LogMsgA(2, "Party membership lock released while not held: ignored.");
        return;
    }
    const uint32_t off = 0;
    if (--count == 0)
        PartyCliBroadcast(UI_MSG_PARTY_MEMBERSHIP_LOCK, &off);
}

uint32_t PartyCliGetOwnPartyId() {
    const PartyCliParty* own = PartyCliCtx().own;
    return own ? own->partyId : 0;
}

// An unknown party and an empty one both give 0, here and in the three counts below.
uint32_t PartyCliGetPlayerCount(uint32_t partyId) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? uint32_t(party->players.size()) : 0;
}

uint32_t PartyCliGetHenchmanCount(uint32_t partyId) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? uint32_t(party->henchmen.size()) : 0;
}

uint32_t PartyCliGetHeroCount(uint32_t partyId) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? uint32_t(party->heroes.size()) : 0;
}

uint32_t PartyCliGetTeamAgentCount(uint32_t partyId) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? uint32_t(party->teamAgents.size()) : 0;
}

// Null covers both an unknown party and an index past the end. As in the getters below, the
// pointer goes into live data and should not be kept across a change to the party.
const PartyCliPlayer* PartyCliGetPlayer(uint32_t partyId, uint32_t n) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? Nth(party->players, n) : nullptr;
}

const PartyCliHenchman* PartyCliGetHenchman(uint32_t partyId, uint32_t n) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? Nth(party->henchmen, n) : nullptr;
}

const PartyCliHero* PartyCliGetHero(uint32_t partyId, uint32_t n) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? Nth(party->heroes, n) : nullptr;
}

// The count is written in each case, and the pointer is null whenever it is 0. The array is in
// arrival order, not grouped by owner as in the member list.
const PartyCliHero* PartyCliGetHeroes(uint32_t partyId, uint32_t* count) {
    const PartyCliParty* party = PartyCliFind(partyId);
    *count = party ? uint32_t(party->heroes.size()) : 0;
    return *count ? party->heroes.data() : nullptr;
}

const uint32_t* PartyCliGetTeamAgent(uint32_t partyId, uint32_t n) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? Nth(party->teamAgents, n) : nullptr;
}

// The index is set to 0 before the search, so 0 alone does not tell a hit at the front from a
// miss; the return value does. Callers that need no index pass null.
bool PartyCliFindPlayer(uint32_t partyId, uint32_t playerId, uint32_t* index) {
    if (index)
        *index = 0;
    const PartyCliParty* party = PartyCliFind(partyId);
    if (!party)
        return false;
    for (uint32_t i = 0; i < party->players.size(); ++i) {
        if (party->players[i].playerId == playerId) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

// Works as PartyCliFindPlayer does, with the index at 0 after a miss.
bool PartyCliFindHenchman(uint32_t partyId, uint32_t agentId, uint32_t* index) {
    if (index)
        *index = 0;
    const PartyCliParty* party = PartyCliFind(partyId);
    if (!party)
        return false;
    for (uint32_t i = 0; i < party->henchmen.size(); ++i) {
        if (party->henchmen[i].agentId == agentId) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

// Gives the owner's player id, not an index, and leaves the caller's value untouched on a miss.
bool PartyCliFindHero(uint32_t partyId, uint32_t heroAgentId, uint32_t* owner) {
    const PartyCliParty* party = PartyCliFind(partyId);
    if (!party)
        return false;
    for (const PartyCliHero& hero : party->heroes) {
        if (hero.agentId == heroAgentId) {
            if (owner)
                *owner = hero.ownerPlayerId;
            return true;
        }
    }
    return false;
}

// The number counts through the derived order, so the list is brought up to date first. It may
// name another member after the party changes.
const PartyCliMember* PartyCliGetMember(uint32_t partyId, uint32_t n) {
    PartyCliParty* party = PartyCliFind(partyId);
    if (!party)
        return nullptr;
    Rebuild(party);
    return Nth(party->members, n);
}

const PartyCliMember* PartyCliFindMemberByAgent(uint32_t partyId, uint32_t agentId) {
    return FindMember(PartyCliFind(partyId), true, agentId);
}

const PartyCliMember* PartyCliFindMemberByPlayer(uint32_t partyId, uint32_t playerId) {
    return FindMember(PartyCliFind(partyId), false, playerId);
}

uint32_t PartyCliGetPartyValue(uint32_t partyId) {
    const PartyCliParty* party = PartyCliFind(partyId);
    return party ? party->value : 0;
}

// The two misses differ: an unknown party gives 1 quietly, while a known party without the player
// gives 0 and a log line.
uint32_t PartyCliGetPlayerToggle(uint32_t partyId, uint32_t playerId) {
    const PartyCliParty* party = PartyCliFind(partyId);
    if (!party)
        return 1;
    uint32_t index = 0;
    if (!PartyCliFindPlayer(partyId, playerId, &index)) {
        LogMsgA(2, "Party %u has no player %u.", partyId, playerId);
        return 0;
    }
    return (party->players[index].flags & PARTY_PLAYER_TOGGLE) ? 1 : 0;
}

const PartyCliPlayer* PartyCliGetMarkingPlayer(uint32_t n) {
    const PartyCliContext& context = PartyCliCtx();
    // Besides covering an empty stack, this check keeps the subtraction below from wrapping.
    if (!context.own || n >= context.markedStack.size())
        return nullptr;
    // Counts back from the latest mark: with the stack 2, 0, 5, number 0 gives player index 5 and
    // number 2 gives index 2.
    return Nth(context.own->players, context.markedStack[context.markedStack.size() - 1 - n]);
}

void PartyCliGetInvitesReceived(std::vector<uint32_t>* partyIds) {
    ASSERT(partyIds);
    const std::vector<uint32_t>& list = PartyCliCtx().invitesReceived;
    // Adds to the end of the caller's list without clearing it, so what it already held stays in
    // front.
    partyIds->insert(partyIds->end(), list.begin(), list.end());
}

void PartyCliGetInvitesSent(std::vector<uint32_t>* partyIds) {
    ASSERT(partyIds);
    const std::vector<uint32_t>& list = PartyCliCtx().invitesSent;
    partyIds->insert(partyIds->end(), list.begin(), list.end());
}

// Looks through the players of each party in the sent list. An invited party that is not in the
// array adds no match.
bool PartyCliIsInvitedPlayer(uint32_t playerId) {
    for (uint32_t partyId : PartyCliCtx().invitesSent) {
        if (PartyCliFindPlayer(partyId, playerId, nullptr))
            return true;
    }
    return false;
}

// The index is a cursor: start it at 0 and pass it back unchanged until null comes. With battles
// at 0 and 3, both listed, the calls leave it at 1, then 4, then at the array's size. Empty slots
// and battles that are not listed are skipped.
const PartyCliBattle* PartyCliNextBattle(uint32_t* index) {
    ASSERT(index);
    const auto& battles = PartyCliCtx().battles;
    for (uint32_t i = *index; i < battles.size(); ++i) {
        if (battles[i] && BattleListed(*battles[i])) {
            *index = i + 1;
            return battles[i].get();
        }
    }
    *index = uint32_t(battles.size());
    return nullptr;
}

// Looks up one slot without the listing rule, so it can return a battle that PartyCliNextBattle
// skips.
const PartyCliBattle* PartyCliGetBattle(uint32_t index) {
    const auto& battles = PartyCliCtx().battles;
    return index < battles.size() ? battles[index].get() : nullptr;
}

uint32_t PartyCliGetStateFlags() {
    return PartyCliCtx().stateFlags;
}

// Turning the masked word into a bool gives true for any nonzero result, so the bit's place does
// not matter.
bool PartyCliTestFlag4() {
    return PartyCliCtx().stateFlags & PARTY_STATE_ALT_MISSIONS;
}

bool PartyCliTestFlag6() {
    return PartyCliCtx().stateFlags & PARTY_STATE_BATTLE_MODE;
}

bool PartyCliTestFlag7() {
    return PartyCliCtx().stateFlags & PARTY_STATE_LEADER;
}

bool PartyCliTestFlag8() {
    return PartyCliCtx().stateFlags & PARTY_STATE_FLAG8;
}

bool PartyCliIsMembershipLocked() {
    return PartyCliCtx().membershipLockRefCount > 0;
}

bool PartyCliIsEntering() {
    return PartyCliCtx().mode != 0;
}

// Narrower than PartyCliIsEntering, since just mode 3 counts, but also true in mode 0 when the
// lowest bit of the server word is set.
bool PartyCliIsEnteringOrServerBit() {
    const PartyCliContext& context = PartyCliCtx();
    return context.mode == 3 || (context.serverWord & 1);
}

// Agent 0 takes the player's mark away, and any other agent sets or moves it. The stack keeps
// marked players in order of their latest mark, so the most recent one is at the back.
void PartyCliSetPlayerMark(uint32_t playerId, uint32_t agentId) {
    PartyCliContext& context = PartyCliCtx();
    uint32_t index = 0;
    if (!context.own || !PartyCliFindPlayer(0, playerId, &index))
        return;
    PartyCliPlayer& player = context.own->players[index];
    const uint32_t previous = player.markedAgent;
    player.markedAgent = agentId;
    bool wasTop = false;
    // An earlier mark leaves the stack first, so a player who marks again moves to the back
    // instead of being there twice.
    if (previous) {
        std::vector<uint32_t>& stack = context.markedStack;
        auto pos = std::find(stack.begin(), stack.end(), index);
        if (pos != stack.end()) {
            // Whether it was the last entry must be worked out before the erase, which makes the
            // position invalid.
            wasTop = pos + 1 == stack.end();
            stack.erase(pos);
        }
    }
    PartyCliMarkEvent event = {0, 0, playerId};
    if (agentId) {
        context.markedStack.push_back(index);
        event = {playerId, agentId, 0};
    } else if (wasTop && !context.markedStack.empty()) {
        // The latest mark is gone, so the one below it takes over. If player A marked and then B,
        // clearing B's mark sends A and A's agent along with B's id.
        const PartyCliPlayer& top = context.own->players[context.markedStack.back()];
        event.topPlayerId = top.playerId;
        event.topMarkedAgent = top.markedAgent;
    }
    PartyCliBroadcast(UI_MSG_PARTY_MARK, &event);
}

void PartyCliAddTeamAgent(uint32_t partyId, uint32_t agentId) {
    // Makes the party when its id is new, so a team agent can arrive before the party's other
    // entries.
    PartyCliParty* party = PartyCliFindOrMake(partyId);
    if (!party)
        return;
    std::vector<uint32_t>& agents = party->teamAgents;
    // An agent already in the team is left alone, and no event goes out for it.
    if (std::find(agents.begin(), agents.end(), agentId) != agents.end())
        return;
    agents.push_back(agentId);
    party->changed = true;
    // The event points at the stored entry, so it is filled after the push, which may move the
    // whole array.
    const PartyCliEntryEvent event = {PartyCliEventId(*party), &agents.back()};
    PartyCliBroadcast(UI_MSG_PARTY_TEAM_AGENT_ADD, &event);
    AvCharUpdatePartyMark(agentId);
}

void PartyCliRemoveTeamAgent(uint32_t partyId, uint32_t agentId) {
    // A plain lookup, unlike when adding: a removal does not make a party.
    PartyCliParty* party = PartyCliFind(partyId);
    if (!party)
        return;
    std::vector<uint32_t>& agents = party->teamAgents;
    auto pos = std::find(agents.begin(), agents.end(), agentId);
    if (pos != agents.end())
        agents.erase(pos);
    party->changed = true;
    const uint32_t event[2] = {PartyCliEventId(*party), agentId};
    PartyCliBroadcast(UI_MSG_PARTY_TEAM_AGENT_REMOVE, event);
    AvCharUpdatePartyMark(agentId);
}

void PartyCliOnOwnParty(uint32_t partyId, uint32_t leader) {
    PartyCliContext& context = PartyCliCtx();
    PartyCliParty* party = PartyCliFind(partyId);
    // Checked before any change, so an unknown id leaves the flags, the own party and the marks as
    // they were.
    if (!party) {
        LogMsgA(2, "Own party %u is unknown: ignored.", partyId);
        return;
    }
    context.stateFlags &= ~PARTY_STATE_PENDING;
    if (party != context.own)
        context.markedStack.clear(); // the stack indexes the own party's players
    // Set before the events go out, so that a listener that looks up party 0 gets the new own
    // party. The agent marks are refreshed last for the same reason.
    context.own = party;
    PartyCliSetStateBit(PARTY_STATE_LEADER, leader != 0);
    const uint32_t event[2] = {partyId, leader};
    PartyCliBroadcast(UI_MSG_PARTY_OWN_PARTY, event);
    if (leader)
        PartyCliBroadcast(UI_MSG_PARTY_LEADER, nullptr);
    PartyCliMarkAllAgents();
}

void PartyCliOnLeader(uint32_t leader) {
    PartyCliSetStateBit(PARTY_STATE_LEADER, leader != 0);
    PartyCliBroadcast(UI_MSG_PARTY_LEADER, nullptr);
}

void PartyCliOnBuildBegin(uint32_t partyId) {
    PartyCliContext& context = PartyCliCtx();
    if (!PartyIdFits(partyId))
        return;
    // The build already under way keeps its entries, and the later begin is dropped.
    if (context.building) {
        LogMsgA(2, "Party %u begins while another is built: ignored.", partyId);
        return;
    }
    context.building = std::make_unique<PartyCliParty>();
    context.building->partyId = partyId;
}

void PartyCliOnBuildEnd(uint32_t partyId) {
    PartyCliContext& context = PartyCliCtx();
    // The end must name the party that was begun. A wrong id leaves the build open, so the right
    // end can still close it.
    if (!context.building || context.building->partyId != partyId) {
        LogMsgA(2, "Party %u ends without being built: ignored.", partyId);
        return;
    }
    // Taking the record out leaves the building slot empty, so that another build can begin and
    // later entries go to the party itself.
    std::unique_ptr<PartyCliParty> built = std::move(context.building);
    // A known party keeps its object, since the own pointer may lead to it, and also its team
    // agents and value, which a build does not carry. The three lists are replaced, not joined.
    if (PartyCliParty* party = PartyCliFind(partyId)) {
        party->players = built->players;
        party->henchmen = built->henchmen;
        party->heroes = built->heroes;
        party->changed = true;
    } else if (partyId) {
        // A new party is moved in whole, and its slot may lie past the end: id 300 needs 301
        // slots.
        if (context.parties.size() <= partyId)
            context.parties.resize(partyId + 1);
        built->changed = true;
        context.parties[partyId] = std::move(built);
    }
    PartyCliMarkAllAgents();
}

void PartyCliOnPlayerAdd(uint32_t partyId, uint32_t playerId, uint32_t flags) {
    const PartyCliContext& context = PartyCliCtx();
    bool announce = false;
    PartyCliParty* party = AddTarget(context, partyId, &announce);
    if (!party) {
        LogMsgA(2, "Player %u joins unknown party %u: ignored.", playerId, partyId);
        return;
    }
    // Just two flag bits are kept from the message, and the others are dropped.
    party->players.push_back(
        PartyCliPlayer{playerId, 0, flags & (PARTY_PLAYER_FLAG0 | PARTY_PLAYER_TOGGLE)});
    party->changed = true;
    // During a build nothing is announced per entry. The refresh of all agent marks at the build's
    // end stands in for the single ones.
    if (announce) {
        const PartyCliEntryEvent event = {EventIdIn(context, *party), &party->players.back()};
        PartyCliBroadcast(UI_MSG_PARTY_PLAYER_ADD, &event);
    }
}

void PartyCliOnPlayerRemove(uint32_t partyId, uint32_t playerId) {
    PartyCliContext& context = PartyCliCtx();
    PartyCliParty* party = FindIn(context, partyId);
    const auto byId = [&](const PartyCliPlayer& player) { return player.playerId == playerId; };
    // Without a party the iterator is an empty one that must not be compared, so the test below
    // checks the party first and stops there.
    const auto found = party ? std::find_if(party->players.begin(), party->players.end(), byId)
                             : std::vector<PartyCliPlayer>::iterator();
    if (!party || found == party->players.end()) {
        LogMsgA(2, "Party %u has no player %u to remove: ignored.", partyId, playerId);
        return;
    }
    // Worked out before the erase, while the iterator is still valid, because the marked stack
    // needs the old index.
    const uint32_t index = uint32_t(found - party->players.begin());
    party->players.erase(found);
    party->changed = true;
    if (party == context.own) {
        // The stack holds indices into the players: drop the removed one, shift the rest.
        std::vector<uint32_t>& stack = context.markedStack;
        stack.erase(std::remove(stack.begin(), stack.end(), index), stack.end());
        // With the stack 3, 1, 4 and player index 1 removed, the stack becomes 3, 4 and then 2, 3,
        // matching the players' new places.
        for (uint32_t& entry : stack)
            entry -= entry > index ? 1 : 0;
    }
    const uint32_t event[2] = {EventIdIn(context, *party), playerId};
    PartyCliBroadcast(UI_MSG_PARTY_PLAYER_REMOVE, event);
    // A player without an agent gives 0 here and has no mark to refresh.
    if (uint32_t agent = CharCliPlayerGetAgentId(playerId))
        AvCharUpdatePartyMark(agent);
}

void PartyCliOnHenchmanAdd(uint32_t partyId, uint32_t agentId, const char16_t* name,
                           uint32_t valueA, uint32_t valueB) {
    const PartyCliContext& context = PartyCliCtx();
    bool announce = false;
    PartyCliParty* party = AddTarget(context, partyId, &announce);
    if (!party)
        return;
    // The agent id identifies a henchman within a party, so a repeat keeps the first entry with
    // its name and values.
    for (const PartyCliHenchman& henchman : party->henchmen) {
        if (henchman.agentId == agentId)
            return;
    }
    PartyCliHenchman entry = {agentId, {}, {valueA, valueB}};
    // Copies at most one unit less than the array holds. The entry starts zeroed, so the name ends
    // with a terminator even when cut, and a null name stays empty.
    for (uint32_t i = 0; name && name[i] && i + 1 < PARTY_HENCHMAN_NAME_CHARS; ++i)
        entry.name[i] = name[i];
    party->henchmen.push_back(entry);
    party->changed = true;
    if (announce) {
        const PartyCliEntryEvent event = {EventIdIn(context, *party), &party->henchmen.back()};
        PartyCliBroadcast(UI_MSG_PARTY_HENCHMAN_ADD, &event);
        AvCharUpdatePartyMark(agentId);
    }
}

void PartyCliOnHeroAdd(uint32_t partyId, uint32_t owner, uint32_t heroAgent, uint32_t heroId,
                       uint32_t value) {
    const PartyCliContext& context = PartyCliCtx();
    bool announce = false;
    PartyCliParty* party = AddTarget(context, partyId, &announce);
    if (!party)
        return;
    // The owner is not checked against the players. Once that player is in the party, the next
    // rebuild lists the hero behind them.
    party->heroes.push_back(PartyCliHero{heroAgent, owner, heroId, {0, 0}, value});
    party->changed = true;
    if (announce) {
        const PartyCliEntryEvent event = {EventIdIn(context, *party), &party->heroes.back()};
        PartyCliBroadcast(UI_MSG_PARTY_HERO_ADD, &event);
        AvCharUpdatePartyMark(heroAgent);
    }
}

bool PartyCliOnBattleStore(const PartyCliBattle& battle) {
    auto& battles = PartyCliCtx().battles;
    if (battles.size() >= PARTY_BATTLES_MAX) {
        LogMsgA(2, "Party battle %u: the list is full.", battle.index);
        return false;
    }
    // A server index past the 20 slots would grow the array beyond its bound.
    if (battle.index >= PARTY_BATTLES_MAX) {
        LogMsgA(2, "Party battle %u is past the list: ignored.", battle.index);
        return false;
    }
    // The index picks the slot, so battle 5 in an empty list makes six slots with the first five
    // null.
    if (battles.size() <= battle.index)
        battles.resize(battle.index + 1);
    // Stores a copy, so the caller's record need not outlive the call. A battle already in the
    // slot is freed and replaced.
    battles[battle.index] = std::make_unique<PartyCliBattle>(battle);
    // The name comes from a message and might fill its array, so the last unit is forced to be a
    // terminator.
    battles[battle.index]->name[PARTY_BATTLE_NAME_CHARS - 1] = 0;
    return true;
}

void PartyCliOnBattlesClear() {
    PartyCliCtx().battles.clear();
}

// Turning on takes a membership lock before the mode event, and turning off gives it back after
// that event, so the membership is locked while both events go out.
void PartyCliOnBattleMode(bool on) {
    uint32_t value = on ? 1 : 0;
    if (on) {
        PartyCliLockStep(true);
        PartyCliSetStateBit(PARTY_STATE_BATTLE_PENDING, false);
        PartyCliSetStateBit(PARTY_STATE_BATTLE_MODE, true);
        PartyCliBroadcast(UI_MSG_PARTY_BATTLE_MODE, &value);
        return;
    }
    // The list is emptied before its event, so a listener that reads the battles then finds none.
    PartyCliOnBattlesClear();
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    PartyCliSetStateBit(PARTY_STATE_BATTLE_PENDING | PARTY_STATE_BATTLE_MODE, false);
    PartyCliBroadcast(UI_MSG_PARTY_BATTLE_MODE, &value);
    PartyCliLockStep(false);
}

void PartyCliOnMode(uint32_t mode, uint32_t flag) {
    PartyCliContext& context = PartyCliCtx();
    PartyCliSetStateBit(PARTY_STATE_CANCEL_PENDING | PARTY_STATE_TRAVEL_PENDING, false);
    // The status flag needs both values nonzero, so leaving with mode 0 clears it whatever the
    // flag says.
    PartyCliSetStateBit(PARTY_STATE_STATUS, mode && flag);
    // A repeated mode still updates the flags above, but must not take or release the lock again.
    if (mode == context.mode)
        return;
    // The lock and the entering event follow the step between zero and nonzero. Going from 0 to 2
    // to 3 and back to 0 takes one lock and releases it once, and the step from 2 to 3 just stores
    // the mode.
    if (!context.mode) {
        PartyCliLockStep(true);
        const uint32_t on = 1;
        PartyCliBroadcast(UI_MSG_PARTY_ENTERING, &on);
    } else if (!mode) {
        const uint32_t off = 0;
        PartyCliBroadcast(UI_MSG_PARTY_ENTERING, &off);
        PartyCliLockStep(false);
    }
    context.mode = mode;
}

void PartyCliOnRedirect() {
    PartyCliSetStateBit(PARTY_STATE_REDIRECT, true);
}

bool PartyCliOnInviteLink(uint32_t partyId, bool sent) {
    std::vector<uint32_t>& list = InviteList(sent);
    // A party may stand in one of the two lists at a time and no more than once, so both are
    // searched whichever one it is meant for.
    if (!PartyCliFind(partyId) || PartyInList(PartyCliCtx().invitesSent, partyId) ||
        PartyInList(PartyCliCtx().invitesReceived, partyId)) {
        LogMsgA(2, "Party %u cannot be linked as an invitation: ignored.", partyId);
        return false;
    }
    list.push_back(partyId);
    return true;
}

// Does not look the party up, so an invitation can be removed even if the party is no longer
// known.
bool PartyCliOnInviteUnlink(uint32_t partyId, bool sent) {
    std::vector<uint32_t>& list = InviteList(sent);
    auto pos = std::find(list.begin(), list.end(), partyId);
    if (pos == list.end()) {
        LogMsgA(2, "Party %u is not in the invitation list: ignored.", partyId);
        return false;
    }
    list.erase(pos);
    return true;
}

void PartyCliOnChoices(const std::vector<uint32_t>& choices, const std::vector<uint32_t>& details) {
    PartyCliContext& context = PartyCliCtx();
    // Tells an empty list that has arrived from one that has not arrived yet.
    context.choicesKnown = true;
    context.choices = choices;
    context.choiceDetails = details;
    // The event points at the context's copies, not the caller's lists, so a listener reads what
    // is stored. The next such message or a reset changes them.
    const PartyCliChoices lists = {&context.choices, &context.choiceDetails};
    PartyCliBroadcast(UI_MSG_PARTY_CHOICES, &lists);
}
