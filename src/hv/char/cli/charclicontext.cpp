// The character client's context and its players.
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// Keeps the client's state in one context held in a property slot and made on first use, with the
// player table inside it. Writers reach a player through GrowPlayer, which bounds the server's id
// and enlarges the table as needed; readers that must not enlarge it use FindPlayer. Growing can
// move the records, so a record pointer holds only until the next growth. Changes are stored first
// and then announced through one replaceable broadcast function.
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

// The character agents' factory goes with the context.
CharCliContext* MakeContext() {
    // Both ways of making a context, the registered callback and the first use in CharCliCtx, pass
    // here, so the factory is set in either case.
    AgentDefSetClassFactory(HV_AGENTDEF_CHAR, CharCliCharFactory);
    return new CharCliContext;
}

void* ContextCreate() {
    return MakeContext();
}

void ContextDestroy(void* context) {
    // The slot hands back an untyped pointer; the cast gives delete the type whose destructor has
    // to run.
    delete static_cast<CharCliContext*>(context);
}

} // namespace

CharCliContext& CharCliCtx() {
    if (void* context = PropGet(PROP_SLOT_CHAR_CLIENT))
        return *static_cast<CharCliContext*>(context);
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_CHAR_CLIENT, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_CHAR_CLIENT, ContextDestroy);
        return true;
    }();
    (void)registered;
    // The slot was found empty above, so this call makes and stores the context itself and later
    // calls find it there.
    CharCliContext* context = MakeContext();
    PropSet(PROP_SLOT_CHAR_CLIENT, context);
    return *context;
}

// What the record pointer means depends on the message: some messages pass the address of a
// struct, others carry an id in the pointer value itself, which a listener must not dereference.
void CharCliBroadcast(uint32_t msg, const void* record) {
    s_broadcast(msg, record, nullptr);
}

namespace {

// The record of a server-sent player id, grown to it; null for an id the tables refuse.
CharCliPlayer* GrowPlayer(uint32_t player) {
    // Tested before the range so that a class id gets its own log line.
    if (player & CHAR_CLASS_BASE_MASK) {
        LogMsgA(2, "Player id %08x carries class bits: ignored.", player);
        return nullptr;
    }
    if (player >= CHAR_TABLE_IDS) {
        LogMsgA(2, "Player id %u is past the player table: ignored.", player);
        return nullptr;
    }
    std::vector<CharCliPlayer>& players = CharCliCtx().players;
    // The table is indexed by id, so id 9 on an empty table makes ten records, 0 to 9, with the
    // unnamed ones at their defaults.
    if (players.size() <= player)
        players.resize(player + 1);
    return &players[player];
}

// An id past the table gives null, so asking about a player leaves the table as it was.
const CharCliPlayer* FindPlayer(uint32_t player) {
    const std::vector<CharCliPlayer>& players = CharCliCtx().players;
    return player < players.size() ? &players[player] : nullptr;
}

void SetNames(CharCliPlayer* record, const char16_t* plainName) {
    // The plain name is stored first and the coded one built from the stored copy, so a null name
    // reaches the encoder as an empty text.
    record->plainName = plainName ? plainName : u"";
    record->codedName =
        TextEncodeParams(CHAR_TEXT_PLAYER_NAME, TEXT_PARAM_STR1, record->plainName.c_str(), 0);
}

// Takes the first equal id out; the last one fills its place.
void LinkRemove(CharCliPlayerLinks* links, uint32_t player) {
    // Order is not kept: taking 2 out of 2, 3, 4 leaves 4, 3. An id that is not in the list
    // changes nothing.
    std::vector<uint32_t>& players = links->players;
    for (uint32_t& entry : players) {
        if (entry == player) {
            entry = players.back();
            // The loop must end here, since its end was fixed before the list became shorter.
            players.pop_back();
            return;
        }
    }
}

} // namespace

void CharCliPlayerSetLink(uint32_t player, uint32_t other) {
    // The other player is grown too (the server may link to one it has not described yet),
    // first: growing moves the records.
    if (other && !GrowPlayer(other))
        return;
    // A refused leader has already ended the call, leaving the old link in place. Setting the same
    // link again ends here without an event.
    CharCliPlayer* record = GrowPlayer(player);
    if (!record || record->link == other)
        return;
    // A non-zero link was accepted by GrowPlayer when it was stored, so its record exists and this
    // call neither returns null nor moves the record held above.
    if (record->link)
        LinkRemove(&GrowPlayer(record->link)->links, player);
    // The link and the leader's list are two sides of one fact and change together. Zero means no
    // leader, so no list is entered, but the event still goes out.
    record->link = other;
    if (other)
        GrowPlayer(other)->links.players.push_back(player);
    CharCliBroadcast(UI_MSG_CHAR_PLAYER_LINK, reinterpret_cast<const void*>(uintptr_t(player)));
}

void CharCliMoraleSet(uint32_t agent, uint32_t value) {
    // The values are kept by agent id, so the bound also limits how many entries the server can
    // create.
    if (agent >= CHAR_TABLE_IDS) {
        LogMsgA(2, "Morale of agent %u, past the agent table: ignored.", agent);
        return;
    }
    CharCliCtx().morale[agent] = value;
    // The pair lives on this stack frame; a listener that needs it later has to copy it.
    const uint32_t record[2] = {agent, value};
    CharCliBroadcast(UI_MSG_CHAR_MORALE, record);
}

uint32_t CharCliMoraleGet(uint32_t agent) {
    const auto& morale = CharCliCtx().morale;
    const auto at = morale.find(agent);
    // An agent never reported reads as 0, the same as one whose stored value is 0.
    return at == morale.end() ? 0 : at->second;
}

void CharCliPlayerLinkSetValue(uint32_t player, uint32_t value) {
    CharCliPlayer* record = GrowPlayer(player);
    if (!record)
        return;
    record->links.playerId = player;
    record->links.value = value;
    // The followers are announced, not the leader, because they are the ones who see the value
    // through CharCliPlayerGetLinkList. With 3 and 4 linked to 9, a new value for 9 announces 3
    // and 4.
    for (uint32_t linked : record->links.players)
        CharCliBroadcast(UI_MSG_CHAR_PLAYER_LINK, reinterpret_cast<const void*>(uintptr_t(linked)));
}

uint32_t CharCliPlayerGetLink(uint32_t player) {
    const CharCliPlayer* record = FindPlayer(player);
    return record ? record->link : 0;
}

// Gives the list of the leader this player follows, not the player's own list; a player without a
// link gets null, even if others follow it.
const CharCliPlayerLinks* CharCliPlayerGetLinkList(uint32_t player) {
    const uint32_t link = CharCliPlayerGetLink(player);
    const CharCliPlayer* leader = link ? FindPlayer(link) : nullptr;
    return leader ? &leader->links : nullptr;
}

namespace {
uint32_t s_recordChanges = 0; // outlives a reset, so a count never comes back
} // namespace

uint32_t CharCliRecordChanges() {
    return s_recordChanges;
}

// Callers count a change before the player id is checked, so a refused id raises the count too: a
// new count means records may have changed, not that they did.
void CharCliNoteRecordChange() {
    ++s_recordChanges;
}

// Empties the context in place, so the object stays in its slot and references to the context
// itself remain valid. A new context field that belongs to one connection has to be cleared here
// as well.
void CharCliReset() {
    CharCliNoteRecordChange();
    CharCliContext& context = CharCliCtx();
    context.players.clear();
    context.monsterClasses.clear();
    context.agentRecords.clear();
    context.displayArray.clear();
    context.henchmen.clear();
    context.controlledName.clear();
    context.clientFlags = 0;
    context.playerTeamToken = 0;
    context.serverValue123 = 0;
    context.serverValue124 = 0;
    context.serverPair251[0] = context.serverPair251[1] = 0;
    context.agentPools.clear();
    // No position is written as the invalid point, not as zeros.
    context.lastReportedPos = AgentInvalidPoint();
    context.controlledPlayerId = 0;
    context.playerControlledChar = nullptr;
    for (uint32_t& pending : context.pendingProperty)
        pending = 0;
    context.pendingSource = 0;
    context.lastPropertyAgent = 0;
    context.attribStates.clear();
    context.professions.clear();
    context.buffStates.clear();
    context.skillAdrenalineUpdateArray.clear();
    context.hotKeyStates.clear();
    context.partyFormation = 0;
    context.hasAcctName = false;
    context.acctName.clear();
    context.acctNameData = {};
    // Both accumulators are emptied, or pieces left from the old connection would lead the first
    // text or list of the next.
    for (unsigned i = 0; i < 2; ++i) {
        context.accumText[i].clear();
        context.accumIntList[i].clear();
    }
    context.requestedFiles.clear();
    context.accumRewards.clear();
    context.morale.clear();
    CharCliObserverReset(context.observer);
    CharCliStatsReset(context);
    context.accumScoreData.clear();
    context.textList.clear();
    // The list holds bare handles, so each must be closed before the clear drops them.
    for (HandleRec* sound : context.sounds)
        HandleClose(sound);
    context.sounds.clear();
    context.effectList.clear();
    CharCliQuestReset(context);
    context.heroData.clear();
    context.heroes.clear();
    context.pets.clear();
}

void CharCliPlayerSetTitle(uint32_t player, uint32_t title) {
    CharCliPlayer* record = GrowPlayer(player);
    if (!record)
        return;
    record->title = title;
    const uint32_t event[2] = {player, title};
    CharCliBroadcast(UI_MSG_CHAR_PLAYER_TITLE, event);
}

uint32_t CharCliPlayerGetTitle(uint32_t player) {
    const CharCliPlayer* record = FindPlayer(player);
    return record ? record->title : 0;
}

void CharCliPlayerSetName(uint32_t player, const char16_t* plainName) {
    CharCliNoteRecordChange();
    CharCliPlayer* record = GrowPlayer(player);
    if (!record)
        return;
    // Agent and appearance go back to none, while the title and the link of an existing record
    // stay.
    record->agent = 0;
    record->appearance = {};
    SetNames(record, plainName);
}

void CharCliPlayerAdd(uint32_t player, uint32_t agent, const CharCliAppearance& appearance,
                      const char16_t* plainName) {
    CharCliNoteRecordChange();
    CharCliPlayer* record = GrowPlayer(player);
    if (!record)
        return;
    record->agent = agent;
    record->appearance = appearance;
    // Sets bit 3 and keeps the others: a word of 1 becomes 9. CharCliPlayerSetName clears it again
    // with the whole appearance.
    record->appearance.words[4] |= 8;
    SetNames(record, plainName);
    // The class bytes are sent only for a player that has an agent to show them on.
    if (agent)
        CharCliViewGet().send({.call = CharCliView::SetClassBytes,
                               .agent = agent,
                               .a = record->appearance.words[5],
                               .b = record->appearance.words[6]});
}

void CharCliPlayerRemove(uint32_t player) {
    CharCliNoteRecordChange();
    CharCliPlayer* record = GrowPlayer(player);
    if (!record)
        return;
    if (record->agent)
        CharCliAgentRemove(record->agent);
    // A removed player leaves the list it was in, so no list names a player that is gone.
    if (record->link)
        LinkRemove(&GrowPlayer(record->link)->links, player);
    // The names are carried over the assignment that puts the other fields back to their defaults,
    // so a player who has left can still be named.
    std::u16string coded = std::move(record->codedName);
    std::u16string plain = std::move(record->plainName);
    *record = CharCliPlayer();
    record->codedName = std::move(coded);
    record->plainName = std::move(plain);
}

// Goes through GrowPlayer, so asking about an unseen id within the bound enlarges the table and
// may move records.
uint32_t CharCliPlayerGetAgentId(uint32_t player) {
    const CharCliPlayer* record = GrowPlayer(player);
    return record ? record->agent : 0;
}

const CharCliAppearance* CharCliPlayerGetAppearance(uint32_t player) {
    // Null only for a refused id; an unseen one gets a fresh default record. The address lasts
    // until the table grows or is reset.
    const CharCliPlayer* record = GrowPlayer(player);
    return record ? &record->appearance : nullptr;
}

const char16_t* CharCliPlayerGetName(uint32_t player) {
    // The override stands in for the table's name only for the mission's own player, and only
    // while it is not empty.
    if (player == MissionCliGetPlayerId() && !CharCliCtx().controlledName.empty())
        return CharCliCtx().controlledName.c_str();
    const CharCliPlayer* record = FindPlayer(player);
    // A record without a coded name gives null here, whereas CharCliPlayerGetPlainName gives an
    // empty text for a record without a plain one.
    return record && !record->codedName.empty() ? record->codedName.c_str() : nullptr;
}

const char16_t* CharCliPlayerGetPlainName(uint32_t player) {
    const CharCliPlayer* record = FindPlayer(player);
    return record ? record->plainName.c_str() : nullptr;
}

uint32_t CharCliPlayerFindByPlainName(const char16_t* plainName) {
    if (!plainName)
        return 0;
    const std::vector<CharCliPlayer>& players = CharCliCtx().players;
    // Starts at 1 because 0 is the answer for not found. Of equal names the lowest id wins.
    for (uint32_t player = 1; player < players.size(); ++player) {
        if (players[player].plainName == plainName)
            return player;
    }
    return 0;
}

void CharCliControlledSetName(const char16_t* codedName) {
    // Null or an empty text ends the override.
    CharCliCtx().controlledName = codedName ? codedName : u"";
}

const char16_t* CharCliGetControlledName() {
    return CharCliCtx().controlledName.empty() ? nullptr : CharCliCtx().controlledName.c_str();
}

uint32_t CharCliAgentGetControlled() {
    const uint32_t player = MissionCliGetPlayerId();
    // Without a player id the answer is 0 and the table is not grown for player 0.
    if (!player)
        return 0;
    return CharCliPlayerGetAgentId(player);
}

void CharCliSetClientFlags(uint32_t flags) {
    CharCliCtx().clientFlags = flags;
}

uint32_t CharCliGetClientFlags() {
    return CharCliCtx().clientFlags;
}

void CharCliSetPlayerTeamToken(uint32_t token) {
    CharCliCtx().playerTeamToken = token;
}

void CharCliSetServerValue123(uint32_t value) {
    CharCliCtx().serverValue123 = value;
}

uint32_t CharCliGetServerValue123() {
    return CharCliCtx().serverValue123;
}

void CharCliSetServerValue124(uint32_t value) {
    CharCliCtx().serverValue124 = value;
}

void CharCliSetServerPair251(uint32_t first, uint32_t second) {
    // Stored before the broadcast, so a listener that calls the getters already reads the new
    // pair.
    CharCliCtx().serverPair251[0] = first;
    CharCliCtx().serverPair251[1] = second;
    const uint32_t words[2] = {first, second};
    s_broadcast(UI_MSG_CHAR_SERVER_PAIR, words, nullptr);
}

uint32_t CharCliGetServerPair251A() {
    return CharCliCtx().serverPair251[0];
}

uint32_t CharCliGetServerPair251B() {
    return CharCliCtx().serverPair251[1];
}

void CharCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    // Null brings back the default, so the pointer is never empty and the broadcasts call it
    // without a check.
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}
