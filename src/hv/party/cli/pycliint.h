// The party client's context, shared by its source files, and the state changes the party
// channel's received messages make (their decoding comes with the channel's handlers).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hv/party/cli/pycliapi.h"

constexpr uint32_t PARTY_IDS = 65536; // party, player and agent ids travel as u16

// One pair of a member index, sorted by id.
struct PartyCliIndexPair {
    uint32_t id;
    uint32_t member;
};

struct PartyCliParty {
    uint32_t partyId = 0;
    std::vector<PartyCliPlayer> players;
    std::vector<PartyCliHenchman> henchmen;
    std::vector<PartyCliHero> heroes;
    std::vector<uint32_t> teamAgents;
    std::vector<PartyCliMember> members;        // derived
    std::vector<PartyCliIndexPair> agentIndex;  // derived
    std::vector<PartyCliIndexPair> playerIndex; // derived
    uint32_t value = 0;
    bool changed = false;
};

// A set of search ids, one bit each.
using PartyCliIdSet = std::vector<uint32_t>;

struct PartyCliSearch {
    uint32_t ownSearchId = 0;
    PartyCliIdSet requestsOut;
    PartyCliIdSet requestsIn;
    std::vector<std::unique_ptr<PartyCliSearchEntry>> entries; // by search id; null: none
};

struct PartyCliContext {
    bool choicesKnown = false;
    std::vector<uint32_t> choices;
    std::vector<uint32_t> choiceDetails;                  // three words each
    std::vector<std::unique_ptr<PartyCliBattle>> battles; // by battle index; null: empty
    uint32_t stateFlags = 0;
    uint32_t serverWord = 0;
    std::vector<uint32_t> invitesReceived; // party ids, in arrival order
    std::vector<uint32_t> invitesSent;
    uint32_t membershipLockRefCount = 0;
    std::vector<std::unique_ptr<PartyCliParty>> parties; // by party id; null: unknown
    std::unique_ptr<PartyCliParty> building;             // between 465 and 466
    PartyCliParty* own = nullptr;
    uint32_t mode = 0;
    std::vector<uint32_t> markedStack; // own-party player indices, most recent last
    PartyCliSearch search;
};

// clang-format off
PartyCliContext& PartyCliCtx();                      // the calling thread's, made on first use
void     PartyCliBroadcast(uint32_t msg, const void* record);
PartyCliParty* PartyCliFind(uint32_t partyId);        // 0: the own party; null: unknown
uint32_t PartyCliEventId(const PartyCliParty& party); // 0 for the own party
// A server-sent party id: grows the parties array to it; null (logged) past the id bound.
PartyCliParty* PartyCliFindOrMake(uint32_t partyId);
void     PartyCliMarkAllAgents();                    // the agent view refreshes every party mark
void     PartyCliSend(unsigned bytes, const void* record); // nothing without a game connection
void     PartyCliSendEmpty(uint32_t id);                   // a message without fields
void     PartyCliSendValue(uint32_t id, uint32_t value);   // a message of one scalar
// Writes a text into a string area of the given units, cut to leave room for the terminator.
void     PartyCliStoreText(uint8_t* area, uint32_t chars, const char16_t* text);
void     PartyCliLockStep(bool add);                  // membership lock +1 or -1 and its events
void     PartyCliSetStateBit(uint32_t bit, bool on);

// What the received messages change.
void     PartyCliOnOwnParty(uint32_t partyId, uint32_t leader);                      // 433
void     PartyCliOnLeader(uint32_t leader);                                          // 457
void     PartyCliOnBuildBegin(uint32_t partyId);                                     // 465
void     PartyCliOnBuildEnd(uint32_t partyId);                                       // 466
void     PartyCliOnPlayerAdd(uint32_t partyId, uint32_t playerId, uint32_t flags);   // 458
void     PartyCliOnPlayerRemove(uint32_t partyId, uint32_t playerId);                // 463
void     PartyCliOnHenchmanAdd(uint32_t partyId, uint32_t agentId, const char16_t* name,
                               uint32_t valueA, uint32_t valueB);                    // 446
void     PartyCliOnHeroAdd(uint32_t partyId, uint32_t owner, uint32_t heroAgent, uint32_t heroId,
                           uint32_t value);                                          // 449
bool     PartyCliOnBattleStore(const PartyCliBattle& battle);                        // 434, 436
void     PartyCliOnBattlesClear();                                                   // 435
void     PartyCliOnBattleMode(bool on);                                              // 440, 441
void     PartyCliOnMode(uint32_t mode, uint32_t flag);                               // 472
void     PartyCliOnRedirect();                                                       // 471
bool     PartyCliOnInviteLink(uint32_t partyId, bool sent);                          // 451, 452
bool     PartyCliOnInviteUnlink(uint32_t partyId, bool sent);                        // 453-456
void     PartyCliOnChoices(const std::vector<uint32_t>& choices, const std::vector<uint32_t>& details); // 470
void     PartyCliOnTravelResult(uint32_t code);                                      // 481
const struct MsgRecvEntry* PartyCliRecvTable(unsigned* count); // the received rows' handlers
// The party search's received rows, 474-480.
int      PartyCliOnSearchRequestSet(const uint8_t* record, void* user);   // 474
int      PartyCliOnSearchRequestClear(const uint8_t* record, void* user); // 475
int      PartyCliOnSearchEntry(const uint8_t* record, void* user);        // 476
int      PartyCliOnSearchOwn(const uint8_t* record, void* user);          // 477
int      PartyCliOnSearchRemove(const uint8_t* record, void* user);       // 478
int      PartyCliOnSearchValues(const uint8_t* record, void* user);       // 479
int      PartyCliOnSearchCategory(const uint8_t* record, void* user);     // 480
// A result code to the interface as msg's PartyCliCodeEvent, its text posted to party chat.
void     PartyCliPostCode(uint32_t msg, uint32_t code);
// clang-format on
