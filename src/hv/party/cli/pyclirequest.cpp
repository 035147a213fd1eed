// The party's requests: each checks the local state, then sends its party-channel message or
// reports why it cannot be made.
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/comm/commapi.h"
#include "hv/const/constmission.h"
#include "hv/party/cli/pycliint.h"
#include "hv/party/cli/pycliproto.h"

namespace {

constexpr uint32_t COMM_TYPE_PARTY = 10; // the chat channel of party notices

PartyCliContext& Ctx() {
    return PartyCliCtx();
}

// True as soon as one of the given bits is set, so a mask such as PARTY_STATE_PENDING asks whether
// anything it covers is pending.
bool Has(uint32_t bits) {
    return Ctx().stateFlags & bits;
}

bool IsLeader() {
    return Has(PARTY_STATE_LEADER);
}

// The requests on the own party need one; the interface offers them only then.
bool HasOwnParty(const char* request) {
    // A missing own party is logged and gives no event. Callers must return on false, since some
    // of them go on to use the own party.
    if (Ctx().own)
        return true;
    LogMsgA(2, "%s without a party: nothing sent.", request);
    return false;
}

// Refusals of the battle-mode and cancel requests: a chat post and a notice.
void Notice(uint32_t code) {
    PartyCliPostCode(UI_MSG_PARTY_NOTICE, code);
}

// Refusals of the travel requests: the travel result, no chat post.
void TravelRefused(uint32_t code) {
    // The text may be null for a code without an entry. The event lives on the stack and is gone
    // once this function returns.
    const PartyCliTravelEvent event = {code, PARTY_TRAVEL_TARGET_MESSAGE, PartyCliResultText(code)};
    PartyCliBroadcast(UI_MSG_PARTY_TRAVEL_RESULT, &event);
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, false);
}

// Later checks overrule earlier ones: something pending beats the wrong battle mode, which beats
// missing leadership. A member who is not leader and asks while a request is pending is told
// PARTY_RESULT_PENDING. wantBattleMode is the state the party must be in now, not the one it asks
// for.
uint32_t BattleModeRequest(uint32_t id, bool wantBattleMode) {
    if (!HasOwnParty("Battle mode request"))
        return PARTY_RESULT_NOT_NOW;
    uint32_t code = IsLeader() ? PARTY_RESULT_ALLOWED : PARTY_RESULT_NOT_LEADER;
    if (Has(PARTY_STATE_BATTLE_MODE) != wantBattleMode)
        code = PARTY_RESULT_NOT_NOW;
    if (Has(PARTY_STATE_PENDING))
        code = PARTY_RESULT_PENDING;
    if (code != PARTY_RESULT_ALLOWED) {
        Notice(code);
        return code;
    }
    PartyCliSendEmpty(id);
    // Raised after sending, so a second request is refused until an answer clears the bit.
    PartyCliSetStateBit(PARTY_STATE_BATTLE_PENDING, true);
    return code;
}

// The checks run in a fixed order: pending, then battle mode with no mode set, then leadership,
// then the battle itself. A member who is not leader therefore gets PARTY_RESULT_NOT_LEADER even
// for an unknown battle.
uint32_t SelectCode(uint32_t battleIndex) {
    const PartyCliContext& context = Ctx();
    // Index 0 means no battle, and a slot inside the list can be empty. The bounds test must come
    // before the slot is read.
    const bool battleKnown =
        battleIndex && battleIndex < context.battles.size() && context.battles[battleIndex];
    const uint32_t wanted = battleKnown ? PARTY_RESULT_ALLOWED : PARTY_RESULT_NOT_NOW;
    if (Has(PARTY_STATE_PENDING))
        return PARTY_RESULT_PENDING;
    if (Has(PARTY_STATE_BATTLE_MODE) && !context.mode)
        return IsLeader() ? wanted : PARTY_RESULT_NOT_LEADER;
    return PARTY_RESULT_NOT_NOW;
}

// A mode already set outranks missing leadership, and a pending request outranks both.
uint32_t EnterCode() {
    uint32_t code = Ctx().mode ? PARTY_RESULT_NOT_NOW
                               : (IsLeader() ? PARTY_RESULT_ALLOWED : PARTY_RESULT_NOT_LEADER);
    if (Has(PARTY_STATE_PENDING))
        code = PARTY_RESULT_PENDING;
    return code;
}

bool IdInList(const std::vector<uint32_t>& list, uint32_t partyId) {
    for (uint32_t id : list) {
        if (id == partyId)
            return true;
    }
    return false;
}

// The invitation and managing requests go out only from the leader.
void LeaderSend(const char* request, uint32_t id, uint32_t value) {
    if (!HasOwnParty(request) || !IsLeader())
        return;
    PartyCliSendValue(id, value);
}

} // namespace

void PartyCliSendEmpty(uint32_t id) {
    // The record is not zeroed, so the stores must cover all of its bytes; otherwise stack
    // contents would be sent. The same holds for the other records here that lack an initializer.
    uint8_t record[PARTY_MSG_EMPTY_BYTES];
    StoreU32(record, id);
    PartyCliSend(sizeof(record), record);
}

void PartyCliSendValue(uint32_t id, uint32_t value) {
    uint8_t record[PARTY_MSG_VALUE_BYTES];
    StoreU32(record, id);
    StoreU32(record + PARTY_MSG_VALUE, value);
    PartyCliSend(sizeof(record), record);
}

// Copies at most chars - 1 units and writes no terminator, so the caller must pass a zeroed area.
// With chars 4, the text "Arena" becomes "Are" followed by the zero already there. A null text
// leaves the area as it is.
void PartyCliStoreText(uint8_t* area, uint32_t chars, const char16_t* text) {
    for (uint32_t i = 0; text && text[i] && i + 1 < chars; ++i)
        StoreU16(area + 2 * i, text[i]);
}

uint32_t PartyCliBattleEnter() {
    return BattleModeRequest(PARTY_CLI_BATTLE_ENTER, false);
}

uint32_t PartyCliBattleLeave() {
    return BattleModeRequest(PARTY_CLI_BATTLE_LEAVE, true);
}

uint32_t PartyCliCancelEnter() {
    if (!HasOwnParty("Cancel request"))
        return PARTY_RESULT_NOT_NOW;
    // Needs no leadership and ignores a pending battle mode request. Both blocking cases answer
    // PARTY_RESULT_NOT_NOW, not PARTY_RESULT_PENDING.
    if (Has(PARTY_STATE_CANCEL_PENDING | PARTY_STATE_TRAVEL_PENDING)) {
        Notice(PARTY_RESULT_NOT_NOW);
        return PARTY_RESULT_NOT_NOW;
    }
    PartyCliSendEmpty(PARTY_CLI_CANCEL_ENTER);
    PartyCliSetStateBit(PARTY_STATE_CANCEL_PENDING, true);
    return PARTY_RESULT_ALLOWED;
}

uint32_t PartyCliBattleSelect(uint32_t battleIndex, const char16_t* text) {
    if (!HasOwnParty("Battle request"))
        return PARTY_RESULT_NOT_NOW;
    const uint32_t code = SelectCode(battleIndex);
    if (code != PARTY_RESULT_ALLOWED) {
        TravelRefused(code);
        return code;
    }
    // Zeroed because PartyCliStoreText relies on it for the terminator and for the unused rest of
    // the text.
    uint8_t record[PARTY_MSG_SELECT_BYTES] = {};
    StoreU32(record, PARTY_CLI_BATTLE_SELECT);
    StoreU32(record + PARTY_SELECT_INDEX, battleIndex);
    PartyCliStoreText(record + PARTY_SELECT_TEXT, PARTY_SELECT_TEXT_CHARS, text);
    PartyCliSend(sizeof(record), record);
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, true);
    return code;
}

uint32_t PartyCliBattleSelectByTournament(uint32_t tournamentId) {
    uint32_t index = 0;
    // Stays 0 when no battle has this tournament id. PartyCliBattleSelect then treats it as an
    // unknown battle and refuses in the usual way. With several matches the first one is taken.
    uint32_t battleIndex = 0;
    while (const PartyCliBattle* battle = PartyCliNextBattle(&index)) {
        if (battle->tournamentId == tournamentId) {
            battleIndex = battle->index;
            break;
        }
    }
    return PartyCliBattleSelect(battleIndex, u"");
}

uint32_t PartyCliEnter(uint32_t value) {
    // MISSIONS is one past the valid mission ids and selects the short message without a mission;
    // the last argument is not sent in that case.
    return PartyCliEnterMission(MISSIONS, value, 0);
}

uint32_t PartyCliEnterMission(uint32_t mission, uint32_t value, uint32_t value2) {
    if (!HasOwnParty("Enter request"))
        return PARTY_RESULT_NOT_NOW;
    const uint32_t code = EnterCode();
    if (code != PARTY_RESULT_ALLOWED) {
        TravelRefused(code);
        return code;
    }
    if (mission >= MISSIONS) {
        PartyCliSendValue(PARTY_CLI_ENTER, value);
    } else {
        uint8_t record[PARTY_MSG_ENTER_MISSION_BYTES];
        StoreU32(record, PARTY_CLI_ENTER_MISSION);
        StoreU32(record + PARTY_ENTER_MISSION, mission);
        StoreU32(record + PARTY_ENTER_VALUE, value);
        StoreU32(record + PARTY_ENTER_VALUE2, value2);
        PartyCliSend(sizeof(record), record);
    }
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, true);
    return code;
}

void PartyCliRedirectAccept() {
    // Any unmet condition ends the call silently, unlike the travel requests, which report a code.
    if (!IsLeader() || !Has(PARTY_STATE_REDIRECT) || Has(PARTY_STATE_PENDING) || Ctx().mode)
        return;
    PartyCliSendEmpty(PARTY_CLI_REDIRECT_ACCEPT);
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, true);
}

void PartyCliRequestChoices() {
    PartyCliContext& context = Ctx();
    // Lists that are already known are announced locally and nothing is sent. Otherwise the server
    // is asked, and this call itself gives no event.
    if (context.choicesKnown) {
        const PartyCliChoices lists = {&context.choices, &context.choiceDetails};
        PartyCliBroadcast(UI_MSG_PARTY_CHOICES, &lists);
        return;
    }
    PartyCliSendEmpty(PARTY_CLI_REQUEST_CHOICES);
}

void PartyCliSetAltMissions(uint32_t on) {
    if (!HasOwnParty("Mission set request"))
        return;
    // The local bit changes at once, without waiting for the server. Any nonzero value counts as
    // on, so 5 is sent as 1.
    PartyCliSetStateBit(PARTY_STATE_ALT_MISSIONS, on != 0);
    PartyCliSendValue(PARTY_CLI_ALT_MISSIONS, on ? 1 : 0);
}

void PartyCliAcceptInvite(uint32_t partyId) {
    // The id must be in the received list, so an invitation withdrawn in the meantime cannot be
    // answered. The entry is not removed here.
    if (!IdInList(Ctx().invitesReceived, partyId)) {
        LogMsgA(2, "Party %u did not invite: nothing sent.", partyId);
        return;
    }
    LeaderSend("Invitation answer", PARTY_CLI_INVITE_ACCEPT, partyId);
}

void PartyCliDeclineInvite(uint32_t partyId) {
    if (!IdInList(Ctx().invitesReceived, partyId)) {
        LogMsgA(2, "Party %u did not invite: nothing sent.", partyId);
        return;
    }
    LeaderSend("Invitation answer", PARTY_CLI_INVITE_DECLINE, partyId);
}

void PartyCliCancelInvite(uint32_t partyId) {
    // Looks in the sent list, where the two answers above look in the received one.
    if (!IdInList(Ctx().invitesSent, partyId)) {
        LogMsgA(2, "Party %u was not invited: nothing sent.", partyId);
        return;
    }
    LeaderSend("Invitation cancel", PARTY_CLI_INVITE_CANCEL, partyId);
}

void PartyCliInviteAgent(uint32_t agentId) {
    LeaderSend("Invitation", PARTY_CLI_INVITE_AGENT, agentId);
}

void PartyCliInvitePlayer(uint32_t playerId) {
    LeaderSend("Invitation", PARTY_CLI_INVITE_PLAYER, playerId);
}

void PartyCliInviteByName(const char16_t* name) {
    if (!HasOwnParty("Invitation") || !IsLeader())
        return;
    // Built by hand because the name does not fit the single-value record LeaderSend uses. The
    // zeroed buffer ends a name that was cut to PARTY_INVITE_NAME_CHARS - 1 units; a null name
    // goes out empty.
    uint8_t record[PARTY_MSG_INVITE_NAME_BYTES] = {};
    StoreU32(record, PARTY_CLI_INVITE_NAME);
    PartyCliStoreText(record + PARTY_INVITE_NAME, PARTY_INVITE_NAME_CHARS, name);
    PartyCliSend(sizeof(record), record);
}

void PartyCliKickHenchman(uint32_t agentId) {
    LeaderSend("Kick", PARTY_CLI_KICK_HENCHMAN, agentId);
}

void PartyCliKickPlayer(uint32_t playerId) {
    LeaderSend("Kick", PARTY_CLI_KICK_PLAYER, playerId);
}

void PartyCliLeave() {
    if (!HasOwnParty("Leave request"))
        return;
    const PartyCliParty& own = *Ctx().own;
    // Team agents do not count: alone with them there is no party to leave.
    if (own.players.size() + own.henchmen.size() + own.heroes.size() < 2)
        return;
    PartyCliSendEmpty(PARTY_CLI_LEAVE);
}

void PartyCliSetPlayerToggle(uint32_t on) {
    if (!HasOwnParty("Toggle request"))
        return;
    // The local player flag is not touched here.
    PartyCliSendValue(PARTY_CLI_PLAYER_TOGGLE, on ? 1 : 0);
}

void PartyCliSendDestGuid(const PartyCliDestination& destination, uint32_t value) {
    uint8_t record[PARTY_MSG_DEST_GUID_BYTES];
    StoreU32(record, PARTY_CLI_DEST_GUID);
    // Copies the key word by word in its stored order, so destination.words must hold at least
    // PARTY_DEST_KEY_BYTES / 4 entries.
    for (unsigned i = 0; i < PARTY_DEST_KEY_BYTES / 4; ++i)
        StoreU32(record + PARTY_DEST_KEY + 4 * i, destination.words[i]);
    StoreU32(record + PARTY_DEST_KEY_VALUE, value);
    PartyCliSend(sizeof(record), record);
}

void PartyCliSendDestMap(const PartyCliDestination& destination, uint32_t value) {
    // Maps message order to word index: the first field takes words[6] and the third, at offset 8,
    // takes words[4]. The four fields fill 16 bytes, which is why the value is stored at offset
    // 16.
    static constexpr unsigned WORDS[] = {6, 7, 4, 5}; // mission id first
    uint8_t record[PARTY_MSG_DEST_MAP_BYTES];
    StoreU32(record, PARTY_CLI_DEST_MAP);
    for (unsigned i = 0; i < 4; ++i)
        StoreU32(record + PARTY_DEST_MAP_FIELDS + 4 * i, destination.words[WORDS[i]]);
    StoreU32(record + PARTY_DEST_MAP_FIELDS + 16, value);
    PartyCliSend(sizeof(record), record);
}

void PartyCliSendDestDefault(uint32_t value) {
    PartyCliSendValue(PARTY_CLI_DEST_DEFAULT, value);
}

void PartyCliPostCode(uint32_t msg, uint32_t code) {
    const char16_t* text = PartyCliResultText(code);
    // A code without a text skips the chat post, yet the event below still goes out with a null
    // text, so listeners must allow for that.
    if (text)
        CommCliPostCodedText(COMM_TYPE_PARTY, text);
    const PartyCliCodeEvent event = {code, text};
    PartyCliBroadcast(msg, &event);
}

void PartyCliOnTravelResult(uint32_t code) {
    // Cleared before the broadcast, so a listener that makes a new travel request in response is
    // not refused because of this bit.
    PartyCliSetStateBit(PARTY_STATE_TRAVEL_PENDING, false);
    const PartyCliTravelEvent event = {code, PARTY_TRAVEL_TARGET_MESSAGE, PartyCliResultText(code)};
    PartyCliBroadcast(UI_MSG_PARTY_TRAVEL_RESULT, &event);
}
