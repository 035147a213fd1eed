// The party channel's received rows: descriptors and handlers. Every handler keeps the
// connection; a message that names a party, player or slot that is not there is logged and
// ignored.
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "hv/agentview/avapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/party/cli/pycliint.h"
#include "hv/party/cli/pycliproto.h"

namespace {

// Decodes the party messages 433 to 484 and turns them into state changes and UI broadcasts. The
// RECV table pairs each descriptor with a handler. A handler walks the packed record with a
// Reader, whose calls each consume the next field, so the reads must follow the descriptor's order
// exactly. Some handlers pass the fields on to the PartyCliOn functions, others edit PartyCliCtx
// or the party found by id themselves. Where a handler here does both, it changes the state before
// it broadcasts, so listeners that query the party see the new state.
constexpr uint32_t U16_ELEMENTS = 1; // element shift of a u16 array
// OnBattle stores a battle of this kind but does not announce it.
constexpr uint32_t BATTLE_KIND_SILENT = 6;
// Eight texts, so the indices 0 to 7 are valid in IndexedText.
constexpr uint32_t INDEXED_TEXTS = PARTY_RESULT_CODES - PARTY_RESULT_ALLOWED; // codes 80-87

// 434 and 436 share their fields.
PartyCliBattle ReadBattle(const uint8_t* record) {
    netclidesc::Reader reader(record);
    PartyCliBattle battle = {};
    battle.index = reader.Word();
    battle.kind = reader.Word();
    const std::u16string name = reader.Text(PARTY_BATTLE_NAME_CHARS);
    // The copy adds no terminator of its own. Stopping one short of the array and starting from a
    // zeroed battle keeps the last character zero, even for a name that fills the field.
    name.copy(battle.name, PARTY_BATTLE_NAME_CHARS - 1);
    battle.value = reader.Word();
    battle.value2 = reader.Word();
    battle.tournamentId = reader.Word();
    return battle;
}

int OnOwnParty(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    // Read into a local first, because C++ does not fix the order in which call arguments are
    // evaluated. Two Word() calls in one argument list could swap the fields, so the handlers
    // leave at most the last read inside a call.
    const uint32_t partyId = reader.Word();
    PartyCliOnOwnParty(partyId, reader.Word());
    return 1;
}

int OnBattle(const uint8_t* record, void*) {
    const PartyCliBattle battle = ReadBattle(record);
    // The store stands first in the condition, so it runs for every kind. A battle that was not
    // accepted changes nothing on screen and is not broadcast.
    if (PartyCliOnBattleStore(battle) && battle.kind != BATTLE_KIND_SILENT)
        PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    return 1;
}

int OnBattleBatched(const uint8_t* record, void*) {
    // No broadcast here. The whole run is announced once by OnBattlesEnd, so ten batched battles
    // cost the UI one refresh instead of ten.
    PartyCliOnBattleStore(ReadBattle(record));
    return 1;
}

int OnBattlesClear(const uint8_t*, void*) {
    PartyCliOnBattlesClear();
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    return 1;
}

int OnBattlesEnd(const uint8_t*, void*) {
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    return 1;
}

int OnBattleRemove(const uint8_t* record, void*) {
    const uint32_t index = netclidesc::Reader(record).Word();
    auto& battles = PartyCliCtx().battles;
    // The index is a byte from the server and can be as high as 255, well past the list, so it is
    // checked before it is used as a subscript.
    if (index >= battles.size()) {
        LogMsgA(2, "Party battle %u is past the list: ignored.", index);
        return 1;
    }
    // Empties the slot in place. The other battles keep their slots, since a battle's index is
    // also its identity in later messages.
    battles[index].reset();
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    return 1;
}

int OnBattleRefused(const uint8_t* record, void*) {
    // The pending bit is dropped before the code is posted, so a listener that reacts to the
    // refusal no longer finds a battle request waiting.
    PartyCliSetStateBit(PARTY_STATE_BATTLE_PENDING, false);
    PartyCliPostCode(UI_MSG_PARTY_BATTLE_REFUSED, netclidesc::Reader(record).Word());
    return 1;
}

int OnBattleModeOn(const uint8_t*, void*) {
    // Battle mode is one of the two inputs of the membership lock, the other being the mode set in
    // OnMode. Switching it off therefore does not unlock while a mode is still active.
    PartyCliOnBattleMode(true);
    return 1;
}

int OnBattleModeOff(const uint8_t*, void*) {
    PartyCliOnBattleMode(false);
    return 1;
}

int OnStatusText(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t value = reader.Word();
    const uint32_t flag = reader.Word();
    const std::u16string text = reader.Text(PARTY_TEXT_CHARS);
    PartyCliSetStateBit(PARTY_STATE_STATUS, flag != 0);
    // The event's order differs from the record's: text, flag, value against value, flag, text. It
    // only borrows the text's pointer, so the local string has to live until the broadcast
    // returns.
    const PartyCliStatusEvent event = {text.c_str(), flag, value};
    PartyCliBroadcast(UI_MSG_PARTY_STATUS_TEXT, &event);
    return 1;
}

int OnNotice(const uint8_t* record, void*) {
    PartyCliPostCode(UI_MSG_PARTY_NOTICE, netclidesc::Reader(record).Word());
    return 1;
}

int OnServerWord(const uint8_t* record, void*) {
    // Stored before the tournament notice is updated, so whatever reads the word during the update
    // gets the new value. PartyCliReset keeps this word.
    PartyCliCtx().serverWord = netclidesc::Reader(record).Word();
    MissionCliUpdateTournamentNotice();
    return 1;
}

int OnAltMissions(const uint8_t* record, void*) {
    const uint32_t on = netclidesc::Reader(record).Word();
    PartyCliSetStateBit(PARTY_STATE_ALT_MISSIONS, on != 0);
    // Listeners get the word as it was sent, while the state bit only records whether it was zero.
    // A value of 2 sets the bit and is broadcast as 2.
    PartyCliBroadcast(UI_MSG_PARTY_ALT_MISSIONS, &on);
    return 1;
}

int OnHenchmanAdd(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t partyId = reader.Word();
    const uint32_t agentId = reader.Word();
    const std::u16string name = reader.Text(PARTY_HENCHMAN_NAME_CHARS);
    const uint32_t valueA = reader.Word();
    PartyCliOnHenchmanAdd(partyId, agentId, name.c_str(), valueA, reader.Word());
    return 1;
}

int OnHenchmanRemove(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t partyId = reader.Word();
    const uint32_t agentId = reader.Word();
    PartyCliParty* party = PartyCliFind(partyId);
    uint32_t index = 0;
    // The index is meaningful only when the search succeeds, and the party pointer is tested
    // first, so the code below can use both without further checks.
    if (!party || !PartyCliFindHenchman(partyId, agentId, &index)) {
        LogMsgA(2, "Party %u has no henchman %u to remove: ignored.", partyId, agentId);
        return 1;
    }
    party->henchmen.erase(party->henchmen.begin() + index);
    // Set by the handlers here that take henchmen or heroes out of a party. New code that edits
    // those lists directly should set it too.
    party->changed = true;
    // PartyCliEventId gives 0 for the own party and the real id for others, so listeners can
    // recognise their own party without a lookup.
    const uint32_t event[2] = {PartyCliEventId(*party), agentId};
    PartyCliBroadcast(UI_MSG_PARTY_HENCHMAN_REMOVE, event);
    // Comes after the erase, so the agent is no longer listed as a henchman when its mark is
    // worked out again.
    AvCharUpdatePartyMark(agentId);
    return 1;
}

int OnHenchmenClear(const uint8_t* record, void*) {
    const uint32_t partyId = netclidesc::Reader(record).Word();
    PartyCliParty* party = PartyCliFind(partyId);
    if (!party) {
        LogMsgA(2, "Henchmen of unknown party %u: ignored.", partyId);
        return 1;
    }
    party->henchmen.clear();
    party->changed = true;
    const uint32_t event = PartyCliEventId(*party);
    PartyCliBroadcast(UI_MSG_PARTY_HENCHMEN_CLEAR, &event);
    // Once the list is cleared, the ids of its agents are gone, so the marks of all agents are
    // refreshed instead of a single one as in OnHenchmanRemove.
    PartyCliMarkAllAgents();
    return 1;
}

int OnHeroAdd(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t partyId = reader.Word();
    const uint32_t owner = reader.Word();
    const uint32_t heroAgent = reader.Word();
    const uint32_t heroId = reader.Word();
    PartyCliOnHeroAdd(partyId, owner, heroAgent, heroId, reader.Word());
    return 1;
}

int OnHeroRemove(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t partyId = reader.Word();
    const uint32_t owner = reader.Word();
    const uint32_t heroAgent = reader.Word();
    PartyCliParty* party = PartyCliFind(partyId);
    if (!party) {
        LogMsgA(2, "Hero %u of unknown party %u: ignored.", heroAgent, partyId);
        return 1;
    }
    std::vector<PartyCliHero>& heroes = party->heroes;
    for (auto pos = heroes.begin(); pos != heroes.end(); ++pos) {
        // The hero is matched by its agent id alone. The owner from the message is not compared
        // and only goes into the event.
        if (pos->agentId != heroAgent)
            continue;
        // Copied out first, because the erase destroys the entry and the event still needs its id.
        const uint32_t heroId = pos->heroId;
        heroes.erase(pos);
        // A hero with id 0 is removed without an event.
        if (heroId) {
            const uint32_t event[4] = {PartyCliEventId(*party), heroAgent, owner, heroId};
            PartyCliBroadcast(UI_MSG_PARTY_HERO_REMOVE, event);
        }
        // Needed after the erase, which leaves pos invalid, so the loop must not step it again. It
        // also means that one message removes one hero at most.
        break;
    }
    // Reached whether or not a hero matched, so the agent's mark is refreshed in both cases.
    party->changed = true;
    AvCharUpdatePartyMark(heroAgent);
    return 1;
}

// One body serves messages 451 and 452: SENT picks the list and MSG the event. The event goes out
// only when the link was made, so an unknown party or one already in a list stays silent.
template <bool SENT, uint32_t MSG> int OnInviteLink(const uint8_t* record, void*) {
    const uint32_t partyId = netclidesc::Reader(record).Word();
    if (PartyCliOnInviteLink(partyId, SENT))
        PartyCliBroadcast(MSG, &partyId);
    return 1;
}

// Messages 453 to 456 share one UI event and differ in the list they search and in REASON. For
// example, 455 unlinks from the received list and reports PARTY_INVITE_RECEIVED_GONE2, so a
// listener can tell it from 454.
template <bool SENT, uint32_t REASON> int OnInviteUnlink(const uint8_t* record, void*) {
    const uint32_t partyId = netclidesc::Reader(record).Word();
    if (PartyCliOnInviteUnlink(partyId, SENT)) {
        const uint32_t event[2] = {partyId, REASON};
        PartyCliBroadcast(UI_MSG_PARTY_INVITE_REMOVE, event);
    }
    return 1;
}

int OnLeader(const uint8_t* record, void*) {
    PartyCliOnLeader(netclidesc::Reader(record).Word());
    return 1;
}

int OnPlayerAdd(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t partyId = reader.Word();
    const uint32_t playerId = reader.Word();
    PartyCliOnPlayerAdd(partyId, playerId, reader.Word());
    return 1;
}

// 459-462 and 464: one player flag of a listed player.
void SetPlayerFlag(const uint8_t* record, uint32_t flag, bool on, uint32_t msg) {
    // Reads the record from its start with its own reader, so callers pass the whole record, even
    // when they have already read from it.
    netclidesc::Reader reader(record);
    const uint32_t partyId = reader.Word();
    const uint32_t playerId = reader.Word();
    PartyCliParty* party = PartyCliFind(partyId);
    uint32_t index = 0;
    if (!party || !PartyCliFindPlayer(partyId, playerId, &index)) {
        LogMsgA(2, "Party %u has no player %u to flag: ignored.", partyId, playerId);
        return;
    }
    PartyCliPlayer& player = party->players[index];
    // Only the named bit changes. With flags at 3, switching off bit 1 leaves 2, and switching it
    // on again gives 3. The event follows even if the bit already had the wanted value.
    player.flags = on ? player.flags | flag : player.flags & ~flag;
    // The event points at the entry inside the party's player list, so a listener that wants to
    // keep the data has to copy it before the list changes.
    const PartyCliEntryEvent event = {PartyCliEventId(*party), &player};
    PartyCliBroadcast(msg, &event);
}

// The table calls a handler with the record and a context pointer only, so the flag, its new state
// and the event are fixed as template arguments. Four rows share this one body.
template <uint32_t FLAG, bool ON, uint32_t MSG> int OnPlayerFlag(const uint8_t* record, void*) {
    SetPlayerFlag(record, FLAG, ON, MSG);
    return 1;
}

int OnPlayerToggle(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    // Two reads only step over the party and player ids to reach the third field. SetPlayerFlag
    // reads those ids again by itself.
    reader.Word();
    reader.Word();
    SetPlayerFlag(record, PARTY_PLAYER_TOGGLE, reader.Word() != 0, UI_MSG_PARTY_PLAYER_TOGGLE);
    return 1;
}

int OnPlayerRemove(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t partyId = reader.Word();
    PartyCliOnPlayerRemove(partyId, reader.Word());
    return 1;
}

int OnBuildBegin(const uint8_t* record, void*) {
    // Until the matching OnBuildEnd, entries added to this party raise no events. A second begin
    // is ignored while a build is running, so two parties cannot be built at once.
    PartyCliOnBuildBegin(netclidesc::Reader(record).Word());
    return 1;
}

int OnBuildEnd(const uint8_t* record, void*) {
    // Ends the build only if the id is that of the party being built. Any other id leaves the
    // running build open.
    PartyCliOnBuildEnd(netclidesc::Reader(record).Word());
    return 1;
}

// Shown as the mission channel's message 411 is.
int OnMessage(const uint8_t* record, void*) {
    const std::u16string text = netclidesc::Reader(record).Text(PARTY_TEXT_CHARS);
    // The event is an array with one pointer in it. The text sits in a named string so that the
    // pointer stays valid during the broadcast.
    const char16_t* words[1] = {text.c_str()};
    PartyCliBroadcast(UI_MSG_MISSION_MESSAGE_411, words);
    return 1;
}

int OnFlag8(const uint8_t*, void*) {
    // These handlers only ever set this bit. PartyCliReset is what brings the state flags back to
    // zero.
    PartyCliSetStateBit(PARTY_STATE_FLAG8, true);
    PartyCliBroadcast(UI_MSG_PARTY_FLAG8, nullptr);
    return 1;
}

int OnCancelResult(const uint8_t* record, void*) {
    PartyCliSetStateBit(PARTY_STATE_CANCEL_PENDING, false);
    PartyCliPostCode(UI_MSG_PARTY_CANCEL_RESULT, netclidesc::Reader(record).Word());
    return 1;
}

int OnChoices(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t count = reader.Word();
    // The array takes its full area in the record however many values are used, so all of it is
    // consumed here. Stepping by count alone would leave the reader inside the array, and the
    // details below would be read from the wrong place.
    const uint8_t* values = reader.Bytes(2 * PARTY_CHOICES_MAX);
    std::vector<uint32_t> choices;
    // Values are two bytes wide and packed, unlike the scalars, so with a count of 3 they come
    // from offsets 0, 2 and 4 and are widened to 32 bits.
    for (uint32_t i = 0; i < count; ++i)
        choices.push_back(LoadU16(values + 2 * i));
    const uint32_t details = reader.Word();
    std::vector<uint32_t> words;
    // Each detail is three words and they are passed on flat, so 2 details give 6 words, with the
    // second one starting at index 3.
    for (uint32_t i = 0; i < 3 * details; ++i)
        words.push_back(reader.Word());
    PartyCliOnChoices(choices, words);
    return 1;
}

int OnRedirect(const uint8_t*, void*) {
    PartyCliOnRedirect();
    PartyCliBroadcast(UI_MSG_PARTY_REDIRECT, nullptr);
    return 1;
}

int OnMode(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t mode = reader.Word();
    const uint32_t flag = reader.Word();
    const std::u16string text = reader.Text(PARTY_TEXT_CHARS);
    // Taken before PartyCliOnMode runs, because that call stores the new mode and the comparison
    // below would otherwise find no difference.
    const uint32_t before = PartyCliCtx().mode;
    // Called even when the mode is the same, since the flag that comes with it may have changed.
    PartyCliOnMode(mode, flag);
    if (mode == before)
        return 1;
    // The text is shown only on leaving mode 0. Going from 0 to 2 shows it, while 2 to 3 does not,
    // and an empty text raises no event.
    if (!before && !text.empty()) {
        const PartyCliStatusEvent event = {text.c_str(), flag, 0};
        PartyCliBroadcast(UI_MSG_PARTY_STATUS_TEXT, &event);
    }
    // Runs for every real change of mode, including the return to 0, with or without a text.
    MissionCliUpdateTournamentNotice();
    return 1;
}

int OnValue(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t partyId = reader.Word();
    const uint32_t value = reader.Word();
    PartyCliParty* party = PartyCliFind(partyId);
    if (!party) {
        LogMsgA(2, "Value of unknown party %u: ignored.", partyId);
        return 1;
    }
    // Unlike the henchman and hero edits, this leaves the party's changed mark alone, as no list
    // of members is touched.
    party->value = value;
    const uint32_t event[2] = {PartyCliEventId(*party), value};
    PartyCliBroadcast(UI_MSG_PARTY_VALUE, event);
    return 1;
}

int OnTravelResult(const uint8_t* record, void*) {
    PartyCliOnTravelResult(netclidesc::Reader(record).Word());
    return 1;
}

int OnTravelText(const uint8_t* record, void*) {
    const std::u16string text = netclidesc::Reader(record).Text(PARTY_TEXT_CHARS);
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, false);
    // The same event carries the answers of 482 and 483. The second field is a text index for 483
    // and this fixed target for 482, which brings its own text.
    const PartyCliTravelEvent event = {PARTY_RESULT_ALLOWED, PARTY_TRAVEL_TARGET_MESSAGE,
                                       text.c_str()};
    PartyCliBroadcast(UI_MSG_PARTY_TRAVEL_RESULT, &event);
    return 1;
}

// 483 and 484 name one of the texts of codes 80-87; the window showing them needs a text.
const char16_t* IndexedText(uint32_t index) {
    // Index 7 leads to code 87 and is the last one accepted, while 8 is logged and gives null. The
    // result can thus be null, and both callers test for it.
    if (index >= INDEXED_TEXTS) {
        LogMsgA(2, "Party text index %u is past the table: ignored.", index);
        return nullptr;
    }
    return PartyCliResultText(PARTY_RESULT_ALLOWED + index);
}

int OnTravelIndex(const uint8_t* record, void*) {
    const uint32_t index = netclidesc::Reader(record).Word();
    // Cleared before the index is looked at, so an index past the table still ends the wait for a
    // travel answer, even though no event follows.
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, false);
    const char16_t* text = IndexedText(index);
    if (!text)
        return 1;
    const PartyCliTravelEvent event = {PARTY_RESULT_ALLOWED, index, text};
    PartyCliBroadcast(UI_MSG_PARTY_TRAVEL_RESULT, &event);
    return 1;
}

int OnText(const uint8_t* record, void*) {
    const uint32_t index = netclidesc::Reader(record).Word();
    const char16_t* text = IndexedText(index);
    // With no text there is nothing for the window to show, so the message ends here. Unlike
    // OnTravelIndex, this handler leaves the pending travel bit as it is.
    if (!text)
        return 1;
    const PartyCliTextEvent event = {index, text};
    PartyCliBroadcast(UI_MSG_PARTY_TEXT, &event);
    return 1;
}

// ReadBattle reads these six fields in this order for both messages, so a change here needs the
// same change there.
#define BATTLE_FIELDS U8, U8, Str(PARTY_BATTLE_NAME_CHARS), U32, U8, U32

// U8 and U16 name the type on the wire. In the unpacked record a scalar fills a 32-bit slot, which
// is why the handlers read them all with the same Word().
NETCLI_DESC(r433, PARTY_SRV_OWN_PARTY, U16, U8);
NETCLI_DESC(r434, PARTY_SRV_BATTLE, BATTLE_FIELDS);
NETCLI_DESC(r435, PARTY_SRV_BATTLES_CLEAR);
NETCLI_DESC(r436, PARTY_SRV_BATTLE_BATCHED, BATTLE_FIELDS);
NETCLI_DESC(r437, PARTY_SRV_BATTLES_END);
NETCLI_DESC(r438, PARTY_SRV_BATTLE_REMOVE, U8);
NETCLI_DESC(r439, PARTY_SRV_BATTLE_REFUSED, U8);
NETCLI_DESC(r440, PARTY_SRV_BATTLE_MODE_ON);
NETCLI_DESC(r441, PARTY_SRV_BATTLE_MODE_OFF);
NETCLI_DESC(r442, PARTY_SRV_STATUS_TEXT, U16, U8, Str(PARTY_TEXT_CHARS));
NETCLI_DESC(r443, PARTY_SRV_NOTICE, U8);
NETCLI_DESC(r444, PARTY_SRV_SERVER_WORD, U32);
NETCLI_DESC(r445, PARTY_SRV_ALT_MISSIONS, U8);
// The name stands between the ids and the two values, and it takes its full area in the record
// even when short. OnHenchmanAdd therefore has to read it before the values.
NETCLI_DESC(r446, PARTY_SRV_HENCHMAN_ADD, U16, U16, Str(PARTY_HENCHMAN_NAME_CHARS), U8, U8);
NETCLI_DESC(r447, PARTY_SRV_HENCHMAN_REMOVE, U16, U16);
NETCLI_DESC(r448, PARTY_SRV_HENCHMEN_CLEAR, U16);
NETCLI_DESC(r449, PARTY_SRV_HERO_ADD, U16, U16, U16, U8, U8);
NETCLI_DESC(r450, PARTY_SRV_HERO_REMOVE, U16, U16, U16);
NETCLI_DESC(r451, PARTY_SRV_INVITE_SENT, U16);
NETCLI_DESC(r452, PARTY_SRV_INVITE_RECEIVED, U16);
NETCLI_DESC(r453, PARTY_SRV_INVITE_SENT_REMOVE, U16);
NETCLI_DESC(r454, PARTY_SRV_INVITE_RECEIVED_REMOVE, U16);
NETCLI_DESC(r455, PARTY_SRV_INVITE_RECEIVED_REMOVE2, U16);
NETCLI_DESC(r456, PARTY_SRV_INVITE_SENT_REMOVE3, U16);
NETCLI_DESC(r457, PARTY_SRV_LEADER, U8);
NETCLI_DESC(r458, PARTY_SRV_PLAYER_ADD, U16, U16, U8);
NETCLI_DESC(r459, PARTY_SRV_PLAYER_FLAG2_CLEAR, U16, U16);
NETCLI_DESC(r460, PARTY_SRV_PLAYER_FLAG2_SET, U16, U16);
NETCLI_DESC(r461, PARTY_SRV_PLAYER_FLAG0_SET, U16, U16);
NETCLI_DESC(r462, PARTY_SRV_PLAYER_FLAG0_CLEAR, U16, U16);
NETCLI_DESC(r463, PARTY_SRV_PLAYER_REMOVE, U16, U16);
NETCLI_DESC(r464, PARTY_SRV_PLAYER_TOGGLE, U16, U16, U8);
NETCLI_DESC(r465, PARTY_SRV_BUILD_BEGIN, U16);
NETCLI_DESC(r466, PARTY_SRV_BUILD_END, U16);
NETCLI_DESC(r467, PARTY_SRV_MESSAGE, Str(PARTY_TEXT_CHARS));
NETCLI_DESC(r468, PARTY_SRV_FLAG8);
NETCLI_DESC(r469, PARTY_SRV_CANCEL_RESULT, U8);
// Four parts: the count of the u16 values, the values themselves, the count of the details, and
// three words for each detail. The element shift of 1 stands for two bytes per value. OnChoices
// depends on this order.
NETCLI_DESC(r470, PARTY_SRV_CHOICES, MsgField(MSG_FIELD_COUNT, PARTY_CHOICES_MAX, U16_ELEMENTS),
            ARRAY, Items(PARTY_CHOICES_MAX), WORD3);
NETCLI_DESC(r471, PARTY_SRV_REDIRECT);
NETCLI_DESC(r472, PARTY_SRV_MODE, U8, U8, Str(PARTY_TEXT_CHARS));
NETCLI_DESC(r473, PARTY_SRV_VALUE, U16, U8);
NETCLI_DESC(r474, PARTY_SRV_SEARCH_REQUEST_SET, U16, U16);
NETCLI_DESC(r475, PARTY_SRV_SEARCH_REQUEST_CLEAR, U16, U16);
NETCLI_DESC(r476, PARTY_SRV_SEARCH_ENTRY, U16, U16, U8, U8, U8, U8, U8,
            Str(PARTY_SEARCH_DESCRIPTION_CHARS), Str(PARTY_SEARCH_NAME_CHARS), U8, U8, U8, U32);
NETCLI_DESC(r477, PARTY_SRV_SEARCH_OWN, U16);
NETCLI_DESC(r478, PARTY_SRV_SEARCH_REMOVE, U16);
NETCLI_DESC(r479, PARTY_SRV_SEARCH_VALUES, U16, U8, U8);
NETCLI_DESC(r480, PARTY_SRV_SEARCH_CATEGORY, U16, U8, U8);
NETCLI_DESC(r481, PARTY_SRV_TRAVEL_RESULT, U8);
NETCLI_DESC(r482, PARTY_SRV_TRAVEL_TEXT, Str(PARTY_TEXT_CHARS));
NETCLI_DESC(r483, PARTY_SRV_TRAVEL_INDEX, U8);
NETCLI_DESC(r484, PARTY_SRV_TEXT, U8);

// The field count comes from sizeof, so name must be the descriptor array itself. A pointer would
// compile and give a wrong count.
#define ROW(name, proc)                                                                            \
    { name, sizeof(name) / sizeof(name[0]), proc }

// Handlers with template arguments are wrapped in parentheses, because the preprocessor would
// otherwise take the comma between those arguments as the start of a third macro argument.
const MsgRecvEntry RECV[] = {
    ROW(r433, OnOwnParty),
    ROW(r434, OnBattle),
    ROW(r435, OnBattlesClear),
    ROW(r436, OnBattleBatched),
    ROW(r437, OnBattlesEnd),
    ROW(r438, OnBattleRemove),
    ROW(r439, OnBattleRefused),
    ROW(r440, OnBattleModeOn),
    ROW(r441, OnBattleModeOff),
    ROW(r442, OnStatusText),
    ROW(r443, OnNotice),
    ROW(r444, OnServerWord),
    ROW(r445, OnAltMissions),
    ROW(r446, OnHenchmanAdd),
    ROW(r447, OnHenchmanRemove),
    ROW(r448, OnHenchmenClear),
    ROW(r449, OnHeroAdd),
    ROW(r450, OnHeroRemove),
    ROW(r451, (OnInviteLink<true, UI_MSG_PARTY_INVITE_SENT>)),
    ROW(r452, (OnInviteLink<false, UI_MSG_PARTY_INVITE_RECEIVED>)),
    ROW(r453, (OnInviteUnlink<true, PARTY_INVITE_SENT_GONE>)),
    ROW(r454, (OnInviteUnlink<false, PARTY_INVITE_RECEIVED_GONE>)),
    ROW(r455, (OnInviteUnlink<false, PARTY_INVITE_RECEIVED_GONE2>)),
    ROW(r456, (OnInviteUnlink<true, PARTY_INVITE_SENT_GONE3>)),
    ROW(r457, OnLeader),
    ROW(r458, OnPlayerAdd),
    ROW(r459, (OnPlayerFlag<PARTY_PLAYER_FLAG2, false, UI_MSG_PARTY_PLAYER_FLAG2_CLEAR>)),
    ROW(r460, (OnPlayerFlag<PARTY_PLAYER_FLAG2, true, UI_MSG_PARTY_PLAYER_FLAG2_SET>)),
    ROW(r461, (OnPlayerFlag<PARTY_PLAYER_FLAG0, true, UI_MSG_PARTY_PLAYER_FLAG0_SET>)),
    ROW(r462, (OnPlayerFlag<PARTY_PLAYER_FLAG0, false, UI_MSG_PARTY_PLAYER_FLAG0_CLEAR>)),
    ROW(r463, OnPlayerRemove),
    ROW(r464, OnPlayerToggle),
    ROW(r465, OnBuildBegin),
    ROW(r466, OnBuildEnd),
    ROW(r467, OnMessage),
    ROW(r468, OnFlag8),
    ROW(r469, OnCancelResult),
    ROW(r470, OnChoices),
    ROW(r471, OnRedirect),
    ROW(r472, OnMode),
    ROW(r473, OnValue),
    ROW(r474, PartyCliOnSearchRequestSet),
    ROW(r475, PartyCliOnSearchRequestClear),
    ROW(r476, PartyCliOnSearchEntry),
    ROW(r477, PartyCliOnSearchOwn),
    ROW(r478, PartyCliOnSearchRemove),
    ROW(r479, PartyCliOnSearchValues),
    ROW(r480, PartyCliOnSearchCategory),
    ROW(r481, OnTravelResult),
    ROW(r482, OnTravelText),
    ROW(r483, OnTravelIndex),
    ROW(r484, OnText),
};

// The same rows as bare descriptors, for the game peer and the tests.
const MsgSendEntry RECV_DESCS[] = {
    NETCLI_ENTRY(r433), NETCLI_ENTRY(r434), NETCLI_ENTRY(r435), NETCLI_ENTRY(r436),
    NETCLI_ENTRY(r437), NETCLI_ENTRY(r438), NETCLI_ENTRY(r439), NETCLI_ENTRY(r440),
    NETCLI_ENTRY(r441), NETCLI_ENTRY(r442), NETCLI_ENTRY(r443), NETCLI_ENTRY(r444),
    NETCLI_ENTRY(r445), NETCLI_ENTRY(r446), NETCLI_ENTRY(r447), NETCLI_ENTRY(r448),
    NETCLI_ENTRY(r449), NETCLI_ENTRY(r450), NETCLI_ENTRY(r451), NETCLI_ENTRY(r452),
    NETCLI_ENTRY(r453), NETCLI_ENTRY(r454), NETCLI_ENTRY(r455), NETCLI_ENTRY(r456),
    NETCLI_ENTRY(r457), NETCLI_ENTRY(r458), NETCLI_ENTRY(r459), NETCLI_ENTRY(r460),
    NETCLI_ENTRY(r461), NETCLI_ENTRY(r462), NETCLI_ENTRY(r463), NETCLI_ENTRY(r464),
    NETCLI_ENTRY(r465), NETCLI_ENTRY(r466), NETCLI_ENTRY(r467), NETCLI_ENTRY(r468),
    NETCLI_ENTRY(r469), NETCLI_ENTRY(r470), NETCLI_ENTRY(r471), NETCLI_ENTRY(r472),
    NETCLI_ENTRY(r473), NETCLI_ENTRY(r474), NETCLI_ENTRY(r475), NETCLI_ENTRY(r476),
    NETCLI_ENTRY(r477), NETCLI_ENTRY(r478), NETCLI_ENTRY(r479), NETCLI_ENTRY(r480),
    NETCLI_ENTRY(r481), NETCLI_ENTRY(r482), NETCLI_ENTRY(r483), NETCLI_ENTRY(r484),
};
// Catches a row added to one list and forgotten in the other. It compares only the lengths, so the
// order and the pairing of the rows still have to be kept by hand.
static_assert(sizeof(RECV) / sizeof(RECV[0]) == sizeof(RECV_DESCS) / sizeof(RECV_DESCS[0]));

} // namespace

// PartyCliRegisterChannel takes its received rows from here. The table is static, so the caller
// keeps the pointer without owning it.
const MsgRecvEntry* PartyCliRecvTable(unsigned* count) {
    *count = sizeof(RECV) / sizeof(RECV[0]);
    return RECV;
}

// Gives the layouts without the handlers, in the entry type used for sending, so that the other
// end of the channel can pack these messages.
const MsgSendEntry* PartyCliRecvDescs(unsigned* count) {
    *count = sizeof(RECV_DESCS) / sizeof(RECV_DESCS[0]);
    return RECV_DESCS;
}

#undef BATTLE_FIELDS
#undef ROW
