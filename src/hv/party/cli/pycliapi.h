// The party client: the player's own party and every other party the game server describes
// (players, henchmen, heroes and team agents), the invitations received and sent, the party
// battles, the party's state flags and pending requests, and the requests themselves, which
// check the local state and then send a party-channel message or say why they cannot.
// Per event context (slot PROP_SLOT_PARTY_CLIENT), game thread.
//
// The rule a reader must know: party id 0 always means the own party, and every event record
// that carries a party id carries 0 for it. What the server's messages say is checked where
// it enters: a message naming a party or player that is not there is logged and ignored.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t PARTY_HENCHMAN_NAME_CHARS = 20;
constexpr uint32_t PARTY_BATTLE_NAME_CHARS = 32;
constexpr uint32_t PARTY_BATTLES_MAX = 20;  // no record is stored once the array has 20 slots
constexpr uint32_t PARTY_RESULT_CODES = 88; // result codes 0-87
constexpr uint32_t PARTY_SELECT_TEXT_CHARS = 64;
constexpr uint32_t PARTY_INVITE_NAME_CHARS = 20;

// Result codes the requests give.
constexpr uint32_t PARTY_RESULT_PENDING = 2;     // another request is pending
constexpr uint32_t PARTY_RESULT_NOT_NOW = 42;    // not possible in the current state
constexpr uint32_t PARTY_RESULT_NOT_LEADER = 55; // the player does not lead the party
constexpr uint32_t PARTY_RESULT_ALLOWED = 80;

// State flags of the party client.
constexpr uint32_t PARTY_STATE_BATTLE_PENDING = 1u << 0; // 150 or 151 sent
constexpr uint32_t PARTY_STATE_CANCEL_PENDING = 1u << 1; // 161 sent
constexpr uint32_t PARTY_STATE_TRAVEL_PENDING = 1u << 2; // 162-165 sent
constexpr uint32_t PARTY_STATE_STATUS = 1u << 3;
constexpr uint32_t PARTY_STATE_ALT_MISSIONS = 1u << 4;
constexpr uint32_t PARTY_STATE_REDIRECT = 1u << 5;
constexpr uint32_t PARTY_STATE_BATTLE_MODE = 1u << 6;
constexpr uint32_t PARTY_STATE_LEADER = 1u << 7;
constexpr uint32_t PARTY_STATE_FLAG8 = 1u << 8;
constexpr uint32_t PARTY_STATE_PENDING =
    PARTY_STATE_BATTLE_PENDING | PARTY_STATE_CANCEL_PENDING | PARTY_STATE_TRAVEL_PENDING;

// Player flags.
constexpr uint32_t PARTY_PLAYER_FLAG0 = 1u << 0;
constexpr uint32_t PARTY_PLAYER_TOGGLE = 1u << 1; // the player's own toggle
constexpr uint32_t PARTY_PLAYER_FLAG2 = 1u << 2;

// Game events.
constexpr uint32_t UI_MSG_PARTY_OWN_PARTY = 0x10000112;         // {party id as received, leader}
constexpr uint32_t UI_MSG_PARTY_MARK = 0x10000113;              // PartyCliMarkEvent
constexpr uint32_t UI_MSG_PARTY_BATTLES = 0x10000114;           // no record
constexpr uint32_t UI_MSG_PARTY_BATTLE_MODE = 0x10000116;       // {1 or 0}
constexpr uint32_t UI_MSG_PARTY_NOTICE = 0x10000117;            // PartyCliCodeEvent
constexpr uint32_t UI_MSG_PARTY_HENCHMAN_ADD = 0x10000119;      // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_HERO_ADD = 0x1000011C;          // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_LEADER = 0x10000120;            // no record
constexpr uint32_t UI_MSG_PARTY_PLAYER_ADD = 0x10000121;        // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_PLAYER_REMOVE = 0x10000126;     // {party id, player id}
constexpr uint32_t UI_MSG_PARTY_MEMBERSHIP_LOCK = 0x10000128;   // {1 or 0}
constexpr uint32_t UI_MSG_PARTY_CHOICES = 0x1000012C;           // PartyCliChoices
constexpr uint32_t UI_MSG_PARTY_ENTERING = 0x1000012E;          // {1 or 0}
constexpr uint32_t UI_MSG_PARTY_TRAVEL_RESULT = 0x10000138;     // PartyCliTravelEvent
constexpr uint32_t UI_MSG_PARTY_TEAM_AGENT_ADD = 0x10000139;    // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_TEAM_AGENT_REMOVE = 0x1000013A; // {party id, agent id}
constexpr uint32_t UI_MSG_PARTY_BATTLE_REFUSED = 0x10000115;    // PartyCliCodeEvent
constexpr uint32_t UI_MSG_PARTY_ALT_MISSIONS = 0x10000118;      // {on}
constexpr uint32_t UI_MSG_PARTY_HENCHMAN_REMOVE = 0x1000011A;   // {party id, agent id}
constexpr uint32_t UI_MSG_PARTY_HENCHMEN_CLEAR = 0x1000011B;    // {party id}
constexpr uint32_t UI_MSG_PARTY_HERO_REMOVE = 0x1000011D; // {party id, hero agent, owner, hero id}
constexpr uint32_t UI_MSG_PARTY_INVITE_RECEIVED = 0x1000011E;    // {party id}
constexpr uint32_t UI_MSG_PARTY_INVITE_SENT = 0x1000011F;        // {party id}
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG0_SET = 0x10000122;   // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG2_CLEAR = 0x10000123; // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG0_CLEAR = 0x10000124; // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG2_SET = 0x10000125;   // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_PLAYER_TOGGLE = 0x10000127;      // PartyCliEntryEvent
constexpr uint32_t UI_MSG_PARTY_FLAG8 = 0x10000129;              // no record
constexpr uint32_t UI_MSG_PARTY_CANCEL_RESULT = 0x1000012A;      // PartyCliCodeEvent
constexpr uint32_t UI_MSG_PARTY_STATUS_TEXT = 0x1000012B;        // PartyCliStatusEvent
constexpr uint32_t UI_MSG_PARTY_REDIRECT = 0x1000012D;           // no record
constexpr uint32_t UI_MSG_PARTY_INVITE_REMOVE = 0x1000012F;      // {party id, PARTY_INVITE_...}
constexpr uint32_t UI_MSG_PARTY_VALUE = 0x10000130;              // {party id, value}
constexpr uint32_t UI_MSG_PARTY_TEXT = 0x1000013C;               // PartyCliTextEvent

constexpr uint32_t UI_MSG_PARTY_SEARCH_ADD = 0x10000131;           // {entry}
constexpr uint32_t UI_MSG_PARTY_SEARCH_OWN = 0x10000132;           // {own search id}
constexpr uint32_t UI_MSG_PARTY_SEARCH_REMOVE = 0x10000133;        // {search id}
constexpr uint32_t UI_MSG_PARTY_SEARCH_UPDATE = 0x10000134;        // PartyCliSearchUpdate
constexpr uint32_t UI_MSG_PARTY_SEARCH_REQUEST_IN = 0x10000135;    // {requesting id, second id}
constexpr uint32_t UI_MSG_PARTY_SEARCH_REQUEST_CLEAR = 0x10000136; // {the other party's id}
constexpr uint32_t UI_MSG_PARTY_SEARCH_REQUEST_OUT = 0x10000137;   // {requested id, the same}

// What a search update changed.
constexpr uint32_t PARTY_SEARCH_CHANGED_ALL = 0;
constexpr uint32_t PARTY_SEARCH_CHANGED_VALUES = 0x1; // values E and F
constexpr uint32_t PARTY_SEARCH_CHANGED_VALUE_B = 0x2;
constexpr uint32_t PARTY_SEARCH_CHANGED_CATEGORY = 0x4;

constexpr uint32_t PARTY_SEARCH_DESCRIPTION_CHARS = 32;
constexpr uint32_t PARTY_SEARCH_NAME_CHARS = 20;

// Why an invitation left its list.
constexpr uint32_t PARTY_INVITE_RECEIVED_GONE = 0;  // 454
constexpr uint32_t PARTY_INVITE_SENT_GONE = 1;      // 453
constexpr uint32_t PARTY_INVITE_RECEIVED_GONE2 = 2; // 455
constexpr uint32_t PARTY_INVITE_SENT_GONE3 = 3;     // 456

constexpr uint32_t PARTY_TRAVEL_TARGET_MESSAGE = 8; // the game's message display shows it

struct PartyCliPlayer {
    uint32_t playerId;
    uint32_t markedAgent; // 0: none; kept for the own party only
    uint32_t flags;       // PARTY_PLAYER_...
};

struct PartyCliHenchman {
    uint32_t agentId;
    char16_t name[PARTY_HENCHMAN_NAME_CHARS]; // terminated within
    uint32_t values[2];
};

struct PartyCliHero {
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t heroId; // which of the owner's heroes this is
    uint32_t zero[2];
    uint32_t value;
};

constexpr uint32_t PARTY_MEMBER_PLAYER = 0;
constexpr uint32_t PARTY_MEMBER_AGENT = 1;

struct PartyCliMember {
    uint32_t index; // its own position in the member list
    uint32_t kind;  // PARTY_MEMBER_PLAYER or PARTY_MEMBER_AGENT
    uint32_t id;    // the player id or the agent id
};

struct PartyCliBattle {
    uint32_t index;
    uint32_t kind;                          // kinds 6-8 are listed by their tournament's state
    char16_t name[PARTY_BATTLE_NAME_CHARS]; // terminated within
    uint32_t value;
    uint32_t value2;
    uint32_t tournamentId; // 0: none
};

// The choices offered for entering, as the server listed them.
struct PartyCliChoices {
    const std::vector<uint32_t>* choices;
    const std::vector<uint32_t>* details; // three words per choice detail
};

struct PartyCliMarkEvent {
    uint32_t topPlayerId;
    uint32_t topMarkedAgent;
    uint32_t clearedPlayerId;
};

struct PartyCliCodeEvent {
    uint32_t code;
    const char16_t* codedText; // null: the code has no text
};

struct PartyCliTravelEvent {
    uint32_t code; // PARTY_RESULT_ALLOWED: accepted
    uint32_t target;
    const char16_t* codedText;
};

// One party advertising itself in the outpost.
struct PartyCliSearchEntry {
    uint32_t searchId;
    uint32_t category;
    uint32_t valueB;
    uint32_t districtNumber;
    uint32_t districtLanguage;
    uint32_t valueE;
    uint32_t valueF;
    char16_t description[PARTY_SEARCH_DESCRIPTION_CHARS]; // terminated within
    char16_t name[PARTY_SEARCH_NAME_CHARS];               // the advertising character's
    uint32_t profession;
    uint32_t secondProfession; // 0: none
    uint32_t level;
    uint32_t valueJ;
};

struct PartyCliSearchUpdate {
    const PartyCliSearchEntry* entry;
    uint32_t mask; // PARTY_SEARCH_CHANGED_...
};

struct PartyCliStatusEvent {
    const char16_t* text;
    uint32_t flag;
    uint32_t value;
};

struct PartyCliTextEvent {
    uint32_t index;
    const char16_t* codedText;
};

struct PartyCliEntryEvent {
    uint32_t partyId;
    const void* entry; // valid until the next change of its array
};

// The interface's destination record: a 16-byte key, four words and a kind (0: by key, 174;
// 1: by map, 175; 2: the default, 176).
struct PartyCliDestination {
    uint32_t words[9];
};

// clang-format off

// Accessors: party id 0 is the own party; an unknown party gives 0 or null.
uint32_t PartyCliGetOwnPartyId();
uint32_t PartyCliGetPlayerCount(uint32_t partyId);
uint32_t PartyCliGetHenchmanCount(uint32_t partyId);
uint32_t PartyCliGetHeroCount(uint32_t partyId);
uint32_t PartyCliGetTeamAgentCount(uint32_t partyId);
const PartyCliPlayer*   PartyCliGetPlayer(uint32_t partyId, uint32_t n);   // null past the end
const PartyCliHenchman* PartyCliGetHenchman(uint32_t partyId, uint32_t n);
const PartyCliHero*     PartyCliGetHero(uint32_t partyId, uint32_t n);
// The party's heroes in order, *count of them (null and 0 when none); valid until they change.
const PartyCliHero*     PartyCliGetHeroes(uint32_t partyId, uint32_t* count);
const uint32_t*         PartyCliGetTeamAgent(uint32_t partyId, uint32_t n);
bool     PartyCliFindPlayer(uint32_t partyId, uint32_t playerId, uint32_t* index); // index optional
bool     PartyCliFindHenchman(uint32_t partyId, uint32_t agentId, uint32_t* index);
bool     PartyCliFindHero(uint32_t partyId, uint32_t heroAgentId, uint32_t* owner);
// Members: each player followed by its heroes, then henchmen and team agents.
const PartyCliMember* PartyCliGetMember(uint32_t partyId, uint32_t n);
const PartyCliMember* PartyCliFindMemberByAgent(uint32_t partyId, uint32_t agentId);
const PartyCliMember* PartyCliFindMemberByPlayer(uint32_t partyId, uint32_t playerId);
uint32_t PartyCliGetPartyValue(uint32_t partyId);
uint32_t PartyCliGetPlayerToggle(uint32_t partyId, uint32_t playerId); // 1: unknown party
// The own party's player at position n of the marked-player stack, 0 the most recent.
const PartyCliPlayer* PartyCliGetMarkingPlayer(uint32_t n);
void     PartyCliGetInvitesReceived(std::vector<uint32_t>* partyIds); // appends, in list order
void     PartyCliGetInvitesSent(std::vector<uint32_t>* partyIds);
bool     PartyCliIsInvitedPlayer(uint32_t playerId);  // a player of a party the own one invited
const PartyCliBattle* PartyCliNextBattle(uint32_t* index); // the next listed at or after; null: end
const PartyCliBattle* PartyCliGetBattle(uint32_t index);
bool     PartyCliTestFlag4();
bool     PartyCliTestFlag6();
bool     PartyCliTestFlag7();
bool     PartyCliTestFlag8();
uint32_t PartyCliGetStateFlags();
bool     PartyCliIsMembershipLocked();
bool     PartyCliIsEntering();                        // the entering mode is not 0
bool     PartyCliIsEnteringOrServerBit();             // mode 3, or bit 0 of the server word
// The coded text of a result code; null for a code past the table.
const char16_t* PartyCliResultText(uint32_t code);

// Requests (party-channel messages 150-167, 173-176). The gated ones return the result code:
// PARTY_RESULT_ALLOWED when sent, else why not.
uint32_t PartyCliBattleEnter();                                           // 150
uint32_t PartyCliBattleLeave();                                           // 151
void     PartyCliRequestChoices();                                        // 152, or the known lists
void     PartyCliSetAltMissions(uint32_t on);                             // 153
void     PartyCliAcceptInvite(uint32_t partyId);                          // 154
void     PartyCliCancelInvite(uint32_t partyId);                          // 155
void     PartyCliDeclineInvite(uint32_t partyId);                         // 156
void     PartyCliInviteAgent(uint32_t agentId);                           // 157
void     PartyCliInvitePlayer(uint32_t playerId);                         // 158
void     PartyCliInviteByName(const char16_t* name);                      // 159
void     PartyCliLeave();                                                 // 160
uint32_t PartyCliCancelEnter();                                           // 161
uint32_t PartyCliBattleSelect(uint32_t battleIndex, const char16_t* text); // 162
uint32_t PartyCliBattleSelectByTournament(uint32_t tournamentId);         // 162
uint32_t PartyCliEnter(uint32_t value);                                   // 163
uint32_t PartyCliEnterMission(uint32_t mission, uint32_t value, uint32_t value2); // 164 (163)
void     PartyCliRedirectAccept();                                        // 165
void     PartyCliKickHenchman(uint32_t agentId);                          // 166
void     PartyCliKickPlayer(uint32_t playerId);                           // 167
void     PartyCliSetPlayerToggle(uint32_t on);                            // 173
void     PartyCliSendDestGuid(const PartyCliDestination& destination, uint32_t value); // 174
void     PartyCliSendDestMap(const PartyCliDestination& destination, uint32_t value);  // 175
void     PartyCliSendDestDefault(uint32_t value);                         // 176

// The party search: the parties advertising in the outpost, by search id.
const PartyCliSearchEntry* PartyCliGetSearchEntry(uint32_t searchId); // null: none
const PartyCliSearchEntry* PartyCliSearchNext(uint32_t* index); // the next at or after; null: end
uint32_t PartyCliGetOwnSearchId();                                // 0: not advertising
uint32_t PartyCliSearchIsRequestIn(uint32_t searchId);  // that party asked the own one to join
uint32_t PartyCliSearchIsRequestOut(uint32_t searchId); // the own party asked that one
void     PartyCliSearchAdvertise(uint32_t category, const char16_t* description, uint32_t searchId); // 168
uint32_t PartyCliSearchWithdraw();                                // 169; 0
void     PartyCliSearchRequest(uint32_t searchId);                // 170
void     PartyCliSearchRequestCancel(uint32_t searchId);          // 171
void     PartyCliSearchSetCategory(uint32_t category);            // 172

// Called by the character client.
void     PartyCliSetPlayerMark(uint32_t playerId, uint32_t agentId);      // 0: cleared
void     PartyCliAddTeamAgent(uint32_t partyId, uint32_t agentId);        // a new id makes the party
void     PartyCliRemoveTeamAgent(uint32_t partyId, uint32_t agentId);
// Called by the mission client when the game connection is lost: every party, battle,
// invitation, pending request and choice is forgotten; the server word stays.
void     PartyCliReset();

// At program start: what the mission and character clients ask of the party client.
void     PartyCliServicesInstall();

// The channel-0 tables of the party client.
void     PartyCliRegisterChannel();                  // a registrar for NetCliSetGameRegistrars
const struct MsgSendEntry* PartyCliSendDescs(unsigned* count);
const struct MsgSendEntry* PartyCliRecvDescs(unsigned* count);

// Tests.
void     PartyCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: frames

// Other callers' names.
inline const PartyCliMember* PartyCliFindSlotOfAgent(uint32_t partyId, uint32_t agentId) { return PartyCliFindMemberByAgent(partyId, agentId); }
inline const PartyCliMember* PartyCliFindSlotOfPlayer(uint32_t partyId, uint32_t playerId) { return PartyCliFindMemberByPlayer(partyId, playerId); }
inline const PartyCliMember* PartyCliGetSlot(uint32_t partyId, uint32_t n) { return PartyCliGetMember(partyId, n); }
inline uint32_t PartyCliGetOtherCount(uint32_t partyId) { return PartyCliGetTeamAgentCount(partyId); }
inline const PartyCliPlayer* PartyCliGetCalledTarget(uint32_t n) { return PartyCliGetMarkingPlayer(n); }
inline const PartyCliPlayer* PartyCliGetCaller(uint32_t n) { return PartyCliGetMarkingPlayer(n); }
inline bool     PartyCliIsObservingParty() { return PartyCliTestFlag8(); }
inline void     PartyCliAcceptRedirect() { PartyCliRedirectAccept(); }
inline uint32_t PartyCliJoinBattle(uint32_t battleIndex, const char16_t* text) { return PartyCliBattleSelect(battleIndex, text); }
inline uint32_t PartyCliSelectBattle(uint32_t tournamentId) { return PartyCliBattleSelectByTournament(tournamentId); }
inline uint32_t PartyCliWaitRequest() { return PartyCliCancelEnter(); }
inline bool     PartyCliIsWaiting() { return PartyCliIsEntering(); }
inline void     PartyCliRequestMissionList() { PartyCliRequestChoices(); }
inline uint32_t PartyCliGetExtraCount(uint32_t partyId) { return PartyCliGetPartyValue(partyId); }
inline void     PartyCliGetIncomingInvites(std::vector<uint32_t>* partyIds) { PartyCliGetInvitesReceived(partyIds); }
inline void     PartyCliGetOutgoingInvites(std::vector<uint32_t>* partyIds) { PartyCliGetInvitesSent(partyIds); }
inline uint32_t PartyCliIsPlayerReady(uint32_t partyId, uint32_t playerId) { return PartyCliGetPlayerToggle(partyId, playerId); }
inline void     PartyCliSetReady(uint32_t on) { PartyCliSetPlayerToggle(on); }
inline void     PartyCliSetMode(uint32_t on) { PartyCliSetAltMissions(on); }
inline bool     PartyCliHasListEntries() { return PartyCliIsMembershipLocked(); }
inline void     PartyCliSendTravelByKey(const PartyCliDestination& d, uint32_t value) { PartyCliSendDestGuid(d, value); }
inline void     PartyCliSendTravel(const PartyCliDestination& d, uint32_t value) { PartyCliSendDestMap(d, value); }
inline void     PartyCliSendLeaveMission(uint32_t value) { PartyCliSendDestDefault(value); }
inline void     PartyCliSearchPublish(uint32_t category, const char16_t* description, uint32_t searchId) { PartyCliSearchAdvertise(category, description, searchId); }
inline uint32_t PartyCliSearchRemoveOwn() { return PartyCliSearchWithdraw(); }
inline void     PartyCliSearchJoin(uint32_t searchId) { PartyCliSearchRequest(searchId); }
inline void     PartyCliSearchCancel(uint32_t searchId) { PartyCliSearchRequestCancel(searchId); }
inline void     PartyCliSearchSetKind(uint32_t category) { PartyCliSearchSetCategory(category); }
inline uint32_t PartyCliSearchGetOwnId() { return PartyCliGetOwnSearchId(); }
inline uint32_t PartyCliGetSearchOwnId() { return PartyCliGetOwnSearchId(); }
inline uint32_t PartyCliSearchIsRequestReceived(uint32_t searchId) { return PartyCliSearchIsRequestIn(searchId); }
inline uint32_t PartyCliSearchIsRequestSent(uint32_t searchId) { return PartyCliSearchIsRequestOut(searchId); }
inline uint32_t PartyCliSearchInSetA(uint32_t searchId) { return PartyCliSearchIsRequestIn(searchId); }
inline uint32_t PartyCliSearchInSetB(uint32_t searchId) { return PartyCliSearchIsRequestOut(searchId); }
// clang-format on
